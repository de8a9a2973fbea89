#include "render/face_rig.h"

#include "render/head_region.h"
#include "render/rig_triangulation.h"
#include "render/vxpc_control_point.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

constexpr float kFixed16One = 65536.0f;
// Inner lips or lids that touch at rest are held this share of the mouth
// width (or eye width) apart while the mesh is made, so the opening between
// them gets its own triangles.
constexpr float kOpeningGapShare = 0.02f;
constexpr float kMinOpeningGapPx = 0.25f;
// Inner lips at least this far apart at rest show the mouth's inside.
constexpr float kMinInteriorGapPx = 1.0f;
// Anchors nearer than this share of the mouth width to the mouth's or an
// eye's opening are left out.
constexpr float kAnchorOpeningMargin = 0.1f;
// Brow holds lie this share of the way from the brow down to the eye's
// opening, and none nearer another vertex than this share of the distance
// between the eyes.
constexpr float kBrowHoldShare = 0.5f;
constexpr float kBrowEndHoldShare = 0.3f;
constexpr float kBrowHoldClearanceShare = 0.04f;
constexpr int kRightBrowFirst = 22;
// Curve points nearer than this (pixels) are one point.
constexpr float kSameCurvePointPx = 1e-3f;
// Grid of a model without landmarks: cells across and down.
constexpr int kGridCells = 8;
// Points around the face that carry the head's motion when the author gave
// no anchors: how many, and how far out (shares of the face's half extents).
constexpr int kHaloPoints = 16;
constexpr float kHaloWidthScale = 1.3f;
constexpr float kHaloHeightScale = 1.2f;
// The head reaches this share of the brow-to-chin height above the brows.
constexpr float kForeheadShare = 0.6f;
// Halo points nearer than this share of the face height to a vertex, or to
// the picture's edge, are left out.
constexpr float kHaloClearanceShare = 0.06f;
// Halo points past the picture's edge are brought in to this many
// clearances from it.
constexpr float kHaloEdgeClearance = 3.0f;
// Without a mask, this many still points ring the head past its falloff.
constexpr int kStillRingPoints = 24;
// The chin drops at most this share of the mouth width (rig_pose's jaw).
constexpr float kMaxJawDropShare = 0.6f;
// The head, forehead and hair included, is this many brow-to-chin heights
// tall for its turn.
constexpr float kHeadHeightScale = 1.4f;
// A row of still points across the shoulders, this share of the face height
// below the chin, spaced a third of the jaw's width, keeps the body from
// swaying with the head; none nearer the neck than this share of the jaw's
// width.
constexpr float kBodyRowShare = 0.15f;
constexpr float kBodySpacingShare = 1.0f / 3.0f;
constexpr float kNeckClearShare = 0.6f;
// The neck pivot lies this share of the face height below the chin.
constexpr float kNeckShare = 0.35f;
// Without landmarks: the neck and the head's centre as shares of the
// picture's height, and the face height the idle motion scales with.
constexpr float kGridNeckShare = 0.8f;
constexpr float kGridHeadShare = 0.45f;
constexpr float kGridFaceShare = 0.5f;

bool IsSet(const VXPCPoint& p)
{
    return p.x != 0 || p.y != 0;
}

RigPoint ToPixels(const VXPCPoint& p)
{
    return {static_cast<float>(p.x) / kFixed16One, static_cast<float>(p.y) / kFixed16One};
}

void AddVertex(FaceRig* rig, const RigPoint& p, RigVertexKind kind)
{
    rig->rest.push_back(p);
    rig->kinds.push_back(kind);
}

// The picture's corners and edge midpoints.
void AddBorder(FaceRig* rig)
{
    const float w = static_cast<float>(rig->nWidth), h = static_cast<float>(rig->nHeight);
    const RigPoint border[] = {{0, 0}, {w / 2, 0}, {w, 0}, {w, h / 2},
                               {w, h}, {w / 2, h}, {0, h}, {0, h / 2}};
    for (const RigPoint& p : border)
        AddVertex(rig, p, RigVertexKind::Border);
}

bool NearAny(const std::vector<RigPoint>& points, const RigPoint& p, float fDistance)
{
    for (const RigPoint& q : points)
        if (PointDistance(p, q) < fDistance)
            return true;
    return false;
}

bool Inside(const FaceRig& rig, const RigPoint& p, float fMargin)
{
    return p.x >= fMargin && p.y >= fMargin && p.x <= static_cast<float>(rig.nWidth) - fMargin &&
           p.y <= static_cast<float>(rig.nHeight) - fMargin;
}

float DistanceToSegment(const RigPoint& p, const RigPoint& a, const RigPoint& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    const float t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f) : 0.0f;
    return PointDistance(p, {a.x + t * dx, a.y + t * dy});
}

// True when p lies in the mouth or an eye opening, or within fMargin of
// their outlines, where no further vertex may be: the outlines must stay
// edges of the mesh, however the mouth and lids move.
bool NearOpening(const RigPoint (&landmarks)[kLandmarkCount], const RigPoint& p, float fMargin)
{
    struct Outline
    {
        int nFirst;
        int nCount;
    };
    static constexpr Outline kOutlines[] = {
        {kInnerLeft, kInnerLipCount}, {kLeftEyeFirst, kEyePointCount}, {kRightEyeFirst, kEyePointCount}};
    for (const Outline& o : kOutlines)
    {
        if (InsidePolygon(&landmarks[o.nFirst], o.nCount, p))
            return true;
        for (int i = 0; i < o.nCount; ++i)
            if (DistanceToSegment(p, landmarks[o.nFirst + i], landmarks[o.nFirst + (i + 1) % o.nCount]) <
                fMargin)
                return true;
    }
    return false;
}

void AddAnchors(FaceRig* rig, const _VXPCControlPoint& points, const RigPoint (&landmarks)[kLandmarkCount])
{
    for (int i = kLandmarkCount; i < kControlPointCount; ++i)
    {
        if (!IsSet(points.points[i]))
            continue;
        const RigPoint p = ToPixels(points.points[i]);
        // Anchors on the border would fight the fixed border points.
        if (!Inside(*rig, p, 1.0f) || NearOpening(landmarks, p, kAnchorOpeningMargin * rig->fMouthWidth) ||
            NearAny(rig->rest, p, 1.0f))
            continue;
        AddVertex(rig, p, RigVertexKind::Anchor);
    }
}

// A ring around the head, so that the forehead, hair and cheeks turn with
// the face instead of stretching towards the fixed border.
void AddHalo(FaceRig* rig, const RigPoint (&landmarks)[kLandmarkCount])
{
    float minX = landmarks[0].x, maxX = minX, browTop = landmarks[kBrowFirst].y;
    for (int i = 0; i <= kBrowLast; ++i)
    {
        minX = std::min(minX, landmarks[i].x);
        maxX = std::max(maxX, landmarks[i].x);
    }
    for (int i = kBrowFirst; i <= kBrowLast; ++i)
        browTop = std::min(browTop, landmarks[i].y);
    const float faceHeight = landmarks[kChin].y - browTop;
    const float top = browTop - kForeheadShare * faceHeight;
    const RigPoint centre{(minX + maxX) / 2, (top + landmarks[kChin].y) / 2};
    const float rx = kHaloWidthScale * (maxX - minX) / 2;
    const float ry = kHaloHeightScale * (landmarks[kChin].y - top) / 2;
    const float clearance = kHaloClearanceShare * faceHeight;
    for (int i = 0; i < kHaloPoints; ++i)
    {
        const float angle = 2.0f * static_cast<float>(M_PI) * static_cast<float>(i) / kHaloPoints;
        RigPoint p{centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle)};
        // A point past the picture's edge comes in towards the face, to stay
        // clear of the fixed border however the head moves.
        const float margin = kHaloEdgeClearance * clearance;
        const float w = static_cast<float>(rig->nWidth);
        float inward = 1.0f;
        if (p.x < margin)
            inward = std::min(inward, (centre.x - margin) / (centre.x - p.x));
        if (p.x > w - margin)
            inward = std::min(inward, (w - margin - centre.x) / (p.x - centre.x));
        if (p.y < margin)
            inward = std::min(inward, (centre.y - margin) / (centre.y - p.y));
        p = {centre.x + (p.x - centre.x) * inward, centre.y + (p.y - centre.y) * inward};
        // None below the mouth's corners: the jaw drops past there.
        if (p.y > landmarks[kMouthLeft].y || !Inside(*rig, p, clearance) || NearAny(rig->rest, p, clearance))
            continue;
        AddVertex(rig, p, RigVertexKind::Halo);
    }
}

// Without a mask: a ring on the head region's edge that turns with the
// head, and one past its falloff that holds the picture around it still.
// Below the mouth's corners the jaw drops, so no turning point goes there
// and the still ones keep clear of the chin's lowest reach.
void AddHeadRings(FaceRig* rig, const RigPoint (&landmarks)[kLandmarkCount])
{
    const HeadRegion& region = rig->headRegion;
    const float clearance = kHaloClearanceShare * rig->fFaceHeight;
    const float jawReach = kMaxJawDropShare * rig->fMouthWidth + clearance;
    for (int i = 0; i < kHaloPoints; ++i)
    {
        const float angle = 2.0f * static_cast<float>(M_PI) * static_cast<float>(i) / kHaloPoints;
        const RigPoint p = PointAround(region, angle, 0.0f);
        if (p.y > landmarks[kMouthLeft].y || !Inside(*rig, p, clearance) || NearAny(rig->rest, p, clearance))
            continue;
        AddVertex(rig, p, RigVertexKind::Halo);
    }
    for (int i = 0; i < kStillRingPoints; ++i)
    {
        const float angle = 2.0f * static_cast<float>(M_PI) * static_cast<float>(i) / kStillRingPoints;
        RigPoint p = PointAround(region, angle, region.fFalloff + clearance);
        if (p.y > landmarks[kMouthLeft].y)
            p = PointAround(region, angle, std::max(region.fFalloff, jawReach) + clearance);
        if (!Inside(*rig, p, clearance) || NearAny(rig->rest, p, clearance))
            continue;
        AddVertex(rig, p, RigVertexKind::Body);
    }
}

void AddBody(FaceRig* rig, const RigPoint (&landmarks)[kLandmarkCount])
{
    const float faceHeight = rig->fFaceHeight;
    const float jawWidth = landmarks[kJawLast].x - landmarks[kJawFirst].x;
    const float clearance = kHaloClearanceShare * faceHeight;
    const float y = landmarks[kChin].y + kBodyRowShare * faceHeight;
    const int count =
        static_cast<int>(std::ceil(static_cast<float>(rig->nWidth) / (kBodySpacingShare * jawWidth)));
    for (int k = 1; k < count; ++k)
    {
        const RigPoint p{static_cast<float>(rig->nWidth) * static_cast<float>(k) / static_cast<float>(count),
                         y};
        if (std::fabs(p.x - rig->neck.x) < kNeckClearShare * jawWidth || !Inside(*rig, p, clearance) ||
            NearAny(rig->rest, p, clearance))
            continue;
        AddVertex(rig, p, RigVertexKind::Body);
    }
}

void AddOutline(std::vector<RigEdge>* edges, const uint16_t* pOutline, int count)
{
    for (int i = 0; i < count; ++i)
        edges->push_back({pOutline[i], pOutline[(i + 1) % count]});
}

// Each eye's opening: its landmarks moved onto the widened curve, and the
// curve's points between them as vertices of their own.
void AddEyeOutlines(FaceRig* rig, const RigPoint (&landmarks)[kLandmarkCount], const PixelPlane* pFace)
{
    const float w = static_cast<float>(rig->nWidth), h = static_cast<float>(rig->nHeight);
    for (int eye = 0; eye < 2; ++eye)
    {
        const int first = eye == 0 ? kLeftEyeFirst : kRightEyeFirst;
        RigPoint outline[kEyeOutlinePoints];
        MakeEyeOutline(&landmarks[first], pFace, outline);
        // Lids shut at rest: the curve's points met on both halves, up to
        // rounding; they must be one point, like the landmarks are.
        for (int pos = 1; pos < kEyeOutlineRightCorner; ++pos)
        {
            RigPoint& lower = outline[kEyeOutlinePoints - pos];
            if (PointDistance(outline[pos], lower) < kSameCurvePointPx)
                lower = outline[pos];
        }
        for (int pos = 0; pos < kEyeOutlinePoints; ++pos)
        {
            const RigPoint p{std::clamp(outline[pos].x, 0.0f, w), std::clamp(outline[pos].y, 0.0f, h)};
            if (pos % kEyeCurveSteps == 0)
            {
                const int landmark = first + pos / kEyeCurveSteps;
                rig->rest[static_cast<size_t>(landmark)] = p;
                rig->eyeOutlines[eye][pos] = static_cast<uint16_t>(landmark);
                continue;
            }
            rig->eyeOutlines[eye][pos] = static_cast<uint16_t>(rig->rest.size());
            AddVertex(rig, p, RigVertexKind::EyeCurve);
        }
    }
}

// Under each brow point, halfway down to the top of the eye's opening, a
// point that moves with the brow only: the lid's skin stretches below it
// when the eye closes, and the brow above it stays as it is.
void AddBrowHolds(FaceRig* rig)
{
    const float clearance = kBrowHoldClearanceShare * rig->fEyeDistance;
    for (int b = kBrowFirst; b <= kBrowLast; ++b)
    {
        const int eye = b < kRightBrowFirst ? 0 : 1;
        float eyeTop = rig->rest[rig->eyeOutlines[eye][0]].y;
        for (uint16_t v : rig->eyeOutlines[eye])
            eyeTop = std::min(eyeTop, rig->rest[v].y);
        const RigPoint& brow = rig->rest[static_cast<size_t>(b)];
        // Beside the eye's corners a hold sits higher, clear of them.
        const float left = rig->rest[rig->eyeOutlines[eye][0]].x;
        const float right = rig->rest[rig->eyeOutlines[eye][kEyeOutlineRightCorner]].x;
        if (eyeTop <= brow.y)
            continue;
        const float share = brow.x > left && brow.x < right ? kBrowHoldShare : kBrowEndHoldShare;
        const RigPoint p{brow.x, brow.y + share * (eyeTop - brow.y)};
        if (NearAny(rig->rest, p, clearance))
            continue;
        rig->browHolds[b - kBrowFirst] = static_cast<uint16_t>(rig->rest.size());
        AddVertex(rig, p, RigVertexKind::BrowHold);
    }
}

// An upper point of an opening and the lower point under it.
struct OpeningPair
{
    int nUpper;
    int nLower;
    int nLeftCorner; // the opening's corners, whose distance sets the gap
    int nRightCorner;
};
constexpr OpeningPair kMouthPairs[] = {
    {61, 67, kInnerLeft, kInnerRight},
    {62, 66, kInnerLeft, kInnerRight},
    {63, 65, kInnerLeft, kInnerRight},
};

void SeparatePair(std::vector<RigPoint>* points, const OpeningPair& pair)
{
    const float width = PointDistance((*points)[static_cast<size_t>(pair.nLeftCorner)],
                                      (*points)[static_cast<size_t>(pair.nRightCorner)]);
    const float gap = std::max(kMinOpeningGapPx, kOpeningGapShare * width);
    RigPoint& lower = (*points)[static_cast<size_t>(pair.nLower)];
    lower.y = std::max(lower.y, (*points)[static_cast<size_t>(pair.nUpper)].y + gap);
}

// Lower points of an opening that touch the upper ones at rest are moved
// down, in the copy the mesh is made from.
void OpenForMeshing(const FaceRig& rig, std::vector<RigPoint>* points)
{
    for (const OpeningPair& pair : kMouthPairs)
        SeparatePair(points, pair);
    for (const auto& outline : rig.eyeOutlines)
        for (int pos = 1; pos < kEyeOutlineRightCorner; ++pos)
            SeparatePair(points, {outline[pos], outline[kEyeOutlinePoints - pos], outline[0],
                                  outline[kEyeOutlineRightCorner]});
    // Inner corners drawn on the outer ones move into the mouth.
    const float gap = std::max(
        kMinOpeningGapPx, kOpeningGapShare * PointDistance((*points)[kInnerLeft], (*points)[kInnerRight]));
    RigPoint& left = (*points)[kInnerLeft];
    RigPoint& right = (*points)[kInnerRight];
    left.x = std::max(left.x, (*points)[kMouthLeft].x + gap);
    right.x = std::min(right.x, (*points)[kMouthRight].x - gap);
}

// The outline of an opening as vertex indices in order, clockwise on screen.
struct OpeningOutline
{
    const uint16_t* pVertices;
    int nCount;
    RigRegion region;
};

int OutlinePosition(const OpeningOutline& o, uint16_t v)
{
    for (int i = 0; i < o.nCount; ++i)
        if (o.pVertices[i] == v)
            return i;
    return -1;
}

RigRegion RegionOf(const RigTriangleIndices& t, const OpeningOutline* pOpenings, int nOpenings)
{
    // The outlines are mesh edges, so a triangle lies in an opening exactly
    // when all its corners are outline points and it is not outside: a
    // triangle of outline points outside the outline wraps around it, which
    // the winding of its corners along the outline tells apart.
    for (int k = 0; k < nOpenings; ++k)
    {
        const OpeningOutline& o = pOpenings[k];
        int positions[3];
        bool bAll = true;
        for (int e = 0; e < 3; ++e)
        {
            positions[e] = OutlinePosition(o, t[static_cast<size_t>(e)]);
            bAll = bAll && positions[e] >= 0;
        }
        if (!bAll)
            continue;
        // Outline order runs clockwise on screen like the triangles: a
        // triangle inside visits its corners in increasing outline order.
        int steps = 0;
        for (int e = 0; e < 3; ++e)
            steps += (positions[(e + 1) % 3] - positions[e] + o.nCount) % o.nCount;
        if (steps == o.nCount)
            return o.region;
    }
    return RigRegion::Face;
}

void BuildGrid(FaceRig* rig)
{
    const float w = static_cast<float>(rig->nWidth), h = static_cast<float>(rig->nHeight);
    for (int row = 0; row <= kGridCells; ++row)
        for (int col = 0; col <= kGridCells; ++col)
        {
            const bool bBorder = row == 0 || col == 0 || row == kGridCells || col == kGridCells;
            AddVertex(rig,
                      {w * static_cast<float>(col) / kGridCells, h * static_cast<float>(row) / kGridCells},
                      bBorder ? RigVertexKind::Border : RigVertexKind::Grid);
        }
    constexpr int kStride = kGridCells + 1;
    for (int row = 0; row < kGridCells; ++row)
        for (int col = 0; col < kGridCells; ++col)
        {
            const auto v = [&](int r, int c) { return static_cast<uint16_t>(r * kStride + c); };
            rig->triangles.push_back({{v(row, col), v(row, col + 1), v(row + 1, col + 1)}, RigRegion::Face});
            rig->triangles.push_back({{v(row, col), v(row + 1, col + 1), v(row + 1, col)}, RigRegion::Face});
        }
    rig->fFaceHeight = kGridFaceShare * h;
    rig->neck = {w / 2, kGridNeckShare * h};
    rig->headCentre = {w / 2, kGridHeadShare * h};
    rig->fHeadRadius = kGridFaceShare * std::min(w, h) / 2;
    rig->fHeadHalfHeight = kHeadHeightScale * rig->fFaceHeight / 2;
}

// The mesh of a plausible face; false when it cannot be made.
bool BuildFaceMesh(FaceRig* rig, const _VXPCControlPoint& points, const RigPoint (&landmarks)[kLandmarkCount],
                   const PixelPlane* pFace)
{
    for (const RigPoint& p : landmarks)
        AddVertex(rig, p, RigVertexKind::Landmark);
    AddAnchors(rig, points, landmarks);
    const bool bAnchors = rig->rest.size() != static_cast<size_t>(kLandmarkCount);
    AddEyeOutlines(rig, landmarks, pFace);
    AddBrowHolds(rig);
    if (rig->bMaskedHead && !bAnchors)
        AddHalo(rig, landmarks);
    else if (!rig->bMaskedHead)
        AddHeadRings(rig, landmarks);
    AddBody(rig, landmarks);
    AddBorder(rig);

    std::vector<RigPoint> meshing = rig->rest;
    OpenForMeshing(*rig, &meshing);

    uint16_t mouth[kInnerLipCount];
    for (int i = 0; i < kInnerLipCount; ++i)
        mouth[i] = static_cast<uint16_t>(kInnerLeft + i);
    const OpeningOutline openings[] = {
        {mouth, kInnerLipCount, RigRegion::MouthOpening},
        {rig->eyeOutlines[0], kEyeOutlinePoints, RigRegion::LeftEyeOpening},
        {rig->eyeOutlines[1], kEyeOutlinePoints, RigRegion::RightEyeOpening},
    };
    std::vector<RigEdge> constraints;
    for (const OpeningOutline& o : openings)
        AddOutline(&constraints, o.pVertices, o.nCount);
    std::vector<RigTriangleIndices> triangles;
    if (!TriangulateConstrained(meshing, constraints, &triangles))
        return false;
    for (const RigTriangleIndices& t : triangles)
        rig->triangles.push_back(
            {{t[0], t[1], t[2]}, RegionOf(t, openings, static_cast<int>(std::size(openings)))});
    return true;
}

// The rest opening between the inner lips and, when it is wide enough to
// hold pixels of its own, the rectangle of the picture inside it.
RigMouthRest MeasureMouthRest(const FaceRig& rig, const RigPoint (&landmarks)[kLandmarkCount])
{
    RigMouthRest mouth;
    mouth.fGap = std::max(0.0f, landmarks[kInnerLowerMid].y - landmarks[kInnerUpperMid].y);
    if (mouth.fGap < kMinInteriorGapPx)
        return mouth;
    float top = landmarks[kInnerLeft].y, bottom = top;
    for (int i = kInnerLeft; i < kInnerLeft + kInnerLipCount; ++i)
    {
        top = std::min(top, landmarks[i].y);
        bottom = std::max(bottom, landmarks[i].y);
    }
    // One pixel more on every side, for the bilinear taps at the edge.
    mouth.nLeft = std::max(static_cast<int>(std::floor(landmarks[kInnerLeft].x)) - 1, 0);
    mouth.nRight = std::min(static_cast<int>(std::ceil(landmarks[kInnerRight].x)) + 1, rig.nWidth);
    mouth.nTop = std::max(static_cast<int>(std::floor(top)) - 1, 0);
    mouth.nBottom = std::min(static_cast<int>(std::ceil(bottom)) + 1, rig.nHeight);
    const float split = (landmarks[kInnerUpperMid].y + landmarks[kInnerLowerMid].y) / 2;
    mouth.nSplit = std::clamp(static_cast<int>(std::lround(split)), mouth.nTop + 1, mouth.nBottom - 1);
    mouth.bOpen = mouth.nRight > mouth.nLeft && mouth.nBottom > mouth.nTop + 1;
    return mouth;
}

void MeasureFace(FaceRig* rig, const _VXPCControlPoint& points, const RigPoint (&landmarks)[kLandmarkCount])
{
    rig->eyeCentres[0] = MeanPoint(&landmarks[kLeftEyeFirst], kEyePointCount);
    rig->eyeCentres[1] = MeanPoint(&landmarks[kRightEyeFirst], kEyePointCount);
    for (int eye = 0; eye < 2; ++eye)
        rig->pupils[eye] =
            IsSet(points.extraPoints[eye]) ? ToPixels(points.extraPoints[eye]) : rig->eyeCentres[eye];
    rig->fEyeDistance = PointDistance(rig->eyeCentres[0], rig->eyeCentres[1]);
    rig->fMouthWidth = PointDistance(landmarks[kMouthLeft], landmarks[kMouthRight]);
    float browTop = landmarks[kBrowFirst].y;
    for (int i = kBrowFirst; i <= kBrowLast; ++i)
        browTop = std::min(browTop, landmarks[i].y);
    const RigPoint& chin = landmarks[kChin];
    rig->fFaceHeight = chin.y - browTop;
    const float jawMidX = (landmarks[kJawFirst].x + landmarks[kJawLast].x) / 2;
    rig->neck = {jawMidX, chin.y + kNeckShare * rig->fFaceHeight};
    rig->headCentre = {jawMidX, (browTop + chin.y) / 2};
    rig->fHeadRadius = (landmarks[kJawLast].x - landmarks[kJawFirst].x) / 2;
    rig->fHeadHalfHeight = kHeadHeightScale * rig->fFaceHeight / 2;
    rig->mouthRest = MeasureMouthRest(*rig, landmarks);
    rig->headRegion = MakeHeadRegion(landmarks);
}

// True when the picture's alpha leaves some of it out: its mask then says
// where the head is.
bool HasMask(const PixelPlane* pFace)
{
    if (pFace == nullptr)
        return false;
    for (uint32_t pixel : pFace->pixels)
        if ((pixel >> 24) != 0xFFu)
            return true;
    return false;
}

bool RebuildUnwidened(FaceRig* rig, const _VXPCControlPoint& points,
                      const RigPoint (&landmarks)[kLandmarkCount])
{
    rig->rest.clear();
    rig->kinds.clear();
    rig->triangles.clear();
    std::fill(std::begin(rig->browHolds), std::end(rig->browHolds), uint16_t{0});
    return BuildFaceMesh(rig, points, landmarks, nullptr);
}

} // namespace

void ReadLandmarks(const _VXPCControlPoint& points, RigPoint (&landmarks)[kLandmarkCount])
{
    for (int i = 0; i < kLandmarkCount; ++i)
        landmarks[i] = ToPixels(points.points[i]);
}

std::string FindControlPointProblem(const _VXPCControlPoint& points, int nWidth, int nHeight)
{
    RigPoint landmarks[kLandmarkCount];
    ReadLandmarks(points, landmarks);
    return FindLandmarkProblem(landmarks, nWidth, nHeight);
}

FaceRig BuildFaceRig(const _VXPCControlPoint& points, int nWidth, int nHeight,
                     const RigPictureSizes& pictures, const PixelPlane* pFace)
{
    FaceRig rig;
    rig.nWidth = std::max(nWidth, 0);
    rig.nHeight = std::max(nHeight, 0);
    rig.pictures = pictures;
    RigPoint landmarks[kLandmarkCount];
    ReadLandmarks(points, landmarks);
    rig.strReason = FindLandmarkProblem(landmarks, nWidth, nHeight);
    if (rig.strReason.empty())
    {
        MeasureFace(&rig, points, landmarks);
        rig.bMaskedHead = HasMask(pFace);
        // Eye openings widened over the painted eye may crowd an author's
        // anchor; the plain curves then still give a mesh.
        if (BuildFaceMesh(&rig, points, landmarks, pFace) ||
            (pFace != nullptr && RebuildUnwidened(&rig, points, landmarks)))
        {
            rig.bRigged = true;
            return rig;
        }
        rig.strReason = "the landmarks cross each other: no mesh can be made from them";
    }
    const std::string reason = rig.strReason;
    rig = FaceRig{};
    rig.nWidth = std::max(nWidth, 0);
    rig.nHeight = std::max(nHeight, 0);
    rig.pictures = pictures;
    rig.strReason = reason;
    BuildGrid(&rig);
    return rig;
}
