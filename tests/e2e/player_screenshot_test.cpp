// The cameo binary on a real X display: a private Xvfb server, the player's
// window read back from the screen with xwd, and the picture drawn there
// compared with the still composed from the same model in this process.
#include "content/content_store.h"
#include "content/model_loader.h"
#include "engine/vx_cameo_api.h"
#include "image/face_composition.h"
#include "image/zq_image.h"
#include "tests/e2e/child_process.h"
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

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPictureWidth = 256;
constexpr int kPictureHeight = 192;
constexpr const char* kScreenSize = "1024x768x24";
constexpr auto kServerTimeout = 20s;
constexpr auto kShowTimeout = 30s;
constexpr auto kPollInterval = 100ms;
constexpr auto kScreenshotTimeout = 5s;
constexpr auto kExitTimeout = 10s;
constexpr auto kStopTimeout = 3s;
// Per channel, for JPEG coding and scaling.
constexpr int kTolerance = 24;
// Brighter than this in any channel is not the black root window.
constexpr int kDarkLevel = 16;

struct Rgb
{
    int r;
    int g;
    int b;
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

bool Near(const Rgb& a, const Rgb& b)
{
    return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
           std::abs(a.b - b.b) <= kTolerance;
}

// RGB pixels row by row, top row first.
struct Picture
{
    int nWidth = 0;
    int nHeight = 0;
    std::vector<Rgb> pixels;

    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + x]; }
};

struct Box
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << box.w << "x" << box.h << " at (" << box.x << ", " << box.y << ")";
}

ByteVector ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path)
{
    const ByteVector bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// The program's path in PATH, empty when it is not there.
std::string FindProgram(const std::string& name)
{
    const char* pszPath = std::getenv("PATH");
    std::string rest = pszPath != nullptr ? pszPath : "/usr/bin:/bin";
    while (!rest.empty())
    {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::vector<std::string> CurrentEnvironment()
{
    std::vector<std::string> env;
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry)
        env.emplace_back(*ppEntry);
    return env;
}

// The display number a server writes to fd once it takes connections, as
// ":N"; empty when the server closed fd first or timeout passed.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::string text;
    while (text.find('\n') == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms)
            return {};
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[32];
        const ssize_t nRead = ::read(fd, buffer, sizeof buffer);
        if (nRead <= 0)
            return {};
        text.append(buffer, static_cast<size_t>(nRead));
    }
    text.erase(text.find('\n'));
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return ":" + text;
}

// A private X server with a black root window on the first free display;
// stopped when the object goes.
class CXvfbServer
{
public:
    // Starts the server and waits until it takes connections; Display() is
    // empty when it did not come up.
    CXvfbServer(const std::string& program, const std::string& logPath)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        // Only the write end goes to the server.
        ::fcntl(fds[1], F_SETFD, 0);
        // -noreset: a server resets when its last client leaves, and a
        // screenshot taken before the player connects would otherwise
        // refuse the player's connection while the server resets.
        m_pServer = std::make_unique<CChildProcess>(
            program,
            std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0", kScreenSize,
                                     "-nolisten", "tcp", "-br", "-noreset"},
            CurrentEnvironment(), logPath);
        // With our copy closed, the pipe ends when the server does.
        ::close(fds[1]);
        if (m_pServer->Started())
            m_display = ReadDisplayNumber(fds[0], kServerTimeout);
        ::close(fds[0]);
    }

    ~CXvfbServer()
    {
        if (m_pServer != nullptr)
            m_pServer->Stop(kStopTimeout);
    }

    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;

    const std::string& Display() const { return m_display; }

private:
    std::unique_ptr<CChildProcess> m_pServer;
    std::string m_display;
};

// XWD file: a header of 32-bit big-endian fields (then the window name up to
// the header size), colour entries, then the pixel rows.
constexpr size_t kXwdFieldCount = 25;
constexpr size_t kXwdColourBytes = 12;
constexpr uint32_t kXwdVersion = 7;
constexpr uint32_t kXwdZPixmap = 2;
constexpr uint32_t kXwdTrueColor = 4;
constexpr uint32_t kXwdDirectColor = 5;
constexpr uint32_t kXwdMaxSide = 16384;
enum XwdField : size_t
{
    kXwdHeaderSize = 0,
    kXwdFileVersion = 1,
    kXwdPixmapFormat = 2,
    kXwdWidth = 4,
    kXwdHeight = 5,
    kXwdByteOrder = 7,
    kXwdBitsPerPixel = 11,
    kXwdBytesPerLine = 12,
    kXwdVisualClass = 13,
    kXwdRedMask = 14,
    kXwdGreenMask = 15,
    kXwdBlueMask = 16,
    kXwdColourCount = 19,
};

uint32_t LoadBE32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The masked bits of pixel scaled to 0-255.
int Channel(uint32_t pixel, uint32_t mask)
{
    const int shift = std::countr_zero(mask);
    const uint64_t maxValue = mask >> shift;
    return static_cast<int>(uint64_t{(pixel & mask) >> shift} * 255 / maxValue);
}

// A true-colour XWD screenshot of 24 or 32 bits a pixel; false with *pError
// set for anything else or a file too short for what its header says.
bool ParseXwd(const ByteVector& file, Picture* pPicture, std::string* pError)
{
    if (file.size() < kXwdFieldCount * 4)
    {
        *pError = "XWD file of " + std::to_string(file.size()) + " bytes";
        return false;
    }
    uint32_t fields[kXwdFieldCount];
    for (size_t i = 0; i < kXwdFieldCount; ++i)
        fields[i] = LoadBE32(file.data() + 4 * i);
    const uint32_t width = fields[kXwdWidth];
    const uint32_t height = fields[kXwdHeight];
    const uint32_t bitsPerPixel = fields[kXwdBitsPerPixel];
    const uint32_t bytesPerLine = fields[kXwdBytesPerLine];
    const uint32_t masks[3] = {fields[kXwdRedMask], fields[kXwdGreenMask], fields[kXwdBlueMask]};
    if (fields[kXwdFileVersion] != kXwdVersion || fields[kXwdPixmapFormat] != kXwdZPixmap ||
        (fields[kXwdVisualClass] != kXwdTrueColor && fields[kXwdVisualClass] != kXwdDirectColor) ||
        (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 || width > kXwdMaxSide ||
        height > kXwdMaxSide || masks[0] == 0 || masks[1] == 0 || masks[2] == 0)
    {
        *pError = "unexpected XWD header";
        return false;
    }
    const size_t bytesPerPixel = bitsPerPixel / 8;
    const uint64_t dataOffset =
        uint64_t{fields[kXwdHeaderSize]} + uint64_t{fields[kXwdColourCount]} * kXwdColourBytes;
    if (fields[kXwdHeaderSize] < kXwdFieldCount * 4 ||
        uint64_t{bytesPerLine} < uint64_t{width} * bytesPerPixel || dataOffset > file.size() ||
        uint64_t{bytesPerLine} * height > file.size() - dataOffset)
    {
        *pError = "XWD file shorter than its header says";
        return false;
    }
    const bool bMsbFirst = fields[kXwdByteOrder] != 0;
    pPicture->nWidth = static_cast<int>(width);
    pPicture->nHeight = static_cast<int>(height);
    pPicture->pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* pRow = file.data() + dataOffset + static_cast<size_t>(y) * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* pBytes = pRow + x * bytesPerPixel;
            uint32_t pixel = 0;
            for (size_t i = 0; i < bytesPerPixel; ++i)
            {
                const size_t shift = 8 * (bMsbFirst ? bytesPerPixel - 1 - i : i);
                pixel |= uint32_t{pBytes[i]} << shift;
            }
            pPicture->pixels[static_cast<size_t>(y) * width + x] =
                Rgb{Channel(pixel, masks[0]), Channel(pixel, masks[1]), Channel(pixel, masks[2])};
        }
    }
    return true;
}

// The root window of display, taken with xwd; false with *pError set when
// no picture was had.
bool TakeScreenshot(const std::string& xwd, const std::string& display, const std::string& path,
                    Picture* pShot, std::string* pError)
{
    const std::string logPath = path + ".log";
    CChildProcess grab(xwd, {"-root", "-silent", "-display", display, "-out", path}, CurrentEnvironment(),
                       logPath);
    int status = 0;
    if (!grab.Started() || !grab.WaitFor(kScreenshotTimeout, &status))
    {
        *pError = "xwd did not finish";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        *pError = "xwd failed: " + ReadText(logPath);
        return false;
    }
    return ParseXwd(ReadAll(path), pShot, pError);
}

// The smallest box around every pixel brighter than the black root window.
Box LitArea(const Picture& shot)
{
    int nLeft = shot.nWidth;
    int nTop = shot.nHeight;
    int nRight = -1;
    int nBottom = -1;
    for (int y = 0; y < shot.nHeight; ++y)
    {
        for (int x = 0; x < shot.nWidth; ++x)
        {
            const Rgb colour = shot.At(x, y);
            if (std::max({colour.r, colour.g, colour.b}) <= kDarkLevel)
                continue;
            nLeft = std::min(nLeft, x);
            nRight = std::max(nRight, x);
            nTop = std::min(nTop, y);
            nBottom = std::max(nBottom, y);
        }
    }
    if (nRight < 0)
        return {};
    return {nLeft, nTop, nRight - nLeft + 1, nBottom - nTop + 1};
}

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
