/*
 * Shows a section of a linked model in its own GL context. It builds a section camera and section
 * contents, fits the view to the section's bounding box, and lets the user zoom to a band, roll,
 * bank, pick crossing and end points, and print. Most methods first make the scene's context
 * current and return quietly if they cannot. Auxiliary contents sit in two lists: the first is
 * drawn beneath the section and the second over it. Choosing a new section link clears
 * bKeepSectMeasure, so the next Draw frees the second list after taking each object out of the
 * annotation, arrow and parts-connect chains.
 */
#include "scene/view/KytSectionScene.h"
#include "scene/annotation/AuxWindowGeometry.h"

#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/annotation/AuxSectMeasure.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytViewPort.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// Tolerance for angles, lengths and squared lengths below which a drag, rotation or direction
// counts as none.
constexpr double kTiny = 2.220446e-16;
constexpr double kPi = 3.14159265358979323846;
// Starting bounds for the box search, so the first point found replaces both min and max.
constexpr double kHuge = std::numeric_limits<double>::max();

// Takes `obj` out of the chain through `next` starting at `head`.
template <class T, T* T::*Next> void Unchain(T*& head, T* obj)
{
    // Walks the links themselves rather than the nodes, so the head and an inner node are unlinked
    // the same way; only the first match goes, and an absent `obj` leaves the chain as it was.
    for (T** at = &head; *at; at = &((*at)->*Next)) {
        if (*at == obj) {
            *at = obj->*Next;
            // The removed object keeps no tail into the chain it left.
            obj->*Next = nullptr;
            return;
        }
    }
}

// The section measurements of the second stage print themselves on the page, through the
// view as it is now.
void PrintSectionMeasurements(KytAuxContents* first, CDC* dc, const CRect& print,
                              const CRect& view)
{
    // The measurements print through these shared matrices, so they must be read with this scene's
    // context current, as the caller ensures.
    glGetDoublev(GL_MODELVIEW_MATRIX, AuxSectMeasure::modelM);
    glGetDoublev(GL_PROJECTION_MATRIX, AuxSectMeasure::projM);
    glGetIntegerv(GL_VIEWPORT, AuxSectMeasure::viewP);
    // Entries of other types in the list are passed over without printing.
    for (KytAuxContents* aux = first; aux; aux = aux->pNextAux)
        if (auto* measure = dynamic_cast<AuxSectMeasure*>(aux))
            measure->Print(dc, print, view);
}
} // namespace

KytSectionScene::KytSectionScene() : KytScene()
{
    Setup();
}

KytSectionScene::KytSectionScene(KytLink* root, const char* name) : KytScene(root, name)
{
    Setup();
}

// Shared by both constructors: the second-stage measurements are kept until a new section link is
// set, and the section camera added here is the one SetSectionLink retargets.
void KytSectionScene::Setup()
{
    m_bNormal = false;
    bKeepSectMeasure = true;
    m_pViewPort->AddCamera(new KytSectCamera(nullptr));
}

KytLinkContents* KytSectionScene::CreateConts()
{
    return new KytSectionConts();
}

KytSectionConts* KytSectionScene::SectionContents() const
{
    // Null when there are no contents yet or they are not section contents; every caller checks.
    return dynamic_cast<KytSectionConts*>(m_pContents);
}

bool KytSectionScene::Create(KytOgl* ogl, int width, int height)
{
    if (!AdoptContext(ogl, width, height, false))
        return false;
    // A font is chosen only when the context has none, so a shared context keeps its own.
    if (!m_pOgl->GetFont()) {
        char face[] = "Century";
        m_pOgl->SetFontRecord(m_pOgl->SetFont(face, 11));
    }
    // The size is applied before Create(true), so the viewport is built with the new width and
    // height.
    ApplySize(width, height);
    return Create(true);
}

bool KytSectionScene::Create(bool init)
{
    // As the scene's: nothing is made in another view's context.
    if (!m_pOgl || !MakeCurrent())
        return false;
    if (init)
        m_pOgl->Initial(afBackColor);
    m_pViewPort->Create(m_pRootLink, m_nOrgX, m_nOrgY, m_nWidth, m_nHeight);
    // The section is drawn flat: no lighting and no depth test.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // Contents are made once and reused when Create runs again in a new context.
    if (!m_pContents)
        m_pContents = CreateConts();
    if (m_pRootLink)
        m_pContents->Create(this);
    // The objects filed before are made again in this context: what they made in the last
    // one went with it.
    CreateAuxContents();
    SetLook(m_pRootLink);
    // The base radius is set to the fitted radius, so ResetView starts from a view that shows the
    // whole section.
    m_pViewPort->SetBaseRadius(m_pViewPort->GetViewRadius());
    ResetView(false);
    glDisable(GL_LIGHTING);
    return true;
}

void KytSectionScene::SetLook(KytLink* link)
{
    // With no link, the view looks at the origin with a radius of 1000.
    if (!link) {
        if (KytCamera* camera = m_pViewPort->GetActiveCamera())
            camera->SetLookAtPosition(WqVector3D(0.0, 0.0, 0.0));
        m_pViewPort->ResetViewRadius(1000.0, false);
        return;
    }
    WqVector3D min(kHuge, kHuge, kHuge), max(-kHuge, -kHuge, -kHuge);
    KytSectionConts* contents = SectionContents();
    // The section contents' box is tried first and the link's own box only if that fails; when
    // neither finds a box, the viewport keeps its old one.
    if ((contents && contents->CheckBoundinBox(link, min, max, true)) ||
        link->GetBoundingBox(&min, &max, false, 2, true))
        m_pViewPort->SetBoundingBox(min, max);
}

void KytSectionScene::FitView(bool redraw)
{
    if (!m_pOgl || !MakeCurrentForFrame(redraw))
        return;
    SetLook(m_pRootLink);
    m_pViewPort->SetBaseRadius(m_pViewPort->GetViewRadius());
    ResetView(false);
    if (redraw)
        Draw(true);
}

KytLink* KytSectionScene::GetSectionLink() const
{
    const KytSectionConts* contents = SectionContents();
    return contents ? contents->GetSectionLink() : nullptr;
}

void KytSectionScene::SetSectionLink(KytLink* link, bool redraw)
{
    KytSectionConts* contents = SectionContents();
    if (!contents || !contents->SetSectionLink(link))
        return;
    // Makes the next Draw free the measurements taken on the former plane.
    bKeepSectMeasure = false;
    if (auto* camera = dynamic_cast<KytSectCamera*>(m_pViewPort->GetActiveCamera()))
        camera->ChangeLink(link);
    FitView(redraw);
}

void KytSectionScene::LeaveChains(KytAuxContents* obj)
{
    // The first cast that succeeds wins: an object that is both an AuxDRAnnotate and an
    // AuxAnnotate leaves only the DR chains.
    if (auto* a = dynamic_cast<AuxDRAnnotate*>(obj)) {
        Unchain<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(m_pDRAnnotateHead, a);
        Unchain<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(m_pDRAnnotateBackup, a);
        // A picked object being freed must not stay picked.
        if (m_pDRAnnotatePicked == a)
            m_pDRAnnotatePicked = nullptr;
    } else if (auto* b = dynamic_cast<AuxAnnotate*>(obj)) {
        Unchain<AuxAnnotate, &AuxAnnotate::pNextAnnotation>(m_pAnnotateHead, b);
        if (m_pAnnotatePicked == b)
            m_pAnnotatePicked = nullptr;
    } else if (auto* c = dynamic_cast<AuxDRPartsConnect*>(obj)) {
        Unchain<AuxDRPartsConnect, &AuxDRPartsConnect::pNextDRPartsConnect>(
            m_pDRPartsConnectHead, c);
        Unchain<AuxDRPartsConnect, &AuxDRPartsConnect::pNextDRPartsConnect>(
            m_pDRPartsConnectBackup, c);
        if (m_pDRPartsConnectPicked == c)
            m_pDRPartsConnectPicked = nullptr;
    } else if (auto* d = dynamic_cast<AuxDRArrow*>(obj)) {
        Unchain<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(m_pDRArrowHead, d);
        Unchain<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(m_pDRArrowBackup, d);
        if (m_pDRArrowPicked == d)
            m_pDRArrowPicked = nullptr;
    }
}

void KytSectionScene::Draw(bool /*makeCurrent*/)
{
    // Checked whatever the caller says: without its own context current the frame would
    // overwrite another view's, and the measurements would be freed through that view.
    if (!m_pOgl || !MakeCurrentForFrame())
        return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glInitNames();
    // A base name keeps the name stack non-empty while the contents and measurements load their
    // own names; it is popped before the swap.
    glPushName(0xFFFFFFFFu);
    // The first list is drawn before the section, so it lies beneath it, and is skipped on the
    // frame that discards the second list.
    if (bKeepSectMeasure && m_bAuxState)
        DrawAuxContents(m_pAuxConts[0]);
    if (m_pRootLink && m_pContents)
        m_pContents->Draw(m_pRootLink, 0);
    if (!bKeepSectMeasure) {
        // The measurements of the former plane go; annotations and review objects among them
        // leave their chains first, which every scene of the list walks.
        while (KytAuxContents* obj = m_pAuxConts[1]) {
            // The head moves on before the object is freed, so the list never points at freed
            // memory.
            m_pAuxConts[1] = obj->pNextAux;
            obj->pNextAux = nullptr;
            LeaveChains(obj);
            obj->Destroy();
            delete obj;
        }
    } else if (m_bAuxState) {
        DrawAuxContents(m_pAuxConts[1]);
    }
    glPopName();
    m_pOgl->SwapBuffers();
}

void KytSectionScene::AreaZoom(int x1, int y1, int x2, int y2)
{
    if (!m_pOgl)
        return;
    // The band's corners may be anywhere an int reaches: its size and centre are reckoned wide.
    const double dx = std::abs(static_cast<double>(x2) - x1);
    const double dy = std::abs(static_cast<double>(y2) - y1);
    // A rectangle of no size would zoom to nothing for good.
    if ((dx == 0 && dy == 0) || !MakeCurrentForFrame())
        return;
    if (KytCamera* camera = m_pViewPort->GetActiveCamera())
        camera->SetLookAtPosition(Point2Vector(static_cast<int>((std::int64_t{x1} + x2) / 2),
                                               static_cast<int>((std::int64_t{y1} + y2) / 2)));
    // The band's longer side, measured against the same window side, sets the zoom: here 200/800 =
    // 0.25, so the radius is quartered.
    const double factor = dy < dx ? dx / m_nWidth : dy / m_nHeight;
    m_pViewPort->SetRadius(m_pViewPort->GetViewRadius() * factor);
    ResetView(true);
    m_pViewPort->ZoomEnd();
}

void KytSectionScene::SetCameraAndDraw(bool redraw)
{
    if (!m_pOgl || !MakeCurrentForFrame(redraw))
        return;
    m_pViewPort->SetCamera();
    ViewMoved(redraw);
}

void KytSectionScene::Rolling(double angle, bool redraw)
{
    KytCamera* camera = m_pViewPort->GetActiveCamera();
    if (std::fabs(angle) <= kTiny || !camera)
        return;
    double s, c;
    // Exact sines and cosines at ±π and ±π/2 keep repeated quarter and half turns free of rounding
    // drift; sin(π) would otherwise give about 1e-16 instead of 0.
    if (std::fabs(std::fabs(angle) - kPi) <= kTiny) {
        s = 0.0;
        c = -1.0;
    } else if (std::fabs(angle - kPi / 2) <= kTiny) {
        s = 1.0;
        c = 0.0;
    } else if (std::fabs(angle + kPi / 2) <= kTiny) {
        s = -1.0;
        c = 0.0;
    } else {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    WqMatrix33D rot;
    // Rotation about the reversed eye direction turns the up vector within the screen plane.
    rot.MakeRotMatrix(c, s, -camera->GetEyeOrientation());
    camera->SetViewUpVector(rot.Multi(camera->GetViewUpVector()));
    SetCameraAndDraw(redraw);
}

void KytSectionScene::Rolling(int x1, int y1, int x2, int y2, bool redraw)
{
    KytCamera* camera = m_pViewPort->GetActiveCamera();
    if ((x1 == x2 && y1 == y2) || !camera || !m_pOgl || !MakeCurrentForFrame(redraw))
        return;
    const WqVector3D L = camera->GetLookAtPosition();
    int wxi = 0, wyi = 0;
    // Both drag points are measured from where the look-at point falls in the window.
    Vector2WinPos(L, wxi, wyi);
    const double a1x = x1 - wxi, a1y = y1 - wyi, a2x = x2 - wxi, a2y = y2 - wyi;
    if (std::hypot(a1x, a1y) < kTiny || std::hypot(a2x, a2y) < kTiny)
        return;
    // The sign of the 2D cross product picks the turn direction. For a1 = (1,0) and a2 = (0,1),
    // with window y growing downward, the product is 1, so the angle is negated.
    const bool negate = a2y * a1x - a1y * a2x > 0.0;
    WqVector3D w1 = Point2Vector(x1, y1) - L;
    WqVector3D w2 = Point2Vector(x2, y2) - L;
    if (w1.Length2() <= kTiny || w2.Length2() <= kTiny || !w1.Normarize() || !w2.Normarize())
        return;
    // Both vectors are normalized, so this product is about 1; it only guards against a
    // normalization that left them near zero.
    const double product = w1.Length2() * w2.Length2();
    if (product < kTiny)
        return;
    // A rounded cosine just beyond 1 would make no angle at all.
    const double cosine = std::clamp(w1.Dot(w2) / std::sqrt(product), -1.0, 1.0);
    double angle = std::acos(cosine);
    if (negate)
        angle = -angle;
    Rolling(angle, redraw);
}

void KytSectionScene::ChangeBank(int x1, int y1, int x2, int y2, bool redraw)
{
    KytCamera* camera = m_pViewPort->GetActiveCamera();
    if ((x1 == x2 && y1 == y2) || !camera || !m_pOgl || !MakeCurrentForFrame(redraw))
        return;
    WqVector3D d = Point2Vector(x2, y2) - Point2Vector(x1, y1);
    if (d.Length2() <= kTiny || !d.Normarize())
        return;
    // The new up vector is perpendicular to both the view direction and the drag. If the cross
    // product is too small to normalize, it is used as it is.
    WqVector3D up = camera->GetEyeOrientation().Cross(d);
    if (up.Length2() > kTiny && up.Length() > kTiny)
        up.Normarize();
    camera->SetViewUpVector(up);
    SetCameraAndDraw(redraw);
}

void KytSectionScene::InitBank(bool redraw)
{
    KytCamera* camera = m_pViewPort->GetActiveCamera();
    if (!camera)
        return;
    const WqVector3D& o = camera->GetEyeOrientation();
    WqVector3D up, fallback;
    switch (KYT_GetUpAxis()) {
    case 1:
        // Up is the chosen world axis with its part along the eye direction removed, scaled by
        // |o|². Looking along (0,0,-1) with y up gives (0,1,0). Looking straight along the axis
        // makes it vanish, and the fallback is used.
        up = WqVector3D(-o.x * o.y, o.x * o.x + o.z * o.z, -o.y * o.z);
        fallback = WqVector3D(-1, 0, 0);
        break;
    case 2:
        up = WqVector3D(-o.x * o.z, -o.y * o.z, o.x * o.x + o.y * o.y);
        fallback = WqVector3D(0, -1, 0);
        break;
    default:
        up = WqVector3D(o.y * o.y + o.z * o.z, -o.x * o.y, -o.x * o.z);
        fallback = WqVector3D(0, 0, -1);
        break;
    }
    if (up.Length2() <= kTiny || up.Length() <= kTiny)
        up = fallback;
    else
        up.Normarize();
    camera->SetViewUpVector(up);
    SetCameraAndDraw(redraw);
}

bool KytSectionScene::GetCrossPoint(int x1, int y1, int x2, int y2, _SECT_CROSS& cross)
{
    KytSectionConts* contents = SectionContents();
    if (!m_pOgl || !contents || !m_pRootLink || !MakeCurrent())
        return false;
    cross.vStart = Point2Vector(x1, y1);
    cross.vEnd = Point2Vector(x2, y2);
    const WqVector3D d = cross.vEnd - cross.vStart;
    // A drag of no length has no direction and finds nothing.
    cross.lfLength = d.Length();
    if (cross.lfLength <= kTiny)
        return false;
    cross.vDir = d * (1.0 / cross.lfLength);
    cross.lfDist1 = cross.lfDist2 = 0.0;
    cross.bFound = false;
    contents->Pick(m_pRootLink, cross, true);
    // Two crossing points equal within single-float precision on every axis count as one touch,
    // not a crossing.
    if (cross.bFound && std::fabs(cross.vCross1.x - cross.vCross2.x) <= 1.1920929e-7 &&
        std::fabs(cross.vCross1.y - cross.vCross2.y) <= 1.1920929e-7 &&
        std::fabs(cross.vCross1.z - cross.vCross2.z) <= 1.1920929e-7)
        cross.bFound = false;
    return cross.bFound;
}

bool KytSectionScene::GetEndPoint(int x, int y, _SECT_ENDP* endp)
{
    KytSectionConts* contents = SectionContents();
    if (!endp || !m_pOgl || !contents || !m_pRootLink || !MakeCurrent())
        return false;
    endp->nX = x;
    endp->nY = y;
    endp->vPickPos = Point2Vector(x, y);
    // End points are searched within 5% of the view radius: a radius of 1000 gives a range of 50.
    endp->lfRange = 0.05 * m_pViewPort->GetViewRadius();
    endp->bFound = false;
    contents->PickEndPoint(m_pRootLink, endp, true);
    return endp->bFound;
}

void KytSectionScene::Vector2WinPos(WqVector3D p, int& x, int& y)
{
    if (!m_pOgl || !MakeCurrent())
        return;
    GLdouble model[16], proj[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, vp);
    double wx = 0, wy = 0, wz = 0;
    gluProject(p.x, p.y, p.z, model, proj, vp, &wx, &wy, &wz);
    x = aux_window::WindowInt(wx);
    // GL counts window y from the bottom and the callers count it from the top, so y is flipped
    // against the viewport height. If the context cannot be made current, x and y are left
    // unchanged.
    y = vp[3] - aux_window::WindowInt(wy);
}

void KytSectionScene::Print(CDC* dc, const CRect& print, const CRect& view)
{
    if (!m_pOgl || !MakeCurrent())
        return;
    KytSectionConts* contents = SectionContents();
    if (m_pRootLink && contents) {
        // The contents print through these shared matrices, captured from the view as it is now.
        glGetDoublev(GL_MODELVIEW_MATRIX, KytSectionConts::modelM);
        glGetDoublev(GL_PROJECTION_MATRIX, KytSectionConts::projM);
        glGetIntegerv(GL_VIEWPORT, KytSectionConts::viewP);
        contents->pPrintDC = dc;
        contents->rcPrint = print;
        contents->rcView = view;
        contents->Print(m_pRootLink);
        // The device context is held only while printing, so no later call reaches a freed DC.
        contents->pPrintDC = nullptr;
    }
    PrintAuxContents(dc, print, view);
}

void KytSectionScene::PrintAuxContents(CDC* dc, const CRect& print, const CRect& view)
{
    // Only the second list prints, and only when auxiliary contents are shown and it holds
    // anything.
    if (!m_pOgl || !m_bAuxState || !m_pAuxConts[1] || !MakeCurrent())
        return;
    PrintSectionMeasurements(m_pAuxConts[1], dc, print, view);
}
