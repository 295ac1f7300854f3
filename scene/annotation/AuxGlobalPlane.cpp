/*
 * Draws a translucent ground square and a grid on the plane normal to the scene's up axis, centred
 * under the active camera's look-at point. Visibility flags, plane colour and division count are
 * class-wide statics, shared by every instance; SetParam and GetParam also reach AuxSysCoord's
 * axis flag. FitView computes corners, the grid's first lines, the step and a grid colour that
 * contrasts with the background, and Draw only replays them. Create runs FitView once, so the
 * ground has no valid placement before Create or a FitView call.
 */
#include "scene/annotation/AuxGlobalPlane.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/kernel/KytEnv.h"
#include "scene/annotation/AuxSysCoord.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "scene/view/KytSelectGl.h"

// Class-wide state: the plane starts hidden and the grid shown, with nDevCnt divisions per side.
bool AuxGlobalPlane::bPlaneFlag = false;
bool AuxGlobalPlane::bGridFlag = true;
float AuxGlobalPlane::afPlaneColor[4] = {0.55f, 0.55f, 0.55f, 0.5f};
int AuxGlobalPlane::nDevCnt = 10;

AuxGlobalPlane::AuxGlobalPlane(unsigned int id) : KytAuxContents(id) {}

AuxGlobalPlane::AuxGlobalPlane(const AuxGlobalPlane* source) : KytAuxContents(source)
{
    if (!source)
        return;
    // Fitted geometry and the axis mapping travel with the copy, so it can draw before it is
    // fitted itself.
    std::memcpy(Normal, source->Normal, sizeof Normal);
    std::memcpy(Corners, source->Corners, sizeof Corners);
    std::memcpy(GridLines, source->GridLines, sizeof GridLines);
    GridStep = source->GridStep;
    std::memcpy(GridColor, source->GridColor, sizeof GridColor);
    UpIndex = source->UpIndex;
    UIndex = source->UIndex;
    VIndex = source->VIndex;
}

AuxGlobalPlane::~AuxGlobalPlane() = default;

void AuxGlobalPlane::Destroy()
{
    KytAuxContents::Destroy();
}

KytAuxContents* AuxGlobalPlane::Duplicate()
{
    return new (std::nothrow) AuxGlobalPlane(this);
}

void AuxGlobalPlane::SetParam(int axis, int plane, int grid)
{
    // Any non-zero int counts as on; the axis flag lives on AuxSysCoord, so this call also
    // switches the coordinate axes.
    AuxSysCoord::bAxisFlag = axis != 0;
    bPlaneFlag = plane != 0;
    bGridFlag = grid != 0;
}

void AuxGlobalPlane::SetParam(int axis, int plane, int grid, float* const rgb)
{
    SetParam(axis, plane, grid);
    // Only red, green and blue are copied; the alpha of afPlaneColor keeps its value, 0.5 unless
    // changed elsewhere.
    if (rgb)
        for (int i = 0; i < 3; ++i)
            afPlaneColor[i] = rgb[i];
}

void AuxGlobalPlane::GetParam(int& axis, int& plane, int& grid)
{
    axis = AuxSysCoord::bAxisFlag ? 1 : 0;
    plane = bPlaneFlag ? 1 : 0;
    grid = bGridFlag ? 1 : 0;
}

void AuxGlobalPlane::GetParam(int& axis, int& plane, int& grid, float* const rgb)
{
    GetParam(axis, plane, grid);
    if (rgb)
        for (int i = 0; i < 3; ++i)
            rgb[i] = afPlaneColor[i];
}

void AuxGlobalPlane::SetState(GlobalItem item, bool on)
{
    if (item == GLOBAL_GRID)
        bGridFlag = on;
    else if (item == GLOBAL_PLANE)
        bPlaneFlag = on;
}

bool AuxGlobalPlane::GetState(GlobalItem item) const
{
    // Every item other than GLOBAL_GRID reports the plane flag.
    return item == GLOBAL_GRID ? bGridFlag : bPlaneFlag;
}

void AuxGlobalPlane::Create(KytScene* scene)
{
    if (!scene)
        return;
    FitView(scene->GetViewPort());
}

void AuxGlobalPlane::FitView(const KytViewPort* viewport)
{
    if (!viewport)
        return;
    // r is half the side of the square: it reaches the eye distance on each side of the centre.
    const float r = static_cast<float>(viewport->GetEyeDistance());
    // Up axis 1 gives component indices up 1, u 0, v 2; 2 gives up 2, u 1, v 0; any other value
    // gives up 0, u 2, v 1.
    switch (KYT_GetUpAxis()) {
    case 1: UpIndex = 1; UIndex = 0; VIndex = 2; break;
    case 2: UpIndex = 2; UIndex = 1; VIndex = 0; break;
    default: UpIndex = 0; UIndex = 2; VIndex = 1; break;
    }
    for (int i = 0; i < 3; ++i)
        Normal[i] = i == UpIndex ? 1.0f : 0.0f;
    float a = 0.0f, b = 0.0f;
    // Without an active camera the square is centred on zero in u and v.
    if (const KytCamera* camera = viewport->GetActiveCamera()) {
        const WqVector3D& at = camera->GetLookAtPosition();
        a = static_cast<float>(at[UIndex]);
        b = static_cast<float>(at[VIndex]);
    }
    const float up = static_cast<float>(KYT_GetUpOffset());
    auto put = [&](float* p, float u, float v) {
        p[UpIndex] = up;
        p[UIndex] = u;
        p[VIndex] = v;
    };
    put(Corners[0], a - r, b - r);
    put(Corners[1], a + r, b - r);
    put(Corners[2], a + r, b + r);
    put(Corners[3], a - r, b + r);
    // GridLines[0] and [1] are the first line along v, at u = a - r, stepped along u; GridLines[2]
    // and [3] are the first line along u, at v = b - r, stepped along v.
    put(GridLines[0], a - r, b - r);
    put(GridLines[1], a - r, b + r);
    put(GridLines[2], a - r, b - r);
    put(GridLines[3], a + r, b - r);
    // Example: r = 100 and nDevCnt = 10 give a step of 20, so lines sit at a - 100, a - 80, up to
    // a + 100.
    GridStep = 2.0f * r / static_cast<float>(nDevCnt);

    // The grid colour is the inverse of the background. Example: background 0.2 grey gives 0.8 and
    // is kept; black gives white divided by three, 0.333; 0.5 grey inverts to itself within 0.1,
    // so each channel snaps to 0, since 0.5 is not below 0.5.
    const float* back = KytScene::afBackColor;
    float g[3];
    for (int i = 0; i < 3; ++i)
        g[i] = 1.0f - back[i];
    if (back[0] == 0.0f && back[1] == 0.0f && back[2] == 0.0f) {
        for (float& c : g)
            c /= 3.0f;
    } else if (std::fabs(g[0] - back[0]) <= 0.1f && std::fabs(g[1] - back[1]) <= 0.1f &&
               std::fabs(g[2] - back[2]) <= 0.1f) {
        for (int i = 0; i < 3; ++i)
            g[i] = back[i] < 0.5f ? 1.0f : 0.0f;
    }
    for (int i = 0; i < 3; ++i)
        GridColor[i] = g[i];
}

void AuxGlobalPlane::Draw()
{
    if (!IsDraw() || !(bGridFlag || bPlaneFlag))
        return;
    // Placed where the last FitView put it: every move of the scene's view refits its
    // overlays, so the ground follows pans.
    DrawPlane();
}

void AuxGlobalPlane::DrawPlane()
{
    // Some drivers do not give the width back at the outer pop when the anti-aliased grid
    // toggled line smoothing under an inner push: it is restored by hand as well.
    GLfloat width = 1.0f;
    // Read before any push, so the width can be put back after the outer pop at the end.
    glGetFloatv(GL_LINE_WIDTH, &width);
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    if (bPlaneFlag) {
        glEnable(GL_LIGHTING);
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, afPlaneColor);
        // The inner push undoes blending, depth mask, culling and polygon mode before the grid;
        // lighting enabled above stays on until the grid turns it off.
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
        // Source alpha for both factors, as stored pictures of the ground were made with.
        glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA);
        glEnable(GL_BLEND);
        // Depth writes are off so the translucent square does not hide what is drawn after it; the
        // pop restores the mask.
        glDepthMask(GL_FALSE);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT, GL_FILL);
        KytSelectGl::Begin(GL_POLYGON);
        glNormal3fv(Normal);
        // Corners go in reverse of their stored order, which sets the winding that back-face
        // culling tests.
        for (int i = 3; i >= 0; --i)
            KytSelectGl::Vertex3fv(Corners[i]);
        KytSelectGl::End();
        glDepthMask(GL_TRUE);
        glPopAttrib();
    }
    if (bGridFlag) {
        // Stepped on copies, so the fitted lines stay as they are.
        float lines[4][3];
        std::memcpy(lines, GridLines, sizeof lines);
        const bool smooth = KytOgl::bLineAntiAlias;
        if (smooth) {
            glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_HINT_BIT);
            glEnable(GL_LINE_SMOOTH);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        }
        glDisable(GL_LIGHTING);
        glColor4fv(GridColor);
        glLineWidth(1.0f);
        KytSelectGl::Begin(GL_LINES);
        // nDevCnt + 1 passes with two segments each: nDevCnt 10 gives 11 lines in each direction,
        // 22 segments.
        for (int step = 0; step <= nDevCnt; ++step) {
            KytSelectGl::Vertex3fv(lines[0]);
            KytSelectGl::Vertex3fv(lines[1]);
            KytSelectGl::Vertex3fv(lines[2]);
            KytSelectGl::Vertex3fv(lines[3]);
            lines[0][UIndex] += GridStep;
            lines[1][UIndex] += GridStep;
            lines[2][VIndex] += GridStep;
            lines[3][VIndex] += GridStep;
        }
        KytSelectGl::End();
        // The inner pop comes before the outer one, in reverse order of the pushes.
        if (smooth)
            glPopAttrib();
    }
    glPopAttrib();
    glLineWidth(width);
}
