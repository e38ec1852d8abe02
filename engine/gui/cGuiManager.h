#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cEventQueue.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiImage.h"
#include "engine/gui/sGuiEvent.h"

#include <cstdarg>
#include <deque>
#include <string>
#include <vector>

namespace cocos2d
{
struct sInputEvent;
}

namespace Tesk
{

class cWidget;

// Draws the widget tree. This one clears the surface each frame; widget drawing comes with the
// widget system.
class cGuiRendererGLES20
{
public:
    cGuiRendererGLES20() = default;
    virtual ~cGuiRendererGLES20() = default;
    virtual void beginFrame(int x, int y, int width, int height);
    virtual void endFrame() {}
};

// Loads GUI resources (images, fonts, materials) through the file manager.
class cGuiResourceLoader_cFile
{
public:
    explicit cGuiResourceLoader_cFile(bool highResolution) : mHighResolution(highResolution) {}
    virtual ~cGuiResourceLoader_cFile() = default;
    bool isHighResolution() const { return mHighResolution; }

private:
    bool mHighResolution;
};

// Engine service: the GUI. Owns the root widget, the renderer, the resource loader and its event
// queue; receives the input events of each frame. Main thread only.
class cGuiManager : public cWeakPtrBase
{
public:
    // Becomes the instance; GUI size 1024 x 768 until set; registers the widget classes.
    cGuiManager();
    ~cGuiManager() override;
    cGuiManager(const cGuiManager&) = delete;
    cGuiManager& operator=(const cGuiManager&) = delete;

    // Ownership passes; the previous one is deleted. Also creates the built-in white image.
    void setRenderer(cGuiRendererGLES20* renderer);
    void setResourceLoader(cGuiResourceLoader_cFile* loader);
    cGuiRendererGLES20* getRenderer() const { return mRenderer; }
    cGuiResourceLoader_cFile* getResourceLoader() const { return mLoader; }
    // The built-in 4 x 4 opaque white image "__white4x4__" (dimmers, plain rectangles); null until a
    // renderer is set.
    cGuiImage* getWhiteImage() const { return mWhiteImage.get(); }
    // Folder of the engine's own GUI files.
    void setEngineFolder(const char* folder) { mEngineFolder = folder ? folder : ""; }
    const std::string& getEngineFolder() const { return mEngineFolder; }

    // Size in pixels, safe-area insets (left, right, top, bottom) and density; fires the
    // screen-changed listeners.
    void setScreenSize(float width, float height, const float insets[4], int density);
    float getWidth() const { return mWidth; }
    float getHeight() const { return mHeight; }
    int getDensity() const { return mDensity; }
    const float* getInsets() const { return mInsets; }
    Tesk::cEvent<fastdelegate::FastDelegate0<void>>& getScreenChangedEvent() { return mScreenChanged; }

    // Keeps a strong reference to the root.
    void setRootWidget(cWidget* root);
    cWidget* getRootWidget() const { return mRoot.get(); }

    // The GUI event queue, then the widgets whose deletion was deferred.
    void update(float dt);
    // Draws through the renderer (nothing without one).
    void render();
    cEventQueue& getEventQueue() { return mEventQueue; }
    // Holds the widget until the next update, so a widget may remove itself in its own handler.
    void deferRelease(cWidget* widget);

    // One input event of the frame. Kept in arrival order (the most recent kMaxKeptEvents) until
    // the widget system routes them to widgets.
    void dispatch(const sGuiEvent& event);
    static constexpr size_t kMaxKeptEvents = 256;
    const std::deque<sGuiEvent>& getReceivedEvents() const { return mReceived; }
    uint64_t getReceivedCount() const { return mReceivedCount; }

    // File-monitor listener: reloads the GUI resource of that name (never called on this platform).
    void onFileChanged(const char* fileName) {}

private:
    cGuiRendererGLES20* mRenderer = nullptr;
    cGuiResourceLoader_cFile* mLoader = nullptr;
    std::string mEngineFolder;
    float mWidth = 1024.0f;
    float mHeight = 768.0f;
    float mInsets[4] = {0, 0, 0, 0};
    int mDensity = 0;
    Tesk::cEvent<fastdelegate::FastDelegate0<void>> mScreenChanged;
    cSmartPtr<cGuiImage> mWhiteImage;
    cSmartPtr<cWidget> mRoot;
    cEventQueue mEventQueue;
    std::vector<cSmartPtr<cWidget>> mDeferred;
    std::deque<sGuiEvent> mReceived;
    uint64_t mReceivedCount = 0;
};

// Converts a platform input record into a GUI event and hands it to the GUI manager; records of
// types the GUI does not take are dropped. Touch y is flipped into the GUI's bottom-up axis.
void dispatchPlatformEvent(const cocos2d::sInputEvent& record);

// Owned GUI text.
struct sGuiText
{
    sGuiText() = default;
    sGuiText(const char* value) : text(value ? value : "") {}
    std::string text;
};
// printf-style formatting (4096 bytes at most) into an owned text.
sGuiText formatGuiText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Tesk
