/*
 * Maps an output name to a row of constant settings: container, encoders, quality and index
 * placement. The pointers handed out refer to static tables, so they stay valid for the whole run
 * and are not freed.
 */
#include "tools/export/movie_format.h"

#include <cctype>

namespace
{

// x264's CRF 20 is near transparent for these pictures; libvpx's CRF scale
// runs to 63 and reaches about the same quality at 31.
constexpr int kH264Crf = 20;
constexpr int kVp9Crf = 31;

constexpr MovieFormat kFormats[] = {
    {".mp4", "mp4", "libx264", "aac", kH264Crf, true},
    {".mov", "mov", "libx264", "aac", kH264Crf, true},
    {".mkv", "matroska", "libx264", "aac", kH264Crf, false},
    {".webm", "webm", "libvpx-vp9", "libopus", kVp9Crf, false},
};

// Kept out of kFormats so that "-" matches only as the whole name, never as an ending, and does
// not show up in the extension list.
constexpr MovieFormat kStandardOutput = {"-", "matroska", "libx264", "aac", kH264Crf, false};

// Only text is lowered, so end must already be lower case: "Clip.MP4" matches ".mp4", but ".MP4"
// in the table would match nothing.
bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i)
    {
        // tolower is undefined for negative values, which a plain char of a non-ASCII name can
        // have.
        const auto a = static_cast<unsigned char>(text[text.size() - end.size() + i]);
        if (std::tolower(a) != static_cast<unsigned char>(end[i]))
            return false;
    }
    return true;
}

} // namespace

const MovieFormat* FindMovieFormat(const std::string& path)
{
    if (path == "-")
        return &kStandardOutput;
    for (const MovieFormat& format : kFormats)
    {
        if (EndsWithNoCase(path, format.szExtension))
            return &format;
    }
    return nullptr;
}

std::string MovieExtensionList()
{
    std::string list;
    for (const MovieFormat& format : kFormats)
        list += (list.empty() ? "" : ", ") + std::string(format.szExtension);
    return list;
}
