// The expression block the script hands the player: a 32-bit little-endian
// template count, then the 656-byte templates. A template holds a UTF-8
// name (bytes 0-31) and 68 landmark offsets (i16 dx, i16 dy, little-endian,
// from byte 32) in thousandths of the distance between the eye centres.
#pragma once

#include "render/face_landmarks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kExpressionTemplateBytes = 656;
inline constexpr size_t kExpressionNameBytes = 32;
inline constexpr size_t kExpressionOffsetsAt = 32;
// A block whose size is not known is trusted up to this many templates.
inline constexpr int kMaxExpressionTemplates = 4096;

struct ExpressionOffset
{
    int16_t dx;
    int16_t dy;
};

// The templates' landmark offsets, decoded once from the block: template t's
// offsets are offsets[t * kLandmarkCount] on.
struct ExpressionTemplates
{
    std::vector<ExpressionOffset> offsets;
    int nCount = 0;
};

// The templates of a block of nBlockBytes (SIZE_MAX when not known), decoded;
// a null or short block has none, and a count beyond the block is cut to
// what it holds.
ExpressionTemplates ReadExpressionTemplates(const void* pBlock, size_t nBlockBytes);

// The offset of one landmark in a template, in thousandths of the eye
// distance; (0, 0) for a template or landmark that does not exist.
void GetExpressionOffset(const ExpressionTemplates& templates, int nTemplate, int nLandmark, int* pDx,
                         int* pDy);
