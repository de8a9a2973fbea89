/*
 * Prints tool failures and load warnings to stderr, passing both the path and the message through
 * EscapeControlCharacters first.
 */
#include "tools/common/tool_error.h"

#include "common/escaped_text.h"
#include "content/load_problem.h"

#include <cstdio>

void ReportToolError(const CToolError& error)
{
    // The escaped strings are temporaries that live until fprintf returns, so their c_str()
    // pointers hold.
    std::fprintf(stderr, "cameo-tool: %s: %s\n", EscapeControlCharacters(error.File()).c_str(),
                 EscapeControlCharacters(error.what()).c_str());
}

void WarnLoadProblems(const std::string& path, const CLoadProblems& problems)
{
    for (const LoadProblem& problem : problems.All())
        std::fprintf(stderr, "cameo-tool: %s: warning: %s\n", EscapeControlCharacters(path).c_str(),
                     EscapeControlCharacters(DescribeLoadProblem(problem)).c_str());
}
