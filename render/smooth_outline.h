// Smooth closed curves through a feature's landmarks (the inner lip, an
// eye): cubic Hermite segments with Catmull-Rom tangents, meeting at an
// angle at the two corners where the upper and lower lines join.
#pragma once

#include "render/rig_geometry.h"

// How a line leaves a corner: Pointed along the chord to the next landmark
// (the curve hugs the landmarks' polygon there), Rounded with no bend at
// the corner, so each line swells out of it as lips part.
enum class OutlineCorner
{
    Pointed,
    Rounded,
};

// Writes nCount * nSteps points to pOut: each landmark, then nSteps - 1
// points on the curve towards the next one. nCornerA and nCornerB are the
// indices (into pPoints) of the two corners.
void SmoothOutline(const RigPoint* pPoints, int nCount, int nCornerA, int nCornerB, int nSteps,
                   RigPoint* pOut, OutlineCorner corner = OutlineCorner::Pointed);
