/*
 * Keeps a chain of KytScene views and a chain of KytLight lights, and sends view, light, draw and
 * property requests to each view on the chain. Every list registers itself in KytLiveSet, so a
 * scene or light already held by any live list can be found and refused, and a light that is going
 * can be unlinked from whichever list holds it. The head of the scene chain is the active view:
 * making a view active moves it to the front and sets its GL viewport. GL calls for a view go out
 * only after that view's own context is made current. The static AlphaStack collects the
 * transparent links of the root link's tree and is shared by every list; the KYT_ functions at the
 * end act on that one stack.
 */
#include "scene/view/KytScenes.h"

#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/view/KernelLinks.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytLight.h"
#include "scene/view/KytLiveSet.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytRecords.h"
#include "platform/kernel/KytShape.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

using namespace kyt_links;

// Shared by every list; SetCustomAlphaStack reads the transparency of a link's custom colour from
// it.
KytColorTable KytScenes::ColorTable;
// One stack for all lists: any list's destructor or rebuild empties it for the others as well.
KytStack<KytLink> KytScenes::AlphaStack;
KytStack<KytLink>* KytScenes::pTargetStack = nullptr;
int KytScenes::nShapeCnt = 0;
unsigned long KytScenes::m_ulPRD_Item = 4294967295ul;
bool KytScenes::m_bDRHTMLPrintingNow = false;
// Holds the contribution rate while views move: StartMovingViews stores it and EndMovingViews puts
// it back.
double KytScenes::s_lfSavedContributionRate = 0.018;

namespace {

// Whether the scene's own context is current now: what the list sends a scene in GL goes to
// that context or nowhere, never to another view's that happens to be current.
bool MakeCurrent(KytScene* scene)
{
    // A scene with no KytOgl counts as not current, so callers skip their GL calls for it.
    KytOgl* ogl = scene->GetOgl();
    return ogl && ogl->MakeCurrent();
}

// Whether some live list holds the scene or the light already: a second owner would free it
// twice, and its own list would run in a circle.
bool SceneFiled(const KytScene* scene)
{
    // Each live list's chain of views, from the head and including views that are not normal, is
    // searched for the scene; a non-null result means some list holds it.
    return KytLiveSet<KytScenes>::Find([scene](KytScenes* list) {
        for (KytScene* s = list->GetTopScene(false); s; s = s->Next())
            if (s == scene)
                return true;
        return false;
    }) != nullptr;
}

bool LightFiled(const KytLight* light)
{
    // Only each list's light chain is searched, not the light slots of its views.
    return KytLiveSet<KytScenes>::Find([light](KytScenes* list) {
        for (KytLight* l = list->GetTopLight(); l; l = l->GetNext())
            if (l == light)
                return true;
        return false;
    }) != nullptr;
}

// Nothing is sent when the scene's context can't be made current; the viewport keeps its old size.
void SetSceneViewport(KytScene* scene)
{
    if (!MakeCurrent(scene))
        return;
    glViewport(scene->GetOrgX(), scene->GetOrgY(), scene->GetWidth(), scene->GetHeight());
}

// The first-stage overlays, then the second-stage ones, then the DR annotations are told of the
// new root link.
void CheckVisualAll(KytScene* scene, KytLink* link)
{
    for (KytAuxContents* obj = scene->GetAuxConts(AUX_STAGE_FIRST); obj; obj = obj->pNextAux)
        obj->CheckVisual(link);
    for (KytAuxContents* obj = scene->GetAuxConts(AUX_STAGE_SECOND); obj; obj = obj->pNextAux)
        obj->CheckVisual(link);
    for (AuxDRAnnotate* obj = scene->GetDRAnnotateHead(); obj; obj = obj->pNextDRAnnotation)
        obj->CheckVisual(link);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

KytScenes::KytScenes() : TopLight(new KytLight("Default")) { KytLiveSet<KytScenes>::Add(this); }

// The list registers itself before the check, but its own chain is still empty then, so only other
// lists can match. A scene already held elsewhere is replaced by a fresh one named "MainView", so
// two lists never own the same view. The default light from the member initialiser goes into slot
// 0 of the head view.
KytScenes::KytScenes(KytLink* root, KytScene* scene) : TopLight(new KytLight("Default")), RootLink(root)
{
    KytLiveSet<KytScenes>::Add(this);
    if (scene && SceneFiled(scene)) {
        std::fprintf(stderr, "scene %p is in a scene list already: the new list makes its own\n",
                     static_cast<void*>(scene));
        scene = nullptr;
    }
    if (!scene)
        scene = new KytScene(root, "MainView");
    TopScene = scene;
    TopScene->SetLight(0, TopLight);
}

// The views go before the list leaves the live set, and the list's own lights go after.
KytScenes::~KytScenes()
{
    // The static stack is emptied even when other lists are still live.
    AlphaStack.RemoveAll();
    // The views go while the list is still live: a view's own light handed to the chain leaves
    // it as the view frees it (a light's going asks the live lists), so the chain below holds
    // only what is still the list's to free. The chain of views is out of the list first, so
    // no search of the live lists walks it while it goes.
    if (KytScene* views = TopScene) {
        // The chain is cut from the list before it is destroyed, so no live-list search reaches a
        // view that is going.
        TopScene = nullptr;
        views->Destroy();
        delete views;
    }
    KytLiveSet<KytScenes>::Remove(this);
    delete TopLight;
    // The shared target stack pointer is cleared along with this list.
    pTargetStack = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Scenes

KytScene* KytScenes::AddScene(KytScene* scene)
{
    // A scene held by any live list, this one included, is refused with null. With a null argument
    // this check is passed, so a new scene is always made and the result is never null.
    if (scene && SceneFiled(scene)) {
        std::fprintf(stderr, "scene %p is in a scene list already: not added\n", static_cast<void*>(scene));
        return nullptr;
    }
    // The first view is made with the default constructor; later ones get the list's root link and
    // no name.
    if (!TopScene) {
        if (!scene)
            scene = new KytScene();
        TopScene = scene;
    } else {
        if (!scene)
            scene = new KytScene(RootLink, nullptr);
        // Added at the tail, so the active view at the head stays as it is.
        KytScene* last = TopScene;
        while (last->Next())
            last = last->Next();
        last->SetNext(scene);
    }
    // Every added view, a passed one included, is given this list's root link, replacing its own.
    scene->SetRootLink(RootLink);
    // A view with nothing in slot 0 gets the list's head light.
    if (!scene->GetLight(0))
        scene->AttachLight(TopLight);
    return scene;
}

KytScene* KytScenes::AddScene(unsigned int id)
{
    // Safe to dereference: a null argument always yields a new scene.
    KytScene* scene = AddScene(static_cast<KytScene*>(nullptr));
    scene->SetID(id);
    return scene;
}

KytScene* KytScenes::AddScene(const char* name)
{
    KytScene* scene = AddScene(static_cast<KytScene*>(nullptr));
    if (name)
        scene->SetName(name);
    return scene;
}

// The scene is not put on the chain; it is the caller's to add with AddScene or to delete.
KytScene* KytScenes::CreateScene()
{
    return new KytScene();
}

// The first match in chain order wins, so among duplicate ids the one nearest the active view is
// found.
KytScene* KytScenes::SearchScene(unsigned int id) const
{
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->GetID() == id)
            return s;
    return nullptr;
}

KytScene* KytScenes::SearchScene(const char* name) const
{
    if (!name)
        return nullptr;
    for (KytScene* s = TopScene; s; s = s->Next())
        if (std::strcmp(static_cast<const char*>(s->GetName()), name) == 0)
            return s;
    return nullptr;
}

// The scene is unlinked and put at the head. With chain A→B→C, activating C finds B as the one
// before it, sets B→null and C→A, giving C→A→B. A scene not on this chain returns null and the
// chain is left unchanged.
KytScene* KytScenes::ChangeActiveScene(KytScene* scene)
{
    if (!scene)
        return nullptr;
    // Already active: returned without setting the viewport again.
    if (scene == TopScene)
        return scene;
    KytScene* prev = TopScene;
    while (prev && prev->Next() != scene)
        prev = prev->Next();
    if (!prev)
        return nullptr;
    prev->SetNext(scene->Next());
    scene->SetNext(TopScene);
    TopScene = scene;
    SetSceneViewport(scene);
    return TopScene;
}

KytScene* KytScenes::ChangeActiveScene(const char* name)
{
    // Checks the head first to save a search; a null name makes SearchScene return null, which
    // returns null here.
    if (TopScene && name && std::strcmp(static_cast<const char*>(TopScene->GetName()), name) == 0)
        return TopScene;
    return ChangeActiveScene(SearchScene(name));
}

KytScene* KytScenes::ChangeActiveScene(unsigned int id)
{
    return ChangeActiveScene(SearchScene(id));
}

bool KytScenes::DeleteScene(KytScene* scene)
{
    if (!scene)
        return false;
    // Only a scene of this list is the list's to delete: any other belongs to someone else,
    // who would free it a second time.
    if (scene == TopScene) {
        // Deleting the active view makes the next one active.
        TopScene = scene->Next();
    } else {
        KytScene* prev = TopScene;
        while (prev && prev->Next() != scene)
            prev = prev->Next();
        if (!prev)
            return false;
        prev->SetNext(scene->Next());
    }
    // Cut loose before it goes, so nothing after it on the chain is reached through it.
    scene->SetNext(nullptr);
    // Its cameras unhook every light riding them as they go.
    scene->Destroy();
    delete scene;
    // The view that is now active gets its viewport set, because the active view may have changed.
    if (TopScene)
        SetSceneViewport(TopScene);
    return true;
}

bool KytScenes::DeleteScene(unsigned int id)
{
    KytScene* scene = SearchScene(id);
    return scene ? DeleteScene(scene) : false;
}

bool KytScenes::DeleteScene(const char* name)
{
    KytScene* scene = SearchScene(name);
    return scene ? DeleteScene(scene) : false;
}

void KytScenes::SetScaleLineState(AuxAnnotate* annotation, bool draw, bool redraw)
{
    // A non-null annotation is passed on only when its id is 13 or 14; a null one goes to every
    // normal view.
    if (annotation && annotation->GetID() != 13 && annotation->GetID() != 14)
        return;
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->IsNormal())
            s->SetScaleLineState(annotation, draw, redraw);
}

KytScene* KytScenes::GetTopScene(bool normalOnly) const
{
    // With normalOnly set the result is the first normal view, which may be null even when the
    // chain has views.
    if (!normalOnly)
        return TopScene;
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->IsNormal())
            return s;
    return nullptr;
}

KytLink* KytScenes::GetRootLink() const
{
    // The root comes from the first normal view, not from the RootLink member, and is null when no
    // view is normal.
    KytScene* scene = GetTopScene(true);
    return scene ? scene->GetRootLink() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lights

void KytScenes::AddLight(KytLight* light)
{
    if (!light)
        return;
    // A light held by any live list, this one included, is refused. Unlike AttachLight, the light
    // is put on the chain only; no view slot gets it.
    if (LightFiled(light)) {
        std::fprintf(stderr, "light %p is in a scene list already: not added\n", static_cast<void*>(light));
        return;
    }
    if (!TopLight) {
        TopLight = light;
        return;
    }
    KytLight* last = TopLight;
    while (last->GetNext())
        last = last->GetNext();
    last->SetNext(light);
}

void KytScenes::AttachLight(KytLight* light, bool redraw)
{
    if (!light)
        return;
    if (LightFiled(light)) {
        std::fprintf(stderr, "light %p is in a scene list already: not attached\n", static_cast<void*>(light));
        return;
    }
    // AddLight repeats the check above, which passes again here.
    AddLight(light);
    for (KytScene* s = TopScene; s; s = s->Next()) {
        if (!s->IsAddLight())
            continue;
        // The light goes into the first empty slot of each view that takes added lights; a view
        // with all eight slots full doesn't get it but is still redrawn when redraw is set.
        for (int i = 0; i < 8; ++i) {
            if (!s->GetLight(i)) {
                s->SetLight(i, light);
                // A scene without a live context sends its entries when it is made again.
                if (MakeCurrent(s))
                    light->Create(GL_LIGHT0 + i);
                break;
            }
        }
        if (redraw)
            s->Draw(false);
    }
}

void KytScenes::EnableLight(const char* name, int enable, bool redraw)
{
    if (!name)
        return;
    for (KytScene* s = TopScene; s; s = s->Next()) {
        // Enabling skips views that don't take added lights, but disabling reaches every view.
        if (enable && !s->IsAddLight())
            continue;
        // The scan stops at the first empty slot, and only the first light with the name in each
        // view is changed.
        for (int i = 0; i < 8 && s->GetLight(i); ++i) {
            KytLight* light = s->GetLight(i);
            if (std::strcmp(static_cast<const char*>(light->GetName()), name) != 0)
                continue;
            // The enabled flag is set even when the context can't be made current; the GL switch
            // then waits until that view sends its lights again.
            light->SetEnabled(enable != 0);
            if (MakeCurrent(s)) {
                if (enable)
                    glEnable(GL_LIGHT0 + i);
                else
                    glDisable(GL_LIGHT0 + i);
            }
            if (redraw)
                s->Draw(false);
            break;
        }
    }
}

KytLight* KytScenes::SearchLight(const char* name) const
{
    if (!name)
        return nullptr;
    // Searches only the list's chain, not the view slots.
    for (KytLight* l = TopLight; l; l = l->GetNext())
        if (std::strcmp(static_cast<const char*>(l->GetName()), name) == 0)
            return l;
    return nullptr;
}

void KytScenes::RemoveLight(KytLight* light)
{
    if (!light)
        return;
    KytLight* prev = nullptr;
    KytLight* l = TopLight;
    while (l && l != light) {
        prev = l;
        l = l->GetNext();
    }
    // Only the chain owns its lights: a light from elsewhere is not ours to delete.
    if (!l)
        return;
    // The GL light goes off in each view that takes added lights and holds this one in a slot.
    for (KytScene* s = TopScene; s; s = s->Next()) {
        if (!s->IsAddLight())
            continue;
        for (int i = 0; i < 8; ++i) {
            if (s->GetLight(i) == light) {
                if (MakeCurrent(s))
                    glDisable(GL_LIGHT0 + i);
                break;
            }
        }
    }
    if (prev)
        prev->SetNext(light->GetNext());
    else
        TopLight = light->GetNext();
    light->SetNext(nullptr);
    // Each view's slots are then refilled from the chain head in order, and unused ones are set to
    // null. With the chain L0→L1→L2, removing L1 leaves slot 0=L0, slot 1=L2 and slots 2 to 7
    // empty. A view's own lights in other slots are replaced as well.
    for (KytScene* s = TopScene; s; s = s->Next()) {
        KytLight* from = TopLight;
        for (int i = 0; i < 8; ++i) {
            s->SetLight(i, from);
            if (from)
                from = from->GetNext();
        }
        if (MakeCurrent(s))
            s->ResendLights();
    }
    // Its going drops it from the views outside the list that it lights as well.
    delete light;
}

bool KytScenes::LightGoing(KytLight* light)
{
    // Unlinks the light from the first live list whose chain holds it, without deleting it; false
    // when no chain holds it. After RemoveLight the light is already off the chain, so this finds
    // nothing.
    return KytLiveSet<KytScenes>::Find([light](KytScenes* list) {
        KytLight* prev = nullptr;
        for (KytLight* l = list->TopLight; l; prev = l, l = l->GetNext()) {
            if (l != light)
                continue;
            if (prev)
                prev->SetNext(light->GetNext());
            else
                list->TopLight = light->GetNext();
            return true;
        }
        return false;
    }) != nullptr;
}

void KytScenes::SetLight(KytScene* scene)
{
    // A view with slot 0 empty is left unchanged.
    if (!scene || !scene->GetLight(0))
        return;
    int i = 0;
    // Copies at most the first eight chain lights into slots; later slots keep their old values. A
    // chain of two sets slots 0 and 1 only.
    for (KytLight* l = TopLight; l && i < 8; l = l->GetNext(), ++i)
        scene->SetLight(i, l);
}

void KytScenes::ChangeBackColor(float r, float g, float b, bool redraw)
{
    // The colour is static, so every view on every list shares it.
    KytScene::afBackColor[0] = r;
    KytScene::afBackColor[1] = g;
    KytScene::afBackColor[2] = b;
    for (KytScene* s = TopScene; s; s = s->Next()) {
        // Views without a KytOgl are skipped entirely, even for redraw.
        if (!s->GetOgl())
            continue;
        // Views whose context can't be made current are still redrawn, with the colour they had.
        if (MakeCurrent(s))
            s->GetOgl()->Initial(KytScene::afBackColor);
        if (redraw)
            s->ReDraw();
    }
}

// ---------------------------------------------------------------------------------------------
// Root link, part tree and alpha stack

int KytScenes::CountTopShapes()
{
    // Counts the global top-shape chain; the count goes into the static nShapeCnt.
    int n = 0;
    for (KytShape* shape = KYT_GetTopShape(); shape; shape = shape->pNext)
        ++n;
    return n;
}

void KytScenes::Initialize(KytLink* root, bool refit)
{
    RootLink = root;
    // A null root sets the count to 0 without walking the shapes.
    nShapeCnt = root ? CountTopShapes() : 0;
    for (KytScene* s = TopScene; s; s = s->Next()) {
        s->SetRootLink(RootLink);
        KytViewPort* vp = s->GetViewPort();
        // With refit, the look-at point moves to the result of CalcBoundingBox for the root; the
        // view angles stay as they are.
        if (refit && RootLink && vp->GetActiveCamera()) {
            // Only the look-at point moves; the view angles stay as the host left them.
            vp->GetActiveCamera()->SetLookAtPosition(vp->CalcBoundingBox(RootLink));
        }
        s->Create(false);
    }
}

void KytScenes::RebuildAlphaStack(KytLink* link)
{
    // Cleared first, so an invisible or null root leaves the stack empty.
    AlphaStack.RemoveAll();
    if (!link || !IsVisibleInLayer(link))
        return;
    // A transparent root of type 2 is pushed on its own and its subtree is not searched.
    if (LinkType(link) == 2 && IsTransparentInLayer(link))
        AlphaStack.Push(link, false);
    else
        SetAlphaStack(FirstChild(link), false);
}

void KytScenes::SetAlphaStack(KytLink* link, bool single)
{
    // With single set only the link itself is handled; the recursive calls pass false, so they
    // cover whole sibling runs.
    for (KytLink* l = link; l; l = single ? nullptr : NextSibling(l)) {
        // An invisible link is skipped together with its subtree.
        if (!IsVisibleInLayer(l))
            continue;
        if (LinkType(l) == 2 && IsTransparentInLayer(l))
            AlphaStack.Push(l, false);
        else
            SetAlphaStack(FirstChild(l), false);
    }
}

void KytScenes::SetCustomAlphaStack(KytLink* link, bool single)
{
    for (KytLink* l = link; l; l = single ? nullptr : NextSibling(l)) {
        // Unlike SetAlphaStack, visibility isn't checked and the search always goes down into the
        // children, even under a link that was pushed. The stack isn't cleared here; callers clear
        // it first.
        const int index = CustomColorIndex(l);
        // A negative index or an empty table puts nothing on the stack for this link.
        if (index >= 0 && ColorTable.GetCount() > 0) {
            const KytCustomColorEntry* entry = ColorTable.Get(static_cast<unsigned>(index));
            if (entry && entry->bTransparent && LinkType(l) == 2)
                AlphaStack.Push(l, false);
        }
        SetCustomAlphaStack(FirstChild(l), false);
    }
}

void KytScenes::ChangeRootLink(KytLink* link, bool, bool redraw)
{
    // The stack is rebuilt for the new root before any view changes.
    RebuildAlphaStack(link);
    RootLink = link;
    for (KytScene* s = TopScene; s; s = s->Next()) {
        // Views that already show this root are neither changed nor redrawn.
        if (s->GetRootLink() == link)
            continue;
        s->SetRootLink(link);
        if (redraw)
            s->Draw(true);
    }
}

void KytScenes::ChangeRootLink(KytScene* scene, KytLink* link, bool redraw)
{
    // The stack is rebuilt even when the scene is null or unchanged, and the list's RootLink
    // member is left as it was.
    RebuildAlphaStack(link);
    if (!scene || scene->GetRootLink() == link)
        return;
    scene->SetRootLink(link);
    CheckVisualAll(scene, link);
    if (redraw)
        scene->Draw(true);
}

void KytScenes::Remake(bool redraw)
{
    // Refreshes the shape count and the stack, then has every view, normal or not, check its
    // overlays against the root.
    nShapeCnt = CountTopShapes();
    RebuildAlphaStack(RootLink);
    for (KytScene* s = TopScene; s; s = s->Next()) {
        CheckVisualAll(s, RootLink);
        if (redraw)
            s->Draw(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing broadcasts

void KytScenes::Draw(bool normalOnly)
{
    // DrawEnabled gates only Draw; ReDraw below runs whatever it says.
    if (!DrawEnabled)
        return;
    for (KytScene* s = TopScene; s; s = s->Next())
        if (!normalOnly || s->IsNormal())
            s->Draw(true);
}

void KytScenes::ReDraw(bool normalOnly)
{
    for (KytScene* s = TopScene; s; s = s->Next())
        if (!normalOnly || s->IsNormal())
            s->ReDraw();
}

void KytScenes::FitViews(bool redraw)
{
    // Views without a KytOgl are not fitted.
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->GetOgl())
            s->FitView(redraw);
}

void KytScenes::DrawDependPart()
{
    for (KytScene* s = TopScene; s; s = s->Next()) {
        s->DrawDependPart();
    }
}

void KytScenes::ChangeShapeColorRandom(bool redraw)
{
    for (KytScene* s = TopScene; s; s = s->Next()) {
        // The display is rebuilt from the global top shape only where the context is current, but
        // every view is redrawn when redraw is set.
        if (MakeCurrent(s) && s->GetContents())
            s->GetContents()->MakeDisp(KYT_GetTopShape(), s->GetOgl());
        if (redraw)
            s->Draw(false);
    }
}

void KytScenes::SetCircumferenceShowMode(KytStack<KytLink>* links, bool on, bool redraw)
{
    // Static, so every list shares the mode.
    KytLinkContents::Sphere.bSphereMode = on;
    // The pointer is stored, not copied: the stack must outlive the mode. It is dropped when the
    // mode is turned off.
    KytLinkContents::Sphere.pLinks = on ? links : nullptr;
    if (!redraw)
        return;
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->IsNormal())
            s->Draw(true);
}

void KytScenes::ChangeDrawType(DRAWTYPE type, KytLink* a, KytLink* b, bool redraw, bool allScenes)
{
    // A non-zero message is picked only for the custom-colour type, when target links are shown or
    // sphere mode is on.
    int message = 0;
    if (type == DRAWTYPE_CUSTOM_COLOR) {
        if (KytScene::bShowTargetLink)
            message = 1;
        else if (KytLinkContents::Sphere.bSphereMode)
            message = 2;
    }
    for (KytScene* s = TopScene; s; s = s->Next()) {
        if (!allScenes && !s->IsNormal())
            continue;
        // While a message is pending, a view whose ChangeDrawType returns false is not drawn here.
        if (!s->ChangeDrawType(type, a, b, redraw) && redraw && message == 0)
            s->Draw(true);
    }
    AlphaStack.RemoveAll();
    // The custom-colour type collects from the root and its whole subtree by the colour table;
    // other types use the visibility search.
    if (type == DRAWTYPE_CUSTOM_COLOR)
        SetCustomAlphaStack(RootLink, true);
    else
        RebuildAlphaStack(RootLink);
    if (message != 0) {
        // Sent to the main window after the stack is rebuilt, and only when one exists.
        if (HWND wnd = KYT_GetMainWnd())
            SendMessageA(wnd, 1157, static_cast<WPARAM>(message), 0);
    }
}

bool KytScenes::IsCustomColor() const
{
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->GetContents() && s->GetContents()->eDrawType == DRAWTYPE_CUSTOM_COLOR)
            return true;
    return false;
}

void KytScenes::CheckSilhouette(HWND wnd)
{
    for (KytScene* s = TopScene; s; s = s->Next()) {
        // Any view whose draw type has a bit of 0x7C0 set triggers one silhouette build; the
        // search stops there.
        if (s->GetContents() && (s->GetContents()->eDrawType & 0x7C0)) {
            KytEnv::MakeSilhouette(wnd);
            return;
        }
    }
}

void KytScenes::StartMovingViews()
{
    // A second start without an end is ignored, so the saved rate isn't overwritten by the dynamic
    // one.
    if (MovingViews)
        return;
    s_lfSavedContributionRate = KytLinkContents::lfContributionRate;
    KytLinkContents::lfContributionRate = KytLinkContents::lfContributionRateDynamic;
    KytScene::bMoving = true;
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->IsNormal())
            s->StartMovingView(true);
    MovingViews = true;
}

void KytScenes::EndMovingViews(bool redraw)
{
    // An end without a start is ignored, so the rate is not reset to a stale saved value.
    if (!MovingViews)
        return;
    KytLinkContents::lfContributionRate = s_lfSavedContributionRate;
    KytScene::bMoving = false;
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->IsNormal())
            s->EndMovingView(redraw, true);
    MovingViews = false;
}

// ---------------------------------------------------------------------------------------------
// Forwarding

void KytScenes::ChangeAuxState(unsigned int id, bool state, bool redraw)
{
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->IsNormal())
            s->ChangeAuxState(id, state, redraw);
}

void KytScenes::ChangeAuxState(unsigned int* ids, bool state, bool redraw)
{
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->IsNormal())
            s->ChangeAuxState(ids, state, redraw);
}

void KytScenes::HideDisplayObject(bool show, KytLink* link)
{
    if (!link)
        return;
    // Every view, not only normal ones, updates its overlays before the stack changes.
    for (KytScene* s = TopScene; s; s = s->Next())
        s->HideDisplayObject(show, link);
    // Only links transparent in the layer change the stack: shown ones are appended again and
    // hidden ones removed.
    if (!IsTransparentInLayer(link))
        return;
    if (show)
        AlphaStack.Append(link, true);
    else
        KYT_RemoveAlphaStack(link);
}

void KytScenes::SetSubContsState(unsigned int id, bool state)
{
    // Reaches every view, normal or not, always with the third argument true.
    for (KytScene* s = TopScene; s; s = s->Next())
        s->SetSubContsState(id, state, true);
}

void KytScenes::RemoveAuxContents(unsigned int id, bool redraw, bool all)
{
    // Only views that removed something are redrawn.
    for (KytScene* s = TopScene; s; s = s->Next())
        if (s->RemoveAuxContents(id, all) && redraw)
            s->Draw(true);
}

// ---------------------------------------------------------------------------------------------
// Part properties

namespace {

// ctime's text without its newlines; empty for a time the C library cannot show (ctime
// answers null for those).
void AppendTime(CString& out, long long value)
{
    const std::time_t t = static_cast<std::time_t>(value);
    // A value that doesn't fit time_t adds nothing.
    if (static_cast<long long>(t) != value)
        return;
    // Large enough for ctime's fixed-length text.
    char buf[64];
    if (!ctime_r(&t, buf))
        return;
    std::string text(buf);
    std::erase(text, '\n');
    out += text.c_str();
}

void AppendValue(CString& out, int type, const KytPropertyValue& value)
{
    char buf[64];
    // Type 4 is formatted as a time, types 3, 5 and 6 as text, and any other type adds nothing.
    switch (type) {
    case 0:
        out += value.b ? "True" : "False";
        break;
    case 1:
        std::snprintf(buf, sizeof(buf), "%ld", value.l);
        out += buf;
        break;
    case 2:
        std::snprintf(buf, sizeof(buf), "%lf", value.d);
        out += buf;
        break;
    case 4:
        AppendTime(out, value.t);
        break;
    case 3:
    case 5:
    case 6:
        out += value.s.c_str();
        break;
    default:
        break;
    }
}

template <class Match>
int CollectProperty(KytLink* root, const char* property, CString& out, Match matches)
{
    if (!property)
        return 0;
    // An unknown property adds nothing to out and returns 0.
    const KytPropertyTableRec* rec = KytPropertyTableLink::SearchPropertyTableRec(property);
    if (!rec)
        return 0;
    int found = 0;
    // Walks from the root through SearchNext. out is appended to, not cleared.
    for (KytLink* link = root; link; link = link->SearchNext()) {
        if (!matches(link))
            continue;
        // The separator goes in for each match after the first, even when that link has no value
        // for the property. Matches holding {1,2}, nothing and {3} give "1,2//3".
        if (found)
            out += "/";
        found = 1;
        auto values = link->propertyValues.find(rec->name);
        if (values == link->propertyValues.end())
            continue;
        bool first = true;
        for (const KytPropertyValue& value : values->second) {
            if (!first)
                out += ",";
            first = false;
            AppendValue(out, rec->nType, value);
        }
    }
    // 1 when any link matched, else 0.
    return found;
}

} // namespace

int KytScenes::GetPartPropertyValue(const char* property, unsigned int annotateKey, CString& out)
{
    // Matches links holding an annotation record with this key.
    return CollectProperty(RootLink, property, out, [&](KytLink* link) {
        for (const KytAnnotateData* d = link->pAnnotate; d; d = d->pNext)
            if (d->ulKey == annotateKey)
                return true;
        return false;
    });
}

int KytScenes::GetPartPropertyValue(const char* property, unsigned long drKey1, unsigned int drKey2,
                                    CString& out)
{
    // The pair is the review's id and the record's own key.
    return CollectProperty(RootLink, property, out, [&](KytLink* link) {
        // Both keys must match in the same record.
        for (const KytDRAnnotateData* d = link->pDRAnnotate; d; d = d->pNextDR)
            if (d->ulDRKey == drKey1 && d->ulKey == drKey2)
                return true;
        return false;
    });
}

int KytScenes::GetPartPropertyValue(const char* property, KytAnnotateData* data, CString& out)
{
    if (!property || !data)
        return 0;
    // The record's key is narrowed to unsigned int for the match.
    return GetPartPropertyValue(property, static_cast<unsigned int>(data->ulKey), out);
}

int KytScenes::GetPartPropertyValue(const char* property, KytDRAnnotateData* data, CString& out)
{
    if (!property || !data)
        return 0;
    return GetPartPropertyValue(property, data->ulDRKey, static_cast<unsigned int>(data->ulKey), out);
}

int KytScenes::GetPartPropertyValue(const char* property, AuxAnnotate* annotate, CString& out)
{
    // The annotation must have a target link, but the match uses its data's key, not that link.
    if (!property || !annotate || !annotate->GetTargetLink())
        return 0;
    return GetPartPropertyValue(property, annotate->pData, out);
}

int KytScenes::GetPartPropertyValue(const char* property, AuxDRAnnotate* annotate, CString& out)
{
    if (!property || !annotate || !annotate->GetTargetLink())
        return 0;
    return GetPartPropertyValue(property, annotate->pDRData, out);
}

// ---------------------------------------------------------------------------------------------
// Alpha stack functions

KytStack<KytLink>* KYT_GetAlphaStack()
{
    // Every list shares the one static stack, so these functions act on it whichever list is
    // current.
    return &KytScenes::AlphaStack;
}

void KYT_ClearAlphaStack()
{
    KytScenes::AlphaStack.RemoveAll();
}

void KYT_RemoveAlphaStack(KytLink* link)
{
    // A null link or an empty stack is skipped without calling Remove.
    if (!link || KytScenes::AlphaStack.GetCount() == 0)
        return;
    KytScenes::AlphaStack.Remove(link);
}

void KYT_AppendAlphaStack(KytLink* link)
{
    KytScenes::AlphaStack.Append(link, true);
}

void KYT_PushAlphaStack(KytLink* link)
{
    KytScenes::AlphaStack.Push(link, true);
}
