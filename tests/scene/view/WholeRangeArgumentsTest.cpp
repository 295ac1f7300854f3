// Members of a view given values anywhere in the range their types allow, as a host passes on
// whatever its mouse, its dialogs or its files hand it: the type's limits, magnitudes far from
// any model's, angles past a turn. Each call leaves a view that still draws, with a camera at
// finite places (and, under the sanitizers, no arithmetic that overflows on the way).
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytSingleScene.h"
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
        {"Panning(0, INT_MIN)", [](KytScene& v) { v.Panning(0, INT_MIN, false); }},
        {"SlideViewPoint(INT_MAX, INT_MIN)", [](KytScene& v) { v.SlideViewPoint(INT_MAX, INT_MIN, false); }},
        // A rubber band from a corner of the window to the far end of the int range.
        {"AreaZoom(0, 0, INT_MIN, INT_MIN)", [](KytScene& v) { v.AreaZoom(0, 0, INT_MIN, INT_MIN); }},
        {"AreaZoom(INT_MAX, INT_MAX, INT_MIN, INT_MIN)", [](KytScene& v) { v.AreaZoom(INT_MAX, INT_MAX, INT_MIN, INT_MIN); }},
        // A click far outside the window.
        {"Pick(0, INT_MIN)",
         [](KytScene& v) {
             KytPickData pick;
             v.Pick(0, INT_MIN, &pick, true, true);
         }},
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
    KytLink* root = OpenSampleMachine();
    // Each view kind, each in both projections.
    std::vector<std::unique_ptr<KytScene>> kinds;
    kinds.push_back(std::make_unique<KytSectionScene>(root, "section"));
    kinds.push_back(std::make_unique<KytSingleScene>(root, "single"));
    std::vector<KytScene*> views = {scene.get()};
    for (auto& view : kinds) {
        ASSERT_TRUE(view->Create(NewOgl(width, height), width, height));
        views.push_back(view.get());
    }
    for (KytScene* view : views)
        for (ProjectType type : {PROJECT_PARALLEL, PROJECT_PERSPECTIVE})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(typeid(*view).name()) + (type == PROJECT_PARALLEL ? " parallel " : " perspective ") + c.name);
                view->ChangeViewPoint(35.0f, 60.0f, false);
                view->ChangeViewType(type);
                view->FitView(false);
                c.call(*view);
                view->Draw(false);
                const KytCamera* camera = view->GetActiveCamera();
                ASSERT_NE(camera, nullptr);
                EXPECT_TRUE(Finite(camera->GetLookAtPosition()));
                EXPECT_TRUE(Finite(camera->GetEyePosition()));
            }
}

}  // namespace
}  // namespace scene_test
