// Authoring a talking character: landmarks, captions and expressions packed
// by the tool come back through info and the player's loaders.
#include "render/face_rig.h"
#include "tests/e2e/fixture_face_file.h"
#include "tests/e2e/loaded_presentation.h"
#include "tests/e2e/tool_test_support.h"
#include "tests/render/face_fixture.h"
#include "tools/common/picture_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using ToolAuthorTest = ToolTest;

// The same landmarks are followed through three readers: the tool's info output, the record the
// loader fills, and a rig built here from that record. A fraction lost while packing would show in
// the first two, and a record that reads well but cannot drive a face would show in the third.
TEST_F(ToolAuthorTest, LandmarksArePackedWithTheirFractionsAndRigTheFace)
{
    // The picture has the fixture's size because landmarks are pixel positions in the foreground.
    // On a smaller picture they can fall outside, which the tool refuses, as the 200x200 case in a
    // later test shows.
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    const std::string model = PathOf("face.vxm");
    const ToolRun pack = Run({"pack-model", "-o", model, "--foreground", PathOf("face.jpg"), "--landmarks",
                              SavePts(PathOf("face.pts"))});
    ASSERT_EQ(pack.status, 0) << pack.err;

    const JsonView info = InfoOf(Run({"info", model}));
    // for, the opaque msk a JPEG foreground gets, then ctf.
    EXPECT_EQ(info["chunks"][2]["tag"].Str(), "ctf");
    EXPECT_EQ(info["chunks"][2]["size"].Int(), 1996);
    const JsonView& points = info["model"]["control_points"];
    EXPECT_EQ(points["kind"].Int(), 2);
    ASSERT_EQ(points["landmarks"].Size(), 68u);
    // The x values carry a quarter of a pixel, so a reader or writer that rounded to whole pixels
    // would give 160 here. A quarter is exact in binary, so the value can come back without any
    // rounding error.
    EXPECT_DOUBLE_EQ(points["landmarks"][8][0].Number(), 160.25);
    EXPECT_DOUBLE_EQ(points["landmarks"][8][1].Number(), 326);
    EXPECT_EQ(points["anchor_count"].Int(), 0);
    EXPECT_TRUE(info["model"]["rigged"].Bool());
    EXPECT_TRUE(info["model"]["rig_problem"].IsNull());

    const CLoadedModel loaded(model);
    ASSERT_TRUE(loaded.loaded);
    const _VXPCControlPoint& record = loaded.store.model.ctrlPoints;
    // The record keeps coordinates in fixed point, so the expected value goes through the same
    // conversion. The input has 98.25 for this x, with the fraction still part of it.
    EXPECT_EQ(record.points[36].x, FixtureFixed(98.25f));
    EXPECT_EQ(record.points[36].y, FixtureFixed(170));
    // The rig is built again from the loaded record, so the result does not rest on the tool's own
    // "rigged" answer above. On failure strReason tells which condition was not met.
    const FaceRig rig = BuildFaceRig(record, kFixtureWidth, kFixtureHeight);
    EXPECT_TRUE(rig.bRigged) << rig.strReason;
}

// The player draws a face without a mask fully transparent, so a picture
// without alpha of its own, packed alone, must still show.
TEST_F(ToolAuthorTest, AForegroundWithoutAlphaOrMaskIsPackedOpaque)
{
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    const std::string model = PathOf("face.vxm");
    ASSERT_EQ(Run({"pack-model", "-o", model, "--foreground", PathOf("face.jpg")}).status, 0);
    const std::string out = PathOf("face.png");
    ASSERT_EQ(Run({"frame", model, out}).status, 0);
    CPicture face;
    ASSERT_TRUE(ImageLoadFile(&face.image, out.c_str()));
    // The loop below steps 4 bytes a pixel and reads byte 3 as alpha, which holds for this format
    // only, so another format has to stop the test here.
    ASSERT_EQ(face.image.nFormat, kZQFormatBGRA);
    int nTransparent = 0;
    // Adds one for each pixel whose alpha is under 250, so values from 250 to 255 count as opaque.
    // Rows are found through nPitch, since a row may take more bytes than its pixels do.
    for (int y = 0; y < face.image.nHeight; ++y)
        for (int x = 0; x < face.image.nWidth; ++x)
            nTransparent += face.image.pPixels[static_cast<size_t>(y) * face.image.nPitch + x * 4u + 3] < 250;
    EXPECT_EQ(nTransparent, 0);
}

// Runs pack-model on inputs that must be refused and compares exit status and message. Status 1
// goes with landmarks that do not suit the face or the picture, status 2 with options that exclude
// each other.
TEST_F(ToolAuthorTest, LandmarksThatCannotRigTheFaceAreRefusedWithTheReason)
{
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    WriteFileBytes(PathOf("small.jpg"), SolidJpeg(200, 200, 90, 120, 200));
    std::string swapped = "{\"landmarks\": [";
    // Writes the fixture's landmarks as a JSON list with one point replaced, so the position of
    // the nose is the only thing wrong with the file. The separator goes before every entry but
    // the first, as JSON allows no trailing comma.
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

    // In the second case landmark 2 is at (78.25, 215): x fits in 200 columns, but y is past the
    // last of the 200 rows. The same points file packs well with the larger face.jpg, so the
    // refusal comes from the picture's size.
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
        // Only the first line is compared, which leaves the tool free to print more after it.
        // Without a line break find gives npos and substr takes the whole text.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cameo-tool: " + c.message);
    }
    // One check after the loop is enough, because every case names the same output path: a file
    // left by any of them would still be there.
    EXPECT_FALSE(std::filesystem::exists(PathOf("out.vxm")));
}

// Takes captions, an expression and a key track through one script, checks them as info reports
// them, then renders two frames to see that a caption really reaches the picture.
TEST_F(ToolAuthorTest, CaptionsAndExpressionsArePackedShownAndDrawn)
{
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    const std::string model = PathOf("face.vxm");
    ASSERT_EQ(Run({"pack-model", "-o", model, "--foreground", PathOf("face.jpg"), "--landmarks",
                   SavePts(PathOf("face.pts"))})
                  .status,
              0);
    // The second caption has a letter outside ASCII, written as its two UTF-8 bytes, to show that
    // the text comes through packing and info byte for byte. The escape \xB6 ends where it should
    // because the "l" after it is no hex digit.
    const std::string srt =
        "1\n00:00:00,500 --> 00:00:01,500\nHello there\n\n2\n00:00:02,000 --> 00:00:03,000\n"
        "Zw\xC3\xB6lf\n";
    WriteFileBytes(PathOf("talk.srt"), ByteVector(srt.begin(), srt.end()));
    // An expression file in list form has one offset for each landmark, in landmark order. Here
    // only the two mouth corners move, by -60 in y, which is upwards since y grows down the
    // picture.
    std::string offsets = "{\"offsets\": [";
    for (int i = 0; i < kLandmarkCount; ++i)
        offsets += std::string(i ? ", " : "") + (i == kMouthLeft || i == kMouthRight ? "[0, -60]" : "[0, 0]");
    offsets += "]}";
    WriteFileBytes(PathOf("smile.json"), ByteVector(offsets.begin(), offsets.end()));
    // Track 4: blend to expression 0 at full weight over 200 ms.
    const std::string keys = "4 0 0 1000 200 0\n";
    WriteFileBytes(PathOf("keys.txt"), ByteVector(keys.begin(), keys.end()));
    const std::string script = PathOf("talk.vxs");
    const ToolRun pack = Run({"pack-script", "-o", script, "--captions", PathOf("talk.srt"), "--expression",
                              "smile=" + PathOf("smile.json"), "--keys", PathOf("keys.txt")});
    ASSERT_EQ(pack.status, 0) << pack.err;

    const JsonView info = InfoOf(Run({"info", script}));
    const JsonView& comics = info["script"]["comics"];
    ASSERT_EQ(comics.Size(), 2u);
    // Indexes count from 0, so the caption numbered 2 in the SRT file is comics[1], and its
    // 00:00:02,000 comes back as 2.0 seconds.
    EXPECT_EQ(comics[1]["index"].Int(), 1);
    EXPECT_DOUBLE_EQ(comics[1]["start_time"].Number(), 2.0);
    EXPECT_DOUBLE_EQ(comics[1]["end_time"].Number(), 3.0);
    EXPECT_EQ(comics[1]["style"].Str(), "subtitle");
    EXPECT_EQ(comics[1]["text"].Str(), "Zw\xC3\xB6lf");
    ASSERT_EQ(info["script"]["expressions"].Size(), 1u);
    EXPECT_EQ(info["script"]["expressions"][0]["name"].Str(), "smile");
    EXPECT_EQ(info["script"]["tracks"][4]["key_count"].Int(), 1);

    // A frame inside the first caption differs from one between the two
    // captions in the frame's lower part, where subtitles sit, and only there.
    const auto frameAt = [&](const char* seconds, CPicture* picture)
    {
        // The time is part of the file name, so the second frame does not overwrite the first. It
        // stays text throughout, and the name and the --at argument cannot differ by number
        // formatting.
        const std::string out = PathOf(std::string("frame-") + seconds + ".png");
        const ToolRun run = Run({"frame", model, script, out, "--at", seconds});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ImageLoadFile(&picture->image, out.c_str()));
    };
    CPicture captioned;
    CPicture between;
    // Second 1 lies within the first caption, 0.5 to 1.5. Second 1.8 lies after its end and before
    // the next one starts at 2.0.
    frameAt("1", &captioned);
    frameAt("1.8", &between);
    ASSERT_EQ(captioned.image.nWidth, kFixtureWidth);
    ASSERT_EQ(between.image.nHeight, kFixtureHeight);
    // Counts the rows in [from, to) that differ in at least one byte. Only the bytes of the pixels
    // are compared, not any padding up to nPitch. The pitch of one picture serves both, so the two
    // must have the same size and format.
    const auto changedRows = [&](int from, int to)
    {
        int changed = 0;
        for (int y = from; y < to; ++y)
        {
            const size_t row = static_cast<size_t>(y) * captioned.image.nPitch;
            changed += std::memcmp(captioned.image.pPixels + row, between.image.pPixels + row,
                                   static_cast<size_t>(captioned.image.nWidth) *
                                       captioned.image.nBytesPerPixel) != 0;
        }
        return changed;
    };
    // More than 10 changed rows in the bottom quarter stand for drawn text, and the upper half
    // must be identical. The rows between are left out of both checks.
    EXPECT_GT(changedRows(kFixtureHeight * 3 / 4, kFixtureHeight), 10);
    EXPECT_EQ(changedRows(0, kFixtureHeight / 2), 0);
}

// The player hands comic templates over only with expression templates, so
// captions packed alone must bring one along to be seen at all.
TEST_F(ToolAuthorTest, CaptionsAloneBringANeutralExpressionAndAreDrawn)
{
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    const std::string model = PathOf("face.vxm");
    ASSERT_EQ(Run({"pack-model", "-o", model, "--foreground", PathOf("face.jpg")}).status, 0);
    const std::string srt = "1\n00:00:00,500 --> 00:00:01,500\nHello there\n";
    WriteFileBytes(PathOf("talk.srt"), ByteVector(srt.begin(), srt.end()));
    const std::string script = PathOf("talk.vxs");
    ASSERT_EQ(Run({"pack-script", "-o", script, "--captions", PathOf("talk.srt")}).status, 0);

    const JsonView info = InfoOf(Run({"info", script}));
    // No --expression was given above, so the single entry found here was added by the tool.
    ASSERT_EQ(info["script"]["expressions"].Size(), 1u);
    EXPECT_EQ(info["script"]["expressions"][0]["name"].Str(), "neutral");

    const std::string inside = PathOf("inside.png");
    const std::string outside = PathOf("outside.png");
    ASSERT_EQ(Run({"frame", model, script, inside, "--at", "1"}).status, 0);
    ASSERT_EQ(Run({"frame", model, script, outside, "--at", "2"}).status, 0);
    // The caption runs from 0.5 to 1.5, so second 1 shows it and second 2 does not. Comparing
    // whole files is enough to tell that something was drawn; where it is drawn is checked in the
    // test before.
    EXPECT_NE(ReadBytes(inside), ReadBytes(outside));
}

// Checks the --rig drawing by its colours: a known dot, and the share of the face left uncovered.
// Then the same option is tried on a model that has no rig.
TEST_F(ToolAuthorTest, FrameRigDrawsTheLandmarksAndTheMeshOverTheFace)
{
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    WriteFileBytes(PathOf("mask.jpg"), GreyJpeg(kFixtureWidth, kFixtureHeight, 255));
    const std::string model = PathOf("face.vxm");
    ASSERT_EQ(Run({"pack-model", "-o", model, "--foreground", PathOf("face.jpg"), "--mask",
                   PathOf("mask.jpg"), "--landmarks", SavePts(PathOf("face.pts"))})
                  .status,
              0);
    const std::string out = PathOf("rig.png");
    const ToolRun run = Run({"frame", model, "--rig", out});
    ASSERT_EQ(run.status, 0) << run.err;
    // A rigged model gives no notice at all; the unrigged one further down succeeds as well, but
    // says so on this stream.
    EXPECT_EQ(run.err, "");
    CPicture picture;
    ASSERT_TRUE(ImageLoadFile(&picture.image, out.c_str()));
    // Scaled by 3, so the longer side has room for the numbers.
    ASSERT_EQ(picture.image.nWidth, 3 * kFixtureWidth);
    ASSERT_EQ(picture.image.nHeight, 3 * kFixtureHeight);
    // Gives the first three bytes of the nearest pixel, in the order blue, green, red, which is
    // why a red dot reads 40, 40, 255. Nothing is checked against the borders, so callers must
    // pass a position inside the picture.
    const auto pixel = [&](float x, float y)
    {
        const BYTE* p = picture.image.pPixels + static_cast<size_t>(std::lround(y)) * picture.image.nPitch +
                        static_cast<size_t>(std::lround(x)) * picture.image.nBytesPerPixel;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The chin's dot is red; most of the face between the lines keeps its colour.
    const RigPoint chin = kFixtureLandmarks[kChin];
    // The quarter is the fraction the points file has in x, added before scaling. For a chin at
    // 160.25 that is 3 * 160.25 = 480.75, rounded to column 481.
    EXPECT_EQ(pixel(3 * (chin.x + 0.25f), 3 * chin.y), (std::vector<int>{40, 40, 255}));
    int faceColoured = 0;
    for (int y = 0; y < picture.image.nHeight; ++y)
    {
        for (int x = 0; x < picture.image.nWidth; ++x)
        {
            const std::vector<int> p = pixel(static_cast<float>(x), static_cast<float>(y));
            // A difference of up to 5 is let through, as JPEG does not keep colours exactly. Blue
            // and red alone decide.
            faceColoured += std::abs(p[0] - 90) < 6 && std::abs(p[2] - 200) < 6;
        }
    }
    // The two bounds work together: over 80% untouched means the drawing does not hide the face,
    // and under 99% means that lines were drawn at all.
    EXPECT_GT(faceColoured, picture.image.nWidth * picture.image.nHeight * 8 / 10);
    EXPECT_LT(faceColoured, picture.image.nWidth * picture.image.nHeight * 99 / 100);

    // A model without landmarks is drawn with its grid, and said to be unrigged.
    const std::string bare = PathOf("bare.vxm");
    ASSERT_EQ(Run({"pack-model", "-o", bare, "--foreground", PathOf("face.jpg")}).status, 0);
    const ToolRun unrigged = Run({"frame", bare, "--rig", PathOf("bare.png")});
    EXPECT_EQ(unrigged.status, 0);
    EXPECT_EQ(unrigged.err, "cameo-tool: " + bare + ": not rigged: no landmarks are set\n");
    // A script given together with --rig is refused with 2, the status that options excluding each
    // other get elsewhere in these tests.
    EXPECT_EQ(Run({"frame", model, PathOf("talk.vxs"), "--rig", PathOf("x.png")}).status, 2);
}

// Editors on some systems start UTF-8 text with a byte order mark; the
// files pack the same with it as without.
TEST_F(ToolAuthorTest, TextFilesPackTheSameWithAByteOrderMark)
{
    WriteFileBytes(PathOf("face.jpg"), SolidJpeg(kFixtureWidth, kFixtureHeight, 90, 120, 200));
    std::string landmarks = "{\"landmarks\": [";
    for (int i = 0; i < kLandmarkCount; ++i)
        landmarks += (i ? ", [" : "[") + std::to_string(kFixtureLandmarks[i].x) + ", " +
                     std::to_string(kFixtureLandmarks[i].y) + "]";
    landmarks += "]}";
    const std::string pts = ReadText(SavePts(PathOf("plain.pts")));
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> args; // FILE stands for the text file
    };
    // One row for each kind of text file the tool is given here. The offsets in the last row are
    // an object keyed by landmark number, the short form of the full list used for the smile
    // above.
    const std::vector<Case> cases = {
        {"face.pts", pts, {"pack-model", "--foreground", PathOf("face.jpg"), "--landmarks", "FILE"}},
        {"face.json", landmarks, {"pack-model", "--foreground", PathOf("face.jpg"), "--landmarks", "FILE"}},
        {"words.txt", "1 2\n", {"pack-model", "--foreground", PathOf("face.jpg"), "--attributes", "FILE"}},
        {"keys.txt", "3 0 10 20 0 0\n", {"pack-script", "--keys", "FILE"}},
        {"smile.json", "{\"offsets\": {\"48\": [10, 0]}}", {"pack-script", "--expression", "smile=FILE"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<ByteVector> packed;
        // The first pass writes the plain text, the second puts the three bytes of the UTF-8 byte
        // order mark before it. Both use the same input and output paths, so a differing name
        // cannot cause a difference in the result.
        for (const std::string& head : {std::string(), std::string("\xEF\xBB\xBF")})
        {
            const std::string text = PathOf(c.name);
            const std::string body = head + c.text;
            WriteFileBytes(text, ByteVector(body.begin(), body.end()));
            std::vector<std::string> args = c.args;
            // std::replace compares whole arguments, so "FILE" does not match inside "smile=FILE",
            // which needs a replacement of its own.
            std::replace(args.begin(), args.end(), std::string("FILE"), text);
            std::replace(args.begin(), args.end(), std::string("smile=FILE"), "smile=" + text);
            const std::string out = PathOf("packed.out");
            // The output option goes in after the first argument, because that one is the command
            // name and has to stay in front.
            args.insert(args.begin() + 1, {"-o", out});
            const ToolRun run = Run(args);
            // A failed run leaves the test here, so packed is sure to hold two entries when they
            // are compared after the loop.
            ASSERT_EQ(run.status, 0) << run.err;
            packed.push_back(ReadBytes(out));
        }
        EXPECT_EQ(packed[0], packed[1]);
    }
}

} // namespace
