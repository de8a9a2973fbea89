// The aligner on recorded speech and on a voice espeak-ng speaks.
#include "tools/author/audio_file_decoder.h"
#include "tools/author/phone_set.h"
#include "tools/author/transcript_aligner.h"
#include "tools/author/transcript_pronunciation.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace
{

// "He was not an ill-disposed young man." as the dictionary spells it.
const char* const kClipPhones = "HH IY W AA Z N AA T AE N IH L D IH S P OW Z D Y AH NG M AE N";

// Read from where the system's package installs it; the tests that need it skip themselves when it
// is absent.
const char* const kReadBookClip =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

// Loads the whole file and has the decoder convert it to the given rate and one channel. Audio
// arrives in chunks, and with one channel requested planes[0] holds all of it. Callers check first
// that the file exists, since a failed open would just give the decoder no bytes.
std::vector<float> DecodeMono(const std::string& path, int rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CAudioFileDecoder decoder(bytes, path);
    std::vector<float> samples;
    decoder.Run(rate, 1,
                [&](const float* const* planes, int frames)
                { samples.insert(samples.end(), planes[0], planes[0] + frames); });
    return samples;
}

// Joins the phones with single spaces and leaves out "SIL", so the comparison covers which phones
// were found and in what order, whatever pauses lie between them.
std::string PhonesOf(const std::vector<PhoneSegment>& segments)
{
    std::string text;
    for (const PhoneSegment& s : segments)
        if (s.phone != "SIL")
            text += (text.empty() ? "" : " ") + s.phone;
    return text;
}

// Loudness of one segment. Times become sample indices by rate / 1000, so 100 ms at 16000 Hz is
// index 1600. The end is clamped to the recording, and the divisor is at least 1 so that an empty
// segment gives 0 and not a division by zero.
double RmsOver(const std::vector<float>& samples, int rate, const PhoneSegment& segment)
{
    const size_t first = static_cast<size_t>(segment.nStartMs) * rate / 1000;
    const size_t end = std::min(samples.size(), static_cast<size_t>(segment.nEndMs) * rate / 1000);
    double energy = 0.0;
    for (size_t i = first; i < end; ++i)
        energy += samples[i] * samples[i];
    return std::sqrt(energy / static_cast<double>(std::max<size_t>(1, end - first)));
}

// Checks that the segments tile the recording from 0 to its end with no gap or overlap. The ASSERT
// guards front() and back(); it leaves this helper but not the calling test.
void ExpectCoversRecording(const std::vector<PhoneSegment>& segments, uint32_t durationMs)
{
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().nStartMs, 0u);
    EXPECT_EQ(segments.back().nEndMs, durationMs);
    for (size_t i = 1; i < segments.size(); ++i)
        EXPECT_EQ(segments[i].nStartMs, segments[i - 1].nEndMs) << i;
}

} // namespace

TEST(TranscriptAligner, RecordedReadBookClip)
{
    if (!std::filesystem::exists(kReadBookClip))
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    const std::vector<float> samples = DecodeMono(kReadBookClip, 16000);
    const auto segments = AlignTranscript(samples, 16000, "He was not an ill-disposed young man.");
    // 16 samples make a millisecond at 16000 Hz.
    ExpectCoversRecording(segments, static_cast<uint32_t>(samples.size() / 16));
    EXPECT_EQ(PhonesOf(segments), kClipPhones);
    // The breath between "not" and "an", 980 to 1100 ms at the background's
    // level, is a pause, though the decoder gives it to the t.
    const auto pause = std::find_if(segments.begin(), segments.end(),
                                    [](const PhoneSegment& s)
                                    { return s.phone == "SIL" && s.nStartMs > 500 && s.nEndMs < 2500; });
    // Must be an ASSERT, as the iterator is dereferenced next.
    ASSERT_NE(pause, segments.end());
    // The two bounds together require the pause to contain the span from 1000 to 1100 ms; it may
    // be wider.
    EXPECT_LE(pause->nStartMs, 1000u);
    EXPECT_GE(pause->nEndMs, 1100u);
    // The lips are shut on "p" of "disposed" and "m" of "man": quieter than
    // the vowels after them.
    for (size_t i = 0; i + 1 < segments.size(); ++i)
    {
        // The loop stops one segment early because each of these consonants is compared with the
        // segment after it. The closed sound must stay below 70 % of that level, which fails if a
        // boundary slips into the vowel.
        if (segments[i].phone == "P" || segments[i].phone == "M")
        {
            EXPECT_LT(RmsOver(samples, 16000, segments[i]), 0.7 * RmsOver(samples, 16000, segments[i + 1]))
                << segments[i].phone << " at " << segments[i].nStartMs << " ms";
        }
    }
}

TEST(TranscriptAligner, NarrowbandVoiceIsResampledUp)
{
    if (!std::filesystem::exists(kReadBookClip))
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    // Decoded at half the rate of the test above, so 8 samples make a millisecond. The transcript
    // also drops the capital, hyphen and full stop, and the same phones are still expected.
    const std::vector<float> narrow = DecodeMono(kReadBookClip, 8000);
    const auto segments = AlignTranscript(narrow, 8000, "he was not an ill disposed young man");
    ExpectCoversRecording(segments, static_cast<uint32_t>(narrow.size() / 8));
    EXPECT_EQ(PhonesOf(segments), kClipPhones);
}

TEST(TranscriptAligner, EmptyTranscriptOrVoiceIsOneSilence)
{
    // 8000 samples at 8000 Hz are one second, hence the end at 1000 ms below.
    const std::vector<float> quiet(8000, 0.0f);
    const auto noWords = AlignTranscript(quiet, 8000, " ,.- ");
    ASSERT_EQ(noWords.size(), 1u);
    EXPECT_EQ(noWords[0].phone, "SIL");
    EXPECT_EQ(noWords[0].nEndMs, 1000u);
    // Without audio the result is still one segment, from which callers can read an end of 0,
    // rather than an empty list.
    const auto noVoice = AlignTranscript({}, 16000, "hello");
    ASSERT_EQ(noVoice.size(), 1u);
    EXPECT_EQ(noVoice[0].nEndMs, 0u);
}

TEST(TranscriptAligner, OtherLanguagesAreRefused)
{
    EXPECT_TRUE(IsAlignedLanguage("en"));
    EXPECT_FALSE(IsAlignedLanguage("de"));
    AlignOptions options;
    options.language = "fr";
    // Both the audio and the transcript are non-empty here, so the one-silence results of the
    // previous test do not apply.
    EXPECT_THROW(AlignTranscript(std::vector<float>(160), 16000, "bonjour", options), CToolError);
}

TEST(TranscriptPronunciation, WordsMissingFromTheDictionaryComeFromEspeak)
{
    // Phonemes are separated by '|', and the stress marks ' and , are dropped.
    EXPECT_EQ(CmuPhonesOfEspeak("h|@|l|'oU"), (std::vector<std::string>{"HH", "AH", "L", "OW"}));
    // Input and output need not match one to one: "e@" becomes the two phones EH and R, while "?"
    // yields none.
    EXPECT_EQ(CmuPhonesOfEspeak(",t#|'e@|?|dZ"), (std::vector<std::string>{"T", "EH", "R", "JH"}));
    // The checks above come before the skip, so they run even where the dictionary is not
    // installed.
    if (!std::filesystem::exists(AlignOptions().dictPath))
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    // The invented word cannot be expected in the dictionary, and just its first phone is checked
    // below. "42" is spoken as two words but stays one entry, so three words come back.
    const auto words = PronounceTranscript("Don't blorptastic, 42!", AlignOptions().dictPath);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, "don't");
    EXPECT_EQ(words[0].phones, (std::vector<std::string>{"D", "OW", "N", "T"}));
    EXPECT_EQ(words[1].phones.front(), "B");
    EXPECT_EQ(words[2].phones, (std::vector<std::string>{"F", "AO", "R", "T", "IY", "T", "UW"}));
}
