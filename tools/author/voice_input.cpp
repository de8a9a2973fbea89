/*
 * Turns a recording into the coded data of a voice chunk. VoiceInputOfBytes tells the kind from
 * the leading bytes and hands back a file that already suits the options; anything else goes to
 * AmrVoice or AacVoice to be decoded and encoded again. The AMR path gathers all samples as 8 kHz
 * mono before encoding, while the AAC path gives its open decoder to the encoder. Failures the
 * checks here find end in a CToolError that carries the path.
 */
#include "tools/author/voice_input.h"

#include "audio/standard_formats.h"
#include "audio/zq_wave.h"
#include "codec/amr_voice_decoder.h"
#include "tools/author/aac_voice_encoder.h"
#include "tools/author/audio_file_decoder.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <opencore-amrnb/interf_enc.h>
#include <optional>

namespace
{

constexpr const char* kAmrMagic = AmrVoiceDecoder::kMagic;
constexpr size_t kAmrMagicBytes = AmrVoiceDecoder::kMagicBytes;
constexpr size_t kAmrFrameSamples = AmrVoiceDecoder::kSamplesPerFrame;
// Room for the largest storage-format frame the encoder writes (32 bytes at
// 12.2 kbit/s).
constexpr size_t kAmrFrameRoom = 64;
// The coded data and the 40-byte voice header share the chunk's 32-bit size.
constexpr uint64_t kMaxVoiceData = UINT32_MAX - sizeof(VoiceTrackHeader);

bool IsAmr(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= kAmrMagicBytes && std::memcmp(bytes.data(), kAmrMagic, kAmrMagicBytes) == 0;
}

// The 12-bit sync word 0xFFF followed by the ID bit and the layer bits,
// which are 00 in ADTS (MPEG audio layers I-III have non-zero layer bits).
bool IsAdts(const std::vector<uint8_t>& bytes)
{
    // The mask 0xF6 keeps the last four sync bits and the two layer bits, and ignores the ID bit
    // (0x08) and the protection bit (0x01). So FF F1 and FF F9 match, while FF FB, an MP3 header,
    // gives F2 and does not.
    return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0;
}

bool IsWav(const std::vector<uint8_t>& bytes)
{
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file and is not compared.
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

constexpr int kAmrRate = 8000;
constexpr float kInt16Scale = 32767.0f;

struct AmrEncoderCloser
{
    // The unique_ptr calls this on every way out of EncodeAmrNb, the early returns included.
    void operator()(void* state) const { Encoder_Interface_exit(state); }
};

} // namespace

// An empty result means failure, since a successful one holds at least the magic. For example, 400
// samples make three frames, the last with 80 samples and 80 zeros: 3 x 32 bytes after the magic.
std::vector<uint8_t> EncodeAmrNb(const int16_t* samples, size_t count)
{
    std::vector<uint8_t> out(kAmrMagic, kAmrMagic + kAmrMagicBytes);
    // One encoder serves all frames, as it carries state from one to the next; they have to be
    // encoded in order. The 0 turns discontinuous transmission off.
    std::unique_ptr<void, AmrEncoderCloser> encoder(Encoder_Interface_init(0));
    if (!encoder)
        return {};
    for (size_t at = 0; at < count; at += kAmrFrameSamples)
    {
        // Zeroed for each frame, so a short last frame ends in silence and not in samples of the
        // frame before.
        short frame[kAmrFrameSamples] = {};
        std::copy_n(samples + at, std::min(kAmrFrameSamples, count - at), frame);
        unsigned char coded[kAmrFrameRoom];
        const int bytes = Encoder_Interface_Encode(encoder.get(), MR122, frame, coded, 0);
        // One failed frame discards the whole result; a file with a gap would shift the later
        // sound.
        if (bytes <= 0 || static_cast<size_t>(bytes) > sizeof(coded))
            return {};
        out.insert(out.end(), coded, coded + bytes);
    }
    return out;
}

namespace
{

// A WAV file through the player's own wave reader and resampler, as AMR
// voices were always made; nothing when that reader does not take the file
// (24-bit or float samples, say).
std::optional<std::vector<int16_t>> PlayerWaveSamples8kMono(const std::string& path)
{
    CZQWave wave;
    if (!wave.Load(path.c_str(), kStandardFormat8kMono16, kAllSizes, nullptr) || !wave.m_pFormat)
        return std::nullopt;
    const WAVEFORMATEX& format = *wave.m_pFormat;
    // The samples are copied out as plain 16-bit values below, so any other format is left to the
    // FFmpeg path.
    if (format.nSamplesPerSec != 8000 || format.nChannels != 1 || format.wBitsPerSample != 16)
        return std::nullopt;
    void* locked = wave.Lock();
    // The size is in bytes: 16000 bytes are 8000 samples, one second.
    const size_t count = locked ? wave.m_dwSize / sizeof(int16_t) : 0;
    std::vector<int16_t> samples(count);
    if (count > 0)
        std::memcpy(samples.data(), locked, count * sizeof(int16_t));
    if (locked)
        wave.Unlock(locked);
    return samples;
}

// The decoder resamples and mixes to 8 kHz mono and delivers blocks of float samples, which are
// appended in order.
std::vector<int16_t> DecodedSamples8kMono(const std::vector<uint8_t>& bytes, const std::string& path)
{
    CAudioFileDecoder decoder(bytes, path);
    std::vector<int16_t> samples;
    decoder.Run(kAmrRate, 1,
                [&](const float* const* planes, int frames)
                {
                    for (int i = 0; i < frames; ++i)
                    {
                        // Clamped first because resampling can overshoot full scale, and 1.2 x
                        // 32767 would not fit 16 bits. A level of 0.5 gives 16383.5, rounded to
                        // 16384; -1 gives -32767.
                        const float level = std::clamp(planes[0][i], -1.0f, 1.0f);
                        samples.push_back(static_cast<int16_t>(std::lround(level * kInt16Scale)));
                    }
                });
    if (samples.empty())
        throw CToolError(path, "no audio in the file");
    return samples;
}

VoiceInput AmrVoice(const std::vector<uint8_t>& bytes, const std::string& path)
{
    std::optional<std::vector<int16_t>> samples;
    if (IsWav(bytes))
        samples = PlayerWaveSamples8kMono(path);
    // Reached for files that are not WAV and for WAV files the player's reader declined.
    if (!samples)
        samples = DecodedSamples8kMono(bytes, path);
    std::vector<uint8_t> amr = EncodeAmrNb(samples->data(), samples->size());
    if (amr.empty())
        throw CToolError(path, "AMR-NB encoding failed");
    return {VoiceCodecType::Amr, std::move(amr)};
}

VoiceInput AacVoice(const std::vector<uint8_t>& bytes, const std::string& path, int64_t bitRate)
{
    CAudioFileDecoder decoder(bytes, path);
    // The format follows the source's own rate and channels, so the decoder has to be open before
    // it can be chosen.
    const AacVoiceFormat format =
        ChooseAacVoiceFormat(decoder.SourceRate(), decoder.SourceChannels(), bitRate);
    return {VoiceCodecType::Music, EncodeAacVoice(decoder, format)};
}

} // namespace

VoiceInput ReadVoiceInput(const std::string& path, const VoiceOptions& options)
{
    return VoiceInputOfBytes(ReadWholeFile(path), path, options);
}

VoiceInput VoiceInputOfBytes(std::vector<uint8_t> bytes, const std::string& path, const VoiceOptions& options)
{
    // Checked before the early returns below, which pass the bytes on without another look at
    // their size.
    if (bytes.size() > kMaxVoiceData)
        throw CToolError(path, "voice file too large");
    const bool amr = options.codec == VoiceCodecType::Amr;
    // Without an explicit codec an AMR file stays AMR although the default codec is AAC; with AAC
    // asked for by name it is decoded and encoded again.
    if (IsAmr(bytes) && (amr || !options.bCodecGiven))
        return {VoiceCodecType::Amr, std::move(bytes)};
    // An AAC file is taken as it is unless another bit rate was asked for.
    if (IsAdts(bytes) && !amr && options.nBitRate == 0)
        return {VoiceCodecType::Music, std::move(bytes)};
    VoiceInput voice = amr ? AmrVoice(bytes, path) : AacVoice(bytes, path, options.nBitRate);
    // The encoded data can be larger than the compressed input, so the limit is applied again.
    if (voice.data.size() > kMaxVoiceData)
        throw CToolError(path, "voice too long");
    return voice;
}
