/*
 * Draws and hit-tests a design-review arrow whose start, end, colour, style and head settings live
 * in a lent record (pDRData). CalcCoordinate must run after the points or the view change: it
 * projects both ends with the current GL matrices, builds the head corners in window space and
 * turns them back into world points in avHead, which Draw and Pick read. Pick projects with the
 * class-wide modelM, projM and viewP, last filled by CalcCoordinate, and records in nDragMode
 * which part was hit. MoveCoordinate and MoveEndPos then move the start, the end or both by that
 * value. Arrows link into a chain through pNextDRArrow, walked by SearchArrow and extended by
 * Append.
 */
#include "scene/annotation/AuxDRArrow.h"

#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxWindowGeometry.h"
#include "scene/view/KernelLinks.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include "scene/view/KytSelectGl.h"

// Shared class counter; the default and (id, link) constructors take its next value as nNo.
int AuxDRArrow::nCounter = 0;
// One view for all arrows: whichever CalcCoordinate ran last decides the matrices every Pick
// projects with.
int AuxDRArrow::viewP[4] = {0, 0, 0, 0};
double AuxDRArrow::modelM[16] = {};
double AuxDRArrow::projM[16] = {};

AuxDRArrow::AuxDRArrow() : nNo(nCounter++) {}

// Starts with bSubDraw false when the link or any ancestor is hidden in its layer; the walk stops
// at the first hidden link.
AuxDRArrow::AuxDRArrow(unsigned int id, KytLink* link) : AuxTarget(id, link), nNo(nCounter++)
{
    for (KytLink* l = link; l; l = kyt_links::Parent(l)) {
        if (!kyt_links::IsVisibleInLayer(l)) {
            bSubDraw = false;
            break;
        }
    }
}

// Takes nNo from the source instead of a new counter value, so a duplicate carries the same
// number; bBackup keeps its false default and pNextDRArrow stays null.
AuxDRArrow::AuxDRArrow(const AuxDRArrow* source) : AuxTarget(source)
{
    if (source) {
        pDRData = source->pDRData;
        nNo = source->nNo;
        // A copy is a live object: it keeps the selection and geometry, never the backup mark.
        bPicked = source->bPicked;
        for (int i = 0; i < 4; ++i)
            avHead[i] = source->avHead[i];
        nDragMode = source->nDragMode;
    }
}

// A copy is in no review chain; an object assigned another keeps its own place in its chain.
AuxDRArrow::AuxDRArrow(const AuxDRArrow& other)
    : AuxTarget(other), pDRData(other.pDRData), bPicked(other.bPicked), bBackup(other.bBackup), nNo(other.nNo),
      nDragMode(other.nDragMode)
{
    std::copy(other.avHead, other.avHead + 4, avHead);
}

// pNextDRArrow is left as it was, and self-assignment does nothing.
AuxDRArrow& AuxDRArrow::operator=(const AuxDRArrow& other)
{
    if (this != &other) {
        AuxTarget::operator=(other);
        pDRData = other.pDRData;
        bPicked = other.bPicked;
        bBackup = other.bBackup;
        nNo = other.nNo;
        nDragMode = other.nDragMode;
        std::copy(other.avHead, other.avHead + 4, avHead);
    }
    return *this;
}

AuxDRArrow::~AuxDRArrow() = default;

KytAuxContents* AuxDRArrow::Duplicate()
{
    return new AuxDRArrow(this);
}

int AuxDRArrow::GetAuxType()
{
    return AUXTYPE_DR;
}

unsigned long AuxDRArrow::GetDRID() const
{
    return pDRData ? pDRData->ulDRKey : 0;
}

int AuxDRArrow::SetNo()
{
    nNo = nCounter++;
    return nNo;
}

AuxDRArrow* AuxDRArrow::SearchArrow(const KytDRArrowData* record)
{
    if (!record)
        return nullptr;
    for (AuxDRArrow* o = this; o; o = o->pNextDRArrow)
        if (o->pDRData && o->pDRData->ulKey == record->ulKey)
            return o;
    return nullptr;
}

// Same rules as the other review classes, but bit 0x04 of m_ulPRD_Item governs while review pages
// print.
bool AuxDRArrow::IsDraw() const
{
    if (!pDRData || !pDRData->bShow || !pDRData->bDRVisible || bBackup)
        return false;
    if (!AuxTarget::IsDraw())
        return false;
    if (KytScenes::m_bDRHTMLPrintingNow)
        return (KytScenes::m_ulPRD_Item & 0x04) != 0;
    return true;
}

AuxDRArrow* AuxDRArrow::DuplicateDRArrow()
{
    return static_cast<AuxDRArrow*>(Duplicate());
}

AuxDRArrow* AuxDRArrow::SearchArrow(int no)
{
    for (AuxDRArrow* o = this; o; o = o->pNextDRArrow)
        if (o->pDRData && o->pDRData->nNo == no)
            return o;
    return nullptr;
}

// Walks from this object to the chain's end on every call, so appending costs the chain's length.
// obj's own successors stay attached behind it, and obj must not already be in the chain, or the
// chain becomes a loop.
void AuxDRArrow::Append(AuxDRArrow* obj)
{
    AuxDRArrow* last = this;
    while (last->pNextDRArrow)
        last = last->pNextDRArrow;
    last->pNextDRArrow = obj;
}

// GetSecondLink is null for arrows, so only the target link is checked against `link`.
void AuxDRArrow::CheckVisual(KytLink* link)
{
    bSubDraw = aux_window::VisibleBelow(GetTargetLink(), GetSecondLink(), link);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// Open heads (the sides lean forward of the tip) list their two corners the other way round.
bool SwapsSides(int g)
{
    return (g > 0 && g < 90) || (g > 180 && g < 270) || (g > -180 && g < -90) ||
           (g > -360 && g < -270);
}

} // namespace

void AuxDRArrow::CalcCoordinate(KytScene* scene)
{
    // The window ends come from the scene's own matrices: without its context current there
    // are none to read.
    KytOgl* ogl = scene ? scene->GetOgl() : nullptr;
    if (!pDRData || !ogl || !ogl->MakeCurrent())
        return;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelM);
    glGetDoublev(GL_PROJECTION_MATRIX, projM);
    glGetIntegerv(GL_VIEWPORT, viewP);
    double sx, sy, ex, ey;
    const bool startFront = aux_window::Project(pDRData->vStart, modelM, projM, viewP, sx, sy);
    const bool endFront = aux_window::Project(pDRData->vEnd, modelM, projM, viewP, ex, ey);
    // An end behind the eye projects to a mirrored place: the shaft GL shows runs from the
    // other end towards a point of the shaft still in front, which gives the heads' direction
    // (the head at the end behind is not drawn).
    if (startFront != endFront) {
        const WqVector3D& front = startFront ? pDRData->vStart : pDRData->vEnd;
        const WqVector3D& behind = startFront ? pDRData->vEnd : pDRData->vStart;
        WqVector3D inside = front;
        for (double t = 0.5; t > 1e-12; t *= 0.5) {
            const WqVector3D p = front + (behind - front) * t;
            if (aux_window::InFront(p, modelM, projM)) {
                inside = p;
                break;
            }
        }
        double ix, iy;
        aux_window::Project(inside, modelM, projM, viewP, ix, iy);
        // The behind end's window point stands on the far side of the front end from it.
        (startFront ? ex : sx) = ix;
        (startFront ? ey : sy) = iy;
    }
    // theta is the shaft's window direction from start to end. The head angle is reduced by % 360,
    // so 390 becomes 30 while -30 stays -30. m, the corner distance, is head length plus line
    // width.
    const double theta = std::atan2(ey - sy, ex - sx);
    const int g = pDRData->nHeadAngle % 360;
    const double m = pDRData->nHeadLength + pDRData->nLineWidth;
    const double rad = kPi / 180.0;
    double hx[4], hy[4];
    // The start corners lie at theta±g, and the end corners at theta+180±g, pointing back along
    // the shaft. With theta 0, g 30, m 10, start (0,0) and end (100,0), this gives start corners
    // (8.66,5) and (8.66,-5) and end corners (91.34,-5) and (91.34,5), before the swap.
    const double angle[4] = {theta + g * rad, theta - g * rad, theta + (g + 180) * rad,
                             theta + (180 - g) * rad};
    for (int i = 0; i < 4; ++i) {
        const double bx = i < 2 ? sx : ex, by = i < 2 ? sy : ey;
        hx[i] = bx + m * std::cos(angle[i]);
        hy[i] = by + m * std::sin(angle[i]);
    }
    if (SwapsSides(g)) {
        std::swap(hx[0], hx[1]);
        std::swap(hy[0], hy[1]);
        std::swap(hx[2], hx[3]);
        std::swap(hy[2], hy[3]);
    }
    // Each corner goes back to a world point through the scene at the integer window position
    // WindowInt gives, so avHead matches only the view of this call.
    for (int i = 0; i < 4; ++i)
        avHead[i] = scene->Point2Vector(aux_window::WindowInt(hx[i]), aux_window::WindowInt(hy[i]));
}

// Setting one end and then recalculating keeps avHead from lagging behind the moved point.
void AuxDRArrow::MoveOrgCoordinate(KytScene* scene, const CPoint& point)
{
    if (!pDRData || !scene)
        return;
    pDRData->vStart = scene->Point2Vector(point.x, point.y);
    CalcCoordinate(scene);
}

void AuxDRArrow::MoveEndCoordinate(KytScene* scene, const CPoint& point)
{
    if (!pDRData || !scene)
        return;
    pDRData->vEnd = scene->Point2Vector(point.x, point.y);
    CalcCoordinate(scene);
}

// Modes outside 1 to 3, including 0 before any pick, change nothing.
void AuxDRArrow::MoveCoordinate(KytScene* scene, const CPoint& point)
{
    if (!pDRData || !scene || nDragMode < 1 || nDragMode > 3)
        return;
    const WqVector3D p = scene->Point2Vector(point.x, point.y);
    if (nDragMode == 1) {
        pDRData->vStart = p;
    } else if (nDragMode == 2) {
        pDRData->vEnd = p;
    } else {
        // The whole arrow moves by taking the point off both ends; hosts hand the point in
        // that form, so it stays as it is.
        pDRData->vStart = pDRData->vStart - p;
        pDRData->vEnd = pDRData->vEnd - p;
    }
    CalcCoordinate(scene);
}

// With nDragMode 0 nothing moves, yet true is returned.
bool AuxDRArrow::MoveEndPos(const WqVector3D& delta, bool)
{
    if (!pDRData)
        return false;
    if (nDragMode == 1 || nDragMode == 3)
        pDRData->vStart = pDRData->vStart + delta;
    if (nDragMode == 2 || nDragMode == 3)
        pDRData->vEnd = pDRData->vEnd + delta;
    return true;
}

bool AuxDRArrow::CopyEndPos(const AuxDRArrow* other)
{
    if (!pDRData || !other || !other->pDRData)
        return false;
    pDRData->vStart = other->pDRData->vStart;
    pDRData->vEnd = other->pDRData->vEnd;
    return true;
}

namespace {

void Vertex(const WqVector3D& v)
{
    KytSelectGl::Vertex3d(v.x, v.y, v.z);
}

void Colour(COLORREF c)
{
    // COLORREF holds red in the low byte, green in the next and blue in the third, so 0x0000FF
    // gives full red.
    glColor3f((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f);
}

} // namespace

// The shaft is drawn first with the record's width and stipple, with lighting and depth test off
// so it shows over parts. The heads follow with the stipple set solid, inside a second full
// attribute push matched by the second pop.
void AuxDRArrow::Draw()
{
    if (!IsDraw())
        return;
    const KytDRArrowData& d = *pDRData;
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(static_cast<float>(d.nLineWidth));
    glLineStipple(1, aux_window::LineStipple(d.nLineStyle));
    Colour(d.color);
    KytSelectGl::Begin(GL_LINE_STRIP);
    Vertex(d.vStart);
    Vertex(d.vEnd);
    KytSelectGl::End();

    // Head kind 1 is filled and then outlined by the lambda, kind 2 is a closed outline, and any
    // other kind is an open two-line head. nHeadPlace 0 puts a head at the start, 1 at the end and
    // 2 at both.
    const GLenum head = d.nHeadKind == 1 ? GL_TRIANGLES : d.nHeadKind == 2 ? GL_LINE_LOOP
                                                                           : GL_LINE_STRIP;
    glLineStipple(1, 0xFFFF);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_LINE_SMOOTH);
    Colour(d.color);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(static_cast<float>(d.nLineWidth));
    auto drawHead = [&](const WqVector3D& a, const WqVector3D& tip, const WqVector3D& b) {
        KytSelectGl::Begin(head);
        Vertex(a);
        Vertex(tip);
        Vertex(b);
        KytSelectGl::End();
        if (head == GL_TRIANGLES) {
            KytSelectGl::Begin(GL_LINE_LOOP);
            Vertex(a);
            Vertex(tip);
            Vertex(b);
            KytSelectGl::End();
        }
    };
    // A head stands at its end's place in the window, which an end behind the eye does not
    // have: GL would show its corners, kept in front, as a head on its own.
    double model[16], projection[16];
    // Read from the current GL state, not the class statics, so the in-front test matches the view
    // being drawn.
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    if ((d.nHeadPlace == 0 || d.nHeadPlace == 2) && aux_window::InFront(d.vStart, model, projection))
        drawHead(avHead[0], d.vStart, avHead[1]);
    if ((d.nHeadPlace == 1 || d.nHeadPlace == 2) && aux_window::InFront(d.vEnd, model, projection))
        drawHead(avHead[2], d.vEnd, avHead[3]);
    glPopAttrib();
    glPopAttrib();
}

// The result holds for the view of the last CalcCoordinate. When several parts match, the test
// order decides nDragMode: an end beats the shaft, and the shaft beats the heads. The tolerance t
// for a line width of 4 is 2+5 = 7 pixels.
bool AuxDRArrow::Pick(KytOgl*, int px, int py)
{
    if (!IsDraw())
        return false;
    const KytDRArrowData& d = *pDRData;
    // An end behind the eye has no place in the window: neither it, its head nor the shaft
    // between window points is picked.
    int sx, sy, ex, ey;
    const bool startFront = aux_window::ProjectInt(d.vStart, modelM, projM, viewP, sx, sy);
    const bool endFront = aux_window::ProjectInt(d.vEnd, modelM, projM, viewP, ex, ey);
    if (startFront && aux_window::PointDistance(sx, sy, px, py) <= 5.0) {
        nDragMode = 1;
        return true;
    }
    if (endFront && aux_window::PointDistance(ex, ey, px, py) <= 5.0) {
        nDragMode = 2;
        return true;
    }
    const double t = d.nLineWidth * 0.5 + 5.0;
    if (startFront && endFront && aux_window::NearSegment(sx, sy, ex, ey, px, py, t)) {
        nDragMode = 3;
        return true;
    }
    // Head kinds outside 0 to 2 are never hit. Kind 0 tests only the two sides from the tip, while
    // kinds 1 and 2 also test the base between the corners.
    auto headHit = [&](int tx, int ty, const WqVector3D& side1, const WqVector3D& side2) {
        if (d.nHeadKind < 0 || d.nHeadKind > 2)
            return false;
        int ax, ay, bx, by;
        aux_window::ProjectInt(side1, modelM, projM, viewP, ax, ay);
        aux_window::ProjectInt(side2, modelM, projM, viewP, bx, by);
        if (aux_window::NearSegment(tx, ty, ax, ay, px, py, t) ||
            aux_window::NearSegment(tx, ty, bx, by, px, py, t))
            return true;
        return d.nHeadKind != 0 && aux_window::NearSegment(ax, ay, bx, by, px, py, t);
    };
    if (startFront && (d.nHeadPlace == 0 || d.nHeadPlace == 2) && headHit(sx, sy, avHead[0], avHead[1])) {
        nDragMode = 1;
        return true;
    }
    if (endFront && (d.nHeadPlace == 1 || d.nHeadPlace == 2) && headHit(ex, ey, avHead[2], avHead[3])) {
        nDragMode = 2;
        return true;
    }
    return false;
}
