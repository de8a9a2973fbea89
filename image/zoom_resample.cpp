#include "image/zoom_resample.h"

#include "common/float_cast.h"
#include "image/band_threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Relative cost of one horizontal tap (interleaved channels, gathered per
// output pixel) against one vertical tap (whole rows, vectorised).
constexpr double kHorizontalTapCost = 2.0;

// Smallest share of a picture worth a thread of its own, in weighted taps
// (about a millisecond of work), and the fewest output rows a thread takes.
constexpr double kMinTapsPerThread = 1.5e6;
constexpr int kMinRowsPerThread = 8;

// Filter taps of every output sample along one axis: output j reads
// m_count[j] source samples from m_first[j] on, with the weights at
// m_weights[j * m_stride], which sum to 1.
struct CAxisWeights
{
    std::vector<int> m_first;
    std::vector<int> m_count;
    std::vector<float> m_weights;
    int m_stride = 0;
    double m_averageTaps = 0;
};

double Triangle(double t)
{
    t = std::fabs(t);
    return t < 1.0 ? 1.0 - t : 0.0;
}

CAxisWeights MakeAxisWeights(int srcSize, int dstSize)
{
    const double scale = double(dstSize) / srcSize;
    // Enlarging interpolates between neighbours; reducing widens the
    // triangle so every source sample contributes.
    const double filterScale = std::min(scale, 1.0);
    const double support = 1.0 / filterScale;

    CAxisWeights axis;
    // Even, so a tap count rounded up to a pair stays within the output's
    // own weights, the spare one being 0.
    axis.m_stride = std::min(TruncToInt32(std::ceil(2.0 * support)) + 1, srcSize);
    axis.m_stride += axis.m_stride & 1;
    axis.m_first.resize(size_t(dstSize));
    axis.m_count.resize(size_t(dstSize));
    axis.m_weights.assign(size_t(dstSize) * size_t(axis.m_stride), 0.0f);

    std::vector<double> weights(size_t(axis.m_stride));
    int64_t totalTaps = 0;
    for (int j = 0; j < dstSize; ++j)
    {
        const double centre = (j + 0.5) / scale - 0.5;
        // Samples strictly inside the support, clipped to the picture.
        int lo = std::max(TruncToInt32(std::floor(centre - support)) + 1, 0);
        int hi = std::min(TruncToInt32(std::ceil(centre + support)) - 1, srcSize - 1);
        hi = std::min(hi, lo + axis.m_stride - 1);

        double sum = 0;
        int firstNonZero = hi + 1;
        int lastNonZero = lo - 1;
        for (int i = lo; i <= hi; ++i)
        {
            const double w = Triangle((i - centre) * filterScale);
            weights[size_t(i - lo)] = w;
            sum += w;
            if (w > 0.0)
            {
                firstNonZero = std::min(firstNonZero, i);
                lastNonZero = i;
            }
        }
        float* out = &axis.m_weights[size_t(j) * size_t(axis.m_stride)];
        if (sum > 0.0)
        {
            // Zero weights at the ends of the range are dropped.
            for (int i = firstNonZero; i <= lastNonZero; ++i)
                out[i - firstNonZero] = float(weights[size_t(i - lo)] / sum);
            lo = firstNonZero;
            hi = lastNonZero;
        }
        else
        {
            // Unreachable with the triangle, whose nearest sample always
            // weighs at least one half; kept so no table is ever empty.
            lo = hi = std::clamp(TruncToInt32(std::floor(centre + 0.5)), 0, srcSize - 1);
            out[0] = 1.0f;
        }
        axis.m_first[size_t(j)] = lo;
        axis.m_count[size_t(j)] = hi - lo + 1;
        totalTaps += hi - lo + 1;
    }
    axis.m_averageTaps = double(totalTaps) / dstSize;
    return axis;
}

[[gnu::always_inline]] inline unsigned char RoundToByte(float v)
{
    // Halves round upward; weights and samples are never negative, so the
    // sum only needs clamping from above, the lower clamp guards rounding.
    v += 0.5f;
    v = v < 0.0f ? 0.0f : v;
    v = v > 255.0f ? 255.0f : v;
    return static_cast<unsigned char>(v);
}

// Float rows handed to the x filter carry this many zeroed floats past
// their end: the vector loads read one channel past the last pixel, and
// taps are taken in pairs, the odd one out with weight 0.
constexpr size_t kRowPadding = 8;

using Float4 = float __attribute__((vector_size(16)));

using Int4 = int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Float4 Load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// RoundToByte on four lanes at once, without branches.
[[gnu::always_inline]] inline Int4 RoundToBytes(Float4 v)
{
    const Float4 zero = {};
    const Float4 top = {255.0f, 255.0f, 255.0f, 255.0f};
    v += 0.5f;
    v = v > top ? top : v;
    v = v < zero ? zero : v;
    return __builtin_convertvector(v, Int4);
}

// Filters one float row along x into out. Three and four channels run as
// one four-lane vector per pixel; other counts channel by channel.
template <int Channels, typename Out>
[[gnu::always_inline]] inline void FilterRow(const float* in, Out* out, const CAxisWeights& axis,
                                             int dstWidth, int runtimeChannels)
{
    if constexpr (Channels == 3 || Channels == 4)
    {
        for (int j = 0; j < dstWidth; ++j)
        {
            const float* w = &axis.m_weights[size_t(j) * size_t(axis.m_stride)];
            const int count = axis.m_count[size_t(j)];
            const float* p = in + size_t(axis.m_first[size_t(j)]) * Channels;
            // Two chains of additions so consecutive taps overlap.
            Float4 even = {};
            Float4 odd = {};
            for (int k = 0; k < count; k += 2)
            {
                even += w[k] * Load4(p);
                odd += w[k + 1] * Load4(p + Channels);
                p += 2 * Channels;
            }
            even += odd;
            Out* o = out + size_t(j) * Channels;
            if constexpr (std::is_same_v<Out, float>)
            {
                // The fourth lane of a 3-channel pixel lands on the next
                // pixel's first channel, written right after, or on padding.
                std::memcpy(o, &even, sizeof(even));
            }
            else
            {
                const Int4 bytes = RoundToBytes(even);
                for (int c = 0; c < Channels; ++c)
                    o[c] = static_cast<unsigned char>(bytes[c]);
            }
        }
    }
    else
    {
        const size_t channels = Channels ? size_t(Channels) : size_t(runtimeChannels);
        for (int j = 0; j < dstWidth; ++j)
        {
            const float* w = &axis.m_weights[size_t(j) * size_t(axis.m_stride)];
            const int count = axis.m_count[size_t(j)];
            const float* p = in + size_t(axis.m_first[size_t(j)]) * channels;
            Out* o = out + size_t(j) * channels;
            for (size_t c = 0; c < channels; ++c)
            {
                float acc = 0;
                for (int k = 0; k < count; ++k)
                    acc += w[k] * p[size_t(k) * channels + c];
                if constexpr (std::is_same_v<Out, float>)
                    o[c] = acc;
                else
                    o[c] = RoundToByte(acc);
            }
        }
    }
}

// Writes four rounded lanes as bytes; the lanes are already within 0-255.
[[gnu::always_inline]] inline void StoreBytes4(Int4 v, unsigned char* out)
{
#if defined(__SSE2__)
    __m128i packed;
    std::memcpy(&packed, &v, sizeof(packed));
    packed = _mm_packs_epi32(packed, packed);
    packed = _mm_packus_epi16(packed, packed);
    const int32_t bytes = _mm_cvtsi128_si32(packed);
    std::memcpy(out, &bytes, sizeof(bytes));
#else
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<unsigned char>(v[c]);
#endif
}

[[gnu::always_inline]] inline void StoreRounded(const float* in, unsigned char* out, size_t length)
{
    size_t i = 0;
    for (; i + 4 <= length; i += 4)
        StoreBytes4(RoundToBytes(Load4(in + i)), out + i);
    for (; i < length; ++i)
        out[i] = RoundToByte(in[i]);
}

// Filters along y: out = sum of weights[k] * rows[k], element by element,
// a block at a time so that the sums stay in the first-level cache.
template <typename In, typename Out>
[[gnu::always_inline]] inline void CombineRows(const In* const* rows, const float* weights, int count,
                                               size_t length, Out* out)
{
    constexpr size_t kBlock = 1024;
    float block[kBlock];
    for (size_t start = 0; start < length; start += kBlock)
    {
        const size_t n = std::min(kBlock, length - start);
        float* acc = block;
        if constexpr (std::is_same_v<Out, float>)
            acc = out + start;

        const In* r0 = rows[0] + start;
        const float w0 = weights[0];
        for (size_t i = 0; i < n; ++i)
            acc[i] = w0 * float(r0[i]);
        int k = 1;
        for (; k + 1 < count; k += 2)
        {
            const In* ra = rows[k] + start;
            const In* rb = rows[k + 1] + start;
            const float wa = weights[k];
            const float wb = weights[k + 1];
            for (size_t i = 0; i < n; ++i)
                acc[i] += wa * float(ra[i]) + wb * float(rb[i]);
        }
        if (k < count)
        {
            const In* ra = rows[k] + start;
            const float wa = weights[k];
            for (size_t i = 0; i < n; ++i)
                acc[i] += wa * float(ra[i]);
        }
        if constexpr (!std::is_same_v<Out, float>)
            StoreRounded(acc, out + start, n);
    }
}

struct CZoomJob
{
    int m_srcWidth, m_srcHeight, m_channels;
    const unsigned char* m_pSrc;
    size_t m_srcStride;
    int m_dstWidth, m_dstHeight;
    unsigned char* m_pDst;
    size_t m_dstStride;
};

// Columns first: each output row is one vertical combination of source rows
// into a float row, then filtered along x.
template <int Channels>
[[gnu::always_inline]] inline void ZoomColumnsFirst(const CZoomJob& job, const CAxisWeights& ax,
                                                    const CAxisWeights& ay, int firstRow, int endRow)
{
    const size_t rowLength = size_t(job.m_srcWidth) * size_t(job.m_channels);
    std::vector<float> row(rowLength + kRowPadding);
    std::vector<const unsigned char*> rows(size_t(ay.m_stride));
    for (int y = firstRow; y < endRow; ++y)
    {
        const int first = ay.m_first[size_t(y)];
        const int count = ay.m_count[size_t(y)];
        for (int k = 0; k < count; ++k)
            rows[size_t(k)] = job.m_pSrc + size_t(first + k) * job.m_srcStride;
        CombineRows(rows.data(), &ay.m_weights[size_t(y) * size_t(ay.m_stride)], count, rowLength,
                    row.data());
        FilterRow<Channels>(row.data(), job.m_pDst + size_t(y) * job.m_dstStride, ax, job.m_dstWidth,
                            job.m_channels);
    }
}

// Rows first: source rows are filtered along x once each into a ring of
// float rows as deep as the y filter; each output row combines the ring.
// A band of output rows starts its ring at the first source row it needs.
template <int Channels>
[[gnu::always_inline]] inline void ZoomRowsFirst(const CZoomJob& job, const CAxisWeights& ax,
                                                 const CAxisWeights& ay, int firstRow, int endRow)
{
    const size_t srcLength = size_t(job.m_srcWidth) * size_t(job.m_channels);
    const size_t rowLength = size_t(job.m_dstWidth) * size_t(job.m_channels);
    const size_t ringStride = rowLength + kRowPadding;
    const size_t depth = size_t(ay.m_stride);
    std::vector<float> source(srcLength + kRowPadding);
    std::vector<float> ring(depth * ringStride);
    std::vector<const float*> rows(depth);
    int next = ay.m_first[size_t(firstRow)];
    for (int y = firstRow; y < endRow; ++y)
    {
        const int first = ay.m_first[size_t(y)];
        const int count = ay.m_count[size_t(y)];
        // First and end of the taps never decrease with y, and no range
        // is deeper than the ring, so the rows needed are all in it.
        for (; next < first + count; ++next)
        {
            const unsigned char* in = job.m_pSrc + size_t(next) * job.m_srcStride;
            for (size_t i = 0; i < srcLength; ++i)
                source[i] = in[i];
            FilterRow<Channels>(source.data(), &ring[(size_t(next) % depth) * ringStride], ax, job.m_dstWidth,
                                job.m_channels);
        }
        for (int k = 0; k < count; ++k)
            rows[size_t(k)] = &ring[(size_t(first + k) % depth) * ringStride];
        CombineRows(rows.data(), &ay.m_weights[size_t(y) * size_t(ay.m_stride)], count, rowLength,
                    job.m_pDst + size_t(y) * job.m_dstStride);
    }
}

// How many threads the picture is split across: at most nThreads (0 for
// every core), none of them with less than a worthwhile share.
int BandCount(int nThreads, double taps, int rows)
{
    const int cores = nThreads > 0 ? nThreads : BandThreadCount();
    const int byWork = std::max(1, TruncToInt32(std::min(taps / kMinTapsPerThread, 1e6)));
    return std::max(1, std::min({cores, byWork, rows / kMinRowsPerThread}));
}

template <int Channels>
[[gnu::always_inline]] inline void ZoomBandOf(const CZoomJob& job, const CAxisWeights& ax,
                                              const CAxisWeights& ay, bool byColumns, int firstRow,
                                              int endRow)
{
    if (byColumns)
        ZoomColumnsFirst<Channels>(job, ax, ay, firstRow, endRow);
    else
        ZoomRowsFirst<Channels>(job, ax, ay, firstRow, endRow);
}

// One band of output rows, with every kernel inlined into this function,
// which the compiler builds twice, for AVX2 and for the baseline, the
// processor picking one when the program loads: the filters are bound by
// arithmetic, and the wider vectors take nearly half off. Without fused
// multiply-adds both builds round alike, so the bytes are the same.
[[gnu::target_clones("avx2", "default")]] void ZoomBand(const CZoomJob& job, const CAxisWeights& ax,
                                                        const CAxisWeights& ay, bool byColumns, int firstRow,
                                                        int endRow)
{
    switch (job.m_channels)
    {
    case 1:
        ZoomBandOf<1>(job, ax, ay, byColumns, firstRow, endRow);
        break;
    case 3:
        ZoomBandOf<3>(job, ax, ay, byColumns, firstRow, endRow);
        break;
    case 4:
        ZoomBandOf<4>(job, ax, ay, byColumns, firstRow, endRow);
        break;
    default:
        ZoomBandOf<0>(job, ax, ay, byColumns, firstRow, endRow);
        break;
    }
}

void Zoom(const CZoomJob& job, int nThreads)
{
    const CAxisWeights ax = MakeAxisWeights(job.m_srcWidth, job.m_dstWidth);
    const CAxisWeights ay = MakeAxisWeights(job.m_srcHeight, job.m_dstHeight);
    const double dstArea = double(job.m_dstWidth) * job.m_dstHeight;
    const double columnsFirst = double(job.m_dstHeight) * job.m_srcWidth * ay.m_averageTaps +
                                kHorizontalTapCost * dstArea * ax.m_averageTaps;
    const double rowsFirst =
        kHorizontalTapCost * double(job.m_srcHeight) * job.m_dstWidth * ax.m_averageTaps +
        dstArea * ay.m_averageTaps;
    const bool byColumns = columnsFirst <= rowsFirst;
    const auto band = [&](int firstRow, int endRow) { ZoomBand(job, ax, ay, byColumns, firstRow, endRow); };
    const int bands = BandCount(nThreads, std::min(columnsFirst, rowsFirst), job.m_dstHeight);
    if (bands == 1)
    {
        band(0, job.m_dstHeight);
        return;
    }
    // Output rows split evenly across the shared threads.
    std::atomic<bool> failed = false;
    RunBands(bands,
             [&](int i)
             {
                 try
                 {
                     band(int(int64_t(job.m_dstHeight) * i / bands),
                          int(int64_t(job.m_dstHeight) * (i + 1) / bands));
                 }
                 catch (const std::bad_alloc&)
                 {
                     failed = true;
                 }
             });
    if (failed)
        throw std::bad_alloc();
}

} // namespace

int ZoomResampleRows(int srcWidth, int srcHeight, int channels, const unsigned char* src, size_t srcStride,
                     int dstWidth, int dstHeight, unsigned char* dst, size_t dstStride, int nThreads)
{
    if (!src || !dst || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 || channels < 1)
        return 0;
    if (srcStride < size_t(srcWidth) * size_t(channels) || dstStride < size_t(dstWidth) * size_t(channels))
        return 0;

    const CZoomJob job{srcWidth, srcHeight, channels, src, srcStride, dstWidth, dstHeight, dst, dstStride};
    try
    {
        Zoom(job, nThreads);
    }
    catch (const std::bad_alloc&)
    {
        // Weight tables and row buffers are the only allocations.
        return 0;
    }
    return 1;
}

int ZoomResample(int srcWidth, int srcHeight, int channels, const unsigned char* src, int dstWidth,
                 int dstHeight, unsigned char* dst)
{
    const size_t bytes = channels > 0 ? size_t(channels) : 0;
    return ZoomResampleRows(srcWidth, srcHeight, channels, src, size_t(srcWidth > 0 ? srcWidth : 0) * bytes,
                            dstWidth, dstHeight, dst, size_t(dstWidth > 0 ? dstWidth : 0) * bytes);
}
