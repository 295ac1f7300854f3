#pragma once
#include <cstdint>
#include <vector>

#include "world/core/ObjectLink.h"
#include "world/core/PrimitiveBatch.h"
#include "world/core/math/Frustum.h"

namespace quor::d3d9 {
class IDirect3DDevice9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
}  // namespace quor::d3d9
namespace quor::render {
class IDecal;
class IVertexBuffer;
class TerrainObject;
}  // namespace quor::render

namespace quor::world {

class IDecalHolder;
class ModelBase;
class VisibleObject;

// A scene's decals. Every frame it gathers the positions of the model (or terrain) triangles
// under each active decal into one shared store, uploads the store into one vertex buffer, and
// hands each decal its range of it; the renderer's "<Decal>" pass draws them.
class DecalMgr {
public:
    static constexpr int kStorePositions = 50000;
    // The user-value bit of objects that take decals.
    static constexpr int kTakesDecals = 0x2000;

    struct Record {
        render::IDecal* decal = nullptr;  // guard: owned; also the key for removal
        // Only this model, when set. Compared with the frame's visible objects, never read.
        // Guard: drops or handle; a model of the scene leaves by the way out (ForgetObject sets targetGone);
        // another scene's is also held by `targetLink`, a handle looked at in each Build.
        ModelBase* target = nullptr;
        ObjectLink targetLink;
        // Skipped while this object is culled. Guard: drops; the scene's way out (ForgetObject).
        VisibleObject* owner = nullptr;
        std::uint32_t reserved = 0;
        PrimitiveBatch draw;
        bool modelDecal = false;  // not the manager's to release
        bool targetGone = false;  // its model left the scene: it lies on nothing
    };

    // device: the device the buffers are made on; the host's when null.
    explicit DecalMgr(d3d9::IDirect3DDevice9* device = nullptr);
    ~DecalMgr();
    DecalMgr(const DecalMgr&) = delete;
    DecalMgr& operator=(const DecalMgr&) = delete;

    // A decal the renderer makes from the description; null (and nothing kept) when either is.
    // A link to the target (as the scene links it) lets the decal see another scene's model go.
    render::IDecal* AddDecal(const void* description, ModelBase* target, const ObjectLink& link = ObjectLink());
    // A decal someone else owns; a null decal is refused.
    void AddModelDecal(render::IDecal* decal, ModelBase* target, VisibleObject* owner);
    // The holder's decal, skipped while the object is culled.
    void AddModelDecal(IDecalHolder* holder, VisibleObject* owner);
    // The last record with that decal goes; a decal the manager made is released.
    void RemoveDecal(render::IDecal* key);
    void RemoveModelDecals(IDecalHolder* holder);
    // The object leaves the scene: the decals it owns go, and one the host aimed at it stays
    // the host's but lies on nothing any more.
    void ForgetObject(const VisibleObject* object);
    void SetProjectOntoModels(bool on) { m_projectOntoModels = on ? 1 : 0; }
    // Whether the key is a decal the manager made (compared by address, nothing read through it).
    bool MadeDecal(const void* key) const;
    // The manager that made the key and holds it still, of any scene; null for any other key.
    static const DecalMgr* MakerOf(const void* key);
    std::size_t GetCount() const { return m_decals.size(); }
    const std::vector<Record>& Records() const { return m_decals; }
    void Clear();

    // The buffers, made once; false (and nothing kept) when the device refuses them.
    bool EnsureBuffers();
    // Gathers and uploads this frame's positions: visible is the scene's list of visible
    // objects, terrain its terrain object (may be null).
    void Build(const std::vector<VisibleObject*>& visible, render::TerrainObject* terrain);
    void Render();

    // Whether the model may lie in the volume; changes neither the frame frustums nor the
    // model's stored culling.
    static bool TouchesModel(VisibleObject& model, const Frustum& volume);
    // The shared position store (kStorePositions positions, three floats each).
    static float* Store();

    render::IVertexBuffer* VertexBufferObject() const { return m_stream; }

private:
    void ReleaseBuffers();
    // A decal the manager made goes back to the renderer, and is no scene's key any more.
    void ReleaseMade(render::IDecal* decal);

    std::vector<Record> m_decals;
    render::IVertexBuffer* m_stream = nullptr;  // guard: owned (released with the manager)
    d3d9::IDirect3DIndexBuffer9* m_indexBuffer = nullptr;  // guard: owned (released with the manager)
    d3d9::IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;  // guard: owned (released with the manager)
    std::uint8_t m_projectOntoModels = 1;
    d3d9::IDirect3DDevice9* m_device;  // guard: lent (the host's device, for the module's life)
};

}  // namespace quor::world
