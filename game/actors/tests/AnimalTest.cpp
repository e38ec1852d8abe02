/*
 * Checks farm animals and the rewards they drop by stepping actors by hand and reading back their
 * timers, states and world records. The fixture supplies the world and a small box model, and
 * addAnimal puts an animal into that world, ready for update or advanceStateTime. Random behaviour
 * is checked against ranges, or as counts over many draws from a fixed seed; those tests seed
 * before they create the animal. Emotes and occupied cells are read from the shared world, sounds
 * from the audio engine singleton.
 */
#include "engine/platform/audio/cAudioEngine.h"
#include "game/actors/cActorAnimal.h"
#include "game/actors/tests/WalkerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using actors_test::WalkerFixture;

namespace
{

class AnimalTest : public WalkerFixture
{
protected:
    void SetUp() override
    {
        WalkerFixture::SetUp();
        cActorAnimal::registerClass();
        // Two stacked 0.5 x 0.5 x 0.5 boxes: bounds 0.5 x 1 x 0.5.
        addModel("animal.h3d", {"body", "head"}, 0.5f);
    }
    // The model file is named before the actor joins the world, so the bounds are there for the
    // radius and emote height that tests read afterwards.
    Tesk::cSmartPtr<cActorAnimal> addAnimal(int32_t type, int32_t index = 0)
    {
        Tesk::cSmartPtr<cActorAnimal> animal(new cActorAnimal(type, index));
        animal->setRenderModelFilename("animal.h3d");
        mWorld->addActor(animal.get());
        return animal;
    }
    // Counts the sources of the whole engine, not of one animal, so tests compare it with a value
    // taken earlier.
    static size_t sounds() { return Tesk::cAudioEngine::mSingleton->getSourceCount(); }
    // Reads the first component of the uniform. It starts at -1, which matches no expected tile,
    // because a failed EXPECT_TRUE does not stop the test. The walker must already have an emote
    // material, since the pointer is dereferenced.
    static float tileShown(const cActorMovableAI& walker)
    {
        float tile = -1, b = 0, c = 0, d = 0;
        EXPECT_TRUE(walker.getEmoteMaterial()->getUniform("tileIndex", &tile, &b, &c, &d));
        return tile;
    }
};

TEST_F(AnimalTest, TypesHaveTheirCallsWalkRatesAndRewards)
{
    struct sCase
    {
        int32_t type;
        const char* sound1;
        const char* sound2;
        float walkRate;
        int32_t reward;
    } cases[] = {
        {0, "sounds/animals/dog1.wav", "sounds/animals/dog2.wav", 90, 2},
        {1, "sounds/animals/pig1.wav", "sounds/animals/pig2.wav", 90, 1},
        {2, "sounds/animals/chick1.wav", "sounds/animals/chick2.wav", 48, 2},
        {3, "sounds/animals/cow1.wav", "sounds/animals/cow2.wav", 90, 0},
        {4, "sounds/animals/yeti1.wav", "sounds/animals/yeti2.wav", 90, 2},
        {5, "", "", 48, 2},
        {6, "sounds/animals/goat1.wav", "sounds/animals/goat2.wav", 90, 3},
        {7, "sounds/animals/horse1.wav", "sounds/animals/horse2.wav", 90, 4},
        {8, "sounds/animals/turkey1.wav", "sounds/animals/turkey1.wav", 90, 6},
        {9, "", "", 90, 2},
        {-1, "", "", 90, 2},
    };
    // Types 9 and -1 lie outside the known range and show the fallback: no sounds, walk rate 90
    // and reward 2.
    for (const sCase& c : cases)
    {
        cActorAnimal animal(c.type, 3);
        EXPECT_EQ(animal.getSound(0), c.sound1) << c.type;
        EXPECT_EQ(animal.getSound(1), c.sound2) << c.type;
        EXPECT_EQ(cActorAnimal::walkAnimRateOf(c.type), c.walkRate) << c.type;
        EXPECT_EQ(cActorAnimal::rewardTypeOf(c.type), c.reward) << c.type;
        EXPECT_EQ(animal.getAIMode(), cActorBaseAI::eAIMode::Animal);
        EXPECT_FALSE(animal.isAIEnabled()) << "the farm switches it on";
        EXPECT_GE(animal.getIdleSoundTimer(), 0.0f);
        EXPECT_LT(animal.getIdleSoundTimer(), 60.0f);
        // These animals never join a world, so no model bounds replace the radius of 3; the loop
        // below covers that case.
        EXPECT_FLOAT_EQ(animal.getRadius(), 3.0f);
    }

    // In a world the bounds (0.5 x 1 x 0.5) give the radius and the emote height; chickens and
    // turkeys are touched over twice the radius.
    for (int32_t type : {0, 2, 8})
    {
        auto animal = addAnimal(type);
        EXPECT_FLOAT_EQ(animal->getRadius(), type == 0 ? 0.5f : 1.0f) << type;
        animal->setPosition({1, 0, 2});
        animal->showEmote(1, 1.0f);
        // An update of zero seconds is enough to place the emote node, and no emote time runs off.
        // The animal stands at y = 0, so the node lands at 1 + 0.5 = 1.5.
        animal->update(0.0f);
        float x = 0, y = 0, z = 0;
        animal->getEmoteNode()->getTransform(&x, &y, &z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NEAR(y, 1.5f, 1e-5f) << "model height + 0.5";
    }
}

TEST_F(AnimalTest, CallsComeAtRandomWhileTheSilentPenguinNeverRearms)
{
    auto pug = addAnimal(0);
    auto penguin = addAnimal(5);
    // Taken once both animals are in the world, so any source counted beyond it comes from the
    // steps below.
    const size_t before = sounds();

    pug->setIdleSoundTimer(0.01f);
    pug->update(0.02f);
    EXPECT_EQ(sounds(), before + 1);
    // A call rearms the timer with a fresh random delay from 15 up to 75 seconds, unlike the 0 to
    // 60 of a new animal.
    EXPECT_GE(pug->getIdleSoundTimer(), 15.0f);
    EXPECT_LT(pug->getIdleSoundTimer(), 75.0f);

    // Nothing to play: the timer stays run out and is tried again on every update.
    penguin->setIdleSoundTimer(0.01f);
    // One hundred steps of 0.1 s take the timer from 0.01 to about -9.99. A rearm would have put
    // it back above zero; the tolerance covers the rounding of repeated subtraction.
    for (int i = 0; i < 100; ++i)
        penguin->update(0.1f);
    EXPECT_EQ(sounds(), before + 1);
    EXPECT_NEAR(penguin->getIdleSoundTimer(), 0.01f - 10.0f, 1e-3f);
    penguin->playSound();
    EXPECT_EQ(sounds(), before + 1);

    pug->playSound();
    EXPECT_EQ(sounds(), before + 2);
    EXPECT_GE(pug->getIdleSoundTimer(), 15.0f);
}

TEST_F(AnimalTest, FeedingSwapsTheHungerIconAndOneRewardFollows)
{
    auto cow = addAnimal(3);
    cow->setPosition({2, 0, -1});
    cow->setHungry(true);
    EXPECT_TRUE(cow->isHungry());
    // A million seconds keeps the hunger icon up until feeding replaces it.
    EXPECT_FLOAT_EQ(cow->getEmoteTimer(), 1000000.0f);
    EXPECT_FLOAT_EQ(tileShown(*cow), 5.0f) << "hungry: emote 5, tile 5";

    cow->feed();
    EXPECT_FALSE(cow->isHungry());
    EXPECT_FLOAT_EQ(cow->getEmoteTimer(), 2.5f);
    EXPECT_FLOAT_EQ(tileShown(*cow), 2.0f) << "fed: emote 2, tile 2";
    EXPECT_GE(cow->getRewardTimer(), 2.0f);
    EXPECT_LT(cow->getRewardTimer(), 5.0f);

    // Fed again a second later: the delay starts over; one reward in all.
    cow->update(1.0f);
    cow->feed();
    const float delay = cow->getRewardTimer();
    float t = 0;
    // The cap of 10 s is twice the longest delay, so a reward that fails to come ends the loop
    // instead of hanging the test.
    while (mWorld->mEmotes.empty() && t < 10.0f)
    {
        cow->update(0.05f);
        t += 0.05f;
    }
    // The reward drops on the first update that reaches the delay, so the measured time may be up
    // to one step of 0.05 s late.
    EXPECT_NEAR(t, delay, 0.05f + 1e-4f);
    // Another 10 s, longer than any delay, would bring out a second reward if the first feeding
    // had left one pending.
    for (int i = 0; i < 200; ++i)
        cow->update(0.05f);
    ASSERT_EQ(mWorld->mEmotes.size(), 1u);
    const int32_t reward = mWorld->mEmotes[0].first;
    // Type 3 pays reward 0 in the table above, but any single reward may be swapped for the rare
    // one.
    EXPECT_TRUE(reward == 0 || reward == cActorAnimal::kRareReward) << reward;
    EXPECT_EQ(mWorld->mEmotes[0].second.x, 2.0f);
    EXPECT_EQ(mWorld->mEmotes[0].second.z, -1.0f);
    EXPECT_EQ(cow->getEmoteTimer(), 0.0f) << "the fed emote is gone after 2.5 s";
}

TEST_F(AnimalTest, AboutOneRewardInFiftyIsTheRareOne)
{
    srand(26);
    auto pig = addAnimal(1);
    int rare = 0, usual = 0;
    for (int i = 0; i < 3000; ++i)
    {
        pig->feed();
        // A step of 5 s outlasts any reward delay, which stays below 5, so each feeding pays out
        // before the next one can restart the delay.
        pig->update(5.0f);
    }
    for (const auto& emote : mWorld->mEmotes)
        (emote.first == cActorAnimal::kRareReward ? rare : usual) += 1;
    EXPECT_EQ(rare + usual, 3000);
    // 60 expected; a binomial spread of about 7.7.
    EXPECT_GT(rare, 35);
    // The limits lie 25 either side of the expected 60, a little over three spreads. The fixed
    // seed makes the outcome repeatable for a given C library.
    EXPECT_LT(rare, 85);
}

TEST_F(AnimalTest, ChoicesTurnTwiceAsOftenAsTheyWalkAndTurnsFaceFromZeroToPi)
{
    srand(7);
    auto goat = addAnimal(6);
    goat->placeAtCell(10, 10);
    int turns = 0, walks = 0;
    for (int i = 0; i < 1500; ++i)
    {
        // Drops whatever the last choice left running, because a busy walker would not be free for
        // a new one; state 0 then asks for a random choice.
        goat->clearActions();
        goat->enterState(0);
        if (goat->getState() == cActorAnimal::kTurn)
        {
            ++turns;
            EXPECT_GE(goat->getTurnTo(), 0.0f);
            EXPECT_LE(goat->getTurnTo(), 3.14159266f);
        }
        else
        {
            EXPECT_EQ(goat->getState(), cActorAnimal::kWalk);
            ++walks;
            // A walk is stopped and the goat put back, so each choice starts from the same cell
            // with the same free surroundings.
            goat->stopWalking();
            goat->placeAtCell(10, 10);
        }
    }
    // With 1500 choices the spread of this share is about 0.012, so 0.04 allows a little over
    // three spreads.
    EXPECT_NEAR(double(turns) / 1500.0, 2.0 / 3.0, 0.04);

    // A turn plays the walk frames until it is done, then the walker stands idle.
    goat->clearActions();
    goat->setHeading(0.0f);
    // Repeated until a turn really marks the goat busy, so that the steps below have a turn to
    // play out.
    do
        goat->enterState(cActorAnimal::kTurn);
    while (!goat->isBusy());
    goat->advanceStateTime(0.1f);
    EXPECT_GT(goat->getWalkAnimTime(), 0.0f);
    // At most 4 s of turning; the check after the loop fails if the goat is still busy by then.
    for (int i = 0; i < 40 && goat->isBusy(); ++i)
        goat->advanceStateTime(0.1f);
    EXPECT_FALSE(goat->isBusy());
    EXPECT_EQ(goat->getWalkAnimTime(), 0.0f);
    EXPECT_FLOAT_EQ(goat->getHeading(), goat->getTurnTo());
}

TEST_F(AnimalTest, OnlyTheChickenPecksWhileIdle)
{
    auto chicken = addAnimal(2);
    auto pug = addAnimal(0);
    for (int i = 0; i < 100; ++i)
    {
        // State time is advanced directly rather than through update, so no decision interrupts
        // the idling. Each step moves the chicken 4.8 frames, and 100 steps make 480, eight rounds
        // of the 60 frame loop.
        chicken->advanceStateTime(0.1f);
        pug->advanceStateTime(0.1f);
        // 48 frames a second from 60, wrapping at 120 back to 60.
        EXPECT_GE(chicken->getWalkAnimTime(), 60.0f);
        EXPECT_LT(chicken->getWalkAnimTime(), 120.0f);
    }
    EXPECT_EQ(pug->getWalkAnimTime(), 0.0f);
    EXPECT_NEAR(chicken->getTimeInState(), 10.0f, 1e-3f);
}

TEST_F(AnimalTest, TheCowStandsOnNineCellsAndKeepsClearOfOthers)
{
    auto cow = addAnimal(3);
    cow->placeAtCell(5, 5);
    // Scans one ring beyond the 3 x 3 block, so a block that is too large shows up as well as one
    // that is too small.
    for (int y = 3; y <= 7; ++y)
        for (int x = 3; x <= 7; ++x)
        {
            const bool inside = std::abs(x - 5) <= 1 && std::abs(y - 5) <= 1;
            EXPECT_EQ(mWorld->mOccupancy[y][x], inside ? cow->getMark() : 0) << x << "," << y;
        }
    // At the edge the cells outside the grid are skipped; the old block is cleared.
    cow->setCell(0, 31);
    EXPECT_EQ(mWorld->mOccupancy[5][5], 0);
    EXPECT_EQ(mWorld->mOccupancy[31][0], cow->getMark());
    EXPECT_EQ(mWorld->mOccupancy[30][1], cow->getMark());
    cow->placeAtCell(5, 5);

    // A driver two cells east and one north: the cell between is free, but the cow's block
    // there would touch the driver.
    auto driver = addDriver();
    driver->placeAtCell(7, 6);
    // Centred on (6, 5), the block would cover x 5 to 7 and y 4 to 6, which includes the driver at
    // (7, 6). Centred on (4, 5), it meets only free cells and the cow's own marks, which do not
    // block it.
    EXPECT_TRUE(cow->isCellBlocked(6, 5));
    EXPECT_FALSE(cow->isCellBlocked(4, 5));
    EXPECT_TRUE(driver->isCellBlocked(6, 4)) << "the cow's block is taken";
    EXPECT_FALSE(driver->isCellBlocked(8, 5)) << "others test one cell";
    // The search still offers (6, 5) as the first step, because it does not test the cow's whole
    // block; followPath finds the obstacle when the step is due.
    cow->findPath(8, 5);
    ASSERT_FALSE(cow->getPath().empty());
    EXPECT_EQ(cow->getPath().front(), (cActorBaseAI::sPathCell{6, 5}));
    EXPECT_FALSE(cow->followPath(0.0f, false)) << "an ordinary walk ends at the blocked cell";
    EXPECT_EQ(cow->getCellX(), 5.0f);
    EXPECT_EQ(mWorld->mOccupancy[5][6], cow->getMark()) << "its own block";
}

TEST_F(AnimalTest, ARewardFliesFallsAndRestsOnTheFloor)
{
    Tesk::cSmartPtr<cActorAnimalReward> reward(new cActorAnimalReward());
    reward->setType(4);
    reward->setRenderModelFilename(cActorMovableAI::kEmoteModel);
    reward->setPosition({0, 0.5f, 0});
    reward->setVelocity({1, 10, 0});
    mWorld->addActor(reward.get());
    float tile = 0, b = 0, c = 0, d = 0;
    ASSERT_NE(reward->getMaterial(), nullptr);
    EXPECT_TRUE(reward->getMaterial()->getUniform("tileIndex", &tile, &b, &c, &d));
    EXPECT_FLOAT_EQ(tile, 10.0f) << "reward type 4: tile 10";

    // dv/dt = -15 - ln 5 v: v = 0 after ln((10 + 15 / ln 5) / (15 / ln 5)) / ln 5 = 0.453 s, at
    // 1.994 above the start; the sideways speed is 0.2 of itself after a second.
    const float dt = 1.0f / 240.0f;
    // Tracks the highest point and its time over 720 steps, three seconds in all, long enough for
    // the reward to land and come to rest.
    float top = 0, topTime = 0;
    for (int i = 1; i <= 240 * 3; ++i)
    {
        reward->update(dt);
        if (reward->getPosition().y > top)
        {
            top = reward->getPosition().y;
            topTime = float(i) * dt;
        }
        // Step 240 is exactly one second. The reward is still in the air then: it rises for 0.453
        // s and needs about 0.6 s more to fall back.
        if (i == 240)
            EXPECT_NEAR(reward->getVelocity().x, 0.2f, 1e-4f);
        EXPECT_GE(reward->getPosition().y, 0.5f);
    }
    EXPECT_NEAR(top, 0.5f + 1.994f, 0.02f);
    EXPECT_NEAR(topTime, 0.453f, 0.01f);
    EXPECT_EQ(reward->getPosition().y, 0.5f) << "resting";
    // Placed unrotated at twice its size.
    float x = 0, y = 0, z = 0, rx = 1, ry = 1, rz = 1, sx = 0, sy = 0, sz = 0;
    // The outputs start at values that differ from those expected, so a component that is not
    // written fails its check.
    reward->getModelNode()->getTransform(&x, &y, &z, &rx, &ry, &rz, &sx, &sy, &sz);
    EXPECT_NEAR(x, reward->getPosition().x, 1e-5f);
    EXPECT_EQ(y, 0.5f);
    EXPECT_NEAR(ry, 0.0f, 1e-6f);
    EXPECT_NEAR(sx, 2.0f, 1e-5f);

    // Indexed by reward type, so type 4 gives the tile 10 seen above. Types 7, 8 and -1 share tile
    // 4.
    const int32_t tiles[] = {8, 7, 6, 9, 10, 12, 11, 4, 4};
    for (int32_t type = 0; type < 9; ++type)
        EXPECT_EQ(cActorAnimalReward::tileOf(type), tiles[type]) << type;
    EXPECT_EQ(cActorAnimalReward::tileOf(-1), 4);
}

} // namespace
