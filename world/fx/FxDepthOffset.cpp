/*
 * Works out a depth bias for an effect node: UpdateDepthOffset finds the active camera of the
 * scene holding the node's root, reads its near and far planes and projection mode, takes the
 * node's view depth, and hands DepthOffset's result for the "RoundRadius" to the node's depth-bias
 * object.
 */
#include <cmath>

#include "platform/host/IRenderer.h"
#include "world/core/Camera.h"
#include "world/core/IScene.h"
#include "world/fx/FxBase.h"

namespace quor::world {

// With no root set yet, the node's own scene is asked instead.
Camera* FxBase::ActiveFxCamera() const {
    const FxBase* root = m_root ? m_root : this;
    auto* scene = dynamic_cast<IScene*>(const_cast<FxBase*>(root)->GetScene());
    return scene ? scene->GetActiveCamera() : nullptr;
}

float FxBase::DepthOffset(bool orthographic, float zNear, float zFar, float z, float radius) {
    const float range = zFar - zNear;
    if (range == 0.0f) return 0.0f;
    float offset = 0.0f;
    if (orthographic) {
        offset = -radius / range;
    } else {
        const float closer = z - radius;
        if (z == 0.0f || closer == 0.0f) return 0.0f;
        auto depth = [&](float d) { return zFar * (d - zNear) / (d * range); };
        // With near 1, far 101, z 10 and radius 1: depth(9) = 101·8/900 ≈ 0.8978 and depth(10) =
        // 101·9/1000 = 0.909, so the offset is about -0.0112.
        offset = depth(closer) - depth(z);
    }
    return std::isfinite(offset) ? offset : 0.0f;
}

void FxBase::UpdateDepthOffset() {
    if (!m_depthOffsetObject) return;
    Camera* camera = ActiveFxCamera();
    if (!camera) return;
    float zFar = 0.0f;
    const float zNear = camera->GetParam5(&zFar);
    const bool orthographic = camera->GetParam20() != 0;
    float z = 0.0f;
    // The orthographic formula ignores z, so it stays 0 there.
    if (!orthographic) {
        Vec3 world;
        GetWorldPosition(world);
        Vec3 view;
        camera->WorldToView(world, view);
        z = view.z;
    }
    m_depthOffsetObject->SetDepthBias(DepthOffset(orthographic, zNear, zFar, z, m_depthOffset));
}

}  // namespace quor::world
