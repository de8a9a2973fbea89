/*
 * Turns the sample data of a RIFF/WAVE file into mono floats, block by block. Open walks the chunk
 * list, stores the rate, channel count and sample width, and stops with the file at the first data
 * byte. Read carries on from that position and counts m_nDataLeft down, while Sample converts one
 * channel's value at a time. Read divides by the frame size, so it may be called only after Open
 * has returned true, which guarantees a channel count and sample width above zero.
 */
#include "tools/author/lip_sync_wav_reader.h"

#include "render/lip_sync.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The fields of a format chunk up to the bits per sample, and those an
// extensible one adds up to the first two bytes of its subformat GUID.
constexpr uint32_t kFormatBytes = 16;
constexpr uint32_t kExtensibleBytes = 26;
constexpr size_t kSubformatAt = 24;

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

bool CLipSyncWavReader::Open(const std::string& path)
{
    m_strPath = path;
    m_file.reset(std::fopen(path.c_str(), "rb"));
    if (!m_file)
        return false;
    FILE* file = m_file.get();
    uint8_t head[12];
    if (std::fread(head, 1, sizeof head, file) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    for (;;)
    {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk)
            return false;
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            // A data size past the end of the file (a WAV written as a
            // stream) reads to the end.
            m_nDataLeft = size;
            // A data chunk that comes before any format chunk is refused, as its bytes could not
            // be interpreted. On success the file position must stay here for the first Read.
            return haveFormat;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat)
        {
            // The upper bound keeps a damaged size field from causing a huge allocation on the
            // next line.
            if (size < kFormatBytes || size > 1024)
                return false;
            std::vector<uint8_t> format(size);
            if (std::fread(format.data(), 1, size, file) != size)
                return false;
            uint16_t tag = Le16(format.data());
            // An extensible header holds the real format in its subformat, so the tag is replaced
            // before PCM and float are told apart.
            if (tag == kFormatExtensible && size >= kExtensibleBytes)
                tag = Le16(format.data() + kSubformatAt);
            m_nChannels = Le16(format.data() + 2);
            m_nRate = Le32(format.data() + 4);
            const uint16_t bits = Le16(format.data() + 14);
            m_bFloat = tag == kFormatFloat;
            m_nBytes = static_cast<uint16_t>(bits / 8);
            const bool pcm = tag == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floats = m_bFloat && (bits == 32 || bits == 64);
            if ((!pcm && !floats) || m_nChannels == 0 || m_nRate < kLipSyncMinRate ||
                m_nRate > kLipSyncMaxRate)
                return false;
            if (size % 2 != 0 && std::fseek(file, 1, SEEK_CUR) != 0)
                return false;
            haveFormat = true;
            continue;
        }
        // Chunks are padded to an even size.
        if (std::fseek(file, static_cast<long>(size) + static_cast<long>(size % 2), SEEK_CUR) != 0)
            return false;
    }
}

// Converts the sample at p, which must have m_nBytes readable bytes, and for 24-bit samples one
// more in front. Floats go through memcpy because p need not be aligned.
float CLipSyncWavReader::Sample(const uint8_t* p) const
{
    if (m_bFloat)
    {
        if (m_nBytes == 4)
        {
            float v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        double v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v);
    }
    switch (m_nBytes)
    {
    case 1:
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
        // about 0.992.
        return (p[0] - 128) / 128.0f;
    case 2:
        return static_cast<int16_t>(Le16(p)) / 32768.0f;
    case 3:
        // The top byte's sign, shifted down from a 32-bit word.
        return static_cast<float>(static_cast<int32_t>(Le32(p - 1) & 0xFFFFFF00u) / 2147483648.0);
    default:
        return static_cast<float>(static_cast<int32_t>(Le32(p)) / 2147483648.0);
    }
}

size_t CLipSyncWavReader::Read(float* pMono, size_t nMax)
{
    const size_t frameBytes = static_cast<size_t>(m_nChannels) * m_nBytes;
    // Only whole frames are asked for: with 4-byte frames and 10 bytes left, 2 frames are read and
    // the last 2 bytes ignored.
    const size_t frames = static_cast<size_t>(std::min<uint64_t>(nMax, m_nDataLeft / frameBytes));
    if (frames == 0)
        return 0;
    // One spare byte before the samples lets a 24-bit sample be read as the
    // top of a 32-bit word.
    m_block.resize(frames * frameBytes + 1);
    const size_t got = std::fread(m_block.data() + 1, 1, frames * frameBytes, m_file.get());
    if (got < frames * frameBytes && std::ferror(m_file.get()))
        throw CToolError(m_strPath, std::string("cannot read: ") + std::strerror(errno));
    const size_t whole = got / frameBytes;
    // A short read means the file ended before its stated data size, so the rest is dropped and
    // the next call returns 0.
    m_nDataLeft = whole == frames ? m_nDataLeft - got : 0;
    const bool stereo = m_nChannels > 1;
    for (size_t i = 0; i < whole; ++i)
    {
        const uint8_t* frame = m_block.data() + 1 + i * frameBytes;
        pMono[i] = stereo ? 0.5f * (Sample(frame) + Sample(frame + m_nBytes)) : Sample(frame);
    }
    return whole;
}
