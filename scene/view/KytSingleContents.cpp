/*
 * Draws one part in its own frame under pick names, either filled, translucent with one triangle
 * highlighted, or as a translucent body with a black outline. It can add point marks on the part's
 * vertices and on the eight corners of a box padded 2% beyond the part's bounds, then overlays the
 * work coordinates in WorkLink's frame as WorkMode chooses. Create must run before drawing: it
 * takes the GL wrapper and viewport, fits the view, fills ConfirmBox from the root link's bounds
 * and, for the camera mode, makes the quadric and circle tables. All begin/end geometry goes
 * through KytSelectGl, so selection and feedback passes gather it in client memory.
 */
#include "scene/view/KytSingleContents.h"

#include "scene/annotation/AuxAxis.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytCameraBody.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "platform/kernel/KytShape.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include "scene/view/KytSelectGl.h"

namespace {
// Colours of the camera glyph: the body and barrel in red, the cap at the barrel's end in cyan.
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const float kCyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};
} // namespace

KytSingleContents::KytSingleContents()
{
    // The contribution rate is the library's, not this contents': making a single-part view
    // sets it for every view.
    lfContributionRate = 0.017;
    if (pWorkAxis)
        pWorkAxis->SetDraw(true);
}

// Destroy may already have freed the quadric and nulled it, so the check keeps it from being
// deleted twice.
KytSingleContents::~KytSingleContents()
{
    if (Quadric)
        gluDeleteQuadric(Quadric);
}

// The base is torn down first; the list and quadric are reset to zero and null so a later Create
// or the destructor finds nothing left to free.
void KytSingleContents::Destroy()
{
    KytLinkContents::Destroy();
    if (m_uDispList) {
        glDeleteLists(m_uDispList, 1);
        m_uDispList = 0;
    }
    if (Quadric) {
        gluDeleteQuadric(Quadric);
        Quadric = nullptr;
    }
}

void KytSingleContents::Create(KytScene* scene)
{
    if (!scene)
        return;
    // Only the glyphs this view draws are made, and no draw type is set up: the part is shown
    // in the context's own state (its back-face mode included).
    if (pAxis)
        pAxis->Create(scene->GetOgl());
    if (pWorkAxis)
        pWorkAxis->Create(scene);
    // Mode 2 is the camera glyph, the only user of the quadric and circle tables; if the mode is
    // set to 2 after Create, DrawCamera draws nothing for want of a quadric.
    if (WorkMode == 2) {
        if (!Quadric)
            Quadric = gluNewQuadric();
        // The styles are set on every Create, including for a quadric kept from an earlier one.
        gluQuadricDrawStyle(Quadric, GLU_FILL);
        gluQuadricOrientation(Quadric, GLU_OUTSIDE);
        for (int i = 0; i < 16; ++i) {
            // Sixteen equal steps round a full turn: for example i = 4 gives a quarter turn, cos 0
            // and sin 1.
            CircleCos[i] = static_cast<float>(std::cos(i * 0.39269908169872375));
            CircleSin[i] = static_cast<float>(std::sin(i * 0.39269908169872375));
        }
    }
    // These are stored before FitView, which returns early on a null viewport.
    pOgl = scene->GetOgl();
    pViewPort = scene->GetViewPort();
    FitView(pViewPort);
    const KytLink* root = scene->GetRootLink();
    if (root && root->pShape && root->pShape->pRep) {
        const KytShapeRep& rep = *root->pShape->pRep;
        // Cleared so no point set before this Create is drawn as a marked point.
        MarkedPoints[0] = MarkedPoints[1] = MarkedPoints[2] = nullptr;
        const float lo[3] = {rep.boxMin.x, rep.boxMin.y, rep.boxMin.z};
        const float hi[3] = {rep.boxMax.x, rep.boxMax.y, rep.boxMax.z};
        float a[3], b[3];
        // Each side moves out by 2% of the extent: lo = 0 and hi = 100 give a = -2 and b = 102.
        for (int k = 0; k < 3; ++k) {
            a[k] = 1.02f * lo[k] - 0.02f * hi[k];
            b[k] = 1.02f * hi[k] - 0.02f * lo[k];
        }
        // Corners 0 to 3 go round the face at a[2] and 4 to 7 round the face at b[2] in the same
        // order, so corner i + 4 lies above corner i; DrawConfirmBox relies on this order.
        const float corners[8][3] = {{a[0], a[1], a[2]}, {b[0], a[1], a[2]}, {b[0], b[1], a[2]},
                                     {a[0], b[1], a[2]}, {a[0], a[1], b[2]}, {b[0], a[1], b[2]},
                                     {b[0], b[1], b[2]}, {a[0], b[1], b[2]}};
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k)
                ConfirmBox[i][k] = corners[i][k];
        if (pViewPort)
            MakePointMark(pViewPort->GetViewRadius());
    }
}

// MarkSize is 5% of the view radius: a radius of 200 gives 10, the unit of the camera glyph.
void KytSingleContents::FitView(const KytViewPort* viewport)
{
    if (!viewport)
        return;
    KytLinkContents::FitView(viewport);
    MakePointMark(viewport->GetViewRadius());
    MarkSize = static_cast<float>(viewport->GetViewRadius() * 0.05);
}

void KytSingleContents::Draw(KytLink* link, int /*targetMode*/)
{
    if (!link || !link->pShape || !IsDraw())
        return;
    // This view has no pre-draw of its own: the silhouette and the back-face rejection look
    // along the active camera of this frame.
    if (const KytCamera* camera = pViewPort ? pViewPort->GetActiveCamera() : nullptr)
        vViewDir = camera->GetEyeOrientation();
    glLoadName(1);
    glPushName(0xFFFFFFFFu);
    DrawLink(link);
    glPopName();
}

void KytSingleContents::DrawLink(KytLink* link)
{
    KytPickNames::LoadName(link);
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    const KytShape* shape = link->pShape;
    // The first pass blends the triangles translucently with depth writes off, so they cannot hide
    // the outline drawn next; the outline is unlit so glColor3f alone makes it black.
    if (SilhouetteMode) {
        float dir[3];
        LocalViewDir(link, dir);
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
        glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        fAlphaValue = 0.6f;
        DrawTrianglesAlpha(shape, false, dir);
        glDepthMask(GL_TRUE);
        glPopAttrib();
        // The line width is kept too: what is drawn after the part keeps its own.
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT);
        glDisable(GL_LIGHTING);
        glColor3f(0.0f, 0.0f, 0.0f);
        glLineWidth(1.0f);
        DrawSilhouette(shape, dir);
        glPopAttrib();
    } else {
        DrawTriangles(link, shape, false);
    }
    // Drawn while the part's matrix is still current, so the marks sit on the vertices in the
    // part's frame.
    if (bPointMode)
        MakeLinkPoint(link);
    glPopMatrix();
    // The marked points are drawn with the depth test off so they show through the part, in
    // afBoxColor[1] rather than the vertex marks' afBoxColor[0].
    if (bPointMode && MarkedPoints[0]) {
        glPushAttrib(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glPushMatrix();
        KytOgl::MultMatrix(link->mech);
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, afBoxColor[1]);
        for (const float* p : MarkedPoints) {
            if (!p)
                break;
            glPushMatrix();
            glTranslatef(p[0], p[1], p[2]);
            KytOgl::DrawBox(fPointMarkSize, fPointMarkSizeNeg);
            glPopMatrix();
        }
        glPopMatrix();
        glPopAttrib();
    }
    glPopName();
    // Called after the part's matrix is popped: DrawWorkCoordinates applies WorkLink's own matrix.
    if (WorkLink)
        DrawWorkCoordinates(link);
    if (bPointMode)
        DrawConfirmBox(link);
}

// The caller has the part's matrix current; each vertex and each confirm box corner gets a solid
// box.
void KytSingleContents::MakeLinkPoint(const KytLink* link) const
{
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, afBoxColor[0]);
    if (link->pShape && link->pShape->pRep) {
        for (const KytPoint& p : link->pShape->pRep->aVertex) {
            glPushMatrix();
            KytOgl::Translate(p);
            KytOgl::DrawBox(fPointMarkSize, fPointMarkSizeNeg);
            glPopMatrix();
        }
    }
    for (const auto& c : ConfirmBox) {
        glPushMatrix();
        glTranslatef(c[0], c[1], c[2]);
        KytOgl::DrawBox(fPointMarkSize, fPointMarkSizeNeg);
        glPopMatrix();
    }
}

// Twelve edges: two loops of four make the faces at a[2] and b[2], and the pairs (0,4), (5,1),
// (2,6) and (7,3) make the four edges between them.
void KytSingleContents::DrawConfirmBox(const KytLink* link) const
{
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    glPushAttrib(GL_LIGHTING_BIT | GL_LINE_BIT);
    glLineWidth(2.0f);
    glDisable(GL_LIGHTING);
    glColor3f(0.9f, 0.0f, 0.3f);
    const auto& c = ConfirmBox;
    KytSelectGl::Begin(GL_LINE_LOOP);
    for (int i : {0, 1, 2, 3})
        KytSelectGl::Vertex3fv(c[i]);
    KytSelectGl::End();
    KytSelectGl::Begin(GL_LINE_LOOP);
    for (int i : {4, 5, 6, 7})
        KytSelectGl::Vertex3fv(c[i]);
    KytSelectGl::End();
    KytSelectGl::Begin(GL_LINES);
    for (int i : {0, 4, 5, 1, 2, 6, 7, 3})
        KytSelectGl::Vertex3fv(c[i]);
    KytSelectGl::End();
    glPopAttrib();
    glPopMatrix();
}

// Depth writes are off, so the translucent part neither hides nor is hidden by what is drawn after
// it; bAlphaPass and the alpha are saved and restored around DrawTriangles.
void KytSingleContents::Draw(KytLink* link, const KytTriangle* triangle)
{
    if (!link || !link->pShape || !IsDraw())
        return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    const bool savedPass = bAlphaPass;
    bAlphaPass = true;
    fAlphaValue = 0.4f;
    glLoadName(1);
    glPushName(KytPickNames::Name(link));
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    DrawTriangles(link, link->pShape, false);
    if (bPointMode)
        MakeLinkPoint(link);
    glPopMatrix();
    glPopName();
    bAlphaPass = savedPass;
    glDepthMask(GL_TRUE);
    glPopAttrib();
    if (WorkLink) {
        if (triangle) {
            // With a colour index out of range, afInverse keeps the last triangle's inverse (white
            // at first); only three channels are written, so alpha stays 1. Example: colour (0.2,
            // 0.5, 1) gives (0.8, 0.5, 0).
            if (KytColor::matarray && triangle->uColor < KytColor::uArraySize) {
                const float* c = KytColor::matarray[triangle->uColor].afColor;
                afInverse[0] = 1.0f - c[0];
                afInverse[1] = 1.0f - c[1];
                afInverse[2] = 1.0f - c[2];
            }
            glPushMatrix();
            KytOgl::MultMatrix(link->mech);
            // Both the material and the current colour are set, so the triangle takes the inverse
            // whether lighting is on or off.
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, afInverse);
            glColor4fv(afInverse);
            KytSelectGl::Begin(GL_TRIANGLES);
            for (int k = 0; k < 3; ++k) {
                if (triangle->pNormal[k])
                    glNormal3fv(triangle->pNormal[k]->fv());
                if (triangle->pVertex[k])
                    KytSelectGl::Vertex3fv(triangle->pVertex[k]->fv());
            }
            KytSelectGl::End();
            glPopMatrix();
        }
        DrawWorkCoordinates(link);
    }
    if (bPointMode)
        DrawConfirmBox(link);
}

// The link argument is unused; everything is drawn in WorkLink's frame. Mode 0 is the axis glyph,
// 1 the tools, 2 the camera glyph, and 3 the axis plus the collision pin.
void KytSingleContents::DrawWorkCoordinates(const KytLink* /*link*/)
{
    if (!ShowWorkCoordinates || !WorkLink)
        return;
    glPushMatrix();
    KytOgl::MultMatrix(WorkLink->mech);
    switch (WorkMode) {
    case 0:
        if (pWorkAxis)
            pWorkAxis->Draw();
        break;
    case 1:
        if (ToolLink) {
            if (ToolLink->pShape) {
                glPushMatrix();
                KytOgl::MultMatrix(ToolLink->mech);
                DrawToolsPolygon(ToolLink);
                glPopMatrix();
            }
            DrawTool(ToolLink->GetChild(), false);
        }
        break;
    case 2:
        DrawCamera();
        break;
    case 3:
        if (pWorkAxis)
            pWorkAxis->Draw();
        DrawColPin();
        break;
    default: break;
    }
    glPopMatrix();
}

// With single set, only the given link and its children are drawn; otherwise its siblings are
// walked too. Every shape is placed with ToolLink's matrix, not its own link's.
void KytSingleContents::DrawTool(KytLink* link, bool single)
{
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (l->pShape) {
            glPushMatrix();
            KytOgl::MultMatrix(ToolLink->mech);
            DrawToolsPolygon(l);
            glPopMatrix();
        }
        if (KytLink* child = l->GetChild())
            DrawTool(child, false);
    }
}

void KytSingleContents::DrawToolsPolygon(const KytLink* link) const
{
    const KytShapeRep* rep = link->pShape ? link->pShape->pRep : nullptr;
    if (!rep)
        return;
    // 0xFFFF differs from any ordinary index, so the first triangle sets a material; an index that
    // is out of range or has no colour keeps the previous material.
    unsigned colour = 0xFFFF;
    const KytPoint* normal = nullptr;
    KytSelectGl::Begin(GL_TRIANGLES);
    for (const KytTriangle& t : rep->aTriangle) {
        if (t.uColor != colour) {
            colour = t.uColor;
            if (KytColor::matarray && colour < KytColor::uArraySize &&
                KytColor::matarray[colour].bHasColor)
                KytSelectGl::Material(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE,
                                      KytColor::matarray[colour].afColor);
        }
        for (int k = 0; k < 3; ++k) {
            // A normal is sent only when its pointer changes, so triangles sharing a normal send
            // it once.
            if (t.pNormal[k] && t.pNormal[k] != normal) {
                normal = t.pNormal[k];
                glNormal3fv(normal->fv());
            }
            if (t.pVertex[k])
                KytSelectGl::Vertex3fv(t.pVertex[k]->fv());
        }
    }
    KytSelectGl::End();
}

void KytSingleContents::DrawCamera() const
{
    if (!Quadric)
        return;
    // Trace with u = MarkSize: the body sits at z = -2u. After the 90-degree turn about x, local z
    // points along -y, and the barrel runs from 2u to 5u. The wider ring runs from 6u to 7u, and
    // the flare widens from 0.7u to 1.2u between 7u and 8.2u. The cyan cap closes the end at 8.2u.
    const float u = MarkSize;
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glPushMatrix();
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kRed);
    glTranslatef(0.0f, 0.0f, -2.0f * u);
    DrawCameraBody(MarkSize);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 2.0f * u);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, 2.0f * u);
    KytSelectGl::Cylinder(Quadric, 0.3 * u, 0.3 * u, 3.0 * u, 16, 16);
    glTranslatef(0.0f, 0.0f, 4.0f * u);
    KytSelectGl::Cylinder(Quadric, 0.7 * u, 0.7 * u, u, 16, 16);
    glTranslatef(0.0f, 0.0f, u);
    KytSelectGl::Cylinder(Quadric, 0.7 * u, 1.2 * u, 1.2 * u, 16, 16);
    glTranslatef(0.0f, 0.0f, 1.2f * u);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kCyan);
    DrawCircle(1.2f * u, 0);
    glPopMatrix();
    glPopMatrix();
    glPopAttrib();
}

void KytSingleContents::DrawCircle(float r, int axis) const
{
    static const float kNormals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0},
                                         {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    // An axis outside 0 to 5 is drawn as axis 0. An odd axis flips only the normal, not the
    // winding.
    const int a = axis < 0 || axis > 5 ? 0 : axis;
    KytSelectGl::Begin(GL_TRIANGLE_FAN);
    glNormal3fv(kNormals[a]);
    // The fan has no centre vertex: it pivots on the first rim vertex, so its 14 triangles cover
    // the 16-gon. Before Create fills the tables, they are zero and every vertex lies at the
    // centre.
    for (int i = 0; i < 16; ++i) {
        const float c = r * CircleCos[i], s = r * CircleSin[i];
        if (a <= 1)
            KytSelectGl::Vertex3f(c, s, 0.0f);
        else if (a <= 3)
            KytSelectGl::Vertex3f(s, 0.0f, c);
        else
            KytSelectGl::Vertex3f(0.0f, c, s);
    }
    KytSelectGl::End();
}

void KytSingleContents::DrawColPin()
{
    if (!ColPin || !ColPin->pShape)
        return;
    // Pushed, not loaded over the caller's name: the pop after it then stays balanced.
    glPushName(KytPickNames::Name(ColPin));
    DrawTriangles(ColPin, ColPin->pShape, false);
    glPopName();
}

// A triangle hit reads the names 1, the link's name, 5 and the triangle's name; a point mark hit
// reads 1, the link's name, 6 and the vertex's or corner's name. A part with no triangles returns
// before touching the name stack.
void KytSingleContents::PickDraw(const KytLink* link)
{
    if (!link || !link->pShape || !link->pShape->pRep || link->pShape->pRep->aTriangle.empty())
        return;
    const KytShapeRep& rep = *link->pShape->pRep;
    glInitNames();
    glPushName(0xFFFFFFFFu);
    glLoadName(1);
    glPushName(KytPickNames::Name(link));
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    glPushName(5);
    glPushName(0xFFFFFFFFu);
    for (const KytTriangle& t : rep.aTriangle) {
        // Each triangle gets its own Begin and End, because a name cannot change between glBegin
        // and glEnd.
        KytPickNames::LoadName(&t);
        KytSelectGl::Begin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k)
            if (t.pVertex[k])
                KytSelectGl::Vertex3fv(t.pVertex[k]->fv());
        KytSelectGl::End();
    }
    glPopName();
    glPopName();
    if (bPointMode && !rep.aVertex.empty()) {
        glPushName(6);
        glPushName(0xFFFFFFFFu);
        auto mark = [this](const void* name, const float* p) {
            KytPickNames::LoadName(name);
            glPushMatrix();
            glTranslatef(p[0], p[1], p[2]);
            KytOgl::DrawWireBox(fPointMarkSize, fPointMarkSizeNeg);
            glPopMatrix();
        };
        for (const KytPoint& p : rep.aVertex)
            mark(&p, p.fv());
        // A corner is named by the address of its row in ConfirmBox.
        for (const auto& c : ConfirmBox)
            mark(c, c);
        glPopName();
        glPopName();
    }
    glPopMatrix();
    glPopName();
    glPopName();
}
