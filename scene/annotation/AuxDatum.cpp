/*
 * Draws a link's datum plane as a translucent filled square. CalcPlane takes the normal from the
 * link's rotation, centres the square on the look-at point projected into the plane and sizes both
 * half-axes to 0.8 of the view radius; Draw then emits the quad under the link's pick names and
 * this glyph's id. Create must bind a viewport first, or nothing is drawn.
 */
#include "scene/annotation/AuxDatum.h"

#include <cmath>
#include <cstring>

#include "scene/view/KytPickNames.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "scene/view/KytSelectGl.h"

namespace {
// Lengths at or below this (the double epsilon) count as having no direction.
constexpr double kTiny = 2.220446e-16;
}

AuxDatum::AuxDatum(const AuxDatum* source) : KytContents(source)
{
    if (source)
        std::memcpy(auDatum, source->auDatum, sizeof auDatum);
}

void AuxDatum::Create(KytScene* scene)
{
    if (scene)
        ViewPort = scene->GetViewPort();
}

bool AuxDatum::CalcPlane(const KytLink* link, WqVector3D& n, WqVector3D& M, WqVector3D& e1,
                         WqVector3D& e2) const
{
    if (!link || !ViewPort)
        return false;
    n = link->mech.mRot.Multi(WqVector3D(0, 0, -1));
    WqVector3D look;
    // Without an active camera the look-at point stays default-constructed.
    if (const KytCamera* camera = ViewPort->GetActiveCamera())
        look = camera->GetLookAtPosition();
    // Projection of the look-at point onto the plane through the link's origin.
    M = look.Minus(n * n.Dot(look.Minus(link->mech.vPos)));
    const double u = 0.8 * ViewPort->GetViewRadius();
    // For a unit normal this is the world Y axis with its part along the normal removed. For n =
    // (0,0,-1) it gives (0,1,0), which is then scaled to length u.
    e1 = WqVector3D(-n.y * n.x, n.z * n.z + n.x * n.x, -n.y * n.z);
    const double l2 = e1.Length2();
    // A plane facing along world Y, for example n = (0,1,0), leaves e1 at zero, so world X is used
    // instead.
    if (l2 <= kTiny || std::sqrt(l2) <= kTiny)
        e1 = WqVector3D(u, 0, 0);
    else
        e1 = e1 * (u / std::sqrt(l2));
    // Perpendicular to both the normal and e1, so the two half-axes span the plane.
    e2 = n.Cross(e1);
    const double l = e2.Length();
    e2 = l <= kTiny ? e2 * u : e2 * (u / l);
    return true;
}

void AuxDatum::Draw(KytLink* link)
{
    if (!m_bDraw || !link || !link->IsVisible())
        return;
    WqVector3D n, M, e1, e2;
    if (!CalcPlane(link, n, M, e1, e2))
        return;
    // Names pushed for GL picking: the link's names, then this glyph's id, popped at the end.
    KytPickNames::LoadName(link);
    glPushName(m_uID);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // Depth writes are off, so the translucent square does not hide geometry drawn after it.
    glDepthMask(GL_FALSE);
    // Each colour channel is one normal component, at alpha 0.3; a plane facing Z is blue.
    const float colour[4] = {float(std::fabs(n.x)), float(std::fabs(n.y)), float(std::fabs(n.z)),
                             0.3f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
    KytSelectGl::Begin(GL_QUADS);
    const double nd[3] = {n.x, n.y, n.z};
    glNormal3dv(nd);
    const WqVector3D corners[4] = {M - e1 - e2, M + e1 - e2, M + e1 + e2, M - e1 + e2};
    for (const WqVector3D& c : corners)
        KytSelectGl::Vertex3d(c.x, c.y, c.z);
    KytSelectGl::End();
    glDepthMask(GL_TRUE);
    glPopAttrib();
    glPopName();
}
