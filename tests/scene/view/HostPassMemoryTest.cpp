// A print, a vector export or a host's own hit test opens a selection or feedback pass around a
// view's whole drawing (glRenderMode, then Draw), between the view's frames: whatever overlays
// and annotations the view shows, and whatever the feedback type, the heap (counted whole)
// keeps nothing from one pass to the next. A session as users run it (every overlay at once,
// view moves that take markers out of the window, clip planes, a section view beside) keeps
// neither heap nor resident memory, and no vertex of a pass goes to GL between glBegin and glEnd.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/soak/SoakMemory.h"
#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytRecords.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxCOM.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionScene.h"
#include "tests/support/scene/GlResources.h"
#include "tests/support/scene/GalleryView.h"
#include "tests/support/scene/PartTreeFixture.h"
#include "tests/support/scene/SceneRecorders.h"

#if defined(SOAK_ASAN)
#include <sanitizer/allocator_interface.h>
#endif

namespace scene_test {
namespace {

// Every row of the overlay gallery alone; "parts" is the part tree alone (with the camera
// glyphs the machine's camera links draw), "all" every row at once.
std::vector<std::string> Kinds()
{
    std::vector<std::string> kinds = OverlayGallery::Names();
    kinds.insert(kinds.begin(), "parts");
    kinds.push_back("all");
    return kinds;
}

// The library draws a pass three ways (KytSelectGl::Begin): selection, feedback of positions
// alone (GL_2D, GL_3D) and feedback that reports colours (the three colour types); one type of
// each, the widest, stands for its way.
const GLenum kPasses[] = {GL_SELECT, GL_3D, GL_4D_COLOR_TEXTURE};

class HostPassMemory : public GalleryView, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        GalleryView::SetUp();
        const std::string kind = GetParam();
        OpenGallery(64, 64, [&](const OverlayGallery::Row& row) { return kind == "all" || kind == row.what; });
    }
    // The host's own pass over the view's drawing, a frame before every fourth: the frames'
    // vertices move GL to new vertex storage, which shows storage a pass would keep.
    void Pass(GLenum type)
    {
        if (++passes % 4 == 0)
            Frame();
        // The stand-in DC records every GDI call the view's texts make, and the fixture's
        // window every swap: records of the test's instruments, not memory the view keeps.
        quor::wgl::ClearCallLog(scene->GetOgl()->GetHdc());
        ClearLog();
        scene_test::OpenPass(type, select, feedback);
        const long begins = BeginsInPasses();
        scene->Draw(false);
        beginsInPasses += BeginsInPasses() - begins;
        EXPECT_GE(glRenderMode(GL_RENDER), 0) << "the buffer overflowed";
    }

    int passes = 0;
    long beginsInPasses = 0;
    std::vector<GLuint> select = std::vector<GLuint>(1 << 16);
    std::vector<GLfloat> feedback = std::vector<GLfloat>(1 << 21);
};

TEST_P(HostPassMemory, KeepsNothingFromOnePassToTheNext)
{
    Frame();
    for (GLenum type : kPasses) {
        // The first passes fill what GL keeps for a context and a pass.
        for (int i = 0; i < 12; ++i)
            Pass(type);
        // 96 passes measured in two halves: a pass that keeps memory grows the heap in both,
        // while a block GL or the allocator takes once, late, shows in one half only. A pass
        // that sends its vertices through glBegin leaves GL's vertex storage of a dozen frames
        // behind in each half, and is counted too.
        constexpr int kPassesMeasured = 48;
        double least = 0.0;
        for (int half = 0; half < 2; ++half) {
            const std::size_t before = soak::HeapInUse();
            for (int i = 0; i < kPassesMeasured; ++i)
                Pass(type);
            const double kb = (static_cast<double>(soak::HeapInUse()) - static_cast<double>(before)) / 1024.0;
            least = half == 0 ? kb : std::min(least, kb);
        }
        EXPECT_LE(least / kPassesMeasured, 1.0)
            << (type == GL_SELECT ? "selection" : "feedback type 0x") << std::hex << (type == GL_SELECT ? 0u : type)
            << std::dec << ": " << least << " KB over " << kPassesMeasured << " passes, the lesser half";
    }
    EXPECT_EQ(beginsInPasses, 0) << "glBegin calls inside the passes";
}

// The resident size once the allocator has given back what it holds free (and, sanitized, what
// its quarantine holds back from reuse): what stays is what the program keeps.
long SettledResidentKb()
{
#if defined(SOAK_ASAN)
    __sanitizer_purge_allocator();
#else
    malloc_trim(0);
#endif
    return soak::ResidentKb();
}

// The session asks every feedback type: its cycles of moves, clip planes and passes come back
// together every 216 steps, and a resident size measured over less does not settle.
const GLenum kSessionPasses[] = {GL_SELECT, GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE,
                                 GL_4D_COLOR_TEXTURE};

class HostSession : public GalleryView {
protected:
    void SetUp() override
    {
        GalleryView::SetUp();
        OpenGallery(64, 64);
        clip = KytBuild::FindByName(model, "clip");
        cut = model.AddLink("cut", root, KYT_LINK_DATUM);
        cut->mech.vPos = WqVector3D(10, -8, 20);
        cut->mech.mRot.MakeRotMatrix(0.6, 0.8, 0);
        cut->referMech = cut->mech;
        section = std::make_unique<KytSectionScene>(root, "section");
        ASSERT_TRUE(section->Create(NewOgl(64, 64), 64, 64));
        section->FitView(false);
        section->SetSectionLink(clip, false);
    }
    void TearDown() override
    {
        section.reset();
        GalleryView::TearDown();
    }
    // One step of the session: a view move now and then (the markers partly out of the window,
    // zoomed in and out, turned, fitted again), the clip planes changed, a frame of the view,
    // and the host's pass of one type over the main view or the section view.
    void Step()
    {
        const int n = step++;
        if (n % 12 == 0) {
            switch (n / 12 % 6) {
            case 0: scene->SlideViewPoint(22, 9, false); break;
            case 1: scene->Zoom(1.7f, false); break;
            case 2: scene->SlideViewPoint(-30, -14, false); break;
            case 3: scene->ChangeViewPoint(35.0f + 20.0f * static_cast<float>(n / 72 % 5), 60.0f, false); break;
            case 4: scene->Zoom(1.0f / 1.7f, false); break;
            case 5: scene->FitView(false); break;
            }
        }
        if (n % 36 == 0) {
            switch (n / 36 % 3) {
            case 0: scene->ClearClipPlanes(false); break;
            case 1: scene->AddClipPlane(clip, false); break;
            case 2: scene->AddClipPlane(cut, false); break;
            }
        }
        KytScene& view = n % 5 == 4 ? static_cast<KytScene&>(*section) : *scene;
        if (n % 2 == 0) {
            view.Draw(false);
            glFinish();
        }
        // The stand-in DC records every GDI call the view's texts make, and the fixture's
        // window every swap: records of the test's instruments, not memory the view keeps.
        quor::wgl::ClearCallLog(view.GetOgl()->GetHdc());
        ClearLog();
        // The pass is opened on the context the view draws with.
        view.GetOgl()->MakeCurrentFource();
        const GLenum type = kSessionPasses[n % 6];
        scene_test::OpenPass(type, select, feedback);
        const long begins = BeginsInPasses();
        view.Draw(false);
        beginsInPasses += BeginsInPasses() - begins;
        EXPECT_GE(glRenderMode(GL_RENDER), 0) << "the buffer overflowed";
    }

    KytLink* clip = nullptr;
    KytLink* cut = nullptr;
    int step = 0;
    long beginsInPasses = 0;
    std::unique_ptr<KytSectionScene> section;
    std::vector<GLuint> select = std::vector<GLuint>(1 << 16);
    std::vector<GLfloat> feedback = std::vector<GLfloat>(1 << 21);
};

TEST_F(HostSession, KeepsNoMemoryAndSendsNoBlockThroughBeginEnd)
{
    // The first round of every move, plane and pass fills what GL keeps for a context and a pass.
    constexpr int kRound = 216;
    for (int i = 0; i < kRound; ++i)
        Step();
    // 1,080 passes measured whole for the heap, and in two halves for the resident size: a
    // pass that keeps memory grows both halves, while a page the allocator or the sanitizer's
    // own records map once, late, shows in one half only.
    constexpr int kHalf = 540;
    const std::size_t heapBefore = soak::HeapInUse();
    double residentKb = 0.0;
    for (int half = 0; half < 2; ++half) {
        const long residentBefore = SettledResidentKb();
        for (int i = 0; i < kHalf; ++i)
            Step();
        const double kb = static_cast<double>(SettledResidentKb() - residentBefore);
        residentKb = half == 0 ? kb : std::min(residentKb, kb);
    }
    const double heapKb = (static_cast<double>(soak::HeapInUse()) - static_cast<double>(heapBefore)) / 1024.0;
    EXPECT_LE(heapKb / (2 * kHalf), 1.0) << heapKb << " KB of heap over " << 2 * kHalf << " passes";
    EXPECT_LE(residentKb / kHalf, 1.0) << residentKb << " KB resident over " << kHalf << " passes, the lesser half";
    EXPECT_EQ(beginsInPasses, 0) << "glBegin calls inside the passes";
}

INSTANTIATE_TEST_SUITE_P(Overlays, HostPassMemory, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

}  // namespace
}  // namespace scene_test
