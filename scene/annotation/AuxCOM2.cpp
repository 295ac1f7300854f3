/*
 * Draws the same centre-of-mass marker as AuxCOM, but at a stored world position instead of a
 * link's. Create makes the quadric once and sizes the marker to 2 % of the view radius. Copies and
 * duplicates carry the size and position but not the quadric, so they draw nothing until their own
 * Create.
 */
#include "scene/annotation/AuxCOM2.h"

#include <new>

#include "scene/annotation/AuxCOM.h"
#include "scene/annotation/COMMarker.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"

AuxCOM2::AuxCOM2(unsigned int id, const WqVector3D& position)
    : KytAuxContents(id), Position(position)
{
}

AuxCOM2::AuxCOM2(const AuxCOM2* source) : KytAuxContents(source)
{
    if (source) {
        Size = source->Size;
        Position = source->Position;
    }
}

AuxCOM2::AuxCOM2(const AuxCOM2& other)
    : KytAuxContents(other), Size(other.Size), Position(other.Position)
{
}

AuxCOM2& AuxCOM2::operator=(const AuxCOM2& other)
{
    if (this != &other) {
        // The quadric is not copied, so no two objects ever free the same one.
        KytAuxContents::operator=(other);
        Size = other.Size;
        Position = other.Position;
    }
    return *this;
}

AuxCOM2::~AuxCOM2()
{
    if (Quadric)
        gluDeleteQuadric(Quadric);
}

void AuxCOM2::Destroy()
{
    KytAuxContents::Destroy();
    if (Quadric) {
        gluDeleteQuadric(Quadric);
        Quadric = nullptr;
    }
}

void AuxCOM2::Create(KytScene* scene)
{
    // A repeated Create keeps the existing quadric but still refits the size to the viewport.
    if (!Quadric) {
        Quadric = gluNewQuadric();
        if (Quadric) {
            gluQuadricDrawStyle(Quadric, GLU_FILL);
            gluQuadricOrientation(Quadric, GLU_OUTSIDE);
        }
    }
    if (scene)
        FitView(scene->GetViewPort());
}

void AuxCOM2::FitView(const KytViewPort* viewport)
{
    if (viewport)
        Size = static_cast<float>(0.02 * viewport->GetViewRadius());
}

KytAuxContents* AuxCOM2::Duplicate()
{
    return new (std::nothrow) AuxCOM2(this);
}

void AuxCOM2::Draw()
{
    if (!Quadric || !IsDraw())
        return;
    // Position is used as given, with no link placement applied.
    DrawCOMMarker(Quadric, Size, Position);
}
