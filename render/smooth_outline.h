// Smooth closed curves through a feature's landmarks (the inner lip, an
// eye): cubic Hermite segments with Catmull-Rom tangents, pointed at the two
// corners where the upper and lower lines meet at an angle.
#pragma once

#include "render/rig_geometry.h"

// Writes nCount * nSteps points to pOut: each landmark, then nSteps - 1
// points on the curve towards the next one. nCornerA and nCornerB are the
// indices (into pPoints) of the two corners.
void SmoothOutline(const RigPoint* pPoints, int nCount, int nCornerA, int nCornerB, int nSteps,
                   RigPoint* pOut);
