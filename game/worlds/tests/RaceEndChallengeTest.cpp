#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "game/menus/WindowUtils.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/worlds/tests/RaceEndFixture.h"
#include "testing/LogCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace Tesk;
using namespace race_end_test;

// The clock runs only while racing and not paused; stars fall as the medal times pass; a finish
// stores the time, shows it and sends hundredths to the track's leaderboard.
TEST_F(RaceEndTest, ChallengeRaceCountsItsTimeAndLosesStars)
{
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    // The coin counter shows the coins the player holds, as in the story mode; the run has none yet.
    mProgress->addCurrency(eCurrency::Coins, 1234);
    cChallenge& race = start(new cChallenge(&mState));
    EXPECT_NE(labelWithText(race.getHudRoot(), "1234"), nullptr);
    ASSERT_NE(race.getStarPanel(), nullptr);
    auto* limit = dynamic_cast<cLabel*>(race.getStarPanel()->getChildByTag(4));
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->getLocalizedText(), formatRaceTime(track->goldTime));
    frames(30);
    EXPECT_EQ(race.getRaceTime(), 0.0f) << "the clock waits for the first press";
    race.go();
    frames(60);
    EXPECT_NEAR(race.getRaceTime(), 1.0f, 1e-4f);
    EXPECT_EQ(race.getTimerLabel()->getLocalizedText(), formatRaceTime(race.getRaceTime()));
    race.setPaused(true);
    frames(30);
    EXPECT_NEAR(race.getRaceTime(), 1.0f, 1e-4f);
    race.setPaused(false);

    race.setRaceTime(track->goldTime + 0.01f);
    frames(1);
    EXPECT_EQ(race.getShownStars(), 2);
    EXPECT_FALSE(race.getStarPanel()->getChildByTag(3)->getVisible());
    EXPECT_TRUE(race.getStarPanel()->getChildByTag(2)->getVisible());
    EXPECT_EQ(limit->getLocalizedText(), formatRaceTime(track->silverTime));
    race.setRaceTime(track->bronzeTime + 0.01f);
    frames(1);
    EXPECT_EQ(race.getShownStars(), 0);
    EXPECT_EQ(limit->getLocalizedText(), "--:--");
    for (int tag : {1, 2, 3})
        EXPECT_FALSE(race.getStarPanel()->getChildByTag(tag)->getVisible());

    // Slower than bronze: no star, yet the first time is stored and reported. The frame's own step
    // is counted after the world's, so the finish takes the time as it stood.
    race.setRaceTime(83.4564f);
    moveCarTo(race.getFinishPosition().z + 3.0f);
    testing_support::LogCapture log;
    frames(1);
    // One line tells how the run ended and what was stored.
    EXPECT_EQ(log.count("Challenge: track 0 finished in 01:23.456 with 0 of 3 stars, best time 01:23.456 (83.4564 s); "
                        "0 coins in the run, the player holds 1234"),
              1u);
    EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished)
        << race.getRacePhase() << " front " << race.getCarFront() << " finish " << race.getFinishPosition().z
        << " length " << race.getTrackLength();
    ASSERT_NE(race.panel(), nullptr);
    cWidget* results = race.panel()->getChildByTag(1);
    ASSERT_NE(results, nullptr);
    EXPECT_NE(labelWithText(results, "OUT OF TIME"), nullptr);
    EXPECT_NE(labelWithText(results, "01:23.456"), nullptr);
    EXPECT_NE(labelWithText(results, "BEST: 01:23.456"), nullptr);
    EXPECT_FLOAT_EQ(mProgress->getProTrackTime(0), 83.4564f);
    EXPECT_EQ(mSocial->getLastScore("grp.pexaro.protrack1"), 8346);
    EXPECT_EQ(spriteOf(results, "images/level_star.png"), nullptr);

    race.restart();
    EXPECT_EQ(race.getRaceTime(), 0.0f);
    EXPECT_EQ(race.getShownStars(), 3);
    for (int tag : {1, 2, 3})
        EXPECT_TRUE(race.getStarPanel()->getChildByTag(tag)->getVisible());
    EXPECT_EQ(dynamic_cast<cLabel*>(race.getStarPanel()->getChildByTag(4))->getLocalizedText(),
              formatRaceTime(track->goldTime));
}

// The challenge's time limit and clock stand on the 32-unit bar along the HUD's top: the limit from
// HUD left + 95, right of the three stars; the clock centred at HUD right - 100, right of its icon
// (32 units square, centred at HUD right - 212); both inside the screen and within the bar's rows,
// at the start and mid-race (a star gone), on both screens.
TEST_F(RaceEndTest, ChallengeClockAndTimeLimitStandOnTheBar)
{
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    for (const auto& [width, height] : kScreens)
    {
        const std::string size = std::to_string(width);
        cChallenge& race = startOn<cChallenge>(width, height);
        frames(1);
        Tesk::cDockLayout* hud = race.getHudRoot();
        const float left = race.hudLeft(), right = race.hudRight(), top = race.hudTop();
        const sBox screen{0.0f, 0.0f, float(width), float(height)};
        const sBox bar = screenBox(hud, sGuiVec2(left, top - 32.0f), sGuiVec2(right, top));
        const sBox clock = screenBox(hud, sGuiVec2(right - 228.0f, top - 32.0f), sGuiVec2(right - 196.0f, top));
        auto* limit = dynamic_cast<cLabel*>(race.getStarPanel()->getChildByTag(4));
        ASSERT_NE(limit, nullptr);
        for (const char* moment : {"start", "racing"})
        {
            if (std::string(moment) == "racing")
            {
                race.go();
                race.setRaceTime(0.5f * (track->goldTime + track->silverTime));
                frames(1);
                ASSERT_EQ(race.getShownStars(), 2);
            }
            guiFrames(1.0f);
            screenshot((size + "." + moment).c_str());
            const sBox lastStar = screenBox(race.getStarPanel()->getChildByTag(3));
            const sBox limitInk = drawnBox(race, limit, width, height);
            const sBox clockInk = drawnBox(race, race.getTimerLabel(), width, height);
            for (const auto& [name, ink] : {std::pair{"limit", limitInk}, std::pair{"clock", clockInk}})
            {
                SCOPED_TRACE(size + " " + moment + " " + name);
                ASSERT_LT(ink.x0, ink.x1) << "drawn";
                EXPECT_TRUE(ink.inside(screen, 1.0f)) << ink;
                EXPECT_TRUE(ink.y0 >= bar.y0 && ink.y1 <= bar.y1) << ink << " on the bar " << bar;
                EXPECT_FALSE(ink.overlaps(clock)) << ink << " under the clock icon " << clock;
                // Digits a player reads at a glance: at least 16 pixels high.
                EXPECT_GE(ink.y1 - ink.y0, 16.0f) << ink;
            }
            EXPECT_GT(limitInk.x0, lastStar.x1) << limitInk << " right of the stars " << lastStar;
            EXPECT_NEAR(limitInk.x0, screenBox(hud, sGuiVec2(left + 95.0f, 0.0f), sGuiVec2(left + 95.0f, 0.0f)).x0,
                        6.0f);
            EXPECT_LT(limitInk.x1, clock.x0);
            EXPECT_GT(clockInk.x0, clock.x1) << clockInk << " right of its icon " << clock;
            EXPECT_NEAR(clockInk.cx(),
                        screenBox(hud, sGuiVec2(right - 100.0f, 0.0f), sGuiVec2(right - 100.0f, 0.0f)).x0, 4.0f);
        }
    }
}

// Each frame that passes medal times drops the stars they held with one "sounds/staroff.wav" at
// 0.85: a copy of each star falls 15 units from its place while fading out over 0.5 s and is then
// removed. A frame passing both the silver and the bronze time drops two stars with one sound; a
// frame passing none plays nothing.
TEST_F(RaceEndTest, EachPassedMedalTimeDropsItsStarsWithOneSound)
{
    ASSERT_NE(cAudioEngine::mSingleton, nullptr);
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    ASSERT_LT(track->goldTime, track->silverTime);
    cChallenge& race = start(new cChallenge(&mState));
    race.go();
    cWidget* stars = race.getStarPanel();
    ASSERT_NE(stars, nullptr);
    const auto fallingCopies = [&] {
        std::vector<cSprite*> copies;
        for (size_t i = 0; i < stars->getChildCount(); ++i)
            if (auto* s = dynamic_cast<cSprite*>(stars->getChild(i));
                s && s->getZ() == 5 && s->getImage()->getName() == "images/level_star.png")
                copies.push_back(s);
        return copies;
    };
    const struct
    {
        float time;
        int32_t shown;
        std::vector<int32_t> dropped; // tags of the stars that fall
    } steps[] = {
        {track->goldTime - 0.5f, 3, {}},        {track->goldTime + 0.01f, 2, {3}}, {track->goldTime + 0.02f, 2, {}},
        {track->bronzeTime + 0.01f, 0, {2, 1}}, {track->bronzeTime + 5.0f, 0, {}},
    };
    for (const auto& step : steps)
    {
        std::vector<sGuiVec2> places;
        for (int32_t tag : step.dropped)
            places.push_back(stars->getChildByTag(tag)->getPosition());
        race.setRaceTime(step.time);
        const SoundWatch sounds;
        frames(1);
        EXPECT_EQ(race.getShownStars(), step.shown) << step.time;
        EXPECT_EQ(sounds.count("sounds/staroff.wav", 0.85f), step.dropped.empty() ? 0 : 1) << step.time;
        EXPECT_EQ(sounds.count("sounds/staroff.wav"), step.dropped.empty() ? 0 : 1) << step.time;
        for (int32_t tag = 1; tag <= 3; ++tag)
            EXPECT_EQ(stars->getChildByTag(tag)->getVisible(), tag <= step.shown) << step.time << " star " << tag;
        const std::vector<cSprite*> copies = fallingCopies();
        ASSERT_EQ(copies.size(), step.dropped.size()) << step.time;
        for (const sGuiVec2& place : places)
            EXPECT_TRUE(std::any_of(copies.begin(), copies.end(),
                                    [&](cSprite* s) { return s->getPosition() == place && s->getScale() == 0.45f; }))
                << step.time << " a copy at " << place.x;
        if (copies.empty())
            continue;
        // Half-way: 7.5 units down and half faded; after 0.5 s gone.
        cSingleton<cGuiManager>::mSingleton->update(0.25f);
        for (size_t i = 0; i < copies.size(); ++i)
        {
            EXPECT_NEAR(copies[i]->getPosition().y, places[i].y - 7.5f, 0.5f) << step.time;
            EXPECT_NEAR(copies[i]->getOpacity(), 0.5f, 0.05f) << step.time;
        }
        guiFrames(0.35f);
        EXPECT_TRUE(fallingCopies().empty()) << step.time;
    }
}

// A crash of a challenge run shows "CRASHED" over three empty slots and stores, reports and saves
// nothing. A finish within the silver time: "COMPLETED" with two stars on the first two slots. A
// slower finish later is no new best: "BEST" shows the stored time, nothing goes to the leaderboard,
// the saved run and its ghost stay, and no NEW BEST badge shows.
TEST_F(RaceEndTest, ChallengeStoresOnlyAFinishThatBeatsTheBest)
{
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    cUserStorage storage(mUser.path());
    std::vector<uint8_t> replay;
    cChallenge& race = start(new cChallenge(&mState));

    race.go();
    frames(30);
    race.getCar()->mDurability = 0;
    frames(1);
    race.tap();
    ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndCrashed);
    cWidget* results = race.panel()->getChildByTag(1);
    ASSERT_NE(results, nullptr);
    EXPECT_NE(labelWithText(results, "CRASHED"), nullptr);
    const auto starsOn = [&](cWidget* panel, const char* image) {
        std::vector<cSprite*> found;
        for (size_t i = 0; i < panel->getChildCount(); ++i)
            if (auto* s = dynamic_cast<cSprite*>(panel->getChild(i)); s && s->getImage()->getName() == image)
                found.push_back(s);
        return found;
    };
    EXPECT_EQ(starsOn(results, "images/level_star_slot.png").size(), 3u);
    EXPECT_TRUE(starsOn(results, "images/level_star.png").empty());
    EXPECT_EQ(mProgress->getProTrackTime(0), -1.0f) << "nothing stored";
    EXPECT_EQ(mSocial->getLastScore("grp.pexaro.protrack1"), -1);
    EXPECT_FALSE(storage.load("replay_1_0.rpl", replay)) << "no run saved";

    // A new run crossing the finish with the clock at `seconds`: its result panel.
    const auto finishIn = [&](float seconds) -> cWidget* {
        race.restart();
        race.go();
        frames(30);
        race.setRaceTime(seconds);
        moveCarTo(race.getFinishPosition().z + 3.0f);
        frames(1);
        EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        return race.panel() ? race.panel()->getChildByTag(1) : nullptr;
    };

    // Within the silver time: two stars on the first two slots, stored, reported, saved.
    const float first = track->goldTime + 0.5f;
    results = finishIn(first);
    ASSERT_NE(results, nullptr);
    EXPECT_NE(labelWithText(results, "COMPLETED"), nullptr);
    const sGuiVec2 size = results->getContentSize();
    const std::vector<cSprite*> earned = starsOn(results, "images/level_star.png");
    ASSERT_EQ(earned.size(), 2u);
    for (size_t i = 0; i < earned.size(); ++i)
    {
        EXPECT_EQ(earned[i]->getPosition(), sGuiVec2(size.x / 2.0f - 125.0f + 125.0f * float(i), size.y - 130.0f));
        EXPECT_EQ(earned[i]->getScale(), 2.0f);
        EXPECT_EQ(earned[i]->getZ(), 2);
    }
    EXPECT_FLOAT_EQ(mProgress->getProTrackTime(0), first);
    const int32_t reported = mSocial->getLastScore("grp.pexaro.protrack1");
    EXPECT_EQ(reported, int32_t((std::floor(double(first) * 1000.0 + 0.5) + 5.0) / 10.0));
    ASSERT_TRUE(storage.load("replay_1_0.rpl", replay));
    EXPECT_NE(spriteOf(results, "images/new_best.png"), nullptr);
    const int32_t ghostFrames = race.getGhost()->getFrameCount();
    EXPECT_GT(ghostFrames, 0);

    // Slower: one star, the best stays, nothing reported or saved.
    const float second = track->silverTime + 0.5f;
    ASSERT_LT(second, track->bronzeTime);
    results = finishIn(second);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(starsOn(results, "images/level_star.png").size(), 1u);
    EXPECT_NE(labelWithText(results, formatRaceTime(second)), nullptr);
    EXPECT_NE(labelWithText(results, "BEST: " + formatRaceTime(first)), nullptr);
    EXPECT_EQ(spriteOf(results, "images/new_best.png"), nullptr);
    EXPECT_FLOAT_EQ(mProgress->getProTrackTime(0), first);
    EXPECT_EQ(mSocial->getLastScore("grp.pexaro.protrack1"), reported);
    std::vector<uint8_t> after;
    ASSERT_TRUE(storage.load("replay_1_0.rpl", after));
    EXPECT_EQ(after, replay) << "the best run stays the ghost";
    EXPECT_EQ(race.getGhost()->getFrameCount(), ghostFrames);
}
