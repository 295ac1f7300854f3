// Every operation of the placed-object faces a host holds (ISpaceObject, and IVisibleObject with
// the main table's continuation), each called through the host's pointer on a small tree and
// checked against what the operation answers or does.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/world/core/ObjectModelSupport.h"
#include "tests/support/world/scene/TestScene.h"
#include "world/core/ObjectIdMap.h"
#include "world/core/VisibleObject.h"
#include "world/core/math/Geometry.h"

namespace quor::world {
namespace {

using test::MatrixError;

// Quarter turn in radians, used to build the RotZ and axis rotations that are compared within a
// tolerance.
constexpr float kHalfPi = 1.57079633f;

// Component-wise check with an absolute tolerance, because world positions pass through float
// matrix products.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Two matrices count as equal when MatrixError between them is below 1e-5.
void ExpectMatrixNear(const Matrix& a, const Matrix& b) { EXPECT_LT(MatrixError(a, b), 1e-5); }

Matrix RotZ(float angle) {
    Matrix m;
    MatrixRotationZ(m, angle);
    return m;
}

Matrix AxisRotation(const Vec3& axis, float angle) {
    Matrix m;
    MatrixRotationAxis(m, axis, angle);
    return m;
}

// Linear search by address, used to check membership in child and attachment lists.
bool Contains(const std::vector<SpaceObject*>& list, const SpaceObject* o) {
    for (const SpaceObject* e : list) {
        if (e == o) return true;
    }
    return false;
}

// root <- parent (at (10, 0, 0), scale 2) <- obj (at (1, 0, 0)) <- kid (at (0, 3, 0)), and att
// hung on obj as an attachment. The host holds obj through its ISpaceObject pointer.
struct Rig {
    // Root node every other rig object is registered under; the cases show that detached or
    // removed objects return to it and that GetParent reports it as null.
    SpaceObject root;
    SpaceObject parent;
    SpaceObject obj;
    VisibleObject kid;
    VisibleObject att;
    // The object under test, seen through the same interface pointer the host holds.
    ISpaceObject* o = &obj;

    Rig() {
        // Every object gets the root before any AddChild; the AddChild case shows that an object
        // under no root is refused.
        for (SpaceObject* s : {&parent, &obj, static_cast<SpaceObject*>(&kid),
                               static_cast<SpaceObject*>(&att)}) {
            s->SetRootNode(&root);
        }
        parent.SetPosition({10, 0, 0});
        parent.SetScale({2, 2, 2});
        // After this and the positions set next, obj sits at world (12, 0, 0), the parent's 10
        // plus its scale 2 times 1, and kid sits at (12, 6, 0), since 3 is also doubled.
        EXPECT_TRUE(parent.AddChild(&obj, false));
        obj.SetPosition({1, 0, 0});
        EXPECT_TRUE(obj.AddChild(&kid, false));
        kid.SetPosition({0, 3, 0});
        // att hangs on obj as an attachment, which obj's child count leaves out.
        EXPECT_TRUE(obj.AddAttachment(&att, false));
    }
};

// slot names the operation for SCOPED_TRACE; run receives a fresh Rig and that rig's ISpaceObject
// pointer.
struct SlotCase {
    const char* slot;
    std::function<void(Rig&, ISpaceObject*)> run;
};

class SpaceObjectSlots : public ::testing::Test {
protected:
    void TearDown() override { ObjectIdMap::Instance().Reset(); }
};

TEST_F(SpaceObjectSlots, EverySlotThroughTheHostPointer) {
    const SlotCase cases[] = {
        {"GetStateByte/SetStateByte",
         [](Rig&, ISpaceObject* o) {
             // A fresh object starts with state byte 0.
             EXPECT_EQ(o->GetStateByte(), 0);
             o->SetStateByte(7);
             EXPECT_EQ(o->GetStateByte(), 7);
         }},
        {"SetPosition/GetPosition",
         [](Rig& r, ISpaceObject* o) {
             // kid's flag is cleared first, so the check below shows that moving obj also marks
             // its child as changed.
             r.kid.ClearTransformChanged();
             o->SetPosition({1, 2, 3});
             EXPECT_EQ(*o->GetPosition(), (Vec3{1, 2, 3}));
             EXPECT_TRUE(o->IsTransformChanged());
             EXPECT_TRUE(r.kid.IsTransformChanged());
             Vec3 w;
             o->GetWorldPosition(w);
             // World (12, 4, 6): the parent's scale 2 applied to (1, 2, 3), plus the parent's (10,
             // 0, 0).
             ExpectNear(w, {12, 4, 6});
         }},
        {"SetWorldPosition",
         [](Rig&, ISpaceObject* o) {
             // The inverse of the above: (14, 2, 0) minus (10, 0, 0) is (4, 2, 0), and dividing by
             // the parent's scale 2 gives local (2, 1, 0).
             o->SetWorldPosition({14, 2, 0});
             ExpectNear(*o->GetPosition(), {2, 1, 0});
         }},
        {"GetWorldPosition",
         [](Rig& r, ISpaceObject* o) {
             Vec3 w;
             o->GetWorldPosition(w);
             ExpectNear(w, {12, 0, 0});
             // Without a parent: the position itself.
             r.root.SetPosition({5, 6, 7});
             r.root.GetWorldPosition(w);
             EXPECT_EQ(w, (Vec3{5, 6, 7}));
         }},
        {"SetRotation/GetRotation",
         [](Rig&, ISpaceObject* o) {
             Matrix m = RotZ(kHalfPi);
             m.SetRow(3, {5, 5, 5});
             o->SetRotation(m);
             // Only the 3 x 3 part is kept.
             ExpectMatrixNear(*o->GetRotation(), RotZ(kHalfPi));
         }},
        {"SetWorldRotation",
         [](Rig& r, ISpaceObject* o) {
             // The parent is turned a quarter, so a world half turn leaves obj a local quarter
             // turn; reading the world rotation back gives the half turn, and row 3 of the given
             // matrix leaves no trace.
             r.parent.SetRotation(RotZ(kHalfPi));
             Matrix world = RotZ(2 * kHalfPi);
             world.SetRow(3, {7, 8, 9});
             o->SetWorldRotation(world);
             ExpectMatrixNear(*o->GetRotation(), RotZ(kHalfPi));
             Matrix back;
             o->GetWorldRotation(back);
             ExpectMatrixNear(back, RotZ(2 * kHalfPi));
         }},
        {"GetWorldRotation",
         [](Rig& r, ISpaceObject* o) {
             r.parent.SetRotation(RotZ(kHalfPi));
             o->SetRotation(RotZ(kHalfPi));
             Matrix w;
             o->GetWorldRotation(w);
             ExpectMatrixNear(w, RotZ(2 * kHalfPi));
         }},
        {"SetScale/GetScale",
         [](Rig& r, ISpaceObject*) {
             // root has never been scaled, so HasWorldScale is false until any scale is set, even
             // (1, 1, 1).
             ISpaceObject* lone = &r.root;
             EXPECT_FALSE(lone->HasWorldScale());
             lone->SetScale({1, 1, 1});
             EXPECT_EQ(*lone->GetScale(), (Vec3{1, 1, 1}));
             EXPECT_TRUE(lone->HasWorldScale());
         }},
        {"SetWorldScale",
         [](Rig&, ISpaceObject* o) {
             // World scale (4, 6, 8) divided by the parent's 2 gives local (2, 3, 4).
             o->SetWorldScale({4, 6, 8});
             ExpectNear(*o->GetScale(), {2, 3, 4});
         }},
        {"GetWorldScale",
         [](Rig&, ISpaceObject* o) {
             // Local (1, 2, 3) times the parent's 2 gives world (2, 4, 6).
             o->SetScale({1, 2, 3});
             Vec3 s;
             o->GetWorldScale(s);
             ExpectNear(s, {2, 4, 6});
         }},
        {"HasWorldScale",
         [](Rig& r, ISpaceObject* o) {
             // obj has no scale of its own; its parent has.
             EXPECT_TRUE(o->HasWorldScale());
             EXPECT_FALSE(static_cast<ISpaceObject*>(&r.root)->HasWorldScale());
         }},
        {"IsMirrored",
         [](Rig&, ISpaceObject* o) {
             // One negative scale axis mirrors the object, and a second negative axis cancels it
             // out.
             EXPECT_FALSE(o->IsMirrored());
             o->SetScale({-1, 1, 1});
             EXPECT_TRUE(o->IsMirrored());
             o->SetScale({-1, -1, 1});
             EXPECT_FALSE(o->IsMirrored());
         }},
        {"IsWorldMirrored",
         [](Rig& r, ISpaceObject* o) {
             // The parent's negative x scale mirrors obj in world while obj's own scale does not;
             // obj's own negative x then cancels the parent's.
             r.parent.SetScale({-2, 2, 2});
             EXPECT_FALSE(o->IsMirrored());
             EXPECT_TRUE(o->IsWorldMirrored());
             o->SetScale({-1, 1, 1});
             EXPECT_FALSE(o->IsWorldMirrored());
         }},
        {"SetPositionAndDirection",
         [](Rig&, ISpaceObject* o) {
             // The position is stored as given, and the rotation equals what
             // RotationBetweenVectors builds from the two direction arguments.
             o->SetPositionAndDirection({1, 2, 3}, {1, 0, 0}, {0, 1, 0});
             EXPECT_EQ(*o->GetPosition(), (Vec3{1, 2, 3}));
             Matrix expected;
             RotationBetweenVectors({1, 0, 0}, {0, 1, 0}, expected);
             ExpectMatrixNear(*o->GetRotation(), expected);
         }},
        {"SetLocalMatrix",
         [](Rig& r, ISpaceObject* o) {
             // A scale is set first so the case shows SetLocalMatrix clearing it: m holds a pure
             // quarter turn, and its row 3 becomes the position.
             o->SetScale({1, 1, 1});
             Matrix m = RotZ(kHalfPi);
             m.SetRow(3, {1, 2, 3});
             o->SetLocalMatrix(m);
             // An unscaled matrix clears has-scale.
             EXPECT_FALSE(r.obj.HasScale());
             ExpectNear(*o->GetPosition(), {1, 2, 3});
             ExpectMatrixNear(*o->GetRotation(), RotZ(kHalfPi));
             // Without a parent the world cache is the matrix itself.
             ISpaceObject* lone = &r.root;
             m.SetRow(3, {4, 5, 6});
             lone->SetLocalMatrix(m);
             EXPECT_EQ(lone->GetWorldMatrix(), m);
         }},
        {"SetWorldMatrix",
         [](Rig& r, ISpaceObject* o) {
             // A quarter turn at world (14, 2, 0): the position comes out as in SetWorldPosition,
             // (2, 1, 0), and the scale as 1 over the parent's 2. After InvalidateTransform, the
             // world matrix rebuilt from these local parts matches m again.
             Matrix m = RotZ(kHalfPi);
             m.SetRow(3, {14, 2, 0});
             o->SetWorldMatrix(m);
             EXPECT_EQ(o->GetWorldMatrix(), m);
             ExpectNear(*o->GetPosition(), {2, 1, 0});
             ExpectNear(*o->GetScale(), {0.5f, 0.5f, 0.5f});
             r.obj.InvalidateTransform();
             ExpectMatrixNear(o->GetWorldMatrix(), m);
         }},
        {"ApplyMatrix",
         [](Rig&, ISpaceObject* o) {
             // (1, 0, 0) turned a quarter about z is (0, 1, 0), and adding m's (0, 2, 0) gives (0,
             // 3, 0).
             Matrix m = RotZ(kHalfPi);
             m.SetRow(3, {0, 2, 0});
             o->ApplyMatrix(m);
             // local (translation (1, 0, 0)) x m: the position turns with m, then moves.
             ExpectNear(*o->GetPosition(), {0, 3, 0});
             ExpectMatrixNear(*o->GetRotation(), RotZ(kHalfPi));
         }},
        {"MoveLocal",
         [](Rig&, ISpaceObject* o) {
             // After the quarter turn the local x axis points along the parent's y, so a step of 1
             // moves (1, 0, 0) to (1, 1, 0).
             o->SetRotation(RotZ(kHalfPi));
             o->MoveLocal({1, 0, 0});
             // Along the object's own x axis, which points along the parent's y.
             ExpectNear(*o->GetPosition(), {1, 1, 0});
         }},
        {"RotateLocalX/Y/Z",
         [](Rig&, ISpaceObject* o) {
             o->RotateLocalZ(kHalfPi);
             ExpectMatrixNear(*o->GetRotation(), RotZ(kHalfPi));
             // The local x axis now lies along y: turning about it is a turn about y.
             o->RotateLocalX(kHalfPi);
             Matrix expected;
             MatrixMultiplyPlain(RotZ(kHalfPi), AxisRotation({0, 1, 0}, kHalfPi), expected);
             ExpectMatrixNear(*o->GetRotation(), expected);
             // Reset to identity so RotateLocalY can be compared with a plain y-axis turn.
             o->SetRotation(MatrixIdentity());
             o->RotateLocalY(kHalfPi);
             ExpectMatrixNear(*o->GetRotation(), AxisRotation({0, 1, 0}, kHalfPi));
         }},
        {"RotateAroundAxis",
         [](Rig&, ISpaceObject* o) {
             // A line through (2, 0, 0) along z (not unit length), a quarter turn.
             o->RotateAroundAxis(Ray{{2, 0, 0}, {0, 0, 3}}, kHalfPi);
             // obj at (1, 0, 0) is one unit toward -x from (2, 0, 0); a quarter turn about z
             // carries it to (2, -1, 0) and turns its rotation by the same quarter, and the axis
             // length 3 does not change the angle.
             ExpectNear(*o->GetPosition(), {2, -1, 0});
             ExpectMatrixNear(*o->GetRotation(), RotZ(kHalfPi));
         }},
        {"Rotate",
         [](Rig&, ISpaceObject* o) {
             o->SetRotation(RotZ(kHalfPi));
             // Rotate turns only the rotation; the position stays at (1, 0, 0).
             o->Rotate({0, 0, 1}, kHalfPi);
             ExpectMatrixNear(*o->GetRotation(), RotZ(2 * kHalfPi));
             EXPECT_EQ(*o->GetPosition(), (Vec3{1, 0, 0}));
         }},
        {"RotateAroundWorldAxis",
         [](Rig&, ISpaceObject* o) {
             // The same line as above, given in world space.
             o->RotateAroundWorldAxis(Ray{{14, 0, 0}, {0, 0, 3}}, kHalfPi);
             // World (14, 0, 0) is parent-space (2, 0, 0), since (14 - 10) / 2 = 2, so the result
             // matches the RotateAroundAxis case.
             ExpectNear(*o->GetPosition(), {2, -1, 0});
             ExpectMatrixNear(*o->GetRotation(), RotZ(kHalfPi));
         }},
        {"SetWorldMatrixElements",
         [](Rig&, ISpaceObject* o) {
             // Twelve floats, three rotation rows and then the translation: the same quarter turn
             // placed at (14, 2, 4). The local position (2, 1, 2) is (14 - 10, 2, 4) / 2, and a
             // null array changes nothing.
             const float e[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 14, 2, 4};
             o->SetWorldMatrixElements(e);
             Matrix expected = RotZ(kHalfPi);
             expected.SetRow(3, {14, 2, 4});
             ExpectMatrixNear(o->GetWorldMatrix(), expected);
             ExpectNear(*o->GetPosition(), {2, 1, 2});
             o->SetWorldMatrixElements(nullptr);
             ExpectMatrixNear(o->GetWorldMatrix(), expected);
         }},
        {"LocalToWorld/WorldToLocal",
         [](Rig&, ISpaceObject* o) {
             Vec3 out;
             // (1, 0, 0) in obj's frame lands at world 12 + 2 * 1 = 14; WorldToLocal reverses
             // this, returning the result and also writing it into out.
             ExpectNear(o->LocalToWorld({1, 0, 0}, out), {14, 0, 0});
             ExpectNear(o->WorldToLocal({14, 0, 0}, out), {1, 0, 0});
             ExpectNear(out, {1, 0, 0});
         }},
        {"LocalToParent/ParentToLocal",
         [](Rig&, ISpaceObject* o) {
             // Scale x 2 first turns (1, 0, 0) into (2, 0, 0); the quarter turn makes it (0, 2,
             // 0); adding position (1, 0, 0) gives parent-space (1, 2, 0).
             o->SetScale({2, 1, 1});
             o->SetRotation(RotZ(kHalfPi));
             Vec3 out;
             ExpectNear(o->LocalToParent({1, 0, 0}, out), {1, 2, 0});
             ExpectNear(o->ParentToLocal({1, 2, 0}, out), {1, 0, 0});
         }},
        {"GetWorldMatrix/GetInverseWorldMatrix",
         [](Rig&, ISpaceObject* o) {
             // obj's world matrix is the parent's uniform scale 2 with translation (12, 0, 0), and
             // multiplying it by its inverse gives identity.
             Matrix expected;
             MatrixScaling(expected, {2, 2, 2});
             expected.SetRow(3, {12, 0, 0});
             ExpectMatrixNear(o->GetWorldMatrix(), expected);
             Matrix product;
             MatrixMultiplyPlain(o->GetWorldMatrix(), o->GetInverseWorldMatrix(), product);
             ExpectMatrixNear(product, MatrixIdentity());
         }},
        {"GetLocalMatrix/GetInverseLocalMatrix",
         [](Rig&, ISpaceObject* o) {
             o->SetScale({2, 1, 1});
             o->SetRotation(RotZ(kHalfPi));
             Matrix local;
             o->GetLocalMatrix(local);
             Matrix expected;
             // Scale 2 on x, then a quarter turn: row 0 is (0, 2, 0), row 1 is (-1, 0, 0), and row
             // 3 holds the position (1, 0, 0).
             MatrixSet16(expected, 0, 2, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1);
             ExpectMatrixNear(local, expected);
             Matrix inverse;
             o->GetInverseLocalMatrix(inverse);
             Matrix product;
             MatrixMultiplyPlain(local, inverse, product);
             ExpectMatrixNear(product, MatrixIdentity());
         }},
        {"GetRelativeMatrix",
         [](Rig& r, ISpaceObject* o) {
             Matrix rel;
             // kid relative to obj is just kid's own local offset (0, 3, 0), with no rotation.
             o->GetRelativeMatrix(&r.kid, rel);
             Matrix expected = MatrixIdentity();
             expected.SetRow(3, {0, 3, 0});
             ExpectMatrixNear(rel, expected);
         }},
        {"BindTrack/UnbindTrack/GetTrack",
         [](Rig&, ISpaceObject* o) {
             // With a null track the fourth argument decides the answer, 0 refusing and 3
             // accepting; even then GetTrack stays null, and UnbindTrack gives null.
             EXPECT_FALSE(o->BindTrack(nullptr, 0, true, 0, 0));
             EXPECT_TRUE(o->BindTrack(nullptr, 0, true, 3, 0));
             EXPECT_EQ(o->GetTrack(), nullptr);
             EXPECT_EQ(o->UnbindTrack(0), nullptr);
         }},
        {"SetParent",
         [](Rig& r, ISpaceObject* o) {
             // A null parent moves obj under the root with its world position (12, 0, 0) kept;
             // moving it back under parent keeps that position as well.
             o->SetParent(nullptr);
             EXPECT_EQ(o->GetParent(), nullptr);
             EXPECT_EQ(r.obj.Parent(), &r.root);
             Vec3 w;
             o->GetWorldPosition(w);
             ExpectNear(w, {12, 0, 0});
             // Already under the root: nothing happens.
             o->SetParent(nullptr);
             EXPECT_EQ(r.obj.Parent(), &r.root);
             o->SetParent(&r.parent);
             EXPECT_EQ(o->GetParent(), &r.parent);
             o->GetWorldPosition(w);
             ExpectNear(w, {12, 0, 0});
         }},
        {"GetParent",
         [](Rig& r, ISpaceObject* o) {
             EXPECT_EQ(o->GetParent(), &r.parent);
             // The root is not reported as a parent.
             EXPECT_EQ(static_cast<ISpaceObject*>(&r.parent)->GetParent(), nullptr);
         }},
        {"AddChild",
         [](Rig& r, ISpaceObject* o) {
             // Refused: null, the object itself, its own ancestor, an attachment and an object
             // under no root. kid then moves from obj to parent with its world position kept,
             // which leaves obj with no children.
             EXPECT_FALSE(o->AddChild(nullptr, true));
             EXPECT_FALSE(o->AddChild(o, true));
             EXPECT_FALSE(o->AddChild(&r.parent, true));  // an ancestor
             EXPECT_FALSE(r.parent.AddChild(&r.att, true));  // an attachment
             SpaceObject stranger;  // under no root
             EXPECT_FALSE(o->AddChild(&stranger, true));
             Vec3 before;
             r.kid.GetWorldPosition(before);
             EXPECT_TRUE(r.parent.AddChild(&r.kid, true));
             EXPECT_EQ(r.kid.GetParent(), &r.parent);
             EXPECT_EQ(o->GetChildCount(), 0);
             Vec3 after;
             r.kid.GetWorldPosition(after);
             ExpectNear(after, before);
         }},
        {"RemoveChild",
         [](Rig& r, ISpaceObject* o) {
             // Refused: an attachment, an object that is not a child, and null. Removing kid
             // appends it to the root's children with its world position (12, 6, 0) kept.
             EXPECT_FALSE(o->RemoveChild(&r.att, true));
             EXPECT_FALSE(o->RemoveChild(&r.parent, true));
             EXPECT_FALSE(o->RemoveChild(nullptr, true));
             EXPECT_TRUE(o->RemoveChild(&r.kid, true));
             EXPECT_EQ(r.kid.Parent(), &r.root);
             EXPECT_EQ(r.root.Children().back(), &r.kid);
             Vec3 w;
             r.kid.GetWorldPosition(w);
             ExpectNear(w, {12, 6, 0});
         }},
        {"GetChildCount/GetChild",
         [](Rig& r, ISpaceObject* o) {
             // GetChild answers null for indexes outside 0 to count - 1, on both sides.
             EXPECT_EQ(o->GetChildCount(), 1);  // the attachment is not counted
             EXPECT_EQ(o->GetChild(0), &r.kid);
             EXPECT_EQ(o->GetChild(1), nullptr);
             EXPECT_EQ(o->GetChild(-1), nullptr);
         }},
        {"DetachChildren",
         [](Rig& r, ISpaceObject* o) {
             // Afterwards kid hangs under obj's former parent and obj itself under the root, both
             // keeping their world positions, (12, 6, 0) and (12, 0, 0).
             o->DetachChildren();
             EXPECT_EQ(o->GetChildCount(), 0);
             EXPECT_EQ(r.kid.Parent(), &r.parent);
             EXPECT_EQ(r.obj.Parent(), &r.root);
             Vec3 w;
             r.kid.GetWorldPosition(w);
             ExpectNear(w, {12, 6, 0});
             o->GetWorldPosition(w);
             ExpectNear(w, {12, 0, 0});
         }},
        {"FlattenChildren",
         [](Rig& r, ISpaceObject*) {
             // Flattening parent leaves it childless and leaves obj and kid with a null parent
             // rather than the root, still at their world positions.
             r.parent.FlattenChildren();
             EXPECT_EQ(r.parent.GetChildCount(), 0);
             EXPECT_EQ(r.obj.Parent(), nullptr);
             EXPECT_EQ(r.kid.Parent(), nullptr);
             Vec3 w;
             r.kid.GetWorldPosition(w);
             ExpectNear(w, {12, 6, 0});
             r.obj.GetWorldPosition(w);
             ExpectNear(w, {12, 0, 0});
         }},
        {"GetObjectType/IsVisibleObject/IsVisible",
         [](Rig&, ISpaceObject* o) {
             // A plain SpaceObject reports type 0 and is neither a visible object nor visible.
             EXPECT_EQ(o->GetObjectType(), 0);
             EXPECT_FALSE(o->IsVisibleObject());
             EXPECT_FALSE(o->IsVisible());
         }},
        {"IsTransformChanged",
         [](Rig& r, ISpaceObject* o) {
             r.obj.ClearTransformChanged();
             EXPECT_FALSE(o->IsTransformChanged());
             o->RotateLocalZ(0.5f);
             EXPECT_TRUE(o->IsTransformChanged());
         }},
        {"SetVisible",
         [](Rig& r, ISpaceObject* o) {
             // Without the second flag only the attachment follows the change; with it children
             // follow too, and showing again restores both.
             o->SetVisible(false, false);
             EXPECT_FALSE(r.att.IsVisible());  // attachments always follow
             EXPECT_TRUE(r.kid.IsVisible());
             o->SetVisible(false, true);
             EXPECT_FALSE(r.kid.IsVisible());
             o->SetVisible(true, true);
             EXPECT_TRUE(r.kid.IsVisible());
             EXPECT_TRUE(r.att.IsVisible());
         }},
        {"GetScene/SetScene/IsInScene",
         [](Rig&, ISpaceObject*) {
             test::TestScene scene(1, nullptr);
             test::TestScene other(1, nullptr);
             SpaceObject lone;
             ISpaceObject* l = &lone;
             EXPECT_EQ(l->GetScene(), nullptr);
             EXPECT_TRUE(l->IsInScene(nullptr));
             // A scene that does not list the object is refused.
             l->SetScene(&scene);
             // SetScene on an object the scene does not list has no effect; only PlaceInScene puts
             // it there.
             EXPECT_TRUE(l->IsInScene(nullptr));
             lone.PlaceInScene(&scene);
             EXPECT_EQ(l->GetScene(), &scene);
             EXPECT_TRUE(l->IsInScene(&scene));
             EXPECT_FALSE(l->IsInScene(nullptr));
             // The scene pointer the host holds, not another base of the scene.
             IScene* face = &scene;
             // GetScene returns the same address as the IScene pointer to that scene.
             EXPECT_EQ(static_cast<void*>(l->GetScene()), static_cast<void*>(face));
             EXPECT_TRUE(l->IsInScene(face));
             // Once the object is placed, SetScene with the same scene, another scene or null
             // leaves it in the placed scene.
             l->SetScene(face);
             l->SetScene(&other);
             l->SetScene(nullptr);
             EXPECT_TRUE(l->IsInScene(face));
             lone.PlaceInScene(nullptr);
         }},
        {"GetId",
         [](Rig&, ISpaceObject*) {
             // Ids come out consecutive: an object made next gets the previous id plus 1.
             SpaceObject a;
             SpaceObject b;
             EXPECT_EQ(static_cast<ISpaceObject*>(&b)->GetId(),
                       static_cast<ISpaceObject*>(&a)->GetId() + 1);
         }},
        {"Clear",
         [](Rig& r, ISpaceObject* o) {
             // Clear detaches obj entirely (no parent, no root, gone from parent's children),
             // sends its child kid to the root and leaves no track.
             o->Clear();
             EXPECT_EQ(r.obj.Parent(), nullptr);
             EXPECT_EQ(r.obj.GetRootNode(), nullptr);
             EXPECT_FALSE(Contains(r.parent.Children(), &r.obj));
             EXPECT_EQ(o->GetChildCount(), 0);
             EXPECT_EQ(r.kid.Parent(), &r.root);
             EXPECT_EQ(o->GetTrack(), nullptr);
         }},
        {"AddAttachment",
         [](Rig& r, ISpaceObject* o) {
             // Refused like AddChild; a child of another object (kid) can become parent's
             // attachment with its world position kept, after which it no longer counts as a child
             // anywhere.
             EXPECT_FALSE(o->AddAttachment(nullptr, true));
             EXPECT_FALSE(o->AddAttachment(o, true));
             EXPECT_FALSE(o->AddAttachment(&r.parent, true));
             SpaceObject stranger;
             EXPECT_FALSE(o->AddAttachment(&stranger, true));
             Vec3 before;
             r.kid.GetWorldPosition(before);
             EXPECT_TRUE(r.parent.AddAttachment(&r.kid, true));
             EXPECT_TRUE(r.kid.IsAttachment());
             EXPECT_TRUE(Contains(r.parent.Attachments(), &r.kid));
             EXPECT_EQ(o->GetChildCount(), 0);
             // parent still counts only obj, since attachments are not children.
             EXPECT_EQ(r.parent.GetChildCount(), 1);
             Vec3 after;
             r.kid.GetWorldPosition(after);
             ExpectNear(after, before);
             // An attachment moves to another attachment list.
             EXPECT_TRUE(r.parent.AddAttachment(&r.att, false));
             EXPECT_TRUE(r.obj.Attachments().empty());
         }},
        {"RemoveAttachment",
         [](Rig& r, ISpaceObject* o) {
             // kid is a child of obj, not an attachment, so RemoveAttachment refuses it.
             EXPECT_FALSE(o->RemoveAttachment(&r.kid, true));
             EXPECT_FALSE(o->RemoveAttachment(nullptr, true));
             EXPECT_TRUE(o->RemoveAttachment(&r.att, true));
             EXPECT_FALSE(r.att.IsAttachment());
             EXPECT_EQ(r.att.Parent(), &r.root);
             EXPECT_TRUE(r.obj.Attachments().empty());
             EXPECT_EQ(r.root.Children().back(), &r.att);
         }},
        {"GetUserValue/SetUserValue",
         [](Rig&, ISpaceObject* o) {
             EXPECT_EQ(o->GetUserValue(), 0);
             o->SetUserValue(-42);
             EXPECT_EQ(o->GetUserValue(), -42);
         }},
        {"Update",
         [](Rig&, ISpaceObject* o) {
             // Without a track nothing moves.
             const Matrix before = o->GetWorldMatrix();
             o->Update();
             EXPECT_EQ(o->GetWorldMatrix(), before);
             EXPECT_EQ(*o->GetPosition(), (Vec3{1, 0, 0}));
         }},
        {"SetHideFlags/HasHideFlags",
         [](Rig& r, ISpaceObject* o) {
             // A plain placed object answers true for masks 1 and 0.
             EXPECT_TRUE(o->HasHideFlags(1));
             EXPECT_TRUE(o->HasHideFlags(0));
             // Does nothing on a plain placed object, not even on its children.
             o->SetHideFlags(true, 4, true);
             EXPECT_FALSE(r.kid.HasHideFlags(4));
             EXPECT_FALSE(r.att.HasHideFlags(4));
         }},
        {"DropBoundObject",
         [](Rig& r, ISpaceObject* o) {
             // Dropping a child, or null, leaves obj's children untouched.
             o->DropBoundObject(&r.kid);
             o->DropBoundObject(nullptr);
             EXPECT_EQ(o->GetChild(0), &r.kid);
         }},
        {"InvalidateTransform",
         [](Rig& r, ISpaceObject* o) {
             (void)o->GetWorldMatrix();
             r.obj.ClearTransformChanged();
             r.kid.ClearTransformChanged();
             r.att.ClearTransformChanged();
             // The world matrix is built and all flags cleared first, so the checks show that
             // invalidation marks obj, its child and its attachment.
             o->InvalidateTransform();
             EXPECT_TRUE(o->IsTransformChanged());
             EXPECT_TRUE(r.kid.IsTransformChanged());
             EXPECT_TRUE(r.att.IsTransformChanged());
         }},
    };
    // Each case gets a fresh Rig, so changes made by one case never reach the next.
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.slot);
        Rig rig;
        c.run(rig, rig.o);
    }
}

// The visible face: the host's IVisibleObject pointer and the main table's continuation, on a
// plain visible object placed at (3, 4, 5) under a parent scaled by 2.
struct VisibleRig {
    SpaceObject root;
    SpaceObject parent;
    VisibleObject obj;
    // The visible object under test, seen through the host's IVisibleObject pointer.
    IVisibleObject* v = &obj;

    VisibleRig() {
        parent.SetRootNode(&root);
        obj.SetRootNode(&root);
        // With parent scale 2 and no translation, obj's origin at (3, 4, 5) lands at world (6, 8,
        // 10).
        parent.SetScale({2, 2, 2});
        EXPECT_TRUE(parent.AddChild(&obj, false));
        obj.SetPosition({3, 4, 5});
    }
};

struct VisibleCase {
    const char* slot;
    std::function<void(VisibleRig&, IVisibleObject*)> run;
};

TEST_F(SpaceObjectSlots, EveryVisibleSlotThroughTheHostPointer) {
    const VisibleCase cases[] = {
        {"GetObject", [](VisibleRig& r, IVisibleObject* v) { EXPECT_EQ(v->GetObject(), &r.obj); }},
        {"SetInRenderList", [](VisibleRig&, IVisibleObject* v) { v->SetInRenderList(1); }},
        {"SetVisible/IsVisible/IsVisibleThunk",
         [](VisibleRig& r, IVisibleObject* v) {
             EXPECT_TRUE(v->IsVisible());
             EXPECT_TRUE(v->IsVisibleThunk(0));
             v->SetVisible(false, false);
             EXPECT_FALSE(v->IsVisible());
             EXPECT_FALSE(v->IsVisibleThunk(0));
             // Hiding through SetVisible sets hide flag 1.
             EXPECT_EQ(r.obj.GetHideFlags(), 1);
             v->SetVisible(true, false);
             EXPECT_TRUE(v->IsVisible());
             EXPECT_TRUE(r.obj.IsVisibleObject());
         }},
        {"GetPartCount/SetPartParam",
         [](VisibleRig&, IVisibleObject* v) {
             // A plain visible object has one part, and SetPartParam does not change that count.
             EXPECT_EQ(v->GetPartCount(), 1);
             v->SetPartParam(3, 4);
             EXPECT_EQ(v->GetPartCount(), 1);
         }},
        {"GetFlag758/IsCullingEnabled",
         [](VisibleRig&, IVisibleObject* v) {
             EXPECT_EQ(v->GetFlag758(), 0);
             EXPECT_FALSE(v->IsCullingEnabled());
         }},
        {"GetBoundCenter/Radius/Extents",
         [](VisibleRig&, IVisibleObject* v) {
             // The shared zero bound sits at the object's origin.
             ExpectNear(v->GetBoundCenter(kBoundParent), {3, 4, 5});
             // Parent space gives the position (3, 4, 5), and world doubles it to (6, 8, 10).
             ExpectNear(v->GetBoundCenter(kBoundWorld), {6, 8, 10});
             EXPECT_EQ(v->GetBoundCenter(kBoundLocal), (Vec3{0, 0, 0}));
             EXPECT_EQ(v->GetBoundRadius(kBoundWorld), 0.0f);
             EXPECT_EQ(v->GetBoundExtents(kBoundWorld), (Vec3{0, 0, 0}));
         }},
        {"GetPartCenter/Radius/Extents",
         [](VisibleRig&, IVisibleObject* v) {
             ExpectNear(v->GetPartCenter(0, kBoundWorld), {6, 8, 10});
             ExpectNear(v->GetPartCenter(0, kBoundParent), {3, 4, 5});
             EXPECT_EQ(v->GetPartRadius(0, kBoundWorld), 0.0f);
             EXPECT_EQ(v->GetPartExtents(0, kBoundLocal), (Vec3{0, 0, 0}));
         }},
        {"GetWorldBound",
         [](VisibleRig&, IVisibleObject* v) {
             // The outputs are preset to 9 so the checks show each one was written; the call with
             // all-null outputs must simply return.
             Vec3 c{9, 9, 9};
             Vec3 e{9, 9, 9};
             float radius = 9;
             v->GetWorldBound(&c, &radius, &e, kBoundWorld);
             ExpectNear(c, {6, 8, 10});
             EXPECT_EQ(radius, 0.0f);
             EXPECT_EQ(e, (Vec3{0, 0, 0}));
             v->GetWorldBound(nullptr, nullptr, nullptr, kBoundParent);
         }},
        {"GetPartWorldBound",
         [](VisibleRig&, IVisibleObject* v) {
             // Index 1 is past the single part, so c keeps its 9s.
             Vec3 c{9, 9, 9};
             v->GetPartWorldBound(1, &c, nullptr, nullptr, kBoundWorld);  // beyond the count
             EXPECT_EQ(c, (Vec3{9, 9, 9}));
             v->GetPartWorldBound(0, &c, nullptr, nullptr, kBoundWorld);
             ExpectNear(c, {6, 8, 10});
         }},
        {"GetBoundCorners",
         [](VisibleRig&, IVisibleObject* v) {
             Vec3 corners[8];
             // A zero-size bound puts all eight corners on its center; the call with index -1
             // fills them the same way in parent space.
             v->GetBoundCorners(corners, 0, kBoundWorld);
             for (const Vec3& c : corners) ExpectNear(c, {6, 8, 10});
             v->GetBoundCorners(corners, -1, kBoundParent);
             for (const Vec3& c : corners) ExpectNear(c, {3, 4, 5});
             // Nowhere to write: refused, not followed.
             v->GetBoundCorners(nullptr, 0, kBoundWorld);
         }},
        {"SetUserInt/GetUserInt/GetUserInt2/SetUserInt2",
         [](VisibleRig&, IVisibleObject* v) {
             EXPECT_EQ(v->GetUserInt(), 0);
             EXPECT_EQ(v->GetUserInt2(), 0);
             v->SetUserInt(5);
             v->SetUserInt2(-6);
             EXPECT_EQ(v->GetUserInt(), 5);
             EXPECT_EQ(v->GetUserInt2(), -6);
         }},
        {"SetShortName/GetShortName",
         [](VisibleRig&, IVisibleObject* v) {
             EXPECT_STREQ(v->GetShortName(), "");
             // A name longer than 31 characters is cut to its first 31; a shorter name then
             // replaces it in full.
             const std::string forty(40, 'n');
             v->SetShortName(forty.c_str());
             EXPECT_EQ(std::string(v->GetShortName()), forty.substr(0, 31));
             v->SetShortName("door");
             EXPECT_STREQ(v->GetShortName(), "door");
         }},
        {"AddString/SetString/GetString/SetStringCount/GetStringCount",
         [](VisibleRig&, IVisibleObject* v) {
             // SetString past the end is ignored, GetString at the count gives null, and
             // SetStringCount(4) adds empty strings while keeping the existing ones.
             EXPECT_EQ(v->GetStringCount(), 0);
             v->AddString("a");
             v->AddString("b");
             v->SetString(1, "c");
             v->SetString(2, "ignored");
             EXPECT_EQ(v->GetStringCount(), 2);
             EXPECT_STREQ(v->GetString(1), "c");
             EXPECT_EQ(v->GetString(v->GetStringCount()), nullptr);
             v->SetStringCount(4);
             EXPECT_STREQ(v->GetString(3), "");
             EXPECT_STREQ(v->GetString(0), "a");
         }},
        {"DrawParts/Prepare",
         [](VisibleRig&, IVisibleObject* v) {
             v->DrawParts(0);
             v->Prepare();
         }},
        {"GetSubtreeBox",
         [](VisibleRig&, IVisibleObject* v) {
             // A plain visible object reports no subtree box.
             Vec3 min{1, 1, 1};
             Vec3 max{2, 2, 2};
             EXPECT_FALSE(v->GetSubtreeBox(min, max, nullptr));
         }},
        {"SetCulledResult/GetDrawPass/GetPartDrawPass/GetResourceName",
         [](VisibleRig& r, IVisibleObject*) {
             // The culled result set here reads back for the main pass only; the second pass stays
             // 0.
             r.obj.SetCulledResult(1);
             EXPECT_EQ(r.obj.GetCulledResult(kCullPassMain), 1);
             EXPECT_EQ(r.obj.GetCulledResult(kCullPassSecond), 0);
             EXPECT_EQ(r.obj.GetDrawPass(), 0);
             EXPECT_EQ(r.obj.GetPartDrawPass(3), 0);
             EXPECT_TRUE(r.obj.GetResourceName().Empty());
         }},
        {"SetLod",
         [](VisibleRig& r, IVisibleObject* v) {
             // LOD 14 keeps the object visible, while 15 hides it without setting any hide flag.
             r.obj.SetLod(14, 1, 2);
             EXPECT_TRUE(v->IsVisible());
             r.obj.SetLod(15, 0, 0);
             EXPECT_FALSE(v->IsVisible());
             EXPECT_EQ(r.obj.GetHideFlags(), 0);
         }},
        {"GetLocalBound/GetPartBound/InParent/InWorld/PreDraw/DrawPart/GetPartCulled",
         [](VisibleRig& r, IVisibleObject*) {
             // Every bound getter returns the one shared ZeroBound object; PreDraw answers false
             // and part 0 reports not culled.
             const Bounds* zero = &VisibleObject::ZeroBound();
             EXPECT_EQ(r.obj.GetLocalBound(), zero);
             EXPECT_EQ(r.obj.GetPartBound(0), zero);
             EXPECT_EQ(r.obj.GetPartBoundInParent(0), zero);
             EXPECT_EQ(r.obj.GetPartBoundInWorld(0), zero);
             EXPECT_FALSE(r.obj.PreDraw());
             r.obj.DrawPart(0);
             EXPECT_FALSE(r.obj.GetPartCulled(0, 1));
         }},
        {"UpdateWorldBounds/InvalidateTransform",
         [](VisibleRig& r, IVisibleObject* v) {
             // After UpdateWorldBounds the world center is (6, 8, 10); a parent move of (1, 0, 0)
             // shifts it to (7, 8, 10), and moving obj to the origin moves the parent-space center
             // there.
             r.obj.UpdateWorldBounds(kBoundWorld);
             ExpectNear(v->GetBoundCenter(kBoundWorld), {6, 8, 10});
             // A move of the parent drops the cached bounds below it.
             r.parent.SetPosition({1, 0, 0});
             ExpectNear(v->GetBoundCenter(kBoundWorld), {7, 8, 10});
             r.obj.SetPosition({0, 0, 0});
             ExpectNear(v->GetBoundCenter(kBoundParent), {0, 0, 0});
         }},
        {"IsCulled",
         [](VisibleRig& r, IVisibleObject* v) {
             // IsCulled answers false while culling is off, but true for both passes once the
             // object is hidden.
             EXPECT_FALSE(r.obj.IsCulled(0, kCullPassMain));  // culling off
             v->SetVisible(false, false);
             EXPECT_TRUE(r.obj.IsCulled(0, kCullPassMain));
             EXPECT_TRUE(r.obj.IsCulled(0, kCullPassSecond));
         }},
        {"SetHideFlags/HasHideFlags",
         [](VisibleRig& r, IVisibleObject*) {
             // The flags act as a bit mask: setting 6 sets bits 2 and 4 but not 1 and hides the
             // object; clearing 2 leaves 4 set, and only clearing 4 as well makes the object
             // visible again.
             ISpaceObject* o = &r.obj;
             EXPECT_FALSE(o->HasHideFlags(0xFFFF));
             o->SetHideFlags(true, 6, false);
             EXPECT_TRUE(o->HasHideFlags(2));
             EXPECT_FALSE(o->HasHideFlags(1));
             EXPECT_FALSE(o->IsVisible());
             o->SetHideFlags(false, 2, false);
             EXPECT_TRUE(o->HasHideFlags(4));
             o->SetHideFlags(false, 4, false);
             EXPECT_TRUE(o->IsVisible());
         }},
    };
    // Each case gets a fresh VisibleRig, so changes made by one case never reach the next.
    for (const VisibleCase& c : cases) {
        SCOPED_TRACE(c.slot);
        VisibleRig rig;
        c.run(rig, rig.v);
    }
}

}  // namespace
}  // namespace quor::world
