/*
 * Walks a script file chunk by chunk and stores what the chunks hold in the attached tracks and
 * content data. AttachTargets must come first, since LoadScript gives FALSE without both targets.
 * ReadChunk picks a reader by tag; a reader that fails leaves its reason in the chunk file, and
 * LoadScript turns that into a problem entry and ends the walk, keeping what earlier chunks
 * stored. When voice chunks are deferred, the open file stays with the loader for their later
 * decoding.
 */
#include "content/script_loader.h"

#include "common/little_endian.h"
#include "content/chunk_file.h"
#include "content/chunk_file_kind.h"
#include "content/content_store.h"
#include "content/temp_load_folders.h"
#include "image/image_magick.h"
#include "platform/stop_request.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <utility>

namespace
{

constexpr DWORD kTrackWeightBytes = sizeof(ScriptTracks::trackWeights);
constexpr size_t kKeyPayloadBytes = 20;
constexpr DWORD kKeyEditFlags = 255;
constexpr int64_t kSampleMaxSide = 1024;

// The memcpy in ReadKeyTrack fills a key from nTime to its end, so the fields from nTime on must
// take exactly the payload's bytes.
static_assert(sizeof(_VXDOMEMKeyEdit) - offsetof(_VXDOMEMKeyEdit, nTime) == kKeyPayloadBytes);

// Reads a fixed-size template from a chunk that must hold it whole; bytes of
// the chunk beyond the template are skipped.
template <typename Template>
BOOL ReadTemplate(CChunkFile& file, const ChunkHeader& header, Template* out, const char* what)
{
    if (header.dwSize < sizeof(Template))
    {
        file.SkipChunk(&header);
        return file.Fail(std::string("is shorter than ") + what);
    }
    return file.ReadChunkData(&header, out, sizeof(Template));
}

} // namespace

CScriptLoader::CScriptLoader() : m_szTempDir{}, m_pTracks(nullptr), m_pData(nullptr), m_emptyTrack0{}
{
}

CScriptLoader::~CScriptLoader()
{
    RemoveTempFolder(m_szTempDir);
}

// m_pTracks is set first because RenewKeyTracks reads it. Both targets stay the caller's; the
// loader only keeps the pointers.
int CScriptLoader::AttachTargets(ScriptTracks* tracks, ContentData* data)
{
    m_pTracks = tracks;
    RenewKeyTracks();
    m_pData = data;
    return 0;
}

BOOL CScriptLoader::LoadScript(const char* path)
{
    m_problems.Clear();
    m_bFileRead = false;
    m_voiceTruncation.reset();
    m_bVoiceDecodedEarly = false;
    m_deferredVoices.clear();
    m_pVoiceFile.reset();
    m_voiceProblems.Clear();
    if (!m_pTracks || !m_pData)
        return FALSE;
    auto pFile = std::make_unique<CChunkFile>();
    CChunkFile& file = *pFile;
    std::string strWhy;
    // The tracks are renewed only after the file proves to be a script, so a wrong path leaves the
    // earlier keys in place.
    if (!OpenChunkFileOfKind(file, path, {ChunkFileKind::Script}, &strWhy))
    {
        m_problems.AddFileProblem(strWhy);
        return FALSE;
    }
    m_bFileRead = true;
    file.SetBudget(m_budget);
    RenewKeyTracks();

    // The file is read to its end; the header's chunk count is not used.
    for (int chunk = 1;; ++chunk)
    {
        m_nChunk = chunk;
        m_nChunkOffset = file.GetPosition();
        const uint64_t left = file.Remaining();
        ChunkHeader header;
        if (!file.ReadChunkHeader(&header))
            break;
        if (StopRequested())
        {
            m_problems.AddChunkProblem(chunk, &header, m_nChunkOffset, "stopped");
            break;
        }
        // A header cut short is still read, as the rest of it were zero.
        if (left < sizeof(header))
            m_problems.AddChunkProblem(chunk, nullptr, m_nChunkOffset, CutHeaderText(left));
        file.ClearFailure();
        if (!ReadChunk(file, header))
        {
            m_problems.AddChunkProblem(chunk, &header, m_nChunkOffset, FailureText(file));
            break;
        }
    }
    // Moving the pointer does not move the chunk file itself, so the budget it has been using
    // carries over to the deferred voices.
    if (!m_deferredVoices.empty())
        m_pVoiceFile = std::move(pFile);
    return TRUE;
}

void CScriptLoader::MakeTempFile(char* name, const char* prefix, const char* extension)
{
    ::MakeTempFile(m_szTempDir, sizeof(m_szTempDir), TempFolderKind::Run, name, prefix, extension);
}

void CScriptLoader::SetMusicPump(BlockPump pump)
{
    m_musicPump = std::move(pump);
}

// Stops at the first track whose New does not give 0 and leaves the later tracks as they are. Does
// nothing while no tracks are attached.
void CScriptLoader::RenewKeyTracks()
{
    if (!m_pTracks)
        return;
    for (CVXDOMemKey& track : m_pTracks->keyTracks)
    {
        if (track.New() != 0)
            break;
    }
}

// An unknown tag is skipped and does not end the walk, while FALSE from a reader does. Key tracks
// are matched by their first two letters alone, in either case, so a tag such as "an9" still goes
// to ReadKeyTrack and fails there.
BOOL CScriptLoader::ReadChunk(CChunkFile& file, const ChunkHeader& header)
{
    const char(&tag)[4] = header.szTag;
    if (ChunkTagIs(tag, "thm"))
        return file.SkipChunk(&header);
    if (ChunkTagIs(tag, "awt"))
        return ReadTrackWeights(file, header);
    if (::strncasecmp(tag, "an", 2) == 0)
        return ReadKeyTrack(file, header);
    if (ChunkTagIs(tag, "exp"))
        return ReadExpressionTemplate(file, header);
    if (ChunkTagIs(tag, "com"))
        return ReadComicTemplate(file, header);
    if (ChunkTagIs(tag, "smp"))
        return ReadSamplePicture(file, header);
    if (ChunkTagIs(tag, "wac"))
        return LoadVoiceTrack(&header, &file);
    return file.SkipChunk(&header);
}

BOOL CScriptLoader::ReadTrackWeights(CChunkFile& file, const ChunkHeader& header)
{
    if (header.dwSize != kTrackWeightBytes)
        return file.Fail("holds " + std::to_string(header.dwSize) + " bytes of track weights, not " +
                         std::to_string(kTrackWeightBytes));
    BYTE weights[kTrackWeightBytes];
    if (!file.ReadChunkData(&header, weights))
        return FALSE;
    // Each weight is a signed little-endian pair: the bytes 9C FF load as 0xFF9C and become -100.
    for (int i = 0; i < kTrackWeightCount; ++i)
        m_pTracks->trackWeights[i] = static_cast<int16_t>(LoadLE16(weights + 2 * i));
    return TRUE;
}

BOOL CScriptLoader::ReadKeyTrack(CChunkFile& file, const ChunkHeader& header)
{
    const char digit = header.szTag[2];
    if (digit < '0' || digit >= '0' + kKeyTrackCount)
        return file.Fail("names no key track 0 to " + std::to_string(kKeyTrackCount - 1));
    const DWORD recordSize = header.dwInfo;
    // A size of 0 would divide by zero below, and one above the limit would overrun the record
    // buffer.
    if (recordSize < 1 || recordSize > kMaxKeyRecordBytes)
        return file.Fail("has key records of " + std::to_string(recordSize) + " bytes (1 to " +
                         std::to_string(kMaxKeyRecordBytes) + ")");
    if (!file.PayloadFits(&header))
    {
        // Counted before the skip moves the file position.
        const uint64_t left = file.Remaining();
        file.SkipChunk(&header);
        return file.Fail("claims " + std::to_string(header.dwSize) + " bytes, but only " +
                         std::to_string(left) + " are left in the file");
    }
    CVXDOMemKey& track = m_pTracks->keyTracks[digit - '0'];
    track.New();

    // With a dwSize of 50 and records of 24 bytes this gives 2, and the seek after the loop steps
    // over the last 2 bytes.
    const DWORD records = header.dwSize / recordSize;
    try
    {
        for (DWORD i = 0; i < records; ++i)
        {
            // A record shorter than the key payload leaves the rest zero.
            BYTE record[kMaxKeyRecordBytes] = {};
            if (file.Read(record, recordSize) == 0)
                return file.Fail("the key records are cut short");
            _VXDOMEMKeyEdit edit{};
            edit.dwFlags = kKeyEditFlags;
            std::memcpy(&edit.nTime, record, kKeyPayloadBytes);
            const int index = track.InsertKey(-1);
            if (index < 0)
                return file.Fail("no room for key " + std::to_string(i));
            track.SetKey(index, &edit);
        }
        // Bytes after the last whole record belong to no key.
        file.Seek(header.dwSize - records * recordSize, CFile::current);
    }
    catch (const CFileException& error)
    {
        // Turned into a chunk failure, so that the walk ends with a reason and LoadScript still
        // returns TRUE.
        return file.Fail("cannot read: " + error.Describe());
    }
    return TRUE;
}

BOOL CScriptLoader::ReadExpressionTemplate(CChunkFile& file, const ChunkHeader& header)
{
    _VXDOMemExpressionTemplate expression{};
    if (!ReadTemplate(file, header, &expression, "an expression template"))
        return FALSE;
    return m_pData->expressions.AddTemplate(&expression) == 0 ? TRUE : file.Fail("no room for the template");
}

BOOL CScriptLoader::ReadComicTemplate(CChunkFile& file, const ChunkHeader& header)
{
    _VXDOMemComicTemplate comic{};
    if (!ReadTemplate(file, header, &comic, "a comic template"))
        return FALSE;
    // Written before the template is added, so the number counts only those already held: the
    // first template gets 0, the third 2.
    StoreLE16(comic.bytes + kComicTemplateIndexOffset, static_cast<uint16_t>(m_pData->comics.GetTotalSize()));
    return m_pData->comics.AddTemplate(&comic) == 0 ? TRUE : file.Fail("no room for the template");
}

BOOL CScriptLoader::ReadSamplePicture(CChunkFile& file, const ChunkHeader& header)
{
    // Only the low 16 bits count, so an info word of 0x00020003 means sample 3.
    const DWORD index = header.dwInfo & kSampleIndexMask;
    if (index >= static_cast<DWORD>(kSampleCount))
        return file.Fail("has sample index " + std::to_string(index) + " (0 to " +
                         std::to_string(kSampleCount - 1) + ")");
    _ZQImage* sample = &m_pData->samples[index];
    if (!file.ReadPicture(&header, sample))
        return FALSE;
    // Sides of 64 bits keep the products below from overflowing, which a 32-bit int would do from
    // a side of 2097152 on.
    const int64_t width = sample->nWidth;
    const int64_t height = sample->nHeight;
    if (width > kSampleMaxSide || height > kSampleMaxSide)
    {
        // The longer side becomes 1024 and the aspect ratio is kept; a side
        // never shrinks below one pixel.
        const int64_t fitWidth = std::clamp<int64_t>(width * kSampleMaxSide / height, 1, kSampleMaxSide);
        // For a picture of 2048 by 512 the width comes to 4096 and is clamped to 1024, while the
        // height comes to 256.
        const int64_t fitHeight = std::clamp<int64_t>(height * kSampleMaxSide / width, 1, kSampleMaxSide);
        ImageResize(sample, static_cast<int>(fitWidth), static_cast<int>(fitHeight), nullptr);
    }
    return TRUE;
}
