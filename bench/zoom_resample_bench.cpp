// ZoomResample on one thread on 24-bit pictures next to ImageMagick's
// single-threaded triangle-filter resize of the same pixels; with every core next to
// libvips' vips_resize (linear kernel, its own threads) and next to the
// time it takes every core to read the source once, the memory floor.
#include "image/magick_library.h"
#include "image/zoom_resample.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <magick/MagickCore.h>
#include <thread>
#include <vector>
#include <vips/vips.h>

namespace
{

constexpr int kChannels = 3;

// A smooth gradient with fine texture, so neither side sees flat input.
std::vector<unsigned char> MakePicture(int width, int height)
{
    // Widening width first keeps the whole product in size_t, so large pictures do not overflow
    // int.
    std::vector<unsigned char> pixels(size_t(width) * height * kChannels);
    // The fixed seed gives every benchmark of one size identical pixels.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < kChannels; ++c)
            {
                noise = noise * 1664525u + 1013904223u;
                // The top three bits give 0 to 7, so the texture adds -4 to 3. At 4096x4096 the
                // last pixel's third channel can reach (254 + 254) / 2 + 3 + 16 = 273 and the
                // first pixel's first channel can fall to -4, hence the clamp.
                const int v = (x * 255 / width + y * 255 / height) / 2 + int(noise >> 29) - 4 + c * 8;
                pixels[(size_t(y) * width + x) * kChannels + c] = (unsigned char)std::clamp(v, 0, 255);
            }
    return pixels;
}

// Call it after the timing loop, when the iteration count is final. The rate counts source bytes,
// not output bytes, so cases with the same source compare directly.
void SetCounters(benchmark::State& state, int sw, int sh)
{
    // One 4096x4096 pass is 50331648 bytes, so an int product would overflow at the 43rd
    // iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * sw * sh * kChannels);
}

void BM_ZoomResample(benchmark::State& state, int sw, int sh, int dw, int dh)
{
    const auto src = MakePicture(sw, sh);
    std::vector<unsigned char> dst(size_t(dw) * dh * kChannels);
    for (auto _ : state)
    {
        // One thread, as ImageMagick is given.
        ZoomResampleRows(sw, sh, kChannels, src.data(), size_t(sw) * kChannels, dw, dh, dst.data(),
                         size_t(dw) * kChannels, 1);
        // The pointer escapes here and the clobber makes the writes count as observed, so the
        // compiler cannot drop the resampling.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, sw, sh);
}

void BM_ZoomResampleAllCores(benchmark::State& state, int sw, int sh, int dw, int dh)
{
    const auto src = MakePicture(sw, sh);
    std::vector<unsigned char> dst(size_t(dw) * dh * kChannels);
    for (auto _ : state)
    {
        // The thread argument is 0 here instead of 1; everything else matches BM_ZoomResample.
        ZoomResampleRows(sw, sh, kChannels, src.data(), size_t(sw) * kChannels, dw, dh, dst.data(),
                         size_t(dw) * kChannels, 0);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, sw, sh);
}

// Every core sums its share of the source's bytes: the least time any
// resampler needs to see the whole picture once.
void BM_ReadSourceOnce(benchmark::State& state, int sw, int sh, int, int)
{
    const auto src = MakePicture(sw, sh);
    // hardware_concurrency may return 0 when the count is unknown, and the shares below divide by
    // it.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    // Slots lie 8 words, or 64 bytes, apart so that threads do not write to the same 64-byte cache
    // line.
    std::vector<uint64_t> sums(size_t(cores) * 8);
    for (auto _ : state)
    {
        // Starting and joining the threads is part of the measured time.
        std::vector<std::thread> readers;
        for (int i = 0; i < cores; ++i)
            readers.emplace_back(
                [&, i]
                {
                    // Both bounds round down to whole 8-byte words, and one share's end is the
                    // next one's start, so nothing is read twice or skipped between them. With 7
                    // cores and 50331648 bytes, share 1 starts at 7190235 rounded down to 7190232.
                    const size_t first = src.size() * size_t(i) / size_t(cores) / 8 * 8;
                    const size_t end = src.size() * size_t(i + 1) / size_t(cores) / 8 * 8;
                    uint64_t sum = 0;
                    for (size_t at = first; at < end; at += 8)
                    {
                        uint64_t word;
                        // memcpy reads the word without breaking the aliasing rules.
                        std::memcpy(&word, &src[at], sizeof word);
                        sum += word;
                    }
                    sums[size_t(i) * 8] = sum;
                });
        for (std::thread& reader : readers)
            reader.join();
        benchmark::DoNotOptimize(sums.data());
    }
    SetCounters(state, sw, sh);
}

void BM_VipsResize(benchmark::State& state, int sw, int sh, int dw, int)
{
    if (VIPS_INIT("zoom_resample_bench") != 0)
    {
        state.SkipWithError("libvips unavailable");
        return;
    }
    // Every iteration computes the resize again instead of finding it cached.
    vips_cache_set_max(0);
    const auto src = MakePicture(sw, sh);
    // libvips does not copy this buffer, so src has to outlive picture.
    VipsImage* picture =
        vips_image_new_from_memory(src.data(), src.size(), sw, sh, kChannels, VIPS_FORMAT_UCHAR);
    if (!picture)
    {
        state.SkipWithError("vips_image_new_from_memory failed");
        return;
    }
    for (auto _ : state)
    {
        VipsImage* resized = nullptr;
        // One scale serves both axes, 1024 / 4096 = 0.25 here, so the target height is not needed.
        if (vips_resize(picture, &resized, double(dw) / sw, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0)
        {
            state.SkipWithError("vips_resize failed");
            break;
        }
        size_t length = 0;
        // libvips evaluates lazily: vips_resize mostly sets up the pipeline, and writing to memory
        // computes the pixels.
        void* pixels = vips_image_write_to_memory(resized, &length);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        g_object_unref(resized);
    }
    g_object_unref(picture);
    SetCounters(state, sw, sh);
}

void BM_MagickTriangle(benchmark::State& state, int sw, int sh, int dw, int dh)
{
    if (!MagickLibraryReady())
    {
        state.SkipWithError("MagickCore unavailable");
        return;
    }
    // The limit holds for the whole process, not just this benchmark.
    SetMagickResourceLimit(ThreadResource, 1);
    const auto src = MakePicture(sw, sh);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* picture = ConstituteImage(size_t(sw), size_t(sh), "BGR", CharPixel, src.data(), exception);
    if (!picture)
    {
        DestroyExceptionInfo(exception);
        state.SkipWithError("ConstituteImage failed");
        return;
    }
    for (auto _ : state)
    {
        Image* resized = ResizeImage(picture, size_t(dw), size_t(dh), TriangleFilter, 1.0, exception);
        if (!resized)
        {
            state.SkipWithError("ResizeImage failed");
            // Leaving by break rather than return still reaches the cleanup below.
            break;
        }
        DestroyImage(resized);
    }
    DestroyImage(picture);
    DestroyExceptionInfo(exception);
    SetCounters(state, sw, sh);
}

// Wall-clock time is used throughout, because the main thread's CPU time would miss work done on
// other threads. The last statement has no semicolon; the place of use supplies it.
#define ZOOM_CASE(name, sw, sh, dw, dh)                                                                      \
    BENCHMARK_CAPTURE(BM_ZoomResample, name, sw, sh, dw, dh)->Unit(benchmark::kMillisecond)->UseRealTime();  \
    BENCHMARK_CAPTURE(BM_MagickTriangle, name, sw, sh, dw, dh)->Unit(benchmark::kMillisecond)->UseRealTime()

ZOOM_CASE(4096x4096_to_1024x1024, 4096, 4096, 1024, 1024);
BENCHMARK_CAPTURE(BM_ZoomResampleAllCores, 4096x4096_to_1024x1024, 4096, 4096, 1024, 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VipsResize, 4096x4096_to_1024x1024, 4096, 4096, 1024, 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadSourceOnce, 4096x4096_to_1024x1024, 4096, 4096, 1024, 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// A ratio that is not a whole number, 2000 / 1024 = 1.953125, unlike the exact 4 above.
ZOOM_CASE(2000x1000_to_1024x512, 2000, 1000, 1024, 512);
ZOOM_CASE(512x512_to_1024x1024, 512, 512, 1024, 1024);

} // namespace
