/*
 * Declares the host-facing interface of a placed scene object as a table of pure virtual slots
 * numbered 0 to 68, called by slot number. Transform operations come in local and world pairs:
 * setters take values by const reference, while getters either return a pointer or reference or
 * fill an out argument. One pointer reaches all of the object's features: parenting, children and
 * attachments, bound animation tracks, visibility and hide flags, and scene membership. The
 * protected destructor sits at slot 55 among the public slots, so the numbers after it stay fixed
 * and the host still cannot delete through this type.
 */
#pragma once
#include <cstdint>

#include "world/core/math/Matrix.h"
#include "world/core/math/Vector.h"

namespace quor {
// Only declared: slots 25 and 27 take the axis by reference, so its layout is not needed here.
struct Ray;
}

namespace quor::world {

// Both are used only through pointers, so forward declarations suffice.
class IScene;
class ITrack;

// The placed-object face the host sees. The slot order is part of the contract with the host:
// do not reorder, only append in subclasses.
// The object is its scene's: a host lets it go with IScene::ReleaseObject, ReleaseObjectById or
// DestroyObject (or the scene's clear or end), never with delete, so the destructor keeps its
// slot but is not the host's to call.
class ISpaceObject {
public:
    virtual std::uint8_t GetStateByte() = 0;                                    // 0
    virtual void SetStateByte(std::uint8_t value) = 0;                          // 1
    // Local setters pair with the world setters in slots 4, 8 and 12, and each local value has a
    // matching world reader.
    virtual void SetPosition(const Vec3& position) = 0;                         // 2
    // The local getters in slots 3, 7 and 11 return pointers, while the world getters in slots 5,
    // 9 and 13 fill an out argument.
    virtual const Vec3* GetPosition() = 0;                                      // 3
    virtual void SetWorldPosition(const Vec3& position) = 0;                    // 4
    virtual void GetWorldPosition(Vec3& out) = 0;                               // 5
    virtual void SetRotation(const Matrix& rotation) = 0;                       // 6
    virtual const Matrix* GetRotation() = 0;                                    // 7
    virtual void SetWorldRotation(const Matrix& rotation) = 0;                  // 8
    virtual void GetWorldRotation(Matrix& out) = 0;                             // 9
    virtual void SetScale(const Vec3& scale) = 0;                               // 10
    virtual const Vec3* GetScale() = 0;                                         // 11
    virtual void SetWorldScale(const Vec3& scale) = 0;                          // 12
    virtual void GetWorldScale(Vec3& out) = 0;                                  // 13
    // Slots 14 to 16 answer yes-or-no questions about scale and mirroring, the latter in local and
    // world forms.
    virtual bool HasWorldScale() = 0;                                           // 14
    virtual bool IsMirrored() = 0;                                              // 15
    virtual bool IsWorldMirrored() = 0;                                         // 16
    virtual void SetPositionAndDirection(const Vec3& position, const Vec3& from,
                                         const Vec3& to) = 0;                   // 17
    // Slots 18 and 19 replace the whole local or world matrix, while slot 20 applies a matrix.
    virtual void SetLocalMatrix(const Matrix& m) = 0;                           // 18
    virtual void SetWorldMatrix(const Matrix& m) = 0;                           // 19
    virtual void ApplyMatrix(const Matrix& m) = 0;                              // 20
    virtual void MoveLocal(const Vec3& offset) = 0;                             // 21
    virtual void RotateLocalX(float angle) = 0;                                 // 22
    virtual void RotateLocalY(float angle) = 0;                                 // 23
    virtual void RotateLocalZ(float angle) = 0;                                 // 24
    // Slots 25 and 27 take a Ray, so the axis has a position as well as a direction, unlike slot
    // 26, which takes only a direction vector.
    virtual void RotateAroundAxis(const Ray& axis, float angle) = 0;            // 25
    // Turns about the axis's direction in the parent's space (its length does not matter; an
    // axis of no length turns nothing).
    virtual void Rotate(const Vec3& axis, float angle) = 0;                     // 26
    virtual void RotateAroundWorldAxis(const Ray& axis, float angle) = 0;       // 27
    // The matrix comes in as a bare float pointer with no count argument, so the caller must
    // supply every element the call reads.
    virtual void SetWorldMatrixElements(const float* elements12) = 0;           // 28
    // Slots 29 to 32 convert a point between local, parent and world space, both ways, writing
    // into out and also returning a Vec3 reference.
    virtual Vec3& LocalToWorld(const Vec3& p, Vec3& out) = 0;                   // 29
    virtual Vec3& WorldToLocal(const Vec3& p, Vec3& out) = 0;                   // 30
    virtual Vec3& LocalToParent(const Vec3& p, Vec3& out) = 0;                  // 31
    virtual Vec3& ParentToLocal(const Vec3& p, Vec3& out) = 0;                  // 32
    // The world matrix and its inverse come back by reference, unlike the local ones in slots 35
    // and 36, which fill an out argument.
    virtual const Matrix& GetWorldMatrix() = 0;                                 // 33
    virtual const Matrix& GetInverseWorldMatrix() = 0;                          // 34
    virtual void GetLocalMatrix(Matrix& out) = 0;                               // 35
    virtual void GetInverseLocalMatrix(Matrix& out) = 0;                        // 36
    // Takes a second object and writes the relation between the two into out.
    virtual void GetRelativeMatrix(ISpaceObject* other, Matrix& out) = 0;      // 37
    // The track goes in as a pointer together with blend, apply, mode and start values; the result
    // reports success.
    virtual bool BindTrack(ITrack* track, float blend, bool apply, std::uint16_t mode,
                           float start) = 0;                                    // 38
    // Takes a blend value like BindTrack and hands back an ITrack pointer, as GetTrack does.
    virtual ITrack* UnbindTrack(float blend) = 0;                               // 39
    virtual ITrack* GetTrack() = 0;                                             // 40
    virtual void SetParent(ISpaceObject* parent) = 0;                           // 41
    virtual ISpaceObject* GetParent() = 0;                                      // 42
    // Adding and removing children, and the attachment pair in slots 57 and 58, all take the same
    // keepWorld choice.
    virtual bool AddChild(ISpaceObject* child, bool keepWorld) = 0;             // 43
    virtual bool RemoveChild(ISpaceObject* child, bool keepWorld) = 0;          // 44
    // Children are reached by int index, with GetChildCount giving the bound to loop to.
    virtual int GetChildCount() = 0;                                            // 45
    virtual ISpaceObject* GetChild(int index) = 0;                              // 46
    virtual void DetachChildren() = 0;                                          // 47
    virtual void FlattenChildren() = 0;                                         // 48
    virtual int GetObjectType() = 0;                                            // 49
    virtual bool IsTransformChanged() = 0;                                      // 50
    virtual bool IsVisibleObject() = 0;                                         // 51
    virtual void SetVisible(bool visible, bool recursive) = 0;                  // 52
    // The host's face of the object's scene; null in none.
    virtual IScene* GetScene() = 0;                                             // 53
    virtual std::uint32_t GetId() = 0;                                          // 54

protected:
    // Slot 55: declared virtual but protected, so it keeps its slot while the host cannot delete
    // through this face; public slots resume at 56.
    virtual ~ISpaceObject() = default;                                          // 55

public:
    virtual void Clear() = 0;                                                   // 56
    virtual bool AddAttachment(ISpaceObject* child, bool keepWorld) = 0;        // 57
    virtual bool RemoveAttachment(ISpaceObject* child, bool keepWorld) = 0;     // 58
    virtual bool IsVisible() = 0;                                               // 59
    virtual int GetUserValue() = 0;                                             // 60
    virtual void SetUserValue(int value) = 0;                                   // 61
    virtual void Update() = 0;                                                  // 62
    // The object's scene is the one that lists it: any other (null too) is refused with a log
    // line. A host moves an object to another scene with IScene::MoveObjectToScene.
    virtual void SetScene(IScene* scene) = 0;                                   // 63
    // Takes the scene to test, so the host can ask about any scene, not just the current one.
    virtual bool IsInScene(IScene* scene) = 0;                                  // 64
    // The mask is sixteen bits wide; HasHideFlags in slot 66 reads the same mask type.
    virtual void SetHideFlags(bool set, std::uint16_t mask, bool recursive) = 0; // 65
    virtual bool HasHideFlags(std::uint16_t mask) = 0;                          // 66
    virtual void DropBoundObject(ISpaceObject* object) = 0;                     // 67
    virtual void InvalidateTransform() = 0;                                     // 68
};

}  // namespace quor::world
