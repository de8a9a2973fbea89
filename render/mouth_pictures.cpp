#include "render/mouth_pictures.h"

#include "common/float_cast.h"
#include "image/pixel_blend.h"
#include "render/face_landmarks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

// Straight colours (0xRRGGBB) of the built-in mouth in full light.
constexpr uint32_t kToothColour = 0xECE6D6u;
constexpr uint32_t kTongueColour = 0xB2525Cu;
// The cavity's floor and cheeks, and its back and roof (premultiplied, opaque).
constexpr uint32_t kCavityLight = 0xFF823840u;
constexpr uint32_t kCavityDeep = 0xFF1C0609u;
constexpr uint32_t kOpaque = 0xFF000000u;

// Skin this light (0..1 luminance) or lighter shows the built-in mouth in
// its own colours; darker faces darken it in proportion, down to a floor.
constexpr float kFullLight = 0.7f;
constexpr float kMinTone = 0.35f;

// Teeth rows: sizes as shares of the inner mouth width, and the teeth from
// the middle outwards (width, length as shares of the row's height).
constexpr float kTeethWidthShare = 1.1f;
constexpr float kTeethRowShare = 0.22f;
struct Tooth
{
    float fWidth;
    float fLength;
};
constexpr Tooth kUpperTeeth[] = {{1.0f, 1.0f}, {0.8f, 0.86f}, {0.85f, 0.92f}, {0.75f, 0.8f}, {0.7f, 0.72f}};
constexpr Tooth kLowerTeeth[] = {{0.7f, 0.9f}, {0.75f, 0.88f}, {0.85f, 0.9f}, {0.8f, 0.78f}, {0.75f, 0.7f}};
// Each tooth's sides, this share of its width, are in the shade of the gap
// to the next one (drawn this dark, not open to the cavity), and its tip
// is rounded over this share of its width.
constexpr float kToothGapShare = 0.05f;
constexpr float kToothGapShade = 0.62f;
constexpr float kToothTipRound = 0.3f;

constexpr float kTongueWidthShare = 0.8f;
constexpr float kTongueHeightShare = 0.5f;

// Subsamples across and down each pixel of a built-in picture's edges.
constexpr int kSubsamples = 4;

// A tooth pixel of a photo: this share of the skin's light or more, and its
// channels within this much of each other (lips and skin are redder). A
// cavity pixel: at most this share of the skin's light. The photo shows
// either when this share of the opening's pixels are such.
constexpr float kToothLightShare = 0.8f;
constexpr int kToothGreyRange = 32;
constexpr float kCavityLightShare = 0.45f;
constexpr float kShownPixelShare = 0.1f;

uint32_t Channel(uint32_t nPixel, int nShift)
{
    return (nPixel >> nShift) & 0xFFu;
}

float Luminance(uint32_t nPixel)
{
    return (0.299f * static_cast<float>(Channel(nPixel, 16)) +
            0.587f * static_cast<float>(Channel(nPixel, 8)) +
            0.114f * static_cast<float>(Channel(nPixel, 0))) /
           255.0f;
}

// A straight colour scaled by fShade (0..1) at coverage nCover, premultiplied.
uint32_t Shaded(uint32_t nColour, float fShade, uint32_t nCover)
{
    const uint32_t nScale = static_cast<uint32_t>(std::lround(std::clamp(fShade, 0.0f, 1.0f) * 255.0f));
    return ScalePixel(ScalePixel(nColour | kOpaque, nScale) | kOpaque, nCover);
}

float Tone(float fLight)
{
    return std::clamp(fLight / kFullLight, kMinTone, 1.0f);
}

// Whether (x, y) of a row of teeth hanging from y = 0 (tips towards
// fHeight) lies on a tooth, and its shade there (1 lit, less towards the
// gum and in the gaps between teeth).
bool OnTooth(const Tooth* pTeeth, int nTeeth, float fUnit, float fMiddle, float x, float y, float fHeight,
             float* pShade)
{
    float from = std::fabs(x - fMiddle);
    for (int k = 0; k < nTeeth; ++k)
    {
        const float width = pTeeth[k].fWidth * fUnit;
        if (from >= width)
        {
            from -= width;
            continue;
        }
        const float edge = std::fabs(from / width - 0.5f) * 2.0f; // 0 middle, 1 side
        const float tip = pTeeth[k].fLength * fHeight;
        const float radius = kToothTipRound * width;
        const float round = radius * (1.0f - std::sqrt(std::max(0.0f, 1.0f - edge * edge)));
        if (y > tip - round)
            return false;
        // Towards the gum the teeth lie deeper in the shade.
        const float shade = 0.78f + 0.22f * y / std::max(tip, 1.0f);
        *pShade = edge > 1.0f - 2.0f * kToothGapShare ? kToothGapShade * shade : shade;
        return true;
    }
    return false;
}

float RowUnit(const Tooth* pTeeth, int nTeeth, float fWidth)
{
    float sum = 0;
    for (int k = 0; k < nTeeth; ++k)
        sum += pTeeth[k].fWidth;
    return fWidth / (2.0f * sum);
}

int PictureSide(float fPixels)
{
    return std::clamp(TruncToInt32(std::ceil(std::min(fPixels, static_cast<float>(kMaxBuiltInSide)))), 2,
                      kMaxBuiltInSide);
}

} // namespace

float FaceLight(const PixelPlane& face, const FaceRig& rig)
{
    if (!rig.bRigged || face.Empty())
        return 1.0f;
    const RigPoint* rest = rig.rest.data();
    const int x0 = std::clamp(static_cast<int>(rest[kMouthLeft].x), 0, face.nWidth - 1);
    const int x1 = std::clamp(static_cast<int>(rest[kMouthRight].x), x0 + 1, face.nWidth);
    const int y0 = std::clamp(static_cast<int>(rest[kNoseLast - 2].y), 0, face.nHeight - 1);
    const int y1 = std::clamp(static_cast<int>(rest[kUpperLipTop].y), y0 + 1, face.nHeight);
    float sum = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint32_t p = face.At(x, y);
            if (Channel(p, kAlphaShift) == 0)
                continue;
            sum += Luminance(p);
            ++count;
        }
    return count > 0 ? sum / static_cast<float>(count) : 1.0f;
}

PixelPlane MakeBuiltInTeeth(float fInnerWidth, float fLight)
{
    PixelPlane plane;
    plane.nWidth = PictureSide(kTeethWidthShare * fInnerWidth);
    const int rowHeight = PictureSide(kTeethRowShare * fInnerWidth);
    plane.nHeight = 2 * rowHeight;
    plane.pixels.assign(static_cast<size_t>(plane.nWidth) * static_cast<size_t>(plane.nHeight), 0);
    const float tone = Tone(fLight);
    const float middle = static_cast<float>(plane.nWidth) / 2;
    const float height = static_cast<float>(rowHeight);
    constexpr int kUpper = static_cast<int>(std::size(kUpperTeeth));
    constexpr int kLower = static_cast<int>(std::size(kLowerTeeth));
    const float upperUnit = RowUnit(kUpperTeeth, kUpper, static_cast<float>(plane.nWidth));
    const float lowerUnit = RowUnit(kLowerTeeth, kLower, static_cast<float>(plane.nWidth));
    for (int y = 0; y < plane.nHeight; ++y)
        for (int x = 0; x < plane.nWidth; ++x)
        {
            int covered = 0;
            float shade = 0;
            for (int sy = 0; sy < kSubsamples; ++sy)
                for (int sx = 0; sx < kSubsamples; ++sx)
                {
                    const float fx = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSubsamples;
                    const float fy = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSubsamples;
                    const bool bUpper = y < rowHeight;
                    // The lower row stands up from the picture's bottom.
                    const float down = bUpper ? fy : static_cast<float>(plane.nHeight) - fy;
                    float toothShade = 0;
                    if (!OnTooth(bUpper ? kUpperTeeth : kLowerTeeth, bUpper ? kUpper : kLower,
                                 bUpper ? upperUnit : lowerUnit, middle, fx, down, height, &toothShade))
                        continue;
                    ++covered;
                    shade += toothShade;
                }
            if (covered == 0)
                continue;
            const uint32_t cover = static_cast<uint32_t>(covered * 255 / (kSubsamples * kSubsamples));
            plane
                .pixels[static_cast<size_t>(y) * static_cast<size_t>(plane.nWidth) + static_cast<size_t>(x)] =
                Shaded(kToothColour, tone * shade / static_cast<float>(covered), cover);
        }
    return plane;
}

PixelPlane MakeBuiltInTongue(float fInnerWidth, float fLight)
{
    PixelPlane plane;
    plane.nWidth = PictureSide(kTongueWidthShare * fInnerWidth);
    plane.nHeight = PictureSide(kTongueHeightShare * fInnerWidth);
    plane.pixels.assign(static_cast<size_t>(plane.nWidth) * static_cast<size_t>(plane.nHeight), 0);
    const float tone = Tone(fLight);
    const float rx = static_cast<float>(plane.nWidth) / 2;
    const float ry = static_cast<float>(plane.nHeight);
    for (int y = 0; y < plane.nHeight; ++y)
        for (int x = 0; x < plane.nWidth; ++x)
        {
            int covered = 0;
            for (int sy = 0; sy < kSubsamples; ++sy)
                for (int sx = 0; sx < kSubsamples; ++sx)
                {
                    // A dome: the top half of an ellipse standing on the bottom edge.
                    const float u =
                        (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSubsamples - rx) / rx;
                    const float v =
                        (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSubsamples - ry) / ry;
                    covered += u * u + v * v < 1.0f;
                }
            if (covered == 0)
                continue;
            const float u = (static_cast<float>(x) + 0.5f - rx) / rx;
            const float v = (static_cast<float>(y) + 0.5f) / ry;
            // Lit on its top and middle, darker down its sides and along
            // the groove in its middle.
            const float groove = std::fabs(u) < 0.06f ? 0.9f : 1.0f;
            const float shade = (0.95f - 0.25f * u * u - 0.2f * v) * groove;
            const uint32_t cover = static_cast<uint32_t>(covered * 255 / (kSubsamples * kSubsamples));
            plane
                .pixels[static_cast<size_t>(y) * static_cast<size_t>(plane.nWidth) + static_cast<size_t>(x)] =
                Shaded(kTongueColour, tone * shade, cover);
        }
    return plane;
}

PhotoMouth ReadPhotoMouth(const PixelPlane& face, const FaceRig& rig)
{
    PhotoMouth shown;
    const RigMouthRest& mouth = rig.mouthRest;
    if (!rig.bRigged || !mouth.bOpen || face.Empty())
        return shown;
    const float light = FaceLight(face, rig);
    const RigPoint* lip = &rig.rest[kInnerLeft];
    int inside = 0, teeth = 0, cavity = 0;
    for (int y = mouth.nTop; y < mouth.nBottom; ++y)
        for (int x = mouth.nLeft; x < mouth.nRight; ++x)
        {
            if (!InsidePolygon(lip, kInnerLipCount,
                               {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}))
                continue;
            ++inside;
            const uint32_t p = face.At(x, y);
            const uint32_t r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
            const int range = static_cast<int>(std::max({r, g, b}) - std::min({r, g, b}));
            teeth += Luminance(p) >= kToothLightShare * light && range <= kToothGreyRange;
            cavity += Luminance(p) <= kCavityLightShare * light;
        }
    const float enough = kShownPixelShare * static_cast<float>(inside);
    shown.bTeeth = inside > 0 && static_cast<float>(teeth) >= enough;
    shown.bCavity = inside > 0 && static_cast<float>(cavity) >= enough;
    return shown;
}

PixelPlane PlaneRect(const PixelPlane& plane, int nLeft, int nFirst, int nColumns, int nRows)
{
    PixelPlane part;
    const int x0 = std::clamp(nLeft, 0, plane.nWidth), y0 = std::clamp(nFirst, 0, plane.nHeight);
    const int x1 = std::clamp(nLeft + nColumns, x0, plane.nWidth);
    const int y1 = std::clamp(nFirst + nRows, y0, plane.nHeight);
    if (x1 <= x0 || y1 <= y0)
        return part;
    part.nWidth = x1 - x0;
    part.nHeight = y1 - y0;
    part.pixels.reserve(static_cast<size_t>(part.nWidth) * static_cast<size_t>(part.nHeight));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            part.pixels.push_back(plane.At(x, y));
    return part;
}

void FillCavity(const RasterTarget& target, const CCoverageMask& mouth, const RasterPoint& upperMid,
                const RasterPoint& lowerMid, float fHalfWidth)
{
    if (mouth.Empty() || target.pPixels == nullptr)
        return;
    const float height = std::max(lowerMid.y - upperMid.y, 1.0f);
    const float centre = (upperMid.x + lowerMid.x) / 2;
    const float half = std::max(fHalfWidth, 1.0f);
    for (int y = target.FirstRow(mouth.Top()); y < target.EndRow(mouth.Bottom()); ++y)
    {
        const float down = std::clamp((static_cast<float>(y) + 0.5f - upperMid.y) / height, 0.0f, 1.0f);
        uint32_t* pRow = target.Row(y);
        const uint8_t* pCover = mouth.Row(y);
        for (int x = mouth.RowFirst(y); x < mouth.RowEnd(y); ++x)
        {
            if (pCover[x - mouth.Left()] == 0)
                continue;
            const float across = std::clamp((static_cast<float>(x) + 0.5f - centre) / half, -1.0f, 1.0f);
            // 1 under the upper lip in the middle, 0 on the floor at the corners.
            const float depth = 0.6f * (1.0f - down) + 0.4f * (1.0f - across * across);
            const uint32_t nDeep = static_cast<uint32_t>(std::lround(depth * 255.0f));
            pRow[x] = ScalePixel(kCavityDeep, nDeep) + ScalePixel(kCavityLight, 255 - nDeep);
        }
    }
}
