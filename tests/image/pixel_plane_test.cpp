/*
 * Checks scaling a PixelPlane to cover a box or to fit inside one, and reading a _ZQImage into
 * such a plane. Stripes gives each column its own value, which tells the tests which columns
 * survived.
 */
#include "image/pixel_plane.h"

#include <gtest/gtest.h>

namespace
{

// Columns of one colour each, so the part of the source that was kept shows.
PixelPlane Stripes(int nWidth, int nHeight)
{
    PixelPlane plane;
    plane.nWidth = nWidth;
    plane.nHeight = nHeight;
    // The low byte rises from 0 to 255 across the width, which must be at least 2 because of the
    // division by nWidth - 1.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            plane.pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 255 / (nWidth - 1)));
    return plane;
}

TEST(PixelPlaneTest, CoverKeepsTheAspectAndCutsTheSidesEqually)
{
    // 40 x 10 onto 10 x 10: the middle 10 columns, unscaled.
    const PixelPlane wide = Stripes(40, 10);
    const PixelPlane covered = CoverPlane(wide, 10, 10);
    ASSERT_EQ(covered.nWidth, 10);
    ASSERT_EQ(covered.nHeight, 10);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(covered.At(x, 5), wide.At(15 + x, 5)) << x;

    // Scaled up by 2 around the centre.
    const PixelPlane doubled = CoverPlane(Stripes(8, 4), 16, 4);
    ASSERT_EQ(doubled.nWidth, 16);
    EXPECT_LT(doubled.At(0, 0) & 0xFF, doubled.At(15, 0) & 0xFF);
    EXPECT_EQ(doubled.At(8, 2) >> 24, 255u);
}

TEST(PixelPlaneTest, FitKeepsTheAspectInsideTheBox)
{
    // The smaller of 20 / 40 and 20 / 10 is the scale, so 40 x 10 becomes 20 x 5.
    const PixelPlane fitted = FitPlane(Stripes(40, 10), 20, 20);
    EXPECT_EQ(fitted.nWidth, 20);
    EXPECT_EQ(fitted.nHeight, 5);
    const PixelPlane tall = FitPlane(Stripes(10, 40), 20, 20);
    EXPECT_EQ(tall.nWidth, 5);
    EXPECT_EQ(tall.nHeight, 20);
    EXPECT_TRUE(FitPlane(PixelPlane(), 10, 10).Empty());
}

TEST(PixelPlaneTest, PicturesReadAsStraightBgraWords)
{
    _ZQImage bgr{};
    ASSERT_TRUE(ImageAlloc(&bgr, 2, 1, kZQFormatBGR));
    bgr.pPixels[0] = 1;
    bgr.pPixels[1] = 2;
    bgr.pPixels[2] = 3;
    PixelPlane plane;
    ASSERT_TRUE(ReadPixelPlane(&bgr, &plane));
    EXPECT_EQ(plane.At(0, 0), 0xFF030201u);
    // The second pixel was never written, so this relies on ImageAlloc clearing the buffer.
    EXPECT_EQ(plane.At(1, 0), 0xFF000000u);
    ImageFree(&bgr);
    // A failed read also empties the plane left from the earlier success.
    EXPECT_FALSE(ReadPixelPlane(&bgr, &plane));
    EXPECT_TRUE(plane.Empty());
}

} // namespace
