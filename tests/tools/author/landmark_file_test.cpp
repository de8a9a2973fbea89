// The two landmark file formats pack-model reads: good files in both give
// the same points, fractions kept; bad ones are refused with their place.
#include "render/face_rig.h"
#include "tests/render/face_fixture.h"
#include "tools/author/landmark_file.h"
#include "tools/common/tool_error.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Used only as the name in messages; the text is handed to the parser directly and no such file is
// read.
const std::string kPath = "face.pts";

// The fixture face as .pts text, with an optional fraction on every x.
std::string PtsText(int points = kLandmarkCount, const std::string& fraction = "")
{
    std::string text = "version: 1\nn_points: " + std::to_string(points) + "\n{\n";
    for (int i = 0; i < points; ++i)
    {
        // The cast to int below drops any fraction of the fixture, so that ".25" can be added as
        // text. The remainder keeps the index valid for counts above the layout's.
        const RigPoint& p = kFixtureLandmarks[i % kLandmarkCount];
        text += std::to_string(static_cast<int>(p.x)) + fraction + " " +
                std::to_string(static_cast<int>(p.y)) + "\n";
    }
    return text + "}\n";
}

// The same points as a JSON array, with .25 on every x and whole y values, to match PtsText with
// ".25".
std::string JsonPoints(int points)
{
    std::string text = "[";
    for (int i = 0; i < points; ++i)
    {
        const RigPoint& p = kFixtureLandmarks[i % kLandmarkCount];
        text += std::string(i ? ", " : "") + "[" + std::to_string(static_cast<int>(p.x)) + ".25, " +
                std::to_string(static_cast<int>(p.y)) + "]";
    }
    return text + "]";
}

// Returns the message of the usage error, or "accepted" when the text parses, so a case that is
// wrongly let through shows up in the comparison.
std::string ParseError(const std::string& text)
{
    try
    {
        ParseLandmarks(text, kPath);
    }
    catch (const CUsageError& error)
    {
        return error.what();
    }
    return "accepted";
}

TEST(LandmarkFileTest, PtsAndJsonGiveTheSamePointsWithTheirFractions)
{
    // A comment line ending in CR LF comes first, so both the comment and the foreign line ending
    // have to be accepted ahead of the version line.
    const LandmarkSet pts = ParseLandmarks("# from the landmark tool\r\n" + PtsText(68, ".25"), kPath);
    const LandmarkSet json =
        ParseLandmarks("{\"landmarks\": " + JsonPoints(68) +
                           ",\n \"anchors\": [[10, 20.5]], \"pupils\": [[115, 169.75], [204, 169]]}",
                       kPath);
    for (int i = 0; i < kLandmarkCount; ++i)
    {
        // A quarter is exact in binary, so the values can be compared without a tolerance.
        EXPECT_DOUBLE_EQ(pts.landmarks[i].x, static_cast<int>(kFixtureLandmarks[i].x) + 0.25) << i;
        EXPECT_DOUBLE_EQ(pts.landmarks[i].x, json.landmarks[i].x) << i;
        EXPECT_DOUBLE_EQ(pts.landmarks[i].y, json.landmarks[i].y) << i;
    }
    EXPECT_TRUE(pts.anchors.empty());
    EXPECT_FALSE(pts.pupils);
    ASSERT_EQ(json.anchors.size(), 1u);
    ASSERT_TRUE(json.pupils);

    // From here on the points are checked as stored in the control point record, in 16.16 fixed
    // point, where 1.0 is 65536.
    const _VXPCControlPoint record = LandmarkControlPoints(json);
    EXPECT_EQ(record.nKind, 2);
    EXPECT_EQ(record.boxes[2][3], 255);
    // 72.25 is 289 quarters, and a quarter is 16384, which gives 4734976.
    EXPECT_EQ(record.points[0].x, (72 * 4 + 1) * 16384); // 72.25 in Fixed16
    // Anchors follow the 68 landmarks, so the single anchor is at index 68; the slot after it
    // stays zero, which marks it as unused.
    EXPECT_EQ(record.points[68].y, 41 * 32768);          // 20.5
    EXPECT_EQ(record.points[69].x, 0);
    // The pupils are kept apart from the other points: 169.75 is 679 quarters.
    EXPECT_EQ(record.extraPoints[0].y, 679 * 16384); // 169.75
    EXPECT_EQ(FindControlPointProblem(record, kFixtureWidth, kFixtureHeight), "");
}

TEST(LandmarkFileTest, BadFilesAreRefusedWithTheirPlace)
{
    std::string twoRows = PtsText();
    twoRows.insert(twoRows.find("{\n") + 2, "1 2 3\n");
    std::string word = PtsText();
    // Overwrites the first two characters of the first point, so 72 becomes x7.
    word.replace(word.find("{\n") + 2, 2, "x7");
    const std::string points = JsonPoints(68);
    const struct
    {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"empty", "", "face.pts:1: a .pts file starts with \"version: 1\""},
        {"version 2", "version: 2\nn_points: 68\n{\n}\n",
         "face.pts:1: a .pts file starts with \"version: 1\""},
        {"count", PtsText(67), "face.pts:2: n_points is 67; the layout has 68 points"},
        {"no count", "version: 1\n{\n", "face.pts:2: expected \"n_points: 68\""},
        {"no open brace", "version: 1\nn_points: 68\n1 2\n", "face.pts:3: expected \"{\" before the points"},
        {"no close brace", PtsText().substr(0, PtsText().size() - 2),
         "face.pts:71: the points end without \"}\""},
        {"too few", "version: 1\nn_points: 68\n{\n1 2\n}\n", "face.pts:5: 1 points; n_points says 68"},
        {"three numbers", twoRows, "face.pts:4: a point is two numbers, x y"},
        {"not a number", word, "face.pts:4: 'x7' is not a number"},
        {"nan", "version: 1\nn_points: 68\n{\nnan 1\n}\n", "face.pts:4: 'nan' is not a number"},
        {"after brace", PtsText() + "1 2\n", "face.pts:73: text after \"}\""},
        {"json short", "{\"landmarks\": " + JsonPoints(67) + "}",
         "face.pts:1: \"landmarks\" holds 67 points, not 68"},
        {"json none", "{}", "face.pts:1: no \"landmarks\" member"},
        {"json syntax", "{\"landmarks\": [[1, 2]\n", "face.pts:2: expected ',' or ']' in an array"},
        {"json unclosed", "{\"landmarks\": " + points, "face.pts:1: expected ',' or '}' in an object"},
        {"json string", "{\"landmarks\": [[\"1\", 2], " + JsonPoints(67).substr(1) + "}",
         "face.pts:1: landmark 0 is not a pair of numbers [x, y]"},
        {"json word", "{\"landmarks\": [[one, 2]]}", "face.pts:1: 'one' is not a JSON value"},
        {"json unknown", "{\"landmarks\": " + points + ",\n\"pupil\": []}",
         "face.pts:2: unknown member \"pupil\" (landmarks, anchors, pupils)"},
        {"json twice", "{\"landmarks\": [], \"landmarks\": []}",
         "face.pts:1: member \"landmarks\" given twice"},
        {"json pupils", "{\"landmarks\": " + points + ", \"pupils\": [[1, 2]]}",
         "face.pts:1: \"pupils\" holds 1 points, not 2"},
        {"json zero anchor", "{\"landmarks\": " + points + ", \"anchors\": [[0, 0]]}",
         "face.pts:1: anchor 0 is (0, 0), which marks an unused point"},
        {"json deep", std::string(100, '[') + std::string(100, ']'),
         "face.pts:1: a JSON landmark file is an object, {\"landmarks\": [[x, y], ...]}, not a bare array of "
         "points"},
        {"json bare array", "\n  [[1, 2], [3, 4]]",
         "face.pts:2: a JSON landmark file is an object, {\"landmarks\": [[x, y], ...]}, not a bare array of "
         "points"},
        {"json deep object", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}",
         "face.pts:1: nested more than 64 levels deep"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseError(c.text), c.message) << c.name;
}

TEST(LandmarkFileTest, PointsOutsideTheForegroundAreNamed)
{
    LandmarkSet set = ParseLandmarks(PtsText(), kPath);
    EXPECT_EQ(FindPointOutside(set, kFixtureWidth, kFixtureHeight), "");
    // The foreground is 320 wide, so 330.5 is past its right edge while y is still inside.
    set.landmarks[12].x = 330.5;
    EXPECT_EQ(FindPointOutside(set, kFixtureWidth, kFixtureHeight),
              "landmark 12 (330.5, 263) lies outside the 320x400 foreground");
    // Moves the landmark back inside, because otherwise it would be reported again instead of the
    // pupil.
    set.landmarks[12].x = 227;
    // Pupil 0 is inside and pupil 1 is one pixel above the top edge, so the message must name
    // number 1.
    set.pupils = std::array<LandmarkPoint, 2>{LandmarkPoint{100, 170}, LandmarkPoint{200, -1}};
    EXPECT_EQ(FindPointOutside(set, kFixtureWidth, kFixtureHeight),
              "pupil 1 (200, -1) lies outside the 320x400 foreground");
}

} // namespace
