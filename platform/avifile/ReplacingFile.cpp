#include "platform/avifile/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::avi {

namespace {

std::atomic<unsigned> g_serial{0};

// The folder of an absolute path, with its closing slash.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

std::string Absolute(const std::string& name) {
    if (name[0] == '/') return name;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return name;
    std::string path = cwd;
    std::free(cwd);
    if (path.back() != '/') path += '/';
    return path + name;
}

// Follows the links of the last name to the file they end at, which need not exist yet: that
// file takes the capture and every link stays. A loop of links is left to the open to refuse.
std::string FinalName(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size()) return path;
        to.resize(static_cast<size_t>(n));
        path = to[0] == '/' ? to : FolderOf(path) + to;
    }
    return path;
}

// A new file in `folder` beside `leaf` (so a rename replaces it), made with `mode`; its
// descriptor, or -1 when none can be made there. A long target name is shortened in the hidden
// name so that it still fits in the folder.
int MakeHidden(int folder, const std::string& leaf, mode_t mode, std::string& hidden) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: gcc 12 misreads a literal put before a temporary string as
        // an overlapping copy (-Wrestrict, gcc bug 105651).
        std::string tail = ".";
        tail += std::to_string(getpid());
        tail += '.';
        tail += std::to_string(g_serial++);
        tail += ".part";
        std::string head = ".";
        head += leaf;
        if (head.size() + tail.size() > NAME_MAX) head.resize(NAME_MAX - tail.size());
        const std::string name = head + tail;
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            hidden = name;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    return -1;
}

bool WriteAllTo(int fd, const char* data, size_t size) {
    while (size) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyOver(int folder, const std::string& from, const std::string& to) {
    const int in = openat(folder, from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = openat(folder, to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteAllTo(out, buffer, static_cast<size_t>(n));
    }
    if (out >= 0 && close(out) != 0) ok = false;
    close(in);
    return ok;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target)
{
    if (target.empty())
        return;
    const std::string path = FinalName(Absolute(target));
    const std::string folder = FolderOf(path);
    leaf_ = path.substr(folder.size());
    // Held by a handle that needs no right to read the folder, only to pass through it, as a
    // plain write does.
    folder_ = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0 || leaf_.empty())
        return;
    struct stat st {};
    const bool exists = fstatat(folder_, leaf_.c_str(), &st, 0) == 0;
    // A name a plain write could not reach (a loop of links, a link through a file) is not
    // replaced either: the capture fails as that write would.
    if (!exists && errno != ENOENT)
        return;
    if (exists) {
        // A device (a terminal, /dev/full) or a folder cannot be replaced: it is written, or
        // refused, where it is. A file with a second name keeps that name only if written
        // through.
        if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
            WriteInPlace(true);
            return;
        }
        // What a plain write could not open is not replaced either.
        const int probe = openat(folder_, leaf_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0)
            return;
        close(probe);
    }
    // Made no more open than the target is; a new file as a plain create makes it.
    const int fd = MakeHidden(folder_, leaf_, exists ? (st.st_mode & 0777) : 0666, hidden_);
    if (fd < 0) {
        WriteInPlace(exists);
        return;
    }
    open_ = true;
    bool ok = true;
    if (exists) {
        // The replacement keeps the target's owner, or the target is written where it is. The
        // mode follows the owner, which clears the set-id bits.
        struct stat made {};
        ok = fstat(fd, &made) == 0 &&
             ((made.st_uid == st.st_uid && made.st_gid == st.st_gid) ||
              fchown(fd, st.st_uid, st.st_gid) == 0) &&
             fchmod(fd, st.st_mode & 07777) == 0;
    }
    close(fd);
    if (!ok) {
        unlinkat(folder_, hidden_.c_str(), 0);
        WriteInPlace(true);
    }
}

ReplacingFile::~ReplacingFile()
{
    Discard();
    if (folder_ >= 0)
        close(folder_);
}

void ReplacingFile::WriteInPlace(bool existed)
{
    open_ = true;
    inPlace_ = true;
    created_ = !existed;
}

std::FILE* ReplacingFile::Open()
{
    if (!open_)
        return nullptr;
    // In place the target may be a device or not there yet: opened as a plain write opens it.
    const int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | (inPlace_ ? O_CREAT : 0);
    const int fd = openat(folder_, Name().c_str(), flags, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file)
        close(fd);
    return file;
}

bool ReplacingFile::Commit()
{
    if (!open_)
        return false;
    bool ok = true;
    if (!inPlace_ && renameat(folder_, hidden_.c_str(), folder_, leaf_.c_str()) != 0) {
        // The folder let the hidden file be made but not take the name (a file mounted on its
        // own, a rule of a shared folder): the target takes it in place.
        ok = CopyOver(folder_, hidden_, leaf_);
        Discard();
    }
    open_ = false;
    created_ = false;
    return ok;
}

void ReplacingFile::Discard()
{
    if (open_ && (!inPlace_ || created_))
        unlinkat(folder_, Name().c_str(), 0);
    open_ = false;
    created_ = false;
}

}  // namespace quor::avi
