// Writes chunk files (character models and scripts) to a stream: the 8-byte
// file header, then each chunk's 16-byte header and payload. The chunk count
// in the file header is filled in by Finish, when it is known.
#pragma once

#include "common/win_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class CChunkFileOutput
{
public:
    // Writes to file, which must be open for writing at offset 0, seekable,
    // and outlive this object.
    explicit CChunkFileOutput(FILE* file);

    CChunkFileOutput(const CChunkFileOutput&) = delete;
    CChunkFileOutput& operator=(const CChunkFileOutput&) = delete;

    // The file header: tag (up to three characters: "xm0" model, "xs0"
    // script) and a count of 0 until Finish.
    bool Begin(const char* tag);
    // A chunk of tag (up to three characters), info word and payload. A
    // chunk marked uncounted (the mask chunk after a picture) is left out
    // of the count.
    bool AddChunk(const char* tag, DWORD info, const void* payload, size_t size, bool counted = true);
    bool AddChunk(const char* tag, DWORD info, const std::vector<uint8_t>& payload, bool counted = true);
    // A raw picture chunk: width, height and format, then the pixel bytes.
    bool AddRawPicture(const char* tag, DWORD info, int32_t width, int32_t height, int32_t format,
                       const void* pixels, size_t size);
    // Stores the chunk count in the file header and flushes the stream.
    bool Finish();

    int32_t ChunkCount() const { return m_nChunks; }

private:
    bool WriteBytes(const void* data, size_t size);
    bool WriteChunkHeader(const char* tag, DWORD info, uint64_t size);

    FILE* m_pFile;
    int32_t m_nChunks = 0;
    bool m_bFailed = false;
};
