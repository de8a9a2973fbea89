/*
 * Writes the script part of the info document: key tracks, expression and comic templates, sample
 * pictures and the voice. WriteScriptSection calls one helper per part, and they append to the
 * same JSON writer in output order. Templates are copied out of their data objects as a block of
 * bytes before being listed. VoiceDuration is shared with the file-level entry, so both report the
 * same length. Values that are unknown or do not apply become null, with their keys kept.
 */
#include "render/vxdo_mem_templates.h"
#include "tools/inspect/info_sections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{

// Key and comic times are stored in milliseconds and written in seconds.
constexpr double kMsPerSecond = 1000.0;

struct TrackDescription
{
    const char* szChannel;
    int nWeight; // index into the track weights, or -1 for a track without one
};

// Rows are matched to keyTracks by index, so their order must follow that array. The second number
// is a separate index: the head track is row 3 but takes its weight from trackWeights[1].
constexpr TrackDescription kTracks[kKeyTrackCount] = {
    {"mouth", 0}, {"blink", -1}, {"gaze", -1}, {"head", 1}, {"expression", 2}, {"content", 3},
};

struct VoiceCodecDescription
{
    VoiceCodecType codec;
    const char* szLongName;
};

constexpr VoiceCodecDescription kVoiceCodecs[] = {
    {VoiceCodecType::Delta, "adaptive delta modulation"},
    {VoiceCodecType::Celp, "FS-1016 CELP"},
    {VoiceCodecType::Music, "AAC (Advanced Audio Coding)"},
    {VoiceCodecType::Amr, "AMR-NB (Adaptive Multi-Rate narrow band)"},
};

// Null for a codec number not in the table; codec_id in the output still shows the number.
const char* VoiceCodecLongName(DWORD codec)
{
    for (const VoiceCodecDescription& description : kVoiceCodecs)
    {
        if (static_cast<DWORD>(description.codec) == codec)
            return description.szLongName;
    }
    return nullptr;
}

void WriteNameOrNull(CJsonWriter& json, const char* name)
{
    if (name)
        json.String(name);
    else
        json.Null();
}

// A NUL-terminated text inside a fixed field; the whole field when it has no NUL.
std::string_view FieldText(const char* field, size_t bytes)
{
    // strnlen stops at the end of the field, so a text that fills it without a NUL is not read
    // past.
    return std::string_view(field, strnlen(field, bytes));
}

// The templates of a data object's block (a count, then the templates).
template <typename Fields, typename Source, typename Getter>
std::vector<Fields> TemplateFields(const Source& source, Getter get)
{
    // The getter is called twice: first with no buffer, to learn the block's size, then with a
    // buffer of that size to be filled.
    DWORD size = 0;
    (source.*get)(nullptr, 0, &size);
    std::vector<BYTE> block(size);
    std::vector<Fields> templates;
    // No data and a failed second call both give an empty list, which the callers write as an
    // empty array.
    if (size == 0 || !(source.*get)(block.data(), size, &size))
        return templates;
    // The number of templates comes from the block's size, not from the count stored at its front.
    // For a Fields of 100 bytes, a block of 304 gives (304 - 4) / 100 = 3; an incomplete one at
    // the end is dropped by the division.
    templates.resize((size - sizeof(DWORD)) / sizeof(Fields));
    // Copied as bytes because the block is a plain byte buffer. This needs Fields to be trivially
    // copyable and laid out exactly as the templates in the block.
    std::memcpy(templates.data(), block.data() + sizeof(DWORD), templates.size() * sizeof(Fields));
    return templates;
}

void WriteTracks(CJsonWriter& json, const ScriptTracks& tracks)
{
    json.Key("tracks");
    json.BeginArray();
    for (int i = 0; i < kKeyTrackCount; ++i)
    {
        const CVXDOMemKey& track = tracks.keyTracks[i];
        const int count = track.GetTotalSize();
        json.BeginObject();
        json.Key("index");
        json.Int(i);
        json.Key("channel");
        json.String(kTracks[i].szChannel);
        json.Key("key_count");
        json.Int(count);
        // Keys are listed in file order, which need not be time order.
        std::optional<double> first;
        // Both stay empty for a track without keys and are then written as null, not as time 0.
        std::optional<double> last;
        for (int k = 0; k < count; ++k)
        {
            _VXDOMEMKeyEdit key{};
            track.GetKey(k, &key);
            const double time = key.nTime / kMsPerSecond;
            // Keeps the smallest and largest time seen, so keys at 500, 200 and 900 ms give 0.2
            // and 0.9, where the first and last keys listed would give 0.5 and 0.9.
            first = first ? std::min(*first, time) : time;
            last = last ? std::max(*last, time) : time;
        }
        json.Key("first_time");
        WriteOptional(json, first);
        json.Key("last_time");
        WriteOptional(json, last);
        json.Key("weight");
        // The test must come before the lookup, because -1 is not a valid index into trackWeights.
        if (kTracks[i].nWeight >= 0)
            json.Int(tracks.trackWeights[kTracks[i].nWeight]);
        else
            json.Null();
        json.EndObject();
    }
    json.EndArray();
}

void WriteExpressions(CJsonWriter& json, const CVXDOMemExpression& expressions)
{
    json.Key("expressions");
    json.BeginArray();
    const std::vector<VXExpressionTemplateFields> templates =
        TemplateFields<VXExpressionTemplateFields>(expressions, &CVXDOMemExpression::GetExpression);
    for (size_t i = 0; i < templates.size(); ++i)
    {
        const VXExpressionTemplateFields& fields = templates[i];
        json.BeginObject();
        json.Key("index");
        // An expression's index is its position in the block, while a comic's, below, is the
        // number stored in its template.
        json.UInt(i);
        json.Key("name");
        json.String(FieldText(fields.szName, sizeof(fields.szName)));
        json.EndObject();
    }
    json.EndArray();
}

void WriteComics(CJsonWriter& json, const CVXDOMemComic& comics)
{
    json.Key("comics");
    json.BeginArray();
    const std::vector<VXComicTemplateFields> templates =
        TemplateFields<VXComicTemplateFields>(comics, &CVXDOMemComic::GetComic);
    for (size_t i = 0; i < templates.size(); ++i)
    {
        const VXComicTemplateFields& fields = templates[i];
        json.BeginObject();
        json.Key("index");
        json.UInt(fields.wIndex);
        json.Key("start_time");
        json.Double(fields.nStartMs / kMsPerSecond);
        json.Key("end_time");
        json.Double(fields.nEndMs / kMsPerSecond);
        json.Key("style");
        // A style that is neither of the two known ones is written as null.
        WriteNameOrNull(json, fields.nStyle == kComicStyleBalloon    ? "balloon"
                              : fields.nStyle == kComicStyleSubtitle ? "subtitle"
                                                                     : nullptr);
        json.Key("tail");
        json.BeginArray();
        json.Int(fields.nTailX);
        json.Int(fields.nTailY);
        json.EndArray();
        json.Key("text");
        json.String(FieldText(fields.szText, sizeof(fields.szText)));
        json.EndObject();
    }
    json.EndArray();
}

void WriteSamples(CJsonWriter& json, const ContentData& data)
{
    json.Key("samples");
    json.BeginArray();
    for (int i = 0; i < kSampleCount; ++i)
    {
        const _ZQImage& sample = data.samples[i];
        // Empty slots are left out, and the index written is the slot number, so it matches the
        // number in the file name the pictures command gives the same sample.
        if (!PictureUsable(&sample))
            continue;
        json.BeginObject();
        json.Key("index");
        json.Int(i);
        json.Key("width");
        json.Int(sample.nWidth);
        json.Key("height");
        json.Int(sample.nHeight);
        json.EndObject();
    }
    json.EndArray();
}

const char* ChannelLayoutName(WORD channels)
{
    // More than two channels, or none, have no name here and give null; the channel count is
    // written beside it.
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : nullptr;
}

// The voice as stored (codec, coded size) and as decoded (format, length).
void WriteVoice(CJsonWriter& json, const CPresentationFile& file)
{
    json.Key("voice");
    const ChunkEntry* chunk = file.VoiceChunk();
    // Without a voice chunk the whole section is a single null. From here on the chunk is there,
    // but its stored fields or the decoded format may still be missing, and the two are tested
    // separately.
    if (!chunk)
    {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("codec");
    // bVoiceFields tells whether the chunk's codec and data size may be used. When it is false
    // they are written as null, since a 0 could be taken for a real codec number or size.
    WriteNameOrNull(json, chunk->bVoiceFields ? VoiceCodecName(chunk->dwCodec) : nullptr);
    json.Key("codec_long_name");
    WriteNameOrNull(json, chunk->bVoiceFields ? VoiceCodecLongName(chunk->dwCodec) : nullptr);
    json.Key("codec_id");
    chunk->bVoiceFields ? json.UInt(chunk->dwCodec) : json.Null();
    json.Key("data_size");
    chunk->bVoiceFields ? json.UInt(chunk->dwDataSize) : json.Null();

    const CZQWave& wave = file.Tracks().voiceWave;
    // Null when the voice has no decoded format; the fields taken from it below then become null
    // as well.
    const WAVEFORMATEX* format = wave.m_pFormat;
    const std::optional<double> duration = VoiceDuration(file);
    json.Key("sample_format");
    WriteNameOrNull(json, !format                        ? nullptr
                          : format->wBitsPerSample == 16 ? "s16"
                          : format->wBitsPerSample == 8  ? "u8"
                                                         : nullptr);
    json.Key("sample_rate");
    format ? json.UInt(format->nSamplesPerSec) : json.Null();
    json.Key("channels");
    format ? json.UInt(format->nChannels) : json.Null();
    json.Key("channel_layout");
    WriteNameOrNull(json, format ? ChannelLayoutName(format->nChannels) : nullptr);
    json.Key("bits_per_sample");
    format ? json.UInt(format->wBitsPerSample) : json.Null();
    json.Key("block_align");
    format ? json.UInt(format->nBlockAlign) : json.Null();
    json.Key("sample_frames");
    // Bytes of decoded sound over bytes per sample frame: 16000 bytes of 16-bit mono, a block
    // align of 2, make 8000 frames. The test of nBlockAlign prevents a division by zero.
    format && format->nBlockAlign ? json.UInt(wave.m_dwSize / format->nBlockAlign) : json.Null();
    json.Key("duration");
    WriteOptional(json, duration);
    // Cut at the most voice one load decodes: the duration is the player's,
    // not the stream's.
    json.Key("truncated");
    json.Bool(!file.VoiceTruncation().empty());
    json.Key("bit_rate");
    // The rate of the coded voice alone, unlike the file's own bit_rate, which counts the whole
    // file: 12000 coded bytes over 10 seconds give 12000 * 8 / 10 = 9600. Without a positive
    // duration there is no rate to give.
    if (chunk->bVoiceFields && duration.value_or(0) > 0)
        json.UInt(static_cast<uint64_t>(std::llround(chunk->dwDataSize * 8.0 / duration.value_or(1))));
    else
        json.Null();
    json.EndObject();
}

} // namespace

// Measures the decoded sound, not the coded stream. It gives nothing when there is no voice chunk
// or format, or when either divisor is zero, so callers can tell no length from a length of 0.
std::optional<double> VoiceDuration(const CPresentationFile& file)
{
    const WAVEFORMATEX* format = file.Tracks().voiceWave.m_pFormat;
    if (!file.VoiceChunk() || !format || !format->nBlockAlign || !format->nSamplesPerSec)
        return std::nullopt;
    // Whole frames: bytes left over after the last complete one do not count. 8000 frames at 8000
    // per second make 1.0 second.
    const uint64_t frames = file.Tracks().voiceWave.m_dwSize / format->nBlockAlign;
    return static_cast<double>(frames) / format->nSamplesPerSec;
}

// The caller makes sure the file is a loaded script; neither is checked here.
void WriteScriptSection(CJsonWriter& json, const CPresentationFile& file)
{
    json.Key("script");
    json.BeginObject();
    WriteTracks(json, file.Tracks());
    WriteExpressions(json, file.Data().expressions);
    WriteComics(json, file.Data().comics);
    WriteSamples(json, file.Data());
    WriteVoice(json, file);
    json.EndObject();
}
