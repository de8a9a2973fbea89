/*
 * Reads a chunk file front to back, turning picture chunks into images and recording in words why
 * an operation failed. A JPEG payload is read into memory, checked, written to a temporary file
 * and decoded from there by name; raw pixels go straight into the image. A mask chunk is
 * recognised by its position after a flagged picture, not by its tag, so most failure paths still
 * move past the payload to keep the next header read aligned. Pixels are charged to the load's
 * budget, before decoding wherever the size is known by then. File exceptions during reads are
 * mostly turned into FALSE results.
 */
#include "content/chunk_file.h"

#include "content/temp_load_folders.h"
#include "image/image_magick.h"
#include "image/jpeg_declared_size.h"
#include "platform/heap.h"
#include "platform/stop_request.h"
#include "store/zqmmf.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace
{

// A mask chunk may itself carry a mask; deeper chains than this are refused.
constexpr int kMaxMaskDepth = 8;

// Removes a spill file and its reserving ".tmp" twin on every way out.
class CSpillFile
{
public:
    // The owner is kept by reference and must outlive this object, since the destructor calls back
    // into it.
    CSpillFile(CChunkFile& owner, const char* prefix, const char* extension) : m_owner(owner)
    {
        // An empty name tells the destructor that there is nothing to delete.
        m_szName[0] = '\0';
        m_owner.MakeTempFile(m_szName, prefix, extension);
    }
    ~CSpillFile()
    {
        if (m_szName[0])
            m_owner.DeleteTempFile(m_szName);
    }
    // A copy would delete the same file a second time.
    CSpillFile(const CSpillFile&) = delete;
    CSpillFile& operator=(const CSpillFile&) = delete;

    const char* Name() const { return m_szName; }

private:
    CChunkFile& m_owner;
    char m_szName[MAX_PATH];
};

// Keeps bits 31-28 in place, so the result compares directly with the kPictureStorage codes:
// 0x11000000 gives 0x10000000.
DWORD Storage(const ChunkHeader* header)
{
    return header->dwInfo & kPictureStorageMask;
}

// Applies the JpegOnly rule, so callers that may hold a raw-read chunk must test the storage code
// themselves, as SkipPicture does.
bool HasMask(const ChunkHeader* header)
{
    return PictureCarriesMask(*header, PictureRead::JpegOnly);
}

// Byte 0 of every mask pixel becomes the alpha of the picture's pixel; both
// are packed, same-sized images and the picture is 32-bit.
void ApplyMask(_ZQImage* picture, const _ZQImage* mask)
{
    // Pixels are reached through views on the images' stores, and both views are released once the
    // copy is done.
    CZQMMFView pictureView(picture->hStore);
    CZQMMFView maskView(mask->hStore);
    auto* out = static_cast<BYTE*>(pictureView.Get(picture->pPixels));
    const auto* in = static_cast<const BYTE*>(maskView.Get(mask->pPixels));
    const size_t count = static_cast<size_t>(picture->nWidth) * static_cast<size_t>(picture->nHeight);
    const size_t outStep = picture->nBytesPerPixel;
    const size_t inStep = mask->nBytesPerPixel;
    // Steps differ when the mask has another pixel size: with a 3-byte mask, pixel 2 reads byte 6
    // and writes byte 2 x 4 + 3 = 11.
    for (size_t k = 0; k < count; ++k)
        out[k * outStep + 3] = in[k * inStep];
    maskView.Release();
    pictureView.Release();
}

} // namespace

bool ChunkTagIs(const char (&tag)[4], const char* name)
{
    // Comparison ends at a zero in both or after four bytes, so a longer name is judged by its
    // first four characters alone.
    return ::strncasecmp(tag, name, sizeof(tag)) == 0;
}

CChunkFile::CChunkFile() : m_bOpen(FALSE), m_header{}, m_szTempDir{}
{
}

// An exception leaving a destructor would end the program, so a failing close is swallowed here.
CChunkFile::~CChunkFile()
{
    try
    {
        Close();
    }
    catch (const CFileException&)
    {
        // Nothing was written through this file; a failing close loses nothing.
    }
}

void CChunkFile::SetFilePath(const char* path)
{
    m_strFileName = path ? path : "";
}

// m_bOpen follows successful opens only; Close relies on it to do nothing on a file that isn't
// open.
BOOL CChunkFile::Open(const char* path, UINT flags, CFileException* error)
{
    const BOOL opened = CFile::Open(path, flags, error);
    if (opened)
        m_bOpen = TRUE;
    return opened;
}

void CChunkFile::Close()
{
    if (!m_bOpen)
        return;
    CFile::Close();
    m_bOpen = FALSE;
}

BOOL CChunkFile::OpenForRead(const char* path)
{
    // Cleared first because Fail keeps the earliest reason, and one from a previous file would
    // hide the new one.
    m_strFailure.clear();
    m_bShort = false;
    CFileException error;
    if (!Open(path, modeRead | shareDenyWrite | typeRegular, &error))
        return Fail(error.Describe());
    try
    {
        Seek(0, begin);
        std::memset(&m_header, 0, sizeof(m_header));
        // A partial header is wiped whole, yet the open still succeeds; callers tell by the empty
        // tag or IsShorterThanHeader.
        if (Read(&m_header, sizeof(m_header)) < sizeof(m_header))
        {
            std::memset(&m_header, 0, sizeof(m_header));
            m_bShort = true;
        }
        else if (!std::memchr(m_header.szTag, '\0', sizeof(m_header.szTag)))
            std::memset(m_header.szTag, 0, sizeof(m_header.szTag));
    }
    catch (const CFileException& readError)
    {
        Close();
        return Fail("cannot read: " + readError.Describe());
    }
    m_bOpen = TRUE;
    return TRUE;
}

BOOL CChunkFile::Fail(const std::string& reason)
{
    // The first reason wins, so the specific cause noted deep in a read isn't replaced by a more
    // general one on the way out.
    if (m_strFailure.empty())
        m_strFailure = reason;
    return FALSE;
}

const char* CChunkFile::GetTag() const
{
    return m_header.szTag;
}

int CChunkFile::GetChunkCount() const
{
    return m_header.nChunks;
}

BOOL CChunkFile::ReadChunkHeader(ChunkHeader* header)
{
    if (!header)
        return FALSE;
    std::memset(header, 0, sizeof(*header));
    try
    {
        // A header cut short by the end of the file is accepted with its missing bytes zero: with
        // 8 bytes left, tag and dwInfo are real and dwSize is 0.
        return Read(header, sizeof(*header)) > 0 ? TRUE : FALSE;
    }
    catch (const CFileException&)
    {
        return FALSE;
    }
}

BOOL CChunkFile::ReadChunkData(const ChunkHeader* header, void* destination)
{
    if (!header)
        return FALSE;
    return ReadChunkData(header, destination, header->dwSize);
}

BOOL CChunkFile::ReadChunkData(const ChunkHeader* header, void* destination, DWORD capacity)
{
    if (!header || !destination)
        return FALSE;
    if (!PayloadFits(header))
    {
        // Taken before SkipChunk, which moves to the end of the file and would make the message
        // say 0.
        const uint64_t left = Remaining();
        SkipChunk(header);
        return Fail("claims " + std::to_string(header->dwSize) + " bytes, but only " + std::to_string(left) +
                    " are left in the file");
    }
    try
    {
        // With dwSize 100 and capacity 60, 60 bytes are read and the seek passes the other 40.
        const DWORD wanted = std::min(header->dwSize, capacity);
        Read(destination, wanted);
        if (wanted < header->dwSize)
            Seek(header->dwSize - wanted, current);
        return TRUE;
    }
    catch (const CFileException& error)
    {
        return Fail("cannot read: " + error.Describe());
    }
}

BOOL CChunkFile::SkipChunk(const ChunkHeader* header)
{
    if (!header)
        return FALSE;
    try
    {
        // Clamped so the position can't pass the end: a chunk claiming 500 bytes with 120 left
        // moves by 120.
        Seek(static_cast<int64_t>(std::min<uint64_t>(header->dwSize, Remaining())), current);
        return TRUE;
    }
    catch (const CFileException&)
    {
        return FALSE;
    }
}

BOOL CChunkFile::PayloadFits(const ChunkHeader* header) const
{
    if (!header)
        return FALSE;
    try
    {
        return header->dwSize <= Remaining() ? TRUE : FALSE;
    }
    catch (const CFileException&)
    {
        return FALSE;
    }
}

bool PictureCarriesMask(const ChunkHeader& header, PictureRead read)
{
    if ((header.dwInfo & kPictureMaskFlags) == 0)
        return false;
    const DWORD storage = header.dwInfo & kPictureStorageMask;
    // Info 0x21000000 carries a mask for JpegOnly, but not for RawOrJpeg, which reads that storage
    // code as raw pixels.
    return read == PictureRead::JpegOnly ? storage != kPictureStorageRaw : storage == kPictureStorageJpeg;
}

BOOL CChunkFile::ReadPicture(const ChunkHeader* header, _ZQImage* image)
{
    if (!header || !image)
        return FALSE;
    // Pixels from an earlier read are freed here, since ReadRawPicture zeroes the structure and
    // would lose them.
    if (ImageHasPixels(image))
        ImageFree(image);
    if (Storage(header) == kPictureStorageJpeg)
        return ReadJpegPicture(header, image);
    return ReadRawPicture(header, image);
}

BOOL CChunkFile::ReadJpegPicture(const ChunkHeader* header, _ZQImage* image)
{
    if (!header || !image)
        return FALSE;
    if (Storage(header) == kPictureStorageRaw)
    {
        SkipChunk(header);
        return Fail("a raw picture where only JPEG is read");
    }
    if (!DecodeJpegPayload(header, image, "picture"))
    {
        // The mask belongs to this picture: consume it so the next read
        // starts on a chunk of its own.
        if (HasMask(header))
            SkipMaskChunk();
        return FALSE;
    }
    if (!HasMask(header))
        return TRUE;
    // If the chain fails, the decoded picture stays in image for its holder to free.
    return ReadMaskChain(image);
}

void CChunkFile::MakeTempFile(char* name, const char* prefix, const char* extension)
{
    ::MakeTempFile(m_szTempDir, sizeof(m_szTempDir), TempFolderKind::Spill, name, prefix, extension);
}

// The leading :: selects the free function; without it this member would call itself endlessly.
void CChunkFile::DeleteTempFile(const char* name)
{
    ::DeleteTempFile(name);
}

BOOL CChunkFile::ReadRawPicture(const ChunkHeader* header, _ZQImage* image)
{
    // Zeroed before anything can throw, because the catch block passes image to ImageFree even
    // when nothing was allocated.
    std::memset(static_cast<void*>(image), 0, sizeof(*image));
    try
    {
        if (header->dwSize < kRawPictureHeaderBytes || header->dwSize > Remaining())
        {
            const uint64_t left = Remaining();
            SkipChunk(header);
            if (header->dwSize > left)
                return Fail("claims " + std::to_string(header->dwSize) + " bytes, but only " +
                            std::to_string(left) + " are left in the file");
            return Fail("too short for a raw picture's size and format");
        }
        int32_t fields[3] = {};
        Read(fields, sizeof(fields));
        const int32_t width = fields[0];
        const int32_t height = fields[1];
        const int32_t format = fields[2];
        // Can't wrap below zero: sizes under 12 were refused above.
        const uint64_t pixelBytes = header->dwSize - kRawPictureHeaderBytes;
        const uint64_t bpp = ImageFormatBytes(format);
        // The chunk must hold every pixel the picture claims, and no more
        // than the buffer takes (its few bytes of slack included).
        bool fits = width > 0 && height > 0 && bpp > 0;
        if (fits)
        {
            const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bpp;
            // For 10 x 10 pixels of 3 bytes, 300 are needed and 300 to 301 accepted; at 4 bytes
            // per pixel the size must match exactly.
            fits = pixelBytes >= needed && pixelBytes <= needed - bpp + 4;
        }
        // The three fields are already read, so each refusal below passes just the pixels to reach
        // the end of the chunk.
        const auto skipPixels = [&] { Seek(static_cast<int64_t>(pixelBytes), current); };
        if (!fits)
        {
            skipPixels();
            return Fail("a raw picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " in format " + std::to_string(format) + " does not match its " +
                        std::to_string(pixelBytes) + " bytes of pixels");
        }
        // Charged before the allocation, so a picture over the budget takes no pixel memory.
        if (!m_budget.TakePixels(static_cast<uint64_t>(width) * static_cast<uint64_t>(height)))
        {
            skipPixels();
            return FailOverPixelBudget();
        }
        if (!ImageAlloc(image, width, height, format) || !ImageHasPixels(image))
        {
            ImageFree(image);
            skipPixels();
            return Fail("no memory for a picture of " + std::to_string(width) + " x " +
                        std::to_string(height));
        }
        CZQMMFView view(image->hStore);
        // Reads the slack bytes too, leaving the file at the end of the chunk. The cast loses
        // nothing, as pixelBytes is below the 32-bit dwSize.
        Read(view.Get(image->pPixels), static_cast<UINT>(pixelBytes));
        view.Release();
        return TRUE;
    }
    catch (const CFileException& error)
    {
        ImageFree(image);
        return Fail("cannot read: " + error.Describe());
    }
}

BOOL CChunkFile::FailOverPixelBudget()
{
    return Fail("the pictures of this file pass the " + std::to_string(m_budget.PixelsCeiling()) +
                " pixels one load decodes");
}

// Serves pictures and masks alike; what only names the kind in the decode error. Any mask chunk
// that follows is left to the caller.
BOOL CChunkFile::DecodeJpegPayload(const ChunkHeader* header, _ZQImage* image, const char* what)
{
    if (StopRequested())
        return Fail("stopped");
    if (!PayloadFits(header))
    {
        const uint64_t left = Remaining();
        SkipChunk(header);
        return Fail("claims " + std::to_string(header->dwSize) + " bytes, but only " + std::to_string(left) +
                    " are left in the file");
    }
    // Errors in making or creating the spill file leave the load; the
    // spill guard still removes what was made.
    CSpillFile spill(*this, "ZQTJM", ".jpg");
    // Declared after spill and so destroyed before it: the file object is gone by the time the
    // name is deleted.
    CFile output(spill.Name(), modeCreate | modeWrite);
    bool sizeTaken = false;
    try
    {
        const HeapBlockPtr payload = AllocHeapBlock(header->dwSize);
        if (!payload)
        {
            // Nothing was read yet, so the payload is passed by hand; the failures after the Read
            // below need no seek.
            Seek(header->dwSize, current);
            return Fail("no memory for a JPEG payload of " + std::to_string(header->dwSize) + " bytes");
        }
        if (Read(payload.get(), header->dwSize) < header->dwSize)
            return Fail("the JPEG payload is cut short");
        const std::string refusal = JpegDecodeRefusal(payload.get(), header->dwSize);
        if (!refusal.empty())
            return Fail(refusal);
        // The frame header tells the size before anything is decoded.
        uint32_t width = 0;
        uint32_t height = 0;
        // If no size can be found, sizeTaken stays false and the budget is charged from the
        // decoded image instead.
        if (JpegDeclaredSize(payload.get(), header->dwSize, &width, &height))
        {
            if (!m_budget.TakePixels(uint64_t{width} * height))
                return FailOverPixelBudget();
            sizeTaken = true;
        }
        // Has its own try because reading and writing throw the same type; the outer handler would
        // blame the chunk file for a failed write.
        try
        {
            output.Write(payload.get(), header->dwSize);
            // Closed before ImageLoadFile opens the same file by name, so the whole payload is
            // there to read.
            output.Close();
        }
        catch (const CFileException& error)
        {
            return Fail(std::string("cannot write the temporary file ") + spill.Name() + ": " +
                        error.Describe());
        }
    }
    catch (const CFileException& error)
    {
        return Fail("cannot read: " + error.Describe());
    }
    if (!ImageLoadFile(image, spill.Name(), PictureFileKinds::JpegOnly))
        return Fail(std::string("the JPEG ") + what + " could not be decoded");
    // Charges only what wasn't charged above, so no picture is counted twice.
    if (!sizeTaken &&
        !m_budget.TakePixels(static_cast<uint64_t>(image->nWidth) * static_cast<uint64_t>(image->nHeight)))
    {
        ImageFree(image);
        return FailOverPixelBudget();
    }
    return TRUE;
}

// Each mask may carry a mask of its own. Only the first level reaches the
// picture (its byte 0 becomes the alpha); a deeper level would only set the
// alpha of the mask above it, which nothing reads. So each deeper level is
// decoded, checked against the size of the level above and freed at once,
// and no more than the picture and two masks are held at any time.
BOOL CChunkFile::ReadMaskChain(_ZQImage* image)
{
    // Declared outside the loop because ApplyMask needs the first mask after the deeper levels are
    // gone.
    CPicture first;
    int width = image->nWidth;
    int height = image->nHeight;
    // A mismatch is only noted, not returned at once, so the rest of the chain is still consumed
    // and the file ends up after its last mask.
    bool sizesMatch = true;
    for (int depth = 0;; ++depth)
    {
        ChunkHeader maskHeader;
        if (!ReadChunkHeader(&maskHeader))
            return Fail("the mask chunk is missing");
        // Depths 0 to 7 are decoded; a ninth mask has its header read, its payload skipped and the
        // picture refused.
        if (depth >= kMaxMaskDepth)
        {
            SkipChunk(&maskHeader);
            return Fail("masks nested deeper than " + std::to_string(kMaxMaskDepth) + " levels");
        }
        if (Storage(&maskHeader) == kPictureStorageRaw)
        {
            SkipChunk(&maskHeader);
            return Fail("a raw mask where only JPEG is read");
        }
        CPicture level;
        _ZQImage* mask = depth == 0 ? &first.image : &level.image;
        if (!DecodeJpegPayload(&maskHeader, mask, "mask"))
        {
            if (HasMask(&maskHeader))
                SkipMaskChunk();
            return FALSE;
        }
        // Each level is compared with the one above: a 100 x 100 picture and mask followed by a 50
        // x 50 mask of that mask fail together.
        sizesMatch = sizesMatch && mask->nWidth == width && mask->nHeight == height;
        width = mask->nWidth;
        height = mask->nHeight;
        if (!HasMask(&maskHeader))
            break;
    }
    if (!sizesMatch)
        return Fail("a mask differs in size from the picture it belongs to");
    // ApplyMask writes byte 3 of every pixel, so the picture must have four bytes per pixel first.
    if (!ImageConvert(image, kZQFormatBGRA, nullptr))
        return Fail("no memory for the picture's alpha");
    ApplyMask(image, &first.image);
    return TRUE;
}

void CChunkFile::SkipPicture(const ChunkHeader* header)
{
    SkipChunk(header);
    // Together the two tests give the RawOrJpeg rule for the picture itself; its masks, read as
    // JPEG alone, need only HasMask.
    bool masked = Storage(header) == kPictureStorageJpeg && HasMask(header);
    // Stops after eight masks, the depth ReadMaskChain decodes, or earlier when no header is left.
    for (int depth = 0; masked && depth < kMaxMaskDepth; ++depth)
    {
        ChunkHeader maskHeader;
        if (!ReadChunkHeader(&maskHeader))
            return;
        SkipChunk(&maskHeader);
        masked = HasMask(&maskHeader);
    }
}

// Passes one chunk, whatever its tag; a missing one is ignored, as the caller is already failing.
void CChunkFile::SkipMaskChunk()
{
    ChunkHeader maskHeader;
    if (ReadChunkHeader(&maskHeader))
        SkipChunk(&maskHeader);
}

uint64_t CChunkFile::Remaining() const
{
    const uint64_t length = GetLength();
    const uint64_t position = GetPosition();
    // The subtraction is unsigned: at position 120 of 100 bytes it would wrap to a huge count, so
    // 0 is returned.
    return position < length ? length - position : 0;
}
