#include "render/smooth_outline.h"

void SmoothOutline(const RigPoint* pPoints, int nCount, int nCornerA, int nCornerB, int nSteps,
                   RigPoint* pOut)
{
    constexpr int kMaxPoints = 16;
    RigPoint tangents[kMaxPoints];
    for (int i = 0; i < nCount && i < kMaxPoints; ++i)
    {
        const RigPoint& before = pPoints[(i + nCount - 1) % nCount];
        const RigPoint& after = pPoints[(i + 1) % nCount];
        const bool bCorner = i == nCornerA || i == nCornerB;
        tangents[i] = bCorner ? RigPoint{0, 0} : RigPoint{(after.x - before.x) / 2, (after.y - before.y) / 2};
    }
    for (int i = 0; i < nCount && i < kMaxPoints; ++i)
    {
        const int j = (i + 1) % nCount;
        for (int step = 0; step < nSteps; ++step)
        {
            const float t = static_cast<float>(step) / static_cast<float>(nSteps);
            const float t2 = t * t;
            const float t3 = t2 * t;
            const float h00 = 2 * t3 - 3 * t2 + 1;
            const float h10 = t3 - 2 * t2 + t;
            const float h01 = -2 * t3 + 3 * t2;
            const float h11 = t3 - t2;
            pOut[i * nSteps + step] = {
                h00 * pPoints[i].x + h10 * tangents[i].x + h01 * pPoints[j].x + h11 * tangents[j].x,
                h00 * pPoints[i].y + h10 * tangents[i].y + h01 * pPoints[j].y + h11 * tangents[j].y};
        }
    }
}
