// The words of a transcript and the CMU phones each is spoken with: from a
// pronouncing dictionary (CMU's, as pocketsphinx ships it) and, for a word
// it lacks, from espeak-ng's English rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TranscriptWord
{
    std::string text;                // lower case
    std::vector<std::string> phones; // CMU phones without stress
    int32_t nIndex;                  // in TranscriptWordsOf(text)
};

// The words of text: runs of letters, digits and inner apostrophes, lower
// cased; a word that has no phones is left out. The dictionary's lines are
// "word PH1 PH2 ..." (variants "word(2)" ignored). Throws CToolError when
// dictPath cannot be read.
std::vector<TranscriptWord> PronounceTranscript(std::string_view text, const std::string& dictPath);

// The words of text as PronounceTranscript splits them, without phones.
std::vector<std::string> TranscriptWordsOf(std::string_view text);
