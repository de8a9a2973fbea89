#include "codec/celp_decoder.h"

#include "common/float_cast.h"
#include "common/little_endian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace
{

float* g_pPitchTable = nullptr;

// Field widths in bits; the frame layout below is made of them.
constexpr int kLspBits[kCelpLspCount] = {3, 4, 4, 4, 4, 3, 3, 3, 3, 3};
constexpr int kAbsoluteDelayBits = 8;
constexpr int kRelativeDelayBits = 6;
constexpr int kGainBits = 5;
constexpr int kCodewordBits = 9;

// Frame layout: one row per field in transmission order, naming where the
// field goes in CelpFrameParams and how many bits it has.
struct CelpField
{
    size_t offset;
    int bits;
};

constexpr CelpField Field(size_t groupOffset, int index, int bits)
{
    return {groupOffset + static_cast<size_t>(index) * sizeof(int32_t), bits};
}
constexpr CelpField Lsp(int i)
{
    return Field(offsetof(CelpFrameParams, lspIndex), i, kLspBits[i]);
}
// Absolute delays in subframes 1 and 3, relative ones in 2 and 4.
constexpr CelpField Delay(int s)
{
    return Field(offsetof(CelpFrameParams, delayIndex), s,
                 s % 2 == 0 ? kAbsoluteDelayBits : kRelativeDelayBits);
}
constexpr CelpField PitchGain(int s)
{
    return Field(offsetof(CelpFrameParams, pitchGainIndex), s, kGainBits);
}
constexpr CelpField CodebookIndex(int s)
{
    return Field(offsetof(CelpFrameParams, codebookIndex), s, kCodewordBits);
}
constexpr CelpField CodebookGain(int s)
{
    return Field(offsetof(CelpFrameParams, codebookGainIndex), s, kGainBits);
}
constexpr CelpField Trailing(int i, int bits)
{
    return Field(offsetof(CelpFrameParams, trailing), i, bits);
}

// clang-format off
constexpr CelpField kFrameLayout[] = {
    Lsp(0), Lsp(1), Lsp(2), Lsp(3), Lsp(4), Lsp(5), Lsp(6), Lsp(7), Lsp(8), Lsp(9),
    Delay(0), PitchGain(0), CodebookIndex(0), CodebookGain(0),
    Delay(1), PitchGain(1), CodebookIndex(1), CodebookGain(1),
    Delay(2), PitchGain(2), CodebookIndex(2), CodebookGain(2),
    Delay(3), PitchGain(3), CodebookIndex(3), CodebookGain(3),
    Trailing(0, 1), Trailing(1, 4), Trailing(2, 1),
};
// clang-format on

constexpr int LayoutBits()
{
    int bits = 0;
    for (const CelpField& f : kFrameLayout)
        bits += f.bits;
    return bits;
}
static_assert(std::size(kFrameLayout) == sizeof(CelpFrameParams) / sizeof(int32_t));
static_assert(LayoutBits() == 8 * kCelpFrameBytes);

constexpr float kHzToFraction = 0.000125f; // 1 / 8000 Hz
constexpr float kStartLsp[kCelpLspCount] = {0.03f, 0.05f, 0.09f, 0.13f, 0.19f,
                                            0.23f, 0.29f, 0.33f, 0.39f, 0.44f};
// Weights of the new frame's LSPs are kInterpolation[3 - s] in subframe s, of
// the old frame's kInterpolation[s].
constexpr float kInterpolation[kCelpSubframes] = {0.875f, 0.625f, 0.375f, 0.125f};

// Second-order high-pass: zeros, then poles (the poles' first coefficient is not used).
constexpr int kHighpassOrder = 2;
constexpr float kHighpassZeros[kHighpassOrder + 1] = {0.946f, -1.892f, 0.946f};
constexpr float kHighpassPoles[kHighpassOrder + 1] = {1.0f, -1.889033f, 0.8948743f};

constexpr int kCodewords = 1 << kCodewordBits;
constexpr int kCodewordStride = 2;
static_assert(kCodewordStride * (kCodewords - 1) + kCelpSubframeSamples <= kCelpCodebookSize);

// FS-1016 counts transmitted codebook indices from 1: index k names codeword
// k + 1, which starts at 2 * (512 - (k + 1)). That keeps all 512 codewords
// inside the 1082 values of the codebook.
const int8_t* Codeword(int k)
{
    return kCelpStochasticCodebook + kCodewordStride * (kCodewords - 1 - k);
}

bool HasHighpass(const CelpDecoderState& st)
{
    return st.highpassZeros && st.highpassZeros->order == kHighpassOrder && st.highpassPoles &&
           st.highpassPoles->order == kHighpassOrder;
}

// Every field the decoder uses (all but the trailing ones) within its width.
bool IndicesInRange(const CelpFrameParams& p)
{
    for (const CelpField& f : kFrameLayout)
    {
        if (f.offset >= offsetof(CelpFrameParams, trailing))
            continue;
        int32_t v = 0;
        std::memcpy(&v, reinterpret_cast<const BYTE*>(&p) + f.offset, sizeof(v));
        if (v < 0 || v >= (1 << f.bits))
            return false;
    }
    return true;
}

void LookUpParams(const CelpFrameParams& p, CelpDecodedParams& d)
{
    for (int i = 0; i < kCelpLspCount; ++i)
        d.lsp[i] = kCelpLspLevelsHz[i][p.lspIndex[i]] * kHzToFraction;
    for (int s = 0; s < kCelpSubframes; ++s)
    {
        // Even subframes carry an absolute index; odd ones an offset from it.
        const int index =
            s % 2 == 0 ? p.delayIndex[s] : CelpRelativeDelayIndex(p.delayIndex[s - 1], p.delayIndex[s]);
        d.delay[s] = g_pPitchTable[index];
        d.pitchGain[s] = kCelpPitchGain[p.pitchGainIndex[s]];
        d.codebookIndex[s] = p.codebookIndex[s];
        d.codebookGain[s] = kCelpCodebookGain[p.codebookGainIndex[s]];
    }
}

bool StrictlyIncreasing(const float* lsp)
{
    for (int j = 0; j + 1 < kCelpLspCount; ++j)
        if (!(lsp[j + 1] > lsp[j]))
            return false;
    return true;
}

// Repairs the order of a frame's LSPs with the previous frame's values: first
// pair by pair, then as a whole.
void RepairLspOrder(float* lsp, const float* oldLsp)
{
    for (int j = 0; j + 1 < kCelpLspCount; ++j)
    {
        if (!(lsp[j + 1] > lsp[j]))
        {
            lsp[j] = oldLsp[j];
            lsp[j + 1] = oldLsp[j + 1];
        }
    }
    if (!StrictlyIncreasing(lsp))
        std::copy(oldLsp, oldLsp + kCelpLspCount, lsp);
}

// Predictor coefficients pc[0..10] of the 10 LSPs f (fractions of the sample
// rate), from the sum and difference polynomials of the even and odd LSPs.
// The expansion is ill-conditioned for close LSPs, so it runs in double.
void LspToPredictor(const float* f, double* pc)
{
    constexpr int kHalf = kCelpLpcOrder / 2;
    constexpr double kTwoPi = 6.2831853071795864;
    double p[kHalf];
    double q[kHalf];
    for (int k = 0; k < kHalf; ++k)
    {
        p[k] = -2.0 * std::cos(kTwoPi * f[2 * k]);
        q[k] = -2.0 * std::cos(kTwoPi * f[2 * k + 1]);
    }
    double a[kHalf + 1] = {};
    double a1[kHalf + 1] = {};
    double a2[kHalf + 1] = {};
    double b[kHalf + 1] = {};
    double b1[kHalf + 1] = {};
    double b2[kHalf + 1] = {};
    double xf = 0.0;
    pc[0] = 1.0;
    for (int n = 0; n <= kCelpLpcOrder; ++n)
    {
        const double xx = n == 0 ? 1.0 : 0.0;
        a[0] = xx + xf;
        b[0] = xx - xf;
        xf = xx;
        for (int k = 0; k < kHalf; ++k)
        {
            a[k + 1] = a[k] + p[k] * a1[k] + a2[k];
            b[k + 1] = b[k] + q[k] * b1[k] + b2[k];
            a2[k] = a1[k];
            a1[k] = a[k];
            b2[k] = b1[k];
            b1[k] = b[k];
        }
        if (n >= 1)
            pc[n] = 0.5 * (a[kHalf] + b[kHalf]);
    }
}

void SynthesizeSubframe(CelpDecoderState& st, int s, const float* lsp)
{
    const CelpDecodedParams& d = st.decoded;
    float* const memory = st.excitationMemory;
    float* const current = memory + kCelpMaxDelay;

    // Adaptive codebook: an integer delay repeats the past excitation (delays
    // below 60 repeat their own period); a fractional one keeps the previous
    // subframe's excitation, as there is no fractional interpolation.
    std::memmove(memory, memory + kCelpSubframeSamples, kCelpMaxDelay * sizeof(float));
    const float delay = d.delay[s];
    const int whole = static_cast<int>(delay); // pitch-table values lie in 20..147
    if (static_cast<float>(whole) == delay)
        for (int i = 0; i < kCelpSubframeSamples; ++i)
            current[i] = current[i - whole];

    const int8_t* codeword = Codeword(d.codebookIndex[s]);
    const float pitchGain = d.pitchGain[s];
    const float codebookGain = d.codebookGain[s];
    for (int i = 0; i < kCelpSubframeSamples; ++i)
        current[i] = pitchGain * current[i] + codebookGain * codeword[i];

    double pc[kCelpLpcOrder + 1];
    LspToPredictor(lsp, pc);
    float* const out = st.output + s * kCelpSubframeSamples;
    CelpAllPoleFilter<kCelpLpcOrder>(pc, st.synthesisState, current, out, kCelpSubframeSamples);
    CelpFirFilter<kHighpassOrder>(st.highpassZeros->coefficients, st.highpassZeros->state, out, out,
                                  kCelpSubframeSamples);
    CelpAllPoleFilter<kHighpassOrder>(st.highpassPoles->coefficients, st.highpassPoles->state, out, out,
                                      kCelpSubframeSamples);
}

} // namespace

int CelpBuildPitchTable()
{
    if (g_pPitchTable)
        return kCelpOk;
    float* table = new (std::nothrow) float[kCelpPitchTableSize];
    if (!table)
        return kCelpOutOfMemory;
    // Thirds of a sample from 20 to 34 (quarters between 26 and 34), then
    // whole samples from 80 to 147. Sums in double, rounded once to float.
    int n = 0;
    auto thirds = [&](int from, int to)
    {
        for (int d = from; d <= to; ++d)
        {
            table[n++] = static_cast<float>(d + 0.0);
            table[n++] = static_cast<float>(d + 0.33334);
            table[n++] = static_cast<float>(d + 0.66667);
        }
    };
    thirds(20, 25);
    for (int i = 0; i < 32; ++i)
        table[n++] = static_cast<float>(26.0 + 0.25 * i);
    thirds(34, 79);
    for (int d = 80; d <= kCelpMaxDelay; ++d)
        table[n++] = static_cast<float>(d);
    g_pPitchTable = table;
    return kCelpOk;
}

void CelpFreePitchTable()
{
    delete[] g_pPitchTable;
    g_pPitchTable = nullptr;
}

const float* CelpGetPitchTable()
{
    return g_pPitchTable;
}

int CelpCreate(const int* config, CelpDecoderState** state)
{
    if (state)
        *state = nullptr;
    if (!g_pPitchTable)
        return kCelpNoPitchTable;
    if (!config || !state || *config != kCelp16BitConfig)
        return kCelpInvalidArgument;
    auto* st = new (std::nothrow) CelpDecoderState{};
    if (!st)
        return kCelpOutOfMemory;
    st->config = *config;
    st->highpassZeros = CelpCreateFilterSection(kHighpassZeros, kHighpassOrder);
    st->highpassPoles = CelpCreateFilterSection(kHighpassPoles, kHighpassOrder);
    if (!st->highpassZeros || !st->highpassPoles)
    {
        CelpDestroy(st);
        return kCelpOutOfMemory;
    }
    std::copy(std::begin(kStartLsp), std::end(kStartLsp), st->oldLsp);
    *state = st;
    return kCelpOk;
}

int CelpDestroy(CelpDecoderState* state)
{
    if (!state)
        return kCelpInvalidArgument;
    const bool complete = state->highpassZeros && state->highpassPoles;
    CelpDestroyFilterSection(state->highpassZeros);
    CelpDestroyFilterSection(state->highpassPoles);
    delete state;
    return complete ? kCelpOk : kCelpInvalidArgument;
}

int CelpUnpackFrame(const BYTE* frame, CelpFrameParams* params)
{
    if (!frame || !params)
        return kCelpInvalidArgument;
    // Bits are taken most-significant first from each little-endian 16-bit
    // word; within a field the first bit taken is its least significant.
    int bit = 0;
    for (const CelpField& field : kFrameLayout)
    {
        int32_t value = 0;
        for (int k = 0; k < field.bits; ++k, ++bit)
        {
            const unsigned word = LoadLE16(frame + 2 * (bit / 16));
            value |= static_cast<int32_t>((word >> (15 - bit % 16)) & 1u) << k;
        }
        std::memcpy(reinterpret_cast<BYTE*>(params) + field.offset, &value, sizeof(value));
    }
    return kCelpOk;
}

int CelpDecodeFrame(CelpDecoderState* state, const CelpFrameParams* params, int16_t* samples)
{
    if (!state || !params || !samples || !HasHighpass(*state))
        return kCelpInvalidArgument;
    if (!g_pPitchTable)
        return kCelpNoPitchTable;
    // Every refusal comes before the state changes: a rejected call leaves
    // the decoder as it was.
    if (!IndicesInRange(*params) || state->config != kCelp16BitConfig)
        return kCelpInvalidArgument;

    CelpDecoderState& st = *state;
    LookUpParams(*params, st.decoded);
    float lsp[kCelpLspCount];
    std::copy(std::begin(st.decoded.lsp), std::end(st.decoded.lsp), lsp);
    RepairLspOrder(lsp, st.oldLsp);
    for (int s = 0; s < kCelpSubframes; ++s)
    {
        float sub[kCelpLspCount];
        for (int i = 0; i < kCelpLspCount; ++i)
            sub[i] = lsp[i] * kInterpolation[3 - s] + st.oldLsp[i] * kInterpolation[s];
        SynthesizeSubframe(st, s, sub);
    }
    std::copy(std::begin(lsp), std::end(lsp), st.oldLsp);

    for (int t = 0; t < kCelpFrameSamples; ++t)
        samples[t] = CelpToSample(st.output[t]);
    return kCelpOk;
}

int CelpRelativeDelayIndex(int absoluteIndex, int offset)
{
    constexpr int kBelow = 31;
    constexpr int kAbove = 32;
    constexpr int kHighestBase = kCelpPitchTableSize - (1 << kRelativeDelayBits);
    int base = absoluteIndex - kBelow;
    if (base < 0)
        base = 0;
    else if (absoluteIndex + kAbove > kCelpPitchTableSize - 1)
        base = kHighestBase;
    return base + offset;
}

int16_t CelpToSample(float value)
{
    if (value > 32767.0f)
        return 32767;
    if (value < -32768.0f)
        return -32768;
    // A diverged filter can give NaN, which has no sample value: silence.
    if (std::isnan(value))
        return 0;
    return static_cast<int16_t>(TruncToInt32(value));
}
