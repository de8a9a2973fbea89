// Reader of chunk files, the layout shared by character model and script
// files: an 8-byte file header, then chunks of a 16-byte header and payload.
// Picture chunks hold raw pixels or an embedded JPEG with an optional mask
// chunk that becomes the picture's alpha.
#pragma once

#include "common/win_types.h"
#include "content/load_budget.h"
#include "image/zq_image.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct ChunkFileHeader
{
    char szTag[4];   // three letters and a zero: "xm0" model, "xs0" script
    int32_t nChunks; // chunks that follow; a picture with its mask counts once
};

struct ChunkHeader
{
    char szTag[4];    // up to three letters, zero-terminated inside the four bytes
    DWORD dwInfo;     // meaning depends on the chunk kind
    DWORD dwSize;     // payload bytes after this header
    DWORD dwReserved; // not read
};
#pragma pack(pop)

static_assert(sizeof(ChunkFileHeader) == 8);
static_assert(offsetof(ChunkFileHeader, nChunks) == 4);
static_assert(sizeof(ChunkHeader) == 16);
static_assert(offsetof(ChunkHeader, dwInfo) == 4);
static_assert(offsetof(ChunkHeader, dwSize) == 8);
static_assert(offsetof(ChunkHeader, dwReserved) == 12);

// Picture chunk info word: bits 31-28 storage, bits 27-24 mask follows.
inline constexpr DWORD kPictureStorageMask = 0xF0000000;
inline constexpr DWORD kPictureStorageRaw = 0x00000000;
inline constexpr DWORD kPictureStorageJpeg = 0x10000000;
inline constexpr DWORD kPictureMaskFlags = 0x0F000000;

// How a loader reads a picture chunk: as JPEG alone (the model's foreground,
// mask and background, and every mask chunk), or as raw pixels unless its
// storage code is JPEG (the other model pictures and the sample pictures).
enum class PictureRead
{
    JpegOnly,
    RawOrJpeg,
};

// Whether a picture chunk read that way is followed by a mask chunk that the
// read consumes: the mask flags are set and the chunk is read as JPEG (any
// storage code but raw for JpegOnly, the JPEG code alone for RawOrJpeg).
bool PictureCarriesMask(const ChunkHeader& header, PictureRead read);

// Width, height and format that precede the pixels of a raw picture.
inline constexpr DWORD kRawPictureHeaderBytes = 12;

// Case-insensitive comparison of a four-byte tag field with name; the field
// is read no further than its four bytes, terminated or not.
bool ChunkTagIs(const char (&tag)[4], const char* name);

class CChunkFile : public CFile
{
public:
    CChunkFile();
    ~CChunkFile() override;

    void SetFilePath(const char* path) override;
    BOOL Open(const char* path, UINT flags, CFileException* error = nullptr) override;
    void Close() override;

    // Opens the file for reading and reads its header. Only a regular file
    // opens, and the open never blocks. A file too short to hold the header,
    // or whose tag field lacks its terminator, gets an empty tag, which no
    // loader accepts.
    BOOL OpenForRead(const char* path);
    // Whether OpenForRead found fewer bytes than a file header.
    bool IsShorterThanHeader() const { return m_bShort; }
    const char* GetTag() const;
    int GetChunkCount() const;

    // Reads the next chunk header, cleared first; TRUE when at least one
    // byte arrived, FALSE at the end of the file or on an error.
    BOOL ReadChunkHeader(ChunkHeader* header);
    // Bytes between the position and the end of the file.
    uint64_t Remaining() const;
    // Reads the payload into destination, which holds at least
    // dwSize bytes. FALSE, with nothing read, when the payload runs past
    // the end of the file.
    BOOL ReadChunkData(const ChunkHeader* header, void* destination);
    // Reads up to capacity bytes of the payload into destination and skips
    // the rest, so the file ends up at the end of the chunk.
    BOOL ReadChunkData(const ChunkHeader* header, void* destination, DWORD capacity);
    // Moves past the payload, at most to the end of the file.
    BOOL SkipChunk(const ChunkHeader* header);
    // Whether the payload fits in what is left of the file.
    BOOL PayloadFits(const ChunkHeader* header) const;

    // Reads a raw or JPEG picture chunk into image. On failure the file is
    // left at the end of the chunk (and of its mask chunk, if it has one).
    BOOL ReadPicture(const ChunkHeader* header, _ZQImage* image);
    // Reads a JPEG picture chunk, and its mask chunk when the header says
    // one follows. Fails for storage code 0.
    BOOL ReadJpegPicture(const ChunkHeader* header, _ZQImage* image);
    // Moves past a picture chunk and the chain of mask chunks it carries,
    // decoding nothing.
    void SkipPicture(const ChunkHeader* header);

    // Why the last failing operation failed, in words (the open, a chunk's
    // payload, a picture); empty when nothing failed since ClearFailure.
    const std::string& GetFailure() const { return m_strFailure; }
    void ClearFailure() { m_strFailure.clear(); }
    // Keeps reason as the failure unless one is already kept; FALSE.
    BOOL Fail(const std::string& reason);

    // What this load may still decode; pictures and masks take their pixels
    // from it before they are decoded.
    void SetBudget(const CLoadBudget& budget) { m_budget = budget; }
    CLoadBudget& Budget() { return m_budget; }

    // Spill-folder file names: a unique reserved name with the given prefix
    // and extension, and the deletion of such a name with its ".tmp" twin.
    void MakeTempFile(char* name, const char* prefix, const char* extension);
    void DeleteTempFile(const char* name);

protected:
    BOOL m_bOpen;
    ChunkFileHeader m_header;
    char m_szTempDir[MAX_PATH];
    bool m_bShort = false;
    std::string m_strFailure;
    CLoadBudget m_budget;

private:
    BOOL ReadRawPicture(const ChunkHeader* header, _ZQImage* image);
    BOOL DecodeJpegPayload(const ChunkHeader* header, _ZQImage* image, const char* what);
    BOOL ReadMaskChain(_ZQImage* image);
    BOOL FailOverPixelBudget();
    void SkipMaskChunk();
};
