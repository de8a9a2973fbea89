// The loaded character model: its pictures, the face control points and the
// small player-setting records of the model file.
#pragma once

#include "common/fixed16.h"
#include "common/win_types.h"
#include "image/zq_image.h"
#include "render/vxpc_control_point.h"

#include <cstddef>
#include <cstdint>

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
