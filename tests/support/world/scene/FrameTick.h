#pragma once
// A host object a 3D scene's frame drives (a tick object) that runs what the host handed it
// once, from the frame's update or from its drawing: a host changing the world from inside a
// frame.
#include <functional>
#include <utility>

#include "platform/host/ITickObject.h"

namespace quor::test {

class FrameTick final : public render::ITickObject {
public:
    void Release() override {}
    void SetOption(int, int) override {}
    void Update() override { Run(onUpdate); }
    void Render() override { Run(onRender); }
    void SetScene(void*) override {}
    void OnLostDevice() override {}
    void OnResetDevice() override {}

    std::function<void()> onUpdate;
    std::function<void()> onRender;

private:
    static void Run(std::function<void()>& what) {
        // Taken out first: what it does may end the scene that holds this tick.
        if (std::function<void()> now = std::exchange(what, nullptr)) now();
    }
};

}  // namespace quor::test
