// Decoding speed of the in-memory voice codecs. CELP: frames per second and the
// real-time factor (each frame is 30 ms of speech). Delta: samples per second
// for each code width, with and without run-length coding.
#include "codec/celp_decoder.h"
#include "codec/celp_pitch_table.h"
#include "codec/delta_voice_decoder.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace
{

constexpr double kCelpFrameSeconds = 0.030;

// A xorshift generator: a fixed seed gives the same bytes on every run, so timings stay
// comparable. The seed must not be zero, because shifts and xors of zero stay zero.
std::vector<BYTE> RandomBytes(size_t n, uint64_t seed)
{
    std::vector<BYTE> bytes(n);
    uint64_t x = seed;
    for (BYTE& b : bytes)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // One byte is taken from the top of each 64-bit state.
        b = static_cast<BYTE>(x >> 56);
    }
    return bytes;
}

void BM_CelpFrame(benchmark::State& state)
{
    constexpr int kFrames = 256;
    // The input is built before the timed loop, so generating it costs the measurement nothing.
    const std::vector<BYTE> stream = RandomBytes(kFrames * kCelpFrameBytes, 0x9E3779B97F4A7C15ull);
    const CCelpPitchTable pitchTable;
    const int config = kCelp16BitConfig;
    CelpDecoderState* decoder = nullptr;
    if (CelpCreate(&config, &decoder) != kCelpOk)
    {
        state.SkipWithError("CelpCreate failed");
        return;
    }
    int16_t samples[kCelpFrameSamples];
    int frame = 0;
    for (auto _ : state)
    {
        CelpFrameParams params;
        CelpUnpackFrame(stream.data() + frame * kCelpFrameBytes, &params);
        CelpDecodeFrame(decoder, &params, samples);
        benchmark::DoNotOptimize(samples);
        // Wraps from 255 to 0, which keeps the read offset inside the stream however many
        // iterations run.
        frame = (frame + 1) % kFrames;
    }
    CelpDestroy(decoder);
    const double frames = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the seconds of speech by the elapsed time: 1000 frames are 30 s of speech,
    // so decoding them in 0.01 s gives 3000.
    state.counters["realtime_factor"] =
        benchmark::Counter(frames * kCelpFrameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CelpFrame);

// Arguments: code bits, run-length flag.
void BM_DeltaDecode(benchmark::State& state)
{
    constexpr int kSamples = 1 << 20;
    const int codeBits = static_cast<int>(state.range(0));
    DeltaCodecParams p{};
    p.sampleRate = 8000;
    p.codeBits = codeBits;
    p.runLength = static_cast<LONG>(state.range(1));
    p.outputBits = 16;
    p.sampleCount = kSamples;
    // Exact for each width used, as the sample count is a multiple of 8: 3 bits give 393216 bytes.
    p.dataSize = kSamples * codeBits / 8;
    const std::vector<BYTE> codes = RandomBytes(static_cast<size_t>(p.dataSize), 0x2545F4914F6CDD1Dull);
    DeltaVoiceDecoder decoder;
    decoder.SetData(codes.data(), &p);
    // Decode with a null buffer supplies the size for the output.
    std::vector<BYTE> out(static_cast<size_t>(decoder.Decode(nullptr, 0)));
    for (auto _ : state)
    {
        // Prepare is repeated before each Decode, and its cost is part of the measured time.
        decoder.Prepare();
        benchmark::DoNotOptimize(decoder.Decode(out.data(), static_cast<int>(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
// The product of both lists gives eight runs, each width with the flag off and on.
BENCHMARK(BM_DeltaDecode)->ArgNames({"bits", "rle"})->ArgsProduct({{1, 2, 3, 4}, {0, 1}});

} // namespace
