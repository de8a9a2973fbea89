// The rig drawn over the face for an author to check: the mesh's edges
// (openings in their own colour), the landmarks as dots with their numbers,
// anchors and the rig's own vertices.
#pragma once

#include "image/zq_image.h"
#include "render/face_rig.h"

// Draws onto a 24-bit picture showing the face picture scaled by fScaleX,
// fScaleY. The landmarks are drawn from the control points, so those of a
// model the rig refused are seen as well; unset ones, at (0, 0), are not.
void DrawRigOverlay(_ZQImage* picture, const FaceRig& rig, const RigPoint (&landmarks)[kLandmarkCount],
                    float fScaleX, float fScaleY);
