#pragma once
// A scene without a context that looks through a viewport the test shapes: what an overlay
// bound to a scene reads, without a window.

#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"

namespace scene_test {

template <class View>
class ViewScene : public KytScene {
public:
    // The scene owns `view` from here on.
    explicit ViewScene(View* view)
    {
        delete m_pViewPort;
        m_pViewPort = view;
    }
    View& GetView() { return *static_cast<View*>(m_pViewPort); }
};

} // namespace scene_test
