/*
 * Checks how a --size option becomes the size of an exported frame. ParseFrameSizeOption reads the
 * text into a width and height, and FitFrameSize then completes them from the frame's own shape,
 * so the two are called in that order on the same variables. Malformed or out-of-range texts must
 * already fail in the first step.
 */
#include "tools/common/tool_error.h"
#include "tools/export/frame_args.h"

#include <gtest/gtest.h>
#include <string>

TEST(FrameSizeOptionTest, OneSideFitsTheFrameKeepingItsShape)
{
    struct Case
    {
        const char* text;
        int nFrameWidth, nFrameHeight;
        int nWidth, nHeight;
    };
    // A single number sets the longer side and the other follows: 240 * 256 / 320 = 192. For
    // 4000x10 at 1 the short side would be 0.0025, so it is raised to 1.
    const Case cases[] = {
        {"256", 320, 240, 256, 192}, // landscape: the width is the longer side
        {"256", 240, 320, 192, 256}, // portrait
        {"128", 100, 100, 128, 128}, // a small frame is enlarged
        {"1", 4000, 10, 1, 1},       // never a side of 0
        {"64x48", 320, 240, 64, 48}, // an exact size stays as given
        {"64X100", 320, 240, 64, 100},
    };
    for (const Case& c : cases)
    {
        int nWidth = -1;
        int nHeight = -1;
        ParseFrameSizeOption("--size", c.text, &nWidth, &nHeight);
        FitFrameSize(c.nFrameWidth, c.nFrameHeight, &nWidth, &nHeight);
        EXPECT_EQ(nWidth, c.nWidth) << c.text;
        EXPECT_EQ(nHeight, c.nHeight) << c.text;
    }
}

TEST(FrameSizeOptionTest, BadSizesAreUsageErrors)
{
    for (const char* text : {"", "0", "16385", "-5", "12.5", "x", "64x", "wide"})
    {
        int nWidth = 0;
        int nHeight = 0;
        EXPECT_THROW(ParseFrameSizeOption("--size", text, &nWidth, &nHeight), CUsageError) << text;
    }
}
