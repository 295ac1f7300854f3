#pragma once
// The content the random host's objects and scenes load by name, beyond the small files of
// AddHostObjectFiles: what users' data holds, made by the project's own writers.
// - 3D scene files: "scenes/all.scn" (XML: every object kind and section a scene file names,
//   models that take decals, transparent and vertex-coloured ones, effects, skies, groups,
//   LOD groups, tracks, lights, layers, grass, shrubs, sounds; a ".bsp" companion with a
//   collision tree), the demo garden ("scenes/garden.scn") and binary files of the newest and
//   an older version ("scenes/all_bin.scn", "scenes/all_old.scn", "scenes/yard_10025.scn")
//   with their collision trees.
// - Effects with every node kind: "fx/kinds.emf" (particles of every emitter space, sprites
//   with sheets of several grids, trails at several parent levels, flares, model effects,
//   camera shake, sounds, speed rate), and one file per family ("fx/particles.emf",
//   "fx/sprites.emf", "fx/trails.emf", "fx/others.emf"); the less-used options of particles
//   and trails ("fx/options.emf", AddFxContent).
// - The demo's 2D town ("map2d/town.scn2": image pictures, UV sprites, masks, fog, blaze and
//   electricity, ground blocks, a path grid).
// - The demo's sample model with its sorted glass ("models/sample.mom", vertex-animated as
//   "models/sample_anim.mom"), and its glass under the other sorters ("models/glass_depth.mom":
//   by overlaps, "models/glass_near.mom", "models/glass_far.mom": by corners).
// The skinned figure's groups and sequences are the host's ".ags" (HostFigureAgs).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/ReferenceGui.h"
#include "tests/support/world/scene/HostContentMesh.h"

namespace quor::render {
class IUpperText;
}
namespace quor::world {
class IModel;
class IScene;
class IWorld;
}  // namespace quor::world

namespace quor::test {

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HostContentFiles();

// Effects of the options the kinds above leave at their defaults ("fx/options.emf": particles
// of every emission shape, colour mix and scale curve; trails of every alignment, texture and
// colour style that grow over their node's life).
void AddFxContent(std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

// What a host starting on its content shows besides (some of it, as pick chooses): texts over a
// loading screen of the scene, labels over heroes ("hero.mom" at its "top" socket), a picture of
// the shown model on the map, names over the map's places in the world's name font (each text
// made is handed to took).
void StartFxContent(world::IWorld* world, world::IScene* scene, world::IScene* map, world::IModel* shown,
                    const std::function<int(int)>& pick, const std::function<void(render::IUpperText*)>& took);

// The host's interface library while the generated calls run: it draws the windows of the
// labels a scene keeps over its models ("hp", "name", "chat") through the overlay of the scene
// the world draws. Published to the module on Use, withdrawn when it goes.
class HostGui final : public client::IGuiOverlay {
public:
    HostGui() = default;
    ~HostGui();
    HostGui(const HostGui&) = delete;
    HostGui& operator=(const HostGui&) = delete;
    void Use(world::IWorld* world);
    void SetOverlaySize(int width, int height) override;
    void SetOverlayTexture(render::ITexture* texture) override;
    void AddOverlayQuad(float x, float y, float u, float v, std::uint32_t colour) override;
    void FlushOverlayQuads() override;

private:
    world::IScene* Drawn() const;
    host::ReferenceGui m_gui;
    world::IWorld* m_world = nullptr;  // guard: lent (the host's world outlives its interface library)
};

// The figure's ".ags" companion: groups and sequences over its two animations.
std::string HostFigureAgs();

// The names a host hands the module's loads and finds: the content's files, the figure's
// animations, groups and sequences (the generated calls draw from them with no link to the
// writers).
inline const std::vector<const char*>& HostContentNames() {
    static const std::vector<const char*> names = {
        "scenes/all.scn",    "scenes/all_bin.scn",     "scenes/all_old.scn", "scenes/garden.scn",
        "scenes/yard_10025.scn", "map2d/town.scn2",    "fx/kinds.emf",       "fx/particles.emf",
        "fx/sprites.emf",    "fx/trails.emf",          "fx/others.emf",      "fx/options.emf",     "models/sample.mom",
        "models/sample_anim.mom", "models/glass_depth.mom", "walk",              "wave",               "walk_wave",
        "wave_over",         "synced",                 "greet",              "twice",
        "groups"};
    // And the mesh and skeleton content's (HostContentMesh.h).
    static const std::vector<const char*> all = [] {
        std::vector<const char*> joined = names;
        joined.insert(joined.end(), HostMeshContentNames().begin(), HostMeshContentNames().end());
        return joined;
    }();
    return all;
}

}  // namespace quor::test
