#include "game/data/cUserData.h"

#include "engine/core/cBytes.h"
#include "engine/core/cConfig.h"

#include <algorithm>

cUserData::cUserData()
{
    mSingleton = this;
    // The progress blob: coins and corn, 32-bit little-endian each.
    if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
    {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        if (config->getBlob("UserData", bytes, length) && length == 8)
        {
            mCoins = int32_t(Tesk::loadLE32(bytes));
            mCorn = int32_t(Tesk::loadLE32(bytes + 4));
        }
    }
}

cUserData::~cUserData()
{
    if (mSingleton == this)
        mSingleton = nullptr;
}

void cUserData::save(bool allowCloudUpload)
{
    Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton;
    if (!config)
        return;
    uint8_t bytes[8];
    Tesk::storeLE32(bytes, uint32_t(mCoins));
    Tesk::storeLE32(bytes + 4, uint32_t(mCorn));
    config->setBlob("UserData", bytes, sizeof(bytes));
}

void cUserData::addCurrency(int kind, int amount)
{
    if (kind == 0)
        mCoins = int32_t(std::min<int64_t>(int64_t(mCoins) + amount, kMaxCoins));
    else if (kind == 1)
        mCorn = int32_t(std::min<int64_t>(int64_t(mCorn) + amount, mCornLimit));
}

cAchievementManager::cAchievementManager()
{
    mSingleton = this;
}

cAchievementManager::~cAchievementManager()
{
    if (mSingleton == this)
        mSingleton = nullptr;
}

void cAchievementManager::save()
{
    ++mSaves;
}

cGameData::cGameData()
{
    mSingleton = this;
}

cGameData::~cGameData()
{
    if (mSingleton == this)
        mSingleton = nullptr;
}
