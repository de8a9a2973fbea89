/*
 * Rasterises a polygon into 8-bit coverage by scan lines. Build clips the bounding box to the
 * target, then for each pixel row finds where several sub-row lines cross the edges, pairs the
 * sorted crossings into spans and adds each span's exact width to a float accumulator, which is
 * finally rounded to bytes. The box fields say which part of the buffers is valid, so they are
 * cleared first and set only once the input has passed its checks.
 */
#include "image/coverage_mask.h"

#include "common/float_cast.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kFullCoverage = 255.0f;
// Farther than any picture reaches; beyond it the edge arithmetic could
// overflow, so such a polygon is not drawn.
constexpr float kMaxCoordinate = 1.0e7f;

// Floor of a coordinate clamped into [nLow, nHigh].
int ClampedFloor(float f, int nLow, int nHigh)
{
    // The tests are negated so that NaN gives nLow, and they come before the cast so that it only
    // sees values within the int range.
    if (!(f > static_cast<float>(nLow)))
        return nLow;
    if (!(f < static_cast<float>(nHigh)))
        return nHigh;
    return static_cast<int>(std::floor(f));
}

} // namespace

void CCoverageMask::Clear()
{
    m_nLeft = m_nTop = m_nWidth = m_nHeight = 0;
}

uint8_t CCoverageMask::At(int x, int y) const
{
    if (x < m_nLeft || x >= Right() || y < m_nTop || y >= Bottom())
        return 0;
    return Row(y)[x - m_nLeft];
}

void CCoverageMask::Build(const RasterPoint* pPoints, int nPoints, int nTargetWidth, int nTargetHeight)
{
    Clear();
    if (pPoints == nullptr || nPoints < 3 || nTargetWidth <= 0 || nTargetHeight <= 0)
        return;
    float fMinX = pPoints[0].x, fMaxX = pPoints[0].x, fMinY = pPoints[0].y, fMaxY = pPoints[0].y;
    for (int i = 0; i < nPoints; ++i)
    {
        // Also negated, so NaN and infinity reject the polygon. The loop starts at point 0 so that
        // it is tested too.
        if (!(std::fabs(pPoints[i].x) < kMaxCoordinate && std::fabs(pPoints[i].y) < kMaxCoordinate))
            return;
        fMinX = std::min(fMinX, pPoints[i].x);
        fMaxX = std::max(fMaxX, pPoints[i].x);
        fMinY = std::min(fMinY, pPoints[i].y);
        fMaxY = std::max(fMaxY, pPoints[i].y);
    }
    // With x from 2.3 to 5.7, nLeft is 2 and nRight is 6. A polygon right of the target gets both
    // equal to its width and is dropped, but one left of it would still get column 0, hence the
    // separate fMaxX and fMaxY tests.
    const int nLeft = ClampedFloor(fMinX, 0, nTargetWidth);
    const int nRight = ClampedFloor(fMaxX, 0, nTargetWidth - 1) + 1;
    const int nTop = ClampedFloor(fMinY, 0, nTargetHeight);
    const int nBottom = ClampedFloor(fMaxY, 0, nTargetHeight - 1) + 1;
    if (nLeft >= nRight || nTop >= nBottom || fMaxX < 0 || fMaxY < 0)
        return;
    m_nLeft = nLeft;
    m_nTop = nTop;
    m_nWidth = nRight - nLeft;
    m_nHeight = nBottom - nTop;
    m_coverage.resize(static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight));
    m_rowFirst.resize(static_cast<size_t>(m_nHeight));
    m_rowEnd.resize(static_cast<size_t>(m_nHeight));
    m_accumulator.resize(static_cast<size_t>(m_nWidth));
    m_crossings.reserve(static_cast<size_t>(nPoints));

    constexpr float kSubShare = 1.0f / kSubRows;
    const float fLeft = static_cast<float>(m_nLeft);
    const float fRight = static_cast<float>(m_nLeft + m_nWidth);
    for (int y = m_nTop; y < nBottom; ++y)
    {
        std::fill(m_accumulator.begin(), m_accumulator.end(), 0.0f);
        int nFirst = m_nWidth;
        int nEnd = 0;
        for (int s = 0; s < kSubRows; ++s)
        {
            // Lines run through the sub-row centres: y + 0.0625, y + 0.1875, up to y + 0.9375.
            const float fY = static_cast<float>(y) + (static_cast<float>(s) + 0.5f) * kSubShare;
            m_crossings.clear();
            for (int i = 0; i < nPoints; ++i)
            {
                const RasterPoint& a = pPoints[i];
                const RasterPoint& b = pPoints[(i + 1) % nPoints];
                // Half-open in y, so a vertex on the line counts once.
                if ((a.y <= fY) == (b.y <= fY))
                    continue;
                // The ends lie on different sides of the line, so b.y - a.y cannot be 0.
                m_crossings.push_back(a.x + (fY - a.y) * (b.x - a.x) / (b.y - a.y));
            }
            std::sort(m_crossings.begin(), m_crossings.end());
            // Even-odd rule: the inside lies between crossings 0 and 1, 2 and 3, and so on.
            for (size_t i = 0; i + 1 < m_crossings.size(); i += 2)
            {
                const float fA = std::clamp(m_crossings[i], fLeft, fRight) - fLeft;
                const float fB = std::clamp(m_crossings[i + 1], fLeft, fRight) - fLeft;
                if (!(fB > fA))
                    continue;
                // A span clamped to the right edge has fB equal to m_nWidth; the limit keeps its
                // index in the last column, which then gets a full share.
                const int nA = std::min(static_cast<int>(fA), m_nWidth - 1);
                const int nB = std::min(static_cast<int>(fB), m_nWidth - 1);
                nFirst = std::min(nFirst, nA);
                nEnd = std::max(nEnd, nB + 1);
                if (nA == nB)
                {
                    m_accumulator[static_cast<size_t>(nA)] += (fB - fA) * kSubShare;
                    continue;
                }
                // A span from 1.25 to 3.5 adds 0.75 of a share to column 1, a whole share to
                // column 2 and 0.5 to column 3.
                m_accumulator[static_cast<size_t>(nA)] += (static_cast<float>(nA + 1) - fA) * kSubShare;
                for (int x = nA + 1; x < nB; ++x)
                    m_accumulator[static_cast<size_t>(x)] += kSubShare;
                m_accumulator[static_cast<size_t>(nB)] += (fB - static_cast<float>(nB)) * kSubShare;
            }
        }
        uint8_t* pRow = m_coverage.data() + static_cast<size_t>(y - m_nTop) * static_cast<size_t>(m_nWidth);
        for (int x = 0; x < m_nWidth; ++x)
        {
            const float fCover = std::clamp(m_accumulator[static_cast<size_t>(x)], 0.0f, 1.0f);
            pRow[x] = static_cast<uint8_t>(TruncToInt32(fCover * kFullCoverage + 0.5f));
        }
        // A row without spans still has nFirst at m_nWidth and nEnd at 0; the minimum turns that
        // into an empty range at m_nLeft.
        m_rowFirst[static_cast<size_t>(y - m_nTop)] = m_nLeft + std::min(nFirst, nEnd);
        m_rowEnd[static_cast<size_t>(y - m_nTop)] = m_nLeft + nEnd;
    }
}
