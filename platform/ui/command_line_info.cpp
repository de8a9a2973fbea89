/*
 * Keeps the first non-empty file argument; flags and later files are ignored.
 */
#include "platform/ui/command_line_info.h"

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    (void)bLast;
    if (!bFlag && m_strFileName.empty() && pszParam != nullptr)
        m_strFileName = pszParam;
}
