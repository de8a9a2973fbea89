// Expression and comic templates as the data objects keep them: opaque byte
// records passed unchanged from the script file to the player.
#pragma once

#include "common/win_types.h"

struct _VXDOMemExpressionTemplate
{
    BYTE bytes[656];
};
static_assert(sizeof(_VXDOMemExpressionTemplate) == 656);

struct _VXDOMemComicTemplate
{
    BYTE bytes[7288];
};
static_assert(sizeof(_VXDOMemComicTemplate) == 7288);
