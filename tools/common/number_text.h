// Text files of whole numbers, as the pack commands read them: numbers
// separated by blanks, one record a line, '#' starting a comment that runs
// to the end of the line, blank lines ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NumberLine
{
    int nLine;                   // 1-based line number in the file
    std::vector<int64_t> values; // the line's numbers, at least one
};

// The numeric lines of path. A file that cannot be read throws CToolError;
// text that is not a whole number throws CUsageError naming the file and
// line.
std::vector<NumberLine> ReadNumberLines(const std::string& path);

// value as a number in [min, max], or a CUsageError "<path>:<line>: <what>
// <value> is out of range (min to max)".
int64_t CheckRange(const std::string& path, int line, const char* what, int64_t value, int64_t min,
                   int64_t max);

// One whole number from text (an option's value); false when text is not one.
bool ParseWholeNumber(const std::string& text, int64_t* value);
