// Seeds of bsp_fuzz: one compiled room with a ramp in every section layout, each behind the
// version byte that picks its layout and followed by a ray, a swept sphere and two swept
// capsules (one filtered, with the owner test). Every seed must load, or the corpus step fails.
#include <cstdio>
#include <string>

#include "fuzz/Seeds.h"
#include "tests/support/world/BspFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "world/core/BSPTree.h"

namespace {

// The queries bsp_fuzz reads after the section: a kind byte, start, movement, radius, filter
// value, the mask when the kind has 8, then the slope (sphere) or height and slope (capsule).
std::vector<std::uint8_t> Queries() {
    quor::test::ByteWriter w;
    auto common = [&](std::uint8_t kind, quor::Vec3 start, quor::Vec3 move, float radius) {
        w.U8(kind);
        for (float f : {start.x, start.y, start.z, move.x, move.y, move.z, radius}) w.F32(f);
        w.U32(0);
        if (kind & 8) w.U32(0);
    };
    common(0, {0.5f, 20.0f, 0.25f}, {0.1f, -40.0f, 0.2f}, 0.0f);
    common(1, {0.0f, 2.0f, 0.0f}, {10.0f, -3.0f, 0.0f}, 0.5f);
    w.F32(45.0f);
    common(2, {0.5f, 2.0f, 0.25f}, {3.0f, -4.0f, 1.0f}, 0.5f);
    w.F32(1.5f);
    w.F32(45.0f);
    common(26, {-2.0f, 1.0f, 0.0f}, {9.0f, 0.0f, 0.5f}, 0.4f);
    w.F32(1.0f);
    w.F32(30.0f);
    return w.bytes;
}

}  // namespace

bool WriteSeeds() {
    using quor::Vec3;
    const float h = 5.0f;
    std::vector<quor::world::BspPolygon> polys;
    const Vec3 floor[4] = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};
    const Vec3 wall[4] = {{h, 0, -h}, {h, 0, h}, {h, h, h}, {h, h, -h}};
    const Vec3 ramp[3] = {{0, 0, -1}, {0, 0, 1}, {3, 2, 0}};
    polys.push_back(quor::test::MakeBspPolygon(floor, true, 1));
    polys.push_back(quor::test::MakeBspPolygon(wall, true, 2));
    polys.push_back(quor::test::MakeBspPolygon(ramp, false, 3));
    const quor::test::BspTreeDesc tree = quor::test::CompileBsp(polys, 1);
    const std::uint32_t versions[] = {0x10002, 0x10003, 0x10005, 0x10006, 0x10007, 0x10021, 0x10022, 0x10025};
    bool allLoad = true;
    for (std::uint8_t i = 0; i < 8; ++i) {
        std::vector<std::uint8_t> bytes{i};
        const std::vector<std::uint8_t> section = quor::test::WriteBspSection(tree, versions[i]);
        bytes.insert(bytes.end(), section.begin(), section.end());
        quor::world::BSPTree check;
        if (check.Read(section.data(), section.size(), versions[i]) != section.size()) {
            std::fprintf(stderr, "bsp seed %u does not load\n", unsigned(i));
            allLoad = false;
        }
        const std::vector<std::uint8_t> queries = Queries();
        bytes.insert(bytes.end(), queries.begin(), queries.end());
        quor::seeds::Seed("layout" + std::to_string(i) + ".bin", bytes);
    }
    return allLoad;
}
