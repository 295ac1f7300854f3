// The name labels of a model: texts of the world's name group kept over its sockets.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host/IRenderCamera.h"
#include "platform/host/IUpperText.h"
#include "world/core/Camera.h"
#include "world/core/IScene.h"
#include "world/core/IWorld.h"
#include "world/core/InterfaceTable.h"
#include "world/core/WorldSettings.h"
#include "world/mesh/ModelBase.h"

namespace quor::world {

void ModelBase::SetSocketLabel(const char* socketName, const char* labelName, int pixelOffset, IScene* scene) {
    const std::string label = labelName ? labelName : "";
    for (auto& entry : m_labels) {
        if (entry->labelName != label) continue;
        entry->socketName = socketName ? socketName : "";
        entry->pixelOffset = pixelOffset;
        entry->scene = scene;
        return;
    }
    auto entry = std::make_unique<NameLabelEntry>();
    entry->socketName = socketName ? socketName : "";
    entry->labelName = label;
    entry->pixelOffset = pixelOffset;
    entry->scene = scene;
    m_labels.push_back(std::move(entry));
}

void ModelBase::RemoveSocketLabel(const char* socketName) {
    const std::string socket = socketName ? socketName : "";
    for (auto it = m_labels.begin(); it != m_labels.end(); ++it) {
        if ((*it)->socketName != socket) continue;
        m_labels.erase(it);
        return;
    }
}

bool PlaceLabel(Camera* camera, const Vec3& point, int pixelOffset, float* out) {
    render::IRenderCamera* renderCamera = camera ? camera->GetRenderCamera() : nullptr;
    if (!renderCamera) return false;
    // The depth the text sorts and draws at: z / w through view and projection. Behind the
    // eye (w <= 0) there is no place on the screen.
    Vec4 viewPoint, clip;
    Vec4Transform(Vec4(point.x, point.y, point.z, 1.0f), camera->GetViewMatrix(), viewPoint);
    Matrix projection;
    std::memcpy(projection.m, renderCamera->GetProjectionMatrix(), sizeof projection.m);
    Vec4Transform(viewPoint, projection, clip);
    if (!(clip.w > 0.0f)) return false;
    float screen[2] = {0.0f, 0.0f};
    float projected = 0.0f;
    camera->WorldToScreen(point, screen, &projected);
    // Whole pixels, cut towards zero in floating point: a point just in front of the eye
    // projects far outside any integer range.
    out[0] = std::trunc(screen[0]);
    out[1] = std::trunc(screen[1] + float(pixelOffset));
    out[2] = clip.z / clip.w;
    return true;
}

void ModelBase::UpdateNameLabel() {
    if (m_labels.empty()) return;
    IScene* scene = Interfaces().world ? Interfaces().world->GetCurrentScene() : nullptr;
    if (!scene) return;
    // A label needs the active camera to be placed; without one it stays where it was.
    Camera* camera = scene->GetActiveCamera();
    if (!camera || !camera->GetRenderCamera()) return;
    for (const auto& entry : m_labels) {
        if (entry->scene != scene) continue;
        const int socket = FindSocket(entry->socketName.c_str());
        if (socket < 0) continue;
        render::IUpperText* text = FindNameText(entry->labelName.c_str());
        if (!text) continue;
        Matrix world;
        if (!GetSocketWorldMatrix(socket, world)) continue;
        float at[3];
        if (!PlaceLabel(camera, Vec3(world(3, 0), world(3, 1), world(3, 2)), entry->pixelOffset, at)) continue;
        text->SetPosition(at);
        if (text->IsVisible()) text->Show();
    }
}

}  // namespace quor::world
