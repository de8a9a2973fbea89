/*
 * Builds a chunk file front to back on a stdio stream, then goes back once to patch the count.
 * Begin must come first, because Finish seeks to a fixed place in the header it writes; the Add
 * calls append chunks, and Finish comes last. The failure flag is sticky: after one failed write
 * the later calls write nothing and Finish returns false.
 */
#include "content/chunk_file_output.h"

#include "common/little_endian.h"
#include "content/chunk_file.h"

#include <cstring>

namespace
{

constexpr long kChunkCountOffset = offsetof(ChunkFileHeader, nChunks);
// Letters of a tag; the fourth byte of the field stays zero.
constexpr size_t kTagLetters = 3;

void StoreTag(char* field, const char* tag)
{
    // Clearing all four bytes first keeps the field terminated: "xm0" is stored as x, m, 0 and a
    // zero byte, and a longer tag is cut to three characters.
    std::memset(field, 0, 4);
    std::memcpy(field, tag, strnlen(tag, kTagLetters));
}

} // namespace

CChunkFileOutput::CChunkFileOutput(FILE* file) : m_pFile(file)
{
}

bool CChunkFileOutput::Begin(const char* tag)
{
    ChunkFileHeader header{};
    StoreTag(header.szTag, tag);
    header.nChunks = 0;
    return WriteBytes(&header, sizeof(header));
}

bool CChunkFileOutput::AddChunk(const char* tag, DWORD info, const void* payload, size_t size, bool counted)
{
    if (!WriteChunkHeader(tag, info, size) || !WriteBytes(payload, size))
        return false;
    if (counted)
        ++m_nChunks;
    return true;
}

bool CChunkFileOutput::AddChunk(const char* tag, DWORD info, const std::vector<uint8_t>& payload,
                                bool counted)
{
    return AddChunk(tag, info, payload.data(), payload.size(), counted);
}

bool CChunkFileOutput::AddRawPicture(const char* tag, DWORD info, int32_t width, int32_t height,
                                     int32_t format, const void* pixels, size_t size)
{
    // The three fields are part of the payload, so 16 pixel bytes give a dwSize of 28. The sum is
    // made in 64 bits so that it cannot wrap before the size check.
    BYTE fields[kRawPictureHeaderBytes];
    StoreLE32(fields, static_cast<uint32_t>(width));
    StoreLE32(fields + 4, static_cast<uint32_t>(height));
    StoreLE32(fields + 8, static_cast<uint32_t>(format));
    if (!WriteChunkHeader(tag, info, uint64_t{kRawPictureHeaderBytes} + size) ||
        !WriteBytes(fields, sizeof(fields)) || !WriteBytes(pixels, size))
        return false;
    ++m_nChunks;
    return true;
}

bool CChunkFileOutput::Finish()
{
    if (m_bFailed)
        return false;
    BYTE count[4];
    StoreLE32(count, static_cast<uint32_t>(m_nChunks));
    // Overwrites the 0 at offset 4, then returns to the end of the stream.
    if (std::fseek(m_pFile, kChunkCountOffset, SEEK_SET) != 0 || std::fwrite(count, 1, 4, m_pFile) != 4 ||
        std::fseek(m_pFile, 0, SEEK_END) != 0 || std::fflush(m_pFile) != 0)
        m_bFailed = true;
    return !m_bFailed;
}

bool CChunkFileOutput::WriteBytes(const void* data, size_t size)
{
    if (m_bFailed)
        return false;
    // An empty payload writes nothing and succeeds, even with a null pointer such as an empty
    // vector may give.
    if (size > 0 && std::fwrite(data, 1, size, m_pFile) != size)
        m_bFailed = true;
    return !m_bFailed;
}

bool CChunkFileOutput::WriteChunkHeader(const char* tag, DWORD info, uint64_t size)
{
    // The payload size is a 32-bit field: a larger payload cannot be stored.
    if (size > UINT32_MAX)
    {
        m_bFailed = true;
        return false;
    }
    ChunkHeader header{};
    StoreTag(header.szTag, tag);
    header.dwInfo = info;
    header.dwSize = static_cast<DWORD>(size);
    header.dwReserved = 0;
    return WriteBytes(&header, sizeof(header));
}
