#include "tools/common/tool_error.h"

#include "common/escaped_text.h"

#include <cstdio>

void ReportToolError(const CToolError& error)
{
    std::fprintf(stderr, "cameo-tool: %s: %s\n", EscapeControlCharacters(error.File()).c_str(),
                 EscapeControlCharacters(error.what()).c_str());
}
