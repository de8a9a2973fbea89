// An X display for end-to-end tests of the player window: a private Xvfb
// server, screenshots of its root window read back with xwd, and the small
// picture helpers the window tests compare with.
#pragma once

#include "tests/e2e/child_process.h"
#include "tests/fixtures/chunk_file_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace xvfb_support
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kScreenSize = "1024x768x24";
inline constexpr auto kServerTimeout = 20s;
inline constexpr auto kScreenshotTimeout = 5s;
inline constexpr auto kStopTimeout = 3s;
// Per channel, for JPEG coding and scaling.
inline constexpr int kTolerance = 24;
// Brighter than this in any channel is not the black root window.
inline constexpr int kDarkLevel = 16;

struct Rgb
{
    int r;
    int g;
    int b;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

inline bool Near(const Rgb& a, const Rgb& b)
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

inline std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << box.w << "x" << box.h << " at (" << box.x << ", " << box.y << ")";
}

inline ByteVector ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path)
{
    const ByteVector bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// The program's path in PATH, empty when it is not there.
inline std::string FindProgram(const std::string& name)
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

inline std::vector<std::string> CurrentEnvironment()
{
    std::vector<std::string> env;
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry)
        env.emplace_back(*ppEntry);
    return env;
}

// The display number a server writes to fd once it takes connections, as
// ":N"; empty when the server closed fd first or timeout passed.
inline std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout)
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
inline constexpr size_t kXwdFieldCount = 25;
inline constexpr size_t kXwdColourBytes = 12;
inline constexpr uint32_t kXwdVersion = 7;
inline constexpr uint32_t kXwdZPixmap = 2;
inline constexpr uint32_t kXwdTrueColor = 4;
inline constexpr uint32_t kXwdDirectColor = 5;
inline constexpr uint32_t kXwdMaxSide = 16384;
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

inline uint32_t LoadBE32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The masked bits of pixel scaled to 0-255.
inline int Channel(uint32_t pixel, uint32_t mask)
{
    const int shift = std::countr_zero(mask);
    const uint64_t maxValue = mask >> shift;
    return static_cast<int>(uint64_t{(pixel & mask) >> shift} * 255 / maxValue);
}

// A true-colour XWD screenshot of 24 or 32 bits a pixel; false with *pError
// set for anything else or a file too short for what its header says.
inline bool ParseXwd(const ByteVector& file, Picture* pPicture, std::string* pError)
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
inline bool TakeScreenshot(const std::string& xwd, const std::string& display, const std::string& path,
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
inline Box LitArea(const Picture& shot)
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

} // namespace xvfb_support
