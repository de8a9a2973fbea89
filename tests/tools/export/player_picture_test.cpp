/*
 * Checks the three ways to fit a picture into a frame of another shape: padding, cropping and
 * stretching. Each test draws a white disc on grey, scales it to 320x180 and measures the disc
 * across and down. Equal spans mean the shape was kept, a span cut to the frame's height means
 * cropping, and unequal ones mean distortion. Corner and edge pixels show whether there are black
 * bars.
 */
#include "tools/common/picture_codec.h"
#include "tools/export/player_picture.h"

#include <gtest/gtest.h>

namespace
{

constexpr int kWidth = 80;
constexpr int kHeight = 60;
// Less than half the height, so grey remains on all sides of the disc.
constexpr int kRadius = 24;

// A 4:3 grey picture with a white disc in its middle.
void DrawDisc(_ZQImage* pImage)
{
    // Leaves DrawDisc but not the calling test.
    ASSERT_TRUE(ImageAlloc(pImage, kWidth, kHeight, kZQFormatBGR));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const int dx = x - kWidth / 2;
            const int dy = y - kHeight / 2;
            // Grey 100 is well above the black of the bars and well below the 180 from which
            // DiscSpan counts a pixel as disc.
            const BYTE level = dx * dx + dy * dy <= kRadius * kRadius ? 255 : 100;
            // Rows are nPitch bytes apart, which may be more than width * 3.
            BYTE* pixel = pImage->pPixels + size_t(y) * pImage->nPitch + size_t(x) * 3;
            pixel[0] = pixel[1] = pixel[2] = level;
        }
}

// Reads the first of the three colour bytes, which is enough for a grey picture.
BYTE Level(const _ZQImage& image, int x, int y)
{
    return image.pPixels[size_t(y) * image.nPitch + size_t(x) * 3];
}

// The disc's extent across its middle row and column, counting bright pixels.
void DiscSpan(const _ZQImage& image, int* pAcross, int* pDown)
{
    *pAcross = 0;
    *pDown = 0;
    // The threshold of 180 lies about midway between grey 100 and white 255, so a blurred edge is
    // split evenly.
    for (int x = 0; x < image.nWidth; ++x)
        *pAcross += Level(image, x, image.nHeight / 2) > 180;
    for (int y = 0; y < image.nHeight; ++y)
        *pDown += Level(image, image.nWidth / 2, y) > 180;
}

} // namespace

TEST(ScaleFramePictureTest, PadKeepsTheShapeBetweenUniformBlackColumns)
{
    CPicture picture;
    DrawDisc(&picture.image);
    CPicture scaled;
    const _ZQImage& out = ScaleFramePicture(picture.image, {320, 180}, 1, &scaled, "out.png");
    ASSERT_EQ(out.nWidth, 320);
    ASSERT_EQ(out.nHeight, 180);
    // 4:3 at 180 rows is 240 wide: 40 black columns each side, none inside.
    for (int y = 0; y < out.nHeight; ++y)
    {
        for (int x = 0; x < 40; ++x)
        {
            ASSERT_EQ(Level(out, x, y), 0) << x << "," << y;
            ASSERT_EQ(Level(out, out.nWidth - 1 - x, y), 0) << x << "," << y;
        }
        // Columns 40 and 279 are the first and last of the 240 picture columns. The bound of 50
        // leaves room for filtering at the edge.
        ASSERT_GT(Level(out, 40, y), 50) << y;
        ASSERT_GT(Level(out, 279, y), 50) << y;
    }
    int across = 0;
    int down = 0;
    DiscSpan(out, &across, &down);
    EXPECT_NEAR(across, down, 2);
    // 60 rows become 180, a scale of 3, so the disc's 48 pixels become 144.
    EXPECT_NEAR(down, 2 * kRadius * 3, 4);
}

TEST(ScaleFramePictureTest, CropFillsTheFrameAndStretchDistorts)
{
    CPicture picture;
    DrawDisc(&picture.image);
    CPicture cropped;
    // Filling 320 columns from 80 takes a scale of 4, which gives 240 rows, of which 180 are kept.
    // The disc would be 192 high, more than the frame, hence the exact 180 below.
    const _ZQImage& crop = ScaleFramePicture(picture.image, {320, 180, FrameFit::kCrop}, 1, &cropped, "o");
    int across = 0;
    int down = 0;
    DiscSpan(crop, &across, &down);
    // Scaled 4 times, the disc stays round across and is cut off top and
    // bottom; there are no bars.
    EXPECT_NEAR(across, 2 * kRadius * 4, 6);
    EXPECT_EQ(down, 180);
    EXPECT_GT(Level(crop, 0, 0), 50);

    CPicture stretched;
    const _ZQImage& stretch =
        ScaleFramePicture(picture.image, {320, 180, FrameFit::kStretch}, 1, &stretched, "o");
    DiscSpan(stretch, &across, &down);
    // Stretching scales by 4 across and 3 down, so the disc measures about 192 by 144.
    EXPECT_NEAR(double(across) / down, 4.0 / 3.0, 0.05);
    EXPECT_GT(Level(stretch, 0, 0), 50);
}
