#include "render/eye_outline.h"

#include "common/float_cast.h"
#include "render/smooth_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// The skin is sampled this many eye widths under the eye's centre, at the
// centre and this share of the width to either side.
constexpr float kSkinDepthShare = 0.45f;
constexpr float kSkinSideShare = 0.25f;
// A pixel within this of the skin's colour on every channel is skin.
constexpr int kSkinTolerance = 40;
// Eye white: at least this share of the skin's luminance, and no more
// colourful than this share of the skin (or this many levels).
constexpr float kWhiteLightShare = 0.8f;
constexpr float kWhiteChromaShare = 0.6f;
constexpr int kWhiteMinChroma = 24;
// The outline moves out at most this share of the eye's width, in steps
// of this many pixels, and past the last white pixel by this much more.
constexpr float kMaxWidenShare = 0.25f;
constexpr float kWidenStepPx = 0.5f;
constexpr float kWidenPastPx = 1.5f;

struct Colour
{
    int r, g, b;
};

Colour ColourAt(const PixelPlane& face, float x, float y)
{
    const int ix = std::clamp(TruncToInt32(std::floor(x)), 0, face.nWidth - 1);
    const int iy = std::clamp(TruncToInt32(std::floor(y)), 0, face.nHeight - 1);
    const uint32_t p = face.At(ix, iy);
    return {static_cast<int>((p >> 16) & 0xFFu), static_cast<int>((p >> 8) & 0xFFu),
            static_cast<int>(p & 0xFFu)};
}

int Luminance(const Colour& c)
{
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

int Chroma(const Colour& c)
{
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

Colour SkinUnder(const PixelPlane& face, const RigPoint& centre, float fWidth)
{
    int r = 0, g = 0, b = 0, n = 0;
    for (const float side : {-kSkinSideShare, 0.0f, kSkinSideShare})
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const Colour c = ColourAt(face, centre.x + side * fWidth + static_cast<float>(dx),
                                          centre.y + kSkinDepthShare * fWidth + static_cast<float>(dy));
                r += c.r;
                g += c.g;
                b += c.b;
                ++n;
            }
    return {r / n, g / n, b / n};
}

bool IsSkin(const Colour& c, const Colour& skin)
{
    return std::abs(c.r - skin.r) < kSkinTolerance && std::abs(c.g - skin.g) < kSkinTolerance &&
           std::abs(c.b - skin.b) < kSkinTolerance;
}

} // namespace

void MakeEyeOutline(const RigPoint* pEye, const PixelPlane* pFace, RigPoint (&out)[kEyeOutlinePoints])
{
    SmoothOutline(pEye, kEyePointCount, 0, kEyePointCount / 2, kEyeCurveSteps, out);
    if (pFace == nullptr || pFace->Empty())
        return;
    const RigPoint centre = MeanPoint(pEye, kEyePointCount);
    const float width = PointDistance(pEye[0], pEye[kEyePointCount / 2]);
    const Colour skin = SkinUnder(*pFace, centre, width);
    const int whiteLight = static_cast<int>(kWhiteLightShare * static_cast<float>(Luminance(skin)));
    const int whiteChroma =
        std::max(static_cast<int>(kWhiteChromaShare * static_cast<float>(Chroma(skin))), kWhiteMinChroma);
    const int steps = static_cast<int>(kMaxWidenShare * width / kWidenStepPx);
    RigPoint normals[kEyeOutlinePoints] = {};
    float white[kEyeOutlinePoints] = {};
    for (int i = 0; i < kEyeOutlinePoints; ++i)
    {
        const RigPoint& p = out[i];
        const float length = PointDistance(centre, p);
        if (length <= 0)
            continue;
        normals[i] = {(p.x - centre.x) / length, (p.y - centre.y) / length};
        // Out from the curve until the skin starts; the outline goes past
        // the last eye-white pixel on the way (not past lashes beyond it).
        for (int k = 1; k <= steps; ++k)
        {
            const float d = kWidenStepPx * static_cast<float>(k);
            const Colour c = ColourAt(*pFace, p.x + normals[i].x * d, p.y + normals[i].y * d);
            if (IsSkin(c, skin))
                break;
            if (Luminance(c) >= whiteLight && Chroma(c) <= whiteChroma)
                white[i] = d;
        }
    }
    // Each point goes as far out as its neighbours need, so the straight
    // edges between them do not cut back into the white.
    for (int i = 0; i < kEyeOutlinePoints; ++i)
    {
        const float reach = std::max({white[(i + kEyeOutlinePoints - 1) % kEyeOutlinePoints], white[i],
                                      white[(i + 1) % kEyeOutlinePoints]});
        if (reach <= 0)
            continue;
        const float d = reach + kWidenPastPx;
        out[i] = {out[i].x + normals[i].x * d, out[i].y + normals[i].y * d};
    }
}
