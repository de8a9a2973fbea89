/*
 * Exercises allocation, release, copying and format conversion of the _ZQImage record for the
 * heap, borrowed and store kinds of storage. Most tests allocate a picture, fill it with a
 * position-dependent pattern, run one operation and then look at both the record's fields and the
 * pixel bytes. Settings such as row alignment and storage kind are put into the record before
 * ImageAlloc, which works out the layout from them. Where an operation changes a picture in place
 * or is expected to refuse, a copy taken beforehand serves as the reference.
 */
#include "image/zq_image.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tests/image/image_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// Needs an allocated picture, as the loops run on its size and bytes per pixel. Pixel (1, 0) of a
// 24-bit picture gets 32, 37, 42; larger sums wrap at 256. The + 1 keeps the very first byte from
// being 0, which a merely cleared buffer would also hold.
void FillPattern(_ZQImage* image)
{
    for (int y = 0; y < image->nHeight; ++y)
        for (int x = 0; x < image->nWidth; ++x)
            for (uint32_t c = 0; c < image->nBytesPerPixel; ++c)
                PixelAt(image, x, y)[c] = BYTE(x * 31 + y * 17 + c * 5 + 1);
}

bool AllZero(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

TEST(ZQImageTest, BufferSizeFollowsPitchRule)
{
    struct Case
    {
        int width, height, format;
        bool alignRows;
        uint32_t bytesPerPixel, pitch, bufferBytes;
    };
    // The pitch is width times bytes per pixel, rounded up to a multiple of 4 when rows are
    // aligned: 5 * 3 = 15 becomes 16. The buffer is pitch * height + 4 - bytes per pixel, so a
    // four-byte access at the last pixel stays inside it: 15 * 3 + 1 = 46 for the 5x3 case.
    const Case cases[] = {
        {1, 1, 0, false, 4, 4, 4},           {1, 1, 1, false, 3, 3, 4},
        {1, 1, 5, false, 1, 1, 4},           {1, 1, 2, false, 2, 2, 4},
        {5, 3, 1, false, 3, 15, 15 * 3 + 1}, {5, 3, 1, true, 3, 16, 16 * 3 + 1},
        {3, 2, 2, true, 2, 8, 8 * 2 + 2},    {7, 2, 5, false, 1, 7, 7 * 2 + 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        OwnedImage image;
        image->wAlignRows = c.alignRows;
        ASSERT_TRUE(ImageAlloc(image.get(), c.width, c.height, c.format));
        EXPECT_EQ(image->nBytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(image->nPitch, c.pitch);
        EXPECT_TRUE(ImageHasPixels(image.get()));
        // The whole buffer is zeroed and addressable (the sanitizer build
        // catches a short allocation here).
        EXPECT_TRUE(AllZero(image->pPixels, c.bufferBytes));
    }
}

TEST(ZQImageTest, AllocRejectsBadFormatsAndSizes)
{
    OwnedImage image;
    // -1 and 6 lie just outside 0 and 5, the lowest and highest formats allocated in these tests.
    EXPECT_FALSE(ImageAlloc(image.get(), 2, 2, -1));
    EXPECT_FALSE(ImageAlloc(image.get(), 2, 2, 6));
    EXPECT_FALSE(ImageAlloc(image.get(), 0, 0, 0));             // size 0 - 4 + 4
    EXPECT_FALSE(ImageAlloc(image.get(), -4, 2, 1));            // negative width
    // The picture would take 2^42 bytes, a product that comes out as 0 when cut to 32 bits, so the
    // size check must not rely on 32-bit arithmetic.
    EXPECT_FALSE(ImageAlloc(image.get(), 1 << 20, 1 << 20, 0)); // beyond what one buffer may hold
    EXPECT_EQ(image->pPixels, nullptr);
}

TEST(ZQImageTest, SameSizeReuseClearsAndKeepsBuffer)
{
    OwnedImage image;
    ASSERT_TRUE(ImageAlloc(image.get(), 4, 3, 1));
    FillPattern(image.get());
    BYTE* const buffer = image->pPixels;
    ASSERT_TRUE(ImageAlloc(image.get(), 4, 3, 1));
    // An unchanged pointer shows that the buffer was reused, and the zeros after it that reuse
    // still clears the old pattern.
    EXPECT_EQ(image->pPixels, buffer);
    EXPECT_TRUE(AllZero(image->pPixels, 4 * 3 * 3));

    // Width and height match but the format does not, so the layout must be worked out again: 4 *
    // 4 = 16 bytes a row instead of 12.
    ASSERT_TRUE(ImageAlloc(image.get(), 4, 3, 0));
    EXPECT_EQ(image->nPitch, 16u);
}

TEST(ZQImageTest, ReuseAfterFailedAllocationAllocatesAfresh)
{
    // A failed heap allocation leaves the new size in the record without a
    // buffer; asking for the same size again must not clear a null buffer.
    OwnedImage image;
    image->nWidth = 2;
    image->nHeight = 2;
    image->nFormat = 1;
    image->nBytesPerPixel = 3;
    image->nPitch = 6;
    ASSERT_TRUE(ImageAlloc(image.get(), 2, 2, 1));
    EXPECT_NE(image->pPixels, nullptr);
}

TEST(ZQImageTest, FreeKeepsStorageAlignmentAndResolution)
{
    OwnedImage image;
    image->wAlignRows = 1;
    image->nXDpi = 72;
    image->nYDpi = 96;
    ASSERT_TRUE(ImageAlloc(image.get(), 3, 3, 1));
    // Release resets what describes the pixels and keeps what the owner configured, so the record
    // can be allocated again with the same alignment and resolution.
    ImageFree(image.get());
    EXPECT_EQ(image->pPixels, nullptr);
    EXPECT_EQ(image->nWidth, 0);
    EXPECT_EQ(image->nHeight, 0);
    EXPECT_EQ(image->nPitch, 0u);
    EXPECT_EQ(image->nBytesPerPixel, 0u);
    EXPECT_EQ(image->wAlignRows, 1);
    EXPECT_EQ(image->nXDpi, 72u);
    EXPECT_EQ(image->nYDpi, 96u);
    EXPECT_FALSE(ImageHasPixels(image.get()));
}

TEST(ZQImageTest, BorrowedBufferIsNeverFreedOrReallocated)
{
    std::vector<BYTE> pixels(2 * 2 * 3, 0xAB);
    _ZQImage image{};
    image.wStorage = kZQStorageBorrowed;
    image.pPixels = pixels.data();
    image.nWidth = 2;
    image.nHeight = 2;
    image.nFormat = 1;
    image.nBytesPerPixel = 3;
    image.nPitch = 6;

    // 3x3 pixels do not fit the 12 borrowed bytes, and a buffer owned by someone else cannot be
    // replaced, so the call fails and the record keeps its pointer.
    EXPECT_FALSE(ImageAlloc(&image, 3, 3, 1));
    EXPECT_EQ(image.pPixels, pixels.data());
    ASSERT_TRUE(ImageAlloc(&image, 2, 2, 1)); // same size: cleared in place
    EXPECT_TRUE(AllZero(pixels.data(), pixels.size()));

    ImageFree(&image); // a free here would crash on a vector's storage
    EXPECT_EQ(image.pPixels, nullptr);
    EXPECT_EQ(image.wStorage, kZQStorageBorrowed);
}

TEST(ZQImageTest, CopyHonoursEachSidesPitch)
{
    OwnedImage src;
    ASSERT_TRUE(ImageAlloc(src.get(), 5, 3, 1));
    FillPattern(src.get());
    OwnedImage dst;
    dst->wAlignRows = 1;
    ASSERT_TRUE(ImageCopy(dst.get(), src.get()));
    EXPECT_EQ(dst->nPitch, 16u);
    // Source rows are 15 bytes apart and target rows 16, so copying the picture as one block would
    // shift row y by y bytes. Only 15 bytes are compared because the 16th is padding.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(PixelAt(dst.get(), 0, y), PixelAt(src.get(), 0, y), 15), 0) << y;
    // Source and target may be the same record.
    EXPECT_TRUE(ImageCopy(src.get(), src.get()));
}

TEST(ZQImageTest, ConvertInPlaceBetween24And32Bits)
{
    OwnedImage image;
    ASSERT_TRUE(ImageAlloc(image.get(), 3, 2, 1));
    FillPattern(image.get());
    // In-place conversion replaces the pixels, so the colours to compare with are saved first.
    OwnedImage original;
    ASSERT_TRUE(ImageCopy(original.get(), image.get()));

    ASSERT_TRUE(ImageConvert(image.get(), 0, nullptr));
    EXPECT_EQ(image->nFormat, 0);
    EXPECT_EQ(image->nPitch, 12u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(std::memcmp(PixelAt(image.get(), x, y), PixelAt(original.get(), x, y), 3), 0);
            EXPECT_EQ(PixelAt(image.get(), x, y)[3], 255);
        }

    // 32 -> 24 -> 32 drops any alpha: every pixel comes back opaque.
    for (int x = 0; x < 3; ++x)
        PixelAt(image.get(), x, 0)[3] = 7;
    // Naming the picture itself as the target also means in place, just as nullptr does.
    ASSERT_TRUE(ImageConvert(image.get(), 1, image.get()));
    ASSERT_TRUE(ImageConvert(image.get(), 0, nullptr));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(PixelAt(image.get(), x, 0)[3], 255);
}

TEST(ZQImageTest, ConvertTo565PacksTopBits)
{
    struct Case
    {
        BYTE b, g, r;
        WORD word;
    };
    // Red keeps its top 5 bits in bits 11 to 15, green its top 6 in bits 5 to 10, blue its top 5
    // in bits 0 to 4. The lower bits are cut off, not rounded: 7, 3, 7 gives 0, while 8, 4, 8
    // gives 1 in each field, 0x0800 + 0x0020 + 0x0001 = 0x0821.
    const Case cases[] = {
        {0, 0, 255, 0xF800}, {255, 255, 255, 0xFFFF},    {0, 255, 0, 0x07E0},
        {255, 0, 0, 0x001F}, {0x07, 0x03, 0x07, 0x0000}, {0x08, 0x04, 0x08, 0x0821},
    };
    // Both source depths must give the same words. In format 0 the fourth byte stays at the 0 from
    // allocation, so it must not influence the result.
    for (int format : {0, 1})
    {
        OwnedImage src;
        ASSERT_TRUE(ImageAlloc(src.get(), int(std::size(cases)), 1, format));
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            BYTE* p = PixelAt(src.get(), int(i), 0);
            p[0] = cases[i].b;
            p[1] = cases[i].g;
            p[2] = cases[i].r;
        }
        OwnedImage dst;
        ASSERT_TRUE(ImageConvert(src.get(), 2, dst.get()));
        EXPECT_EQ(dst->nBytesPerPixel, 2u);
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            WORD word;
            std::memcpy(&word, PixelAt(dst.get(), int(i), 0), 2);
            EXPECT_EQ(word, cases[i].word) << "format " << format << " case " << i;
        }
    }
}

TEST(ZQImageTest, UnsupportedConversionLeavesBothPicturesAsTheyWere)
{
    OwnedImage src;
    ASSERT_TRUE(ImageAlloc(src.get(), 2, 2, 2));
    FillPattern(src.get());
    OwnedImage original;
    ASSERT_TRUE(ImageCopy(original.get(), src.get()));
    OwnedImage dst;
    // The target already has the size and format the conversion would ask for. Preparing it with
    // ImageAlloc before checking that the conversion exists would clear its pattern, which the
    // comparison below would reveal.
    ASSERT_TRUE(ImageAlloc(dst.get(), 2, 2, 0));
    FillPattern(dst.get());
    OwnedImage dstBefore;
    ASSERT_TRUE(ImageCopy(dstBefore.get(), dst.get()));

    EXPECT_FALSE(ImageConvert(src.get(), 0, dst.get()));
    EXPECT_EQ(dst->nFormat, 0);
    EXPECT_EQ(std::memcmp(dst->pPixels, dstBefore->pPixels, 16), 0);

    // In place: 565 to 32-bit does not exist, and the picture keeps its pixels.
    EXPECT_FALSE(ImageConvert(src.get(), 0, nullptr));
    EXPECT_EQ(src->nFormat, 2);
    EXPECT_EQ(std::memcmp(src->pPixels, original->pPixels, 8), 0);

    EXPECT_FALSE(ImageConvert(src.get(), 6, dst.get()));
    OwnedImage empty;
    EXPECT_FALSE(ImageConvert(empty.get(), 1, dst.get()));
}

TEST(ZQImageTest, ConvertToSameFormatCopies)
{
    OwnedImage src;
    ASSERT_TRUE(ImageAlloc(src.get(), 3, 3, 2));
    FillPattern(src.get());
    BYTE* const buffer = src->pPixels;
    ASSERT_TRUE(ImageConvert(src.get(), 2, nullptr));
    // Converting in place to the current format leaves the buffer where it is.
    EXPECT_EQ(src->pPixels, buffer);

    OwnedImage dst;
    ASSERT_TRUE(ImageConvert(src.get(), 2, dst.get()));
    EXPECT_EQ(std::memcmp(dst->pPixels, src->pPixels, 3 * 3 * 2), 0);
}

TEST(ZQImageTest, StoreImageKeepsPixelsInTheSampleStore)
{
    // Declared first and therefore destroyed last, so the directory outlives the pictures.
    ScopedTmpDir tmp;
    OwnedImage image;
    image->wStorage = kZQStorageStore;
    ASSERT_TRUE(ImageAlloc(image.get(), 4, 4, 1));
    // A store picture has no pixel pointer, so ImageHasPixels has to go by the handle here.
    EXPECT_EQ(image->pPixels, nullptr);
    EXPECT_GT(image->hStore, kZQMMFNoStore);
    EXPECT_TRUE(ImageHasPixels(image.get()));

    OwnedImage src;
    ASSERT_TRUE(ImageAlloc(src.get(), 4, 4, 1));
    FillPattern(src.get());
    ASSERT_TRUE(ImageCopy(image.get(), src.get()));
    OwnedImage back;
    // PixelAt needs a pixel pointer, so the stored pixels are read back by converting into an
    // ordinary picture. The last pixel is compared, where a wrong pitch or a short transfer would
    // show.
    ASSERT_TRUE(ImageConvert(image.get(), 0, back.get()));
    EXPECT_EQ(PixelAt(back.get(), 3, 3)[2], PixelAt(src.get(), 3, 3)[2]);

    ImageFree(image.get());
    EXPECT_EQ(image->hStore, 0u);
    EXPECT_FALSE(ImageHasPixels(image.get()));
}

} // namespace
