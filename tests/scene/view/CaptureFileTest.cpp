// Where a host's capture (a BMP or JPEG frame, an AVI recording) lands when the name it gives
// is not a plain new file: every case a plain write of the file would manage, the capture
// manages too, and leaves the names, links, owner and permissions around it as they were.

#include "platform/avifile/AviReader.h"
#include "platform/avifile/RiffAviWriter.h"
#include "scene/view/KytJpegWriter.h"
#include "scene/view/KytOglMem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

enum class Kind { Bmp, Jpeg, Avi };

constexpr int kW = 4, kH = 2;
constexpr unsigned kBmpImage = 12 * kH;  // 4 pixels of 3 bytes per row, already 4-aligned
// Ids no account here uses: the host that captures, and another user.
constexpr uid_t kHost = 64001, kOther = 64002;
// The exit code of a child that could not take the host's ids.
constexpr int kNoIds = 77;

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const char* Ext(Kind k) { return k == Kind::Bmp ? ".bmp" : k == Kind::Jpeg ? ".jpg" : ".avi"; }

// One small frame written the way a host writes it; true when the writer reports it whole.
bool Capture(Kind kind, const std::string& path) {
    std::vector<unsigned char> px(kBmpImage, 0x40);
    switch (kind) {
    case Kind::Bmp: {
        quor::wgl::BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = kW;
        info.bmiHeader.biHeight = kH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        return write_BMP_file(path.c_str(), info, kBmpImage, px.data());
    }
    case Kind::Jpeg:
        return write_JPEG_file(path.c_str(), 90, px.data(), kH, kW) == 0;
    case Kind::Avi: {
        auto w = quor::avi::RiffAviWriter::Open(path, {kW, kH, 24, 10});
        return w && w->Write(0, 1, px.data(), static_cast<long>(px.size()), AVIIF_KEYFRAME,
                             nullptr, nullptr) == AVIERR_OK &&
               w->Close();
    }
    }
    return false;
}

// Whether the file holds a whole capture of that kind.
bool IsWhole(Kind kind, const fs::path& path) {
    const auto b = ReadAll(path);
    switch (kind) {
    case Kind::Bmp:
        return b.size() == 54 + kBmpImage && b[0] == 'B' && b[1] == 'M';
    case Kind::Jpeg:
        return b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF &&
               b.back() == 0xD9;
    case Kind::Avi: {
        const auto avi = quor::avi::ParseAvi(b.data(), b.size());
        return avi && avi->frames.size() == 1;
    }
    }
    return false;
}

// Runs the capture as the host user `uid` in a child process: the test itself runs as root,
// which no folder's permissions stop. -1 when the ids cannot be taken here.
int CaptureAs(uid_t uid, Kind kind, const std::string& path) {
    if (geteuid() == uid) return Capture(kind, path) ? 0 : 1;
    if (geteuid() != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const gid_t gid = static_cast<gid_t>(uid);
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            _exit(kNoIds);
        _exit(Capture(kind, path) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status) == kNoIds ? -1 : WEXITSTATUS(status);
}

struct Stat {
    uid_t uid = 0;
    gid_t gid = 0;
    unsigned mode = 0;
    ino_t ino = 0;
};

Stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return {st.st_uid, st.st_gid, static_cast<unsigned>(st.st_mode & 07777), st.st_ino};
}

void Own(const fs::path& p, uid_t uid) {
    ASSERT_EQ(lchown(p.c_str(), uid, static_cast<gid_t>(uid)), 0) << p;
}

class CaptureFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "capture.XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        root_ = tmpl;
        // Other users reach the cases' folders through it.
        fs::permissions(root_, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    }
    void TearDown() override {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root_, ec))
            if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::all, ec);
        fs::remove_all(root_, ec);
    }
    // A fresh folder per case.
    fs::path Folder(const std::string& name) {
        const fs::path dir = root_ / name;
        fs::create_directory(dir);
        return dir;
    }
    static long Entries(const fs::path& dir) {
        return static_cast<long>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    fs::path root_;
};

const std::vector<uint8_t> kEarlier(3000, 0x5A);

// The host's earlier capture "frame<ext>" in `dir`, owned by `owner` with permissions `mode`.
fs::path Earlier(const fs::path& dir, const char* ext, uid_t owner, unsigned mode) {
    const fs::path f = dir / (std::string("frame") + ext);
    WriteAll(f, kEarlier);
    Own(f, owner);
    fs::permissions(f, static_cast<fs::perms>(mode));
    return f;
}

// A check that the earlier capture kept its owner and permissions.
std::function<void(const fs::path&, const char*)> Kept(uid_t owner, unsigned mode) {
    return [=](const fs::path& dir, const char* ext) {
        const Stat s = StatOf(dir / (std::string("frame") + ext));
        EXPECT_EQ(s.uid, owner);
        EXPECT_EQ(s.gid, static_cast<gid_t>(owner));
        EXPECT_EQ(s.mode, mode);
    };
}

// The names a host may give besides a plain new file, for each kind of capture. Each case makes
// its folder, says who captures (the host user or root, the test's own id) and through which
// name, and checks what is around the file afterwards; every case must capture whole and leave
// no other file in the folder.
TEST_F(CaptureFileTest, CaptureLandsWhereverAPlainWriteWould) {
    struct Case {
        const char* what;
        bool asHost;    // captured by the host user, not by root
        bool setsIds;   // the folder's files belong to other users
        long entries;   // in the folder afterwards
        // Makes the folder's files; returns the name the capture is given.
        std::function<fs::path(const fs::path& dir, const char* ext)> make;
        // What must hold afterwards (the capture itself is checked at `read`).
        std::function<void(const fs::path& dir, const char* ext)> check;
        const char* read;  // the file that holds the capture, in the folder
    };
    const Case cases[] = {
        {"the host's own file in a folder it cannot write", true, true, 1,
         [](const fs::path& dir, const char* ext) {
             const fs::path f = Earlier(dir, ext, kHost, 0600);
             Own(dir, kHost);
             fs::permissions(dir, static_cast<fs::perms>(0505));
             return f;
         },
         Kept(kHost, 0600), "frame"},
        {"another user's writable file in a shared sticky folder", true, true, 1,
         [](const fs::path& dir, const char* ext) {
             const fs::path f = Earlier(dir, ext, kOther, 0666);
             fs::permissions(dir, static_cast<fs::perms>(01777));
             return f;
         },
         Kept(kOther, 0666), "frame"},
        {"another user's file, captured by root, keeps its owner and permissions", false, true, 1,
         [](const fs::path& dir, const char* ext) { return Earlier(dir, ext, kOther, 0640); },
         Kept(kOther, 0640), "frame"},
        {"a name of the longest length a folder takes", false, false, 1,
         [](const fs::path& dir, const char* ext) {
             const fs::path f = dir / (std::string(NAME_MAX - 4, 'n') + ext);
             WriteAll(f, kEarlier);
             return f;
         },
         nullptr, nullptr},
        {"a link to a file not yet there", false, false, 2,
         [](const fs::path& dir, const char* ext) {
             const fs::path link = dir / (std::string("latest") + ext);
             fs::create_symlink(std::string("frame") + ext, link);
             return link;
         },
         [](const fs::path& dir, const char* ext) {
             EXPECT_TRUE(fs::is_symlink(dir / (std::string("latest") + ext)));
         },
         "frame"},
        {"a file with a second name", false, false, 2,
         [](const fs::path& dir, const char* ext) {
             const fs::path f = dir / (std::string("frame") + ext);
             WriteAll(f, kEarlier);
             fs::create_hard_link(f, dir / (std::string("copy") + ext));
             return f;
         },
         [](const fs::path& dir, const char* ext) {
             EXPECT_EQ(StatOf(dir / (std::string("frame") + ext)).ino,
                       StatOf(dir / (std::string("copy") + ext)).ino);
             EXPECT_TRUE(IsWhole(ext[1] == 'b' ? Kind::Bmp : ext[1] == 'j' ? Kind::Jpeg : Kind::Avi,
                                 dir / (std::string("copy") + ext)));
         },
         "frame"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        for (Kind kind : {Kind::Bmp, Kind::Jpeg, Kind::Avi}) {
            const char* ext = Ext(kind);
            SCOPED_TRACE(std::string(c.what) + " " + ext);
            if (c.setsIds && geteuid() != 0) {
                skipped += std::string(" [") + c.what + "]";
                continue;
            }
            const fs::path dir = Folder(std::to_string(&c - cases) + ext);
            const fs::path name = c.make(dir, ext);
            const int result = c.asHost ? CaptureAs(kHost, kind, name.string())
                                        : (Capture(kind, name.string()) ? 0 : 1);
            if (result < 0) {
                skipped += std::string(" [") + c.what + "]";
                continue;
            }
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(IsWhole(kind, c.read ? dir / (std::string(c.read) + ext) : name));
            EXPECT_EQ(Entries(dir), c.entries);
            if (c.check) c.check(dir, ext);
        }
    }
    // Other users' files and ids need root (a test run by another user); the rest ran.
    if (!skipped.empty()) GTEST_SKIP() << "cannot act as another user here:" << skipped;
}

// A name that is a link in a loop: a plain write fails there ("too many levels of symbolic
// links"), so the capture fails too and both links stay as they were.
TEST_F(CaptureFileTest, LinkInALoopFailsAsAPlainWriteWould) {
    for (Kind kind : {Kind::Bmp, Kind::Jpeg, Kind::Avi}) {
        const char* ext = Ext(kind);
        SCOPED_TRACE(ext);
        const fs::path dir = Folder(std::string("loop") + ext);
        const fs::path name = dir / (std::string("frame") + ext);
        const fs::path other = dir / (std::string("other") + ext);
        fs::create_symlink(other.filename(), name);
        fs::create_symlink(name.filename(), other);
        EXPECT_FALSE(std::ofstream(name).is_open());
        EXPECT_FALSE(Capture(kind, name.string()));
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_TRUE(fs::is_symlink(other));
        EXPECT_EQ(Entries(dir), 2);
        // The folder's clean-up asks what each name is: the loop goes first.
        fs::remove(name);
        fs::remove(other);
    }
}

// The folder of a recording is moved while it records: the recording lands in the moved folder
// under its name, as a plain write through an open file would, and leaves nothing else behind;
// one discarded there leaves nothing.
TEST_F(CaptureFileTest, RecordingFollowsItsFolderWhenTheFolderMoves) {
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "closed whole" : "discarded");
        const fs::path dir = Folder(whole ? "recording" : "dropped");
        const fs::path moved = root_ / (whole ? "moved" : "moved-dropped");
        std::vector<unsigned char> px(kBmpImage, 0x40);
        {
            auto w = quor::avi::RiffAviWriter::Open((dir / "movie.avi").string(), {kW, kH, 24, 10});
            ASSERT_TRUE(w);
            fs::rename(dir, moved);
            ASSERT_EQ(w->Write(0, 1, px.data(), static_cast<long>(px.size()), AVIIF_KEYFRAME,
                               nullptr, nullptr),
                      AVIERR_OK);
            if (whole) {
                EXPECT_TRUE(w->Close());
            } else {
                // A write that fails makes the close discard the recording.
                quor::avi::RiffAviWriter::failWriteAfter = 0;
                EXPECT_FALSE(w->Close());
                quor::avi::RiffAviWriter::failWriteAfter = -1;
            }
        }
        EXPECT_FALSE(fs::exists(dir));
        EXPECT_EQ(Entries(moved), whole ? 1 : 0);
        if (whole) {
            EXPECT_TRUE(IsWhole(Kind::Avi, moved / "movie.avi"));
        }
    }
}

}  // namespace
