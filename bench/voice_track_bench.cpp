// Opening a script whose voice track is three minutes of AMR-NB at 12.2
// kbit/s, and one whose voice track is three minutes of AAC-LC (44100 Hz
// stereo, 128 kbit/s), timed from LoadScript until the voice wave is full.
// The streams live in $VOICE_BENCH_DIR: voice.amr is made here with the
// AMR-NB encoder when missing; voice.aac is made by the compare script
// (bench/compare_voice_track.sh), which also times the peers on the same
// streams.
#include "content/content_store.h"
#include "content/script_loader.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <opencore-amrnb/interf_enc.h>
#include <string>
#include <vector>

namespace
{
constexpr int kSeconds = 180;
constexpr int kAmrFrameSamples = 160;
constexpr int kAmrSampleRate = 8000;
constexpr uint32_t kCodecMusic = 3;
constexpr uint32_t kCodecAmr = 4;

std::string BenchDir()
{
    const char* dir = std::getenv("VOICE_BENCH_DIR");
    const std::filesystem::path path =
        dir && *dir ? dir : std::filesystem::temp_directory_path() / "voice-bench";
    std::filesystem::create_directories(path);
    return path.string();
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A voice-like signal: a gliding fundamental with two harmonics, a syllable
// envelope and a little noise.
std::vector<uint8_t> EncodeAmrVoice()
{
    void* encoder = Encoder_Interface_init(0);
    std::vector<uint8_t> stream = {'#', '!', 'A', 'M', 'R', '\n'};
    uint32_t noise = 1;
    const int frames = kSeconds * kAmrSampleRate / kAmrFrameSamples;
    for (int frame = 0; frame < frames; ++frame)
    {
        short speech[kAmrFrameSamples];
        for (int i = 0; i < kAmrFrameSamples; ++i)
        {
            const double t = static_cast<double>(frame * kAmrFrameSamples + i) / kAmrSampleRate;
            const double f0 = 140.0 + 40.0 * std::sin(2 * std::numbers::pi * 0.7 * t);
            const double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3.0 * t);
            noise = noise * 1664525u + 1013904223u;
            const double value = envelope * (5000.0 * std::sin(2 * std::numbers::pi * f0 * t) +
                                             2500.0 * std::sin(4 * std::numbers::pi * f0 * t) +
                                             1200.0 * std::sin(6 * std::numbers::pi * f0 * t)) +
                                 static_cast<double>(static_cast<int>(noise >> 20) - 2048) / 4;
            speech[i] = static_cast<short>(value);
        }
        unsigned char out[64];
        const int bytes = Encoder_Interface_Encode(encoder, MR122, speech, out, 0);
        stream.insert(stream.end(), out, out + bytes);
    }
    Encoder_Interface_exit(encoder);
    return stream;
}

void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A script file holding one "wac" chunk with the coded voice.
std::string WriteVoiceScript(const std::string& path, uint32_t codec, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> file = {'x', 's', '0', 0};
    PutLE32(file, 1);
    file.insert(file.end(), {'w', 'a', 'c', 0});
    PutLE32(file, 0);
    PutLE32(file, static_cast<uint32_t>(data.size() + 40));
    PutLE32(file, 0);
    PutLE32(file, codec);
    PutLE32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), 32, 0); // delta parameters and reserved field
    file.insert(file.end(), data.begin(), data.end());
    WriteFile(path, file);
    return path;
}

void LoadVoiceScript(benchmark::State& state, const std::string& script, size_t codedBytes)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            CContentStore store;
            CScriptLoader loader;
            loader.AttachTargets(&store.tracks, &store.data);
            state.ResumeTiming();
            loader.LoadScript(script.c_str());
            benchmark::DoNotOptimize(store.tracks.voiceWave.m_pData);
            state.PauseTiming();
            if (store.tracks.voiceWave.m_dwSize == 0)
            {
                state.SkipWithError("the voice wave stayed empty");
            }
            state.counters["wave_bytes"] = store.tracks.voiceWave.m_dwSize;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * codedBytes));
}

void BM_LoadAmrVoice(benchmark::State& state)
{
    const std::string dir = BenchDir();
    const std::string amrPath = dir + "/voice.amr";
    if (!std::filesystem::exists(amrPath))
    {
        WriteFile(amrPath, EncodeAmrVoice());
    }
    const std::vector<uint8_t> amr = ReadFile(amrPath);
    LoadVoiceScript(state, WriteVoiceScript(dir + "/amr.vxs", kCodecAmr, amr), amr.size());
}

void BM_LoadAacVoice(benchmark::State& state)
{
    const std::string dir = BenchDir();
    const std::vector<uint8_t> aac = ReadFile(dir + "/voice.aac");
    if (aac.empty())
    {
        state.SkipWithError("no voice.aac in VOICE_BENCH_DIR (bench/compare_voice_track.sh makes it)");
        return;
    }
    LoadVoiceScript(state, WriteVoiceScript(dir + "/aac.vxs", kCodecMusic, aac), aac.size());
}
} // namespace

// The fastest repetition is the figure least disturbed by other load on the
// machine; the compare script takes the peers' fastest run as well.
double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_LoadAmrVoice)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_LoadAacVoice)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
