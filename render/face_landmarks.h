// Indices of the 68 facial landmarks in the widely used 68-point layout, and
// the check that decides whether a set of them can drive the face. "Left"
// and "right" are the picture's: the eye at 36-41 appears on the left.
#pragma once

#include "render/rig_geometry.h"

#include <string>

inline constexpr int kLandmarkCount = 68;

inline constexpr int kJawFirst = 0; // 0-16 jaw line, picture left to right
inline constexpr int kChin = 8;
inline constexpr int kJawLast = 16;
inline constexpr int kBrowFirst = 17; // 17-21 left brow, 22-26 right brow
inline constexpr int kBrowLast = 26;
inline constexpr int kNoseFirst = 27; // 27-30 bridge, 31-35 nostrils
inline constexpr int kNoseTip = 30;
inline constexpr int kNoseLast = 35;
// Each eye: outer-left corner, two upper-lid points, right corner, then the
// lower lid back from right to left (the point under the second upper-lid
// point first).
inline constexpr int kLeftEyeFirst = 36;
inline constexpr int kRightEyeFirst = 42;
inline constexpr int kEyePointCount = 6;
inline constexpr int kMouthLeft = 48; // 48-59 outer lip, clockwise from the left corner
inline constexpr int kUpperLipTop = 51;
inline constexpr int kMouthRight = 54;
inline constexpr int kLowerLipBottom = 57;
inline constexpr int kInnerLeft = 60; // 60-67 inner lip, clockwise from the left corner
inline constexpr int kInnerUpperMid = 62;
inline constexpr int kInnerRight = 64;
inline constexpr int kInnerLowerMid = 66;
inline constexpr int kInnerLipCount = 8;

// Empty when the 68 landmarks can rig a picture of nWidth x nHeight pixels:
// all inside the picture, eyes above the nose tip, the nose tip above the
// mouth, the chin below it, each eye's, the mouth's and the jaw's corners
// ordered left to right, upper lids and lips not below the lower ones, the
// brows each left to right and not swapped, the nose bridge top to bottom,
// the jaw line in order along its contour.
// Otherwise a short reason for a person, e.g. "landmark 12 lies outside the
// picture".
std::string FindLandmarkProblem(const RigPoint (&landmarks)[kLandmarkCount], int nWidth, int nHeight);
