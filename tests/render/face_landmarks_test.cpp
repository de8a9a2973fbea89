/*
 * Checks that FindLandmarkProblem accepts plausible faces and names the exact reason for rejecting
 * others. A table lists small changes to the shared fixture face together with the expected text,
 * and one test applies them one after another. Two further tests cover the picture size and points
 * that lie exactly on its edge.
 */
#include "render/face_landmarks.h"
#include "tests/render/face_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{

using Landmarks = RigPoint[kLandmarkCount];

// The change works in place on a fresh copy of the fixture. The reason is compared word for word,
// so rewording a message means updating this table.
struct BrokenRig
{
    const char* pszName;
    std::function<void(Landmarks&)> change;
    std::string strReason; // empty: plausible
};

// Both ends of the range are included: 36 to 47 moves the twelve points of both eyes.
void MoveAll(Landmarks& points, int first, int last, float dx, float dy)
{
    for (int i = first; i <= last; ++i)
    {
        points[i].x += dx;
        points[i].y += dy;
    }
}

// A change should break one rule only, or the result depends on which check runs first. Entries
// with an empty reason mark the limits of what is allowed, such as a cheek at x 70 outside the ear
// at x 72.
const BrokenRig kRigs[] = {
    {"fixture", [](Landmarks&) {}, ""},
    {"closed eyes and mouth",
     [](Landmarks& p)
     {
         // Puts the upper points at exactly the height of the lower ones. Equal heights count as
         // closed, not as upside down.
         p[37].y = p[41].y;
         p[38].y = p[40].y;
         p[43].y = p[47].y;
         p[44].y = p[46].y;
         p[61].y = p[67].y;
         p[62].y = p[66].y;
         p[63].y = p[65].y;
     },
     ""},
    {"jaw point past the right edge", [](Landmarks& p) { p[12].x = 320.5f; },
     "landmark 12 lies outside the picture"},
    {"point above the top", [](Landmarks& p) { p[19].y = -0.25f; }, "landmark 19 lies outside the picture"},
    {"point not a number", [](Landmarks& p) { p[40].x = std::nanf(""); },
     "landmark 40 lies outside the picture"},
    {"nothing set",
     [](Landmarks& p) {
         // The corner (0, 0) is inside the picture, so the bounds check does not catch this case
         // and it needs a reason of its own.
         std::fill(std::begin(p), std::end(p), RigPoint{0, 0});
     },
     "no landmarks are set"},
    {"mouth corners swapped", [](Landmarks& p) { std::swap(p[48], p[54]); },
     "mouth corners 48 and 54 are swapped"},
    {"inner corners swapped", [](Landmarks& p) { std::swap(p[60], p[64]); },
     "inner mouth corners 60 and 64 are swapped"},
    {"eye corners swapped", [](Landmarks& p) { std::swap(p[42], p[45]); },
     "eye corners 42 and 45 are swapped"},
    {"eyes swapped", [](Landmarks& p) { std::swap_ranges(&p[36], &p[42], &p[42]); },
     "the eyes are swapped (36-41 is the eye on the picture's left)"},
    {"eyes below the mouth", [](Landmarks& p) { MoveAll(p, 36, 47, 0, 130); },
     "the eyes are not above the nose tip"},
    {"nose tip in the mouth", [](Landmarks& p) { p[30].y = 270; }, "the nose tip is not above the mouth"},
    {"chin above the lower lip", [](Landmarks& p) { p[8].y = 285; }, "the chin is not below the mouth"},
    {"upper lid below the lower", [](Landmarks& p) { p[38].y = 178; },
     "upper lid 38 lies below the lower lid 40"},
    {"lips upside down", [](Landmarks& p) { std::swap(p[51].y, p[57].y); },
     "upper lip 51 lies below the lower lip 57"},
    {"inner lips crossed", [](Landmarks& p) { p[66].y = 265; },
     "inner upper lip 62 lies below the inner lower lip 66"},
    {"eye corner on the brow",
     [](Landmarks& p) {
         // At x 99 the brow point is still left of landmark 18 at x 100, and the eye corner is
         // still left of its partner at x 134. The order checks pass, and only the shared position
         // is wrong.
         p[36] = p[17] = RigPoint{99, 160};
     },
     "landmarks 17 and 36 lie on one point"},
    {"brows swapped", [](Landmarks& p) { std::swap_ranges(&p[17], &p[22], &p[22]); },
     "the brows are swapped (17-21 is the brow on the picture's left)"},
    {"brow listed right to left", [](Landmarks& p) { std::reverse(&p[22], &p[27]); },
     "the right brow is out of order at landmarks 22 and 23"},
    {"nose bridge reversed", [](Landmarks& p) { std::reverse(&p[27], &p[31]); },
     "the nose bridge is out of order at landmarks 27 and 28"},
    {"jaw pair swapped", [](Landmarks& p) { std::swap(p[3], p[4]); },
     "the jaw line is out of order at landmarks 3 and 4"},
    {"jaw pair swapped past the chin", [](Landmarks& p) { std::swap(p[12], p[13]); },
     "the jaw line is out of order at landmarks 12 and 13"},
    {"cheek wider than the ear", [](Landmarks& p) { p[1].x = 70; }, ""},
    {"face of a few pixels",
     [](Landmarks& p)
     {
         // Shrinks the face evenly, which keeps the order of the points intact. The eye distance
         // falls from 89.3 to about 1.8 pixels, below the minimum of 4.
         for (RigPoint& q : p)
             q = {160 + (q.x - 160) * 0.02f, 240 + (q.y - 240) * 0.02f};
     },
     "the face is too small: the eyes are less than 4 pixels apart"},
};

TEST(FaceLandmarksTest, BrokenRigsSayWhy)
{
    for (const BrokenRig& rig : kRigs)
    {
        Landmarks points;
        // Copied anew for each entry so that changes do not add up.
        std::copy(std::begin(kFixtureLandmarks), std::end(kFixtureLandmarks), points);
        rig.change(points);
        EXPECT_EQ(FindLandmarkProblem(points, kFixtureWidth, kFixtureHeight), rig.strReason) << rig.pszName;
    }
}

TEST(FaceLandmarksTest, EmptyPictureIsNeverRigged)
{
    // The landmarks are valid here, so only the size can cause the rejection. Zero and negative
    // sizes both count as empty.
    EXPECT_EQ(FindLandmarkProblem(kFixtureLandmarks, 0, kFixtureHeight), "the picture is empty");
    EXPECT_EQ(FindLandmarkProblem(kFixtureLandmarks, kFixtureWidth, -5), "the picture is empty");
}

TEST(FaceLandmarksTest, PointsOnThePictureEdgeAreInside)
{
    Landmarks points;
    std::copy(std::begin(kFixtureLandmarks), std::end(kFixtureLandmarks), points);
    points[0].x = 0;
    // The right edge itself is allowed: x 320 passes in a picture 320 wide, while the table above
    // rejects 320.5.
    points[16].x = kFixtureWidth;
    EXPECT_EQ(FindLandmarkProblem(points, kFixtureWidth, kFixtureHeight), "");
}

} // namespace
