// The mouth from known phones: shapes per phone kind, how the jaw eases
// across a short pause and shuts on a long one, the opening scaled by the
// voice's loudness, and the curve's hops matching the signal analysis.
#include "tools/author/phone_lip_sync.h"
#include "tools/author/timed_sentences.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace
{

constexpr uint32_t kRate = 16000;

// A tone at amplitude over [startMs, endMs).
void AddTone(std::vector<float>& samples, uint32_t startMs, uint32_t endMs, float amplitude)
{
    for (size_t i = startMs * kRate / 1000; i < endMs * kRate / 1000 && i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 220.0 * i / kRate));
}

const std::vector<PhoneSegment> kPhones = {
    {"SIL", 0, 200},   {"AA", 200, 400}, {"M", 400, 480},   {"AA", 480, 700},
    {"SIL", 700, 760}, {"IY", 760, 900}, {"UW", 900, 1050}, {"SIL", 1050, 1400},
};

std::vector<float> Voice(float secondVowel)
{
    std::vector<float> samples(1400 * kRate / 1000, 0.0f);
    AddTone(samples, 200, 400, 0.2f);
    AddTone(samples, 400, 480, 0.05f);
    AddTone(samples, 480, 700, secondVowel);
    AddTone(samples, 760, 1050, 0.2f);
    return samples;
}

// The extreme jaw of the curve's hops from fromMs to toMs.
int16_t Jaw(const LipSyncCurve& curve, uint32_t fromMs, uint32_t toMs, bool lowest)
{
    int16_t best = lowest ? INT16_MAX : INT16_MIN;
    for (uint32_t t = fromMs; t <= toMs; t += kLipSyncHopMs)
    {
        const int16_t jaw = curve.shapes.at(t / kLipSyncHopMs).nJawOpen;
        best = lowest ? std::min(best, jaw) : std::max(best, jaw);
    }
    return best;
}

int MeanWidth(const LipSyncCurve& curve, uint32_t fromMs, uint32_t toMs)
{
    int sum = 0;
    int n = 0;
    for (uint32_t t = fromMs; t <= toMs; t += kLipSyncHopMs, ++n)
        sum += curve.shapes.at(t / kLipSyncHopMs).nWidth;
    return sum / n;
}

} // namespace

TEST(PhoneLipSync, ShapesFollowThePhones)
{
    const std::vector<float> samples = Voice(0.2f);
    const LipSyncCurve curve = PhoneLipSync(kPhones, samples, kRate);
    // As the signal analysis: every hop to the first at or past the end.
    ASSERT_EQ(curve.shapes.size(), 141u);
    EXPECT_EQ(Jaw(curve, 0, 150, false), 0) << "shut before the speech";
    EXPECT_GT(Jaw(curve, 180, 190, true), 50) << "opening before the vowel is heard";
    EXPECT_GT(Jaw(curve, 250, 380, false), 550) << "open vowel";
    EXPECT_LT(Jaw(curve, 380, 500, true), 10) << "lips shut on m";
    EXPECT_GT(Jaw(curve, 700, 760, true), 50) << "a 60 ms pause eases, it does not shut";
    EXPECT_GT(MeanWidth(curve, 800, 880), 400) << "spread ee";
    EXPECT_LT(MeanWidth(curve, 950, 1040), -400) << "rounded oo";
    EXPECT_EQ(Jaw(curve, 1150, 1400, false), 0) << "a long pause shuts";
    EXPECT_EQ(curve.shapes.back().nJawOpen, 0);
}

TEST(PhoneLipSync, LouderSpeechOpensWider)
{
    const LipSyncCurve even = PhoneLipSync(kPhones, Voice(0.2f), kRate);
    const LipSyncCurve loud = PhoneLipSync(kPhones, Voice(0.8f), kRate);
    // The second vowel 12 dB above the others.
    EXPECT_GT(Jaw(loud, 500, 680, false), Jaw(even, 500, 680, false) * 4 / 3);
    EXPECT_LE(Jaw(loud, 500, 680, false), 1000);
    EXPECT_TRUE(PhoneLipSync(kPhones, {}, kRate).shapes.empty());
}

TEST(TimedSentences, EachSentenceRunsFromItsFirstToItsLastPhone)
{
    // Words 0-1 in the first sentence, 2 in the second, 3 in a third the
    // alignment did not place.
    const std::vector<PhoneSegment> phones = {
        {"SIL", 0, 100},    {"HH", 100, 150, 0},  {"AY", 150, 300, 0},
        {"B", 300, 350, 1}, {"AA", 350, 500, 1},  {"SIL", 500, 900},
        {"Y", 900, 950, 2}, {"EH", 950, 1100, 2}, {"SIL", 1100, 1300},
    };
    const auto sentences = AlignedSentences("  Hi, Bob! Yes.\n\nNo", phones);
    ASSERT_EQ(sentences.size(), 2u);
    EXPECT_EQ(sentences[0].text, "Hi, Bob!");
    EXPECT_EQ(sentences[0].nStartMs, 100u);
    EXPECT_EQ(sentences[0].nEndMs, 500u);
    EXPECT_EQ(sentences[1].text, "Yes.");
    EXPECT_EQ(sentences[1].nStartMs, 900u);
    EXPECT_EQ(sentences[1].nEndMs, 1100u);
}
