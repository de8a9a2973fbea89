#include "tools/common/picture_codec.h"

#include "image/image_magick.h"
#include "image/magick_library.h"
#include "image/magick_owners.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cstring>
#include <magick/MagickCore.h>
#include <memory>

namespace
{

// Encodes the picture with the named coder into memory; grey pictures are
// marked so the JPEG coder writes one channel.
ByteBuffer Encode(Image* picture, const char* coder, int quality, bool grey)
{
    CMagickPtr<ImageInfo> info(AcquireImageInfo());
    CMagickPtr<ExceptionInfo> exception(AcquireExceptionInfo());
    if (!picture || !info || !exception)
        return {};
    CopyMagickString(info->magick, coder, MaxTextExtent);
    CopyMagickString(picture->magick, coder, MaxTextExtent);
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
            const unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
            const unsigned red = (word >> 11) & 0x1F;
            const unsigned green = (word >> 5) & 0x3F;
            const unsigned blue = word & 0x1F;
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
        if (Expand565(image, &wide))
            out = EncodePng(wide);
        ImageFree(&wide);
        return out;
    }
    if (image.nFormat != kZQFormatBGRA && image.nFormat != kZQFormatBGR)
        return {};
    // PNG32 and PNG24 keep the channel count fixed, so an opaque 32-bit
    // picture still reads back as 32-bit.
    CMagickPtr<Image> picture(ImageToMagick(&image));
    return Encode(picture.get(), image.nFormat == kZQFormatBGRA ? "PNG32" : "PNG24", 0, false);
}

ByteBuffer EncodeJpeg(const _ZQImage& image, int quality)
{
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
    CMagickPtr<Image> picture(ConstituteImage(static_cast<size_t>(width), static_cast<size_t>(height), "I",
                                              CharPixel, levels, exception.get()));
    return Encode(picture.get(), "JPEG", quality, true);
}

bool IsJpegData(const ByteBuffer& bytes)
{
    static constexpr uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};
    return bytes.size() >= sizeof(kJpegStart) &&
           std::memcmp(bytes.data(), kJpegStart, sizeof(kJpegStart)) == 0;
}

void RefuseOversizePng(const std::string& path, int width, int height)
{
    if (int64_t(width) * height > kMaxPngPixels)
        throw CToolError(path, "a " + std::to_string(width) + "x" + std::to_string(height) +
                                   " picture is more than the PNG writer takes (at most " +
                                   std::to_string(kMaxPngPixels) + " pixels)");
}

void WritePngFile(const std::string& path, const _ZQImage& image)
{
    RefuseOversizePng(path, image.nWidth, image.nHeight);
    const ByteBuffer png = EncodePng(image);
    if (png.empty())
        throw CToolError(path, "cannot encode a picture of pixel format " + std::to_string(image.nFormat) +
                                   " as PNG");
    WriteWholeFile(path, png);
}
