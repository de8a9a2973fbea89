// Option values of the commands that draw frames: times in seconds and
// frame sizes. Each throws CUsageError naming the option.
#pragma once

#include <cstdint>
#include <string>

// A time from 0 to 4294967 seconds, to the nearest millisecond.
uint32_t ParseSecondsOption(const char* szOption, const std::string& text);

// "WIDTHxHEIGHT", each from 1 to 16384.
void ParseSizeOption(const char* szOption, const std::string& text, int* pWidth, int* pHeight);
