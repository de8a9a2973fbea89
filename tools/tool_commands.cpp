// Command dispatch and the process-wide set-up of cameo-tool; the help
// texts are in tools/common/command_help.
#include "common/escaped_text.h"
#include "common/version.h"
#include "content/temp_dead_runs.h"
#include "platform/stop_interrupted_run.h"
#include "platform/stop_request.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/tool_error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{

int RunMake(const CommandArgList& args)
{
    return RunMakeCommand(args, RunRenderCommand);
}

struct Command
{
    const char* szName;
    int (*run)(const CommandArgList&);
};

constexpr Command kCommands[] = {
    {"info", RunInfoCommand},           {"voice", RunVoiceCommand},
    {"pictures", RunPicturesCommand},   {"frame", RunFrameCommand},
    {"render", RunRenderCommand},       {"pack-model", RunPackModelCommand},
    {"landmarks", RunLandmarksCommand}, {"pack-script", RunPackScriptCommand},
    {"lipsync", RunLipSyncCommand},     {"make", RunMake},
};

// Searches the table from the top for an exact, case-sensitive match: "pack" finds neither
// pack-model nor pack-script. The result points into the constant table, so it stays valid for the
// whole run and is not to be freed; nullptr means there is no such command.
const Command* FindCommand(const std::string& name)
{
    for (const Command& command : kCommands)
    {
        if (name == command.szName)
            return &command;
    }
    return nullptr;
}

// Says what was wrong and where to read more, both on standard error so that piped output stays
// free of it, and returns the status for the caller to pass on. The command is nullptr while no
// valid one is known, and the hint then names the main help.
int UsageError(const std::string& message, const char* command)
{
    // The message can quote the command line, as it does for an unknown command, so control
    // characters are escaped before they reach a terminal.
    std::fprintf(stderr, "cameo-tool: %s\n", EscapeControlCharacters(message).c_str());
    if (command)
        std::fprintf(stderr, "Try 'cameo-tool %s --help'.\n", command);
    else
        std::fputs("Try 'cameo-tool --help'.\n", stderr);
    return kExitUsage;
}

// Standard output's buffered text written out, and any write to it that
// failed on the way (a full disk, a closed pipe) turned into a failure: a
// write error seen earlier leaves nothing to flush, so fflush alone passes.
int FlushStandardOutput(int status)
{
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return status;
    // Copied at once, because building the message and printing it may change errno. Zero means
    // the cause is not known, and the message then goes without one.
    const int error = errno;
    ReportToolError(CToolError("standard output", error != 0
                                                      ? "cannot write: " + std::string(std::strerror(error))
                                                      : std::string("cannot write")));
    // A command that succeeded still fails here: a JSON document cut off by a full disk must not
    // end with status 0.
    return kExitFailure;
}

} // namespace

int RunCameoTool(int argc, char** argv)
{
    if (argc < 2)
        return UsageError("no command given", nullptr);
    const std::string first = argv[1];
    if (first == "--help")
    {
        PrintMainHelp(stdout);
        return FlushStandardOutput(kExitSuccess);
    }
    if (first == "--version")
    {
        std::printf("cameo-tool %s\n", kCameoVersion);
        return FlushStandardOutput(kExitSuccess);
    }
    const Command* command = FindCommand(first);
    if (!command)
        return UsageError("unknown command '" + first + "'", nullptr);

    // A reader that goes away (cameo-tool voice x.vxs - | head) makes the
    // write fail, so temporary files are still removed.
    std::signal(SIGPIPE, SIG_IGN);
    const CommandArgList args(argv + 2, argv + argc);
    InstallInterruptHandling();
    RemoveDeadRunLeftovers();
    int status = kExitSuccess;
    try
    {
        status = command->run(args);
    }
    catch (const CUsageError& error)
    {
        return UsageError(error.what(), command->szName);
    }
    catch (const CToolError& error)
    {
        ReportToolError(error);
        status = kExitFailure;
    }
    catch (const std::bad_alloc&)
    {
        ReportToolError(CToolError(first, "out of memory"));
        status = kExitFailure;
    }
    // Work that polled the stop flag has wound down and removed its files.
    if (StopRequested())
        EndInterruptedRun();
    return FlushStandardOutput(status);
}
