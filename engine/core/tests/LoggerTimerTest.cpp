/*
 * Checks what logMessage prints for different levels and for messages that are too long or cannot
 * be formatted, how the logger copes with its file, and how the timer turns ticks into seconds. A
 * LogCapture created before the logging call collects the lines for the test to inspect. Logger
 * and timer publish themselves through cSingleton while they exist, and inner scopes end their
 * lives so that the cleared pointer can be checked.
 */
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cTimer.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>

using testing_support::LogCapture;

TEST(Logger, PrintsOnlyLevelsWithAPrintableBit)
{
    struct Case
    {
        // Treated as a bit mask: 36 is 32 + 4 and prints, while 8, 16 and 1 carry no printable
        // bit.
        int level;
        bool printed;
    } cases[] = {{4, true}, {32, true}, {64, true}, {36, true}, {8, false}, {16, false}, {1, false}, {0, false}};
    for (const Case& c : cases)
    {
        // A fresh capture for each row keeps lines from earlier rows out of the empty() check.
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

// The logger opens "Engine.log" in the working directory, truncating it; when it cannot (here a
// folder stands in its place, which stops root as well as anyone else), logging still prints.
TEST(Logger, OpensItsFileWhereItCanAndLogsEitherWay)
{
    char dirTemplate[] = "/tmp/pexaro_log_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(dirTemplate), 0);

    // Leaves seven bytes behind, so a size of 0 later can only come from truncation.
    if (FILE* stale = std::fopen("Engine.log", "w"))
    {
        std::fputs("old run", stale);
        std::fclose(stale);
    }
    {
        // The scope destroys the logger before the file size and the instance pointer are checked.
        Tesk::cLogger logger;
        EXPECT_TRUE(logger.hasFile());
        EXPECT_EQ(cSingleton<Tesk::cLogger>::mSingleton, &logger);
    }
    struct stat st = {};
    ASSERT_EQ(stat("Engine.log", &st), 0);
    EXPECT_EQ(st.st_size, 0) << "opened for writing, truncated";
    EXPECT_EQ(cSingleton<Tesk::cLogger>::mSingleton, nullptr);

    // The file has to go first, because mkdir fails on a name that exists.
    ASSERT_EQ(unlink("Engine.log"), 0);
    ASSERT_EQ(mkdir("Engine.log", 0700), 0);
    {
        Tesk::cLogger logger;
        EXPECT_FALSE(logger.hasFile());
        LogCapture log;
        Tesk::logMessage(Tesk::kLogInfo, "still here");
        EXPECT_EQ(log.count("still here"), 1u);
    }

    // Goes back before deleting, then removes the inner folder first, since rmdir only takes empty
    // ones.
    ASSERT_EQ(chdir(old), 0);
    rmdir((dir + "/Engine.log").c_str());
    rmdir(dir.c_str());
}

TEST(Timer, TicksToSecondsFollowsTheTimebase)
{
    Tesk::cTimer timer;
    EXPECT_EQ(cSingleton<Tesk::cTimer>::mSingleton, &timer);
    EXPECT_EQ(timer.ticksToSeconds(1234, 1234), 0.0);
    // By default a tick is one nanosecond, so 1000000000 ticks make one second.
    EXPECT_DOUBLE_EQ(timer.ticksToSeconds(0, 1000000000), 1.0);

    // 125/3 nanoseconds per tick is about 41.67 ns. A zero denominator must give 0 instead of
    // dividing.
    timer.setTimebase(125, 3);
    EXPECT_NEAR(timer.ticksToSeconds(0, 1), 41.6666667e-9, 1e-15);
    timer.setTimebase(1, 0);
    EXPECT_EQ(timer.ticksToSeconds(0, 100), 0.0);

    uint64_t a = Tesk::cTimer::getTicks();
    uint64_t b = Tesk::cTimer::getTicks();
    // Two readings may fall on the same tick, so equality is allowed.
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
