// Members of a view given values anywhere in the range their types allow, as a host passes on
// whatever its mouse, its dialogs or its files hand it: the type's limits, magnitudes far from
// any model's, angles past a turn. Each call leaves a view that still draws, with a camera at
// finite places (and, under the sanitizers, no arithmetic that overflows on the way).
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace scene_test {
namespace {

struct Case {
    const char* name;
    std::function<void(KytScene&)> call;
};

bool Finite(const WqVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class WholeRangeArguments : public PartTreeFixture {};

TEST_F(WholeRangeArguments, EachCallLeavesAViewThatDrawsWithAFiniteCamera)
{
    const std::vector<Case> cases = {
        // A drag from one end of the int range to the other.
        {"Panning(INT_MAX, 0, -360, 0)", [](KytScene& v) { v.Panning(INT_MAX, 0, -360, 0, false); }},
        {"Panning(INT_MIN, INT_MIN, INT_MAX, INT_MAX)",
         [](KytScene& v) { v.Panning(INT_MIN, INT_MIN, INT_MAX, INT_MAX, false); }},
        // A rubber band from a corner of the window to the far end of the int range.
        {"AreaZoom(0, 0, INT_MIN, INT_MIN)", [](KytScene& v) { v.AreaZoom(0, 0, INT_MIN, INT_MIN); }},
        {"AreaZoom(INT_MAX, INT_MAX, INT_MIN, INT_MIN)", [](KytScene& v) { v.AreaZoom(INT_MAX, INT_MAX, INT_MIN, INT_MIN); }},
        // A pick region about a point far outside the window, as a host sets one up itself.
        {"MakePickMatrix(0, INT_MIN)",
         [](KytScene& v) {
             GLuint names[64];
             v.GetOgl()->MakePickMatrix(0, INT_MIN, names, 3.0, 3.0, 64);
             glRenderMode(GL_RENDER);
             GLdouble projection[16];
             glGetDoublev(GL_PROJECTION_MATRIX, projection);
             for (double e : projection)
                 EXPECT_TRUE(std::isfinite(e));
             glPopMatrix();
             glMatrixMode(GL_MODELVIEW);
         }},
    };
    OpenSampleMachine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->ChangeViewType(PROJECT_PARALLEL);
        scene->ChangeViewPoint(35.0f, 60.0f, false);
        scene->FitView(false);
        c.call(*scene);
        Frame();
        const KytCamera* camera = scene->GetActiveCamera();
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(Finite(camera->GetLookAtPosition()));
        EXPECT_TRUE(Finite(camera->GetEyePosition()));
    }
}

}  // namespace
}  // namespace scene_test
