#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cTimer.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>

using testing_support::LogCapture;

TEST(Logger, PrintsOnlyLevelsWithAPrintableBit)
{
    struct Case
    {
        int level;
        bool printed;
    } cases[] = {{4, true}, {32, true}, {64, true}, {36, true}, {8, false}, {16, false}, {1, false}, {0, false}};
    for (const Case& c : cases)
    {
        LogCapture log;
        Tesk::logMessage(c.level, "level %d", c.level);
        EXPECT_EQ(!log.empty(), c.printed) << "level " << c.level;
    }
}

TEST(Logger, LongMessageIsCutAt4095Characters)
{
    LogCapture log;
    std::string text(5000, 'a');
    Tesk::logMessage(Tesk::kLogInfo, "%s", text.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, std::string(4095, 'a'));
}

TEST(Logger, FormatErrorPrintsFixedText)
{
    LogCapture log;
    // An unpaired surrogate cannot be converted to a multibyte sequence: vsnprintf fails.
    const wchar_t bad[] = {wchar_t(0xD800), 0};
    Tesk::logMessage(Tesk::kLogError, "%ls", bad);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "Error Log message is too long...");
}

TEST(Logger, LogsWithoutFileInReadOnlyDirectory)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root can write anywhere";
    char dirTemplate[] = "/tmp/pexaro_ro_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chmod(dirTemplate, 0500), 0);
    ASSERT_EQ(chdir(dirTemplate), 0);
    {
        Tesk::cLogger logger;
        EXPECT_FALSE(logger.hasFile());
        LogCapture log;
        Tesk::logMessage(Tesk::kLogInfo, "still here");
        EXPECT_EQ(log.count("still here"), 1u);
    }
    ASSERT_EQ(chdir(old), 0);
    rmdir(dirTemplate);
}

TEST(Timer, TicksToSecondsFollowsTheTimebase)
{
    Tesk::cTimer timer;
    EXPECT_EQ(cSingleton<Tesk::cTimer>::mSingleton, &timer);
    EXPECT_EQ(timer.ticksToSeconds(1234, 1234), 0.0);
    EXPECT_DOUBLE_EQ(timer.ticksToSeconds(0, 1000000000), 1.0);

    timer.setTimebase(125, 3);
    EXPECT_NEAR(timer.ticksToSeconds(0, 1), 41.6666667e-9, 1e-15);
    timer.setTimebase(1, 0);
    EXPECT_EQ(timer.ticksToSeconds(0, 100), 0.0);

    uint64_t a = Tesk::cTimer::getTicks();
    uint64_t b = Tesk::cTimer::getTicks();
    EXPECT_LE(a, b);
    EXPECT_GT(Tesk::getUnixTime(), 1700000000);
}

TEST(Timer, InstancePointerClearedOnDestruction)
{
    {
        Tesk::cTimer timer;
    }
    EXPECT_EQ(cSingleton<Tesk::cTimer>::mSingleton, nullptr);
}
