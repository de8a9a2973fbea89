// cameo-tool on any file: the info, voice, pictures and frame commands, each
// as its own run of the tool, with their output files removed afterwards.
#include "fuzz/fuzz_support.h"
#include "tools/common/commands.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PrivateTmpDir();
    // The tool describes what it reads on standard output; the fuzzer reports on standard error.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

namespace
{
int RunTool(std::vector<std::string> args)
{
    args.insert(args.begin(), "cameo-tool");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return RunCameoTool(static_cast<int>(args.size()), argv.data());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzz::WriteInput("input.bin", data, size);
    const std::string root = fuzz::PrivateTmpDir();
    const std::string pictures = root + "/pictures";
    std::filesystem::create_directory(pictures);
    RunTool({"info", input});
    RunTool({"voice", input, root + "/voice.wav"});
    RunTool({"pictures", input, pictures});
    RunTool({"frame", input, root + "/frame.png"});
    std::filesystem::remove_all(pictures);
    std::filesystem::remove(root + "/voice.wav");
    std::filesystem::remove(root + "/frame.png");
    fuzz::CheckNothingLeft({"input.bin"});
    return 0;
}
