// Entry point of the command-line companion.
#include "tools/common/commands.h"

int main(int argc, char** argv)
{
    return RunCameoTool(argc, argv);
}
