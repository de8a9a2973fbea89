/*
 * Checks how animation tracks, a lip-sync curve and a seed combine into the channel values for one
 * moment. Most tests build a block with CAnimationBytes, read it with ReadAnimationTracks and pass
 * the result to EvaluateChannels, where a null track set or curve means that the source is absent.
 * Keys take precedence over automatic motion, and the automatic part depends only on the seed and
 * the time, so expected values can be fixed in advance.
 */
#include "render/auto_motion.h"
#include "render/channels.h"
#include "render/lip_sync.h"
#include "tests/render/animation_bytes.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

constexpr uint32_t kSeed = 73420; // a voice length in ms

TEST(ChannelsTest, EmptyMouthTrackFollowsTheVoice)
{
    LipSyncCurve curve;
    // Each entry holds jaw opening and mouth width for a 10 ms step, so time 20 reads the third
    // entry, {800, 600}.
    curve.shapes = {{0, 0}, {400, -200}, {800, 600}};
    CAnimationBytes block;
    block.Track(kTrackMouth, {{0, 0, 0}}, 128); // the fixed all-zero key
    const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
    ASSERT_TRUE(tracks.bMouthFromVoice);

    const ChannelState c = EvaluateChannels({&tracks, &curve, kSeed}, 20);
    // A weight of 128 out of 255 scales the jaw from 800 to about 401.6 and the width from 600 to
    // about 301.2.
    EXPECT_NEAR(c.fJawOpen, 800 * 128 / 255.0f, 1e-3f) << "the weight still applies";
    EXPECT_NEAR(c.fMouthWidth, 600 * 128 / 255.0f, 1e-3f);
    EXPECT_EQ(EvaluateChannels({&tracks, nullptr, kSeed}, 20).fJawOpen, 0.0f) << "no curve: closed";
    const LipSyncCurve empty;
    EXPECT_EQ(EvaluateChannels({&tracks, &empty, kSeed}, 20).fJawOpen, 0.0f);
    EXPECT_EQ(EvaluateChannels({nullptr, &curve, kSeed}, 10).fJawOpen, 400.0f) << "no block at all";

    CAnimationBytes keyed;
    // Both keys have a width of 0 while the curve has 600 at this time, so any trace of the voice
    // would show in the width.
    keyed.Track(kTrackMouth, {{0, 0, 0}, {100, 1000, 0}});
    const AnimationTracks keyedTracks = ReadAnimationTracks(keyed.Block(), keyed.Size());
    EXPECT_EQ(EvaluateChannels({&keyedTracks, &curve, kSeed}, 20).fMouthWidth, 0.0f)
        << "keys replace the voice";
}

TEST(ChannelsTest, BlinkingIsTheSameEveryRunAndNatural)
{
    int64_t previous = 0;
    for (int64_t n = 0; n < 2000; ++n)
    {
        const int64_t start = BlinkStartMs(kSeed, n);
        EXPECT_EQ(start, BlinkStartMs(kSeed, n));
        const int64_t interval = start - previous;
        // The first blink has no predecessor, so its distance from zero is not held to the 2 to 6
        // second range.
        if (n > 0)
        {
            EXPECT_GE(interval, 2000);
            EXPECT_LE(interval, 6000);
        }
        previous = start;
    }
    // A few equal start times may happen by chance, so fewer than 5 of 50 are accepted.
    int same = 0;
    for (int64_t n = 0; n < 50; ++n)
        same += BlinkStartMs(kSeed, n) == BlinkStartMs(kSeed + 1, n);
    EXPECT_LT(same, 5) << "another voice blinks otherwise";

    // One blink: 150 ms closing, 150 ms opening.
    const uint32_t start = static_cast<uint32_t>(BlinkStartMs(kSeed, 3));
    EXPECT_EQ(BlinkLids(kSeed, start - 1), 0.0f);
    EXPECT_NEAR(BlinkLids(kSeed, start + 75), 500.0f, 1e-3f);
    EXPECT_EQ(BlinkLids(kSeed, start + 150), 1000.0f);
    EXPECT_NEAR(BlinkLids(kSeed, start + 225), 500.0f, 1e-3f);
    EXPECT_EQ(BlinkLids(kSeed, start + 300), 0.0f);

    // Sampled like a 60 Hz player: every blink is seen closed.
    int closedFrames = 0;
    for (uint32_t t = 0; t < 60000; t += 16)
        closedFrames += EvaluateChannels({nullptr, nullptr, kSeed}, t).fLids > 900.0f;
    // With the longest allowed interval, 60000 / 6000 gives 10 blinks, and each is expected to be
    // seen closed in two frames.
    EXPECT_GE(closedFrames, 10 * 2);
}

TEST(ChannelsTest, KeyedLidsReplaceBlinking)
{
    CAnimationBytes block;
    // One key with the value 0 keeps the eyes open. Thirty seconds is far longer than the longest
    // blink interval, so an automatic blink that still got through would be caught.
    block.Track(kTrackBlink, {{0, 0}});
    const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
    for (uint32_t t = 0; t < 30000; t += 10)
        ASSERT_EQ(EvaluateChannels({&tracks, nullptr, kSeed}, t).fLids, 0.0f) << t;
}

TEST(ChannelsTest, IdleMotionIsSlowAndSmall)
{
    float most = 0.0f, mostBreath = 0.0f, fastest = 0.0f;
    ChannelState previous = EvaluateChannels({nullptr, nullptr, kSeed}, 0);
    EXPECT_EQ(previous.fRoll, 0.0f) << "the first frame is the face as drawn";
    EXPECT_EQ(previous.fBreath, 0.0f);
    for (uint32_t t = 10; t < 120000; t += 10)
    {
        const ChannelState c = EvaluateChannels({nullptr, nullptr, kSeed}, t);
        // Treats the three angles as one vector, so the limit holds for the combined turn. The
        // unit is a tenth of a degree: 15 means 1.5 degrees. The lower limits further down make
        // motion that has stopped fail as well.
        most = std::max(most, std::sqrt(c.fYaw * c.fYaw + c.fPitch * c.fPitch + c.fRoll * c.fRoll));
        mostBreath = std::max(mostBreath, c.fBreath);
        fastest = std::max(fastest, std::fabs(c.fRoll - previous.fRoll));
        previous = c;
    }
    EXPECT_LT(most, 15.0f) << "under 1.5 degrees";
    EXPECT_GT(most, 5.0f) << "but visible";
    EXPECT_LT(mostBreath, 5.0f) << "under 0.5 % of the face height";
    EXPECT_GT(mostBreath, 2.0f);
    EXPECT_LT(fastest, 0.1f) << "0.1 degree per 10 ms at the most: a sway, not a jitter";
}

// The expression the channels describe: template weights summed per template.
float WeightOf(const ChannelState& c, int nTemplate)
{
    // Several terms may name the same template while blends overlap, so they are added up. A
    // template without a term gives 0.
    float sum = 0.0f;
    for (int i = 0; i < c.nExpressionTerms; ++i)
        if (c.expression[i].nTemplate == nTemplate)
            sum += c.expression[i].fWeight;
    return sum;
}

TEST(ChannelsTest, ExpressionsBlendWithoutJumps)
{
    CAnimationBytes block;
    // Key values are template, weight in thousandths and blend time in ms. The third key comes at
    // 2200, when the second key's blend, from 2000 to 2400, is only half done.
    block.Track(kTrackExpression, {{500, 0, 1000, 300}, {2000, 1, 500, 400}, {2200, 2, 1000, 400}}, 255);
    const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
    const auto at = [&](uint32_t t) { return EvaluateChannels({&tracks, nullptr, kSeed}, t); };

    EXPECT_FLOAT_EQ(WeightOf(at(0), 0), 1.0f) << "before the first key its target holds";
    EXPECT_FLOAT_EQ(WeightOf(at(1999), 0), 1.0f);
    // At 2100 the blend is 100 / 400 = 0.25 done. Smoothing gives 3 * 0.25^2 - 2 * 0.25^3 =
    // 0.15625, so template 1 has 0.5 * 0.15625 = 0.078 and template 0 keeps 0.844.
    EXPECT_NEAR(WeightOf(at(2100), 1), 0.5f * 0.15625f, 1e-5f) << "a quarter into the blend";
    EXPECT_NEAR(WeightOf(at(2100), 0), 1.0f - 0.15625f, 1e-5f);
    EXPECT_NEAR(WeightOf(at(3000), 2), 1.0f, 1e-6f) << "all blends done";
    EXPECT_NEAR(WeightOf(at(3000), 0), 0.0f, 1e-6f);
    EXPECT_NEAR(WeightOf(at(3000), 1), 0.0f, 1e-6f);

    // The key at 2200 arrives in the middle of the blend towards template 1.
    ChannelState previous = at(0);
    for (uint32_t t = 1; t < 3000; ++t)
    {
        const ChannelState c = at(t);
        // A smoothed 400 ms blend changes a full weight by at most 1.5 / 400 = 0.00375 per ms,
        // well under the limit. Dropping the unfinished blend at 2200 would take template 0 from
        // 0.5 to 0 in one step.
        for (int tpl = 0; tpl < 3; ++tpl)
            ASSERT_LT(std::fabs(WeightOf(c, tpl) - WeightOf(previous, tpl)), 0.01f) << "jump at " << t;
        previous = c;
    }
}

TEST(ChannelsTest, ExpressionWeightScalesByTheTrackWeight)
{
    CAnimationBytes block;
    // The track weight 51 / 255 = 0.2 multiplies the key's 800 / 1000 = 0.8, giving 0.16. With a
    // blend time of 0 the key takes full effect at once.
    block.Track(kTrackExpression, {{0, 3, 800, 0}}, 51);
    const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
    EXPECT_NEAR(WeightOf(EvaluateChannels({&tracks, nullptr, kSeed}, 100), 3), 0.8f * 0.2f, 1e-6f);
}

TEST(ChannelsTest, ContentPictureHoldsItsKey)
{
    CAnimationBytes block;
    // Key values are picture and placement. They switch at the key's time and are not
    // interpolated, so picture 4 still shows at 1999. The last two keys test a picture number and
    // a placement outside the known ones.
    block.Track(kTrackContent, {{1000, 4, 2}, {2000, -1, 0}, {3000, 300, 1}, {4000, 5, 9}}, 255);
    const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
    const auto at = [&](uint32_t t) { return EvaluateChannels({&tracks, nullptr, kSeed}, t); };
    EXPECT_EQ(at(0).nContentPicture, 4) << "before the first key its values hold";
    EXPECT_EQ(at(1999).nContentPicture, 4);
    EXPECT_EQ(at(1999).nContentPlacement, kPlacementPictureInPicture);
    EXPECT_EQ(at(1999).fContentOpacity, 1.0f);
    EXPECT_EQ(at(2500).nContentPicture, kContentHidden);
    EXPECT_EQ(at(3500).nContentPicture, kContentHidden) << "no sample picture 300";
    EXPECT_EQ(at(4500).nContentPicture, 5);
    EXPECT_EQ(at(4500).nContentPlacement, kPlacementBehind) << "an unknown placement goes behind";
    EXPECT_EQ(EvaluateChannels({nullptr, nullptr, kSeed}, 0).nContentPicture, kContentHidden);
}

TEST(ChannelsTest, KeyedValuesAreClampedToTheirRanges)
{
    CAnimationBytes block;
    // Jaw, width and lids are limited to 0 to 1000 and gaze to -1000 to 1000. The gaze key uses
    // the extremes of a 16-bit value.
    block.Track(kTrackMouth, {{0, -500, 3000}});
    block.Track(kTrackBlink, {{0, 5000}});
    block.Track(kTrackGaze, {{0, -32768, 32767}});
    const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
    const ChannelState c = EvaluateChannels({&tracks, nullptr, kSeed}, 0);
    EXPECT_EQ(c.fJawOpen, 0.0f);
    EXPECT_EQ(c.fMouthWidth, 1000.0f);
    EXPECT_EQ(c.fLids, 1000.0f);
    EXPECT_EQ(c.fGazeX, -1000.0f);
    EXPECT_EQ(c.fGazeY, 1000.0f);
}

} // namespace
