// Seeds of track_fuzz: the sample track files (a first-version file, three channels, a mix of
// Euler, single-value and per-key channels), so the fuzzer starts from inputs that reach every
// channel layout, and a template of each track kind with its binding, its kind last. Every file
// seed must load, or the corpus step fails.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/Seeds.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/TrackFileWriter.h"
#include "world/core/track/TrackData.h"

namespace {

using quor::test::ByteWriter;

void F32s(ByteWriter& w, std::initializer_list<float> fs) {
    for (float f : fs) w.F32(f);
}

// The binding track_fuzz reads after a template: channels and flags, blend, start time.
void Binding(ByteWriter& w, std::uint8_t bind) {
    w.U8(bind);
    w.F32(200.0f);
    w.F32(0.0f);
}

// Templates in the order of track_fuzz's kinds: translate, rotate, scale, line, circle, boxed
// curve, sampled.
std::vector<std::uint8_t> Template(std::uint8_t kind) {
    ByteWriter w;
    switch (kind) {
    case 1:
    case 4:  // rotate, circle
        w.U8(1);
        F32s(w, {0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 270, 1000, 0});
        w.U32(0);
        w.U8(kind == 4 ? 0 : 1);
        w.F32(kind == 4 ? 5.0f : 0.0f);
        w.U8(kind == 4);
        w.F32(15.0f);
        break;
    case 5:  // boxed curve
        F32s(w, {4, 2, 4, 3});
        break;
    case 6:  // sampled: three keys of every channel
        w.U8(1);
        w.U8(0);
        w.U8(1);
        w.U8(0);
        w.U8(3);
        w.U8(7);
        F32s(w, {0, 500, 1000});
        F32s(w, {0, 0, 0, 5, 0, 0, 5, 5, 0});
        F32s(w, {0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 1, 0, 0});
        F32s(w, {1, 1, 1, 2, 2, 2, 1, 1, 1});
        break;
    default:  // translate, scale, line
        w.U8(1);
        F32s(w, {0, 0, 0, 10, kind == 2 ? 3.0f : 0.0f, 0, 1000, 0});
        w.U32(kind == 3 ? 1 : 0);
        w.U8(1);
        F32s(w, {0, 5, 0, 10, 5, 0});
        w.U8(0);
        w.U8(kind == 3);
        break;
    }
    Binding(w, std::uint8_t(kind * 9 + 2));
    w.U8(kind);
    return w.bytes;
}

}  // namespace

bool WriteSeeds() {
    bool allLoad = true;
    for (const auto& [name, desc] : quor::test::SampleTrackFiles()) {
        const std::vector<std::uint8_t> bytes = quor::test::WriteTrackFile(desc);
        quor::TrackData data;
        if (!data.LoadFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
            std::fprintf(stderr, "track seed %s does not load\n", name.c_str());
            allLoad = false;
        }
        quor::seeds::Seed(name + ".trk", bytes);
    }
    for (std::uint8_t kind = 0; kind < 7; ++kind)
        quor::seeds::Seed("template" + std::to_string(kind) + ".bin", Template(kind));
    return allLoad;
}
