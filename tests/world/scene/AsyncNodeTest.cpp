// An object asked for asynchronously is the host's from the call that returns it: joins, moves,
// hides, names, tracks, copies and further file loads asked on the next lines end as they do on
// objects loaded at once, whenever the loads land; and nothing the loader does meanwhile races
// what the host reads. Where the shape allows, a case runs the same calls on objects loaded at
// once as its oracle (tests/support/world/scene/HostDifferential.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/AsyncLoader.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/scene/HostDifferential.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/PumpingLoader.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"

namespace {

using namespace quor;
using namespace quor::test;

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "  " + l + "\n";
    return all;
}

// The calls on objects loaded at once and on objects asked for asynchronously whose loads land
// only where the script says (and at the end).
void ExpectLikeAtOnce(const DiffScript& script) {
    const std::vector<std::string> diff = CompareWithLoadingAtOnce(script, DiffLoads::kChosen);
    EXPECT_TRUE(diff.empty()) << "calls:\n" << script.Text() << "differences:\n" << Lines(diff);
}

struct ScriptCase {
    const char* name;
    std::function<DiffScript()> make;
};

void ExpectEachLikeAtOnce(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectLikeAtOnce(c.make());
    }
}

world::ISpaceObject* Obj(world::IModel* m) { return world::SpaceObjectInterface(m->GetSpaceObject(0)); }
world::ISpaceObject* Obj(world::IFxBase* e) { return world::SpaceObjectInterface(e->GetSpaceObject(0)); }

Vec3 WorldAt(world::ISpaceObject* o) {
    Vec3 at;
    o->GetWorldPosition(at);
    return at;
}

bool Near(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

// A shown scene of the module's own with the host's object files.
world::IScene* ShownScene(WorldFixture& fx) {
    UseHostObjects(fx);
    world::IScene* scene = NewSceneWithCamera();
    World::Instance().SetActiveScene(scene);
    return scene;
}

// --- joins asked while one side loads ---------------------------------------------------------

// The weapon hung under a loading character and then given its offset under the hand, the
// parent moved while it loads, the same join twice, a join undone before the frame, a chain of
// joins asked bottom-up; the world position read right after the calls and once all landed.
TEST(AsyncNode, JoinsAskedWhileOneSideLoadsEndWhereTheyDoOnLoadedObjects) {
    ExpectEachLikeAtOnce({
        {"offset under a loading parent",
         [] {
             DiffScript s;
             const int hero = s.Model("hero.mom");
             s.Move(hero, 5, 0, 0);
             const int weapon = s.Model("box.mom");
             s.SetParent(weapon, hero).Move(weapon, 0, 1, 0).ReadWorld(weapon);
             return s;
         }},
        {"offset under a loaded parent",
         [] {
             DiffScript s;
             const int hero = s.Model("hero.mom");
             s.Land(1000).Frame().Move(hero, 5, 0, 0);
             const int weapon = s.Model("box.mom");
             s.SetParent(weapon, hero).Move(weapon, 0, 1, 0).ReadWorld(weapon);
             return s;
         }},
        {"parent moved while it loads",
         [] {
             DiffScript s;
             const int parent = s.Model("hero.mom"), child = s.Model("box.mom");
             s.Move(child, 1, 1, 1).AddChild(parent, child, true).Move(parent, 3, 0, -2).ReadWorld(child);
             return s;
         }},
        {"the same join twice",
         [] {
             DiffScript s;
             const int parent = s.Model("hero.mom");
             s.Move(parent, 2, 0, 0);
             const int child = s.Model("box.mom");
             s.Move(child, 0, 3, 0).AddChild(parent, child, true).AddChild(parent, child, true).ReadWorld(child);
             return s;
         }},
        {"a join undone before the frame",
         [] {
             DiffScript s;
             const int parent = s.Model("hero.mom");
             s.Move(parent, 4, 0, 0);
             const int child = s.Model("box.mom");
             s.Move(child, 1, 0, 0).AddChild(parent, child, true).RemoveChild(parent, child, true).ReadWorld(child);
             return s;
         }},
        {"a chain asked bottom-up",
         [] {
             DiffScript s;
             const int a = s.Model("hero.mom"), b = s.Model("post.mom"), c = s.Model("box.mom");
             s.Move(a, 1, 0, 0).Move(b, 0, 1, 0).Move(c, 0, 0, 1);
             s.AddChild(b, c, true).AddChild(a, b, true).Move(a, 5, 5, 5).ReadWorld(c);
             return s;
         }},
    });
}

// A join that would close a cycle through a loading object is refused as it is among loaded
// ones, and the frames go on (a hang is the watchdog's failure).
TEST(AsyncNode, AJoinClosingACycleThroughALoadingObjectIsRefused) {
    DiffScript s;
    const int y = s.Model("hero.mom"), z = s.Model("box.mom");
    s.Land(1000).Frame().Frame();
    const int x = s.Model("post.mom");
    s.AddChild(x, y, true).AddChild(z, x, true).AddChild(y, z, true);
    const int w = s.Model("box.mom");
    s.AddChild(y, w, true).AddChild(w, x, true).Frame();
    ExpectLikeAtOnce(s);
}

// A loading parent hidden, with its children, after a child joined it: the child (placed or
// loading, joined either way) is hidden once everything lands, as is the natural child.
TEST(AsyncNode, AHiddenLoadingParentHidesItsChildren) {
    struct Case {
        const char* name;
        bool childLoads;
        int join;  // 0: AddChild keeping the world place, 1: AddChild, 2: SetParent
    };
    const Case cases[] = {{"loaded child, AddChild keeping its place", false, 0},
                          {"loaded child, AddChild", false, 1},
                          {"loaded child, SetParent", false, 2},
                          {"loading child, AddChild keeping its place", true, 0},
                          {"loading child, AddChild", true, 1},
                          {"loading child, SetParent", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpingLoader loader;
        WorldFixture fx(0, true, &loader);
        world::IScene* scene = ShownScene(fx);
        world::IModel* child = scene->CreateModel("hero.mom", 0, c.childLoads ? 1 : 0, nullptr);
        world::IModel* parent = scene->CreateModel("crown.mom", 0, 1, nullptr);
        ASSERT_TRUE(child && parent);
        if (c.join == 2)
            Obj(child)->SetParent(Obj(parent));
        else
            Obj(parent)->AddChild(Obj(child), c.join == 0);
        Obj(parent)->SetVisible(false, true);
        loader.PumpAll();
        WorldFrames(1);
        loader.PumpAll();
        WorldFrames(1);
        EXPECT_FALSE(Obj(parent)->IsVisible());
        EXPECT_FALSE(Obj(child)->IsVisible()) << "the child of a hidden parent is shown";
        for (int i = 0; i < parent->GetAttachedCount(); ++i)
            EXPECT_FALSE(parent->GetAttachedObject(i)->IsVisible()) << "a natural child is shown";
    }
}

// --- copies --------------------------------------------------------------------------------

// A copy of a model still loading, or whose load failed: the copy is refused with a log line,
// or it loads as its source does; none stays loading for good.
TEST(AsyncNode, ACopyOfALoadingModelLoadsOrIsRefused) {
    for (const char* file : {"hero.mom", "crown.mom", "body.mom", "missing.mom"}) {
        for (const bool landFirst : {false, true}) {
            SCOPED_TRACE(std::string(file) + (landFirst ? " after its load ran" : " before its load ran"));
            PumpingLoader loader;
            WorldFixture fx(0, true, &loader);
            world::IScene* scene = ShownScene(fx);
            world::IModel* source = scene->CreateModel(file, 0, 1, nullptr);
            ASSERT_NE(source, nullptr);
            if (landFirst) loader.Pump();
            fx.capture.Clear();
            world::IModel* copy = scene->CreateModelFromData(source, 0);
            const bool logged = !fx.capture.Lines().empty();
            // A clone, which the host finds among the scene's models.
            const int before = scene->GetModelCount() + scene->GetLoadingModelCount();
            fx.capture.Clear();
            scene->CloneObject(Obj(source));
            const bool cloned = scene->GetModelCount() + scene->GetLoadingModelCount() > before;
            EXPECT_TRUE(cloned || !fx.capture.Lines().empty()) << "a clone refused without a log line";
            for (int i = 0; i < 4; ++i) {
                loader.PumpAll();
                WorldFrames(1);
            }
            std::vector<world::IModel*> all;
            scene->GetAllModels(all);
            for (world::IModel* m : all) EXPECT_LE(m->IsLoading(), 0) << "a model of the scene never loads";
            if (!copy) {
                EXPECT_TRUE(logged) << "a copy refused without a log line";
                continue;
            }
            EXPECT_LE(copy->IsLoading(), 0) << "the copy never loads";
            EXPECT_EQ(copy->IsLoading(), source->IsLoading());
            EXPECT_EQ(copy->GetSubMeshCount(), source->GetSubMeshCount());
            EXPECT_EQ(copy->GetAttachedCount(), source->GetAttachedCount());
        }
    }
}

// A clone asked through another scene than the loading model's own, of the model or of a copy
// still waiting for it: the clone loads the file the model (or the copy's source) asked for, in
// the scene asked, as a clone of one loaded at once is made there.
TEST(AsyncNode, AModelCopiedThroughAnotherSceneWhileItLoadsIsCloned) {
    std::vector<ScriptCase> cases;
    for (const char* file : {"hero.mom", "crown.mom", "body.mom"}) {
        cases.push_back({file, [file] {
                             DiffScript s;
                             const int source = s.Model(file);
                             s.MoveToScene(source).Clone(source);
                             return s;
                         }});
        cases.push_back({file, [file] {
                             DiffScript s;
                             const int source = s.Model(file);
                             s.MoveToScene(source);
                             const int copy = s.Copy(source);
                             const int again = s.Copy(copy);
                             s.Clone(copy).Clone(again);
                             return s;
                         }});
    }
    ExpectEachLikeAtOnce(cases);
}

// --- effects -------------------------------------------------------------------------------

// An effect asked for asynchronously that the host only turns, scales, hangs under a model or
// invalidates keeps its file's offset; one the host moved stands where the host put it.
TEST(AsyncNode, AnEffectKeepsItsFileOffsetUnlessTheHostPlacedIt) {
    auto one = [](std::function<void(DiffScript&, int effect, int holder)> call) {
        return [call] {
            DiffScript s;
            const int holder = s.Model("hero.mom");
            s.Move(holder, 0, 0, 4);
            const int effect = s.Effect("fx/offset.emf");
            call(s, effect, holder);
            return s;
        };
    };
    ExpectEachLikeAtOnce({
        {"turned", one([](DiffScript& s, int e, int) { s.Turn(e, 1.5707964f); })},
        {"scaled", one([](DiffScript& s, int e, int) { s.Scale(e, 2); })},
        {"SetParent", one([](DiffScript& s, int e, int h) { s.SetParent(e, h); })},
        {"AddChild keeping its place", one([](DiffScript& s, int e, int h) { s.AddChild(h, e, true); })},
        {"invalidated", one([](DiffScript& s, int e, int) { s.Invalidate(e); })},
        {"moved", one([](DiffScript& s, int e, int) { s.Move(e, 7, 0, 0); })},
    });
}

// A short name the host gives an effect before its build is the effect's name after it, and the
// scene finds the effect by it.
TEST(AsyncNodeThread, AnEffectNamedBeforeItsBuildKeepsTheName) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    std::vector<std::pair<world::IFxBase*, std::string>> named;
    for (int i = 0; i < 48; ++i) {
        world::IFxBase* e = scene->CreateFx("fx/pair.emf", 0, true, nullptr, 0);
        ASSERT_NE(e, nullptr);
        const std::string name = "spark" + std::to_string(i);
        e->GetVisibleObject()->SetShortName(name.c_str());
        named.emplace_back(e, name);
        if (i % 8 == 7) WorldFrames(1);
    }
    fx.host().loader->WaitIdle();
    WorldFrames(2);
    int lost = 0, unfound = 0;
    for (const auto& [e, name] : named) {
        const char* now = e->GetVisibleObject()->GetShortName();
        if (!now || name != now) ++lost;
        if (scene->FindFx(name.c_str()) != e) ++unfound;
    }
    EXPECT_EQ(lost, 0) << "of " << named.size();
    EXPECT_EQ(unfound, 0) << "of " << named.size();
}

// Past a thousand calls on a loading effect (ticks and resets between the host's setters), its
// later setters still count: a pause reaches the nodes its build brings, and the play speed
// too, as on an effect loaded at once given the same calls.
TEST(AsyncNode, AnEffectsLaterSettersCountPastAThousandCalls) {
    PumpingLoader loader;
    WorldFixture fx(0, true, &loader);
    world::IScene* scene = ShownScene(fx);
    world::IFxBase* now = scene->CreateFx("fx/pair.emf", 0, false, nullptr, 0);
    world::IFxBase* later = scene->CreateFx("fx/pair.emf", 0, true, nullptr, 0);
    ASSERT_TRUE(now && later);
    for (world::IFxBase* e : {now, later}) {
        for (int i = 0; i < 600; ++i) {
            e->Reset();
            e->Update();
        }
        e->SetPause(true);
        e->SetPlaySpeed(2.0f);
        Obj(e)->SetPosition(Vec3{3.0f, 0.0f, 0.0f});
    }
    for (int i = 0; i < 3; ++i) {
        loader.PumpAll();
        WorldFrames(1);
    }
    ASSERT_EQ(later->GetChildCount(), now->GetChildCount());
    ASSERT_GT(now->GetChildCount(), 0);
    EXPECT_EQ(later->IsPaused(), now->IsPaused());
    EXPECT_EQ(later->GetPlaySpeed(), now->GetPlaySpeed());
    EXPECT_TRUE(Near(WorldAt(Obj(later)), WorldAt(Obj(now))));
    for (int i = 0; i < now->GetChildCount(); ++i) {
        EXPECT_EQ(later->GetChild(i)->IsPaused(), now->GetChild(i)->IsPaused()) << "node " << i;
        EXPECT_EQ(later->GetChild(i)->GetPlaySpeed(), now->GetChild(i)->GetPlaySpeed()) << "node " << i;
    }
}

// --- tracks ----------------------------------------------------------------------------------

// Tracks bound to skinned characters right after they are asked for, read and unbound, while
// three loader threads build them: every binding the host left stays (the race check runs it).
TEST(AsyncNodeThread, TracksBoundToLoadingSkinnedModelsHold) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    world::TrackTemplate line;
    line.end = Vec3{0.0f, 0.0f, 5.0f};
    line.timeLength = 500.0f;
    line.cycleType = 1;
    std::vector<std::pair<world::IModel*, world::ITrack*>> bound;
    for (int i = 0; i < 24; ++i) {
        world::IModel* m = scene->CreateModel("body.mom", 0, 1, nullptr);
        world::ITrack* t = scene->CreateTrack(1, &line);
        ASSERT_TRUE(m && t);
        EXPECT_TRUE(Obj(m)->BindTrack(t, 0.0f, true, 3, 0.0f));
        EXPECT_EQ(Obj(m)->GetTrack(), t);
        if (i % 3 == 0) {
            EXPECT_EQ(Obj(m)->UnbindTrack(0.0f), t);
            EXPECT_TRUE(Obj(m)->BindTrack(t, 0.0f, true, 3, 0.0f));
        }
        bound.emplace_back(m, t);
        for (int n = 0; n < 20; ++n) {
            for (auto& [model, track] : bound) (void)Obj(model)->GetTrack();
            std::this_thread::yield();
        }
        if (i % 4 == 3) WorldFrames(1);
    }
    fx.host().loader->WaitIdle();
    WorldFrames(2);
    for (auto& [m, t] : bound) {
        EXPECT_EQ(Obj(m)->GetTrack(), t);
        EXPECT_GT(m->GetBoneCount(), 0);
    }
}

// A track bound to a model still loading plays with the frames that run meanwhile, as it does
// on a model loaded at once: a path the host starts right after the spawn is not held back by
// the load; what hangs below follows it.
TEST(AsyncNode, ATrackBoundToALoadingModelPlaysWithTheFrames) {
    std::vector<ScriptCase> cases;
    for (const char* file : {"post.mom", "body.mom", "crown2.mom"}) {
        cases.push_back({file, [file] {
                             DiffScript s;
                             const int carrier = s.Model(file);
                             const int rider = s.Model("box.mom");
                             s.SetParent(rider, carrier).Move(rider, 0, 1, 0);
                             const int path = s.Track();
                             s.Bind(carrier, path).Frame().Frame().Frame().ReadWorld(rider);
                             return s;
                         }});
        // Turned many times about its own axis, the track bound and a frame run, turned again
        // and hung under a copy still loading: it keeps its size and its last turn.
        cases.push_back({file, [file] {
                             DiffScript s;
                             const int source = s.Model("crown.mom");
                             const int copy = s.Copy(source);
                             const int turned = s.Model(file);
                             for (int i = 0; i < 16; ++i) s.Turn(turned, 1.5707964f);
                             const int path = s.Track();
                             s.Bind(turned, path).Frame().Turn(turned, 0.5f).SetParent(turned, copy);
                             return s;
                         }});
    }
    ExpectEachLikeAtOnce(cases);
}

// The same with the frames' clock running: a track bound right after the spawn moves the model
// along its path while it loads, and the host unbinding it before the load lands finds it where
// one loaded at once stands.
TEST(AsyncNode, ATrackBoundToALoadingModelMovesItWhileItLoads) {
    for (const char* file : {"post.mom", "crown2.mom", "body.mom"}) {
        SCOPED_TRACE(file);
        Vec3 ends[2];
        for (const int async : {0, 1}) {
            PumpingLoader loader;
            WorldFixture fx(0, true, &loader);
            world::IScene* scene = ShownScene(fx);
            fx.host().client.FrameTimeControl()->SetFrameRate(60);
            fx.host().client.FrameTimeControl()->SetSpeed(1.0f);
            world::IModel* model = scene->CreateModel(file, 0, async, nullptr);
            world::TrackTemplate line;
            line.end = Vec3{0.0f, 0.0f, 5.0f};
            line.timeLength = 500.0f;
            line.cycleType = 1;
            world::ITrack* path = scene->CreateTrack(1, &line);
            ASSERT_TRUE(model && path);
            ASSERT_TRUE(Obj(model)->BindTrack(path, 0.0f, true, 3, 0.0f));
            WorldFrames(6);
            EXPECT_EQ(model->IsLoading(), async);
            EXPECT_EQ(Obj(model)->UnbindTrack(0.0f), path);
            loader.PumpAll();
            WorldFrames(2);
            EXPECT_EQ(model->IsLoading(), 0);
            ends[async] = WorldAt(Obj(model));
            fx.host().client.FrameTimeControl()->SetSpeed(0.0f);
        }
        EXPECT_GT(ends[0].z, 0.5f);
        EXPECT_TRUE(Near(ends[1], ends[0])) << "at once z " << ends[0].z << ", asynchronously z " << ends[1].z;
    }
}

// A track bound to an effect plays with the effect, whose play starts with its content: a model
// hung below it for a while, then hung elsewhere keeping its world place, keeps a place the two
// runs are not meant to share; the rest of what the host sees still compares.
TEST(AsyncNode, WhatHungBelowAPlayedEffectComparesAllButItsPlace) {
    DiffScript s;
    const int effect = s.Effect("fx/pair.emf");
    const int rider = s.Model("box.mom");
    const int post = s.Model("post.mom");
    const int path = s.Track();
    s.Bind(effect, path).SetParent(rider, effect).Scale(effect, 0.5f).Frame().Frame().Frame();
    s.AddChild(post, rider, true).Hide(rider, false).Name(rider, "rider").ReadWorld(rider);
    ExpectLikeAtOnce(s);
}

// Scenes destroyed while objects asked in them still load, some taken off the tree by the host,
// some moved to another scene (nodes of a scene all the same): each goes once, whichever scene
// goes first (the sanitizers watch).
TEST(AsyncNode, ScenesDestroyedWhileTheirObjectsLoadFreeEachOnce) {
    WorldFixture fx;
    for (const int how : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(how);
        world::IScene* scene = ShownScene(fx);
        world::IScene* away = NewSceneWithCamera();
        world::IFxBase* effect = scene->CreateFx("fx/pair.emf", 0, true, nullptr, 0);
        world::IModel* model = scene->CreateModel("hero.mom", 0, 1, nullptr);
        ASSERT_TRUE(effect && model);
        if (how == 1) {
            // Taken off the scene's root itself.
            world::ISpaceObject* root = world::SpaceObjectInterface(scene->GetRootObject());
            root->RemoveChild(Obj(effect), true);
            root->RemoveChild(Obj(model), true);
        }
        if (how == 4) {
            Obj(effect)->Clear();
            Obj(model)->Clear();
        }
        if (how == 2 || how == 3) {
            scene->MoveObjectToScene(effect->GetVisibleObject(), away);
            scene->MoveObjectToScene(model->GetVisibleObject(), away);
        }
        World::Instance().DestroyScene(how == 3 ? away : scene);
        World::Instance().DestroyScene(how == 3 ? scene : away);
    }
}

// A model the host clears while it loads ends as a failed load, whether its load had landed
// or not, asked by its loading state or joined at a frame.
TEST(AsyncNode, AModelClearedWhileItLoadsEndsAsAFailedLoad) {
    for (const bool landed : {false, true}) {
        for (const bool frame : {false, true}) {
            SCOPED_TRACE(std::string(landed ? "landed" : "not landed") + (frame ? ", a frame" : ", asked"));
            PumpingLoader loader;
            WorldFixture fx(0, true, &loader);
            world::IScene* scene = ShownScene(fx);
            world::IModel* model = scene->CreateModel("hero.mom", 0, 1, nullptr);
            ASSERT_NE(model, nullptr);
            if (landed) loader.PumpAll();
            Obj(model)->Clear();
            loader.PumpAll();
            if (frame) WorldFrames(1);
            EXPECT_EQ(model->IsLoading(), -1);
            EXPECT_EQ(scene->GetLoadingModelCount(), 0);
            EXPECT_EQ(model->GetSubMeshCount(), 0);
            World::Instance().DestroyScene(scene);
        }
    }
}

// Copies share their source's mesh. A copied model released while its copies, or its own
// requests, may still wait: the comparison leaves such releases out (HostDifferential.cpp says
// why); everything else the host sees still compares.
TEST(AsyncNode, ReleasesOfCopiedModelsAreLeftOutOfTheComparison) {
    ExpectEachLikeAtOnce({
        {"a source with a request of its own",
         [] {
             DiffScript s;
             const int post = s.Model("post.mom");
             s.AddMesh(post, "hero.mom").Land(2);
             const int copy = s.Copy(post);
             s.Release(post, false).Move(copy, 1, 0, 0);
             return s;
         }},
        {"a copy copied again",
         [] {
             DiffScript s;
             const int post = s.Model("post.mom");
             const int copy = s.Copy(post);
             const int again = s.Copy(copy);
             s.Release(copy, false).AddMesh(post, "hero.mom").Move(again, 0, 1, 0);
             return s;
         }},
    });
}

// A model's socket track, played by another object, outlives its model pending; the unbind that
// frees it answers null (or a track that still lives: binding it again is safe).
TEST(AsyncNode, UnbindingAFreedSocketTrackAnswersNull) {
    for (const bool playerLoads : {false, true}) {
        for (const bool withChildren : {false, true}) {
            for (const float blend : {0.0f, 100.0f}) {
                SCOPED_TRACE(std::string(playerLoads ? "loading" : "loaded") + " player, release " +
                             (withChildren ? "with" : "without") + " children, blend " + std::to_string(blend));
                PumpingLoader loader;
                WorldFixture fx(0, true, &loader);
                world::IScene* scene = ShownScene(fx);
                world::IModel* carrier = scene->CreateModel("tracked.mom", 0, 0, nullptr);
                world::IModel* player = scene->CreateModel("hero.mom", 0, playerLoads ? 1 : 0, nullptr);
                world::IModel* other = scene->CreateModel("hero.mom", 0, 0, nullptr);
                ASSERT_TRUE(carrier && player && other);
                ASSERT_GT(carrier->GetSocketCount(), 0);
                world::ITrack* socket = world::TrackSampledInterface(carrier->GetSocket(0, nullptr));
                ASSERT_NE(socket, nullptr);
                ASSERT_TRUE(Obj(player)->BindTrack(socket, 0.0f, true, 3, 0.0f));
                WorldFrames(1);
                ASSERT_TRUE(scene->ReleaseObject(Obj(carrier), withChildren));
                world::ITrack* back = Obj(player)->UnbindTrack(blend);
                WorldFrames(2);
                if (back) {
                    // Still alive: it plays on the other model and is let go again.
                    EXPECT_TRUE(Obj(other)->BindTrack(back, 0.0f, true, 3, 0.0f));
                    WorldFrames(2);
                    Obj(other)->UnbindTrack(0.0f);
                }
                loader.PumpAll();
                WorldFrames(1);
            }
        }
    }
}

// --- a host walking the tree while models load -------------------------------------------------

// Between frames the host walks the scene's tree from its root while three loader threads build
// models asked for with natural children: every read is whole (the sanitizers watch). A fresh
// scene each round, so that its root's list grows from empty while the host reads it.
TEST(AsyncNodeThread, WalkingTheTreeWhileModelsLoad) {
    WorldFixture fx(3);
    UseHostObjects(fx);
    std::function<int(world::ISpaceObject*)> walk = [&](world::ISpaceObject* o) {
        int n = 1;
        for (int i = 0; i < o->GetChildCount(); ++i)
            if (world::ISpaceObject* c = o->GetChild(i)) n += walk(c);
        return n;
    };
    for (int round = 0; round < 24; ++round) {
        world::IScene* scene = NewSceneWithCamera();
        World::Instance().SetActiveScene(scene);
        world::ISpaceObject* root = world::SpaceObjectInterface(scene->GetRootObject());
        std::vector<world::IModel*> asked;
        for (int i = 0; i < 48; ++i) {
            asked.push_back(scene->CreateModel(i % 2 ? "crown.mom" : "hero.mom", 0, 1, nullptr));
            ASSERT_NE(asked.back(), nullptr);
        }
        for (int n = 0; n < 20000; ++n) {
            walk(root);
            if (n % 64 == 0 && std::all_of(asked.begin(), asked.end(), [](world::IModel* m) { return m->IsLoading() <= 0; }))
                break;
        }
        fx.host().loader->WaitIdle();
        WorldFrames(2);
        // The camera, each model and each crown's natural child.
        EXPECT_GE(walk(root), 1 + 48);
        World::Instance().DestroyScene(scene);
    }
}

// The slots a host calls on the line after asking, while three loader threads build the object:
// each is whole (the sanitizers watch), and the object ends as one loaded at once would.
TEST(AsyncNodeThread, SlotsCalledWhileTheLoaderBuilds) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    std::vector<world::IModel*> models;
    std::vector<world::IFxBase*> effects;
    for (int round = 0; round < 16; ++round) {
        for (int i = 0; i < 4; ++i) {
            world::IModel* m = scene->CreateModel("crown.mom", 0, 1, nullptr);
            world::IFxBase* e = scene->CreateFx("fx/pair.emf", 0, true, nullptr, 0);
            ASSERT_TRUE(m && e);
            models.push_back(m);
            effects.push_back(e);
        }
        for (int n = 0; n < 30; ++n) {
            for (world::IModel* m : models) {
                Obj(m)->InvalidateTransform();
                (void)Obj(m)->IsTransformChanged();
                Obj(m)->SetParent(nullptr);
                m->UnbindSocketChildren(-1, true, 0);
            }
            for (world::IFxBase* e : effects) {
                (void)Obj(e)->GetPosition();
                Matrix local;
                Obj(e)->GetLocalMatrix(local);
                Vec3 lo, hi;
                e->GetBoundingBox(&lo, &hi);
            }
            std::this_thread::yield();
        }
        WorldFrames(1);
    }
    fx.host().loader->WaitIdle();
    WorldFrames(2);
    for (world::IModel* m : models) EXPECT_EQ(m->IsLoading(), 0);
}

// --- a model's own further loads ---------------------------------------------------------------

// Extra meshes, materials and animations asked asynchronously of a model still loading queue
// behind its own load, as on a loaded model.
TEST(AsyncNode, AModelsOwnRequestsQueueBehindItsLoad) {
    ExpectEachLikeAtOnce({
        {"AddMeshFile",
         [] {
             DiffScript s;
             s.AddMesh(s.Model("hero.mom"), "box.mom");
             return s;
         }},
        {"LoadMaterialFile",
         [] {
             DiffScript s;
             s.Material(s.Model("hero.mom"), "mats.mtg");
             return s;
         }},
        {"LoadAnimationFile",
         [] {
             DiffScript s;
             s.Animation(s.Model("body.mom"), "char/figure.ani");
             return s;
         }},
    });
}

// A model's extra mesh and its material file asked on one line land on two loader threads at
// once while frames draw: each is whole (the sanitizers watch), and every model ends with what
// the same calls give at once.
TEST(AsyncNodeThread, AModelsOwnFilesLandingOnTwoLoadersAtOnceEachHold) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    AddDifferentialFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
    world::IModel* atOnce = scene->CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_NE(atOnce, nullptr);
    ASSERT_TRUE(atOnce->AddMeshFile("box.mom", 0, nullptr));
    ASSERT_TRUE(atOnce->LoadMaterialFile("mats.mtg", 0, nullptr));
    std::vector<world::IModel*> models;
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 8; ++i) {
            world::IModel* m = scene->CreateModel("hero.mom", 0, i % 2, nullptr);
            ASSERT_NE(m, nullptr);
            ASSERT_TRUE(m->AddMeshFile("box.mom", 1, nullptr));
            ASSERT_TRUE(m->LoadMaterialFile("mats.mtg", 1, nullptr));
            models.push_back(m);
        }
        WorldFrames(1);
    }
    // A model's own load joins at a frame, which hands its queued files to the loader.
    for (int settle = 0; settle < 3; ++settle) {
        fx.host().loader->WaitIdle();
        WorldFrames(1);
    }
    for (world::IModel* m : models) {
        EXPECT_EQ(m->IsLoading(), 0);
        EXPECT_EQ(m->GetSubMeshCount(), atOnce->GetSubMeshCount());
    }
}

// An extra mesh (or material) asked of a copy, or of its source, just before the source's file
// changes, while three loader threads run the requests: it went with the mesh the change
// replaced, as it does when asked at once, whichever thread gets there first.
TEST(AsyncNodeThread, FilesAskedBeforeASourcesFileChangesStayOffTheNewMesh) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    AddDifferentialFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
    struct Ends {
        int copy = 0, source = 0;
        bool copyMaterials = false, sourceMaterials = false;
    };
    auto run = [&](int async, bool onCopy, int spin) {
        Ends ends;
        world::IModel* source = scene->CreateModel("post.mom", 0, async, nullptr);
        if (!source) return ends;
        (void)source->IsLoading();
        world::IModel* copy = scene->CreateModelFromData(source, 0);
        if (!copy) return ends;
        (void)copy->IsLoading();
        world::IModel* asked = onCopy ? copy : source;
        for (int i = 0; i < 3; ++i) asked->AddMeshFile(i % 2 ? "hero.mom" : "box.mom", async, nullptr);
        asked->LoadMaterialFile("mats.mtg", async, nullptr);
        for (int i = 0; i < spin; ++i) std::this_thread::yield();
        scene->ChangeModelFile(source, "hero.mom");
        fx.host().loader->WaitIdle();
        WorldFrames(1);
        ends = {copy->GetSubMeshCount(), source->GetSubMeshCount(), copy->GetMeshMaterialInfo() != nullptr,
                source->GetMeshMaterialInfo() != nullptr};
        scene->ReleaseObject(Obj(copy), false);
        scene->ReleaseObject(Obj(source), false);
        return ends;
    };
    for (const bool onCopy : {true, false}) {
        SCOPED_TRACE(onCopy ? "asked of the copy" : "asked of the source");
        const Ends atOnce = run(0, onCopy, 0);
        ASSERT_GT(atOnce.copy, 0);
        int differ = 0;
        for (int round = 0; round < 200; ++round) {
            const Ends later = run(1, onCopy, round % 40);
            if (later.copy != atOnce.copy || later.source != atOnce.source ||
                later.copyMaterials != atOnce.copyMaterials || later.sourceMaterials != atOnce.sourceMaterials)
                ++differ;
        }
        EXPECT_EQ(differ, 0) << "of 200 rounds";
    }
}

// A host that waits on IsLoading without frames sees the join it asked before made once the
// count drops.
TEST(AsyncNodeThread, AJoinAskedBeforeHoldsOnceLoadingDrops) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    world::IModel* parent = scene->CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_NE(parent, nullptr);
    Obj(parent)->SetPosition(Vec3{2.0f, 0.0f, 0.0f});
    int orphaned = 0, misplaced = 0;
    for (int i = 0; i < 40; ++i) {
        world::IModel* m = scene->CreateModel("hero.mom", 0, 1, nullptr);
        ASSERT_NE(m, nullptr);
        Obj(m)->SetParent(Obj(parent));
        Obj(m)->SetPosition(Vec3{0.0f, 1.0f, 0.0f});
        const auto start = std::chrono::steady_clock::now();
        while (m->IsLoading() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::yield();
        if (Obj(m)->GetParent() != Obj(parent)) ++orphaned;
        if (!Near(WorldAt(Obj(m)), Vec3{2.0f, 1.0f, 0.0f})) ++misplaced;
    }
    EXPECT_EQ(orphaned, 0) << "of 40 answer no parent";
    EXPECT_EQ(misplaced, 0) << "of 40 stand elsewhere";
}

// A waiting attachment answers RemoveChild and another parent's AddChild as a made one does.
TEST(AsyncNode, AnAttachmentOfALoadingObjectAnswersAsAMadeOne) {
    ExpectEachLikeAtOnce({
        {"RemoveChild",
         [] {
             DiffScript s;
             const int carrier = s.Model("hero.mom"), held = s.Model("box.mom");
             s.AddAttachment(carrier, held, true).RemoveChild(carrier, held, true);
             return s;
         }},
        {"another parent's AddChild",
         [] {
             DiffScript s;
             const int carrier = s.Model("hero.mom"), held = s.Model("box.mom"), other = s.Model("post.mom");
             s.AddAttachment(carrier, held, true).AddChild(other, held, true);
             return s;
         }},
    });
}

}  // namespace
