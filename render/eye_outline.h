// An eye's opening as the rig cuts it: the smooth curve through the eye's
// six landmarks, widened where the painted eye white reaches beyond it, so
// that lids laid on the lower lid hide all of the eye as painted.
#pragma once

#include "image/pixel_plane.h"
#include "render/face_landmarks.h"
#include "render/rig_geometry.h"

// Curve points per landmark: the landmark and those towards the next one.
inline constexpr int kEyeCurveSteps = 4;
inline constexpr int kEyeOutlinePoints = kEyePointCount * kEyeCurveSteps;
// Outline positions 0 and kEyeOutlineRightCorner are the corners; upper
// position p (0 < p < the right corner) closes onto kEyeOutlinePoints - p.
inline constexpr int kEyeOutlineRightCorner = kEyeOutlinePoints / 2;

// The outline of the eye whose landmarks are pEye[0..5], clockwise from the
// outer-left corner; landmark k at position k * kEyeCurveSteps. pFace (may
// be null: no widening) is the picture the eye is painted on.
void MakeEyeOutline(const RigPoint* pEye, const PixelPlane* pFace, RigPoint (&out)[kEyeOutlinePoints]);
