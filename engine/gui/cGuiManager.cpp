#include "engine/gui/cGuiManager.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cWidget.h"
#include "engine/platform/shell/sInputEvent.h"

#include <GLES2/gl2.h>

#include <bit>
#include <cstdio>

namespace Tesk
{

void cGuiRendererGLES20::beginFrame(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

cGuiManager::cGuiManager()
{
    cSingleton<cGuiManager>::mSingleton = this;
    cWidget::registerClass();
}

cGuiManager::~cGuiManager()
{
    mRoot.reset();
    mDeferred.clear();
    delete mRenderer;
    delete mLoader;
    cSingleton<cGuiManager>::mSingleton = nullptr;
}

void cGuiManager::setRenderer(cGuiRendererGLES20* renderer)
{
    if (renderer == mRenderer)
        return;
    delete mRenderer;
    mRenderer = renderer;
    mWhiteImage = new cGuiImage("__white4x4__", 4, 4, std::vector<uint8_t>(4 * 4 * 4, 0xff));
}

void cGuiManager::setResourceLoader(cGuiResourceLoader_cFile* loader)
{
    if (loader == mLoader)
        return;
    delete mLoader;
    mLoader = loader;
}

void cGuiManager::setScreenSize(float width, float height, const float insets[4], int density)
{
    mWidth = width;
    mHeight = height;
    for (int i = 0; i < 4; ++i)
        mInsets[i] = insets ? insets[i] : 0.0f;
    mDensity = density;
    mScreenChanged.fire();
}

void cGuiManager::setRootWidget(cWidget* root)
{
    mRoot = root;
}

void cGuiManager::update(float dt)
{
    mEventQueue.update(dt);
    mDeferred.clear();
}

void cGuiManager::render()
{
    if (!mRenderer)
        return;
    mRenderer->beginFrame(0, 0, int(mWidth), int(mHeight));
    mRenderer->endFrame();
}

void cGuiManager::deferRelease(cWidget* widget)
{
    if (widget)
        mDeferred.emplace_back(widget);
}

void cGuiManager::dispatch(const sGuiEvent& event)
{
    if (mReceived.size() == kMaxKeptEvents)
        mReceived.pop_front();
    mReceived.push_back(event);
    ++mReceivedCount;
}

void dispatchPlatformEvent(const cocos2d::sInputEvent& record)
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    if (!gui)
        return;
    sGuiEvent e;
    int words = 0;
    switch (record.type)
    {
    case cocos2d::eInputEvent::ControllerButtonPressed:
    case cocos2d::eInputEvent::ControllerButtonReleased:
    case cocos2d::eInputEvent::ControllerConnected:
    case cocos2d::eInputEvent::ControllerDisconnected:
        e.type = record.type - 4;
        words = 2;
        break;
    case cocos2d::eInputEvent::Acceleration:
    case cocos2d::eInputEvent::TouchBegan:
    case cocos2d::eInputEvent::TouchEnded:
    case cocos2d::eInputEvent::TouchCancelled:
    case cocos2d::eInputEvent::TouchMoved:
        e.type = record.type - 4;
        words = 3;
        break;
    case cocos2d::eInputEvent::KeyboardWillShow:
    case cocos2d::eInputEvent::KeyboardWillHide:
        e.type = record.type - 3;
        break;
    case cocos2d::eInputEvent::Text:
        e.type = eGuiEvent::Text;
        words = 3; // the bytes and their count
        break;
    case cocos2d::eInputEvent::DeleteBackward:
        e.type = eGuiEvent::DeleteBackward;
        break;
    default:
        return;
    }
    for (int i = 0; i < words; ++i)
        e.payload[i] = record.payload[i];
    if (e.type >= eGuiEvent::TouchBegan && e.type <= eGuiEvent::TouchMoved)
        e.payload[2] = std::bit_cast<uint32_t>(gui->getHeight() - std::bit_cast<float>(record.payload[2]));
    gui->dispatch(e);
}

sGuiText formatGuiText(const char* format, ...)
{
    static char buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return sGuiText(n < 0 ? "" : buffer);
}

} // namespace Tesk
