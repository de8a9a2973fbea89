// Landmark files as the landmarks command writes them read back as the
// same points through pack-model's reader.
#include "tools/author/landmark_file.h"
#include "tools/author/landmark_writer.h"

#include <gtest/gtest.h>

namespace
{

// These tests write a landmark set as JSON and as pts text, parse both with ParseLandmarks and
// compare the points with the originals. The points step by 1 and 0.25, so two decimals hold them
// exactly, while one pupil has a third decimal to show the rounding. The name passed to the parser
// differs between the two texts, and a last test covers which names count as pts.
LandmarkSet SampleSet()
{
    LandmarkSet set;
    for (size_t i = 0; i < set.landmarks.size(); ++i)
        set.landmarks[i] = {10.0 + static_cast<double>(i), 200.5 - 0.25 * static_cast<double>(i)};
    set.pupils = std::array<LandmarkPoint, 2>{LandmarkPoint{40.126, 50}, LandmarkPoint{0, 0}};
    return set;
}

TEST(LandmarkWriterTest, JsonAndPtsReadBackAsTheSamePoints)
{
    const LandmarkSet set = SampleSet();
    const LandmarkSet json = ParseLandmarks(LandmarkJsonText(set), "face.json");
    const LandmarkSet pts = ParseLandmarks(LandmarkPtsText(set), "face.pts");
    for (size_t i = 0; i < set.landmarks.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(json.landmarks[i].x, set.landmarks[i].x);
        EXPECT_DOUBLE_EQ(json.landmarks[i].y, set.landmarks[i].y);
        EXPECT_DOUBLE_EQ(pts.landmarks[i].x, set.landmarks[i].x);
        EXPECT_DOUBLE_EQ(pts.landmarks[i].y, set.landmarks[i].y);
    }
    ASSERT_TRUE(json.pupils.has_value());
    // Two decimals are kept.
    EXPECT_DOUBLE_EQ((*json.pupils)[0].x, 40.13);
    EXPECT_DOUBLE_EQ((*json.pupils)[1].x, 0);
    // The pts text carries the 68 points' coordinates but no pupils, so the optional stays empty.
    EXPECT_FALSE(pts.pupils.has_value());
    EXPECT_TRUE(json.anchors.empty());
}

TEST(LandmarkWriterTest, PtsOutputIsToldByItsName)
{
    EXPECT_TRUE(IsPtsPath("face.pts"));
    EXPECT_TRUE(IsPtsPath("dir/FACE.PTS"));
    EXPECT_FALSE(IsPtsPath("face.json"));
    // An extension with nothing before it does not count.
    EXPECT_FALSE(IsPtsPath(".pts"));
    EXPECT_FALSE(IsPtsPath("-"));
}

} // namespace
