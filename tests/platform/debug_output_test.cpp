/*
 * Checks that debug text goes to the one installed sink, that installing a sink hands back the one
 * before it, and that an empty sink selects the default. Each test puts back the sink it found,
 * because its own lambda refers to a local vector.
 */
#include "platform/debug_output.h"
#include "tests/fixtures/debug_capture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

TEST(DebugOutputTest, InstalledSinkReceivesTextsAndIsReplacedInTurn)
{
    std::vector<std::string> outer;
    DebugOutputSink before = SetDebugOutputSink([&](const char* text) { outer.emplace_back(text); });

    OutputDebugStringA("one");
    {
        DebugCapture capture;
        OutputDebugStringA("two");
        // A null text has to arrive as an empty string, since a std::string cannot be built from a
        // null pointer.
        OutputDebugStringA(nullptr);
        EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"two", ""}));
    }
    OutputDebugStringA("three");
    EXPECT_EQ(outer, (std::vector<std::string>{"one", "three"}));

    SetDebugOutputSink(std::move(before));
}

TEST(DebugOutputTest, EmptySinkRestoresTheDefault)
{
    std::vector<std::string> seen;
    DebugOutputSink before = SetDebugOutputSink([&](const char* text) { seen.emplace_back(text); });
    DebugOutputSink mine = SetDebugOutputSink(DebugOutputSink());
    EXPECT_TRUE(static_cast<bool>(mine));
    // Goes to syslog now, not to the replaced sink.
    OutputDebugStringA("to the default sink");
    EXPECT_TRUE(seen.empty());
    SetDebugOutputSink(std::move(before));
}

} // namespace
