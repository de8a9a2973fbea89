// Constrained Delaunay triangulation of the rig's points inside the picture
// rectangle, with chosen edges (the lip and lid lines) forced into the mesh.
#pragma once

#include "render/rig_geometry.h"

#include <array>
#include <cstdint>
#include <vector>

struct RigEdge
{
    uint16_t a;
    uint16_t b;
};

using RigTriangleIndices = std::array<uint16_t, 3>;

// Triangulates points, which must include the four corners of the picture
// and lie inside it. A point that coincides with an earlier one is left out
// and its edges go to the earlier point. Every triangle has
// (b - a) x (c - a) > 0, clockwise on screen (y down); none is flat. False when the points or constraints do
// not allow a valid mesh (constraints that cross, a constraint through a
// third point).
bool TriangulateConstrained(const std::vector<RigPoint>& points, const std::vector<RigEdge>& constraints,
                            std::vector<RigTriangleIndices>* pTriangles);
