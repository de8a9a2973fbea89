#include "platform/ui/message_box.h"

#include "platform/stop_request.h"
#include "platform/ui/dialog.h"

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr const char kCaption[] = "CameoApp";
constexpr UINT kIconMask = 0x000000F0;

bool IsHeadlessDriver(const char* driver)
{
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool HasDisplay()
{
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (IsHeadlessDriver(driver))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

Uint32 SdlFlagsOf(UINT nType)
{
    switch (nType & kIconMask)
    {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

// How often the waiting program looks whether the box has closed or it was
// asked to stop.
constexpr int kBoxPollMs = 20;
// The box is as wide as its longest line: longer lines are broken, so that
// it fits the screen.
constexpr size_t kBoxLineChars = 64;

// Breaks lines longer than kBoxLineChars after the last space or slash that
// keeps them within it, or at the limit when there is none.
std::string WrapLines(const char* text)
{
    std::string out;
    std::string line;
    const auto flush = [&]
    {
        out += line;
        line.clear();
    };
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p == '\n')
        {
            flush();
            out += '\n';
            continue;
        }
        line += *p;
        if (line.size() <= kBoxLineChars)
            continue;
        const size_t cut = line.find_last_of(" /", kBoxLineChars - 1);
        const size_t keep = cut == std::string::npos ? kBoxLineChars : cut + 1;
        std::string rest = line.substr(keep);
        line.erase(keep);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        flush();
        out += '\n';
        line = std::move(rest);
    }
    flush();
    return out;
}

// Shows the box in a child process and waits for it to close, or for a
// request to stop (SIGINT, SIGTERM), which closes it: SDL's box runs a loop
// of its own that nothing else could end. The box has no parent window, so
// it is centred on the screen. False when it could not be shown.
bool ShowBoxUntilStopped(Uint32 flags, const char* text)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // A process group of its own, so that the parent's SIGKILL also
        // reaches the process SDL forks to show the box. Ended by that or
        // by the user's button.
        ::setpgid(0, 0);
        const int result = SDL_ShowSimpleMessageBox(flags, kCaption, WrapLines(text).c_str(), nullptr);
        ::_exit(result == 0 ? 0 : 1);
    }
    ::setpgid(child, child);
    int status = 0;
    for (;;)
    {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        if (StopRequested())
        {
            ::kill(-child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
            return true;
        }
        ::usleep(kBoxPollMs * 1000);
    }
}

} // namespace

int AfxMessageBox(const char* text, UINT nType, UINT nIDHelp)
{
    (void)nIDHelp;
    const char* shown = text != nullptr ? text : "";
    if (HasDisplay() && ShowBoxUntilStopped(SdlFlagsOf(nType), shown))
        return IDOK;
    std::fprintf(stderr, "%s\n", shown);
    return IDOK;
}
