// Objects bound to a model's sockets and bones, driven as a host drives them: real scenes of the
// module, real frames, files by name. However a bound object leaves its carrier (let go, moved
// to another scene, unparented, bound to another carrier, released with the file that named it),
// the carrier stops placing it and no longer lists it, and the host can place it again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/IScene.h"
#include "world/core/IVisibleObject.h"
#include "world/skeleton/ModelSkeletal.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

struct Host {
    explicit Host(WorldFixture& fx) {
        test::UseHostObjects(fx);
        a = NewScene();
        EXPECT_TRUE(World::Instance().SetActiveScene(a));
    }
    static world::IScene* NewScene() { return test::NewSceneWithCamera(); }
    static void Frames(int n) { test::WorldFrames(n); }
    world::IScene* a = nullptr;
};

// Everything of the carrier that walks its bound objects.
void WalkCarrier(world::IModel* carrier) {
    for (int i = 0; i < carrier->GetAttachedCount(); ++i) EXPECT_NE(carrier->GetAttachedObject(i), nullptr);
    EXPECT_GT(carrier->GetTriangleCount(), 0);
    carrier->GetVisibleObject()->SetVisible(true, true);
}

enum class Bond { kSocket, kBone };

// Binds the object to the carrier's socket 0, or to its bone 0 with an offset.
bool Bind(world::IModel* carrier, world::IModel* object, Bond bond) {
    if (bond == Bond::kSocket) return carrier->BindChildToSocket(object->GetSpaceObject(0), 0, 0, false, 0);
    Matrix offset;
    MatrixIdentity(offset);
    offset.m[13] = 2.0f;
    auto* skeletal = static_cast<world::ModelSkeletal*>(static_cast<world::ModelBase*>(carrier));
    return skeletal->BindChildToBone(object->GetSpaceObject(0), 0, &offset, 0);
}

TEST(SocketBinding, ABoundObjectLeavingItsCarrierIsNoLongerPlaced) {
    struct Case {
        const char* name;
        // Takes the bound object away; answers the scene that holds it afterwards (null: gone).
        std::function<world::IScene*(Host&, world::IModel* carrier, world::IModel* object)> leave;
        // A second carrier takes it, and places it from then on.
        bool rebound = false;
    };
    const Case cases[] = {
        {"destroyed", [](Host& h, world::IModel*, world::IModel* b) -> world::IScene* {
             h.a->DestroyObject(b->GetSpaceObject(0));
             return nullptr;
         }},
        {"released", [](Host& h, world::IModel*, world::IModel* b) -> world::IScene* {
             EXPECT_TRUE(h.a->ReleaseObject(b->GetSpaceObject(0), false));
             return nullptr;
         }},
        {"moved to another scene", [](Host&, world::IModel*, world::IModel* b) -> world::IScene* {
             world::IScene* b2 = Host::NewScene();
             b->GetSpaceObject(0)->GetScene()->MoveObjectToScene(b->GetVisibleObject(), b2);
             EXPECT_EQ(b2->GetModelCount(), 1);
             return b2;
         }},
        {"unparented", [](Host& h, world::IModel*, world::IModel* b) -> world::IScene* {
             b->GetSpaceObject(0)->SetParent(nullptr);
             return h.a;
         }},
        {"removed as a child", [](Host& h, world::IModel* carrier, world::IModel* b) -> world::IScene* {
             EXPECT_TRUE(carrier->GetSpaceObject(0)->RemoveChild(b->GetSpaceObject(0), true));
             return h.a;
         }},
        {"bound to another carrier",
         [](Host& h, world::IModel*, world::IModel* b) -> world::IScene* {
             world::IModel* c = h.a->CreateModel("post.mom", 0, 0, nullptr);
             EXPECT_TRUE(c->BindChildToSocket(b->GetSpaceObject(0), 0, 0, false, 0));
             EXPECT_EQ(c->GetAttachedCount(), 1);
             return h.a;
         },
         true},
    };
    for (Bond bond : {Bond::kSocket, Bond::kBone}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(bond == Bond::kSocket ? "socket, " : "bone, ") + c.name);
            WorldFixture fx;
            Host h(fx);
            world::IModel* carrier = h.a->CreateModel(bond == Bond::kSocket ? "post.mom" : "body.mom", 0, 0, nullptr);
            world::IModel* object = h.a->CreateModel("hero.mom", 0, 0, nullptr);
            ASSERT_TRUE(carrier && object);
            ASSERT_TRUE(Bind(carrier, object, bond));
            ASSERT_EQ(carrier->GetAttachedCount(), 1);
            Host::Frames(1);
            // The socket stands two units up; the bone adds the offset to where it stands.
            if (bond == Bond::kSocket) {
                EXPECT_FLOAT_EQ(object->GetSpaceObject(0)->GetPosition()->y, 2.0f);
            }
            world::IScene* holder = c.leave(h, carrier, object);
            EXPECT_EQ(carrier->GetAttachedCount(), 0);
            WalkCarrier(carrier);
            Host::Frames(1);
            if (holder) {
                // The host places what no carrier holds any more.
                if (!c.rebound) {
                    object->GetSpaceObject(0)->SetPosition(Vec3{100.0f, 0.0f, 0.0f});
                    Host::Frames(1);
                    EXPECT_FLOAT_EQ(object->GetSpaceObject(0)->GetPosition()->x, 100.0f);
                }
                EXPECT_TRUE(holder->ReleaseObject(object->GetSpaceObject(0), false));
            }
            Host::Frames(2);
            EXPECT_EQ(carrier->GetAttachedCount(), 0);
            WalkCarrier(carrier);
        }
    }
}

// A mesh naming an object at a socket: the scene makes it and hangs it there; a change to a
// file naming another at the same socket lets the first go and hangs the second.
TEST(SocketBinding, ANaturalChildGoesWithTheFileThatNamedIt) {
    WorldFixture fx;
    Host h(fx);
    world::IModel* carrier = h.a->CreateModel("crown.mom", 0, 0, nullptr);
    ASSERT_NE(carrier, nullptr);
    ASSERT_EQ(carrier->GetAttachedCount(), 1);
    EXPECT_EQ(h.a->GetModelCount(), 2);
    Host::Frames(1);
    ASSERT_TRUE(h.a->ChangeModelFile(carrier, "crown2.mom"));
    EXPECT_EQ(carrier->GetAttachedCount(), 1);
    EXPECT_EQ(h.a->GetModelCount(), 1);
    EXPECT_EQ(h.a->GetFxCount(), 1);
    WalkCarrier(carrier);
    Host::Frames(2);
    ASSERT_TRUE(h.a->ChangeModelFile(carrier, "post.mom"));
    EXPECT_EQ(carrier->GetAttachedCount(), 0);
    EXPECT_EQ(h.a->GetFxCount(), 0);
    Host::Frames(1);
}

// The carrier goes first: what it held stays in the scene, placed by the host alone.
TEST(SocketBinding, AnObjectOutlivesTheCarrierItWasBoundTo) {
    for (bool withChildren : {false, true}) {
        WorldFixture fx;
        Host h(fx);
        world::IModel* carrier = h.a->CreateModel("post.mom", 0, 0, nullptr);
        world::IModel* object = h.a->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_TRUE(carrier->BindChildToSocket(object->GetSpaceObject(0), 0, 0, false, 0));
        Host::Frames(1);
        EXPECT_TRUE(h.a->ReleaseObject(carrier->GetSpaceObject(0), withChildren));
        Host::Frames(1);
        EXPECT_EQ(h.a->GetModelCount(), withChildren ? 0 : 1);
        if (withChildren) continue;
        // Now a child of the root: unparenting and rebinding find no carrier to drop it from.
        object->GetSpaceObject(0)->SetParent(nullptr);
        world::IModel* other = h.a->CreateModel("post.mom", 0, 0, nullptr);
        EXPECT_TRUE(other->BindChildToSocket(object->GetSpaceObject(0), 0, 0, false, 0));
        Host::Frames(1);
        EXPECT_TRUE(h.a->ReleaseObject(object->GetSpaceObject(0), false));
        Host::Frames(1);
        EXPECT_EQ(other->GetAttachedCount(), 0);
    }
}

// A carrier moved to another scene takes what it holds along; once the first scene is gone,
// what it holds still leaves it by every door.
TEST(SocketBinding, WhatACarrierHoldsMovesWithItIntoAnotherScene) {
    WorldFixture fx;
    Host h(fx);
    world::IScene* b = Host::NewScene();
    world::IModel* carrier = h.a->CreateModel("crown.mom", 0, 0, nullptr);
    world::IModel* object = h.a->CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_TRUE(carrier->BindChildToSocket(object->GetSpaceObject(0), 0, 0, false, 0));
    Host::Frames(1);
    h.a->MoveObjectToScene(carrier->GetVisibleObject(), b);
    ASSERT_EQ(b->GetModelCount(), 3);
    World::Instance().DestroyScene(h.a);
    ASSERT_TRUE(World::Instance().SetActiveScene(b));
    Host::Frames(1);
    EXPECT_TRUE(carrier->UnbindChildFromSocket(object->GetSpaceObject(0), true));
    EXPECT_EQ(object->GetSpaceObject(0)->GetScene(), b);
    EXPECT_TRUE(b->ChangeModelFile(carrier, "post.mom"));
    EXPECT_EQ(carrier->GetAttachedCount(), 0);
    EXPECT_EQ(b->GetModelCount(), 2);
    Host::Frames(1);
    EXPECT_TRUE(b->ReleaseObject(object->GetSpaceObject(0), true));
    EXPECT_TRUE(b->ReleaseObject(carrier->GetSpaceObject(0), true));
    Host::Frames(1);
}

// In a 2D map: the pictures that show a carrier and what it holds go by the map's own doors.
TEST(SocketBinding, A2DMapLetsGoOfBoundObjectsByItsPictures) {
    struct Case {
        const char* name;
        bool carrierPicture;
        bool withModel;
        // Models of the map after the door, and what the carrier (when it stays) lists.
        int models;
        int attached;
    };
    const Case cases[] = {
        {"ReleaseModel of the bound object's picture", false, true, 2, 1},
        {"ReleasePicture of the bound object's picture", false, false, 3, 2},
        {"ReleaseModel of the carrier's picture", true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldFixture fx;
        Host h(fx);
        world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        ASSERT_TRUE(World::Instance().SetActiveScene(map));
        // A carrier with a natural child of its own, and a model bound to the same socket.
        world::IModel* carrier = map->CreateModel("crown.mom", 0, 0, nullptr);
        world::IModel* object = map->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_TRUE(carrier && object);
        ASSERT_TRUE(carrier->BindChildToSocket(object->GetSpaceObject(0), 0, 0, false, 0));
        world::IPicture* picture = map->CreatePicture3D((c.carrierPicture ? carrier : object)->GetVisibleObject());
        ASSERT_NE(picture, nullptr);
        Host::Frames(1);
        if (c.withModel)
            map->ReleaseModel(picture, true);
        else
            map->ReleasePicture(picture, true);
        Host::Frames(2);
        EXPECT_EQ(map->GetModelCount(), c.models);
        if (!c.carrierPicture) {
            EXPECT_EQ(carrier->GetAttachedCount(), c.attached);
            WalkCarrier(carrier);
        }
    }
}

}  // namespace
