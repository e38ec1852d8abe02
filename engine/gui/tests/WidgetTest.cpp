/*
 * Builds small widget trees and checks the rules they keep: child order, tags, ownership,
 * coordinate conversion, flags and creation by class name. Some tests go through a GuiDriver,
 * whose root takes the widgets and which renders, taps and runs frames; others only hold a parent
 * in a cSmartPtr. A parent owns the children added to it, so the raw pointers from new are not
 * deleted by hand. A removed widget lives until driver.frame runs the next update, so the lifetime
 * checks depend on where that call stands. In several tables the rows act on the same widgets one
 * after another, so their order matters.
 */
#include "engine/core/cEvent.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cWidget.h"
#include "testing/GuiDriver.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiDriver;
using testing_support::LogCapture;

namespace
{

// Writes its name into a shared list when it draws; draws a unit quad so the renderer records
// where its local origin lands.
struct Drawn : cWidget
{
    // May be null: a test that only wants the recorded quad passes no list.
    std::vector<std::string>* log = nullptr;
    std::string name;
    Drawn(std::vector<std::string>* l, const char* n) : log(l), name(n) {}
    void draw(cGuiRenderer* renderer) override
    {
        if (log)
            log->push_back(name);
        // The origin must stay the first vertex, because the drawing test reads it back as
        // positions[0].
        const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
        renderer->draw(eGuiPrimitive::TriangleStrip, quad, 4, eGuiVertexFormat::Position2D);
    }
};

// The tolerance absorbs the rounding of scaled and rotated floats; `what` names the failing table
// row.
void expectNear(const sGuiVec2& actual, const sGuiVec2& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

TEST(WidgetTest, ChildrenKeepZOrderAndDrawBehindThenParentThenFront)
{
    GuiDriver driver;
    std::vector<std::string> drawn;
    auto* parent = new Drawn(&drawn, "parent");
    driver.root()->addChild(parent, 0);
    // Added out of z order on purpose, with two children at z 2 to show that equals keep the order
    // in which they were added.
    parent->addChild(new Drawn(&drawn, "2 first"), 2);
    parent->addChild(new Drawn(&drawn, "0"), 0);
    parent->addChild(new Drawn(&drawn, "2 second"), 2);
    parent->addChild(new Drawn(&drawn, "-1"), -1);
    std::vector<int32_t> z;
    for (size_t i = 0; i < parent->getChildCount(); ++i)
        z.push_back(parent->getChild(i)->getZ());
    EXPECT_EQ(z, (std::vector<int32_t>{-1, 0, 2, 2}));
    driver.render();
    // The parent draws between its negative children and those from zero up, so a child at z 0 is
    // already in front of it.
    EXPECT_EQ(drawn, (std::vector<std::string>{"-1", "parent", "0", "2 first", "2 second"}));
    // Depth 1 is the base matrix alone: each push made during the render was popped again, and
    // likewise for opacity.
    EXPECT_EQ(driver.renderer()->stacks().depth(cGuiMatrixStacks::kModelView), 1u) << "balanced";
    EXPECT_EQ(driver.renderer()->opacityDepth(), 0u);

    // An invisible widget hides its whole subtree, whatever the children's own flags.
    drawn.clear();
    auto* grandchild = new Drawn(&drawn, "grandchild");
    // Index 1 is the child named "0", since the list is sorted by z and not by time of adding.
    parent->getChild(1)->addChild(grandchild, 0);
    parent->getChild(1)->setVisible(false);
    driver.render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"-1", "parent", "2 first", "2 second"}));
    // The grandchild's own visible flag was never touched; the answer comes from its hidden
    // parent.
    EXPECT_FALSE(driver.isShown(grandchild));
    EXPECT_TRUE(driver.isShown(parent));
    parent->setVisible(false);
    drawn.clear();
    driver.render();
    EXPECT_TRUE(drawn.empty());

    // Reordering moves a child behind the others of its new z.
    parent->reorderChild(parent->getChild(0), 2);
    // The list was -1, 0, 2, 2; moving its first entry to z 2 gives 0, 2, 2, 2 with the moved
    // child last. The new order holds at once, without a render.
    EXPECT_EQ(parent->getChild(3)->getZ(), 2);
    EXPECT_EQ(static_cast<Drawn*>(parent->getChild(3))->name, "-1");
}

// The search for the highest z starts at 0, so children at -3 and -5 still give 0 + 1 = 1, the
// same as no children at all.
TEST(WidgetTest, OnTopZIsOneAboveTheHighestCountingFromZero)
{
    const struct
    {
        std::vector<int32_t> existing;
        // Runs parallel to `existing`: entry i is the flag of the child with the i-th z, so both
        // lists need the same length.
        std::vector<bool> notOnTop;
        int32_t expected;
    } cases[] = {
        {{-3, 5}, {false, false}, 6},
        {{}, {}, 1},
        {{-3, -5}, {false, false}, 1},
        {{2, 9}, {false, true}, 3}, // a child marked not-on-top is ignored
    };
    for (const auto& c : cases)
    {
        cSmartPtr<cWidget> parent = new cWidget();
        for (size_t i = 0; i < c.existing.size(); ++i)
        {
            auto* child = new cWidget();
            child->setFlags(eWidgetFlags::NotOnTop, c.notOnTop[i]);
            parent->addChild(child, c.existing[i]);
        }
        auto* top = new cWidget();
        // kTopZ is a request and not a z to store: the add replaces it with a real number, which
        // getZ then returns.
        parent->addChild(top, cWidget::kTopZ);
        EXPECT_EQ(top->getZ(), c.expected);
    }
}

// Each row makes one bad call against the same small tree, then checks that the tree is as it was,
// so a row that changed something would also upset the rows after it.
TEST(WidgetTest, MisuseIsLoggedAndChangesNothing)
{
    GuiDriver driver;
    cWidget* root = driver.root();
    auto* child = new cWidget();
    root->addChildWithTag(child, 0, 3);
    // Held by a smart pointer because it never gets a parent to own it.
    cSmartPtr<cWidget> other = new cWidget();
    const struct
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { root->addChild(nullptr, 0); }, "Argument must be non-nil"},
        {[&] { other->addChild(child, 0); }, "child already added. It can't be added again"},
        {[&] { root->removeChildByTag(cWidget::kNoTag); }, "Invalid tag"},
        {[&] { root->reorderChild(nullptr, 1); }, "Child must be non-nil"},
        {[&] { root->runAction(nullptr); }, "Argument must be non-nil"},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each row, so the comparison below demands exactly one message and
        // none left from the row before.
        LogCapture log;
        c.call();
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(root->getChildCount(), 1u) << c.message;
        EXPECT_EQ(child->getParent(), root);
        EXPECT_EQ(other->getChildCount(), 0u);
    }
    LogCapture log;
    root->reorderChild(other.get(), 4); // not a child: left alone, silently
    other->removeFromParent();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(other->getParent(), nullptr);
}

TEST(WidgetTest, TagsFindTheFirstDirectChildThenSearchDepthFirst)
{
    cSmartPtr<cWidget> root = new cWidget();
    auto* a = new cWidget();
    auto* b = new cWidget();
    auto* a1 = new cWidget();
    auto* a11 = new cWidget();
    auto* b1 = new cWidget();
    root->addChildWithTag(a, 0, 1);
    root->addChildWithTag(b, 0, 2);
    a->addChildWithTag(a1, 0, 5);
    a1->addChildWithTag(a11, 0, 9);
    b->addChildWithTag(b1, 0, 9);
    // The walk goes a, a1, a11 and stops there, before it looks at b or b1.
    EXPECT_EQ(root->findChildByTag(9), a11) << "a's whole subtree before b's, though b1 is shallower";
    EXPECT_EQ(root->findChildByTag(2), b);
    EXPECT_EQ(root->getChildByTag(9), nullptr) << "direct children only";
    EXPECT_EQ(root->findChildByTag(42), nullptr);

    auto* second = new cWidget();
    // Same z and same tag as b, so it stands after b in the list and b is the one removed.
    root->addChildWithTag(second, 0, 2);
    root->removeChildByTag(2);
    EXPECT_EQ(root->getChildByTag(2), second) << "only the first of two with the tag goes";
}

// Removes itself from its parent when touched, and counts the pings of an event it listens to.
struct SelfRemover : cWidget
{
    int pings = 0;
    bool onEvent(sGuiEvent& event) override
    {
        if (event.type != eGuiEventType::TouchBegan)
            return false;
        // The handler is still running on this object and has yet to return, so the removal must
        // not delete it on the spot.
        removeFromParent();
        return true;
    }
    void ping() { ++pings; }
};

TEST(WidgetTest, AWidgetRemovingItselfLivesUntilTheEndOfTheGuiUpdate)
{
    GuiDriver driver;
    auto* widget = new SelfRemover();
    auto* child = new cWidget();
    widget->addChild(child, 0);
    driver.root()->addChild(widget, 0);
    cWeakPtr<cWidget> weak = widget;
    cWeakPtr<cWidget> weakChild = child;
    driver.tap({1, 1});
    EXPECT_EQ(driver.root()->getChildCount(), 0u);
    EXPECT_TRUE(weak.isValid()) << "still alive after its own handler";
    // Reading through the raw pointer is allowed only because the weak reference was just seen to
    // be valid; after the next frame it would dangle.
    EXPECT_EQ(widget->getParent(), nullptr);
    driver.frame(0.016f);
    EXPECT_FALSE(weak.isValid());
    EXPECT_FALSE(weakChild.isValid()) << "its children go in the same update";
    // The count is static, shared by all widgets, so a widget left waiting here would also show up
    // in other tests' counts.
    EXPECT_EQ(cWidget::getPendingCount(), 0u);

    // One held elsewhere when the update comes lives on.
    cSmartPtr<cWidget> held = new cWidget();
    driver.root()->addChild(held.get(), 0);
    // The update lets go of the removed widget, but `held` still counts as a reference, so the
    // widget survives it.
    held->removeFromParent();
    driver.frame(0.016f);
    cWeakPtr<cWidget> weakHeld = held.get();
    EXPECT_TRUE(weakHeld.isValid());
    held.reset();
    EXPECT_FALSE(weakHeld.isValid()) << "dead for weak references as soon as the last reference goes";
    driver.frame(0.016f);
    EXPECT_EQ(cWidget::getPendingCount(), 0u);
}

TEST(WidgetTest, MovingOrReorderingAWidgetKeepsItsWeakReferencesWorking)
{
    GuiDriver driver;
    auto* a = new cWidget();
    auto* b = new cWidget();
    driver.root()->addChild(a, 0);
    driver.root()->addChild(b, 0);
    cEvent<fastdelegate::FastDelegate0<void>> ping;

    auto* moved = new SelfRemover();
    auto* dropped = new SelfRemover();
    for (SelfRemover* w : {moved, dropped})
    {
        // With no other reference, leaving the parent would destroy the widget at once if removal
        // did not put the release off.
        a->addChild(w, 0); // the parent holds the only reference
        w->runAction(cGuiLinearBy::create(cWidget::getPropertyRotation(), 1.0f, 0, 1.0f, 1.0f));
        ping.addListener(fastdelegate::MakeDelegate(w, &SelfRemover::ping), w);
    }
    cWeakPtr<cWidget> weakMoved = moved;
    cWeakPtr<cWidget> weakDropped = dropped;

    // Within one frame: out of a, into b, then reordered there; `dropped` only leaves a.
    moved->removeFromParent();
    // Added again before the update comes, so the new parent's reference is there when the delayed
    // release happens.
    b->addChild(moved, 0);
    b->reorderChild(moved, 5);
    // Reordering just before the removal must not leave a reference behind that would keep
    // `dropped` alive.
    a->reorderChild(dropped, 3);
    dropped->removeFromParent();
    // One frame does both jobs: it moves the action on by half a second and releases the widgets
    // removed before it.
    driver.frame(0.5f);

    // An ASSERT, because the lines below read `moved` through its raw pointer.
    ASSERT_TRUE(weakMoved.isValid());
    EXPECT_FLOAT_EQ(moved->getRotation(), 0.5f) << "its queued action still runs";
    EXPECT_EQ(moved->getZ(), 5);
    EXPECT_FALSE(weakDropped.isValid());
    // `dropped` is gone by now and nobody took its listener off by hand, so firing also shows that
    // the event does not call into a dead widget.
    ping.fire();
    EXPECT_EQ(moved->pings, 1) << "its listener still hears";
}

TEST(WidgetTest, HitTestsConvertWithWholeUnitsAndSeeEverySetterAtOnce)
{
    GuiDriver driver;
    auto* parent = new cWidget();
    parent->setPosition(100.0f, 50.0f);
    parent->setScale(2.0f);
    driver.root()->addChild(parent, 0);
    auto* child = new cWidget();
    child->setPosition(10.0f, 5.0f);
    child->setContentSize({40.0f, 20.0f});
    // Half of 40 x 20 puts the origin (20, 10) before the position: x - 20 + 10 = x - 10 in the
    // parent, then 2(x - 10) + 100 = 2x + 80 in the world.
    child->setAnchorPoint({0.5f, 0.5f});
    parent->addChild(child, 0);
    // Local (x, y) -> parent (x - 10, y - 5) -> world (2x + 80, 2y + 40).
    expectNear(child->convertToWorldSpace({0, 0}), {80, 40}, "origin");
    expectNear(child->convertToWorldSpace({40, 20}), {160, 80}, "far corner");

    const struct
    {
        const char* what;
        std::function<void()> change;
        // Where local (0, 0) lands after the change. For the first row, 2(0 - 20) + 10 = -30 in
        // the parent and 2 * -30 + 100 = 40 in the world.
        sGuiVec2 worldOfOrigin; // by hand
    } cases[] = {
        // Scale (2, 1): (2(x - 20) + 10, (y - 10) + 5) in the parent.
        {"scale xy",
         [&] {
             child->setScaleXY({2.0f, 1.0f});
         },
         {40, 40}},
        // Content 80 x 20, anchor offset (40, 10): (2x - 70, y - 5).
        {"content size",
         [&] {
             child->setContentSize({80.0f, 20.0f});
         },
         {-40, 40}},
        // Anchor (0, 0): (2x + 10, y + 5).
        {"anchor point",
         [&] {
             child->setAnchorPoint({0.0f, 0.0f});
         },
         {120, 60}},
    };
    for (const auto& c : cases)
    {
        // The changes add up: the last row still has the scale and content size of the two before
        // it. No frame runs in between, so a conversion that used a stale transform would fail
        // here.
        c.change();
        expectNear(child->convertToNodeSpace(c.worldOfOrigin), {0, 0}, c.what);
    }

    // Positive rotation turns clockwise on screen: the local x axis points down.
    auto* turned = new cWidget();
    // A quarter turn takes (1, 0) to (0, -1), which is down because y grows upwards.
    turned->setRotation(std::numbers::pi_v<float> / 2);
    driver.root()->addChild(turned, 0);
    expectNear(turned->convertToWorldSpace({1, 0}), {0, -1}, "rotation");
}

TEST(WidgetTest, FractionalPlacesDrawExactlyButHitTestOnWholeUnits)
{
    GuiDriver driver;
    auto* widget = new Drawn(nullptr, "w");
    widget->setPosition(10.7f, 20.2f);
    widget->setContentSize({3.0f, 3.0f});
    // Offset (1.5, 1.5), truncated to 1 for hit tests and for drawing too: an odd-sized picture
    // centred on its anchor stays on whole pixels.
    widget->setAnchorPoint({0.5f, 0.5f});
    driver.root()->addChild(widget, 0);
    // The position is cut to (10, 20), not rounded to 11, and the anchor offset of 1 comes off:
    // (9, 19).
    expectNear(widget->convertToNodeSpace({9, 19}), {0, 0}, "hit test");
    driver.render();
    ASSERT_EQ(driver.renderer()->draws().size(), 1u);
    // Drawing keeps the fraction of the position and cuts only the anchor offset: 10.7 - 1 = 9.7
    // and 20.2 - 1 = 19.2.
    expectNear(driver.renderer()->draws()[0].positions[0], {9.7f, 19.2f}, "drawn");
}

// Records the flags it is told about, and the flags it had then.
struct FlagWatcher : cWidget
{
    std::vector<std::vector<uint32_t>> calls; // changed, set, flags before
    // getFlags is read inside the call, which is how the test sees that the bits have not changed
    // yet; `set` is stored as 0 or 1.
    void onFlagsChanged(uint32_t changed, bool set) override { calls.push_back({changed, set, getFlags()}); }
};

// Works on one widget whose flags carry over from row to row. In the first row Visible is already
// on, so only Focused is told; in the third Clip is already off, so only Active is. setVisible
// drops its bit without telling anyone.
TEST(WidgetTest, SetFlagsTellsOnlyTheBitsThatChangeBeforeTheyDo)
{
    cSmartPtr<FlagWatcher> w = new FlagWatcher();
    constexpr uint32_t V = eWidgetFlags::Visible, A = eWidgetFlags::Active, F = eWidgetFlags::Focused,
                       C = eWidgetFlags::Clip, D = eWidgetFlags::TransformDirty;
    const struct
    {
        std::function<void()> change;
        std::vector<std::vector<uint32_t>> told;
        uint32_t after;
    } cases[] = {
        {[&] { w->setFlags(V | F, true); }, {{F, 1, V | A | D}}, V | A | D | F},
        {[&] { w->setFlags(F, true); }, {}, V | A | D | F},
        {[&] { w->setFlags(A | C, false); }, {{A, 0, V | A | D | F}}, V | D | F},
        {[&] { w->setVisible(false); }, {}, D | F},
    };
    for (const auto& c : cases)
    {
        w->calls.clear();
        c.change();
        EXPECT_EQ(w->calls, c.told);
        EXPECT_EQ(w->getFlags(), c.after);
    }
}

TEST(WidgetTest, TheWidgetClassIsMadeAndConfiguredByName)
{
    GuiDriver driver;
    sClassInfo* info = findClass("cWidget");
    ASSERT_NE(info, nullptr);
    std::vector<std::string> names;
    for (cProperty* p : info->properties)
        names.push_back(p->getName());
    // Compares order as well as names, so adding, renaming or moving a property of the class means
    // changing this list.
    EXPECT_EQ(names, (std::vector<std::string>{"Position", "ContentSize", "AnchorPoint", "Rotation", "Scale", "ScaleXY",
                                               "Opacity", "OpacityHier", "Color", "Visible", "Active"}));
    cSmartPtr<cObject> object = createObject("cWidget");
    // A borrowed view of the object; `object` stays the owner.
    auto* widget = dynamic_cast<cWidget*>(object.get());
    ASSERT_NE(widget, nullptr);
    widget->findProperty("Position")->fromString(widget, "3 4");
    // One number sets both axes, as the (2, 2) read back below shows.
    widget->findProperty("Scale")->fromString(widget, "2");
    // Only two of the three parts are given; the missing blue keeps its earlier 1.
    widget->findProperty("Color")->fromString(widget, "0.5 0.25");
    widget->findProperty("Visible")->fromString(widget, "false");
    EXPECT_EQ(widget->getPosition(), sGuiVec2(3, 4));
    EXPECT_EQ(widget->getScaleXY(), sGuiVec2(2, 2));
    EXPECT_EQ(widget->getColor(), sGuiColor3f(0.5f, 0.25f, 1.0f)) << "blue kept";
    EXPECT_FALSE(widget->getVisible());
    EXPECT_EQ(widget->findProperty("AnchorPoint")->toString(widget), "0.000000 0.000000");
    EXPECT_NE(findClass("cDockLayout"), nullptr);
}

} // namespace
