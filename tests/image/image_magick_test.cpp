/*
 * Checks loading, converting and resizing pictures through MagickCore. Most loading tests write a
 * file into the fixture's temporary folder, with WritePicture for real pictures or WriteBytes for
 * crafted content, then read it back with ImageLoadFile and compare pixels, format and resolution.
 * The resize tests work in memory and compare with the source, with ZoomResample or with known
 * colours. Refusal tests also check that the target picture, and for loading the folder, stay as
 * they were. Throughout, format 0 is BGRA with 4 bytes per pixel and format 1 is BGR with 3.
 */
#include "image/image_magick.h"
#include "image/magick_library.h"
#include "image/zoom_resample.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tests/image/image_test_support.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <magick/MagickCore.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Fills with values that wrap at 256, for example byte 7 is 259 + 1 = 260, stored as 4. The i / 7
// term keeps the sequence from repeating every 256 bytes, so shifted rows or swapped channels show
// up.
std::vector<unsigned char> Pattern(int w, int h, int channels)
{
    std::vector<unsigned char> v(size_t(w) * h * channels);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (unsigned char)(i * 37 + i / 7);
    return v;
}

// Writes pixels as a picture file through MagickCore with the given coder
// ("png", "jpeg", "bmp", "gif") and resolution.
void WritePicture(const std::string& path, const char* coder, int w, int h, const char* map,
                  const std::vector<unsigned char>& pixels, ResolutionType units = UndefinedResolution,
                  double xres = 0, double yres = 0)
{
    // The library has to be ready before the MagickCore calls below. A failed ASSERT leaves only
    // this helper; the calling test goes on and then fails at its own load.
    ASSERT_TRUE(MagickLibraryReady());
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(size_t(w), size_t(h), map, CharPixel, pixels.data(), exception);
    ASSERT_NE(image, nullptr);
    // The resolution travels in the image, so it is set before the write; the defaults stand for a
    // picture without one.
    image->units = units;
    image->x_resolution = xres;
    image->y_resolution = yres;
    ImageInfo* info = AcquireImageInfo();
    // Keeps the JPEG loss small enough for the tolerances used by the tests.
    info->quality = 100;
    // The prefix, such as png:, makes MagickCore use that coder whatever the file's extension
    // says.
    const std::string name = std::string(coder) + ":" + path;
    CopyMagickString(image->filename, name.c_str(), MaxTextExtent);
    CopyMagickString(info->filename, name.c_str(), MaxTextExtent);
    // The result is kept and asserted only after the three objects are released, so a failed write
    // does not leak them.
    const MagickBooleanType written = WriteImage(info, image);
    DestroyImageInfo(info);
    DestroyImage(image);
    DestroyExceptionInfo(exception);
    ASSERT_EQ(written, MagickTrue) << path;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a test reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lists names without the two dot entries, as a set, so that listings taken before and after a
// load compare equal whatever order readdir uses. A folder that cannot be opened gives an empty
// set.
std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A 24-bit BMP header declaring a picture of the given size with no pixels.
std::string BmpHeader(int32_t width, int32_t height)
{
    // 54 is the 14-byte file header plus the 40-byte info header; fields not set below stay zero,
    // which means no compression.
    std::string b(54, '\0');
    // Writes the value with its lowest byte first, as BMP requires: 54 becomes 36 00 00 00 in hex.
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);  // file size as declared
    put32(10, 54); // pixel data offset
    put32(14, 40); // info header size
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    b[26] = 1;  // planes
    b[28] = 24; // bits per pixel
    return b;
}

// GoogleTest builds a new fixture object for each test, so files of one test are not seen by
// another.
class ImageMagickTest : public testing::Test
{
protected:
    std::string File(const char* name) const { return m_tmp.Path() + "/" + name; }
    ScopedTmpDir m_tmp;
};

TEST_F(ImageMagickTest, PngWithAlphaDecodesToBgraExactly)
{
    const auto pixels = Pattern(5, 4, 4);
    WritePicture(File("a.png"), "png", 5, 4, "BGRA", pixels);
    OwnedImage image;
    ASSERT_TRUE(ImageLoadFile(image.get(), File("a.png").c_str()));
    EXPECT_EQ(image->nFormat, 0);
    EXPECT_EQ(image->nBytesPerPixel, 4u);
    ASSERT_EQ(image->nWidth, 5);
    ASSERT_EQ(image->nHeight, 4);
    // Compares all 5 * 4 * 4 = 80 bytes as one run, which also requires rows without padding.
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image->pPixels));
}

TEST_F(ImageMagickTest, OpaquePicturesDecodeToBgr)
{
    const auto pixels = Pattern(6, 3, 3);
    // BMP pads its 18-byte rows to 20 bytes in the file; the loaded picture must have the padding
    // removed to match.
    WritePicture(File("b.bmp"), "bmp", 6, 3, "BGR", pixels);
    WritePicture(File("c.png"), "png", 6, 3, "BGR", pixels);
    for (const char* name : {"b.bmp", "c.png"})
    {
        OwnedImage image;
        ASSERT_TRUE(ImageLoadFile(image.get(), File(name).c_str())) << name;
        EXPECT_EQ(image->nFormat, 1) << name;
        EXPECT_EQ(image->nBytesPerPixel, 3u);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image->pPixels)) << name;
    }
}

TEST_F(ImageMagickTest, JpegDecodesToBgrInChannelOrder)
{
    // A uniform colour survives JPEG coding within a few levels.
    std::vector<unsigned char> pixels;
    // The three channels lie at least 80 apart, so a swapped order cannot pass the tolerance of 4.
    for (int i = 0; i < 16 * 8; ++i)
        pixels.insert(pixels.end(), {40, 120, 220});
    WritePicture(File("d.jpg"), "jpeg", 16, 8, "BGR", pixels);
    OwnedImage image;
    ASSERT_TRUE(ImageLoadFile(image.get(), File("d.jpg").c_str()));
    EXPECT_EQ(image->nFormat, 1);
    EXPECT_EQ(image->nBytesPerPixel, 3u);
    EXPECT_EQ(image->nWidth, 16);
    EXPECT_EQ(image->nHeight, 8);
    const BYTE* p = PixelAt(image.get(), 7, 5);
    EXPECT_NEAR(p[0], 40, 4);
    EXPECT_NEAR(p[1], 120, 4);
    EXPECT_NEAR(p[2], 220, 4);
}

TEST_F(ImageMagickTest, ResolutionBecomesDotsPerInch)
{
    struct Case
    {
        const char* name;
        const char* coder;
        ResolutionType units;
        double xres, yres;
        uint32_t xdpi, ydpi;
    };
    // Centimetre values are multiplied by 2.54 and rounded: 28.35 gives 72.009 and so 72, while
    // 118.11 gives 299.9994 and so 300, which cutting would make 299. Inch values pass unchanged,
    // and a picture without a resolution gets 300.
    const Case cases[] = {
        {"cm.png", "png", PixelsPerCentimeterResolution, 28.35, 28.35, 72, 72},
        {"cm2.png", "png", PixelsPerCentimeterResolution, 37.8, 118.11, 96, 300},
        {"none.png", "png", UndefinedResolution, 0, 0, 300, 300},
        {"inch.jpg", "jpeg", PixelsPerInchResolution, 96, 150, 96, 150},
        {"none.jpg", "jpeg", UndefinedResolution, 0, 0, 300, 300},
    };
    const auto pixels = Pattern(4, 4, 3);
    for (const Case& c : cases)
    {
        WritePicture(File(c.name), c.coder, 4, 4, "BGR", pixels, c.units, c.xres, c.yres);
        OwnedImage image;
        ASSERT_TRUE(ImageLoadFile(image.get(), File(c.name).c_str())) << c.name;
        EXPECT_EQ(image->nXDpi, c.xdpi) << c.name;
        EXPECT_EQ(image->nYDpi, c.ydpi) << c.name;
    }
}

TEST_F(ImageMagickTest, AThumbnailsJpegIsDecodedAtTheScaleItNeeds)
{
    const std::vector<unsigned char> pixels(size_t(512) * 256 * 3, 90);
    WritePicture(File("big.jpg"), "jpeg", 512, 256, "BGR", pixels);
    // The decoder scales by eighths: the smallest size that still covers
    // side x side, the full size without a side.
    const struct
    {
        int side;
        int width;
        int height;
    } cases[] = {{0, 512, 256}, {64, 128, 64}, {100, 256, 128}, {16, 64, 32}, {200, 512, 256}};
    // The shorter side decides. For side 100, 256x128 covers it and 128x64 does not; for side 200
    // half size has only 128 rows, so the full size is expected.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        SetJpegDecodeSide(c.side);
        OwnedImage image;
        const bool loaded = ImageLoadFile(image.get(), File("big.jpg").c_str());
        // The side stays in force for later loads, so it is reset before the assertion can leave
        // the test.
        SetJpegDecodeSide(0);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(image->nWidth, c.width);
        EXPECT_EQ(image->nHeight, c.height);
    }
}

TEST_F(ImageMagickTest, OnlyJpegPngAndBmpContentIsDecoded)
{
    // Each would be readable by some library coder if it were let to guess;
    // the script would write a file if it were run.
    WriteBytes(File("draw.mvg"), "push graphic-context\nviewbox 0 0 8 8\nfill red\nrectangle 0 0 8 8\n"
                                 "pop graphic-context\n");
    WriteBytes(File("draw.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                 "<rect width=\"8\" height=\"8\" fill=\"red\"/></svg>");
    WriteBytes(File("script.msl"), "<?xml version=\"1.0\"?><image><read filename=\"" + File("draw.mvg") +
                                       "\"/><write filename=\"" + File("written.png") + "\"/></image>");
    std::string noise(4096, '\0');
    // Fills the file with scattered bytes, so only its name says JPEG.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    WriteBytes(File("noise.jpg"), noise);
    WriteBytes(File("empty.png"), "");
    // A valid picture that the library itself wrote, so its refusal comes from the format and not
    // from damaged content.
    WritePicture(File("pic.gif"), "gif", 4, 4, "BGR", Pattern(4, 4, 3));
    // JPEG signature followed by nothing a decoder can use.
    WriteBytes(File("broken.jpg"), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, 'x'));
    ASSERT_EQ(mkfifo(File("pipe.jpg").c_str(), 0600), 0); // would block a reader that waits for data
    ASSERT_EQ(mkdir(File("folder.png").c_str(), 0700), 0);
    // Taken after the last input is created, so a later difference can only come from the loads.
    const auto before = FolderEntries(m_tmp.Path());

    // missing.png is not created above; it covers a path that does not exist.
    for (const char* name : {"draw.mvg", "draw.svg", "script.msl", "noise.jpg", "empty.png", "pic.gif",
                             "broken.jpg", "missing.png", "pipe.jpg", "folder.png"})
    {
        // A failed read leaves the image as it was.
        OwnedImage image;
        // Gives the target pixels and a resolution of its own, so that a load that frees, resizes
        // or partly fills it before failing is noticed.
        ASSERT_TRUE(ImageAlloc(image.get(), 2, 2, 0));
        BYTE* const buffer = image->pPixels;
        image->nXDpi = 11;
        EXPECT_FALSE(ImageLoadFile(image.get(), File(name).c_str())) << name;
        EXPECT_EQ(image->pPixels, buffer) << name;
        EXPECT_EQ(image->nWidth, 2) << name;
        EXPECT_EQ(image->nXDpi, 11u) << name;
    }
    EXPECT_FALSE(ImageLoadFile(OwnedImage().get(), nullptr));
    // The script names written.png as its output; running it would add that entry here.
    EXPECT_EQ(FolderEntries(m_tmp.Path()), before);
}

TEST_F(ImageMagickTest, GiganticDeclaredPictureFailsCleanly)
{
    // One beyond the side limit, one within it whose area exceeds the
    // cache limit: both fail without reading pixels or spilling to disk.
    WriteBytes(File("wide.bmp"), BmpHeader(int32_t(kMagickMaxSide) * 8, 4));
    WriteBytes(File("huge.bmp"), BmpHeader(int32_t(kMagickMaxSide), int32_t(kMagickMaxSide)));
    const auto before = FolderEntries(m_tmp.Path());
    for (const char* name : {"wide.bmp", "huge.bmp"})
    {
        OwnedImage image;
        EXPECT_FALSE(ImageLoadFile(image.get(), File(name).c_str())) << name;
    }
    // A pixel cache spilled into this folder would appear as a new entry.
    EXPECT_EQ(FolderEntries(m_tmp.Path()), before);
}

TEST_F(ImageMagickTest, ToMagickBuildsFromPackedBgrAndBgraOnly)
{
    // Format 0 has 4 bytes per pixel and format 1 has 3, so the pattern and the export map below
    // follow the format.
    for (int format : {0, 1})
    {
        OwnedImage image;
        ASSERT_TRUE(ImageAlloc(image.get(), 3, 2, format));
        const auto pixels = Pattern(3, 2, int(image->nBytesPerPixel));
        std::copy(pixels.begin(), pixels.end(), image->pPixels);
        Image* picture = ImageToMagick(image.get());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->columns, 3u);
        EXPECT_EQ(picture->rows, 2u);
        std::vector<unsigned char> back(pixels.size());
        ExceptionInfo* exception = AcquireExceptionInfo();
        // Exports in the same channel order as the source, so the bytes must return unchanged.
        EXPECT_EQ(ExportImagePixels(picture, 0, 0, 3, 2, format == 0 ? "BGRA" : "BGR", CharPixel, back.data(),
                                    exception),
                  MagickTrue);
        DestroyExceptionInfo(exception);
        // The caller owns the picture that ImageToMagick returns and has to destroy it.
        DestroyImage(picture);
        EXPECT_EQ(back, pixels) << format;
    }

    EXPECT_EQ(ImageToMagick(nullptr), nullptr);
    OwnedImage other;
    ASSERT_TRUE(ImageAlloc(other.get(), 3, 2, 2));
    EXPECT_EQ(ImageToMagick(other.get()), nullptr);
    OwnedImage padded;
    // Set before the allocation so that it takes effect: a row of 3 * 3 = 9 bytes is padded to 12,
    // and rows that are not packed are refused although the format is right.
    padded->wAlignRows = 1;
    ASSERT_TRUE(ImageAlloc(padded.get(), 3, 2, 1));
    EXPECT_EQ(ImageToMagick(padded.get()), nullptr);
}

TEST_F(ImageMagickTest, ResizeToSameSizeCopies)
{
    OwnedImage image;
    ASSERT_TRUE(ImageAlloc(image.get(), 7, 5, 1));
    const auto pixels = Pattern(7, 5, 3);
    std::copy(pixels.begin(), pixels.end(), image->pPixels);
    OwnedImage copy;
    ASSERT_TRUE(ImageResize(image.get(), 7, 5, copy.get()));
    EXPECT_EQ(copy->nFormat, 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), copy->pPixels));
    // A null destination means the picture is resized in place; at the same size its pixels must
    // stay.
    ASSERT_TRUE(ImageResize(image.get(), 7, 5, nullptr));
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image->pPixels));
}

TEST_F(ImageMagickTest, Resize24BitUsesTriangleResampler)
{
    // The width shrinks and the height grows, so one call covers both directions.
    const int sw = 37, sh = 21, dw = 16, dh = 30;
    OwnedImage image;
    ASSERT_TRUE(ImageAlloc(image.get(), sw, sh, 1));
    const auto pixels = Pattern(sw, sh, 3);
    std::copy(pixels.begin(), pixels.end(), image->pPixels);
    std::vector<unsigned char> expect(size_t(dw) * dh * 3);
    // The reference comes straight from the resampler, so the comparison can be exact to the byte.
    ASSERT_EQ(ZoomResample(sw, sh, 3, pixels.data(), dw, dh, expect.data()), 1);

    OwnedImage out;
    ASSERT_TRUE(ImageResize(image.get(), dw, dh, out.get()));
    EXPECT_EQ(out->nFormat, 1);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out->pPixels));

    // Source and destination are the same object here, so the old pixels must remain readable
    // until the result is complete.
    ASSERT_TRUE(ImageResize(image.get(), dw, dh, image.get()));
    EXPECT_EQ(image->nWidth, dw);
    EXPECT_EQ(image->nHeight, dh);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), image->pPixels));
}

TEST_F(ImageMagickTest, Resize32BitKeepsAlpha)
{
    OwnedImage image;
    ASSERT_TRUE(ImageAlloc(image.get(), 12, 9, 0));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
        {
            BYTE* p = PixelAt(image.get(), x, y);
            p[0] = 10;
            p[1] = 200;
            p[2] = 90;
            // The colour is the same in both halves, so only alpha has an edge to blend.
            p[3] = x < 6 ? 0 : 255; // transparent left half, opaque right half
        }
    OwnedImage out;
    // Column 0 and column 23 lie far from the edge in the middle, so filtering must leave their
    // alpha at exactly 0 and 255.
    ASSERT_TRUE(ImageResize(image.get(), 24, 5, out.get()));
    EXPECT_EQ(out->nFormat, 0);
    ASSERT_EQ(out->nWidth, 24);
    ASSERT_EQ(out->nHeight, 5);
    for (int y = 0; y < 5; ++y)
    {
        EXPECT_EQ(PixelAt(out.get(), 0, y)[3], 0);
        EXPECT_EQ(PixelAt(out.get(), 23, y)[3], 255);
        EXPECT_NEAR(PixelAt(out.get(), 23, y)[1], 200, 1);
    }
}

TEST_F(ImageMagickTest, ResizeRefusesOtherFormatsAndBadSizes)
{
    OwnedImage image;
    ASSERT_TRUE(ImageAlloc(image.get(), 4, 4, 2));
    // A known fill lets the test prove below that the refused in-place call wrote nothing.
    std::fill_n(image->pPixels, 32, BYTE{0x5C});
    OwnedImage out;
    EXPECT_FALSE(ImageResize(image.get(), 2, 2, out.get()));
    // In place, the refused picture keeps its size and pixels.
    EXPECT_FALSE(ImageResize(image.get(), 2, 2, nullptr));
    EXPECT_EQ(image->nWidth, 4);
    EXPECT_TRUE(std::all_of(image->pPixels, image->pPixels + 32, [](BYTE b) { return b == 0x5C; }));

    OwnedImage rgb;
    ASSERT_TRUE(ImageAlloc(rgb.get(), 4, 4, 1));
    // The format is accepted here, so the zero width and the negative height are what make these
    // calls fail.
    EXPECT_FALSE(ImageResize(rgb.get(), 0, 2, out.get()));
    EXPECT_FALSE(ImageResize(rgb.get(), 2, -1, out.get()));
    // A picture without pixels is refused as a source even though the requested size is valid.
    OwnedImage empty;
    EXPECT_FALSE(ImageResize(empty.get(), 2, 2, out.get()));
}

TEST_F(ImageMagickTest, ZoomRefusesDestinationOfOtherSize)
{
    OwnedImage src;
    ASSERT_TRUE(ImageAlloc(src.get(), 4, 4, 0));
    OwnedImage dst;
    ASSERT_TRUE(ImageAlloc(dst.get(), 3, 3, 1)); // too small for 32-bit pixels
    // The size matches, but 3 * 3 pixels at 3 bytes give 27 bytes where 32-bit output needs 36.
    EXPECT_FALSE(ImageZoomMagick(src.get(), 3, 3, dst.get()));
    // Here the requested 5x5 also differs from the destination's 3x3; the function does not
    // reallocate the destination to fit.
    EXPECT_FALSE(ImageZoomMagick(src.get(), 5, 5, dst.get()));
}

} // namespace
