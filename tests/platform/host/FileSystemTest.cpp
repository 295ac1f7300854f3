/*
 * Runs the same cases against two resource file systems, one over a directory on disk and one held
 * in memory, so both must behave alike. Each case builds a fresh system through the factory in
 * Param, opens files by path with OpenFile, reads them through IResFile and releases each with
 * Close. The cases cover path normalisation, double-byte names, the open count and event log,
 * cursor reads, full-path building and opens from four threads at once. Two more cases check
 * MemoryFileSystem alone: replacing and removing entries while files are open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/DirectoryFileSystem.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/win32/Thread.h"

namespace {

namespace fs = std::filesystem;
using namespace quor::host;
using quor::common::IResFile;

// Both file systems hold the same three files; every case below runs on each.
struct Param {
    const char* name;
    std::unique_ptr<ResFileSystemBase> (*make)();
};

// One directory per test, since ctest runs tests in parallel processes.
fs::path DiskRoot() {
    // Parameterized test names contain a "/" before the parameter suffix, such as
    // "ReadMovesACursor/Memory", so it is replaced with "_" to keep the name one directory level.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return fs::path(QUOR_BINARY_DIR) / "filesystem_test" / name / "Res";
}

std::unique_ptr<ResFileSystemBase> MakeDirectory() {
    const fs::path root = DiskRoot();
    // Wiping the per-test parent first means files left by an earlier run cannot change the
    // results.
    fs::remove_all(root.parent_path());
    fs::create_directories(root / "Maps" / "Town");
    std::ofstream(root / "Maps" / "Town" / "Block.TXT", std::ios::binary) << "abc";
    std::ofstream(root / "scene.scn", std::ios::binary) << "<Scene3D/>";
    // Opening the stream and writing nothing leaves a zero-byte file, which RecordsOpensAndCloses
    // expects to have size 0.
    std::ofstream(root / "empty.bin", std::ios::binary);
    // Double-byte names: a trail byte that is "\" and trail bytes that are ASCII letters.
    fs::create_directories(root / "\x81\x5C");
    std::ofstream(root / "\x81\x5C" / "x.txt", std::ios::binary) << "gbk";
    std::ofstream(root / "\xB0\x41.txt", std::ios::binary) << "upper";
    std::ofstream(root / "\xB0\x61.txt", std::ios::binary) << "lower";
    return std::make_unique<DirectoryFileSystem>(root.string());
}

std::unique_ptr<ResFileSystemBase> MakeMemory() {
    auto m = std::make_unique<MemoryFileSystem>("mem");
    // The entries use backslashes, and one has a leading "/", so they only match lookups if
    // AddFile normalises names the way OpenFile does.
    m->AddFile("Maps\\Town\\Block.TXT", std::string_view("abc"));
    m->AddFile("scene.scn", std::string_view("<Scene3D/>"));
    m->AddFile("/empty.bin", std::vector<std::uint8_t>{});
    m->AddFile("\x81\x5C\\x.txt", std::string_view("gbk"));
    m->AddFile("\xB0\x41.txt", std::string_view("upper"));
    m->AddFile("\xB0\x61.txt", std::string_view("lower"));
    return m;
}

class ResFileSystems : public testing::TestWithParam<Param> {};

// Copies exactly GetSize bytes, so data without a trailing NUL compares correctly and an empty
// file gives "".
std::string Content(IResFile* f) {
    return std::string(reinterpret_cast<const char*>(f->GetData()), f->GetSize());
}

TEST_P(ResFileSystems, OpenAnySeparatorAndCase) {
    auto files = GetParam().make();
    // The four spellings cover lower case with backslashes, upper case with slashes, leading and
    // doubled separators, and "." and ".." segments, where "x\.." cancels even though no "x"
    // exists.
    for (const char* path : {"maps\\town\\block.txt", "MAPS/TOWN/BLOCK.TXT", "\\maps//town\\\\block.txt",
                             ".\\maps\\x\\..\\town\\block.txt"}) {
        IResFile* f = files->OpenFile(path, 0);
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(Content(f), "abc");
        f->Close();
    }
    // The root in front is accepted too.
    const std::string viaRoot = std::string(files->GetResourceRoot()) + "Scene.SCN";
    IResFile* f = files->OpenFile(viaRoot.c_str(), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Content(f), "<Scene3D/>");
    f->Close();
    EXPECT_EQ(files->OpenFile("maps\\town", 0), nullptr);  // a directory is not a file
    EXPECT_EQ(files->OpenFile("nothing.txt", 0), nullptr);
    EXPECT_EQ(files->OpenFile("", 0), nullptr);
    // A null path must return null like any other failed lookup.
    EXPECT_EQ(files->OpenFile(nullptr, 0), nullptr);
}

TEST_P(ResFileSystems, DoubleByteNamesAreNeitherSplitNorFolded) {
    auto files = GetParam().make();
    struct Case {
        const char* path;
        const char* content;
    } cases[] = {
        {"\x81\x5C\\x.txt", "gbk"},
        {"\x81\x5C/X.TXT", "gbk"},
        {"\xB0\x41.txt", "upper"},
        {"\xB0\x41.TXT", "upper"},
        {"\xB0\x61.txt", "lower"},
    };
    // The two "\xB0" names differ only in their trail byte and must stay separate files, while the
    // ".TXT" extension after one of them still matches without regard to case.
    for (const Case& c : cases) {
        IResFile* f = files->OpenFile(c.path, 0);
        ASSERT_NE(f, nullptr) << c.path;
        EXPECT_EQ(Content(f), c.content) << c.path;
        f->Close();
    }
    // A lone lead byte with no trail byte names nothing and must return null.
    EXPECT_EQ(files->OpenFile("\x81", 0), nullptr);
}

TEST_P(ResFileSystems, RecordsOpensAndCloses) {
    auto files = GetParam().make();
    IResFile* a = files->OpenFile("scene.scn", 0);
    IResFile* b = files->OpenFile("empty.bin", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSize(), 0u);
    // A failed open is logged as OpenFailed but does not raise the open count.
    EXPECT_EQ(files->OpenFile("gone.bin", 0), nullptr);
    EXPECT_EQ(files->OpenFileCount(), 2);
    a->Close();
    EXPECT_EQ(files->OpenFileCount(), 1);
    auto events = files->Events();
    // The four events are: open scene.scn, open empty.bin, failed gone.bin, close scene.scn;
    // events[1] is not checked.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, ResFileSystemBase::EventKind::Open);
    EXPECT_EQ(events[0].path, "scene.scn");
    EXPECT_EQ(events[2].kind, ResFileSystemBase::EventKind::OpenFailed);
    EXPECT_EQ(events[2].path, "gone.bin");
    EXPECT_EQ(events[3].kind, ResFileSystemBase::EventKind::Close);
    EXPECT_EQ(events[3].path, "scene.scn");
    files.reset();
    b->Close();  // a file may outlive its file system
}

TEST_P(ResFileSystems, ReadMovesACursor) {
    auto files = GetParam().make();
    IResFile* f = files->OpenFile("scene.scn", 0);
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(f->Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "<Sce");
    // The file holds 10 bytes; after reading 4, only 6 remain, so asking for 8 returns 6 and the
    // next read returns 0.
    EXPECT_EQ(f->Read(buf, 8), 6u);
    EXPECT_EQ(std::string(buf, 6), "ne3D/>");
    EXPECT_EQ(f->Read(buf, 8), 0u);
    f->Close();
}

TEST_P(ResFileSystems, FullPathsAreRootedBackslashedAndInStoredCase) {
    auto files = GetParam().make();
    const std::string root = files->GetResourceRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.back(), '\\');
    EXPECT_EQ(root.find('/'), std::string::npos);
    char buf[1024];
    ASSERT_TRUE(files->MakeFullPath("MAPS/town/block.txt", buf, sizeof(buf)));
    // The result carries the stored case, "Maps\Town\Block.TXT", not the case of the query.
    EXPECT_EQ(std::string(buf), root + "Maps\\Town\\Block.TXT");
    char buf2[1024];
    ASSERT_TRUE(files->MakeFullPath("maps\\TOWN\\BLOCK.txt", buf2, sizeof(buf2)));
    EXPECT_STREQ(buf, buf2);  // one file, one full path
    // The file does not exist, yet the path is still resolved to the root plus the name exactly as
    // given, case kept.
    ASSERT_TRUE(files->ResolvePath(buf, sizeof(buf), "new\\File.dds"));
    EXPECT_EQ(std::string(buf), root + "new\\File.dds");
    char small[4];
    // Four bytes cannot hold the root plus "scene.scn", so the call fails but still leaves three
    // characters and a NUL in the buffer.
    EXPECT_FALSE(files->MakeFullPath("scene.scn", small, sizeof(small)));
    EXPECT_EQ(std::strlen(small), 3u);
    // A full path opens again.
    ASSERT_TRUE(files->MakeFullPath("scene.scn", buf, sizeof(buf)));
    IResFile* f = files->OpenFile(buf, 0);
    ASSERT_NE(f, nullptr);
    f->Close();
}

TEST_P(ResFileSystems, LoaderThreadsOpenAtOnce) {
    auto files = GetParam().make();
    std::vector<std::unique_ptr<quor::win32::Thread>> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<quor::win32::Thread>());
        // The lambda captures by reference; this holds only because every thread is joined below
        // before files and good go out of scope.
        ASSERT_TRUE(threads.back()->Start([&] {
            for (int i = 0; i < 100; ++i) {
                if (IResFile* f = files->OpenFile("maps\\town\\block.txt", 0)) {
                    if (f->GetSize() == 3) ++good;
                    f->Close();
                }
            }
            return quor::win32::DWORD{0};
        }));
    }
    for (auto& t : threads) t->Join();
    // Four threads times 100 opens gives 400 successes; the 800 events are 400 opens plus 400
    // closes, and the count returns to 0, so neither may lose updates under concurrency.
    EXPECT_EQ(good.load(), 400);
    EXPECT_EQ(files->OpenFileCount(), 0);
    EXPECT_EQ(files->Events().size(), 800u);
}

// The name generator gives the suffixes "Directory" and "Memory", which DiskRoot then uses in its
// folder names.
INSTANTIATE_TEST_SUITE_P(Both, ResFileSystems,
                         testing::Values(Param{"Directory", &MakeDirectory}, Param{"Memory", &MakeMemory}),
                         [](const testing::TestParamInfo<Param>& i) { return std::string(i.param.name); });

TEST(MemoryFileSystem, RemoveAndReplace) {
    MemoryFileSystem m;
    m.AddFile("a\\b.txt", std::string_view("1"));
    // This name differs from the first only in case and separator, so it replaces that entry, as
    // the size of 2 below shows.
    m.AddFile("A/B.TXT", std::string_view("22"));
    IResFile* f = m.OpenFile("a/b.txt", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 2u);
    f->Close();
    EXPECT_TRUE(m.RemoveFile("a\\B.txt"));
    // The entry is already gone, so a second removal returns false.
    EXPECT_FALSE(m.RemoveFile("a\\B.txt"));
    EXPECT_EQ(m.OpenFile("a/b.txt", 0), nullptr);
}

// Open files read the bytes the file system holds; replacing or removing the file leaves the
// bytes of a file already open as they were.
TEST(MemoryFileSystem, AnOpenFileKeepsItsBytesWhenReplacedOrRemoved) {
    MemoryFileSystem m;
    m.AddFile("a.txt", std::string_view("first"));
    IResFile* first = m.OpenFile("a.txt", 0);
    IResFile* again = m.OpenFile("A.TXT", 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    // Replacing the entry while first and again are still open must not change what they read.
    m.AddFile("a.txt", std::string_view("second!"));
    IResFile* second = m.OpenFile("a.txt", 0);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(m.RemoveFile("a.txt"));
    EXPECT_EQ(Content(first), "first");
    EXPECT_EQ(Content(again), "first");
    EXPECT_EQ(Content(second), "second!");
    char buf[8] = {};
    // Reading after the removal still returns all 7 bytes, and the cursor starts at 0 even though
    // Content was called first.
    EXPECT_EQ(second->Read(buf, sizeof buf), 7u);
    EXPECT_EQ(std::string(buf, 7), "second!");
    first->Close();
    again->Close();
    second->Close();
}

}  // namespace
