/*
 * Asks for the news document at intervals and works out how many items the player has yet to see.
 * checkNews() stores the request time and starts the download, onNewsReceived() stores the
 * identifier it finds, and openNewsPage() marks that identifier as seen. The methods share their
 * state through the configuration store, and each change is followed by save().
 */
#include "engine/platform/net/cNews.h"

#include "engine/core/cConfig.h"
#include "engine/core/cJson.h"
#include "engine/core/cSettings.h"
#include "engine/core/cTimer.h"
#include "engine/platform/net/HttpGet.h"
#include "engine/platform/net/cDeviceAndSystem.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kLastUpdateKey = "NewsLastUpdateTime";
const char* const kNewsIdKey = "NewsID";
const char* const kLastSeenKey = "NewsID_LastSeen";

std::string setting(const char* key)
{
    Tesk::cSettings* settings = Tesk::cSettings::mSingleton;
    // Without settings a key reads as empty, which checkNews() takes as switched off.
    return settings ? settings->getString(key) : std::string();
}

// The C library's integer reading (leading digits, 0 when none), kept within 32 bits.
int32_t leadingInteger(const char* text)
{
    // "12abc" gives 12, "abc" gives 0 and "3000000000" gives 2147483647.
    long long value = std::strtoll(text, nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}
} // namespace

cNews::cNews(fastdelegate::FastDelegate0<void> saveAll) : mSaveAll(saveAll) {}

void cNews::save()
{
    if (!mSaveAll.empty())
        mSaveAll();
}

void cNews::checkNews()
{
    checkNews(uint32_t(Tesk::getUnixTime()));
}

// With a stored time of 1000000, a call at 1086399 is 86399 seconds later and returns; at 1086400
// the interval is reached and the request goes out.
void cNews::checkNews(uint32_t now)
{
    Tesk::cConfig* config = Tesk::cConfig::mSingleton;
    const std::string url = setting("news_url");
    if (!config || url.empty())
        return; // no endpoint configured: the check is off
    // Stays 0 when nothing is stored, which makes the first check due at once. The copy below is
    // limited to four bytes, so a blob of another length cannot overrun it.
    uint32_t last = 0;
    const uint8_t* blob = nullptr;
    uint32_t length = 0;
    if (config->getBlob(kLastUpdateKey, blob, length) && blob)
        std::memcpy(&last, blob, std::min<uint32_t>(length, sizeof(last)));
    // Unsigned 32-bit times last until 2106; a stored time ahead of now is stale, not a reason to wait.
    if (last <= now && now - last < kCheckInterval)
        return;
    config->setBlob(kLastUpdateKey, &now, sizeof(now));
    save();
    // Passing this object as the target drops the answer if it is destroyed before the download
    // ends.
    Tesk::httpGet(url.c_str(), fastdelegate::MakeDelegate(this, &cNews::onNewsReceived), this);
}

void cNews::onNewsReceived(const uint8_t* bytes, uint32_t count)
{
    Tesk::cConfig* config = Tesk::cConfig::mSingleton;
    if (!bytes || count == 0 || !config)
        return;
    // The body is read-only and comes without a promised terminator, so the parser works on a
    // writable copy with one added. The count passed on leaves the terminator out.
    std::vector<char> text(bytes, bytes + count);
    text.push_back('\0');
    Tesk::cJsonAllocator allocator;
    allocator.init(1024);
    int32_t id = 0;
    if (Tesk::sJsonNode* root = Tesk::parseJson(text.data(), count, nullptr, nullptr, nullptr, allocator))
    {
        Tesk::sJsonNode* member = root->findChild("id");
        if (member && member->value &&
            (member->type == Tesk::sJsonNode::kString || member->type == Tesk::sJsonNode::kInt ||
             member->type == Tesk::sJsonNode::kFloat || member->type == Tesk::sJsonNode::kBool))
            id = leadingInteger(member->value);
    }
    // Reached with 0 as well, when the document does not parse or its "id" is missing or of
    // another type.
    config->setInt(kNewsIdKey, id);
    save();
    allocator.freeAll();
}

int cNews::getUnseenNewsCount() const
{
    Tesk::cConfig* config = Tesk::cConfig::mSingleton;
    if (!config)
        return 0;
    // Subtracted in 64 bits because two 32-bit identifiers can differ by more than an int holds.
    // Identifier 12 with 7 seen gives 5, returned as 3; 5 with 7 seen gives -2, returned as 0.
    long long unseen = (long long)config->getIntOr(kNewsIdKey, 0) - config->getIntOr(kLastSeenKey, 0);
    return int(std::clamp<long long>(unseen, 0, 3));
}

void cNews::openNewsPage()
{
    cDeviceAndSystem* system = cDeviceAndSystem::mInstance;
    Tesk::cConfig* config = Tesk::cConfig::mSingleton;
    // If the page could not be opened, the news stays unseen and the count is kept.
    if (!system || !system->openURL(setting("news_page_url").c_str(), true, {}))
        return;
    if (config)
    {
        config->setInt(kLastSeenKey, config->getIntOr(kNewsIdKey, 0));
        save();
    }
}

bool cNews::openDeveloperStorePage(fastdelegate::FastDelegate1<bool> progress)
{
    cDeviceAndSystem* system = cDeviceAndSystem::mInstance;
    return system && system->openURL(setting("developer_store_url").c_str(), false, progress);
}
