// A view without a live context (destroyed, or its window closed) is still in the host's hands:
// the list's broadcasts reach it, and the host may pan, zoom, light or redraw it. Whatever it is
// asked, it issues nothing into the context that is current, which belongs to another view.
// Every public member of the views and the list that can reach GL is asked here, for every kind
// of view: scripts/check_gl_paths.sh reads those members from the code and fails on one this
// file never calls.
// The same members are asked of a live view whose cameras the host deleted: each that reads
// the active camera (read from the code as well) answers as a view without one, reading no
// camera that went.
// Oracle: the GL state and picture of a live view outside the list, current while the dead
// view is asked, are the same before and after.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytShape.h"
#include "platform/kernel/KytStack.h"
#include "platform/mfc/Afx.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxSphere.h"
#include "scene/annotation/AuxSysCoord.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytLight.h"
#include "scene/view/KytMultiScene.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytOglMem.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytPreViewScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionConts.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytSingleScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/GlResources.h"
#include "tests/support/scene/SceneFixture.h"

namespace scene_test {
namespace {

namespace wgl = quor::wgl;
// The side of every window, memory bitmap and read-back square here; the screen points 16,16 that
// the paths pass are its centre.
constexpr int kSize = 32;

// What a view's context holds that another view's stray calls would change.
struct GlState {
    // Every queried float, appended in the fixed order Snapshot uses, so two snapshots compare
    // element by element only while that order stays the same.
    std::vector<float> values;
    // RGBA bytes of the kSize by kSize square read from the current framebuffer.
    std::vector<unsigned char> pixels;
    // What LiveLists(256) reports for the current context, compared on its own so a stray list
    // made or freed shows apart from state.
    int lists = 0;
    // Compares all three fields; the test compares them one by one instead, so a failure names
    // which part moved.
    bool operator==(const GlState&) const = default;
};

// Reads whatever context is current, so the caller must make the intended one current first, as
// the test does before each snapshot.
GlState Snapshot()
{
    GlState s;
    auto add = [&](GLenum what, int n) {
        // Sixteen spare floats past n, so a query that writes more values than the n kept cannot
        // run past the buffer; only the first n are appended.
        std::vector<float> v(static_cast<size_t>(n) + 16, 0.0f);
        glGetFloatv(what, v.data());
        s.values.insert(s.values.end(), v.begin(), v.begin() + n);
    };
    add(GL_PROJECTION_MATRIX, 16);
    add(GL_MODELVIEW_MATRIX, 16);
    add(GL_VIEWPORT, 4);
    add(GL_COLOR_CLEAR_VALUE, 4);
    add(GL_LIGHT_MODEL_TWO_SIDE, 1);
    // Two values: the front and back polygon modes.
    add(GL_POLYGON_MODE, 2);
    add(GL_LINE_WIDTH, 1);
    add(GL_MATRIX_MODE, 1);
    add(GL_NAME_STACK_DEPTH, 1);
    add(GL_MODELVIEW_STACK_DEPTH, 1);
    add(GL_PROJECTION_STACK_DEPTH, 1);
    // Each capability adds 1.0 or 0.0, so a clip plane or lighting switched on by a stray call
    // changes the vector.
    for (GLenum cap : {GL_LIGHTING, GL_CULL_FACE, GL_DEPTH_TEST, GL_BLEND, GL_CLIP_PLANE0,
                       GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4})
        s.values.push_back(glIsEnabled(cap) ? 1.0f : 0.0f);
    // Lights 0 to 7, each adding its enabled flag and four 4-float vectors: 17 floats a light, 136
    // in all.
    for (int i = 0; i < 8; ++i) {
        const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
        s.values.push_back(glIsEnabled(light) ? 1.0f : 0.0f);
        for (GLenum what : {GL_POSITION, GL_DIFFUSE, GL_AMBIENT, GL_SPECULAR}) {
            float v[4] = {0, 0, 0, 0};
            glGetLightfv(light, what, v);
            s.values.insert(s.values.end(), v, v + 4);
        }
    }
    // Starts at GL_RENDER; a pick that leaves the selection or feedback mode on in the wrong
    // context shows up here.
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    s.values.push_back(static_cast<float>(mode));
    // 32 by 32 pixels of 4 bytes: 4096 bytes.
    s.pixels.resize(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, s.pixels.data());
    s.lists = LiveLists(256);
    return s;
}

// A window's view destroyed or its window closed; a memory view's bitmap taken out of its
// device context; or a live view whose every camera the host deleted.
enum class Loss { Destroyed, WindowClosed, BitmapTakenOut, CamerasDeleted };
// Every kind of view a host makes.
enum class Kind { Plain, Section, Single, Multi, PreView };

// The list (the dead view first, a live plain view second, two lights in its chain), a view
// outside the list with a light of its own, a part tree.
struct Env {
    // Kept so the path that makes another view of the same kind can call NewView again.
    Kind kind = Kind::Plain;
    // Owns the four-link tree; root is its top, a and b the links numbered 2 and 3.
    KytModel model;
    KytLink* root = nullptr;
    KytLink* a = nullptr;
    KytLink* b = nullptr;
    // The list; reset at tear-down, released and deleted by the path that deletes the list, which
    // runs on an Env of its own.
    std::unique_ptr<KytScenes> scenes;
    // The first view handed to the list, lost by Lose; every path asks it or the list.
    KytScene* dead = nullptr;
    // A plain view added to the list second; the copy path reads from it.
    KytScene* live = nullptr;
    // Owned here and outside the list: its context is the one current while the dead view is
    // asked, and its state is what the snapshots compare.
    std::unique_ptr<KytScene> outside;
    // The light attached to the list in Build; the removal and on/off paths name it.
    KytLight* second = nullptr;
    // The sphere overlay with id 62 on the dead view's second stage; the id-based paths use 62 for
    // it.
    KytAuxContents* overlay = nullptr;
    // The annotation with id 72 on link a; the removal paths and scale-line paths use it.
    AuxAnnotate* balloon = nullptr;
    // Holds link a only; handed to the multi view and to the circumference mode.
    KytStack<KytLink> listed;
    // The memory view's device context, its bitmap and what the bitmap displaced.
    wgl::HDC memDc = nullptr;
    wgl::HBITMAP bitmap = nullptr;
    // What SelectObject returned when the bitmap went in; selecting it back takes the bitmap out.
    wgl::HGDIOBJ previous = nullptr;
};

KytOgl* NewWindowOgl() { return new KytOgl(wgl::CreateStandInWindow(kSize, kSize), 32, 24); }

// Section and plain views show the whole tree, single and preview views link a, the multi view the
// listed stack; Plain falls through to the last line.
KytScene* NewView(Kind kind, Env& e)
{
    switch (kind) {
    case Kind::Section: return new KytSectionScene(e.root, "section");
    case Kind::Single: return new KytSingleScene(e.a, "single");
    case Kind::Multi: return new KytMultiScene(&e.listed);
    case Kind::PreView: return new KytPreViewScene(e.a, "preview");
    case Kind::Plain: break;
    }
    return new KytScene(e.root, "first");
}

// A memory context drawing into a 24-bit bitmap of the view's size.
KytOgl* NewMemoryOgl(Env& e)
{
    // The device context is made first because the DIB section and the selection both need it;
    // memDc non-null later tells TearDownEnv there is GDI to free.
    e.memDc = wgl::CreateCompatibleDC(nullptr);
    wgl::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kSize;
    info.bmiHeader.biHeight = kSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = wgl::BI_RGB;
    void* bits = nullptr;
    e.bitmap = wgl::CreateDIBSection(e.memDc, &info, wgl::DIB_RGB_COLORS, &bits, nullptr, 0);
    // The displaced object is kept so Lose can select it back, leaving the memory view's device
    // context without the bitmap it draws into.
    e.previous = wgl::SelectObject(e.memDc, e.bitmap);
    return new KytOglMem(wgl::CreateStandInWindow(kSize, kSize), e.memDc, 24, 24);
}

// Expects the link to have a shape with a representation; only link a is passed.
const KytTriangle* FirstTriangle(const KytLink* link) { return link->pShape->pRep->GetTriangles(); }

// A path may give the view a camera again (set up again, a camera added): the next is asked of
// a view without one all the same.
void DeleteCameras(KytScene* view)
{
    // Deletes the view port's first camera until none is left, so the loop ends only once
    // GetCameras returns null after the deletes.
    while (KytCamera* camera = view->GetViewPort()->GetCameras())
        delete camera;
}

// Builds the Env in order: tree, views, list, a context for each view, a second light, overlays
// and an annotation on the dead view, then a draw of both; false as soon as any Create fails.
bool Build(Env& e, Kind kind, Loss loss)
{
    e.kind = kind;
    e.root = KytBuild::FourLinkTree(e.model);
    e.a = e.model.FindLink(2);
    e.b = e.model.FindLink(3);
    e.listed.Append(e.a);
    KytScene* first = NewView(kind, e);
    e.scenes = std::make_unique<KytScenes>(e.root, first);
    e.dead = first;
    e.live = e.scenes->AddScene(new KytScene(e.root, "second"));
    e.outside = std::make_unique<KytScene>(e.root, "outside");
    for (KytScene* s : {e.dead, e.live, e.outside.get()}) {
        // Only the dead view, and only for BitmapTakenOut, gets the memory context; every other
        // view draws into a window.
        if (!s->Create(s == e.dead && loss == Loss::BitmapTakenOut ? NewMemoryOgl(e) : NewWindowOgl(),
                       kSize, kSize))
            return false;
        s->FitView(false);
    }
    e.second = new KytLight("second");
    e.scenes->AttachLight(e.second, false);
    e.overlay = new AuxSphere(62);
    e.dead->AddAuxContents(e.overlay, AUX_STAGE_SECOND);
    e.dead->AddAuxContents(new AuxSysCoord(61), AUX_STAGE_FIRST);
    e.balloon = new AuxAnnotate(72, e.a);
    e.dead->AddAnnotation(e.balloon, AUX_STAGE_SECOND);
    // Drawing the list before the loss gives the dead view display lists and state that later
    // paths could try to reach.
    e.scenes->Draw(false);
    e.outside->Draw(true);
    return true;
}

// Called once per Env, after Build; CamerasDeleted keeps the context live and takes away the
// cameras instead.
void Lose(Env& e, Loss loss)
{
    switch (loss) {
    case Loss::Destroyed: e.dead->Destroy(); break;
    // Closes the window under the view without telling the view, so the view still holds its
    // context object.
    case Loss::WindowClosed: wgl::DestroyWindow(e.dead->GetOgl()->GetHwnd()); break;
    case Loss::BitmapTakenOut: wgl::SelectObject(e.memDc, e.previous); break;
    case Loss::CamerasDeleted: DeleteCameras(e.dead); break;
    }
}

// One public member or group of members asked of the dead view or its list.
struct Path {
    const char* name;
    std::function<void(Env&)> run;
    // The path takes away what the list was built with (a light, an object, the view): it
    // runs on a list of its own. The others share one list per kind of view and loss.
    bool fresh = false;
};

std::vector<Path> Paths()
{
    // Captured by copy into the lambdas; within each lambda they are const, hence the local copies
    // where a call takes a vector to change.
    const WqVector3D p(1, 0, 0), q(0, 1, 0), axis(0, 0, 1);
    return {
        {"draw, the caller having made it current", [](Env& e) { e.dead->Draw(false); }},
        {"draw", [](Env& e) { e.dead->Draw(true); }},
        {"redraw", [](Env& e) { e.dead->ReDraw(); }},
        {"pan", [](Env& e) { e.dead->Panning(5, 5, true); }},
        {"pan to a point", [p](Env& e) { e.dead->Panning(p, true); }},
        {"slide", [](Env& e) { e.dead->SlideViewPoint(2, 2, true); }},
        {"rotate", [](Env& e) { e.dead->MoveViewPoint(3, 1, true); }},
        {"rotate by angles", [](Env& e) { e.dead->MoveViewPoint(5.0f, 5.0f, true); }},
        {"view point", [](Env& e) { e.dead->ChangeViewPoint(30.0f, 20.0f, true); }},
        {"view point and look-at", [p](Env& e) {
             // A modifiable copy, since the captured p is const inside the lambda.
             WqVector3D at = p;
             e.dead->ChangeViewPoint(30.0f, 20.0f, at, true);
         }},
        {"view direction", [q](Env& e) {
             WqVector3D d = q;
             e.dead->ChangeViewPoint(d, true);
         }},
        {"view angles", [](Env& e) { e.dead->ChangeViewAngle(30.0f, 20.0f); }},
        {"zoom", [](Env& e) { e.dead->Zoom(1.2f, false); }},
        {"zoom, made current", [](Env& e) { e.dead->Zoom(1.2f, true); }},
        {"continuous zoom", [](Env& e) {
             // Asked both without and with making the view current, covering the two branches the
             // flag chooses.
             e.dead->ZoomContinue(1.2f, false);
             e.dead->ZoomContinue(1.2f, true);
         }},
        {"area zoom", [](Env& e) { e.dead->AreaZoom(2, 2, 20, 20); }},
        {"z clip", [](Env& e) { e.dead->SetZClip(0.5, true); }},
        {"z clip reset", [](Env& e) { e.dead->ResetZClip(true); }},
        {"real scale", [](Env& e) { e.dead->SetRealPpm(2.0, 2.0, true); }},
        {"zoom angle", [](Env& e) { e.dead->SetViewAngle(30.0, true); }},
        {"scale", [](Env& e) { e.dead->AddScale(1.1f, true); }},
        {"reset view", [](Env& e) { e.dead->ResetView(true); }},
        {"fit", [](Env& e) { e.dead->FitView(true); }},
        {"resize", [](Env& e) { e.dead->ReSize(20, 20); }},
        {"resize and move", [](Env& e) { e.dead->ReSize(1, 1, 20, 20); }},
        {"initial state", [](Env& e) { e.dead->InitialOgl(); }},
        {"back faces", [](Env& e) { e.dead->SetBackFaceMode(true); }},
        {"clip plane", [](Env& e) {
             // Added and removed in one path, so the shared Env ends with the clip planes it began
             // with.
             e.dead->AddClipPlane(e.a, true);
             e.dead->RemoveClipPlane(e.a, true);
         }},
        {"clip planes cleared", [](Env& e) { e.dead->ClearClipPlanes(true); }},
        {"special clip", [p](Env& e) {
             WqVector3D at = p;
             e.dead->SetSpecialClip(true, &at, true);
         }},
        {"draw type", [](Env& e) { e.dead->SetDrawType(DRAWTYPE_WIRE, true); }},
        {"focus draw type", [](Env& e) { e.dead->ChangeDrawType(DRAWTYPE_WIRE, e.a, nullptr, true); }},
        {"moving view", [](Env& e) {
             // Started and ended together, so no moving state is left for the paths that follow on
             // the shared Env.
             e.dead->StartMovingView(true);
             e.dead->EndMovingView(true, true);
         }},
        {"one-off marks", [p, q, axis](Env& e) {
             e.dead->DrawLineOnce(p, q, true);
             e.dead->DrawPointOnce(p);
             e.dead->DrawCircleOnce(p, q, axis);
         }},
        {"annotation texts", [](Env& e) { e.dead->DrawDependPart(); }},
        {"overlay shown", [](Env& e) { e.dead->ChangeAuxState(62u, false, true); }},
        {"overlays drawn", [](Env& e) {
             // Both stages, since Build put a coordinate overlay on the first and the sphere on
             // the second.
             e.dead->DrawAuxContents(e.dead->GetAuxConts(AUX_STAGE_FIRST));
             e.dead->DrawAuxContents(e.dead->GetAuxConts(AUX_STAGE_SECOND));
         }},
        {"overlays fitted and drawn", [](Env& e) {
             // First stage fitted with true and second with false, so each value of the flag is
             // used.
             e.dead->FitAuxContents(e.dead->GetAuxConts(AUX_STAGE_FIRST), true);
             e.dead->FitAuxContents(e.dead->GetAuxConts(AUX_STAGE_SECOND), false);
         }},
        {"sub-contents shown", [](Env& e) { e.dead->SetSubContsState(0u, false, true); }},
        {"overlay removed", [](Env& e) { e.dead->RemoveAuxContents(e.overlay); }, true},
        {"annotations cleared", [](Env& e) { e.dead->ClearAnnotation(); }, true},
        {"part's objects removed", [](Env& e) { e.dead->RemoveDisplayObject(e.a, false); }, true},
        {"part tree let go", [](Env& e) { e.dead->ClearLinkContents(); }, true},
        {"fly to", [](Env& e) { e.dead->FlyTo(e.a, true); }},
        {"jump", [p](Env& e) {
             WqVector3D at = p;
             e.dead->JumpPoint(at, 1, 1.0);
         }},
        {"shift camera", [q](Env& e) {
             WqVector3D d = q;
             e.dead->ShiftCamera(d, true);
         }},
        {"pick", [](Env& e) {
             // Picks land in a local record; the render mode in the snapshot catches a pick that
             // entered selection in the current context.
             KytPickData pick;
             e.dead->Pick(16, 16, &pick, false, true);
         }},
        {"balloon dragged", [](Env& e) { e.balloon->Dragging(e.dead->GetOgl()); }},
        {"list draw", [](Env& e) { e.scenes->Draw(false); }},
        {"list redraw", [](Env& e) { e.scenes->ReDraw(false); }},
        {"back colour, redrawn", [](Env& e) { e.scenes->ChangeBackColor(0.3f, 0.6f, 0.9f, true); }},
        {"back colour", [](Env& e) { e.scenes->ChangeBackColor(0.3f, 0.6f, 0.9f, false); }},
        {"light attached", [](Env& e) { e.scenes->AttachLight(new KytLight("lamp"), false); }},
        {"light attached, redrawn", [](Env& e) { e.scenes->AttachLight(new KytLight("lamp"), true); }},
        {"light removed", [](Env& e) { e.scenes->RemoveLight(e.second); }, true},
        {"light switched off", [](Env& e) { e.scenes->EnableLight("second", 0, true); }},
        {"light switched on", [](Env& e) { e.scenes->EnableLight("second", 1, true); }},
        {"remade", [](Env& e) { e.scenes->Remake(true); }, true},
        {"list annotation texts", [](Env& e) { e.scenes->DrawDependPart(); }},
        {"random colours", [](Env& e) { e.scenes->ChangeShapeColorRandom(true); }},
        {"initialised", [](Env& e) { e.scenes->Initialize(e.root, true); }, true},
        {"views fitted", [](Env& e) { e.scenes->FitViews(true); }},
        {"list draw type", [](Env& e) {
             e.scenes->ChangeDrawType(DRAWTYPE_WIRE, nullptr, nullptr, true, true);
         }},
        {"list root", [](Env& e) { e.scenes->ChangeRootLink(e.a, false, true); }, true},
        {"the dead view's root", [](Env& e) { e.scenes->ChangeRootLink(e.dead, e.a, true); }, true},
        {"list moving views", [](Env& e) {
             e.scenes->StartMovingViews();
             e.scenes->EndMovingViews(true);
         }},
        {"list overlay shown", [](Env& e) { e.scenes->ChangeAuxState(62u, false, true); }},
        {"list overlay removed", [](Env& e) { e.scenes->RemoveAuxContents(62u, true, true); }, true},
        {"circumference", [](Env& e) { e.scenes->SetCircumferenceShowMode(&e.listed, true, true); }},
        {"list hides a part", [](Env& e) { e.scenes->HideDisplayObject(false, e.a); }, true},
        {"the dead view deleted", [](Env& e) { e.scenes->DeleteScene(e.dead); }, true},
        {"set up again", [](Env& e) {
             // Create with false then true; a path that brings a camera back is met by the test
             // deleting cameras again before the next path.
             e.dead->Create(false);
             e.dead->Create(true);
         }},
        {"look at a part", [](Env& e) {
             // Public in the views that show one part or a cut.
             if (auto* v = dynamic_cast<KytSectionScene*>(e.dead))
                 v->SetLook(e.a);
             // Not an else: a view that is neither kind is skipped by both casts.
             if (auto* v = dynamic_cast<KytPreViewScene*>(e.dead))
                 v->SetLook(e.a);
         }},
        {"camera made active", [](Env& e) { e.dead->ChangeActive(e.dead->GetActiveCamera()); }},
        {"view point and state read", [](Env& e) {
             // Reads only, plus a backup into a local record and one with 0.
             float direct = 0.0f, zenith = 0.0f;
             e.dead->GetViewPoint(&direct, &zenith);
             KytBackupSceneData data;
             e.dead->BackupState(data);
             e.dead->BackupState(0);
         }},
        {"camera added", [](Env& e) {
             // When AddCamera refuses the camera the caller still holds it, so it is deleted here.
             auto* camera = new KytCamera("added", 30.0f, 20.0f);
             if (!e.dead->AddCamera(camera))
                 delete camera;
         }, true},
        {"projection", [](Env& e) {
             // Parallel and then perspective, so the view ends in the perspective projection.
             e.dead->ChangeViewType(PROJECT_PARALLEL);
             e.dead->ChangeViewType(PROJECT_PERSPECTIVE);
         }},
        {"z clip checked", [](Env& e) { e.dead->CheckZClip(); }},
        {"real scale again", [](Env& e) { e.dead->ReSetRealPpm(true); }},
        {"cull faces again", [](Env& e) { e.dead->ReinitCullFace(); }},
        {"lights sent again", [](Env& e) { e.dead->ResendLights(); }},
        {"lights updated", [](Env& e) { e.dead->UpdateLight(); }},
        {"draw type restored", [](Env& e) {
             e.dead->RestoreDrawType(false);
             e.dead->RestoreDrawType(true);
         }},
        {"texts and swap", [](Env& e) { e.dead->DrawGDI(); }},
        {"overlays shown by a list of ids", [](Env& e) {
             // 62 and 61 are the two overlays Build gave the dead view.
             unsigned int ids[] = {62u, 61u, 0u};
             e.dead->ChangeAuxState(ids, false, true);
         }},
        {"scale line", [](Env& e) { e.dead->SetScaleLineState(e.balloon, true, true); }},
        {"pan at a depth, a part, a rectangle, a face", [p](Env& e) {
             // Each overload of Panning the public interface offers, plus Panning2 on the first
             // triangle of link a.
             WqVector3D at = p;
             e.dead->Panning(5, 5, at, true);
             e.dead->Panning(5, 5, e.a, true);
             e.dead->Panning(1, 1, 9, 9, true);
             e.dead->Panning2(5, 5, e.a, FirstTriangle(e.a), true);
         }},
        {"screen points", [p](Env& e) {
             WqVector3D base = p;
             // Screen points at the centre of the square, with and without a base point, and on a
             // face of link a.
             e.dead->Point2Vector(16, 16);
             e.dead->Point2Vector(16, 16, base);
             e.dead->Point2FacePoint(16, 16, e.a, FirstTriangle(e.a));
         }},
        {"face points", [](Env& e) {
             // Outputs go to locals; link and triangle start null so the call has somewhere to
             // write.
             WqVector3D out, normal;
             e.dead->CalcPointOnTriangle(e.a, FirstTriangle(e.a), 16, 16, out);
             KytLink* link = nullptr;
             KytTriangle* triangle = nullptr;
             e.dead->GetFacePoint(16, 16, &link, &triangle, out, normal);
             e.dead->GetPickedPartPoint(CPoint(16, 16), out);
         }},
        {"pick with a material", [](Env& e) {
             KytPickData pick;
             e.dead->Pick2(16, 16, &pick, nullptr, false, true, false);
         }},
        {"pick stages", [](Env& e) {
             // Stage 1 then stage 2, with the stage-2 overload that collects hits and the one that
             // takes a link.
             int mode = 0;
             KytStack<KytPickData> hits;
             e.dead->PickDrawStage1(16, 16, false, true, &mode);
             e.dead->PickDrawStage2(16, 16, &hits, &mode);
             e.dead->PickDrawStage2(16, 16, e.a, &mode);
         }},
        {"area pick", [](Env& e) {
             // A buffer of 256 zeroed entries with its size passed alongside.
             unsigned int buffer[256] = {};
             e.dead->PickArea(2, 2, 20, 20, buffer, 256);
         }},
        {"annotation picks", [](Env& e) {
             // Every annotation pick at the centre point, each of which may read the GL pick
             // buffer.
             e.dead->PickAnnotation(16, 16);
             e.dead->PickAnnotation2(16, 16);
             e.dead->PickDRAnnotation(16, 16);
             e.dead->PickDRAnnotation2(16, 16);
             e.dead->PickDRAnnotation3(16, 16);
             e.dead->PickDRPartsConnect(16, 16);
             e.dead->PickDRPartsConnect2(16, 16);
             e.dead->PickDRArrow(16, 16);
         }},
        {"overlays replaced and put back", [](Env& e) {
             // Taken out with null and put back, leaving the first stage as Build made it on the
             // shared Env.
             KytAuxContents* former = e.dead->ReplaceAuxContents(nullptr, true, AUX_STAGE_FIRST);
             e.dead->ReplaceAuxContents(former, true, AUX_STAGE_FIRST);
         }},
        {"overlay removed by id", [](Env& e) { e.dead->RemoveAuxContents(62u, false); }, true},
        {"a part's overlays removed", [](Env& e) { e.dead->RemoveAuxContents(e.a); }, true},
        {"annotation removed", [](Env& e) { e.dead->RemoveAnnotation(e.balloon); }, true},
        {"annotation removed by id", [](Env& e) { e.dead->RemoveAnnotation(72u, -1); }, true},
        {"a part's annotations removed", [](Env& e) { e.dead->RemoveAnnotation(e.a); }, true},
        {"annotations removed by record", [](Env& e) {
             // Each null is cast to pick the overload for that record type.
             e.dead->RemoveAnnotation(static_cast<KytAnnotateData*>(nullptr));
             e.dead->RemoveAnnotation(static_cast<KytDRAnnotateData*>(nullptr));
             e.dead->RemoveAnnotation(static_cast<AuxDRAnnotate*>(nullptr));
             e.dead->RemoveDRPartsConnect(nullptr);
             e.dead->RemoveDRArrow(nullptr);
         }, true},
        {"part hidden", [](Env& e) { e.dead->HideDisplayObject(false, e.a); }, true},
        {"review backup, rollback and deletes", [](Env& e) {
             // Backup, rollback and deletes for review data under id 1 on link a; the list is
             // fresh because deletes may take what Build made.
             e.dead->BackupDRAuxContents(1ul, e.a);
             e.dead->RollbackDRArrow();
             e.dead->RollbackDRAuxContents();
             e.dead->DeleteBackupDRAnnotation();
             e.dead->DeleteBackupDRPartsConnect();
             e.dead->DeleteBackupDRArrow();
             e.dead->DeleteBackupDRAuxContents();
             e.dead->DeleteDRAnnotateChain(e.dead->GetDRAnnotateHead());
             e.dead->DeleteDRPartsConnectChain(e.dead->GetDRPartsConnectHead());
             e.dead->DeleteDRArrowChain(e.dead->GetDRArrowHead());
             e.dead->DeleteDRAnnotateChain(e.dead->GetDRAnnotateHead(), 1ul);
             e.dead->DeleteDRPartsConnectChain(e.dead->GetDRPartsConnectHead(), 1ul);
             e.dead->DeleteDRArrowChain(e.dead->GetDRArrowHead(), 1ul);
             e.dead->DeleteDRAuxContents(1ul);
             e.dead->DeleteDRAnnotation(1ul);
             e.dead->DeleteDRPartsConnect(1ul);
             e.dead->DeleteDRArrow(1ul);
             e.dead->DeleteDRDimensions(1ul);
             e.dead->DeleteAllDRDimensions();
             e.dead->ClearDRPartsConnect();
             e.dead->ClearDRArrow();
         }, true},
        {"copied from the live view", [](Env& e) { e.dead->Copy(e.live, kSize, kSize, nullptr); }, true},
        {"a dead view of the same kind deleted", [](Env& e) {
             // Another view made from the same Env's tree, links and stack, given an overlay,
             // destroyed and deleted; none of it may touch the current context.
             KytScene* view = NewView(e.kind, e);
             if (view->Create(NewWindowOgl(), kSize, kSize)) {
                 view->AddAuxContents(new AuxSphere(66), AUX_STAGE_FIRST);
                 view->Destroy();
             }
             delete view;
         }},
        {"section view: rolled and banked", [](Env& e) {
             // Section views only; other kinds skip the body.
             if (auto* v = dynamic_cast<KytSectionScene*>(e.dead)) {
                 v->Rolling(10.0, true);
                 v->Rolling(1, 1, 20, 20, true);
                 v->ChangeBank(1, 1, 20, 20, true);
                 v->InitBank(true);
             }
         }},
        {"section view: crossings, ends and window points", [p](Env& e) {
             // Outputs go to locals; the end point and window position are asked at points inside
             // the square.
             if (auto* v = dynamic_cast<KytSectionScene*>(e.dead)) {
                 _SECT_CROSS cross;
                 _SECT_ENDP endp;
                 int x = 0, y = 0;
                 v->GetCrossPoint(1, 1, 30, 30, cross);
                 v->GetEndPoint(16, 16, &endp);
                 v->Vector2WinPos(p, x, y);
             }
         }},
        {"section view: printed", [](Env& e) {
             if (auto* v = dynamic_cast<KytSectionScene*>(e.dead)) {
                 // A separate 64 by 64 page for printing; the CDC goes out of scope before its
                 // window is destroyed.
                 HWND page = wgl::CreateStandInWindow(64, 64);
                 {
                     CDC dc(wgl::GetDC(page));
                     v->Print(&dc, CRect(0, 0, 64, 64), CRect(0, 0, kSize, kSize));
                     v->PrintAuxContents(&dc, CRect(0, 0, 64, 64), CRect(0, 0, kSize, kSize));
                 }
                 wgl::DestroyWindow(page);
             }
         }},
        {"section view: link set", [](Env& e) {
             // Changes the section's link, so it runs on an Env of its own.
             if (auto* v = dynamic_cast<KytSectionScene*>(e.dead))
                 v->SetSectionLink(e.b, true);
         }, true},
        {"single view: marks", [p, q, axis](Env& e) {
             // Single views only: a face of link a, then a circle, line and point from the
             // captured vectors.
             if (auto* v = dynamic_cast<KytSingleScene*>(e.dead)) {
                 WqVector3D a = p, b = q;
                 v->DrawFace(FirstTriangle(e.a), nullptr, false);
                 v->DrawCircle(p, q, axis, true);
                 v->DrawLine(a, b, true);
                 v->DrawPoint(a, true);
             }
         }},
        {"multi view: parts set", [](Env& e) {
             if (auto* v = dynamic_cast<KytMultiScene*>(e.dead))
                 v->SetDrawParts(&e.listed, true);
         }},
        {"preview: part changed", [](Env& e) {
             if (auto* v = dynamic_cast<KytPreViewScene*>(e.dead))
                 v->ChangePart(e.b);
         }},
        {"list review backup, rollback and deletes", [](Env& e) {
             // The list's review calls under id 1, backed up, rolled back and deleted.
             e.scenes->BackupDRAuxContents(1ul);
             e.scenes->RollbackDRAuxContents();
             e.scenes->DeleteBackupDRAuxContents();
             e.scenes->DeleteDRAuxContents(1ul);
             e.scenes->DeleteDRDimensions(1ul);
             e.scenes->DeleteAllDRDimensions();
         }, true},
        {"list active view", [](Env& e) {
             // Asked by pointer, by name and by id.
             e.scenes->ChangeActiveScene(e.dead);
             e.scenes->ChangeActiveScene(e.dead->GetName());
             e.scenes->ChangeActiveScene(e.dead->GetID());
         }},
        {"list overlays shown by a list of ids", [](Env& e) {
             unsigned int ids[] = {62u, 61u, 0u};
             e.scenes->ChangeAuxState(ids, true, true);
         }},
        {"list scale line", [](Env& e) { e.scenes->SetScaleLineState(e.balloon, false, true); }},
        {"list sub-contents", [](Env& e) { e.scenes->SetSubContsState(0u, true); }},
        {"the dead view deleted by id", [](Env& e) { e.scenes->DeleteScene(e.dead->GetID()); }, true},
        {"the dead view deleted by name", [](Env& e) {
             // The name is copied before the view that holds it is deleted.
             const CString name = e.dead->GetName();
             e.scenes->DeleteScene(name);
         }, true},
        {"the list deleted", [](Env& e) { delete e.scenes.release(); }, true},
    };
}

// The dead view: a view of every kind, destroyed, with its window closed, or a memory view whose
// bitmap was taken out.
struct DeadView {
    // The parameter of the test: the kind of the dead view and how it lost its context.
    Kind kind;
    Loss loss;
};

// Names for traces and test names; Plain is reached by falling out of the switch.
const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Section: return "Section";
    case Kind::Single: return "Single";
    case Kind::Multi: return "Multi";
    case Kind::PreView: return "PreView";
    case Kind::Plain: break;
    }
    return "Plain";
}

// Destroyed is the fall-through, as Plain is in KindName.
const char* LossName(Loss loss)
{
    switch (loss) {
    case Loss::WindowClosed: return "WindowClosed";
    case Loss::BitmapTakenOut: return "BitmapTakenOut";
    case Loss::CamerasDeleted: return "CamerasDeleted";
    case Loss::Destroyed: break;
    }
    return "Destroyed";
}

std::string Describe(const DeadView& v) { return std::string(KindName(v.kind)) + " view, " + LossName(v.loss); }

// Lets the test framework print the parameter as its description rather than as raw bytes.
void PrintTo(const DeadView& v, std::ostream* os) { *os << Describe(v); }

class DeadViewPaths : public SceneFixture, public testing::WithParamInterface<DeadView> {};

// The list goes first, then the outside view, then the device context and bitmap when a memory
// view was made.
void TearDownEnv(Env& e)
{
    e.scenes.reset();
    e.outside.reset();
    if (e.memDc) {
        wgl::DeleteDC(e.memDc);
        wgl::DeleteObject(e.bitmap);
    }
    // The circumference mode keeps the list of parts it was given.
    ResetSceneStatics();
}

// Each path is asked of the dead view with the outside view current, and its snapshot before and
// after must match.
TEST_P(DeadViewPaths, ADeadViewIssuesNothingIntoTheCurrentContext)
{
    const Kind kind = GetParam().kind;
    const Loss loss = GetParam().loss;
    // Prefixed to each trace so a failure names the view kind, the loss and the path.
    const std::string lost = Describe(GetParam()) + ": ";
    // The table's contexts (some eighty over its fresh lists) are taken again from those let go,
    // each put back to a new one's state at a hundredth of the cost, while a list is built and
    // torn down. A view whose cameras went keeps its context live, so nothing here hangs on a
    // context that went: reuse stays on. The other losses, and every path, run with reuse off:
    // the context a dead view loses while it is still in the host's hands is never kept, so no
    // view is handed it.
    const bool camerasGo = loss == Loss::CamerasDeleted;
    // Sets reuse on construction and always turns it off when the test leaves, even through an
    // ASSERT's early return.
    struct Reuse {
        explicit Reuse(bool on) { wgl::ReuseContexts(on); }
        ~Reuse() { wgl::ReuseContexts(false); }
    } reuse(camerasGo);
    // The one Env all non-fresh paths share, built when the first of them needs it.
    std::unique_ptr<Env> shared;
    for (const Path& path : Paths()) {
        SCOPED_TRACE(lost + path.name);
        std::unique_ptr<Env> own;
        // Fresh paths build into own, which goes at the end of this pass; the others into shared.
        std::unique_ptr<Env>& slot = path.fresh ? own : shared;
        if (!slot) {
            slot = std::make_unique<Env>();
            // Reuse on only while building, then back to camerasGo before the ASSERT, so no path
            // runs with reuse it should not have.
            wgl::ReuseContexts(true);
            const bool built = Build(*slot, kind, loss);
            wgl::ReuseContexts(camerasGo);
            ASSERT_TRUE(built);
            Lose(*slot, loss);
        }
        Env& e = *slot;
        // Done before each path, since an earlier path may have given the dead view a camera
        // again.
        if (loss == Loss::CamerasDeleted)
            DeleteCameras(e.dead);
        // Drawn with true so the outside context is current; the ASSERT checks that before
        // anything is measured.
        e.outside->Draw(true);
        KytOgl* current = e.outside->GetOgl();
        ASSERT_EQ(wgl::wglGetCurrentContext(), current->GetHglrc());
        const GlState before = Snapshot();
        // Captured and dropped, so the messages a dead view prints do not fill the log; a failure
        // is judged by state only.
        testing::internal::CaptureStderr();
        path.run(e);
        testing::internal::GetCapturedStderr();
        // Forced current again because a path may leave another context current; the snapshot must
        // read the outside view's context, not that one.
        current->MakeCurrentFource();
        const GlState after = Snapshot();
        EXPECT_EQ(after.lists, before.lists);
        EXPECT_EQ(after.values, before.values);
        // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print 4096 bytes twice.
        EXPECT_TRUE(after.pixels == before.pixels);
        // The fresh Env is torn down with reuse on, then reuse goes back to the setting for this
        // loss.
        if (own) {
            wgl::ReuseContexts(true);
            TearDownEnv(*own);
            wgl::ReuseContexts(camerasGo);
        }
    }
    // Null only if every path in the table is fresh.
    if (shared)
        TearDownEnv(*shared);
}

// A live view asked to draw or fit its overlays while another view is current draws them into
// its own context: the current view's state and picture stay as they were.
class OverlayCalls : public SceneFixture {};

TEST_F(OverlayCalls, OfAViewThatIsNotCurrentGoIntoItsOwnContext)
{
    // Each round builds its own Env, so drawing and fitting start from the same state.
    for (const bool fit : {false, true}) {
        SCOPED_TRACE(fit ? "fitted and drawn" : "drawn");
        Env e;
        // A plain view destroyed, as in one test case; the dead view is not asked here.
        ASSERT_TRUE(Build(e, Kind::Plain, Loss::Destroyed));
        Lose(e, Loss::Destroyed);
        // The outside view is asked while the live list view is current.
        KytScene* asked = e.outside.get();
        asked->AddAuxContents(new AuxSphere(63), AUX_STAGE_FIRST);
        asked->AddAuxContents(new AuxSysCoord(64), AUX_STAGE_SECOND);
        asked->Draw(true);
        e.live->Draw(true);
        KytOgl* current = e.live->GetOgl();
        ASSERT_EQ(wgl::wglGetCurrentContext(), current->GetHglrc());
        const GlState before = Snapshot();
        for (AUX_STAGE stage : {AUX_STAGE_FIRST, AUX_STAGE_SECOND}) {
            if (fit)
                asked->FitAuxContents(asked->GetAuxConts(stage), true);
            else
                asked->DrawAuxContents(asked->GetAuxConts(stage));
        }
        // The overlay calls leave the asked view's own context current, showing they drew there.
        EXPECT_EQ(wgl::wglGetCurrentContext(), asked->GetOgl()->GetHglrc());
        // Puts the live view's context back so the snapshot reads what was current before.
        current->MakeCurrentFource();
        const GlState after = Snapshot();
        EXPECT_EQ(after.values, before.values);
        EXPECT_TRUE(after.pixels == before.pixels);
        TearDownEnv(e);
    }
}

// Five kinds by four losses: twenty parameters, the memory-bitmap loss included for every kind.
std::vector<DeadView> DeadViews()
{
    std::vector<DeadView> out;
    for (Kind kind : {Kind::Plain, Kind::Section, Kind::Single, Kind::Multi, Kind::PreView})
        for (Loss loss : {Loss::Destroyed, Loss::WindowClosed, Loss::BitmapTakenOut, Loss::CamerasDeleted})
            out.push_back({kind, loss});
    return out;
}

// Test names join the two names, as in PlainDestroyed or SectionCamerasDeleted.
INSTANTIATE_TEST_SUITE_P(Views, DeadViewPaths, testing::ValuesIn(DeadViews()),
                         [](const testing::TestParamInfo<DeadView>& info) {
                             return std::string(KindName(info.param.kind)) + LossName(info.param.loss);
                         });

} // namespace
} // namespace scene_test
