#include "render/head_region.h"

#include <algorithm>
#include <cmath>

namespace
{

// The forehead ellipse: as wide as this share of the jaw's width, and
// reaching this share of the brow-to-chin height above the brows.
constexpr float kCrownWidthShare = 0.5f;
constexpr float kCrownHeightShare = 0.4f;
// The motion fades out over this share of the face's width, but never
// over more than this many pixels, so a large face's background stays
// still close around it.
constexpr float kFalloffShare = 0.2f;
constexpr float kMaxFalloffPx = 40.0f;
constexpr float kMinFalloffPx = 4.0f;
// Bisection steps that find the edge along a ray.
constexpr int kEdgeSteps = 24;

bool Inside(const HeadRegion& region, const RigPoint& p)
{
    const float u = (p.x - region.crown.x) / region.fCrownRx;
    const float v = (p.y - region.crown.y) / region.fCrownRy;
    return u * u + v * v <= 1.0f || InsidePolygon(region.jaw, kJawLast + 1, p);
}

// Distance from the centre to the region's edge along a unit direction.
float EdgeDistance(const HeadRegion& region, float dx, float dy)
{
    float inside = 0.0f;
    float outside =
        2.0f * (region.fCrownRx + region.fCrownRy) + PointDistance(region.centre, region.jaw[kChin]);
    for (int i = 0; i < kEdgeSteps; ++i)
    {
        const float mid = (inside + outside) / 2;
        if (Inside(region, {region.centre.x + dx * mid, region.centre.y + dy * mid}))
            inside = mid;
        else
            outside = mid;
    }
    return inside;
}

} // namespace

HeadRegion MakeHeadRegion(const RigPoint (&landmarks)[kLandmarkCount])
{
    HeadRegion region;
    std::copy(landmarks + kJawFirst, landmarks + kJawLast + 1, region.jaw);
    float browTop = landmarks[kBrowFirst].y;
    for (int i = kBrowFirst; i <= kBrowLast; ++i)
        browTop = std::min(browTop, landmarks[i].y);
    const float jawWidth = landmarks[kJawLast].x - landmarks[kJawFirst].x;
    const float faceHeight = landmarks[kChin].y - browTop;
    const float middle = (landmarks[kJawFirst].x + landmarks[kJawLast].x) / 2;
    region.crown = {middle, browTop};
    region.fCrownRx = std::max(kCrownWidthShare * jawWidth, 1.0f);
    region.fCrownRy = std::max(kCrownHeightShare * faceHeight, 1.0f);
    region.centre = {middle, (browTop + landmarks[kNoseTip].y) / 2};
    region.fFalloff = std::clamp(kFalloffShare * jawWidth, kMinFalloffPx, kMaxFalloffPx);
    return region;
}

float DistanceOutside(const HeadRegion& region, const RigPoint& p)
{
    if (Inside(region, p))
        return 0.0f;
    const float length = PointDistance(region.centre, p);
    const float dx = (p.x - region.centre.x) / length, dy = (p.y - region.centre.y) / length;
    return std::max(length - EdgeDistance(region, dx, dy), 0.0f);
}

RigPoint PointAround(const HeadRegion& region, float fAngle, float fOut)
{
    const float dx = std::cos(fAngle), dy = std::sin(fAngle);
    const float r = EdgeDistance(region, dx, dy) + fOut;
    return {region.centre.x + dx * r, region.centre.y + dy * r};
}
