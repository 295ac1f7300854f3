// A host's use of a scene written with nothing but what a host includes (world/WorldHost.h):
// this file compiles only while the host-facing headers declare all that a host calls.
#include <cstring>
#include <string>

#include "world/WorldHost.h"

namespace quor::test {

// Drives the scene the way a host does, every slot with its full arguments, over one frame;
// the answer names the checks that failed (empty: none).
std::string DriveSceneAsHost(world::IScene* scene, render::ITickObject* tick) {
    using namespace world;
    std::string failed;
    auto check = [&failed](bool ok, const char* what) {
        if (!ok) failed += std::string(failed.empty() ? "" : ", ") + what;
    };

    Camera* camera = scene->CreateCamera(true);
    check(camera != nullptr && scene->GetActiveCamera() == camera, "CreateCamera");
    if (!camera) return failed;
    ICamera* view = CameraInterface(camera);
    view->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    view->GetSpaceObject()->SetPosition(Vec3{0.0f, 0.0f, -10.0f});
    check(view->GetSpaceObject()->GetPosition()->z == -10.0f, "camera position");

    ISpaceObject* root = SpaceObjectInterface(scene->GetRootObject());
    check(root != nullptr, "GetRootObject");
    check(root && root->GetScene() == scene && root->IsInScene(scene), "the root names the host's scene");
    check(view->GetSpaceObject()->GetScene() == scene, "the camera names the host's scene");

    if (Light* light = scene->CreateLight(1)) {
        LightInterface(light)->SetDirection(Vec3{0.0f, -1.0f, 0.0f});
        check(LightInterface(light)->GetDirection().y < -0.99f, "light direction");
    } else {
        check(false, "CreateLight");
    }

    char grassName[260] = {};
    check(scene->AddGrass("grass.dds", grassName, 1, 2, 3, 20, 0, true, 1.0f, 1.0f, 0.5f, 0xFF80FF80u), "AddGrass");
    check(scene->GetGrassCount() == 1 && std::strcmp(scene->GetGrassName(0), grassName) == 0, "GetGrassName");
    scene->SetGrassParams(1, 10, 200, 1.0f, 1.0f, 1.0f, 1.0f);

    scene->AddTickObject(tick);
    check(scene->RemoveTickObject(tick) && !scene->RemoveTickObject(tick), "RemoveTickObject");
    scene->AddTickObject(tick);

    TrackTemplate line;
    line.end = Vec3{0.0f, 0.0f, 5.0f};
    line.timeLength = 500.0f;
    line.cycleType = 1;  // constant speed
    ITrack* track = scene->CreateTrack(1, &line);
    check(track != nullptr && track->GetLength() > 0.0f, "CreateTrack");

    FogRecord fog;
    fog.mode = 3;
    fog.start = 10.0f;
    fog.end = 100.0f;
    scene->SetFogParams(fog);
    const std::uint8_t grey[4] = {128, 128, 128, 255};
    scene->SetFog(1, 3, grey, 20.0f, 200.0f, 1.0f);
    FogRecord back;
    scene->GetFogParams(&back);
    check(back.mode == 3 && back.type == 1 && back.start == 20.0f && back.colour[0] == 128, "SetFog");

    check(scene->SetBackground(""), "SetBackground");
    scene->SetScreenImage(false, nullptr, nullptr);

    const float shrub[9] = {0, 0, 5, 1, 1, 1, 1, 0.5f, 1};
    check(scene->CreateCrossTexture("bush", 2, shrub, 1) != nullptr, "CreateCrossTexture");
    scene->SetCrossTextureWave("bush", 1.0f, 2.0f, 0.5f, 0.25f, 0.0f, 1);
    float valueA = 0, valueB = 0, effectA = 0, effectB = 0, rand = -1;
    bool on = false;
    scene->GetCrossTextureWave("bush", &valueA, &valueB, &effectA, &effectB, &rand, &on);
    check(valueA == 1.0f && valueB == 2.0f && effectB == 0.25f && on, "GetCrossTextureWave");

    scene->Update();
    scene->Render();
    check(scene->RemoveTickObject(tick), "tick object kept over the frame");
    return failed;
}

// A sky the host adds from the mesh file: placed through its visible object over a frame, in the
// host's scene, then let go through the scene.
std::string DriveSkyAsHost(world::IScene* scene, const char* meshFile) {
    using namespace world;
    std::string failed;
    auto check = [&failed](bool ok, const char* what) {
        if (!ok) failed += std::string(failed.empty() ? "" : ", ") + what;
    };
    check(scene->CreateSkyObject("no such sky.mom") == nullptr, "a missing mesh gives no sky");
    ISkyObject* sky = scene->CreateSkyObject(meshFile);
    check(sky != nullptr, "CreateSkyObject");
    if (!sky) return failed;
    IVisibleObject* visible = sky->GetVisibleObject();
    check(visible && visible->GetObject() && sky->GetObject(), "the sky's faces");
    if (!visible || !visible->GetObject()) return failed;
    ISpaceObject* placed = SpaceObjectInterface(visible->GetObject());
    check(placed->GetScene() == scene && placed->IsInScene(scene), "the sky names the host's scene");
    placed->SetScale(Vec3{400.0f, 300.0f, 400.0f});
    scene->Update();
    scene->Render();
    check(visible->GetBoundRadius(kBoundWorld) > 100.0f, "the sky's bound follows its scale");
    check(scene->ReleaseObject(placed, false), "ReleaseObject takes the sky");
    return failed;
}

// A 2D map driven as a host does: the scene its root names, the operations the 2D scene adds,
// a fog sheet, a bolt and a fire the host makes, draws and deletes, and a water block it adds
// and moves with the view it sets to (viewX, viewY).
std::string DriveMapAsHost(world::IScene* map, float viewX, float viewY) {
    using namespace world;
    std::string failed;
    auto check = [&failed](bool ok, const char* what) {
        if (!ok) failed += std::string(failed.empty() ? "" : ", ") + what;
    };
    ISpaceObject* root = SpaceObjectInterface(map->GetRootObject());
    check(root && root->GetScene() == map && root->IsInScene(map), "the root names the host's map");

    check(map->GetAmbientColor() != nullptr, "GetAmbientColor");
    check(map->Reserved191() == 0, "Reserved191");
    check(map->LoadSounds(), "LoadSounds");
    map->PlaySoundAt(5, 30, 40);
    map->ForwardAudio31(1, 2);
    map->ForwardAudio32(3, 4);
    check(map->CreateSkyObject("sky.mom") == nullptr, "a map has no sky");

    const float at[2] = {0.0f, 0.0f};
    IWaterBlock* water = map->AddWaterBlock(at, "map2d/water/river.tga", "map2d/water/river_n.tga");
    check(water != nullptr, "AddWaterBlock");
    map->UpdateView(viewX, viewY);
    // The screen place of the map's origin is the view offset.
    const float origin[2] = {0.0f, 0.0f};
    float offset[2] = {0.0f, 0.0f};
    map->ApplyViewMatrix(origin, offset);
    if (water) {
        water->SetPosition(at);
        water->SetViewOffset(offset);
        water->SetSpeed(0.002f);
        water->SetRippleScale(0.06f, 0.03f, 0.0f, 0.0f);
        water->SetMapOffset(0.02f, 0.03f, 0.02f, 0.03f);
        water->SetTempVars(0.5f, -0.4725f, 0.5f, 0.4725f);
    }

    IPlaneFog* fog = map->CreatePlaneFog("fog.dds");
    check(fog != nullptr, "CreatePlaneFog");
    if (fog) {
        fog->SetRect(10.7f, 0.0f, 20.2f, 5.9f);
        fog->MoveX(-3);
        fog->SetSpeed(0.2f, 0.1f);
        fog->SetColor(0.5f, 0.5f, 1.0f, 1.0f);
        float rect[4] = {};
        fog->GetRect(rect);
        check(fog->GetWidth() == 9 && fog->GetHeight() == 5 && fog->GetX() == 7 && rect[0] > 7.0f && rect[0] < 8.0f,
              "the fog's rectangle");
        fog->Render(offset[0], offset[1]);
        delete fog;
    }
    IElectricity* bolt = map->CreateElectricity();
    check(bolt != nullptr, "CreateElectricity");
    if (bolt) {
        bolt->SetEndpoints(0.0f, 0.0f, 100.0f, 0.0f);
        bolt->SetGlowStrength(100.0f);
        float bounds[4] = {};
        bolt->GetRect(bounds);
        check(bounds[0] == -100.0f && bounds[2] == 200.0f && bolt->GetGlowStrength() == 100.0f, "the bolt's bounds");
        bolt->Render(offset[0], offset[1]);
        delete bolt;
    }
    IBlaze* fire = map->CreateBlaze("fire.tga", "builtin/textures/FireDistortion.tga");
    check(fire != nullptr, "CreateBlaze");
    if (fire) {
        fire->SetRect(0.0f, 0.0f, 64.0f, 128.0f);
        fire->SetBumpScale(2.0f);
        fire->SetLayerSpeed(1.0f, 2.0f, 3.0f);
        float speeds[3] = {};
        fire->GetLayerSpeed(speeds);
        check(fire->GetBumpScale() == 2.0f && speeds[2] == 3.0f && fire->GetHeight() == 128, "the fire's values");
        fire->Render(offset[0], offset[1]);
        delete fire;
    }
    map->Update();
    map->Render();
    return failed;
}

}  // namespace quor::test
