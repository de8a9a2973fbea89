// Expression and comic templates as the data objects keep them: opaque byte
// records passed unchanged from the script file to the player, and the
// fields the character engine reads from them.
#pragma once

#include "common/win_types.h"

#include <cstddef>
#include <cstdint>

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

// Bytes of a comic template's text field, its NUL included.
inline constexpr size_t kComicTextBytes = 5144;

// Comic styles.
inline constexpr int32_t kComicStyleBalloon = 0;
inline constexpr int32_t kComicStyleSubtitle = 1;

#pragma pack(push, 1)
// An expression template's fields (little-endian): a name, then one offset
// per face landmark in thousandths of the distance between the eye centres.
struct VXExpressionTemplateFields
{
    char szName[32]; // UTF-8, NUL padded
    struct
    {
        int16_t dx;
        int16_t dy;
    } offsets[68];      // the face landmarks, in their order
    BYTE reserved[352]; // zero
};

// A comic template's fields (little-endian): a caption or speech balloon
// shown from nStartMs to nEndMs.
struct VXComicTemplateFields
{
    int32_t nStartMs;
    int32_t nEndMs;
    int32_t nTailX; // the balloon's tail, in thousandths of the frame
    int32_t nTailY;
    int32_t nStyle;               // kComicStyleBalloon or kComicStyleSubtitle
    char szText[kComicTextBytes]; // UTF-8, NUL terminated
    uint16_t wIndex;              // written by the script loader
    BYTE reserved[2122];          // zero
};
#pragma pack(pop)

static_assert(sizeof(VXExpressionTemplateFields) == sizeof(_VXDOMemExpressionTemplate));
static_assert(offsetof(VXExpressionTemplateFields, offsets) == 32);
static_assert(offsetof(VXExpressionTemplateFields, reserved) == 304);
static_assert(sizeof(VXComicTemplateFields) == sizeof(_VXDOMemComicTemplate));
static_assert(offsetof(VXComicTemplateFields, nEndMs) == 4);
static_assert(offsetof(VXComicTemplateFields, nTailX) == 8);
static_assert(offsetof(VXComicTemplateFields, nTailY) == 12);
static_assert(offsetof(VXComicTemplateFields, nStyle) == 16);
static_assert(offsetof(VXComicTemplateFields, szText) == 20);
static_assert(offsetof(VXComicTemplateFields, wIndex) == 5164);
