#include "engine/core/cLogger.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(LoggerThreads, LinesFromManyThreadsStayWhole)
{
    testing_support::LogCapture log;
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            std::string body(300, char('a' + t));
            for (int i = 0; i < kLines; ++i)
                Tesk::logMessage(Tesk::kLogInfo, "%d:%s", t, body.c_str());
        });
    for (auto& th : threads)
        th.join();

    auto lines = log.texts();
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    for (const std::string& line : lines)
    {
        ASSERT_EQ(line.size(), 302u);
        char c = line.back();
        EXPECT_EQ(line.find_first_not_of(c, 2), std::string::npos) << "interleaved line";
    }
}
