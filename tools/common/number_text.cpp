/*
 * Splits a text file into lines and each line into numbers, stopping with a usage error at the
 * first token that is not one. ReadNumberLines cuts lines and tokens itself and leaves the
 * conversion to ParseWholeNumber. CheckRange runs on values already read, and both report a place
 * in the same "<path>:<line>: " form.
 */
#include "tools/common/number_text.h"

#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cerrno>
#include <cstdlib>

namespace
{

// '\r' counts as blank, so lines ending in "\r\n" parse like those ending in "\n".
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Where(const std::string& path, int line)
{
    return path + ":" + std::to_string(line) + ": ";
}

} // namespace

bool ParseWholeNumber(const std::string& text, int64_t* value)
{
    // strtoll would skip leading blanks, and would give 0 for empty text with end equal to the
    // text's end, so both are refused first.
    if (text.empty() || IsBlank(text.front()))
        return false;
    // strtoll sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // "12x" stops at the x, short of the end, and fails.
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    *value = parsed;
    return true;
}

std::vector<NumberLine> ReadNumberLines(const std::string& path)
{
    const std::string text = ReadTextFile(path);
    std::vector<NumberLine> lines;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);

        NumberLine numbers{lineNumber, {}};
        size_t at = 0;
        while (at < line.size())
        {
            while (at < line.size() && IsBlank(line[at]))
                ++at;
            size_t tokenEnd = at;
            while (tokenEnd < line.size() && !IsBlank(line[tokenEnd]))
                ++tokenEnd;
            if (tokenEnd == at)
                break;
            const std::string token = line.substr(at, tokenEnd - at);
            int64_t value = 0;
            if (!ParseWholeNumber(token, &value))
                throw CUsageError(Where(path, lineNumber) + "'" + token + "' is not a whole number");
            numbers.values.push_back(value);
            at = tokenEnd;
        }
        // Skipped lines were still counted, so nLine may have gaps.
        if (!numbers.values.empty())
            lines.push_back(std::move(numbers));
    }
    return lines;
}

int64_t CheckRange(const std::string& path, int line, const char* what, int64_t value, int64_t min,
                   int64_t max)
{
    if (value < min || value > max)
        throw CUsageError(Where(path, line) + what + " " + std::to_string(value) + " is out of range (" +
                          std::to_string(min) + " to " + std::to_string(max) + ")");
    return value;
}
