/*
 * Exercises ModelBase on meshes written into an in-memory file system. The tests cover index
 * bounds, socket binding, ray hits, transparency, light selection, the draw description and the
 * host's interface slots, then loading: extension handling, the fallback box, mesh sharing and
 * reference counts, the name map, the data cache and creation by file type. ModelFixture gives
 * each test a world, a scene and the file system; a file must be added with Add before a model
 * loads it. The last tests run loader workers against a thread that draws under the scene lock,
 * and compare an inline run with a threaded one.
 */
#include "world/mesh/ModelBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <tuple>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/world/skeleton/SkelMeshSupport.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/GeoObject.h"
#include "world/core/LightList.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/MeshSocket.h"
#include "world/core/InterfaceTable.h"
#include "world/core/ObjectOwner.h"
#include "platform/host/AsyncLoader.h"
#include "platform/host/AsyncData.h"
#include "platform/host/IAsyncLoader.h"
#include "world/scene/SceneBase.h"
#include "world/skeleton/ModelSkeletal.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::IModel;
using world::Model;
using world::ModelBase;
using world::ModelSkeletal;
using world::SpaceObject;

struct ModelFixture {
    // The thread count goes to the world fixture. With 0, loads run only when the test calls
    // Drain; with workers, the test waits with WaitIdle.
    explicit ModelFixture(int threads = 0) : fx(threads) {
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        scene = fx.NewScene();
    }
    ~ModelFixture() {
        // Models made by Loaded, or pushed onto loose by a test, are destroyed here through their
        // SpaceObject pointer, as every model in these tests is.
        for (ModelBase* m : loose) delete static_cast<SpaceObject*>(m);
    }
    void Add(const std::string& name, const MeshDesc& desc) { files->AddFile(name, WriteMom(desc)); }
    // A plain model holding `file`, owned by the fixture.
    ModelBase* Loaded(const char* file) {
        auto* m = new Model();
        loose.push_back(m);
        // ChangeMeshFile loads the file before it returns. The log is printed if it fails.
        EXPECT_TRUE(m->ChangeMeshFile(file)) << file << fx.capture.Joined();
        // Outcome 0 marks the load finished, so IsLoading reads 0 instead of a fresh model's 1.
        m->SetLoadOutcome(0);
        return m;
    }
    bool Logged(const std::string& text) { return fx.capture.Contains(text); }

    WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
    TestScene* scene = nullptr;
    std::vector<ModelBase*> loose;
};

TEST(Model, OutOfRangeIndicesAnswerTheirDefaults) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    ModelBase* m = f.Loaded("q.mom");
    const int subs = m->GetSubMeshCount();
    const int sockets = m->GetSocketCount();
    // The square has one sub-mesh and one socket, so subs and sockets are each the first invalid
    // index.
    ASSERT_EQ(subs, 1);
    ASSERT_EQ(sockets, 1);
    Matrix out;
    std::uint32_t first = 77, count = 77;
    // Each case pairs a call at index count, or -1, with its default answer. A failed setter must
    // leave sub-mesh 0 as it was. SetSubMeshColor accepts -1 but refuses count. GetVertexCount(-1)
    // answers 4, as level 0 does.
    const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
        {"IsSubMeshVisible", [&] { return !m->IsSubMeshVisible(subs) && !m->IsSubMeshVisible(-1); }},
        {"SetSubMeshVisible", [&] { return !m->SetSubMeshVisible(subs, false) && m->IsSubMeshVisible(0); }},
        {"GetSubMeshInfo", [&] { return !m->GetSubMeshInfo(subs) && !m->GetSubMeshInfo(-1); }},
        {"SetSubMeshColor", [&] { return !m->SetSubMeshColor(subs, 1) && m->SetSubMeshColor(-1, 1); }},
        {"GetSubMeshMaterial", [&] { return !m->GetSubMeshMaterial(subs); }},
        {"GetSubMeshMaterialSlot", [&] { return m->GetSubMeshMaterialSlot(subs) == -1; }},
        {"SetSubMeshMaterialSlot", [&] { return !m->SetSubMeshMaterialSlot(subs, 0); }},
        {"GetPartDrawPass", [&] { return m->GetPartDrawPass(subs) == 0; }},
        {"GetPartCulled", [&] { return !m->GetPartCulled(subs, 1); }},
        {"GetSocketData", [&] { return !m->GetSocketData(sockets) && !m->GetSocketData(-1); }},
        {"GetSocketObjectList", [&] { return !m->GetSocketObjectList(sockets); }},
        {"GetSocket", [&] { return !m->GetSocket(sockets, nullptr); }},
        {"GetSocketMatrix", [&] { return !m->GetSocketMatrix(sockets, out); }},
        {"GetSocketWorldMatrix", [&] { return !m->GetSocketWorldMatrix(-1, out); }},
        {"GetVertexCount", [&] { return m->GetVertexCount(1) == 0 && m->GetVertexCount(-1) == 4; }},
        {"GetIndexData", [&] { return !m->GetIndexData(1); }},
        {"GetUVData", [&] { return !m->GetUVData(1, 0) && m->GetUVData(0, 0); }},
        {"GetSubMeshVertexRange", [&] {
             // An invalid sub-mesh, then an invalid level. Neither call may write its outputs, so
             // both stay at the sentinel 77.
             m->GetSubMeshVertexRange(&first, &count, subs, 0);
             m->GetSubMeshVertexRange(&first, &count, 0, 1);
             return first == 77 && count == 77;
         }},
        {"UnbindSocketChildren", [&] { return !m->UnbindSocketChildren(sockets, false, 0); }},
    };
    // The case name is printed with a failure, so the broken accessor is named.
    for (const auto& [name, check] : cases) EXPECT_TRUE(check()) << name;
    // The valid range: the square's two triangles take six indices from index 0.
    m->GetSubMeshIndexRange(&first, &count, 0, 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 6u);
}

// The socket's matrix: a quarter turn about z and a translation.
MeshDesc TurnedSocketMesh(std::uint16_t bindKind) {
    MeshDesc m = SquareMesh();
    Matrix16 s = Identity16();
    // A rotation about z by a quarter turn puts 1 in element 1 and -1 in element 4. The
    // translation lives in elements 12 to 14.
    s[0] = 0, s[1] = 1, s[4] = -1, s[5] = 0;
    s[12] = 3, s[13] = 4, s[14] = 5;
    m.sockets[0].matrix = s;
    m.sockets[0].bindType = bindKind;
    return m;
}

TEST(Model, BindingPlacesByTheSocketKindAndMask) {
    struct Case {
        std::uint16_t kind;
        std::uint32_t mask;
        bool position, rotation;
    };
    // Kind 7 places both position and rotation, kind 1 only the position, kind 2 only the
    // rotation. Mask 1 takes the rotation from kind 7, and mask 2 takes the position from kind 3.
    const Case cases[] = {{7, 0, true, true}, {1, 0, true, false}, {2, 0, false, true}, {7, 1, true, false},
                          {3, 2, false, true}};
    for (const Case& c : cases) {
        ModelFixture f;
        f.Add("s.mom", TurnedSocketMesh(c.kind));
        ModelBase* m = f.Loaded("s.mom");
        auto* child = new Model();
        f.loose.push_back(child);
        // A socket index equal to the count is refused, and the child is neither attached nor made
        // a child.
        EXPECT_FALSE(m->BindChildToSocket(child, m->GetSocketCount(), 0, false, 0)) << "socket = count";
        EXPECT_EQ(m->GetAttachedCount(), 0);
        EXPECT_EQ(m->GetChildCount(), 0);
        ASSERT_TRUE(m->BindChildToSocket(child, 0, c.mask, false, 0)) << c.kind;
        EXPECT_EQ(m->GetAttachedObject(0), child);
        EXPECT_EQ(m->GetSocketObject(0, 0), child);
        const Vec3 p = *child->GetPosition();
        // Placing the position copies the socket's translation (3, 4, 5) into the child.
        EXPECT_EQ(p.x == 3 && p.y == 4 && p.z == 5, c.position) << c.kind << "/" << c.mask;
        const Matrix& r = *child->GetRotation();
        // Placing the rotation copies the quarter turn; without it these entries keep the
        // identity's 0.
        EXPECT_EQ(r.m[1] == 1.0f && r.m[4] == -1.0f, c.rotation) << c.kind << "/" << c.mask;
        // Unbinding from the socket also empties the attached list.
        EXPECT_TRUE(m->UnbindChildFromSocket(child, false));
        EXPECT_EQ(m->GetAttachedCount(), 0);
    }
}

TEST(Model, RayHitAtTheSegmentEndIsNoHit) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    ModelBase* m = f.Loaded("q.mom");
    std::uint32_t sub = 9;
    float t = 7;
    Ray exact{{0.5f, 0.5f, -1.0f}, {0.0f, 0.0f, 1.0f}};
    // The ray is origin plus t times the direction, for t in 0 to 1. The square at z = 0 lies
    // exactly at t = 1, the segment's end, which is not a hit, and t keeps its 7.
    EXPECT_FALSE(m->IntersectRay(exact, &sub, &t, 0));
    EXPECT_EQ(t, 7.0f);
    Ray longer{{0.5f, 0.5f, -1.0f}, {0.0f, 0.0f, 2.0f}};
    EXPECT_TRUE(m->IntersectRay(longer, &sub, &t, 0));
    // With the direction doubled, the plane is reached halfway along, at t = 0.5, on sub-mesh 0.
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_EQ(sub, 0u);
    // The model's own placement moves what the ray meets.
    m->SetPosition({10.0f, 0.0f, 0.0f});
    // Moved 10 along x, the model is no longer where the ray passes; the ray has to move with it.
    EXPECT_FALSE(m->IntersectRay(longer, nullptr, nullptr, 0));
    Ray moved{{10.5f, 0.5f, -1.0f}, {0.0f, 0.0f, 2.0f}};
    EXPECT_TRUE(m->IntersectRay(moved, nullptr, nullptr, 0));
}

TEST(Model, TransparencyFlagFollowsTheLastCall) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    ModelBase* m = f.Loaded("q.mom");
    m->SetTransparent(true);
    // The object flag and IsTransparent follow each call, both on and off.
    EXPECT_TRUE(m->ObjectFlags() & 0x1000);
    EXPECT_TRUE(m->IsTransparent());
    m->SetTransparent(false);
    EXPECT_FALSE(m->ObjectFlags() & 0x1000);
    EXPECT_FALSE(m->IsTransparent());
    // The mesh's switch still reads 1 after the model turned transparency off.
    EXPECT_EQ(m->GetMesh()->Switches().transparentByModel, 1);
}

TEST(Model, FreshModelIsLoadingAndHidden) {
    ModelFixture f;
    Model m;
    // A model with no mesh reads as loading, is invisible, is not skeletal and has object type 3.
    EXPECT_EQ(m.IsLoading(), 1);
    EXPECT_FALSE(static_cast<world::IVisibleObject&>(m).IsVisible());
    EXPECT_EQ(m.IsSkeletal(), 0);
    EXPECT_EQ(m.GetObjectType(), 3);
}

TEST(Model, MissingMeshLogsOnEveryUpdateAndNamesNull) {
    ModelFixture f;
    Model m;
    for (int i = 0; i < 2; ++i) m.Update();
    int lines = 0;
    for (const std::string& line : f.fx.capture.Lines()) lines += line.find("ModelBase[null] mesh ptr is NULL!") != std::string::npos;
    // Each Update logs the null-mesh line again, so two updates give two lines.
    EXPECT_EQ(lines, 2);
    EXPECT_STREQ(m.GetMeshFileName().c_str(), "null");
    // Without a mesh there is nothing to describe, so PreDraw fails.
    EXPECT_FALSE(m.PreDraw());
}

TEST(Model, AtMostFiveLightsAreSwitchedOn) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    world::LightList* lights = f.scene->Lights();
    for (int i = 0; i < 6; ++i) lights->CreateLight(1);
    // Six unbounded lights with their flags cleared, so the model's first Prepare tests each of
    // them.
    lights->ClearLightFlags();
    ModelBase* m = f.Loaded("q.mom");
    m->SetOwnerScene(f.scene);
    ASSERT_TRUE(m->AddMeshFileNow("q.mom"));
    ASSERT_NE(m->GetLightSet(), nullptr) << "lit materials take a light set";
    m->Prepare();
    const std::vector<std::uint8_t>& on = m->GetLightSet()->enabled;
    // Only the first five lights are turned on; the sixth is tested but left off.
    EXPECT_EQ(on, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 0}));
    // A bounded light reaching nothing is re-tested once it moved; the sixth takes its place.
    world::Light* second = lights->GetAt(1);
    // The second light becomes bounded with no volume, so once it is tested again it reaches
    // nothing.
    second->SetUnbounded(false);
    second->SetVolumeShape(world::Light::kNoVolume);
    lights->ClearLightFlags();
    m->Prepare();
    EXPECT_EQ(on, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 0})) << "not moved: kept";
    second->InvalidateTransform();
    m->Prepare();
    // Invalidating the transform counts as a move: the second light is tested again and turned
    // off, and the sixth takes the freed place.
    EXPECT_EQ(on, (std::vector<std::uint8_t>{1, 0, 1, 1, 1, 1}));
    // A volume around the model reaches it; moved far off it does not.
    second->SetVolumeShape(GeoObject::kSphere);
    m->Prepare();
    EXPECT_EQ(on, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1})) << "past five the rest keep their setting";
    // Update applies the new position to the light before Prepare tests it. At 1000 along x the
    // sphere no longer reaches the model.
    second->SetPosition(Vec3{1000.0f, 0.0f, 0.0f});
    second->Update();
    m->Prepare();
    EXPECT_EQ(on, (std::vector<std::uint8_t>{1, 0, 1, 1, 1, 1}));
}

TEST(Model, PreDrawFillsTheDrawDescription) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    ModelBase* m = f.Loaded("q.mom");
    ASSERT_TRUE(m->PreDraw());
    ASSERT_EQ(m->DrawDescription().ranges.size(), 1u);
    // One range for the square: two triangles over four vertices.
    EXPECT_EQ(m->DrawDescription().ranges[0].primitiveCount, 2u);
    EXPECT_EQ(m->DrawDescription().ranges[0].vertexCount, 4u);
    EXPECT_EQ(m->GetTriangleCount(), 2);
}

TEST(Model, DemoMeshesLoadAsTheDemoShowsThem) {
    ModelFixture f;
    f.Add("models\\sample.mom", DemoSampleMesh(false));
    f.Add("models\\sample_anim.mom", DemoSampleMesh(true));
    // The box's folder name is spelled exactly as the loader's fallback looks for it.
    f.Add("defualt_models\\box.mom", DemoDefaultBox());
    ModelBase* sample = f.Loaded("models\\sample.mom");
    EXPECT_EQ(sample->GetSubMeshCount(), 2);
    EXPECT_EQ(sample->GetMesh()->LodCount(), 2);
    EXPECT_EQ(sample->FindSocket("top"), 0);
    EXPECT_EQ(sample->FindSubMesh("glass"), 1);
    Matrix top;
    ASSERT_TRUE(sample->GetSocketWorldMatrix(0, top));
    // The socket named top sits at height 1.2 in world space.
    EXPECT_FLOAT_EQ(top.m[13], 1.2f);
    EXPECT_EQ(sample->GetTriangleCount(), 16) << "the body's 12 and two panes of glass";
    ModelBase* animated = f.Loaded("models\\sample_anim.mom");
    EXPECT_TRUE(animated->HasAnimation(MeshBase::kVertexKeys));
    EXPECT_TRUE(animated->PlayAnimation(0, MeshBase::kVertexKeys, 0.0f, 1));
    ModelBase* box = f.Loaded("defualt_models\\box.mom");
    EXPECT_EQ(box->GetSubMeshCount(), 1);
    Ray down{{0.0f, 5.0f, 0.0f}, {0.0f, -10.0f, 0.0f}};
    float t = 0;
    EXPECT_TRUE(box->IntersectRay(down, nullptr, &t, 0));
    // The ray starts at y = 5 and spans 10 downward, so t = 0.4 meets the box top at y = 5 - 4 =
    // 1.
    EXPECT_FLOAT_EQ(t, 0.4f);
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    // A text shorter than the ending can never end with it.
    if (text.size() < end.size()) return false;
    return strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}
// Every slot of the host's model interface on a plain model of one square (one sub-mesh "body",
// one socket "top", one level of four vertices and two triangles), against its answer.
TEST(Model, EverySlotOfAPlainModelAnswersAsTheHostExpects) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    ModelBase* base = f.Loaded("q.mom");
    IModel* m = base;
    base->SetPosition({1.0f, 2.0f, 3.0f});
    // The model stands at (1, 2, 3) after Update, so world answers differ from local ones (slot 79
    // relies on this).
    base->Update();
    Matrix untouched;
    MatrixIdentity(untouched);
    // Setting 7 in the first element lets unchanged catch any write, even of an identity matrix.
    untouched.m[0] = 7.0f;
    const auto unchanged = [&](const std::function<void(Matrix&)>& call) {
        Matrix out = untouched;
        call(out);
        return std::memcmp(&out, &untouched, sizeof(out)) == 0;
    };
    // Each entry holds the interface slot number, its name and a check. A failing check prints
    // both number and name.
    const std::vector<std::tuple<int, const char*, std::function<bool()>>> slots = {
        {2, "GetStateByte", [&] { return m->GetStateByte() == base->SpaceObject::GetStateByte(); }},
        {4, "LoadAnimationFile", [&] { return !m->LoadAnimationFile("a.ani", 0, nullptr); }},
        {5, "GetSpaceObject", [&] { return m->GetSpaceObject(0) == static_cast<SpaceObject*>(base); }},
        {6, "GetVisibleObject", [&] { return m->GetVisibleObject() == static_cast<world::IVisibleObject*>(base); }},
        {10, "GetAttachedCount", [&] { return m->GetAttachedCount() == 0; }},
        {11, "GetAttachedObject", [&] { return m->GetAttachedObject(0) == nullptr; }},
        {23, "GetShadowPlaneOffset", [&] { return m->GetShadowPlaneOffset() == 0.0f; }},
        {27, "GetShadowMode", [&] { m->SetShadowMode(6); return m->GetShadowMode() == 6; }},
        {30, "GetSubMeshCount", [&] { return m->GetSubMeshCount() == 1; }},
        {31, "GetSubMeshInfo", [&] { return !m->GetSubMeshInfo(-1) && m->GetSubMeshInfo(0); }},
        {32, "FindSubMesh", [&] { return m->FindSubMesh("body") == 0 && m->FindSubMesh("none") == -1; }},
        {33, "IsSubMeshVisible", [&] { return m->IsSubMeshVisible(0); }},
        {36, "HasAnimation", [&] { return !m->HasAnimation(1) && !m->HasAnimation(2) && !m->HasAnimation(3); }},
        {37, "FindAnimation", [&] { return m->FindAnimation("stand", true) == 0xFFFF; }},
        {38, "GetAnimationCount", [&] { return m->GetAnimationCount(1) == 0 && m->GetAnimationCount(2) == 0; }},
        {39, "GetAnimationName", [&] { return m->GetAnimationName(0) == nullptr; }},
        {40, "GetCurrentAnimation", [&] { return m->GetCurrentAnimation(2) == -1 && m->GetCurrentAnimation(3) == -1; }},
        {41, "PlayAnimation", [&] { return !m->PlayAnimation(0, 2, 0.0f, 1); }},
        {42, "PlaySkeletalAnimation", [&] { return !m->PlaySkeletalAnimation(0, -1.0f, 16, 0.0f, 2, 1.0f); }},
        {43, "PlaySplitAnimation", [&] { return m->PlaySplitAnimation(false, 0, 0.0f, 0, 1.0f); }},
        {45, "PlayAnimationGroup", [&] { return !m->PlayAnimationGroup("g", 0.0f); }},
        {46, "PlayAnimationByName", [&] { return !m->PlayAnimationByName("stand", 0.0f, 0); }},
        {47, "PlayAnimationSequence", [&] { return !m->PlayAnimationSequence("s"); }},
        {49, "IsAnimationPlaying", [&] { return !m->IsAnimationPlaying(1) && !m->IsAnimationPlaying(2); }},
        {59, "IsAnimationFinished", [&] { return !m->IsAnimationFinished(2); }},
        {60, "PopAnimationEvent", [&] { return m->PopAnimationEvent() == nullptr; }},
        {62, "GetAnimationEvent", [&] { return m->GetAnimationEvent(0) == nullptr; }},
        {63, "GetAnimationEventCount", [&] { return m->GetAnimationEventCount() == 0; }},
        {64, "GetAnimationExtra", [&] { return m->GetAnimationExtra(0) == nullptr; }},
        {65, "GetBoneCount", [&] { return m->GetBoneCount() == 0; }},
        {66, "GetBonePaletteSize", [&] { return m->GetBonePaletteSize() == 0; }},
        {67, "GetBonePaletteEntry", [&] { return m->GetBonePaletteEntry(0) == 0xFFFF; }},
        {68, "FindBone", [&] { return m->FindBone("root") == 0xFFFF; }},
        {69, "GetBoneParent", [&] { return m->GetBoneParent(0) == 0xFFFF; }},
        {70, "GetBoneName", [&] { return m->GetBoneName(0) == nullptr; }},
        {71, "GetBoneTransform", [&] {
             float p[3] = {7, 7, 7}, r[4] = {7, 7, 7, 7}, s[3] = {7, 7, 7};
             m->GetBoneTransform(0, p, r, s);
             // The model has no bones, so the transform outputs keep their sevens.
             return p[0] == 7 && r[3] == 7 && s[2] == 7;
         }},
        {72, "GetBoneWorldMatrix", [&] {
             bool answer = true;
             // The bone matrix call must return false and leave its output matrix untouched.
             return unchanged([&](Matrix& o) { answer = m->GetBoneWorldMatrix(0, o, 1); }) && !answer;
         }},
        {73, "SampleBone", [&] { return unchanged([&](Matrix& o) { m->SampleBone(0, 0.0f, o); }); }},
        {74, "SampleBoneWorld", [&] { return unchanged([&](Matrix& o) { m->SampleBoneWorld(0, 0.0f, o); }); }},
        {75, "GetSocketCount", [&] { return m->GetSocketCount() == 1; }},
        {76, "FindSocket", [&] { return m->FindSocket("top") == 0 && m->FindSocket("none") == -1; }},
        {77, "GetSocketObjectList", [&] { return m->GetSocketObjectList(0) == &m->GetSocketData(0)->objectFiles; }},
        {78, "GetSocketObject", [&] { return m->GetSocketObject(0, 0) == nullptr; }},
        {79, "GetSocketWorldMatrix", [&] {
             Matrix local, world, expected;
             if (!base->GetSocketMatrix(0, local) || !m->GetSocketWorldMatrix(0, world)) return false;
             MatrixMultiplyPlain(local, base->GetWorldMatrix(), expected);
             // The socket's world matrix is its local matrix times the model's world matrix.
             // Because the model was moved, its translation differs from the local one.
             return std::memcmp(&world, &expected, sizeof(world)) == 0 && world.m[12] != local.m[12];
         }},
        {80, "GetSocket", [&] {
             std::uint32_t sync = 77;
             // No socket object exists, so GetSocket returns null but still writes 0 to the sync
             // output.
             return m->GetSocket(0, &sync) == nullptr && sync == 0;
         }},
        {82, "IsTransparent", [&] { return !m->IsTransparent(); }},
        {83, "IsLoading", [&] { return m->IsLoading() == 0; }},
        {87, "GetSubMeshMaterialSlot", [&] { return m->GetSubMeshMaterialSlot(0) == 0; }},
        {96, "IsAnimationEndPending", [&] { return !m->IsAnimationEndPending(); }},
        {99, "GetSorterType", [&] { m->SetSorterType(2); return m->GetSorterType() == 2; }},
        {100, "IsSequenceFinished", [&] { return !m->IsSequenceFinished(); }},
        {101, "GetMeshFileName", [&] { return EndsWithNoCase(m->GetMeshFileName().c_str(), "q.mom"); }},
        {102, "GetSocketData", [&] { return m->GetSocketData(0) && std::strcmp(m->GetSocketData(0)->name, "top") == 0; }},
        {104, "GetTriangleCount", [&] { return m->GetTriangleCount() == 2; }},
        {106, "GetId", [&] { return m->GetId() == base->SpaceObject::GetId(); }},
        {116, "Reserved116", [&] { return base->Reserved116() == 0; }},
        {117, "GetVertexCount", [&] { return base->GetVertexCount(-1) == 4 && base->GetVertexCount(0) == 4; }},
        {118, "GetPositionData", [&] { return base->GetPositionData(-1) && !base->GetPositionData(1); }},
        {120, "GetColorData", [&] { return base->GetColorData(0) == nullptr; }},
        {121, "GetUVChannelCount", [&] { return base->GetUVChannelCount(0) == 1 && base->GetUVChannelCount(1) == 0; }},
        {123, "GetIndexCount", [&] { return base->GetIndexCount(0) == 6; }},
        {124, "GetIndexData", [&] { return base->GetIndexData(0) && base->GetIndexData(0)[5] == 3; }},
        {133, "IsSkeletal", [&] { return base->IsSkeletal() == 0; }},
    };
    for (const auto& [slot, name, check] : slots) EXPECT_TRUE(check()) << slot << " " << name;
    EXPECT_EQ(base->GetObjectType(), 3);
}

// A play's loop flags: bit 1 keeps the animation's own loop setting, else bit 0 sets it.
TEST(Model, APlaysLoopFlagsSetOrKeepTheLoop) {
    ModelFixture f;
    f.Add("anim.mom", DemoSampleMesh(true));
    IModel* m = f.Loaded("anim.mom");
    for (int kind : {int(MeshBase::kVertexKeys), int(MeshBase::kUv)}) {
        // Kinds the sample mesh lacks are skipped; the check after the loop ensures vertex keys
        // were really tested.
        if (!m->HasAnimation(kind)) continue;
        SCOPED_TRACE(kind);
        m->SetAnimationLoop(false, kind);
        // Flags 2 and 3 have bit 1 set and keep the loop as it was; flags 1 and 0 set it to bit 0.
        m->PlayAnimation(0, kind, 0.0f, 2);
        EXPECT_FALSE(m->IsAnimationLoop(kind)) << "kept";
        m->PlayAnimation(0, kind, 0.0f, 1);
        EXPECT_TRUE(m->IsAnimationLoop(kind));
        m->PlayAnimation(0, kind, 0.0f, 3);
        EXPECT_TRUE(m->IsAnimationLoop(kind)) << "kept";
        m->PlayAnimation(0, kind, 0.0f, 0);
        EXPECT_FALSE(m->IsAnimationLoop(kind));
    }
    EXPECT_TRUE(m->HasAnimation(MeshBase::kVertexKeys));
}

// --- loading ---------------------------------------------------------------------------------------

TEST(ModelLoading, AddedFileTakesTheMeshExtension) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    f.Add("a.b.mom", SquareMesh());
    f.Add("plain", SquareMesh());
    ModelBase* m = f.Loaded("q.mom");
    // a.b.txt loads a.b.mom, so only the last extension is replaced; plain has no extension and
    // loads as given.
    EXPECT_TRUE(m->AddMeshFile("a.b.txt", 0, nullptr));
    EXPECT_TRUE(m->AddMeshFile("plain", 0, nullptr));
    // Three parts: the main mesh and the two added files.
    EXPECT_EQ(m->GetMesh()->GetPartCount(), 3u);
    EXPECT_EQ(m->IsLoading(), 0);
    EXPECT_FALSE(f.Logged("default box"));
    std::string longName(300, 'x');
    // A 300-character name is refused, and no part is added.
    EXPECT_FALSE(m->AddMeshFile(longName.c_str(), 0, nullptr));
    EXPECT_EQ(m->GetMesh()->GetPartCount(), 3u);
}

TEST(ModelLoading, MissingAddedFileFallsBackToTheBoxWithAWarning) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    ModelBase* m = f.Loaded("q.mom");
    Model bare;
    // A model with no main mesh cannot take an added file. It reads -1 and logs why.
    EXPECT_FALSE(bare.AddMeshFileNow("q.mom"));
    EXPECT_EQ(bare.IsLoading(), -1);
    EXPECT_TRUE(f.Logged("Failed to add mesh file q.mom! Main mesh is not loaded!"));

    // The file is missing and no default box exists either, so the add fails and the model reads
    // -1.
    EXPECT_FALSE(m->AddMeshFile("gone.mom", 0, nullptr)) << "no box either";
    EXPECT_EQ(m->IsLoading(), -1);
    EXPECT_TRUE(f.Logged("Failed to add mesh file gone.mom!"));

    f.Add("defualt_models\\box.mom", SquareMesh());
    // Once the box file exists, the missing file is replaced by the box with a warning, giving two
    // parts.
    EXPECT_TRUE(m->AddMeshFile("gone.mom", 0, nullptr));
    EXPECT_EQ(m->IsLoading(), 0);
    EXPECT_EQ(m->GetMesh()->GetPartCount(), 2u);
    EXPECT_TRUE(f.Logged("Mesh file gone.mom not found, the default box is shown instead!"));
}

TEST(ModelLoading, AsyncAddRunsOnTheLoader) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    ModelBase* m = f.Loaded("q.mom");
    std::uint32_t id = 0;
    // Mode 1 queues the add and hands back a nonzero id. The model reads as loading until the
    // loader runs.
    EXPECT_TRUE(m->AddMeshFile("q2.x", 1, &id));
    EXPECT_GT(id, 0u);
    EXPECT_EQ(m->IsLoading(), 1);
    // The file appears only after the request, so the read must happen in the loader. The .x name
    // loads as q2.mom.
    f.Add("q2.mom", SquareMesh());
    f.fx.host().loader->Drain();
    EXPECT_EQ(m->IsLoading(), 0);
    EXPECT_EQ(m->GetMesh()->GetPartCount(), 2u);
}

TEST(ModelLoading, FailedChangeKeepsTheOldMesh) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    ModelBase* m = f.Loaded("q.mom");
    MeshBase* old = m->GetMesh();
    // A failed change keeps the old mesh and logs both old and new names.
    EXPECT_FALSE(m->ChangeMeshFile("none.mom"));
    EXPECT_EQ(m->GetMesh(), old);
    EXPECT_TRUE(f.Logged("Failed to change mesh file: ")) << f.fx.capture.Joined();
    EXPECT_TRUE(f.Logged("q.mom -> none.mom!"));
    Model bare;
    f.fx.capture.Clear();
    // A model with no old mesh fails without logging anything.
    EXPECT_FALSE(bare.ChangeMeshFile("none.mom"));
    EXPECT_FALSE(f.Logged("Failed to change mesh file")) << "silent without an old mesh";
    EXPECT_EQ(bare.GetMesh(), nullptr);
}

TEST(ModelLoading, SharedMeshLivesUntilTheLastModel) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    // Counting from the live meshes already present lets the test check that both models' deletes
    // free the mesh exactly once.
    const int before = MeshBase::LiveCount();
    auto* a = new Model();
    ASSERT_TRUE(a->ChangeMeshFile("q.mom"));
    MeshBase* mesh = a->GetMesh();
    EXPECT_EQ(world::ModelNameMap::Find("q.mom"), mesh);
    auto* b = new Model();
    // CopyFrom shares the source's mesh, adding one reference, and the copy is ready at once.
    b->CopyFrom(a);
    EXPECT_EQ(b->GetMesh(), mesh);
    EXPECT_EQ(mesh->GetRefCount(), 2);
    EXPECT_TRUE(a->SharesMesh() && b->SharesMesh());
    EXPECT_EQ(b->IsLoading(), 0);
    // Copying from the same source again adds no second reference.
    b->CopyFrom(a);
    EXPECT_EQ(mesh->GetRefCount(), 2) << "already sharing";
    Model empty;
    // Copying from a model without a mesh is refused, and b keeps its mesh.
    b->CopyFrom(&empty);
    EXPECT_EQ(b->GetMesh(), mesh) << "a meshless model is refused";
    // The first delete drops one reference. The map entry stays while b still uses the mesh.
    delete static_cast<SpaceObject*>(a);
    EXPECT_EQ(mesh->GetRefCount(), 1);
    EXPECT_EQ(world::ModelNameMap::Find("q.mom"), mesh);
    delete static_cast<SpaceObject*>(b);
    // The last delete frees the mesh and removes the name-map entry.
    EXPECT_EQ(world::ModelNameMap::Find("q.mom"), nullptr);
    EXPECT_EQ(MeshBase::LiveCount(), before);
}

TEST(ModelLoading, NameMapKeepsTheOtherModelsEntry) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    auto* a = new Model();
    auto* b = new Model();
    ASSERT_TRUE(a->ChangeMeshFile("q.mom"));
    ASSERT_TRUE(b->ChangeMeshFile("q.mom"));
    // After two loads of one file, the map holds b's mesh. Deleting a must not remove b's entry.
    EXPECT_EQ(world::ModelNameMap::Find("q.mom"), b->GetMesh());
    delete static_cast<SpaceObject*>(a);
    EXPECT_EQ(world::ModelNameMap::Find("q.mom"), b->GetMesh());
    delete static_cast<SpaceObject*>(b);
    EXPECT_EQ(world::ModelNameMap::Find("q.mom"), nullptr);
}

TEST(ModelLoading, CreationByFileChoosesTheKind) {
    struct Case {
        std::uint16_t type;
        bool loads;
        int skeletal;
    };
    // Mesh type 0 and 2 make plain models, type 1 a skeletal one. All three load.
    const Case cases[] = {{0, true, 0}, {2, true, 0}, {1, true, 1}};
    for (const Case& c : cases) {
        ModelFixture f;
        MeshDesc desc = c.type == 1 ? SkinnedMeshDesc(3, "walk.ani") : SquareMesh(c.type);
        f.Add("k.mom", desc);
        ModelSkeletal* m = world::CreateModelSkeletal();
        f.loose.push_back(m);
        EXPECT_EQ(world::CreateModelForFileEx(m, "k.mom", 0), c.loads) << c.type;
        EXPECT_EQ(m->IsSkeletal(), c.skeletal) << c.type;
        EXPECT_EQ(m->GetMesh() != nullptr, c.loads);
        // The second creation finds the cached data.
        if (c.loads) {
            ModelSkeletal* again = world::CreateModelSkeletal();
            f.loose.push_back(again);
            // The second creation of the same file gets the same kind, this time from the cached
            // data.
            EXPECT_TRUE(world::CreateModelForFile(again, "k.mom"));
            EXPECT_EQ(again->IsSkeletal(), c.skeletal);
        }
    }
}

TEST(ModelLoading, CreationByFileRefusesBadInput) {
    ModelFixture f;
    // Seven bytes are too short for a mesh file, which gives the bad-format line.
    f.files->AddFile("short.mom", std::vector<std::uint8_t>{'R', 'G', 'I', 'M', 0, 0, 3});
    f.Add("q.txt", SquareMesh());
    struct Case {
        const char* name;
        const char* line;
    };
    const std::string longName = std::string(260, 'n') + ".mom";
    // A wrong extension and an empty name are refused silently. A name of 264 characters is
    // refused as too long.
    const Case cases[] = {{"short.mom", "Bad format in mesh file short.mom!"},
                          {"missing.mom", "模型文件 missing.mom 找不到!"},
                          {"q.txt", nullptr},
                          {"", nullptr},
                          {longName.c_str(), "Mesh file name too long"}};
    for (const Case& c : cases) {
        ModelSkeletal* m = world::CreateModelSkeletal();
        f.loose.push_back(m);
        EXPECT_FALSE(world::CreateModelForFileEx(m, c.name, 0)) << c.name;
        EXPECT_EQ(m->GetMesh(), nullptr);
        if (c.line) {
            EXPECT_TRUE(f.Logged(c.line)) << c.line;
        }
    }
}

TEST(ModelLoading, CacheEntryGoesWithTheLastModel) {
    ModelFixture f;
    f.Add("q.mom", SquareMesh());
    world::MeshDataMgr& cache = world::MeshDataMgr::GetInstance();
    // Two models of one file add a single cache entry.
    const std::size_t before = cache.Count();
    {
        Model a, b;
        ASSERT_TRUE(a.ChangeMeshFile("q.mom"));
        ASSERT_TRUE(b.ChangeMeshFile("q.mom"));
        EXPECT_EQ(cache.Count(), before + 1);
        a.Clear();
        // Clearing one model keeps the entry that the other still uses; the entry goes only when
        // both models leave the scope.
        EXPECT_EQ(cache.Count(), before + 1);
    }
    EXPECT_EQ(cache.Count(), before);
}

}  // namespace

// --- loader threads against the drawing thread -----------------------------------------------------

namespace threads {

// Replaces a model's mesh on a loader worker, as the scene's change of a model file does.
class ChangeRecord final : public AsyncData {
public:
    ChangeRecord(ModelBase* model, std::string path) : m_model(model), m_path(std::move(path)) {}
    // The record is never pending, so the loader may run Load at once.
    int IsPending() override { return 0; }
    void Submit() override { Interfaces().asyncLoader->Submit(this); }
    // Load runs on a worker, with the change made through the model's own ChangeMeshFile.
    void Load() override { m_model->ChangeMeshFile(m_path.c_str()); }
    // The record deletes itself once the loader has finished with it.
    void Recycle() override { delete this; }
    // Answers whether this record works on the given object.
    bool RefersTo(const void* object) override { return object == m_model; }

private:
    ModelBase* m_model;
    std::string m_path;
};

struct Outcome {
    // models is the count left at the end; allLoaded holds only if every one finished on a ready
    // mesh; liveAfter counts meshes still alive once the fixture is gone.
    int models = 0;
    bool allLoaded = true;
    int liveAfter = 0;
};

// 8 models made through the loader, then, every 50 frames, each gets an added file and a
// change; at frames 120 and 320 the last model is released right after its requests went
// out. The main thread updates and draws every model under the scene's lock for 500 frames.
Outcome Run(int threads) {
    // The live-mesh count before the fixture lets the run report only meshes it failed to free.
    const int before = MeshBase::LiveCount();
    Outcome out;
    {
        ModelFixture f(threads);
        f.Add("a.mom", SquareMesh());
        f.Add("b.mom", SquareMesh(2));
        f.Add("defualt_models\\box.mom", SquareMesh());
        // Eight models, alternating b.mom for even i and a.mom for odd i.
        for (int i = 0; i < 8; ++i) f.scene->CreateModel(i % 2 ? "a.mom" : "b.mom", 0, 1, nullptr);
        auto* loader = f.fx.host().loader.get();
        for (int frame = 0; frame < 500; ++frame) {
            // Requests go out on frames 20, 70, up to 470: ten rounds.
            if (frame % 50 == 20) {
                std::vector<ModelBase*> models;
                {
                    world::ObjectLockGuard lock(f.scene);
                    for (int i = 0; i < f.scene->GetModelCount(); ++i)
                        models.push_back(static_cast<ModelBase*>(f.scene->GetModel(std::uint32_t(i))));
                }
                for (std::size_t i = 0; i < models.size(); ++i) {
                    // Every third model asks for missing.x, which falls back to the box added
                    // above.
                    models[i]->AddMeshFile(i % 3 ? "a.x" : "missing.x", 1, nullptr);
                    (new ChangeRecord(models[i], i % 2 ? "b.mom" : "a.mom"))->Submit();
                }
                // Releasing the last model at frames 120 and 320 removes two of the eight, leaving
                // 6.
                if ((frame == 120 || frame == 320) && !models.empty()) {
                    EXPECT_TRUE(f.scene->ReleaseObject(models.back()->GetSpaceObject(0), true));
                }
            }
            {
                // Update and draw run under the scene lock, as a frame would, while workers change
                // meshes.
                world::ObjectLockGuard lock(f.scene);
                for (int i = 0; i < f.scene->GetModelCount(); ++i) {
                    auto* m = static_cast<ModelBase*>(f.scene->GetModel(std::uint32_t(i)));
                    m->Update();
                    if (m->PreDraw()) m->DrawParts(0);
                }
            }
            if (threads == 0) {
                // Inline mode runs the queued loads right after each frame.
                loader->Drain();
            } else {
                // The creations end before the first round of changes in both modes, so both
                // release the same models.
                if (frame == 15) {
                    // Waiting at frame 15 lets every creation finish before the first round of
                    // changes at frame 20.
                    loader->WaitIdle();
                    // The host's ask joins what the loads built (this scene runs no frames of
                    // its own), so the changes below find each model whole.
                    for (int i = 0; i < f.scene->GetModelCount(); ++i)
                        static_cast<ModelBase*>(f.scene->GetModel(std::uint32_t(i)))->IsLoading();
                }
                // The short pause gives the workers time to run between frames.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        // The first wait lets the queued loads finish; the asks below may then send more files to
        // the loader. The second drain and wait finish those too.
        loader->WaitIdle();
        // The asks join what the loads built; the files a model asked for while its own load
        // was still to join go to the loader then, and it reads as loading until they land.
        for (int i = 0; i < f.scene->GetModelCount(); ++i)
            static_cast<ModelBase*>(f.scene->GetModel(std::uint32_t(i)))->IsLoading();
        if (threads == 0) loader->Drain();
        loader->WaitIdle();
        out.models = f.scene->GetModelCount();
        for (int i = 0; i < out.models; ++i) {
            auto* m = static_cast<ModelBase*>(f.scene->GetModel(std::uint32_t(i)));
            // A model counts as loaded only if it is not loading, has a mesh and that mesh is
            // ready.
            out.allLoaded = out.allLoaded && m->IsLoading() == 0 && m->GetMesh() && m->GetMesh()->Ready();
        }
    }
    // Zero means every mesh made during the run was destroyed.
    out.liveAfter = MeshBase::LiveCount() - before;
    return out;
}

}  // namespace threads

TEST(ModelLoadThread, LoaderWorkersChangeModelsWhileTheSceneDraws) {
    const threads::Outcome inlineRun = threads::Run(0);
    const threads::Outcome threaded = threads::Run(2);
    // Both modes must end with the same six models, all loaded, and no mesh left alive.
    EXPECT_EQ(inlineRun.models, 6);
    EXPECT_EQ(threaded.models, inlineRun.models);
    EXPECT_TRUE(inlineRun.allLoaded);
    EXPECT_TRUE(threaded.allLoaded);
    EXPECT_EQ(inlineRun.liveAfter, 0) << "every mesh destroyed, once";
    EXPECT_EQ(threaded.liveAfter, 0);
}

// The scene's thread holds the object lock (as a frame or a release does) and destroys a model
// whose added file a worker is loading: the worker, waiting for that lock, gives up, so the
// wait for the worker ends.
TEST(ModelLoadThread, ClearUnderTheSceneLockDoesNotWaitForever) {
    // Four rounds with pauses of 0, 5, 10 and 15 ms delete the model at different points of the
    // worker's load. The delete happens while the lock is still held.
    const int before = MeshBase::LiveCount();
    {
        ModelFixture f(1);
        f.Add("q.mom", SquareMesh());
        for (int round = 0; round < 4; ++round) {
            auto* m = new Model();
            m->SetOwnerScene(f.scene);
            ASSERT_TRUE(m->ChangeMeshFile("q.mom"));
            world::ObjectLockGuard lock(f.scene);
            ASSERT_TRUE(m->AddMeshFile("q.mom", 1, nullptr));
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
            delete static_cast<SpaceObject*>(m);
        }
        // The wait returns only if every worker gave up on its deleted model.
        f.fx.host().loader->WaitIdle();
    }
    // Every mesh made, including the ones given up on, was destroyed.
    EXPECT_EQ(MeshBase::LiveCount(), before);
}
