// cameo-tool make on the portrait fixture: a spoken text or a recording
// made into a rigged model and a script that renders with its captions, the
// photo cropped to --size around the head, and nothing written when the
// photo has no face or the command is wrong.
#include "tests/e2e/movie_probe.h"
#include "tests/e2e/tool_test_support.h"
#include "tests/fixtures/photo_fixture.h"
#include "tools/author/face_landmarks.h"

#include <filesystem>

namespace
{

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would only leave the helper, and the test would go on without the model. For the same
// reason it has to stand directly in the test body.
#define SKIP_WITHOUT_PREDICTOR()                                                                             \
    if (!LandmarkModelInstalled(kDefaultLandmarkModel))                                                      \
    GTEST_SKIP() << kDefaultLandmarkModel << " is not installed (Debian's libdlib-data)"

const char* const kReadBookClip =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

using ToolMakeTest = ToolTest;

// Compares whole tags and gives 0 when none matches, so a test can prove that a chunk is absent as
// well as that it is there once.
size_t ChunksTagged(const JsonView file, const std::string& tag)
{
    size_t count = 0;
    for (size_t i = 0; i < file["chunks"].Size(); ++i)
        count += file["chunks"][i]["tag"].Str() == tag ? 1 : 0;
    return count;
}

} // namespace

TEST_F(ToolMakeTest, ASpokenTextBecomesARiggedPairThatRendersWithCaptions)
{
    SKIP_WITHOUT_PREDICTOR();
    const std::string name = PathOf("talk");
    // The text has two sentences, which later have to come back as two captions. The photo is
    // square and 320x180 is not, so --fit crop has something to cut.
    const ToolRun made =
        Run({"make", kAstronautPhoto, "--say", "Hello there. My name is Bob!", "-o", name, "--render",
             PathOf("talk.mp4"), "--fps", "10", "--size", "320x180", "--fit", "crop"});
    // Fatal, since everything below reads the three files this run leaves: the model, the script
    // and the movie.
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("face 1 of 1"), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("2 captions"), std::string::npos) << made.err;

    const JsonView model = InfoOf(Run({"info", name + ".vxm"}));
    EXPECT_TRUE(model["model"]["rigged"].Bool());
    // The square photo is cut to the movie's shape around the head.
    EXPECT_EQ(model["model"]["pictures"]["foreground"]["width"].Int(), 320);
    EXPECT_EQ(model["model"]["pictures"]["foreground"]["height"].Int(), 180);

    const JsonView script = InfoOf(Run({"info", name + ".vxs"}));
    // One chunk of mouth keys and one of voice: with the text known, the script carries its own
    // keys and the player has none to work out.
    EXPECT_EQ(ChunksTagged(script, "an0"), 1u);
    EXPECT_EQ(ChunksTagged(script, "wac"), 1u);
    const JsonView comics = script["script"]["comics"];
    // Fatal, so that the indexes 0 and 1 below exist. The text is split after the full stop and
    // after the exclamation mark, and each piece keeps its mark.
    ASSERT_EQ(comics.Size(), 2u);
    EXPECT_EQ(comics[0]["text"].Str(), "Hello there.");
    EXPECT_EQ(comics[1]["text"].Str(), "My name is Bob!");
    // Strictly less: the first caption is gone before the second starts, so the two are never on
    // screen together.
    EXPECT_LT(comics[0]["end_time"].Number(), comics[1]["start_time"].Number());
    const double seconds = script["script"]["voice"]["duration"].Number();
    EXPECT_LE(comics[1]["end_time"].Number(), seconds);

    const ProbedMovie movie = ProbeMovie(PathOf("talk.mp4"));
    ASSERT_EQ(movie.error, "");
    ASSERT_NE(movie.Find(AVMEDIA_TYPE_VIDEO), nullptr);
    ASSERT_NE(movie.Find(AVMEDIA_TYPE_AUDIO), nullptr);
    // At --fps 10 a movie has ten video packets for each second of voice: 3.2 seconds should give
    // 32. The tolerance of 2 allows for rounding at the end. The length is taken from the script
    // because that of synthesised speech is not fixed in advance.
    EXPECT_NEAR(static_cast<double>(movie.Find(AVMEDIA_TYPE_VIDEO)->nPackets), seconds * 10, 2);
    EXPECT_EQ(movie.Find(AVMEDIA_TYPE_VIDEO)->nWidth, 320);
    EXPECT_EQ(movie.Find(AVMEDIA_TYPE_VIDEO)->nHeight, 180);
}

TEST_F(ToolMakeTest, ARecordingIsCroppedToTheSizeAndKeyedOnlyWhenItsWordsAreKnown)
{
    SKIP_WITHOUT_PREDICTOR();
    if (!std::filesystem::exists(kReadBookClip))
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    // No text goes with this recording, so the tool has neither words to caption nor sounds to
    // time. The expectations below ask for a script without either chunk.
    const ToolRun plain =
        Run({"make", kAstronautPhoto, "--voice", kReadBookClip, "-o", PathOf("plain"), "--size", "200x160"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The message has to name the size asked for; the model's own picture size is then checked
    // separately through info.
    EXPECT_NE(plain.err.find("scaled to 200x160"), std::string::npos) << plain.err;
    const JsonView model = InfoOf(Run({"info", PathOf("plain.vxm")}));
    EXPECT_EQ(model["model"]["pictures"]["foreground"]["width"].Int(), 200);
    EXPECT_EQ(model["model"]["pictures"]["foreground"]["height"].Int(), 160);
    EXPECT_TRUE(model["model"]["rigged"].Bool());
    const JsonView unkeyed = InfoOf(Run({"info", PathOf("plain.vxs")}));
    EXPECT_EQ(ChunksTagged(unkeyed, "an0"), 0u) << "the player analyses the voice";
    EXPECT_EQ(ChunksTagged(unkeyed, "com"), 0u);

    // The same recording again, now with its words. The text is the only thing that can bring the
    // an0 chunk and the caption, as --size has no part in either.
    const ToolRun known = Run({"make", kAstronautPhoto, "--voice", kReadBookClip, "--text-string",
                               "He was not an ill-disposed young man.", "-o", PathOf("known")});
    ASSERT_EQ(known.status, 0) << known.err;
    const JsonView script = InfoOf(Run({"info", PathOf("known.vxs")}));
    EXPECT_EQ(ChunksTagged(script, "an0"), 1u);
    // One sentence gives one caption, with its hyphen and full stop kept. Fatal, as the next line
    // reads entry 0.
    ASSERT_EQ(script["script"]["comics"].Size(), 1u);
    EXPECT_EQ(script["script"]["comics"][0]["text"].Str(), "He was not an ill-disposed young man.");
}

TEST_F(ToolMakeTest, NothingIsWrittenForAPhotoWithoutAFaceOrAWrongCommand)
{
    SKIP_WITHOUT_PREDICTOR();
    // An even grey picture decodes without trouble but holds no face. The run therefore fails on
    // the content, with status 1, and not on the command line, which would give 2.
    const std::string grey = PathOf("grey.jpg");
    WriteFileBytes(grey, GreyJpeg(320, 240, 128));
    const ToolRun noFace = Run({"make", grey, "--say", "Hello.", "-o", PathOf("none")});
    EXPECT_EQ(noFace.status, 1);
    EXPECT_NE(noFace.err.find("no face"), std::string::npos) << noFace.err;

    // Each entry breaks the command in one way, in this order: no speech at all, both kinds of
    // speech, no output name, --fps without --render, --fit with neither --render nor --size, a
    // --size of a single number, and a --say-rate of 5. The photo is a good one throughout, so
    // status 2 can only come from the options.
    const std::vector<std::vector<std::string>> wrong = {
        {"make", kAstronautPhoto, "-o", PathOf("none")},
        {"make", kAstronautPhoto, "--say", "Hi.", "--voice", kAstronautPhoto, "-o", PathOf("none")},
        {"make", kAstronautPhoto, "--say", "Hi."},
        {"make", kAstronautPhoto, "--say", "Hi.", "-o", PathOf("none"), "--fps", "10"},
        {"make", kAstronautPhoto, "--say", "Hi.", "-o", PathOf("none"), "--fit", "crop"},
        {"make", kAstronautPhoto, "--say", "Hi.", "-o", PathOf("none"), "--size", "20"},
        {"make", kAstronautPhoto, "--say", "Hi.", "-o", PathOf("none"), "--say-rate", "5"},
    };
    for (const auto& args : wrong)
        EXPECT_EQ(Run(args).status, 2) << args.back();
    // Compares the whole list of files, so a model, a script or a half-written leftover under any
    // name would show, from the faceless photo as well as from the wrong commands.
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"grey.jpg"});
}
