// A 2D map's root picture and its layers are the map's, driven as a host drives a map: a real
// map of the module, its pictures, real frames. Every slot that would hang them elsewhere, take
// them out of the map's tree or free them is refused with a log line, and the map draws on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IPicture.h"
#include "world/core/IScene.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

constexpr const char* kRefused = "the map's root and its layers are the map's";

struct Map {
    explicit Map(WorldFixture& fx) {
        test::AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
        test::UseModuleScenes();
        map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        EXPECT_NE(map, nullptr);
        EXPECT_TRUE(World::Instance().SetActiveScene(map));
        objectLayer = map->GetRootPicture();
        root = objectLayer->GetParent();
        EXPECT_NE(root, nullptr);
        for (int i = 0; i < root->GetChildCount(); ++i) layers.push_back(root->GetChild(i));
    }
    // The map's tree as made: the root at the top, every layer under it, in order.
    void ExpectTreeKept() const {
        EXPECT_EQ(root->GetParent(), nullptr);
        ASSERT_GE(root->GetChildCount(), int(layers.size()));
        for (std::size_t i = 0; i < layers.size(); ++i) {
            EXPECT_EQ(layers[i]->GetParent(), root) << "layer " << i;
            EXPECT_EQ(root->GetChild(int(i)), layers[i]) << "layer " << i;
        }
        EXPECT_EQ(map->GetRootPicture(), objectLayer);
    }
    world::IScene* map = nullptr;
    world::IPicture* objectLayer = nullptr;
    world::IPicture* root = nullptr;
    std::vector<world::IPicture*> layers;
};

struct Way {
    const char* name;
    std::function<void(Map& m, world::IPicture* subject, world::IPicture* host)> go;
};

const Way kWays[] = {
    {"hung under a picture", [](Map&, world::IPicture* s, world::IPicture* p) { EXPECT_FALSE(p->AddChild(s, false)); }},
    {"hung under a picture, keeping its place", [](Map&, world::IPicture* s, world::IPicture* p) { EXPECT_FALSE(p->AddChild(s, true)); }},
    {"removed from its parent", [](Map& m, world::IPicture* s, world::IPicture*) { EXPECT_FALSE(m.root->RemoveChild(s, false)); }},
    {"given a parent", [](Map&, world::IPicture* s, world::IPicture* p) { EXPECT_FALSE(s->SetParentPicture(p)); }},
    {"given no parent", [](Map&, world::IPicture* s, world::IPicture*) { EXPECT_FALSE(s->SetParentPicture(nullptr)); }},
    {"detached", [](Map&, world::IPicture* s, world::IPicture*) { s->Detach(); }},
    {"freed", [](Map&, world::IPicture* s, world::IPicture*) { s->DeletingDestructor(); }},
    {"released", [](Map& m, world::IPicture* s, world::IPicture*) { m.map->ReleasePicture(s, true); }},
    {"released alone", [](Map& m, world::IPicture* s, world::IPicture*) { m.map->ReleasePicture(s, false); }},
    {"released as a model", [](Map& m, world::IPicture* s, world::IPicture*) { m.map->ReleaseModel(s, true); }},
    {"the root's children detached", [](Map& m, world::IPicture*, world::IPicture*) { m.root->DetachChildren(); }},
    {"the root's children handed up", [](Map& m, world::IPicture*, world::IPicture*) { m.root->PassChildrenToParent(); }},
};

// Subjects x ways: the root, the object layer and another layer.
TEST(MapFrame, TheRootAndLayersStayTheMaps) {
    for (int subject = 0; subject < 3; ++subject) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(std::string(subject == 0 ? "root, " : subject == 1 ? "object layer, " : "first layer, ") + way.name);
            WorldFixture fx;
            Map m(fx);
            ASSERT_GE(m.layers.size(), 2u);
            world::IPicture* s = subject == 0 ? m.root : subject == 1 ? m.objectLayer : m.layers[0];
            world::IPicture* p = m.map->CreatePicture(nullptr);
            ASSERT_NE(p, nullptr);
            // A host's picture on the object layer rides along untouched by a refusal.
            world::IPicture* q = m.map->CreatePicture(nullptr);
            fx.capture.Clear();
            way.go(m, s, p);
            EXPECT_TRUE(fx.capture.Contains(kRefused)) << fx.capture.Joined();
            m.ExpectTreeKept();
            EXPECT_EQ(p->GetChildCount(), 0);
            EXPECT_EQ(q->GetParent(), m.objectLayer);
            m.map->ReleasePicture(p, true);
            test::WorldFrames(2);
            world::IPicture* later = m.map->CreatePicture(nullptr);
            ASSERT_NE(later, nullptr);
            EXPECT_EQ(later->GetParent(), m.objectLayer);
            test::WorldFrames(1);
        }
    }
}

// The sequence a host met: the object layer detached, the root hung under a picture of its own,
// that picture released with its children, and the next frame drawn.
TEST(MapFrame, ReleasingAPictureNeverTakesTheRootAlong) {
    WorldFixture fx;
    Map m(fx);
    m.objectLayer->Detach();
    world::IPicture* p = m.map->CreatePicture(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->AddChild(m.root, false));
    m.map->ReleasePicture(p, true);
    test::WorldFrames(2);
    m.ExpectTreeKept();
    // The host's own pictures still come and go as before.
    world::IPicture* a = m.map->CreatePicture(nullptr);
    world::IPicture* b = m.map->CreatePicture(nullptr);
    EXPECT_TRUE(a->AddChild(b, false));
    a->Detach();
    EXPECT_EQ(b->GetParent(), m.objectLayer);
    a->DeletingDestructor();
    m.map->ReleasePicture(b, true);
    EXPECT_EQ(m.objectLayer->GetChildCount(), 0);
    test::WorldFrames(1);
}

}  // namespace
