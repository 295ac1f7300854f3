/*
 * Resolves resource paths against a root and opens files through a subclass's Load, handing out
 * ResFile objects that read shared bytes without copying. Relative strips ".", "..", separators
 * and a leading root. OpenFile, FullPath and the two path-copying calls all go through Relative.
 * Every open, failed open and close is appended to a Journal held by shared pointer, so files
 * closed after the file system is destroyed still have a live journal. Events, OpenFileCount and
 * ClearEvents read or reset that journal under its mutex.
 */
#include "platform/host/ResFileSystemBase.h"

#include "platform/win32/Directory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quor::host {

// Shared by the file system and its open files, so a file closed after its file
// system is gone still has somewhere to record that.
struct ResFileSystemBase::Journal {
    std::mutex mutex;
    std::vector<Event> events;
    int openFiles = 0;

    // Opens add one to openFiles and closes take one away; OpenFailed is recorded but leaves the
    // count alone.
    void Add(EventKind kind, std::string path) {
        std::lock_guard lock(mutex);
        events.push_back({kind, std::move(path)});
        if (kind == EventKind::Open) ++openFiles;
        if (kind == EventKind::Close) --openFiles;
    }
};

namespace {

// Its destructor is private, so Close is the only way to end a file: it records the close in the
// journal, then deletes the object.
class ResFile final : public common::IResFile {
public:
    ResFile(std::shared_ptr<ResFileSystemBase::Journal> journal, std::string path, ResFileSystemBase::Bytes data)
        : m_journal(std::move(journal)), m_path(std::move(path)), m_data(std::move(data)) {}

    const std::uint8_t* GetData() override { return m_data->data(); }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(m_data->size()); }
    // Copies at most size bytes from the cursor and returns how many. At the end it returns 0. A
    // null buffer copies nothing but still moves the cursor, so it skips those bytes.
    std::uint32_t Read(void* buffer, std::uint32_t size) override {
        const std::size_t left = m_data->size() - m_cursor;
        const std::size_t n = std::min<std::size_t>(left, size);
        if (n && buffer) std::memcpy(buffer, m_data->data() + m_cursor, n);
        m_cursor += n;
        return static_cast<std::uint32_t>(n);
    }
    void Close() override {
        m_journal->Add(ResFileSystemBase::EventKind::Close, m_path);
        delete this;
    }

private:
    ~ResFile() = default;

    std::shared_ptr<ResFileSystemBase::Journal> m_journal;
    std::string m_path;
    ResFileSystemBase::Bytes m_data;
    std::size_t m_cursor = 0;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Copies as much as fits, always terminated, and reports whether all of it fit. For example, "abc"
// into 3 bytes leaves "ab" and returns false.
bool CopyOut(const std::string& text, char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return false;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n == text.size();
}

}  // namespace

ResFileSystemBase::ResFileSystemBase(std::vector<std::string> rootComponents)
    : m_rootParts(std::move(rootComponents)), m_journal(std::make_shared<Journal>()) {
    // Root parts {"data","res"} give "\data\res\"; no parts give an empty root.
    for (const std::string& p : m_rootParts) m_root += "\\" + p;
    if (!m_root.empty()) m_root += "\\";
}

ResFileSystemBase::~ResFileSystemBase() = default;

bool ResFileSystemBase::EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::string ResFileSystemBase::Lower(const std::string& s) { return win32::FoldPathCase(s); }

std::string ResFileSystemBase::JoinComponents(const std::vector<std::string>& parts) {
    std::size_t size = 0;
    for (const std::string& p : parts) size += p.size() + 1;
    std::string out;
    out.reserve(size);
    for (const std::string& p : parts) {
        if (!out.empty()) out += '\\';
        out += p;
    }
    return out;
}

std::string ResFileSystemBase::Relative(const char* path) const {
    if (!path) return {};
    const std::string_view text(path);
    // A path that starts at the top and passes through the root is taken below the root;
    // any other path is relative to the root already.
    bool throughRoot = IsSeparator(path[0]) && !m_rootParts.empty();
    std::size_t seen = 0;
    // Built in one string, one walk over the path: every file opened passes here.
    std::string out;
    out.reserve(text.size());
    win32::ForEachWindowsPathPart(text, [&](std::size_t at, std::size_t n) {
        const std::string_view part = text.substr(at, n);
        // Once one leading part differs from the root, throughRoot stays false. With root
        // {"data","res"}, "\data\res\maps\..\a.txt" yields "data", then "data\res", which is
        // cleared, then "maps", then "" after "..", and finally "a.txt". "\other\x" stays
        // "other\x".
        if (throughRoot && seen < m_rootParts.size()) throughRoot = win32::PathEqualsNoCase(part, m_rootParts[seen]);
        ++seen;
        if (part == "..") {
            // Back to where the last component starts (its bytes may hold a "\" of a
            // double-byte character, so the components are walked again).
            std::size_t last = 0;
            win32::ForEachWindowsPathPart(out, [&](std::size_t from, std::size_t) { last = from; });
            // last is where the final component starts, and the separator before it goes too.
            // "maps\sub" has last 5 and becomes "maps"; a single component leaves "".
            out.resize(last ? last - 1 : 0);
        } else if (part != ".") {
            if (!out.empty()) out += '\\';
            out.append(part);
        }
        if (throughRoot && seen == m_rootParts.size()) out.clear();
    });
    return out;
}

common::IResFile* ResFileSystemBase::OpenFile(const char* path, int flags) {
    const std::string asked = path ? path : "";
    const std::string relative = Relative(path);
    // A path that resolves to nothing, such as null, "." or exactly the root, fails without
    // calling Load.
    Bytes data = relative.empty() ? nullptr : Load(relative);
    if (!data) {
        m_journal->Add(EventKind::OpenFailed, asked);
        return nullptr;
    }
    // The journal keeps the path as the caller spelled it, not the resolved one. The returned file
    // is released by calling its Close.
    m_journal->Add(EventKind::Open, asked);
    return new ResFile(m_journal, asked, std::move(data));
}

// The root string, already ending in "\" when set, followed by the subclass's stored spelling of
// the relative path.
std::string ResFileSystemBase::FullPath(const char* name) {
    return m_root + Canonical(Relative(name));
}

bool ResFileSystemBase::MakeFullPath(const char* name, char* buffer, std::uint32_t size) {
    return CopyOut(FullPath(name), buffer, size);
}

bool ResFileSystemBase::ResolvePath(char* buffer, std::uint32_t size, const char* name) {
    return CopyOut(FullPath(name), buffer, size);
}

// Returns a copy taken under the lock, so callers can read it while files keep closing.
std::vector<ResFileSystemBase::Event> ResFileSystemBase::Events() const {
    std::lock_guard lock(m_journal->mutex);
    return m_journal->events;
}

int ResFileSystemBase::OpenFileCount() const {
    std::lock_guard lock(m_journal->mutex);
    return m_journal->openFiles;
}

void ResFileSystemBase::ClearEvents() {
    std::lock_guard lock(m_journal->mutex);
    m_journal->events.clear();
}

}  // namespace quor::host
