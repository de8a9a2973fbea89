/*
 * Finds the pixel boxes of a frame that must be drawn again over a cached still, and keeps the
 * stills. FindDrawnTexels gives one texel range for each triangle; AddMovedTriangles reads those
 * ranges by the same index, compares still and posed corners, and has AddDrawnPart box what the
 * moved triangles draw. The boxes gather in CMovingStrips, which must be Reset to the frame's
 * height first, because without strips it drops what is added. CStillCache::Find hands out the
 * stills under a mutex.
 */
#include "render/frame_still.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{

// Further out than any frame: such a corner is not boxed.
constexpr float kMaxBoxedCoordinate = 1 << 20;
// Pixels added around a corner: a shape reaches the pixel its corner is in
// and, for the fill rule and the bilinear taps, the one beyond.
constexpr int kCornerMargin = 2;
// Texels added around a triangle's texture points.
constexpr float kTexelMargin = 2.0f;

bool SamePoint(const RasterPoint& a, const RasterPoint& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

void PixelBox::Add(const PixelBox& other)
{
    // An empty box may hold crossed edges left by Intersect, such as left 50 and right 40; min and
    // max over those would widen this box.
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
    // Written as a negated less-than so that a NaN fails it too. Passing it also keeps the casts
    // to int below in range.
    if (!(std::fabs(p.x) < kMaxBoxedCoordinate) || !(std::fabs(p.y) < kMaxBoxedCoordinate))
        return false;
    // floor, not a plain cast, so that -0.5 falls in pixel -1 rather than 0. With the margin, x =
    // 10.7 gives columns 8 to 12, stored as [8, 13).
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

void PixelBox::Intersect(const PixelBox& other)
{
    nLeft = std::max(nLeft, other.nLeft);
    nTop = std::max(nTop, other.nTop);
    nRight = std::min(nRight, other.nRight);
    nBottom = std::min(nBottom, other.nBottom);
}

PixelBox MaskBox(const CCoverageMask& mask)
{
    PixelBox box;
    if (!mask.Empty())
        box.AddRect(mask.Left(), mask.Top(), mask.Right(), mask.Bottom());
    return box;
}

std::vector<DrawnTexels> FindDrawnTexels(const CRasterTexture& texture, const RasterPoint* pTexCoords,
                                         size_t nVertices, const RasterTriangle* pTriangles,
                                         size_t nTriangles)
{
    std::vector<DrawnTexels> drawn(nTriangles);
    for (size_t t = 0; t < nTriangles; ++t)
    {
        const RasterTriangle& triangle = pTriangles[t];
        // The entry keeps its defaults, with bDraws true; AddMovedTriangles rejects such a
        // triangle by its own index test, so the range is not used there.
        if (triangle.v[0] >= nVertices || triangle.v[1] >= nVertices || triangle.v[2] >= nVertices)
            continue;
        const RasterPoint& a = pTexCoords[triangle.v[0]];
        const RasterPoint& b = pTexCoords[triangle.v[1]];
        const RasterPoint& c = pTexCoords[triangle.v[2]];
        DrawnTexels& texels = drawn[t];
        const RasterPoint min{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y})};
        const RasterPoint max{std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y})};
        // Texture points a little past the triangle's: whatever a sample
        // inside it reads, its whole box.
        texels.min = {min.x - kTexelMargin, min.y - kTexelMargin};
        texels.max = {max.x + kTexelMargin, max.y + kTexelMargin};
        // Only blended triangles are looked up in the texture, by their bounds without the margin;
        // for the other fills bDraws stays true and the range is the whole padded box.
        if (triangle.fill == TriangleFill::Blend)
            texels.bDraws = texture.DrawnRange(min.x, min.y, max.x, max.y, &texels.min.x, &texels.min.y,
                                               &texels.max.x, &texels.max.y);
    }
    return drawn;
}

namespace
{

// Where the triangle at these corners draws: in its box, narrowed to the
// box of where its drawn texels land under the map from its texture points
// to them. False when a corner cannot be boxed.
bool AddDrawnPart(const RasterPoint (&pos)[3], const RasterPoint (&tex)[3], const DrawnTexels& drawn,
                  CMovingStrips* pStrips)
{
    PixelBox triangle;
    for (const RasterPoint& p : pos)
        if (!triangle.AddPoint(p))
            return false;
    const double fU1 = static_cast<double>(tex[1].x) - tex[0].x;
    const double fV1 = static_cast<double>(tex[1].y) - tex[0].y;
    const double fU2 = static_cast<double>(tex[2].x) - tex[0].x;
    const double fV2 = static_cast<double>(tex[2].y) - tex[0].y;
    // Twice the signed area of the texture triangle. At zero there is no map from texture to
    // position, so the triangle's full box is used; the negated test sends a NaN the same way.
    const double fDet = fU1 * fV2 - fU2 * fV1;
    if (!(std::fabs(fDet) > 0))
        return pStrips->AddTriangle(pos, triangle);
    // Position = pos[0] + M (texture - tex[0]), M = [p1 p2] [t1 t2]^-1.
    const double fX1 = static_cast<double>(pos[1].x) - pos[0].x;
    const double fY1 = static_cast<double>(pos[1].y) - pos[0].y;
    const double fX2 = static_cast<double>(pos[2].x) - pos[0].x;
    const double fY2 = static_cast<double>(pos[2].y) - pos[0].y;
    // For texture points (0,0), (10,0), (0,10) at positions (100,100), (120,100), (100,120) the
    // determinant is 100, m00 and m11 are 2 and the other two 0, so a texel 3 right of the first
    // lands 6 pixels to its right.
    const double m00 = (fX1 * fV2 - fX2 * fV1) / fDet;
    const double m01 = (fX2 * fU1 - fX1 * fU2) / fDet;
    const double m10 = (fY1 * fV2 - fY2 * fV1) / fDet;
    const double m11 = (fY2 * fU1 - fY1 * fU2) / fDet;
    PixelBox part;
    // The map is affine, so the texel rectangle becomes a parallelogram and the box of its four
    // mapped corners holds all of it.
    for (const float u : {drawn.min.x, drawn.max.x})
        for (const float v : {drawn.min.y, drawn.max.y})
        {
            const double du = static_cast<double>(u) - tex[0].x;
            const double dv = static_cast<double>(v) - tex[0].y;
            const RasterPoint p{static_cast<float>(pos[0].x + m00 * du + m01 * dv),
                                static_cast<float>(pos[0].y + m10 * du + m11 * dv)};
            if (!part.AddPoint(p))
                return pStrips->AddTriangle(pos, triangle);
        }
    triangle.Intersect(part);
    return pStrips->AddTriangle(pos, triangle);
}

} // namespace

void CMovingStrips::Reset(int nHeight)
{
    // Rounds up: 100 rows make 4 strips, the last reaching to row 128, so a strip's box can end
    // below the frame until it is clipped. A negative height makes no strips.
    m_strips.assign(static_cast<size_t>((std::max(nHeight, 0) + kRows - 1) / kRows), PixelBox{});
}

void CMovingStrips::Add(const PixelBox& box)
{
    if (box.Empty())
        return;
    const int nLast = static_cast<int>(m_strips.size()) - 1;
    // Rows 20 to 70 touch strips 0 to 2 and are split at 32 and 64. Clamping both ends to the
    // strip count leaves nothing to loop over for a box outside the frame.
    const int nFirst = std::clamp(box.nTop / kRows, 0, nLast + 1);
    const int nEnd = std::clamp((box.nBottom + kRows - 1) / kRows, 0, nLast + 1);
    for (int i = nFirst; i < nEnd; ++i)
    {
        PixelBox part = box;
        part.nTop = std::max(box.nTop, i * kRows);
        part.nBottom = std::min(box.nBottom, (i + 1) * kRows);
        m_strips[static_cast<size_t>(i)].Add(part);
    }
}

bool CMovingStrips::AddTriangle(const RasterPoint (&pos)[3], const PixelBox& limit)
{
    if (limit.Empty() || m_strips.empty())
        return true;
    const int nFirst = std::clamp(limit.nTop / kRows, 0, static_cast<int>(m_strips.size()));
    const int nEnd = std::clamp((limit.nBottom + kRows - 1) / kRows, 0, static_cast<int>(m_strips.size()));
    for (int i = nFirst; i < nEnd; ++i)
    {
        // The triangle's columns between the strip's top and bottom, a
        // margin further each way: its corners there and where its edges
        // cross those lines.
        const double fTop = static_cast<double>(i) * kRows - kCornerMargin;
        const double fBottom = static_cast<double>(i + 1) * kRows + kCornerMargin;
        double fMinX = DBL_MAX;
        double fMaxX = -DBL_MAX;
        for (int k = 0; k < 3; ++k)
        {
            const RasterPoint& a = pos[k];
            const RasterPoint& b = pos[(k + 1) % 3];
            if (a.y >= fTop && a.y <= fBottom)
            {
                fMinX = std::min(fMinX, static_cast<double>(a.x));
                fMaxX = std::max(fMaxX, static_cast<double>(a.x));
            }
            // A product below zero means the edge's ends lie strictly on either side of the line,
            // so a horizontal edge never reaches the division. An edge from (0,0) to (100,100)
            // crosses strip 1's lines, 30 and 66, at x = 30 and x = 66.
            for (const double fLine : {fTop, fBottom})
                if ((a.y - fLine) * (b.y - fLine) < 0)
                {
                    const double fX = a.x + (fLine - a.y) * (static_cast<double>(b.x) - a.x) /
                                                (static_cast<double>(b.y) - a.y);
                    fMinX = std::min(fMinX, fX);
                    fMaxX = std::max(fMaxX, fX);
                }
        }
        // No corner and no crossing: the triangle does not reach this strip, and the starting
        // DBL_MAX values must not be cast to int.
        if (fMinX > fMaxX)
            continue;
        PixelBox part;
        part.AddRect(static_cast<int>(std::floor(fMinX)) - kCornerMargin, i * kRows,
                     static_cast<int>(std::floor(fMaxX)) + kCornerMargin + 1, (i + 1) * kRows);
        part.Intersect(limit);
        m_strips[static_cast<size_t>(i)].Add(part);
    }
    return true;
}

bool AddMovedTriangles(const RasterPoint* pStill, const RasterPoint* pPosed, const RasterPoint* pTexCoords,
                       size_t nVertices, const RasterTriangle* pTriangles, const DrawnTexels* pDrawn,
                       size_t nTriangles, CMovingStrips* pStrips)
{
    for (size_t t = 0; t < nTriangles; ++t)
    {
        const RasterTriangle& triangle = pTriangles[t];
        // Drawn nowhere, or where only clear texels are sampled: the
        // triangle leaves the pixels it covers as they were.
        if (triangle.fill == TriangleFill::Skip || !pDrawn[t].bDraws)
            continue;
        bool bMoved = false;
        bool bUsable = true;
        for (const uint16_t v : triangle.v)
        {
            bUsable &= v < nVertices;
            bMoved |= v < nVertices && !SamePoint(pStill[v], pPosed[v]);
        }
        // A triangle with a corner out of the mesh is not drawn.
        if (!bMoved || !bUsable)
            continue;
        const RasterPoint tex[3] = {pTexCoords[triangle.v[0]], pTexCoords[triangle.v[1]],
                                    pTexCoords[triangle.v[2]]};
        // Both places are needed: at the still one the moved triangle has to vanish from the
        // still's picture, at the posed one it has to appear.
        for (const RasterPoint* pPositions : {pStill, pPosed})
        {
            const RasterPoint pos[3] = {pPositions[triangle.v[0]], pPositions[triangle.v[1]],
                                        pPositions[triangle.v[2]]};
            // pStrips keeps what was added before the failure, so after a false return its boxes
            // cover only part of what moves.
            if (!AddDrawnPart(pos, tex, pDrawn[t], pStrips))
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
    // Zero and minus zero differ here, so such a pair costs a new still rather than a wrong one.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// In a new cache, the first call with pose A makes and returns the rest still; A again counts as
// settled and makes A's still; a third A finds it. A new pose B then gets the rest still while A's
// stays in m_still.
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
    // Two threads may have made the same still at once; the later store replaces the earlier,
    // which lives on while a caller holds it. A null from make reads as absent, so a later call
    // tries again.
    const std::lock_guard lock(m_mutex);
    (bSettled ? m_still : m_rest) = still;
    return still;
}
