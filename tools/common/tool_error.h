// The two ways a command ends early: a failure about one file (exit 1, one
// line "cameo-tool: <file>: <what went wrong>") and a usage error (exit 2).
#pragma once

#include <stdexcept>
#include <string>

class CLoadProblems;

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class CToolError : public std::runtime_error
{
public:
    CToolError(std::string file, const std::string& what)
        : std::runtime_error(what), m_strFile(std::move(file))
    {
    }

    const std::string& File() const { return m_strFile; }

private:
    std::string m_strFile;
};

class CUsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Prints the failure line of error to stderr.
void ReportToolError(const CToolError& error);

// Tells each problem of a load that went on without a part of path as
// "cameo-tool: <path>: warning: <problem>".
void WarnLoadProblems(const std::string& path, const CLoadProblems& problems);
