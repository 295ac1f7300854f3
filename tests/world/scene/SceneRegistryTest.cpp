/*
 * Exercises the world's scene registry through World::Instance(): creating scenes from file names,
 * where the extension decides which kind of scene is tried and which names are probed, then
 * activating, destroying and listing them. Each test builds a WorldFixture whose journal lists the
 * files that exist and collects the calls the test scenes receive ("create ...", "state 1",
 * "active N"), and whose capture holds the log. Later tests swap in real Scene3D and Scene2D
 * factories over an in-memory file system and a loader, checking that model counts and the host's
 * request word survive asynchronous loading. The last test checks RectsOverlap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/AsyncData.h"
#include "platform/host/AsyncLoader.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/SceneFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/scene/Scene2D.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;
using namespace quor::test;

// One row of CreateByExtension, pairing a name with the single file the fixture reports as
// existing and with the expected result.
struct CreateCase {
    std::string name;
    std::string existing;  // the file the test scene finds ("" none)
    bool created;
    int type;                      // scene type when created
    std::vector<std::string> tried;  // names Create was given, in order
};

TEST(SceneRegistry, CreateByExtension) {
    // The row built from this name expects no scene and no create attempt at all, so a
    // 256-character name is refused before any probing.
    const std::string longName = std::string(252, 'a') + ".scn";  // 256 characters
    // Traced rows: "maps/a.S3D" is lowercased to "maps/a.s3d" and tried once, giving type 1. A
    // ".scn" name is tried first with ".s3d" and then as itself, giving type 1 when the ".scn"
    // file exists and nothing when neither does. ".xml" is tried once and gives type 0. A name
    // without an extension is never tried.
    const CreateCase cases[] = {
        {"maps/a.S3D", "maps/a.s3d", true, 1, {"maps/a.s3d"}},
        {"maps/b.scn", "maps/b.scn", true, 1, {"maps/b.s3d", "maps/b.scn"}},
        {"maps/c.scn", "", false, 0, {"maps/c.s3d", "maps/c.scn"}},
        {"maps/d.xml", "maps/d.xml", true, 0, {"maps/d.xml"}},
        {"maps/e.SCN", "maps/e.scn", true, 1, {"maps/e.s3d", "maps/e.scn"}},
        {longName, longName, false, 0, {}},
        {"maps/noext", "maps/noext", false, 0, {}},
    };
    for (const CreateCase& c : cases) {
        // A fresh fixture for each row, so the journal and the scene count start empty for every
        // case.
        WorldFixture fx;
        if (!c.existing.empty()) fx.journal.existing.insert(c.existing);
        // A private copy of the name is passed so the check below can show CreateScene does not
        // rewrite the caller's buffer, even where it lowercases the extension.
        std::string caller = c.name;
        world::IScene* scene = World::Instance().CreateScene(caller.c_str(), 0, 0, 0);
        EXPECT_EQ(scene != nullptr, c.created) << c.name;
        EXPECT_EQ(caller, c.name) << "the caller's string is left as passed";
        std::vector<std::string> tried;
        // Only "create " entries are kept, with that 7-character prefix cut off, leaving the
        // probed names in the order they were tried.
        for (const std::string& e : fx.journal.entries)
            if (e.rfind("create ", 0) == 0) tried.push_back(e.substr(7));
        EXPECT_EQ(tried, c.tried) << c.name;
        if (scene) {
            EXPECT_EQ(scene->GetSceneType(), c.type) << c.name;
            // A successful create registers exactly one scene. A failed one, including the refused
            // long and extensionless names, registers none.
            EXPECT_EQ(World::Instance().GetSceneCount(), 1);
        } else {
            EXPECT_EQ(World::Instance().GetSceneCount(), 0);
        }
    }
}

TEST(SceneRegistry, OnlyTheFirstSceneIsToldState1) {
    WorldFixture fx;
    // Only a.s3d and b.s3d exist, so the first create, of x.s3d, fails. Across the three creates
    // the journal must hold exactly one "state 1" entry.
    fx.journal.existing = {"a.s3d", "b.s3d"};
    // A failing first create still uses up the flag.
    EXPECT_EQ(World::Instance().CreateScene("x.s3d", 0, 0, 0), nullptr);
    ASSERT_NE(World::Instance().CreateScene("a.s3d", 0, 0, 0), nullptr);
    ASSERT_NE(World::Instance().CreateScene("b.s3d", 0, 0, 0), nullptr);
    int states = 0;
    // Adds the bool result of each comparison, counting the entries equal to "state 1".
    for (const std::string& e : fx.journal.entries) states += e == "state 1";
    EXPECT_EQ(states, 1);
}

TEST(SceneRegistry, WithoutAFactoryNoSceneIsMade) {
    WorldFixture fx;
    // With the 2D factory cleared, even an existing ".xml" map cannot be built: CreateScene
    // returns null and logs the message checked below.
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene2D, nullptr);
    fx.journal.existing = {"m.xml"};
    EXPECT_EQ(World::Instance().CreateScene("m.xml", 0, 0, 0), nullptr);
    EXPECT_TRUE(fx.capture.Contains("No 2D scene can be made"));
}

TEST(SceneRegistry, ActivationAndDeletion) {
    WorldFixture fx;
    fx.journal.existing = {"a.s3d", "b.s3d"};
    auto* a = static_cast<TestScene*>(World::Instance().CreateScene("a.s3d", 0, 0, 0));
    auto* b = static_cast<TestScene*>(World::Instance().CreateScene("b.s3d", 0, 0, 0));
    ASSERT_TRUE(a && b);
    // The journal is emptied after both creates, so the later comparison sees only what activation
    // wrote.
    fx.journal.entries.clear();

    // With its progress at 65535, b is refused activation, and no scene becomes current.
    b->SetProgress(65535);
    EXPECT_FALSE(World::Instance().SetActiveScene(b));
    EXPECT_TRUE(fx.capture.Contains("SetProgress(0)"));
    EXPECT_EQ(World::Instance().GetCurrentScene(), nullptr);

    EXPECT_TRUE(World::Instance().SetActiveScene(a));
    EXPECT_TRUE(World::Instance().SetActiveScene(a));
    const std::string activeA = "active " + std::to_string(a->GetSceneId());
    EXPECT_EQ(fx.journal.entries, std::vector<std::string>{activeA}) << "activating again tells nobody";

    // The renderer's call log is cleared so that the only call seen is the one made by
    // deactivating.
    fx.host().renderer.ClearCalls();
    EXPECT_TRUE(World::Instance().SetActiveScene(nullptr));
    EXPECT_EQ(World::Instance().GetCurrentScene(), nullptr);
    EXPECT_EQ(fx.host().renderer.Calls(), std::vector<std::string>{"SetCurrentView(null)"});

    EXPECT_TRUE(World::Instance().SetActiveScene(a));
    // Destroying the current scene also clears the current scene. b then moves down to index 0,
    // and index 1, past the end, gives null.
    World::Instance().DestroyScene(a);
    EXPECT_EQ(World::Instance().GetCurrentScene(), nullptr);
    EXPECT_EQ(World::Instance().GetSceneCount(), 1);
    EXPECT_EQ(World::Instance().GetScene(0), b);
    EXPECT_EQ(World::Instance().GetScene(1), nullptr);
    EXPECT_TRUE(fx.capture.Contains("delete scene"));
    // Unknown and null scenes are ignored.
    World::Instance().DestroyScene(a);
    World::Instance().DestroyScene(nullptr);
    EXPECT_EQ(World::Instance().GetSceneCount(), 1);
}

TEST(SceneRegistry, ADestroyedSceneIsNeverCalled) {
    WorldFixture fx;
    TestScene* kept = fx.NewScene();
    TestScene* gone = fx.NewScene();
    ASSERT_TRUE(kept && gone);
    EXPECT_TRUE(World::Instance().SetActiveScene(kept));
    // gone is destroyed while kept is current.
    World::Instance().DestroyScene(gone);
    // The pointer is stale: each operation refuses it without reading the scene.
    EXPECT_FALSE(World::Instance().SetActiveScene(gone));
    EXPECT_EQ(World::Instance().GetCurrentScene(), kept);
    // Going to the registry directly with the stale pointer also leaves kept current.
    world::SceneRegistry::Instance().SetActiveScene(gone);
    EXPECT_EQ(World::Instance().GetCurrentScene(), kept);
    // A second destroy of the same stale pointer removes nothing: one scene remains.
    World::Instance().DestroyScene(gone);
    EXPECT_EQ(World::Instance().GetSceneCount(), 1);
}

TEST(SceneRegistry, Listings) {
    WorldFixture fx;
    fx.journal.existing = {"town.s3d", "field.xml"};
    ASSERT_NE(World::Instance().CreateScene("town.s3d", 0, 0, 0), nullptr);
    // A null name still makes a scene. It is listed as "Empty scene  (0)" and counted as empty
    // rather than loaded from file.
    ASSERT_NE(World::Instance().CreateScene(nullptr, 0, 0, 0), nullptr);
    ASSERT_NE(World::Instance().CreateScene("field.xml", 0, 0, 0), nullptr);
    fx.capture.Clear();
    World::Instance().Print3DScenes();
    const std::vector<std::string> lines = fx.capture.Lines();
    // The 3D listing has seven lines: an opening banner of 50 '>', one line for each 3D scene,
    // three totals, and a closing banner of 50 '<'. field.xml is absent because it is a 2D scene,
    // so the total is 2.
    const std::vector<std::string> expected = {
        "Print3DScene" + std::string(50, '>'), "town.s3d  (0 + 0)", "Empty scene  (0)", "total cont = 2",
        "empty scene count = 1", "load from file count = 1", "Print3DScene" + std::string(50, '<')};
    ASSERT_EQ(lines.size(), expected.size());
    // Each captured line only has to contain its expected text, so anything around that text in
    // the line is allowed.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    fx.capture.Clear();
    World::Instance().Print2DScenes();
    EXPECT_TRUE(fx.capture.Contains("field.xml  (0 + 0)"));
    EXPECT_TRUE(fx.capture.Contains("total cont = 1"));
}

// 3D scenes load on loader threads while the host lists them: each scene's count of models
// read from its file is written once, by its load, and the listing shows it.
TEST(SceneRegistry, ListingsWhileScenesLoadOnLoaderThreads) {
    WorldFixture fx(2);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    AddHostObjectFiles(*files);
    SceneFileDesc desc;
    desc.files = {"hero.mom"};
    // Forty models at x = 0 through 39, so every yard.scn scene should report 40 models read from
    // its file.
    for (int i = 0; i < 40; ++i) {
        SceneObjectDesc model;
        model.name = "m" + std::to_string(i);
        model.position = {float(i), 0.0f, 0.0f};
        desc.models.push_back(model);
    }
    files->AddFile("yard.scn", WriteSceneXml(desc));
    // A real Scene3D factory replaces the fixture's test scenes, so these loads run through the
    // loader.
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D,
                                                []() -> world::SceneBase* { return new world::Scene3D; });
    std::vector<world::IScene*> scenes;
    for (int i = 0; i < 8; ++i) {
        // The listing is printed over and over until the loader's Recycled() value changes, so
        // listings run while this scene's load is in progress.
        const int recycled = fx.host().loader->Recycled();
        scenes.push_back(World::Instance().CreateScene("yard.scn", 1, 0, 0));
        ASSERT_NE(scenes.back(), nullptr);
        while (fx.host().loader->Recycled() == recycled) World::Instance().Print3DScenes();
    }
    // Once the loader is idle all eight loads are done, so each scene reports progress 0 and 40
    // models, and the listing shows eight scenes loaded from file.
    fx.host().loader->WaitIdle();
    fx.capture.Clear();
    World::Instance().Print3DScenes();
    for (world::IScene* scene : scenes) {
        auto* base = static_cast<world::SceneBase*>(scene);
        EXPECT_EQ(scene->GetProgress(), 0u);
        EXPECT_EQ(base->GetModelsFromFile(), 40);
    }
    EXPECT_TRUE(fx.capture.Contains("yard.scn  (0 + 40)")) << fx.capture.Joined();
    EXPECT_TRUE(fx.capture.Contains("load from file count = 8")) << fx.capture.Joined();
}

// A host loader that notes the word of every record it is handed, then runs them in order.
class WordNotingLoader final : public common::IAsyncLoader {
public:
    // Notes the record's parameter before passing the record on, so words holds the parameters in
    // submission order.
    void Submit(AsyncData* record) override {
        words.push_back(record->parameter);
        m_inline.Submit(record);
    }
    std::uint32_t GetRequestStamp() override { return m_inline.GetRequestStamp(); }
    void CancelOwner(const void* owner) override { m_inline.CancelOwner(owner); }
    void Drain() { m_inline.Drain(); }

    std::vector<std::int32_t> words;

private:
    // The wrapped loader does the work. Drain forwards to it, so the test decides when queued
    // records run.
    host::AsyncLoader m_inline{0};
};

// A map loaded asynchronously hands its loader the request word the host passed, whichever
// kind of scene reads it.
TEST(SceneRegistry, TheHostsRequestWordReachesItsLoaderForEitherKindOfMap) {
    // The same check runs for a ".scn" map, with the 3D factory registered, and a ".scn2" map,
    // with the 2D one.
    for (const char* name : {"yard.scn", "town.scn2"}) {
        SCOPED_TRACE(name);
        WordNotingLoader loader;
        {
            WorldFixture fx(0, true, &loader);
            auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
            files->AddFile("yard.scn", WriteSceneXml(SceneFileDesc{}));
            files->AddFile("town.scn2", "<Scene2D><MapBlock MapSize=\"128,64\"/></Scene2D>");
            world::SceneRegistry& registry = world::SceneRegistry::Instance();
            registry.SetFactory(world::SceneRegistry::kScene3D, []() -> world::SceneBase* { return new world::Scene3D; });
            registry.SetFactory(world::SceneRegistry::kScene2D, []() -> world::SceneBase* { return new world::Scene2D; });
            // 7 is the request word passed to CreateScene. After Drain runs the queued load, the
            // scene's progress must be back at 0.
            world::IScene* scene = World::Instance().CreateScene(name, 7, 0, 0);
            ASSERT_NE(scene, nullptr) << fx.capture.Joined();
            loader.Drain();
            EXPECT_EQ(scene->GetProgress(), 0u) << fx.capture.Joined();
            World::Instance().DestroyScene(scene);
        }
        ASSERT_FALSE(loader.words.empty());
        // The first record submitted must carry the 7 given to CreateScene.
        EXPECT_EQ(loader.words.front(), 7);
    }
}

TEST(SceneRegistry, RectsOverlap) {
    struct Case {
        float a[4], b[4];
        bool overlap;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false},  // touching edges
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},       // inside
        {{0, 0, 10, 10}, {0, 11, 10, 20}, false},
        {{0, 0, 10, 10}, {9.5f, 9.5f, 30, 30}, true},
    };
    // Each case is checked in both argument orders, so the result must be symmetric. Rectangles
    // that only share an edge do not overlap, a nested one does, and a half-unit overlap at 9.5
    // counts.
    for (const Case& c : cases) {
        EXPECT_EQ(world::RectsOverlap(c.a, c.b), c.overlap);
        EXPECT_EQ(world::RectsOverlap(c.b, c.a), c.overlap);
    }
}

}  // namespace
