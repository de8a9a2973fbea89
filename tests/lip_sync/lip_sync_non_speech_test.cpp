// Sounds that are not speech keep the mouth shut: tones, chords, hum, noise
// and music made by sox after a silent lead-in, a tone after speech, and a
// moment of digital silence.
#include "render/lip_sync.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tests/lip_sync/test_speech.h"
#include "tests/lip_sync/test_voices.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kRate = 16000;
// The share of frames the jaw may pass kOpenJaw on in a sound that is not
// speech.
constexpr double kOpenShare = 0.1;
constexpr int kOpenJaw = 300;

bool HaveSox()
{
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

// 16-bit mono samples at kRate that sox makes from synth effects.
std::vector<int16_t> Sox(const std::string& folder, const std::string& effects)
{
    const std::string path = folder + "/sound.wav";
    const std::string command =
        "sox -n -r " + std::to_string(kRate) + " -b 16 -c 1 '" + path + "' " + effects + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    CZQWave wave;
    if (wave.Load(path.c_str(), 0, kAllSizes, nullptr) != 1 || !wave.m_pFormat)
        return {};
    std::vector<int16_t> samples(wave.m_dwSize / sizeof(int16_t));
    std::memcpy(samples.data(), wave.m_pData, samples.size() * sizeof(int16_t));
    return samples;
}

// The share of the curve's hops from hop nFrom on with the jaw over
// kOpenJaw.
double OpenShare(const LipSyncCurve& curve, size_t nFrom)
{
    size_t open = 0;
    for (size_t i = nFrom; i < curve.shapes.size(); ++i)
        open += curve.shapes[i].nJawOpen > kOpenJaw ? 1 : 0;
    return curve.shapes.size() > nFrom ? static_cast<double>(open) / (curve.shapes.size() - nFrom) : 1.0;
}

TEST(LipSyncNonSpeechTest, SoundsAfterASilentLeadInKeepTheMouthShut)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    const ScopedTmpDir tmp;
    const struct
    {
        const char* pszName;
        const char* pszEffects;
    } cases[] = {
        {"tone", "synth 3 sine 440 gain -6"},
        {"low tone", "synth 3 sine 150 gain -3"},
        {"chord", "synth 3 sine 262 sine 330 sine 392 gain -6"},
        {"hum", "synth 3 sine 50 sine 100 sine 150 gain -6"},
        {"white noise", "synth 3 whitenoise gain -12"},
        {"pink noise", "synth 3 pinknoise gain -6"},
        {"brown noise", "synth 3 brownnoise gain -6"},
        {"plucked notes",
         "synth 0.25 pluck C4 : synth 0.25 pluck E4 : synth 0.25 pluck G4 : synth 0.25 pluck C5 "
         ": synth 0.25 pluck G4 : synth 0.5 pluck E4 : synth 0.25 pluck D4 : synth 0.5 pluck A4"},
        {"plucked chords", "synth 0.5 pluck C3 pluck E3 pluck G3 : synth 0.5 pluck F3 pluck A3 pluck C4 : "
                           "synth 0.5 pluck G3 pluck B3 pluck D4"},
        {"melody", "synth 0.3 sine 262 : synth 0.3 sine 330 : synth 0.15 sine 392 : synth 0.15 sine 440 : "
                   "synth 0.3 sine 523 : synth 0.6 sine 330 : synth 0.3 sine 294"},
    };
    for (const auto& c : cases)
    {
        std::vector<int16_t> samples(kRate, 0);
        const std::vector<int16_t> sound = Sox(tmp.Path(), c.pszEffects);
        ASSERT_FALSE(sound.empty()) << c.pszName;
        samples.insert(samples.end(), sound.begin(), sound.end());
        const LipSyncCurve curve = AnalyseLipSync(*MakeWave(samples, kRate, 1));
        EXPECT_LE(OpenShare(curve, 1000 / kLipSyncHopMs), kOpenShare) << c.pszName;
    }
}

TEST(LipSyncNonSpeechTest, AToneAfterSpeechShutsTheMouth)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    const ScopedTmpDir tmp;
    const SpokenVoice& voice = Spoken(TestSpeech::Bilabials);
    ASSERT_EQ(voice.nRate, 22050u);
    // The speech at kRate, dropping or repeating samples, is speech enough.
    std::vector<int16_t> samples;
    for (size_t i = 0; i * voice.nRate / kRate < voice.samples.size(); ++i)
        samples.push_back(voice.samples[i * voice.nRate / kRate]);
    const size_t nSpeechHops = samples.size() / (kRate / 100);
    const std::vector<int16_t> tone = Sox(tmp.Path(), "synth 3 sine 300 gain -12");
    ASSERT_FALSE(tone.empty());
    samples.insert(samples.end(), tone.begin(), tone.end());
    const LipSyncCurve curve = AnalyseLipSync(*MakeWave(samples, kRate, 1));
    EXPECT_GT(OpenShare(LipSyncCurve{{curve.shapes.begin(), curve.shapes.begin() + nSpeechHops}}, 0), 0.2);
    EXPECT_LE(OpenShare(curve, nSpeechHops + 10), kOpenShare);
}

TEST(LipSyncNonSpeechTest, SilenceOfAnyLengthIsShut)
{
    for (const size_t nSamples : {size_t{1}, size_t{640}, size_t{8000}, size_t{80000}})
    {
        const LipSyncCurve curve = AnalyseLipSync(*MakeWave(std::vector<int16_t>(nSamples, 0), kRate, 1));
        ASSERT_FALSE(curve.shapes.empty()) << nSamples;
        for (const MouthShape& shape : curve.shapes)
            ASSERT_EQ(shape.nJawOpen, 0) << nSamples << " samples";
    }
}

} // namespace
