/*
 * Tests ExtVisibleNode, a visible scene node that hands its drawing, bound and culling questions
 * to an outside host object. The tests use a recording host that logs each call by name. Transform
 * changes reach the host as exactly one OnTransformChanged each. Without a host, or with a host
 * that answers null bounds, the node falls back to the shared zero bound and is culled as a point
 * at its own position. ExtVisibleNodeList creates nodes bound to hosts and sends OnDetach on
 * Remove.
 */
#include "world/core/ExtVisibleNode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/world/core/ObjectModelSupport.h"
#include "world/core/math/Frustum.h"
#include "world/scene/ExtVisibleNodeList.h"
#include "world/core/ObjectIdMap.h"

namespace quor::world {
namespace {

class ExtVisibleNodeTest : public ::testing::Test {
protected:
    // The main cull-pass frustum is static state, so it is reset along with the id map after each
    // test.
    void TearDown() override {
        ObjectIdMap::Instance().Reset();
        VisibleObject::SetFrameFrustum(kCullPassMain, Frustum{});
    }
};

TEST_F(ExtVisibleNodeTest, OneTransformNoticePerInvalidation) {
    test::RecordingExtHost host;
    SpaceObject parent;
    ExtVisibleNode node;
    node.SetOutsideObject(&host);
    ASSERT_TRUE(parent.AddChild(&node, false));
    // Each of the four kinds of change below (own move, parent move, parent turn, explicit
    // invalidation) adds exactly one notice.
    EXPECT_EQ(node.GetObjectType(), 16);

    host.calls.clear();
    node.SetPosition(Vec3{1, 0, 0});
    EXPECT_EQ(host.Count("OnTransformChanged"), 1);
    parent.SetPosition(Vec3{0, 2, 0});
    EXPECT_EQ(host.Count("OnTransformChanged"), 2);
    parent.RotateLocalZ(0.5f);
    EXPECT_EQ(host.Count("OnTransformChanged"), 3);
    node.InvalidateTransform();
    EXPECT_EQ(host.Count("OnTransformChanged"), 4);
    // The node's own caches are stale by the time the host hears of it.
    EXPECT_NEAR(node.GetWorldMatrix().Row(3).y, 2.0f + std::sin(0.5f), 1e-5f);
}

TEST_F(ExtVisibleNodeTest, QuestionsGoToTheHostObject) {
    test::RecordingExtHost host;
    host.bound.centre = Vec3{1, 2, 3};
    ExtVisibleNode node;
    node.SetOutsideObject(&host);

    // Each query below is forwarded to the host and logged with its arguments. Both GetLocalBound
    // and GetExtBound reach the host's GetBound.
    node.DrawParts(2);
    EXPECT_EQ(node.GetDrawPass(), 3);
    EXPECT_EQ(node.GetPartDrawPass(1), 3);
    EXPECT_EQ(node.GetLocalBound(), &host.bound);
    EXPECT_EQ(node.GetExtBound(), &host.bound);
    EXPECT_EQ(node.GetPartBound(4), &host.bound);
    EXPECT_EQ(node.GetPartBoundInParent(5), &host.bound);
    EXPECT_EQ(node.GetPartBoundInWorld(6), &host.bound);
    EXPECT_TRUE(node.PreDraw());
    node.DrawPart(7);
    EXPECT_TRUE(node.IsCulled(8, 1));
    EXPECT_TRUE(node.GetPartCulled(9, 10));
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "DrawParts(2)", "GetDrawPass", "GetPartDrawPass(1)", "GetBound",
                              "GetBound", "GetPartBound(4)", "GetPartBoundInParent(5)",
                              "GetPartBoundInWorld(6)", "PreDraw", "DrawPart(7)", "IsCulled(8,1)",
                              "GetPartCulled(9,10)"}));
    EXPECT_EQ(node.GetBoundCenter(kBoundLocal), (Vec3{1, 2, 3}));
}

TEST_F(ExtVisibleNodeTest, WithoutAHostObjectTheNodeDrawsNothingAndHasAZeroBound) {
    ExtVisibleNode node;
    // Both bound queries answer the one shared ZeroBound object rather than null.
    EXPECT_EQ(node.GetLocalBound(), &VisibleObject::ZeroBound());
    EXPECT_EQ(node.GetExtBound(), &VisibleObject::ZeroBound());
    EXPECT_EQ(node.GetDrawPass(), 0);
    EXPECT_FALSE(node.PreDraw());
    EXPECT_FALSE(node.GetPartCulled(0, 0));
    node.DrawParts(0);  // reaches the empty DrawPart only
    node.NotifyHostDetach();

    // Culled by the ordinary rules on the zero bound: a point at the node's place.
    Matrix camera;
    MatrixIdentity(camera);
    Matrix projection;
    // With p[10] = 1.01 and p[14] = -1.01, near = 1.01 / 1.01 = 1 and far = 101. With p[0] = p[5]
    // = 1, the view is 90 degrees along +Z from the origin.
    MatrixSet16(projection, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0);
    Frustum frame;
    ASSERT_TRUE(frame.SetFromCamera(camera, projection));
    VisibleObject::SetFrameFrustum(kCullPassMain, frame);
    // The node is marked as a cull candidate before UpdateCulling is asked; true from
    // UpdateCulling means culled.
    node.SetCullCandidate(true);
    node.SetPosition(Vec3{0, 0, 10});
    // z = 10 lies between the planes at 1 and 101, so the point is kept, while z = -10 is behind
    // the eye and culled.
    EXPECT_FALSE(node.UpdateCulling(0, kCullPassMain));
    node.SetPosition(Vec3{0, 0, -10});
    EXPECT_TRUE(node.UpdateCulling(0, kCullPassMain));
}

TEST_F(ExtVisibleNodeTest, AHostWithoutABoundLeavesTheNodeAZeroBound) {
    // The host object answers null to every bound question: the node's bound queries and its
    // culling carry on with the zero bound instead of reading through null.
    test::RecordingExtHost host;
    host.noBound = true;
    ExtVisibleNodeList list;
    ExtVisibleNode* node = list.Create(&host);
    node->SetPosition(Vec3{0, 0, 10});
    IVisibleObject* v = node;
    EXPECT_EQ(node->GetLocalBound(), &VisibleObject::ZeroBound());
    EXPECT_EQ(node->GetExtBound(), &VisibleObject::ZeroBound());
    EXPECT_EQ(node->GetPartBound(0), &VisibleObject::ZeroBound());
    EXPECT_EQ(node->GetPartBoundInParent(0), &VisibleObject::ZeroBound());
    EXPECT_EQ(node->GetPartBoundInWorld(0), &VisibleObject::ZeroBound());
    // With a zero bound, world and part centres are the node's own position and the radius is
    // zero.
    EXPECT_EQ(v->GetBoundCenter(kBoundWorld), (Vec3{0, 0, 10}));
    EXPECT_EQ(v->GetBoundRadius(kBoundParent), 0.0f);
    EXPECT_EQ(v->GetPartCenter(0, kBoundWorld), (Vec3{0, 0, 10}));
    Vec3 corners[8];
    v->GetBoundCorners(corners, -1, kBoundWorld);
    v->GetBoundCorners(corners, 0, kBoundLocal);
    // Local corners of the zero bound all sit at the origin, and both part -1 and part 0 are
    // accepted.
    EXPECT_EQ(corners[7], (Vec3{0, 0, 0}));
    // Culled by the ordinary rules, as a point at the node's place.
    Matrix projection;
    MatrixSet16(projection, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0);
    Frustum frame;
    ASSERT_TRUE(frame.SetFromCamera(MatrixIdentity(), projection));
    VisibleObject::SetFrameFrustum(kCullPassMain, frame);
    node->SetCullCandidate(true);
    EXPECT_FALSE(node->UpdateCulling(0, kCullPassMain));
    node->SetPosition(Vec3{0, 0, -10});
    EXPECT_TRUE(node->UpdateCulling(0, kCullPassMain));
    list.Clear();
}

TEST_F(ExtVisibleNodeTest, RemovalTellsTheHostBeforeTheNodeGoes) {
    test::RecordingExtHost first;
    test::RecordingExtHost second;
    ExtVisibleNodeList list;
    ExtVisibleNode* a = list.Create(&first);
    ExtVisibleNode* b = list.Create(&second);
    EXPECT_EQ(a->GetOutsideObject(), &first);
    // GetAt counts from 0 and answers null past the last node.
    EXPECT_EQ(list.GetAt(1), b);
    EXPECT_EQ(list.GetAt(2), nullptr);
    first.calls.clear();
    second.calls.clear();

    list.Remove(a);
    EXPECT_EQ(first.calls, (std::vector<std::string>{"OnDetach"}));  // nothing after detach
    EXPECT_EQ(list.GetCount(), 1);
    list.Remove(a);  // gone already
    list.Remove(nullptr);
    EXPECT_EQ(list.GetCount(), 1);
    list.Clear();
    // Clear sends no OnDetach to the remaining host, unlike Remove.
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
}  // namespace quor::world
