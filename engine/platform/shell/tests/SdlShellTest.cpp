/*
 * Runs the SDL shell from end to end: SDL events, built by hand or injected by a cInputScript, go
 * into SDL's queue, the caller's pump turns them into input records or lifecycle changes, and the
 * tests compare the outcome. The fixture opens a view for each test and shuts SDL down after it,
 * but the director and the engine view are shared and carry state over. Other tests read drawn
 * frames back, watch the heap over thousands of frames, and check the script parser and its wait
 * lines without a window.
 */
#include "engine/core/cTimer.h"
#include "engine/platform/shell/CCApplication.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/platform/shell/CCEGLView.h"
#include "engine/platform/shell/cInputScript.h"
#include "engine/platform/shell/cSdlView.h"
#include "engine/platform/shell/tests/ShellTestSupport.h"
#include "testing/LogCapture.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace cocos2d;

namespace
{

// A real SDL window and GLES 2 context (offscreen without a display), with SDL events handled
// by the shell's pump as in the game.
class SdlShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The empty options give the default 960 by 640 surface that the coordinates in these
        // tests are worked out from.
        mView.reset(cSdlView::create({}));
        ASSERT_NE(mView, nullptr);
        CCDirector::sharedDirector()->setGLView(&CCEGLView::sharedView());
        mCaller = CCDirectorCaller::sharedDirectorCaller();
        // Handles whatever SDL queued while the window opened, so the drain at the end of the
        // set-up can throw away the records it caused.
        pump();
        // The engine view outlives each test's platform view: touches an earlier test left down
        // would hold slots and be cancelled in the middle of this one.
        CCEGLView::sharedView().cancelAllTouches();
        // Comes last because cancelling touches can queue records of its own.
        shell_test::drainInput();
    }
    // The view goes before SDL_Quit because its window and context belong to SDL. The caller is
    // destroyed too, so a paused interval or a background state does not reach the next test.
    void TearDown() override
    {
        CCDirectorCaller::destroy();
        mView.reset();
        SDL_Quit();
    }

    // Drops the result of pumpEvents, which turns false once a quit was requested; the lifecycle
    // test calls pumpEvents itself to see that.
    void pump() { mCaller->pumpEvents(); }
    // SDL copies the event into its queue, so the address of the parameter is enough.
    void push(SDL_Event e) { SDL_PushEvent(&e); }
    // Positions are in surface pixels. Zeroing leaves the mouse id at 0, which is not the id SDL
    // gives to mouse events made from touches. Any type but a motion is filled in as a left button
    // event.
    static SDL_Event mouse(Uint32 type, int x, int y)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        if (type == SDL_MOUSEMOTION)
        {
            e.motion.x = x;
            e.motion.y = y;
        }
        else
        {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
    // The event carries no size, since its data fields stay zero. After a size change the view has
    // to ask for the size itself.
    static SDL_Event window(Uint8 what)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    // Fills in the scancode but not the key symbol, so the shell can tell these keys apart by
    // scancode alone.
    static SDL_Event key(SDL_Scancode code, Uint32 type = SDL_KEYDOWN, Uint8 repeat = 0)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat;
        return e;
    }
    static SDL_Event text(const char* utf8)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_TEXTINPUT;
        // The event has a fixed buffer of 32 bytes with the terminator, and longer text would be
        // cut off here.
        SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
        return e;
    }
    // Here x and y are fractions of the surface from 0 to 1, not pixels as in mouse(). The touch
    // device is the same for every finger, so the finger id alone tells them apart.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.tfinger.touchId = 77;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }

    // Reset by TearDown rather than left to the destructor, which would run after SDL_Quit.
    std::unique_ptr<cSdlView> mView;
    // Not owned, and no longer valid once TearDown has destroyed the shared caller.
    CCDirectorCaller* mCaller = nullptr;
};

TEST_F(SdlShellTest, SurfaceIsTheFixedSizeWithDepthAndNoStencil)
{
    EXPECT_EQ(mView->getWidth(), 960);
    EXPECT_EQ(mView->getHeight(), 640);
    EXPECT_EQ(CCEGLView::sharedView().getFrameSize().width, 960.0f);
    EXPECT_EQ(CCEGLView::sharedView().getFrameSize().height, 640.0f);
    GLint depth = 0;
    // Starts at -1 so that a query that writes nothing cannot pass for a surface without stencil.
    GLint stencil = -1;
    GLint red = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_RED_BITS, &red);
    // A lower limit, because a driver may give more depth bits than were asked for.
    EXPECT_GE(depth, 16);
    EXPECT_EQ(stencil, 0);
    EXPECT_EQ(red, 8);
}

TEST_F(SdlShellTest, LayoutReadsTheSizeAgainAndDrawsAFrameAtOnce)
{
    // The object is not handed to anybody, yet its steps are counted: constructing it is what
    // makes it the application that the shell steps.
    struct CountingApp : CCApplication
    {
        int steps = 0;
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
        bool step(float) override
        {
            ++steps;
            return true;
        }
    } app;
    // Has to exist before the pump, because the layout runs inside the pump and logs the surface
    // size there.
    testing_support::LogCapture log;
    push(window(SDL_WINDOWEVENT_SIZE_CHANGED));
    pump();
    EXPECT_FALSE(mView->needsLayout());
    EXPECT_EQ(app.steps, 1) << "the frame is drawn in the layout, not at the next tick";
    EXPECT_EQ(log.count("cocos2d: surface size: 960x640"), 1u);
    EXPECT_FALSE(log.contains("Failed to make complete framebuffer object"));
    EXPECT_FALSE(log.contains("OpenGL error"));
}

TEST_F(SdlShellTest, ScreenshotAndCapturedFrameArePngsOfTheFrameTopRowFirst)
{
    // Green lower half, red upper half (GL counts rows from the bottom).
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL rows 0 to 319 are the lowest ones, which become rows 320 to 639 of the picture.
    glScissor(0, 0, 960, 320);
    glClearColor(0.0f, 1.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    // The same frame handed over as PNG bytes (the share sheet's picture).
    const std::vector<uint8_t> png = mView->captureFramePng();
    const std::string path = ::testing::TempDir() + "shell_screenshot.png";
    // Removes a file left by an earlier run, which would otherwise load and pass without any
    // screenshot being written.
    std::remove(path.c_str());
    // The request just names the file, and the swap writes it. The captured bytes above are taken
    // before the swap, as the back buffer need not keep its content afterwards.
    mView->requestScreenshot(path);
    CCEGLView::sharedView().swapBuffers();

    for (const bool fromFile : {true, false})
    {
        SCOPED_TRACE(fromFile ? "file" : "bytes");
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = fromFile ? stbi_load(path.c_str(), &w, &h, &channels, 3)
                                         : stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 3);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, 960);
        EXPECT_EQ(h, 640);
        // The loader was asked for three channels, so a pixel takes three bytes whatever the file
        // holds. For (10, 10) the offset is (10 * 960 + 10) * 3 = 28830.
        auto at = [&](int x, int y) { return pixels + (size_t(y) * size_t(w) + size_t(x)) * 3; };
        EXPECT_EQ(at(10, 10)[0], 255); // top: red
        EXPECT_EQ(at(10, 10)[1], 0);
        EXPECT_EQ(at(900, 600)[0], 0); // bottom: green, opaque despite alpha 0
        EXPECT_EQ(at(900, 600)[1], 255);
        stbi_image_free(pixels);
    }
}

// A replay asks for the frames it wants to keep: the screenshot is written when that frame is shown.
TEST_F(SdlShellTest, AScriptedScreenshotIsWrittenFromTheFrameItNames)
{
    const std::string path = ::testing::TempDir() + "scripted_screenshot.png";
    std::remove(path.c_str());
    cInputScript script;
    ASSERT_TRUE(script.parse("1 screenshot " + path + "\n", "shots.txt"));
    // Nothing is due at frame 0, so the swap that follows must leave no file.
    script.inject(0);
    CCEGLView::sharedView().swapBuffers();
    EXPECT_FALSE(std::ifstream(path).good()) << "not before its frame";
    // The request comes before frame 1 is drawn. The blue painted after it ends up in the file, so
    // the picture is taken at the swap and not when the script line runs.
    script.inject(1);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    CCEGLView::sharedView().swapBuffers();
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255);
    stbi_image_free(pixels);
}

TEST_F(SdlShellTest, MouseButtonAndFingersBecomeTouchRecords)
{
    push(mouse(SDL_MOUSEMOTION, 5, 5)); // no touch yet: nothing
    // The mouse takes slot 0 as the first free one, so the finger that lands while it is held gets
    // slot 1.
    push(mouse(SDL_MOUSEBUTTONDOWN, 100, 200));
    push(finger(SDL_FINGERDOWN, 9, 0.5f, 0.25f));
    push(mouse(SDL_MOUSEMOTION, 110, 210));
    push(finger(SDL_FINGERUP, 9, 0.5f, 0.5f));
    push(mouse(SDL_MOUSEBUTTONUP, 120, 220));
    pump();
    const auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{19, 19, 22, 20, 20}));
    EXPECT_EQ(events[0].getInt(0), 0);
    EXPECT_FLOAT_EQ(events[0].getFloat(1), 100.0f);
    EXPECT_FLOAT_EQ(events[0].getFloat(2), 200.0f);
    EXPECT_EQ(events[1].getInt(0), 1);
    // Half of 960 is 480 and a quarter of 640 is 160.
    EXPECT_FLOAT_EQ(events[1].getFloat(1), 480.0f);
    EXPECT_FLOAT_EQ(events[1].getFloat(2), 160.0f);
    EXPECT_EQ(events[3].getInt(0), 1);
    EXPECT_FLOAT_EQ(events[3].getFloat(2), 320.0f);
    EXPECT_EQ(events[4].getInt(0), 0);
}

// The right button is a touch of slot 5, which no finger takes; a motion moves each button held,
// and a scripted "rdown" / "rup" presses it as the mouse would.
TEST_F(SdlShellTest, TheRightButtonIsATouchOfItsOwnSlot)
{
    // Meant for button events only: in a motion event the same bytes of the union belong to
    // another field.
    auto right = [](Uint32 type, int x, int y) {
        SDL_Event e = mouse(type, x, y);
        e.button.button = SDL_BUTTON_RIGHT;
        return e;
    };
    push(right(SDL_MOUSEBUTTONDOWN, 100, 200));
    push(finger(SDL_FINGERDOWN, 9, 0.5f, 0.25f));
    push(mouse(SDL_MOUSEMOTION, 110, 210));
    push(right(SDL_MOUSEBUTTONUP, 120, 220));
    push(finger(SDL_FINGERUP, 9, 0.5f, 0.5f));
    SDL_Event middle = mouse(SDL_MOUSEBUTTONDOWN, 1, 1);
    // Other buttons give no touch, so the middle one adds nothing to the five records below.
    middle.button.button = SDL_BUTTON_MIDDLE;
    push(middle);
    pump();
    auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{19, 19, 22, 20, 20}));
    EXPECT_EQ(events[0].getInt(0), 5);
    EXPECT_EQ(events[1].getInt(0), 0) << "the finger takes the first free slot";
    EXPECT_EQ(events[2].getInt(0), 5);
    EXPECT_FLOAT_EQ(events[2].getFloat(1), 110.0f);
    EXPECT_EQ(events[3].getInt(0), 5);
    EXPECT_EQ(events[4].getInt(0), 0);

    cInputScript script;
    ASSERT_TRUE(script.parse("0 mouse rdown 30 40\n0 mouse move 31 40\n0 mouse rup 32 40\n", "right.txt"));
    // The script only fills SDL's queue. The records appear when the pump handles those events,
    // which is why a scripted press behaves like a real one.
    script.inject(0);
    pump();
    events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{19, 22, 20}));
    for (const auto& e : events)
        EXPECT_EQ(e.getInt(0), 5);
}

// A wheel turn is one record of its steps (positive away from the user, whichever way the system
// flips the wheel) and the pointer; sideways turns, turns SDL makes of fingers and turns while the
// keyboard is up give none. A script's "wheel" turns it as the mouse would.
TEST_F(SdlShellTest, TheWheelGivesItsStepsAndThePointer)
{
    // The whole-step field cuts -0.25 down to 0, so the third record can come out right only if
    // the shell reads the precise field.
    auto wheel = [](float steps, int x, int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.preciseY = steps;
        e.wheel.y = int(steps);
        e.wheel.direction = direction;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        return e;
    };
    push(wheel(1.0f, 100, 200));
    // In the flipped direction SDL reports the opposite sign, so 1 has to arrive as -1.
    push(wheel(1.0f, 101, 201, SDL_MOUSEWHEEL_FLIPPED));
    push(wheel(-0.25f, 102, 202));
    // A vertical step of zero makes no record, even though the sideways fields set below are not
    // zero.
    SDL_Event sideways = wheel(0.0f, 1, 1);
    sideways.wheel.x = 1;
    sideways.wheel.preciseX = 1.0f;
    push(sideways);
    SDL_Event fromFingers = wheel(1.0f, 1, 1);
    // SDL puts this id on mouse events that it makes from touches.
    fromFingers.wheel.which = SDL_TOUCH_MOUSEID;
    push(fromFingers);
    pump();
    auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{27, 27, 27}));
    // These values are exact in binary floating point, so they can be compared without a
    // tolerance.
    const float expected[3][3] = {{1.0f, 100.0f, 200.0f}, {-1.0f, 101.0f, 201.0f}, {-0.25f, 102.0f, 202.0f}};
    for (size_t i = 0; i < 3; ++i)
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(events[i].getFloat(w), expected[i][w]) << i << " " << w;

    CCEGLView::sharedView().setKeyboardVisible(true);
    push(wheel(1.0f, 5, 5));
    pump();
    CCEGLView::sharedView().setKeyboardVisible(false);
    // Just the keyboard's own show and hide records are left, as the turn between them was dropped
    // and not kept for later.
    EXPECT_EQ(shell_test::types(shell_test::drainInput()), (std::vector<int>{23, 24}));

    cInputScript script;
    ASSERT_TRUE(script.parse("0 wheel -2 30 40\n", "wheel.txt"));
    script.inject(0);
    pump();
    events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{27}));
    EXPECT_EQ(events[0].getFloat(0), -2.0f);
    EXPECT_EQ(events[0].getFloat(1), 30.0f);
    EXPECT_EQ(events[0].getFloat(2), 40.0f);
}

TEST_F(SdlShellTest, TextDeleteAndReturnArriveOnlyWhileTheKeyboardIsUp)
{
    push(text("ignored"));
    push(key(SDL_SCANCODE_BACKSPACE));
    pump();
    EXPECT_TRUE(shell_test::drainInput().empty());

    // Showing the keyboard cancels a held touch, and touches stay off until it hides.
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    pump();
    CCEGLView::sharedView().setKeyboardVisible(true);
    // The touch was already cancelled when the keyboard appeared, so this release must not end it
    // a second time.
    push(mouse(SDL_MOUSEBUTTONUP, 10, 10));
    push(mouse(SDL_MOUSEBUTTONDOWN, 20, 20));
    // These are 13 bytes, because the two accented letters take two each, and they arrive as one
    // record of 8 bytes and one of 5.
    push(text("h\xC3\xA9llo w\xC3\xB6rld"));
    push(key(SDL_SCANCODE_BACKSPACE));
    push(key(SDL_SCANCODE_RETURN));
    pump();
    CCEGLView::sharedView().setKeyboardVisible(false);
    push(mouse(SDL_MOUSEBUTTONUP, 20, 20)); // began while the keyboard was up: never tracked
    pump();

    const auto events = shell_test::drainInput();
    // The show record (23) comes before the cancel (21) that it causes. Backspace is the 26, and
    // Return is the text record after it.
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{19, 23, 21, 25, 25, 26, 25, 24}));
    std::string typed(events[3].getTextBytes(), size_t(events[3].getTextLength()));
    typed.append(events[4].getTextBytes(), size_t(events[4].getTextLength()));
    EXPECT_EQ(typed, "h\xC3\xA9llo w\xC3\xB6rld");
    EXPECT_EQ(std::string(events[6].getTextBytes(), size_t(events[6].getTextLength())), "\n");
}

TEST_F(SdlShellTest, EscapeIsTheBackKeyWhetherOrNotTheKeyboardIsUp)
{
    push(key(SDL_SCANCODE_ESCAPE));
    // Only the first press and the release count, so the four events of this first pump make two
    // records.
    push(key(SDL_SCANCODE_ESCAPE, SDL_KEYDOWN, 1)); // held: a repeat is no second press
    push(key(SDL_SCANCODE_ESCAPE, SDL_KEYUP));
    push(key(SDL_SCANCODE_A));
    pump();
    CCEGLView::sharedView().setKeyboardVisible(true);
    push(key(SDL_SCANCODE_ESCAPE));
    pump();
    CCEGLView::sharedView().setKeyboardVisible(false);

    const auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{5, 6, 23, 5, 24}));
    // Skips indexes 2 and 4, which are the keyboard's show and hide records and carry no key code.
    for (size_t i : {0, 1, 3})
        EXPECT_EQ(events[i].getInt(0), 279) << i;
}

TEST_F(SdlShellTest, ArrowsAreThePedalsAndRIAndReturnAreKeysOutsideTyping)
{
    const struct
    {
        SDL_Scancode scancode;
        int code;
    } keys[] = {{SDL_SCANCODE_RIGHT, 292},  {SDL_SCANCODE_UP, 292},      {SDL_SCANCODE_LEFT, 291},
                {SDL_SCANCODE_DOWN, 291},   {SDL_SCANCODE_R, 114},       {SDL_SCANCODE_I, 105},
                {SDL_SCANCODE_RETURN, 278}, {SDL_SCANCODE_KP_ENTER, 278}};
    // Pumps and drains for each key separately, so a stray record is blamed on the key that caused
    // it.
    for (const auto& k : keys)
    {
        push(key(k.scancode));
        push(key(k.scancode, SDL_KEYDOWN, 1)); // held: no second press
        push(key(k.scancode, SDL_KEYUP));
        pump();
        const auto events = shell_test::drainInput();
        ASSERT_EQ(shell_test::types(events), (std::vector<int>{5, 6})) << k.code;
        EXPECT_EQ(events[0].getInt(0), k.code);
        EXPECT_EQ(events[1].getInt(0), k.code);
    }

    // With a text field open the letters are typing, not restarts, and Return ends the line; the
    // pedals still work.
    CCEGLView::sharedView().setKeyboardVisible(true);
    push(key(SDL_SCANCODE_R));
    push(key(SDL_SCANCODE_R, SDL_KEYUP));
    push(key(SDL_SCANCODE_RIGHT));
    push(key(SDL_SCANCODE_RIGHT, SDL_KEYUP));
    // Return becomes a line feed in a text record here instead of key code 278, and its release
    // below gives nothing.
    push(key(SDL_SCANCODE_RETURN));
    push(key(SDL_SCANCODE_RETURN, SDL_KEYUP));
    pump();
    CCEGLView::sharedView().setKeyboardVisible(false);
    const auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{23, 5, 6, 25, 24}));
    EXPECT_EQ(events[1].getInt(0), 292);
    EXPECT_EQ(events[2].getInt(0), 292);
    EXPECT_EQ(std::string(events[3].getTextBytes(), 1), "\n");
}

TEST_F(SdlShellTest, CompositionIsCommittedWhenTheKeyboardHidesAndDroppedByInsertedText)
{
    CCEGLView::sharedView().setKeyboardVisible(true);
    mView->setMarkedText("ka");
    // Inserted text replaces the unfinished composition, so "ka" never becomes a record.
    mView->insertText("x", 1);
    mView->setMarkedText("ni");
    // The pending "ni" is committed first and the hide record follows, so a reader has the whole
    // text before the keyboard goes.
    CCEGLView::sharedView().setKeyboardVisible(false);
    const auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{23, 25, 25, 24}));
    EXPECT_EQ(std::string(events[1].getTextBytes(), 1), "x");
    EXPECT_EQ(std::string(events[2].getTextBytes(), 2), "ni");
}

TEST_F(SdlShellTest, FocusLossCancelsTouchesAndPausesTheDirector)
{
    Tesk::cTimer timer;
    push(finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f));
    push(window(SDL_WINDOWEVENT_FOCUS_LOST));
    push(finger(SDL_FINGERUP, 1, 0.1f, 0.1f)); // its end after the cancel changes nothing
    pump();
    EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
    // The paused interval of a quarter of a second is 15 display frames; after the focus returns
    // it is back to one.
    EXPECT_EQ(mCaller->getInterval(), 15);
    EXPECT_EQ(shell_test::types(shell_test::drainInput()), (std::vector<int>{19, 21}));
    push(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    pump();
    EXPECT_FALSE(CCDirector::sharedDirector()->isPaused());
    EXPECT_EQ(mCaller->getInterval(), 1);
}

TEST_F(SdlShellTest, AFingerItsDeviceNoLongerReportsIsCancelled)
{
    bool gone = false;
    // The probe reads the flag by reference, so changing it takes effect at the next pump. The
    // flag lives on this stack frame, and the view must not be pumped after the test body ends.
    mView->setFingerGoneProbe([&](int64_t, int64_t) { return gone; });
    push(finger(SDL_FINGERDOWN, 4, 0.25f, 0.5f));
    pump();
    gone = true;
    // No event is waiting here, so the cancel comes from the check the pump makes on the fingers
    // it still tracks.
    pump();
    push(finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    // Cleared before the pump, since otherwise the new finger could be cancelled as soon as it is
    // tracked.
    gone = false;
    pump();
    const auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{19, 21, 19}));
    // The cancel carries the finger's last position: a quarter of 960 is 240.
    EXPECT_FLOAT_EQ(events[1].getFloat(1), 240.0f);
    EXPECT_EQ(events[2].getInt(0), 0); // the slot is free again
}

TEST_F(SdlShellTest, VirtualControllerButtonsBecomeRecords)
{
    cInputScript script;
    ASSERT_TRUE(script.parse("0 controller attach 0\n"
                             "1 button 0 a down\n"
                             "1 button 0 down down\n"
                             "2 button 0 a up\n"
                             "2 button 0 start down\n"
                             "3 controller detach 0\n",
                             "test"));
    // Pumps after each frame, so the records keep the order of the script.
    for (int frame = 0; frame <= 3; ++frame)
    {
        script.inject(frame);
        pump();
    }
    // Picks up whatever reaches SDL's queue after the last turn of the loop.
    pump();
    using Records = std::vector<std::vector<int>>;
    // In the list below a is button 1, down is 6 and start is 7. Start gives its press and release
    // at once although the script never lets it go.
    Records got;
    for (const auto& e : shell_test::drainInput())
        got.push_back({e.type, e.getInt(0), e.getInt(1)});
    // SDL releases the buttons still held when a controller goes, before it reports it gone.
    EXPECT_EQ(
        got, (Records{{16, 0, 4}, {13, 0, 1}, {13, 0, 6}, {14, 0, 1}, {13, 0, 7}, {14, 0, 7}, {14, 0, 6}, {17, 0, 4}}));
}

TEST_F(SdlShellTest, ScriptedWindowEventsDriveTheLifecycle)
{
    cInputScript script;
    // The lines are out of order on purpose, and the comment and the blank line are skipped.
    // Parsing sorts the rest by frame, which makes 5 the last one.
    ASSERT_TRUE(script.parse("# lifecycle\n\n"
                             "2 window minimise\n"
                             "0 mouse down 30 40\n"
                             "0 mouse up 30 40\n"
                             "1 text hi there\n"
                             "3 window restore\n"
                             "5 quit\n",
                             "lifecycle.txt"));
    EXPECT_EQ(script.getLastFrame(), 5);
    script.inject(0);
    pump();
    EXPECT_EQ(shell_test::types(shell_test::drainInput()), (std::vector<int>{19, 20}));
    script.inject(2);
    pump();
    EXPECT_TRUE(mCaller->isInBackground());
    // There is no line for frame 4. The restore written for frame 3 is still due, because inject
    // hands out every waiting line up to the given frame.
    script.inject(4);
    pump();
    EXPECT_FALSE(mCaller->isInBackground());
    EXPECT_FALSE(mCaller->quitRequested());
    script.inject(5);
    // The quit is seen as the pump's return value, which the fixture's pump() would drop.
    EXPECT_FALSE(mCaller->pumpEvents());
}

#if defined(__SANITIZE_ADDRESS__)
// gcc defines the macro tested above, while clang answers through __has_feature. That call sits in
// an #if of its own, as a preprocessor that lacks it could not parse the line.
#define SHELL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHELL_TEST_ASAN 1
#endif
#endif
#ifdef SHELL_TEST_ASAN
// Declared here rather than through <sanitizer/allocator_interface.h>: gcc's runtime exports the
// function but ships no such header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Heap bytes the process holds now. Under AddressSanitizer its allocator's count, which leaves out
// freed blocks waiting in its quarantine (they would look like growth in the resident size).
size_t heapBytesInUse()
{
#ifdef SHELL_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so both are
    // added. The fields of mallinfo2 are size_t and do not wrap on a big heap as the int fields of
    // mallinfo do.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Does not check the compile status; a shader that failed would show up as a wrong pixel at the
// end of the frame test.
GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Headless, nothing shows a frame, yet each must be finished: a software renderer left to queue
// them grows by about a hundred kilobytes a frame.
TEST(OffscreenFrameTest, MemoryStaysFlatOverThousandsOfFrames)
{
    // Uses a small view of its own without the fixture, so no director or caller takes part in
    // what is measured.
    std::unique_ptr<cSdlView> view(cSdlView::create({256, 256, "frames"}));
    ASSERT_NE(view, nullptr);
    const GLuint program = glCreateProgram();
    glAttachShader(program,
                   compile(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                    "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }"));
    // Has to come before the link, which is when the binding takes effect. Slot 0 is the one the
    // vertex pointer below fills.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    glUseProgram(program);
    const GLint colour = glGetUniformLocation(program, "c");
    // GL keeps only the pointer and reads the corners at each draw, so the array has to live until
    // the last frame.
    const float triangle[] = {-1.0f, -1.0f, 1.0f, -1.0f, 0.0f, 1.0f};
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangle);

    // Measured after a warm-up, so caches and pools that fill once are not counted, and at the
    // highest point after it.
    size_t warm = 0;
    size_t highest = 0;
    for (int frame = 1; frame <= 3000; ++frame)
    {
        // The background switches between black and blue, so no two frames in a row are the same.
        glClearColor(0.0f, 0.0f, float(frame & 1), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < 8; ++i)
        {
            glUniform4f(colour, 1.0f, float(i) / 8.0f, 0.0f, 1.0f);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        view->swapBuffers();
        // The first reading sets both values, so the highest can never be below the warm one and
        // the unsigned difference at the end cannot wrap. After that the heap is read every
        // hundredth frame, 20 times in all.
        if (frame == 1000)
            warm = highest = heapBytesInUse();
        else if (frame > 1000 && frame % 100 == 0)
            highest = std::max(highest, heapBytesInUse());
    }
    // The last triangle covers the middle.
    unsigned char pixel[4] = {};
    glReadPixels(128, 128, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    // The last of the eight triangles has green 7/8, and 7/8 of 255 is about 223.
    EXPECT_NEAR(pixel[1], 223, 1);
    // The limit is 16 MB. Frames that piled up at a hundred kilobytes each would add about 200 MB
    // over the 2000 measured ones.
    EXPECT_LT(highest - warm, size_t(16) << 20)
        << "heap grew from " << (warm >> 10) << " KB to " << (highest >> 10) << " KB between frames 1000 and 3000";
    // The program is deleted while its context still exists, then the view goes, then SDL. With no
    // fixture here, the test has to keep that order itself.
    glDeleteProgram(program);
    view.reset();
    SDL_Quit();
}

TEST(InputScriptTest, BadLinesAreReportedWithTheirNumber)
{
    // Line numbers start at 1 and count blank lines, so the second line of "\n1 jump" is reported
    // as 2. Numbers that are infinite, not a number or far out of range get the same message as a
    // missing word.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"x mouse down 1 2", "in.txt:1: bad frame number 'x'"},
        {"-1 quit", "in.txt:1: bad frame number '-1'"},
        {"\n1 jump", "in.txt:2: unknown event"},
        {"1 mouse press 1 2", "in.txt:1: expected: mouse down|up|move|rdown|rup <x> <y>"},
        {"1 mouse down 1", "in.txt:1: expected: mouse down|up|move|rdown|rup <x> <y>"},
        {"1 mouse down 1e30 2", "in.txt:1: expected: mouse down|up|move|rdown|rup <x> <y>"},
        {"1 mouse move inf 0", "in.txt:1: expected: mouse down|up|move|rdown|rup <x> <y>"},
        {"1 wheel 1 2", "in.txt:1: expected: wheel <steps> <x> <y>"},
        {"1 wheel nan 1 2", "in.txt:1: expected: wheel <steps> <x> <y>"},
        {"1 wheel 1000 1 2", "in.txt:1: expected: wheel <steps> <x> <y>"},
        {"1 wheel up 1 2", "in.txt:1: expected: wheel <steps> <x> <y>"},
        {"1 finger down 1 nan 2", "in.txt:1: expected: finger down|up|move <id> <x> <y>"},
        {"1 finger down a 1 2", "in.txt:1: expected: finger down|up|move <id> <x> <y>"},
        {"1 key down NoSuchKey", "in.txt:1: unknown key name"},
        {"1 text", "in.txt:1: expected: text <text>"},
        {"1 controller attach 8", "in.txt:1: expected: controller attach|detach <0..7>"},
        {"1 button 0 z down",
         "in.txt:1: expected: button <0..7> a|b|x|y|left|right|up|down|leftshoulder|rightshoulder|start down|up"},
        {"1 window close", "in.txt:1: expected: window focus-lost|focus-gained|minimise|restore"},
        {"1 quit now", "in.txt:1: expected: quit"},
        {"1 wait 5", "in.txt:1: expected: wait"},
        {"1 screenshot", "in.txt:1: expected: screenshot <file.png>"},
        {"1 screenshot shot.jpg", "in.txt:1: expected: screenshot <file.png>"},
        {"1 screenshot a.png b.png", "in.txt:1: expected: screenshot <file.png>"},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case, so a count of one means that this very script reported
        // its line exactly once.
        testing_support::LogCapture log;
        cInputScript script;
        EXPECT_FALSE(script.parse(c.text, "in.txt")) << c.text;
        EXPECT_EQ(log.count(c.message), 1u) << c.text;
    }
    testing_support::LogCapture log;
    cInputScript script;
    EXPECT_FALSE(script.load("/nonexistent/input.txt"));
    EXPECT_TRUE(log.contains("Cannot open input file /nonexistent/input.txt"));
}

TEST(InputScriptTest, LinesAreOrderedByFrameKeepingFileOrder)
{
    cInputScript script;
    // The carriage return is dropped, or "quit" would not be recognised. A text line loses one
    // space after the verb and keeps all the others, the trailing one included. The two lines of
    // frame 1 stay in file order ahead of the quit.
    ASSERT_TRUE(script.parse("3 quit\r\n1 text  two  spaces \n1 key down Backspace\n", "in"));
    const auto& lines = script.getLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].verb, "text");
    EXPECT_EQ(lines[0].args[0], " two  spaces ");
    EXPECT_EQ(lines[1].verb, "key");
    EXPECT_EQ(lines[2].verb, "quit");
}

// A "wait" line holds every later line while the busy check says busy and until it has said idle
// a few frames in a row (an answer may start the next request a frame later), then lets them
// through as far behind as it held them; a check that stays busy is given up after kMaxWaitFrames.
TEST(InputScriptTest, AWaitHoldsTheLaterLinesWhileBusy)
{
    // Without the fixture nothing has started SDL's event queue, which inject needs.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Takes the key presses out of SDL's queue and returns how many there were, so each press is
    // counted once. At most eight are taken in one call.
    const auto keysDown = [] {
        SDL_Event events[8];
        return SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    };
    // Busy at frames 2-4, idle at 5, busy again at 6 (the next request), idle from 7 on.
    int frame = 0;
    cInputScript script;
    // Reads the loop's own frame variable by reference, so it answers for the frame being
    // injected.
    script.setBusyCheck([&] { return (frame >= 2 && frame <= 4) || frame == 6; });
    ASSERT_TRUE(script.parse("1 key down a\n2 wait\n2 key down b\n4 key down c\n", "in"));
    std::vector<int> pressed;
    for (frame = 0; frame < 20; ++frame)
    {
        script.inject(frame);
        for (int n = keysDown(); n > 0; --n)
            pressed.push_back(frame);
    }
    // Frame 5 is idle, but the busy frame 6 starts the count again. Frames 7 to 11 are the five
    // quiet ones, so b, written for frame 2, comes at 11, nine frames late. The same delay moves c
    // from 4 to 13.
    const int quietFrom = 7;
    EXPECT_EQ(pressed, (std::vector<int>{1, quietFrom + cInputScript::kQuietFrames - 1,
                                         quietFrom + cInputScript::kQuietFrames + 1}))
        << "b once idle five frames in a row; c two frames after b, as written";

    // Without a busy check a wait passes at once.
    cInputScript plain;
    ASSERT_TRUE(plain.parse("0 wait\n0 key down a\n", "in"));
    plain.inject(0);
    EXPECT_EQ(keysDown(), 1);

    testing_support::LogCapture log;
    cInputScript stuck;
    stuck.setBusyCheck([] { return true; });
    ASSERT_TRUE(stuck.parse("0 wait\n0 key down a\n", "in"));
    // The condition runs after the increment, so a press released by the inject at frame 1200 ends
    // the loop with frame at 1201. The upper bound stops the loop if the wait is never given up.
    for (frame = 0; frame <= cInputScript::kMaxWaitFrames + 2 && keysDown() == 0; ++frame)
        stuck.inject(frame);
    EXPECT_EQ(frame, cInputScript::kMaxWaitFrames + 1) << "given up after the longest wait";
    EXPECT_TRUE(log.contains("Input: line 1 still busy after 1200 frames; going on"));
    // Balances the SDL_InitSubSystem call at the top of the test.
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

} // namespace
