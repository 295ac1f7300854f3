#include "world/fx/BillBoard2.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "platform/host/RecordingPrimitive.h"
#include "tests/support/world/fx/VegetationHost.h"

namespace quor::world {
namespace {

struct BillboardHost : test::VegetationHost {
    BillboardHost() {
        renderer.Store()->DefineEffect("res/effect/AlphaClip.fx::Common");
        BillBoard2::LoadSharedEffect();
    }
};

using Point = std::array<double, 3>;
Point Minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point Cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Point Unit(const Point& a) {
    const double l = std::sqrt(Dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

TEST(BillBoard2, SixVerticesOfAnUprightQuadGoIntoItsPrimitive) {
    BillboardHost host;
    host.renderer.Store()->DefineTexture("textures\\treefortest\\zc525_shurb5.dds");
    auto* b = new BillBoard2;
    const float want[6][5] = {{50, 0, 0, 1, 1}, {50, 100, 0, 1, 0}, {-50, 0, 0, 0, 1},
                              {-50, 0, 0, 0, 1}, {50, 100, 0, 1, 0}, {-50, 100, 0, 0, 0}};
    ASSERT_EQ(b->Vertices().size(), 6u);
    auto* p = static_cast<host::RecordingPrimitive*>(b->Primitive());
    ASSERT_EQ(p->vertices.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const auto& v = p->vertices[std::size_t(i)];
        EXPECT_EQ(v.x, want[i][0]);
        EXPECT_EQ(v.y, want[i][1]);
        EXPECT_EQ(v.z, want[i][2]);
        EXPECT_EQ(v.u, want[i][3]);
        EXPECT_EQ(v.v, want[i][4]);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    }
    auto* material = static_cast<host::RecordingMaterial*>(b->Material());
    EXPECT_EQ(material->GetTexture("Tex0"), b->Texture());
    EXPECT_FALSE(host.log.Contains("zc525_shurb5"));
    delete b;
    EXPECT_EQ(host.renderer.LivePrimitives(), 0);
    EXPECT_EQ(host.renderer.LiveTextures(), 0);
    EXPECT_EQ(host.renderer.BadReleases(), 0);
}

TEST(BillBoard2, AMissingTextureIsReplacedAndLogged) {
    BillboardHost host;
    BillBoard2* b = new BillBoard2;
    EXPECT_NE(b->Texture(), nullptr);
    EXPECT_TRUE(host.log.Contains("textures\\treefortest\\zc525_shurb5.dds"));
    delete b;
    host.renderer.SetFailPrimitives(true);
    b = new BillBoard2;
    EXPECT_EQ(b->Primitive(), nullptr);
    EXPECT_TRUE(host.log.Contains("Can't create  primitives!"));
    delete b;
}

TEST(BillBoard2, RotationKeepsEveryVertexDistanceFromTheFoot) {
    BillboardHost host;
    BillBoard2 b;
    const float dirs[][3] = {{1, 0, 0}, {0, 1, 1}, {3, -2, 5}, {-1, 4, -2}};
    for (const auto& d : dirs) {
        b.Rotate(d[0], d[1], d[2]);
        const float first[6][2] = {{50, 0}, {50, 100}, {-50, 0}, {-50, 0}, {50, 100}, {-50, 100}};
        for (int i = 0; i < 6; ++i) {
            const auto& v = b.Vertices()[std::size_t(i)];
            EXPECT_NEAR(std::hypot(v.x, v.y, v.z), std::hypot(first[i][0], first[i][1]), 1e-3);
        }
    }
    // Facing along +x: the quad turned a quarter about y lies in the x = 0 plane.
    b.Rotate(1, 0, 0);
    for (const auto& v : b.Vertices()) EXPECT_NEAR(v.x, 0.0f, 1e-4);
    EXPECT_NEAR(b.Vertices()[0].z, -50.0f, 1e-4);
    EXPECT_TRUE(host.log.Contains("dx = 1.000000,dy = 0.000000,dz = 0.000000"));
}

// Turned to face along a direction, the quad's front (the side its corners wind round
// anticlockwise, +z as built) points along it, and its foot edge stays level: a billboard
// leans back or forward but never rolls.
TEST(BillBoard2, RotateTurnsTheFrontAlongTheDirectionWithALevelFoot) {
    BillboardHost host;
    BillBoard2 b;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1, 1);
    int wrong = 0, cases = 0;
    for (int round = 0; round < 200; ++round) {
        const double dx = u(gen), dy = u(gen), dz = u(gen);
        if (std::hypot(dx, dz) < 0.05) continue;
        b.Rotate(float(dx), float(dy), float(dz));
        ++cases;
        const auto& v = b.Vertices();
        const Point footLeft{v[2].x, v[2].y, v[2].z}, footRight{v[0].x, v[0].y, v[0].z}, top{v[1].x, v[1].y, v[1].z};
        const Point front = Unit(Cross(Minus(top, footRight), Minus(footLeft, footRight)));
        const double along = Dot(front, Unit({dx, dy, dz}));
        if (along < 1 - 1e-4 || std::fabs(footRight[1] - footLeft[1]) > 1e-3) ++wrong;
    }
    EXPECT_GT(cases, 150);
    EXPECT_EQ(wrong, 0) << "of " << cases << " directions";
}

}  // namespace
}  // namespace quor::world
