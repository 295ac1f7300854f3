// The 2D scene's map file: the XML map and its sections, the ground, camera and light it
// sets up, the sounds, and the entities it lists.
#include "world/scene/Scene2D.h"
#include "world/scene/WaterBlock.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/host/IAsyncLoader.h"
#include "platform/host/IAudio.h"
#include "platform/host/IClient.h"
#include "platform/host/IEffect.h"
#include "platform/host/IMaterial.h"
#include "platform/host/IRenderView.h"
#include "platform/host/IRenderer.h"
#include "platform/host/IResFileSystem.h"
#include "platform/host/ITexture.h"
#include "platform/host/IUtils.h"
#include "platform/host/IXmlNode.h"
#include "platform/win32/Messages.h"
#include "world/core/Camera.h"
#include "world/core/SpaceLines.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Light.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/TextNumber.h"
#include "world/core/VisibleObject.h"
#include "world/fx/Picture.h"
#include "world/fx/Picture3D.h"
#include "world/fx/UVSprite.h"
#include "world/fx/UpperText.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/AreaData.h"
#include "world/scene/AsyncRecords.h"
#include "world/scene/Blaze.h"
#include "world/scene/Electricity.h"
#include "world/scene/ModelList.h"
#include "world/scene/PathGrid.h"
#include "world/scene/PlaneFog.h"
#include "world/scene/SpaceLinesList.h"

namespace quor::world {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Progress value set when an asynchronous load is handed off; Load turns it into kLoadFailed if
// the XML cannot be read, so a waiting caller never sees a load that stays started.
constexpr std::uint32_t kLoadStarted = 0x10000;
constexpr std::uint32_t kLoadFailed = 0xFFFFFFFFu;

// A null node gives the default. The last byte is forced to zero so the returned string ends
// inside the buffer even when the node filled it completely.
std::string Attr(common::IXmlNode* node, const char* scope, const char* name, const char* def = "") {
    if (!node) return def;
    char buffer[kXmlAttributeBufferSize] = {};
    node->GetStringAttribute(scope, name, buffer, static_cast<int>(sizeof buffer), def);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// Like the other attribute readers, this returns the default when the node is null, so callers can
// chain lookups on sections that may be absent.
std::uint32_t UIntAttr(common::IXmlNode* node, const char* scope, const char* name, std::uint32_t def) {
    return node ? node->GetUIntAttribute(scope, name, def) : def;
}

std::int32_t IntAttr(common::IXmlNode* node, const char* scope, const char* name, std::int32_t def) {
    return node ? node->GetIntAttribute(scope, name, def) : def;
}

float FloatAttr(common::IXmlNode* node, const char* scope, const char* name, float def) {
    return node ? node->GetFloatAttribute(scope, name, def) : def;
}

bool BoolAttr(common::IXmlNode* node, const char* scope, const char* name, bool def) {
    return node ? node->GetBoolAttribute(scope, name, def) : def;
}

// The output is preset to the defaults, so a null node, or a read that leaves it untouched, yields
// d0, d1.
void Float2(common::IXmlNode* node, const char* scope, const char* name, float out[2], float d0, float d1) {
    const float def[2] = {d0, d1};
    out[0] = d0;
    out[1] = d1;
    if (node) ReadXmlFloat2(node, scope, name, out, def);
}

// The parsed long is narrowed to a byte, so it wraps rather than clamps: "300" gives 44, "-1"
// gives 255, and text with no leading digits gives 0.
std::uint8_t ColourByte(const std::string& text) {
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<std::uint8_t>(v);
}

// Returns the text from the last dot on, so "maps/a.b.scn2" gives ".scn2"; a name without a dot
// gives null.
const char* Extension(const char* name) { return name ? std::strrchr(name, '.') : nullptr; }

}  // namespace

// --- creation -------------------------------------------------------------------------------

bool Scene2D::Create(const char* fileName, int asyncRequest, int, int) {
    // A null name is refused before any scene state is touched.
    if (!fileName) return false;
    SetFileName(fileName);
    Post(20, fileName);
    CreatePictureEffect();
    SetTransitionSpeed(500.0f);
    // Asynchronous path: progress becomes kLoadStarted first; if no record can be made, progress
    // becomes kLoadFailed and creation fails. m_loadRunning is set under the object lock before
    // the record is submitted.
    if (asyncRequest) {
        SetProgress(kLoadStarted);
        SceneData* record = AsyncLoaderRef::Instance().CreateSceneData(this, fileName, asyncRequest);
        if (!record) {
            SetProgress(kLoadFailed);
            return false;
        }
        {
            ObjectLockGuard objects(this);
            m_loadRunning = true;
        }
        // The slot carries no pointer for the record: it is submitted here.
        record->Submit();
        return true;
    }
    // Synchronous path, chosen by a case-insensitive extension test: ".bmp" builds a one-picture
    // map; ".scn2" or ".s2d" loads the XML and, if that fails, falls back to the default map while
    // still returning true. Any other extension, or none, returns false.
    const char* ext = Extension(fileName);
    if (!ext) return false;
    if (strcasecmp(ext, ".bmp") == 0) return CreateOnePictureMap(fileName);
    if (strcasecmp(ext, ".scn2") == 0 || strcasecmp(ext, ".s2d") == 0) {
        if (!Load(fileName)) {
            UpdateMapCorners();
            CreateDefaultMap(kDefaultMap);
        }
        return true;
    }
    return false;
}

// White ambient is set first because the main light built below takes its ambient from
// SceneBase::GetAmbientColor.
bool Scene2D::CreateOnePictureMap(const char* fileName) {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    SetAmbientColor(white);
    char path[512] = {};
    common::IResFileSystem* files = Interfaces().resFileSystem;
    if (!files || !files->ResolvePath(path, sizeof path, fileName)) std::snprintf(path, sizeof path, "%s", fileName);
    // The extension is cut off the resolved path, which is what InitGround receives as the
    // ground's path.
    if (char* dot = std::strrchr(path, '.')) *dot = '\0';
    // 2000 x 2000 is kept when the texture cannot be loaded; otherwise each side is the texture's
    // size capped at 1 << 20 (1048576), and the texture is released once its size is read.
    int width = 2000, height = 2000;
    render::IRenderer* renderer = Interfaces().renderer;
    render::ITexture* texture = renderer ? renderer->LoadTexture(fileName, 0, 0, -3, 0, 0, 0) : nullptr;
    if (texture) {
        std::uint32_t w = 0, h = 0;
        texture->GetSize(&w, &h);
        width = static_cast<int>(std::min<std::uint32_t>(w, 1u << 20));
        height = static_cast<int>(std::min<std::uint32_t>(h, 1u << 20));
        renderer->ReleaseTexture(texture);
    } else {
        LogWarning("场景贴图:%s 创建失败!", fileName);
    }
    InitGround(path, width, height);
    m_mapSize[0] = width;
    m_mapSize[1] = height;
    // m_camera is filled before MakeLookDownCamera, which reads its angle from m_camera rather
    // than from its parameters.
    m_camera.type = 0;
    m_camera.dist = 1000.0f;
    m_camera.angle = 20.0f;
    m_camera.fov = 16.0f;
    if (Camera* camera = MakeLookDownCamera(1000.0f, 16.0f, 100.0f, 1000000.0f)) SetActiveCamera(camera);
    const std::uint8_t* a = SceneBase::GetAmbientColor();
    m_mainLight = MakeMainLight(Vec3(-2.0f, -4.0f, 5.0f), Vec4(a[0] / 255.0f, a[1] / 255.0f, a[2] / 255.0f, a[3] / 255.0f));
    if (m_mainLight) m_mainLight->SetColorKeyA(Vec4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
    Lights()->Apply();
    Lights()->Bind(true);
    std::string data = fileName;
    // The path data shares the picture's name with ".data" in place of the extension, e.g.
    // "maps/town.bmp" gives "maps/town.data". Create only calls this for names with an extension,
    // so rfind finds a dot.
    data.replace(data.rfind('.'), std::string::npos, ".data");
    Post(20, "Init light");
    // The method's result is the path data's result, so a bad ".data" file fails the whole
    // one-picture map.
    return LoadPathData(data.c_str());
}

// The view is aimed at the origin along d = (0, -1, 1/tan(angle)) scaled to dist. For angle 20,
// 1/tan is about 2.747, and scaled to 1000, d is about (0, -342, 940), so the camera sits at (0,
// 342, -940).
Camera* Scene2D::MakeLookDownCamera(float dist, float fov, float zNear, float zFar) {
    Camera* camera = CreateCamera(true);
    if (!camera) return nullptr;
    const float t = std::tan(m_camera.angle * kPi / 180.0f);
    float angleDegrees = m_camera.angle;
    // An angle whose tangent is zero or not finite (0 or 180 degrees, for instance) would make
    // 1/tan blow up, so 20 degrees is used for the direction; m_camera itself is left unchanged.
    if (!(std::fabs(t) > 1e-6f) || !std::isfinite(t)) {
        LogWarning("Scene2D: camera angle %g looks along the ground; 20 used", static_cast<double>(m_camera.angle));
        angleDegrees = 20.0f;
    }
    if (!(dist > 0.0f) || !std::isfinite(dist)) {
        LogWarning("Scene2D: camera distance %g refused; 1000 used", static_cast<double>(dist));
        dist = 1000.0f;
    }
    Vec3 d(0.0f, -1.0f, 1.0f / std::tan(angleDegrees * kPi / 180.0f));
    Vec3SetLength(d, dist);
    camera->SetPositionAndDirection(-d, d, Vec3(0.0f, 1.0f, 0.0f));
    camera->SetParam6(fov);
    int vw = 0, vh = 0;
    ViewportSize(vw, vh);
    // The aspect ratio is set only when the viewport is at least 2 x 2; otherwise the camera keeps
    // whatever aspect it already had.
    if (vw >= 2 && vh >= 2)
        camera->SetParam2(static_cast<float>(vw) / static_cast<float>(vh));
    else
        LogWarning("Scene2D: viewport %d x %d too small for an aspect; kept", vw, vh);
    camera->SetParam4(zNear, zFar);
    return camera;
}

// ColorKeyC is set to white and then to the ambient colour, so the ambient value is the one that
// remains. The light is unbounded and uses direction as given.
Light* Scene2D::MakeMainLight(const Vec3& direction, const Vec4& ambient) {
    Light* light = CreateLight(3);
    if (!light) return nullptr;
    light->SetColorKeyA(Vec4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
    light->SetColorKeyC(Vec4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
    light->SetColorKeyC(ambient, 0.0f);
    light->SetName("MainLight");
    light->SetUnbounded(true);
    light->SetEnabled(true);
    light->SetDirection(direction);
    return light;
}

bool Scene2D::Load(const char* path) {
    // A null path becomes an empty name instead of being passed on.
    const std::string copy = path ? path : "";
    if (!LoadXml(copy.c_str())) {
        // An asynchronous load that finds nothing must end, not stay started.
        if (GetProgress() == kLoadStarted) SetProgress(kLoadFailed);
        EndLoadingView();
        return false;
    }
    SetModelsFromFile(GetModelCount());
    {
        ObjectLockGuard objects(this);
        // The ground is marked not ready under the object lock, since the host may read it on its
        // own thread.
        if (m_ground) m_ground->SetReady(false);
    }
    EndLoadingView();
    // The corners are recomputed only after the camera from the new file is in place.
    UpdateMapCorners();
    return true;
}

// The root, taken from the document, is released before the document itself.
void Scene2D::FreeXml() {
    m_xmlRoot.Reset();
    m_xmlDocument.Reset();
}

bool Scene2D::LoadXml(const char* path) {
    Post(15, path);
    LogInfo("Loading scene2d file %s ....", path);
    common::IResFileSystem* files = Interfaces().resFileSystem;
    common::IResFile* file = files ? files->OpenFile(path, 0) : nullptr;
    // The file is opened before the previous XML and file table are freed, so a missing file
    // leaves the earlier scene's data in place.
    if (!file) {
        LogError("2d场景文件 %s 不存在!", path);
        return false;
    }
    // A second load replaces what the first one read.
    FreeXml();
    m_filePaths.clear();
    common::IUtils* utils = Interfaces().utils;
    m_xmlDocument = XmlNodePtr(utils ? utils->CreateXmlDocument() : nullptr);
    const std::uint8_t* data = file->GetData();
    const std::uint32_t size = data ? file->GetSize() : 0;
    // A null data pointer is parsed with size 0. On a parse error, progress is set to kLoadFailed
    // and the new document is freed.
    if (!m_xmlDocument || !m_xmlDocument->Parse(data, size)) {
        LogError("Scene file xml format error");
        SetProgress(kLoadFailed);
        file->Close();
        LogError("读取特效配置文件失败");
        FreeXml();
        return false;
    }
    file->Close();
    // If the file has no Scene2D element, the root is empty and every section below falls back to
    // its defaults; the load still returns true.
    m_xmlRoot = m_xmlDocument.FirstChild("Scene2D");
    common::IXmlNode* root = m_xmlRoot.Get();

    // Light.
    XmlNodePtr light = m_xmlRoot ? m_xmlRoot.FirstChild("Light") : XmlNodePtr();
    // Alpha always stays 255; only R, G and B come from the Light element.
    std::uint8_t ambient[4] = {255, 255, 255, 255};
    if (light) {
        ambient[0] = ColourByte(Attr(light.Get(), nullptr, "R", "255"));
        ambient[1] = ColourByte(Attr(light.Get(), nullptr, "G", "255"));
        ambient[2] = ColourByte(Attr(light.Get(), nullptr, "B", "255"));
    }
    SetAmbientColor(ambient);

    // Model specular.
    XmlNodePtr specular = m_xmlRoot ? m_xmlRoot.FirstChild("Model_Specular") : XmlNodePtr();
    // Without a Model_Specular element, specular is switched off and its colour zeroed. With one,
    // the colour is stored in B, G, R order with alpha 255, and only the exact, case-sensitive
    // text "True" enables it.
    if (!specular) {
        const std::uint8_t none[4] = {0, 0, 0, 0};
        SetModelSpecularColor(none);
        EnableModelSpecular(false);
    } else {
        const std::uint8_t r = ColourByte(Attr(specular.Get(), nullptr, "R", "255"));
        const std::uint8_t g = ColourByte(Attr(specular.Get(), nullptr, "G", "255"));
        const std::uint8_t b = ColourByte(Attr(specular.Get(), nullptr, "B", "255"));
        EnableModelSpecular(Attr(specular.Get(), nullptr, "Enable", "False") == "True");
        const std::uint8_t colour[4] = {b, g, r, 255};
        SetModelSpecularColor(colour);
    }

    // Map block.
    const std::string mapPath = Attr(root, "MapBlock", "MapPath");
    float mapSize[2];
    Float2(root, "MapBlock", "MapSize", mapSize, 0.0f, 0.0f);
    int width = 0, height = 0;
    // Both sides must be finite, non-negative and at most kMaxMapSide, or the map becomes 0 x 0.
    // Accepted values are truncated, so 1023.9 gives 1023.
    if (std::isfinite(mapSize[0]) && std::isfinite(mapSize[1]) && mapSize[0] >= 0.0f && mapSize[1] >= 0.0f &&
        mapSize[0] <= kMaxMapSide && mapSize[1] <= kMaxMapSide) {
        width = static_cast<int>(mapSize[0]);
        height = static_cast<int>(mapSize[1]);
    } else {
        LogWarning("Scene2D: MapSize %g,%g refused", static_cast<double>(mapSize[0]), static_cast<double>(mapSize[1]));
    }
    {
        // The host may ask for the ground and the map's size meanwhile.
        ObjectLockGuard objects(this);
        InitGround(mapPath.c_str(), width, height);
        m_mapSize[0] = width;
        m_mapSize[1] = height;
        m_effectCutLevel = UIntAttr(root, "MapBlock", "EffectCutLevel", 0);
    }

    // File table.
    XmlNodePtr entities = m_xmlRoot ? m_xmlRoot.FirstChild("Entities") : XmlNodePtr();
    // The order of AllFiles children matters: ReadEntities looks paths up by their position in
    // m_filePaths through FilePathIndex.
    XmlNodePtr all = entities ? entities.FirstChild("AllFiles") : XmlNodePtr();
    const int count = all ? all->CountChildElements(nullptr) : 0;
    for (int i = 0; i < count; ++i) {
        XmlNodePtr child = all.ChildAt(nullptr, i);
        m_filePaths.push_back(Attr(child.Get(), nullptr, "Path"));
    }

    // These three read m_xmlRoot, so they must run after the parse. LoadSounds' false result for a
    // missing music config is not passed on.
    InitCamera();
    InitMainLight();
    LoadSounds();
    return true;
}

bool Scene2D::InitGround(const char* path, int width, int height) {
    // The ground object is made once and reused by later loads. Its size is stored before Init
    // because Init receives m_groundSize.
    if (!m_ground) m_ground = std::make_unique<ScreenMgr>(this);
    m_groundSize[0] = width;
    m_groundSize[1] = height;
    if (!m_ground->Init(path, m_groundSize)) {
        // A failed Init destroys the ground, so m_ground is null afterwards; callers such as
        // LoadWaters check for that.
        m_ground.reset();
        return false;
    }
    return true;
}

bool Scene2D::LoadPathData(const char* name) {
    if (!name) return false;
    // The grid it replaces goes now; the new one is read aside and put in place under the
    // object lock, as the host may ask for cells while a loader thread reads it.
    auto grid = std::make_unique<PathGrid>();
    common::IResFileSystem* files = Interfaces().resFileSystem;
    common::IResFile* file = files ? files->OpenFile(name, 0) : nullptr;
    bool ok = true;
    // A missing file only logs: ok stays true and an empty grid is installed. A file that fails to
    // parse returns false, but its grid is installed all the same.
    if (!file) {
        LogError("寻路数据文件: %s 丢失!", name);
    } else {
        const std::uint8_t* data = file->GetData();
        ok = grid->LoadFromMemory(data, data ? file->GetSize() : 0);
        file->Close();
    }
    // The lock is taken only for the swap, so file reading stays outside it.
    ObjectLockGuard objects(this);
    m_pathGrid = std::move(grid);
    return ok;
}

bool Scene2D::LoadAStar() {
    // The grid file is the MapBlock path with ".data" appended, e.g. "maps/town" gives
    // "maps/town.data".
    const std::string name = Attr(m_xmlRoot.Get(), "MapBlock", "MapPath") + ".data";
    Post(10, name.c_str());
    // LoadPathData returns true for a missing file, so this box appears only when a file exists
    // but fails to parse.
    if (!LoadPathData(name.c_str())) {
        win32::MessageBoxA(nullptr, "LoadAStar Failed.", "warning", win32::MB_OK);
        return false;
    }
    return true;
}

bool Scene2D::InitCamera() {
    Post(15, "Init Camear data");
    Camera* camera = CreateCamera(true);
    XmlNodePtr entities = m_xmlRoot ? m_xmlRoot.FirstChild("Entities") : XmlNodePtr();
    common::IXmlNode* e = entities.Get();
    // The work starts from m_camera, so attributes that are absent keep the previous values; type
    // and fov are taken without checks.
    CameraParams p = m_camera;
    p.type = UIntAttr(e, "Camera", "type", p.type);
    p.fov = FloatAttr(e, "Camera", "fov", p.fov);
    const float dist = FloatAttr(e, "Camera", "dist", p.dist);
    const float angle = FloatAttr(e, "Camera", "angle", p.angle);
    const float size = FloatAttr(e, "Camera", "size", p.size);
    // Values that would divide by zero keep the old ones.
    if (dist > 0.0f && std::isfinite(dist))
        p.dist = dist;
    else
        LogWarning("Scene2D: camera dist %g refused", static_cast<double>(dist));
    const float t = std::tan(angle * kPi / 180.0f);
    if (std::isfinite(t) && std::fabs(t) > 1e-6f)
        p.angle = angle;
    else
        LogWarning("Scene2D: camera angle %g refused", static_cast<double>(angle));
    if (size > 0.0f && std::isfinite(size))
        p.size = size;
    else
        LogWarning("Scene2D: camera size %g refused", static_cast<double>(size));
    m_camera = p;
    // If no camera could be made, the checked parameters are still kept in m_camera and the call
    // reports success.
    if (!camera) return true;
    Vec3 d(0.0f, -1.0f, 1.0f / std::tan(p.angle * kPi / 180.0f));
    Vec3SetLength(d, p.dist);
    camera->SetPositionAndDirection(-d, d, Vec3(0.0f, 1.0f, 0.0f));
    int vw = 0, vh = 0;
    ViewportSize(vw, vh);
    // Type 1 is orthographic with view sides of viewport / size; for example, 1280 x 720 at size 2
    // gives 640 x 360. size was checked above to be positive.
    if (p.type == 1) {
        camera->SetOrthographic(static_cast<float>(vw) / p.size, static_cast<float>(vh) / p.size, 10.0f, 10000.0f);
    } else {
        camera->SetParam6(p.fov);
        if (vw >= 2 && vh >= 2)
            camera->SetParam2(static_cast<float>(vw) / static_cast<float>(vh));
        else
            LogWarning("Scene2D: viewport %d x %d too small for an aspect; kept", vw, vh);
        // Perspective cameras at a distance of 600 or more get the range 100..1000000, and nearer
        // ones get 10..100000.
        if (p.dist >= 600.0f)
            camera->SetParam4(100.0f, 1000000.0f);
        else
            camera->SetParam4(10.0f, 100000.0f);
    }
    SetActiveCamera(camera);
    // This runs after SetActiveCamera, because it adjusts the active camera.
    CorrectCameraForTarget();
    return true;
}

void Scene2D::CorrectCameraForTarget() {
    render::IRenderer* renderer = Interfaces().renderer;
    int tw = 0, th = 0;
    if (!renderer || !renderer->GetRenderTarget(0, &tw, &th)) return;
    // Nothing happens when the target size is unchanged. m_targetSize is updated before the camera
    // checks, so a later call with the same size does nothing even if this one returned early.
    if (tw == m_targetSize[0] && th == m_targetSize[1]) return;
    // Only a change from a size recorded earlier counts as a resize; the first call records the
    // size without reapplying the view.
    const bool resized = m_targetSize[0] > 0;
    m_targetSize[0] = tw;
    m_targetSize[1] = th;
    Camera* camera = GetActiveCamera();
    if (!camera || camera->GetParam20() != 0) return;
    if (tw < 1 || th < 1) {
        LogWarning("Scene2D: render target %d x %d has no aspect", tw, th);
        return;
    }
    camera->SetParam2(static_cast<float>(tw) / static_cast<float>(th));
    // Scale is the map's height over the target's height, e.g. a map 1000 high on a 720-high
    // target gives about 1.389. A map with zero height gives 0 and is skipped.
    const float scale = static_cast<float>(m_mapSize[1]) / static_cast<float>(th);
    if (scale > 0.0f) camera->GetParam8(Vec3(scale, scale, 1.0f));
    // A frame of another size than the one the view was set for: the offsets follow it, and
    // the models placed through the old projection are placed again.
    if (resized && m_root) {
        ApplyView();
        m_root->MarkDirty(true);
    }
}

bool Scene2D::InitMainLight() {
    Post(15, "Init light data");
    // Global/direction defaults to (-2, -4, 5), the same direction the one-picture and default
    // maps use.
    float direction[3] = {-2.0f, -4.0f, 5.0f};
    if (m_xmlRoot) {
        const float def[3] = {-2.0f, -4.0f, 5.0f};
        ReadXmlFloat3(m_xmlRoot.Get(), "Global", "direction", direction, def);
    }
    if (m_mainLight) win32::OutputDebugStringA("m_light_for_shadow is not null! please check!\n");
    const std::uint8_t* a = SceneBase::GetAmbientColor();
    Light* light = MakeMainLight(Vec3(direction[0], direction[1], direction[2]),
                                 Vec4(a[0] / 255.0f, a[1] / 255.0f, a[2] / 255.0f, a[3] / 255.0f));
    {
        ObjectLockGuard objects(this);
        // The new light replaces m_mainLight under the object lock.
        m_mainLight = light;
    }
    Lights()->Bind(true);
    // Progress 0 replaces kLoadStarted, so Load's failure check no longer applies once the XML has
    // been read this far.
    SetProgress(0);
    Post(15, "read config files");
    return true;
}

// A 1000 x 1000 ground with a camera at 3000 and a far plane of 10000. The main light's ambient is
// opaque black here, not the scene's ambient colour.
void Scene2D::CreateDefaultMap(const char* picture) {
    InitGround(picture, 1000, 1000);
    m_mapSize[0] = m_mapSize[1] = 1000;
    m_camera.type = 0;
    m_camera.dist = 3000.0f;
    m_camera.angle = 20.0f;
    m_camera.fov = 16.0f;
    if (Camera* camera = MakeLookDownCamera(3000.0f, 16.0f, 100.0f, 10000.0f)) SetActiveCamera(camera);
    m_mainLight = MakeMainLight(Vec3(-2.0f, -4.0f, 5.0f), Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    Lights()->Bind(true);
    SetProgress(0);
}

void Scene2D::UpdateMapCorners() {
    // Under the object lock: the host may move the view on its thread while a load ends here.
    ObjectLockGuard objects(this);
    // The view is applied before projecting, so the corners use the current camera. m_corners
    // receives, in order, (0,0), (w,0), (0,h) and (w,h) mapped from screen to world.
    ApplyView();
    const float w = static_cast<float>(m_mapSize[0]), h = static_cast<float>(m_mapSize[1]);
    const float points[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    for (int i = 0; i < 4; ++i) ScreenToWorld(points[i], &m_corners[i]);
}

// --- sounds ---------------------------------------------------------------------------------

void Scene2D::ReadSoundEntries(common::IXmlNode* sounds) {
    // Entries from an earlier load are dropped first.
    m_sounds.clear();
    const int count = sounds ? sounds->CountChildElements(nullptr) : 0;
    for (int i = 0; i < count; ++i) {
        XmlNodePtr child(sounds->ChildElement(nullptr, i));
        // id is read unsigned and cast, with a default of -100. A missing id, 0, or a value above
        // INT32_MAX (which turns negative) fails the id > 0 test, so the entry is skipped.
        const auto id = static_cast<std::int32_t>(UIntAttr(child.Get(), nullptr, "id", static_cast<std::uint32_t>(-100)));
        float position[2];
        Float2(child.Get(), nullptr, "Position", position, 0.0f, 0.0f);
        if (id > 0) m_sounds.push_back({id, position[0], position[1], 0});
    }
}

bool Scene2D::LoadSounds() {
    XmlNodePtr entities = m_xmlRoot ? m_xmlRoot.FirstChild("Entities") : XmlNodePtr();
    XmlNodePtr sounds = entities ? entities.FirstChild("Sounds") : XmlNodePtr();
    if (sounds) ReadSoundEntries(sounds.Get());
    client::IAudio* audio = Interfaces().audio;
    // Music is stopped even when the config file turns out to be missing. In that case the sound
    // entries stay read but are not played, and their handles stay 0.
    if (audio) audio->StopMusic();
    common::IResFileSystem* files = Interfaces().resFileSystem;
    common::IResFile* file = files ? files->OpenFile("../config/music.csv", 0) : nullptr;
    if (!file) return false;
    const std::uint8_t* data = file->GetData();
    // The text is built with an explicit length, so c_str gives a terminated copy even though the
    // file data itself has no terminator.
    const std::string text(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const std::uint8_t*>("")),
                           data ? file->GetSize() : 0);
    if (audio) audio->LoadSoundConfig(text.c_str());
    file->Close();
    // Positions are truncated to ints before playing, and each returned handle is kept in its
    // entry.
    for (SoundEntry& e : m_sounds) e.handle = PlaySoundAt(e.id, TruncateToInt(e.x), TruncateToInt(e.y));
    return true;
}

std::uint32_t Scene2D::PlaySoundAt(std::int32_t key, int x, int y) {
    client::IAudio* audio = Interfaces().audio;
    // The info block is zeroed first. A missing audio interface, or a key GetSoundInfo does not
    // know, returns handle 0.
    std::uint8_t info[client::IAudio::kSoundInfoSize] = {};
    if (!audio || !audio->GetSoundInfo(key, info)) return 0;
    return audio->PlaySoundAt(info, x, y);
}

std::intptr_t Scene2D::ForwardAudio31(std::intptr_t a, std::intptr_t b) {
    client::IAudio* audio = Interfaces().audio;
    // Returns 0 when there is no audio interface, as does ForwardAudio32.
    return audio ? audio->Forward31(a, b) : 0;
}

std::intptr_t Scene2D::ForwardAudio32(std::intptr_t a, std::intptr_t b) {
    client::IAudio* audio = Interfaces().audio;
    return audio ? audio->Forward32(a, b) : 0;
}

// --- sections -------------------------------------------------------------------------------

bool Scene2D::LoadWaters() {
    Post(15, "Init Waters data");
    XmlNodePtr waters = m_xmlRoot ? m_xmlRoot.FirstChild("Waters") : XmlNodePtr();
    const int count = waters ? waters->CountChildElements(nullptr) : 0;
    // A cancelled load counts as success, so callers do not log it as a failure.
    if (Cancelled()) return true;
    // Carried from block to block when a block leaves them out; the first block starts here.
    float v[4] = {0.02f, 0.03f, 0.02f, 0.03f};
    for (int i = 0; i < count; ++i) {
        XmlNodePtr child = waters.ChildAt(nullptr, i);
        common::IXmlNode* n = child.Get();
        float position[2];
        Float2(n, nullptr, "position", position, 0.0f, 0.0f);
        const std::string watermap = Attr(n, nullptr, "watermap");
        const std::string normalmap = Attr(n, nullptr, "normalmap");
        // The scene file's blocks move with the view (the host moves those it adds itself).
        WaterBlock* block = m_ground ? m_ground->AddWaterBlock(position, watermap.c_str(), normalmap.c_str(), true)
                                     : nullptr;
        WaterValues w{};
        w.position[0] = position[0];
        w.position[1] = position[1];
        std::sscanf(Attr(n, nullptr, "mapoffset").c_str(), "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]);
        std::memcpy(w.mapOffset, v, sizeof v);
        std::sscanf(Attr(n, nullptr, "tempvars").c_str(), "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]);
        std::memcpy(w.tempVars, v, sizeof v);
        float ripple[2];
        // The ripple scale defaults to the block's own position, not to a fixed value.
        Float2(n, nullptr, "ripplescale", ripple, position[0], position[1]);
        w.rippleScale[0] = ripple[0];
        w.rippleScale[1] = ripple[1];
        w.speed = FloatAttr(n, nullptr, "speed", 0.01f);
        if (block) {
            block->SetMapOffset(w.mapOffset[0], w.mapOffset[1], w.mapOffset[2], w.mapOffset[3]);
            block->SetTempVars(w.tempVars[0], w.tempVars[1], w.tempVars[2], w.tempVars[3]);
            block->SetRippleScale(w.rippleScale[0], w.rippleScale[1], 0.0f, 0.0f);
            block->SetSpeed(w.speed);
        }
        // The values are recorded even when no block could be added, for example because the
        // ground is null.
        m_watersRead.push_back(w);
    }
    return true;
}

bool Scene2D::LoadFxes() {
    Post(15, "Init Effect data");
    XmlNodePtr entities = m_xmlRoot ? m_xmlRoot.FirstChild("Entities") : XmlNodePtr();
    XmlNodePtr fxes = entities ? entities.FirstChild("Fxes") : XmlNodePtr();
    if (Cancelled()) return true;
    // A missing Fxes section gives a null element, and ReadEntities treats that as zero children.
    if (!ReadEntities(fxes.Get())) {
        LogError("加载场景特效失败");
        return false;
    }
    return true;
}

bool Scene2D::LoadModels() {
    Post(15, "Init models data");
    XmlNodePtr entities = m_xmlRoot ? m_xmlRoot.FirstChild("Entities") : XmlNodePtr();
    XmlNodePtr models = entities ? entities.FirstChild("Models") : XmlNodePtr();
    if (Cancelled()) return true;
    if (!ReadEntities(models.Get())) {
        LogError("加载场景模型特效失败");
        return false;
    }
    return true;
}

namespace {

// The children "<name>_0" .. "<name>_(num - 1)" of a plane-effect section; "num" is capped at
// the section's child count.
template <typename Make>
void ForEachNumbered(common::IXmlNode* root, const char* section, Make make) {
    // num is read unsigned and cast, so a huge value becomes negative and the loop does not run.
    // element is dereferenced only when count > 0, which requires at least one child, so a missing
    // section is never touched.
    XmlNodePtr element(root ? root->FirstChildElement(section) : nullptr);
    const auto num = static_cast<std::int32_t>(UIntAttr(element.Get(), nullptr, "num", 0));
    const int children = element ? element->CountChildElements(nullptr) : 0;
    std::int32_t count = num;
    if (num > children) {
        LogWarning("Scene2D: %s num %d above its %d children; capped", section, num, children);
        count = children;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%d", section, i);
        // A numbered child that is absent is passed on as null; the makers' attribute readers then
        // supply defaults for every field.
        XmlNodePtr child(element->FirstChildElement(name));
        make(child.Get());
    }
}

// The name is cut to 255 characters and then to the part from "sfx\" on: "art\sfx\fog.dds" gives
// "sfx\fog.dds", and a name without "sfx\" is kept whole.
std::string CutTexture(const std::string& text) {
    std::string t = text.substr(0, 255);
    const std::size_t at = t.find("sfx\\");
    return at == std::string::npos ? t : t.substr(at);
}

}  // namespace

bool Scene2D::LoadPlaneFogs() {
    ForEachNumbered(m_xmlRoot.Get(), "PlaneFog", [this](common::IXmlNode* n) {
        const std::string texture = CutTexture(Attr(n, nullptr, "TextureName"));
        auto* fog = static_cast<PlaneFog*>(CreatePlaneFog(texture.c_str()));
        if (!fog) return;
        fog->SetRect(FloatAttr(n, nullptr, "left", 0.0f), FloatAttr(n, nullptr, "top", 0.0f),
                     FloatAttr(n, nullptr, "right", 0.0f), FloatAttr(n, nullptr, "bottom", 0.0f));
        fog->SetSpeedX(FloatAttr(n, nullptr, "SpeedX", 0.0f));
        fog->SetSpeedY(FloatAttr(n, nullptr, "SpeedY", 0.0f));
        fog->SetAlphaControl(FloatAttr(n, nullptr, "AlphaControl", 0.0f));
        fog->SetPower(FloatAttr(n, nullptr, "Power", 0.0f));
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // The colour defaults to opaque white when the node or the attribute is absent.
        if (n) ReadXmlFloat4(n, nullptr, "color", colour, white);
        fog->SetOnGround(BoolAttr(n, nullptr, "onGround", false));
        fog->SetColor(colour[0], colour[1], colour[2], colour[3]);
        m_planeFogs.push_back(fog);
    });
    return true;
}

bool Scene2D::LoadElectricities() {
    ForEachNumbered(m_xmlRoot.Get(), "Electricity", [this](common::IXmlNode* n) {
        auto* arc = static_cast<Electricity*>(CreateElectricity());
        if (!arc) return;
        // The endpoints come before the width: the bounds keep the constructed margin.
        arc->SetEndpoints(FloatAttr(n, nullptr, "startx", 0.0f), FloatAttr(n, nullptr, "starty", 0.0f),
                          FloatAttr(n, nullptr, "endx", 0.0f), FloatAttr(n, nullptr, "endy", 0.0f));
        // All arc parameters default to 0, and onGround defaults to false.
        arc->SetWidth(FloatAttr(n, nullptr, "Width", 0.0f));
        arc->SetHeight(FloatAttr(n, nullptr, "Height", 0.0f));
        arc->SetGlowStrength(FloatAttr(n, nullptr, "GlowStrength", 0.0f));
        arc->SetGlowFallOff(FloatAttr(n, nullptr, "GlowFallOff", 0.0f));
        arc->SetSpeed(FloatAttr(n, nullptr, "Speed", 0.0f));
        arc->SetSampleDist(FloatAttr(n, nullptr, "SampleDist", 0.0f));
        arc->SetAmbientGlow(FloatAttr(n, nullptr, "AmbientGlow", 0.0f));
        arc->SetAmbientGlowHeightScale(FloatAttr(n, nullptr, "AmbientGlowHeightScale", 0.0f));
        arc->SetVertNoise(FloatAttr(n, nullptr, "VertNoise", 0.0f));
        arc->SetOnGround(BoolAttr(n, nullptr, "onGround", false));
        m_electricities.push_back(arc);
    });
    return true;
}

bool Scene2D::LoadBlazes() {
    ForEachNumbered(m_xmlRoot.Get(), "Blaze", [this](common::IXmlNode* n) {
        // Unlike plane fogs, the blaze name is only cut to 255 characters, with no "sfx\"
        // trimming. The distortion texture is always the built-in one.
        const std::string texture = Attr(n, nullptr, "TextureName").substr(0, 255);
        auto* blaze = static_cast<Blaze*>(CreateBlaze(texture.c_str(), "builtin/textures/FireDistortion.tga"));
        if (!blaze) return;
        blaze->SetRect(FloatAttr(n, nullptr, "left", 0.0f), FloatAttr(n, nullptr, "top", 0.0f),
                       FloatAttr(n, nullptr, "right", 0.0f), FloatAttr(n, nullptr, "bottom", 0.0f));
        blaze->SetBumpScale(FloatAttr(n, nullptr, "BumpScale", 0.0f));
        blaze->SetDizze(FloatAttr(n, nullptr, "Dizze", 0.0f));
        blaze->SetLayerSpeed(FloatAttr(n, nullptr, "LayerSpeedx", 0.0f), FloatAttr(n, nullptr, "LayerSpeedy", 0.0f),
                             FloatAttr(n, nullptr, "LayerSpeedz", 0.0f));
        blaze->SetDistortionAmount(FloatAttr(n, nullptr, "DistortionAmountx", 0.0f),
                                   FloatAttr(n, nullptr, "DistortionAmounty", 0.0f),
                                   FloatAttr(n, nullptr, "DistortionAmountz", 0.0f));
        blaze->SetOnGround(BoolAttr(n, nullptr, "onGround", false));
        m_blazes.push_back(blaze);
    });
    return true;
}

// --- entities ------------------------------------------------------------------------------

bool Scene2D::ReadEntities(common::IXmlNode* element) {
    const int count = element ? element->CountChildElements(nullptr) : 0;
    for (int i = 0; i < count; ++i) {
        XmlNodePtr child(element->ChildElement(nullptr, i));
        common::IXmlNode* n = child.Get();
        // A missing FilePathIndex reads as 0, i.e. the first file in the table. Out-of-range
        // indexes skip the entity silently.
        const std::int32_t index = IntAttr(n, nullptr, "FilePathIndex", 0);
        if (index < 0 || static_cast<std::size_t>(index) >= m_filePaths.size()) continue;
        const std::string& path = m_filePaths[static_cast<std::size_t>(index)];
        const char* ext = Extension(path.c_str());
        IPicture* picture = CreatePicture(path.c_str());
        // A failed picture shows a message box and the loop continues with the next entity.
        if (!picture) {
            win32::MessageBoxA(nullptr, path.c_str(), "CreatePicture Error", win32::MB_OK);
            continue;
        }
        auto* base = PictureBase::FromInterface(picture);
        picture->SetName(Attr(n, nullptr, "Name").c_str());
        float position[2];
        Float2(n, nullptr, "Position", position, 0.0f, 0.0f);
        picture->SetLocalPosition(position[0], position[1]);
        if (IModel* model = picture->GetAttachedModel()) {
            // 0xFFFF marks an animation that was not found, in which case no animation is started.
            const std::uint16_t stand = model->FindAnimation("stand", true);
            if (stand != 0xFFFF) model->PlaySkeletalAnimation(stand, -1.0f, 16, 0.0f, 2, 1.0f);
        }
        // Stored files rely on this test being case-sensitive.
        const bool sprite = ext && (std::strcmp(ext, ".ems") == 0 || std::strcmp(ext, ".spr") == 0);
        // Sprites take Rotation as a single angle. Everything else reads a 4 x 4 matrix,
        // defaulting to identity, which is applied only when the picture has a space object. So
        // ".EMS" in capitals is read as a matrix.
        if (sprite) {
            picture->Rotate(FloatAttr(n, nullptr, "Rotation", 0.0f));
        } else {
            float m[16];
            float identity[16] = {};
            identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
            std::memcpy(m, identity, sizeof m);
            ReadXmlMatrix(n, nullptr, "Rotation", m, identity);
            if (ISpaceObject* object = picture->GetAttachedSpaceObject()) {
                Matrix rotation;
                std::memcpy(rotation.m, m, sizeof m);
                object->SetRotation(rotation);
            }
        }
        const bool occlusion = BoolAttr(n, nullptr, "Occlusion", false);
        const bool far = BoolAttr(n, nullptr, "Far", false);
        float scale[2];
        Float2(n, nullptr, "Scale", scale, 1.0f, 1.0f);
        const float speed = FloatAttr(n, nullptr, "speed", 0.0f);
        float boundMax[2], boundMin[2];
        Float2(n, nullptr, "boundingMax", boundMax, 0.0f, 0.0f);
        Float2(n, nullptr, "boundingMin", boundMin, 0.0f, 0.0f);
        const std::uint32_t level = UIntAttr(n, nullptr, "EffectLevel", 0);
        // The bound box comes from boundingMax and boundingMin, both defaulting to (0, 0), and is
        // always marked present.
        base->SetBoundBox(boundMax, boundMin);
        picture->SetCustomValue(static_cast<std::int32_t>(level));
        base->SetHasBound(1);
        picture->SetCustomFlag(occlusion ? 1 : 0);
        picture->SetLocalScale(scale[0], scale[1]);
        picture->SetAnimDuration(speed);
        // Anchor 4 and the file's path as texture name are set for every entity regardless of its
        // XML.
        picture->SetAnchor(4);
        picture->SetTextureName(path.c_str());
        picture->SetCustomState(far ? 1 : 0);
        // Pictures of type 1 are treated as Picture3D and have their placement refresh set to 0.
        if (picture->GetPictureType() == 1) static_cast<Picture3D*>(base)->SetPlacementRefresh(0);
    }
    return true;
}

}  // namespace quor::world
