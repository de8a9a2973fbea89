/*
 * Builds a triangle mesh that fills the bounding rectangle of a set of points and contains a list
 * of required edges. Points go in one at a time by Bowyer-Watson, then the edge map is built,
 * flips force each required edge in, and Lawson's flips restore the Delaunay property elsewhere.
 * The order matters: insertion renumbers the triangles, while the later steps find neighbours
 * through the map and change triangles in place. Triangles hold indices into the caller's points.
 * A failed step ends the build and leaves the caller an empty list.
 */
#include "render/rig_triangulation.h"

#include <cmath>
#include <cstddef>
#include <unordered_map>

namespace
{

// Points nearer than this (pixels) are one point.
constexpr double kSamePointPx = 1e-3;
// Flips allowed per point before a constraint or the Delaunay pass gives up.
constexpr size_t kFlipsPerPoint = 200;

// Double, because the in-circle test multiplies four lengths together and its sign must survive
// the subtraction of nearly equal products.
struct Vec
{
    double x;
    double y;
};

// Twice the signed area of a, b, c; positive when c lies to the left of a->b
// in x-right, y-up terms (the rig's triangles are all positive).
double Orient(const Vec& a, const Vec& b, const Vec& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Positive when d lies inside the circle through a, b, c (a positive triangle).
double InCircle(const Vec& a, const Vec& b, const Vec& c, const Vec& d)
{
    // For the triangle (0,0), (1,0), (0,1) the point (0.5,0.5) gives 0.5, and (1,1), which lies on
    // the circle, gives 0. A negative triangle would flip the sign, so the callers keep every
    // triangle positive.
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double ad = adx * adx + ady * ady;
    const double bd = bdx * bdx + bdy * bdy;
    const double cd = cdx * cdx + cdy * cdy;
    return adx * (bdy * cd - bd * cdy) - ady * (bdx * cd - bd * cdx) + ad * (bdx * cdy - bdy * cdx);
}

// True when segments ab and cd cross at a point inside both.
bool ProperlyCross(const Vec& a, const Vec& b, const Vec& c, const Vec& d)
{
    // Each segment must have the other's ends strictly on opposite sides. Segments that share an
    // end or only touch give a zero and do not count as crossing.
    const double o1 = Orient(a, b, c), o2 = Orient(a, b, d);
    const double o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// The key is directed: 1->2 gives 65538 and 2->1 gives 131073. With all triangles wound the same
// way, a directed edge belongs to one triangle, and the reversed key finds the neighbour across
// it.
uint32_t EdgeKey(uint16_t a, uint16_t b)
{
    return (static_cast<uint32_t>(a) << 16) | b;
}

// One object serves one Build: the triangles and constraints it gathers are not cleared at the
// start of another.
class CTriangulator
{
public:
    explicit CTriangulator(const std::vector<RigPoint>& points) : m_alias(points.size())
    {
        m_points.reserve(points.size());
        for (const RigPoint& p : points)
            m_points.push_back({p.x, p.y});
        // A point that stands for itself has its own index here; Insert redirects the ones it
        // merges.
        for (size_t i = 0; i < m_alias.size(); ++i)
            m_alias[i] = static_cast<uint16_t>(i);
    }

    // False when the points do not include the four corners of their rectangle, a constraint names
    // a point out of range or cannot be made an edge, or the final check fails.
    bool Build(const std::vector<RigEdge>& constraints)
    {
        if (!Seed())
            return false;
        for (size_t i = 0; i < m_points.size(); ++i)
            if (!m_bCorner[i] && !Insert(static_cast<uint16_t>(i)))
                return false;
        // Insert rebuilds the triangle list, which shifts the indices, so the map can only be made
        // once every point is in. From here on Flip keeps the two in step.
        IndexEdges();
        for (const RigEdge& edge : constraints)
        {
            if (edge.a >= m_points.size() || edge.b >= m_points.size())
                return false;
            // Constraints follow merged points to the one in the mesh; when both ends merged into
            // the same point, no edge is left to enforce.
            const uint16_t a = m_alias[edge.a], b = m_alias[edge.b];
            if (a == b)
                continue;
            if (!Enforce(a, b))
                return false;
            // Stored in both directions, so a lookup from either neighbouring triangle finds it.
            // Recording it before the next constraint keeps later flips from removing it.
            m_constrained.emplace(EdgeKey(a, b), true);
            m_constrained.emplace(EdgeKey(b, a), true);
        }
        MakeDelaunay();
        return Valid();
    }

    // A merged point's own index appears in no triangle; only the point it was merged into does.
    void Output(std::vector<RigTriangleIndices>* pTriangles) const { *pTriangles = m_triangles; }

private:
    // Starts from the picture rectangle's two triangles: the four points at
    // the extremes of x and y.
    bool Seed()
    {
        if (m_points.size() < 4)
            return false;
        m_bCorner.assign(m_points.size(), false);
        double minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
        for (const Vec& p : m_points)
        {
            // fmin and fmax pass over a NaN coordinate; the point that has it then lies in no
            // triangle, and Insert fails on it.
            minX = std::fmin(minX, p.x);
            maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y);
            maxY = std::fmax(maxY, p.y);
        }
        if (!(maxX > minX && maxY > minY))
            return false;
        const Vec corners[4] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
        // Exact comparison is enough, since the extremes are copied from the points themselves.
        // The first point found at a corner takes it; a second one there is left to Insert, which
        // merges it.
        int found[4] = {-1, -1, -1, -1};
        for (size_t i = 0; i < m_points.size(); ++i)
            for (int c = 0; c < 4; ++c)
                if (found[c] < 0 && m_points[i].x == corners[c].x && m_points[i].y == corners[c].y)
                {
                    found[c] = static_cast<int>(i);
                    m_bCorner[i] = true;
                }
        for (int c : found)
            if (c < 0)
                return false;
        // Kept for Valid, which compares the finished triangles with it.
        m_area = (maxX - minX) * (maxY - minY);
        // (0,0)-(w,0)-(w,h) is positive with y down in the Orient sense
        // used here, as is (0,0)-(w,h)-(0,h).
        AddOriented(static_cast<uint16_t>(found[0]), static_cast<uint16_t>(found[1]),
                    static_cast<uint16_t>(found[2]));
        AddOriented(static_cast<uint16_t>(found[0]), static_cast<uint16_t>(found[2]),
                    static_cast<uint16_t>(found[3]));
        return true;
    }

    void AddOriented(uint16_t a, uint16_t b, uint16_t c)
    {
        if (Orient(m_points[a], m_points[b], m_points[c]) < 0)
            m_triangles.push_back({a, c, b});
        else
            m_triangles.push_back({a, b, c});
    }

    bool Contains(const RigTriangleIndices& t, const Vec& p) const
    {
        // Zero counts as inside, so a point on an edge or on the rectangle's border still finds a
        // triangle.
        return Orient(m_points[t[0]], m_points[t[1]], p) >= 0 &&
               Orient(m_points[t[1]], m_points[t[2]], p) >= 0 &&
               Orient(m_points[t[2]], m_points[t[0]], p) >= 0;
    }

    // Bowyer-Watson: removes the connected triangles whose circumcircle holds
    // the point and fans the hole's outline to it.
    bool Insert(uint16_t index)
    {
        const Vec& p = m_points[index];
        // Earlier points and the corners are in the mesh already.
        for (size_t i = 0; i < m_points.size(); ++i)
            if (i != index && (i < index || m_bCorner[i]) && m_alias[i] == i &&
                std::hypot(m_points[i].x - p.x, m_points[i].y - p.y) < kSamePointPx)
            {
                // Only points that stand for themselves are candidates, so an alias leads straight
                // to a mesh point and never to another alias.
                m_alias[index] = static_cast<uint16_t>(i);
                return true;
            }
        size_t start = m_triangles.size();
        for (size_t i = 0; i < m_triangles.size(); ++i)
            if (Contains(m_triangles[i], p))
            {
                start = i;
                break;
            }
        if (start == m_triangles.size())
            return false;

        std::vector<bool> bad(m_triangles.size(), false);
        // The search spreads from the containing triangle across shared edges only, which keeps
        // the hole in one piece. The loop goes by index because the queue grows while it is read.
        std::vector<size_t> queue{start};
        bad[start] = true;
        for (size_t q = 0; q < queue.size(); ++q)
        {
            const RigTriangleIndices& t = m_triangles[queue[q]];
            for (int e = 0; e < 3; ++e)
            {
                const uint16_t a = t[e], b = t[(e + 1) % 3];
                for (size_t j = 0; j < m_triangles.size(); ++j)
                {
                    // The neighbour holds the same edge in the opposite direction, b->a.
                    if (bad[j] || !HasDirectedEdge(m_triangles[j], b, a))
                        continue;
                    const RigTriangleIndices& n = m_triangles[j];
                    if (InCircle(m_points[n[0]], m_points[n[1]], m_points[n[2]], p) > 0)
                    {
                        bad[j] = true;
                        queue.push_back(j);
                    }
                }
            }
        }

        std::vector<RigEdge> outline;
        for (size_t i = 0; i < m_triangles.size(); ++i)
        {
            if (!bad[i])
                continue;
            const RigTriangleIndices& t = m_triangles[i];
            for (int e = 0; e < 3; ++e)
            {
                const uint16_t a = t[e], b = t[(e + 1) % 3];
                // An edge between two removed triangles lies inside the hole and is dropped. For a
                // point at the centre of the empty rectangle both triangles go, the diagonal is
                // dropped and the four sides remain, giving four new triangles.
                bool bShared = false;
                for (size_t j = 0; j < m_triangles.size() && !bShared; ++j)
                    bShared = bad[j] && HasDirectedEdge(m_triangles[j], b, a);
                if (!bShared)
                    outline.push_back({a, b});
            }
        }
        std::vector<RigTriangleIndices> kept;
        kept.reserve(m_triangles.size() + outline.size());
        for (size_t i = 0; i < m_triangles.size(); ++i)
            if (!bad[i])
                kept.push_back(m_triangles[i]);
        for (const RigEdge& e : outline)
        {
            // A point on the rectangle's edge leaves a flat triangle there.
            if (Orient(m_points[e.a], m_points[e.b], p) > 0)
                kept.push_back({e.a, e.b, index});
        }
        // Triangle indices change here, so none may be held across an Insert.
        m_triangles.swap(kept);
        return true;
    }

    static bool HasDirectedEdge(const RigTriangleIndices& t, uint16_t a, uint16_t b)
    {
        for (int e = 0; e < 3; ++e)
            if (t[e] == a && t[(e + 1) % 3] == b)
                return true;
        return false;
    }

    void IndexEdges()
    {
        m_edges.clear();
        for (size_t i = 0; i < m_triangles.size(); ++i)
            for (int e = 0; e < 3; ++e)
                m_edges[EdgeKey(m_triangles[i][e], m_triangles[i][(e + 1) % 3])] = i;
    }

    // Index of the corner of triangle t that is neither a nor b.
    static uint16_t Opposite(const RigTriangleIndices& t, uint16_t a, uint16_t b)
    {
        // Expects a triangle that has both a and b among its corners.
        for (uint16_t v : t)
            if (v != a && v != b)
                return v;
        return t[0];
    }

    // Flips the edge a->b shared by two triangles when their quad is convex.
    bool Flip(uint16_t a, uint16_t b)
    {
        const auto left = m_edges.find(EdgeKey(a, b));
        const auto right = m_edges.find(EdgeKey(b, a));
        if (left == m_edges.end() || right == m_edges.end())
            return false;
        const size_t tl = left->second, tr = right->second;
        const uint16_t c = Opposite(m_triangles[tl], a, b);
        const uint16_t d = Opposite(m_triangles[tr], a, b);
        // The diagonals of a convex quad cross; in any other quad c-d would run outside it or
        // leave a flat triangle, so the edge stays.
        if (!ProperlyCross(m_points[a], m_points[b], m_points[c], m_points[d]))
            return false;
        // All six directed edges go before either triangle is rewritten, since two of the outer
        // edges pass from one triangle to the other and their entries would otherwise name the
        // wrong one.
        for (size_t t : {tl, tr})
            for (int e = 0; e < 3; ++e)
                m_edges.erase(EdgeKey(m_triangles[t][e], m_triangles[t][(e + 1) % 3]));
        // The new diagonal c-d; each triangle is turned positive below.
        m_triangles[tl] = {c, a, d};
        m_triangles[tr] = {d, b, c};
        for (size_t t : {tl, tr})
        {
            if (Orient(m_points[m_triangles[t][0]], m_points[m_triangles[t][1]],
                       m_points[m_triangles[t][2]]) < 0)
                std::swap(m_triangles[t][1], m_triangles[t][2]);
            for (int e = 0; e < 3; ++e)
                m_edges[EdgeKey(m_triangles[t][e], m_triangles[t][(e + 1) % 3])] = t;
        }
        return true;
    }

    // Flips edges crossing a-b until a-b is an edge of the mesh.
    bool Enforce(uint16_t a, uint16_t b)
    {
        const Vec& pa = m_points[a];
        const Vec& pb = m_points[b];
        // A constraint may not pass through another point.
        for (size_t i = 0; i < m_points.size(); ++i)
        {
            if (m_alias[i] != i || i == a || i == b)
                continue;
            const Vec& p = m_points[i];
            // The length is not zero, as Build skips constraints whose ends are one point. With
            // ends (0,0) and (10,0), the point (4,0.0005) lies 0.4 of the way along and 0.0005
            // pixels off the line, so the constraint is refused.
            const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
            const double along = ((p.x - pa.x) * (pb.x - pa.x) + (p.y - pa.y) * (pb.y - pa.y)) / (len * len);
            if (along > 0 && along < 1 && std::fabs(Orient(pa, pb, p)) / len < kSamePointPx)
                return false;
        }
        // A flip can produce an edge that crosses a-b again, so the number of flips is bounded:
        // 100 points allow 20000.
        const size_t limit = kFlipsPerPoint * m_points.size();
        for (size_t flips = 0; flips < limit; ++flips)
        {
            if (m_edges.count(EdgeKey(a, b)))
                return true;
            bool bFlipped = false;
            for (const RigTriangleIndices& t : m_triangles)
            {
                for (int e = 0; e < 3 && !bFlipped; ++e)
                {
                    const uint16_t p = t[e], q = t[(e + 1) % 3];
                    if (p == a || p == b || q == a || q == b)
                        continue;
                    if (!ProperlyCross(pa, pb, m_points[p], m_points[q]))
                        continue;
                    // Two constraints that cross cannot both be edges.
                    if (m_constrained.count(EdgeKey(p, q)))
                        return false;
                    // Flip refuses a quad that is not convex, and the scan goes on to the next
                    // crossing edge. After a flip the scan starts over, because the triangles
                    // under it have changed.
                    bFlipped = Flip(p, q);
                }
                if (bFlipped)
                    break;
            }
            // No crossing edge could be flipped, so another round would find the same mesh.
            if (!bFlipped)
                return false;
        }
        return false;
    }

    // Lawson's flips on every edge that is not a constraint, until each
    // triangle's circumcircle is empty of its neighbours' corners.
    void MakeDelaunay()
    {
        // Reaching the limit is not a failure: flips keep the mesh whole, and it is merely left
        // with some edges that are not Delaunay.
        const size_t limit = kFlipsPerPoint * m_points.size();
        size_t flips = 0;
        bool bChanged = true;
        while (bChanged && flips < limit)
        {
            bChanged = false;
            for (size_t i = 0; i < m_triangles.size() && flips < limit; ++i)
            {
                for (int e = 0; e < 3; ++e)
                {
                    const RigTriangleIndices& t = m_triangles[i];
                    const uint16_t a = t[e], b = t[(e + 1) % 3], c = t[(e + 2) % 3];
                    if (m_constrained.count(EdgeKey(a, b)))
                        continue;
                    const auto other = m_edges.find(EdgeKey(b, a));
                    // Without a triangle on the other side the edge is on the rectangle's border
                    // and cannot flip.
                    if (other == m_edges.end())
                        continue;
                    const uint16_t d = Opposite(m_triangles[other->second], a, b);
                    if (InCircle(m_points[a], m_points[b], m_points[c], m_points[d]) > Tolerance(a, b, c) &&
                        Flip(a, b))
                    {
                        ++flips;
                        bChanged = true;
                        // The flip rewrote triangle i, so its remaining edges are stale; the next
                        // pass looks at it again.
                        break;
                    }
                }
            }
        }
    }

    // Relative slack for the in-circle test, so four points on one circle
    // (a regular grid of anchors) do not flip back and forth.
    double Tolerance(uint16_t a, uint16_t b, uint16_t c) const
    {
        // The in-circle value grows with the fourth power of length, as does the square of the
        // area, so the slack scales with the triangle. With s = 100 it is about 1e-5; the added 1
        // keeps it from vanishing for tiny triangles.
        const double s = std::fabs(Orient(m_points[a], m_points[b], m_points[c]));
        return 1e-9 * (s * s + 1.0);
    }

    bool Valid() const
    {
        double sum = 0.0;
        for (const RigTriangleIndices& t : m_triangles)
        {
            const double area = Orient(m_points[t[0]], m_points[t[1]], m_points[t[2]]);
            // Written as a negation so that a NaN area fails too.
            if (!(area > 0))
                return false;
            sum += area * 0.5;
        }
        // A hole or an overlap shifts the sum away from the rectangle's area. The slack is for
        // rounding: one square pixel for a 1000 x 1000 rectangle.
        return std::fabs(sum - m_area) <= 1e-6 * m_area;
    }

    std::vector<Vec> m_points;
    // Point index -> the index that stands for it in the mesh.
    std::vector<uint16_t> m_alias;
    // Set by Seed, so that Build does not insert the corners again and Insert can merge points
    // into them.
    std::vector<bool> m_bCorner;
    double m_area = 0.0;
    std::vector<RigTriangleIndices> m_triangles;
    std::unordered_map<uint32_t, size_t> m_edges; // directed edge -> its triangle
    std::unordered_map<uint32_t, bool> m_constrained;
};

} // namespace

bool TriangulateConstrained(const std::vector<RigPoint>& points, const std::vector<RigEdge>& constraints,
                            std::vector<RigTriangleIndices>* pTriangles)
{
    pTriangles->clear();
    // Indices are 16 bits wide; at most 65535 points keeps the highest at 65534.
    if (points.size() > UINT16_MAX)
        return false;
    CTriangulator triangulator(points);
    if (!triangulator.Build(constraints))
        return false;
    triangulator.Output(pTriangles);
    return true;
}
