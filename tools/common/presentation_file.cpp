/*
 * Opens a model or script file, lists its chunks and then loads its content into m_store. Load
 * first runs ReadHeaderAndChunks, which fills m_chunks and sets m_kind, and m_kind then decides
 * between LoadModel and LoadScript, which read the same path with their own loader. Problems from
 * each stage go through SetError, which keeps the first one, and Load succeeds only if there was
 * none. The chunk list and the loaded content are separate results, so the list can be there when
 * loading failed.
 */
#include "tools/common/presentation_file.h"

#include "content/chunk_file.h"
#include "content/chunk_file_kind.h"
#include "platform/debug_output.h"
#include "render/vxdo_mem_templates.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// The names, the tags below and the slots in ModelPicture share one order: index 3 is "eye", tag
// "eye" and pEye. A change to one has to be made in all three.
const char* const kModelPictureNames[kModelPictureCount] = {"foreground", "mask",  "background",
                                                            "eye",        "teeth", "tongue"};
const char* const kModelPictureTags[kModelPictureCount] = {"for", "msk", "bak", "eye", "tee", "ton"};

namespace
{

constexpr DWORD kFileHeaderBytes = sizeof(ChunkFileHeader);
constexpr DWORD kChunkHeaderBytes = sizeof(ChunkHeader);
constexpr DWORD kVoiceFieldBytes = 8; // codec and dataSize

bool TagIs(const ChunkEntry& entry, const char* name)
{
    return ChunkTagIs(entry.szTag, name);
}

// Whether the loader reads this chunk as a picture that carries a mask
// chunk after it; a mask is read as JPEG alone.
bool CarriesMask(ChunkFileKind kind, const ChunkHeader& header, bool bMask)
{
    const std::optional<PictureRead> read =
        bMask ? std::optional<PictureRead>(PictureRead::JpegOnly) : PictureReadOf(kind, header.szTag);
    return read && PictureCarriesMask(header, *read);
}

// Index of the last counted chunk before limit with the given tag, or -1.
int LastChunkTagged(const std::vector<ChunkEntry>& chunks, size_t limit, const char* tag)
{
    int found = -1;
    for (size_t i = 0; i < limit && i < chunks.size(); ++i)
    {
        // Mask chunks are passed over even when their tag matches. Later matches overwrite earlier
        // ones, so the last one stays.
        if (!chunks[i].bMask && TagIs(chunks[i], tag))
            found = static_cast<int>(i);
    }
    return found;
}

} // namespace

_ZQImage* ModelPicture(const FaceModel& model, int index)
{
    _ZQImage* const slots[kModelPictureCount] = {model.pForeground, model.pMask,  model.pBackground,
                                                 model.pEye,        model.pTeeth, model.pTongue};
    // Null stands both for an index out of range and for a picture the model does not have.
    return index >= 0 && index < kModelPictureCount ? slots[index] : nullptr;
}

const char* VoiceCodecName(DWORD codec)
{
    switch (static_cast<VoiceCodecType>(codec))
    {
    case VoiceCodecType::Delta:
        return "delta";
    case VoiceCodecType::Celp:
        return "celp";
    case VoiceCodecType::Music:
        return "aac";
    case VoiceCodecType::Amr:
        return "amr";
    }
    // Values outside the listed codecs end here, so callers must expect null for a codec read from
    // a file.
    return nullptr;
}

bool PictureUsable(const _ZQImage* picture)
{
    return picture && ImageHasPixels(picture) && picture->nWidth > 0 && picture->nHeight > 0;
}

CPresentationFile::CPresentationFile() : m_store(std::make_unique<CContentStore>())
{
    m_store->ResetContent();
    // The loader gets the address of the model inside the store, so the store has to exist first.
    m_modelLoader.AttachModel(&m_store->model);
}

CPresentationFile::~CPresentationFile()
{
    // The script loader was given pointers into the store, so it goes before the store's pictures
    // are released.
    m_scriptLoader.reset();
    m_store->ReleasePictures();
}

bool CPresentationFile::Load(const std::string& path)
{
    m_strPath = path;
    if (!ReadHeaderAndChunks())
        return false;
    // A temporary file the decoders need but cannot make leaves the
    // loaders as an exception.
    try
    {
        if (m_kind == PresentationKind::Model)
            LoadModel();
        else
            LoadScript();
    }
    catch (const CFileException& error)
    {
        // LoadModel sets the flag before its loader runs, so an exception has to take it back.
        m_bLoaded = false;
        SetError("cannot make a temporary file " + error.m_strFileName + ": " + error.Describe());
    }
    // This can be false while m_bLoaded is true: content was loaded, but with a problem.
    return m_strError.empty();
}

const ChunkEntry* CPresentationFile::VoiceChunk() const
{
    const int index = LastChunkTagged(m_chunks, m_chunks.size(), "wac");
    // The pointer leads into m_chunks and holds only while that vector is unchanged.
    return index >= 0 ? &m_chunks[static_cast<size_t>(index)] : nullptr;
}

void CPresentationFile::SetError(const std::string& text)
{
    if (m_strError.empty())
        m_strError = text;
}

bool CPresentationFile::ReadHeaderAndChunks()
{
    // Only a regular file opens, and the open never blocks: a folder or a
    // FIFO is refused at once.
    CChunkFile file;
    std::string strWhy;
    const std::optional<ChunkFileKind> kind =
        OpenChunkFileOfKind(file, m_strPath.c_str(), {ChunkFileKind::Model, ChunkFileKind::Script}, &strWhy);
    // Taken before the kind is tested, so the tag and count are kept for a refused file too.
    m_strTag = file.GetTag();
    m_nHeaderChunks = file.GetChunkCount();
    if (!kind)
    {
        SetError(strWhy);
        return false;
    }
    m_kind = *kind == ChunkFileKind::Model ? PresentationKind::Model : PresentationKind::Script;
    const uint64_t length = file.GetLength();

    // The walk only reads headers and seeks over payloads, each checked
    // against what is left of the file, so no claimed size costs memory.
    // What is wrong with the chunks is the loader's to tell.
    bool nextIsMask = false;
    try
    {
        // The subtraction is unsigned and relies on offset never passing length; the check against
        // left below ensures that for every seek. Trailing bytes too few for a chunk header end
        // the walk.
        for (uint64_t offset = kFileHeaderBytes; length - offset >= kChunkHeaderBytes;
             offset = file.GetPosition())
        {
            ChunkHeader header;
            file.ReadChunkHeader(&header);
            ChunkEntry entry{};
            std::memcpy(entry.szTag, header.szTag, sizeof(entry.szTag));
            entry.dwInfo = header.dwInfo;
            entry.dwSize = header.dwSize;
            entry.nOffset = offset;
            // Whether a chunk is a mask depends on the chunk before it, not on its own tag.
            entry.bMask = nextIsMask;
            nextIsMask = CarriesMask(*kind, header, entry.bMask);
            m_chunks.push_back(entry);
            const uint64_t left = length - file.GetPosition();
            // A chunk that claims more than is left is already in the list, but nothing after it
            // can be located.
            if (header.dwSize > left)
                break;
            // A payload under 8 bytes keeps bVoiceFields false and both fields 0. Otherwise the
            // seek covers only the rest: 100 of 108 bytes.
            if (TagIs(entry, "wac") && !entry.bMask && header.dwSize >= kVoiceFieldBytes)
            {
                BYTE fields[kVoiceFieldBytes];
                file.Read(fields, kVoiceFieldBytes);
                std::memcpy(&m_chunks.back().dwCodec, fields, 4);
                std::memcpy(&m_chunks.back().dwDataSize, fields + 4, 4);
                m_chunks.back().bVoiceFields = true;
                file.Seek(header.dwSize - kVoiceFieldBytes, CFile::current);
            }
            else
            {
                file.Seek(header.dwSize, CFile::current);
            }
        }
    }
    catch (const CFileException& error)
    {
        // A read error keeps the chunks listed so far and still returns true, so the loader runs;
        // this text stays the reported one.
        SetError("cannot read: " + error.Describe());
    }
    return true;
}

void CPresentationFile::LoadModel()
{
    m_bLoaded = true;
    m_modelLoader.LoadModel(m_strPath.c_str());
    SetFirstProblem(m_modelLoader.GetProblems());
}

void CPresentationFile::LoadScript()
{
    m_scriptLoader = std::make_unique<CScriptLoader>();
    m_scriptLoader->AttachTargets(&m_store->tracks, &m_store->data);
    m_bLoaded = m_scriptLoader->LoadScript(m_strPath.c_str()) != FALSE;
    SetFirstProblem(m_scriptLoader->GetProblems());
    // Kept apart from m_strError, so setting it does not by itself make Load fail.
    if (const std::optional<LoadProblem>& cut = m_scriptLoader->GetVoiceTruncation())
        m_strVoiceTruncation = DescribeLoadProblem(*cut);
}

void CPresentationFile::SetFirstProblem(const CLoadProblems& problems)
{
    if (!problems.Empty())
        SetError(DescribeLoadProblem(problems.All().front()));
}
