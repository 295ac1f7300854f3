/*
 * Wraps one renderer primitive as a visible object, and keeps a list that owns a scene's objects.
 * Construction asks the renderer for the primitive and, when asked, for an effect of its own set
 * as the primitive's material. Release lets go of the primitive's buffers once and gives back the
 * own effect; the destructor then returns the primitive itself. The list creates objects and
 * discards any the renderer gave no primitive. It commits the visible ones and can move objects to
 * another list without deleting them.
 */
#include "world/core/PrimObject.h"

#include <algorithm>

#include "platform/host/IEffect.h"
#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"

namespace quor::world {

namespace {

render::IRenderer* Renderer() { return Interfaces().renderer; }

}  // namespace

PrimObject::PrimObject(int kind, std::uint32_t vertexFormat, bool withMaterial)
    : m_primitive(Renderer()->CreatePrimitive(kind, vertexFormat)) {
    // With no primitive, no effect is made; the list then discards the object.
    if (withMaterial && m_primitive) {
        m_material = Renderer()->CreateEffect();
        m_primitive->SetEffect(m_material);
    }
}

PrimObject::~PrimObject() {
    // The own effect is unset and given back before the primitive goes to the renderer.
    Release();
    if (m_primitive) {
        Renderer()->ReleasePrimitive(m_primitive);
        m_primitive = nullptr;
    }
}

void PrimObject::Release() {
    // The flag keeps the primitive's Release to one call, whether Release runs from a caller, from
    // the destructor or from both.
    if (m_primitive && !m_primitiveReleased) {
        m_primitive->Release();
        m_primitiveReleased = true;
    }
    ReleaseOwnMaterial();
}

void PrimObject::ReleaseOwnMaterial() {
    if (!m_material) return;
    // The object stays listed and drawn after a release: its primitive must not keep naming an
    // effect the renderer has taken back.
    if (m_primitive && m_primitive->GetEffect() == m_material) m_primitive->SetEffect(nullptr);
    Renderer()->ReleaseEffect(m_material);
    m_material = nullptr;
}

void PrimObject::SetMaterial(render::IEffect* effect) {
    // After the first call m_material is null, so later calls only set the effect.
    ReleaseOwnMaterial();
    m_primitive->SetEffect(effect);
}

void PrimObject::Draw(int first, int count) {
    // The transform is set on every draw, so the primitive follows the object's current world
    // matrix.
    m_primitive->SetTransform(GetWorldMatrix().m);
    m_primitive->Draw(first, count, 0);
}

void PrimObject::Commit() {
    // Draws everything only when Submit answers true.
    if (m_primitive->Submit()) {
        Draw(-1, -1);
    }
}

void PrimObject::DrawPart(int) {
    // Draws when Submit answers false, the reverse of Commit.
    if (!m_primitive->Submit()) {
        Draw(-1, -1);
    }
}

int PrimObject::GetPartDrawPass(int) {
    render::IEffect* effect = m_primitive->GetEffect();
    // 0 when the primitive has no effect.
    return effect ? effect->GetDrawPass() : 0;
}

// --- PrimObjectList ------------------------------------------------------------------------------

PrimObjectList::~PrimObjectList() { Clear(); }

PrimObject* PrimObjectList::Create(int kind, std::uint32_t vertexFormat, bool withMaterial) {
    auto* object = NewObject<PrimObject>(kind, vertexFormat, withMaterial);
    if (!object) return nullptr;
    // Every forwarder of the object goes to the primitive: without one there is no object.
    if (!object->GetPrimitive()) {
        LogWarning("PrimObjectList::Create: the renderer made no primitive (kind %d, format 0x%x).",
                   kind, static_cast<unsigned>(vertexFormat));
        delete object;
        return nullptr;
    }
    m_objects.push_back(object);
    return object;
}

PrimObject* PrimObjectList::GetAt(std::uint32_t index) const {
    return index < m_objects.size() ? m_objects[index] : nullptr;
}

void PrimObjectList::DrawVisible() {
    for (PrimObject* object : m_objects) {
        if (object->IsVisible()) {
            object->Commit();
        }
    }
}

void PrimObjectList::Remove(PrimObject* object) {
    // Searched from the back, so the last matching entry goes; std::next(it).base() is the forward
    // iterator to that same element.
    auto it = std::find(m_objects.rbegin(), m_objects.rend(), object);
    if (!object || it == m_objects.rend()) {
        return;
    }
    m_objects.erase(std::next(it).base());
    delete object;
}

void PrimObjectList::Clear() {
    for (PrimObject* object : m_objects) {
        delete object;
    }
    m_objects.clear();
}

void PrimObjectList::MoveTo(PrimObject* object, PrimObjectList& other) {
    // An object not listed here stays where it is.
    if (Take(object)) other.Add(object);
}

bool PrimObjectList::Take(PrimObject* object) {
    auto it = std::find(m_objects.rbegin(), m_objects.rend(), object);
    if (!object || it == m_objects.rend()) return false;
    m_objects.erase(std::next(it).base());
    return true;
}

void PrimObjectList::Add(PrimObject* object) {
    // No duplicate check: each object must sit once in a single list, because Clear deletes every
    // entry.
    if (object) m_objects.push_back(object);
}

}  // namespace quor::world
