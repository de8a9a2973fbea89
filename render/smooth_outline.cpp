#include "render/smooth_outline.h"

#include <algorithm>
#include <cmath>

namespace
{

// A rounded line swells out of its corner by this share of how far the
// other line stands from it there, so it leaves the corner steeper than
// the chord to its first landmark, and closed lips, lying on each other,
// do not swell apart.
constexpr float kCornerSwell = 0.8f;

// The tangent at corner c of its segment towards landmark n, whose tangent
// is t: the curve does not bend at the corner and leaves it turned away
// from the corner's other neighbour o (the other line).
RigPoint RoundedCorner(const RigPoint& c, const RigPoint& n, const RigPoint& t, const RigPoint& o)
{
    const float dx = n.x - c.x, dy = n.y - c.y;
    const RigPoint natural{(3 * dx - t.x) / 2, (3 * dy - t.y) / 2};
    const float length = std::hypot(dx, dy);
    if (length <= 0)
        return natural;
    // o's distance from the chord, times its length: positive on the side
    // of (-dy, dx), the chord turned a quarter.
    const float side = (o.x - c.x) * -dy + (o.y - c.y) * dx;
    const float swell = kCornerSwell * std::min(std::fabs(side) / length, length) / length;
    const float away = side > 0 ? -swell : swell;
    return {natural.x - away * dy, natural.y + away * dx};
}

} // namespace

void SmoothOutline(const RigPoint* pPoints, int nCount, int nCornerA, int nCornerB, int nSteps,
                   RigPoint* pOut, OutlineCorner corner)
{
    constexpr int kMaxPoints = 16;
    RigPoint tangents[kMaxPoints];
    const auto isCorner = [&](int i) { return i == nCornerA || i == nCornerB; };
    for (int i = 0; i < nCount && i < kMaxPoints; ++i)
    {
        const RigPoint& before = pPoints[(i + nCount - 1) % nCount];
        const RigPoint& after = pPoints[(i + 1) % nCount];
        tangents[i] =
            isCorner(i) ? RigPoint{0, 0} : RigPoint{(after.x - before.x) / 2, (after.y - before.y) / 2};
    }
    for (int i = 0; i < nCount && i < kMaxPoints; ++i)
    {
        const int j = (i + 1) % nCount;
        RigPoint from = tangents[i], to = tangents[j];
        if (corner == OutlineCorner::Rounded && isCorner(i) != isCorner(j))
        {
            // The tangent into a corner is the reverse of the one out of it.
            if (isCorner(i))
                from = RoundedCorner(pPoints[i], pPoints[j], to, pPoints[(i + nCount - 1) % nCount]);
            else
            {
                const RigPoint out =
                    RoundedCorner(pPoints[j], pPoints[i], {-from.x, -from.y}, pPoints[(j + 1) % nCount]);
                to = {-out.x, -out.y};
            }
        }
        for (int step = 0; step < nSteps; ++step)
        {
            const float t = static_cast<float>(step) / static_cast<float>(nSteps);
            const float t2 = t * t;
            const float t3 = t2 * t;
            const float h00 = 2 * t3 - 3 * t2 + 1;
            const float h10 = t3 - 2 * t2 + t;
            const float h01 = -2 * t3 + 3 * t2;
            const float h11 = t3 - t2;
            pOut[i * nSteps + step] = {h00 * pPoints[i].x + h10 * from.x + h01 * pPoints[j].x + h11 * to.x,
                                       h00 * pPoints[i].y + h10 * from.y + h01 * pPoints[j].y + h11 * to.y};
        }
    }
}
