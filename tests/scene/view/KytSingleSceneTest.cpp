/*
 * Tests of a view that shows one part: each test builds a small model, wraps one part in
 * KytSingleScene, creates it on a context from NewOgl and checks drawing, picking and camera
 * moves. Results are read back from GL itself, through feedback buffers, depth pixels, gluProject
 * and glGetError. Open must run before Contents or Project, since both reach through scene. Some
 * tests change library-wide state (the contribution rate, the back-face switch, pick mode) and
 * check it or set it back.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytShape.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytSingleScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/SceneFixture.h"

namespace {

using scene_test::SceneFixture;

// Adds to SceneFixture a model, its box part, a work-axis link under it and the scene that views
// the part.
class SingleViewTest : public SceneFixture {
protected:
    void TearDown() override
    {
        // The scene goes first, so the view is destroyed before the base fixture tears down its
        // own state.
        scene.reset();
        SceneFixture::TearDown();
    }

    // Builds a box of the given sides centred on the origin, with a work-axis link under it.
    // Placements are updated before the scene reads them, and the view is fitted. An ASSERT
    // failure here returns only from Open, so a test goes on with scene possibly unset.
    void Open(double sx = 2.0, double sy = 1.0, double sz = 0.5)
    {
        part = KytBuild::AddBox(model, "plate", nullptr, {0, 0, 0}, sx, sy, sz);
        work = model.AddLink("work", part, KYT_LINK_WORKAXIS);
        model.UpdatePlacements();
        scene = std::make_unique<KytSingleScene>(part, "Single");
        ASSERT_TRUE(scene->Create(NewOgl(80, 80), 80, 80));
        scene->FitView(false);
    }

    // Unchecked dereference: valid only after Open or another Create has made the scene.
    KytSingleContents& Contents() { return *scene->GetSingleContents(); }

    // Window point (from the top) of a world point, after the scene's camera is loaded.
    void Project(const WqVector3D& p, int& x, int& y)
    {
        GLdouble mv[16], pr[16];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        double wx, wy, wz;
        gluProject(p.x, p.y, p.z, mv, pr, vp, &wx, &wy, &wz);
        x = static_cast<int>(std::lround(wx));
        y = vp[3] - static_cast<int>(std::lround(wy));
    }

    // Owns every part built by the fixture. part and work stay null until Open runs.
    KytModel model;
    KytLink* part = nullptr;
    KytLink* work = nullptr;
    std::unique_ptr<KytSingleScene> scene;
};

// The view must not count as normal, its window must be the library's current one, and its
// contents must not be copyable (checked at compile time).
TEST_F(SingleViewTest, NotNormalAndSkippedByTheListsNormalDraw)
{
    Open();
    EXPECT_FALSE(scene->IsNormal());
    EXPECT_EQ(KytOgl::hWndNow, scene->GetOgl()->GetHwnd());
    static_assert(!std::is_copy_constructible_v<KytSingleContents>);
}

// The contribution rate is one for the whole library: making a single-part view's contents
// sets it to 0.017 for every view, and each new one sets it again.
TEST_F(SingleViewTest, ItsContentsSetTheLibraryWideContributionRate)
{
    // The value before any single-part contents exist. The later checks show the member is static:
    // setting it to 0.05 is undone by constructing another contents.
    EXPECT_DOUBLE_EQ(KytLinkContents::lfContributionRate, 0.018);
    Open();
    EXPECT_DOUBLE_EQ(KytLinkContents::lfContributionRate, 0.017);
    KytLinkContents::lfContributionRate = 0.05;
    KytSingleContents another;
    EXPECT_DOUBLE_EQ(KytLinkContents::lfContributionRate, 0.017);
}

// The view shows its one part in the context's own back-face mode: making it sets up no draw
// type, so the library-wide "always draw back faces" switch changed after the context was made
// does not reach it.
TEST_F(SingleViewTest, CreatingKeepsTheContextsBackFaceMode)
{
    // The switch is set one way before the context is made and flipped after, so the test tells
    // which value the view follows. Back faces must match the value at context creation, and
    // GL_CULL_FACE must be enabled exactly when they are off.
    for (const bool atContext : {true, false}) {
        KYT_SetAllwaysBackParam(atContext ? 1 : 0);
        KytOgl* ogl = NewOgl(80, 80);
        KYT_SetAllwaysBackParam(atContext ? 0 : 1);
        KytModel parts;
        KytLink* plate = KytBuild::AddBox(parts, "plate", nullptr, {0, 0, 0}, 2.0, 1.0, 0.5);
        parts.UpdatePlacements();
        KytSingleScene view(plate, "Single");
        ASSERT_TRUE(view.Create(ogl, 80, 80));
        EXPECT_EQ(view.GetOgl()->IsDrawBackFace(), atContext);
        GLboolean culled = GL_FALSE;
        glGetBooleanv(GL_CULL_FACE, &culled);
        EXPECT_EQ(culled == GL_TRUE, !atContext);
    }
    // Leaves the switch off so later tests start from the default.
    KYT_SetAllwaysBackParam(0);
}

// A 2 x 1 x 0.5 box centred on the origin spans -1..1, -0.5..0.5 and -0.25..0.25. A 2% margin per
// axis is 0.04, 0.02 and 0.01, so corner 0 is (-1.04, -0.52, -0.26) and corner 6 is (1.04, 0.52,
// 0.26).
TEST_F(SingleViewTest, ConfirmBoxLiesTwoPercentOutsideTheShapeBox)
{
    Open(2.0, 1.0, 0.5);
    const auto* box = Contents().GetConfirmBox();
    const double lo[3] = {-1.0, -0.5, -0.25}, hi[3] = {1.0, 0.5, 0.25};
    for (int k = 0; k < 3; ++k) {
        const double margin = 0.02 * (hi[k] - lo[k]);
        EXPECT_NEAR(box[0][k], lo[k] - margin, 1e-6);
        EXPECT_NEAR(box[6][k], hi[k] + margin, 1e-6);
    }
    // Corners 1, 3 and 4 each reach the high side on one axis only (x, y and z in turn), and each
    // is checked on that axis alone.
    EXPECT_NEAR(box[1][0], hi[0] + 0.04, 1e-6);
    EXPECT_NEAR(box[3][1], hi[1] + 0.02, 1e-6);
    EXPECT_NEAR(box[4][2], hi[2] + 0.01, 1e-6);
    // The mark size is 5% of the view radius, compared at float precision.
    EXPECT_FLOAT_EQ(Contents().GetMarkSize(),
                    static_cast<float>(scene->GetViewPort()->GetViewRadius() * 0.05));
}

// Primitives of one kind (GL_POLYGON_TOKEN or GL_LINE_TOKEN, a line reset counted as a line)
// sent by `draw`, through feedback, with face culling off.
int Primitives(GLint kind, const std::function<void()>& draw)
{
    // 2^18 floats. If the feedback overflows, glRenderMode returns a negative count, the loop
    // never runs and the result is 0.
    std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    // With culling off, back-facing polygons are counted too, so counts do not depend on the
    // camera side.
    glDisable(GL_CULL_FACE);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    int count = 0;
    // Walks GL_2D feedback records. A polygon is token, count and two floats per vertex. A line is
    // token plus two 2D vertices (5 values). A point is 3 values and a pass-through 2. Any other
    // token ends the walk.
    for (GLint i = 0; i < n;) {
        auto token = static_cast<GLint>(buffer[i]);
        if (token == GL_LINE_RESET_TOKEN)
            token = GL_LINE_TOKEN;
        count += token == kind;
        if (token == GL_POLYGON_TOKEN) {
            i += 2 + 2 * static_cast<GLint>(buffer[i + 1]);
        } else if (token == GL_LINE_TOKEN) {
            i += 5;
        } else if (token == GL_POINT_TOKEN || token == GL_PASS_THROUGH_TOKEN) {
            i += 3 - (token == GL_PASS_THROUGH_TOKEN);
        } else {
            break;
        }
    }
    return count;
}

int Polygons(const std::function<void()>& draw)
{
    return Primitives(GL_POLYGON_TOKEN, draw);
}

// The silhouette is taken along the active camera's view direction, turned into the part's own
// frame. A 16-sided cylinder seen obliquely shows its 32 rim edges (hard: drawn once) and the
// two wall edges where the wall turns away (each drawn from both its faces).
TEST_F(SingleViewTest, SilhouetteLooksAlongTheActiveCamera)
{
    KytModel parts;
    KytLink* can = parts.AddLink("can");
    parts.SetShape(can, parts.AddShape(KytBuild::CylinderRep(0.5, 2.0, 16)));
    parts.UpdatePlacements();
    // A rotation that turns the part's own axis onto world y, so the silhouette can only be right
    // if the eye direction is turned back into the part's frame.
    can->mech.mRot = WqMatrix33D(1, 0, 0, 0, 0, -1, 0, 1, 0);  // its axis along world y
    scene = std::make_unique<KytSingleScene>(can, "Single");
    ASSERT_TRUE(scene->Create(NewOgl(80, 80), 80, 80));
    scene->FitView(false);
    Contents().SetSilhouetteMode(1);
    for (const float direct : {37.0f, 118.0f, 251.0f}) {
        scene->ChangeViewPoint(direct, 33.0f, false);
        // The transpose of an orthonormal rotation is its inverse, so this is the camera's eye
        // direction in the part's frame.
        const WqVector3D local =
            can->mech.mRot.Transpose().Multi(scene->GetViewPort()->GetActiveCamera()->GetEyeOrientation());
        // Both guards keep the view oblique: if the eye looked along the axis or across it, the
        // edge count would differ from 32 + 4.
        ASSERT_GT(std::fabs(local.z), 0.1 * local.Length()) << "caps not edge-on";
        ASSERT_LT(std::fabs(local.z), 0.9 * local.Length()) << "walls not edge-on";
        EXPECT_EQ(Primitives(GL_LINE_TOKEN, [&] { scene->Draw(true); }), 32 + 2 * 2) << direct;
    }
}

TEST_F(SingleViewTest, PointMarksAtEveryVertexAndUpToThreeMarkedPoints)
{
    Open();
    // One full scene draw sets things up. Every count after it comes from drawing the part's
    // contents alone, so differences between counts isolate the marks.
    scene->Draw(true);
    const float size = Contents().fPointMarkSize;
    // Polygons in one mark cube, the unit every other count is measured in.
    const int box = Polygons([&] { KytOgl::DrawBox(size, -size); });
    ASSERT_GT(box, 0);
    auto frame = [&] { return Polygons([&] { Contents().Draw(part, 0); }); };
    Contents().bPointMode = false;
    const int plain = frame();
    Contents().bPointMode = true;
    Contents().SetMarkedPoints(nullptr, nullptr, nullptr);
    const int marks = frame();
    const int vertices = static_cast<int>(part->pShape->pRep->aVertex.size());
    // With no marked points, turning point mode on adds one cube per rep vertex and one per corner
    // of the confirm box.
    EXPECT_EQ(marks - plain, (vertices + 8) * box) << "every vertex and the box corners";
    const float a[3] = {0.1f, 0, 0}, b[3] = {0, 0.1f, 0}, c[3] = {0, 0, 0.1f};
    Contents().SetMarkedPoints(a, b, nullptr);
    EXPECT_EQ(frame() - marks, 2 * box);
    Contents().SetMarkedPoints(a, nullptr, c);
    // The list is read in order and stops at the first null, so c after a null is never marked.
    EXPECT_EQ(frame() - marks, 1 * box) << "a null ends the list";
    Contents().SetMarkedPoints(a, b, c);
    EXPECT_EQ(frame() - marks, 3 * box);
}

TEST_F(SingleViewTest, PickBeyondTheWindowAnswersFalse)
{
    Open();
    KytPickData data;
    // Both points lie one pixel past the 0..79 range of an 80-pixel window. The checks after them
    // make sure a refused pick leaves neither pick mode nor GL_SELECT/feedback mode behind.
    EXPECT_FALSE(scene->Pick(80, 10, &data, false, false));
    EXPECT_FALSE(scene->Pick(10, 80, &data, false, false));
    EXPECT_FALSE(KytContents::bPickMode);
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_RENDER);
}

TEST_F(SingleViewTest, PickNamesATriangleAndInPointModeAVertex)
{
    Open();
    scene->Draw(true);
    KytPickData data;
    // The window centre lands on the box face. Level 5 names a triangle, whose pointer must lie
    // inside the rep's own triangle array.
    ASSERT_TRUE(scene->Pick(40, 40, &data, false, false));
    EXPECT_EQ(data.Kind, 1);
    EXPECT_EQ(data.Link, part);
    EXPECT_EQ(data.Level, 5);
    const auto& tris = part->pShape->pRep->aTriangle;
    const KytTriangle* t = data.Triangle();
    EXPECT_TRUE(t >= tris.data() && t < tris.data() + tris.size());

    Contents().bPointMode = true;
    scene->Draw(true);
    // A corner of the mark round the part's outermost vertex, off the part itself.
    const KytPoint* corner = nullptr;
    // Keeps the last vertex with all-positive coordinates. Offsetting it by the mark size on each
    // axis gives the mark's outer corner, which projects just outside the part.
    for (const KytPoint& p : part->pShape->pRep->aVertex)
        if (p.x > 0 && p.y > 0 && p.z > 0)
            corner = &p;
    ASSERT_NE(corner, nullptr);
    const double s = Contents().fPointMarkSize;
    int x = 0, y = 0;
    Project(WqVector3D(corner->x + s, corner->y + s, corner->z + s), x, y);
    bool found = false;
    // Tries the 3 x 3 pixels round the projected corner, because rounding can put it one pixel off
    // the mark's edge. Level 6 names a point.
    for (int dx = -1; dx <= 1 && !found; ++dx) {
        for (int dy = -1; dy <= 1 && !found; ++dy) {
            KytPickData d;
            if (scene->Pick(x + dx, y + dy, &d, false, false) && d.Level == 6) {
                found = true;
                EXPECT_EQ(d.Link, part);
                EXPECT_EQ(d.Kind, 1);
                EXPECT_NE(d.Item, 0u);
            }
        }
    }
    EXPECT_TRUE(found);
}

// In point mode a click on the mark of a vertex or box corner in sight answers that point (or
// one at the same place), in both projections and from random sides; a click on the place of a
// point hidden behind the part never answers it.
TEST_F(SingleViewTest, PointModeClickOnAPointInSightAnswersThatPoint)
{
    constexpr int kSize = 300;
    // Large box, off the origin, in a 300-pixel window, so marks and depths span many pixels. The
    // fixed seed keeps the 40 views the same on every run.
    part = KytBuild::AddBox(model, "plate", nullptr, {30, -20, 10}, 200.0, 100.0, 50.0);
    model.UpdatePlacements();
    scene = std::make_unique<KytSingleScene>(part, "Single");
    ASSERT_TRUE(scene->Create(NewOgl(kSize, kSize), kSize, kSize));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> direct(0.0f, 360.0f), zenith(-80.0f, 80.0f);
    const KytMech& m = part->mech;
    // Rep vertices and confirm-box corners are in the part's frame. GetAbsPos takes them to world
    // space, where gluProject and the camera work.
    const auto world = [&](const float* p) { return m.GetAbsPos(WqVector3D(p[0], p[1], p[2])); };
    // Depth drawn at a window point, with the point marks or without.
    const auto depthAt = [&](bool marks, int x, int y) {
        Contents().bPointMode = marks;
        scene->Draw(true);
        glFinish();
        float depth = 0;
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return static_cast<double>(depth);
    };
    int inSight = 0, hidden = 0, missed = 0;
    for (int c = 0; c < 40; ++c) {
        // Odd views are perspective and even views parallel, so both projections get half the
        // views.
        scene->ChangeViewType(c % 2 ? PROJECT_PERSPECTIVE : PROJECT_PARALLEL);
        scene->ChangeViewPoint(direct(rng), zenith(rng), false);
        scene->FitView(false);
        std::vector<const float*> points;
        for (const KytPoint& p : part->pShape->pRep->aVertex)
            points.push_back(p.fv());
        for (int k = 0; k < 8; ++k)
            points.push_back(Contents().GetConfirmBox()[k]);
        for (const float* p : points) {
            scene->Draw(true);
            GLdouble mv[16], pr[16];
            GLint vp[4];
            glGetDoublev(GL_MODELVIEW_MATRIX, mv);
            glGetDoublev(GL_PROJECTION_MATRIX, pr);
            glGetIntegerv(GL_VIEWPORT, vp);
            const WqVector3D w = world(p);
            double wx = 0, wy = 0, wz = 0;
            gluProject(w.x, w.y, w.z, mv, pr, vp, &wx, &wy, &wz);
            // Window y is flipped to count from the top, as Pick expects. depthAt flips it back
            // for glReadPixels, which counts from the bottom.
            const int x = static_cast<int>(wx), y = kSize - 1 - static_cast<int>(wy);
            // Points within two pixels of the border are skipped, so every pixel read and pick
            // stays inside the window.
            if (x < 2 || y < 2 || x > kSize - 3 || y > kSize - 3)
                continue;
            // The depth span of a mark: it reaches at most twice its size towards the eye.
            WqVector3D toEye = scene->GetViewPort()->GetActiveCamera()->GetEyePosition() - w;
            const WqVector3D front = w + toEye * (2.0 * Contents().fPointMarkSize / toEye.Length());
            double fx = 0, fy = 0, fz = 0;
            gluProject(front.x, front.y, front.z, mv, pr, vp, &fx, &fy, &fz);
            // span is the window-depth difference across a mark's reach towards the eye. Both
            // tests below are measured in it, so they hold at any distance and in either
            // projection.
            const double span = wz - fz;
            // In sight: nothing nearer at its pixel than its own mark; hidden: a face of the
            // part far nearer.
            const bool seen = wz - depthAt(true, x, y) <= span;
            const bool behind = wz - depthAt(false, x, y) > 10 * span;
            // A point that is both seen and behind, or neither, is ambiguous at this pixel and is
            // left out.
            if (seen == behind)
                continue;
            // depthAt last drew without marks, so point mode is turned back on before picking.
            Contents().bPointMode = true;
            KytPickData d;
            ASSERT_TRUE(scene->Pick(x, y, &d, false, false)) << "view " << c;
            // An answer counts as the same point if it is level 6 and its item, read as three
            // floats in the part's frame, lies within 1e-3 of it in world space. This admits a
            // different point at the same place.
            const bool same = d.Level == 6 &&
                              (world(reinterpret_cast<const float*>(d.Item)) - w).Length() < 1e-3;
            if (seen) {
                ++inSight;
                missed += !same;
                // Only the first three misses are reported one by one; the total is checked at the
                // end.
                if (!same && missed < 4)
                    ADD_FAILURE() << "view " << c << " click " << x << "," << y << " level "
                                  << d.Level;
            } else {
                ++hidden;
                EXPECT_FALSE(same) << "view " << c << " click " << x << "," << y << " hidden point";
            }
        }
    }
    EXPECT_EQ(missed, 0) << "of " << inSight << " points in sight";
    // Minimum counts of each kind, so the run must really test both seen and hidden points.
    EXPECT_GT(inSight, 300);
    EXPECT_GT(hidden, 20);
}

TEST_F(SingleViewTest, DrawLineLooksAtTheMidpoint)
{
    Open();
    WqVector3D a(1, 2, 3), b(3, 6, -1);
    scene->DrawLine(a, b, true);
    const WqVector3D at = scene->GetViewPort()->GetActiveCamera()->GetLookAtPosition();
    // The midpoint of (1,2,3) and (3,6,-1) is (2,4,1). With false, DrawPoint leaves the look-at
    // where it was, and DrawCircle with true moves it to the circle's centre, x 0.
    EXPECT_NEAR(at.x, 2.0, 1e-12);
    EXPECT_NEAR(at.y, 4.0, 1e-12);
    EXPECT_NEAR(at.z, 1.0, 1e-12);
    WqVector3D p(0.5, 0, 0);
    scene->DrawPoint(p, false);
    EXPECT_NEAR(scene->GetViewPort()->GetActiveCamera()->GetLookAtPosition().x, 2.0, 1e-12);
    scene->DrawCircle(WqVector3D(), WqVector3D(0.5, 0, 0), WqVector3D(0, 0, 1), true);
    EXPECT_NEAR(scene->GetViewPort()->GetActiveCamera()->GetLookAtPosition().x, 0.0, 1e-12);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SingleViewTest, WorkModesDrawWithoutGlErrorsAndBalancedNames)
{
    Open();
    Contents().SetWorkLink(work);
    KytLink* tool = KytBuild::AddBox(model, "tool", nullptr, {0, 0, 1}, 0.2, 0.2, 0.2);
    Contents().SetToolLink(tool);
    KytLink* pin = KytBuild::AddBox(model, "pin", nullptr, {0.5, 0, 0}, 0.1, 0.1, 0.1);
    Contents().HilSetColPin(pin);
    // Modes 0 to 3 with point mode on the odd ones cover each mode once, with marks on and off. An
    // unbalanced name push or pop in select mode would show up as a stack error from glGetError.
    for (int mode = 0; mode <= 3; ++mode) {
        Contents().SetWorkMode(mode);
        // Contents are created again after each mode change. The quadric exists only from mode 2
        // up.
        Contents().Create(scene.get());
        EXPECT_EQ(Contents().GetQuadric() != nullptr, mode >= 2) << mode;
        Contents().bPointMode = mode % 2 == 1;
        scene->Draw(true);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "mode " << mode;
        KytPickData d;
        scene->Pick(40, 40, &d, false, false);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "pick, mode " << mode;
        scene->DrawFace(&part->pShape->pRep->aTriangle[0], nullptr, false);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "face, mode " << mode;
    }
    // Takes the highlight pin away again.
    Contents().HilResetColPin();
}

// The face and the one-off marks are drawings of the view: each takes the view's own context,
// even when the host made another current behind the library's back.
TEST_F(SingleViewTest, FaceAndMarksDrawInTheViewsOwnContext)
{
    Open();
    Contents().SetWorkLink(work);
    KytOgl* other = NewOgl(40, 40);
    ASSERT_TRUE(other->Create(40, 40));
    const HGLRC own = scene->GetOgl()->GetHglrc();
    WqVector3D a(0, 0, 0), b(0.5, 0.5, 0);
    const std::function<void()> draws[] = {
        [&] { scene->DrawFace(&part->pShape->pRep->aTriangle[0], nullptr, false); },
        [&] { scene->DrawLine(a, b, false); },
        [&] { scene->DrawPoint(a, false); },
        [&] { scene->DrawCircle(WqVector3D(), b, WqVector3D(0, 0, 1), false); },
    };
    int i = 0;
    for (const auto& draw : draws) {
        scene->Draw(true);
        // Another context is made current before each operation. Afterwards the view's own context
        // must be current again.
        wglMakeCurrent(other->GetHdc(), other->GetHglrc());
        draw();
        EXPECT_EQ(wglGetCurrentContext(), own) << "operation " << i++;
    }
    // The extra context is deleted before the object that holds it.
    other->DeleteContext();
    delete other;
}

TEST_F(SingleViewTest, CircleLiesInTheAxisPlane)
{
    Open();
    // Mode 2 followed by Create gives the contents a quadric to draw the circle with.
    Contents().SetWorkMode(2);
    Contents().Create(scene.get());
    // Identity model-view, a -2..2 ortho box and no culling or clip planes, so every polygon of a
    // unit circle reaches the feedback buffer.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    for (int i = 0; i < 6; ++i)
        glDisable(GL_CLIP_PLANE0 + i);
    // Which window axis stays constant: 2 for z (XY plane), 1 for y, 0 for x.
    struct Case {
        int axis, flat;
    };
    // Each case pairs an axis code with the window coordinate expected to stay constant. Under
    // glOrtho, window z is linear in depth, so a flat z also means a flat plane.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 1}, Case{3, 1}, Case{4, 0}, Case{5, 0},
                         Case{7, 2}}) {
        std::vector<GLfloat> buffer(4096);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        Contents().DrawCircle(1.0f, c.axis);
        const GLint n = glRenderMode(GL_RENDER);
        ASSERT_GT(n, 0) << c.axis;
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        // GL_3D records are token, count and three floats per vertex. Anything other than a
        // polygon ends the walk.
        for (GLint i = 0; i < n;) {
            if (static_cast<GLint>(buffer[i]) != GL_POLYGON_TOKEN)
                break;
            const int count = static_cast<int>(buffer[i + 1]);
            for (int v = 0; v < count; ++v)
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], buffer[i + 2 + 3 * v + k]);
                    hi[k] = std::max(hi[k], buffer[i + 2 + 3 * v + k]);
                }
            i += 2 + 3 * count;
        }
        // The flat coordinate may spread by less than 1e-3; each other coordinate must spread by
        // more than 1e-2.
        for (int k = 0; k < 3; ++k) {
            if (k == c.flat)
                EXPECT_LT(hi[k] - lo[k], 1e-3) << "axis " << c.axis << " coord " << k;
            else
                EXPECT_GT(hi[k] - lo[k], 1e-2) << "axis " << c.axis << " coord " << k;
        }
    }
}

} // namespace
