#include "image/image_magick.h"

#include "common/float_cast.h"
#include "image/decode_work.h"
#include "image/jpeg_declared_size.h"
#include "image/magick_library.h"
#include "image/magick_owners.h"
#include "image/zoom_resample.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <magick/MagickCore.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr double kCentimetresPerInch = 2.54;
constexpr uint32_t kDefaultDpi = 300;

struct CFileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

// The coders a picture file may use, told apart by their leading bytes so
// that nothing in the file can pick another ImageMagick coder.
struct SPictureCoder
{
    const char* m_szPrefix;
    const unsigned char* m_pMagic;
    size_t m_cbMagic;
};

constexpr unsigned char kJpegMagic[] = {0xFF, 0xD8, 0xFF};
constexpr unsigned char kPngMagic[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr unsigned char kBmpMagic[] = {'B', 'M'};

constexpr SPictureCoder kPictureCoders[] = {
    {"jpeg:", kJpegMagic, sizeof(kJpegMagic)},
    {"png:", kPngMagic, sizeof(kPngMagic)},
    {"bmp:", kBmpMagic, sizeof(kBmpMagic)},
};

// The JPEG coder comes first; it is the only one a JPEG-only load tries.
const SPictureCoder* DetectCoder(FILE* file, PictureFileKinds kinds)
{
    // Eight bytes hold the longest signature, the PNG one. A shorter file is compared only with
    // signatures that fit in the bytes read.
    unsigned char head[8] = {};
    const size_t got = std::fread(head, 1, sizeof(head), file);
    const size_t tried = kinds == PictureFileKinds::JpegOnly ? 1 : std::size(kPictureCoders);
    for (size_t i = 0; i < tried; ++i)
    {
        const SPictureCoder& coder = kPictureCoders[i];
        if (got >= coder.m_cbMagic && std::memcmp(head, coder.m_pMagic, coder.m_cbMagic) == 0)
            return &coder;
    }
    return nullptr;
}

// Turns a resolution into whole dots per inch. 118.11 per centimetre becomes 299.9994, and the
// added 0.5 brings it to 300 instead of 299. Only the converted value gets that half. Zero and
// negative results become 0.
uint32_t DpiFromResolution(double resolution, ResolutionType units)
{
    const double dpi =
        units == PixelsPerCentimeterResolution ? resolution * kCentimetresPerInch + 0.5 : resolution;
    const int32_t whole = TruncToInt32(dpi);
    return whole > 0 ? static_cast<uint32_t>(whole) : 0;
}

// The library's pixel calls take no row stride, so only a picture without row padding can be
// passed in one piece.
bool IsPacked(const _ZQImage* image)
{
    return image->nPitch == uint32_t(image->nWidth) * image->nBytesPerPixel;
}

// Anything but BGRA maps to BGR, so callers must already have limited the format to these two.
const char* ChannelMap(int format)
{
    return format == kZQFormatBGRA ? "BGRA" : "BGR";
}

// Exports columns x rows of a library image into an allocated image of that
// size whose bytes per pixel match the map, row by row when rows are padded.
bool ExportInto(const Image* picture, _ZQImage* dest, const char* map, ExceptionInfo* exception)
{
    // The map has one letter per byte of a pixel, so its length must equal the destination's pixel
    // size or the export would overrun the rows.
    if (dest->nWidth < 1 || dest->nHeight < 1 || dest->nBytesPerPixel != std::strlen(map) ||
        picture->columns < size_t(dest->nWidth) || picture->rows < size_t(dest->nHeight))
        return false;
    CZQMMFView view(dest->hStore);
    auto* pixels = static_cast<BYTE*>(view.Get(dest->pPixels));
    bool ok = pixels != nullptr;
    if (ok && IsPacked(dest))
    {
        ok = ExportImagePixels(picture, 0, 0, size_t(dest->nWidth), size_t(dest->nHeight), map, CharPixel,
                               pixels, exception) != MagickFalse;
    }
    else
    {
        // Also reached when the view gave no pixels; ok is then false and the loop never runs.
        // Otherwise each padded row is exported by itself, and the first failure stops the loop.
        for (int y = 0; ok && y < dest->nHeight; ++y)
            ok = ExportImagePixels(picture, 0, y, size_t(dest->nWidth), 1, map, CharPixel,
                                   pixels + size_t(y) * dest->nPitch, exception) != MagickFalse;
    }
    view.Release();
    return ok;
}

// Only the source's pixel size is passed on, so dest must already be allocated with the same
// number of bytes per pixel.
bool Resample24(const _ZQImage* src, _ZQImage* dest)
{
    CZQMMFView from(src->hStore);
    CZQMMFView to(dest->hStore);
    const auto* s = static_cast<const unsigned char*>(from.Get(src->pPixels));
    auto* d = static_cast<unsigned char*>(to.Get(dest->pPixels));
    const int ran = ZoomResampleRows(src->nWidth, src->nHeight, int(src->nBytesPerPixel), s, src->nPitch,
                                     dest->nWidth, dest->nHeight, d, dest->nPitch);
    from.Release();
    to.Release();
    return ran != 0;
}

std::atomic<int> g_nJpegDecodeSide{0};
// A progressive picture keeps every coefficient of its full size while it
// decodes, whatever the scale: 2 bytes a sample, up to 3 samples a pixel.
// Scaled decodes (thumbnails) take no more than 24 million pixels of them,
// 144 MB.
constexpr uint64_t kMaxScaledProgressivePixels = 24'000'000;

// Whether the JPEG file's markers allow decoding it (see JpegDecodeRefusal),
// with the scans it has; the file is read whole and left at its start.
bool JpegDecodeAllowed(FILE* file, off_t size, uint32_t* pScans)
{
    if (size <= 0)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    JpegStreamFacts facts;
    if (!read || std::fseek(file, 0, SEEK_SET) != 0 || !JpegDecodeRefusal(bytes.data(), bytes.size()).empty())
        return false;
    const bool known = ReadJpegStreamFacts(bytes.data(), bytes.size(), &facts);
    if (known && facts.bProgressive && g_nJpegDecodeSide.load() > 0 &&
        uint64_t{facts.nWidth} * facts.nHeight > kMaxScaledProgressivePixels)
        return false;
    *pScans = known ? std::max<uint32_t>(facts.nScans, 1) : 1;
    return true;
}

// Reads path into image; upright turns the picture by its EXIF orientation
// first and tells through turned whether that changed it.
bool LoadPicture(_ZQImage* image, const char* path, PictureFileKinds kinds, bool upright, bool* turned)
{
    if (!path || !MagickLibraryReady())
        return false;

    // Only a regular file: a FIFO or device could block or never end.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        return false;
    }
    std::unique_ptr<FILE, CFileCloser> file(fdopen(fd, "rb"));
    if (!file)
    {
        close(fd);
        return false;
    }
    const SPictureCoder* coder = DetectCoder(file.get(), kinds);
    if (!coder || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    const bool jpeg = coder == &kPictureCoders[0];
    uint32_t scans = 1;
    if (jpeg && !JpegDecodeAllowed(file.get(), info.st_size, &scans))
        return false;

    // The library reads from the descriptor whose bytes were just checked,
    // with the coder named; the path itself never reaches its file-name
    // syntax (frame selections, "@" lists, coder prefixes).
    CMagickPtr<ExceptionInfo> exception(AcquireExceptionInfo());
    CMagickPtr<ImageInfo> readInfo(AcquireImageInfo());
    if (!exception || !readInfo)
        return false;
    SetImageInfoFile(readInfo.get(), file.get());
    CopyMagickString(readInfo->filename, coder->m_szPrefix, MaxTextExtent);
    if (const int side = g_nJpegDecodeSide.load(); jpeg && side > 0)
    {
        // The decoder's own scaling: a picture of at least side x side.
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        SetImageOption(readInfo.get(), "jpeg:size", size.c_str());
    }
    CMagickPtr<Image> picture(ReadImage(readInfo.get(), exception.get()));
    readInfo.reset();
    // A coder may hand back an empty picture for data it cannot use.
    if (!picture)
        return false;
    if (upright && picture->orientation != UndefinedOrientation && picture->orientation != TopLeftOrientation)
    {
        CMagickPtr<Image> turnedPicture(
            AutoOrientImage(picture.get(), picture->orientation, exception.get()));
        if (!turnedPicture)
            return false;
        picture = std::move(turnedPicture);
        *turned = true;
    }
    if (picture->columns < 1 || picture->rows < 1 || picture->columns > size_t(INT32_MAX) ||
        picture->rows > size_t(INT32_MAX))
        return false;

    switch (picture->units)
    {
    case UndefinedResolution:
        image->nXDpi = kDefaultDpi;
        image->nYDpi = kDefaultDpi;
        break;
    default:
        image->nXDpi = DpiFromResolution(picture->x_resolution, picture->units);
        image->nYDpi = DpiFromResolution(picture->y_resolution, picture->units);
        break;
    }

    CountDecodeWork(picture->columns, picture->rows, scans);
    const int format = picture->matte != MagickFalse ? kZQFormatBGRA : kZQFormatBGR;
    if (!ImageAlloc(image, int(picture->columns), int(picture->rows), format))
        return false;
    return ExportInto(picture.get(), image, ChannelMap(format), exception.get());
}

} // namespace

bool ImageLoadFile(_ZQImage* image, const char* path, PictureFileKinds kinds)
{
    return LoadPicture(image, path, kinds, false, nullptr);
}

bool ImageLoadFileUpright(_ZQImage* image, const char* path, bool* turned)
{
    *turned = false;
    return LoadPicture(image, path, PictureFileKinds::JpegPngBmp, true, turned);
}

void SetJpegDecodeSide(int side)
{
    g_nJpegDecodeSide.store(side);
}

// Returns a new library image that the caller must destroy, or null. ConstituteImage copies the
// pixels, so the view can be released before returning.
_Image* ImageToMagick(const _ZQImage* image)
{
    if (!image || (image->nFormat != kZQFormatBGRA && image->nFormat != kZQFormatBGR) ||
        !ImageHasPixels(image) || image->nWidth < 1 || image->nHeight < 1 || !IsPacked(image) ||
        !MagickLibraryReady())
        return nullptr;

    CMagickPtr<ExceptionInfo> exception(AcquireExceptionInfo());
    if (!exception)
        return nullptr;
    CZQMMFView view(image->hStore);
    const void* pixels = view.Get(image->pPixels);
    Image* picture = pixels ? ConstituteImage(size_t(image->nWidth), size_t(image->nHeight),
                                              ChannelMap(image->nFormat), CharPixel, pixels, exception.get())
                            : nullptr;
    view.Release();
    return picture;
}

// dest must already be allocated at width x height in the source's format; the size is checked
// here and the pixel size by ExportInto.
bool ImageZoomMagick(const _ZQImage* src, int width, int height, _ZQImage* dest)
{
    CMagickPtr<Image> picture(ImageToMagick(src));
    if (!picture || dest->nWidth != width || dest->nHeight != height)
        return false;
    CMagickPtr<ExceptionInfo> exception(AcquireExceptionInfo());
    if (!exception)
        return false;
    // Zooming is resizing with the picture's own (default) filter and blur.
    CMagickPtr<Image> zoomed(ResizeImage(picture.get(), size_t(width), size_t(height), picture->filter,
                                         picture->blur, exception.get()));
    if (!zoomed)
        return false;
    return ExportInto(zoomed.get(), dest, ChannelMap(src->nFormat), exception.get());
}

bool ImageResize(_ZQImage* image, int width, int height, _ZQImage* dest)
{
    if (!ImageHasPixels(image) || width < 1 || height < 1)
        return false;

    CPicture copy;
    _ZQImage* src = image;
    if (!dest || dest == image)
    {
        if (width == image->nWidth && height == image->nHeight)
            return true;
        if (!ImageCopy(&copy.image, image))
            return false;
        src = &copy.image;
        dest = image;
    }

    if (width == src->nWidth && height == src->nHeight)
        return ImageCopy(dest, src);

    if (src->nFormat == kZQFormatBGR)
        return ImageAlloc(dest, width, height, kZQFormatBGR) && Resample24(src, dest);
    if (src->nFormat == kZQFormatBGRA)
        return ImageAlloc(dest, width, height, kZQFormatBGRA) && ImageZoomMagick(src, width, height, dest);

    // Other formats go through 24 bits. The conversion runs before the
    // destination is touched: no format but 0 converts to 1, so a refused
    // picture is left as it was.
    CPicture wide;
    if (!ImageConvert(src, kZQFormatBGR, &wide.image))
        return false;
    CPicture scaled;
    if (!ImageAlloc(&scaled.image, width, height, kZQFormatBGR) || !Resample24(&wide.image, &scaled.image))
        return false;
    if (!ImageAlloc(dest, width, height, src->nFormat))
        return false;
    return ImageConvert(&scaled.image, src->nFormat, dest);
}
