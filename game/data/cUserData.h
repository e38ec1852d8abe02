#pragma once

#include "engine/core/cSingleton.h"

#include <cstdint>

// The player's progress. For now the currencies; one instance, created by the splash state.
class cUserData : public cSingleton<cUserData>
{
public:
    static constexpr int32_t kMaxCoins = 999999;

    cUserData();
    ~cUserData();
    cUserData(const cUserData&) = delete;
    cUserData& operator=(const cUserData&) = delete;

    // Writes the "UserData" blob into the configuration store (the caller then saves it); the
    // flag allows a cloud upload, which needs the cloud save.
    void save(bool allowCloudUpload);
    // Kind 0 coins (capped at 999999), kind 1 corn (capped at the corn limit).
    void addCurrency(int kind, int amount);
    int32_t getCoins() const { return mCoins; }
    int32_t getCorn() const { return mCorn; }
    int32_t getCornLimit() const { return mCornLimit; }

private:
    int32_t mCoins = 0;
    int32_t mCorn = 0;
    int32_t mCornLimit = 999999;
};

// Achievements: counters and finished flags, saved into the configuration store.
class cAchievementManager : public cSingleton<cAchievementManager>
{
public:
    cAchievementManager();
    ~cAchievementManager();
    cAchievementManager(const cAchievementManager&) = delete;
    cAchievementManager& operator=(const cAchievementManager&) = delete;

    void save();
    int getSaveCount() const { return mSaves; }

private:
    int mSaves = 0;
};

// The read-only catalogs.
class cGameData : public cSingleton<cGameData>
{
public:
    cGameData();
    ~cGameData();
    cGameData(const cGameData&) = delete;
    cGameData& operator=(const cGameData&) = delete;
};
