/*
 * Counts the player's progress towards a fixed table of achievements, keeps it per player in the
 * configuration and reports it to Game Center. Progress calls only change counters and states in
 * memory; reportCompleted sends the results and saves them. A state goes from 0 (open) to 1
 * (reached, not yet reported) to 2 (reported), and an achievement that has left 0 takes no more
 * progress. When the player changes, the stored values are loaded again and sent. Without the Game
 * Center object nothing is loaded, saved or reported.
 */
#include "game/data/cAchievementManager.h"

#include "engine/core/cConfig.h"
#include "engine/platform/net/cSocialGaming.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{

cSocialGaming* gameCenter()
{
    return cSingleton<cSocialGaming>::mSingleton;
}

// The configuration key of one achievement's value for a player; at most 127 characters.
std::string achievementKey(size_t number, const char* what, const std::string& player)
{
    char key[128];
    std::snprintf(key, sizeof(key), "Achievement%d%s_%s", int(number), what, player.c_str());
    return key;
}

} // namespace

cAchievementManager::cAchievementManager()
{
    mSingleton = this;
    // The listener is added only if the Game Center object already exists here, so that object has
    // to be created first.
    if (cSocialGaming* social = gameCenter())
        social->getUserChangedEvent().addListener(
            fastdelegate::MakeDelegate(this, &cAchievementManager::onPlayerAuthenticated), this);
}

cAchievementManager::~cAchievementManager()
{
    // A manager created later may have taken over the singleton, and that one must stay
    // registered.
    if (mSingleton == this)
        mSingleton = nullptr;
}

void cAchievementManager::createAchievements()
{
    // A row's position in this table is the number in its configuration keys, so inserting,
    // removing or reordering rows would attach saved values to other achievements. Rows may share
    // a key: one call for key 0 moves all three bronze counters.
    const struct
    {
        int32_t key;
        int32_t target;
        const char* id;
        bool perRace;
        bool whenDone;
    } table[] = {
        {0, 25, "grp.pexaro.collectbronze25", false, false},
        {0, 250, "grp.pexaro.collectbronze250", false, false},
        {0, 10000, "grp.pexaro.collectbronze10000", false, false},
        {1, 10, "grp.pexaro.collectsilver10", false, false},
        {1, 100, "grp.pexaro.collectsilver100", false, false},
        {1, 1000, "grp.pexaro.collectsilver1000", false, false},
        {2, 25, "grp.pexaro.collectgold25", false, false},
        {2, 500, "grp.pexaro.collectgold500", false, false},
        {2, 5000, "grp.pexaro.collectgold5000", false, false},
        {4, 1, "grp.pexaro.upgradecar", false, true},
        {5, 1, "grp.pexaro.fullupgradecar", false, true},
        {6, 1, "grp.pexaro.finishtrack1", false, true},
        {7, 1, "grp.pexaro.finishtrack2", false, true},
        {8, 1, "grp.pexaro.finishtrack3", false, true},
        {9, 1, "grp.pexaro.finishtrack4", false, true},
        {10, 1, "grp.pexaro.finishtrack5", false, true},
        {11, 1, "grp.pexaro.finishtrack6", false, true},
        {12, 1, "grp.pexaro.finishtrack7", false, true},
        {13, 1, "grp.pexaro.finishtrack8", false, true},
        {14, 1, "grp.pexaro.finishtrack9", false, true},
        {15, 1, "grp.pexaro.finishtrack10", false, true},
        {16, 1, "grp.pexaro.finishtrack11", false, true},
        {17, 1, "grp.pexaro.finishtrack12", false, true},
        {18, 2, "grp.pexaro.perfectland", true, false},
        {19, 1, "grp.pexaro.maxcoins", false, true},
    };
    for (const auto& row : table)
        mAchievements.emplace_back(row.key, row.target, row.id, row.perRace, row.whenDone);
    load();
}

void cAchievementManager::onPlayerAuthenticated()
{
    // Loading comes first, otherwise the previous player's counters would be reported for the new
    // one.
    load();
    reportAll();
}

template <class Visit> void cAchievementManager::forEachStored(Visit visit)
{
    cSocialGaming* social = gameCenter();
    Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton;
    if (!social || !config)
        return;
    // The player id is part of each key, so players on one device keep separate progress, for
    // example Achievement0Counter_ followed by the id.
    const std::string& player = social->getPlayerId();
    for (size_t d = 0; d < mAchievements.size(); ++d)
        visit(*config, mAchievements[d], achievementKey(d, "Counter", player), achievementKey(d, "Finished", player));
}

void cAchievementManager::load()
{
    // Missing values read as 0, so a new player starts fresh instead of inheriting the counters in
    // memory.
    forEachStored([](Tesk::cConfig& config, sAchievement& a, const std::string& counter, const std::string& state) {
        a.counter = config.getIntOr(counter, 0);
        a.state = config.getIntOr(state, 0);
    });
}

void cAchievementManager::save()
{
    forEachStored([](Tesk::cConfig& config, sAchievement& a, const std::string& counter, const std::string& state) {
        config.setInt(counter, a.counter);
        config.setInt(state, a.state);
    });
}

void cAchievementManager::addProgress(int32_t key, int32_t amount)
{
    // With all counters at 0, adding 30 to key 0 completes the row with target 25, while those
    // with 250 and 10000 stay open at 30. The next call skips the completed row, whose counter
    // stays at 30.
    for (sAchievement& a : mAchievements)
    {
        if (a.key != key || a.state != 0)
            continue;
        // Saturated: stored counters come from the configuration file.
        a.counter = int32_t(std::clamp<int64_t>(int64_t(a.counter) + amount, INT32_MIN, INT32_MAX));
        if (a.counter >= a.target)
            a.state = 1;
    }
}

// Unlike addProgress this replaces the counter, so a smaller value lowers it while the achievement
// is open.
void cAchievementManager::setProgress(int32_t key, int32_t value)
{
    for (sAchievement& a : mAchievements)
    {
        if (a.key != key || a.state != 0)
            continue;
        a.counter = value;
        if (value >= a.target)
            a.state = 1;
    }
}

void cAchievementManager::setTrackFinished(int32_t trackId)
{
    // An id outside the story tracks could otherwise give the key of another achievement.
    if (trackId >= 0 && trackId < kStoryTracks)
        setProgress(kKeyFirstTrack + trackId, 1);
}

void cAchievementManager::resetRaceProgress()
{
    for (sAchievement& a : mAchievements)
    {
        // A per-race achievement already reached keeps its state, so it can still be reported
        // after the reset.
        if (!a.perRace || a.state != 0)
            continue;
        a.counter = 0;
        if (a.target <= 0)
            a.state = 1;
    }
}

void cAchievementManager::reportCompleted()
{
    // Without Game Center nothing is reported, so nothing may count as reported.
    cSocialGaming* social = gameCenter();
    if (!social)
        return;
    for (sAchievement& a : mAchievements)
    {
        if (a.state == 1)
        {
            // Per-race and one-step achievements are sent only once reached, as a plain
            // completion; the others are sent with counter and target, also while still open.
            if (a.perRace || a.reportWhenDone)
                social->reportAchievement(a.id.c_str(), true);
            else
                social->reportAchievementProgress(a.id.c_str(), a.counter, a.target, true);
            a.state = 2;
        }
        else if (a.state == 0 && !a.perRace && !a.reportWhenDone)
            social->reportAchievementProgress(a.id.c_str(), a.counter, a.target, true);
    }
    // Saving after the loop stores state 2 as well, so a completion already sent is not sent again
    // by this method after a restart.
    save();
}

void cAchievementManager::reportAll()
{
    cSocialGaming* social = gameCenter();
    if (!social)
        return;
    // States stay untouched here, and completed achievements are sent again. Per-race ones are
    // left out, as their counters belong to a single race.
    for (const sAchievement& a : mAchievements)
        if (!a.perRace)
            social->reportAchievementProgress(a.id.c_str(), a.counter, a.target, false);
}
