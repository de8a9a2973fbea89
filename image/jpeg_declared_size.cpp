/*
 * Walks a JPEG byte buffer from marker to marker by the segments' own length fields, so nothing is
 * decoded and no state is kept between calls. JpegDeclaredSize stops at the first frame header.
 * ReadJpegStreamFacts goes on through the scans, with SkipEntropyData finding the marker after a
 * scan's unmeasured data, and JpegDecodeRefusal turns those facts into a message. Bounds are
 * checked before bytes are read, so a cut-short stream ends a walk rather than overrunning it.
 */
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
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStuffedZero = 0x00;
// Frame markers from here on code with arithmetic coding.
constexpr uint8_t kFirstArithmeticFrame = 0xC9;
// The last two also lie in the arithmetic range, so a 0xCA frame sets both bProgressive and
// bArithmetic.
constexpr uint8_t kProgressiveFrames[] = {0xC2, 0xC6, 0xCA, 0xCE};
// Markers without a length field.
constexpr uint8_t kTemporary = 0x01;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;
// Frame header: length (2), precision (1), height (2), width (2).
constexpr size_t kFrameFieldBytes = 7;

// Most significant byte first: 0x0F 0xA0 gives 4000. The caller must have checked that two bytes
// are there.
uint32_t Big16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

bool IsFrameHeader(uint8_t marker)
{
    return marker >= kFirstFrameMarker && marker <= kLastFrameMarker && marker != kHuffmanTables &&
           marker != kExtension && marker != kArithmeticConditioning;
}

bool IsProgressive(uint8_t marker)
{
    for (const uint8_t progressive : kProgressiveFrames)
    {
        if (marker == progressive)
            return true;
    }
    return false;
}

// The offset of the marker after the entropy-coded data at data[at]: the
// first 0xFF not followed by a stuffed zero or a restart marker.
size_t SkipEntropyData(const uint8_t* data, size_t size, size_t at)
{
    // A marker takes two bytes, so a lone last byte cannot be one; the returned size then ends the
    // caller's loop.
    while (at + 1 < size)
    {
        if (data[at] == kMarkerPrefix)
        {
            const uint8_t next = data[at + 1];
            if (next != kStuffedZero && next != kMarkerPrefix &&
                (next < kFirstRestart || next > kLastRestart))
                return at;
            // In a run of 0xFF the last one belongs to the marker, so the step is a single byte:
            // FF FF D9 returns the offset of the second FF.
            at += next == kMarkerPrefix ? 1 : 2;
            continue;
        }
        ++at;
    }
    return size;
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
        // The length counts its own two bytes, so less than 2 is malformed, and adding it to the
        // offset lands on the next marker.
        const size_t length = Big16(data + at);
        if (length < 2 || length > size - at)
            return false;
        if (IsFrameHeader(marker))
        {
            // With this and the check against the remaining bytes, offsets 3 to 6, where height
            // and width lie, are inside the buffer.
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

// Damage after the frame header ends the walk but keeps the facts gathered so far, so a truncated
// picture can still be judged.
bool ReadJpegStreamFacts(const uint8_t* data, size_t size, JpegStreamFacts* facts)
{
    *facts = {};
    if (!data || size < 2 || data[0] != kMarkerPrefix || data[1] != kStartOfImage)
        return false;
    bool framed = false;
    size_t at = 2;
    while (at < size && data[at] == kMarkerPrefix)
    {
        while (at < size && data[at] == kMarkerPrefix)
            ++at;
        if (at >= size)
            break;
        const uint8_t marker = data[at++];
        // Bytes after the end of the image, such as an appended second picture, add no scans.
        if (marker == kEndOfImage)
            break;
        if (marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart))
            continue;
        if (size - at < 2)
            break;
        const size_t length = Big16(data + at);
        if (length < 2 || length > size - at)
            break;
        // The first frame header wins; a later one is stepped over like another segment.
        if (IsFrameHeader(marker) && !framed && length >= kFrameFieldBytes)
        {
            framed = true;
            facts->nHeight = Big16(data + at + 3);
            facts->nWidth = Big16(data + at + 5);
            facts->bArithmetic = marker >= kFirstArithmeticFrame;
            facts->bProgressive = IsProgressive(marker);
        }
        // The scan's header must be passed first, as entropy-coded data starts right behind it.
        at += length;
        if (marker == kStartOfScan)
        {
            if (!framed)
                return false;
            ++facts->nScans;
            at = SkipEntropyData(data, size, at);
        }
    }
    return framed;
}

// Empty also covers a stream that could not be read, so it does not prove that the bytes are a
// JPEG.
std::string JpegDecodeRefusal(const uint8_t* data, size_t size)
{
    JpegStreamFacts facts;
    if (!ReadJpegStreamFacts(data, size, &facts))
        return {};
    if (facts.bProgressive && facts.nScans > kMaxJpegScans)
        return "a progressive JPEG of " + std::to_string(facts.nScans) + " scans (at most " +
               std::to_string(kMaxJpegScans) + " are decoded)";
    // The bound grows with the stream: 4000 x 4000 is 16,000,000 pixels and needs at least 16,000
    // bytes.
    const uint64_t pixels = uint64_t{facts.nWidth} * facts.nHeight;
    if (facts.bArithmetic && pixels > kMaxArithmeticPixelsPerByte * size)
        return "an arithmetic-coded JPEG of " + std::to_string(facts.nWidth) + " x " +
               std::to_string(facts.nHeight) + " in " + std::to_string(size) + " bytes (at most " +
               std::to_string(kMaxArithmeticPixelsPerByte) + " pixels a byte are decoded)";
    return {};
}
