#include "tools/author/lip_sync_input.h"

#include "content/chunk_file_output.h"
#include "render/lip_sync_analyser.h"
#include "tools/author/audio_file_decoder.h"
#include "tools/author/lip_sync_wav_reader.h"
#include "tools/common/output_file.h"
#include "tools/common/presentation_file.h"
#include "tools/common/tool_error.h"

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

// Samples read from the file a block at a time.
constexpr size_t kBlockFrames = 1 << 14;

// A WAV file the reader here does not take (a compressed one): decoded with
// FFmpeg's libraries to mono floats at the file's own rate, straight into
// the analysis.
LipSyncCurve DecodedWaveCurve(const std::string& path)
{
    // The decoder reads from these bytes for as long as it lives.
    const std::vector<uint8_t> file = ReadWholeFile(path);
    CAudioFileDecoder decoder(file, path);
    const int rate = decoder.SourceRate();
    if (rate < static_cast<int>(kLipSyncMinRate) || rate > static_cast<int>(kLipSyncMaxRate))
        throw CToolError(path, "cannot read the WAV file");
    CLipSyncAnalyser analyser(static_cast<uint32_t>(rate));
    decoder.Run(rate, 1,
                [&](const float* const* planes, int frames)
                { analyser.Feed(planes[0], static_cast<size_t>(frames)); });
    analyser.Finish();
    return analyser.TakeCurve();
}

// What use makes of the voice wave of the script at path.
template <typename Use> auto WithScriptVoice(const std::string& path, const std::string& named, Use use)
{
    CPresentationFile file;
    if (!file.Load(path))
        throw CToolError(named, file.Error());
    if (file.Kind() != PresentationKind::Script)
        throw CToolError(named, "not a script or WAV file");
    if (!file.VoiceChunk() || !file.Tracks().voiceWave.m_pFormat)
        throw CToolError(named, "no voice track");
    return use(file.Tracks().voiceWave);
}

LipSyncCurve ScriptVoiceCurve(const std::string& path, const std::string& named)
{
    return WithScriptVoice(path, named, [](const CZQWave& wave) { return AnalyseLipSync(wave); });
}

MonoVoice ScriptMonoVoice(const std::string& path, const std::string& named)
{
    return WithScriptVoice(path, named, [](const CZQWave& wave) { return MonoVoiceOf(wave); });
}

// What use makes of the voice of payload, decoded by the player's script
// loader from a temporary script next to outPath.
template <typename Use>
auto WithVoiceChunk(const std::vector<uint8_t>& payload, const std::string& outPath, Use use)
{
    // Never committed: the destructor removes the temporary script.
    COutputFile script(outPath);
    script.Create();
    CChunkFileOutput output(script.Stream());
    if (!output.Begin("xs0") || !output.AddChunk("wac", 0, payload) || !output.Finish())
        throw CToolError(outPath, "cannot write the voice for its analysis");
    script.CloseStream();
    return use(script.TemporaryPath());
}

} // namespace

LipSyncCurve LipSyncOfFile(const std::string& path)
{
    if (!IsWavFile(path))
        return ScriptVoiceCurve(path, path);
    CLipSyncWavReader reader;
    if (!reader.Open(path))
        return DecodedWaveCurve(path);
    CLipSyncAnalyser analyser(reader.Rate());
    std::vector<float> block(kBlockFrames);
    while (const size_t n = reader.Read(block.data(), block.size()))
        analyser.Feed(block.data(), n);
    analyser.Finish();
    return analyser.TakeCurve();
}

LipSyncCurve LipSyncOfVoiceChunk(const std::vector<uint8_t>& payload, const std::string& outPath)
{
    return WithVoiceChunk(payload, outPath,
                          [&](const std::string& script) { return ScriptVoiceCurve(script, outPath); });
}

MonoVoice VoiceOfFile(const std::string& path)
{
    if (!IsWavFile(path))
        return ScriptMonoVoice(path, path);
    // The decoder reads from these bytes for as long as it lives.
    const std::vector<uint8_t> file = ReadWholeFile(path);
    CAudioFileDecoder decoder(file, path);
    const int rate = decoder.SourceRate();
    if (rate <= 0)
        throw CToolError(path, "cannot read the WAV file");
    MonoVoice voice{{}, static_cast<uint32_t>(rate)};
    decoder.Run(rate, 1,
                [&](const float* const* planes, int frames)
                { voice.samples.insert(voice.samples.end(), planes[0], planes[0] + frames); });
    return voice;
}

MonoVoice VoiceOfVoiceChunk(const std::vector<uint8_t>& payload, const std::string& outPath)
{
    return WithVoiceChunk(payload, outPath,
                          [&](const std::string& script) { return ScriptMonoVoice(script, outPath); });
}
