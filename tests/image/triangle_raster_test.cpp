/*
 * Checks the software rasteriser: textured triangle meshes, antialiased coverage masks, holes cut
 * into a mesh and textures placed through a clip. Each test builds a CRasterTexture from a
 * PixelPlane, draws it into a Target that starts out transparent unless told otherwise, and reads
 * single pixels back. Masks are built from polygons and serve either as holes for DrawTexturedMesh
 * or as the clip for DrawPlacedTexture. The expected values follow from geometry, as pixel centres
 * lie at half coordinates and coverage is the share of a pixel's area from 0 to 255.
 */
#include "image/coverage_mask.h"
#include "image/pixel_blend.h"
#include "image/triangle_raster.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

PixelPlane ConstantPlane(int nWidth, int nHeight, uint32_t nPixel)
{
    PixelPlane plane;
    plane.nWidth = nWidth;
    plane.nHeight = nHeight;
    plane.pixels.assign(static_cast<size_t>(nWidth) * nHeight, nPixel);
    return plane;
}

struct Target
{
    // Must stay declared before view, which is initialised with this vector's data pointer. A
    // copied Target would still have a view onto the pixels of the original.
    std::vector<uint32_t> pixels;
    RasterTarget view;

    Target(int nWidth, int nHeight, uint32_t nFill = 0)
        : pixels(static_cast<size_t>(nWidth) * nHeight, nFill), view{pixels.data(), nWidth, nHeight,
                                                                     static_cast<size_t>(nWidth)}
    {
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * view.nStride + x]; }
};

// A grid of quads split into triangles, inner vertices moved off the pixel
// grid (not so far that a triangle folds over) so edges cross pixel centres
// at every angle.
struct Grid
{
    std::vector<RasterPoint> positions;
    std::vector<RasterTriangle> triangles;
};

// Makes (nCells + 1) squared points and two triangles per cell, so one cell gives 4 points and 2
// triangles. Points on the border are not moved, which keeps the outline an exact rectangle that
// fills the target.
Grid MakeGrid(int nCells, float fWidth, float fHeight, TriangleFill fill)
{
    Grid grid;
    for (int j = 0; j <= nCells; ++j)
        for (int i = 0; i <= nCells; ++i)
        {
            float x = fWidth * i / nCells;
            float y = fHeight * j / nCells;
            if (i > 0 && i < nCells && j > 0 && j < nCells)
            {
                x += 0.2f * std::sin(1.7f * i + 2.3f * j) * fWidth / nCells;
                y += 0.22f * std::cos(2.9f * i - 1.1f * j) * fHeight / nCells;
            }
            grid.positions.push_back({x, y});
        }
    // Points are stored row by row: with 3 cells a side, point (1, 2) has index 2 * 4 + 1 = 9. The
    // 16-bit index allows at most 255 cells a side.
    const auto at = [nCells](int i, int j) { return static_cast<uint16_t>(j * (nCells + 1) + i); };
    for (int j = 0; j < nCells; ++j)
        for (int i = 0; i < nCells; ++i)
        {
            // Both triangles use the diagonal from (i, j) to (i + 1, j + 1), and neighbouring
            // cells use the same point indices, so inner edges match exactly and leave no gap.
            grid.triangles.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, fill});
            grid.triangles.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}, fill});
        }
    return grid;
}

// Half-transparent, so a pixel drawn twice or not at all shows.
TEST(TriangleRasterTest, AMeshOverAConstantTextureCoversEveryPixelOnce)
{
    // The channels are already multiplied by alpha, so one blend over an empty target gives this
    // very value. A second would raise alpha from 128 to about 192, and a missed pixel would stay
    // 0.
    constexpr uint32_t kColour = 0x80402010u;
    for (const int nCells : {1, 3, 7, 16})
    {
        const Grid grid = MakeGrid(nCells, 53.0f, 41.0f, TriangleFill::Blend);
        CRasterTexture texture;
        texture.Build(ConstantPlane(8, 8, kColour), TextureEdge::Replicate);
        Target target(53, 41);
        // Texture points anywhere: the texture is constant.
        std::vector<RasterPoint> texCoords(grid.positions.size(), RasterPoint{4.0f, 4.0f});
        DrawTexturedMesh(target.view, texture, grid.positions.data(), texCoords.data(), grid.positions.size(),
                         grid.triangles.data(), grid.triangles.size(), nullptr, 0);
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 53; ++x)
                ASSERT_EQ(target.At(x, y), kColour) << nCells << " cells, pixel " << x << "," << y;
    }
}

TEST(TriangleRasterTest, AnUnmovedMeshReproducesItsTextureExactly)
{
    PixelPlane plane = ConstantPlane(31, 23, 0);
    // Noise over the full 32-bit range, then premultiplied so that no channel exceeds its alpha.
    // Blending such a pixel over an empty target returns it unchanged.
    for (size_t i = 0; i < plane.pixels.size(); ++i)
        plane.pixels[i] = Premultiply(static_cast<uint32_t>(i * 2654435761u));
    CRasterTexture texture;
    texture.Build(plane, TextureEdge::Replicate);
    const Grid grid = MakeGrid(5, 31.0f, 23.0f, TriangleFill::Blend);
    Target target(31, 23);
    // The positions serve as texture points too, so each pixel centre falls on the centre of its
    // own texel and sampling must not mix in neighbours, even where inner vertices were moved.
    DrawTexturedMesh(target.view, texture, grid.positions.data(), grid.positions.data(),
                     grid.positions.size(), grid.triangles.data(), grid.triangles.size(), nullptr, 0);
    EXPECT_EQ(target.pixels, plane.pixels);
}

// A texture whose channels rise by 16 a texel, shown at twice its size and
// half a texel off: every target pixel lands between two texels.
TEST(TriangleRasterTest, BilinearSamplesFollowALinearGradient)
{
    PixelPlane plane = ConstantPlane(12, 4, 0);
    // Two channels carry 16 * x, at most 176, and the rows are alike, so scaling in y has no
    // effect on the result.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            plane.pixels[static_cast<size_t>(y) * 12 + x] = 0xFF000000u | (16u * x) << 8 | (16u * x);
    CRasterTexture texture;
    texture.Build(plane, TextureEdge::Replicate);
    // Target x shows texture u = x / 2 + 0.25.
    const std::vector<RasterPoint> positions = {{0, 0}, {22, 0}, {22, 8}, {0, 8}};
    const std::vector<RasterPoint> texCoords = {{0.25f, 0}, {11.25f, 0}, {11.25f, 4}, {0.25f, 4}};
    const std::vector<RasterTriangle> triangles = {{{0, 1, 2}, TriangleFill::Opaque},
                                                   {{0, 2, 3}, TriangleFill::Opaque}};
    Target target(22, 8);
    DrawTexturedMesh(target.view, texture, positions.data(), texCoords.data(), positions.size(),
                     triangles.data(), triangles.size(), nullptr, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 22; ++x)
        {
            // Pixel 0 gives 0.25 + 0.25 - 0.5 = 0 and expects 0; pixel 1 gives 0.5 and expects 8,
            // half way between texels 0 and 1; pixel 21 gives 10.5 and expects 168.
            const double fU = (x + 0.5) / 2.0 + 0.25 - 0.5; // texel-centre coordinate
            const double fExpected = 16.0 * std::clamp(fU, 0.0, 11.0);
            const uint32_t nPixel = target.At(x, y);
            ASSERT_NEAR(static_cast<double>(nPixel & 0xFF), fExpected, 1.0) << x << "," << y;
            ASSERT_EQ(nPixel & 0xFF, (nPixel >> 8) & 0xFF);
            ASSERT_EQ(nPixel >> 24, 255u);
        }
}

TEST(CoverageMaskTest, CoverageIsThePixelAreaInside)
{
    // A square from (2.5, 1.5) to (6.5, 5.25).
    const RasterPoint square[] = {{2.5f, 1.5f}, {6.5f, 1.5f}, {6.5f, 5.25f}, {2.5f, 5.25f}};
    CCoverageMask mask;
    mask.Build(square, 4, 10, 8);
    ASSERT_FALSE(mask.Empty());
    EXPECT_EQ(mask.At(4, 3), 255);
    EXPECT_EQ(mask.At(2, 3), 128); // half a pixel wide
    EXPECT_EQ(mask.At(6, 3), 128);
    EXPECT_EQ(mask.At(4, 1), 128);
    // The square ends at y = 5.25, so row 5 is covered for a quarter: 255 / 4 = 63.75, rounded to
    // 64. The corner pixel (2, 1) gets the same from half a pixel in each direction.
    EXPECT_EQ(mask.At(4, 5), 64); // a quarter
    EXPECT_EQ(mask.At(2, 1), 64);
    EXPECT_EQ(mask.At(1, 3), 0);
    EXPECT_EQ(mask.At(7, 3), 0);
    EXPECT_EQ(mask.At(4, 6), 0);
    double fArea = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            fArea += mask.At(x, y) / 255.0;
    // The shares add up to the area of the square, 15 pixels; the tolerance takes up the rounding
    // of the partly covered ones.
    EXPECT_NEAR(fArea, 4.0 * 3.75, 0.05);
    // The first column is inclusive and the end exclusive: row 3 touches columns 2 to 6.
    EXPECT_EQ(mask.RowFirst(3), 2);
    EXPECT_EQ(mask.RowEnd(3), 7);
}

TEST(CoverageMaskTest, DegenerateAndUnusablePolygonsCoverNothing)
{
    const RasterPoint line[] = {{1, 1}, {5, 5}, {3, 3}};
    const RasterPoint outside[] = {{-9, -9}, {-5, -9}, {-5, -5}};
    // Taken literally, this triangle would cover the whole mask. A coordinate that large makes the
    // polygon count as empty instead of being clipped.
    const RasterPoint huge[] = {{0, 0}, {1e30f, 0}, {0, 1e30f}};
    const RasterPoint nan[] = {{0, 0}, {NAN, 0}, {0, 4}};
    CCoverageMask mask;
    for (const RasterPoint* polygon : {line, outside, huge, nan})
    {
        mask.Build(polygon, 3, 10, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(mask.At(x, y), 0);
    }
}

// A hole cuts the mesh's alpha by its coverage; what is drawn behind it
// through FillMaskPixels fills the hole's whole pixels.
TEST(TriangleRasterTest, HolesCutTheMeshByTheirCoverage)
{
    const RasterPoint square[] = {{2.5f, 2.0f}, {6.5f, 2.0f}, {6.5f, 6.0f}, {2.5f, 6.0f}};
    CCoverageMask hole;
    hole.Build(square, 4, 10, 10);
    // The mesh takes an array of mask pointers with a count, and the masks must outlive the call.
    const CCoverageMask* holes[] = {&hole};
    Target target(10, 10);
    // Painted before the mesh, which then blends over it. Pixel (2, 4) is covered only by half but
    // gets full blue here, so the mesh's remaining half adds up with it to alpha 255. Blue at half
    // strength would leave about 191.
    FillMaskPixels(target.view, hole, 0xFF0000FFu);
    CRasterTexture texture;
    texture.Build(ConstantPlane(4, 4, 0xFF00FF00u), TextureEdge::Replicate);
    const std::vector<RasterPoint> positions = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Opaque triangles must still respect the holes, although their fill otherwise needs no
    // blending.
    const std::vector<RasterTriangle> triangles = {{{0, 1, 2}, TriangleFill::Opaque},
                                                   {{0, 2, 3}, TriangleFill::Opaque}};
    DrawTexturedMesh(target.view, texture, positions.data(), positions.data(), positions.size(),
                     triangles.data(), triangles.size(), holes, 1);
    EXPECT_EQ(target.At(0, 0), 0xFF00FF00u);
    EXPECT_EQ(target.At(4, 4), 0xFF0000FFu);
    // Half covered: half green, half blue, nothing of the empty target.
    const uint32_t nEdge = target.At(2, 4);
    EXPECT_EQ(nEdge >> 24, 255u);
    EXPECT_NEAR(static_cast<double>((nEdge >> 8) & 0xFF), 127.5, 1.0);
    EXPECT_NEAR(static_cast<double>(nEdge & 0xFF), 127.5, 1.0);
}

TEST(TriangleRasterTest, PlacedTexturesShowOnlyInsideTheClip)
{
    const RasterPoint clipShape[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    CCoverageMask clip;
    clip.Build(clipShape, 4, 10, 10);
    CRasterTexture texture;
    // With a transparent edge, samples past the outermost texel centres mix with nothing, so the
    // picture fades instead of ending in a hard step.
    texture.Build(ConstantPlane(2, 2, 0xFFFFFFFFu), TextureEdge::Transparent);
    Target target(10, 10);
    // The 2 x 2 picture scaled by 2 at (4, 4): pixels 4..7 are inside it.
    DrawPlacedTexture(target.view, texture, {2, 0, 0, 2, 4, 4}, clip);
    // Pixel centre 5.5 maps to texel position (5.5 - 4) / 2 = 0.75, between the two texel centres
    // at 0.5 and 1.5 on both axes, so it is fully white. Centre 7.5 maps to 1.75, a quarter texel
    // beyond the last centre, and loses part of its alpha.
    EXPECT_EQ(target.At(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(target.At(1, 1), 0u);
    EXPECT_EQ(target.At(2, 5), 0u);         // inside the clip, left of the picture
    EXPECT_EQ(target.At(9, 5), 0u);         // right of the clip
    EXPECT_LT(target.At(7, 5) >> 24, 255u); // the picture's edge fades out
}

TEST(TriangleRasterTest, PointsFarOutsideOrNotFiniteAreLeftOut)
{
    CRasterTexture texture;
    texture.Build(ConstantPlane(2, 2, 0xFFFFFFFFu), TextureEdge::Replicate);
    const std::vector<RasterPoint> positions = {{0, 0}, {1e30f, 0}, {0, 1e30f}, {NAN, 3}, {-3e9f, 5}};
    // The first triangle has points too far out, the second a coordinate that is not a number, and
    // the third a far point and index 9 where only five points exist. Each is dropped whole:
    // clipping the first one would have filled the target.
    const std::vector<RasterTriangle> triangles = {{{0, 1, 2}, TriangleFill::Opaque},
                                                   {{0, 3, 2}, TriangleFill::Opaque},
                                                   {{0, 4, 9}, TriangleFill::Opaque}};
    Target target(6, 6);
    DrawTexturedMesh(target.view, texture, positions.data(), positions.data(), positions.size(),
                     triangles.data(), triangles.size(), nullptr, 0);
    for (const uint32_t nPixel : target.pixels)
        EXPECT_EQ(nPixel, 0u);
}

} // namespace
