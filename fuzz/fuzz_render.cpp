// The rig and the frame renderer on arbitrary control points, key values
// and template bytes: Prepare, then frames at the keyed times and a few
// others. Any frame that takes more than 50 ms of its thread's processor
// time (not wall time, which a loaded machine stretches) ends the run as a
// finding.
//
// Input: a flag byte (bit 0: the control points come raw from the input,
// else the test face's landmarks moved by the input; bit 1: eye, teeth and
// tongue pictures; bit 2: a comic template; bit 3: an expression template),
// then the control points or moves, keys (track, time, four values), and
// the template bytes; whatever runs out reads as zero.
#include "render/frame_renderer.h"
#include "render/vxdo_mem_templates.h"
#include "tests/fixtures/animation_block.h"
#include "tests/render/face_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

constexpr int kFaceWidth = 96;
constexpr int kFaceHeight = 120;
constexpr float kFaceScale = static_cast<float>(kFaceWidth) / kFixtureWidth;
constexpr int kMaxMoves = 64;
constexpr int kMaxKeys = 48;
constexpr double kFrameLimitSeconds = 0.050;

class CInput
{
public:
    CInput(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
    int16_t Int16() { return static_cast<int16_t>(Byte() | Byte() << 8); }
    int32_t Int32()
    {
        const uint32_t nLow = static_cast<uint16_t>(Int16());
        const uint32_t nHigh = static_cast<uint16_t>(Int16());
        return static_cast<int32_t>(nLow | nHigh << 16);
    }
    void Bytes(uint8_t* pOut, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            pOut[i] = Byte();
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
};

struct Picture
{
    _ZQImage image{};
    Picture(int nWidth, int nHeight, uint8_t nSeed)
    {
        ImageAlloc(&image, nWidth, nHeight, kZQFormatBGRA);
        for (uint32_t i = 0; i < image.nPitch * static_cast<uint32_t>(nHeight); ++i)
            image.pPixels[i] = static_cast<BYTE>(nSeed + i * 37);
    }
    ~Picture() { ImageFree(&image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

_VXPCControlPoint ReadControlPoints(CInput& input, bool bRaw)
{
    _VXPCControlPoint points;
    if (bRaw)
    {
        input.Bytes(reinterpret_cast<uint8_t*>(&points), sizeof(points));
        return points;
    }
    RigPoint landmarks[kLandmarkCount];
    for (int i = 0; i < kLandmarkCount; ++i)
        landmarks[i] = {kFixtureLandmarks[i].x * kFaceScale, kFixtureLandmarks[i].y * kFaceScale};
    const int nMoves = input.Byte() % kMaxMoves;
    for (int m = 0; m < nMoves; ++m)
    {
        RigPoint& p = landmarks[input.Byte() % kLandmarkCount];
        p.x += static_cast<int8_t>(input.Byte()) / 4.0f;
        p.y += static_cast<int8_t>(input.Byte()) / 4.0f;
    }
    points = FixtureControlPoints(landmarks);
    // Anchors and pupils from the input too.
    points.points[kLandmarkCount] = {input.Int32(), input.Int32()};
    points.extraPoints[0] = {input.Int32(), input.Int32()};
    return points;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInput input(data, size);
    const uint8_t nFlags = input.Byte();
    const _VXPCControlPoint points = ReadControlPoints(input, (nFlags & 1) != 0);

    CAnimationBlock block;
    std::vector<uint32_t> times = {0, 1, 999, 60000};
    const int nKeys = input.Byte() % kMaxKeys;
    for (int k = 0; k < nKeys; ++k)
    {
        const int nTrack = input.Byte() % 6;
        const int32_t nTime = input.Int16();
        const int16_t v0 = input.Int16();
        const int16_t v1 = input.Int16();
        const int16_t v2 = input.Int16();
        const int16_t v3 = input.Int16();
        block.Add(nTrack, nTime, v0, v1, v2, v3);
        times.push_back(static_cast<uint32_t>(nTime));
    }
    for (int t = 0; t < 6; ++t)
        block.Weight(t, input.Int16());

    std::vector<uint8_t> comics;
    if (nFlags & 4)
    {
        comics.assign(4 + sizeof(_VXDOMemComicTemplate), 0);
        comics[0] = 1;
        input.Bytes(comics.data() + 4, sizeof(_VXDOMemComicTemplate));
    }
    std::vector<uint8_t> expressions;
    if (nFlags & 8)
    {
        expressions.assign(4 + sizeof(_VXDOMemExpressionTemplate), 0);
        expressions[0] = 1;
        input.Bytes(expressions.data() + 4, sizeof(_VXDOMemExpressionTemplate));
    }

    const Picture face(kFaceWidth, kFaceHeight, 1);
    const Picture eye(12, 7, 2);
    const Picture teeth(20, 8, 3);
    const Picture tongue(14, 7, 4);
    FrameSources sources;
    sources.pFace = &face.image;
    sources.pCtrlPoints = &points;
    if (nFlags & 2)
    {
        sources.pEye = &eye.image;
        sources.pTeeth = &teeth.image;
        sources.pTongue = &tongue.image;
    }
    sources.pComics = comics.empty() ? nullptr : comics.data();
    sources.pExpressions = expressions.empty() ? nullptr : expressions.data();
    sources.pAnimation = block.Build();

    CFrameRenderer renderer;
    if (!renderer.Prepare(sources))
        std::abort();
    _ZQImage frame{};
    for (const uint32_t nTime : times)
    {
        const double fStart = ThreadSeconds();
        if (!renderer.Render(nTime, &frame))
            std::abort();
        if (ThreadSeconds() - fStart > kFrameLimitSeconds)
        {
            std::fprintf(stderr, "frame at %u ms took longer than 50 ms\n", nTime);
            std::abort();
        }
    }
    ImageFree(&frame);
    return 0;
}
