// One frame of a rigged face with every layer (background, content picture,
// open mouth with teeth and tongue, eyeballs, the warped face, a caption),
// at 640 x 480, 1280 x 720 and 1920 x 1080, on one core: with the head
// still while the mouth and lids move ("face", drawn over the still), and
// with the head turning too ("whole", every layer drawn), and with the
// idle sway of a presentation without head keys ("sway"). Each frame time
// is also given as a multiple of the memory floor: the frame's bytes
// written at the copy bandwidth this machine measures.
#include "render/frame_renderer.h"
#include "tests/fixtures/animation_block.h"
#include "tests/render/face_fixture.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>

namespace
{

constexpr size_t kCopyBytes = size_t{256} << 20;
constexpr int kCopyRounds = 8;

// Bytes a second that memcpy moves between two buffers far larger than
// the caches, the best of a few rounds.
double CopyBandwidth()
{
    static const double fBandwidth = []
    {
        std::vector<uint8_t> from(kCopyBytes, 1);
        std::vector<uint8_t> to(kCopyBytes, 0);
        double fBest = 0;
        for (int round = 0; round < kCopyRounds; ++round)
        {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), kCopyBytes);
            benchmark::DoNotOptimize(to.data());
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            fBest = std::max(fBest, static_cast<double>(kCopyBytes) / took.count());
        }
        return fBest;
    }();
    return fBandwidth;
}

struct Picture
{
    _ZQImage image{};
    Picture(int nWidth, int nHeight, int nFormat) { ImageAlloc(&image, nWidth, nHeight, nFormat); }
    ~Picture() { ImageFree(&image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    BYTE* At(int x, int y) const { return image.pPixels + y * image.nPitch + x * image.nBytesPerPixel; }
};

// A picture with texture everywhere and, for a face, an elliptical mask.
void Paint(Picture& picture, bool bFace)
{
    uint32_t nNoise = 12345;
    const int w = picture.image.nWidth;
    const int h = picture.image.nHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            BYTE* p = picture.At(x, y);
            nNoise = nNoise * 1664525u + 1013904223u;
            for (uint32_t c = 0; c < std::min(picture.image.nBytesPerPixel, 3u); ++c)
                p[c] = static_cast<BYTE>((x * 255 / w + y * 255 / h) / 2 + (nNoise >> 29) + c * 20);
            if (picture.image.nBytesPerPixel == 4)
            {
                const float dx = (x - w / 2.0f) / (0.35f * w);
                const float dy = (y - 0.55f * h) / (0.5f * h);
                p[3] = !bFace ? 255 : dx * dx + dy * dy < 1.0f ? 255 : dx * dx + dy * dy < 1.05f ? 128 : 0;
            }
        }
}

// How the head moves: held by a key, turned by keys, or left to the idle
// sway a presentation without head keys gets.
enum class Head
{
    Held,
    Keyed,
    Swaying,
};

void BM_RenderFrame(benchmark::State& state, int nWidth, int nHeight, Head head)
{
    // The fixture's face scaled into the frame, centred.
    const float fScale =
        std::min(nWidth / static_cast<float>(kFixtureWidth), nHeight / static_cast<float>(kFixtureHeight));
    RigPoint landmarks[kLandmarkCount];
    for (int i = 0; i < kLandmarkCount; ++i)
        landmarks[i] = {kFixtureLandmarks[i].x * fScale + (nWidth - kFixtureWidth * fScale) / 2,
                        kFixtureLandmarks[i].y * fScale + (nHeight - kFixtureHeight * fScale) / 2};
    const _VXPCControlPoint points = FixtureControlPoints(landmarks);

    Picture face(nWidth, nHeight, kZQFormatBGRA);
    Picture background(nWidth, nHeight, kZQFormatBGR);
    Picture eye(48, 26, kZQFormatBGRA);
    Picture teeth(96, 40, kZQFormatBGRA);
    Picture tongue(64, 32, kZQFormatBGRA);
    Picture content(200, 150, kZQFormatBGR);
    for (Picture* picture : {&background, &eye, &teeth, &tongue, &content})
        Paint(*picture, false);
    Paint(face, true);
    _ZQImage samples[256] = {};
    samples[3] = content.image;

    std::vector<BYTE> comics(4 + 7288, 0);
    comics[0] = 1;
    const int32_t fields[5] = {0, 100000, 700, 300, 0};
    std::memcpy(comics.data() + 4, fields, sizeof(fields));
    const char szText[] = "Every layer of the frame at once.";
    std::memcpy(comics.data() + 24, szText, sizeof(szText));

    CAnimationBlock block;
    // Every frame a little further along: the jaw and lids always move,
    // the head as asked.
    constexpr int32_t kKeyedMs = 1000000;
    block.Add(0, 0, 300, 300).Add(0, kKeyedMs, 900, -300).Add(1, 0, 0).Add(1, kKeyedMs, 900);
    block.Add(2, 0, 400, -200).Add(5, 0, 3, 2);
    if (head != Head::Swaying)
        block.Add(3, 0, 60, 20, 30);
    if (head == Head::Keyed)
        block.Add(3, kKeyedMs, -60, -20, -30);
    FrameSources sources;
    sources.pFace = &face.image;
    sources.pBackground = &background.image;
    sources.pEye = &eye.image;
    sources.pTeeth = &teeth.image;
    sources.pTongue = &tongue.image;
    sources.pCtrlPoints = &points;
    sources.pSamples = samples;
    sources.pComics = comics.data();
    sources.pAnimation = block.Build();

    CFrameRenderer renderer;
    if (!renderer.Prepare(sources))
    {
        state.SkipWithError("Prepare failed");
        return;
    }
    _ZQImage frame{};
    uint32_t nTime = 1000;
    for (auto _ : state)
    {
        renderer.Render(nTime, &frame);
        nTime += 33;
        benchmark::DoNotOptimize(frame.pPixels);
        benchmark::ClobberMemory();
    }
    const double fFrameBytes = static_cast<double>(nWidth) * nHeight * 4;
    const double fFloorMs = fFrameBytes / CopyBandwidth() * 1000.0;
    state.counters["floor_ms"] = fFloorMs;
    state.counters["copy_GBps"] = CopyBandwidth() / 1e9;
    // Seconds of floor per iteration, inverted as a rate: frame time over
    // floor time.
    state.counters["x_floor"] =
        benchmark::Counter(fFloorMs / 1000.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ImageFree(&frame);
}

BENCHMARK_CAPTURE(BM_RenderFrame, face_640x480, 640, 480, Head::Held)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, face_1280x720, 1280, 720, Head::Held)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, face_1920x1080, 1920, 1080, Head::Held)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, whole_640x480, 640, 480, Head::Keyed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, whole_1280x720, 1280, 720, Head::Keyed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, whole_1920x1080, 1920, 1080, Head::Keyed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, sway_640x480, 640, 480, Head::Swaying)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, sway_1280x720, 1280, 720, Head::Swaying)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, sway_1920x1080, 1920, 1080, Head::Swaying)->Unit(benchmark::kMillisecond);

} // namespace
