// Every overlay and annotation class on the sample machine, one row each: Draw (in a frame and
// inside the scene's selection pass), DrawGDI and Pick must leave the whole fixed-function
// state as they found it, so that nothing one object sets reaches the objects drawn after it.
// The state they find is the host's own, set to values the library itself never sets (a depth
// and alpha function of GL_GREATER and GL_GEQUAL, a blend function of (GL_ONE, GL_ONE), the
// smoothing hints at GL_FASTEST, a line width of 2.5 ...), so that an object that resets a
// value to the one it uses itself, or to its default, instead of restoring it shows as well.

#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxAreaCRT.h"
#include "scene/annotation/AuxCOM.h"
#include "scene/annotation/AuxCOM2.h"
#include "scene/annotation/AuxCircle.h"
#include "scene/annotation/AuxConfirmBox.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/annotation/AuxDatumName.h"
#include "scene/annotation/AuxDimension.h"
#include "scene/annotation/AuxDirect.h"
#include "scene/annotation/AuxDitch.h"
#include "scene/annotation/AuxGlobalPlane.h"
#include "scene/annotation/AuxHumanPointer.h"
#include "scene/annotation/AuxJoint.h"
#include "scene/annotation/AuxJointConnect.h"
#include "scene/annotation/AuxLine.h"
#include "scene/annotation/AuxLineStrip.h"
#include "scene/annotation/AuxManip.h"
#include "scene/annotation/AuxMeasure2Point.h"
#include "scene/annotation/AuxPoint.h"
#include "scene/annotation/AuxProcessAnno.h"
#include "scene/annotation/AuxRuler.h"
#include "scene/annotation/AuxSectMeasure.h"
#include "scene/annotation/AuxSphere.h"
#include "scene/annotation/AuxSysCoord.h"
#include "scene/annotation/AuxTriangle.h"
#include "scene/annotation/CMeasureData.h"
#include "scene/view/KytMultiContents.h"
#include "scene/view/KytMultiScene.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPreViewScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytSingleScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/OverlayGallery.h"
#include "tests/support/scene/OverlayGl.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace scene_test {
namespace {

using overlaytest::CaptureState;
using overlaytest::Diff;
using overlaytest::GlState;

// A host's state that matches no value the library sets.
void Baseline()
{
    glMatrixMode(GL_MODELVIEW);
    glPointSize(3.5f);
    glLineWidth(2.5f);
    glLineStipple(2, 0x3333);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_TRUE);
    glAlphaFunc(GL_GEQUAL, 0.25f);
    glBlendFunc(GL_ONE, GL_ONE);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glListBase(7);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_COLOR_MATERIAL);
}

class OverlayState : public PartTreeFixture {
protected:
    void SetUp() override
    {
        PartTreeFixture::SetUp();
        KytEnv::nUpAxis = 2;
        KytEnv::nManipMode = 0;
        root = KytBuild::SampleMachine(model);
        for (const char* name : {"gearbox", "shaftA", "shaftB", "hinge", "slider", "nohandle",
                                 "screen", "lamp", "plate", "housing", "tilted", "human",
                                 "datum", "cover"})
            links.push_back(KytBuild::FindByName(model, name));
        Open(root, 200, 160);
        scene->ChangeViewPoint(35.0f, 60.0f, false);
        scene->FitView(false);
        scene->SetAuxState(true);
    }
    void TearDown() override
    {
        KytEnv::nUpAxis = 1;
        KytEnv::nManipMode = 0;
        KytOgl::bLineAntiAlias = false;
        PartTreeFixture::TearDown();
    }
    KytLink* L(const char* name) { return KytBuild::FindByName(model, name); }

    // Runs `op` from the baseline and reports every field it leaves changed.
    void Check(const std::string& what, const std::function<void()>& op)
    {
        scene->MakeCurrentForTest();
        Baseline();
        const GlState before = CaptureState();
        op();
        const GlState after = CaptureState();
        EXPECT_TRUE(after == before) << what << ": " << Diff(before, after);
    }

    // As Check, for the part tree of a view in its draw type: from the baseline with the
    // state the draw type sets (lighting, shading, polygon and back-face modes) on top.
    void CheckTree(KytScene& view, const std::string& what, const std::function<void()>& op)
    {
        view.GetOgl()->MakeCurrentFource();
        Baseline();
        view.GetContents()->MakeDisp(nullptr, view.GetOgl());
        const GlState before = CaptureState();
        op();
        view.GetOgl()->MakeCurrentFource();
        const GlState after = CaptureState();
        EXPECT_TRUE(after == before) << what << ": " << Diff(before, after);
    }

    // A whole frame, its part-tree drawing and every selection pass of the view.
    void CheckView(KytScene& view, KytLink* top, const std::string& name)
    {
        CheckTree(view, name + " frame", [&] { view.Draw(true); });
        CheckTree(view, name + " contents Draw", [&] { view.GetContents()->Draw(top, 0); });
        const int w = view.GetWidth(), h = view.GetHeight();
        for (bool strict : {false, true}) {
            KytScene::bStrictPick = strict;
            CheckTree(view, name + (strict ? " strict pick" : " pick"), [&] {
                KytPickData r;
                view.Pick(w / 2, h / 2, &r, false, true);
            });
            KytScene::bStrictPick = false;
        }
        CheckTree(view, name + " PickArea", [&] {
            std::vector<unsigned> buf(1 << 14);
            view.PickArea(w / 4, h / 4, 3 * w / 4, 3 * h / 4, buf.data(),
                          static_cast<int>(buf.size()));
        });
    }

    // Window points (from the top left) to pick at: the centre and a ring around it.
    std::vector<std::pair<int, int>> Points() const
    {
        return {{width / 2, height / 2}, {width / 4, height / 4},   {3 * width / 4, height / 4},
                {width / 4, 3 * height / 4}, {3 * width / 4, 3 * height / 4}};
    }

    KytLink* root = nullptr;
    std::vector<KytLink*> links;
    // Made by a test; the records its objects read outlive the scene that shows them.
    std::unique_ptr<OverlayGallery> gallery;
};

TEST_F(OverlayState, EveryClassLeavesTheStateAsItFoundIt)
{
    gallery = std::make_unique<OverlayGallery>(model, root, scene.get());
    KytOgl* ogl = scene->GetOgl();
    for (const OverlayGallery::Row& row : gallery->Rows()) {
        SCOPED_TRACE(row.what);
        KytAuxContents* obj = row.make();
        auto* annotation = dynamic_cast<AuxAnnotate*>(obj);
        auto* arrow = dynamic_cast<AuxDRArrow*>(obj);
        auto* path = dynamic_cast<AuxDRPartsConnect*>(obj);
        OverlayGallery::File(*scene, obj);
        Frame();
        if (arrow)
            arrow->CalcCoordinate(scene.get());
        const std::string name = row.what;

        Check(name + " Draw", [&] { obj->Draw(); });
        Check(name + " Draw while selecting", [&] {
            std::vector<GLuint> buf(1 << 16);
            glSelectBuffer(static_cast<GLsizei>(buf.size()), buf.data());
            glRenderMode(GL_SELECT);
            glInitNames();
            glPushName(obj->GetID());
            obj->Draw();
            glPopName();
            glRenderMode(GL_RENDER);
        });
        Check(name + " DrawGDI", [&] { obj->DrawGDI(); });
        if (annotation)
            Check(name + " DrawGDI(ogl)", [&] { annotation->DrawGDI(ogl); });
        GLdouble mv[16], pj[16];
        GLint vp[4];
        scene->MakeCurrentForTest();
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pj);
        glGetIntegerv(GL_VIEWPORT, vp);
        for (const auto& point : Points()) {
            const int x = point.first, y = point.second;
            SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
            WqVector3D a, b;
            gluUnProject(x, vp[3] - y, 0.0, mv, pj, vp, &a.x, &a.y, &a.z);
            gluUnProject(x, vp[3] - y, 1.0, mv, pj, vp, &b.x, &b.y, &b.z);
            const WqVector3D dir = (b - a) * (1.0 / (b - a).Length());
            Check(name + " Pick by ray", [&] {
                KytPickData record;
                record.Kind = static_cast<int32_t>(obj->GetID());
                double depth = 1e300;
                obj->Pick(&record, a, dir, depth);
            });
            if (annotation) {
                Check(name + " Pick", [&] { annotation->Pick(ogl, x, y); });
                Check(name + " Pick2", [&] { annotation->Pick2(ogl, x, y); });
            }
            if (arrow)
                Check(name + " Pick", [&] { arrow->Pick(ogl, x, y); });
            if (path) {
                Check(name + " Pick", [&] { path->Pick(ogl, x, y); });
                Check(name + " Pick2", [&] { path->Pick2(ogl, x, y); });
            }
            for (bool strict : {false, true}) {
                KytScene::bStrictPick = strict;
                Check(name + (strict ? " scene strict pick" : " scene pick"), [&] {
                    KytPickData r;
                    scene->Pick(x, y, &r, false, true);
                });
                KytScene::bStrictPick = false;
            }
        }
    }
}

// The part tree in every draw type, then the special views: what a frame draws and what a
// selection pass draws leave the state as the draw type set it, so the next frame, pick or
// drawing of the host's own in the context finds it unchanged.
TEST_F(OverlayState, EveryDrawTypeAndViewLeavesTheStateAsItFoundIt)
{
    const DRAWTYPE types[] = {DRAWTYPE_SHADE,      DRAWTYPE_FOCUS_ALPHA,  DRAWTYPE_BOX,
                              DRAWTYPE_WIREBOX,    DRAWTYPE_WIRE,         DRAWTYPE_EDGE,
                              DRAWTYPE_HIDDENLINE, DRAWTYPE_SHADE_EDGE,   DRAWTYPE_ALPHA_EDGE,
                              DRAWTYPE_CUSTOM_COLOR, DRAWTYPE_MATERIAL,   DRAWTYPE_RECYCLE,
                              DRAWTYPE_PROPERTY_13};
    // Edges anti-aliased, and one translucent part, so that every pass of every type is drawn.
    KytOgl::bLineAntiAlias = true;
    L("cover")->fAlpha = 0.5f;
    KytScenes::AlphaStack.Append(L("cover"));
    for (DRAWTYPE type : types) {
        SetType(type, L("gearbox"), L("housing"));
        Frame();
        CheckView(*scene, root, "draw type " + std::to_string(type));
    }
    SetType(DRAWTYPE_SHADE);

    KytLink* plate = L("plate");
    auto single = std::make_unique<KytSingleScene>(plate, "Single");
    ASSERT_TRUE(single->Create(NewOgl(120, 100), 120, 100));
    single->FitView(false);
    single->Draw(true);
    CheckView(*single, plate, "single view");

    KytStack<KytLink> listed, opaque;
    for (const char* name : {"housing", "gearbox", "plate", "lamp", "cover"})
        listed.Append(L(name));
    opaque.Append(L("plate"));
    auto multi = std::make_unique<KytMultiScene>(&listed);
    multi->SetRootLink(root);
    ASSERT_TRUE(multi->Create(NewOgl(120, 100), 120, 100));
    multi->FitView(false);
    auto* contents = dynamic_cast<KytMultiContents*>(multi->GetContents());
    ASSERT_NE(contents, nullptr);
    for (bool alpha : {false, true}) {
        contents->bAlphaMode = alpha;
        contents->SetNonAlphaLinks(alpha ? &opaque : nullptr);
        multi->Draw(true);
        CheckView(*multi, root, alpha ? "multi view, translucent" : "multi view");
    }

    auto preview = std::make_unique<KytPreViewScene>(root, "Preview");
    ASSERT_TRUE(preview->Create(NewOgl(120, 100), 120, 100));
    preview->FitView(false);
    preview->Draw(true);
    CheckView(*preview, root, "preview");

    KytLink cut;
    cut.name = "cut";
    cut.mech.vPos = L("housing")->mech.vPos;
    auto section = std::make_unique<KytSectionScene>(root, "Section");
    ASSERT_TRUE(section->Create(NewOgl(120, 100), 120, 100));
    section->SetSectionLink(&cut, false);
    section->FitView(false);
    section->Draw(true);
    CheckView(*section, root, "section view");
    section->SetSectionLink(nullptr, false);
    KytScenes::AlphaStack.RemoveAll();
}

// The single-part view in its other modes: the part as a see-through silhouette, point marks
// with the confirm box, every work mode, and the four one-off marks.
TEST_F(OverlayState, SingleViewModesLeaveTheStateAsTheyFoundIt)
{
    KytLink* plate = L("plate");
    auto single = std::make_unique<KytSingleScene>(plate, "Single");
    ASSERT_TRUE(single->Create(NewOgl(120, 100), 120, 100));
    single->FitView(false);
    KytSingleContents* contents = single->GetSingleContents();
    ASSERT_NE(contents, nullptr);
    const KytTriangle* triangle = &plate->pShape->pRep->aTriangle[0];
    const float marked[3] = {0, 0, 0};
    contents->SetMarkedPoints(marked, nullptr, nullptr);
    contents->SetToolLink(L("lamp"));
    contents->HilSetColPin(L("cover"));
    for (int mode = 0; mode < 4; ++mode) {
        const std::string name = "single view, work mode " + std::to_string(mode);
        contents->SetWorkMode(mode);
        contents->Create(single.get());
        contents->SetWorkLink(L("housing"));
        contents->SetSilhouetteMode(mode % 2);
        contents->bPointMode = mode >= 2;
        single->Draw(true);
        CheckView(*single, plate, name);
        CheckTree(*single, name + " face", [&] { contents->Draw(plate, triangle); });
        CheckTree(*single, name + " DrawFace",
                  [&] { single->DrawFace(triangle, nullptr, false); });
        WqVector3D a(0, 0, 0), b(1, 1, 0);
        CheckTree(*single, name + " DrawLine", [&] { single->DrawLine(a, b, false); });
        CheckTree(*single, name + " DrawPoint", [&] { single->DrawPoint(a, false); });
        CheckTree(*single, name + " DrawCircle", [&] {
            single->DrawCircle(WqVector3D(), WqVector3D(1, 0, 0), WqVector3D(0, 0, 1), false);
        });
    }
    contents->HilResetColPin();
}

// The preview in its own draw types (edges over transparent faces, see-through links) and
// the multi-part view with silhouette data.
TEST_F(OverlayState, PreviewAndMultiViewModesLeaveTheStateAsTheyFoundIt)
{
    auto preview = std::make_unique<KytPreViewScene>(root, "Preview");
    ASSERT_TRUE(preview->Create(NewOgl(120, 100), 120, 100));
    preview->FitView(false);
    L("lamp")->visual.uTransparent = 1;
    auto* pc = dynamic_cast<KytLinkContents*>(preview->GetContents());
    ASSERT_NE(pc, nullptr);
    for (DRAWTYPE type : {DRAWTYPE_SHADE, DRAWTYPE_ALPHA_EDGE}) {
        pc->eDrawType = type;
        preview->Draw(true);
        CheckView(*preview, root, "preview, draw type " + std::to_string(type));
        CheckView(*preview, L("lamp"), "preview of a see-through link, draw type " +
                                           std::to_string(type));
    }

    KytStack<KytLink> listed;
    for (const char* name : {"housing", "gearbox", "plate", "lamp", "cover"})
        listed.Append(L(name));
    auto multi = std::make_unique<KytMultiScene>(&listed);
    multi->SetRootLink(root);
    ASSERT_TRUE(multi->Create(NewOgl(120, 100), 120, 100));
    multi->FitView(false);
    multi->MakeAlphaEdgeData();
    auto* mc = dynamic_cast<KytMultiContents*>(multi->GetContents());
    ASSERT_NE(mc, nullptr);
    for (bool alpha : {false, true}) {
        mc->bAlphaMode = alpha;
        multi->Draw(true);
        CheckView(*multi, root, alpha ? "multi view with edges, translucent"
                                      : "multi view with edges");
    }
    L("lamp")->visual.uTransparent = 0;
}

// The part tree's other walks: clip planes with section outlines, target-only mode with
// see-through targets, sphere mode, contribution boxes, wire boxes while moving, vertex marks,
// the emphasised active link, the alpha stack and outlined custom colours.
TEST_F(OverlayState, TreeWalkModesLeaveTheStateAsTheyFoundIt)
{
    KytLink cut;
    cut.name = "cut";
    cut.mech.vPos = L("housing")->mech.vPos;
    KytStack<KytLink> targets, near;
    targets.Append(L("housing"));
    targets.Append(L("lamp"));
    near.Append(L("plate"));
    struct Case {
        const char* name;
        std::function<void()> on, off;
    };
    const Case cases[] = {
        {"clip plane", [&] { scene->AddClipPlane(&cut, false); },
         [&] { scene->RemoveClipPlane(&cut, false); }},
        {"target only",
         [&] {
             L("lamp")->visual.uTransparent = 1;
             KytScenes::pTargetStack = &targets;
             KytScene::bShowTargetLink = true;
         },
         [&] {
             KytScene::bShowTargetLink = false;
             KytScenes::pTargetStack = nullptr;
             L("lamp")->visual.uTransparent = 0;
         }},
        {"sphere mode",
         [&] {
             KytLinkContents::Sphere.bSphereMode = true;
             KytLinkContents::Sphere.pLinks = &near;
             KytLinkContents::Sphere.lfRate = 0.1;
         },
         [&] { KytLinkContents::Sphere = CSphere(); }},
        {"contribution boxes", [&] { KytLinkContents::lfContributionRate = 10.0; },
         [&] { KytLinkContents::lfContributionRate = 0.018; }},
        {"solid contribution boxes",
         [&] {
             KytLinkContents::lfContributionRate = 10.0;
             KytLinkContents::eContributionBoxMode = BOXMODE_SOLID;
         },
         [&] {
             KytLinkContents::lfContributionRate = 0.018;
             KytLinkContents::eContributionBoxMode = BOXMODE_WIRE;
         }},
        {"wire boxes only", [&] { Contents().bWireBoxOnly = true; },
         [&] { Contents().bWireBoxOnly = false; }},
        {"vertex marks",
         [&] {
             L("plate")->bHighlight = true;
             Contents().bPointMode = true;
         },
         [&] {
             Contents().bPointMode = false;
             L("plate")->bHighlight = false;
         }},
        {"active link", [&] { L("gearbox")->bActive = true; },
         [&] { L("gearbox")->bActive = false; }},
        {"alpha stack",
         [&] {
             L("lamp")->visual.uTransparent = 1;
             KytScenes::AlphaStack.Append(L("lamp"));
         },
         [&] {
             KytScenes::AlphaStack.RemoveAll();
             L("lamp")->visual.uTransparent = 0;
         }},
    };
    for (const Case& c : cases) {
        c.on();
        Frame();
        CheckView(*scene, root, c.name);
        c.off();
    }

    // Custom colours with outlines: lit, unlit, unlit see-through (drawn in the walk) and lit
    // see-through (drawn by the alpha pass).
    KytScenes::ColorTable.entries.resize(4);
    for (int i = 0; i < 4; ++i) {
        KytCustomColorEntry& e = KytScenes::ColorTable.entries[static_cast<size_t>(i)];
        e.bOutline = true;
        e.bLit = i == 0 || i == 3;
        e.bTransparent = i >= 2;
        e.afColor[3] = i >= 2 ? 0.5f : 1.0f;
    }
    int index = 0;
    for (KytLink* link : links)
        link->nCustomColor = index++ % 4;
    L("lamp")->visual.uTransparent = 1;
    KytScenes::AlphaStack.Append(L("lamp"));
    SetType(DRAWTYPE_CUSTOM_COLOR);
    Frame();
    CheckView(*scene, root, "outlined custom colours");
    KytScenes::AlphaStack.RemoveAll();
    L("lamp")->visual.uTransparent = 0;
    SetType(DRAWTYPE_SHADE);
}

}  // namespace
}  // namespace scene_test
