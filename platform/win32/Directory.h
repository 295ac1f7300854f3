#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Types.h"

namespace quor::win32 {

// As the Win32 call: copies the current directory with its terminator and returns its
// length; when the buffer is too small, returns the size needed (terminator included)
// and leaves the buffer alone. 0 on failure.
DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer);

// Tests point the current directory somewhere else without chdir; empty restores it.
void SetCurrentDirectoryOverride(const std::string& directory);

// Names in data files are in a double-byte code page (GBK): a byte from 0x81 to 0xFE leads a
// two-byte character whose second byte may be "\" or an ASCII letter. Path splitting and case
// folding step over that second byte.
constexpr bool IsDbcsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// ASCII letters folded to lower case; the bytes of double-byte characters are kept as they are.
std::string FoldPathCase(std::string_view name);
// Whether two names are the same file name: equal after FoldPathCase.
bool PathEqualsNoCase(std::string_view a, std::string_view b);

// The components of a path written for Windows: "\" and "/" both separate, and empty
// components (repeated or trailing separators) are dropped. The second byte of a
// double-byte character never separates.
std::vector<std::string> SplitWindowsPath(std::string_view path);

// What each byte is to a path: 0 part of a name, 1 a separator, 2 the lead byte of a
// double-byte character. One lookup a byte (a plain array: no call in an unoptimised
// build), since every file opened is walked this way.
struct PathByteKinds {
    std::uint8_t of[256];
};
inline constexpr PathByteKinds kPathByteKinds = [] {
    PathByteKinds kinds{};
    for (int c = 0; c < 256; ++c) kinds.of[c] = IsDbcsLeadByte(static_cast<unsigned char>(c)) ? 2 : 0;
    kinds.of[std::size_t('/')] = kinds.of[std::size_t('\\')] = 1;
    return kinds;
}();

// Calls part(start, length) for each component of path, in order, as SplitWindowsPath cuts
// them, without copying any.
template <class Part>
void ForEachWindowsPathPart(std::string_view path, Part part) {
    const std::size_t size = path.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t kind = kPathByteKinds.of[static_cast<unsigned char>(path[i])];
        if (kind == 0) continue;
        if (kind == 2) {
            if (i + 1 < size) ++i;  // a trail byte is never a separator
            continue;
        }
        if (i > start) part(start, i - start);
        start = i + 1;
    }
    if (size > start) part(start, size - start);
}

// Turns a path written for Windows ("\" or "/" separators, any ASCII case) into a path
// of this file system: separators become "/", repeated ones collapse, and each existing
// component is matched ASCII-case-insensitively against the directory that holds it.
// Components that do not exist are kept as written.
std::string ToHostPath(const std::string& windowsPath);

// Where drive paths ("d:\\name", "d://name", any letter) resolve: the rest of the path is
// taken under this host directory. Empty (the default): drive paths are kept as written.
void SetDriveDirectory(const std::string& directory);

}  // namespace quor::win32
