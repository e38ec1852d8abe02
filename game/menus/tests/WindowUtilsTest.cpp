#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/WindowUtils.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using Tesk::cSmartPtr;
using Tesk::cWeakPtr;
using Tesk::cWidget;
using testing_support::GuiDriver;

TEST(WindowUtilsTest, TimesReadAsMinutesSecondsAndMilliseconds)
{
    struct Case
    {
        int ms;
        const char* text;
    };
    const Case times[] = {
        {0, "00:00.000"},   {83456, "01:23.456"},    {59999, "00:59.999"}, {60000, "01:00.000"},
        {999, "00:00.999"}, {6000000, "100:00.000"}, {-5, "00:00.000"},
    };
    for (const Case& c : times)
        EXPECT_EQ(formatTimeMs(c.ms), c.text) << c.ms;

    struct RaceCase
    {
        float seconds;
        const char* text;
    };
    const RaceCase races[] = {
        {59.9996f, "01:00.000"}, // rounds up into the next minute
        {83.4564f, "01:23.456"}, // and down
        {12.0f, "00:12.000"},    {0.0f, "00:00.000"},
        {-3.0f, "00:00.000"},    {1e12f, "35791:23.647"}, // stops at the int range instead of overflowing
        {NAN, "00:00.000"},
    };
    for (const RaceCase& c : races)
        EXPECT_EQ(formatRaceTime(c.seconds), c.text) << c.seconds;
}

TEST(WindowUtilsTest, DatesAreLocalDayMonthAndTwoCharacterYear)
{
    struct Case
    {
        int year, month, day;
        const char* text;
    };
    const Case cases[] = {
        {2009, 3, 5, "05.03. 9"},
        {2019, 11, 21, "21.11.19"},
        {2026, 12, 31, "31.12.26"},
    };
    for (const Case& c : cases)
    {
        // Noon local time of that day, whatever the machine's zone.
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = 12;
        local.tm_isdst = -1;
        EXPECT_EQ(formatDate(int64_t(std::mktime(&local))), c.text) << c.year << "-" << c.month << "-" << c.day;
    }
}

// Scale 0.7 t + 0.8; opacity 1 up to t = 0.6, then (1 - t) * 2.5.
TEST(WindowUtilsTest, TheCircleGrowsAndFadesOverItsLastFortyPercent)
{
    struct Case
    {
        float t, scale, opacity;
    };
    const Case cases[] = {
        {0.0f, 0.8f, 1.0f}, {0.5f, 1.15f, 1.0f}, {0.6f, 1.22f, 1.0f}, {0.8f, 1.36f, 0.5f}, {1.0f, 1.5f, 0.0f},
    };
    cSmartPtr<cWidget> circle(new cWidget());
    cSmartPtr<cActionCircle> action(new cActionCircle(1.0f));
    action->setTarget(circle.get());
    action->start();
    for (const Case& c : cases)
    {
        action->update(c.t);
        EXPECT_NEAR(circle->getScale(), c.scale, 1e-5f) << c.t;
        EXPECT_NEAR(circle->getScaleXY().y, c.scale, 1e-5f) << c.t;
        EXPECT_NEAR(circle->getOpacity(), c.opacity, 1e-5f) << c.t;
    }

    // Repeated forever on a widget of the GUI, it pulses: 1.8 s into a 1 s circle is t = 0.8 again.
    GuiDriver driver;
    cWidget* ripple = new cWidget();
    driver.root()->addChild(ripple, 0);
    ripple->runAction(new Tesk::cGuiRepeatForever(new cActionCircle(1.0f)));
    driver.advance(0.4f, 0.1f);
    EXPECT_NEAR(ripple->getScale(), 0.7f * 0.4f + 0.8f, 1e-4f);
    EXPECT_NEAR(ripple->getOpacity(), 1.0f, 1e-4f);

    // Once its target is gone the action changes nothing and does not touch freed memory.
    circle = nullptr;
    EXPECT_EQ(action->getTarget(), nullptr);
    action->update(0.8f);
}

namespace
{

// A window of a 0.6-opaque panel holding a hidden marker (opacity 0) and a label, beside a button.
struct Tree
{
    cWidget* window = new cWidget();
    cWidget* panel = new Tesk::cSprite();
    cWidget* hidden = new cWidget();
    cWidget* label = new Tesk::cLabel();
    cWidget* button = new cWidget();

    explicit Tree(cWidget* root)
    {
        panel->setOpacity(0.6f);
        hidden->setOpacity(0.0f);
        panel->addChildWithTag(hidden, 0, 3);
        panel->addChildWithTag(label, 1, 4);
        window->addChildWithTag(panel, 0, 1);
        window->addChildWithTag(button, 1, 2);
        root->addChild(window, 5);
    }
};

} // namespace

TEST(WindowUtilsTest, FadingInBringsEachWidgetBackToItsOwnOpacityAndLeavesHiddenOnesHidden)
{
    GuiDriver driver;
    Tree tree(driver.root());
    fadeInWidgetTree(tree.window, 0.2f, 0.4f);
    for (cWidget* w : {tree.window, tree.panel, tree.hidden, tree.label, tree.button})
        EXPECT_EQ(w->getOpacity(), 0.0f);

    driver.advance(0.2f, 0.05f); // the delay
    EXPECT_NEAR(tree.window->getOpacity(), 0.0f, 1e-4f);
    driver.advance(0.2f, 0.05f); // half way
    EXPECT_NEAR(tree.window->getOpacity(), 0.5f, 1e-4f);
    EXPECT_NEAR(tree.panel->getOpacity(), 0.3f, 1e-4f);
    EXPECT_NEAR(tree.label->getOpacity(), 0.5f, 1e-4f);
    EXPECT_EQ(tree.hidden->getOpacity(), 0.0f);

    driver.advance(0.3f, 0.05f);
    EXPECT_FLOAT_EQ(tree.window->getOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(tree.panel->getOpacity(), 0.6f);
    EXPECT_FLOAT_EQ(tree.label->getOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(tree.button->getOpacity(), 1.0f);
    EXPECT_EQ(tree.hidden->getOpacity(), 0.0f);
    for (cWidget* w : {tree.window, tree.panel, tree.hidden, tree.label, tree.button})
        EXPECT_EQ(w->getActionCount(), 0u);
}

TEST(WindowUtilsTest, FadingOutKeepsTheTreeOrRemovesAllOfIt)
{
    for (bool remove : {false, true})
    {
        SCOPED_TRACE(remove ? "remove" : "keep");
        GuiDriver driver;
        Tree tree(driver.root());
        cWeakPtr<cWidget> weak[] = {tree.window, tree.panel, tree.hidden, tree.label, tree.button};
        fadeOutWidgetTree(tree.window, remove, 0.1f, 0.2f);

        driver.advance(0.2f, 0.05f);
        EXPECT_NEAR(tree.window->getOpacity(), 0.5f, 1e-4f);
        EXPECT_NEAR(tree.panel->getOpacity(), 0.3f, 1e-4f);
        EXPECT_EQ(tree.window->getParent(), driver.root());

        driver.advance(0.2f, 0.05f);
        if (!remove)
        {
            for (auto& w : weak)
            {
                ASSERT_TRUE(w.isValid());
                EXPECT_EQ(w->getOpacity(), 0.0f);
                EXPECT_NE(w->getParent(), nullptr);
            }
            EXPECT_EQ(driver.root()->getChildCount(), 1u);
        }
        else
        {
            for (auto& w : weak)
                EXPECT_FALSE(w.isValid());
            EXPECT_EQ(driver.root()->getChildCount(), 0u);
        }
    }
}

TEST(WindowUtilsTest, TypedLookUpsFindByTagAndRefuseOtherClasses)
{
    GuiDriver driver;
    Tree tree(driver.root());
    auto* multi = new Tesk::cMultiLabel();
    tree.window->addChildWithTag(multi, 2, 7);

    EXPECT_EQ(getChildAs<Tesk::cLabel>(tree.window, 4), tree.label); // a grandchild
    EXPECT_EQ(getChildAs<Tesk::cSprite>(tree.window, 1), tree.panel);
    EXPECT_EQ(getChildAs<Tesk::cLabel>(tree.window, 1), nullptr); // a sprite is no label
    EXPECT_EQ(getChildAs<Tesk::cLabel>(tree.window, 99), nullptr);
    EXPECT_EQ(getChildAs<Tesk::cLabel>(nullptr, 4), nullptr);

    EXPECT_EQ(getDirectChildAs<Tesk::cMultiLabel>(tree.window, 7), multi);
    EXPECT_EQ(getDirectChildAs<Tesk::cLabel>(tree.window, 4), nullptr); // not a direct child
    EXPECT_EQ(getDirectChildAs<Tesk::cLabel>(tree.panel, 4), tree.label);
    EXPECT_EQ(getDirectChildAs<Tesk::cMultiLabel>(tree.window, 2), nullptr);
}

// The shake radius is (1 - t) x amplitude: offsets stay inside it, shrink with it, and the last
// update puts the widget back where it started. Each update takes two draws, x then y.
TEST(WindowUtilsTest, AShakeStaysInsideItsShrinkingRadiusAndEndsWhereItBegan)
{
    cSmartPtr<cWidget> badge(new cWidget());
    badge->setPosition(100.0f, 50.0f);
    cSmartPtr<cGuiRandomBy> shake(cGuiRandomBy::create(cWidget::getPropertyPosition(), 1.0f, 8.0f));
    shake->setTarget(badge.get());
    shake->start();

    // At t = 0.5 the radius is 4: the offset is (8 u1 - 4, 8 u2 - 4), clipped to length 4.
    std::srand(7);
    const float u1 = float(double(std::rand()) / 2147483648.0);
    const float u2 = float(double(std::rand()) / 2147483648.0);
    std::srand(7);
    shake->update(0.5f);
    float dx = 8.0f * u1 - 4.0f, dy = 8.0f * u2 - 4.0f;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 4.0f)
        dx *= 4.0f / length, dy *= 4.0f / length;
    EXPECT_NEAR(badge->getPosition().x, 100.0f + dx, 1e-4f);
    EXPECT_NEAR(badge->getPosition().y, 50.0f + dy, 1e-4f);

    for (int i = 0; i <= 100; ++i)
    {
        const float t = float(i) / 100.0f;
        shake->update(t);
        const float ox = badge->getPosition().x - 100.0f, oy = badge->getPosition().y - 50.0f;
        EXPECT_LE(std::sqrt(ox * ox + oy * oy), (1.0f - t) * 8.0f + 1e-4f) << t;
    }
    EXPECT_EQ(badge->getPosition(), Tesk::sGuiVec2(100.0f, 50.0f));

    // Run by the GUI it ends at the start too; a dead target is left alone.
    GuiDriver driver;
    cWidget* label = new cWidget();
    label->setPosition(10.0f, 20.0f);
    driver.root()->addChild(label, 0);
    label->runAction(cGuiRandomBy::create(cWidget::getPropertyPosition(), 0.3f, 6.0f));
    driver.advance(0.1f, 0.05f);
    EXPECT_NE(label->getPosition(), Tesk::sGuiVec2(10.0f, 20.0f));
    driver.advance(0.3f, 0.05f);
    EXPECT_EQ(label->getPosition(), Tesk::sGuiVec2(10.0f, 20.0f));
    EXPECT_EQ(label->getActionCount(), 0u);
    badge = nullptr;
    shake->update(0.2f);
}

// The pop: turned by -5 pi / 6 and invisible at once, upright at 0.25 s, opaque at 0.325 s, then
// shaken and back on its place by 0.75 s.
TEST(WindowUtilsTest, APopInTurnsFadesInAndShakesBackToItsPlace)
{
    GuiDriver driver;
    cWidget* badge = new cWidget();
    driver.root()->addChild(badge, 0);
    badge->setPosition(480.0f, 545.0f);
    popInWidget(badge);
    EXPECT_FLOAT_EQ(badge->getOpacity(), 0.0f);
    driver.frame(0.0f);
    EXPECT_NEAR(badge->getRotation(), -2.618f, 1e-5f);
    driver.frame(0.125f);
    EXPECT_NEAR(badge->getRotation(), -1.309f, 1e-4f);
    EXPECT_NEAR(badge->getOpacity(), 0.125f / 0.325f, 1e-4f);
    EXPECT_EQ(badge->getPosition(), Tesk::sGuiVec2(480.0f, 545.0f));
    driver.frame(0.125f);
    EXPECT_NEAR(badge->getRotation(), 0.0f, 1e-6f);
    driver.frame(0.075f);
    EXPECT_NEAR(badge->getOpacity(), 1.0f, 1e-6f);
    const Tesk::sGuiVec2 shaken = badge->getPosition();
    EXPECT_LE((shaken - Tesk::sGuiVec2(480.0f, 545.0f)).length(), 8.0f * (1.0f - 0.075f / 0.5f) + 1e-3f);
    driver.advance(0.5f);
    EXPECT_EQ(badge->getPosition(), Tesk::sGuiVec2(480.0f, 545.0f));
    EXPECT_EQ(badge->getActionCount(), 0u);
}
