// The random host's mesh and skeleton content loads as a host's data does: every model file of
// it shows with its sub-meshes, the skinned ones with the animations, groups and sequences their
// files name (but the one whose animation file is too new for its skeleton and the one whose
// file is missing), and the files a run's choices shape load or fail cleanly whatever the
// choices.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/scene/HostContentMesh.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/scene/World.h"

namespace {

using namespace quor;
using namespace quor::test;

constexpr int kSkeletal = 1;

TEST(HostContentMesh, EveryModelLoadsAndTheSkinnedOnesPlay) {
    WorldFixture fx(0);
    UseHostObjects(fx);
    world::IScene* scene = NewSceneWithCamera();
    World::Instance().SetActiveScene(scene);
    for (const std::string& file : HostMeshContentModels()) {
        SCOPED_TRACE(file);
        fx.capture.Clear();
        world::IModel* m = scene->CreateModel(file.c_str(), 0, 0, nullptr);
        EXPECT_NE(m, nullptr) << fx.capture.Joined();
        if (!m) continue;
        EXPECT_GT(m->GetSubMeshCount(), 0);
        if (file.rfind("skin/", 0) != 0) continue;
        // The oldest skeleton turns the newest animation file away; one skin names a file that
        // is not there.
        const bool none = file == "skin/m20007.mom" || file == "skin/lost.mom";
        EXPECT_EQ(m->GetAnimationCount(kSkeletal), none ? 0 : 4) << fx.capture.Joined();
        if (none) continue;
        EXPECT_TRUE(m->PlayAnimationByName("walk", 0.0f, 1));
        EXPECT_TRUE(m->PlayAnimationGroup("layered", 0.1f));
        WorldFrames(2);
        EXPECT_TRUE(m->PlayAnimationSequence("chain"));
        EXPECT_TRUE(m->PlaySplitAnimation(true, 1, 0.0f, 1, 1.0f));
        WorldFrames(2);
    }
}

// Whatever the choices that shape them, the shaped files load or fail, and a failed one leaves
// no model half made.
TEST(HostContentMesh, InputShapedFilesLoadOrFailCleanly) {
    std::mt19937 rng(5);
    for (int run = 0; run < 96; ++run) {
        WorldFixture fx(0);
        UseHostObjects(fx);
        // The first run chooses 0 each time: the files as written, which load.
        AddInputShapedFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()),
                            [&](int n) { return run == 0 ? 0 : int(rng() % std::uint32_t(n)); });
        world::IScene* scene = NewSceneWithCamera();
        World::Instance().SetActiveScene(scene);
        for (const char* file : {"input/mesh.mom", "input/skin.mom"}) {
            world::IModel* m = scene->CreateModel(file, 0, 0, nullptr);
            if (run == 0) {
                ASSERT_NE(m, nullptr) << file;
                EXPECT_GT(m->GetSubMeshCount(), 0);
            }
            if (!m) continue;
            (void)m->PlayAnimationByName("walk", 0.0f, 1);
            (void)m->LoadAnimationFile("input/skin.ani", 0, nullptr);
            (void)m->PlayAnimationGroup("layered", 0.1f);
        }
        WorldFrames(2);
    }
}

}  // namespace
