/*
 * Draws the links of a caller's list instead of walking the whole part tree. Draw sets up the
 * frame: the camera vectors, the visible half sizes, the back-face material and the clip planes.
 * It then hands over to DrawNormal or DrawAlpha. Both passes share one per-link gate: visibility,
 * then the CheckViewFlustomCulling sphere test, then BeginClip, with EndClip closing the bracket.
 * Silhouette edges come only from shapes that already carry the KYT_SHAPE_SILHOUETTE flag.
 */
#include "scene/view/KytMultiContents.h"

#include "scene/annotation/AuxAxis.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytViewPort.h"
#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytShape.h"
#include "platform/kernel/KytStack.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTiny = 2.220446e-16;

// Linear scan by pointer identity; a null list contains nothing.
bool Contains(const KytStack<KytLink>* list, const KytLink* link)
{
    if (!list)
        return false;
    for (const KytLink* l : *list)
        if (l == link)
            return true;
    return false;
}
} // namespace

KytMultiContents::KytMultiContents(KytStack<KytLink>* links) : DrawLinks(links)
{
    // Lets the scene's FitView consult this contents' clip parameters.
    bClipAllowed = true;
}

bool KytMultiContents::CheckViewFlustomCulling(KytLink* link)
{
    if (link->bGeomCenStale)
        link->SetGeomCEN();
    // The absolute centre is kept in a member and passed on to SphereInView below.
    vLinkCenter = link->mech.GetAbsPos(link->vGeomCen);
    const WqVector3D& o = vViewDir;
    // For a unit vViewDir, centre + o*f lies on the plane through the look-at point facing the
    // eye, so v is the centre's offset from the look-at point within that plane.
    const double f = lfEyePlane - o.Dot(vLinkCenter);
    const WqVector3D v = vLinkCenter + o * f - vLookAt;
    const double u2 = v.Length2();
    const double u = u2 > kTiny ? std::sqrt(u2) : 0.0;
    // A centre projecting onto the look-at point is always drawn.
    if (std::fabs(u) <= kTiny)
        return true;
    // The radius goes through float, so the test uses float precision.
    const double r = static_cast<double>(static_cast<float>(link->GetRadius()));
    // The sphere reaches the look-at point in that plane. E.g. offset (3,4) gives u=5: radius 6
    // returns true here, while radius 2 falls through to SphereInView.
    if (u - r <= 0.0)
        return true;
    // Culled only when the sphere lies wholly outside the visible rectangle (a sphere beside
    // a corner can reach into it though its nearest point on the centre line lies outside),
    // in perspective the frustum's section, as the walk of the whole tree tests it.
    return SphereInView(vLinkCenter, r, vLookAt) != 0;
}

bool KytMultiContents::BeginClip(const KytLink* link, bool& unclipped)
{
    unclipped = false;
    // With clip planes off every link passes.
    if (!bClipEnabled)
        return true;
    // Its planes stay off until EndClip switches them back on.
    if (link->bNoClip) {
        SetClipPlanes(false);
        unclipped = true;
        return true;
    }
    bool cut = false;
    // CheckClipping true means the link is wholly cut away and is skipped.
    return !CheckClipping(link, cut);
}

void KytMultiContents::EndClip(bool unclipped)
{
    if (!unclipped)
        return;
    // Plane 5 is the view clip plane, which SetClipPlanes alone does not restore here.
    SetClipPlanes(true);
    if (bViewClip)
        glEnable(GL_CLIP_PLANE5);
}

void KytMultiContents::Draw(KytLink* /*link*/, int /*targetMode*/)
{
    if (!pViewPort || !pOgl)
        return;
    // Without an active camera the previous frame's vectors are kept.
    if (const KytCamera* camera = pViewPort->GetActiveCamera()) {
        vViewDir = camera->GetEyeOrientation();
        vLookAt = camera->GetLookAtPosition();
        lfEyePlane = vViewDir.Dot(camera->GetLookAtPosition());
        vScreenUp = camera->GetViewUpVector();
        // Removes the view-direction part so that up lies in the screen plane; an up parallel to
        // the view leaves nothing to normalise.
        vScreenUp -= vViewDir * vScreenUp.Dot(vViewDir);
        if (!vScreenUp.Normarize())
            vScreenUp = WqVector3D(0, 1, 0);
        vScreenAcross = vViewDir.Cross(vScreenUp);
    }
    const double aspect = pViewPort->GetAspect();
    const double radius = pViewPort->GetViewRadius();
    // The radius bounds the shorter side: aspect 0.5 with radius 10 gives half height 20 and half
    // width 10, while aspect 2 gives 10 and 20.
    lfHalfHeight = aspect < 1.0 && aspect > 0.0 ? radius / aspect : radius;
    lfHalfWidth = aspect * lfHalfHeight;
    bColorSet = false;
    pColor = nullptr;

    // Parts are drawn with thin lines; what is drawn after them keeps its own width.
    GLfloat width = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    bClipEnabled = EnableClipPlanes();
    // The back material with alpha 0.6 is set once here; per-link materials then go to front faces
    // only, so back faces keep this colour.
    if (pOgl->IsDrawBackFace() && bBackFaceColor) {
        const float back[4] = {afPartBackFaceColor[0], afPartBackFaceColor[1],
                               afPartBackFaceColor[2], 0.6f};
        glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
        nMaterialFace = GL_FRONT;
    } else {
        nMaterialFace = GL_FRONT_AND_BACK;
    }
    if (bAlphaMode) {
        GLint bits = 16;
        glGetIntegerv(GL_DEPTH_BITS, &bits);
        // The context keeps its own depth function and offset for what is drawn after.
        glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Units grow with depth precision: 16 bits gives 1, 24 bits gives 256.
        glPolygonOffset(0.5f, static_cast<float>(std::ldexp(1.0, bits - 16)));
        glDepthFunc(GL_LEQUAL);
        DrawAlpha();
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPopAttrib();
    } else {
        DrawNormal();
    }
    if (bClipEnabled)
        DisableClipPlanes();
    // Restores the width saved at the start, whatever the passes set.
    glLineWidth(width);
}

void KytMultiContents::DrawNormal()
{
    if (!DrawLinks || DrawLinks->IsEmpty())
        return;
    // Pushes a placeholder slot that each link's pick name replaces.
    glLoadName(1);
    glPushName(0xFFFFFFFFu);
    // Transparent links wait until every opaque link is drawn, so they blend over finished depth.
    bool deferred = false;
    for (KytLink* link : *DrawLinks) {
        if (!link || !link->IsVisible() || !CheckViewFlustomCulling(link))
            continue;
        bool unclipped = false;
        if (!BeginClip(link, unclipped))
            continue;
        if (link->IsTransparent())
            deferred = true;
        else
            DrawSingleLink(link);
        EndClip(unclipped);
    }
    // Without bDrawAlpha, transparent links are not drawn at all in this mode.
    if (deferred && bDrawAlpha) {
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        // Still depth-tested against opaque parts, but transparent links do not hide each other.
        glDepthMask(GL_FALSE);
        fAlphaValue = 0.6f;
        bBackFaceColor = false;
        const bool backMode = pOgl->IsDrawBackFace();
        // Back faces are off for this pass; the previous mode returns at 237.
        pOgl->SetBackFaceFlag(false);
        bAlphaPass = true;
        for (KytLink* link : *DrawLinks) {
            if (!link || !link->IsVisible() || !link->IsTransparent() || !link->pShape ||
                !CheckViewFlustomCulling(link))
                continue;
            bool unclipped = false;
            if (!BeginClip(link, unclipped))
                continue;
            KytPickNames::LoadName(link);
            glPushMatrix();
            KytOgl::MultMatrix(link->mech);
            if (pAxis)
                pAxis->Draw();
            DrawTriangles(link, link->pShape, false);
            // Bracketed so the silhouette's lighting, colour and width changes do not reach the
            // next link.
            if (bDrawSilhouette)
                DrawSilhouetteBracketed(link);
            glPopMatrix();
            EndClip(unclipped);
        }
        pOgl->SetBackFaceFlag(backMode);
        glDepthMask(GL_TRUE);
        glPopAttrib();
        bAlphaPass = false;
    }
    glPopName();
}

void KytMultiContents::DrawAlpha()
{
    if (!DrawLinks || DrawLinks->IsEmpty())
        return;
    bAlphaPass = true;
    glLoadName(1);
    glPushName(0xFFFFFFFFu);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    // Source alpha for both factors: the list brightens where links overlap.
    glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA);
    glEnable(GL_BLEND);
    if (bAlphaDepthMaskOff)
        glDepthMask(GL_FALSE);
    fAlphaValue = 0.6f;
    for (KytLink* link : *DrawLinks) {
        // Links in NonAlphaLinks skip the translucent pass and are drawn opaque after it.
        if (!link || Contains(NonAlphaLinks, link))
            continue;
        if (link->IsVisible() && link->pShape && CheckViewFlustomCulling(link))
            DrawShape(link);
    }
    if (bAlphaDepthMaskOff)
        glDepthMask(GL_TRUE);
    glPopAttrib();
    bAlphaPass = false;
    if (NonAlphaLinks) {
        for (KytLink* link : *NonAlphaLinks) {
            if (!link || !link->pShape || !CheckViewFlustomCulling(link))
                continue;
            bool unclipped = false;
            if (!BeginClip(link, unclipped))
                continue;
            DrawSingleLink(link);
            EndClip(unclipped);
        }
    }
    glPopName();
    if (!bDrawSilhouette)
        return;
    // Black unlit lines for every visible link; the attribute pop restores lighting and colour.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glColor3f(0.0f, 0.0f, 0.0f);
    glLineWidth(1.0f);
    for (KytLink* link : *DrawLinks) {
        if (!link || !link->IsVisible() || !CheckViewFlustomCulling(link))
            continue;
        bool unclipped = false;
        if (!BeginClip(link, unclipped))
            continue;
        glPushMatrix();
        KytOgl::MultMatrix(link->mech);
        DrawSilhouette2(link, link->pShape);
        glPopMatrix();
        EndClip(unclipped);
    }
    glPopAttrib();
}

void KytMultiContents::DrawSilhouetteBracketed(const KytLink* link) const
{
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
    DrawSilhouette2(link, link->pShape);
    glPopAttrib();
}

void KytMultiContents::DrawSilhouette2(const KytLink* link, const KytShape* shape) const
{
    // State is changed before the shape check, so callers bracket or restore it even when nothing
    // is drawn.
    glDisable(GL_LIGHTING);
    glColor3f(0.0f, 0.0f, 0.0f);
    glLineWidth(1.0f);
    // Only shapes prepared by MakeAlphaEdgeData carry the flag.
    if (!shape || !shape->pRep || !(shape->uFlags & KYT_SHAPE_SILHOUETTE))
        return;
    float dir[3];
    LocalViewDir(link, dir);
    DrawSilhouette(shape, dir);
}
