/*
 * Checks the triangle mesh BuildFaceRig makes from a face's control points. ExpectSoundMesh holds
 * the main rules: triangles cover the picture without folding, lip and lid lines survive as edges,
 * and the mouth and eye openings consist of their own triangles. It is run on a table of awkward
 * faces and on many slightly randomized ones. The remaining tests cover the measurements taken at
 * rest and the unrigged result for unusable input.
 */
#include "render/face_rig.h"
#include "tests/render/face_fixture.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace
{

using Landmarks = RigPoint[kLandmarkCount];

// Twice the signed area of the triangle, worked out in double to limit rounding. With y pointing
// down, a positive value means that the corners run clockwise on screen: (0,0), (1,0), (0,1) gives
// 1.
double Cross(const RigPoint& a, const RigPoint& b, const RigPoint& c)
{
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

// True only if each segment has its ends strictly on both sides of the other. Segments that share
// an end, touch or lie on one line do not count, which matters because outline edges are compared
// with themselves and their neighbours.
bool ProperlyCross(const RigPoint& a, const RigPoint& b, const RigPoint& c, const RigPoint& d)
{
    const double o1 = Cross(a, b, c), o2 = Cross(a, b, d), o3 = Cross(c, d, a), o4 = Cross(c, d, b);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

struct Outline
{
    std::vector<int> vertices; // in order round the opening
    RigRegion region;
};

// The mouth's outline is the inner lip, each eye's the rig's curve.
std::vector<Outline> OutlinesOf(const FaceRig& rig)
{
    // The order mouth, left eye, right eye has to match the RigRegion values, since
    // ExpectSoundMesh finds an outline at region - 1.
    std::vector<Outline> outlines(3);
    for (int i = 0; i < kInnerLipCount; ++i)
        outlines[0].vertices.push_back(kInnerLeft + i);
    outlines[0].region = RigRegion::MouthOpening;
    for (int eye = 0; eye < 2; ++eye)
    {
        outlines[1 + eye].vertices.assign(std::begin(rig.eyeOutlines[eye]), std::end(rig.eyeOutlines[eye]));
        outlines[1 + eye].region = eye == 0 ? RigRegion::LeftEyeOpening : RigRegion::RightEyeOpening;
    }
    return outlines;
}

// The mesh covers the picture once, no edge crosses a lip or lid line, the
// lines are edges, and the openings are exactly their own triangles (an
// n-gon splits into n - 2).
void ExpectSoundMesh(const FaceRig& rig, const char* pszName)
{
    SCOPED_TRACE(pszName);
    // A failed ASSERT leaves this helper but not the test that called it, so callers that must
    // stop check HasFailure themselves.
    ASSERT_TRUE(rig.bRigged) << rig.strReason;
    ASSERT_EQ(rig.kinds.size(), rig.rest.size());
    std::set<std::pair<int, int>> edges;
    double area = 0.0;
    // One counter per RigRegion value: the face and the three openings.
    size_t regionCounts[4] = {};
    for (const RigTriangle& t : rig.triangles)
    {
        for (uint16_t v : t.v)
            ASSERT_LT(v, rig.rest.size());
        const double a = Cross(rig.rest[t.v[0]], rig.rest[t.v[1]], rig.rest[t.v[2]]);
        // Zero is allowed because closed lips or lids leave flat triangles in the opening. A
        // negative value means that the triangle has been turned over.
        EXPECT_GE(a, 0.0) << "a folded triangle";
        area += a / 2;
        ++regionCounts[static_cast<int>(t.region)];
        for (int e = 0; e < 3; ++e)
        {
            const int p = t.v[e], q = t.v[(e + 1) % 3];
            // Stored with the smaller index first, so an edge shared by two triangles is entered
            // once and can be looked up from either direction.
            edges.insert({std::min(p, q), std::max(p, q)});
        }
    }
    // With no negative areas, a sum equal to the picture's area speaks against both gaps and
    // overlaps. The tolerance is a thousandth of the area, 128 of the fixture's 128000 square
    // pixels.
    EXPECT_NEAR(area, static_cast<double>(rig.nWidth) * rig.nHeight, 1e-3 * rig.nWidth * rig.nHeight);
    const std::vector<Outline> outlines = OutlinesOf(rig);
    for (const Outline& o : outlines)
    {
        const int n = static_cast<int>(o.vertices.size());
        // The inner lip has 8 points, so the mouth opening must have exactly 6 triangles,
        // including flat ones when the mouth is closed.
        EXPECT_EQ(regionCounts[static_cast<int>(o.region)], static_cast<size_t>(n - 2));
        for (int i = 0; i < n; ++i)
        {
            const int a = o.vertices[static_cast<size_t>(i)],
                      b = o.vertices[static_cast<size_t>((i + 1) % n)];
            const RigPoint& pa = rig.rest[static_cast<size_t>(a)];
            const RigPoint& pb = rig.rest[static_cast<size_t>(b)];
            // Two neighbours on the same spot have no visible line between them, so a missing edge
            // does no harm there.
            const bool bSamePoint = pa.x == pb.x && pa.y == pb.y;
            EXPECT_TRUE(bSamePoint || edges.count({std::min(a, b), std::max(a, b)}))
                << "outline edge " << a << "-" << b << " is missing";
            // Compares every mesh edge with this outline edge. A crossing would let a triangle
            // reach over the lip or lid line and tie both sides together when the opening moves.
            for (const auto& [p, q] : edges)
                EXPECT_FALSE(
                    ProperlyCross(pa, pb, rig.rest[static_cast<size_t>(p)], rig.rest[static_cast<size_t>(q)]))
                    << "edge " << p << "-" << q << " crosses " << a << "-" << b;
        }
    }
    for (const RigTriangle& t : rig.triangles)
    {
        if (t.region == RigRegion::Face)
            continue;
        // Face has been skipped, so the region number less one selects the matching outline.
        const Outline& o = outlines[static_cast<size_t>(t.region) - 1];
        for (uint16_t v : t.v)
            EXPECT_NE(std::find(o.vertices.begin(), o.vertices.end(), v), o.vertices.end())
                << "opening triangle with corner " << v;
    }
}

// The first argument changes landmarks and the second changes anchors and pupils. The test writes
// the landmarks into the control points afterwards, so a change made to points 0 to 67 through the
// second argument would be overwritten.
struct AwkwardRig
{
    const char* pszName;
    std::function<void(Landmarks&, _VXPCControlPoint&)> change;
};

void SetAnchor(_VXPCControlPoint& points, int index, float x, float y)
{
    points.points[index] = {FixtureFixed(x), FixtureFixed(y)};
}

const AwkwardRig kAwkwardRigs[] = {
    {"fixture", [](Landmarks&, _VXPCControlPoint&) {}},
    {"lips closed on one line",
     [](Landmarks& p, _VXPCControlPoint&)
     {
         // Lays the lower inner lip on the upper one. Points with different indices then share a
         // position, and the opening has no area, but its triangles must still exist.
         p[67] = p[61];
         p[66] = p[62];
         p[65] = p[63];
     }},
    {"inner corners on the outer corners",
     [](Landmarks& p, _VXPCControlPoint&)
     {
         p[60] = p[48];
         p[64] = p[54];
     }},
    {"eyes shut at rest",
     [](Landmarks& p, _VXPCControlPoint&)
     {
         p[41] = p[37];
         p[40] = p[38];
         p[47] = p[43];
         p[46] = p[44];
     }},
    {"a sagging upper inner lip",
     [](Landmarks& p, _VXPCControlPoint&)
     {
         // The points beside the middle drop to 273, below the corners at 272, while the middle
         // stays at 271. The outline now bends inwards, so a direct line between two of its points
         // may leave the opening.
         p[61].y = 273;
         p[63].y = 273;
         p[62].y = 271;
     }},
    {"jaw on the picture's edges",
     [](Landmarks& p, _VXPCControlPoint&)
     {
         // Puts landmarks where the mesh has its border. The chin lands on (160, 400), which is
         // also the midpoint of the bottom edge.
         p[0].x = 0;
         p[16].x = kFixtureWidth;
         p[8].y = kFixtureHeight;
     }},
    {"outline anchors on a circle",
     [](Landmarks&, _VXPCControlPoint& c)
     {
         // Fills points 68 to 115 with an oval that spans x 40 to 280 and y 70 to 370, all within
         // the picture.
         for (int i = 0; i < 48; ++i)
         {
             const double angle = 2 * M_PI * i / 48;
             SetAnchor(c, 68 + i, static_cast<float>(160 + 120 * std::cos(angle)),
                       static_cast<float>(220 + 150 * std::sin(angle)));
         }
     }},
    {"anchors on a regular grid, some on landmarks and in the mouth",
     [](Landmarks&, _VXPCControlPoint& c)
     {
         int index = 68;
         // At most 13 rows of 10 points, so the grid ends at index 197 and leaves 200 to 202 free
         // for the special cases below.
         for (int y = 20; y < 400 && index < kControlPointCount; y += 30)
             for (int x = 20; x < 320 && index < kControlPointCount; x += 30)
                 SetAnchor(c, index++, static_cast<float>(x), static_cast<float>(y));
         SetAnchor(c, 67, 149, 275);
         // Lies inside the mouth opening, between the inner lips at y 269 and 276, where no vertex
         // other than the outline's may be used.
         SetAnchor(c, 200, 160, 272);
         // Lies outside the 320 x 400 picture. The next anchor sits on the left edge, at its
         // midpoint.
         SetAnchor(c, 201, 400, 500);
         SetAnchor(c, 202, 0, 200);
     }},
    {"pupils set",
     [](Landmarks&, _VXPCControlPoint& c)
     {
         c.extraPoints[0] = {FixtureFixed(117), FixtureFixed(170)};
         c.extraPoints[1] = {FixtureFixed(203), FixtureFixed(170)};
     }},
};

TEST(FaceRigTest, MeshKeepsLipAndLidLinesOnAwkwardRigs)
{
    for (const AwkwardRig& awkward : kAwkwardRigs)
    {
        Landmarks points;
        std::copy(std::begin(kFixtureLandmarks), std::end(kFixtureLandmarks), points);
        _VXPCControlPoint control = FixtureControlPoints();
        awkward.change(points, control);
        // Copies the landmarks after the change has run, so that edits made through either
        // argument end up in the control points.
        for (int i = 0; i < kLandmarkCount; ++i)
            control.points[i] = {FixtureFixed(points[i].x), FixtureFixed(points[i].y)};
        ExpectSoundMesh(BuildFaceRig(control, kFixtureWidth, kFixtureHeight), awkward.pszName);
    }
}

TEST(FaceRigTest, MeshHoldsForJitteredFaces)
{
    // A fixed generator: the same faces every run.
    uint32_t state = 12345;
    const auto next = [&state]()
    {
        // Unsigned overflow wraps by definition, so the sequence is the same on every platform.
        // The upper 24 bits fit a float exactly, and the result lies from -0.5 up to but not
        // including 0.5.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f;
    };
    int checked = 0;
    for (int face = 0; face < 200; ++face)
    {
        Landmarks points;
        std::copy(std::begin(kFixtureLandmarks), std::end(kFixtureLandmarks), points);
        // Moves each coordinate by up to 2 pixels. Braces evaluate from left to right, so x always
        // takes the earlier number and the faces stay reproducible.
        for (RigPoint& p : points)
            p = {p.x + 4 * next(), p.y + 4 * next()};
        // Jitter can break a plausibility rule, and such a face would not be rigged at all. It is
        // skipped here, and the count at the end makes sure that not too many are.
        if (!FindLandmarkProblem(points, kFixtureWidth, kFixtureHeight).empty())
            continue;
        const FaceRig rig = BuildFaceRig(FixtureControlPoints(points), kFixtureWidth, kFixtureHeight);
        ExpectSoundMesh(rig, ("jittered face " + std::to_string(face)).c_str());
        // Stops at the first bad face so that its messages are not buried under those of later
        // ones.
        if (HasFailure())
            return;
        ++checked;
    }
    EXPECT_GT(checked, 150) << "the jitter keeps most faces plausible";
}

TEST(FaceRigTest, RestMeasuresComeFromTheLandmarks)
{
    const FaceRig rig = BuildFaceRig(FixtureControlPoints(), kFixtureWidth, kFixtureHeight);
    // The centre is the mean of the eye's six landmarks: 692 / 6 = 115.33 for the left and 1228 /
    // 6 = 204.67 for the right. Both have the same mean height, so the distance is simply the
    // difference.
    EXPECT_NEAR(rig.eyeCentres[0].x, 115.33f, 0.01f);
    EXPECT_NEAR(rig.eyeCentres[1].x, 204.67f, 0.01f);
    EXPECT_NEAR(rig.fEyeDistance, 89.33f, 0.01f);
    // Outer mouth corners at x 130 and 190 give 60. The face height runs from the highest brow
    // points at y 138 down to the chin at y 326.
    EXPECT_FLOAT_EQ(rig.fMouthWidth, 60.0f);
    EXPECT_FLOAT_EQ(rig.fFaceHeight, 326.0f - 138.0f);
    EXPECT_EQ(rig.pupils[0].x, rig.eyeCentres[0].x) << "unset pupils sit in the eye's centre";
    for (int i = 0; i < kLandmarkCount; ++i)
        EXPECT_EQ(rig.kinds[static_cast<size_t>(i)], RigVertexKind::Landmark);
    size_t border = 0;
    for (RigVertexKind kind : rig.kinds)
        border += kind == RigVertexKind::Border;
    EXPECT_EQ(border, 8u) << "corners and edge midpoints";
}

TEST(FaceRigTest, UnusableLandmarksGiveAGridWithTheReason)
{
    _VXPCControlPoint control = FixtureControlPoints();
    control.points[12].x = FixtureFixed(400);
    const FaceRig rig = BuildFaceRig(control, kFixtureWidth, kFixtureHeight);
    EXPECT_FALSE(rig.bRigged);
    EXPECT_EQ(rig.strReason, "landmark 12 lies outside the picture");
    // The separate check must give the same text as the rig, so that a caller can learn the reason
    // without building a mesh.
    EXPECT_EQ(FindControlPointProblem(control, kFixtureWidth, kFixtureHeight), rig.strReason);
    double area = 0.0;
    for (const RigTriangle& t : rig.triangles)
    {
        // Without usable landmarks there are no openings, so the whole grid counts as face and
        // still has to cover the picture.
        EXPECT_EQ(t.region, RigRegion::Face);
        area += Cross(rig.rest[t.v[0]], rig.rest[t.v[1]], rig.rest[t.v[2]]) / 2;
    }
    EXPECT_NEAR(area, kFixtureWidth * kFixtureHeight, 1e-3);
    for (size_t i = 0; i < rig.rest.size(); ++i)
    {
        const RigPoint& p = rig.rest[i];
        // Compared exactly, so grid vertices on an edge must sit at precisely 0 or the full size.
        // The check works both ways: vertices inside must not be marked as border.
        const bool bOnBorder = p.x == 0 || p.y == 0 || p.x == kFixtureWidth || p.y == kFixtureHeight;
        EXPECT_EQ(rig.kinds[i] == RigVertexKind::Border, bOnBorder);
    }
}

TEST(FaceRigTest, EmptyPictureGivesAnEmptyUnriggedMesh)
{
    const FaceRig rig = BuildFaceRig(FixtureControlPoints(), 0, 0);
    EXPECT_FALSE(rig.bRigged);
    EXPECT_EQ(rig.strReason, "the picture is empty");
}

} // namespace
