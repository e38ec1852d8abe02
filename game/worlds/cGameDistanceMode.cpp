/*
 * Runs a race limited by fuel and scored by distance, on top of the base race world. Each frame
 * update burns fuel, then refreshes the gauge and raises the run's distance, and with it the best
 * once that is passed. checkRaceEnd adds the empty tank to the base's ways to end a run, and
 * onRaceEnd stores the best. fillResults then shows the outcome and uses the new-best flag to
 * decide whether the run is saved as the ghost. start and restart both reread the stored best,
 * which must happen before distances are compared again.
 */
#include "game/worlds/cGameDistanceMode.h"

#include "engine/core/cLogger.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevel.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cFuelGaugeWindow.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/RaceModeHud.h"
#include "game/worlds/cHints.h"

#include <algorithm>
#include <cstdio>
#include <string>

using Tesk::cWidget;
using Tesk::sGuiVec2;

namespace
{

// The tank is 0..100; below a fifth of it the HUD warns.
constexpr float kLowFuelLevel = 0.2f;
// Coasting burns a quarter of what the held gas pedal burns.
constexpr float kCoastFuelShare = 0.25f;
// The run ends on an empty tank once the car is slower than this (m/s).
constexpr float kOutOfFuelSpeed = 1.0f;

Tesk::cGuiFiniteTimeAction* opacityTo(float opacity, float duration)
{
    return Tesk::cGuiLinearTo::create(cWidget::getPropertyOpacity(), opacity, Tesk::eGuiEase::Linear, duration, 1.0f);
}

// After the delay the widget shows at once and shakes a little: the result panel's pop.
void popInAfter(cWidget* widget, float delay, float shakeSeconds, float amplitude)
{
    // The caller sets the opacity to 0 beforehand; otherwise the widget would already be visible
    // during the delay.
    widget->runAction(
        new Tesk::cGuiSequence(new Tesk::cGuiDelay(delay), Tesk::cGuiSet::create(cWidget::getPropertyOpacity(), 1.0f),
                               cGuiRandomBy::create(cWidget::getPropertyPosition(), shakeSeconds, amplitude)));
}

} // namespace

cGameDistanceMode::cGameDistanceMode(cRuxGameCallback* callback) : cGameWorldRUX(callback)
{
    // Turns on the fuel parts of the help popup.
    setRaceKind(2);
}

cGameDistanceMode::~cGameDistanceMode()
{
    // Left from the chest panel or the crash banner: the coins the run earned are still paid.
    settleRewards();
}

const sTrackInfo* cGameDistanceMode::track() const
{
    // Null without a catalog as well as for a track it lacks, so callers test the result.
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    return data ? data->getTrack(trackId()) : nullptr;
}

int32_t cGameDistanceMode::trackId() const
{
    const cUserData* progress = cSingleton<cUserData>::mSingleton;
    // Without player progress the first index, 0, stands in.
    return progress ? progress->getCurrentTrack() : 0;
}

// --- hooks ---

cGameDistanceMode::sRaceTrack cGameDistanceMode::raceTrack() const
{
    return {track(), trackId(), 0, "levels/tracks/level1.lvl"};
}

void cGameDistanceMode::start()
{
    cGameWorldRUX::start();
    // A refused race gets no gauge, no best and no theme effects from this mode.
    if (isRefused())
        return;
    if (mHudRoot)
    {
        mFuelGauge = new cFuelGaugeWindow();
        mFuelGauge->build("images/fuel_gauge_bg.png", "images/fuel_gauge_pin.png", mCar ? mCar->mDurability : 0);
        mFuelGauge->setPosition(480.0f, 26.0f);
        mHudRoot->addChild(mFuelGauge, 1);
        mFuelGauge->setFuel(1.0f, 1.0f);
    }
    // Read before the first updateDistance: against a best of 0, any distance at all would count
    // as a new best. A stored 0 means the track has no earlier result.
    mBestDistance = getBestDistance();
    mNoEarlierBest = mBestDistance == 0.0f;
    mNewBest = false;
    if (const sTrackInfo* info = track())
        applyThemeEffects(mCar, info->theme.c_str(), false);
    updateDistance();
}

void cGameDistanceMode::update(float dt)
{
    // Set before the base update runs, so an empty tank takes away gas and brake alike, whatever
    // the player holds. The burn below reads -1 as a gas pedal that is not held.
    if (mFuel <= 0.0f)
        mGasInput = mBrakeInput = -1;
    else
        mOutOfFuel = false;
    cGameWorldRUX::update(dt);
    if (mPaused)
        return;
    if (mRacePhase == kPhaseRacing && mCar)
    {
        // mFuelRate is fuel per second at full gas. At a rate of 2 and time scale 1, a held pedal
        // empties the full tank of 100 in 50 s and coasting takes 200 s. Scaling dt makes slowed
        // time burn less.
        const float use = mCar->mFuelRate * dt * mTimeScaleRequest;
        mFuel -= mGasInput != -1 ? use : use * kCoastFuelShare;
        if (mFuel <= 0.0f)
        {
            // Held at exactly 0, so the gauge gets no negative level and the next frame's test for
            // an empty tank succeeds.
            mFuel = 0.0f;
            mOutOfFuel = true;
        }
    }
    updateFuelGauge(dt);
    if (mRacePhase == kPhaseRacing)
        updateDistance();
}

void cGameDistanceMode::updateFuelGauge(float dt)
{
    const float level = mFuel / 100.0f;
    if (mFuelGauge)
    {
        mFuelGauge->setFuel(level, dt);
        if (mCar)
            mFuelGauge->setDamageCount(mCar->mDurability);
    }
    // The label is built once and kept while the level stays low. At exactly a fifth neither
    // branch runs, so whatever is shown stays.
    if (level < kLowFuelLevel && !mLowFuelLabel && mHudRoot)
    {
        mLowFuelLabel = new Tesk::cLabel("LOW FUEL", "fonts/font_small.fnt");
        mLowFuelLabel->setColor(Tesk::sGuiColor3f(1.0f, 0.0f, 0.0f));
        mLowFuelLabel->setPosition(480.0f, 75.0f);
        mHudRoot->addChild(mLowFuelLabel, 2);
        // One blink takes 0.3 s, so 5000 of them last 1500 s, or 25 minutes.
        mLowFuelLabel->runAction(
            new Tesk::cGuiRepeat(5000, new Tesk::cGuiSequence(opacityTo(0.0f, 0.15f), opacityTo(1.0f, 0.15f))));
    }
    else if (level > kLowFuelLevel && mLowFuelLabel)
    {
        // The pointer is cleared together with the removal; otherwise the next low tank would not
        // build a new label.
        mLowFuelLabel->removeFromParent();
        mLowFuelLabel = nullptr;
    }
}

void cGameDistanceMode::updateDistance()
{
    // A car behind the start counts as 0, and the run keeps its furthest point: reversing from 120
    // m to 100 m leaves 120 m.
    const float d = std::max(getCarDistance(), 0.0f);
    if (d > mRunDistance)
    {
        mRunDistance = d;
        if (mDistanceLabel)
            mDistanceLabel->setText(Tesk::formatGuiText("%.1fM", mRunDistance));
    }
    if (mRunDistance > mBestDistance)
    {
        // The best now follows the run, so this block runs again at each further gain. Only the
        // missing badge limits the pop and the driver's cheer to once per run.
        mBestDistance = mRunDistance;
        mNewBest = true;
        if (mTrophyMarker)
            mTrophyMarker->setVisible(false);
        if (!mNewBestBadge && mOverlayLayer)
        {
            mNewBestBadge = new Tesk::cSprite("images/new_best.png");
            mNewBestBadge->setPosition((hudLeft() + hudRight()) * 0.5f, hudTop() - 73.0f);
            mNewBestBadge->setScale(0.5f);
            mOverlayLayer->addChild(mNewBestBadge, 1);
            popInWidget(mNewBestBadge);
            // A first run of a track beats nothing worth a cheer.
            if (mNoEarlierBest)
                mNewBestBadge->setVisible(false);
            else if (mCar)
                mCar->showDriverEmote(4, 3.0f);
        }
    }
    placeTrophyMarker();
}

void cGameDistanceMode::placeTrophyMarker()
{
    // Distance plus the start's z gives a z position, taken as a share of the track length. With
    // start z 20, best 480 and length 1000 the share is 0.5: on a bar from 0 to 960 the marker
    // lands at 480 - 16 = 464. The length test also keeps the division from a zero.
    if (mTrophyMarker && mTrackLength > 0.0f)
        mTrophyMarker->setPosition(
            hudLeft() + (mBestDistance + mStartPosition.z) / mTrackLength * (hudRight() - hudLeft()) - 16.0f,
            hudTop() - 16.0f);
}

void cGameDistanceMode::buildHud()
{
    cGameWorldRUX::buildHud();
    // Without an overlay mDistanceLabel stays null, which is why its users test it.
    if (!mOverlayLayer)
        return;
    mDistanceLabel = new Tesk::cLabel("0.0M", "fonts/numbers.fnt");
    mDistanceLabel->setPosition((hudLeft() + hudRight()) * 0.5f, hudTop() - 50.0f);
    mOverlayLayer->addChild(mDistanceLabel, 1);
}

void cGameDistanceMode::buildCounters()
{
    buildCurrencyCounters(*this, mCoinLabel, mCornLabel);
}

void cGameDistanceMode::updateCounters()
{
    updateCurrencyCounters(mCoinLabel, mCornLabel);
}

void cGameDistanceMode::checkRaceEnd()
{
    // The base goes first: if it ends the run, the phase is no longer racing and the fuel test is
    // skipped, so a run ends for one reason.
    cGameWorldRUX::checkRaceEnd();
    if (mRacePhase != kPhaseRacing || mFuel > 0.0f || !mCar || !mCar->getCarModel())
        return;
    // An empty tank alone does not end the run. A car that runs dry at 15 m/s may roll on and gain
    // distance until it drops below the limit. The speed covers all directions, so a falling car
    // is not taken as standing still.
    if (mCar->getCarModel()->getLinearVelocity().length() < kOutOfFuelSpeed)
    {
        // Leaving the racing phase makes the next call return at the test above, so the end is
        // handled once.
        mRacePhase = kPhaseFinished;
        onRaceEnd(kEndOutOfFuel);
        finishRace(kEndOutOfFuel);
    }
}

void cGameDistanceMode::onRaceEnd(int32_t reason)
{
    cGameWorldRUX::onRaceEnd(reason);
    if (reason == kEndFinished)
    {
        // The finish gate stands where the level put it: the whole track is from gate to gate.
        mRunDistance = mBestDistance = mFinishPosition.z - mStartPosition.z;
        if (mDistanceLabel)
            mDistanceLabel->setText(Tesk::formatGuiText("%.1fM", mRunDistance));
    }
    // Done for each way of ending. Short of the finish, mBestDistance is the stored best or the
    // run that beat it: with 300 m stored, a crash at 200 m hands back 300 m.
    storeBestDistance(mBestDistance);
    // One line per run: what a maintainer reading a player's log wants to know about it.
    static const char* const kHow[3] = {"a crash", "an empty tank", "the finish"};
    const cUserData* user = cSingleton<cUserData>::mSingleton;
    Tesk::logMessage(Tesk::kLogInfo,
                     "Race: track %d ended by %s at %.1f m (stored best %.1f m), fuel %.1f, %d coins in the run; "
                     "the player holds %u coins and %u corn",
                     int(trackId()), reason >= kEndCrashed && reason <= kEndFinished ? kHow[reason] : "?", mRunDistance,
                     getBestDistance(), mFuel, int(mRunCoins),
                     user ? unsigned(user->getCurrency(eCurrency::Coins)) : 0u,
                     user ? unsigned(user->getCurrency(eCurrency::Corn)) : 0u);
}

float cGameDistanceMode::ghostPlaybackSpeed(float gap)
{
    // Also covers a ghost behind the player, whose gap is negative.
    if (gap < 20.0f)
        return 1.0f;
    // At 35 m this gives 1 - 15/30 = 0.5; at 50 m it would reach 0 and stop the ghost, so the
    // clamp holds it at 0.1.
    return std::clamp(1.0f - (gap - 20.0f) / 30.0f, 0.1f, 1.0f);
}

void cGameDistanceMode::updateGhost(float dt)
{
    // A ghost without frames has no pose to measure from.
    if (!mGhost || mGhost->getFrameCount() == 0 || !mCar)
        return;
    // Measured along z only, the axis the run's distance uses. The speed is set anew at each call,
    // so the ghost returns to full speed as the player closes in.
    const float gap = mGhost->getPose().z - mCar->getChassisPosition().z;
    mGhost->mPlaybackSpeed = ghostPlaybackSpeed(gap);
}

void cGameDistanceMode::fillResults(cWidget* panel, int32_t reason)
{
    if (!panel)
        return;
    const sGuiVec2 size = panel->getContentSize();
    const float w = size.x, h = size.y;
    static const char* const kTitles[3] = {"CRASHED", "OUT OF FUEL", "TRACK FINISHED"};
    // An unknown reason is shown as a crash, which keeps the index inside the title table.
    const int32_t kind = reason >= kEndCrashed && reason <= kEndFinished ? reason : kEndCrashed;
    auto* title = new Tesk::cLabel(kTitles[kind], "fonts/font.fnt");
    title->setPosition(w / 2.0f, h - 30.0f);
    panel->addChild(title, 1);

    std::string hint;
    if (const cHints* hints = cSingleton<cHints>::mSingleton)
        hint = kind == kEndCrashed     ? hints->getCrashHint()
               : kind == kEndOutOfFuel ? hints->getFuelHint()
                                       : hints->getFinishHint();
    auto* hintLabel = new Tesk::cMultiLabel(Tesk::formatGuiText("#FFB626HINT:#FFFFFF%s", hint.c_str()),
                                            "fonts/font_small.fnt", 1100.0f);
    hintLabel->setScale(0.65f);
    hintLabel->setPosition(w / 2.0f, 30.0f);
    panel->addChild(hintLabel, 1);

    cAchievementManager* achievements = cSingleton<cAchievementManager>::mSingleton;
    const int32_t id = trackId();
    // Tracks 0 to 11 map to achievements 6 to 17, so finishing track 3 sets number 9. This tests
    // the reason itself, not the fallback kind.
    if (reason == kEndFinished && id >= 0 && id <= 11 && achievements)
        achievements->setProgress(6 + id, 1);

    auto* distance = new Tesk::cLabel(Tesk::formatGuiText("DISTANCE: %.1fm", mRunDistance), "fonts/font_small.fnt");
    distance->setPosition(w / 2.0f, h - 100.0f);
    panel->addChild(distance, 1);

    auto* coins = new Tesk::cLabel(Tesk::formatGuiText("\x01%d", int(mRunCoins)), "fonts/font_small.fnt");
    coins->setPosition(w / 2.0f, h - 220.0f);
    coins->setScale(1.3f);
    // Hidden until its pop at 1.6 s; the new-best badge follows at 2.04 s.
    coins->setOpacity(0.0f);
    panel->addChild(coins, 1);
    popInAfter(coins, 1.6f, 0.3f, 6.0f);

    if (mNewBest)
    {
        // The badge's row is under the distance's; our badge is taller than the 35 units between
        // the two rows leave, so it keeps a few units of air below the distance's line.
        constexpr float kRowGap = 4.0f;
        auto* badge = new Tesk::cSprite("images/new_best.png");
        const float clear =
            distance->getPosition().y - 0.5f * (distance->getContentSize().y + badge->getContentSize().y);
        // Smaller y is lower on the panel. With the distance at h - 100 and heights of 30 and 60,
        // clear is h - 145 and the badge goes to h - 149; a badge 20 high would stay at h - 135.
        badge->setPosition(w / 2.0f, std::min(h - 135.0f, clear - kRowGap));
        badge->setOpacity(0.0f);
        panel->addChild(badge, 1);
        popInAfter(badge, 2.04f, 0.3f, 6.0f);
        // Saving comes before loading, so that the ghost of the next run is the one that has just
        // set the best.
        saveReplay();
        loadGhost();
    }
    // Comes after setProgress, so a track finished in this run is already counted.
    if (achievements)
        achievements->reportCompleted();
}

void cGameDistanceMode::restart()
{
    cGameWorldRUX::restart();
    mOutOfFuel = false;
    // The run's distance only ever rises while driving, so without this reset the old value would
    // stand until the car passed it again.
    mRunDistance = 0.0f;
    mBestDistance = getBestDistance();
    mNoEarlierBest = mBestDistance == 0.0f;
    // The best may have moved in the run that ended: the marker shows the new one before the next
    // run's first frame.
    placeTrophyMarker();
    if (mDistanceLabel)
        mDistanceLabel->setText(Tesk::formatGuiText("%.1fM", 0.0f));
    mNewBest = false;
    if (mFuelGauge && mCar)
        mFuelGauge->setDamageCount(mCar->mDurability);
    if (mNewBestBadge)
    {
        // Clearing the pointer lets the next run build its own badge and cheer again.
        mNewBestBadge->removeFromParent();
        mNewBestBadge = nullptr;
    }
}
