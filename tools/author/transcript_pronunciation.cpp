/*
 * Splits a text into lower-case words and finds the phones of each, first in the dictionary file
 * and then, for words the file lacks, from espeak-ng. PronounceTranscript drives it: it reads the
 * dictionary once for the whole set of words, then takes the words in text order. A word left
 * without phones is dropped, but the indices still count it, so they match the plain word list.
 */
#include "tools/author/transcript_pronunciation.h"

#include "tools/author/espeak_library.h"
#include "tools/author/phone_set.h"
#include "tools/common/tool_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <espeak-ng/speak_lib.h>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace
{

// espeak_TextToPhonemes's mode: ASCII names, '|' between the phonemes of a
// word (bits 8-23 hold the separator).
constexpr int kEspeakPhonemeMode = '|' << 8;

// Bytes from 0x80 up count, so a UTF-8 letter such as 0xC3 0xA9 stays inside its word. The
// parameter is unsigned because isalnum is undefined for negative values.
bool IsWordByte(unsigned char c)
{
    return std::isalnum(c) || c >= 0x80;
}

using Dictionary = std::unordered_map<std::string, std::vector<std::string>>;

// The dictionary's first pronunciation of each of words, read in one pass.
Dictionary ReadDictionary(const std::string& path, const std::unordered_set<std::string>& words)
{
    std::ifstream in(path);
    if (!in)
        throw CToolError(path,
                         std::string("cannot read the pronouncing dictionary: ") + std::strerror(errno));
    Dictionary found;
    std::string line;
    // Reading stops early once each distinct word has its entry.
    while (std::getline(in, line) && found.size() < words.size())
    {
        // Most lines are for other words: only the head word is looked at.
        const std::string word = line.substr(0, line.find(' '));
        // The first entry wins; a variant's head word is "word(2)", which no transcript word can
        // equal, as parentheses split words.
        if (!words.contains(word) || found.contains(word))
            continue;
        std::istringstream fields(line.substr(word.size()));
        std::vector<std::string> phones;
        for (std::string phone; fields >> phone;)
            if (const PhoneInfo* info = FindPhone(phone))
                phones.emplace_back(info->name);
        // Stored even when no phone was recognised; the word then counts as found and espeak-ng is
        // not asked.
        found.emplace(word, std::move(phones));
    }
    return found;
}

std::vector<std::string> EspeakPhonesOf(const std::string& word)
{
    CEspeakLibrary& library = CEspeakLibrary::Instance();
    // Held to the end, as the voice and the translation state are global to espeak-ng.
    const auto lock = library.Lock();
    espeak_SetVoiceByName("en-us");
    std::vector<std::string> phones;
    const void* at = word.c_str();
    // Each call translates one clause and moves at past it; espeak-ng sets it to null at the end
    // of the text.
    while (at)
    {
        const char* text = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, kEspeakPhonemeMode);
        std::istringstream words(text ? text : "");
        for (std::string spoken; words >> spoken;)
            for (std::string& phone : CmuPhonesOfEspeak(spoken))
                phones.push_back(std::move(phone));
    }
    return phones;
}

} // namespace

std::vector<std::string> TranscriptWordsOf(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    // Runs one step past the end, where a space stands in and flushes the last word.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        // "don't" stays one word, while the quotes in "'tis" and "dogs'" are dropped.
        const bool innerApostrophe = c == '\'' && !word.empty() && i + 1 < text.size() &&
                                     IsWordByte(static_cast<unsigned char>(text[i + 1]));
        if (IsWordByte(c) || innerApostrophe)
        {
            word += static_cast<char>(std::tolower(c));
            continue;
        }
        if (!word.empty())
            words.push_back(std::move(word));
        // A moved-from string has an unspecified value, so it is emptied before the next word.
        word.clear();
    }
    return words;
}

std::vector<TranscriptWord> PronounceTranscript(std::string_view text, const std::string& dictPath)
{
    const std::vector<std::string> words = TranscriptWordsOf(text);
    const Dictionary dictionary = ReadDictionary(dictPath, {words.begin(), words.end()});
    std::vector<TranscriptWord> result;
    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto it = dictionary.find(words[i]);
        std::vector<std::string> phones = it != dictionary.end() ? it->second : EspeakPhonesOf(words[i]);
        if (!phones.empty())
            result.push_back({words[i], std::move(phones), static_cast<int32_t>(i)});
    }
    return result;
}
