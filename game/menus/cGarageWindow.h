#pragma once

#include "engine/core/VectorMath.h"
#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>
#include <string>

class IDock;
class IGarageHub;

// The thin overlay of the farm hub ("garage"): the farm itself is the 3D world behind it, whose hot
// spots (track board, wardrobe, garage, challenge board) open the other windows when tapped. The
// window names those spots with floating labels and pulsing circles that follow them on screen, and
// while a step of the player's progress is due it points at the step's spot (a guide popup once per
// step, the tapping finger before the first race); back leads to the main menu. Presenting the
// rewards that races earned is the reward part's (presentNextReward, finishRewards and
// checkChallengeCars, here in their first form).
//
// Children by tag: label i 16 + i, circle i 20 + i, finger 24 (all at z 0). Main thread only.
class cGarageWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    static constexpr int32_t kHotSpotCount = 4;
    static constexpr int32_t kLabelTag = 16;
    static constexpr int32_t kCircleTag = 20;
    static constexpr int32_t kFingerTag = 24;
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

private:
    IGarageHub* world() const;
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
};
