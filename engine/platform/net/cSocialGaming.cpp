/*
 * Plays Game Center locally for one configured player. Reports gather in pending lists until
 * sendPending() moves them into mRecords and mSentScores, which are keyed by player and written to
 * two text files; the constructor reads those files back. Sign-in arrives later through a
 * main-thread callback, and sending, the dashboard and turn events depend on it. A turn event goes
 * to the live listeners, or waits in mPendingTurn until deliverPendingTurnEvent() finds one.
 */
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
const char* const kScoresKey = "gamecenter_scores.txt";
const char* const kPlayerSetting = "gamecenter_player";

std::string configuredPlayer()
{
    Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton;
    return settings ? settings->getString(kPlayerSetting) : std::string();
}

const Tesk::cUserStorage* fileManagerStorage()
{
    Tesk::cFileManager* files = cSingleton<Tesk::cFileManager>::mSingleton;
    // Null without a file manager; records then last just as long as the object.
    return files ? &files->getUserStorage() : nullptr;
}

// Lines of three tab-separated fields; lines with fewer are skipped.
template <class Take> void readLines(const Tesk::cUserStorage& storage, const char* key, Take take)
{
    std::vector<uint8_t> bytes;
    if (!storage.load(key, bytes))
        return;
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t first = line.find('\t');
        // A line without a first tab has no second either, so one test below covers both. The
        // third field is the rest of the line, passed as a pointer into it that is good until the
        // next line is read.
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        take(line.substr(0, first), line.substr(first + 1, second - first - 1), line.c_str() + second + 1);
    }
}

// Writes the form that readLines() takes apart. The stream prints six significant digits, so a
// percentage of one third is stored as 33.3333 and reads back slightly changed.
template <class Map> std::string formatLines(const Map& records)
{
    std::ostringstream text;
    for (const auto& [key, value] : records)
        text << key.first << '\t' << key.second << '\t' << value << '\n';
    return text.str();
}
} // namespace

cSocialGaming::cSocialGaming() : cSocialGaming(configuredPlayer(), fileManagerStorage()) {}

cSocialGaming::cSocialGaming(const std::string& playerId, const Tesk::cUserStorage* storage) : mPlayerId(playerId)
{
    mSingleton = this;
    // A copy of its own frees this object from the lifetime of the caller's storage.
    if (storage)
        mStorage = std::make_unique<Tesk::cUserStorage>(*storage);
    readRecords();
    // Sign-in answers later, as the platform's does: listeners created after this still hear it.
    if (!mPlayerId.empty())
        Tesk::cTaskManager::addMainThreadCallback(fastdelegate::FastDelegate0<void>(&cSocialGaming::authenticateLater));
}

cSocialGaming::~cSocialGaming()
{
    if (mSingleton == this)
        mSingleton = nullptr;
}

// Static, so the queued callback holds no pointer to an instance: if the object is gone by then,
// mSingleton is null and nothing happens.
void cSocialGaming::authenticateLater()
{
    if (mSingleton)
        mSingleton->authenticate();
}

void cSocialGaming::authenticate()
{
    if (mAuthenticated || mPlayerId.empty())
        return;
    // Set before the event fires, so a listener that asks for achievements or scores already gets
    // this player's. It also makes a second call return without firing again.
    mAuthenticated = true;
    Tesk::logMessage(Tesk::kLogInfo, "Game Center: player %s signed in", mPlayerId.c_str());
    mUserChanged.fire();
}

void cSocialGaming::showDashboard(int state)
{
    if (!mAuthenticated)
    {
        // The view is optional; without one the outcome is just logged.
        if (mView)
            mView->showAlert("GAME CENTER DISABLED", "Sign in with the Game Center Application to enable.");
        Tesk::logMessage(Tesk::kLogInfo, "Game Center: disabled, the dashboard is not shown");
        return;
    }
    if (mView)
        mView->showDashboard(*this, state);
    Tesk::logMessage(Tesk::kLogInfo, "Game Center: dashboard %d for %s", state, mPlayerId.c_str());
}

void cSocialGaming::reportAchievement(const char* id, bool showBanner)
{
    (void)showBanner;
    queueAchievement(id, 100.0f);
}

// Turns a count into a percentage, dividing as floats: 3 of 8 gives 37.5, where integers would
// give 0.
void cSocialGaming::reportAchievementProgress(const char* id, int count, int target, bool showBanner)
{
    (void)showBanner;
    // A target of 0 would divide by zero; such an achievement is complete from the start.
    const float percent = target != 0 ? float(count) / float(target) * 100.0f : 100.0f;
    queueAchievement(id, percent);
}

void cSocialGaming::queueAchievement(const char* id, float percent)
{
    // Counts a report with an empty identifier too, though such a report is not queued.
    ++mReports;
    if (id && *id)
        mPendingAchievements.push_back({id, percent});
}

// Kind 1 divides the value by ten and rounds: 1234 becomes 123 and 1235 becomes 124. Other kinds
// send the value unchanged.
void cSocialGaming::reportScore(const char* leaderboard, int value, int kind)
{
    if (!leaderboard || !*leaderboard)
        return;
    // In 64 bits: the largest int plus 5 would overflow.
    const int sent = kind == 1 ? int((int64_t(value) + 5) / 10) : value;
    // Remembered at once, whether or not anyone is signed in, for getLastScore(); getSentScore()
    // sees the value after sendPending().
    mScores[leaderboard] = sent;
    mPendingScores.push_back({leaderboard, sent});
    Tesk::logMessage(Tesk::kLogInfo, "Game Center: score %d to %s", sent, leaderboard);
}

// Sends whatever has gathered since the last call. With nobody signed in the reports are dropped
// with a warning rather than kept for later.
void cSocialGaming::sendPending()
{
    if (mPendingScores.empty() && mPendingAchievements.empty())
        return;
    std::vector<sScore> scores;
    std::vector<sAchievement> achievements;
    // Swapping empties the pending lists first, so each report is handled once on either path
    // below.
    scores.swap(mPendingScores);
    achievements.swap(mPendingAchievements);
    // Scores and achievements count as a batch each, so a call with both adds 2, even when they
    // are then dropped.
    mBatches += (scores.empty() ? 0 : 1) + (achievements.empty() ? 0 : 1);
    if (!mAuthenticated)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Game Center: %zu scores and %zu achievements not sent: nobody signed in",
                         scores.size(), achievements.size());
        return;
    }
    for (const sScore& score : scores)
        mSentScores[{mPlayerId, score.leaderboard}] = score.value;
    for (const sAchievement& achievement : achievements)
    {
        // Inserts the first report or finds the stored one, and progress can then just rise: with
        // 50 stored, a report of 30 changes nothing and 75 replaces it.
        float& stored = mRecords.try_emplace({mPlayerId, achievement.id}, achievement.percent).first->second;
        if (achievement.percent > stored)
            stored = achievement.percent;
    }
    writeRecords();
}

float cSocialGaming::getAchievementPercent(const std::string& id) const
{
    auto found = mRecords.find({getPlayerId(), id});
    // -1 tells an achievement with no record from one recorded at 0 percent.
    return found == mRecords.end() ? -1.0f : found->second;
}

int cSocialGaming::getLastScore(const std::string& leaderboard) const
{
    auto found = mScores.find(leaderboard);
    return found == mScores.end() ? -1 : found->second;
}

int cSocialGaming::getSentScore(const std::string& leaderboard) const
{
    auto found = mSentScores.find({getPlayerId(), leaderboard});
    return found == mSentScores.end() ? -1 : found->second;
}

// Empty while signed out, although the records of this and other players may be loaded.
std::map<std::string, float> cSocialGaming::getAchievements() const
{
    std::map<std::string, float> held;
    for (const auto& [key, percent] : mRecords)
        if (mAuthenticated && key.first == mPlayerId)
            held[key.second] = percent;
    return held;
}

std::map<std::string, int> cSocialGaming::getScores() const
{
    std::map<std::string, int> held;
    for (const auto& [key, value] : mSentScores)
        if (mAuthenticated && key.first == mPlayerId)
            held[key.second] = value;
    return held;
}

void cSocialGaming::showTurnBasedMatchUI(int minPlayers, int maxPlayers)
{
    Tesk::logMessage(Tesk::kLogInfo, "Game Center: no matchmaker for %d to %d players", minPlayers, maxPlayers);
    // Answers at once with null, so a listener waiting for a match learns that there is none. The
    // cast gives the event the pointer type it carries.
    mMatchFound.fire(static_cast<cTurnBasedMatch*>(nullptr));
}

void cSocialGaming::receivedTurnEvent(cTurnBasedMatch* match, bool becameActive)
{
    if (!match || !mAuthenticated)
        return;
    const int kind = match->getCurrentPlayer() == mPlayerId ? cTurnBasedMatchEventInfo::kLocalTurn
                                                            : cTurnBasedMatchEventInfo::kOtherTurn;
    turnEvent(match, kind, becameActive);
}

void cSocialGaming::matchEnded(cTurnBasedMatch* match)
{
    // Without a match or a signed-in player there is nobody to tell, and the event is not kept for
    // later.
    if (!match || !mAuthenticated)
        return;
    turnEvent(match, cTurnBasedMatchEventInfo::kEnded, false);
}

namespace
{
template <class Event> bool hasLiveListener(const Event& event)
{
    // A listener may remain in the list after its target has died, or have no delegate, so a
    // non-empty list does not prove that someone will hear the event.
    for (const auto& listener : event.getListeners())
        if (listener.isLive() && !listener.delegate.empty())
            return true;
    return false;
}
} // namespace

// Keeps one waiting event: with no listener, a newer one replaces the older, whatever match it
// belongs to.
void cSocialGaming::turnEvent(cTurnBasedMatch* match, int kind, bool becameActive)
{
    Tesk::cSmartPtr<cTurnBasedMatchEventInfo> info = new cTurnBasedMatchEventInfo(match, kind, becameActive);
    if (hasLiveListener(mTurnEvent))
        mTurnEvent.fire(info.get());
    else
        mPendingTurn = info;
}

void cSocialGaming::deliverPendingTurnEvent()
{
    if (!mPendingTurn || !hasLiveListener(mTurnEvent))
        return;
    // The event is moved to a local and the member cleared before firing, so a listener that calls
    // back in here does not get it twice, and a new event left waiting meanwhile is not wiped. The
    // local pointer keeps the object alive during the call.
    Tesk::cSmartPtr<cTurnBasedMatchEventInfo> info = mPendingTurn;
    mPendingTurn.reset();
    mTurnEvent.fire(info.get());
}

// A value that is not a number reads as 0, and for a repeated key the last line counts.
void cSocialGaming::readRecords()
{
    if (!mStorage)
        return;
    readLines(*mStorage, kRecordsKey, [this](const std::string& player, const std::string& id, const char* value) {
        mRecords[{player, id}] = std::strtof(value, nullptr);
    });
    readLines(*mStorage, kScoresKey, [this](const std::string& player, const std::string& board, const char* value) {
        mSentScores[{player, board}] = int(std::strtol(value, nullptr, 10));
    });
}

// Rewrites both files whole. The maps also hold the other players' lines read at construction, so
// those are written back along with the current player's.
void cSocialGaming::writeRecords() const
{
    if (!mStorage)
        return;
    const std::string achievements = formatLines(mRecords);
    mStorage->save(kRecordsKey, achievements.data(), achievements.size());
    const std::string scores = formatLines(mSentScores);
    mStorage->save(kScoresKey, scores.data(), scores.size());
}
