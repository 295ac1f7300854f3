/*
 * Tests a scene's drawing and picking against OpenGL and its scale-line switching. Most tests put
 * one box under an assembly root, open a scene on it, then draw or pick and check the result in
 * window or world coordinates. Dashed circles are read back through feedback mode. One-shot marks
 * are checked for the GL state they leave. Picks are checked against gluProject and the picked
 * triangle's plane, including after every camera is deleted. CountScene replaces real drawing with
 * a counter, so the scale-line tests can count the redraws that SetScaleLineState asks for.
 */
#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/KytEdge.h"
#include "scene/annotation/AxisRotation.h"
#include "scene/view/DashedCircle.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace scene_test {
namespace {
// Used only to turn the circle's 10-degree steps into radians.
constexpr double kPi = 3.14159265358979323846;

// Adds a camera accessor and a rotated-box scene to the part-tree fixture.
class SceneFace : public PartTreeFixture {
protected:
    // Null once every camera of the viewport is deleted, as
    // AViewWhoseCamerasWentAnswersAsOneWithout asserts.
    KytCamera* Camera() { return scene->GetActiveCamera(); }
    // One box of side 2 at the origin, turned about an oblique axis.
    KytLink* OpenTurnedBox()
    {
        KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        KytLink* box = Box("box", root, {0.3, -0.2, 0.1}, 2.0);
        // The axis (1,2,3) has length sqrt(1+4+9) = sqrt(14), so this is a turn of 0.6 about a
        // unit axis. It is written to referMech, and UpdatePlacements then carries it into the
        // placement the scene uses.
        MakeAxisRotMatrix(0.6, WqVector3D(1, 2, 3) * (1.0 / std::sqrt(14.0)), box->referMech.mRot);
        model.UpdatePlacements();
        Open(root, 64, 64);
        return box;
    }
};

// Window coordinates of the feedback vertices of one call, under an orthographic view of
// [-2, 2] on a 64 x 64 viewport.
std::vector<WqVector3D> FeedbackPoints(const std::function<void()>& draw)
{
    // Both matrices are pushed here and popped after drawing, so the caller's GL state is
    // unchanged. With a 4-unit ortho span on 64 pixels, one world unit is 16 pixels.
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Each line record is one token plus two 3-float vertices, so 7 floats. 4096 floats hold 585
    // segments. On overflow glRenderMode returns a negative count, and the parse loop then yields
    // nothing.
    std::vector<GLfloat> buf(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D, buf.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Gives the number of feedback values written. It must be read before the matrices are popped,
    // since the draw ran under them.
    const int n = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    std::vector<WqVector3D> out;
    // Only line tokens are expected, stepping 7 values at a time. Any other token, such as a point
    // or polygon, stops the parse and fails the test.
    for (int i = 0; i < n;) {
        const int token = static_cast<int>(buf[i]);
        // Undoes the viewport and ortho mapping. For example, window x 32 gives 32/16 - 2 = 0.
        // Depth 0.5 gives -(2 - 2) = 0, since glOrtho with near -2 and far 2 maps eye z to depth
        // 0.5 - z/4.
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            // The first vertex of each segment, back in world units.
            out.push_back({buf[i + 1] / 16.0 - 2.0, buf[i + 2] / 16.0 - 2.0,
                           -(buf[i + 3] * 4.0 - 2.0)});
            i += 7;
        } else {
            ADD_FAILURE() << "unexpected token " << token;
            break;
        }
    }
    return out;
}

TEST_F(SceneFace, DashedCircleThroughFeedback)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    Box("box", root, {0, 0, 0});
    model.UpdatePlacements();
    Open(root, 64, 64);
    const WqVector3D centre(0.25, -0.125, 0.0), start(1.25, -0.125, 0.0);
    // An axis of length 3 still turns the point in the plane perpendicular to it.
    for (const WqVector3D& axis : {WqVector3D(0, 0, 1), WqVector3D(0, 0, 3)}) {
        // The circle starts at start, goes round centre in the plane perpendicular to axis, and
        // has radius |start - centre| = 1.
        const auto pts = FeedbackPoints([&] { DrawDashedCircle(start, centre, axis); });
        // 35 segments whose first vertices sit at 0, 10, ..., 340 degrees counter-clockwise about
        // +z, each at distance 1 from the centre and at z = 0.
        ASSERT_EQ(pts.size(), 35u);
        EXPECT_NEAR(pts[0].x, start.x, 1e-3);
        EXPECT_NEAR(pts[0].y, start.y, 1e-3);
        for (size_t i = 0; i < pts.size(); ++i) {
            const double a = 10.0 * double(i) * kPi / 180.0;
            EXPECT_NEAR(pts[i].x, centre.x + std::cos(a), 2e-3) << i;
            EXPECT_NEAR(pts[i].y, centre.y + std::sin(a), 2e-3) << i;
            EXPECT_NEAR(pts[i].z, 0.0, 2e-3) << i;
        }
    }
    // A zero radius and a zero axis both draw nothing at all.
    EXPECT_TRUE(FeedbackPoints([&] { DrawDashedCircle(centre, centre, {0, 0, 1}); }).empty());
    EXPECT_TRUE(FeedbackPoints([&] { DrawDashedCircle(start, centre, {0, 0, 0}); }).empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneFace, MarksRestoreTheirState)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    Box("box", root, {0, 0, 0});
    model.UpdatePlacements();
    Open(root, 64, 64);
    Frame();
    const std::function<void()> marks[] = {
        [&] { scene->DrawCircleOnce({1, 0, 0}, {0, 0, 0}, {0, 0, 1}); },
        [&] { scene->DrawLineOnce({-1, 0, 0}, {1, 0, 0}, false); },
        [&] { scene->DrawLineOnce({-1, 0, 0}, {1, 0, 0}, true); },
        [&] { scene->DrawPointOnce({0, 0, 0}); }};
    for (size_t i = 0; i < std::size(marks); ++i) {
        SCOPED_TRACE(i);
        // Known state is set before every mark, so a change left by one mark cannot hide another
        // mark's change.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glDisable(GL_LINE_STIPPLE);
        glLineWidth(1.0f);
        glPointSize(1.0f);
        GLint bufferBefore = 0;
        // Read before the mark so the test can check the mark left the draw buffer as it found it.
        glGetIntegerv(GL_DRAW_BUFFER, &bufferBefore);
        marks[i]();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
        GLfloat width = 0, size = 0, colour[4] = {};
        glGetFloatv(GL_LINE_WIDTH, &width);
        glGetFloatv(GL_POINT_SIZE, &size);
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(width, 1.0f);
        EXPECT_EQ(size, 1.0f);
        GLint bufferAfter = 0;
        glGetIntegerv(GL_DRAW_BUFFER, &bufferAfter);
        EXPECT_EQ(bufferAfter, bufferBefore);
        // The colour stays as the mark left it.
        if (i == 3)
            EXPECT_NEAR(colour[1], 0.9f, 1e-6);
        else
            EXPECT_NEAR(colour[0], 0.9f, 1e-6);
    }
}

// A line behind the box: drawn solid over it, or stippled and hidden by it.
TEST_F(SceneFace, StippledLineIsHiddenByNearerGeometry)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    Box("box", root, {0, 0, 0}, 2.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    // Unit viewing direction. The line is laid 3 units past the look-at point, 100 units long,
    // across the view and perpendicular to both the viewing direction and the view-up vector.
    WqVector3D o = Camera()->GetLookAtPosition() - Camera()->GetEyePosition();
    o = o * (1.0 / o.Length());
    const WqVector3D side = o.Cross(Camera()->GetViewUpVector());
    const WqVector3D behind = Camera()->GetLookAtPosition() + o * 3.0;
    const WqVector3D a = behind - side * 50.0, b = behind + side * 50.0;
    // Counts the pixels in the middle row, columns [x0, x1), that read yellow: red and green above
    // 0.8 and blue below 0.2.
    auto yellowInRow = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            const auto c = Px(x, height / 2);
            n += (c[0] > 0.8f && c[1] > 0.8f && c[2] < 0.2f) ? 1 : 0;
        }
        return n;
    };
    Frame();
    const auto boxColour = Centre();
    scene->DrawLineOnce(a, b, true);
    // Columns 28 to 35 straddle the centre of the 64-pixel window, where the box is nearer than
    // the line.
    EXPECT_EQ(yellowInRow(28, 36), 0);  // behind the box
    EXPECT_GT(yellowInRow(0, 8), 0);    // beside it, in dashes
    // At least one yellow pixel but fewer than all 8 shows gaps in the line, that is, the stipple.
    EXPECT_LT(yellowInRow(0, 8), 8);
    // The stippled pass leaves the box pixel at the centre unchanged.
    EXPECT_EQ(Centre(), boxColour);
    Frame();
    scene->DrawLineOnce(a, b, false);
    // The solid pass covers all 8 central columns even where the box is nearer.
    EXPECT_EQ(yellowInRow(28, 36), 8);  // over everything, solid
}

TEST_F(SceneFace, FacePointMatchesThePointOnTheTriangle)
{
    KytLink* box = OpenTurnedBox();
    for (int projection : {1}) {
        for (auto [x, y] : {std::pair{32, 32}, {28, 35}, {36, 30}}) {
            SCOPED_TRACE(testing::Message() << projection << " " << x << "," << y);
            KytLink* link = nullptr;
            KytTriangle* tri = nullptr;
            WqVector3D point, normal;
            // Gives the point and normal in the box's own frame. Below, the world result of
            // CalcPointOnTriangle is moved into that frame to compare.
            ASSERT_TRUE(scene->GetFacePoint(x, y, &link, &tri, point, normal));
            EXPECT_EQ(link, box);
            WqVector3D world;
            scene->CalcPointOnTriangle(link, tri, x, y, world);
            // Inverts the placement: subtract the position, then multiply by the transposed
            // rotation, which is its inverse for a rotation matrix.
            const WqVector3D own = box->mech.mRot.Transpose().Multi(world - box->mech.vPos);
            EXPECT_NEAR((own - point).Length(), 0.0, 1e-6);
            EXPECT_NEAR(normal.Length(), 1.0, 1e-9);
            // The face point lies on the picked triangle's plane.
            const KytPoint& v0 = *tri->pVertex[0];
            EXPECT_NEAR((point - WqVector3D(v0.x, v0.y, v0.z)).Dot(normal), 0.0, 1e-6);
        }
    }
    // Pixel (0,0) misses the box. The pointer 1 is a sentinel that is only compared, never
    // dereferenced, to prove a miss writes neither link nor point.
    KytLink* link = reinterpret_cast<KytLink*>(1);
    WqVector3D point(7, 7, 7), normal;
    KytTriangle* tri = nullptr;
    EXPECT_FALSE(scene->GetFacePoint(0, 0, &link, &tri, point, normal));
    EXPECT_EQ(link, reinterpret_cast<KytLink*>(1));
    EXPECT_EQ(point, WqVector3D(7, 7, 7));
}

// The three face points of one click lie on the plane of the face the pick found and project
// back under the cursor, in a parallel and in a perspective view, over random views.
TEST_F(SceneFace, FacePointsLieUnderTheCursorOnTheFacesPlane)
{
    // Side 20, placed off the origin and rotated as in OpenTurnedBox.
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    // Large enough that the perspective view's near plane leaves it whole.
    KytLink* box = Box("box", root, {3, -2, 1}, 20.0);
    MakeAxisRotMatrix(0.6, WqVector3D(1, 2, 3) * (1.0 / std::sqrt(14.0)), box->referMech.mRot);
    model.UpdatePlacements();
    using namespace quor::wgl;
    HWND frame = CreateStandInWindow(96, 96);
    HWND view = CreateStandInWindow(96, 96, frame);
    ASSERT_TRUE(MoveWindow(view, 0, 0, 96, 96, TRUE));
    scene = std::make_unique<ContentsScene>(root, "Child");
    // The scene draws into the child window and is sized 96 by 96 to match it.
    ASSERT_TRUE(scene->Create(new RecordingOgl(view, 32, 24), 96, 96));
    scene->FitView(false);
    // A fixed seed gives the same views and clicks on every run. Angles span -180 to 180, the
    // second halved to -90 to 90. Clicks stay within pixels 16 to 79 of the 96-pixel view.
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::uniform_int_distribution<int> pixel(16, 79);
    for (const ProjectType projection : {PROJECT_PARALLEL, PROJECT_PERSPECTIVE}) {
        scene->ChangeViewType(projection);
        int hits = 0;
        for (int v = 0; v < 12; ++v) {
            scene->ChangeViewPoint(angle(rng), angle(rng) / 2, false);
            Frame();
            for (int k = 0; k < 8; ++k) {
                const int x = pixel(rng), y = pixel(rng);
                SCOPED_TRACE(testing::Message() << "projection " << projection << " view " << v
                                                << " at " << x << "," << y);
                KytLink* link = nullptr;
                KytTriangle* tri = nullptr;
                WqVector3D point, normal;
                if (!scene->GetFacePoint(x, y, &link, &tri, point, normal))
                    continue;
                ++hits;
                ASSERT_EQ(link, box);
                // Makes the scene's context current, so the matrices read next are the ones its
                // last frame used.
                scene->MakeCurrentForTest();
                GLdouble mv[16], pr[16];
                GLint vp[4];
                glGetDoublev(GL_MODELVIEW_MATRIX, mv);
                glGetDoublev(GL_PROJECTION_MATRIX, pr);
                glGetIntegerv(GL_VIEWPORT, vp);
                // The picked triangle's first vertex in world coordinates. Together with the
                // rotated normal, it fixes the face's plane in the world.
                const WqVector3D w0 = box->mech.GetAbsPos(
                    WqVector3D(tri->pVertex[0]->x, tri->pVertex[0]->y, tri->pVertex[0]->z));
                // Only the rotation applies to a direction; the translation does not.
                const WqVector3D worldNormal = box->mech.mRot.Multi(normal);
                auto check = [&](const char* what, const WqVector3D& world) {
                    double wx = 0, wy = 0, wz = 0;
                    gluProject(world.x, world.y, world.z, mv, pr, vp, &wx, &wy, &wz);
                    EXPECT_NEAR(wx, x, 1.0) << what;
                    // gluProject counts y from the bottom and clicks count from the top, hence
                    // vp[3] - wy. Each point must land within one pixel of the click.
                    EXPECT_NEAR(vp[3] - wy, y, 1.0) << what;
                    EXPECT_NEAR((world - w0).Dot(worldNormal), 0.0, 1e-6) << what;
                };
                check("face point", box->mech.GetAbsPos(point));
                WqVector3D onTriangle;
                scene->CalcPointOnTriangle(link, tri, x, y, onTriangle);
                check("point on triangle", onTriangle);
                WqVector3D picked;
                ASSERT_TRUE(scene->GetPickedPartPoint(CPoint(x, y), picked));
                check("picked part point", picked);
            }
        }
        // Misses are skipped above. Requiring over 40 hits out of 96 clicks keeps the test from
        // passing with almost no checks.
        EXPECT_GT(hits, 40) << projection;
    }
}

TEST_F(SceneFace, PickedPartPointOnlyOverTheScenesWindow)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    Box("box", root, {0, 0, 0}, 2.0);
    model.UpdatePlacements();
    using namespace quor::wgl;
    // The frame is 200 by 100. The view is at x 0 to 63 and the sibling at x 100 to 163, both 64
    // high.
    HWND frame = CreateStandInWindow(200, 100);
    HWND view = CreateStandInWindow(64, 64, frame);
    HWND sibling = CreateStandInWindow(64, 64, frame);
    ASSERT_TRUE(MoveWindow(view, 0, 0, 64, 64, TRUE));
    ASSERT_TRUE(MoveWindow(sibling, 100, 0, 64, 64, TRUE));
    scene = std::make_unique<ContentsScene>(root, "Child");
    ASSERT_TRUE(scene->Create(new RecordingOgl(view, 32, 24), 64, 64));
    scene->FitView(false);
    WqVector3D out(5, 5, 5);
    ASSERT_TRUE(scene->GetPickedPartPoint(CPoint(32, 32), out));
    // The box has side 2 and is centred at the origin, so any point on it has |x| at most 1.
    EXPECT_LT(std::fabs(out.x), 1.0 + 1e-6);
    // Over the sibling, and outside the frame: no pick at all.
    WqVector3D untouched(5, 5, 5);
    // x 120 lies over the sibling and x 300 lies outside the frame. Neither pick may write the
    // output.
    EXPECT_FALSE(scene->GetPickedPartPoint(CPoint(120, 32), untouched));
    EXPECT_FALSE(scene->GetPickedPartPoint(CPoint(300, 32), untouched));
    EXPECT_EQ(untouched, WqVector3D(5, 5, 5));
    // (150, 80) is inside the frame but below both 64-high children, so it belongs to the frame
    // itself. This confirms the layout the picks rely on.
    EXPECT_EQ(ChildWindowFromPoint(frame, POINT{150, 80}), frame);
}

// A view whose cameras the host deleted looks through none: each member that would read the
// camera answers as a view without one (false, the point left as it was, the view plane's
// origin), in a loose or a strict pick, over a face that a pick still finds.
TEST_F(SceneFace, AViewWhoseCamerasWentAnswersAsOneWithout)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* box = Box("box", root, {0, 0, 0}, 2.0);
    model.UpdatePlacements();
    using namespace quor::wgl;
    HWND frame = CreateStandInWindow(200, 100);
    HWND view = CreateStandInWindow(64, 64, frame);
    ASSERT_TRUE(MoveWindow(view, 0, 0, 64, 64, TRUE));
    scene = std::make_unique<ContentsScene>(root, "Child");
    ASSERT_TRUE(scene->Create(new RecordingOgl(view, 32, 24), 64, 64));
    scene->FitView(false);
    // The loop ends only when deleting a camera takes it off the viewport's list.
    while (KytCamera* camera = scene->GetViewPort()->GetCameras())
        delete camera;
    ASSERT_EQ(Camera(), nullptr);
    const KytTriangle* face = box->pShape->pRep->GetTriangles();
    const WqVector3D kept(5, 6, 7);
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict pick" : "loose pick");
        // A static flag shared by every scene, so it is reset to false after the loop for later
        // tests.
        KytScene::bStrictPick = strict;
        KytLink* link = nullptr;
        KytTriangle* tri = nullptr;
        WqVector3D point = kept, normal = kept, out = kept;
        EXPECT_FALSE(scene->GetFacePoint(32, 32, &link, &tri, point, normal));
        EXPECT_EQ(link, nullptr);
        EXPECT_EQ(point, kept);
        EXPECT_EQ(normal, kept);
        EXPECT_FALSE(scene->GetPickedPartPoint(CPoint(32, 32), out));
        EXPECT_EQ(out, kept);
        scene->CalcPointOnTriangle(box, face, 32, 32, out);
        EXPECT_EQ(out, kept);
        float direct = 1.0f, zenith = 2.0f;
        EXPECT_FALSE(scene->GetViewPoint(&direct, &zenith));
        EXPECT_EQ(direct, 1.0f);
        EXPECT_EQ(zenith, 2.0f);
        WqVector3D base = kept;
        // Both overloads return the zero vector when there is no camera.
        EXPECT_EQ(scene->Point2Vector(32, 32), WqVector3D());
        EXPECT_EQ(scene->Point2Vector(32, 32, base), WqVector3D());
        // A point on the face still, though no line of sight chose it.
        const WqVector3D onFace = scene->Point2FacePoint(32, 32, box, face);
        EXPECT_TRUE(std::isfinite(onFace.x) && std::isfinite(onFace.y) && std::isfinite(onFace.z));
        KytPickData pick;
        // The results are not checked. Both pick modes only have to return with no camera present.
        scene->Pick(32, 32, &pick, false, false);
        scene->Pick(32, 32, &pick, true, true);
    }
    KytScene::bStrictPick = false;
}

// Counts Draw calls instead of rendering, so SetScaleLineState's redraw requests can be counted
// without a GL context.
class CountScene : public KytScene {
public:
    using KytScene::KytScene;
    void Draw(bool) override { ++draws; }
    int draws = 0;
};

TEST(SceneScaleLines, SetScaleLineStateTable)
{
    struct Case {
        const char* name;
        // Zero passes a null annotation to SetScaleLineState instead of one with this id.
        int argId;  // 0: null annotation
        int argNo;
        std::vector<std::pair<int, int>> chain;  // id, serial number
        // One entry per chain member: whether the call is expected to turn that member's drawing
        // off.
        std::vector<bool> switched;
        bool redraws;
    };
    // Traced from the expectations: null switches the id-13 and id-14 entries but not id 12. An
    // id-13 argument with serial 2 switches (14,2) and (13,2) and leaves (13,1). A redraw happens
    // exactly when something switched.
    const Case cases[] = {
        {"id 12 changes nothing", 12, 1, {{13, 1}, {14, 1}}, {false, false}, false},
        {"null switches every scale line", 0, 0, {{13, 1}, {12, 1}, {14, 2}}, {true, false, true},
         true},
        {"same serial number only", 13, 2, {{13, 1}, {14, 2}, {13, 2}}, {false, true, true}, true},
        {"no match, no redraw", 14, 9, {{13, 1}, {14, 2}}, {false, false}, false},
        {"no scale lines, no redraw", 0, 0, {{12, 1}}, {false}, false},
        {"empty chain", 0, 0, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountScene scene(nullptr, "s");
        std::vector<AuxAnnotate*> objs;
        for (auto [id, no] : c.chain) {
            auto* a = new AuxAnnotate(static_cast<unsigned>(id), nullptr);
            a->nNo = no;
            a->SetDraw(true);
            scene.AddAnnotation(a, AUX_STAGE_SECOND);
            objs.push_back(a);
        }
        AuxAnnotate arg(static_cast<unsigned>(c.argId), nullptr);
        arg.nNo = c.argNo;
        scene.SetScaleLineState(c.argId ? &arg : nullptr, false, true);
        for (size_t i = 0; i < objs.size(); ++i)
            EXPECT_EQ(objs[i]->KytContents::IsDraw(), !c.switched[i]) << i;
        EXPECT_EQ(scene.draws, c.redraws ? 1 : 0);
    }
}

}  // namespace
}  // namespace scene_test

namespace scene_test {
namespace {

// In point mode a highlighted layered part names its vertices: a pick on a vertex mark gives
// the vertex, and the picked part point is the vertex as stored.
TEST_F(SceneFace, VertexHitGivesTheVertex)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* box = Box("box", root, {0, 0, 0}, 2.0);
    // Highlighting together with point mode below makes the box's vertices pickable as marks.
    box->bHighlight = true;
    model.UpdatePlacements();
    using namespace quor::wgl;
    HWND frame = CreateStandInWindow(64, 64);
    HWND view = CreateStandInWindow(64, 64, frame);
    scene = std::make_unique<ContentsScene>(root, "Child");
    ASSERT_TRUE(scene->Create(new RecordingOgl(view, 32, 24), 64, 64));
    scene->FitView(false);
    Contents().bPointMode = true;
    Contents().lfPointMarkRate = 0.05;
    // The marks are sized from the viewport's view radius at the 0.05 rate just set.
    Contents().MakePointMark(scene->GetViewPort()->GetViewRadius());
    Frame();
    double mv[16], pj[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pj);
    glGetIntegerv(GL_VIEWPORT, vp);
    // The vertex nearest to the eye is in front of every face.
    const KytShapeRep* rep = box->pShape->GetRep();
    const KytPoint* nearest = nullptr;
    // Window depth lies in [0, 1], so starting at 2 lets the first projected vertex replace it.
    // The smallest depth is the vertex nearest the eye.
    double best = 2.0, wx = 0, wy = 0;
    for (const KytPoint& v : rep->aVertex) {
        const WqVector3D w = box->mech.GetAbsPos(WqVector3D(v.x, v.y, v.z));
        double x, y, z;
        gluProject(w.x, w.y, w.z, mv, pj, vp, &x, &y, &z);
        if (z < best) {
            best = z;
            nearest = &v;
            wx = x;
            wy = y;
        }
    }
    ASSERT_NE(nearest, nullptr);
    // Truncates to whole pixels and flips y from GL's bottom-up rows to top-down clicks.
    const CPoint pt(int(wx), vp[3] - int(wy));
    KytPickData out;
    ASSERT_TRUE(scene->Pick(pt.x, pt.y, &out, false, false));
    EXPECT_EQ(out.Level, 6);
    ASSERT_NE(out.Vertex(), nullptr);
    // Faces hold their own copies of a corner: any copy at the same place will do.
    EXPECT_EQ(out.Vertex()->x, nearest->x);
    EXPECT_EQ(out.Vertex()->y, nearest->y);
    EXPECT_EQ(out.Vertex()->z, nearest->z);
    WqVector3D p;
    ASSERT_TRUE(scene->GetPickedPartPoint(pt, p));
    // The picked part point equals the stored vertex exactly, not a point interpolated on a face.
    EXPECT_EQ(p, WqVector3D(nearest->x, nearest->y, nearest->z));
    // A vertex hit is no face point.
    KytLink* link = nullptr;
    KytTriangle* tri = nullptr;
    WqVector3D point(1, 2, 3), normal;
    // A pick that hits a vertex gives no face point and writes neither link nor point.
    EXPECT_FALSE(scene->GetFacePoint(pt.x, pt.y, &link, &tri, point, normal));
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(point, WqVector3D(1, 2, 3));
}

}  // namespace
}  // namespace scene_test


namespace scene_test {
namespace {

// The scene list forwards to its normal scenes only, and only a scale-line annotation or none.
TEST(SceneScaleLines, SceneListForwardsToNormalScenes)
{
    KytScenes scenes;
    auto* normal = new CountScene(nullptr, "normal");
    auto* other = new CountScene(nullptr, "other");
    // The second scene is marked as not normal, so the list must skip it.
    other->SetNormal(false);
    scenes.AddScene(normal);
    scenes.AddScene(other);
    std::vector<AuxAnnotate*> objs;
    for (CountScene* s : {normal, other}) {
        auto* a = new AuxAnnotate(13, nullptr);
        a->SetDraw(true);
        s->AddAnnotation(a, AUX_STAGE_SECOND);
        objs.push_back(a);
    }
    AuxAnnotate wrong(12, nullptr);
    // Id 12 is not a scale line in the table test, so nothing switches and nothing redraws.
    scenes.SetScaleLineState(&wrong, false, true);
    EXPECT_TRUE(objs[0]->KytContents::IsDraw());
    scenes.SetScaleLineState(nullptr, false, true);
    EXPECT_FALSE(objs[0]->KytContents::IsDraw());
    EXPECT_TRUE(objs[1]->KytContents::IsDraw());
    // Only the normal scene switched, so only it redraws, and exactly once.
    EXPECT_EQ(normal->draws, 1);
    EXPECT_EQ(other->draws, 0);
}

}  // namespace
}  // namespace scene_test
