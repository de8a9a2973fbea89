// Authoring a talking character: landmarks, captions and expressions packed
// by the tool come back through info and the player's loaders.
#include "engine/anim/face_rig.h"
#include "tests/anim/face_fixture.h"
#include "tests/e2e/loaded_presentation.h"
#include "tests/e2e/tool_test_support.h"

#include <cmath>

namespace
{

// The fixture face as a .pts file, every point shifted by a quarter pixel.
std::string SavePts(const std::string& path)
{
    std::string text = "version: 1\nn_points: 68\n{\n";
    for (const RigPoint& p : kFixtureLandmarks)
        text += std::to_string(p.x + 0.25) + " " + std::to_string(p.y) + "\n";
    text += "}\n";
    WriteFileBytes(path, ByteVector(text.begin(), text.end()));
    return path;
}

using ToolAuthorTest = ToolTest;

TEST_F(ToolAuthorTest, LandmarksArePackedWithTheirFractionsAndRigTheFace)
{
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    const std::string model = PathOf("face.vxm");
    const ToolRun pack = Run({"pack-model", "-o", model, "--foreground", PathOf("face.jpg"), "--landmarks",
                              SavePts(PathOf("face.pts"))});
    ASSERT_EQ(pack.status, 0) << pack.err;

    const JsonValue info = InfoOf(Run({"info", model}));
    EXPECT_EQ(info["chunks"][1]["tag"].Str(), "ctf");
    EXPECT_EQ(info["chunks"][1]["size"].Int(), 1996);
    const JsonValue& points = info["model"]["control_points"];
    EXPECT_EQ(points["kind"].Int(), 2);
    ASSERT_EQ(points["landmarks"].items.size(), 68u);
    EXPECT_DOUBLE_EQ(points["landmarks"][8][0].number, 160.25);
    EXPECT_DOUBLE_EQ(points["landmarks"][8][1].number, 326);
    EXPECT_EQ(points["anchor_count"].Int(), 0);

    const CLoadedModel loaded(model);
    ASSERT_TRUE(loaded.loaded);
    const _VXPCControlPoint& record = loaded.store.model.ctrlPoints;
    EXPECT_EQ(record.points[36].x, FixtureFixed(98.25f));
    EXPECT_EQ(record.points[36].y, FixtureFixed(170));
    const FaceRig rig = BuildFaceRig(record, kFixtureWidth, kFixtureHeight);
    EXPECT_TRUE(rig.bRigged) << rig.strReason;
}

TEST_F(ToolAuthorTest, LandmarksThatCannotRigTheFaceAreRefusedWithTheReason)
{
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    WriteFileBytes(PathOf("small.jpg"), SolidJpeg(200, 200, 90, 120, 200));
    std::string swapped = "{\"landmarks\": [";
    for (int i = 0; i < kLandmarkCount; ++i)
    {
        // The nose tip below the mouth.
        const RigPoint p = i == kNoseTip ? RigPoint{160, 300} : kFixtureLandmarks[i];
        swapped += std::string(i ? ", " : "") + "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
    }
    swapped += "]}";
    WriteFileBytes(PathOf("nose.json"), ByteVector(swapped.begin(), swapped.end()));
    const std::string pts = SavePts(PathOf("face.pts"));
    WriteFileBytes(PathOf("points.txt"), {'1', ' ', '2', '\n'});

    const struct
    {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--foreground", PathOf("face.jpg"), "--landmarks", PathOf("nose.json")},
         1,
         PathOf("nose.json") + ": the landmarks cannot rig the face: the nose tip is not above the mouth"},
        {{"--foreground", PathOf("small.jpg"), "--landmarks", pts},
         1,
         pts + ": landmark 2 (78.25, 215) lies outside the 200x200 foreground"},
        {{"--foreground", PathOf("face.jpg"), "--landmarks", pts, "--control-points", PathOf("points.txt")},
         2,
         "--landmarks and --control-points both give the control points; give one"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"pack-model", "-o", PathOf("out.vxm")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cameo-tool: " + c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("out.vxm")));
}

} // namespace
