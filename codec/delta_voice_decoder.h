// Decoder of the program's adaptive delta-modulation voice codec: packed 1- to
// 4-bit codes with an adaptive step size and an optional run-length mode, turned
// into mono 8-bit unsigned or 16-bit signed PCM.
#pragma once

#include "codec/delta_codec_params.h"
#include "common/win_types.h"

#include <cstdint>
#include <memory>

// The most samples a track may ask for: over 17 minutes at 8000 Hz, 16 MiB
// of 16-bit output. The count is not bound to the codes (an exhausted stream
// goes on decoding), so a larger one would let a few bytes of a file cost
// memory and time out of all proportion to them.
inline constexpr LONG kMaxDeltaSampleCount = LONG{1} << 23;

// Whether the decoder accepts the record: codeBits 1-4, outputBits 8 or 16,
// no negative field and at most kMaxDeltaSampleCount samples. The loader
// refuses at load what the decoder would refuse later.
bool DeltaParamsWellFormed(const DeltaCodecParams& params);

class DeltaVoiceDecoder
{
public:
    DeltaVoiceDecoder();
    virtual ~DeltaVoiceDecoder();

    DeltaVoiceDecoder(const DeltaVoiceDecoder&) = delete;
    DeltaVoiceDecoder& operator=(const DeltaVoiceDecoder&) = delete;

    // Forgets the track: parameters zeroed, code copy released.
    void Reset();

    // Starts a new track. codes must hold params->dataSize bytes; they are
    // copied. Returns true when the codes were copied. A malformed record
    // (see DeltaParamsWellFormed) is refused: the decoder stays
    // reset and reports an output size of 0. A well-formed record without codes
    // (dataSize 0, no source, or no memory for the copy) returns false but still
    // decodes sampleCount samples from an exhausted stream.
    bool SetData(const void* codes, const DeltaCodecParams* params);

    // Sets the start state, so decoding begins at the first code.
    void Prepare();

    // With out null: the output size in bytes, (outputBits / 8) * sampleCount.
    // Otherwise writes up to sampleCount samples, never more than capacity
    // bytes, and returns the number of bytes written.
    int Decode(void* out, int capacity);

private:
    // Code number m_codeIndex, or -1 when the stream is exhausted.
    int ReadCode();
    // The next code after the run-length rules; 0 once the stream is exhausted.
    int NextCode();
    // The next sample difference; adapts the step.
    int32_t NextDelta();

    // Decodes count samples of 1 or 2 bytes (little-endian) into out, which
    // need not be aligned.
    template <int BytesPerSample> int DecodeSamples(BYTE* out, int64_t count);

    DeltaCodecParams m_params{};
    std::unique_ptr<BYTE[]> m_pData;
    int64_t m_nDataBytes = 0;
    bool m_bValid = false;

    // Constants of the track, derived from the parameters.
    int m_nCodeBits = 0;
    int m_nSignBit = 0; // M = 2^(N-1): sign bit, and the escape code in escape mode
    int m_nMagnitudeMask = 0;
    bool m_bRunLength = false;
    bool m_bEscape = false;
    double m_dStepFloor = 0.0;
    double m_dStepFactor[8] = {}; // 1.1^stepExponent[m] for each magnitude m

    // Decoding state.
    int64_t m_nCodeIndex = 0;
    int m_nRunRemaining = 0;
    uint32_t m_dwAccumulator = 128; // unsigned so that samples wrap with defined overflow
    double m_dStep = 0.0;
    int m_nPrevBit = 0;
    int m_nBitDirection = 1;
    int m_nRunFactor = 1;
    int m_nRepeatCount = 0;
    int m_nLastCode = 0;
};
