// The frame renderer's rasteriser: textured triangle meshes with bilinear
// sampling, pictures under an affine placement clipped to a coverage mask,
// mask fills and plain picture blends, all into premultiplied BGRA.
//
// Triangles follow one fill rule: a pixel belongs to a triangle when its
// centre lies inside, or on an edge the triangle has to its right or below,
// so a mesh covers every pixel once, without seams or overlaps. Edges are
// computed the same way in both triangles that share them.
#pragma once

#include "image/coverage_mask.h"
#include "image/pixel_plane.h"
#include "image/raster_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What a texture shows outside its picture: the edge pixels continued (a
// mesh that strays a little past the picture) or nothing (a placed picture).
enum class TextureEdge
{
    Replicate,
    Transparent,
};

// A premultiplied picture padded for branch-free bilinear sampling.
class CRasterTexture
{
public:
    void Build(const PixelPlane& premultiplied, TextureEdge edge);
    bool Empty() const { return m_texels.empty(); }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    // Lowest and highest alpha of the texels the bilinear taps of the
    // rectangle [fMinU, fMaxU] x [fMinV, fMaxV] (texture pixels) can reach.
    void AlphaRange(float fMinU, float fMinV, float fMaxU, float fMaxV, int* pMin, int* pMax) const;

    // The texture rectangle [*pMinU, *pMaxU] x [*pMinV, *pMaxV] outside
    // which a bilinear sample inside [fMinU, fMaxU] x [fMinV, fMaxV] reads
    // only zero texels, so that drawing it changes nothing. False when no
    // sample there can be other than zero. The rectangle is left as it is
    // when the nonzero texels reach the padding's edge, where samples clamp.
    bool DrawnRange(float fMinU, float fMinV, float fMaxU, float fMaxV, float* pMinU, float* pMinV,
                    float* pMaxU, float* pMaxV) const;

    // Padding texels on each side.
    static constexpr int kPad = 2;
    const uint32_t* Texels() const { return m_texels.data(); }
    size_t Stride() const { return m_nStride; }

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    size_t m_nStride = 0;
    std::vector<uint32_t> m_texels;
};

// How a mesh triangle's texture looks, decided once per model: nothing to
// draw, fully opaque (stored without reading the target), or blended.
enum class TriangleFill : uint8_t
{
    Skip,
    Opaque,
    Blend,
};

struct RasterTriangle
{
    uint16_t v[3];
    TriangleFill fill;
};

// The fill of a triangle whose texture points are given.
TriangleFill ClassifyTriangle(const CRasterTexture& texture, const RasterPoint& a, const RasterPoint& b,
                              const RasterPoint& c);

// Up to this many openings are cut out of one mesh.
inline constexpr int kMaxMeshHoles = 4;

// Draws the triangles: vertex i sits at pPositions[i] in the target and
// shows the texture at pTexCoords[i] (texture pixels). Inside the holes
// the mesh's alpha is scaled by the part of each pixel the hole leaves.
// Triangles or points outside the target or not finite are clipped or left
// out.
void DrawTexturedMesh(const RasterTarget& target, const CRasterTexture& texture,
                      const RasterPoint* pPositions, const RasterPoint* pTexCoords, size_t nVertices,
                      const RasterTriangle* pTriangles, size_t nTriangles,
                      const CCoverageMask* const* ppHoles, int nHoles);

// Every pixel the mask touches at all, painted with the premultiplied
// colour. What shows through an opening is drawn to the opening's whole
// pixels; the face's cut edge over it gives the anti-aliasing, so nothing
// behind the face leaks through at the edge.
void FillMaskPixels(const RasterTarget& target, const CCoverageMask& mask, uint32_t nColour);
// The same with a colour running from nTopColour in the mask's top row to
// nBottomColour in its bottom row.
void FillMaskPixels(const RasterTarget& target, const CCoverageMask& mask, uint32_t nTopColour,
                    uint32_t nBottomColour);

// The premultiplied colour blended over the target by the mask's coverage.
void FillMaskCoverage(const RasterTarget& target, const CCoverageMask& mask, uint32_t nColour);

// The texture placed by the affine map (texture pixels to target), drawn
// over the pixels the clip touches.
void DrawPlacedTexture(const RasterTarget& target, const CRasterTexture& texture,
                       const RasterAffine& placement, const CCoverageMask& clip);

// A premultiplied plane blended over the target with its top left at
// (nX, nY), its alpha scaled by nOpacity (0..255).
void BlendPlane(const RasterTarget& target, const PixelPlane& plane, int nX, int nY, uint32_t nOpacity);
