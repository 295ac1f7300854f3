/*
 * Exercises the scene's link contents: the global draw settings with their clamping, the GL state
 * each draw type sets, the order in which the link walk draws links, culling against the view
 * rectangle, box replacement of small or far parts, clip planes, and copying settings between
 * contents. Walk order comes from a WalkRecorder's log of entries such as "shape:a" or
 * "link:b+alpha". The GL state and the clip equations are read back from GL, and culling results
 * are compared with plain geometric tests done in the test itself. Several settings are static, so
 * tests that change them set them back before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>

#include "scene/annotation/AuxAxis.h"
#include "scene/annotation/AuxDatum.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace {

using scene_test::PartTreeFixture;
using scene_test::SceneFixture;
using scene_test::WalkRecorder;

int Count(const std::vector<std::string>& log, const std::string& entry)
{
    // Counts exact matches only, so "link:b+alpha" never counts as "link:b".
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST_F(SceneFixture, DrawSettingsAtLoadAndTheirEdgeCases)
{
    // The first block reads the load-time values before any case below changes them.
    EXPECT_FLOAT_EQ(KytLinkContents::fLocalRate, 0.1f);
    EXPECT_FLOAT_EQ(KytLinkContents::fLocalAxisRate, 0.03f);
    EXPECT_TRUE(KytLinkContents::bDrawSectionLine);
    EXPECT_TRUE(KytLinkContents::bDisableAlphaDepthTest);
    EXPECT_FALSE(KytLinkContents::bDrawHiddenLinesShape);
    EXPECT_FALSE(KytLinkContents::bBackFaceColor);
    EXPECT_EQ(KytLinkContents::eColorMode, COLORMODE_NORMAL);
    EXPECT_DOUBLE_EQ(KytLinkContents::lfContRate, 0.0);
    EXPECT_FLOAT_EQ(KytLinkContents::afPartBackFaceColor[0], 0.25f);
    EXPECT_FLOAT_EQ(KytLinkContents::afBoxColor[1][0], 1.0f);
    EXPECT_FLOAT_EQ(KytLinkContents::afBoxColor[0][2], 1.0f);
    EXPECT_DOUBLE_EQ(KYT_GetSphereRate(), 1.2);
    EXPECT_FALSE(KYT_IsSphereMode());

    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> holds;
    };
    // Each case runs its action and then its check, in table order, on the same static settings.
    const Case cases[] = {
        {"sphere rate floors at 1.0", [] { KYT_AddSphereRate(-5); },
         [] { return KYT_GetSphereRate() == 1.0; }},
        {"sphere rate adds", [] { KYT_SetSphereRate(1.5); KYT_AddSphereRate(0.25); },
         [] { return KYT_GetSphereRate() == 1.75; }},
        {"culling rates in thousandths, bad box mode kept",
         [] { KYT_SetCullingParam(1u, 18u, 7u, 1u, 100u, 2u); },
         [] {
             int c, r, b, d, dr, db;
             KYT_GetCullingParam(c, r, b, d, dr, db);
             return KytLinkContents::lfContributionRate == 18 * 0.001 &&
                    KytLinkContents::lfContributionRateDynamic == 100 * 0.001 && c == 1 &&
                    r == 18 && b == BOXMODE_WIRE && d == 1 && dr == 100 && db == BOXMODE_SOLID;
         }},
        {"culling rates past an int answer the largest an int holds",
         [] { KYT_SetCullingParam(1u, 0xFFFFFFFFu, 0u, 1u, 0xFFFFFFFFu, 0u); },
         [] {
             int c, r, b, d, dr, db;
             KYT_GetCullingParam(c, r, b, d, dr, db);
             return r == std::numeric_limits<int>::max() && dr == std::numeric_limits<int>::max();
         }},
        {"culling flags", [] { KYT_SetCullingParam(false, true); },
         [] {
             bool c = true, d = false;
             KYT_GetCullingParam(c, d);
             return !c && d;
         }},
        {"outline width 0 is 1", [] { KYT_SetOutLineParam(1, 0); },
         [] {
             int a = 0, w = 0;
             KYT_GetOutLineParam(a, w);
             return a == 1 && w == 1 && KytOgl::fOutLineWidth == 1.0f;
         }},
        {"back-face colour alpha always 1",
         [] {
             KytLinkContents::afPartBackFaceColor[3] = 0.6f;
             float c[3] = {0.1f, 0.2f, 0.3f};
             KYT_SetBackFaceParam(5, c);
         },
         [] {
             int e = 0;
             float c[3];
             KYT_GetBackFaceParam(e, c);
             return e == 1 && c[2] == 0.3f && KytLinkContents::afPartBackFaceColor[3] == 1.0f;
         }},
        {"flags store non-zero",
         [] {
             KYT_SetDisableAlphaDepthTest(0);
             KYT_SetDrawHiddenLinesShape(3);
             KYT_SetDrawSectionLine(0);
             KYT_SetAllwaysBackParam(9);
         },
         [] {
             const bool ok = !KYT_IsDisableAlphaDepthTest() && KYT_IsDrawHiddenLinesShape() &&
                             KYT_IsDrawSectionLine() == 0 && KYT_GetAllwaysBackParam() == 1;
             // Always-back-face is set back to 0 so that it does not carry into the tests that
             // follow.
             KYT_SetAllwaysBackParam(0);
             return ok;
         }},
        {"simple view reverses", [] { KYT_SetSimpleView(0); KYT_ReverseSimpleView(); },
         [] { return KYT_IsSimpleView(); }},
        {"background colour", [] { float c[3] = {0.5f, 0.25f, 1.0f}; KYT_SetBackGroundColor(c); },
         [] {
             float c[3];
             KYT_GetBackGroundColor(c);
             return c[0] == 0.5f && c[1] == 0.25f && c[2] == 1.0f;
         }},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST(KytLinkContentsType, CopiesAreForbiddenBecauseTheGlyphsAreOwned)
{
    // The contents own their glyph objects. ContentsLifecycleAndSettingsCopy shows that Copy gives
    // a copy its own pAxis.
    EXPECT_FALSE(std::is_copy_constructible_v<KytLinkContents>);
    EXPECT_FALSE(std::is_copy_assignable_v<KytLinkContents>);
}

// ---------------------------------------------------------------------------------------------
// Draw-type state, read back from GL

struct DispCase {
    // One draw type and the state it must leave behind. A `shade` of 0 means the type leaves the
    // shade model as it was.
    DRAWTYPE type;
    bool lighting;
    GLint shade;  // 0: unchanged
    GLint polygon;
    bool cull;  // back faces culled afterwards (always-back-face off)
    COLORMODE colorMode;
};

class MakeDispTable : public PartTreeFixture, public ::testing::WithParamInterface<DispCase> {};

TEST_P(MakeDispTable, SetsTheGlStateOfTheType)
{
    const DispCase& c = GetParam();
    Open(KytBuild::FourLinkTree(model));
    // The shade model starts opposite to the expected value (smooth for flat cases, flat
    // otherwise), so only a real change can match. For unchanged types the old value is what is
    // expected.
    glShadeModel(GL_FLAT);
    glShadeModel(c.shade == GL_FLAT ? GL_SMOOTH : GL_FLAT);
    const GLint before = c.shade == GL_FLAT ? GL_SMOOTH : GL_FLAT;
    scene->GetOgl()->SetBackFaceMode(true, 0);
    SetType(c.type);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, c.lighting);
    EXPECT_EQ(Contents().bLighting, c.lighting);
    GLint shade = 0, modes[2] = {0, 0};
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, c.shade ? c.shade : before);
    // GL_POLYGON_MODE answers two values, front then back, and both must match.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], c.polygon);
    EXPECT_EQ(modes[1], c.polygon);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.cull);
    EXPECT_EQ(KytLinkContents::eColorMode, c.colorMode);
}

// Only DRAWTYPE_FOCUS_ALPHA leaves back faces unculled. The line types turn lighting off without
// touching the shade model, and only MATERIAL and RECYCLE switch the static colour mode.
INSTANTIATE_TEST_SUITE_P(
    DrawTypes, MakeDispTable,
    ::testing::Values(DispCase{DRAWTYPE_SHADE, true, GL_SMOOTH, GL_FILL, true, COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_FOCUS_ALPHA, true, GL_SMOOTH, GL_FILL, false,
                               COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_BOX, true, GL_FLAT, GL_FILL, true, COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_WIREBOX, false, 0, GL_LINE, true, COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_WIRE, false, 0, GL_LINE, true, COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_EDGE, false, 0, GL_LINE, true, COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_HIDDENLINE, false, 0, GL_FILL, true, COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_SHADE_EDGE, false, 0, GL_FILL, true, COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_ALPHA_EDGE, true, GL_SMOOTH, GL_FILL, true,
                               COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_CUSTOM_COLOR, true, GL_SMOOTH, GL_FILL, true,
                               COLORMODE_NORMAL},
                      DispCase{DRAWTYPE_MATERIAL, true, GL_SMOOTH, GL_FILL, true,
                               COLORMODE_MATERIAL},
                      DispCase{DRAWTYPE_RECYCLE, true, GL_SMOOTH, GL_FILL, true,
                               COLORMODE_RECYCLE},
                      DispCase{DRAWTYPE_PROPERTY_44, true, GL_SMOOTH, GL_FILL, true,
                               COLORMODE_NORMAL}));

// ---------------------------------------------------------------------------------------------
// The walk

class WalkTest : public PartTreeFixture {
protected:
    // root (assembly)
    //   a (part)  b (part, transparent)  grp (assembly: c1, hidden (hid1 below it))
    //   man (manikin segment)  cam (camera link with its view link)  dat (kind 256)
    void Build(bool rootShape = false)
    {
        // With `rootShape`, the root becomes a part with its own 1x1x1 box, which changes where
        // the walk starts (see RootWithShapeDrawsOnlyItsOwnSubtree).
        root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        if (rootShape) {
            root->nType = KYT_LINK_PART;
            model.SetShape(root, model.AddShape(KytBuild::BoxRep(1, 1, 1)));
        }
        a = Box("a", root, {0, 0, 0});
        b = Box("b", root, {2, 0, 0});
        // b is transparent at alpha 0.5, so b appears in the alpha walk once it is on the alpha
        // stack.
        b->visual.uTransparent = 1;
        b->fAlpha = 0.5f;
        grp = model.AddLink("grp", root, KYT_LINK_ASSEMBLY);
        c1 = Box("c1", grp, {4, 0, 0});
        hidden = Box("hidden", grp, {4, 2, 0});
        // hidden is invisible, so neither it nor hid1 below it may appear in any walk.
        hidden->visual.uVisible = 0;
        Box("hid1", hidden, {4, 4, 0});
        man = Box("man", root, {-2, 0, 0});
        // A human link is logged as "human:" and "shapehuman:" instead of "link:" and "shape:".
        man->nType = KYT_LINK_HUMAN;
        KytLink* cam = model.AddLink("cam", root, KYT_LINK_CAMERA);
        model.AddLink("camview", cam, KYT_LINK_CAMERA);
        model.AddLink("dat", root, KYT_LINK_DATUM);
        // Placements are brought up to date before the scene opens, so boxes and positions are
        // current for the first frame.
        model.UpdatePlacements();
        // The factory keeps a pointer to the recorder the scene is given, and the log of Open's
        // own drawing is cleared at once.
        Open(root, 64, 64, [this] { return recorder = new WalkRecorder(); });
        recorder->log.clear();
    }

    KytLink *root = nullptr, *a = nullptr, *b = nullptr, *grp = nullptr, *c1 = nullptr,
            *hidden = nullptr, *man = nullptr;
    WalkRecorder* recorder = nullptr;
};

TEST_F(WalkTest, RootWithoutShapeDrawsTheChainOfItsFirstChild)
{
    Build();
    Frame();
    const std::vector<std::string> expect = {
        "link:a", "shape:a", "link:b", "shape:b", "link:c1", "shape:c1", "human:man",
        "shapehuman:man", "link:cam", "link:camview", "link:dat"};
    // No alpha stack: one walk with transparent links drawn in place.
    std::vector<std::string> got;
    // Only the part before '+' is kept, so entries are compared by kind and name alone.
    for (const std::string& e : recorder->log)
        got.push_back(e.substr(0, e.find('+')));
    EXPECT_EQ(got, expect);
    // hid1 sits below an invisible link and never reaches the log.
    EXPECT_EQ(Count(recorder->log, "shape:hid1"), 0);
}

TEST_F(WalkTest, RootWithShapeDrawsOnlyItsOwnSubtree)
{
    Build(true);
    // The sibling is hooked onto the root by hand. It must not be drawn, because a root with a
    // shape walks only its own subtree.
    KytLink* sibling = Box("sibling", nullptr, {0, 3, 0});
    root->pSibling[KYT_REFER_ASSEMBLY] = sibling;
    Frame();
    // rfind with position 0 is a prefix test: the very first entry is the root's own link.
    EXPECT_EQ(recorder->log.front().rfind("link:root", 0), 0u);
    EXPECT_EQ(Count(recorder->log, "link:sibling"), 0);
    EXPECT_EQ(Count(recorder->log, "shape:a"), 1);
    // The hand-made sibling link is removed again.
    root->pSibling[KYT_REFER_ASSEMBLY] = nullptr;
}

TEST_F(WalkTest, TransparentLinksAreDrawnAfterwardsInAlphaStackOrderWithoutDepthTest)
{
    Build();
    KytLink* b2 = Box("b2", root, {0, 2, 0});
    b2->visual.uTransparent = 1;
    model.UpdatePlacements();
    // The alpha stack is static. b2 goes in before b, and the walk must follow that order.
    KytScenes::AlphaStack.Append(b2);
    KytScenes::AlphaStack.Append(b);
    Frame();
    const auto& log = recorder->log;
    const auto first = std::find(log.begin(), log.end(), "link:b2+alpha");
    const auto second = std::find(log.begin(), log.end(), "link:b+alpha");
    ASSERT_NE(first, log.end());
    ASSERT_NE(second, log.end());
    EXPECT_LT(first, second);
    // A link on the alpha stack is skipped in the opaque walk.
    EXPECT_EQ(Count(log, "link:b"), 0);  // not in the opaque walk
    // The whole opaque walk, down to dat, comes before the first transparent link.
    EXPECT_LT(std::find(log.begin(), log.end(), "link:dat"), first);
    // The recorder notes one flag per transparent link drawn, and both must be true.
    ASSERT_EQ(recorder->alphaState.size(), 2u);
    EXPECT_TRUE(recorder->alphaState[0]);
    EXPECT_TRUE(recorder->alphaState[1]);
    // After the frame, depth test is back on and blending off.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // The static stack is emptied so later tests start without transparent links.
    KytScenes::AlphaStack.RemoveAll();
}

TEST_F(WalkTest, KindSixtyFourStaysOpaqueInsideTheAlphaPass)
{
    Build();
    KytLink* solid = Box("solid", root, {0, 2, 0});
    solid->nType = KYT_LINK_SOLIDPART;
    // The solid-part kind is marked transparent, yet it must still be drawn like an opaque part
    // inside the alpha pass.
    solid->visual.uTransparent = 1;
    model.UpdatePlacements();
    scene->FitView(false);
    KytScenes::AlphaStack.Append(solid);
    KytScenes::AlphaStack.Append(b);
    Frame();
    const auto& log = recorder->log;
    std::vector<std::string> shapes;
    for (const std::string& e : log)
        if (e.rfind("shape:", 0) == 0)
            shapes.push_back(e);
    // shapeState holds one (blending, depth write) pair for each "shape:" entry, in log order, so
    // index i matches shapes[i].
    ASSERT_EQ(shapes.size(), recorder->shapeState.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i] == "shape:solid") {
            EXPECT_FALSE(recorder->shapeState[i].first);  // no blending
            EXPECT_TRUE(recorder->shapeState[i].second);  // writes depth
        } else if (shapes[i] == "shape:b") {
            EXPECT_TRUE(recorder->shapeState[i].first);
            EXPECT_FALSE(recorder->shapeState[i].second);
        }
    }
    EXPECT_EQ(Count(log, "shape:solid"), 1);
    KytScenes::AlphaStack.RemoveAll();
}

TEST_F(WalkTest, FocusLinksAreDrawnFirstAndSkippedInTheTransparentWalk)
{
    Build();
    SetType(DRAWTYPE_FOCUS_ALPHA, a, c1);
    Frame();
    const auto& log = recorder->log;
    ASSERT_GE(log.size(), 2u);
    // The focus links a and c1 are the first two entries, before any walk begins.
    EXPECT_EQ(log[0], "shape:a");
    EXPECT_EQ(log[1], "shape:c1");
    // Focus links already drawn are left out of the transparent walk, while b still appears in it.
    EXPECT_EQ(Count(log, "link:a+alpha"), 0);
    EXPECT_EQ(Count(log, "link:c1+alpha"), 0);
    EXPECT_EQ(Count(log, "link:b+alpha"), 1);
    EXPECT_TRUE(Contents().bDrawFocusInWalk);
}

TEST_F(WalkTest, TheActiveLinkIsEmphasised)
{
    Build();
    c1->bActive = true;
    // Echoing the active link is a static switch, so it is turned off again at the end.
    KytScene::bEchoActiveLink = true;
    Frame();
    EXPECT_EQ(Count(recorder->log, "active:c1"), 1);
    EXPECT_EQ(Count(recorder->log, "shape:c1"), 1);
    KytScene::bEchoActiveLink = false;
}

TEST_F(WalkTest, TargetOnlyModeDrawsEachTargetsTransparentPartsOnce)
{
    Build();
    KytLink* t1 = Box("t1", root, {0, -2, 0});
    KytLink* t1a = Box("t1a", t1, {0, -3, 0});
    t1a->visual.uTransparent = 1;
    KytLink* t2 = Box("t2", root, {2, -2, 0});
    KytLink* t2a = Box("t2a", t2, {2, -3, 0});
    t2a->visual.uTransparent = 1;
    model.UpdatePlacements();
    KytStack<KytLink> targets;
    targets.Append(t1);
    targets.Append(t2);
    scene->FitView(false);
    // Target-only mode is global; it is turned off at the end with a null stack.
    KYT_SetShowTarget(1, &targets);
    Frame();
    EXPECT_EQ(Count(recorder->log, "shape:t1"), 1);
    EXPECT_EQ(Count(recorder->log, "shape:t2"), 1);
    // Each target's transparent child is drawn exactly once in the alpha pass.
    EXPECT_EQ(Count(recorder->log, "link:t1a+alpha"), 1);
    EXPECT_EQ(Count(recorder->log, "link:t2a+alpha"), 1);
    // The context pass draws no part again.
    EXPECT_EQ(Count(recorder->log, "shape:a"), 0);
    KYT_SetShowTarget(0, nullptr);
}

TEST_F(WalkTest, WireBoxOnlyDrawsBoxesOfVisibleShapes)
{
    Build();
    Contents().bWireBoxOnly = true;
    Frame();
    // Each visible shape gets exactly one wire box, man included.
    for (const char* name : {"a", "b", "c1", "man"})
        EXPECT_EQ(Count(recorder->log, std::string("wirebox:") + name), 1) << name;
    EXPECT_EQ(Count(recorder->log, "wirebox:hid1"), 0);
    // The prefix "shape" also covers "shapehuman:", so no body of any kind is drawn.
    for (const std::string& e : recorder->log)
        EXPECT_EQ(e.rfind("shape", 0), std::string::npos) << e;
}

// ---------------------------------------------------------------------------------------------
// Culling

struct Screen {
    // Viewing frame at the look-at point: `d` is the view direction, `up` is the view-up made
    // perpendicular to `d`, and `across` is d × up.
    WqVector3D look, d, up, across;
};

Screen ScreenOf(const KytLinkContents& c)
{
    const KytCamera* cam = c.pViewPort->GetActiveCamera();
    Screen s{cam->GetLookAtPosition(), c.vViewDir, cam->GetViewUpVector(), {}};
    // Removes the part of up along d and then normalises, so up and d are orthonormal before the
    // cross product.
    s.up -= s.d * s.up.Dot(s.d);
    s.up.Normarize();
    s.across = s.d.Cross(s.up);
    return s;
}

// True when some point of the sphere lands inside the GL view rectangle.
bool SampledOverlap(const WqVector3D& centre, double r, std::mt19937& rng)
{
    GLdouble mv[16], pr[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Checks 400 random points of the sphere. Odd draws are pushed onto the surface, even draws
    // stay inside, and points outside the unit ball or too close to zero to normalise are skipped.
    // Only a hit proves overlap, so a false answer is a strong hint rather than a proof.
    for (int i = 0; i < 400; ++i) {
        WqVector3D p{u(rng), u(rng), u(rng)};
        if (p.Length2() > 1.0 || p.Length2() < 1e-12)
            continue;
        if (i % 2)
            p.Normarize();
        const WqVector3D q = centre + p * r;
        double e[4], c[4];
        // GL matrices are column-major: row k, column j sits at index 4j + k.
        for (int k = 0; k < 4; ++k)
            e[k] = mv[k] * q.x + mv[4 + k] * q.y + mv[8 + k] * q.z + mv[12 + k];
        for (int k = 0; k < 4; ++k)
            c[k] = pr[k] * e[0] + pr[4 + k] * e[1] + pr[8 + k] * e[2] + pr[12 + k] * e[3];
        // The clip-space point is on screen when w > 0 and |x|, |y| ≤ w. Depth is not checked, so
        // the near and far planes are ignored.
        if (c[3] > 0 && std::fabs(c[0]) <= c[3] && std::fabs(c[1]) <= c[3])
            return true;
    }
    return false;
}

class CullingTest : public PartTreeFixture {
protected:
    void Prepare(ProjectType projection)
    {
        root = KytBuild::FourLinkTree(model);
        Open(root, 80, 60);
        scene->ChangeViewType(projection);
        scene->GetViewPort()->SetCamera();
        // PreDraw must succeed before CheckCulling, which relies on the half sizes and view
        // direction it sets.
        SetType(DRAWTYPE_FOCUS_ALPHA);  // no contribution rule
        ASSERT_TRUE(Contents().PreDraw());
        link = root->GetChild();
        // With the geometric centre set to zero and marked fresh, the test sphere's centre is the
        // link's position alone.
        link->bGeomCenStale = false;
        link->vGeomCen = WqVector3D();
    }
    // CheckCulling answers 2 for a kept link and a lower value for a culled one. bCullTest is set
    // again before each call, because a call can clear it (see
    // OnlyAWhollyVisibleAssemblyEndsTheViewTest).
    int Test(const WqVector3D& centre, double r)
    {
        link->mech.vPos = centre;
        link->fRadius = static_cast<float>(r);
        Contents().bCullTest = true;
        return Contents().CheckCulling(link, false);
    }
    KytLink* root = nullptr;
    KytLink* link = nullptr;
};

TEST_F(CullingTest, SphereOverlappingTheRectangleCornerIsKept)
{
    Prepare(PROJECT_PARALLEL);
    const Screen s = ScreenOf(Contents());
    Contents().lfHalfWidth = 1.0;
    Contents().lfHalfHeight = 1.0;
    // The nearest rectangle corner is (1, 1), at distance sqrt(0.5² + 2²) ≈ 2.062 from the centre
    // (1.5, 3). So radius 2.1 reaches the rectangle and is kept, while 2.0 does not and is culled.
    EXPECT_EQ(Test(s.look + s.across * 1.5 + s.up * 3.0, 2.1), 2);
    EXPECT_EQ(Test(s.look + s.across * 1.5 + s.up * 3.0, 2.0), 1);
}

TEST_F(CullingTest, ParallelViewCullsExactlyTheSpheresOutsideTheRectangle)
{
    Prepare(PROJECT_PARALLEL);
    const Screen s = ScreenOf(Contents());
    const double W = Contents().lfHalfWidth, H = Contents().lfHalfHeight;
    std::mt19937 rng(26);
    std::uniform_real_distribution<double> pos(-2.5, 2.5), rad(0.01, 1.0);
    int culled = 0;
    for (int i = 0; i < 3000; ++i) {
        // Centres lie up to 2.5 half-sizes from the look-at point, and depth is varied too, which
        // must not matter in a parallel view.
        const double x = pos(rng) * W, y = pos(rng) * H, z = pos(rng) * H, r = rad(rng) * H;
        const WqVector3D centre = s.look + s.across * x + s.up * y + s.d * z;
        const double dx = std::max(0.0, std::fabs(x) - W), dy = std::max(0.0, std::fabs(y) - H);
        // The exact test uses the distance from the centre to the rectangle, per axis, clamped at
        // 0 inside it.
        const bool overlaps = dx * dx + dy * dy <= r * r;
        const int result = Test(centre, r);
        EXPECT_EQ(result == 2, overlaps) << x << " " << y << " r " << r;
        if (overlaps) {
            EXPECT_TRUE(result == 2 || !SampledOverlap(centre, r, rng));
        }
        culled += result != 2;
    }
    // At least 500 of the 3000 must be culled, so a culler that keeps everything fails.
    EXPECT_GT(culled, 500);
}

TEST_F(CullingTest, PerspectiveViewNeverCullsAVisibleSphere)
{
    Prepare(PROJECT_PERSPECTIVE);
    const Screen s = ScreenOf(Contents());
    const double H = Contents().lfHalfHeight;
    std::mt19937 rng(27);
    std::uniform_real_distribution<double> pos(-3.0, 3.0), rad(0.01, 1.0);
    int culled = 0;
    for (int i = 0; i < 1500; ++i) {
        const double across = pos(rng) * H, up = pos(rng) * H, deep = pos(rng) * H;
        const WqVector3D centre = s.look + s.across * across + s.up * up + s.d * deep;
        const double r = rad(rng) * H;
        const int result = Test(centre, r);
        // In perspective only one direction is checked: no culled sphere may show any sampled
        // point on screen. Keeping an invisible sphere is allowed.
        if (result != 2) {
            ++culled;
            EXPECT_FALSE(SampledOverlap(centre, r, rng)) << i;
        }
    }
    EXPECT_GT(culled, 100);
}

TEST_F(CullingTest, OnlyAWhollyVisibleAssemblyEndsTheViewTest)
{
    Prepare(PROJECT_PARALLEL);
    const Screen s = ScreenOf(Contents());
    const double W = Contents().lfHalfWidth;
    // Giving the link a child makes it an assembly, whose result decides whether its children are
    // tested against the view too.
    model.SetShape(Box("child", link, {0, 0, 0}), nullptr);
    link->bGeomCenStale = false;
    // A sphere crossing the edge leaves bCullTest set, so the children are still tested. Only one
    // wholly inside clears it.
    Test(s.look + s.across * (W * 0.9), W * 0.2);  // partly outside
    EXPECT_TRUE(Contents().bCullTest);
    Test(s.look, W * 0.2);
    EXPECT_FALSE(Contents().bCullTest);
}

struct BoxModeCase {
    BOXMODE mode;
    bool highlight;
    // `result` is what CheckCulling answers for the tiny part.
    const char* expect;  // slot logged, or "" for none
    int result;
};

class ContributionTable : public PartTreeFixture,
                          public ::testing::WithParamInterface<BoxModeCase> {};

TEST_P(ContributionTable, SmallPartsAreReplacedByTheirBox)
{
    const BoxModeCase& c = GetParam();
    KytLink* root = KytBuild::FourLinkTree(model);
    // A 0.01 box is small enough to fall below the contribution rate.
    KytLink* tiny = Box("tiny", root, {1, 1, 0}, 0.01);
    tiny->bHighlight = c.highlight;
    model.UpdatePlacements();
    WalkRecorder* rec = nullptr;
    Open(root, 64, 64, [&rec] { return rec = new WalkRecorder(); });
    ASSERT_TRUE(Contents().PreDraw());
    // The box mode is set after PreDraw; the check then reads it per call.
    KytLinkContents::eContributionBoxMode = c.mode;
    rec->log.clear();
    // A small part is dropped (0) and drawn as the mode's box, or as nothing for BOXMODE_NONE. A
    // highlighted part is kept (2) and never replaced.
    EXPECT_EQ(Contents().CheckCulling(tiny, true), c.result);
    EXPECT_EQ(rec->log.size(), std::string(c.expect).empty() ? 0u : 1u);
    if (!rec->log.empty()) {
        EXPECT_EQ(rec->log[0], c.expect);
    }
    // Never while sphere mode is on, or without the contents' own permission.
    rec->log.clear();
    EXPECT_EQ(Contents().CheckCulling(tiny, false), 2);
    EXPECT_TRUE(rec->log.empty());
}

// The last case shows that highlighting exempts a part from replacement even with a box mode set.
INSTANTIATE_TEST_SUITE_P(Modes, ContributionTable,
                         ::testing::Values(BoxModeCase{BOXMODE_NONE, false, "", 0},
                                           BoxModeCase{BOXMODE_WIRE, false, "wirebox:tiny", 0},
                                           BoxModeCase{BOXMODE_SOLID, false, "box:tiny", 0},
                                           BoxModeCase{BOXMODE_WIRE, true, "", 2}));

TEST_F(PartTreeFixture, SphereModeDrawsFarPartsAsWireBoxes)
{
    KytLink* root = KytBuild::FourLinkTree(model);
    WalkRecorder* rec = nullptr;
    Open(root, 64, 64, [&rec] { return rec = new WalkRecorder(); });
    // Only boxA counts as near; every other part lies outside the sphere.
    KytStack<KytLink> near;
    near.Append(root->GetChild());  // boxA
    KytLinkContents::Sphere.bSphereMode = true;
    KytLinkContents::Sphere.pLinks = &near;
    rec->log.clear();
    Frame();
    // Sphere rate 1.2 times boxA's half diagonal: 1.2 × sqrt(3)/2 ≈ 1.039.
    EXPECT_NEAR(KytLinkContents::Sphere.lfRadius, 1.2 * std::sqrt(3.0) / 2, 1e-6);
    EXPECT_EQ(Count(rec->log, "shape:boxA"), 1);
    EXPECT_EQ(Count(rec->log, "wirebox:boxB"), 1);
    EXPECT_EQ(Count(rec->log, "shape:boxB"), 0);
    EXPECT_EQ(Count(rec->log, "wirebox:cylinder"), 1);
    // With box mode 0, far parts are not drawn as wire boxes at all.
    KytLinkContents::Sphere.nBoxMode = 0;
    rec->log.clear();
    Frame();
    EXPECT_EQ(Count(rec->log, "wirebox:boxB"), 0);
    // The static sphere settings are put back to a fresh CSphere.
    KytLinkContents::Sphere = CSphere();
}

// ---------------------------------------------------------------------------------------------
// Clip planes

TEST_F(PartTreeFixture, ClipPlaneSlots)
{
    KytLink* root = KytBuild::FourLinkTree(model);
    Open(root);
    KytLinkContents& c = Contents();
    KytLink* clips[6];
    for (int i = 0; i < 6; ++i) {
        clips[i] = model.AddLink("clip", root, KYT_LINK_DATUM);
        clips[i]->mech.vPos = WqVector3D(0, 0, i);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(c.AddClipPlane(clips[i]));
    // Removing slot 0 moves later links down, so clips[1] and clips[2] take slots 0 and 1 and GL
    // plane 2 is turned off.
    EXPECT_TRUE(c.RemoveClipPlane(clips[0]));
    EXPECT_EQ(c.GetClipCnt(), 2);
    EXPECT_EQ(c.GetClipLink(0), clips[1]);
    EXPECT_EQ(c.GetClipLink(1), clips[2]);
    EXPECT_EQ(c.GetClipLink(2), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE2));
    // Removing a link that holds no slot answers false.
    EXPECT_FALSE(c.RemoveClipPlane(clips[0]));
    for (int i = 3; i < 6; ++i)
        ASSERT_TRUE(c.AddClipPlane(clips[i]));
    // Five slots are the limit, so a sixth add is refused and the count stays at 5.
    EXPECT_FALSE(c.AddClipPlane(clips[0]));  // a sixth
    EXPECT_EQ(c.GetClipCnt(), 5);
    EXPECT_EQ(c.GetClipLink(4), clips[5]);
    for (int i = 1; i < 6; ++i)
        c.RemoveClipPlane(clips[i]);
    EXPECT_EQ(c.GetClipCnt(), 0);
    // The view clip takes a slot of its own, so it adds one to the count.
    c.bViewClip = true;
    EXPECT_EQ(c.GetClipCnt(), 1);
}

TEST_F(PartTreeFixture, ClipPlaneEquationsReachGl)
{
    KytLink* root = KytBuild::FourLinkTree(model);
    Open(root);
    KytLink* clip = model.AddLink("clip", root, KYT_LINK_DATUM);
    clip->mech.vPos = WqVector3D(1, 2, 3);
    clip->mech.mRot.MakeRotMatrix(std::cos(0.5), std::sin(0.5), 0);
    glMatrixMode(GL_MODELVIEW);
    // With an identity modelview, GL stores the equation as given, so it can be compared directly.
    glLoadIdentity();
    for (bool side : {false, true}) {
        clip->bSectionSide = side;
        Contents().AddClipPlane(clip);
        GLdouble eq[4];
        glGetClipPlane(GL_CLIP_PLANE0, eq);
        // The normal is the clip frame's z axis, negated when bSectionSide is false. d = -n·pos
        // puts the plane through the link's position.
        WqVector3D n = clip->mech.mRot.Column(2) * (side ? 1.0 : -1.0);
        EXPECT_NEAR(eq[0], n.x, 1e-6);
        EXPECT_NEAR(eq[1], n.y, 1e-6);
        EXPECT_NEAR(eq[2], n.z, 1e-6);
        EXPECT_NEAR(eq[3], -n.Dot(clip->mech.vPos), 1e-6);
        EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
        Contents().RemoveClipPlane(clip);
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    }
}

TEST_F(PartTreeFixture, CheckClippingAgreesWithACornerSideTest)
{
    KytLink* root = KytBuild::FourLinkTree(model);
    Open(root);
    KytLinkContents& c = Contents();
    KytLink* clip = model.AddLink("clip", root, KYT_LINK_DATUM);
    KytLink* part = Box("part", root, {0, 0, 0}, 1.0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.5, 1.5), ang(-3.0, 3.0);
    for (int i = 0; i < 500; ++i) {
        clip->bSectionSide = i % 2;
        clip->mech.vPos = WqVector3D{u(rng), u(rng), u(rng)};
        const double a = ang(rng);
        // The rotation axis has z in [0.5, 3.5], so it is never zero.
        clip->mech.mRot.MakeRotMatrix(std::cos(a), std::sin(a),
                                      WqVector3D{u(rng), u(rng), u(rng) + 2.0});
        part->mech.vPos = WqVector3D{u(rng), u(rng), u(rng)};
        // The single slot is filled directly, and CalcClipParameter(true) recomputes the clip data
        // from it.
        c.nClipCnt = 0;
        std::fill(std::begin(c.apClipLink), std::end(c.apClipLink), nullptr);
        c.apClipLink[0] = clip;
        c.nClipCnt = 1;
        c.CalcClipParameter(true);
        // Plain test: which corners lie on the kept side.
        const WqVector3D z = clip->mech.mRot.Column(2);
        int kept = 0, removed = 0;
        for (const WqVector3D& corner : part->aBoxCorner) {
            const double s = z.Dot(part->mech.GetAbsPos(corner) - clip->mech.vPos);
            // The removed side follows the same sign rule as the equation: s < 0 when bSectionSide
            // is true, s > 0 otherwise.
            const bool gone = clip->bSectionSide ? s < 0 : s > 0;
            (gone ? removed : kept) += 1;
        }
        bool cut = false;
        const bool clipped = c.CheckClipping(part, cut);
        // The part is clipped away only when no corner is kept, and it is cut when corners lie on
        // both sides. The per-slot cut flag must agree.
        EXPECT_EQ(clipped, kept == 0) << i;
        EXPECT_EQ(cut, kept > 0 && removed > 0) << i;
        EXPECT_EQ(c.abClipCut[0] != 0, cut);
    }
}

}  // namespace

namespace {

TEST_F(PartTreeFixture, ContentsLifecycleAndSettingsCopy)
{
    KytLink* root = KytBuild::FourLinkTree(model);
    Open(root);
    KytLinkContents& source = Contents();
    KytLink* clip = model.AddLink("clip", root, KYT_LINK_DATUM);
    ASSERT_TRUE(source.AddClipPlane(clip));
    // Glyph 2 (the axis) is shown and glyph 6 (the datum) hidden, so the copy's glyph states can
    // be checked.
    source.SetSubContsState(2, true);
    source.SetSubContsState(6, false);
    source.SetAlphaValue(0.25f);
    source.bPointMode = true;
    source.pFocusLink1 = root->GetChild();
    scene->ChangeDrawType(DRAWTYPE_WIRE, root->GetChild(), nullptr, false);
    {
        // A second scene on its own context takes the settings, never the glyphs.
        scene_test::ContentsScene other(root, "Other");
        ASSERT_TRUE(other.Create(NewOgl(32, 32), 32, 32));
        KytLinkContents& copy = *other.GetContents();
        // Copy takes the draw type, clips, alpha, point mode, focus links and glyph states. The
        // glyph objects themselves stay separate, as 1310 checks.
        copy.Copy(&source);
        EXPECT_EQ(copy.eDrawType, DRAWTYPE_WIRE);
        EXPECT_EQ(copy.GetClipLink(0), clip);
        EXPECT_EQ(copy.GetClipCnt(), 1);
        EXPECT_FLOAT_EQ(copy.fAlphaValue, 0.25f);
        EXPECT_TRUE(copy.bPointMode);
        EXPECT_EQ(copy.pFocusLink1, root->GetChild());
        EXPECT_TRUE(copy.pAxis->IsDraw());
        EXPECT_FALSE(copy.pDatum->IsDraw());
        EXPECT_NE(copy.pAxis, source.pAxis);
        GLint modes[2];
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], GL_LINE);  // the copy's draw type reached its own context
        KytLinkContents clipOnly;
        // CopyClipInfo takes the clip links alone, so the draw type stays at its default, SHADE.
        clipOnly.CopyClipInfo(&source);
        EXPECT_EQ(clipOnly.GetClipLink(0), clip);
        EXPECT_EQ(clipOnly.eDrawType, DRAWTYPE_SHADE);
        // The second scene is destroyed while still in scope, before its object goes.
        other.Destroy();
    }
    // The source's context is made current again so the clip-plane check reads the source's own GL
    // state.
    scene->MakeCurrentForTest();
    source.Destroy();
    // Destroy clears every clip slot and turns GL plane 0 off.
    EXPECT_EQ(source.GetClipCnt(), 0);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
}

// Switching a glyph answers whether it changed, as SetDraw does, so that a caller redraws only
// then; an id that names no glyph answers false.
TEST_F(PartTreeFixture, SwitchingAGlyphAnswersWhetherItChanged)
{
    KytLinkContents c;  // only the datum is shown at first
    struct Case {
        unsigned int which;
        bool draw;
        bool changed;
    };
    // Each id is taken three times in a row: the first two switches and the repeat show a change
    // only when the state differs. Ids 4 and 0 name no glyph and always answer false.
    const Case cases[] = {
        {2, false, false}, {2, true, true}, {2, true, false},
        {3, false, false}, {3, true, true}, {3, true, false},
        {6, true, false}, {6, false, true}, {6, false, false},
        {4, true, false}, {4, false, false}, {0, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "glyph " << k.which << " to " << k.draw);
        EXPECT_EQ(c.SetSubContsState(k.which, k.draw), k.changed);
    }
    EXPECT_TRUE(c.pAxis->IsDraw());
    EXPECT_TRUE(c.pWorkAxis->IsDraw());
    EXPECT_FALSE(c.pDatum->IsDraw());
}

TEST_F(PartTreeFixture, AxisGlyphWithoutFontDrawsNothing)
{
    KytLink* root = KytBuild::FourLinkTree(model);
    Open(root);
    KytLinkContents fresh;  // never created: its glyphs have no font
    fresh.SetSubContsState(2, true);
    // A 2^18-float feedback buffer. glRenderMode(GL_RENDER) answers the number of values written
    // to it.
    std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(1 << 18, GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    fresh.pAxis->Draw();
    // The never-created contents' axis wrote no feedback values.
    EXPECT_EQ(glRenderMode(GL_RENDER), 0);
    glRenderMode(GL_FEEDBACK);
    Contents().SetSubContsState(2, true);
    Contents().pAxis->Draw();
    // The opened scene's axis, once switched on, does write values, so the zero above comes from
    // the missing font and not from the pass.
    EXPECT_GT(glRenderMode(GL_RENDER), 0);
}

}  // namespace
