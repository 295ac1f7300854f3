/*
 * Checks the grass patch and its manager against a recording renderer host. The fixture defines
 * the grass effect and a 32 by 64 blade texture. Each test then creates patches with
 * GrassMgr::CreateGrass and reads back the vertices, material parameters and live resource counts
 * that the host recorded. The tests cover the crossed-quad geometry, wind and sway stepping,
 * distance fog, the update interval, frustum culling against a brute-force clip test, the shared
 * texture cache and the refusal of bad input. Updates only run once win32::TimeSource has moved
 * on, so tests advance the clock before calling mgr.Update.
 */
#include "world/fx/Grass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/host/RecordingPrimitive.h"
#include "tests/support/world/fx/VegetationHost.h"

namespace quor::world {
namespace {

// The effect and the blade texture are defined in the renderer's store before
// Grass::LoadSharedEffect runs, so that load and later CreateGrass calls for "blade.dds" find
// them. The 32 by 64 size is what makes a 40-high patch 20 wide.
struct GrassHost : test::VegetationHost {
    GrassHost() {
        renderer.Store()->DefineEffect("res/effect/grass.fx::Grass");
        host::TextureDesc blade;
        blade.width = 32;
        blade.height = 64;
        renderer.Store()->DefineTexture("blade.dds", blade);
        Grass::LoadSharedEffect();
    }
    // What the patch wrote into its primitive.
    static const std::vector<host::PrimitiveVertex>& Vertices(const Grass* g) {
        // The cast holds only under this host, whose primitives are RecordingPrimitive objects.
        return static_cast<host::RecordingPrimitive*>(g->Primitive())->vertices;
    }
    static host::RecordingMaterialParams& Params(Grass* g) {
        // Returns the recorded parameters by reference, so a caller holding the result sees values
        // written after the call, as the fog test relies on.
        return static_cast<host::RecordingMaterial*>(g->Material())->params;
    }
};

// Width is height times texture width over texture height: 40 x 32 / 64 = 20. Three quads of six
// vertices give 18, and quad i is turned by i times 60 degrees about the vertical.
TEST(Grass, ThreeQuadsOfFortyAreEighteenVerticesAtZeroSixtyAndOneTwenty) {
    GrassHost host;
    GrassMgr mgr;
    Grass* g = mgr.CreateGrass("blade.dds", 40, 3, 0, 0, 0, 0xFF00FF00u);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->TextureWidth(), 20);  // 40 x 32 / 64
    const auto& v = GrassHost::Vertices(g);
    ASSERT_EQ(v.size(), 18u);
    for (int i = 0; i < 3; ++i) {
        // For i = 1, cos is 0.5 and sin about 0.866, so dx = 10 and dz is about 17.32 for a
        // half-width of 20.
        const double a = i * 3.14159265358979 / 3;
        const float dx = float(std::cos(a) * 20), dz = float(std::sin(a) * 20);
        // (x, y, z, u, v) of the first build, in the table's order.
        const float want[6][5] = {{dx, 0, dz, 1, 0},   {dx, 40, dz, 1, 1},   {-dx, 0, -dz, 0, 0},
                                  {-dx, 0, -dz, 0, 0}, {dx, 40, dz, 1, 1},   {-dx, 40, -dz, 0, 1}};
        // The six vertices form two triangles sharing the foot-left and top-right corners. The
        // texture v is 0 at the foot and 1 at the top.
        for (int k = 0; k < 6; ++k) {
            const auto& got = v[std::size_t(i * 6 + k)];
            EXPECT_NEAR(got.x, want[k][0], 1e-4) << i << k;
            EXPECT_EQ(got.y, want[k][1]);
            EXPECT_NEAR(got.z, want[k][2], 1e-4);
            EXPECT_EQ(got.u, want[k][3]);
            EXPECT_EQ(got.v, want[k][4]);
            EXPECT_EQ(got.colour, 0xFF00FF00u);
        }
    }
    // Capacity equals the 18 vertices written, so the primitive holds no spare room.
    auto* p = static_cast<host::RecordingPrimitive*>(g->Primitive());
    EXPECT_EQ(p->kind, 4);
    EXPECT_EQ(p->vertexFormat, 0x142u);
    EXPECT_EQ(p->capacity, 18u);
    // rfind at position 0 only matches a prefix, so this checks that the name starts with "cross".
    EXPECT_EQ(g->GetName().rfind("cross", 0), 0u);
    // Never swaying: an update keeps the first build's texture coordinates.
    win32::TimeSource::Advance(40);
    // The 40 ms advance passes the update interval, so this update runs, here with no view matrix.
    mgr.Update(nullptr);
    EXPECT_EQ(GrassHost::Vertices(g)[1].v, 1.0f);
}

// SetWind splits the speed in proportion to the two ranges. For (3, 4, 5), 5 x 3 / 5 = 3 and 5 x 4
// / 5 = 4. Both ranges at zero give zero speeds.
TEST(Grass, WindSplitsTheSpeedByTheRanges) {
    GrassHost host;
    GrassMgr mgr;
    struct Case {
        int rx, rz;
        float speed, sx, sz;
    };
    const Case cases[] = {{10, 0, 2, 2, 0}, {3, 4, 5, 3, 4}, {0, 7, 1.5f, 0, 1.5f}, {0, 0, 9, 0, 0}};
    for (const Case& c : cases) {
        Grass* g = mgr.CreateGrass("blade.dds", 10, 2, 0, 0, 0, 0xFFFFFFFFu);
        ASSERT_NE(g, nullptr);
        // The starting sway is drawn at random, so the range check is repeated to sample several
        // starts.
        for (int repeat = 0; repeat < 20; ++repeat) {
            g->SetWind(c.rx, c.rz, c.speed);
            EXPECT_FLOAT_EQ(g->SpeedX(), c.sx);
            EXPECT_FLOAT_EQ(g->SpeedZ(), c.sz);
            if (c.rx > 0) {
                EXPECT_GE(g->SwayX(), -c.rx);
                EXPECT_LE(g->SwayX(), c.rx - 1);
                // The starting sway is a whole number between -range and range - 1.
                EXPECT_EQ(g->SwayX(), std::floor(g->SwayX()));
            } else {
                EXPECT_EQ(g->SwayX(), 0.0f);
            }
        }
    }
}

// Height 10 gives a width of 10 x 32 / 64 = 5, so the single quad at angle 0 has its right corners
// at x = 5. Each Animate moves the sway by the speed, and the speed changes when the range of 4 is
// reached. Ten steps of 3 must therefore turn at least twice.
TEST(Grass, SwayTurnsAtTheRangeAndMovesTheTopEdge) {
    GrassHost host;
    GrassMgr mgr;
    Grass* g = mgr.CreateGrass("blade.dds", 10, 1, 0, 0, 0, 0xFFFFFFFFu);
    g->SetWind(4, 0, 3);
    float last = g->SwayX();
    int turns = 0;
    for (int step = 0; step < 10; ++step) {
        const float speed = g->SpeedX();
        g->Animate();
        EXPECT_LE(std::fabs(g->SwayX()), 4.0f);
        // A change in speed between steps counts as one turn.
        if (g->SpeedX() != speed) ++turns;
        last = g->SwayX();
        // The top edge moves by the sway, the foot stays.
        EXPECT_FLOAT_EQ(GrassHost::Vertices(g)[1].x, 5.0f + last);
        EXPECT_FLOAT_EQ(GrassHost::Vertices(g)[0].x, 5.0f);
        // After Animate has run, the top vertex's v reads 0.05 rather than the 1 of the first
        // build.
        EXPECT_FLOAT_EQ(GrassHost::Vertices(g)[1].v, 0.05f);
    }
    EXPECT_GE(turns, 2);
}

// The fog factor is (distance - start) / (end - start), held to 0..1. For example, 200 gives 100 /
// 200 = 0.5, 50 gives 0 and 400 gives 1.
TEST(Grass, FogFollowsTheDistanceFromTheEye) {
    GrassHost host;
    const std::pair<float, float> cases[] = {{200, 0.5f}, {50, 0}, {400, 1}, {100, 0}, {300, 1}};
    for (auto [d, f] : cases) EXPECT_FLOAT_EQ(GrassMgr::FogFactor(d, 100, 300), f) << d;
    // When start equals end, the factor is 0 even past the end, so nothing is divided by zero.
    EXPECT_EQ(GrassMgr::FogFactor(500, 300, 300), 0.0f);

    GrassMgr mgr;
    Grass* g = mgr.CreateGrass("blade.dds", 10, 2, 0, 0, 0, 0xFFFFFFFFu);
    // A patch at z = 200 gets the same 0.5 as the worked case above once fog runs from 100 to 300.
    g->SetPosition(Vec3(0, 0, 200));
    mgr.SetFog(true, 100, 300);
    const float red[4] = {1, 0, 0, 1};
    mgr.SetFogColour(red);
    mgr.ApplyFog(true);
    auto& params = GrassHost::Params(g);
    EXPECT_FLOAT_EQ(params.values["fog"][0], 0.5f);
    EXPECT_EQ(params.values["fogColor"], (std::vector<float>{1, 0, 0, 1}));
    mgr.SetFog(false, 100, 300);
    // Turning fog off writes 0 into the same "fog" parameter read through the reference taken
    // above.
    mgr.ApplyFog(false);
    EXPECT_FLOAT_EQ(params.values["fog"][0], 0.0f);
}

// The range of 50 with speed 1 makes each update that runs shift the sway by one unit without
// turning.
TEST(Grass, UpdatesComeAtMostEveryThirtyMilliseconds) {
    GrassHost host;
    GrassMgr mgr;
    Grass* g = mgr.CreateGrass("blade.dds", 10, 2, 0, 0, 0, 0xFFFFFFFFu);
    g->SetWind(50, 0, 1);
    const float start = g->SwayX();
    struct Step {
        int advance;
        bool moves;
    };
    // Measured from the last update that ran.
    const Step steps[] = {{20, false}, {10, true}, {20, false}, {9, false}, {1, true}};
    float last = start;
    for (const Step& s : steps) {
        win32::TimeSource::Advance(std::uint32_t(s.advance));
        mgr.Update(nullptr);
        // The advances add up so that 20 does not update, 30 does, 20 and then 29 do not, and 30
        // does. The interval therefore counts from the last update and includes 30 ms.
        EXPECT_EQ(g->SwayX() != last, s.moves) << s.advance;
        last = g->SwayX();
    }
}

TEST(Grass, FrustumContainmentMatchesABruteForcePlaneTest) {
    // A perspective view-projection (row vectors, depth 0..1) seen from a moved eye.
    Matrix vp;
    // Vertical scale from a one-radian field of view, aspect 1.5, with depth mapped to 0..1
    // between planes 1 and 500.
    const float ys = 1.0f / std::tan(0.5f), xs = ys / 1.5f, zn = 1, zf = 500;
    const Matrix proj{{xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0}};
    Matrix view = MatrixIdentity();
    // Row-vector layout keeps the translation in m[12..14].
    view.m[12] = -10, view.m[13] = 5, view.m[14] = 20;
    MatrixMultiplyPlain(view, proj, vp);
    GrassFrustum f;
    f.FromMatrix(vp);
    // A fixed seed keeps the 4000 sample points the same on every run.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> pos(-600, 600);
    int inside = 0;
    for (int i = 0; i < 4000; ++i) {
        const Vec3 p{pos(gen), pos(gen), pos(gen)};
        Vec4 clip;
        Vec4Transform(Vec4(p.x, p.y, p.z, 1), vp, clip);
        const float e = 1e-4f;
        // The brute-force test is the clip-space box -w..w for x and y and 0..w for z, widened by
        // e.
        const bool brute = clip.x >= -clip.w - e && clip.x <= clip.w + e && clip.y >= -clip.w - e &&
                           clip.y <= clip.w + e && clip.z >= -e && clip.z <= clip.w + e;
        // Points within 0.01 of a side plane are skipped, since float rounding could put them on
        // either side in the two tests.
        if (std::fabs(std::fabs(clip.x) - clip.w) < 1e-2f || std::fabs(std::fabs(clip.y) - clip.w) < 1e-2f) continue;
        EXPECT_EQ(f.Contains(p), brute) << p.x << "," << p.y << "," << p.z;
        inside += brute;
    }
    // Requiring some points inside stops the test from passing on points that all lie outside.
    EXPECT_GT(inside, 20);
}

// Patches sharing a texture name share one cached texture. RemoveGrass frees only the removed
// patch's primitive, and the texture stays alive until Clear.
TEST(Grass, PatchesShareCachedTexturesThatOnlyClearReleases) {
    GrassHost host;
    {
        GrassMgr mgr;
        Grass* a = mgr.CreateGrass("blade.dds", 10, 2, 0, 0, 0, 0xFFFFFFFFu);
        Grass* b = mgr.CreateGrass("blade.dds", 10, 2, 0, 0, 0, 0xFFFFFFFFu);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->Texture(), b->Texture());
        EXPECT_EQ(host.renderer.LiveTextures(), 1);
        EXPECT_EQ(host.renderer.LivePrimitives(), 2);
        const std::string removed = a->GetName();
        mgr.RemoveGrass(removed.c_str());
        EXPECT_EQ(host.renderer.LivePrimitives(), 1);
        EXPECT_EQ(host.renderer.LiveTextures(), 1);
        ASSERT_EQ(mgr.Patches().size(), 1u);
        // The other patch still draws with the texture.
        win32::TimeSource::Advance(40);
        Matrix vp = MatrixIdentity();
        vp.m[10] = 0.001f;
        mgr.Render(vp);
        auto* p = static_cast<host::RecordingPrimitive*>(b->Primitive());
        // The remaining patch drew once and still has the shared texture bound as "Tex0".
        EXPECT_EQ(p->drawCount, 1);
        EXPECT_EQ(static_cast<host::RecordingMaterial*>(b->Material())->GetTexture("Tex0"), b->Texture());
        mgr.Clear();
        EXPECT_EQ(host.renderer.LiveTextures(), 0);
        EXPECT_EQ(host.renderer.LivePrimitives(), 0);
        // Clear frees every texture and primitive without releasing any of them twice.
        EXPECT_EQ(host.renderer.BadReleases(), 0);
    }
    // Destroying the manager after Clear must not release anything a second time.
    EXPECT_EQ(host.renderer.BadReleases(), 0);
}

// Zero or negative blade counts are refused. A zero-height texture still yields a patch whose
// width is 0, with no division by that height.
TEST(Grass, BadPatchesAreRefused) {
    GrassHost host;
    host::TextureDesc flat;
    flat.height = 0;
    host.renderer.Store()->DefineTexture("flat.dds", flat);
    GrassMgr mgr;
    EXPECT_EQ(mgr.CreateGrass("blade.dds", 10, 0, 0, 0, 0, 1), nullptr);
    EXPECT_EQ(mgr.CreateGrass("blade.dds", 10, -2, 0, 0, 0, 1), nullptr);
    Grass* flatPatch = mgr.CreateGrass("flat.dds", 10, 2, 0, 0, 0, 1);
    ASSERT_NE(flatPatch, nullptr);
    EXPECT_EQ(flatPatch->TextureWidth(), 0);
    // A missing texture is a blank one from the cache.
    Grass* blank = mgr.CreateGrass("gone.dds", 10, 2, 0, 0, 0, 1);
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(host.log.Contains("gone.dds"));
    // No name: a patch without geometry.
    Grass* bare = mgr.CreateGrass("", 10, 2, 0, 0, 0, 1);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->HasGeometry());
    host.renderer.SetFailPrimitives(true);
    // With primitive creation failing, CreateGrass returns null and logs the failure.
    EXPECT_EQ(mgr.CreateGrass("blade.dds", 10, 2, 0, 0, 0, 1), nullptr);
    EXPECT_TRUE(host.log.Contains("Can't create  primitives!"));
    host.renderer.SetFailPrimitives(false);
    mgr.Clear();
    // Clear also releases the zero-height and blank textures created above.
    EXPECT_EQ(host.renderer.LiveTextures(), 0);
}

}  // namespace

// A patch is drawn whenever a point of its blades, swaying or not, is in the view: patches of
// random heights and sway placed around the edges of random views, against the clip-space test
// of points on the blades as they are drawn.
TEST(Grass, APatchIsDrawnWheneverItsBladesAreInView) {
    GrassHost host;
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-1, 1);
    const float ys = 1.0f / std::tan(0.5f), xs = ys / 1.5f, zn = 1, zf = 5000;
    const Matrix proj{{xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0}};
    int inView = 0, culled = 0;
    for (int round = 0; round < 300; ++round) {
        GrassMgr mgr;
        // Heights run from 10 to 210. Each range is 0 half the time and otherwise 0 to 40.
        const int height = 10 + int((u(gen) + 1) * 100);
        const int rangeX = u(gen) > 0 ? int((u(gen) + 1) * 20) : 0, rangeZ = u(gen) > 0 ? int((u(gen) + 1) * 20) : 0;
        Grass* g = mgr.CreateGrass("blade.dds", height, 2, rangeX, rangeZ, 3.0f, 0xFFFFFFFFu);
        ASSERT_NE(g, nullptr);
        if (rangeX || rangeZ) g->SetWind(rangeX, rangeZ, 3.0f);
        // An eye at the origin looking along a random direction; the patch around the view's edges.
        Vec3 f{u(gen), u(gen) * 0.3f, u(gen)};
        const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        f = Vec3{f.x / fl, f.y / fl, f.z / fl};
        const float rl = std::sqrt(f.x * f.x + f.z * f.z);
        // The right vector lies in the horizontal plane, and up is the cross product of forward
        // and right.
        const Vec3 r{f.z / rl, 0, -f.x / rl};
        const Vec3 up{f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x};
        Matrix view = MatrixIdentity();
        // Right, up and forward fill the view's columns, so the view maps world points onto the
        // camera's axes.
        view.m[0] = r.x, view.m[4] = r.y, view.m[8] = r.z;
        view.m[1] = up.x, view.m[5] = up.y, view.m[9] = up.z;
        view.m[2] = f.x, view.m[6] = f.y, view.m[10] = f.z;
        Matrix vp;
        MatrixMultiplyPlain(view, proj, vp);
        const float d = 50 + (u(gen) + 1) * 400;
        // The side offsets reach 1.3 times the half-width and half-height of the view at distance
        // d. Patches therefore land inside the view, on its edges and outside it.
        const float sx = d / xs * 1.3f * u(gen), sy = d / ys * 1.3f * u(gen);
        const Vec3 pos{f.x * d + r.x * sx + up.x * sy, f.y * d + r.y * sx + up.y * sy, f.z * d + r.z * sx + up.z * sy};
        g->SetPosition(pos);
        win32::TimeSource::Advance(40);
        // Passing the view-projection gives the update a view to cull against, and the result
        // shows in IsVisible.
        mgr.Update(&vp);
        // Midpoints of every pair of vertices as drawn: corners, edges and the quads' middles.
        bool any = false;
        const auto& v = GrassHost::Vertices(g);
        for (std::size_t a = 0; a < v.size() && !any; ++a) {
            for (std::size_t b = a; b < v.size() && !any; ++b) {
                const Vec3 p{pos.x + (v[a].x + v[b].x) * 0.5f, pos.y + (v[a].y + v[b].y) * 0.5f,
                             pos.z + (v[a].z + v[b].z) * 0.5f};
                Vec4 c;
                Vec4Transform(Vec4(p.x, p.y, p.z, 1), vp, c);
                // Points count only if they are past the near plane with w above 2 and at least 2%
                // of w inside every side. Patches grazing an edge are left out of the check.
                const float e = 0.02f * c.w;
                any = c.w > 2 && std::fabs(c.x) < c.w - e && std::fabs(c.y) < c.w - e && c.z > 0 && c.z < c.w;
            }
        }
        // Patches with no point clearly in view are not checked either way. Only a visible patch
        // that was culled fails.
        if (!any) continue;
        ++inView;
        if (!g->IsVisible()) ++culled;
    }
    // At least a third of the 300 rounds must place a patch in view for the check to mean
    // something.
    EXPECT_GT(inView, 100);
    EXPECT_EQ(culled, 0) << "of " << inView << " patches in view";
}

}  // namespace
