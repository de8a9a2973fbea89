// SubRip subtitles (.srt) as the script's captions: numbered blocks of a
// "HH:MM:SS,mmm --> HH:MM:SS,mmm" time line and one or more lines of UTF-8
// text, separated by blank lines. The basic markup tags (<b>, <i>, <u>,
// <font ...>) are dropped, since captions are drawn in one style.
#pragma once

#include "render/vxdo_mem_templates.h"

#include <cstdint>
#include <string>
#include <vector>

struct Caption
{
    int nLine; // of its time line, for messages
    int32_t nStartMs;
    int32_t nEndMs;
    std::string strText; // lines joined by '\n'
};

// The captions of a SubRip file's text, in file order. Throws CUsageError
// "<path>:<line>: <what>" for a block that is not SubRip, a caption that ends
// before it starts, text that is not UTF-8 or does not fit a comic template.
std::vector<Caption> ParseSubRip(const std::string& text, const std::string& path);

// The comic template of a caption: a subtitle bar from start to end.
_VXDOMemComicTemplate CaptionTemplate(const Caption& caption);
