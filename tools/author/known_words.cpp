/*
 * Settles whether the mouth follows known words, and if so makes its curve from them. KnownWordsOf
 * checks the options before it reads the transcript file, and its nullopt tells the caller to
 * analyse the sound instead; a text it returns is what AlignedMouth takes.
 */
#include "tools/author/known_words.h"

#include "tools/author/phone_lip_sync.h"
#include "tools/author/transcript_aligner.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cstdio>

void AddKnownWordsOptions(std::vector<OptionSpec>* pOptions)
{
    pOptions->insert(pOptions->end(), {{"--text", false}, {"--text-string", false}, {"--language", false}});
}

std::optional<std::string> KnownWordsOf(const CCommandArgs& parsed)
{
    const std::string* path = parsed.Value("--text");
    const std::string* given = parsed.Value("--text-string");
    const std::string* language = parsed.Value("--language");
    if (path && given)
        throw CUsageError("--text and --text-string both give the words: use one");
    if (!path && !given)
    {
        if (language)
            throw CUsageError("--language is the language of --text or --text-string");
        return std::nullopt;
    }
    // Not an error: nullopt is returned before the --text file is opened, so its contents play no
    // part.
    if (language && !IsAlignedLanguage(*language))
    {
        std::fprintf(stderr,
                     "cameo-tool: words in '%s' are not aligned; the mouth follows the voice's sound\n",
                     language->c_str());
        return std::nullopt;
    }
    if (given)
        return *given;
    const std::vector<uint8_t> bytes = ReadWholeFile(*path);
    std::string text(bytes.begin(), bytes.end());
    // A UTF-8 byte order mark is not part of the words.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return text;
}

KnownWordsMouth AlignedMouth(const MonoVoice& voice, const std::string& words)
{
    const std::vector<PhoneSegment> phones = AlignTranscript(voice.samples, voice.nRate, words);
    // Both results come from the same phones, so curve and sentences share one timing.
    return {PhoneLipSync(phones, voice.samples, voice.nRate), AlignedSentences(words, phones)};
}
