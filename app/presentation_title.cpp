/*
 * Builds the window title from whichever path names the presentation. The script path is
 * preferred, null and empty count alike as not given, and Stem strips folder and extension before
 * the program name is appended.
 */
#include "app/presentation_title.h"

#include <cstring>

namespace
{

constexpr char kProgramName[] = "cameo";
constexpr char kTitleSeparator[] = " \u2014 ";

// The last path component without its extension.
std::string Stem(const char* pszPath)
{
    const char* pszSlash = std::strrchr(pszPath, '/');
    const char* pszName = pszSlash != nullptr ? pszSlash + 1 : pszPath;
    const char* pszDot = std::strrchr(pszName, '.');
    // A leading dot does not start an extension, so ".demo" stays whole.
    return pszDot != nullptr && pszDot != pszName ? std::string(pszName, pszDot) : std::string(pszName);
}

} // namespace

std::string PresentationTitle(const char* pszModelPath, const char* pszScriptPath)
{
    const char* pszNamed =
        pszScriptPath != nullptr && pszScriptPath[0] != '\0' ? pszScriptPath : pszModelPath;
    const std::string stem = pszNamed != nullptr ? Stem(pszNamed) : std::string();
    // A path ending in a slash also has an empty stem and gives the program name alone.
    return stem.empty() ? kProgramName : stem + kTitleSeparator + kProgramName;
}
