#include "scene/view/KytSingleScene.h"

#include "scene/view/DashedCircle.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytContents.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytViewPort.h"

#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytShape.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include "scene/view/KytSelectGl.h"

namespace {

// The view's window transform as the pick's pass saw it, without the pick square.
struct WindowTransform {
    GLdouble model[16];
    GLdouble projection[16];
    GLint vp[4];

    WqVector3D Project(const WqVector3D& p) const
    {
        WqVector3D w;
        gluProject(p.x, p.y, p.z, model, projection, vp, &w.x, &w.y, &w.z);
        return w;
    }
};

// A part hit of the pass: a triangle (three window points) or a point mark (its centre, and
// where the clicked pixel's line of sight enters it, in window depth).
struct PartHit {
    KytPickData data;
    WqVector3D win[3];
    WqVector3D at;  // a point mark's centre in the world
    double enter = -1.0;
};

// Window depth of a triangle's plane at (x, y); with `inside`, only where the triangle covers
// the point (its edges included, as two triangles share them). False for one seen edge-on.
bool PlaneDepth(const WqVector3D win[3], double x, double y, bool inside, double& z)
{
    const double area = (win[1].x - win[0].x) * (win[2].y - win[0].y) -
                        (win[2].x - win[0].x) * (win[1].y - win[0].y);
    if (std::fabs(area) < 1e-12)
        return false;
    const double l1 = ((x - win[0].x) * (win[2].y - win[0].y) -
                       (win[2].x - win[0].x) * (y - win[0].y)) / area;
    const double l2 = ((win[1].x - win[0].x) * (y - win[0].y) -
                       (x - win[0].x) * (win[1].y - win[0].y)) / area;
    const double l0 = 1.0 - l1 - l2;
    constexpr double kEdge = -1e-9;
    if (inside && (l0 < kEdge || l1 < kEdge || l2 < kEdge))
        return false;
    z = l0 * win[0].z + l1 * win[1].z + l2 * win[2].z;
    return true;
}

// Where the line from `a` to `b` (world) enters the cube of half size `size` round `at` (the
// part's own frame) as a parameter from a, or a negative value when it misses it.
double EnterCube(const KytMech& mech, const WqVector3D& a, const WqVector3D& b, const float* at,
                 double size)
{
    const WqMatrix33D back = mech.mRot.Transpose();
    const WqVector3D from = back.Multi(a - mech.vPos), along = back.Multi(b - a);
    const double o[3] = {from.x, from.y, from.z}, d[3] = {along.x, along.y, along.z};
    double enter = 0.0, leave = std::numeric_limits<double>::max();
    for (int k = 0; k < 3; ++k) {
        const double lo = at[k] - size, hi = at[k] + size;
        if (d[k] == 0.0) {
            if (o[k] < lo || o[k] > hi)
                return -1.0;
            continue;
        }
        const double t0 = (lo - o[k]) / d[k], t1 = (hi - o[k]) / d[k];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
    }
    return enter <= leave ? enter : -1.0;
}

}  // namespace

KytSingleScene::KytSingleScene() : KytScene()
{
    m_bNormal = false;
}

KytSingleScene::KytSingleScene(KytLink* root, const char* name) : KytScene(root, name)
{
    m_bNormal = false;
}

KytLinkContents* KytSingleScene::CreateConts()
{
    return new KytSingleContents();
}

KytSingleContents* KytSingleScene::GetSingleContents() const
{
    return dynamic_cast<KytSingleContents*>(m_pContents);
}

bool KytSingleScene::Create(KytOgl* ogl, int width, int height)
{
    return CreateForced(ogl, width, height);
}

void KytSingleScene::Draw(bool makeCurrent)
{
    DrawForced(makeCurrent);
}

void KytSingleScene::FitView(bool redraw)
{
    if (!m_pRootLink || !m_pOgl || !MakeCurrentForFrame(redraw, true))
        return;
    constexpr double kHuge = std::numeric_limits<double>::max();
    WqVector3D min(kHuge, kHuge, kHuge), max(-kHuge, -kHuge, -kHuge);
    // A part without a box leaves the view as it is rather than fitting an endless box.
    if (!m_pRootLink->GetSingleBoundingBox(&min, &max))
        return;
    m_pViewPort->SetBoundingBox(min, max);
    m_pViewPort->SetBaseRadius(m_pViewPort->GetViewRadius());
    ResetView(redraw);
}

bool KytSingleScene::Pick(int x, int y, KytPickData* out, bool /*aim*/, bool /*withAux*/)
{
    // The pass runs in this view's own context or not at all.
    if (!m_pOgl || !m_pRootLink || !m_pContents || x >= m_nWidth || y >= m_nHeight ||
        !MakeCurrent())
        return false;
    KytContents::bPickMode = true;
    std::fill(std::begin(m_auSelectBuf), std::end(m_auSelectBuf), 0u);
    m_pSelectBuf = m_auSelectBuf;
    m_nSelectSize = 2048;
    KytPickNames::Begin();
    m_pOgl->MakePickMatrix(x, y, m_auSelectBuf, 1.0, 1.0);
    m_pViewPort->SetProjection();
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The contents start their own name stack and leave it empty: no pop of ours follows.
    glPushAttrib(GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    m_pContents->PickDraw(m_pRootLink);
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glFlush();
    KytContents::bPickMode = false;
    const int hits = glRenderMode(GL_RENDER);
    KytPickNames::End();
    m_nPickHits = hits;
    if (hits <= 0 || !out || !GetPickLinkNo(hits, out))
        return false;
    if (m_pContents->bPointMode)
        ChooseByClickedPixel(x, y, hits, out);
    return true;
}

void KytSingleScene::ChooseByClickedPixel(int x, int y, int hits, KytPickData* out)
{
    // A point mark is a few pixels across and sits on the faces that meet at its vertex; over
    // the whole pick square (centred on a pixel corner) those faces lean nearer to the eye than
    // the mark drawn on them. The host means what it sees at the clicked pixel: a mark on the
    // line of sight through the pixel's centre wins unless its point is hidden there.
    WindowTransform view;
    glGetDoublev(GL_MODELVIEW_MATRIX, view.model);
    glGetIntegerv(GL_VIEWPORT, view.vp);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    m_pViewPort->SetProjection();
    glGetDoublev(GL_PROJECTION_MATRIX, view.projection);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const double cx = x + 0.5, cy = view.vp[3] - y - 0.5;
    WqVector3D a, b;
    if (!gluUnProject(cx, cy, 0.0, view.model, view.projection, view.vp, &a.x, &a.y, &a.z) ||
        !gluUnProject(cx, cy, 1.0, view.model, view.projection, view.vp, &b.x, &b.y, &b.z))
        return;

    std::vector<PartHit> faces, marks;
    ForEachHit(hits, [&](uint32_t, const KytPickData& data) {
        // Faces and points of a part, registered in this pass.
        if (data.Kind != 1 || !data.Link || !data.Item || (data.Level != 5 && data.Level != 6))
            return;
        const KytLink* link = data.Link;
        PartHit hit;
        hit.data = data;
        if (data.Level == 5) {
            const KytTriangle* t = data.Triangle();
            if (!t->pVertex[0] || !t->pVertex[1] || !t->pVertex[2])
                return;
            for (int k = 0; k < 3; ++k) {
                const float* v = t->pVertex[k]->fv();
                hit.win[k] = view.Project(link->mech.GetAbsPos(WqVector3D(v[0], v[1], v[2])));
            }
            faces.push_back(hit);
        } else {
            // A vertex and a box corner alike are named by the address of their coordinates.
            const auto* p = reinterpret_cast<const float*>(data.Item);
            hit.at = link->mech.GetAbsPos(WqVector3D(p[0], p[1], p[2]));
            const double t = EnterCube(link->mech, a, b, p, m_pContents->fPointMarkSize);
            if (t >= 0.0)
                hit.enter = view.Project(a + (b - a) * t).z;
            marks.push_back(hit);
        }
    });

    // The mark under the pixel's centre wins unless a face is drawn there nearer than the mark
    // and more than the mark's size in front of its point: a face the point sits on may cross
    // the line a little in front of the mark, a face hiding the point lies far nearer.
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    const double step = 1.0 / (std::ldexp(1.0, bits > 0 ? bits : 16) - 1.0);
    WqVector3D towardEye = a - b;
    towardEye *= 2.0 * m_pContents->fPointMarkSize / towardEye.Length();
    // The nearest face drawn at the pixel's centre.
    double nearestFace = std::numeric_limits<double>::infinity();
    for (const PartHit& f : faces) {
        double there = 0;
        if (PlaneDepth(f.win, cx, cy, true, there))
            nearestFace = std::min(nearestFace, there);
    }
    const PartHit* point = nullptr;
    for (const PartHit& m : marks) {
        if (m.enter < 0.0 || (point && point->enter <= m.enter))
            continue;
        const double reach = std::min(m.enter, view.Project(m.at + towardEye).z) - step;
        if (!(nearestFace < reach))
            point = &m;
    }
    if (point) {
        const uint32_t extra = out->Extra;
        *out = point->data;
        out->Extra = extra;
    }
}

template <class Mark> void KytSingleScene::DrawMark(const WqVector3D* lookAt, Mark mark)
{
    if (lookAt)
        if (KytCamera* camera = m_pViewPort->GetActiveCamera())
            camera->SetLookAtPosition(*lookAt);
    // A drawing of this view: its own context, whatever the library last recorded.
    if (!MakeCurrentForFrame(true, true))
        return;
    m_pViewPort->SetCamera();
    // The overlays drawn below follow a look-at point the mark moved.
    if (lookAt)
        RefitLists();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_bResetView)
        m_pViewPort->SetCamera();
    UpdateLight();
    glInitNames();
    glPushName(0xFFFFFFFFu);
    if (m_bAuxState)
        DrawAuxContents(m_pAuxConts[0]);
    if (m_pRootLink && m_pContents)
        m_pContents->Draw(m_pRootLink, 0);
    if (m_bAuxState)
        DrawAuxContents(m_pAuxConts[1]);
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor3f(0.9f, 0.9f, 0.0f);
    mark();
    glPopAttrib();
    glPopName();
    DrawGDI();
}

void KytSingleScene::DrawCircle(const WqVector3D& centre, const WqVector3D& start,
                                const WqVector3D& axis, bool moveLookAt)
{
    if (!m_pOgl)
        return;
    DrawMark(moveLookAt ? &centre : nullptr,
             [&] { DrawDashedCircle(start, centre, axis); });
}

void KytSingleScene::DrawLine(WqVector3D& a, WqVector3D& b, bool moveLookAt)
{
    if (!m_pOgl)
        return;
    const WqVector3D middle = (a + b) * 0.5;
    DrawMark(moveLookAt ? &middle : nullptr, [&] {
        glLineWidth(3.0f);
        KytSelectGl::Begin(GL_LINES);
        KytOgl::Vertex3(a);
        KytOgl::Vertex3(b);
        KytSelectGl::End();
    });
}

void KytSingleScene::DrawPoint(WqVector3D& p, bool moveLookAt)
{
    if (!m_pOgl)
        return;
    DrawMark(moveLookAt ? &p : nullptr, [&] {
        glEnable(GL_POINT_SMOOTH);
        glPointSize(10.0f);
        KytSelectGl::Begin(GL_POINTS);
        KytOgl::Vertex3(p);
        KytSelectGl::End();
    });
}

void KytSingleScene::DrawFace(const KytTriangle* triangle, WqVector3D* lookAt, bool moveLookAt)
{
    KytSingleContents* contents = GetSingleContents();
    if (!m_pOgl || !contents || !contents->GetWorkLink())
        return;
    if (lookAt && moveLookAt)
        if (KytCamera* camera = m_pViewPort->GetActiveCamera())
            camera->SetLookAtPosition(*lookAt);
    if (!MakeCurrentForFrame(true, true))
        return;
    m_pViewPort->SetCamera();
    // This frame shows the face alone; the next one shows the overlays where the view now is.
    if (lookAt && moveLookAt)
        RefitLists();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glInitNames();
    glPushName(0xFFFFFFFFu);
    if (m_pRootLink)
        contents->Draw(m_pRootLink, triangle);
    glPopName();
    m_pOgl->SwapBuffers();
}
