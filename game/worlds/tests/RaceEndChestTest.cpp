#include "engine/gui/cLabel.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "game/worlds/tests/RaceEndFixture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace Tesk;
using namespace race_end_test;

// Two new chests: the chest panel comes first with the count 2; OPEN shows the first reward, OK a
// question mark for the second, OPEN pays it, OK gives the result panel of the stored reason.
TEST_F(RaceEndTest, ChestRewardsAreRevealedOneByOneAndPaid)
{
    cStory& race = start(new cStory(&mState));
    race.go();
    race.picked() = {0, 1};
    const uint32_t coins = mProgress->getCurrency(eCurrency::Coins);
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    EXPECT_EQ(mProgress->mGiftsEarned, 1);
    EXPECT_TRUE(mProgress->isTrackChestCollected(1, 0));
    EXPECT_TRUE(mProgress->isTrackChestCollected(1, 1));
    cWidget* chestPanel = race.panel()->getChildByTag(14);
    ASSERT_NE(chestPanel, nullptr);
    EXPECT_EQ(race.panel()->getChildByTag(1), nullptr) << "no results yet";
    auto* count = dynamic_cast<cLabel*>(chestPanel->getChildByTag(12));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getLocalizedText(), "2");
    guiFrames(0.5f);
    screenshot("closed");

    const sRewardInfo* first = mData->getReward(0);
    const sRewardInfo* second = mData->getReward(1);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(second->type, eRewardType::Coins);
    race.press(9); // OPEN
    EXPECT_FALSE(chestPanel->getChildByTag(9)->getVisible());
    EXPECT_TRUE(chestPanel->getChildByTag(15)->getVisible());
    EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), first->name);
    EXPECT_EQ(count->getLocalizedText(), "2");
    EXPECT_TRUE(count->getVisible());
    guiFrames(1.0f);
    screenshot("first");
    race.press(15); // OK
    EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), "NEW REWARD");
    EXPECT_EQ(count->getLocalizedText(), "1");
    race.press(9); // OPEN
    EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), second->name);
    EXPECT_EQ(mProgress->getCurrency(eCurrency::Coins), coins + uint32_t(second->amount));
    EXPECT_EQ(race.getRunCoins(), second->amount);
    EXPECT_FALSE(count->getVisible());
    EXPECT_FALSE(chestPanel->getChildByTag(17)->getVisible());
    EXPECT_TRUE(race.pending().empty());

    race.press(15); // OK with nothing left
    EXPECT_EQ(race.panel()->getChildByTag(14), nullptr);
    cWidget* results = race.panel()->getChildByTag(1);
    ASSERT_NE(results, nullptr);
    EXPECT_NE(labelWithText(results, "TRACK FINISHED"), nullptr);
    for (int tag : {7, 8, 10})
        EXPECT_NE(results->getChildByTag(tag), nullptr) << tag;
    guiFrames(2.5f);
    screenshot("results");
}

// Leaving a run from its chest panel, by restart or by quitting, keeps what the chests earned: coin
// rewards are paid, farm gifts stay earned for the farm.
TEST_F(RaceEndTest, RestartOrQuitDuringTheChestPanelKeepsTheRewards)
{
    const uint32_t coins = mProgress->getCurrency(eCurrency::Coins);
    ASSERT_EQ(mData->getReward(1)->type, eRewardType::Coins);
    const int32_t amount = mData->getReward(1)->amount;
    {
        cStory& race = start(new cStory(&mState));
        race.go();
        race.picked() = {0, 1};
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        ASSERT_EQ(race.pending().size(), 2u);
        race.restart();
        EXPECT_EQ(mProgress->getCurrency(eCurrency::Coins), coins + uint32_t(amount));
        EXPECT_EQ(mProgress->mGiftsEarned, 1) << "the gifts stay earned";
        EXPECT_TRUE(race.pending().empty());
    }
    // A crash banner earns the chest at once; quitting from it pays. The chest earns the coin
    // reward again here.
    mProgress->mGiftsEarned = 0;
    cStory& race = start(new cStory(&mState));
    race.go();
    race.picked() = {2};
    frames(1);
    race.getCar()->mDurability = 0;
    frames(1);
    ASSERT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseCrashed);
    ASSERT_EQ(race.pending(), std::vector<int32_t>{1});
    mRace.reset();
    EXPECT_EQ(mProgress->getCurrency(eCurrency::Coins), coins + 2u * uint32_t(amount));
    EXPECT_EQ(mProgress->mGiftsEarned, 1);
    EXPECT_TRUE(mProgress->isTrackChestCollected(1, 2));
}

// Every reward of the catalog, revealed in the chest panel on both screens: its name, the panel's
// hint and count stay inside the panel's frame (28 units: the wooden rim and the field's border),
// the title across the top rim.
TEST_F(RaceEndTest, ChestPanelTextsStayInsideThePanel)
{
    const int32_t rewards = mData->getRewardCount();
    ASSERT_GT(rewards, 10);
    for (const auto& [width, height] : kScreens)
    {
        mRace.reset();
        useScreen(width, height);
        cStory& race = start(new cStory(&mState));
        race.go();
        for (int32_t i = 0; i < rewards; ++i)
            race.pending().push_back(i);
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        cWidget* chestPanel = race.panel() ? race.panel()->getChildByTag(14) : nullptr;
        ASSERT_NE(chestPanel, nullptr);
        const sBox frame = screenBox(chestPanel);
        // The title stands on the top rim, the hint in the field.
        const sBox title = screenBox(labelWithText(chestPanel, "REWARD"));
        EXPECT_TRUE(title.x0 >= frame.x0 + 28.0f && title.x1 <= frame.x1 - 28.0f && title.cy() < frame.y1) << title;
        cLabel* hint = labelWithText(chestPanel, "Open the chest to get your reward!");
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(screenBox(hint).inside(frame, 28.0f)) << screenBox(hint) << " in " << frame;
        auto* name = dynamic_cast<cLabel*>(chestPanel->getChildByTag(16));
        ASSERT_NE(name, nullptr);
        for (int32_t i = 0; i < rewards; ++i)
        {
            race.press(9); // OPEN
            EXPECT_NE(name->getLocalizedText(), "NEW REWARD");
            EXPECT_TRUE(screenBox(name).inside(frame, 28.0f))
                << name->getLocalizedText() << " " << screenBox(name) << " in " << frame;
            EXPECT_TRUE(screenBox(chestPanel->getChildByTag(12)).inside(frame, 28.0f));
            for (int tag : {9, 15})
                EXPECT_TRUE(screenBox(chestPanel->getChildByTag(tag)).inside(frame, 16.0f))
                    << tag << " " << screenBox(chestPanel->getChildByTag(tag)) << " in " << frame;
            if (i == 0)
            {
                guiFrames(1.0f);
                screenshot(std::to_string(width).c_str());
            }
            race.press(15); // OK
        }
        EXPECT_NE(race.panel()->getChildByTag(1), nullptr) << "the results after the last one";
    }
}

// Opening a chest's reward in the panel: coins (a coin reward, or a car the player owns, paid at the
// car's price with "%d Coins") ring the till at 0.75 and are credited to the player and the run; a
// farm gift or a car still to be had plays the gift sound at 0.75 and pays nothing. The picture is the
// reward's tile of "images/rewards.png", tile 0 for a paid-out car.
TEST_F(RaceEndTest, OpeningARewardPaysOrLeavesAGiftWithItsSound)
{
    ASSERT_NE(cAudioEngine::mSingleton, nullptr);
    const sRewardInfo* car = mData->getReward(13);
    ASSERT_TRUE(car && car->type == eRewardType::Car);
    const sVehicleInfo* goose = mData->getVehicle(9);
    ASSERT_NE(goose, nullptr);
    ASSERT_EQ(mData->getReward(1)->type, eRewardType::Coins);
    cStory& race = start(new cStory(&mState));
    const struct
    {
        int32_t reward;
        bool owned;
        std::string label;
        int32_t coins;
        float tile;
        const char* sound;
    } cases[] = {
        {0, false, mData->getReward(0)->name, 0, float(mData->getReward(0)->icon), "sounds/gift.wav"},
        {1, false, mData->getReward(1)->name, mData->getReward(1)->amount, float(mData->getReward(1)->icon),
         "sounds/cash.wav"},
        {13, false, car->name, 0, float(car->icon), "sounds/gift.wav"},
        {13, true, std::to_string(goose->price) + " Coins", goose->price, 0.0f, "sounds/cash.wav"},
    };
    for (const auto& c : cases)
    {
        if (c.owned)
            mProgress->addVehicle(9);
        ASSERT_EQ(mProgress->hasVehicle(9), c.owned);
        race.restart();
        race.go();
        race.pending() = {c.reward};
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        cWidget* chestPanel = race.panel() ? race.panel()->getChildByTag(14) : nullptr;
        ASSERT_NE(chestPanel, nullptr) << c.reward;
        const uint32_t held = mProgress->getCurrency(eCurrency::Coins);
        const SoundWatch sounds;
        race.press(9); // OPEN
        EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), c.label) << c.reward;
        auto* picture = dynamic_cast<cAnimSprite*>(chestPanel->getChildByTag(13));
        ASSERT_NE(picture, nullptr) << c.reward;
        EXPECT_EQ(picture->getImage()->getName(), "images/rewards.png");
        EXPECT_EQ(picture->getTileIndexScalar(), c.tile) << c.reward;
        EXPECT_EQ(mProgress->getCurrency(eCurrency::Coins), held + uint32_t(c.coins)) << c.reward;
        EXPECT_EQ(race.getRunCoins(), c.coins) << c.reward;
        EXPECT_EQ(sounds.count(c.sound, 0.75f), 1) << c.reward;
        EXPECT_EQ(sounds.count("sounds/cash.wav") + sounds.count("sounds/gift.wav"), 1) << c.reward;
    }
}
