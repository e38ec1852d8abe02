/*
 * Checks that log lines written by several threads at once reach standard output unbroken.
 * Descriptor 1 is pointed at a temporary file while the threads log, then restored, and the file
 * is read back line by line.
 */
#include "engine/core/cLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(LoggerThreads, LinesFromManyThreadsStayWholeOnStandardOutput)
{
    constexpr int kThreads = 4, kLines = 200;

    // Send standard output to a file for the duration, then read back what the threads wrote.
    std::fflush(stdout);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(fileno(sink), STDOUT_FILENO), 0);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread repeats its own letter, so a foreign character in a line reveals mixing.
            std::string body(300, char('a' + t));
            for (int i = 0; i < kLines; ++i)
                Tesk::logMessage(Tesk::kLogInfo, "%d:%s", t, body.c_str());
        });
    for (auto& th : threads)
        th.join();

    // Buffered lines must reach the sink before descriptor 1 is switched back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    std::rewind(sink);
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), sink)) > 0;)
        text.append(chunk, n);
    std::fclose(sink);

    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        ++count;
        // One digit, a colon and 300 letters. The single digit limits kThreads to 10.
        ASSERT_EQ(line.size(), 302u) << "line " << count;
        char c = char('a' + (line[0] - '0'));
        EXPECT_EQ(line.find_first_not_of(c, 2), std::string::npos) << "interleaved line " << count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}
