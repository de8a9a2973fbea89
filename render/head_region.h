// The part of the picture head motion moves when the model has no mask to
// say where the head is: the face inside its jaw line, and an ellipse over
// the forehead and hair above the brows, with a soft falloff around it, so
// that the body and the background away from the head stay still.
#pragma once

#include "render/face_landmarks.h"
#include "render/rig_geometry.h"

struct HeadRegion
{
    RigPoint jaw[kJawLast + 1]; // closed by the line from its last point to its first
    RigPoint crown;             // the forehead ellipse's centre, on the brows' top
    float fCrownRx = 0.0f;
    float fCrownRy = 0.0f;
    RigPoint centre;       // a point the region is star-shaped about
    float fFalloff = 0.0f; // pixels over which the motion fades out
};

HeadRegion MakeHeadRegion(const RigPoint (&landmarks)[kLandmarkCount]);

// How far p lies outside the region, in pixels (0 inside), measured along
// the ray from the region's centre.
float DistanceOutside(const HeadRegion& region, const RigPoint& p);

// The region's edge along the ray from its centre at fAngle (radians),
// moved out by fOut pixels.
RigPoint PointAround(const HeadRegion& region, float fAngle, float fOut);
