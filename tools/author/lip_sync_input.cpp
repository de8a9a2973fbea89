#include "tools/author/lip_sync_input.h"

#include "audio/zq_wave.h"
#include "content/chunk_file_output.h"
#include "tools/author/audio_file_decoder.h"
#include "tools/common/output_file.h"
#include "tools/common/presentation_file.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

bool IsWavFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char head[12] = {};
    const bool wav = std::fread(head, 1, sizeof head, file) == sizeof head &&
                     std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    std::fclose(file);
    return wav;
}

// A WAV file the player's reader does not take (an extensible format chunk,
// 24-bit or float samples): decoded with FFmpeg's libraries into a 16-bit
// mono wave at the file's own rate.
bool LoadDecodedWave(const std::string& path, CZQWave& wave)
{
    wave.Clear();
    // The decoder reads from these bytes for as long as it lives.
    const std::vector<uint8_t> file = ReadWholeFile(path);
    CAudioFileDecoder decoder(file, path);
    const int rate = decoder.SourceRate();
    if (rate <= 0)
        return false;
    std::vector<int16_t> samples;
    decoder.Run(rate, 1,
                [&](const float* const* planes, int frames)
                {
                    for (int i = 0; i < frames; ++i)
                        samples.push_back(static_cast<int16_t>(
                            std::lround(std::clamp(planes[0][i], -1.0f, 1.0f) * 32767.0f)));
                });
    const size_t bytes = samples.size() * sizeof(int16_t);
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        return false;
    const WAVEFORMATEX format = MakePcmFormat(1, static_cast<DWORD>(rate), 16);
    if (!wave.SetFormat(&format) || !wave.CreateBuffer(static_cast<DWORD>(bytes)))
        return false;
    wave.m_dwSize = static_cast<DWORD>(bytes);
    void* locked = wave.Lock();
    if (!locked)
        return false;
    std::memcpy(locked, samples.data(), bytes);
    wave.Unlock(locked);
    return true;
}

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
    const bool loaded = wave.Load(path.c_str(), 0, kAllSizes, nullptr) && wave.m_pFormat;
    if (!loaded && !LoadDecodedWave(path, wave))
        throw CToolError(path, "cannot read the WAV file");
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
    script.CloseStream();
    return ScriptVoiceCurve(script.TemporaryPath(), outPath);
}
