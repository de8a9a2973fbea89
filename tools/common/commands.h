// The commands of cameo-tool. Each takes the arguments after its name and
// returns the exit status; failures throw CToolError, usage errors
// CUsageError, and the caller reports them.
#pragma once

#include <string>
#include <vector>

using CommandArgList = std::vector<std::string>;

int RunInfoCommand(const CommandArgList& args);
int RunVoiceCommand(const CommandArgList& args);
int RunPicturesCommand(const CommandArgList& args);
int RunFrameCommand(const CommandArgList& args);
int RunRenderCommand(const CommandArgList& args);
int RunPackModelCommand(const CommandArgList& args);
int RunLandmarksCommand(const CommandArgList& args);
int RunPackScriptCommand(const CommandArgList& args);
int RunLipSyncCommand(const CommandArgList& args);
// make renders with the render command it is handed, which lives beside it.
int RunMakeCommand(const CommandArgList& args, int (*render)(const CommandArgList&));

// Runs the whole program on argv: the command named by argv[1], "--help"
// or "--version".
int RunCameoTool(int argc, char** argv);
