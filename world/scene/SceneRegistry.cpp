/*
 * Keeps the process-wide list of live scenes, makes them through one factory per kind, and tracks
 * which scene is active. CreateScene picks the kind from the file extension, loads the scene and
 * appends it to m_scenes. DeleteScene and DeleteAll take scenes out and destroy them; DeleteScene
 * waits for the end of a frame when the scene is inside one. Activation has two steps: m_active
 * changes at once, while m_told holds the scene last sent SetActive, and TellActiveScene brings it
 * in line once no frame runs.
 */
#include "world/core/Memory.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SceneRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>

#include "world/core/Log.h"
#include "world/mesh/ModelMaterial.h"
#include "world/scene/Scene2D.h"
#include "world/scene/SceneBase.h"

namespace quor::world {

// Function-local static, built on the first call; its destructor frees only the lock, so DeleteAll
// is the call that frees the scenes.
SceneRegistry& SceneRegistry::Instance() {
    static SceneRegistry instance;
    return instance;
}

// Both factory slots are filled here, so HasFactory is true for 0 and 1 until SetFactory replaces
// a slot with an empty function.
SceneRegistry::SceneRegistry() : m_lock(NewObject<win32::CriticalSection>()) {
    // Both scene kinds are built in.
    m_factories[kScene2D] = [] { return static_cast<SceneBase*>(NewObject<Scene2D>()); };
    m_factories[kScene3D] = []() -> SceneBase* { return NewObject<Scene3D>(); };
}

SceneRegistry::~SceneRegistry() {
    delete m_lock;
    m_lock = nullptr;
}

// Kinds other than 0 and 1 are ignored without a message, since m_factories has only two slots.
void SceneRegistry::SetFactory(int kind, Factory factory) {
    if (kind == kScene2D || kind == kScene3D) m_factories[kind] = std::move(factory);
}

bool SceneRegistry::HasFactory(int kind) const {
    // The range test comes first so m_factories is never indexed outside its two slots.
    return (kind == kScene2D || kind == kScene3D) && static_cast<bool>(m_factories[kind]);
}

SceneBase* SceneRegistry::Make(int kind) {
    if (!HasFactory(kind)) {
        // Any kind other than 1 is named "2D" in this message, including out-of-range kinds.
        LogError("No %s scene can be made: that kind is not built in", kind == kScene3D ? "3D" : "2D");
        return nullptr;
    }
    return m_factories[kind]();
}

// A null name makes an empty 3D scene without calling Create and without using up the first-scene
// flag. The fourth argument is not read.
IScene* SceneRegistry::CreateScene(const char* fileName, int a, int b, int) {
    if (!fileName) {
        SceneBase* scene = Make(kScene3D);
        if (scene) m_scenes.push_back(scene);
        return scene;
    }
    // Names outside the contract are refused rather than cut or read past their end.
    const std::size_t length = std::strlen(fileName);
    const char* dot = std::strrchr(fileName, '.');
    // The last dot anywhere counts, so "a.b\c" has the extension ".b\c" and becomes a 2D scene; a
    // name of 256 or more characters, or one with no dot, is refused.
    if (length >= kNameBufferSize || !dot) {
        LogError("Scene file name refused (%s): %.64s", length >= kNameBufferSize ? "too long" : "no extension",
                 fileName);
        return nullptr;
    }
    // Case is ignored: "Town.SCN" and "town.S3D" both make a 3D scene, and every other extension
    // makes a 2D scene.
    const bool is3D = strcasecmp(dot, ".scn") == 0 || strcasecmp(dot, ".s3d") == 0;
    SceneBase* scene = Make(is3D ? kScene3D : kScene2D);
    if (!scene) return nullptr;
    // The flag is cleared before Create runs, so a first scene that then fails to load still uses
    // up the state-1 turn.
    if (m_firstScene) {
        scene->SetState(1);
        m_firstScene = false;
    }
    char copy[kNameBufferSize] = {};
    // length + 1 copies the terminator, and length < kNameBufferSize keeps it inside copy.
    std::memcpy(copy, fileName, length + 1);
    bool created = false;
    if (!is3D) {
        created = scene->Create(copy, a, b, 0);
    } else {
        // stem is the dot's offset, e.g. 4 for "town.scn"; the five bytes written there replace
        // the extension and its terminator in place.
        const std::size_t stem = static_cast<std::size_t>(dot - fileName);
        // ".s3d" and ".scn" are as long as any 3D extension, so the copy never grows.
        std::memcpy(copy + stem, ".s3d", 5);
        // The XML form follows when the binary one is not there: not an error yet.
        scene->SetMissingFileExpected(true);
        created = scene->Create(copy, a, b, 0);
        // Reset before the fallback so that a missing ".scn" file is reported as an error.
        scene->SetMissingFileExpected(false);
        if (!created) {
            std::memcpy(copy + stem, ".scn", 5);
            created = scene->Create(copy, a, b, 0);
        }
    }
    // A scene that fails to load never reaches m_scenes; the caller gets null and has nothing to
    // delete.
    if (!created) {
        scene->BeginDestroy();
        delete scene;
        return nullptr;
    }
    // An asynchronous load is still running: it records the count itself when it has read
    // the file.
    if (a == 0 && scene->GetModelCount() > 0) scene->SetModelsFromFile(scene->GetModelCount());
    m_scenes.push_back(scene);
    return scene;
}

bool SceneRegistry::Contains(IScene* scene) const {
    return std::find(m_scenes.begin(), m_scenes.end(), scene) != m_scenes.end();
}

// A repeat returns early, so TellActiveScene is not run again; null is always accepted.
void SceneRegistry::SetActiveScene(IScene* scene) {
    if (scene == m_active) return;
    // A scene the registry does not hold may already be freed: never call into it.
    if (scene && !Contains(scene)) return;
    m_active = scene;
    // Inside a frame, m_told keeps the old scene until TellActiveScene is called later.
    if (!SceneBase::AnyFrameInProgress()) TellActiveScene();
}

void SceneRegistry::TellActiveScene() {
    // The old scene is told first, so at most one scene has been told it is active at any time.
    if (m_told == m_active) return;
    if (m_told) m_told->SetActive(false);
    m_told = m_active;
    if (m_told) m_told->SetActive(true);
}

// Unlike SetActiveScene, this reports refusal: false for a scene not held or still loading, and
// true for null, a repeat or a success.
bool SceneRegistry::ActivateScene(IScene* scene) {
    if (scene == m_active) return true;
    if (!scene) {
        SetActiveScene(nullptr);
        return true;
    }
    // Membership first: a destroyed scene's pointer must not be followed.
    if (!Contains(scene)) {
        LogError("SetActiveScene: the scene is not one of the world's scenes");
        return false;
    }
    // Any nonzero progress counts as still loading.
    if (scene->GetProgress() != 0) {
        LogError("调用或激活场景失败，请检查场景加载函数，是否将函数加载完成标志为SetProgress(0)");
        return false;
    }
    SetActiveScene(scene);
    return true;
}

void SceneRegistry::DeleteScene(IScene* scene) {
    if (!scene) return;
    auto it = std::find(m_scenes.begin(), m_scenes.end(), scene);
    if (it == m_scenes.end()) return;
    // Deactivating before erasing means the scene is still listed, and so still accepted, while it
    // is let go.
    if (scene == m_active) SetActiveScene(nullptr);
    m_scenes.erase(it);
    auto* base = static_cast<SceneBase*>(scene);
    // Inside its own frame the scene is only unlisted here; DestroyAfterFrame defers the rest to
    // FinishDelete at the frame's end.
    if (base->InFrame()) {
        base->DestroyAfterFrame();
        return;
    }
    FinishDelete(base);
}

void SceneRegistry::FinishDelete(SceneBase* scene) {
    // Let go as the active scene from inside a frame, and not told yet.
    if (scene == m_told) {
        m_told = nullptr;
        scene->SetActive(false);
    }
    scene->BeginDestroy();
    delete scene;
    LogPrint("delete scene");
}

void SceneRegistry::DeleteAll() {
    // Swapping into a local empties m_scenes before any scene is destroyed, so Contains is false
    // for each scene during its destruction.
    std::vector<IScene*> scenes;
    scenes.swap(m_scenes);
    m_active = nullptr;
    // Clearing m_told here means the scenes being destroyed are not sent SetActive(false).
    m_told = nullptr;
    for (IScene* scene : scenes) {
        auto* base = static_cast<SceneBase*>(scene);
        base->BeginDestroy();
        delete base;
    }
    ReleaseMaterialStateCaches();
}

// type is compared with GetSceneType: Print2DScene passes 0 and Print3DScene passes 1. A scene
// with 10 models, 7 of them from its file, prints "name  (3 + 7)".
void SceneRegistry::Print(int type, const char* title) {
    const std::string open(50, '>');
    const std::string close(50, '<');
    LogPrint("%s%s", title, open.c_str());
    int total = 0, empty = 0, fromFile = 0;
    for (IScene* face : m_scenes) {
        if (face->GetSceneType() != type) continue;
        auto* scene = static_cast<SceneBase*>(face);
        ++total;
        if (!scene->GetFileName().empty()) {
            ++fromFile;
            LogPrint("%s  (%d + %d)", scene->GetFileName().c_str(), scene->GetModelCount() - scene->GetModelsFromFile(),
                     scene->GetModelsFromFile());
        } else {
            ++empty;
            LogPrint("Empty scene  (%d)", scene->GetModelCount());
        }
    }
    LogPrint("total cont = %d", total);
    LogPrint("empty scene count = %d", empty);
    LogPrint("load from file count = %d", fromFile);
    LogPrint("%s%s", title, close.c_str());
}

void SceneRegistry::Print2DScene() { Print(0, "Print2DScene"); }
void SceneRegistry::Print3DScene() { Print(1, "Print3DScene"); }

void SceneRegistry::OnLostDevice() {
    for (IScene* scene : m_scenes) scene->OnLostDevice();
}

// Stops at the first scene whose reset fails, and the scenes after it are not reset.
bool SceneRegistry::OnResetDevice() {
    for (IScene* scene : m_scenes)
        if (!scene->OnResetDevice()) return false;
    return true;
}

// Example: for a=(0,0,10,10) and b=(10,0,20,10) the centres are 10 apart and half the summed
// widths is 10, so the result is false; with b=(9,0,19,10) it is 9 < 10, so true. fabs lets
// corners come in either order.
bool RectsOverlap(const float* a, const float* b) {
    const float acx = (a[0] + a[2]) * 0.5f, acy = (a[1] + a[3]) * 0.5f;
    const float bcx = (b[0] + b[2]) * 0.5f, bcy = (b[1] + b[3]) * 0.5f;
    const float sumW = std::fabs(a[2] - a[0]) + std::fabs(b[2] - b[0]);
    const float sumH = std::fabs(a[3] - a[1]) + std::fabs(b[3] - b[1]);
    return std::fabs(acx - bcx) < sumW * 0.5f && std::fabs(acy - bcy) < sumH * 0.5f;
}

}  // namespace quor::world
