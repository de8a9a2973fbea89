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
    const size_t room = nBlockBytes == SIZE_MAX ? kMaxExpressionTemplates
                                                : (nBlockBytes - kCountBytes) / kExpressionTemplateBytes;
    return {bytes + kCountBytes, static_cast<int>(std::min<size_t>({count, room, kMaxExpressionTemplates}))};
}

void GetExpressionOffset(const ExpressionTemplates& templates, int nTemplate, int nLandmark, int* pDx,
                         int* pDy)
{
    *pDx = 0;
    *pDy = 0;
    if (!templates.pFirst || nTemplate < 0 || nTemplate >= templates.nCount || nLandmark < 0 ||
        nLandmark >= kLandmarkCount)
        return;
    const uint8_t* offset = templates.pFirst + static_cast<size_t>(nTemplate) * kExpressionTemplateBytes +
                            kExpressionOffsetsAt + static_cast<size_t>(nLandmark) * kOffsetBytes;
    *pDx = static_cast<int16_t>(LoadLE16(offset));
    *pDy = static_cast<int16_t>(LoadLE16(offset + 2));
}
