// Entry point of the command-line companion.
#include "tools/commands.h"

int main(int argc, char** argv)
{
    return RunCameoTool(argc, argv);
}
