/*
 * Turns chests picked up in a run into numbered rewards and decides which of them pay coins.
 * earnChestRewards numbers them and fills the pending list; settlePendingRewards later pays what
 * describeReveal says and clears it. countFarmRewards uses the same car rule, so a car paid out in
 * coins isn't counted for the farm as well.
 */
#include "game/worlds/RaceRewards.h"

#include "game/data/cGameData.h"
#include "game/data/cUserData.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// A car whose vehicle the catalog lacks still pays something.
constexpr int32_t kMissingCarCoins = 500;

// A car the player owns pays coins instead; so does one the catalog lacks, which the farm could
// never hand over.
bool isPaidOutCar(const cUserData& progress, const cGameData& catalog, const sRewardInfo& reward)
{
    if (reward.type != eRewardType::Car)
        return false;
    const int32_t vehicle = rewardVehicle(reward);
    return progress.hasVehicle(vehicle) || !catalog.getVehicle(vehicle);
}

} // namespace

// The first AddCar action decides. Without one, or with an argument that doesn't start with a
// number, the result is 0.
int32_t rewardVehicle(const sRewardInfo& reward)
{
    for (const sRewardAction& action : reward.actions)
        if (action.type == eRewardActionType::AddCar)
            return int32_t(std::strtol(action.argument.c_str(), nullptr, 10));
    return 0;
}

void earnChestRewards(cUserData& progress, const cGameData* catalog, int32_t track, std::vector<int32_t>& picked,
                      std::vector<int32_t>& pending)
{
    for (int32_t chest : picked)
    {
        // Rewards are numbered from 1 by the running total: after 3 earned gifts the next chest is
        // reward 4.
        const int32_t n = ++progress.mGiftsEarned;
        progress.setTrackChestCollected(track, chest);
        // The chest counts as collected and earned even if the catalog has no reward for that
        // number; only the pending entry is left out.
        if (catalog && catalog->getReward(n))
            pending.push_back(n);
    }
    picked.clear();
}

sRewardReveal describeReveal(const cUserData& progress, const cGameData* catalog, int32_t index)
{
    sRewardReveal reveal;
    const sRewardInfo* reward = catalog ? catalog->getReward(index) : nullptr;
    if (!reward)
        return reveal;
    // Tested before the plain description, because an owned car must show its price in coins
    // instead of its own icon and name.
    if (isPaidOutCar(progress, *catalog, *reward))
    {
        const sVehicleInfo* vehicle = catalog->getVehicle(rewardVehicle(*reward));
        reveal.coins = vehicle ? vehicle->price : kMissingCarCoins;
        reveal.icon = 0;
        reveal.paysCoins = true;
        char text[32];
        std::snprintf(text, sizeof(text), "%d Coins", int(reveal.coins));
        reveal.label = text;
        return reveal;
    }
    reveal.icon = reward->icon;
    reveal.label = reward->name;
    if (reward->type == eRewardType::Coins)
    {
        reveal.coins = reward->amount;
        reveal.paysCoins = true;
    }
    return reveal;
}

int32_t countFarmRewards(const cUserData& progress, const cGameData* catalog)
{
    int32_t count = 0;
    // Covers rewards earned but not yet opened: with 2 opened and 5 earned these are 3, 4 and 5. A
    // null catalog ends the loop at once.
    for (int32_t i = progress.mGiftsOpened + 1; catalog && i <= progress.mGiftsEarned; ++i)
    {
        const sRewardInfo* reward = catalog->getReward(i);
        if (!reward || reward->type == eRewardType::Coins || reward->type == eRewardType::Craftium)
            continue;
        if (isPaidOutCar(progress, *catalog, *reward))
            continue;
        ++count;
    }
    return count;
}

int32_t settlePendingRewards(cUserData& progress, const cGameData* catalog, std::vector<int32_t>& pending)
{
    int32_t paid = 0;
    for (int32_t index : pending)
    {
        // Worked out at payment time, so a car that has come into the player's hands since the
        // chest was picked pays coins.
        const sRewardReveal reveal = describeReveal(progress, catalog, index);
        if (reveal.paysCoins && reveal.coins > 0)
        {
            progress.addCurrency(eCurrency::Coins, reveal.coins);
            paid += reveal.coins;
        }
    }
    // Entries that paid nothing go too; they remain covered by mGiftsEarned, from which
    // countFarmRewards works.
    pending.clear();
    return paid;
}
