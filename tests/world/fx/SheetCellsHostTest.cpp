// Sprite sheets as a host sees them drawn: a sprite effect of a 3D scene and a sheet picture of
// a 2D scene, both named by their files, run for whole frames of the world; the cell each draw
// shows is read from the texture rectangle the recording renderer was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingRenderer.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/SheetFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"
#include "world/core/FrameTimeControl.h"

namespace {

using namespace quor;

struct Sheet {
    int columns, rows, last;  // last: cells of the last row
    bool loop;
    // Renders a cell stays beyond the two of a sheet of length 0.
    int extraRenders = 0;
    // The file's last-row value when it is not `last` itself.
    std::string lastText;

    int Cells() const { return (rows - 1) * columns + last; }
    int RendersPerCell() const { return extraRenders + 2; }
    std::string Name(const char* ext) const {
        return "sheets/" + std::to_string(columns) + "x" + std::to_string(rows) + "_" + std::to_string(last) +
               (loop ? "_loop" : "_once") + "_" + std::to_string(extraRenders) + (lastText.empty() ? "" : "_last" + lastText) + ext;
    }
};

// The texture rectangle of one draw: top-left and bottom-right corners.
struct Rect {
    float u0, v0, u1, v1;
};

Rect RectOf(const host::RecordingPrimitive& p) {
    return {p.vertices[0].u, p.vertices[0].v, p.vertices[2].u, p.vertices[2].v};
}

// The cell a rectangle is (row by row from the top left), or -1 when it is no whole cell of the
// grid inside the texture.
int CellOf(const Rect& r, int columns, int rows) {
    constexpr float kEps = 1e-5f;
    const long j = std::lround(double(r.u0) * columns), i = std::lround(double(r.v0) * rows);
    if (j < 0 || j >= columns || i < 0 || i >= rows) return -1;
    const bool exact = std::fabs(r.u0 - float(j) / float(columns)) < kEps &&
                       std::fabs(r.u1 - float(j + 1) / float(columns)) < kEps &&
                       std::fabs(r.v0 - float(i) / float(rows)) < kEps &&
                       std::fabs(r.v1 - float(i + 1) / float(rows)) < kEps;
    const bool inside = r.u0 >= -kEps && r.v0 >= -kEps && r.u1 <= 1.0f + kEps && r.v1 <= 1.0f + kEps;
    return exact && inside ? int(i) * columns + int(j) : -1;
}

// The plain reading: the cells in order, each for its renders; at the end of a cycle the first
// cell again, and a sheet that does not loop holds it from then on.
int ExpectedCell(const Sheet& s, int draw) {
    const int step = draw / s.RendersPerCell();
    if (!s.loop) return step < s.Cells() ? step : 0;
    return step % s.Cells();
}

// The stepping as it was first written: the cell's corner moved by adding the cell size in
// float, the end found by comparing the corner with the last row's end.
struct FloatStepping {
    float counter = 0.0f, u = 0.0f, v = 0.0f, cw, ch, endU, perCell;
    bool loop, stepping = true;

    FloatStepping(const Sheet& s, float framesPerCell)
        : cw(1.0f / float(s.columns)), ch(1.0f / float(s.rows)), endU(float(s.last) * (1.0f / float(s.columns))),
          perCell(framesPerCell), loop(s.loop) {}

    Rect Next() {
        if (v >= 1.0f - ch && u >= endU) {
            u = v = 0.0f;
            if (!loop) stepping = false;
        }
        const Rect r{u, v, u + cw, v + ch};
        if (counter <= perCell || !stepping) {
            counter += 1.0f;
        } else {
            counter = 0.0f;
            u += cw;
            if (u >= 1.0f) {
                u = 0.0f;
                v += ch;
                if (v >= 1.0f) v = 0.0f;
            }
        }
        return r;
    }
};

// Whether the first-written stepping plays the sheet as the plain reading says over `draws`.
bool FloatSteppingIsRight(const Sheet& s, int draws) {
    FloatStepping m(s, float(s.extraRenders) + 0.5f);
    for (int k = 0; k < draws; ++k)
        if (CellOf(m.Next(), s.columns, s.rows) != ExpectedCell(s, k)) return false;
    return true;
}

// One sheet on screen: its draws as the renderer got them.
struct Shown {
    Sheet sheet;
    std::vector<Rect> draws;
};

class SheetHost : public testing::Test {
protected:
    SheetHost() {
        test::UseHostObjects(fx);
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        // The host's frame step: 60 frames a second at speed 1.
        IFrameTimeControl* time = fx.host().client.FrameTimeControl();
        EXPECT_NE(time, nullptr);
        if (time) {
            time->SetFrameRate(60);
            time->SetSpeed(1.0f);
        }
        // A run draws a million sheets: the renderer and its cameras and primitives keep no
        // records, and each sheet's draws come through its own sink (Watch).
        Renderer().SetRecordLimit(0);
    }
    ~SheetHost() override { FrameTimeControl::Instance().Reset(); }
    host::RecordingRenderer& Renderer() { return fx.host().renderer; }

    void AddSheetFile(const Sheet& s, const char* ext) {
        test::SheetFileDesc d;
        d.columns = std::to_string(s.columns);
        d.rows = std::to_string(s.rows);
        d.third = "1";
        d.fourth = s.lastText.empty() ? std::to_string(s.last) : s.lastText;
        d.texture = "fx/p.dds";
        // At 60 frames a second: frames per cell of the extra renders and a half.
        d.length = std::to_string((double(s.extraRenders) + 0.5) * 1000.0 / 60.0);
        d.loop = s.loop ? "1" : "0";
        files->AddFile(s.Name(ext), test::WriteSheetFile(d));
    }

    // Every draw of the primitive made last goes to `shown`.
    void Watch(Shown& shown) {
        host::RecordingPrimitive* p = Renderer().LastPrimitive();
        ASSERT_NE(p, nullptr);
        p->SetRecordLimit(0);
        p->drawSink = [&shown](const host::RecordingPrimitive& q) { shown.draws.push_back(RectOf(q)); };
    }

    // The sheets as sprite effects of one 3D scene, `frames` frames.
    void RunEffects(std::vector<Shown>& all, int frames) {
        world::IScene* scene = test::NewSceneWithCamera();
        ASSERT_NE(scene, nullptr);
        World::Instance().SetActiveScene(scene);
        for (Shown& s : all) {
            AddSheetFile(s.sheet, ".spr");
            test::EffectFileWriter root("Root");
            root.Set("Name", "sheet").Set("FxLifeSpan", 1e6);
            root.AddNode("Sprite")
                .Set("Name", "cells")
                .Set("FxLifeSpan", 1e6)
                .Set("Texture", s.sheet.Name(".spr"))
                .Set("Radius", 1.0)
                .Set("PosOffset", "0,0,50");
            const std::string path = s.sheet.Name(".emf");
            files->AddFile(path, root.Bytes());
            world::IFxBase* effect = scene->CreateFx(path.c_str(), 0, false, nullptr, 1);
            ASSERT_NE(effect, nullptr) << path << fx.capture.Joined();
            Watch(s);
            effect->SetPlaying(true);
        }
        test::WorldFrames(frames);
        World::Instance().DestroyScene(scene);
    }

    // The sheets as pictures of one 2D scene, `frames` frames.
    void RunPictures(std::vector<Shown>& all, int frames) {
        world::IScene* scene = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        ASSERT_NE(scene, nullptr) << fx.capture.Joined();
        World::Instance().SetActiveScene(scene);
        for (Shown& s : all) {
            AddSheetFile(s.sheet, ".spr");
            world::IPicture* picture = scene->CreatePicture(s.sheet.Name(".spr").c_str());
            ASSERT_NE(picture, nullptr) << s.sheet.Name(".spr") << fx.capture.Joined();
            Watch(s);
            picture->SetPosition(100.0f, 100.0f);
        }
        test::WorldFrames(frames);
        World::Instance().DestroyScene(scene);
    }

    test::WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
};

// The first wrong draw of a sheet against the plain reading, as text; empty when all are right.
// A sheet the first-written stepping already played right is drawn with its very rectangles.
std::string FirstWrongDraw(const Shown& s, int frames) {
    const Sheet& g = s.sheet;
    const std::string name = g.Name("");
    if (int(s.draws.size()) != frames)
        return name + ": " + std::to_string(s.draws.size()) + " draws in " + std::to_string(frames) + " frames";
    if (FloatSteppingIsRight(g, frames)) {
        FloatStepping before(g, float(g.extraRenders) + 0.5f);
        for (int k = 0; k < frames; ++k) {
            const Rect a = before.Next(), b = s.draws[std::size_t(k)];
            if (std::fabs(a.u0 - b.u0) > 1e-6f || std::fabs(a.v0 - b.v0) > 1e-6f || std::fabs(a.u1 - b.u1) > 1e-6f ||
                std::fabs(a.v1 - b.v1) > 1e-6f)
                return name + ": draw " + std::to_string(k) + " is not the rectangle it was";
        }
    }
    for (int k = 0; k < frames; ++k) {
        const int cell = CellOf(s.draws[std::size_t(k)], g.columns, g.rows);
        if (cell != ExpectedCell(g, k)) {
            const Rect& r = s.draws[std::size_t(k)];
            return name + ": draw " + std::to_string(k) + " shows " +
                   (cell < 0 ? "no whole cell inside the texture" : "cell " + std::to_string(cell)) + " (" +
                   std::to_string(r.u0) + ", " + std::to_string(r.v0) + ")-(" + std::to_string(r.u1) + ", " +
                   std::to_string(r.v1) + "), not cell " + std::to_string(ExpectedCell(g, k));
        }
    }
    return {};
}

using Runner = std::function<void(std::vector<Shown>&, int)>;

// Every grid from 1 x 1 to 16 x 16 with every count of cells on its last row, looping and not,
// through one class; one scene per row count. The widest grids play a whole cycle, the wrap and
// a few cells more; the others, at most half as many cells, two cycles or more. A wrap starts a
// cycle from the state the sheet began in, so a further cycle of the widest would repeat one.
void EveryGrid(const Runner& run) {
    int wrong = 0, grids = 0;
    for (int rows = 1; rows <= 16; ++rows) {
        std::vector<Shown> all;
        for (int columns = 1; columns <= 16; ++columns)
            for (int last = 1; last <= columns; ++last)
                for (bool loop : {true, false}) all.push_back({{columns, rows, last, loop, 0, ""}, {}});
        const int frames = 2 * 16 * rows + 5;
        run(all, frames);
        for (const Shown& s : all) {
            ++grids;
            const std::string failure = FirstWrongDraw(s, frames);
            if (failure.empty()) continue;
            if (++wrong <= 10) ADD_FAILURE() << failure;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << grids << " sheets";
}

TEST_F(SheetHost, EveryGridShowsEachCellOnceACycleAsAnEffect) {
    EveryGrid([this](std::vector<Shown>& all, int frames) { RunEffects(all, frames); });
}

TEST_F(SheetHost, EveryGridShowsEachCellOnceACycleAsAPicture) {
    EveryGrid([this](std::vector<Shown>& all, int frames) { RunPictures(all, frames); });
}

// A last-row value that is no count of that row's cells: none or below is a sheet of the rows
// above, a part cell counts whole, more than a row is the whole row. Each ends at its last cell.
TEST_F(SheetHost, LastRowValuesBeyondTheRowEndAtTheLastCell) {
    const struct {
        const char* text;
        int cells;
    } cases[] = {{"0", 0}, {"-2", 0}, {"2.5", 3}, {"0.25", 1}, {"7", 4}, {"400", 4}};
    std::vector<Shown> effects;
    for (const auto& c : cases)
        for (bool loop : {true, false}) {
            const Sheet g{4, 3, c.cells, loop, 0, c.text};
            effects.push_back({g, {}});
        }
    std::vector<Shown> pictures = effects;
    const int frames = 2 * 2 * 12 + 5;
    RunEffects(effects, frames);
    RunPictures(pictures, frames);
    for (const auto* all : {&effects, &pictures})
        for (const Shown& s : *all) EXPECT_EQ(FirstWrongDraw(s, frames), "");
}

// Random sheets the first-written stepping already played right, their cells staying two to
// five frames, play the same cells at the same times in both classes.
TEST_F(SheetHost, SheetsThatPlayedRightPlayTheSame) {
    std::mt19937 random(7);
    std::vector<Shown> chosen;
    int frames = 0;
    while (chosen.size() < 48) {
        Sheet g{1 + int(random() % 16), 1 + int(random() % 16), 1, random() % 2 == 0, int(random() % 4), ""};
        g.last = 1 + int(random() % unsigned(g.columns));
        const int f = 2 * g.Cells() * g.RendersPerCell() + 7;
        if (!FloatSteppingIsRight(g, f)) continue;
        chosen.push_back({g, {}});
        frames = std::max(frames, f);
    }
    std::vector<Shown> pictures = chosen;
    RunEffects(chosen, frames);
    RunPictures(pictures, frames);
    for (const auto* all : {&chosen, &pictures})
        for (const Shown& s : *all) EXPECT_EQ(FirstWrongDraw(s, frames), "");
}

}  // namespace
