// A hand-placed 68-point face in a 320 x 400 portrait: eyes 89 px apart at
// y 170, nose tip at y 222, a 60 px mouth with the lips slightly apart at
// y 272, chin at y 326. Shared by the rig, pose and renderer tests.
#pragma once

#include "common/fixed16.h"
#include "render/face_landmarks.h"
#include "render/vxpc_control_point.h"

#include <cmath>
#include <cstring>

inline constexpr int kFixtureWidth = 320;
inline constexpr int kFixtureHeight = 400;

inline constexpr RigPoint kFixtureLandmarks[kLandmarkCount] = {
    // 0-16 jaw line, left ear to chin to right ear
    {72, 165},
    {74, 190},
    {78, 215},
    {84, 240},
    {93, 263},
    {105, 284},
    {119, 302},
    {138, 318},
    {160, 326},
    {182, 318},
    {201, 302},
    {215, 284},
    {227, 263},
    {236, 240},
    {242, 215},
    {246, 190},
    {248, 165},
    // 17-21 left brow, 22-26 right brow
    {88, 148},
    {100, 140},
    {114, 138},
    {128, 140},
    {141, 145},
    {179, 145},
    {192, 140},
    {206, 138},
    {220, 140},
    {232, 148},
    // 27-30 nose bridge to tip, 31-35 nostrils
    {160, 160},
    {160, 180},
    {160, 200},
    {160, 222},
    {146, 232},
    {152, 235},
    {160, 237},
    {168, 235},
    {174, 232},
    // 36-41 left eye, 42-47 right eye
    {98, 170},
    {108, 163},
    {122, 163},
    {134, 171},
    {122, 176},
    {108, 176},
    {186, 171},
    {198, 163},
    {212, 163},
    {222, 170},
    {212, 176},
    {198, 176},
    // 48-59 outer lip from the left corner over the top
    {130, 272},
    {140, 264},
    {151, 260},
    {160, 262},
    {169, 260},
    {180, 264},
    {190, 272},
    {181, 283},
    {170, 288},
    {160, 289},
    {150, 288},
    {139, 283},
    // 60-67 inner lip from the left corner over the top
    {135, 272},
    {149, 268},
    {160, 269},
    {171, 268},
    {185, 272},
    {171, 275},
    {160, 276},
    {149, 275},
};

inline Fixed16 FixtureFixed(float v)
{
    return static_cast<Fixed16>(std::lround(v * 65536.0f));
}

// The fixture as a model's control points; anchors unused, pupils default.
inline _VXPCControlPoint FixtureControlPoints(const RigPoint (&landmarks)[kLandmarkCount] = kFixtureLandmarks)
{
    _VXPCControlPoint points;
    std::memset(&points, 0, sizeof(points));
    points.nKind = 2;
    for (int i = 0; i < kLandmarkCount; ++i)
        points.points[i] = {FixtureFixed(landmarks[i].x), FixtureFixed(landmarks[i].y)};
    return points;
}

// The fixture's landmarks with the inner lips closed: the lower inner lip
// on the upper one.
inline RigPoint FixtureClosedLips(int i)
{
    static constexpr int kAbove[8] = {60, 61, 62, 63, 64, 63, 62, 61};
    return i >= kInnerLeft && i < kInnerLeft + kInnerLipCount ? kFixtureLandmarks[kAbove[i - kInnerLeft]]
                                                              : kFixtureLandmarks[i];
}

// The fixture's control points with the inner lips closed.
inline _VXPCControlPoint FixtureClosedControlPoints()
{
    RigPoint landmarks[kLandmarkCount];
    for (int i = 0; i < kLandmarkCount; ++i)
        landmarks[i] = FixtureClosedLips(i);
    return FixtureControlPoints(landmarks);
}
