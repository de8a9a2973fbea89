// Reads a script file ("xs0") into the content store's script tracks and
// content data, and owns the run folder that the voice decoders use.
#pragma once

#include "codec/music_decoder.h"
#include "common/win_types.h"
#include "content/chunk_file.h"
#include "content/load_budget.h"
#include "content/load_problem.h"
#include "content/voice_track.h"
#include "platform/heap.h"
#include "render/vxdo_mem_templates.h"
#include "render/vxpc_animation_data.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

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
    // failed chunk ended the walk early (GetProblems tells which and why).
    BOOL LoadScript(const char* path);

    // Why the last LoadScript stopped, or what it could not read: the file,
    // or the chunk that ended the walk.
    const CLoadProblems& GetProblems() const { return m_problems; }
    // Whether the last LoadScript found a script file (it opened and
    // carries the script tag), whatever became of its chunks.
    bool FileRead() const { return m_bFileRead; }
    // The voice chunk whose voice was cut at the load's voice budget, if
    // the last load had one; the cut voice is kept.
    const std::optional<LoadProblem>& GetVoiceTruncation() const { return m_voiceTruncation; }
    // The ceilings each load starts from; tests lower them.
    void SetBudget(const CLoadBudget& budget) { m_budget = budget; }
    // A unique reserved file name in the run folder (name holds MAX_PATH
    // characters); with an extension, the name carries it instead of ".tmp".
    // Throws CFileException when the file cannot be made.
    void MakeTempFile(char* name, const char* prefix, const char* extension);
    // Runs after each decoded block of a music voice track; none by default.
    void SetMusicPump(BlockPump pump);

    // With the voice deferred, LoadScript reads each voice chunk whose
    // length its header and frames tell, and leaves the decoding to
    // LoadDeferredVoice; a voice only decoding can time is decoded at once,
    // and so is every voice chunk after it.
    void DeferVoice(bool bDefer) { m_bDeferVoice = bDefer; }
    // Whether the last LoadScript left voice chunks to decode.
    bool HasDeferredVoice() const { return !m_deferredVoices.empty(); }
    // The length of the voice the deferred chunks will give (the last one
    // played), from its header and frames; nothing without deferred voice.
    std::optional<uint32_t> DeferredVoiceDurationMs() const;
    // Decodes the deferred voice chunks in file order into the attached
    // voice wave, within the load's voice budget. May run on another
    // thread while nothing else uses the voice wave or this loader's voice
    // state. FALSE when a chunk failed; GetVoiceProblems tells why, as the
    // script's problems would have. Throws CFileException as LoadScript may.
    BOOL LoadDeferredVoice();
    const CLoadProblems& GetVoiceProblems() const { return m_voiceProblems; }

    // The flat animation block of the attached key tracks. With a null
    // block, *size receives the bytes needed (returns 1; 0 when size is
    // null). Otherwise the block is filled and 1 returned; when size is
    // given it is the block's capacity, and a block too small for the
    // tracks is left alone with the result 0.
    int GetAnimationData(_VXPCAnimationData* block, DWORD* size);

    // The "wac" chunk: reads the payload from file, positioned at its first
    // byte, and decodes it into the attached voice wave within the file's
    // voice budget. On failure the file keeps the reason.
    BOOL LoadVoiceTrack(const ChunkHeader* header, CChunkFile* file);

private:
    // A voice chunk read in the first pass, waiting for its decoding.
    struct DeferredVoice
    {
        ChunkHeader header;
        VoiceTrackHeader track;
        HeapBlockPtr data;
        int nChunk;
        uint64_t nChunkOffset;
        std::optional<uint32_t> nDurationMs;
    };

    // Makes and deletes a temporary file for a voice converted through
    // files, so that a run folder that cannot be made throws while the
    // script loads.
    void ProbeConversionFolder(VoiceCodecType codec);
    BOOL ReadVoiceTrack(const ChunkHeader& header, CChunkFile& file, VoiceTrackHeader* track,
                        HeapBlockPtr* data);
    BOOL DecodeVoiceTrack(const VoiceTrackHeader& track, const BYTE* data, CChunkFile& file);
    BOOL LoadDeltaVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave, CChunkFile& file);
    BOOL LoadCelpVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave, CChunkFile& file);
    template <class Converter>
    BOOL LoadConvertedVoice(Converter& converter, const char* pszCodedPrefix, const VoiceTrackHeader& header,
                            const BYTE* data, CZQWave* wave, CChunkFile& file);
    BOOL FailOverVoiceBudget(CChunkFile& file);

    void RenewKeyTracks();
    BOOL ReadChunk(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadTrackWeights(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadKeyTrack(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadExpressionTemplate(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadComicTemplate(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadSamplePicture(CChunkFile& file, const ChunkHeader& header);
    uint64_t AnimationDataSize() const;

    char m_szTempDir[kRunFolderChars];
    bool m_bDeferVoice = false;
    // A voice of the last load decoded in the first pass: later ones are too.
    bool m_bVoiceDecodedEarly = false;
    std::vector<DeferredVoice> m_deferredVoices;
    // The script file, kept open with its budget for the deferred voice.
    std::unique_ptr<CChunkFile> m_pVoiceFile;
    CLoadProblems m_voiceProblems;
    CLoadProblems m_problems;
    CLoadBudget m_budget;
    bool m_bFileRead = false;
    std::optional<LoadProblem> m_voiceTruncation;
    // The chunk being read, for the problems it may cause.
    int m_nChunk = 0;
    uint64_t m_nChunkOffset = 0;
    ScriptTracks* m_pTracks;
    ContentData* m_pData;
    BlockPump m_musicPump;
    // Owned by the conversion and handed out for an empty track 0; it
    // lives as long as the loader, as the blocks that point at it do.
    AnimFixedTrack m_emptyTrack0;
};
