// Landmarks found in a photo by the real cameo-tool: written for an author
// to correct, packed into a model that is rigged and drawn, an older model
// rigged in one step, and the messages of the ways it can fail.
#include "tests/e2e/tool_test_support.h"
#include "tests/fixtures/photo_fixture.h"
#include "tools/author/face_landmarks.h"

#include <cstring>

namespace
{

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would end the helper and let the test run on.
#define SKIP_WITHOUT_PREDICTOR()                                                                             \
    if (!LandmarkModelInstalled(kDefaultLandmarkModel))                                                      \
    GTEST_SKIP() << kDefaultLandmarkModel << " is not installed (Debian's libdlib-data)"

using ToolLandmarksTest = ToolTest;

// A chunk of a file as info lists it: its header and payload bytes.
ByteVector ChunkBytes(const ByteVector& file, const JsonView chunk)
{
    // The listed offset points at the chunk's header, while the listed size counts the payload
    // alone. A chunk of size 8 therefore gives 16 + 8 = 24 bytes. Both numbers must come from info
    // on this same file, as the range is not checked here.
    const size_t offset = static_cast<size_t>(chunk["offset"].Int());
    const size_t size = 16 + static_cast<size_t>(chunk["size"].Int());
    return ByteVector(file.begin() + static_cast<std::ptrdiff_t>(offset),
                      file.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

TEST_F(ToolLandmarksTest, APhotosLandmarksArePackedIntoARiggedModelThatDraws)
{
    SKIP_WITHOUT_PREDICTOR();
    const ToolRun json = Run({"landmarks", kAstronautPhoto, "-o", PathOf("face.json")});
    ASSERT_EQ(json.status, 0) << json.err;
    // With -o the JSON goes to the file alone, so standard output stays empty.
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err, "");
    const JsonView found = JsonView::Parse(ReadText(PathOf("face.json")));
    // Asserted, not just expected, because the loop below indexes all 68 points.
    ASSERT_EQ(found["landmarks"].Size(), 68u);
    ASSERT_EQ(found["pupils"].Size(), 2u);

    const std::string model = PathOf("face.vxm");
    // The tool finds the landmarks a second time here instead of reading face.json, so the
    // comparison below also shows that both commands get the same points from one photo.
    const ToolRun pack =
        Run({"pack-model", "-o", model, "--foreground", kAstronautPhoto, "--landmarks", "auto"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    const JsonView info = InfoOf(Run({"info", model}));
    EXPECT_TRUE(info["model"]["rigged"].Bool()) << info["model"]["rig_problem"].Text();
    const JsonView packed = info["model"]["control_points"];
    for (size_t i = 0; i < 68; ++i)
    {
        // The points must come back from the model unrounded, unlike the pupils below, which get a
        // tolerance.
        EXPECT_DOUBLE_EQ(packed["landmarks"][i][0].Number(), found["landmarks"][i][0].Number()) << i;
        EXPECT_DOUBLE_EQ(packed["landmarks"][i][1].Number(), found["landmarks"][i][1].Number()) << i;
    }
    // The pupils as found, to Fixed16's precision.
    EXPECT_NEAR(packed["pupils"][0][0].Number(), found["pupils"][0][0].Number(), 0.01);

    const ToolRun frame = Run({"frame", model, PathOf("face.png")});
    ASSERT_EQ(frame.status, 0) << frame.err;
    // Decoding the written file catches a run that reports success but leaves a picture that
    // cannot be read.
    const CDecodedPicture drawn(PathOf("face.png"));
    ASSERT_TRUE(drawn.loaded);
    EXPECT_EQ(drawn.image.nWidth, 320);
    EXPECT_EQ(drawn.image.nHeight, 320);
}

TEST_F(ToolLandmarksTest, SeveralFacesAreListedAndFaceNPicksOne)
{
    SKIP_WITHOUT_PREDICTOR();
    CPicture two;
    ASSERT_TRUE(MakeTwoFaces(&two.image));
    ASSERT_TRUE(SaveJpeg(PathOf("two.jpg"), two.image));
    // Asking for face 2 matters: the default is the largest face, which would fail the position
    // check at the end.
    const ToolRun run = Run({"landmarks", PathOf("two.jpg"), "--face", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The expected text stops after "face 1: " because the details that follow are not pinned
    // down. Searching backwards from position 0 can match only at the very start, so nothing may
    // be printed before this notice.
    const std::string head = "cameo-tool: " + PathOf("two.jpg") +
                             ": 2 faces found, largest first; face 2 is taken (--face N picks another)\n"
                             "  face 1: ";
    EXPECT_EQ(run.err.rfind(head, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("\n  face 2: "), std::string::npos) << run.err;
    // Face 2, the smaller one on the left, goes to standard output.
    EXPECT_LT(JsonView::Parse(run.out)["landmarks"][30][0].Number(), 224);
}

TEST_F(ToolLandmarksTest, NoFaceFoundWritesNothing)
{
    SKIP_WITHOUT_PREDICTOR();
    // A picture of one flat colour has nothing to detect, yet it is a valid JPEG, so the run fails
    // for want of a face and not on reading.
    WriteFileBytes(PathOf("wall.jpg"), SolidJpeg(200, 160, 90, 120, 200));
    const ToolRun landmarks = Run({"landmarks", PathOf("wall.jpg"), "-o", PathOf("face.json")});
    EXPECT_EQ(landmarks.status, 1);
    EXPECT_EQ(landmarks.err, "cameo-tool: " + PathOf("wall.jpg") + ": no face found\n");
    // Only the input is left: face.json must not appear, not even empty, although -o names it.
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"wall.jpg"});
}

TEST_F(ToolLandmarksTest, OptionsAreCheckedBeforeAnyPictureIsRead)
{
    const std::string photo = kAstronautPhoto;
    // Status 2 marks options that are wrong in themselves, 1 a run that failed. The --from rows
    // pass a photo where a model belongs and still expect the option message, so the options must
    // be judged before the file is. Only the last row has valid options and fails on opening its
    // landmark file. No row gets as far as finding a face, so this test needs no installed
    // predictor.
    const struct
    {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"landmarks"}, 2, "landmarks needs exactly one operand, the picture or model file"},
        {{"landmarks", photo, "--face", "0"},
         2,
         "--face takes a face number from 1 (1 is the largest face), not 0"},
        {{"pack-model", "-o", "m.vxm", "--foreground", photo, "--face", "2"},
         2,
         "--face and --landmark-model go with --landmarks auto"},
        {{"pack-model", "-o", "m.vxm", "--from", photo, "--foreground", photo, "--landmarks", "auto"},
         2,
         "--from keeps the model's pictures and records; --foreground cannot go with it"},
        {{"pack-model", "-o", "m.vxm", "--from", photo},
         2,
         "--from needs --landmarks auto or --landmarks FILE"},
        {{"landmarks", photo, "--landmark-model", PathOf("none.dat")},
         1,
         "cannot open: No such file or directory; the 68-point face landmark model comes with Debian's "
         "libdlib-data package; --landmark-model FILE takes another"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status);
        // A substring is enough, since the tool may put its name and a path before the message.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

// A model packed before the rig: its picture, an old-layout "ctl" record
// with boxes of its own, attributes and a chunk the player skips.
ByteVector OlderModel()
{
    // The record is zero except for the bytes set below. Byte 4 holds 12 and byte 5 stays 0, which
    // reads as 12 in little-endian order; the rigging test looks for that 12 at the same payload
    // position in the new record.
    ByteVector ctl(1012, 0);
    ctl[4] = 12; // the first box's left, 16-bit little-endian
    ctl[28] = 40;
    ByteVector attributes(8, 0);
    attributes[0] = 7;
    // The order of the calls is the order of the chunks: 0 "for", 1 "ctl", 2 "att", 3 "zzz". The
    // kept indexes in the rigging test rely on it.
    CChunkFileWriter model("xm0");
    model.AddJpegPicture("for", ReadBytes(kAstronautPhoto))
        .AddChunk("ctl", 0, ctl)
        .AddChunk("att", 0, attributes)
        .AddChunk("zzz", 5, ByteVector{1, 2, 3});
    return model.Bytes();
}

TEST_F(ToolLandmarksTest, AnOlderModelIsRiggedInOneStep)
{
    SKIP_WITHOUT_PREDICTOR();
    const std::string older = PathOf("older.vxm");
    WriteFileBytes(older, OlderModel());
    // The model must start out unrigged, or the rigged result further down would prove nothing.
    EXPECT_FALSE(InfoOf(Run({"info", older}))["model"]["rigged"].Bool());
    // The model's foreground gives the photo's landmarks.
    const ToolRun found = Run({"landmarks", older});
    ASSERT_EQ(found.status, 0) << found.err;
    const JsonView points = JsonView::Parse(found.out);
    const JsonView checked = JsonView::Parse(ReadText(kAstronautLandmarks));
    for (size_t i = 0; i < 68; ++i)
    {
        // Each coordinate may be off by up to 2 from the checked file: for a checked 100, anything
        // from 98 to 102 passes.
        EXPECT_NEAR(points["landmarks"][i][0].Number(), checked["landmarks"][i][0].Number(), 2.0) << i;
        EXPECT_NEAR(points["landmarks"][i][1].Number(), checked["landmarks"][i][1].Number(), 2.0) << i;
    }

    const std::string rigged = PathOf("rigged.vxm");
    // The result goes to a new file, so the older model stays unchanged for the comparison by
    // chunks.
    const ToolRun pack = Run({"pack-model", "--from", older, "--landmarks", "auto", "-o", rigged});
    ASSERT_EQ(pack.status, 0) << pack.err;
    const JsonView before = InfoOf(Run({"info", older}));
    const JsonView after = InfoOf(Run({"info", rigged}));
    EXPECT_TRUE(after["model"]["rigged"].Bool()) << after["model"]["rig_problem"].Text();
    // Every chunk but the old control points, byte for byte and in order,
    // then the new ones; the count in the header follows.
    const ByteVector olderBytes = ReadBytes(older);
    const ByteVector riggedBytes = ReadBytes(rigged);
    const JsonView from = before["chunks"];
    const JsonView to = after["chunks"];
    // One record is dropped and one added, so the count stays at 4. The assertion also guards the
    // indexes up to 3 used below.
    ASSERT_EQ(to.Size(), from.Size());
    // Positions in the older file of the chunks that survive; 1, the old "ctl", is left out. They
    // close up in the new file, so its chunk 1 is compared with the older chunk 2, the attributes.
    const size_t kept[] = {0, 2, 3};
    for (size_t i = 0; i < std::size(kept); ++i)
        EXPECT_EQ(ChunkBytes(riggedBytes, to[i]), ChunkBytes(olderBytes, from[kept[i]])) << i;
    EXPECT_EQ(to[3]["tag"].Str(), "ctf");
    // The file header keeps its chunk count at byte 4: three kept chunks and the new "ctf" make 4.
    EXPECT_EQ(riggedBytes[4], 4);
    // The model's own boxes are kept beside the new points.
    EXPECT_EQ(riggedBytes[static_cast<size_t>(to[3]["offset"].Int()) + 16 + 4], 12);
    const JsonView packed = after["model"]["control_points"]["landmarks"];
    // The packed points must equal those that the landmarks command found in the older model, not
    // the checked file, which was only matched within 2.
    for (size_t i = 0; i < 68; ++i)
        EXPECT_DOUBLE_EQ(packed[i][0].Number(), points["landmarks"][i][0].Number()) << i;
}

TEST_F(ToolLandmarksTest, ALargeForegroundIsWarnedAbout)
{
    // 1800 x 1200 is 2,160,000 pixels, over the limit and shown rounded as 2.2 megapixels. No
    // landmarks are asked for, so the test runs without the predictor.
    WriteFileBytes(PathOf("big.jpg"), SolidJpeg(1800, 1200, 90, 120, 200));
    const ToolRun run = Run({"pack-model", "-o", PathOf("big.vxm"), "--foreground", PathOf("big.jpg")});
    // The warning does not stop the packing, so the status is still 0.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.rfind("cameo-tool: " + PathOf("big.jpg") +
                                ": warning: the foreground is 1800x1200 (2.2 megapixels); frames over 2 "
                                "megapixels cost more than any display needs: scale the photo down first",
                            0),
              0u)
        << run.err;
    // 1600 x 1200 is 1,920,000 pixels, just under 2 megapixels, and must pack without a word.
    WriteFileBytes(PathOf("fits.jpg"), SolidJpeg(1600, 1200, 90, 120, 200));
    EXPECT_EQ(Run({"pack-model", "-o", PathOf("fits.vxm"), "--foreground", PathOf("fits.jpg")}).err, "");
}

} // namespace
