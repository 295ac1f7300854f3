/*
 * Manages a camera that is bound to a render camera made by the host renderer in the interface
 * table and handed back to it in the destructor. Each transform invalidation pushes the inverse
 * world matrix to the renderer as the view. Projection, projection queries, projecting and
 * unprojecting points, and the frustum go through to the render camera; Camera itself keeps only
 * the projection kind and a copy of the frustum corners. The orbit helpers move the position
 * around a point ahead and then turn in place. CameraList owns the cameras and tracks which one is
 * active.
 */
#include "world/core/Camera.h"

#include <algorithm>

#include "platform/host/IRenderCamera.h"
#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"

namespace quor::world {

namespace {

render::IRenderer* Renderer() { return Interfaces().renderer; }

}  // namespace

// The render camera is created in the initializer list, so it exists before the body uses it. The
// default pose stands at z -100 looking along +z with +y up, with a 45 degree field of view,
// aspect 1.3333334, near 1 and far 10000.
Camera::Camera() : m_renderCamera(Renderer()->CreateRenderCamera()) {
    m_renderCamera->SetPerspective(45.0f, 1.3333334f, 1.0f, 10000.0f);
    SetPositionAndDirection(Vec3{0.0f, 0.0f, -100.0f}, Vec3{0.0f, 0.0f, 1.0f},
                            Vec3{0.0f, 1.0f, 0.0f});
    // The kind is set by hand because the body calls the render camera directly rather than
    // Camera::SetPerspective.
    m_projectionKind = kProjectionPerspective;
}

Camera::~Camera() {
    // The camera goes back through the renderer that Interfaces() holds now, which is the same one
    // the constructor asked.
    Renderer()->ReleaseRenderCamera(m_renderCamera);
    m_renderCamera = nullptr;
}

void Camera::InvalidateTransform() {
    // The base runs first so that GetInverseWorldMatrix already reflects the new pose when it is
    // sent as the view matrix.
    SpaceObject::InvalidateTransform();
    m_renderCamera->SetViewMatrix(GetInverseWorldMatrix().m);
    m_renderCamera->Refresh();
}

int Camera::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar) {
    // The renderer's result is returned unchanged, and the kind is recorded whatever that result
    // is.
    const int result = m_renderCamera->SetPerspective(fovDegrees, aspect, zNear, zFar);
    m_projectionKind = kProjectionPerspective;
    return result;
}

int Camera::SetOrthographic(float width, float height, float zNear, float zFar) {
    const int result = m_renderCamera->SetOrthographic(width, height, zNear, zFar);
    m_projectionKind = kProjectionOrthographic;
    return result;
}

// These accessors go straight to the render camera; Camera keeps none of these values.
void Camera::SetParam2(float value) { m_renderCamera->SetAspect(value); }
float Camera::GetParam3() { return m_renderCamera->GetAspect(); }
void Camera::SetParam4(float a, float b) { m_renderCamera->SetDepthRange(a, b); }
float Camera::GetParam5(float* zFar) { return m_renderCamera->GetNearPlane(zFar); }
void Camera::SetParam6(float value) { m_renderCamera->SetFieldOfView(value); }
float Camera::GetParam7() { return m_renderCamera->GetFieldOfView(); }
void Camera::GetParam8(const Vec3& scale) { m_renderCamera->SetViewScale(&scale.x); }
const float* Camera::GetParam9() { return m_renderCamera->GetProjectionMatrix(); }
void Camera::GetParam10(const Vec3& offset) { m_renderCamera->SetProjectionOffset(&offset.x); }
int Camera::GetParam11() { return m_renderCamera->GetViewportWidth(); }
int Camera::GetParam12() { return m_renderCamera->GetViewportHeight(); }
const float* Camera::GetParam13() { return m_renderCamera->GetProjectionMatrix(); }
int Camera::GetParam20() { return m_renderCamera->IsOrthographic(); }

void Camera::SetViewMatrix(const Matrix& view) {
    Matrix world = view;
    // The inverse of a view matrix is the camera's world pose, so a view that cannot be inverted
    // has no pose to adopt.
    const bool inverted = MatrixInverseFast(world);
    if (!inverted) {
        // A singular view has no camera pose: keep the one we have, and the renderer with it.
        LogWarning("Camera::SetViewMatrix: the view matrix cannot be inverted; ignored.");
        return;
    }
    // The renderer receives the view exactly as given, while the object takes the inverted copy as
    // its world matrix.
    m_renderCamera->SetViewMatrix(view.m);
    SetWorldMatrix(world);
}

Vec3& Camera::WorldToView(const Vec3& point, Vec3& out) {
    return TransformPoint(point, GetInverseWorldMatrix(), out);
}

Vec3& Camera::ViewToWorld(const Vec3& point, Vec3& out) {
    return TransformPoint(point, GetWorldMatrix(), out);
}

// The point is first taken into the camera's local (view) space. The renderer then fills screen
// and depth, and its result is returned.
int Camera::WorldToScreen(const Vec3& point, float* screen, float* depth) {
    Vec3 view;
    WorldToLocal(point, view);
    return m_renderCamera->Project(&view.x, screen, depth);
}

Ray& Camera::ScreenPointToRay(float x, Ray& out, float y) {
    Vec3 nearPoint;
    Vec3 farPoint;
    // Unproject gives the points on the near and far planes in view space, and both are carried
    // into world space in place.
    m_renderCamera->Unproject(x, &nearPoint.x, &farPoint.x, y);
    LocalToWorld(nearPoint, nearPoint);
    LocalToWorld(farPoint, farPoint);
    out.origin = nearPoint;
    // The direction is not normalized: its length is the distance from the near point to the far
    // point.
    out.direction = farPoint - nearPoint;
    return out;
}

// The 24 floats become 8 vectors. The array is overwritten on every call, so a pointer returned
// earlier sees the newest corners. The result is null when the renderer has no corners.
const Vec3* Camera::GetFrustumCorners() {
    const float* corners = m_renderCamera->GetFrustumCorners();
    if (!corners) return nullptr;
    for (Vec3& c : m_frustumCorners) {
        c = {corners[0], corners[1], corners[2]};
        corners += 3;
    }
    return m_frustumCorners;
}

void Camera::Orbit(const Vec3& axis, float angle, float distance) {
    Matrix turn;
    MatrixRotationAxis(turn, axis, angle);
    const Vec3 ahead = GetRotation()->Row(2) * distance;
    Vec3 turned;
    TransformPoint(ahead, turn, turned);
    // The point `distance` ahead stays where it is while the camera circles it.
    const Vec3 position = (*GetPosition() + ahead) - turned;
    SetPosition(position);
}

void Camera::OrbitPitch(float angle, float distance) {
    const Vec3 right = GetRotation()->Row(0);
    // Orbit reads the rotation before RotateLocalX changes it. The position is moved first, then
    // the camera turns by the same angle about its own axis.
    Orbit(right, angle, distance);
    RotateLocalX(angle);
}

void Camera::OrbitYaw(float angle, float distance) {
    // This works like OrbitPitch, but about row 1 of the rotation and followed by a turn about the
    // local Y axis.
    const Vec3 up = GetRotation()->Row(1);
    Orbit(up, angle, distance);
    RotateLocalY(angle);
}

// --- CameraList ----------------------------------------------------------------------------------

CameraList::~CameraList() { Clear(); }

Camera* CameraList::Create() {
    auto* camera = NewObject<Camera>();
    // When NewObject gives null, the list is left untouched.
    if (!camera) return nullptr;
    m_cameras.push_back(camera);
    return camera;
}

bool CameraList::SetActive(Camera* camera) {
    if (!camera) {
        return false;
    }
    // A camera that is already active answers true before the list is searched.
    if (camera == m_active) {
        return true;
    }
    // Only a camera this list owns can become active.
    if (std::find(m_cameras.begin(), m_cameras.end(), camera) == m_cameras.end()) {
        return false;
    }
    m_active = camera;
    return true;
}

void CameraList::Remove(Camera* camera) {
    // The search comes first. Null can never be found, because Create never appends null.
    auto it = std::find(m_cameras.begin(), m_cameras.end(), camera);
    if (!camera || it == m_cameras.end()) {
        return;
    }
    m_cameras.erase(it);
    delete camera;
    // The comparison only looks at the pointer value. The camera that takes over is the last one
    // still listed.
    if (m_active == camera) {
        m_active = m_cameras.empty() ? nullptr : m_cameras.back();
    }
}

void CameraList::Clear() {
    for (Camera* camera : m_cameras) {
        delete camera;
    }
    m_cameras.clear();
    // Every camera has already been deleted, so the active pointer is cleared with them.
    m_active = nullptr;
}

void CameraList::ClearChangedFlags() {
    for (Camera* camera : m_cameras) camera->ClearTransformChanged();
}

}  // namespace quor::world
