// The voice analysis behind the automatic mouth: a 3-minute voice at the
// player's 8 kHz mono speech rate and as a 44.1 kHz stereo WAV file. The
// target is 1000 times real time, 180 ms per voice.
#include "audio/zq_wave.h"
#include "render/lip_sync.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{

constexpr uint32_t kSeconds = 180;

// Speech-like sound: a 120 Hz buzz through two vowel resonances, in
// syllables of 250 ms, with a pause of half a second every three seconds.
std::vector<int16_t> Voice(uint32_t nRate, uint16_t nChannels)
{
    const size_t frames = static_cast<size_t>(nRate) * kSeconds;
    std::vector<int16_t> samples(frames * nChannels);
    double low = 0.0;
    double high = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / nRate;
        const double buzz = std::fmod(t * 120.0, 1.0) < 0.1 ? 1.0 : 0.0;
        low += 0.05 * (buzz - low);
        high += 0.3 * (buzz - high);
        const double syllable = std::sin(std::numbers::pi * std::fmod(t * 4.0, 1.0));
        const double talking = std::fmod(t, 3.0) < 2.5 ? 1.0 : 0.0;
        const double v = 12000.0 * talking * syllable * (low - 0.4 * high);
        for (uint16_t c = 0; c < nChannels; ++c)
            samples[i * nChannels + c] = static_cast<int16_t>(v);
    }
    return samples;
}

void AnalyseVoice(benchmark::State& state, uint32_t nRate, uint16_t nChannels)
{
    const std::vector<int16_t> samples = Voice(nRate, nChannels);
    CZQWave wave;
    const WAVEFORMATEX format = MakePcmFormat(nChannels, nRate, 16);
    const auto bytes = static_cast<DWORD>(samples.size() * sizeof(int16_t));
    if (!wave.SetFormat(&format) || !wave.CreateBuffer(bytes))
    {
        state.SkipWithError("no wave");
        return;
    }
    wave.m_dwSize = bytes;
    std::memcpy(wave.m_pData, samples.data(), bytes);
    for (auto _ : state)
    {
        LipSyncCurve curve = AnalyseLipSync(wave);
        benchmark::DoNotOptimize(curve.shapes.data());
    }
    // Seconds of voice per second of analysis: the real-time factor.
    state.counters["realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LipSync8kMono(benchmark::State& state)
{
    AnalyseVoice(state, 8000, 1);
}

void BM_LipSync44kStereo(benchmark::State& state)
{
    AnalyseVoice(state, 44100, 2);
}

BENCHMARK(BM_LipSync8kMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LipSync44kStereo)->Unit(benchmark::kMillisecond);

} // namespace
