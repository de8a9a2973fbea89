// Mouth keys from a curve: on the frame grid, few, and easing back into the
// curve they were taken from.
#include "tools/author/lip_sync_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

// The keys' value at t as the animator reads a key track: smoothstep between
// the two keys around t, the nearest key's value outside them.
MouthShape Eased(const std::vector<LipSyncKey>& keys, int32_t t)
{
    if (t <= keys.front().nTimeMs)
        return keys.front().shape;
    for (size_t i = 1; i < keys.size(); ++i)
    {
        if (t > keys[i].nTimeMs)
            continue;
        const LipSyncKey& a = keys[i - 1];
        const LipSyncKey& b = keys[i];
        const double u = static_cast<double>(t - a.nTimeMs) / (b.nTimeMs - a.nTimeMs);
        const double s = u * u * (3 - 2 * u);
        return {
            static_cast<int16_t>(std::lround(a.shape.nJawOpen + (b.shape.nJawOpen - a.shape.nJawOpen) * s)),
            static_cast<int16_t>(std::lround(a.shape.nWidth + (b.shape.nWidth - a.shape.nWidth) * s))};
    }
    return keys.back().shape;
}

// Rest, a jaw opening at the speed limit with the width spreading, a wobbly
// hold, a closing, and the width relaxing slowly in the pause after it.
LipSyncCurve SpeakingCurve()
{
    LipSyncCurve curve;
    int width = 0;
    for (int i = 0; i < 200; ++i)
    {
        int jaw = 0;
        if (i >= 20 && i < 26)
            jaw = (i - 19) * 125;
        else if (i >= 26 && i < 60)
            jaw = 750 + ((i % 4) - 2) * 10;
        else if (i >= 60 && i < 66)
            jaw = 750 - (i - 59) * 125;
        if (i >= 20 && i < 66)
            width = std::min(800, width + 133);
        else
            width = width * 8 / 10;
        curve.shapes.push_back({static_cast<int16_t>(std::max(jaw, 0)), static_cast<int16_t>(width)});
    }
    return curve;
}

TEST(LipSyncOutputTest, KeysAreFewAndEaseBackIntoTheCurve)
{
    const LipSyncCurve curve = SpeakingCurve();
    const std::vector<LipSyncKey> keys = LipSyncKeys(curve, kLipSyncDefaultFps);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_LT(keys.size(), curve.shapes.size() / 4);
    EXPECT_EQ(keys.front().nTimeMs, 0);
    EXPECT_EQ(keys.back().nTimeMs, 1990);
    // The opening starts where the rest ends, not earlier.
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [](const LipSyncKey& k) { return k.nTimeMs == 190 && k.shape.nJawOpen == 0; }));
    for (int32_t t = 0; t < 2000; t += 10)
    {
        const MouthShape want = SampleLipSync(curve, static_cast<uint32_t>(t));
        const MouthShape got = Eased(keys, t);
        EXPECT_LE(std::abs(got.nJawOpen - want.nJawOpen), 40) << t << " ms";
        EXPECT_LE(std::abs(got.nWidth - want.nWidth), 40) << t << " ms";
    }
}

TEST(LipSyncOutputTest, KeysAndTimeLinesFollowTheFrameGrid)
{
    const LipSyncCurve curve = SpeakingCurve();
    for (const LipSyncKey& k : LipSyncKeys(curve, 25))
        EXPECT_EQ(k.nTimeMs % 40, 0) << k.nTimeMs;
    const std::string tsv = LipSyncTsv(curve, 30);
    EXPECT_EQ(tsv.substr(0, tsv.find('\n')), "time\tjaw_open\tmouth_width");
    // 2 s at 30 frames a second, 33 ms apart as rounded.
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\n'), 61);
    EXPECT_NE(tsv.find("\n0.033\t"), std::string::npos);
    EXPECT_NE(tsv.find("\n0.067\t"), std::string::npos);
    EXPECT_EQ(LipSyncKeyLines({{40, {500, -20}}}), "0 40 500 -20 0 0\n");
    EXPECT_TRUE(LipSyncKeys(LipSyncCurve{}, 25).empty());
}

} // namespace
