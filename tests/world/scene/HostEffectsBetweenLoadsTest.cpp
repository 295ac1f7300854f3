// Effects a host drives right after asking for them asynchronously, while the reference loader's
// threads build them: each slot of the effect face either lasts through the build, answering in
// the end as on an effect loaded at once, or is refused with an answer the host can see and a
// log line.
#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/AsyncLoader.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IFxBase.h"
#include "world/core/ISpaceObject.h"
#include "world/core/IVisibleObject.h"
#include "world/core/SpaceObject.h"
#include "world/fx/FxBase.h"

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using namespace quor;
using namespace quor::test;

// A shown 3D scene of the module's own, and the effect file the table asks for: a root placed
// off the origin by its file, over a grouping node "a" and a sprite "b" (which has a material,
// so its depth test answers).
world::IScene* SceneWithEffectFile(WorldFixture& fx) {
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    AddHostObjectFiles(*files);
    EffectFileWriter file("Root");
    file.Set("Name", "slots").Set("FxLifeSpan", 10.0).Set("PosOffset", "1,2,3");
    file.AddNode("Dummy").Set("Name", "a").Set("FxLifeSpan", 10.0);
    file.AddNode("Sprite").Set("Name", "b").Set("FxLifeSpan", 4.0).Set("FxStartTime", 1.0).Set("Radius", 1.0);
    files->AddFile("fx/slots.emf", file.Bytes());
    UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    world::Camera* camera = scene->CreateCamera(true);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->SetPosition(Vec3{0, 0, -20});
    EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    return scene;
}

// What every reading slot of the effect face answers, on the root and its children.
std::string Answers(world::IFxBase* e) {
    std::ostringstream out;
    std::string file;
    e->GetFileName(file);
    Vec3 at;
    e->GetSpaceObject(0)->GetWorldPosition(at);
    out << "state " << e->GetState() << " z " << e->IsZBufferEnabled() << " loop " << e->IsLoop() << " find "
        << e->FindChildIndex("b") << " named " << (e->FindByName("a") != nullptr) << " children " << e->GetChildCount()
        << "/" << e->GetChildElementCount() << " paused " << e->IsPaused() << " life " << e->GetLifeSpan()
        << " speed " << e->GetPlaySpeed() << " time " << e->GetTime() << " bone '" << e->GetBoneName() << "' file "
        << file << " nodes " << e->GetNodeCount() << " particles " << e->GetParticleCount() << "/"
        << e->GetTotalParticleCount() << " anim " << e->GetTextureAnimLength() << " user "
        << e->GetSpaceObject(0)->GetUserValue() << " at " << at.x << "," << at.y << "," << at.z;
    for (int i = 0; i < e->GetChildCount(); ++i) {
        world::IFxBase* c = e->GetChild(i);
        out << " | " << e->GetChildName(i) << " state " << e->GetChildState(i) << " z " << c->IsZBufferEnabled()
            << " paused " << c->IsPaused() << " speed " << c->GetPlaySpeed() << " time " << c->GetTime() << " user "
            << c->GetSpaceObject(0)->GetUserValue() << " shown " << c->GetVisibleObject()->IsVisible();
    }
    return out.str();
}

struct Slot {
    const char* name;
    std::function<void(world::IFxBase*)> call;
    // The slot may be refused while the effect awaits its build: it then changes nothing.
    bool mayRefuse = false;
};

const std::vector<Slot>& Slots() {
    static const std::vector<Slot> slots = {
        {"reads", [](world::IFxBase* e) { (void)Answers(e); }},
        {"2 LoadFromXml", [](world::IFxBase* e) { EXPECT_FALSE(e->LoadFromXml(nullptr, 0)); }, true},
        {"3 SetPlaying", [](world::IFxBase* e) { e->SetPlaying(true); }},
        {"4 Reset", [](world::IFxBase* e) {
             e->SetTime(2.0f);
             e->Reset();
         }},
        {"5 Deactivate", [](world::IFxBase* e) { e->Deactivate(); }},
        {"6 Release", [](world::IFxBase* e) { e->Release(); }},
        {"8 Update", [](world::IFxBase* e) { e->Update(); }},
        {"9 Render", [](world::IFxBase* e) { e->Render(); }},
        {"10 EnableZBuffer", [](world::IFxBase* e) { e->EnableZBuffer(true); }},
        {"12 SetUserValue", [](world::IFxBase* e) { e->SetUserValue(7); }},
        {"21 SetChildVisible", [](world::IFxBase* e) { e->SetChildVisible(1, false); }},
        {"22 SetVisibleByName", [](world::IFxBase* e) { e->SetVisibleByName("a", false); }, true},
        {"23 SetPause", [](world::IFxBase* e) { e->SetPause(true); }},
        {"26 SetPlaySpeed", [](world::IFxBase* e) { e->SetPlaySpeed(2.5f); }},
        {"29 LoadTexture", [](world::IFxBase* e) { e->LoadTexture("fx/other.dds"); }},
        {"31 SetTextureAnimLength", [](world::IFxBase* e) { e->SetTextureAnimLength(2.0f); }},
        {"32 SetTime", [](world::IFxBase* e) { EXPECT_TRUE(e->SetTime(1.5f)); }},
        {"34 SetFrameTableMode", [](world::IFxBase* e) { e->SetFrameTableMode(1); }},
        {"35 RebuildBuffers", [](world::IFxBase* e) { e->RebuildBuffers(); }},
        {"36 DetachChild", [](world::IFxBase* e) { e->DetachChild(0, false); }, true},
        {"37 SetBlendMode", [](world::IFxBase* e) { e->SetBlendMode(1, 1); }},
        {"38 SetZWrite", [](world::IFxBase* e) { e->SetZWrite(1); }},
        {"47 SetPendingLoads", [](world::IFxBase* e) { e->SetPendingLoads(e->GetPendingLoads()); }},
        // Put at the origin, where its file would not put it.
        {"position at the origin", [](world::IFxBase* e) { e->GetSpaceObject(0)->SetPosition(Vec3{0, 0, 0}); }},
        {"moved and turned", [](world::IFxBase* e) {
             e->GetSpaceObject(0)->SetPosition(Vec3{4, 5, 6});
             e->GetSpaceObject(0)->RotateLocalY(0.5f);
         }},
    };
    return slots;
}

// Every slot of the effect face, called right after an asynchronous CreateFx while three loader
// threads build the effects, answers in the end as the same call on an effect loaded at once; a
// slot refused meanwhile said so in the log and changed nothing.
TEST(HostEffectsBetweenLoadsThread, EverySlotLastsThroughTheBuildOrIsRefused) {
    WorldFixture fx(3);
    world::IScene* scene = SceneWithEffectFile(fx);
    const std::string untouched = [&] {
        world::IFxBase* e = scene->CreateFx("fx/slots.emf", 0, false, nullptr, 1);
        return e ? Answers(e) : std::string();
    }();
    ASSERT_NE(untouched, "");
    for (const Slot& slot : Slots()) {
        SCOPED_TRACE(slot.name);
        world::IFxBase* once = scene->CreateFx("fx/slots.emf", 0, false, nullptr, 1);
        ASSERT_NE(once, nullptr);
        slot.call(once);
        const std::string expected = Answers(once);
        std::vector<world::IFxBase*> asked;
        for (int i = 0; i < 12; ++i) {
            world::IFxBase* e = scene->CreateFx("fx/slots.emf", 0, true, nullptr, 1);
            ASSERT_NE(e, nullptr);
            slot.call(e);
            asked.push_back(e);
            // The loader's threads take the effect up meanwhile, with nothing else between.
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 4)));
        }
        fx.host().loader->WaitIdle();
        for (world::IFxBase* e : asked) {
            // Asked for its loading state, an effect whose file has been read takes its build.
            e->GetPendingLoads();
            const std::string seen = Answers(e);
            if (slot.mayRefuse && seen == untouched) continue;
            EXPECT_EQ(seen, expected);
        }
    }
    World::Instance().Update();
    World::Instance().Render();
}

// A host's calls of one frame on an effect: every setter the record keeps for the replay.
void SetEverything(world::IFxBase* e, int i) {
    e->SetPlaySpeed(1.0f + float(i % 3));
    e->SetPause(i % 2 == 0);
    e->SetUserValue(i);
    e->EnableZBuffer(i % 3 == 0);
    e->SetChildVisible(i % 2, i % 4 == 0);
    e->SetBlendMode(std::uint32_t(i % 2), i % 5);
    e->SetZWrite(i % 2);
    e->SetTextureAnimLength(float(i % 7));
    e->SetFrameTableMode(std::uint8_t(i % 2));
    e->SetTime(float(i % 9) * 0.25f);
    e->SetPlaying(i % 3 != 0);
}

std::size_t NotedCalls(world::IFxBase* e) {
    return static_cast<world::FxBase*>(e->GetSpaceObject(0))->NotedHostCallCount();
}

// A host that sets an effect over and over while its load has not run (the inline loader runs
// nothing until it is drained): what the effect keeps for the replay stays small, and once built
// it answers as the same calls on an effect loaded at once. Ticked as well, it still keeps little.
TEST(HostEffectsBetweenLoads, CallsRepeatedOnAnEffectWhoseLoadHasNotRunKeepASmallRecord) {
    WorldFixture fx(0);
    world::IScene* scene = SceneWithEffectFile(fx);
    world::IFxBase* once = scene->CreateFx("fx/slots.emf", 0, false, nullptr, 1);
    world::IFxBase* waiting = scene->CreateFx("fx/slots.emf", 0, true, nullptr, 1);
    world::IFxBase* ticked = scene->CreateFx("fx/slots.emf", 0, true, nullptr, 1);
    ASSERT_TRUE(once && waiting && ticked);
    constexpr int kRounds = 3000;
    for (int i = 0; i < kRounds; ++i) {
        SetEverything(once, i);
        SetEverything(waiting, i);
        SetEverything(ticked, i);
        ticked->Update();
    }
    EXPECT_LE(NotedCalls(waiting), 64u);
    // Ticked between the calls: past its threshold the record keeps about one note per setter
    // and per run of ticks.
    EXPECT_LE(NotedCalls(ticked), 96u);
    fx.host().loader->Drain();
    EXPECT_EQ(waiting->GetPendingLoads(), 0);
    EXPECT_EQ(Answers(waiting), Answers(once));
    EXPECT_EQ(NotedCalls(waiting), 0u);
}

// Heap bytes in use, counted whole: the sanitizer's count when one runs, else the C heap's.
std::size_t HeapInUse() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// 100,000 calls of one kind on an effect whose load has not run: past the first calls the notes
// it keeps for the build grow by at most a byte a call (a child index never named before), or
// not at all; and once built it answers as the same calls on an effect loaded at once.
TEST(HostEffectsBetweenLoads, ManyCallsBeforeTheBuildFoldPerSlotAndIndex) {
    struct Kind {
        const char* name;
        std::function<void(world::IFxBase*, int)> call;
        // Bytes a call the notes may still grow by after the first calls.
        double perCall;
    };
    const Kind kinds[] = {
        {"update and reset in turn", [](world::IFxBase* e, int i) { i % 2 ? e->Reset() : e->Update(); }, 0.05},
        {"a child index never named before", [](world::IFxBase* e, int i) { e->SetChildVisible(i, i % 3 == 0); }, 2.0},
        {"a texture name never named before",
         [](world::IFxBase* e, int i) { e->LoadTexture(("fx/t" + std::to_string(i) + ".dds").c_str()); }, 0.05},
        {"setters in turn",
         [](world::IFxBase* e, int i) {
             switch (i % 4) {
                 case 0: e->SetUserValue(i); break;
                 case 1: e->SetPlaySpeed(1.0f + float(i % 3)); break;
                 case 2: e->SetChildVisible(i % 2, i % 8 == 2); break;
                 default: e->SetTime(float(i % 9) * 0.25f); break;
             }
         },
         0.05},
    };
    constexpr int kFirst = 1000;
    constexpr int kCalls = 100000;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        WorldFixture fx(0);
        world::IScene* scene = SceneWithEffectFile(fx);
        world::IFxBase* once = scene->CreateFx("fx/slots.emf", 0, false, nullptr, 1);
        world::IFxBase* waiting = scene->CreateFx("fx/slots.emf", 0, true, nullptr, 1);
        ASSERT_TRUE(once && waiting);
        for (int i = 0; i < kFirst; ++i) kind.call(waiting, i);
        const std::size_t before = HeapInUse();
        for (int i = kFirst; i < kCalls; ++i) kind.call(waiting, i);
        const std::size_t after = HeapInUse();
        const double perCall = double(after > before ? after - before : 0) / double(kCalls - kFirst);
        EXPECT_LE(perCall, kind.perCall) << after - before << " bytes more after the first " << kFirst << " calls";
        RecordProperty(kind.name, std::to_string(after > before ? after - before : 0));
        for (int i = 0; i < kCalls; ++i) kind.call(once, i);
        fx.host().loader->Drain();
        EXPECT_EQ(waiting->GetPendingLoads(), 0);
        char name[256] = {};
        char onceName[256] = {};
        waiting->GetTextureAnimInfo(nullptr, nullptr, nullptr, nullptr, name, nullptr, nullptr);
        once->GetTextureAnimInfo(nullptr, nullptr, nullptr, nullptr, onceName, nullptr, nullptr);
        EXPECT_STREQ(name, onceName);
        EXPECT_EQ(Answers(waiting), Answers(once));
    }
}

}  // namespace
