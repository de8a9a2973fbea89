// Landmark files as ParseLandmarks reads them back: JSON with the 68
// landmarks, any anchors and the pupils, one point a line so an author can
// correct a point by hand, or the .pts text of the 68 points alone.
#pragma once

#include "tools/author/landmark_file.h"

#include <string>

std::string LandmarkJsonText(const LandmarkSet& set);
std::string LandmarkPtsText(const LandmarkSet& set);

// Whether an output path asks for the .pts format (its name ends in .pts,
// in any case).
bool IsPtsPath(const std::string& path);
