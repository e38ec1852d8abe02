#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/cFuelGaugeWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::GuiDriver;

namespace
{

// The dial, needle and badge at their painted sizes, and a gauge built on the root as the story
// mode places it.
struct GaugeFixture
{
    GuiDriver driver;
    cFuelGaugeWindow* gauge = nullptr;

    GaugeFixture()
    {
        menus_test::makeArtImages(
            driver, {"images/fuel_gauge_bg.png", "images/fuel_gauge_pin.png", cFuelGaugeWindow::kDamageImage});
        gauge = new cFuelGaugeWindow();
        driver.root()->addChild(gauge, 1);
        gauge->setPosition(480.0f, 26.0f);
        gauge->build("images/fuel_gauge_bg.png", "images/fuel_gauge_pin.png", 3);
    }

    // The popping copies: damage pictures on the gauge other than the badge itself.
    std::vector<Tesk::cSprite*> pops() const
    {
        std::vector<Tesk::cSprite*> found;
        for (size_t i = 0; i < gauge->getChildCount(); ++i)
        {
            auto* sprite = dynamic_cast<Tesk::cSprite*>(gauge->getChild(i));
            if (sprite && sprite != gauge->getDamageBadge() &&
                sprite->getImageFilename() == cFuelGaugeWindow::kDamageImage)
                found.push_back(sprite);
        }
        return found;
    }
};

} // namespace

// Dial 420 wide centred on the gauge: the badge 38 and the figure 34 left of its left edge (-210).
TEST(FuelGaugeTest, BuildPlacesDialBadgeFigureAndNeedle)
{
    GaugeFixture f;
    ASSERT_EQ(f.gauge->getChildCount(), 4u);
    auto* dial = dynamic_cast<Tesk::cSprite*>(f.gauge->getChild(0));
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->getImageFilename(), "images/fuel_gauge_bg.png");
    EXPECT_EQ(dial->getPosition(), Tesk::sGuiVec2(0.0f, 0.0f));
    EXPECT_EQ(dial->getZ(), 0);

    Tesk::cSprite* badge = f.gauge->getDamageBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->getPosition(), Tesk::sGuiVec2(-248.0f, 6.0f));
    EXPECT_EQ(badge->getZ(), 1);

    Tesk::cLabel* figure = f.gauge->getDamageLabel();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->getLocalizedText(), "3");
    EXPECT_EQ(figure->getPosition(), Tesk::sGuiVec2(-244.0f, 6.0f));
    EXPECT_FLOAT_EQ(figure->getScale(), 0.85f);
    EXPECT_EQ(figure->getZ(), 2);
    EXPECT_EQ(figure->getFontFilename(), "fonts/font_small.fnt");

    ASSERT_NE(f.gauge->getNeedle(), nullptr);
    EXPECT_EQ(f.gauge->getNeedle()->getImageFilename(), "images/fuel_gauge_pin.png");
    EXPECT_EQ(f.gauge->getNeedle()->getZ(), 1);
    EXPECT_EQ(f.gauge->getDamageCount(), 3);
    EXPECT_EQ(f.gauge->getShownLevel(), 1.0f);

    // A second build replaces the first instead of stacking another dial.
    f.gauge->build("images/fuel_gauge_bg.png", "images/fuel_gauge_pin.png", 5);
    EXPECT_EQ(f.gauge->getChildCount(), 4u);
    EXPECT_EQ(f.gauge->getDamageLabel()->getLocalizedText(), "5");
}

// The needle moves by twice the step towards the target, clamped there; x = shown x 352 - 176.
TEST(FuelGaugeTest, NeedleStepsTowardsTheTargetAndNeverPassesIt)
{
    struct Step
    {
        float target, step, shown;
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> runs = {
        {"down from full", {{0.5f, 0.1f, 0.8f}, {0.5f, 0.1f, 0.6f}, {0.5f, 0.1f, 0.5f}, {0.5f, 0.1f, 0.5f}}},
        {"straight to empty", {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}},
        {"back up", {{0.0f, 1.0f, 0.0f}, {0.3f, 0.1f, 0.2f}, {0.3f, 0.1f, 0.3f}, {1.0f, 0.25f, 0.8f}}},
        {"no step, no move", {{0.2f, 0.0f, 1.0f}}},
    };
    for (const auto& [name, steps] : runs)
    {
        GaugeFixture f;
        for (const Step& s : steps)
        {
            f.gauge->setFuel(s.target, s.step);
            EXPECT_NEAR(f.gauge->getShownLevel(), s.shown, 1e-6f) << name;
            EXPECT_EQ(f.gauge->getTargetLevel(), s.target) << name;
            EXPECT_NEAR(f.gauge->getNeedle()->getPosition().x, s.shown * 352.0f - 176.0f, 1e-4f) << name;
            EXPECT_EQ(f.gauge->getNeedle()->getPosition().y, 0.0f) << name;
        }
    }
}

// The copy grows from 1 to 2 over 0.35 s and goes; its fade starts 0.1 s in and runs 0.35 s.
TEST(FuelGaugeTest, DamageBadgePopsOnlyWhenTheNumberChanges)
{
    GaugeFixture f;
    for (int i = 0; i < 10; ++i)
    {
        f.gauge->setDamageCount(3);
        f.driver.frame(1.0f / 60.0f);
    }
    EXPECT_TRUE(f.pops().empty()) << "the same number every frame";
    EXPECT_EQ(f.gauge->getDamageLabel()->getLocalizedText(), "3");

    f.gauge->setDamageCount(2);
    EXPECT_EQ(f.gauge->getDamageLabel()->getLocalizedText(), "2");
    EXPECT_EQ(f.gauge->getDamageCount(), 2);
    ASSERT_EQ(f.pops().size(), 1u);
    Tesk::cSprite* pop = f.pops()[0];
    EXPECT_EQ(pop->getPosition(), f.gauge->getDamageBadge()->getPosition());
    EXPECT_EQ(pop->getZ(), 0);

    f.gauge->setDamageCount(2);
    f.driver.frame(0.2f);
    ASSERT_EQ(f.pops().size(), 1u) << "no second copy for the same number";
    EXPECT_NEAR(pop->getScale(), 1.0f + 0.2f / 0.35f, 1e-3f);
    EXPECT_NEAR(pop->getOpacity(), 1.0f - 0.1f / 0.35f, 1e-3f);
    EXPECT_EQ(f.gauge->getDamageBadge()->getScale(), 1.0f) << "the badge itself stays";

    f.driver.frame(0.2f);
    f.driver.frame(0.01f);
    EXPECT_TRUE(f.pops().empty()) << "removed once grown";

    // Each change pops one copy of its own.
    f.gauge->setDamageCount(1);
    f.gauge->setDamageCount(0);
    EXPECT_EQ(f.pops().size(), 2u);
    EXPECT_EQ(f.gauge->getDamageLabel()->getLocalizedText(), "0");
}
