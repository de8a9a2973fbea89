/*
 * Turns coded voice data into a playing time in milliseconds without producing samples. The codec
 * in the header picks the way: CELP needs only the data size, AMR and ADTS data are walked from
 * frame header to frame header, and delta data is sized by its decoder. An empty result means the
 * length cannot be told here, which differs from a length of 0.
 */
#include "content/voice_track_length.h"

#include "codec/amr_voice_decoder.h"
#include "codec/celp_decoder.h"
#include "codec/delta_voice_decoder.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint64_t kMsPerSecond = 1000;
constexpr uint64_t kCelpRate = 8000;
constexpr uint64_t kAmrRate = 8000;

// ADTS: a 7-byte frame header with the syncword, the sampling frequency
// index and the 13-bit length of the whole frame.
constexpr size_t kAdtsHeaderBytes = 7;
constexpr uint64_t kAacFrameSamples = 1024;
constexpr uint32_t kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};

// Rounds down and caps at UINT32_MAX; nRate must not be 0. 1024 samples at 44100 give 23 ms.
uint32_t Milliseconds(uint64_t nSamples, uint64_t nRate)
{
    return static_cast<uint32_t>(std::min<uint64_t>(nSamples * kMsPerSecond / nRate, UINT32_MAX));
}

bool IsAdtsHeader(const BYTE* p)
{
    // The mask leaves out the version bit and the checksum bit, so 0xF1 and 0xF9 both pass.
    return p[0] == 0xFF && (p[1] & 0xF6) == 0xF0;
}

// The decoder's first frame only starts it up: every later whole frame
// gives 1024 samples (twice as many at twice the rate with SBR, the same
// time).
std::optional<uint32_t> AdtsDurationMs(const BYTE* pData, size_t cbData)
{
    if (cbData < kAdtsHeaderBytes || !IsAdtsHeader(pData))
        return std::nullopt;
    // The first frame's rate stands for the whole stream; indexes 13 to 15 have no entry in the
    // table.
    const size_t nRateIndex = (pData[2] >> 2) & 15;
    if (nRateIndex >= std::size(kAdtsRates))
        return std::nullopt;
    uint64_t nFrames = 0;
    size_t at = 0;
    while (at + kAdtsHeaderBytes <= cbData && IsAdtsHeader(pData + at))
    {
        const size_t cbFrame =
            static_cast<size_t>((pData[at + 3] & 3) << 11 | pData[at + 4] << 3 | pData[at + 5] >> 5);
        // A length below the header size could stall the walk at 0; one past the end is a cut-off
        // frame and is not counted.
        if (cbFrame < kAdtsHeaderBytes || cbFrame > cbData - at)
            break;
        ++nFrames;
        at += cbFrame;
    }
    // The test keeps 0 frames from wrapping around. Ten frames at 44100 count as nine: 9216
    // samples, 208 ms.
    return Milliseconds((nFrames > 0 ? nFrames - 1 : 0) * kAacFrameSamples, kAdtsRates[nRateIndex]);
}

// Every header byte starts a frame of 160 samples, a short last one too.
std::optional<uint32_t> AmrDurationMs(const BYTE* pData, size_t cbData)
{
    const size_t cbMagic = AmrVoiceDecoder::kMagicBytes;
    if (cbData < cbMagic || std::memcmp(pData, AmrVoiceDecoder::kMagic, cbMagic) != 0)
        return std::nullopt;
    uint64_t nFrames = 0;
    for (size_t at = cbMagic; at < cbData; ++nFrames)
        at += 1 + static_cast<size_t>(AmrVoiceDecoder::PayloadSize((pData[at] >> 3) & 15));
    return Milliseconds(nFrames * AmrVoiceDecoder::kSamplesPerFrame, kAmrRate);
}

std::optional<uint32_t> DeltaDurationMs(const VoiceTrackHeader& header, const BYTE* pData)
{
    DeltaCodecParams params = header.deltaParams;
    // Compared in 64 bits because one size is signed and the other is not; LoadDeltaVoice applies
    // the same limit.
    params.dataSize = static_cast<LONG>(std::min<int64_t>(params.dataSize, header.dataSize));
    if (params.sampleRate < 0)
        return std::nullopt;
    if (params.sampleRate == 0)
        return 0; // a wave of no rate is not timed
    DeltaVoiceDecoder decoder;
    decoder.SetData(pData, &params);
    // With no buffer, the call only returns the output size in bytes.
    const int cbOutput = decoder.Decode(nullptr, 0);
    if (cbOutput <= 0)
        return cbOutput == 0 && params.sampleCount == 0 ? std::optional<uint32_t>(0) : std::nullopt;
    return Milliseconds(static_cast<uint64_t>(cbOutput) / (params.outputBits / 8),
                        static_cast<uint64_t>(params.sampleRate));
}

} // namespace

std::optional<uint32_t> CodedVoiceDurationMs(const VoiceTrackHeader& header, const BYTE* pData)
{
    if (pData == nullptr && header.dataSize > 0)
        return std::nullopt;
    switch (header.codec)
    {
    case VoiceCodecType::Celp:
    {
        // Rounds up, as LoadCelpVoice pads a partial last frame: 40 bytes make 3 frames of 18.
        const uint64_t nFrames = (uint64_t{header.dataSize} + kCelpFrameBytes - 1) / kCelpFrameBytes;
        return Milliseconds(nFrames * kCelpFrameSamples, kCelpRate);
    }
    case VoiceCodecType::Amr:
        return AmrDurationMs(pData, header.dataSize);
    case VoiceCodecType::Music:
        return AdtsDurationMs(pData, header.dataSize);
    case VoiceCodecType::Delta:
        return DeltaDurationMs(header, pData);
    }
    return std::nullopt;
}
