#pragma once

#include "game/worlds/cGameWorldRUX.h"

#include <string>

struct sProTrackInfo;
namespace Tesk
{
class cLabel;
} // namespace Tesk

// The race of the challenge tracks: the player drives against the clock, without fuel. Three stars
// stand for the gold, silver and bronze times and fall away while the clock passes them; a finish
// stores a better time, races it again as the ghost and sends it to the track's leaderboard. The
// track is the player's current challenge track. Widgets are owned by the GUI tree.
class cGameRaceMode : public cGameWorldRUX
{
public:
    explicit cGameRaceMode(cRuxGameCallback* callback);
    ~cGameRaceMode() override;

    void start() override;
    void update(float dt) override;
    void restart() override;
    void fillResults(Tesk::cWidget* panel, int32_t reason) override;
    void onRaceEnd(int32_t reason) override;
    void buildHud() override;
    void buildProgress() override;
    void updateProgress() override {}
    void buildCounters() override;
    void updateCounters() override;

    void buildStarPanel();
    void updateTimerLabel();
    void updateStars();

    // The leaderboard of a challenge track: "grp.pexaro.protrack1" to "grp.pexaro.protrack10" for
    // ids 0 to 9, "NOID" for any other.
    static std::string leaderboardOf(int32_t trackId);

    float getRaceTime() const { return mRaceTime; }
    void setRaceTime(float seconds) { mRaceTime = seconds; }
    int32_t getShownStars() const { return mShownStars; }
    Tesk::cLabel* getTimerLabel() const { return mTimerLabel; }
    Tesk::cWidget* getStarPanel() const { return mStarPanel; }

protected:
    sRaceTrack raceTrack() const override;

private:
    const sProTrackInfo* track() const;
    int32_t trackId() const;
    // One line for the log: how the run ended and what was stored.
    void logResult(int32_t reason) const;

    float mRaceTime = 0.0f;
    Tesk::cLabel* mTimerLabel = nullptr;
    Tesk::cLabel* mCoinLabel = nullptr;
    Tesk::cLabel* mCornLabel = nullptr;
    Tesk::cWidget* mStarPanel = nullptr;
    int32_t mShownStars = 3;
};
