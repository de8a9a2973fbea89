/*
 * Writes a LandmarkSet as JSON or .pts text, with both formats sharing Coordinate for their
 * numbers. Values are rounded to two decimals, so a set read back can differ slightly from the one
 * written.
 */
#include "tools/author/landmark_writer.h"

#include <cstdio>
#include <strings.h>
#include <vector>

namespace
{

// Two decimals at most, trailing zeros dropped: finer than any landmark.
std::string Coordinate(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    // "%.2f" writes a decimal point, which stops this loop before the whole part: "100.00" becomes
    // "100." and then "100", and "12.50" becomes "12.5".
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    // A tiny negative such as -0.001 prints as "-0.00" and is trimmed to "-0".
    return out == "-0" ? "0" : out;
}

void AppendJsonPoints(std::string* text, const char* name, const std::vector<LandmarkPoint>& points,
                      bool last)
{
    *text += "  \"";
    *text += name;
    *text += "\": [\n";
    for (size_t i = 0; i < points.size(); ++i)
    {
        *text += "    [" + Coordinate(points[i].x) + ", " + Coordinate(points[i].y) + "]";
        *text += i + 1 < points.size() ? ",\n" : "\n";
    }
    *text += last ? "  ]\n" : "  ],\n";
}

} // namespace

std::string LandmarkJsonText(const LandmarkSet& set)
{
    std::string text = "{\n";
    // Known before the first array is written, because JSON allows no comma after the last member
    // and each call must be told whether another follows.
    const bool anchors = !set.anchors.empty();
    const bool pupils = set.pupils.has_value();
    AppendJsonPoints(&text, "landmarks", {set.landmarks.begin(), set.landmarks.end()}, !anchors && !pupils);
    if (anchors)
        AppendJsonPoints(&text, "anchors", set.anchors, !pupils);
    if (pupils)
        AppendJsonPoints(&text, "pupils", {set.pupils->begin(), set.pupils->end()}, true);
    return text + "}\n";
}

std::string LandmarkPtsText(const LandmarkSet& set)
{
    std::string text = "version: 1\nn_points: " + std::to_string(kLandmarkFilePoints) + "\n{\n";
    for (const LandmarkPoint& point : set.landmarks)
        text += Coordinate(point.x) + " " + Coordinate(point.y) + "\n";
    return text + "}\n";
}

bool IsPtsPath(const std::string& path)
{
    constexpr size_t kSuffix = 4;
    // The size test keeps the subtraction from wrapping round on short paths; a path of just
    // ".pts" does not count.
    return path.size() > kSuffix && strcasecmp(path.c_str() + path.size() - kSuffix, ".pts") == 0;
}
