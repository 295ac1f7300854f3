// What picking keeps: the heap, counted whole, before and after 1,000 picks of a grid tree
// (each after its frame), before and after views made again on a new context once picked in,
// and before and after selection and feedback passes the host opens itself around the contents'
// drawing (glRenderMode, then GetContents()->Draw). The figures are the counters (KB a pick, KB
// a view made again, KB a pass), held to their targets in bench/targets.txt; the time of a frame
// alone is the reference. A review session (PickHeap.review) does all of it a round at a time
// with two view-area markers, the coordinate axes and a balloon shown: a frame, a host selection
// pass, a host feedback pass of the whole view, five picks and two annotation picks; its figure
// is KB a round over 10,000 rounds.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/soak/SoakMemory.h"
#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxAreaCRT.h"
#include "scene/annotation/AuxSysCoord.h"
#include "scene/view/KytLinkContents.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytScene.h"

namespace {

using namespace quor::wgl;
constexpr int kSize = 128;

class HeapStage {
public:
    HeapStage()
    {
        wnd_ = CreateStandInWindow(kSize, kSize);
        root_ = KytBuild::GridTree(model_, 5, 5, 16);
        scene_ = std::make_unique<KytScene>(root_, "heap");
        MakeAgain();
    }
    ~HeapStage()
    {
        scene_.reset();
        DestroyWindow(wnd_);
    }
    void MakeAgain()
    {
        scene_->Create(new KytOgl(wnd_, 32, 24), kSize, kSize);
        scene_->FitView(false);
    }
    void Draw()
    {
        scene_->Draw(true);
        glFinish();
    }
    void Pick(int i)
    {
        KytPickData out;
        benchmark::DoNotOptimize(scene_->Pick(kSize / 2 - 8 + i % 16, kSize / 2 - 8 + i / 16 % 16, &out, i % 2 == 1, true));
    }

    // A selection or feedback pass the host opens with GL's own call, the library drawing
    // into it.
    void HostPass(GLenum mode)
    {
        if (mode == GL_SELECT)
            glSelectBuffer(static_cast<GLsizei>(select_.size()), select_.data());
        else
            glFeedbackBuffer(static_cast<GLsizei>(feedback_.size()), GL_3D_COLOR, feedback_.data());
        glRenderMode(mode);
        glInitNames();
        glPushName(0);
        scene_->GetContents()->Draw(root_, 0);
        benchmark::DoNotOptimize(glRenderMode(GL_RENDER));
    }

private:
    HWND wnd_ = nullptr;
    KytModel model_;
    KytLink* root_ = nullptr;
    std::vector<GLuint> select_ = std::vector<GLuint>(1 << 14);
    std::vector<GLfloat> feedback_ = std::vector<GLfloat>(1 << 20);
    std::unique_ptr<KytScene> scene_;
};

double KbPer(std::size_t before, long count)
{
    return (static_cast<double>(soak::HeapInUse()) - static_cast<double>(before)) / 1024.0 /
           static_cast<double>(count);
}

void PickHeapRef(benchmark::State& state)
{
    HeapStage stage;
    for (int i = 0; i < 3; ++i)
        stage.Draw();
    const std::size_t before = soak::HeapInUse();
    for (auto _ : state)
        stage.Draw();
    state.counters["kbPerDraw"] = KbPer(before, static_cast<long>(state.iterations()));
}

void PickHeapPick(benchmark::State& state)
{
    HeapStage stage;
    int i = 0;
    for (; i < 3; ++i) {
        stage.Draw();
        stage.Pick(i);
    }
    const std::size_t before = soak::HeapInUse();
    for (auto _ : state) {
        stage.Draw();
        stage.Pick(i++);
    }
    state.counters["kbPerPick"] = KbPer(before, static_cast<long>(state.iterations()));
}

void PickHeapMadeAgain(benchmark::State& state)
{
    HeapStage stage;
    int i = 0;
    for (; i < 3; ++i) {
        stage.Draw();
        stage.Pick(i);
        stage.MakeAgain();
    }
    const std::size_t before = soak::HeapInUse();
    for (auto _ : state) {
        stage.Draw();
        stage.Pick(i++);
        stage.MakeAgain();
    }
    state.counters["kbPerView"] = KbPer(before, static_cast<long>(state.iterations()));
}

void PickHeapHostPass(benchmark::State& state)
{
    const GLenum mode = state.range(0) == 0 ? GL_SELECT : GL_FEEDBACK;
    HeapStage stage;
    for (int i = 0; i < 3; ++i) {
        stage.Draw();
        stage.HostPass(mode);
    }
    const std::size_t before = soak::HeapInUse();
    for (auto _ : state) {
        stage.Draw();
        stage.HostPass(mode);
    }
    state.counters["kbPerPass"] = KbPer(before, static_cast<long>(state.iterations()));
}

// A review session: the sample machine with two view-area markers, the axes and a balloon.
class ReviewStage {
public:
    ReviewStage()
    {
        wnd_ = CreateStandInWindow(kSize, kSize);
        root_ = KytBuild::SampleMachine(model_);
        scene_ = std::make_unique<KytScene>(root_, "review");
        scene_->Create(new KytOgl(wnd_, 32, 24), kSize, kSize);
        scene_->FitView(false);
        scene_->SetAuxState(true);
        KytLink* plate = KytBuild::FindByName(model_, "plate");
        for (int mode : {0, 1}) {
            auto* area = new AuxAreaCRT(90 + static_cast<unsigned>(mode), plate);
            const float p1[3] = {-40, -30, 12}, p2[3] = {40, 30, 12};
            area->SetPoints(p1, p2, true);
            area->ChangeMode(mode);
            area->ChangeAngleDepth(120, 110, 40);
            area->MakeDisp();
            scene_->AddAuxContents(area, AUX_STAGE_SECOND);
        }
        scene_->AddAuxContents(new AuxSysCoord(95), AUX_STAGE_SECOND);
        record_.ulKey = 1;
        record_.title = "Plate: deburr";
        record_.vAnchor = WqVector3D(50, -50, 10);
        record_.vBalloonOffset = WqVector3D(40, -60, 80);
        auto* balloon = new AuxAnnotate(12, plate);
        balloon->pData = &record_;
        scene_->AddAnnotation(balloon, AUX_STAGE_SECOND);
        scene_->FitView(false);
    }
    ~ReviewStage()
    {
        scene_.reset();
        DestroyWindow(wnd_);
    }
    void Round(int i)
    {
        // The stand-in window's DC records every GDI call (the balloon's text each frame): the
        // instrument's record, not the view's.
        quor::wgl::ClearCallLog(scene_->GetOgl()->GetHdc());
        scene_->Draw(true);
        glFinish();
        glSelectBuffer(static_cast<GLsizei>(select_.size()), select_.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(0);
        scene_->Draw(false);
        benchmark::DoNotOptimize(glRenderMode(GL_RENDER));
        glFeedbackBuffer(static_cast<GLsizei>(feedback_.size()), GL_3D_COLOR, feedback_.data());
        glRenderMode(GL_FEEDBACK);
        scene_->Draw(false);
        benchmark::DoNotOptimize(glRenderMode(GL_RENDER));
        for (int k = 0; k < 5; ++k) {
            KytPickData out;
            benchmark::DoNotOptimize(
                scene_->Pick(kSize / 2 - 10 + (i + 4 * k) % 20, kSize / 2 - 10 + (i + 7 * k) % 20, &out, k % 2 == 1, true));
        }
        for (int k = 0; k < 2; ++k)
            benchmark::DoNotOptimize(scene_->PickAnnotation(kSize / 2 + 10 * k, kSize / 2 - 10 * k));
    }

private:
    HWND wnd_ = nullptr;
    KytModel model_;
    KytLink* root_ = nullptr;
    KytAnnotateData record_;
    std::vector<GLuint> select_ = std::vector<GLuint>(1 << 16);
    std::vector<GLfloat> feedback_ = std::vector<GLfloat>(1 << 21);
    std::unique_ptr<KytScene> scene_;
};

void PickHeapReview(benchmark::State& state)
{
    ReviewStage stage;
    int i = 0;
    for (; i < 50; ++i)
        stage.Round(i);
    const std::size_t before = soak::HeapInUse();
    for (auto _ : state)
        stage.Round(i++);
    state.counters["kbPerRound"] = KbPer(before, static_cast<long>(state.iterations()));
}

}  // namespace

BENCHMARK(PickHeapReview)->Name("PickHeap.review")->Iterations(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PickHeapRef)->Name("PickHeap.ref")->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PickHeapPick)->Name("PickHeap.pick")->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PickHeapMadeAgain)->Name("PickHeap.madeagain")->Iterations(200)->Unit(benchmark::kMillisecond);
// 0: a selection pass, 1: a feedback pass.
BENCHMARK(PickHeapHostPass)->Name("PickHeap.hostpass")->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);
