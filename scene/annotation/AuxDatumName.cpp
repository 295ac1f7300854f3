/*
 * Draws a datum name. Outline finds, for the target link's world placement and the bound scene's
 * camera, the centre and two half-axes of a square in the link's XY plane. DrawOutline draws that
 * square and records the corner where the name goes. DrawGDI and Pick then project that corner
 * into the window. The child form also draws the datum offset as a stippled line along the normal
 * and labels its middle. Draw has to run before DrawGDI or Pick, since those read the positions
 * Draw stores.
 */
#include "scene/annotation/AuxDatumName.h"

#include "scene/view/KernelLinks.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "scene/view/KytSelectGl.h"

namespace {

double Length(const WqVector3D& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

WqVector3D Scaled(const WqVector3D& v, double f)
{
    return {v.x * f, v.y * f, v.z * f};
}

double Dot(const WqVector3D& a, const WqVector3D& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

WqVector3D Cross(const WqVector3D& a, const WqVector3D& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v scaled to length s; when v is too short to have a direction, v times s.
WqVector3D ToLength(const WqVector3D& v, double s)
{
    const double len = Length(v);
    // Both the length and its square are tested, so a length whose square underflows also counts
    // as directionless.
    if (len <= DBL_EPSILON || len * len <= DBL_EPSILON)
        return Scaled(v, s);
    return Scaled(v, s / len);
}

} // namespace

AuxDatumName::AuxDatumName(const AuxDatumName* source) : AuxAnnotate(source)
{
    if (source) {
        vNamePos = source->vNamePos;
        Scene = source->Scene;
    }
}

KytAuxContents* AuxDatumName::Duplicate()
{
    return new AuxDatumName(this);
}

// A null scene keeps the binding from the previous Create.
void AuxDatumName::Create(KytScene* scene)
{
    if (scene)
        Scene.Bind(scene);
}

bool AuxDatumName::IsDraw() const
{
    // Needs the draw flag, a target link visible in its layer, and bSubDraw.
    return m_bDraw && pTargetLink && kyt_links::IsVisibleInLayer(pTargetLink) && bSubDraw;
}

const char* AuxDatumName::Name() const
{
    return pTargetLink ? kyt_links::LinkName(pTargetLink) : nullptr;
}

bool AuxDatumName::Outline(WqVector3D& centre, WqVector3D& u1, WqVector3D& u2,
                           WqVector3D& normal) const
{
    const KytViewPort* viewport = GetViewPort();
    if (!viewport || !viewport->GetActiveCamera() || !pTargetLink)
        return false;
    const KytMech& m = kyt_links::WorldPlacement(pTargetLink);
    const WqVector3D q = viewport->GetActiveCamera()->GetLookAtPosition();
    normal = m.mRot.Multi(WqVector3D(0.0, 0.0, -1.0));
    // A zero normal has no plane, so there is no outline.
    const double nn = Dot(normal, normal);
    if (nn <= 0.0)
        return false;
    // The look-at point q is moved along the normal onto the plane through the link's origin: q +
    // n·(n·(P−q))/|n|².
    centre = q.Plus(Scaled(normal, Dot(normal, m.vPos.Minus(q)) / nn));
    const double s = 0.8 * viewport->GetViewRadius();
    const WqVector3D& n = normal;
    // The world Y axis projected into the plane, unless the plane faces along it.
    WqVector3D y(-n.x * n.y, n.x * n.x + n.z * n.z, -n.y * n.z);
    const double ly = Length(y);
    // A plane facing along world Y, such as normal (0,1,0), leaves y at zero; world X then serves
    // as u1.
    if (ly <= DBL_EPSILON || ly * ly <= DBL_EPSILON)
        u1 = WqVector3D(s, 0.0, 0.0);
    else
        u1 = Scaled(y, s / ly);
    u2 = ToLength(Cross(n, u1), s);
    return true;
}

void AuxDatumName::DrawOutline(float grey, const WqVector3D& c, const WqVector3D& u1,
                               const WqVector3D& u2)
{
    // The name sits at the corner c + u1 − u2, which DrawGDI, Pick and GetWindowPos project later.
    vNamePos = c.Plus(u1).Minus(u2);
    // This push is not popped here. Draw pops it after the outline, and the child's Draw pops it
    // after the offset line too.
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    glColor3f(grey, grey, grey);
    // Depth testing is off, so the outline shows through the model.
    glDisable(GL_DEPTH_TEST);
    KytSelectGl::Begin(GL_LINE_LOOP);
    KytOgl::Vertex3(c.Minus(u1).Minus(u2));
    KytOgl::Vertex3(c.Plus(u1).Minus(u2));
    KytOgl::Vertex3(c.Plus(u1).Plus(u2));
    KytOgl::Vertex3(c.Minus(u1).Plus(u2));
    KytSelectGl::End();
}

void AuxDatumName::Draw()
{
    WqVector3D c, u1, u2, n;
    if (!IsDraw() || !Outline(c, u1, u2, n))
        return;
    DrawOutline(1.0f, c, u1, u2);
    glPopAttrib();
}

bool AuxDatumName::GetWindowPos(HDC dc, int& x, int& y, SIZE* size)
{
    const char* name = Name();
    if (!name)
        return false;
    SIZE local{};
    // Writes into the caller's SIZE when one is given, otherwise into a local one.
    SIZE& s = size ? *size : local;
    // A name behind the eye is not brought into the window: it is not shown.
    const bool shown = Get2D(vNamePos, x, y);
    GetTextExtentPoint32A(dc, name, static_cast<int>(std::strlen(name)) + 1, &s);
    // Clamps the text into the view: x runs from 0 to width − cx, y from cy to height − cy. In an
    // 800-pixel view a 120-pixel name starts at most at x = 680.
    const int width = viewP[2], height = viewP[3];
    if (x < 0)
        x = 0;
    if (x > width - s.cx)
        x = width - s.cx;
    if (y > height - s.cy)
        y = height - s.cy;
    if (y < s.cy)
        y = s.cy;
    return shown;
}

void AuxDatumName::DrawGDI(KytOgl* ogl)
{
    const char* name = Name();
    if (!ogl || !IsDraw() || !name)
        return;
    HDC dc = ogl->GetHdc();
    int x = 0, y = 0;
    SIZE size{};
    if (!GetWindowPos(dc, x, y, &size))
        return;
    // COLORREF order is 0x00BBGGRR: yellow background, with red text for a marked target and blue
    // otherwise. Both colours are restored afterwards.
    const COLORREF back = SetBkColor(dc, 0x00FFFF);
    const COLORREF text =
        SetTextColor(dc, kyt_links::HasTargetMark(pTargetLink) ? 0x0000FF : 0xFF0000);
    TextOutA(dc, x, y, name, static_cast<int>(std::strlen(name)));
    SetTextColor(dc, text);
    SetBkColor(dc, back);
}

bool AuxDatumName::Pick(KytOgl* ogl, int px, int py)
{
    const char* name = Name();
    // An empty name is never picked.
    if (!ogl || !IsDraw() || !name || !*name)
        return false;
    int x = 0, y = 0;
    SIZE size{};
    if (!GetWindowPos(ogl->GetHdc(), x, y, &size))
        return false;
    // The hit box runs from the text origin over its full extent, edges included.
    return x <= px && px <= x + size.cx && y <= py && py <= y + size.cy;
}

// ---------------------------------------------------------------------------------------------

AuxDatumChildName::AuxDatumChildName(unsigned int id, KytLink* link)
    : AuxDatumName(id, link), bShowOffset(true)
{
    // lfOffset starts at 0.0, so a zero offset never triggers FormatOffset and this text is what
    // shows for it.
    std::strcpy(szOffset, "0");
}

AuxDatumChildName::AuxDatumChildName(const AuxDatumChildName* source) : AuxDatumName(source)
{
    if (source) {
        bShowOffset = source->bShowOffset;
        std::memcpy(szOffset, source->szOffset, sizeof(szOffset));
        lfOffset = source->lfOffset;
    }
}

KytAuxContents* AuxDatumChildName::Duplicate()
{
    return new AuxDatumChildName(this);
}

bool AuxDatumChildName::OffsetShown() const
{
    // Needs both this object's flag and the target link's own datum-offset flag.
    return bShowOffset && pTargetLink && pTargetLink->bDatumOffset;
}

void AuxDatumChildName::FormatOffset(double offset)
{
    // A huge offset in fixed notation would not fit: it falls back to the exponent form.
    const int n = std::snprintf(szOffset, sizeof(szOffset), "%.3lf mm", offset);
    // A negative result or one at least the buffer size means the fixed form did not fit.
    if (n < 0 || n >= static_cast<int>(sizeof(szOffset)))
        std::snprintf(szOffset, sizeof(szOffset), "%.6le mm", offset);
}

void AuxDatumChildName::Draw()
{
    WqVector3D c, u1, u2, n;
    if (!IsDraw() || !Outline(c, u1, u2, n))
        return;
    DrawOutline(0.6f, c, u1, u2);
    if (OffsetShown()) {
        // The middle of the outline edge between c−u1−u2 and c+u1−u2; DrawGDI labels the offset
        // from here.
        const WqVector3D start = c.Minus(u2);
        vSecondPoint = start;
        glColor3f(1.0f, 1.0f, 0.0f);
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x1111);
        const double d = pTargetLink->dDatumOffset;
        // The text is rebuilt only when the offset changes.
        if (d != lfOffset) {
            lfOffset = d;
            FormatOffset(d);
        }
        // The offset line's end lies d along the normal from its start.
        vBalloonPos = start.Plus(Scaled(n, d));
        KytSelectGl::Begin(GL_LINES);
        KytOgl::Vertex3(start);
        KytOgl::Vertex3(vBalloonPos);
        KytSelectGl::End();
    }
    glPopAttrib();
}

bool AuxDatumChildName::GetWindowPos(HDC dc, int& x, int& y, SIZE* size)
{
    SIZE local{};
    SIZE& s = size ? *size : local;
    // The base position is clamped first, then moved one text height down and clamped again. With
    // a view height of 600 and cy of 16, y becomes at most 584 and stays 584.
    if (!AuxDatumName::GetWindowPos(dc, x, y, &s))
        return false;
    // Below the corner, still inside the view.
    y += s.cy;
    if (y > viewP[3] - s.cy)
        y = viewP[3] - s.cy;
    return true;
}

void AuxDatumChildName::DrawGDI(KytOgl* ogl)
{
    const char* name = Name();
    if (!ogl || !IsDraw() || !name)
        return;
    HDC dc = ogl->GetHdc();
    int x = 0, y = 0;
    SIZE size{};
    if (!GetWindowPos(dc, x, y, &size))
        return;
    // A different background from the parent's name, with red text for a marked target and black
    // otherwise.
    COLORREF back = SetBkColor(dc, 0xC8C800);
    COLORREF text =
        SetTextColor(dc, kyt_links::HasTargetMark(pTargetLink) ? 0x0000FF : 0x000000);
    TextOutA(dc, x, y, name, static_cast<int>(std::strlen(name)));
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    if (!OffsetShown())
        return;
    int xs = 0, ys = 0, xe = 0, ye = 0;
    // Both ends are projected even if the first one lies behind the eye.
    const bool startFront = Get2D(vSecondPoint, xs, ys);
    const bool endFront = Get2D(vBalloonPos, xe, ye);
    if (!startFront || !endFront)
        return;  // the offset line runs behind the eye: its middle is no place in the window
    back = SetBkColor(dc, 0x009B00);
    text = SetTextColor(dc, 0xFFFFFF);
    // The offset text is placed at the midpoint of the projected line, shifted left by half the
    // name's width held in size.
    TextOutA(dc, (xs + xe) / 2 - size.cx / 2, (ys + ye) / 2, szOffset,
             static_cast<int>(std::strlen(szOffset)));
    SetTextColor(dc, text);
    SetBkColor(dc, back);
}
