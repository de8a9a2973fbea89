// The mouth curve of spoken sentences against their phoneme time line, for
// the synthesiser's own wave and for each voice codec: shut in pauses, open
// in vowels, closed for m, b and p, wider for "ee" than for "oo".
#include "engine/anim/lip_sync.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tests/lip_sync/espeak_voice.h"
#include "tests/lip_sync/lip_sync_scores.h"
#include "tests/lip_sync/test_voices.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// Sentences with pauses between them, long vowels of every kind, and many
// "ee" and "oo" vowels.
constexpr const char* kSentences =
    "We eat cheese and keep the key. Who knew you too? The moon is blue, and the food is cool. "
    "She sees three green trees. Do you choose the blue shoes? Father saw the dark car on the lawn.";
// Bilabial consonants between vowels.
constexpr const char* kBilabials =
    "Mama. Papa. Baba. Mama made a map. Bob bought a baby a bib. Pam paid for the pub. "
    "Maybe my mom bumped the pump. Papa, pop by the bay.";

// The figures every codec reaches, with some room below what is measured.
constexpr double kVowelsOpenShare = 0.8;
constexpr double kBilabialsShutShare = 0.8;
constexpr double kWidthMargin = 250.0;

const SpokenVoice& Spoken(const char* text)
{
    static const SpokenVoice sentences = Speak(kSentences);
    static const SpokenVoice bilabials = Speak(kBilabials);
    return text == kSentences ? sentences : bilabials;
}

class LipSyncSpeechTest : public testing::TestWithParam<TestCodec>
{
protected:
    // The curve of text through the codec of the test.
    LipSyncCurve Curve(const char* text)
    {
        const SpokenVoice& voice = Spoken(text);
        if (voice.samples.empty())
        {
            ADD_FAILURE() << "espeak-ng does not speak";
            return {};
        }
        const std::unique_ptr<CZQWave> wave = DecodedVoice(voice, GetParam(), m_tmp.Path());
        if (!wave)
        {
            ADD_FAILURE() << "the voice does not go through " << TestCodecName(GetParam());
            return {};
        }
        return AnalyseLipSync(*wave);
    }

    // On a failure the curve and the phonemes are printed side by side.
    void ShowOnFailure(const char* text, const LipSyncCurve& curve)
    {
        if (HasFailure())
            WriteCurveTimeLine(stdout, Spoken(text), curve);
    }

    ScopedTmpDir m_tmp;
};

TEST_P(LipSyncSpeechTest, SentencesShutInPausesOpenInVowelsAndSpreadForEe)
{
    const LipSyncCurve curve = Curve(kSentences);
    const LipSyncScores s = ScoreLipSync(Spoken(kSentences), curve);
    std::printf("%s sentences: pauses shut %d/%d (jaw max %d), vowels open %d/%d (jaw min %d), "
                "width ee %.0f oo %.0f margin %.0f\n",
                TestCodecName(GetParam()), s.nPausesShut, s.nPauses, s.nPauseJawMax, s.nVowelsOpen, s.nVowels,
                s.nVowelJawMin, s.dEeWidth, s.dOoWidth, s.dEeWidth - s.dOoWidth);
    ASSERT_GE(s.nPauses, 5);
    EXPECT_EQ(s.nPausesShut, s.nPauses);
    ASSERT_GE(s.nVowels, 20);
    EXPECT_GE(s.nVowelsOpen, kVowelsOpenShare * s.nVowels);
    ASSERT_GE(s.nEe, 8);
    ASSERT_GE(s.nOo, 8);
    EXPECT_GT(s.dEeWidth - s.dOoWidth, kWidthMargin);
    ShowOnFailure(kSentences, curve);
}

TEST_P(LipSyncSpeechTest, BilabialsClose)
{
    const LipSyncCurve curve = Curve(kBilabials);
    const LipSyncScores s = ScoreLipSync(Spoken(kBilabials), curve);
    std::printf("%s bilabials: shut %d/%d, pauses shut %d/%d (jaw max %d), vowels open %d/%d (jaw min %d)\n",
                TestCodecName(GetParam()), s.nBilabialsShut, s.nBilabials, s.nPausesShut, s.nPauses,
                s.nPauseJawMax, s.nVowelsOpen, s.nVowels, s.nVowelJawMin);
    ASSERT_GE(s.nBilabials, 20);
    EXPECT_GE(s.nBilabialsShut, kBilabialsShutShare * s.nBilabials);
    EXPECT_EQ(s.nPausesShut, s.nPauses);
    EXPECT_GE(s.nVowelsOpen, kVowelsOpenShare * s.nVowels);
    ShowOnFailure(kBilabials, curve);
}

INSTANTIATE_TEST_SUITE_P(Codecs, LipSyncSpeechTest, testing::Values(TestCodec::Wav, TestCodec::Amr, TestCodec::Delta),
                         [](const testing::TestParamInfo<TestCodec>& info) {
                             return std::string(TestCodecName(info.param));
                         });

} // namespace
