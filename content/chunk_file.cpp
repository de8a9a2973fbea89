#include "content/chunk_file.h"

#include "store/zqmmf.h"
#include "content/temp_folder.h"
#include "image/image_magick.h"
#include "platform/heap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace
{

// A mask chunk may itself carry a mask; deeper chains than this are refused
// so that a crafted file cannot exhaust the stack.
constexpr int kMaxMaskDepth = 8;

// Removes a spill file and its reserving ".tmp" twin on every way out.
class CSpillFile
{
public:
    CSpillFile(CChunkFile& owner, const char* prefix, const char* extension) : m_owner(owner)
    {
        m_szName[0] = '\0';
        m_owner.MakeTempFile(m_szName, prefix, extension);
    }
    ~CSpillFile()
    {
        if (m_szName[0])
            m_owner.DeleteTempFile(m_szName);
    }
    CSpillFile(const CSpillFile&) = delete;
    CSpillFile& operator=(const CSpillFile&) = delete;

    const char* Name() const { return m_szName; }

private:
    CChunkFile& m_owner;
    char m_szName[MAX_PATH];
};

DWORD Storage(const ChunkHeader* header)
{
    return header->dwInfo & kPictureStorageMask;
}

bool HasMask(const ChunkHeader* header)
{
    return (header->dwInfo & kPictureMaskFlags) != 0;
}

// Byte 0 of every mask pixel becomes the alpha of the picture's pixel; both
// are packed, same-sized images and the picture is 32-bit.
void ApplyMask(_ZQImage* picture, const _ZQImage* mask)
{
    CZQMMFView pictureView(picture->hStore);
    CZQMMFView maskView(mask->hStore);
    auto* out = static_cast<BYTE*>(pictureView.Get(picture->pPixels));
    const auto* in = static_cast<const BYTE*>(maskView.Get(mask->pPixels));
    const size_t count = static_cast<size_t>(picture->nWidth) * static_cast<size_t>(picture->nHeight);
    const size_t outStep = picture->nBytesPerPixel;
    const size_t inStep = mask->nBytesPerPixel;
    for (size_t k = 0; k < count; ++k)
        out[k * outStep + 3] = in[k * inStep];
    maskView.Release();
    pictureView.Release();
}

} // namespace

bool ChunkTagIs(const char (&tag)[4], const char* name)
{
    return ::strncasecmp(tag, name, sizeof(tag)) == 0;
}

CChunkFile::CChunkFile() : m_bOpen(FALSE), m_header{}, m_szTempDir{}
{
}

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
    CFileException error;
    if (!Open(path, modeRead | shareDenyWrite, &error))
        return FALSE;
    try
    {
        Seek(0, begin);
        std::memset(&m_header, 0, sizeof(m_header));
        if (Read(&m_header, sizeof(m_header)) < sizeof(m_header))
            std::memset(&m_header, 0, sizeof(m_header));
        else if (!std::memchr(m_header.szTag, '\0', sizeof(m_header.szTag)))
            std::memset(m_header.szTag, 0, sizeof(m_header.szTag));
    }
    catch (const CFileException&)
    {
        Close();
        return FALSE;
    }
    m_bOpen = TRUE;
    return TRUE;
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
        SkipChunk(header);
        return FALSE;
    }
    try
    {
        const DWORD wanted = std::min(header->dwSize, capacity);
        Read(destination, wanted);
        if (wanted < header->dwSize)
            Seek(header->dwSize - wanted, current);
        return TRUE;
    }
    catch (const CFileException&)
    {
        return FALSE;
    }
}

BOOL CChunkFile::SkipChunk(const ChunkHeader* header)
{
    if (!header)
        return FALSE;
    try
    {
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

BOOL CChunkFile::ReadPicture(const ChunkHeader* header, _ZQImage* image)
{
    if (!header || !image)
        return FALSE;
    if (ImageHasPixels(image))
        ImageFree(image);
    if (Storage(header) == kPictureStorageJpeg)
        return ReadJpegPicture(header, image);
    return ReadRawPicture(header, image);
}

BOOL CChunkFile::ReadJpegPicture(const ChunkHeader* header, _ZQImage* image)
{
    return ReadJpegPicture(header, image, 0);
}

BOOL CChunkFile::ReadJpegPicture(const ChunkHeader* header, _ZQImage* image, int depth)
{
    if (!header || !image)
        return FALSE;
    if (Storage(header) == kPictureStorageRaw)
    {
        SkipChunk(header);
        return FALSE;
    }
    if (!DecodeJpegPayload(header, image))
    {
        // The mask belongs to this picture: consume it so the next read
        // starts on a chunk of its own.
        if (HasMask(header))
            SkipMaskChunk();
        return FALSE;
    }
    if (!HasMask(header))
        return TRUE;
    return ReadMask(image, depth);
}

void CChunkFile::MakeTempFile(char* name, const char* prefix, const char* extension)
{
    ::MakeTempFile(m_szTempDir, sizeof(m_szTempDir), TempFolderKind::Spill, name, prefix, extension);
}

void CChunkFile::DeleteTempFile(const char* name)
{
    ::DeleteTempFile(name);
}

BOOL CChunkFile::ReadRawPicture(const ChunkHeader* header, _ZQImage* image)
{
    std::memset(static_cast<void*>(image), 0, sizeof(*image));
    try
    {
        if (header->dwSize < kRawPictureHeaderBytes || header->dwSize > Remaining())
        {
            SkipChunk(header);
            return FALSE;
        }
        int32_t fields[3] = {};
        Read(fields, sizeof(fields));
        const int32_t width = fields[0];
        const int32_t height = fields[1];
        const int32_t format = fields[2];
        const uint64_t pixelBytes = header->dwSize - kRawPictureHeaderBytes;
        const uint64_t bpp = ImageFormatBytes(format);
        // The chunk must hold every pixel the picture claims, and no more
        // than the buffer takes (its few bytes of slack included).
        bool fits = width > 0 && height > 0 && bpp > 0;
        if (fits)
        {
            const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bpp;
            fits = pixelBytes >= needed && pixelBytes <= needed - bpp + 4;
        }
        if (!fits || !ImageAlloc(image, width, height, format) || !ImageHasPixels(image))
        {
            ImageFree(image);
            Seek(static_cast<int64_t>(pixelBytes), current);
            return FALSE;
        }
        CZQMMFView view(image->hStore);
        Read(view.Get(image->pPixels), static_cast<UINT>(pixelBytes));
        view.Release();
        return TRUE;
    }
    catch (const CFileException&)
    {
        ImageFree(image);
        return FALSE;
    }
}

BOOL CChunkFile::DecodeJpegPayload(const ChunkHeader* header, _ZQImage* image)
{
    // Errors in making or creating the spill file leave the load; the
    // spill guard still removes what was made.
    CSpillFile spill(*this, "ZQTJM", ".jpg");
    CFile output(spill.Name(), modeCreate | modeWrite);
    if (!PayloadFits(header))
    {
        SkipChunk(header);
        return FALSE;
    }
    try
    {
        const HeapBlockPtr payload = AllocHeapBlock(header->dwSize);
        if (!payload)
        {
            Seek(header->dwSize, current);
            return FALSE;
        }
        if (Read(payload.get(), header->dwSize) < header->dwSize)
            return FALSE;
        output.Write(payload.get(), header->dwSize);
        output.Close();
    }
    catch (const CFileException&)
    {
        return FALSE;
    }
    return ImageLoadFile(image, spill.Name(), PictureFileKinds::JpegOnly) ? TRUE : FALSE;
}

BOOL CChunkFile::ReadMask(_ZQImage* image, int depth)
{
    ChunkHeader maskHeader;
    if (!ReadChunkHeader(&maskHeader))
        return FALSE;
    if (depth >= kMaxMaskDepth)
    {
        SkipChunk(&maskHeader);
        return FALSE;
    }
    _ZQImage mask{};
    BOOL applied = FALSE;
    if (ReadJpegPicture(&maskHeader, &mask, depth + 1) && mask.nWidth == image->nWidth &&
        mask.nHeight == image->nHeight && ImageConvert(image, kZQFormatBGRA, nullptr))
    {
        ApplyMask(image, &mask);
        applied = TRUE;
    }
    ImageFree(&mask);
    return applied;
}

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
    return position < length ? length - position : 0;
}
