// Models driven as a host drives them: made by a scene from files, then real frames (the
// scene's update, then its render), with the frame step set as a host sets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/d3d9/Device.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingResources.h"
#include "tests/support/world/DemoGlass.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/FinishedFrames.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "tests/world/skeleton/SkelMeshSupport.h"
#include "world/core/Camera.h"
#include "world/core/FrameTimeControl.h"
#include "world/mesh/HardwareSkinEffect.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/MeshSegment.h"
#include "world/mesh/MeshVertexData.h"
#include "world/mesh/MeshVertexBuffer.h"
#include "world/mesh/ModelBase.h"
#include "world/mesh/SubMesh.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SceneBase.h"
#include "world/scene/SceneRegistry.h"
#include "world/scene/World.h"
#include "world/skeleton/ModelSkeletal.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::ModelBase;

// The host's frame step (frame rate and speed), back to zero afterwards.
struct HostFrameStep {
    HostFrameStep(int rate, float speed) {
        FrameTimeControl::Instance().SetFrameRate(rate);
        FrameTimeControl::Instance().SetSpeed(speed);
    }
    ~HostFrameStep() { FrameTimeControl::Instance().Reset(); }
};

// One sub-mesh moved by a uv track of two keys, 1000 ms apart.
MeshDesc UvAnimatedMesh() {
    MeshDesc m = MakeUvTrackedMesh(1000);
    m.subMeshes[0].name = "a";
    m.subMeshes[0].materialSlot = 0;
    MaterialGroupDesc group = MakeMaterialGroup({"a"});
    group.slots[0].material.stages.clear();
    m.blob = WriteMaterialGroup(group);
    return m;
}

// A key-framed mesh of one sub-mesh whose frames stand 100 apart along x (keys 0, 100 and
// 200 ms), each frame with its own bound in the file.
MeshDesc FarFramesMesh() {
    MeshDesc m = MakeMesh(0x30011, 2, 1, 1);
    m.sorterType = 0;
    m.sockets.clear();
    m.subMeshes[0].name = "a";
    m.subMeshes[0].extraName.clear();
    m.subMeshes[0].materialSlot = 0;
    MaterialGroupDesc group = MakeMaterialGroup({"a"});
    group.slots[0].material.stages.clear();
    m.blob = WriteMaterialGroup(group);
    m.keyTimes = {0, 100, 200};
    LodDesc& l = m.lods[0];
    l.positions.clear();
    l.normals.clear();
    m.frameBounds.clear();
    for (int f = 0; f < 3; ++f) {
        for (std::uint32_t i = 0; i < l.vertexCount; ++i) {
            l.positions.insert(l.positions.end(), {100.0f * float(f) + float(i % 2), float(i % 3), 0.0f});
            l.normals.insert(l.normals.end(), {0.0f, 1.0f, 0.0f});
        }
        const Bounds7 b = {100.0f * float(f) + 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.2f};
        m.frameBounds.push_back(b);
        m.frameBounds.push_back(b);
    }
    return m;
}

struct SceneFrames {
    SceneFrames() {
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        scene = fx.NewScene();
        camera = scene->CreateCamera(true);
        camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
        camera->SetPosition(Vec3{0, 0, -20});
    }
    ModelBase* Create(const char* file) {
        return static_cast<ModelBase*>(scene->CreateModel(file, 0, 0, nullptr));
    }
    void Frame() {
        scene->Update();
        scene->Render();
    }

    WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
    TestScene* scene = nullptr;
    world::Camera* camera = nullptr;
};

// A mesh's clip advances once per frame, by the host's frame step, whatever the number of
// models sharing it and however often they draw.
TEST(ModelFrames, AnimationAdvancesOnceAFramePerMesh) {
    struct Case {
        const char* file;
        int kind;
    };
    for (const Case c : {Case{"keys.mom", MeshBase::kVertexKeys}, Case{"uv.mom", MeshBase::kUv}}) {
        for (int models : {1, 3}) {
            SCOPED_TRACE(std::string(c.file) + " x" + std::to_string(models));
            SceneFrames s;
            s.files->AddFile("keys.mom", WriteMom(DemoSampleMesh(true)));
            s.files->AddFile("uv.mom", WriteMom(UvAnimatedMesh()));
            ModelBase* model = s.Create(c.file);
            ASSERT_NE(model, nullptr) << s.fx.capture.Joined();
            ASSERT_TRUE(model->HasAnimation(c.kind));
            for (int i = 1; i < models; ++i) s.scene->CloneObject(model->GetSpaceObject(0));
            ASSERT_EQ(model->GetMesh()->GetRefCount(), models);
            ASSERT_TRUE(model->PlayAnimation(0, c.kind, 0.0f, 1));
            HostFrameStep step(100, 1.0f);  // 10 ms frames
            for (int frame = 0; frame < 3; ++frame) s.Frame();
            EXPECT_NEAR(model->GetAnimationTime(c.kind), 30.0f, 1e-3f);
            EXPECT_GT(model->GetMesh()->GetCurrentVertexBuffer()->UsedTriangles(), 0u) << "the frames drew";
        }
    }
}

// A clip that loops never finishes, however often it wraps; one that does not loop is finished
// once it has reached its end, and stays so.
TEST(ModelFrames, OnlyAClipThatDoesNotLoopFinishes) {
    struct Case {
        const char* file;
        int kind;
    };
    for (const Case c : {Case{"keys.mom", MeshBase::kVertexKeys}, Case{"uv.mom", MeshBase::kUv}}) {
        for (const bool loop : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (loop ? " looping" : " once"));
            SceneFrames s;
            s.files->AddFile("keys.mom", WriteMom(DemoSampleMesh(true)));
            s.files->AddFile("uv.mom", WriteMom(UvAnimatedMesh()));
            ModelBase* model = s.Create(c.file);
            ASSERT_NE(model, nullptr) << s.fx.capture.Joined();
            ASSERT_TRUE(model->PlayAnimation(0, c.kind, 0.0f, 1));
            model->SetAnimationLoop(loop, c.kind);
            ASSERT_NEAR(model->GetAnimationLength(c.kind), 1000.0f, 1e-3f);
            HostFrameStep step(100, 1.0f);  // 10 ms frames: 2.5 clips
            std::vector<int> finished;
            for (int frame = 1; frame <= 250; ++frame) {
                s.Frame();
                if (model->IsAnimationFinished(c.kind)) finished.push_back(frame);
            }
            test::ExpectFinishedOnlyWithoutLoop(finished, loop);
        }
    }
}

// A key-framed model's bound holds the frame it shows whether its clip plays, has ended at its
// last frame or was stopped halfway: a scene culls by that bound.
TEST(ModelFrames, TheBoundOfAKeyFramedModelHoldsTheFrameItShows) {
    SceneFrames s;
    s.files->AddFile("far.mom", WriteMom(FarFramesMesh()));
    ModelBase* model = s.Create("far.mom");
    ASSERT_NE(model, nullptr) << s.fx.capture.Joined();
    ASSERT_TRUE(model->PlayAnimation(0, MeshBase::kVertexKeys, 0.0f, 1));
    model->SetAnimationLoop(false, MeshBase::kVertexKeys);
    HostFrameStep step(100, 1.0f);  // 10 ms frames
    const auto holds = [&](const char* what) {
        s.Frame();
        Vec3 centre, half;
        float radius = 0;
        model->GetWorldBound(&centre, &radius, &half, world::kBoundWorld);
        const MeshSegment& part = *model->GetMesh()->GetPart(0);
        for (std::uint32_t i = 0; i < part.Lod()->vertexCount; ++i) {
            const Vec3& p = part.Positions()[i];
            EXPECT_LE(std::fabs(p.x - centre.x), half.x + 1e-3f) << what << " vertex " << i << " at x " << p.x;
        }
    };
    for (int frame = 0; frame < 5; ++frame) holds("playing");
    model->StopAnimation(0, MeshBase::kVertexKeys);
    for (int frame = 0; frame < 3; ++frame) holds("stopped");
    ASSERT_TRUE(model->PlayAnimation(0, MeshBase::kVertexKeys, 150.0f, 1));
    model->SetAnimationLoop(false, MeshBase::kVertexKeys);
    for (int frame = 0; frame < 10; ++frame) holds("to the end");
    EXPECT_TRUE(model->IsAnimationFinished(MeshBase::kVertexKeys));
    for (int frame = 0; frame < 3; ++frame) holds("ended");
}

// A key-framed mesh whose level holds no vertex plays its clip to the end like any other:
// between keys and at the last key there is nothing to blend or copy.
TEST(ModelFrames, AKeyFramedLevelWithoutVerticesPlaysToItsEnd) {
    SceneFrames s;
    MeshDesc m = MakeMesh(0x30011, 2, 1, 1);
    m.lods = {MakeLod({0}, {0}, 1, false, 3, 1)};
    m.subMeshes[0].name = "a";
    m.subMeshes[0].materialSlot = 0;
    MaterialGroupDesc group = MakeMaterialGroup({"a"});
    group.slots[0].material.stages.clear();
    m.blob = WriteMaterialGroup(group);
    s.files->AddFile("empty.mom", WriteMom(m));
    ModelBase* model = s.Create("empty.mom");
    ASSERT_NE(model, nullptr) << s.fx.capture.Joined();
    ASSERT_TRUE(model->PlayAnimation(0, MeshBase::kVertexKeys, 0.0f, 1));
    model->SetAnimationLoop(false, MeshBase::kVertexKeys);
    HostFrameStep step(100, 1.0f);  // 10 ms frames: keys at 0, 33 and 66 ms
    for (int frame = 0; frame < 10; ++frame) s.Frame();
    EXPECT_TRUE(model->IsAnimationFinished(MeshBase::kVertexKeys));
    EXPECT_EQ(model->GetMesh()->GetCurrentVertexBuffer()->UsedTriangles(), 0u);
}

}  // namespace

namespace {

// Three equal triangles facing the z axis at z = 0, 4 and -4 (in that file order), one
// transparent sub-mesh sorted by the given sorter type.
MeshDesc StackedGlass(std::uint32_t sorterType) {
    MeshDesc m = MakeMesh(0x30011, 0, 1, 1);
    m.sorterType = sorterType;
    m.subMeshes[0].name = "glass";
    m.subMeshes[0].materialSlot = 0;
    LodDesc lod = MakeLod({9}, {3}, 1, false, 1, 1);
    const float z[3] = {0.0f, 4.0f, -4.0f};
    lod.positions.clear();
    lod.indices.clear();
    for (int t = 0; t < 3; ++t) {
        lod.positions.insert(lod.positions.end(), {-1, -1, z[t], -1, 1, z[t], 1, -1, z[t]});
        for (int k = 0; k < 3; ++k) lod.indices.push_back(std::uint16_t(3 * t + k));
    }
    m.lods = {lod};
    m.bounds = {0, 0, 0, 1, 1, 4, 4.25f};
    m.subMeshes[0].bounds = m.bounds;
    MaterialGroupDesc group = MakeMaterialGroup({"glass"});
    group.slots[0].material.stages.clear();
    group.slots[0].material.technique = "glass.fx::T";
    m.blob = WriteMaterialGroup(group);
    return m;
}

// The triangles of the sub-mesh in the order they are drawn, by their depth in the file
// (0: z = 0, 1: z = 4, 2: z = -4).
std::vector<int> DrawnOrder(ModelBase* model) {
    const std::uint16_t* indices = model->GetMesh()->GetPart(0)->IndexList();
    std::vector<int> order;
    for (int t = 0; t < 3; ++t) order.push_back(indices[3 * t] / 3);
    return order;
}

}  // namespace

// A transparent sub-mesh of a model in a scene is drawn back to front for the scene's camera,
// and sorted again when that camera moves to the other side of it.
TEST(ModelFrames, TransparentTrianglesSortForTheFrameCamera) {
    for (std::uint32_t type = 1; type <= 4; ++type) {
        SCOPED_TRACE("sorter type " + std::to_string(type));
        SceneFrames s;
        s.fx.host().renderer.Store()->DefineEffect("glass.fx::T", 1, true);
        s.files->AddFile("glass.mom", WriteMom(StackedGlass(type)));
        ModelBase* model = s.Create("glass.mom");
        ASSERT_NE(model, nullptr) << s.fx.capture.Joined();
        ASSERT_NE(model->GetMesh()->GetPart(0)->Sorter(), nullptr);
        s.Frame();
        s.Frame();
        EXPECT_EQ(DrawnOrder(model), (std::vector<int>{1, 0, 2})) << "seen from -z: z = 4 first";
        Matrix turned;
        MatrixRotationY(turned, 3.14159265f);
        s.camera->SetRotation(turned);
        s.camera->SetPosition(Vec3{0, 0, 20});
        s.Frame();
        EXPECT_EQ(DrawnOrder(model), (std::vector<int>{2, 0, 1})) << "seen from +z: z = -4 first";
        // A sorter type set by the host sorts the next move the same way.
        model->SetSorterType(type % 4 + 1);
        MatrixIdentity(turned);
        s.camera->SetRotation(turned);
        s.camera->SetPosition(Vec3{0, 0, -20});
        s.Frame();
        EXPECT_EQ(DrawnOrder(model), (std::vector<int>{1, 0, 2})) << "back on -z";
    }
}

// The demo's sample model in a 3D scene whose host's renderer offers the technique of its
// glass, drawn by real frames: seen from either side, the glass is drawn each frame in the
// transparent pass, its triangles back to front for the frame's camera.
TEST(ModelFrames, TheSampleModelsGlassIsDrawnBackToFront) {
    WorldFixture fx;
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D, [] { return new world::Scene3D; });
    fx.host().renderer.Store()->DefineEffect(kDemoGlassTechnique, 1, true, {"Tex0"});
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("sample.mom", WriteMom(DemoSampleMesh(false)));
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(World::Instance().SetActiveScene(scene));
    world::Camera* camera = scene->CreateCamera(true);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    auto* model = static_cast<ModelBase*>(scene->CreateModel("sample.mom", 0, 0, nullptr));
    ASSERT_NE(model, nullptr) << fx.capture.Joined();
    const int glass = model->FindSubMesh("glass");
    ASSERT_GE(glass, 0);
    auto* drawn = static_cast<host::RecordingRenderable*>(model->GetMesh()->GetSubMesh(std::uint32_t(glass))->Renderable());
    struct View {
        float z, yaw;
    };
    std::vector<int> firstDrawn;
    for (const View v : {View{20.0f, 3.14159265f}, View{-20.0f, 0.0f}}) {
        SCOPED_TRACE("camera at z " + std::to_string(v.z));
        Matrix turned;
        MatrixRotationY(turned, v.yaw);
        camera->SetRotation(turned);
        camera->SetPosition(Vec3{0.3f, 1.5f, v.z});
        const int submitsBefore = drawn->submits;
        for (int frame = 0; frame < 2; ++frame) {
            World::Instance().Update();
            World::Instance().Render();
        }
        EXPECT_EQ(drawn->submits - submitsBefore, 2) << "drawn once a frame";
        EXPECT_EQ(drawn->drawPass, SubMesh::kTransparentPass);
        const MeshSegment* part = model->GetMesh()->GetPart(0);
        const SubMeshRange& range = part->Lod()->ranges[std::size_t(glass)];
        ASSERT_GE(range.triangleCount, 4u) << "panes one behind the other";
        // The oracle: each triangle's distance along the camera's view, from its corners.
        const float* view = camera->GetRenderCamera()->GetViewMatrix();
        const Matrix& world = model->GetWorldMatrix();
        std::vector<float> depths;
        for (std::uint32_t t = range.firstTriangle; t < range.firstTriangle + range.triangleCount; ++t) {
            float depth = 0.0f;
            for (int k = 0; k < 3; ++k) {
                Vec3 p = part->Positions()[part->IndexList()[3 * t + std::uint32_t(k)]];
                TransformCoord(p, world);
                depth += p.x * view[2] + p.y * view[6] + p.z * view[10] + view[14];
            }
            depths.push_back(depth / 3.0f);
        }
        for (std::size_t i = 1; i < depths.size(); ++i)
            EXPECT_GE(depths[i - 1], depths[i] - 1e-4f) << "triangle " << i << " is drawn after a nearer one";
        firstDrawn.push_back(part->IndexList()[3 * range.firstTriangle]);
    }
    EXPECT_NE(firstDrawn[0], firstDrawn[1]) << "the other side draws the other pane first";
    World::Instance().DestroyScene(scene);
}

namespace {

// The stacked panes as the skin of a one-bone figure.
MeshDesc SkinnedStackedGlass() {
    const MeshDesc glass = StackedGlass(1);
    MeshDesc m = SkinnedMeshDesc(1, "still.ani", 9, 1);
    m.sorterType = glass.sorterType;
    m.subMeshes[0].name = glass.subMeshes[0].name;
    m.subMeshes[0].bounds = m.bounds = glass.bounds;
    m.lods[0].positions = glass.lods[0].positions;
    m.lods[0].indices = glass.lods[0].indices;
    m.blob = glass.blob;
    return m;
}

}  // namespace

// A model that turns before a still camera asks its mesh to sort its transparent panes again
// in that frame, and only then, whether the mesh is plain or a figure skinned by the renderer
// (whose panes never change shape of their own).
TEST(ModelFrames, ATurningModelAsksForItsPanesToBeSortedAgain) {
    for (const char* file : {"glass.mom", "skin.mom"}) {
        SCOPED_TRACE(file);
        SceneFrames s;
        host::RecordingRenderer& renderer = s.fx.host().renderer;
        renderer.Store()->DefineEffect("glass.fx::T", 1, true);
        renderer.Store()->DefineEffect("res/builtin/shader/hardware_skin.fx::THardwareSkin", 1);
        renderer.Store()->DefineEffect("res/builtin/shader/hardware_skin.fx::THardwareSkinAlpha", 1, true);
        renderer.SetHardwareSkinning(true);
        world::CreateHardwareSkinEffect();
        s.files->AddFile("still.ani", WriteSkelAnimFile(MakeSkelAnimFile(0x40003, 1, 1)));
        s.files->AddFile("glass.mom", WriteMom(StackedGlass(1)));
        s.files->AddFile("skin.mom", WriteMom(SkinnedStackedGlass()));
        ModelBase* model = s.Create(file);
        ASSERT_NE(model, nullptr) << s.fx.capture.Joined();
        ASSERT_NE(model->GetMesh()->GetPart(0)->Sorter(), nullptr);
        s.Frame();
        s.Frame();
        EXPECT_FALSE(model->GetMesh()->GetForceSort()) << "still";
        EXPECT_EQ(DrawnOrder(model), (std::vector<int>{1, 0, 2})) << "seen from -z: z = 4 first";
        Matrix turned;
        MatrixRotationY(turned, 3.14159265f);
        model->GetSpaceObject(0)->SetRotation(turned);
        s.Frame();
        EXPECT_TRUE(model->GetMesh()->GetForceSort()) << "turned";
        EXPECT_EQ(DrawnOrder(model), (std::vector<int>{2, 0, 1})) << "turned: z = -4 is the far one";
        s.Frame();
        EXPECT_FALSE(model->GetMesh()->GetForceSort()) << "still again";
        world::ReleaseHardwareSkinEffect();
    }
}

namespace {

// The depths along the camera's view of sub-mesh 0's triangles, in the order the renderer was
// last given them: read back from the index buffer its draw record names.
std::vector<float> SubmittedDepths(ModelBase* model, world::Camera* camera) {
    const MeshSegment* part = model->GetMesh()->GetPart(0);
    auto* drawn = static_cast<host::RecordingRenderable*>(model->GetMesh()->GetSubMesh(0)->Renderable());
    auto* stream = drawn ? static_cast<host::RecordingVertexBuffer*>(drawn->stream) : nullptr;
    auto* buffer = stream ? static_cast<d3d9::IDirect3DIndexBuffer9*>(stream->indexBuffer) : nullptr;
    if (!buffer || drawn->ranges.size() != 1) return {};
    const render::DrawRange& range = drawn->ranges[0];
    const std::uint32_t sourceFirst = part->Lod()->ranges[0].firstVertex;
    if (2 * (std::size_t(range.firstIndex) + 3 * std::size_t(range.primitiveCount)) > buffer->Length()) return {};
    const float* view = camera->GetRenderCamera()->GetViewMatrix();
    std::vector<float> depths;
    for (std::uint32_t t = 0; t < range.primitiveCount; ++t) {
        float depth = 0.0f;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint8_t* at = buffer->Bytes() + 2 * (std::size_t(range.firstIndex) + 3 * t + k);
            const std::uint32_t v = std::uint32_t(at[0] | at[1] << 8) - range.firstVertex + sourceFirst;
            if (v >= part->Lod()->vertexCount) return {};
            Vec3 p = part->Lod()->positions[v];
            TransformCoord(p, model->GetWorldMatrix());
            depth += p.x * view[2] + p.y * view[6] + p.z * view[10] + view[14];
        }
        depths.push_back(depth / 3.0f);
    }
    return depths;
}

}  // namespace

// A figure turning before a still camera reaches the renderer with its transparent panes back
// to front in every frame, whether the figure is skinned by the renderer or on the CPU, as a
// plain model does.
TEST(ModelFrames, ATurningFiguresPanesReachTheRendererBackToFront) {
    struct Case {
        const char* file;
        bool hardwareSkin;
    };
    for (const Case c : {Case{"glass.mom", false}, Case{"skin.mom", false}, Case{"skin.mom", true}}) {
        SCOPED_TRACE(std::string(c.file) + (c.hardwareSkin ? " skinned by the renderer" : ""));
        WorldFixture fx;
        world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D, [] { return new world::Scene3D; });
        host::RecordingRenderer& renderer = fx.host().renderer;
        renderer.Store()->DefineEffect("glass.fx::T", 1, true);
        renderer.Store()->DefineEffect("res/builtin/shader/hardware_skin.fx::THardwareSkin", 1);
        renderer.Store()->DefineEffect("res/builtin/shader/hardware_skin.fx::THardwareSkinAlpha", 1, true);
        renderer.SetHardwareSkinning(c.hardwareSkin);
        if (c.hardwareSkin) world::CreateHardwareSkinEffect();
        auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        files->AddFile("still.ani", WriteSkelAnimFile(MakeSkelAnimFile(0x40003, 1, 1)));
        files->AddFile("glass.mom", WriteMom(StackedGlass(1)));
        files->AddFile("skin.mom", WriteMom(SkinnedStackedGlass()));
        world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(World::Instance().SetActiveScene(scene));
        world::Camera* camera = scene->CreateCamera(true);
        camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
        camera->SetPosition(Vec3{0, 0, -20});
        auto* model = static_cast<ModelBase*>(scene->CreateModel(c.file, 0, 0, nullptr));
        ASSERT_NE(model, nullptr) << fx.capture.Joined();
        ASSERT_EQ(model->GetMesh()->HardwareSkinned(), c.hardwareSkin);
        const auto frame = [] {
            World::Instance().Update();
            World::Instance().Render();
        };
        frame();
        std::vector<float> farthest;
        for (const float yaw : {0.0f, 3.14159265f, 0.0f}) {
            SCOPED_TRACE("yaw " + std::to_string(yaw));
            Matrix turned;
            MatrixRotationY(turned, yaw);
            model->GetSpaceObject(0)->SetRotation(turned);
            frame();
            const std::vector<float> depths = SubmittedDepths(model, camera);
            ASSERT_EQ(depths.size(), 3u) << "the panes' draw record names the indices it was filled with";
            for (std::size_t i = 1; i < depths.size(); ++i)
                EXPECT_GE(depths[i - 1], depths[i] - 1e-4f) << "triangle " << i << " is drawn after a nearer one";
            farthest.push_back(depths[0]);
        }
        EXPECT_NEAR(farthest[0], farthest[1], 1e-3f) << "the far pane is drawn first on either side";
        World::Instance().DestroyScene(scene);
        if (c.hardwareSkin) world::ReleaseHardwareSkinEffect();
    }
}

// A figure whose animation scales its bones is drawn with its normals normalised: each
// sub-mesh's draw setting is the model's own answer for it.
TEST(ModelFrames, AFiguresDrawSettingsTakeItsNormaliseAnswer) {
    for (const std::uint8_t scales : {0, 1}) {
        SCOPED_TRACE(int(scales));
        SceneFrames s;
        SkelAnimFileDesc walk = MakeSkelAnimFile(0x40003, 3, 1);
        walk.records[0].scalesBones = scales;
        s.files->AddFile("walk.ani", WriteSkelAnimFile(walk));
        s.files->AddFile("body.mom", WriteMom(SkinnedMeshDesc(3, "walk.ani")));
        auto* model = dynamic_cast<world::ModelSkeletal*>(s.Create("body.mom"));
        ASSERT_NE(model, nullptr) << s.fx.capture.Joined();
        ASSERT_TRUE(model->PlaySkeletalAnimation(0, -1.0f, 16, -1.0f, 1, 1.0f));
        s.Frame();
        EXPECT_EQ(model->NeedsNormalize(0), scales != 0);
        const auto& values =
            static_cast<host::RecordingRenderable*>(model->GetMesh()->GetSubMesh(0)->Renderable())->stateBlock.values;
        const auto last = std::find_if(values.rbegin(), values.rend(),
                                       [](const auto& v) { return v.first == MeshBase::kNormalizeSetting; });
        ASSERT_NE(last, values.rend()) << "the frame drew the figure";
        EXPECT_EQ(last->second, model->NeedsNormalize(0) ? 1.0f : 0.0f);
    }
}

// A draw of a sub-mesh answers what the renderer answered to its submit.
TEST(ModelFrames, ADrawAnswersTheRenderersAnswer) {
    SceneFrames s;
    s.files->AddFile("m.mom", WriteMom(DemoSampleMesh(false)));
    ModelBase* model = s.Create("m.mom");
    ASSERT_NE(model, nullptr);
    s.Frame();
    MeshBase* mesh = model->GetMesh();
    EXPECT_TRUE(mesh->DrawSubMesh(0, model->GetWorldMatrix()));
    s.fx.host().renderer.refuseSubmits = true;
    EXPECT_FALSE(mesh->DrawSubMesh(0, model->GetWorldMatrix()));
    s.fx.host().renderer.refuseSubmits = false;
}

// The load priority a scene gives its models (the world's option 2 once the scene has
// loaded) is the priority the mesh's materials load their textures with: mip -3 - priority.
TEST(ModelFrames, TheScenesLoadPriorityReachesTheMaterials) {
    for (int priority : {0, 5}) {
        SCOPED_TRACE(priority);
        SceneFrames s;
        s.files->AddFile("m.mom", WriteMom(DemoSampleMesh(false)));
        World::Instance().SetOption(2, priority);
        s.fx.host().renderer.ClearCalls();
        ModelBase* model = s.Create("m.mom");
        ASSERT_NE(model, nullptr);
        const std::string mip = "," + std::to_string(-3 - priority) + ")";
        int groups = 0;
        for (const std::string& call : s.fx.host().renderer.Calls()) {
            if (call.rfind("CreateMaterialGroup(", 0) != 0) continue;
            ++groups;
            EXPECT_NE(call.find(mip), std::string::npos) << call;
        }
        EXPECT_EQ(groups, 1);
        World::Instance().SetOption(2, 0);
    }
}

// The bound of a part in its parent's space and in the world are two answers a caller may
// hold at once.
TEST(ModelFrames, PartBoundsInParentAndWorldAreKeptApart) {
    SceneFrames s;
    s.files->AddFile("m.mom", WriteMom(DemoSampleMesh(false)));
    ModelBase* parent = s.Create("m.mom");
    ModelBase* child = s.Create("m.mom");
    ASSERT_TRUE(parent && child);
    parent->GetSpaceObject(0)->SetPosition(Vec3{100, 0, 0});
    child->GetSpaceObject(0)->SetParent(parent->GetSpaceObject(0));
    child->GetSpaceObject(0)->SetPosition(Vec3{1, 0, 0});
    s.Frame();
    const Bounds* inParent = child->GetPartBoundInParent(0);
    const float parentX = inParent->centre.x;
    const Bounds* inWorld = child->GetPartBoundInWorld(0);
    EXPECT_NE(inParent, inWorld);
    EXPECT_FLOAT_EQ(inParent->centre.x, parentX);
    EXPECT_NEAR(inWorld->centre.x - inParent->centre.x, 100.0f, 1e-3f);
}

// A model's copies follow it to its new file.
TEST(ModelFrames, ChangingAModelsFileRefreshesItsCopies) {
    WorldFixture fx;
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("a.mom", WriteMom(DemoSampleMesh(false)));
    files->AddFile("b.mom", WriteMom(DemoDefaultBox()));
    auto* scene = new world::Scene3D;
    auto* model = static_cast<ModelBase*>(scene->CreateModel("a.mom", 0, 0, nullptr));
    auto* other = static_cast<ModelBase*>(scene->CreateModel("a.mom", 0, 0, nullptr));
    ASSERT_TRUE(model && other);
    scene->CloneObject(model->GetSpaceObject(0));
    scene->CloneObject(model->GetSpaceObject(0));
    ASSERT_EQ(scene->GetModelCount(), 4);
    MeshBase* before = other->GetMesh();
    ASSERT_TRUE(scene->ChangeModelFile(model, "b.mom"));
    EXPECT_EQ(model->GetSubMeshCount(), 1) << "the box";
    int following = 0;
    for (int i = 0; i < scene->GetModelCount(); ++i) {
        auto* m = static_cast<ModelBase*>(scene->GetModel(std::uint32_t(i)));
        if (m == model || m == other) continue;
        EXPECT_EQ(m->GetMesh(), model->GetMesh()) << "copy " << i;
        ++following;
    }
    EXPECT_EQ(following, 2);
    EXPECT_EQ(other->GetMesh(), before) << "a model of the same file that is no copy keeps its mesh";
    scene->SceneBase::Clear();
    delete scene;
}
