/*
 * Turns option text into milliseconds, pixel sizes and a fit mode, and throws CUsageError quoting
 * the option and the refused text. A single side takes two steps: ParseFrameSizeOption stores it
 * as the width with height 0, and FitFrameSize replaces both once the picture's size is known.
 */
#include "tools/export/frame_args.h"

#include "tools/common/number_text.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

constexpr double kMsPerSecond = 1000.0;
// A longer time than any voice or key track the player can hold.
constexpr double kMaxSeconds = 4294967.0;
constexpr int kMaxFrameSide = 16384;

} // namespace

uint32_t ParseSecondsOption(const char* szOption, const std::string& text)
{
    char* pEnd = nullptr;
    const double fSeconds = std::strtod(text.c_str(), &pEnd);
    // strtod stops at the first character it cannot use, so the *pEnd test refuses "1.5s"; it does
    // accept "inf" and "nan", which isfinite turns away.
    if (text.empty() || pEnd == nullptr || *pEnd != '\0' || !std::isfinite(fSeconds) || fSeconds < 0 ||
        fSeconds > kMaxSeconds)
        throw CUsageError(std::string(szOption) + " needs a time in seconds from 0 to 4294967, not '" + text +
                          "'");
    // The upper limit keeps the result within uint32_t: 4294967 seconds give 4294967000, below
    // 4294967295.
    return static_cast<uint32_t>(std::lround(fSeconds * kMsPerSecond));
}

void ParseSizeOption(const char* szOption, const std::string& text, int* pWidth, int* pHeight)
{
    const size_t nCross = text.find_first_of("xX");
    int64_t nWidth = 0;
    int64_t nHeight = 0;
    // The missing-cross test must come first, as the substr calls rely on nCross. Ranges are
    // checked in 64 bits before narrowing to int, and the outputs stay untouched on failure.
    if (nCross == std::string::npos || !ParseWholeNumber(text.substr(0, nCross), &nWidth) ||
        !ParseWholeNumber(text.substr(nCross + 1), &nHeight) || nWidth < 1 || nHeight < 1 ||
        nWidth > kMaxFrameSide || nHeight > kMaxFrameSide)
        throw CUsageError(std::string(szOption) + " needs WIDTHxHEIGHT, each from 1 to 16384, not '" + text +
                          "'");
    *pWidth = static_cast<int>(nWidth);
    *pHeight = static_cast<int>(nHeight);
}

void ParseFrameSizeOption(const char* szOption, const std::string& text, int* pWidth, int* pHeight)
{
    int64_t nSide = 0;
    if (text.find_first_of("xX") != std::string::npos)
        ParseSizeOption(szOption, text, pWidth, pHeight);
    else if (ParseWholeNumber(text, &nSide) && nSide >= 1 && nSide <= kMaxFrameSide)
    {
        *pWidth = static_cast<int>(nSide);
        *pHeight = 0;
    }
    else
        throw CUsageError(std::string(szOption) +
                          " needs WIDTHxHEIGHT or one side N, each from 1 to 16384, not '" + text + "'");
}

void FitFrameSize(int nFrameWidth, int nFrameHeight, int* pWidth, int* pHeight)
{
    // A nonzero height means both sides were given, and a zero width that no size was asked for;
    // both pass through unchanged.
    if (*pHeight != 0 || *pWidth == 0 || nFrameWidth <= 0 || nFrameHeight <= 0)
        return;
    // N = 256 for a 1024x512 picture scales by 0.25 to 256x128. For 2000x2 the height would round
    // to 0, so each side is held to at least 1.
    const double fScale = static_cast<double>(*pWidth) / std::max(nFrameWidth, nFrameHeight);
    *pWidth = std::max(1L, std::lround(nFrameWidth * fScale));
    *pHeight = std::max(1L, std::lround(nFrameHeight * fScale));
}

FrameFit ParseFitOption(const char* szOption, const std::string& text)
{
    if (text == "pad")
        return FrameFit::kPad;
    if (text == "crop")
        return FrameFit::kCrop;
    if (text == "stretch")
        return FrameFit::kStretch;
    throw CUsageError(std::string(szOption) + " needs pad, crop or stretch, not '" + text + "'");
}
