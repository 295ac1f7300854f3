// Effects advanced by their scene's update, as a host runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/fx/FxSceneFixture.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/math/Matrix.h"
#include "world/core/track/TrackBase.h"
#include "world/core/track/TrackRegistry.h"
#include "world/fx/FxBase.h"
#include "world/fx/FxMgr.h"
#include "world/scene/Scene3D.h"

namespace quor::world {
namespace {

// Once per scene update every effect advances one frame: the roots in the scene and a node
// detached into the manager alike; a bound track keeps to its effect's clock whatever the
// host's speed.
TEST(FxSceneUpdate, EveryEffectOfTheManagerAdvancesOnceAnUpdate) {
    for (const float speed : {1.0f, 2.0f}) {
        SCOPED_TRACE(speed);
        test::FxSceneFixture f;
        auto* files = static_cast<host::MemoryFileSystem*>(f.world.host().files.get());
        files->AddFile("fx/pair.emf", test::PairEffectFile());
        FrameTimeControl::Instance().SetFrameRate(60);
        FrameTimeControl::Instance().SetSpeed(speed);
        auto* root = static_cast<FxBase*>(f.scene->CreateFx("fx/pair.emf", 0, false, nullptr, 1));
        ASSERT_NE(root, nullptr) << f.world.capture.Joined();
        ASSERT_EQ(root->ChildCount(), 2);
        FxBase* detached = root->ChildAt(0);
        FxBase* riding = root->ChildAt(1);
        root->SetPlaying(true);
        root->DetachChild(0, true);
        ASSERT_TRUE(detached->IsIndependent());
        // The scene took it over with its effects.
        ASSERT_TRUE(f.scene->Effects().Contains(detached));
        detached->SetPlaying(true);
        const float step = root->GetFrameTime();
        for (int i = 0; i < 30; ++i) f.scene->Update();
        EXPECT_NEAR(root->GetTime(), 30 * step, 1e-4f) << "the root, once a frame";
        EXPECT_NEAR(detached->GetTime(), 30 * step, 1e-4f) << "the detached node, once a frame";
        ASSERT_NE(riding->GetBoundTrack(), nullptr);
        // The track starts in the frame the node's window opens: one frame ahead of its time.
        EXPECT_NEAR(riding->GetBoundTrack()->GetTime(), riding->GetTime() * 1000.0f, step * 1000.0f + 0.5f)
            << "the track on the effect's clock";
        EXPECT_GT(riding->GetTime(), 20 * step);
        // A jump in the effect's time takes the track along, in its milliseconds.
        root->SetTime(1.0f);
        EXPECT_NEAR(riding->GetBoundTrack()->GetTime(), 1000.0f, 1e-3f);
        FrameTimeControl::Instance().Reset();
    }
}

// A track of the scene that an effect played stays the scene's when the effect is released;
// the tracks the effect's file made go with it.
TEST(FxSceneUpdate, ReleasedEffectLeavesTheScenesTrackItPlayed) {
    test::WorldFixture fx;
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("fx/pair.emf", test::PairEffectFile());
    Scene3D scene;
    scene.CreateCamera(true);
    ITrack* track = scene.CreateTrack(kTrackLine, nullptr);
    IFxBase* effect = scene.CreateFx("fx/pair.emf", 0, false, nullptr, 1);
    ASSERT_TRUE(track && effect) << fx.capture.Joined();
    ASSERT_TRUE(effect->GetSpaceObject(0)->BindTrack(track, 0.0f, true, 3, 0.0f));
    const std::size_t tracks = TrackRegistry::GetInstance().Count();
    EXPECT_TRUE(scene.ReleaseObject(effect->GetSpaceObject(0), true));
    ASSERT_EQ(scene.GetTrackCount(), 1);
    ASSERT_EQ(scene.GetTrack(0), track);
    EXPECT_GE(track->GetLength(), 0.0f);
    EXPECT_EQ(TrackRegistry::GetInstance().Count(), tracks - 1) << "the effect's own track";
    // Free to be played again.
    IFxBase* next = scene.CreateFx("fx/pair.emf", 0, false, nullptr, 1);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->GetSpaceObject(0)->BindTrack(track, 0.0f, true, 3, 0.0f));
    scene.Update();
}

// A tree several levels deep, moved by the host between frames, by its tracks inside them and
// read here and there between: after every frame each node's world matrix is its chain of
// local matrices up to the root, however much of the tree was read or marked before.
TEST(FxSceneUpdate, EveryNodeOfADeepTreeIsWhereItsChainPutsIt) {
    test::FxSceneFixture f;
    test::EffectFileWriter file("Root");
    file.Set("Name", "root").Set("Loop", "true").Set("FxLifeSpan", 1.0);
    // Two chains of five: one whose links ride tracks, one whose links sit at offsets.
    for (int chain = 0; chain < 2; ++chain) {
        test::EffectFileWriter* link = &file;
        for (int depth = 0; depth < 5; ++depth) {
            link = &link->AddNode("Dummy").Set("Name", "n" + std::to_string(chain) + std::to_string(depth));
            link->Set("PosOffset", std::to_string(depth + 1) + ",0," + std::to_string(chain));
            if (chain == 0 && depth % 2 == 0)
                link->Set("TrackType", 1).Add("TrackLine").Set("StartPos", "0,0,0").Set("EndPos", "0,8,0").Set(
                    "TimeLen", std::to_string(300 + 100 * depth));
        }
    }
    auto* files = static_cast<host::MemoryFileSystem*>(f.world.host().files.get());
    files->AddFile("fx/deep.emf", file.Text());
    auto* root = static_cast<FxBase*>(f.scene->CreateFx("fx/deep.emf", 0, false, nullptr, 1));
    ASSERT_NE(root, nullptr) << f.world.capture.Joined();
    root->SetPlaying(true);
    std::vector<FxBase*> nodes{root};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (int c = 0; c < nodes[i]->ChildCount(); ++c) nodes.push_back(nodes[i]->ChildAt(c));
    ASSERT_EQ(nodes.size(), 11u);
    auto chained = [](ISpaceObject* node) {
        Matrix world;
        node->GetLocalMatrix(world);
        for (ISpaceObject* up = node->GetParent(); up; up = up->GetParent()) {
            Matrix local, product;
            up->GetLocalMatrix(local);
            MatrixMultiplyFast(world, local, product);
            world = product;
        }
        return world;
    };
    unsigned pick = 7;
    int wrong = 0;
    for (int frame = 0; frame < 60; ++frame) {
        // The host moves the root, or a node in the middle of a chain, before some frames.
        pick = pick * 1103515245u + 12345u;
        if (pick % 3 == 0) root->SetPosition(Vec3{float(frame), 0.0f, 1.0f});
        if (pick % 5 == 0) nodes[3 + pick % 8]->SetPosition(Vec3{1.0f, float(frame % 4), 0.0f});
        f.scene->Update();
        // Some nodes are read between frames, as a host placing things by them does.
        for (std::size_t i = pick % 4; i < nodes.size(); i += 3) (void)nodes[i]->GetWorldMatrix();
        f.scene->Update();
        f.scene->Render();
        for (FxBase* node : nodes) {
            const Matrix want = chained(node);
            const Matrix& got = node->GetWorldMatrix();
            for (int k = 0; k < 16; ++k)
                if (std::fabs(got.m[k] - want.m[k]) > 1e-3f) {
                    ++wrong;
                    break;
                }
        }
    }
    EXPECT_EQ(wrong, 0) << "node-frames out of their chain";
}

}  // namespace
}  // namespace quor::world
