/*
 * Holds the GUI together: the root widget, the renderer, the resource loader, the table of
 * resources by name and the particle library. Platform records enter at dispatchPlatformEvent,
 * become GUI events and pass through dispatchEvent to the root, which also keeps the lists of held
 * keys, buttons and controllers up to date. Each update steps the event queue and then lets go of
 * the widgets whose release was put off, while render visits the tree between the renderer's frame
 * calls. Resources are created empty and filled by the loader, and the table's own reference keeps
 * them until a release call finds no other holder. The renderer must be set before images or
 * materials can be created.
 */
#include "engine/gui/cGuiManager.h"

#include "engine/core/cLogger.h"
#include "engine/core/cObject.h"
#include "engine/core/cPath.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cTaskManager.h"
#include "engine/gui/cBMFont.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cParticle2D.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSlider.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cFixFont.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSysLabel.h"
#include "engine/gui/cWidget.h"
#include "engine/platform/shell/sInputEvent.h"
#include "engine/pyro/CGraphics_OGL.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/Pyro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

namespace Tesk
{

static_assert(int(cocos2d::eKeyCode::Back) == int(eGuiKey::Back), "the shell's back key is the GUI's");

cGuiManager::cGuiManager()
{
    cSingleton<cGuiManager>::mSingleton = this;
    mResources.max_load_factor(1.0f);
    mParticleDevice = std::make_unique<PyroParticles::CGraphics_OGL>(1024);
    std::string error;
    // Either call may fail. When the second one does, the library already exists, so it is deleted
    // and the pointer cleared; the manager then runs without particles, and the destructor tests
    // the pointer before using it.
    if (!PyroParticles::CatchPyroErrors(error, [this] {
            mParticleLibrary = PyroParticles::NewParticleLibrary(PyroParticles::PYRO_SDK_VERSION, 0);
            mParticleLibrary->CreateDeviceObjects(mParticleDevice.get(), nullptr);
        }))
    {
        logMessage(kLogError, "cGuiManager: no particle library: %s", error.c_str());
        PyroParticles::DeleteParticleLibrary(mParticleLibrary);
        mParticleLibrary = nullptr;
    }
    registerWidgetClasses();
}

cGuiManager::~cGuiManager()
{
    // The defaults belong to the cWidget class, not to this object, so they are cleared by hand
    // before the resources go.
    cWidget::setDefaultFont(nullptr);
    cWidget::setDefaultMaterial(nullptr);
    mRoot.reset();
    // The tree goes now, while the queue its widgets unsubscribe from still exists.
    releaseDeferred();
    cWidget::deletePendingWidgets();
    // Effect files belong to the library: they are unloaded before it goes, even when held elsewhere.
    for (auto& entry : mResources)
        if (entry.second->getType() == eGuiResourceType::Particle)
            entry.second->unload();
    if (mParticleLibrary)
    {
        std::string error;
        if (!PyroParticles::CatchPyroErrors(error, [this] { mParticleLibrary->DestroyDeviceObjects(); }))
            logMessage(kLogError, "cGuiManager: %s", error.c_str());
        PyroParticles::DeleteParticleLibrary(mParticleLibrary);
        mParticleLibrary = nullptr;
    }
    // The device goes after the library, whose device objects were created on it.
    mParticleDevice.reset();
    mWhiteImage.reset();
    delete mRenderer;
    mRenderer = nullptr;
    delete mLoader;
    mLoader = nullptr;
    mResources.clear();
    // Cleared last, so whatever is destroyed above can still reach the manager through the
    // singleton.
    cSingleton<cGuiManager>::mSingleton = nullptr;
}

void cGuiManager::registerWidgetClasses()
{
    // The registry lives for the program; a second manager (tests) finds the classes registered.
    cWidget::registerClass();
    cAnimSprite::registerClass();
    cButton::registerClass();
    cCheckbox::registerClass();
    cDockLayout::registerClass();
    cLabel::registerClass();
    cMultiLabel::registerClass();
    cParticle2D::registerClass();
    cSlider::registerClass();
    cSprite::registerClass();
    cScrollArea::registerClass();
    cSysLabel::registerClass();
}

void cGuiManager::setRootWidget(cWidget* root)
{
    mRoot = root;
}

void cGuiManager::setRenderer(cGuiRenderer* renderer)
{
    // Setting the same renderer again must do nothing: the code below would delete the object it
    // is about to keep.
    if (renderer == mRenderer)
        return;
    // The white image is the manager's own: it goes with the renderer that made it.
    if (mWhiteImage)
    {
        // The name has to leave the table as well, or createResource below would find it taken and
        // not register the new white image.
        mResources.erase(mWhiteImage->getName());
        mWhiteImage.reset();
    }
    delete mRenderer;
    mRenderer = renderer;
    if (!renderer)
        return;
    // Needs mRenderer to be set already, because createResource has the renderer make its images.
    auto* white = dynamic_cast<cImage*>(createResource(eGuiResourceType::Image, "__white4x4__"));
    if (!white)
        return;
    // This reference comes on top of the table's, so the count stays above 1 and releaseWhere
    // passes the white image over.
    mWhiteImage = white;
    static const uint8_t kWhite[4 * 4 * 4] = {
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    white->setKeepPixels(true);
    white->createFromPixels(kWhite, sizeof(kWhite), 4, 4, cImage::kFormatRGBA8);
}

void cGuiManager::setResourceLoader(cGuiResourceLoader* loader)
{
    // The manager owns its loader and deletes the old one, so the same pointer given twice must be
    // left alone.
    if (loader == mLoader)
        return;
    delete mLoader;
    mLoader = loader;
}

void cGuiManager::setScreenSize(const sGuiVec2& size, const float insets[4], int dpi)
{
    // Size, insets and dpi are all stored before the signal fires, so listeners that ask the
    // manager read the new values. Null insets count as four zeros.
    mSize = size;
    for (int i = 0; i < 4; ++i)
        mInsets[i] = insets ? insets[i] : 0.0f;
    mDpi = dpi;
    mScreenChanged.fire();
}

void cGuiManager::dispatchEvent(sGuiEvent& event)
{
    // Without a root the event is dropped whole: controllers and held keys are not updated either.
    if (!mRoot)
        return;
    // Positions into the GUI's bottom-up axis. The int forms subtract in unsigned arithmetic: a word
    // from outside may be any number, and the result wraps instead of overflowing.
    const uint32_t height = uint32_t(int32_t(mSize.y));
    // The event is changed in place, and flipping twice restores the first value, so the same
    // object must not be dispatched a second time.
    switch (event.type)
    {
    case eGuiEventType::Point4:
    case eGuiEventType::Point5:
        // With a height of 600, a y of 100 becomes 500, and a y of 700 wraps to the bit pattern of
        // -100.
        event.payload[2] = height - event.payload[2];
        break;
    case eGuiEventType::Point6:
        event.payload[1] = height - event.payload[1];
        break;
    case eGuiEventType::TouchBegan:
    case eGuiEventType::TouchEnded:
    case eGuiEventType::TouchCancelled:
    case eGuiEventType::TouchMoved:
    case eGuiEventType::Wheel:
        event.setFloat(2, mSize.y - event.getFloat(2));
        break;
    case eGuiEventType::ControllerConnected:
    {
        // A player has at most one entry: a repeated connect keeps the first, so the single erase
        // at disconnect is enough.
        bool known = false;
        for (const sGuiController& c : mControllers)
            known = known || c.player == event.getPlayer();
        if (!known)
            mControllers.push_back({event.getPlayer(), event.getButton()});
        break;
    }
    case eGuiEventType::ControllerDisconnected:
        for (size_t i = 0; i < mControllers.size(); ++i)
        {
            if (mControllers[i].player == event.getPlayer())
            {
                mControllers.erase(mControllers.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        break;
    default:
        break;
    }
    // Held keys and buttons, before any widget may take the event.
    auto hold = [](std::vector<int32_t>& held, int32_t code, bool down) {
        // Each code is listed at most once, so a key that repeats its down event is still cleared
        // by one up event. An up event for a code that is not held changes nothing.
        const auto at = std::find(held.begin(), held.end(), code);
        if (down && at == held.end())
            held.push_back(code);
        else if (!down && at != held.end())
            held.erase(at);
    };
    if (event.type == eGuiEventType::KeyDown || event.type == eGuiEventType::KeyUp)
        hold(mHeldKeys, event.getKeyCode(), event.type == eGuiEventType::KeyDown);
    else if (event.type == eGuiEventType::ControllerButtonPressed ||
             event.type == eGuiEventType::ControllerButtonReleased)
        hold(mHeldButtons, event.getButton(), event.type == eGuiEventType::ControllerButtonPressed);
    // A handler may replace the root; the tree it offered the event to stays alive meanwhile.
    cSmartPtr<cWidget> root = mRoot;
    root->dispatchEvent(event);
}

bool cGuiManager::isKeyHeld(int32_t key) const
{
    return std::find(mHeldKeys.begin(), mHeldKeys.end(), key) != mHeldKeys.end();
}

bool cGuiManager::isButtonHeld(int32_t button) const
{
    return std::find(mHeldButtons.begin(), mHeldButtons.end(), button) != mHeldButtons.end();
}

void cGuiManager::deferRelease(cSmartPtr<cWidget> widget)
{
    // The queue's strong reference keeps the widget alive until releaseDeferred runs, so one
    // removed in the middle of an event is not destroyed under the code still using it.
    if (widget)
        mDeferred.push_back(std::move(widget));
}

void cGuiManager::releaseDeferred()
{
    // Releasing may defer more (a widget's destructor does not, but a listener might remove others).
    while (!mDeferred.empty())
    {
        // The widgets die with the batch at the end of each pass. Anything deferred meanwhile
        // lands in the emptied member, not in the vector being destroyed, and the loop takes it in
        // the next pass.
        std::vector<cSmartPtr<cWidget>> batch;
        batch.swap(mDeferred);
    }
}

void cGuiManager::update(float dt)
{
    // The first call frees what was deferred since the last update, so the queue does not run with
    // those references still held; the second frees what the queue's own handlers deferred.
    releaseDeferred();
    mEventQueue.update(dt);
    releaseDeferred();
    cWidget::deletePendingWidgets();
}

void cGuiManager::render()
{
    if (!mRenderer)
        return;
    mRenderer->beginFrame(0, 0, int(mSize.x), int(mSize.y), mSize.x, mSize.y);
    if (mRoot)
    {
        // Holds the tree for the whole visit, as dispatchEvent does, in case drawing leads to a
        // new root.
        cSmartPtr<cWidget> root = mRoot;
        root->visit(mRenderer);
    }
    mRenderer->endFrame();
}

void cGuiManager::setResourceFolder(int type, const char* folder)
{
    // A type out of range is ignored. A null folder is stored as empty, which onFileChanged skips.
    if (type >= 0 && type < eGuiResourceType::Count)
        mFolders[type] = folder ? folder : "";
}

const std::string& cGuiManager::getResourceFolder(int type) const
{
    // Static, so the reference returned for an unknown type stays valid after the call.
    static const std::string none;
    return type >= 0 && type < eGuiResourceType::Count ? mFolders[type] : none;
}

namespace
{

int resolveFontType(const char* name)
{
    std::string ext;
    // The case of the extension does not matter: "a.FIXFNT" is a fixed font. Every other name,
    // even one splitPath rejects, counts as a bitmap font.
    if (splitPath(name, nullptr, nullptr, &ext) >= 0 && strcasecmp(ext.c_str(), "fixfnt") == 0)
        return eGuiResourceType::FixedFont;
    return eGuiResourceType::BitmapFont;
}

bool isFontType(int type)
{
    return type == eGuiResourceType::FixedFont || type == eGuiResourceType::BitmapFont;
}

} // namespace

cGuiResource* cGuiManager::loadResource(int type, const char* name, bool reportFailure)
{
    if (!checkMainThread("cGuiManager::loadResource"))
        return nullptr;
    if (!name || !*name)
        return nullptr;
    // Font only means "either font kind" and createResource has no case for it, so it must be
    // turned into a real type first.
    const int wanted = type == eGuiResourceType::Font ? resolveFontType(name) : type;
    if (cGuiResource* known = findResource(name))
    {
        // A request for Font accepts either kind already registered, whatever the extension
        // suggests; a request for one exact kind accepts only that kind.
        const bool fits =
            known->getType() == wanted || (type == eGuiResourceType::Font && isFontType(known->getType()));
        // Returned as it is, loaded or not: a resource that was unloaded or failed before is not
        // loaded again here. loadResourceData does that.
        if (fits)
            return known;
        logMessage(kLogError, "Resource(%s) is registered with type %d, not %d", name, known->getType(), wanted);
        return nullptr;
    }
    cGuiResource* resource = createResource(wanted, name);
    if (resource && mLoader)
        mLoader->load(resource);
    // The flag decides only about the log line. A resource that failed to load is returned in both
    // cases and stays registered, so a caller that needs the data must ask isLoaded.
    if (!reportFailure || (resource && resource->isLoaded()))
        return resource;
    logMessage(kLogError, "Resource(%s) cannot be loaded.", name);
    return resource;
}

cImage* cGuiManager::loadImage(const char* name, bool reportFailure)
{
    return dynamic_cast<cImage*>(loadResource(eGuiResourceType::Image, name, reportFailure));
}

cFont* cGuiManager::loadFont(const char* name, bool reportFailure)
{
    return dynamic_cast<cFont*>(loadResource(eGuiResourceType::Font, name, reportFailure));
}

cGuiMaterial* cGuiManager::loadMaterial(const char* name, bool reportFailure)
{
    return dynamic_cast<cGuiMaterial*>(loadResource(eGuiResourceType::Material, name, reportFailure));
}

cGuiResource* cGuiManager::findResource(const char* name) const
{
    if (!name)
        return nullptr;
    // The pointer is borrowed. A caller that keeps it must take a reference, or a release call may
    // delete the resource.
    auto it = mResources.find(name);
    return it == mResources.end() ? nullptr : it->second.get();
}

cGuiResource* cGuiManager::createResource(int type, const char* name)
{
    if (!name)
        name = "";
    const bool taken = mResources.count(name) != 0;
    if (taken)
        logMessage(kLogError, "Resource({0}) already exists");
    cGuiResource* resource = nullptr;
    // Nothing is loaded here. Images and materials are made by the renderer and come out null
    // without one; fonts and particle files need no renderer to be created. An unknown type gives
    // null too.
    switch (type)
    {
    case eGuiResourceType::Image:
        resource = mRenderer ? mRenderer->createImage(name) : nullptr;
        break;
    case eGuiResourceType::Material:
        resource = mRenderer ? mRenderer->createShader(name) : nullptr;
        break;
    case eGuiResourceType::FixedFont:
        resource = new cFixFont(name);
        break;
    case eGuiResourceType::BitmapFont:
        resource = new cBMFont(name);
        break;
    case eGuiResourceType::Particle:
        resource = new cParticle2DFile(name);
        break;
    default:
        break;
    }
    if (resource && !taken)
        mResources.emplace(name, resource);
    return resource;
}

bool cGuiManager::loadResourceData(cGuiResource* resource)
{
    if (!resource || !mLoader)
        return false;
    // Calls the loader even for a resource that is loaded already; the result is the state
    // afterwards.
    mLoader->load(resource);
    return resource->isLoaded();
}

template <class Pick> void cGuiManager::releaseWhere(Pick pick)
{
    // The names are gathered first because erasing inside the loop would invalidate its iterator.
    // A count of 1 means that only the table holds the resource. If a released resource held
    // another one, that one still counted 2 here and waits for the next call.
    std::vector<std::string> names;
    for (const auto& [name, resource] : mResources)
        if (resource->getRefCount() == 1 && pick(name, *resource))
            names.push_back(name);
    for (const std::string& name : names)
        mResources.erase(name);
}

void cGuiManager::releaseUnusedResources()
{
    // Materials stay even when nobody holds them; only a release by prefix can drop them.
    releaseWhere([](const std::string&, const cGuiResource& r) { return r.getType() != eGuiResourceType::Material; });
}

void cGuiManager::releaseResourcesByPrefix(const char* prefix)
{
    const std::string normal = normalizePath(prefix ? prefix : "");
    // An empty normalized prefix matches every name, so all resources held by nobody else go,
    // materials included.
    releaseWhere([&normal](const std::string& name, const cGuiResource&) { return name.starts_with(normal); });
}

void cGuiManager::onFileChanged(const char* path)
{
    if (!path)
        return;
    const std::string changed = path;
    // The full path is tried first, then the path without each resource folder in front. With the
    // folder "data/img/", the path "data/img/a.png" is looked up as "a.png". The folder is cut by
    // its length alone, so its closing slash has to be part of it.
    cGuiResource* resource = findResource(path);
    for (int i = 0; !resource && i < eGuiResourceType::Count; ++i)
    {
        const std::string& folder = mFolders[i];
        if (!folder.empty() && folder.size() < changed.size() && changed.starts_with(folder))
            resource = findResource(changed.c_str() + folder.size());
    }
    if (!resource)
        return;
    // The same object is emptied and filled again, so everyone holding it gets the new contents
    // without a new lookup.
    resource->unload();
    if (mLoader)
        mLoader->load(resource);
}

float cGuiManager::getStat(int index) const
{
    // Index 1 is the renderer's draw call count and index 0 the image memory in MiB; any other
    // index gives 0.
    if (index == 1)
        return mRenderer ? float(mRenderer->getDrawCallCount()) : 0.0f;
    if (index != 0)
        return 0.0f;
    // Counts 4 bytes per texel of the texture size, whatever the image's real format: one texture
    // of 1024 by 1024 adds 4 MiB. Doubles keep large products from overflowing an int.
    double bytes = 0.0;
    for (const auto& entry : mResources)
        if (const auto* image = dynamic_cast<const cImage*>(entry.second.get()))
            bytes += double(image->getTextureWidth()) * double(image->getTextureHeight()) * 4.0;
    return float(bytes / (1024.0 * 1024.0));
}

void dispatchPlatformEvent(const cocos2d::sInputEvent& record)
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    if (!gui)
        return;
    // Platform code -> GUI type and the payload that passes: a mask of whole words, or the key and
    // text layouts.
    constexpr int kKey = -1;
    constexpr int kText = -2;
    struct sConversion
    {
        int32_t code;
        int32_t type;
        int words;
    };
    // Bit w of the mask lets payload word w through: 0b011 passes words 0 and 1 and leaves out
    // word 2. A platform code that is not in the table is dropped.
    static constexpr sConversion kTable[] = {
        {4, eGuiEventType::Word0, 0b001},
        {5, eGuiEventType::KeyDown, kKey},
        {6, eGuiEventType::KeyUp, kKey},
        {7, eGuiEventType::Word3, 0b001},
        {8, eGuiEventType::Point4, 0b111},
        {9, eGuiEventType::Point5, 0b111},
        {10, eGuiEventType::Point6, 0b011},
        {11, eGuiEventType::Plain7, 0},
        {12, eGuiEventType::Plain8, 0},
        {13, eGuiEventType::ControllerButtonPressed, 0b011},
        {14, eGuiEventType::ControllerButtonReleased, 0b011},
        {15, eGuiEventType::Words11, 0b111},
        {16, eGuiEventType::ControllerConnected, 0b011},
        {17, eGuiEventType::ControllerDisconnected, 0b011},
        {18, eGuiEventType::Acceleration, 0b111},
        {19, eGuiEventType::TouchBegan, 0b111},
        {20, eGuiEventType::TouchEnded, 0b111},
        {21, eGuiEventType::TouchCancelled, 0b111},
        {22, eGuiEventType::TouchMoved, 0b111},
        {23, eGuiEventType::KeyboardShown, 0},
        {24, eGuiEventType::KeyboardHidden, 0},
        {25, eGuiEventType::TextInput, kText},
        {26, eGuiEventType::DeleteBackward, 0},
        {27, eGuiEventType::Wheel, 0b111},
    };
    const sConversion* conversion = nullptr;
    for (const sConversion& c : kTable)
        if (c.code == record.type)
            conversion = &c;
    if (!conversion)
        return;

    sGuiEvent event;
    event.type = conversion->type;
    // The two negative markers have to be tested before the mask is used: as a mask, -1 has every
    // bit set and would pass all three words.
    if (conversion->words == kKey)
    {
        // The key code, then bytes 8 to 10 of the record.
        event.payload[0] = record.payload[0];
        // Drops the top byte of the word: 0x12345678 becomes 0x00345678.
        event.payload[1] = record.payload[1] & 0x00ffffffu;
    }
    else if (conversion->words == kText)
    {
        // The count comes from outside: never more than the 8 bytes a record holds.
        const int32_t count = record.getTextLength();
        // A count of -3 becomes 0 and one of 20 becomes 8. The text fills at most payload words 0
        // and 1, which leaves word 2 free for the count that was really copied.
        const int32_t n = count < 0 ? 0 : count > 8 ? 8 : count;
        std::memcpy(event.payload, record.payload, size_t(n));
        event.setInt(2, n);
    }
    else
    {
        for (int w = 0; w < 3; ++w)
            if (conversion->words & (1 << w))
                event.payload[w] = record.payload[w];
    }
    gui->dispatchEvent(event);
}

} // namespace Tesk
