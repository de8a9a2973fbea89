// Option values of the commands that draw frames: times in seconds and
// frame sizes. Each throws CUsageError naming the option.
#pragma once

#include <cstdint>
#include <string>

// A time from 0 to 4294967 seconds, to the nearest millisecond.
uint32_t ParseSecondsOption(const char* szOption, const std::string& text);

// "WIDTHxHEIGHT", each from 1 to 16384.
void ParseSizeOption(const char* szOption, const std::string& text, int* pWidth, int* pHeight);

// The frame command's --size: "WIDTHxHEIGHT", or a single N (from 1 to
// 16384) for the frame fitted into N x N with its shape kept, as file
// managers ask for thumbnails. A single N leaves *pHeight 0 until
// FitFrameSize knows the frame's own size.
void ParseFrameSizeOption(const char* szOption, const std::string& text, int* pWidth, int* pHeight);

// How a picture goes into a frame of another shape: whole and centred with
// black bars (as the player letterboxes), filling the frame with its edges
// cut off, or stretched to the frame's shape.
enum class FrameFit
{
    kPad,
    kCrop,
    kStretch,
};

// "pad", "crop" or "stretch".
FrameFit ParseFitOption(const char* szOption, const std::string& text);

// Turns a fitted size into the frame's size scaled so its longer side is N.
void FitFrameSize(int nFrameWidth, int nFrameHeight, int* pWidth, int* pHeight);
