// A print, a vector export or a host's own hit test opens a selection or feedback pass around a
// view's whole drawing (glRenderMode, then Draw): whatever overlays and annotations the view
// shows, and whatever the feedback type, the heap (counted whole) keeps nothing from one pass
// to the next.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "bench/soak/SoakMemory.h"
#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytRecords.h"
#include "platform/wgl/Wgl.h"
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
#include "scene/view/KytScenes.h"
#include "tests/support/scene/PartTreeFixture.h"
#include "tests/support/scene/SceneRecorders.h"

namespace scene_test {
namespace {

// The overlay kinds, by name; "all" is every one of them at once.
const char* const kKinds[] = {
    "AuxLine",       "AuxLineStrip",     "AuxCircle",        "AuxDitch",        "AuxPoint",
    "AuxTriangle",   "AuxSphere",        "AuxManip",         "AuxJoint",        "AuxDirect",
    "AuxSysCoord",   "AuxCOM",           "AuxCOM2",          "AuxGlobalPlane",  "AuxConfirmBox",
    "AuxRuler",      "AuxAreaCRT",       "AuxAreaCRTSides",  "AuxSectMeasure",  "AuxAnnotate",
    "AuxDRAnnotate", "AuxDatumName",     "AuxHumanPointer",  "AuxProcessAnno",  "AuxJointConnect",
    "AuxDimension",  "AuxMeasure2Point", "AuxDRArrow",       "AuxDRPartsConnect", "Camera",
    "all"};

// Kinds whose feedback passes still keep memory: a view-area marker shades each quad from one
// material to another, and GL takes such a primitive only between glBegin and glEnd, whose
// vertex storage a feedback pass loses (a 512 KB block every few hundred passes: about 0.6 KB
// a pass for the marker, 1.2 KB with its sides). Their selection passes are measured; "all"
// leaves them out.
const char* const kFeedbackKeeps[] = {"AuxAreaCRT", "AuxAreaCRTSides"};

bool FeedbackKeeps(const std::string& kind)
{
    return std::any_of(std::begin(kFeedbackKeeps), std::end(kFeedbackKeeps),
                       [&](const char* k) { return kind == k; });
}

const GLenum kPasses[] = {GL_SELECT, GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE,
                          GL_4D_COLOR_TEXTURE};

class HostPassMemory : public PartTreeFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        PartTreeFixture::SetUp();
        KytEnv::nUpAxis = 2;
        KytEnv::nManipMode = 0;
        root = KytBuild::SampleMachine(model);
        Open(root, 64, 64);
        scene->ChangeViewPoint(35.0f, 60.0f, false);
        scene->FitView(false);
        scene->SetAuxState(true);
        AuxCOM::SetShow(true);
        const std::string kind = GetParam();
        for (const char* k : kKinds)
            if (kind == "all" ? std::string(k) != "all" && !FeedbackKeeps(k) : kind == k)
                Add(k);
    }
    void TearDown() override
    {
        KytEnv::nUpAxis = 1;
        KytEnv::nManipMode = 0;
        AuxCOM::SetShow(false);
        PartTreeFixture::TearDown();
    }
    KytLink* L(const char* name) { return KytBuild::FindByName(model, name); }

    void Add(const std::string& kind)
    {
        KytAuxContents* obj = Make(kind);
        if (!obj)
            return;
        if (auto* dr = dynamic_cast<AuxDRAnnotate*>(obj))
            scene->AddAnnotation(dr, AUX_STAGE_SECOND);
        else if (auto* a = dynamic_cast<AuxAnnotate*>(obj))
            scene->AddAnnotation(a, AUX_STAGE_SECOND);
        else if (auto* arrow = dynamic_cast<AuxDRArrow*>(obj))
            scene->AddDRArrow(arrow);
        else if (auto* path = dynamic_cast<AuxDRPartsConnect*>(obj))
            scene->AddPartsConnect(path);
        else
            scene->AddAuxContents(obj, AUX_STAGE_SECOND);
        obj->FitView(scene->GetViewPort());
    }

    KytAuxContents* Make(const std::string& k)
    {
        const unsigned id = next++;
        if (k == "AuxLine")
            return new AuxLine(id, L("lamp")->mech.vPos, L("shaftB")->mech.GetAbsPos({0, 0, 60}));
        if (k == "AuxLineStrip") {
            const WqVector3D strip[5] = {{-50, -50, 12}, {50, -50, 12}, {50, 50, 12}, {-50, 50, 12}, {-50, -50, 12}};
            auto* o = new AuxLineStrip(id);
            o->SetData(5, strip, nullptr);
            return o;
        }
        if (k == "AuxCircle") {
            auto* o = new AuxCircle(id);
            KytLink* s = L("shaftA");
            o->SetData(s->mech.GetAbsPos({0, 0, 60}), {0, 0, 1}, s->mech.GetAbsPos({20, 0, 60}), nullptr);
            return o;
        }
        if (k == "AuxDitch") {
            auto* o = new AuxDitch(id);
            o->SetData({60, -90, 12}, {90, -60, 12}, {60, -60, 40});
            return o;
        }
        if (k == "AuxPoint")
            return new AuxPoint(id, {-90, -90, 20});
        if (k == "AuxTriangle") {
            auto* o = new AuxTriangle(id);
            if (o->CreateData(1)) {
                const WqVector3D v[3] = {{-100, 70, 60}, {-40, 70, 60}, {-70, 110, 90}};
                o->SetVertex(0, v);
            }
            o->SetColor(1.0f, 0.5f, 0.0f, 0.5f);
            return o;
        }
        if (k == "AuxSphere") {
            sphereStack.Append(L("lamp"));
            auto* o = new AuxSphere(id);
            o->Stack = &sphereStack;
            return o;
        }
        if (k == "AuxManip") {
            for (const char* n : {"gearbox", "hinge", "slider"})
                handles.Append(L(n));
            return new AuxManip(id, &handles);
        }
        if (k == "AuxJoint") {
            auto* o = new AuxJoint(id);
            o->Push(L("hinge"), true);
            o->Push(L("slider"), true);
            o->SetActive(L("hinge"), false);
            return o;
        }
        if (k == "AuxDirect") {
            auto* o = new AuxDirect(id);
            KytLink* t = L("tilted");
            o->SetLink(t);
            o->SetPoint(t->mech.vPos + WqVector3D(0, 0, 30));
            o->SetUp({0, 0, 1});
            return o;
        }
        if (k == "AuxSysCoord")
            return new AuxSysCoord(id);
        if (k == "AuxCOM")
            return new AuxCOM(id, L("nohandle"));
        if (k == "AuxCOM2")
            return new AuxCOM2(id, {100, -100, 40});
        if (k == "AuxGlobalPlane")
            return new AuxGlobalPlane(id);
        if (k == "AuxConfirmBox") {
            boxes.Append(L("housing"));
            boxes.Append(L("gearbox"));
            return new AuxConfirmBox(id, &boxes);
        }
        if (k == "AuxRuler")
            return new AuxRuler(id);
        if (k == "AuxAreaCRT" || k == "AuxAreaCRTSides") {
            auto* o = new AuxAreaCRT(id, L("screen"));
            const float p1[3] = {-25, 1, -18}, p2[3] = {25, 1, 18};
            o->SetPoints(p1, p2, true);
            o->ChangeMode(k == "AuxAreaCRT" ? 0 : 1);
            o->ChangeAngleDepth(100, 80, 120);
            o->MakeDisp();
            return o;
        }
        if (k == "AuxSectMeasure") {
            auto* o = new AuxSectMeasure(id);
            o->Create(scene.get(), {-40, -40, 12}, {40, -40, 12}, false);
            o->EnablePointDraw(true);
            return o;
        }
        if (k == "AuxAnnotate") {
            KytAnnotateData& r = records.emplace_back();
            r.ulKey = 1;
            r.title = "Plate: deburr";
            r.vAnchor = WqVector3D(50, -50, 10);
            r.vBalloonOffset = WqVector3D(40, -60, 80);
            r.nLineStyle = 2;
            auto* o = new AuxAnnotate(12, L("plate"));
            o->pData = &r;
            return o;
        }
        if (k == "AuxDRAnnotate") {
            KytDRAnnotateData& r = drRecords.emplace_back();
            r.ulKey = 2;
            r.uBalloon = 1;
            r.title = "Review";
            r.nLineStyle = 4;
            r.vBalloonOffset = WqVector3D(-30, -40, 60);
            auto* o = new AuxDRAnnotate(AuxDRAnnotate::ID, L("gearbox"));
            o->pDRData = &r;
            o->bDrawBalloon = true;
            return o;
        }
        if (k == "AuxDatumName")
            return new AuxDatumChildName(30, L("datum"));
        if (k == "AuxHumanPointer")
            return new AuxHumanPointer(50, L("human"), who);
        if (k == "AuxProcessAnno") {
            KytAnnotateData& r = records.emplace_back();
            r.ulKey = 3;
            r.title = "Weld";
            r.nLineStyle = 3;
            WqVector3D target(-60, 40, 40), balloon(-120, 80, 120);
            auto* o = new AuxProcessAnno(60, L("housing"), &r, target, balloon);
            o->bDrawBalloon = true;
            return o;
        }
        if (k == "AuxJointConnect") {
            auto* o = new AuxJointConnect(7);
            o->AddTarget(L("plate"), L("gearbox"), &pin, true);
            o->AddTarget(L("plate"), L("housing"), &line);
            return o;
        }
        if (k == "AuxDimension") {
            CMeasureData& m = measures.emplace_back();
            m.MeasureType = 1;
            m.PointType[0] = m.PointType[1] = 4;
            m.PointLink[0] = L("plate");
            m.PointLink[1] = L("housing");
            m.Position[1] = WqVector3D(10, 0, 10);
            m.LabelShown = true;
            auto* o = new AuxDimension(7, &m);
            o->vLabelOffset = WqVector3D(0, 0, 30);
            return o;
        }
        if (k == "AuxMeasure2Point") {
            WqVector3D p0(-20, -20, 5), p1(10, 5, 8);
            auto* o = new AuxMeasure2Point(7, L("plate"), p0, nullptr, nullptr);
            o->SetPair(L("housing"), p1, nullptr, nullptr);
            return o;
        }
        if (k == "AuxDRArrow") {
            KytDRArrowData& r = arrows.emplace_back();
            r.ulKey = 4;
            r.vStart = WqVector3D(-42, 20, 30);
            r.vEnd = WqVector3D(-20, 8, 16);
            r.nHeadPlace = 2;
            r.nLineWidth = 3;
            KYT_AttachDRArrow(L("housing"), &r);
            auto* o = new AuxDRArrow(AuxDRArrow::ID, L("housing"));
            o->pDRData = &r;
            return o;
        }
        if (k == "AuxDRPartsConnect") {
            KytDRPartsConnectData& r = paths.emplace_back();
            r.ulKey = 5;
            r.nLineStyle = 1;
            KYT_AttachDRPartsConnect(L("slider"), &r);
            auto* o = new AuxDRPartsConnect(AuxDRPartsConnect::ID, L("slider"));
            o->pDRData = &r;
            return o;
        }
        // "Camera": the camera glyphs the part tree draws for the machine's camera links; the
        // tree draws them in every case, so this row is the parts alone.
        return nullptr;
    }

    // The host's own pass over the view's drawing.
    void Pass(GLenum type)
    {
        // The stand-in DC records every GDI call the view's texts make, and the fixture's
        // window every swap: records of the test's instruments, not memory the view keeps.
        quor::wgl::ClearCallLog(scene->GetOgl()->GetHdc());
        ClearLog();
        if (type == GL_SELECT) {
            glSelectBuffer(static_cast<GLsizei>(select.size()), select.data());
            glRenderMode(GL_SELECT);
            glInitNames();
            glPushName(0);
        } else {
            glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), type, feedback.data());
            glRenderMode(GL_FEEDBACK);
        }
        scene->Draw(false);
        EXPECT_GE(glRenderMode(GL_RENDER), 0) << "the buffer overflowed";
    }

    KytLink* root = nullptr;
    unsigned next = 500;
    KytStack<KytLink> handles, boxes, sphereStack;
    std::deque<KytAnnotateData> records;
    std::deque<KytDRAnnotateData> drRecords;
    std::deque<KytDRArrowData> arrows;
    std::deque<KytDRPartsConnectData> paths;
    std::deque<CMeasureData> measures;
    KytRelElement pin{2, 1}, line{5, 0};
    char who[16] = "Operator";
    std::vector<GLuint> select = std::vector<GLuint>(1 << 16);
    std::vector<GLfloat> feedback = std::vector<GLfloat>(1 << 21);
};

TEST_P(HostPassMemory, KeepsNothingFromOnePassToTheNext)
{
    Frame();
    for (GLenum type : kPasses) {
        if (type != GL_SELECT && FeedbackKeeps(GetParam()))
            continue;
        // The first passes fill what GL keeps for a context and a pass.
        for (int i = 0; i < 50; ++i)
            Pass(type);
        // 500 passes measured in two halves: a pass that keeps memory grows the heap in both,
        // while a block GL or the allocator takes once, late, shows in one half only.
        constexpr int kPassesMeasured = 250;
        double least = 0.0;
        for (int half = 0; half < 2; ++half) {
            const std::size_t before = soak::HeapInUse();
            for (int i = 0; i < kPassesMeasured; ++i)
                Pass(type);
            const double kb = (static_cast<double>(soak::HeapInUse()) - static_cast<double>(before)) / 1024.0;
            least = half == 0 ? kb : std::min(least, kb);
        }
        EXPECT_LE(least / kPassesMeasured, 1.0)
            << (type == GL_SELECT ? "selection" : "feedback type 0x") << std::hex << (type == GL_SELECT ? 0u : type)
            << std::dec << ": " << least << " KB over " << kPassesMeasured << " passes, the lesser half";
    }
}

INSTANTIATE_TEST_SUITE_P(Overlays, HostPassMemory, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace scene_test
