/*
 * Checks the path from raw animation bytes to sampled values: CAnimationBytes lays out a block,
 * ReadAnimationTracks turns it into tracks, and these are read back through SampleTrackSmooth,
 * FindHeldKey or EvaluateChannels. The tests fix the key order, the easing between keys and the
 * scaling of channels by track weight. The last two cover records and keys outside the block,
 * which must be ignored once the block's size is known. The tests share no state.
 */
#include "render/channels.h"
#include "render/key_track.h"
#include "tests/render/animation_bytes.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

// The buffer starts at -1, so a value the sampler leaves unwritten shows up as a wrong number.
// value must be below kKeyValueCount.
float Sample(const KeyTrack& track, int64_t t, int value = 0)
{
    float v[kKeyValueCount] = {-1, -1, -1, -1};
    EXPECT_TRUE(SampleTrackSmooth(track, t, v));
    return v[value];
}

TEST(KeyTrackTest, SamplesHoldEaseAndHold)
{
    CAnimationBytes block;
    block.Track(kTrackGaze, {{1000, 100, -400}, {2000, 300, 400}});
    const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
    const KeyTrack& gaze = tracks.tracks[kTrackGaze];
    struct Row
    {
        int64_t t;
        float v0;
        float v1;
    };
    const Row rows[] = {
        {0, 100, -400},                                      // before the first key: the first key's values
        {1000, 100, -400},                                   // on the key
        {1250, 100 + 200 * 0.15625f, -400 + 800 * 0.15625f}, // smoothstep(0.25)
        {1500, 200, 0},                                      // halfway
        {1750, 100 + 200 * 0.84375f, -400 + 800 * 0.84375f},
        {2000, 300, 400},
        {999999, 300, 400}, // after the last key: the last key's values
    };
    for (const Row& row : rows)
    {
        EXPECT_NEAR(Sample(gaze, row.t, 0), row.v0, 1e-3f) << row.t;
        EXPECT_NEAR(Sample(gaze, row.t, 1), row.v1, 1e-3f) << row.t;
    }
    // A held lookup does not ease: it gives the index of the last key at or before the time, so
    // 1999 still belongs to key 0. Before the first key the answer is -1.
    EXPECT_EQ(FindHeldKey(gaze, 999), -1);
    EXPECT_EQ(FindHeldKey(gaze, 1999), 0);
    EXPECT_EQ(FindHeldKey(gaze, 2000), 1);
}

TEST(KeyTrackTest, KeysAreTakenInTimeOrderAndTheLaterOfEqualTimesWins)
{
    CAnimationBytes block;
    block.Track(kTrackBlink, {{2000, 0}, {1000, 100}, {1000, 500}, {0, 40}});
    const KeyTrack& lids = ReadAnimationTracks(block.Block(), block.Size()).tracks[kTrackBlink];
    ASSERT_EQ(lids.keys.size(), 3u);
    EXPECT_EQ(lids.keys[0].nTime, 0);
    EXPECT_EQ(Sample(lids, 1000), 500.0f);
    // Halfway in time is halfway in value under smoothstep: (500 + 0) / 2 = 250 here, (40 + 500) /
    // 2 = 270 below. With the 100 key as neighbour these would be 50 and 70.
    EXPECT_NEAR(Sample(lids, 1500), 250.0f, 1e-3f) << "eases from the winning key";
    EXPECT_NEAR(Sample(lids, 500), 270.0f, 1e-3f) << "the losing key plays no part";
}

TEST(KeyTrackTest, EmptyTrackSamplesNothing)
{
    KeyTrack empty;
    float v[kKeyValueCount] = {7, 7, 7, 7};
    EXPECT_FALSE(SampleTrackSmooth(empty, 0, v));
    EXPECT_EQ(v[0], 7.0f);
    EXPECT_EQ(FindHeldKey(empty, 100), -1);
}

TEST(KeyTrackTest, TrackWeightsScaleTheirChannels)
{
    // 255 is full strength, so 128 scales by about 0.502 and turns a jaw of 1000 into about 502.
    // Time 500 lies after the single key, so easing plays no part.
    for (int16_t weight : {0, 128, 255})
    {
        CAnimationBytes block;
        block.Track(kTrackMouth, {{0, 1000, -1000}}, weight);
        block.Track(kTrackHead, {{0, 200, -100, 50}}, weight);
        block.Track(kTrackContent, {{0, 7, 1}}, weight);
        const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
        const ChannelState c = EvaluateChannels({&tracks, nullptr, 0}, 500);
        const float scale = weight / 255.0f;
        EXPECT_NEAR(c.fJawOpen, 1000 * scale, 1e-3f) << weight;
        EXPECT_NEAR(c.fMouthWidth, -1000 * scale, 1e-3f) << weight;
        EXPECT_NEAR(c.fYaw, 200 * scale, 1e-3f) << weight;
        EXPECT_NEAR(c.fPitch, -100 * scale, 1e-3f) << weight;
        EXPECT_NEAR(c.fRoll, 50 * scale, 1e-3f) << weight;
        EXPECT_NEAR(c.fContentOpacity, scale, 1e-6f) << weight;
        // The weight fades the picture's opacity but not its number: at weight 0 picture 7 is
        // still selected.
        EXPECT_EQ(c.nContentPicture, 7);
        EXPECT_EQ(c.fBreath, 0.0f) << "a keyed head does not breathe on its own";
    }
}

TEST(KeyTrackTest, WeightsOutsideTheRangeAreClamped)
{
    CAnimationBytes block;
    block.Track(kTrackMouth, {{0, 500, 0}}, 1000);
    block.Track(kTrackHead, {{0, 100, 0, 0}}, -3);
    const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
    const ChannelState c = EvaluateChannels({&tracks, nullptr, 0}, 0);
    EXPECT_EQ(c.fJawOpen, 500.0f);
    EXPECT_EQ(c.fYaw, 0.0f);
}

// The fixed record an empty track 0 points at, outside the block.
TEST(KeyTrackTest, FixedZeroKeyMarksAnEmptyMouthTrack)
{
    // Value initialisation leaves the key's time and values at zero. A mouth track with one such
    // key counts as having none: the reader drops the key, sets bMouthFromVoice and still takes
    // over the weight of 128.
    AnimFixedTrack fixed{};
    fixed.record.nKeys = 1;
    fixed.record.pKeys = &fixed.key;
    fixed.record.wWeight = 128;
    CAnimationBytes block;
    block.SetSlot(kTrackMouth, &fixed.record);
    AnimationTracks tracks = ReadAnimationTracks(block.Block(), kUnknownBlockBytes);
    EXPECT_TRUE(tracks.bMouthFromVoice);
    EXPECT_TRUE(tracks.tracks[kTrackMouth].keys.empty());
    EXPECT_EQ(tracks.tracks[kTrackMouth].nWeight, 128) << "the voice's mouth at the track's weight";

    fixed.key.wValue[0] = 300; // a real key at time 0
    tracks = ReadAnimationTracks(block.Block(), kUnknownBlockBytes);
    EXPECT_FALSE(tracks.bMouthFromVoice);
    EXPECT_EQ(tracks.tracks[kTrackMouth].keys.size(), 1u);

    // With the block's size known, nothing outside it is read.
    tracks = ReadAnimationTracks(block.Block(), block.Size());
    // The record is on the stack, outside the block, so its weight of 128 is not read either and
    // 255 applies.
    EXPECT_TRUE(tracks.bMouthFromVoice);
    EXPECT_TRUE(tracks.tracks[kTrackMouth].keys.empty());
    EXPECT_EQ(tracks.tracks[kTrackMouth].nWeight, 255);
}

TEST(KeyTrackTest, BrokenBlocksReadNothingOutsideThemselves)
{
    EXPECT_TRUE(ReadAnimationTracks(nullptr, kUnknownBlockBytes).bMouthFromVoice);

    struct Breakage
    {
        const char* pszName;
        void (*apply)(CAnimationBytes& block, AnimTrack* record);
    };
    const Breakage breakages[] = {
        {"negative count", [](CAnimationBytes&, AnimTrack* r) { r->nKeys = -1; }},
        {"absurd count", [](CAnimationBytes&, AnimTrack* r) { r->nKeys = 1 << 30; }},
        {"one key too many", [](CAnimationBytes&, AnimTrack* r) { r->nKeys = 3; }},
        {"null keys", [](CAnimationBytes&, AnimTrack* r) { r->pKeys = nullptr; }},
        {"keys outside the block",
         [](CAnimationBytes&, AnimTrack* r)
         {
             // Static storage keeps the pointer valid after the lambda returns, until the block is
             // read.
             static uint8_t outside[64];
             r->pKeys = outside;
         }},
        {"record past the block",
         [](CAnimationBytes& b, AnimTrack*) { b.SetSlot(kTrackHead, b.Bytes() + b.Size()); }},
    };
    for (const Breakage& breakage : breakages)
    {
        CAnimationBytes block;
        block.Track(kTrackBlink, {{0, 300}});
        // The head has two keys and is added last, so a count of 3 reaches one key past the
        // block's end.
        block.Track(kTrackHead, {{0, 10, 20, 30}, {100, 40, 50, 60}});
        // Finds the head's record by adding up what precedes it: the header, the blink track's
        // unweighted record and its single key. Blink must therefore be added first with exactly
        // one key, or the breakages would change the wrong bytes.
        auto* head = reinterpret_cast<AnimTrack*>(block.Bytes() + sizeof(_VXPCAnimationData) +
                                                  sizeof(AnimTrackUnweighted) + sizeof(AnimKey));
        breakage.apply(block, head);
        const AnimationTracks tracks = ReadAnimationTracks(block.Block(), block.Size());
        EXPECT_TRUE(tracks.tracks[kTrackHead].keys.empty()) << breakage.pszName;
        EXPECT_EQ(tracks.tracks[kTrackBlink].keys.size(), 1u)
            << breakage.pszName << ": the other tracks stay";
    }

    CAnimationBytes block;
    block.Track(kTrackBlink, {{0, 300}});
    EXPECT_TRUE(
        ReadAnimationTracks(block.Block(), sizeof(_VXPCAnimationData) - 1).tracks[kTrackBlink].keys.empty())
        << "a block too short for its slots";
}

} // namespace
