/*
 * Codes speech by trying the quantised choices and keeping those that leave the least squared
 * error. Lpc fits a frame's predictor; LineSpectrum and Nearest turn it into the stored spectral
 * indices, while the same coefficients filter the samples into a residual. In each subframe
 * PitchVector and BestGain match that residual from past excitation, then Codeword and BestGain
 * match what remains. The quantised result is shifted into history, which the next subframe reads,
 * so subframes must be coded in order. PackFrame stores the indices at bit positions that
 * FrameLayout learns from CelpUnpackFrame itself.
 */
#include "tests/lip_sync/celp_test_encoder.h"

#include "codec/celp_decoder.h"
#include "codec/celp_pitch_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

constexpr int kOrder = kCelpLpcOrder;
// Treats the struct as a plain run of int32 values, so each member must stay an int32 or an array
// of them.
constexpr int kFields = sizeof(CelpFrameParams) / sizeof(int32_t);
constexpr int kFrameBits = 8 * kCelpFrameBytes;
constexpr int kCodewords = 512;
constexpr int kCodewordStride = 2;
// Levels of each LSP index, as the decoder's field widths give them.
constexpr int kLspLevels[kCelpLspCount] = {8, 16, 16, 16, 16, 8, 8, 8, 8, 8};
constexpr int kRelativeOffsets = 64;
constexpr int kGrid = 2048;
constexpr double kRateHz = 8000.0;

using Coefficients = std::array<double, kOrder + 1>;

// Where each bit of a frame goes: field (an int32 of CelpFrameParams) and
// bit within it, found by unpacking frames of one bit each.
struct BitPlace
{
    int nField = -1;
    int nBit = 0;
};

// Sets one frame bit at a time and looks for the field that turns nonzero; its value is then a
// power of two, so 8 means bit 3. A frame bit that changes no field keeps nField at -1.
std::array<BitPlace, kFrameBits> FrameLayout()
{
    std::array<BitPlace, kFrameBits> layout{};
    for (int b = 0; b < kFrameBits; ++b)
    {
        BYTE frame[kCelpFrameBytes] = {};
        frame[b / 8] = static_cast<BYTE>(1u << (b % 8));
        CelpFrameParams params{};
        CelpUnpackFrame(frame, &params);
        int32_t fields[kFields];
        std::memcpy(fields, &params, sizeof fields);
        for (int f = 0; f < kFields; ++f)
            if (fields[f] != 0)
                layout[static_cast<size_t>(b)] = {
                    f, static_cast<int>(std::log2(static_cast<double>(fields[f])))};
    }
    return layout;
}

void PackFrame(const CelpFrameParams& params, uint8_t* out)
{
    static const std::array<BitPlace, kFrameBits> layout = FrameLayout();
    int32_t fields[kFields];
    std::memcpy(fields, &params, sizeof fields);
    std::memset(out, 0, kCelpFrameBytes);
    for (int b = 0; b < kFrameBits; ++b)
    {
        const BitPlace& place = layout[static_cast<size_t>(b)];
        if (place.nField >= 0 && ((fields[place.nField] >> place.nBit) & 1))
            out[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    }
}

// Autocorrelation of the Hamming-windowed frame, solved by the Levinson-Durbin recursion. The
// signs are such that x[i] plus the sum of a[k] * x[i - k] is the prediction error.
Coefficients Lpc(const float* x, int n)
{
    std::array<double, kOrder + 1> r{};
    for (int lag = 0; lag <= kOrder; ++lag)
        for (int i = lag; i < n; ++i)
        {
            const double wi = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (n - 1));
            const double wl = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * (i - lag) / (n - 1));
            r[static_cast<size_t>(lag)] += x[i] * wi * x[i - lag] * wl;
        }
    // Lifting r[0] steadies the recursion, and the added constant keeps error above zero on
    // silence: the other lags are 0, so each k is 0 and a stays 1, 0, 0 and so on.
    r[0] = r[0] * 1.0001 + 1e-3;
    Coefficients a{};
    a[0] = 1.0;
    double error = r[0];
    for (int i = 1; i <= kOrder; ++i)
    {
        double acc = r[static_cast<size_t>(i)];
        for (int j = 1; j < i; ++j)
            acc += a[static_cast<size_t>(j)] * r[static_cast<size_t>(i - j)];
        const double k = -acc / error;
        // The update reads the old coefficients from the far end, so it needs a copy: a[1] changes
        // before a[i - 1] uses it.
        const Coefficients previous = a;
        for (int j = 1; j < i; ++j)
            a[static_cast<size_t>(j)] += k * previous[static_cast<size_t>(i - j)];
        a[static_cast<size_t>(i)] = k;
        error *= 1.0 - k * k;
    }
    return a;
}

// The 10 line spectral frequencies of a, in Hz: the roots on the unit circle
// of A(z) + z^-11 A(1/z) and A(z) - z^-11 A(1/z), found on a grid.
std::array<double, kCelpLspCount> LineSpectrum(const Coefficients& a)
{
    double p[kOrder + 2];
    double q[kOrder + 2];
    for (int k = 0; k <= kOrder + 1; ++k)
    {
        const double forward = k <= kOrder ? a[static_cast<size_t>(k)] : 0.0;
        const double backward = k >= 1 ? a[static_cast<size_t>(kOrder + 1 - k)] : 0.0;
        p[k] = forward + backward;
        q[k] = forward - backward;
    }
    // With the half-order delay taken out, the symmetric p is a pure cosine sum on the unit circle
    // and the antisymmetric q a pure sine sum, so a root shows as a sign change of a real number.
    const auto value = [&](const double* c, bool sine, double w)
    {
        double sum = 0.0;
        for (int k = 0; k <= kOrder + 1; ++k)
        {
            const double phase = w * (0.5 * (kOrder + 1) - k);
            sum += c[k] * (sine ? std::sin(phase) : std::cos(phase));
        }
        return sum;
    };
    std::vector<double> roots;
    for (const bool sine : {false, true})
    {
        const double* c = sine ? q : p;
        // Starts just above 0, and the grid stops one step short of pi, which leaves out the fixed
        // roots of q at 0 and of p at pi; they say nothing of the speech.
        double wPrevious = 1e-6;
        double vPrevious = value(c, sine, wPrevious);
        for (int g = 1; g < kGrid; ++g)
        {
            const double w = std::numbers::pi * g / kGrid;
            const double v = value(c, sine, w);
            if ((v < 0) != (vPrevious < 0))
                roots.push_back(wPrevious + (w - wPrevious) * vPrevious / (vPrevious - v));
            wPrevious = w;
            vPrevious = v;
        }
    }
    std::sort(roots.begin(), roots.end());
    std::array<double, kCelpLspCount> hz{};
    // Missing roots are filled with 4000 Hz, the top of the band, which keeps the list ascending.
    for (size_t i = 0; i < hz.size(); ++i)
        hz[i] = i < roots.size() ? roots[i] / (2 * std::numbers::pi) * kRateHz : kRateHz / 2;
    return hz;
}

int Nearest(const float* levels, int count, double value)
{
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (std::abs(levels[i] - value) < std::abs(levels[best] - value))
            best = i;
    return best;
}

// Codewords are stored back to front and overlap: k = 0 starts at entry 1022, k = 511 at entry 0,
// and neighbours share all but two samples.
const int8_t* Codeword(int k)
{
    return kCelpStochasticCodebook + kCodewordStride * (kCodewords - 1 - k);
}

// The adaptive-codebook vector of an integer delay from the excitation
// history, as the decoder repeats it.
void PitchVector(const float* history, int delay, float* out)
{
    float buffer[kCelpMaxDelay + kCelpSubframeSamples];
    std::copy(history, history + kCelpMaxDelay, buffer);
    // Must run forwards: with a delay shorter than the subframe, say 20, sample 20 copies sample 0
    // written earlier in this loop, which repeats the period.
    for (int i = 0; i < kCelpSubframeSamples; ++i)
        buffer[kCelpMaxDelay + i] = buffer[kCelpMaxDelay + i - delay];
    std::copy(buffer + kCelpMaxDelay, buffer + kCelpMaxDelay + kCelpSubframeSamples, out);
}

// Best gain index of table for v against target, and the squared error
// left: the error is |t|^2 - 2 g <t, v> + g^2 |v|^2 for each level g.
int BestGain(const float* table, const float* target, const float* v, double* error)
{
    double tt = 0.0;
    double tv = 0.0;
    double vv = 0.0;
    for (int i = 0; i < kCelpSubframeSamples; ++i)
    {
        tt += static_cast<double>(target[i]) * target[i];
        tv += static_cast<double>(target[i]) * v[i];
        vv += static_cast<double>(v[i]) * v[i];
    }
    int best = 0;
    *error = 1e300;
    // With tt = 100, tv = 50 and vv = 100, a level of 0.5 leaves 100 - 50 + 25 = 75. The strict
    // comparison keeps the lowest index on a tie, so an all-zero v gives 0.
    for (int g = 0; g < kCelpGainLevels; ++g)
    {
        const double e = tt - 2.0 * table[g] * tv + static_cast<double>(table[g]) * table[g] * vv;
        if (e < *error)
        {
            *error = e;
            best = g;
        }
    }
    return best;
}

} // namespace

std::vector<uint8_t> EncodeCelp(const std::vector<int16_t>& samples)
{
    const CCelpPitchTable pitchTableHolder;
    const float* pitchTable = CelpGetPitchTable();
    if (!pitchTable)
        return {};
    // Rounds up, so a partial last frame is coded with zeros after its samples; no samples give no
    // frames.
    const size_t frames = (samples.size() + kCelpFrameSamples - 1) / kCelpFrameSamples;
    // The kOrder zeros in front let the first residual samples read in[i - k] without stepping
    // before the buffer.
    std::vector<float> x(frames * kCelpFrameSamples + kOrder, 0.0f);
    std::copy(samples.begin(), samples.end(), x.begin() + kOrder);

    std::vector<uint8_t> out(frames * kCelpFrameBytes);
    std::array<float, kCelpMaxDelay> history{};
    for (size_t f = 0; f < frames; ++f)
    {
        const float* frame = x.data() + kOrder + f * kCelpFrameSamples;
        const Coefficients a = Lpc(frame, kCelpFrameSamples);
        CelpFrameParams params{};
        const std::array<double, kCelpLspCount> lsp = LineSpectrum(a);
        for (int i = 0; i < kCelpLspCount; ++i)
            params.lspIndex[i] = Nearest(kCelpLspLevelsHz[i], kLspLevels[i], lsp[static_cast<size_t>(i)]);

        for (int s = 0; s < kCelpSubframes; ++s)
        {
            // The prediction residual of the subframe is the excitation to match.
            float target[kCelpSubframeSamples];
            const float* in = frame + s * kCelpSubframeSamples;
            for (int i = 0; i < kCelpSubframeSamples; ++i)
            {
                double e = in[i];
                for (int k = 1; k <= kOrder; ++k)
                    e += a[static_cast<size_t>(k)] * in[i - k];
                target[i] = static_cast<float>(e);
            }

            // Integer delays only: the decoder does not interpolate.
            const int first = s % 2 == 0 ? 0 : CelpRelativeDelayIndex(params.delayIndex[s - 1], 0);
            // Even subframes search the whole table. Odd ones search 64 entries from a start set
            // by the subframe before, whose stored index is absolute because it is even.
            const int count = s % 2 == 0 ? kCelpPitchTableSize : kRelativeOffsets;
            double bestError = 1e300;
            int bestIndex = first;
            int bestGain = 6; // the table's 0.0
            float pitch[kCelpSubframeSamples] = {};
            for (int index = first; index < first + count; ++index)
            {
                const float delay = pitchTable[index];
                if (delay != std::floor(delay))
                    continue;
                float v[kCelpSubframeSamples];
                PitchVector(history.data(), static_cast<int>(delay), v);
                double error = 0.0;
                const int gain = BestGain(kCelpPitchGain, target, v, &error);
                if (error < bestError)
                {
                    bestError = error;
                    bestIndex = index;
                    bestGain = gain;
                    std::copy(v, v + kCelpSubframeSamples, pitch);
                }
            }
            // An odd subframe stores its distance from first: a best entry of 45 with first at 40
            // is written as 5.
            params.delayIndex[s] = s % 2 == 0 ? bestIndex : bestIndex - first;
            params.pitchGainIndex[s] = bestGain;

            float rest[kCelpSubframeSamples];
            for (int i = 0; i < kCelpSubframeSamples; ++i)
                rest[i] = target[i] - kCelpPitchGain[bestGain] * pitch[i];
            // Starts afresh, because codewords are judged against rest and not target.
            bestError = 1e300;
            for (int k = 0; k < kCodewords; ++k)
            {
                float c[kCelpSubframeSamples];
                for (int i = 0; i < kCelpSubframeSamples; ++i)
                    c[i] = Codeword(k)[i];
                double error = 0.0;
                const int gain = BestGain(kCelpCodebookGain, rest, c, &error);
                if (error < bestError)
                {
                    bestError = error;
                    params.codebookIndex[s] = k;
                    params.codebookGainIndex[s] = gain;
                }
            }

            // The excitation as the decoder makes it becomes the history.
            float excitation[kCelpSubframeSamples];
            const int8_t* codeword = Codeword(params.codebookIndex[s]);
            for (int i = 0; i < kCelpSubframeSamples; ++i)
                excitation[i] = kCelpPitchGain[bestGain] * pitch[i] +
                                kCelpCodebookGain[params.codebookGainIndex[s]] * codeword[i];
            // The oldest subframe drops off the front and the newest goes at the end, from where
            // PitchVector counts its delays back. The ranges overlap, which std::copy allows when
            // moving towards the front.
            std::copy(history.begin() + kCelpSubframeSamples, history.end(), history.begin());
            std::copy(excitation, excitation + kCelpSubframeSamples, history.end() - kCelpSubframeSamples);
        }
        PackFrame(params, out.data() + f * kCelpFrameBytes);
    }
    return out;
}
