/*
 * Draws a dashed circle and a 5-pixel centre dot, in a link's frame when one is set and in world
 * coordinates otherwise. The full SetData stores the centre, the normal and a rim point that fixes
 * the radius. The short form stores only the centre and turns the circle off. SetRadius rescales
 * the rim point along its present direction. Drawing turns lighting and depth testing off, so the
 * marks show over geometry.
 */
#include "scene/annotation/AuxCircle.h"

#include <cmath>
#include <new>

#include "scene/view/DashedCircle.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytSelectGl.h"

namespace {
// Below this length the rim point counts as lying on the centre.
constexpr double kEps = 2.220446e-16;
}

AuxCircle::AuxCircle(unsigned int id) : KytAuxContents(id) {}

AuxCircle::AuxCircle(const AuxCircle* source) : KytAuxContents(source)
{
    if (source) {
        Normal = source->Normal;
        Center = source->Center;
        RadiusPoint = source->RadiusPoint;
        Link = source->Link;
        for (int i = 0; i < 3; ++i)
            Color[i] = source->Color[i];
        HasCircle = source->HasCircle;
    }
}

AuxCircle::~AuxCircle() = default;

void AuxCircle::SetData(const WqVector3D& center, const WqVector3D& normal,
                        const WqVector3D& radiusPoint, KytLink* link)
{
    Center = center;
    Normal = normal;
    RadiusPoint = radiusPoint;
    Link = link;
    HasCircle = true;
}

// The normal and rim point keep their old values, so a later HasCircle = true reuses them.
void AuxCircle::SetData(const WqVector3D& center, KytLink* link)
{
    Center = center;
    Link = link;
    HasCircle = false;
}

bool AuxCircle::SetRadius(double r)
{
    const WqVector3D d = RadiusPoint - Center;
    const double d2 = d.Length2();
    if (d2 <= kEps)
        return false;
    const double len = std::sqrt(d2);
    if (len <= kEps)
        return false;
    // Example: with centre (0,0,0), rim (3,4,0) and r = -10, len is 5 and the rim moves to
    // (6,8,0).
    RadiusPoint = Center + d * (std::fabs(r) / len);
    return true;
}

void AuxCircle::SetColor(float r, float g, float b)
{
    Color[0] = r;
    Color[1] = g;
    Color[2] = b;
}

KytAuxContents* AuxCircle::Duplicate()
{
    return new (std::nothrow) AuxCircle(this);
}

void AuxCircle::Draw()
{
    if (!IsDraw())
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT |
                 GL_POINT_BIT);
    if (Link) {
        // The link placement makes the centre, normal and rim point link-local. The matching pop
        // below runs under the same condition.
        glPushMatrix();
        KytOgl::MultMatrix(Link->mech);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // The dot takes the circle's colour also when no circle is drawn, rather than whatever
    // the object drawn before left behind.
    glColor3f(Color[0], Color[1], Color[2]);
    if (HasCircle)
        DrawDashedCircle(RadiusPoint, Center, Normal);
    glPointSize(5.0f);
    KytSelectGl::Begin(GL_POINTS);
    KytSelectGl::Vertex3d(Center.x, Center.y, Center.z);
    KytSelectGl::End();
    if (Link)
        glPopMatrix();
    glPopAttrib();
}
