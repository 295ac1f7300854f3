// The scene's line of text as a host asks for it, a step at a time, inside a loading screen and
// outside one: the device's glyph draws of each frame against the lines asked that frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/Device.h"
#include "platform/win32/Clock.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"
#include "world/scene/LoadingScreen.h"

namespace {

using namespace quor;
using namespace quor::test;

// Glyph triangles the device drew since the last look: the triangle counts of its indexed
// draws (the glyph fonts' one draw call).
int DrawnGlyphTriangles(d3d9::IDirect3DDevice9& device) {
    int triangles = 0;
    for (const std::string& call : device.Calls()) {
        if (call.rfind("DrawIndexedPrimitiveUP(", 0) != 0) continue;
        // (type, minIndex, vertexCount, primitiveCount, ...)
        std::size_t at = call.find('(');
        for (int k = 0; k < 3; ++k) at = call.find(',', at + 1);
        triangles += std::atoi(call.c_str() + at + 1);
    }
    device.ClearCalls();
    return triangles;
}

// The lines of one step: none to three, of letters, digits and spaces; and the triangles they
// take in the scene's font (unoutlined, weight 0: two quads a character, none for a space).
struct Lines {
    std::vector<std::string> texts;
    int triangles = 0;
};

Lines MakeLines(std::mt19937& random, int step) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789    ";
    Lines lines;
    const int count = int(random() % 4);
    for (int i = 0; i < count; ++i) {
        std::string text = "step " + std::to_string(step) + " ";
        for (int k = 0, n = int(random() % 10); k < n; ++k) text += kChars[random() % (sizeof kChars - 1)];
        for (char c : text) lines.triangles += c == ' ' ? 0 : 4;
        lines.texts.push_back(text);
    }
    return lines;
}

void Ask(world::IScene* scene, const Lines& lines, std::mt19937& random) {
    for (const std::string& text : lines.texts) {
        const float r = float(random() % 256) / 255.0f, g = float(random() % 256) / 255.0f;
        scene->DrawText(int(random() % 100), int(random() % 100), r, g, 1.0f, 1.0f, text.c_str());
    }
}

// Outside a loading screen the world's frame draws the lines asked since the last one, once.
TEST(SceneText, EachFrameDrawsTheLinesAskedForItOnce) {
    WorldFixture fx;
    UseModuleScenes();
    world::IWorld* w = &World::Instance();
    world::IScene* scene = NewSceneWithCamera();
    ASSERT_TRUE(w->SetActiveScene(scene));
    d3d9::IDirect3DDevice9& device = fx.host().device.Direct3D();
    std::mt19937 random(112);
    int asked = 0;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        const Lines lines = MakeLines(random, step);
        Ask(scene, lines, random);
        asked += lines.triangles;
        DrawnGlyphTriangles(device);
        w->Update();
        w->Render();
        w->RenderPost();
        ASSERT_EQ(DrawnGlyphTriangles(device), lines.triangles);
    }
    EXPECT_GT(asked, 120 * 40);
}

// Inside a loading screen each of the screen's frames draws the lines asked since the last one,
// once; the screen's last frame draws what was asked before its end.
TEST(SceneTextThread, EachLoadingFrameDrawsTheLinesAskedForItOnce) {
    world::LoadingScreen::ResetProcessState();
    WorldFixture fx;
    // A small screen: each of the screen's frames is drawn pixel by pixel.
    fx.host().renderer.backBufferWidth = 200;
    fx.host().renderer.backBufferHeight = 120;
    fx.host().device.Direct3D().SetBackBufferSize(200, 120);
    UseModuleScenes();
    world::IWorld* w = &World::Instance();
    world::IScene* scene = NewSceneWithCamera();
    ASSERT_TRUE(w->SetActiveScene(scene));
    d3d9::IDirect3DDevice9& device = fx.host().device.Direct3D();
    win32::TimeSource::SetManual(1000);
    std::mt19937 random(112);
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 20000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        scene->BeginLoadingScreen(round == 1);
        DrawnGlyphTriangles(device);
        for (int step = 0; step < (round == 0 ? 105 : 10); ++step) {
            SCOPED_TRACE(step);
            const Lines lines = MakeLines(random, step);
            Ask(scene, lines, random);
            scene->AddLoadingProgress(4, step);
            const int presents = device.Presents();
            win32::TimeSource::Advance(40);
            ASSERT_TRUE(waitFor([&] { return device.Presents() > presents; })) << "no frame";
            ASSERT_EQ(DrawnGlyphTriangles(device), lines.triangles);
        }
        const Lines last = MakeLines(random, 1000);
        Ask(scene, last, random);
        scene->EndLoadingScreen();
        EXPECT_EQ(DrawnGlyphTriangles(device), last.triangles) << "the screen's last frame";
        // After the screen the world's frames take the lines again.
        const Lines after = MakeLines(random, 2000);
        Ask(scene, after, random);
        w->Update();
        w->Render();
        EXPECT_EQ(DrawnGlyphTriangles(device), after.triangles);
    }
    win32::TimeSource::UseReal();
}

}  // namespace
