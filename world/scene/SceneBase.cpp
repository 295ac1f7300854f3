#include "world/core/Memory.h"
#include "world/scene/SceneBase.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/AsyncData.h"
#include "platform/host/IAsyncLoader.h"
#include "platform/host/IClient.h"
#include "platform/host/IEffect.h"
#include "platform/host/IRenderer.h"
#include "platform/host/IResFileSystem.h"
#include "platform/win32/Thread.h"
#include "world/core/Camera.h"
#include "world/core/ExtVisibleNode.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/HeldLoadRecords.h"
#include "world/core/InterfaceTable.h"
#include "world/core/LightList.h"
#include "world/core/LodGroup.h"
#include "world/core/Log.h"
#include "world/core/NameHash64.h"
#include "world/core/ObjectIdMap.h"
#include "world/core/PrimObject.h"
#include "world/core/Random.h"
#include "world/core/SpaceLines.h"
#include "world/core/SpaceObject.h"
#include "world/core/VisibleObject.h"
#include "world/core/math/Frustum.h"
#include "world/fx/FxBase.h"
#include "world/fx/FxMgr.h"
#include "world/fx/GlyphFont.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/AsyncRecords.h"
#include "world/scene/ExtVisibleNodeList.h"
#include "world/scene/LoadingScreen.h"
#include "world/scene/ModelList.h"
#include "world/scene/SceneRegistry.h"
#include "world/scene/ScreenTransition.h"
#include "world/scene/SpaceLinesList.h"
#include "world/scene/Speaker.h"
#include "world/scene/World.h"
#include "world/skeleton/ModelSkeletal.h"

namespace quor::world {

namespace {
// The object type of effect nodes.
constexpr int kEffectType = 4;

std::uint16_t g_sceneCounter = 0;

constexpr const char* kDefaultModel = "defualt_models\\box.mom";

render::IRenderer* Renderer() { return Interfaces().renderer; }

VisibleObject* AsVisible(SpaceObject* object) {
    return object && object->IsVisibleObject() ? static_cast<VisibleObject*>(object) : nullptr;
}

ModelBase* AsModelBase(IModel* model) { return static_cast<ModelBase*>(model); }
FxBase* AsFx(IFxBase* effect) { return static_cast<FxBase*>(effect); }

}  // namespace

void SceneBase::SetSceneCounter(std::uint16_t value) { g_sceneCounter = value; }

// --- construction and destruction ----------------------------------------------------------------

SceneBase::SceneBase() {
    m_root = NewObject<SpaceObject>();
    if (!m_root) OutOfMemory(sizeof(SpaceObject));
    m_root->PlaceInScene(this);
    // The root never moves: its world matrix is filled here, before any loader thread can place
    // an object under it, so that no two threads ever fill it lazily at once (the host reading a
    // placed model's world beside a loader thread placing another).
    m_root->GetWorldMatrix();
    m_models = NewObject<ModelList>();
    m_fx = NewObject<FxMgr>();
    m_lights = NewObject<LightList>();
    m_cameras = NewObject<CameraList>();
    m_lines = NewObject<SpaceLinesList>();
    m_prims = NewObject<PrimObjectList>();
    m_nodes = NewObject<ExtVisibleNodeList>();
    if (render::IRenderer* renderer = Renderer()) m_lightState = renderer->CreateSceneLightState();
    const std::uint8_t black[4] = {0, 0, 0, 0};
    SetAmbientColor(black);
    m_sceneId = ++g_sceneCounter;
    m_creatingThread = win32::GetCurrentThreadId();
    m_audio.SetOwner(this);
    if (render::IRenderer* renderer = Renderer()) {
        int w = 0, h = 0;
        renderer->GetBackBufferSize(&w, &h);
        m_screenWidth = static_cast<float>(w);
        m_screenHeight = static_cast<float>(h);
    }
    m_billboards.reset(NewObject<BillboardBlock>());
}

void SceneBase::BeginDestroy() {
    if (m_destroyStarted) return;
    m_destroyStarted = true;
    // A loading screen drawing for this scene ends before anything of it goes.
    LoadingScreen::StopFor(this);
    // Loader threads may be running this scene's records: none may start and a running one
    // must end before any scene lock is taken or anything is freed.
    CancelLoadsOf(this);
    m_destroying.store(true);
    while (m_rendering.load()) win32::Sleep(1);
    if (client::IClient* client = Interfaces().client) {
        for (int i = 0; i < 50 && client->GetPendingTaskCount() > 0; ++i) win32::Sleep(10);
    }
}

SceneBase::~SceneBase() {
    BeginDestroy();
    Clear();
    delete m_fx;
    delete m_models;
    delete m_lines;
    delete m_nodes;
    delete m_prims;
    delete m_lights;
    delete m_cameras;
    m_fx = nullptr;
    m_models = nullptr;
    m_lines = nullptr;
    m_nodes = nullptr;
    m_prims = nullptr;
    m_lights = nullptr;
    m_cameras = nullptr;
    if (render::IRenderer* renderer = Renderer()) {
        for (render::IPrimitive* p : m_transitionPrimitives) renderer->ReleasePrimitive(p);
        if (m_transitionTarget) renderer->ReleaseTexture(m_transitionTarget);
        if (m_transitionEffect) renderer->ReleaseEffect(m_transitionEffect);
        if (m_lightState) renderer->ReleaseSceneLightState(m_lightState);
    }
    m_transitionPrimitives.clear();
    // Models and effects still waiting for a load that was cancelled belong to nobody else.
    FreeLoadingObjects();
    delete m_root;
    m_root = nullptr;
}

// --- state words -----------------------------------------------------------------------------------

std::uint32_t SceneBase::GetProgress() {
    SceneRegistry::Instance().Lock();
    const std::uint32_t progress = m_loadingState;
    SceneRegistry::Instance().Unlock();
    return progress;
}

void SceneBase::SetProgress(std::uint32_t progress) {
    SceneRegistry::Instance().Lock();
    m_loadingState = progress;
    SceneRegistry::Instance().Unlock();
}

// Under the registry lock, as the progress word: the load writes it on a loader thread while
// the main thread lists the scenes.
int SceneBase::GetModelsFromFile() const {
    SceneRegistry::Instance().Lock();
    const int count = m_modelsFromFile;
    SceneRegistry::Instance().Unlock();
    return count;
}

void SceneBase::SetModelsFromFile(int count) {
    SceneRegistry::Instance().Lock();
    m_modelsFromFile = count;
    SceneRegistry::Instance().Unlock();
}

void SceneBase::SetActive(bool active) {
    const std::uint8_t value = active ? 1 : 0;
    if (value == m_active) return;
    m_active = value;
    m_lights->SetActive(active);
    m_audio.SetActive(active);
}

void SceneBase::GetDefaultZRange(float* zNear, float* zFar) {
    if (zNear) *zNear = m_defaultNear;
    if (zFar) *zFar = m_defaultFar;
}

void SceneBase::SetDefaultZRange(float zNear, float zFar) {
    m_defaultNear = zNear;
    m_defaultFar = zFar;
    if (Camera* camera = m_cameras->GetActive()) camera->SetParam4(zNear, zFar);
}

void SceneBase::SetAmbientColor(const std::uint8_t* colour) {
    if (!colour) return;
    std::memcpy(m_ambient, colour, 4);
    std::uint32_t word = 0;
    std::memcpy(&word, colour, 4);
    if (m_lightState) m_lightState->SetAmbientColour(word);
}

// --- frame -----------------------------------------------------------------------------------------

void SceneBase::PublishCamera() {
    Camera* camera = m_cameras->GetActive();
    if (!camera) return;
    const Vec3* corners = camera->GetFrustumCorners();
    if (!corners) return;
    Frustum frustum;
    for (int i = 0; i < 8; ++i) frustum.corners[i] = corners[i];
    frustum.BuildPlanes();
    VisibleObject::SetFrameFrustum(kCullPassMain, frustum);
    VisibleObject::SetFrameFrustum(kCullPassSecond, frustum);
}

void SceneBase::Update() {
    {
        win32::CriticalSectionLock update(m_updateLock);
        ObjectLockGuard objects(this);
        m_fx->AdoptBaseObjects();
        // What the loaders built for models and effects still empty joins them here, before
        // the frame reads them.
        JoinLoadedModels();
        JoinLoadedEffects();
    }
    if (!m_cameras->GetActive()) {
        LogWarning("No active camera specified!");
        return;
    }
    PublishCamera();
    ObjectLockGuard objects(this);
    m_fx->ResetAllParticleStats();
    UpdateWalk(m_root);
    // After the walk: an effect bound to a model follows where the model's update placed it.
    m_fx->UpdateAll();
    m_audio.Update();
    UpdateObject(m_root);
}

void SceneBase::UpdateWalk(SpaceObject* object) {
    // Indexes, not iterators: an update may hang objects elsewhere.
    for (std::size_t i = 0; i < object->Attachments().size(); ++i) UpdateWalk(object->Attachments()[i]);
    for (std::size_t i = 0; i < object->Children().size(); ++i) UpdateWalk(object->Children()[i]);
    // Effects advance in their manager's pass, detached ones included.
    if (object->GetObjectType() != kEffectType) object->Update();
}

void SceneBase::UpdateObject(SpaceObject* object) {
    if (!object) return;
    ObjectLockGuard objects(this);
    for (std::size_t i = 0; i < object->Attachments().size(); ++i) UpdateObject(object->Attachments()[i]);
    for (std::size_t i = 0; i < object->Children().size(); ++i) UpdateObject(object->Children()[i]);
    if (VisibleObject* visible = AsVisible(object)) visible->Prepare();
}

int SceneBase::s_framesInProgress = 0;

SceneBase::FrameScope::~FrameScope() {
    --s_framesInProgress;
    if (--m_scene.m_frameDepth == 0 && m_scene.m_destroyAfterFrame) SceneRegistry::Instance().FinishDelete(&m_scene);
    if (s_framesInProgress == 0) World::Instance().OnFramesEnded();
}

bool SceneBase::BeginFrame(bool needCamera) {
    if (m_destroying.load()) return false;
    if (needCamera && !m_cameras->GetActive()) return false;
    m_rendering.store(true);
    // The destructor may have started between the test and the flag: it waits for the flag,
    // so look again.
    if (m_destroying.load()) {
        m_rendering.store(false);
        return false;
    }
    m_objectLock.Enter();
    PublishCamera();
    return true;
}

void SceneBase::CollectFrom(SpaceObject* object) {
    if (VisibleObject* visible = AsVisible(object)) {
        if (!visible->UpdateCulling(0, kCullPassMain)) m_renderList.push_back(visible);
    }
    for (SpaceObject* a : object->Attachments()) CollectFrom(a);
    for (SpaceObject* c : object->Children()) CollectFrom(c);
}

void SceneBase::ClearRenderList() {
    m_renderList.clear();
    // Room for a busy frame, made at the first frame rather than with every scene.
    if (m_renderList.capacity() == 0) m_renderList.reserve(1024);
}

void SceneBase::CollectVisible() {
    ClearRenderList();
    for (SpaceObject* a : m_root->Attachments()) CollectFrom(a);
    for (SpaceObject* c : m_root->Children()) CollectFrom(c);
}

void SceneBase::PreDrawAll() {
    for (VisibleObject* v : m_renderList) v->PreDraw();
}

void SceneBase::DropOtherScenesObjects() {
    const auto other = [this](const VisibleObject* v) { return v->GetOwner() != this; };
    m_renderList.erase(std::remove_if(m_renderList.begin(), m_renderList.end(), other), m_renderList.end());
}

void SceneBase::EndFrame() {
    m_models->ClearChangedFlags();
    m_lights->ClearLightFlags();
    m_cameras->ClearChangedFlags();
    m_rendering.store(false);
    m_objectLock.Leave();
}

// --- device ----------------------------------------------------------------------------------------

bool SceneBase::OnResetDevice() {
    if (!m_models->OnDeviceReset()) return false;
    return m_fx->ForEachAfterReset();
}

void SceneBase::OnLostDevice() {
    m_models->OnDeviceLost();
    m_fx->ForEachBeforeReset();
}

// --- lists -----------------------------------------------------------------------------------------

Light* SceneBase::CreateLight(int kind) {
    Light* light = nullptr;
    {
        ObjectLockGuard objects(this);
        light = m_lights->Create(kind);
    }
    if (light) AttachObject(light);
    return light;
}

Camera* SceneBase::CreateCamera(bool makeActive) {
    Camera* camera = nullptr;
    {
        ObjectLockGuard objects(this);
        camera = m_cameras->Create();
    }
    if (!camera) return nullptr;
    camera->SetParam4(m_defaultNear, m_defaultFar);
    if (makeActive) SetActiveCamera(camera);
    AttachObject(camera);
    return camera;
}

bool SceneBase::SetActiveCamera(Camera* camera) {
    if (!camera) return false;
    return m_cameras->SetActive(camera);
}

Camera* SceneBase::GetActiveCamera() { return m_cameras->GetActive(); }
int SceneBase::GetLightCount() { return m_lights->Count(); }
Light* SceneBase::GetLight(std::uint32_t index) { return m_lights->GetAt(index); }
render::ISceneLightState* SceneBase::GetLightState() {
    return static_cast<render::ISceneLightState*>(m_lights->GetLightSet());
}
int SceneBase::GetModelCount() { return m_models->Count(); }
IModel* SceneBase::GetModel(std::uint32_t index) { return m_models->GetAt(index); }
IModel* SceneBase::FindModel(const char* name) { return m_models->FindByName(name); }
void SceneBase::GetAllModels(std::vector<IModel*>& out) { m_models->CopyAll(out); }

int SceneBase::GetLoadingModelCount() {
    // The host asks the scene's loading state: on the frames' thread, what has landed is joined
    // first; elsewhere the list is read as it stands (what landed counts until it is joined).
    if (World::Instance().OnFramesThread()) {
        ObjectLockGuard objects(this);
        JoinLoadedModels();
    }
    win32::CriticalSectionLock lock(m_loadingLock);
    return static_cast<int>(m_loadingModels.size());
}

IModel* SceneBase::GetLoadingModel(std::uint32_t index) {
    if (World::Instance().OnFramesThread()) {
        ObjectLockGuard objects(this);
        JoinLoadedModels();
    }
    win32::CriticalSectionLock lock(m_loadingLock);
    return index < m_loadingModels.size() ? m_loadingModels[index] : nullptr;
}

void SceneBase::RemoveLoadingModel(ModelBase* model) {
    win32::CriticalSectionLock lock(m_loadingLock);
    auto it = std::find(m_loadingModels.begin(), m_loadingModels.end(), model);
    if (it != m_loadingModels.end()) m_loadingModels.erase(it);
}

void SceneBase::RemoveLoadingEffect(FxBase* effect) {
    win32::CriticalSectionLock lock(m_loadingLock);
    auto it = std::find(m_loadingEffects.begin(), m_loadingEffects.end(), effect);
    if (it != m_loadingEffects.end()) m_loadingEffects.erase(it);
}

int SceneBase::GetFxCount() { return m_fx->Count(); }
IFxBase* SceneBase::GetFx(std::uint32_t index) { return m_fx->GetAt(index); }
IFxBase* SceneBase::FindFx(const char* name) { return m_fx->FindByName(name); }
void SceneBase::GetAllFx(std::vector<IFxBase*>& out) { m_fx->CopyEffects(out); }
int SceneBase::CountPlayingFx() { return m_fx->CountPlaying(); }
int SceneBase::CountChildEffects() { return m_fx->CountChildEffects(); }

int SceneBase::GetPrimObjectCount() { return m_prims->GetCount(); }
PrimObject* SceneBase::GetPrimObject(std::uint32_t index) { return m_prims->GetAt(index); }
int SceneBase::GetVisibleNodeCount() { return m_nodes->GetCount(); }

IVisibleObject* SceneBase::GetVisibleNode(std::uint32_t index) {
    ExtVisibleNode* node = m_nodes->GetAt(index);
    return node ? static_cast<IVisibleObject*>(node) : nullptr;
}

void SceneBase::AddAudioProject(const char* name) {
    if (Interfaces().audio) m_audio.AddProject(name);
}

PrimObject* SceneBase::CreatePrimObject(int kind, std::uint32_t vertexFormat, bool withMaterial) {
    PrimObject* object = nullptr;
    {
        ObjectLockGuard objects(this);
        object = m_prims->Create(kind, vertexFormat, withMaterial);
    }
    if (object) AttachObject(object);
    return object;
}

IVisibleObject* SceneBase::CreateVisibleNode(IExtVisibleHost* host) {
    // The node draws and updates through its host: without one it would call through null.
    if (!host) return nullptr;
    ExtVisibleNode* node = nullptr;
    {
        ObjectLockGuard objects(this);
        node = m_nodes->Create(host);
    }
    if (!node) return nullptr;
    AttachObject(node);
    return node;
}

ISpeaker* SceneBase::CreateSpeaker(const char* path, int type, int flag) {
    // The host loads the sound outside the scene's objects; the lists that the frame's music
    // switch walks change under them, as a host may make speakers on a thread of its own.
    Speaker* speaker = m_audio.LoadSpeaker(path, type);
    if (!speaker) return nullptr;
    ObjectLockGuard objects(this);
    m_audio.AddSpeaker(speaker, flag != 0);
    AttachObject(speaker->GetObject());
    return speaker;
}

// --- destroying and clearing -----------------------------------------------------------------------

void SceneBase::DestroyObject(ISpaceObject* face) {
    auto* object = static_cast<SpaceObject*>(face);
    if (!object) return;
    // The scene an object belongs to lists it and frees it: freed here, another scene's object
    // would stay in that scene's lists. A node of an effect's tree is its tree's, so the
    // scene of the tree's root.
    // Read under this scene's lock, which whoever places an object in this scene holds (a load
    // placing on the loader's thread).
    ObjectOwner* owner = nullptr;
    {
        ObjectLockGuard objects(this);
        owner = object->GetOwner();
        if (object->GetObjectType() == kEffectType && static_cast<FxBase*>(object)->InTree())
            owner = static_cast<FxBase*>(object)->GetRoot()->GetOwner();
    }
    // Left alone without a word, as a release leaves an object outside this tree.
    if (owner != this) return;
    DestroyHeld(object);
}

void SceneBase::DestroyHeld(SpaceObject* object) {
    // A model or effect still waiting for its load goes as a release takes it: off the loading
    // lists, so that a clear or the scene's end never finds it there once it is freed.
    if (ReleaseLoadingObject(object)) return;
    // The frame walks the lists and the tree under this lock: the object leaves both under it.
    ObjectLockGuard objects(this);
    // Its natural children are its own: they go with it here as on a release, or they would
    // stay listed with no parent, beyond the host's reach.
    ReleaseAttachments(object);
    ForgetObject(object);
    switch (object->GetObjectType()) {
        case 1:
            m_lights->Remove(object);
            LogInfo("Light is released.");
            break;
        case 2:
            m_cameras->Remove(static_cast<Camera*>(object));
            LogInfo("Camera is released.");
            break;
        case 3: {
            auto* model = static_cast<ModelBase*>(object);
            LogInfo("Releasing model %s....", model->GetMeshFileName().c_str());
            if (model->LoadingState() > 0) UnregisterModelHandle(model);
            m_models->Remove(model);
            LogInfo("Model is released.");
            break;
        }
        case 4: {
            auto* effect = static_cast<FxBase*>(object);
            std::string file;
            effect->GetFileName(file);
            LogInfo("Releasing fx %s....", file.c_str());
            if (effect->GetPendingLoads() > 0) {
                LogInfo("Releasing fx %s....this fx is not loaded yet!", file.c_str());
                effect->CancelPendingLoads();
            }
            m_fx->RemoveEffect(effect);
            LogInfo("Fx is released.");
            break;
        }
        case 5:
            m_lines->Remove(static_cast<SpaceLines*>(object));
            LogInfo("Space-lines is released.");
            break;
        case 6:
            m_prims->Remove(static_cast<PrimObject*>(object));
            LogInfo("Primitives is released.");
            break;
        case 7:
            m_audio.DeleteSpeaker(static_cast<Speaker*>(object));
            LogInfo("Speaker is released.");
            break;
        case 9:
            m_audio.DeleteReverb(static_cast<AreaReverb*>(object));
            LogInfo("Area-reverb is released.");
            break;
        case 16:
            m_nodes->Remove(static_cast<ExtVisibleNode*>(object));
            LogInfo("External visible-object is released.");
            break;
        default:
            break;
    }
}

bool SceneBase::AdoptDetachedEffect(SpaceObject* node) {
    if (!node || node->GetObjectType() != kEffectType || !m_fx) return false;
    ObjectLockGuard objects(this);
    node->PlaceInScene(this);
    // The manager advances it (it is independent) and frees it with the scene's effects.
    m_fx->AddObject(node);
    return true;
}

void SceneBase::DetachTree(SpaceObject* object) {
    if (!object) return;
    ObjectLockGuard objects(this);
    object->ForgetTree();
}

void SceneBase::FreeLoadingObjects() {
    std::vector<ModelBase*> models;
    std::vector<FxBase*> effects;
    {
        win32::CriticalSectionLock lock(m_loadingLock);
        models.swap(m_loadingModels);
        effects.swap(m_loadingEffects);
    }
    // What the host registered while the object loaded (a picture of it, a name, a label) goes
    // as for any object: the one way out, under the object lock, before it is freed. A scene at
    // its end has let go of its registries already.
    auto leave = [this](SpaceObject* object) {
        ObjectLockGuard objects(this);
        if (m_root && m_models) ForgetObject(object);
    };
    // An object asked for asynchronously is listed by the scene from the call that made it, in
    // the tree or not (the host may have taken it off): the lists free what they hold, once.
    auto listed = [this](SpaceObject* object, bool effect) {
        if (object->Parent()) return true;
        if (effect) return m_fx && m_fx->Contains(static_cast<FxBase*>(object));
        return m_models && m_models->Contains(static_cast<ModelBase*>(object));
    };
    for (ModelBase* model : models) {
        UnregisterModelHandle(model);
        if (listed(model, false)) continue;
        leave(model);
        delete static_cast<SpaceObject*>(model);
    }
    // Cancelled before the look at its place: a load running until then may have placed it.
    for (FxBase* effect : effects) {
        effect->CancelPendingLoads();
        if (listed(effect, true)) continue;
        leave(effect);
        delete effect;
    }
}

void SceneBase::Clear() {
    // Models and effects whose loads the caller cancelled would wait on the loading lists for
    // ever: they go now, before the object lock (a load still running takes it and is waited
    // for).
    FreeLoadingObjects();
    // Before the object lock: the loading thread takes it to draw.
    LoadingScreen::StopFor(this);
    LoadingScreen::ReleasePictures();
    ObjectLockGuard objects(this);
    if (!m_root) return;
    ++m_releaseCount;
    m_waitingCopies.clear();
    m_orphanCopies.clear();
    m_namedObjects.clear();
    DetachTree(m_root);
    m_fx->ReleaseAll();
    m_labels.Clear();
    m_models->Clear();
    m_lines->Clear();
    m_nodes->Clear();
    m_prims->Clear();
    m_lights->Clear();
    m_cameras->Clear();
    m_renderList.clear();
    m_audio.Clear();
    const std::uint8_t black[4] = {0, 0, 0, 0};
    SetAmbientColor(black);
    m_defaultNear = 1.0f;
    m_defaultFar = 10000.0f;
    m_textLines.clear();
    m_textLineBytes = 0;
    if (m_textFont) m_textFont->Release();
    m_textFont = nullptr;
}

void SceneBase::BeginLoadingScreen(bool showWord) { LoadingScreen::Begin(*this, showWord); }

void SceneBase::AddLoadingProgress(int amount, int status) { LoadingScreen::AddProgress(amount, status); }

void SceneBase::EndLoadingScreen() { LoadingScreen::End(*this); }

bool SceneBase::IsLoadingScreenOn() {
    ObjectLockGuard objects(this);
    return LoadingScreen::IsOn();
}

GlyphFont* SceneBase::EnsureTextFont() {
    // "SimSun" in the code page of the face names.
    if (!m_textFont) m_textFont = GlyphFontMgr::Instance().GetFont("\xCB\xCE\xCC\xE5", 17, 1, 0, 0, 1, 0, 0);
    return m_textFont;
}

int SceneBase::StartTransition(int mode) {
    SetState(1);
    if (mode == -1) mode = Rand() % m_transitionModeCount + 1;
    render::IRenderer* renderer = Renderer();
    if (renderer) {
        int w = 0, h = 0;
        renderer->GetBackBufferSize(&w, &h);
        m_screenWidth = float(w);
        m_screenHeight = float(h);
    }
    if (!m_transition) m_transition.reset(NewObject<ScreenTransition>());
    if (m_transition) {
        m_transition->SetUp(mode, m_screenWidth, m_screenHeight);
        m_transitionMode = m_transition->Mode();
    }
    if (!renderer) return 1;
    if (!m_transitionTarget) m_transitionTarget = renderer->CreateTexture(1024, 768, 0, 0, 1, 0);
    // The last picture of the screen is what the parts wipe away.
    if (m_transitionTarget) renderer->CaptureScreen(m_transitionTarget);
    for (render::IPrimitive* p : m_transitionPrimitives) renderer->ReleasePrimitive(p);
    m_transitionPrimitives.clear();
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float noneTexture[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 40; ++i) {
        render::IPrimitive* p = renderer->CreatePrimitive(7, 324);
        if (!p) continue;
        p->SetVertexCount(1, -1, 0, 1);
        p->DrawEx(0, none, 0, noneTexture);
        if (m_transitionTarget) p->SetTexture(0, m_transitionTarget);
        p->SetEffect(m_transitionEffect);
        m_transitionPrimitives.push_back(p);
    }
    return 1;
}

void SceneBase::SetTransitionSpeed(float speed) {
    if (speed > 0.0f) m_transitionSpeed = speed;
}

void SceneBase::DrawTransition() {
    if (!m_transition || m_transition->Mode() == 0) {
        SetState(0);
        return;
    }
    render::IEffectStateGroup* depth = m_transitionEffect ? m_transitionEffect->GetDepthStencilState() : nullptr;
    if (depth) depth->SetState(0, 0, 0);
    const int state = m_transition->Step(float(GetFrameMilliseconds()), m_transitionSpeed,
                                         [this](int part, const float rect[4], const float textureRect[4]) {
                                             if (part >= int(m_transitionPrimitives.size())) return;
                                             m_transitionPrimitives[part]->DrawEx(0, rect, 0, textureRect);
                                             m_transitionPrimitives[part]->Draw(-1, -1, 0);
                                         });
    if (depth) depth->SetState(0, 1, 0);
    m_transitionMode = m_transition->Mode();
    if (state >= 0) SetState(state);
}

void SceneBase::DrawText(int, int, float r, float g, float b, float a, const char* text) {
    // The lines are shared with the loading thread's frames.
    ObjectLockGuard objects(this);
    if (!text || !*text) return;
    // No frame draws more glyphs than one batch holds (each byte at most one glyph of one quad
    // or more): lines past that wait for nothing and are not kept.
    const std::size_t bytes = std::strlen(text);
    if (m_textLineBytes + bytes > GlyphFont::kMaxVertices / 4) return;
    GlyphFont* font = EnsureTextFont();
    if (!font) return;
    const std::uint32_t width = font->MeasureText(text);
    if (render::IRenderer* renderer = Renderer()) renderer->GetBackBufferSize(&m_backBufferWidth, &m_backBufferHeight);
    TextLine line{float((m_backBufferWidth - std::int32_t(width)) / 2), float(m_backBufferHeight - 90), {r, g, b, a},
                  text};
    m_textLines.push_back(std::move(line));
    m_textLineBytes += bytes;
}

void SceneBase::DrawTextLines() {
    if (m_textLines.empty()) return;
    if (m_textFont) {
        static const float kOutline[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // Every glyph font writes the one shared batch: the lines are laid out and drawn
        // without another font's text in between.
        std::lock_guard<win32::CriticalSection> glyphs(GlyphFontMgr::Lock());
        m_textFont->ResetBatch();
        for (const TextLine& line : m_textLines)
            m_textFont->DrawText(line.x, line.y, line.colour, line.text.c_str(), false, kOutline, true);
        m_textFont->Flush();
        // Drawn once: the batch empties and the cells the lines held are free again.
        m_textFont->ResetBatch();
    }
    m_textLines.clear();
    m_textLineBytes = 0;
}

// --- attaching and releasing -----------------------------------------------------------------------

void SceneBase::AttachObject(SpaceObject* object) {
    if (!object) return;
    {
        ObjectLockGuard objects(this);
        object->PlaceInScene(this);
        object->SetRootNode(m_root);
    }
    ObjectIdMap::Instance().Insert(object->GetId(), object);
}

void SceneBase::UnregisterObjectId(std::uint32_t id) { ObjectIdMap::Instance().Erase(id); }

bool SceneBase::IsObjectIdRegistered(std::uint32_t id) { return ObjectIdMap::Instance().Contains(id); }

void SceneBase::RemoveFromRenderList(SpaceObject* object) {
    VisibleObject* visible = AsVisible(object);
    if (!visible) return;
    auto it = std::find(m_renderList.begin(), m_renderList.end(), visible);
    if (it != m_renderList.end()) m_renderList.erase(it);
}

void SceneBase::ForgetObject(SpaceObject* object) {
    if (!object || object == m_root) return;
    ObjectLockGuard objects(this);
    ++m_releaseCount;
    RemoveFromRenderList(object);
    RemoveNamedObject(object);
    UnregisterObjectId(object->GetId());
    if (object->IsVisibleObject()) LodGroup::ObjectLeaving(static_cast<VisibleObject*>(object), nullptr);
    switch (object->GetObjectType()) {
        case 3: {
            auto* model = static_cast<ModelBase*>(object);
            RemoveLoadingModel(model);
            m_orphanCopies.erase(std::remove(m_orphanCopies.begin(), m_orphanCopies.end(), model), m_orphanCopies.end());
            if (!m_waitingCopies.empty()) {
                const ModelBase* from = FileSourceOf(model);
                // A copy that goes waits no more.
                m_waitingCopies.erase(std::remove_if(m_waitingCopies.begin(), m_waitingCopies.end(),
                                                     [model](const WaitingCopy& w) { return w.copy == model; }),
                                      m_waitingCopies.end());
                if (model->LoadingState() > 0 && !from->RequestedFile().empty()) {
                    // The copies of a source that goes before its content lands were made of a
                    // model the host held loaded: each loads the source's file itself (asked at
                    // the next join, once the move or release in progress is done).
                    for (auto it = m_waitingCopies.begin(); it != m_waitingCopies.end();) {
                        if (it->source != model) {
                            ++it;
                            continue;
                        }
                        it->copy->SetRequestedFile(from->RequestedFile().c_str(), from->RequestedFlags(),
                                                   from->RequestedValue());
                        // Asked behind its own load, which awaits content already.
                        it->copy->AskQueuedFilesOf(*model);
                        m_orphanCopies.push_back(it->copy);
                        it = m_waitingCopies.erase(it);
                    }
                }
                SettleCopiesOf(model, false);
            }
            m_labels.RemoveModelLabels(model);
            model->RemoveOccluder();
            // Its shadow decal and light set.
            model->RemoveFromScene(this);
            break;
        }
        case kEffectType:
            RemoveLoadingEffect(static_cast<FxBase*>(object));
            break;
        default:
            break;
    }
}

namespace {
// The entry of the loading list that is the object, taken out under the lock; null when none.
template <typename T>
T* TakeListed(win32::CriticalSection& lock, std::vector<T*>& list, const SpaceObject* object) {
    win32::CriticalSectionLock guard(lock);
    auto it = std::find_if(list.begin(), list.end(), [&](T* entry) { return static_cast<SpaceObject*>(entry) == object; });
    if (it == list.end()) return nullptr;
    T* entry = *it;
    list.erase(it);
    return entry;
}

template <typename T>
bool Listed(win32::CriticalSection& lock, const std::vector<T*>& list, const SpaceObject* object) {
    win32::CriticalSectionLock guard(lock);
    return std::any_of(list.begin(), list.end(), [&](T* entry) { return static_cast<SpaceObject*>(entry) == object; });
}
}  // namespace

bool SceneBase::ReleaseLoadingObject(SpaceObject* object) {
    // Outside the object lock: a load already running takes it to attach the object, and is
    // waited for here; a queued one is cancelled. A load that ended meanwhile has placed the
    // object in the tree (it leaves the loading list only after that): it goes the ordinary way.
    if (Listed(m_loadingLock, m_loadingModels, object)) {
        // In the tree already: its load stops (a running one is waited for, outside the object
        // lock, which a load may wait for) and it goes the ordinary way.
        StopModelLoad(static_cast<ModelBase*>(object));
        return false;
    }
    if (Listed(m_loadingLock, m_loadingEffects, object)) {
        // In the tree already: its load stops (outside the object lock) and it goes the
        // ordinary way.
        StopEffectLoad(static_cast<FxBase*>(object));
        return false;
    }
    return false;
}

bool SceneBase::ReleaseObject(ISpaceObject* face, bool withChildren) {
    auto* object = static_cast<SpaceObject*>(face);
    if (!object) return false;
    // A model or effect still waiting for its load is not in the tree: it never comes back.
    if (ReleaseLoadingObject(object)) return true;
    ObjectLockGuard objects(this);
    // Refuse before anything changes: a natural child, or an object outside this tree, keeps
    // its identifier and its place.
    if (object->IsAttachment()) {
        LogInfo("Can't delete natural child object. It'll be deleted when parent deleted.");
        return false;
    }
    if (!object->Parent() || object == m_root || !object->IsDescendantOf(m_root)) return false;
    Reserved186();
    LogInfo("Releasing node%s....", withChildren ? " with children" : "");
    ReleaseSubtree(object, withChildren);
    LogInfo("Releasing done.");
    return true;
}

void SceneBase::ReleaseSubtree(SpaceObject* object, bool withChildren) {
    // A carrier that binds the object drops it as the object leaves it.
    while (!object->Attachments().empty()) {
        SpaceObject* attachment = object->Attachments().back();
        object->RemoveAttachment(attachment, false);
        ReleaseSubtree(attachment, true);
        LogInfo("---- A natural child.");
    }
    if (withChildren) {
        while (!object->Children().empty()) ReleaseSubtree(object->Children().back(), true);
    }
    DestroyHeld(object);
}

void SceneBase::ReleaseAttachments(SpaceObject* object) {
    if (!object) return;
    ObjectLockGuard objects(this);
    while (!object->Attachments().empty()) {
        SpaceObject* attachment = object->Attachments().back();
        object->RemoveAttachment(attachment, false);
        ReleaseSubtree(attachment, true);
    }
}

void SceneBase::CreatePictureEffect() {
    render::IRenderer* renderer = Renderer();
    if (!renderer) return;
    if (m_transitionEffect) renderer->ReleaseEffect(m_transitionEffect);
    if (m_transitionTarget) renderer->ReleaseTexture(m_transitionTarget);
    m_transitionEffect = renderer->CreateEffect();
    if (render::IEffect* e = m_transitionEffect) {
        e->SetTechniqueName("Picture");
        e->GetDepthStencilState()->SetState(3, 0, 0);
        e->GetRasterState()->SetState(1, 3, 0);
        e->GetTextureStageState()->SetState(0, 0, 2);
        e->GetTextureStageState()->SetState(2, 0, 3);
        e->GetTextureStageState()->SetState(1, 0, 2);
        e->GetTextureStageState()->SetState(3, 0, 3);
        e->GetBlendState()->SetState(2, 1, 0);
        e->GetSamplerState(0)->SetState(2, 3, 0);
        e->GetSamplerState(0)->SetState(1, 3, 0);
    }
    m_transitionTarget = renderer->CreateTexture(1024, 768, 0, 0, 1, 0);
}

bool SceneBase::ReleaseObjectById(std::uint32_t id, bool withChildren) {
    // Object lock first, then the identifier map's: the order every other path takes.
    ObjectLockGuard objects(this);
    win32::CriticalSectionLock ids(ObjectIdMap::Instance().Lock());
    SpaceObject* object = ObjectIdMap::Instance().Find(id);
    if (!object) {
        LogWarning("Scene Release Object[%u] has aready deleted!", id);
        return false;
    }
    return ReleaseObject(object, withChildren);
}

// --- named objects ---------------------------------------------------------------------------------

void SceneBase::RemoveNamedObject(const SpaceObject* object) {
    for (auto& entry : m_namedObjects) {
        std::vector<ObjectLink>& links = entry.second;
        links.erase(std::remove_if(links.begin(), links.end(), [&](const ObjectLink& l) { return l.Stored() == object; }),
                    links.end());
    }
}

bool SceneBase::LinkTo(SpaceObject* object, ObjectLink& out) {
    const std::uint32_t id = object->GetId();
    // Entered: its scene was set before its identifier entered the map (a model or an effect
    // asked for asynchronously is entered by the call that returns it).
    if (ObjectIdMap::Instance().Holds(id, object)) {
        out = ObjectLink(object, id);
        return true;
    }
    // Another scene's object that scene has not entered is not this one's to enter.
    ObjectOwner* owner = object->GetOwner();
    if (owner && owner != this) {
        LogInfo("Object %u of another scene has no identifier entry: not linked", id);
        return false;
    }
    // No scene enters a node of an effect's tree: entered now, it leaves the map with its
    // destructor, however its tree lets it go.
    object->EnterIdForLinks();
    out = ObjectLink(object, id);
    return true;
}

std::vector<SpaceObject*> SceneBase::LiveNamed(const char* name) {
    std::vector<SpaceObject*> out;
    if (!name) return out;
    ObjectLockGuard objects(this);
    auto it = m_namedObjects.find(NameHash64(name));
    if (it == m_namedObjects.end()) return out;
    std::vector<ObjectLink>& links = it->second;
    links.erase(std::remove_if(links.begin(), links.end(), [](ObjectLink& l) { return l.Gone(); }), links.end());
    out.reserve(links.size());
    // One awaiting its placement stands under the name only once it is placed.
    for (ObjectLink& l : links)
        if (SpaceObject* o = l.Get()) out.push_back(o);
    return out;
}

void SceneBase::AddLabel(const char* windowName, IModel* model, const char* socketName) {
    ObjectLockGuard objects(this);
    ObjectLink link;
    if (model && !LinkTo(static_cast<ModelBase*>(model), link)) return;
    m_labels.AddLabel(windowName, model, link, socketName, this);
}

int SceneBase::AddNamedObject(IVisibleObject* visible, const char* name) {
    if (!visible || !name) return 0;
    VisibleObject* object = visible->GetObject();
    if (!object) return 0;
    ObjectLockGuard objects(this);
    ObjectLink link;
    if (!LinkTo(object, link)) return 0;
    std::vector<ObjectLink>& links = m_namedObjects[NameHash64(name)];
    links.push_back(link);
    return static_cast<int>(links.size());
}

int SceneBase::CountNamedObjects(const char* name) { return static_cast<int>(LiveNamed(name).size()); }

int SceneBase::GetNamedModels(IModel** out, const char* name) {
    if (!out) return 0;
    int n = 0;
    for (SpaceObject* o : LiveNamed(name))
        if (o->GetObjectType() == 3) out[n++] = static_cast<ModelBase*>(o);
    return n;
}

int SceneBase::GetNamedKind4Objects(IFxBase** out, const char* name) {
    if (!out) return 0;
    int n = 0;
    for (SpaceObject* o : LiveNamed(name))
        if (o->GetObjectType() == 4) out[n++] = static_cast<FxBase*>(o);
    return n;
}

std::vector<ModelBase*> SceneBase::NamedModels(const char* name) {
    std::vector<ModelBase*> out;
    for (SpaceObject* o : LiveNamed(name))
        if (o->GetObjectType() == 3) out.push_back(static_cast<ModelBase*>(o));
    return out;
}

// --- picking ---------------------------------------------------------------------------------------

IModel* SceneBase::PickModel(const float* screenPoint, Vec3* hit, int, const char* name) {
    Camera* camera = m_cameras->GetActive();
    if (!camera) {
        LogWarning("Pick model when no camera created!");
        return nullptr;
    }
    Ray ray;
    camera->ScreenPointToRay(screenPoint ? screenPoint[0] : 0.0f, ray, screenPoint ? screenPoint[1] : 0.0f);
    ObjectLockGuard objects(this);
    std::vector<ModelBase*> filter;
    if (name) filter = NamedModels(name);
    float t = 1.0f;
    ModelBase* model = m_models->PickNearest(ray, &t, nullptr, name ? &filter : nullptr);
    if (model && hit) *hit = ray.origin + ray.direction * t;
    return model;
}

int SceneBase::PickModelsAt(const float* screenPoint, IModel** models, float* ts, int room, int,
                            const char* name) {
    Camera* camera = m_cameras->GetActive();
    if (!camera) {
        LogWarning("Pick model when no camera created!");
        return 0;
    }
    Ray ray;
    camera->ScreenPointToRay(screenPoint ? screenPoint[0] : 0.0f, ray, screenPoint ? screenPoint[1] : 0.0f);
    ObjectLockGuard objects(this);
    std::vector<ModelBase*> filter;
    if (name) filter = NamedModels(name);
    std::vector<ModelBase*> found(room > 0 ? static_cast<std::size_t>(room) : 0);
    const int n = m_models->PickAllAt(found.data(), ts, room, ray, name ? &filter : nullptr);
    for (int i = 0; i < n && models; ++i) models[i] = found[static_cast<std::size_t>(i)];
    return n;
}

IModel* SceneBase::PickModelByRay(const Ray& ray, float* t, int, const char* name) {
    ObjectLockGuard objects(this);
    std::vector<ModelBase*> filter;
    if (name) filter = NamedModels(name);
    return m_models->PickNearest(ray, t, nullptr, name ? &filter : nullptr);
}

void SceneBase::PickModelsByRay(const void* query, PickCallback callback, int flags, const char* name,
                                void* user) {
    if (!callback) return;
    std::vector<IModel*> hits;
    {
        // The loader's threads place models under the object lock: a pick sees a model whole,
        // in the tree or not yet listed. The host's callback runs once the lock is let go.
        ObjectLockGuard objects(this);
        std::vector<ModelBase*> filter;
        if (name) filter = NamedModels(name);
        auto keep = [](IModel* model, void* out) { static_cast<std::vector<IModel*>*>(out)->push_back(model); };
        m_models->PickAll(query, keep, flags, name ? &filter : nullptr, &hits);
    }
    for (IModel* model : hits) callback(model, user);
}

const float* SceneBase::GetLastPickPoint() { return ModelList::GetLastPickPoint(); }
const void* SceneBase::GetLastPickDetail(void* out) { return ModelList::GetLastPickDetail(out); }

// --- billboards ------------------------------------------------------------------------------------

void SceneBase::UpdateBillboards() {
    Camera* camera = m_cameras->GetActive();
    if (!camera) return;
    m_billboards->Prepare(*camera);
    for (VisibleObject* v : m_renderList) m_billboards->Turn(*v, v->GetUserInt2());
}

void SceneBase::UpdateBillboard(SpaceObject* object) {
    VisibleObject* visible = AsVisible(object);
    if (visible) m_billboards->Turn(*visible, visible->GetUserInt2());
}

// --- models and effects ----------------------------------------------------------------------------

IModel* SceneBase::CreateModel(const char* path, int flags, int asyncValue, AsyncData** out) {
    if (!path || !*path) {
        LogInfo("No model file specified!");
        return nullptr;
    }
    ModelSkeletal* model = CreateModelSkeletal();
    if (!model) {
        LogError("Failed to create empty model!");
        return nullptr;
    }
    // Set before any load, so that a loader thread publishes the mesh under this scene's lock.
    model->SetOwnerScene(this);
    World& world = World::Instance();
    model->SetLoadOption(static_cast<std::int32_t>(GetProgress()) > 0 ? world.GetOption(1) : world.GetOption(2));
    if (asyncValue != 0) {
        LogInfo("SceneBase::CreateModel %d", GetSceneId());
        // A node of this scene from this call on, as a model loaded at once whose content is
        // still empty: the loader builds the content to one side, and the frames' thread joins it.
        model->SetRequestedFile(path, flags, asyncValue);
        {
            ObjectLockGuard objects(this);
            m_models->Add(model);
            model->PlaceInScene(this);
            model->SetRootNode(m_root);
        }
        ObjectIdMap::Instance().Insert(model->GetId(), model);
        if (!RequestModelContent(model, out)) {
            // The path was refused: the load can never run.
            ReleaseObject(model, false);
            return nullptr;
        }
        return model;
    }
    if (LoadModelFile(model, path, flags)) return model;
    char box[1024] = {};
    common::IResFileSystem* files = Interfaces().resFileSystem;
    if (files && files->ResolvePath(box, sizeof(box), "\\defualt_models\\box.mom") &&
        LoadModelFile(model, box, flags))
        return model;
    delete static_cast<SpaceObject*>(model);
    return nullptr;
}

// --- natural children read before the lock -------------------------------------------------------

struct SceneBase::PreparedChild {
    const ModelBase* carrier;  // guard: key (compared with the carrier being placed)
    int socket;
    std::string name;
    // A model, or an effect: owned here until TakePreparedChild places it (then null).
    SpaceObject* object;  // guard: owned
};

class SceneBase::PreparedChildren {
public:
    PreparedChildren() = default;
    PreparedChildren(const PreparedChildren&) = delete;
    PreparedChildren& operator=(const PreparedChildren&) = delete;
    ~PreparedChildren() {
        for (PreparedChild& c : list)
            if (c.object) delete c.object;
    }
    std::vector<PreparedChild> list;
};

thread_local SceneBase::PreparedChildren* SceneBase::t_prepared = nullptr;

namespace {
// A chain of natural children deeper than this is left to the bind under the lock.
constexpr std::size_t kMaxPreparedChain = 8;

bool SameFile(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The extensions CreateObjectByFileName makes an effect of.
bool IsEffectFile(const std::string& name, std::size_t dot) {
    return name.compare(dot, std::string::npos, ".fx") == 0 || name.compare(dot, std::string::npos, ".sfx") == 0 ||
           name.compare(dot, std::string::npos, ".emf") == 0;
}
}  // namespace

void SceneBase::PrepareNaturalChildren(ModelBase* model, PreparedChildren& out, std::vector<std::string>& chain) {
    if (chain.size() >= kMaxPreparedChain) return;
    for (int socket = 0; socket < model->GetSocketCount(); ++socket) {
        const std::vector<std::string>* list = model->GetSocketObjectList(socket);
        if (!list) continue;
        const std::vector<std::string> names = *list;
        for (const std::string& name : names) {
            // Models and effects, as CreateObjectByFileName tells them; the other kinds, and a
            // file that fails here, are made under the lock as before.
            const std::size_t dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            if (IsEffectFile(name, dot)) {
                // Read, parsed and built here, as CreateFx makes it at once; placed under the lock.
                if (FxBase* effect = m_fx->LoadEffectFile(name.c_str(), 2)) out.list.push_back({model, socket, name, effect});
                continue;
            }
            if (name.compare(dot, std::string::npos, ".mom") != 0) continue;
            if (std::any_of(chain.begin(), chain.end(), [&](const std::string& f) { return SameFile(f, name); }))
                continue;
            ModelSkeletal* child = CreateModelSkeletal();
            if (!child) continue;
            child->SetOwnerScene(this);
            World& world = World::Instance();
            child->SetLoadOption(static_cast<std::int32_t>(GetProgress()) > 0 ? world.GetOption(1) : world.GetOption(2));
            if (!CreateModelForFileEx(child, name.c_str(), 1)) {
                delete static_cast<SpaceObject*>(child);
                continue;
            }
            out.list.push_back({model, socket, name, child});
            chain.push_back(name);
            PrepareNaturalChildren(child, out, chain);
            chain.pop_back();
        }
    }
}

SpaceObject* SceneBase::TakePreparedChild(const ModelBase* carrier, int socket, const std::string& name) {
    if (!t_prepared) return nullptr;
    for (PreparedChild& c : t_prepared->list) {
        if (!c.object || c.carrier != carrier || c.socket != socket || c.name != name) continue;
        if (c.object->GetObjectType() == kEffectType) {
            auto* effect = static_cast<FxBase*>(std::exchange(c.object, nullptr));
            // As CreateFx enters an effect it loaded at once.
            effect->SetPendingLoads(0);
            if (!AddEffect(effect)) {
                delete effect;
                return nullptr;
            }
            return effect;
        }
        auto* child = static_cast<ModelBase*>(std::exchange(c.object, nullptr));
        // Placed as a model made here by name is (its own prepared children bound on the way).
        if (!PlaceLoadedModel(child, true)) {
            delete static_cast<SpaceObject*>(child);
            return nullptr;
        }
        return child;
    }
    return nullptr;
}

IModel* SceneBase::LoadModelFile(IModel* face, const char* path, int flags) {
    ModelBase* model = AsModelBase(face);
    if (!model) return nullptr;
    if (!CreateModelForFileEx(model, path, flags)) {
        LogError("加载模型文件 %s 失败！", path ? path : "");
        if (!CreateModelForFileEx(model, kDefaultModel, flags)) {
            model->SetLoadOutcome(-1);
            LogError("加载默认模型文件 %s 失败！", kDefaultModel);
            // Still listed as loading: its record adopts it (AdoptFailedModel), and a release
            // meanwhile must find it.
            return nullptr;
        }
    }
    // The natural children's files are read and parsed here, where no frame waits for them;
    // the placement binds them under the object lock.
    PreparedChildren prepared;
    std::vector<std::string> chain{path ? path : ""};
    const ModelBase* readFor = ModelBase::ReadChildrenFor(model);
    PrepareNaturalChildren(model, prepared, chain);
    ModelBase::ReadChildrenFor(readFor);
    PreparedChildren* outer = std::exchange(t_prepared, &prepared);
    // Listed and in the tree before it leaves the loading list: a release that does not find
    // it loading finds it attached. A release waiting for this load keeps it on that list.
    const bool placed = PlaceLoadedModel(model, true);
    t_prepared = outer;
    if (!placed) {
        model->SetLoadOutcome(-1);
        return nullptr;
    }
    RemoveLoadingModel(model);
    return model;
}

// --- asynchronous models: content built to one side, joined on the frames' thread -------------

struct SceneBase::ModelContent final : ModelBase::LoadedContent {
    ModelContent() = default;
    ~ModelContent() override {
        if (side) delete static_cast<SpaceObject*>(side);
    }
    // The model the file was loaded into, which no host can reach; its mesh is what the
    // join shares with the host's model. Null when the load failed.
    ModelSkeletal* side = nullptr;  // guard: owned
    PreparedChildren children;
};

bool SceneBase::RequestModelContent(ModelBase* model, AsyncData** out) {
    model->SetAwaitsContent(true);
    AsyncRecord* record = nullptr;
    {
        win32::CriticalSectionLock lock(m_loadingLock);
        if (std::find(m_loadingModels.begin(), m_loadingModels.end(), model) == m_loadingModels.end())
            m_loadingModels.push_back(model);
        record = AsyncLoaderRef::Instance().CreateModelData(this, model, model->RequestedFile().c_str(),
                                                            static_cast<std::uint32_t>(model->RequestedFlags()),
                                                            model->RequestedValue());
    }
    if (!record) {
        RemoveLoadingModel(model);
        model->SetAwaitsContent(false);
        model->SetLoadOutcome(-1);
        return false;
    }
    if (out) {
        record->HandToHost();
        *out = record;
    } else {
        record->Submit();
    }
    return true;
}

void SceneBase::LoadModelContent(ModelBase* model, const char* path, int flags) {
    auto content = std::make_unique<ModelContent>();
    if (path && *path) {
        ModelSkeletal* side = CreateModelSkeletal();
        if (side) {
            side->SetLoadOption(model->GetLoadOption());
            bool loaded = CreateModelForFileEx(side, path, flags);
            if (!loaded) {
                LogError("加载模型文件 %s 失败！", path);
                loaded = CreateModelForFileEx(side, kDefaultModel, flags);
                if (!loaded) LogError("加载默认模型文件 %s 失败！", kDefaultModel);
            }
            if (loaded) {
                content->side = side;
                // Read and parsed here too; the join binds them. A release of the model gives
                // up this reading's waits (the one releasing may hold the object lock).
                std::vector<std::string> chain{path};
                const ModelBase* readFor = ModelBase::ReadChildrenFor(model);
                PrepareNaturalChildren(side, content->children, chain);
                ModelBase::ReadChildrenFor(readFor);
            } else {
                delete static_cast<SpaceObject*>(side);
            }
        }
    }
    model->SetLoadedContent(std::move(content));
}

void SceneBase::JoinLoadedContent(SpaceObject* object) {
    // Joins write what the host reads on the frames' thread (trees, bindings, the loader's next
    // requests): asked on another thread, the object's state is read as it stands instead.
    if (!object || !World::Instance().OnFramesThread()) return;
    if (object->GetObjectType() == kEffectType) {
        ObjectLockGuard objects(this);
        JoinEffectContent(static_cast<FxBase*>(object));
        return;
    }
    if (object->GetObjectType() != 3) return;
    ObjectLockGuard objects(this);
    if (!m_orphanCopies.empty()) RequestOrphanCopies();
    auto* model = static_cast<ModelBase*>(object);
    if (JoinModelContent(model)) return;
    // A copy waiting for its source: the source's content joins both.
    for (const WaitingCopy& waiting : m_waitingCopies) {
        if (waiting.copy != model) continue;
        JoinLoadedContent(waiting.source);
        return;
    }
}

void SceneBase::RequestOrphanCopies() {
    std::vector<ModelBase*> orphans;
    orphans.swap(m_orphanCopies);
    for (ModelBase* copy : orphans) {
        // A copy of a copy that waited on this one now waits on its own load, as before.
        if (copy->GetOwner() == this && copy->AwaitsContent() && !copy->HasLoadedContent() &&
            !RequestModelContent(copy, nullptr)) {
            LogInfo("Model %u, a copy of a model that went before it loaded, can't load its file", copy->GetId());
            copy->SubmitQueuedRequests();
            SettleCopiesOf(copy, false);
        }
    }
}

namespace {
// The objects of a loading list whose content has landed, read under the list's lock (joining
// one takes it off the list, so the joins run on the copy).
template <typename Object>
std::vector<Object*> Landed(win32::CriticalSection& listLock, const std::vector<Object*>& loading) {
    std::vector<Object*> landed;
    win32::CriticalSectionLock lock(listLock);
    for (Object* object : loading)
        if (object->HasLoadedContent()) landed.push_back(object);
    return landed;
}
}  // namespace

void SceneBase::JoinLoadedModels() {
    if (!m_orphanCopies.empty()) RequestOrphanCopies();
    for (ModelBase* model : Landed(m_loadingLock, m_loadingModels)) JoinModelContent(model);
}

bool SceneBase::JoinModelContent(ModelBase* model) {
    std::unique_ptr<ModelBase::LoadedContent> taken = model->TakeLoadedContent();
    if (!taken) return false;
    // A model cleared while it waited holds a bare content that says only that its load
    // ended: it joins as a failed load.
    auto* content = dynamic_cast<ModelContent*>(taken.get());
    RemoveLoadingModel(model);
    model->SetAwaitsContent(false);
    const bool loaded = content && content->side && content->side->GetMesh();
    if (loaded) {
        // As a load at once leaves it: the kind of model its mesh makes it, the mesh shared,
        // then the scene's steps of a loaded model.
        if (!content->side->IsSkeletal()) InitModelVtables(model);
        model->CopyFrom(content->side);
        for (PreparedChild& child : content->children.list)
            if (child.carrier == content->side) child.carrier = model;
        PreparedChildren* outer = std::exchange(t_prepared, &content->children);
        model->AttachToScene(this);
        OnModelLoaded(model);
        t_prepared = outer;
        model->PlaySkeletalAnimation(0, -1.0f, 0, 0.0f, 2, 1.0f);
        model->SetLoadOutcome(0);
    } else {
        model->SetLoadOutcome(-1);
    }
    // Its own files asked meanwhile go to the loader now; the model reads as loading until
    // they have landed too.
    model->SubmitQueuedRequests();
    // The copies waiting take the content joined here (the files just submitted land in the
    // mesh they share).
    if (!m_waitingCopies.empty()) SettleCopiesOf(model, loaded);
    return true;
}

void SceneBase::StopEffectLoad(FxBase* effect) {
    effect->CancelPendingLoads();
    TakeListed(m_loadingLock, m_loadingEffects, effect);
    if (auto* home = dynamic_cast<SceneBase*>(effect->GetOwner()); home && home != this) home->RemoveLoadingEffect(effect);
    effect->TakeLoadedContent();
    // Not built: the calls noted meanwhile wait for a build asked again, if one is.
    effect->SetAwaitsBuild(false);
}

void SceneBase::StopModelLoad(ModelBase* model) {
    if (!model) return;
    UnregisterModelHandle(model);
    RemoveLoadingModel(model);
    // Asked through another scene than its own, it leaves its own scene's list too.
    if (auto* home = dynamic_cast<SceneBase*>(model->GetOwner()); home && home != this) home->RemoveLoadingModel(model);
    model->TakeLoadedContent();
    model->SetAwaitsContent(false);
}

void SceneBase::AdoptFailedModel(ModelBase* model) {
    if (!model || !PlaceLoadedModel(model, false)) return;
    RemoveLoadingModel(model);
}

bool SceneBase::EnterObjectLockUnless(bool (*givingUp)(const void*), const void* object) {
    while (!m_objectLock.TryEnter()) {
        if (givingUp(object)) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

bool SceneBase::PlaceLoadedModel(ModelBase* model, bool loaded) {
    auto cleared = [](const void* m) { return static_cast<const ModelBase*>(m)->IsBeingCleared(); };
    if (!EnterObjectLockUnless(cleared, model)) {
        // Released meanwhile: nothing is left for the loader to place.
        return false;
    }
    m_models->Add(model);
    model->PlaceInScene(this);
    model->SetRootNode(m_root);
    if (loaded) {
        // Still under the lock: the frame updates and draws what is in the tree.
        model->AttachToScene(this);
        OnModelLoaded(model);
        model->PlaySkeletalAnimation(0, -1.0f, 0, 0.0f, 2, 1.0f);
        model->SetLoadOutcome(0);
    }
    // Entered before the object lock goes (the identifier map's lock is inner to it): once the
    // model is in the tree, what is left of the load waits for no lock a releasing caller holds.
    ObjectIdMap::Instance().Insert(model->GetId(), model);
    m_objectLock.Leave();
    return true;
}

IFxBase* SceneBase::CreateFx(const char* path, int flags, bool async, AsyncData** out, int value) {
    if (!path || !*path) return nullptr;
    if (async) {
        auto* effect = NewObject<FxBase>();
        if (!effect) return nullptr;
        std::string file = path;
        if (file.find(".emf") == std::string::npos) file += ".emf";
        effect->SetRequest(file.c_str(), static_cast<std::uint32_t>(flags), value);
        // A node of this scene from this call on, empty until its build joins it on the
        // frames' thread.
        if (!AddEffect(effect)) {
            delete effect;
            return nullptr;
        }
        if (!RequestEffectBuild(effect, out)) {
            ReleaseObject(effect, false);
            return nullptr;
        }
        return effect;
    }
    FxBase* effect = m_fx->LoadEffectFile(path, static_cast<std::uint32_t>(flags));
    if (!effect) return nullptr;
    effect->SetPendingLoads(0);
    AddEffect(effect);
    return effect;
}

namespace {
// The model a model record of an effect path loads for, on this loader thread.
thread_local const ModelBase* t_effectForModel = nullptr;
}  // namespace

IFxBase* SceneBase::LoadFxFile(IFxBase* face, const char* path, int value) {
    return LoadEffect(AsFx(face), path, value, face ? nullptr : t_effectForModel);
}

IFxBase* SceneBase::LoadFxFileForModel(ModelBase* model, const char* path, int value) {
    // Through the scene's effect-file loader, whatever kind of scene overrides it.
    const ModelBase* outer = std::exchange(t_effectForModel, model);
    IFxBase* effect = LoadFxFile(nullptr, path, value);
    t_effectForModel = outer;
    return effect;
}

FxBase* SceneBase::LoadEffect(FxBase* effect, const char* path, int value, const ModelBase* forModel) {
    if (effect) return LoadAskedEffect(effect, path, value);
    effect = m_fx->LoadEffectFile("sfx/mode/common/bagua.emf", static_cast<std::uint32_t>(value));
    // An effect made here for a model whose release waits belongs to nobody.
    if (!AddEffect(effect, forModel)) {
        delete effect;
        return nullptr;
    }
    return effect;
}

struct SceneBase::EffectContent final : FxBase::LoadedContent {
    FxMgr::ParsedEffect parsed;
    bool read = false;
    int value = 0;
};

bool SceneBase::RequestEffectBuild(FxBase* effect, AsyncData** out) {
    effect->SetAwaitsBuild(true);
    effect->SetPendingLoads(1);
    // The file's offset is known only at the build: until then, relinks that keep the world
    // place are noted so the offset lands as it would have on an effect loaded at once.
    effect->NoteKeptWorldTurns(true);
    AsyncRecord* record = nullptr;
    {
        win32::CriticalSectionLock lock(m_loadingLock);
        record = AsyncLoaderRef::Instance().CreateFxData(this, effect, effect->RequestFile().c_str(),
                                                         effect->RequestFlags(), effect->RequestValue());
        // Listed until its build joins: a frame or the host's ask joins what has landed.
        if (record && std::find(m_loadingEffects.begin(), m_loadingEffects.end(), effect) == m_loadingEffects.end())
            m_loadingEffects.push_back(effect);
    }
    if (!record) {
        effect->SetAwaitsBuild(false);
        return false;
    }
    effect->SetLoadRecordMade();
    if (out) {
        record->HandToHost();
        *out = record;
    } else {
        record->Submit();
    }
    return true;
}

FxBase* SceneBase::LoadAskedEffect(FxBase* effect, const char* path, int value) {
    // The file is read and parsed here; the tree is built into the effect on the frames'
    // thread, which the host's calls on it share.
    auto content = std::make_unique<EffectContent>();
    content->read = m_fx->ReadEffectFile(path, content->parsed);
    content->value = value;
    effect->SetLoadedContent(std::move(content));
    return effect;
}

void SceneBase::JoinLoadedEffects() {
    for (FxBase* effect : Landed(m_loadingLock, m_loadingEffects)) JoinEffectContent(effect);
}

bool SceneBase::JoinEffectContent(FxBase* effect) {
    std::unique_ptr<FxBase::LoadedContent> taken = effect->TakeLoadedContent();
    if (!taken) return false;
    auto* content = static_cast<EffectContent*>(taken.get());
    RemoveLoadingEffect(effect);
    if (content->read) {
        // An effect whose position the host set keeps its place, wherever that is (the origin
        // too); one it left alone takes its file's offset, as an effect loaded at once does.
        // What else the host set meanwhile is set again on the tree the build brings.
        const Vec3 placed = *effect->GetPosition();
        const bool moved = effect->TakeHostMoved();
        // The name the host gave it stands over the file's.
        const std::string hostName = effect->GetShortName() ? effect->GetShortName() : "";
        effect->SetBuilding(true);
        // The build's own offset (none for some kinds) is read from the origin.
        if (!moved) effect->SetPosition(Vec3{0.0f, 0.0f, 0.0f});
        m_fx->BuildEffectInto(effect, content->parsed, static_cast<std::uint32_t>(content->value));
        // Left alone, it takes the file's offset as one loaded at once would have: turned by
        // every relink since that kept its world place.
        Vec3 offset = *effect->GetPosition();
        if (const Matrix* turns = effect->KeptWorldTurns()) {
            const Vec3 fileOffset = offset;
            TransformNormal(fileOffset, *turns, offset);
        }
        effect->SetPosition(moved ? placed : placed + offset);
        if (!hostName.empty()) effect->SetShortName(hostName.c_str());
        effect->SetAwaitsBuild(false);
        effect->ReplayHostCalls();
        effect->SetBuilding(false);
    } else {
        // A failed load leaves the node unloaded, in the scene as the host asked.
        effect->SetAwaitsBuild(false);
        effect->ReplayHostCalls();
    }
    effect->NoteKeptWorldTurns(false);
    effect->SetPendingLoads(0);
    return true;
}

bool SceneBase::AddEffect(IFxBase* face, const ModelBase* forModel) {
    FxBase* effect = AsFx(face);
    if (!effect) return false;
    const bool live = win32::GetCurrentThreadId() != m_creatingThread && GetProgress() == 0;
    struct Placing {
        const FxBase* effect;
        const ModelBase* model;
    } placing{effect, forModel};
    auto givingUp = [](const void* p) {
        const auto* placed = static_cast<const Placing*>(p);
        return placed->effect->IsBeingCancelled() || (placed->model && placed->model->IsBeingCleared());
    };
    if (!EnterObjectLockUnless(givingUp, &placing)) return false;
    effect->PlaceInScene(this);
    effect->SetRootNode(m_root);
    // The scene is live and drawing on the main thread: the effect joins at the next Update.
    if (live)
        m_fx->AddBaseObject(effect);
    else
        m_fx->AddObject(effect);
    ObjectIdMap::Instance().Insert(effect->GetId(), effect);
    m_objectLock.Leave();
    return true;
}

SpaceObject* SceneBase::CreateObjectByFileName(const char* path) {
    if (!path || !*path) return nullptr;
    const char* dot = std::strrchr(path, '.');
    if (!dot) return nullptr;
    const std::string ext = dot;
    if (ext == ".mom") {
        IModel* model = CreateModel(path, 1, 0, nullptr);
        return model ? model->GetSpaceObject(0) : nullptr;
    }
    if (ext == ".fx" || ext == ".sfx" || ext == ".emf") {
        IFxBase* effect = CreateFx(path, 2, false, nullptr, 1);
        return effect ? effect->GetSpaceObject(0) : nullptr;
    }
    if (ext.compare(0, 4, ".fev") == 0) {
        const char* colon = std::strchr(path, ':');
        if (!colon) return nullptr;
        AddAudioProject(std::string(path, colon).c_str());
        ISpeaker* speaker = CreateSpeaker(colon + 1, 8, 0);
        return speaker ? m_audio.SpeakerObject(speaker) : nullptr;
    }
    if (ext == ".mp3" || ext == ".ogg" || ext == ".wav" || ext == ".wma") {
        ISpeaker* speaker = CreateSpeaker(path, 10, 1);
        return speaker ? m_audio.SpeakerObject(speaker) : nullptr;
    }
    return nullptr;
}

namespace {
// The files of the carriers whose natural children this thread is making, outermost first: a
// child made at once is a carrier too, so content whose files name each other would recurse
// for ever.
std::vector<std::string>& CarrierChain() {
    thread_local std::vector<std::string> chain;
    return chain;
}

// File names compare without case, either slash.
std::string FileKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// A carrier's file is known by the host's full path of its name (the mesh cache's key); a
// child's name is compared as written and as that path.
bool OnCarrierChain(const std::string& name) {
    const std::string key = FileKey(name);
    std::string full = key;
    char path[1024] = {};
    if (common::IResFileSystem* files = Interfaces().resFileSystem;
        files && files->MakeFullPath(name.c_str(), path, sizeof path))
        full = FileKey(path);
    for (const std::string& carrier : CarrierChain())
        if (carrier == key || carrier == full) return true;
    return false;
}

// The carrier's file is on the chain while its natural children are made.
struct CarrierChainEntry {
    explicit CarrierChainEntry(const std::string& file) { CarrierChain().push_back(FileKey(file)); }
    ~CarrierChainEntry() { CarrierChain().pop_back(); }
    CarrierChainEntry(const CarrierChainEntry&) = delete;
    CarrierChainEntry& operator=(const CarrierChainEntry&) = delete;
};
}  // namespace

int SceneBase::CopyKind(ModelBase* source) {
    // Joined first when its content has landed, as the host's own read of its state would.
    const int loading = source->IsLoading();
    if (source->AwaitsContent()) {
        if (source->GetOwner() == this) return 0;
        // Another scene joins the source: the copy loads the same file here (for a copy that
        // waits there for its own source, the file that source asked for).
        std::string file;
        int flags = 0, value = 0;
        auto* home = dynamic_cast<SceneBase*>(source->GetOwner());
        if (!source->RequestedFile().empty() || (home && home->LoadingFileOf(source, file, flags, value))) return 2;
        LogInfo("Model %u is still loading in another scene: not copied", source->GetId());
        return -1;
    }
    // Extra files still landing (loading 1) leave the mesh copyable: the copy shares it, and
    // what lands in it later, as a copy made after they landed would.
    if (loading < 0 || !source->GetMesh()) {
        LogInfo("Model %u has no content to copy (its load failed): not copied", source->GetId());
        return -1;
    }
    return 1;
}

const ModelBase* SceneBase::FileSourceOf(const ModelBase* model) const {
    const ModelBase* from = model;
    for (int hop = 0; hop < 16 && from->RequestedFile().empty(); ++hop) {
        const ModelBase* source = nullptr;
        for (const WaitingCopy& waiting : m_waitingCopies)
            if (waiting.copy == from) source = waiting.source;
        if (!source) break;
        from = source;
    }
    return from;
}

bool SceneBase::LoadingFileOf(const ModelBase* model, std::string& file, int& flags, int& value) {
    ObjectLockGuard objects(this);
    const ModelBase* from = FileSourceOf(model);
    if (from->RequestedFile().empty()) return false;
    file = from->RequestedFile();
    flags = from->RequestedFlags();
    value = from->RequestedValue();
    return true;
}

void SceneBase::FollowSource(ModelBase* source, ModelBase* copy) {
    if (source->GetOwner() != this) {
        std::string file = source->RequestedFile();
        int flags = source->RequestedFlags(), value = source->RequestedValue();
        if (auto* home = dynamic_cast<SceneBase*>(source->GetOwner()); file.empty() && home)
            home->LoadingFileOf(source, file, flags, value);
        copy->SetRequestedFile(file.c_str(), flags, value);
        if (!RequestModelContent(copy, nullptr)) {
            LogInfo("Model %u, a copy of a model loading in another scene, can't load its file", copy->GetId());
            return;
        }
        copy->AskQueuedFilesOf(*source);
        return;
    }
    ObjectLockGuard objects(this);
    copy->SetAwaitsContent(true);
    {
        win32::CriticalSectionLock lock(m_loadingLock);
        m_loadingModels.push_back(copy);
    }
    m_waitingCopies.push_back({source, copy});
}

void SceneBase::DropCopiesMeshRequests(ModelBase* source) {
    std::vector<ModelBase*> line{source};
    for (std::size_t i = 0; i < line.size() && i < 256; ++i)
        for (const WaitingCopy& waiting : m_waitingCopies)
            if (waiting.source == line[i]) {
                waiting.copy->DropQueuedRequests(true);
                line.push_back(waiting.copy);
            }
}

void SceneBase::CopiesTakeChangedFile(ModelBase* model) {
    ObjectLockGuard objects(this);
    // Extra meshes the copies asked for went with the old mesh they shared.
    DropCopiesMeshRequests(model);
    SettleCopiesOf(model, true);
    for (int hop = 0; hop < 16; ++hop) {
        auto it = std::find_if(m_waitingCopies.begin(), m_waitingCopies.end(),
                               [model](const WaitingCopy& w) { return w.copy == model; });
        if (it == m_waitingCopies.end()) return;
        ModelBase* source = it->source;
        m_waitingCopies.erase(it);
        // Its own load stops: the file asked for last is the one the shared mesh shows.
        StopModelLoad(source);
        source->DropQueuedRequests(true);
        if (!model->IsSkeletal()) InitModelVtables(source);
        source->CopyFrom(model);
        source->AttachToScene(this);
        OnModelLoaded(source);
        source->PlaySkeletalAnimation(0, -1.0f, 0, 0.0f, 2, 1.0f);
        source->SetLoadOutcome(0);
        source->SubmitQueuedRequests();
        DropCopiesMeshRequests(source);
        SettleCopiesOf(source, true);
        model = source;
    }
}

void SceneBase::SettleCopiesOf(ModelBase* source, bool loaded) {
    std::vector<ModelBase*> copies;
    for (auto it = m_waitingCopies.begin(); it != m_waitingCopies.end();) {
        if (it->source == source) {
            copies.push_back(it->copy);
            it = m_waitingCopies.erase(it);
        } else {
            ++it;
        }
    }
    for (ModelBase* copy : copies) {
        RemoveLoadingModel(copy);
        copy->SetAwaitsContent(false);
        const bool copied = loaded && source->GetMesh();
        if (copied) {
            if (!source->IsSkeletal()) InitModelVtables(copy);
            copy->CopyFrom(source);
            OnModelLoaded(copy);
            copy->RegisterSceneDecals(this);
        } else {
            LogInfo("Model %u ends without content: the model it copies has none", copy->GetId());
            copy->SetLoadOutcome(-1);
        }
        copy->SubmitQueuedRequests();
        SettleCopiesOf(copy, copied);
    }
}

void SceneBase::OnModelLoaded(IModel* face) {
    ModelBase* model = AsModelBase(face);
    if (!model) return;
    model->leadingFlag = 0;
    const std::string file = model->GetMeshFileName().c_str();
    const CarrierChainEntry onChain(file);
    for (int socket = 0; socket < model->GetSocketCount(); ++socket) {
        const std::vector<std::string>* list = model->GetSocketObjectList(socket);
        if (!list) continue;
        const std::vector<std::string> names = *list;
        int n = 0;
        for (const std::string& name : names) {
            if (name.empty() || name.find('.') == std::string::npos) continue;
            if (OnCarrierChain(name)) {
                LogError("Natural child object %s on model %s is refused: its file is already a carrier being made!",
                         name.c_str(), file.c_str());
                continue;
            }
            SpaceObject* object = TakePreparedChild(model, socket, name);
            if (!object) object = CreateObjectByFileName(name.c_str());
            if (!object) {
                LogError("Failed to create natural child object %s on model %s!", name.c_str(), file.c_str());
                continue;
            }
            {
                ObjectLockGuard objects(this);
                model->BindAttachmentToSocket(object, socket, 0, false, std::uint16_t(n));
                // Hidden by the host before its load ran: the natural child is hidden with it,
                // as one the host's hide found bound.
                if (model->GetHideFlags() & 1) object->SetVisible(false, false);
            }
            ++n;
            LogInfo("Model %s adds natural child object %s on socket %d. obj_idx = %d", file.c_str(), name.c_str(),
                    socket, n);
        }
    }
}

void SceneBase::CloneObject(ISpaceObject* face) {
    auto* object = static_cast<SpaceObject*>(face);
    if (!object || object->GetObjectType() != 3) return;
    auto* source = static_cast<ModelBase*>(object);
    const int kind = CopyKind(source);
    if (kind < 0) return;
    // A copy of a model still loading is skeletal, as its source is until its mesh says.
    ModelBase* copy = kind != 1 || source->IsSkeletal() ? static_cast<ModelBase*>(NewObject<ModelSkeletal>())
                                                        : static_cast<ModelBase*>(NewObject<Model>());
    if (!copy) return;
    copy->SetOwnerScene(this);
    if (kind != 1) {
        m_models->Add(copy);
        AttachObject(copy);
        FollowSource(source, copy);
        return;
    }
    copy->CopyFrom(source);
    m_models->Add(copy);
    AttachObject(copy);
    OnModelLoaded(copy);
    copy->RegisterSceneDecals(this);
}

namespace {
bool InSubtree(const SpaceObject* object, const SpaceObject* top) {
    return object == top || object->IsDescendantOf(top);
}

// A node of an effect's tree is that tree's (its effect frees it), never a scene's: it goes
// only along with the root of its tree, and an effect goes only with every node of its tree
// the host hung under some other object.
bool TreeGoesAlong(const FxBase* effect, const SpaceObject* top) {
    if (effect->InTree() && !InSubtree(effect->GetRoot(), top)) return false;
    for (const FxBase* node : effect->FxChildren())
        if (!InSubtree(node, top) || !TreeGoesAlong(node, top)) return false;
    return true;
}

// Kinds whose scene list can follow them to another scene: models, effects, primitive objects,
// and objects no list holds. The others (lights, cameras, lines, speakers, skies, reverbs,
// visible nodes) stay where they were made.
bool Movable(SpaceObject* object, const SpaceObject* top) {
    switch (object->GetObjectType()) {
        case 0:
        case 3:
        case 6:
            break;
        case kEffectType:
            if (!TreeGoesAlong(static_cast<FxBase*>(object), top)) return false;
            break;
        default:
            return false;
    }
    for (SpaceObject* a : object->Attachments())
        if (!Movable(a, top)) return false;
    for (SpaceObject* c : object->Children())
        if (!Movable(c, top)) return false;
    return true;
}

template <typename Visit>
void ForSubtree(SpaceObject* object, const Visit& visit) {
    visit(object);
    for (SpaceObject* a : object->Attachments()) ForSubtree(a, visit);
    for (SpaceObject* c : object->Children()) ForSubtree(c, visit);
}
}  // namespace

void SceneBase::MoveObjectToScene(IVisibleObject* visible, IScene* targetFace) {
    if (!visible || !targetFace || targetFace == this) return;
    VisibleObject* object = visible->GetObject();
    if (!object) return;
    auto* target = static_cast<SceneBase*>(targetFace);
    // Models of the subtree whose own loads have yet to join: each load stops here (outside
    // the object lock) and is asked again in the target, which joins it on its frames.
    std::vector<ModelBase*> loading;
    std::vector<FxBase*> building;
    {
        ObjectLockGuard objects(this);
        if (!object->Parent() || object->IsAttachment() || !object->IsDescendantOf(m_root)) return;
        ForSubtree(object, [&](SpaceObject* o) {
            if (o->GetObjectType() == 3 && static_cast<ModelBase*>(o)->AwaitsContent()) {
                auto* model = static_cast<ModelBase*>(o);
                // A copy waiting for its source (or for the source of that copy) loads the file
                // that source asked for, where it goes.
                const ModelBase* from = model;
                for (int hop = 0; hop < 16 && from->RequestedFile().empty(); ++hop) {
                    const ModelBase* source = nullptr;
                    for (const WaitingCopy& waiting : m_waitingCopies)
                        if (waiting.copy == from) source = waiting.source;
                    if (!source) break;
                    from = source;
                }
                if (from != model)
                    model->SetRequestedFile(from->RequestedFile().c_str(), from->RequestedFlags(),
                                            from->RequestedValue());
                loading.push_back(model);
            }
            if (o->GetObjectType() == kEffectType && static_cast<FxBase*>(o)->AwaitsBuild())
                building.push_back(static_cast<FxBase*>(o));
        });
    }
    for (ModelBase* model : loading) StopModelLoad(model);
    for (FxBase* effect : building) StopEffectLoad(effect);
    SceneBase* to = TakeForMove(object, target) ? target : this;
    if (to == target) target->AdoptMoved(object);
    for (ModelBase* model : loading) to->RequestModelContent(model, nullptr);
    for (FxBase* effect : building) to->RequestEffectBuild(effect, nullptr);
}

bool SceneBase::TakeForMove(SpaceObject* object, SceneBase* target) {
    // Under this scene's lock: its frame and the loads placing into it walk the tree and lists.
    ObjectLockGuard objects(this);
    if (!object->Parent() || object->IsAttachment() || !object->IsDescendantOf(m_root)) return false;
    if (!Movable(object, object)) {
        LogWarning("An object of type %d can't move to another scene.", object->GetObjectType());
        return false;
    }
    ForSubtree(object, [this, target](SpaceObject* o) {
        ForgetObject(o);
        switch (o->GetObjectType()) {
            case 3:
                m_models->Take(static_cast<ModelBase*>(o));
                // Named under this lock: a loader thread waiting here to publish an extra
                // mesh finds the scene it now goes to and takes that scene's lock instead.
                static_cast<ModelBase*>(o)->SetOwnerScene(target);
                break;
            case kEffectType:
                m_fx->RemoveByPointer(static_cast<FxBase*>(o));
                break;
            case 6:
                m_prims->Take(static_cast<PrimObject*>(o));
                break;
            default:
                break;
        }
    });
    // Out of this tree while its scene is still this one, so under this lock.
    object->SetRootNode(nullptr);
    return true;
}

void SceneBase::AdoptMoved(SpaceObject* object) {
    {
        ObjectLockGuard objects(this);
        ForSubtree(object, [this](SpaceObject* o) {
            o->PlaceInScene(this);
            switch (o->GetObjectType()) {
                case 3: {
                    auto* model = static_cast<ModelBase*>(o);
                    m_models->Add(model);
                    model->AttachToScene(this);
                    break;
                }
                case kEffectType:
                    // Only what no tree holds: a node hung under a moved object stays its tree's.
                    if (!static_cast<FxBase*>(o)->InTree()) m_fx->AddObject(static_cast<FxBase*>(o));
                    break;
                case 6:
                    m_prims->Add(static_cast<PrimObject*>(o));
                    break;
                default:
                    break;
            }
            OnObjectArrived(o);
        });
        // The object first (it hangs under the root), then what it holds came along: its
        // children and natural children name this tree's root too, or a later unparenting
        // would hang them under the root of the scene they left.
        ForSubtree(object, [this](SpaceObject* o) { o->SetRootNode(m_root); });
    }
    ForSubtree(object, [](SpaceObject* o) { ObjectIdMap::Instance().Insert(o->GetId(), o); });
}

}  // namespace quor::world
