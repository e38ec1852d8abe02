#pragma once

#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>
#include <string>
#include <vector>

// One Game Center achievement and the player's progress towards it.
struct sAchievement
{
    int32_t key = 0;    // the game event that feeds it
    int32_t target = 0; // counter value that completes it
    int32_t counter = 0;
    bool perRace = false;        // the counter restarts at every race start
    int32_t state = 0;           // 0 open, 1 completed and not yet reported, 2 reported
    std::string id;              // Game Center identifier
    bool reportWhenDone = false; // only completion is reported, as 100 percent

    sAchievement(int32_t eventKey, int32_t targetValue, const char* identifier, bool race, bool whenDone)
        : key(eventKey), target(targetValue), perRace(race), id(identifier), reportWhenDone(whenDone)
    {}
};

// Counts progress towards the game's achievements from game events, keeps the counters per Game
// Center player in the configuration ("Achievement%dCounter_%s" and "Achievement%dFinished_%s",
// d the achievement's number, s the player id) and reports progress and completion through the
// Game Center layer. One instance (cSingleton<cAchievementManager>::mSingleton), created by the
// splash state after the Game Center layer. Main thread only.
class cAchievementManager : public cSingleton<cAchievementManager>, public Tesk::cWeakPtrBase
{
public:
    // Event keys.
    enum : int32_t
    {
        kKeyBronzeCoin = 0,
        kKeySilverCoin = 1,
        kKeyGoldCoin = 2,
        kKeyFuel = 3,
        kKeyUpgrade = 4,
        kKeyFullUpgrade = 5,
        kKeyFirstTrack = 6, // story track t finished: key 6 + t, t 0 .. 11
        kKeyPerfectLanding = 18,
        kKeyMaxCoins = 19,
        kStoryTracks = 12,
    };

    // Listens to the Game Center layer's user-changed event (when the layer exists).
    cAchievementManager();
    ~cAchievementManager() override;
    cAchievementManager(const cAchievementManager&) = delete;
    cAchievementManager& operator=(const cAchievementManager&) = delete;

    // The game's 25 achievements in table order, then load.
    void createAchievements();
    // A new Game Center player: their counters, then every counter to Game Center.
    void onPlayerAuthenticated();
    // Counters and states of the current player from the configuration (nothing without the Game
    // Center layer).
    void load();
    void save();

    void addProgress(int32_t key, int32_t amount);
    void setProgress(int32_t key, int32_t value);
    // Story track t (0 .. 11) finished. Any other id is ignored: 6 + t would reach the keys of other
    // achievements.
    void setTrackFinished(int32_t trackId);
    void resetRaceProgress();
    void reportCompleted();
    void reportAll();

    const std::vector<sAchievement>& getAchievements() const { return mAchievements; }

private:
    // Calls visit(config, record, counter key, state key) for every record, for the current player;
    // nothing without the Game Center layer or the configuration.
    template <class Visit> void forEachStored(Visit visit);

    std::vector<sAchievement> mAchievements;
};
