/*
 * Checks the director's frame clock, pausing, input queue and accelerometer, then the helpers for
 * language codes and screen density. The clock tests tick a local TestDirector while a local
 * cTimer exists to receive the frame time. The tests of queued records use the shared director,
 * whose queue they drain before they start. The director caller is shared as well, so its interval
 * carries over from one test to the next.
 */
#include "engine/core/cTimer.h"
#include "engine/platform/shell/CCAccelerometer.h"
#include "engine/platform/shell/CCApplication.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/platform/shell/tests/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace cocos2d;

namespace
{

// A director of its own, so frame-time state does not leak between tests.
class TestDirector : public CCDisplayLinkDirector
{
public:
    // Nobody else initialises a local director, and the accelerometer test relies on the object
    // that init makes.
    TestDirector() { init(); }
    void tick() { updateFrameTime(); }
    // Lets a test plant the time from which the next tick measures its gap.
    void setLastTick(uint64_t tick) { mLastTick = tick; }
};

TEST(DirectorTest, FrameTimeIsClampedToAFifthOfASecond)
{
    // Has to be alive while the director ticks: without a timer the frame time comes out as zero.
    Tesk::cTimer timer;
    TestDirector director;
    director.setFixedFrameTime(0.5);
    director.tick();
    EXPECT_FLOAT_EQ(director.getDeltaTime(), 0.2f);
    EXPECT_FLOAT_EQ(timer.getFrameTime(), 0.2f);

    // A last tick ahead of now is a huge unsigned gap, not a negative one.
    director.setFixedFrameTime(0.0);
    // With the fixed time back at zero the director measures ticks again, so the value planted
    // here is what the next tick subtracts from now.
    director.setLastTick(Tesk::cTimer::getTicks() + 1000000000ull);
    director.tick();
    EXPECT_FLOAT_EQ(director.getDeltaTime(), 0.2f);
}

TEST(DirectorTest, SmoothingAveragesThreeRawFramesWithTheFixedConstant)
{
    Tesk::cTimer timer;
    TestDirector director;
    director.setSmoothDeltaTime(true);
    // The two frames before the first count as zero, and the sum is multiplied by 0.33333 rather
    // than divided by three: 0.2 gives 0.066666, 0.3 gives 0.099999 and 0.4 gives 0.133332. An
    // exact third would give 0.133333 in the last frame, which is just outside the tolerance.
    const double raw[] = {0.2, 0.1, 0.1};
    const float expected[] = {0.066666f, 0.099999f, 0.133332f};
    for (int i = 0; i < 3; ++i)
    {
        director.setFixedFrameTime(raw[i]);
        director.tick();
        EXPECT_NEAR(director.getDeltaTime(), expected[i], 1e-6) << "frame " << i;
    }
}

TEST(DirectorTest, WithoutATimerTheFrameTimeIsZero)
{
    TestDirector director;
    director.setFixedFrameTime(0.1);
    director.tick();
    EXPECT_EQ(director.getDeltaTime(), 0.0f);
}

TEST(DirectorTest, PauseRemembersTheFirstIntervalAndResumeRestoresIt)
{
    Tesk::cTimer timer;
    TestDirector director;
    // Derives from cWeakPtrBase so that it can be passed to addListener as the object beside the
    // delegate.
    struct Counter : Tesk::cWeakPtrBase
    {
        int pauses = 0;
        int resumes = 0;
        void onPause() { ++pauses; }
        void onResume() { ++resumes; }
    } counter;
    director.getPauseEvent().addListener(fastdelegate::MakeDelegate(&counter, &Counter::onPause), &counter);
    director.getResumeEvent().addListener(fastdelegate::MakeDelegate(&counter, &Counter::onResume), &counter);
    director.setAnimationInterval(1.0 / 30.0);
    director.pause();
    EXPECT_TRUE(director.isPaused());
    EXPECT_DOUBLE_EQ(director.getAnimationInterval(), 0.25);
    // A paused director ticks every 0.25 seconds, which is 15 display frames at 60 a second.
    EXPECT_EQ(CCDirectorCaller::sharedDirectorCaller()->getInterval(), 15);
    // If this second call saved the interval again, it would remember the paused 0.25 and the
    // resume below would restore that instead of 1/30.
    director.pause(); // twice changes nothing
    director.resume();
    EXPECT_FALSE(director.isPaused());
    EXPECT_DOUBLE_EQ(director.getAnimationInterval(), 1.0 / 30.0);
    EXPECT_EQ(CCDirectorCaller::sharedDirectorCaller()->getInterval(), 2);
    EXPECT_EQ(director.getDeltaTime(), 0.0f);
    // Resuming a director that is not paused raises no event, so both counters stay at one.
    director.resume();
    EXPECT_DOUBLE_EQ(director.getAnimationInterval(), 1.0 / 30.0);
    EXPECT_EQ(counter.pauses, 1);
    EXPECT_EQ(counter.resumes, 1);
}

TEST(DirectorTest, DisplayFramesPerTickRoundDown)
{
    // The frame count is the seconds times 60 with the fraction dropped: 0.02 gives 1.2 and so 1,
    // and 0.01 gives 0.6 and so 0.
    const struct
    {
        double seconds;
        int frames;
    } cases[] = {{1.0 / 60.0, 1}, {1.0 / 30.0, 2}, {0.25, 15}, {0.02, 1}, {0.01, 0}};
    for (const auto& c : cases)
    {
        CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(c.seconds);
        EXPECT_EQ(CCDirectorCaller::sharedDirectorCaller()->getInterval(), c.frames) << c.seconds;
    }
}

TEST(DirectorTest, QueueKeepsOrderAndTextIsCutEveryEightBytes)
{
    CCDirector* director = CCDirector::sharedDirector();
    shell_test::drainInput();
    // No record type has the code 99, so finding it unchanged shows that a pop from an empty queue
    // leaves its argument alone.
    sInputEvent untouched = sInputEvent::ints(99, 1, 2, 3);
    EXPECT_FALSE(director->popInputEvent(untouched));
    EXPECT_EQ(untouched.type, 99);
    EXPECT_EQ(untouched.getInt(2), 3);

    const char* text = "abcdefghijklmnopqrst"; // 20 bytes
    director->pushKeyboardWillShowEvent();
    director->pushTextEvent(text, 20);
    // A count of zero queues nothing: the three text records below all come from the 20 bytes
    // before it, as 8, 8 and 4.
    director->pushTextEvent(text, 0);
    director->pushDeleteBackwardEvent();
    director->pushKeyboardWillHideEvent();
    const auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{23, 25, 25, 25, 26, 24}));
    std::string joined;
    const int counts[] = {8, 8, 4};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(events[1 + i].getTextLength(), counts[i]);
        // The bytes have no terminator, and in a full record the count follows them directly, so
        // the length has to be passed.
        joined.append(events[1 + i].getTextBytes(), size_t(events[1 + i].getTextLength()));
    }
    EXPECT_EQ(joined, text);
}

TEST(DirectorTest, InitMakesTheAccelerometerObjectAndReplacingDeletesTheOld)
{
    // Counts its own deletions through a reference, so the counter is declared outside the block
    // in which the director lives.
    struct CountedAccelerometer : CCAccelerometer
    {
        explicit CountedAccelerometer(int& deaths) : mDeaths(deaths) {}
        ~CountedAccelerometer() override { ++mDeaths; }
        int& mDeaths;
    };
    int deaths = 0;
    {
        TestDirector director;
        EXPECT_NE(director.getAccelerometer(), nullptr);
        auto* first = new CountedAccelerometer(deaths);
        // The director owns the object from here on, and the test must not delete it.
        director.setAccelerometer(first);
        EXPECT_EQ(director.getAccelerometer(), first);
        director.setAccelerometer(new CountedAccelerometer(deaths));
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2) << "the director deletes its object";
}

TEST(DirectorTest, AccelerationIsRemappedByOrientationAndStopsWithoutReceiver)
{
    CCDirector* director = CCDirector::sharedDirector();
    shell_test::drainInput();
    AccelerometerDispatcher* acc = AccelerometerDispatcher::sharedAccelerometerDispatcher();
    const CCAcceleration sample{0.1, 0.2, -0.9, 5.0};
    // For the sample x 0.1 and y 0.2, upside down gives (-y, -x), landscape right (-y, x) and
    // landscape left (y, -x). The unknown orientation 0 is treated as portrait, and z stays as it
    // is in each case.
    const struct
    {
        int orientation;
        float x, y;
    } cases[] = {{eOrientation::Portrait, 0.1f, 0.2f},
                 {eOrientation::PortraitUpsideDown, -0.2f, -0.1f},
                 {eOrientation::LandscapeRight, -0.2f, 0.1f},
                 {eOrientation::LandscapeLeft, 0.2f, -0.1f},
                 {0, 0.1f, 0.2f}};
    director->setAccelerometerEnabled(true);
    for (const auto& c : cases)
    {
        acc->didAccelerate(sample, c.orientation);
        const auto events = shell_test::drainInput();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, eInputEvent::Acceleration);
        EXPECT_FLOAT_EQ(events[0].getFloat(0), c.x) << c.orientation;
        EXPECT_FLOAT_EQ(events[0].getFloat(1), c.y) << c.orientation;
        EXPECT_FLOAT_EQ(events[0].getFloat(2), -0.9f);
    }
    director->setAccelerometerEnabled(false);
    acc->didAccelerate(sample, eOrientation::LandscapeLeft);
    EXPECT_TRUE(shell_test::drainInput().empty());
}

TEST(ApplicationBaseTest, PlatformQueries)
{
    // The part after a dash or an underscore may be missing or carry an encoding. Languages
    // without a code of their own, the plain "C" locale, an empty string and null all give 0, the
    // same as English.
    const struct
    {
        const char* locale;
        int code;
    } languages[] = {{"pt-BR", 10}, {"pt_BR.UTF-8", 10}, {"sv", 0}, {"en_US", 0}, {"ja", 8}, {"ar", 11}, {"C", 0},
                     {"", 0},       {"zh_CN", 1}};
    for (const auto& l : languages)
        EXPECT_EQ(languageCodeFromLocale(l.locale), l.code) << l.locale;
    EXPECT_EQ(languageCodeFromLocale(nullptr), 0);

    EXPECT_EQ(screenDPIFor(eDeviceIdiom::Phone, 3.0f), 489);
    EXPECT_EQ(screenDPIFor(eDeviceIdiom::Tablet, 2.0f), 264);
    EXPECT_EQ(getScreenDPI(), 160);
}

} // namespace
