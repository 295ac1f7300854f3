// What an object asked for asynchronously ends with when the host changes its scene or its file
// before its content lands, and when the host only asks its loading state: the content of the
// file asked for last, in the scene the object is in, and no frame needed to see it land.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostDifferential.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/core/SpaceObject.h"
#include "world/scene/World.h"

namespace {

using namespace quor;
using namespace quor::test;

// The host's object files, with "leaf.mom" a plain square and "carrier.mom" a square whose
// socket names the leaf.
void AddFiles(WorldFixture& fx) {
    UseHostObjects(fx);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("leaf.mom", WriteMom(SquareMesh()));
    files->AddFile("carrier.mom", WriteMom(SocketSquareMesh("leaf.mom")));
}

int NaturalChildren(world::IModel* m) { return m->GetAttachedCount(); }

// A model asked for in one scene and moved to another before its load ran ends, once the
// loads have landed, in the second scene with its mesh and its natural child there; the first
// scene keeps nothing of it.
TEST(AsyncContent, AModelMovedBeforeItsLoadLandsLoadsInTheSceneItIsIn) {
    for (const bool ranFirst : {false, true}) {
        SCOPED_TRACE(ranFirst ? "load ran before the move" : "load queued at the move");
        WorldFixture fx(0);
        AddFiles(fx);
        world::IScene* from = NewSceneWithCamera();
        world::IScene* to = NewSceneWithCamera();
        World::Instance().SetActiveScene(from);
        world::IModel* m = from->CreateModel("carrier.mom", 0, 1, nullptr);
        ASSERT_NE(m, nullptr);
        if (ranFirst) fx.host().loader->Drain();
        from->MoveObjectToScene(m->GetVisibleObject(), to);
        EXPECT_EQ(m->GetSpaceObject(0)->GetScene(), to);
        fx.host().loader->WaitIdle();
        World::Instance().SetActiveScene(to);
        WorldFrames(1);
        EXPECT_EQ(m->IsLoading(), 0);
        EXPECT_EQ(m->GetSpaceObject(0)->GetScene(), to);
        EXPECT_GT(m->GetSubMeshCount(), 0);
        EXPECT_EQ(NaturalChildren(m), 1);
        EXPECT_EQ(from->GetModelCount(), 0);
        EXPECT_EQ(from->GetLoadingModelCount(), 0);
        EXPECT_EQ(to->GetModelCount(), 2);
        EXPECT_EQ(to->GetLoadingModelCount(), 0);
    }
}

// A file change before the load lands: the model shows the file asked for last, at once, and
// the earlier load brings nothing after it.
TEST(AsyncContent, AFileChangedBeforeTheLoadLandsWins) {
    WorldFixture fx(0);
    AddFiles(fx);
    world::IScene* scene = NewSceneWithCamera();
    World::Instance().SetActiveScene(scene);
    world::IModel* m = scene->CreateModel("carrier.mom", 0, 1, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(scene->ChangeModelFile(m, "leaf.mom"));
    EXPECT_EQ(m->IsLoading(), 0);
    fx.host().loader->WaitIdle();
    WorldFrames(2);
    EXPECT_NE(std::string(m->GetMeshFileName().c_str()).find("leaf.mom"), std::string::npos);
    EXPECT_EQ(NaturalChildren(m), 0);
    EXPECT_EQ(scene->GetModelCount(), 1);
    EXPECT_EQ(scene->GetLoadingModelCount(), 0);
}

// A host that waits on the loading state without running frames sees it drop: the ask joins
// what has landed. The same for an effect's pending loads.
TEST(AsyncContent, AskingTheLoadingStateJoinsWithoutAFrame) {
    WorldFixture fx(0);
    AddFiles(fx);
    world::IScene* scene = NewSceneWithCamera();
    world::IModel* m = scene->CreateModel("carrier.mom", 0, 1, nullptr);
    world::IFxBase* e = scene->CreateFx("fx/pair.emf", 0, true, nullptr, 1);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(m->IsLoading(), 1);
    EXPECT_EQ(m->GetSubMeshCount(), 0);
    EXPECT_GT(e->GetPendingLoads(), 0);
    fx.host().loader->WaitIdle();
    EXPECT_EQ(m->IsLoading(), 0);
    EXPECT_GT(m->GetSubMeshCount(), 0);
    EXPECT_EQ(NaturalChildren(m), 1);
    EXPECT_EQ(e->GetPendingLoads(), 0);
}

}  // namespace

namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "  " + l + "\n";
    return all;
}

// An effect the host turns, scales and hangs under a turned model before its build ends turned,
// scaled and hung as one loaded at once. (Its file's offset, when it has one, is read after the
// host's calls: under a turned parent joined keeping its world place, it lands in the parent's
// frame, not where one loaded at once stood before the join.)
TEST(AsyncContent, AnEffectTurnedBeforeItsBuildKeepsItsTurn) {
    for (const char* file : {"fx/pair.emf"}) {
        SCOPED_TRACE(file);
        test::DiffScript s;
        const int holder = s.Model("hero.mom");
        s.Turn(holder, 0.5f);
        const int effect = s.Effect(file);
        s.Turn(effect, 0.5f).Scale(effect, 2.0f).AddChild(holder, effect, true);
        s.Land(4).Frame();
        const std::vector<std::string> diff = test::CompareWithLoadingAtOnce(s, test::DiffLoads::kChosen);
        EXPECT_TRUE(diff.empty()) << "calls:\n" << s.Text() << "differences:\n" << Lines(diff);
    }
}

}  // namespace
