/*
 * Builds the new model file in memory and writes it out in one go at the end, so an error found
 * while copying leaves the output untouched. The file is read afresh from disk and cut up by the
 * chunk list that was loaded earlier, so the two must describe the same bytes. Old control points
 * are skipped, one new chunk is appended and the header's chunk count is corrected to match.
 */
#include "tools/author/model_copy.h"

#include "common/little_endian.h"
#include "content/chunk_file.h"
#include "tools/common/output_file.h"
#include "tools/common/picture_codec.h"
#include "tools/common/tool_error.h"

#include <cstring>

namespace
{

constexpr size_t kFileHeaderBytes = sizeof(ChunkFileHeader);
constexpr size_t kChunkHeaderBytes = sizeof(ChunkHeader);

// Entries flagged bMask do not count as control points whatever their tag, so they are copied like
// other chunks.
bool IsControlPointChunk(const ChunkEntry& entry)
{
    return !entry.bMask && (ChunkTagIs(entry.szTag, "ctl") || ChunkTagIs(entry.szTag, "ctf"));
}

} // namespace

void WriteModelWithControlPoints(const CPresentationFile& from, const _VXPCControlPoint& record,
                                 const std::string& out)
{
    const ByteBuffer bytes = ReadWholeFile(from.Path());
    if (bytes.size() < kFileHeaderBytes)
        throw CToolError(from.Path(), "too short for a model file");

    ByteBuffer copy(bytes.begin(), bytes.begin() + kFileHeaderBytes);
    int64_t removed = 0;
    DWORD ctfInfo = 0;
    for (const ChunkEntry& entry : from.Chunks())
    {
        // An entry's offset points at its chunk header, with the payload right behind it. Each
        // test subtracts from the file size rather than adding to the offset, so a huge offset or
        // size cannot wrap round and pass.
        if (entry.nOffset > bytes.size() || bytes.size() - entry.nOffset < kChunkHeaderBytes ||
            bytes.size() - entry.nOffset - kChunkHeaderBytes < entry.dwSize)
            throw CToolError(from.Path(), "a chunk runs past the end of the file");
        if (IsControlPointChunk(entry))
        {
            // Overwritten at each "ctf" chunk, so the last one's info word is kept.
            if (ChunkTagIs(entry.szTag, "ctf"))
                ctfInfo = entry.dwInfo;
            ++removed;
            continue;
        }
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(entry.nOffset);
        copy.insert(copy.end(), first, first + static_cast<std::ptrdiff_t>(kChunkHeaderBytes + entry.dwSize));
    }

    BYTE fields[kChunkHeaderBytes] = {'c', 't', 'f', 0};
    StoreLE32(fields + offsetof(ChunkHeader, dwInfo), ctfInfo);
    StoreLE32(fields + offsetof(ChunkHeader, dwSize), static_cast<uint32_t>(sizeof(record)));
    copy.insert(copy.end(), fields, fields + sizeof(fields));
    // The record's bytes go into the file exactly as they lie in memory, so its struct layout is
    // the file layout.
    const auto* payload = reinterpret_cast<const BYTE*>(&record);
    copy.insert(copy.end(), payload, payload + sizeof(record));

    // The header's count loses the chunks left out and gains the new one.
    const int64_t count = static_cast<int32_t>(LoadLE32(copy.data() + offsetof(ChunkFileHeader, nChunks)));
    // A header count of 5 with one "ctl" and one "ctf" chunk removed becomes 5 - 2 + 1 = 4.
    StoreLE32(copy.data() + offsetof(ChunkFileHeader, nChunks), static_cast<uint32_t>(count - removed + 1));
    WriteWholeFile(out, copy);
}
