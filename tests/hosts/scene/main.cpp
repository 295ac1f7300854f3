// An outside host of libscene.so: draws the sample machine through a scene on a memory
// device context, picks a part at the middle of the view, frames parts with a selection
// rectangle, writes the frame as a JPEG and records it as an AVI, and asks for AVI and BMP
// frames larger than its bitmap (refused: no frame, no file). Prints one line per check;
// exits 0 when all pass.
// Usage: scene_outside_host OUTPUT.jpg
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/avifile/AviReader.h"
#include "platform/avifile/RiffAviWriter.h"
#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "scene/view/KytOglMem.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "pass" : "FAIL", what);
    failures += ok ? 0 : 1;
}

bool Exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The parts a selection rectangle (window points from the top left) frames.
std::set<const KytLink*> Framed(KytScene* scene, int x1, int y1, int x2, int y2) {
    std::vector<unsigned> buffer(1 << 14);
    const int size = static_cast<int>(buffer.size());
    const int hits = scene->PickArea(x1, y1, x2, y2, buffer.data(), size);
    std::set<const KytLink*> links;
    size_t at = 0;
    for (int i = 0; i < hits && at + 3 <= buffer.size(); ++i) {
        const unsigned names = buffer[at];
        if (names >= 2 && buffer[at + 3] == 1)  // first name 1: a part, then the part
            links.insert(static_cast<const KytLink*>(KytPickNames::Lookup(buffer[at + 4])));
        at += 3 + names;
    }
    return links;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
        return 2;
    }
    constexpr int kWidth = 320, kHeight = 240;
    KytModel model;
    KytLink* root = KytBuild::SampleMachine(model);
    KytScenes::ColorTable = KytBuild::SampleColorTable();

    // The view's window, and off screen the bitmap OpenGL draws into.
    HWND wnd = CreateStandInWindow(kWidth, kHeight, nullptr, "outside host");
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const unsigned long stride = ((kWidth * 24 + 31) / 32) * 4UL;
    info.bmiHeader.biSizeImage = stride * kHeight;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    Check(bitmap != nullptr, "the frame bitmap");
    if (!bitmap) return 1;
    HGDIOBJ previous = SelectObject(dc, bitmap);
    {
        KytEnv::nUpAxis = 2;
        KytScenes scenes(root, new KytScene(root, "MainView"));
        scenes.ChangeBackColor(0.93f, 0.95f, 0.98f, false);
        KytScene* scene = scenes.GetTopScene(false);
        scenes.SetLight(scene);
        auto* ogl = new KytOglMem(wnd, dc, 24, 24);
        Check(scene->Create(ogl, kWidth, kHeight), "the scene makes its OSMesa context");
        scene->FitView(false);
        scene->ResetView(false);
        scenes.Draw(true);

        KytPickData hit;
        const bool picked = scene->Pick(kWidth / 2, kHeight / 2, &hit, false, false);
        Check(picked && hit.Link != nullptr, "a pick at the middle of the view finds a part");
        std::printf("picked: %s level %d\n", hit.Link ? hit.Link->name.c_str() : "-", hit.Level);

        // A rectangle dragged around the middle frames the part there and more; a click
        // frames what the pick found; the whole window frames more than the click.
        constexpr int kMidX = kWidth / 2, kMidY = kHeight / 2;
        const auto around = Framed(scene, kMidX + 40, kMidY + 30, kMidX - 40, kMidY - 30);
        const auto click = Framed(scene, kMidX, kMidY, kMidX, kMidY);
        const auto everything = Framed(scene, 0, 0, kWidth, kHeight);
        Check(around.count(hit.Link) == 1 && around.size() > 1,
              "a selection rectangle frames the part at the middle and its neighbours");
        Check(click.count(hit.Link) == 1 && click.size() < everything.size(),
              "a click selects what the pick found, not the whole window");
        std::printf("framed: %zu parts around the middle, %zu at the click, %zu in the window\n",
                    around.size(), click.size(), everything.size());

        const std::string base = argv[1];
        const unsigned long frameBytes = stride * kHeight;
        {
            // Frames of the bitmap's own size make a movie that reads back.
            const std::string movie = base + ".avi";
            auto writer = quor::avi::RiffAviWriter::Open(movie, {kWidth, kHeight, 24, 25});
            Check(writer && ogl->SetAVIOut(writer.get(), bits, frameBytes), "AVI output is set");
            for (int frame = 0; writer && frame < 2; ++frame) scenes.Draw(true);
            ogl->SetNormalOut();
            Check(writer && writer->Close(), "the AVI recording closes");
            const auto avi = quor::avi::ParseAviFile(movie);
            Check(avi && avi->frames.size() == 2, "the AVI file holds the two frames");
            std::remove(movie.c_str());
        }
        {
            // A stream of twice the size over this bitmap: no frame is read past the bitmap,
            // the recording ends on the exception, and the host drops it.
            const std::string movie = base + "-large.avi";
            auto writer = quor::avi::RiffAviWriter::Open(movie, {2 * kWidth, 2 * kHeight, 24, 25});
            bool refused = false;
            if (writer) {
                ogl->SetAVIOut(writer.get(), bits, writer->FrameSize());
                try {
                    scenes.Draw(true);
                } catch (const COglMemException&) {
                    refused = true;
                }
                ogl->SetNormalOut();
            }
            Check(refused && writer->FrameCount() == 0 && ogl->GetAviCount() == 0,
                  "an AVI frame larger than the bitmap is refused");
            writer.reset();
            std::remove(movie.c_str());
        }
        {
            const std::string picture = base + "-large.bmp";
            const char* name = picture.c_str();
            std::remove(name);
            KytEnv::Messages().clear();
            ogl->SetBMPOut(&name, &info, bits, 4 * frameBytes);
            scenes.Draw(true);
            ogl->SetNormalOut();
            Check(!Exists(picture) && KytEnv::Messages().size() == 1 &&
                      KytEnv::Messages()[0].number == 1162,
                  "a BMP frame larger than the bitmap writes no file and reports 1162");
        }

        const char* name = argv[1];
        Check(ogl->SetJpegOut(&name, 90, bits, kHeight, kWidth), "JPEG output is set");
        scenes.Draw(true);
        ogl->SetNormalOut();
        std::set<unsigned> colours;
        const auto* p = static_cast<const unsigned char*>(bits);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char* q = p + y * stride + x * 3;
                colours.insert(unsigned(q[0]) << 16 | unsigned(q[1]) << 8 | q[2]);
            }
        Check(colours.size() > 16, "the frame shows the machine over the background");
        std::vector<unsigned char> head(4);
        std::FILE* f = std::fopen(name, "rb");
        long size = 0;
        if (f) {
            head.resize(std::fread(head.data(), 1, head.size(), f));
            std::fseek(f, 0, SEEK_END);
            size = std::ftell(f);
            std::fclose(f);
        }
        Check(head.size() == 4 && head[0] == 0xFF && head[1] == 0xD8 && size > 1000, "the JPEG file is written");
        std::printf("jpeg: %s, %ld bytes, %zu colours in the frame\n", name, size, colours.size());
    }
    // The usual teardown: the DC's own bitmap back in, then this host's bitmap can go.
    Check(SelectObject(dc, previous) == bitmap, "the DC hands the host's bitmap back");
    Check(DeleteObject(bitmap) != 0, "the host's bitmap is freed");
    DeleteDC(dc);
    DestroyWindow(wnd);
    std::printf("%s\n", failures == 0 ? "scene outside host: all checks passed" : "scene outside host: FAILED");
    return failures == 0 ? 0 : 1;
}
