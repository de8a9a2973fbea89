#include "render/frame_still.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Further out than any frame: such a corner is not boxed.
constexpr float kMaxBoxedCoordinate = 1 << 20;
// Pixels added around a corner: a shape reaches the pixel its corner is in
// and, for the fill rule and the bilinear taps, the one beyond.
constexpr int kCornerMargin = 2;

bool SamePoint(const RasterPoint& a, const RasterPoint& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

void PixelBox::Add(const PixelBox& other)
{
    if (other.Empty())
        return;
    AddRect(other.nLeft, other.nTop, other.nRight, other.nBottom);
}

void PixelBox::AddRect(int nLeftIn, int nTopIn, int nRightIn, int nBottomIn)
{
    nLeft = std::min(nLeft, nLeftIn);
    nTop = std::min(nTop, nTopIn);
    nRight = std::max(nRight, nRightIn);
    nBottom = std::max(nBottom, nBottomIn);
}

bool PixelBox::AddPoint(const RasterPoint& p)
{
    if (!(std::fabs(p.x) < kMaxBoxedCoordinate) || !(std::fabs(p.y) < kMaxBoxedCoordinate))
        return false;
    const int x = static_cast<int>(std::floor(p.x));
    const int y = static_cast<int>(std::floor(p.y));
    AddRect(x - kCornerMargin, y - kCornerMargin, x + kCornerMargin + 1, y + kCornerMargin + 1);
    return true;
}

void PixelBox::ClipTo(int nWidth, int nHeight)
{
    nLeft = std::max(nLeft, 0);
    nTop = std::max(nTop, 0);
    nRight = std::min(nRight, nWidth);
    nBottom = std::min(nBottom, nHeight);
}

PixelBox MaskBox(const CCoverageMask& mask)
{
    PixelBox box;
    if (!mask.Empty())
        box.AddRect(mask.Left(), mask.Top(), mask.Right(), mask.Bottom());
    return box;
}

bool AddMovedTriangles(const RasterPoint* pStill, const RasterPoint* pPosed, size_t nVertices,
                       const RasterTriangle* pTriangles, size_t nTriangles, PixelBox* pBox)
{
    for (size_t t = 0; t < nTriangles; ++t)
    {
        const RasterTriangle& triangle = pTriangles[t];
        bool bMoved = false;
        for (const uint16_t v : triangle.v)
            bMoved |= v < nVertices && !SamePoint(pStill[v], pPosed[v]);
        if (!bMoved)
            continue;
        for (const uint16_t v : triangle.v)
        {
            if (v >= nVertices)
                continue;
            if (!pBox->AddPoint(pStill[v]) || !pBox->AddPoint(pPosed[v]))
                return false;
        }
    }
    return true;
}

HeadPose HeadOf(const ChannelState& channels)
{
    return {channels.fYaw, channels.fPitch, channels.fRoll, channels.fBreath};
}

bool SameHead(const HeadPose& a, const HeadPose& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::shared_ptr<const FrameStill> CStillCache::Find(const ChannelState& channels, const MakeStill& make)
{
    const HeadPose head = HeadOf(channels);
    bool bSettled = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_still && SameHead(m_still->head, head))
            return m_still;
        bSettled = m_bLast && SameHead(m_last, head);
        m_last = head;
        m_bLast = true;
        if (!bSettled && m_rest)
            return m_rest;
    }
    // Made outside the lock: other threads' frames go on meanwhile.
    std::shared_ptr<const FrameStill> still = make(bSettled ? head : HeadPose{});
    const std::lock_guard lock(m_mutex);
    (bSettled ? m_still : m_rest) = still;
    return still;
}
