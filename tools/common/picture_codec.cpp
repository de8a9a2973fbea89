/*
 * Turns _ZQImage pictures and grey level maps into PNG or JPEG bytes, and writes PNGs to disk. PNG
 * goes through EncodePng, which widens format 2 to format 1 if needed, then EncodeSpng, which
 * repacks the rows and hands them to libspng. Both JPEG functions build a MagickCore image and
 * share Encode. The encoders report failure by an empty buffer; exceptions begin at the functions
 * that are given a path.
 */
#include "tools/common/picture_codec.h"

#include "image/image_magick.h"
#include "image/magick_library.h"
#include "image/magick_owners.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cstdlib>
#include <cstring>
#include <magick/MagickCore.h>
#include <memory>
#include <spng.h>

namespace
{

// zlib level of the PNGs: frames are written by the thousand, and level 3
// takes about two thirds of the default 6's time for files a tenth larger.
constexpr int kPngCompressionLevel = 3;

// Serves two owners: the overload for spng_ctx frees the encoder, the one for void frees the
// finished PNG, which libspng allocates with malloc.
struct CSpngDeleter
{
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
    void operator()(void* buffer) const { std::free(buffer); }
};

// The picture's rows as PNG wants them: RGB or RGBA, packed, top first.
std::vector<uint8_t> PngRows(const _ZQImage& image, size_t channels)
{
    const size_t width = static_cast<size_t>(image.nWidth);
    std::vector<uint8_t> rows(width * static_cast<size_t>(image.nHeight) * channels);
    CZQMMFView view(image.hStore);
    const auto* src = static_cast<const BYTE*>(view.Get(image.pPixels));
    // An empty result tells EncodeSpng that the pixels could not be reached.
    if (src == nullptr)
        return {};
    for (int y = 0; y < image.nHeight; ++y)
    {
        // Source rows are nPitch bytes apart, which may be more than width * channels; the output
        // rows have no gap.
        const BYTE* from = src + static_cast<size_t>(y) * image.nPitch;
        uint8_t* to = rows.data() + static_cast<size_t>(y) * width * channels;
        for (size_t x = 0; x < width; ++x, from += channels, to += channels)
        {
            // The source stores blue first: bytes 10, 20, 30 become 30, 20, 10.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (channels == 4)
                to[3] = from[3];
        }
    }
    view.Release();
    return rows;
}

// A PNG of a format-0 or format-1 picture through libspng, which keeps no
// global state, so frames are encoded on every core at once.
ByteBuffer EncodeSpng(const _ZQImage& image)
{
    const bool alpha = image.nFormat == kZQFormatBGRA;
    // Checked before PngRows, which converts both sides to size_t, where a negative one would
    // become huge.
    if (image.nWidth < 1 || image.nHeight < 1 || !ImageHasPixels(&image))
        return {};
    const std::vector<uint8_t> rows = PngRows(image, alpha ? 4 : 3);
    std::unique_ptr<spng_ctx, CSpngDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (rows.empty() || !context)
        return {};
    // The fields left at zero select the standard compression and filter methods and no
    // interlacing.
    spng_ihdr header = {};
    header.width = static_cast<uint32_t>(image.nWidth);
    header.height = static_cast<uint32_t>(image.nHeight);
    header.bit_depth = 8;
    header.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    // Writing to a buffer has to be chosen before encoding, or there is none to fetch afterwards.
    // SPNG_FMT_PNG says the rows already have the header's layout, so their size must match it:
    // 100x50 RGB is 15000 bytes.
    if (spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0 ||
        spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, kPngCompressionLevel) != 0 ||
        spng_set_ihdr(context.get(), &header) != 0 ||
        spng_encode_image(context.get(), rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        return {};
    size_t length = 0;
    int error = 0;
    // This call passes ownership of the buffer to the caller.
    std::unique_ptr<void, CSpngDeleter> png(spng_get_png_buffer(context.get(), &length, &error));
    if (!png || error != 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(png.get());
    return ByteBuffer(bytes, bytes + length);
}

// Encodes the picture with the named coder into memory; grey pictures are
// marked so the JPEG coder writes one channel.
ByteBuffer Encode(Image* picture, const char* coder, int quality, bool grey)
{
    CMagickPtr<ImageInfo> info(AcquireImageInfo());
    CMagickPtr<ExceptionInfo> exception(AcquireExceptionInfo());
    // A null picture is accepted, so callers can pass on a failed conversion unchecked.
    if (!picture || !info || !exception)
        return {};
    CopyMagickString(info->magick, coder, MaxTextExtent);
    CopyMagickString(picture->magick, coder, MaxTextExtent);
    // A quality of 0 or less leaves MagickCore's own setting in place.
    if (quality > 0)
    {
        info->quality = static_cast<size_t>(quality);
        picture->quality = static_cast<size_t>(quality);
    }
    if (grey)
    {
        info->type = GrayscaleType;
        SetImageColorspace(picture, GRAYColorspace);
    }
    size_t length = 0;
    void* blob = ImageToBlob(info.get(), picture, &length, exception.get());
    ByteBuffer out;
    if (blob)
    {
        const auto* bytes = static_cast<const uint8_t*>(blob);
        out.assign(bytes, bytes + length);
        // The blob is MagickCore's memory and goes back through its own release call once copied.
        RelinquishMagickMemory(blob);
    }
    return out;
}

// A packed format-1 copy of a format-2 picture: each 5- or 6-bit channel
// widened to 8 bits by repeating its top bits.
bool Expand565(const _ZQImage& image, _ZQImage* out)
{
    if (!ImageAlloc(out, image.nWidth, image.nHeight, kZQFormatBGR))
        return false;
    CZQMMFView from(image.hStore);
    const auto* src = static_cast<const BYTE*>(from.Get(image.pPixels));
    for (int y = 0; y < image.nHeight; ++y)
    {
        const BYTE* row = src + static_cast<size_t>(y) * image.nPitch;
        BYTE* dest = out->pPixels + static_cast<size_t>(y) * out->nPitch;
        for (int x = 0; x < image.nWidth; ++x)
        {
            // Two bytes, low one first, hold red in the top 5 bits, green in the middle 6 and blue
            // in the low 5.
            const unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
            const unsigned red = (word >> 11) & 0x1F;
            const unsigned green = (word >> 5) & 0x3F;
            const unsigned blue = word & 0x1F;
            // Repeating the top bits makes full scale reach 255: 31 gives 248 | 7 = 255, where a
            // plain shift would stop at 248. A 5-bit 16 gives 128 | 4 = 132.
            dest[3 * x] = static_cast<BYTE>((blue << 3) | (blue >> 2));
            dest[3 * x + 1] = static_cast<BYTE>((green << 2) | (green >> 4));
            dest[3 * x + 2] = static_cast<BYTE>((red << 3) | (red >> 2));
        }
    }
    from.Release();
    return true;
}

} // namespace

ByteBuffer EncodePng(const _ZQImage& image)
{
    if (image.nFormat == kZQFormat565)
    {
        _ZQImage wide{};
        ByteBuffer out;
        // wide is format 1, so the inner call goes straight to EncodeSpng and the recursion ends
        // there. ImageFree runs whether or not the widening succeeded, which is why wide starts
        // zeroed.
        if (Expand565(image, &wide))
            out = EncodePng(wide);
        ImageFree(&wide);
        return out;
    }
    if (image.nFormat != kZQFormatBGRA && image.nFormat != kZQFormatBGR)
        return {};
    return EncodeSpng(image);
}

ByteBuffer EncodeJpeg(const _ZQImage& image, int quality)
{
    // Format 2 is not widened here as it is in EncodePng; it gives an empty result.
    if (image.nFormat != kZQFormatBGRA && image.nFormat != kZQFormatBGR)
        return {};
    CMagickPtr<Image> picture(ImageToMagick(&image));
    if (picture)
        picture->matte = MagickFalse;
    return Encode(picture.get(), "JPEG", quality, false);
}

ByteBuffer EncodeGreyJpeg(int width, int height, const uint8_t* levels, int quality)
{
    if (width < 1 || height < 1 || !MagickLibraryReady())
        return {};
    CMagickPtr<ExceptionInfo> exception(AcquireExceptionInfo());
    if (!exception)
        return {};
    // "I" with CharPixel reads one intensity byte a pixel, so levels must hold width * height
    // bytes.
    CMagickPtr<Image> picture(ConstituteImage(static_cast<size_t>(width), static_cast<size_t>(height), "I",
                                              CharPixel, levels, exception.get()));
    return Encode(picture.get(), "JPEG", quality, true);
}

bool IsJpegData(const ByteBuffer& bytes)
{
    static constexpr uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};
    // The length is tested first, so shorter data is never read past its end.
    return bytes.size() >= sizeof(kJpegStart) &&
           std::memcmp(bytes.data(), kJpegStart, sizeof(kJpegStart)) == 0;
}

void RefuseOversizePng(const std::string& path, int width, int height)
{
    // Widened before multiplying: 50000 x 50000 is 2,500,000,000, too much for a 32-bit int. 5000
    // x 5000 is exactly the limit and passes.
    if (int64_t(width) * height > kMaxPngPixels)
        throw CToolError(path, "a " + std::to_string(width) + "x" + std::to_string(height) +
                                   " picture is more than the PNG writer takes (at most " +
                                   std::to_string(kMaxPngPixels) + " pixels)");
}

void WritePngFile(const std::string& path, const _ZQImage& image)
{
    RefuseOversizePng(path, image.nWidth, image.nHeight);
    // Encoding finishes before the output is created, so a failure leaves an existing file at path
    // untouched.
    const ByteBuffer png = EncodePng(image);
    if (png.empty())
        throw CToolError(path, "cannot encode a picture of pixel format " + std::to_string(image.nFormat) +
                                   " as PNG");
    WriteWholeFile(path, png);
}
