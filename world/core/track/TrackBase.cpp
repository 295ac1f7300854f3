/*
 * Gives every motion track a play clock, a singly linked chain of next tracks and a base matrix
 * composed after the motion. A sibling link is owned and follows the head's clock calls, while an
 * ordinary next is only marked in use and handed to the registry's RemoveTrack when its release is
 * pending. Each frame Advance calls TickChain, which ticks and evaluates from the deepest track
 * back to the head so each Evaluate reads an updated next, then folds the loop delta into the base
 * and tracks the move direction. Chain walks share a per-thread list, each appending after what is
 * there and trimming back.
 */
#include "world/core/track/TrackBase.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "world/core/FrameTimeControl.h"
#include "world/core/Memory.h"
#include "world/core/math/Geometry.h"
#include "world/core/track/TrackRegistry.h"
#include "world/core/track/TransformKey.h"

namespace quor::world {

namespace {

constexpr float kNearZero = 1e-4f;

// Scratch list of a chain for the walks that must visit the deepest track first. Tracks run on
// the scene's thread; one list per thread keeps a frame free of allocations after the first.
std::vector<TrackBase*>& ChainScratch() {
    // One vector per thread, trimmed rather than freed, so its capacity persists across frames.
    thread_local std::vector<TrackBase*> list;
    return list;
}

// A chain lets go of its ordinary next: another object or chain may take it now, and one its
// owner gave up while the chain played it goes. True when it went.
bool LetGoOfNext(TrackBase* next) {
    next->SetInUse(false);
    if (!next->IsReleasePending()) return false;
    TrackRegistry::GetInstance().RemoveTrack(next);
    return true;
}

bool Finite(const Matrix& m) {
    for (float v : m.m) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The matrix of scale, then rotation, then translation.
void ComposeMatrix(const Vec3& position, const Matrix& rotation, const Vec3& scale, Matrix& out) {
    out = rotation;
    MatrixApplyScale(out, scale);
    // Clears the fourth column so the result is affine; translation goes in elements 12 to 14, the
    // fourth row.
    out.m[3] = out.m[7] = out.m[11] = 0.0f;
    out.m[12] = position.x;
    out.m[13] = position.y;
    out.m[14] = position.z;
    out.m[15] = 1.0f;
}

void Multiply(const Matrix& a, const Matrix& b, Matrix& out) {
    if (UseAlignedAlloc()) Matrix4Multiply(a, b, out);
    else MatrixMultiplyPlain(a, b, out);
}

// Position, rotation and scale of m. A zero axis (a track that shrinks to nothing) has no
// direction: it is rebuilt from the two others, and with fewer than two the rotation stays
// `fallback`, so the rotation is always finite.
void SafeDecompose(const Matrix& m, Vec3& position, Matrix& rotation, Vec3& scale, const Matrix& fallback) {
    MatrixDecompose(m, position, rotation, scale);
    // A finite rotation means every axis had a direction; the repair below runs only for a
    // degenerate matrix.
    if (Finite(rotation)) return;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(scale[i])) scale[i] = 0.0f;
    }
    Vec3 rows[3];
    bool good[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        rows[i] = m.Row(i);
        const float len = Vec3Length(rows[i]);
        good[i] = len > 1e-12f && std::isfinite(len);
        if (good[i]) {
            Vec3DivScalar(rows[i], len);
            ++count;
        }
    }
    if (count < 2) {
        MatrixRotationPart(rotation, fallback);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // Example: scale (0, 1, 1) leaves row 0 zero, so it is rebuilt as the cross product of
        // rows 1 and 2, giving back the x axis.
        if (!good[i]) rows[i] = Vec3Cross(rows[(i + 1) % 3], rows[(i + 2) % 3]);
    }
    MatrixFromAxes(rotation, rows[0], rows[1], rows[2]);
}

}  // namespace

TrackBase::TrackBase() {
    MatrixIdentity(m_rotation);
    MatrixIdentity(m_base);
    MatrixIdentity(m_loopDelta);
}

TrackBase::~TrackBase() {
    // A sibling next is owned and dies with this track (and its own siblings with it, in a
    // loop); the first ordinary next met is only unlinked.
    TrackBase* next = m_next;
    bool sibling = m_nextIsSibling != 0;
    m_next = nullptr;
    while (next) {
        if (!sibling) {
            LetGoOfNext(next);
            break;
        }
        TrackBase* after = next->m_next;
        const bool afterSibling = next->m_nextIsSibling != 0;
        // Cut before the delete so that track's own destructor does not walk the rest; this loop
        // does, keeping teardown iterative.
        next->m_next = nullptr;
        delete next;
        next = after;
        sibling = afterSibling;
    }
    MatrixIdentity(m_base);
    m_baseIdentity = 1;
}

TrackBase::Names* TrackBase::EnsureNames() {
    if (!m_names) m_names.reset(NewObject<Names>());
    return m_names.get();
}

bool TrackBase::LoadFile(const char*) { return false; }
bool TrackBase::LoadXml(common::IXmlNode*) { return false; }

void TrackBase::SetName(const char* name) {
    if (Names* names = EnsureNames()) {
        // A null name is stored as empty; longer names are cut to kNameSize - 1 characters and
        // always terminated.
        std::strncpy(names->name, name ? name : "", kNameSize - 1);
        names->name[kNameSize - 1] = '\0';
    }
}

void TrackBase::SetSourceName(const char* name) {
    if (Names* names = EnsureNames()) {
        std::strncpy(names->source, name ? name : "", kNameSize - 1);
        names->source[kNameSize - 1] = '\0';
    }
}

void GetTrackTransformByMode(TrackBase* track, std::uint16_t mode, Vec3* position, Matrix* rotation, Vec3* scale) {
    // A null out-pointer leaves that part unread, so only the parts whose bit is set are written.
    if (!track || mode < 1 || mode > 7) return;
    track->GetLocalTransform((mode & 1) ? position : nullptr, (mode & 2) ? rotation : nullptr,
                             (mode & 4) ? scale : nullptr);
}

// --- chain ---------------------------------------------------------------------------------

TrackBase* TrackBase::ChainOwner(bool deep) {
    TrackBase* t = this;
    while (t->m_next && (t->m_nextIsSibling || deep)) t = t->m_next;
    return t;
}

bool TrackBase::LinkNext(ITrack* track, bool deep) {
    auto* next = dynamic_cast<TrackBase*>(track);
    if (!next || next == this || next->m_inUse) return false;
    // A track whose own chain reaches this one would close a loop that ticks forever.
    for (TrackBase* t = next->m_next; t; t = t->m_next) {
        if (t == this) return false;
    }
    TrackBase* owner = ChainOwner(deep);
    // The owner stops where the next is ordinary or absent, or with deep where there is none, so
    // previous is never a sibling and is null with deep.
    TrackBase* previous = owner->m_next;
    owner->m_next = next;
    owner->m_nextIsSibling = 0;
    next->m_inUse = 1;
    owner->m_changed = 1;
    // The replaced next is let go only after the new one is linked, so it may be removed here if
    // its release was pending.
    if (previous) LetGoOfNext(previous);
    return true;
}

void TrackBase::LinkSibling(TrackBase* sibling) {
    // Appends after the last sibling of the run, so siblings stay contiguous from this track.
    TrackBase* owner = ChainOwner(false);
    owner->m_next = sibling;
    owner->m_nextIsSibling = 1;
    sibling->m_inUse = 1;
    owner->m_changed = 1;
}

ITrack* TrackBase::UnlinkNext(bool deep) {
    // Siblings pass the call on and are never handed out: they belong to their chain.
    TrackBase* owner = nullptr;
    // For A -sibling-> B -> C -> D the owner is B, or C with deep, handing back C or D.
    for (TrackBase* t = this; t->m_next; t = t->m_next) {
        if (!t->m_nextIsSibling) {
            owner = t;
            if (!deep) break;
        }
    }
    if (!owner) return nullptr;
    TrackBase* next = owner->m_next;
    owner->m_next = nullptr;
    owner->m_changed = 1;
    // One its owner gave up while this chain played it has gone: nothing is left to hand back.
    return LetGoOfNext(next) ? nullptr : next;
}

ITrack* TrackBase::GetNext(bool deep) {
    TrackBase* found = nullptr;
    for (TrackBase* t = this; t->m_next; t = t->m_next) {
        if (!t->m_nextIsSibling) {
            found = t->m_next;
            if (!deep) break;
        }
    }
    return found;
}

// --- clock ---------------------------------------------------------------------------------

bool TrackBase::Start() {
    // Only the head's result is returned; siblings start with it, and an ordinary next keeps its
    // own clock.
    const bool started = m_clock.Play();
    for (TrackBase* t = this; t->m_next && t->m_nextIsSibling; t = t->m_next) t->m_next->m_clock.Play();
    return started;
}

void TrackBase::Stop() {
    for (TrackBase* t = this; t; t = t->m_nextIsSibling ? t->m_next : nullptr) t->m_clock.playing = 0;
}

void TrackBase::SeekChain(float ms) {
    std::vector<TrackBase*>& list = ChainScratch();
    const std::size_t first = list.size();
    // Seeks only the sibling run; an ordinary next keeps its time and is not re-evaluated here.
    for (TrackBase* t = this; t; t = t->m_nextIsSibling ? t->m_next : nullptr) {
        t->m_clock.Seek(ms);
        list.push_back(t);
    }
    // Deepest first: each Evaluate reads its next's transform, which must already be at the new
    // time.
    for (std::size_t i = list.size(); i-- > first;) list[i]->Evaluate();
    list.resize(first);
}

void TrackBase::SetTime(float ms) {
    SeekChain(ms);
    m_dirty = 1;
}

void TrackBase::SetSpeed(float speed) {
    for (TrackBase* t = this; t; t = t->m_nextIsSibling ? t->m_next : nullptr) t->m_clock.SetSpeed(speed);
}

void TrackBase::SetLoop(bool loop) {
    for (TrackBase* t = this; t; t = t->m_nextIsSibling ? t->m_next : nullptr) t->m_clock.loop = loop ? 1 : 0;
}

void TrackBase::SetRange(float start, float end) {
    for (TrackBase* t = this; t; t = t->m_nextIsSibling ? t->m_next : nullptr) t->m_clock.SetRange(start, end);
}

void TrackBase::GetRange(float& start, float& end) {
    start = static_cast<float>(m_clock.rangeStart);
    end = static_cast<float>(m_clock.rangeEnd);
}

void TrackBase::ClearClocks() {
    for (TrackBase* t = this; t; t = t->m_nextIsSibling ? t->m_next : nullptr) t->m_clock.Clear();
}

void TrackBase::SetDuration(float ms, bool still) {
    // The negated test also treats NaN as no motion; otherwise only this track's clock gets the
    // length, not its siblings'.
    if (still || !(ms > 0.0f)) {
        ClearClocks();
        return;
    }
    m_clock.SetLength(ms);
}

void TrackBase::SetReverse(bool reverse) {
    // An unchanged direction returns early so the loop delta is not inverted twice.
    if ((m_clock.reverse != 0) == reverse) return;
    // Played backwards, a pass ends where a forward pass starts, so the step added per pass
    // becomes its inverse; a singular delta stays as it is.
    Matrix inverse = m_loopDelta;
    if (MatrixInverseRegular(inverse)) m_loopDelta = inverse;
    for (TrackBase* t = this; t; t = t->m_nextIsSibling ? t->m_next : nullptr) t->m_clock.reverse = reverse ? 1 : 0;
}

// --- per frame -----------------------------------------------------------------------------

bool TrackBase::TickChain() {
    if (!m_next) {
        // A lone track, the common case: no chain to walk.
        bool changed = m_changed != 0;
        m_previousTime = static_cast<float>(m_clock.time);
        if (m_clock.Tick()) changed = true;
        if (changed) Evaluate();
        m_changed = 0;
        return changed;
    }
    std::vector<TrackBase*>& list = ChainScratch();
    const std::size_t first = list.size();
    for (TrackBase* t = this; t; t = t->m_next) list.push_back(t);
    bool changedBelow = false;
    for (std::size_t i = list.size(); i-- > first;) {
        TrackBase* t = list[i];
        // A deeper change forces re-evaluation here too: for A -> B -> C, a tick of C alone
        // evaluates C, B and A, while a tick of A alone evaluates only A.
        bool changed = changedBelow || t->m_changed != 0;
        t->m_previousTime = static_cast<float>(t->m_clock.time);
        if (t->m_clock.Tick()) changed = true;
        if (changed) t->Evaluate();
        t->m_changed = 0;
        changedBelow = changed;
    }
    list.resize(first);
    return changedBelow;
}

bool TrackBase::Advance() {
    // Saved before the tick so the move direction and GetVelocity measure this frame's step.
    m_previousPosition = m_position;
    if (!TickChain()) return false;
    // With channel flags set and the clock in state 1, the loop delta is multiplied onto the base,
    // so each such pass adds its step.
    if (m_channelFlags != 0 && m_clock.state == 1) {
        Matrix accumulated;
        Multiply(m_loopDelta, m_base, accumulated);
        SetBaseMatrix(accumulated);
    }
    const Vec3 d = m_position - m_previousPosition;
    // A step within kNearZero of zero keeps the previous direction and avoids normalizing by a
    // near-zero length.
    if (!PointInCube(d, Vec3{}, kNearZero)) {
        m_moveDirection = d;
        Vec3DivScalar(m_moveDirection, Vec3Length(d));
    }
    if (m_faceMoveDirection) TurnToMoveDirection();
    m_dirty = 1;
    return true;
}

void TrackBase::TurnToMoveDirection() {
    const Vec3& m = m_moveDirection;
    const Vec3 x = m_rotation.Row(0);
    const Vec3 y = m_rotation.Row(1);
    Vec3 r;
    // Mode 0 uses a reference perpendicular to the move and the current x axis, or the current y
    // when the move runs along x; other modes keep y unless it runs along the move.
    if (m_faceMode == 0) {
        r = Vec3Cross(m, x);
        if (PointInCube(r, Vec3{}, kNearZero)) r = y;
    } else {
        r = y;
        if (PointInCube(Vec3Cross(y, m), Vec3{}, kNearZero)) r = Vec3Cross(m, x);
    }
    RotationBetweenVectors(m, r, m_rotation);
}

void TrackBase::SetFaceMoveDirection(std::uint8_t enable, std::uint8_t mode) {
    m_faceMoveDirection = enable;
    m_faceMode = mode;
    if (enable) TurnToMoveDirection();
}

void TrackBase::GetVelocity(float* factor, Vec3* direction) {
    if (factor) {
        const double step = GetFrameMilliseconds() * static_cast<double>(m_clock.speed);
        // A stopped frame clock or speed has no rate to give.
        if (step == 0.0 || !std::isfinite(step)) {
            *factor = 0.0f;
        } else {
            // Distance per scaled frame, turned into per second and times the caller's factor: 0.5
            // units in a 16 ms frame at speed 1 gives 31.25 times it, so *factor must hold the
            // multiplier on entry.
            const double distance = Vec3Distance(m_position, m_previousPosition);
            *factor = static_cast<float>(distance * 1000.0 / step * static_cast<double>(*factor));
        }
    }
    if (direction) *direction = m_moveDirection;
}

// --- transform -----------------------------------------------------------------------------

void TrackBase::Evaluate() {
    // Alone and without a base, the motion is the transform: nothing to compose or split.
    if (!m_next && m_baseIdentity) return;
    // The next's matrix times the motion, then times the base; the result replaces the position,
    // rotation and scale fields.
    Matrix m;
    ComposeMatrix(m_position, m_rotation, m_scale, m);
    if (m_next) {
        Matrix n;
        m_next->GetTransformMatrix(n, false);
        Multiply(n, m, m);
    }
    Multiply(m, m_base, m);
    // Copied because m_rotation is also the output; a degenerate result falls back to this
    // rotation.
    const Matrix motion = m_rotation;
    SafeDecompose(m, m_position, m_rotation, m_scale, motion);
}

void TrackBase::GetLocalTransform(Vec3* position, Matrix* rotation, Vec3* scale) {
    if (position) *position = m_position;
    if (rotation) *rotation = m_rotation;
    if (scale) *scale = m_scale;
    m_dirty = 0;
}

void TrackBase::GetTransformMatrix(Matrix& out, bool withoutBase) {
    ComposeMatrix(m_position, m_rotation, m_scale, out);
    if (withoutBase) {
        // A singular base cannot be taken out: the transform stays whole.
        Matrix inverse = m_base;
        // The transform is the rest times the base, so multiplying by the inverse on the right
        // removes it.
        if (MatrixInverseRegular(inverse)) Multiply(out, inverse, out);
    }
    m_dirty = 0;
}

void TrackBase::SetBaseMatrix(const Matrix& m) {
    m_base = m;
    const Vec3 r0 = m.Row(0), r1 = m.Row(1), r2 = m.Row(2);
    // Rows not orthogonal within kNearZero are re-orthonormalized and given back their lengths; a
    // mirrored base has row 0 flipped so its handedness survives.
    if (std::fabs(Vec3Dot(r0, r1)) >= kNearZero || std::fabs(Vec3Dot(r0, r2)) >= kNearZero ||
        std::fabs(Vec3Dot(r1, r2)) >= kNearZero) {
        const float l0 = Vec3Length(r0), l1 = Vec3Length(r1), l2 = Vec3Length(r2);
        const bool mirrored = MatrixIsMirrored(m);
        OrthonormalizeRotation(m_base);
        if (mirrored) m_base.SetRow(0, -m_base.Row(0));
        MatrixApplyScale(m_base, Vec3{l0, l1, l2});
    }
    m_baseUnitScale = MatrixHasUnitScale(m_base) ? 1 : 0;
    m_baseIdentity = m_base == MatrixIdentity() ? 1 : 0;
    Evaluate();
}

void TrackBase::SetTransform(const Vec3* position, const Matrix* rotation, const Vec3* scale) {
    Matrix b;
    ComposeMatrix(position ? *position : m_position, rotation ? *rotation : m_rotation, scale ? *scale : m_scale, b);
    SetMatrix(b);
}

void TrackBase::SetMatrix(const Matrix& target) {
    Matrix inverse;
    GetTransformMatrix(inverse, false);
    // A transform that has collapsed (zero scale) cannot be re-based: the base stays.
    if (MatrixInverseRegular(inverse)) {
        Matrix base;
        // With the transform equal to X × base, base × inverse(transform) × target is inverse(X) ×
        // target, so X composed with the new base gives target.
        Multiply(m_base, inverse, base);
        Multiply(base, target, base);
        SetBaseMatrix(base);
    }
    m_dirty = 0;
}

void TrackBase::SetChannelFlags(std::uint16_t flags) {
    m_channelFlags = flags;
    RecomputeLoopDelta();
}

void TrackBase::RecomputeLoopDelta() {
    MatrixIdentity(m_loopDelta);
    if (m_channelFlags == 0) return;
    const double saved = m_clock.time;
    const double length = m_clock.length > 0.0 ? m_clock.length : 0.0;
    const float start = static_cast<float>(m_clock.reverse ? length : 0.0);
    const float end = static_cast<float>(m_clock.reverse ? 0.0 : length);
    auto evaluateAt = [this](float t, Matrix& out) {
        std::vector<TrackBase*>& list = ChainScratch();
        const std::size_t first = list.size();
        for (TrackBase* s = this; s; s = s->m_nextIsSibling ? s->m_next : nullptr) {
            s->m_clock.time = t;
            list.push_back(s);
        }
        for (std::size_t i = list.size(); i-- > first;) list[i]->Evaluate();
        list.resize(first);
        const std::uint8_t dirty = m_dirty;
        GetTransformMatrix(out, true);
        m_dirty = dirty;
    };
    Matrix s, e;
    evaluateAt(start, s);
    evaluateAt(end, e);
    Matrix restored;
    // Evaluated before the singular check below, so even the early return leaves the chain at its
    // own time.
    evaluateAt(static_cast<float>(saved), restored);
    if (!MatrixInverseRegular(s)) return;  // a singular pass start: no accumulation
    Matrix delta;
    MatrixMultiplyPlain(s, e, delta);
    Vec3 translation, scale;
    Matrix rotation;
    SafeDecompose(delta, translation, rotation, scale, MatrixIdentity());
    // Translation axes are kept only where their flag is set: 0x1000 x, 0x2000 y, 0x8000 z.
    if (!(m_channelFlags & 0x1000)) translation.x = 0.0f;
    if (!(m_channelFlags & 0x2000)) translation.y = 0.0f;
    if (!(m_channelFlags & 0x8000)) translation.z = 0.0f;
    // The low three bits pick rotation axes: none drops rotation, all three keep it whole,
    // otherwise one angle is kept about y if bit 2 is set, else z if bit 4, else x.
    const std::uint16_t r = m_channelFlags & 7;
    if (r == 0) {
        MatrixIdentity(rotation);
    } else if (r != 7) {
        // One angle, read in an order that starts with its axis.
        const int axis = (r & 2) ? 1 : (r & 4) ? 2 : 0;
        const std::uint32_t order = axis == 1 ? 3 : axis == 2 ? 5 : 1;
        float angles[3];
        MatrixToEuler(rotation, order, angles);
        Vec3 a{0.0f, 0.0f, 0.0f};
        a[axis] = 1.0f;
        MatrixRotationAxis(rotation, a, angles[axis]);
    }
    ComposeMatrix(translation, rotation, Vec3{1.0f, 1.0f, 1.0f}, m_loopDelta);
}

}  // namespace quor::world
