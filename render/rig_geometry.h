// Points and picture placements of the face rig, in the foreground
// picture's pixels: x right, y down.
#pragma once

#include "image/raster_types.h"

#include <cmath>

// The rig's points and placements are the rasteriser's own, so a pose is
// drawn as it is.
using RigPoint = RasterPoint;

inline RigPoint MeanPoint(const RigPoint* points, int count)
{
    RigPoint sum{0.0f, 0.0f};
    for (int i = 0; i < count; ++i)
    {
        sum.x += points[i].x;
        sum.y += points[i].y;
    }
    return {sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)};
}

inline float PointDistance(const RigPoint& a, const RigPoint& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Even-odd test against a closed outline.
inline bool InsidePolygon(const RigPoint* outline, int count, const RigPoint& p)
{
    bool bInside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const RigPoint& a = outline[i];
        const RigPoint& b = outline[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            bInside = !bInside;
    }
    return bInside;
}

// Maps a picture's pixel coordinates (u right, v down, 0..width, 0..height)
// into the frame.
using RigAffine = RasterAffine;

// Sizes of the pictures placed inside the face; 0 when the model has none.
struct RigPictureSizes
{
    int nEyeWidth = 0;
    int nEyeHeight = 0;
    int nTeethWidth = 0;
    int nTeethHeight = 0;
    int nTongueWidth = 0;
    int nTongueHeight = 0;
};
