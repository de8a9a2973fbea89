#include "render/mouth_layers.h"

#include "render/face_landmarks.h"
#include "render/mouth_pictures.h"

#include <algorithm>

namespace
{

// Rows the two halves of a split picture share, so their soft edges at the
// split lie over the other half and no seam shows while they touch.
constexpr int kSplitOverlapRows = 1;

// The map of a picture's rows from nRow on, when the whole picture is
// placed by a.
RasterAffine FromRow(const RigAffine& a, int nRow)
{
    RasterAffine moved = a;
    moved.fTx += a.fB * static_cast<float>(nRow);
    moved.fTy += a.fD * static_cast<float>(nRow);
    return moved;
}

// The plane cut at row nSplit into two textures sharing the overlap rows;
// returns the row the lower one starts at.
int BuildSplit(const PixelPlane& plane, int nSplit, CRasterTexture* pUpper, CRasterTexture* pLower)
{
    const int upperRows = std::min(nSplit + kSplitOverlapRows, plane.nHeight);
    const int lowerRow = std::max(nSplit - kSplitOverlapRows, 0);
    pUpper->Build(PlaneRect(plane, 0, 0, plane.nWidth, upperRows), TextureEdge::Transparent);
    pLower->Build(PlaneRect(plane, 0, lowerRow, plane.nWidth, plane.nHeight - lowerRow),
                  TextureEdge::Transparent);
    return lowerRow;
}

} // namespace

void CMouthLayers::Prepare(const PixelPlane& face, const _ZQImage* pTeeth, const _ZQImage* pTongue,
                           FaceRig* pRig)
{
    const RigPoint* rest = pRig->rest.data();
    const float innerWidth = pRig->bRigged ? PointDistance(rest[kInnerLeft], rest[kInnerRight]) : 0.0f;
    const float light = FaceLight(face, *pRig);
    const RigMouthRest& mouth = pRig->mouthRest;
    const PhotoMouth photo = ReadPhotoMouth(face, *pRig);
    // A gap that holds only lips is no interior: the cavity and the
    // built-in mouth show behind them instead.
    if (photo.bTeeth || photo.bCavity)
    {
        const PixelPlane interior =
            PlaneRect(face, mouth.nLeft, mouth.nTop, mouth.nRight - mouth.nLeft, mouth.nBottom - mouth.nTop);
        m_nLowerInteriorRow =
            BuildSplit(interior, mouth.nSplit - mouth.nTop, &m_upperInterior, &m_lowerInterior);
    }

    PixelPlane teeth;
    if (ReadPixelPlane(pTeeth, &teeth))
        PremultiplyPlane(&teeth);
    else if (pRig->bRigged && !photo.bTeeth)
        teeth = MakeBuiltInTeeth(innerWidth, light);
    if (!teeth.Empty())
        m_nLowerTeethRow = BuildSplit(teeth, teeth.nHeight / 2, &m_upperTeeth, &m_lowerTeeth);
    pRig->pictures.nTeethWidth = teeth.nWidth;
    pRig->pictures.nTeethHeight = teeth.nHeight;

    PixelPlane tongue;
    if (ReadPixelPlane(pTongue, &tongue))
        PremultiplyPlane(&tongue);
    else if (pRig->bRigged)
        tongue = MakeBuiltInTongue(innerWidth, light);
    m_tongue.Build(tongue, TextureEdge::Transparent);
    pRig->pictures.nTongueWidth = tongue.nWidth;
    pRig->pictures.nTongueHeight = tongue.nHeight;
}

void CMouthLayers::Draw(const RasterTarget& target, const RigPose& pose, const CCoverageMask& mouth) const
{
    const RigPoint* lip = pose.cavity;
    FillCavity(target, mouth, lip[kInnerUpperMid - kInnerLeft], lip[kInnerLowerMid - kInnerLeft],
               PointDistance(lip[0], lip[kInnerRight - kInnerLeft]) / 2);
    // The tongue lies behind the teeth, and the photo's own teeth are the
    // front of its mouth.
    if (!m_tongue.Empty())
        DrawPlacedTexture(target, m_tongue, pose.tongue, mouth);
    if (!m_upperInterior.Empty())
    {
        DrawPlacedTexture(target, m_lowerInterior, FromRow(pose.lowerInterior, m_nLowerInteriorRow), mouth);
        DrawPlacedTexture(target, m_upperInterior, pose.upperInterior, mouth);
    }
    if (!m_upperTeeth.Empty())
    {
        DrawPlacedTexture(target, m_lowerTeeth, FromRow(pose.lowerTeeth, m_nLowerTeethRow), mouth);
        DrawPlacedTexture(target, m_upperTeeth, pose.upperTeeth, mouth);
    }
}
