#include "app/cameo_command_line_info.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{

constexpr char kUrlPrefix[] = "url:";
constexpr std::size_t kUrlPrefixChars = sizeof(kUrlPrefix) - 1;

// The extension as path splitting defines it: from the last '.' of the last
// path component to the end, dot included; empty when there is none.
const char* FindExtension(const char* pszPath)
{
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
        if (CopyIntoField(m_szUrl, sizeof(m_szUrl), pszFlag + kUrlPrefixChars, "link text"))
            m_param.pszUrl = m_szUrl;
    }
    else
    {
        std::fprintf(stderr, "cameo: warning: unknown option -%s (ignored)\n", pszFlag);
    }
}

void CCameoCommandLineInfo::ParseFile(const char* pszPath)
{
    struct Kind
    {
        const char* pszExtension;
        char* pszField;
    };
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
            CopyIntoField(kind.pszField, MAX_PATH, pszPath, "path");
            return;
        }
    }
}
