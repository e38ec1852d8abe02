/*
 * Checks the music playlist and the device service by their effects: tracks through the file name
 * the audio engine reports, links through what a small shell script was given. The device tests
 * share a fixture with its own temporary folder, where the script leaves its output as files. The
 * script runs as a process of its own, so a test calls opened(), which waits for those files,
 * before it reads them. Reachability is switched through a setting, and notifications are checked
 * in the scheduled list and in the captured log.
 */
#include "engine/core/cFileManager.h"
#include "engine/core/cSettings.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/audio/cMusicPlaylist.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace
{

TEST(MusicPlaylist, StepsWrapsAndPicksAmongItsTracks)
{
    testing_support::TempDir data;
    Tesk::cFileManager files(data.path(), 0u, data / "user");
    // The playlist is not handed this engine, yet its tracks show up in getMusicFile() below, so
    // the engine has to be alive before the playlist plays.
    Tesk::cAudioEngine audio(Tesk::eAudioOutput::Loopback, 44100);
    cMusicPlaylist playlist;
    EXPECT_EQ(cMusicPlaylist::mInstance, &playlist);

    // No tracks: nothing plays and nothing is picked.
    playlist.playCurrent();
    playlist.playNext();
    playlist.pickRandom();
    EXPECT_EQ(playlist.getCurrent(), 0);
    EXPECT_EQ(audio.getMusicFile(), "");

    // Adding tracks leaves the current index at 0, so playCurrent() starts with a.mp3 and the two
    // steps after it go 0, 1, 2.
    for (const char* track : {"music/a.mp3", "music/b.mp3", "music/c.mp3"})
        playlist.addTrack(track);
    playlist.setMenuTrack("music/menu.mp3");
    playlist.playCurrent();
    EXPECT_EQ(audio.getMusicFile(), "music/a.mp3");
    playlist.playNext();
    playlist.playNext();
    EXPECT_EQ(audio.getMusicFile(), "music/c.mp3");
    playlist.playNext(); // from the last track back to the first
    EXPECT_EQ(playlist.getCurrent(), 0);
    EXPECT_EQ(audio.getMusicFile(), "music/a.mp3");
    playlist.playMenuTrack();
    EXPECT_EQ(audio.getMusicFile(), "music/menu.mp3");

    // 60 even picks among three tracks would miss a given one with a chance of (2/3)^60, about 3
    // in 100 billion. Comparing whole sets also catches an index outside 0 to 2, so the menu track
    // must stay out of the draw.
    std::srand(7);
    std::set<int> picked;
    for (int i = 0; i < 60; ++i)
    {
        playlist.pickRandom();
        picked.insert(playlist.getCurrent());
    }
    EXPECT_EQ(picked, (std::set<int>{0, 1, 2}));
}

// A stand-in browser opener that writes its environment to one file, then its argument count and
// first argument to another.
class DeviceAndSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // "$0" is the script's own path, so both files land beside it. The environment is written
        // first: once opener.sh.out exists, opener.sh.env is complete.
        dir.write("opener.sh", "#!/bin/sh\nenv > \"$0.env\"\nprintf '%s\\n%s' \"$#\" \"$1\" > \"$0.out\"\n");
        chmod((dir / "opener.sh").c_str(), 0700);
        system = std::make_unique<cDeviceAndSystem>(dir / "opener.sh");
    }

    // What the opener received, once it has run (empty after five seconds without).
    std::string opened()
    {
        std::string out = dir / "opener.sh.out";
        for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The redirection creates the file before printf fills it, so its existence alone does not
        // mean the text is there.
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let printf finish its write
        std::vector<uint8_t> bytes = dir.read("opener.sh.out");
        return std::string(bytes.begin(), bytes.end());
    }

    // Fields are destroyed in reverse order, so system goes first, while the settings and the
    // folder still exist. The settings are not passed to it, but a key set there changes its
    // answers.
    testing_support::TempDir dir;
    Tesk::cSettings settings;
    std::unique_ptr<cDeviceAndSystem> system;
};

TEST_F(DeviceAndSystemTest, WebLinksGoToTheOpenerAsOneArgumentWithoutAShell)
{
    EXPECT_EQ(cDeviceAndSystem::mInstance, system.get());
    // A shell would split this link at the space and the semicolon and run the parts in $( ) and
    // backquotes. An argument count of 1 and unchanged text show that it arrived as a single
    // argument.
    const char* link = "https://example.com/a b;touch pwned$(id)`id`&x=1";
    ASSERT_TRUE(system->openURL(link, true, {}));
    EXPECT_EQ(opened(), std::string("1\n") + link);
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST_F(DeviceAndSystemTest, TheOpenerGetsTheEnvironmentWithoutTheProgramsSecrets)
{
    setenv("PEXARO_DB_PASSWORD", "hunter2-db", 1);
    setenv("PEXARO_DROPBOX_APP_SECRET", "hunter2-app", 1);
    // This harmless variable must come through. Without it, an opener started with an empty
    // environment would pass the two checks for absent text as well.
    setenv("OPENER_TEST_MARK", "kept", 1);
    ASSERT_TRUE(system->openURL("https://example.com/", false, {}));
    ASSERT_EQ(opened(), "1\nhttps://example.com/");
    const std::vector<uint8_t> bytes = dir.read("opener.sh.env");
    const std::string environment(bytes.begin(), bytes.end());
    EXPECT_NE(environment.find("OPENER_TEST_MARK=kept\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("PEXARO_"), std::string::npos) << environment;
    // Looking for the values as well as the names also catches one that was copied under another
    // name.
    EXPECT_EQ(environment.find("hunter2"), std::string::npos) << environment;
    // setenv() changes the whole test process, so the variables are removed before other tests
    // run.
    unsetenv("PEXARO_DB_PASSWORD");
    unsetenv("PEXARO_DROPBOX_APP_SECRET");
    unsetenv("OPENER_TEST_MARK");
}

TEST_F(DeviceAndSystemTest, OtherLinksNoConnectionAndNoOpenerFail)
{
    testing_support::LogCapture log;
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "mailto:someone@example.com", "", "-x"})
    {
        SCOPED_TRACE(link);
        EXPECT_FALSE(system->openURL(link, false, {}));
    }
    EXPECT_FALSE(system->openURL(nullptr, false, {}));

    // The setting takes effect on a service that already exists, in both directions.
    settings.set("internet_reachable", "0");
    EXPECT_FALSE(system->isInternetReachable());
    // With true as the second argument, an unreachable network is enough to fail the call, and it
    // logs one message.
    EXPECT_FALSE(system->openURL("https://example.com/", true, {}));
    EXPECT_EQ(log.count("Connection failed: Please check your internet connection."), 1u);
    settings.set("internet_reachable", "1");
    EXPECT_TRUE(system->isInternetReachable());

    cDeviceAndSystem missing(dir / "no-such-opener");
    EXPECT_FALSE(missing.openURL("https://example.com/", false, {}));
    EXPECT_FALSE(std::filesystem::exists(dir / "opener.sh.out"));
}

TEST_F(DeviceAndSystemTest, NotificationsAreRecordedAndLogged)
{
    testing_support::LogCapture log;
    system->registerNotifications();
    EXPECT_TRUE(system->areNotificationsRegistered());
    system->scheduleLocalNotification("feed", 3600, "Hungry", "The animals want food");
    system->scheduleLocalNotification("other", 60, "T", "B");
    system->scheduleLocalNotification("feed", 7200, "Hungry", "Still hungry"); // replaces the first
    ASSERT_EQ(system->getScheduledNotifications().size(), 2u);
    // The replacement goes to the end of the list instead of taking the old place: feed, other
    // becomes other, feed with 7200.
    EXPECT_EQ(system->getScheduledNotifications()[1].seconds, 7200);
    EXPECT_TRUE(log.contains("\"feed\" scheduled in 7200 s"));

    system->cancelLocalNotification("feed");
    // Cancelling an unknown identifier changes nothing: "other" is still there afterwards.
    system->cancelLocalNotification("never-scheduled");
    ASSERT_EQ(system->getScheduledNotifications().size(), 1u);
    EXPECT_EQ(system->getScheduledNotifications()[0].identifier, "other");
    EXPECT_TRUE(log.contains("\"feed\" cancelled"));
}

} // namespace
