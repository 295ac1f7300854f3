/*
 * Window-space helpers for the overlay objects. They project world points with a captured model,
 * projection and viewport, and Project also reports whether the point lies in front of the eye.
 * They also give 2D point and segment distances for picking, a leader stipple lookup and a
 * visibility test over the link tree.
 */
#include "scene/annotation/AuxWindowGeometry.h"

#include "scene/view/KernelLinks.h"
#include "scene/view/KytPlatform.h"

#include <cmath>

namespace aux_window {

unsigned short LineStipple(int style)
{
    switch (style) {
    case 1: return 0xFC3F;
    case 2: return 0xCCCC;
    case 3: return 0xF18F;
    case 4: return 0xE667;
    default: return 0xFFFF;
    }
}

bool InFront(const WqVector3D& p, const double model[16], const double proj[16])
{
    // The clip w of the point: the eye's distance along the view in a perspective view, 1 in a
    // parallel one. Matrices are column-major.
    double eye[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = model[r] * p.x + model[4 + r] * p.y + model[8 + r] * p.z + model[12 + r];
    // Row 3 of the column-major projection is dotted with the eye point. A usual perspective
    // matrix has that row as (0,0,−1,0), giving w = −eye.z, which is positive in front of the eye.
    // An orthographic one has (0,0,0,1), giving w = 1.
    const double w = proj[3] * eye[0] + proj[7] * eye[1] + proj[11] * eye[2] + proj[15] * eye[3];
    return w > 0.0;
}

bool Project(const WqVector3D& p, const double model[16], const double proj[16],
             const int view[4], double& x, double& y)
{
    double wx = 0, wy = 0, wz = 0;
    gluProject(p.x, p.y, p.z, model, proj, view, &wx, &wy, &wz);
    x = wx;
    // Flips the window y so it counts downward from the top of the viewport.
    y = view[3] - WindowInt(wy);
    return InFront(p, model, proj);
}

bool ProjectInt(const WqVector3D& p, const double model[16], const double proj[16],
                const int view[4], int& x, int& y)
{
    double wx = 0, wy = 0;
    const bool front = Project(p, model, proj, view, wx, wy);
    x = WindowInt(wx);
    y = WindowInt(wy);
    return front;
}

double PointDistance(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

double SegmentDistance(double x1, double y1, double x2, double y2, double px, double py)
{
    const double dx = x2 - x1, dy = y2 - y1;
    if (dx == 0.0 && dy == 0.0)
        return PointDistance(x1, y1, px, py);
    // r is the parameter of the foot along the segment. Example: for the segment (0,0)–(2,0) and
    // the point (1,1), r = 2/4 = 0.5, the foot is (1,0) and the distance is 1. For the point
    // (3,1), r = 1.5 and the result is −1.
    const double r = (dy * (py - y1) + dx * (px - x1)) / (dy * dy + dx * dx);
    const double fx = x1 + dx * r, fy = y1 + dy * r;
    const double along = dx != 0.0 ? (fx - x1) / dx : (fy - y1) / dy;
    if (along < 0.0 || along > 1.0)
        return -1.0;
    return PointDistance(fx, fy, px, py);
}

bool VisibleBelow(KytLink* target, KytLink* second, KytLink* shown)
{
    // A shown link of type 1 keeps every object visible.
    if (shown && kyt_links::LinkType(shown) == 1)
        return true;
    // `shown` must be `target` or one of its ancestors. When `second` is given, it must also be
    // `second` or one of its ancestors. A null target gives false.
    for (KytLink* l = target; l; l = kyt_links::Parent(l)) {
        if (l != shown)
            continue;
        if (!second)
            return true;
        for (KytLink* s = second; s; s = kyt_links::Parent(s))
            if (s == shown)
                return true;
        return false;
    }
    return false;
}

} // namespace aux_window
