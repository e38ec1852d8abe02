#include "engine/core/cConfig.h"
#include "engine/core/cSettings.h"
#include "engine/core/cTimer.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "game/online/cAppRater.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{

constexpr int64_t kNow = 1767225600; // 2026-01-01
constexpr int64_t kDay = 86400;

// A configuration over a temporary folder, a pinned clock, and a browser opener that writes the
// link it was given into a file.
struct RaterFixture
{
    testing_support::TempDir dir;
    Tesk::cSettings settings;
    Tesk::cConfig config{"config.dat", "salt", "salt2", Tesk::cUserStorage(dir / "user")};
    std::unique_ptr<cDeviceAndSystem> device;

    RaterFixture()
    {
        Tesk::setUnixTimeOverride(kNow);
        settings.set("store_review_host", "https://store.example");
        dir.write("opener.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out\"\n");
        chmod((dir / "opener.sh").c_str(), 0700);
        device = std::make_unique<cDeviceAndSystem>(dir / "opener.sh");
    }
    ~RaterFixture() { Tesk::setUnixTimeOverride(0); }

    // The link the opener got; empty when it was not run within the time.
    std::string opened(int milliseconds = 2000)
    {
        const std::string out = dir / "opener.sh.out";
        for (int i = 0; i < milliseconds / 10 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::vector<uint8_t> bytes = dir.read("opener.sh.out");
        return std::string(bytes.begin(), bytes.end());
    }
    // The configuration saved, as the application does when it goes to the background, and read
    // as the next launch reads it.
    void saveAndReload()
    {
        ASSERT_TRUE(config.save());
        config.clear();
        ASSERT_TRUE(config.load());
    }
};

TEST(AppRaterTest, TheAppIdComesFromTheStoreLinkOrIsTheIdItself)
{
    const std::string longId(63, '7');
    struct Case
    {
        std::string text;
        std::string id;
    };
    const Case cases[] = {
        {"https://store.example/app/pexaro/id123?mt=8", "123"},
        {"123", "123"},
        {"https://store.example/app/id123", ""}, // no "?" after the id
        {"https://store.example/app/id?x", ""},
        {longId, ""},
        {std::string(62, '7'), std::string(62, '7')},
        {"/id" + longId + "?", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cAppRater::parseAppId(c.text.c_str()), c.id) << c.text;
    EXPECT_EQ(cAppRater::parseAppId(nullptr), "");
}

// The first launch counts one use and sets the first date two days ahead: the garage may open as
// often as it likes in those days. After the fifth use and the date, one request, the next five
// days later.
TEST(AppRaterTest, AReviewIsAskedForAfterFiveUsesAndTheDate)
{
    RaterFixture f;
    {
        cAppRater rater("https://store.example/app/pexaro/id123?mt=8");
        EXPECT_EQ(rater.getAppId(), "123");
        EXPECT_EQ(rater.getUseCount(), 1);
        EXPECT_EQ(rater.getNextDate(), kNow + 2 * kDay);
        for (int i = 0; i < 6; ++i)
            rater.getDelegate().applicationWillEnterForeground();
        EXPECT_EQ(rater.getUseCount(), 7);
        Tesk::setUnixTimeOverride(kNow + 2 * kDay);
        EXPECT_FALSE(rater.maybeRequestReview()) << "the date is not yet passed";
        EXPECT_EQ(rater.getRequestCount(), 0);
    }
    // What the rater stored goes with the configuration: a later launch reads it back.
    f.saveAndReload();
    Tesk::setUnixTimeOverride(kNow + 2 * kDay + 1);
    cAppRater later("https://store.example/app/pexaro/id123?mt=8");
    EXPECT_EQ(later.getUseCount(), 8);
    EXPECT_EQ(later.getNextDate(), kNow + 2 * kDay) << "the date stays";
    EXPECT_TRUE(later.maybeRequestReview());
    EXPECT_FALSE(later.maybeRequestReview()) << "at once again: none";
    EXPECT_EQ(later.getRequestCount(), 1);
    EXPECT_EQ(later.getNextDate(), kNow + 2 * kDay + 1 + 5 * kDay);
}

// A configuration prepared before the launch (a player's saved state) holds the date as the rater
// keeps it: eight bytes, so a date past 2038 survives. A date before now with a fifth use asks.
TEST(AppRaterTest, ADatePreparedInTheConfigurationIsTheRatersOwn)
{
    RaterFixture f;
    cAppRater::writeNextDate(f.config, kNow + 20000 * kDay);
    f.saveAndReload();
    {
        cAppRater rater("123");
        EXPECT_EQ(rater.getNextDate(), kNow + 20000 * kDay);
    }
    cAppRater::writeNextDate(f.config, 1);
    f.config.setInt(cAppRater::kUseCountKey, 4);
    cAppRater rater("123");
    EXPECT_EQ(rater.getNextDate(), 1) << "a set date is not moved on";
    EXPECT_TRUE(rater.maybeRequestReview());
}

TEST(AppRaterTest, FourUsesAreNotEnough)
{
    RaterFixture f;
    cAppRater rater("123");
    for (int i = 0; i < 3; ++i)
        rater.getDelegate().applicationWillEnterForeground();
    Tesk::setUnixTimeOverride(kNow + 30 * kDay);
    EXPECT_EQ(rater.getUseCount(), 4);
    EXPECT_FALSE(rater.maybeRequestReview());
    rater.getDelegate().applicationWillEnterForeground();
    EXPECT_TRUE(rater.maybeRequestReview());
}

// A store link without "?" after its id gives no app id: a review link would be broken, so neither
// the request nor the page is made.
TEST(AppRaterTest, WithoutAnAppIdNothingIsAskedOrOpened)
{
    RaterFixture f;
    cAppRater rater("https://store.example/app/id123");
    EXPECT_EQ(rater.getAppId(), "");
    for (int i = 0; i < 5; ++i)
        rater.getDelegate().applicationWillEnterForeground();
    Tesk::setUnixTimeOverride(kNow + 30 * kDay);
    EXPECT_FALSE(rater.maybeRequestReview());
    EXPECT_EQ(rater.getRequestCount(), 0);
    EXPECT_EQ(rater.getReviewPageUrl(), "");
    EXPECT_FALSE(rater.openReviewPage());
    EXPECT_EQ(f.opened(300), "");
}

TEST(AppRaterTest, TheReviewPageOpensInTheBrowserOnlyWithANetwork)
{
    RaterFixture f;
    cAppRater rater("123");
    f.settings.set("internet_reachable", "0");
    EXPECT_FALSE(rater.openReviewPage());
    f.settings.set("internet_reachable", "1");
    ASSERT_TRUE(rater.openReviewPage());
    EXPECT_EQ(f.opened(), "https://store.example/app/id123?action=write-review");

    f.settings.set("store_review_host", "");
    EXPECT_FALSE(rater.openReviewPage()) << "no store to open";
    f.device.reset();
    f.settings.set("store_review_host", "https://store.example");
    EXPECT_FALSE(rater.openReviewPage()) << "no network monitor";
}

} // namespace
