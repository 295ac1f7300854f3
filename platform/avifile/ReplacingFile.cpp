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

// A new file beside `target` (the same folder, so a rename replaces the target), made with
// `mode`; its descriptor, or -1 when none can be made there. A long target name is shortened in
// the hidden name so that it still fits in the folder.
int MakeHidden(const std::string& target, mode_t mode, std::string& hidden) {
    const std::string folder = FolderOf(target);
    const std::string leaf = target.substr(folder.size());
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
        const std::string path = folder + head + tail;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            hidden = path;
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

bool CopyOver(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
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
    target_ = FinalName(Absolute(target));
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists) {
        // A device (a terminal, /dev/full) or a folder cannot be replaced: it is written, or
        // refused, where it is. A file with a second name keeps that name only if written
        // through.
        if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
            WriteInPlace(true);
            return;
        }
        // What a plain write could not open is not replaced either.
        const int probe = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0)
            return;
        close(probe);
    }
    // Made no more open than the target is; a new file as a plain create makes it.
    const int fd = MakeHidden(target_, exists ? (st.st_mode & 0777) : 0666, path_);
    if (fd < 0) {
        WriteInPlace(exists);
        return;
    }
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
        unlink(path_.c_str());
        WriteInPlace(true);
    }
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::WriteInPlace(bool existed)
{
    path_ = target_;
    inPlace_ = true;
    created_ = !existed;
}

bool ReplacingFile::Commit()
{
    if (path_.empty())
        return false;
    bool ok = true;
    if (!inPlace_ && std::rename(path_.c_str(), target_.c_str()) != 0) {
        // The folder let the hidden file be made but not take the name (a file mounted on its
        // own, a rule of a shared folder): the target takes it in place.
        ok = CopyOver(path_, target_);
        Discard();
    }
    path_.clear();
    created_ = false;
    return ok;
}

void ReplacingFile::Discard()
{
    if (!path_.empty() && (!inPlace_ || created_))
        unlink(path_.c_str());
    path_.clear();
    created_ = false;
}

}  // namespace quor::avi
