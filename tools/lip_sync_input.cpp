/*
 * Gets a lip-sync curve from a voice, given as a WAV file, a script file or a bare voice chunk. A
 * WAV goes straight to AnalyseLipSync. The others pass through CPresentationFile, which decodes
 * the voice, so a bare chunk is first wrapped in a temporary script. Failures leave as CToolError.
 */
#include "tools/lip_sync_input.h"

#include "audio/zq_wave.h"
#include "content/chunk_file_output.h"
#include "tools/output_file.h"
#include "tools/presentation_file.h"
#include "tools/tool_error.h"

#include <cstdio>
#include <cstring>

namespace
{

// A file that cannot be opened or holds under 12 bytes counts as no WAV, so LipSyncOfFile passes
// it to the script route, whose error explains it.
bool IsWavFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char head[12] = {};
    const bool wav = std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
                     std::memcmp(head + 8, "WAVE", 4) == 0;
    std::fclose(file);
    return wav;
}

// Errors carry named, not path, since path may be a temporary file the user never chose.
LipSyncCurve ScriptVoiceCurve(const std::string& path, const std::string& named)
{
    CPresentationFile file;
    if (!file.Load(path))
        throw CToolError(named, file.Error());
    if (file.Kind() != PresentationKind::Script)
        throw CToolError(named, "not a script or WAV file");
    if (!file.VoiceChunk() || !file.Tracks().voiceWave.m_pFormat)
        throw CToolError(named, "no voice track");
    return AnalyseLipSync(file.Tracks().voiceWave);
}

} // namespace

LipSyncCurve LipSyncOfFile(const std::string& path)
{
    if (!IsWavFile(path))
        return ScriptVoiceCurve(path, path);
    // The wave keeps its own format: the analysis reads any of them.
    CZQWave wave;
    if (!wave.Load(path.c_str(), 0, kAllSizes, nullptr) || !wave.m_pFormat)
        throw CToolError(path, "cannot read the WAV file (PCM of 8, 16 or 32 bits expected)");
    LipSyncCurve curve = AnalyseLipSync(wave);
    if (curve.shapes.empty())
        throw CToolError(path, "the WAV file has no samples the analysis can read");
    return curve;
}

LipSyncCurve LipSyncOfVoiceChunk(const std::vector<uint8_t>& payload, const std::string& outPath)
{
    // Never committed: the destructor removes the temporary script.
    COutputFile script(outPath);
    script.Create();
    CChunkFileOutput output(script.Stream());
    if (!output.Begin("xs0") || !output.AddChunk("wac", 0, payload) || !output.Finish())
        throw CToolError(outPath, "cannot write the voice for its analysis");
    // Closing flushes the buffered chunks to disk; ScriptVoiceCurve reopens the file by name and
    // would otherwise find it incomplete.
    script.CloseStream();
    return ScriptVoiceCurve(script.TemporaryPath(), outPath);
}
