// What the mouth shows when it opens, besides the model's own pictures:
// teeth rows and a tongue this project draws, toned to the face's light,
// the photo's own inside of the mouth, and the shaded cavity behind them.
#pragma once

#include "image/coverage_mask.h"
#include "image/pixel_plane.h"
#include "image/raster_types.h"
#include "render/face_rig.h"

#include <cstdint>

// How lit the face is around the mouth: the mean luminance of the skin
// between the nose and the upper lip, 0..1 (1 without landmarks).
float FaceLight(const PixelPlane& face, const FaceRig& rig);

// The largest side of a built-in picture, in pixels.
inline constexpr int kMaxBuiltInSide = 4096;

// Built-in pictures for a mouth of fInnerWidth pixels (the distance of the
// inner corners), premultiplied, sized for the places docs/format.md gives
// the teeth and tongue pictures: the teeth's top half the upper row, its
// bottom half the lower row; the tongue hung from the middle of its top.
PixelPlane MakeBuiltInTeeth(float fInnerWidth, float fLight);
PixelPlane MakeBuiltInTongue(float fInnerWidth, float fLight);

// What the picture's mouth, open at rest, shows inside the inner lips:
// teeth (enough light, nearly grey pixels) or the dark of the cavity. With
// neither, the landmarks' gap holds only lips.
struct PhotoMouth
{
    bool bTeeth = false;
    bool bCavity = false;
};
PhotoMouth ReadPhotoMouth(const PixelPlane& face, const FaceRig& rig);

// Rows [nFirst, nFirst + nRows) and columns [nLeft, nLeft + nColumns) of a
// plane, clipped to it.
PixelPlane PlaneRect(const PixelPlane& plane, int nLeft, int nFirst, int nColumns, int nRows);

// Fills the mouth opening with the cavity: darkest under the upper lip and
// in the middle, the back of the mouth, lighter towards the floor and the
// cheeks at the corners. upperMid and lowerMid are the posed inner lips'
// middles, fHalfWidth half the posed inner mouth width.
void FillCavity(const RasterTarget& target, const CCoverageMask& mouth, const RasterPoint& upperMid,
                const RasterPoint& lowerMid, float fHalfWidth);
