// A host records frames from a memory view. When the view loses its context mid-recording (the
// host destroys the view, deletes the bitmap's device context, or takes the bitmap out of it),
// every frame it asks for afterwards is reported as a failed write is reported in its mode; and
// a frame the host writes after another view drew goes out from the view's own bitmap.

#include "scene/view/KytOglMem.h"
#include "scene/view/KytScene.h"

#include "platform/avifile/RecordingAviStream.h"
#include "platform/kernel/KytEnv.h"
#include "platform/wgl/Wgl.h"
#include "tests/support/scene/SceneFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

namespace fs = std::filesystem;
namespace wgl = quor::wgl;
using quor::avi::RecordingAviStream;

constexpr int kSize = 16;

std::string OutPath(const std::string& leaf)
{
    const fs::path dir = fs::path(QUOR_BINARY_DIR) / "test_out" / "lost_view";
    fs::create_directories(dir);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path p = dir / (std::string(info->test_suite_name()) + "_" + info->name() + "_" + leaf);
    fs::remove(p);
    return p.string();
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A window, a memory device context holding a 24-bit bitmap, and a view drawing into it whose
// frames clear to `back`.
struct MemView {
    wgl::HWND wnd = nullptr;
    wgl::HDC dc = nullptr;
    wgl::HBITMAP bitmap = nullptr;
    wgl::HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    wgl::BITMAPINFO info{};
    KytOglMem* ogl = nullptr;  // the scene's
    std::unique_ptr<KytScene> scene;

    explicit MemView(const float back[3])
    {
        wnd = wgl::CreateStandInWindow(kSize, kSize);
        dc = wgl::CreateCompatibleDC(nullptr);
        wgl::BITMAPINFOHEADER& h = info.bmiHeader;
        h.biSize = 40;
        h.biWidth = kSize;
        h.biHeight = kSize;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = wgl::BI_RGB;
        h.biSizeImage = ImageSize();
        bitmap = wgl::CreateDIBSection(dc, &info, wgl::DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = wgl::SelectObject(dc, bitmap);
        std::memcpy(KytScene::afBackColor, back, 3 * sizeof(float));
        ogl = new KytOglMem(wnd, dc, 24, 24);
        scene = std::make_unique<KytScene>(nullptr, "memory view");
        created = scene->Create(ogl, kSize, kSize);
    }
    static unsigned long ImageSize() { return ((kSize * 24 + 31) / 32) * 4 * kSize; }
    // Red of the bitmap's first pixel.
    int Red() const { return static_cast<const uint8_t*>(bits)[2]; }
    std::vector<uint8_t> Pixels() const
    {
        const auto* p = static_cast<const uint8_t*>(bits);
        return {p, p + ImageSize()};
    }
    bool created = false;
};

enum class Mode { Avi, Jpeg, Bmp };
enum class Loss { Destroyed, DeviceContextDeleted, BitmapTakenOut };

const char* Name(Mode m) { return m == Mode::Avi ? "AVI" : m == Mode::Jpeg ? "JPEG" : "BMP"; }
const char* Name(Loss l)
{
    return l == Loss::Destroyed ? "destroyed"
         : l == Loss::DeviceContextDeleted ? "device context deleted" : "bitmap taken out";
}

void Lose(MemView& v, Loss loss)
{
    switch (loss) {
    case Loss::Destroyed: v.scene->Destroy(); break;
    case Loss::DeviceContextDeleted: wgl::DeleteDC(v.dc); break;
    case Loss::BitmapTakenOut: wgl::SelectObject(v.dc, v.previous); break;
    }
}

class LostViewFrames : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        KytEnv::Reset();
    }
    void TearDown() override
    {
        KytEnv::Reset();
        SceneFixture::TearDown();
    }
};

// Five frames go out; then the view loses its context and the host asks for two more. AVI
// ends the recording with the exception of a failed write and keeps five frames; a bitmap
// frame gives message 1162 and a JPEG frame a line on standard error, each frame still
// counting and no file written.
TEST_F(LostViewFrames, EveryFrameAskedForAfterTheLossIsReportedAsAFailedWrite)
{
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    for (Mode mode : {Mode::Avi, Mode::Jpeg, Mode::Bmp})
        for (Loss loss : {Loss::Destroyed, Loss::DeviceContextDeleted, Loss::BitmapTakenOut}) {
            SCOPED_TRACE(std::string(Name(mode)) + ", " + Name(loss));
            MemView v(grey);
            ASSERT_TRUE(v.created);
            RecordingAviStream stream;
            const std::string path = OutPath(std::string("frame.") + (mode == Mode::Bmp ? "bmp" : "jpg"));
            const char* name = path.c_str();
            switch (mode) {
            case Mode::Avi: v.ogl->SetAVIOut(&stream, v.bits, MemView::ImageSize()); break;
            case Mode::Jpeg: v.ogl->SetJpegOut(&name, 80, v.bits, kSize, kSize); break;
            case Mode::Bmp: v.ogl->SetBMPOut(&name, &v.info, v.bits, MemView::ImageSize()); break;
            }
            for (int frame = 0; frame < 5; ++frame) {
                v.scene->Draw(true);
                if (mode != Mode::Avi) {
                    EXPECT_TRUE(fs::exists(path)) << frame;
                    fs::remove(path);
                }
            }
            ASSERT_EQ(v.ogl->GetAviCount(), 5);
            EXPECT_EQ(stream.Written(), mode == Mode::Avi ? 5 : 0);

            Lose(v, loss);
            KytEnv::Messages().clear();
            for (int frame = 0; frame < 2; ++frame) {
                testing::internal::CaptureStderr();
                if (mode == Mode::Avi) {
                    EXPECT_THROW(v.scene->Draw(true), COglMemException) << frame;
                } else {
                    EXPECT_NO_THROW(v.scene->Draw(true)) << frame;
                }
                const std::string said = testing::internal::GetCapturedStderr();
                EXPECT_FALSE(fs::exists(path)) << frame;
                if (mode == Mode::Jpeg) {
                    EXPECT_NE(said.find("not written"), std::string::npos) << said;
                }
            }
            EXPECT_EQ(stream.Written(), mode == Mode::Avi ? 5 : 0);
            EXPECT_EQ(v.ogl->GetAviCount(), mode == Mode::Avi ? 5 : 7);
            const size_t bitmapMessages = mode == Mode::Bmp ? 2u : 0u;
            ASSERT_EQ(KytEnv::Messages().size(), bitmapMessages);
            for (const auto& m : KytEnv::Messages()) {
                EXPECT_EQ(m.number, 1162);
                EXPECT_EQ(m.text, "Bitmap file write error.");
            }
            v.ogl->SetNormalOut();
        }
}

// The host records from a memory view, then another view repaints (its context is current),
// then the host writes the frame the first view's bitmap holds: the first view's context is
// made current again and its own picture goes out.
TEST_F(LostViewFrames, AHeldFrameGoesOutAfterAnotherViewDrew)
{
    const float red[3] = {1.0f, 0.0f, 0.0f};
    const float blue[3] = {0.0f, 0.0f, 1.0f};
    for (Mode mode : {Mode::Avi, Mode::Jpeg, Mode::Bmp}) {
        SCOPED_TRACE(Name(mode));
        MemView recorded(red);
        MemView other(blue);
        ASSERT_TRUE(recorded.created && other.created);
        RecordingAviStream stream;
        const std::string path = OutPath(std::string("held.") + (mode == Mode::Bmp ? "bmp" : "jpg"));
        const char* name = path.c_str();
        switch (mode) {
        case Mode::Avi: recorded.ogl->SetAVIOut(&stream, recorded.bits, MemView::ImageSize()); break;
        case Mode::Jpeg: recorded.ogl->SetJpegOut(&name, 80, recorded.bits, kSize, kSize); break;
        case Mode::Bmp:
            recorded.ogl->SetBMPOut(&name, &recorded.info, recorded.bits, MemView::ImageSize());
            break;
        }
        recorded.scene->Draw(true);
        ASSERT_EQ(recorded.ogl->GetAviCount(), 1);
        ASSERT_EQ(recorded.Red(), 255);
        fs::remove(path);
        other.scene->Draw(true);
        ASSERT_EQ(wgl::wglGetCurrentContext(), other.ogl->GetHglrc());
        ASSERT_EQ(other.Red(), 0);

        KytEnv::Messages().clear();
        EXPECT_NO_THROW(recorded.ogl->SwapBuffers());
        EXPECT_EQ(recorded.ogl->GetAviCount(), 2);
        EXPECT_TRUE(KytEnv::Messages().empty());
        EXPECT_EQ(recorded.Red(), 255);
        EXPECT_EQ(other.Red(), 0);
        switch (mode) {
        case Mode::Avi:
            ASSERT_EQ(stream.Written(), 2);
            EXPECT_EQ(stream.Calls()[1].start, 1);
            EXPECT_EQ(stream.Calls()[1].bytes, recorded.Pixels());
            break;
        case Mode::Bmp: {
            const auto file = ReadAll(path);
            ASSERT_EQ(file.size(), MemView::ImageSize() + 54);
            EXPECT_TRUE(std::equal(file.begin() + 54, file.end(), recorded.Pixels().begin()));
            break;
        }
        case Mode::Jpeg: EXPECT_TRUE(fs::exists(path)); break;
        }
        recorded.ogl->SetNormalOut();
    }
}

} // namespace
} // namespace scene_test
