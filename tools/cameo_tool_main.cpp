// Entry point of the command-line companion.
#include "common/version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0)
    {
        std::printf("cameo-tool %s\n", kCameoVersion);
        return 0;
    }
    std::fputs("Usage: cameo-tool COMMAND [ARGS]...\n", argc > 1 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr);
    return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
}
