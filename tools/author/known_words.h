// The words a voice speaks, when the author knows them: --text FILE or
// --text-string TEXT, in --language (English, "en", unless told). The
// mouth then follows the aligned phones instead of the signal analysis.
#pragma once

#include "render/lip_sync.h"
#include "tools/author/mono_voice.h"
#include "tools/author/timed_sentences.h"
#include "tools/common/command_args.h"

#include <optional>
#include <string>
#include <vector>

// Adds the options KnownWordsOf reads to a command's option list.
void AddKnownWordsOptions(std::vector<OptionSpec>* pOptions);

// The transcript given, or nullopt when none was. For a language the
// aligner does not take it says on stderr that the words are not aligned
// and gives nullopt, so the signal analysis is used. Throws CUsageError for
// --text with --text-string or --language without either, CToolError for a
// --text file that cannot be read.
std::optional<std::string> KnownWordsOf(const CCommandArgs& parsed);

struct KnownWordsMouth
{
    LipSyncCurve curve;
    std::vector<TimedSentence> sentences; // when each sentence of the words is spoken
};

// The mouth curve of a voice from its words aligned to it, with the hops
// the signal analysis gives the voice. Throws CToolError.
KnownWordsMouth AlignedMouth(const MonoVoice& voice, const std::string& words);
