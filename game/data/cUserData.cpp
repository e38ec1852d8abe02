/*
 * Keeps the player's progress in memory and applies its rules: which tracks are open, how far
 * balances may go, what an upgrade costs. Public methods find their record through the
 * bounds-checked car and track lookups, so a bad index or id falls through to a neutral answer.
 * The catalog is fetched from its singleton on each call, and its absence is handled too. Cars are
 * known by their position in mCars, which mCurrentCar and mPendingBodies also store, so removing a
 * car has to adjust both. Setters change memory only; addVehicleAndSave also goes on to saveAll.
 */
#include "game/data/cUserData.h"

#include "engine/core/cConfig.h"
#include "engine/core/cLogger.h"
#include "engine/core/cTimer.h"
#include "engine/root/cGameEngine.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

// Assigning a null char pointer to a std::string is undefined, so null text becomes "" first.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

cUserData::cUserData() : mHungerClock(Tesk::getUnixTime())
{
    mSingleton = this;
    if (Tesk::cGameEngine* engine = cSingleton<Tesk::cGameEngine>::mSingleton)
        engine->getMainQueue().addEvent(fastdelegate::MakeDelegate(this, &cUserData::onHungerEvent), this, 0, 1.0f);
}

cUserData::~cUserData()
{
    // Clears the pointer only while it still names this object, so a newer instance stays
    // registered when an older one dies.
    if (mSingleton == this)
        mSingleton = nullptr;
}

sUserCar* cUserData::car(int32_t i)
{
    // The sign is tested before the cast to size_t. The pointer goes stale once addCar or
    // removeCar changes mCars.
    return i >= 0 && i < int32_t(mCars.size()) ? &mCars[size_t(i)] : nullptr;
}

const sUserCar* cUserData::car(int32_t i) const
{
    return i >= 0 && i < int32_t(mCars.size()) ? &mCars[size_t(i)] : nullptr;
}

sTrackProgress* cUserData::track(int32_t id)
{
    for (sTrackProgress& t : mTracks)
        if (t.id == id)
            return &t;
    return nullptr;
}

const sTrackProgress* cUserData::track(int32_t id) const
{
    return const_cast<cUserData*>(this)->track(id);
}

void cUserData::addTrack(int32_t id)
{
    // Keeps ids unique, which the first-match lookup relies on; adding a track again leaves its
    // chests and distance alone.
    if (!track(id))
        mTracks.push_back({id, 0, 0.0f});
}

bool cUserData::hasTrack(int32_t id) const
{
    return track(id) != nullptr;
}

void cUserData::setCurrentTrack(int32_t id)
{
    if (hasTrack(id))
        mCurrentTrack = id;
}

bool cUserData::setTrackBestDistance(int32_t id, float distance)
{
    sTrackProgress* t = track(id);
    // The negated comparison also refuses NaN. An equal distance is no new record.
    if (!t || !(t->bestDistance < distance))
        return false;
    t->bestDistance = distance;
    return true;
}

float cUserData::getTrackBestDistance(int32_t id) const
{
    const sTrackProgress* t = track(id);
    return t ? t->bestDistance : 0.0f;
}

bool cUserData::isTrackChestCollected(int32_t id, int32_t chest) const
{
    const sTrackProgress* t = track(id);
    // The mask keeps the shift within 32 bits, so chest 33 shares bit 1. With chests = 5 (bits 0
    // and 2), chest 2 gives 5 >> 2 & 1 = 1, collected.
    return t && (t->chests >> (uint32_t(chest) & 31u) & 1u) != 0;
}

void cUserData::setTrackChestCollected(int32_t id, int32_t chest)
{
    if (sTrackProgress* t = track(id))
        t->chests |= 1u << (uint32_t(chest) & 31u);
}

void cUserData::setCurrentProTrack(int32_t id)
{
    cGameData* data = cSingleton<cGameData>::mSingleton;
    if (data && data->getProTrack(id))
        mCurrentProTrack = id;
}

bool cUserData::setProTrackTime(int32_t id, float time)
{
    for (sProTrackProgress& p : mProTracks)
    {
        if (p.id != id)
            continue;
        // Lower is better here; an equal time or NaN leaves the record as it is.
        if (!(p.bestTime > time))
            return false;
        p.bestTime = time;
        return true;
    }
    mProTracks.push_back({id, time});
    return true;
}

float cUserData::getProTrackTime(int32_t id) const
{
    for (const sProTrackProgress& p : mProTracks)
        if (p.id == id)
            return p.bestTime;
    // Zero could pass for a superb time, so "no time" is negative, which getMedal rates as no
    // medal.
    return -1.0f;
}

bool cUserData::isProTrackUnlocked(int32_t id) const
{
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    if (!data || !data->getProTrack(id))
        return true;
    for (int32_t i = 0; i < data->getProTrackCount(); ++i)
    {
        if (data->getProTrackAt(i)->id != id)
            continue;
        if (i == 0)
            return true;
        const sProTrackInfo* before = data->getProTrackAt(i - 1);
        // A track opens once the one before it in catalog order has at least bronze. An unplayed
        // predecessor yields -1, hence medal 0, and keeps it locked.
        return before->getMedal(getProTrackTime(before->id)) > 0;
    }
    return true;
}

uint32_t cUserData::getCurrency(int32_t currency) const
{
    if (currency == eCurrency::Coins)
        return mCoins;
    if (currency == eCurrency::Corn)
        return mCorn;
    return 0;
}

void cUserData::addCurrency(int32_t currency, int32_t amount)
{
    uint32_t* balance = currency == eCurrency::Coins ? &mCoins : currency == eCurrency::Corn ? &mCorn : nullptr;
    if (!balance)
        return;
    // In 64 bits: a negative amount must not wrap the unsigned balance around.
    const int64_t sum = std::max<int64_t>(int64_t(*balance) + amount, 0);
    // The corn limit also cuts a balance already above it: 30 corn, -2 and a limit of 25 leave 25,
    // not 28.
    const int64_t limit = getCurrencyLimit(currency);
    if (currency == eCurrency::Coins && sum > int64_t(kMaxCoins) - 1)
    {
        if (cAchievementManager* achievements = cSingleton<cAchievementManager>::mSingleton)
            achievements->setProgress(cAchievementManager::kKeyMaxCoins, 1);
        *balance = kMaxCoins;
    }
    else if (currency == eCurrency::Corn && sum >= limit)
        *balance = uint32_t(limit);
    else
        *balance = uint32_t(std::min<int64_t>(sum, UINT32_MAX));
}

uint32_t cUserData::getCurrencyLimit(int32_t currency) const
{
    if (currency == eCurrency::Coins)
        return kMaxCoins;
    // The limit steps up with the last opened reward's index: 7 still gives 10, 8 to 14 give 25,
    // and 15 gives 40.
    if (currency == eCurrency::Corn)
        return mGiftsOpened <= 7 ? 10 : mGiftsOpened <= 14 ? 25 : 40;
    return 0;
}

bool cUserData::spendCurrency(int32_t currency, uint32_t amount)
{
    uint32_t* balance = currency == eCurrency::Coins ? &mCoins : currency == eCurrency::Corn ? &mCorn : nullptr;
    // Checked before subtracting, since the unsigned balance would wrap. A purchase is paid in
    // full or not at all.
    if (!balance || amount > *balance)
        return false;
    *balance -= amount;
    return true;
}

int32_t cUserData::getGarageProgressPercent() const
{
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    const int32_t rewards = data ? data->getRewardCount() : 0;
    // Without rewards there is nothing to progress through (and nothing to divide by).
    if (rewards <= 0 || mGiftsOpened + 1 <= 0)
        return 0;
    // mGiftsOpened is an index starting at -1, so adding 1 gives the number opened. Index 4 of 10
    // rewards is a share of 0.5; raised to 1.5 that is about 0.354, shown as 35 percent.
    const float share = float(int64_t(mGiftsOpened) + 1) / float(rewards);
    const float percent = std::pow(share, 1.5f) * 100.0f;
    return percent >= 100.0f ? 100 : int32_t(percent);
}

void cUserData::addSkin(int32_t id)
{
    if (id < 0 || id >= 32)
    {
        Tesk::logMessage(Tesk::kLogError, "only 32 skins is supported now");
        return;
    }
    mOwnedSkins |= 1u << uint32_t(id);
}

void cUserData::addVehicle(int32_t id)
{
    if (!hasVehicle(id))
        mOwnedVehicles.push_back(id);
}

bool cUserData::hasVehicle(int32_t id) const
{
    return std::find(mOwnedVehicles.begin(), mOwnedVehicles.end(), id) != mOwnedVehicles.end();
}

void cUserData::addVehicleAndSave(int32_t id)
{
    addVehicle(id);
    saveAll();
}

int32_t cUserData::addCar(int32_t vehicle, int32_t kind)
{
    sUserCar added;
    added.vehicle = vehicle;
    added.kind = kind;
    // Taken before the push, so the new car's default number 0 does not count as used.
    added.fileNumber = nextFileNumber();
    mCars.push_back(std::move(added));
    const int32_t index = int32_t(mCars.size()) - 1;
    addPendingBody(index);
    return index;
}

int32_t cUserData::nextFileNumber() const
{
    // Starting at -1 makes the first car number 0. Gaps are not refilled: numbers 0 and 4 give 5.
    int64_t largest = -1;
    for (const sUserCar& c : mCars)
        largest = std::max<int64_t>(largest, c.fileNumber);
    if (largest < INT32_MAX)
        return int32_t(largest + 1);
    // Only a crafted blob gets here: take the lowest number no car uses.
    for (int32_t n = 0;; ++n)
        if (std::none_of(mCars.begin(), mCars.end(), [n](const sUserCar& c) { return c.fileNumber == n; }))
            return n;
}

void cUserData::removeCar(int32_t i)
{
    if (!car(i))
        return;
    mCars.erase(mCars.begin() + i);
    // Indices behind the removed car move down with their cars, so the current car and the pending
    // body saves keep naming the same cars.
    if (mCurrentCar > i)
        --mCurrentCar;
    // Covers removing the current car at the end of the list: of three cars with index 2 current,
    // removing 2 leaves 1. An emptied list leaves -1, which the car lookups answer neutrally.
    if (mCurrentCar >= int32_t(mCars.size()))
        mCurrentCar = int32_t(mCars.size()) - 1;
    // Drops the removed car and shifts those behind it: pending 0, 2, 3 without car 2 becomes 0,
    // 2.
    std::vector<int32_t> pending;
    for (int32_t p : mPendingBodies)
        if (p != i)
            pending.push_back(p > i ? p - 1 : p);
    mPendingBodies = std::move(pending);
}

const sUserCar* cUserData::getCar(int32_t i) const
{
    return car(i);
}

int32_t cUserData::getCarVehicle(int32_t i) const
{
    const sUserCar* c = car(i);
    return c ? c->vehicle : 0;
}

int32_t cUserData::getCarKind(int32_t i) const
{
    const sUserCar* c = car(i);
    return c ? c->kind : 0;
}

bool cUserData::isImportedCar(int32_t i) const
{
    const sUserCar* c = car(i);
    return c && c->kind == eCarKind::Imported;
}

bool cUserData::isCustomCar(int32_t i) const
{
    const sUserCar* c = car(i);
    // Imported cars count as custom too, so they use up slots under kMaxCustomCars.
    return c && c->kind != eCarKind::Stock;
}

int32_t cUserData::getCustomCarCount() const
{
    return int32_t(
        std::count_if(mCars.begin(), mCars.end(), [](const sUserCar& c) { return c.kind != eCarKind::Stock; }));
}

bool cUserData::canAddCustomCar() const
{
    return getCustomCarCount() < kMaxCustomCars;
}

bool cUserData::isCarVehicleLocked(int32_t i) const
{
    const sUserCar* c = car(i);
    return c && !hasVehicle(c->vehicle) && c->kind == eCarKind::Imported;
}

int32_t cUserData::getCarUpgradeLevel(int32_t i, int32_t type) const
{
    const sUserCar* c = car(i);
    return c && type >= 0 && type < eUpgradeType::Count ? c->levels[type] : 0;
}

void cUserData::setCarUpgradeLevel(int32_t i, int32_t type, int32_t level)
{
    sUserCar* c = car(i);
    if (c && type >= 0 && type < eUpgradeType::Count)
        c->levels[type] = level;
}

int32_t cUserData::getUpgradePrice(int32_t type, int32_t level) const
{
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    const sUserCar* current = car(mCurrentCar);
    // Without a current car the price is that of vehicle 0.
    const sVehicleInfo* vehicle = data ? data->getVehicle(current ? current->vehicle : 0) : nullptr;
    if (!vehicle || type < 0 || type >= eUpgradeType::Count)
        return 0;
    if (level == 0)
        level = current ? current->levels[type] : 0;
    // The order must match eUpgradeType, because type indexes this array directly.
    const sTuningGroup* groups[eUpgradeType::Count] = {&vehicle->engine, &vehicle->drivetrain, &vehicle->suspension,
                                                       &vehicle->chassis};
    const sTuningGroup& group = *groups[type];
    const float price = float(group.price) * std::pow(group.pricemod, float(level));
    // Saturated: a catalog's price factor may grow past 32 bits at high levels.
    const int64_t value = price == price ? int64_t(std::clamp(price, -2.0e9f, 2.0e9f)) : 0;
    // From level 1 on, prices round to the nearest ten; level 0 keeps the catalog price. Price 15
    // with factor 1.5 at level 2 is 33.75, cut to 33, then (33 + 5) / 10 * 10 = 30.
    return int32_t(level >= 1 ? (value + 5) / 10 * 10 : value);
}

const char* cUserData::carText(int32_t i, std::string sUserCar::*text, const char* outside) const
{
    const sUserCar* c = car(i);
    // The returned text belongs to the car and is valid only until that text or the car list
    // changes.
    return c ? (c->*text).c_str() : outside;
}

void cUserData::setCarText(int32_t i, std::string sUserCar::*text, const char* value)
{
    // A stock car shows the catalog's texts.
    sUserCar* c = car(i);
    if (c && c->kind != eCarKind::Stock)
        c->*text = orEmpty(value);
}

void cUserData::setCarRated(int32_t i)
{
    sUserCar* c = car(i);
    if (!c)
        return;
    // The flag covers cars without a link. The link list outlives the car, so another car with the
    // same link also counts as rated.
    c->rated = true;
    // An empty link names no community car; listed, it would mark every unshared car as rated.
    if (!c->link.empty() && std::find(mRatedLinks.begin(), mRatedLinks.end(), c->link) == mRatedLinks.end())
        mRatedLinks.push_back(c->link);
}

bool cUserData::isCarRated(int32_t i) const
{
    const sUserCar* c = car(i);
    if (!c)
        return false;
    return c->rated ||
           (!c->link.empty() && std::find(mRatedLinks.begin(), mRatedLinks.end(), c->link) != mRatedLinks.end());
}

void cUserData::setCurrentCar(int32_t i)
{
    if (car(i))
        mCurrentCar = i;
}

void cUserData::addPendingBody(int32_t i)
{
    // Listing an index once keeps its body from being written twice in a save.
    if (std::find(mPendingBodies.begin(), mPendingBodies.end(), i) == mPendingBodies.end())
        mPendingBodies.push_back(i);
}

void cUserData::saveAll()
{
    // The handler replaces the direct save below rather than adding to it.
    if (!mSaveAll.empty())
    {
        mSaveAll();
        return;
    }
    // Must precede the configuration's save: this puts the progress blob into the configuration,
    // which is then written out.
    save(true);
    if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
        config->save();
}
