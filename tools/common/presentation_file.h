// One model or script file opened the way the player opens it: its file
// header, a bounded listing of its chunks, and the player's own loader run
// over it into a content store. What went wrong, if anything, is told in one
// sentence: the first problem the loader recorded.
#pragma once

#include "common/win_types.h"
#include "content/content_store.h"
#include "content/model_loader.h"
#include "content/script_loader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class PresentationKind
{
    Unknown,
    Model,  // file tag "xm0"
    Script, // file tag "xs0"
};

struct ChunkEntry
{
    char szTag[4];
    DWORD dwInfo;
    DWORD dwSize;
    uint64_t nOffset; // of the chunk header
    bool bMask;       // consumed as the mask of the picture chunk before it
    // A voice chunk's codec and dataSize fields, when its payload holds them.
    bool bVoiceFields;
    DWORD dwCodec;
    DWORD dwDataSize;
};

// Names of the six model pictures, in the order they are listed and
// extracted, and the chunk tags that fill them.
inline constexpr int kModelPictureCount = 6;
extern const char* const kModelPictureNames[kModelPictureCount];
extern const char* const kModelPictureTags[kModelPictureCount];

// The model's picture slot of index 0 to 5 (foreground, mask, background,
// eye, teeth, tongue), null when absent.
_ZQImage* ModelPicture(const FaceModel& model, int index);

// The name of a voice codec value, or null for a value no decoder takes.
const char* VoiceCodecName(DWORD codec);

// Whether a picture has a pixel buffer and a size.
bool PictureUsable(const _ZQImage* picture);

class CPresentationFile
{
public:
    CPresentationFile();
    ~CPresentationFile();

    CPresentationFile(const CPresentationFile&) = delete;
    CPresentationFile& operator=(const CPresentationFile&) = delete;

    // Reads the file. True when it loaded completely; otherwise Error()
    // tells the first thing that went wrong, and whatever was read stays
    // available.
    bool Load(const std::string& path);

    const std::string& Path() const { return m_strPath; }
    PresentationKind Kind() const { return m_kind; }
    // The file tag as read, empty when the file has no header.
    const std::string& Tag() const { return m_strTag; }
    int32_t HeaderChunkCount() const { return m_nHeaderChunks; }
    const std::vector<ChunkEntry>& Chunks() const { return m_chunks; }
    // Whether the player's loader ran over the file.
    bool Loaded() const { return m_bLoaded; }
    const std::string& Error() const { return m_strError; }

    const FaceModel& Model() const { return m_store->model; }
    const ScriptTracks& Tracks() const { return m_store->tracks; }
    const ContentData& Data() const { return m_store->data; }
    // The voice chunk the loader decoded last, or null.
    const ChunkEntry* VoiceChunk() const;
    // Where and why that voice was cut at the most voice one load decodes;
    // empty when it was not cut.
    const std::string& VoiceTruncation() const { return m_strVoiceTruncation; }

private:
    bool ReadHeaderAndChunks();
    void LoadModel();
    void LoadScript();
    void SetError(const std::string& text);
    void SetFirstProblem(const CLoadProblems& problems);

    std::string m_strPath;
    PresentationKind m_kind = PresentationKind::Unknown;
    std::string m_strTag;
    int32_t m_nHeaderChunks = 0;
    std::vector<ChunkEntry> m_chunks;
    bool m_bLoaded = false;
    std::string m_strVoiceTruncation;
    std::string m_strError;
    std::unique_ptr<CContentStore> m_store;
    CModelLoader m_modelLoader;
    // Destroyed before the store; its destructor removes the run folder.
    std::unique_ptr<CScriptLoader> m_scriptLoader;
};
