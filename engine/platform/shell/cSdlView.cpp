/*
 * Opens a window with a GL ES 2 context, falling back to SDL's offscreen driver, then presents
 * frames and turns SDL input into calls on the shared CCEGLView and events pushed to the shared
 * CCDirector. handleEvent is the way in for input: pointer input is scaled to surface pixels and
 * passes through touch(), while keys and text go to the director. Showing the keyboard switches
 * the routing, since touches and wheel turns are dropped until it hides again. GL calls here rely
 * on the context that create() made current, and on the size last read by resizeFromWindow.
 */
#include "engine/platform/shell/cSdlView.h"

#include "engine/core/cLogger.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCEGLView.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <stb_image_write.h>

#include <cstdio>

#include <vector>

namespace cocos2d
{

// Set as the last step of a successful create(), so a failed attempt leaves an earlier view
// shared.
cSdlView* cSdlView::sm_pSharedView = nullptr;

namespace
{
// Phases for touch(), which handles any value other than the first three as a cancel.
enum
{
    kTouchBegin,
    kTouchMove,
    kTouchEnd,
    kTouchCancel,
};

// Reads one error flag, and reading clears it. The flag may stem from any GL call since the last
// check, not just from the named operation.
void checkGLError(const char* operation, int position)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        Tesk::logMessage(Tesk::kLogError, "OpenGL error 0x%04X in %s %d", unsigned(error), operation, position);
}

// If video is already running, this returns before the hints are set and keeps the driver in use.
bool initVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Touches stay touches and the mouse stays the mouse: the view maps each itself.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    // No display reachable: render on the offscreen driver instead.
    Tesk::logMessage(Tesk::kLogWarning, "SDL video: %s; using the offscreen driver", SDL_GetError());
    // SDL picks its driver while the subsystem starts, so the hint must come before the second
    // try. If that fails too, create() logs the error.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The race's keys: the arrows work the pedals, R and I restart. Letters count only while no text
// field takes the typing. 0 for any other key.
int32_t gameKeyCode(SDL_Scancode scancode, bool typing)
{
    // Scancodes name key positions, so the keyboard layout does not matter. The arrows ignore
    // typing, while Return gives 0 during typing so that handleEvent goes on to insert a line
    // break.
    switch (scancode)
    {
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
        return eKeyCode::Gas;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_DOWN:
        return eKeyCode::Brake;
    case SDL_SCANCODE_R:
        return typing ? 0 : eKeyCode::LetterR;
    case SDL_SCANCODE_I:
        return typing ? 0 : eKeyCode::LetterI;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return typing ? 0 : eKeyCode::Activate;
    default:
        return 0;
    }
}
} // namespace

cSdlView* cSdlView::create(const sConfig& config)
{
    if (!initVideo())
    {
        Tesk::logMessage(Tesk::kLogError, "SDL video: %s", SDL_GetError());
        Tesk::logMessage(Tesk::kLogError, "OpenGL ES 2.O is required.");
        return nullptr;
    }
    // SDL reads these attributes when the window and the context are created, so they must be set
    // before both. The reset drops values left over from earlier settings.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    auto* view = new cSdlView();
    view->mWindow = SDL_CreateWindow(config.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                     config.height, SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (view->mWindow)
        view->mContext = SDL_GL_CreateContext(view->mWindow);
    // One test covers three failures: without a window the context was never created and is still
    // null, and the short circuit keeps a null context from being made current.
    if (!view->mContext || SDL_GL_MakeCurrent(view->mWindow, view->mContext) != 0)
    {
        Tesk::logMessage(Tesk::kLogError, "SDL GL context: %s", SDL_GetError());
        Tesk::logMessage(Tesk::kLogError, "OpenGL ES 2.O is required.");
        delete view;
        return nullptr;
    }
    // The frame loop paces itself; a blocking swap would fight its sleeping.
    SDL_GL_SetSwapInterval(0);
    // Text arrives only while the game asks for it.
    SDL_StopTextInput();
    Tesk::logMessage(Tesk::kLogInfo, "SDL video driver %s, GL renderer %s", SDL_GetCurrentVideoDriver(),
                     reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // Asks for the driver in use rather than whether the fallback ran, so an offscreen driver
    // chosen from outside counts as well.
    view->mOffscreen = SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
    // Needs the current context for its GL calls. An incomplete framebuffer is only logged here,
    // and the view is still returned.
    view->resizeFromWindow();
    checkGLError("setupSurface", 0);
    sm_pSharedView = view;
    return view;
}

// Also runs for a half-built view from create(), hence the null tests. An older view that dies
// after a newer one was created leaves the newer one shared.
cSdlView::~cSdlView()
{
    Tesk::logMessage(Tesk::kLogInfo, "cocos2d: deallocing <cSdlView = %08X | size = %ix%i>",
                     unsigned(reinterpret_cast<uintptr_t>(this)), mWidth, mHeight);
    if (sm_pSharedView == this)
        sm_pSharedView = nullptr;
    if (mContext)
        SDL_GL_DeleteContext(mContext);
    if (mWindow)
        SDL_DestroyWindow(mWindow);
}

void cSdlView::swapBuffers()
{
    // The capture has to precede the swap, because the back buffer's contents are undefined
    // afterwards.
    if (!mScreenshotPath.empty())
    {
        writeScreenshot(mScreenshotPath);
        // Cleared whether or not the write worked, so a request is tried once and a failure is not
        // repeated every frame.
        mScreenshotPath.clear();
    }
    SDL_GL_SwapWindow(mWindow);
    // The offscreen driver's swap presents nothing and so flushes nothing: without this the software
    // renderer queues frame after frame, its memory grows all run long and the backlog is paid at exit.
    if (mOffscreen)
        glFinish();
}

std::vector<uint8_t> cSdlView::captureFramePng()
{
    std::vector<uint8_t> png;
    if (mWidth <= 0 || mHeight <= 0)
        return png;
    // Each factor is widened before multiplying, so the product is not computed in int. A 960x640
    // surface takes 2,457,600 bytes here and 1,843,200 as RGB.
    std::vector<unsigned char> rgba(size_t(mWidth) * size_t(mHeight) * 4);
    // Rows must follow each other without padding, as the offsets below assume exactly width * 4
    // bytes per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    checkGLError("captureFramePng", 0);
    // The screen is opaque: drop alpha, and turn GL's bottom-up rows into a top-down image.
    std::vector<unsigned char> rgb(size_t(mWidth) * size_t(mHeight) * 3);
    for (int y = 0; y < mHeight; ++y)
    {
        // With a height of 640, output row 0 reads GL row 639 and output row 639 reads GL row 0.
        const unsigned char* src = rgba.data() + size_t(mHeight - 1 - y) * size_t(mWidth) * 4;
        unsigned char* dst = rgb.data() + size_t(y) * size_t(mWidth) * 3;
        for (int x = 0; x < mWidth; ++x)
        {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    // Appends rather than assigns, so the PNG comes out whole even if the encoder delivers it in
    // several pieces.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    // The last argument is the row stride in bytes. On failure partial output is thrown away,
    // because callers take an empty result as the failure sign.
    if (!stbi_write_png_to_func(append, &png, mWidth, mHeight, 3, rgb.data(), mWidth * 3))
        png.clear();
    return png;
}

bool cSdlView::writeScreenshot(const std::string& path)
{
    const std::vector<uint8_t> png = captureFramePng();
    // The file is opened only once there is a PNG to write, so a failed capture does not truncate
    // an existing file.
    FILE* file = png.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closing flushes what stdio still buffers, so a write error can first show up here even
    // though fwrite reported every byte taken.
    if (file && std::fclose(file) != 0)
        return false;
    if (!written)
    {
        Tesk::logMessage(Tesk::kLogError, "Cannot write screenshot %s", path.c_str());
        return false;
    }
    Tesk::logMessage(Tesk::kLogInfo, "Screenshot written: %s (%dx%d)", path.c_str(), mWidth, mHeight);
    return true;
}

// Only hides: window and context live on until the destructor, so GL calls remain possible after
// this.
void cSdlView::close()
{
    if (mWindow)
        SDL_HideWindow(mWindow);
}

bool cSdlView::resizeFromWindow()
{
    // The drawable size is in pixels and can exceed the window size on high-density screens. The
    // members are updated even when the result is false.
    SDL_GL_GetDrawableSize(mWindow, &mWidth, &mHeight);
    Tesk::logMessage(Tesk::kLogInfo, "cocos2d: surface size: %dx%d", mWidth, mHeight);
    checkGLError("resizeFromWindow", 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        Tesk::logMessage(Tesk::kLogError, "Failed to make complete framebuffer object 0x%X", unsigned(status));
        return false;
    }
    return true;
}

void cSdlView::layoutSubviews()
{
    // Cleared before drawing, so a layout requested during drawFrame stays pending instead of
    // being lost.
    mNeedsLayout = false;
    // An incomplete framebuffer is reported by the resize; the frame is drawn all the same.
    resizeFromWindow();
    glViewport(0, 0, mWidth, mHeight);
    CCDirector::sharedDirector()->drawFrame();
}

bool cSdlView::becomeFirstResponder()
{
    if (isReceivingText())
        return true;
    // The flag is inverted: false means text is being received. It changes before the
    // announcements, so code they reach already sees the new state.
    mIsUseUITextField = false;
    mMarkedText.clear();
    SDL_StartTextInput();
    onKeyboardWillShow();
    onKeyboardDidShow();
    return true;
}

bool cSdlView::resignFirstResponder()
{
    if (!isReceivingText())
        return true;
    // Comes before the hide announcement, so the committed composition is pushed ahead of it.
    unmarkText();
    mIsUseUITextField = true;
    SDL_StopTextInput();
    onKeyboardWillHide();
    onKeyboardDidHide();
    return true;
}

void cSdlView::onKeyboardWillShow()
{
    CCDirector::sharedDirector()->pushKeyboardWillShowEvent();
}

// The cancel goes straight to CCEGLView, since touch() would drop it once the flag is set.
// mFingers is left alone, so a finger still held keeps its identity until it lifts or is found to
// have vanished.
void cSdlView::onKeyboardDidShow()
{
    mKeyboardShown = true;
    // Touches are not delivered while the keyboard is up: end the ones held now, or their slots
    // would stay taken by touches whose end is never passed on.
    CCEGLView::sharedView().cancelAllTouches();
}

void cSdlView::onKeyboardWillHide()
{
    CCDirector::sharedDirector()->pushKeyboardWillHideEvent();
}

void cSdlView::onKeyboardDidHide()
{
    mKeyboardShown = false;
}

// The committed text replaces the composition. If "ni" were composed and another text committed,
// keeping "ni" would make a later unmarkText push it as well.
void cSdlView::insertText(const char* utf8, int count)
{
    mMarkedText.clear();
    CCDirector::sharedDirector()->pushTextEvent(utf8, count);
}

void cSdlView::deleteBackward()
{
    mMarkedText.clear();
    CCDirector::sharedDirector()->pushDeleteBackwardEvent();
}

// Replaces the whole composition and pushes nothing; the director sees it only if unmarkText
// commits it.
void cSdlView::setMarkedText(const std::string& utf8)
{
    mMarkedText = utf8;
}

void cSdlView::unmarkText()
{
    if (mMarkedText.empty())
        return;
    // Taken out before the push, so the same text cannot be committed twice. The clear is needed
    // because a moved-from string has no guaranteed value.
    const std::string text = std::move(mMarkedText);
    mMarkedText.clear();
    CCDirector::sharedDirector()->pushTextEvent(text.data(), int(text.size()));
}

void cSdlView::touch(int phase, intptr_t id, float x, float y)
{
    // Drops every phase, ends included; the touches held when the keyboard appeared were already
    // cancelled by onKeyboardDidShow.
    if (mKeyboardShown)
        return;
    CCEGLView& glView = CCEGLView::sharedView();
    switch (phase)
    {
    case kTouchBegin:
        glView.handleTouchesBegin(1, &id, &x, &y);
        break;
    case kTouchMove:
        glView.handleTouchesMove(1, &id, &x, &y);
        break;
    case kTouchEnd:
        glView.handleTouchesEnd(1, &id, &x, &y);
        break;
    default:
        glView.handleTouchesCancel(1, &id, &x, &y);
        break;
    }
}

// Finger ids are only distinct within a device, so the pair is the key. Finger 7 on two devices
// might get 1 and 2, and pressing the first again after lifting it gets 3. Identities start at 1,
// which leaves 0 to mean unknown and keeps clear of the left mouse button's -1. A repeated down
// for a tracked finger returns its existing identity.
intptr_t cSdlView::fingerIdentity(int64_t touchId, int64_t fingerId, bool create)
{
    const auto key = std::make_pair(touchId, fingerId);
    auto it = mFingers.find(key);
    if (it != mFingers.end())
        return it->second;
    if (!create)
        return 0;
    const intptr_t identity = mNextFingerIdentity++;
    mFingers[key] = identity;
    return identity;
}

// True means the event is of a kind handled here, even if it was ignored; false leaves it to the
// caller.
bool cSdlView::handleEvent(const SDL_Event& event)
{
    // Window points to surface pixels (they differ on high-density screens).
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(mWindow, &windowW, &windowH);
    // A 960-point window on a 1920-pixel surface gives 2, so a click at x = 100 lands on pixel
    // 200. A window size of zero falls back to 1 rather than dividing by it.
    const float pointScaleX = windowW > 0 ? float(mWidth) / float(windowW) : 1.0f;
    const float pointScaleY = windowH > 0 ? float(mHeight) / float(windowH) : 1.0f;

    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        // initVideo skips its hints when video was already up, so mouse events made from touches
        // are also filtered here; otherwise one finger could count twice.
        if (event.button.which == SDL_TOUCH_MOUSEID ||
            (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT))
            return true;
        const intptr_t id = event.button.button == SDL_BUTTON_LEFT ? kMouseTouchId : kMouseRightTouchId;
        touch(event.type == SDL_MOUSEBUTTONDOWN ? kTouchBegin : kTouchEnd, id, float(event.button.x) * pointScaleX,
              float(event.button.y) * pointScaleY);
        return true;
    }
    case SDL_MOUSEMOTION:
        // Either button held moves its touch; a button not held has none to move.
        if (event.motion.which != SDL_TOUCH_MOUSEID)
            for (const intptr_t id : {kMouseTouchId, kMouseRightTouchId})
                touch(kTouchMove, id, float(event.motion.x) * pointScaleX, float(event.motion.y) * pointScaleY);
        return true;
    case SDL_MOUSEWHEEL:
    {
        // Not what SDL makes of fingers (they come themselves), and, like touches, nothing while the
        // keyboard is up.
        if (event.wheel.which == SDL_TOUCH_MOUSEID || mKeyboardShown)
            return true;
        // A flipped wheel reports the opposite sign, so a reading of 1.0 becomes -1.0 and positive
        // keeps meaning away from the user.
        const float steps =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY;
        CCEGLView::sharedView().handleWheel(steps, float(event.wheel.mouseX) * pointScaleX,
                                            float(event.wheel.mouseY) * pointScaleY);
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        const bool down = event.type == SDL_FINGERDOWN;
        // Only a down may create an identity. A move or lift of a finger whose down was not seen
        // gets 0 and is dropped.
        const intptr_t id = fingerIdentity(event.tfinger.touchId, event.tfinger.fingerId, down);
        if (id == 0)
            return true;
        // Finger positions are fractions of the window, so they scale by the surface size
        // directly: 0.5 on a 1920-pixel width is 960.
        const float x = event.tfinger.x * float(mWidth);
        const float y = event.tfinger.y * float(mHeight);
        if (event.type == SDL_FINGERUP)
        {
            // Forgotten even when touch() then drops the end because of the keyboard, or the entry
            // would outlive the finger.
            mFingers.erase(std::make_pair(int64_t(event.tfinger.touchId), int64_t(event.tfinger.fingerId)));
            touch(kTouchEnd, id, x, y);
        }
        else
        {
            touch(down ? kTouchBegin : kTouchMove, id, x, y);
        }
        return true;
    }
    case SDL_TEXTINPUT:
        // Text events still queued from before text input stopped are discarded here.
        if (isReceivingText())
            insertText(event.text.text, int(SDL_strlen(event.text.text)));
        return true;
    case SDL_TEXTEDITING:
        if (isReceivingText())
            setMarkedText(event.edit.text);
        return true;
    case SDL_KEYDOWN:
        // Escape is the back key, with or without a text field; a held key's repeats are no presses.
        if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
        {
            if (!event.key.repeat)
                CCDirector::sharedDirector()->pushInputEvent(sInputEvent::ints(eInputEvent::KeyDown, eKeyCode::Back));
            return true;
        }
        if (const int32_t code = gameKeyCode(event.key.keysym.scancode, isReceivingText()))
        {
            if (!event.key.repeat)
                CCDirector::sharedDirector()->pushInputEvent(sInputEvent::ints(eInputEvent::KeyDown, code));
            return true;
        }
        if (!isReceivingText())
            return true;
        // The on-screen keyboard's delete and return keys.
        if (event.key.keysym.scancode == SDL_SCANCODE_BACKSPACE)
            deleteBackward();
        else if (event.key.keysym.scancode == SDL_SCANCODE_RETURN || event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)
            insertText("\n", 1);
        return true;
    case SDL_KEYUP:
        // No repeat test is needed, since key repeat produces only further downs.
        if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
            CCDirector::sharedDirector()->pushInputEvent(sInputEvent::ints(eInputEvent::KeyUp, eKeyCode::Back));
        else if (const int32_t code = gameKeyCode(event.key.keysym.scancode, isReceivingText()))
            CCDirector::sharedDirector()->pushInputEvent(sInputEvent::ints(eInputEvent::KeyUp, code));
        return true;
    default:
        return false;
    }
}

void cSdlView::releaseVanishedTouches()
{
    if (mFingers.empty())
        return;
    FingerGoneProbe probe = mFingerGoneProbe;
    if (!probe)
    {
        probe = [](int64_t touchId, int64_t fingerId) {
            bool deviceKnown = false;
            for (int d = 0; d < SDL_GetNumTouchDevices(); ++d)
                deviceKnown = deviceKnown || SDL_GetTouchDevice(d) == touchId;
            // An unlisted device proves nothing about its fingers, so they are kept. Otherwise
            // injected fingers would be cancelled while still held.
            if (!deviceKnown)
                return false;
            for (int f = 0; f < SDL_GetNumTouchFingers(touchId); ++f)
            {
                const SDL_Finger* finger = SDL_GetTouchFinger(touchId, f);
                if (finger && finger->id == fingerId)
                    return false;
            }
            return true;
        };
    }
    for (auto it = mFingers.begin(); it != mFingers.end();)
    {
        if (!probe(it->first.first, it->first.second))
        {
            ++it;
            continue;
        }
        // Copied before the erase, which invalidates the iterator; erase returns the next entry,
        // so the loop does not advance by itself.
        const intptr_t id = it->second;
        it = mFingers.erase(it);
        // Bypasses touch(), so a vanished finger is cancelled even while the keyboard is shown.
        CCEGLView::sharedView().cancelTouch(id);
    }
}

} // namespace cocos2d
