/*
 * Turns command-line arguments, one ParseParam call at a time, into the record that the dialog
 * reads when it loads and shows the presentation. Flags set the engine parameter block or the
 * window's view options, and files go to a path field chosen by extension. When an option or file
 * kind is repeated, the last accepted value wins. A refused argument leaves the earlier value
 * standing and parsing goes on with the next one.
 */
#include "app/cameo_command_line_info.h"

#include "common/escaped_text.h"
#include "platform/ui/web_link.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{

constexpr char kUrlPrefix[] = "url:";
// sizeof counts the terminator, so one is taken off: "url:" gives 4, the offset at which the link
// text starts.
constexpr std::size_t kUrlPrefixChars = sizeof(kUrlPrefix) - 1;
constexpr char kVolumePrefix[] = "volume:";
constexpr std::size_t kVolumePrefixChars = sizeof(kVolumePrefix) - 1;

// A percentage written in decimal digits only, 0 to 100; -1 otherwise.
int ParsePercent(const char* pszText)
{
    int nValue = 0;
    if (*pszText == '\0')
        return -1;
    for (const char* p = pszText; *p != '\0'; ++p)
    {
        if (*p < '0' || *p > '9')
            return -1;
        nValue = nValue * 10 + (*p - '0');
        // Checked after each digit, so the value stays small and a long run of digits cannot
        // overflow. Leading zeros pass: "007" gives 7.
        if (nValue > kFullVolumePercent)
            return -1;
    }
    return nValue;
}

// The extension as path splitting defines it: from the last '.' of the last
// path component to the end, dot included; empty when there is none.
const char* FindExtension(const char* pszPath)
{
    // The folder part is cut off first, so "a.b/clip" has no extension, while "a.b/clip.vxm" gives
    // ".vxm". The result points into pszPath or to a literal and is not to be freed.
    const char* pszName = std::strrchr(pszPath, '/');
    pszName = pszName != nullptr ? pszName + 1 : pszPath;
    const char* pszDot = std::strrchr(pszName, '.');
    return pszDot != nullptr ? pszDot : "";
}

// Copies text into a field of nCapacity characters, terminator included.
// Text that does not fit is refused, with the field left as it was.
bool CopyIntoField(char* pszField, std::size_t nCapacity, const char* pszText, const char* pszWhat)
{
    const std::size_t nLength = std::strlen(pszText);
    // The terminator needs a place too: a field of 2048 takes at most 2047 characters.
    if (nLength >= nCapacity)
    {
        std::fprintf(stderr, "cameo: ignoring a %s of %zu characters (at most %zu)\n", pszWhat, nLength,
                     nCapacity - 1);
        return false;
    }
    std::memcpy(pszField, pszText, nLength + 1);
    return true;
}

} // namespace

// The zeroed fields matter: an empty path means that no such file was named, and pszUrl stays null
// until a link is accepted.
CCameoCommandLineInfo::CCameoCommandLineInfo()
    : m_szModelPath{}, m_szScriptPath{}, m_szFramePath{}, m_szCropPath{}, m_szUrl{}, m_param{}
{
}

void CCameoCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    (void)bLast;
    if (pszParam == nullptr)
        return;
    if (bFlag)
        ParseFlag(pszParam);
    else
        ParseFile(pszParam);
}

void CCameoCommandLineInfo::ParseFlag(const char* pszFlag)
{
    if (::strcasecmp(pszFlag, "loop") == 0)
    {
        m_param.bLoop = 1;
    }
    else if (::strcasecmp(pszFlag, "play") == 0)
    {
        m_param.bPlay = 1;
    }
    else if (::strncasecmp(pszFlag, kUrlPrefix, kUrlPrefixChars) == 0)
    {
        const char* pszLink = pszFlag + kUrlPrefixChars;
        // pszUrl is set only after the copy succeeded, so a refused link leaves an earlier one in
        // use.
        if (HasHiddenCharacters(pszLink))
            std::fprintf(stderr, "cameo: ignoring a link text with invalid UTF-8 or invisible characters\n");
        else if (CopyIntoField(m_szUrl, sizeof(m_szUrl), pszLink, "link text"))
            m_param.pszUrl = m_szUrl;
    }
    else
    {
        if (!ParseViewOption(pszFlag))
            std::fprintf(stderr, "cameo: warning: unknown option -%s (ignored)\n",
                         EscapeControlCharacters(pszFlag).c_str());
    }
}

// The window's own options; false when pszFlag is none of them.
bool CCameoCommandLineInfo::ParseViewOption(const char* pszFlag)
{
    if (::strcasecmp(pszFlag, "autoexit") == 0)
    {
        m_viewOptions.bAutoExit = true;
        return true;
    }
    if (::strcasecmp(pszFlag, "fs") == 0)
    {
        m_viewOptions.bFullscreen = true;
        return true;
    }
    if (::strncasecmp(pszFlag, kVolumePrefix, kVolumePrefixChars) != 0)
        return false;
    const int nPercent = ParsePercent(pszFlag + kVolumePrefixChars);
    if (nPercent < 0)
        std::fprintf(stderr, "cameo: ignoring -%s (the volume is 0 to 100)\n",
                     EscapeControlCharacters(pszFlag).c_str());
    else
        m_viewOptions.nVolumePercent = nPercent;
    // True for a refused volume as well: the option was recognised, and false would make ParseFlag
    // also warn of an unknown one.
    return true;
}

void CCameoCommandLineInfo::ParseFile(const char* pszPath)
{
    struct Kind
    {
        const char* pszExtension;
        char* pszField;
    };
    // Built on each call because it holds the addresses of this object's fields. Each must hold
    // MAX_PATH characters, the capacity passed to the copy below.
    const Kind kinds[] = {
        {".vxm", m_szModelPath},
        {".vxs", m_szScriptPath},
        {".pak", m_szFramePath},
        {".bin", m_szCropPath},
    };
    const char* pszExtension = FindExtension(pszPath);
    for (const Kind& kind : kinds)
    {
        if (::strcasecmp(pszExtension, kind.pszExtension) == 0)
        {
            // The flag is not cleared by a later path that fits; the application turns it into
            // exit code 1. A file of another kind only gets the warning below.
            if (!CopyIntoField(kind.pszField, MAX_PATH, pszPath, "path"))
                m_bPathRefused = true;
            return;
        }
    }
    std::fprintf(stderr,
                 "cameo: warning: %s is not a model (.vxm), script (.vxs), frame (.pak) or crop (.bin) file "
                 "(ignored)\n",
                 pszPath);
}
