/*
 * The process-wide world: one instance that links the host's renderer, device and related
 * interfaces with the scene registry, the shared drawing resources and the name texts. Initialize
 * checks that a renderer and a device were published, registers a device-loss callback and creates
 * the shared effects. Shutdown tears these down in its own order and is put off to OnFramesEnded
 * when it is asked for during a frame. Each frame, Update, Render and RenderPost forward to
 * whichever scene the registry holds as active. Module-wide switches live in Settings(), which
 * Shutdown resets while keeping the services registered at load.
 */
#include "world/core/Memory.h"
#include "world/scene/World.h"

#include <new>

#include "platform/host/IClient.h"
#include "platform/host/ID3DDevice.h"
#include "platform/host/IOcclusion.h"
#include "platform/host/IRenderer.h"
#include "platform/host/IUtils.h"
#include "platform/host/IXmlNode.h"
#include "platform/host/Terrain.h"
#include "world/core/Align16.h"
#include "world/core/IScene.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/SpaceLines.h"
#include "world/core/VisibleObject.h"
#include "world/core/WorldSettings.h"
#include "world/core/XmlNodePtr.h"
#include "world/core/track/TrackDataMgr.h"
#include "world/core/track/TrackRegistry.h"
#include "world/fx/FxBase.h"
#include "world/fx/FxFrameTime.h"
#include "world/fx/GlyphFont.h"
#include "world/fx/SharedEffects.h"
#include "world/fx/UpperText.h"
#include "world/mesh/HardwareSkinEffect.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/ModelBase.h"
#include "world/mesh/ModelTechniqueTemplates.h"
#include "world/scene/AsyncRecords.h"
#include "world/scene/LoadingScreen.h"
#include "world/scene/SceneBase.h"
#include "world/scene/SceneRegistry.h"
#include "world/skeleton/SkelAnimsDataMgr.h"

namespace quor {

namespace {
// The constructor creates this group and Shutdown destroys and creates it again, so it exists
// whenever no Shutdown is running.
constexpr const char* kNameGroup = "world_name";

// The group is looked up on every call rather than kept, so callers never hold one that Shutdown
// destroyed; the result is null when the group is absent.
world::UpperTextGroup* NameGroup() { return world::UpperTextMgr::Instance().FindGroup(kNameGroup); }
render::IRenderer* Renderer() { return Interfaces().renderer; }
}  // namespace

// The floors below the scenes reach the active scene and the name texts through the
// module-wide settings.
[[maybe_unused]] const bool g_servicesRegistered = [] {
    // Runs once during static initialization; the lambda calls World::Instance only when invoked,
    // so the world is built on first use, not here.
    Settings().currentScene = [] { return World::Instance().GetCurrentScene(); };
    Settings().nameText = [](const char* name) -> render::IUpperText* {
        world::UpperTextGroup* group = NameGroup();
        return group ? group->FindText(name) : nullptr;
    };
    return true;
}();

// --- device callback -------------------------------------------------------------------------------

void RenderDeviceCallback::OnDeviceLost() {
    // Occlusion is optional and is skipped when not published; the texts are told last.
    world::SceneRegistry::Instance().OnLostDevice();
    if (render::IOcclusion* occlusion = Interfaces().occlusion) occlusion->OnDeviceLost();
    world::UpperTextMgr::Instance().OnDeviceLost();
}

void RenderDeviceCallback::OnDeviceReset() {
    // The scenes' answer is not passed on: occlusion and texts are told whatever it was.
    world::SceneRegistry::Instance().OnResetDevice();
    if (render::IOcclusion* occlusion = Interfaces().occlusion) occlusion->OnDeviceReset();
    world::UpperTextMgr::Instance().OnDeviceReset();
}

// --- world -----------------------------------------------------------------------------------------

World::World() { world::UpperTextMgr::Instance().CreateGroup(kNameGroup); }

World& World::Instance() {
    // Built on the first call, which also creates the name group.
    static World world;
    return world;
}

AsyncData* World::CreateSoundData(void* result, const char* path, int a, int b) {
    // result must point to an ISound pointer slot for the loader to fill.
    return world::AsyncLoaderRef::Instance().CreateSoundData(static_cast<client::ISound**>(result), path, a, b, 1);
}

// Initialize reads this mode when it makes the mask picture effect, so it must be set before
// Initialize to reach that effect.
void World::SetMaskMarkMode(std::uint8_t mode) { Settings().maskMarkMode = mode; }

bool World::Initialize(int fxDivisor) {
    // Nothing can be made or drawn without these: start-up fails and says what is missing.
    bool missing = false;
    if (!Interfaces().renderer) {
        LogError("World::Initialize failed: no renderer (IRenderer_1.22) was published");
        missing = true;
    }
    if (!Interfaces().d3dDevice) {
        LogError("World::Initialize failed: no device (ID3DDevice_1.1) was published");
        missing = true;
    }
    if (missing) return false;
    // The calling thread becomes the frames thread; Shutdown stores the empty id back.
    m_framesThread.store(std::this_thread::get_id(), std::memory_order_release);
    // A missing loader is only a warning, not a failure.
    if (!Interfaces().asyncLoader) LogWarning("World::Initialize: no loader (IAsyncLoader_1.2); loads run at once");
    if (common::IUtils* utils = Interfaces().utils) SetUseAlignedAlloc(utils->UseAlignedAlloc());
    render::ID3DDevice* device = Interfaces().d3dDevice;
    Settings().device = device ? device->GetDevice() : nullptr;
    // A second Initialize without a Shutdown keeps the one registration.
    if (!m_callback) {
        // If allocation fails, no callback is registered, start-up still succeeds and the device
        // reports no losses to the world.
        m_callback = NewObject<RenderDeviceCallback>();
        if (device && m_callback) device->AddDeviceCallback(m_callback);
    }
    // Called only to build the registry before any shared resource is made.
    world::SceneRegistry::Instance();
    // The shared resources of the drawable kinds, in the order their users expect; none of
    // them fails the start-up.
    world::RegisterModelTechniqueTemplates();
    world::FxBase::CreateSharedMaterials();
    world::CreateSceneBackgroundEffect();
    world::SpaceLines::CreateSharedResource();
    world::CreatePictureMaterial();
    world::CreateMaskPictureEffect(Settings().maskMarkMode);
    world::CreateGrassEffect();
    world::CreateQuadBatch();
    world::CreateWaterBlockEffect();
    world::CreateElectricityEffect();
    world::CreatePlaneFogEffect();
    world::CreateBlazeEffect();
    world::CreateHardwareSkinEffect();
    // A non-positive fxDivisor is refused with a warning, and Initialize still succeeds.
    SetFxDivisor(fxDivisor);
    m_initialized = true;
    return true;
}

void World::Shutdown() {
    if (world::SceneBase::AnyFrameInProgress()) {
        LogWarning("World shutdown asked from inside a frame: it runs when the frame ends");
        // OnFramesEnded sees this flag and calls Shutdown again once the frame is over.
        m_shutdownAfterFrame = true;
        return;
    }
    m_shutdownAfterFrame = false;
    // The loading thread draws with scenes and textures that go next.
    world::LoadingScreen::StopFor(nullptr);
    world::SceneRegistry::Instance().DeleteAll();
    // Tracks go before the cached data they play: a sampled track releases its data.
    world::TrackRegistry::GetInstance().RemoveAll();
    world::MeshDataMgr::GetInstance().Clear();
    SkelAnimsDataMgr::GetInstance().Clear();
    TrackDataMgr::GetInstance().Clear();
    // The freed vertex blocks kept for the next load go back to the system with the meshes.
    ReleaseKeptLargeBlocks();
    // Not the mirror of start-up: the order the shared users need, and the model technique
    // templates stay registered.
    world::ReleaseGrassEffect();
    world::ReleaseQuadBatch();
    world::ReleaseVegetationShared();
    world::FxBase::ReleaseSharedMaterials();
    world::ReleaseSceneBackgroundEffect();
    world::SpaceLines::ReleaseSharedResource();
    world::ReleasePictureMaterial();
    world::ReleaseMaskPictureEffect();
    world::ReleaseWaterBlockEffect();
    world::ReleaseElectricityEffect();
    world::ReleasePlaneFogEffect();
    world::ReleaseBlazeEffect();
    world::ReleaseHardwareSkinEffect();
    // The callback is taken off the device before it is deleted, so the device holds no pointer to
    // freed memory.
    if (m_callback) {
        if (render::ID3DDevice* device = Interfaces().d3dDevice) device->RemoveDeviceCallback(m_callback);
        delete m_callback;
        m_callback = nullptr;
    }
    world::UpperTextMgr::Instance().DestroyGroup(kNameGroup);
    world::UpperTextMgr::Instance().Clear();
    // The glyph fonts go after the texts that hold them.
    world::GlyphFontMgr::Instance().Clear();
    // A later Initialize in the same process finds the world as at construction.
    world::UpperTextMgr::Instance().CreateGroup(kNameGroup);
    // The host's switches and the device go back to their first values; only the services the
    // world registered as the module loaded stay, as they did at construction.
    WorldSettings first;
    first.currentScene = Settings().currentScene;
    first.nameText = Settings().nameText;
    // A default WorldSettings that carries only the two service lambdas replaces everything else,
    // the device and fxDivisor included.
    Settings() = first;
    m_initialized = false;
    // The empty thread id marks that no frames thread is set.
    m_framesThread.store(std::thread::id(), std::memory_order_release);
}

void World::Print2DScenes() { world::SceneRegistry::Instance().Print2DScene(); }
void World::Print3DScenes() { world::SceneRegistry::Instance().Print3DScene(); }

world::IScene* World::CreateScene(const char* fileName, int a, int b, int c) {
    // Scenes need the shared resources that Initialize creates, so creation is refused until then;
    // the three integers go to the registry unchanged.
    if (!m_initialized) {
        LogError("CreateScene: the world is not initialized");
        return nullptr;
    }
    return world::SceneRegistry::Instance().CreateScene(fileName, a, b, c);
}

void World::DestroyScene(world::IScene* scene) { world::SceneRegistry::Instance().DeleteScene(scene); }

bool World::SetActiveScene(world::IScene* scene) {
    // Only a null scene clears the renderer's view; every switch clears the name draw list, and
    // the registry's answer is returned.
    if (!scene && Renderer()) Renderer()->SetCurrentView(nullptr);
    if (world::UpperTextGroup* group = NameGroup()) group->ClearDrawList();
    return world::SceneRegistry::Instance().ActivateScene(scene);
}

world::IScene* World::GetCurrentScene() { return world::SceneRegistry::Instance().GetActiveScene(); }
int World::GetSceneCount() { return world::SceneRegistry::Instance().GetSceneCount(); }
world::IScene* World::GetScene(unsigned index) { return world::SceneRegistry::Instance().GetScene(index); }
// Ignores its three arguments and does nothing.
void World::Reserved(int, int, int) {}

void World::SetFxDivisor(int n) {
    // 1/n for n <= 0 would make effect time stand still or run backwards.
    if (n <= 0) {
        LogWarning("SetFxDivisor(%d) ignored: the divisor must be positive", n);
        return;
    }
    // For n = 4 the stored divisor is 0.25, which becomes both the current effect frame time and
    // its reset value.
    Settings().fxDivisor = 1.0f / static_cast<float>(n);
    // Effect managers made from now on reset the effect frame time to it.
    world::SetFxFrameTimeResetValue(Settings().fxDivisor);
    world::SetFxFrameTime(Settings().fxDivisor);
}

void World::OnFramesEnded() {
    // A deferred shutdown takes the place of the active scene's notice for this frame.
    if (m_shutdownAfterFrame) {
        Shutdown();
        return;
    }
    world::SceneRegistry::Instance().TellActiveScene();
}

void World::Update() {
    // The renderer updates before the scene does.
    if (Renderer()) Renderer()->Update();
    if (world::IScene* scene = GetCurrentScene()) scene->Update();
}

void World::Render() {
    if (world::IScene* scene = GetCurrentScene()) scene->Render();
}

void World::RenderPost() {
    // RenderPost maps to the scene's PrepareFrame.
    if (world::IScene* scene = GetCurrentScene()) scene->PrepareFrame();
}

void World::WriteMemoryReport(common::IXmlNode* node, unsigned flags) {
    if (!node) return;
    client::IClient* client = Interfaces().client;
    // The mark is 0 when no client is published.
    node->SetIntAttribute(nullptr, "mark", client ? client->GetReportMark() : 0);
    XmlNodePtr parent(node, false);
    XmlNodePtr render = parent.AddChild("Render");
    // Bit 1 adds the mesh, skeleton animation and track caches, and bit 2 adds the current scene;
    // the renderer always reports.
    if (flags & 1) {
        world::MeshDataMgr::GetInstance().WriteMemoryReport(render.Get());
        SkelAnimsDataMgr::GetInstance().WriteMemoryReport(render.Get());
        TrackDataMgr::GetInstance().WriteMemoryReport(render.Get());
    }
    if (flags & 2) {
        if (world::IScene* scene = GetCurrentScene()) scene->WriteReport(render.Get());
    }
    if (Renderer()) Renderer()->WriteMemoryReport(render.Get());
    // The Render child is let go before returning.
    render.Reset();
}

world::IVisibleObject* World::AsVisibleObject(world::ISpaceObject* object) {
    // The object must really be a SpaceObject, because the static_cast relies on it; the
    // dynamic_cast then crosses to the other interface and gives null when the object does not
    // implement it.
    auto* space = static_cast<world::SpaceObject*>(object);
    return space ? dynamic_cast<world::IVisibleObject*>(space) : nullptr;
}

world::IModel* World::AsModel(world::ISpaceObject* object) {
    auto* space = static_cast<world::SpaceObject*>(object);
    return space ? dynamic_cast<world::IModel*>(space) : nullptr;
}

world::IFxBase* World::AsFxBase(world::ISpaceObject* object) {
    auto* space = static_cast<world::SpaceObject*>(object);
    return space ? dynamic_cast<world::IFxBase*>(space) : nullptr;
}

bool World::SetResourceCacheEnabled(bool enabled) {
    // Without a renderer the answer is true, and the setting is stored whatever the answer.
    const bool answer = Renderer() ? Renderer()->SetResourceCacheEnabled(enabled) : true;
    Settings().resourceCache = enabled;
    return answer;
}

float World::GetParticleFactor() { return Settings().particleFactor; }

void World::SetParticleFactor(float factor) {
    // Clamped into 0 to 1: 1.5 becomes 1 and -0.2 becomes 0.
    Settings().particleFactor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
}

void World::SetOption(int index, int value) {
    // There are five option slots; an index outside 0 to 4 is ignored here and reads back as 0
    // from GetOption.
    if (index >= 0 && index < 5) m_options[index] = value;
}

void World::SetModelTechniqueParams(float a, float b, float c, float d) {
    world::SetGlobalMaterialState(a, b, c, d);
    // The same four values also go to the terrain, when one is published.
    if (render::Terrain* terrain = Interfaces().terrain) terrain->Render(a, b, c, d);
}

void World::SetModelTechniqueScalar(float value) { world::SetGlobalMaterialFloat(value); }

render::IWaterTechnique* World::GetWaterTechnique(const char* name) {
    render::IRenderer* renderer = Renderer();
    if (!renderer) return nullptr;
    // A technique that is not a water technique gives null and leaves the terrain untouched;
    // otherwise the terrain receives its handle.
    auto* water = dynamic_cast<render::IWaterTechnique*>(renderer->GetExtTechnique(name, 2));
    if (!water) return nullptr;
    if (render::Terrain* terrain = Interfaces().terrain) terrain->SetWaterTechnique(water->GetHandle());
    return water;
}

void World::SetNameFont(const char* face, int height, int greyscale, int extraWidth, int extraHeight,
                        int antialiased, int italic, int weight, int reserved) {
    // The last parameter is not passed on, and without the group no font is set.
    if (world::UpperTextGroup* group = NameGroup())
        group->SetFont(face, height, greyscale, extraWidth, extraHeight, antialiased, italic, weight);
}

render::IUpperText* World::CreateNameText(const char* name) {
    world::UpperTextGroup* group = NameGroup();
    return group ? group->CreateText(name) : nullptr;
}

bool World::DestroyNameText(render::IUpperText* text) {
    world::UpperTextGroup* group = NameGroup();
    // False without the group.
    return group ? group->DestroyText(text) : false;
}

void World::ClearNameDrawList() {
    if (world::UpperTextGroup* group = NameGroup()) group->ClearDrawList();
}

bool World::IsObjectIdRegistered(unsigned id) { return world::SceneBase::IsObjectIdRegistered(id); }

void World::RenderUpperTexts() { world::UpperTextMgr::Instance().RenderAll(); }

int World::GetOption(int index) { return (index >= 0 && index < 5) ? m_options[index] : 0; }

}  // namespace quor
