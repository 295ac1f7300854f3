/*
 * Records how the part-tree contents walk a scene, and drives such a scene for pixel tests. Each
 * WalkRecorder override appends its slot name and link to `log` and captures any GL state it
 * checks, then calls the base class, so the drawing itself is unchanged. PartTreeFixture builds a
 * ContentsScene on a root, draws frames and reads pixels back.
 */
#include "tests/support/scene/PartTreeFixture.h"

#include "platform/kernel/KytEnv.h"
#include "scene/view/KytViewPort.h"

namespace scene_test {

void WalkRecorder::DrawLinkActive(KytLink* link, bool single)
{
    log.push_back("active:" + link->name);
    KytLinkContents::DrawLinkActive(link, single);
}

void WalkRecorder::DrawLinkHuman(KytLink* link, bool single)
{
    log.push_back("human:" + link->name);
    KytLinkContents::DrawLinkHuman(link, single);
}

bool WalkRecorder::DrawSingleLink(KytLink* link)
{
    // The alpha-pass state is recorded before the base class draws, so it shows what the pass set
    // up, not what the link does.
    log.push_back("link:" + link->name + (bAlphaPass ? "+alpha" : ""));
    if (bAlphaPass)
        alphaState.push_back(glIsEnabled(GL_BLEND) && !glIsEnabled(GL_DEPTH_TEST));
    return KytLinkContents::DrawSingleLink(link);
}

void WalkRecorder::DrawShape(const KytLink* link)
{
    log.push_back("shape:" + link->name);
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    // The state is read before the base call: whether blending and depth writes are on as the
    // shape starts.
    shapeState.emplace_back(glIsEnabled(GL_BLEND) == GL_TRUE, depthWrites == GL_TRUE);
    KytLinkContents::DrawShape(link);
}

void WalkRecorder::DrawShapeHuman(const KytLink* link)
{
    log.push_back("shapehuman:" + link->name);
    KytLinkContents::DrawShapeHuman(link);
}

void WalkRecorder::DrawSingleBox(const KytLink* link) const
{
    log.push_back("box:" + link->name);
    KytLinkContents::DrawSingleBox(link);
}

void WalkRecorder::DrawSingleWireBox(const KytLink* link) const
{
    log.push_back("wirebox:" + link->name);
    KytLinkContents::DrawSingleWireBox(link);
}

void PartTreeFixture::TearDown()
{
    // The scene is reset first, so it is torn down while the colour table and scene statics are
    // still in place.
    scene.reset();
    KytColor::SetTable({});
    SceneFixture::TearDown();
}

void PartTreeFixture::Open(KytLink* root, int w, int h, std::function<KytLinkContents*()> make)
{
    width = w;
    height = h;
    scene = std::make_unique<ContentsScene>(root, "PartTree");
    scene->make = std::move(make);
    // An ASSERT inside a helper only returns from Open, which leaves the scene unfitted while the
    // calling test keeps running.
    ASSERT_TRUE(scene->Create(NewOgl(w, h), w, h));
    scene->FitView(false);
}

KytLink* PartTreeFixture::OpenSampleMachine(int w, int h)
{
    // Z up and manipulator mode 0 are set before the machine is built. The view is refitted after
    // the turn because Open fitted the unturned view.
    KytEnv::nUpAxis = 2;
    KytEnv::nManipMode = 0;
    KytLink* root = KytBuild::SampleMachine(model);
    Open(root, w, h);
    scene->ChangeViewPoint(35.0f, 60.0f, false);
    scene->FitView(false);
    scene->SetAuxState(true);
    return root;
}

void PartTreeFixture::Frame()
{
    scene->Draw(false);
    // glFinish makes sure the frame is complete before Px reads pixels.
    glFinish();
}

std::array<float, 3> PartTreeFixture::Px(int x, int y) const
{
    float rgb[3] = {0, 0, 0};
    // Reads floats, so each channel is 0 to 1 rather than the 0-255 of overlaytest::ReadPixel.
    glReadPixels(x, y, 1, 1, GL_RGB, GL_FLOAT, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

void PartTreeFixture::SetType(DRAWTYPE type, KytLink* a, KytLink* b)
{
    scene->ChangeDrawType(type, a, b, false);
}

KytLink* PartTreeFixture::Box(const char* name, KytLink* parent, WqVector3D pos, double w,
                              uint16_t color)
{
    return KytBuild::AddBox(model, name, parent, pos, w, w, w, color);
}

}  // namespace scene_test
