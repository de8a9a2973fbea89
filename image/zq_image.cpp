#include "image/zq_image.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace
{

// Indexed by format number, so the order of entries must follow the format constants.
constexpr uint32_t kFormatBytes[kZQFormatCount] = {4, 3, 2, 2, 2, 1};

// The buffer rule leaves room for a 32-bit access at the last pixel: pitch *
// height - bytes per pixel + 4. Larger buffers than this are refused.
constexpr int64_t kMaxBufferBytes = INT32_MAX;

bool ValidFormat(int format)
{
    return format >= 0 && format < kZQFormatCount;
}

// Works in 64 bits so a large width cannot wrap before the caller checks the limit. Alignment
// rounds up to a multiple of 4: 5 pixels of 3 bytes give 15, which becomes 16.
int64_t RowPitch(int width, uint32_t bytesPerPixel, bool alignRows)
{
    int64_t pitch = int64_t{width} * bytesPerPixel;
    if (alignRows)
        pitch = (pitch + 3) & ~int64_t{3};
    return pitch;
}

// Pixel memory of an image for the lifetime of the holder: the mapped store
// buffer, or pPixels for a heap or borrowed image.
class CImagePixels
{
public:
    explicit CImagePixels(const _ZQImage* image)
        : m_view(image->hStore), m_pBits(static_cast<BYTE*>(m_view.Get(image->pPixels)))
    {
    }
    ~CImagePixels() { m_view.Release(); }
    // A copy would release the same view a second time.
    CImagePixels(const CImagePixels&) = delete;
    CImagePixels& operator=(const CImagePixels&) = delete;

    BYTE* Get() const { return m_pBits; }

private:
    // Must stay declared before m_pBits, whose initialiser already calls Get on it.
    CZQMMFView m_view;
    BYTE* m_pBits;
};

void BgraToBgr(const BYTE* s, BYTE* d)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

void BgrToBgra(const BYTE* s, BYTE* d)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
}

// Reads just the first three bytes, so it serves BGR and BGRA sources alike. Blue 8, green 128,
// red 255 give 0x0001 | 0x0400 | 0xF800 = 0xFC01.
void BgrTo565(const BYTE* s, BYTE* d)
{
    const WORD word = static_cast<WORD>(((s[2] & 0xF8) << 8) | ((s[1] & 0xFC) << 3) | (s[0] >> 3));
    std::memcpy(d, &word, sizeof(word));
}

enum class Rule
{
    None,
    BgraToBgr,
    BgrToBgra,
    To565,
};

Rule FindRule(int from, int to)
{
    if (from == kZQFormatBGRA && to == kZQFormatBGR)
        return Rule::BgraToBgr;
    if (from == kZQFormatBGR && to == kZQFormatBGRA)
        return Rule::BgrToBgra;
    if ((from == kZQFormatBGRA || from == kZQFormatBGR) && to == kZQFormat565)
        return Rule::To565;
    return Rule::None;
}

// Steps by each picture's own pitch and pixel size, so the two may differ in row padding. Padding
// bytes in the target are not written and keep the zeroes from ImageAlloc.
template <void (*Pixel)(const BYTE*, BYTE*)>
void ConvertRows(const _ZQImage* src, const BYTE* s, const _ZQImage* dst, BYTE* d)
{
    for (int y = 0; y < src->nHeight; ++y)
    {
        const BYTE* sp = s + size_t(y) * src->nPitch;
        BYTE* dp = d + size_t(y) * dst->nPitch;
        for (int x = 0; x < src->nWidth; ++x)
        {
            Pixel(sp, dp);
            sp += src->nBytesPerPixel;
            dp += dst->nBytesPerPixel;
        }
    }
}

// Zeroes the first bytes of the picture's pixel buffer; false when the
// buffer cannot be reached.
bool ClearPixels(_ZQImage* image, size_t bytes)
{
    CImagePixels pixels(image);
    if (!pixels.Get())
        return false;
    std::memset(pixels.Get(), 0, bytes);
    return true;
}

} // namespace

uint32_t ImageFormatBytes(int format)
{
    return ValidFormat(format) ? kFormatBytes[format] : 0;
}

void ImageReleaseMaps(_ZQImage* image)
{
    while (image->nMapCount > 0)
    {
        --image->nMapCount;
        ZQMMF_Unmap(image->hStore);
    }
}

// Tells whether a buffer is recorded, without mapping it; getting the pixels of a store can still
// fail afterwards.
bool ImageHasPixels(const _ZQImage* image)
{
    return image->pPixels != nullptr || (image->wStorage == kZQStorageStore && image->hStore > kZQMMFNoStore);
}

bool ImageAlloc(_ZQImage* image, int width, int height, int format)
{
    if (!ValidFormat(format))
        return false;
    // Counted maps refer to the current buffer, so they are dropped before it is cleared or
    // replaced.
    ImageReleaseMaps(image);

    // Reuse needs a buffer: after a failed allocation the size fields already
    // describe the new size while no buffer exists.
    if (width == image->nWidth && height == image->nHeight && format == image->nFormat &&
        ImageHasPixels(image))
    {
        // A borrowed picture can succeed only through this branch, since its memory cannot be
        // resized.
        const int64_t size = int64_t{image->nPitch} * image->nHeight;
        return size >= 1 && ClearPixels(image, size_t(size));
    }

    if (image->wStorage == kZQStorageBorrowed)
        return false;
    const uint32_t bytesPerPixel = kFormatBytes[format];
    const int64_t pitch = RowPitch(width, bytesPerPixel, image->wAlignRows != 0);
    // For 2 x 2 BGR without alignment the pitch is 6 and the size 12 - 3 + 4 = 13.
    const int64_t size = pitch * height - bytesPerPixel + 4;
    // Tested before any field changes, so a refused size leaves the old description and buffer in
    // place.
    if (width < 0 || height < 0 || pitch > UINT32_MAX || size > kMaxBufferBytes)
        return false;

    image->nWidth = width;
    image->nHeight = height;
    image->nFormat = format;
    image->nBytesPerPixel = bytesPerPixel;
    image->nPitch = static_cast<uint32_t>(pitch);

    if (image->wStorage == kZQStorageStore)
    {
        if (image->hStore != 0)
            ZQMMF_Free(&image->hStore);
        if (size <= 0 || !ZQMMF_Alloc(static_cast<DWORD>(size), &image->hStore))
            return false;
    }
    else
    {
        delete[] image->pPixels;
        // Cleared at once, so a failure below leaves no pointer to freed memory.
        image->pPixels = nullptr;
        if (size <= 0)
            return false;
        image->pPixels = new (std::nothrow) BYTE[size_t(size)];
        if (!image->pPixels)
            return false;
    }
    return ClearPixels(image, size_t(size));
}

// Borrowed pixels are merely forgotten, not freed. The storage kind and row alignment are kept, so
// a later ImageAlloc works the same way.
void ImageFree(_ZQImage* image)
{
    ImageReleaseMaps(image);
    image->nWidth = 0;
    image->nHeight = 0;
    image->nBytesPerPixel = 0;
    image->nFormat = 0;
    if (image->wStorage != kZQStorageBorrowed)
    {
        if (image->hStore > kZQMMFNoStore)
            ZQMMF_Free(&image->hStore);
        else
            delete[] image->pPixels;
    }
    image->pPixels = nullptr;
    image->nPitch = 0;
}

bool ImageCopy(_ZQImage* dest, const _ZQImage* src)
{
    if (dest == src)
        return true;
    if (!ImageAlloc(dest, src->nWidth, src->nHeight, src->nFormat))
        return false;

    CImagePixels from(src);
    CImagePixels to(dest);
    if (!from.Get() || !to.Get())
        return false;
    // Rows are copied singly because dest's pitch follows its own alignment setting and may differ
    // from the source's.
    const size_t rowBytes = size_t(src->nWidth) * src->nBytesPerPixel;
    for (int y = 0; y < src->nHeight; ++y)
        std::memcpy(to.Get() + size_t(y) * dest->nPitch, from.Get() + size_t(y) * src->nPitch, rowBytes);
    return true;
}

bool ImageConvert(_ZQImage* image, int format, _ZQImage* dest)
{
    if (!ImageHasPixels(image) || !ValidFormat(format))
        return false;

    const bool inPlace = !dest || dest == image;
    if (format == image->nFormat)
        return inPlace ? true : ImageCopy(dest, image);
    // The rule is known before anything is allocated, so a conversion that
    // does not exist leaves the picture (and dest) as they were.
    const Rule rule = FindRule(image->nFormat, format);
    if (rule == Rule::None)
        return false;

    CPicture temp;
    const _ZQImage* src = image;
    if (inPlace)
    {
        if (!ImageCopy(&temp.image, image))
            return false;
        src = &temp.image;
        dest = image;
    }
    if (!ImageAlloc(dest, src->nWidth, src->nHeight, format))
        return false;

    CImagePixels from(src);
    CImagePixels to(dest);
    if (!from.Get() || !to.Get())
        return false;
    switch (rule)
    {
    case Rule::BgraToBgr:
        ConvertRows<BgraToBgr>(src, from.Get(), dest, to.Get());
        break;
    case Rule::BgrToBgra:
        ConvertRows<BgrToBgra>(src, from.Get(), dest, to.Get());
        break;
    default:
        ConvertRows<BgrTo565>(src, from.Get(), dest, to.Get());
        break;
    }
    return true;
}
