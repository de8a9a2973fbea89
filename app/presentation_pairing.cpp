/*
 * Completes a command line that names only one half of a presentation. PairPresentationFiles picks
 * the empty field and the extension it needs, FindPairedFile scans the given file's folder for the
 * sibling, and IsBetterName settles which of several spellings wins. Every failure on the way
 * yields an empty string, which leaves the record unchanged.
 */
#include "app/presentation_pairing.h"

#include <cstring>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kModelExtension[] = ".vxm";
constexpr char kScriptExtension[] = ".vxs";

// Closes the directory on every way out of the scan; unique_ptr does not call it for a null
// handle.
struct DirCloser
{
    void operator()(DIR* pDir) const { ::closedir(pDir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool IsReadableRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// True when a beats b as the pairing: the lower-case extension first, then
// byte order.
bool IsBetterName(const std::string& a, const std::string& b, const char* pszExtension)
{
    // Both names must be at least as long as the extension, or the subtraction wraps.
    // FindPairedFile ensures it by comparing lengths first.
    const size_t nExtension = std::strlen(pszExtension);
    const bool bLowerA = a.compare(a.size() - nExtension, nExtension, pszExtension) == 0;
    const bool bLowerB = b.compare(b.size() - nExtension, nExtension, pszExtension) == 0;
    if (bLowerA != bLowerB)
        return bLowerA;
    return a < b;
}

} // namespace

std::string FindPairedFile(const char* pszPath, const char* pszExtension)
{
    const char* pszSlash = std::strrchr(pszPath, '/');
    // The folder keeps its trailing slash, so folder + name is a usable path; it is empty for a
    // bare file name.
    const std::string folder = pszSlash != nullptr ? std::string(pszPath, pszSlash + 1) : std::string();
    const char* pszName = pszSlash != nullptr ? pszSlash + 1 : pszPath;
    const char* pszDot = std::strrchr(pszName, '.');
    // A name such as ".vxm" has no stem to match, so its leading dot does not count as an
    // extension.
    if (pszDot == nullptr || pszDot == pszName)
        return {};
    const std::string stem(pszName, pszDot);
    const std::string wanted = stem + pszExtension;

    const DirPtr dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (dir == nullptr)
        return {};
    std::string best;
    while (const dirent* pEntry = ::readdir(dir.get()))
    {
        const std::string name = pEntry->d_name;
        // The stem must match exactly and only the extension ignores case: "demo.vxm" finds
        // "demo.VXS" but not "Demo.vxs". The length test comes first and keeps the pointer past
        // the stem inside the name.
        if (name.size() != wanted.size() || name.compare(0, stem.size(), stem) != 0 ||
            ::strcasecmp(name.c_str() + stem.size(), pszExtension) != 0)
            continue;
        // The file system is asked only about a name that would win, and an unreadable one leaves
        // the previous best in place.
        if ((best.empty() || IsBetterName(name, best, pszExtension)) && IsReadableRegularFile(folder + name))
            best = name;
    }
    return best.empty() ? std::string() : folder + best;
}

void PairPresentationFiles(CCameoCommandLineInfo& info)
{
    const bool bModel = info.m_szModelPath[0] != '\0';
    const bool bScript = info.m_szScriptPath[0] != '\0';
    // Equal flags mean both paths are given or neither is, so there is nothing to fill or nothing
    // to start from.
    if (bModel == bScript)
        return;
    const char* pszGiven = bModel ? info.m_szModelPath : info.m_szScriptPath;
    char* pszField = bModel ? info.m_szScriptPath : info.m_szModelPath;
    const std::string paired = FindPairedFile(pszGiven, bModel ? kScriptExtension : kModelExtension);
    // A pairing too long for the field is left out rather than cut.
    if (!paired.empty() && paired.size() < MAX_PATH)
        std::memcpy(pszField, paired.c_str(), paired.size() + 1);
}
