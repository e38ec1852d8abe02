/*
 * Drives the touch handling of CCEGLViewProtocol through a stub view and checks the input events
 * it leaves in the shared director's queue. A test feeds touches by id, drains the queue and
 * compares event types and slots; in these records 19 is a begin, 20 an end, 21 a cancel and 22 a
 * move. The queue is shared within the process, so the tests that read it drain it first.
 */
#include "engine/platform/shell/CCEGLView.h"
#include "engine/platform/shell/tests/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace cocos2d;

namespace
{

class TouchView : public CCEGLViewProtocol
{
public:
    void shutdown() override {}
    bool isReady() override { return true; }
    void swapBuffers() override {}
    void setKeyboardVisible(bool) override {}

    // Positions are derived from the id, so a test can predict them: id 3 lands at x 30, y 60.
    void begin(std::vector<intptr_t> ids)
    {
        std::vector<float> xs(ids.size()), ys(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            xs[i] = float(ids[i]) * 10.0f;
            ys[i] = float(ids[i]) * 20.0f;
        }
        handleTouchesBegin(int(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void move(intptr_t id, float x, float y) { handleTouchesMove(1, &id, &x, &y); }
    void end(intptr_t id) { endOrCancel(true, id); }
    void cancel(intptr_t id) { endOrCancel(false, id); }

private:
    void endOrCancel(bool ended, intptr_t id)
    {
        float x = 1.0f;
        float y = 2.0f;
        handleTouchesEndOrCancel(ended, 1, &id, &x, &y);
    }
};

// Draining empties the queue, so a call whose result is ignored serves to drop the events of a
// test's setup.
std::vector<std::pair<int, int>> records()
{
    std::vector<std::pair<int, int>> out;
    for (const auto& e : shell_test::drainInput())
        out.emplace_back(e.type, e.getInt(0));
    return out;
}

using Records = std::vector<std::pair<int, int>>;

TEST(TouchInputTest, FiveSlotsLowestFreeFirstAndTheSixthTouchIsIgnoredThroughout)
{
    shell_test::drainInput();
    TouchView view;
    view.begin({101, 102, 103, 104, 105, 106});
    EXPECT_EQ(records(), (Records{{19, 0}, {19, 1}, {19, 2}, {19, 3}, {19, 4}}));
    EXPECT_EQ(view.getSlotMask(), 0x1f);

    view.move(106, 5.0f, 5.0f);
    view.end(106);
    view.begin({101}); // already tracked: no second begin
    EXPECT_TRUE(records().empty());

    view.end(102);
    view.cancel(104);
    // Slots 1 and 3 are free here, and 107 takes 1, the lower one.
    view.begin({107});
    EXPECT_EQ(records(), (Records{{20, 1}, {21, 3}, {19, 1}}));
}

TEST(TouchInputTest, RecordsCarrySlotAndSurfacePixels)
{
    shell_test::drainInput();
    TouchView view;
    view.begin({3});
    view.move(3, 12.5f, 99.0f);
    view.end(3);
    const auto events = shell_test::drainInput();
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{19, 22, 20}));
    EXPECT_FLOAT_EQ(events[0].getFloat(1), 30.0f);
    EXPECT_FLOAT_EQ(events[0].getFloat(2), 60.0f);
    EXPECT_FLOAT_EQ(events[1].getFloat(1), 12.5f);
    EXPECT_FLOAT_EQ(events[1].getFloat(2), 99.0f);
    EXPECT_EQ(view.getSlotMask(), 0);
}

TEST(TouchInputTest, OnlyTenTouchesOfOneCallbackAreLookedAt)
{
    shell_test::drainInput();
    TouchView view;
    // Three slots free; of eleven touches the new ones are the first two and the eleventh.
    view.begin({1, 2, 3, 4, 5});
    view.end(1);
    view.end(2);
    view.end(3);
    records();
    // Slot 2 is still free after touches 1 and 2 take 0 and 1, so 99 is left out because of its
    // place in the list and not for lack of a slot.
    view.begin({1, 2, 4, 5, 4, 5, 4, 5, 4, 5, 99});
    EXPECT_EQ(records(), (Records{{19, 0}, {19, 1}}));
    EXPECT_FALSE(view.isTouchTracked(99));
}

TEST(TouchInputTest, CancellingAllFreesEverySlotAtTheLastPositions)
{
    shell_test::drainInput();
    TouchView view;
    view.begin({40, 10, 30});
    view.move(10, 7.0f, 8.0f);
    records();
    view.cancelAllTouches();
    const auto events = shell_test::drainInput();
    // Slots were given in callback order, 40, 10, 30, and the cancels follow slot order, so the
    // moved touch 10 is the second event.
    ASSERT_EQ(shell_test::types(events), (std::vector<int>{21, 21, 21}));
    EXPECT_EQ(events[0].getInt(0), 0);
    EXPECT_EQ(events[1].getInt(0), 1);
    EXPECT_FLOAT_EQ(events[1].getFloat(1), 7.0f);
    EXPECT_FLOAT_EQ(events[1].getFloat(2), 8.0f);
    EXPECT_EQ(events[2].getInt(0), 2);
    EXPECT_EQ(view.getSlotMask(), 0);
    // Their late ends are unknown touches now.
    view.end(40);
    view.cancelTouch(10);
    EXPECT_TRUE(records().empty());
    view.begin({50});
    EXPECT_EQ(records(), (Records{{19, 0}}));
}

// The one engine view keeps the size it was built with, so this runs in a fresh process where no
// other test has built it yet.
TEST(TouchInputTest, SharedViewWithoutAPlatformViewHasNoSize)
{
    // The threadsafe style runs the test binary anew for the child. The child reports through its
    // exit code, 0 when the size is zero and the view is not ready.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const CCSize size = CCEGLView::sharedView().getFrameSize();
            std::exit(size.width == 0.0f && size.height == 0.0f && !CCEGLView::sharedView().isReady() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
