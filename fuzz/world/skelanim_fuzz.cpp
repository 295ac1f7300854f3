// Feeds arbitrary bytes to the skeletal animation file reader. After a successful load every
// accessor is walked, every channel sampled at every key, and each animation played on a
// skeleton made from the record's bones. Nothing may crash, leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/world/MemoryHost.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/ReferenceHost.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/Memory.h"
#include "world/core/track/TransformKey.h"
#include "world/skeleton/SkelAnimState.h"
#include "world/skeleton/SkelAnimsData.h"
#include "world/skeleton/SkelAnimsDataMgr.h"

namespace {

// The lambda runs only on the first call, binding the memory host and setting speed 1, so every
// input shares one file system.
quor::host::MemoryFileSystem& Files() {
    static quor::host::MemoryFileSystem* files = [] {
        quor::host::MemoryFileSystem* raw = quor::fuzz::BindMemoryHostToTable();
        quor::FrameTimeControl::Instance().SetSpeed(1.0f);
        return raw;
    }();
    return *files;
}

// Calls every accessor over the ranges given by the data's own counts, so any record that loaded
// reaches each getter.
void Walk(const quor::SkelAnimsData& d) {
    quor::TransformKey key;
    for (std::uint16_t i = 0; i < d.GetAnimationCount(); ++i) {
        (void)d.GetPivotTrack(i);
        (void)d.IsLooping(i);
        (void)d.ScalesBones(i);
        (void)d.GetPartMask(i);
        (void)d.GetPivotBoneName(i);
        const std::uint16_t keys = d.GetKeyCount(i);
        for (std::uint16_t b = 0; b < d.GetBoneCount(i); ++b) {
            (void)d.GetBoneName(i, b);
            (void)d.IsChannelEuler(i, b);
            for (std::uint16_t k = 0; k < keys; ++k) {
                // Each key is sampled at two values of the fourth argument, 0 and 0.5.
                d.SampleChannel(i, b, k, 0.0f, key);
                d.SampleChannel(i, b, k, 0.5f, key);
            }
        }
        float f = 0;
        (void)d.FindKeyForward(i, float(d.GetLength(i) * 0.5), 0, &f);
        (void)d.FindKeyBackward(i, float(d.GetLength(i) * 0.5), 0, &f);
        (void)d.GetKeyTimeAt(i, 1.0f);
        for (std::uint16_t k = 0; k < keys; ++k) {
            (void)d.GetEvent(i, k);
            (void)d.FindMorphSegment(i, k, true);
            (void)d.FindMorphSegment(i, k, false);
        }
        // Indices 0 to 19 are asked whatever the data holds, so marker getters also see indices
        // past the end.
        for (std::uint32_t p = 0; p < 20; ++p) {
            (void)d.GetMorphMarkerKey(i, p);
            (void)d.GetMorphMarkerTime(i, p);
            (void)d.GetMorphMarkerLabel(i, p);
        }
        // j runs to the count inclusive, so each transition lookup also gets one target past the
        // last animation.
        for (std::uint16_t j = 0; j <= d.GetAnimationCount(); ++j) {
            std::uint16_t type;
            float time;
            std::uint8_t enabled;
            (void)d.GetTransition(i, j, &type, &time, &enabled);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quor::host::MemoryFileSystem& files = Files();
    {
        // The bytes are first read directly into a local record, destroyed at the block's end
        // before the file system path runs.
        quor::SkelAnimsData d;
        if (d.LoadImage(data, size, "fuzz.san", "Bone1")) Walk(d);
    }
    // The same bytes go into the file system under the name the state attaches next.
    files.AddFile("fuzz.san", std::vector<std::uint8_t>(data, data + size));
    // Play each animation on a chain skeleton named after its record's bones.
    auto state = std::unique_ptr<quor::SkelAnimState>(quor::NewObject<quor::SkelAnimState>());
    if (state->AttachAnimationFile("fuzz.san", 0x30000, 0, "Bone1") == 1) {
        const quor::SkelAnimsData* d = state->Data(0);
        const std::uint16_t bones = d->GetAnimationCount() ? std::min<std::uint16_t>(d->GetBoneCount(0), 255) : 0;
        if (bones) {
            std::vector<char> names(std::size_t(bones) * 32, 0);
            std::vector<std::uint8_t> parents(bones);
            for (std::uint16_t b = 0; b < bones; ++b) {
                // Each name takes a 32-byte slot, and its last byte stays zero.
                if (const char* n = d->GetBoneName(0, b)) std::memcpy(&names[std::size_t(b) * 32], n, 31);
                // Bones form a chain: three bones get parents 255, 0 and 1.
                parents[b] = b == 0 ? 255 : std::uint8_t(b - 1);
            }
            state->SetSkeleton(parents.data(), names.data(), bones);
            // At most 8 animations are played, each with mode a % 5, for four frames. Their events
            // are then drained so the queue does not carry over.
            for (int a = 0; a < state->GetAnimationCount() && a < 8; ++a) {
                state->PlaySkeletalAnimation(std::uint16_t(a), 50.0f, std::uint32_t(a % 5), -1.0f, 1, 1.0f);
                for (int frame = 0; frame < 4; ++frame) state->UpdateSkeletalAnimation(true);
                while (state->PopEvent()) {
                }
            }
        }
    }
    state.reset();
    // The cache is emptied so the next input, under the same name, is read anew.
    quor::SkelAnimsDataMgr::GetInstance().Clear();
    // The file system journals every open (the file and its ".ags" companion).
    quor::fuzz::EndInput();
    return 0;
}
