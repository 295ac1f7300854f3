#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/TestWatchdog.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "tests/world/skeleton/SkelMeshSupport.h"
#include "platform/host/RecordingSkinBuffer.h"
#include "world/core/Camera.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/track/TrackSampled.h"
#include "world/core/track/TransformKey.h"
#include "world/mesh/ModelBase.h"
#include "world/skeleton/MeshSkeletal.h"
#include "world/mesh/MeshSegment.h"
#include "world/mesh/MeshVertexBuffer.h"
#include "world/mesh/MeshVertexData.h"
#include "world/mesh/SubMesh.h"
#include "world/skeleton/MeshSkelSegment.h"
#include "world/skeleton/ModelSkeletal.h"
#include "world/skeleton/SkelAnimsDataMgr.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::ModelSkeletal;

struct Figure {
    explicit Figure(int threads = 0) : fx(threads) {
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        files->AddFile("walk.ani", WriteSkelAnimFile(MakeSkelAnimFile(0x40003, 3, 2)));
        files->AddFile("wave.ani", WriteSkelAnimFile(MakeSkelAnimFile(0x40003, 3, 1)));
        files->AddFile("body.mom", WriteMom(SkinnedMeshDesc(3, "walk.ani")));
        FrameTimeControl::Instance().SetFrameRate(1000);
        FrameTimeControl::Instance().SetSpeed(10.0f);
        model = world::CreateModelSkeletal();
    }
    ~Figure() {
        delete static_cast<world::SpaceObject*>(model);
        FrameTimeControl::Instance().Reset();
    }
    WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
    ModelSkeletal* model = nullptr;
};

TEST(ModelSkeletal, ATypeOneFileMakesASkeletalModelThatPlaysAndMovesItsBones) {
    Figure f;
    ASSERT_TRUE(world::CreateModelForFile(f.model, "body.mom")) << f.fx.capture.Joined();
    ASSERT_EQ(f.model->IsSkeletal(), 1);
    ASSERT_NE(f.model->GetSkeletalMesh(), nullptr);
    EXPECT_EQ(f.model->GetBoneCount(), 3);
    EXPECT_EQ(f.model->FindBone("Bone2"), 2);
    EXPECT_EQ(f.model->GetBoneParent(2), 1);
    EXPECT_EQ(f.model->GetBoneParent(0), 0xFFFF);
    EXPECT_STREQ(f.model->GetBoneName(1), "Bone1");
    EXPECT_EQ(f.model->FindAnimation("anim1", false), 1);
    EXPECT_TRUE(f.model->LoadAnimationFile("wave.ani", 0, nullptr));
    EXPECT_EQ(f.model->GetAnimationCount(MeshBase::kSkeletal), 3);
    EXPECT_STREQ(f.model->GetAnimationName(2), "anim0");
    ASSERT_TRUE(f.model->PlayAnimationByName("anim1", -1.0f, 0));
    Matrix placed = MatrixIdentity();
    placed.m[12] = 5.0f;
    f.model->SetLocalMatrix(placed);
    for (int i = 0; i < 5; ++i) f.model->Update();
    // Spaces: skeleton, world = skeleton x world, and parent space for an object without
    // parent is the world.
    Matrix skeleton, worldSpace, parentSpace;
    ASSERT_TRUE(f.model->GetBoneWorldMatrix(2, skeleton, 2));
    ASSERT_TRUE(f.model->GetBoneWorldMatrix(2, worldSpace, 1));
    ASSERT_TRUE(f.model->GetBoneWorldMatrix(2, parentSpace, 0));
    EXPECT_NEAR(worldSpace.m[12], skeleton.m[12] + 5.0f, 1e-4f);
    EXPECT_EQ(worldSpace, parentSpace);
    EXPECT_FALSE(f.model->GetBoneWorldMatrix(3, skeleton, 2));
    // A non-looping clip ends: the end is pending until acknowledged.
    EXPECT_FALSE(f.model->IsAnimationEndPending());
    for (int i = 0; i < 40; ++i) f.model->Update();
    EXPECT_TRUE(f.model->IsAnimationEndPending());
    f.model->AcknowledgeSkeletalState();
    EXPECT_FALSE(f.model->IsAnimationEndPending());
}

TEST(ModelSkeletal, LoadingWithoutAMeshFailsWithItsMessage) {
    Figure f;
    EXPECT_EQ(f.model->LoadAnimationFileNow("walk.ani"), -1);
    EXPECT_TRUE(f.fx.capture.Contains("Failed to load animation file walk.ani! Main mesh is not loaded!"));
    EXPECT_EQ(f.model->IsLoading(), -1);
}

TEST(ModelSkeletal, FreezeAtTimePosesOnceAndStopsAnimating) {
    Figure f;
    ASSERT_TRUE(world::CreateModelForFile(f.model, "body.mom"));
    ASSERT_TRUE(f.model->PlaySkeletalAnimation(0, -1.0f, 16, -1.0f, 1, 1.0f));
    f.model->FreezeAtTime(0.15f);
    f.model->Update();
    const float frozen = f.model->GetAnimationTime(MeshBase::kSkeletal);
    EXPECT_NEAR(frozen, 160.0f, 1e-3f) << "posed at 150 ms, then one step";
    for (int i = 0; i < 5; ++i) f.model->Update();
    EXPECT_EQ(f.model->GetAnimationTime(MeshBase::kSkeletal), frozen);
}

// A part hidden while the figure moved and shown again once the figure stands frozen, and a
// level of detail taken then, are drawn in the pose the figure stands in, not in the one the
// part was hidden in nor in the bind pose.
TEST(ModelSkeletal, APartShownOrALevelTakenOnAFrozenFigureTakesItsPose) {
    Figure f;
    MeshDesc body = SkinnedMeshDesc(3, "walk.ani", 12, 2);
    body.subMeshes.push_back(body.subMeshes[0]);
    body.lods.clear();
    for (int level = 0; level < 2; ++level) {
        LodDesc lod = MakeLod({6, 6}, {2, 2}, 1, true, 1, level + 1, true, 3);
        lod.boneIndices.clear();
        lod.weights.clear();
        for (std::uint32_t v = 0; v < 12; ++v) {
            lod.boneIndices.insert(lod.boneIndices.end(), {std::uint8_t(v % 3), std::uint8_t((v + 1) % 3), 255, 255});
            lod.weights.insert(lod.weights.end(), {0.6f, 0.4f, 0.0f, 0.0f});
        }
        body.lods.push_back(lod);
    }
    f.files->AddFile("two.mom", WriteMom(body));
    TestScene* scene = f.fx.NewScene();
    world::Camera* camera = scene->CreateCamera(true);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->SetPosition(Vec3{0, 0, -20});
    auto* model = dynamic_cast<ModelSkeletal*>(scene->CreateModel("two.mom", 0, 0, nullptr));
    ASSERT_NE(model, nullptr) << f.fx.capture.Joined();
    MeshSkeletal& mesh = *model->GetSkeletalMesh();
    auto& segment = static_cast<MeshSkelSegment&>(*mesh.GetPart(0));
    ASSERT_TRUE(model->PlaySkeletalAnimation(0, -1.0f, 16, -1.0f, 1, 1.0f));
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            scene->Update();
            scene->Render();
        }
    };
    // What the buffer holds for every part, against the parts skinned afresh in that pose.
    const auto expectDrawnInThePose = [&](const char* what) {
        const MeshVertexBuffer& buffer = *mesh.GetCurrentVertexBuffer();
        std::vector<std::vector<Vec3>> drawn;
        for (std::uint32_t s = 0; s < 2; ++s) {
            const MeshVertexBuffer::Range& range = buffer.Ranges()[std::size_t(mesh.GetSubMesh(s)->BufferRange())];
            drawn.emplace_back(range.vertexCount);
            for (std::uint32_t v = 0; v < range.vertexCount; ++v)
                std::memcpy(&drawn[s][v], buffer.PositionNormalBuffer()->Bytes() + (range.firstVertex + v) * MeshVertexBuffer::kPositionNormalStride, 12);
        }
        segment.SkinFromLod();
        for (std::uint32_t s = 0; s < 2; ++s) {
            const std::uint32_t first = segment.Lod()->ranges[s].firstVertex;
            for (std::uint32_t v = 0; v < drawn[s].size(); ++v)
                EXPECT_LT(Vec3Length(drawn[s][v] - segment.Positions()[first + v]), 1e-4f) << what << " part " << s << " vertex " << v;
        }
    };
    frames(3);
    const Vec3 before = segment.Positions()[0];
    ASSERT_TRUE(model->SetSubMeshVisible(1, false));
    frames(5);
    model->FreezeAtTime(0.15f);
    frames(2);
    ASSERT_TRUE(model->SetSubMeshVisible(1, true));
    frames(2);
    ASSERT_GT(Vec3Length(segment.Positions()[0] - before), 1e-3f) << "the figure moved";
    expectDrawnInThePose("shown");
    model->SetLod(1, 1, 0);
    frames(2);
    ASSERT_EQ(segment.LodIndex(), 1u);
    expectDrawnInThePose("second level");
}

TEST(ModelSkeletal, AnimationLoadThreadLoadsWhileTheModelUpdates) {
    Figure f(2);
    ASSERT_TRUE(world::CreateModelForFile(f.model, "body.mom"));
    ASSERT_TRUE(f.model->PlaySkeletalAnimation(0, -1.0f, 16, -1.0f, 1, 1.0f));
    std::uint32_t id = 0;
    ASSERT_TRUE(f.model->LoadAnimationFile("wave.ani", 1, &id));
    for (int i = 0; i < 2000 && f.model->IsLoading() == 1; ++i) {
        f.model->Update();
        std::this_thread::yield();
    }
    f.fx.host().loader->WaitIdle();
    EXPECT_EQ(f.model->IsLoading(), 0);
    EXPECT_EQ(f.model->GetAnimationCount(MeshBase::kSkeletal), 3);
    f.model->Update();
}

// Loader threads load animations and materials into a model whose mesh the caller keeps
// replacing: each load holds the mesh it started with, so none reads a destroyed one.
TEST(ModelSkeletal, LoadsThreadRaceMeshChanges) {
    Figure f(2);
    ASSERT_TRUE(world::CreateModelForFile(f.model, "body.mom"));
    world::ModelSkeletal* copy = world::CreateModelSkeletal();
    for (int round = 0; round < 30; ++round) {
        EXPECT_TRUE(f.model->LoadAnimationFile("wave.ani", 1, nullptr));
        f.model->LoadMaterialFile("none.mtl", 1, nullptr);
        EXPECT_TRUE(f.model->ChangeMeshFile("body.mom"));
        copy->CopyFrom(f.model);
        f.model->Update();
    }
    f.fx.host().loader->WaitIdle();
    EXPECT_NE(f.model->GetSkeletalMesh(), nullptr);
    delete static_cast<world::SpaceObject*>(copy);
}

// Two loader threads run a model's animation and extra-mesh loads while the caller asks for
// more: a record whose load has run is done, whatever another load of the same model does to
// the model's loading state at that moment (the loader polls a pending record until it is not,
// and a record that stayed pending would hold its loader thread for ever); and two loads that
// publish into the same model, which has no scene to lock, take turns.
TEST(ModelSkeletal, FileLoadsOnTwoThreadsAllFinish) {
    SetTestTimeLimit(60);
    Figure f(2);
    ASSERT_TRUE(world::CreateModelForFile(f.model, "body.mom"));
    constexpr int kRounds = 1500;
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_TRUE(f.model->LoadAnimationFile(round % 2 ? "wave.ani" : "walk.ani", 1, nullptr));
        EXPECT_TRUE(f.model->AddMeshFile("body.mom", 1, nullptr));
    }
    f.fx.host().loader->WaitIdle();
    EXPECT_EQ(f.fx.host().loader->Recycled(), f.fx.host().loader->Submitted());
    EXPECT_EQ(f.model->IsLoading(), 0);
}

// Models with no scene share a mesh: loader threads holding the copy's mesh for material
// loads race the caller handing the copy a new mesh, which drops the last reference to the old
// one, so that reference may go between a loader reading the mesh and taking its own. The host
// deletes what is given back (a use after the last release shows as one, and releases never
// pile up), and the loaders keep pace with the rounds, a few calls ahead at most, so the test
// does the same work in a fast build as in a slow one.
TEST(ModelSkeletal, MeshHoldThreadRacesTheLastRelease) {
    Figure f;
    f.fx.host().renderer.SetKeepReleased(false);
    ASSERT_TRUE(world::CreateModelForFile(f.model, "body.mom"));
    world::ModelSkeletal* copy = world::CreateModelSkeletal();
    copy->CopyFrom(f.model);
    constexpr int kRounds = 2000, kAhead = 4;
    std::atomic<int> round{0};
    std::vector<std::thread> loaders;
    for (int i = 0; i < 2; ++i)
        loaders.emplace_back([&] {
            for (int call = 0; call < 2 * kRounds;) {
                const int now = round.load();
                if (now >= kRounds) break;
                if (call >= 2 * now + kAhead) {
                    std::this_thread::yield();
                    continue;
                }
                copy->LoadMaterialFileNow("none.mtl");
                ++call;
            }
        });
    bool changed = true;
    for (; changed && round.load() < kRounds; ++round) {
        // The copy keeps the only reference to the mesh the model had.
        changed = f.model->ChangeMeshFile("body.mom");
        copy->CopyFrom(f.model);
    }
    round = kRounds;
    for (std::thread& t : loaders) t.join();
    EXPECT_TRUE(changed);
    EXPECT_EQ(copy->GetMesh(), f.model->GetMesh());
    delete static_cast<world::SpaceObject*>(copy);
}

// Two models of one file built on two loader threads while a third model of it updates: the
// shared skeleton's socket records are written once, before any model reads them.
TEST(ModelSkeletal, SharedSocketsThreadBuildOnce) {
    Figure f(2);
    MeshDesc mesh = SkinnedMeshDesc(3, "walk.ani");
    SocketDesc socket;
    socket.name = "hand";
    socket.boneName = "Bone2";
    socket.boneIndex = 2;
    socket.animationName = "anim1";
    socket.startTime = 5.0f;
    mesh.sockets = {socket};
    f.files->AddFile("armed.mom", WriteMom(mesh));
    ASSERT_TRUE(world::CreateModelForFile(f.model, "armed.mom"));
    ASSERT_TRUE(f.model->PlaySkeletalAnimation(0, -1.0f, 16, -1.0f, 1, 1.0f));
    for (int round = 0; round < 10; ++round) {
        world::ModelSkeletal* a = world::CreateModelSkeletal();
        world::ModelSkeletal* b = world::CreateModelSkeletal();
        std::thread ta([&] { world::CreateModelForFile(a, "armed.mom"); });
        std::thread tb([&] { world::CreateModelForFile(b, "armed.mom"); });
        for (int i = 0; i < 50; ++i) {
            f.model->Update();
            Matrix m;
            f.model->GetSocketMatrix(0, m);
        }
        ta.join();
        tb.join();
        EXPECT_EQ(a->GetSocketCount(), 1);
        EXPECT_EQ(b->GetSocketCount(), 1);
        delete static_cast<world::SpaceObject*>(a);
        delete static_cast<world::SpaceObject*>(b);
    }
}

// A figure whose "stride" animation moves the object through its own key track, with a
// group and sequences in the companion, and a socket whose attachment waits for "stride".
struct Rigged : Figure {
    Rigged() : Figure() {
        SkelAnimFileDesc file = MakeSkelAnimFile(0x40003, 3, 3);
        file.records[0].name = "stride";
        file.records[0].hasPivotTrack = true;
        file.records[0].pivotTrack.times = {0, 100};
        TrackChannelDesc ch;
        ch.positions = {0, 0, 0, 1, 0, 0};
        ch.rotations = {0, 0, 0, 1, 0, 0, 0, 1};
        ch.scales.assign(6, 1.0f);
        file.records[0].pivotTrack.channels = {ch};
        // "long": 800 ms, plays once.
        SkelAnimRecordDesc longer = MakeSkelAnimRecord("long", 9, 3, 5);
        longer.transitions = file.records[1].transitions;
        longer.loop = 0;
        file.records[1] = longer;
        file.records[2].name = "short";
        file.records[2].loop = 0;
        files->AddFile("rig.ani", WriteSkelAnimFile(file));
        AgsDesc ags;
        ags.groups = {{"both", {{"stride", {}}, {"long", {{"Priority", "1"}}}}}, {"hollow", {{"nothing", {}}}}};
        ags.sequences = {
            {"timed", {{"stride", {{"Duration", "30"}}}, {"short", {{"Duration", "-0.0002"}}}}},
            {"edge", {{"stride", {{"Duration", "-0.0001"}}}, {"long", {{"Duration", "1000"}}}}},
            {"dud", {{"hollow", {{"IsGroup", "1"}}}}},
            {"looped", {{"stride", {{"Duration", "-0.0002"}}}, {"short", {}}}},
            {"empty", {{"nope", {}}}},
        };
        files->AddFile("rig.ags", WriteAgs(ags));
        MeshDesc mesh = SkinnedMeshDesc(3, "rig.ani");
        SocketDesc socket;
        socket.name = "hand";
        socket.boneName = "Bone2";
        socket.boneIndex = 2;
        socket.animationName = "long";
        socket.startTime = 500.0f;
        socket.objectFile = "sword.mom";  // the animation is stored with an object
        mesh.sockets = {socket};
        files->AddFile("rig.mom", WriteMom(mesh));
        EXPECT_TRUE(world::CreateModelForFile(model, "rig.mom")) << fx.capture.Joined();
    }
};

TEST(ModelSkeletal, AnAnimationWithAKeyTrackDrivesTheObjectAndRefusesOtherTracks) {
    Rigged f;
    ModelSkeletal* m = f.model;
    ASSERT_NE(m->GetAnimationTrack(0), nullptr) << "stride carries a key track";
    EXPECT_EQ(m->GetAnimationTrack(1), nullptr);
    EXPECT_EQ(m->GetAnimationTrack(3), nullptr) << "past the animations";
    EXPECT_EQ(m->GetAnimationTrack(-1), nullptr);
    // A track of the caller's, bound while no animation drives the object.
    world::TrackSampled* own = new world::TrackSampled();
    ASSERT_TRUE(m->BindTrack(own, 0.0f, true, 3, 0.0f));
    EXPECT_EQ(m->GetTrack(), own);
    ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
    EXPECT_EQ(m->GetTrack(), nullptr) << "stride drives the object now";
    EXPECT_EQ(m->GetBoundTrack(), m->GetAnimationTrack(0));
    EXPECT_FALSE(m->BindTrack(own, 0.0f, true, 3, 0.0f));
    EXPECT_TRUE(f.fx.capture.Contains(
        "rig.mom!It already has a track assigned by current animation stride."))
        << f.fx.capture.Joined();
    EXPECT_EQ(m->UnbindTrack(0.0f), nullptr);
    EXPECT_TRUE(f.fx.capture.Contains(
        "rig.mom!It's track is assigned by current animation stride."));
    for (int i = 0; i < 5; ++i) m->Update();
    Matrix local;
    m->GetLocalMatrix(local);
    EXPECT_NEAR(local.m[12], 0.5f, 1e-3f) << "50 ms into a 100 ms move by 1";
    // Posing the animation poses the object at once.
    ASSERT_TRUE(m->SetAnimationTime(80.0f, MeshBase::kSkeletal));
    m->GetLocalMatrix(local);
    EXPECT_NEAR(local.m[12], 0.8f, 1e-3f);
    // An animation without a key track lets the object go; the caller may bind again.
    ASSERT_TRUE(m->PlaySkeletalAnimation(1, 0.0f, 16, -1.0f, 1, 1.0f));
    EXPECT_EQ(m->GetBoundTrack(), nullptr);
    EXPECT_TRUE(m->BindTrack(own, 0.0f, true, 3, 0.0f));
    EXPECT_TRUE(m->UnbindTrack(0.0f) == own);
    delete own;
}

// Freezing poses the animation as posing it does: the object its key track carries stands at
// the frozen time at once, and stays with the skeleton after the freezing update.
TEST(ModelSkeletal, FreezingPosesTheObjectTheAnimationCarries) {
    Rigged f;
    world::IModel* m = f.model;
    ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
    for (int i = 0; i < 2; ++i) f.model->Update();
    m->FreezeAtTime(0.08f);
    Matrix local;
    f.model->GetLocalMatrix(local);
    EXPECT_NEAR(local.m[12], 0.8f, 1e-3f) << "80 ms into a 100 ms move by 1";
    for (int i = 0; i < 4; ++i) f.model->Update();
    f.model->GetLocalMatrix(local);
    EXPECT_NEAR(local.m[12], m->GetAnimationTime(MeshBase::kSkeletal) / 100.0f, 1e-3f);
}

TEST(ModelSkeletal, GroupsAndSequencesPlayByNameWithTheirErrors) {
    Rigged f;
    ModelSkeletal* m = f.model;
    EXPECT_FALSE(m->PlayAnimationGroup("none", 0.0f));
    EXPECT_TRUE(f.fx.capture.Contains("No animation group named none!"));
    EXPECT_TRUE(m->PlayAnimationGroup("both", 0.0f));
    EXPECT_EQ(m->GetBoundTrack(), m->GetAnimationTrack(0)) << "the group's current animation is stride";
    struct Case {
        const char* name;
        bool started;
        const char* error;
    };
    const Case errors[] = {{"none", false, "No animation sequence named none!"},
                           {"empty", false, "Failed to play animation sequence empty! No animations in this sequence!"},
                           {"dud", false, nullptr}};
    for (const Case& c : errors) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m->PlayAnimationSequence(c.name), c.started);
        if (c.error) {
            EXPECT_TRUE(f.fx.capture.Contains(c.error)) << f.fx.capture.Joined();
        }
    }
    // Every item of "dud" failed: the sequence ended at once and says so at the next update.
    EXPECT_FALSE(m->IsSequenceFinished());
    m->Update();
    EXPECT_TRUE(m->IsSequenceFinished());
    m->Update();
    EXPECT_FALSE(m->IsSequenceFinished()) << "cleared while none runs";

    // "timed": stride for 30 ms, then "short" (300 ms, -0.0002) until it has finished.
    ASSERT_TRUE(m->PlayAnimationSequence("timed"));
    EXPECT_EQ(m->GetCurrentAnimation(MeshBase::kSkeletal), 0);
    int updates = 0;
    while (m->GetCurrentAnimation(MeshBase::kSkeletal) == 0 && updates < 100) m->Update(), ++updates;
    EXPECT_EQ(updates, 3) << "10 ms frames";
    EXPECT_EQ(m->GetCurrentAnimation(MeshBase::kSkeletal), 2);
    EXPECT_EQ(m->SequenceItem(), 1);
    while (!m->IsSequenceFinished() && updates < 200) m->Update(), ++updates;
    EXPECT_TRUE(m->IsSequenceFinished());
    EXPECT_GE(updates, 3 + 30) << "short ran its 300 ms";
    EXPECT_FALSE(m->SequencePlaying());

    // "edge": a duration of exactly -0.0001 is timed, ending at the first update.
    ASSERT_TRUE(m->PlayAnimationSequence("edge"));
    m->Update();
    EXPECT_EQ(m->GetCurrentAnimation(MeshBase::kSkeletal), 1);
    // A direct play ends the sequence.
    ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
    EXPECT_FALSE(m->SequencePlaying());
}

TEST(ModelSkeletal, BoneBoundChildrenFollowTheirBoneAndARefusedChildLeavesNoEntry) {
    Rigged f;
    ModelSkeletal* m = f.model;
    auto* child = new world::Model();
    Matrix offset = MatrixIdentity();
    offset.m[13] = 1.0f;
    EXPECT_FALSE(m->BindChildToBone(child, 3, &offset, 0)) << "bone = count";
    EXPECT_FALSE(m->BindChildToBone(m, 1, &offset, 0)) << "a model cannot hold itself";
    EXPECT_EQ(m->GetAttachedCount(), 0);
    EXPECT_EQ(m->GetChildCount(), 0);
    Matrix placed = MatrixIdentity();
    placed.m[12] = 5.0f;
    m->SetLocalMatrix(placed);
    ASSERT_TRUE(m->BindChildToBone(child, 2, &offset, 0));
    EXPECT_EQ(m->GetAttachedCount(), 1);
    ASSERT_TRUE(m->PlaySkeletalAnimation(1, 0.0f, 16, -1.0f, 1, 1.0f));
    for (int i = 0; i < 7; ++i) m->Update();
    Matrix bone, expected;
    for (int space : {2, 1, 0}) {
        SCOPED_TRACE(space);
        ASSERT_TRUE(m->GetBoneWorldMatrix(2, bone, space));
        MatrixMultiplyFast(offset, bone, expected);
        Matrix actual;
        if (space == 2) child->GetLocalMatrix(actual);
        else actual = child->GetWorldMatrix();
        EXPECT_LT(test::MatrixError(actual, expected), 1e-4) << "the child stands at offset x bone";
    }
    EXPECT_FALSE(m->UnbindSocketChildren(3, true, 0));
    EXPECT_TRUE(m->UnbindSocketChildren(1, true, 0));
    EXPECT_EQ(m->GetAttachedCount(), 1) << "bound to bone 2";
    EXPECT_TRUE(m->UnbindSocketChildren(2, true, 0));
    EXPECT_EQ(m->GetAttachedCount(), 0);
    EXPECT_EQ(m->GetChildCount(), 0);
    delete child;
}

TEST(ModelSkeletal, ASocketAttachmentWaitsForItsAnimationsStartTime) {
    Rigged f;
    FrameTimeControl::Instance().SetFrameRate(30);
    FrameTimeControl::Instance().SetSpeed(1.0f);
    const float frame = float(GetFrameMilliseconds());
    ModelSkeletal* m = f.model;
    auto* attachment = new world::Model();
    ASSERT_TRUE(m->BindAttachmentToSocket(attachment, 0, 0, false, 0));
    attachment->SetHideFlags(true, 2, true);
    struct Step {
        const char* label;
        int animation;
        float before;  // posed here, then one update
        bool hidden;
    };
    const Step steps[] = {
        {"another animation", 0, 477.0f, true},
        {"jump over the start", 1, 600.0f - frame, true},
        {"not yet", 1, 300.0f, true},
        {"passed during the frame", 1, 510.0f - frame, false},
        {"stays shown", 1, 700.0f - frame, false},
        {"another animation hides it", 0, 100.0f, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        if (m->GetCurrentAnimation(MeshBase::kSkeletal) != s.animation) {
            ASSERT_TRUE(m->PlaySkeletalAnimation(s.animation, 0.0f, 16, -1.0f, 1, 1.0f));
        }
        ASSERT_TRUE(m->SetAnimationTime(s.before, MeshBase::kSkeletal));
        m->Update();
        EXPECT_EQ(attachment->HasHideFlags(2), s.hidden) << m->GetAnimationTime(MeshBase::kSkeletal);
    }
    // Shown, it stands at the socket, which follows its bone.
    ASSERT_TRUE(m->PlaySkeletalAnimation(1, 0.0f, 16, -1.0f, 1, 1.0f));
    ASSERT_TRUE(m->SetAnimationTime(510.0f - frame, MeshBase::kSkeletal));
    m->Update();
    ASSERT_FALSE(attachment->HasHideFlags(2));
    Matrix bone, placed;
    ASSERT_TRUE(m->GetBoneWorldMatrix(2, bone, 2));
    attachment->GetLocalMatrix(placed);
    EXPECT_LT(test::MatrixError(placed, bone), 1e-5);
    EXPECT_TRUE(m->UnbindAttachmentFromSocket(attachment, false));
    delete attachment;
}

TEST(ModelSkeletal, TheShadowStaysUnderItsBoneAndAFailedChangeKeepsTheMesh) {
    struct Case {
        int bone;
        std::uint16_t kept;
    };
    for (const Case& c : {Case{3, 255}, Case{1, 1}}) {
        SCOPED_TRACE(c.bone);
        Rigged g;
        ASSERT_TRUE(g.model->CreateShadow(c.bone, nullptr));
        EXPECT_EQ(g.model->ShadowBone(), c.kept);
        // A decal made already stays as it is.
        ASSERT_TRUE(g.model->CreateShadow(2, nullptr));
        EXPECT_EQ(g.model->ShadowBone(), c.kept);
    }
    Rigged f;
    ModelSkeletal* m = f.model;
    ASSERT_TRUE(m->PlaySkeletalAnimation(1, 0.0f, 16, -1.0f, 1, 1.0f));
    MeshBase* before = m->GetMesh();
    EXPECT_FALSE(m->ChangeMeshFile("missing.mom"));
    EXPECT_EQ(m->GetMesh(), before);
    EXPECT_EQ(m->GetSkeletalMesh(), before);
    EXPECT_FALSE(m->UpdateEnabled()) << "no update until a change succeeds";
    EXPECT_TRUE(m->ChangeMeshFile("rig.mom"));
    EXPECT_TRUE(m->UpdateEnabled());
    m->Update();
    EXPECT_NE(m->GetAnimationTrack(0), nullptr) << "tracks rebuilt for the new mesh";
    // A copy shares the mesh and gets tracks of its own.
    ModelSkeletal* copy = world::CreateModelSkeletal();
    copy->CopyFrom(m);
    EXPECT_EQ(copy->GetMesh(), m->GetMesh());
    ASSERT_NE(copy->GetAnimationTrack(0), nullptr);
    EXPECT_NE(copy->GetAnimationTrack(0), m->GetAnimationTrack(0));
    delete static_cast<world::SpaceObject*>(copy);
}


// "stride" moves the object 1 along x in 100 ms, "glide" 1 along z, "still" not at all; both
// key tracks may continue one another (0x800). A stride-glide switch cross-fades 200 ms (type 3).
struct Tracked : Figure {
    Tracked() : Figure() {
        SkelAnimFileDesc file = MakeSkelAnimFile(0x40003, 3, 3);
        const char* names[] = {"stride", "glide", "still"};
        for (int i = 0; i < 3; ++i) {
            SkelAnimRecordDesc& r = file.records[std::size_t(i)];
            r.name = names[i];
            for (SkelTransitionDesc& t : r.transitions) t = {0, 0.0f, 1};
            if (i == 2) continue;
            r.hasPivotTrack = true;
            r.pivotTrack.channelFlags = 0x800;
            r.pivotTrack.times = {0, 100};
            TrackChannelDesc ch;
            ch.positions = {0, 0, 0, i == 0 ? 1.0f : 0.0f, 0, i == 1 ? 1.0f : 0.0f};
            ch.rotations = {0, 0, 0, 1, 0, 0, 0, 1};
            ch.scales.assign(6, 1.0f);
            r.pivotTrack.channels = {ch};
            r.transitions[std::size_t(1 - i)] = {3, 200.0f, 1};
        }
        file.records[0].events = {{0, "step"}, {2, "land"}};
        files->AddFile("tracked.ani", WriteSkelAnimFile(file));
        files->AddFile("tracked.mom", WriteMom(SkinnedMeshDesc(3, "tracked.ani")));
        EXPECT_TRUE(world::CreateModelForFile(model, "tracked.mom")) << fx.capture.Joined();
    }
    Vec3 Where() {
        Matrix local;
        model->GetLocalMatrix(local);
        return local.Row(3);
    }
};

TEST(ModelSkeletal, TheObjectCrossFadesOnTheSkeletonsTimer) {
    Tracked f;
    ModelSkeletal* m = f.model;
    MeshSkeletal* mesh = m->GetSkeletalMesh();
    ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
    for (int i = 0; i < 3; ++i) m->Update();
    // The caller's 400 ms stretch the skeleton's fade past the table's 200 ms: the object's
    // fade lasts as long, blending at the skeleton's factor in every update. (Started at 0,
    // glide does not continue stride's motion but fades in.)
    ASSERT_TRUE(m->PlaySkeletalAnimation(1, 400.0f, 16, 0.0f, 1, 1.0f));
    world::TrackSampled* stride = m->GetAnimationTrack(0);
    world::TrackSampled* glide = m->GetAnimationTrack(1);
    ASSERT_EQ(m->GetFadingTrack(), stride);
    int skeletonFades = 0, objectFades = 0;
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        m->Update();
        const float factor = mesh->State().LastCrossFadeFactor();
        skeletonFades += factor > 0.0f;
        objectFades += m->GetFadingTrack() != nullptr;
        ASSERT_EQ(m->GetFadingTrack() != nullptr, factor > 0.0f);
        if (factor <= 0.0f) continue;
        Matrix a, b;
        stride->GetTransformMatrix(a, false);
        glide->GetTransformMatrix(b, false);
        const Vec3 at = f.Where();
        EXPECT_NEAR(at.x, b.m[12] + (a.m[12] - b.m[12]) * factor, 1e-4f);
        EXPECT_NEAR(at.z, b.m[14] + (a.m[14] - b.m[14]) * factor, 1e-4f);
    }
    EXPECT_EQ(skeletonFades, 40) << "400 ms of 10 ms frames";
    EXPECT_EQ(objectFades, skeletonFades);
    EXPECT_EQ(m->GetBoundTrack(), glide);
}

TEST(ModelSkeletal, AContinuingTrackStartsOverOnlyWhenTheCallerGivesAStartTime) {
    struct Case {
        const char* label;
        int next;
        float start;
        bool sameTrackTime;  // the stride track keeps its time
        bool fades;          // the object cross-fades to the new track
    };
    const Case cases[] = {
        {"stride again goes on", 0, -1.0f, true, false},
        {"stride again from 0 starts over where the object stands", 0, 0.0f, false, false},
        {"glide continues stride's motion", 1, -1.0f, false, false},
        {"glide from 0 is a fresh start", 1, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tracked f;
        ModelSkeletal* m = f.model;
        ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
        for (int i = 0; i < 4; ++i) m->Update();
        world::TrackSampled* stride = m->GetAnimationTrack(0);
        const float strideTime = stride->GetTime();
        const Vec3 before = f.Where();
        const Matrix strideBase = *stride->GetBaseMatrix();
        ASSERT_NEAR(before.x, 0.4f, 1e-4f);
        ASSERT_TRUE(m->PlaySkeletalAnimation(c.next, 0.0f, 16, c.start, 1, 1.0f));
        world::TrackSampled* now = m->GetAnimationTrack(c.next);
        EXPECT_EQ(m->GetBoundTrack(), now);
        EXPECT_EQ(m->GetFadingTrack() != nullptr, c.fades);
        if (c.next == 0) {
            EXPECT_EQ(stride->GetTime() == strideTime, c.sameTrackTime);
        }
        if (c.next == 1 && !c.fades) {
            EXPECT_EQ(*now->GetBaseMatrix(), strideBase) << "glide goes on from stride's base";
        }
        // Nothing jumps at the switch.
        EXPECT_LT(Vec3Length(f.Where() - before), 1e-4f);
        if (c.next == 0) {
            // 80 ms on: the going track wraps its 100 ms pass at 120 ms, the restarted one is
            // at 80 ms from 0.4.
            for (int i = 0; i < 8; ++i) m->Update();
            EXPECT_NEAR(f.Where().x, c.sameTrackTime ? 0.2f : 1.2f, 1e-4f);
        }
    }
}

TEST(ModelSkeletal, QueuedEventsAndObjectTrackDataAreReadInPlace) {
    Tracked f;
    ModelSkeletal* m = f.model;
    EXPECT_EQ(m->GetAnimationEventCount(), 0);
    EXPECT_EQ(m->GetAnimationEvent(0), nullptr);
    EXPECT_EQ(m->GetAnimationExtra(0xFFFF), nullptr) << "nothing plays";
    ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
    for (int i = 0; i < 21; ++i) m->Update();
    ASSERT_EQ(m->GetAnimationEventCount(), 2);
    EXPECT_STREQ(m->GetAnimationEvent(0), "step");
    EXPECT_STREQ(m->GetAnimationEvent(1), "land");
    EXPECT_EQ(m->GetAnimationEvent(2), nullptr);
    EXPECT_EQ(m->GetAnimationEvent(-1), nullptr);
    EXPECT_STREQ(m->PopAnimationEvent(), "step") << "reading left the queue as it was";
    EXPECT_EQ(m->GetAnimationEventCount(), 1);
    EXPECT_STREQ(m->GetAnimationEvent(0), "land");

    TrackData* stride = m->GetAnimationTrack(0)->Data();
    ASSERT_NE(stride, nullptr);
    struct Case {
        int index;
        TrackData* data;
    };
    const Case cases[] = {{0, stride}, {0xFFFF, stride}, {1, m->GetAnimationTrack(1)->Data()}, {2, nullptr},
                          {3, nullptr}, {-1, nullptr}, {0x10000, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(m->GetAnimationExtra(c.index), c.data) << c.index;
    ASSERT_TRUE(m->PlaySkeletalAnimation(2, 0.0f, 16, -1.0f, 1, 1.0f));
    EXPECT_EQ(m->GetAnimationExtra(0xFFFF), nullptr) << "\"still\" has no key track";
}

// "boxed.mom": the figure's skinned mesh with stored bounds for walk.ani's two clips, key k of
// clip c a box of half size 1 centred at x = centreX(c, k).
void AddBoxedMesh(Figure& f, float (*centreX)(int clip, int key)) {
    const std::uint32_t hash = SkelAnimsDataMgr::GetInstance().GetOrLoad("walk.ani", nullptr)->contentHash;
    SkelAnimsDataMgr::GetInstance().Release(SkelAnimsDataMgr::GetInstance().GetOrLoad("walk.ani", nullptr));
    MeshDesc desc = SkinnedMeshDesc(3, "walk.ani");
    desc.skeleton.hasAnimationBounds = true;
    AnimationSetDesc set{"walk.ani", hash, {}};
    for (int a = 0; a < 2; ++a) {
        AnimationBoundsDesc frames;
        for (int k = 0; k < 4; ++k) frames.frames.push_back({centreX(a, k), 0, 0, 1, 1, 1, 1});
        set.animations.push_back(frames);
    }
    desc.skeleton.sets = {set};
    f.files->AddFile("boxed.mom", WriteMom(desc));
}

TEST(ModelSkeletal, BoundsFollowTheKeyOfTheAnimationTime) {
    Figure f;
    // Stored bounds of the same file are kept: key k's box is centred at x = 10k, half size 1.
    AddBoxedMesh(f, [](int, int key) { return 10.0f * float(key); });
    ModelSkeletal* m = f.model;
    ASSERT_TRUE(world::CreateModelForFile(m, "boxed.mom")) << f.fx.capture.Joined();
    ASSERT_EQ(m->GetSkeletalMesh()->ActionResult(), 1) << "stored bounds kept";
    Matrix placed = MatrixIdentity();
    placed.m[12] = 100.0f;
    m->SetLocalMatrix(placed);
    Vec3 centre, half;
    ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 0, 1.0f));
    struct Case {
        float time;
        float centreX;  // the union of the key's box and the next one's; the last key alone
        float halfX;
    };
    const Case cases[] = {{0.0f, 5.0f, 6.0f},   {150.0f, 15.0f, 6.0f},  {299.0f, 25.0f, 6.0f},
                          {300.0f, 30.0f, 1.0f}, {1000.0f, 30.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        m->GetWorldBoundAt(c.time, &centre, nullptr, &half, 2);
        EXPECT_NEAR(centre.x, c.centreX, 1e-4f);
        EXPECT_NEAR(half.x, c.halfX, 1e-4f);
        m->GetWorldBoundAt(c.time, &centre, nullptr, nullptr, 1);
        EXPECT_NEAR(centre.x, c.centreX + 100.0f, 1e-4f);
    }
    // A negative time and the slot itself give the box of the pose drawn (SkinnedFigureCalls).
    // Parts: the sub-mesh record's bounds; none past the sub-meshes.
    float radius = -1.0f;
    m->GetPartWorldBound(1, &centre, &radius, nullptr, 2);
    EXPECT_EQ(radius, 0.0f);
}

}  // namespace

// A looping clip never ends: no end pending, never finished, and a sequence item that lasts
// until its clip finishes stays on a looping one; a clip played once ends once.
TEST(ModelSkeletal, OnlyAClipPlayedOnceEnds) {
    Rigged f;  // 10 ms frames; "stride" is a looping clip of 300 ms
    ModelSkeletal* m = f.model;
    struct Case {
        int loopFlags;
        int ends;
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.loopFlags ? "looping" : "once");
        ASSERT_TRUE(m->PlayAnimationByName("stride", -1.0f, c.loopFlags));
        int ends = 0, finished = 0;
        for (int i = 0; i < 200; ++i) {
            m->Update();
            if (m->IsAnimationEndPending()) {
                ++ends;
                m->AcknowledgeSkeletalState();
            }
            if (m->IsAnimationFinished(MeshBase::kSkeletal)) ++finished;
        }
        EXPECT_EQ(ends, c.ends);
        if (c.ends == 0) EXPECT_EQ(finished, 0);
        else EXPECT_GT(finished, 100) << "finished from the end on";
    }
    ASSERT_TRUE(m->PlayAnimationSequence("looped"));
    for (int i = 0; i < 200; ++i) m->Update();
    EXPECT_TRUE(m->SequencePlaying());
    EXPECT_EQ(m->SequenceItem(), 0) << "the looping item still plays";
    EXPECT_EQ(m->GetCurrentAnimation(MeshBase::kSkeletal), 0);
}

namespace {

// While the body is split, the lower body's clip is in the model's local bound (what culls it)
// with the upper one's.
TEST(ModelSkeletal, ASplitBodysBoundCoversBothClips) {
    Figure f;
    // Clip 0's keys stand around x = 10k, clip 1's (the striding legs) at x = -50.
    AddBoxedMesh(f, [](int clip, int key) { return clip == 0 ? 10.0f * float(key) : -50.0f; });
    ModelSkeletal* m = f.model;
    ASSERT_TRUE(world::CreateModelForFile(m, "boxed.mom")) << f.fx.capture.Joined();
    ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
    m->Update();
    const Bounds* b = m->GetLocalBound();
    EXPECT_GT(b->centre.x - b->half.x, -2.0f) << "the current clip alone";
    ASSERT_TRUE(m->PlaySplitAnimation(true, 1, 0.0f, 1, 1.0f));
    m->Update();
    b = m->GetLocalBound();
    EXPECT_NEAR(b->centre.x - b->half.x, -51.0f, 1e-3f) << "the lower body's clip";
    EXPECT_GE(b->centre.x + b->half.x, 1.0f) << "and the upper body's";
    ASSERT_TRUE(m->PlaySplitAnimation(false, 1, 0.0f, 1, 1.0f));
    m->Update();
    b = m->GetLocalBound();
    EXPECT_GT(b->centre.x - b->half.x, -2.0f) << "the split is over";
}

}  // namespace

namespace {

// The host turns the upper body through the model: the extra matrix lands at the split bone
// ("Bip01 Spine1", the middle of a three-bone chain) and moves what hangs below it, not the
// pelvis.
TEST(ModelSkeletal, TheSplitBoneMatrixTurnsTheUpperBodyThroughTheModel) {
    Figure f;
    SkelAnimFileDesc walk = MakeSkelAnimFile(0x40003, 3, 2);
    walk.boneNames[1] = "Bip01 Spine1";
    for (SkelAnimRecordDesc& r : walk.records)
        if (r.boneNames.size() > 1) r.boneNames[1] = "Bip01 Spine1";
    f.files->AddFile("split.ani", WriteSkelAnimFile(walk));
    f.files->AddFile("split.ini", TextBytes(WriteBodySplitIni({{"0", "Bone2"}}, {{"0", "Bone0"}})));
    MeshDesc body = SkinnedMeshDesc(3, "split.ani");
    body.skeleton.names[1] = "Bip01 Spine1";
    f.files->AddFile("split.mom", WriteMom(body));
    world::IModel* m = f.model;
    ASSERT_TRUE(world::CreateModelForFile(f.model, "split.mom")) << f.fx.capture.Joined();
    f.model->SetLoadOutcome(0);  // loaded, as the scene marks it: the bones are computed
    ASSERT_TRUE(m->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
    // Each update steps on from the same time, so both poses are of one instant.
    ASSERT_TRUE(m->SetAnimationTime(100.0f, MeshBase::kSkeletal));
    f.model->Update();
    Matrix pelvis0, spine0, pelvis1, spine1;
    m->GetBoneWorldMatrix(0, pelvis0, 1);
    m->GetBoneWorldMatrix(1, spine0, 1);
    Matrix lift = MatrixIdentity();
    lift.m[13] = 5.0f;
    m->SetSplitBoneMatrix(&lift);
    ASSERT_TRUE(m->SetAnimationTime(100.0f, MeshBase::kSkeletal));
    f.model->Update();
    m->GetBoneWorldMatrix(0, pelvis1, 1);
    m->GetBoneWorldMatrix(1, spine1, 1);
    EXPECT_EQ(pelvis0, pelvis1);
    // The pelvis stays, so the spine's world matrix is the lift times its old one.
    Matrix expected;
    MatrixMultiplyPlain(lift, spine0, expected);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(spine1.m[i], expected.m[i], 1e-4f) << i;
    m->SetSplitBoneMatrix(nullptr);
    ASSERT_TRUE(m->SetAnimationTime(100.0f, MeshBase::kSkeletal));
    f.model->Update();
    Matrix again;
    m->GetBoneWorldMatrix(1, again, 1);
    EXPECT_EQ(again, spine1) << "no matrix: the last one stays";
}

}  // namespace

namespace {

// A loaded figure placed at x 5, playing animation 1 through the host's interface.
bool PlaceAndPlay(ModelSkeletal* m) {
    m->SetLoadOutcome(0);
    Matrix placed = MatrixIdentity();
    placed.m[12] = 5.0f;
    m->SetLocalMatrix(placed);
    return static_cast<world::IModel*>(m)->PlaySkeletalAnimation(1, 0.0f, 16, -1.0f, 1, 1.0f);
}

// A host reads a bone of the current animation at any time without moving the figure: the
// sample at t is the pose the figure shows when its clock stands at t.
TEST(ModelSkeletal, SampledBonesAreTheCurrentAnimationsPoseAtThatTime) {
    Rigged f;
    ModelSkeletal* m = f.model;
    world::IModel* host = m;
    ASSERT_TRUE(PlaceAndPlay(m));
    std::vector<std::pair<float, Matrix>> seen;
    for (int i = 0; i < 12; ++i) {
        m->Update();
        Matrix posed;
        ASSERT_TRUE(m->GetBoneWorldMatrix(2, posed, 2));
        seen.emplace_back(host->GetAnimationTime(MeshBase::kSkeletal), posed);
    }
    ASSERT_GT(seen.back().first, seen.front().first);
    EXPECT_GT(test::MatrixError(seen.front().second, seen.back().second), 1e-3) << "the bone moves";
    for (const auto& [time, posed] : seen) {
        SCOPED_TRACE(time);
        Matrix sampled = MatrixIdentity(), sampledWorld = MatrixIdentity(), world;
        host->SampleBone(2, time, sampled);
        host->SampleBoneWorld(2, time, sampledWorld);
        EXPECT_LT(test::MatrixError(sampled, posed), 1e-4);
        MatrixMultiplyFast(posed, m->GetWorldMatrix(), world);
        EXPECT_LT(test::MatrixError(sampledWorld, world), 1e-4);
    }
    Matrix now;
    ASSERT_TRUE(m->GetBoneWorldMatrix(2, now, 2));
    EXPECT_EQ(now, seen.back().second) << "sampling leaves the pose alone";
}

// Through the host's interface: a bone in the asked space, and the parts of its pose.
TEST(ModelSkeletal, TheHostAsksForABonesSpaceAndThePartsOfItsPose) {
    Rigged f;
    ModelSkeletal* m = f.model;
    world::IModel* host = m;
    ASSERT_TRUE(PlaceAndPlay(m));
    for (int i = 0; i < 3; ++i) m->Update();
    Matrix skeleton, world, untouched = MatrixIdentity();
    ASSERT_TRUE(host->GetBoneWorldMatrix(2, skeleton, 2));
    ASSERT_TRUE(host->GetBoneWorldMatrix(2, world, 1));
    EXPECT_NEAR(world.m[12], skeleton.m[12] + 5.0f, 1e-4f);
    EXPECT_FALSE(host->GetBoneWorldMatrix(3, untouched, 1));
    EXPECT_EQ(untouched, MatrixIdentity());
    // The root's parts rebuild its skeleton-space matrix.
    TransformKey parts;
    host->GetBoneTransform(0, &parts.position.x, &parts.rotation.x, &parts.scale.x);
    Matrix rebuilt, root;
    TransformKey::ToMatrix(parts, rebuilt);
    ASSERT_TRUE(host->GetBoneWorldMatrix(0, root, 2));
    EXPECT_LT(test::MatrixError(rebuilt, root), 1e-4);
    host->GetBoneTransform(0, nullptr, nullptr, nullptr);
    float p[3] = {7, 7, 7};
    host->GetBoneTransform(3, p, nullptr, nullptr);
    EXPECT_EQ(p[0], 7.0f) << "past the skeleton: nothing written";
}

// The index of a skeletal stop names the animation whose object track stops.
TEST(ModelSkeletal, AStopNamesTheAnimationWhoseObjectTrackStops) {
    Rigged f;
    ModelSkeletal* m = f.model;
    world::IModel* host = m;
    ASSERT_TRUE(host->PlaySkeletalAnimation(0, 0.0f, 16, -1.0f, 1, 1.0f));
    world::TrackSampled* stride = m->GetAnimationTrack(0);
    ASSERT_NE(stride, nullptr);
    ASSERT_TRUE(stride->IsActive());
    host->StopAnimation(1, MeshBase::kSkeletal);
    EXPECT_TRUE(stride->IsActive()) << "animation 1 has no track of its own";
    EXPECT_FALSE(host->IsAnimationPlaying(MeshBase::kSkeletal)) << "the skeleton stops all the same";
    host->StopAnimation(0xFFFF, MeshBase::kSkeletal);
    EXPECT_FALSE(stride->IsActive()) << "65535: the current animation's";
    ASSERT_TRUE(host->PlaySkeletalAnimation(0, 0.0f, 16, 0.0f, 1, 1.0f));
    ASSERT_TRUE(stride->IsActive());
    host->StopAnimation(0, MeshBase::kSkeletal);
    EXPECT_FALSE(stride->IsActive());
}

}  // namespace
