// Feeds arbitrary bytes to the mesh reader as a static or vertex-animated mesh and as a
// skeletal mesh. Nothing may crash, leak or read out of bounds; what loads must hold together
// and what fails must leave nothing behind. A mesh that loads is then a model in a 3D scene, as
// a host uses it: frames drawn from a camera, its animation played, its level of detail
// switched, its transparent parts sorted for the view, and rays tested against it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/world/MeshInvariants.h"
#include "fuzz/world/MemoryHost.h"
#include "platform/host/MemoryFileSystem.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/Scene3D.h"

namespace {

struct Stage {
    quor::host::MemoryFileSystem* files = nullptr;
    quor::world::Scene3D* scene = nullptr;
    quor::world::Camera* camera = nullptr;
};

// A reference host (with a memory file system and a muted log) bound once for the run, and
// the one scene every model stands in, seen by a camera.
Stage& TheStage() {
    static Stage stage = [] {
        Stage s;
        s.files = quor::fuzz::BindMemoryHost(true);
        // Dataless LOD blocks make arrays of defaults from counts no bytes back; at the
        // reader's 16 MB an input spends its time filling them.
        quor::MeshVertexData::SetMaxDatalessBytes(64 << 10);
        s.scene = new quor::world::Scene3D();
        s.camera = s.scene->CreateCamera(true);
        s.camera->SetPerspective(60.0f, 4.0f / 3.0f, 0.5f, 1000.0f);
        s.camera->SetPosition(quor::Vec3{0.0f, 1.0f, -10.0f});
        return s;
    }();
    return stage;
}

// The model of the mesh in the scene for a few frames, then released. The mode byte (the last
// of the input) picks the level, the animation and the side the camera looks from.
void Play(Stage& stage, const std::uint8_t* data, std::size_t size) {
    stage.files->AddFile("fuzz.mom", std::vector<std::uint8_t>(data, data + size));
    quor::world::IModel* model = stage.scene->CreateModel("fuzz.mom", 0, 0, nullptr);
    if (model) {
        const std::uint8_t mode = data[size - 1];
        auto* base = static_cast<quor::world::ModelBase*>(model->GetSpaceObject(0));
        for (int kind = 0; kind < 2; ++kind)
            if (model->GetAnimationCount(kind) > 0) model->PlayAnimation(mode % model->GetAnimationCount(kind), kind, 0.0f, mode & 3);
        if (model->GetAnimationCount(1) > 0) model->PlaySkeletalAnimation(0, 0.1f, 16, 0.0f, 1, 1.0f);
        for (int frame = 0; frame < 3; ++frame) {
            // From either side, so the transparent parts sort both ways.
            stage.camera->SetPosition(quor::Vec3{0.5f, 1.0f, (frame + mode) % 2 ? 10.0f : -10.0f});
            if (frame == 1) base->SetLod(mode & 3, (mode >> 2) & 3, (mode >> 4) & 3);
            stage.scene->Update();
            stage.scene->Render();
        }
        const quor::Ray ray{{0.25f, 0.5f, -10.0f}, {0.0f, 0.0f, 1.0f}};
        std::uint32_t subMesh = 0;
        float t = 0.0f;
        model->IntersectRay(ray, &subMesh, &t, mode & 1);
        stage.scene->PickModelByRay(ray, &t, 0, nullptr);
        quor::Vec3 lo, hi;
        model->GetBoundingBox(lo, hi, nullptr);
        stage.scene->ReleaseObject(model->GetSpaceObject(0), true);
        stage.scene->Update();
    }
    stage.files->RemoveFile("fuzz.mom");
    // Released with its model: no mesh of an input outlives it.
    quor::fuzz::Require(quor::world::MeshDataMgr::GetInstance().Count() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Stage& stage = TheStage();
    bool loads = false;
    {
        quor::MeshData mesh;
        if (mesh.LoadFromMemory("fuzz.mom", data, size)) {
            quor::fuzz::CheckLoaded(mesh);
            loads = true;
        } else {
            quor::fuzz::CheckEmpty(mesh);
        }
    }
    {
        quor::MeshSkeletalData skeletal;
        if (skeletal.LoadFromMemory("fuzz.mom", data, size)) {
            quor::fuzz::CheckLoaded(skeletal);
            const int linked = skeletal.LinkSocketsToBones();
            quor::fuzz::Require(linked == 1 || linked == 5);
            loads = true;
        } else {
            quor::fuzz::CheckEmpty(skeletal);
        }
    }
    if (loads) Play(stage, data, size);
    // Each load looks for its ".mog" and ".mox" companions; the file system journals the tries.
    quor::fuzz::EndInput();
    return 0;
}
