// Ini files of any bytes: loading must never crash or read outside the file, every key must be
// found by its name, and what loads must save and load back as the same sections and pairs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "world/core/IniFile.h"
#include "world/core/InterfaceTable.h"

namespace {

// Every input and its saved text are files in memory: a file written, closed and read back
// per input costs far more than the parse. The reader needs the host's file system alone, and
// this target links nothing more: libFuzzer scans and clears the coverage counters of all the
// code a target links after every input, which for the whole module cost as much as a parse.
quor::host::MemoryFileSystem& Files() {
    static quor::host::MemoryFileSystem* files = [] {
        auto* memory = new quor::host::MemoryFileSystem();
        quor::Interfaces().resFileSystem = memory;
        return memory;
    }();
    return *files;
}

// What one input may cost in lookups, as a host holds a frame to its time: the first pairs of
// each section. From the 16th name on a section's lookups go through its table; past this many
// they repeat the same steps, and the fuzzer soon favours files of hundreds of pairs.
constexpr std::size_t kLookedUpPairs = 64;

bool HasZero(const std::string& s) { return s.find('\0') != std::string::npos; }

// Saving writes each pair as "key=value" under its "[name]" (the unnamed section's pairs first,
// bare); a load trims what it reads and keeps pairs in order, so the sections read back are
// the same, name for name and pair for pair.
bool SameSections(const quor::IniFile& a, const quor::IniFile& b) {
    const auto& as = a.Sections();
    const auto& bs = b.Sections();
    if (as.size() != bs.size()) return false;
    for (std::size_t i = 0; i < as.size(); ++i) {
        if (as[i].name != bs[i].name || as[i].pairs.size() != bs[i].pairs.size()) return false;
        for (std::size_t j = 0; j < as[i].pairs.size(); ++j) {
            const auto& p = as[i].pairs[j];
            const auto& q = bs[i].pairs[j];
            if (p.key != q.key || p.value != q.value) return false;
        }
    }
    return true;
}

}  // namespace

// What one input may be, as a host's own ini files are: every path of the reader shows within
// half a kilobyte (a section's table starts at its 16th name, and the seeds reach it in 492
// bytes), and an input costs in proportion to its bytes (two parses, the lookups, the saved
// text), so a campaign of 4 KB inputs runs at a fraction of the speed for no new path.
extern "C" const char* QuorFuzzTargetFlag() { return "-max_len=512"; }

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
        std::size_t n = 0;
        for (const auto& pair : section.pairs) {
            zeroByte = zeroByte || HasZero(pair.key) || HasZero(pair.value);
            if (HasZero(section.name) || HasZero(pair.key) || n == kLookedUpPairs) continue;
            const char* name = section.name.c_str();
            const char* key = pair.key.c_str();
            // Every key is found. Each value is read as a number too, as an int and a float by
            // turns: a getter's lookup costs as much as the parse of the pair, and a key seen by
            // all of them tells no more than by one.
            const char* value = ini.GetString(name, key, nullptr);
            if (!value) __builtin_trap();
            if (n == 0 && !ini.HasKey(name, key)) __builtin_trap();
            if (n++ % 2 == 0) (void)ini.GetInt(name, key, 0);
            else (void)ini.GetFloat(name, key, 0.0f);
        }
    }
    if (zeroByte) {
        files.ClearEvents();
        return 0;
    }

    // What Save would write, read back as the file.
    files.AddFile("fuzz.ini", ini.Text());
    quor::IniFile back("fuzz.ini");
    if (!back.Load()) __builtin_trap();
    if (!SameSections(ini, back)) __builtin_trap();
    files.ClearEvents();
    return 0;
}
