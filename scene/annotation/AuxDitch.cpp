/*
 * Holds three points and draws them as two cyan segments, Point3 to Point2 and Point2 to Point1,
 * through the KytSelectGl wrappers. Copies made from a pointer carry the points along with the
 * base fields.
 */
#include "scene/annotation/AuxDitch.h"

#include <new>
#include "scene/view/KytSelectGl.h"

AuxDitch::AuxDitch(unsigned int id) : KytAuxContents(id) {}

AuxDitch::AuxDitch(const AuxDitch* source) : KytAuxContents(source)
{
    if (source) {
        Point1 = source->Point1;
        Point2 = source->Point2;
        Point3 = source->Point3;
    }
}

AuxDitch::~AuxDitch() = default;

void AuxDitch::SetData(const WqVector3D& p1, const WqVector3D& p2, const WqVector3D& p3)
{
    Point1 = p1;
    Point2 = p2;
    Point3 = p3;
}

KytAuxContents* AuxDitch::Duplicate()
{
    return new (std::nothrow) AuxDitch(this);
}

void AuxDitch::Draw()
{
    if (!IsDraw())
        return;
    // Lighting and depth test are off only inside this push, so the polyline shows through all
    // geometry and the caller's state comes back at the pop.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glColor3f(0.0f, 1.0f, 1.0f);
    KytSelectGl::Begin(GL_LINES);
    KytSelectGl::Vertex3d(Point3.x, Point3.y, Point3.z);
    KytSelectGl::Vertex3d(Point2.x, Point2.y, Point2.z);
    KytSelectGl::Vertex3d(Point2.x, Point2.y, Point2.z);
    KytSelectGl::Vertex3d(Point1.x, Point1.y, Point1.z);
    KytSelectGl::End();
    glPopAttrib();
}
