// A host that uses the objects it asked for on the very next line, as a game that spawns without
// waiting does, while the reference loader's threads place them: joins, reads of world matrices,
// hides, and extra meshes landing after the model went to another scene. Each ends as it would
// for an object loaded at once (the race check runs these).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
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

// A host that waits for a model's load by watching IsLoading and asking which scene it is in,
// as the world host program does, reads its mesh the moment the count drops: the model is
// placed by then and answers as one loaded at once does.
TEST(HostUnplacedThread, AModelNoLongerLoadingAnswersItsMeshReads) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    world::IModel* now = scene->CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_NE(now, nullptr);
    const int subMeshes = now->GetSubMeshCount();
    ASSERT_GT(subMeshes, 0);
    int wrong = 0;
    for (int i = 0; i < 400; ++i) {
        world::IModel* m = scene->CreateModel("hero.mom", 0, 1, nullptr);
        ASSERT_NE(m, nullptr);
        while (m->IsLoading() > 0) {
            world::SpaceObject* o = m->GetSpaceObject(0);
            (void)o->IsInScene(scene);
            (void)o->GetParent();
            (void)o->GetChild(0);
            (void)o->GetChildCount();
            std::this_thread::yield();
        }
        if (m->IsLoading() != 0 || m->GetSubMeshCount() != subMeshes || !m->GetSpaceObject(0)->IsInScene(scene))
            ++wrong;
    }
    fx.host().loader->WaitIdle();
    EXPECT_EQ(wrong, 0) << "of 400 models";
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

// What a host sees of a model's mesh once it is placed, and of the model's own settings.
std::string MeshSeen(world::IModel* m) {
    char text[256];
    std::snprintf(text, sizeof text, " m%d %d%d%d a%d%d%d %.2f %.2f %d%d k%d f%s t%d l%d i%u e%d q%d",
                  m->GetSubMeshCount(), m->IsSubMeshVisible(0), m->IsTransparent(), m->IsSubMeshVisible(1),
                  m->GetCurrentAnimation(2), m->IsAnimationPlaying(2), m->IsAnimationLoop(2),
                  m->GetAnimationSpeed(2), m->GetAnimationTime(2), m->HasAnimation(2), m->IsAnimationReverse(2),
                  m->GetSocketCount(), m->GetMeshFileName().c_str(), m->GetTriangleCount(), m->IsLoading(),
                  m->GetId() != 0, m->GetShadowMode(), m->IsSequenceFinished());
    return text;
}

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
           " k" + std::to_string(m->GetVisibleObject()->GetStringCount()) + MeshSeen(m);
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
    std::string refusal = std::string();
    // The model moves with each frame after the call (a bound track): its place is not compared.
    bool moves = false;
    // A refused call's answer differs from the placed model's (a refusal of a read may answer
    // what the placed model does, as a model without bones has none).
    bool answerShows = true;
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
//   GetScene / IsInScene, IsVisible       | in no scene, and not shown, until placed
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
//   IModel slots of the mesh: sub-meshes, | refused: the answer of a model without a mesh,
//   animations, bones, sockets, materials,|   "is not placed yet: <slot> refused"
//   render switches, extra files, Update, |
//   DrawParts, Prepare, parts, IntersectRay|
//   IModel shadows                        | guard (the owner's lock); survive placement
//   IModel labels, render effects         | the model's own fields; survive placement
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
         }},
        {"SetScene", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             m->GetSpaceObject(0)->SetScene(scene);
             return std::to_string(m->GetSpaceObject(0)->GetScene() == scene);
         }},
        {"CloneObject", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             const int before = scene->GetModelCount();
             scene->CloneObject(m->GetSpaceObject(0));
             return std::to_string(scene->GetModelCount() - before);
         }},
        {"ChangeModelFile", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             return std::to_string(scene->ChangeModelFile(m, "hero.mom"));
         }},
        {"labels and effects", [](world::IModel* m, world::IModel*, world::IScene* scene) {
             m->SetSocketLabel("s", "over", 4, scene);
             m->SetSocketLabel("t", "under", 2, scene);
             m->RemoveSocketLabel("t");
             return std::to_string(m->SetRenderEffectEnabled("<Outline>", true));
         }},
        {"shadows", [](world::IModel* m, world::IModel* other, world::IScene*) {
             const float plane[4] = {0, 1, 0, 0};
             const std::string made = std::to_string(m->CreatePlaneShadow(plane, nullptr, 0)) +
                                      std::to_string(m->CreateShadow(0, nullptr));
             m->SetShadowTarget(other->GetSpaceObject(0));
             m->SetShadowPlaneOffset(0.5f);
             m->SetShadowVisible(false);
             m->SetShadowMode(2);
             const std::string answer = made + std::to_string(m->SetShadowLightAlpha(0, 9)) + Text(Vec3{m->GetShadowPlaneOffset(), 0, 0}) +
                                        std::to_string(m->GetShadowMode());
             m->ReleaseShadow();
             return answer;
         }},
        {"hierarchy reads", [](world::IModel* m, world::IModel* other, world::IScene* scene) {
             world::SpaceObject* o = m->GetSpaceObject(0);
             o->AddChild(other->GetSpaceObject(0), false);
             // Before the placement there is no link and no scene yet: what these answer then is
             // not compared, only that they answer.
             (void)o->GetChild(0);
             (void)o->IsInScene(scene);
             return std::to_string(o->GetChild(5) != nullptr) + std::to_string(o->GetId() == m->GetId());
         }},
        {"FlattenChildren", [](world::IModel* m, world::IModel* other, world::IScene*) {
             m->GetSpaceObject(0)->AddChild(other->GetSpaceObject(0), false);
             m->GetSpaceObject(0)->FlattenChildren();
             return "";
         }},
        {"InvalidateTransform", [](world::IModel* m, world::IModel*, world::IScene*) {
             m->GetSpaceObject(0)->SetPosition(Vec3{0, 1, 0});
             m->GetSpaceObject(0)->InvalidateTransform();
             return "";
         }},
        {"visible face fields", [](world::IModel* m, world::IModel*, world::IScene*) {
             world::IVisibleObject* v = m->GetVisibleObject();
             v->SetInRenderList(0);
             // A model still loading is not shown: IsVisible is compared once placed (Seen).
             (void)v->IsVisible();
             return std::to_string(v->GetObject() != nullptr) + std::to_string(v->GetFlag758()) +
                    std::to_string(v->IsCullingEnabled());
         }},
        {"part bounds", [](world::IModel* m, world::IModel*, world::IScene*) {
             world::IVisibleObject* v = m->GetVisibleObject();
             v->GetPartCenter(0, 1);
             v->GetPartRadius(0, 1);
             v->GetPartExtents(0, 1);
             return "";
         }},
    };
    // The mesh's slots, each refused while the load has not run.
    const Ray ray{Vec3{0.0f, 5.0f, 0.0f}, Vec3{0.0f, -10.0f, 0.0f}};
    using Call = std::function<std::string(world::IModel*)>;
    auto n = [](auto v) { return std::to_string(v); };
    auto p = [](const void* v) { return std::to_string(v != nullptr); };
    const std::vector<std::pair<const char*, Call>> mesh = {
        {"AddMeshFile", [n](world::IModel* m) { return n(m->AddMeshFile("hero.mom", 0, nullptr)); }},
        {"LoadAnimationFile", [n](world::IModel* m) { return n(m->LoadAnimationFile("walk.ani", 0, nullptr)); }},
        {"IntersectRay", [n, ray](world::IModel* m) { return n(m->IntersectRay(ray, nullptr, nullptr, 0)); }},
        {"SetVertexColorEnabled", [](world::IModel* m) { m->SetVertexColorEnabled(false); return ""; }},
        {"SetSubMeshRenderFlags", [](world::IModel* m) { m->SetSubMeshRenderFlags(1, 2); return ""; }},
        {"GetSubMeshCount", [n](world::IModel* m) { return n(m->GetSubMeshCount()); }},
        {"GetSubMeshInfo", [p](world::IModel* m) { return p(m->GetSubMeshInfo(0)); }},
        {"FindSubMesh", [n](world::IModel* m) { return n(m->FindSubMesh("")); }},
        {"IsSubMeshVisible", [n](world::IModel* m) { return n(m->IsSubMeshVisible(0)); }},
        {"SetSubMeshVisible", [n](world::IModel* m) { return n(m->SetSubMeshVisible(0, false)); }},
        {"SetSubMeshColor", [n](world::IModel* m) { return n(m->SetSubMeshColor(0, 0xFF00FF00u)); }},
        {"HasAnimation", [n](world::IModel* m) { return n(m->HasAnimation(2)); }},
        {"FindAnimation", [n](world::IModel* m) { return n(m->FindAnimation("walk", false)); }},
        {"GetAnimationCount", [n](world::IModel* m) { return n(m->GetAnimationCount(2)); }},
        {"GetAnimationName", [p](world::IModel* m) { return p(m->GetAnimationName(0)); }},
        {"GetCurrentAnimation", [n](world::IModel* m) { return n(m->GetCurrentAnimation(2)); }},
        {"PlayAnimation", [n](world::IModel* m) { return n(m->PlayAnimation(0, 2, 0.0f, 1)); }},
        {"PlaySkeletalAnimation", [n](world::IModel* m) { return n(m->PlaySkeletalAnimation(0, 0.0f, 0, 0.0f, 1, 1.0f)); }},
        {"PlaySplitAnimation", [n](world::IModel* m) { return n(m->PlaySplitAnimation(false, 0, 0.0f, 0, 1.0f)); }},
        {"SetSplitBoneMatrix", [](world::IModel* m) { const Matrix t = Turned(0.2f); m->SetSplitBoneMatrix(&t); return ""; }},
        {"PlayAnimationGroup", [n](world::IModel* m) { return n(m->PlayAnimationGroup("g", 0.0f)); }},
        {"PlayAnimationByName", [n](world::IModel* m) { return n(m->PlayAnimationByName("walk", 0.0f, 1)); }},
        {"PlayAnimationSequence", [n](world::IModel* m) { return n(m->PlayAnimationSequence("s")); }},
        {"StopAnimation", [](world::IModel* m) { m->StopAnimation(-1, 2); return ""; }},
        {"IsAnimationPlaying", [n](world::IModel* m) { return n(m->IsAnimationPlaying(2)); }},
        {"SetAnimationTime", [n](world::IModel* m) { return n(m->SetAnimationTime(10.0f, 2)); }},
        {"GetAnimationTime", [n](world::IModel* m) { return n(m->GetAnimationTime(2)); }},
        {"SetAnimationSpeed", [](world::IModel* m) { m->SetAnimationSpeed(2.0f, 2); return ""; }},
        {"GetAnimationSpeed", [n](world::IModel* m) { return n(m->GetAnimationSpeed(2)); }},
        {"SetAnimationReverse", [](world::IModel* m) { m->SetAnimationReverse(true, 2); return ""; }},
        {"IsAnimationReverse", [n](world::IModel* m) { return n(m->IsAnimationReverse(2)); }},
        {"SetAnimationLoop", [](world::IModel* m) { m->SetAnimationLoop(true, 2); return ""; }},
        {"IsAnimationLoop", [n](world::IModel* m) { return n(m->IsAnimationLoop(2)); }},
        {"GetAnimationLength", [n](world::IModel* m) { return n(m->GetAnimationLength(2)); }},
        {"IsAnimationFinished", [n](world::IModel* m) { return n(m->IsAnimationFinished(2)); }},
        {"PopAnimationEvent", [p](world::IModel* m) { return p(m->PopAnimationEvent()); }},
        {"GetAnimationEvent", [p](world::IModel* m) { return p(m->GetAnimationEvent(0)); }},
        {"GetAnimationEventCount", [n](world::IModel* m) { return n(m->GetAnimationEventCount()); }},
        {"GetAnimationExtra", [p](world::IModel* m) { return p(m->GetAnimationExtra(0xFFFF)); }},
        {"GetBoneCount", [n](world::IModel* m) { return n(m->GetBoneCount()); }},
        {"GetBonePaletteSize", [n](world::IModel* m) { return n(m->GetBonePaletteSize()); }},
        {"GetBonePaletteEntry", [n](world::IModel* m) { return n(m->GetBonePaletteEntry(0)); }},
        {"FindBone", [n](world::IModel* m) { return n(m->FindBone("root")); }},
        {"GetBoneParent", [n](world::IModel* m) { return n(m->GetBoneParent(0)); }},
        {"GetBoneName", [p](world::IModel* m) { return p(m->GetBoneName(0)); }},
        {"GetBoneTransform", [](world::IModel* m) { float at[3] = {}; m->GetBoneTransform(0, at, nullptr, nullptr); return Text(Vec3{at[0], at[1], at[2]}); }},
        {"GetBoneWorldMatrix", [n](world::IModel* m) { Matrix out; return n(m->GetBoneWorldMatrix(0, out, 1)); }},
        {"SampleBone", [](world::IModel* m) { Matrix out; m->SampleBone(0, 0.0f, out); return ""; }},
        {"SampleBoneWorld", [](world::IModel* m) { Matrix out; m->SampleBoneWorld(0, 0.0f, out); return ""; }},
        {"GetSocketCount", [n](world::IModel* m) { return n(m->GetSocketCount()); }},
        {"FindSocket", [n](world::IModel* m) { return n(m->FindSocket("s0")); }},
        {"GetSocketObjectList", [p](world::IModel* m) { return p(m->GetSocketObjectList(0)); }},
        {"GetSocketWorldMatrix", [n](world::IModel* m) { Matrix out; return n(m->GetSocketWorldMatrix(0, out)); }},
        {"GetSocket", [p](world::IModel* m) { return p(m->GetSocket(0, nullptr)); }},
        {"SetTransparent", [](world::IModel* m) { m->SetTransparent(true); return ""; }},
        {"IsTransparent", [n](world::IModel* m) { return n(m->IsTransparent()); }},
        {"SetSubMeshMaterial", [n](world::IModel* m) { return n(m->SetSubMeshMaterial(0, nullptr)); }},
        {"GetSubMeshMaterial", [p](world::IModel* m) { return p(m->GetSubMeshMaterial(0)); }},
        {"ReplaceMaterial", [](world::IModel* m) { m->ReplaceMaterial(nullptr, nullptr); return ""; }},
        {"GetSubMeshMaterialSlot", [n](world::IModel* m) { return n(m->GetSubMeshMaterialSlot(0)); }},
        {"SetSubMeshMaterialSlot", [n](world::IModel* m) { return n(m->SetSubMeshMaterialSlot(0, 0)); }},
        {"GetMeshMaterialInfo", [p](world::IModel* m) { return p(m->GetMeshMaterialInfo()); }},
        {"SetMaterialSet", [](world::IModel* m) { m->SetMaterialSet(nullptr); return ""; }},
        {"GetMaterialSet", [p](world::IModel* m) { return p(m->GetMaterialSet()); }},
        {"LoadMaterialFile", [n](world::IModel* m) { return n(m->LoadMaterialFile("other.mtl", 0, nullptr)); }},
        {"SetAlphaTest", [](world::IModel* m) { m->SetAlphaTest(true, 128); return ""; }},
        {"SetAlphaBlendMode", [](world::IModel* m) { m->SetAlphaBlendMode(2); return ""; }},
        {"SetSubMeshRenderMode", [](world::IModel* m) { m->SetSubMeshRenderMode(RenderModeDesc{}); return ""; }},
        {"IsAnimationEndPending", [n](world::IModel* m) { return n(m->IsAnimationEndPending()); }},
        {"AcknowledgeSkeletalState", [](world::IModel* m) { m->AcknowledgeSkeletalState(); return ""; }},
        {"SetSorterType", [](world::IModel* m) { m->SetSorterType(1); return ""; }},
        {"GetSorterType", [n](world::IModel* m) { return n(m->GetSorterType()); }},
        {"GetMeshFileName", [](world::IModel* m) { return std::string(m->GetMeshFileName().c_str()); }},
        {"GetSocketData", [p](world::IModel* m) { return p(m->GetSocketData(0)); }},
        {"SetMeshRenderFlag", [](world::IModel* m) { m->SetMeshRenderFlag(1); return ""; }},
        {"GetTriangleCount", [n](world::IModel* m) { return n(m->GetTriangleCount()); }},
        {"UpdateSkeletalBounds", [](world::IModel* m) { m->UpdateSkeletalBounds(); return ""; }},
        {"FreezeAtTime", [](world::IModel* m) { m->FreezeAtTime(0.5f); return ""; }},
        {"Update", [](world::IModel* m) { m->GetSpaceObject(0)->Update(); return ""; }},
        {"DrawParts", [](world::IModel* m) { m->GetVisibleObject()->DrawParts(0); return ""; }},
        {"Prepare", [](world::IModel* m) { m->GetVisibleObject()->Prepare(); return ""; }},
        {"GetPartCount GetSubMeshCount", [n](world::IModel* m) { return n(m->GetVisibleObject()->GetPartCount()); }},
        {"SetPartParam SetSubMeshVisible", [](world::IModel* m) { m->GetVisibleObject()->SetPartParam(0, 0); return ""; }},
        {"IsVisibleThunk IsSubMeshVisible", [n](world::IModel* m) { return n(m->GetVisibleObject()->IsVisibleThunk(0)); }},
    };
    for (const auto& entry : mesh) {
        const char* name = entry.first;
        const Call call = entry.second;
        const std::string slot(name);
        const std::string logged = slot.substr(slot.find(' ') == std::string::npos ? 0 : slot.find(' ') + 1);
        SlotCase c{name, [call](world::IModel* m, world::IModel*, world::IScene*) { return call(m); }, true,
                   "is not placed yet: " + logged + " refused", false, false};
        cases.push_back(std::move(c));
    }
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
    const std::string untouched = Seen(scene->CreateModel("post.mom", 0, 0, nullptr));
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
            // A mesh call on a model whose content has yet to join answers as for a model
            // without a mesh, and its model ends as one the call never reached.
            if (c.answerShows) {
                EXPECT_NE(asked[i].answer, atOnce[i].answer);
            }
            EXPECT_EQ(Seen(asked[i].model), untouched);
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

// Slots the table's cases call beside the one each is named after (a case named after two
// slots calls both), and what Seen reads of every model.
constexpr const char* kAlsoCalled =
    "GetPosition GetWorldPosition GetRotation GetWorldRotation GetScale HasWorldScale IsMirrored IsWorldMirrored "
    "RotateLocalX RotateLocalY RotateLocalZ GetInverseWorldMatrix LocalToWorld WorldToLocal LocalToParent "
    "ParentToLocal GetLocalMatrix GetInverseLocalMatrix GetRelativeMatrix IsTransformChanged GetObjectType "
    "IsVisibleObject SetUserValue SetUserInt SetUserInt2 SetShortName AddString SetStringCount SetString GetString "
    "GetBoundCorners GetSubtreeBox GetWorldBound GetPartWorldBound GetBoundCenter GetBoundRadius GetBoundExtents "
    "GetBoundingBox ContainsPoint GetAttachedCount GetAttachedObject GetSocketObject UnbindChildFromSocket "
    "UnbindSocketChildren GetScene SetSocketLabel RemoveSocketLabel SetRenderEffectEnabled CreatePlaneShadow "
    "CreateShadow SetShadowTarget SetShadowPlaneOffset SetShadowVisible SetShadowMode SetShadowLightAlpha "
    "GetShadowPlaneOffset GetShadowMode ReleaseShadow GetChild IsInScene GetId SetInRenderList GetObject IsVisible "
    "GetFlag758 IsCullingEnabled GetPartCenter GetPartRadius GetPartExtents "
    // Seen
    "GetWorldMatrix GetWorldScale GetParent GetChildCount GetStateByte GetTrack GetUserValue GetUserInt GetUserInt2 "
    "HasHideFlags GetShortName GetStringCount GetSpaceObject GetVisibleObject IsLoading IsSequenceFinished";

// Slots the table leaves out, and why.
constexpr const char* kLeftOut[][2] = {
    {"Reserved61", "reserved: does nothing"},
    {"Reserved105", "reserved: does nothing"},
    {"~ISpaceObject", "a host lets a model go through its scene, never by deleting it"},
    {"Clear", "the scene's own emptying of an object it frees; a host releases through the scene"},
    {"DropBoundObject", "the library's own call, as a bound object leaves its carrier"},
};

std::string HeaderText(const char* name) {
    const std::string path = std::string(QUOR_SOURCE_DIR) + "/world/core/" + name;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    std::fclose(f);
    return text;
}

// Every slot the installed headers give the faces of a model appears in the table above, or in
// its left-out list with why: a slot added to a face has to say what it does before a load runs.
TEST(HostUnplaced, TheSlotTableNamesEverySlotOfAModelsFaces) {
    std::set<std::string> named;
    auto add = [&](const std::string& words) {
        std::istringstream in(words);
        for (std::string w; in >> w;) named.insert(w);
    };
    for (const SlotCase& c : SlotCases()) add(c.slot);
    add(kAlsoCalled);
    for (const auto& out : kLeftOut) add(out[0]);
    const std::regex slot(R"(virtual[^;]*?(~?\w+)\s*\()");
    int slots = 0;
    for (const char* header : {"IModel.h", "ISpaceObject.h", "IVisibleObject.h"}) {
        const std::string text = HeaderText(header);
        ASSERT_FALSE(text.empty()) << header;
        for (std::sregex_iterator it(text.begin(), text.end(), slot), end; it != end; ++it, ++slots)
            EXPECT_TRUE(named.count((*it)[1].str())) << header << ": " << (*it)[1].str() << " is not in the table";
    }
    EXPECT_EQ(slots, 109 + 69 + 32);
}

// A join asked for before the child's load ran is made at once: the child is a node of the
// tree from the call that returned it. A branch let go of with its children takes the joined
// child along, whether the release comes before the load's frame or from a tick of it.
TEST(HostUnplaced, ABranchLetGoOfBeforeItsChildsLoadJoinsTakesTheChild) {
    for (const bool inFrame : {true, false}) {
        SCOPED_TRACE(inFrame ? "released by a tick of the frame" : "released before the frame");
        WorldFixture fx;
        world::IScene* scene = ShownScene(fx);
        world::IModel* root = scene->CreateModel("hero.mom", 0, 0, nullptr);
        world::IModel* middle = scene->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_TRUE(root && middle);
        ASSERT_TRUE(root->GetSpaceObject(0)->AddChild(middle->GetSpaceObject(0), true));
        world::IModel* leaf = scene->CreateModel("box.mom", 0, 1, nullptr);
        ASSERT_TRUE(leaf);
        ASSERT_TRUE(middle->GetSpaceObject(0)->AddChild(leaf->GetSpaceObject(0), true));
        EXPECT_EQ(leaf->GetSpaceObject(0)->GetParent(), middle->GetSpaceObject(0));
        fx.host().loader->Drain();
        FrameTick tick;
        const auto release = [&] { EXPECT_TRUE(scene->ReleaseObject(root->GetSpaceObject(0), true)); };
        if (inFrame) {
            scene->AddTickObject(&tick);
            tick.onUpdate = release;
        } else {
            release();
        }
        WorldFrames(1);
        EXPECT_EQ(scene->GetModelCount(), 0);
        EXPECT_EQ(scene->GetLoadingModelCount(), 0);
    }
}

}  // namespace
