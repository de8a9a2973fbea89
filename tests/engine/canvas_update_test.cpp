#include "engine/canvas_update.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

struct Picture
{
    _ZQImage image{};
    Picture(int width, int height, int format) { EXPECT_TRUE(ImageAlloc(&image, width, height, format)); }
    ~Picture() { ImageFree(&image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    BYTE* Row(int y) const { return image.pPixels + static_cast<size_t>(y) * image.nPitch; }
};

// Whether every canvas pixel has the frame's colours.
bool CanvasShows(const Picture& canvas, const Picture& frame)
{
    for (int y = 0; y < frame.image.nHeight; ++y)
        for (int x = 0; x < frame.image.nWidth; ++x)
            if (std::memcmp(canvas.Row(y) + 3 * x, frame.Row(y) + 4 * x, 3) != 0)
                return false;
    return true;
}

// Frames tall enough for several bands of rows, so a change in one band
// and none in the others is seen.
TEST(CanvasUpdate, CopiesWhatChangedAndTellsWhetherAnythingDid)
{
    constexpr int kW = 64;
    constexpr int kH = 1500;
    Picture previous(kW, kH, kZQFormatBGRA);
    Picture frame(kW, kH, kZQFormatBGRA);
    Picture canvas(kW, kH, kZQFormatBGR);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 4; ++x)
            previous.Row(y)[x] = frame.Row(y)[x] = static_cast<BYTE>(x * 3 + y);

    for (const int nThreads : {1, 4})
    {
        SCOPED_TRACE(nThreads);
        std::memset(canvas.image.pPixels, 0, size_t{canvas.image.nPitch} * kH);
        CanvasUpdate update = UpdateCanvas(frame.image, nullptr, false, &canvas.image, nThreads);
        EXPECT_TRUE(update.bChanged);
        EXPECT_TRUE(update.bFilled);
        EXPECT_TRUE(CanvasShows(canvas, frame));

        update = UpdateCanvas(frame.image, &previous.image, true, &canvas.image, nThreads);
        EXPECT_FALSE(update.bChanged);
        EXPECT_TRUE(update.bFilled);

        frame.Row(kH - 3)[5] ^= 0xFF;
        update = UpdateCanvas(frame.image, &previous.image, true, &canvas.image, nThreads);
        EXPECT_TRUE(update.bChanged);
        EXPECT_TRUE(CanvasShows(canvas, frame));
        frame.Row(kH - 3)[5] ^= 0xFF;

        // A canvas that does not hold the frame before gets every row, even
        // of an unchanged frame.
        std::memset(canvas.Row(10), 0x5A, 3 * kW);
        update = UpdateCanvas(frame.image, &previous.image, false, &canvas.image, nThreads);
        EXPECT_FALSE(update.bChanged);
        EXPECT_TRUE(CanvasShows(canvas, frame));
    }
}

} // namespace
