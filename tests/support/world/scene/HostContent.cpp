/*
 * HostContentFiles assembles the in-memory file set a host test loads, as a list of path and byte
 * pairs appended in a fixed order. It starts with the demo garden, yard and 2D map files, then
 * adds the sample mesh in several variants. After that come effect files built node by node with
 * EffectFileWriter, together with the sheets, texture, mesh and sound those effects name. Last
 * come an XML scene with its collision and track files, then binary scenes in two format versions.
 * One collision tree is compiled once and written both into the XML scene's .bsp file and into
 * each binary scene's own section.
 */
#include "tests/support/world/scene/HostContent.h"

#include "tests/support/world/BinarySceneWriter.h"
#include "tests/support/world/BspFileWriter.h"
#include "tests/support/world/DemoGarden.h"
#include "tests/support/world/DemoMap2D.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/DemoYard.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/SceneFileWriter.h"
#include "tests/support/world/SheetFileWriter.h"
#include "tests/support/world/SkelAnimFileWriter.h"
#include "tests/support/world/SoundFileWriter.h"
#include "tests/support/world/TrackFileWriter.h"
#include "tests/support/world/scene/HostContentMesh.h"

namespace quor::test {
namespace {

using Files = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Copies the characters of the text as bytes, with no terminator, for the writers that produce
// text formats.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Scene object flags as the files store them.
constexpr unsigned kHidden = 0x1, kModel = 0x2, kCollider = 0x10, kEffect = 0x20, kVertexColour = 0x100,
                   kHelper = 0x200, kTransparent = 0x1000, kTakesDecals = 0x2000, kSky = 0x20000;

// Particles of one emitter space ("TrackActionType": 0 world, 1 emitter, 2 the ancestor).
EffectFileWriter& Particles(EffectFileWriter& parent, int space, const char* texture) {
    // The one space argument is written to TrackActionType, EmissionType and DirType alike, so a
    // single number picks the particle space, emission and direction together.
    EffectFileWriter& p = parent.AddNode("ParticleSystem");
    p.Set("Texture", texture).Set("ParticlesPerSecond", 40).Set("TrackActionType", space);
    p.Set("MinSpriteLifespan", 0.3).Set("MaxSpriteLifespan", 0.8).Set("MinRadius", 0.2).Set("MaxRadius", 0.5);
    p.Set("MinSpriteVelocity", 1.0).Set("MaxSpriteVelocity", 3.0).Set("Gravity", -2.0).Set("EmissionType", space);
    p.Set("DirType", space).Set("MaxSpin", 2.0);
    p.AddColorKeys("ColorFramePar", 0, {{0.0f, "255,255,255,255"}, {1.0f, "0,255,128,0"}});
    p.AddFloatKeys("EmissionRadiusFrame", 0, {{0.0f, 0.5f}, {1.0f, 1.5f}});
    p.AddFloatKeys("SpriteScaleFrame", 0, {{0.0f, 1.0f}, {1.0f, 2.0f}});
    // The node is returned so a caller can chain more Set calls on it, as AddParticles does for
    // its colour particles.
    return p;
}

// Only the first character of offset is tested, so an empty string leaves PosOffset unset; the
// first sprite in AddSprites is drawn at its node this way.
EffectFileWriter& Sprite(EffectFileWriter& parent, const char* texture, int dirType, const char* offset) {
    EffectFileWriter& s = parent.AddNode("Sprite");
    s.Set("Texture", texture).Set("Radius", 1.0).Set("RoundRadius", 0.5).Set("DirType", dirType);
    // Drawn away from the node, where a turned or scaled effect carries the quad.
    if (*offset) s.Set("PosOffset", offset);
    s.Set("StartScale", 1.0).Set("EndScale", 0.5).Set("ZWriteEnable", 1);
    s.AddColorKeys("ColorFrame", 0, {{0.0f, "255,255,255,255"}, {1.0f, "128,255,255,255"}});
    return s;
}

// TexStyle follows the parity of parentLevel: levels 0 and 2 give 0, levels 1 and 3 give 1, so
// AddTrails covers both styles.
EffectFileWriter& Trail(EffectFileWriter& parent, int parentLevel) {
    EffectFileWriter& t = parent.AddNode("PolyTube");
    t.Set("Texture", "fx/p.tga").Set("TrailLength", 5.0).Set("TrailWidth", 0.5).Set("ParentLevel", parentLevel);
    t.Set("SectionLifespan", 0.5).Set("NodeLen", 0.5).Set("TexStyle", parentLevel % 2).Set("ColorStyle", 1);
    // A trail stops growing "EarlierTime" (1 s) before its node's life ends: a life of its own.
    t.Set("FxLifeSpan", 3.0);
    t.AddColorKeys("ColorFrame", 0, {{0.0f, "255,255,255,255"}, {1.0f, "0,255,255,255"}});
    return t;
}

// A group riding a circle (what trails and ancestor-space particles follow), from a start angle
// to an end angle below or above it, about any axis.
EffectFileWriter& Circling(EffectFileWriter& parent, float radius, double start = 0.0, double end = 360.0,
                           const char* axis = "0,1,0") {
    // Start and end angles are passed through unchanged, so an end below the start makes a turn
    // that runs backwards. For example, 90 to -270 is a full backward turn, and equal angles sweep
    // nothing; the defaults give one forward turn about the y axis.
    EffectFileWriter& g = parent.AddNode("FxGroup").Set("TrackType", 2).Set("LifeSpan", 4.0);
    g.Add("TrackCircle").Set("Radius", double(radius)).Set("TimeLen", "1500").Set("StartAngle", start).Set(
        "EndAngle", end).Set("AxesDir", axis);
    return g;
}

// Every effect file starts from a looping Fx root with a 2-second life, and each call makes a
// separate tree by value.
EffectFileWriter Root(const char* name) {
    EffectFileWriter root("Fx");
    root.Set("Name", name).Set("FxLifeSpan", 2.0).Set("Loop", "1");
    return root;
}

void AddParticles(EffectFileWriter& root) {
    // Spaces 0 and 2 take the 4x2 sheet fx/g42.spr and space 1 takes the plain texture; three
    // systems are added in all.
    for (int space = 0; space < 3; ++space) Particles(root, space, space == 1 ? "fx/p.tga" : "fx/g42.spr");
    EffectFileWriter& ring = Circling(root, 3.0f);
    // Ancestor-space particles (space 2) ride a ring of radius 3, so they have a moving ancestor
    // to follow.
    Particles(ring, 2, "fx/g33.ems");
    // Turning back, about a tilted axis.
    Particles(Circling(ring, 1.0f, 90.0, -270.0, "1,1,0"), 1, "fx/g11.spr").Set("IsColorParticle", "1").Set(
        "HWRatio", "FloatKeyFrame");
}

// One sprite for each DirType from 0 to 3, alternating sheet and plain textures, with three of
// them offset from their node.
void AddSprites(EffectFileWriter& root) {
    Sprite(root, "fx/g42.ems", 0, "");
    Sprite(root, "fx/g33.spr", 1, "0,0,3");
    Sprite(root, "fx/g11.ems", 2, "-2,1.5,0");
    Sprite(root, "fx/p.tga", 3, "0,-4,-1");
    // On a circle turning back, away from its node.
    Sprite(Circling(root, 2.0f, 720.0, 30.0, "0,0,1"), "fx/p.tga", 0, "1,0,0");
}

void AddTrails(EffectFileWriter& root) {
    // A trail directly under the root, with ParentLevel 0 and no circling group to follow.
    Trail(root, 0);
    // Backwards, and inside it one that sweeps no angle at all.
    EffectFileWriter& outer = Circling(root, 4.0f, 360.0, 0.0);
    Trail(outer, 0);
    Trail(outer, 1);
    // Start and end are both -45, so this group sweeps no angle while its trail still asks for the
    // level above it.
    Trail(Circling(outer, 0.5f, -45.0, -45.0, "1,0,0"), 1);
    // Nested two groups below the root, so the trails inside it can ask for ParentLevel 1, 2 and 3
    // up the chain.
    EffectFileWriter& inner = Circling(outer, 1.5f, -30.0, 330.0, "0,1,1");
    Trail(inner, 1);
    Trail(inner, 2);
    Trail(inner, 3);
}

// Nodes that are neither particles, sprites nor trails: a flare, two models, a camera shake, two
// sounds and a speed curve.
void AddOthers(EffectFileWriter& root) {
    root.AddNode("EnvFlareFx").Set("Texture", "fx/p.tga").Set("Radius", 16.0).Set("PosOffset", "0,0,1");
    EffectFileWriter& model = root.AddNode("Model").Set("ModelName", "fx/q.mom").Set("DirType", 2);
    model.AddFloatKeys("AlphaFrame", 0, {{0.0f, 1.0f}, {1.0f, 0.2f}});
    model.AddFloatKeys("ScaleFrame", 0, {{0.0f, 1.0f}, {1.0f, 2.0f}});
    root.AddNode("Model").Set("ModelName", "body.mom").Set("AnimName", "walk");
    root.AddNode("FxCamera").Set("MoveDuration", 0.5).Set("RotateDuration", 0.5).Set("MoveDistance", 1.0).Set(
        "RotateAngle", 5.0);
    root.AddNode("FxSound").Set("FileName", "fx/a.wav").Set("Volume", 80).Set("MinDis", 1.0).Set("MaxDis", 50.0);
    root.AddNode("FxSoundEventDrive").Set("FileName", "fx/a.wav").Set("EventName", "hit");
    // The speed rate drops from 1 to 0.25 at half the cycle and is back at 1 at its end.
    root.AddNode("SpeedRate").AddFloatKeys("SpeedRateFrame", 0, {{0.0f, 1.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}});
}

void AddEffects(Files& files) {
    // kinds holds all four groups in one effect, while the four files after it each hold one
    // group, so a test can load a group alone or the mix.
    EffectFileWriter kinds = Root("kinds");
    AddParticles(kinds);
    AddSprites(kinds);
    AddTrails(kinds);
    AddOthers(kinds);
    files.emplace_back("fx/kinds.emf", kinds.Bytes());
    EffectFileWriter particles = Root("particles");
    AddParticles(particles);
    files.emplace_back("fx/particles.emf", particles.Bytes());
    EffectFileWriter sprites = Root("sprites");
    AddSprites(sprites);
    files.emplace_back("fx/sprites.emf", sprites.Bytes());
    EffectFileWriter trails = Root("trails");
    AddTrails(trails);
    files.emplace_back("fx/trails.emf", trails.Bytes());
    EffectFileWriter others = Root("others");
    AddOthers(others);
    files.emplace_back("fx/others.emf", others.Bytes());
    // What the nodes name: sheets of several grids, a spot texture, a mesh and a sound.
    const struct {
        // Sheet fields are kept as strings and copied into SheetFileDesc as they are.
        const char* path;
        const char* columns;
        const char* rows;
        const char* frames;
        const char* last;
        const char* loop;
    } sheets[] = {{"fx/g42.spr", "4", "2", "8", "4", "1"},  {"fx/g42.ems", "4", "2", "8", "4", "0"},
                  {"fx/g33.spr", "3", "3", "7", "1", "1"},  {"fx/g33.ems", "3", "3", "9", "3", "0"},
                  {"fx/g11.spr", "1", "1", "1", "1", "1"},  {"fx/g11.ems", "1", "1", "1", "1", "0"}};
    for (const auto& s : sheets) {
        SheetFileDesc d;
        d.columns = s.columns;
        d.rows = s.rows;
        d.third = s.frames;
        d.fourth = s.last;
        // Every sheet draws from fx/p.tga, the spot texture added just below, over a length of
        // 600.
        d.texture = "fx/p.tga";
        d.length = "600";
        d.loop = s.loop;
        files.emplace_back(s.path, Bytes(WriteSheetFile(d)));
    }
    files.emplace_back("fx/p.tga", WriteSpotTexture(16, 16, 0xFFFFFFFFu, 0x00FFFFFFu, 4, 2));
    files.emplace_back("fx/q.mom", WriteMom(SquareMesh()));
    // With the writer's 16-bit mono layout, 2205 samples give 4410 data bytes and a 4454-byte
    // file: 44 header bytes plus the data.
    files.emplace_back("fx/a.wav", WriteSilentWav(2205));
}

// The collision tree file of an XML scene: magic, version, then the tree's section.
std::vector<std::uint8_t> BspFile(const BspTreeDesc& tree) {
    // The version is written little-endian after the four magic bytes, and the section is written
    // for the same version, so the two agree.
    const std::uint32_t version = 0x10025;
    std::vector<std::uint8_t> file = {'Q', 'B', 'S', 'P'};
    for (int i = 0; i < 4; ++i) file.push_back(std::uint8_t(version >> (8 * i)));
    const std::vector<std::uint8_t> section = WriteBspSection(tree, version);
    file.insert(file.end(), section.begin(), section.end());
    return file;
}

// A floor, a ramp and random small polygons around the origin.
BspTreeDesc SceneTree() {
    // The random polygons come first, then a 60 by 60 floor at y = 0 and a triangle ramp rising to
    // a height of 3 at x = 4.
    std::vector<world::BspPolygon> polygons = RandomBspScene(120, 12.0f, 2.0f, 7);
    const Vec3 floor[4] = {{-30, 0, -30}, {-30, 0, 30}, {30, 0, 30}, {30, 0, -30}};
    const Vec3 ramp[3] = {{0, 0, -2}, {0, 0, 2}, {4, 3, 0}};
    polygons.push_back(MakeBspPolygon(floor, true, 1));
    polygons.push_back(MakeBspPolygon(ramp, false, 2));
    return CompileBsp(polygons, 3);
}

// Fields not set here keep SceneObjectDesc's defaults.
SceneObjectDesc Object(const std::string& name, int file, unsigned flag, const Float3& at) {
    SceneObjectDesc o;
    o.name = name;
    o.fileIndex = file;
    o.flag = flag;
    o.position = at;
    return o;
}

// One of each thing a scene file names, few of each: a host's loads run it often.
void AddXmlScene(Files& files, const BspTreeDesc& tree) {
    // Lights, terrain, preset cameras and grasses are borrowed from the garden scene; everything
    // else is defined here.
    const SceneFileDesc garden = GardenSceneDesc();
    SceneFileDesc d;
    d.fog = true;
    d.fogMode = 3;
    d.fogStart = 20.0f;
    d.fogEnd = 200.0f;
    d.lights = garden.lights;
    d.terrain = garden.terrain;
    d.terrainLods = garden.terrainLods;
    // Each object's file argument indexes this list. For example, 0 is garden_box, 3 is
    // particles.emf, 4 is body.mom, and 6 and 7 are the two glass sorter variants.
    d.files = {"models\\garden_box.mom", "models\\garden_sky.mom", "models\\sample.mom", "fx/particles.emf",
               "body.mom", "fx/pair.emf", "models/glass_depth.mom", "models/glass_near.mom"};
    d.models.push_back(Object("Decals", 0, kModel | kTakesDecals, {4, 0, 4}));
    d.models.push_back(Object("Glass", 2, kModel | kTransparent | kTakesDecals, {-4, 0, 4}));
    // The same glass sorted by the panes' overlaps and by their nearest corners, in front of
    // the camera a host starts with.
    d.models.push_back(Object("GlassDepth", 6, kModel | kTransparent, {0, 0, 3}));
    d.models.push_back(Object("GlassNear", 7, kModel | kTransparent, {1, 0, 3}));
    d.models.push_back(Object("Painted", 0, kModel | kVertexColour | kCollider, {6, 0, -6}));
    d.models.push_back(Object("Unseen", 0, kModel | kHidden, {0, 0, 8}));
    d.models.push_back(Object("Marker", 0, kHelper, {0, 0, 0}));
    d.models.push_back(Object("Figure", 4, kModel, {2, 0, -2}));
    d.models.back().lightmaps = {{0, "lm.png", "lightmap.fx::lit"}};
    d.models.back().attributes = {"landmark", "stone"};
    SceneObjectDesc copy = Object("DecalsCopy", 0, kModel, {8, 0, 8});
    copy.origin = 0;
    d.models.push_back(copy);
    d.fxes = {Object("Sparks", 3, kEffect, {0, 1, 0}), Object("Pair", 5, kEffect | kTransparent, {3, 1, 3})};
    d.skies.push_back(Object("Dome", 1, kSky, {0, 0, 0}));
    d.skies.back().scale = {500.0f, 500.0f, 500.0f};
    d.groups.push_back({"Mixed", {{0, 0}, {0, 2}, {1, 0}}});
    d.lodGroups.push_back({"Near", {{0.0f, 0, 0}, {30.0f, 1, 0}}, {{0, 0}, {0, 1}}});
    d.presetCameras = garden.presetCameras;
    d.trackFiles = {"scenes/path.trk"};
    d.tracks = {{0, "Path", IdentityMatrix16()}};
    d.layers = {{1, "Pond", "scenes\\garden_pond.scn"}};
    d.grasses = garden.grasses;
    d.crossTextures = {{"Hedge", "scenes/garden_shrubs.ini", "Bushes"}};
    XmlElement doc = BuildSceneXml(d);
    // The garden's audio element is appended to the first child of the built document after
    // BuildSceneXml, not through the descriptor.
    doc.children[0].children.push_back(GardenAudioXml());
    files.emplace_back("scenes/all.scn", Bytes(WriteXml(doc)));
    files.emplace_back("scenes/all.bsp", BspFile(tree));
    // The track file named in trackFiles is written alongside the scene.
    files.emplace_back("scenes/path.trk", WriteTrackFile(MakeTrackFile(3, 1)));
}

BinarySceneObject BinaryObject(const std::string& name, std::uint32_t file, std::uint32_t flag,
                               const std::array<float, 3>& at) {
    BinarySceneObject o;
    o.name = name;
    o.fileIndex = file;
    o.flag = flag;
    o.position = at;
    return o;
}

void AddBinaryScenes(Files& files, const BspTreeDesc& tree) {
    // Each pass writes a complete binary scene; the output name is picked by version.
    for (const std::uint32_t version : {0x10025u, 0x10014u}) {
        BinarySceneDesc d;
        d.version = version;
        BinarySceneLight sun;
        sun.name = "Sun";
        sun.direction = {-0.4f, -0.8f, 0.4f};
        sun.diffuseKeys = {{0.0f, {1.0f, 0.95f, 0.8f, 1.0f}}, {5.0f, {0.5f, 0.5f, 0.9f, 1.0f}}};
        BinarySceneLight lamp;
        lamp.name = "Lamp";
        lamp.type = 1;
        lamp.position = {0, 5, 0};
        lamp.range = 30.0f;
        d.lights = {sun, lamp};
        // Only the older version (0x10014, below 0x10015) gets these explicit fog values; the
        // newer one keeps the defaults.
        if (version < 0x10015) d.fogMode = 0, d.fogType = 0xFFFFFFFFu;
        d.terrain = "scenes/garden.ter";
        // Ten LOD distances, 100 to 1000 in steps of 100.
        for (int i = 0; i < 10; ++i) d.terrainLods[std::size_t(i)] = 100.0f * float(i + 1);
        // This list orders the files differently from the XML scene's list: here 1 is sample.mom,
        // 2 is others.emf and 5 is glass_far.mom.
        d.files = {"models/garden_box.mom", "models/sample.mom", "fx/others.emf", "models/garden_sky.mom", "body.mom",
                   "models/glass_far.mom"};
        d.objects = {BinaryObject("Crate", 0, kModel | kCollider, {8, 0, 12}),
                     BinaryObject("Decals", 0, kModel | kTakesDecals, {4, 0, 4}),
                     BinaryObject("Glass", 1, kModel | kTransparent | kTakesDecals, {-4, 0, 4}),
                     BinaryObject("Painted", 0, kModel | kVertexColour, {6, 0, -6}),
                     BinaryObject("Unseen", 0, kModel | kHidden, {0, 0, 8}),
                     BinaryObject("Marker", 0, kModel | kHelper, {0, 0, 0}),
                     BinaryObject("Sparks", 2, kEffect, {0, 1, 0}),
                     BinaryObject("Dome", 3, kSky, {0, 0, 0}),
                     BinaryObject("Figure", 4, kModel, {2, 0, -2}),
                     BinaryObject("GlassFar", 5, kModel | kTransparent, {0, 0, 3})};
        // Index 0 is Crate and index 1 is Decals, so this order must follow the objects list
        // above.
        d.objects[0].strings = {"landmark"};
        d.objects[1].cloneId = 1;
        d.effectCount = 1;
        d.groups = {{"Boxes", {1, 2, 4}}};
        BinarySceneLodGroup lod;
        lod.name = "Near";
        lod.distances[0] = 0.0f;
        lod.distances[1] = 40.0f;
        lod.meshLevels[1] = 1;
        lod.members = {1, 2};
        d.lodGroups = {lod};
        d.soundProjects = {"garden/sounds"};
        d.speakers = {"garden/birds"};
        d.trackFiles = {"scenes/path.trk"};
        d.tracks = {{0, "Path", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
        // The shared tree is written again for each version, so each binary scene carries a
        // section that matches its own version.
        d.bsp = WriteBspSection(tree, version);
        files.emplace_back(version == 0x10025u ? "scenes/all_bin.scn" : "scenes/all_old.scn", WriteBinaryScene(d));
    }
}

}  // namespace

// Builds the figure's animation set as text: three groups of walk and wave with different
// priorities, loop, weight and sync settings, and three sequences that chain clips and groups with
// durations, transitions and speed rates.
std::string HostFigureAgs() {
    AgsDesc ags;
    ags.groups = {{"walk_wave", {{"walk", {{"Priority", "0"}}}, {"wave", {{"Priority", "1"}}}}},
                  {"wave_over", {{"wave", {{"Priority", "0"}, {"Loop", "false"}}},
                                 {"walk", {{"Priority", "2"}, {"Weight", "0.5"}, {"StartTime", "0.1"}}}}},
                  {"synced", {{"walk", {{"SpeedRate", "2"}}}, {"wave", {{"SyncTo", "0"}}}}}};
    ags.sequences = {{"greet", {{"walk", {{"Duration", "400"}}}, {"wave", {{"Duration", "-0.0002"}}}}},
                     {"twice", {{"wave", {{"Duration", "200"}, {"TransitType", "1"}, {"TransitTimeLength", "50"}}},
                                {"wave", {{"SpeedRate", "2"}, {"Duration", "200"}}},
                                {"walk_wave", {{"IsGroup", "true"}, {"Duration", "300"}}}}},
                     {"groups", {{"synced", {{"IsGroup", "true"}, {"Duration", "100"}}},
                                 {"wave_over", {{"IsGroup", "true"}}}}}};
    return WriteAgs(ags);
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HostContentFiles() {
    // The demo content comes first, and every later file is appended after it in the order of the
    // steps below.
    Files files = DemoGardenFiles();
    for (auto& file : DemoYardFiles()) files.push_back(std::move(file));
    for (auto& file : DemoMap2DFiles()) files.push_back(std::move(file));
    files.emplace_back("models/sample_anim.mom", WriteMom(DemoSampleMesh(true)));
    // The sample's glass under the other sorters (by overlaps, by nearest and farthest corners).
    const struct {
        const char* path;
        std::uint32_t sorter;
    } glasses[] = {{"models/glass_depth.mom", 4}, {"models/glass_near.mom", 1}, {"models/glass_far.mom", 2}};
    for (const auto& g : glasses) {
        // The same sample mesh is used each time, with only sorterType changed, so the three files
        // differ just in how the glass is sorted.
        MeshDesc glass = DemoSampleMesh(false);
        glass.sorterType = g.sorter;
        files.emplace_back(g.path, WriteMom(glass));
    }
    AddEffects(files);
    AddFxContent(files);
    // The tree is compiled once and shared by the XML scene and both binary scenes, so all of them
    // carry the same collision geometry.
    const BspTreeDesc tree = SceneTree();
    AddXmlScene(files, tree);
    AddBinaryScenes(files, tree);
    for (auto& file : HostMeshContentFiles()) files.push_back(std::move(file));
    return files;
}

}  // namespace quor::test
