#include "world/fx/BillBoard2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "platform/host/RecordingPrimitive.h"
#include "tests/support/world/fx/VegetationHost.h"
#include "world/core/math/Frustum.h"

namespace quor::world {
namespace {

struct BillboardHost : test::VegetationHost {
    BillboardHost() {
        renderer.Store()->DefineEffect("res/effect/AlphaClip.fx::Common");
        BillBoard2::LoadSharedEffect();
    }
    ~BillboardHost() { VisibleObject::SetFrameFrustum(kCullPassMain, Frustum{}); }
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

// The quad's four corners where its last draw put them: the recorded vertices through the
// recorded transform (row vectors), foot left, foot right, top right, top left.
std::array<Point, 4> DrawnCorners(BillBoard2& b) {
    b.DrawPart(0);
    const auto& draw = static_cast<host::RecordingPrimitive*>(b.Primitive())->draws.back();
    const float* m = draw.transform;
    std::array<Point, 4> out;
    const std::size_t pick[4] = {2, 0, 1, 5};
    for (int i = 0; i < 4; ++i) {
        const auto& v = draw.vertices[pick[i]];
        for (int c = 0; c < 3; ++c) out[std::size_t(i)][std::size_t(c)] = v.x * m[c] + v.y * m[4 + c] + v.z * m[8 + c] + m[12 + c];
    }
    return out;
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

// Culled as any visible object is, a billboard is drawn whenever a point of its quad, where
// its draw puts it, is in view, and culled when all of it lies beyond one side of the view:
// random views, places, turns, sizes and facings, against a plain camera-space reading.
TEST(BillBoard2, CulledByItsQuadWhereItIsDrawn) {
    BillboardHost host;
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> u(-1, 1);
    const double tanHalf = std::tan(0.5), aspect = 1.25, zn = 1, zf = 3000;
    const float ys = float(1 / tanHalf);
    Matrix proj;
    MatrixSet16(proj, ys / float(aspect), 0, 0, 0, 0, ys, 0, 0, 0, 0, float(zf / (zf - zn)), 1, 0, 0,
                float(-zn * zf / (zf - zn)), 0);
    int inView = 0, drawnOut = 0, culledIn = 0, wholeOut = 0;
    for (int round = 0; round < 1500; ++round) {
        const Point eye{u(gen) * 300, 50 + u(gen) * 100, u(gen) * 300};
        const double yaw = u(gen) * 3.14159, pitch = u(gen) * 0.6;
        const Point fwd{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
        const Point right = Unit(Cross({0, 1, 0}, fwd)), up = Cross(fwd, right);
        Matrix cam;
        MatrixSet16(cam, float(right[0]), float(right[1]), float(right[2]), 0, float(up[0]), float(up[1]),
                    float(up[2]), 0, float(fwd[0]), float(fwd[1]), float(fwd[2]), 0, float(eye[0]), float(eye[1]),
                    float(eye[2]), 1);
        Frustum frustum;
        ASSERT_TRUE(frustum.SetFromCamera(cam, proj));
        VisibleObject::SetFrameFrustum(kCullPassMain, frustum);

        BillBoard2 b;
        b.SetCullCandidate(true);
        const float turn = float(u(gen) * 3.14159), size = float(1.5 + u(gen));
        Matrix r;
        MatrixRotationY(r, turn);
        b.SetRotation(r);
        b.SetScale({size, size, size});
        b.SetPosition({float(eye[0] + u(gen) * 400), float(u(gen) * 100), float(eye[2] + u(gen) * 400)});
        const bool facing = round % 2 == 1;
        if (facing) {
            // Culled once before the turn, so a bound cached from the upright quad would show.
            b.UpdateCulling(0, kCullPassMain);
            const double dx = u(gen), dy = u(gen) * 0.7, dz = u(gen);
            b.Rotate(float(dx), float(dy), float(dz));
        }
        const bool culled = b.UpdateCulling(0, kCullPassMain);

        // Camera space of each drawn point: in view with a margin, or every corner beyond one side.
        const auto corners = DrawnCorners(b);
        auto camera = [&](const Point& w) {
            const Point rel = Minus(w, eye);
            return Point{Dot(rel, right), Dot(rel, up), Dot(rel, fwd)};
        };
        bool any = false;
        for (int i = 0; i <= 8 && !any; ++i) {
            for (int j = 0; j <= 8 && !any; ++j) {
                const double s = i / 8.0, t = j / 8.0;
                Point w;
                for (std::size_t c = 0; c < 3; ++c)
                    w[c] = (1 - t) * ((1 - s) * corners[0][c] + s * corners[1][c]) +
                           t * ((1 - s) * corners[3][c] + s * corners[2][c]);
                const Point p = camera(w);
                any = p[2] > zn + 1 && p[2] < zf - 1 && std::fabs(p[0]) < p[2] * tanHalf * aspect - 1 &&
                      std::fabs(p[1]) < p[2] * tanHalf - 1;
            }
        }
        int beyond[6] = {};
        for (const Point& w : corners) {
            const Point p = camera(w);
            const double hx = p[2] * tanHalf * aspect, hy = p[2] * tanHalf;
            beyond[0] += p[2] < zn - 1;
            beyond[1] += p[2] > zf + 1;
            beyond[2] += p[0] < -hx - 1;
            beyond[3] += p[0] > hx + 1;
            beyond[4] += p[1] < -hy - 1;
            beyond[5] += p[1] > hy + 1;
        }
        // A leaning quad's box reaches past the quad, so only upright ones must be culled.
        const bool out = !facing && std::any_of(std::begin(beyond), std::end(beyond), [](int n) { return n == 4; });
        if (any) {
            ++inView;
            if (culled) ++culledIn;
        } else if (out) {
            ++wholeOut;
            if (!culled) ++drawnOut;
        }
    }
    EXPECT_GT(inView, 200);
    EXPECT_GT(wholeOut, 200);
    EXPECT_EQ(culledIn, 0) << "of " << inView << " in view";
    EXPECT_EQ(drawnOut, 0) << "of " << wholeOut << " wholly out of view";
}

}  // namespace
}  // namespace quor::world
