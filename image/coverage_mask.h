// Anti-aliased polygon coverage: how much of each pixel a polygon covers,
// 0..255, over the polygon's bounding box clipped to a target. The frame
// renderer cuts the mouth and eye openings out of the face with it and
// clips what shows through them (cavity, teeth, tongue, eyeballs).
#pragma once

#include "image/raster_types.h"

#include <cstdint>
#include <vector>

class CCoverageMask
{
public:
    // Coverage of the polygon (nPoints vertices, even-odd filled) inside a
    // target of nTargetWidth x nTargetHeight. Sampled on kSubRows lines per
    // pixel row with exact horizontal coverage on each. The buffers keep
    // their capacity, so a mask reused frame after frame stops allocating.
    void Build(const RasterPoint* pPoints, int nPoints, int nTargetWidth, int nTargetHeight);
    void Clear();

    bool Empty() const { return m_nWidth <= 0 || m_nHeight <= 0; }
    int Left() const { return m_nLeft; }
    int Top() const { return m_nTop; }
    int Right() const { return m_nLeft + m_nWidth; }
    int Bottom() const { return m_nTop + m_nHeight; }

    // Row y of the target (Top() <= y < Bottom()): coverage of columns
    // Left().. Right() - 1, and the columns [first, end) outside which the
    // row's coverage is 0.
    const uint8_t* Row(int y) const
    {
        return m_coverage.data() + static_cast<size_t>(y - m_nTop) * static_cast<size_t>(m_nWidth);
    }
    int RowFirst(int y) const { return m_rowFirst[static_cast<size_t>(y - m_nTop)]; }
    int RowEnd(int y) const { return m_rowEnd[static_cast<size_t>(y - m_nTop)]; }
    // Coverage at a target pixel, 0 outside the mask.
    uint8_t At(int x, int y) const;

    static constexpr int kSubRows = 8;

private:
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<uint8_t> m_coverage;
    std::vector<int> m_rowFirst;
    std::vector<int> m_rowEnd;
    std::vector<float> m_accumulator;
    std::vector<float> m_crossings;
};
