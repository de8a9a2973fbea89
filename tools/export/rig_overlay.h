// The rig drawn over the face for an author to check: the mesh's edges
// (openings in their own colour), the landmarks as dots with their numbers,
// anchors and the rig's own vertices.
#pragma once

#include "image/zq_image.h"
#include "render/face_rig.h"

#include <vector>

// Draws onto a 24-bit picture showing the face picture scaled by fScaleX,
// fScaleY. The landmarks are drawn from the control points, so those of a
// model the rig refused are seen as well; unset ones, at (0, 0), are not.
void DrawRigOverlay(_ZQImage* picture, const FaceRig& rig, const RigPoint (&landmarks)[kLandmarkCount],
                    float fScaleX, float fScaleY);

// Where a landmark's number goes on a picture of nWidth x nHeight showing
// the face scaled by fScaleX, fScaleY: [nLeft, nRight) x [nTop, nBottom).
// bMoved: not beside its dot, where others crowd it; a leader line then
// joins them.
struct RigLabel
{
    int nLandmark;
    int nLeft;
    int nTop;
    int nRight;
    int nBottom;
    bool bMoved;
};

// Labels for the set landmarks, in landmark order, none over another
// label or a landmark's dot where there is room for it in the picture.
std::vector<RigLabel> PlaceLandmarkLabels(const RigPoint (&landmarks)[kLandmarkCount], float fScaleX,
                                          float fScaleY, int nWidth, int nHeight);
