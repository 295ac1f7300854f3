/*
 * Tests the mesh data cache, a process-wide singleton that hands out one shared, reference-counted
 * MeshData per file name, whether the bytes come from the file system or from memory. Each load or
 * FindByName adds a count; Release takes one away and erases and destroys the entry when it
 * reaches zero. The fixture clears the cache and switches it on around every test, so Count()
 * starts at zero. The created and destroyed counters are compared against values taken at the
 * start, because Clear does not reset them. The later tests load from several threads, and they
 * check that skeletal and plain loads of one file never share an entry.
 */
#include "world/mesh/MeshDataMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/XmlNode.h"
#include "tests/support/world/LogCapture.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IScene.h"
#include "world/core/ISkyObject.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/MeshData.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/SkyObject.h"
#include "world/scene/World.h"
#include "world/skeleton/MeshSkeletalData.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::MeshDataMgr;

class MeshCache : public ::testing::Test {
protected:
    // The log capture owns the in-memory file system that the manager reads. So the files AddMesh
    // registers are what Load finds.
    MeshCache() : log(std::make_unique<host::MemoryFileSystem>()) {
        // Clearing here and in the destructor, and re-enabling the cache in both, keeps a test
        // that switched the cache off or leaked an entry from changing the next one.
        MeshDataMgr::GetInstance().Clear();
        World::Instance().SetResourceCacheEnabled(true);
    }
    ~MeshCache() override {
        World::Instance().SetResourceCacheEnabled(true);
        MeshDataMgr::GetInstance().Clear();
    }
    // The cast holds only because the constructor installed a MemoryFileSystem.
    host::MemoryFileSystem& Files() { return static_cast<host::MemoryFileSystem&>(*log.bound.host.files); }
    // Builds a mesh image of the given type with `subs` sub-meshes and registers it under `name`.
    // It returns the bytes so a test can feed the same image to LoadFromMemory.
    std::vector<std::uint8_t> AddMesh(const std::string& name, std::uint16_t type = 0, int subs = 2) {
        std::vector<std::uint8_t> bytes = WriteMom(MakeMesh(0x30011, type, subs, 1));
        Files().AddFile(name, bytes);
        return bytes;
    }
    static MeshDataMgr& Mgr() { return MeshDataMgr::GetInstance(); }

    LogCapture log;
};

TEST_F(MeshCache, OneNameTwiceIsOneObjectWithTwoCounts) {
    AddMesh("models/a.mom");
    const std::size_t destroyed = Mgr().DestroyedCount();
    MeshData* first = Mgr().Load("models/a.mom", 0);
    ASSERT_NE(first, nullptr);
    MeshData* second = Mgr().Load("models/a.mom", 0);
    EXPECT_EQ(first, second);
    // Two loads of one name give one object with two counts, and it stays cached until the second
    // release.
    EXPECT_EQ(first->RefCount(), 2);
    EXPECT_EQ(Mgr().Count(), 1u);
    Mgr().Release(first);
    EXPECT_EQ(Mgr().Count(), 1u);
    Mgr().Release(second);
    EXPECT_EQ(Mgr().Count(), 0u);
    EXPECT_EQ(Mgr().DestroyedCount(), destroyed + 1);
}

TEST_F(MeshCache, CaseAndSlashVariantsShareAnEntry) {
    AddMesh("models/a.mom");
    MeshData* a = Mgr().Load("models/a.mom", 0);
    // Names are matched regardless of case and slash direction. FindByName also takes a reference,
    // which is why the count is 3 and each of the three pointers needs its own release.
    MeshData* b = Mgr().Load("MODELS\\A.MOM", 0);
    MeshData* c = Mgr().FindByName("Models/a.MOM");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a->RefCount(), 3);
    for (MeshData* d : {a, b, c}) Mgr().Release(d);
    EXPECT_EQ(Mgr().Count(), 0u);
}

TEST_F(MeshCache, BothPathsShareAnEntry) {
    const auto bytes = AddMesh("m.mom");
    MeshData* fromFile = Mgr().Load("m.mom", 0);
    // A memory load under a differently cased name finds the entry the file load made. The
    // caller's bytes are not parsed into a second object.
    MeshData* fromMemory = Mgr().LoadFromMemory("M.mom", bytes.data(), bytes.size(), 0);
    EXPECT_EQ(fromFile, fromMemory);
    Mgr().Release(fromFile);
    Mgr().Release(fromMemory);
    EXPECT_EQ(Mgr().Count(), 0u);
}

TEST_F(MeshCache, TypesChooseTheClass) {
    AddMesh("s.mom", 1);
    const auto bytes = AddMesh("p.mom", 0);
    MeshData* skeletal = Mgr().Load("s.mom", 1);
    ASSERT_NE(skeletal, nullptr);
    // Type 1 gives the skeletal subclass.
    EXPECT_NE(dynamic_cast<MeshSkeletalData*>(skeletal), nullptr);
    for (int type : {3, -1, 2}) {
        // Cleared on each pass, so Contains checks the message for this type and not one left from
        // the previous pass.
        log.Clear();
        EXPECT_EQ(Mgr().Load("p.mom", type), nullptr);
        EXPECT_EQ(Mgr().LoadFromMemory("p.mom", bytes.data(), bytes.size(), type), nullptr);
        EXPECT_TRUE(log.Contains("Unknown model file type: " + std::to_string(type) + "!")) << log.Joined();
    }
    // The rejected loads on both paths added nothing, and only the skeletal entry remains.
    EXPECT_EQ(Mgr().Count(), 1u);
    Mgr().Release(skeletal);
}

TEST_F(MeshCache, FailedParsesAreNotCached) {
    // A zeroed file, a missing file and a 40-byte image all fail. None of them leaves an entry
    // behind.
    Files().AddFile("bad.mom", std::vector<std::uint8_t>(200, 0));
    EXPECT_EQ(Mgr().Load("bad.mom", 0), nullptr);
    EXPECT_EQ(Mgr().Load("none.mom", 0), nullptr);
    const std::vector<std::uint8_t> cut(40, 0);
    EXPECT_EQ(Mgr().LoadFromMemory("cut.mom", cut.data(), cut.size(), 0), nullptr);
    EXPECT_EQ(Mgr().Count(), 0u);
}

TEST_F(MeshCache, PathsThatDoNotFitFailTheLoad) {
    // Two names sharing their first 259 characters would merge if the path were cut.
    const std::string stem(300, 'x');
    AddMesh(stem + "1.mom");
    AddMesh(stem + "2.mom");
    // A name longer than the manager's path buffer fails both the load and the lookup instead of
    // being truncated.
    EXPECT_EQ(Mgr().Load((stem + "1.mom").c_str(), 0), nullptr);
    EXPECT_EQ(Mgr().FindByName((stem + "1.mom").c_str()), nullptr);
    EXPECT_EQ(Mgr().Count(), 0u);
}

TEST_F(MeshCache, SwitchedOffEveryLookupMisses) {
    AddMesh("a.mom");
    MeshData* cached = Mgr().Load("a.mom", 0);
    ASSERT_NE(cached, nullptr);
    World::Instance().SetResourceCacheEnabled(false);
    // With the cache off, a lookup misses even though a.mom is still cached, and Load builds a
    // fresh object with a count of 1.
    EXPECT_EQ(Mgr().FindByName("a.mom"), nullptr);
    MeshData* own = Mgr().Load("a.mom", 0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, cached);
    EXPECT_EQ(own->RefCount(), 1);
    EXPECT_EQ(cached->RefCount(), 1);
    // Each release erases only its own object.
    const std::size_t destroyed = Mgr().DestroyedCount();
    Mgr().Release(cached);
    // The uncached object is still tracked by Count, so one entry remains until it is released
    // too.
    EXPECT_EQ(Mgr().Count(), 1u);
    Mgr().Release(own);
    EXPECT_EQ(Mgr().Count(), 0u);
    EXPECT_EQ(Mgr().DestroyedCount(), destroyed + 2);
}

TEST_F(MeshCache, ReleaseAfterClearIsIgnored) {
    AddMesh("a.mom");
    MeshData* data = Mgr().Load("a.mom", 0);
    ASSERT_NE(data, nullptr);
    Mgr().Clear();
    // After Clear the pointer is stale. Release must ignore it, and also null, without touching
    // the counts.
    Mgr().Release(data);
    Mgr().Release(nullptr);
    EXPECT_EQ(Mgr().Count(), 0u);
    // With the cache holding others, the stale object is still neither read nor counted down.
    AddMesh("b.mom");
    MeshData* other = Mgr().Load("b.mom", 0);
    ASSERT_NE(other, nullptr);
    // Only where the new object did not take the old address (the sanitizer holds freed blocks
    // back; a plain heap may hand the same one out again, and then the pointer is the new one's).
    if (other != data) {
        Mgr().Release(data);
        EXPECT_EQ(Mgr().Count(), 1u);
    }
    Mgr().Release(other);
    EXPECT_EQ(Mgr().Count(), 0u);
}

TEST_F(MeshCache, MemoryReportListsEachEntry) {
    AddMesh("a.mom");
    AddMesh("s.mom", 1);
    MeshData* a = Mgr().Load("a.mom", 0);
    MeshData* s = Mgr().Load("s.mom", 1);
    ASSERT_TRUE(a && s);
    host::XmlNode* doc = host::XmlNode::NewDocument();
    // The report has a MeshDataMgr element with one child per entry, named by the entry's class.
    // The document is released by hand after ToString.
    Mgr().WriteMemoryReport(doc);
    const std::string text = doc->ToString();
    doc->Release();
    EXPECT_NE(text.find("<MeshDataMgr>"), std::string::npos) << text;
    EXPECT_NE(text.find("<MeshData name=\"" + std::string(a->NameText()) + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("<MeshSkeletalData name=\""), std::string::npos) << text;
    Mgr().Release(a);
    Mgr().Release(s);
}

TEST_F(MeshCache, CacheThreadLoadAndReleaseByBothPaths) {
    std::vector<std::vector<std::uint8_t>> images;
    // Sixteen files with 1 to 3 sub-meshes (i % 3), so a load handed the wrong entry shows up as a
    // wrong subMeshCount.
    for (int i = 0; i < 16; ++i) images.push_back(AddMesh("t" + std::to_string(i) + ".mom", 0, 1 + i % 3));
    const std::size_t created = Mgr().CreatedCount(), destroyed = Mgr().DestroyedCount();
    // Failures are counted atomically inside the threads and checked once after the join.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &images, &failures] {
            for (int i = 0; i < 64; ++i) {
                // Each thread walks the files from its own offset. For example, t = 1 and i = 2
                // give n = 7, expect 1 + 7 % 3 = 2 sub-meshes, and load from the file because (i +
                // t) % 2 is 1.
                const int n = (t * 5 + i) % 16;
                const std::string name = "t" + std::to_string(n) + ".mom";
                MeshData* data = (i + t) % 2 ? Mgr().Load(name.c_str(), 0)
                                             : Mgr().LoadFromMemory(name.c_str(), images[n].data(),
                                                                     images[n].size(), 0);
                if (!data || data->subMeshCount != std::uint32_t(1 + n % 3)) ++failures;
                // Every third pass takes and drops an extra reference through FindByName, which
                // must return the object this thread already holds.
                if (i % 3 == 0) {
                    MeshData* again = Mgr().FindByName(name.c_str());
                    if (again != data) ++failures;
                    Mgr().Release(again);
                }
                Mgr().Release(data);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Mgr().Count(), 0u);
    // Every object made was destroyed exactly once (double ones would show under the sanitizers).
    const std::size_t made = Mgr().CreatedCount() - created;
    // Thread 0 alone loads every n from 0 to 15, so at least 16 objects were made. Entries
    // released to zero and loaded again make more.
    EXPECT_GE(made, 16u);
    EXPECT_EQ(Mgr().DestroyedCount() - destroyed, made);
}

TEST_F(MeshCache, FirstLoadThreadPairKeepsOneEntry) {
    const auto bytes = AddMesh("one.mom", 0, 4);
    for (int round = 0; round < 20; ++round) {
        MeshData* got[2] = {};
        std::thread a([&] { got[0] = Mgr().Load("one.mom", 0); });
        // Odd rounds race two file loads; even rounds race a file load against a memory load. The
        // race on the first load must still yield one shared entry.
        std::thread b([&] { got[1] = round % 2 ? Mgr().Load("one.mom", 0)
                                                : Mgr().LoadFromMemory("one.mom", bytes.data(), bytes.size(), 0); });
        a.join();
        b.join();
        ASSERT_TRUE(got[0] && got[1]);
        EXPECT_EQ(got[0], got[1]);
        EXPECT_EQ(got[0]->RefCount(), 2);
        EXPECT_EQ(Mgr().Count(), 1u);
        // The first release must not erase the entry the other caller still holds.
        Mgr().Release(got[0]);
        EXPECT_EQ(Mgr().Count(), 1u);
        Mgr().Release(got[1]);
        EXPECT_EQ(Mgr().Count(), 0u);
    }
}

// A mesh file of that type whose sub-meshes each have a material of their own, as a model shows it.
std::vector<std::uint8_t> ShownMesh(std::uint16_t type, int subs) {
    // Every sub-mesh gets material slot 0 and no extra name. The attached material group has one
    // material per sub-mesh, named after it and with its stages cleared.
    MeshDesc desc = MakeMesh(0x30011, type, subs, 1);
    std::vector<std::string> names;
    for (SubMeshDesc& sub : desc.subMeshes) {
        sub.materialSlot = 0;
        sub.extraName.clear();
        names.push_back(sub.name);
    }
    MaterialGroupDesc group = MakeMaterialGroup(names);
    for (MaterialSlotDesc& slot : group.slots) slot.material.stages.clear();
    desc.blob = WriteMaterialGroup(group);
    return WriteMom(desc);
}

// What a host sees when one file is loaded as a skeletal mesh and as a plain one: a skeletal
// model changing to it, a plain model changing to it and a sky showing it, in the given order.
// Each answer names the outcome and the sub-meshes shown, so a load handed the other kind's
// data shows.
std::vector<std::string> LoadBothKinds(bool cache, const std::string& file, const std::vector<char>& order) {
    // A fresh fixture per call, so each run starts with its own host and file system.
    WorldFixture fx;
    auto& files = static_cast<host::MemoryFileSystem&>(*fx.host().files);
    // The models start on one-sub-mesh files. s.mom (skeletal, 3) and p.mom (plain, 2) then differ
    // in count, so the shown number tells which data a model received.
    files.AddFile("skel.mom", ShownMesh(1, 1));
    files.AddFile("plain.mom", ShownMesh(0, 1));
    files.AddFile("s.mom", ShownMesh(1, 3));
    files.AddFile("p.mom", ShownMesh(0, 2));
    World::Instance().SetResourceCacheEnabled(cache);
    const std::size_t created = MeshDataMgr::GetInstance().CreatedCount();
    const std::size_t destroyed = MeshDataMgr::GetInstance().DestroyedCount();
    UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    world::IModel* skeletal = scene->CreateModel("skel.mom", 0, 0, nullptr);
    world::IModel* plain = scene->CreateModel("plain.mom", 0, 0, nullptr);
    if (!skeletal || !plain) {
        ADD_FAILURE() << fx.capture.Joined();
        return {};
    }
    EXPECT_TRUE(static_cast<world::ModelBase*>(skeletal)->IsSkeletal());
    EXPECT_FALSE(static_cast<world::ModelBase*>(plain)->IsSkeletal());
    // Shows the sub-mesh count, or 0 when the model has no mesh.
    auto shown = [](world::IModel* model) {
        MeshBase* mesh = static_cast<world::ModelBase*>(model)->GetMesh();
        return std::to_string(mesh ? mesh->GetSubMeshCount() : 0);
    };
    std::vector<std::string> seen;
    for (char step : order) {
        // 'k' changes the skeletal model and 'm' the plain one; any other step makes a sky object
        // from the file.
        if (step == 'k') {
            const bool changed = scene->ChangeModelFile(skeletal, file.c_str());
            seen.push_back(std::string("skeletal model ") + (changed ? "changed, " : "kept, ") + shown(skeletal));
        } else if (step == 'm') {
            const bool changed = scene->ChangeModelFile(plain, file.c_str());
            seen.push_back(std::string("plain model ") + (changed ? "changed, " : "kept, ") + shown(plain));
        } else {
            world::ISkyObject* sky = scene->CreateSkyObject(file.c_str());
            MeshBase* mesh = sky ? sky->GetObject()->GetMesh() : nullptr;
            seen.push_back("sky " + (mesh ? std::to_string(mesh->GetSubMeshCount()) : std::string("none")));
        }
    }
    // The scene's destruction must release every entry, and the cache is switched back on for the
    // tests that follow.
    World::Instance().DestroyScene(scene);
    World::Instance().SetResourceCacheEnabled(true);
    // Every object the loads made went with the scene, exactly once.
    EXPECT_EQ(MeshDataMgr::GetInstance().Count(), 0u);
    EXPECT_EQ(MeshDataMgr::GetInstance().DestroyedCount() - destroyed,
              MeshDataMgr::GetInstance().CreatedCount() - created);
    return seen;
}

// A load finds in the cache only what a load of its own kind stored: a skeletal file does not
// turn into a plain mesh because a skeletal model holds it, nor the other way round.
TEST(MeshCacheKinds, EachKindOfLoadAnswersAsWithTheCacheOff) {
    // All six orders of the three steps. Each file's answers with the cache on must equal those
    // with it off, so caching never changes what a host sees.
    const std::vector<std::vector<char>> orders = {{'k', 'm', 's'}, {'k', 's', 'm'}, {'m', 'k', 's'},
                                                   {'s', 'k', 'm'}, {'m', 's', 'k'}, {'s', 'm', 'k'}};
    for (const std::string file : {"s.mom", "p.mom"}) {
        for (const std::vector<char>& order : orders) {
            EXPECT_EQ(LoadBothKinds(true, file, order), LoadBothKinds(false, file, order))
                << file << " in the order " << std::string(order.begin(), order.end());
        }
    }
}

}  // namespace
