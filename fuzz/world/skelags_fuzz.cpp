// Feeds arbitrary text to the ".ags" companion reader over a small animation file, then plays
// every group it found. Nothing may crash, leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/world/MemoryHost.h"
#include "platform/host/IUtils.h"
#include "platform/host/IXmlNode.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/ReferenceHost.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Memory.h"
#include "world/skeleton/SkelAnimState.h"
#include "world/skeleton/SkelAnimsData.h"
#include "world/skeleton/SkelAnimsDataMgr.h"

namespace {

// Three clips "walk", "run", "idle" on two bones, written here so the target needs no files.
std::vector<std::uint8_t> Clips() {
    std::vector<std::uint8_t> b;
    auto u8 = [&](std::uint8_t v) { b.push_back(v); };
    auto u16 = [&](std::uint16_t v) { u8(std::uint8_t(v)); u8(std::uint8_t(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(std::uint16_t(v)); u16(std::uint16_t(v >> 16)); };
    auto f32 = [&](float f) { std::uint32_t v; std::memcpy(&v, &f, 4); u32(v); };
    auto fixed = [&](const char* s) { for (std::size_t i = 0; i < 32; ++i) u8(i < std::strlen(s) ? std::uint8_t(s[i]) : 0); };
    u32(0x53494752);
    u32(0x40003);
    u8(0);
    u16(3);
    const char* names[3] = {"walk", "run", "idle"};
    for (int a = 0; a < 3; ++a) {
        fixed(names[a]);
        fixed("");
        u8(1);
        u8(0);
        u16(7);
        u32(0);
        u16(3);
        for (int k = 0; k < 3; ++k) f32(100.0f * float(k));
        u16(2);
        fixed("Bone0");
        fixed("Bone1");
        for (int c = 0; c < 2; ++c) {
            u8(1); u8(0); u8(0); u8(0);
            for (int k = 0; k < 3; ++k) { f32(float(k)); f32(0); f32(float(a)); }
            f32(0); f32(0); f32(0); f32(1);
            f32(1); f32(1); f32(1);
        }
        u8(0);
        u16(0);
    }
    return b;
}

// The animation file is loaded once, through the cache, and held for the whole run: only its
// companion is the input, read anew from the file system each time into the held data.
struct Held {
    quor::host::MemoryFileSystem* files;
    quor::SkelAnimsData* clips;
};

const Held& Hold() {
    static const Held held = [] {
        quor::host::MemoryFileSystem* files = quor::fuzz::BindMemoryHostToTable();
        files->AddFile("clips.san", Clips());
        quor::SkelAnimsData* clips = quor::SkelAnimsDataMgr::GetInstance().GetOrLoad("clips.san", nullptr);
        if (!clips || clips->GetAnimationCount() != 3) std::abort();
        return Held{files, clips};
    }();
    return held;
}

constexpr std::size_t kMaxPlayedMembers = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Held& held = Hold();
    if (size > 0xFFFFFFu) return 0;
    held.files->AddFile("clips.ags", std::vector<std::uint8_t>(data, data + size));
    held.clips->LoadCompanion(held.clips->Name().c_str());
    auto state = std::unique_ptr<quor::SkelAnimState>(quor::NewObject<quor::SkelAnimState>());
    const std::uint8_t parents[2] = {255, 0};
    char names[64] = "Bone0";
    std::memcpy(names + 32, "Bone1", 6);
    state->SetSkeleton(parents, names, 2);
    // By name, as a mesh attaches it: the cache answers with the held data.
    if (state->AttachAnimationFile("clips.san", 0x30000, 0, nullptr) == 1) {
        const quor::SkelAnimsData* d = state->Data(0);
        if (d != held.clips) std::abort();
        state->PlaySkeletalAnimation(0, -1.0f, 16, -1.0f, 1, 1.0f);
        // Groups play until their members reach what a model plays in a frame or so: a group
        // of thousands of members repeats the work of one of a few.
        std::size_t members = 0;
        for (std::size_t g = 0; g < d->groups.size() && g < 16; ++g) {
            members += d->groups[g].members.size();
            if (members > kMaxPlayedMembers) break;
            state->PlayAnimationGroup(std::uint16_t(g), 100.0f, 3, 1.0f);
            for (int frame = 0; frame < 3; ++frame) state->UpdateSkeletalAnimation(true);
        }
        // Each group and sequence is found by its name: at its index, or an earlier one of the
        // same name.
        for (std::size_t g = 0; g < d->groups.size() && g < 16; ++g) {
            const std::int16_t found = d->FindGroup(d->groups[g].name);
            if (found < 0 || std::size_t(found) > g ||
                std::strncmp(d->groups[std::size_t(found)].name, d->groups[g].name, 32) != 0)
                std::abort();
        }
        for (std::uint16_t s = 0; s < d->GetSequenceCount() && s < 16; ++s) {
            const std::int16_t found = d->FindSequence(d->GetSequence(s)->name);
            if (found < 0 || found > s || std::strncmp(d->GetSequence(std::uint16_t(found))->name,
                                                       d->GetSequence(s)->name, 32) != 0)
                std::abort();
            for (std::uint16_t j = 0; j < d->GetSequenceItemCount(s); ++j) (void)d->GetSequenceItem(s, j);
        }
        (void)d->FindSequence("walk");
    }
    state.reset();
    // The file system journals every open; without this it grows with each input.
    quor::fuzz::EndInput();
    return 0;
}
