// The mouth curve's contract: any PCM layout and rate from 8 to 48 kHz gives
// the same mouth for the same speech, noise between sentences keeps it shut,
// the jaw keeps to its speed limits, and sampling is linear between hops.
#include "audio/standard_formats.h"
#include "render/lip_sync.h"
#include "tests/lip_sync/espeak_voice.h"
#include "tests/lip_sync/lip_sync_scores.h"
#include "tests/lip_sync/test_speech.h"
#include "tests/lip_sync/test_voices.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Gives the tests one shared recording by calling the overload that takes a speech choice, not
// itself.
const SpokenVoice& Spoken()
{
    return Spoken(TestSpeech::Sentences);
}

// Compares only the hops both curves have, so an extra hop at the end does not count. If either
// curve is empty the result is 1000, far over the limits used below.
double MeanJawDifference(const LipSyncCurve& a, const LipSyncCurve& b)
{
    const size_t n = std::min(a.shapes.size(), b.shapes.size());
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += std::abs(a.shapes[i].nJawOpen - b.shapes[i].nJawOpen);
    return n ? sum / static_cast<double>(n) : 1000.0;
}

TEST(LipSyncCurveTest, EveryLayoutAndRateGivesTheSameMouth)
{
    ASSERT_FALSE(Spoken().samples.empty());
    const std::unique_ptr<CZQWave> original = MakeWave(Spoken().samples, Spoken().nRate, 1);
    const LipSyncCurve reference = AnalyseLipSync(*original);
    ASSERT_GT(reference.shapes.size(), 100u);

    // The standard layouts: 8, 16, 32 kHz 16-bit; 11, 44.1, 48 kHz 8-bit
    // and 16-bit, mono and stereo.
    for (const DWORD code : {kStandardFormat8kMono16, DWORD{0x800000}, DWORD{0x4000000}, DWORD{0x2},
                             DWORD{0x800}, DWORD{0x100}, DWORD{0x8000}})
    {
        const std::unique_ptr<CZQWave> converted(original->ConvertTo(code, kAllSizes, nullptr));
        ASSERT_NE(converted, nullptr) << std::hex << code;
        const LipSyncCurve curve = AnalyseLipSync(*converted);
        const StandardFormat* format = FindStandardFormat(code);
        // Rate conversion can round the length, so one hop more or less is allowed; the casts keep
        // a shorter curve from wrapping the unsigned subtraction.
        EXPECT_LE(
            std::abs(static_cast<long>(curve.shapes.size()) - static_cast<long>(reference.shapes.size())), 1)
            << format->nSamplesPerSec << " Hz";
        EXPECT_LT(MeanJawDifference(curve, reference), 40.0)
            << format->nSamplesPerSec << " Hz, " << format->wBitsPerSample << " bits, " << format->nChannels
            << " channels";
    }

    // 32-bit samples keep their top 16 bits.
    std::vector<int16_t> wide;
    for (const int16_t s : Spoken().samples)
    {
        // The 16-bit sample becomes the high half and the low half is 0, written low half first as
        // little-endian memory has it: -2 gives the pair 0, -2.
        const int32_t v = int32_t{s} * 65536;
        wide.push_back(static_cast<int16_t>(v & 0xFFFF));
        wide.push_back(static_cast<int16_t>(v >> 16));
    }
    const std::unique_ptr<CZQWave> wave32 = MakeWave(wide, Spoken().nRate, 1);
    WAVEFORMATEX format32 = MakePcmFormat(1, Spoken().nRate, 32);
    // Relabels the same bytes: two 16-bit values now count as one 32-bit sample, so the duration
    // matches the reference again.
    wave32->SetFormat(&format32);
    EXPECT_EQ(MeanJawDifference(AnalyseLipSync(*wave32), reference), 0.0);
}

TEST(LipSyncCurveTest, HissAndBreathBetweenSentencesKeepTheMouthShut)
{
    const SpokenVoice& voice = Spoken();
    ASSERT_FALSE(voice.samples.empty());
    std::vector<int16_t> noisy = voice.samples;
    // Hiss all through, 50 dB under full scale, and a breath (louder noise,
    // low-passed) in the middle of every pause.
    uint32_t seed = 1;
    // The fixed seed gives the same noise on each run; the top 16 bits are shifted to
    // -32768..32767.
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 16) - 32768;
    };
    double breath = 0.0;
    for (size_t i = 0; i < noisy.size(); ++i)
    {
        const uint32_t ms = static_cast<uint32_t>(i * 1000 / voice.nRate);
        bool inPauseMiddle = false;
        // Stays 80 ms clear of both ends: a pause from 1000 to 1300 ms gets its breath from 1080
        // up to 1220, and one of 160 ms or less gets none.
        for (const SpokenPhoneme& p : voice.phonemes)
            inPauseMiddle |= p.strName == "_:" && ms >= p.nStartMs + 80 && ms + 80 < p.nEndMs;
        // Filtered on every sample, in a pause or not, so the low-pass has settled when a breath
        // begins.
        breath += 0.2 * (noise() - breath);
        const double sample = noisy[i] + noise() / 300.0 + (inPauseMiddle ? breath / 10.0 : 0.0);
        noisy[i] = static_cast<int16_t>(std::clamp(sample, -32768.0, 32767.0));
    }
    const std::unique_ptr<CZQWave> wave = MakeWave(noisy, voice.nRate, 1);
    const LipSyncCurve curve = AnalyseLipSync(*wave);
    const LipSyncScores s = ScoreLipSync(voice, curve);
    // Without this, finding no pauses would pass the next check as 0 of 0.
    ASSERT_GE(s.nPauses, 2);
    EXPECT_EQ(s.nPausesShut, s.nPauses) << "jaw up to " << s.nPauseJawMax;
    if (HasFailure())
        WriteCurveTimeLine(stdout, voice, curve);
    // Keeps a mouth that never opens from passing: about 8 in 10 vowels must still open it.
    EXPECT_GE(s.nVowelsOpen, s.nVowels * 8 / 10);
}

TEST(LipSyncCurveTest, TheJawKeepsToItsSpeedAndLeadsTheSound)
{
    // Silence, a 300 ms vowel-like buzz whose pitch falls as a voice's does
    // (a steady one is a tone), silence.
    constexpr uint32_t kRate = 16000;
    std::vector<int16_t> samples(kRate, 0);
    double phase = 0.0;
    for (size_t i = kRate / 4; i < kRate / 4 + kRate * 3 / 10; ++i)
    {
        // The period grows from 110 to 160 samples, so the pitch falls from about 145 to 100 Hz;
        // adding up the phase avoids jumps.
        phase += 1.0 / (110.0 + 50.0 * static_cast<double>(i - kRate / 4) / (kRate * 3 / 10));
        samples[i] = static_cast<int16_t>(std::fmod(phase, 1.0) < 0.15 ? 12000 : -1500);
    }
    const LipSyncCurve curve = AnalyseLipSync(*MakeWave(samples, kRate, 1));
    ASSERT_EQ(curve.shapes.size(), 101u);
    int peak = 0;
    // The size stands for never opened, which fails the check against 250 ms below.
    size_t firstOpen = curve.shapes.size();
    for (size_t i = 1; i < curve.shapes.size(); ++i)
    {
        const int step = curve.shapes[i].nJawOpen - curve.shapes[i - 1].nJawOpen;
        // Full travel is 1000, so a 10 ms hop may open by 166 and close by 125.
        EXPECT_LE(step, 1000 * 10 / 60) << "opening faster than 60 ms at " << i * 10 << " ms";
        EXPECT_GE(step, -1000 * 10 / 80) << "closing faster than 80 ms at " << i * 10 << " ms";
        peak = std::max<int>(peak, curve.shapes[i].nJawOpen);
        if (curve.shapes[i].nJawOpen > 0 && firstOpen == curve.shapes.size())
            firstOpen = i;
    }
    EXPECT_GT(peak, 500);
    // The buzz starts at 250 ms; the mouth opens before it.
    EXPECT_LT(firstOpen * 10, 250u);
    EXPECT_EQ(curve.shapes.back().nJawOpen, 0);
}

TEST(LipSyncCurveTest, UnreadableWavesGiveNoCurve)
{
    CZQWave empty;
    EXPECT_TRUE(AnalyseLipSync(empty).shapes.empty());

    // 300 values are 600 bytes, a whole 200 samples at 24 bits, so the refusal comes from the
    // sample width and not a broken length.
    const std::unique_ptr<CZQWave> threeBytes = MakeWave(std::vector<int16_t>(300, 1000), 8000, 1);
    WAVEFORMATEX format24 = MakePcmFormat(1, 8000, 24);
    threeBytes->SetFormat(&format24);
    EXPECT_TRUE(AnalyseLipSync(*threeBytes).shapes.empty());

    const std::unique_ptr<CZQWave> noSamples = MakeWave({}, 8000, 1);
    EXPECT_TRUE(AnalyseLipSync(*noSamples).shapes.empty());
}

TEST(LipSyncCurveTest, SamplingIsLinearBetweenHopsAndNeutralOutside)
{
    // Hops lie 10 ms apart. At 13 ms the jaw is 100 + 0.3 * 300 = 190 and the width -200 + 0.3 *
    // 800 = 40; the last hop holds through 29 ms and 30 is neutral.
    const LipSyncCurve curve{{{0, 0}, {100, -200}, {400, 600}}};
    const struct
    {
        uint32_t nMs;
        int16_t nJaw;
        int16_t nWidth;
    } cases[] = {{0, 0, 0},      {5, 50, -100},  {10, 100, -200}, {13, 190, 40},
                 {20, 400, 600}, {29, 400, 600}, {30, 0, 0},      {100000, 0, 0}};
    for (const auto& c : cases)
    {
        const MouthShape shape = SampleLipSync(curve, c.nMs);
        EXPECT_EQ(shape.nJawOpen, c.nJaw) << c.nMs << " ms";
        EXPECT_EQ(shape.nWidth, c.nWidth) << c.nMs << " ms";
    }
    EXPECT_EQ(SampleLipSync(LipSyncCurve{}, 0).nJawOpen, 0);
}

} // namespace
