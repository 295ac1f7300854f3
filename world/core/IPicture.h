/*
 * Declares the host-facing interface of a 2D scene's pictures, plus two small value types for
 * screen-plane points and rectangles. The getters return PicPoint, PicRect and the local matrices
 * by value, so the caller keeps its own copy after the call. IPicture is a table of 101 pure
 * virtual slots, numbered 0 to 100, and no slot may be inserted or moved without breaking hosts.
 * The destructor is protected, so a host cannot delete through this interface; freeing goes
 * through the DeletingDestructor slot or the owning scene's release calls.
 */
#pragma once
#include <cstdint>

#include "world/core/SharedString.h"
#include "world/core/math/Matrix.h"

namespace quor::render {
// Only declared here: ITexture appears solely as a returned pointer, so the header needs no render
// definitions.
class ITexture;
}

namespace quor::world {

// These four types are used only through pointers, as the attached-object getters, the owner-scene
// calls and the parent-relative matrix query, so forward declarations suffice.
class IScene;
class IModel;
class IFxBase;
class ISpaceObject;

// A point or size on the screen plane.
struct PicPoint {
    // Serves both as a position and as a size, for example in GetSize, GetLocalScale and the
    // CreateShadow argument; a default-built point is the origin.
    float x = 0.0f, y = 0.0f;
};
// Screen rectangle: left, top, right, bottom.
struct PicRect {
    // The fields follow the left, top, right, bottom order of the comment, not position plus size;
    // all four start at zero.
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

class PictureBase;

// The host's picture interface: 2D drawing objects of 2D scenes arranged in a tree. The slot
// order is the contract with the host: never reorder.
// A picture is the map's that made it, wherever the host moves it: one taken out of the map's
// tree (Detach, DetachChildren, SetParentPicture(null), RemoveChild) still lets go of the map's
// model or camera when the map frees it, may be put back with AddChild, and is freed with the
// map (Clear or its end) if the host has not freed it before. Its owner scene is the map that
// made it: SetOwnerScene names no other (refused with a log line), and a tree takes children of
// its own map only.
// The map's own root picture and its layers (IScene::GetRootPicture answers the layer the map's
// pictures hang on; its parent is the root) stay where the map put them, for the map's whole
// life: hanging one under a picture (AddChild, SetParentPicture), taking one out (RemoveChild,
// SetParentPicture(null), Detach) and freeing one (DeletingDestructor, IScene::ReleasePicture,
// ReleaseModel) are refused with a log line, and DetachChildren and PassChildrenToParent of the
// root leave its layers under it.
class IPicture {
public:
    // The state is a byte, not a bool, and IsVisible in slot 77 answers the same byte type, so a
    // host can compare the two directly.
    virtual void SetVisible(std::uint8_t state) = 0;                                        // 0
    virtual void SetAnimDuration(float milliseconds) = 0;                                   // 1
    virtual void SetPivot(float x, float y) = 0;                                            // 2
    // The pivot comes back by value as one point, not through out-pointers as some other host
    // interfaces do.
    virtual PicPoint GetPivot() = 0;                                                        // 3
    virtual void SetAnchor(int code) = 0;                                                   // 4
    virtual PicPoint GetSize() = 0;                                                         // 5
    virtual PicRect GetBoundingRect() = 0;                                                  // 6
    // Local and non-local setters come in pairs (position, rotation, scale); each setter takes
    // separate components while its getter returns a PicPoint or float.
    virtual void SetLocalPosition(float x, float y) = 0;                                    // 7
    virtual PicPoint GetLocalPosition() = 0;                                                // 8
    virtual void SetPosition(float x, float y) = 0;                                         // 9
    virtual PicPoint GetPosition() = 0;                                                     // 10
    // Angles are in degrees for every rotation call of this interface, including RotateAbout and
    // RotateAboutWorldPoint.
    virtual void SetLocalRotation(float degrees) = 0;                                       // 11
    virtual float GetLocalRotation() = 0;                                                   // 12
    virtual void SetRotation(float degrees) = 0;                                            // 13
    virtual float GetRotation() = 0;                                                        // 14
    virtual bool HasLocalRotation() = 0;                                                    // 15
    virtual bool HasRotation() = 0;                                                         // 16
    virtual void SetLocalScale(float x, float y) = 0;                                       // 17
    virtual PicPoint GetLocalScale() = 0;                                                   // 18
    virtual bool HasLocalScale() = 0;                                                       // 19
    virtual bool HasScale() = 0;                                                            // 20
    virtual bool IsLocalMirrored() = 0;                                                     // 21
    virtual bool IsMirrored() = 0;                                                          // 22
    virtual void SetLocalTransform(const Matrix& m) = 0;                                    // 23
    virtual void SetTransform(const Matrix& world) = 0;                                     // 24
    virtual void ApplyTransform(const Matrix& m) = 0;                                       // 25
    virtual void MoveToLocalPoint(float x, float y) = 0;                                    // 26
    virtual void Rotate(float degrees) = 0;                                                 // 27
    virtual void RotateAbout(float cx, float cy, float degrees) = 0;                        // 28
    virtual void RotateAboutWorldPoint(float cx, float cy, float degrees) = 0;              // 29
    // These four convert a point or a direction between the two spaces; each takes and returns its
    // value by copy.
    virtual PicPoint LocalToWorld(PicPoint p) = 0;                                          // 30
    virtual PicPoint WorldToLocal(PicPoint p) = 0;                                          // 31
    virtual PicPoint LocalDirToWorld(PicPoint d) = 0;                                       // 32
    virtual PicPoint WorldDirToLocal(PicPoint d) = 0;                                       // 33
    // The world matrix and its inverse come back as const references, unlike the local ones below.
    // A caller who keeps one past the picture's release must copy it first.
    virtual const Matrix& GetWorldMatrix() = 0;                                             // 34
    virtual const Matrix& GetInverseWorldMatrix() = 0;                                      // 35
    // The local matrix and its inverse are returned by value, so they stay valid after the picture
    // changes.
    virtual Matrix GetLocalMatrix() = 0;                                                    // 36
    virtual Matrix GetInverseLocalMatrix() = 0;                                             // 37
    // Takes another picture as the reference frame and returns the result by value.
    virtual Matrix GetMatrixRelativeTo(IPicture* other) = 0;                                // 38
    virtual bool IsDirty() = 0;                                                             // 39
    // The flag says whether the state also goes to the children; SetDisplayStateAll in slot 100
    // takes the state alone.
    virtual void SetDisplayState(std::uint8_t state, bool toChildren) = 0;                  // 40
    virtual std::uint8_t GetDisplayState() = 0;                                             // 41
    virtual void SetAlpha(std::uint8_t alpha) = 0;                                          // 42
    virtual std::uint8_t GetAlpha() = 0;                                                    // 43
    virtual bool CreateShadow(const PicPoint* size) = 0;                                    // 44
    virtual void SetShadowEnabled(bool on) = 0;                                             // 45
    virtual bool IsShadowEnabled() = 0;                                                     // 46
    virtual int GetPictureType() = 0;                                                       // 47
    // The bool result lets a host see a refused move: a root layer, or a child from another map,
    // as the interface comment describes. keepWorld decides whether the child's world placement is
    // preserved.
    virtual bool AddChild(IPicture* child, bool keepWorld) = 0;                             // 48
    virtual bool RemoveChild(IPicture* child, bool keepWorld) = 0;                          // 49
    virtual int GetChildCount() = 0;                                                        // 50
    virtual IPicture* GetChild(int index) = 0;                                              // 51
    // Passing null takes the picture out of its parent's tree, and the picture remains the map's,
    // as described above.
    virtual bool SetParentPicture(IPicture* parent) = 0;                                    // 52
    virtual IPicture* GetParent() = 0;                                                      // 53
    virtual void PassChildrenToParent() = 0;                                                // 54
    virtual void DetachChildren() = 0;                                                      // 55
    // The attachment getters return raw pointers to objects the picture shows; any of them may be
    // absent for a picture of another kind.
    virtual render::ITexture* GetTexture() = 0;                                             // 56
    virtual IModel* GetAttachedModel() = 0;                                                 // 57
    virtual IFxBase* GetAttachedEffect() = 0;                                               // 58
    virtual ISpaceObject* GetAttachedSpaceObject() = 0;                                     // 59
    virtual common::SharedString GetTextureName() = 0;                                      // 60
    virtual const char* GetName() = 0;                                                      // 61
    virtual void SetName(const char* name) = 0;                                             // 62
    virtual IScene* GetOwnerScene() = 0;                                                    // 63
    virtual void SetHeightOffset(float offset) = 0;                                         // 64
    virtual bool HasHeightOffset() = 0;                                                     // 65
    virtual void SetCustomFlag(std::uint8_t value) = 0;                                     // 66
    virtual std::uint8_t GetCustomFlag() = 0;                                               // 67
    virtual void SetCustomState(std::uint8_t value) = 0;                                    // 68
    virtual std::uint8_t GetCustomState() = 0;                                              // 69
    virtual void SetAttachedAlpha(float alpha) = 0;                                         // 70
    virtual void SetCustomValue(std::int32_t value) = 0;                                    // 71
    virtual std::int32_t GetCustomValue() = 0;                                              // 72
    virtual void SetSnapshotMode(bool on) = 0;                                              // 73
    virtual void SetFollowTarget(int mode) = 0;                                             // 74
    virtual bool IsSnapshotMode() = 0;                                                      // 75
    // Because the C++ destructor is protected, this slot is how a host frees a picture through the
    // interface; for the map's root and its layers it is refused.
    virtual void DeletingDestructor() = 0;                                                  // 76
    virtual std::uint8_t IsVisible() = 0;                                                   // 77
    virtual void OnCreated() = 0;                                                           // 78
    virtual PicPoint GetWorldScale() = 0;                                                   // 79
    virtual float GetAnimDuration() = 0;                                                    // 80
    virtual float GetColumnCount() = 0;                                                     // 81
    virtual float GetRowCount() = 0;                                                        // 82
    virtual float GetFrameCount() = 0;                                                      // 83
    virtual float GetStartFrame() = 0;                                                      // 84
    virtual bool IsAnimLooping() = 0;                                                       // 85
    virtual void SetAnimLoop(bool loop) = 0;                                                // 86
    virtual void NextAnimFrame() = 0;                                                       // 87
    virtual void PlayAnim() = 0;                                                            // 88
    virtual void StopAnim() = 0;                                                            // 89
    virtual void UpdatePlacement() = 0;                                                     // 90
    virtual void PrepareQuad() = 0;                                                         // 91
    // By the interface comment, the only scene accepted here is the map that made the picture;
    // IsOwnedBy answers a yes or no for any scene pointer.
    virtual void SetOwnerScene(IScene* scene) = 0;                                          // 92
    virtual bool IsOwnedBy(IScene* scene) = 0;                                              // 93
    // Two independent switches: one for the picture itself and one for its shadow, which
    // CreateShadow and SetShadowEnabled set up.
    virtual void Render(bool draw, bool drawShadow) = 0;                                    // 94
    virtual float GetHeightOffset() = 0;                                                    // 95
    virtual void SetTextureName(const char* name) = 0;                                      // 96
    virtual void Detach() = 0;                                                              // 97
    virtual void MarkDirty(bool moved) = 0;                                                 // 98
    // Loads the picture's content from a file path; the bool reports whether it succeeded.
    virtual bool Load(const char* path) = 0;                                                // 99
    virtual void SetDisplayStateAll(std::uint8_t state) = 0;                                // 100

protected:
    // Not virtual and not public: a host cannot write delete on an IPicture pointer, and
    // destruction stays with the implementation behind DeletingDestructor.
    ~IPicture() = default;
};

}  // namespace quor::world
