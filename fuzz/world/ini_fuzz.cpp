// Ini files of any bytes: loading must never crash or read outside the file, and what
// loads must save and load back: every key is found again with its value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/world/MemoryHost.h"
#include "platform/host/MemoryFileSystem.h"
#include "world/core/IniFile.h"

namespace {

// Every input and its saved text are files in memory: a file written, closed and read back
// per input costs far more than the parse.
quor::host::MemoryFileSystem& Files() {
    static quor::host::MemoryFileSystem* files = quor::fuzz::BindMemoryHost();
    return *files;
}

bool HasZero(const std::string& s) { return s.find('\0') != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quor::host::MemoryFileSystem& files = Files();
    files.AddFile("fuzz.ini", std::vector<std::uint8_t>(data, data + size));

    quor::IniFile ini("fuzz.ini");
    if (!ini.Load()) __builtin_trap();
    // Text files cannot carry a zero byte in a name or value: "%s" ends the text there (and a cut
    // value may end in blanks the next load trims). Such input has no round trip to check.
    bool zeroByte = false;
    for (const auto& section : ini.Sections()) {
        zeroByte = zeroByte || HasZero(section.name);
        for (const auto& pair : section.pairs) {
            zeroByte = zeroByte || HasZero(pair.key) || HasZero(pair.value);
            if (HasZero(section.name) || HasZero(pair.key)) continue;
            if (!ini.HasKey(section.name.c_str(), pair.key.c_str())) __builtin_trap();
            (void)ini.GetFloat(section.name.c_str(), pair.key.c_str(), 0.0f);
            (void)ini.GetInt(section.name.c_str(), pair.key.c_str(), 0);
        }
    }
    if (zeroByte) {
        quor::fuzz::EndInput();
        return 0;
    }

    // What Save would write, read back as the file.
    files.AddFile("fuzz.ini", ini.Text());
    quor::IniFile back("fuzz.ini");
    if (!back.Load()) __builtin_trap();
    for (const auto& section : ini.Sections()) {
        for (const auto& pair : section.pairs) {
            const char* before = ini.GetString(section.name.c_str(), pair.key.c_str(), nullptr);
            const char* after = back.GetString(section.name.c_str(), pair.key.c_str(), nullptr);
            if (!before || !after) __builtin_trap();
            if (std::string(after) != std::string(before)) __builtin_trap();
        }
    }
    quor::fuzz::EndInput();
    return 0;
}
