// The layers the mouth opening shows, made once per model: the shaded
// cavity, the tongue, the photo's own inside of the mouth when it is open at
// rest, and the teeth (the model's picture, else a built-in row when the
// photo shows none), drawn clipped to the posed opening.
#pragma once

#include "image/coverage_mask.h"
#include "image/pixel_plane.h"
#include "image/triangle_raster.h"
#include "render/face_rig.h"
#include "render/rig_pose.h"

class CMouthLayers
{
public:
    // face: the premultiplied foreground; pTeeth and pTongue the model's
    // pictures (null or without pixels when it has none). Sets the teeth
    // and tongue sizes in pRig->pictures to what Draw places.
    void Prepare(const PixelPlane& face, const _ZQImage* pTeeth, const _ZQImage* pTongue, FaceRig* pRig);

    void Draw(const RasterTarget& target, const RigPose& pose, const CCoverageMask& mouth) const;

    bool HasTeeth() const { return !m_upperTeeth.Empty(); }
    bool HasTongue() const { return !m_tongue.Empty(); }
    bool HasInterior() const { return !m_upperInterior.Empty(); }

private:
    CRasterTexture m_upperTeeth;
    CRasterTexture m_lowerTeeth;
    int m_nLowerTeethRow = 0; // the teeth picture's row m_lowerTeeth starts at
    CRasterTexture m_tongue;
    CRasterTexture m_upperInterior;
    CRasterTexture m_lowerInterior;
    int m_nLowerInteriorRow = 0; // the interior's row m_lowerInterior starts at
};
