// The trace operation: switch, formats with up to three values, limits.
#include "Tracelog.h"
#include "Tracesink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex capturedLock;
std::vector<std::string> captured;

void Capture(const char* line) {
    std::lock_guard guard(capturedLock);
    captured.emplace_back(line);
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        TraceSinkSetCapture(Capture);
    }
    void TearDown() override { TraceSinkSetCapture(nullptr); }
};

TEST_F(TraceTest, SwitchOffWritesNothing) {
    TTraceLog off(false);
    int value = 5;
    off.Write("TSConnector::Open", "(%d) text", &value);
    off.Write("TSConnector::Open", "plain");
    EXPECT_TRUE(captured.empty());
}

TEST_F(TraceTest, LinesAreMethodColonBlankText) {
    TTraceLog on(true);
    int port = 5000, client = -2147483000, third = 7;
    struct TCase {
        const int* first;
        const int* second;
        const int* third;
        const char* format;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "Нет доступа к сети DataHandler!=NULL",
         "M::N: Нет доступа к сети DataHandler!=NULL"},
        {nullptr, nullptr, nullptr, "", "M::N: "},
        {&port, nullptr, nullptr, "(%d) Старт", "M::N: (5000) Старт"},
        {&port, &client, nullptr, "(%d-%d).", "M::N: (5000--2147483000)."},
        {&port, &client, &third, "(%d-%d), %d", "M::N: (5000--2147483000), 7"},
    };
    for (const TCase& c : cases)
        on.Write("M::N", c.format, c.first, c.second, c.third);
    ASSERT_EQ(captured.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(captured[i], cases[i].expected) << "case " << i;
}

TEST_F(TraceTest, ValuesAreReadWhenTheLineIsBuilt) {
    TTraceLog on(true);
    int value = 1;
    const int* pointer = &value;
    value = -1; // the line shows what the pointer refers to at the call
    on.Write("T::M", "%d", pointer);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], "T::M: -1");
}

TEST_F(TraceTest, LongTextsAreCutAtCharacterBoundaries) {
    TTraceLog on(true);
    std::string longText(148, 'x');
    longText += std::string(50, ' ') + "ЖЖЖЖЖЖЖЖЖЖЖЖ"; // two-byte letters across the 199-byte limit
    on.Write("T::M", longText.c_str());
    std::string longMethod(290, 'm');
    on.Write(longMethod.c_str(), "ЖЖЖЖ");
    ASSERT_EQ(captured.size(), 2u);

    const std::string text = captured[0].substr(6);
    // In UTF-8 the letter at bytes 198-199 does not fit; in Windows-1251 letters are one byte each.
    const bool utf8 = TraceSinkIsUtf8();
    EXPECT_EQ(text.size(), utf8 ? 198u : 199u);
    EXPECT_EQ(text, longText.substr(0, text.size()));
    EXPECT_EQ(captured[1].size(), utf8 ? 298u : 296u); // UTF-8: three letters fit, the fourth was cut
    EXPECT_EQ(captured[1].substr(0, 290), longMethod);
}

} // namespace
