#include "app/cameo_load_report.h"

#include "common/escaped_text.h"
#include "platform/stop_request.h"

#include <cstdio>

void ReportLoadProblem(const std::string& path, const LoadProblem& problem)
{
    std::fprintf(stderr, "cameo: %s: %s\n", EscapeControlCharacters(path).c_str(),
                 EscapeControlCharacters(DescribeLoadProblem(problem)).c_str());
}

int ReportLoadProblems(const std::string& path, const CLoadProblems& problems)
{
    // A load cut short by SIGINT or SIGTERM is the user's wish, not a fault.
    if (StopRequested())
        return 0;
    for (const LoadProblem& problem : problems.All())
        ReportLoadProblem(path, problem);
    return static_cast<int>(problems.All().size());
}
