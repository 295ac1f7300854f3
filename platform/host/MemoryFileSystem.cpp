/*
 * Keeps resource files in memory, in a map keyed by the lowered relative path, each with the
 * spelling it was added with and bytes shared by pointer. All access goes through one mutex. The
 * three AddFile forms all lead to the shared-bytes one, and Load and Canonical are the base
 * class's hooks for reading and for spelling a found path.
 */
#include "platform/host/MemoryFileSystem.h"

#include "platform/win32/Directory.h"

namespace quor::host {

MemoryFileSystem::MemoryFileSystem(const std::string& root)
    : ResFileSystemBase(win32::SplitWindowsPath(root)) {}

void MemoryFileSystem::AddFile(const std::string& path, std::vector<std::uint8_t> data) {
    AddFile(path, std::make_shared<const std::vector<std::uint8_t>>(std::move(data)));
}

void MemoryFileSystem::AddFile(const std::string& path, Bytes data) {
    std::string rel = Relative(path.c_str());
    std::string key = Lower(rel);
    // A null pointer becomes an empty file, so the stored data is never null.
    Bytes bytes = data ? std::move(data) : std::make_shared<const std::vector<std::uint8_t>>();
    std::lock_guard lock(m_mutex);
    // Adding a name that exists in any case replaces both its bytes and its spelling.
    m_files[std::move(key)] = File{std::move(rel), std::move(bytes)};
}

void MemoryFileSystem::AddFile(const std::string& path, std::string_view text) {
    // Copied as bytes of one type, in one block.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    AddFile(path, std::vector<std::uint8_t>(bytes, bytes + text.size()));
}

bool MemoryFileSystem::RemoveFile(const std::string& path) {
    const std::string key = Lower(Relative(path.c_str()));
    std::lock_guard lock(m_mutex);
    return m_files.erase(key) > 0;
}

ResFileSystemBase::Bytes MemoryFileSystem::Load(const std::string& relative) {
    const std::string key = Lower(relative);
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(key);
    // The bytes are shared with the caller, so a later RemoveFile leaves them alive for the
    // caller.
    return it == m_files.end() ? nullptr : it->second.data;
}

std::string MemoryFileSystem::Canonical(const std::string& relative) {
    const std::string key = Lower(relative);
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(key);
    // An unknown path comes back exactly as it was asked for.
    return it == m_files.end() ? relative : it->second.spelling;
}

}  // namespace quor::host
