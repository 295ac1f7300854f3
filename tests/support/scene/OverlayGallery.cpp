/*
 * Builds a catalogue of labelled overlay samples for scene tests: the constructor fills rows with
 * a label and a lambda that allocates one Aux object, configures it from named links of the model
 * and returns it. Find picks a row by label, FileRows makes and files many rows into a KytScene,
 * and File and Remove route an object to the scene list that matches its dynamic type. Several
 * makers change global drawing settings or append to member containers whose elements the objects
 * point at, so the order rows are made matters and the gallery must outlive what it made.
 */
#include "tests/support/scene/OverlayGallery.h"

#include "platform/kernel/KytEnv.h"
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
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"

namespace scene_test {

// Only stores the model, root and scene; no maker runs here, so links are resolved each time a
// row's lambda is called, not when the gallery is built.
OverlayGallery::OverlayGallery(const KytModel& machine, KytLink* top, KytScene* shown)
    : model(machine), root(top), view(shown)
{
    // FileRows visits rows in this order. Find returns the first row whose label matches, so a
    // repeated label would hide every later row.
    rows = {
        {"AuxLine", [this]() -> KytAuxContents* {
             return new AuxLine(id++, L("lamp")->mech.vPos,
                                L("shaftB")->mech.GetAbsPos({0, 0, 60}));
         }},
        {"AuxLineStrip", [this]() -> KytAuxContents* {
             // A closed square, 100 units a side at z = 12: the fifth vertex repeats the first.
             const WqVector3D strip[5] = {
                 {-50, -50, 12}, {50, -50, 12}, {50, 50, 12}, {-50, 50, 12}, {-50, -50, 12}};
             auto* o = new AuxLineStrip(id++);
             // The count 5 must match the length of strip.
             o->SetData(5, strip, nullptr);
             return o;
         }},
        {"AuxCircle", [this]() -> KytAuxContents* {
             auto* o = new AuxCircle(id++);
             KytLink* s = L("shaftA");
             // Centre and rim point are given in shaftA's local frame (the rim point lies 20 units
             // along local X from the centre), with +Z as the normal.
             o->SetData(s->mech.GetAbsPos({0, 0, 60}), {0, 0, 1},
                        s->mech.GetAbsPos({20, 0, 60}), nullptr);
             return o;
         }},
        {"AuxDitch", [this]() -> KytAuxContents* {
             auto* o = new AuxDitch(id++);
             o->SetData({60, -90, 12}, {90, -60, 12}, {60, -60, 40});
             return o;
         }},
        {"AuxPoint", [this]() -> KytAuxContents* {
             return new AuxPoint(id++, {-90, -90, 20});
         }},
        {"AuxTriangle", [this]() -> KytAuxContents* {
             auto* o = new AuxTriangle(id++);
             // Vertices are written only if CreateData succeeds; the half-transparent orange
             // colour is set either way.
             if (o->CreateData(1)) {
                 const WqVector3D v[3] = {{-100, 70, 60}, {-40, 70, 60}, {-70, 110, 90}};
                 o->SetVertex(0, v);
             }
             o->SetColor(1.0f, 0.5f, 0.0f, 0.5f);
             return o;
         }},
        {"AuxSphere", [this]() -> KytAuxContents* {
             // Clearing sphereStack first keeps repeated makes from piling up links; the sphere
             // keeps a pointer to this member, not a copy.
             sphereStack.RemoveAll();
             sphereStack.Append(L("lamp"));
             auto* o = new AuxSphere(id++);
             o->Stack = &sphereStack;
             return o;
         }},
        {"AuxManip, moving", [this]() -> KytAuxContents* {
             // The mode is written to KytEnv rather than to the object, so it stays at whatever
             // value the most recently made manip row set.
             KytEnv::nManipMode = 0;
             handles.RemoveAll();
             for (const char* n : {"gearbox", "hinge", "slider"})
                 handles.Append(L(n));
             // Moving, turning and simple rows each use their own list, but making the same row
             // again clears the list an earlier object still points at.
             return new AuxManip(id++, &handles);
         }},
        {"AuxManip, turning", [this]() -> KytAuxContents* {
             KytEnv::nManipMode = 1;
             turning.RemoveAll();
             for (const char* n : {"gearbox", "hinge", "slider"})
                 turning.Append(L(n));
             return new AuxManip(id++, &turning);
         }},
        {"AuxManip, simple", [this]() -> KytAuxContents* {
             KytEnv::nManipMode = 0;
             one.RemoveAll();
             one.Append(L("shaftA"));
             auto* o = new AuxManip(id++, &one);
             o->Simple(true);
             return o;
         }},
        {"AuxJoint", [this]() -> KytAuxContents* {
             auto* o = new AuxJoint(id++);
             o->Push(L("hinge"), true);
             o->Push(L("slider"), true);
             // Both links are pushed as active, then hinge is switched off, leaving only slider
             // active.
             o->SetActive(L("hinge"), false);
             return o;
         }},
        {"AuxDirect", [this]() -> KytAuxContents* {
             auto* o = new AuxDirect(id++);
             KytLink* t = L("tilted");
             o->SetLink(t);
             // The point sits 30 units above tilted's position along world +Z, not along the
             // link's own axes.
             o->SetPoint(t->mech.vPos + WqVector3D(0, 0, 30));
             o->SetUp({0, 0, 1});
             return o;
         }},
        {"AuxSysCoord", [this]() -> KytAuxContents* { return new AuxSysCoord(id++); }},
        {"AuxCOM", [this]() -> KytAuxContents* {
             // SetShow is called on the class rather than the object, so the setting stays on
             // after this row.
             AuxCOM::SetShow(true);
             return new AuxCOM(id++, L("nohandle"));
         }},
        {"AuxCOM2", [this]() -> KytAuxContents* {
             return new AuxCOM2(id++, {100, -100, 40});
         }},
        {"AuxGlobalPlane, anti-aliased grid", [this]() -> KytAuxContents* {
             // Grid drawing and line anti-aliasing are set through the class, so both stay on for
             // every later row and test.
             AuxGlobalPlane::SetDrawGrid(true);
             KytOgl::bLineAntiAlias = true;
             return new AuxGlobalPlane(id++);
         }},
        {"AuxConfirmBox", [this]() -> KytAuxContents* {
             // boxes and boxes2 are separate so the two box variants do not share or clear each
             // other's link list.
             boxes.RemoveAll();
             boxes.Append(L("housing"));
             boxes.Append(L("gearbox"));
             return new AuxConfirmBox(id++, &boxes);
         }},
        {"AuxConfirmBox2", [this]() -> KytAuxContents* {
             boxes2.RemoveAll();
             boxes2.Append(L("housing"));
             boxes2.Append(L("gearbox"));
             return new AuxConfirmBox2(id++, &boxes2);
         }},
        {"AuxRuler", [this]() -> KytAuxContents* { return new AuxRuler(id++); }},
        {"AuxAreaCRT, faces", [this]() -> KytAuxContents* {
             auto* o = new AuxAreaCRT(id++, L("screen"));
             // Opposite corners of a 50 by 36 rectangle at y = 1; the two AreaCRT rows differ only
             // in the mode passed below.
             const float p1[3] = {-25, 1, -18}, p2[3] = {25, 1, 18};
             o->SetPoints(p1, p2, true);
             o->ChangeMode(0);
             o->ChangeAngleDepth(100, 80, 120);
             // MakeDisp runs last so it sees the points, mode and angle and depth values set
             // above.
             o->MakeDisp();
             return o;
         }},
        {"AuxAreaCRT, tilted sides", [this]() -> KytAuxContents* {
             auto* o = new AuxAreaCRT(id++, L("screen"));
             const float p1[3] = {-25, 1, -18}, p2[3] = {25, 1, 18};
             o->SetPoints(p1, p2, true);
             o->ChangeMode(1);
             o->ChangeAngleDepth(100, 80, 120);
             o->MakeDisp();
             return o;
         }},
        {"AuxSectMeasure, length", [this]() -> KytAuxContents* {
             auto* o = new AuxSectMeasure(id++);
             // Two endpoints 80 units apart along X at z = 12; point drawing is turned on only for
             // this variant.
             o->Create(view, {-40, -40, 12}, {40, -40, 12}, false);
             o->EnablePointDraw(true);
             return o;
         }},
        {"AuxSectMeasure, radius", [this]() -> KytAuxContents* {
             auto* o = new AuxSectMeasure(id++);
             // The first point (8, 0, 12) lies 8 units from the centre (0, 0, 12), matching the
             // radius argument 8.
             o->Create(view, {8, 0, 12}, 8, {0, 0, 12}, true);
             return o;
         }},
        {"AuxSectMeasure, legs", [this]() -> KytAuxContents* {
             auto* o = new AuxSectMeasure(id++);
             // The overload with just two points; (20, 20) to (40, 40) gives legs of 20 along both
             // X and Y.
             o->Create(view, {20, 20, 12}, {40, 40, 12});
             return o;
         }},
        {"AuxAnnotate", [this]() -> KytAuxContents* {
             // Each make adds a new record and the overlay keeps a pointer to it through pData, so
             // records must not be cleared while it lives.
             records.emplace_back();
             KytAnnotateData& r = records.back();
             r.ulKey = 1;
             r.title = "Plate: deburr";
             r.vAnchor = WqVector3D(50, -50, 10);
             r.vBalloonOffset = WqVector3D(40, -60, 80);
             r.nLineStyle = 2;
             r.textColor = r.lineColor = RGB(200, 0, 0);
             // A fixed 12 is passed here instead of id++, as are the other fixed numbers in later
             // rows.
             auto* o = new AuxAnnotate(12, L("plate"));
             o->pData = &r;
             return o;
         }},
        {"AuxDRAnnotate", [this]() -> KytAuxContents* {
             drRecords.emplace_back();
             KytDRAnnotateData& r = drRecords.back();
             r.ulKey = 2;
             r.uBalloon = 1;
             r.title = "Review";
             r.nLineStyle = 4;
             r.vBalloonOffset = WqVector3D(-30, -40, 60);
             // Uses the class's own ID constant; the balloon is drawn because bDrawBalloon is set
             // below.
             auto* o = new AuxDRAnnotate(AuxDRAnnotate::ID, L("gearbox"));
             o->pDRData = &r;
             o->bDrawBalloon = true;
             return o;
         }},
        {"AuxDatumChildName", [this]() -> KytAuxContents* {
             return new AuxDatumChildName(30, L("datum"));
         }},
        {"AuxHumanPointer", [this]() -> KytAuxContents* {
             // who is a member passed as it stands when the row is made.
             return new AuxHumanPointer(50, L("human"), who);
         }},
        {"AuxProcessAnno", [this]() -> KytAuxContents* {
             records.emplace_back();
             KytAnnotateData& r = records.back();
             r.ulKey = 3;
             r.title = "Weld";
             r.nLineStyle = 3;
             WqVector3D target(-60, 40, 40), balloon(-120, 80, 120);
             // Target and balloon are given directly rather than through the record, which only
             // carries key, title and line style.
             auto* o = new AuxProcessAnno(60, L("housing"), &r, target, balloon);
             o->bDrawBalloon = true;
             return o;
         }},
        {"AuxJointConnect", [this]() -> KytAuxContents* {
             auto* o = new AuxJointConnect(7);
             // pin and line are members passed by address; only the first target passes the extra
             // true flag.
             o->AddTarget(L("plate"), L("gearbox"), &pin, true);
             o->AddTarget(L("plate"), L("housing"), &line);
             return o;
         }},
        {"AuxDimension, length", [this]() -> KytAuxContents* {
             measures.emplace_back();
             CMeasureData& m = measures.back();
             // The two dimension rows share the same end links, point type 4 and second position,
             // and differ in MeasureType, the normal on the first end, the label offset and the
             // review comment.
             m.MeasureType = 1;
             m.PointType[0] = m.PointType[1] = 4;
             m.PointLink[0] = L("plate");
             m.PointLink[1] = L("housing");
             m.Position[1] = WqVector3D(10, 0, 10);
             m.LabelShown = true;
             auto* o = new AuxDimension(7, &m);
             o->vLabelOffset = WqVector3D(0, 0, 30);
             return o;
         }},
        {"AuxDimension, review height", [this]() -> KytAuxContents* {
             measures.emplace_back();
             CMeasureData& m = measures.back();
             m.MeasureType = 0;
             m.PointType[0] = m.PointType[1] = 4;
             m.PointLink[0] = L("plate");
             m.PointLink[1] = L("housing");
             m.Normal[0] = WqVector3D(0, 0, 1);
             m.Position[1] = WqVector3D(10, 0, 10);
             m.LabelShown = true;
             auto* o = new AuxDimension(AuxDimension::ID, &m);
             o->vLabelOffset = WqVector3D(20, 0, 30);
             o->SetDRComment("check");
             return o;
         }},
        {"AuxMeasure2Point", [this]() -> KytAuxContents* {
             WqVector3D p0(-20, -20, 5), p1(10, 5, 8);
             // The next row leaves out SetPair to show the object holding only its first point.
             auto* o = new AuxMeasure2Point(7, L("plate"), p0, nullptr, nullptr);
             o->SetPair(L("housing"), p1, nullptr, nullptr);
             return o;
         }},
        {"AuxMeasure2Point, first point only", [this]() -> KytAuxContents* {
             WqVector3D p0(-20, -20, 5);
             return new AuxMeasure2Point(7, L("plate"), p0, nullptr, nullptr);
         }},
        {"AuxMeasureDatumPoint", [this]() -> KytAuxContents* {
             WqVector3D d0(0, 0, 0), d1(25, 35, 5);
             auto* o = new AuxMeasureDatumPoint(7, L("housing"), d0);
             o->SetPair(L("plate"), d1);
             return o;
         }},
        {"AuxDRArrow", [this]() -> KytAuxContents* {
             arrows.emplace_back();
             KytDRArrowData& r = arrows.back();
             r.ulKey = 4;
             r.vStart = WqVector3D(-42, 20, 30);
             r.vEnd = WqVector3D(-20, 8, 16);
             r.nHeadPlace = 2;
             r.nLineWidth = 3;
             r.nLineStyle = 2;
             // The arrow data is attached to housing before the overlay that reads it through
             // pDRData is built.
             KYT_AttachDRArrow(L("housing"), &r);
             auto* o = new AuxDRArrow(AuxDRArrow::ID, L("housing"));
             o->pDRData = &r;
             return o;
         }},
        {"AuxDRPartsConnect", [this]() -> KytAuxContents* {
             paths.emplace_back();
             KytDRPartsConnectData& r = paths.back();
             r.ulKey = 5;
             r.nLineStyle = 1;
             // The reference placement is taken while the slider is still unmoved, and only then
             // is it shifted by (20, 0, 10); each make shifts it again, so the offset grows with
             // repeated calls.
             KYT_SetReferencePlacement(root);
             L("slider")->mech.vPos = L("slider")->mech.vPos + WqVector3D(20, 0, 10);
             KYT_AttachDRPartsConnect(L("slider"), &r);
             auto* o = new AuxDRPartsConnect(AuxDRPartsConnect::ID, L("slider"));
             o->pDRData = &r;
             return o;
         }},
    };
}

// Builds a throwaway gallery with an empty model and null root and scene just to read labels; this
// works because the constructor runs no makers.
std::vector<std::string> OverlayGallery::Names()
{
    static const KytModel none;
    std::vector<std::string> names;
    const OverlayGallery gallery(none, nullptr, nullptr);
    for (const Row& row : gallery.Rows())
        names.push_back(row.what);
    return names;
}

// Linear scan from the start; returns nullptr when no label matches.
const OverlayGallery::Row* OverlayGallery::Find(const std::string& what) const
{
    for (const Row& row : rows)
        if (what == row.what)
            return &row;
    return nullptr;
}

// The DR annotation test comes before the plain annotation test, so an object that passes both
// goes through the first branch; anything not matched falls through to the generic aux list.
void OverlayGallery::File(KytScene& view, KytAuxContents* obj)
{
    if (auto* dr = dynamic_cast<AuxDRAnnotate*>(obj))
        view.AddAnnotation(dr, AUX_STAGE_SECOND);
    else if (auto* annotation = dynamic_cast<AuxAnnotate*>(obj))
        view.AddAnnotation(annotation, AUX_STAGE_SECOND);
    else if (auto* arrow = dynamic_cast<AuxDRArrow*>(obj))
        view.AddDRArrow(arrow);
    else if (auto* path = dynamic_cast<AuxDRPartsConnect*>(obj))
        view.AddPartsConnect(path);
    else
        view.AddAuxContents(obj, AUX_STAGE_SECOND);
    // Fitting runs after filing, using the scene's current viewport.
    obj->FitView(view.GetViewPort());
}

// An empty keep files every row; each filed row runs its maker, so a new object is allocated on
// every call.
void OverlayGallery::FileRows(KytScene& view, const std::function<bool(const Row&)>& keep)
{
    for (const Row& row : rows)
        if (!keep || keep(row))
            File(view, row.make());
}

// Checks types in the same order as File so an object is removed from the list it was added to;
// returns the scene's result.
bool OverlayGallery::Remove(KytScene& view, KytAuxContents* obj)
{
    if (auto* dr = dynamic_cast<AuxDRAnnotate*>(obj))
        return view.RemoveAnnotation(dr);
    if (auto* annotation = dynamic_cast<AuxAnnotate*>(obj))
        return view.RemoveAnnotation(annotation);
    if (auto* arrow = dynamic_cast<AuxDRArrow*>(obj))
        return view.RemoveDRArrow(arrow);
    if (auto* path = dynamic_cast<AuxDRPartsConnect*>(obj))
        return view.RemoveDRPartsConnect(path);
    return view.RemoveAuxContents(obj);
}

}  // namespace scene_test
