// ZoomResample on 24-bit pictures next to ImageMagick's single-threaded
// triangle-filter resize of the same pixels.
#include "image/magick_library.h"
#include "image/zoom_resample.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <magick/MagickCore.h>
#include <vector>

namespace
{

constexpr int kChannels = 3;

// A smooth gradient with fine texture, so neither side sees flat input.
std::vector<unsigned char> MakePicture(int width, int height)
{
    std::vector<unsigned char> pixels(size_t(width) * height * kChannels);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < kChannels; ++c)
            {
                noise = noise * 1664525u + 1013904223u;
                const int v = (x * 255 / width + y * 255 / height) / 2 + int(noise >> 29) - 4 + c * 8;
                pixels[(size_t(y) * width + x) * kChannels + c] = (unsigned char)std::clamp(v, 0, 255);
            }
    return pixels;
}

void SetCounters(benchmark::State& state, int sw, int sh)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * sw * sh * kChannels);
}

void BM_ZoomResample(benchmark::State& state, int sw, int sh, int dw, int dh)
{
    const auto src = MakePicture(sw, sh);
    std::vector<unsigned char> dst(size_t(dw) * dh * kChannels);
    for (auto _ : state)
    {
        ZoomResample(sw, sh, kChannels, src.data(), dw, dh, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, sw, sh);
}

void BM_MagickTriangle(benchmark::State& state, int sw, int sh, int dw, int dh)
{
    if (!MagickLibraryReady())
    {
        state.SkipWithError("MagickCore unavailable");
        return;
    }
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
            break;
        }
        DestroyImage(resized);
    }
    DestroyImage(picture);
    DestroyExceptionInfo(exception);
    SetCounters(state, sw, sh);
}

#define ZOOM_CASE(name, sw, sh, dw, dh)                                                                      \
    BENCHMARK_CAPTURE(BM_ZoomResample, name, sw, sh, dw, dh)->Unit(benchmark::kMillisecond)->UseRealTime();  \
    BENCHMARK_CAPTURE(BM_MagickTriangle, name, sw, sh, dw, dh)->Unit(benchmark::kMillisecond)->UseRealTime()

ZOOM_CASE(4096x4096_to_1024x1024, 4096, 4096, 1024, 1024);
ZOOM_CASE(2000x1000_to_1024x512, 2000, 1000, 1024, 512);
ZOOM_CASE(512x512_to_1024x1024, 512, 512, 1024, 1024);

} // namespace
