/*
 * Light ties one render light, taken from its list's light set, to a placed object. Colour keys
 * are kept in three ColorChannels and evaluated at the scene's light time before reaching the
 * render light. The world matrix is pushed to the render light's position and direction whenever
 * the transform is invalidated. An optional sphere, cylinder or cuboid volume answers point and
 * cuboid tests. LightList owns its lights and the light set; one list at a time is bound
 * process-wide, and BindingLock guards the binding, Apply's hand-over and Clear, which deletes the
 * lights before it empties the set.
 */
#include "world/core/Light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/host/ILightSet.h"
#include "platform/host/IRenderer.h"
#include "world/core/GeoObject.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Memory.h"
#include "world/core/ObjectOwner.h"
#include "world/core/math/Geometry.h"

namespace quor::world {
namespace {

constexpr float kDegreesToRadians = 3.14f / 180.0f;  // 3.14, not pi: stored files rely on it
constexpr float kRadiansToDegrees = 180.0f / 3.14f;
// Render-light type values compared with GetType in SetDesc and GetDesc: directional lights skip
// range and attenuation, and only spot lights carry angles.
constexpr int kDirectional = 3;
constexpr int kSpot = 2;

// The bound list, process-wide. A 2D map loading on a loader thread binds its lights while the
// main thread's frame binds another scene's and a scene going away lets its own go: the bound
// list, its light set and the lights a binding switches (the lists' own vectors) change under
// this lock.
LightList* g_currentList = nullptr;
render::ILightSet* g_currentSet = nullptr;
// Recursive because Apply holds the lock while it calls Bind on the old list and on itself, and
// Bind locks again.
std::recursive_mutex& BindingLock() {
    static std::recursive_mutex lock;
    return lock;
}
using BindingGuard = std::lock_guard<std::recursive_mutex>;

// Any kind other than the three shapes gives null, which SetVolumeShape reports as false.
std::unique_ptr<GeoObject> MakeVolume(std::uint32_t kind) {
    switch (kind) {
        case GeoObject::kSphere: return std::unique_ptr<GeoObject>(NewObject<GeoSphere>());
        case GeoObject::kCylinder: return std::unique_ptr<GeoObject>(NewObject<GeoCylinder>());
        case GeoObject::kCuboid: return std::unique_ptr<GeoObject>(NewObject<GeoCuboid>());
        default: return nullptr;
    }
}

}  // namespace

// --- ColorChannel ------------------------------------------------------------------------------

void ColorChannel::SetKey(float time, const Vec4& color) {
    // A key at an existing time replaces its colour. Start, end and length change only from the
    // second key on, so a lone key leaves them at 0. Example: keys at 2 and 6 give start 2, end 6,
    // length 4.
    keys[time] = color;
    if (keys.size() >= 2) {
        start = keys.begin()->first;
        end = keys.rbegin()->first;
        length = end - start;
    }
}

Vec4 ColorChannel::Evaluate(float t) const {
    // A single key is a constant colour whatever the mode.
    if (keys.size() == 1) return keys.begin()->second;
    switch (mode) {
        case kClamp: t = std::clamp(t, start, end); break;
        case kLoop:
            // Example with start 2 and length 4: t = 7 gives 2 + fmod(5, 4) = 3, and t = 1 gives 6
            // + fmod(-1, 4) = 5.
            t = t >= start ? start + std::fmod(t - start, length) : end + std::fmod(t - start, length);
            break;
        case kPingPong: {
            // Mirrors time every length. Example with start 2 and length 4: t = 9 gives y =
            // fmod(7, 8) = 7, which is above 4, so y becomes 1 and t becomes 3.
            float y = std::fmod(std::fabs(t - start), 2.0f * length);
            if (y > length) y = 2.0f * length - y;
            t = start + y;
            break;
        }
        default: break;
    }
    Vec4 value{1.0f, 1.0f, 1.0f, 1.0f};
    if (keys.empty()) return value;
    // Linear blend between the two keys around t. Example: keys at 2 and 6 with t = 3 give f =
    // 0.25.
    for (auto it = keys.begin(), next = std::next(it); next != keys.end(); it = next++) {
        const float t0 = it->first, t1 = next->first;
        if (t0 <= t && t <= t1) {
            const float f = (t - t0) / (t1 - t0);
            for (int i = 0; i < 4; ++i) value[i] = it->second[i] + (next->second[i] - it->second[i]) * f;
            return value;
        }
    }
    // Reached only when t lies outside every key pair, for instance under a mode value none of the
    // cases maps.
    return value;
}

// --- Light -------------------------------------------------------------------------------------

Light::Light(int kind, render::ILightSet* set) : m_lightSet(set) {
    MatrixIdentity(m_volumeMatrix);
    if (m_lightSet) {
        // 0xFFFF means the set made no light, so m_renderLight stays null and every render-light
        // call below becomes a no-op.
        const std::uint16_t index = m_lightSet->CreateLight(kind, 0xFFFF);
        if (index != 0xFFFF) m_renderLight = m_lightSet->GetLight(index);
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (m_renderLight) m_renderLight->SetIntensity(white);
    SetColorKeyAll(Vec4{1.0f, 1.0f, 1.0f, 1.0f}, 0.0f);
    // Marks the block changed so the first Update rebuilds the volume transform.
    GetTransformBlock()->transformChanged = 1;
}

Light::~Light() {
    // Disables first, then removes by the index read from the render light while it still exists.
    SetEnabled(false);
    if (m_lightSet && m_renderLight) m_lightSet->RemoveLight(GetIndex());
}

float Light::LightTime() {
    ObjectOwner* scene = GetOwner();
    // A light with no owning scene evaluates its colours at time 0.
    return scene ? scene->GetCurrentLightTime() : 0.0f;
}

void Light::SendColors(float t) {
    if (!m_renderLight) return;
    // Channel 0 goes to diffuse, channel 2 to specular and channel 1 to ambient.
    Vec4 c = m_channels[0].Evaluate(t);
    m_renderLight->SetDiffuse(&c.x);
    c = m_channels[2].Evaluate(t);
    m_renderLight->SetSpecular(&c.x);
    c = m_channels[1].Evaluate(t);
    m_renderLight->SetAmbient(&c.x);
}

void Light::SetDirection(const Vec3& direction) {
    Vec3 d = direction;
    // A zero (or non-finite) direction has no orientation to give: keep the current one
    // rather than writing NaN rows.
    const float length = Vec3Length(d);
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    Vec3SetLength(d, 1.0f);
    // Builds an orthonormal basis: up comes from crossing with X, or with Z when the direction is
    // parallel to X. It is flipped so its y is never positive, and right = up x direction.
    // Example: d = (0,0,1) gives u = (0,1,0), flipped to (0,-1,0), and r = (-1,0,0).
    Vec3 u = Vec3Cross(d, Vec3{1.0f, 0.0f, 0.0f});
    if (IsNearZero(u)) u = Vec3Cross(d, Vec3{0.0f, 0.0f, 1.0f});
    if (u.y > 0.0f) u *= -1.0f;
    Vec3SetLength(u, 1.0f);
    const Vec3 r = Vec3Cross(u, d);
    Matrix m;
    MatrixIdentity(m);
    m.SetRow(0, r);
    m.SetRow(1, u);
    m.SetRow(2, d);
    SetRotation(m);
    // Pushes the new rows to the render light through the override below.
    InvalidateTransform();
}

Vec3 Light::GetDirection() {
    // The direction is read back from the render light, not from the matrix; with no render light
    // it is the zero vector.
    if (!m_renderLight) return Vec3{};
    const float* d = m_renderLight->GetDirection();
    return Vec3{d[0], d[1], d[2]};
}

// Row 3 of the world matrix holds the translation.
void Light::GetWorldPosition(Vec3& out) { out = GetWorldMatrix().Row(3); }

void Light::MakeSphereIfUnbounded() {
    // An existing volume of any shape is kept; only a missing one becomes a sphere.
    if (!m_volume) m_volume = MakeVolume(GeoObject::kSphere);
}

void Light::SetFlags(std::uint32_t flags) {
    m_flags = flags;
    // Setting the bounded bit makes sure a volume exists; clearing it leaves the volume in place.
    if (flags & kFlagBounded) MakeSphereIfUnbounded();
}

void Light::SetColorKeyA(const Vec4& color, float time) {
    m_channels[0].SetKey(time, color);
    // Re-evaluates at the current light time so the change shows before the next SendColors.
    const Vec4 c = m_channels[0].Evaluate(LightTime());
    if (m_renderLight) m_renderLight->SetDiffuse(&c.x);
}

void Light::SetColorKeyC(const Vec4& color, float time) {
    m_channels[2].SetKey(time, color);
    const Vec4 c = m_channels[2].Evaluate(LightTime());
    if (m_renderLight) m_renderLight->SetSpecular(&c.x);
}

void Light::SetColorKeyB(const Vec4& color, float time) {
    m_channels[1].SetKey(time, color);
    const Vec4 c = m_channels[1].Evaluate(LightTime());
    if (m_renderLight) m_renderLight->SetAmbient(&c.x);
}

void Light::SetColorKeyAll(const Vec4& color, float time) {
    // Only stores keys; the render light gets them at the next SendColors.
    for (ColorChannel& channel : m_channels) channel.SetKey(time, color);
}

void Light::SetRange(float range) {
    if (m_renderLight) m_renderLight->SetRange(range);
}

void Light::SetAttenuation(float a0, float a1, float a2) {
    if (m_renderLight) m_renderLight->SetAttenuation(a0, a1, a2);
}

void Light::SetInnerAngle(float radians) {
    if (m_renderLight) m_renderLight->SetInnerAngle(radians);
}

void Light::SetOuterAngle(float radians) {
    if (m_renderLight) m_renderLight->SetOuterAngle(radians);
}

void Light::SetEnabled(bool enabled) {
    // A retired light stays off, whatever is asked.
    if (m_removed || !m_renderLight) return;
    m_renderLight->SetEnabled(enabled);
}

bool Light::IsEnabled() { return m_renderLight && m_renderLight->IsEnabled(); }
int Light::GetType() { return m_renderLight ? m_renderLight->GetType() : 0; }
std::uint16_t Light::GetIndex() {
    // 0xFFFF when there is no render light, the same value CreateLight uses for failure.
    return m_renderLight ? static_cast<std::uint16_t>(m_renderLight->GetIndex() & 0xFFFF) : 0xFFFF;
}

void Light::SetUnbounded(bool unbounded) {
    if (unbounded) {
        // With the bit cleared, ContainsPoint answers true for every point.
        m_flags &= ~kFlagBounded;
    } else {
        m_flags |= kFlagBounded;
        MakeSphereIfUnbounded();
    }
}

void Light::SetDesc(const LightDesc& desc) {
    std::memcpy(m_name, desc.name, sizeof m_name);
    // The name is copied as a fixed block of bytes and its last byte forced to 0, so it always
    // ends.
    m_name[sizeof m_name - 1] = '\0';
    if (m_renderLight) m_renderLight->SetEnabled(desc.enabled != 0);
    m_flags = desc.flags;
    SetPosition(Vec3{desc.position[0], desc.position[1], desc.position[2]});
    if (!m_renderLight) return;
    m_renderLight->SetDirection(desc.direction);
    const int type = m_renderLight->GetType();
    // Descriptions hold angles in degrees; the render light takes radians through the same 3.14
    // factor that GetDesc reverses.
    if (type != kDirectional) {
        m_renderLight->SetRange(desc.range);
        m_renderLight->SetAttenuation(desc.attenuation[0], desc.attenuation[1], desc.attenuation[2]);
    }
    if (type == kSpot) {
        m_renderLight->SetInnerAngle(desc.innerAngle * kDegreesToRadians);
        m_renderLight->SetOuterAngle(desc.outerAngle * kDegreesToRadians);
    }
}

void Light::GetDesc(LightDesc& out) {
    const int type = GetType();
    out.type = type;
    std::memcpy(out.name, m_name, sizeof out.name);
    out.enabled = IsEnabled() ? 1 : 0;
    out.flags = m_flags;
    const Vec3 p = *GetPosition();
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = p.z;
    const Vec3 d = GetDirection();
    out.direction[0] = d.x;
    out.direction[1] = d.y;
    out.direction[2] = d.z;
    // Without a render light, range, attenuation and angles in out are left as the caller set
    // them.
    if (!m_renderLight) return;
    if (type != kDirectional) {
        out.range = m_renderLight->GetRange();
        m_renderLight->GetAttenuation(&out.attenuation[0], &out.attenuation[1], &out.attenuation[2]);
    }
    if (type == kSpot) {
        out.innerAngle = m_renderLight->GetInnerAngle() * kRadiansToDegrees;
        out.outerAngle = m_renderLight->GetOuterAngle() * kRadiansToDegrees;
    }
}

void Light::SetName(const char* name) {
    std::memset(m_name, 0, sizeof m_name);
    // Copies at most sizeof m_name - 1 bytes over a zeroed buffer, so the name always ends; null
    // leaves it empty.
    if (name) std::memcpy(m_name, name, strnlen(name, sizeof m_name - 1));
}

bool Light::ContainsPoint(const Vec3& point) {
    // An unbounded light reaches everything; a bounded one with no volume reaches nothing.
    if (IsUnbounded()) return true;
    return m_volume && m_volume->ContainsPoint(point);
}

bool Light::IntersectsObject(const GeoObject* shape) {
    // Only cuboid shapes are tested, dispatched on this light's volume kind.
    if (!m_volume || !shape || shape->GetKind() != GeoObject::kCuboid) return false;
    const auto& cuboid = static_cast<const GeoCuboid&>(*shape);
    switch (m_volume->GetKind()) {
        case GeoObject::kSphere: return static_cast<const GeoSphere&>(*m_volume).IntersectsCuboid(cuboid);
        case GeoObject::kCylinder: return static_cast<const GeoCylinder&>(*m_volume).IntersectsCuboid(cuboid);
        case GeoObject::kCuboid: return static_cast<const GeoCuboid&>(*m_volume).IntersectsCuboid(cuboid);
        default: return false;
    }
}

bool Light::SetVolumeShape(std::uint32_t kind) {
    // The same kind keeps the current volume. An unknown kind drops the old volume and leaves
    // none.
    if (m_volume && m_volume->GetKind() == kind) return true;
    m_volume = MakeVolume(kind);
    if (!m_volume) return false;
    UpdateVolumeTransform();
    return true;
}

std::uint32_t Light::GetVolumeShapeKind() { return m_volume ? m_volume->GetKind() : kNoVolume; }

void Light::UpdateVolumeTransform() {
    if (!m_volume) return;
    Matrix m;
    MatrixIdentity(m);
    // The volume matrix is the axis scale (default 100 on each axis) times the rotation part of
    // m_volumeMatrix, placed at the light's position plus m_volumeOffset.
    MatrixSetAxisScale(m, m_volumeScale.x, m_volumeScale.y, m_volumeScale.z);
    MatrixMultiplyRotationPart(m, m_volumeMatrix);
    Vec3 position;
    // Qualified so the base class's position is used rather than this class's world-matrix row
    // override.
    SpaceObject::GetWorldPosition(position);
    m.SetRow(3, position + m_volumeOffset);
    m_volume->SetTransform(m);
}

void Light::SetVolumeOffset(const Vec3& offset) {
    m_volumeOffset = offset;
    InvalidateTransform();
}

void Light::SetVolumeMatrix(const float* m16) {
    if (m16) std::memcpy(m_volumeMatrix.m, m16, sizeof m_volumeMatrix.m);
    InvalidateTransform();
}

void Light::SetVolumeScale(const Vec3& scale) {
    m_volumeScale = scale;
    InvalidateTransform();
}

void Light::Update() {
    SpaceObject::Update();
    // The volume is rebuilt only in frames where the transform changed.
    if (IsTransformChanged()) UpdateVolumeTransform();
}

void Light::InvalidateTransform() {
    SpaceObject::InvalidateTransform();
    if (!m_renderLight) return;
    const Matrix& world = GetWorldMatrix();
    // Elements 12 to 14 are the translation row and 8 to 10 the third row, which SetDirection
    // fills with the direction.
    m_renderLight->SetPosition(&world.m[12]);
    m_renderLight->SetDirection(&world.m[8]);
}

// --- LightList ---------------------------------------------------------------------------------

LightList::LightList() {
    // With no renderer there is no set, and lights created later get no render light.
    if (render::IRenderer* renderer = Interfaces().renderer) m_lightSet = renderer->CreateLightSet();
}

LightList::~LightList() {
    // Clear runs first so each light removes its render light from the set before the set is
    // released.
    Clear();
    if (render::IRenderer* renderer = Interfaces().renderer; renderer && m_lightSet) {
        renderer->ReleaseLightSet(m_lightSet);
    }
}

LightList* LightList::Current() {
    BindingGuard guard(BindingLock());
    return g_currentList;
}
render::ILightSet* LightList::CurrentLightSet() {
    BindingGuard guard(BindingLock());
    return g_currentSet;
}

Light* LightList::CreateLight(int kind) {
    // Appended under the binding lock because Bind and Apply walk m_lights under it.
    Light* light = NewObject<Light>(kind, m_lightSet);
    if (!light) return nullptr;
    BindingGuard guard(BindingLock());
    m_lights.push_back(light);
    m_dirty = 1;
    return light;
}

void LightList::Remove(SpaceObject* object) {
    // The list is marked dirty even for null or unlisted objects; a retired light stays in
    // m_lights.
    m_dirty = 1;
    if (!object) return;
    for (Light* light : m_lights) {
        if (static_cast<SpaceObject*>(light) != object) continue;
        light->SetEnabled(false);
        light->MarkRemoved();
        light->DetachChildren();
        return;
    }
}

void LightList::SetAllEnabled(bool enabled) {
    for (Light* light : m_lights) {
        if (light->IsValid()) light->SetEnabled(enabled);
    }
}

void LightList::ClearLightFlags() {
    for (Light* light : m_lights) light->ClearTransformChanged();
}

void LightList::Bind(bool on) {
    BindingGuard guard(BindingLock());
    if (on) {
        // Binding does not unbind the previous list here; Apply does that before binding.
        g_currentList = this;
        g_currentSet = m_lightSet;
    } else if (g_currentList == this) {
        // Only the bound list unbinds: a scene going inactive after another became active
        // must not leave that one unbound.
        g_currentList = nullptr;
        g_currentSet = nullptr;
    }
    for (Light* light : m_lights) {
        // Switches the render lights directly, so lights without a render light and retired lights
        // are skipped.
        if (light->IsValid() && light->GetRenderLight()) light->GetRenderLight()->SetEnabled(on);
    }
}

void LightList::Apply() {
    BindingGuard guard(BindingLock());
    // Example: with A bound, B.Apply calls A.Bind(false), which disables A's lights and clears the
    // globals, and then B.Bind(true).
    if (g_currentList && g_currentList != this) g_currentList->Bind(false);
    if (g_currentList != this) Bind(true);
    render::IRenderer* renderer = Interfaces().renderer;
    // Frame 0 is stamped when there is no renderer.
    const std::uint32_t frame = renderer ? renderer->GetFrameStamp() : 0;
    for (Light* light : m_lights) {
        if (!light->IsValid()) continue;
        light->SetFrameStamp(frame);
        light->Apply();
    }
}

void LightList::Update(float time) {
    for (Light* light : m_lights) light->SendColors(time);
}

void LightList::Clear() {
    BindingGuard guard(BindingLock());
    // The lights go first: each takes its own render light out of the set, so none touches a
    // render light the set's clear has already freed.
    for (Light* light : m_lights) delete light;
    m_lights.clear();
    // The set is cleared only after every light has removed its own render light; the bound
    // globals are reset if this list held them.
    if (m_lightSet) m_lightSet->Clear(0);
    if (g_currentList == this) {
        g_currentList = nullptr;
        g_currentSet = nullptr;
    }
}

}  // namespace quor::world
