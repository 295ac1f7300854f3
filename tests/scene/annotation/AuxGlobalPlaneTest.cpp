// The ground plane: the fitted geometry of the worked case, the grid families, the grid colour
// against the background, the class-wide switches and the GL state.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "platform/kernel/KytEnv.h"
#include "scene/annotation/AuxGlobalPlane.h"
#include "scene/annotation/AuxSysCoord.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/GlFixture.h"
#include "tests/support/scene/OverlayGl.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace {

using overlaytest::CaptureState;
using overlaytest::Count;
using overlaytest::Feedback;
using quor::test::GlFixture;

// SetUp saves the class-wide background colour; TearDown restores it and puts the shared up axis,
// up offset and plane switches back to the values the other tests expect.
class GlobalPlane : public GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        std::copy(KytScene::afBackColor, KytScene::afBackColor + 4, savedBack);
    }
    void TearDown() override
    {
        KytEnv::nUpAxis = 1;
        KytEnv::dUpOffset = 0.0;
        AuxGlobalPlane::SetParam(1, 0, 1);
        std::copy(savedBack, savedBack + 4, KytScene::afBackColor);
        GlFixture::TearDown();
    }
    float savedBack[4];
};

TEST_F(GlobalPlane, WorkedCaseGeometryAndElevenLinesPerFamily)
{
    Open(64, 64);
    // Up is z with the ground at z -5; the camera looks at (100, 50, 0) from 2000 away, and the
    // plane reaches one eye distance to each side: x from 100 - 2000 = -1900 to 2100, y from 50 -
    // 2000 = -1950 to 2050.
    KytEnv::nUpAxis = 2;
    KytEnv::dUpOffset = -5.0;
    KytViewPort vp;
    WqVector3D at(100, 50, 0);
    vp.AddCamera(new KytCamera("c", at, 0.0f, 0.0f));
    ASSERT_EQ(vp.GetEyeDistance(), 2000.0);
    AuxGlobalPlane plane(1);
    plane.FitView(&vp);
    const float corners[4][3] = {
        {-1900, -1950, -5}, {-1900, 2050, -5}, {2100, 2050, -5}, {2100, -1950, -5}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(plane.Corners[c][k], corners[c][k]) << c << " " << k;
    // The step is a tenth of the plane's width, 4000 / 10 = 400, so each family has 11 lines, at 0
    // to 10 steps.
    EXPECT_FLOAT_EQ(plane.GridStep, 400.0f);
    EXPECT_EQ(plane.Normal[2], 1.0f);
    EXPECT_EQ(plane.Normal[0] + plane.Normal[1], 0.0f);

    // Grid only, without the plane, so 22 line primitives come back, with the two families
    // alternating.
    AuxGlobalPlane::SetParam(1, 0, 1);
    // Scaling by 1/2500 brings the farthest coordinate, 2100, to 0.84, inside the view, so
    // feedback returns every line unclipped; dividing by s gives world units back.
    const double s = 1.0 / 2500.0;
    const auto prims = Feedback([&] {
        glScaled(s, s, s);
        plane.Draw();
    });
    ASSERT_EQ(prims.size(), 22u);
    for (int i = 0; i < 11; ++i) {
        // Family 1 runs along v (x) at u = y stepping; family 2 along u at v = x stepping.
        const auto& f1 = prims[2 * i].v;
        const auto& f2 = prims[2 * i + 1].v;
        EXPECT_NEAR(f1[0][1] / s, -1950 + 400 * i, 2.0) << i;
        EXPECT_NEAR(f1[1][1] / s, -1950 + 400 * i, 2.0) << i;
        EXPECT_NEAR(f1[0][0] / s, -1900, 2.0);
        EXPECT_NEAR(f1[1][0] / s, 2100, 2.0);
        EXPECT_NEAR(f2[0][0] / s, -1900 + 400 * i, 2.0) << i;
        EXPECT_NEAR(f2[1][1] / s, 2050, 2.0);
        EXPECT_NEAR(f1[0][2] / s, -5, 2.0);
    }
    // The fitted lines are not moved by drawing.
    EXPECT_FLOAT_EQ(plane.GridLines[0][1], -1950.0f);
    // Plane without grid; culling is off so the polygon shows in feedback whichever way it faces.
    AuxGlobalPlane::SetParam(1, 1, 0);
    glDisable(GL_CULL_FACE);
    const auto planeOnly = Feedback([&] {
        glScaled(s, s, s);
        plane.Draw();
    });
    EXPECT_GE(Count(planeOnly, GL_POLYGON_TOKEN), 1);
    EXPECT_EQ(Count(planeOnly, GL_LINE_TOKEN), 0);
}

TEST_F(GlobalPlane, AxesFollowTheUpAxisAndNoCameraCentresAtTheOrigin)
{
    // Columns are the up axis set, the up index it gives, and the plane's u and v indices; 5 and
    // -2 fall back to the same indices as 0.
    struct Case {
        int up, upIndex, u, v;
    } cases[] = {{1, 1, 0, 2}, {2, 2, 1, 0}, {0, 0, 2, 1}, {5, 0, 2, 1}, {-2, 0, 2, 1}};
    // The viewport has no camera: the plane is centred at the origin and its far corner reaches
    // 2000 along both u and v.
    KytViewPort vp;
    for (const Case& c : cases) {
        KytEnv::nUpAxis = c.up;
        AuxGlobalPlane plane(1);
        plane.FitView(&vp);
        EXPECT_EQ(plane.UpIndex, c.upIndex) << c.up;
        EXPECT_EQ(plane.UIndex, c.u) << c.up;
        EXPECT_EQ(plane.VIndex, c.v) << c.up;
        EXPECT_FLOAT_EQ(plane.Corners[2][c.u], 2000.0f);
        EXPECT_FLOAT_EQ(plane.Corners[2][c.v], 2000.0f);
    }
}

TEST_F(GlobalPlane, GridColourStandsOutFromTheBackground)
{
    // Black gives a third grey, white and mid grey give black, a grey just below half gives white,
    // and the remaining rows take one minus each background component.
    struct Case {
        float back[3];
        float grid[3];
    } cases[] = {
        {{0, 0, 0}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
        {{1, 1, 1}, {0, 0, 0}},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        {{0.48f, 0.48f, 0.48f}, {1, 1, 1}},
        {{0.2f, 0.4f, 0.9f}, {0.8f, 0.6f, 0.1f}},
        {{0.48f, 0.52f, 0.9f}, {0.52f, 0.48f, 0.1f}},  // one component far off: plain inverse
    };
    KytViewPort vp;
    for (const Case& c : cases) {
        std::copy(c.back, c.back + 3, KytScene::afBackColor);
        AuxGlobalPlane plane(1);
        plane.FitView(&vp);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(plane.GridColor[k], c.grid[k], 1e-6) << c.back[0] << " " << k;
        EXPECT_EQ(plane.GridColor[3], 1.0f);
    }
}

TEST_F(GlobalPlane, ParametersAndStates)
{
    struct Case {
        int axis, plane, grid;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {7, -1, 0}, {0, 0, 0}};
    // Any nonzero switch, 7 or -1 included, reads back as 1, and the axis switch is mirrored into
    // AuxSysCoord's own flag.
    for (const Case& c : cases) {
        AuxGlobalPlane::SetParam(c.axis, c.plane, c.grid);
        int a = -1, p = -1, g = -1;
        AuxGlobalPlane::GetParam(a, p, g);
        EXPECT_EQ(a, c.axis != 0);
        EXPECT_EQ(p, c.plane != 0);
        EXPECT_EQ(g, c.grid != 0);
        EXPECT_EQ(AuxSysCoord::bAxisFlag, c.axis != 0);
    }
    float rgb[3] = {0.1f, 0.2f, 0.3f};
    // Given a colour, SetParam stores it with alpha 0.5, and GetParam hands the three components
    // back.
    AuxGlobalPlane::SetParam(1, 1, 1, rgb);
    EXPECT_FLOAT_EQ(AuxGlobalPlane::afPlaneColor[3], 0.5f);
    float out[3] = {};
    int a, p, g;
    AuxGlobalPlane::GetParam(a, p, g, out);
    EXPECT_FLOAT_EQ(out[1], 0.2f);
    const float grey[3] = {0.55f, 0.55f, 0.55f};
    // Writes the shared plane colour directly, overwriting what SetParam stored.
    std::copy(grey, grey + 3, AuxGlobalPlane::afPlaneColor);

    AuxGlobalPlane plane(1);
    // SetState on one instance changes class-wide flags, read back here through the static
    // IsDrawGrid.
    plane.SetState(AuxGlobalPlane::GLOBAL_GRID, false);
    EXPECT_FALSE(AuxGlobalPlane::IsDrawGrid());
    plane.SetState(AuxGlobalPlane::GLOBAL_PLANE, false);
    // An item outside the enum sets neither flag.
    plane.SetState(static_cast<AuxGlobalPlane::GlobalItem>(5), true);
    EXPECT_FALSE(AuxGlobalPlane::bPlaneFlag);
    EXPECT_FALSE(AuxGlobalPlane::bGridFlag);
    AuxGlobalPlane::bPlaneFlag = true;
    // Yet GetState for that item reports the plane flag.
    EXPECT_TRUE(plane.GetState(static_cast<AuxGlobalPlane::GlobalItem>(5)));
    EXPECT_FALSE(plane.GetState(AuxGlobalPlane::GLOBAL_GRID));
    AuxGlobalPlane::SetDrawGrid(true);
    EXPECT_TRUE(plane.GetState(AuxGlobalPlane::GLOBAL_GRID));
}

TEST_F(GlobalPlane, DrawLeavesTheStateAndCopiesKeepTheGeometry)
{
    Open(64, 64);
    KytViewPort vp;
    auto plane = std::make_unique<AuxGlobalPlane>(3);
    plane->FitView(&vp);
    // Every combination of the plane and grid switches is drawn with culling and lighting both off
    // and both on; the GL state must match before and after each draw, and with neither switch on
    // nothing is drawn at all.
    for (int p = 0; p < 2; ++p)
        for (int g = 0; g < 2; ++g) {
            AuxGlobalPlane::SetParam(1, p, g);
            for (bool on : {false, true}) {
                on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
                on ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
                const auto before = CaptureState();
                const auto prims = Feedback([&] { plane->Draw(); });
                EXPECT_EQ(CaptureState(), before);
                if (!p && !g) {
                    EXPECT_TRUE(prims.empty());
                }
            }
        }
    // The duplicate and the value copy are taken before the source is destroyed and read after it,
    // so each must keep its own corners and step; the duplicate also keeps ID 3.
    std::unique_ptr<KytAuxContents> dup(plane->Duplicate());
    AuxGlobalPlane copy(*plane);
    const float c2 = plane->Corners[2][0];
    plane.reset();
    auto* d = static_cast<AuxGlobalPlane*>(dup.get());
    EXPECT_EQ(d->Corners[2][0], c2);
    // 400, as the camera-less fit spans 4000.
    EXPECT_EQ(d->GridStep, 400.0f);
    EXPECT_EQ(copy.Corners[2][0], c2);
    EXPECT_EQ(d->GetID(), 3u);
}

// In a scene the ground lies under the look-at point after every pan, drawn or not: the pixel
// at the window centre, whose ray meets the ground at the look-at point, shows the plane.
class GlobalPlaneInScene : public scene_test::PartTreeFixture {
protected:
    void TearDown() override
    {
        KytEnv::nUpAxis = 1;
        KytEnv::dUpOffset = 0.0;
        AuxGlobalPlane::SetParam(1, 0, 1);
        // Also resets the background to black, which the pan test sets for its own pixel check.
        std::fill(KytScene::afBackColor, KytScene::afBackColor + 3, 0.0f);
        PartTreeFixture::TearDown();
    }
};

TEST_F(GlobalPlaneInScene, PlaneStaysUnderTheLookAtPointThroughPans)
{
    KytEnv::nUpAxis = 2;
    // Up is z; a black background makes any lit pixel at the centre the plane's.
    KytLink* root = KytBuild::FourLinkTree(model);
    Open(root, 64, 64);
    std::fill(KytScene::afBackColor, KytScene::afBackColor + 3, 0.0f);
    scene->ChangeViewPoint(35.0f, 60.0f, false);
    auto* plane = new AuxGlobalPlane(50);
    scene->AddAuxContents(plane, AUX_STAGE_FIRST);
    AuxGlobalPlane::SetParam(1, 1, 0);
    const double r = scene->GetViewPort()->GetEyeDistance();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> side(-1.0, 1.0);
    for (int i = 0; i < 40; ++i) {
        // Ground points one to three eye distances out, clear of the parts near the origin.
        const double a = M_PI * side(rng), d = r * (2.0 + side(rng));
        WqVector3D at(d * std::cos(a), d * std::sin(a), 0.0);
        // Even pans ask Panning to draw and odd ones draw afterwards with Frame, so both paths are
        // checked.
        const bool drawn = i % 2 == 0;
        scene->Panning(at, drawn);
        if (!drawn)
            Frame();
        glFinish();
        // Each pan must keep the eye above the ground at z 0.
        ASSERT_GT(scene->GetActiveCamera()->GetEyePosition().z, 0.0);
        const auto px = Centre();
        // A channel sum above 0.05 means the centre pixel is not the black background.
        EXPECT_GT(px[0] + px[1] + px[2], 0.05) << i << " drawn " << drawn << " at " << at.x << ", " << at.y;
    }
}

}  // namespace

namespace {

// Every move of the view leaves the ground fitted to it at once, drawn or not: centred under
// the look-at point, an eye distance to each side, at the up offset. A host reading the plane
// between moves sees where the view is.
struct ViewMove {
    // The name is printed with failures; the function changes the scene's view using the shared
    // generator.
    const char* what;
    void (*move)(KytScene& scene, std::mt19937& rng);
};

// Side is uniform in [-1, 1); Pixel gives a coordinate in 0..63 of the 64-pixel window.
double Side(std::mt19937& rng) { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }
int Pixel(std::mt19937& rng) { return std::uniform_int_distribution<int>(0, 63)(rng); }

// Every move passes false, so the scene is not redrawn, and the plane's fit is checked with no
// draw in between.
const ViewMove kViewMoves[] = {
    {"pan to a window point", [](KytScene& s, std::mt19937& rng) { s.Panning(Pixel(rng), Pixel(rng), false); }},
    {"pan to a world point",
     [](KytScene& s, std::mt19937& rng) {
         s.Panning(WqVector3D(900.0 * Side(rng), 900.0 * Side(rng), 50.0 * Side(rng)), false);
     }},
    {"drag", [](KytScene& s, std::mt19937& rng) { s.Panning(Pixel(rng), Pixel(rng), Pixel(rng), Pixel(rng), false); }},
    {"slide", [](KytScene& s, std::mt19937& rng) { s.SlideViewPoint(Pixel(rng) - 32, Pixel(rng) - 32, false); }},
    {"turn about a new look-at point",
     [](KytScene& s, std::mt19937& rng) {
         WqVector3D at(700.0 * Side(rng), 700.0 * Side(rng), 0.0);
         s.ChangeViewPoint(static_cast<float>(180.0 * Side(rng)), static_cast<float>(40.0 + 30.0 * Side(rng)), at,
                           false);
     }},
    {"shift the eye",
     [](KytScene& s, std::mt19937& rng) {
         WqVector3D delta(300.0 * Side(rng), 300.0 * Side(rng), 300.0 * Side(rng));
         s.ShiftCamera(delta, false);
     }},
    {"rotate by the mouse", [](KytScene& s, std::mt19937& rng) { s.MoveViewPoint(Pixel(rng) - 32, Pixel(rng) - 32, false); }},
};

TEST_F(GlobalPlaneInScene, EveryViewMoveRefitsTheGroundWithoutADraw)
{
    KytEnv::nUpAxis = 2;
    // Ground at z -3, which every corner must keep.
    KytEnv::dUpOffset = -3.0;
    KytLink* root = KytBuild::FourLinkTree(model);
    Open(root, 64, 64);
    auto* plane = new AuxGlobalPlane(50);
    scene->AddAuxContents(plane, AUX_STAGE_FIRST);
    std::mt19937 rng(11);
    for (const ViewMove& m : kViewMoves)
        for (int i = 0; i < 12; ++i) {
            m.move(*scene, rng);
            const WqVector3D& at = scene->GetActiveCamera()->GetLookAtPosition();
            const double r = scene->GetViewPort()->GetEyeDistance();
            // Up is z: the plane's u is y and its v is x.
            const double tol = 1e-3 * (1.0 + std::fabs(r) + std::fabs(at.x) + std::fabs(at.y));
            EXPECT_NEAR(plane->Corners[0][1], at.y - r, tol) << m.what << " " << i;
            EXPECT_NEAR(plane->Corners[0][0], at.x - r, tol) << m.what << " " << i;
            EXPECT_NEAR(plane->Corners[2][1], at.y + r, tol) << m.what << " " << i;
            EXPECT_NEAR(plane->Corners[2][0], at.x + r, tol) << m.what << " " << i;
            EXPECT_FLOAT_EQ(plane->Corners[1][2], -3.0f) << m.what << " " << i;
            // The step is a tenth of the plane's 2r width.
            EXPECT_NEAR(plane->GridStep, 2.0 * r / 10.0, tol) << m.what << " " << i;
        }
}

}  // namespace
