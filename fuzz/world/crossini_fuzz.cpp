// Shrub sections of any ini text: loading must never crash, read outside the text or write
// past the shared primitive, and what loads must be consistent: the instance count is
// "ArrayNum", the vertices four per quad, at most 2000. Each batch is drawn as a scene draws it
// (every other one as a counted draw). What loads is saved and loaded back: the batch keeps its
// counts, and two more round trips give the same text again, and its bounds hold every shrub
// (for a share of the inputs, by their hash).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/world/InputShare.h"
#include "fuzz/world/MemoryHost.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/ReferenceHost.h"
#include "world/core/IniFile.h"
#include "world/core/InterfaceTable.h"
#include "world/fx/CrossTexture.h"

namespace {

// The host over a memory file system: each input is a file in memory, not on disk. The
// batches read through the interface table alone (the module's entry would link the whole world
// in), and draw through the host's renderer.
quor::host::MemoryFileSystem& Files() {
    static quor::host::MemoryFileSystem* files = [] {
        quor::host::MemoryFileSystem* made = quor::fuzz::BindMemoryHostToTable();
        quor::Interfaces().renderer = &quor::fuzz::g_host->renderer;
        return made;
    }();
    return *files;
}

// The batch saved under one section, as the text an ini file of it holds.
std::string Saved(const quor::world::CrossTexture& shrubs) {
    quor::IniFile ini("saved.ini");
    shrubs.SaveIni(ini, "Shrubs");
    return ini.Text();
}

// The batch of an ini text's one section; false when it does not load.
bool LoadSaved(const std::string& text, quor::world::CrossTexture& shrubs) {
    Files().AddFile("round.ini", text);
    quor::IniFile ini("round.ini");
    return ini.Load() && shrubs.LoadIni(ini, "Shrubs");
}

// What one input may round-trip, as a host holds a frame to its time: one batch of at most 16
// shrubs. A round trip is seven passes over the batch (four saves, three loads, each shrub a key
// and nine numbers of text, each load the file and the texture opened again); the fuzzer soon
// favours batches of hundreds and inputs of many sections, and a round trip past the first only
// repeats the same steps. Every section still loads, updates and draws.
constexpr int kRoundTripShrubs = 16;
// The round trip costs more than the rest of an input together (saving builds every key and
// number as text, each load parses it again and opens the texture): it runs for one input in
// this many, chosen by a hash of the whole input, which the fuzzer keeps and mutates when it
// finds a new path there.
constexpr std::uint32_t kRoundTripShare = 8;

void CheckRoundTrip(const quor::world::CrossTexture& shrubs) {
    // The bounds hold every shrub's foot and top, its half width to each side (a shrub of a
    // number beyond a float's range is held by none and compares as held).
    float low[3], high[3];
    shrubs.GetBounds(low, high);
    for (const quor::world::CrossInstance& i : shrubs.GetInstances()) {
        if (i.x - i.halfWidth < low[0] || i.x + i.halfWidth > high[0] || i.y < low[1] || i.y + i.height > high[1] ||
            i.z - i.halfWidth < low[2] || i.z + i.halfWidth > high[2])
            __builtin_trap();
    }
    const std::string text = Saved(shrubs);
    quor::world::CrossTexture back;
    if (!LoadSaved(text, back)) __builtin_trap();
    if (back.GetArrayNum() != shrubs.GetArrayNum() || back.GetCrossNum() != shrubs.GetCrossNum() ||
        back.GetWave() != shrubs.GetWave())
        __builtin_trap();
    // The list runs last record first, so a save writes the shrubs in the reverse order of
    // the file they came from, and a name cut at a zero byte reads back trimmed: from the
    // first saved text on, two round trips give the same text again (as does a number beyond
    // a float's range, which loads as infinity and saves as text that reads 0).
    const std::string first = Saved(back);
    quor::world::CrossTexture again, third;
    if (!LoadSaved(first, again) || !LoadSaved(Saved(again), third)) __builtin_trap();
    if (Saved(third) != first) __builtin_trap();
}

}  // namespace

// What one input may be: every path of a batch needs a section of its ten keys and a record or
// sixteen (the round trip's most), well within a kilobyte, and an input costs in proportion to
// its sections and records: a campaign that grows its inputs to 4 KB runs its last minutes at a
// third of its first minutes' speed.
extern "C" const char* QuorFuzzTargetFlag() { return "-max_len=1024"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Files().AddFile("cross.ini", std::vector<std::uint8_t>(data, data + size));

    quor::IniFile ini("cross.ini");
    if (!ini.Load()) __builtin_trap();
    bool roundTripDue = quor::fuzz::InShare(data, size, kRoundTripShare);
    bool counted = false;
    for (const auto& section : ini.Sections()) {
        quor::world::CrossTexture shrubs;
        const bool ok = shrubs.LoadIni(ini, section.name.c_str());
        const int count = shrubs.GetArrayNum();
        if (int(shrubs.GetInstances().size()) != count) __builtin_trap();
        if (shrubs.GetVertexCount() != count * shrubs.GetCrossNum() * 4) __builtin_trap();
        if (shrubs.GetVertexCount() > quor::world::CrossTexture::kMaxVertices) __builtin_trap();
        if (!ok && count != 0) __builtin_trap();
        // A section without "ArrayNum" loads whatever its "CrossNum"; saved, it has both, and
        // a count of quads below 1 is then refused.
        if (ok && shrubs.GetCrossNum() >= 1 && roundTripDue && count <= kRoundTripShrubs) {
            CheckRoundTrip(shrubs);
            roundTripDue = false;
        }
        // A scene draws the batches it was told to count with DrawCount: every other one here.
        shrubs.SetCountedDraw(counted);
        counted = !counted;
        shrubs.Update(0.05f);
        if (shrubs.GetCountedDraw())
            shrubs.DrawCount();
        else
            shrubs.Draw();
        auto* p = static_cast<quor::host::RecordingPrimitive*>(quor::world::CrossTexture::SharedPrimitive());
        if (p && p->badWrites) __builtin_trap();
    }
    // The shared primitive lives on and records its calls: none from here on, and each input
    // starts afresh.
    if (auto* p = static_cast<quor::host::RecordingPrimitive*>(quor::world::CrossTexture::SharedPrimitive())) {
        p->record = false;
        std::vector<std::string>().swap(p->calls);
        std::vector<quor::host::PrimitiveDraw>().swap(p->draws);
    }
    quor::fuzz::EndInput();
    return 0;
}
