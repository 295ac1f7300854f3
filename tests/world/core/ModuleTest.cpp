/*
 * Checks how the world module binds to a host. GetIntf hands out one module object whose world is
 * the World singleton, and Register publishes that world under a single name. Initialize asks the
 * registry for every name in kInterfaceNames in table order and fills each slot with the answer,
 * or null. The later tests start the world itself: start-up without rendering services fails and
 * logs their names, and Shutdown leaves the singleton in place so that it can start again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/host/InterfaceRegistry.h"
#include "platform/host/RecordingClient.h"
#include "platform/host/RecordingLog.h"
#include "platform/host/ReferenceHost.h"
#include "world/core/InterfaceTable.h"
#include "world/scene/Module.h"
#include "world/scene/World.h"

namespace {

using namespace quor;

// The interface table is module-wide state, so it is cleared both before and after each test;
// otherwise slots filled by one test would show up in the next.
class ModuleBinding : public testing::Test {
protected:
    void SetUp() override { ResetInterfaces(); }
    void TearDown() override { ResetInterfaces(); }
};

TEST_F(ModuleBinding, GetIntfAnswersOneModule) {
    client::IModule* a = GetIntf();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, GetIntf());
    EXPECT_EQ(a->GetWorld(), static_cast<world::IWorld*>(&World::Instance()));
}

TEST_F(ModuleBinding, RegisterPublishesTheWorld) {
    host::InterfaceRegistry reg;
    EXPECT_TRUE(GetIntf()->Register(&reg));
    // The registry must hold exactly one entry, so Register publishes nothing but the world.
    EXPECT_EQ(reg.Registrations(), (std::vector<std::string>{"IWorld_1.16"}));
    EXPECT_EQ(reg.GetInterface("IWorld_1.16"), GetIntf()->GetWorld());
}

TEST_F(ModuleBinding, RegistryKnowingOnlySomeNamesFillsExactlyThoseSlots) {
    // Each table entry gets a distinct fake pointer; the registry knows every other name
    // and the log (which Initialize needs). The client is called at once, so it is real.
    host::RecordingLog log;
    host::RecordingClient client;
    host::InterfaceRegistry reg;
    // Only the addresses matter: each fake is a distinct pointer that InterfaceEntry must hand
    // back unchanged. With the odd indices left out, slots 0, 2, 4 and so on are known, along with
    // wherever the log and client names fall.
    char fakes[kInterfaceCount];
    std::set<int> known;
    for (int i = 0; i < kInterfaceCount; ++i) {
        if (std::string(kInterfaceNames[i]) == "ILog_1.5") {
            reg.Add<common::ILog>(kInterfaceNames[i], &log);
            known.insert(i);
        } else if (std::string(kInterfaceNames[i]) == "IClient_1.3") {
            reg.Add<client::IClient>(kInterfaceNames[i], &client);
            known.insert(i);
        } else if (i % 2 == 0) {
            reg.Add(kInterfaceNames[i], &fakes[i]);
            known.insert(i);
        }
    }
    EXPECT_TRUE(GetIntf()->Initialize(&reg));

    // Initialize queries every name once, in table order, even those the registry cannot answer.
    const std::vector<std::string> expectedOrder(kInterfaceNames, kInterfaceNames + kInterfaceCount);
    EXPECT_EQ(reg.Queries(), expectedOrder);
    for (int i = 0; i < kInterfaceCount; ++i) {
        SCOPED_TRACE(kInterfaceNames[i]);
        if (!known.count(i))
            EXPECT_EQ(InterfaceEntry(i), nullptr);
        else if (std::string(kInterfaceNames[i]) == "ILog_1.5")
            EXPECT_EQ(InterfaceEntry(i), static_cast<common::ILog*>(&log));
        else if (std::string(kInterfaceNames[i]) == "IClient_1.3")
            EXPECT_EQ(InterfaceEntry(i), static_cast<client::IClient*>(&client));
        else
            EXPECT_EQ(InterfaceEntry(i), &fakes[i]);
    }
    // The log channel is set even though some slots stay null; channel 20 must be the one the log
    // names WORLD.
    EXPECT_EQ(Interfaces().logChannel, 20);
    EXPECT_EQ(log.ChannelName(20), "WORLD");
}

TEST_F(ModuleBinding, RegistryKnowingNothingStillInitializes) {
    host::InterfaceRegistry reg;
    EXPECT_TRUE(GetIntf()->Initialize(&reg));  // no log: nothing to call through null
    for (int i = 0; i < kInterfaceCount; ++i) EXPECT_EQ(InterfaceEntry(i), nullptr);
    // With no log at all the channel number is still set to 20, and every name is still asked for
    // once.
    EXPECT_EQ(Interfaces().logChannel, 20);
    EXPECT_EQ(reg.Queries().size(), static_cast<std::size_t>(kInterfaceCount));
}

TEST_F(ModuleBinding, NullRegistriesAreRefused) {
    EXPECT_FALSE(GetIntf()->Register(nullptr));
    EXPECT_FALSE(GetIntf()->Initialize(nullptr));
}

// Without a renderer or a device nothing can be drawn: start-up fails and names what is missing,
// and no scene is made.
TEST_F(ModuleBinding, WorldStartUpNamesTheMissingServices) {
    host::RecordingLog log;
    host::InterfaceRegistry reg;
    reg.Add<common::ILog>("ILog_1.5", &log);
    GetIntf()->Register(&reg);
    GetIntf()->Initialize(&reg);
    // Only the log was published, so the world must refuse to start and leave itself
    // uninitialized.
    EXPECT_FALSE(GetIntf()->GetWorld()->Initialize(30));
    EXPECT_FALSE(World::Instance().IsInitialized());
    auto joined = [&] {
        std::string all;
        for (const auto& entry : log.Entries()) all += entry.text + "\n";
        return all;
    };
    EXPECT_NE(joined().find("IRenderer"), std::string::npos) << joined();
    EXPECT_NE(joined().find("ID3DDevice"), std::string::npos) << joined();
    // Cleared so that the next search finds only what CreateScene logged.
    log.Clear();
    EXPECT_EQ(GetIntf()->GetWorld()->CreateScene(nullptr, 0, 0, 0), nullptr);
    EXPECT_NE(joined().find("not initialized"), std::string::npos) << joined();
    // World is one object shared by every test, so it is shut down here even though its start-up
    // failed.
    GetIntf()->Shutdown();
}

TEST_F(ModuleBinding, ShutdownEndsTheWorldAndItMayStartAgain) {
    host::ReferenceHost host;
    // The reference host publishes every interface and the world's services, so this start-up
    // succeeds where the one above fails.
    host.PublishAll();
    host.PublishWorldServices(0);
    host::InterfaceRegistry& reg = host.registry;
    GetIntf()->Register(&reg);
    GetIntf()->Initialize(&reg);
    world::IWorld* w = GetIntf()->GetWorld();
    EXPECT_TRUE(w->Initialize(30));
    EXPECT_TRUE(World::Instance().IsInitialized());
    GetIntf()->Shutdown();
    EXPECT_FALSE(World::Instance().IsInitialized());
    // The singleton outlives the shutdown: the host still holds it and may start it again.
    EXPECT_EQ(GetIntf()->GetWorld(), w);
    EXPECT_TRUE(w->Initialize(30));
    EXPECT_TRUE(World::Instance().IsInitialized());
    GetIntf()->Shutdown();
}

}  // namespace
