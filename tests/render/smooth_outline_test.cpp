#include "render/smooth_outline.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

constexpr int kSteps = 8;
constexpr int kCount = 8;

// An inner lip from the left corner (0) along the upper line to the right
// corner (4) and back along the lower line, which lies a pixel to the left
// of the upper one's landmarks (as found on photos) and fDrop below them.
void Lips(float fDrop, RigPoint (&points)[kCount])
{
    const RigPoint upper[] = {{0, 0}, {10, 2}, {20, 3}, {30, 2}, {40, 0}};
    for (int i = 0; i < 5; ++i)
        points[i] = upper[i];
    points[5] = {29, 2 + 0.9f * fDrop};
    points[6] = {19, 3 + fDrop};
    points[7] = {9, 2 + 0.9f * fDrop};
}

// How far p lies below the chord from (0, 0) to b, the lower line's side.
float BelowChord(const RigPoint& p, const RigPoint& b)
{
    return (p.y * b.x - p.x * b.y) / std::hypot(b.x, b.y);
}

float Area(const RigPoint* pPoints, int nCount)
{
    float twice = 0;
    for (int i = 0; i < nCount; ++i)
    {
        const RigPoint& a = pPoints[i];
        const RigPoint& b = pPoints[(i + 1) % nCount];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

} // namespace

TEST(SmoothOutlineTest, RoundedLipsSwellOutOfTheirCornersAndStillMeetWhenClosed)
{
    RigPoint lips[kCount];
    Lips(20, lips);
    RigPoint pointed[kCount * kSteps], rounded[kCount * kSteps];
    SmoothOutline(lips, kCount, 0, 4, kSteps, pointed);
    SmoothOutline(lips, kCount, 0, 4, kSteps, rounded, OutlineCorner::Rounded);
    // Halfway from the lower line's last landmark to the left corner: the
    // pointed curve keeps near the chord, the rounded one swells out of it.
    const RigPoint chordEnd = lips[7];
    const float pointedOut = BelowChord(pointed[7 * kSteps + kSteps / 2], chordEnd);
    EXPECT_LT(std::abs(pointedOut), 0.7f);
    EXPECT_GT(BelowChord(rounded[7 * kSteps + kSteps / 2], chordEnd), pointedOut + 0.7f);

    Lips(0, lips);
    SmoothOutline(lips, kCount, 0, 4, kSteps, rounded, OutlineCorner::Rounded);
    EXPECT_LT(std::abs(Area(rounded, kCount * kSteps)), 0.5f) << "closed lips leave no opening";
}
