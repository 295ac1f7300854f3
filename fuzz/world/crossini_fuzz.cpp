// Shrub sections of any ini text: loading must never crash, read outside the text or write
// past the shared primitive, and what loads must be consistent: the instance count is
// "ArrayNum", the vertices four per quad, at most 2000. What loads is saved and loaded back:
// the batch keeps its counts, and two more round trips give the same text again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/world/MemoryHost.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/ReferenceHost.h"
#include "world/core/IniFile.h"
#include "world/core/InterfaceTable.h"
#include "world/scene/Module.h"
#include "world/fx/CrossTexture.h"

namespace {

// The host over a memory file system: each input is a file in memory, not on disk.
quor::host::MemoryFileSystem& Files() {
    static quor::host::MemoryFileSystem* files = [] {
        auto owned = std::make_unique<quor::host::MemoryFileSystem>();
        quor::host::MemoryFileSystem* raw = owned.get();
        auto* host = new quor::host::ReferenceHost(std::move(owned));
        host->log.SetMuted(true);
        quor::fuzz::KeepNoRecords(*host);
        host->PublishAll();
        GetIntf()->Initialize(&host->registry);
        quor::Interfaces().renderer = &host->renderer;
        return raw;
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

void CheckRoundTrip(const quor::world::CrossTexture& shrubs) {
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Files().AddFile("cross.ini", std::vector<std::uint8_t>(data, data + size));

    quor::IniFile ini("cross.ini");
    if (!ini.Load()) __builtin_trap();
    bool roundTripped = false;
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
        if (ok && shrubs.GetCrossNum() >= 1 && !roundTripped && count <= kRoundTripShrubs) {
            CheckRoundTrip(shrubs);
            roundTripped = true;
        }
        shrubs.Update(0.05f);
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
