// cameo-tool pack-script: a script file from a voice, key lines, weights
// and sample pictures.
#include "common/little_endian.h"
#include "content/content_store.h"
#include "content/voice_track.h"
#include "engine/vxdo_mem_key.h"
#include "render/caption_text.h"
#include "tools/author/expression_file.h"
#include "tools/author/known_words.h"
#include "tools/author/lip_sync_input.h"
#include "tools/author/lip_sync_output.h"
#include "tools/author/pack_input.h"
#include "tools/author/speech_synthesis.h"
#include "tools/author/subrip_file.h"
#include "tools/author/voice_input.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/number_text.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace
{

// A key record: time (int32), 8 zero aux bytes, four int16 values.
constexpr DWORD kKeyRecordBytes = 20;
// The time takes bytes 0 to 3 and the aux bytes 4 to 11, so the four values fill bytes 12 to 19.
constexpr size_t kKeyValuesOffset = 12;
// Numbers on one key line: the track, the time and four values. The track picks the buffer and is
// not stored in the record.
constexpr int kKeyLineNumbers = 6;
static_assert(kKeyValuesOffset + sizeof(_VXDOMEMKeyEdit::wValue) == kKeyRecordBytes);
// A record in the file is the editing struct from nTime to its end. The assert stops the build if
// members are added or resized there without a change to the record.
static_assert(sizeof(_VXDOMEMKeyEdit) - offsetof(_VXDOMEMKeyEdit, nTime) == kKeyRecordBytes);

using KeyTracks = std::array<ByteBuffer, kKeyTrackCount>;

// Both limits are in bit/s and are applied after a "k" has been multiplied out.
constexpr int64_t kMinBitRate = 8000;
constexpr int64_t kMaxBitRate = 320000;

// Key lines "TRACK TIME V0 V1 V2 V3", kept in the order given per track.
KeyTracks ReadKeys(const std::string& path)
{
    // A track that no line names stays empty and gets no chunk. Times are neither sorted nor
    // checked for duplicates, so the order of the lines is the order of the keys.
    KeyTracks tracks;
    for (const NumberLine& line : ReadNumberLines(path))
    {
        if (line.values.size() != kKeyLineNumbers)
            throw CUsageError(path + ":" + std::to_string(line.nLine) +
                              ": a key line is TRACK TIME V0 V1 V2 V3 (six numbers)");
        const int64_t track = CheckRange(path, line.nLine, "track", line.values[0], 0, kKeyTrackCount - 1);
        const int64_t time = CheckRange(path, line.nLine, "time", line.values[1], INT32_MIN, INT32_MAX);
        ByteBuffer& records = tracks[static_cast<size_t>(track)];
        const size_t at = records.size();
        // Growing by a whole record with zeros is what fills the 8 aux bytes. data() is asked for
        // again afterwards, since growing may move the buffer.
        records.resize(at + kKeyRecordBytes, 0);
        StoreLE32(records.data() + at, static_cast<uint32_t>(time));
        for (int i = 0; i < 4; ++i)
        {
            const int64_t value = CheckRange(path, line.nLine, "value",
                                             line.values[2 + static_cast<size_t>(i)], INT16_MIN, INT16_MAX);
            // For the third key of a track at is 40, so its value V1 goes to byte 40 + 12 + 2 =
            // 54.
            StoreLE16(records.data() + at + kKeyValuesOffset + 2 * static_cast<size_t>(i),
                      static_cast<uint16_t>(value));
        }
    }
    return tracks;
}

// Cuts the text at its commas into exactly four numbers and stores them as 16-bit words in order.
ByteBuffer ParseWeights(const std::string& text)
{
    ByteBuffer weights(sizeof(ScriptTracks::trackWeights), 0);
    size_t start = 0;
    for (int i = 0; i < kTrackWeightCount; ++i)
    {
        const size_t comma = text.find(',', start);
        const bool last = i == kTrackWeightCount - 1;
        // A comma must follow the first three numbers and none may follow the fourth. "1,2,3"
        // fails at the third, where no comma is found, and "1,2,3,4,5" at the fourth, where one
        // is.
        if (last != (comma == std::string::npos))
            throw CUsageError("--weights takes four numbers: W0,W1,W2,W3");
        const std::string item = text.substr(start, last ? std::string::npos : comma - start);
        int64_t value = 0;
        if (!ParseWholeNumber(item, &value) || value < INT16_MIN || value > INT16_MAX)
            throw CUsageError("--weights: '" + item + "' is not a number from -32768 to 32767");
        StoreLE16(weights.data() + 2 * static_cast<size_t>(i), static_cast<uint16_t>(value));
        // After the last number comma is npos and the sum wraps to 0, which does no harm because
        // the loop ends there.
        start = comma + 1;
    }
    return weights;
}

// "--sample INDEX=PICTURE" values by index.
std::map<int, std::string> ParseSamples(const std::vector<std::string>& values)
{
    // A map ordered by index, so samples are later loaded and written in rising order whatever
    // their order on the command line.
    std::map<int, std::string> samples;
    for (const std::string& value : values)
    {
        // The first "=" divides the value, so a path may hold more of them: "3=a=b.png" is sample
        // 3 from a=b.png.
        const size_t equals = value.find('=');
        int64_t index = -1;
        if (equals == std::string::npos || !ParseWholeNumber(value.substr(0, equals), &index) || index < 0 ||
            index >= kSampleCount || equals + 1 == value.size())
            throw CUsageError("--sample takes INDEX=PICTURE with an index from 0 to 255 (got '" + value +
                              "')");
        // emplace leaves an existing entry alone and reports it through second, which is how a
        // repeated index is found.
        if (!samples.emplace(static_cast<int>(index), value.substr(equals + 1)).second)
            throw CUsageError("--sample " + std::to_string(index) + " given twice");
    }
    return samples;
}

// "--voice-codec" and "--bitrate": a number of bit/s, or of kbit/s with a
// "k" after it.
VoiceOptions ParseVoiceOptions(const CCommandArgs& parsed)
{
    // The codec is settled before the bit rate is looked at, because a bit rate is accepted with
    // the Music codec alone.
    VoiceOptions options;
    if (const std::string* codec = parsed.Value("--voice-codec"))
    {
        if (*codec == "aac")
            options.codec = VoiceCodecType::Music;
        else if (*codec == "amr")
            options.codec = VoiceCodecType::Amr;
        else
            throw CUsageError("--voice-codec takes aac or amr (got '" + *codec + "')");
        options.bCodecGiven = true;
    }
    if (const std::string* text = parsed.Value("--bitrate"))
    {
        if (options.codec != VoiceCodecType::Music)
            throw CUsageError("--bitrate is for the aac voice codec");
        const bool kilo = !text->empty() && (text->back() == 'k' || text->back() == 'K');
        int64_t value = 0;
        // The order of these tests counts. The upper limit is checked before multiplying, so a
        // huge positive number is refused before it could overflow, and again afterwards; the
        // lower limit comes last. "64k" becomes 64000 and passes, "500k" becomes 500000 and fails,
        // and a plain "8" fails where "8k" does not.
        if (!ParseWholeNumber(kilo ? text->substr(0, text->size() - 1) : *text, &value) ||
            value > kMaxBitRate || (kilo && (value *= 1000) > kMaxBitRate) || value < kMinBitRate)
            throw CUsageError("--bitrate takes 8000 to 320000 bit/s, or 8k to 320k (got '" + *text + "')");
        options.nBitRate = value;
    }
    return options;
}

// The "wac" payload: the 40-byte header (codec, dataSize, delta
// parameters and reserved word zero), then the coded data.
ByteBuffer VoiceChunk(const VoiceInput& voice)
{
    VoiceTrackHeader header{};
    header.codec = voice.codec;
    // Counts the coded bytes without the header: 1000 bytes of voice give dataSize 1000 in a
    // payload of 1040 bytes.
    header.dataSize = static_cast<DWORD>(voice.data.size());
    ByteBuffer payload(sizeof(header) + voice.data.size());
    std::memcpy(payload.data(), &header, sizeof(header));
    std::copy(voice.data.begin(), voice.data.end(), payload.begin() + sizeof(header));
    return payload;
}

// Track 0's records from the mouth keys of a curve.
ByteBuffer LipSyncTrack(const LipSyncCurve& curve)
{
    // Uses the record layout of ReadKeys with just the first two values set, jaw opening and
    // width; the aux bytes and the other two values stay zero from the resize. Without mouth keys
    // the result is empty and track 0 gets no chunk.
    ByteBuffer records;
    for (const LipSyncKey& key : LipSyncKeys(curve, kLipSyncDefaultFps))
    {
        const size_t at = records.size();
        records.resize(at + kKeyRecordBytes, 0);
        StoreLE32(records.data() + at, static_cast<uint32_t>(key.nTimeMs));
        StoreLE16(records.data() + at + kKeyValuesOffset, static_cast<uint16_t>(key.shape.nJawOpen));
        StoreLE16(records.data() + at + kKeyValuesOffset + 2, static_cast<uint16_t>(key.shape.nWidth));
    }
    return records;
}

// The text --say or --say-file gives, with the options that go with it.
std::optional<std::string> SayTextOf(const CCommandArgs& parsed)
{
    // Returns nothing when neither option is given. An empty text still counts as given, because
    // callers test whether the optional is set and not what it holds.
    const std::string* text = parsed.Value("--say");
    const std::string* path = parsed.Value("--say-file");
    if (text && path)
        throw CUsageError("--say and --say-file both give the text to speak: use one");
    if (!text && !path)
    {
        // Without a text to speak these two would have no effect, so they are refused and not
        // ignored.
        if (parsed.Value("--say-voice") || parsed.Value("--say-rate"))
            throw CUsageError("--say-voice and --say-rate are for --say or --say-file");
        return std::nullopt;
    }
    if (parsed.Value("--voice"))
        throw CUsageError("--say makes the voice, which --voice gives as well");
    if (text)
        return *text;
    const ByteBuffer bytes = ReadWholeFile(*path);
    std::string said(bytes.begin(), bytes.end());
    // A UTF-8 byte-order mark belongs to the file and not to the text, so its three bytes are
    // dropped before the text is spoken.
    if (said.starts_with("\xEF\xBB\xBF"))
        said.erase(0, 3);
    return said;
}

std::vector<OptionSpec> PackScriptOptions()
{
    // The second field is set for --sample and --expression, whose values are read as lists. The
    // third is set for --lipsync, which is used as a bare switch.
    std::vector<OptionSpec> options{
        {"-o", false},          {"--voice", false},         {"--voice-codec", false}, {"--bitrate", false},
        {"--keys", false},      {"--weights", false},       {"--sample", true},       {"--captions", false},
        {"--expression", true}, {"--lipsync", false, true}, {"--say", false},         {"--say-file", false},
        {"--say-voice", false}, {"--say-rate", false}};
    AddKnownWordsOptions(&options);
    return options;
}

} // namespace

// Reads the options and input files, makes the voice, derives the mouth keys and sentence captions
// from it, and writes the chunks last. The voice has to come before the keys and the captions:
// both are timed by the sound or by the words found in it.
int RunPackScriptCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, PackScriptOptions());
    if (PrintHelpIfAsked(parsed, "pack-script"))
        return kExitSuccess;
    if (!parsed.Operands().empty())
        throw CUsageError("pack-script takes no operands (unexpected " + parsed.Operands().front() + ")");
    const std::string* out = parsed.Value("-o");
    if (!out)
        throw CUsageError("pack-script needs -o OUT");
    RefuseTerminalOutput(*out);
    RefuseOutputOverInput(*out, parsed.ArgumentsBut(out));

    const VoiceOptions voiceOptions = ParseVoiceOptions(parsed);
    std::optional<ByteBuffer> weights;
    if (const std::string* text = parsed.Value("--weights"))
        weights = ParseWeights(*text);
    const std::map<int, std::string> samplePaths = ParseSamples(parsed.Values("--sample"));
    KeyTracks keys;
    if (const std::string* path = parsed.Value("--keys"))
        keys = ReadKeys(*path);

    const std::optional<std::string> said = SayTextOf(parsed);
    const SpeechOptions speechOptions = SpeechOptionsOf(parsed);
    // Spoken text brings its own mouth keys, so --say and --say-file turn lip sync on without
    // --lipsync.
    const bool lipSync = parsed.Value("--lipsync") != nullptr || said;
    const std::optional<std::string> words = KnownWordsOf(parsed);
    if (words && said)
        throw CUsageError("--say gives the words already: not with --text or --text-string");
    if (words && !lipSync)
        throw CUsageError("--text and --text-string are the words for --lipsync");
    // A caption file really named "auto" is given as ./auto.
    const std::string* captionsPath = parsed.Value("--captions");
    const bool autoCaptions = captionsPath && *captionsPath == "auto";
    // Captions are made from timed sentences, and these arise in just two places: when the text is
    // spoken and when known words are aligned to a voice.
    if (autoCaptions && !said && !words)
        throw CUsageError("--captions auto needs the words: --say, --say-file, or --lipsync with --text or "
                          "--text-string in English");

    std::vector<_VXDOMemComicTemplate> captions;
    // With auto the path is replaced by null, so no file of that name is opened; those captions
    // are added once the sentences are known.
    if (const std::string* path = autoCaptions ? nullptr : captionsPath)
    {
        for (const Caption& caption : ParseSubRip(ReadTextFile(*path), *path))
        {
            // Drawn anyway: the machine that plays it may have the font.
            if (const char32_t missing = FindUndrawableCharacter(caption.strText))
                std::fprintf(
                    stderr, "cameo-tool: warning: %s:%d: no installed font draws U+%04X; it shows as a box\n",
                    path->c_str(), caption.nLine, static_cast<unsigned>(missing));
            captions.push_back(CaptionTemplate(caption));
        }
    }
    std::vector<_VXDOMemExpressionTemplate> expressions;
    for (const std::string& value : parsed.Values("--expression"))
    {
        // Divided at the first "=", as for samples, so the file name may contain one but the
        // expression name cannot.
        const size_t equals = value.find('=');
        if (equals == std::string::npos || equals + 1 == value.size())
            throw CUsageError("--expression takes NAME=FILE.json (got '" + value + "')");
        expressions.push_back(ReadExpressionFile(value.substr(0, equals), value.substr(equals + 1)));
    }
    std::map<int, std::unique_ptr<CInputPicture>> samples;
    for (const auto& [index, path] : samplePaths)
    {
        auto picture = std::make_unique<CInputPicture>();
        LoadInputPicture(path, picture.get());
        samples.emplace(index, std::move(picture));
    }
    // Together with the branches below this ensures that lip sync has a voice chunk to work on,
    // which is why *voice is read there without a test.
    if (lipSync && !parsed.Value("--voice") && !said)
        throw CUsageError("--lipsync needs a --voice to analyse");
    // Lip sync replaces the whole of track 0 and merges nothing, so keys given for that track
    // would be lost. Keys for the other tracks can go along with it.
    if (lipSync && !keys[0].empty())
        throw CUsageError(std::string(said ? "--say" : "--lipsync") +
                          " writes track 0, which --keys gives as well");
    std::optional<ByteBuffer> voice;
    std::vector<TimedSentence> sentences;
    if (said)
    {
        // Sound, mouth curve and sentences come from one and the same spoken result, so their
        // times agree. The sound then passes through the voice encoding as WAV bytes.
        const SpokenText spoken = SpeakText(*said, speechOptions);
        voice = VoiceChunk(VoiceInputOfBytes(SpokenWavBytes(spoken), "--say", voiceOptions));
        keys[0] = LipSyncTrack(SpokenLipSync(spoken));
        sentences = spoken.sentences;
    }
    else if (const std::string* path = parsed.Value("--voice"))
        voice = VoiceChunk(ReadVoiceInput(*path, voiceOptions));
    // Words and spoken text were refused together above, so this branch implies a voice from
    // --voice and cannot overwrite what the spoken text produced.
    if (lipSync && words)
    {
        // The alignment works on the chunk that will be packed and not on the input file, so the
        // keys follow the sound the script carries.
        KnownWordsMouth mouth = AlignedMouth(VoiceOfVoiceChunk(*voice, *out), *words);
        keys[0] = LipSyncTrack(mouth.curve);
        sentences = std::move(mouth.sentences);
    }
    else if (lipSync && !said)
        keys[0] = LipSyncTrack(LipSyncOfVoiceChunk(*voice, *out));
    // Has to follow the voice branches, which fill sentences; earlier the list would be empty and
    // no captions would result.
    if (autoCaptions)
    {
        for (const Caption& caption : SentenceCaptions(sentences))
            captions.push_back(CaptionTemplate(caption));
    }
    // The player takes the comic templates only together with expression
    // templates, so captions alone bring a neutral expression with them.
    if (!captions.empty() && expressions.empty())
        expressions.push_back(NeutralExpressionTemplate());

    // The inputs are complete here, and the callback appends them in a fixed order: weights, key
    // tracks, expressions, captions, samples, voice.
    WriteChunkFile(
        *out, "xs0",
        [&](CChunkFileOutput& output)
        {
            if (weights)
                CheckWritten(output.AddChunk("awt", 0, *weights), *out);
            for (int track = 0; track < kKeyTrackCount; ++track)
            {
                const ByteBuffer& records = keys[static_cast<size_t>(track)];
                if (records.empty())
                    continue;
                // The track number is part of the tag, so track 0 is written as "an0".
                const std::string tag = "an" + std::to_string(track);
                // For key tracks the info word carries the record size, 20, where the weights,
                // templates and voice pass 0.
                CheckWritten(output.AddChunk(tag.c_str(), kKeyRecordBytes, records), *out);
            }
            // Templates are numbered in file order; track 4 names
            // expressions by that number.
            for (const _VXDOMemExpressionTemplate& expression : expressions)
                CheckWritten(output.AddChunk("exp", 0, expression.bytes, sizeof(expression.bytes)), *out);
            for (const _VXDOMemComicTemplate& caption : captions)
                CheckWritten(output.AddChunk("com", 0, caption.bytes, sizeof(caption.bytes)), *out);
            // The sample's index travels in the low 16 bits of the info word, so sample 7 is
            // written with low bits 7; ParseSamples has already bounded it.
            for (const auto& [index, picture] : samples)
                AddPictureChunk(output, "smp", *picture, static_cast<DWORD>(index), *out);
            if (voice)
                CheckWritten(output.AddChunk("wac", 0, *voice), *out);
        });
    return kExitSuccess;
}
