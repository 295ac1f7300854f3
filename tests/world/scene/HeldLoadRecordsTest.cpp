// A load record a host keeps across calls, driven as a host drives it: real scenes of the
// module, files by name, real frames. Whatever way its object or scene goes, running the record
// afterwards (submitted to the loader, or loaded by a host that is its own loader) does nothing,
// and giving it back frees it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/AsyncData.h"
#include "platform/host/AsyncLoader.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/core/SpaceObject.h"
#include "world/scene/AsyncRecords.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

enum class Kind { kModel, kEffect };
enum class Then { kSubmit, kHostLoads, kRecycleOnly };

struct Way {
    const char* name;
    // Takes the object (or its scene) away; true when the scene went.
    std::function<bool(world::IScene* a, world::ISpaceObject* object, world::IVisibleObject* visible)> go;
    bool modelOnly = false;
};

const Way kWays[] = {
    {"release", [](world::IScene* a, world::ISpaceObject* o, world::IVisibleObject*) { a->ReleaseObject(o, true); return false; }},
    {"release alone", [](world::IScene* a, world::ISpaceObject* o, world::IVisibleObject*) { a->ReleaseObject(o, false); return false; }},
    {"release by id",
     [](world::IScene* a, world::ISpaceObject* o, world::IVisibleObject*) { a->ReleaseObjectById(o->GetId(), true); return false; }},
    {"destroy", [](world::IScene* a, world::ISpaceObject* o, world::IVisibleObject*) { a->DestroyObject(o); return false; }},
    {"release of the parent",
     [](world::IScene* a, world::ISpaceObject* o, world::IVisibleObject*) {
         world::IModel* parent = a->CreateModel("hero.mom", 0, 0, nullptr);
         EXPECT_TRUE(parent->GetSpaceObject(0)->AddChild(o, true));
         a->ReleaseObject(parent->GetSpaceObject(0), true);
         return false;
     }},
    {"file change", [](world::IScene* a, world::ISpaceObject* o, world::IVisibleObject*) {
         EXPECT_TRUE(a->ChangeModelFile(World::Instance().AsModel(o), "hero.mom"));
         return false;
     }, true},
    {"move and release there",
     [](world::IScene* a, world::ISpaceObject* o, world::IVisibleObject* v) {
         world::IScene* b = test::NewSceneWithCamera();
         a->MoveObjectToScene(v, b);
         b->ReleaseObject(o, true);
         return false;
     }},
    {"move and destroy the scene it left",
     [](world::IScene* a, world::ISpaceObject*, world::IVisibleObject* v) {
         a->MoveObjectToScene(v, test::NewSceneWithCamera());
         World::Instance().DestroyScene(a);
         return true;
     }},
    {"scene clear", [](world::IScene* a, world::ISpaceObject*, world::IVisibleObject*) { a->Clear(); return false; }},
    {"scene destroyed", [](world::IScene* a, world::ISpaceObject*, world::IVisibleObject*) {
         World::Instance().DestroyScene(a);
         return true;
     }},
};

// Kinds x ways x runs: the record outlives what it loads into, and running it afterwards leaves
// every scene as it was and frees the record.
TEST(HeldLoadRecords, ARecordWhoseObjectWentDoesNothing) {
    for (const Kind kind : {Kind::kModel, Kind::kEffect}) {
        for (const Way& way : kWays) {
            if (way.modelOnly && kind != Kind::kModel) continue;
            for (const Then then : {Then::kSubmit, Then::kHostLoads, Then::kRecycleOnly}) {
                SCOPED_TRACE(std::string(kind == Kind::kModel ? "model, " : "effect, ") + way.name + ", " +
                             (then == Then::kSubmit ? "submitted" : then == Then::kHostLoads ? "loaded by the host" : "recycled"));
                WorldFixture fx;
                test::AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
                test::UseModuleScenes();
                world::IScene* a = test::NewSceneWithCamera();
                ASSERT_TRUE(World::Instance().SetActiveScene(a));
                const int recordsInUse = world::AsyncLoaderRef::ModelRecordsInUse();
                AsyncData* record = nullptr;
                world::ISpaceObject* object = nullptr;
                world::IVisibleObject* visible = nullptr;
                if (kind == Kind::kModel) {
                    world::IModel* m = a->CreateModel("hero.mom", 0, 1, &record);
                    ASSERT_NE(m, nullptr);
                    object = m->GetSpaceObject(0);
                    visible = m->GetVisibleObject();
                } else {
                    world::IFxBase* e = a->CreateFx("fx/pair.emf", 2, true, &record, 1);
                    ASSERT_NE(e, nullptr);
                    object = e->GetSpaceObject(0);
                    visible = e->GetVisibleObject();
                }
                ASSERT_NE(record, nullptr);
                const bool sceneGone = way.go(a, object, visible);
                test::WorldFrames(1);
                const int models = sceneGone ? 0 : a->GetModelCount();
                const int effects = sceneGone ? 0 : a->GetFxCount();
                switch (then) {
                    case Then::kSubmit: {
                        // Given back at once: queued, it would outlast a shutdown in the loader.
                        const int submitted = fx.host().loader->Submitted();
                        record->Submit();
                        EXPECT_EQ(fx.host().loader->Submitted(), submitted);
                        fx.host().loader->Drain();
                        break;
                    }
                    case Then::kHostLoads:
                        record->Load();
                        EXPECT_EQ(record->IsPending(), 0);
                        record->Recycle();
                        break;
                    case Then::kRecycleOnly:
                        record->Recycle();
                        break;
                }
                // A model moved to another scene asked for its content there itself.
                fx.host().loader->Drain();
                test::WorldFrames(2);
                if (!sceneGone) {
                    EXPECT_EQ(a->GetModelCount(), models);
                    EXPECT_EQ(a->GetFxCount(), effects);
                    EXPECT_EQ(a->GetLoadingModelCount(), 0);
                }
                EXPECT_EQ(world::AsyncLoaderRef::ModelRecordsInUse(), recordsInUse);
            }
        }
    }
}

// A record kept while its object stays loads as a record submitted at once does.
TEST(HeldLoadRecords, ARecordKeptWhileItsObjectStaysStillLoads) {
    WorldFixture fx;
    test::AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
    test::UseModuleScenes();
    world::IScene* a = test::NewSceneWithCamera();
    ASSERT_TRUE(World::Instance().SetActiveScene(a));
    AsyncData* record = nullptr;
    world::IModel* m = a->CreateModel("hero.mom", 0, 1, &record);
    ASSERT_NE(record, nullptr);
    // Another object of the scene going leaves the record alone.
    world::IModel* other = a->CreateModel("hero.mom", 0, 0, nullptr);
    a->ReleaseObject(other->GetSpaceObject(0), true);
    test::WorldFrames(1);
    EXPECT_EQ(m->IsLoading(), 1);
    record->Load();
    record->Recycle();
    test::WorldFrames(1);
    EXPECT_EQ(m->IsLoading(), 0);
    EXPECT_GT(m->GetSubMeshCount(), 0);
}

}  // namespace
