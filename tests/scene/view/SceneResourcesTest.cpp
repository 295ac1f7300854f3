// What the objects of a scene make in its context (display lists, quadrics) comes back on
// every way they leave it; a destroyed scene draws and picks without reaching what it freed;
// a light never follows a camera whose scene is gone.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "scene/annotation/AuxCOM.h"
#include "scene/annotation/AuxCOM2.h"
#include "scene/annotation/AuxDirect.h"
#include "scene/annotation/AuxDimension.h"
#include "scene/annotation/AuxGlobalPlane.h"
#include "scene/annotation/AuxHumanPointer.h"
#include "scene/annotation/AuxJoint.h"
#include "scene/annotation/AuxJointConnect.h"
#include "scene/annotation/AuxManip.h"
#include "scene/annotation/AuxMeasure2Point.h"
#include "scene/annotation/AuxSphere.h"
#include "scene/annotation/AuxSysCoord.h"
#include "scene/annotation/CMeasureData.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytLight.h"
#include "scene/view/KytMultiScene.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytPreViewScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytSingleScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/GlResources.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace scene_test {
namespace {

// The parts objects are put on, and the measurement a dimension shows.
struct Parts {
    KytLink* a = nullptr;
    KytLink* b = nullptr;
    CMeasureData measure;
};

// An overlay kind: how it is made, and what a host may remove it by.
struct Kind {
    const char* name;
    std::function<KytAuxContents*(Parts&)> make;
    bool annotation;  // filed in an annotation chain
    bool onPart;      // answers for part a
};

char pointerText[] = "here";

std::vector<Kind> Kinds()
{
    return {
        {"dimension",
         [](Parts& p) -> KytAuxContents* {
             CMeasureData& m = p.measure;
             m.MeasureType = 1;
             m.PointType[0] = m.PointType[1] = 4;
             m.PointLink[0] = p.a;
             m.PointLink[1] = p.b;
             m.Position[0] = m.SavedPosition[0] = WqVector3D(0, 0, 0);
             m.Position[1] = m.SavedPosition[1] = WqVector3D(3, 0, 0);
             return new AuxDimension(AuxDimension::ID, &m);
         },
         true, true},
        {"coordinate axes", [](Parts&) -> KytAuxContents* { return new AuxSysCoord(61); }, false,
         false},
        {"sphere", [](Parts&) -> KytAuxContents* { return new AuxSphere(62); }, false, false},
        {"centre of mass", [](Parts& p) -> KytAuxContents* { return new AuxCOM(63, p.a); },
         false, true},
        {"mass point", [](Parts&) -> KytAuxContents* { return new AuxCOM2(64); }, false, false},
        {"direction",
         [](Parts& p) -> KytAuxContents* {
             auto* d = new AuxDirect(65);
             d->Change(p.a);
             return d;
         },
         false, true},
        {"joint", [](Parts&) -> KytAuxContents* { return new AuxJoint(66); }, false, false},
        {"manipulator", [](Parts&) -> KytAuxContents* { return new AuxManip(67, nullptr); },
         false, false},
        {"global plane", [](Parts&) -> KytAuxContents* { return new AuxGlobalPlane(68); }, false,
         false},
        {"human pointer",
         [](Parts& p) -> KytAuxContents* { return new AuxHumanPointer(69, p.a, pointerText); },
         true, true},
        {"joint connection", [](Parts&) -> KytAuxContents* { return new AuxJointConnect(70); },
         true, false},
        {"two-point measure",
         [](Parts& p) -> KytAuxContents* {
             WqVector3D at(0, 0, 0);
             auto* m = new AuxMeasure2Point(71, p.a, at, nullptr, nullptr);
             m->pSecondLink = p.b;
             return m;
         },
         true, true},
        {"balloon", [](Parts& p) -> KytAuxContents* { return new AuxAnnotate(72, p.a); }, true,
         true},
        {"review note", [](Parts& p) -> KytAuxContents* { return new AuxDRAnnotate(73, p.a); },
         true, true},
    };
}

void File(KytScene& scene, KytAuxContents* obj, const Kind& kind)
{
    if (auto* dr = dynamic_cast<AuxDRAnnotate*>(obj))
        scene.AddAnnotation(dr, AUX_STAGE_SECOND);
    else if (kind.annotation)
        scene.AddAnnotation(static_cast<AuxAnnotate*>(obj), AUX_STAGE_SECOND);
    else
        scene.AddAuxContents(obj, AUX_STAGE_SECOND);
}

void RemoveAnnotation(KytScene& scene, KytAuxContents* obj)
{
    if (auto* dr = dynamic_cast<AuxDRAnnotate*>(obj))
        EXPECT_TRUE(scene.RemoveAnnotation(dr));
    else
        EXPECT_TRUE(scene.RemoveAnnotation(static_cast<AuxAnnotate*>(obj)));
}

// A way out of a scene, and the kinds it applies to.
struct Path {
    const char* name;
    bool (*applies)(const Kind&);
    std::function<void(KytScene&, KytAuxContents*, Parts&, const Kind&)> remove;
};

bool Every(const Kind&) { return true; }
bool Annotations(const Kind& k) { return k.annotation; }
bool OnPart(const Kind& k) { return k.onPart; }

std::vector<Path> Paths()
{
    return {
        {"RemoveAuxContents(object)", Every,
         [](KytScene& s, KytAuxContents* o, Parts&, const Kind&) {
             EXPECT_TRUE(s.RemoveAuxContents(o));
         }},
        {"RemoveAuxContents(id)", Every,
         [](KytScene& s, KytAuxContents* o, Parts&, const Kind&) {
             EXPECT_TRUE(s.RemoveAuxContents(o->GetID(), true));
         }},
        {"RemoveAuxContents(part)", OnPart,
         [](KytScene& s, KytAuxContents*, Parts& p, const Kind&) {
             EXPECT_TRUE(s.RemoveAuxContents(p.a));
         }},
        {"RemoveAnnotation", Annotations,
         [](KytScene& s, KytAuxContents* o, Parts&, const Kind&) { RemoveAnnotation(s, o); }},
        {"ClearAnnotation", Annotations,
         [](KytScene& s, KytAuxContents*, Parts&, const Kind&) { s.ClearAnnotation(); }},
        {"RemoveDisplayObject", OnPart,
         [](KytScene& s, KytAuxContents*, Parts& p, const Kind&) {
             s.RemoveDisplayObject(p.a, true);
         }},
        // The scene made again around the object, then the object removed.
        {"re-Create", Every,
         [](KytScene& s, KytAuxContents* o, Parts&, const Kind&) {
             ASSERT_TRUE(s.Create(false));
             s.Draw(true);
             EXPECT_TRUE(s.RemoveAuxContents(o));
         }},
        // A copy filed beside it and drawn; both removed.
        {"copy", Every,
         [](KytScene& s, KytAuxContents* o, Parts&, const Kind& k) {
             KytAuxContents* copy = o->Duplicate();
             ASSERT_NE(copy, nullptr);
             File(s, copy, k);
             s.Draw(true);
             EXPECT_TRUE(s.RemoveAuxContents(copy));
             EXPECT_TRUE(s.RemoveAuxContents(o));
         }},
    };
}

class SceneResources : public PartTreeFixture {
protected:
    void SetUp() override
    {
        PartTreeFixture::SetUp();
        root = KytBuild::FourLinkTree(model);
        parts.a = model.FindLink(2);
        parts.b = model.FindLink(3);
        ASSERT_NE(parts.a, nullptr);
        ASSERT_NE(parts.b, nullptr);
        Open(root);
    }

    KytLink* root = nullptr;
    Parts parts;
};

// Every kind, made in a live scene, drawn and removed twenty times by each way out: the
// context's display lists and the quadrics come back to their count each time.
TEST_F(SceneResources, EveryWayOutGivesBackWhatAnObjectMade)
{
    scene->SetSubContsState(2, true, false);
    Frame();
    for (const Kind& kind : Kinds()) {
        for (const Path& path : Paths()) {
            if (!path.applies(kind))
                continue;
            scene->MakeCurrentForTest();
            const int lists = LiveLists(), quadrics = LiveQuadrics();
            for (int round = 0; round < 20; ++round) {
                KytAuxContents* obj = kind.make(parts);
                const unsigned int id = obj->GetID();
                File(*scene, obj, kind);
                Frame();
                path.remove(*scene, obj, parts, kind);
                EXPECT_EQ(scene->SearchAuxContents(id), nullptr) << kind.name << " / " << path.name;
                Frame();
            }
            scene->MakeCurrentForTest();
            EXPECT_EQ(LiveLists(), lists) << kind.name << " / " << path.name;
            EXPECT_EQ(LiveQuadrics(), quadrics) << kind.name << " / " << path.name;
            EXPECT_EQ(scene->GetAuxConts(AUX_STAGE_SECOND), nullptr)
                << kind.name << " / " << path.name;
        }
    }
}

// A scene deleted with every kind in it frees their quadrics; its lists go with its context.
TEST_F(SceneResources, DeletingASceneFreesWhatItsObjectsMade)
{
    const int quadrics = LiveQuadrics();
    for (int round = 0; round < 20; ++round) {
        KytScenes scenes(root, nullptr);
        KytScene* side = scenes.AddScene("side");
        ASSERT_TRUE(side->Create(NewOgl(48, 48), 48, 48));
        for (const Kind& kind : Kinds())
            File(*side, kind.make(parts), kind);
        side->Draw(true);
        EXPECT_TRUE(scenes.DeleteScene(side));
    }
    EXPECT_EQ(LiveQuadrics(), quadrics);
}

// After Destroy the scene keeps its objects but no context: drawing, drawing again and picking
// reach none of what Destroy freed (the label font of the axis glyph on a highlighted part
// included), and a new context brings the drawing back.
TEST_F(SceneResources, ADestroyedSceneDrawsAndPicksNothingItFreed)
{
    parts.a->bHighlight = true;
    scene->SetSubContsState(2, true, false);
    for (const Kind& kind : Kinds())
        File(*scene, kind.make(parts), kind);
    Frame();
    scene->Destroy();
    scene->Draw(true);
    scene->ReDraw();
    KytPickData pick;
    EXPECT_FALSE(scene->Pick(width / 2, height / 2, &pick, false, true));
    ASSERT_TRUE(scene->Create(NewOgl(width, height), width, height));
    scene->FitView(false);
    const int lists = LiveLists();
    Frame();
    EXPECT_GT(LiveLists(), 0);
    EXPECT_EQ(LiveLists(), lists);
}

// Making a context again on the same window: the font record of the old context goes with it,
// and the axis glyph draws its labels from the new one.
TEST_F(SceneResources, ANewContextDropsTheFontOfTheOldOne)
{
    parts.a->bHighlight = true;
    scene->SetSubContsState(2, true, false);
    Frame();
    KytOgl* ogl = scene->GetOgl();
    ASSERT_NE(ogl->GetFont(), nullptr);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(ogl->Create(width, height));
        EXPECT_EQ(ogl->GetFont(), nullptr);
        ogl->MakeCurrent();
        ASSERT_TRUE(scene->Create(true));
        scene->FitView(false);
        Frame();
        ASSERT_NE(ogl->GetFont(), nullptr);
        EXPECT_TRUE(glIsList(ogl->GetFont()->listBase + 'X'));
    }
}

// A view kind, made on the part tree.
struct View {
    const char* name;
    std::function<std::unique_ptr<KytScene>(KytLink* root, KytLink* part,
                                            KytStack<KytLink>* parts)>
        make;
};

std::vector<View> Views()
{
    return {
        {"main", [](KytLink* r, KytLink*, KytStack<KytLink>*) {
             return std::make_unique<KytScene>(r, "main");
         }},
        {"multi-part", [](KytLink* r, KytLink*, KytStack<KytLink>* parts) {
             auto v = std::make_unique<KytMultiScene>(parts);
             v->SetRootLink(r);
             return std::unique_ptr<KytScene>(std::move(v));
         }},
        {"section", [](KytLink* r, KytLink*, KytStack<KytLink>*) {
             return std::unique_ptr<KytScene>(std::make_unique<KytSectionScene>(r, "section"));
         }},
        {"single-part", [](KytLink*, KytLink* p, KytStack<KytLink>*) {
             return std::unique_ptr<KytScene>(std::make_unique<KytSingleScene>(p, "single"));
         }},
        {"preview", [](KytLink* r, KytLink*, KytStack<KytLink>*) {
             return std::unique_ptr<KytScene>(std::make_unique<KytPreViewScene>(r, "preview"));
         }},
    };
}

// Every view kind with every overlay kind in it, made again in a new context and in its own
// context (four times each: what one making leaks shows from the second, and each making
// rasterises two fonts), keeps the lists of its context and the quadrics at what one making
// holds; a destroyed view draws, draws again and picks without reaching what it freed, and
// deleting it gives back every quadric.
TEST_F(SceneResources, EveryViewGivesBackWhatItMadeOnEachMaking)
{
    scene.reset();
    KytStack<KytLink> listed;
    listed.Append(parts.a);
    listed.Append(parts.b);
    const int quadrics = LiveQuadrics();
    for (const View& view : Views()) {
        for (const bool ownContext : {false, true}) {
            std::unique_ptr<KytScene> v = view.make(root, parts.a, &listed);
            ASSERT_TRUE(v->Create(NewOgl(48, 48), 48, 48)) << view.name;
            if (auto* single = dynamic_cast<KytSingleScene*>(v.get()))
                single->GetSingleContents()->SetWorkMode(2);  // its making makes a quadric
            for (const Kind& kind : Kinds())
                File(*v, kind.make(parts), kind);
            int lists = -1, made = -1;
            for (int round = 0; round < 4; ++round) {
                KytOgl* ogl = ownContext ? v->GetOgl() : NewOgl(48, 48);
                ASSERT_TRUE(v->Create(ogl, 48, 48)) << view.name;
                v->FitView(false);
                v->Draw(true);
                if (round == 0) {
                    lists = LiveLists();
                    made = LiveQuadrics();
                }
            }
            EXPECT_EQ(LiveLists(), lists) << view.name << (ownContext ? ", own context" : "");
            EXPECT_EQ(LiveQuadrics(), made) << view.name << (ownContext ? ", own context" : "");
            v->Destroy();
            v->Draw(true);
            v->ReDraw();
            KytPickData pick;
            EXPECT_FALSE(v->Pick(24, 24, &pick, false, true)) << view.name;
        }
    }
    EXPECT_EQ(LiveQuadrics(), quadrics);
}

// Copying another scene makes this scene's context anew: the objects already in it make
// their lists again there, apart from the context's own font.
TEST_F(SceneResources, ACopyMakesTheObjectsAlreadyThereAgainInTheNewContext)
{
    const Kind dimension = Kinds().front();
    auto* dim = static_cast<AuxDimension*>(dimension.make(parts));
    File(*scene, dim, dimension);
    Frame();
    ContentsScene source(root, "source");
    ASSERT_TRUE(source.Create(NewOgl(width, height), width, height));
    ASSERT_TRUE(scene->Copy(&source, width, height, nullptr));
    scene->MakeCurrentForTest();
    Frame();
    ASSERT_NE(dim->pGLFont, nullptr);
    ASSERT_NE(scene->GetOgl()->GetFont(), nullptr);
    EXPECT_TRUE(glIsList(dim->pGLFont->listBase + '0'));
    EXPECT_NE(dim->pGLFont->listBase, scene->GetOgl()->GetFont()->listBase);
    EXPECT_EQ(LiveLists(), 2 * 256);
}

// A trace light rides a camera of one scene and lights every scene: deleting that scene
// unhooks it (it stays where the camera last put it), and the other scenes draw on.
TEST_F(SceneResources, DeletingASceneUnhooksTheLightsRidingItsCameras)
{
    scene.reset();
    KytScenes scenes(root, nullptr);
    KytScene* main = scenes.GetTopScene(false);
    ASSERT_TRUE(main->Create(NewOgl(48, 48), 48, 48));
    KytScene* side = scenes.AddScene("side");
    ASSERT_TRUE(side->Create(NewOgl(48, 48), 48, 48));
    auto* sideCamera = new KytTraceCamera(parts.a, WqVector3D(0, 0, -1), WqVector3D(0, 0, 5),
                                          WqVector3D(0, 1, 0), 5);
    auto* mainCamera = new KytTraceCamera(parts.b, WqVector3D(0, 0, -1), WqVector3D(0, 0, 5),
                                          WqVector3D(0, 1, 0), 5);
    ASSERT_TRUE(side->AddCamera(sideCamera));
    ASSERT_TRUE(main->AddCamera(mainCamera));
    auto* riding = new KytTraceLight(sideCamera, "riding");
    auto* staying = new KytTraceLight(mainCamera, "staying");
    scenes.AttachLight(riding, false);
    scenes.AttachLight(staying, false);
    scenes.Draw(false);
    const std::vector<float> last(riding->GetPosition(), riding->GetPosition() + 3);
    ASSERT_TRUE(scenes.DeleteScene(side));
    scenes.Draw(false);
    scenes.ReDraw(false);
    EXPECT_EQ(riding->GetTraceCamera(), nullptr);
    EXPECT_EQ(std::vector<float>(riding->GetPosition(), riding->GetPosition() + 3), last);
    EXPECT_EQ(staying->GetTraceCamera(), mainCamera);
    EXPECT_TRUE(riding->IsEnabled());
}

// A view whose context went (Destroy) is given every overlay kind and drawn by a host that made
// another view's context current: nothing is made in that other context; the objects are made
// at the view's next making.
TEST_F(SceneResources, ObjectsGivenToADestroyedViewMakeNothingInAnotherContext)
{
    ContentsScene other(root, "other");
    ASSERT_TRUE(other.Create(NewOgl(width, height), width, height));
    other.Destroy();
    scene->MakeCurrentForTest();
    Frame();
    const int lists = LiveLists();
    const int quadrics = LiveQuadrics();
    for (const Kind& kind : Kinds())
        File(other, kind.make(parts), kind);
    other.Draw(false);
    scene->MakeCurrentForTest();
    EXPECT_EQ(LiveLists(), lists);
    EXPECT_EQ(LiveQuadrics(), quadrics);
    ASSERT_TRUE(other.Create(NewOgl(width, height), width, height));
    other.Draw(true);
    scene->MakeCurrentForTest();
    EXPECT_EQ(LiveLists(), lists);
}

} // namespace
} // namespace scene_test
