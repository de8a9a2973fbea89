// Entry point of the player.
#include "common/version.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr const char kUsage[] =
    "Usage: cameo [OPTION]... [FILE]...\n"
    "Play a talking-character presentation.\n"
    "\n"
    "Files are recognised by their extension:\n"
    "  .vxm    character model\n"
    "  .vxs    script (animation, pictures and voice)\n"
    "  .pak    frame skin package\n"
    "  .bin    crop settings (48 bytes)\n"
    "\n"
    "Options:\n"
    "  -play         start playing at once\n"
    "  -loop         start again at the end\n"
    "  -url:TEXT     link text shown as a tooltip over the picture\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-version") == 0)
        {
            std::printf("cameo %s\n", kCameoVersion);
            return 0;
        }
    }
    std::fputs("cameo: the player window is not available in this build\n", stderr);
    return 1;
}
