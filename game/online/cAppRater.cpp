/*
 * Decides when to ask for a rating, from a use count and a next date held in the configuration.
 * The delegate raises the count at construction and at each return to the foreground.
 * maybeRequestReview compares both values with their limits and moves the date on when it asks.
 * Opening the review page is independent of them and needs a network, a store host and an app id.
 * Without a configuration, reads give 0 and writes are dropped.
 */
#include "game/online/cAppRater.h"

#include "engine/core/cConfig.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cTimer.h"
#include "engine/platform/net/cDeviceAndSystem.h"

#include <cstring>

namespace
{

Tesk::cConfig* config()
{
    return cSingleton<Tesk::cConfig>::mSingleton;
}

} // namespace

void cAppRaterDelegate::init()
{
    incrementUseCount();
}

void cAppRaterDelegate::applicationWillEnterForeground()
{
    incrementUseCount();
}

void cAppRaterDelegate::incrementUseCount()
{
    if (Tesk::cConfig* c = config())
        c->setInt(cAppRater::kUseCountKey, c->getIntOr(cAppRater::kUseCountKey, 0) + 1);
}

cAppRater::cAppRater(const char* storeLinkOrId) : mAppId(parseAppId(storeLinkOrId))
{
    mSingleton = this;
    if (mAppId.empty())
        Tesk::logMessage(Tesk::kLogWarning, "Rating prompt: no app id in the store link; no rating is asked for");
    // Only a missing date is filled in, so later launches do not push the first request further
    // away.
    if (getNextDate() == 0)
        setNextDate(Tesk::getUnixTime() + kFirstDelay);
    mDelegate = std::make_unique<cAppRaterDelegate>();
    mDelegate->init();
}

cAppRater::~cAppRater()
{
    // A newer instance may have taken over the pointer, which must then stay.
    if (mSingleton == this)
        mSingleton = nullptr;
}

// "/app/id123?mt=8" gives "123", "/app/id123" gives an empty id for want of a '?', and plain "123"
// is kept. An id of 62 characters passes; one of 63 gives an empty id.
std::string cAppRater::parseAppId(const char* storeLinkOrId)
{
    const std::string text = storeLinkOrId ? storeLinkOrId : "";
    const size_t id = text.find("/id");
    if (id != std::string::npos)
    {
        const size_t from = id + 3;
        const size_t query = text.find('?', from);
        std::string appId = query == std::string::npos ? std::string() : text.substr(from, query - from);
        return appId.size() <= kMaxAppIdLength ? appId : std::string();
    }
    return text.size() <= kMaxAppIdLength ? text : std::string();
}

int32_t cAppRater::getUseCount() const
{
    const Tesk::cConfig* c = config();
    return c ? c->getIntOr(kUseCountKey, 0) : 0;
}

int64_t cAppRater::getNextDate() const
{
    const Tesk::cConfig* c = config();
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // A value of any other length counts as no date.
    if (!c || !c->getBlob(kNextDateKey, bytes, length) || length != 8)
        return 0;
    // Eight little-endian bytes: an int32 of seconds ends in 2038.
    uint64_t value = 0;
    // Starts at the last byte, the most significant one, and undoes the order of writeNextDate.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return int64_t(value);
}

void cAppRater::writeNextDate(Tesk::cConfig& config, int64_t seconds)
{
    uint8_t bytes[8];
    // Lowest byte first: 172800 is 0x2A300 and is stored as 00 A3 02 followed by five zero bytes.
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(uint64_t(seconds) >> (8 * i));
    config.setBlob(kNextDateKey, bytes, sizeof(bytes));
}

void cAppRater::setNextDate(int64_t seconds)
{
    if (Tesk::cConfig* c = config())
        writeNextDate(*c, seconds);
}

bool cAppRater::maybeRequestReview()
{
    const int64_t now = Tesk::getUnixTime();
    // The date must have passed: in the very second it names, nothing is asked yet. Four uses are
    // too few, the fifth is enough.
    if (mAppId.empty() || getNextDate() >= now || getUseCount() < kUsesBeforeRequest)
        return false;
    ++mRequests;
    Tesk::logMessage(Tesk::kLogInfo, "Rating prompt: review requested (use %d)", int(getUseCount()));
    // Moving the date makes a further call return false for the next 432000 seconds. The use count
    // is not reset.
    setNextDate(now + kLaterDelay);
    return true;
}

std::string cAppRater::getReviewPageUrl() const
{
    const Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton;
    const std::string host = settings ? settings->getString("store_review_host") : std::string();
    if (host.empty() || mAppId.empty())
        return std::string();
    // With the id "123" the host is followed by "/app/id123?action=write-review".
    return host + "/app/id" + mAppId + "?action=write-review";
}

bool cAppRater::openReviewPage()
{
    cDeviceAndSystem* device = cDeviceAndSystem::mInstance;
    // Checked first, so without a network the missing host or id is not logged.
    if (!device || !device->isInternetReachable())
        return false;
    const std::string url = getReviewPageUrl();
    if (url.empty())
    {
        Tesk::logMessage(Tesk::kLogInfo, "Rating prompt: no review page (store host or app id missing)");
        return false;
    }
    device->openURL(url.c_str(), false, {});
    return true;
}
