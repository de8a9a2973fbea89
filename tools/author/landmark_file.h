// A face's landmarks as authors' tools write them: the 68-point layout in
// the .pts text format ("version: 1", "n_points: 68", then "{", one "x y"
// line per point and "}") or in JSON ({"landmarks": [[x, y], ...],
// "anchors": [[x, y], ...], "pupils": [[x, y], [x, y]]}, anchors and pupils
// optional). Coordinates are the foreground picture's pixels, x right, y
// down, fractions kept.
#pragma once

#include "render/vxpc_control_point.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kLandmarkFilePoints = 68;
inline constexpr int kMaxAnchorPoints = kControlPointCount - kLandmarkFilePoints;

struct LandmarkPoint
{
    double x;
    double y;
};

struct LandmarkSet
{
    std::array<LandmarkPoint, kLandmarkFilePoints> landmarks{};
    std::vector<LandmarkPoint> anchors;
    std::optional<std::array<LandmarkPoint, 2>> pupils;
};

// Parses the file's text, told apart by its first character ('{' for JSON).
// Throws CUsageError "<path>:<line>: <what>" for a file that is not one of
// the two formats.
LandmarkSet ParseLandmarks(const std::string& text, const std::string& path);

// Empty when every point lies inside a picture of width x height pixels,
// else which point lies where ("landmark 12 (130.5, 20) lies outside the
// 120x100 foreground").
std::string FindPointOutside(const LandmarkSet& set, int width, int height);

// The "ctf" record: landmarks, anchors and pupils as Fixed16 pixels, the
// boxes at their reset values. The set must lie inside the picture.
_VXPCControlPoint LandmarkControlPoints(const LandmarkSet& set);
