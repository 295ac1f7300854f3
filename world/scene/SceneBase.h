#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/CriticalSection.h"
#include "world/core/IScene.h"
#include "world/core/ObjectLink.h"
#include "world/core/ObjectOwner.h"
#include "world/fx/OrthoLabel.h"
#include "world/scene/BillboardBlock.h"
#include "world/scene/SceneAudio.h"

namespace quor::render {
class IEffect;
class IPrimitive;
class ITexture;
}

namespace quor::world {

class CameraList;
class ExtVisibleNodeList;
class FxBase;
class FxMgr;
class GlyphFont;
class LightList;
class ModelBase;
class ModelList;
class PrimObjectList;
class SpaceLinesList;
class ScreenTransition;
class VisibleObject;

// The common part of the 3D and 2D scenes behind IScene: the object tree and the per-kind
// lists, the locks, the loading state word, the frame update and the frame bracket both kinds
// draw inside, and how objects enter and leave.
//
// Every lock and wait of world, in the order a thread may take them (outer first). Check a
// change against it; the race-check build fails any two locks taken in both orders.
//  1. A scene's update lock: only at the start of Update, and only the object lock under it.
//  2. A scene's object lock (recursive): the frames (Update's walk, each Render), loads placing
//     what they loaded, the loading screen's draws, the list operations. A thread holds one
//     scene's object lock at a time: the active scene is told its state when the frames end
//     (SceneRegistry::SetActiveScene). The exception is the host's thread inside a frame,
//     ending another scene or moving, changing or ending its objects: frames of two scenes
//     nest their locks in either order, so a thread that holds one takes a second only by
//     trying (ObjectLock::EnterBeside). A model with no scene has a lock of its own in its
//     place (ModelBase::UnderOwnerLock), taken alike.
//  3. Inner locks, each held briefly, under the object lock or alone: an effect manager's, the
//     model bookkeeping lock, the object-identifier map's, the loading lists', a mesh's, the
//     mesh share lock and the model-name map's, the glyph fonts', the record pools', the scene
//     registry's (the loading state word), the loading screen's own. Some nest (a model freed
//     under the bookkeeping lock gives its mesh back under the mesh share lock, then the name
//     map's); none is held while a thread first takes a scene's object lock (taking again the
//     one it holds is not waiting).
// The waits, and the rule each follows:
//  - A cancel of an object's loads (a release, a destroy, a clear, a scene's end, the object
//    freed) waits in the loader for a running record while the caller may hold the object lock
//    (inside a frame, or ReleaseObjectById with the identifier map's too) and an inner lock
//    (a list freeing what it holds). So a load waits for the object lock only by trying, and
//    gives up once a cancel of the object it places waits (the model's clearing word, the
//    effect's cancelling word, the model a fallback effect is loaded for); once it has placed
//    its object, it needs no lock but the loading lists'.
//  - The loading screen's thread is joined (end, clear, destroy, shutdown) only after its on
//    flag went; its draw waits for the object lock only by trying, and gives up once the flag
//    is gone, so the joining caller may hold the object lock.
//  - A scene destroyed waits for its frame (destroyed after it, when let go from inside it),
//    for its loads (cancelled first) and for its loading screen, before any of its locks go.
//  - Host calls: the host's log is not called while the thread holds an object lock or builds
//    a mesh's parts (lines wait, HostLogHold); what a host may do inside its log and its loader
//    is written in platform/host/ILog.h, IAsyncLoader.h and AsyncData.h.
class SceneBase : public IScene, public ObjectOwner {
public:
    SceneBase();
    ~SceneBase() override;
    SceneBase(const SceneBase&) = delete;
    SceneBase& operator=(const SceneBase&) = delete;

    // --- ObjectOwner ---
    SpaceObject* GetRootObject() const override { return m_root; }
    ObjectLock& GetObjectLock() override { return m_objectLock; }
    void ForgetObjectId(std::uint32_t id) override { UnregisterObjectId(id); }
    // Erases every entry of the named-object map that points to the object (the vectors stay,
    // possibly empty).
    void RemoveNamedObject(const SpaceObject* object) override;
    float GetCurrentLightTime() override { return GetLightTime(); }
    IScene* GetHostScene() override { return this; }
    bool AdoptDetachedEffect(SpaceObject* node) override;

    // --- IScene: operations that do nothing or answer a constant here ---
    void MapToWorld(const float*, Vec3*) override {}
    void WorldToMap(const Vec3*, float*) override {}
    void ScreenToWorld(const float*, Vec3*) override {}
    void WorldToScreen(const Vec3*, float*) override {}
    void SetNameLabel(const char*, float, float, float) override {}
    void RemoveNameLabel(const char*) override {}
    void ClearNameLabels() override {}
    bool IsWalkable(float, float) override { return true; }
    void Reserved8() override {}
    void Reserved9() override {}
    // The screen labels: the scene's one label list, and the overlay operations the interface
    // library calls back while it draws a label's window.
    bool OnLabelMouseMove(int x, int y) override { return m_labels.SetCursorPosition(x, y); }
    bool OnLabelClick(int x, int y) override { return m_labels.HitTest(x, y); }
    // A model of another scene is labelled while that scene keeps it (see LinkTo).
    void AddLabel(const char* windowName, IModel* model, const char* socketName) override;
    void RemoveLabel(const char* windowName, IModel* model, const char* socketName) override {
        m_labels.RemoveLabel(windowName, model, socketName);
    }
    void SetOverlaySize(int width, int height) override { m_labels.SetOverlaySize(width, height); }
    void SetOverlayTexture(render::ITexture* texture) override { m_labels.SetQuadTexture(texture); }
    void AddOverlayQuad(float x, float y, float u, float v, std::uint32_t colour) override {
        m_labels.AddQuad(x, y, u, v, colour);
    }
    void FlushOverlayQuads() override { m_labels.FlushQuads(); }
    // Both kinds of scene run the label pass in their render step, under the object lock.
    OrthoLabelList& Labels() { return m_labels; }
    bool AddGrass(const char*, char*, int, int, int, int, int, bool, float, float, float, std::uint32_t) override {
        return false;
    }
    void Reserved15() override {}
    void RemoveGrass(const char*) override {}
    int GetGrassCount() override { return 0; }
    const char* GetGrassName(int) override { return nullptr; }
    void Reserved19() override {}
    void SetGrassParams(std::uint8_t, std::int32_t, std::int32_t, float, float, float, float) override {}
    bool IsModelSpecularEnabled() override { return true; }
    void EnableModelSpecular(bool) override {}
    void SetModelSpecularColor(const std::uint8_t*) override {}
    const std::uint8_t* GetModelSpecularColor() override { return nullptr; }
    void AdjustZoom(bool, float) override {}
    void GetZoom(bool*, float*) override {}
    ISpaceLines* CreateSpaceLines(int, bool, std::uint32_t) override { return nullptr; }
    IBSPTree* GetBSPTree() override { return nullptr; }
    bool LoadAStar() override { return true; }
    bool LoadFxes() override { return true; }
    bool LoadModels() override { return true; }
    bool LoadWaters() override { return true; }
    void SetGroundUpdateFlag(bool) override {}
    bool LoadPlaneFogs() override { return true; }
    bool LoadElectricities() override { return true; }
    bool LoadBlazes() override { return true; }
    bool LoadExtraSection() override { return true; }
    void SetEffectCutLevel(int) override {}
    int GetEffectCutLevel() override { return 0; }
    IWaterBlock* AddWaterBlock(const float*, const char*, const char*) override { return nullptr; }
    void SetScreenImage(bool, render::ITexture*, const float*) override {}
    void* CreateCrossTexture(const char*, int, const float*, int) override { return nullptr; }
    void LoadCrossTextureImage(const char*, const char*) override {}
    void RemoveCrossTexture(std::string) override {}
    void ClearCrossTextures() override {}
    void SetCrossTextureWave(const char*, float, float, float, float, float, int) override {}
    void GetCrossTextureWave(const char*, float*, float*, float*, float*, float*, bool*) override {}
    void SetCrossTextureFlag(const char*, bool) override {}
    void GetCrossTextureNames(std::vector<std::string>&) override {}
    void EnableDecals(bool) override {}
    bool IsGroundReady() override { return true; }
    bool Load(const char*) override { return false; }
    void AddModelDecal(void*, IVisibleObject*) override {}
    void RemoveModelDecals(void*) override {}
    void WriteReport(common::IXmlNode*) override {}
    void Reserved186() override {}
    void Reserved187() override {}
    // The map's sounds are a 2D scene's.
    std::uint32_t PlaySoundAt(std::int32_t, int, int) override { return 0; }
    std::intptr_t ForwardAudio31(std::intptr_t, std::intptr_t) override { return 0; }
    std::intptr_t ForwardAudio32(std::intptr_t, std::intptr_t) override { return 0; }
    int Reserved191() override { return 0; }
    bool LoadSounds() override { return false; }
    const std::uint8_t* GetAmbientColor() override { return m_ambient; }
    ISkyObject* CreateSkyObject(const char*) override { return nullptr; }

    // --- IScene: the scene's own operations ---
    int GetSceneType() override { return m_sceneType; }
    void Update() override;
    void SetModelPassCount(int count) override { m_modelPassCount = count; }
    int GetModelPassCount() override { return m_modelPassCount; }
    void GetDefaultZRange(float* zNear, float* zFar) override;
    Light* CreateLight(int kind) override;
    void SetAmbientColor(const std::uint8_t* colour) override;
    Camera* CreateCamera(bool makeActive) override;
    bool SetActiveCamera(Camera* camera) override;
    Camera* GetActiveCamera() override;
    IModel* CreateModel(const char* path, int flags, int asyncValue, AsyncData** out) override;
    IFxBase* CreateFx(const char* path, int flags, bool async, AsyncData** out, int value) override;
    PrimObject* CreatePrimObject(int kind, std::uint32_t vertexFormat, bool withMaterial) override;
    IVisibleObject* CreateVisibleNode(IExtVisibleHost* host) override;
    ISpeaker* CreateSpeaker(const char* path, int type, int flag) override;
    void CloneObject(ISpaceObject* object) override;
    bool ReleaseObjectById(std::uint32_t id, bool withChildren) override;
    bool ReleaseObject(ISpaceObject* object, bool withChildren) override;
    // Destroys a model or effect whose load has not ended, its load cancelled (a running one
    // waited for); false for anything else, and for one whose load ended meanwhile.
    bool ReleaseLoadingObject(SpaceObject* object);
    bool IsObjectAlive(std::uint32_t id) override { return IsObjectIdRegistered(id); }
    int GetLightCount() override;
    Light* GetLight(std::uint32_t index) override;
    render::ISceneLightState* GetLightState() override;
    int GetModelCount() override;
    IModel* GetModel(std::uint32_t index) override;
    IModel* FindModel(const char* name) override;
    int GetLoadingModelCount() override;
    IModel* GetLoadingModel(std::uint32_t index) override;
    int GetFxCount() override;
    IFxBase* GetFx(std::uint32_t index) override;
    IFxBase* FindFx(const char* name) override;
    int AddNamedObject(IVisibleObject* object, const char* name) override;
    int CountNamedObjects(const char* name) override;
    int GetNamedModels(IModel** out, const char* name) override;
    int GetNamedKind4Objects(IFxBase** out, const char* name) override;
    bool IsActive() override { return m_active != 0; }
    int PickModelsAt(const float* screenPoint, IModel** models, float* ts, int room, int flags,
                     const char* name) override;
    IModel* PickModelByRay(const Ray& ray, float* t, int flags, const char* name) override;
    IModel* PickModel(const float* screenPoint, Vec3* hit, int flags, const char* name) override;
    void GetAllModels(std::vector<IModel*>& out) override;
    void GetAllFx(std::vector<IFxBase*>& out) override;
    void PickModelsByRay(const void* query, PickCallback callback, int flags, const char* name,
                         void* user) override;
    const float* GetLastPickPoint() override;
    const void* GetLastPickDetail(void* out) override;
    void MoveObjectToScene(IVisibleObject* object, IScene* target) override;
    std::uint32_t GetProgress() override;
    int GetSceneId() override { return static_cast<int>(m_sceneId); }
    int GetPrimObjectCount() override;
    PrimObject* GetPrimObject(std::uint32_t index) override;
    int GetVisibleNodeCount() override;
    IVisibleObject* GetVisibleNode(std::uint32_t index) override;
    int CountPlayingFx() override;
    int CountChildEffects() override;
    void AddAudioProject(const char* name) override;
    int StartTransition(int mode) override;
    // A speed of 0 or less would never end a transition: the old speed is kept.
    void SetTransitionSpeed(float speed) override;
    int GetState() override { return m_state; }
    // Draws the scene into a 400 x 300 target and saves it as DDS to "d://cc.dds" (the host's
    // drive directory); the render target is put back. A null scene is refused with a log line.
    void SaveDebugSnapshot(IScene* scene) override;
    // Five 400 x 300 DDS images of the picture (under the resource root) with 13, 10, 7, 4 and
    // 0 of its 4 x 4 cells black, drawn at random, written under the resource root as
    // "\cegui\imagesets\question\question1.dds" to "question5.dds". A missing picture is
    // logged and a blank one used.
    void BuildQuestionImages(const char* picture) override;
    void BeginLoadingScreen(bool showWord) override;
    void AddLoadingProgress(int amount, int status) override;
    void EndLoadingScreen() override;
    bool IsLoadingScreenOn() override;
    // Asks for the text centred 90 pixels above the bottom of the back buffer in the scene's
    // text font (got at the first line); the two leading values have no effect. The line is
    // drawn once, by the next of the scene's frames or the loading screen's, whichever is first.
    void DrawText(int, int, float r, float g, float b, float a, const char* text) override;
    // Draws the lines asked since the last call and forgets them, with the glyph cells they held;
    // the caller holds the scene's object lock (the kinds' Render, the loading screen's frame).
    void DrawTextLines();
    // Lines asked and not drawn yet (what tests read).
    std::size_t PendingTextLines() const { return m_textLines.size(); }
    // The transition's frame, drawn by the kinds' Render after the scene: moves its parts over
    // the captured screen and sets the state word (0 with no transition, 2 when it ends).
    void DrawTransition();
    ScreenTransition* Transition() const { return m_transition.get(); }
    // The captured screen and the primitives that draw the transition's parts over it.
    render::ITexture* TransitionTarget() const { return m_transitionTarget; }
    const std::vector<render::IPrimitive*>& TransitionPrimitives() const { return m_transitionPrimitives; }
    // The scene's text font, got from the glyph-font manager on first need.
    GlyphFont* EnsureTextFont();
    GlyphFont* TextFont() const { return m_textFont; }
    void UpdateBillboard(SpaceObject* object) override;
    void SetActive(bool active) override;
    bool OnResetDevice() override;
    void OnLostDevice() override;
    void UpdateObject(SpaceObject* object) override;
    Light* GetMainLight() override { return m_mainLight; }
    // The scene's lights (tests fill the stand-in list directly).
    LightList* Lights() { return m_lights; }
    void OnModelLoaded(IModel* model) override;
    // Frees an object this scene holds; another scene's is left where it is.
    void DestroyObject(ISpaceObject* object) final;
    void Clear() override;
    void SetState(int state) override { m_state = state; }
    void UpdateBillboards() override;

    // While set, a missing scene file is told as information, not as an error: the registry
    // tries the binary 3D form first and falls back on the XML one, so its absence is normal.
    void SetMissingFileExpected(bool expected) { m_missingFileExpected = expected; }
    bool IsMissingFileExpected() const { return m_missingFileExpected; }

    // --- object management used by the loaders and the records ---
    // Puts an object into the scene: under the object lock it gets this scene and is hung under
    // the root; then, under the identifier map's lock, its identifier is entered (an identifier
    // already present keeps its old entry). The two locks are taken one after the other.
    void AttachObject(SpaceObject* object);
    // The synchronous model load, also run by the model record on a loader thread.
    virtual IModel* LoadModelFile(IModel* model, const char* path, int flags);
    // The effect load of the effect record.
    virtual IFxBase* LoadFxFile(IFxBase* effect, const char* path, int value);
    // The effect load of a model record naming an effect file: the placement gives up (and the
    // effect it made is freed) once a release or clear of the model waits for the record.
    IFxBase* LoadFxFileForModel(ModelBase* model, const char* path, int value);
    // Adds an effect; from another thread while the scene is live it waits in the effect
    // manager's pending list until the next Update. False (nothing done) when a cancel of the
    // effect's load, or a release or clear of the model it is loaded for, waits for the caller
    // while the object lock is held elsewhere.
    bool AddEffect(IFxBase* effect, const ModelBase* forModel = nullptr);
    SpaceObject* CreateObjectByFileName(const char* path);
    // Unlinks the whole tree below the object.
    void DetachTree(SpaceObject* object);
    // The link a record of this scene (a name, a picture) keeps to the object: plain for the
    // scene's own objects and for objects of no scene, which the way out drops; by identifier
    // for another scene's object, which that scene lets go without telling this one. False
    // (no link) for another scene's object that has no identifier entry.
    bool LinkTo(SpaceObject* object, ObjectLink& out);
    // A model whose asynchronous load failed stays the scene's (the host holds it): listed and
    // attached, with its loading word at -1.
    void AdoptFailedModel(ModelBase* model);
    // The loader's half of an asynchronous CreateModel: the file (null: none, the load fails)
    // read, parsed and built to one side with its natural children, and handed to the model,
    // which the host holds in this scene's tree already. Writes nothing the host can reach.
    void LoadModelContent(ModelBase* model, const char* path, int flags);
    // What a copy of the model takes: 1 its mesh now; 0 its content when the source's load
    // joins it (the source is this scene's and still loading); 2 the source's file, loaded
    // here (the source loads in another scene); -1 nothing, refused with a log line (its load
    // failed).
    int CopyKind(ModelBase* source);
    // The copy, listed and attached already, waits for its source's content: loading until the
    // source's join gives it the same mesh, or its end as a failed load when the source's load
    // fails or the source goes first. A source of another scene: the copy loads its file.
    void FollowSource(ModelBase* source, ModelBase* copy);
    // The file whose load brings `model`'s content, as the model or, for a copy still waiting
    // for its source here (or for the source of that copy), the source asked for it; false
    // when none did. Takes this scene's object lock.
    bool LoadingFileOf(const ModelBase* model, std::string& file, int& flags, int& value);
    // The model whose file a model's content comes from: its own, or along the chain of copies
    // waiting here, its first source's (under the object lock).
    const ModelBase* FileSourceOf(const ModelBase* model) const;
    // Joins the content a loader built for the object, under the object lock (the frames'
    // thread: the host's reads of its loading state come here).
    void JoinLoadedContent(SpaceObject* object) override;

    static void UnregisterObjectId(std::uint32_t id);
    static bool IsObjectIdRegistered(std::uint32_t id);

    // The loading state word (0x10000 started, 65535 loading, 0 done, 0xFFFFFFFF failed),
    // written under the registry lock.
    void SetProgress(std::uint32_t progress);
    void SetFileName(const char* name) { m_name = name ? name : ""; }
    const std::string& GetFileName() const { return m_name; }
    // Written by the scene's load (on a loader thread for an asynchronous one), read by the
    // registry's listings on the main thread.
    int GetModelsFromFile() const;
    void SetModelsFromFile(int count);

    ModelList& Models() { return *m_models; }
    FxMgr& Effects() { return *m_fx; }
    SpaceLinesList& LineObjects() { return *m_lines; }
    PrimObjectList& PrimObjects() { return *m_prims; }
    ExtVisibleNodeList& VisibleNodes() { return *m_nodes; }
    CameraList& Cameras() { return *m_cameras; }
    const std::vector<VisibleObject*>& RenderList() const { return m_renderList; }
    const std::uint8_t* GetAmbientColor() const { return m_ambient; }
    std::uint32_t GetCreatingThread() const { return m_creatingThread; }
    bool IsDestroying() const { return m_destroying.load(); }
    bool IsRendering() const { return m_rendering.load(); }

    // Cancels the scene's loads, waits for a frame in progress and for the host's pending
    // tasks. The registry runs it before it deletes a scene: loader threads may call the
    // scene's own operations until then, so it must come before any destructor starts. The
    // destructors run it too, for scenes deleted otherwise. Runs once.
    void BeginDestroy();

    // Whether the host's frame (Update or Render) is running on this scene: a host object the
    // frame calls may ask for the scene's destruction, which then waits for the frame's end.
    bool InFrame() const { return m_frameDepth > 0; }
    // Whether any scene's frame is running (a scene destroyed from inside it included).
    static bool AnyFrameInProgress() { return s_framesInProgress > 0; }
    // The registry has let the scene go from inside its frame: the frame does no more of its
    // work, and the scene is destroyed as the frame ends.
    void DestroyAfterFrame() { m_destroyAfterFrame = true; }
    bool IsDestroyedAfterFrame() const { return m_destroyAfterFrame; }

    // The process-wide scene counter (tests start from a known value).
    static void SetSceneCounter(std::uint16_t value);

    // What the scene-file readers set: the near and far distance of new cameras (an active
    // camera takes them too), the file's version word, and the scene's audio part.
    void SetDefaultZRange(float zNear, float zFar);
    void SetFileVersion(std::uint32_t version) { m_fileVersion = version; }
    std::uint32_t GetFileVersion() const { return m_fileVersion; }
    SceneAudio& Audio() { return m_audio; }
    // The renderer light state the scene hands its ambient colour and fog to.
    render::ISceneLightState* LightStateOfScene() const { return m_lightState; }
    // The transition effect ("Picture") and its 1024 x 768 render target, made again on each
    // call.
    void CreatePictureEffect();
    render::IEffect* GetTransitionEffect() const { return m_transitionEffect; }

protected:
    // Frees an object the scene holds (DestroyObject has checked that it does); the kinds add
    // what they registered for it.
    virtual void DestroyHeld(SpaceObject* object);

    // Spans one of the host's frame calls (the kinds' Update and Render, outermost first, so
    // that its end is the last thing they do). At the end of the outermost one a scene the
    // registry let go meanwhile is destroyed: nothing of the scene may run after it.
    class FrameScope {
    public:
        explicit FrameScope(SceneBase& scene) : m_scene(scene) {
            ++scene.m_frameDepth;
            ++s_framesInProgress;
        }
        ~FrameScope();
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        SceneBase& m_scene;  // guard: lent (the scene the frame runs in, for the scope)
    };
    // Counts the scene's releases (an object released, the scene cleared). A frame that called
    // out to the host compares it before and after, and goes on only while nothing it collected
    // can have gone.
    std::uint32_t GetReleaseCount() const { return m_releaseCount; }

    // --- the frame bracket the kinds draw inside ---
    // False (draw nothing) while the scene is being destroyed, or, when asked, without an
    // active camera. Otherwise the rendering flag is set, the object lock taken and the active
    // camera's frustum published for culling; EndFrame must follow.
    bool BeginFrame(bool needCamera);
    // Refills the render list with every visible object the main pass does not cull.
    void CollectVisible();
    // A collection of the kind's own: empty the list, then collect each object the kind
    // shows, with what hangs on it and below it, as CollectVisible does from the root.
    void ClearRenderList();
    void CollectRenderList(SpaceObject* object) { CollectFrom(object); }
    // The pre-draw call of every listed object.
    void PreDrawAll();
    // Takes another scene's objects (a picture's model) out of the render list: they are
    // drawn in this frame only, as their scene lets them go without telling this one.
    void DropOtherScenesObjects();
    // Clears the end-of-frame flags, the rendering flag, and releases the object lock.
    void EndFrame();
    // Releases the object's natural children (and what hangs below them), last first.
    void ReleaseAttachments(SpaceObject* object);
    // The one way out of the scene: undoes everything the scene registered for the object (the
    // frame's lists, labels, names, identifier, loading lists, decals and shadow decal, light
    // set, occluder, LOD groups, and what a kind adds in its override), and counts a release so
    // that a frame that called out draws nothing it collected. Every way out (release, destroy,
    // release before the load, a move to another scene) comes here under the object lock;
    // freeing the object, or handing it on, is the way's own step, after this one. A clear
    // empties each of these registries at once instead.
    virtual void ForgetObject(SpaceObject* object);
    // The copies waiting for `source` take its content (or end as failed loads), and theirs
    // after them. Under the object lock.
    void SettleCopiesOf(ModelBase* source, bool loaded);
    // A model whose file changed before its content landed: its waiting copies take the new
    // mesh, and the model it copies (and that one's source, up the line), which loaded at once
    // would have shared its mesh, take it too, their own loads stopped. Extra meshes and
    // materials any of them asked for meanwhile went with the old mesh.
    void CopiesTakeChangedFile(ModelBase* model);
    void DropCopiesMeshRequests(ModelBase* source);
    // Stops a model's own load (waiting for a running one) and drops what it built; the
    // model stays where it is, empty, with what it queued behind the load. Outside the object
    // lock.
    void StopModelLoad(ModelBase* model);
    // The same for an effect whose build has yet to join: it stays, empty.
    void StopEffectLoad(FxBase* effect);
    // Lists the effect as loading here and asks the loader to read its requested file; false
    // when no record could be made. `out`: the record is handed to the caller to submit.
    bool RequestEffectBuild(FxBase* effect, AsyncData** out);
    // A moved object has entered this scene (its lists and tree, under the object lock): what
    // the kind registers for a newcomer.
    virtual void OnObjectArrived(SpaceObject*) {}
    // Cancels the loads of what waits on the loading lists and destroys it; what a load that
    // ran has placed in the tree is left to the lists. Each object's loads are cancelled on
    // their own, so that a load waiting for the object lock gives up: the caller may hold it
    // (a clear from inside a frame), and must come here before it cancels the scene's loads.
    void FreeLoadingObjects();
    int m_sceneType = 0;

private:
    void PublishCamera();
    void UpdateWalk(SpaceObject* object);
    void CollectFrom(SpaceObject* object);
    // Releases the object, its natural children and (when asked) its children, last first.
    void ReleaseSubtree(SpaceObject* object, bool withChildren);
    // A move's two halves: out of this scene's lists and tree under this scene's lock, then
    // into the target's under the target's. False (nothing changed) for an object that cannot
    // move.
    bool TakeForMove(SpaceObject* object, SceneBase* target);
    void AdoptMoved(SpaceObject* object);
    void RemoveFromRenderList(SpaceObject* object);
    void RemoveLoadingModel(ModelBase* model);
    // What an asynchronous model load builds to one side (see LoadModelContent).
    struct ModelContent;
    // The content of one model joined to it, under the object lock: its mesh, its natural
    // children, its first animation; then the requests it queued meanwhile go to the loader.
    // Nothing the host set changes. False when no content had landed.
    bool JoinModelContent(ModelBase* model);
    // Every landed content of this scene's loading models, at the start of a frame.
    void JoinLoadedModels();
    // The copies whose source left before its content landed ask for the source's file.
    void RequestOrphanCopies();
    // What an asynchronous effect load reads to one side, and its build on the frames' thread
    // under the object lock (the host's calls noted meanwhile are set again on the tree).
    struct EffectContent;
    bool JoinEffectContent(FxBase* effect);
    void JoinLoadedEffects();
    // Lists the model as loading here and asks the loader for its requested file; false (the
    // model is taken off the list again) when no record could be made. `out`: the record is
    // handed to the caller to submit.
    bool RequestModelContent(ModelBase* model, AsyncData** out);

    // Lists and attaches a model its load has made (and, when it loaded, makes its natural
    // children and starts it), under the object lock. False (nothing done) when a release of
    // the model waits for the load while the lock is held elsewhere (a release from inside a
    // frame): the model stays on the loading list for the release.
    bool PlaceLoadedModel(ModelBase* model, bool loaded);
    // Natural children read and parsed before their carrier's placement takes the object lock;
    // OnModelLoaded binds them under it. What is not taken goes with the set.
    struct PreparedChild;
    class PreparedChildren;
    // The model children (and theirs) the sockets of a just-loaded model name, loaded outside
    // the lock. `chain` holds the files above: a file naming one of them is left to the bind.
    void PrepareNaturalChildren(ModelBase* model, PreparedChildren& out, std::vector<std::string>& chain);
    // The child prepared for this carrier, socket and file on this thread, placed; null when
    // none was.
    SpaceObject* TakePreparedChild(const ModelBase* carrier, int socket, const std::string& name);
    // The children prepared for the placement running on this thread.
    static thread_local PreparedChildren* t_prepared;  // guard: lent (the placing frame on this thread holds it)
    // The object lock for a loader thread that places an object; false, not taken, once
    // givingUp() says that someone waits for the load (and may hold the lock).
    bool EnterObjectLockUnless(bool (*givingUp)(const void*), const void* object);
    void RemoveLoadingEffect(FxBase* effect);
    // Loads into the effect (or a new one when null) and places it; see LoadFxFileForModel.
    FxBase* LoadEffect(FxBase* effect, const char* path, int value, const ModelBase* forModel);
    // The loader's half of an asynchronous CreateFx: the file into the effect the host holds,
    // then the effect into the scene.
    FxBase* LoadAskedEffect(FxBase* effect, const char* path, int value);
    // The models under the name, for pick filters.
    std::vector<ModelBase*> NamedModels(const char* name);
    // The objects standing under the name now, in order; links to objects another scene has
    // let go are dropped on the way.
    std::vector<SpaceObject*> LiveNamed(const char* name);

    std::string m_name;
    int m_modelsFromFile = 0;
    // Main thread only: the host's frames and the registry.
    int m_frameDepth = 0;
    static int s_framesInProgress;
    bool m_destroyAfterFrame = false;
    std::uint32_t m_releaseCount = 0;
    std::atomic<bool> m_destroying{false};
    std::atomic<bool> m_rendering{false};
    bool m_destroyStarted = false;
    int m_backBufferWidth = 0;
    int m_backBufferHeight = 0;
    // guard: owned (a counted reference to a shared font, released with the scene)
    GlyphFont* m_textFont = nullptr;
    // The lines asked for the next frame, under the object lock: the glyph batch is shared by
    // every font, so a line is laid out only when it is drawn.
    struct TextLine {
        float x, y;
        float colour[4];
        std::string text;
    };
    std::vector<TextLine> m_textLines;
    std::size_t m_textLineBytes = 0;
    // The loading screen's bar edges and word-picture switch (it reaches them through its access).
    friend struct LoadingScreenAccess;
    float m_barLeft = 0.0f;
    float m_barRight = 0.0f;
    std::uint8_t m_showWord = 0;
    LightList* m_lights = nullptr;  // guard: owned
    render::ISceneLightState* m_lightState = nullptr;  // guard: owned (released with the scene)
    CameraList* m_cameras = nullptr;  // guard: owned
    // Transitions (their issue fills these; the scene gives them back).
    std::vector<render::IPrimitive*> m_transitionPrimitives;  // guard: owned
    render::ITexture* m_transitionTarget = nullptr;  // guard: owned (released with the scene)
    render::IEffect* m_transitionEffect = nullptr;  // guard: owned (released with the scene)
    std::unique_ptr<ScreenTransition> m_transition;
    float m_transitionSpeed = 0.0f;
    float m_screenWidth = 0.0f;
    float m_screenHeight = 0.0f;
    int m_transitionMode = 0;
    int m_transitionModeCount = 4;
    int m_state = 0;
    bool m_missingFileExpected = false;
    SpaceObject* m_root = nullptr;  // guard: owned
    std::uint32_t m_fileVersion = 0;
    // Read by the loader threads when a model finishes loading, written by the host.
    std::atomic<std::uint8_t> m_active{0};
    std::uint8_t m_ambient[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    float m_defaultNear = 1.0f;
    float m_defaultFar = 10000.0f;
    // Guard: drops or frame; the scene's own objects leave it by the way out (ForgetObject); another scene's
    // stay only for the frame that drew them (DropOtherScenesObjects).
    std::vector<VisibleObject*> m_renderList;
    ObjectLock m_objectLock;
    win32::CriticalSection m_updateLock;
    // Named objects keyed by the full 64-bit name hash, so names whose low 32 bits agree stay
    // apart. Guard: the scene's own objects leave by the way out (ForgetObject, and the
    // object's destructor); another scene's are handles resolved where read (ObjectLink).
    std::map<std::uint64_t, std::vector<ObjectLink>> m_namedObjects;
    ModelList* m_models = nullptr;  // guard: owned
    FxMgr* m_fx = nullptr;  // guard: owned
    SpaceLinesList* m_lines = nullptr;  // guard: owned
    PrimObjectList* m_prims = nullptr;  // guard: owned
    ExtVisibleNodeList* m_nodes = nullptr;  // guard: owned
    std::uint32_t m_loadingState = 0;
    SceneAudio m_audio;
    // guard: owned (models loading for this scene, deleted by its clear)
    std::vector<ModelBase*> m_loadingModels;
    // Effects asked for asynchronously whose build has yet to join them (in the tree already).
    std::vector<FxBase*> m_loadingEffects;  // guard: drops (ForgetObject takes one out as it goes)
    win32::CriticalSection m_loadingLock;
    // Copies made of a model still loading, each with its source: under the object lock.
    struct WaitingCopy {
        ModelBase* source;  // guard: drops (ForgetObject of either ends the entry)
        ModelBase* copy;    // guard: drops (as source)
    };
    std::vector<WaitingCopy> m_waitingCopies;
    // Copies whose source left this scene (released or moved) before its content landed: each
    // loads the file the source asked for, at the next join (a frame, or the host's ask).
    // Under the object lock.
    std::vector<ModelBase*> m_orphanCopies;  // guard: drops (ForgetObject takes one out as it goes)

    std::uint32_t m_creatingThread = 0;
    std::uint32_t m_sceneId = 0;
    Light* m_mainLight = nullptr;  // guard: key (never set here: a 3D scene has none)
    int m_modelPassCount = 0;
    std::unique_ptr<BillboardBlock> m_billboards;
    OrthoLabelList m_labels;
};

}  // namespace quor::world
