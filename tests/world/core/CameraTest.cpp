/*
 * Tests Camera against a recording host renderer. Each Camera creates a render camera through the
 * renderer, and the tests read the calls that render camera logged. The tests check the default
 * perspective set-up and its projection numbers and frustum corners. They check that every change
 * to the camera's world transform pushes the inverse world matrix and then a Refresh. They cover
 * view-matrix round trips, orbiting about a pivot, and screen/world conversions. They also check
 * CameraList's active-camera bookkeeping and that each ICamera slot reaches the render camera
 * operations it names, in order.
 */
#include "world/core/Camera.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/world/core/ObjectModelSupport.h"
#include "world/core/HostCamera.h"
#include "world/core/ObjectIdMap.h"

namespace quor::world {
namespace {

using test::MatrixError;

// Compares component by component with one tolerance, so a failure reports which axis is off.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Copies the 16 floats in order into a Matrix, so the renderer's raw view matrix can be compared
// with MatrixError.
Matrix FromFloats(const float* f) {
    Matrix m;
    std::copy(f, f + 16, m.m);
    return m;
}

class CameraTest : public ::testing::Test {
protected:
    // The id map is a process-wide singleton, so each test resets it to keep ids from leaking into
    // the next test.
    void TearDown() override { ObjectIdMap::Instance().Reset(); }

    // Each test reads LastRenderCamera right after constructing its Camera, so it gets that
    // camera's render camera and call log.
    test::RendererScope host;
};

TEST_F(CameraTest, ANewCameraLooksAlongZFromMinusOneHundred) {
    Camera camera;
    auto* rc = host.renderer.LastRenderCamera();
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(camera.GetRenderCamera(), rc);
    EXPECT_EQ(camera.GetObjectType(), 2);
    EXPECT_EQ(camera.GetProjectionKind(), kProjectionPerspective);
    EXPECT_EQ(camera.GetSpaceObject(), static_cast<ISpaceObject*>(&camera));
    // Defaults: eye at z = -100 with identity rotation, field of view 45 degrees, aspect 4/3, near
    // plane 1 and far plane 10000.
    ExpectNear(*camera.GetPosition(), Vec3{0, 0, -100});
    const Matrix& r = *camera.GetRotation();
    ExpectNear(r.Row(0), Vec3{1, 0, 0});
    ExpectNear(r.Row(1), Vec3{0, 1, 0});
    ExpectNear(r.Row(2), Vec3{0, 0, 1});
    EXPECT_EQ(rc->Calls().front(), "SetPerspective");
    EXPECT_FLOAT_EQ(camera.GetParam7(), 45.0f);
    EXPECT_FLOAT_EQ(camera.GetParam3(), 1.3333334f);
    EXPECT_FLOAT_EQ(camera.GetParam5(), 1.0f);
    // The projection matrix the screen labels project their depth with.
    EXPECT_NEAR(camera.GetParam13()[10], 10000.0f / 9999.0f, 1e-6f);

    // Real numbers: the left-handed projection with depth 0..1.
    const float* p = camera.GetParam9();
    // ys = 1 / tan(22.5 degrees), about 2.414. p[0] divides it by the aspect, about 1.811. p[10] =
    // far / (far - near) = 10000/9999 and p[14] = -near * far / (far - near).
    const float ys = 1.0f / std::tan(45.0f * 3.14159265f / 360.0f);
    EXPECT_NEAR(p[5], ys, 1e-5f);
    EXPECT_NEAR(p[0], ys / 1.3333334f, 1e-5f);
    EXPECT_NEAR(p[10], 10000.0f / 9999.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p[11], 1.0f);
    EXPECT_NEAR(p[14], -10000.0f / 9999.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p[15], 0.0f);

    // The corners: near plane one unit ahead of the eye, far plane 10000 ahead.
    const Vec3* corners = camera.GetFrustumCorners();
    // The near plane is 1 ahead of z = -100, so at z = -99, with half height tan(22.5 degrees) of
    // about 0.414 and half width scaled by 4/3. The far corners sit at z = 9900 with y of about
    // 4142.
    const float nearHalfHeight = std::tan(22.5f * 3.14159265f / 180.0f);
    ExpectNear(corners[0], Vec3{-nearHalfHeight * 1.3333334f, -nearHalfHeight, -99}, 1e-3f);
    ExpectNear(corners[3], Vec3{nearHalfHeight * 1.3333334f, nearHalfHeight, -99}, 1e-3f);
    EXPECT_NEAR(corners[7].z, 9900.0f, 0.5f);
    EXPECT_NEAR(corners[7].y, 10000.0f * nearHalfHeight, 0.5f);

    // Switching to orthographic and back changes the reported projection kind each time.
    camera.SetOrthographic(200, 100, 1, 500);
    EXPECT_EQ(camera.GetProjectionKind(), kProjectionOrthographic);
    EXPECT_EQ(camera.GetParam20(), 1);
    camera.SetPerspective(60, 2, 0.5f, 100);
    EXPECT_EQ(camera.GetProjectionKind(), kProjectionPerspective);
    EXPECT_EQ(camera.SetPerspective(60, 2, -1, 100), 0);  // the renderer's answer comes back
}

TEST_F(CameraTest, EveryTransformChangeSendsTheInverseWorldMatrix) {
    SpaceObject parent;
    Camera camera;
    auto* rc = host.renderer.LastRenderCamera();
    // The camera is a child, so its parent's moves and turns also change its world transform.
    ASSERT_TRUE(parent.AddChild(&camera, false));

    struct Change {
        const char* name;
        void (*apply)(SpaceObject&, Camera&);
    };
    const Change changes[] = {
        {"position", [](SpaceObject&, Camera& c) { c.SetPosition(Vec3{1, 2, 3}); }},
        {"rotation", [](SpaceObject&, Camera& c) { c.RotateLocalY(0.3f); }},
        {"scale", [](SpaceObject&, Camera& c) { c.SetScale(Vec3{1, 1, 1}); }},
        {"parent moves", [](SpaceObject& p, Camera&) { p.SetPosition(Vec3{0, 5, 0}); }},
        {"parent turns", [](SpaceObject& p, Camera&) { p.RotateLocalX(0.2f); }},
        {"reparent", [](SpaceObject& p, Camera& c) { p.RemoveChild(&c, true); }},
    };
    // The log is cleared before each change, so the checks see only the calls that change caused.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        rc->ClearCalls();
        change.apply(parent, camera);
        ASSERT_GE(rc->CountCalls("SetViewMatrix"), 1);
        // Refresh comes after the view matrix, as the last call of each change.
        EXPECT_EQ(rc->Calls().back(), "Refresh");
        EXPECT_LT(MatrixError(FromFloats(rc->GetViewMatrix()), camera.GetInverseWorldMatrix()), 1e-6);
        EXPECT_LT(MatrixError(camera.GetViewMatrix(), camera.GetInverseWorldMatrix()), 1e-7);
    }
}

TEST_F(CameraTest, SetViewMatrixRoundTripsAndRefusesASingularView) {
    Camera camera;
    Matrix view;
    // The axis (0.6, 0.8, 0) already has unit length, since 0.36 + 0.64 = 1.
    MatrixRotationAxis(view, Vec3{0.6f, 0.8f, 0}, 0.7f);
    view.SetRow(3, Vec3{3, -4, 50});
    camera.SetViewMatrix(view);
    EXPECT_LT(MatrixError(camera.GetViewMatrix(), view), 1e-5);
    auto* rc = host.renderer.LastRenderCamera();
    EXPECT_LT(MatrixError(FromFloats(rc->GetViewMatrix()), view), 1e-5);

    const Vec3 before = *camera.GetPosition();
    Matrix singular{};
    rc->ClearCalls();
    // The singular view is refused: the position, the stored view and the renderer are all left
    // untouched.
    camera.SetViewMatrix(singular);
    EXPECT_EQ(*camera.GetPosition(), before);
    EXPECT_LT(MatrixError(camera.GetViewMatrix(), view), 1e-5);
    EXPECT_EQ(rc->CountCalls("SetViewMatrix"), 0);
}

TEST_F(CameraTest, OrbitKeepsItsPivot) {
    Camera camera;
    camera.SetPosition(Vec3{3, 4, 5});
    camera.RotateLocalY(0.4f);
    const float distance = 25.0f;
    // The pivot is the point distance units along the camera's forward row. Orbiting must rotate
    // the eye about it so the pivot stays fixed.
    auto pivot = [&]() { return *camera.GetPosition() + camera.GetRotation()->Row(2) * distance; };
    const Vec3 p0 = pivot();
    camera.OrbitPitch(0.3f, distance);
    ExpectNear(pivot(), p0);
    camera.OrbitYaw(-1.1f, distance);
    ExpectNear(pivot(), p0);

    const Vec3 at = *camera.GetPosition();
    // Angle 0 must not move the eye.
    camera.OrbitPitch(0.0f, distance);
    ExpectNear(*camera.GetPosition(), at, 1e-5f);
    const Matrix turnBefore = *camera.GetRotation();
    // Distance 0 puts the pivot at the eye, so the yaw turns the camera in place: the position
    // holds while the rotation changes.
    camera.OrbitYaw(0.5f, 0.0f);
    ExpectNear(*camera.GetPosition(), at, 1e-5f);
    EXPECT_GT(MatrixError(*camera.GetRotation(), turnBefore), 1e-2);
}

TEST_F(CameraTest, ScreenCentreRayRunsAlongForward) {
    Camera camera;
    camera.SetPosition(Vec3{10, 0, 0});
    camera.RotateLocalY(0.9f);
    camera.RotateLocalX(-0.2f);
    auto* rc = host.renderer.LastRenderCamera();
    // A 640 x 480 viewport puts the screen centre at (320, 240).
    rc->SetViewportSize(640, 480);
    Ray ray;
    // The x coordinate is the first argument and y the third, with the ray in between.
    camera.ScreenPointToRay(320.0f, ray, 240.0f);
    Vec3 direction = ray.direction;
    Vec3SetLength(direction, 1.0f);
    ExpectNear(direction, camera.GetRotation()->Row(2), 1e-4f);
    // The ray starts on the near plane, one unit ahead of the eye.
    ExpectNear(ray.origin, *camera.GetPosition() + camera.GetRotation()->Row(2), 1e-3f);

    // And back: a point on the ray lands on the screen centre.
    float screen[2];
    float depth = 0;
    // Half a unit along the direction from the near-plane origin lies inside the frustum, so it
    // projects with a depth strictly between 0 and 1.
    const Vec3 ahead = ray.origin + ray.direction * 0.5f;
    EXPECT_EQ(camera.WorldToScreen(ahead, screen, &depth), 1);
    EXPECT_NEAR(screen[0], 320.0f, 1e-2f);
    EXPECT_NEAR(screen[1], 240.0f, 1e-2f);
    EXPECT_GT(depth, 0.0f);
    EXPECT_LT(depth, 1.0f);

    Vec3 view;
    camera.WorldToView(ahead, view);
    EXPECT_NEAR(view.x, 0.0f, 1e-3f);
    EXPECT_NEAR(view.y, 0.0f, 1e-3f);
    Vec3 back;
    camera.ViewToWorld(view, back);
    ExpectNear(back, ahead, 1e-3f);
}

TEST_F(CameraTest, ScreenPointToRayTakesXFirstAndYLast) {
    // Off-centre points in each quadrant: a point on the ray projects back to where it came
    // from, so neither coordinate is dropped or swapped.
    Camera camera;
    camera.SetPosition(Vec3{-4, 3, 2});
    camera.RotateLocalY(-0.4f);
    auto* rc = host.renderer.LastRenderCamera();
    rc->SetViewportSize(640, 480);
    // One point in each quadrant around the centre (320, 240), so a swapped or dropped coordinate
    // would show.
    const float points[][2] = {{100, 50}, {600, 70}, {30, 400}, {500, 460}};
    for (const auto& p : points) {
        Ray ray;
        // The call returns a reference to the ray it was given.
        EXPECT_EQ(&camera.ScreenPointToRay(p[0], ray, p[1]), &ray);
        float screen[2];
        float depth = 0;
        ASSERT_EQ(camera.WorldToScreen(ray.origin + ray.direction * 0.25f, screen, &depth), 1);
        EXPECT_NEAR(screen[0], p[0], 1e-2f);
        EXPECT_NEAR(screen[1], p[1], 1e-2f);
    }
}

TEST_F(CameraTest, CameraListKeepsOneActiveCamera) {
    {
        CameraList list;
        CameraList other;
        Camera* a = list.Create();
        Camera* b = list.Create();
        Camera* c = list.Create();
        Camera* foreign = other.Create();
        EXPECT_EQ(list.GetActive(), nullptr);
        EXPECT_FALSE(list.SetActive(nullptr));
        EXPECT_TRUE(list.SetActive(a));
        // Setting the already active camera again still answers true, while a camera from another
        // list is refused.
        EXPECT_TRUE(list.SetActive(a));
        EXPECT_FALSE(list.SetActive(foreign));
        EXPECT_EQ(list.GetActive(), a);

        list.Remove(b);  // not active: the active one stays
        EXPECT_EQ(list.GetActive(), a);
        list.Remove(a);  // active: the last one left takes over
        EXPECT_EQ(list.GetActive(), c);
        list.Remove(foreign);  // not listed here: ignored
        EXPECT_EQ(list.Cameras().size(), 1u);
        list.Remove(c);
        EXPECT_EQ(list.GetActive(), nullptr);

        list.Create();
        list.SetActive(list.Create());
        list.Clear();
        EXPECT_EQ(list.GetActive(), nullptr);
        EXPECT_TRUE(list.Cameras().empty());
        EXPECT_EQ(host.renderer.LiveRenderCameras(), 1);  // the other list's camera
    }
    // Leaving the scope destroys both lists. Every render camera must then be released, each
    // exactly once.
    EXPECT_EQ(host.renderer.LiveRenderCameras(), 0);
    EXPECT_EQ(host.renderer.BadReleases(), 0);
}

// Every slot of the host's camera interface, called through it: the render camera operations
// it reaches, in order, and what it answers.
TEST_F(CameraTest, EverySlotReachesTheRenderCameraOperationsItNames) {
    Camera camera;
    // The calls below go through the host-facing ICamera table rather than Camera's own methods.
    ICamera* face = CameraInterface(&camera);
    auto* rc = host.renderer.LastRenderCamera();
    using Calls = std::vector<std::string>;
    Matrix view;
    MatrixRotationAxis(view, Vec3{0, 1, 0}, 0.4f);
    view.SetRow(3, Vec3{1, 2, 30});
    Vec3 out;
    Ray ray;
    float screen[2] = {};
    float depth = 0.0f;
    struct Row {
        int slot;
        std::function<void()> call;
        Calls calls;
    };
    // The rows run in order on one camera, and later rows read what earlier ones set. Slot 7 reads
    // the 1.5 aspect from slot 6, slot 9 the 2..300 range from slot 8, slot 11 the 50 degrees from
    // slot 10, and slot 21 relies on slot 12 restoring perspective.
    const std::vector<Row> rows = {
        {0, [&] { EXPECT_EQ(face->GetSpaceObject(), static_cast<ISpaceObject*>(&camera)); }, {}},
        {1, [&] { EXPECT_EQ(face->GetRenderCamera(), rc); }, {}},
        // Orbits move the object side; angle 0 leaves the camera where it is.
        {2, [&] { face->OrbitPitch(0.0f, 10.0f); }, {"*"}},
        {3, [&] { face->OrbitYaw(0.0f, 10.0f); }, {"*"}},
        {4, [&] { EXPECT_EQ(face->SetPerspective(60, 2, 0.5f, 500), 1); }, {"SetPerspective"}},
        {5, [&] { face->SetOrthographic(200, 100, 1, 400); EXPECT_EQ(face->GetProjectionKind(), 1); },
         {"SetOrthographic"}},
        {6, [&] { face->SetParam2(1.5f); }, {"SetAspect"}},
        {7, [&] { EXPECT_FLOAT_EQ(face->GetParam3(), 1.5f); }, {"GetAspect"}},
        {8, [&] { face->SetParam4(2.0f, 300.0f); }, {"SetDepthRange"}},
        {9, [&] { float zFar = 0; EXPECT_FLOAT_EQ(face->GetParam5(&zFar), 2.0f); EXPECT_FLOAT_EQ(zFar, 300.0f); },
         {"GetNearPlane"}},
        {10, [&] { face->SetParam6(50.0f); }, {"SetFieldOfView"}},
        {11, [&] { EXPECT_FLOAT_EQ(face->GetParam7(), 50.0f); }, {"GetFieldOfView"}},
        {12, [&] { face->SetPerspective(45, 1, 1, 100); EXPECT_EQ(face->GetProjectionKind(), 0); }, {"SetPerspective"}},
        {13, [&] { face->GetParam8(Vec3{1, 1, 1}); }, {"SetViewScale"}},
        {14, [&] { EXPECT_NE(face->GetParam9(), nullptr); }, {"GetProjectionMatrix"}},
        {15, [&] { face->GetParam10(Vec3{0, 0, 0}); }, {"SetProjectionOffset"}},
        {16, [&] { EXPECT_GT(face->GetParam11(), 0); }, {"GetViewportWidth"}},
        {17, [&] { EXPECT_GT(face->GetParam12(), 0); }, {"GetViewportHeight"}},
        {18, [&] { EXPECT_EQ(face->GetParam13(), rc->GetProjectionMatrix()); }, {"GetProjectionMatrix"}},
        {19, [&] { face->SetViewMatrix(view); }, {"SetViewMatrix", "SetViewMatrix", "Refresh"}},
        {20, [&] { EXPECT_LT(MatrixError(face->GetViewMatrix(), view), 1e-5); }, {}},
        {21, [&] { EXPECT_EQ(face->GetParam20(), 0); }, {"IsOrthographic"}},
        {22, [&] { ExpectNear(face->WorldToView(*camera.GetPosition(), out), Vec3{0, 0, 0}); }, {}},
        {23, [&] { ExpectNear(face->ViewToWorld(Vec3{0, 0, 0}, out), *camera.GetPosition()); }, {}},
        {24, [&] { EXPECT_EQ(face->WorldToScreen(camera.ViewToWorld(Vec3{0, 0, 10}, out), screen, &depth), 1); },
         {"Project"}},
        {25, [&] { EXPECT_GT(Vec3Dot(face->ScreenPointToRay(10, ray, 20).direction, camera.GetRotation()->Row(2)), 0); },
         {"Unproject"}},
        {26, [&] { EXPECT_NE(face->GetFrustumCorners(), nullptr); }, {"GetFrustumCorners"}},
    };
    for (const Row& row : rows) {
        const Vec3 before = *camera.GetPosition();
        rc->ClearCalls();
        row.call();
        Calls calls = rc->Calls();
        if (row.slot == 18) calls.pop_back();  // the oracle's own read
        // The wildcard "*" lets the orbit slots make any calls; they are checked by position
        // instead.
        if (row.calls != Calls{"*"}) {
            EXPECT_EQ(calls, row.calls) << "slot " << row.slot;
        }
        // Orbit slots run at angle 0, so the eye must stay where it was.
        if (row.slot == 2 || row.slot == 3) ExpectNear(*camera.GetPosition(), before);
    }
}

}  // namespace
}  // namespace quor::world
