// Helpers shared by the fuzz targets: a private temporary folder for the
// whole run, input files written into it, and the check that a load left
// nothing behind under the program's temporary path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fuzz
{

// The run's own TMPDIR, made on first use. libFuzzer ends the process with
// _Exit, so nothing runs at exit to remove it: fuzz/run points TMPDIR at a
// folder of its own and removes that.
inline const std::string& PrivateTmpDir()
{
    static const std::string path = []
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cameo-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
        {
            std::perror("mkdtemp");
            std::abort();
        }
        ::setenv("TMPDIR", pattern.c_str(), 1);
        return pattern;
    }();
    return path;
}

// Writes the input to a file of the given name in the private folder.
inline std::string WriteInput(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = PrivateTmpDir() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
    {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

// Names in folder, "." and ".." aside; none when it does not exist.
inline std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Aborts, naming what is left, unless the temporary path holds nothing but
// the empty shared folders ZQTMP/VX and the private folder nothing but the
// temporary path and the inputs named in inputs.
inline void CheckNothingLeft(std::initializer_list<const char*> inputs = {})
{
    const std::string root = PrivateTmpDir();
    const std::string user = "cameo-" + std::to_string(::geteuid());
    struct Level
    {
        std::string folder;
        std::vector<std::string> allowed;
    };
    std::vector<std::string> rootAllowed{user};
    for (const char* input : inputs)
        rootAllowed.emplace_back(input);
    const Level levels[] = {
        {root, rootAllowed},
        {root + "/" + user, {"ZQTMP"}},
        {root + "/" + user + "/ZQTMP", {"VX"}},
        {root + "/" + user + "/ZQTMP/VX", {}},
    };
    bool clean = true;
    for (const Level& level : levels)
    {
        for (const std::string& name : Entries(level.folder))
        {
            if (std::find(level.allowed.begin(), level.allowed.end(), name) == level.allowed.end())
            {
                std::fprintf(stderr, "left behind: %s/%s\n", level.folder.c_str(), name.c_str());
                clean = false;
            }
        }
    }
    if (!clean)
        std::abort();
}

} // namespace fuzz
