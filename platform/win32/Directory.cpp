/*
 * Maps Windows-style paths onto the host file system and reports the current directory. ToHostPath
 * cuts a path with SplitWindowsPath, then resolves each part against the directory built so far
 * with MatchComponent, which keeps an existing spelling or takes a case-insensitive match from the
 * listing. The current-directory override and the drive root are shared strings under one mutex,
 * copied out so no file system call runs while it is held.
 */
#include "platform/win32/Directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace quor::win32 {

namespace {
std::mutex g_overrideMutex;
std::string g_override;
std::string g_drive;

// The entry of dir whose name matches component; the exact spelling wins over others.
std::string MatchComponent(const std::string& dir, const std::string& component) {
    // An empty dir means the working directory: the listing reads "." while stat tries the bare
    // component.
    const std::string probe = (dir.empty() ? std::string(".") : dir);
    struct stat st {};
    if (::stat((dir.empty() ? component : dir + "/" + component).c_str(), &st) == 0) return component;
    DIR* d = ::opendir(probe.c_str());
    if (!d) return component;
    std::string found = component;
    // The first case-insensitive match in readdir order wins; with none, or a directory that
    // cannot be opened, the component is kept as written.
    while (dirent* e = ::readdir(d)) {
        if (PathEqualsNoCase(component, e->d_name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}
}  // namespace

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
    std::string dir;
    {
        std::lock_guard lock(g_overrideMutex);
        dir = g_override;
    }
    // With no override, getcwd is asked, and a directory longer than 4096 bytes fails with 0.
    if (dir.empty()) {
        std::vector<char> buf(4096);
        if (!::getcwd(buf.data(), buf.size())) return 0;
        dir = buf.data();
    }
    const DWORD needed = static_cast<DWORD>(dir.size() + 1);
    // Example: for "/tmp" needed is 5; a 4-byte buffer gets 5 back and stays untouched, a 5-byte
    // one gets the string and 4.
    if (!buffer || bufferLength < needed) return needed;
    std::memcpy(buffer, dir.c_str(), needed);
    return needed - 1;
}

void SetCurrentDirectoryOverride(const std::string& directory) {
    std::lock_guard lock(g_overrideMutex);
    g_override = directory;
}

namespace {

// Each byte folded to lower case, or -1 for the lead byte of a double-byte character.
struct FoldedBytes {
    std::int16_t of[256];
};
constexpr FoldedBytes kFoldedBytes = [] {
    FoldedBytes folded{};
    for (int c = 0; c < 256; ++c)
        folded.of[c] = IsDbcsLeadByte(static_cast<unsigned char>(c)) ? -1
                                                                    : std::int16_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return folded;
}();

}  // namespace

std::string FoldPathCase(std::string_view name) {
    std::string out(name);
    const std::size_t size = out.size();
    for (std::size_t i = 0; i < size; ++i) {
        const std::int16_t folded = kFoldedBytes.of[static_cast<unsigned char>(out[i])];
        // A lead byte in the last position moves i to size and ends the loop, so nothing past the
        // string is read.
        if (folded < 0) {
            ++i;  // the trail byte is part of the character, not a letter
            continue;
        }
        out[i] = static_cast<char>(folded);
    }
    return out;
}

bool PathEqualsNoCase(std::string_view a, std::string_view b) {
    // Folding keeps the length, so differing sizes answer false without building either folded
    // copy.
    return a.size() == b.size() && FoldPathCase(a) == FoldPathCase(b);
}

std::vector<std::string> SplitWindowsPath(std::string_view path) {
    // Each part is cut from the path whole, not grown a byte at a time; most paths have a few.
    std::vector<std::string> parts;
    parts.reserve(8);
    ForEachWindowsPathPart(path, [&](std::size_t at, std::size_t n) { parts.emplace_back(path.substr(at, n)); });
    return parts;
}

void SetDriveDirectory(const std::string& directory) {
    std::lock_guard lock(g_overrideMutex);
    g_drive = directory;
}

std::string ToHostPath(const std::string& windowsPath) {
    const bool drive = windowsPath.size() >= 2 && windowsPath[1] == ':' &&
                       ((windowsPath[0] >= 'a' && windowsPath[0] <= 'z') || (windowsPath[0] >= 'A' && windowsPath[0] <= 'Z'));
    if (drive) {
        std::string root;
        {
            std::lock_guard lock(g_overrideMutex);
            root = g_drive;
        }
        // With no drive root set, this branch falls through and "d:" becomes an ordinary first
        // component.
        if (!root.empty()) {
            std::string out = root;
            // Example: root "/srv" and "C:\a\..\B" give parts a, .., B; ".." is dropped, and a
            // then B are matched under "/srv" and "/srv/a", giving "/srv/a/B".
            for (const std::string& p : SplitWindowsPath(std::string_view(windowsPath).substr(2))) {
                if (p == "." || p == "..") continue;  // a drive path stays inside its directory
                if (out.back() != '/') out.push_back('/');
                out.append(MatchComponent(out, p));
            }
            return out;
        }
    }
    const bool absolute = !windowsPath.empty() && (windowsPath[0] == '/' || windowsPath[0] == '\\');
    std::string out;
    if (absolute) out.push_back('/');
    for (const std::string& p : SplitWindowsPath(windowsPath)) {
        // Here "." and ".." are kept literally and never matched, so the host file system resolves
        // them.
        const std::string name = (p == "." || p == "..") ? p : MatchComponent(out, p);
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(name);
    }
    if (out.empty() && !windowsPath.empty()) out.push_back('.');
    return out;
}

}  // namespace quor::win32
