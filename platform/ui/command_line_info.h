// Command-line record base. CWinApp::ParseCommandLine feeds it one argument
// at a time, in order, through ParseParam.
#pragma once

#include "common/win_types.h"

#include <string>

class CCommandLineInfo
{
public:
    virtual ~CCommandLineInfo() = default;

    // pszParam is a flag's text without its dashes (bFlag TRUE) or a whole
    // file argument (bFlag FALSE); bLast marks the final argument. The base
    // keeps the first file argument in m_strFileName and ignores flags.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    std::string m_strFileName;
};
