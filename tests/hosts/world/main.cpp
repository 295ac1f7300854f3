// An outside host of libworld.so: loads the module with dlopen, binds it to the reference
// host, loads the sample garden on the loader thread, plays the figure's walk in it and draws
// the frames with the GL renderer. It runs load records on a loader of its own (a sound and a
// model), reads and destroys the names the module hands out by value, places the module's
// working folder and drive paths, places a speaker, adds and lets go a sky, and releases pictures of
// the 2D town with their children; in the town it adds water that follows its view and draws
// and deletes fog, bolt and fire sheets of its own.
// Prints one line per check; exits 0 when all pass.
// Usage: world_outside_host SAMPLES_DIR
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/glrender/GlRenderer.h"
#include "platform/host/DirectoryFileSystem.h"
#include "platform/host/IAsyncLoader.h"
#include "platform/host/IAudio.h"
#include "platform/host/IFrameTimeControl.h"
#include "platform/host/IModule.h"
#include "platform/host/IUpperText.h"
#include "platform/host/ReferenceHost.h"
#include "platform/win32/Directory.h"
#include "world/WorldHost.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "pass" : "FAIL", what);
    failures += ok ? 0 : 1;
}

// The host's own loader: its thread runs each record's load, waits while the record is
// pending and gives the record back to the module.
class OwnLoader final : public quor::common::IAsyncLoader {
public:
    void Submit(quor::AsyncData* record) override { m_queue.push_back(record); }
    std::uint32_t GetRequestStamp() override { return 1; }
    // Nothing runs between RunAll calls, so nothing is left to cancel.
    void CancelOwner(const void*) override {}
    // Returns how many records went back.
    int RunAll() {
        int given = 0;
        std::thread worker([&] {
            for (quor::AsyncData* record : m_queue) {
                record->Load();
                for (int wait = 0; record->IsPending() > 0 && wait < 20000; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                record->Recycle();
                ++given;
            }
        });
        worker.join();
        m_queue.clear();
        return given;
    }

private:
    std::vector<quor::AsyncData*> m_queue;
};

// A RIFF sound of no samples, as the audio system reads it.
bool WriteSilentWave(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    const unsigned char header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
                                      2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    return bool(out);
}

bool EndsWith(const char* text, const char* tail) {
    const std::size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// Waits until the scene's file has loaded on the loader thread; false when it failed.
bool WaitLoaded(quor::world::IScene* scene, quor::host::ReferenceHost& host) {
    for (int wait = 0; scene && wait < 20000; ++wait) {
        const std::uint32_t progress = scene->GetProgress();
        if (progress == 0 || progress == 0xFFFFFFFFu) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.loader->WaitIdle();
    return scene && scene->GetProgress() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SAMPLES_DIR\n", argv[0]);
        return 2;
    }
    void* library = dlopen(QUOR_LIBWORLD, RTLD_NOW | RTLD_LOCAL);
    Check(library != nullptr, "libworld.so loads from the install prefix");
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    using GetIntfFn = quor::client::IModule* (*)();
    auto getIntf = reinterpret_cast<GetIntfFn>(dlsym(library, "GetIntf"));
    quor::client::IModule* module = getIntf ? getIntf() : nullptr;
    Check(module != nullptr, "GetIntf hands out the module");
    if (!module) return 1;

    // The module's working folder (its loading-screen pictures) and its drive paths (the debug
    // snapshot) are the resource root, as on the machine the data was made for.
    const std::filesystem::path root = std::filesystem::absolute(argv[1]);
    quor::win32::SetCurrentDirectoryOverride(root.string());
    quor::win32::SetDriveDirectory(root.string());
    char current[4096] = {};
    quor::win32::GetCurrentDirectoryA(sizeof current, current);
    Check(root.string() == current && std::filesystem::is_regular_file(quor::win32::ToHostPath("d:\\scenes\\garden.scn")),
          "the working folder and drive paths resolve under the resource root");

    quor::host::ReferenceHost host(std::make_unique<quor::host::DirectoryFileSystem>(argv[1]));
    quor::host::GlRenderer gl(host.renderer.Store());
    gl.Attach(host.files.get(), &host.log);
    gl.AttachDevice(&host.device.Direct3D());
    host.UseRenderer(&gl);
    // The reference terrain reads its files through the resource root too.
    host.terrain.files = host.files.get();
    host.PublishAll();
    host.PublishWorldServices(2);
    Check(module->Register(&host.registry) && module->Initialize(&host.registry), "the module binds the reference host");
    OwnLoader ownLoader;
    quor::world::IWorld* world = module->GetWorld();
    Check(world != nullptr && world->Initialize(60), "the world starts");
    if (!world) return 1;
    if (quor::IFrameTimeControl* frameTime = host.client.FrameTimeControl()) {
        frameTime->SetFrameRate(60);
        frameTime->SetSpeed(1.0f);
    }

    // The garden, read by a loader thread.
    quor::world::IScene* scene = world->CreateScene("scenes/garden.scn", 1, 0, 0);
    const bool gardenLoaded = WaitLoaded(scene, host);
    Check(gardenLoaded, "the sample garden loads on the loader thread");
    if (!gardenLoaded) {
        std::printf("progress 0x%X\n", scene ? scene->GetProgress() : 0u);
        for (const auto& entry : host.log.Entries()) std::printf("log: %s\n", entry.text.c_str());
        return 1;
    }
    world->SetActiveScene(scene);
    quor::world::ICamera* camera = quor::world::CameraInterface(scene->CreateCamera(true));
    quor::Matrix gate;
    Check(camera && scene->GetPresetCamera("Gate", &gate), "the garden's preset camera");
    if (!camera) return 1;
    camera->GetSpaceObject()->SetWorldMatrix(gate);
    const int width = 320, height = 240;
    camera->SetPerspective(60.0f, float(width) / float(height), 1.0f, 2000.0f);

    // The figure stands four units in front of the camera, feet a unit below the eye.
    quor::world::IModel* figure = scene->CreateModel("char/figure.mom", 0, 0, nullptr);
    Check(figure && figure->IsLoading() == 0, "the figure loads into the garden");
    if (!figure) return 1;
    const quor::Vec3 at = gate.Row(3) + gate.Row(2) * 4.0f - gate.Row(1) * 1.0f;
    quor::world::ISpaceObject* placed = quor::world::SpaceObjectInterface(figure->GetSpaceObject(0));
    placed->SetPosition(at);
    Check(placed->GetScene() == scene && placed->IsInScene(scene), "the figure names the garden as its scene");
    {
        // The name comes by value: read, copied and destroyed by the host.
        const quor::common::SharedString mesh = figure->GetMeshFileName();
        const quor::common::SharedString copy = mesh;
        Check(EndsWith(mesh.c_str(), "figure.mom") && copy.SharesBodyWith(mesh), "the figure names its mesh file");
    }

    // A sound and a second figure through load records the host runs on its own loader.
    Check(WriteSilentWave(root / "outside" / "beep.wav"), "the host writes a sound into the resource root");
    quor::client::ISound* sound = nullptr;
    quor::AsyncData* soundRecord = world->CreateSoundData(&sound, "outside/beep.wav", 0, 0);
    Check(soundRecord && soundRecord->IsPending() > 0, "the world hands out a pending sound record");
    if (soundRecord) ownLoader.Submit(soundRecord);
    quor::AsyncData* modelRecord = nullptr;
    quor::world::IModel* second = scene->CreateModel("char/figure.mom", 0, 1, &modelRecord);
    Check(second && modelRecord && second->IsLoading() > 0, "the scene hands out the record of a figure still to load");
    if (modelRecord) ownLoader.Submit(modelRecord);
    Check(ownLoader.RunAll() == 2, "the host's loader runs both records and gives them back");
    Check(sound != nullptr, "the sound record loads the sound");
    if (sound) sound->Release();
    Check(second && second->IsLoading() == 0 && second->GetAnimationCount(1) > 0, "the model record loads the figure");
    // A speaker of the host's, placed through its placed face; the garden keeps it.
    quor::world::ISpeaker* speaker = scene->CreateSpeaker("outside/beep.wav", 0, 0);
    quor::world::ISpaceObject* speakerObject = speaker ? quor::world::SpaceObjectInterface(speaker->GetObject()) : nullptr;
    if (speakerObject) speakerObject->SetPosition(quor::Vec3{1.0f, 2.0f, 3.0f});
    Check(speakerObject && speakerObject->IsInScene(scene) && speakerObject->GetPosition()->z == 3.0f,
          "the garden makes a speaker the host places");

    const int walk = figure->FindAnimation("walk", false);
    Check(walk != 0xFFFF && figure->PlaySkeletalAnimation(walk, -1.0f, 16, -1.0f, 1, 1.0f), "the figure plays its walk");
    const std::uint16_t foot = figure->FindBone("LFoot");

    std::vector<float> times;
    quor::Matrix first, last;
    quor::host::GlFrameStats drawn;
    bool framed = true;
    for (int frame = 0; frame < 8; ++frame) {
        framed = framed && gl.BeginFrame(camera->GetRenderCamera(), 0xFF8090A0u, width, height);
        world->Update();
        world->Render();
        world->RenderPost();
        drawn = gl.EndFrame();
        times.push_back(figure->GetAnimationTime(1));
        if (foot != 0xFFFF) figure->GetBoneWorldMatrix(foot, frame == 0 ? first : last, 1);
    }
    Check(framed, "the GL renderer draws every frame");
    // A name text the world makes for the host, written, shown and destroyed by the host.
    quor::render::IUpperText* nameText = world->CreateNameText("outside");
    if (nameText) {
        nameText->SetText("gate");
        nameText->Show();
    }
    Check(nameText && std::strcmp(nameText->GetText(), "gate") == 0 && world->DestroyNameText(nameText),
          "the world makes a name text the host writes and destroys");
    // A second sky of the host's over one frame, placed through its visible object and let go.
    if (quor::world::ISkyObject* sky = scene->CreateSkyObject("models/garden_sky.mom")) {
        quor::world::ISpaceObject* skyObject = quor::world::SpaceObjectInterface(sky->GetVisibleObject()->GetObject());
        skyObject->SetScale(quor::Vec3{2.0f, 2.0f, 2.0f});
        Check(skyObject->IsInScene(scene), "the host's sky is in the garden");
        world->Update();
        Check(scene->ReleaseObject(skyObject, false), "the garden lets the host's sky go");
    } else {
        Check(false, "the garden takes a sky of the host's");
    }
    Check(drawn.renderables > 0 && drawn.triangles > 0, "the last frame draws the garden and the figure");
    Check(times.back() > times.front(), "the walk's time advances frame by frame");
    const quor::Vec3 moved = last.Row(3) - first.Row(3);
    Check(foot != 0xFFFF && moved.x * moved.x + moved.y * moved.y + moved.z * moved.z > 1e-4f, "the figure's foot moves");
    const std::vector<std::uint8_t> pixels = gl.ReadPixels();
    // The clear colour is 0x8090A0; the garden's ground, plants and the figure cover the rest.
    std::size_t covered = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        covered += pixels[i] != 0x80 || pixels[i + 1] != 0x90 || pixels[i + 2] != 0xA0;
    Check(covered * 50 > pixels.size() / 4, "the frame's picture shows the garden (over 2% of it drawn)");
    std::printf("drawn: %d renderables, %d triangles, %zu pixels covered, walk time %.1f ms\n", drawn.renderables,
                drawn.triangles, covered, double(times.back()));

    // The 2D town: pictures released with their children (slot 129) and a model's picture with
    // its model and children (slot 130); a picture names its texture by value.
    // The town reads its map file as it is made.
    quor::world::IScene* town = world->CreateScene("map2d/town.scn2", 0, 0, 0);
    Check(town != nullptr, "the 2D town is made");
    if (town) {
        quor::world::IPicture* tree = town->CreatePicture("map2d/pic/tree.png");
        quor::world::IPicture* leaf = town->CreatePicture("map2d/pic/tree.png");
        quor::world::IPicture* walker = town->CreatePicture("char/figure.mom");
        quor::world::IPicture* badge = town->CreatePicture("map2d/pic/tree.png");
        quor::world::IPicture* layer = tree ? tree->GetParent() : nullptr;
        const bool made = leaf && walker && badge && layer && walker->GetAttachedModel();
        Check(made, "the town makes texture and model pictures");
        if (made) {
            {
                const quor::common::SharedString name = tree->GetTextureName();
                Check(EndsWith(name.c_str(), "tree.png"), "a picture names its texture");
            }
            tree->AddChild(leaf, true);
            walker->AddChild(badge, true);
            const int pictures = layer->GetChildCount(), models = town->GetModelCount();
            town->ReleaseModel(walker, true);
            Check(town->GetModelCount() == models - 1 && layer->GetChildCount() == pictures - 1,
                  "ReleaseModel takes the picture, its model and its children");
            town->ReleasePicture(tree, true);
            Check(layer->GetChildCount() == pictures - 2, "ReleasePicture takes the picture and its children");
        }
        // The walking questions take map points: the street is free, a house refuses a walker,
        // a walker may stand on the river, which the second path search keeps off.
        Check(town->LoadAStar(), "the town reads its path data");
        Check(town->IsWalkable(600.0f, 420.0f) && !town->IsWalkable(248.0f, 240.0f) &&
                  town->IsWalkable(1470.0f, 300.0f),
              "walkable at the street and the river, not in a house");
        Check(town->IsCellFree(600.0f, 420.0f) && !town->IsCellFree(1470.0f, 300.0f) &&
                  town->IsCellNot2(248.0f, 240.0f) && !town->IsCellNot2(1470.0f, 300.0f),
              "the cell tests take map points");
        // The area map is the host's to read and delete; a missing file still gives a map.
        quor::IAreaData* area = town->CreateAreaData("map2d/town_area.bmp");
        quor::IAreaData* none = town->CreateAreaData("map2d/none.bmp");
        Check(area && area->GetValue(800 / 8, 700 / 8) != 0 && area->GetValue(-1, 0) == 0 && none &&
                  none->GetValue(0, 0) == 0,
              "the host reads the area maps it asks for");
        delete area;
        delete none;

        // The town's own operations: its root names it, its ambient colour and sounds.
        Check(quor::world::SpaceObjectInterface(town->GetRootObject())->GetScene() == town && town->Reserved191() == 0 &&
                  town->GetAmbientColor() != nullptr,
              "the town names itself, its ambient colour and its reserved slot");
        town->LoadSounds();
        town->PlaySoundAt(1, 800, 700);
        // A water block of the host's follows the view it sets: the screen place of the map's origin.
        const float origin[2] = {0.0f, 0.0f};
        quor::world::IWaterBlock* water = town->AddWaterBlock(origin, "map2d/water/river.tga", "map2d/water/river_n.tga");
        town->UpdateView(500.0f, 400.0f);
        float offset[2] = {0.0f, 0.0f};
        town->ApplyViewMatrix(origin, offset);
        if (water) {
            water->SetViewOffset(offset);
            water->SetSpeed(0.002f);
        }
        // A fog sheet, a bolt and a fire of the host's, drawn over the view and deleted.
        quor::world::IPlaneFog* fog = town->CreatePlaneFog("map2d/fx/fog_noise.tga");
        quor::world::IElectricity* bolt = town->CreateElectricity();
        quor::world::IBlaze* fire = town->CreateBlaze("map2d/fx/fire.tga", "builtin/textures/FireDistortion.tga");
        Check(water && fog && bolt && fire, "the town makes the host's water, fog, bolt and fire");
        float bounds[4] = {};
        if (fog) {
            fog->SetRect(560.0f, 360.0f, 1120.0f, 700.0f);
            fog->Render(offset[0], offset[1]);
        }
        if (bolt) {
            bolt->SetEndpoints(0.0f, 0.0f, 100.0f, 0.0f);
            bolt->GetRect(bounds);
            bolt->Render(offset[0], offset[1]);
        }
        if (fire) {
            fire->SetRect(776.0f, 632.0f, 824.0f, 700.0f);
            fire->Render(offset[0], offset[1]);
        }
        Check(fog && fog->GetWidth() == 560 && bounds[0] == -100.0f && fire && fire->GetHeight() == 68,
              "the host's fog, bolt and fire keep their places");
        delete fog;
        delete bolt;
        delete fire;
        world->SetActiveScene(town);
        world->Update();
        world->Render();
        world->SetActiveScene(scene);
    }

    module->Shutdown();
    quor::win32::SetCurrentDirectoryOverride("");
    quor::win32::SetDriveDirectory("");
    std::printf("%s\n", failures == 0 ? "world outside host: all checks passed" : "world outside host: FAILED");
    return failures == 0 ? 0 : 1;
}
