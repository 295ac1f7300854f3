// What the module hands a host stays valid while anything holds it, driven as a host drives it:
// real scenes of the module, real frames (update then render), files by name, the loader inline
// and on its own threads. A model's socket track played elsewhere, a track released through
// another scene, a map's pictures of objects still loading, mesh files that name themselves as
// natural children, and what hangs on a sky.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/host/AsyncLoader.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/IScene.h"
#include "world/core/ISkyObject.h"
#include "world/core/track/HostTrackSampled.h"
#include "world/core/track/ITrack.h"
#include "world/core/track/TrackRegistry.h"
#include "world/fx/FxBase.h"
#include "world/scene/SkyObject.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

// A square whose socket carries a looping track of its own (the companion file's sockets).
constexpr const char* kTrackedSockets = R"(<Sockets>
  <S Name="ride" BindType="7">
    <Track Loop="true"><TrackKeys><K Time="0"/><K Time="40"/><K Time="80"/></TrackKeys></Track>
  </S>
</Sockets>)";

struct Host {
    explicit Host(WorldFixture& fx) {
        auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        test::AddHostObjectFiles(*files);
        files->AddFile("tracked.mom", test::WriteMom(test::SquareMesh()));
        files->AddFile("tracked.mox", std::string_view(kTrackedSockets));
        files->AddFile("self.mom", test::WriteMom(test::SocketSquareMesh("self.mom")));
        files->AddFile("ping.mom", test::WriteMom(test::SocketSquareMesh("pong.mom")));
        files->AddFile("pong.mom", test::WriteMom(test::SocketSquareMesh("PING.MOM")));
        test::UseModuleScenes();
        a = test::NewSceneWithCamera();
        EXPECT_TRUE(World::Instance().SetActiveScene(a));
    }
    static void Frames(int n) { test::WorldFrames(n); }
    world::IScene* a = nullptr;
};

world::ITrack* SocketTrack(world::IModel* m) { return world::TrackSampledInterface(m->GetSocket(0, nullptr)); }

// --- a socket track played by another object or chain ---------------------------------------------

// The carrier's socket track goes (the carrier released, destroyed, changed, or the model it
// copied changed) while another object plays it, alone or chained behind a host track: the
// player plays on, lets it go, and nothing is left over afterwards.
TEST(HandedOutHandles, ASocketTrackPlayedElsewhereOutlivesItsCarrier) {
    struct Way {
        const char* name;
        // Takes the track's carrier away (or its mesh); `source` is the model it was copied from.
        std::function<void(Host&, world::IModel* carrier, world::IModel* source)> go;
        bool copy = false;
    };
    const Way ways[] = {
        {"carrier released", [](Host& h, world::IModel* c, world::IModel*) { EXPECT_TRUE(h.a->ReleaseObject(c->GetSpaceObject(0), true)); }},
        {"carrier destroyed", [](Host& h, world::IModel* c, world::IModel*) { h.a->DestroyObject(c->GetSpaceObject(0)); }},
        {"carrier changed", [](Host& h, world::IModel* c, world::IModel*) { EXPECT_TRUE(h.a->ChangeModelFile(c, "hero.mom")); }},
        {"copied model changed", [](Host& h, world::IModel*, world::IModel* s) { EXPECT_TRUE(h.a->ChangeModelFile(s, "hero.mom")); },
         true},
    };
    for (const Way& way : ways) {
        for (const bool chained : {false, true}) {
            for (const bool unbindFirst : {false, true}) {
                SCOPED_TRACE(std::string(way.name) + (chained ? ", chained" : ", bound") +
                             (unbindFirst ? ", player lets go" : ", player released"));
                WorldFixture fx;
                Host h(fx);
                const std::size_t kept = world::TrackRegistry::GetInstance().Count();
                world::IModel* source = h.a->CreateModel("tracked.mom", 0, 0, nullptr);
                ASSERT_NE(source, nullptr);
                world::IModel* carrier = way.copy ? h.a->CreateModelFromData(source, 0) : source;
                ASSERT_NE(carrier, nullptr);
                world::ITrack* socket = SocketTrack(carrier);
                ASSERT_NE(socket, nullptr);
                world::IModel* player = h.a->CreateModel("hero.mom", 0, 0, nullptr);
                world::ITrack* host = nullptr;
                if (chained) {
                    host = h.a->CreateTrack(world::kTrackRotate, nullptr);
                    ASSERT_TRUE(host->LinkNext(socket, false));
                    ASSERT_TRUE(player->GetSpaceObject(0)->BindTrack(host, 0.0f, true, 3, 0.0f));
                } else {
                    ASSERT_TRUE(player->GetSpaceObject(0)->BindTrack(socket, 0.0f, true, 3, 0.0f));
                }
                Host::Frames(2);
                way.go(h, carrier, source);
                Host::Frames(3);
                EXPECT_EQ(player->GetSpaceObject(0)->GetTrack(), chained ? host : socket);
                if (chained) {
                    EXPECT_EQ(host->GetNext(false), socket);
                }
                if (unbindFirst) {
                    player->GetSpaceObject(0)->UnbindTrack(0.0f);
                    if (chained) host->UnlinkNext(false);
                    Host::Frames(1);
                }
                EXPECT_TRUE(h.a->ReleaseObject(player->GetSpaceObject(0), true));
                if (host) h.a->ReleaseTrack(host);
                Host::Frames(1);
                // The socket track given up while played went with its last player.
                EXPECT_EQ(world::TrackRegistry::GetInstance().Count(), kept);
            }
        }
    }
}

// --- a track released through another scene ------------------------------------------------------

// Scene a makes a track; scene b releases it, at once or while b's object plays it (the track
// then goes when the object lets it go). Scene a lists it no longer either way.
TEST(HandedOutHandles, ATrackReleasedThroughAnotherSceneLeavesTheSceneThatMadeIt) {
    for (const bool played : {false, true}) {
        SCOPED_TRACE(played ? "played by the other scene's object" : "not played");
        WorldFixture fx;
        Host h(fx);
        world::IScene* b = test::NewSceneWithCamera();
        world::ITrack* kept = h.a->CreateTrack(world::kTrackLine, nullptr);
        kept->SetName("kept");
        world::ITrack* t = h.a->CreateTrack(world::kTrackRotate, nullptr);
        ASSERT_NE(t, nullptr);
        t->SetName("given");
        world::IModel* player = b->CreateModel("hero.mom", 0, 0, nullptr);
        if (played) {
            ASSERT_TRUE(player->GetSpaceObject(0)->BindTrack(t, 0.0f, true, 3, 0.0f));
        }
        b->ReleaseTrack(t);
        EXPECT_EQ(h.a->GetTrackCount(), 1);
        EXPECT_EQ(h.a->GetTrack(0), kept);
        EXPECT_EQ(h.a->GetTrack(1), nullptr);
        EXPECT_EQ(h.a->FindTrack("given"), nullptr);
        EXPECT_EQ(h.a->FindTrack("kept"), kept);
        Host::Frames(2);
        if (played) player->GetSpaceObject(0)->UnbindTrack(0.0f);
        Host::Frames(1);
        EXPECT_EQ(h.a->GetTrackCount(), 1);
        EXPECT_EQ(h.a->FindTrack("given"), nullptr);
        // Scene a's end lets go of its own track, not of one it no longer lists.
        World::Instance().DestroyScene(h.a);
        EXPECT_EQ(world::TrackRegistry::GetInstance().Count(), 0u);
    }
}

// --- a map that goes while what its pictures show is loading --------------------------------------

// A map shows a model or an effect of its own whose load has not run, then goes (destroyed or
// cleared): the picture lets go of the object before the object is freed.
void MapGoesWhilePicturesLoad(int loaderThreads, int rounds) {
    struct Case {
        const char* name;
        bool effect;
        bool destroy;
    };
    const Case cases[] = {{"model, map destroyed", false, true},
                          {"effect, map destroyed", true, true},
                          {"model, map cleared", false, false},
                          {"effect, map cleared", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldFixture fx(loaderThreads);
        Host h(fx);
        for (int round = 0; round < rounds; ++round) {
            world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
            ASSERT_NE(map, nullptr);
            world::IVisibleObject* shown = nullptr;
            if (c.effect) {
                world::IFxBase* e = map->CreateFx("fx/pair.emf", 0, true, nullptr, 1);
                ASSERT_NE(e, nullptr);
                shown = e->GetVisibleObject();
            } else {
                world::IModel* m = map->CreateModel("hero.mom", 0, 1, nullptr);
                ASSERT_NE(m, nullptr);
                shown = m->GetVisibleObject();
            }
            world::IPicture* picture = map->CreatePicture3D(shown);
            ASSERT_NE(picture, nullptr);
            if (c.destroy) {
                World::Instance().DestroyScene(map);
            } else {
                map->Clear();
                Host::Frames(1);
                EXPECT_EQ(map->GetModelCount() + map->GetLoadingModelCount(), 0);
                World::Instance().DestroyScene(map);
            }
            Host::Frames(1);
        }
        if (fx.host().loader) fx.host().loader->WaitIdle();
    }
}

TEST(HandedOutHandles, AMapGoingWhileItsPicturesLoadLetsThemGoFirst) { MapGoesWhilePicturesLoad(0, 1); }

TEST(HandedOutHandlesThread, AMapGoingWhileItsPicturesLoadOnTwoLoaderThreads) { MapGoesWhilePicturesLoad(2, 20); }

// --- mesh files that name themselves as natural children ------------------------------------------

// The carrier loads without the child whose file is already on the chain being made, and the log
// names both files. Made at once, on the loader, or by a change of file.
void SelfNamingContent(int loaderThreads) {
    struct Case {
        const char* file;
        // Natural children of the carrier, and of that child.
        int children;
        int grandchildren;
        const char* refused;  // the log line's child and carrier
        const char* carrierOfRefused;
    };
    const Case cases[] = {{"self.mom", 0, 0, "self.mom", "self.mom"}, {"ping.mom", 1, 0, "ping.mom", "pong.mom"}};
    for (const Case& c : cases) {
        for (const bool change : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (change ? ", by a change of file" : ", made"));
            WorldFixture fx(loaderThreads);
            Host h(fx);
            world::IModel* m = nullptr;
            if (change) {
                m = h.a->CreateModel("hero.mom", 0, 0, nullptr);
                ASSERT_TRUE(h.a->ChangeModelFile(m, c.file));
            } else {
                m = h.a->CreateModel(c.file, 0, loaderThreads > 0 ? 1 : 0, nullptr);
                if (fx.host().loader) fx.host().loader->WaitIdle();
            }
            ASSERT_NE(m, nullptr);
            Host::Frames(2);
            EXPECT_EQ(h.a->GetLoadingModelCount(), 0);
            ASSERT_EQ(m->GetAttachedCount(), c.children);
            if (c.children > 0) {
                world::IModel* child = World::Instance().AsModel(m->GetAttachedObject(0));
                ASSERT_NE(child, nullptr);
                EXPECT_EQ(child->GetAttachedCount(), c.grandchildren);
            }
            EXPECT_EQ(h.a->GetModelCount(), 1 + c.children);
            bool logged = false;
            for (const std::string& line : fx.capture.Lines())
                logged = logged || (line.find("refused") != std::string::npos &&
                                    strcasestr(line.c_str(), c.refused) && strcasestr(line.c_str(), c.carrierOfRefused));
            EXPECT_TRUE(logged) << fx.capture.Joined();
            EXPECT_TRUE(h.a->ReleaseObject(m->GetSpaceObject(0), true));
            EXPECT_EQ(h.a->GetModelCount(), 0);
        }
    }
}

TEST(HandedOutHandles, AMeshFileNamingItselfAsANaturalChildIsRefused) { SelfNamingContent(0); }

TEST(HandedOutHandlesThread, AMeshFileNamingItselfLoadsOnALoaderThread) { SelfNamingContent(2); }

// --- a sky destroyed with what hangs on it --------------------------------------------------------

TEST(HandedOutHandles, ADestroyedSkyLetsGoOfItsAttachments) {
    WorldFixture fx;
    Host h(fx);
    world::ISkyObject* sky = h.a->CreateSkyObject("post.mom");
    ASSERT_NE(sky, nullptr);
    world::IModel* hung = h.a->CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_TRUE(sky->GetObject()->AddAttachment(hung->GetSpaceObject(0), false));
    ASSERT_EQ(h.a->GetModelCount(), 1);
    Host::Frames(1);
    h.a->DestroyObject(sky->GetObject());
    Host::Frames(2);
    // What hung on the sky was the sky's own: it went with it.
    EXPECT_EQ(h.a->GetModelCount(), 0);
}

}  // namespace
