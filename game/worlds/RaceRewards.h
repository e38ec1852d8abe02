#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cGameData;
class cUserData;
struct sRewardInfo;

// The farm rewards a race hands out through its chests, apart from the panels that show them:
// which rewards a run earned, what opening one pays and how many wait for the farm. Main thread
// only, like the progress they change.

// What opening a reward gives: coins at once (coin rewards; cars the player already owns, at the
// car's price, or 500 for a car the catalog lacks) or a gift that waits for the farm.
struct sRewardReveal
{
    int32_t coins = 0; // paid now; 0 for farm gifts
    int32_t icon = 0;  // tile of "images/rewards.png"
    std::string label; // "%d Coins" for a paid-out car, else the reward's name
    bool paysCoins = false;
};

// The vehicle of a car reward (its first add-car action), 0 when it names none.
int32_t rewardVehicle(const sRewardInfo& reward);

// Earns one farm reward per chest picked in the run, in order: the earned counter rises, the chest
// is marked collected on the track, and the reward's index joins `pending` when the catalog has
// it. Empties `picked`. The caller saves.
void earnChestRewards(cUserData& progress, const cGameData* catalog, int32_t track, std::vector<int32_t>& picked,
                      std::vector<int32_t>& pending);

// What opening reward `index` gives the player now (nothing is changed).
sRewardReveal describeReveal(const cUserData& progress, const cGameData* catalog, int32_t index);

// Rewards after the last opened up to the last earned that the farm will present: neither coins
// nor craftium, and a car only while it is not paid out in coins.
int32_t countFarmRewards(const cUserData& progress, const cGameData* catalog);

// Pays what the rewards still pending would have paid when opened (coin rewards and cars the
// paid-out cars) and empties the list; farm gifts stay earned for the farm. A run left before its
// chests were opened keeps their coins this way. Returns the coins paid; the caller saves.
int32_t settlePendingRewards(cUserData& progress, const cGameData* catalog, std::vector<int32_t>& pending);
