// The sentences of a known text with the times they are spoken, which
// become one caption each (pack-script --captions auto).
#pragma once

#include "tools/author/subrip_file.h"
#include "tools/author/transcript_aligner.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TimedSentence
{
    std::string text; // as written, without the space around it
    uint32_t nStartMs;
    uint32_t nEndMs; // where its last sound ends, before the pause after it
};

// text without the spaces and line ends around it.
std::string_view TrimmedText(std::string_view text);

// The sentences of text (each ends at '.', '!' or '?' before a space or
// the end, or at a blank line), timed from the first to the last aligned
// phone of their words. A sentence with no word placed is left out.
std::vector<TimedSentence> AlignedSentences(std::string_view text, const std::vector<PhoneSegment>& phones);

// One caption per sentence, from its start to its end.
std::vector<Caption> SentenceCaptions(const std::vector<TimedSentence>& sentences);
