/*
 * Draws textured triangles, mask fills, placed pictures and whole planes into the clipped rows of
 * a RasterTarget. A mesh goes triangle by triangle to DrawTriangle, which turns each row into a
 * span, cuts it where holes lie and hands the parts to DrawSpan; texture positions are stepped
 * along the span in fixed point. CRasterTexture::Build must come first, as its padding is what
 * lets samples run past the picture's edge. ClassifyTriangle gives the fill that decides whether a
 * span may overwrite the target without blending. The drawing functions keep no state of their
 * own, and what they draw later lies over what came before.
 */
#include "image/triangle_raster.h"

#include "image/bilinear_lanes.h"
#include "image/pixel_blend.h"

#include <algorithm>
#include <cmath>

namespace
{

// Texture positions carry 16 fraction bits, so kFixedOne, 65536, is one texel.
constexpr int kFractionBits = 16;
constexpr double kFixedOne = 65536.0;
constexpr uint32_t kFullAlpha = 255;
// Farther than any picture reaches: a vertex beyond it is not drawn, so
// the edge arithmetic cannot overflow.
constexpr double kMaxCoordinate = 1.0e7;
// Fixed-point texture coordinates are clamped to this before stepping.
constexpr double kMaxFixed = 1.0e15;

// Texture coordinates of one span, stepped per pixel in 16.16 and clamped
// to what the padding can answer.
struct TexStep
{
    // The position already has the half texel taken off. 3.25 is held as 212992, which samples
    // texel 3 with a weight of 64 out of 256 towards texel 4.
    int64_t nU;
    int64_t nV;
    int64_t nDu;
    int64_t nDv;
    // Within these bounds the 2 x 2 texels of a sample lie inside the padded texture.
    int64_t nMinU;
    int64_t nMaxU;
    int64_t nMinV;
    int64_t nMaxV;

    // The sample at (u - 0.5, v - 0.5) in 16.16: the texel at the integer
    // part (shifted by the padding) and 8-bit weights from the fraction.
    template <bool bClamp> PixelLanes Sample(const CRasterTexture& texture) const
    {
        // The clamp works on a local copy. The running position goes on unclamped, so a span that
        // starts outside the texture enters it at the right pixel.
        const int64_t u = bClamp ? std::clamp(nU, nMinU, nMaxU) : nU;
        const int64_t v = bClamp ? std::clamp(nV, nMinV, nMaxV) : nV;
        // The shift rounds down for negative positions too: -0.25 gives texel -1 with weight 192,
        // and the padding makes the index non-negative.
        const size_t i = static_cast<size_t>((u >> kFractionBits) + CRasterTexture::kPad);
        const size_t j = static_cast<size_t>((v >> kFractionBits) + CRasterTexture::kPad);
        return SampleLanes(texture.Texels() + j * texture.Stride() + i, texture.Stride(),
                           static_cast<uint32_t>(u >> 8) & 0xFF, static_cast<uint32_t>(v >> 8) & 0xFF);
    }
    // Whether the n pixels from here all sample inside the padding, so the
    // clamps can be left out.
    bool StaysInside(int n) const
    {
        // The position is linear in x, so checking the first and the last pixel covers those
        // between. The last one is n - 1 steps away.
        const int64_t nLastU = nU + nDu * (n - 1);
        const int64_t nLastV = nV + nDv * (n - 1);
        return std::min(nU, nLastU) >= nMinU && std::max(nU, nLastU) <= nMaxU &&
               std::min(nV, nLastV) >= nMinV && std::max(nV, nLastV) <= nMaxV;
    }
    void Next()
    {
        nU += nDu;
        nV += nDv;
    }
    // n pixels further on, exactly as n calls of Next.
    void Skip(int n)
    {
        // Whole-number steps make the product equal to repeated addition, so a span drawn in parts
        // matches one drawn in a single run.
        nU += nDu * n;
        nV += nDv * n;
    }
};

// Clamps before the cast, because converting a double outside the range of int64_t is undefined.
// The cast drops the remaining fraction towards zero.
int64_t ToFixed(double f)
{
    return static_cast<int64_t>(std::clamp(f * kFixedOne, -kMaxFixed, kMaxFixed));
}

// Texture coordinates as an affine function of the target position.
struct TexGradient
{
    double fU0;
    double fV0; // at (fX0, fY0)
    double fX0;
    double fY0;
    double fDuDx;
    double fDuDy;
    double fDvDx;
    double fDvDy;

    // The step for a span starting at pixel (x, y), in the sampler's
    // convention (texel centres at whole numbers).
    TexStep StepAt(int x, int y, const CRasterTexture& texture) const
    {
        // Pixels are sampled at their centres, hence the half added to x and y before measuring
        // from the reference point.
        const double fX = x + 0.5 - fX0;
        const double fY = y + 0.5 - fY0;
        TexStep step;
        // Texel 3 has its centre at coordinate 3.5; taking off 0.5 turns that into 3.0, which
        // reads texel 3 alone with no share of its neighbour.
        step.nU = ToFixed(fU0 + fDuDx * fX + fDuDy * fY - 0.5);
        step.nV = ToFixed(fV0 + fDvDx * fX + fDvDy * fY - 0.5);
        step.nDu = ToFixed(fDuDx);
        step.nDv = ToFixed(fDvDx);
        // The taps reach one texel right and down of the clamped point.
        const double fReach = CRasterTexture::kPad - 0.5;
        step.nMinU = ToFixed(-fReach);
        step.nMinV = ToFixed(-fReach);
        // At the maximum the integer part is the width plus kPad minus 2. Its right-hand neighbour
        // is then the last padded column, so a larger bound would read past the row.
        step.nMaxU = ToFixed(texture.Width() + fReach - 1.0);
        step.nMaxV = ToFixed(texture.Height() + fReach - 1.0);
        return step;
    }
};

// Store overwrites the target without reading it, which is right just for samples of full alpha.
// Blend looks at the alpha of the sample, and Holes first scales the sample by what the holes
// leave.
enum class SpanMode
{
    Store,
    Blend,
    Holes,
};

// The product of what each hole leaves of pixel (x, y), 0..255.
uint32_t HoleFactor(const CCoverageMask* const* ppHoles, int nHoles, int x, int y)
{
    // Two holes covering 128 each leave 255 * 127 / 255 = 127 and then 127 * 127 / 255 = 63.
    // Without holes the factor stays 255.
    uint32_t nLeft = kFullAlpha;
    for (int h = 0; h < nHoles; ++h)
        nLeft = nLeft * (kFullAlpha - ppHoles[h]->At(x, y)) / kFullAlpha;
    return nLeft;
}

// Mode and clamping are template arguments, so the pixel loop does not test them again for each
// pixel.
template <SpanMode mode, bool bClamp>
void DrawSpanAs(uint32_t* pRow, int x0, int x1, TexStep step, const CRasterTexture& texture,
                const CCoverageMask* const* ppHoles, int nHoles, int y)
{
    for (int x = x0; x < x1; ++x, step.Next())
    {
        const PixelLanes sample = step.Sample<bClamp>(texture);
        if constexpr (mode == SpanMode::Store)
            pRow[x] = PackPixel(sample);
        else if constexpr (mode == SpanMode::Blend)
        {
            // Most of a blended triangle is usually wholly clear or wholly
            // opaque: the mask's edge crosses only part of it.
            const uint32_t nAlpha = PixelAlpha(sample);
            if (nAlpha == kFullAlpha)
                pRow[x] = PackPixel(sample);
            else if (nAlpha != 0)
                pRow[x] = OverPixel(sample, pRow[x]);
        }
        else
            pRow[x] = OverPixel(ScaleLanes(sample, HoleFactor(ppHoles, nHoles, x, y)), pRow[x]);
    }
}

template <SpanMode mode>
void DrawSpan(uint32_t* pRow, int x0, int x1, TexStep step, const CRasterTexture& texture,
              const CCoverageMask* const* ppHoles, int nHoles, int y)
{
    // Both branches give the same pixels; the first merely saves the clamps when they could not
    // change anything.
    if (step.StaysInside(x1 - x0))
        DrawSpanAs<mode, false>(pRow, x0, x1, step, texture, ppHoles, nHoles, y);
    else
        DrawSpanAs<mode, true>(pRow, x0, x1, step, texture, ppHoles, nHoles, y);
}

// An edge from its upper to its lower end: x at any height, evaluated the
// same way by both triangles that share it.
struct Edge
{
    double fX;
    double fY;
    double fSlope;

    // Computed from the upper end at each height rather than accumulated down the rows, so the
    // result does not depend on the row where drawing starts.
    double XAt(double fRowY) const { return fX + (fRowY - fY) * fSlope; }
};

Edge MakeEdge(RasterPoint a, RasterPoint b)
{
    // Neighbouring triangles may name the ends of a shared edge in opposite order. Sorting them,
    // with x deciding between equal heights, gives both the same numbers, which prevents gaps and
    // doubly drawn pixels along the edge.
    if (a.y > b.y || (a.y == b.y && a.x > b.x))
        std::swap(a, b);
    const double fDy = static_cast<double>(b.y) - a.y;
    // A horizontal edge has no slope to compute; the 0 avoids a division by zero.
    return {a.x, a.y, fDy > 0 ? (static_cast<double>(b.x) - a.x) / fDy : 0.0};
}

// The first pixel whose centre is at or after f, clamped to [0, nLimit].
int FirstCentreAtOrAfter(double f, int nLimit)
{
    // 2.5 gives pixel 2, whose centre it hits, and 2.6 gives pixel 3. Used for both ends of a
    // range, this makes it half-open: 2.5 to 5.5 covers pixels 2, 3 and 4.
    const double fFirst = std::ceil(f - 0.5);
    // Written as a negation so that NaN also ends up at 0.
    if (!(fFirst > 0))
        return 0;
    // Compared as doubles first, so a value too large for int is not cast.
    return fFirst < nLimit ? static_cast<int>(fFirst) : nLimit;
}

// Comparisons with NaN are false and infinity exceeds the limit, so both are rejected along with
// far-off points.
bool Usable(const RasterPoint& p)
{
    return std::fabs(p.x) < kMaxCoordinate && std::fabs(p.y) < kMaxCoordinate;
}

// The columns of row y where some hole has coverage, as one range.
void HoleColumns(const CCoverageMask* const* ppHoles, int nHoles, int y, int* pFirst, int* pEnd)
{
    *pFirst = INT32_MAX;
    *pEnd = INT32_MIN;
    // When no hole touches the row the range stays inverted, INT32_MAX to INT32_MIN, and
    // DrawTriangle's clamps make an empty middle part of it.
    for (int h = 0; h < nHoles; ++h)
    {
        const CCoverageMask& hole = *ppHoles[h];
        // The row must be known to lie within the mask before its RowFirst and RowEnd are asked
        // for.
        if (hole.Empty() || y < hole.Top() || y >= hole.Bottom() || hole.RowFirst(y) >= hole.RowEnd(y))
            continue;
        *pFirst = std::min(*pFirst, hole.RowFirst(y));
        *pEnd = std::max(*pEnd, hole.RowEnd(y));
    }
}

// Derives one affine texture map for the whole triangle, then finds for each row the span between
// its long edge and the upper or lower short edge. The corners must have passed Usable, and the
// fill must not be Skip, since a fill other than Opaque is blended here.
void DrawTriangle(const RasterTarget& target, const CRasterTexture& texture, const RasterPoint (&pos)[3],
                  const RasterPoint (&tex)[3], TriangleFill fill, const CCoverageMask* const* ppHoles,
                  int nHoles)
{
    // Nothing to draw when the clip's columns or rows are wholly beside it.
    const float fMinX = std::min({pos[0].x, pos[1].x, pos[2].x});
    const float fMaxX = std::max({pos[0].x, pos[1].x, pos[2].x});
    // The spare pixel on each side allows for rounding. This is just an early way out; the exact
    // clipping happens per row.
    if (fMaxX + 1 < static_cast<float>(target.nClipLeft) || fMinX - 1 > static_cast<float>(target.nClipRight))
        return;
    const float fMinY = std::min({pos[0].y, pos[1].y, pos[2].y});
    const float fMaxY = std::max({pos[0].y, pos[1].y, pos[2].y});
    if (fMaxY + 1 < static_cast<float>(target.nClipTop) || fMinY - 1 > static_cast<float>(target.nClipBottom))
        return;
    // Texture gradients from the three corners.
    const double fX1 = static_cast<double>(pos[1].x) - pos[0].x;
    const double fY1 = static_cast<double>(pos[1].y) - pos[0].y;
    const double fX2 = static_cast<double>(pos[2].x) - pos[0].x;
    const double fY2 = static_cast<double>(pos[2].y) - pos[0].y;
    // Twice the signed area. Its sign follows the winding and cancels in the gradients, so both
    // windings are drawn.
    const double fDet = fX1 * fY2 - fX2 * fY1;
    // Corners on one line have no texture map to solve for, and the division below would fail.
    if (!(std::fabs(fDet) > 0))
        return;
    // The gradients solve two equations per coordinate. Corners (0,0), (10,0), (0,10) with texture
    // corners (0,0), (20,0), (0,20) have determinant 100, which gives fDuDx = 20 * 10 / 100 = 2
    // and fDuDy = 0.
    const double fU1 = static_cast<double>(tex[1].x) - tex[0].x;
    const double fU2 = static_cast<double>(tex[2].x) - tex[0].x;
    const double fV1 = static_cast<double>(tex[1].y) - tex[0].y;
    const double fV2 = static_cast<double>(tex[2].y) - tex[0].y;
    const TexGradient gradient{tex[0].x,
                               tex[0].y,
                               pos[0].x,
                               pos[0].y,
                               (fU1 * fY2 - fU2 * fY1) / fDet,
                               (fU2 * fX1 - fU1 * fX2) / fDet,
                               (fV1 * fY2 - fV2 * fY1) / fDet,
                               (fV2 * fX1 - fV1 * fX2) / fDet};

    // Corners top to bottom.
    RasterPoint v[3] = {pos[0], pos[1], pos[2]};
    // Sorts a copy: the texture map was taken from pos and tex in their paired order, and the
    // edges need positions alone.
    std::sort(v, v + 3, [](const RasterPoint& a, const RasterPoint& b) { return a.y < b.y; });
    const Edge longEdge = MakeEdge(v[0], v[2]);
    const Edge upperEdge = MakeEdge(v[0], v[1]);
    const Edge lowerEdge = MakeEdge(v[1], v[2]);
    // Rows are half-open like columns. Where two triangles meet at height 4.5, the upper one ends
    // before row 4 and the lower one starts with it.
    const int nRowFirst = target.FirstRow(FirstCentreAtOrAfter(v[0].y, target.nHeight));
    const int nRowEnd = target.EndRow(FirstCentreAtOrAfter(v[2].y, target.nHeight));

    for (int y = nRowFirst; y < nRowEnd; ++y)
    {
        const double fRowY = y + 0.5;
        const double fA = longEdge.XAt(fRowY);
        // A row centre exactly at the middle corner's height belongs to the lower edge.
        const double fB = (fRowY < v[1].y ? upperEdge : lowerEdge).XAt(fRowY);
        // The long edge can be on either side, so the smaller x is taken as the left end.
        const int x0 = FirstCentreAtOrAfter(std::min(fA, fB), target.nWidth);
        const int x1 = FirstCentreAtOrAfter(std::max(fA, fB), target.nWidth);
        // One step from the span's first pixel for the whole span, so a
        // pixel's sample depends neither on the holes nor on the clip.
        const int nDrawFirst = target.FirstColumn(x0);
        const int nDrawEnd = target.EndColumn(x1);
        if (nDrawFirst >= nDrawEnd)
            continue;
        uint32_t* pRow = target.Row(y);
        int nHoleFirst = 0;
        int nHoleEnd = 0;
        HoleColumns(ppHoles, nHoles, y, &nHoleFirst, &nHoleEnd);
        // Without holes on this row both cuts become nDrawEnd, and the left part is the whole
        // span.
        const int nCut0 = std::clamp(nHoleFirst, nDrawFirst, nDrawEnd);
        const int nCut1 = std::clamp(nHoleEnd, nCut0, nDrawEnd);
        // Left of the holes, through them, right of them.
        const int bounds[4] = {nDrawFirst, nCut0, nCut1, nDrawEnd};
        // Taken at x0 even if the clip starts further right. Starting at the clipped column would
        // round the position differently and change the pixels.
        const TexStep first = gradient.StepAt(x0, y, texture);
        for (int part = 0; part < 3; ++part)
        {
            const int a = bounds[part];
            const int b = bounds[part + 1];
            if (a >= b)
                continue;
            TexStep step = first;
            step.Skip(a - x0);
            // The middle part ignores the fill, because a hole makes even an opaque triangle
            // partly see-through.
            if (part == 1)
                DrawSpan<SpanMode::Holes>(pRow, a, b, step, texture, ppHoles, nHoles, y);
            else if (fill == TriangleFill::Opaque)
                DrawSpan<SpanMode::Store>(pRow, a, b, step, texture, ppHoles, nHoles, y);
            else
                DrawSpan<SpanMode::Blend>(pRow, a, b, step, texture, ppHoles, nHoles, y);
        }
    }
}

} // namespace

// Copies the plane into a larger block with kPad extra texels on each side. The colours must be
// premultiplied already, and an empty plane leaves the texture empty.
void CRasterTexture::Build(const PixelPlane& premultiplied, TextureEdge edge)
{
    m_texels.clear();
    m_nWidth = premultiplied.nWidth;
    m_nHeight = premultiplied.nHeight;
    m_nStride = 0;
    if (premultiplied.Empty())
        return;
    m_nStride = static_cast<size_t>(m_nWidth + 2 * kPad);
    // The zeros are transparent texels, so the Transparent edge just skips the border below.
    m_texels.assign(m_nStride * static_cast<size_t>(m_nHeight + 2 * kPad), 0);
    for (int y = -kPad; y < m_nHeight + kPad; ++y)
    {
        uint32_t* pRow = m_texels.data() + static_cast<size_t>(y + kPad) * m_nStride;
        const bool bInside = y >= 0 && y < m_nHeight;
        if (!bInside && edge == TextureEdge::Transparent)
            continue;
        // For the repeating edge, columns left of the picture read column 0 and those right of a
        // 100-wide picture read column 99; the corners repeat the corner pixel.
        const int nSourceY = std::clamp(y, 0, m_nHeight - 1);
        for (int x = -kPad; x < m_nWidth + kPad; ++x)
        {
            const bool bColumn = x >= 0 && x < m_nWidth;
            if (!bColumn && edge == TextureEdge::Transparent)
                continue;
            pRow[x + kPad] = premultiplied.At(std::clamp(x, 0, m_nWidth - 1), nSourceY);
        }
    }
}

// Looks through the texels that samples in the rectangle can touch, padding included. An empty
// texture or a coordinate that is not finite reports 0 and 0, which ClassifyTriangle takes as
// nothing to draw.
void CRasterTexture::AlphaRange(float fMinU, float fMinV, float fMaxU, float fMaxV, int* pMin,
                                int* pMax) const
{
    *pMin = 0;
    *pMax = 0;
    if (Empty() || !std::isfinite(fMinU) || !std::isfinite(fMinV) || !std::isfinite(fMaxU) ||
        !std::isfinite(fMaxV))
        return;
    const int nLimitX = m_nWidth + 2 * kPad - 1;
    const int nLimitY = m_nHeight + 2 * kPad - 1;
    const auto padded = [](float f, int nLimit)
    {
        // Same convention as the sampler: 3.2 gives floor(2.7) = 2 plus the padding. The clamp
        // mirrors samples held at the border.
        return static_cast<int>(
            std::clamp(std::floor(static_cast<double>(f) - 0.5) + kPad, 0.0, static_cast<double>(nLimit)));
    };
    const int x0 = padded(fMinU, nLimitX);
    // One more column, as a sample also mixes in the texel to its right; y1 does the same for the
    // row below.
    const int x1 = std::min(padded(fMaxU, nLimitX) + 1, nLimitX);
    const int y0 = padded(fMinV, nLimitY);
    const int y1 = std::min(padded(fMaxV, nLimitY) + 1, nLimitY);
    int nMin = static_cast<int>(kFullAlpha);
    int nMax = 0;
    for (int y = y0; y <= y1; ++y)
    {
        const uint32_t* pRow = m_texels.data() + static_cast<size_t>(y) * m_nStride;
        for (int x = x0; x <= x1; ++x)
        {
            const int nAlpha = static_cast<int>(pRow[x] >> kAlphaShift);
            nMin = std::min(nMin, nAlpha);
            nMax = std::max(nMax, nAlpha);
        }
    }
    *pMin = nMin;
    *pMax = nMax;
}

// Narrows a texture rectangle to the part where something nonzero can be sampled; false means
// there is none. It can return true without writing the four outputs, so the caller must have
// given them a usable range beforehand.
bool CRasterTexture::DrawnRange(float fMinU, float fMinV, float fMaxU, float fMaxV, float* pMinU,
                                float* pMinV, float* pMaxU, float* pMaxV) const
{
    if (Empty() || !std::isfinite(fMinU) || !std::isfinite(fMinV) || !std::isfinite(fMaxU) ||
        !std::isfinite(fMaxV))
        return true;
    const int nLimitX = m_nWidth + 2 * kPad - 1;
    const int nLimitY = m_nHeight + 2 * kPad - 1;
    const auto padded = [](float f, int nLimit)
    {
        return static_cast<int>(
            std::clamp(std::floor(static_cast<double>(f) - 0.5) + kPad, 0.0, static_cast<double>(nLimit)));
    };
    // A texel further on each side for samples the fixed-point stepping
    // takes a little past the rectangle.
    const int x0 = padded(fMinU - 1, nLimitX);
    const int x1 = std::min(padded(fMaxU + 1, nLimitX) + 1, nLimitX);
    const int y0 = padded(fMinV - 1, nLimitY);
    const int y1 = std::min(padded(fMaxV + 1, nLimitY) + 1, nLimitY);
    int nLeft = INT32_MAX;
    int nRight = INT32_MIN;
    int nTop = INT32_MAX;
    int nBottom = INT32_MIN;
    for (int y = y0; y <= y1; ++y)
    {
        const uint32_t* pRow = m_texels.data() + static_cast<size_t>(y) * m_nStride;
        int x = x0;
        // The whole word is tested, not just its alpha: a premultiplied zero word adds nothing to
        // the target.
        while (x <= x1 && pRow[x] == 0)
            ++x;
        if (x > x1)
            continue;
        int xLast = x1;
        // Needs no lower bound, since the texel at x is known to be nonzero.
        while (pRow[xLast] == 0)
            --xLast;
        nLeft = std::min(nLeft, x);
        nRight = std::max(nRight, xLast);
        nTop = std::min(nTop, y);
        nBottom = std::max(nBottom, y);
    }
    if (nLeft > nRight)
        return false;
    // Samples far outside are clamped to the outermost texels. When one of those is drawn, no
    // finite range would hold every sample that shows it, so the outputs stay untouched.
    if (nLeft == 0 || nTop == 0 || nRight == nLimitX || nBottom == nLimitY)
        return true;
    // A sample at u reads the texels at floor(u - 0.5) and one further, so
    // texel i is read from u in [i - 0.5, i + 1.5); one texel more on each
    // side covers the fixed-point stepping.
    constexpr float kReach = 1.5f;
    *pMinU = static_cast<float>(nLeft - kPad) - kReach;
    *pMaxU = static_cast<float>(nRight - kPad) + 1 + kReach;
    *pMinV = static_cast<float>(nTop - kPad) - kReach;
    *pMaxV = static_cast<float>(nBottom - kPad) + 1 + kReach;
    // Nonzero texels 10 to 20 give the range 8.5 to 22.5.
    return true;
}

// Judges by the box around the three texture corners, which is larger than the triangle. Clear
// texels outside the triangle can therefore turn Opaque into Blend, which costs time but keeps the
// picture right.
TriangleFill ClassifyTriangle(const CRasterTexture& texture, const RasterPoint& a, const RasterPoint& b,
                              const RasterPoint& c)
{
    int nMin = 0;
    int nMax = 0;
    texture.AlphaRange(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                       std::max({a.y, b.y, c.y}), &nMin, &nMax);
    if (nMax == 0)
        return TriangleFill::Skip;
    return nMin == static_cast<int>(kFullAlpha) ? TriangleFill::Opaque : TriangleFill::Blend;
}

void DrawTexturedMesh(const RasterTarget& target, const CRasterTexture& texture,
                      const RasterPoint* pPositions, const RasterPoint* pTexCoords, size_t nVertices,
                      const RasterTriangle* pTriangles, size_t nTriangles,
                      const CCoverageMask* const* ppHoles, int nHoles)
{
    if (texture.Empty() || target.pPixels == nullptr)
        return;
    // Holes past kMaxMeshHoles are ignored.
    nHoles = std::clamp(nHoles, 0, kMaxMeshHoles);
    for (size_t t = 0; t < nTriangles; ++t)
    {
        const RasterTriangle& triangle = pTriangles[t];
        if (triangle.fill == TriangleFill::Skip)
            continue;
        RasterPoint pos[3];
        RasterPoint tex[3];
        bool bUsable = true;
        for (int k = 0; k < 3; ++k)
        {
            const size_t i = triangle.v[k];
            // The index is checked before it is used. Once a corner fails, the flag stays false
            // and the triangle is dropped while the rest of the mesh is still drawn.
            bUsable = bUsable && i < nVertices && Usable(pPositions[i]) && Usable(pTexCoords[i]);
            if (bUsable)
            {
                pos[k] = pPositions[i];
                tex[k] = pTexCoords[i];
            }
        }
        if (bUsable)
            DrawTriangle(target, texture, pos, tex, triangle.fill, ppHoles, nHoles);
    }
}

void FillMaskPixels(const RasterTarget& target, const CCoverageMask& mask, uint32_t nColour)
{
    // Equal colours come out unchanged from the mix. A channel of 200 at share 100 splits into 122
    // and 78, which add up to 200 again.
    FillMaskPixels(target, mask, nColour, nColour);
}

// Treats nonzero coverage as full coverage, unlike FillMaskCoverage. Both colours must be
// premultiplied.
void FillMaskPixels(const RasterTarget& target, const CCoverageMask& mask, uint32_t nTopColour,
                    uint32_t nBottomColour)
{
    if (mask.Empty() || target.pPixels == nullptr)
        return;
    const int nRows = mask.Bottom() - mask.Top();
    for (int y = target.FirstRow(mask.Top()); y < target.EndRow(mask.Bottom()); ++y)
    {
        // Measured over the mask's full height and not the clip, so bands of one frame join
        // without a step. In a mask of 11 rows, row 3 has share 3 * 255 / 10 = 76, the first row 0
        // and the last 255; a single row takes the top colour.
        const uint32_t nShare = nRows > 1 ? static_cast<uint32_t>((y - mask.Top()) * 255 / (nRows - 1)) : 0;
        const uint32_t nColour =
            ScalePixel(nTopColour, kFullAlpha - nShare) + ScalePixel(nBottomColour, nShare);
        uint32_t* pRow = target.Row(y);
        const uint8_t* pCover = mask.Row(y);
        for (int x = target.FirstColumn(mask.RowFirst(y)); x < target.EndColumn(mask.RowEnd(y)); ++x)
        {
            if (pCover[x - mask.Left()] != 0)
                pRow[x] = BlendOver(nColour, pRow[x]);
        }
    }
}

// Scales the premultiplied colour by the coverage, alpha included, which keeps it premultiplied:
// opaque white at coverage 128 becomes 0x80808080.
void FillMaskCoverage(const RasterTarget& target, const CCoverageMask& mask, uint32_t nColour)
{
    if (mask.Empty() || target.pPixels == nullptr)
        return;
    for (int y = target.FirstRow(mask.Top()); y < target.EndRow(mask.Bottom()); ++y)
    {
        uint32_t* pRow = target.Row(y);
        const uint8_t* pCover = mask.Row(y);
        for (int x = target.FirstColumn(mask.RowFirst(y)); x < target.EndColumn(mask.RowEnd(y)); ++x)
        {
            const uint32_t nCover = pCover[x - mask.Left()];
            if (nCover != 0)
                pRow[x] = BlendOver(nCover == kFullAlpha ? nColour : ScalePixel(nColour, nCover), pRow[x]);
        }
    }
}

void DrawPlacedTexture(const RasterTarget& target, const CRasterTexture& texture,
                       const RasterAffine& placement, const CCoverageMask& clip)
{
    if (texture.Empty() || clip.Empty() || target.pPixels == nullptr)
        return;
    // Pixels are found by walking the target and mapping back, so the placement has to be
    // invertible. Doubling with fTx = 10 has determinant 4 and fDuDx = 2 / 4 = 0.5, so pixel 12,
    // centred at 12.5, reads u = 1.25.
    const double fDet =
        static_cast<double>(placement.fA) * placement.fD - static_cast<double>(placement.fB) * placement.fC;
    // The negated comparison also turns away NaN, and a nearly flat placement would give enormous
    // steps.
    if (!(std::fabs(fDet) > 1e-9) || !std::isfinite(fDet) || !std::isfinite(placement.fTx) ||
        !std::isfinite(placement.fTy))
        return;
    // The inverse map: target to texture.
    const TexGradient gradient{0.0,
                               0.0,
                               placement.fTx,
                               placement.fTy,
                               placement.fD / fDet,
                               -placement.fB / fDet,
                               -placement.fC / fDet,
                               placement.fA / fDet};
    for (int y = target.FirstRow(clip.Top()); y < target.EndRow(clip.Bottom()); ++y)
    {
        const int nRowFirst = clip.RowFirst(y);
        const int x0 = target.FirstColumn(nRowFirst);
        const int x1 = target.EndColumn(clip.RowEnd(y));
        if (x0 >= x1)
            continue;
        uint32_t* pRow = target.Row(y);
        const uint8_t* pCover = clip.Row(y);
        // Starts at the mask's first column and then skips to the clip, for the same reason as in
        // DrawTriangle: clipped and unclipped drawing must agree.
        TexStep step = gradient.StepAt(nRowFirst, y, texture);
        step.Skip(x0 - nRowFirst);
        for (int x = x0; x < x1; ++x, step.Next())
        {
            // The mask merely decides whether a pixel is drawn. Where it reaches past the picture,
            // the clamped sample takes the texture's border, clear or repeated as it was built.
            if (pCover[x - clip.Left()] != 0)
                pRow[x] = OverPixel(step.Sample<true>(texture), pRow[x]);
        }
    }
}

// Draws the plane unscaled with its top left pixel at (nX, nY), which may lie outside the target:
// with nX = -5, target column 0 shows plane column 5.
void BlendPlane(const RasterTarget& target, const PixelPlane& plane, int nX, int nY, uint32_t nOpacity)
{
    if (plane.Empty() || target.pPixels == nullptr || nOpacity == 0)
        return;
    const int x0 = target.FirstColumn(nX);
    const int y0 = target.FirstRow(nY);
    // Added in 64 bits, so a position near the int limit cannot overflow.
    const int x1 =
        target.EndColumn(static_cast<int>(std::min<int64_t>(int64_t{nX} + plane.nWidth, target.nWidth)));
    const int y1 = target.EndRow(static_cast<int>(std::min<int64_t>(int64_t{nY} + plane.nHeight, INT32_MAX)));
    nOpacity = std::min(nOpacity, kFullAlpha);
    for (int y = y0; y < y1; ++y)
    {
        uint32_t* pRow = target.Row(y);
        const uint32_t* pSource =
            plane.pixels.data() + static_cast<size_t>(y - nY) * static_cast<size_t>(plane.nWidth);
        for (int x = x0; x < x1; ++x)
        {
            const uint32_t nSource = pSource[x - nX];
            // Scaling the premultiplied word lowers colour and alpha together, so it still fits
            // BlendOver.
            const uint32_t nPixel = nOpacity == kFullAlpha ? nSource : ScalePixel(nSource, nOpacity);
            const uint32_t nAlpha = nPixel >> kAlphaShift;
            if (nAlpha == kFullAlpha)
                pRow[x] = nPixel;
            else if (nAlpha != 0)
                pRow[x] = BlendOver(nPixel, pRow[x]);
        }
    }
}
