// The mouth curve of spoken sentences against their phoneme time line, for
// the synthesiser's own wave and for each voice codec: shut in pauses, open
// in vowels, closed for m, b and p, wider for "ee" than for "oo".
#include "render/lip_sync.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tests/lip_sync/espeak_voice.h"
#include "tests/lip_sync/lip_sync_scores.h"
#include "tests/lip_sync/test_speech.h"
#include "tests/lip_sync/test_voices.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace
{

// The figures every codec reaches, with some room below what is measured,
// except that the vowels of the CELP voices, whose test encoder keeps the
// pitch only roughly, open less often.
constexpr double kVowelsOpenShare = 0.8;
constexpr double kCelpVowelsOpenShare = 0.65;
constexpr double kBilabialsShutShare = 0.8;
constexpr double kWidthMargin = 250.0;

double VowelsOpenShare(TestCodec codec)
{
    return codec == TestCodec::Celp ? kCelpVowelsOpenShare : kVowelsOpenShare;
}

class LipSyncSpeechTest : public testing::TestWithParam<TestCodec>
{
protected:
    // The curve of text through the codec of the test.
    LipSyncCurve Curve(TestSpeech text)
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
    void ShowOnFailure(TestSpeech text, const LipSyncCurve& curve)
    {
        if (HasFailure())
            WriteCurveTimeLine(stdout, Spoken(text), curve);
    }

    ScopedTmpDir m_tmp;
};

TEST_P(LipSyncSpeechTest, SentencesShutInPausesOpenInVowelsAndSpreadForEe)
{
    const LipSyncCurve curve = Curve(TestSpeech::Sentences);
    const LipSyncScores s = ScoreLipSync(Spoken(TestSpeech::Sentences), curve);
    std::printf("%s sentences: pauses shut %d/%d (jaw max %d), vowels open %d/%d (jaw min %d), "
                "width ee %.0f oo %.0f margin %.0f\n",
                TestCodecName(GetParam()), s.nPausesShut, s.nPauses, s.nPauseJawMax, s.nVowelsOpen, s.nVowels,
                s.nVowelJawMin, s.dEeWidth, s.dOoWidth, s.dEeWidth - s.dOoWidth);
    ASSERT_GE(s.nPauses, 5);
    EXPECT_EQ(s.nPausesShut, s.nPauses);
    ASSERT_GE(s.nVowels, 5);
    EXPECT_GE(s.nVowelsOpen, VowelsOpenShare(GetParam()) * s.nVowels);
    ASSERT_GE(s.nEe, 8);
    ASSERT_GE(s.nOo, 8);
    EXPECT_GT(s.dEeWidth - s.dOoWidth, kWidthMargin);
    ShowOnFailure(TestSpeech::Sentences, curve);
}

TEST_P(LipSyncSpeechTest, BilabialsClose)
{
    const LipSyncCurve curve = Curve(TestSpeech::Bilabials);
    const LipSyncScores s = ScoreLipSync(Spoken(TestSpeech::Bilabials), curve);
    std::printf("%s bilabials: shut %d/%d, pauses shut %d/%d (jaw max %d), vowels open %d/%d (jaw min %d)\n",
                TestCodecName(GetParam()), s.nBilabialsShut, s.nBilabials, s.nPausesShut, s.nPauses,
                s.nPauseJawMax, s.nVowelsOpen, s.nVowels, s.nVowelJawMin);
    ASSERT_GE(s.nBilabials, 20);
    EXPECT_GE(s.nBilabialsShut, kBilabialsShutShare * s.nBilabials);
    EXPECT_EQ(s.nPausesShut, s.nPauses);
    EXPECT_GE(s.nVowelsOpen, VowelsOpenShare(GetParam()) * s.nVowels);
    ShowOnFailure(TestSpeech::Bilabials, curve);
}

INSTANTIATE_TEST_SUITE_P(Codecs, LipSyncSpeechTest,
                         testing::Values(TestCodec::Wav, TestCodec::Amr, TestCodec::Delta, TestCodec::Celp),
                         [](const testing::TestParamInfo<TestCodec>& info)
                         { return std::string(TestCodecName(info.param)); });

} // namespace
