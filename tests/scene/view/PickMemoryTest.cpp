// A review application picks all day: the heap, counted whole (blocks the allocator maps on
// their own included), does not grow with the picks of a view, nor with a picked view made
// again on a new context, nor with overlay glyphs drawn with quadrics picked beside the parts,
// nor with selection and feedback passes the host opens itself around the library's drawing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/soak/SoakMemory.h"
#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxJoint.h"
#include "scene/view/KytLinkContents.h"
#include "scene/view/KytOglMem.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"

namespace {

constexpr int kSize = 64;

struct Case {
    std::string name;
    std::function<KytLink*(KytModel&)> build;
    bool overlays;    // joint glyphs (disks and cylinders) picked beside the parts
    bool madeAgain;   // the picked view is made again on a new context every round
    double maxKbPerRound;
    // GL_SELECT or GL_FEEDBACK: the host's own pass draws the part tree through the contents
    // object in place of the view's picks; GL_RENDER for none.
    GLenum hostPass = GL_RENDER;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PickMemory : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ResetStandIn();
        KytOgl::ResetHwnd();
        root = GetParam().build(model);
        wnd = CreateStandInWindow(kSize, kSize, nullptr, "view");
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = kSize;
        info.bmiHeader.biHeight = kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        previous = SelectObject(dc, bitmap);
        scenes = std::make_unique<KytScenes>(root, new KytScene(root, "MainView"));
        scene = scenes->GetTopScene(false);
        scenes->SetLight(scene);
        ASSERT_TRUE(scene->Create(new KytOglMem(wnd, dc, 24, 24), kSize, kSize));
        scene->FitView(false);
        if (GetParam().overlays) {
            auto* joint = new AuxJoint(101);
            joint->Push(root, true);
            scene->AddAuxContents(joint, AUX_STAGE_FIRST);
        }
    }
    void TearDown() override
    {
        scenes.reset();
        if (previous)
            SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
        DestroyWindow(wnd);
        KytOgl::ResetHwnd();
        ResetStandIn();
    }
    // A frame, then picks over the view's middle, as a user clicks about a part.
    void Round()
    {
        if (GetParam().madeAgain) {
            ASSERT_TRUE(scene->Create(new KytOglMem(wnd, dc, 24, 24), kSize, kSize));
        }
        scenes->Draw(true);
        if (GetParam().hostPass != GL_RENDER) {
            HostPass();
            return;
        }
        for (int i = 0; i < 4; ++i) {
            KytPickData out;
            scene->Pick(kSize / 2 - 6 + 4 * i, kSize / 2 - 2 + i, &out, i % 2 == 1, GetParam().overlays);
        }
    }

    // As a host that runs its own selection or feedback: the pass opened with GL's own call,
    // the library's contents drawn into it.
    void HostPass()
    {
        if (GetParam().hostPass == GL_SELECT)
            glSelectBuffer(static_cast<GLsizei>(select.size()), select.data());
        else
            glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
        glRenderMode(GetParam().hostPass);
        glInitNames();
        glPushName(0);
        scene->GetContents()->Draw(root, 0);
        const GLint written = glRenderMode(GL_RENDER);
        EXPECT_GT(written, 0) << "the pass saw the parts";
    }

    KytModel model;
    KytLink* root = nullptr;
    std::vector<GLuint> select = std::vector<GLuint>(1 << 14);
    std::vector<GLfloat> feedback = std::vector<GLfloat>(1 << 20);
    HWND wnd = nullptr;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    std::unique_ptr<KytScenes> scenes;
    KytScene* scene = nullptr;
};

TEST_P(PickMemory, TheHeapDoesNotGrowOverRounds)
{
    // The first rounds fill the caches GL keeps for a context and a pass; after them every
    // round must give back what it took.
    for (int i = 0; i < 3; ++i)
        Round();
    // A context made again costs a shader compile: fewer rounds of those.
    const int kRounds = GetParam().madeAgain ? 6 : 16;
    const std::size_t before = soak::HeapInUse();
    for (int i = 0; i < kRounds; ++i)
        Round();
    const double grownKb = (static_cast<double>(soak::HeapInUse()) - static_cast<double>(before)) / 1024.0;
    EXPECT_LE(grownKb / kRounds, GetParam().maxKbPerRound) << grownKb << " KB over " << kRounds << " rounds";
}

INSTANTIATE_TEST_SUITE_P(
    Views, PickMemory,
    ::testing::Values(
        Case{"SampleMachine", [](KytModel& m) { return KytBuild::SampleMachine(m); }, false, false, 1.0},
        Case{"GridTree", [](KytModel& m) { return KytBuild::GridTree(m, 5, 5, 16); }, false, false, 1.0},
        Case{"Overlays", [](KytModel& m) { return KytBuild::SampleMachine(m); }, true, false, 1.0},
        Case{"MadeAgain", [](KytModel& m) { return KytBuild::SampleMachine(m); }, false, true, 16.0},
        Case{"HostSelectPass", [](KytModel& m) { return KytBuild::SampleMachine(m); }, false, false, 1.0,
             GL_SELECT},
        Case{"HostFeedbackPass", [](KytModel& m) { return KytBuild::SampleMachine(m); }, false, false, 1.0,
             GL_FEEDBACK}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
