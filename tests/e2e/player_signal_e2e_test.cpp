// SIGTERM reaches the player while it loads and while it shows the box of a
// load error: it ends within a second and leaves nothing behind, neither a
// temporary file nor the box.
#include "codec/delta_codec_params.h"
#include "codec/delta_voice_decoder.h"
#include "tests/codec/amr_test_stream.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/xvfb_support.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace xvfb_support;

constexpr auto kExitTimeout = 1000ms;
constexpr auto kShowTimeout = 20s;
constexpr uint32_t kDeltaCodec = 1;
constexpr uint32_t kAmrCodec = 4;
constexpr int kScreenWidth = 1024;

// A delta voice record asking for the most samples a track may have, at
// 48 kHz, out of no data: three minutes of voice, tens of milliseconds of
// decoding.
ByteVector LongDeltaParams()
{
    DeltaCodecParams params{};
    params.sampleRate = 48000;
    params.codeBits = 1;
    params.outputBits = 8;
    params.sampleCount = kMaxDeltaSampleCount;
    ByteVector bytes(sizeof(params));
    std::memcpy(bytes.data(), &params, sizeof(params));
    return bytes;
}

// Sends SIGTERM and checks that the player ends within a second, by itself
// and with status 0.
void TerminateWithinASecond(CChildProcess& player, const std::string& outputPath)
{
    int status = 0;
    ASSERT_FALSE(player.WaitFor(0ms, &status)) << "ended before the signal: " << ReadText(outputPath);
    const auto signalled = Clock::now();
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitFor(5000ms, &status));
    EXPECT_LT(Clock::now() - signalled, kExitTimeout);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(outputPath);
}

// The geometry of the top-level window named name, from xwininfo.
struct WindowBox
{
    int width, height, x, y;
};

std::optional<WindowBox> FindWindow(const std::string& xwininfo, const std::string& display,
                                    const std::string& workFolder, const std::string& name)
{
    const std::string listing = workFolder + "/windows.txt";
    CChildProcess list(xwininfo, {"-root", "-tree", "-display", display}, CurrentEnvironment(), listing);
    int status = 0;
    if (!list.WaitFor(5000ms, &status))
        return std::nullopt;
    std::istringstream lines(ReadText(listing));
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find("\"" + name + "\"");
        if (at == std::string::npos)
            continue;
        WindowBox box{};
        const size_t geometry = line.find_first_of("0123456789", line.find(')', at));
        if (geometry != std::string::npos &&
            std::sscanf(line.c_str() + geometry, "%dx%d+%d+%d", &box.width, &box.height, &box.x, &box.y) == 4)
            return box;
    }
    return std::nullopt;
}

// The player on script in a window of server's display, its output in
// outputPath. The window's libraries leave allocations a leak check would
// fail on.
CChildProcess StartWindowedPlayer(const std::string& script, const CXvfbServer& server,
                                  const std::string& workFolder, const std::string& outputPath)
{
    return CChildProcess(CAMEO_PLAYER_PATH, {script},
                         {"DISPLAY=" + server.Display(), "SDL_AUDIODRIVER=dummy", "TMPDIR=" + workFolder,
                          "HOME=" + workFolder, "ASAN_OPTIONS=detect_leaks=0"},
                         outputPath);
}

// The window named name once it shows, looking every step until kShowTimeout.
std::optional<WindowBox> WaitForWindow(const std::string& xwininfo, const std::string& display,
                                       const std::string& workFolder, const std::string& name,
                                       std::chrono::milliseconds step)
{
    std::optional<WindowBox> box;
    for (const auto deadline = Clock::now() + kShowTimeout; !box && Clock::now() < deadline;)
    {
        std::this_thread::sleep_for(step);
        box = FindWindow(xwininfo, display, workFolder, name);
    }
    return box;
}

TEST(PlayerSignalTest, SigtermWhileTheLoadErrorBoxIsShownClosesIt)
{
    const std::string xvfb = FindProgram("Xvfb");
    const std::string xwininfo = FindProgram("xwininfo");
    if (xvfb.empty() || xwininfo.empty())
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/setup.sh installs them)";
    ScopedTmpDir tmp;
    CXvfbServer server(xvfb, tmp.Path() + "/xvfb.log");
    ASSERT_FALSE(server.Display().empty()) << ReadText(tmp.Path() + "/xvfb.log");

    // A file where the folder of the temporary files would go: the voice
    // cannot be converted, and the error is shown in a box.
    const std::string userFolder = tmp.UserFolder();
    std::filesystem::create_directories(userFolder);
    std::filesystem::permissions(userFolder, std::filesystem::perms::owner_all);
    WriteFileBytes(userFolder + "ZQTMP", ByteVector{1});
    const std::string script = CChunkFileWriter("xs0")
                                   .AddVoice(kAmrCodec, AmrFile(EncodeAmr122Frames(5)))
                                   .Save(tmp.Path() + "/s.vxs");

    const std::string outputPath = tmp.Path() + "/out.txt";
    CChildProcess player = StartWindowedPlayer(script, server, tmp.Path(), outputPath);
    const std::optional<WindowBox> box =
        WaitForWindow(xwininfo, server.Display(), tmp.Path(), "CameoApp", 100ms);
    ASSERT_TRUE(box.has_value()) << "no box: " << ReadText(outputPath);
    // Centred on the screen, all of it on the screen.
    EXPECT_GE(box->x, 0);
    EXPECT_LE(box->x + box->width, kScreenWidth);
    EXPECT_NEAR(box->x + box->width / 2, kScreenWidth / 2, 2);

    TerminateWithinASecond(player, outputPath);
    EXPECT_NE(ReadText(outputPath).find("cameo: " + script + ": not loaded completely: "), std::string::npos)
        << ReadText(outputPath);
    // The box went with the player.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(FindWindow(xwininfo, server.Display(), tmp.Path(), "CameoApp").has_value());
}

// The window opens while the voice still decodes on its worker; SIGTERM
// then ends the decode and the run as one during the load did.
TEST(PlayerSignalTest, SigtermDuringALongVoiceDecodeEndsTheLoad)
{
    const std::string xvfb = FindProgram("Xvfb");
    const std::string xwininfo = FindProgram("xwininfo");
    if (xvfb.empty() || xwininfo.empty())
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/setup.sh installs them)";
    ScopedTmpDir tmp;
    CXvfbServer server(xvfb, tmp.Path() + "/xvfb.log");
    ASSERT_FALSE(server.Display().empty()) << ReadText(tmp.Path() + "/xvfb.log");
    // Sixty of them, seconds of decoding within the voice budget.
    CChunkFileWriter writer("xs0");
    for (int i = 0; i < 60; ++i)
        writer.AddVoice(kDeltaCodec, {}, LongDeltaParams());
    const std::string script = writer.Save(tmp.Path() + "/long.vxs");
    const std::string outputPath = tmp.Path() + "/out.txt";
    CChildProcess player = StartWindowedPlayer(script, server, tmp.Path(), outputPath);
    const std::optional<WindowBox> window =
        WaitForWindow(xwininfo, server.Display(), tmp.Path(), "long \u2014 cameo", 50ms);
    ASSERT_TRUE(window.has_value()) << "no window: " << ReadText(outputPath);
    TerminateWithinASecond(player, outputPath);
    EXPECT_EQ(ReadText(outputPath), "");
    EXPECT_EQ(LeftUnderTemporaryPath(tmp.Path()), std::vector<std::string>{});
}

} // namespace
