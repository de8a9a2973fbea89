// The cameo binary on a private X display driven as a user drives it, with
// xdotool: the title and pairing of a lone model, keys and bar clicks that
// seek while stopped, the frame then shown against cameo-tool frame --at of
// that time, q to quit, and Ctrl+click on the picture handing the link to
// the desktop's opener.
#include "image/image_magick.h"
#include "image/zq_image.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/xvfb_support.h"
#include "tests/fixtures/recording_opener.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace xvfb_support;

constexpr auto kShowTimeout = 30s;
// Generous, for a loaded machine and a sanitizer build: an idle one acts
// within a second.
constexpr auto kActionTimeout = 30s;
constexpr auto kPollInterval = 100ms;
constexpr auto kToolTimeout = 30s;
// The demo's picture is shown at its own size, so the window's pixels are
// the rendered frame's up to rounding.
constexpr int kExactTolerance = 4;
constexpr int kBarHeight = 22;

std::string SourceDir()
{
    const char* pszSource = std::getenv("CAMEO_SOURCE_DIR");
    return pszSource != nullptr ? pszSource : "";
}

// Runs a helper program to its end; its exit status, or -1 when it did not
// finish. Its output goes to outputPath.
int RunHelper(const std::string& program, const std::vector<std::string>& args, const std::string& outputPath)
{
    CChildProcess child(program, args, CurrentEnvironment(), outputPath);
    int status = 0;
    if (!child.Started() ||
        !child.WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kToolTimeout), &status))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The frame cameo-tool renders at the time, as RGB pixels.
Picture ToolFrame(const std::string& dir, const std::string& model, const std::string& script, double seconds)
{
    std::ostringstream at;
    at << seconds;
    const std::string png = dir + "/frame-" + at.str() + ".png";
    EXPECT_EQ(RunHelper(CAMEO_TOOL_PATH, {"frame", model, script, png, "--at", at.str()}, png + ".log"), 0)
        << ReadText(png + ".log");
    Picture frame;
    _ZQImage image{};
    if (!ImageLoadFile(&image, png.c_str()))
        return frame;
    frame.nWidth = image.nWidth;
    frame.nHeight = image.nHeight;
    for (int y = 0; y < image.nHeight; ++y)
    {
        const BYTE* pRow = image.pPixels + static_cast<size_t>(y) * image.nPitch;
        for (int x = 0; x < image.nWidth; ++x)
        {
            const BYTE* p = pRow + static_cast<size_t>(x) * image.nBytesPerPixel;
            frame.pixels.push_back(Rgb{p[2], p[1], p[0]});
        }
    }
    ImageFree(&image);
    return frame;
}

// The largest difference of any channel between frame and the same-sized
// area of shot at (x, y); 256 when the area does not fit.
int LargestDifference(const Picture& shot, int x0, int y0, const Picture& frame)
{
    if (frame.nWidth == 0 || x0 < 0 || y0 < 0 || x0 + frame.nWidth > shot.nWidth ||
        y0 + frame.nHeight > shot.nHeight)
        return 256;
    int nLargest = 0;
    for (int y = 0; y < frame.nHeight; ++y)
    {
        for (int x = 0; x < frame.nWidth; ++x)
        {
            const Rgb a = shot.At(x0 + x, y0 + y);
            const Rgb b = frame.At(x, y);
            nLargest = std::max({nLargest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    }
    return nLargest;
}

// The player on a private display with the demo copied as a lone model
// and a script beside it whose extension is in capitals.
class CPlayerWindow
{
public:
    explicit CPlayerWindow(const std::vector<std::string>& extraArgs, const std::string& path = "")
    {
        m_xvfb = FindProgram("Xvfb");
        m_xwd = FindProgram("xwd");
        m_xdotool = FindProgram("xdotool");
        const std::string source = SourceDir();
        if (m_xvfb.empty() || m_xwd.empty() || m_xdotool.empty() || source.empty())
            return;
        m_model = m_tmp.Path() + "/Talk.vxm";
        m_script = m_tmp.Path() + "/Talk.VXS";
        fs::copy_file(source + "/examples/demo.vxm", m_model);
        fs::copy_file(source + "/examples/demo.vxs", m_script);
        m_pServer = std::make_unique<CXvfbServer>(m_xvfb, m_tmp.Path() + "/xvfb.log");
        if (m_pServer->Display().empty())
            return;
        const fs::path runTmp = fs::path(m_tmp.Path()) / "player-tmp";
        fs::create_directory(runTmp);
        std::vector<std::string> args = extraArgs;
        args.push_back(m_model);
        std::vector<std::string> env = {
            "SDL_VIDEODRIVER=x11",       "SDL_AUDIODRIVER=dummy", "DISPLAY=" + m_pServer->Display(),
            "TMPDIR=" + runTmp.string(), "HOME=" + m_tmp.Path(),  "ASAN_OPTIONS=detect_leaks=0"};
        if (!path.empty())
            env.push_back("PATH=" + path);
        m_output = m_tmp.Path() + "/player.txt";
        m_pPlayer = std::make_unique<CChildProcess>(CAMEO_PLAYER_PATH, args, env, m_output);
        m_bReady = m_pPlayer->Started();
    }

    // Empty when everything needed is there and running; else why not.
    std::string Missing() const
    {
        if (m_xvfb.empty() || m_xwd.empty() || m_xdotool.empty())
            return "Xvfb, xwd and xdotool are needed";
        if (SourceDir().empty())
            return "CAMEO_SOURCE_DIR is not set";
        return m_bReady ? "" : "the X server or the player did not start";
    }

    // xdotool's output, empty when it failed.
    std::string Xdotool(const std::vector<std::string>& args)
    {
        const std::string out = m_tmp.Path() + "/xdotool.txt";
        CChildProcess child(m_xdotool, args, XdotoolEnvironment(), out);
        int status = 0;
        if (!child.Started() ||
            !child.WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kActionTimeout), &status) ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return {};
        std::string text = ReadText(out);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    // Waits for the window and for it to be drawn at the demo's size.
    bool WaitShown(std::string* pSeen)
    {
        const auto deadline = Clock::now() + kShowTimeout;
        while (Clock::now() < deadline)
        {
            // Asked again each time: SDL makes the window anew when it tries
            // a renderer the first window cannot take.
            m_window = FirstLine(Xdotool({"search", "--class", "cameo"}));
            Picture shot;
            std::string error;
            if (!m_window.empty() && Screenshot(&shot, &error))
            {
                m_area = LitArea(shot);
                std::ostringstream seen;
                seen << "lit area " << m_area;
                *pSeen = seen.str();
                if (m_area.w > 0 && m_area.h > kBarHeight)
                    return true;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        return false;
    }

    bool Screenshot(Picture* pShot, std::string* pError)
    {
        return TakeScreenshot(m_xwd, m_pServer->Display(), m_tmp.Path() + "/screen.xwd", pShot, pError);
    }

    // Waits until the picture area shows frame within the tolerance; the
    // last difference seen.
    int WaitForFrame(const Picture& frame, int nTolerance)
    {
        int nDifference = 256;
        const auto deadline = Clock::now() + kActionTimeout;
        while (Clock::now() < deadline)
        {
            Picture shot;
            std::string error;
            if (Screenshot(&shot, &error))
                nDifference = LargestDifference(shot, m_area.x, m_area.y, frame);
            if (nDifference <= nTolerance)
                break;
            std::this_thread::sleep_for(kPollInterval);
        }
        return nDifference;
    }

    // The player's exit status once it ends by itself, -1 when it does not.
    int WaitExit()
    {
        int status = 0;
        if (!m_pPlayer->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kActionTimeout),
                                &status))
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Output() const { return ReadText(m_output); }
    const std::string& Dir() const { return m_tmp.Path(); }
    const std::string& Model() const { return m_model; }
    const std::string& Script() const { return m_script; }
    const std::string& Window() const { return m_window; }
    const Box& Area() const { return m_area; }

private:
    static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

    // This display; window names are UTF-8.
    std::vector<std::string> XdotoolEnvironment() const
    {
        std::vector<std::string> env = CurrentEnvironment();
        std::erase_if(env, [](const std::string& entry)
                      { return entry.starts_with("DISPLAY=") || entry.starts_with("LC_ALL="); });
        env.push_back("DISPLAY=" + m_pServer->Display());
        env.push_back("LC_ALL=C.UTF-8");
        return env;
    }

    ScopedTmpDir m_tmp;
    std::string m_xvfb;
    std::string m_xwd;
    std::string m_xdotool;
    std::string m_model;
    std::string m_script;
    std::string m_output;
    std::unique_ptr<CXvfbServer> m_pServer;
    std::unique_ptr<CChildProcess> m_pPlayer;
    std::string m_window;
    Box m_area;
    bool m_bReady = false;
};

TEST(PlayerWindowTest, SeeksByKeyAndBarWhileStoppedAndShowsTheFrameOfThatTime)
{
    CPlayerWindow player({});
    if (!player.Missing().empty())
        GTEST_SKIP() << player.Missing();
    std::string seen = "nothing";
    ASSERT_TRUE(player.WaitShown(&seen)) << seen << "\n" << player.Output();

    // The lone model found its script: the title names it.
    EXPECT_EQ(player.Xdotool({"getwindowname", player.Window()}), "Talk \u2014 cameo");

    const Picture first = ToolFrame(player.Dir(), player.Model(), player.Script(), 0);
    const Picture later = ToolFrame(player.Dir(), player.Model(), player.Script(), 5);
    ASSERT_GT(first.nWidth, 0);
    EXPECT_EQ(player.Area().w, first.nWidth);
    EXPECT_EQ(player.Area().h, first.nHeight + kBarHeight);
    ASSERT_LE(player.WaitForFrame(first, kExactTolerance), kExactTolerance);
    // The two times look different, so the window shows which one it is at.
    ASSERT_GT(LargestDifference(first, 0, 0, later), kExactTolerance);

    player.Xdotool({"windowfocus", "--sync", player.Window()});
    ASSERT_EQ(player.Xdotool({"getwindowfocus"}), player.Window());
    player.Xdotool({"key", "Right"});
    EXPECT_LE(player.WaitForFrame(later, kExactTolerance), kExactTolerance) << "after Right";

    // A click on the bar seeks to its share of the length: 110 of 480 pixels
    // of 12.538 s is 2.873 s.
    const Picture clicked = ToolFrame(player.Dir(), player.Model(), player.Script(), 2.873);
    const int nBarY = player.Area().h - kBarHeight / 2;
    player.Xdotool({"mousemove", "--window", player.Window(), "110", std::to_string(nBarY), "click", "1"});
    EXPECT_LE(player.WaitForFrame(clicked, kExactTolerance), kExactTolerance) << "after the bar click";

    player.Xdotool({"key", "Home"});
    EXPECT_LE(player.WaitForFrame(first, kExactTolerance), kExactTolerance) << "after Home";

    player.Xdotool({"key", "q"});
    EXPECT_EQ(player.WaitExit(), 0) << player.Output();
}

// How many pixels of a row of the shot, from x0 for nWidth, are near colour.
int CountNear(const Picture& shot, int x0, int y, int nWidth, Rgb colour)
{
    int nCount = 0;
    for (int x = x0; x < x0 + nWidth && x < shot.nWidth; ++x)
    {
        const Rgb p = shot.At(x, y);
        nCount +=
            std::abs(p.r - colour.r) <= 8 && std::abs(p.g - colour.g) <= 8 && std::abs(p.b - colour.b) <= 8;
    }
    return nCount;
}

TEST(PlayerWindowTest, BarShowsItsTrackAndTheTimeUnderThePointerLeavingThePictureWhole)
{
    constexpr Rgb kTrack{78, 78, 78};
    constexpr Rgb kHoverBack{40, 80, 130};
    constexpr Rgb kHoverMark{240, 240, 240};
    CPlayerWindow player({});
    if (!player.Missing().empty())
        GTEST_SKIP() << player.Missing();
    std::string seen = "nothing";
    ASSERT_TRUE(player.WaitShown(&seen)) << seen << "\n" << player.Output();
    const Picture first = ToolFrame(player.Dir(), player.Model(), player.Script(), 0);
    ASSERT_LE(player.WaitForFrame(first, kExactTolerance), kExactTolerance);

    const Box& area = player.Area();
    const int nBarTop = area.y + area.h - kBarHeight;
    Picture shot;
    std::string error;
    ASSERT_TRUE(player.Screenshot(&shot, &error)) << error;
    // Stopped at the start: the whole track, 5 rows, is the unplayed colour.
    for (int row = 0; row < 5; ++row)
        EXPECT_GE(CountNear(shot, area.x, nBarTop + row, area.w, kTrack), area.w - 2) << "track row " << row;
    EXPECT_LT(CountNear(shot, area.x, nBarTop + 6, area.w, kTrack), area.w / 2);

    // Over the middle of the bar: a mark on the track and the time in a box
    // under it; the picture stays as it was.
    const int nMiddle = area.w / 2;
    player.Xdotool({"mousemove", "--window", player.Window(), std::to_string(nMiddle),
                    std::to_string(area.h - kBarHeight / 2)});
    const auto deadline = Clock::now() + kActionTimeout;
    bool bHover = false;
    while (!bHover && Clock::now() < deadline)
    {
        if (player.Screenshot(&shot, &error))
            bHover = CountNear(shot, area.x + nMiddle - 30, nBarTop + 13, 60, kHoverBack) > 4 &&
                     CountNear(shot, area.x + nMiddle - 1, nBarTop + 2, 3, kHoverMark) > 0;
        if (!bHover)
            std::this_thread::sleep_for(kPollInterval);
    }
    EXPECT_TRUE(bHover) << "no time under the pointer";
    EXPECT_LE(LargestDifference(shot, area.x, area.y, first), kExactTolerance);
    // 240 of 480 pixels of 12.538 s is 0:06, drawn light on the box.
    EXPECT_GT(CountNear(shot, area.x + nMiddle - 30, nBarTop + 13, 60, Rgb{220, 220, 220}), 0);

    player.Xdotool({"key", "q"});
    EXPECT_EQ(player.WaitExit(), 0) << player.Output();
}

// "WxH at X,Y" of the window, from xdotool; empty when it fails.
std::string WindowGeometry(CPlayerWindow& player)
{
    std::istringstream shell(player.Xdotool({"getwindowgeometry", "--shell", player.Window()}));
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(shell, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    if (values.count("WIDTH") == 0)
        return {};
    return values["WIDTH"] + "x" + values["HEIGHT"] + " at " + values["X"] + "," + values["Y"];
}

// Waits until the window's geometry starts with the one wanted (a size
// alone, or with its place); the last seen.
std::string WaitForGeometry(CPlayerWindow& player, const std::string& wanted)
{
    std::string seen;
    const auto deadline = Clock::now() + kActionTimeout;
    while (!(seen = WindowGeometry(player)).starts_with(wanted) && Clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
    return seen;
}

TEST(PlayerWindowTest, FullscreenWithoutAWindowManagerCoversTheScreenAndGivesTheWindowBack)
{
    // Xvfb alone: no window manager takes fullscreen.
    CPlayerWindow player({"-fs"});
    if (!player.Missing().empty())
        GTEST_SKIP() << player.Missing();
    std::string seen = "nothing";
    ASSERT_TRUE(player.WaitShown(&seen)) << seen << "\n" << player.Output();
    const std::string screen = player.Xdotool({"getdisplaygeometry"});
    const size_t space = screen.find(' ');
    ASSERT_NE(space, std::string::npos) << screen;
    const std::string whole = screen.substr(0, space) + "x" + screen.substr(space + 1) + " at 0,0";
    EXPECT_EQ(WaitForGeometry(player, whole), whole) << "-fs";

    player.Xdotool({"windowfocus", "--sync", player.Window()});
    player.Xdotool({"key", "f"});
    const std::string windowed = WaitForGeometry(player, "480x382 ");
    EXPECT_TRUE(windowed.starts_with("480x382 ")) << "after f: " << windowed;
    player.Xdotool({"key", "f"});
    EXPECT_EQ(WaitForGeometry(player, whole), whole) << "after f again";
    player.Xdotool({"key", "f"});
    EXPECT_EQ(WaitForGeometry(player, windowed), windowed) << "the old place and size";

    player.Xdotool({"key", "q"});
    EXPECT_EQ(player.WaitExit(), 0) << player.Output();
}

TEST(PlayerWindowTest, CtrlClickHandsTheLinkToTheDesktopOpenerAsOneArgument)
{
    ScopedTmpDir stubs;
    const CRecordingOpener opener(stubs.Path());
    const std::string link = "https://example.org/talk?q=a b;touch x$(touch y)`id`";
    CPlayerWindow player({"-url:" + link}, stubs.Path() + ":/usr/bin:/bin");
    if (!player.Missing().empty())
        GTEST_SKIP() << player.Missing();
    std::string seen = "nothing";
    ASSERT_TRUE(player.WaitShown(&seen)) << seen << "\n" << player.Output();

    player.Xdotool({"windowfocus", "--sync", player.Window()});
    ASSERT_EQ(player.Xdotool({"getwindowfocus"}), player.Window());
    player.Xdotool({"mousemove", "--window", player.Window(), "160", "120", "keydown", "ctrl", "click", "1",
                    "keyup", "ctrl"});
    const auto deadline = Clock::now() + kActionTimeout;
    while (!fs::exists(opener.RecordPath()) && Clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
    EXPECT_EQ(opener.Opened(), link + "\n");
    EXPECT_FALSE(fs::exists(player.Dir() + "/x"));
    EXPECT_FALSE(fs::exists(player.Dir() + "/y"));

    player.Xdotool({"key", "Escape"});
    EXPECT_EQ(player.WaitExit(), 0) << player.Output();
}

} // namespace
