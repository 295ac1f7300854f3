// The random host's pool of handles (tests/support/world/scene/HostVocabulary.h): a handle stays
// while the module holds its object, across calls that may free something, and leaves when the
// module lets the object go; let go after a call that is none of its ways out
// (HostLifetimes.txt), it is reported, naming the call.
#include <gtest/gtest.h>

#include "platform/host/IDecal.h"
#include "world/core/HostSpaceObject.h"
#include "world/core/track/TrackTemplates.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/HostVocabulary.h"
#include "tests/support/world/scene/WorldFixture.h"

namespace {

using quor::World;
using quor::test::vocabulary::Kind;
using quor::test::vocabulary::Vocabulary;

struct Held {
    Kind kind;
    const void* handle;
    const char* what;
};

class HostVocabularyPool : public ::testing::Test {
protected:
    HostVocabularyPool() { quor::test::UseHostObjects(fx); }
    // The pool after a call (by default one that may free something and frees nothing of
    // these); whatever went, went by one of its ways out.
    void ExpectPooled(Vocabulary& v, const std::vector<Held>& held, bool pooled, const char* call = "IPicture::Detach") {
        v.Calling(call);
        v.Refresh();
        for (const Held& h : held) EXPECT_EQ(v.Pooled(h.kind, h.handle), pooled) << h.what;
        for (const std::string& early : v.Early()) ADD_FAILURE() << early;
    }
    quor::test::WorldFixture fx;
};

TEST_F(HostVocabularyPool, KeepsWhatTheModuleHoldsAcrossCallsThatMayFree) {
    World& world = World::Instance();
    quor::world::IScene* map = world.CreateScene("town.scn2", 0, 0, 0);
    quor::world::IScene* scene = quor::test::NewSceneWithCamera();
    Vocabulary v(&world, [](int) { return 0; });

    const float position[3] = {10.0f, 10.0f, 0.0f};
    quor::world::IWaterBlock* water = map->AddWaterBlock(position, "d.dds", "d.dds");
    quor::world::ISkyObject* sky = scene->CreateSkyObject("post.mom");
    quor::world::IPicture* parent = map->CreatePicture(nullptr);
    quor::world::IPicture* child = map->CreatePicture(nullptr);
    quor::world::IPicture* out = map->CreatePicture(nullptr);
    ASSERT_TRUE(water && sky && parent && child && out);
    parent->AddChild(child, false);
    parent->AddChild(out, false);
    out->Detach();
    const quor::render::DecalDescription description{"d.dds", {0.0f, 0.0f, 0.0f}, 1.0f};
    void* decal = scene->AddDecal(&description, nullptr);
    ASSERT_NE(decal, nullptr);
    quor::AsyncData* record = nullptr;
    quor::world::IModel* model = scene->CreateModel("hero.mom", 0, 1, &record);
    ASSERT_TRUE(model && record);
    v.Took(water);
    v.Took(sky);
    v.Took(parent);
    v.Took(out);
    v.TookHost(Kind::Decal, decal);
    v.Took(model);
    v.Request(record);

    const std::vector<Held> held = {{Kind::Water, water, "water block"},   {Kind::Sky, sky, "sky"},
                                    {Kind::Picture, child, "picture"},     {Kind::Picture, out, "picture out of the tree"},
                                    {Kind::Decal, decal, "decal key"},     {Kind::Model, model, "model still loading"}};
    ExpectPooled(v, held, true);
    // A record is held across calls, to be handed on later.
    EXPECT_EQ(v.HeldRecords(), 1);

    // What the module lets go leaves the pool, though the host was never told (the handles a
    // call is handed leave before it; these went with what they hang on).
    map->ReleasePicture(parent, true);
    ExpectPooled(v, {{Kind::Picture, parent, "released picture"}, {Kind::Picture, child, "its child"}}, false,
                 "IScene::ReleasePicture");
    scene->RemoveDecal(decal);
    ExpectPooled(v, {{Kind::Decal, decal, "removed decal"}}, false, "IScene::RemoveDecal");
    world.DestroyScene(scene);
    ExpectPooled(v, {{Kind::Sky, sky, "sky of a destroyed scene"}, {Kind::Model, model, "model of a destroyed scene"}},
                 false, "IWorld::DestroyScene");
    ExpectPooled(v, {{Kind::Water, water, "water block"}, {Kind::Picture, out, "picture out of the tree"}}, true);
    v.End();
    world.DestroyScene(map);
}

// A handle the module lets go after a call that is none of its ways out is reported, naming the
// call; its own way out is not. A name text lives until DestroyNameText, whatever font the names
// take meanwhile.
TEST_F(HostVocabularyPool, ReportsWhatTheModuleLetsGoSoonerThanTheHeadersSay) {
    World& world = World::Instance();
    quor::world::IScene* map = world.CreateScene("town.scn2", 0, 0, 0);
    ASSERT_NE(map, nullptr);
    Vocabulary v(&world, [](int) { return 0; });
    quor::world::IPicture* picture = map->CreatePicture(nullptr);
    ASSERT_NE(picture, nullptr);
    v.Took(picture);
    v.Calling("IPicture::Detach");
    v.Refresh();
    map->ReleasePicture(picture, true);
    v.Refresh();
    const std::vector<std::string> early = v.Early();
    ASSERT_EQ(early.size(), 1u);
    EXPECT_NE(early[0].find("IPicture::Detach let go of a IPicture"), std::string::npos) << early[0];
    EXPECT_NE(early[0].find("IScene::ReleasePicture"), std::string::npos) << early[0];

    world.SetNameFont("\xCB\xCE\xCC\xE5", 14, 0, 0, 0, 1, 0, 0, 0);
    quor::render::IUpperText* gate = world.CreateNameText("gate");
    quor::render::IUpperText* inn = world.CreateNameText("inn");
    ASSERT_TRUE(gate && inn);
    v.TookHost(Kind::UpperText, gate);
    v.TookHost(Kind::UpperText, inn);
    // A bigger font from an options screen: the texts the host holds stay.
    ExpectPooled(v, {}, true, "IWorld::SetNameFont");
    world.SetNameFont("\xCB\xCE\xCC\xE5", 24, 0, 0, 0, 1, 0, 0, 0);
    ExpectPooled(v, {{Kind::UpperText, gate, "name text"}, {Kind::UpperText, inn, "name text"}}, true,
                 "IWorld::SetNameFont");
    // Its own way out.
    if (v.Pooled(Kind::UpperText, gate)) {
        v.Calling("IWorld::DestroyNameText");
        v.LetGo(gate);
        EXPECT_TRUE(world.DestroyNameText(gate));
        ExpectPooled(v, {{Kind::UpperText, gate, "destroyed name text"}}, false, "IWorld::DestroyNameText");
    }
    v.End();
    world.DestroyScene(map);
}

TEST_F(HostVocabularyPool, AHandleGivenToItsWayOutIsNotTakenUpAgainWhileTheModuleStillHoldsIt) {
    // A track released while its object still plays it lives on in the module until the object
    // lets it go, at a later call or frame; the host let it go at the release, so it neither
    // draws it again from the object's GetTrack nor counts its later end against that call.
    World& world = World::Instance();
    quor::world::IScene* scene = quor::test::NewSceneWithCamera();
    ASSERT_NE(scene, nullptr);
    Vocabulary v(&world, [](int) { return 0; });
    quor::world::IModel* model = scene->CreateModel("body.mom", 0, 1, nullptr);
    quor::world::TrackTemplate line;
    line.end = {0.0f, 0.0f, 5.0f};
    line.timeLength = 500.0f;
    line.cycleType = 1;
    quor::world::ITrack* track = scene->CreateTrack(1, &line);
    ASSERT_TRUE(model && track);
    quor::world::ISpaceObject* object = quor::world::SpaceObjectInterface(model->GetSpaceObject(0));
    ASSERT_TRUE(object->BindTrack(track, 0.0f, true, 3, 0.0f));
    v.Took(model);
    v.Took(track);
    ExpectPooled(v, {{Kind::Track, track, "bound track"}}, true);
    v.Calling("IScene::ReleaseTrack");
    v.LetGo(track);
    scene->ReleaseTrack(track);
    ExpectPooled(v, {{Kind::Track, track, "released track its object still plays"}}, false, "IScene::ReleaseTrack");
    (void)object->UnbindTrack(0.0f);
    ExpectPooled(v, {{Kind::Track, track, "released track let go by its object"}}, false, "ISpaceObject::UnbindTrack");
    v.End();
    world.DestroyScene(scene);
}

}  // namespace
