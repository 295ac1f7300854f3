/*
 * Computes the motion of the parametric track kinds: translate, line, scale, rotate, circle and a
 * random flight inside a box. Each kind is filled either from a template record (InitFrom) or from
 * its XML element; the LoadXml methods mostly build a template and pass it to InitFrom, so both
 * paths share one setup. Evaluate writes position, rotation and scale for the current clock time
 * and then runs TrackBase::Evaluate. Line reuses translate, and circle reuses rotate while keeping
 * its radius in a sibling translate track. The box flight keeps all its stepping state in
 * BoxedFlight, which TrackCurveBoxed advances each evaluation.
 */
#include "world/core/track/TrackKinds.h"

#include <cmath>
#include <new>

#include "platform/host/IXmlNode.h"
#include "world/core/math/Geometry.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/Random.h"
#include "world/core/XmlNodePtr.h"

namespace quor::world {

namespace {

constexpr float kNearZero = 1e-4f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// v scaled to unit length; a (near) zero vector is left as it is, never divided.
bool Normalize(Vec3& v) {
    const float len = Vec3Length(v);
    // The negated comparison also rejects NaN, since any comparison with NaN is false. On failure
    // v is left unchanged, so callers keep their previous vector.
    if (!(len >= kNearZero) || !std::isfinite(len)) return false;
    Vec3DivScalar(v, len);
    return true;
}

Vec3 ReadVec3(common::IXmlNode* node, const char* name, const Vec3& def) {
    float out[3];
    const float d[3] = {def.x, def.y, def.z};
    // The default triple is passed to ReadXmlFloat3 as its fallback values.
    ReadXmlFloat3(node, nullptr, name, out, d);
    return {out[0], out[1], out[2]};
}

}  // namespace

// --- translate, line and scale -------------------------------------------------------------

void LinearMotion::Setup(const TrackTemplate& t) {
    start = t.start;
    Vec3 d = t.end - t.start;
    const float length = Vec3Length(d);
    // A degenerate segment keeps the previous direction, so At then returns start at every time.
    if (Normalize(d)) direction = d;
    // The profile runs over a scalar from 0 to the segment length; At scales the unit direction by
    // that value. For example, start (0,0,0) and end (10,0,0) give direction (1,0,0) over 0 to 10.
    profile.Setup(0.0f, length, t.timeLength, t.initialSpeed, t.cycleType, t.goAndReturn);
}

bool TrackTranslate::InitFrom(const void* record) {
    if (!record) return false;
    const auto& t = *static_cast<const TrackTemplate*>(record);
    m_clock.loop = t.loop;
    m_motion.Setup(t);
    SetDuration(m_motion.profile.duration, m_motion.profile.cycleType == 0);
    return true;
}

void TrackTranslate::Evaluate() {
    MatrixIdentity(m_rotation);
    m_scale = {1.0f, 1.0f, 1.0f};
    m_position = m_motion.At(static_cast<float>(m_clock.time));
    TrackBase::Evaluate();
}

bool TrackLine::LoadXml(common::IXmlNode* node) {
    if (!node) return false;
    TrackTemplate t;
    t.loop = 1;
    t.start = ReadVec3(node, "StartPos", {0.0f, 0.0f, 0.0f});
    t.end = ReadVec3(node, "EndPos", {10.0f, 0.0f, 0.0f});
    // TimeLen is read in seconds and stored in milliseconds, the unit of the clock.
    t.timeLength = node->GetFloatAttribute(nullptr, "TimeLen", 0.0f) * 1000.0f;
    const std::uint32_t cycle = node->GetUIntAttribute(nullptr, "CycleType", 1);
    // Stored files rely on the template's face flag replacing this one.
    m_faceMoveDirection = node->GetBoolAttribute(nullptr, "ChangeDir", true) ? 1 : 0;
    const float length = Vec3Distance(t.start, t.end);
    // Speed is distance per millisecond: a length of 10 over 2000 ms gives 0.005. A track with no
    // time gets 0 instead of a division by zero.
    t.initialSpeed = t.timeLength > 0.0f ? length / t.timeLength : 0.0f;
    t.cycleType = 1;
    // Any nonzero CycleType turns on go-and-return; the profile's own cycle type is always 1 here.
    t.goAndReturn = cycle > 0 ? 1 : 0;
    t.vectors[0] = {0.0f, 1.0f, 0.0f};
    t.vectors[1] = {1.0f, 0.0f, 0.0f};
    t.faceMode = 1;
    t.faceMoveDirection = 0;
    InitFrom(&t);
    // Runs after InitFrom, because Setup leaves the direction untouched for a near-zero segment.
    if (!(length >= kNearZero)) m_motion.direction = {0.0f, 1.0f, 0.0f};
    return true;
}

bool TrackLine::InitFrom(const void* record) {
    if (!record) return false;
    const auto& t = *static_cast<const TrackTemplate*>(record);
    m_vectors[0] = t.vectors[0];
    m_vectors[1] = t.vectors[1];
    m_goAndReturn = t.goAndReturn;
    m_faceMoveDirection = t.faceMoveDirection;
    m_faceMode = t.faceMode;
    // The line-specific fields are copied first; the base call then sets up the clock and the
    // motion.
    return TrackTranslate::InitFrom(record);
}

bool TrackScale::InitFrom(const void* record) {
    if (!record) return false;
    const auto& t = *static_cast<const TrackTemplate*>(record);
    m_clock.loop = t.loop;
    m_keyMode = 0;
    m_motion.Setup(t);
    SetDuration(m_motion.profile.duration, m_motion.profile.cycleType == 0);
    return true;
}

bool TrackScale::LoadXml(common::IXmlNode* node) {
    if (!node) return false;
    m_clock.loop = node->GetBoolAttribute(nullptr, "Loop", false) ? 1 : 0;
    const float ms = node->GetFloatAttribute(nullptr, "TimeLen", 0.0f) * 1000.0f;
    m_keyMode = 1;
    // A missing, zero, negative or NaN length clears the clocks and leaves every curve as it was.
    if (!(ms > 0.0f)) {
        ClearClocks();
        return true;
    }
    m_clock.SetLength(ms);
    const std::uint32_t mode = node->GetUIntAttribute(nullptr, "CycleType", 1);
    for (int axis = 0; axis < 3; ++axis) {
        // Each axis reads the child element with the same index (0, 1, 2) as its channel of keys;
        // a missing Time defaults to 0 and a missing Value to 1.
        m_curves[axis] = std::make_unique<KeyCurve>(mode);
        XmlNodePtr channel(node->ChildElement(nullptr, axis), true);
        if (channel) {
            const int keys = channel->CountChildElements(nullptr);
            for (int k = 0; k < keys; ++k) {
                XmlNodePtr key(channel->ChildElement(nullptr, k), true);
                if (key) m_curves[axis]->AddKey(key->GetFloatAttribute(nullptr, "Time", 0.0f),
                                                key->GetFloatAttribute(nullptr, "Value", 1.0f));
            }
        }
        // An axis with no keys gets a single key (0, 1), so it evaluates to scale 1.
        if (m_curves[axis]->KeyCount() == 0) m_curves[axis]->AddKey(0.0f, 1.0f);
    }
    return true;
}

void TrackScale::Evaluate() {
    m_position = {0.0f, 0.0f, 0.0f};
    MatrixIdentity(m_rotation);
    const float t = static_cast<float>(m_clock.time);
    if (m_keyMode) {
        // Key times are fractions of the length; a track without length stays at its start.
        const float u = m_clock.length > 0.0 ? t / static_cast<float>(m_clock.length) : 0.0f;
        for (int axis = 0; axis < 3; ++axis) m_scale[axis] = m_curves[axis] ? m_curves[axis]->Evaluate(u) : 1.0f;
    } else {
        // In profile mode the scale vector follows the same start-plus-direction motion as a
        // translate.
        m_scale = m_motion.At(t);
    }
    TrackBase::Evaluate();
}

// --- rotate and circle ---------------------------------------------------------------------

bool TrackRotate::InitFrom(const void* record) {
    if (!record) return false;
    const auto& t = *static_cast<const TrackRotateTemplate*>(record);
    m_clock.loop = t.loop;
    Vec3 v = t.forward;
    // Each of forward, up and axis keeps its current value when the template gives a vector
    // shorter than 1e-4.
    if (Normalize(v)) m_forward = v;
    v = t.up;
    if (Normalize(v)) m_up = v;
    v = t.axis;
    if (Normalize(v)) m_axis = v;
    // Angles are given in degrees and converted to radians, so 0 to 360 becomes 0 to about 6.283.
    m_profile.Setup(t.startAngle * kDegrees, t.endAngle * kDegrees, t.timeLength, t.initialSpeed, t.cycleType,
                    t.goAndReturn);
    // When forward and up are parallel, their cross product vanishes and they cannot define a
    // frame. Up then falls back to +Y, and to -Z if forward itself lies along Y.
    if (Vec3LengthSq(Vec3Cross(m_forward, m_up)) < kNearZero) {
        m_up = {0.0f, 1.0f, 0.0f};
        if (Vec3LengthSq(Vec3Cross(m_forward, m_up)) < kNearZero) m_up = {0.0f, 0.0f, -1.0f};
    }
    RotationBetweenVectors(m_forward, m_up, m_baseRotation);
    SetDuration(m_profile.duration, m_profile.cycleType == 0);
    return true;
}

void TrackRotate::Motion() {
    m_position = {0.0f, 0.0f, 0.0f};
    m_scale = {1.0f, 1.0f, 1.0f};
    Matrix turn;
    MatrixRotationAxis(turn, m_axis, m_profile.Value(static_cast<float>(m_clock.time)));
    // The fixed base frame is combined with the turn about the axis by the profile's angle at the
    // clock time.
    MatrixMultiplyPlain(m_baseRotation, turn, m_rotation);
}

void TrackRotate::Evaluate() {
    Motion();
    TrackBase::Evaluate();
}

bool TrackRotate::LoadXml(common::IXmlNode* node) {
    if (!node) return false;
    Vec3 forward = ReadVec3(node, "Forward", {0.0f, 1.0f, 0.0f});
    if (PointInCube(forward, Vec3{}, kNearZero)) {
        forward = {0.0f, 1.0f, 0.0f};
        LogInfo("track.forward(0, 0, 0) having been rejust to (0, 1, 0), which would occur wrong artifact, check it!");
    }
    // Stored files rely on the template's forward replacing this one when the track turns.
    m_forward = forward;
    const float ms = node->GetFloatAttribute(nullptr, "TimeLen", 0.0f) * 1000.0f;
    // A zero TimeLen gives a still rotation: a frame from the read forward, an empty profile and
    // cleared clocks.
    if (ms != 0.0f) {
        TrackRotateTemplate t;
        t.loop = 1;
        t.forward = {0.0f, 0.0f, 1.0f};
        t.up = {0.0f, 1.0f, 0.0f};
        // Radius is read but not used by the rotate setup; only the axis and the angles shape the
        // turn.
        t.axis = ReadVec3(node, "AxesDir", {0.0f, 1.0f, 0.0f});
        t.radius = node->GetFloatAttribute(nullptr, "Radius", 0.0f);
        t.startAngle = node->GetFloatAttribute(nullptr, "StartAngle", 0.0f);
        t.endAngle = node->GetFloatAttribute(nullptr, "EndAngle", 360.0f);
        t.timeLength = ms;
        t.initialSpeed = 0.0f;
        t.cycleType = 1;
        t.goAndReturn = 0;
        return InitFrom(&t);
    }
    Normalize(m_forward);
    m_up = {0.0f, 1.0f, 0.0f};
    // Forward is normalized in place; if it lies along Y, up switches to -Z, as in InitFrom.
    if (Vec3LengthSq(Vec3Cross(m_forward, m_up)) < kNearZero) m_up = {0.0f, 0.0f, -1.0f};
    RotationBetweenVectors(m_forward, m_up, m_baseRotation);
    m_profile = MotionProfile{};
    ClearClocks();
    return true;
}

bool TrackCircle::InitFrom(const void* record) {
    if (!record) return false;
    TrackRotateTemplate t = *static_cast<const TrackRotateTemplate*>(record);
    // The axis stands in as the up vector, so the base frame is built from forward and the axis.
    // InitFrom then replaces up if the two are parallel.
    t.up = t.axis;
    // A translate sibling is created only when none is chained yet, so reinitialising reuses the
    // existing offset track.
    if (!m_next || !m_nextIsSibling) {
        auto* offset = NewObject<TrackTranslate>();
        if (!offset) return false;
        LinkSibling(offset);
    }
    TrackTemplate still;
    still.loop = 0;
    // A still translate whose start and end are both (-radius, 0, 0) holds the offset at the
    // radius. Evaluating it once sets that position before the rotation runs.
    still.start = still.end = {-t.radius, 0.0f, 0.0f};
    still.cycleType = 0;
    m_next->InitFrom(&still);
    m_next->Evaluate();
    m_faceMoveDirection = t.faceMoveDirection;
    m_tilt = t.tiltAngle * kDegrees;
    return TrackRotate::InitFrom(&t);
}

void TrackCircle::Evaluate() {
    Motion();
    // The tilt rolls the second row of the rotation about the third row. The rotation is then
    // rebuilt from the third row and the rolled second row, in the same way the base frame is
    // built.
    if (std::fabs(m_tilt) >= kNearZero) {
        const Vec3 third = m_rotation.Row(2);
        Matrix roll;
        MatrixRotationAxis(roll, third, m_tilt);
        Vec3 second;
        TransformNormal(m_rotation.Row(1), roll, second);
        RotationBetweenVectors(third, second, m_rotation);
    }
    TrackBase::Evaluate();
}

bool TrackCircle::LoadXml(common::IXmlNode* node) {
    if (!node) return false;
    TrackRotateTemplate t;
    t.loop = 1;
    t.forward = {0.0f, 0.0f, 1.0f};
    t.up = {0.0f, 1.0f, 0.0f};
    t.cycleType = 1;
    t.radius = node->GetFloatAttribute(nullptr, "Radius", 0.0f);
    t.axis = ReadVec3(node, "AxesDir", {0.0f, 1.0f, 0.0f});
    t.timeLength = node->GetFloatAttribute(nullptr, "TimeLen", 0.0f) * 1000.0f;
    t.startAngle = node->GetFloatAttribute(nullptr, "StartAngle", 0.0f);
    t.endAngle = node->GetFloatAttribute(nullptr, "EndAngle", 360.0f);
    InitFrom(&t);
    return true;
}

// --- flight in a box -----------------------------------------------------------------------

namespace {
// Steps of the curve parameter and the most steps one evaluation may take: a flight that
// cannot move (no speed, a flat box) stops there instead of spinning, and one that would cross
// more than five curves in a frame (a tiny box, a huge speed) skips ahead, so that no frame
// pays for more than it can show.
constexpr float kCurveStep = 0.005f;
constexpr int kMostSteps = 1 << 10;
}  // namespace

Vec3 BoxedFlight::RandomPoint() const {
    Vec3 q;
    for (int i = 0; i < 3; ++i) {
        // r is Rand() divided by 32767. Each coordinate is -half + 2·half·r, so r = 0 lands on
        // -half and r = 1 lands on +half.
        const float r = static_cast<float>(Rand()) / 32767.0f;
        q[i] = -half[i] + 2.0f * half[i] * r;
    }
    return q;
}

bool BoxedFlight::Inside(const Vec3& q) const {
    for (int i = 0; i < 3; ++i) {
        if (!(q[i] >= -half[i] && q[i] <= half[i])) return false;
    }
    return true;
}

Vec3 BoxedFlight::CurvePoint(float t) const {
    const float v = 1.0f - t;
    // These are the cubic Bernstein weights: t = 0 gives p[0] and t = 1 gives p[3], and the
    // weights always sum to 1.
    const float a = v * v * v, b = 3.0f * t * v * v, c = 3.0f * t * t * v, d = t * t * t;
    return {p[0].x * a + p[1].x * b + p[2].x * c + p[3].x * d, p[0].y * a + p[1].y * b + p[2].y * c + p[3].y * d,
            p[0].z * a + p[1].z * b + p[2].z * c + p[3].z * d};
}

Vec3 BoxedFlight::DrawAway(const Vec3& from, const Vec3& b) const {
    Vec3 q;
    for (int draw = 0; draw < 20; ++draw) {
        q = RandomPoint();
        Vec3 d = q - from;
        // With b a unit vector, a dot product below 0.5 means the new heading is more than 60
        // degrees from b. If b is zero, the dot product is 0, so the first draw with a usable
        // direction is accepted.
        if (Normalize(d) && Vec3Dot(d, b) < 0.5f) break;
    }
    return q;
}

void BoxedFlight::NextSegment() {
    const Vec3 p2 = p[2], p3 = p[3];
    p[0] = p3;
    // The new curve starts at the old end point, and its first control point lies along the old
    // end tangent (p3 - p2). The path therefore turns smoothly at the join; the step is shortened
    // to one eighth when half of it leaves the box.
    p[1] = p3 + (p3 - p2) * 0.5f;
    if (!Inside(p[1])) p[1] = p3 + (p3 - p2) * 0.125f;
    // Still outside (the end point sits at a wall): pulled onto the box, so that the whole
    // curve, which stays inside its control points' hull, stays inside too.
    for (int i = 0; i < 3; ++i) p[1][i] = std::fmin(std::fmax(p[1][i], -half[i]), half[i]);
    Vec3 b = p[0] - p[1];
    Normalize(b);
    p[2] = DrawAway(p[1], b);
    b = p[1] - p[2];
    Normalize(b);
    p[3] = DrawAway(p[2], b);
    u = 0.0f;
}

void BoxedFlight::Setup(const Vec3& halfExtents, float speed) {
    // A non-finite extent becomes 0 and a negative extent is mirrored, so half is never negative.
    for (int i = 0; i < 3; ++i) half[i] = std::isfinite(halfExtents[i]) ? std::fabs(halfExtents[i]) : 0.0f;
    velocity = speed;
    for (Vec3& q : p) q = RandomPoint();
    stepStart = 0.0f;
    u = 0.0f;
    // At u = 0 the curve point is p[0], so the flight starts at rest on its first control point.
    previous = current = CurvePoint(0.0f);
    nextStepTime = stepStart;
}

bool BoxedFlight::Moving() const {
    return velocity > 0.0f && std::isfinite(velocity) && (half.x > 0.0f || half.y > 0.0f || half.z > 0.0f);
}

void BoxedFlight::StepTo(float ts) {
    if (!Moving()) return;
    int steps = 0;
    // Each step advances u by 0.005. Crossing 1 starts a new curve, whose first point is the old
    // end, so the path stays continuous.
    while (nextStepTime < ts && steps < kMostSteps) {
        ++steps;
        u += kCurveStep;
        if (u > 1.0f) NextSegment();
        previous = current;
        current = CurvePoint(u);
        stepStart = nextStepTime;
        // The time of a step is its chord length over the speed: 0.01 units at velocity 2 takes
        // 0.005 s.
        nextStepTime = Vec3Distance(current, previous) / velocity + stepStart;
    }
    if (steps == kMostSteps) nextStepTime = stepStart = ts;  // a flat box: stop here
}

Vec3 BoxedFlight::PositionAt(float ts, const Vec3& direction) const {
    // The distance covered is clamped to the last chord, so the position never passes current. It
    // is also clamped at zero, for a time before stepStart.
    const float along = std::fmin((ts - stepStart) * velocity, Vec3Distance(current, previous));
    return previous + direction * std::fmax(along, 0.0f);
}

void TrackCurveBoxed::Setup(const Vec3& halfExtents, float velocity) {
    m_clock.ResetOpenEnded();
    m_flight.Setup(halfExtents, velocity);
    m_position = m_flight.current;
}

bool TrackCurveBoxed::LoadXml(common::IXmlNode* node) {
    if (!node) return false;
    Setup(ReadVec3(node, "BoxSize", {0.0f, 0.0f, 0.0f}), node->GetFloatAttribute(nullptr, "Velocity", 0.0f));
    return true;
}

bool TrackCurveBoxed::InitFrom(const void*) {
    m_clock.loop = 0;
    return true;
}

void TrackCurveBoxed::Evaluate() {
    // The clock runs in milliseconds; the flight uses seconds.
    const float ts = static_cast<float>(m_clock.time) * 0.001f;
    m_flight.StepTo(ts);
    Vec3 d = m_flight.current - m_flight.previous;
    // The heading is kept from the last frame that moved, so a stopped flight keeps its
    // orientation instead of taking a zero direction.
    if (m_flight.Moving() && Normalize(d)) {
        m_flightDirection = d;
        m_position = m_flight.PositionAt(ts, d);
    } else {
        m_position = m_flight.current;
    }
    RotationBetweenVectors(m_flightDirection, Vec3{0.0f, 1.0f, 0.0f}, m_rotation);
    m_scale = {1.0f, 1.0f, 1.0f};
    TrackBase::Evaluate();
}

}  // namespace quor::world
