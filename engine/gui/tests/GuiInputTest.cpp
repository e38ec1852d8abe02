/*
 * Feeds platform input records through a GuiDriver and checks what the GUI makes of them: the
 * converted events, the lists of controllers and held keys, the order in which widgets are asked,
 * and the text a text entry ends up with. Events that no widget takes gather in the driver once
 * recordUnconsumed has been called, so a test clears that list before it counts again. Target logs
 * each offer, which turns the shared log into a record of the dispatch order, while Hook runs a
 * lambda so that a test can act in the middle of a dispatch. GuiManager state is read straight
 * from driver.gui().
 */
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiTextEntry.h"
#include "engine/gui/cWidget.h"
#include "engine/platform/shell/sInputEvent.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace Tesk;
using cocos2d::sInputEvent;
using testing_support::GuiDriver;

namespace
{

// A widget that takes touches inside its content rectangle (and, when `everything`, every event),
// and writes its name into a shared list for every event it is offered.
struct Target : cWidget
{
    // Borrowed from the test, so the vector has to be alive whenever an event can still reach this
    // widget.
    std::vector<std::string>* log;
    std::string name;
    bool everything = false;
    Target(std::vector<std::string>* l, const char* n, sGuiVec2 size) : log(l), name(n) { setContentSize(size); }
    bool onEvent(sGuiEvent& event) override
    {
        // The name is written before the decision, so the log shows who was asked, not who
        // accepted. The last name is the taker only if something took the event.
        log->push_back(name);
        if (everything)
            return true;
        // Keys, buttons and the like are declined here and go on to the next widget; only a Target
        // with `everything` set takes them.
        if (!event.isTouch())
            return false;
        // The test is made in the widget's own coordinates and the edges count as inside. A Target
        // of size 0 x 0 therefore refuses every point but its exact origin.
        const sGuiVec2 p = convertToNodeSpace(event.getPoint());
        return p.x >= 0 && p.y >= 0 && p.x <= getContentSize().x && p.y <= getContentSize().y;
    }
};

TEST(GuiInputTest, PlatformRecordsConvertByTheTable)
{
    // The height of 768 shows up in the expected values below, as y is turned into 768 - y.
    GuiDriver driver({960.0f, 768.0f});
    driver.recordUnconsumed();
    // Payload words 7, 8 and 9 in; which of them pass (a key passes bytes 8-10, the low three of word 2).
    const struct
    {
        int code;
        // In this table the GUI type is the code less 4 up to code 18, and the code less 3 from 23
        // on.
        int type;
        // A zero here means that the word is dropped, since each record goes in with 7, 8 and 9.
        // Flipped words differ by event: code 8 flips the third (768 - 9 = 759), code 10 the
        // second (768 - 8 = 760).
        uint32_t w0, w1, w2;
    } cases[] = {
        {4, 0, 7, 0, 0},   {5, 1, 7, 8, 0},    {6, 2, 7, 8, 0},   {7, 3, 7, 0, 0},   {8, 4, 7, 8, 768 - 9},
        {9, 5, 7, 8, 759}, {10, 6, 7, 760, 0}, {11, 7, 0, 0, 0},  {12, 8, 0, 0, 0},  {13, 9, 7, 8, 0},
        {14, 10, 7, 8, 0}, {15, 11, 7, 8, 9},  {16, 12, 7, 8, 0}, {17, 13, 7, 8, 0}, {18, 14, 7, 8, 9},
        {23, 20, 0, 0, 0}, {24, 21, 0, 0, 0},  {26, 23, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        driver.clearUnconsumed();
        sInputEvent record = sInputEvent::ints(c.code, 7, 8, 9);
        if (c.code == 5 || c.code == 6)
            record.payload[1] = 0xAB000008u; // byte 11 is not part of a key event
        driver.inject(record);
        // An ASSERT, because the next line indexes the list.
        ASSERT_EQ(driver.unconsumed().size(), 1u) << c.code;
        const sGuiEvent& e = driver.unconsumed()[0];
        EXPECT_EQ(e.type, c.type) << c.code;
        EXPECT_EQ(e.payload[0], c.w0) << c.code;
        EXPECT_EQ(e.payload[1], c.w1) << c.code;
        EXPECT_EQ(e.payload[2], c.w2) << c.code;
    }
    // A y from outside at the end of the int range wraps instead of overflowing.
    driver.clearUnconsumed();
    // Worked out in unsigned arithmetic: 0x300 - 0x80000000 wraps to 0x80000300. The same
    // subtraction on signed ints would be undefined behaviour.
    driver.inject(sInputEvent::ints(8, 7, 8, INT32_MIN));
    ASSERT_EQ(driver.unconsumed().size(), 1u);
    EXPECT_EQ(driver.unconsumed()[0].payload[2], 768u - 0x80000000u);

    driver.clearUnconsumed();
    // Codes on both sides of the known range, with 28 just past the wheel's 27. They must yield no
    // event at all, not merely one that nobody takes.
    for (int dropped : {0, 1, 2, 3, 28, 100, -1})
        driver.inject(sInputEvent::ints(dropped, 1, 2, 3));
    EXPECT_TRUE(driver.unconsumed().empty());

    // Touches: the slot and x pass, y is flipped into the bottom-up axis.
    const struct
    {
        int code;
        int type;
        float platformY;
        // For example 768 - 100.5 = 667.5. Halves and whole numbers are exact in a float, so plain
        // equality will do.
        float guiY;
    } touches[] = {{19, 15, 0.0f, 768.0f}, {20, 16, 768.0f, 0.0f}, {21, 17, 100.5f, 667.5f}, {22, 18, 700.0f, 68.0f}};
    for (const auto& t : touches)
    {
        driver.clearUnconsumed();
        driver.inject(sInputEvent::touch(t.code, 3, 12.5f, t.platformY));
        ASSERT_EQ(driver.unconsumed().size(), 1u);
        const sGuiEvent& e = driver.unconsumed()[0];
        EXPECT_EQ(e.type, t.type);
        EXPECT_EQ(e.getTouchId(), 3);
        EXPECT_EQ(e.getPoint(), sGuiVec2(12.5f, t.guiY)) << t.code;
    }
    // The wheel: its steps and the pointer's x pass, the pointer's y is flipped as a touch's.
    driver.clearUnconsumed();
    // The steps come first in the record, then x and y; 768 - 700 gives the 68 expected below.
    driver.inject(sInputEvent::floats(27, -1.5f, 12.5f, 700.0f));
    ASSERT_EQ(driver.unconsumed().size(), 1u);
    EXPECT_EQ(driver.unconsumed()[0].type, eGuiEventType::Wheel);
    EXPECT_EQ(driver.unconsumed()[0].getWheelSteps(), -1.5f);
    EXPECT_EQ(driver.unconsumed()[0].getPoint(), sGuiVec2(12.5f, 68.0f));
}

TEST(GuiInputTest, TextRecordsPassTheirBytesAndNeverMoreThanEight)
{
    GuiDriver driver;
    driver.recordUnconsumed();
    const struct
    {
        // The count comes with the record and is clamped to 0..8, the number of text bytes an
        // event carries: 12 becomes 8 and -3 becomes 0.
        int32_t count;
        int expectedCount;
    } cases[] = {{5, 5}, {8, 8}, {12, 8}, {-3, 0}, {0, 0}};
    for (const auto& c : cases)
    {
        driver.clearUnconsumed();
        sInputEvent record = sInputEvent::ints(cocos2d::eInputEvent::Text, 0, 0, c.count);
        // Eight bytes but seven characters, as the second character takes two. They fill the first
        // two payload words and leave the count in the third.
        std::memcpy(record.payload, "h\xC3\xA9llo!?", 8);
        driver.inject(record);
        ASSERT_EQ(driver.unconsumed().size(), 1u);
        const sGuiEvent& e = driver.unconsumed()[0];
        EXPECT_EQ(e.type, eGuiEventType::TextInput);
        EXPECT_EQ(e.getInt(2), c.expectedCount) << c.count;
        // Starts out zeroed and is compared over all 8 bytes. With a count of 5 the event must
        // hold the first four characters (1 + 2 + 1 + 1 bytes) and then three zeros.
        char bytes[8] = {};
        std::memcpy(bytes, "h\xC3\xA9llo!?", size_t(c.expectedCount));
        EXPECT_EQ(std::memcmp(e.payload, bytes, 8), 0) << "bytes beyond the count are zero";
    }

    // Typing a 10-byte text arrives as events of 8 and 2 bytes.
    driver.clearUnconsumed();
    // Two letters and three two-byte characters make exactly 8 bytes, so the cut falls between
    // characters here. A cut inside a character is tried at the end of the text entry test.
    driver.typeText("ab\xC3\xA9\xC3\xA9\xC3\xA9xy");
    ASSERT_EQ(driver.unconsumed().size(), 2u);
    EXPECT_EQ(driver.unconsumed()[0].getTextLength(), 8);
    EXPECT_EQ(driver.unconsumed()[1].getTextLength(), 2);
}

TEST(GuiInputTest, ControllersAreListedOncePerPlayerAndEveryEventStillReachesTheTree)
{
    GuiDriver driver;
    driver.recordUnconsumed();
    cGuiManager& gui = driver.gui();
    driver.connectController(0, 4);
    // Player 0 connects a second time with another kind; the list must neither grow nor take the
    // new kind.
    driver.connectController(0, 3);
    driver.connectController(2, 3);
    // Player 1 was never connected, so nothing is there to remove, yet the event still goes to the
    // tree.
    driver.disconnectController(1);
    ASSERT_EQ(gui.getControllers().size(), 2u);
    EXPECT_EQ(gui.getControllers()[0].player, 0);
    EXPECT_EQ(gui.getControllers()[0].kind, 4) << "the first connection stays";
    EXPECT_EQ(gui.getControllers()[1].player, 2);
    driver.disconnectController(0);
    ASSERT_EQ(gui.getControllers().size(), 1u);
    EXPECT_EQ(gui.getControllers()[0].player, 2);
    // Three connects and two disconnects, with the repeated connect and the disconnect of the
    // unlisted player counted too.
    EXPECT_EQ(driver.unconsumed().size(), 5u);
}

// Held keys and controller buttons are known whoever takes their events, here a root that swallows
// everything: pressed until released, each once however often it repeats.
TEST(GuiInputTest, HeldKeysAndButtonsAreKnownWhoeverTakesThem)
{
    GuiDriver driver;
    cGuiManager& gui = driver.gui();
    // With the root taking all events, the held state can't depend on an event coming back
    // unconsumed.
    driver.root()->setEventHandler(&cWidget::swallowAllEvents);
    EXPECT_FALSE(gui.isKeyHeld(292));
    // Pressed twice and released once below: held is a yes or no, not a count of presses.
    driver.keyDown(292);
    driver.keyDown(292);
    driver.keyDown(291);
    EXPECT_TRUE(gui.isKeyHeld(292));
    EXPECT_TRUE(gui.isKeyHeld(291));
    driver.keyUp(292);
    EXPECT_FALSE(gui.isKeyHeld(292)) << "a repeated press is released once";
    EXPECT_TRUE(gui.isKeyHeld(291));
    EXPECT_FALSE(gui.isButtonHeld(1));
    driver.buttonDown(0, 1);
    EXPECT_TRUE(gui.isButtonHeld(1));
    EXPECT_FALSE(gui.isKeyHeld(1)) << "keys and buttons apart";
    driver.buttonUp(0, 1);
    EXPECT_FALSE(gui.isButtonHeld(1));
}

TEST(GuiInputTest, TopmostFirstThenTheParentThenItsBackChildren)
{
    GuiDriver driver;
    std::vector<std::string> log;
    auto* parent = new Target(&log, "parent", {100, 100});
    auto* back = new Target(&log, "back -1", {100, 100});
    auto* front0 = new Target(&log, "front 0", {10, 10});
    auto* front5 = new Target(&log, "front 5", {10, 10});
    driver.root()->addChild(parent, 0);
    parent->addChild(back, -1);
    // Added before "front 0" but with the higher z, so the expected order can only come from z and
    // not from the order of adding.
    parent->addChild(front5, 5);
    parent->addChild(front0, 0);
    front0->setPosition(50, 50);
    front5->setPosition(80, 80);

    // The point lies on "front 0" and not on "front 5". The latter is asked first and declines,
    // the former takes the touch, and so the parent and its back child are not asked.
    driver.touchBegin({55, 55});
    EXPECT_EQ(log, (std::vector<std::string>{"front 5", "front 0"}));
    log.clear();
    // All four decline, which lays the full order open: children with z of 0 and up from the
    // highest down, then the parent, then the child with negative z.
    driver.touchBegin({150, 150}, 1); // outside everything
    EXPECT_EQ(log, (std::vector<std::string>{"front 5", "front 0", "parent", "back -1"}));

    // The back child is offered a touch only after the parent's own turn said no.
    parent->setContentSize({0, 0});
    log.clear();
    driver.touchBegin({20, 20}, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"front 5", "front 0", "parent", "back -1"}));

    // An invisible or inactive widget hides its subtree; the root's own flags are never tested.
    const struct
    {
        bool visible;
        bool active;
    } hidden[] = {{false, true}, {true, false}};
    for (const auto& h : hidden)
    {
        // Both flags are set in each round, so the second row makes the parent visible again while
        // it is inactive. Each flag is thus shown to be enough by itself.
        parent->setVisible(h.visible);
        parent->setActive(h.active);
        log.clear();
        driver.touchBegin({55, 55}, 3);
        EXPECT_TRUE(log.empty());
    }
    parent->setVisible(true);
    parent->setActive(true);
    driver.root()->setVisible(false);
    driver.root()->setActive(false);
    log.clear();
    // The same point and the same result as the first touch, though both flags of the root are now
    // off.
    driver.touchBegin({55, 55}, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"front 5", "front 0"}));
}

TEST(GuiInputTest, ModalLayerTakesEverythingButItsOwnChildrenComeFirst)
{
    GuiDriver driver;
    std::vector<std::string> log;
    // Large enough to contain the taps below, so whatever slips past the box shows up in the log.
    auto* below = new Target(&log, "button below", {960, 640});
    driver.root()->addChild(below, 0);
    auto* box = new cDockLayout(eDockMode::FitInsideCentred, {960, 640}, true);
    // The box itself only gets what its children declined, as a child with z 0 is asked before its
    // parent.
    box->setEventHandler(&cWidget::swallowAllEvents);
    auto* ok = new Target(&log, "ok", {100, 50});
    ok->setPosition(430, 295);
    box->addChildWithTag(ok, 0, 3);
    driver.root()->addChildWithTag(box, cWidget::kTopZ, 7);
    EXPECT_EQ(driver.findPath({7, 3}), ok);
    EXPECT_EQ(driver.find(3), ok);
    // The predicate rules out the root, so that the search has to come to the box.
    EXPECT_EQ(driver.find<cDockLayout>([&](cDockLayout* l) { return l != driver.root(); }), box);
    EXPECT_TRUE(driver.isReachable(ok));
    EXPECT_TRUE(driver.isReachable(below)) << "by its flags; the box above takes its input all the same";

    // A tap, a back key and a button press make two events each, a down and an up, hence six
    // offers to "ok". It declines them all, being touched outside or not touched at all, and the
    // box then swallows them.
    driver.tap({10, 10});
    driver.back();
    driver.pressButton(0, eGuiControllerButton::B);
    EXPECT_EQ(log, (std::vector<std::string>(6, "ok"))) << "offered everything, but nothing gets below";
    log.clear();
    driver.tapWidget(ok);
    EXPECT_EQ(log, (std::vector<std::string>{"ok", "ok"}));
    // Shows that it was the box that kept input from the button: the same tap now reaches it
    // twice, as begin and end.
    box->removeFromParent();
    log.clear();
    driver.tap({10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"button below", "button below"}));
}

// Hands every event it is offered to a callback.
struct Hook : cWidget
{
    // Must be set before the first event arrives; calling an empty std::function throws.
    std::function<bool(sGuiEvent&)> call;
    bool onEvent(sGuiEvent& event) override { return call(event); }
};

TEST(GuiInputTest, HandlersMayChangeTheTreeWhileItDispatches)
{
    GuiDriver driver;
    std::vector<std::string> log;
    auto* parent = new cWidget();
    driver.root()->addChild(parent, 0);
    for (int i = 0; i < 3; ++i)
        parent->addChild(new Target(&log, "back", {0, 0}), -1);
    parent->addChild(new Target(&log, "front a", {0, 0}), 0);
    // At z 1 it is asked before "front a" and the three back children, so all of them are still
    // waiting for their turn when it empties the list.
    auto* remover = new Hook();
    remover->call = [&](sGuiEvent&) {
        log.push_back("remover");
        // Takes out the very widget whose callback is running. The log entry is therefore made
        // first, and afterwards only a constant is returned. Returning false makes the walk go on
        // over a list that is now empty.
        parent->removeAllChildren();
        return false;
    };
    parent->addChild(remover, 1);
    driver.touchBegin({1, 1});
    EXPECT_EQ(log, (std::vector<std::string>{"remover"})) << "the lists are read afresh; nothing beyond their end";
    EXPECT_EQ(parent->getChildCount(), 0u);

    // A handler that adds children: the walk goes on over the current list.
    log.clear();
    auto* adder = new Hook();
    adder->call = [&](sGuiEvent&) {
        log.push_back("adder");
        // Goes in with z 0 beside "front b" while the touch is under way. The new child isn't
        // offered this touch, and "front b" still gets its turn exactly once.
        parent->addChild(new Target(&log, "added", {0, 0}), 0);
        return false;
    };
    parent->addChild(new Target(&log, "front b", {0, 0}), 0);
    parent->addChild(adder, 1);
    driver.touchBegin({1, 1}, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "front b"}));
}

// Derives from cSmartPtrBase so that it can be passed as a handler's owner, whose end the widget
// notices. It takes each event, which makes its count comparable with the unconsumed list.
struct HandlerOwner : cSmartPtrBase
{
    int calls = 0;
    bool handle(cWidget*, sGuiEvent&)
    {
        ++calls;
        return true;
    }
};

TEST(GuiInputTest, AHandlerWhoseOwnerDiedNeitherConsumesNorFallsBackToOnEvent)
{
    GuiDriver driver;
    std::vector<std::string> log;
    auto* target = new Target(&log, "target", {960, 640});
    // Makes a fall back to onEvent doubly visible: it would add to the log and also take the event
    // away from the unconsumed list.
    target->everything = true;
    driver.root()->addChild(target, 0);
    driver.recordUnconsumed();

    cSmartPtr<HandlerOwner> owner = new HandlerOwner();
    // The delegate alone holds a bare pointer to the object. The owner given as second argument is
    // what lets the widget tell that this pointer has gone stale.
    target->setEventHandler(fastdelegate::MakeDelegate(owner.get(), &HandlerOwner::handle), owner.get());
    driver.back();
    EXPECT_EQ(owner->calls, 2) << "key down and key up, in place of onEvent";
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(driver.unconsumed().empty());

    // Drops the last reference, so the handler must not have kept its owner alive. From here on
    // the events pass the widget by: the log stays empty and both reach the unconsumed list.
    owner.reset();
    driver.back();
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(driver.unconsumed().size(), 2u);
    EXPECT_EQ(driver.unconsumed()[0].type, eGuiEventType::KeyDown);
    EXPECT_EQ(driver.unconsumed()[0].getKeyCode(), eGuiKey::Back);

    // Clearing the handler differs from losing its owner: with no handler set, onEvent is in
    // charge again.
    target->setEventHandler(cWidget::tEventHandler(), nullptr);
    driver.back();
    EXPECT_EQ(log.size(), 2u) << "without a handler onEvent answers again";
}

TEST(GuiInputTest, TypedTextStaysValidUtf8WithinItsLength)
{
    // Each case starts from `initial` with a maximum of 4 characters and applies the steps: text
    // (bytes) or delete (empty bytes).
    const struct
    {
        const char* what;
        std::string initial;
        // Bytes of an unfinished character wait for the next step. If that step doesn't complete
        // them, they are dropped together with its text: after "\xE2\x82" the "x" is lost as well.
        std::vector<std::string> steps;
        std::string expected;
        // What each call returns, that is whether the visible text changed. "B\xC3" gives true for
        // the B alone, while "\xE2\x82" only waits and gives false.
        std::vector<bool> changed;
    } cases[] = {
        {"a fifth character is refused", "ABCD", {"E"}, "ABCD", {false}},
        {"a two-byte character over the limit too", "ABCD", {"\xC3\xA9"}, "ABCD", {false}},
        {"the whole event or nothing", "AB", {"CDE"}, "AB", {false}},
        {"delete takes a whole character", "A\xC3\xA9", {""}, "A", {true}},
        {"delete on empty", "", {""}, "", {false}},
        {"invalid bytes change nothing", "A", {"B\xFF"}, "A", {false}},
        {"an overlong form is invalid", "A", {"\xC0\xAF"}, "A", {false}},
        {"a character split over two events joins", "A", {"B\xC3", "\xA9"}, "AB\xC3\xA9", {true, true}},
        {"a split that never completes is dropped", "A", {"\xE2\x82", "x"}, "A", {false, false}},
        {"held bytes go with a delete", "AB", {"\xC3", "", "\xA9"}, "A", {false, true, false}},
        {"an invalid initial text is cut at the bad byte",
         "AB\xFF"
         "CD",
         {},
         "AB",
         {}},
        {"a long initial text is cut to the maximum",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         {},
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         {}},
    };
    for (const auto& c : cases)
    {
        // The maximum counts characters, not bytes: five two-byte characters are cut to four,
        // which is 8 bytes. The initial text goes through the same checks as typed text.
        cGuiTextEntry entry(c.initial, 4);
        std::vector<bool> changed;
        for (const std::string& step : c.steps)
            changed.push_back(step.empty() ? entry.deleteBackward() : entry.addText(step.data(), step.size()));
        EXPECT_EQ(entry.getText(), c.expected) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_LE(entry.getLength(), 4u) << c.what;
    }

    // From the platform: a 10-byte text whose third character is cut between the two events.
    GuiDriver driver;
    // Well above the six characters typed, so the limit plays no part here.
    cGuiTextEntry entry("", 16);
    auto* field = new Hook();
    field->call = [&](sGuiEvent& event) { return entry.addTextEvent(event); };
    driver.root()->addChild(field, 0);
    // The first event holds "abc", one whole three-byte character and the first two bytes of the
    // next, 3 + 3 + 2 = 8. The second brings the missing byte and "!", and the entry must join the
    // halves.
    driver.typeText("abc\xE2\x82\xAC\xE2\x82\xAC!");
    EXPECT_EQ(entry.getText(), "abc\xE2\x82\xAC\xE2\x82\xAC!");
    EXPECT_EQ(entry.getLength(), 6u);
}

} // namespace
