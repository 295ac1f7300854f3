/*
 * Draws one fixed point as a dot whose colour and size are class-wide statics shared by every
 * instance; Duplicate copies the point.
 */
#include "scene/annotation/AuxPoint.h"

#include <new>
#include "scene/view/KytSelectGl.h"

// Shared by all points: changing it changes every point's next draw.
float AuxPoint::afPointColor[4] = {1.0f, 1.0f, 0.0f, 1.0f};
float AuxPoint::fPointSize = 8.0f;

AuxPoint::AuxPoint(unsigned int id, const WqVector3D& point) : KytAuxContents(id), Point(point) {}

AuxPoint::AuxPoint(const AuxPoint* source) : KytAuxContents(source)
{
    if (source)
        Point = source->Point;
}

AuxPoint::~AuxPoint() = default;

bool AuxPoint::IsDraw() const
{
    return m_bDraw;
}

KytAuxContents* AuxPoint::Duplicate()
{
    // With nothrow new, an allocation failure yields null rather than an exception.
    return new (std::nothrow) AuxPoint(this);
}

void AuxPoint::Draw()
{
    // GL_ENABLE_BIT restores the depth test on pop, to whatever it was before.
    glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, afPointColor);
    glPointSize(fPointSize);
    glDisable(GL_DEPTH_TEST);
    KytSelectGl::Begin(GL_POINTS);
    KytSelectGl::Vertex3d(Point.x, Point.y, Point.z);
    KytSelectGl::End();
    glEnable(GL_DEPTH_TEST);
    glPopAttrib();
}
