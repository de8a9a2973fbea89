#include "content/chunk_file.h"
#include "content/script_loader.h"

// Voice tracks are not decoded yet: the chunk is passed over like one of an
// unknown kind, and the walk goes on.
BOOL CScriptLoader::LoadVoiceTrack(const ChunkHeader* header, CChunkFile* file)
{
    if (!header || !file)
        return FALSE;
    file->SkipChunk(header);
    return TRUE;
}

BOOL CScriptLoader::LoadDeltaVoice(const VoiceTrackHeader&, const BYTE*, CZQWave*)
{
    return FALSE;
}

BOOL CScriptLoader::LoadCelpVoice(const VoiceTrackHeader&, const BYTE*, CZQWave*)
{
    return FALSE;
}

BOOL CScriptLoader::LoadMusicVoice(const VoiceTrackHeader&, const BYTE*, CZQWave*)
{
    return FALSE;
}

BOOL CScriptLoader::LoadAmrVoice(const VoiceTrackHeader&, const BYTE*, CZQWave*)
{
    return FALSE;
}
