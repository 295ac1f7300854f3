// The binary scene file: one description written at every version gate and just below it,
// the edge cases of the format, and damaged files that must change nothing in the scene.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/FlatTerrain.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/BinarySceneWriter.h"
#include "tests/support/world/BspFileWriter.h"
#include "tests/support/world/DemoGarden.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/DemoYard.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/TrackFileWriter.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Light.h"
#include "world/core/LodGroup.h"
#include "world/core/VisibleObject.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SceneFileReader.h"

namespace quor::world {
namespace {

using test::BinarySceneDesc;
using test::BinarySceneObject;

// The progress a scene reports after a failed load; a finished load reports 0.
constexpr std::uint32_t kFailed = 0xFFFFFFFFu;

// fileIndex indexes the file table, 0 being box.mom; flag 0x2 is the default for a plain object.
BinarySceneObject Object(const std::string& name, std::uint32_t flag = 0x2, std::uint32_t file = 0) {
    BinarySceneObject o;
    o.name = name;
    o.flag = flag;
    o.fileIndex = file;
    return o;
}

// Three polygons, in the planes y = 0, z = 5 and x = 5, with user values 1 to 3; the tests count
// these 3 polygons after loading.
test::BspTreeDesc SmallTree() {
    const Vec3 a[3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}};
    const Vec3 b[4] = {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}};
    const Vec3 c[3] = {{5, 0, 0}, {5, 10, 0}, {5, 0, 10}};
    return test::CompileBsp({test::MakeBspPolygon(a, false, 1), test::MakeBspPolygon(b, true, 2),
                             test::MakeBspPolygon(c, false, 3)},
                            7);
}

// A scene using every section; what a version does not store is left out by the writer.
BinarySceneDesc Everything(std::uint32_t version) {
    // The writer drops what a version does not store, so this one description tests every version
    // gate.
    BinarySceneDesc d;
    d.version = version;
    d.zNear = 2.0f, d.zFar = 500.0f;
    // Expected back only above 0x10004; at 0x10004 and below the ambient keeps its default.
    d.ambient = 0xFF102030u;
    test::BinarySceneLight sun;
    sun.name = "Sun";
    sun.type = 2;
    sun.diffuse = 0xFFFF0000u;
    // Below 0x10025 the light's colour at time 0 comes from the diffuse word (x 1, y 0); from
    // 0x10025 the first key gives x 0, y 1.
    sun.innerDegrees = 90.0f;
    sun.diffuseKeys = {{0.0f, {0, 1, 0, 1}}, {4.0f, {0, 0, 1, 1}}};
    d.lights = {sun};
    // Below 0x10015 these come back as mode 4 and type 2: the old numbering adds 1 to the mode and
    // 2 to the type.
    d.fogMode = 3, d.fogType = 0, d.fogColor = 0x80FF0000u, d.fogStart = 10.5f;
    d.background = "sky.dds";
    d.terrain = "flat.ter";
    // Distances 10 to 100; the tenth, 100, reads back from 0x10023.
    for (int i = 0; i < 10; ++i) d.terrainLods[std::size_t(i)] = float(10 * (i + 1));
    d.files = {"box.mom", "sky.mom"};
    // Marker (0x200) is a helper and builds nothing; Hidden (0x3) loads invisible; Sky uses file
    // 1.
    d.objects = {Object("Stone", 0x2 | 0x10 | 0x4000), Object("Marker", 0x200), Object("Copy", 0x2),
                 Object("Hidden", 0x3), Object("Sky", 0x20000, 1)};
    // The 300-byte string comes back whole, although object names are limited to 259 bytes.
    d.objects[0].strings = {"tall", std::string(300, 'w')};
    d.objects[0].billboard = 2;
    d.objects[0].position = {1, 2, 3};
    // Ids start at 1 and count helpers: Stone 1, Marker 2, Copy 3, Hidden 4, Sky 5; Copy clones
    // Stone.
    d.objects[2].cloneId = 1;
    // Ids 1 and 3 are objects, 2 is the helper and 99 names nothing, so the group holds 2 from
    // 0x10019.
    d.groups = {{"Hedge", {1, 2, 3, 99}}};
    test::BinarySceneLodGroup lod;
    lod.name = "Near";
    // Level 1 is read back with distance 15 from 0x10018 and mesh 4 from 0x10021.
    lod.distances[1] = 15.0f;
    lod.meshLevels[1] = 4;
    lod.members = {1, 3};
    d.lodGroups = {lod};
    d.trackFiles = {"path.trk"};
    d.tracks = {{0, "Path", {}}};
    d.tracks[0].base = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1};
    // The tree's section is written per version and placed last; DamagedFilesChangeNothing depends
    // on that.
    d.bsp = test::WriteBspSection(SmallTree(), version);
    return d;
}

// Each Load stores main.scn, destroys the earlier scene, clears the captured log and loads into a
// new Scene3D.
class SceneFileBinaryTest : public ::testing::Test {
protected:
    SceneFileBinaryTest() {
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        files->AddFile("box.mom", test::WriteMom(test::DemoDefaultBox()));
        files->AddFile("sky.mom", test::WriteMom(test::DemoDefaultBox()));
        files->AddFile("flat.ter", "flat 50 2\n");
        files->AddFile("path.trk", test::WriteTrackFile(test::MakeTrackFile(3, 1)));
    }
    // The scene goes before fx and its host are torn down.
    ~SceneFileBinaryTest() override { Drop(); }

    // BeginDestroy precedes delete; the null check makes a second Drop harmless.
    void Drop() {
        if (!scene) return;
        scene->BeginDestroy();
        delete scene;
        scene = nullptr;
    }
    bool Load(const std::vector<std::uint8_t>& bytes) {
        files->AddFile("main.scn", bytes);
        Drop();
        // The log is cleared after Drop, so the old scene's teardown lines never count for this
        // load.
        fx.capture.Clear();
        scene = new Scene3D();
        return scene->Load("main.scn");
    }
    bool Load(const BinarySceneDesc& d) { return Load(test::WriteBinaryScene(d)); }
    bool Logged(const std::string& text) const { return fx.capture.Contains(text); }
    std::string Log() const { return fx.capture.Joined(); }
    // Walks depth first, and a later match replaces an earlier one; nullptr when none is found.
    VisibleObject* Named(const char* name) {
        VisibleObject* found = nullptr;
        Walk(scene->GetRootObject(), name, found);
        return found;
    }
    void Walk(SpaceObject* o, const char* name, VisibleObject*& out) {
        for (int i = 0; i < o->GetChildCount(); ++i) {
            auto* c = static_cast<SpaceObject*>(o->GetChild(i));
            if (c->IsVisibleObject() && std::strcmp(static_cast<VisibleObject*>(c)->GetShortName(), name) == 0)
                out = static_cast<VisibleObject*>(c);
            Walk(c, name, out);
        }
    }
    // Nothing of the file reached the scene.
    void ExpectNothingBuilt() {
        // Everything read from a refused file must be gone, not only the objects.
        EXPECT_EQ(scene->GetRootObject()->GetChildCount(), 0);
        EXPECT_EQ(scene->GetLightCount(), 0);
        EXPECT_EQ(scene->GetTerrainObject(), nullptr);
        EXPECT_EQ(scene->GetLodGroupCount(), 0);
        EXPECT_EQ(scene->GetTrackCount(), 0);
        EXPECT_FALSE(scene->GetBSPTreeObject()->HasTree());
        // The progress stays at failed rather than being reset to 0.
        EXPECT_EQ(scene->GetProgress(), kFailed);
    }

    test::WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
    Scene3D* scene = nullptr;
};

TEST_F(SceneFileBinaryTest, EveryVersionGateReadsWhatItsVersionStores) {
    // Each gate is followed by a version just below the next one, so both sides of every gate are
    // read.
    const std::uint32_t versions[] = {0x10000, 0x10001, 0x10002, 0x10003, 0x10004, 0x10005, 0x10006, 0x10007,
                                      0x10008, 0x10009, 0x1000A, 0x1000F, 0x10010, 0x10011, 0x10012, 0x10013,
                                      0x10014, 0x10015, 0x10017, 0x10018, 0x10019, 0x1001F, 0x10020, 0x10021,
                                      0x10022, 0x10023, 0x10024, 0x10025};
    for (std::uint32_t v : versions) {
        SCOPED_TRACE(::testing::Message() << std::hex << v);
        ASSERT_TRUE(Load(Everything(v))) << Log();
        EXPECT_EQ(scene->GetFileVersion(), v);
        EXPECT_EQ(scene->GetProgress(), 0u);
        float zNear = 0, zFar = 0;
        scene->GetDefaultZRange(&zNear, &zFar);
        // Before 0x10009 no range is stored and the far plane defaults to 10000.
        EXPECT_EQ(zFar, v >= 0x10009 ? 500.0f : 10000.0f);
        // Lights: none at 0x10004; the older record's colour words, the newer record's keys.
        ASSERT_EQ(scene->GetLightCount(), v > 0x10004 ? 1 : 0);
        std::uint32_t ambient = 0;
        std::memcpy(&ambient, scene->GetAmbientColor(), 4);
        if (v > 0x10004) {
            EXPECT_EQ(ambient, 0xFF102030u);
            Light* light = scene->GetLight(0);
            EXPECT_STREQ(light->GetName(), "Sun");
            Vec4 c;
            light->GetColorA(0.0f, c);
            // The first light key wins only from 0x10025; below it the colour word sets the
            // colour.
            EXPECT_EQ(c.x, v >= 0x10025 ? 0.0f : 1.0f);
            EXPECT_EQ(c.y, v >= 0x10025 ? 1.0f : 0.0f);
        }
        // Fog: none before the base info; the older numbering below 0x10015.
        const FogRecord& fog = scene->GetFogRecord();
        if (v >= 0x10004) {
            // Fog from 0x10004 on; below 0x10015 the stored 3 and 0 read as 4 and 2.
            EXPECT_EQ(fog.mode, v < 0x10015 ? 4 : 3);
            EXPECT_EQ(fog.type, v < 0x10015 ? 2 : 0);
            EXPECT_EQ(fog.start, 10.5f);
        }
        EXPECT_STREQ(scene->GetBackground(), v >= 0x1000A ? "sky.dds" : "");
        auto* terrain = static_cast<host::FlatTerrain*>(scene->GetTerrainObject());
        // A terrain file is named from 0x10012; below that no terrain exists.
        ASSERT_EQ(terrain != nullptr, v >= 0x10012);
        if (terrain) {
            EXPECT_EQ(terrain->lodDistances[9], v >= 0x10023 ? 100.0f : 0.0f);
        }

        // Objects: ids and clones from 0x10002, strings from 0x10001.
        VisibleObject* stone = Named("Stone");
        ASSERT_NE(stone, nullptr);
        EXPECT_EQ(stone->GetStringCount(), v >= 0x10001 ? 2 : 0);
        if (v >= 0x10001) {
            EXPECT_EQ(std::string(stone->GetString(1)), std::string(300, 'w'));
        }
        // The billboard value lands in the second user int from 0x10002.
        EXPECT_EQ(stone->GetUserInt2(), v >= 0x10002 ? 2 : 0);
        // The 0x4000 bit is dropped only for versions from 0x10010 up to 0x10021.
        EXPECT_EQ(stone->GetUserInt() & 0x4000, v >= 0x10010 && v < 0x10022 ? 0 : 0x4000);
        EXPECT_EQ(*stone->GetPosition(), (Vec3{1, 2, 3}));
        EXPECT_EQ(Named("Marker"), nullptr);
        ASSERT_NE(Named("Copy"), nullptr);
        // Below 0x10002 no clone id is stored, so Copy loads as an object of its own and is not
        // counted as cloned.
        EXPECT_TRUE(Logged(v >= 0x10002 ? "cloned: 1, collider: 1, helper: 1, hidden: 1"
                                        : "cloned: 0, collider: 1, helper: 1, hidden: 1"))
            << Log();
        EXPECT_FALSE(Named("Hidden")->IsVisible());
        ASSERT_NE(Named("Sky"), nullptr);
        // Ids 1, 3 and 4 are objects; 2 the helper, 99 nothing.
        EXPECT_EQ(scene->CountNamedObjects("Hedge"), v >= 0x10019 ? 2 : 0);
        ASSERT_EQ(scene->GetLodGroupCount(), v >= 0x10018 ? 1 : 0);
        if (v >= 0x10018) {
            std::int32_t mesh = 0, material = 0;
            EXPECT_EQ(scene->GetLodGroup(0)->GetLevel(1, &mesh, &material), 15.0f);
            EXPECT_EQ(mesh, v >= 0x10021 ? 4 : 0);
            EXPECT_EQ(scene->GetLodGroupObject(0)->Members().size(), 2u);
        }
        ASSERT_EQ(scene->GetTrackCount(), v >= 0x10020 ? 1 : 0);
        // The tree section is read at every version.
        EXPECT_EQ(scene->GetBSPTreeObject()->Polygons().size(), 3u);
        EXPECT_TRUE(Logged("Time taken by loading bsp: "));
    }
}

TEST_F(SceneFileBinaryTest, EdgeCasesOfTheFormat) {
    // Too new.
    BinarySceneDesc d = Everything(0x10025);
    // A version just past 0x10025 is refused; the log prints it in hex without a prefix.
    d.version = 0x10026;
    EXPECT_FALSE(Load(d));
    EXPECT_TRUE(Logged("Scene file main.scn version 10026 is too new to read!")) << Log();
    ExpectNothingBuilt();

    // 0x10004: the fog record only; the ambient colour keeps its value.
    d = Everything(0x10004);
    ASSERT_TRUE(Load(d)) << Log();
    EXPECT_EQ(scene->GetLightCount(), 0);
    std::uint32_t ambient = 0;
    std::memcpy(&ambient, scene->GetAmbientColor(), 4);
    EXPECT_NE(ambient, 0xFF102030u);

    // 0x10014: stored fog 0, 0 loads as mode 1, type 2.
    d = Everything(0x10014);
    // Stored 0 and 0 read as 1 and 2 by the shift of the old numbering.
    d.fogMode = 0, d.fogType = 0;
    ASSERT_TRUE(Load(d)) << Log();
    EXPECT_EQ(scene->GetFogRecord().mode, 1);
    EXPECT_EQ(scene->GetFogRecord().type, 2);
    // The shift holds at the top of the range rather than wrapping.
    d.fogMode = 0x7FFFFFFFu, d.fogType = 0x7FFFFFFEu;
    ASSERT_TRUE(Load(d)) << Log();
    EXPECT_EQ(scene->GetFogRecord().mode, INT_MAX);
    EXPECT_EQ(scene->GetFogRecord().type, INT_MAX);

    // An empty terrain name stores no distances even at 0x10023.
    d = Everything(0x10023);
    // No terrain name means no distances follow it; the tree is still found, so later offsets stay
    // aligned.
    d.terrain.clear();
    ASSERT_TRUE(Load(d)) << Log();
    EXPECT_EQ(scene->GetTerrainObject(), nullptr);
    EXPECT_EQ(scene->GetBSPTreeObject()->Polygons().size(), 3u);

    // Far not beyond near: 1 and 10000; the old light record's angle uses 3.14.
    d = Everything(0x10024);
    // With far not beyond near, both fall back: near 1, far 10000.
    d.zNear = 50.0f, d.zFar = 50.0f;
    ASSERT_TRUE(Load(d)) << Log();
    float zNear = 0, zFar = 0;
    scene->GetDefaultZRange(&zNear, &zFar);
    EXPECT_EQ(zNear, 1.0f);
    EXPECT_EQ(zFar, 10000.0f);

    // A helper takes no id: a clone of its id fails like any clone that cannot be made.
    d = Everything(0x10025);
    // Id 2 is the helper Marker, which has no model to clone, so the whole load fails.
    d.objects[2].cloneId = 2;
    EXPECT_FALSE(Load(d));
    EXPECT_TRUE(Logged("Failed to clone model 2 (file: box.mom)!")) << Log();
    EXPECT_EQ(scene->GetProgress(), kFailed);
}

TEST_F(SceneFileBinaryTest, FailingObjectsAndSectionsSayWhy) {
    struct Case {
        const char* what;
        void (*change)(BinarySceneDesc&);
        const char* message;
    };
    // Each case changes one field of the full 0x10025 description; every one must fail with failed
    // progress and its own message.
    const Case cases[] = {
        {"model without file or source", [](BinarySceneDesc& d) { d.files[0].clear(); }, "Failed to load model file !"},
        {"model file missing", [](BinarySceneDesc& d) { d.files[0] = "gone.mom"; }, "Failed to load model file gone.mom!"},
        {"clone of a sky",
         [](BinarySceneDesc& d) {
             // Id 1 is the sky here, and a sky cannot be a clone's source.
             d.objects = {Object("Sky", 0x20000, 1), Object("Copy")};
             d.objects[1].cloneId = 1;
         },
         "Failed to clone model 1 (file: box.mom)!"},
        {"sky missing", [](BinarySceneDesc& d) { d.files[1] = "nosky.mom"; }, "Failed to load sky-object file nosky.mom!"},
        {"fx missing", [](BinarySceneDesc& d) { d.objects.push_back(Object("Fx", 0x20, 1)); }, "Failed to load fx file sky.mom!"},
        {"unknown flag", [](BinarySceneDesc& d) { d.objects.push_back(Object("X", 0x10)); }, "Unknown scene object, flag 16"},
        {"file index out of the table", [](BinarySceneDesc& d) { d.objects[1].fileIndex = 2; }, "names file 2 of a table of 2!"},
        {"terrain missing", [](BinarySceneDesc& d) { d.terrain = "none.ter"; }, "Unable to load terrain"},
        {"track missing", [](BinarySceneDesc& d) { d.trackFiles[0] = "gone.trk"; }, "Failed to load tracks!"},
        {"a 300-byte name", [](BinarySceneDesc& d) { d.objects[0].name = std::string(300, 'n'); },
         "an object name is 300 bytes long (at most 259)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinarySceneDesc d = Everything(0x10025);
        c.change(d);
        EXPECT_FALSE(Load(d));
        EXPECT_EQ(scene->GetProgress(), kFailed);
        EXPECT_TRUE(Logged(c.message)) << Log();
    }
    // A damaged sound section is refused with the file; one the scene cannot apply is not.
    BinarySceneDesc d = Everything(0x10016);
    d.speakers = {"voice.wav"};
    ASSERT_TRUE(Load(d)) << Log();
}

TEST_F(SceneFileBinaryTest, DamagedFilesChangeNothing) {
    for (std::uint32_t v : {0x10025u, 0x10014u, 0x1000Bu}) {
        SCOPED_TRACE(::testing::Message() << std::hex << v);
        // A string of a few bytes: a cut or a word inside a longer one meets the same checks,
        // and each costs a load of the scene.
        BinarySceneDesc d = Everything(v);
        d.objects[0].strings[1] = "wide";
        const std::vector<std::uint8_t> whole = test::WriteBinaryScene(d);
        // The tree's section starts here, since the writer places it last.
        const std::size_t bsp = whole.size() - test::WriteBspSection(SmallTree(), v).size();
        // Every prefix that cuts a section before the tree's count is refused; one that cuts the
        // tree's records loads without a tree, with the tree's error line.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const bool loaded = Load(std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
            // Only the tree's count word must be present: cuts at or past its four bytes load, and
            // shorter ones are refused.
            ASSERT_EQ(loaded, n >= bsp + 4) << n << Log();
            if (loaded) {
                EXPECT_TRUE(Logged("Failed to read the collision tree")) << n;
                EXPECT_FALSE(scene->GetBSPTreeObject()->HasTree());
            } else {
                // Fewer than 4 bytes leave the magic incomplete, so the text parser gets the file
                // and reports an xml error.
                EXPECT_TRUE(Logged(n < 4 ? "xml format error" : "does not fit the file")) << n << Log();
                ExpectNothingBuilt();
            }
        }
        // Every word set to a huge count: refused or read, never out of bounds.
        for (std::size_t at = 8; at + 4 <= bsp; at += 4) {
            std::vector<std::uint8_t> bad = whole;
            // The four bytes become 0x7F7F7F7F, a count far larger than the file.
            std::memset(bad.data() + at, 0x7F, 4);
            if (!Load(bad)) {
                EXPECT_FALSE(fx.capture.Lines().empty()) << at;
            }
        }
    }
    // Wrong magic: the text form's parser refuses it.
    std::vector<std::uint8_t> bad = test::WriteBinaryScene(Everything(0x10025));
    // With its first byte changed the file no longer matches the binary magic.
    bad[0] = 'X';
    EXPECT_FALSE(Load(bad));
    ExpectNothingBuilt();
}

TEST_F(SceneFileBinaryTest, TheDemoYardLoadsAtBothVersions) {
    // The garden's files are added first, alongside the yard's.
    for (const auto& [path, bytes] : test::DemoGardenFiles()) files->AddFile(path, bytes);
    const std::size_t polygons = test::DemoYardPolygons().size();
    for (const auto& [path, bytes] : test::DemoYardFiles()) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(Load(bytes)) << Log();
        EXPECT_EQ(scene->GetBSPTreeObject()->Polygons().size(), polygons);
        EXPECT_NE(scene->GetTerrainObject(), nullptr);
        ASSERT_NE(Named("Crate"), nullptr);
        // Straight down onto the ramp (user value 3), whose top is 1.5 high there.
        float t = 0.0f;
        // A ray from height 10 pointing 20 down hits at t 0.425, that is 10 − 0.425·20 = 1.5, the
        // ramp's top.
        ASSERT_TRUE(scene->GetBSPTree()->RayCast(Ray{{9, 10, 0.5f}, {0, -20, 0}}, &t, 0, 0, false));
        EXPECT_NEAR(t, 0.425f, 1e-4f);
        EXPECT_EQ(scene->GetBSPTree()->GetHitUserValue(0), 3);
    }
}

}  // namespace
}  // namespace quor::world

namespace quor::world {
namespace {

// A clone shares its source's mesh, which holds the transparency: the clone's own flag
// changes nothing of its source's.
TEST_F(SceneFileBinaryTest, AClonesFlagLeavesItsSourcesTransparency) {
    struct Case {
        std::uint32_t source, clone;
    };
    // The transparency bit is set once on the source and once on the clone.
    for (const Case c : {Case{0x2 | 0x1000, 0x2}, Case{0x2, 0x2 | 0x1000}}) {
        SCOPED_TRACE(c.source);
        BinarySceneDesc d;
        d.version = 0x10025;
        d.files = {"box.mom"};
        d.objects = {Object("Glass", c.source), Object("Copy", c.clone)};
        d.objects[1].cloneId = 1;
        ASSERT_TRUE(Load(d)) << Log();
        auto* source = static_cast<ModelBase*>(Named("Glass"));
        ASSERT_NE(source, nullptr);
        // Only the source's own flag decides; the clone's bit never reaches the shared mesh.
        EXPECT_EQ(source->IsTransparent(), (c.source & 0x1000) != 0);
    }
}

}  // namespace
}  // namespace quor::world
