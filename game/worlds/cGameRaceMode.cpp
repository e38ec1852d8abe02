/*
 * Runs a timed race on top of the base world and rates it with up to three stars. The base update
 * runs first, then the clock advances in the racing phase and the star panel is matched to it;
 * nothing moves while paused. Everything hangs on mRaceTime: the timer label, the stars, the
 * results panel and the log line read it, and start and restart set it to zero. fillResults does
 * more than draw, since it also stores a finished time and, for a new best, saves the replay and
 * reports the score. Track data is looked up anew at each use and may be null, so each reader
 * copes without it.
 */
#include "game/worlds/cGameRaceMode.h"

#include "engine/core/cLogger.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/net/cSocialGaming.h"
#include "game/actors/ActorSupport.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevel.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cSprite9Patch.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/RaceModeHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using Tesk::cWidget;
using Tesk::sGuiVec2;

namespace
{

enum : int32_t
{
    // Child tags 1 to 3 in the star panel belong to the stars, so the limit label takes the next
    // one.
    kTagTimeLimit = 4,
};

// The challenge's bar along the HUD's top: the clock and the time limit stand on it.
constexpr float kBarHeight = 32.0f;

// Our numbers font is drawn for the story's big distance figure; on the bar its lines are shrunk to
// the bar's height so the digits neither spill over it nor run off the screen.
void fitToBar(Tesk::cLabel* label)
{
    const float height = label->getContentSize().y;
    // Only shrinks: a label 64 units high gets scale 0.5, one of 20 keeps 1.
    label->setScale(height > kBarHeight ? kBarHeight / height : 1.0f);
}

// The time a star count still has to beat.
std::string limitText(const sProTrackInfo* info, int32_t stars)
{
    // With no star left there is no time to beat, so dashes stand in for it; missing track data
    // gives the same text.
    if (!info || stars <= 0)
        return "--:--";
    // The limit is the slowest time that still holds the count: with 2 stars shown it is the
    // silver time, with 1 the bronze time.
    return formatRaceTime(stars >= 3 ? info->goldTime : stars == 2 ? info->silverTime : info->bronzeTime);
}

// The sprite comes back without a parent; the caller has to add it to a widget, which then owns
// it.
Tesk::cSprite* makeSprite(const char* image, float x, float y, float scale)
{
    auto* sprite = new Tesk::cSprite(image);
    sprite->setPosition(x, y);
    sprite->setScale(scale);
    return sprite;
}

} // namespace

cGameRaceMode::cGameRaceMode(cRuxGameCallback* callback) : cGameWorldRUX(callback)
{
    setRaceKind(0);
}

cGameRaceMode::~cGameRaceMode()
{
    // Left from the chest panel or the crash banner: the coins the run earned are still paid.
    settleRewards();
}

// Null without game data, so callers must check before reading times or the theme.
const sProTrackInfo* cGameRaceMode::track() const
{
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    return data ? data->getProTrack(trackId()) : nullptr;
}

// Falls back to id 0 when there is no user data.
int32_t cGameRaceMode::trackId() const
{
    const cUserData* progress = cSingleton<cUserData>::mSingleton;
    return progress ? progress->getCurrentProTrack() : 0;
}

std::string cGameRaceMode::leaderboardOf(int32_t trackId)
{
    if (trackId < 0 || trackId > 9)
        return "NOID";
    return "grp.pexaro.protrack" + std::to_string(trackId + 1);
}

// --- hooks ---

cGameRaceMode::sRaceTrack cGameRaceMode::raceTrack() const
{
    return {track(), trackId(), 1, "levels/tracks/pro_level1.lvl"};
}

void cGameRaceMode::start()
{
    cGameWorldRUX::start();
    // A refused start leaves the clock, the car's effects and the star panel untouched.
    if (isRefused())
        return;
    mRaceTime = 0.0f;
    if (const sProTrackInfo* info = track())
        applyThemeEffects(mCar, info->theme.c_str(), true);
    buildStarPanel();
}

void cGameRaceMode::update(float dt)
{
    // The base goes first, so the pause and phase tests below see the state it leaves for this
    // frame.
    cGameWorldRUX::update(dt);
    if (mPaused)
        return;
    // Outside the racing phase the clock stands still, so the results read the time at which the
    // race ended.
    if (mRacePhase == kPhaseRacing)
    {
        mRaceTime += dt;
        updateTimerLabel();
    }
    updateStars();
}

void cGameRaceMode::restart()
{
    cGameWorldRUX::restart();
    // The clock is cleared before the label and stars are redrawn; otherwise the label would show
    // the last run's time.
    mRaceTime = 0.0f;
    updateTimerLabel();
    buildStarPanel();
}

void cGameRaceMode::onRaceEnd(int32_t reason)
{
    cGameWorldRUX::onRaceEnd(reason);
}

void cGameRaceMode::buildHud()
{
    cGameWorldRUX::buildHud();
    // Without an overlay layer no timer is made; updateTimerLabel then finds a null label and does
    // nothing.
    if (!mOverlayLayer)
        return;
    mTimerLabel = new Tesk::cLabel(Tesk::sGuiText(formatTimeMs(0).c_str(), true), "fonts/numbers.fnt");
    fitToBar(mTimerLabel);
    mTimerLabel->setPosition(hudRight() - 100.0f, hudTop() - 14.0f);
    mOverlayLayer->addChild(mTimerLabel, 1);
}

void cGameRaceMode::updateTimerLabel()
{
    if (mTimerLabel)
        mTimerLabel->setText(Tesk::sGuiText(formatRaceTime(mRaceTime).c_str(), true));
}

void cGameRaceMode::buildProgress()
{
    if (!mHudRoot)
        return;
    const float left = hudLeft(), right = hudRight(), top = hudTop();
    if (mProgressContainer)
        mProgressContainer->removeFromParent();
    mProgressContainer = new cWidget();
    mHudRoot->addChild(mProgressContainer, 3);
    auto* bar = new cSprite9Patch("images/minimap_bg.png", sGuiVec2(right - left, kBarHeight));
    // Anchored at the middle of its left edge, the bar starts at the HUD's left; half its height,
    // 16, below the top puts its upper edge flush with the HUD's.
    bar->setAnchorPoint(sGuiVec2(0.0f, 0.5f));
    bar->setPosition(left, top - 16.0f);
    mProgressContainer->addChild(bar, 0);
    mHudRoot->addChild(makeSprite("images/minimap_clock.png", right - 212.0f, top - 16.0f, 1.0f), 10);
}

void cGameRaceMode::buildCounters()
{
    buildCurrencyCounters(*this, mCoinLabel, mCornLabel);
}

void cGameRaceMode::updateCounters()
{
    updateCurrencyCounters(mCoinLabel, mCornLabel);
}

void cGameRaceMode::buildStarPanel()
{
    // Removing the old panel takes its stars, limit label and any copies still falling with it.
    if (mStarPanel)
        mStarPanel->removeFromParent();
    mStarPanel = nullptr;
    if (!mHudRoot)
        return;
    mStarPanel = new cWidget();
    mHudRoot->addChild(mStarPanel, 4);
    const float left = hudLeft(), top = hudTop();
    for (int32_t i = 0; i < 3; ++i)
    {
        // The stars stand at 15, 47 and 79 from the left edge, and the limit text begins at 95.
        const float x = left + 15.0f + 32.0f * float(i);
        mStarPanel->addChild(makeSprite("images/level_star_slot.png", x, top - 16.0f, 0.45f), 1);
        mStarPanel->addChildWithTag(makeSprite("images/level_star.png", x, top - 16.0f, 0.45f), 1, i + 1);
    }
    auto* limit = new Tesk::cLabel(Tesk::sGuiText(limitText(track(), 3).c_str(), true), "fonts/numbers.fnt");
    limit->setAnchorPoint(sGuiVec2(0.0f, 0.5f));
    fitToBar(limit);
    limit->setPosition(left + 95.0f, top - 14.0f);
    mStarPanel->addChildWithTag(limit, 1, kTagTimeLimit);
    // Must match the three visible stars and gold time just built, as updateStars acts only on a
    // difference from this count.
    mShownStars = 3;
}

void cGameRaceMode::updateStars()
{
    const sProTrackInfo* info = track();
    if (!info || !mStarPanel)
        return;
    const int32_t stars = info->getMedal(mRaceTime);
    if (stars == mShownStars)
        return;
    // Tags above the new count go: from 3 stars to 1, tags 2 and 3 fall. A later drop to 0 starts
    // at tag 1 and skips the two already hidden.
    for (int32_t tag = stars + 1; tag <= 3; ++tag)
    {
        cWidget* star = mStarPanel->getChildByTag(tag);
        if (!star || !star->getVisible())
            continue;
        // A copy drops and fades where the star was; the star itself goes at once.
        Tesk::cSprite* falling =
            makeSprite("images/level_star.png", star->getPosition().x, star->getPosition().y, 0.45f);
        // Added without a tag, so the lookup by tag still finds the real star.
        mStarPanel->addChild(falling, 5);
        // The sequence ends by removing the copy, so fallen stars don't pile up in the panel.
        falling->runAction(
            new Tesk::cGuiSequence(Tesk::cGuiLinearBy::create(cWidget::getPropertyPosition(), sGuiVec2(0.0f, -15.0f),
                                                              Tesk::eGuiEase::Linear, 0.5f, 1.0f),
                                   new Tesk::cGuiRemove()));
        falling->runAction(
            Tesk::cGuiLinearTo::create(cWidget::getPropertyOpacity(), 0.0f, Tesk::eGuiEase::Linear, 0.5f, 1.0f));
        star->setVisible(false);
    }
    // Sounds once per change of the count, even when several stars fall together.
    playSound("sounds/staroff.wav", 0.85f);
    if (auto* limit = getDirectChildAs<Tesk::cLabel>(mStarPanel, kTagTimeLimit))
        limit->setText(Tesk::sGuiText(limitText(info, stars).c_str(), true));
    mShownStars = stars;
}

void cGameRaceMode::fillResults(cWidget* panel, int32_t reason)
{
    // No panel means nothing is stored or reported either, as all of that happens below.
    if (!panel)
        return;
    const sGuiVec2 size = panel->getContentSize();
    const float w = size.x, h = size.y;
    // The crash title is the default; a finish replaces it.
    auto* title = new Tesk::cLabel("CRASHED", "fonts/font.fnt");
    title->setPosition(w / 2.0f, h - 30.0f);
    panel->addChild(title, 1);
    for (int32_t i = 0; i < 3; ++i)
        panel->addChild(makeSprite("images/level_star_slot.png", w / 2.0f + 125.0f * float(i - 1), h - 130.0f, 2.0f),
                        1);

    const sProTrackInfo* info = track();
    cUserData* progress = cSingleton<cUserData>::mSingleton;
    if (reason == kEndFinished)
    {
        // A finish slower than bronze earns 0 stars, and so does one without track data; both read
        // as out of time.
        const int32_t stars = info ? info->getMedal(mRaceTime) : 0;
        title->setText(stars > 0 ? "COMPLETED" : "OUT OF TIME");
        for (int32_t i = 0; i < stars; ++i)
            panel->addChild(makeSprite("images/level_star.png", w / 2.0f + 125.0f * float(i - 1), h - 130.0f, 2.0f), 2);

        const int32_t id = trackId();
        // Stored before the best time is read back, so the BEST line already counts this run.
        // Without user data nothing is a new best and this run's time is shown.
        const bool newBest = progress && progress->setProTrackTime(id, mRaceTime);
        const float best = progress ? progress->getProTrackTime(id) : mRaceTime;
        auto* time = new Tesk::cLabel(Tesk::sGuiText(formatRaceTime(mRaceTime).c_str(), true), "fonts/font_small.fnt");
        time->setPosition(w / 2.0f, h - 210.0f);
        panel->addChild(time, 1);
        auto* bestLabel =
            new Tesk::cLabel(Tesk::formatGuiText("BEST: %s", formatRaceTime(best).c_str()), "fonts/font_small.fnt");
        bestLabel->setPosition(w / 2.0f, h - 255.0f);
        bestLabel->setColor(Tesk::sGuiColor3f(1.0f, 216.0f / 255.0f, 0.0f));
        panel->addChild(bestLabel, 1);

        if (newBest)
        {
            auto* badge = makeSprite("images/new_best.png", w / 2.0f + 175.0f, h - 210.0f, 0.65f);
            badge->setOpacity(0.0f);
            panel->addChild(badge, 1);
            // One round is half a second hidden and half a second shown; 1000 rounds keep the
            // badge blinking for about 1000 seconds after the first 1.2.
            auto* blink = new Tesk::cGuiSequence(
                new Tesk::cGuiDelay(0.5f), Tesk::cGuiSet::create(cWidget::getPropertyOpacity(), 1.0f),
                new Tesk::cGuiDelay(0.5f), Tesk::cGuiSet::create(cWidget::getPropertyOpacity(), 0.0f));
            badge->runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(1.2f), new Tesk::cGuiRepeat(1000, blink)));
            // The replay is saved before the ghost is loaded, so the ghost can come from this run.
            saveReplay();
            loadGhost();
            if (cSocialGaming* social = cSingleton<cSocialGaming>::mSingleton)
            {
                // Milliseconds; a clock beyond the int range stops at its end.
                const double ms = std::min(std::floor(double(mRaceTime) * 1000.0 + 0.5), 2147483647.0);
                // Rounded to the nearest millisecond: 12.3456 s is sent as 12346. The cap above
                // matters because converting a double beyond int's range is undefined.
                social->reportScore(leaderboardOf(id).c_str(), int(ms), 1);
            }
        }
    }
    // Comes after the storing above, so the logged best time includes this run.
    logResult(reason);
    if (cAchievementManager* achievements = cSingleton<cAchievementManager>::mSingleton)
        achievements->reportCompleted();
}

void cGameRaceMode::logResult(int32_t reason) const
{
    const sProTrackInfo* info = track();
    const std::string shown = formatRaceTime(mRaceTime);
    const cUserData* progress = cSingleton<cUserData>::mSingleton;
    // The HUD's counter shows the coins held; a challenge track has no coins of its own, so what a
    // run adds to them is its jumps' pay.
    const unsigned held = progress ? unsigned(progress->getCurrency(eCurrency::Coins)) : 0u;
    if (reason != kEndFinished)
    {
        Tesk::logMessage(Tesk::kLogInfo,
                         "Challenge: track %d crashed at %s, nothing stored; %d coins in the run, the player holds %u",
                         trackId(), shown.c_str(), int(mRunCoins), held);
        return;
    }
    // Without user data the best time is logged as -1.
    const float best = progress ? progress->getProTrackTime(trackId()) : -1.0f;
    Tesk::logMessage(Tesk::kLogInfo,
                     "Challenge: track %d finished in %s with %d of 3 stars, best time %s (%.4f s); %d coins in the "
                     "run, the player holds %u",
                     trackId(), shown.c_str(), info ? info->getMedal(mRaceTime) : 0, formatRaceTime(best).c_str(),
                     double(best), int(mRunCoins), held);
}
