// Reads a script file ("xs0") into the content store's script tracks and
// content data, and owns the run folder that the voice decoders use.
#pragma once

#include "codec/music_decoder.h"
#include "common/win_types.h"
#include "engine/vxdo_mem_templates.h"
#include "engine/vxpc_animation_data.h"
#include "content/voice_track.h"

#include <cstddef>

struct ChunkHeader;
class CChunkFile;
class CZQWave;
struct ContentData;
struct ScriptTracks;

// Characters of the run-folder path buffer.
inline constexpr int kRunFolderChars = 520;

// Byte offset, inside a comic template, of the 16-bit number of comic
// templates already held when it is added.
inline constexpr int kComicTemplateIndexOffset = offsetof(VXComicTemplateFields, wIndex);

// Largest key record of a key-track chunk ("an0" to "an5"), in bytes.
inline constexpr DWORD kMaxKeyRecordBytes = 256;
// Bits of a sample chunk's info word that give the sample's index.
inline constexpr DWORD kSampleIndexMask = 0xFFFF;

class CScriptLoader
{
public:
    CScriptLoader();
    // Removes the run folder when every file made in it is gone.
    virtual ~CScriptLoader();

    CScriptLoader(const CScriptLoader&) = delete;
    CScriptLoader& operator=(const CScriptLoader&) = delete;

    // Remembers the targets and renews the six key tracks. Returns 0.
    int AttachTargets(ScriptTracks* tracks, ContentData* data);
    // FALSE for a missing file or a wrong tag; otherwise TRUE, also when a
    // failed chunk ended the walk early.
    BOOL LoadScript(const char* path);
    // A unique reserved file name in the run folder (name holds MAX_PATH
    // characters); with an extension, the name carries it instead of ".tmp".
    // Throws CFileException when the file cannot be made.
    void MakeTempFile(char* name, const char* prefix, const char* extension);
    // Runs after each decoded block of a music voice track; none by default.
    void SetMusicPump(BlockPump pump);

    // The flat animation block of the attached key tracks. With a null
    // block, *size receives the bytes needed (returns 1; 0 when size is
    // null). Otherwise the block is filled and 1 returned; when size is
    // given it is the block's capacity, and a block too small for the
    // tracks is left alone with the result 0.
    int GetAnimationData(_VXPCAnimationData* block, DWORD* size);

    // The "wac" chunk: reads the payload from file, positioned at its first
    // byte, and decodes it into the attached voice wave.
    BOOL LoadVoiceTrack(const ChunkHeader* header, CChunkFile* file);
    BOOL LoadDeltaVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave);
    BOOL LoadCelpVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave);
    BOOL LoadMusicVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave);
    BOOL LoadAmrVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave);

private:
    void RenewKeyTracks();
    BOOL ReadChunk(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadTrackWeights(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadKeyTrack(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadExpressionTemplate(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadComicTemplate(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadSamplePicture(CChunkFile& file, const ChunkHeader& header);
    uint64_t AnimationDataSize() const;

    char m_szTempDir[kRunFolderChars];
    ScriptTracks* m_pTracks;
    ContentData* m_pData;
    BlockPump m_musicPump;
    // Owned by the conversion and handed out for an empty track 0; it
    // lives as long as the loader, as the blocks that point at it do.
    AnimFixedTrack m_emptyTrack0;
};
