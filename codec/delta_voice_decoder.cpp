#include "codec/delta_voice_decoder.h"

#include "common/float_cast.h"
#include "common/little_endian.h"
#include "platform/stop_request.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

// Marks prevBit and lastCode as "no code yet"; no code of at most 4 bits equals it.
constexpr int kNoCode = 65536;
// Samples decoded between two looks at the stop request: a few milliseconds.
constexpr int64_t kStopCheckSamples = 1 << 18;

// Step adaptation of 1-bit streams: grow on a repeated bit, shrink on a change.
constexpr double kBitGrowth = 1.6;
constexpr double kBitShrink = 0.390625;
constexpr double kStepBase = 1.1;
constexpr double kStartStepOffset = 0.6;

// Step exponent for magnitude m of an N-bit code, M = 2^(N-1).
int StepExponent(int m, int n, int signBit, bool uniform)
{
    const int half = signBit / 2;
    if (uniform)
        return m < half ? -1 : 2 * (m - half) + 2;
    return m < half ? n - 5 : (m - half + 1) * (1 << (5 - n));
}

} // namespace

bool DeltaParamsWellFormed(const DeltaCodecParams& p)
{
    if (p.codeBits < 1 || p.codeBits > 4)
        return false;
    if (p.outputBits != 8 && p.outputBits != 16)
        return false;
    if (p.sampleRate < 0 || p.uniformAdaptation < 0 || p.runLength < 0 || p.dataSize < 0 || p.sampleCount < 0)
        return false;
    return p.sampleCount <= kMaxDeltaSampleCount;
}

DeltaVoiceDecoder::DeltaVoiceDecoder()
{
    Reset();
}

DeltaVoiceDecoder::~DeltaVoiceDecoder()
{
    Reset();
}

void DeltaVoiceDecoder::Reset()
{
    m_params = {};
    m_pData.reset();
    m_nDataBytes = 0;
    m_bValid = false;
    m_nRunRemaining = 0;
    m_dwAccumulator = 128;
}

bool DeltaVoiceDecoder::SetData(const void* codes, const DeltaCodecParams* params)
{
    Reset();
    if (!params)
        return false;
    DeltaCodecParams p;
    std::memcpy(&p, params, sizeof(p));
    if (!DeltaParamsWellFormed(p))
        return false;
    m_params = p;
    m_bValid = true;
    Prepare();
    if (p.dataSize == 0 || !codes)
        return false;
    m_pData.reset(new (std::nothrow) BYTE[static_cast<size_t>(p.dataSize)]());
    if (!m_pData)
        return false;
    std::memcpy(m_pData.get(), codes, static_cast<size_t>(p.dataSize));
    m_nDataBytes = p.dataSize;
    return true;
}

void DeltaVoiceDecoder::Prepare()
{
    if (!m_bValid)
        return;
    m_nCodeBits = m_params.codeBits;
    m_nSignBit = 1 << (m_nCodeBits - 1);
    m_nMagnitudeMask = m_nSignBit - 1;
    m_bRunLength = m_params.runLength != 0;
    m_bEscape = m_bRunLength && m_nCodeBits > 2;

    m_nCodeIndex = 0;
    m_nRunRemaining = 0;
    m_dwAccumulator = m_params.outputBits == 8 ? 128 : 0;
    m_dStep = m_bEscape ? m_nSignBit : m_nSignBit - kStartStepOffset;
    m_dStepFloor = m_bEscape ? m_nSignBit : m_nSignBit - 1;
    // Only a handful of exponents occur, so the powers are taken once here.
    for (int m = 0; m < m_nSignBit; ++m)
        m_dStepFactor[m] =
            std::pow(kStepBase, StepExponent(m, m_nCodeBits, m_nSignBit, m_params.uniformAdaptation != 0));
    m_nPrevBit = kNoCode;
    m_nBitDirection = 1;
    m_nRunFactor = 1;
    m_nRepeatCount = 0;
    m_nLastCode = kNoCode;
}

int DeltaVoiceDecoder::ReadCode()
{
    const int64_t i = m_nCodeIndex;
    int code;
    if (m_nCodeBits == 3)
    {
        const int64_t bit = 3 * i;
        const int64_t byte = bit >> 3;
        const int shift = static_cast<int>(bit & 7);
        if (byte >= m_nDataBytes)
            return -1;
        unsigned v = m_pData[byte];
        if (shift > 5)
        {
            // The code crosses into the next byte, which must exist too.
            if (byte + 1 >= m_nDataBytes)
                return -1;
            v |= static_cast<unsigned>(m_pData[byte + 1]) << 8;
        }
        code = static_cast<int>((v >> shift) & 7);
    }
    else
    {
        // 8 / N codes per byte: log2 of that is 3 - log2(N) for N = 1, 2, 4.
        const int perByteLog2 = 3 - (m_nCodeBits >> 1);
        const int64_t byte = i >> perByteLog2;
        if (byte >= m_nDataBytes)
            return -1;
        const int shift = static_cast<int>(i & ((1 << perByteLog2) - 1)) * m_nCodeBits;
        code = (m_pData[byte] >> shift) & ((1 << m_nCodeBits) - 1);
    }
    ++m_nCodeIndex;
    return code;
}

int DeltaVoiceDecoder::NextCode()
{
    if (m_bRunLength && m_nRunRemaining > 0)
    {
        --m_nRunRemaining;
        return m_nLastCode;
    }
    int code = ReadCode();
    if (code < 0)
        return 0;
    for (;;)
    {
        if (m_bEscape)
        {
            if (code == m_nSignBit)
            {
                // An exhausted count reads as -1: the held code then comes once more.
                m_nRunRemaining = ReadCode() + 2;
                return m_nLastCode;
            }
        }
        else if (m_bRunLength && m_nRepeatCount == 2 && m_nCodeBits == 2)
        {
            // The code after three equal codes is a run count in units of runFactor.
            m_nRepeatCount = 0;
            m_nRunRemaining = m_nRunFactor * code;
            if (code == 0)
            {
                m_nRunFactor = 1;
                code = ReadCode();
                if (code < 0)
                    return 0;
                continue;
            }
            if (code == 3)
                ++m_nRunFactor;
            else if (m_nRunFactor > 1)
                --m_nRunFactor;
            --m_nRunRemaining;
            return m_nLastCode;
        }
        else if (m_bRunLength && m_nRepeatCount == 2 && m_nCodeBits == 1)
        {
            // The bit after three equal bits is a run flag: 1 holds the bit
            // 2 * runFactor times and lengthens the next run.
            m_nRepeatCount = 0;
            if (code == 1)
            {
                m_nRunRemaining = 2 * m_nRunFactor - 1;
                ++m_nRunFactor;
                return m_nLastCode;
            }
            m_nRunFactor = 1;
            code = ReadCode();
            if (code < 0)
                return 0;
            continue;
        }
        break;
    }
    if (code == m_nLastCode)
    {
        ++m_nRepeatCount;
        return code;
    }
    m_nRepeatCount = 0;
    m_nRunFactor = 1;
    m_nLastCode = code;
    return code;
}

int32_t DeltaVoiceDecoder::NextDelta()
{
    const int code = NextCode();
    const double s = m_dStep;
    const int32_t si = TruncToInt32(s + 0.5);
    const int m = code & m_nMagnitudeMask;
    const bool negative = (code & m_nSignBit) != 0;

    // Products are formed in 32 bits with wrap-around, as the format defines them.
    uint32_t product = static_cast<uint32_t>(si) * static_cast<uint32_t>(m_bEscape ? m : m + 1);
    if (negative)
        product = 0u - product;
    const int32_t delta = static_cast<int32_t>(product) / (m_bEscape ? m_nSignBit - 1 : m_nSignBit);

    if (m_nCodeBits == 1)
    {
        if (code == m_nPrevBit)
        {
            m_dStep = s * kBitGrowth;
            m_nBitDirection = negative ? -1 : 1;
            return delta;
        }
        // A change of bit keeps the direction of the last repeated bit with a shrunk step.
        if (si >= 1)
            m_dStep = s * kBitShrink;
        m_nPrevBit = code;
        return static_cast<int32_t>(static_cast<uint32_t>(TruncToInt32(m_dStep + 0.5)) *
                                    static_cast<uint32_t>(m_nBitDirection));
    }

    m_dStep = std::max(s * m_dStepFactor[m], m_dStepFloor);
    return delta;
}

template <int BytesPerSample> int DeltaVoiceDecoder::DecodeSamples(BYTE* out, int64_t count)
{
    // A long track is decoded in runs, between which a request to stop
    // ends the decoding; the samples not reached stay as they were.
    for (int64_t start = 0; start < count; start += kStopCheckSamples)
    {
        if (StopRequested())
            return static_cast<int>(start * BytesPerSample);
        const int64_t end = std::min(count, start + kStopCheckSamples);
        for (int64_t n = start; n < end; ++n)
        {
            m_dwAccumulator += static_cast<uint32_t>(NextDelta());
            if constexpr (BytesPerSample == 1)
                out[n] = static_cast<BYTE>(m_dwAccumulator);
            else
                StoreLE16(out + 2 * n, static_cast<uint16_t>(m_dwAccumulator));
        }
    }
    return static_cast<int>(count * BytesPerSample);
}

int DeltaVoiceDecoder::Decode(void* out, int capacity)
{
    if (!m_bValid)
        return 0;
    const int bytesPerSample = m_params.outputBits / 8;
    if (!out)
        return bytesPerSample * m_params.sampleCount;
    // Only whole samples are written, and never past capacity.
    const int64_t count = std::min<int64_t>(m_params.sampleCount, std::max(capacity, 0) / bytesPerSample);
    if (bytesPerSample == 1)
        return DecodeSamples<1>(static_cast<BYTE*>(out), count);
    return DecodeSamples<2>(static_cast<BYTE*>(out), count);
}
