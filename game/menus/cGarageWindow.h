#pragma once

#include "engine/core/VectorMath.h"
#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>
#include <string>

class IDock;
class IGarageHub;
class cMessageBox;
struct sRewardInfo;

namespace Tesk
{
struct sGuiEvent;
}

// The thin overlay of the farm hub ("garage"): the farm itself is the 3D world behind it, whose hot
// spots (track board, wardrobe, garage, challenge board) open the other windows when tapped. The
// window names those spots with floating labels and pulsing circles that follow them on screen, and
// while a step of the player's progress is due it points at the step's spot (a guide popup once per
// step, the tapping finger before the first race); back leads to the main menu. Presenting the
// rewards that races earned is the reward part's (cGarageWindow_rewards.cpp): one banner a reward,
// a tap, the farm stages it, then the next; at the end the farm's progress, the end-game screen at
// 100 %, the cars won on challenge tracks and the bonus car.
//
// Children by tag: label i 16 + i, circle i 20 + i, finger 24 (all at z 0), progress label 25 (on the
// progress box, z 100), reward banner 26 (z 0), bonus car button 30 (z 1); on the GUI root the tap
// catcher (tag 9) and the end-game screen (tag 29), on top. Main thread only.
class cGarageWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    static constexpr int32_t kHotSpotCount = 4;
    static constexpr int32_t kLabelTag = 16;
    static constexpr int32_t kCircleTag = 20;
    static constexpr int32_t kFingerTag = 24;
    static constexpr int32_t kProgressLabelTag = 25;
    static constexpr int32_t kBannerTag = 26;
    static constexpr int32_t kBonusCarTag = 30;
    static constexpr int32_t kTapCatcherTag = 9;
    static constexpr int32_t kEndGameTag = 29;
    // The bonus car, and the challenge tracks whose medal gives their bonus car, in order.
    static constexpr int32_t kBonusVehicle = 9;
    static constexpr int32_t kChallengeCarTracks[4] = {2, 5, 7, 9};
    // Seconds the labels stay without a guide, and their fade.
    static constexpr float kLabelSeconds = 3.0f;
    static constexpr float kLabelFade = 0.5f;

    // A farm spot the window names: its label, the point in the farm and where the label stands
    // above the point (window units).
    struct sHotSpot
    {
        const char* label;
        Tesk::float3 point;
        Tesk::sGuiVec2 offset;
    };
    static const sHotSpot kHotSpots[kHotSpotCount];
    // Where the finger taps before the first race: the track board.
    static const Tesk::float3 kFingerPoint;

    // The dock may be null (no farm, nothing opens). fromMainMenu: there was no window before or it
    // was the main menu.
    cGarageWindow(IDock* dock, bool fromMainMenu);
    ~cGarageWindow() override;

    void show() override;
    void hide(bool remove) override;
    void build() override;
    void onBack() override;
    std::string getTitle() override { return ""; }
    Tesk::cWidget* getWidget() override { return this; }
    void onWorldTapped() override { showGuide(); }

    // Picks the first due step of the player's progress (its guide box once per configuration key)
    // and labels its spot, or every spot when none is due.
    void showGuide();
    // The spot the guide points at, -1 for none.
    int32_t getGuideSpot() const { return mGuideSpot; }
    float getLabelTime() const { return mLabelTime; }
    bool isTracking() const { return mTracking; }
    // Where a farm point lies in the window's units; false when it is behind the farm's camera (or
    // there is no farm).
    bool project(const Tesk::float3& point, Tesk::sGuiVec2& out);

    // The reward part: a pending reward put on show (false: none); the end of the presentation;
    // a challenge car's message (false: none due).
    bool presentNextReward();
    void finishRewards();
    bool checkChallengeCars();
    // The farm delivers the vehicle, the progress keeps it, and the car spot shows it.
    void giveCar(int32_t vehicleId);
    const sRewardInfo* getCurrentReward() const { return mCurrentReward; }
    const sRewardInfo* getPreviousReward() const { return mPreviousReward; }
    int32_t getShownProgress() const { return mShownProgress; }
    int32_t getSkinStep() const { return mSkinStep; }
    bool isWaitingForTap() const { return mWaitingForTap; }
    int32_t getPendingChallengeCar() const { return mPendingChallengeCar; }
    // The tap catcher's and the end-game screen's handlers (every event is theirs).
    bool onTapCatcherEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event);
    bool onEndGameEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event);

private:
    IGarageHub* world() const;
    void subscribe();
    void showBanner(const std::string& text);
    void showBonusCarButton();
    void onBonusCarClicked(Tesk::cWidget* button);
    void onBonusCarAnswer(cMessageBox* box);
    void onChallengeCarAnswer(cMessageBox* box);
    void showProgressBox();
    void countProgress(float dt);
    void openEndGame();
    // The farm's events, and the steps of a presentation that follow them.
    void onRewardStaged();
    void onViewReady();
    void showNextSkin(float dt);
    void finishView(float dt);
    void startTracking();
    void stopTracking();
    void trackHotSpots(float dt);
    void addLabel(int32_t index, const Tesk::sGuiVec2& at);
    void addFinger(const Tesk::sGuiVec2& at);

    IDock* mDock;
    int32_t mGuideSpot = -1;
    float mLabelTime = 0.0f;
    bool mFromMainMenu;
    bool mTracking = false;

    // The reward part.
    const sRewardInfo* mCurrentReward = nullptr;
    const sRewardInfo* mPreviousReward = nullptr;
    int32_t mShownProgress = -1;
    int32_t mSkinStep = 0;
    bool mWaitingForTap = false;
    int32_t mPendingChallengeCar = -1;
    // A staging this window asked for has not answered yet; its view has not come back yet.
    bool mStaging = false;
    bool mAwaitingView = false;
    // The farm whose events the window listens to.
    const IGarageHub* mSubscribedWorld = nullptr;
    // The progress label's count and its goal.
    int32_t mProgressCount = 0;
    int32_t mProgressStart = 0;
    float mProgressElapsed = 0.0f;
    int32_t mProgressGoal = 0;
};
