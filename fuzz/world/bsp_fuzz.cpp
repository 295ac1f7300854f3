// Feeds arbitrary bytes to the collision tree's section reader: the first byte picks the file
// version, the rest is the section. The bytes after what the reader took are the queries a host
// makes of what loaded: rays, swept spheres and swept capsules from where it says, with its
// filters, each followed by every hit getter. Nothing may crash, loop, leak or read out of
// bounds; a query that reports a hit leaves its contacts, and the contacts stay within three.
#include <cstddef>
#include <cstdint>

#include "fuzz/world/ByteCursor.h"
#include "fuzz/world/MemoryHost.h"
#include "world/core/BSPTree.h"

namespace {

constexpr std::uint32_t kVersions[] = {0x10002, 0x10003, 0x10005, 0x10006, 0x10007, 0x10021, 0x10022, 0x10025};
// A host makes a handful of queries of one tree a frame.
constexpr int kMaxQueries = 8;

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

using Cursor = quor::fuzz::ByteCursor;

void ReadHits(quor::world::BSPTree& tree) {
    if (const quor::world::BspContacts* hits = tree.GetHitInfo()) Require(hits->count >= 1 && hits->count <= 3);
    (void)tree.GetSlideVector();
    for (int slot = -1; slot <= 3; ++slot) {
        (void)tree.GetHitUserValue(slot);
        (void)tree.GetHitNormal(slot);
    }
    (void)tree.GetNearestHitVertex();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool bound = (quor::fuzz::BindMemoryHostToTable(), true);
    (void)bound;
    if (size < 1) return 0;
    const std::uint32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    quor::world::BSPTree tree;
    const std::size_t used = tree.Read(data + 1, size - 1, version);
    if (used > size - 1) __builtin_trap();
    if (used == 0 && tree.HasTree()) __builtin_trap();
    if (!tree.HasTree()) return 0;
    Cursor in{data + 1 + used, data + size};
    for (int q = 0; q < kMaxQueries && !in.Empty(); ++q) {
        const std::uint8_t kind = in.U8();
        const quor::Vec3 start = in.V3();
        const quor::Vec3 movement = in.V3();
        const float radius = in.F32();
        const std::uint32_t filterValue = in.U32();
        const std::uint32_t filterMask = kind & 8 ? in.U32() : 0;
        const bool ownerTest = (kind & 16) != 0;
        quor::Vec3 end;
        switch (kind % 3) {
        case 0: {
            float t = -1.0f;
            if (tree.RayCast(quor::Ray{start, movement}, &t, filterValue, filterMask, ownerTest))
                Require(tree.GetHitInfo() != nullptr);
            break;
        }
        case 1: {
            const float slope = in.F32();
            tree.SweepSphere(end, start, movement, radius, slope, filterValue, filterMask, ownerTest);
            break;
        }
        default: {
            const float height = in.F32();
            const float slope = in.F32();
            tree.SweepCapsule(end, start, movement, radius, height, slope, filterValue, filterMask, ownerTest);
            break;
        }
        }
        ReadHits(tree);
    }
    return 0;
}
