/*
 * Turns the text of a subtitle file into captions and a caption into the comic template that shows
 * it. ParseSubRip splits the text into lines, then walks them block by block with one index:
 * optional number, time line, text up to a blank line. The text is stripped of markup and checked
 * before a caption is kept, and the first block that breaks a rule ends the parse with an
 * exception, so no partial list is returned. CaptionTemplate relies on those checks, since it
 * copies the text without measuring it.
 */
#include "tools/author/subrip_file.h"

#include "tools/common/tool_error.h"
#include "tools/common/utf8_text.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace
{

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// The text and its terminating NUL share the template's text field.
constexpr size_t kMaxCaptionBytes = kComicTextBytes - 1;
// Markup around every few characters still fits; a longer text is refused
// before it is read.
constexpr size_t kMaxMarkedUpCaptionBytes = 8 * kMaxCaptionBytes;
// A subtitle's tail is not drawn; it points at the bottom centre.
constexpr int32_t kSubtitleTailX = 500;
constexpr int32_t kSubtitleTailY = 1000;

// Does not return, so the code after each check in ParseSubRip can rely on the condition having
// been met.
[[noreturn]] void Fail(const std::string& path, int line, const std::string& what)
{
    throw CUsageError(path + ":" + std::to_string(line) + ": " + what);
}

// Accepts both LF and CRLF ends. Text that ends in a line break gives one more, empty line, and
// empty text gives a single empty line; ParseSubRip skips both as blank.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    // A byte order mark left in place would become part of the first line, which would then be
    // neither a number nor a time.
    size_t start = text.rfind(kUtf8Bom, 0) == 0 ? std::strlen(kUtf8Bom) : 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsBlank(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// The basic tags: "<b>", "</i>", "<font color=...>" and the like. One pass:
// the next '>' is looked for again only once the text has passed it.
std::string WithoutMarkup(const std::string& line)
{
    static const char* const kTags[] = {"b", "i", "u", "font"};
    std::string out;
    size_t nextClose = line.find('>');
    for (size_t at = 0; at < line.size();)
    {
        // Searching from each '<' afresh would make a line of many '<' take quadratic time; npos
        // is kept as it is, since no later '>' can appear.
        if (line[at] == '<' && nextClose != std::string::npos && nextClose < at)
            nextClose = line.find('>', at);
        const size_t close = line[at] == '<' ? nextClose : std::string::npos;
        if (close != std::string::npos)
        {
            // A '>' lies beyond at, so line[at + 1] exists.
            const size_t name = at + 1 + (line[at + 1] == '/' ? 1 : 0);
            size_t nameEnd = name;
            while (nameEnd < close && std::isalpha(static_cast<unsigned char>(line[nameEnd])))
                ++nameEnd;
            // The name must be the whole word: "<b>" and "<font color=red>" are dropped, while
            // "<br>" stays in the text.
            const bool ends = nameEnd == close || line[nameEnd] == ' ';
            for (const char* tag : kTags)
            {
                if (ends && nameEnd - name == std::strlen(tag) &&
                    ::strncasecmp(line.c_str() + name, tag, nameEnd - name) == 0)
                {
                    at = close + 1;
                    break;
                }
            }
            // Only a matched tag has moved at past the '>'; any other '<' is copied as an ordinary
            // character.
            if (at == close + 1)
                continue;
        }
        out += line[at++];
    }
    return out;
}

// Reads "H:MM:SS,mmm" (any number of hour digits; '.' taken for ',' as
// many writers use it) at line[at]; false when it is not there.
bool ReadTime(const std::string& line, size_t& at, int64_t* milliseconds)
{
    // Takes at most maxDigits and leaves further digits unread, so "123" for minutes stops after
    // "12" and fails at the separator. Six hour digits keep the sum in milliseconds far inside
    // int64_t.
    const auto number = [&](size_t minDigits, size_t maxDigits, int64_t* value)
    {
        const size_t start = at;
        *value = 0;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) &&
               at - start < maxDigits)
            *value = *value * 10 + (line[at++] - '0');
        return at - start >= minDigits;
    };
    const auto take = [&](const char* any)
    {
        if (at < line.size() && std::strchr(any, line[at]))
        {
            ++at;
            return true;
        }
        return false;
    };
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t fraction = 0;
    // The order of the calls is the format itself, as each moves at forward. "00:01:02,500" gives
    // (1 * 60 + 2) * 1000 + 500 = 62500. On failure at may already have moved, so the caller must
    // give up on the line.
    if (!number(1, 6, &hours) || !take(":") || !number(2, 2, &minutes) || !take(":") ||
        !number(2, 2, &seconds) || !take(",.") || !number(3, 3, &fraction) || minutes > 59 || seconds > 59)
        return false;
    *milliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
    return true;
}

// "START --> END", optionally followed by position coordinates.
bool ReadTimeLine(const std::string& line, int64_t* start, int64_t* end)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || !ReadTime(line, at, start))
        return false;
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos || line.compare(at, 3, "-->") != 0)
        return false;
    at = line.find_first_not_of(" \t", at + 3);
    if (at == std::string::npos || !ReadTime(line, at, end))
        return false;
    // The end time must stand alone: "00:00:02,5000" is refused for its fourth digit, while
    // coordinates after a space are ignored.
    return at == line.size() || line[at] == ' ' || line[at] == '\t';
}

// Digits only, with spaces or tabs around them allowed. The value is not read, so numbers may
// repeat or skip.
bool IsCaptionNumber(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t");
    if (first == std::string::npos)
        return false;
    for (size_t i = first; i <= last; ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(line[i])))
            return false;
    }
    return true;
}

} // namespace

std::vector<Caption> ParseSubRip(const std::string& text, const std::string& path)
{
    const std::vector<std::string> lines = SplitLines(text);
    std::vector<Caption> captions;
    size_t at = 0;
    while (at < lines.size())
    {
        if (IsBlank(lines[at]))
        {
            ++at;
            continue;
        }
        // The caption's number is optional for readers; its order is the
        // file's.
        if (IsCaptionNumber(lines[at]) && at + 1 < lines.size())
            ++at;
        // Counted from 1 and taken after the number is passed, so messages point at the time line.
        const int timeLine = static_cast<int>(at) + 1;
        int64_t start = 0;
        int64_t end = 0;
        if (!ReadTimeLine(lines[at], &start, &end))
            Fail(path, timeLine,
                 "expected a caption number or a time line \"00:00:01,000 --> 00:00:02,500\"");
        // INT32_MAX milliseconds is about 596.5 hours. With the next check, start < end <=
        // INT32_MAX, so both casts to int32_t below keep their values.
        if (end > INT32_MAX)
            Fail(path, timeLine, "the caption ends after 596 hours");
        if (end <= start)
            Fail(path, timeLine, "the caption ends before it starts");
        const size_t firstText = at + 1;
        size_t markedUpBytes = 0;
        // Leaves at on the blank line or at the end, ready for the next block. The added 1 counts
        // each line's break.
        for (++at; at < lines.size() && !IsBlank(lines[at]); ++at)
            markedUpBytes += lines[at].size() + 1;
        if (markedUpBytes > kMaxMarkedUpCaptionBytes)
            Fail(path, timeLine,
                 "the caption's text is " + std::to_string(markedUpBytes) +
                     " bytes with its markup; a caption holds at most " +
                     std::to_string(kMaxMarkedUpCaptionBytes));
        std::string caption;
        for (size_t text = firstText; text < at; ++text)
        {
            // A first line that held only markup adds no empty line above the text. A block
            // without text gives a caption with an empty string.
            if (!caption.empty())
                caption += '\n';
            caption += WithoutMarkup(lines[text]);
        }
        if (!IsValidUtf8(caption))
            Fail(path, timeLine, "the caption's text is not UTF-8");
        // Measured after the markup is gone, as only the remaining bytes go into the template.
        if (caption.size() > kMaxCaptionBytes)
            Fail(path, timeLine,
                 "the caption's text is " + std::to_string(caption.size()) +
                     " bytes; a caption holds at most " + std::to_string(kMaxCaptionBytes));
        // The template's text is NUL-terminated, so a NUL inside it would cut the caption short.
        if (caption.find('\0') != std::string::npos)
            Fail(path, timeLine, "the caption's text holds a NUL character");
        captions.push_back(
            {timeLine, static_cast<int32_t>(start), static_cast<int32_t>(end), std::move(caption)});
    }
    return captions;
}

_VXDOMemComicTemplate CaptionTemplate(const Caption& caption)
{
    // Zeroed first, so the byte after the copied text is its terminating NUL. The text must be at
    // most kMaxCaptionBytes long.
    VXComicTemplateFields fields{};
    fields.nStartMs = caption.nStartMs;
    fields.nEndMs = caption.nEndMs;
    fields.nTailX = kSubtitleTailX;
    fields.nTailY = kSubtitleTailY;
    fields.nStyle = kComicStyleSubtitle;
    std::memcpy(fields.szText, caption.strText.data(), caption.strText.size());
    _VXDOMemComicTemplate comic{};
    std::memcpy(comic.bytes, &fields, sizeof(fields));
    return comic;
}
