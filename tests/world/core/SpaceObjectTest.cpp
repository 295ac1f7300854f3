/*
 * Tests SpaceObject's transform hierarchy: id allocation, scale and mirroring flags, conversions
 * between local, parent and world space, the world-space setters, rotations, and adopting,
 * releasing and flattening children and attachments. Most tests build small trees by hand and
 * compare cached world matrices with expected values. A randomized stress test checks every cached
 * world matrix against a double-precision recomputation from ScratchWorldMatrix, and that test and
 * the singular-matrix test run once per setting of SetUseAlignedAlloc. The fixture resets the
 * ObjectIdMap singleton after each test. TreeShot and Shoot snapshot the links of a set of objects
 * so a refused operation can be compared before and after.
 */
#include "world/core/SpaceObject.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/world/core/ObjectModelSupport.h"
#include "world/core/math/Geometry.h"
#include "world/core/ObjectIdMap.h"
#include "tests/support/world/scene/TestScene.h"
#include "world/scene/SceneBase.h"

namespace quor::world {
namespace {

using test::MatrixError;
using test::ScratchWorldMatrix;

// Float value of pi, used for quarter turns (kPi / 2).
constexpr float kPi = 3.14159265f;

// Largest absolute entry of a 16-element double matrix; an all-zero matrix gives 0. checkTree uses
// it to scale the error it compares.
double MaxAbs(const double m[16]) {
    double v = 0.0;
    for (int i = 0; i < 16; ++i) {
        v = std::max(v, std::fabs(m[i]));
    }
    return v;
}

// Normalizes a copy of the axis first, so callers can pass unnormalized axes such as {1, 1, 0} or
// {1, 2, 3}.
Matrix Rotation(const Vec3& axis, float angle) {
    Matrix m;
    Vec3 a = axis;
    Vec3SetLength(a, 1.0f);
    MatrixRotationAxis(m, a, angle);
    return m;
}

// Compares each component separately, with a default tolerance of 1e-4.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class SpaceObjectTest : public ::testing::Test {
protected:
    // Resets the shared id map so its state does not carry into the next test.
    void TearDown() override { ObjectIdMap::Instance().Reset(); }
};

TEST_F(SpaceObjectTest, NewObjectsStartAtTheOriginWithConsecutiveIds) {
    SpaceObject a;
    SpaceObject b;
    // Holds only because nothing else constructs an object between a and b.
    EXPECT_EQ(b.GetId(), a.GetId() + 1);
    EXPECT_EQ(*a.GetPosition(), (Vec3{0, 0, 0}));
    EXPECT_EQ(*a.GetScale(), (Vec3{1, 1, 1}));
    EXPECT_EQ(a.GetWorldMatrix(), MatrixIdentity());
    EXPECT_FALSE(a.HasScale());
    EXPECT_FALSE(a.IsTransformChanged());
    EXPECT_EQ(a.GetObjectType(), 0);
    EXPECT_FALSE(a.IsVisibleObject());
    EXPECT_FALSE(a.IsVisible());
    // A new object reports hide flag 1 as set, consistent with IsVisible being false just above.
    EXPECT_TRUE(a.HasHideFlags(1));
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(a.GetChild(0), nullptr);
}

TEST_F(SpaceObjectTest, EightThreadsConstructingObjectsGetUniqueIds) {
    // 8 threads of 2000 objects each give 16000 ids; if the set keeps all of them, no id was
    // handed out twice.
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    // Sized up front and each thread writes only ids[t], so the outer vector is never resized or
    // shared between writers.
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i) {
                SpaceObject object;
                ids[t].push_back(object.GetId());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::uint32_t> all;
    for (const auto& list : ids) {
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), std::size_t{kThreads * kPerThread});
}

// HasScale is true after SetScale even with unit values. SetLocalMatrix sets it from the matrix: a
// pure rotation plus translation clears it, and a z scale of 1.001 sets it.
TEST_F(SpaceObjectTest, HasScaleFollowsTheSetterNotTheValue) {
    SpaceObject o;
    o.SetScale(Vec3{1, 1, 1});
    EXPECT_TRUE(o.HasScale());
    Matrix unscaled = Rotation(Vec3{0, 1, 0}, 0.7f);
    unscaled.SetRow(3, Vec3{1, 2, 3});
    o.SetLocalMatrix(unscaled);
    EXPECT_FALSE(o.HasScale());
    Matrix scaled;
    MatrixScaling(scaled, Vec3{1.0f, 1.0f, 1.001f});
    o.SetLocalMatrix(scaled);
    EXPECT_TRUE(o.HasScale());
}

// Parent: translated, rotated and scaled by 2; child: translated, rotated and scaled by {-1, 3,
// 0.5}. A point must survive each round trip, and going local to parent to world must match going
// local to world.
TEST_F(SpaceObjectTest, ConversionsBetweenSpacesRoundTrip) {
    SpaceObject parent;
    SpaceObject child;
    parent.SetPosition(Vec3{5, -2, 1});
    parent.SetRotation(Rotation(Vec3{1, 1, 0}, 0.9f));
    parent.SetScale(Vec3{2, 2, 2});
    ASSERT_TRUE(parent.AddChild(&child, false));
    child.SetPosition(Vec3{1, 2, 3});
    child.SetRotation(Rotation(Vec3{0, 0, 1}, -0.4f));
    child.SetScale(Vec3{-1, 3, 0.5f});

    const Vec3 p{0.3f, -4.0f, 2.5f};
    Vec3 world;
    Vec3 back;
    child.LocalToWorld(p, world);
    child.WorldToLocal(world, back);
    // Looser than the parent-space round trip because it passes through the parent's matrix as
    // well as the child's.
    ExpectNear(back, p, 1e-3f);

    Vec3 inParent;
    child.LocalToParent(p, inParent);
    child.ParentToLocal(inParent, back);
    ExpectNear(back, p, 1e-4f);
    Vec3 viaParent;
    parent.LocalToWorld(inParent, viaParent);
    ExpectNear(viaParent, world, 1e-3f);

    Vec3 worldPosition;
    child.GetWorldPosition(worldPosition);
    // Row 3 of a world matrix holds the translation, matching how SetRow(3, ...) places
    // translations throughout these tests.
    ExpectNear(worldPosition, child.GetWorldMatrix().Row(3));
    // The child's -1 x scale makes it mirrored, and the uniform parent scale of 2 does not flip it
    // back.
    EXPECT_TRUE(child.IsMirrored());
    EXPECT_TRUE(child.IsWorldMirrored());
    EXPECT_TRUE(child.HasWorldScale());
    Vec3 worldScale;
    child.GetWorldScale(worldScale);
    // Component-wise product of the parent scale {2, 2, 2} and the child scale {-1, 3, 0.5}.
    ExpectNear(worldScale, Vec3{-2, 6, 1});
}

// The parent is translated by 10 along x, turned a quarter turn about y and scaled by 2, so each
// world setter must undo all three when it stores local values.
TEST_F(SpaceObjectTest, WorldSettersPlaceTheObjectInWorldSpace) {
    SpaceObject parent;
    SpaceObject child;
    parent.SetPosition(Vec3{10, 0, 0});
    parent.SetRotation(Rotation(Vec3{0, 1, 0}, kPi / 2));
    parent.SetScale(Vec3{2, 2, 2});
    ASSERT_TRUE(parent.AddChild(&child, false));

    child.SetWorldPosition(Vec3{1, 2, 3});
    Vec3 at;
    child.GetWorldPosition(at);
    ExpectNear(at, Vec3{1, 2, 3}, 1e-4f);

    const Matrix wanted = Rotation(Vec3{1, 0, 0}, 0.5f);
    child.SetWorldRotation(wanted);
    Matrix got;
    child.GetWorldRotation(got);
    EXPECT_LT(MatrixError(got, wanted), 1e-5);

    child.SetWorldScale(Vec3{4, 6, 8});
    Vec3 scale;
    child.GetWorldScale(scale);
    ExpectNear(scale, Vec3{4, 6, 8});

    Matrix target = Rotation(Vec3{0, 0, 1}, 1.1f);
    target.SetRow(3, Vec3{-3, 7, 2});
    child.SetWorldMatrix(target);
    EXPECT_LT(MatrixError(child.GetWorldMatrix(), target), 1e-5);
    // After InvalidateTransform the world matrix is rebuilt from local values, so the target must
    // come back from those, not from a stale cache.
    child.InvalidateTransform();
    EXPECT_LT(MatrixError(child.GetWorldMatrix(), target), 1e-5);
}

// The parent's translation of 100 does not appear in the result: the move is expressed in parent
// space, along the child's local z as turned by the child's own rotation.
TEST_F(SpaceObjectTest, MoveLocalRunsAlongTheObjectsAxesInItsParentsSpace) {
    SpaceObject parent;
    SpaceObject child;
    parent.SetPosition(Vec3{100, 0, 0});
    ASSERT_TRUE(parent.AddChild(&child, false));
    child.SetRotation(Rotation(Vec3{0, 1, 0}, kPi / 2));
    child.MoveLocal(Vec3{0, 0, 1});
    Vec3 expected;
    TransformNormal(Vec3{0, 0, 1}, *child.GetRotation(), expected);
    ExpectNear(*child.GetPosition(), expected);
}

TEST_F(SpaceObjectTest, RotationsAboutAxesAndLines) {
    SpaceObject o;
    o.SetPosition(Vec3{2, 0, 0});
    Ray axis;
    axis.origin = Vec3{1, 0, 0};
    // Not unit length; the same ray goes to both the object and RotatePointAroundAxis.
    axis.direction = Vec3{0, 5, 0};
    o.RotateAroundAxis(axis, kPi / 2);
    // (2,0,0) about the vertical line through (1,0,0) by a quarter turn.
    Vec3 expected;
    RotatePointAroundAxis(expected, Vec3{2, 0, 0}, axis, kPi / 2);
    ExpectNear(*o.GetPosition(), expected);
    // Rotating about a vertical line also turns the object's rotation by the same quarter turn
    // about y.
    EXPECT_LT(MatrixError(*o.GetRotation(), Rotation(Vec3{0, 1, 0}, kPi / 2)), 1e-5);

    SpaceObject parent;
    SpaceObject child;
    parent.SetPosition(Vec3{0, 10, 0});
    parent.SetRotation(Rotation(Vec3{0, 0, 1}, 0.3f));
    ASSERT_TRUE(parent.AddChild(&child, false));
    // The child lies under a parent that is translated and tilted about z, so the world axis must
    // be carried into the parent's space before the turn.
    child.SetPosition(Vec3{3, 0, 0});
    Vec3 before;
    child.GetWorldPosition(before);
    Ray worldAxis;
    worldAxis.origin = Vec3{0, 0, 0};
    worldAxis.direction = Vec3{0, 1, 0};
    child.RotateAroundWorldAxis(worldAxis, 0.8f);
    Vec3 after;
    child.GetWorldPosition(after);
    Vec3 wanted;
    RotatePointAroundAxis(wanted, before, worldAxis, 0.8f);
    ExpectNear(after, wanted, 1e-4f);

    SpaceObject turn;
    // Two local turns about y, 0.25 and 0.5, must add up to a single 0.75 turn.
    turn.RotateLocalY(0.25f);
    turn.RotateLocalY(0.5f);
    EXPECT_LT(MatrixError(*turn.GetRotation(), Rotation(Vec3{0, 1, 0}, 0.75f)), 1e-5);
}

// Turns about the object's own axes, many of them: every whole turn brings it back where it
// started, and its rotation keeps unit rows (the axis is a row of the rotation the float
// arithmetic has already rounded: taken as it stands, its error grows with every turn).
TEST_F(SpaceObjectTest, ManyTurnsAboutTheObjectsOwnAxesKeepItsSize) {
    // The float nearest pi/2; 64 quarter turns make 16 whole turns, which must come back to
    // identity.
    const float quarter = 1.5707964f;
    for (int axis = 0; axis < 3; ++axis) {
        SpaceObject turned;
        for (int turn = 0; turn < 64; ++turn) {
            if (axis == 0) turned.RotateLocalX(quarter);
            if (axis == 1) turned.RotateLocalY(quarter);
            if (axis == 2) turned.RotateLocalZ(quarter);
        }
        EXPECT_LT(MatrixError(*turned.GetRotation(), MatrixIdentity()), 1e-4) << "axis " << axis;
        // Extra turns about x and z after the loop; each of the first three rotation rows must
        // still have unit length.
        turned.RotateLocalX(0.5f);
        turned.RotateLocalZ(0.25f);
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(Vec3Length(turned.GetRotation()->Row(row)), 1.0f, 1e-4f) << "axis " << axis << " row " << row;
    }
}

// The parent has a negative x scale, so keeping the child's world matrix means storing a mirrored
// local transform.
TEST_F(SpaceObjectTest, AddChildKeepingTheWorldTransformKeepsIt) {
    SpaceObject parent;
    SpaceObject child;
    parent.SetPosition(Vec3{4, 5, 6});
    parent.SetRotation(Rotation(Vec3{1, 2, 3}, 1.2f));
    parent.SetScale(Vec3{-2, 2, 2});
    child.SetPosition(Vec3{-1, 0, 7});
    child.SetRotation(Rotation(Vec3{0, 1, 0}, 0.4f));
    child.SetScale(Vec3{3, 3, 3});
    const Matrix before = child.GetWorldMatrix();
    ASSERT_TRUE(parent.AddChild(&child, true));
    EXPECT_EQ(child.Parent(), &parent);
    EXPECT_LT(MatrixError(child.GetWorldMatrix(), before), 1e-5);

    SpaceObject other;
    other.SetPosition(Vec3{9, 9, 9});
    // Moving without keeping the world transform keeps the local values. Because other is only
    // translated, the world x becomes 9 plus the local x, and the old parent loses the child.
    ASSERT_TRUE(other.AddChild(&child, false));
    EXPECT_EQ(parent.GetChildCount(), 0);
    EXPECT_NEAR(child.GetWorldMatrix().Row(3).x, 9 + child.GetPosition()->x, 1e-4f);
}

// A refused AddChild or AddAttachment leaves both trees exactly as they were.
struct TreeShot {
    // One entry per object in the order Shoot was given: its parent, copies of its child and
    // attachment lists, and its attachment flag. The defaulted == compares them all.
    std::vector<SpaceObject*> parents;
    std::vector<std::vector<SpaceObject*>> children;
    std::vector<std::vector<SpaceObject*>> attachments;
    std::vector<bool> isAttachment;
    bool operator==(const TreeShot&) const = default;
};

// Each vector is copied into the snapshot, so later changes to the tree do not alter a snapshot
// already taken.
TreeShot Shoot(const std::vector<SpaceObject*>& objects) {
    TreeShot shot;
    for (SpaceObject* o : objects) {
        shot.parents.push_back(o->Parent());
        shot.children.push_back(o->Children());
        shot.attachments.push_back(o->Attachments());
        shot.isAttachment.push_back(o->IsAttachment());
    }
    return shot;
}

TEST_F(SpaceObjectTest, RefusedAdoptionsLeaveBothTreesUnchanged) {
    // Two scenes, so the foreign case can test adopting across scenes.
    quor::test::TestScene scene(1, nullptr);
    quor::test::TestScene otherScene(1, nullptr);
    SpaceObject a, b, c, natural, foreign, orphan;
    for (SpaceObject* o : {&a, &b, &c, &natural}) {
        scene.AttachObject(o);
    }
    otherScene.AttachObject(&foreign);
    ASSERT_TRUE(a.AddChild(&b, false));
    ASSERT_TRUE(b.AddChild(&c, false));
    ASSERT_TRUE(b.AddAttachment(&natural, false));
    orphan.PlaceInScene(&scene);  // in the scene, but under no root

    struct Case {
        const char* name;
        SpaceObject* parent;
        SpaceObject* child;
        bool childRefused;       // AddChild refuses
        bool attachmentRefused;  // AddAttachment refuses
    };
    // The attachment-as-child case is refused only by AddChild; the AddAttachment side of it is
    // run after the loop.
    const Case cases[] = {
        {"null", &a, nullptr, true, true},
        {"attachment as child", &a, &natural, true, false},
        {"object under no root", &a, &orphan, true, true},
        {"other scene", &a, &foreign, true, true},
        {"itself", &c, &c, true, true},
        {"parent", &c, &b, true, true},
        {"grandparent", &c, &a, true, true},
        {"root of its own tree", &a, scene.GetRootObject(), true, true},
    };
    // Both roots are included, so a refusal that touched either root's lists would still show up.
    std::vector<SpaceObject*> all{scene.GetRootObject(), otherScene.GetRootObject(), &a, &b, &c,
                                  &natural, &foreign, &orphan};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh snapshot is taken before each case, and each refused call passes keep = true.
        const TreeShot before = Shoot(all);
        if (k.childRefused) {
            EXPECT_FALSE(k.parent->AddChild(k.child, true));
            EXPECT_TRUE(Shoot(all) == before);
        }
        if (k.attachmentRefused) {
            EXPECT_FALSE(k.parent->AddAttachment(k.child, true));
            EXPECT_TRUE(Shoot(all) == before);
        }
    }
    // The one the attachment check lets through moves the natural child to another parent.
    EXPECT_TRUE(a.AddAttachment(&natural, false));
    // The accepted attachment unlinks natural from b, its old parent.
    EXPECT_TRUE(b.Attachments().empty());
    EXPECT_EQ(natural.Parent(), &a);

}

TEST_F(SpaceObjectTest, RemovingAChildHandsItToTheRoot) {
    quor::test::TestScene scene(1, nullptr);
    SpaceObject a, b;
    scene.AttachObject(&a);
    scene.AttachObject(&b);
    a.SetPosition(Vec3{1, 2, 3});
    ASSERT_TRUE(a.AddChild(&b, true));
    EXPECT_EQ(b.GetParent(), &a);
    // Releasing to nullptr puts b under the scene root: Parent() returns the root while
    // GetParent() returns nullptr.
    b.SetParent(nullptr);
    EXPECT_EQ(b.Parent(), scene.GetRootObject());
    EXPECT_EQ(b.GetParent(), nullptr);
    // b is no longer a's child, so the removal is refused.
    EXPECT_FALSE(a.RemoveChild(&b, true));
    // b was added at the origin with keep = true, and releasing keeps that world position.
    ExpectNear(b.GetWorldMatrix().Row(3), Vec3{0, 0, 0});

    // SetParent keeps the world transform both ways.
    b.SetPosition(Vec3{5, 0, 0});
    // a sits at {1, 2, 3}, so keeping world {5, 0, 0} needs a local position of {5-1, 0-2, 0-3} =
    // {4, -2, -3}.
    b.SetParent(&a);
    ExpectNear(b.GetWorldMatrix().Row(3), Vec3{5, 0, 0});
    ExpectNear(*b.GetPosition(), Vec3{4, -2, -3});
}

TEST_F(SpaceObjectTest, DetachChildrenWithoutParentHandsChildrenToTheRoot) {
    quor::test::TestScene scene(1, nullptr);
    SpaceObject a;
    // On the heap so it can be deleted partway through the test.
    auto* b = new SpaceObject();
    SpaceObject c, d;
    for (SpaceObject* o : {&a, b, &c, &d}) {
        scene.AttachObject(o);
    }
    b->SetPosition(Vec3{0, 3, 0});
    c.SetPosition(Vec3{1, 0, 0});
    ASSERT_TRUE(b->AddChild(&c, false));
    ASSERT_TRUE(c.AddChild(&d, false));
    // Tree a -> b -> c -> d. b's world position is {0, 3, 0}, so c's is {1, 3, 0}.
    ASSERT_TRUE(a.AddChild(b, false));

    // With a parent: the children go to the grandparent, keeping their world transforms.
    b->DetachChildren();
    EXPECT_EQ(c.Parent(), &a);
    ExpectNear(c.GetWorldMatrix().Row(3), Vec3{1, 3, 0});
    // As the check shows, after DetachChildren b itself sits under the scene root too.
    EXPECT_EQ(b->Parent(), scene.GetRootObject());

    // Destroying an object (which leaves its parent first) hands its children to the root.
    ASSERT_TRUE(b->AddChild(&c, true));
    delete b;
    EXPECT_EQ(c.Parent(), scene.GetRootObject());
    // d stays under c: only b's direct children are handed on.
    EXPECT_EQ(d.Parent(), &c);
    ExpectNear(c.GetWorldMatrix().Row(3), Vec3{1, 3, 0});
    const auto& rootChildren = scene.GetRootObject()->Children();
    EXPECT_NE(std::find(rootChildren.begin(), rootChildren.end(), &c), rootChildren.end());
    // The deleted b no longer appears in the root's list.
    EXPECT_EQ(std::find(rootChildren.begin(), rootChildren.end(), b), rootChildren.end());
}

TEST_F(SpaceObjectTest, FlattenChildrenLeavesEveryDescendantParentlessWhereItWas) {
    // These objects are in no scene, so after flattening Parent() is nullptr rather than a root.
    SpaceObject a, b, c;
    a.SetPosition(Vec3{1, 0, 0});
    b.SetPosition(Vec3{0, 1, 0});
    c.SetPosition(Vec3{0, 0, 1});
    ASSERT_TRUE(a.AddChild(&b, false));
    ASSERT_TRUE(b.AddChild(&c, false));
    a.FlattenChildren();
    EXPECT_EQ(a.GetChildCount(), 0);
    EXPECT_EQ(b.Parent(), nullptr);
    EXPECT_EQ(c.Parent(), nullptr);
    // Local positions become world positions: b = {1,0,0} + {0,1,0}, and c adds {0,0,1} on top of
    // that.
    ExpectNear(*b.GetPosition(), Vec3{1, 1, 0});
    ExpectNear(*c.GetPosition(), Vec3{1, 1, 1});
}

TEST_F(SpaceObjectTest, InvalidationReachesAttachmentsAndChildren) {
    SpaceObject a, child, natural, grandchild;
    ASSERT_TRUE(a.AddChild(&child, false));
    ASSERT_TRUE(a.AddAttachment(&natural, false));
    ASSERT_TRUE(natural.AddChild(&grandchild, false));
    // Computing each world matrix and clearing the flags first means the flags checked below can
    // only come from the move of a.
    for (SpaceObject* o : {&a, &child, &natural, &grandchild}) {
        o->GetWorldMatrix();
        o->ClearTransformChanged();
    }
    a.SetPosition(Vec3{0, 0, 9});
    for (SpaceObject* o : {&a, &child, &natural, &grandchild}) {
        EXPECT_TRUE(o->IsTransformChanged());
        // Every other local offset is zero, so the world z of all four objects is a's 9.
        EXPECT_NEAR(o->GetWorldMatrix().Row(3).z, 9.0f, 1e-6f);
    }
    // The attachment and its child are invalidated but are not counted as children.
    EXPECT_EQ(a.GetChildCount(), 1);  // attachments are not children
}

TEST_F(SpaceObjectTest, TrackBindingWithoutATrack) {
    SpaceObject o;
    // No track is bound: mode 0 returns false, mode 3 returns true, yet no track or fading track
    // results.
    EXPECT_FALSE(o.BindTrack(nullptr, 0.0f, false, 0, 0.0f));  // mode 0
    EXPECT_TRUE(o.BindTrack(nullptr, 500.0f, false, 3, 0.0f));
    EXPECT_EQ(o.GetFadingTrack(), nullptr);
    EXPECT_EQ(o.UnbindTrack(0.0f), nullptr);
    EXPECT_EQ(o.GetTrack(), nullptr);
    o.SetPosition(Vec3{1, 1, 1});
    // Update with no track leaves the position as set.
    o.Update();
    ExpectNear(*o.GetPosition(), Vec3{1, 1, 1});
}

// Thousands of random hierarchy operations under scaled, rotated and mirrored parents; after
// each, every cached world matrix equals one recomputed from scratch, every parent link is
// mirrored by exactly one list entry, and no cycle exists. Objects are deleted and made anew
// on the way, so a dangling link shows under the address sanitizer.
// Both forms of the matrix routines: the plain one and the SSE one the switch selects.
class SpaceObjectPathTest : public SpaceObjectTest, public ::testing::WithParamInterface<bool> {
protected:
    // Each instance sets the switch from its parameter; TearDown puts it back to false before the
    // base teardown, so tests that follow start on the plain path.
    void SetUp() override { SetUseAlignedAlloc(GetParam()); }
    void TearDown() override {
        SetUseAlignedAlloc(false);
        SpaceObjectTest::TearDown();
    }
};

// The instances are named "plain" and "sse" after the parameter.
INSTANTIATE_TEST_SUITE_P(Paths, SpaceObjectPathTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "sse" : "plain"; });

// A matrix with independent rows: scaled, rotated, sheared and now and then mirrored.
Matrix ShearedMatrix(std::mt19937& rng) {
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // y is at least 0.2, so the axis can never have zero length.
    const Vec3 axis{uniform(-1, 1), uniform(0.2f, 1), uniform(-1, 1)};
    Matrix m = Rotation(axis, uniform(-3, 3));
    for (int r = 0; r < 3; ++r) {
        const float s = uniform(0.6f, 1.6f);
        for (int c = 0; c < 3; ++c) {
            // Each row is scaled by its own factor in [0.6, 1.6], and each entry gets noise in
            // [-0.3, 0.3], which shears the rows.
            m(r, c) = m(r, c) * s + uniform(-0.3f, 0.3f);
        }
    }
    // About 30% of matrices negate row 1, which flips the sign of the determinant.
    if (uniform(0, 1) < 0.3f) {
        m.SetRow(1, m.Row(1) * -1.0f);
    }
    m.SetRow(3, Vec3{uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)});
    return m;
}

// How much float rounding a keep-world move may amplify: the condition number of the new
// parent's world matrix (the move multiplies by its inverse).
double Condition(SpaceObject* o) {
    SpaceObject* p = o->Parent();
    // No parent means no inverse is applied, so the rounding is not amplified.
    if (!p) {
        return 1.0;
    }
    Matrix inverse = p->GetWorldMatrix();
    if (!MatrixInverse(inverse)) {
        // A non-invertible parent makes the tolerance so large that the check is effectively
        // skipped.
        return 1e30;
    }
    return double(MatrixMaxStretch(p->GetWorldMatrix())) * MatrixMaxStretch(inverse);
}

TEST_P(SpaceObjectPathTest, RandomHierarchyOperationsKeepTheTreeConsistent) {
    quor::test::TestScene scene(1, nullptr);
    // A fixed seed makes the 3000 steps the same on every run.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Non-uniform magnitudes with sign flips. Keep-world moves under such parents leave sheared
    // local rotations behind, which the decomposition carries without loss.
    auto randomScale = [&]() {
        Vec3 v{uniform(0.5f, 2.0f), uniform(0.5f, 2.0f), uniform(0.5f, 2.0f)};
        // One scale in three negates a single random component, which mirrors the object.
        if (pick(3) == 0) {
            v[pick(3)] *= -1.0f;
        }
        return v;
    };

    constexpr int kObjects = 24;
    // Owned through unique_ptr, so replacing an entry in case 10 destroys the old object while it
    // is still linked into the tree.
    std::vector<std::unique_ptr<SpaceObject>> objects;
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(std::make_unique<SpaceObject>());
        scene.AttachObject(objects.back().get());
    }
    auto any = [&]() { return objects[pick(kObjects)].get(); };

    auto checkTree = [&](int step) {
        SCOPED_TRACE(step);
        std::vector<SpaceObject*> all{scene.GetRootObject()};
        for (auto& o : objects) {
            all.push_back(o.get());
        }
        for (SpaceObject* o : all) {
            int depth = 0;
            for (SpaceObject* p = o->Parent(); p; p = p->Parent()) {
                // The walk up from any object may take at most kObjects + 1 steps; a longer chain
                // means a cycle.
                ASSERT_LT(++depth, kObjects + 2) << "cycle";
                ASSERT_NE(std::find(all.begin(), all.end(), p), all.end()) << "dangling parent";
            }
            if (SpaceObject* p = o->Parent()) {
                // The object must appear exactly once in the list that matches its attachment
                // flag.
                const auto& list = o->IsAttachment() ? p->Attachments() : p->Children();
                ASSERT_EQ(std::count(list.begin(), list.end(), o), 1);
            }
            for (SpaceObject* c : o->Children()) {
                ASSERT_EQ(c->Parent(), o);
                ASSERT_FALSE(c->IsAttachment());
            }
            for (SpaceObject* c : o->Attachments()) {
                ASSERT_EQ(c->Parent(), o);
                ASSERT_TRUE(c->IsAttachment());
            }
            double scratch[16];
            const double magnitude = ScratchWorldMatrix(*o, scratch);
            // The error is scaled by the largest entry and must stay below 2e-5 times the
            // magnitude ScratchWorldMatrix returns for the chain.
            ASSERT_LT(MatrixError(o->GetWorldMatrix(), scratch) * std::max(1.0, MaxAbs(scratch)),
                      2e-5 * magnitude);
            // Mirroring is the sign of the determinant of the world matrix recomputed in double.
            const double det = scratch[0] * (scratch[5] * scratch[10] - scratch[6] * scratch[9]) -
                               scratch[1] * (scratch[4] * scratch[10] - scratch[6] * scratch[8]) +
                               scratch[2] * (scratch[4] * scratch[9] - scratch[5] * scratch[8]);
            // The determinant comes from the upper 3x3 block, expanded along its first row.
            ASSERT_EQ(o->IsWorldMirrored(), det < 0.0);
        }
    };

    // keptMoves counts the keep-world checks that ran, and sheared counts sheared matrices
    // applied; the final checks need enough of each.
    int keptMoves = 0, sheared = 0;
    for (int step = 0; step < 3000; ++step) {
        // a and b may be the same object, which tests the refusal paths as well.
        SpaceObject* a = any();
        SpaceObject* b = any();
        bool keep = pick(2) == 0;
        // b's world matrix and chain magnitude are taken before the operation so a keep-world move
        // can be checked against them.
        Matrix before = b->GetWorldMatrix();
        double unused[16];
        const double magnitudeBefore = ScratchWorldMatrix(*b, unused);
        // The children of whatever is released or flattened keep their world matrices too.
        SpaceObject* watched = nullptr;
        Matrix watchedBefore;
        double watchedMagnitude = 0.0;
        bool moved = false;
        // Cases 0 and 1 both adopt, making AddChild twice as likely; 9 and 13 both release
        // children.
        switch (pick(16)) {
            case 0:
            case 1: moved = a->AddChild(b, keep); break;
            case 2: moved = a->AddAttachment(b, keep); break;
            case 3: moved = a->RemoveChild(b, keep); break;
            case 4: moved = a->RemoveAttachment(b, keep); break;
            // SetParent always keeps the world transform, so the step is checked as a successful
            // keep-world move.
            case 5: b->SetParent(pick(2) ? a : nullptr); moved = keep = true; break;
            case 6: a->SetPosition(Vec3{uniform(-20, 20), uniform(-20, 20), uniform(-20, 20)}); break;
            case 7: a->Rotate(Vec3{0, 0, 1}, uniform(-3, 3)); a->RotateLocalX(uniform(-3, 3)); break;
            case 8: a->SetScale(randomScale()); break;
            case 9:
            case 13: {
                if (!b->Children().empty()) {
                    // One child is watched because DetachChildren and FlattenChildren must keep
                    // each child's world matrix.
                    watched = b->Children()[pick(static_cast<int>(b->Children().size()))];
                    watchedBefore = watched->GetWorldMatrix();
                    watchedMagnitude = ScratchWorldMatrix(*watched, unused);
                }
                if (pick(2) == 0) {
                    b->DetachChildren();
                } else {
                    b->FlattenChildren();
                }
                break;
            }
            case 10: {
                // Destroy and make anew.
                const int i = pick(kObjects);
                // The replaced object may be a or b; moved stays false and watched stays null, so
                // nothing reads b after the step.
                objects[i] = std::make_unique<SpaceObject>();
                scene.AttachObject(objects[i].get());
                break;
            }
            case 11: {
                // A proper or a mirroring rotation, taken as given.
                const Vec3 axis{uniform(-1, 1), 1, uniform(-1, 1)};
                Matrix m = Rotation(axis, uniform(-3, 3));
                if (pick(3) == 0) {
                    // Negating row 2 gives a rotation of negative determinant.
                    m.SetRow(2, m.Row(2) * -1.0f);
                }
                a->SetRotation(m);
                break;
            }
            case 12: a->SetWorldMatrix(ShearedMatrix(rng)); ++sheared; break;
            case 14: a->SetLocalMatrix(ShearedMatrix(rng)); ++sheared; break;
            case 15: {
                const Vec3 axis{uniform(-1, 1), 1, uniform(-1, 1)};
                Matrix m = Rotation(axis, uniform(-3, 3));
                m.SetRow(3, Vec3{uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)});
                a->SetWorldMatrix(m);
                break;
            }
        }
        // The error is the largest absolute entry difference; the tolerance uses the larger of the
        // old and new chain magnitudes, times the new parent's condition number.
        auto expectKept = [&](SpaceObject* o, const Matrix& was, double magnitudeWas) {
            // Absolute error against the size of the terms on both the old and the new chain,
            // times what the new parent's inverse may amplify.
            const double magnitude = std::max(magnitudeWas, ScratchWorldMatrix(*o, unused));
            double error = 0.0;
            for (int i = 0; i < 16; ++i) {
                error = std::max(error, double(std::fabs(o->GetWorldMatrix().m[i] - was.m[i])));
            }
            ASSERT_LT(error, 2e-5 * magnitude * Condition(o)) << "step " << step;
            ++keptMoves;
        };
        // Checked only when the operation reported success and the world transform was asked to be
        // kept.
        if (moved && keep) {
            expectKept(b, before, magnitudeBefore);
        }
        if (watched) {
            expectKept(watched, watchedBefore, watchedMagnitude);
        }
        checkTree(step);
        // The ASSERTs in checkTree only leave the lambda, so the test stops here after the first
        // broken step.
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GT(keptMoves, 300);
    EXPECT_GT(sheared, 200);
}

// Mirroring is read from the determinant: the child is mirrored by its rotation, unmirrored by a
// mirroring parent, and mirrored again by its own negative scale.
TEST_F(SpaceObjectTest, MirroringFollowsTheDeterminantNotTheScaleSigns) {
    SpaceObject parent, child;
    ASSERT_TRUE(parent.AddChild(&child, false));
    // A rotation of negative determinant, accepted as given.
    Matrix mirror = Rotation(Vec3{1, 2, 3}, 0.7f);
    // Negating row 0 of a proper rotation makes its determinant negative.
    mirror.SetRow(0, mirror.Row(0) * -1.0f);
    child.SetRotation(mirror);
    EXPECT_TRUE(child.IsMirrored());
    EXPECT_TRUE(child.IsWorldMirrored());
    EXPECT_FALSE(parent.IsWorldMirrored());
    // A mirroring parent cancels it; a negative scale on the child restores it.
    parent.SetScale(Vec3{1, -2, 1});
    EXPECT_TRUE(parent.IsWorldMirrored());
    EXPECT_FALSE(child.IsWorldMirrored());
    child.SetScale(Vec3{1, 1, -1});
    // The negative z scale cancels the mirrored rotation locally, while the mirroring parent makes
    // the world result mirrored.
    EXPECT_FALSE(child.IsMirrored());
    EXPECT_TRUE(child.IsWorldMirrored());
}

TEST_P(SpaceObjectPathTest, ASingularObjectKeepsADefinedInverseAndContainsNothing) {
    SpaceObject o;
    o.SetPosition(Vec3{1, 2, 3});
    const Matrix good = o.GetInverseWorldMatrix();
    // A zero x scale makes the world matrix non-invertible.
    o.SetScale(Vec3{0, 1, 1});
    // The last good inverse stays, never the world matrix itself.
    EXPECT_EQ(o.GetInverseWorldMatrix(), good);
    Vec3 local{0, 0, 0};
    o.WorldToLocal(Vec3{1, 2, 3}, local);
    // With the last good inverse kept, every component of the result is infinite, as this check
    // requires.
    EXPECT_TRUE(std::isinf(local.x) && std::isinf(local.y) && std::isinf(local.z));
    Matrix inverseLocal;
    o.GetInverseLocalMatrix(inverseLocal);
    EXPECT_EQ(inverseLocal, MatrixIdentity());

    SpaceObject child;
    ASSERT_TRUE(o.AddChild(&child, false));
    // Children of a singular object still place themselves through its matrix.
    child.SetPosition(Vec3{0, 1, 0});
    // The child's x is 0, so the parent's zero x scale has no effect: {1, 2, 3} + {0, 1, 0}.
    EXPECT_EQ(child.GetWorldMatrix().Row(3), (Vec3{1, 3, 3}));

    // Once regular again the inverse is right: a failed inverse was never marked valid.
    o.SetScale(Vec3{2, 1, 1});
    Matrix product;
    MatrixMultiplyPlain(o.GetWorldMatrix(), o.GetInverseWorldMatrix(), product);
    EXPECT_LT(MatrixError(product, MatrixIdentity()), 1e-6);
    // Undoing translation {1, 2, 3} and x scale 2: (3 - 1) / 2 = 1, and the other components
    // become 0.
    o.WorldToLocal(Vec3{3, 2, 3}, local);
    ExpectNear(local, Vec3{1, 0, 0});

    // Singular from the start: identity.
    SpaceObject flat;
    // An object that was never invertible reports the identity as its inverse.
    flat.SetScale(Vec3{1, 0, 1});
    EXPECT_EQ(flat.GetInverseWorldMatrix(), MatrixIdentity());
}

}  // namespace
}  // namespace quor::world
