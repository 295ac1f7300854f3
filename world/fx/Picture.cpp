/*
 * Lays out and draws a tree of 2D screen pictures. Each PictureBase keeps a local position,
 * rotation and scale, and caches its world and inverse world matrices; MarkDirty clears those
 * caches on the picture and every descendant, and the getters rebuild them on demand by walking up
 * to the parent. Reparenting goes through AddChild, UnlinkChild and RemoveChild, which can keep
 * the on-screen placement and refuse map-frame pictures, cycles and pictures owned by another
 * scene. Picture adds a textured quad: QuadCorners places its corners, WriteQuad fills the
 * primitive only after a change, and one effect made by CreateSharedMaterial is shared by every
 * Picture. A shadow picture, when made, follows the position of the picture that owns it.
 */
#include "world/fx/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/IEffect.h"
#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "platform/host/ITexture.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"

namespace quor::world {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
// Rotation or scale within this of its neutral value counts as none. For example, a rotation of
// 0.00005 degrees makes HasLocalRotation false, so GetLocalMatrix skips the rotation.
constexpr float kNone = 1e-4f;
// Screen positions with reciprocal w, diffuse colour, one texture pair.
constexpr std::uint32_t kScreenQuadFormat = 0x144;

// The one effect every Picture draws with. The constructor reads it once, so a Picture made before
// CreateSharedMaterial hands its primitive a null effect.
render::IEffect* g_pictureEffect = nullptr;

// A null state group is skipped, so an effect that lacks one still gets the rest of its states.
void SetState(render::IEffectStateGroup* group, int operation, std::int32_t a, std::int32_t b) {
    if (group) group->SetState(operation, a, b);
}

// The row vector (x, y, 0, 1) times m, keeping x and y. For example, a pure translation by (10,
// 20) takes (1, 2) to (11, 22).
PicPoint Transform(PicPoint p, const Matrix& m) {
    return {p.x * m(0, 0) + p.y * m(1, 0) + m(3, 0), p.x * m(0, 1) + p.y * m(1, 1) + m(3, 1)};
}

// Turns a direction counter-clockwise in a y-up frame. For example, (1, 0) turned by 90 degrees
// becomes about (0, 1).
PicPoint Turn(PicPoint d, float degrees) {
    const float a = degrees * kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    // Row vector times the rotation about z: (x c - y s, x s + y c).
    return {d.x * c - d.y * s, d.x * s + d.y * c};
}

}  // namespace

// Alpha-blended, textured, vertex-coloured screen quads.
render::IEffect* MakePictureEffect() {
    render::IRenderer* renderer = Interfaces().renderer;
    render::IEffect* effect = renderer ? renderer->CreateEffect() : nullptr;
    // Null when there is no renderer or it makes no effect; CreateSharedMaterial then tries again
    // on its next call.
    if (!effect) return nullptr;
    effect->SetTechniqueName("Picture");
    SetState(effect->GetDepthStencilState(), 0, 0, 0);
    SetState(effect->GetRasterState(), 0, 3, 0);
    SetState(effect->GetTextureStageState(), 0, 0, 2);
    SetState(effect->GetTextureStageState(), 0, 0, 3);
    SetState(effect->GetTextureStageState(), 1, 0, 2);
    SetState(effect->GetTextureStageState(), 1, 0, 3);
    SetState(effect->GetBlendState(), 3, 1, 0);
    SetState(effect->GetSamplerState(0), 0, 3, 0);
    return effect;
}

// --- PictureList ----------------------------------------------------------------------------

PictureList::~PictureList() {
    // Clears each back-pointer, so a picture that outlives the list never calls Remove on it.
    for (PictureBase* p : m_pictures) p->m_list = nullptr;
}

void PictureList::Add(PictureBase* picture) {
    // A picture already in any list is not added again. m_listIndex records its slot so that
    // Remove takes constant time.
    if (!picture || picture->m_list) return;
    picture->m_list = this;
    picture->m_listIndex = static_cast<std::uint32_t>(m_pictures.size());
    m_pictures.push_back(picture);
}

void PictureList::Remove(PictureBase* picture) {
    // Swap-with-last removal: removing B from [A, B, C] leaves [A, C] with C at index 1. The order
    // is not kept. When the picture is the last, it writes over itself and is popped.
    if (!picture || picture->m_list != this) return;
    // The last takes the place of the one going.
    PictureBase* last = m_pictures.back();
    m_pictures[picture->m_listIndex] = last;
    last->m_listIndex = picture->m_listIndex;
    m_pictures.pop_back();
    picture->m_list = nullptr;
}

// --- PictureBase ------------------------------------------------------------------------------

PictureBase::PictureBase(IScene* owner) : m_owner(owner) {
    MatrixIdentity(m_world);
    MatrixIdentity(m_inverseWorld);
}

PictureBase::~PictureBase() = default;

// Warns and returns true only for a map-frame picture; null is not refused.
bool PictureBase::RefusedForFrame(const PictureBase* picture, const char* slot) {
    if (!picture || !picture->IsMapFrame()) return false;
    LogWarning("picture: the map's root and its layers are the map's: %s refused", slot);
    return true;
}

void PictureBase::KeepFrameChildren(std::vector<PictureBase*>& taken, const char* slot) {
    // Map-frame pictures move to the front in their order and stay as this picture's children; the
    // rest stay in taken for the caller. For example, [F1, A, F2] leaves children [F1, F2] and
    // taken [A]. Only the first is named in the warning.
    auto frame = std::stable_partition(taken.begin(), taken.end(), [](const PictureBase* p) { return p->IsMapFrame(); });
    if (frame == taken.begin()) return;
    RefusedForFrame(taken.front(), slot);
    m_children.assign(taken.begin(), frame);
    taken.erase(taken.begin(), frame);
}

// Leaves the list, the parent and the shadow, destroys the children and frees the object. A
// map-frame picture refuses and lives on. In every other case the object is gone on return, and
// the caller must not touch it.
void PictureBase::DeletingDestructor() {
    if (RefusedForFrame(this, "DeletingDestructor")) return;
    if (m_list) m_list->Remove(this);
    // Leaves the parent's list without the dirty walk: nothing of this picture is asked again.
    if (m_parent) {
        std::vector<PictureBase*>& list = m_parent->m_children;
        auto it = std::find(list.rbegin(), list.rend(), this);
        // std::next(it).base() is the forward iterator to the element the reverse iterator found.
        if (it != list.rend()) list.erase(std::next(it).base());
        m_parent->NoteChildren();
        m_parent = nullptr;
    }
    DestroyShadow();
    // Children go with their parent; each unlinks itself from this list on its way out.
    while (!m_children.empty()) m_children.back()->DeletingDestructor();
    // Nothing may touch this picture after this line, including its caller.
    delete this;
}

void PictureBase::DestroyShadow() {
    if (!m_shadow) return;
    // m_shadow is cleared before the shadow goes, so a later MarkDirty or DestroyShadow finds
    // none.
    Picture* shadow = m_shadow;
    m_shadow = nullptr;
    shadow->DeletingDestructor();
}

void PictureBase::SetLocalPosition(float x, float y) {
    // The old position is kept for the blended root position. With previous (0, 0), position (10,
    // 0) and a blend x of 0.5, GetPosition gives x = 5.
    m_previous = m_position;
    m_position = {x, y};
    MarkDirty(true);
}

void PictureBase::SetPosition(float x, float y) {
    if (!m_parent) {
        SetLocalPosition(x, y);
        return;
    }
    // The world point is taken into the parent's frame. m_previous is left alone on this path.
    m_position = m_parent->WorldToLocal({x, y});
    MarkDirty(true);
}

// A root blends between its previous and current positions. Under a parent without rotation or
// scale, the result is the parent's position plus the local one, with no matrix. Otherwise it is
// read from the world matrix's translation row.
PicPoint PictureBase::GetPosition() {
    if (!m_parent)
        return {m_previous.x + m_blend.x * (m_position.x - m_previous.x),
                m_previous.y + m_blend.y * (m_position.y - m_previous.y)};
    if (!m_parent->HasRotation() && !m_parent->HasScale()) {
        const PicPoint p = m_parent->GetPosition();
        return {m_position.x + p.x, m_position.y + p.y};
    }
    const Matrix& w = GetWorldMatrix();
    return {w(3, 0), w(3, 1)};
}

void PictureBase::SetLocalRotation(float degrees) {
    m_rotation = degrees;
    MarkDirty(false);
}

void PictureBase::SetRotation(float degrees) {
    // Subtracts the parent's world rotation so that the world rotation comes out as given: a
    // parent at 30 and a request of 90 store 60.
    m_rotation = degrees - (m_parent ? m_parent->GetRotation() : 0.0f);
    MarkDirty(false);
}

float PictureBase::GetRotation() { return m_rotation + (m_parent ? m_parent->GetRotation() : 0.0f); }

bool PictureBase::HasLocalRotation() { return std::fabs(m_rotation) > kNone; }

bool PictureBase::HasRotation() { return HasLocalRotation() || (m_parent && m_parent->HasRotation()); }

void PictureBase::SetLocalScale(float x, float y) {
    m_scale = {x, y};
    MarkDirty(false);
}

bool PictureBase::HasLocalScale() {
    return std::fabs(m_scale.x - 1.0f) > kNone || std::fabs(m_scale.y - 1.0f) > kNone;
}

bool PictureBase::HasScale() { return HasLocalScale() || (m_parent && m_parent->HasScale()); }

// != acts as exclusive or: an odd number of locally mirrored pictures along the chain mirrors this
// one.
bool PictureBase::IsMirrored() { return IsLocalMirrored() != (m_parent && m_parent->IsMirrored()); }

// Splits m into translation, axis lengths and angle; any shear is lost. A negative determinant
// puts the mirror on x. For example, rows (0, 2) and (-3, 0) give sx 2, sy 3 and an angle of 90
// degrees.
void PictureBase::SetLocalTransform(const Matrix& m) {
    m_position = {m(3, 0), m(3, 1)};
    float sx = std::sqrt(m(0, 0) * m(0, 0) + m(0, 1) * m(0, 1));
    const float sy = std::sqrt(m(1, 0) * m(1, 0) + m(1, 1) * m(1, 1));
    if (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0) < 0.0f) sx = -sx;
    // The angle from whichever axis survived; a zero scale leaves it 0, never NaN.
    float angle = 0.0f;
    if (sx != 0.0f)
        angle = std::atan2(m(0, 1) / sx, m(0, 0) / sx);
    else if (sy != 0.0f)
        angle = std::atan2(-m(1, 0) / sy, m(1, 1) / sy);
    m_rotation = angle * kRadToDeg;
    m_scale = {sx, sy};
    MarkDirty(true);
    // A root takes m itself as its world matrix rather than one rebuilt from the split. MarkDirty
    // has already cleared the inverse.
    if (!m_parent) {
        m_world = m;
        m_worldValid = true;
    }
}

void PictureBase::SetTransform(const Matrix& world) {
    if (!m_parent) {
        SetLocalTransform(world);
        return;
    }
    Matrix local;
    // Row vectors: local times parent world equals world, so local is world times the parent's
    // inverse.
    MatrixMultiplyFast(world, m_parent->GetInverseWorldMatrix(), local);
    SetLocalTransform(local);
}

void PictureBase::ApplyTransform(const Matrix& m) {
    Matrix local = GetLocalMatrix();
    // m applies after the local transform, so it acts in the parent's frame.
    MatrixMultiplyFast(local, m, local);
    SetLocalTransform(local);
}

void PictureBase::MoveToLocalPoint(float x, float y) {
    // The point is taken through this picture's own world matrix, and the result becomes its
    // position.
    m_position = LocalToWorld({x, y});
    MarkDirty(true);
}

void PictureBase::Rotate(float degrees) {
    m_rotation += degrees;
    // Wraps once only: 350 plus 20 gives 10, but a single step past 720 stays out of range.
    if (m_rotation > 360.0f)
        m_rotation -= 360.0f;
    else if (m_rotation < -360.0f)
        m_rotation += 360.0f;
    MarkDirty(false);
}

void PictureBase::RotateAbout(float cx, float cy, float degrees) {
    // Turns the position about a centre in the parent's frame; the picture's own rotation is
    // unchanged. For example, (10, 0) turned about (0, 0) by 90 degrees goes to about (0, 10).
    const PicPoint d = Turn({m_position.x - cx, m_position.y - cy}, degrees);
    m_position = {cx + d.x, cy + d.y};
    MarkDirty(true);
}

void PictureBase::RotateAboutWorldPoint(float cx, float cy, float degrees) {
    PicPoint c{cx, cy};
    if (m_parent) c = m_parent->WorldToLocal(c);
    RotateAbout(c.x, c.y, degrees);
}

PicPoint PictureBase::LocalToWorld(PicPoint p) { return Transform(p, GetWorldMatrix()); }

PicPoint PictureBase::WorldToLocal(PicPoint p) { return Transform(p, GetInverseWorldMatrix()); }

PicPoint PictureBase::LocalDirToWorld(PicPoint d) {
    // Uses only this picture's scale and rotation, not its ancestors'. It scales and then turns,
    // in the same order as GetLocalMatrix.
    if (HasLocalScale()) d = {d.x * m_scale.x, d.y * m_scale.y};
    if (HasLocalRotation()) d = Turn(d, m_rotation);
    return d;
}

// The inverse of LocalDirToWorld: a direction carries no position to subtract.
PicPoint PictureBase::WorldDirToLocal(PicPoint d) {
    if (HasLocalRotation()) d = Turn(d, -m_rotation);
    if (HasLocalScale()) {
        // An axis with zero scale is left undivided rather than sent to infinity.
        if (m_scale.x != 0.0f) d.x /= m_scale.x;
        if (m_scale.y != 0.0f) d.y /= m_scale.y;
    }
    return d;
}

Matrix PictureBase::GetLocalMatrix() {
    Matrix m;
    MatrixIdentity(m);
    // Rows 0 and 1 are the rotation scaled per axis, then row 3 takes the position. For example,
    // scale (2, 1), no rotation and position (5, 5) give rows (2, 0), (0, 1) and (5, 5).
    if (HasLocalRotation()) MatrixRotationZ(m, m_rotation * kDegToRad);
    if (HasLocalScale()) {
        for (int c = 0; c < 2; ++c) {
            m(0, c) *= m_scale.x;
            m(1, c) *= m_scale.y;
        }
    }
    m(3, 0) = m_position.x;
    m(3, 1) = m_position.y;
    return m;
}

Matrix PictureBase::GetInverseLocalMatrix() {
    Matrix m = GetLocalMatrix();
    // A singular matrix, as from a zero scale, falls back to identity.
    if (!MatrixInverseFast(m)) {
        LogWarning("picture: local matrix cannot be inverted");
        MatrixIdentity(m);
    }
    return m;
}

const Matrix& PictureBase::GetWorldMatrix() {
    // Rebuilt as local times the parent's world matrix, recursing up the chain. MarkDirty on any
    // ancestor clears this flag, because it reaches every descendant.
    if (!m_worldValid) {
        const Matrix local = GetLocalMatrix();
        if (m_parent)
            MatrixMultiplyFast(local, m_parent->GetWorldMatrix(), m_world);
        else
            m_world = local;
        m_worldValid = true;
        m_dirty = false;
    }
    return m_world;
}

const Matrix& PictureBase::GetInverseWorldMatrix() {
    if (!m_inverseValid) {
        Matrix inverse = GetWorldMatrix();
        // A zero scale has no inverse: keep the last one rather than fill it with infinities.
        if (MatrixInverseFast(inverse))
            m_inverseWorld = inverse;
        else
            LogWarning("picture: world matrix cannot be inverted");
        // Marked valid even when the inverse failed, so the warning comes once per change.
        m_inverseValid = true;
    }
    return m_inverseWorld;
}

Matrix PictureBase::GetMatrixRelativeTo(IPicture* other) {
    Matrix out = GetWorldMatrix();
    // A null other leaves the plain world matrix.
    if (other) MatrixMultiplyFast(out, other->GetInverseWorldMatrix(), out);
    return out;
}

void PictureBase::SetDisplayState(std::uint8_t state, bool toChildren) {
    m_displayState = state;
    if (toChildren)
        for (PictureBase* child : m_children) child->SetDisplayState(state, toChildren);
}

// The new shadow is made before the old one goes, so on failure the old shadow stays. The texture
// is released if no Picture can be made. Anchor 4 centres the default 64 by 32 size on this
// picture's position.
bool PictureBase::CreateShadow(const PicPoint* size) {
    render::IRenderer* renderer = Interfaces().renderer;
    render::ITexture* texture = renderer ? renderer->FindTexture("ShadowRound") : nullptr;
    if (!texture) return false;
    Picture* shadow = NewObject<Picture>(m_owner);
    if (!shadow) {
        renderer->ReleaseTexture(texture);
        return false;
    }
    shadow->TakeTexture(texture);
    const PicPoint s = size ? *size : PicPoint{64.0f, 32.0f};
    shadow->SetSize(s.x, s.y);
    shadow->SetAnchor(4);
    const PicPoint p = GetPosition();
    shadow->SetLocalPosition(p.x, p.y);
    DestroyShadow();
    m_shadow = shadow;
    return true;
}

// AddChild uses this to refuse cycles: adopting an ancestor would make the parent walk loop.
bool PictureBase::IsSelfOrAncestor(const PictureBase* p) const {
    for (const PictureBase* a = this; a; a = a->m_parent)
        if (a == p) return true;
    return false;
}

void PictureBase::BecomeRootKeepingWorld() {
    // Read before the parent is cleared, so the picture stays where it was on screen.
    const Matrix world = GetWorldMatrix();
    m_parent = nullptr;
    SetLocalTransform(world);
}

bool PictureBase::UnlinkChild(PictureBase* child, bool keepWorld) {
    // From the back: a dying tree takes its children off the end.
    auto it = std::find(m_children.rbegin(), m_children.rend(), child);
    if (it == m_children.rend()) return false;
    m_children.erase(std::next(it).base());
    NoteChildren();
    // Without keepWorld the local values stay, so the child moves to its local coordinates, now
    // read as world ones.
    if (keepWorld)
        child->BecomeRootKeepingWorld();
    else {
        child->m_parent = nullptr;
        child->MarkDirty(true);
    }
    return true;
}

bool PictureBase::AddChild(IPicture* childInterface, bool keepWorld) {
    if (!childInterface) return false;
    PictureBase* child = FromInterface(childInterface);
    if (RefusedForFrame(child, "AddChild")) return false;
    // Refuses a picture owned by another scene, this picture itself and any of its ancestors.
    if (child->m_owner != m_owner || IsSelfOrAncestor(child)) return false;
    if (child->m_parent) child->m_parent->UnlinkChild(child, keepWorld);
    if (keepWorld) {
        // The child's new local is its world matrix times the inverse of this world matrix, so it
        // does not move on screen.
        Matrix inverse = GetWorldMatrix();
        // Under a parent without an inverse the child keeps its local transform.
        if (MatrixInverseFast(inverse)) {
            Matrix local;
            MatrixMultiplyFast(child->GetWorldMatrix(), inverse, local);
            child->m_parent = this;
            child->SetLocalTransform(local);
        } else {
            LogWarning("picture: parent has no inverse; the child keeps its local transform");
            child->m_parent = this;
            child->MarkDirty(true);
        }
    } else {
        child->m_parent = this;
        child->MarkDirty(true);
    }
    m_children.push_back(child);
    NoteChildren();
    return true;
}

bool PictureBase::RemoveChild(IPicture* childInterface, bool keepWorld) {
    if (!childInterface) return false;
    PictureBase* child = FromInterface(childInterface);
    if (RefusedForFrame(child, "RemoveChild")) return false;
    if (child->m_parent != this || !UnlinkChild(child, keepWorld)) return false;
    // A home parent, when set, takes the child back, so the child lands there rather than becoming
    // a root.
    if (m_homeParent && m_homeParent != child) m_homeParent->AddChild(child, keepWorld);
    return true;
}

IPicture* PictureBase::GetChild(int index) {
    if (index < 0 || index >= GetChildCount()) return nullptr;
    return m_children[static_cast<std::size_t>(index)];
}

bool PictureBase::SetParentPicture(IPicture* parent) {
    if (RefusedForFrame(this, "SetParentPicture")) return false;
    if (parent) return parent->AddChild(this, false);
    // Already a root or under the home parent: nothing changes and the call succeeds. Otherwise
    // RemoveChild hands it to the home parent.
    if (!m_parent || m_parent == m_homeParent) return true;
    return m_parent->RemoveChild(this, false);
}

IPicture* PictureBase::GetParent() { return m_parent; }

void PictureBase::SetOwnerScene(IScene* scene) {
    // The owner never changes here; a different scene only draws a warning.
    if (scene == m_owner) return;
    // A picture naming a scene that does not free it would read that scene after it went.
    LogWarning("picture: the owner scene is the scene that made the picture; another is refused");
}

void PictureBase::PassChildrenToParent() {
    std::vector<PictureBase*> children;
    children.swap(m_children);
    KeepFrameChildren(children, "PassChildrenToParent");
    NoteChildren();
    // Map-frame children stay. Each other child keeps its world placement and joins this picture's
    // parent, or stays a root when there is none.
    for (PictureBase* child : children) {
        child->BecomeRootKeepingWorld();
        if (m_parent) m_parent->AddChild(child, true);
    }
}

void PictureBase::DetachChildren() {
    std::vector<PictureBase*> children;
    children.swap(m_children);
    KeepFrameChildren(children, "DetachChildren");
    NoteChildren();
    for (PictureBase* child : children) {
        // Flattens the whole subtree into roots. A grandchild's world matrix is still computed
        // through its unchanged parent, so everything keeps its screen placement.
        child->DetachChildren();
        child->BecomeRootKeepingWorld();
    }
}

// Children go up to the parent before this picture leaves it, so none is left without an
// owner.
void PictureBase::Detach() {
    if (RefusedForFrame(this, "Detach")) return;
    DestroyShadow();
    // Forgotten first, so a later RemoveChild sends nothing back to it.
    m_homeParent = nullptr;
    PassChildrenToParent();
    if (m_parent) m_parent->UnlinkChild(this, false);
}

PicPoint PictureBase::GetWorldScale() {
    // With rotation, the result is the world axis lengths, which are never negative, so a mirror
    // is lost. Without it, the local scales multiply up the chain with their signs kept. For
    // example, 2 under a parent times 0.5 gives 1.
    if (HasRotation()) {
        const Matrix& w = GetWorldMatrix();
        return {std::sqrt(w(0, 0) * w(0, 0) + w(0, 1) * w(0, 1)), std::sqrt(w(1, 0) * w(1, 0) + w(1, 1) * w(1, 1))};
    }
    const PicPoint p = m_parent ? m_parent->GetWorldScale() : PicPoint{1.0f, 1.0f};
    return {m_scale.x * p.x, m_scale.y * p.y};
}

void PictureBase::PrepareQuad() {
    for (PictureBase* child : m_children) child->PrepareQuad();
    if (m_shadow) m_shadow->PrepareQuad();
}

void PictureBase::MarkDirty(bool moved) {
    m_dirty = true;
    m_worldValid = false;
    m_inverseValid = false;
    // Children always count as moved, since their world position follows this one. The shadow
    // follows only on a move, not on a turn or scale.
    for (PictureBase* child : m_children) child->MarkDirty(true);
    if (moved && m_shadow) {
        const PicPoint p = GetPosition();
        m_shadow->SetLocalPosition(p.x, p.y);
        m_shadow->SetDisplayState(1, false);
    }
}

// Rotated: maps the four corners through the world matrix, shifts them by half a pixel and returns
// true. Otherwise it scales the offsets by the world scale, adds the position and returns false.
// For example, pivot (32, 16), size (64, 32) and position (100, 100) give corners from (68, 84) to
// (132, 116).
bool PictureBase::QuadCorners(PicPoint pivot, PicPoint size, PicPoint out[4]) {
    if (HasRotation()) {
        const Matrix& w = GetWorldMatrix();
        const PicPoint local[4] = {{-pivot.x, -pivot.y},
                                   {-pivot.x + size.x, -pivot.y},
                                   {-pivot.x + size.x, -pivot.y + size.y},
                                   {-pivot.x, -pivot.y + size.y}};
        for (int i = 0; i < 4; ++i) {
            out[i] = Transform(local[i], w);
            out[i].x -= 0.5f;
            out[i].y -= 0.5f;
        }
        return true;
    }
    float left = -pivot.x, top = -pivot.y;
    float right = left + size.x, bottom = top + size.y;
    if (HasScale()) {
        const PicPoint s = GetWorldScale();
        left *= s.x;
        right *= s.x;
        top *= s.y;
        bottom *= s.y;
    }
    const PicPoint p = GetPosition();
    out[0] = {left + p.x, top + p.y};
    out[1] = {right + p.x, top + p.y};
    out[2] = {right + p.x, bottom + p.y};
    out[3] = {left + p.x, bottom + p.y};
    return false;
}

// --- Picture ----------------------------------------------------------------------------------

void Picture::CreateSharedMaterial() {
    // Made once; every later call reuses it.
    if (!g_pictureEffect) g_pictureEffect = MakePictureEffect();
}

void Picture::ReleaseSharedMaterial() {
    render::IRenderer* renderer = Interfaces().renderer;
    if (g_pictureEffect && renderer) renderer->ReleaseEffect(g_pictureEffect);
    g_pictureEffect = nullptr;
}

render::IEffect* Picture::SharedMaterial() { return g_pictureEffect; }

Picture::Picture(IScene* owner) : PictureBase(owner) {
    render::IRenderer* renderer = Interfaces().renderer;
    // Without a renderer there is no primitive, and Render draws nothing.
    m_primitive = renderer ? renderer->CreatePrimitive(7, kScreenQuadFormat) : nullptr;
    if (m_primitive) {
        m_primitive->SetVertexCount(1, -1, 0, 1);
        m_primitive->SetEffect(g_pictureEffect);
    }
}

Picture::~Picture() {
    ReleaseTexture();
    render::IRenderer* renderer = Interfaces().renderer;
    if (m_primitive && renderer) {
        m_primitive->Release();
        renderer->ReleasePrimitive(m_primitive);
    }
    m_primitive = nullptr;
}

void Picture::ReleaseTexture() {
    render::IRenderer* renderer = Interfaces().renderer;
    if (m_texture && renderer) renderer->ReleaseTexture(m_texture);
    m_texture = nullptr;
}

// The picture owns the texture from here: the previous one is released and the size becomes the
// texture's pixel size. A null texture gives 0 by 0, and the same texture returns early, with no
// double release.
void Picture::TakeTexture(render::ITexture* texture) {
    if (texture == m_texture) return;
    ReleaseTexture();
    m_texture = texture;
    if (m_primitive) m_primitive->SetTexture(0, texture);
    std::uint32_t w = 0, h = 0;
    if (texture) texture->GetSize(&w, &h);
    SetSize(static_cast<float>(w), static_cast<float>(h));
}

// The pivot is not touched, so SetAnchor must follow SetSize to match the new size, as
// CreateShadow does.
void Picture::SetSize(float width, float height) {
    m_width = width;
    m_height = height;
    m_quadValid = false;
}

void Picture::SetPivot(float x, float y) {
    m_pivot = {x, y};
    m_quadValid = false;
}

// Codes 0 to 8 form a 3 by 3 grid, with columns from code % 3 and rows from code / 3. At 64 by 32,
// code 4 gives (32, 16) and code 8 gives (64, 32); any other code gives (0, 0).
void Picture::SetAnchor(int code) {
    if (code < 0 || code > 8) {
        SetPivot(0.0f, 0.0f);
        return;
    }
    const float fx[3] = {0.0f, m_width / 2.0f, m_width};
    const float fy[3] = {0.0f, m_height / 2.0f, m_height};
    SetPivot(fx[code % 3], fy[code / 3]);
}

// The smallest box around the four corners; it includes the half-pixel shift when the picture is
// rotated.
PicRect Picture::GetBoundingRect() {
    PicPoint c[4];
    QuadCorners(m_pivot, {m_width, m_height}, c);
    PicRect r{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const PicPoint& p : c) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

void Picture::SetName(const char* name) {
    // Zero-filled and copied up to size minus one, so the name always ends in a terminator; a
    // longer name is cut off.
    std::memset(m_name, 0, sizeof m_name);
    if (name) std::strncpy(m_name, name, sizeof m_name - 1);
}

void Picture::SetTextureName(const char* name) {
    if (!name) name = "";
    // Null counts as empty; the shared string is replaced only when the text differs.
    if (std::strcmp(m_textureName.c_str(), name) != 0) m_textureName = common::SharedString(name);
}

void Picture::MarkDirty(bool moved) {
    PictureBase::MarkDirty(moved);
    // The quad follows the matrix, so it is rebuilt on the next Render.
    m_quadValid = false;
}

bool Picture::Load(const char* path) {
    render::IRenderer* renderer = Interfaces().renderer;
    render::ITexture* texture = renderer && path ? renderer->LoadTexture(path, 0, 0, -3, 0, 0, 0) : nullptr;
    // The name is recorded only after the texture loaded.
    if (!texture) return false;
    SetTextureName(path);
    TakeTexture(texture);
    return true;
}

void Picture::WriteQuad(float u0, float v0, float u1, float v1) {
    PicPoint c[4];
    QuadCorners(m_pivot, {m_width, m_height}, c);
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    // White with the alpha in the top byte: an alpha of 128 gives 0x80FFFFFF.
    const std::uint32_t colour = (std::uint32_t(m_alpha) << 24) | 0x00FFFFFFu;
    for (int i = 0; i < 4; ++i) {
        const float position[3] = {c[i].x, c[i].y, 0.0f};
        m_primitive->SetVertexUV(i, position, uv[i][0], uv[i][1], colour);
    }
}

// The quad is rewritten only after a change. drawShadow is ignored; the shadow is not drawn here.
void Picture::Render(bool draw, bool /*drawShadow*/) {
    if (!draw || !m_primitive) return;
    if (!m_quadValid) {
        WriteQuad(0.0f, 0.0f, 1.0f, 1.0f);
        m_quadValid = true;
    }
    m_primitive->Commit();
    m_primitive->Draw(-1, -1, 0);
}

}  // namespace quor::world
