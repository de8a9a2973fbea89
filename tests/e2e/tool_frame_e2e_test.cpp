// cameo-tool frame --at on a rigged face: a keyed open mouth against a
// closed one, and info telling whether a model is rigged.
#include "tests/e2e/tool_test_support.h"
#include "tests/render/face_fixture.h"

#include <fstream>

namespace
{

// The region an open jaw may change: the mouth and the chin's travel.
constexpr int kMouthLeft = 118;
// The right and bottom limits are exclusive, as the test below compares with <. The region is 202
// - 118 = 84 pixels wide and 345 - 255 = 90 high.
constexpr int kMouthRight = 202;
constexpr int kMouthTop = 255;
constexpr int kMouthBottom = 345;

class ToolFrameTest : public ToolTest
{
protected:
    // Builds a rigged model and a keyed script with the tool's own pack commands. A failed ASSERT
    // here keeps the test body from running, so the tests can count on both files.
    void SetUp() override
    {
        WriteFile("face.jpg", SolidJpeg(kFixtureWidth, kFixtureHeight, 120, 170, 230));
        WriteFile("mask.jpg", GreyJpeg(kFixtureWidth, kFixtureHeight, 255));
        std::ofstream points(PathOf("points.txt"));
        for (const RigPoint& p : kFixtureLandmarks)
            points << static_cast<int>(p.x) << " " << static_cast<int>(p.y) << "\n";
        // Closing flushes the text to disk, which has to happen before pack-model reads it. The
        // same holds for the keys below.
        points.close();
        // Blinking, gaze and head keyed still, the mouth open around 1 s.
        std::ofstream keys(PathOf("keys.txt"));
        // Lines starting with 0 key the mouth at 0, 1000 and 2000 ms, and only the middle one has
        // a nonzero value. Time 1 s therefore meets the widest opening, and 2.5 s lies after the
        // last mouth key.
        keys << "0 0 0 0 0 0\n0 1000 1000 0 0 0\n0 2000 0 0 0 0\n1 0 0 0 0 0\n2 0 0 0 0 0\n3 0 0 0 0 0\n";
        keys.close();
        m_model = PathOf("face.vxm");
        m_script = PathOf("talk.vxs");
        ASSERT_EQ(Run({"pack-model", "-o", m_model, "--foreground", PathOf("face.jpg"), "--mask",
                       PathOf("mask.jpg"), "--control-points", PathOf("points.txt")})
                      .status,
                  0);
        ASSERT_EQ(Run({"pack-script", "-o", m_script, "--keys", PathOf("keys.txt")}).status, 0);
    }

    // Binary mode keeps the JPEG bytes free of newline translation, and the stream closes on
    // return, so the file is complete when the next command reads it.
    void WriteFile(const std::string& name, const ByteVector& bytes) const
    {
        std::ofstream out(PathOf(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string m_model;
    std::string m_script;
};

// Renders the same face at two times and counts differing pixels inside and outside the mouth
// region. With blinking, gaze and head held still by their keys, the mouth is the one thing that
// may move.
TEST_F(ToolFrameTest, AnOpenMouthDiffersFromAClosedOneInsideTheMouthOnly)
{
    const std::string open = PathOf("open.png");
    const std::string closed = PathOf("closed.png");
    ASSERT_EQ(Run({"frame", m_model, m_script, open, "--at", "1"}).status, 0);
    ASSERT_EQ(Run({"frame", m_model, m_script, closed, "--at", "2.5"}).status, 0);
    const CDecodedPicture a(open);
    const CDecodedPicture b(closed);
    ASSERT_TRUE(a.loaded && b.loaded);
    ASSERT_EQ(a.image.nWidth, kFixtureWidth);
    ASSERT_EQ(a.image.nHeight, kFixtureHeight);
    int nInside = 0;
    int nOutside = 0;
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x)
        {
            const BYTE* p = a.image.pPixels + y * a.image.nPitch + x * a.image.nBytesPerPixel;
            const BYTE* q = b.image.pPixels + y * b.image.nPitch + x * b.image.nBytesPerPixel;
            // Compares the first three bytes of a pixel, its colour. A fourth byte, if the format
            // has one, is left out.
            if (std::memcmp(p, q, 3) == 0)
                continue;
            const bool bMouth = x >= kMouthLeft && x < kMouthRight && y >= kMouthTop && y < kMouthBottom;
            (bMouth ? nInside : nOutside) += 1;
        }
    // The region holds 84 * 90 = 7560 pixels, and more than 400 must change, which rules out a
    // mouth that hardly moved. Outside, not a single pixel may differ.
    EXPECT_GT(nInside, 400);
    EXPECT_EQ(nOutside, 0);

    // --size scales the same frame.
    const std::string small = PathOf("small.png");
    ASSERT_EQ(Run({"frame", m_model, m_script, small, "--at", "1", "--size", "160x200"}).status, 0);
    const CDecodedPicture scaled(small);
    ASSERT_TRUE(scaled.loaded);
    EXPECT_EQ(scaled.image.nWidth, 160);
    EXPECT_EQ(scaled.image.nHeight, 200);
}

TEST_F(ToolFrameTest, AFrameLargerThanThePngWriterTakesIsRefusedBeforeRendering)
{
    const std::string out = PathOf("big.png");
    const std::string folder = PathOf("frames");
    const std::string refused = " picture is more than the PNG writer takes (at most 25000000 pixels)\n";
    // Sizes beyond the limit of 25000000 pixels: 4800 * 6000 is 28800000 and 6000 * 6000 is
    // 36000000. A single number leaves the width to the model's shape, hence 4800x6000 in the
    // first case.
    const struct
    {
        std::vector<std::string> args;
        std::string path;
        std::string size;
    } cases[] = {
        {{"frame", m_model, out, "--size", "6000"}, out, "4800x6000"},
        {{"frame", m_model, m_script, out, "--size", "6000x6000"}, out, "6000x6000"},
        {{"frame", m_model, out, "--rig", "--size", "6000x6000"}, out, "6000x6000"},
        {{"render", m_model, m_script, "--frames", folder, "--size", "6000x6000"}, folder, "6000x6000"},
    };
    const std::vector<std::string> before = WorkFiles();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[2] + " " + c.args[3]);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        // Searches for the message instead of comparing all of the error output, so other text may
        // stand around it.
        EXPECT_NE(run.err.find("cameo-tool: " + c.path + ": a " + c.size + refused), std::string::npos)
            << run.err;
        // Neither the PNG nor the frames folder may appear, so the size has to be checked before
        // any output is made.
        EXPECT_EQ(WorkFiles(), before);
    }
}

TEST_F(ToolFrameTest, InfoTellsWhetherTheModelIsRigged)
{
    const JsonView rigged = InfoOf(Run({"info", m_model}));
    EXPECT_TRUE(rigged["model"]["rigged"].Bool());
    EXPECT_TRUE(rigged["model"]["rig_problem"].IsNull());

    const std::string bare = PathOf("bare.vxm");
    ASSERT_EQ(Run({"pack-model", "-o", bare, "--foreground", PathOf("face.jpg")}).status, 0);
    const JsonView still = InfoOf(Run({"info", bare}));
    // The type is checked as well as the value, so that a null or missing entry cannot pass for
    // false.
    EXPECT_EQ(still["model"]["rigged"].Kind(), JsonNode::Type::Bool);
    EXPECT_FALSE(still["model"]["rigged"].Bool());
    EXPECT_EQ(still["model"]["rig_problem"].Text(), "no landmarks are set");
}

} // namespace
