/*
 * Finds when each sentence of a text is spoken by matching its words to aligned phones, and turns
 * the results into captions. The text is cut into consecutive slices, and a running word count
 * links each slice to the word indices carried by the phones. That link holds only if the phones
 * were aligned from the same text, with its words counted the same way.
 */
#include "tools/author/timed_sentences.h"

#include "tools/author/transcript_pronunciation.h"

#include <algorithm>
#include <limits>

namespace
{

constexpr std::string_view kSpace = " \t\r\n";

// The '.' in "3.5" does not end a sentence, but the one in "Dr. Smith" does. A line break counts
// only when the next line is blank.
bool EndsSentence(std::string_view text, size_t i)
{
    const bool stop = (text[i] == '.' || text[i] == '!' || text[i] == '?') &&
                      (i + 1 == text.size() || kSpace.find(text[i + 1]) != std::string_view::npos);
    if (stop || text[i] != '\n')
        return stop;
    const size_t next = text.find_first_not_of(" \t\r", i + 1);
    return next != std::string_view::npos && text[next] == '\n';
}

// The sentences of text, in order.
std::vector<std::string_view> SplitSentences(std::string_view text)
{
    std::vector<std::string_view> sentences;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (EndsSentence(text, i))
        {
            sentences.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    // The rest is added even when empty, so the slices together make up the whole text and no word
    // is lost from the count.
    sentences.push_back(text.substr(start));
    return sentences;
}

} // namespace

// The result points into text and must not outlive it.
std::string_view TrimmedText(std::string_view text)
{
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::vector<TimedSentence> AlignedSentences(std::string_view text, const std::vector<PhoneSegment>& phones)
{
    std::vector<TimedSentence> timed;
    int32_t firstWord = 0;
    for (const std::string_view sentence : SplitSentences(text))
    {
        const auto words = static_cast<int32_t>(TranscriptWordsOf(sentence).size());
        const std::string_view shown = TrimmedText(sentence);
        uint32_t start = std::numeric_limits<uint32_t>::max();
        uint32_t end = 0;
        for (const PhoneSegment& phone : phones)
        {
            // If the first sentence has 3 words and the second 2, the second takes phones with
            // nWord 3 and 4. Phones of no length carry no usable time.
            if (phone.nWord >= firstWord && phone.nWord < firstWord + words && phone.nEndMs > phone.nStartMs)
            {
                start = std::min(start, phone.nStartMs);
                end = std::max(end, phone.nEndMs);
            }
        }
        // Advances for dropped sentences too, or later ones would take the wrong phones.
        firstWord += words;
        // With no phone matched, end is still 0 and start the maximum, so the sentence is left
        // out.
        if (!shown.empty() && end > start)
            timed.push_back({std::string(shown), start, end});
    }
    return timed;
}

std::vector<Caption> SentenceCaptions(const std::vector<TimedSentence>& sentences)
{
    std::vector<Caption> captions;
    for (const TimedSentence& sentence : sentences)
        captions.push_back({0, static_cast<int32_t>(sentence.nStartMs), static_cast<int32_t>(sentence.nEndMs),
                            sentence.text});
    return captions;
}
