/*
 * Tests ScreenTransition, the screen-change effect with four modes, and its use by the scene. Mode
 * 1 and mode 3 move 16 strips, mode 2 moves two halves and mode 4 moves 30 columns. Step advances
 * the parts by the frame time and a speed, hands each part's screen and texture rectangles to a
 * callback, and returns the scene's state word. The scene tests cover that state word, the choice
 * of a random mode, the capture of the last presented screen into a target texture, and the
 * scene's centred line of text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/Device.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingResources.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/ObjectLock.h"
#include "world/core/Random.h"
#include "world/fx/GlyphFont.h"
#include "world/scene/ScreenTransition.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::ScreenTransition;

// One frame at 60 frames a second, in milliseconds.
constexpr float kFrame = 1000.0f / 60.0f;

// Frames until the mode ends, with the state word each frame left.
int RunToEnd(ScreenTransition& t, std::vector<int>* states = nullptr) {
    // Counts from 1 and gives -1 if the mode has not ended after 999 frames.
    for (int frame = 1; frame < 1000; ++frame) {
        // Speed 500 is in milliseconds: a half moves 400 pixels in about 500 ms, which is about 30
        // frames.
        const int state = t.Step(kFrame, 500.0f, nullptr);
        if (states) states->push_back(state);
        if (t.Mode() == 0) return frame;
    }
    return -1;
}

TEST(ScreenTransition, ModesRunTheirCourse) {
    const struct {
        int mode;
        float width;
        int minFrames, maxFrames;
    } cases[] = {{1, 800, 16, 32}, {2, 800, 29, 32}, {3, 800, 29, 32}, {4, 800, 29, 32},
                 // Here the right half of mode 2 arrives a frame before the left one.
                 {2, 960, 29, 32}};
    for (const auto& c : cases) {
        ScreenTransition t;
        t.SetUp(c.mode, c.width, 600);
        EXPECT_EQ(t.Mode(), c.mode);
        std::vector<int> states;
        const int frames = RunToEnd(t, &states);
        EXPECT_GE(frames, c.minFrames) << c.mode;
        EXPECT_LE(frames, c.maxFrames) << c.mode;
        EXPECT_EQ(states.back(), 2) << c.mode << ": the end sets the state word 2";
        states.pop_back();
        for (int s : states) EXPECT_EQ(s, -1) << c.mode << ": unchanged while running";
        // After the end the mode is 0, and Step returns 0.
        EXPECT_EQ(t.Step(kFrame, 500.0f, nullptr), 0) << "mode 0 sets 0";
    }
}

// The frame that ends a strip or column mode still draws every part of it.
TEST(ScreenTransition, TheLastFrameDrawsEveryPart) {
    const struct {
        int mode, parts;
    } cases[] = {{1, 16}, {3, 16}, {4, 30}};
    for (const auto& c : cases) {
        ScreenTransition t;
        t.SetUp(c.mode, 800, 600);
        int drawn = 0;
        for (int frame = 0; frame < 1000 && t.Mode() != 0; ++frame) {
            // Reset on each frame so that it holds the count of the final frame only.
            drawn = 0;
            t.Step(kFrame, 500.0f, [&](int, const float*, const float*) { ++drawn; });
        }
        EXPECT_EQ(t.Mode(), 0) << c.mode;
        EXPECT_EQ(drawn, c.parts) << c.mode;
    }
}

TEST(ScreenTransition, PartsShowWhatLayUnderThem) {
    ScreenTransition t;
    t.SetUp(2, 800, 600);
    std::vector<std::vector<float>> parts;
    t.Step(kFrame, 500.0f, [&](int part, const float r[4], const float tex[4]) {
        parts.push_back({float(part), r[0], r[1], r[2], r[3], tex[0], tex[1], tex[2], tex[3]});
    });
    ASSERT_EQ(parts.size(), 2u);
    // Texture coordinates are the screen rectangle divided by the screen size: 400 / 800 = 0.5.
    EXPECT_EQ(parts[0], (std::vector<float>{0, 0, 0, 400, 600, 0, 0, 0.5f, 1}));
    EXPECT_EQ(parts[1], (std::vector<float>{1, 400, 0, 800, 600, 0.5f, 0, 1, 1}));
    EXPECT_NEAR(t.Position(0), 400 - 400 * kFrame / 500, 1e-3) << "half the width per speed";
    EXPECT_NEAR(t.Position(1), 400 + 400 * kFrame / 500, 1e-3);

    // Sixteen strips: strip i from W - (i + 1) W/16 to its position.
    t.SetUp(1, 800, 600);
    parts.clear();
    t.Step(kFrame, 500.0f, [&](int part, const float r[4], const float tex[4]) {
        parts.push_back({float(part), r[0], r[2], tex[0], tex[2]});
    });
    ASSERT_EQ(parts.size(), 16u);
    // Strips are 800 / 16 = 50 wide. Strip 3 starts at 800 - 4 * 50 = 600, and its texture runs
    // from 600 / 800 = 0.75 to 650 / 800 = 0.8125.
    EXPECT_EQ(parts[3], (std::vector<float>{3, 600, 650, 0.75f, 0.8125f}));
    // Thirty columns: even ones retract upwards, odd ones downwards.
    t.SetUp(4, 900, 600);
    EXPECT_EQ(t.Height(0), 600.0f);
    EXPECT_EQ(t.Height(1), 0.0f);
    // 100 ms at speed 500 moves a column 600 * 100 / 500 = 120 pixels: 600 - 120 and 0 + 120.
    t.Step(100, 500.0f, nullptr);
    EXPECT_NEAR(t.Height(0), 480.0f, 1e-3);
    EXPECT_NEAR(t.Height(1), 120.0f, 1e-3);
    t.SetUp(9, 900, 600);
    EXPECT_EQ(t.Mode(), 4) << "modes above 4 change nothing";
}

// Whatever the frame times (a long frame after a load among them), every part stays inside its
// own strip or column of the screen and shows the old screen that lay under it: a strip that
// passes its edge in one frame is drawn empty, never turned over onto its neighbour.
TEST(ScreenTransition, PartsStayInTheirOwnStripWhateverTheFrameTimes) {
    // A fixed seed keeps the 200 runs the same on every execution; they cycle through modes 1 to
    // 4.
    std::mt19937 random(7);
    auto next = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); };
    for (int run = 0; run < 200; ++run) {
        const int mode = 1 + run % 4;
        const float W = 640.0f + std::floor(next() * 1280.0f), H = 480.0f + std::floor(next() * 600.0f);
        ScreenTransition t;
        t.SetUp(mode, W, H);
        const int columns = mode == 2 ? 2 : mode == 4 ? 30 : 16;
        for (int frame = 0; frame < 2000 && t.Mode() != 0; ++frame) {
            // One frame in ten is a long one of 100 to 1000 ms; the others take 5 to 45 ms.
            const float ms = next() < 0.1f ? 100.0f + next() * 900.0f : 5.0f + next() * 40.0f;
            t.Step(ms, 500.0f, [&](int part, const float r[4], const float tex[4]) {
                // Mode 1 numbers its strips from the right edge.
                const int column = mode == 1 ? columns - 1 - part : part;
                const float lo = float(column) * W / float(columns), hi = float(column + 1) * W / float(columns);
                const std::string where = "mode " + std::to_string(mode) + " part " + std::to_string(part) +
                                          " frame " + std::to_string(frame);
                EXPECT_LE(r[0], r[2]) << where;
                EXPECT_LE(r[1], r[3]) << where;
                EXPECT_GE(r[0], lo - 1e-2f) << where;
                EXPECT_LE(r[2], hi + 1e-2f) << where;
                EXPECT_GE(r[1], -1e-2f) << where;
                EXPECT_LE(r[3], H + 1e-2f) << where;
                // x coordinates are scaled by W and y coordinates by H.
                for (int k = 0; k < 4; ++k) EXPECT_NEAR(tex[k], r[k] / (k % 2 ? H : W), 1e-5f) << where;
            });
        }
        EXPECT_EQ(t.Mode(), 0) << "mode " << mode << " ends";
    }
}

TEST(ScreenTransition, SceneStateWordAndRandomModes) {
    WorldFixture fx;
    FrameTimeControl::Instance().SetFrameRate(60);
    FrameTimeControl::Instance().SetSpeed(1.0f);
    TestScene* scene = fx.NewScene();
    scene->SetTransitionSpeed(500);
    // Speeds of 0 and -3 are refused and 500 is kept, as the timing below shows.
    scene->SetTransitionSpeed(0);
    scene->SetTransitionSpeed(-3);
    // Mode 7 still returns 1 and sets the state to 1, but the first draw sets 0, the value Step
    // gives in mode 0.
    EXPECT_EQ(scene->StartTransition(7), 1);
    EXPECT_EQ(scene->GetState(), 1) << "mode 7 sets 1";
    scene->DrawTransition();
    EXPECT_EQ(scene->GetState(), 0) << "and the next draw step 0";

    // A fixed seed makes the random choices repeatable; 40 tries reach all four modes.
    SeedRand(1);
    std::set<int> modes;
    for (int i = 0; i < 40; ++i) {
        scene->StartTransition(-1);
        modes.insert(scene->Transition()->Mode());
    }
    EXPECT_EQ(modes, (std::set<int>{1, 2, 3, 4}));

    // A speed of 0 or less was refused: mode 2 still ends after about 30 frames.
    scene->StartTransition(2);
    int frames = 0;
    while (scene->GetState() == 1 && frames < 100) {
        scene->DrawTransition();
        ++frames;
    }
    EXPECT_EQ(scene->GetState(), 2);
    EXPECT_NEAR(frames, 31, 2) << "at the world's frame time";
    FrameTimeControl::Instance().Reset();
}

// The screen as last presented is captured into the target; each part shows the piece of it
// that lay under the part.
TEST(ScreenTransition, CapturesTheScreenAndDrawsItsParts) {
    WorldFixture fx;
    FrameTimeControl::Instance().SetFrameRate(60);
    FrameTimeControl::Instance().SetSpeed(1.0f);
    d3d9::IDirect3DDevice9& device = fx.host().device.Direct3D();
    // The device's back buffer and the renderer's reported size are both set to 64 x 48.
    device.SetBackBufferSize(64, 48);
    fx.host().renderer.backBufferWidth = 64;
    fx.host().renderer.backBufferHeight = 48;
    TestScene* scene = fx.NewScene();
    scene->SetTransitionSpeed(500);
    const d3d9::RECT left{0, 0, 32, 48}, right{32, 0, 64, 48};
    device.Clear(1, &left, d3d9::D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    device.Clear(1, &right, d3d9::D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // Present makes the red and blue halves the screen that StartTransition captures.
    device.Present(nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(scene->StartTransition(2), 1);
    auto* target = static_cast<host::RecordingTexture*>(scene->TransitionTarget());
    ASSERT_NE(target, nullptr);
    const d3d9::IDirect3DSurface9* picture = target->device->Level(0);
    EXPECT_EQ(picture->Width(), 1024u);
    // The 64-pixel screen is stretched over the 1024-pixel target, so x 100 falls in the red half
    // and x 900 in the blue one.
    EXPECT_EQ(picture->Pixel(100, 700), 0xFFFF0000u);
    EXPECT_EQ(picture->Pixel(900, 10), 0xFF0000FFu);
    const auto& parts = scene->TransitionPrimitives();
    // Forty parts are made for each start, each bound to the target and given an empty rectangle
    // until it is drawn.
    ASSERT_EQ(parts.size(), 40u);
    for (render::IPrimitive* p : parts) {
        auto* part = static_cast<host::RecordingPrimitive*>(p);
        EXPECT_EQ(part->textures[0], target);
        EXPECT_EQ(std::vector<float>(part->drawExRect, part->drawExRect + 4), std::vector<float>(4, 0.0f));
        EXPECT_EQ(std::vector<float>(part->drawExUV, part->drawExUV + 4), (std::vector<float>{0, 0, 1, 0}));
    }

    const int live = fx.host().renderer.LivePrimitives();
    // The first draw places mode 2's two halves over the 64 x 48 screen.
    scene->DrawTransition();
    auto* leftHalf = static_cast<host::RecordingPrimitive*>(parts[0]);
    auto* rightHalf = static_cast<host::RecordingPrimitive*>(parts[1]);
    EXPECT_EQ(std::vector<float>(leftHalf->drawExRect, leftHalf->drawExRect + 4), (std::vector<float>{0, 0, 32, 48}));
    EXPECT_EQ(std::vector<float>(rightHalf->drawExUV, rightHalf->drawExUV + 4),
              (std::vector<float>{0.5f, 0, 1, 1}));
    EXPECT_EQ(leftHalf->drawCount, 1);
    EXPECT_EQ(rightHalf->drawCount, 1);
    EXPECT_EQ(static_cast<host::RecordingPrimitive*>(parts[2])->drawCount, 0) << "mode 2 has two parts";

    // Started again, the target is kept and captured anew; the parts are made again.
    device.Clear(0, nullptr, d3d9::D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    device.Present(nullptr, nullptr, nullptr, nullptr);
    // Starting again keeps the target, captures the green screen into it, and swaps the old parts
    // for new ones.
    scene->StartTransition(1);
    EXPECT_EQ(scene->TransitionTarget(), target);
    EXPECT_EQ(picture->Pixel(100, 700), 0xFF00FF00u);
    EXPECT_EQ(fx.host().renderer.LivePrimitives(), live) << "the old parts were given back";
    FrameTimeControl::Instance().Reset();
}

// The scene's line of text sits centred 90 pixels above the bottom, wherever the caller asks;
// it is laid out when drawn, and drawn once.
TEST(SceneText, CentredAboveTheBottomWhateverTheFirstTwoValues) {
    WorldFixture fx;
    fx.host().renderer.backBufferWidth = 800;
    fx.host().renderer.backBufferHeight = 600;
    TestScene* scene = fx.NewScene();
    std::vector<std::vector<float>> placed;
    // The first two arguments vary, but the placed glyph must not move.
    for (int first : {0, 7, -300}) {
        scene->DrawText(first, first * 3, 1, 0.5f, 0.25f, 1, "ab");
        EXPECT_EQ(scene->PendingTextLines(), 1u);
        {
            // Text lines are drawn while the scene's object lock is held.
            world::ObjectLockGuard objects(scene);
            scene->DrawTextLines();
        }
        EXPECT_EQ(scene->PendingTextLines(), 0u) << "drawn once";
        const auto& batch = world::GlyphFontMgr::Instance().Batch();
        ASSERT_GE(batch.size(), 4u);
        placed.push_back({batch[1].x, batch[1].y, float(batch[1].colour)});
    }
    EXPECT_EQ(placed[0], placed[1]);
    EXPECT_EQ(placed[0], placed[2]);
    world::GlyphFont* font = scene->TextFont();
    ASSERT_NE(font, nullptr);
    const world::GlyphInfo* glyph = font->CachedGlyph("a");
    ASSERT_NE(glyph, nullptr);
    const int left = (800 - int(font->MeasureText("ab"))) / 2;
    // The line is centred on 800 and shifted by half a pixel, and the glyph is offset by half the
    // gap between its advance and its black box.
    EXPECT_FLOAT_EQ(placed[0][0], float(left) - 0.5f + float((glyph->advance - glyph->blackBoxWidth) / 2));
    // 600 - 90 = 510 is the top of the line; the glyph sits at its ascent less its origin.
    EXPECT_FLOAT_EQ(placed[0][1], 510 - 0.5f + float(font->Ascent() - glyph->originY));
    // Clears the glyph batch kept by the shared GlyphFontMgr, so it does not carry over into later
    // tests.
    font->ResetBatch();
}

}  // namespace
