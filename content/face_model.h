// The loaded character model: its pictures, the face control points and the
// small player-setting records of the model file.
#pragma once

#include "common/fixed16.h"
#include "common/win_types.h"
#include "image/zq_image.h"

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

// The engine's control-point record, stored as is in a "ctf" chunk.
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

// Post-crop record of the frame window; the rest after the size is opaque.
struct VXIEPOSTCROPINFO
{
    int32_t nWidth;
    int32_t nHeight;
    BYTE rest[108];
};
static_assert(sizeof(VXIEPOSTCROPINFO) == 116);
static_assert(offsetof(VXIEPOSTCROPINFO, nHeight) == 4);

inline constexpr int kAttributeWords = 32;

struct FaceModel
{
    _ZQImage* pForeground;
    _ZQImage* pBackground;
    _ZQImage* pMask;
    _ZQImage* pEye;
    _ZQImage* pTeeth;
    _ZQImage* pTongue;
    _VXPCControlPoint ctrlPoints;
    BYTE terData[12];
    VXIEPOSTCROPINFO postCrop;
    BOOL bPostCrop;
    BYTE erpData[16];
    BOOL bErpData;
    BOOL bCtfFlag;
    DWORD attributes[kAttributeWords]; // little-endian player settings
};
static_assert(sizeof(FaceModel::attributes) == 128);

// A slot that is null gets a new picture record cleared to zero.
_ZQImage* EnsurePictureSlot(_ZQImage*& slot);

// Frees the slot's pixels and record and sets it to null; null stays null.
void ReleasePictureSlot(_ZQImage*& slot);
