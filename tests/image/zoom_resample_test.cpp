/*
 * Checks the resampler against a slow double-precision triangle filter and against itself.
 * ReferenceWeights builds the weights of one axis and ReferenceZoom applies them to both, giving
 * the picture that the random cases are compared with, one level of difference allowed. Stride,
 * thread count and concurrent calls are tested the other way, by comparing two runs of the
 * resampler byte for byte. Output buffers are mostly prefilled with a marker value, so a sample
 * left unwritten, or padding that was touched, shows up.
 */
#include "image/zoom_resample.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace
{

// Weights of one axis straight from the definition, in double precision:
// output j is centred at (j + 0.5) / s - 0.5 in source samples, the triangle
// is widened by 1 / s when reducing, weights of existing samples sum to 1.
std::vector<std::vector<double>> ReferenceWeights(int src, int dst)
{
    const double s = double(dst) / src;
    const double widen = s < 1 ? s : 1;
    std::vector<std::vector<double>> table(size_t(dst), std::vector<double>(size_t(src), 0.0));
    for (int j = 0; j < dst; ++j)
    {
        // Enlarging 2 samples to 4 gives s = 2, so output 1 is centred at 1.5 / 2 - 0.5 = 0.25 and
        // weighs the samples 0.75 and 0.25. Reducing 4 to 2 gives s = 0.5 and widen = 0.5: output
        // 0 is centred at 0.5 and gets 0.75, 0.75, 0.25, 0 before normalising.
        const double c = (j + 0.5) / s - 0.5;
        double sum = 0;
        for (int i = 0; i < src; ++i)
        {
            const double t = std::fabs((i - c) * widen);
            table[size_t(j)][size_t(i)] = t < 1 ? 1 - t : 0;
            sum += table[size_t(j)][size_t(i)];
        }
        // Near an edge part of the triangle falls outside the source, and dividing by the sum
        // hands that share to the samples that exist. The sum cannot be 0, because the centre lies
        // within half a sample of some source sample.
        for (double& w : table[size_t(j)])
            w /= sum;
    }
    return table;
}

// Evaluates the full two-dimensional sum for one output sample at a time and rounds only once, at
// the end, so no intermediate rounding enters the reference.
std::vector<unsigned char> ReferenceZoom(int sw, int sh, int ch, const std::vector<unsigned char>& src,
                                         int dw, int dh)
{
    const auto wx = ReferenceWeights(sw, dw);
    const auto wy = ReferenceWeights(sh, dh);
    std::vector<unsigned char> out(size_t(dw) * dh * ch);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < ch; ++c)
            {
                double v = 0;
                for (int i = 0; i < sh; ++i)
                {
                    // Rows outside the triangle add nothing; skipping them saves a pass over the
                    // whole source row.
                    if (wy[size_t(y)][size_t(i)] == 0)
                        continue;
                    double row = 0;
                    for (int k = 0; k < sw; ++k)
                        row += wx[size_t(x)][size_t(k)] * src[(size_t(i) * sw + k) * ch + c];
                    v += wy[size_t(y)][size_t(i)] * row;
                }
                // Rounds halves up, so 63.75 becomes 64 and 191.25 becomes 191.
                out[(size_t(y) * dw + x) * ch + c] =
                    (unsigned char)std::clamp(std::floor(v + 0.5), 0.0, 255.0);
            }
    return out;
}

// A given seed yields the same bytes on each run, so a failure can be repeated. The distribution
// draws int because the standard does not define it for character types.
std::vector<unsigned char> RandomPixels(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = (unsigned char)byte(rng);
    return v;
}

TEST(ZoomResampleTest, TwoSamplesEnlargeToMonotonicRamp)
{
    const unsigned char src[] = {0, 255};
    unsigned char dst[4] = {1, 1, 1, 1};
    ASSERT_EQ(ZoomResample(2, 1, 1, src, 4, 1, dst), 1);
    // Centres map to -0.25, 0.25, 0.75, 1.25: the outer two clamp to the
    // end samples, the inner two interpolate at 1/4 and 3/4.
    EXPECT_EQ(dst[0], 0);
    // 0.75 * 0 + 0.25 * 255 = 63.75, and the next sample mirrors it with 191.25.
    EXPECT_EQ(dst[1], 64);
    EXPECT_EQ(dst[2], 191);
    EXPECT_EQ(dst[3], 255);
}

TEST(ZoomResampleTest, UniformPictureStaysUniform)
{
    // Source width and height, then target width and height.
    const int sizes[][4] = {{7, 5, 19, 3}, {64, 48, 9, 13}, {1, 1, 5, 4}, {33, 1, 1, 1}};
    for (const auto& s : sizes)
    {
        std::vector<unsigned char> src(size_t(s[0]) * s[1] * 3, 173);
        std::vector<unsigned char> dst(size_t(s[2]) * s[3] * 3, 0);
        ASSERT_EQ(ZoomResample(s[0], s[1], 3, src.data(), s[2], s[3], dst.data()), 1);
        // No tolerance here: weights that sum to 1 must return 173 itself. A sum short by 0.3
        // percent would already give 172.48 and round to 172.
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](unsigned char v) { return v == 173; }))
            << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
    }
}

TEST(ZoomResampleTest, WithinOneOfExactFilterOnRandomPictures)
{
    struct Case
    {
        int sw, sh, ch, dw, dh;
    };
    const Case cases[] = {
        {17, 13, 3, 41, 29}, // enlarge both axes
        {97, 61, 3, 23, 11}, // reduce both axes, odd factors
        {64, 32, 3, 32, 16}, // halve, the 2x2 neighbourhood case
        {50, 9, 3, 13, 40},  // reduce x, enlarge y
        {7, 80, 4, 30, 17},  // enlarge x, reduce y, four channels
        {31, 23, 1, 31, 5},  // one axis unchanged
        {40, 3, 2, 1, 1},    // everything into one sample, run-time channel count
        {1, 1, 3, 6, 6},     // one source pixel
        {300, 7, 3, 4, 7},   // strong reduction, wide filter
    };
    unsigned seed = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.sw << "x" << c.sh << "x" << c.ch << " -> " << c.dw << "x" << c.dh);
        const auto src = RandomPixels(size_t(c.sw) * c.sh * c.ch, seed++);
        std::vector<unsigned char> dst(size_t(c.dw) * c.dh * c.ch, 0xCD);
        ASSERT_EQ(ZoomResample(c.sw, c.sh, c.ch, src.data(), c.dw, c.dh, dst.data()), 1);
        const auto ref = ReferenceZoom(c.sw, c.sh, c.ch, src, c.dw, c.dh);
        // Only the largest difference is kept, so a bad case reports one number instead of one
        // failure per byte.
        int worst = 0;
        for (size_t i = 0; i < dst.size(); ++i)
            worst = std::max(worst, std::abs(int(dst[i]) - int(ref[i])));
        EXPECT_LE(worst, 1);
    }
}

TEST(ZoomResampleTest, PaddedRowsAreSkipped)
{
    const int sw = 9, sh = 7, dw = 5, dh = 11;
    const auto packed = RandomPixels(size_t(sw) * sh * 3, 42);
    // Rows hold 27 and 15 bytes of pixels, the strides are 32 and 18.
    const size_t srcStride = sw * 3 + 5, dstStride = dw * 3 + 3;
    // If the padding were read as pixels, 0xEE would leak into the result and break the match with
    // the packed run.
    std::vector<unsigned char> src(srcStride * sh, 0xEE);
    for (int y = 0; y < sh; ++y)
        std::copy_n(&packed[size_t(y) * sw * 3], sw * 3, &src[y * srcStride]);
    std::vector<unsigned char> dst(dstStride * dh, 0x5A);
    ASSERT_EQ(ZoomResampleRows(sw, sh, 3, src.data(), srcStride, dw, dh, dst.data(), dstStride), 1);

    std::vector<unsigned char> expect(size_t(dw) * dh * 3);
    // The expected bytes come from the packed call, so this test judges stride handling alone and
    // not the quality of the filter.
    ASSERT_EQ(ZoomResample(sw, sh, 3, packed.data(), dw, dh, expect.data()), 1);
    for (int y = 0; y < dh; ++y)
    {
        EXPECT_TRUE(
            std::equal(&dst[y * dstStride], &dst[y * dstStride] + dw * 3, &expect[size_t(y) * dw * 3]));
        EXPECT_TRUE(std::all_of(&dst[y * dstStride] + dw * 3, &dst[(y + 1) * dstStride],
                                [](unsigned char v) { return v == 0x5A; }));
    }
}

TEST(ZoomResampleTest, RowsSplitAcrossThreadsGiveTheSameBytes)
{
    struct Case
    {
        int sw, sh, ch, dw, dh;
    };
    // None of the heights, source or target, is a multiple of 7, so seven bands cannot all be
    // equally tall.
    const Case cases[] = {
        {1500, 1100, 3, 401, 299}, // reduction, rows filtered first
        {600, 500, 4, 1700, 1300}, // enlargement, columns first
        {2000, 300, 3, 400, 1200}, // reduce x, enlarge y
    };
    unsigned seed = 7;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.sw << "x" << c.sh << "x" << c.ch << " -> " << c.dw << "x" << c.dh);
        const auto src = RandomPixels(size_t(c.sw) * c.sh * c.ch, seed++);
        const size_t srcStride = size_t(c.sw) * c.ch, dstStride = size_t(c.dw) * c.ch;
        // The two buffers start with different fills, so a byte that neither call writes makes
        // them differ instead of matching by accident.
        std::vector<unsigned char> one(dstStride * c.dh, 0xCD);
        std::vector<unsigned char> many(dstStride * c.dh, 0xAB);
        ASSERT_EQ(
            ZoomResampleRows(c.sw, c.sh, c.ch, src.data(), srcStride, c.dw, c.dh, one.data(), dstStride, 1),
            1);
        ASSERT_EQ(
            ZoomResampleRows(c.sw, c.sh, c.ch, src.data(), srcStride, c.dw, c.dh, many.data(), dstStride, 7),
            1);
        EXPECT_TRUE(one == many);
    }
}

TEST(ZoomResampleTest, CallsFromSeveralThreadsAtOnceShareTheBandThreads)
{
    const int sw = 1200, sh = 900, dw = 500, dh = 360;
    const auto src = RandomPixels(size_t(sw) * sh * 3, 99);
    std::vector<unsigned char> expect(size_t(dw) * dh * 3);
    ASSERT_EQ(
        ZoomResampleRows(sw, sh, 3, src.data(), size_t(sw) * 3, dw, dh, expect.data(), size_t(dw) * 3, 1), 1);
    // All result buffers exist before the first thread starts. The vector does not grow
    // afterwards, so the references captured by the lambdas stay valid, and each thread writes
    // only its own buffer.
    std::vector<std::vector<unsigned char>> results(4, std::vector<unsigned char>(expect.size()));
    std::vector<std::thread> callers;
    for (auto& result : results)
        callers.emplace_back(
            [&]
            {
                // The rounds overwrite the same buffer, which keeps the callers overlapping for
                // longer; the comparison sees the bytes left after the last round.
                for (int round = 0; round < 5; ++round)
                    ZoomResampleRows(sw, sh, 3, src.data(), size_t(sw) * 3, dw, dh, result.data(),
                                     size_t(dw) * 3);
            });
    // Joining comes before the comparison, otherwise the results would be read while still being
    // written.
    for (std::thread& caller : callers)
        caller.join();
    for (const auto& result : results)
        EXPECT_TRUE(result == expect);
}

TEST(ZoomResampleTest, RefusesMissingBuffersAndEmptySizes)
{
    unsigned char src[12] = {};
    unsigned char dst[12];
    std::fill(std::begin(dst), std::end(dst), 0x77);
    EXPECT_EQ(ZoomResample(2, 2, 3, nullptr, 2, 2, dst), 0);
    EXPECT_EQ(ZoomResample(2, 2, 3, src, 2, 2, nullptr), 0);
    EXPECT_EQ(ZoomResample(0, 2, 3, src, 2, 2, dst), 0);
    EXPECT_EQ(ZoomResample(2, 2, 3, src, 2, -1, dst), 0);
    EXPECT_EQ(ZoomResample(2, 2, 0, src, 2, 2, dst), 0);
    // A row needs 2 * 3 = 6 bytes, so a source stride of 5 would make rows overlap.
    EXPECT_EQ(ZoomResampleRows(2, 2, 3, src, 5, 2, 2, dst, 6), 0);
    // The marker must survive all the refused calls: arguments are checked before anything is
    // written.
    EXPECT_TRUE(std::all_of(std::begin(dst), std::end(dst), [](unsigned char v) { return v == 0x77; }));
}

} // namespace
