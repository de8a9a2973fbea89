// The crop record of a ".bin" file: 48 bytes handed to the frame player as
// they are; the player program interprets none of them.
#pragma once

#include "common/win_types.h"
#include "engine/view/vx_cameo_api.h"

struct _tmpVXCameoCropInfo
{
    BYTE bytes[kCropInfoBytes];
};
static_assert(sizeof(_tmpVXCameoCropInfo) == 48);
