// Text spoken by espeak-ng's synthesiser, with the phonemes and sentences
// it reports as it speaks them, timed in the samples it made.
#pragma once

#include "render/lip_sync.h"
#include "tools/author/timed_sentences.h"
#include "tools/author/transcript_aligner.h"
#include "tools/common/command_args.h"

#include <cstdint>
#include <string>
#include <vector>

struct SpokenPhoneme
{
    std::string name; // espeak-ng's ASCII name; pauses start with '_'
    uint32_t nStartMs;
    uint32_t nEndMs;
};

struct SpokenText
{
    int nRate = 0;
    std::vector<int16_t> samples; // mono
    std::vector<SpokenPhoneme> phonemes;
    std::vector<TimedSentence> sentences;
};

struct SpeechOptions
{
    std::string voice = "en-us";
    int nWordsPerMinute = 175;
};

inline constexpr int kMinWordsPerMinute = 80;
inline constexpr int kMaxWordsPerMinute = 450;

// --say-voice NAME and --say-rate WPM. Throws CUsageError for a rate out of
// range.
SpeechOptions SpeechOptionsOf(const CCommandArgs& parsed);

// Speaks UTF-8 text. Throws CToolError for a voice espeak-ng does not have
// or a text that gives no sound.
SpokenText SpeakText(const std::string& text, const SpeechOptions& options = {});

// The spoken samples as a 16-bit mono PCM WAV file.
std::vector<uint8_t> SpokenWavBytes(const SpokenText& spoken);

// The mouth that says it: the spoken phonemes' shapes at their times,
// sized by the loudness of the samples.
LipSyncCurve SpokenLipSync(const SpokenText& spoken);

// The spoken phonemes as CMU phone segments covering the whole sound, pauses
// as SIL, so the mouth can follow them as it follows an aligned transcript.
std::vector<PhoneSegment> SpokenPhoneSegments(const SpokenText& spoken);
