/*
 * Tests for a scene that draws a chosen list of parts. The fixture builds boxes under a root link
 * and opens a LoggingMultiScene over that list, and each test compares drawing order, frustum
 * culling, view fitting, clip planes, Z clipping and silhouette marking with values read back from
 * GL. ShapeLog records every shape drawn, so a test can check the order of the opaque and
 * translucent passes, and Hits turns a GL selection buffer into link names. Culling and fit tests
 * draw first and then read the model-view, projection and viewport from GL, so gluProject sees the
 * same view the contents used.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytShape.h"
#include "platform/kernel/KytStack.h"
#include "platform/wgl/Wgl.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytMultiContents.h"
#include "scene/view/KytMultiScene.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/SceneFixture.h"

namespace {

using scene_test::SceneFixture;

// Multi contents that log each shape drawn, with "+alpha" inside a translucent pass.
class ShapeLog : public KytMultiContents {
public:
    using KytMultiContents::KytMultiContents;
    // Records the name before delegating, so the log order is the draw order, and the suffix
    // reflects bAlphaPass at the moment of each call.
    void DrawShape(const KytLink* link) override
    {
        log.push_back(link->name + (bAlphaPass ? "+alpha" : ""));
        KytMultiContents::DrawShape(link);
    }
    // Grows over every draw; tests clear it before the draw they check.
    std::vector<std::string> log;
};

class LoggingMultiScene : public KytMultiScene {
public:
    using KytMultiScene::KytMultiScene;

protected:
    // Swaps in ShapeLog for the default contents; Contents() depends on this to downcast.
    KytLinkContents* CreateConts() override { return new ShapeLog(GetDrawParts()); }
};

class MultiViewTest : public SceneFixture {
protected:
    // The scene is dropped first because it holds pointers to this fixture's parts list and root
    // link.
    void TearDown() override
    {
        scene.reset();
        SceneFixture::TearDown();
    }

    // Creates the root assembly lazily on the first call and adds a cube of side w. Placements are
    // updated at once so positions are absolute before a scene or test reads them.
    KytLink* Box(const char* name, WqVector3D pos, double w = 1.0)
    {
        if (!model.Root())
            model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        KytLink* link = KytBuild::AddBox(model, name, model.Root(), pos, w, w, w);
        model.UpdatePlacements();
        return link;
    }

    // Builds a new scene on every call, so a test can reopen with another window size. A failed
    // ASSERT here returns only from this helper, and the test then goes on.
    void Open(int w = 64, int h = 64)
    {
        scene = std::make_unique<LoggingMultiScene>(&parts);
        scene->SetRootLink(model.Root());
        ASSERT_TRUE(scene->Create(NewOgl(w, h), w, h));
        scene->FitView(false);
    }

    ShapeLog& Contents() { return *dynamic_cast<ShapeLog*>(scene->GetContents()); }

    // Links hit anywhere in the window, in the order their records were written.
    std::vector<std::string> Hits()
    {
        // Each GL selection record is a name count, a minimum and a maximum depth, then that many
        // names. The link comes from the second name, which is the word at offset 4. For example,
        // the record {2, z1, z2, n0, n1} gives n1, and the next record starts 5 words later.
        std::vector<unsigned> buffer(4096);
        const int hits = scene->PickArea(0, 0, scene->GetWidth(), scene->GetHeight(),
                                         buffer.data(), static_cast<int>(buffer.size()));
        std::vector<std::string> names;
        size_t at = 0;
        // The bound on at stops the walk from reading past the buffer when the records overflow
        // it.
        for (int h = 0; h < hits && at < buffer.size(); ++h) {
            const unsigned count = buffer[at];
            if (count >= 2)
                if (const auto* link =
                        static_cast<const KytLink*>(KytPickNames::Lookup(buffer[at + 4])))
                    names.push_back(link->name);
            at += 3 + count;
        }
        return names;
    }

    KytModel model;
    KytStack<KytLink> parts;
    std::unique_ptr<KytMultiScene> scene;
};

// Checks the flags a multi contents starts with, and that it draws the fixture's list itself,
// compared by address. The static_asserts fail at compile time if either class becomes copyable.
TEST_F(MultiViewTest, NotNormalNotCopyableClipPlanesHonoured)
{
    Box("a", {0, 0, 0});
    parts.Append(model.Root()->GetChild());
    Open();
    EXPECT_FALSE(scene->IsNormal());
    EXPECT_TRUE(Contents().bClipAllowed);
    EXPECT_FALSE(Contents().bAlphaMode);
    EXPECT_TRUE(Contents().bDrawSilhouette);
    EXPECT_TRUE(Contents().bAlphaDepthMaskOff);
    EXPECT_EQ(Contents().GetDrawLinks(), &parts);
    EXPECT_EQ(KytOgl::hWndNow, scene->GetOgl()->GetHwnd());
    static_assert(!std::is_copy_constructible_v<KytMultiScene>);
    static_assert(!std::is_copy_constructible_v<KytMultiContents>);
}

// Culling against the GL projection of each sphere over random views.
TEST_F(MultiViewTest, CullingAgreesWithTheProjectedSphereOverRandomViews)
{
    // A fixed seed keeps the random views and positions the same from run to run.
    std::mt19937 rng(30);
    std::uniform_real_distribution<double> pos(-12.0, 12.0);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::vector<KytLink*> links;
    for (int i = 0; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "s%d", i);
        // Sizes cycle through 0.2, 0.5, 0.8, 1.1 and 1.4 as i % 5 goes from 0 to 4.
        links.push_back(Box(name, {pos(rng), pos(rng), pos(rng)}, 0.2 + i % 5 * 0.3));
    }
    // Only one link goes in the list, so the fit frames that link while the culling checks cover
    // all 120.
    parts.Append(links.front());
    Open(80, 60);
    int drawn = 0, culled = 0;
    for (int view = 0; view < 20; ++view) {
        const double direction = angle(rng), zenith = angle(rng) / 2;
        scene->GetViewPort()->ChangeViewPoint(direction, zenith);
        scene->GetViewPort()->SetViewRadius(3.0 + view % 4);
        scene->ResetView(false);
        // Draws so that the GL matrices read below belong to this view.
        Contents().Draw(nullptr, 0);
        GLdouble model[16], proj[16];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, proj);
        glGetIntegerv(GL_VIEWPORT, vp);
        // Window pixels per world unit of the orthographic view.
        double ox, oy, oz, ux, uy, uz;
        gluProject(0, 0, 0, model, proj, vp, &ox, &oy, &oz);
        for (KytLink* link : links) {
            const WqVector3D c = link->mech.GetAbsPos(link->vGeomCen);
            double wx, wy, wz;
            gluProject(c.x, c.y, c.z, model, proj, vp, &wx, &wy, &wz);
            // Projects a point one world unit along the view-up vector; its pixel offset from the
            // projected centre gives the pixels per unit that convert the radius.
            const WqVector3D dir = scene->GetViewPort()->GetActiveCamera()->GetViewUpVector();
            gluProject(c.x + dir.x, c.y + dir.y, c.z + dir.z, model, proj, vp, &ux, &uy, &uz);
            const double perUnit = std::hypot(ux - wx, uy - wy);
            const double r = static_cast<float>(link->GetRadius()) * perUnit;
            // dx and dy are the centre's pixel distance outside the viewport on each axis, and
            // both are 0 when the centre is inside.
            const double dx = std::max({0.0, vp[0] - wx, wx - (vp[0] + vp[2])});
            const double dy = std::max({0.0, vp[1] - wy, wy - (vp[1] + vp[3])});
            const bool inside = dx == 0.0 && dy == 0.0;
            // A centre inside must be drawn, and a sphere more than r + 0.01 px outside must be
            // culled. Spheres in between straddle the edge and are not checked, for example r = 5
            // px with the centre 3 px left of the window.
            const bool whollyOutside = dx * dx + dy * dy > (r + 0.01) * (r + 0.01);
            const bool draw = Contents().CheckViewFlustomCulling(link);
            if (inside) {
                EXPECT_TRUE(draw) << link->name << " view " << view;
                ++drawn;
            } else if (whollyOutside) {
                EXPECT_FALSE(draw) << link->name << " view " << view;
                ++culled;
            }
        }
    }
    // Both counts must be large so that each branch of the check is really exercised.
    EXPECT_GT(drawn, 100);
    EXPECT_GT(culled, 100);
}

// In a perspective view a part far behind the look-at plane shows through the wider section
// of the frustum there: no cube with a corner inside the window is culled.
TEST_F(MultiViewTest, PerspectiveCullingKeepsEveryCubeWithACornerInTheWindow)
{
    // nUpAxis is global, so it is saved here and restored after the loop.
    const int upBefore = KytEnv::nUpAxis;
    struct Shape {
        int w, h, up;
    };
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> pos(-14.0, 14.0), radius(3.0, 8.0);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    // Two far corners set the fitted size, so the eye stands well beyond the near plane.
    parts.Append(Box("low", {-14, -14, -14}));
    parts.Append(Box("high", {14, 14, 14}));
    KytLink* cube = Box("cube", {0, 0, 0});
    // Three window shapes paired with three up axes, so the culling check sees wide, tall and
    // square windows with each axis as up.
    for (const Shape shape : {Shape{80, 60, 2}, Shape{60, 90, 1}, Shape{64, 64, 0}}) {
        SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h << " up " << shape.up);
        KytEnv::nUpAxis = shape.up;
        Open(shape.w, shape.h);
        scene->ChangeViewType(PROJECT_PERSPECTIVE);
        KytViewPort* vp = scene->GetViewPort();
        int inside = 0, culledInside = 0;
        for (int place = 0; place < 300; ++place) {
            // A new view point and radius every 20 placements gives 15 views for each window
            // shape.
            if (place % 20 == 0) {
                vp->ChangeViewPoint(angle(rng), angle(rng) / 2);
                vp->SetViewRadius(radius(rng));
            }
            // Moves the cube by writing its position directly. The draw on the next line refreshes
            // the GL matrices before the corners are projected.
            cube->mech.vPos = WqVector3D(pos(rng), pos(rng), pos(rng));
            Contents().Draw(nullptr, 0);
            const KytCamera* camera = vp->GetActiveCamera();
            GLdouble mv[16], pr[16];
            GLint win[4];
            glGetDoublev(GL_MODELVIEW_MATRIX, mv);
            glGetDoublev(GL_PROJECTION_MATRIX, pr);
            glGetIntegerv(GL_VIEWPORT, win);
            bool seen = false;
            for (const WqVector3D& c : cube->aBoxCorner) {
                const WqVector3D w = cube->mech.GetAbsPos(c);
                // In front of the near plane (10 at this eye distance) and within the window.
                if ((w - camera->GetEyePosition()).Dot(camera->GetEyeOrientation()) > -10.0)
                    continue;
                double x = 0, y = 0, z = 0;
                gluProject(w.x, w.y, w.z, mv, pr, win, &x, &y, &z);
                // A corner counts only if it projects inside the window and no deeper than the far
                // plane (z <= 1).
                seen = seen || (x >= 0 && x <= win[2] && y >= 0 && y <= win[3] && z <= 1.0);
            }
            if (!seen)
                continue;
            ++inside;
            // Any cube with a visible corner that culling rejects is counted; one such cube fails
            // the test.
            if (!Contents().CheckViewFlustomCulling(cube))
                ++culledInside;
        }
        EXPECT_GT(inside, 50);
        EXPECT_EQ(culledInside, 0) << "of " << inside;
        // The scene is dropped before nUpAxis changes for the next shape.
        scene.reset();
    }
    KytEnv::nUpAxis = upBefore;
}

TEST_F(MultiViewTest, CullingTableAroundTheAxisAndTheEdge)
{
    KytLink* link = Box("s", {0, 0, 0}, 1.0);
    parts.Append(link);
    Open(64, 64);
    scene->GetViewPort()->ChangeViewPoint(30.0f, 20.0f);
    scene->GetViewPort()->SetViewRadius(5.0);
    scene->ResetView(false);
    Contents().Draw(nullptr, 0);
    const KytCamera* camera = scene->GetViewPort()->GetActiveCamera();
    const WqVector3D L = camera->GetLookAtPosition();
    const WqVector3D o = camera->GetEyeOrientation();
    WqVector3D up = camera->GetViewUpVector();
    // Removes the part of the up vector along the eye orientation and normalises the rest, leaving
    // the on-screen up direction.
    up -= o * up.Dot(o);
    up.Normarize();
    const double r = static_cast<float>(link->GetRadius());
    // The window's half height in world units, the boundary the cases below are measured from.
    const double H = Contents().lfHalfHeight;
    ASSERT_GT(H, 0.0);
    struct Case {
        const char* what;
        WqVector3D at;
        bool draw;
    };
    // The rule checked is that a part is drawn while its distance along up from the look-at point
    // is at most H + r. A part 1e-6 past that is culled, while one 1e-9 inside it is kept.
    const Case cases[] = {
        {"on the axis, far along it", L + o * 40.0, true},
        {"sphere covers the axis point", L + up * (r * 0.9), true},
        {"u equal to r", L + up * r, true},
        {"outline exactly H above", L + up * (H + r - 1e-9), true},
        {"outline slightly more than H above", L + up * (H + r + 1e-6), false},
        {"far below", L - up * (3 * H), false},
    };
    for (const Case& c : cases) {
        link->mech.vPos = c.at;
        EXPECT_EQ(Contents().CheckViewFlustomCulling(link), c.draw) << c.what;
    }
}

TEST_F(MultiViewTest, OpaqueLinksFirstThenTheDeferredTranslucentOnes)
{
    KytLink* a = Box("a", {-2, 0, 0});
    KytLink* b = Box("b", {0, 0, 0});
    KytLink* c = Box("c", {2, 0, 0});
    // Only b is translucent, yet it is listed first.
    b->visual.uTransparent = 1;
    ASSERT_TRUE(b->IsTransparent());
    for (KytLink* l : {b, a, c})
        parts.Append(l);
    Open();
    KytLinkContents::bBackFaceColor = true;
    // Hits come back in draw order: the opaque a and c in list order, then the deferred
    // translucent b.
    EXPECT_EQ(Hits(), (std::vector<std::string>{"a", "c", "b"}));
    scene->Draw(true);
    // Kept as the view has always done: the translucent pass leaves back colours off.
    EXPECT_FALSE(KytLinkContents::bBackFaceColor);
    // The pass flag must be cleared after drawing, or later draws would log as translucent.
    EXPECT_FALSE(Contents().bAlphaPass);
}

TEST_F(MultiViewTest, AlphaModeDrawsNonAlphaLinksOpaqueEvenWhenHidden)
{
    KytLink* a = Box("a", {-2, 0, 0});
    KytLink* b = Box("b", {0, 0, 0});
    KytLink* hidden = Box("h", {2, 0, 0});
    hidden->visual.uVisible = 0;
    ASSERT_FALSE(hidden->IsVisible());
    for (KytLink* l : {a, b, hidden})
        parts.Append(l);
    KytStack<KytLink> opaque;
    opaque.Append(b);
    opaque.Append(hidden);
    Open();
    Contents().bAlphaMode = true;
    // Links in this list draw opaque in alpha mode even when hidden, so h appears in the log.
    Contents().SetNonAlphaLinks(&opaque);
    Contents().log.clear();
    scene->Draw(true);
    // a is not in the opaque list, so it draws in the alpha pass, and before the opaque ones.
    EXPECT_EQ(Contents().log, (std::vector<std::string>{"a+alpha", "b", "h"}));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    // After the draw, depth writes are back on and the polygon offset is off, so the passes leave
    // this GL state as they found it.
    EXPECT_TRUE(mask);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

TEST_F(MultiViewTest, EmptyOrNullListDrawsAndFitsNothing)
{
    Box("a", {0, 0, 0});
    Open();
    KytViewPort* vp = scene->GetViewPort();
    const double radius = vp->GetViewRadius();
    const WqVector3D at = vp->GetActiveCamera()->GetLookAtPosition();
    // The box exists but was never appended, so the first pass sees an empty list and the second a
    // null one.
    for (KytStack<KytLink>* list : {&parts, static_cast<KytStack<KytLink>*>(nullptr)}) {
        scene->SetDrawParts(list, false);
        for (bool alpha : {false, true}) {
            Contents().bAlphaMode = alpha;
            GLuint buffer[64];
            glSelectBuffer(64, buffer);
            // Selection mode exposes the name stack, so a depth of 0 after drawing shows that no
            // link pushed a name.
            glRenderMode(GL_SELECT);
            glInitNames();
            Contents().Draw(nullptr, 0);
            GLint depth = -1;
            glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
            glRenderMode(GL_RENDER);
            EXPECT_EQ(depth, 0) << "no names pushed";
        }
        scene->FitView(false);
        EXPECT_FALSE(scene->CheckZClip());
        scene->MakeAlphaEdgeData();
        // Neither fitting nor edge data may change the radius when there is nothing to frame.
        EXPECT_EQ(vp->GetViewRadius(), radius);
    }
    // A list of hidden links has no box: the view stays rather than going endless.
    KytLink* hidden = model.Root()->GetChild();
    hidden->visual.uVisible = 0;
    parts.Append(hidden);
    scene->SetDrawParts(&parts, false);
    scene->FitView(false);
    EXPECT_EQ(vp->GetViewRadius(), radius);
    EXPECT_EQ(vp->GetActiveCamera()->GetLookAtPosition().x, at.x);
}

TEST_F(MultiViewTest, FitViewTakesTheShownLinksOwnBoxes)
{
    KytLink* a = Box("a", {-3, 0, 0});
    KytLink* b = Box("b", {3, 0, 0});
    KytLink* c = Box("c", {0, 9, 0});
    // c is hidden, so it must not pull the fitted centre up toward y = 9.
    c->visual.uVisible = 0;
    for (KytLink* l : {a, b, c})
        parts.Append(l);
    Open();
    const WqVector3D& at = scene->GetViewPort()->GetActiveCamera()->GetLookAtPosition();
    EXPECT_NEAR(at.x, 0.0, 1e-9);
    EXPECT_NEAR(at.y, 0.0, 1e-9);
    // The shown boxes span 7 by 1 by 1 (x from -3.5 to 3.5), so the radius is half the diagonal,
    // sqrt(51) / 2, about 3.57.
    EXPECT_NEAR(scene->GetViewPort()->GetViewRadius(), std::sqrt(49.0 + 1 + 1) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(scene->GetViewPort()->GetBaseRadius(),
                     scene->GetViewPort()->GetViewRadius());
}

// A fit with a clip plane holds what the plane keeps: every corner of the cube cut by a random
// plane, and every point where the plane crosses its edges, is inside the window after FitView.
TEST_F(MultiViewTest, FitWithAClipPlaneHoldsEveryKeptCorner)
{
    KytLink* cube = Box("cube", {0, 0, 0}, 10.0);
    parts.Append(cube);
    // A datum link serves as the clip plane; its third rotation column is taken as the plane
    // normal.
    KytLink* clip = model.AddLink("clip", model.Root(), KYT_LINK_DATUM);
    Open(80, 60);
    ASSERT_TRUE(scene->AddClipPlane(clip, false));
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    int checked = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // The first round is the plane x = 4 keeping x <= 4.
        clip->mech.vPos = round == 0 ? WqVector3D(4, 0, 0) : WqVector3D(u(rng), u(rng), u(rng)) * 3.0;
        ASSERT_TRUE(MakeMatrixZ(round == 0 ? WqVector3D(1, 0, 0) : WqVector3D(u(rng), u(rng), u(rng)),
                                clip->mech.mRot));
        // bSectionSide picks which side the plane keeps, and keptBy is non-negative on that side.
        clip->bSectionSide = round != 0 && u(rng) > 0.0;
        scene->GetViewPort()->ChangeViewPoint(angle(rng), angle(rng) / 2);
        scene->FitView(false);
        const WqVector3D n = clip->mech.mRot.Column(2);
        auto keptBy = [&](const WqVector3D& p) {
            const double s = n.Dot(p - clip->mech.vPos);
            return clip->bSectionSide ? s : -s;
        };
        std::vector<WqVector3D> kept;
        WqVector3D corners[8];
        for (int b = 0; b < 8; ++b)
            corners[b] = WqVector3D(b & 1 ? 5 : -5, b & 2 ? 5 : -5, b & 4 ? 5 : -5);
        for (int b = 0; b < 8; ++b) {
            if (keptBy(corners[b]) >= 0)
                kept.push_back(corners[b]);
            for (int axis = 0; axis < 3; ++axis) {
                // Setting one bit visits each edge once, from its lower corner; a corner that
                // already has the bit is skipped.
                const int other = b | (1 << axis);
                if (other == b)
                    continue;
                const double sa = keptBy(corners[b]), sb = keptBy(corners[other]);
                if ((sa > 0) != (sb > 0))
                    kept.push_back(corners[b] + (corners[other] - corners[b]) * (sa / (sa - sb)));
            }
        }
        GLdouble mv[16], pr[16];
        GLint win[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, win);
        for (const WqVector3D& p : kept) {
            double x = 0, y = 0, z = 0;
            gluProject(p.x, p.y, p.z, mv, pr, win, &x, &y, &z);
            // A half-pixel margin allows for rounding at the window edge.
            EXPECT_TRUE(x >= -0.5 && x <= win[2] + 0.5 && y >= -0.5 && y <= win[3] + 0.5)
                << p.x << "," << p.y << "," << p.z << " at " << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}

TEST_F(MultiViewTest, CheckZClipSetsNearAndFarPlanes)
{
    KytLink* a = Box("a", {-3, 0, 0});
    KytLink* b = Box("b", {3, 0, 0});
    KytLink* hidden = Box("h", {0, 20, 0});
    hidden->visual.uVisible = 0;
    for (KytLink* l : {a, b, hidden})
        parts.Append(l);
    Open();
    KytViewPort* vp = scene->GetViewPort();
    vp->GetActiveCamera()->SetLookAtPosition(WqVector3D(0, 4, 0));
    EXPECT_FALSE(scene->CheckZClip());
    // The look-at point is 4 units from the visible boxes' centre, and half their diagonal, scaled
    // by the distance rate, is added to that. The hidden box at y = 20 is left out.
    const double expected = 4.0 + 0.5 * std::sqrt(49.0 + 1 + 1) * vp->GetDistanceRate();
    EXPECT_NEAR(vp->GetEyeDistance(), expected, 1e-9);
    EXPECT_EQ(vp->GetNearClip(), 0.0);
    EXPECT_NEAR(vp->GetFarClip(), KytViewPort::lfFarRate * expected, 1e-9);
}

TEST_F(MultiViewTest, AlphaEdgeDataMarksEachShapeOnce)
{
    KytLink* a = Box("a", {-3, 0, 0});
    KytLink* b = Box("b", {3, 0, 0}, 2.0);
    KytLink* bare = model.AddLink("bare", model.Root());
    // a is listed twice and the bare link has no box, so marking must cope with both a duplicate
    // and a link without a box.
    for (KytLink* l : {a, b, bare, a})
        parts.Append(l);
    Open();
    scene->MakeAlphaEdgeData();
    EXPECT_TRUE(a->pShape->uFlags & KYT_SHAPE_SILHOUETTE);
    EXPECT_TRUE(b->pShape->uFlags & KYT_SHAPE_SILHOUETTE);
    // The silhouettes then draw in both passes.
    scene->Draw(true);
    Contents().bAlphaMode = true;
    scene->Draw(true);
}

} // namespace
