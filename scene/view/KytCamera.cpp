/*
 * Places the eye and loads the model-view matrix with gluLookAt. The base camera puts the eye at a
 * distance from the look-at point, using a direct and a zenith angle measured about whichever
 * world axis KYT_GetUpAxis names. The section camera holds that look-at point on a part's plane,
 * and the trace camera takes eye, direction and up from a part's current placement. Every
 * constructor enters the camera into its live set and the destructor takes it out. The
 * Point2Vector family maps window pixels back into space from the EyeOrientation, ViewUpVector and
 * LookAtPosition that the last SetCamera left, so SetCamera runs first.
 */
#include "scene/view/KytCamera.h"

#include "scene/view/KernelLinks.h"
#include "scene/view/KytLight.h"
#include "scene/view/KytLiveSet.h"
#include "scene/view/KytViewPort.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cfloat>
#include <cmath>

namespace {

// Degrees to radians, pi over 180.
constexpr double kRadPerDeg = 0.017453292519943278;

void LookAt(const WqVector3D& eye, const WqVector3D& at, const WqVector3D& up) {
    gluLookAt(eye.x, eye.y, eye.z, at.x, at.y, at.z, up.x, up.y, up.z);
}

// Unit length when the vector is long enough; left as it is otherwise.
void NormalizeIfPossible(WqVector3D& v) {
    const double len = v.Length();
    if (len > DBL_EPSILON) v /= len;
}

}  // namespace

// ---- KytCamera -------------------------------------------------------------------------------

// Every camera is in the live set of cameras from its first line to its last, so whoever keeps
// one across calls can ask whether the library let it go.
KytCamera::KytCamera() : Name("Default") { KytLiveSet<KytCamera>::Add(this); }

KytCamera::KytCamera(const char* name, float direct, float zenith)
    : Name(name), DirectAngle(direct), ZenithAngle(zenith) {
    KytLiveSet<KytCamera>::Add(this);
}

KytCamera::KytCamera(const char* name, WqVector3D& lookAt, float direct, float zenith)
    : Name(name), DirectAngle(direct), ZenithAngle(zenith), LookAtPosition(lookAt) {
    KytLiveSet<KytCamera>::Add(this);
}

// Next starts null, so the copy owns no chain and deleting it frees none of the source's
// followers.
KytCamera::KytCamera(const KytCamera& other)
    : ViewUpVector(other.ViewUpVector),
      EyeOrientation(other.EyeOrientation),
      ResetView(other.ResetView),
      EyePosition(other.EyePosition),
      Name(other.Name),
      DirectAngle(other.DirectAngle),
      ZenithAngle(other.ZenithAngle),
      LookAtPosition(other.LookAtPosition),
      Next(nullptr) {
    KytLiveSet<KytCamera>::Add(this);
}

// Eye, up vector, name and list link stay as they were, so the next SetCamera is what brings the
// eye in line with the copied angles.
KytCamera& KytCamera::operator=(const KytCamera& other) {
    DirectAngle = other.DirectAngle;
    ZenithAngle = other.ZenithAngle;
    LookAtPosition = other.LookAtPosition;
    return *this;
}

// Leaving the live set first means the notifications below already find the camera gone from it.
KytCamera::~KytCamera() {
    KytLiveSet<KytCamera>::Remove(this);
    // Whoever owns a light riding it or a view looking through it lets go of it first.
    KytTraceLight::CameraGoing(this);
    // A viewport's list is the viewport's: the camera leaves it, and its followers stay there.
    if (KytViewPort::CameraGoing(this)) Next = nullptr;
    delete Next;
}

// Folds into 0 to 360: -370 becomes -10 after fmod and then 350, and 720 becomes 0. Exactly 360
// stays 360 because only magnitudes past it are folded, which is why SetCamera tests for a zenith
// of 360.
float KytCamera::NormalizeAngle(float angle) {
    if (std::fabs(angle) > 360.0f) angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    return angle;
}

void KytCamera::Change(float direct, float zenith) {
    DirectAngle = NormalizeAngle(direct);
    ZenithAngle = NormalizeAngle(zenith);
}

void KytCamera::Change(float direct, float zenith, const WqVector3D& lookAt) {
    Change(direct, zenith);
    LookAtPosition = lookAt;
}

// The sum is folded again, so 350 plus 20 gives 10.
void KytCamera::Move(float dDirect, float dZenith) {
    Change(DirectAngle + dDirect, ZenithAngle + dZenith);
}

void KytCamera::Move(float dDirect, float dZenith, const WqVector3D& shift) {
    Move(dDirect, dZenith);
    LookAtPosition += shift;
}

// Only the eye moves and the matrix is loaded at once; the next SetCamera(distance) rebuilds the
// eye from the angles and drops this shift.
void KytCamera::ShiftEye(const WqVector3D& delta) {
    EyePosition += delta;
    LookAt(EyePosition, LookAtPosition, ViewUpVector);
}

// Each case is the axis scaled by |o|^2 minus o times its own component along the axis, which is
// perpendicular to o. Code 1 picks Y, 2 picks Z and any other value X. With X up and o = (1, 1, 0)
// this gives (1, -1, 0) before normalising; an o along the axis gives zero.
bool KytCamera::ProjectUpAxis(const WqVector3D& o, WqVector3D& up) {
    switch (KYT_GetUpAxis()) {
    case 1:  up = WqVector3D(-o.y * o.x, o.x * o.x + o.z * o.z, -o.y * o.z); break;
    case 2:  up = WqVector3D(-o.z * o.x, -o.z * o.y, o.x * o.x + o.y * o.y); break;
    default: up = WqVector3D(o.z * o.z + o.y * o.y, -o.x * o.y, -o.x * o.z); break;
    }
    const double sq = up.Length2();
    const double len = std::sqrt(sq);
    // On failure `up` still holds the unnormalised, near-zero projection.
    if (sq > DBL_EPSILON && len > DBL_EPSILON) {
        up /= len;
        return true;
    }
    return false;
}

// The zenith tilts the eye away from the up axis: a lies along that axis and h in the plane across
// it, which the direct angle splits. With Z up, distance 10, zenith 90 and direct 0: a = 0, h = 10
// and o = (10, 0, 0), so up projects to (0, 0, 1).
void KytCamera::SetCamera(double distance) {
    const double zDeg = std::fabs(ZenithAngle), dDeg = std::fabs(DirectAngle);
    const double z = ZenithAngle * kRadPerDeg;
    const double d = DirectAngle * kRadPerDeg;
    // Exact zeros where the trigonometry would leave rounding dust, so straight views stay
    // straight.
    const double a = (zDeg == 90.0 || zDeg == 270.0) ? 0.0 : distance * std::cos(z);
    const double h = (zDeg <= DBL_EPSILON || zDeg == 180.0) ? 0.0 : distance * std::sin(z);
    const double cd = (dDeg == 90.0 || dDeg == 270.0) ? 0.0 : std::cos(d);
    const double sd = (dDeg <= DBL_EPSILON || dDeg == 180.0) ? 0.0 : std::sin(d);

    const int axis = KYT_GetUpAxis();
    WqVector3D o;
    if (axis == 1) o = WqVector3D(h * sd, a, h * cd);
    else if (axis == 2) o = WqVector3D(h * cd, h * sd, a);
    else o = WqVector3D(a, h * cd, h * sd);

    EyePosition = LookAtPosition + o;

    WqVector3D up;
    if (ProjectUpAxis(o, up)) {
        // Reversing keeps the up vector continuous through 180. With Z up and direct 0, zeniths of
        // 170 and 190 both give an up near +X, which matches the fallback's (cos, sin) choice at
        // exactly 180.
        if (ZenithAngle > 180.0f) up = -up;
    } else {
        // Looking straight along the up axis: the up vector comes from the direct angle.
        // The fallback applies whenever the projection could not be normalised; a zenith of
        // 360 leaves rounding dust in the projection rather than an exact zero.
        double first = 0.0, second = 0.0;
        bool set = true;
        if (ZenithAngle == 0.0f) {
            // At zenith 0 with Z up and direct 0 this gives -X, which is where the projection
            // tends for small zeniths such as 10.
            first = -cd;
            second = -sd;
        } else if (ZenithAngle == 360.0f || ZenithAngle == 180.0f) {
            first = cd;
            second = sd;
        } else {
            // Any other zenith keeps what the projection left, with its component along the up
            // axis dropped.
            set = false;
        }
        // Horizontal axes in the order of the orientation above: the first takes the cosine.
        if (axis == 1) up = set ? WqVector3D(second, 0.0, first) : WqVector3D(up.x, 0.0, up.z);
        else if (axis == 2) up = set ? WqVector3D(first, second, 0.0) : WqVector3D(up.x, up.y, 0.0);
        else up = set ? WqVector3D(0.0, first, second) : WqVector3D(0.0, up.y, up.z);
    }
    ViewUpVector = up;

    // EyeOrientation is the unit direction from the look-at point back to the eye; Point2Vector
    // depends on it being unit.
    NormalizeIfPossible(o);
    EyeOrientation = o;
    LookAt(EyePosition, LookAtPosition, ViewUpVector);
}

// The caller's vector comes back scaled. EyeOrientation keeps the unscaled direction, so it is
// unit only if the caller passed a unit vector. The angles are not updated, and a failed
// projection gets no fallback.
void KytCamera::SetCamera(double distance, WqVector3D& direction) {
    EyeOrientation = direction;
    direction *= distance;
    EyePosition = LookAtPosition + direction;
    WqVector3D up;
    if (ProjectUpAxis(EyeOrientation, up) && ZenithAngle > 180.0f) up = -up;
    ViewUpVector = up;
    LookAt(EyePosition, LookAtPosition, ViewUpVector);
}

// Maps a pixel into the plane through the look-at point, normal to the eye direction; `scale`
// world units span half the shorter window side. With 800x600 and scale 3, k = 0.01, and pixel
// (500, 100) gives s = -1 and u = 2.
WqVector3D KytCamera::Point2Vector(double scale, int x, int y, int width, int height) {
    // A window under two pixels would make hw or hh zero and divide by it.
    if (width < 2 || height < 2) return WqVector3D::zero;
    const int hw = width / 2, hh = height / 2;
    const double k = scale / (hw < hh ? hw : hh);
    // Orientation cross up points to the screen's left, which is why x is measured as hw - x.
    const WqVector3D side = EyeOrientation.Cross(ViewUpVector);
    // In doubles: a window point may be anywhere an int reaches.
    double s = k * (hw - static_cast<double>(x));
    const double sq = side.Length2();
    if (sq > DBL_EPSILON && std::sqrt(sq) > DBL_EPSILON) s /= std::sqrt(sq);
    const double u = k * (hh - static_cast<double>(y));
    return LookAtPosition + side * s + ViewUpVector * u;
}

WqVector3D KytCamera::Point2Vector(double scale, int x, int y, int width, int height,
                                   const WqVector3D& base) {
    // This still takes the plane through the look-at point; the lines after it move the point
    // along the eye direction onto the plane through `base`, exact only for a unit EyeOrientation.
    const WqVector3D p = KytCamera::Point2Vector(scale, x, y, width, height);
    const WqVector3D& o = EyeOrientation;
    const double f = o.Dot(LookAtPosition - base);
    return p - o * f;
}

// Uses the current GL matrices, not the stored vectors: the point takes base's window depth and is
// unprojected there. y is flipped because window rows grow downward and GL's grow upward.
WqVector3D KytCamera::Point2VectorP(int x, int y, const WqVector3D& base) {
    GLint viewport[4];
    GLdouble model[16], projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(base.x, base.y, base.z, model, projection, viewport, &wx, &wy, &wz);
    GLdouble ox = 0, oy = 0, oz = 0;
    gluUnProject(x, viewport[3] - static_cast<double>(y), wz, model, projection, viewport, &ox, &oy, &oz);
    return WqVector3D(ox, oy, oz);
}

WqVector3D KytCamera::Point2VectorP(int x, int y) { return Point2VectorP(x, y, LookAtPosition); }

// ---- KytSectCamera ---------------------------------------------------------------------------

KytSectCamera::KytSectCamera(KytLink* link) : KytCamera() { ChangeLink(link); }

// The base copies own no chain, so member-wise copies are right for the derived parts.
KytSectCamera::KytSectCamera(const KytSectCamera& other) = default;
KytSectCamera& KytSectCamera::operator=(const KytSectCamera& other) = default;

KytSectCamera::~KytSectCamera() = default;

// The eye direction is minus the part's local Z in world terms, so the eye sits on its -Z side.
void KytSectCamera::ChangeLink(KytLink* link) {
    SectionLink = link;
    // Without a part there is no plane: the previous orientation stays.
    if (!link) return;
    const KytMech& p = kyt_links::WorldPlacement(link);
    EyeOrientation = -p.mRot.Column(2);
    WqVector3D up;
    // When local Z lines up with the up axis, a fixed negative axis stands in for the up vector:
    // -X for Y up, -Y for Z up, -Z for X up.
    if (!ProjectUpAxis(EyeOrientation, up)) {
        switch (KYT_GetUpAxis()) {
        case 1:  up = WqVector3D(-1.0, 0.0, 0.0); break;
        case 2:  up = WqVector3D(0.0, -1.0, 0.0); break;
        default: up = WqVector3D(0.0, 0.0, -1.0); break;
        }
    }
    ViewUpVector = up;
}

// Moves the point along the eye direction onto the plane through the part's origin, taking
// EyeOrientation as unit. With o = (0, 0, -1), origin (0, 0, 5) and point (1, 2, 3): f = -2 and
// the result is (1, 2, 5).
WqVector3D KytSectCamera::OntoSectionPlane(const WqVector3D& point) const {
    if (!SectionLink) return point;
    const WqVector3D& o = EyeOrientation;
    const WqVector3D t = kyt_links::WorldPlacement(SectionLink).vPos;
    const double f = o.Dot(t) - o.Dot(point);
    return point + o * f;
}

void KytSectCamera::SetCamera(double distance) {
    // The look-at point is pulled onto the plane again on every call, so it follows the part as
    // the part moves. The eye goes only to gluLookAt; the stored EyePosition keeps its old value.
    LookAtPosition = OntoSectionPlane(LookAtPosition);
    const WqVector3D& o = EyeOrientation;
    const WqVector3D eye = LookAtPosition + o * distance;
    LookAt(eye, LookAtPosition, ViewUpVector);
}

WqVector3D KytSectCamera::Point2Vector(double scale, int x, int y, int width, int height) {
    // Normalised in place because both the base mapping and OntoSectionPlane scale by this vector.
    NormalizeIfPossible(EyeOrientation);
    return OntoSectionPlane(KytCamera::Point2Vector(scale, x, y, width, height));
}

// `base` is ignored: the result always lies on the section plane.
WqVector3D KytSectCamera::Point2Vector(double scale, int x, int y, int width, int height,
                                       const WqVector3D&) {
    return OntoSectionPlane(KytCamera::Point2Vector(scale, x, y, width, height));
}

// ---- KytTraceCamera --------------------------------------------------------------------------

KytTraceCamera::KytTraceCamera(KytLink* link, const WqVector3D& lookDirection,
                               const WqVector3D& offset, const WqVector3D& up, double distance)
    : KytCamera(), Link(link), Offset(offset), LookDirection(lookDirection), UpDirection(up),
      Distance(distance) {
    if (link) Name = kyt_links::LinkName(link);
    // Reported to callers through IsResetView.
    ResetView = true;
}

KytTraceCamera::KytTraceCamera(const KytTraceCamera& other) = default;
KytTraceCamera& KytTraceCamera::operator=(const KytTraceCamera& other) = default;

KytTraceCamera::~KytTraceCamera() = default;

// The argument is ignored; the stored Distance sets how far ahead the look-at point lies.
void KytTraceCamera::SetCamera(double) {
    // Without a part to ride on, the last eye stays where it was.
    if (!Link) {
        LookAt(EyePosition, LookAtPosition, ViewUpVector);
        return;
    }
    const KytMech& p = kyt_links::WorldPlacement(Link);
    EyePosition = p.GetAbsPos(Offset);
    WqVector3D o = p.mRot.Multi(LookDirection) * Distance;
    LookAtPosition = EyePosition + o;
    ViewUpVector = p.mRot.Multi(UpDirection);
    LookAt(EyePosition, LookAtPosition, ViewUpVector);
    // With Distance 0 the look-at point equals the eye, and o stays zero because it is too short
    // to normalise.
    NormalizeIfPossible(o);
    EyeOrientation = -o;
}

// w = 1 makes an OpenGL positional light, and negating EyeOrientation gives the direction the
// camera looks.
void KytTraceCamera::GetSpotParameter(float position[4], float direction[3]) const {
    position[0] = static_cast<float>(EyePosition.x);
    position[1] = static_cast<float>(EyePosition.y);
    position[2] = static_cast<float>(EyePosition.z);
    position[3] = 1.0f;
    direction[0] = static_cast<float>(-EyeOrientation.x);
    direction[1] = static_cast<float>(-EyeOrientation.y);
    direction[2] = static_cast<float>(-EyeOrientation.z);
}
