#include "image/jpeg_declared_size.h"

namespace
{

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kFirstFrameMarker = 0xC0;
constexpr uint8_t kLastFrameMarker = 0xCF;
// Markers in the frame range that are not frame headers.
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr uint8_t kExtension = 0xC8;
constexpr uint8_t kArithmeticConditioning = 0xCC;
constexpr uint8_t kStartOfScan = 0xDA;
// Markers without a length field.
constexpr uint8_t kTemporary = 0x01;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;
// Frame header: length (2), precision (1), height (2), width (2).
constexpr size_t kFrameFieldBytes = 7;

uint32_t Big16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

bool IsFrameHeader(uint8_t marker)
{
    return marker >= kFirstFrameMarker && marker <= kLastFrameMarker && marker != kHuffmanTables &&
           marker != kExtension && marker != kArithmeticConditioning;
}

} // namespace

bool JpegDeclaredSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height)
{
    if (!data || size < 2 || data[0] != kMarkerPrefix || data[1] != kStartOfImage)
        return false;
    size_t at = 2;
    while (at < size)
    {
        if (data[at] != kMarkerPrefix)
            return false;
        // Any number of fill bytes may precede a marker.
        while (at < size && data[at] == kMarkerPrefix)
            ++at;
        if (at >= size)
            return false;
        const uint8_t marker = data[at++];
        if (marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart))
            continue;
        if (size - at < 2)
            return false;
        const size_t length = Big16(data + at);
        if (length < 2 || length > size - at)
            return false;
        if (IsFrameHeader(marker))
        {
            if (length < kFrameFieldBytes)
                return false;
            *height = Big16(data + at + 3);
            *width = Big16(data + at + 5);
            return *height != 0 && *width != 0;
        }
        // The scan's entropy-coded data has no length; a frame header always
        // comes before it.
        if (marker == kStartOfScan)
            return false;
        at += length;
    }
    return false;
}
