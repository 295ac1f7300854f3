// A host that uses the objects it asked for on the very next line, as a game that spawns without
// waiting does, while the reference loader's threads place them: joins, reads of world matrices,
// hides, and extra meshes landing after the model went to another scene. Each ends as it would
// for an object loaded at once (the race check runs these).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/AsyncLoader.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/core/ISpaceObject.h"
#include "world/core/VisibleObject.h"
#include "world/core/math/Geometry.h"
#include "world/core/track/ITrack.h"
#include "world/core/track/TrackRegistry.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;
using namespace quor::test;

world::IScene* ShownScene(WorldFixture& fx) {
    UseHostObjects(fx);
    world::IScene* scene = NewSceneWithCamera();
    EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    return scene;
}

bool Near(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

Vec3 WorldAt(world::ISpaceObject* o) {
    Vec3 at;
    o->GetWorldPosition(at);
    return at;
}

// Two models asked for one after the other, the second joined under the first at once (by
// either side), while three loader threads place them in either order. Every join the library
// accepts holds once both are placed: the child names its parent and follows it.
TEST(HostUnplacedThread, JoinsOfModelsAskedForAsynchronouslyHold) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    struct Pair {
        world::SpaceObject* carrier;
        world::SpaceObject* weapon;
    };
    std::vector<Pair> joined;
    int asked = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 30; ++i, ++asked) {
            world::IModel* c = scene->CreateModel("hero.mom", 0, 1, nullptr);
            world::IModel* w = scene->CreateModel(i % 3 ? "hero.mom" : "post.mom", 0, 1, nullptr);
            ASSERT_TRUE(c && w);
            world::SpaceObject* co = c->GetSpaceObject(0);
            world::SpaceObject* wo = w->GetSpaceObject(0);
            co->SetPosition(Vec3{float(i), float(round), 0.0f});
            wo->SetPosition(Vec3{float(i), float(round) + 1.0f, 0.0f});
            // SetParent says nothing: what it did shows once both are placed.
            const bool accepted = i % 2 ? (wo->SetParent(co), true) : co->AddChild(wo, true);
            if (accepted) joined.push_back({co, wo});
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 4)));
        }
        WorldFrames(1);
    }
    fx.host().loader->WaitIdle();
    WorldFrames(1);
    int undone = 0;
    for (const Pair& p : joined) {
        const Vec3 to{-5.0f, 3.0f, 2.0f};
        p.carrier->SetPosition(to);
        const bool holds =
            p.weapon->GetParent() == p.carrier && Near(WorldAt(p.weapon), Vec3{to.x, to.y + 1.0f, to.z});
        undone += holds ? 0 : 1;
    }
    EXPECT_EQ(int(joined.size()), asked) << "joins refused";
    EXPECT_EQ(undone, 0) << "of " << joined.size() << " joins";
}

// The host reads the world matrix of each model it holds every frame, loaded or not, as a
// game positioning its entities does; three loader threads place the models meanwhile. Each
// read is whole and says where the host put the model.
TEST(HostUnplacedThread, WorldMatricesReadWhileTheLoaderPlacesTheirModels) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    std::vector<std::pair<world::SpaceObject*, Vec3>> held;
    int wrong = 0;
    for (int round = 0; round < 24; ++round) {
        for (int i = 0; i < 8; ++i) {
            world::IModel* m = scene->CreateModel(i % 2 ? "crown.mom" : "hero.mom", 0, 1, nullptr);
            ASSERT_NE(m, nullptr);
            const Vec3 at{float(i), float(round), 1.0f};
            m->GetSpaceObject(0)->SetPosition(at);
            held.emplace_back(m->GetSpaceObject(0), at);
        }
        for (int n = 0; n < 6; ++n) {
            for (auto& [o, at] : held) {
                const Matrix& world = o->GetWorldMatrix();
                const Matrix& inverse = o->GetInverseWorldMatrix();
                Vec3 back;
                TransformPoint(world.Row(3), inverse, back);
                if (!Near(world.Row(3), at) || !Near(back, Vec3{0.0f, 0.0f, 0.0f})) ++wrong;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(150));
        }
        WorldFrames(1);
    }
    fx.host().loader->WaitIdle();
    EXPECT_EQ(wrong, 0);
}

// A model hidden right after it is asked for: the natural child its file brings, made later by
// the loader, is hidden with it, as it is when the model is loaded at once.
TEST(HostUnplacedThread, NaturalChildOfAModelHiddenBeforeItsLoadIsHidden) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    std::vector<world::IModel*> hidden;
    hidden.push_back(scene->CreateModel("crown.mom", 0, 0, nullptr));
    for (int i = 0; i < 24; ++i) hidden.push_back(scene->CreateModel("crown.mom", 0, 1, nullptr));
    for (world::IModel* m : hidden) {
        ASSERT_NE(m, nullptr);
        m->GetSpaceObject(0)->SetVisible(false, true);
    }
    fx.host().loader->WaitIdle();
    WorldFrames(1);
    int shown = 0, children = 0;
    for (world::IModel* m : hidden) {
        for (world::SpaceObject* a : m->GetSpaceObject(0)->Attachments()) {
            ++children;
            if (a->IsVisible()) ++shown;
        }
    }
    EXPECT_EQ(children, int(hidden.size()));
    EXPECT_EQ(shown, 0);
}

// Models of one scene take extra mesh files on three loader threads while, from inside that
// scene's frame, the host moves them to another scene, whose frames then draw them: each load
// publishes what it brings under the lock of the scene the model is in by then.
TEST(HostUnplacedThread, ExtraMeshesLandingAfterTheirModelMovedToAnotherScene) {
    WorldFixture fx(3);
    world::IScene* scenes[2] = {ShownScene(fx), NewSceneWithCamera()};
    test::FrameTick ticks[2];
    for (int s = 0; s < 2; ++s) static_cast<world::Scene3D*>(scenes[s])->AddTickObject(&ticks[s]);
    std::vector<world::IModel*> models;
    for (int i = 0; i < 6; ++i) models.push_back(scenes[0]->CreateModel("hero.mom", 0, 0, nullptr));
    for (int round = 0; round < 10; ++round) {
        const int from = round % 2;
        ASSERT_TRUE(World::Instance().SetActiveScene(scenes[from]));
        for (world::IModel* m : models) ASSERT_TRUE(m->AddMeshFile(round % 3 ? "post.mom" : "hero.mom", 1, nullptr));
        ticks[from].onRender = [&] {
            // The loads wait for this frame's lock meanwhile.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            for (world::IModel* m : models) scenes[from]->MoveObjectToScene(m->GetVisibleObject(), scenes[1 - from]);
        };
        WorldFrames(1);
        ASSERT_TRUE(World::Instance().SetActiveScene(scenes[1 - from]));
        WorldFrames(3);
    }
    fx.host().loader->WaitIdle();
    WorldFrames(1);
    for (world::IModel* m : models) EXPECT_EQ(m->GetSpaceObject(0)->GetScene(), scenes[0]);
}

// --- every slot ---------------------------------------------------------------------------------

// What a host sees of a model: its place, parent, children, hides, values and bound, as text.
std::string Seen(world::IModel* m) {
    world::SpaceObject* o = m->GetSpaceObject(0);
    const Matrix& w = o->GetWorldMatrix();
    Vec3 scale;
    o->GetWorldScale(scale);
    char text[512];
    std::snprintf(text, sizeof text,
                  "w %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f s %.3f %.3f %.3f p%d c%d a%d v%d h%d "
                  "u%d %d %d b%d t%d",
                  w.Row(0).x, w.Row(0).y, w.Row(0).z, w.Row(1).x, w.Row(1).y, w.Row(1).z, w.Row(2).x, w.Row(2).y,
                  w.Row(2).z, w.Row(3).x, w.Row(3).y, w.Row(3).z, scale.x, scale.y, scale.z,
                  o->GetParent() != nullptr, o->GetChildCount(), m->GetAttachedCount(), o->IsVisible(),
                  o->HasHideFlags(2), o->GetUserValue(), m->GetVisibleObject()->GetUserInt(),
                  m->GetVisibleObject()->GetUserInt2(), o->GetStateByte(), o->GetTrack() != nullptr);
    return std::string(text) + " n" + (m->GetVisibleObject()->GetShortName() ? m->GetVisibleObject()->GetShortName() : "") +
           " k" + std::to_string(m->GetVisibleObject()->GetStringCount());
}

// Another scene a case may move a model to.
world::IScene* g_away = nullptr;

struct SlotCase {
    const char* slot;
    // Called on the model (and a second one of the same scene, asked for the same way) right
    // after both are asked for; what it answers there and then.
    std::function<std::string(world::IModel*, world::IModel*, world::IScene*)> call;
    // Refused while the load has not run: the answer given then, and the log line said.
    bool refused = false;
    const char* refusal = "";
    // The model moves with each frame after the call (a bound track): its place is not compared.
    bool moves = false;
};

Matrix Turned(float angle) {
    Matrix m;
    MatrixRotationAxis(m, Vec3{0.0f, 1.0f, 0.0f}, angle);
    return m;
}

std::string Text(const Vec3& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f", v.x, v.y, v.z);
    return text;
}

std::string Text(const Matrix& m) { return Text(m.Row(0)) + " " + Text(m.Row(1)) + " " + Text(m.Row(2)) + " " + Text(m.Row(3)); }

// Each slot of the host's faces of a model, on a model whose load has not run: it takes the guard
// (the loader's lock while the loader has work on the object) and its effect survives the
// placement, or it is refused with a visible return and a log line.
//
//   slot                                  | unplaced model
//   --------------------------------------+-----------------------------------------------------
//   ISpaceObject transform setters        | guard; survives placement
//   ISpaceObject readers, conversions     | guard; world caches handed out as host copies
//   BindTrack / UnbindTrack / GetTrack    | guard; survives placement
//   SetParent / AddChild / AddAttachment  | guard; the join waits with the scene and is made at
//                                         | its first frame once both are placed (an unplaced
//                                         | child takes its place under the parent at the call)
//   RemoveChild / RemoveAttachment        | guard; takes a waiting join back
//   DetachChildren / FlattenChildren      | guard; drops the joins waiting under it
//   GetParent / GetChild / GetChildCount  | no link until the join is made
//   SetVisible / SetHideFlags             | guard; natural children take the flags when bound
//   SetScene                              | refused: "is not placed yet: its scene is not changed"
//   user values, state byte, names,       | the object's own fields, which the loader never
//   strings                               | touches
//   IVisibleObject bounds                 | guard (read under the loader's lock)
//   IModel BindChildToSocket / ToBone     | refused: false, "is not placed yet: not bound"
//   IModel Unbind*, attached objects      | guard
//   IScene MoveObjectToScene              | refused: "is not placed yet: not moved"
//   IScene CloneObject                    | refused: "is not placed yet: not copied"
//   IScene ChangeModelFile                | refused: false, "its file is not changed"
//   IScene ReleaseObject / DestroyObject  | the release of a load still waiting (as before)
std::vector<SlotCase> SlotCases() {
    const Ray axis{Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}};
    std::vector<SlotCase> cases = {
        {"SetStateByte", [](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->SetStateByte(7); return ""; }},
        {"SetPosition", [](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->SetPosition(Vec3{1, 2, 3}); return Text(*m->GetSpaceObject(0)->GetPosition()); }},
        {"SetWorldPosition", [](world::IModel* m, world::IModel*, world::IScene*) {
             m->GetSpaceObject(0)->SetWorldPosition(Vec3{-1, 2, 3});
             Vec3 at;
             m->GetSpaceObject(0)->GetWorldPosition(at);
             return Text(at);
         }},
        {"SetRotation", [](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->SetRotation(Turned(0.5f)); return Text(*m->GetSpaceObject(0)->GetRotation()); }},
        {"SetWorldRotation", [](world::IModel* m, world::IModel*, world::IScene*) {
             m->GetSpaceObject(0)->SetWorldRotation(Turned(0.7f));
             Matrix r;
             m->GetSpaceObject(0)->GetWorldRotation(r);
             return Text(r);
         }},
        {"SetScale", [](world::IModel* m, world::IModel*, world::IScene*) {
             m->GetSpaceObject(0)->SetScale(Vec3{2, 2, -2});
             return Text(*m->GetSpaceObject(0)->GetScale()) + std::to_string(m->GetSpaceObject(0)->HasWorldScale()) +
                    std::to_string(m->GetSpaceObject(0)->IsMirrored()) + std::to_string(m->GetSpaceObject(0)->IsWorldMirrored());
         }},
        {"SetWorldScale", [](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->SetWorldScale(Vec3{3, 3, 3}); return ""; }},
        {"SetPositionAndDirection", [](world::IModel* m, world::IModel*, world::IScene*) {
             m->GetSpaceObject(0)->SetPositionAndDirection(Vec3{1, 1, 1}, Vec3{0, 0, 0}, Vec3{0, 0, 5});
             return "";
         }},
        {"SetLocalMatrix", [](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->SetLocalMatrix(Turned(1.0f)); return ""; }},
        {"SetWorldMatrix", [](world::IModel* m, world::IModel*, world::IScene*) {
             Matrix t = Turned(1.2f);
             t.SetRow(3, Vec3{4, 0, 1});
             m->GetSpaceObject(0)->SetWorldMatrix(t);
             return Text(m->GetSpaceObject(0)->GetWorldMatrix()) + " " + Text(m->GetSpaceObject(0)->GetInverseWorldMatrix());
         }},
        {"ApplyMatrix", [](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->ApplyMatrix(Turned(0.3f)); return ""; }},
        {"MoveLocal", [](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->MoveLocal(Vec3{0, 0, 2}); return ""; }},
        {"RotateLocalXYZ", [](world::IModel* m, world::IModel*, world::IScene*) {
             world::SpaceObject* o = m->GetSpaceObject(0);
             o->RotateLocalX(0.1f);
             o->RotateLocalY(0.2f);
             o->RotateLocalZ(0.3f);
             return "";
         }},
        {"RotateAroundAxis", [axis](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->RotateAroundAxis(axis, 0.4f); return ""; }},
        {"Rotate", [](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->Rotate(Vec3{0, 1, 0}, 0.4f); return ""; }},
        {"RotateAroundWorldAxis", [axis](world::IModel* m, world::IModel*, world::IScene*) { m->GetSpaceObject(0)->RotateAroundWorldAxis(axis, 0.6f); return ""; }},
        {"SetWorldMatrixElements", [](world::IModel* m, world::IModel*, world::IScene*) {
             const float e[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
             m->GetSpaceObject(0)->SetWorldMatrixElements(e);
             return "";
         }},
        {"conversions", [](world::IModel* m, world::IModel* other, world::IScene*) {
             world::SpaceObject* o = m->GetSpaceObject(0);
             o->SetPosition(Vec3{1, 0, 0});
             Vec3 a, b, c, d;
             o->LocalToWorld(Vec3{1, 1, 1}, a);
             o->WorldToLocal(Vec3{1, 1, 1}, b);
             o->LocalToParent(Vec3{1, 1, 1}, c);
             o->ParentToLocal(Vec3{1, 1, 1}, d);
             Matrix l, il, rel;
             o->GetLocalMatrix(l);
             o->GetInverseLocalMatrix(il);
             o->GetRelativeMatrix(other->GetSpaceObject(0), rel);
             return Text(a) + Text(b) + Text(c) + Text(d) + Text(l) + Text(il) + Text(rel) +
                    std::to_string(o->IsTransformChanged()) + std::to_string(o->GetObjectType()) +
                    std::to_string(o->IsVisibleObject());
         }},
        {"BindTrack", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             world::ITrack* track = scene->CreateTrack(world::kTrackCircle, nullptr);
             return std::to_string(m->GetSpaceObject(0)->BindTrack(track, 0.0f, true, 3, 0.0f));
         }, false, "", true},
        {"UnbindTrack", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             world::ITrack* track = scene->CreateTrack(world::kTrackCircle, nullptr);
             m->GetSpaceObject(0)->BindTrack(track, 0.0f, true, 3, 0.0f);
             return std::to_string(m->GetSpaceObject(0)->UnbindTrack(0.0f) == track);
         }},
        {"SetParent", [](world::IModel* m, world::IModel* other, world::IScene*) {
             m->GetSpaceObject(0)->SetPosition(Vec3{0, 3, 0});
             other->GetSpaceObject(0)->SetPosition(Vec3{2, 0, 0});
             m->GetSpaceObject(0)->SetParent(other->GetSpaceObject(0));
             return "";
         }},
        {"SetParent none", [](world::IModel* m, world::IModel* other, world::IScene*) {
             m->GetSpaceObject(0)->SetParent(other->GetSpaceObject(0));
             m->GetSpaceObject(0)->SetParent(nullptr);
             return "";
         }},
        {"AddChild", [](world::IModel* m, world::IModel* other, world::IScene*) {
             other->GetSpaceObject(0)->SetPosition(Vec3{0, 0, 4});
             return std::to_string(m->GetSpaceObject(0)->AddChild(other->GetSpaceObject(0), true)) +
                    std::to_string(m->GetSpaceObject(0)->AddChild(m->GetSpaceObject(0), true));
         }},
        {"AddChild no cycle", [](world::IModel* m, world::IModel* other, world::IScene*) {
             return std::to_string(m->GetSpaceObject(0)->AddChild(other->GetSpaceObject(0), false)) +
                    std::to_string(other->GetSpaceObject(0)->AddChild(m->GetSpaceObject(0), false));
         }},
        {"RemoveChild", [](world::IModel* m, world::IModel* other, world::IScene*) {
             m->GetSpaceObject(0)->AddChild(other->GetSpaceObject(0), false);
             return std::to_string(m->GetSpaceObject(0)->RemoveChild(other->GetSpaceObject(0), true)) +
                    std::to_string(m->GetSpaceObject(0)->RemoveChild(other->GetSpaceObject(0), true));
         }},
        {"AddAttachment", [](world::IModel* m, world::IModel* other, world::IScene*) {
             return std::to_string(m->GetSpaceObject(0)->AddAttachment(other->GetSpaceObject(0), false));
         }},
        {"RemoveAttachment", [](world::IModel* m, world::IModel* other, world::IScene*) {
             m->GetSpaceObject(0)->AddAttachment(other->GetSpaceObject(0), false);
             return std::to_string(m->GetSpaceObject(0)->RemoveAttachment(other->GetSpaceObject(0), false));
         }},
        {"DetachChildren", [](world::IModel* m, world::IModel* other, world::IScene*) {
             m->GetSpaceObject(0)->AddChild(other->GetSpaceObject(0), false);
             m->GetSpaceObject(0)->DetachChildren();
             return "";
         }},
        {"SetVisible", [](world::IModel* m, world::IModel*, world::IScene*) {
             m->GetSpaceObject(0)->SetVisible(false, true);
             return std::to_string(m->GetSpaceObject(0)->IsVisible());
         }},
        {"SetHideFlags", [](world::IModel* m, world::IModel*, world::IScene*) {
             m->GetSpaceObject(0)->SetHideFlags(true, 2, true);
             return std::to_string(m->GetSpaceObject(0)->HasHideFlags(2));
         }},
        {"values", [](world::IModel* m, world::IModel*, world::IScene*) {
             world::IVisibleObject* v = m->GetVisibleObject();
             m->GetSpaceObject(0)->SetUserValue(5);
             v->SetUserInt(6);
             v->SetUserInt2(7);
             v->SetShortName("nick");
             v->AddString("one");
             v->SetStringCount(3);
             v->SetString(2, "three");
             return std::string(v->GetString(2) ? v->GetString(2) : "");
         }},
        {"bounds", [](world::IModel* m, world::IModel*, world::IScene*) {
             world::IVisibleObject* v = m->GetVisibleObject();
             Vec3 corners[8], lo, hi, centre;
             float radius = 0.0f;
             v->GetBoundCorners(corners, 0, 0);
             v->GetSubtreeBox(lo, hi, nullptr);
             m->GetWorldBound(&centre, &radius, nullptr, 0);
             m->GetPartWorldBound(0, &centre, &radius, nullptr, 0);
             v->GetBoundCenter(0);
             v->GetBoundRadius(0);
             v->GetBoundExtents(0);
             m->GetBoundingBox(lo, hi, nullptr);
             m->ContainsPoint(Vec3{0, 0, 0}, 0);
             return "";
         }},
        {"attached", [](world::IModel* m, world::IModel* other, world::IScene*) {
             return std::to_string(m->GetAttachedCount()) + std::to_string(m->GetAttachedObject(0) != nullptr) +
                    std::to_string(m->GetSocketObject(0, 0) != nullptr) +
                    std::to_string(m->UnbindChildFromSocket(other->GetSpaceObject(0), true)) +
                    std::to_string(m->UnbindSocketChildren(-1, true, 0));
         }},
        {"BindChildToSocket", [](world::IModel* m, world::IModel* other, world::IScene*) {
             return std::to_string(m->BindChildToSocket(other->GetSpaceObject(0), 0, 0, false, 0));
         }, true, "is not placed yet: not bound"},
        {"MoveObjectToScene", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             scene->MoveObjectToScene(m->GetVisibleObject(), g_away);
             const std::string moved = std::to_string(m->GetSpaceObject(0)->GetScene() == g_away);
             if (m->GetSpaceObject(0)->GetScene() == g_away) g_away->MoveObjectToScene(m->GetVisibleObject(), scene);
             return moved;
         }, true, "is not placed yet: not moved"},
        {"SetScene", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             m->GetSpaceObject(0)->SetScene(scene);
             return std::to_string(m->GetSpaceObject(0)->GetScene() == scene);
         }, true, "is not placed yet: its scene is not changed"},
        {"CloneObject", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             const int before = scene->GetModelCount();
             scene->CloneObject(m->GetSpaceObject(0));
             return std::to_string(scene->GetModelCount() - before);
         }, true, "is not placed yet: not copied"},
        {"ChangeModelFile", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             return std::to_string(scene->ChangeModelFile(m, "hero.mom"));
         }, true, "its file is not changed"},
    };
    return cases;
}

// Every slot of the table on models asked for asynchronously, while three loader threads place
// them, against the same calls on models loaded at once: a guarded slot answers the same and its
// effect is the same once the models are placed; a refused one says so in the log, and its
// model is then as one the call never reached. The refused slots are called from inside a frame,
// which holds the scene's lock, so no placement can come before the call.
TEST(HostUnplacedThread, EverySlotOfAModelWhoseLoadHasNotRun) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    g_away = NewSceneWithCamera();
    test::FrameTick tick;
    static_cast<world::Scene3D*>(scene)->AddTickObject(&tick);
    const std::vector<SlotCase> cases = SlotCases();
    struct Made {
        world::IModel* model;
        world::IModel* other;
        std::string answer;
    };
    auto run = [&](int async) {
        std::vector<Made> made;
        for (const SlotCase& c : cases) {
            if (async && c.refused) {
                // Asked for and called inside the frame: no placement comes between.
                Made inFrame{nullptr, nullptr, ""};
                tick.onRender = [&] {
                    inFrame.model = scene->CreateModel("post.mom", 0, async, nullptr);
                    inFrame.other = scene->CreateModel("hero.mom", 0, async, nullptr);
                    if (inFrame.model && inFrame.other) inFrame.answer = c.call(inFrame.model, inFrame.other, scene);
                };
                WorldFrames(1);
                EXPECT_TRUE(inFrame.model && inFrame.other) << c.slot;
                if (!inFrame.model || !inFrame.other) return made;
                made.push_back(inFrame);
                continue;
            }
            world::IModel* m = scene->CreateModel("post.mom", 0, async, nullptr);
            world::IModel* other = scene->CreateModel("hero.mom", 0, async, nullptr);
            EXPECT_TRUE(m && other) << c.slot;
            if (!m || !other) return made;
            {
                made.push_back({m, other, c.call(m, other, scene)});
            }
            if (async) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return made;
    };
    const std::vector<Made> atOnce = run(0);
    fx.capture.Clear();
    const std::vector<Made> asked = run(1);
    fx.host().loader->WaitIdle();
    WorldFrames(1);
    ASSERT_EQ(atOnce.size(), cases.size());
    ASSERT_EQ(asked.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SlotCase& c = cases[i];
        SCOPED_TRACE(c.slot);
        if (c.refused) {
            EXPECT_TRUE(fx.capture.Contains(c.refusal)) << "no log line for the refusal";
            // As a model the call never reached: the answer is a refusal's.
            EXPECT_NE(asked[i].answer, atOnce[i].answer);
            continue;
        }
        EXPECT_EQ(asked[i].answer, atOnce[i].answer);
        if (c.moves) {
            EXPECT_EQ(asked[i].model->GetSpaceObject(0)->GetTrack() != nullptr, atOnce[i].model->GetSpaceObject(0)->GetTrack() != nullptr);
            continue;
        }
        EXPECT_EQ(Seen(asked[i].model), Seen(atOnce[i].model));
        EXPECT_EQ(Seen(asked[i].other), Seen(atOnce[i].other));
    }
    World::Instance().DestroyScene(g_away);
    g_away = nullptr;
}

}  // namespace
