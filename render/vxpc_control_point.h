// The engine's control-point record: the face landmarks, anchors and pupil
// points of a model, in the foreground picture's pixels as Fixed16. It is
// stored as is in a model's "ctf" chunk.
#pragma once

#include "common/fixed16.h"

#include <cstddef>
#include <cstdint>

struct VXPCPoint
{
    Fixed16 x;
    Fixed16 y;
};

inline constexpr int kControlPointCount = 244;
inline constexpr int kExtraPointCount = 2;
inline constexpr int kControlBoxCount = 3;

struct _VXPCControlPoint
{
    int16_t nKind; // 255 when unset; 2 after a "ctf" chunk
    int16_t reserved;
    int16_t boxes[kControlBoxCount][4];
    VXPCPoint points[kControlPointCount];
    VXPCPoint extraPoints[kExtraPointCount];
};
static_assert(sizeof(_VXPCControlPoint) == 1996);
static_assert(offsetof(_VXPCControlPoint, reserved) == 2);
static_assert(offsetof(_VXPCControlPoint, boxes) == 4);
static_assert(offsetof(_VXPCControlPoint, points) == 28);
static_assert(offsetof(_VXPCControlPoint, extraPoints) == 1980);
