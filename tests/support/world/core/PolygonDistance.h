#pragma once
// The plain distance from a point to a collision polygon, the oracle of the sweep tests.

#include <algorithm>
#include <cmath>

#include "world/core/BSPTree.h"
#include "world/core/math/Geometry.h"

namespace quor::test {

// Distance from p to the polygon (face, edges or corners).
inline float PolygonDistance(const world::BspPolygon& poly, const Vec3& p) {
    Vec3 q;
    poly.plane.ProjectPoint(q, p);
    if (poly.Contains(q)) return std::fabs(poly.plane.DistanceTo(p));
    float best = 1e30f;
    const int n = poly.VertexCount();
    for (int i = 0; i < n; ++i) {
        Ray e;
        e.SetFromPoints(poly.vertices[i], poly.vertices[(i + 1) % n]);
        best = std::min(best, SegmentPointDistance(e, p, true));
    }
    return best;
}

}  // namespace quor::test
