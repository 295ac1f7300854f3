/*
 * Tests a camera-shake effect node loaded from an effect file. The node moves the camera along
 * MoveDirection and turns it about RotateAxis, each channel after its own delay and along a
 * triangle in time. Each test first calls Load, which builds the root with one FxCamera node,
 * places it in the scene and sets the frame time; after that, every root->Update advances one
 * frame. The tests check the per-frame pose and that the camera ends back at its start pose,
 * whether the shake runs out, is deactivated, removed or reset, or loses its camera.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/fx/FxTestSupport.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/math/Matrix.h"
#include "world/fx/CameraShakeFx.h"
#include "world/fx/FxMgr.h"

namespace quor::world {
namespace {

// Members initialise in declaration order: the scene comes from fx and the camera from the scene,
// so reordering these fields breaks construction.
struct CameraShake : testing::Test {
    test::WorldFixture fx;
    test::TestScene* scene = fx.NewScene();
    Camera* camera = scene->CreateCamera(true);
    FxMgr mgr;
    FxBase* root = nullptr;

    // Effects are released in the body, before the scene and camera members are destroyed, so no
    // effect outlives the camera it shakes.
    ~CameraShake() override { mgr.ReleaseAll(); }

    // A root holding one shake node with the given attributes; null when it does not load.
    CameraShakeFx* Load(const std::vector<std::pair<std::string, double>>& keys, float frameTime = 0.1f,
                        const char* axis = nullptr) {
        test::EffectFileWriter file("Root");
        // The root's own lifespan is 0. The node's lifespan comes from its delay plus duration, as
        // the tests read it back.
        file.Set("FxLifeSpan", 0.0);
        auto& node = file.AddNode("FxCamera");
        node.Set("MoveDirection", "1,0,0");
        if (axis) node.Set("RotateAxis", axis);
        for (const auto& [name, value] : keys) node.Set(name, value);
        test::XmlDoc doc(file.Text());
        // Returns null when the file is refused, for example when both durations are 0.
        root = mgr.CreateFromElement(doc.root, kFxFlagReadLoop);
        if (!root) return nullptr;
        mgr.AddObject(root);
        root->PlaceInScene(dynamic_cast<quor::world::ObjectOwner*>(scene));
        root->SetFrameTime(frameTime);
        // The shake node is child 0. The dynamic_cast yields null if that child is another kind.
        return dynamic_cast<CameraShakeFx*>(root->ChildAt(0));
    }
    Vec3 Position() {
        Vec3 p;
        camera->GetWorldPosition(p);
        return p;
    }
};

// Amount applied at time u into a channel of the duration: up to the amount at the middle and
// back to 0 at the end.
double Triangle(double u, double amount, double duration) {
    // Worked example with amount 2 and duration 1: u = 0.25 gives 1, u = 0.5 gives 2, u = 0.75
    // gives 1. A negative u, while the delay is still running, gives 0.
    if (u <= 0.0 || u >= duration) return 0.0;
    const double half = duration * 0.5;
    return u <= half ? amount * u / half : amount * (duration - u) / half;
}

// ASSERT_NEAR returns only from this helper, so each call stops at its first bad element while the
// test goes on.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tolerance, const std::string& what) {
    for (int i = 0; i < 16; ++i) ASSERT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

// Frames are 0.1 s apart. Five updates bring the time to 0.5, the peak of x = 2. At 0.6 the value
// is 2 x (1 - 0.6) / 0.5 = 1.6. Six more frames pass the 1 s end, and the start matrix is
// restored.
TEST_F(CameraShake, MoveReachesTheDistanceAtTheMiddleAndComesBack) {
    CameraShakeFx* shake = Load({{"MoveDuration", 1.0}, {"MoveDistance", 2.0}});
    ASSERT_NE(shake, nullptr);
    EXPECT_EQ(shake->GetKind(), kFxKindCameraShake);
    // Lifespan 1.0 is delay 0 plus MoveDuration 1.
    EXPECT_FLOAT_EQ(shake->GetLifeSpan(), 1.0f);
    // Not turning, because no RotateDuration was given.
    EXPECT_FALSE(shake->IsTurning());
    const Matrix start = camera->GetWorldMatrix();
    root->Update();
    EXPECT_EQ(shake->ShakenCamera(), camera);
    while (shake->GetTime() < 0.45f) root->Update();
    EXPECT_NEAR(shake->GetTime(), 0.5f, 1e-5f);
    EXPECT_NEAR(Position().x, 2.0f, 1e-4f);
    root->Update();  // 0.6: up to the middle, then back by the rest of the step
    EXPECT_NEAR(Position().x, 1.6f, 1e-4f);
    for (int i = 0; i < 6; ++i) root->Update();
    EXPECT_FALSE(shake->IsMoving());
    ExpectMatrixNear(camera->GetWorldMatrix(), start, 1e-6f, "after the end");
    // Only a move: the orientation never changed.
}

TEST_F(CameraShake, LoadRules) {
    EXPECT_EQ(Load({{"MoveDistance", 2.0}, {"RotateAngle", 5.0}}), nullptr);  // both durations 0
    mgr.ReleaseAll();
    // A zero axis is logged but still loads. Lifespan 1.5 is RotateDelay 0.5 plus RotateDuration
    // 1. The 20 frames run to 2 s, past the end, and the camera must stay exactly at its start
    // pose, with tolerance 0.
    CameraShakeFx* shake = Load({{"RotateDuration", 1.0}, {"RotateAngle", 30.0}, {"RotateDelay", 0.5}}, 0.1f,
                                "0,0,0");
    ASSERT_NE(shake, nullptr);
    EXPECT_TRUE(fx.capture.Contains("RotateAxis is zero"));
    EXPECT_FLOAT_EQ(shake->GetLifeSpan(), 1.5f);
    const Matrix start = camera->GetWorldMatrix();
    for (int i = 0; i < 20; ++i) {
        root->Update();
        ExpectMatrixNear(camera->GetWorldMatrix(), start, 0.0f, "zero axis");
    }
}

// The camera is destroyed after three frames. Later updates must drop it instead of writing to it.
// Deactivate and RemoveEffect must then also work with no camera.
TEST_F(CameraShake, ReleasedCameraIsNeverTouched) {
    CameraShakeFx* shake = Load({{"MoveDuration", 1.0}, {"MoveDistance", 2.0}, {"RotateDuration", 1.0},
                                 {"RotateAngle", 20.0}});
    ASSERT_NE(shake, nullptr);
    for (int i = 0; i < 3; ++i) root->Update();
    scene->DestroyObject(camera);
    camera = nullptr;
    for (int i = 0; i < 3; ++i) root->Update();
    EXPECT_EQ(shake->ShakenCamera(), nullptr);
    EXPECT_FALSE(shake->IsMoving());
    shake->Deactivate();
    mgr.RemoveEffect(root);
}

// Random shakes: each frame's displacement and turn follow the triangle, and however the shake
// ends the camera is back where it started.
TEST_F(CameraShake, RandomShakesFollowTheTriangleAndRestoreTheCamera) {
    std::mt19937 rng(23);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const Vec3 axisRaw(0.3f, 1.0f, -0.4f);
    // The expected turn uses the unit vector of the same direction that is given as RotateAxis.
    const Vec3 axis = axisRaw * (1.0f / Vec3Length(axisRaw));
    for (int round = 0; round < 60; ++round) {
        // Frame times lie between 1/120 and 1/15 s. Each delay is a whole number of frames, so
        // every window starts exactly on a frame.
        const float dt = static_cast<float>(uniform(1.0 / 120.0, 1.0 / 15.0));
        const double moveDuration = uniform(0.1, 1.5), turnDuration = uniform(0.1, 1.5);
        const double moveDelay = dt * std::uniform_int_distribution<int>(0, 10)(rng);
        const double turnDelay = dt * std::uniform_int_distribution<int>(0, 10)(rng);
        const double distance = uniform(-3.0, 3.0), angle = uniform(-30.0, 30.0);
        CameraShakeFx* shake =
            Load({{"MoveDuration", moveDuration}, {"MoveDistance", distance}, {"MoveDelay", moveDelay},
                  {"RotateDuration", turnDuration}, {"RotateAngle", angle}, {"RotateDelay", turnDelay}},
                 dt, "0.3,1,-0.4");
        ASSERT_NE(shake, nullptr);
        Matrix start;
        MatrixRotationY(start, static_cast<float>(uniform(-3.0, 3.0)));
        // The camera starts turned about y and moved to (1, -2, 0.5), with the translation in row
        // 3, so the restore check compares against a pose other than the identity.
        start(3, 0) = 1.0f, start(3, 1) = -2.0f, start(3, 2) = 0.5f;
        camera->SetWorldMatrix(start);
        const Matrix begin = camera->GetWorldMatrix();
        // Enough frames to cover the longer window, plus 3 more so the node has stopped. For ways
        // 1 to 3, stopAt cuts the run short at a random frame.
        const int frames = static_cast<int>(std::max(moveDelay + moveDuration, turnDelay + turnDuration) / dt) + 3;
        const int stopAt = std::uniform_int_distribution<int>(1, frames)(rng);
        const int way = round % 4;  // 0 runs to the end, 1 Deactivate, 2 Release, 3 Reset
        const std::string what = "round " + std::to_string(round) + " way " + std::to_string(way);
        for (int f = 0; f < frames && (way == 0 || f < stopAt); ++f) {
            root->Update();
            const double t = shake->GetTime();
            const double move = Triangle(t - moveDelay, distance, moveDuration);
            const double turn = Triangle(t - turnDelay, angle, turnDuration);
            Matrix expected;
            // Degrees are turned into radians. The turn is multiplied ahead of the start matrix,
            // and the move is added to the x of the translation row.
            MatrixRotationAxis(expected, axis, static_cast<float>(turn * 3.14159265358979 / 180.0));
            MatrixMultiplyPlain(expected, begin, expected);
            expected(3, 0) += static_cast<float>(move);
            // A node that has stopped (its window ended) has brought the camera back.
            if (shake->GetState() != kFxPlaying) expected = begin;
            ExpectMatrixNear(camera->GetWorldMatrix(), expected, 2e-4f, what + " frame " + std::to_string(f));
        }
        if (way == 1) root->Deactivate();
        if (way == 2) mgr.RemoveEffect(root);
        if (way == 3) root->Reset();
        // Each way of ending must leave the camera at its start pose. Releasing everything
        // afterwards must not move it again.
        ExpectMatrixNear(camera->GetWorldMatrix(), begin, 1e-5f, what + " at the end");
        mgr.ReleaseAll();
        ExpectMatrixNear(camera->GetWorldMatrix(), begin, 1e-5f, what + " released");
    }
}

}  // namespace
}  // namespace quor::world
