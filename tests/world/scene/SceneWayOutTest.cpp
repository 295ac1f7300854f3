// The ways an object leaves a scene, driven as a host drives them: real scenes of the module,
// real frames (update then render), files by name, tick objects acting inside a frame, the
// loader on its own threads. Whatever way an object goes, nothing the scene registered for it
// is drawn or called after it is freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/IDecal.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingHostParts.h"
#include "platform/host/RecordingRenderer.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/core/ObjectModelSupport.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/ISpeaker.h"
#include "world/core/ISpaceLines.h"
#include "world/core/Light.h"
#include "world/core/LodGroup.h"
#include "world/core/PrimObject.h"
#include "world/core/track/TrackTemplates.h"
#include "world/fx/FxBase.h"
#include "world/scene/DecalMgr.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SkyObject.h"
#include "world/scene/SpaceLinesList.h"
#include "world/skeleton/ModelSkeletal.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

// The module's own scene kinds, the host's object files, and a first 3D scene with a camera
// that the frames draw.
struct Host {
    explicit Host(WorldFixture& fx) : renderer(fx.host().renderer) {
        auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        test::AddHostObjectFiles(*files);
        // A plain model whose mesh carries an occluder, and a sound.
        test::MeshDesc wall = test::SquareMesh();
        wall.occluder.present = true;
        wall.occluder.a.kind = 2;
        wall.occluder.a.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        wall.occluder.a.indices = {0, 1, 2};
        files->AddFile("wall.mom", test::WriteMom(wall));
        files->AddFile("a.wav", std::string_view("RIFF\0\0\0\0WAVE", 12));
        test::UseModuleScenes();
        a = NewScene();
        EXPECT_TRUE(World::Instance().SetActiveScene(a));
        a->AddTickObject(&tick);
    }
    world::Scene3D* NewScene() {
        auto* scene = static_cast<world::Scene3D*>(World::Instance().CreateScene(nullptr, 0, 0, 0));
        scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
        return scene;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            World::Instance().Update();
            World::Instance().Render();
            // The map draws what it shows of the first scene.
            if (other) {
                other->Update();
                other->Render();
            }
        }
    }
    host::RecordingRenderer& renderer;
    world::Scene3D* a = nullptr;
    test::FrameTick tick;
    // --- another scene's pictures, names and labels: a map that registers the first scene's object
    world::IScene* other = nullptr;
    world::IPicture* otherPicture = nullptr;
};

// A tick destroys the sky from the frame's drawing; the passes after the tick's (water, depth)
// draw what the frame collected.
TEST(SceneWayOut, ASkyDestroyedInsideAFrameIsNotDrawnAfter) {
    for (bool water : {true, false}) {
        SCOPED_TRACE(water ? "water" : "depth");
        WorldFixture fx;
        Host h(fx);
        if (water)
            h.renderer.EnableAdvancedWater();
        else
            h.renderer.EnableDepthTechnique();
        world::ISkyObject* sky = h.a->CreateSkyObject("hero.mom");
        ASSERT_NE(sky, nullptr);
        h.Frames(1);
        h.tick.onRender = [&] { h.a->DestroyObject(sky->GetObject()); };
        h.Frames(2);
        EXPECT_EQ(h.a->RenderList().size(), 0u);
    }
}

// A labelled model leaves its scene before the label is removed: the label goes with it.
TEST(SceneWayOut, AScreenLabelGoesWithItsModel) {
    struct Case {
        const char* name;
        bool async;
        std::function<void(Host&, world::IModel*)> leave;
    };
    const Case cases[] = {
        {"release before its load", true,
         [](Host& h, world::IModel* m) { EXPECT_TRUE(h.a->ReleaseObject(m->GetSpaceObject(0), true)); }},
        {"destroy before its load", true, [](Host& h, world::IModel* m) { h.a->DestroyObject(m->GetSpaceObject(0)); }},
        {"moved and released there", false,
         [](Host& h, world::IModel* m) {
             world::Scene3D* b = h.NewScene();
             h.a->MoveObjectToScene(m->GetVisibleObject(), b);
             EXPECT_EQ(h.a->GetModelCount(), 0);
             EXPECT_EQ(b->GetModelCount(), 1);
             EXPECT_TRUE(b->ReleaseObject(m->GetSpaceObject(0), true));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldFixture fx;
        Host h(fx);
        world::IModel* model = h.a->CreateModel("hero.mom", 0, c.async ? 1 : 0, nullptr);
        ASSERT_NE(model, nullptr);
        h.a->AddLabel("window", model, nullptr);
        ASSERT_EQ(h.a->Labels().Labels().size(), 1u);
        c.leave(h, model);
        EXPECT_EQ(h.a->Labels().Labels().size(), 0u);
        h.Frames(2);
    }
}

// Loader threads place models into one scene while the host moves what they placed to another
// and releases it there, between frames: each model leaves the first scene under that scene's
// lock, and neither scene keeps anything of it.
TEST(SceneWayOutThread, ModelsMovedAwayWhileTheLoaderPlacesMore) {
    WorldFixture fx(4);
    Host h(fx);
    world::Scene3D* b = h.NewScene();
    // Loads stay in flight while the moves run.
    for (int round = 0; round < 60; ++round) {
        for (int i = 0; i < 3; ++i) h.a->CreateModel(i % 2 ? "hero.mom" : "body.mom", 0, 1, nullptr);
        h.Frames(1);
        std::vector<world::IModel*> placed;
        h.a->GetAllModels(placed);
        for (world::IModel* m : placed) {
            h.a->MoveObjectToScene(m->GetVisibleObject(), b);
            EXPECT_TRUE(b->ReleaseObject(m->GetSpaceObject(0), true));
        }
    }
    fx.host().loader->WaitIdle();
    h.Frames(1);
    EXPECT_EQ(b->GetModelCount(), 0);
    World::Instance().DestroyScene(h.a);
    World::Instance().DestroyScene(b);
}

// A picture of a 2D scene that shows a model lets go of it on every way the model leaves.
TEST(SceneWayOut, APictureLetsGoOfTheModelItShows) {
    struct Case {
        const char* name;
        bool async;
        std::function<void(world::IScene*, world::IScene*, world::IModel*)> leave;
    };
    const Case cases[] = {
        {"release", false, [](world::IScene* a, world::IScene*, world::IModel* m) { a->ReleaseObject(m->GetSpaceObject(0), true); }},
        {"destroy", false, [](world::IScene* a, world::IScene*, world::IModel* m) { a->DestroyObject(m->GetSpaceObject(0)); }},
        {"release before its load", true,
         [](world::IScene* a, world::IScene*, world::IModel* m) { a->ReleaseObject(m->GetSpaceObject(0), true); }},
        {"moved and released there", false,
         [](world::IScene* a, world::IScene* b, world::IModel* m) {
             a->MoveObjectToScene(m->GetVisibleObject(), b);
             EXPECT_TRUE(b->ReleaseObject(m->GetSpaceObject(0), true));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldFixture fx;
        Host h(fx);
        world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        world::IScene* other = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(World::Instance().SetActiveScene(map));
        world::IModel* model = map->CreateModel("hero.mom", 0, c.async ? 1 : 0, nullptr);
        ASSERT_NE(model, nullptr);
        world::IPicture* picture = map->CreatePicture3D(model->GetVisibleObject());
        ASSERT_NE(picture, nullptr);
        c.leave(map, other, model);
        EXPECT_EQ(picture->GetAttachedModel(), nullptr);
        h.Frames(2);
    }
}

// --- every way out, for every kind, at every moment ---------------------------------------------

enum class Kind {
    kPlainModel,
    kSkeletalModel,
    kEffect,
    kSky,
    kPrim,
    kSpeaker,
    // --- binding block: kinds, doors and links of objects held by other objects ---
    kLight,
    kCamera,
    kLines,
    kVisibleNode,
    kClonedModel,
    kDataCopyModel,
    kNaturalChild,
};
enum class Way {
    kRelease,
    kReleaseById,
    kDestroy,
    kWithParent,
    kClear,
    kDestroyScene,
    kMove,
    // --- binding block ---
    kReleaseAlone,
    kCarrierFileChange,
};
enum class Moment { kBetweenFrames, kInsideFrame, kLoadQueued, kLoadJustRun };
// What holds the object besides its scene: a model's socket or bone (kept, handed to another
// model, or unparented before the object goes), or a model's plane shadow lit by it.
enum class Link { kNone, kSocket, kSocketHanded, kSocketUnparented, kBone, kShadowLight };

const char* Name(Kind k) {
    static const char* const names[] = {"plain model", "skeletal model", "effect",      "sky",
                                        "prim object", "speaker",        "light",       "camera",
                                        "space lines", "visible node",   "cloned model", "copy of mesh data",
                                        "natural child"};
    return names[int(k)];
}
const char* Name(Way w) {
    static const char* const names[] = {"release", "release by id", "destroy", "release of the parent",
                                        "clear", "destroy scene", "move and release there", "release alone",
                                        "change of the carrier's file"};
    return names[int(w)];
}
const char* Name(Link l) {
    static const char* const names[] = {"no link", "socket", "socket, handed over", "socket, unparented", "bone",
                                        "plane shadow's light"};
    return names[int(l)];
}
const char* Name(Moment m) {
    static const char* const names[] = {"between frames", "inside a frame", "load queued", "load just run"};
    return names[int(m)];
}
bool Loads(Kind k) { return k == Kind::kPlainModel || k == Kind::kSkeletalModel || k == Kind::kEffect; }
// A release refuses a natural child: it goes with its carrier (released, or its file changed),
// with the scene, or destroyed.
bool Opens(Kind k, Way w) {
    if (k == Kind::kNaturalChild)
        return w == Way::kWithParent || w == Way::kClear || w == Way::kDestroyScene || w == Way::kCarrierFileChange ||
               w == Way::kDestroy;
    return w != Way::kCarrierFileChange;
}

// One object of the kind in the first scene, with every registration a host can make for it.
struct Subject {
    world::SpaceObject* object = nullptr;
    world::IModel* model = nullptr;
    std::uint32_t id = 0;
    // The model whose mesh made a natural child.
    world::IModel* carrier = nullptr;
    world::Camera* camera = nullptr;
};

test::RecordingExtHost g_nodeHost;

Subject Make(Host& h, Kind kind, bool async) {
    Subject s;
    world::Scene3D* a = h.a;
    switch (kind) {
        case Kind::kLight:
            s.object = a->CreateLight(1);
            break;
        case Kind::kCamera:
            // The active one, drawn by the frames.
            s.camera = a->CreateCamera(true);
            if (s.camera) s.camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
            s.object = s.camera;
            break;
        case Kind::kLines: {
            world::ISpaceLines* lines = a->CreateSpaceLines(1, false, 0xFFFFFFFFu);
            if (lines) lines->MakeSegment(Vec3{0.0f, 0.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}, 0xFFFFFFFFu);
            s.object = lines ? lines->GetSpaceObject() : nullptr;
            break;
        }
        case Kind::kVisibleNode: {
            world::IVisibleObject* node = a->CreateVisibleNode(&g_nodeHost);
            s.object = node ? node->GetObject() : nullptr;
            break;
        }
        case Kind::kClonedModel:
        case Kind::kDataCopyModel: {
            world::IModel* source = a->CreateModel("crown.mom", 0, 0, nullptr);
            if (kind == Kind::kDataCopyModel) {
                s.model = a->CreateModelFromData(source, 0);
            } else {
                std::vector<world::IModel*> before;
                a->GetAllModels(before);
                a->CloneObject(source->GetSpaceObject(0));
                std::vector<world::IModel*> after;
                a->GetAllModels(after);
                for (world::IModel* m : after)
                    if (std::find(before.begin(), before.end(), m) == before.end() &&
                        !static_cast<world::SpaceObject*>(m->GetSpaceObject(0))->IsAttachment())
                        s.model = m;
            }
            // The source and its natural child go first: the copy holds its own.
            a->ReleaseObject(source->GetSpaceObject(0), true);
            s.object = s.model ? s.model->GetSpaceObject(0) : nullptr;
            break;
        }
        case Kind::kNaturalChild:
            s.carrier = a->CreateModel("crown.mom", 0, 0, nullptr);
            if (s.carrier && s.carrier->GetAttachedCount() == 1) {
                s.object = static_cast<world::SpaceObject*>(s.carrier->GetAttachedObject(0));
                s.model = World::Instance().AsModel(s.object);
            }
            break;
        case Kind::kPlainModel:
        case Kind::kSkeletalModel:
            s.model = a->CreateModel(kind == Kind::kPlainModel ? "wall.mom" : "body.mom", 0, async ? 1 : 0, nullptr);
            s.object = s.model ? s.model->GetSpaceObject(0) : nullptr;
            break;
        case Kind::kEffect: {
            world::IFxBase* effect = a->CreateFx("fx/pair.emf", 2, async, nullptr, 1);
            s.object = effect ? effect->GetSpaceObject(0) : nullptr;
            break;
        }
        case Kind::kSky: {
            world::ISkyObject* sky = a->CreateSkyObject("hero.mom");
            s.object = sky ? sky->GetObject() : nullptr;
            break;
        }
        case Kind::kPrim:
            s.object = a->CreatePrimObject(1, 2, false);
            break;
        case Kind::kSpeaker: {
            world::ISpeaker* speaker = a->CreateSpeaker("a.wav", 0, 1);
            s.object = speaker ? speaker->GetObject() : nullptr;
            break;
        }
    }
    if (!s.object) return s;
    s.id = s.object->GetId();
    if (s.model) {
        a->AddLabel("window", s.model, nullptr);
        s.model->CreateShadow(0, nullptr);
        render::DecalDescription decal;
        decal.texture = "d.dds";
        decal.size = 1.0f;
        a->AddDecal(&decal, s.model);
    }
    if (s.object->IsVisibleObject()) {
        auto* visible = static_cast<world::VisibleObject*>(s.object);
        a->AddNamedObject(visible, "subject");
        a->CreateLodGroup()->AddObject(visible);
    }
    // --- another scene's pictures, names and labels
    if (h.other && s.object->IsVisibleObject()) {
        auto* visible = static_cast<world::VisibleObject*>(s.object);
        h.other->AddNamedObject(visible, "subject");
        if (s.object->GetObjectType() == 3 || s.object->GetObjectType() == 4) h.otherPicture = h.other->CreatePicture3D(visible);
        if (s.model) h.other->AddLabel("window", s.model, nullptr);
    }
    world::TrackTemplate line;
    line.end = Vec3{0.0f, 0.0f, 5.0f};
    line.timeLength = 500.0f;
    line.cycleType = 1;
    s.object->BindTrack(a->CreateTrack(1, &line), 0.0f, true, 0, 0.0f);
    return s;
}

// What the host can count, in the first scene while it lives and in the host's services.
std::map<std::string, int> Seen(Host& h, WorldFixture& fx, bool sceneLives) {
    std::map<std::string, int> seen;
    int occluders = 0;
    for (const auto& event : fx.host().occlusion.Occluders()) occluders += event.second ? 1 : -1;
    seen["occluders"] = occluders;
    seen["skin buffers"] = h.renderer.LiveSkinBuffers();
    seen["sounds"] = fx.host().audio.LiveSounds();
    // --- another scene's pictures, names and labels (the host asks the picture itself)
    if (h.other) {
        seen["another scene's names"] = h.other->CountNamedObjects("subject");
        seen["another scene's labels"] = int(static_cast<world::SceneBase*>(h.other)->Labels().Labels().size());
        seen["another scene's pictures"] =
            h.otherPicture && (h.otherPicture->GetAttachedModel() || h.otherPicture->GetAttachedEffect()) ? 1 : 0;
    }
    if (!sceneLives) return seen;
    world::Scene3D* a = h.a;
    seen["models"] = a->GetModelCount();
    seen["loading models"] = a->GetLoadingModelCount();
    seen["effects"] = a->GetFxCount();
    seen["prims"] = a->GetPrimObjectCount();
    seen["labels"] = int(a->Labels().Labels().size());
    seen["named"] = a->CountNamedObjects("subject");
    seen["drawn"] = int(a->RenderList().size());
    int members = 0;
    for (int i = 0; i < a->GetLodGroupCount(); ++i) members += int(a->GetLodGroupObject(std::uint32_t(i))->Members().size());
    seen["LOD members"] = members;
    int aimed = 0;
    for (const world::DecalMgr::Record& r : a->Decals()->Records()) aimed += r.target || r.owner ? 1 : 0;
    seen["decals on objects"] = aimed;
    // A released light stays listed, marked removed, until the scene clears or goes.
    int lights = 0;
    for (int i = 0; i < a->GetLightCount(); ++i) lights += a->GetLight(std::uint32_t(i))->IsValid() ? 1 : 0;
    seen["lights"] = lights;
    seen["cameras"] = int(a->Cameras().Cameras().size());
    seen["active camera"] = a->GetActiveCamera() ? 1 : 0;
    seen["space lines"] = a->LineObjects().Count();
    seen["visible nodes"] = a->GetVisibleNodeCount();
    std::vector<world::IModel*> models;
    a->GetAllModels(models);
    int bound = 0;
    for (world::IModel* m : models) bound += m->GetAttachedCount();
    seen["bound to models"] = bound;
    return seen;
}

// Runs one way out; true when the first scene is gone.
bool Leave(Host& h, Way way, Kind kind, const Subject& s, world::SpaceObject* parent) {
    world::Scene3D* a = h.a;
    switch (way) {
        case Way::kRelease:
            a->ReleaseObject(s.object, true);
            break;
        case Way::kReleaseById:
            a->ReleaseObjectById(s.id, true);
            break;
        case Way::kDestroy:
            a->DestroyObject(s.object);
            break;
        case Way::kWithParent:
            a->ReleaseObject(parent ? parent : s.carrier ? s.carrier->GetSpaceObject(0) : s.object, true);
            break;
        case Way::kReleaseAlone:
            a->ReleaseObject(s.object, false);
            break;
        case Way::kCarrierFileChange:
            EXPECT_TRUE(a->ChangeModelFile(s.carrier, "crown2.mom"));
            // The file's own child goes with the next change.
            EXPECT_TRUE(a->ChangeModelFile(s.carrier, "post.mom"));
            EXPECT_EQ(s.carrier->GetAttachedCount(), 0);
            a->ReleaseObject(s.carrier->GetSpaceObject(0), true);
            break;
        case Way::kClear:
            a->Clear();
            // The host's own camera went too: it makes another, as a host does after a clear.
            a->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
            break;
        case Way::kDestroyScene:
            World::Instance().DestroyScene(a);
            return true;
        case Way::kMove: {
            world::Scene3D* b = h.NewScene();
            if (s.object->IsVisibleObject()) a->MoveObjectToScene(static_cast<world::VisibleObject*>(s.object), b);
            // Kinds that stay in their scene, and objects still loading, are released there.
            if (b->GetModelCount() + b->GetFxCount() + b->GetPrimObjectCount() > 0)
                EXPECT_TRUE(b->ReleaseObject(s.object, true));
            else
                EXPECT_TRUE(a->ReleaseObject(s.object, true));
            EXPECT_EQ(b->GetModelCount() + b->GetFxCount() + b->GetPrimObjectCount(), 0) << Name(kind);
            break;
        }
    }
    return false;
}

const std::vector<Kind> kFirstKinds = {Kind::kPlainModel, Kind::kSkeletalModel, Kind::kEffect,
                                       Kind::kSky,        Kind::kPrim,          Kind::kSpeaker};
const std::vector<Kind> kHeldKinds = {Kind::kLight,       Kind::kCamera,        Kind::kLines,       Kind::kVisibleNode,
                                      Kind::kClonedModel, Kind::kDataCopyModel, Kind::kNaturalChild};
const std::vector<Way> kFirstWays = {Way::kRelease, Way::kReleaseById,  Way::kDestroy, Way::kWithParent,
                                     Way::kClear,   Way::kDestroyScene, Way::kMove};
const std::vector<Way> kAllWays = {Way::kRelease, Way::kReleaseById,  Way::kDestroy, Way::kWithParent,
                                   Way::kClear,   Way::kDestroyScene, Way::kMove,    Way::kReleaseAlone,
                                   Way::kCarrierFileChange};

// Hangs the subject under its parent, or binds it to a carrier (its parent, for the way out with
// the parent), as the link asks. The carriers are plain models with a socket "top", or the
// skeletal figure for a bone; the models made here that the way out may leave behind are
// added to `held`.
world::SpaceObject* Hold(Host& h, Link link, const Subject& s, world::SpaceObject* parent,
                         std::vector<world::IModel*>& held) {
    world::Scene3D* a = h.a;
    switch (link) {
        case Link::kNone:
            return parent && parent->AddChild(s.object, true) ? parent : nullptr;
        case Link::kShadowLight: {
            const float ground[4] = {0.0f, 1.0f, 0.0f, 0.0f};
            world::IModel* lit = a->CreateModel("post.mom", 0, 0, nullptr);
            held.push_back(lit);
            EXPECT_TRUE(lit->CreatePlaneShadow(ground, static_cast<world::Light*>(s.object), 0));
            return parent && parent->AddChild(s.object, true) ? parent : nullptr;
        }
        default:
            break;
    }
    const bool bone = link == Link::kBone;
    world::IModel* carrier =
        parent ? World::Instance().AsModel(parent) : a->CreateModel(bone ? "body.mom" : "post.mom", 0, 0, nullptr);
    held.push_back(carrier);
    if (bone) {
        Matrix offset = MatrixIdentity();
        offset.m[13] = 1.0f;
        EXPECT_TRUE(static_cast<world::ModelSkeletal*>(static_cast<world::ModelBase*>(carrier))
                        ->BindChildToBone(s.object, 0, &offset, 0));
    } else {
        EXPECT_TRUE(carrier->BindChildToSocket(s.object, 0, 0, false, 0));
    }
    h.Frames(1);
    if (link == Link::kSocketHanded) {
        world::IModel* next = a->CreateModel("post.mom", 0, 0, nullptr);
        held.push_back(next);
        EXPECT_TRUE(next->BindChildToSocket(s.object, 0, 0, false, 0));
        EXPECT_EQ(carrier->GetAttachedCount(), 0);
        if (parent) parent = next->GetSpaceObject(0);
    }
    if (link == Link::kSocketUnparented) {
        s.object->SetParent(nullptr);
        EXPECT_EQ(carrier->GetAttachedCount(), 0);
        // Placed by the host alone from now on.
        s.object->SetPosition(Vec3{100.0f, 0.0f, 0.0f});
        h.Frames(1);
        EXPECT_FLOAT_EQ(s.object->GetPosition()->x, 100.0f);
        return nullptr;
    }
    return parent;
}

void RunWayOut(int loaderThreads, const std::vector<Kind>& kinds, const std::vector<Way>& ways,
               const std::vector<Moment>& moments, const std::vector<Link>& links = {Link::kNone}) {
    for (Kind kind : kinds) {
        for (Way way : ways) {
            if (!Opens(kind, way)) continue;
            for (Moment moment : moments) {
                for (Link link : links) {
                    const bool loading = moment == Moment::kLoadQueued || moment == Moment::kLoadJustRun;
                    if (loading && !Loads(kind)) continue;
                    // A queued object's identifier enters the map when its load places it.
                    if (moment == Moment::kLoadQueued && way == Way::kReleaseById) continue;
                    // A natural child is its carrier's; only a light lights a shadow.
                    if (kind == Kind::kNaturalChild && link != Link::kNone) continue;
                    if ((link == Link::kShadowLight) != (kind == Kind::kLight) && link != Link::kNone) continue;
                    SCOPED_TRACE(std::string(Name(kind)) + ", " + Name(way) + ", " + Name(moment) + ", " + Name(link));
                    WorldFixture fx(loaderThreads);
                    Host h(fx);
                    h.other = World::Instance().CreateScene("town.scn2", 0, 0, 0);
                    h.Frames(1);
                    const std::map<std::string, int> before = Seen(h, fx, true);
                    world::SpaceObject* parent = nullptr;
                    if (way == Way::kWithParent && moment != Moment::kLoadQueued && kind != Kind::kNaturalChild)
                        parent = h.a->CreateModel(link == Link::kBone ? "body.mom" : "post.mom", 0, 0, nullptr)
                                     ->GetSpaceObject(0);
                    const Subject s = Make(h, kind, loading);
                    ASSERT_NE(s.object, nullptr) << fx.capture.Joined();
                    if (moment == Moment::kLoadJustRun) {
                        if (fx.host().loader) fx.host().loader->WaitIdle();
                        h.Frames(1);
                    }
                    // Linked objects must be placed: a queued one is bound once its load has run.
                    if (link != Link::kNone && moment == Moment::kLoadQueued) {
                        if (fx.host().loader) fx.host().loader->WaitIdle();
                        h.Frames(1);
                    }
                    std::vector<world::IModel*> held;
                    parent = Hold(h, link, s, parent, held);
                    if (s.carrier) held.push_back(s.carrier);
                    if (moment != Moment::kLoadQueued) h.Frames(1);
                    bool gone = false;
                    if (moment == Moment::kInsideFrame) {
                        h.tick.onRender = [&] { gone = Leave(h, way, kind, s, parent); };
                        h.Frames(1);
                    } else {
                        gone = Leave(h, way, kind, s, parent);
                    }
                    if (fx.host().loader) fx.host().loader->WaitIdle();
                    h.Frames(2);
                    if (!gone) {
                        // The models that held the object list nothing now; they go before the count.
                        std::vector<world::IModel*> models;
                        h.a->GetAllModels(models);
                        for (world::IModel* m : held) {
                            if (std::find(models.begin(), models.end(), m) == models.end()) continue;
                            EXPECT_EQ(m->GetAttachedCount(), 0);
                            h.a->ReleaseObject(m->GetSpaceObject(0), true);
                        }
                        h.Frames(1);
                    }
                    EXPECT_FALSE(world::SceneBase::IsObjectIdRegistered(s.id));
                    std::map<std::string, int> after = Seen(h, fx, !gone);
                    std::map<std::string, int> expected = before;
                    if (gone) {
                        for (auto it = expected.begin(); it != expected.end();)
                            it = after.count(it->first) ? std::next(it) : expected.erase(it);
                    }
                    if (!gone && s.camera) {
                        EXPECT_NE(h.a->GetActiveCamera(), s.camera);
                    }
                    EXPECT_EQ(after, expected);
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

TEST(SceneWayOut, EveryWayOutUndoesAllTheSceneHeldForTheObject) {
    RunWayOut(0, kFirstKinds, kFirstWays,
              {Moment::kBetweenFrames, Moment::kInsideFrame, Moment::kLoadQueued, Moment::kLoadJustRun});
}

// The same with loader threads: a load may be queued, running or just run when the object goes.
TEST(SceneWayOutThread, EveryWayOutWithLoaderThreads) {
    RunWayOut(2, kFirstKinds, kFirstWays, {Moment::kLoadQueued, Moment::kInsideFrame});
}

// --- binding block: objects other objects hold ----------------------------------------------------

// Kinds the first table leaves out, the doors of copies and natural children, and the release
// that leaves the children behind.
TEST(SceneWayOut, EveryWayOutOfHeldKinds) {
    RunWayOut(0, kHeldKinds, kAllWays, {Moment::kBetweenFrames, Moment::kInsideFrame});
    RunWayOut(0, kFirstKinds, {Way::kReleaseAlone}, {Moment::kBetweenFrames, Moment::kLoadJustRun});
}

// An object bound to a model's socket or bone (kept, handed over, unparented first), or lighting
// a model's plane shadow, goes every way: no model lists or places it after.
TEST(SceneWayOut, EveryWayOutOfABoundObject) {
    RunWayOut(0, {Kind::kPlainModel, Kind::kEffect, Kind::kLight, Kind::kClonedModel}, kAllWays, {Moment::kBetweenFrames},
              {Link::kSocket, Link::kSocketHanded, Link::kSocketUnparented, Link::kBone, Link::kShadowLight});
    RunWayOut(0, {Kind::kSkeletalModel, Kind::kPrim}, kAllWays, {Moment::kInsideFrame}, {Link::kSocket, Link::kBone});
}

// With loader threads placing into the scene and the one the object moves to.
TEST(SceneWayOutThread, EveryWayOutOfABoundObjectWithLoaderThreads) {
    RunWayOut(2, {Kind::kPlainModel, Kind::kSkeletalModel}, kAllWays, {Moment::kLoadQueued, Moment::kInsideFrame},
              {Link::kSocket, Link::kSocketHanded});
    RunWayOut(2, {Kind::kNaturalChild}, kAllWays, {Moment::kInsideFrame});
}

}  // namespace
