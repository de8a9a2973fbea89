// The picture record shared with the player engine, and the operations that
// allocate, release, copy and convert its pixel buffer.
#pragma once

#include "common/win_types.h"
#include "store/zqmmf.h"

#include <cstddef>
#include <cstdint>

// Pixel format codes.
inline constexpr int kZQFormatBGRA = 0; // bytes B, G, R, A; A 255 is opaque
inline constexpr int kZQFormatBGR = 1;  // bytes B, G, R
inline constexpr int kZQFormat565 = 2;  // 16-bit word: R 15-11, G 10-5, B 4-0
inline constexpr int kZQFormatCount = 6;

// Storage modes of wStorage.
inline constexpr int16_t kZQStorageHeap = 0;     // pPixels from new[], owned by the image
inline constexpr int16_t kZQStorageStore = 1;    // buffer in the sample store, owned through hStore
inline constexpr int16_t kZQStorageBorrowed = 2; // pPixels borrowed, never freed or reallocated

// Laid out on 4-byte boundaries as the engine reads it; only pPixels widens
// with the platform's pointer size.
#pragma pack(push, 4)
struct _ZQImage
{
    int32_t nWidth;
    int32_t nHeight;
    uint32_t nBytesPerPixel;
    int32_t nFormat;
    BYTE* pPixels;
    uint32_t nXDpi;
    uint32_t nYDpi;
    uint32_t nPitch;
    int16_t wStorage;
    int16_t wAlignRows;
    ZQMMFHandle hStore;
    int32_t nMapCount;
};
#pragma pack(pop)

inline constexpr std::size_t kZQPtr = sizeof(void*);
static_assert(offsetof(_ZQImage, nWidth) == 0);
static_assert(offsetof(_ZQImage, nHeight) == 4);
static_assert(offsetof(_ZQImage, nBytesPerPixel) == 8);
static_assert(offsetof(_ZQImage, nFormat) == 12);
static_assert(offsetof(_ZQImage, pPixels) == 16);
static_assert(offsetof(_ZQImage, nXDpi) == 16 + kZQPtr);
static_assert(offsetof(_ZQImage, nYDpi) == 20 + kZQPtr);
static_assert(offsetof(_ZQImage, nPitch) == 24 + kZQPtr);
static_assert(offsetof(_ZQImage, wStorage) == 28 + kZQPtr);
static_assert(offsetof(_ZQImage, wAlignRows) == 30 + kZQPtr);
static_assert(offsetof(_ZQImage, hStore) == 32 + kZQPtr);
static_assert(offsetof(_ZQImage, nMapCount) == 36 + kZQPtr);
static_assert(sizeof(_ZQImage) == 40 + kZQPtr);

// Bytes per pixel of a format code 0-5; 0 for any other code.
uint32_t ImageFormatBytes(int format);

// Undoes every map of hStore taken for this image.
void ImageReleaseMaps(_ZQImage* image);

// True when the image has a heap or borrowed buffer or a live store buffer.
bool ImageHasPixels(const _ZQImage* image);

// Sizes the image and gives it a cleared buffer of pitch * height - bpp + 4
// bytes; the same size and format reuses and clears the existing buffer.
bool ImageAlloc(_ZQImage* image, int width, int height, int format);

// Releases the buffer (a borrowed one is only forgotten) and clears the size
// fields; storage mode, row alignment and resolution are kept.
void ImageFree(_ZQImage* image);

// Makes dest a copy of src's size, format and pixels.
bool ImageCopy(_ZQImage* dest, const _ZQImage* src);

// Converts the image to format into dest, or in place when dest is null or
// the image itself. Supported: 0 -> 1, 1 -> 0, 0 or 1 -> 2, and equal formats.
bool ImageConvert(_ZQImage* image, int format, _ZQImage* dest);

// A picture record, cleared, that frees its pixels when it goes out of
// scope: the one owner of a local or member picture.
struct CPicture
{
    _ZQImage image{};
    CPicture() = default;
    ~CPicture() { ImageFree(&image); }
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;
};
