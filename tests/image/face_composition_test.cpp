/*
 * Checks the two steps that build a picture for display: ComposeFacePicture joins a foreground and
 * an optional mask into a 32-bit picture, and ComposeCanvas blends such a picture over a
 * background into a 24-bit canvas that already has its size. TestImage supplies patterned inputs,
 * ExactImage inputs without spare bytes, and FaceImage holds results and frees them. Expected
 * bytes are worked out by hand, with padded rows, size mismatches and refused inputs among the
 * cases.
 */
#include "image/face_composition.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// A heap picture filled by a pattern: byte c of pixel i is 10 * i + c.
struct TestImage
{
    _ZQImage image{};

    TestImage(int width, int height, int format, bool alignRows = false)
    {
        // Has to be set before ImageAlloc, which works out the row pitch from it.
        image.wAlignRows = alignRows ? 1 : 0;
        EXPECT_TRUE(ImageAlloc(&image, width, height, format));
        // In the 4x3 32-bit picture the values reach 10 * 11 + 3 = 113, so they do not wrap a
        // byte.
        for (int i = 0; i < width * height; ++i)
            for (uint32_t c = 0; c < image.nBytesPerPixel; ++c)
                Pixel(i)[c] = static_cast<BYTE>(10 * i + static_cast<int>(c));
    }
    ~TestImage() { ImageFree(&image); }
    // A copy would share pPixels, and both destructors would free it.
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    BYTE* Pixel(int i) const
    {
        // Goes by row and pitch, since a running byte index is wrong once rows are padded.
        return image.pPixels + (i / image.nWidth) * image.nPitch + (i % image.nWidth) * image.nBytesPerPixel;
    }
};

// A picture borrowing a buffer of exactly its pixel bytes, so the sanitizer
// sees any read past its end.
struct ExactImage
{
    std::vector<BYTE> bytes;
    _ZQImage image{};

    ExactImage(int width, int height, uint32_t bytesPerPixel, int format)
        : bytes(static_cast<size_t>(width * height) * bytesPerPixel)
    {
        image.nWidth = width;
        image.nHeight = height;
        image.nBytesPerPixel = bytesPerPixel;
        image.nFormat = format;
        image.nPitch = static_cast<uint32_t>(width) * bytesPerPixel;
        // The vector owns the pixels, not the picture, so this type has no ImageFree call.
        image.wStorage = kZQStorageBorrowed;
        image.pPixels = bytes.data();
    }
};

// Starts without pixels, so a refused composition shows as pPixels still being null. Alpha assumes
// 4 bytes per pixel.
struct FaceImage
{
    _ZQImage image{};
    ~FaceImage() { ImageFree(&image); }
    BYTE Alpha(int i) const
    {
        return image.pPixels[(i / image.nWidth) * image.nPitch + (i % image.nWidth) * 4 + 3];
    }
};

TEST(FaceComposition, AlphaComesFromTheMasksFirstBytePerPixel)
{
    TestImage foreground(3, 2, kZQFormatBGR);
    // Padded mask rows: pixel 3 starts row 1 at byte 12, not at byte 9.
    TestImage mask(3, 2, kZQFormatBGR, true);
    ASSERT_EQ(mask.image.nPitch, 12u);
    // Bytes 1 and 2 keep the pattern, at most 52, so alpha taken from the wrong byte cannot match
    // 200 to 205.
    for (int i = 0; i < 6; ++i)
        mask.Pixel(i)[0] = static_cast<BYTE>(200 + i);

    FaceImage face;
    ASSERT_TRUE(ComposeFacePicture(&foreground.image, &mask.image, &face.image));
    ASSERT_EQ(face.image.nFormat, kZQFormatBGRA);
    ASSERT_EQ(face.image.nWidth, 3);
    ASSERT_EQ(face.image.nHeight, 2);
    for (int i = 0; i < 6; ++i)
    {
        const BYTE* pixel = face.image.pPixels + (i / 3) * face.image.nPitch + (i % 3) * 4;
        EXPECT_EQ(pixel[0], foreground.Pixel(i)[0]) << i;
        EXPECT_EQ(pixel[1], foreground.Pixel(i)[1]) << i;
        EXPECT_EQ(pixel[2], foreground.Pixel(i)[2]) << i;
        EXPECT_EQ(pixel[3], 200 + i) << i;
    }
}

TEST(FaceComposition, WithoutMaskA24BitForegroundIsTransparentAnd32BitKeepsItsAlpha)
{
    struct Case
    {
        int format;
        bool keepsAlpha;
    };
    // For pixel 2 the 24-bit case expects alpha 0 and the 32-bit case its own 10 * 2 + 3 = 23.
    for (const Case& c : {Case{kZQFormatBGR, false}, Case{kZQFormatBGRA, true}})
    {
        TestImage foreground(4, 3, c.format);
        FaceImage face;
        ASSERT_TRUE(ComposeFacePicture(&foreground.image, nullptr, &face.image));
        ASSERT_EQ(face.image.nFormat, kZQFormatBGRA);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(face.Alpha(i), c.keepsAlpha ? foreground.Pixel(i)[3] : 0) << c.format << " pixel " << i;
    }
}

TEST(FaceComposition, MaskWithFewerPixelsIsNotReadPastItsEnd)
{
    TestImage foreground(3, 2, kZQFormatBGRA);
    ExactImage mask(2, 1, 3, kZQFormatBGR);
    mask.bytes = {11, 0, 0, 22, 0, 0};
    // Assigning to the vector may give it a new buffer, so the pointer is taken again.
    mask.image.pPixels = mask.bytes.data();

    FaceImage face;
    ASSERT_TRUE(ComposeFacePicture(&foreground.image, &mask.image, &face.image));
    // Mask pixels 0 and 1 supply 11 and 22; the four face pixels without a mask pixel get alpha 0.
    const BYTE expected[6] = {11, 22, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(face.Alpha(i), expected[i]) << i;
}

TEST(FaceComposition, RefusesAMissingForegroundAndAFormatThatDoesNotConvert)
{
    FaceImage face;
    EXPECT_FALSE(ComposeFacePicture(nullptr, nullptr, &face.image));
    _ZQImage empty{};
    EXPECT_FALSE(ComposeFacePicture(&empty, nullptr, &face.image));

    TestImage gray(2, 2, 5);
    EXPECT_FALSE(ComposeFacePicture(&gray.image, nullptr, &face.image));
    EXPECT_EQ(face.image.pPixels, nullptr);
}

TEST(CanvasComposition, BlendsTheFaceOverTheBackgroundByAlpha)
{
    FaceImage canvas;
    ASSERT_TRUE(ImageAlloc(&canvas.image, 2, 1, kZQFormatBGR));
    TestImage face(2, 1, kZQFormatBGRA);
    TestImage background(2, 1, kZQFormatBGR);
    // Alpha 255 must give exactly the face colour, alpha 0 exactly the background.
    const BYTE front[2][4] = {{200, 100, 0, 255}, {200, 100, 0, 0}};
    const BYTE back[2][3] = {{10, 20, 30}, {40, 50, 60}};
    for (int i = 0; i < 2; ++i)
    {
        std::memcpy(face.Pixel(i), front[i], 4);
        std::memcpy(background.Pixel(i), back[i], 3);
    }

    ASSERT_TRUE(ComposeCanvas(&face.image, &background.image, &canvas.image));
    const BYTE expected[6] = {200, 100, 0, 40, 50, 60};
    EXPECT_EQ(0, std::memcmp(canvas.image.pPixels, expected, 6));

    // Half alpha, rounded to nearest: (200 * 128 + 10 * 127 + 127) / 255.
    face.Pixel(0)[3] = 128;
    ASSERT_TRUE(ComposeCanvas(&face.image, &background.image, &canvas.image));
    // 25600 + 1270 + 127 = 26997, and 26997 / 255 is cut to 105; the added 127 turns the cut into
    // rounding.
    EXPECT_EQ(canvas.image.pPixels[0], 105);
    EXPECT_EQ(canvas.image.pPixels[1], 60);
    EXPECT_EQ(canvas.image.pPixels[2], 15);
}

TEST(CanvasComposition, StretchesABackgroundOfAnotherSizeAndIsBlackWithoutOne)
{
    FaceImage canvas;
    ASSERT_TRUE(ImageAlloc(&canvas.image, 4, 2, kZQFormatBGR));
    ExactImage background(2, 1, 4, kZQFormatBGRA);
    // The fourth bytes, 9, must not reach the 24-bit canvas. Doubling both sides repeats each
    // pixel twice across and the row twice down.
    background.bytes = {1, 2, 3, 9, 4, 5, 6, 9};
    background.image.pPixels = background.bytes.data();

    ASSERT_TRUE(ComposeCanvas(nullptr, &background.image, &canvas.image));
    const BYTE row[12] = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(canvas.image.pPixels, row, 12));
    EXPECT_EQ(0, std::memcmp(canvas.image.pPixels + canvas.image.nPitch, row, 12));

    // The canvas still holds the stretched picture, so zeros prove that it was cleared.
    ASSERT_TRUE(ComposeCanvas(nullptr, nullptr, &canvas.image));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(canvas.image.pPixels[i], 0) << i;
}

TEST(CanvasComposition, RefusesACanvasThatIsNot24Bit)
{
    FaceImage canvas;
    ASSERT_TRUE(ImageAlloc(&canvas.image, 2, 2, kZQFormatBGRA));
    EXPECT_FALSE(ComposeCanvas(nullptr, nullptr, &canvas.image));
    EXPECT_FALSE(ComposeCanvas(nullptr, nullptr, nullptr));
}

} // namespace
