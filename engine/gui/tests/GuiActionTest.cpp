/*
 * Runs the timed GUI actions on real widgets and checks what they leave behind after chosen
 * amounts of time. A test hangs a widget under the driver's root, gives it actions, and then moves
 * time on with frame for one large step or advance for many small ones. Actions reach the widget
 * through property objects, so the tests read the widget's own getters to see the result. Probe
 * records starts and progress, and smart or weak pointers let a test look at actions and widgets
 * after they have been released. LogCapture collects the messages logged for unusable input.
 */
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cWidget.h"
#include "testing/GuiDriver.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiDriver;
using testing_support::LogCapture;

namespace
{

// A finite action that counts its starts and remembers the progress it was last given.
struct Probe : cGuiFiniteTimeAction
{
    // Goes up on each start, so a restart by a repeat or a second run of a group shows here.
    int starts = 0;
    std::vector<float> updates;
    explicit Probe(float duration) : cGuiFiniteTimeAction(duration) {}
    // The base start runs first and the count is added to it, so a probe keeps the normal timing
    // of a finite action.
    void start() override
    {
        cGuiFiniteTimeAction::start();
        ++starts;
    }
    void update(float t) override { updates.push_back(t); }
};

cProperty_sGuiVec2* position()
{
    return cWidget::getPropertyPosition();
}

TEST(GuiActionTest, EaseCurves)
{
    // With rate 2, kind 1 gives 0.5^2 = 0.25 and kind 2 gives 0.25^(1/2) = 0.5. Kind 3 joins two
    // halves: (2 * 0.25)^2 / 2 = 0.125 below the middle, and 1 - (2 * 0.25)^2 / 2 = 0.875 for t =
    // 0.75. Kind 0 ignores the rate.
    const struct
    {
        int kind;
        float t;
        float rate;
        float expected;
    } cases[] = {{0, 0.3f, 2.0f, 0.3f},    {1, 0.5f, 2.0f, 0.25f},   {2, 0.25f, 2.0f, 0.5f},
                 {3, 0.25f, 2.0f, 0.125f}, {3, 0.75f, 2.0f, 0.875f}, {3, 1.0f, 3.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(applyGuiEase(c.kind, c.t, c.rate), c.expected, 1e-6f) << c.kind << " " << c.t;
    LogCapture log;
    // An unknown kind falls back to the unchanged progress and logs one message, so the action
    // still runs to its end.
    EXPECT_FLOAT_EQ(applyGuiEase(9, 0.4f, 2.0f), 0.4f);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"unsupported ease function"});
}

TEST(GuiActionTest, ABigStepRunsTheSequenceToItsEndAndRemovesInTheSameCall)
{
    GuiDriver driver;
    auto* widget = new cWidget();
    driver.root()->addChild(widget, 0);
    // Does not keep the widget alive, so it can tell that the widget was deleted.
    cWeakPtr<cWidget> weak = widget;
    auto* sequence =
        new cGuiSequence(new cGuiDelay(0.5f), cGuiLinearTo::create(cWidget::getPropertyOpacity(), 0.0f, 0, 2.0f, 1.0f),
                         new cGuiRemove());
    EXPECT_FLOAT_EQ(sequence->getDuration(), 2.5f);
    widget->runAction(sequence);
    driver.frame(1.5f); // the delay, then half of the fade
    EXPECT_NEAR(widget->getOpacity(), 0.5f, 1e-5f);
    EXPECT_EQ(widget->getParent(), driver.root());
    // Only 1 s of the fade is left, so the same call must finish it and go on to the removal with
    // time to spare.
    driver.frame(3.0f);
    EXPECT_FALSE(weak.isValid()) << "faded to its end, removed and deleted in that one update";
    EXPECT_EQ(driver.root()->getChildCount(), 0u);
}

TEST(GuiActionTest, LinearByAddsOnlyItsOwnChangeBesideOtherActions)
{
    GuiDriver driver;
    auto* widget = new cWidget();
    driver.root()->addChild(widget, 0);
    widget->setPosition(100.0f, 0.0f);
    widget->runAction(cGuiLinearBy::create(position(), sGuiVec2(10.0f, 0.0f), 0, 1.0f, 1.0f));
    // The arguments after the change are ease kind, duration and rate: this one eases with kind 2
    // and is over after 0.5 s, while the first runs for 1 s.
    widget->runAction(cGuiLinearBy::create(position(), sGuiVec2(5.0f, 2.0f), 2, 0.5f, 2.0f));
    driver.advance(0.25f, 0.05f);
    // By hand: 10 * 0.25 + 5 * (0.5)^(1/2) = 6.0355.
    EXPECT_NEAR(widget->getPosition().x, 106.0355f, 1e-3f);
    driver.advance(1.0f, 0.05f);
    // Both changes are complete: 100 + 10 + 5. Had either action written an absolute value, the
    // other's share would be lost.
    EXPECT_NEAR(widget->getPosition().x, 115.0f, 1e-4f);
    EXPECT_NEAR(widget->getPosition().y, 2.0f, 1e-4f);
    EXPECT_EQ(widget->getActionCount(), 0u) << "released once finished";
}

TEST(GuiActionTest, PropertyActionsOfEveryTypeReachTheirValues)
{
    GuiDriver driver;
    auto* widget = new cWidget();
    driver.root()->addChild(widget, 0);
    widget->setColor({1.0f, 1.0f, 1.0f});
    cGuiAction* actions[] = {
        cGuiLinearTo::create(cWidget::getPropertyColor(), sGuiColor3f(0.0f, 0.5f, 1.0f), 0, 1.0f, 1.0f),
        cGuiLinearFromTo::create(cWidget::getPropertyScaleXY(), sGuiVec2(0, 0), sGuiVec2(2, 4), 3, 1.0f, 2.0f),
        cGuiLinearFromTo::create(cWidget::getPropertyRotation(), 1.0f, 3.0f, 0, 1.0f, 1.0f),
        new cGuiSequence(new cGuiDelay(0.5f), cGuiSet::create(cWidget::getPropertyVisible(), false)),
    };
    // The four run as one group with a common clock, though the sequence ends after 0.5 s and the
    // others after 1 s.
    widget->runActions(4, actions);
    driver.frame(0.25f);
    // A quarter of the way from white: red 1 - 0.25 * 1 = 0.75, green 1 - 0.25 * 0.5 = 0.875, and
    // blue has nowhere to go.
    EXPECT_EQ(widget->getColor(), sGuiColor3f(0.75f, 0.875f, 1.0f));
    EXPECT_EQ(widget->getScaleXY(), sGuiVec2(0.25f, 0.5f)) << "ease-in-out at 0.25 is 0.125";
    EXPECT_FLOAT_EQ(widget->getRotation(), 1.5f);
    EXPECT_TRUE(widget->getVisible());
    // The total is now exactly the 0.5 s of the delay, so the set has to follow in the same step
    // and not one frame later.
    driver.frame(0.25f);
    EXPECT_FALSE(widget->getVisible()) << "the set runs the moment its turn comes";
    driver.frame(0.5f);
    EXPECT_EQ(widget->getColor(), sGuiColor3f(0.0f, 0.5f, 1.0f));
    EXPECT_EQ(widget->getScaleXY(), sGuiVec2(2, 4));
    EXPECT_EQ(widget->getActionCount(), 0u) << "the group finished with its last action";

    // A set of duration 0 stepped with dt 0 still applies and finishes.
    widget->runAction(cGuiSet::create(cWidget::getPropertyScale(), 3.0f));
    driver.frame(0.0f);
    EXPECT_EQ(widget->getScale(), 3.0f);
    EXPECT_EQ(widget->getActionCount(), 0u);
}

TEST(GuiActionTest, RepeatRestartsItsInnerActionBetweenRuns)
{
    GuiDriver driver;
    auto* widget = new cWidget();
    driver.root()->addChild(widget, 0);
    cSmartPtr<Probe> probe = new Probe(1.0f); // held here, read after the repeat is gone
    auto* repeat = new cGuiRepeat(3, probe.get());
    EXPECT_FLOAT_EQ(repeat->getDuration(), 3.0f);
    widget->runAction(repeat);
    // The first start comes from runAction itself, before any frame.
    EXPECT_EQ(probe->starts, 1);
    // The first run uses up 1 s and the remaining 0.5 s belongs to the second, hence two starts
    // and a progress of 0.5.
    driver.advance(1.5f, 0.5f);
    EXPECT_EQ(probe->starts, 2);
    EXPECT_NEAR(probe->updates.back(), 0.5f, 1e-5f);
    // One step covers the rest of run two and all of run three. The last progress is held at 1,
    // however much time is left over.
    driver.frame(10.0f);
    EXPECT_EQ(probe->starts, 3) << "started once, restarted exactly twice";
    EXPECT_EQ(probe->updates.back(), 1.0f);
    EXPECT_EQ(widget->getActionCount(), 0u);

    LogCapture log;
    // A repeat without an inner action can still be built: it logs the null pointer and lasts 0 s.
    cSmartPtr<cGuiRepeat> empty = new cGuiRepeat(2, nullptr);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"shared_ptr: NULL pointer exception"});
    EXPECT_EQ(empty->getDuration(), 0.0f);
}

TEST(GuiActionTest, AFinishedGroupRunsAllItsActionsAgainAndForeverNeverEnds)
{
    GuiDriver driver;
    auto* widget = new cWidget();
    driver.root()->addChild(widget, 0);
    auto* shortOne = new Probe(0.1f);
    auto* longOne = new Probe(0.3f);
    // Holding the group keeps it, and the two probes it owns, alive after the widget releases it,
    // so it can be run a second time.
    cSmartPtr<cGuiActionGroup> group = new cGuiActionGroup();
    group->addAction(shortOne);
    group->addAction(longOne);
    for (int run = 1; run <= 2; ++run)
    {
        widget->runAction(group.get());
        // The first 0.1 s step finishes the short probe. The second step reaches only the long
        // one, so the short one gains one update per run.
        driver.advance(0.2f, 0.1f);
        EXPECT_EQ(shortOne->updates.size(), size_t(run)) << "the done one is not stepped again";
        EXPECT_EQ(widget->getActionCount(), 1u);
        driver.frame(0.2f);
        EXPECT_EQ(widget->getActionCount(), 0u);
        EXPECT_EQ(shortOne->starts, run);
        EXPECT_EQ(longOne->starts, run);
    }

    // Forever: the inner action restarts when it finishes; the rest of that frame is dropped.
    cSmartPtr<Probe> turn = new Probe(0.3f);
    widget->runAction(new cGuiRepeatForever(turn.get()));
    // Steps of 0.2 s against a turn of 0.3 s: the second step ends the turn and restarts it from
    // 0, and the third brings it to 0.2 / 0.3.
    driver.advance(0.6f, 0.2f);
    EXPECT_EQ(turn->starts, 2);
    EXPECT_NEAR(turn->updates.back(), 0.2f / 0.3f, 1e-5f) << "0.1 s of the second frame was dropped";
    driver.advance(10.0f, 0.2f);
    EXPECT_EQ(widget->getActionCount(), 1u);
    widget->stopAllActions();
    const size_t updates = turn->updates.size();
    driver.frame(0.2f);
    EXPECT_EQ(turn->updates.size(), updates);
}

// Stops every action of its target from inside its own step, then runs a new one.
struct Stopper : cGuiFiniteTimeAction
{
    cSmartPtr<Probe> next = new Probe(1.0f);
    Stopper() : cGuiFiniteTimeAction(1.0f) {}
    void update(float t) override
    {
        // Read before the stop, so that running the next action does not depend on what the stop
        // does to this one.
        cWidget* target = getTarget();
        target->stopAllActions();
        target->runAction(next.get());
    }
};

TEST(GuiActionTest, StoppingActionsFromAnActionDoesNotBringThemBack)
{
    GuiDriver driver;
    auto* widget = new cWidget();
    driver.root()->addChild(widget, 0);
    auto* stopper = new Stopper();
    // Taken out now because the stopper itself may be gone once it has stopped all actions.
    cSmartPtr<Probe> next = stopper->next;
    cSmartPtr<Probe> third = new Probe(5.0f);
    // One action sits before the stopper and one after it, so the stop is tried on an action
    // already stepped in this frame and on one still waiting.
    widget->runAction(new Probe(5.0f));
    widget->runAction(stopper);
    widget->runAction(third.get());
    driver.frame(0.1f);
    EXPECT_EQ(widget->getActionCount(), 1u) << "only the one run after the stop";
    EXPECT_EQ(third->updates.size(), 0u) << "not stepped after the stop";
    driver.frame(0.1f);
    // One update after two frames: an action added during a step gets its own first step in the
    // next frame.
    EXPECT_EQ(next->updates.size(), 1u);
}

TEST(GuiActionTest, ActionsOfADeadWidgetOrAMissingPropertyChangeNothing)
{
    GuiDriver driver;
    LogCapture log;
    // No property has this name, so the lookup yields nothing usable. The action is still created
    // and the problem is logged here, once, not on each step.
    auto* fade = cGuiLinearTo::create(cWidget::findFloatProperty("Opacty"), 0.0f, 0, 1.0f, 1.0f);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"GUI action built for a property that is not registered"});
    EXPECT_EQ(cWidget::findVec2Property("Rotation"), nullptr) << "the name with the wrong type";
    EXPECT_EQ(cWidget::findFloatProperty("ModeInt"), nullptr) << "only cWidget's own properties";

    // The sequence keeps its timing around the broken fade.
    auto* widget = new cWidget();
    driver.root()->addChild(widget, 0);
    cWeakPtr<cWidget> weak = widget;
    widget->runAction(new cGuiSequence(fade, new cGuiRemove()));
    driver.frame(0.5f);
    EXPECT_EQ(widget->getOpacity(), 1.0f);
    EXPECT_EQ(widget->getParent(), driver.root());
    // The fade that changes nothing still takes its full 1 s, and only then does the removal get
    // its turn.
    driver.frame(0.5f);
    EXPECT_FALSE(weak.isValid());

    // An action that outlives its target reads and writes nothing.
    cSmartPtr<cGuiFiniteTimeAction> move = cGuiLinearBy::create(position(), sGuiVec2(1, 1), 0, 1.0f, 1.0f);
    auto* other = new cWidget();
    driver.root()->addChild(other, 0);
    other->runAction(move.get());
    other->removeFromParent();
    driver.frame(0.1f);
    EXPECT_EQ(move->getTarget(), nullptr);
    // Time still counts without a target: step returns false halfway through the 1 s and true when
    // it is used up.
    EXPECT_FALSE(move->step(0.5f));
    EXPECT_TRUE(move->step(0.5f));
}

} // namespace
