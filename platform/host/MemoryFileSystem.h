#pragma once
#include <map>
#include <string_view>

#include "platform/host/ResFileSystemBase.h"

namespace quor::host {

// Resources kept in memory, added by tests. Names keep the spelling they were added
// with and are found in any ASCII case.
class MemoryFileSystem final : public ResFileSystemBase {
public:
    // root: the resource root reported to callers, as components ("mem" gives "\mem\").
    explicit MemoryFileSystem(const std::string& root = "mem");

    void AddFile(const std::string& path, std::vector<std::uint8_t> data);
    void AddFile(const std::string& path, std::string_view text);
    // Bytes another file system (or a test's process-wide set) also holds: they are never
    // written, so the files share them rather than copy.
    void AddFile(const std::string& path, Bytes data);
    bool RemoveFile(const std::string& path);

protected:
    Bytes Load(const std::string& relative) override;
    std::string Canonical(const std::string& relative) override;

private:
    struct File {
        std::string spelling;  // relative path as added, "\"-separated
        Bytes data;  // never null
    };

    std::mutex m_mutex;
    std::map<std::string, File> m_files;  // keyed by the lowered relative path
};

}  // namespace quor::host
