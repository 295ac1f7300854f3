/*
 * Loads a scene file through the world on a loader thread behind a loading screen, then prints a
 * report on it and renders frames while the camera moves forward. ShowScene runs everything in a
 * fixed order: loading screen on, create the scene, wait on its progress, loading screen off,
 * activate it, set up the camera, report, draw the frames, fill the picture marks, then the
 * listener walk and the transition. The recording renderer `books` is cleared every frame, so its
 * call count is per frame. When marks are asked for, the last frame's camera gives the horizon
 * row, the sky marks around the tower and the showcase glass.
 */
#include "apps/world_host/SceneDemo.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "apps/world_host/SceneAudioDemo.h"
#include "platform/glrender/GlRenderer.h"
#include "platform/host/IRenderCamera.h"
#include "platform/host/RecordingDecal.h"
#include "platform/host/RecordingRenderer.h"
#include "platform/host/RenderCamera.h"
#include "platform/host/ReferenceHost.h"
#include "world/core/BSPTree.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/core/IWorld.h"
#include "world/core/LodGroup.h"
#include "world/core/SpaceObject.h"
#include "world/core/VisibleObject.h"
#include "world/scene/SkyObject.h"

namespace quor::demo {

namespace {

// Counts every descendant of `object`, but not the object itself, by object type, depth first.
// `sky` keeps the first type-8 object met in that order and is left alone once set.
void CountKinds(world::SpaceObject* object, std::map<int, int>& kinds, world::SkyObject*& sky) {
    for (int i = 0; i < object->GetChildCount(); ++i) {
        auto* child = static_cast<world::SpaceObject*>(object->GetChild(i));
        const int type = child->GetObjectType();
        ++kinds[type];
        if (type == 8 && !sky) sky = static_cast<world::SkyObject*>(child);
        CountKinds(child, kinds, sky);
    }
}

// "level:count" of the members of every LOD group.
std::string LodLevels(world::IScene* scene) {
    // Levels are counted across all groups and null groups are skipped. Members at LOD 0, 0 and 1
    // give "0x2 1x1"; with no members the result is "-".
    std::map<int, int> levels;
    for (int g = 0; g < scene->GetLodGroupCount(); ++g)
        if (auto* group = static_cast<world::LodGroup*>(scene->GetLodGroup(std::uint32_t(g))))
            for (const world::VisibleObject* member : group->Members()) ++levels[member->GetLod()];
    std::string out;
    for (const auto& [level, count] : levels) {
        if (!out.empty()) out += ' ';
        out += std::to_string(level);
        out += 'x';
        out += std::to_string(count);
    }
    return out.empty() ? "-" : out;
}

// The collision tree a scene file brought: its size, fixed rays (t and the polygon's user
// value) and a capsule walked around the yard (where each leg ends and what it touched).
void CollisionReport(world::IScene* scene) {
    world::IBSPTree* tree = scene->GetBSPTree();
    if (!tree || !tree->HasTree()) {
        std::printf("collision tree: none\n");
        return;
    }
    // The module's tree class: its counts are plain members.
    const auto* own = static_cast<world::BSPTree*>(tree);
    std::printf("collision tree: %zu polygons, %zu nodes\n", own->Polygons().size(), own->Nodes().size());
    const Ray rays[] = {{{0, 10, 0}, {0, -20, 0}},  {{9, 10, 0}, {0, -20, 0}},  {{-8, 10, -8}, {0, -20, 0}},
                        {{0, 1, 0.3f}, {30, 0, 0}}, {{0, 2, 0}, {0, 0, -30}},   {{0, 10, 0}, {0, 10, 0}}};
    int index = 0;
    for (const Ray& ray : rays) {
        float t = 0.0f;
        // On a hit, `t` holds the ray's hit parameter and the user value of hit 0 is printed. The
        // index is raised in both branches, so the numbers follow the array.
        if (tree->RayCast(ray, &t, 0, 0, false))
            std::printf("ray %d: t %.4f, user value %d\n", ++index, double(t), tree->GetHitUserValue(0));
        else
            std::printf("ray %d: no hit\n", ++index);
    }
    // Along the north and west walls, back east, up to the pillar's face, then up the ramp.
    const Vec3 legs[] = {{0, -0.5f, 25}, {-30, -0.5f, 0}, {0, -0.5f, -40}, {11, -0.5f, 0},
                         {0, -0.5f, 12}, {12, -0.5f, 10}, {14, -0.5f, 0}};
    // The capsule starts one unit above the origin. Each leg starts where the last one ended,
    // since `end` is seeded from `at` and copied back after the sweep.
    Vec3 at{0, 1, 0};
    index = 0;
    for (const Vec3& leg : legs) {
        Vec3 end = at;
        tree->SweepCapsule(end, at, leg, 0.5f, 1.0f, 45.0f, 0, 0, false);
        std::printf("capsule leg %d: end %.2f %.2f %.2f", ++index, double(end.x), double(end.y), double(end.z));
        // Each contact's normal is added to the same line; with no hit info the line ends after
        // the end point.
        if (const world::BspContacts* hit = tree->GetHitInfo())
            for (int c = 0; c < hit->count; ++c)
                std::printf(", normal %.2f %.2f %.2f", double(hit->normal[c].x), double(hit->normal[c].y),
                            double(hit->normal[c].z));
        std::printf("\n");
        at = end;
    }
}

// A decal on the ground at the origin looking straight down over 4 x 4, when the renderer the
// world draws through is the reference one; null otherwise.
host::RecordingDecal* GroundDecal(world::IScene* scene, host::RecordingRenderer& books) {
    // The reference renderer's description; it reads it while making the decal only.
    render::DecalDescription description;
    description.texture = "textures/yard_decal.dds";
    description.size = 4.0f;
    void* made = scene->AddDecal(&description, nullptr);
    // The decal is found by comparing each recorded decal, taken as an IDecal, with the pointer
    // AddDecal returned. With another renderer none match and the result is null.
    for (host::RecordingDecal* decal : books.Decals()) {
        if (static_cast<render::IDecal*>(decal) != made) continue;
        // Row-vector view: a world point (x, y, z) maps to view (x, z, 10 - y). The ground at y =
        // 0 therefore sits at depth 10, inside the 0.1 to 20 range set below, and the 4 x 4 window
        // spans world x and z.
        const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 10, 1};
        decal->camera.SetViewMatrix(view);
        decal->camera.SetOrthographic(4.0f, 4.0f, 0.1f, 20.0f);
        return decal;
    }
    return nullptr;
}

// The picture row of the horizon: where a point far ahead at the eye's height lands.
int HorizonRow(render::IRenderCamera* camera, const Vec3& eye, const Matrix& world, int height) {
    // Elements 8 and 10 are the x and z of the world matrix's third row, flattened onto the
    // ground. When that flattened direction has zero length, the middle row is used.
    float forward[2] = {world.m[8], world.m[10]};
    const float length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1]);
    if (!camera || !(length > 0.0f)) return height / 2;
    // A point 1000 units ahead at the eye's height stands in for the horizon.
    const float far[4] = {eye.x + 1000.0f * forward[0] / length, eye.y, eye.z + 1000.0f * forward[1] / length, 1.0f};
    // Row vectors: the point times the view, times the projection.
    const float* view = camera->GetViewMatrix();
    const float* projection = camera->GetProjectionMatrix();
    float seen[4] = {}, clip[4] = {};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) seen[c] += far[r] * view[r * 4 + c];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) clip[c] += seen[r] * projection[r * 4 + c];
    // A point with non-positive w, at or behind the eye, falls back to the middle row.
    if (!(clip[3] > 0.0f)) return height / 2;
    // Normalised y of +1 maps to row 0 and -1 to the bottom row. With height 600 and y/w = 0.2, (1
    // - 0.2) * 0.5 * 600 gives row 240.
    return int(std::lround((1.0f - clip[1] / clip[3]) * 0.5f * float(height)));
}

// Same as the loading code's helper: writes the message to stderr and returns 1.
int Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "world_host: %s: %s\n", what, detail.c_str());
    return 1;
}

}  // namespace

int ShowScene(world::IWorld* world, host::ReferenceHost& host, host::RecordingRenderer& books, host::GlRenderer* gl,
              const SceneDemoOptions& options, host::GlFrameStats* drawnOut, ScenePictureMarks* marks) {
    // Drawn, the reference terrain's ground is painted by the GL renderer.
    if (gl) host.terrain.painter = gl;
    // The current (empty) scene shows the loading screen while the file loads.
    BeginLoadingScreen(world, host, books, options.width, options.height);
    // A request word other than 0: the scene file is read by a loader thread.
    world::IScene* scene = world->CreateScene(options.file.c_str(), 1, 0, 0);
    if (!scene) {
        // The loading screen is turned off, with no picture, before the failure is reported.
        EndLoadingScreen(world, host, std::string());
        return Fail("the scene could not be made", options.file);
    }
    std::printf("scene file: %s\n", options.file.c_str());
    // Seeded with a value other than 0 and 0xFFFFFFFF, so the first reading is printed unless it
    // equals this seed.
    std::uint32_t last = 0x12345678u;
    // Polls about once a millisecond for up to 20000 tries and prints each change. A reading of 0
    // or 0xFFFFFFFF ends the wait, but below, once the loader is idle, only 0 counts as loaded.
    for (int wait = 0; wait < 20000; ++wait) {
        const std::uint32_t progress = scene->GetProgress();
        if (progress != last) std::printf("scene progress: 0x%X\n", progress);
        last = progress;
        if (progress == 0 || progress == 0xFFFFFFFFu) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.loader->WaitIdle();
    // The loading picture is written before the load result is checked, so a failed load still
    // saves its loading frame.
    if (EndLoadingScreen(world, host, options.loadingPicture) != 0) return 1;
    if (scene->GetProgress() != 0) {
        std::printf("scene: failed to load\n");
        return Fail("the scene failed to load", options.file);
    }
    std::printf("scene: loaded on the loader thread\n");
    world->SetActiveScene(scene);
    world::Camera* camera = scene->CreateCamera(true);
    if (!camera) return Fail("the scene made no camera", options.file);
    Matrix start;
    const bool preset = scene->GetPresetCamera(options.preset.c_str(), &start);
    std::printf("preset camera: %s %s\n", options.preset.c_str(), preset ? "found" : "not found (camera at the origin)");
    if (preset) camera->SetWorldMatrix(start);
    // A field of view of 60 with the picture's aspect, for example 800 / 600 = 1.33.
    camera->SetPerspective(60.0f, float(options.width) / float(options.height), 1.0f, 2000.0f);

    std::map<int, int> kinds;
    world::SkyObject* sky = nullptr;
    CountKinds(scene->GetRootObject(), kinds, sky);
    // Types 3, 4, 8, 1 and 2 are printed under the names given here; other types are counted but
    // not printed.
    std::printf("objects: models %d, effects %d, sky objects %d, lights %d, cameras %d\n", kinds[3], kinds[4],
                kinds[8], kinds[1], kinds[2]);
    std::printf("lights: %d\n", scene->GetLightCount());
    std::printf("lod groups: %d\n", scene->GetLodGroupCount());
    std::printf("terrain: %s\n", scene->GetTerrain() ? "flat reference terrain" : "none");

    CollisionReport(scene);
    // A decal is made only when the scene has a collision tree with content.
    host::RecordingDecal* decal = scene->GetBSPTree() && scene->GetBSPTree()->HasTree() ? GroundDecal(scene, books) : nullptr;

    host::GlFrameStats drawn;
    for (int i = 0; i < options.frames; ++i) {
        // Forward along the view, a little more each frame.
        if (i > 0) camera->MoveLocal(Vec3{0.0f, 0.0f, 12.0f});
        // Clearing before each frame makes CallCount the calls of this frame alone.
        books.ClearCalls();
        // With GL, a failed BeginFrame ends the demo at once, partway through the frames.
        if (gl && !gl->BeginFrame(camera->GetRenderCamera(), 0xFF8090A0u, options.width, options.height))
            return Fail("the GL renderer cannot make its context", "");
        // Light time goes up by 0.5 each frame: 0, 0.5, 1.0, and so on.
        scene->UpdateLights(float(i) * 0.5f);
        world->Update();
        world->Render();
        world->RenderPost();
        // `drawn` keeps only the last frame's statistics, and those are what drawnOut receives.
        if (gl) drawn = gl->EndFrame();
        const Vec3* p = camera->GetPosition();
        std::printf("scene frame %d: renderer calls %llu, camera at %.1f %.1f %.1f", i + 1,
                    static_cast<unsigned long long>(books.CallCount()), double(p->x), double(p->y), double(p->z));
        if (gl) std::printf(", drawn %d renderables", drawn.renderables);
        std::printf("\n");
        if (i == 0) std::printf("lod levels at the first frame: %s\n", LodLevels(scene).c_str());
    }
    if (drawnOut) *drawnOut = drawn;
    if (marks) {
        Vec3 eye;
        camera->GetWorldPosition(eye);
        render::IRenderCamera* view = camera->GetRenderCamera();
        marks->horizonRow = HorizonRow(view, eye, camera->GetWorldMatrix(), options.height);
        std::printf("horizon: row %d of %d\n", marks->horizonRow, options.height);
        if (view) {
            float projection[16];
            // Starts from the camera's projection; for the host's own RenderCamera,
            // GetDrawingProjection then replaces it.
            std::memcpy(projection, view->GetProjectionMatrix(), sizeof projection);
            if (auto* own = dynamic_cast<host::RenderCamera*>(view)) own->GetDrawingProjection(projection);
            const auto project = [&](const Vec3& p) {
                const float at[3] = {p.x, p.y, p.z};
                return ProjectPoint(at, view->GetViewMatrix(), projection, options.width, options.height);
            };
            // The tower's middle, the sky beside it at that height and above its top.
            if (world::IModel* tower = scene->FindModel("Tower")) {
                Vec3 centre, extents;
                float radius = 0.0f;
                tower->GetWorldBound(&centre, &radius, &extents, world::kBoundWorld);
                marks->sky.name = "tower";
                marks->sky.on = project(centre);
                // Beside is three times the x extent to the side, at the centre's height; above is
                // twice the y extent over the centre.
                marks->sky.beside = project(Vec3{centre.x + 3.0f * extents.x, centre.y, centre.z});
                marks->sky.above = project(Vec3{centre.x, centre.y + 2.0f * extents.y, centre.z});
            }
            if (world::IModel* showcase = scene->FindModel("Showcase"))
                marks->glass = ProjectGlass(showcase->GetSpaceObject(0)->GetWorldMatrix().m, view->GetViewMatrix(),
                                            projection, options.width, options.height);
        }
    }
    if (decal) {
        std::uint32_t positions = 0;
        // Sums vertexCount over the ranges of the decal's last recorded draw; with no draws the
        // count is 0.
        if (!decal->draws.empty())
            for (const render::DrawRange& r : decal->draws.back().ranges) positions += r.vertexCount;
        std::printf("decal on the ground: %u positions gathered in the last frame\n", positions);
    }
    std::printf("lod levels at the last frame: %s\n", LodLevels(scene).c_str());
    // The sky camera comes from the first sky object that CountKinds found.
    render::IRenderCamera* skyCamera = sky ? sky->GetRenderCamera() : nullptr;
    if (skyCamera)
        std::printf("sky depth range: %.1f to %.1f\n", double(skyCamera->GetNearPlane()), double(skyCamera->GetFarPlane()));
    else
        std::printf("sky depth range: no sky\n");
    // The walk and the transition run on the active scene after all frames and marks are done.
    WalkListener(world, host, scene);
    RunTransition(world, scene);
    std::vector<std::string> shrubs;
    scene->GetCrossTextureNames(shrubs);
    std::printf("vegetation: grass patches %d, shrub batches %zu", scene->GetGrassCount(), shrubs.size());
    for (const std::string& name : shrubs) std::printf(" %s", name.c_str());
    std::printf("\n");
    return 0;
}

}  // namespace quor::demo
