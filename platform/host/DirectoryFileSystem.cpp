/*
 * Serves resource files from one directory of the local disk, resolving Windows-style relative
 * paths component by component and matching names case-insensitively. The constructor makes the
 * directory absolute once, then passes its components to the base and keeps the string. Canonical
 * rewrites a path into its on-disk spelling as far as entries exist. Load needs every component to
 * exist and returns the whole regular file as shared immutable bytes.
 */
#include "platform/host/DirectoryFileSystem.h"

#include "platform/win32/Directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace quor::host {

namespace {

// An empty directory means the current one. On error the input is returned unchanged.
std::string Absolute(const std::string& directory) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(directory.empty() ? "." : directory, ec);
    if (ec) return directory;
    // Normalising can leave a trailing slash, for example "/home/x/data/"; stripping it gives
    // "/home/x/data", while "/" on its own is kept.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Empty pieces are dropped, so "/a//b/" gives {"a", "b"}.
std::vector<std::string> PathComponents(const std::string& absolute) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : absolute) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The entry of dir named like name (exact spelling first, then any ASCII case).
bool FindEntry(const std::string& dir, const std::string& name, std::string& found) {
    struct stat st {};
    // An exact name saves a directory scan.
    if (::stat((dir + "/" + name).c_str(), &st) == 0) {
        found = name;
        return true;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool ok = false;
    // The first case-insensitive match in readdir order wins, and that order is unspecified when
    // several names differ only in case.
    while (dirent* e = ::readdir(d)) {
        if (ResFileSystemBase::EqualsNoCase(name, e->d_name)) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

}  // namespace

DirectoryFileSystem::DirectoryFileSystem(const std::string& directory) : DirectoryFileSystem(Absolute(directory), 0) {}

// Keeps the absolute path computed by the public constructor, so Absolute runs only once for both
// the base and m_directory.
DirectoryFileSystem::DirectoryFileSystem(const std::string& absolute, int)
    : ResFileSystemBase(PathComponents(absolute)), m_directory(absolute) {}

// For "Data\Foo.bin" where "data" exists but "Foo.bin" does not, the result joins {"data",
// "Foo.bin"}.
std::string DirectoryFileSystem::Canonical(const std::string& relative) {
    std::vector<std::string> out;
    std::string dir = m_directory;
    bool exists = true;
    for (const std::string& p : win32::SplitWindowsPath(relative)) {
        std::string found;
        if (exists && FindEntry(dir, p, found)) {
            out.push_back(found);
            dir += "/" + found;
        } else {
            // Once a component is missing, the directories below it cannot exist, so later
            // components are kept as spelled without searching.
            exists = false;
            out.push_back(p);
        }
    }
    return JoinComponents(out);
}

// Returns null if any component is missing, if the target is not a regular file, or if reading
// fails.
ResFileSystemBase::Bytes DirectoryFileSystem::Load(const std::string& relative) {
    std::string path = m_directory;
    for (const std::string& p : win32::SplitWindowsPath(relative)) {
        std::string found;
        // Unlike Canonical, any missing component fails the whole load.
        if (!FindEntry(path, p, found)) return nullptr;
        path += "/" + found;
    }
    struct stat st {};
    // Rejects directories and other non-regular entries that FindEntry may have matched.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<std::uint8_t> data;
    unsigned char chunk[65536];
    // Read in 64 KiB chunks until EOF or an error; an empty file gives an empty but non-null
    // buffer.
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    // A read error discards the partial data rather than returning a truncated file.
    if (!ok) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
}

}  // namespace quor::host
