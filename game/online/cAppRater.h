#pragma once

#include "engine/core/cSingleton.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tesk
{
class cConfig;
}

// Counts the uses of the game for the rating prompt: one at launch, one at every return to the
// foreground (the application forwards it).
class cAppRaterDelegate
{
public:
    // Counts the launch's use.
    void init();
    void applicationWillEnterForeground();
    void incrementUseCount();
};

// The rating prompt. It keeps a use count and the earliest date of the next review request in
// the configuration ("kAppraterUseCount", an int, and "kAppraterNextDate", seconds since 1970 as
// eight little-endian bytes), written with the configuration's next save (the application saves
// it when it goes to the background and at every central save),
// asks for a review now and then (maybeRequestReview: the garage window, when it opens) and opens
// the store's write-review page (openReviewPage: the settings' RATE IT!).
//
// The app id comes from the store link or id it is made with (a setting of the build): the text
// after "/id" up to the next "?" (empty when no "?" follows), else the whole text when it has at
// most 62 characters. With an empty app id there is nothing to rate: neither the request nor the
// page is made, since the link would be broken. This desktop has no system review dialog: a
// request is logged and counted. The store's host is the setting "store_review_host" (empty: no
// review page).
//
// One instance (cSingleton<cAppRater>::mSingleton), created by the application's launch after the
// configuration was loaded. Main thread only.
class cAppRater : public cSingleton<cAppRater>
{
public:
    static constexpr const char* kUseCountKey = "kAppraterUseCount";
    static constexpr const char* kNextDateKey = "kAppraterNextDate";
    static constexpr int64_t kFirstDelay = 172800; // two days
    static constexpr int64_t kLaterDelay = 432000; // five days
    static constexpr int32_t kUsesBeforeRequest = 5;
    static constexpr size_t kMaxAppIdLength = 62;

    // Parses the app id, sets the first date two days ahead when none is stored, and counts the
    // launch's use.
    explicit cAppRater(const char* storeLinkOrId);
    ~cAppRater();
    cAppRater(const cAppRater&) = delete;
    cAppRater& operator=(const cAppRater&) = delete;

    // The app id of a store link or id, as described above.
    static std::string parseAppId(const char* storeLinkOrId);
    // Stores the date of the next request into a configuration, as the rater keeps it (also for
    // tools that prepare a player's configuration).
    static void writeNextDate(Tesk::cConfig& config, int64_t seconds);

    // After the stored date and from the fifth use on: the review request, and the next one five
    // days later. True when the request was made.
    bool maybeRequestReview();
    // Opens the store's write-review page for the app id in the desktop browser; false (nothing
    // opened) without a network, a store host or an app id.
    bool openReviewPage();
    // The page openReviewPage opens; empty without a store host or an app id.
    std::string getReviewPageUrl() const;

    const std::string& getAppId() const { return mAppId; }
    int32_t getUseCount() const;
    int64_t getNextDate() const;
    int getRequestCount() const { return mRequests; }
    cAppRaterDelegate& getDelegate() { return *mDelegate; }

private:
    friend class cAppRaterDelegate;
    void setNextDate(int64_t seconds);

    std::string mAppId;
    int mRequests = 0;
    std::unique_ptr<cAppRaterDelegate> mDelegate;
};
