// A view redrawn all day over every overlay and annotation kind: the window system its host
// links keeps no record of the texts, lines and swaps the frames ask of it, unless a test turns
// its call log on; a test that does reads what the frames asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "bench/soak/SoakMemory.h"
#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxCOM.h"
#include "scene/view/KytOgl.h"
#include "tests/support/scene/GalleryView.h"
#include "tests/support/scene/PartTreeFixture.h"
#include "tests/support/scene/SceneRecorders.h"

namespace scene_test {
namespace {

class ViewCallLog : public GalleryView {
protected:
    void SetUp() override
    {
        GalleryView::SetUp();
        OpenGallery(32, 32);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            Frame();
            // The fixture's own window records its swaps: the test's instrument, not the view's.
            ClearLog();
        }
    }
    static std::size_t Bytes(const std::vector<std::string>& log)
    {
        std::size_t n = 0;
        for (const std::string& line : log)
            n += line.size();
        return n;
    }
};

TEST_F(ViewCallLog, FramesKeepNoRecordUnlessATestTurnsItOn)
{
    quor::wgl::HDC dc = scene->GetOgl()->GetHdc();
    Frames(5);
    // Measured in two halves: a record that grows does in both, while a block taken once,
    // late, shows in one only.
    constexpr int kFrames = 15;
    double least = 0.0;
    for (int half = 0; half < 2; ++half) {
        const std::size_t before = soak::HeapInUse();
        Frames(kFrames);
        const double bytes = static_cast<double>(soak::HeapInUse()) - static_cast<double>(before);
        least = half == 0 ? bytes : std::min(least, bytes);
    }
    EXPECT_LE(least / kFrames, 64.0) << "bytes kept a frame";
    EXPECT_EQ(Bytes(quor::wgl::CallLog(dc)), 0u);

    // Turned on, the log holds what one frame asked: the texts and the swap.
    EXPECT_FALSE(quor::wgl::LogCalls(true));
    Frame();
    const std::vector<std::string> frame = quor::wgl::CallLog(dc);
    const auto starts = [&](const char* prefix) {
        return std::count_if(frame.begin(), frame.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_GT(starts("TextOutA("), 0);
    EXPECT_GT(starts("SwapBuffers"), 0);
    quor::wgl::ClearCallLog(dc);
    EXPECT_TRUE(quor::wgl::CallLog(dc).empty());
    // And off again, frames add nothing.
    EXPECT_TRUE(quor::wgl::LogCalls(false));
    Frames(3);
    EXPECT_TRUE(quor::wgl::CallLog(dc).empty());
}

}  // namespace
}  // namespace scene_test
