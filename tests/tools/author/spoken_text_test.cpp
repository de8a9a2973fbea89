// Text spoken by espeak-ng: the mouth keys pack-script writes from it shut
// the lips inside the p, b and m espeak-ng spoke and nowhere else in the
// speech, and its sentences are timed from their first sound to their last.
#include "tools/author/lip_sync_output.h"
#include "tools/author/phone_set.h"
#include "tools/author/speech_synthesis.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// These tests speak a fixed text and check the result against the phonemes reported with it.
// SpeakText gives samples, phonemes and timed sentences; SpokenLipSync and LipSyncKeys turn that
// into mouth keys. Shut keys and closures are matched in both directions, then sentence times are
// compared with the phonemes and the audio length. The text is rich in b, m and p, and its two
// sentences put a pause in the middle.
constexpr const char* kText = "Bob bought a map. My mum made jam by the pier!";

// The mouth moves towards a sound this long before it is heard.
constexpr int32_t kLeadMs = 20;

// A name that maps to several phones, or to none, is not a closure. FindPhone's result is used
// directly, so each single phone must be one it knows.
bool IsClosure(const SpokenPhoneme& phoneme)
{
    const std::vector<std::string> phones = CmuPhonesOfEspeak(phoneme.name);
    return phones.size() == 1 && FindPhone(phones[0])->kind == PhoneKind::Closure;
}

// The empty test comes first because front() needs a character.
bool IsPause(const SpokenPhoneme& phoneme)
{
    return phoneme.name.empty() || phoneme.name.front() == '_';
}

// Both ends count: a phoneme from 300 to 360 ms accepts keys from 280 to 360. The casts keep the
// comparison signed, as key times are.
bool Within(int32_t t, const SpokenPhoneme& p)
{
    return t + kLeadMs >= static_cast<int32_t>(p.nStartMs) && t <= static_cast<int32_t>(p.nEndMs);
}

} // namespace

TEST(SpokenText, MouthKeysShutOnlyOnTheSpokenClosures)
{
    const SpokenText spoken = SpeakText(kText);
    const std::vector<LipSyncKey> keys = LipSyncKeys(SpokenLipSync(spoken), kLipSyncDefaultFps);
    ASSERT_GT(keys.size(), 20u);
    const auto speechStart = static_cast<int32_t>(spoken.sentences.front().nStartMs);
    const auto speechEnd = static_cast<int32_t>(spoken.sentences.back().nEndMs);

    int shut = 0;
    for (const LipSyncKey& key : keys)
    {
        // Keys at or outside the ends of the speech are skipped, since the mouth may rest shut
        // there without a closure.
        if (key.shape.nJawOpen != 0 || key.nTimeMs <= speechStart || key.nTimeMs >= speechEnd)
            continue;
        ++shut;
        const bool explained = std::any_of(
            spoken.phonemes.begin(), spoken.phonemes.end(),
            [&](const SpokenPhoneme& p) { return (IsClosure(p) || IsPause(p)) && Within(key.nTimeMs, p); });
        EXPECT_TRUE(explained) << "shut at " << key.nTimeMs << " ms";
    }
    // Without this, keys that never shut would pass the loop above unchecked.
    EXPECT_GE(shut, 5);

    // The other direction: each closure needs a shut key of its own time span, so a missed one
    // fails here.
    for (const SpokenPhoneme& phoneme : spoken.phonemes)
    {
        if (!IsClosure(phoneme))
            continue;
        const bool reached = std::any_of(keys.begin(), keys.end(),
                                         [&](const LipSyncKey& key)
                                         { return key.shape.nJawOpen == 0 && Within(key.nTimeMs, phoneme); });
        EXPECT_TRUE(reached) << phoneme.name << " at " << phoneme.nStartMs << " ms";
    }
}

TEST(SpokenText, SentencesRunFromTheirFirstToTheirLastSound)
{
    const SpokenText spoken = SpeakText(kText);
    ASSERT_EQ(spoken.sentences.size(), 2u);
    EXPECT_EQ(spoken.sentences[0].text, "Bob bought a map.");
    EXPECT_EQ(spoken.sentences[1].text, "My mum made jam by the pier!");
    for (const TimedSentence& sentence : spoken.sentences)
    {
        // The first phoneme heard after the start and the pause after the end.
        const auto first = std::find_if(spoken.phonemes.begin(), spoken.phonemes.end(),
                                        [&](const SpokenPhoneme& p)
                                        { return p.nStartMs >= sentence.nStartMs && !IsPause(p); });
        ASSERT_NE(first, spoken.phonemes.end());
        // The start may precede the first sound by less than 30 ms, while the end below must match
        // a pause's start exactly.
        EXPECT_LT(first->nStartMs, sentence.nStartMs + 30);
        const auto after =
            std::find_if(spoken.phonemes.begin(), spoken.phonemes.end(),
                         [&](const SpokenPhoneme& p) { return p.nStartMs == sentence.nEndMs; });
        ASSERT_NE(after, spoken.phonemes.end()) << "no phoneme starts where " << sentence.text << " ends";
        EXPECT_TRUE(IsPause(*after)) << after->name;
    }
    EXPECT_LT(spoken.sentences[0].nEndMs, spoken.sentences[1].nStartMs);
    // Samples times 1000 over the rate is the audio's length in whole milliseconds, rounded down.
    EXPECT_LE(spoken.sentences[1].nEndMs, spoken.samples.size() * 1000 / static_cast<size_t>(spoken.nRate));
}

TEST(SpokenText, UnknownVoiceIsRefused)
{
    SpeechOptions options;
    options.voice = "no-such-voice";
    EXPECT_THROW(SpeakText("hello", options), CToolError);
}
