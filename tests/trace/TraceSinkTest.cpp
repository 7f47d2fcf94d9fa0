// The default sink on Linux, redirected to a file: every call is one whole line, whatever the threads do.
#include "Tracelog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Eight threads, each with its own trace object, write to one file at the same time, and the file
// is then read back line by line. Each text names its thread twice, by filler letter and by
// number, so a line pieced together from two threads fails the comparison.
TEST(TraceSink, LinesOfThreadsNeverMix) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows sink is the debugger-output channel";
#else
    const std::string path = ::testing::TempDir() + "trace_sink_" + std::to_string(::getpid()) + ".log";
    std::remove(path.c_str());
    ::setenv("NEXOLINK_TRACE", path.c_str(), 1);

    constexpr int Threads = 8, Lines = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop goes on changing its own t while the threads
        // run.
        writers.emplace_back([t] {
            TTraceLog trace(true);
            std::string filler(100 + t * 10, static_cast<char>('a' + t));
            for (int n = 0; n < Lines; ++n)
                trace.Write("TThread::Run", (filler + " %d-%d").c_str(), &t, &n);
        });
    }
    for (auto& writer : writers)
        writer.join();

    std::ifstream file(path);
    std::string line;
    int count = 0;
    std::set<std::string> seen;
    while (std::getline(file, line)) {
        ++count;
        ASSERT_EQ(line.rfind("TThread::Run: ", 0), 0u) << line;
        // The prefix "TThread::Run: " is 14 characters long.
        const std::string text = line.substr(14);
        const char letter = text[0];
        const int t = letter - 'a';
        ASSERT_TRUE(t >= 0 && t < Threads) << line;
        const std::string filler(100 + t * 10, letter);
        ASSERT_EQ(text.rfind(filler + " " + std::to_string(t) + "-", 0), 0u) << line;
        EXPECT_TRUE(seen.insert(text).second) << "twice: " << line;
    }
    // With no text seen twice, a count of 16000 means that no line was lost.
    EXPECT_EQ(count, Threads * Lines);
    std::remove(path.c_str());
#endif
}

} // namespace
