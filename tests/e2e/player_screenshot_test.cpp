// The cameo binary on a real X display: a private Xvfb server, the player's
// window read back from the screen with xwd, and the picture drawn there
// compared with the still composed from the same model in this process.
#include "content/content_store.h"
#include "content/model_loader.h"
#include "engine/view/vx_cameo_api.h"
#include "image/face_composition.h"
#include "image/zq_image.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/xvfb_support.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace xvfb_support;

constexpr int kPictureWidth = 256;
constexpr int kPictureHeight = 192;
constexpr auto kShowTimeout = 30s;
constexpr auto kPollInterval = 100ms;
constexpr auto kExitTimeout = 10s;

// The still as the player composes it from the model: the face (the
// foreground with the mask as alpha) over the background, on a canvas of the
// foreground's size. Empty when the model gives none.
Picture ComposeStill(const std::string& modelPath)
{
    CContentStore store;
    store.ResetContent();
    CModelLoader loader;
    loader.AttachModel(&store.model);
    EXPECT_TRUE(loader.LoadModel(modelPath.c_str()));
    Picture still;
    const _ZQImage* pForeground = store.model.pForeground;
    _ZQImage face{};
    _ZQImage canvas{};
    if (pForeground != nullptr && ComposeFacePicture(pForeground, store.model.pMask, &face) &&
        ImageAlloc(&canvas, pForeground->nWidth, pForeground->nHeight, kZQFormatBGR) &&
        ComposeCanvas(&face, store.model.pBackground, &canvas))
    {
        still.nWidth = canvas.nWidth;
        still.nHeight = canvas.nHeight;
        for (int y = 0; y < canvas.nHeight; ++y)
        {
            const BYTE* pRow = canvas.pPixels + static_cast<size_t>(y) * canvas.nPitch;
            for (int x = 0; x < canvas.nWidth; ++x)
                still.pixels.push_back(Rgb{pRow[3 * x + 2], pRow[3 * x + 1], pRow[3 * x]});
        }
    }
    ImageFree(&face);
    ImageFree(&canvas);
    store.ReleasePictures();
    return still;
}

constexpr Rgb kFaceRed{230, 30, 30};
constexpr Rgb kFrameBlue{40, 60, 220};
constexpr Rgb kBackgroundGreen{30, 200, 60};

// Foreground: a red block in the middle of blue. Mask: opaque but for the
// top-left corner, where the green background shows. Region edges fall on
// JPEG block edges.
bool InRedBlock(int x, int y)
{
    return x >= 64 && x < 192 && y >= 48 && y < 144;
}

bool InClearCorner(int x, int y)
{
    return x < 128 && y < 48;
}

std::string WriteModel(const std::string& path)
{
    ByteVector foreground;
    ByteVector mask;
    for (int y = 0; y < kPictureHeight; ++y)
    {
        for (int x = 0; x < kPictureWidth; ++x)
        {
            const Rgb colour = InRedBlock(x, y) ? kFaceRed : kFrameBlue;
            foreground.insert(foreground.end(),
                              {static_cast<uint8_t>(colour.b), static_cast<uint8_t>(colour.g),
                               static_cast<uint8_t>(colour.r)});
            const uint8_t level = InClearCorner(x, y) ? 0 : 255;
            mask.insert(mask.end(), {level, level, level});
        }
    }
    CChunkFileWriter model("xm0");
    model.AddJpegPicture("for", EncodeJpeg(kPictureWidth, kPictureHeight, foreground))
        .AddJpegPicture("msk", EncodeJpeg(kPictureWidth, kPictureHeight, mask))
        .AddJpegPicture("bak", SolidJpeg(kPictureWidth, kPictureHeight, kBackgroundGreen.b,
                                         kBackgroundGreen.g, kBackgroundGreen.r));
    return model.Save(path);
}

// Points of the picture, as fractions of its size, and what they show.
struct Sample
{
    const char* pszWhat;
    double fx;
    double fy;
    Rgb expected;
};
constexpr Sample kSamples[] = {
    {"centre: the red face", 0.5, 0.5, kFaceRed},
    {"top left: the background through the mask", 0.125, 0.125, kBackgroundGreen},
    {"top right: the blue foreground", 0.875, 0.125, kFrameBlue},
    {"bottom: the blue foreground", 0.5, 0.875, kFrameBlue},
};

Rgb SampleOf(const Picture& picture, const Box& area, const Sample& sample)
{
    return picture.At(area.x + static_cast<int>(sample.fx * area.w),
                      area.y + static_cast<int>(sample.fy * area.h));
}

TEST(PlayerScreenshotTest, WindowOnAnXDisplayShowsTheComposedStill)
{
    const std::string xvfb = FindProgram("Xvfb");
    const std::string xwd = FindProgram("xwd");
    if (xvfb.empty() || xwd.empty())
        GTEST_SKIP() << "Xvfb and xwd are needed";

    ScopedTmpDir tmp;
    const std::string dir = tmp.Path();
    const std::string modelPath = WriteModel(dir + "/face.vxm");
    CChunkFileWriter script("xs0");
    script.AddKeyTrack(0, 20, {KeyRecord(0, 1, 2), KeyRecord(500, 3, 4)});
    const std::string scriptPath = script.Save(dir + "/talk.vxs");

    const Picture still = ComposeStill(modelPath);
    ASSERT_EQ(still.nWidth, kPictureWidth);
    ASSERT_EQ(still.nHeight, kPictureHeight);
    const Box stillArea{0, 0, still.nWidth, still.nHeight};
    for (const Sample& sample : kSamples)
        ASSERT_TRUE(Near(SampleOf(still, stillArea, sample), sample.expected))
            << sample.pszWhat << ": composed " << SampleOf(still, stillArea, sample);

    const std::string serverLog = dir + "/xvfb.log";
    CXvfbServer server(xvfb, serverLog);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start: " << ReadText(serverLog);

    // The player's own temporary folder, apart from the one of this process.
    const fs::path runTmp = fs::path(dir) / "player-tmp";
    fs::create_directory(runTmp);
    const std::string outputPath = dir + "/player.txt";
    // In a sanitizer build the X client libraries (D-Bus, the GL driver, which
    // is unloaded before the leak check) leave allocations of their own at
    // exit; the player's own leaks are checked by the headless test.
    CChildProcess player(CAMEO_PLAYER_PATH, {modelPath, scriptPath},
                         {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + server.Display(),
                          "TMPDIR=" + runTmp.string(), "HOME=" + dir, "ASAN_OPTIONS=detect_leaks=0"},
                         outputPath);
    ASSERT_TRUE(player.Started());

    // The window is the only thing lit on the screen: the picture at its own
    // size with the bar below it. Wait until it is there and drawn.
    const std::string shotPath = dir + "/screen.xwd";
    const Sample& centre = kSamples[0];
    Picture shot;
    Box window;
    Box picture;
    std::string seen = "nothing";
    bool bShown = false;
    int status = 0;
    const auto deadline = Clock::now() + kShowTimeout;
    while (!bShown && Clock::now() < deadline)
    {
        ASSERT_FALSE(player.WaitFor(0ms, &status)) << "the player ended by itself: " << ReadText(outputPath);
        std::string error;
        if (TakeScreenshot(xwd, server.Display(), shotPath, &shot, &error))
        {
            window = LitArea(shot);
            picture = {window.x, window.y, window.w, window.h - kViewBarHeight};
            std::ostringstream description;
            description << "lit area " << window;
            if (window.w == kPictureWidth && window.h == kPictureHeight + kViewBarHeight)
            {
                const Rgb shown = SampleOf(shot, picture, centre);
                bShown = Near(shown, SampleOf(still, stillArea, centre));
                description << ", picture centre " << shown;
            }
            seen = description.str();
        }
        else
        {
            seen = error;
        }
        if (!bShown)
            std::this_thread::sleep_for(kPollInterval);
    }
    ASSERT_TRUE(bShown) << "the window did not show the still; last seen: " << seen
                        << "\nplayer output: " << ReadText(outputPath);
    for (const Sample& sample : kSamples)
        EXPECT_TRUE(Near(SampleOf(shot, picture, sample), SampleOf(still, stillArea, sample)))
            << sample.pszWhat << ": shown " << SampleOf(shot, picture, sample) << ", composed "
            << SampleOf(still, stillArea, sample);

    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kExitTimeout), &status))
        << "no exit after SIGTERM";
    ASSERT_TRUE(WIFEXITED(status)) << "player output: " << ReadText(outputPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "player output: " << ReadText(outputPath);
    EXPECT_EQ(LeftUnderTemporaryPath(runTmp.string()), std::vector<std::string>{});
}

} // namespace
