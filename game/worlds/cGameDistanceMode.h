#pragma once

#include "game/worlds/cGameWorldRUX.h"

struct sTrackInfo;
class cFuelGaugeWindow;
namespace Tesk
{
class cLabel;
class cSprite;
} // namespace Tesk

// The race of the story tracks: drive as far as the fuel carries the car. The run ends when the car
// crashes, stands still with an empty tank or crosses the finish line; the best distance of the
// track is kept, a new best is celebrated on the HUD and raced again as the ghost of later runs.
// The track is the player's current story track. Widgets are owned by the GUI tree; the mode keeps
// plain pointers and forgets one when it removes the widget.
class cGameDistanceMode : public cGameWorldRUX
{
public:
    explicit cGameDistanceMode(cRuxGameCallback* callback);
    ~cGameDistanceMode() override;

    void start() override;
    void update(float dt) override;
    void restart() override;
    void updateGhost(float dt) override;
    void fillResults(Tesk::cWidget* panel, int32_t reason) override;
    void checkRaceEnd() override;
    void onRaceEnd(int32_t reason) override;
    void buildHud() override;
    void buildCounters() override;
    void updateCounters() override;

    void updateFuelGauge(float dt);
    void updateDistance();
    // The progress bar's trophy at the best distance.
    void placeTrophyMarker();

    // How fast a ghost `gap` metres ahead plays: full speed up to 20 m, then slower, down to a tenth
    // from 47 m on, so that it waits for a player who falls far behind.
    static float ghostPlaybackSpeed(float gap);

    bool isOutOfFuel() const { return mOutOfFuel; }
    float getRunDistance() const { return mRunDistance; }
    float getRunBest() const { return mBestDistance; }
    bool hasNewBest() const { return mNewBest; }
    bool hadNoEarlierBest() const { return mNoEarlierBest; }
    Tesk::cLabel* getLowFuelLabel() const { return mLowFuelLabel; }
    Tesk::cLabel* getDistanceLabel() const { return mDistanceLabel; }
    Tesk::cSprite* getNewBestBadge() const { return mNewBestBadge; }
    cFuelGaugeWindow* getFuelGauge() const { return mFuelGauge; }

protected:
    sRaceTrack raceTrack() const override;

private:
    // The catalog record of the current story track, or null.
    const sTrackInfo* track() const;
    int32_t trackId() const;

    bool mOutOfFuel = false;
    Tesk::cLabel* mLowFuelLabel = nullptr;
    cFuelGaugeWindow* mFuelGauge = nullptr;
    Tesk::cLabel* mCornLabel = nullptr;
    Tesk::cLabel* mCoinLabel = nullptr;
    float mRunDistance = 0.0f;
    float mBestDistance = 0.0f;
    Tesk::cLabel* mDistanceLabel = nullptr;
    bool mNewBest = false;
    Tesk::cSprite* mNewBestBadge = nullptr;
    bool mNoEarlierBest = false;
};
