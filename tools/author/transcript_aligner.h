// A known transcript aligned to its recording: the phones of the words and
// when each is spoken, found with pocketsphinx by decoding the recording
// against a grammar that only allows the transcript's phones in order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PhoneSegment
{
    std::string phone; // a CMU phone without stress ("AA", "P"), or "SIL"
    uint32_t nStartMs;
    uint32_t nEndMs; // exclusive; the next segment starts here
    // The word it belongs to, counted in TranscriptWordsOf(text); -1 for SIL.
    int32_t nWord = -1;
};

struct AlignOptions
{
    std::string language = "en";
    std::string modelDir = "/usr/share/pocketsphinx/model/en-us/en-us";
    std::string dictPath = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
};

// True for the languages AlignTranscript aligns (English).
bool IsAlignedLanguage(std::string_view language);

// Phone segments covering the whole recording, one after the other from 0
// to its duration, SIL between words where the speaker pauses and around
// the speech. samples are mono, -1..1, at any rate (resampled to the
// model's 16 kHz). A transcript with no words gives one SIL. Throws
// CToolError when the language is not aligned or the model or dictionary
// cannot be loaded.
std::vector<PhoneSegment> AlignTranscript(std::span<const float> samples, uint32_t nRate,
                                          std::string_view text, const AlignOptions& options = {});
