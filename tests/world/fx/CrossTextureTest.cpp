/*
 * Tests crosses of textured quads, one cross per shrub record. It checks: the vertices Init builds
 * against a plain geometric model, colour packing, the sway rebuilt by Update and copied out by
 * Draw, phase reduction, and saving to and loading from an ini section in any locale. It also
 * covers refusing counts beyond the shared primitive's 2000 vertices, and the lifetime of the
 * shared primitive, effect and texture. Records are kept newest first, so vertex block and
 * instance 0 belong to the last record given.
 */
#include "world/fx/CrossTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "tests/support/world/CommaLocale.h"
#include "tests/support/world/fx/VegetationHost.h"
#include "world/core/IniFile.h"

namespace quor::world {
namespace {

constexpr double kPi = 3.14159265358979323846;

// x, y, z, r, g, b, a, half width, height per shrub.
std::vector<float> Records(int count) {
    // Worked example for record i = 1: position (10, 2, -3), colour (1, 0.5, 0, 2), half width 3,
    // height 6.
    std::vector<float> r;
    for (int i = 0; i < count; ++i)
        for (float f : {10.0f * i, 1.0f + i, -3.0f * i, 1.0f, 0.5f, 0.0f, 2.0f, 2.0f + i, 5.0f + i}) r.push_back(f);
    return r;
}

// The plain model of a cross: quad k of n turned k x 180 / n degrees about y, corner
// (-w, h), (w, h), (-w, 0), (w, 0) going to (x + c cos a, y + v, z - c sin a).
void ExpectCross(const CrossTexture& t, const std::vector<float>& records, int n) {
    const int count = int(records.size() / 9);
    // Each record gives n quads of 4 corners.
    ASSERT_EQ(t.GetVertexCount(), n * count * 4);
    const std::vector<CrossVertex>& v = t.Vertices();
    for (int s = 0; s < count; ++s) {
        // Newest first: vertex block s belongs to record count - 1 - s.
        const float* r = &records[std::size_t(count - 1 - s) * 9];
        for (int k = 0; k < n; ++k) {
            // Quad k is turned k x pi / n: n = 2 gives 0 and 90 degrees, n = 3 gives 0, 60 and 120
            // degrees.
            const double a = k * kPi / n;
            const double corner[4][2] = {{-r[7], r[8]}, {r[7], r[8]}, {-r[7], 0}, {r[7], 0}};
            for (int c = 0; c < 4; ++c) {
                // Vertex index (s x n + k) x 4 + c: shrub block, then quad, then corner.
                const CrossVertex& got = v[std::size_t((s * n + k) * 4 + c)];
                EXPECT_NEAR(got.x, r[0] + corner[c][0] * std::cos(a), 1e-4) << s << k << c;
                EXPECT_NEAR(got.y, r[1] + corner[c][1], 1e-4);
                EXPECT_NEAR(got.z, r[2] - corner[c][0] * std::sin(a), 1e-4);
                // Corners 0 and 1 are the top, at v = 0, and corners 2 and 3 the foot, at v = 1; u
                // alternates 0, 1.
                EXPECT_EQ(got.u, float(c % 2));
                EXPECT_EQ(got.v, float(c / 2));
                // Red 1 gives FF, green 0.5 gives 127.5, which rounds to 80, blue 0 gives 00, and
                // alpha 2 clamps to FF.
                EXPECT_EQ(got.colour, 0xFFFF8000u);
            }
        }
    }
}

TEST(CrossTexture, CrossesOfTwoAndThreeQuadsMatchThePlainModel) {
    test::VegetationHost host;
    for (int n : {2, 3}) {
        CrossTexture t;
        const std::vector<float> records = Records(3);
        // Init returns 0 on success.
        ASSERT_EQ(t.Init(n, records.data(), 3), 0);
        ExpectCross(t, records, n);
        float lo[3], hi[3];
        t.GetBounds(lo, hi);
        EXPECT_FLOAT_EQ(lo[0], -2.0f);  // x - w over the shrubs
        EXPECT_FLOAT_EQ(hi[0], 24.0f);
        EXPECT_FLOAT_EQ(lo[1], 1.0f);
        EXPECT_FLOAT_EQ(hi[1], 10.0f);  // y + h
        // z spans -6 - 4 to 0 + 2. The half width is applied on z as well as on x, since the quads
        // turn about y.
        EXPECT_FLOAT_EQ(lo[2], -10.0f);
        EXPECT_FLOAT_EQ(hi[2], 2.0f);
        // Copied into the shared primitive by the batch's draw, as built (a build may run on a
        // loader thread, so only the drawing thread writes the shared primitive).
        auto* p = static_cast<host::RecordingPrimitive*>(CrossTexture::SharedPrimitive());
        ASSERT_NE(p, nullptr);
        t.Draw();
        ASSERT_GE(p->vertices.size(), t.Vertices().size());
        // Byte comparison of the first Vertices().size() entries, with 24 bytes per vertex.
        EXPECT_EQ(std::memcmp(p->vertices.data(), t.Vertices().data(), t.Vertices().size() * 24), 0);
    }
}

TEST(CrossTexture, ColourChannelsClampAndRound) {
    // Packed as alpha, red, green, blue. Worked example for the first call: 1.5 clamps to FF, -1
    // clamps to 00, and 0.5 rounds to 80. In the second call, 1/255 gives 01 and 0.999 x 255 =
    // 254.7 rounds to FF.
    EXPECT_EQ(CrossColour(1.5f, -1.0f, 0.5f, 1.0f), 0xFFFF0080u);
    EXPECT_EQ(CrossColour(0.0f, 1.0f / 255.0f, 0.999f, 0.0f), 0x000001FFu);
}

// Two steps of 1/32 s are needed before a rebuild, so rebuilds fall on updates 2, 4 and 6. Each
// rebuild moves the phase by 2 x (1/32) x 45.6 = 2.85. Starting within pi, three rebuilds stay far
// from any wrap.
TEST(CrossTexture, StepsOfAThirtySecondRebuildOnEverySecondUpdate) {
    test::VegetationHost host;
    CrossTexture t;
    const std::vector<float> records = Records(2);
    ASSERT_EQ(t.Init(2, records.data(), 2), 0);
    float x0, z0;
    t.GetPhases(&x0, &z0);
    EXPECT_GE(x0, -3.1416f);
    EXPECT_LE(x0, 3.1416f);
    std::vector<bool> rebuilt;
    for (int i = 0; i < 6; ++i) {
        float before;
        t.GetPhases(&before, nullptr);
        t.Update(1.0f / 32.0f);
        t.Draw();
        float after;
        t.GetPhases(&after, nullptr);
        rebuilt.push_back(after != before);
        if (after != before) {
            EXPECT_NEAR(after - before, 91.2f / 32.0f, 1e-4);
        }
    }
    EXPECT_EQ(rebuilt, (std::vector<bool>{false, true, false, true, false, true}));
    auto* p = static_cast<host::RecordingPrimitive*>(CrossTexture::SharedPrimitive());
    // Draw runs six times, even on frames that did not rebuild, which is why six draws are
    // recorded.
    EXPECT_EQ(p->used, 4);  // quads: 2 shrubs x 2
    EXPECT_EQ(p->draws.size(), 6u);
    // A sway is a rotation about the foot: every corner keeps its distance from it.
    const CrossVertex& top = t.Vertices()[0];
    // records[9] is the second record, whose vertices come first. Its top corner sits hypot(3, 6)
    // from the foot.
    const float* r = &records[9];
    EXPECT_NEAR(std::hypot(top.x - r[0], top.y - r[1], top.z - r[2]), std::hypot(r[7], r[8]), 1e-3);
}

TEST(CrossTexture, PhasesAreTakenOnceRoundTheCircle) {
    // At most one 360 is taken off, so 730 gives 370. A negative input comes back without its
    // sign: -20 gives 20 and -370 gives 10.
    const std::pair<float, float> cases[] = {{370, 10}, {730, 370}, {-370, 10}, {359, 359}, {-20, 20}};
    for (auto [in, out] : cases) EXPECT_FLOAT_EQ(CrossTexture::ReducePhase(in), out) << in;
}

TEST(CrossTexture, IniRoundTripKeepsThreeDecimalsAndReversesTheOrderInAnyLocale) {
    test::VegetationHost host;
    host.renderer.Store()->DefineTexture("scene/texture/shurb/bush.dds");
    test::CommaLocale comma;
    // With a comma-decimal locale active, the saved numbers must still use dots, and the load must
    // still parse them.
    if (!comma.Active()) GTEST_SKIP() << comma.Why();
    CrossTexture t;
    // Only the file name is saved, whatever separators the path uses.
    t.LoadTexture("some\\dir/bush.dds");
    t.SetWaveValue(1.5f, 2.25f);
    const std::vector<float> records = {1.23456f, 2, 3, 0.25f, 0.5f, 0.75f, 1, 4.5f, 6,
                                        -7.0004f, 8, 9, 0, 0, 0, 0, 1, 2};
    ASSERT_EQ(t.Init(3, records.data(), 2), 0);
    IniFile ini("unused.ini");
    t.SaveIni(ini, "Bush");
    EXPECT_STREQ(ini.GetString("Bush", "TexName", ""), "bush.dds");
    // Data1 holds the first record, because the newest is saved first. Fields are written as x, y,
    // z, half width, height, then colour, with three decimals, so 1.23456 becomes 1.235.
    EXPECT_STREQ(ini.GetString("Bush", "Data1", ""), "(1.235,2.000,3.000,4.500,6.000,0.250,0.500,0.750,1.000)");
    // Wave values are written with six decimals, unlike the records.
    EXPECT_STREQ(ini.GetString("Bush", "XWaveValue", ""), "1.500000");

    CrossTexture back;
    ASSERT_TRUE(back.LoadIni(ini, "Bush"));
    EXPECT_EQ(back.GetCrossNum(), 3);
    EXPECT_EQ(back.TextureName(), "bush.dds");
    float x, z;
    back.GetWaveValue(&x, &z);
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(z, 2.25f);
    ASSERT_EQ(back.GetArrayNum(), 2);
    // Saved newest first and loaded to the front again: the original order.
    const CrossInstance& first = back.GetInstances()[0];
    EXPECT_FLOAT_EQ(first.x, 1.235f);
    EXPECT_FLOAT_EQ(first.halfWidth, 4.5f);
    EXPECT_FLOAT_EQ(first.alpha, 1.0f);
    EXPECT_FLOAT_EQ(back.GetInstances()[1].x, -7.0f);
    // The source keeps its second record, still unrounded, at the front.
    EXPECT_EQ(t.GetInstances()[0].x, records[9]);
}

TEST(CrossTexture, BadSectionsKeepNoShrubs) {
    test::VegetationHost host;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        bool ok;
        int shrubs;
        float firstHeight;
    };
    // Every case starts from a texture already holding one shrub, so the counts show whether it is
    // dropped. The vertex limit is 2000: 1 x 501 x 4 = 2004 is refused and 2 x 250 x 4 = 2000 is
    // accepted. Height is the fifth field, and a short or missing record reads it as 0.
    const Case cases[] = {
        {"no TexName: the settings stay", {{"ArrayNum", "1"}, {"Data0", "(1,2,3,4,5,1,1,1,1)"}}, true, 1, 5},
        {"no ArrayNum", {{"TexName", "a.dds"}, {"CrossNum", "2"}}, true, 0, 0},
        {"short Data reads 0", {{"TexName", "a.dds"}, {"ArrayNum", "1"}, {"Data0", "(1,2"}}, true, 1, 0},
        {"missing Data reads 0", {{"TexName", "a.dds"}, {"ArrayNum", "1"}}, true, 1, 0},
        {"2004 vertices", {{"TexName", "a.dds"}, {"CrossNum", "1"}, {"ArrayNum", "501"}}, false, 0, 0},
        {"2000 vertices", {{"TexName", "a.dds"}, {"CrossNum", "2"}, {"ArrayNum", "250"}}, true, 250, 0},
        {"CrossNum 0", {{"TexName", "a.dds"}, {"CrossNum", "0"}, {"ArrayNum", "1"}}, false, 0, 0},
        {"negative ArrayNum", {{"TexName", "a.dds"}, {"ArrayNum", "-1"}}, false, 0, 0},
        {"huge counts", {{"TexName", "a.dds"}, {"CrossNum", "2147483647"}, {"ArrayNum", "2147483647"}}, false, 0, 0},
        {"line feeds split", {{"TexName", "a.dds"}, {"ArrayNum", "1"}, {"Data0", "(1\n2\n3\n4\n5)"}}, true, 1, 5},
    };
    for (const Case& c : cases) {
        IniFile ini("unused.ini");
        for (auto [k, v] : c.keys) ini.SetString("S", k, v);
        CrossTexture t;
        const std::vector<float> old = Records(1);
        ASSERT_EQ(t.Init(1, old.data(), 1), 0);
        EXPECT_EQ(t.LoadIni(ini, "S"), c.ok) << c.name;
        EXPECT_EQ(t.GetArrayNum(), c.shrubs) << c.name;
        EXPECT_EQ(int(t.GetInstances().size()), c.shrubs) << c.name;
        // Whether the load succeeds or fails, the vertex count matches shrubs x quads x 4.
        EXPECT_EQ(t.GetVertexCount(), c.shrubs * t.GetCrossNum() * 4) << c.name;
        if (c.shrubs == 1) {
            EXPECT_EQ(t.GetInstances()[0].height, c.firstHeight) << c.name;
        }
    }
    // The refused vertex count is logged.
    EXPECT_TRUE(host.log.Contains("more than 2000 vertices"));
    EXPECT_TRUE(host.log.Contains("程序草贴图：a.dds 找不到"));
}

// Records against the ini file's own lookups: shrub n's record is what a lookup of "Data<n>"
// gives (its first pair, in any case), whatever else the section holds: keys that only look
// alike ("Data01", "Data+1", "Datum1"), records past "ArrayNum", repeated keys, short and long
// sections (scanned and indexed lookups).
TEST(CrossTexture, EachShrubReadsTheRecordALookupOfItsKeyFinds) {
    test::VegetationHost host;
    // The section is written as [S] and loaded as "s", so section names match in any case. Lines
    // end in CR LF.
    auto* files = static_cast<host::MemoryFileSystem*>(host.log.bound.host.files.get());
    const char* const spellings[] = {"Data%d", "data%d", "DATA%d", "dAtA%d", "Data0%d", "Data+%d", "Datum%d", "Data%d0"};
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        const int count = 1 + int(random() % 6);
        const int pairs = 1 + int(random() % (round % 2 ? 40 : 12));
        std::string text = "[S]\r\nTexName=a.dds\r\nCrossNum=1\r\nArrayNum=" + std::to_string(count) + "\r\n";
        for (int p = 0; p < pairs; ++p) {
            char key[32];
            // The key digit runs 0 to 7 while at most 6 shrubs are read, so some records lie past
            // ArrayNum.
            std::snprintf(key, sizeof key, spellings[random() % std::size(spellings)], int(random() % 8));
            text += std::string(key) + "=(";
            for (int f = 0; f < 9; ++f) text += (f ? "," : "") + std::to_string(int(random() % 100));
            text += ")\r\n";
        }
        files->AddFile("shrubs.ini", text);
        IniFile ini("shrubs.ini");
        ASSERT_TRUE(ini.Load());
        CrossTexture t;
        ASSERT_TRUE(t.LoadIni(ini, "s"));
        ASSERT_EQ(t.GetArrayNum(), count);
        for (int n = 0; n < count; ++n) {
            const std::string key = "Data" + std::to_string(n);
            // Zero when the lookup finds no key, matching how a missing record loads.
            int v[9] = {};
            if (const char* value = ini.GetString("S", key.c_str(), nullptr)) {
                ASSERT_EQ(std::sscanf(value, "(%d,%d,%d,%d,%d,%d,%d,%d,%d)", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                      &v[6], &v[7], &v[8]),
                          9);
            }
            // Newest first: record n is instance count - 1 - n.
            const CrossInstance& i = t.GetInstances()[std::size_t(count - 1 - n)];
            // Fields in saved order: x, y, z, half width, height, red, green, blue, alpha.
            const float got[9] = {i.x, i.y, i.z, i.halfWidth, i.height, i.red, i.green, i.blue, i.alpha};
            for (int f = 0; f < 9; ++f) EXPECT_EQ(got[f], float(v[f])) << text << key << " value " << f;
        }
    }
}

TEST(CrossTexture, InitRefusesCountsThePrimitiveCannotTake) {
    test::VegetationHost host;
    const std::vector<float> records = Records(1);
    // Refused pairs: zero quads, negative quads, a negative count, and 4 x 126 x 4 = 2016
    // vertices, over the 2000 limit.
    const std::pair<int, int> refused[] = {{0, 1}, {-1, 1}, {1, -1}, {4, 126}};
    for (auto [n, count] : refused) {
        CrossTexture t;
        // The temporary vector lives until Init returns, since both are in the same full
        // expression.
        EXPECT_EQ(t.Init(n, count > 0 ? Records(count).data() : records.data(), count), CrossTexture::kFailed);
        EXPECT_EQ(t.GetVertexCount(), 0);
        EXPECT_TRUE(t.Vertices().empty());
    }
    CrossTexture none;
    // Zero shrubs with a null record pointer are accepted.
    EXPECT_EQ(none.Init(2, nullptr, 0), 0);
    none.Draw();  // nothing to draw, nothing written
    // No shrubs: any quad count, and nothing to build.
    EXPECT_EQ(none.Init(1 << 30, nullptr, 0), 0);
    none.Update(1.0f);
    none.Draw();
    EXPECT_TRUE(none.Vertices().empty());
}

TEST(CrossTexture, SharedObjectsAreMadeOnceAndReleasedWithTheTexture) {
    test::VegetationHost host;
    const int before = host.renderer.LivePrimitives();
    const int effects = host.renderer.LiveEffects();
    {
        CrossTexture a, b;
        // The shared primitive is made only once, for the first of the two objects.
        EXPECT_EQ(host.renderer.LivePrimitives(), before + 1);
        a.LoadTexture("missing.dds");  // a blank texture in its place
        EXPECT_EQ(host.renderer.LiveTextures(), 1);
    }
    EXPECT_EQ(host.renderer.LiveTextures(), 0);
    // The shared primitive and effect outlive every CrossTexture until this call releases them,
    // returning the counts to where they began.
    CrossTexture::ReleaseSharedBuffers();
    EXPECT_EQ(host.renderer.LivePrimitives(), before);
    EXPECT_EQ(host.renderer.LiveEffects(), effects);
}

}  // namespace
}  // namespace quor::world
