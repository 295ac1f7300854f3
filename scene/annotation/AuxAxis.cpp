/*
 * Draws a coordinate-axes glyph. It has three lines from the origin to the ends set by SetSize.
 * Each line gets a letter label, drawn through the context font's display lists, and a cone at its
 * tip made with a GLU quadric. AuxWorkAxis instead draws a thick grey line, a magenta line and one
 * cone, using a second quadric of its own. Create supplies the context and the quadrics before
 * Draw. Destroy frees the quadrics, and the destructors free any that are left.
 */
#include "scene/annotation/AuxAxis.h"

#include <cstring>

#include "scene/view/KytOgl.h"
#include "scene/view/KytSelectGl.h"

AuxAxis::AuxAxis(unsigned int id, float lineWidth) : KytContents(id), LineWidth(lineWidth)
{
    m_bDraw = false;
}

// With a null source the width falls back to 1.0. Either way, Quadric and Ogl stay null, so the
// copy needs its own Create before it can draw.
AuxAxis::AuxAxis(const AuxAxis* source) : KytContents(source), LineWidth(1.0f)
{
    if (!source)
        return;
    LineWidth = source->LineWidth;
    std::memcpy(LineColor, source->LineColor, sizeof LineColor);
    std::memcpy(AxisColors, source->AxisColors, sizeof AxisColors);
    std::memcpy(AxisEnds, source->AxisEnds, sizeof AxisEnds);
    ConeRadius = source->ConeRadius;
    ConeHeight = source->ConeHeight;
}

AuxAxis::~AuxAxis()
{
    if (Quadric)
        gluDeleteQuadric(Quadric);
}

void AuxAxis::Create(KytOgl* ogl)
{
    if (ogl) {
        // The context keeps the font it hands out; every glyph borrows it.
        if (!ogl->GetFont())
            ogl->SetFontRecord(ogl->SetFont(nullptr, 12));
        Ogl = ogl;
    }
    // Freeing the old quadric first keeps a repeated Create from leaking one.
    if (Quadric)
        gluDeleteQuadric(Quadric);
    Quadric = gluNewQuadric();
    if (Quadric)
        gluQuadricOrientation(Quadric, GLU_OUTSIDE);
}

void AuxAxis::Destroy()
{
    if (Quadric) {
        gluDeleteQuadric(Quadric);
        Quadric = nullptr;
    }
}

void AuxAxis::SetColor(float r, float g, float b)
{
    LineColor[0] = r;
    LineColor[1] = g;
    LineColor[2] = b;
}

void AuxAxis::SetAxisColor(int axis, const float* rgb)
{
    if (axis < 0 || axis > 2 || !rgb)
        return;
    std::memcpy(AxisColors[axis], rgb, 3 * sizeof(float));
}

void AuxAxis::SetSize(float length, float coneSize)
{
    // Example: SetSize(10, 0.5) puts the ends at (10,0,0), (0,10,0) and (0,0,10), with a cone
    // radius of 0.5 and a cone height of 1.0.
    std::memset(AxisEnds, 0, sizeof AxisEnds);
    for (int i = 0; i < 3; ++i)
        AxisEnds[i][i] = length;
    ConeRadius = coneSize;
    ConeHeight = 2.0f * coneSize;
}

void AuxAxis::Draw()
{
    const KytFont* font = Ogl ? Ogl->GetFont() : nullptr;
    // Without a context font nothing is drawn at all, not even the lines or the cones.
    if (!m_bDraw || !font)
        return;
    static const char* const kLabels[3] = {"X", "Y", "Z"};
    static const float kWhite[4] = {1, 1, 1, 1};
    // The outer name is the glyph id and the inner name is the axis index 0 to 2, so a pick tells
    // which axis was hit.
    glPushName(m_uID);
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glEnable(GL_LIGHTING);
    glLineWidth(LineWidth);
    // Two-sided lighting with culling off lights the cones' back faces as well.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glDisable(GL_CULL_FACE);
    for (int i = 0; i < 3; ++i) {
        glPushName(i);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, LineColor);
        KytSelectGl::Begin(GL_LINES);
        KytSelectGl::Vertex3f(0, 0, 0);
        KytSelectGl::Vertex3fv(AxisEnds[i]);
        KytSelectGl::End();
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kWhite);
        glRasterPos3fv(AxisEnds[i]);
        // Saving the list bit keeps the font's list base from affecting later glCallLists calls.
        glPushAttrib(GL_LIST_BIT);
        glListBase(font->listBase);
        // The single label byte plus listBase selects the glyph display list for that letter.
        glCallLists(1, GL_UNSIGNED_BYTE, kLabels[i]);
        glPopAttrib();
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, AxisColors[i]);
        if (Quadric) {
            glPushMatrix();
            glTranslatef(AxisEnds[i][0], AxisEnds[i][1], AxisEnds[i][2]);
            // The quadric builds along local z. Turning +90 about y sends it to +x, and turning
            // -90 about x sends it to +y. The Z axis needs no turn.
            if (i == 0)
                glRotatef(90, 0, 1, 0);
            else if (i == 1)
                glRotatef(-90, 1, 0, 0);
            // The base radius is ConeRadius and the top radius is 0, so the cone points outward
            // from the axis end.
            KytSelectGl::Cylinder(Quadric, ConeRadius, 0, ConeHeight, 10, 10);
            glPopMatrix();
        }
        glPopName();
    }
    glPopAttrib();
    glPopName();
}

AuxWorkAxis::~AuxWorkAxis()
{
    if (WorkQuadric)
        gluDeleteQuadric(WorkQuadric);
}

void AuxWorkAxis::Create(KytScene*)
{
    // Only the first call makes the work quadric; the scene argument is unused.
    if (WorkQuadric)
        return;
    WorkQuadric = gluNewQuadric();
    if (WorkQuadric) {
        gluQuadricDrawStyle(WorkQuadric, GLU_FILL);
        gluQuadricOrientation(WorkQuadric, GLU_OUTSIDE);
    }
}

void AuxWorkAxis::Destroy()
{
    // Both quadrics go: the inherited one and the work one.
    AuxAxis::Destroy();
    if (WorkQuadric) {
        gluDeleteQuadric(WorkQuadric);
        WorkQuadric = nullptr;
    }
}

void AuxWorkAxis::SetSize(float length, float)
{
    const float L = length;
    // The cone size is ignored. Index 0 is the +x end, 1 the origin, 4 +z and 5 -z; Draw does not
    // use indices 2 and 3. Example: L = 10 gives WorkLength = 13.
    const float points[6][3] = {{L, 0, 0}, {0, 0, 0}, {0, L, 0}, {0, 0, 0}, {0, 0, L}, {0, 0, -L}};
    std::memcpy(WorkPoints, points, sizeof WorkPoints);
    WorkLength = 1.3f * L;
}

void AuxWorkAxis::Draw()
{
    if (!m_bDraw)
        return;
    static const float kBack[4] = {0.5f, 0.5f, 0.5f, 1};
    static const float kGrey[4] = {0.7f, 0.7f, 0.7f, 1};
    static const float kMagenta[4] = {1, 0, 1, 1};
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT);
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, kBack);
    glPushMatrix();
    glLineWidth(8);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, kGrey);
    KytSelectGl::Begin(GL_LINES);
    KytSelectGl::Vertex3fv(WorkPoints[1]);
    // A grey line runs from the origin out to +L along x.
    KytSelectGl::Vertex3fv(WorkPoints[0]);
    KytSelectGl::End();
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, kMagenta);
    KytSelectGl::Begin(GL_LINES);
    // A magenta line spans from -L to +L along z.
    KytSelectGl::Vertex3fv(WorkPoints[5]);
    KytSelectGl::Vertex3fv(WorkPoints[4]);
    KytSelectGl::End();
    // Example: with L = 10, WorkLength = 13. The cone base sits at z = 5.2 with radius 2.6 and
    // height 7.8, so its tip ends at z = 13.
    glTranslatef(0, 0, 0.4f * WorkLength);
    if (WorkQuadric)
        KytSelectGl::Cylinder(WorkQuadric, 0.2 * WorkLength, 0, 0.6 * WorkLength, 10, 10);
    glPopMatrix();
    glPopAttrib();
}
