// One fuzz input carrying a main file and the companion files it names (collision trees,
// tracks, effects, shrub batches, masks, path grids, layers): the main file's bytes, then for
// each companion a marker line "\n\0QFILE <name>\n" and its bytes. The seeds programs join
// bundles with Join; the targets split them with Split and put each companion in the memory
// file system for the length of one input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/MemoryFileSystem.h"

namespace quor::fuzz {

inline constexpr std::string_view kFileMarker{"\n\0QFILE ", 8};
// A name longer than a path a scene may hold is not one.
inline constexpr std::size_t kMaxCompanionName = 260;

struct Bundle {
    std::string_view main;
    std::vector<std::pair<std::string, std::string_view>> companions;
};

inline Bundle Split(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    Bundle b;
    std::size_t at = all.find(kFileMarker);
    b.main = all.substr(0, at);
    while (at != std::string_view::npos) {
        const std::size_t nameStart = at + kFileMarker.size();
        const std::size_t nameEnd = all.find('\n', nameStart);
        if (nameEnd == std::string_view::npos) break;
        const std::size_t next = all.find(kFileMarker, nameEnd + 1);
        const std::string_view name = all.substr(nameStart, nameEnd - nameStart);
        const std::size_t bodyEnd = next == std::string_view::npos ? all.size() : next;
        if (!name.empty() && name.size() <= kMaxCompanionName)
            b.companions.emplace_back(std::string(name), all.substr(nameEnd + 1, bodyEnd - nameEnd - 1));
        at = next;
    }
    return b;
}

inline std::string Join(std::string_view main, const std::vector<std::pair<std::string, std::string>>& companions) {
    std::string out(main);
    for (const auto& [name, bytes] : companions) {
        out += kFileMarker;
        out += name;
        out += '\n';
        out += bytes;
    }
    return out;
}

// A file name as the file system compares it: ASCII case and either slash alike.
inline std::string FileKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return key;
}

// The companions of one input in the file system, gone again with the input. Files the host
// keeps for every input (its fixed files, by FileKey) are not replaced.
class CompanionFiles {
public:
    CompanionFiles(host::MemoryFileSystem& files, const Bundle& bundle, const std::set<std::string>& fixed)
        : m_files(files) {
        for (const auto& [name, bytes] : bundle.companions) {
            if (fixed.count(FileKey(name))) continue;
            m_files.AddFile(name, bytes);
            m_names.push_back(name);
        }
    }
    ~CompanionFiles() {
        for (const std::string& name : m_names) m_files.RemoveFile(name);
    }
    CompanionFiles(const CompanionFiles&) = delete;
    CompanionFiles& operator=(const CompanionFiles&) = delete;

private:
    host::MemoryFileSystem& m_files;
    std::vector<std::string> m_names;
};

}  // namespace quor::fuzz
