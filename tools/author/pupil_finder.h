// The pupils of a face photo: in each eye outline, the centre of the
// darkest disc of about the iris's size.
#pragma once

#include "tools/author/grey_picture.h"
#include "tools/author/landmark_file.h"

#include <array>
#include <optional>

// The iris centre inside the eye outline of six landmarks (the 68-point
// layout's order: outer corner, two upper lid points, inner corner, two
// lower lid points), or none when the eye is closed or no disc is clearly
// darker than the rest of the opening.
std::optional<LandmarkPoint> FindPupil(const GreyPicture& picture, const LandmarkPoint (&outline)[6]);

// Whether (x, y) lies inside the eye outline of six landmarks.
bool InsideEyeOutline(const LandmarkPoint (&outline)[6], double x, double y);

// Both pupils of a face's landmarks (eyes 36-41, then 42-47); an eye
// without a clear one gets (0, 0), which stands for its centre.
std::array<LandmarkPoint, 2> FindPupils(const GreyPicture& picture,
                                        const std::array<LandmarkPoint, kLandmarkFilePoints>& landmarks);
