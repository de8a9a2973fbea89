// The streamed analysis: the curve does not depend on how the voice is cut
// into blocks, hops arrive while the voice is still being fed, and the
// curve covers exactly the voice's duration.
#include "render/lip_sync.h"
#include "render/lip_sync_analyser.h"
#include "tests/lip_sync/test_speech.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{

std::vector<float> ToFloat(const std::vector<int16_t>& samples)
{
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = samples[i] / 32768.0f;
    return out;
}

// The first seconds of the speech at its own rate and brought to 8 kHz by
// dropping samples (a rate without resampling).
struct RatedVoice
{
    uint32_t nRate;
    std::vector<float> samples;
};

std::vector<RatedVoice> Voices()
{
    constexpr size_t kSeconds = 3;
    const SpokenVoice& spoken = Spoken(TestSpeech::Bilabials);
    std::vector<RatedVoice> voices{{spoken.nRate, ToFloat(spoken.samples)}};
    voices[0].samples.resize(std::min(voices[0].samples.size(), kSeconds * spoken.nRate));
    RatedVoice eight{8000, {}};
    for (size_t i = 0; i * spoken.nRate / 8000 < voices[0].samples.size(); ++i)
        eight.samples.push_back(voices[0].samples[i * spoken.nRate / 8000]);
    voices.push_back(eight);
    return voices;
}

TEST(LipSyncStreamTest, BlocksOfAnySizeGiveTheOneCallCurve)
{
    for (const RatedVoice& voice : Voices())
    {
        ASSERT_GT(voice.samples.size(), voice.nRate);
        const LipSyncCurve whole = AnalyseLipSync(voice.samples.data(), voice.samples.size(), voice.nRate);
        for (const size_t block :
             {size_t{1}, size_t{7}, size_t{80}, size_t{441}, size_t{4096}, size_t{65536}})
        {
            CLipSyncAnalyser analyser(voice.nRate);
            size_t hopsBeforeEnd = 0;
            for (size_t done = 0; done < voice.samples.size(); done += block)
            {
                analyser.Feed(voice.samples.data() + done, std::min(block, voice.samples.size() - done));
                // Hops arrive as soon as the look-ahead allows.
                const size_t heardMs = (done + block) * 1000 / voice.nRate;
                if (heardMs > kLipSyncLookAheadMs + 100 && done + block < voice.samples.size())
                {
                    EXPECT_GE(analyser.Curve().shapes.size() * kLipSyncHopMs, heardMs - kLipSyncLookAheadMs)
                        << block;
                }
                hopsBeforeEnd = analyser.Curve().shapes.size();
            }
            EXPECT_GT(hopsBeforeEnd, 0u);
            analyser.Finish();
            const LipSyncCurve& curve = analyser.Curve();
            ASSERT_EQ(curve.shapes.size(), whole.shapes.size()) << voice.nRate << " Hz, blocks of " << block;
            for (size_t i = 0; i < whole.shapes.size(); ++i)
            {
                ASSERT_EQ(curve.shapes[i].nJawOpen, whole.shapes[i].nJawOpen) << block << ", hop " << i;
                ASSERT_EQ(curve.shapes[i].nWidth, whole.shapes[i].nWidth) << block << ", hop " << i;
            }
        }
    }
}

TEST(LipSyncStreamTest, TheCurveCoversTheVoiceExactly)
{
    // Shapes from 0 ms to the first hop at or past the end.
    const struct
    {
        uint32_t nRate;
        size_t nSamples;
        size_t nShapes;
    } cases[] = {{8000, 0, 0},    {8000, 1, 2},        {8000, 80, 2},       {8000, 81, 3},
                 {44100, 441, 2}, {44100, 44100, 101}, {44100, 44101, 102}, {22050, 320, 3},
                 {16000, 640, 5}, {1000, 5, 2},        {384000, 3840, 2}};
    for (const auto& c : cases)
    {
        const std::vector<float> silence(c.nSamples, 0.0f);
        const LipSyncCurve curve = AnalyseLipSync(silence.data(), silence.size(), c.nRate);
        EXPECT_EQ(curve.shapes.size(), c.nShapes) << c.nSamples << " samples at " << c.nRate;
        for (const MouthShape& shape : curve.shapes)
            EXPECT_EQ(shape.nJawOpen, 0);
    }
    // A rate the analysis does not take gives no curve.
    const std::vector<float> samples(1000, 0.5f);
    EXPECT_TRUE(AnalyseLipSync(samples.data(), samples.size(), 999).shapes.empty());
    EXPECT_TRUE(AnalyseLipSync(samples.data(), samples.size(), 384001).shapes.empty());
}

TEST(LipSyncStreamTest, FeedingAfterTheEndChangesNothing)
{
    CLipSyncAnalyser analyser(8000);
    const std::vector<float> silence(800, 0.0f);
    analyser.Feed(silence.data(), silence.size());
    analyser.Finish();
    EXPECT_TRUE(analyser.Finished());
    analyser.Feed(silence.data(), silence.size());
    analyser.Finish();
    EXPECT_EQ(analyser.Curve().shapes.size(), 11u);
    EXPECT_EQ(analyser.TakeCurve().shapes.size(), 11u);
    EXPECT_TRUE(analyser.Curve().shapes.empty());
}

} // namespace
