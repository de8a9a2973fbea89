// Entry point of the player.
#include "app/cameo_app.h"
#include "common/version.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <strings.h>

namespace
{

// Adjacent literals join into one string, which is printed with fputs, so the percent sign in the
// volume line needs no doubling. The limits are typed in by hand and must follow the code: 2047 is
// kUrlChars less the terminator, and the path limit likewise comes from MAX_PATH.
constexpr const char kUsage[] = "Usage: cameo [OPTION]... [FILE]...\n"
                                "Play a talking-character presentation in a window.\n"
                                "\n"
                                "Files are recognised by the extension of their name (any letter case):\n"
                                "  .vxm          character model\n"
                                "  .vxs          script (animation, pictures and voice)\n"
                                "  .pak          frame skin package\n"
                                "  .bin          crop settings (the first 48 bytes)\n"
                                "A later file of the same kind replaces an earlier one; other files are\n"
                                "ignored. Paths hold at most 259 characters.\n"
                                "\n"
                                "Given only a model or only a script, the file beside it with the same\n"
                                "name and the other extension is played with it.\n"
                                "\n"
                                "Options (one or two dashes, any letter case; an unknown one is ignored\n"
                                "with a warning):\n"
                                "  -play         start playing as soon as the window is ready\n"
                                "  -loop         start again at the end\n"
                                "  -autoexit     close the window when the presentation ends\n"
                                "  -fs           start fullscreen\n"
                                "  -volume:N     starting volume, 0 to 100 (default 100)\n"
                                "  -url:TEXT     link text shown as a tip over the picture (at most\n"
                                "                2047 characters); Ctrl+click opens an http: or\n"
                                "                https: link in the browser\n"
                                "  -h, --help    show this help and exit\n"
                                "  --version     show the version and exit\n"
                                "\n"
                                "In the window:\n"
                                "  Space, click          play and pause\n"
                                "  q, Escape             quit\n"
                                "  f, F11, double-click  toggle fullscreen\n"
                                "  m                     mute and unmute\n"
                                "  9, 0                  volume down and up by 10 %\n"
                                "  Left, Right           seek 5 seconds back and forward\n"
                                "  Down, Up              seek 30 seconds back and forward\n"
                                "  Home                  back to the start\n"
                                "  click/drag on bar     seek there\n"
                                "  Ctrl+click            open the link\n"
                                "\n"
                                "Exit status: 0 when everything named loaded and played, 1 when a file\n"
                                "could not be loaded completely (each problem is told on standard error)\n"
                                "or there was nothing to play.\n";

// Compares the whole name, ignoring case, after one or two leading dashes. "-Help" and "--help"
// both match "help"; "help" and "-helpme" do not.
bool IsOption(const char* pszArg, const char* pszName)
{
    if (pszArg[0] != '-')
        return false;
    // Reading the second character is fine even for a lone "-", where it is the terminator; the
    // flag is then empty and matches neither name. At most two dashes are skipped, so "---help"
    // leaves "-help" and fails.
    const char* pszFlag = pszArg[1] == '-' ? pszArg + 2 : pszArg + 1;
    return ::strcasecmp(pszFlag, pszName) == 0;
}

} // namespace

// The one application object, built before main runs.
CCameoApp theApp;

// Sets the character type first, then answers help and version requests itself, and otherwise
// returns the status of AfxWinMain. The codeset query describes the locale just set, so it must
// follow the setlocale call. Only LC_CTYPE is changed, which leaves number formatting in the "C"
// locale.
int main(int argc, char** argv)
{
    // The window title is UTF-8, which the X window system converts by the
    // locale's character type: the user's when it is UTF-8, else C.UTF-8.
    if (std::setlocale(LC_CTYPE, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // The whole command line is searched before the application starts, so "-h" after several file
    // names still prints the help without loading them or opening a window. When both requests are
    // given the earlier argument decides: "--version -h" prints the version. Counting from 1 skips
    // the program name.
    for (int i = 1; i < argc; ++i)
    {
        if (IsOption(argv[i], "help") || IsOption(argv[i], "h"))
        {
            // Help that was asked for is regular output and goes to stdout with status 0, unlike
            // the player's problem messages, which go to stderr.
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (IsOption(argv[i], "version"))
        {
            std::printf("cameo %s\n", kCameoVersion);
            return 0;
        }
    }
    // The arguments are passed on unchanged, including those the loop above looked at and did not
    // match.
    return AfxWinMain(argc, argv);
}
