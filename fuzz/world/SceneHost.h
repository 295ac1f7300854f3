// The host the scene-file fuzz targets run against: the reference host over a memory file
// system with a box mesh, a sky mesh, a flat terrain and the default box in place, so that
// well-formed inputs reach every section. An input is a bundle (FileBundle.h): the scene file
// and the companion files it names.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/world/FileBundle.h"
#include "fuzz/world/MemoryHost.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/ReferenceHost.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "world/core/Camera.h"
#include "world/core/FrameTimeControl.h"
#include "world/scene/Module.h"
#include "world/scene/Scene3D.h"
#include "world/scene/World.h"

namespace quor::fuzz {

inline host::MemoryFileSystem& SceneFiles() {
    static host::MemoryFileSystem* files = [] {
        auto owned = std::make_unique<host::MemoryFileSystem>();
        host::MemoryFileSystem* raw = owned.get();
        // Never freed: the module keeps the registry to the end.
        auto* h = new host::ReferenceHost(std::move(owned));
        h->log.SetMuted(true);
        KeepNoRecords(*h);
        h->PublishAll();
        h->PublishWorldServices(0);
        h->terrain.files = raw;
        Module::Instance().Register(&h->registry);
        Module::Instance().Initialize(&h->registry);
        FrameTimeControl::Instance().SetFrameRate(30);
        World::Instance().Initialize(30);
        const std::vector<std::uint8_t> box = test::WriteMom(test::DemoDefaultBox());
        raw->AddFile("box.mom", box);
        raw->AddFile("sky.mom", box);
        raw->AddFile("defualt_models/box.mom", box);
        raw->AddFile("flat.ter", "flat 50 0\n");
        return raw;
    }();
    return *files;
}

// What every input finds in place; a companion of the same name does not replace it.
inline const std::set<std::string>& FixedSceneFiles() {
    static const std::set<std::string> fixed = {"box.mom", "sky.mom", "defualt_models/box.mom", "flat.ter",
                                                 "fuzz.scn"};
    return fixed;
}

// Loads the bundle's main file as a 3D scene's file, with its companions in place, and runs a
// frame of it as a host does (update, then render from a camera), then ends the scene.
inline bool LoadSceneBytes(const std::uint8_t* data, std::size_t size, const char* name) {
    host::MemoryFileSystem& files = SceneFiles();
    const Bundle bundle = Split(data, size);
    files.AddFile(name, bundle.main);
    CompanionFiles companions(files, bundle, FixedSceneFiles());
    auto* scene = new world::Scene3D();
    const bool loaded = scene->Load(name);
    world::Camera* camera = scene->CreateCamera(true);
    camera->SetPerspective(60.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    camera->SetPosition(Vec3{0.0f, 5.0f, -20.0f});
    scene->Update();
    scene->Render();
    scene->BeginDestroy();
    delete scene;
    EndInput();
    return loaded;
}

}  // namespace quor::fuzz
