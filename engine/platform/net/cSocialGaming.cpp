#include "engine/platform/net/cSocialGaming.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cTaskManager.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace
{
const char* const kRecordsKey = "gamecenter.txt";
const char* const kPlayerSetting = "gamecenter_player";

std::string configuredPlayer()
{
    Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton;
    return settings ? settings->getString(kPlayerSetting) : std::string();
}

const Tesk::cUserStorage* fileManagerStorage()
{
    Tesk::cFileManager* files = cSingleton<Tesk::cFileManager>::mSingleton;
    return files ? &files->getUserStorage() : nullptr;
}
} // namespace

cSocialGaming::cSocialGaming() : cSocialGaming(configuredPlayer(), fileManagerStorage()) {}

cSocialGaming::cSocialGaming(const std::string& playerId, const Tesk::cUserStorage* storage) : mPlayerId(playerId)
{
    mSingleton = this;
    if (storage)
        mStorage = std::make_unique<Tesk::cUserStorage>(*storage);
    readRecords();
    // Sign-in answers later, as the platform's does: listeners created after this still hear it.
    if (!mPlayerId.empty())
        Tesk::cTaskManager::addMainThreadCallback(fastdelegate::FastDelegate0<void>(&cSocialGaming::authenticateLater));
}

cSocialGaming::~cSocialGaming()
{
    if (mWritePending)
        writeRecords();
    if (mSingleton == this)
        mSingleton = nullptr;
}

void cSocialGaming::authenticateLater()
{
    if (mSingleton)
        mSingleton->authenticate();
}

void cSocialGaming::authenticate()
{
    if (mAuthenticated || mPlayerId.empty())
        return;
    mAuthenticated = true;
    Tesk::logMessage(Tesk::kLogInfo, "Game Center: player %s signed in", mPlayerId.c_str());
    mUserChanged.fire();
}

void cSocialGaming::reportAchievement(const char* id, bool showBanner)
{
    (void)showBanner;
    record(id, 100.0f);
}

void cSocialGaming::reportAchievementProgress(const char* id, int count, int target, bool showBanner)
{
    (void)showBanner;
    // A target of 0 would divide by zero; such an achievement is complete from the start.
    const float percent = target != 0 ? float(count) / float(target) * 100.0f : 100.0f;
    record(id, percent);
}

void cSocialGaming::reportScore(const char* leaderboard, int value, int kind)
{
    if (!leaderboard || !*leaderboard)
        return;
    // In 64 bits: the largest int plus 5 would overflow.
    const int sent = kind == 1 ? int((int64_t(value) + 5) / 10) : value;
    mScores[leaderboard] = sent;
    Tesk::logMessage(Tesk::kLogInfo, "Game Center: score %d to %s", sent, leaderboard);
}

int cSocialGaming::getLastScore(const std::string& leaderboard) const
{
    auto found = mScores.find(leaderboard);
    return found == mScores.end() ? -1 : found->second;
}

void cSocialGaming::record(const char* id, float percent)
{
    ++mReports;
    if (!mAuthenticated || !id || !*id)
        return;
    float& stored = mRecords.try_emplace({mPlayerId, id}, percent).first->second;
    if (percent > stored)
        stored = percent;
    // Reports arrive in bursts (every achievement at sign-in); they are written once per frame.
    if (!mWritePending)
    {
        mWritePending = true;
        Tesk::cTaskManager::addMainThreadCallback(fastdelegate::FastDelegate0<void>(&cSocialGaming::writeLater));
    }
}

void cSocialGaming::writeLater()
{
    if (mSingleton && mSingleton->mWritePending)
    {
        mSingleton->writeRecords();
        mSingleton->mWritePending = false;
    }
}

float cSocialGaming::getAchievementPercent(const std::string& id) const
{
    auto found = mRecords.find({getPlayerId(), id});
    return found == mRecords.end() ? -1.0f : found->second;
}

void cSocialGaming::readRecords()
{
    std::vector<uint8_t> bytes;
    if (!mStorage || !mStorage->load(kRecordsKey, bytes))
        return;
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        mRecords[{line.substr(0, first), line.substr(first + 1, second - first - 1)}] =
            std::strtof(line.c_str() + second + 1, nullptr);
    }
}

void cSocialGaming::writeRecords() const
{
    if (!mStorage)
        return;
    std::ostringstream text;
    for (const auto& [key, percent] : mRecords)
        text << key.first << '\t' << key.second << '\t' << percent << '\n';
    const std::string bytes = text.str();
    mStorage->save(kRecordsKey, bytes.data(), bytes.size());
}
