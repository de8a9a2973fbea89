/*
 * Loads a model or script file and explains what is wrong with it. ReadHeaderAndChunks first walks
 * the file on its own, recording an entry for each chunk; then the model or script loader reads
 * the same file into the content store. Afterwards the recorded chunks are compared with what
 * reached the store, to name the chunk that failed. These steps share m_chunks and m_strError,
 * which Load does not clear, so an object serves for one Load.
 */
#include "tools/presentation_file.h"

#include "content/chunk_file.h"
#include "engine/vxdo_mem_templates.h"
#include "platform/debug_output.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

// The names, the tags below and the slots in ModelPicture share one index order; LoadModel uses
// the same index for all three, so a change to one must be made in the others.
const char* const kModelPictureNames[kModelPictureCount] = {"foreground", "mask",  "background",
                                                            "eye",        "teeth", "tongue"};
const char* const kModelPictureTags[kModelPictureCount] = {"for", "msk", "bak", "eye", "tee", "ton"};

namespace
{

constexpr DWORD kFileHeaderBytes = sizeof(ChunkFileHeader);
constexpr DWORD kChunkHeaderBytes = sizeof(ChunkHeader);
constexpr DWORD kVoiceFieldBytes = 8; // codec and dataSize
constexpr DWORD kVoiceHeaderBytes = sizeof(VoiceTrackHeader);
constexpr DWORD kTrackWeightBytes = sizeof(ScriptTracks::trackWeights);

std::string OffsetText(uint64_t offset)
{
    return "at offset " + std::to_string(offset);
}

// A tag that fills all four characters has no terminating zero, so the length is bounded by the
// array.
std::string TagText(const char (&tag)[4])
{
    return std::string(tag, strnlen(tag, sizeof(tag)));
}

std::string ChunkName(const ChunkEntry& entry)
{
    return "chunk \"" + TagText(entry.szTag) + "\" " + OffsetText(entry.nOffset);
}

bool TagIs(const ChunkEntry& entry, const char* name)
{
    return ChunkTagIs(entry.szTag, name);
}

DWORD Storage(const ChunkEntry& entry)
{
    return entry.dwInfo & kPictureStorageMask;
}

// Whether the loader reads this chunk as a picture that carries a mask
// chunk after it: JPEG-only slots take any non-zero storage code as JPEG,
// the others only code 1.
bool CarriesMask(PresentationKind kind, const ChunkEntry& entry)
{
    if ((entry.dwInfo & kPictureMaskFlags) == 0)
        return false;
    // A mask chunk is tested like a JPEG-only slot, so a mask with mask flags of its own announces
    // yet another mask.
    if (entry.bMask || (kind == PresentationKind::Model &&
                        (TagIs(entry, "for") || TagIs(entry, "msk") || TagIs(entry, "bak"))))
        return Storage(entry) != kPictureStorageRaw;
    const bool picture = kind == PresentationKind::Model
                             ? TagIs(entry, "eye") || TagIs(entry, "tee") || TagIs(entry, "ton")
                             : TagIs(entry, "smp");
    return picture && Storage(entry) == kPictureStorageJpeg;
}

// Index of the last counted chunk before limit with the given tag, or -1.
int LastChunkTagged(const std::vector<ChunkEntry>& chunks, size_t limit, const char* tag)
{
    // The scan does not stop at the first match, so the last of several duplicates wins. Masks are
    // skipped because they belong to the picture before them, whatever their tag says.
    int found = -1;
    for (size_t i = 0; i < limit && i < chunks.size(); ++i)
    {
        if (!chunks[i].bMask && TagIs(chunks[i], tag))
            found = static_cast<int>(i);
    }
    return found;
}

// Why the script loader stops at this chunk before reading anything that
// could tell, or empty when its header is acceptable.
std::string ScriptHeaderProblem(const ChunkEntry& entry)
{
    const std::string name = ChunkName(entry);
    if (TagIs(entry, "thm"))
        return {};
    if (TagIs(entry, "awt"))
        return entry.dwSize == kTrackWeightBytes
                   ? std::string()
                   : name + " holds " + std::to_string(entry.dwSize) + " bytes of track weights, not 8";
    if (::strncasecmp(entry.szTag, "an", 2) == 0)
    {
        // The third character is the track number: "an3" gives '3'. A bare "an" gives the
        // terminating zero, which falls below '0' and is refused.
        const char digit = entry.szTag[2];
        if (digit < '0' || digit >= '0' + kKeyTrackCount)
            return name + " names no key track 0 to 5";
        if (entry.dwInfo < 1 || entry.dwInfo > kMaxKeyRecordBytes)
            return name + " has key records of " + std::to_string(entry.dwInfo) + " bytes (1 to 256)";
        return {};
    }
    if (TagIs(entry, "exp") && entry.dwSize < sizeof(_VXDOMemExpressionTemplate))
        return name + " is shorter than an expression template";
    if (TagIs(entry, "com") && entry.dwSize < sizeof(_VXDOMemComicTemplate))
        return name + " is shorter than a comic template";
    if (TagIs(entry, "smp") && (entry.dwInfo & kSampleIndexMask) >= static_cast<DWORD>(kSampleCount))
        return name + " has sample index " + std::to_string(entry.dwInfo & kSampleIndexMask) + " (0 to 255)";
    if (TagIs(entry, "wac"))
    {
        // The sum is made in 64 bits. In 32 bits a data size of 4294967295 would wrap round to one
        // less than the header size and could match a tiny chunk.
        if (!entry.bVoiceFields || uint64_t{entry.dwDataSize} + kVoiceHeaderBytes != entry.dwSize)
            return name + ": the voice chunk's size does not match its data size";
        if (!VoiceCodecName(entry.dwCodec))
            return "unknown voice codec " + std::to_string(entry.dwCodec);
    }
    // Tags without a rule above count as acceptable.
    return {};
}

// The decoders' own explanations go to the debugger output; while this
// object lives the last one is kept, to explain a voice track that did not
// decode.
class CDebugTextCapture
{
public:
    CDebugTextCapture()
        : m_previous(SetDebugOutputSink([this](const char* text) { m_strLast = text ? text : ""; }))
    {
    }
    ~CDebugTextCapture() { SetDebugOutputSink(m_previous); }
    // The installed sink holds this object's address, so a copy or move would leave it writing to
    // the wrong place.
    CDebugTextCapture(const CDebugTextCapture&) = delete;
    CDebugTextCapture& operator=(const CDebugTextCapture&) = delete;

    const std::string& Last() const { return m_strLast; }

private:
    // Must stay declared before m_previous, whose initialiser installs the sink that writes to
    // this string.
    std::string m_strLast;
    DebugOutputSink m_previous;
};

} // namespace

_ZQImage* ModelPicture(const FaceModel& model, int index)
{
    _ZQImage* const slots[kModelPictureCount] = {model.pForeground, model.pMask,  model.pBackground,
                                                 model.pEye,        model.pTeeth, model.pTongue};
    return index >= 0 && index < kModelPictureCount ? slots[index] : nullptr;
}

// Returns null for an unknown code, which ScriptHeaderProblem uses as its test.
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
    return nullptr;
}

bool PictureUsable(const _ZQImage* picture)
{
    return picture && ImageHasPixels(picture) && picture->nWidth > 0 && picture->nHeight > 0;
}

CPresentationFile::CPresentationFile() : m_store(std::make_unique<CContentStore>())
{
    m_store->ResetContent();
    m_modelLoader.AttachModel(&m_store->model);
}

CPresentationFile::~CPresentationFile()
{
    // The script loader was given addresses inside the store, so it goes before the store's
    // pictures are released.
    m_scriptLoader.reset();
    m_store->ReleasePictures();
}

// False does not mean that nothing was loaded: a damaged file can leave usable content along with
// an error text, and m_bLoaded tells that apart.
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
        m_bLoaded = false;
        SetError("cannot make a temporary file " + error.m_strFileName + ": " + error.Describe());
    }
    return m_strError.empty();
}

// The pointer leads into m_chunks and is null when there is no voice chunk.
const ChunkEntry* CPresentationFile::VoiceChunk() const
{
    const int index = LastChunkTagged(m_chunks, m_chunks.size(), "wac");
    return index >= 0 ? &m_chunks[static_cast<size_t>(index)] : nullptr;
}

// The first error stays, so callers report the most specific cause first and general ones last.
// Empty text changes nothing, which lets LoadScript pass on the result of ScriptHeaderProblem
// unchecked.
void CPresentationFile::SetError(const std::string& text)
{
    if (m_strError.empty())
        m_strError = text;
}

// Returns false only when the file is not worth giving to a loader. Damage found during the chunk
// walk sets the error but still returns true, so the loader can get what is readable.
bool CPresentationFile::ReadHeaderAndChunks()
{
    // The reader opens anything that opens; a folder or a device would
    // only fail or block later.
    struct stat info = {};
    if (::stat(m_strPath.c_str(), &info) != 0)
    {
        SetError(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        SetError("not a regular file");
        return false;
    }

    CChunkFile file;
    if (!file.OpenForRead(m_strPath.c_str()))
    {
        SetError("cannot open for reading");
        return false;
    }
    m_strTag = file.GetTag();
    m_nHeaderChunks = file.GetChunkCount();
    const uint64_t length = file.GetLength();
    if (length < kFileHeaderBytes)
    {
        SetError("too short for a model or script file");
        return false;
    }
    if (::strcasecmp(m_strTag.c_str(), "xm0") == 0)
        m_kind = PresentationKind::Model;
    else if (::strcasecmp(m_strTag.c_str(), "xs0") == 0)
        m_kind = PresentationKind::Script;
    else
    {
        SetError(m_strTag.empty() ? "not a model or script file"
                                  : "not a model or script file (file tag \"" + m_strTag + "\")");
        return false;
    }

    // The walk only reads headers and seeks over payloads, each checked
    // against what is left of the file, so no claimed size costs memory.
    bool nextIsMask = false;
    try
    {
        // Each turn must leave the position at the end of the payload, as that becomes the next
        // offset. The condition also keeps length - offset from going below zero.
        for (uint64_t offset = kFileHeaderBytes; offset < length; offset = file.GetPosition())
        {
            if (length - offset < kChunkHeaderBytes)
            {
                SetError("the chunk header " + OffsetText(offset) + " is cut short");
                break;
            }
            ChunkHeader header;
            file.ReadChunkHeader(&header);
            ChunkEntry entry{};
            std::memcpy(entry.szTag, header.szTag, sizeof(entry.szTag));
            entry.dwInfo = header.dwInfo;
            entry.dwSize = header.dwSize;
            entry.nOffset = offset;
            entry.bMask = nextIsMask;
            // Worked out for each chunk, masks included, because only the chunk before tells
            // whether the next one is a mask.
            nextIsMask = CarriesMask(m_kind, entry);
            const uint64_t left = length - file.GetPosition();
            // The entry is kept so that the chunk still shows in the list, but the walk ends: a
            // chunk claiming 500 bytes with 120 left gives no place to look for the next header.
            if (header.dwSize > left)
            {
                m_chunks.push_back(entry);
                SetError(ChunkName(entry) + " claims " + std::to_string(header.dwSize) + " bytes, but only " +
                         std::to_string(left) + " are left in the file");
                break;
            }
            // Only the first 8 bytes are read and the rest is skipped: a payload of 100 bytes is 8
            // read and 92 sought, ending where the plain seek would. A shorter voice chunk leaves
            // bVoiceFields unset, which ScriptHeaderProblem reports.
            if (TagIs(entry, "wac") && !entry.bMask && header.dwSize >= kVoiceFieldBytes)
            {
                BYTE fields[kVoiceFieldBytes];
                file.Read(fields, kVoiceFieldBytes);
                std::memcpy(&entry.dwCodec, fields, 4);
                std::memcpy(&entry.dwDataSize, fields + 4, 4);
                entry.bVoiceFields = true;
                file.Seek(header.dwSize - kVoiceFieldBytes, CFile::current);
            }
            else
            {
                file.Seek(header.dwSize, CFile::current);
            }
            m_chunks.push_back(entry);
        }
    }
    catch (const CFileException& error)
    {
        // Chunks recorded before the failure stay in the list.
        SetError("cannot read: " + error.Describe());
    }
    return true;
}

void CPresentationFile::LoadModel()
{
    // Set before the loader runs, so a model read only in part still counts as loaded; Load takes
    // it back if an exception gets out.
    m_bLoaded = true;
    const BOOL loaded = m_modelLoader.LoadModel(m_strPath.c_str());

    // The loader reads the number of chunks the header gives, a picture
    // with its mask counting once.
    size_t read = 0;
    int32_t counted = 0;
    // Finds how many entries lie within the header's count. With a count of 2 and the chunks
    // foreground, its mask, eye and teeth, the foreground and eye are counted, the mask is passed
    // over, and read ends at 3. The bMask test also takes in a mask that follows the last counted
    // picture.
    while (read < m_chunks.size() && (counted < m_nHeaderChunks || m_chunks[read].bMask))
    {
        if (!m_chunks[read].bMask)
            ++counted;
        ++read;
    }
    if (counted < m_nHeaderChunks)
        SetError("the header counts " + std::to_string(m_nHeaderChunks) + " chunks, but the file holds " +
                 std::to_string(counted));
    for (int i = 0; i < kModelPictureCount; ++i)
    {
        // Only chunks within the header's count are considered, and a picture the file does not
        // have is no error.
        const int last = LastChunkTagged(m_chunks, read, kModelPictureTags[i]);
        if (last >= 0 && !PictureUsable(ModelPicture(m_store->model, i)))
            SetError(std::string("the ") + kModelPictureNames[i] + " picture " +
                     OffsetText(m_chunks[static_cast<size_t>(last)].nOffset) + " could not be read");
    }
    // Comes last, so this general message shows only when nothing above gave a cause.
    if (!loaded)
        SetError("the model could not be read completely");
}

void CPresentationFile::LoadScript()
{
    m_scriptLoader = std::make_unique<CScriptLoader>();
    m_scriptLoader->AttachTargets(&m_store->tracks, &m_store->data);

    // Must exist before LoadScript runs, or the decoder's message would be missed.
    CDebugTextCapture debugText;
    m_bLoaded = m_scriptLoader->LoadScript(m_strPath.c_str()) != FALSE;
    const std::string lastDebugText = debugText.Last();
    if (!m_bLoaded)
    {
        SetError("the script could not be read");
        return;
    }

    // The loader stops at the first chunk that fails; find that chunk.
    const int lastVoice = LastChunkTagged(m_chunks, m_chunks.size(), "wac");
    // Does nothing when the chunk walk has already found an error, and stops at the first one
    // found here.
    for (size_t i = 0; i < m_chunks.size() && m_strError.empty(); ++i)
    {
        const ChunkEntry& entry = m_chunks[i];
        if (entry.bMask)
            continue;
        SetError(ScriptHeaderProblem(entry));
        if (!m_strError.empty())
            break;
        if (TagIs(entry, "smp"))
        {
            // ScriptHeaderProblem has already refused indexes from kSampleCount up, so this one
            // can be used on samples.
            const DWORD index = entry.dwInfo & kSampleIndexMask;
            bool later = false;
            // Chunks with the same index share one slot, so only the last can be judged by what
            // the slot holds. If chunks 4 and 9 both have index 7, chunk 4 is passed over and
            // chunk 9 is checked.
            for (size_t j = i + 1; j < m_chunks.size(); ++j)
                later = later || (!m_chunks[j].bMask && TagIs(m_chunks[j], "smp") &&
                                  (m_chunks[j].dwInfo & kSampleIndexMask) == index);
            if (!later && !PictureUsable(&m_store->data.samples[index]))
                SetError("sample picture " + std::to_string(index) + " " + OffsetText(entry.nOffset) +
                         " could not be read");
        }
        else if (static_cast<int>(i) == lastVoice && !m_store->tracks.voiceWave.m_pFormat)
        {
            // A voice wave without a format is the sign that decoding failed; the captured debug
            // text, if there is one, gives the reason.
            SetError("the voice track could not be decoded" +
                     (lastDebugText.empty() ? "" : ": " + lastDebugText));
        }
    }
}
