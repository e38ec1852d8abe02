#pragma once

#include "engine/platform/shell/CCEGLView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace cocos2d
{

// The platform view: an SDL window with an OpenGL ES 2 context (RGBA8 colour, 16-bit depth, no
// stencil, no multisampling) made current on the main thread at creation. It presents the frames,
// writes screenshots, and turns SDL's touch, mouse, text and keyboard events into touch-handler
// calls and text records. Without a display SDL's offscreen driver gives a real context on Mesa.
// Main thread only.
class cSdlView
{
public:
    struct sConfig
    {
        int width = 960;
        int height = 640;
        const char* title = "Pexaro";
    };

    // Creates the window and its context and makes the view the shared one. Null, with
    // "OpenGL ES 2.O is required." logged, when no ES 2 context can be made current.
    static cSdlView* create(const sConfig& config);
    // The last view created, null when none lives.
    static cSdlView* sharedView() { return sm_pSharedView; }
    ~cSdlView();
    cSdlView(const cSdlView&) = delete;
    cSdlView& operator=(const cSdlView&) = delete;

    // The surface size in pixels.
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    SDL_Window* getWindow() const { return mWindow; }

    // Presents the frame; a requested screenshot is written first, from the finished frame.
    void swapBuffers();
    // Writes the current back buffer as an RGB PNG (top row first). False with a log line on failure.
    bool writeScreenshot(const std::string& path);
    // The current back buffer as the bytes of an RGB PNG, top row first; empty when there is none.
    std::vector<uint8_t> captureFramePng();
    void requestScreenshot(const std::string& path) { mScreenshotPath = path; }
    // Hides the window (the engine's view shutdown).
    void close();
    // Asks for a layout at the next event pump: the size is read again and a frame drawn at once.
    void setNeedsLayout() { mNeedsLayout = true; }
    bool needsLayout() const { return mNeedsLayout; }
    void layoutSubviews();

    // Text receiving: the view takes the keyboard only when the game asks (setKeyboardVisible).
    // becomeFirstResponder starts SDL text input and announces the keyboard (record 23); resign
    // commits any composition, stops text input and announces its hiding (record 24).
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isReceivingText() const { return !mIsUseUITextField; }
    bool isKeyboardShown() const { return mKeyboardShown; }
    // Text entry callbacks (UTF-8).
    void insertText(const char* utf8, int count);
    void deleteBackward();
    void setMarkedText(const std::string& utf8);
    void unmarkText();
    const std::string& getMarkedText() const { return mMarkedText; }

    // Handles one SDL event of the view's kinds (mouse, finger, text, key); false for the others.
    bool handleEvent(const SDL_Event& event);
    // Cancels tracked fingers that their touch device no longer reports down.
    void releaseVanishedTouches();
    // Tells whether a finger is known to be gone; replaceable for tests. The default asks SDL and
    // answers false for devices SDL does not list (injected events).
    using FingerGoneProbe = std::function<bool(int64_t touchId, int64_t fingerId)>;
    void setFingerGoneProbe(FingerGoneProbe probe) { mFingerGoneProbe = std::move(probe); }

    // The touch identities of the left and the right mouse button (the right one always has the
    // slot CCEGLViewProtocol::kRightButtonSlot).
    static constexpr intptr_t kMouseTouchId = -1;
    static constexpr intptr_t kMouseRightTouchId = cocos2d::CCEGLViewProtocol::kRightButtonTouchId;

private:
    cSdlView() = default;
    // Reads the surface size again and logs it; false (logged) when the framebuffer is not complete.
    bool resizeFromWindow();
    void onKeyboardWillShow();
    void onKeyboardDidShow();
    void onKeyboardWillHide();
    void onKeyboardDidHide();
    void touch(int phase, intptr_t id, float x, float y);
    intptr_t fingerIdentity(int64_t touchId, int64_t fingerId, bool create);

    static cSdlView* sm_pSharedView;
    SDL_Window* mWindow = nullptr;
    void* mContext = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    bool mNeedsLayout = false;
    bool mOffscreen = false; // SDL's offscreen driver: nothing is shown, a swap does not flush
    bool mIsUseUITextField = true;
    bool mKeyboardShown = false;
    std::string mMarkedText;
    std::string mScreenshotPath;
    // SDL finger (device, finger) -> touch identity, for the fingers currently down.
    std::map<std::pair<int64_t, int64_t>, intptr_t> mFingers;
    intptr_t mNextFingerIdentity = 1;
    FingerGoneProbe mFingerGoneProbe;
};

} // namespace cocos2d
