// Wave conversion and WAV reading. Resample cases report output frames per
// second; Load of a 60 s 16-bit stereo file runs next to a plain read of the
// same file into fresh memory, both as bytes per second.
#include "audio/zq_wave.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr DWORD kSeconds = 60;

// The derived fields must agree with each other: 44100 Hz stereo gives a block of 4 bytes and
// 176400 bytes per second.
WAVEFORMATEX Pcm(DWORD rate, WORD channels)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Two tones with a little noise, 16-bit.
std::vector<int16_t> Signal(DWORD rate, WORD channels)
{
    // Widened before multiplying. 44100 Hz stereo needs 44100 * 60 * 2 = 5292000 samples.
    std::vector<int16_t> samples(static_cast<size_t>(rate) * kSeconds * channels);
    uint32_t noise = 1;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        // The integer division gives all channels of a frame the same time, so they carry the same
        // tones and differ only in noise.
        const double t = static_cast<double>(i / channels) / rate;
        const double v = 9000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * 1234 * t);
        // The tones peak at 14000 in total and the noise adds -128 to 127, so the sum always fits
        // 16 bits without clamping.
        samples[i] = static_cast<int16_t>(static_cast<int>(v) + static_cast<int>(noise >> 24) - 128);
    }
    return samples;
}

void BM_Resample(benchmark::State& state, DWORD rate, WORD channels, DWORD code)
{
    const WAVEFORMATEX format = Pcm(rate, channels);
    const std::vector<int16_t> samples = Signal(rate, channels);
    CZQWave source;
    source.SetFormat(&format);
    source.m_dwSize = static_cast<DWORD>(samples.size() * 2);
    source.CreateBuffer(source.m_dwSize);
    std::memcpy(source.Lock(), samples.data(), source.m_dwSize);

    DWORD frames = 0;
    for (auto _ : state)
    {
        // The pointer owns the converted wave and frees it at the end of each iteration, so the
        // release is timed too.
        std::unique_ptr<CZQWave> out(source.ConvertTo(code, 0xFFFFFFFF, nullptr));
        if (!out)
        {
            state.SkipWithError("conversion failed");
            return;
        }
        // Dividing by the block size counts frames, not samples, so mono and stereo outputs
        // compare directly.
        frames = out->m_dwSize / out->m_pFormat->nBlockAlign;
        benchmark::DoNotOptimize(out->m_pData);
    }
    // The flag multiplies the frames of one conversion by the iterations and divides by time:
    // 1000000 frames, 20 iterations and 2 seconds give 10000000 per second.
    state.counters["out_frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}

// A 60 s 44100 Hz 16-bit stereo WAV file in a private folder, removed at exit.
class WavFile
{
public:
    WavFile()
    {
        // A local array, not a pointer to the literal, because mkdtemp writes the final name into
        // it.
        char folder[] = "/tmp/wave-bench-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        m_folder = folder;
        m_path = m_folder + "/long.wav";
        const WAVEFORMATEX f = Pcm(44100, 2);
        const std::vector<int16_t> samples = Signal(44100, 2);
        const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
        // The 44 bytes are 12 of RIFF header, 24 of format chunk and 8 of data chunk header.
        std::vector<char> file(44);
        auto put32 = [&file](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
        std::memcpy(&file[0], "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus 10584000 bytes of
        // samples.
        put32(4, 36 + dataBytes);
        std::memcpy(&file[8], "WAVEfmt ", 8);
        put32(16, 16);
        // Only the first 16 bytes of the structure are copied, matching the chunk length written
        // above; the trailing cbSize is left out.
        std::memcpy(&file[20], &f, 16);
        std::memcpy(&file[36], "data", 4);
        put32(40, dataBytes);
        const char* bytes = reinterpret_cast<const char*>(samples.data());
        file.insert(file.end(), bytes, bytes + dataBytes);
        FILE* out = std::fopen(m_path.c_str(), "wb");
        // Any failure ends the whole program, so a benchmark never runs on a partial file.
        if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0)
            std::abort();
        m_size = file.size();
    }
    ~WavFile()
    {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(m_path.c_str());
        rmdir(m_folder.c_str());
    }

    const std::string& Path() const { return m_path; }
    size_t Size() const { return m_size; }

private:
    std::string m_folder;
    std::string m_path;
    size_t m_size = 0;
};

const WavFile& LongFile()
{
    // Written on the first call, before either timed loop, and shared by both read benchmarks.
    static const WavFile file;
    return file;
}

void BM_LoadWav(benchmark::State& state)
{
    const WavFile& file = LongFile();
    for (auto _ : state)
    {
        CZQWave wave;
        if (!wave.Load(file.Path().c_str(), 0, 0xFFFFFFFF, nullptr))
        {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(wave.m_pData);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.Size()));
}

void BM_PlainRead(benchmark::State& state)
{
    const WavFile& file = LongFile();
    for (auto _ : state)
    {
        const int fd = open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
        // Plain new leaves the buffer uninitialised; make_unique would clear it first and add that
        // cost to the read.
        std::unique_ptr<char[]> buffer(new char[file.Size()]);
        size_t done = 0;
        while (done < file.Size())
        {
            // read may return fewer bytes than asked, so the loop continues from where it stopped;
            // zero or an error ends it.
            const ssize_t n = read(fd, buffer.get() + done, file.Size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    // Counts the whole file, header included, exactly as BM_LoadWav does, so the two rates are
    // directly comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.Size()));
}

BENCHMARK_CAPTURE(BM_Resample, Stereo44100To22050Mono, 44100, 2, 0x40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Stereo44100To44100Stereo, 44100, 2, 0x800)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Mono8000To48000Stereo, 8000, 1, 0x8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWav)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

} // namespace
