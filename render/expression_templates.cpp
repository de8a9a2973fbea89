/*
 * Decodes the script's template block into one flat array of offsets, then answers lookups from it
 * without touching the block again. The array's size always follows nCount, so checking both
 * indices is enough to read it.
 */
#include "render/expression_templates.h"

#include "common/little_endian.h"

#include <algorithm>

namespace
{

constexpr size_t kCountBytes = 4;
constexpr size_t kOffsetBytes = 4; // i16 dx, i16 dy

} // namespace

ExpressionTemplates ReadExpressionTemplates(const void* pBlock, size_t nBlockBytes)
{
    if (!pBlock || nBlockBytes < kCountBytes)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(pBlock);
    const uint32_t count = LoadLE32(bytes);
    // Counts whole templates only: a block of 1416 bytes has room for 2, with 100 bytes left over,
    // so a stated count of 5 becomes 2.
    const size_t room = nBlockBytes == SIZE_MAX ? kMaxExpressionTemplates
                                                : (nBlockBytes - kCountBytes) / kExpressionTemplateBytes;
    ExpressionTemplates templates;
    templates.nCount = static_cast<int>(std::min<size_t>({count, room, kMaxExpressionTemplates}));
    templates.offsets.resize(static_cast<size_t>(templates.nCount) * kLandmarkCount);
    for (int t = 0; t < templates.nCount; ++t)
    {
        const uint8_t* offset =
            bytes + kCountBytes + static_cast<size_t>(t) * kExpressionTemplateBytes + kExpressionOffsetsAt;
        // Landmark 2 of template 1 is read from byte 4 + 656 + 32 + 8 = 700. The casts restore the
        // sign: 0xFFFE is -2.
        for (int i = 0; i < kLandmarkCount; ++i, offset += kOffsetBytes)
            templates.offsets[static_cast<size_t>(t) * kLandmarkCount + i] = {
                static_cast<int16_t>(LoadLE16(offset)), static_cast<int16_t>(LoadLE16(offset + 2))};
    }
    return templates;
}

void GetExpressionOffset(const ExpressionTemplates& templates, int nTemplate, int nLandmark, int* pDx,
                         int* pDy)
{
    *pDx = 0;
    *pDy = 0;
    // The outputs are already zero here, so a key naming a template that does not exist moves
    // nothing.
    if (nTemplate < 0 || nTemplate >= templates.nCount || nLandmark < 0 || nLandmark >= kLandmarkCount)
        return;
    const ExpressionOffset& offset =
        templates.offsets[static_cast<size_t>(nTemplate) * kLandmarkCount + nLandmark];
    *pDx = offset.dx;
    *pDy = offset.dy;
}
