/*
 * Finds where the section plane crosses the triangles of the shown parts and uses those segments
 * to draw GL lines, to pick crossings and nearest ends, to grow bounding boxes and to print on a
 * device context. EnableClipPlanes derives the plane from the section link; Distance, the culling
 * and the cut tests all read the normal, offset and rate it stores, so it has to run before them.
 * ForEachSegment is the shared core: it moves the plane into each link's own frame and passes
 * every cut segment of the link's triangles to a visitor. The draw, pick, box and print walks each
 * go through the link tree with their own type and visibility filters, and each hands its links to
 * that core.
 */
#include "scene/view/KytSectionConts.h"
#include "scene/annotation/AuxWindowGeometry.h"

#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytSectionCut.h"
#include "scene/view/KytViewPort.h"
#include "platform/kernel/KytShape.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include "scene/view/KytSelectGl.h"

// Shared by every section contents. PrintPutLine projects print points with whatever these hold,
// so they must hold the printed view's viewport and matrices before a print.
int KytSectionConts::viewP[4] = {0, 0, 0, 0};
double KytSectionConts::projM[16] = {};
double KytSectionConts::modelM[16] = {};

namespace {
// Machine epsilon of double. It is the floor for the squared normal length, the segment length and
// the direction-against-normal dot below.
constexpr double kTiny = 2.220446e-16;

WqVector3D ToVector(const KytPoint* p)
{
    return WqVector3D(p->x, p->y, p->z);
}

void Grow(WqVector3D& min, WqVector3D& max, const WqVector3D& p)
{
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
}
} // namespace

// A null link turns the section off. Returning false for the same link lets a caller skip work
// when nothing changed.
bool KytSectionConts::SetSectionLink(KytLink* link)
{
    if (link == pSectionLink)
        return false;
    pSectionLink = link;
    bSectionOn = link != nullptr;
    return true;
}

// The normal is the section link's rotated Z axis and the offset makes the plane pass through its
// origin. With a rotation that stretches Z to length 2, n2 is 4, so the rate is 0.25 and n becomes
// a unit vector. A near-zero axis keeps n as it is with a rate of 1. Distance is then (lfSectD -
// n·p) * rate, so with n = (0,0,1) and the origin at z 5, a point at z 3 gives 2.
bool KytSectionConts::EnableClipPlanes()
{
    if (!pSectionLink)
        return false;
    WqVector3D n = pSectionLink->mech.mRot.Multi(WqVector3D(0, 0, 1));
    const double n2 = n.Length2();
    if (n2 > kTiny) {
        lfSectRate = 1.0 / n2;
        n.Normarize();
    } else {
        lfSectRate = 1.0;
    }
    vSectNormal = n;
    lfSectD = n.Dot(pSectionLink->mech.vPos);
    return true;
}

unsigned int KytSectionConts::MakeDisp(KytShape* /*shape*/, KytOgl* /*ogl*/)
{
    return 0;
}

// The corners are taken in stored order 0..7 and only neighbours are compared. A corner lying
// exactly on the plane makes the product 0, which does not count as a cut.
bool KytSectionConts::IsCut(const KytLink* link) const
{
    if (!link->bHasBox)
        return false;
    double previous = Distance(link->mech.GetAbsPos(link->aBoxCorner[0]));
    for (int i = 1; i < 8; ++i) {
        const double s = Distance(link->mech.GetAbsPos(link->aBoxCorner[i]));
        if (previous * s < 0.0)
            return true;
        previous = s;
    }
    return false;
}

// The plane is brought into the link's frame rather than moving every vertex out: n' = R^T n,
// origin = R^T(section position - link position), d = n'·origin. The segments come out in link
// coordinates, so callers either apply GetAbsPos or draw under the link's GL matrix. Triangles
// with a null vertex are skipped.
template <class Visit>
void KytSectionConts::ForEachSegment(const KytLink* link, Visit visit) const
{
    const KytShape* shape = link->pShape;
    if (!pSectionLink || !shape || !shape->pRep)
        return;
    // The plane in the link's own frame.
    const WqMatrix33D rt = link->mech.mRot.Transpose();
    const WqVector3D n = rt.Multi(vSectNormal);
    const WqVector3D origin = rt.Multi(pSectionLink->mech.vPos - link->mech.vPos);
    const double d = n.Dot(origin);
    for (const KytTriangle& t : shape->pRep->aTriangle) {
        if (!t.pVertex[0] || !t.pVertex[1] || !t.pVertex[2])
            continue;
        const WqVector3D p[3] = {ToVector(t.pVertex[0]), ToVector(t.pVertex[1]),
                                 ToVector(t.pVertex[2])};
        WqVector3D seg[2];
        if (CutTriangle(n, d, p, seg))
            visit(seg[0], seg[1], t.uColor);
    }
}

// Emits vertex pairs only, so it must run between a GL_LINES Begin and End. glColor is issued only
// when the triangle colour changes. An index past the material table, or one without a colour,
// keeps the current GL colour.
void KytSectionConts::DrawSectionLine(const KytLink* link) const
{
    if (!pSectionLink)
        return;
    // No part name: a section line is a cut, not the part, and a pick on a section view finds
    // no part (its crossings and ends are GetCrossPoint's and GetEndPoint's). A name loaded
    // here, between glBegin and glEnd, was refused by GL; inside a gathered batch it would be
    // taken and name the part.
    unsigned previous = 0xFFFF;
    ForEachSegment(link, [&](const WqVector3D& a, const WqVector3D& b, uint16_t colour) {
        if (colour != previous) {
            previous = colour;
            if (KytColor::matarray && colour < KytColor::uArraySize &&
                KytColor::matarray[colour].bHasColor)
                glColor4fv(KytColor::matarray[colour].afColor);
        }
        const double pa[3] = {a.x, a.y, a.z};
        const double pb[3] = {b.x, b.y, b.z};
        KytSelectGl::Vertex3dv(pa);
        KytSelectGl::Vertex3dv(pb);
    });
}

// Returns false for a link whose type has neither of these bits set, or that has no shape. A link
// that is handled but not cut still returns true. The push and multiply place the link-frame
// segments at the link's world pose.
bool KytSectionConts::DrawSingleLink(KytLink* link)
{
    if (!(link->nType & (0x2 | 0x1000)) || !link->pShape)
        return false;
    if (!IsCut(link))
        return true;
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    KytSelectGl::Begin(GL_LINES);
    DrawSectionLine(link);
    KytSelectGl::End();
    glPopMatrix();
    return true;
}

// The attributes are pushed before the width, lighting and depth changes and popped last, so what
// is drawn afterwards gets the context's settings back. Only the link and its children are drawn,
// not its siblings.
void KytSectionConts::Draw(KytLink* link, int /*targetMode*/)
{
    if (!link || !IsDraw() || !link->IsVisible() || !PreDraw())
        return;
    // The section lines are drawn flat and wide; the context's own settings come back for
    // what is drawn after them.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
    glLineWidth(2.0f);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glInitNames();
    glPushName(0xFFFFFFFFu);
    glLoadName(1);
    glPushName(0xFFFFFFFFu);
    DrawSingleLink(link);
    if (KytLink* child = link->GetChild())
        DrawLink(child, false, false);
    glPopName();
    glPopName();
    glPopAttrib();
}

// When single is set, the walk stops after the first link, but children are always walked along
// their whole sibling chain. Links whose type is exactly 0x1000 skip the culling test.
void KytSectionConts::DrawLink(KytLink* link, bool flag, bool single)
{
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!l->IsVisible())
            continue;
        if (l->nType != 0x1000 && CheckCulling(l) == 0)
            continue;
        DrawSingleLink(l);
        if (KytLink* child = l->GetChild())
            DrawLink(child, flag, false);
    }
}

// A stale geometric centre is refreshed first, because the test uses it. If the centre is 3 from
// the plane and the radius is 2, the sphere never reaches the plane and the link is culled. The
// radius passes through float here. With no viewport camera, every link that reaches the plane is
// drawn.
int KytSectionConts::CheckCulling(KytLink* link)
{
    if (link->bGeomCenStale)
        link->SetGeomCEN();
    const WqVector3D w = link->mech.GetAbsPos(link->vGeomCen);
    const double j = Distance(w);
    const double r = static_cast<float>(link->GetRadius());
    if (std::fabs(j) > r)
        return 0;
    const KytCamera* camera = pViewPort ? pViewPort->GetActiveCamera() : nullptr;
    if (!camera)
        return 2;
    // The lines lie within the sphere about the centre's foot on the plane: culled only when
    // that sphere lies wholly outside the view, the frustum's section in perspective (a view
    // turned off the plane's normal sees the far side of the plane through a wider section).
    const WqVector3D P = w + vSectNormal * j;
    return SphereInView(P, r, camera->GetLookAtPosition()) == 0 ? 0 : 2;
}

// Uses the same culling as DrawLink. The type filter applies only to the link's own work; a
// filtered or uncut link still has its children walked.
template <class Work> void KytSectionConts::PickWalk(KytLink* link, bool single, Work work)
{
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!l->IsVisible() || !(l->nType & 0x1003))
            continue;
        if (l->nType != 0x1000 && CheckCulling(l) == 0)
            continue;
        if (l->pShape && IsCut(l))
            work(l);
        if (KytLink* child = l->GetChild())
            PickWalk(child, false, work);
    }
}

// The caller sets vStart, vEnd, vDir (a unit direction, since lengths are measured along it) and
// lfLength, and starts bFound and both distances at zero. This call only adds crossings.
void KytSectionConts::Pick(KytLink* link, _SECT_CROSS& cross, bool single)
{
    PickWalk(link, single, [&](KytLink* l) { PickDraw(l, cross); });
}

void KytSectionConts::PickEndPoint(KytLink* link, _SECT_ENDP* endp, bool single)
{
    if (!endp)
        return;
    PickWalk(link, single, [&](KytLink* l) { CalcEndPoint(l, endp); });
}

// m lies in the plane at right angles to the segment. ds and de are the screen line's start and
// end measured from the segment's line along m, and matching signs mean the screen line never
// reaches it. Q = vStart + vDir*(ds/dm) satisfies (Q - X)·m = 0 and is then checked against both
// spans.
void KytSectionConts::PickDraw(const KytLink* link, _SECT_CROSS& cross) const
{
    const WqVector3D& n = vSectNormal;
    ForEachSegment(link, [&](const WqVector3D& a, const WqVector3D& b, uint16_t) {
        const WqVector3D X = link->mech.GetAbsPos(a);
        const WqVector3D Z = link->mech.GetAbsPos(b);
        const double len = (Z - X).Length();
        if (len <= kTiny)
            return;
        const WqVector3D s = (Z - X) * (1.0 / len);
        WqVector3D m = s.Cross(n);
        if (!m.Normarize())
            return;
        const double ds = (X - cross.vStart).Dot(m);
        const double de = (X - cross.vEnd).Dot(m);
        if ((ds > 0.0 && de > 0.0) || (ds < 0.0 && de < 0.0))
            return;
        const double dm = cross.vDir.Dot(m);
        if (std::fabs(dm) < kTiny)
            return;
        const WqVector3D Q = cross.vStart + cross.vDir * (ds / dm);
        if ((Q - X).Dot(s) < 0.0 || (Q - X).Length() > len ||
            (Q - cross.vStart).Dot(cross.vDir) < 0.0 ||
            (Q - cross.vStart).Length() > cross.lfLength)
            return;
        // Two crossings are kept: the one farthest from the start and the one farthest from the
        // end. On a line from 0 to 10 with crossings at 2 and 7, vCross2 becomes 7 and vCross1
        // becomes 2.
        const double fromStart = (Q - cross.vStart).Length();
        const double fromEnd = (Q - cross.vEnd).Length();
        if (fromStart > cross.lfDist2) {
            cross.vCross2 = Q;
            cross.lfDist2 = fromStart;
            cross.aSeg2[0] = X;
            cross.aSeg2[1] = Z;
            cross.bFound = true;
        }
        if (fromEnd > cross.lfDist1) {
            cross.vCross1 = Q;
            cross.lfDist1 = fromEnd;
            cross.aSeg1[0] = X;
            cross.aSeg1[1] = Z;
            cross.bFound = true;
        }
    });
}

// Each segment offers its nearer end, and on a tie that is B. It is taken only within lfRange and
// when strictly closer than the end already found.
void KytSectionConts::CalcEndPoint(const KytLink* link, _SECT_ENDP* endp) const
{
    if (!endp)
        return;
    ForEachSegment(link, [&](const WqVector3D& a, const WqVector3D& b, uint16_t) {
        const WqVector3D A = link->mech.GetAbsPos(a);
        const WqVector3D B = link->mech.GetAbsPos(b);
        const double da = (A - endp->vPickPos).Length();
        const double db = (B - endp->vPickPos).Length();
        const WqVector3D& near = da < db ? A : B;
        const double dist = std::min(da, db);
        if (dist <= endp->lfRange && (!endp->bFound || dist < endp->lfDist)) {
            endp->vEndPos = near;
            endp->lfDist = dist;
            endp->bFound = true;
        }
    });
}

// The box grows in world coordinates. min and max must already hold a starting box.
bool KytSectionConts::CheckSection(KytLink* link, WqVector3D& min, WqVector3D& max)
{
    bool any = false;
    ForEachSegment(link, [&](const WqVector3D& a, const WqVector3D& b, uint16_t) {
        Grow(min, max, link->mech.GetAbsPos(a));
        Grow(min, max, link->mech.GetAbsPos(b));
        any = true;
    });
    return any;
}

// With single set, PreDraw runs first, as it does in Draw before a walk. The recursion comes
// before || any so it runs even after a hit. Only KYT_LINK_PART links add to the box.
bool KytSectionConts::CheckBoundinBox(KytLink* link, WqVector3D& min, WqVector3D& max,
                                      bool single)
{
    if (single)
        PreDraw();
    bool any = false;
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!l->IsVisible())
            continue;
        if (l->nType == KYT_LINK_PART && l->pShape && IsCut(l) && CheckSection(l, min, max))
            any = true;
        if (KytLink* child = l->GetChild())
            any = CheckBoundinBox(child, min, max, false) || any;
    }
    return any;
}

// ---------------------------------------------------------------------------------------------
// Printing

void KytSectionConts::Print(KytLink* root)
{
    // No culling is applied here: every visible part in the tree is tested for a cut. The root's
    // direct children are walked here, and deeper levels go through PrintLink.
    if (!root || !root->IsVisible())
        return;
    PrintSingleLink(root);
    for (KytLink* child = root->GetChild(); child; child = child->GetNext()) {
        if (!child->IsVisible())
            continue;
        PrintSingleLink(child);
        if (KytLink* grandchild = child->GetChild())
            PrintLink(grandchild, false, false);
    }
}

void KytSectionConts::PrintLink(KytLink* link, bool flag, bool single)
{
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!l->IsVisible())
            continue;
        PrintSingleLink(l);
        if (KytLink* child = l->GetChild())
            PrintLink(child, flag, false);
    }
}

// Returns true for any part that has a shape, cut or not.
bool KytSectionConts::PrintSingleLink(KytLink* link)
{
    if (link->nType != KYT_LINK_PART || !link->pShape)
        return false;
    if (IsCut(link))
        PrintSectionLine(link);
    return true;
}

void KytSectionConts::PrintSectionLine(KytLink* link)
{
    ForEachSegment(link, [&](const WqVector3D& a, const WqVector3D& b, uint16_t) {
        PrintPutLine(link->mech.GetAbsPos(a), link->mech.GetAbsPos(b));
    });
}

// k scales window units to the print rectangle, by the ratio of their widths as PrintScale reports
// it. Window y grows upward and device y grows downward, hence the subtraction from the bottom. A
// segment that falls onto one device point is skipped. The pen and raster op are put back
// afterwards.
void KytSectionConts::PrintPutLine(const WqVector3D& a, const WqVector3D& b)
{
    if (!pPrintDC)
        return;
    double k = 0.0;
    if (!PrintScale(rcPrint.Width(), rcView.Width(), k))
        return;
    // An end behind the eye has no place on the page (its window place is a mirror image).
    if (!aux_window::InFront(a, modelM, projM) || !aux_window::InFront(b, modelM, projM))
        return;
    double ax, ay, az, bx, by, bz;
    gluProject(a.x, a.y, a.z, modelM, projM, viewP, &ax, &ay, &az);
    gluProject(b.x, b.y, b.z, modelM, projM, viewP, &bx, &by, &bz);
    const int x1 = rcPrint.left + aux_window::WindowInt(k * ax);
    const int y1 = rcPrint.bottom - aux_window::WindowInt(k * ay);
    const int x2 = rcPrint.left + aux_window::WindowInt(k * bx);
    const int y2 = rcPrint.bottom - aux_window::WindowInt(k * by);
    if (x1 == x2 && y1 == y2)
        return;
    const int oldRop = pPrintDC->SetROP2(R2_COPYPEN);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = pPrintDC->SelectObject(&pen);
    pPrintDC->MoveTo(x1, y1);
    pPrintDC->LineTo(x2, y2);
    pPrintDC->SelectObject(oldPen);
    pPrintDC->SetROP2(oldRop);
}
