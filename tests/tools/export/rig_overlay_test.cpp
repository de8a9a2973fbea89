/*
 * Checks where the numbers of face landmarks are placed on an enlarged picture. Landmarks from a
 * closed-lips fixture are scaled and handed to PlaceLandmarkLabels. The labels must stay inside
 * the picture and clear of one another and of the dots, and those moved to achieve that must
 * remain close to their own dot.
 */
#include "tests/render/face_fixture.h"
#include "tools/export/rig_overlay.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap: one ending
// at 10 and one starting at 10 are apart.
bool Overlap(const RigLabel& a, int left, int top, int right, int bottom)
{
    return a.nLeft < right && left < a.nRight && a.nTop < bottom && top < a.nBottom;
}

// Closed lips put the inner lip on the outer one and the mouth's corners
// side by side: numbers there would print over each other if each sat
// beside its dot.
TEST(RigOverlayTest, CrowdedLandmarksGetLabelsApartWithinThePicture)
{
    RigPoint landmarks[kLandmarkCount];
    for (int i = 0; i < kLandmarkCount; ++i)
        landmarks[i] = FixtureClosedLips(i);
    // Two points are set by hand after the fixture has filled the array, to tighten the crowd at
    // the mouth.
    landmarks[60] = {131, 272};
    landmarks[64] = {189, 272};
    constexpr float kScale = 2.5f;
    constexpr int kWidth = 800, kHeight = 1000;
    const std::vector<RigLabel> labels = PlaceLandmarkLabels(landmarks, kScale, kScale, kWidth, kHeight);
    // No landmark may lose its label, however crowded it is.
    ASSERT_EQ(labels.size(), static_cast<size_t>(kLandmarkCount));
    int nMoved = 0;
    for (size_t a = 0; a < labels.size(); ++a)
    {
        const RigLabel& label = labels[a];
        EXPECT_GE(label.nLeft, 0);
        EXPECT_GE(label.nTop, 0);
        EXPECT_LE(label.nRight, kWidth);
        EXPECT_LE(label.nBottom, kHeight);
        nMoved += label.bMoved;
        // Starting at a + 1 compares each pair once and never a label with itself.
        for (size_t b = a + 1; b < labels.size(); ++b)
            EXPECT_FALSE(Overlap(label, labels[b].nLeft, labels[b].nTop, labels[b].nRight, labels[b].nBottom))
                << label.nLandmark << " over " << labels[b].nLandmark;
        for (const RigPoint& p : landmarks)
        {
            // Landmarks are in unscaled coordinates, labels in picture pixels. The box tested
            // around a dot runs from 3 before it up to but not including 4 after it, 7 pixels each
            // way.
            const int x = static_cast<int>(p.x * kScale), y = static_cast<int>(p.y * kScale);
            EXPECT_FALSE(Overlap(label, x - 3, y - 3, x + 4, y + 4)) << label.nLandmark << " over a dot";
        }
    }
    // If nothing had moved, the input would not have been crowded enough to test anything.
    EXPECT_GT(nMoved, 0);
    EXPECT_FALSE(labels[0].bMoved) << "a point with room keeps its number beside it";
}

// A number moved out of a crowd still lies near its own dot.
TEST(RigOverlayTest, MovedLabelsStayNearTheirDots)
{
    RigPoint landmarks[kLandmarkCount];
    for (int i = 0; i < kLandmarkCount; ++i)
        landmarks[i] = FixtureClosedLips(i);
    for (const RigLabel& label : PlaceLandmarkLabels(landmarks, 2.5f, 2.5f, 800, 1000))
    {
        // Distance from the label's centre to its dot, in picture pixels. The label names its
        // landmark, so the check does not depend on the order of the list.
        const float cx = (label.nLeft + label.nRight) / 2.0f - landmarks[label.nLandmark].x * 2.5f;
        const float cy = (label.nTop + label.nBottom) / 2.0f - landmarks[label.nLandmark].y * 2.5f;
        // Compares squares, which saves the root; the limit is 90 pixels.
        EXPECT_LT(cx * cx + cy * cy, 90.0f * 90.0f) << label.nLandmark;
    }
}

} // namespace
