/*
 * Measures and draws the distance between two picked points, or from a picked point to a part's
 * datum plane. A measurement starts with one pick: a part link, a point in that part's frame and,
 * optionally, the ends of a picked edge. SetPair adds the second pick, computes the world ends,
 * the distance and its text, and sets nPairState to 1, which switches Draw from DrawPoint to the
 * full dimension. Each Draw that passes IsDraw recomputes the world ends through GetPoints2, so
 * vFirstEnd and vBalloonPos follow the parts; GetWindowPos, DrawGDI, Pick and Dragging then read
 * those ends with the matrices kept in modelM, projM and viewP. Arrowheads and the datum disk need
 * the quadric that Create makes, and are skipped without one.
 */
#include "scene/annotation/AuxMeasure2Point.h"
#include "scene/annotation/AuxWindowGeometry.h"

#include "platform/kernel/WqMatrix33D.h"
#include "scene/view/KernelLinks.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "scene/view/KytSelectGl.h"

using namespace kyt_links;

namespace {
// Threshold for squared lengths: a vector whose squared length is not above it counts as zero, in
// Distance and in the arrowhead and disk tests.
constexpr double kTiny = 2.220446e-16;
// Threshold on the squared length of the measured line in MoveEndPos: below it the two picks
// nearly coincide and the offset is not projected.
constexpr double kEps = 1.1920929e-7;

// Walks from the link up through Parent until null, and returns true as soon as any link on the
// way carries the target mark.
bool MarkedOnParentChain(const KytLink* link)
{
    for (const KytLink* l = link; l; l = Parent(l))
        if (HasTargetMark(l))
            return true;
    return false;
}

// Depth-first search over first and each of its siblings, recursing into each one's children, and
// returns true on the first marked link found. The recursion goes as deep as the tree does.
bool MarkedInSubtree(const KytLink* first)
{
    for (const KytLink* l = first; l; l = NextSibling(l))
        if (HasTargetMark(l) || MarkedInSubtree(FirstChild(l)))
            return true;
    return false;
}

// The show-target test of a part: the mark on itself or a parent, or below a datum link.
bool Marked(const KytLink* link)
{
    if (!link)
        return false;
    if (MarkedOnParentChain(link))
        return true;
    // Only a link of type 256 also counts marks on links below it; for any other type the parent
    // chain alone decides.
    return LinkType(link) == 256 && MarkedInSubtree(FirstChild(link));
}

// Placement of a rotation and an origin as a GL matrix.
void MultFrame(const WqMatrix33D& m, const WqVector3D& origin)
{
    // Writes m in column-major order, element (i, j) at j*4+i, so GL applies m itself rather than
    // its transpose, and the origin fills the translation column. With m the identity and origin
    // (1, 2, 3), the local origin lands on (1, 2, 3).
    double gl[16] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            gl[j * 4 + i] = m.m[i][j];
    gl[12] = origin.x;
    gl[13] = origin.y;
    gl[14] = origin.z;
    gl[15] = 1.0;
    glMultMatrixd(gl);
}

// Length of a difference, 0 when its square is not above 2.220446e-16; without overflow for
// far-apart points, so that a huge distance still has its value and text.
double Distance(const WqVector3D& d)
{
    // The three-argument hypot avoids squaring the components; for d = (3, 4, 0) it gives 5. A
    // huge l makes l*l infinite, which still passes the test, so the length is kept.
    const double l = std::hypot(d.x, d.y, d.z);
    return l * l > kTiny ? l : 0.0;
}

void Segment(const WqVector3D& a, const WqVector3D& b)
{
    KytOgl::Vertex3(a);
    KytOgl::Vertex3(b);
}

// Draws a picked edge in the current matrix, so the caller must load the part's placement first.
// Nothing is drawn when either vertex is missing, as for a datum measurement, which passes none.
void EdgeSegment(const float* start, const float* end)
{
    if (!start || !end)
        return;
    KytSelectGl::Begin(GL_LINES);
    KytSelectGl::Vertex3fv(start);
    KytSelectGl::Vertex3fv(end);
    KytSelectGl::End();
}

// A line in window pixels through GDI. Under R2_NOT, drawing the same segment twice restores the
// pixels, and DragFeedback relies on that for erasing.
void WindowSegment(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

AuxMeasure2Point::AuxMeasure2Point() = default;

// The first pick: the point stays in the link's own frame, and the edge vertices fill slot 0,
// leaving slot 1 for SetPair.
AuxMeasure2Point::AuxMeasure2Point(unsigned int id, KytLink* link, WqVector3D& point,
                                   float* edgeStart, float* edgeEnd)
    : AuxAnnotate(id, link), vFirstPoint(point)
{
    pEdgeStart[0] = edgeStart;
    pEdgeEnd[0] = edgeEnd;
}

// With a null source the own fields keep their defaults.
AuxMeasure2Point::AuxMeasure2Point(const AuxMeasure2Point* source) : AuxAnnotate(source)
{
    if (source)
        CopyOwn(*source);
}

AuxMeasure2Point::AuxMeasure2Point(const AuxMeasure2Point& other) : AuxAnnotate(other)
{
    CopyOwn(other);
}

// Self-assignment is skipped; otherwise base fields are assigned first, then the own ones.
AuxMeasure2Point& AuxMeasure2Point::operator=(const AuxMeasure2Point& other)
{
    if (this != &other) {
        AuxAnnotate::operator=(other);
        CopyOwn(other);
    }
    return *this;
}

// Every own field but the quadric, which stays with the object that made it.
void AuxMeasure2Point::CopyOwn(const AuxMeasure2Point& o)
{
    // The pointers are copied as they are, so the links and edge vertex arrays are shared with the
    // source, not duplicated. pQuadric is not touched, so an assigned-to object keeps its own.
    pSecondLink = o.pSecondLink;
    vFirstPoint = o.vFirstPoint;
    vEndPos = o.vEndPos;
    vFirstEnd = o.vFirstEnd;
    dDistance = o.dDistance;
    nPairState = o.nPairState;
    // Copies the whole buffer, including the bytes after the terminator.
    std::memcpy(szDistance, o.szDistance, sizeof szDistance);
    fMarkSize = o.fMarkSize;
    for (int i = 0; i < 2; ++i) {
        pEdgeStart[i] = o.pEdgeStart[i];
        pEdgeEnd[i] = o.pEdgeEnd[i];
    }
}

AuxMeasure2Point::~AuxMeasure2Point()
{
    // A quadric is plain memory: freeing it needs no context.
    if (pQuadric)
        gluDeleteQuadric(pQuadric);
}

// Clearing the pointer keeps the destructor from freeing the quadric a second time.
void AuxMeasure2Point::Destroy()
{
    AuxAnnotate::Destroy();
    if (pQuadric) {
        gluDeleteQuadric(pQuadric);
        pQuadric = nullptr;
    }
}

// An existing quadric is kept, so repeated calls make only one. Without a scene the mark size
// stays as it was.
void AuxMeasure2Point::Create(KytScene* scene)
{
    if (!pQuadric)
        pQuadric = gluNewQuadric();
    if (scene)
        FitView(scene->GetViewPort());
}

// Sets the cap on arrow and disk radii to 3% of the view radius; a radius of 500 gives 15. A null
// viewport changes nothing.
void AuxMeasure2Point::FitView(const KytViewPort* viewport)
{
    if (viewport)
        fMarkSize = static_cast<float>(viewport->GetViewRadius() * 0.03);
}

// The copy has no quadric until Create is called on it; until then its arrowheads are skipped.
KytAuxContents* AuxMeasure2Point::Duplicate()
{
    return new AuxMeasure2Point(this);
}

// ---------------------------------------------------------------------------------------------
// State

bool AuxMeasure2Point::PassesTargetMode() const
{
    // Either link may pass; Marked is false for a null link.
    return Marked(pTargetLink) || Marked(pSecondLink);
}

bool AuxMeasure2Point::IsDraw() const
{
    // The checks run in order: the show-target filter, the base draw flag and a finished pair
    // (nPairState above 0), then both links present and visible in their layer, and last bSubDraw.
    if (KytScene::bShowTargetLink && !PassesTargetMode())
        return false;
    if (!KytContents::IsDraw() || nPairState <= 0)
        return false;
    if (!pTargetLink || !IsVisibleInLayer(pTargetLink))
        return false;
    return pSecondLink && IsVisibleInLayer(pSecondLink) && bSubDraw;
}

WqVector3D AuxMeasure2Point::GetFirstPoint()
{
    return vFirstPoint;
}

KytLink* AuxMeasure2Point::GetSecondLink() const
{
    return pSecondLink;
}

void AuxMeasure2Point::SetEndPos(const WqVector3D& pos)
{
    vEndPos = pos;
}

void AuxMeasure2Point::GetEndPos(WqVector3D& out) const
{
    out = vEndPos;
}

// The dynamic_cast also accepts an AuxMeasureDatumPoint, since it derives from this class. Only
// the offset is taken.
bool AuxMeasure2Point::CopyEndPos(const AuxAnnotate* other)
{
    const auto* source = dynamic_cast<const AuxMeasure2Point*>(other);
    if (!source)
        return false;
    vEndPos = source->vEndPos;
    return true;
}

WqVector3D AuxMeasure2Point::World(const KytLink* link, const WqVector3D& p)
{
    // With a null link the point is returned unchanged, treated as already in world coordinates.
    return link ? WorldPlacement(link).GetAbsPos(p) : p;
}

// ---------------------------------------------------------------------------------------------
// Measuring

double AuxMeasure2Point::SetPair(KytLink* link, WqVector3D& point, float* edgeStart,
                                 float* edgeEnd)
{
    // Without both parts there is nothing to measure between.
    if (!link || !pTargetLink)
        return 0.0;
    // The second pick's edge vertices go into slot 1, which is drawn under the second part's
    // placement.
    pEdgeStart[1] = edgeStart;
    pEdgeEnd[1] = edgeEnd;
    pSecondLink = link;
    vSecondPoint = point;
    // The world picks land in vFirstEnd and vBalloonPos without the offset. The returned distance
    // is dropped, because CalcDistance measures those two ends next; since both ends later get the
    // same offset, the distance stays that of the picks.
    GetPoints(vFirstPoint, vSecondPoint, vFirstEnd, vBalloonPos);
    // CalcDistance reformats only when the value differs from dDistance, which starts at 0.
    CalcDistance();
    nPairState = 1;
    return dDistance;
}

double AuxMeasure2Point::GetPoints(const WqVector3D& first, const WqVector3D& second,
                                   WqVector3D& worldFirst, WqVector3D& worldSecond)
{
    // With either link missing, the outputs are left untouched.
    if (!pTargetLink || !pSecondLink)
        return 0.0;
    worldFirst = World(pTargetLink, first);
    worldSecond = World(pSecondLink, second);
    return Distance(worldSecond - worldFirst);
}

void AuxMeasure2Point::GetPoints2(WqVector3D& firstWorld, WqVector3D& secondWorld,
                                  WqVector3D& firstEnd, WqVector3D& secondEnd)
{
    firstWorld = World(pTargetLink, vFirstPoint);
    secondWorld = World(pSecondLink, vSecondPoint);
    // Both ends move by one offset, so the dimension line is parallel to the line between the
    // picks and just as long. Picks at (0,0,0) and (10,0,0) with offset (0,5,0) give a line from
    // (0,5,0) to (10,5,0).
    firstEnd = firstWorld + vEndPos;
    secondEnd = secondWorld + vEndPos;
}

void AuxMeasure2Point::FormatDistance(double distance)
{
    // snprintf returns the length it needed, so an n at or beyond the buffer size means the text
    // was cut. 1e40 needs 41 integer digits, more than 32 bytes hold, so it becomes "1.000000e+40
    // mm". A negative n is an output error and takes the same path.
    const int n = std::snprintf(szDistance, sizeof szDistance, "%.2lf mm", distance);
    if (n < 0 || n >= static_cast<int>(sizeof szDistance))
        std::snprintf(szDistance, sizeof szDistance, "%.6le mm", distance);
}

void AuxMeasure2Point::CalcDistance()
{
    const double l = Distance(vBalloonPos - vFirstEnd);
    // Exact comparison: an unchanged distance leaves the text as it is, so no formatting is done
    // on each frame.
    if (l == dDistance)
        return;
    dDistance = l;
    FormatDistance(l);
}

bool AuxMeasure2Point::MoveEndPos(const WqVector3D& delta, bool keepPerpendicular)
{
    vEndPos += delta;
    if (keepPerpendicular) {
        // d is the measured line in world coordinates, and the whole offset, not only the delta,
        // loses its component along d. With d = (10, 0, 0) and vEndPos (3, 4, 0): d·vEndPos = 30
        // and d2 = 100, so (3, 0, 0) is removed, leaving (0, 4, 0).
        const WqVector3D d = World(pSecondLink, vSecondPoint) - World(pTargetLink, vFirstPoint);
        const double d2 = d.Length2();
        // When the picks nearly coincide there is no line to project onto, and the moved offset is
        // kept as it is. The method returns true in every case.
        if (d2 > kEps)
            vEndPos -= d * (d.Dot(vEndPos) / d2);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void AuxMeasure2Point::DrawPoint()
{
    // Without a first part nothing is drawn. The attribute push restores the depth test, lighting
    // and point size on the way out.
    if (!pTargetLink)
        return;
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glPointSize(5.0f);
    glPushMatrix();
    // The edge and the first pick are in the target part's own frame, so they are drawn under its
    // placement.
    KytOgl::MultMatrix(WorldPlacement(pTargetLink));
    glColor3f(0.0f, 1.0f, 1.0f);
    EdgeSegment(pEdgeStart[0], pEdgeEnd[0]);
    glColor3f(0.9f, 0.9f, 0.0f);
    KytSelectGl::Begin(GL_POINTS);
    KytOgl::Vertex3(vFirstPoint);
    KytSelectGl::End();
    if (pSecondLink) {
        // A second pick on the same part reuses the loaded placement. Otherwise the matrix is
        // reset to the one pushed, and the second part's placement is loaded.
        if (pSecondLink != pTargetLink) {
            glPopMatrix();
            glPushMatrix();
            KytOgl::MultMatrix(WorldPlacement(pSecondLink));
        }
        EdgeSegment(pEdgeStart[1], pEdgeEnd[1]);
        KytSelectGl::Begin(GL_POINTS);
        KytOgl::Vertex3(vSecondPoint);
        KytSelectGl::End();
    }
    glPopMatrix();
    glPopAttrib();
}

void AuxMeasure2Point::Draw()
{
    // Before the second pick, the picks show through DrawPoint without the IsDraw test.
    if (nPairState == 0) {
        DrawPoint();
        return;
    }
    if (!IsDraw())
        return;
    WqVector3D a, b;
    // Rewrites vFirstEnd and vBalloonPos from the current placements on each frame, so the
    // dimension follows moving parts, and the label code reads these ends.
    GetPoints2(a, b, vFirstEnd, vBalloonPos);
    // The extension lines reach 6% past the dimension line: an offset of length 10 gives extension
    // lines of length 10.6 from each pick.
    const WqVector3D e1 = a + (vFirstEnd - a) * 1.06;
    const WqVector3D e2 = b + (vBalloonPos - b) * 1.06;

    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_POINT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor3f(0.6f, 0.6f, 0.6f);
    KytSelectGl::Begin(GL_LINES);
    // Draws, in one GL_LINES batch of three segments, the extension from the first pick, the
    // dimension line, and the extension back to the second pick.
    Segment(a, e1);
    Segment(vFirstEnd, vBalloonPos);
    Segment(e2, b);
    KytSelectGl::End();
    glPointSize(5.0f);
    glColor3f(0.9f, 0.9f, 0.0f);
    KytSelectGl::Begin(GL_POINTS);
    KytOgl::Vertex3(a);
    KytOgl::Vertex3(b);
    KytSelectGl::End();
    // Draws the picked edges, each under its part's placement, as in DrawPoint.
    if (pTargetLink) {
        glColor3f(0.0f, 1.0f, 1.0f);
        glPushMatrix();
        KytOgl::MultMatrix(WorldPlacement(pTargetLink));
        EdgeSegment(pEdgeStart[0], pEdgeEnd[0]);
        if (pSecondLink && pSecondLink != pTargetLink) {
            glPopMatrix();
            glPushMatrix();
            KytOgl::MultMatrix(WorldPlacement(pSecondLink));
        }
        EdgeSegment(pEdgeStart[1], pEdgeEnd[1]);
        glPopMatrix();
    }
    glPopAttrib();

    // Arrowheads: cones with their tips on the dimension line's ends.
    const WqVector3D d = vFirstEnd - vBalloonPos;
    // d points from the second end to the first, so u below is the first arrowhead's direction.
    const double l2 = d.Length2();
    if (!(l2 > kTiny) || !pQuadric)
        return;
    const double l = std::sqrt(l2);
    const WqVector3D u = d * (1.0 / l);
    // The cone radius is an eighth of the line length, capped by fMarkSize, and the cone is three
    // radii long. l = 40 with fMarkSize 15 gives r = 5 and h = 15; l = 400 gives r = 15 and h =
    // 45.
    const double r = std::min(l * 0.125, static_cast<double>(fMarkSize));
    const double h = 3.0 * r;
    WqMatrix33D m;
    // The cone is built along its local z axis, so m has to orient that axis along u; without such
    // a frame no arrowhead is drawn.
    if (!MakeMatrixZ(u, m))
        return;
    const float cyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, cyan);
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    gluQuadricOrientation(pQuadric, GLU_OUTSIDE);
    glPushMatrix();
    // The base sits h back from the first end along the line, and the zero top radius sits h
    // further along local z, so the tip lands on vFirstEnd, pointing outward.
    MultFrame(m, vFirstEnd - u * h);
    KytSelectGl::Cylinder(pQuadric, r, 0.0, h, 10, 10);
    glPopMatrix();
    WqMatrix33D back;
    // The mirror image: axis -u, base h inside from the second end, tip on vBalloonPos.
    if (MakeMatrixZ(-u, back)) {
        glPushMatrix();
        MultFrame(back, vBalloonPos + u * h);
        KytSelectGl::Cylinder(pQuadric, r, 0.0, h, 10, 10);
        glPopMatrix();
    }
    glPopAttrib();
}

// ---------------------------------------------------------------------------------------------
// Label, pick and drag

bool AuxMeasure2Point::GetWindowPos(HDC dc, int& x, int& y, SIZE* size)
{
    // Projects both line ends with the matrices last stored in modelM, projM and viewP, not with
    // the current GL state.
    double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
    gluProject(vFirstEnd.x, vFirstEnd.y, vFirstEnd.z, modelM, projM, viewP, &ax, &ay, &az);
    gluProject(vBalloonPos.x, vBalloonPos.y, vBalloonPos.z, modelM, projM, viewP, &bx, &by, &bz);
    x = aux_window::WindowInt((ax + bx) / 2.0);
    // GL window y grows upward and GDI y downward: in a viewport 600 high, a GL y of 100 becomes
    // 500.
    y = viewP[3] - aux_window::WindowInt((ay + by) / 2.0);
    SIZE local{};
    // The extent runs over the terminating zero too, as the balloons' does.
    GetTextExtentPoint32A(dc, szDistance, static_cast<int>(std::strlen(szDistance)) + 1,
                          size ? size : &local);
    // The label sits between two projected points: with either behind the eye, the middle is
    // no place in the window.
    return aux_window::InFront(vFirstEnd, modelM, projM) && aux_window::InFront(vBalloonPos, modelM, projM);
}

void AuxMeasure2Point::DrawGDI(KytOgl* ogl)
{
    if (!ogl || !IsDraw())
        return;
    // The distance is recomputed from the ends the last Draw wrote only when the picks lie on
    // different parts.
    if (pTargetLink != pSecondLink)
        CalcDistance();
    HDC dc = ogl->GetHdc();
    int x = 0, y = 0;
    SIZE size{};
    // The label shows only when both ends are in front of the eye.
    if (!GetWindowPos(dc, x, y, &size))
        return;
    const COLORREF text = SetTextColor(dc, 0xFFFFFF);
    const COLORREF back = SetBkColor(dc, bPicked ? 0x00009B : 0x009B00);
    // The text is centred on x, with its bottom at y, just above the line's middle.
    TextOutA(dc, x - size.cx / 2, y - size.cy, szDistance,
             static_cast<int>(std::strlen(szDistance)));
    SetBkColor(dc, back);
    SetTextColor(dc, text);
}

bool AuxMeasure2Point::Pick(KytOgl* ogl, int px, int py)
{
    if (!ogl || !IsDraw())
        return false;
    // The hit box runs from x - cx to x + cx and from y - cy to y. With cx 60, cy 16 and the
    // anchor at (300, 200), it covers 240..360 by 184..200.
    int x = 0, y = 0;
    SIZE size{};
    if (!GetWindowPos(ogl->GetHdc(), x, y, &size))
        return false;
    // The box is twice the label's width, as the host has always had it.
    return x - size.cx <= px && px <= x + size.cx && y - size.cy <= py && py <= y;
}

// Feedback of a drag: the two window segments in ends[0]-ends[1] and ends[2]-ends[3] (world)
// and the label, drawn inverted over the frame and erased at the next call.
void AuxMeasure2Point::DragFeedback(KytOgl* ogl, const WqVector3D* ends, bool recalc)
{
    // The GL context must be current before the matrices below are read.
    if (!ogl || !IsDraw() || !ogl->MakeCurrent())
        return;
    HFONT previousFont = ogl->ChangeFont(&MsgFont);
    // Stores this frame's matrices so that GetWindowPos and Get2D project with the view now on
    // screen.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelM);
    glGetDoublev(GL_PROJECTION_MATRIX, projM);
    glGetIntegerv(GL_VIEWPORT, viewP);
    if (recalc)
        CalcDistance();
    HDC dc = ogl->GetHdc();
    // R2_NOT inverts the pixels under each segment, so drawing a segment again takes it away.
    const int rop = SetROP2(dc, R2_NOT);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x9A9A9A);
    HGDIOBJ previousPen = quor::wgl::SelectObject(dc, pen);
    bool restored = false;
    // A saved background means the previous call left feedback on screen. Its segments are
    // inverted again and the label area is restored before anything new is drawn.
    if (hBackBitmap) {
        WindowSegment(dc, anLineX[0], anLineY[0], anLineX[1], anLineY[1]);
        WindowSegment(dc, anLineX[2], anLineY[2], anLineX[3], anLineY[3]);
        RestoreBackground(dc);
        restored = true;
    }
    int x = 0, y = 0;
    SIZE size{};
    const bool shown = GetWindowPos(dc, x, y, &size);
    // The label box as left, top, width and height. Its background is saved before drawing so that
    // the next call can restore it.
    rcBack[0] = x - size.cx / 2;
    rcBack[1] = y - size.cy;
    rcBack[2] = size.cx;
    rcBack[3] = size.cy;
    CaptureBackground(dc, rcBack[0], rcBack[1], rcBack[2], rcBack[3]);
    // Only a call that found a saved background draws. The first call of a drag only captures the
    // background, so feedback appears from the second call on.
    if (restored) {
        bool front[4];
        for (int i = 0; i < 4; ++i)
            front[i] = Get2D(ends[i], anLineX[i], anLineY[i]);
        // A segment with an end behind the eye has no place in the window: it is kept empty,
        // so that neither this call nor the next one's erasing draws it.
        for (int i = 0; i < 4; i += 2) {
            if (!front[i] || !front[i + 1]) {
                anLineX[i + 1] = anLineX[i];
                anLineY[i + 1] = anLineY[i];
            }
        }
        WindowSegment(dc, anLineX[0], anLineY[0], anLineX[1], anLineY[1]);
        WindowSegment(dc, anLineX[2], anLineY[2], anLineX[3], anLineY[3]);
        // The raster mode is for the segments: the label is drawn as it is.
        SetROP2(dc, rop);
        if (shown) {
            const COLORREF text = SetTextColor(dc, 0xFFFFFF);
            const COLORREF back = SetBkColor(dc, 0x0080FF);
            TextOutA(dc, rcBack[0], rcBack[1], szDistance,
                     static_cast<int>(std::strlen(szDistance)));
            SetBkColor(dc, back);
            SetTextColor(dc, text);
        }
    }
    // The old pen goes back into the DC before ours is deleted. The raster mode is restored here
    // as well, for the path that drew nothing.
    quor::wgl::SelectObject(dc, previousPen);
    DeleteObject(pen);
    SetROP2(dc, rop);
    if (previousFont)
        ogl->SelectObject(previousFont);
}

void AuxMeasure2Point::Dragging(KytOgl* ogl)
{
    if (!ogl || !IsDraw())
        return;
    WqVector3D a, b;
    GetPoints2(a, b, vFirstEnd, vBalloonPos);
    // The window feedback covers the two extension lines, from each pick to 6% past the line's end
    // as in Draw; the dimension line itself is not drawn during a drag.
    const WqVector3D ends[4] = {a, a + (vFirstEnd - a) * 1.06, b + (vBalloonPos - b) * 1.06, b};
    // The distance is recomputed only for picks on different parts, as in DrawGDI.
    DragFeedback(ogl, ends, pTargetLink != pSecondLink);
}

// ---------------------------------------------------------------------------------------------
// Datum point

AuxMeasureDatumPoint::AuxMeasureDatumPoint(unsigned int id, KytLink* link, WqVector3D& point)
    : AuxMeasure2Point(id, link, point, nullptr, nullptr)
{
}

AuxMeasureDatumPoint::AuxMeasureDatumPoint(const AuxMeasureDatumPoint* source)
    : AuxMeasure2Point(source)
{
}

KytAuxContents* AuxMeasureDatumPoint::Duplicate()
{
    return new AuxMeasureDatumPoint(this);
}

WqVector3D AuxMeasureDatumPoint::DatumNormal() const
{
    // The z axis is the rotation applied to (0, 0, 1), the third column of mRot; without a first
    // part it is the zero vector.
    return pTargetLink ? WorldPlacement(pTargetLink).mRot.Multi({0, 0, 1}) : WqVector3D();
}

WqVector3D AuxMeasureDatumPoint::DatumOrigin() const
{
    // The plane passes through the first part's origin; without a first part this is the zero
    // vector.
    return pTargetLink ? WorldPlacement(pTargetLink).vPos : WqVector3D();
}

WqVector3D AuxMeasureDatumPoint::FootOnDatum(const WqVector3D& p) const
{
    const WqVector3D n = DatumNormal();
    // Moves p along n by its signed distance from the plane, without dividing by n's length, so
    // the result is the foot only for a unit-length n. With n = (0, 0, 1), origin (0, 0, 5) and p
    // = (1, 2, 8): n·o = 5 and n·p = 8, so the foot is (1, 2, 5).
    return p + n * (n.Dot(DatumOrigin()) - n.Dot(p));
}

double AuxMeasureDatumPoint::SetPair(KytLink* link, WqVector3D& point)
{
    if (!link || !pTargetLink)
        return 0.0;
    pSecondLink = link;
    vSecondPoint = point;
    // The offset starts along the plane's normal.
    vEndPos = DatumNormal();
    WqVector3D foot, world;
    // The distance here is between the world point and its foot, without a sign.
    const double distance = GetPoints(vFirstPoint, vSecondPoint, foot, world);
    dDistance = distance;
    FormatDistance(distance);
    nPairState = 1;
    // The label shows the side of the plane from the start, not only after a later draw.
    CalcDistance();
    return distance;
}

double AuxMeasureDatumPoint::GetPoints(const WqVector3D& first, const WqVector3D& second,
                                       WqVector3D& foot, WqVector3D& worldSecond)
{
    // Before the datum pick there is no second link, so the points are used as given and the foot
    // is the first pick.
    if (pSecondLink) {
        worldSecond = World(pSecondLink, second);
        foot = FootOnDatum(worldSecond);
    } else {
        foot = first;
        worldSecond = second;
    }
    return Distance(worldSecond - foot);
}

void AuxMeasureDatumPoint::GetPoints2(WqVector3D& firstWorld, WqVector3D& secondWorld,
                                      WqVector3D& firstEnd, WqVector3D& secondEnd)
{
    // The dimension line runs from the offset end of the point to its foot on the plane, so it
    // stays perpendicular to the plane wherever the offset moves.
    secondWorld = World(pSecondLink, vSecondPoint);
    secondEnd = secondWorld + vEndPos;
    firstWorld = firstEnd = FootOnDatum(secondEnd);
}

void AuxMeasureDatumPoint::CalcDistance()
{
    // Without a first part there is no plane, and the value and text stay as they were.
    if (!pTargetLink)
        return;
    WqVector3D p = vSecondPoint, f = vFirstPoint;
    if (pSecondLink) {
        p = World(pSecondLink, vSecondPoint);
        f = FootOnDatum(p);
    }
    double d = Distance(p - f);
    // The distance is negative when the point lies on the side opposite the normal. With n = (0,
    // 0, 1), the origin at z = 5 and a point at z = 2, p - f = (0, 0, -3), giving -3 and "-3.00
    // mm".
    if ((p - f).Dot(DatumNormal()) < 0.0)
        d = -d;
    if (d == dDistance)
        return;
    dDistance = d;
    FormatDistance(d);
}

bool AuxMeasureDatumPoint::MoveEndPos(const WqVector3D& delta, bool)
{
    const WqVector3D n = DatumNormal();
    const double n2 = n.Length2();
    // A zero normal leaves no plane to slide in: the offset is unchanged and false is returned.
    // keepPerpendicular is ignored.
    if (n2 < kTiny)
        return false;
    // Only the delta's component along n is removed, so the offset slides within the plane: with n
    // = (0, 0, 1) and delta (1, 2, 3), (1, 2, 0) is added. Any normal part the offset already had,
    // such as the start value SetPair gives it, is kept.
    vEndPos += delta - n * (n.Dot(delta) / n2);
    return true;
}

void AuxMeasureDatumPoint::Scale(double factor)
{
    // Only the point is scaled; the offset, the first pick and the distance stay as they were.
    vSecondPoint *= factor;
}

void AuxMeasureDatumPoint::DrawPoint()
{
    WqVector3D foot, world;
    GetPoints(vFirstPoint, vSecondPoint, foot, world);
    // Before the datum pick the foot is the first pick, held in its part's frame.
    if (!pSecondLink)
        foot = World(pTargetLink, vFirstPoint);
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glPointSize(5.0f);
    glColor3f(0.9f, 0.9f, 0.0f);
    KytSelectGl::Begin(GL_POINTS);
    KytOgl::Vertex3(foot);
    KytSelectGl::End();
    glPopAttrib();
}

void AuxMeasureDatumPoint::Draw()
{
    if (nPairState == 0) {
        DrawPoint();
        return;
    }
    if (!IsDraw())
        return;
    WqVector3D onPlane, b;
    GetPoints2(onPlane, b, vFirstEnd, vBalloonPos);
    // GL_LINE_BIT takes the stipple state back with the rest on pop.
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    KytSelectGl::Begin(GL_LINES);
    // A solid dimension line from the plane to the offset end, then a stippled line from there to
    // the point.
    Segment(vFirstEnd, vBalloonPos);
    KytSelectGl::End();
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x1111);
    glColor3f(0.6f, 0.6f, 0.6f);
    KytSelectGl::Begin(GL_LINES);
    Segment(vBalloonPos, b);
    KytSelectGl::End();
    glPointSize(5.0f);
    glColor3f(0.9f, 0.9f, 0.0f);
    KytSelectGl::Begin(GL_POINTS);
    KytOgl::Vertex3(b);
    KytSelectGl::End();
    glPopAttrib();

    // The disk on the datum plane where the dimension line starts.
    const WqVector3D v = vFirstEnd - vBalloonPos;
    // v points from the offset end down to the plane, and the disk's normal lies along it.
    const double l2 = v.Length2();
    if (!(l2 > kTiny) || !pQuadric)
        return;
    const double l = std::sqrt(l2);
    // The disk radius is a twentieth of the line length, capped by fMarkSize: l = 100 with
    // fMarkSize 15 gives 5.
    const double r = std::min(l * 0.05, static_cast<double>(fMarkSize));
    WqMatrix33D m;
    if (!MakeMatrixZ(v * (1.0 / l), m))
        return;
    const float cyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, cyan);
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPushMatrix();
    // The disk is centred on vFirstEnd, the foot on the plane.
    MultFrame(m, vFirstEnd);
    KytSelectGl::Disk(pQuadric, 0.0, r, 10, 10);
    glPopMatrix();
    glPopAttrib();
}

void AuxMeasureDatumPoint::Dragging(KytOgl* ogl)
{
    if (!ogl || !IsDraw())
        return;
    WqVector3D onPlane, b;
    GetPoints2(onPlane, b, vFirstEnd, vBalloonPos);
    // The feedback segments are the dimension line from the plane to the offset end, and the line
    // from there to the point. The label text is not recomputed.
    const WqVector3D ends[4] = {vFirstEnd, vBalloonPos, vBalloonPos, b};
    DragFeedback(ogl, ends, false);
}
