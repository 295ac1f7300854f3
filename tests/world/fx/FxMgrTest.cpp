/*
 * Tests FxMgr against an in-memory file system: finding a file when the name on disk differs, with
 * a default model and message boxes as the last resort; the manager's list of effects; frame time;
 * loading into a node the caller made; and loading from several threads at once. Each fixture
 * gives its MemoryFileSystem to a LogCapture, which owns it, and keeps a raw pointer to add files.
 * It clears the message sink and sets the frame time reset value, all before the manager is built.
 * Effect text comes from SmallEffect, so each root's child count is known in advance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/win32/Messages.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/LogCapture.h"
#include "tests/support/world/fx/FxTestSupport.h"
#include "world/fx/FxBase.h"
#include "world/fx/FxFrameTime.h"
#include "world/fx/FxMgr.h"
#include "world/scene/World.h"

namespace quor::world {
namespace {

// Builds a looping root with life span 2 and `children` Dummy nodes, whose start times step by
// 0.1. For example, children = 3 gives starts 0, 0.1 and 0.2.
std::string SmallEffect(const std::string& name, int children = 1) {
    test::EffectFileWriter file("Root");
    file.Set("Name", name).Set("FxLifeSpan", 2.0).Set("Loop", "1");
    for (int i = 0; i < children; ++i) file.AddNode("Dummy").Set("FxStartTime", 0.1 * i);
    return file.Text();
}

struct FxManager : testing::Test {
    // Members start in declaration order, so `files` is set to nullptr first and then filled in by
    // MakeFiles while `log` starts. If `files` were declared after `log`, its default would
    // overwrite the pointer.
    FxManager() : log(MakeFiles(files)) { win32::MessageSink::Instance().Clear(); }
    // Returns the file system as its base type so LogCapture owns it, and leaves the raw pointer
    // in `out` for the test's own use.
    static std::unique_ptr<host::ResFileSystemBase> MakeFiles(host::MemoryFileSystem*& out) {
        auto fs = std::make_unique<host::MemoryFileSystem>();
        out = fs.get();
        return fs;
    }
    // Counts the captured lines that contain `text`. Each line counts at most once, however often
    // the text appears in it.
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log.Lines()) n += line.find(text) != std::string::npos;
        return n;
    }

    // Other tests may have set the world's divisor: start from 1/60 before the manager is made.
    struct DefaultFrameTime {
        // Because this member comes before `mgr`, the reset value is 1/60 when FxMgr's constructor
        // runs.
        DefaultFrameTime() { SetFxFrameTimeResetValue(1.0f / 60.0f); }
    };

    host::MemoryFileSystem* files = nullptr;
    test::LogCapture log;
    DefaultFrameTime defaultFrameTime;
    FxMgr mgr;
};

TEST_F(FxManager, MissingFiles) {
    files->AddFile("fx/a.emf", SmallEffect("a"));
    files->AddFile("fx/b.c.emf", SmallEffect("bc"));
    // One row per case. The buffer column shows the rewrite done in place: a different extension
    // becomes .emf, and only the last dot's extension is replaced. A name with no dot stays as it
    // is. If the new name would not fit the caller's buffer, the buffer keeps the old name.
    const struct {
        const char* what;
        const char* name;
        bool withDefault;
        const char* bufferAfter;  // the caller's buffer after the call
        bool loads;
        int boxes;
        int notFoundLines;
    } cases[] = {
        {"another extension", "fx/a.xml", false, "fx/a.emf", true, 0, 0},
        {"several dots", "fx/b.c.xml", false, "fx/b.c.emf", true, 0, 0},
        {"no dot", "fx/none", false, "fx/none", false, 0, 1},
        {"neither, default opened", "fx/m.xml", true, "fx/m.emf", false, 1, 1},
        {"neither, default missing", "fx/m.xml", false, "fx/m.emf", false, 2, 1},
        {"retried name longer than the buffer", "x.fx", false, "x.fx", false, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The default file is added or removed for each case, under the path spelled as here.
        if (c.withDefault)
            files->AddFile("defualt_models/common.emf", SmallEffect("default"));
        else
            files->RemoveFile("defualt_models/common.emf");
        // Clears the log, the message boxes and the file events, so each case's counts are its
        // own.
        log.Clear();
        win32::MessageSink::Instance().Clear();
        files->ClearEvents();
        // Exactly the name's size, so a longer write-back would overrun it (ASan).
        std::unique_ptr<char[]> buffer(new char[std::strlen(c.name) + 1]);
        std::memcpy(buffer.get(), c.name, std::strlen(c.name) + 1);
        FxBase* root = mgr.LoadEffectFile(buffer.get(), 0);
        EXPECT_EQ(root != nullptr, c.loads);
        EXPECT_STREQ(buffer.get(), c.bufferAfter);
        EXPECT_EQ(win32::MessageSink::Instance().MessageBoxCount(), static_cast<std::uint64_t>(c.boxes));
        // When both the named file and the default fail (two boxes), one more not-found line is
        // logged than the case's own count.
        EXPECT_EQ(Count("找不到"), c.notFoundLines + (c.boxes == 2 ? 1 : 0));
        // Every file that was opened, the default included, is closed again.
        EXPECT_EQ(files->OpenFileCount(), 0);  // the default file, when opened, is closed again
        // The test owns each root that is returned. Deleting null when a load failed does nothing.
        delete root;
    }
    EXPECT_EQ(mgr.LoadEffectFile(static_cast<const char*>(nullptr), 0), nullptr);
    EXPECT_EQ(mgr.LoadEffectFile("", 0), nullptr);
    // The null name and the empty name each write this line once, hence 2.
    EXPECT_EQ(Count("load sfx  false ,filename = null"), 2);
    const std::string longName(300, 'a');
    EXPECT_EQ(mgr.LoadEffectFile(longName.c_str(), 0), nullptr);
}

TEST_F(FxManager, ListOperations) {
    // The 32-character shared prefix makes both effect names longer than the 31 characters an
    // object name keeps.
    const std::string shared(32, 's');
    files->AddFile("one.emf", SmallEffect(shared + "-one", 2));
    files->AddFile("two.emf", SmallEffect(shared + "-two", 3));
    FxBase* one = mgr.LoadEffectFile("one.emf", 0);
    FxBase* two = mgr.LoadEffectFile("two.emf", 0);
    ASSERT_TRUE(one && two);
    mgr.AddObject(one);
    mgr.AddObject(two);
    SpaceObject plain;
    // AddObject ignores objects that are not effects, so the count below stays 2.
    mgr.AddObject(&plain);  // not an effect: not added
    EXPECT_EQ(mgr.Count(), 2);
    // GetAt past the end returns null.
    EXPECT_EQ(mgr.GetAt(1), two);
    EXPECT_EQ(mgr.GetAt(2), nullptr);
    // Effects are found by their object name, which keeps 31 characters: the first of the two
    // answers for their shared start, a longer name finds neither.
    EXPECT_STREQ(one->GetShortName(), shared.substr(0, 31).c_str());
    EXPECT_EQ(mgr.FindByName(shared.substr(0, 31).c_str()), one);
    EXPECT_EQ(mgr.FindByName((shared + "-two").c_str()), nullptr);
    // After the rename the two objects no longer share a name, and "second" finds `two`.
    two->SetShortName("second");
    EXPECT_EQ(mgr.FindByName("second"), two);
    // Counts children across the listed roots: 2 for `one` plus 3 for `two` gives 5.
    EXPECT_EQ(mgr.CountChildEffects(), 5);
    EXPECT_EQ(mgr.CountPlaying(), 0);
    // No effect plays until one Update starts `one`.
    one->Update();
    EXPECT_EQ(mgr.CountPlaying(), 1);
    std::string file;
    // GetFileName gives the path as mounted in memory, while GetSourcePath keeps the name as it
    // was passed.
    EXPECT_EQ(one->GetFileName(file), "\\mem\\one.emf");
    EXPECT_EQ(one->GetSourcePath(), "one.emf");

    FxMgr other;
    // DetachEffect moves `two` from `mgr` into `other`, so `mgr` keeps one.
    mgr.DetachEffect(two, other);
    EXPECT_EQ(mgr.Count(), 1);
    EXPECT_EQ(other.GetAt(0), two);
    // The first removal finds `two`; the second reports that it is no longer there.
    EXPECT_TRUE(other.RemoveByPointer(two));
    EXPECT_FALSE(other.RemoveByPointer(two));
    mgr.AddObject(two);
    EXPECT_TRUE(mgr.ForEachBeforeReset());
    EXPECT_TRUE(mgr.ForEachAfterReset());
    // Null is ignored. Removing `one` leaves only `two`, which was added back.
    mgr.RemoveEffect(nullptr);
    mgr.RemoveEffect(one);
    EXPECT_EQ(mgr.Count(), 1);
}

TEST_F(FxManager, FrameTime) {
    files->AddFile("a.emf", SmallEffect("a"));
    EXPECT_FLOAT_EQ(GetFxFrameTime(), 1.0f / 60.0f);
    // The client frame rate is read at load time: 30 gives 1/30 to the root, to its child and to
    // effects built from an element.
    log.bound.host.client.frameRate = 30;
    FxBase* a = mgr.LoadEffectFile("a.emf", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->GetFrameTime(), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(a->ChildAt(0)->GetFrameTime(), 1.0f / 30.0f);
    test::XmlDoc doc(SmallEffect("later"));
    FxBase* later = mgr.CreateFromElement(doc.root, 0);
    ASSERT_NE(later, nullptr);
    EXPECT_FLOAT_EQ(later->GetFrameTime(), 1.0f / 30.0f);
    // A frame rate of 0 keeps the frame time.
    log.bound.host.client.frameRate = 0;
    FxBase* b = mgr.LoadEffectFile("a.emf", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->GetFrameTime(), 1.0f / 30.0f);
    {
        // Building a manager resets the shared frame time to the reset value, 1/60, even though
        // effects still hold 1/30.
        FxMgr fresh;
        EXPECT_FLOAT_EQ(GetFxFrameTime(), 1.0f / 60.0f);
    }
    // The world's divisor sets the frame time and what new managers reset to.
    World::Instance().SetFxDivisor(0);
    // A divisor of 0 falls back to 1/60; 50 gives 1/50.
    EXPECT_FLOAT_EQ(GetFxFrameTime(), 1.0f / 60.0f);
    World::Instance().SetFxDivisor(50);
    EXPECT_FLOAT_EQ(GetFxFrameTime(), 1.0f / 50.0f);
    // After the reset, a new manager still gives 1/50, so the divisor also set the reset value.
    ResetFxFrameTime();
    {
        FxMgr fresh;
        EXPECT_FLOAT_EQ(GetFxFrameTime(), 1.0f / 50.0f);
    }
    // Puts the divisor back to 60 for later tests.
    World::Instance().SetFxDivisor(60);
    delete a;
    delete later;
    delete b;
}

TEST_F(FxManager, LoadIntoAnExistingNode) {
    files->AddFile("good.emf", SmallEffect("good", 2));
    // One file is a root with no children and one is malformed XML. Both must fail.
    files->AddFile("empty.emf", "<Root Name=\"e\"/>");
    files->AddFile("broken.emf", "<Root><Dummy></Root>");
    FxBase node;
    // Failing to find the file here shows no message box.
    EXPECT_FALSE(mgr.LoadEffectFileInto(&node, "missing.xml", 0));
    EXPECT_EQ(win32::MessageSink::Instance().MessageBoxCount(), 0u);
    // Each failed load leaves the node unloaded and without children.
    EXPECT_FALSE(mgr.LoadEffectFileInto(&node, "empty.emf", 0));
    EXPECT_FALSE(node.IsLoaded());
    EXPECT_FALSE(mgr.LoadEffectFileInto(&node, "broken.emf", 0));
    EXPECT_FALSE(node.IsLoaded());
    EXPECT_EQ(node.ChildCount(), 0);
    // A good load makes the caller's node a loaded, independent root of itself, with the file's
    // two children.
    ASSERT_TRUE(mgr.LoadEffectFileInto(&node, "good.emf", 0));
    EXPECT_TRUE(node.IsLoaded());
    EXPECT_TRUE(node.IsIndependent());
    EXPECT_EQ(node.GetRoot(), &node);
    EXPECT_EQ(node.ChildCount(), 2);
    // The same bad files also fail through LoadEffectFile.
    EXPECT_EQ(mgr.LoadEffectFile("empty.emf", 0), nullptr);
    EXPECT_EQ(mgr.LoadEffectFile("broken.emf", 0), nullptr);
}

TEST_F(FxManager, ThreadFxLoad) {
    constexpr int kThreads = 4, kEach = 25;
    // File ti has i + 1 children, so the four files carry 1, 2, 3 and 4.
    for (int i = 0; i < kThreads; ++i) files->AddFile("t" + std::to_string(i) + ".emf", SmallEffect("t", i + 1));
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each worker loads its file 25 times and passes every root to AddBaseObject. The main
        // thread meanwhile adopts, copies and updates the list.
        threads.emplace_back([&, i] {
            const std::string name = "t" + std::to_string(i) + ".emf";
            for (int n = 0; n < kEach; ++n)
                if (FxBase* root = mgr.LoadEffectFile(name.c_str(), 0)) mgr.AddBaseObject(root);
            done.fetch_add(1);
        });
    }
    std::vector<IFxBase*> listed;
    while (done.load() < kThreads) {
        // AdoptBaseObjects takes in the roots the workers passed so far. The counts are then
        // checked on a list that is not changing.
        mgr.AdoptBaseObjects();
        listed.clear();
        mgr.CopyEffects(listed);
        for (IFxBase* e : listed) e->Update();
        // No more can play than are listed. There are at least as many children as roots, because
        // every file has a child.
        EXPECT_LE(mgr.CountPlaying(), mgr.Count());
        EXPECT_GE(mgr.CountChildEffects(), mgr.Count());
        EXPECT_EQ(mgr.GetTotalParticleCount(), 0u);
        mgr.ResetAllParticleStats();
    }
    for (std::thread& t : threads) t.join();
    // A last adoption after the joins picks up what came in after the loop: 4 x 25 = 100 roots and
    // 25 x (1+2+3+4) = 250 children.
    mgr.AdoptBaseObjects();
    EXPECT_EQ(mgr.Count(), kThreads * kEach);
    EXPECT_EQ(mgr.CountChildEffects(), kEach * (1 + 2 + 3 + 4));
}

}  // namespace
}  // namespace quor::world
