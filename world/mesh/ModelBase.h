#pragma once
#include <atomic>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/IRenderer.h"
#include "world/core/IModel.h"
#include "world/core/LoadedContent.h"
#include "world/core/SharedString.h"
#include "world/core/VisibleObject.h"
#include "world/core/math/Geometry.h"
#include "world/core/math/Matrix.h"
#include "world/mesh/ShadowPlanes.h"
#include "world/mesh/SubMesh.h"

namespace quor {
class AsyncData;
}

namespace quor {
class MeshBase;
class MeshSkeletal;
class MeshData;
class MeshSocket;
class MeshVertexBuffer;
class TrackData;
class CollisionMeshRecord;
struct SubMeshInfo;
}  // namespace quor

namespace quor::render {
class ISkinBuffer;
class IExtTechnique;
class IMaterial;
class IMaterialGroup;
}  // namespace quor::render

namespace quor::world {

class Camera;
class IScene;
class Light;
class ModelBase;
class TrackSampled;

// The record of which scene lights light one model: one switch per light of the scene, in
// the scene's light order. The scene's light state hands it out when the model needs lights.
struct ModelLightSet {
    std::vector<std::uint8_t> enabled;
};

// One binding of an object to a socket.
struct SocketBinding {
    std::uint16_t socket = 0;
    std::uint32_t mask = 0;
    std::uint32_t bindKind = 0;
    std::uint16_t extra = 0;
    bool attachment = false;
    // A bone-bound entry of a skeletal model: its bone and the offset kept from it.
    std::uint16_t bone = 0xFFFF;
    Matrix offset;
};

// Planar shadows: up to 8 planes, one shadow part per (plane, light) pair.
struct PlaneShadowRecord {
    static constexpr int kMaxPlanes = 8;
    std::vector<render::ISkinBuffer*> parts;  // guard: owned (released by the shadow's clear)
    // The light and the plane index of each part, index for index.
    std::vector<Light*> partLights;  // guard: drops (as `lights`)
    std::vector<int> partPlanes;
    // Guard: drops; lights of the model's scene, freed only with that scene's light list, after its
    // models; a model leaving the scene drops them (ModelBase::DropPlaneShadowLights).
    Light* lights[kMaxPlanes] = {};
    std::uint32_t lightCount = 0;
    std::uint8_t dirty = 0;
    float planes[kMaxPlanes][4] = {};
    float placedPlanes[kMaxPlanes][4] = {};
    std::int32_t kinds[kMaxPlanes] = {};
    std::uint32_t planeCount = 0;
};

// A per-model instance of a named technique (the outline among them).
struct RenderEffectEntry {
    render::IExtTechnique* technique = nullptr;  // guard: key (the technique as the host named it)
    render::IMaterial* material = nullptr;  // guard: owned (released by the model's clear)
    ModelBase* model = nullptr;  // guard: outlives (the model that holds the entry)
    const Matrix* world = nullptr;  // guard: self (that model's world matrix)
    std::uint8_t enabled = 0;
};

// A text of the "world_name" group kept over a socket.
struct NameLabelEntry {
    std::string socketName;
    std::string labelName;
    std::int32_t pixelOffset = 0;
    IScene* scene = nullptr;  // guard: key
};

// What the planar-shadow and shadow-volume draws hand to the renderer: the stream of the
// current level and its ranges.
struct ModelDrawDescription {
    render::IVertexBuffer* stream = nullptr;  // guard: lent (the mesh's stream, for one draw)
    std::vector<render::DrawRange> ranges;
};

// A model: the scene object that shows one shared mesh instance. Holds the scene-side state
// (bound objects, socket tracks, shadows, labels, light set) and forwards the rest to the mesh.
//
// Threads: the loader's workers add and change meshes; the scene's thread updates and draws
// under the scene's object lock. A new mesh is published, and a replaced one destroyed, only
// under that lock, so a draw never sees a mesh half loaded or freed.
class ModelBase : public IModel, public VisibleObject, public LoadedContentSlot {
public:
    ModelBase();
    ~ModelBase() override;

    // --- IModel ---
    void SetSocketLabel(const char* socketName, const char* labelName, int pixelOffset, IScene* scene) override;
    void RemoveSocketLabel(const char* socketName) override;
    std::uint8_t GetStateByte() override { return SpaceObject::GetStateByte(); }
    bool AddMeshFile(const char* file, int async, std::uint32_t* requestId) override;
    bool LoadAnimationFile(const char*, int, std::uint32_t*) override { return false; }
    SpaceObject* GetSpaceObject(int) override { return this; }
    IVisibleObject* GetVisibleObject() override { return this; }
    bool BindChildToSocket(ISpaceObject* object, int socket, std::uint32_t mask, bool wholeMatrix,
                           std::uint16_t extra) override;
    bool UnbindSocketChildren(int socket, bool keepWorld, int objectType) override;
    bool UnbindChildFromSocket(ISpaceObject* object, bool keepWorld) override;
    int GetAttachedCount() override {
        LoaderWorkGuard loader(*this);
        return static_cast<int>(m_bound.size());
    }
    ISpaceObject* GetAttachedObject(int index) override;
    bool GetBoundingBox(Vec3& min, Vec3& max, const Vec3* corners8) override;
    void GetWorldBound(Vec3* center, float* radius, Vec3* extents, int space) override;
    void GetPartWorldBound(int part, Vec3* center, float* radius, Vec3* extents, int space) override;
    bool ContainsPoint(const Vec3& point, int flags) override;
    bool IntersectRay(const Ray& ray, std::uint32_t* subMesh, float* t, int flags) override;
    void SetVertexColorEnabled(bool enabled) override;
    void SetSubMeshRenderFlags(std::uint8_t first, std::uint8_t second) override;
    bool CreatePlaneShadow(const float* plane, Light* light, int kind) override;
    bool CreateShadow(int placement, const float* extents) override;
    void SetShadowTarget(ISpaceObject* object) override;
    void SetShadowPlaneOffset(float d) override;
    float GetShadowPlaneOffset() override;
    void ReleaseShadow() override;
    void SetShadowVisible(bool visible) override;
    bool SetShadowLightAlpha(int light, std::uint8_t alpha) override;
    int GetShadowMode() override { return m_shadowMode; }
    void SetShadowMode(int mode) override;
    bool SetRenderEffectEnabled(const char* effect, bool enable) override;
    int GetSubMeshCount() override;
    const SubMeshInfo* GetSubMeshInfo(int i) override;
    int FindSubMesh(const char* name) override;
    bool IsSubMeshVisible(int i) override;
    bool SetSubMeshVisible(int i, bool visible) override;
    bool SetSubMeshColor(int i, std::uint32_t colour) override;
    bool HasAnimation(int kind) override;
    std::uint16_t FindAnimation(const char*, bool) override { return 0xFFFF; }
    int GetAnimationCount(int kind) override;
    const char* GetAnimationName(int) override { return nullptr; }
    int GetCurrentAnimation(int kind) override;
    bool PlayAnimation(int index, int kind, float startTime, int loopFlags) override;
    bool PlaySkeletalAnimation(int, float, int, float, int, float) override { return false; }
    // Without a skeleton there is no animation to play on the upper body; switching it off is done.
    bool PlaySplitAnimation(bool enable, int, float, int, float) override { return !enable; }
    void SetSplitBoneMatrix(const Matrix*) override {}
    bool PlayAnimationGroup(const char*, float) override { return false; }
    bool PlayAnimationByName(const char*, float, int) override { return false; }
    bool PlayAnimationSequence(const char*) override { return false; }
    void StopAnimation(int index, int kind) override;
    bool IsAnimationPlaying(int kind) override;
    bool SetAnimationTime(float time, int kind) override;
    float GetAnimationTime(int kind) override;
    void SetAnimationSpeed(float speed, int kind) override;
    float GetAnimationSpeed(int kind) override;
    void SetAnimationReverse(bool reverse, int kind) override;
    bool IsAnimationReverse(int kind) override;
    void SetAnimationLoop(bool loop, int kind) override;
    bool IsAnimationLoop(int kind) override;
    float GetAnimationLength(int kind) override;
    bool IsAnimationFinished(int kind) override;
    const char* PopAnimationEvent() override { return nullptr; }
    void Reserved61() override {}
    const char* GetAnimationEvent(int) override { return nullptr; }
    int GetAnimationEventCount() override { return 0; }
    TrackData* GetAnimationExtra(int) override { return nullptr; }
    int GetBoneCount() override { return 0; }
    int GetBonePaletteSize() override { return 0; }
    std::uint16_t GetBonePaletteEntry(int) override { return 0xFFFF; }
    std::uint16_t FindBone(const char*) override { return 0xFFFF; }
    std::uint16_t GetBoneParent(int) override { return 0xFFFF; }
    const char* GetBoneName(int) override { return nullptr; }
    void GetBoneTransform(int, float*, float*, float*) override {}
    bool GetBoneWorldMatrix(int, Matrix&, int) override { return false; }
    void SampleBone(int, float, Matrix&) override {}
    void SampleBoneWorld(int, float, Matrix&) override {}
    int GetSocketCount() override;
    int FindSocket(const char* name) override;
    const std::vector<std::string>* GetSocketObjectList(int socket) override;
    ISpaceObject* GetSocketObject(int socket, int position) override;
    bool GetSocketWorldMatrix(int socket, Matrix& out) override;
    TrackSampled* GetSocket(int socket, std::uint32_t* syncToMorph) override;
    void SetTransparent(bool transparent) override;
    bool IsTransparent() override;
    // A model asked for asynchronously stands in its scene empty until its content is joined:
    // asked on the frames' thread, content a loader has built for it is joined first (under
    // the scene's object lock), so that a host waiting on this without frames sees it drop.
    // Asked on another thread, nothing is joined: the state as it stands (LoadingState).
    int IsLoading() override;
    bool SetSubMeshMaterial(int i, render::IMaterial* material) override;
    render::IMaterial* GetSubMeshMaterial(int i) override;
    void ReplaceMaterial(render::IMaterial* from, render::IMaterial* to) override;
    int GetSubMeshMaterialSlot(int i) override;
    bool SetSubMeshMaterialSlot(int i, int slot) override;
    render::IMaterialGroup* GetMeshMaterialInfo() override;
    void SetMaterialSet(render::IMaterialGroup* set) override;
    render::IMaterialGroup* GetMaterialSet() override;
    bool LoadMaterialFile(const char* file, int async, std::uint32_t* requestId) override;
    void SetAlphaTest(bool enable, int reference) override;
    void SetAlphaBlendMode(int mode) override;
    void SetSubMeshRenderMode(const RenderModeDesc& mode) override;
    bool IsAnimationEndPending() override { return false; }
    void AcknowledgeSkeletalState() override {}
    void SetSorterType(std::uint32_t type) override;
    std::uint32_t GetSorterType() override;
    bool IsSequenceFinished() override { return false; }
    common::SharedString GetMeshFileName() override;
    const MeshSocket* GetSocketData(int socket) override;
    void SetMeshRenderFlag(std::uint8_t flag) override;
    int GetTriangleCount() override;
    void Reserved105() override {}
    std::uint32_t GetId() override { return SpaceObject::GetId(); }
    void UpdateSkeletalBounds() override {}
    void FreezeAtTime(float) override {}

    // --- the model's own table, continuing the primary face ---
    virtual void ResetSubMeshes(ModelLightSet* lightSet);                                     // 109
    virtual bool ChangeMeshData(const char* name, MeshData* data);                            // 110
    virtual bool ChangeMeshFromMemory(const char* name, const void* image, std::size_t size); // 111
    virtual bool ChangeMeshFile(const char* name);                                            // 112
    virtual void CopyFrom(ModelBase* other);                                                  // 113
    virtual bool BindAttachmentToSocket(ISpaceObject* object, int socket, std::uint32_t mask,
                                        bool wholeMatrix, std::uint16_t extra);               // 114
    virtual bool UnbindAttachmentFromSocket(ISpaceObject* object, bool keepWorld);            // 115
    virtual int Reserved116() { return 0; }                                                   // 116
    virtual std::uint32_t GetVertexCount(int level);                                          // 117
    virtual const float* GetPositionData(int level);                                          // 118
    virtual const float* GetNormalData(int level);                                            // 119
    virtual const std::uint32_t* GetColorData(int level);                                     // 120
    virtual std::uint32_t GetUVChannelCount(int level);                                       // 121
    virtual const float* GetUVData(int channel, int level);                                   // 122
    virtual std::uint32_t GetIndexCount(int level);                                           // 123
    virtual const std::uint16_t* GetIndexData(int level);                                     // 124
    virtual void CollectTriangles(int& counter);                                              // 125
    virtual void GetSubMeshVertexRange(std::uint32_t* first, std::uint32_t* count, int i, int level);  // 126
    virtual void GetSubMeshIndexRange(std::uint32_t* first, std::uint32_t* count, int i, int level);   // 127
    virtual MeshBase* CreateMesh();                                                           // 128
    // The model's own per-frame work, run at the end of the object's Update.
    virtual void UpdateModel();                                                               // 129
    virtual bool GetSocketMatrix(int socket, Matrix& out);                                    // 130
    virtual bool NeedsNormalize(int i);                                                       // 131
    virtual bool IsCullingReversed(int i);                                                    // 132
    virtual int IsSkeletal() = 0;                                                             // 133

    // --- the second face ---
    int GetObjectType() override { return 3; }
    void SetVisible(bool visible, bool recursive) override;
    void Clear() override;
    bool IsVisible() override;
    void Update() override;
    void DropBoundObject(ISpaceObject* object) override;
    void InvalidateTransform() override;
    int GetDrawPass() override;
    int GetPartDrawPass(int part) override;
    common::SharedString GetResourceName() override { return GetMeshFileName(); }
    void SetLod(int level, int a, int b) override;
    const Bounds* GetLocalBound() override;
    const Bounds* GetPartBound(int part) override;
    const Bounds* GetPartBoundInParent(int part) override;
    const Bounds* GetPartBoundInWorld(int part) override;
    bool PreDraw() override;
    void DrawPart(int part) override;
    bool IsCulled(int part, int pass) override;
    bool GetPartCulled(int part, int pass) override;

    // --- the third face ---
    int GetPartCount() override { return GetSubMeshCount(); }
    void SetPartParam(int part, int visible) override { SetSubMeshVisible(part, visible != 0); }
    bool IsVisibleThunk(int part) override { return IsSubMeshVisible(part); }
    void DrawParts(int pass) override;
    void Prepare() override;
    bool GetSubtreeBox(Vec3& min, Vec3& max, ISpaceObject* reference) override;

    // --- loading (the loader's records call these on its threads) ---
    // `counted`: the load was counted as loader work when it was asked for (AddMeshFile), and
    // ends it where it publishes the bounds.
    // `since`, when given: the file changes (FileChanges) when the file was asked for; a change
    // published since then replaced the mesh the file was for, and the file is not added.
    bool AddMeshFileNow(const char* file, bool counted = false, const std::uint32_t* since = nullptr);
    bool LoadMaterialFileNow(const char* file, const std::uint32_t* since = nullptr);
    void SetLoadOption(int value) { m_loadOption = value; }
    int GetLoadOption() const { return m_loadOption; }
    // How the model's last load ended (its own content, or an extra file): 1 none has ended
    // yet, 0 loaded, -1 failed. Written where a load ends; what IsLoading answers once nothing
    // of the model is outstanding.
    void SetLoadOutcome(int value) { m_loadOutcome.store(value, std::memory_order_release); }
    // The loading state as it stands, joining nothing (the loader's and the frame's own reads,
    // and a host's on another thread than the frames'): 1 while the model's own content or any
    // of its own requests is outstanding, else how its last load ended. Derived, never set: a
    // join, a landing or a cancel changes what is outstanding and this follows.
    int LoadingState() const {
        if (AwaitsContent() || m_requests.load(std::memory_order_acquire) > 0) return 1;
        return m_loadOutcome.load(std::memory_order_acquire);
    }
    // A request of the model's own (an extra mesh, material or animation file) is outstanding
    // from its record's making until its load has ended or it is given back unrun; the record
    // counts itself in and out (AsyncRecords.cpp), once each.
    void BeginRequest() { m_requests.fetch_add(1, std::memory_order_acq_rel); }
    void EndRequest() { m_requests.fetch_sub(1, std::memory_order_acq_rel); }

    // The file (and load flags) the model's own asynchronous load reads: a move to another
    // scene asks for it again there.
    void SetRequestedFile(const char* file, int flags, int value) {
        m_requestedFile = file ? file : "";
        m_requestedFlags = flags;
        m_requestedValue = value;
    }
    const std::string& RequestedFile() const { return m_requestedFile; }
    int RequestedFlags() const { return m_requestedFlags; }
    int RequestedValue() const { return m_requestedValue; }
    // The model's own asynchronous requests (an extra mesh, a material, animations) asked
    // while its content had yet to be joined: submitted, in order, once it is.
    // `counted`: the request counted as loader work when it was asked for.
    // `animation`: an animation file, which a mesh without a skeleton does not take.
    // `file`, `material`: what an extra mesh or material request asks for, so a copy can ask
    // the same.
    void QueueRequest(AsyncData* record, bool counted, bool animation = false, const char* file = nullptr,
                      bool material = false) {
        m_queuedRequests.push_back({record, counted, animation, material, file ? file : ""});
    }
    // A copy that loads its source's file itself asks for the extra meshes and materials the
    // source has queued: loaded at once, they would be in the mesh it shares.
    void AskQueuedFilesOf(const ModelBase& source);
    void SubmitQueuedRequests();
    // Those requests given back unrun (the model goes, or its load is asked again). With
    // `meshOnly`, only those that add to the mesh (extra meshes, materials): a file change
    // replaces what they would have added, as it does on a model that had them already.
    void DropQueuedRequests(bool meshOnly = false);
    // How many times a file change has replaced the model's mesh: an extra mesh or material
    // asked before a change is not added to the mesh the change brought (loaded at once, it
    // would have gone with the old one).
    std::uint32_t FileChanges() const { return m_fileChanges.load(std::memory_order_acquire); }
    // Whether the model's own load has yet to join its content (requests then queue behind it).
    bool AwaitsContent() const { return m_awaitsContent.load(std::memory_order_acquire) != 0; }
    void SetAwaitsContent(bool on) { m_awaitsContent.store(on ? 1 : 0, std::memory_order_release); }
    // The mesh back to its first state: every animation stopped, sub-meshes shown.
    void ResetMeshState();
    void SetKeepRequests(bool keep) { m_keepRequests = keep ? 1 : 0; }

    // --- scenes ---
    // The loader's work on the model runs under this scene's object lock from now on.
    void SetOwnerScene(IScene* scene);
    IScene* GetOwnerScene() const { return m_ownerScene.load(std::memory_order_acquire); }
    void AttachToScene(IScene* scene);
    void RemoveFromScene(IScene* scene);
    // Registers the mesh's occluder with the host's occlusion service under this model, at its
    // world matrix, after taking back an earlier registration. The service keeps pointing into
    // the mesh's data: the registration is taken back before the mesh is let go or replaced.
    void AddOccluder();
    void RemoveOccluder();
    // The decal step of entering a scene.
    void RegisterSceneDecals(IScene* scene);
    void OnDeviceLost();
    // False without a mesh.
    bool OnDeviceReset();

    // --- queries of the scenes and the decal code ---
    static bool IsVertexColorEnabled(ModelBase* model);
    // The bound of the hit sub-mesh (seven floats) into `out`.
    void GetSubMeshBounds(void* out, std::uint32_t subMesh, std::uint32_t detail, const float* hitPoint);
    const CollisionMeshRecord* GetMeshInfo();
    void BuildPickTrees();
    int CollectDecalTriangles(const Vec3* corners8, float* out, int room);
    MeshVertexBuffer* GetCurrentLevelWord();

    // --- shadows, render effects and name labels (ModelShadow.cpp) ---
    void DrawPlaneShadow(Light* light);
    void DrawShadowVolume();
    void DrawRenderEffects();
    void UpdateShadowHelpers();
    void UpdateNameLabel();
    // Clear's shadow steps: the plane record freed, decal and volume released, effects dropped.
    void ReleaseShadowObjects();
    // The decal placed at the bound centre (the model's update).
    void PlaceShadowDecal();
    // Marks of a moved model: the record dirty, and its parts unless the mode is 2.
    void MarkShadowsMoved();

    // --- state read by the scenes and tests ---
    MeshBase* GetMesh() const { return m_mesh.load(std::memory_order_acquire); }
    // The mesh object a change or CreateMesh fills: a skeletal one for a skeletal model.
    MeshBase* NewMeshObject();
    bool UpdateEnabled() const { return m_updateEnabled.load(std::memory_order_acquire) != 0; }
    ModelLightSet* GetLightSet() const { return m_lightSet; }
    const ModelDrawDescription& DrawDescription() const { return m_draw; }
    std::uint32_t ObjectFlags() const { return m_objectFlags; }
    const std::vector<std::unique_ptr<NameLabelEntry>>& NameLabels() const { return m_labels; }
    const PlaneShadowRecord* PlaneShadows() const { return m_planeShadow.get(); }
    // Whether the model shares its mesh with another model.
    bool SharesMesh() const { return m_sharesMesh != 0; }

    // Fields the scenes and the model list read.
    std::uint8_t leadingFlag = 0;
    std::uint8_t hidden = 0;
    std::uint8_t inGroup = 0;
    std::uint8_t planeShadow[2] = {0, 0};
    // Set by a 2D scene when the model has loaded in it: the 2D-scene mark and the scene's
    // model specular (switch; colour bytes blue, green, red, alpha).
    std::uint8_t in2DScene = 0;
    std::uint8_t specularOn = 0;
    std::uint8_t specularColour[4] = {0, 0, 0, 0};

    static constexpr std::size_t kMaxNameLength = 259;

    // Whether something waits for this model's loads to end (a release or clear, which may hold
    // the scene's object lock): a load waiting for that lock gives up instead.
    bool IsBeingCleared() const { return m_clearing.load(std::memory_order_acquire) != 0; }
    // While this thread reads the natural children of `carrier` before placing it: the
    // children's own waits for the scene's lock give up too once the carrier is being cleared,
    // since whoever clears it holds that lock and waits for this load. Gives back the carrier
    // set before (null when none), which the caller puts back when its reading ends.
    static const ModelBase* ReadChildrenFor(const ModelBase* carrier);

protected:
    friend void UnregisterModelHandle(ModelBase* model);
    // Whether the mesh has skeletal animation `index`; when not, logs that `operation` was
    // refused. The playback reads 0xFFFF (also what -1 becomes) as "the current one again", but
    // from a host that is the answer of a name not found: the host-facing plays take only
    // indices of animations the mesh has.
    bool HasSkeletalAnimation(int index, const char* operation);
    // Places an object by the socket matrix (see the binding rules).
    static void PlaceBound(ISpaceObject* object, const Matrix& socketMatrix, std::uint32_t bindKind,
                           bool wholeMatrix);
    bool Bind(ISpaceObject* object, int socket, std::uint32_t mask, bool wholeMatrix, std::uint16_t extra,
              bool attachment);
    // The entry of an object just adopted as a child or attachment; the object records this
    // model as its carrier.
    SocketBinding& RecordBound(ISpaceObject* object);
    // The mesh for a host's call.
    MeshBase* HostMesh(const char*) { return GetMesh(); }
    // Every entry goes and each object forgets this model (the objects stay where they are).
    void ForgetBound();
    // One scheme for the three changes: `load` fills the new mesh.
    template <typename Load>
    bool ChangeMesh(const char* name, Load load);
    void RebuildSocketTracks();
    void RebuildBoundCaches();
    void TestLightNeeds();
    void ReleaseSocketTracks();
    // Drops this model's reference; at 0 the mesh leaves the name map and is destroyed.
    static void ReleaseMesh(MeshBase* mesh);
    // Runs `work` under the owner scene's object lock when there is one. A loader thread
    // gives up (false) once the model is being cleared, so that Clear waiting for the loader
    // while holding the lock cannot deadlock.
    template <typename Work>
    bool UnderOwnerLock(Work work);
    // The same for code outside this file (the skeletal model).
    bool RunUnderOwnerLock(const std::function<void()>& work);
    // The mesh with a reference taken under the owner's lock (null when there is none or the
    // model is being cleared), and that reference given back under the lock: a loader thread
    // holds the mesh this way while a change on another thread may replace it.
    MeshBase* HoldMesh();
    // The same, unless a file change has been published since `since` (then `replaced` is set
    // and null is answered): checked under the lock the change publishes under, so a change
    // can't land between the check and the hold.
    MeshBase* HoldMeshUnchanged(const std::uint32_t* since, bool& replaced);
    void DropMesh(MeshBase* mesh);
    MeshBase* ReadyMesh() const;
    // Shadow helpers (ModelShadow.cpp): what placing a plane needs of this model; a plane
    // shadow, the whole shadow and its visibility set by a caller holding the owner's lock; the
    // planar parts given back and the record emptied; the planes placed again before a draw.
    ShadowPlaneFrame ShadowFrame();
    bool AddPlaneShadow(const float* plane, Light* light, int kind);
    bool MakeShadow(const float* extents);
    void ShowShadow(bool visible);
    void ReleasePlaneParts();
    // Gives back the plane shadows' parts and forgets their lights; the planes stay.
    void DropPlaneShadowLights();
    // The planar parts, the decal and the shadow volume back to the renderer.
    void GiveBackShadowBuffers();
    void RefreshShadowPlanes();
    ModelLightSet* TakeLightSet(IScene* scene);
    void ReleaseLightSet();

    // --- fields, in the model's order ---
    std::vector<std::unique_ptr<NameLabelEntry>> m_labels;
    std::uint8_t m_animationFlag = 1;
    std::atomic<MeshBase*> m_mesh{nullptr};  // guard: owned (destroyed with the model)
    std::atomic<std::uint8_t> m_updateEnabled{1};
    // Objects at the sockets and bones: each names this model as its carrier, and leaves the map
    // (DropBoundObject) whenever its parent changes or it goes; ForgetBound when this model goes.
    std::map<ISpaceObject*, SocketBinding> m_bound;  // guard: drops
    // guard: owned (ReleaseSocketTracks deletes them; one still played when the model lets go is
    // handed to the track registry, pending until its last player lets go)
    std::vector<TrackSampled*> m_socketTracks;
    std::int32_t m_decalKind = 0;
    std::uint8_t m_shadowFlag = 1;
    std::unique_ptr<PlaneShadowRecord> m_planeShadow;
    // guard: owned (released with the model; the scene's decal list drops it first)
    render::ISkinBuffer* m_decal = nullptr;
    std::uint8_t m_extentsOff = 0;
    float m_decalExtents[2] = {0.0f, 0.0f};
    render::ISkinBuffer* m_shadowVolume = nullptr;  // guard: owned (released with the model)
    RenderRecord* m_shadowTarget = nullptr;  // guard: outlives (the renderer's record for this model)
    std::int32_t m_shadowMode = 0;
    // guard: key (the technique as the host named it)
    std::map<render::IExtTechnique*, RenderEffectEntry> m_renderEffects;
    ModelDrawDescription m_draw;
    ModelLightSet* m_lightSet = nullptr;  // guard: owned
    // guard: outlives (the scene that holds the model, cleared as it leaves)
    std::atomic<IScene*> m_ownerScene{nullptr};
    std::atomic<int> m_loadOutcome{1};
    std::atomic<int> m_requests{0};
    std::uint8_t m_keepRequests = 0;
    // The host's occlusion service holds this model's occluder (a load placing the model may
    // register it on a loader thread).
    std::atomic<bool> m_occluderAdded{false};

    // Bound caches (whole object and per sub-mesh), rebuilt after every mesh change.
    std::unique_ptr<Bounds> m_localBoundCache;
    std::unique_ptr<Bounds> m_worldBoundCache;
    std::vector<Bounds> m_partLocalBounds;
    std::vector<Bounds> m_partWorldBounds;
    // Apart from the world ones: a caller may hold both answers at once.
    std::vector<Bounds> m_partParentBounds;
    std::vector<std::uint8_t> m_subMeshFlags;
    // This model's culling result per sub-mesh, this frame. The model's, not its mesh's: a mesh
    // shared by models of two scenes is culled once for each, under each scene's lock.
    std::vector<std::uint8_t> m_partCulled;
    std::uint32_t m_objectFlags = 0;
    std::uint8_t m_sharesMesh = 0;
    int m_loadOption = 0;
    int m_lodParams[3] = {-1, 0, 0};
    // Set when Clear begins, so that a loader thread stops waiting for the object lock.
    std::atomic<std::uint8_t> m_clearing{0};
    // What the owner scene's object lock guards, for a model with no scene: loader threads
    // publishing two loads of the same model take turns.
    std::recursive_mutex m_aloneLock;
    // Light and model movement seen by Prepare.
    std::uint32_t m_lightSerial = 0;
    std::string m_requestedFile;
    int m_requestedFlags = 0;
    int m_requestedValue = 0;
    // guard: owned (submitted at the join, or recycled when the model goes)
    struct QueuedRequest {
        AsyncData* record;  // guard: owned (as the list)
        bool counted;
        bool animation;
        bool material;
        std::string file;
    };
    std::vector<QueuedRequest> m_queuedRequests;
    std::atomic<std::uint8_t> m_awaitsContent{0};
    std::atomic<std::uint32_t> m_fileChanges{0};
};

// Static and vertex-animated models.
class Model : public ModelBase {
public:
    Model() = default;
    ~Model() override;
    int IsSkeletal() override { return 0; }
};

// Cancels a model's outstanding load requests.
void UnregisterModelHandle(ModelBase* model);
// The model list's per-model passes.
void CreateOutlineTechnique(ModelBase* model);
void CreateShadowOnPlaneTechnique(ModelBase* model, int pass);
void CreateShadowVolumeTechnique(ModelBase* model);
// Where a name label over a world point goes on the camera's screen: whole pixels x and y (y
// moved down by the offset) and the depth z / w. False without a render camera or behind the
// eye (w <= 0).
bool PlaceLabel(Camera* camera, const Vec3& point, int pixelOffset, float* out);

// The process-wide record of live mesh instances by file name.
namespace ModelNameMap {
MeshBase* Find(const char* name);
std::size_t Size();
}  // namespace ModelNameMap

}  // namespace quor::world
