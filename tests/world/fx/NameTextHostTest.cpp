// Names over objects as a host uses them: the world's name font, the texts it hands out and
// the frames that draw them, watched through the host's own renderer and device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/Device.h"
#include "platform/host/IUpperText.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"

namespace {

using namespace quor;
using namespace quor::test;

// "SimSun" in the code page of the face names.
const char* const kFace = "\xCB\xCE\xCC\xE5";

// One name as the host's renderer draws it: the screen rectangle and the rectangle of the
// texture it reads.
struct DrawnName {
    float left, top, right, bottom;
    float u0, v0, u1, v1;
};

// A world with a 3D scene in view and the host's view of the names: every draw of the names'
// primitive, with the texture it drew from.
struct NameHost {
    NameHost() {
        UseModuleScenes();
        world = &World::Instance();
        scene = NewSceneWithCamera();
        world->SetActiveScene(scene);
    }
    // The names' primitive is made with the first name font.
    void SetNameFont(int height) {
        const int before = host().renderer.LivePrimitives();
        world->SetNameFont(kFace, height, 1, 0, 0, 1, 0, 400, 0);
        if (names || host().renderer.LivePrimitives() == before) return;
        names = host().renderer.LastPrimitive();
        names->drawSink = [this](const host::RecordingPrimitive& p) {
            drawn.clear();
            texture = p.textures[0];
            for (int i = 0; i + 5 < p.used * 3 && std::size_t(i + 5) < p.vertices.size(); i += 6) {
                const host::PrimitiveVertex& a = p.vertices[std::size_t(i)];
                const host::PrimitiveVertex& d = p.vertices[std::size_t(i + 5)];
                drawn.push_back({a.x, a.y, d.x, d.y, a.u, a.v, d.u, d.v});
            }
            ++draws;
        };
    }
    host::ReferenceHost& host() { return fx.host(); }
    d3d9::IDirect3DDevice9& device() { return fx.host().device.Direct3D(); }
    // Glyph draws the device was asked for so far.
    int GlyphDraws() {
        int n = 0;
        for (const std::string& call : device().Calls()) n += call.rfind("DrawIndexedPrimitiveUP(", 0) == 0;
        return n;
    }

    WorldFixture fx;
    world::IWorld* world = nullptr;
    world::IScene* scene = nullptr;
    host::RecordingPrimitive* names = nullptr;
    std::vector<DrawnName> drawn;
    render::ITexture* texture = nullptr;
    int draws = 0;
};

void Place(render::IUpperText* text, float x, float y, float z) {
    const float at[3] = {x, y, z};
    text->SetPosition(at);
}

// A host holds a name text, changes the name font (a bigger one from its options screen) and
// goes on with the text it holds: each answer is what that host sees.
TEST(NameTextHost, HeldTextsOutliveANewNameFont) {
    struct Case {
        const char* what;
        std::string expected;
    };
    const Case cases[] = {
        {"SetText", "champion drawn wider"},
        {"draw", "hero drawn wider, redrawn"},
        {"DestroyNameText", "destroyed once, made again"},
        {"model label by name", "placed by the label, drawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NameHost h;
        auto* files = static_cast<host::MemoryFileSystem*>(h.host().files.get());
        // A square with a socket "top" two units over its middle.
        files->AddFile("labelled.mom", WriteMom(SocketSquareMesh("")));
        h.SetNameFont(12);
        ASSERT_NE(h.names, nullptr);
        render::IUpperText* hero = h.world->CreateNameText("hero");
        ASSERT_NE(hero, nullptr);
        hero->SetText("hero");
        const float white[4] = {1, 1, 1, 1};
        hero->SetColor(white);
        Place(hero, 200, 100, 0.5f);
        hero->Show();
        h.world->RenderUpperTexts();
        ASSERT_EQ(h.drawn.size(), 1u);
        const float firstWidth = h.drawn[0].right - h.drawn[0].left;

        h.SetNameFont(24);
        const int glyphDraws = h.GlyphDraws();
        std::string answer;
        const std::string what = c.what;
        if (what == "SetText") {
            hero->SetText("champion");
            hero->Show();
            h.world->RenderUpperTexts();
            answer = std::string(hero->GetText()) + (h.drawn.size() == 1 ? " drawn" : " not drawn");
            if (h.drawn.size() == 1 && h.drawn[0].right - h.drawn[0].left > firstWidth) answer += " wider";
        } else if (what == "draw") {
            hero->Show();
            h.world->RenderUpperTexts();
            answer = std::string(hero->GetText()) + (h.drawn.size() == 1 ? " drawn" : " not drawn");
            if (h.drawn.size() == 1 && h.drawn[0].right - h.drawn[0].left > firstWidth) answer += " wider";
            if (h.GlyphDraws() > glyphDraws) answer += ", redrawn";
        } else if (what == "DestroyNameText") {
            const bool first = h.world->DestroyNameText(hero);
            const bool second = h.world->DestroyNameText(hero);
            answer = std::string(first ? "destroyed" : "not destroyed") + (second ? " twice" : " once");
            render::IUpperText* again = h.world->CreateNameText("hero");
            answer += again ? ", made again" : ", not made again";
        } else {
            world::IModel* model = h.scene->CreateModel("labelled.mom", 0, 0, nullptr);
            ASSERT_NE(model, nullptr);
            world::SpaceObjectInterface(model->GetSpaceObject(0))->SetPosition(Vec3{0.0f, 0.0f, 30.0f});
            model->SetSocketLabel("top", "hero", 0, h.scene);
            Place(hero, -777, -777, 0.5f);
            h.world->Update();
            h.world->Render();
            h.world->RenderPost();
            h.world->RenderUpperTexts();
            answer = hero->GetPosition()[0] != -777.0f - 0.5f ? "placed by the label" : "not placed";
            answer += h.drawn.size() == 1 ? ", drawn" : ", not drawn";
        }
        EXPECT_EQ(answer, c.expected);
    }
}

// A name font whose page has fewer cells than the names a frame shows: the names past the free
// cells wait, and each name drawn reads a cell that only it wrote, holding its own text.
TEST(NameTextHost, EveryNameDrawnReadsACellOfItsOwn) {
    NameHost h;
    h.SetNameFont(32);
    ASSERT_NE(h.names, nullptr);
    constexpr int kNames = 200;
    std::mt19937 random(112);
    auto pick = [&random](int n) { return int(random() % std::uint32_t(n)); };
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Each name's text comes with a colour of its own, full red with green its name and blue its
    // version: a cell's fully covered pixels say whose text, and which, was drawn into it last.
    std::vector<render::IUpperText*> texts;
    std::vector<int> versions(kNames, 0);
    std::map<std::uint32_t, std::pair<int, int>> owners;  // colour -> name, version
    auto rgb = [](int name, int version) { return 0xFF0000u | std::uint32_t(name) << 8 | std::uint32_t(version); };
    auto rewrite = [&](int i) {
        std::string text;
        for (int k = 0, n = 3 + pick(3); k < n; ++k) text += kLetters[pick(int(sizeof kLetters) - 1)];
        texts[std::size_t(i)]->SetText(text.c_str());
        const float colour[4] = {1.0f, float(i) / 255.0f, float(versions[std::size_t(i)]) / 255.0f, 1.0f};
        texts[std::size_t(i)]->SetColor(colour);
        owners[rgb(i, versions[std::size_t(i)])] = {i, versions[std::size_t(i)]};
    };
    for (int i = 0; i < kNames; ++i) {
        texts.push_back(h.world->CreateNameText(("npc" + std::to_string(i)).c_str()));
        ASSERT_NE(texts.back(), nullptr);
        rewrite(i);
    }

    int framesChecked = 0, namesChecked = 0;
    for (int frame = 0; frame < 16; ++frame) {
        SCOPED_TRACE(frame);
        // Between 100 and 200 names, in an order of their own, at random depths; a few change.
        std::vector<int> shown;
        for (int i = 0; i < kNames; ++i)
            if (pick(4) != 0) shown.push_back(i);
        std::shuffle(shown.begin(), shown.end(), random);
        std::map<std::pair<int, int>, int> byPlace;  // where a name is put -> the name
        for (int i : shown) {
            if (pick(5) == 0) {
                versions[std::size_t(i)] = (versions[std::size_t(i)] + 1) % 256;
                rewrite(i);
            }
            // Whole places, each its own, so the rectangle drawn names its text.
            const int x = 400 + 4 * int(byPlace.size()), y = 100 + i;
            byPlace[{x, y}] = i;
            Place(texts[std::size_t(i)], float(x) + 0.5f, float(y) + 0.5f, float(pick(100)) / 100.0f);
            texts[std::size_t(i)]->Show();
        }
        const int draws = h.draws;
        h.world->RenderUpperTexts();
        ASSERT_EQ(h.draws, draws + 1);
        ASSERT_NE(h.texture, nullptr);
        ASSERT_FALSE(h.drawn.empty());
        // The page's cells, from the size of one: 1024 / width across, 1024 / height down.
        const float cellWidth = (h.drawn[0].u1 - h.drawn[0].u0) * 1024.0f;
        const float cellHeight = (h.drawn[0].v1 - h.drawn[0].v0) * 1024.0f;
        const int cells = int(1024.0f / cellWidth + 0.01f) * int(1024.0f / cellHeight + 0.01f);
        ASSERT_LT(cells, int(shown.size())) << "the frame shows more names than the page has cells";
        EXPECT_EQ(int(h.drawn.size()), cells) << "the names stop at the page's cells";

        auto* page = static_cast<d3d9::IDirect3DTexture9*>(h.texture->GetSurface());
        ASSERT_NE(page, nullptr);
        d3d9::D3DLOCKED_RECT locked;
        ASSERT_EQ(page->LockRect(0, &locked, nullptr, 0), d3d9::D3D_OK);
        std::set<std::pair<int, int>> cellsRead;
        for (const DrawnName& d : h.drawn) {
            const int x = int(d.left + cellWidth / 2.0f), y = int(d.top);
            ASSERT_TRUE(byPlace.count({x, y})) << "a rectangle where no name was put";
            const int name = byPlace[{x, y}];
            const int column = int(d.u0 * 1024.0f + 0.5f), row = int(d.v0 * 1024.0f + 0.5f);
            EXPECT_TRUE(cellsRead.insert({column, row}).second) << "two names read one cell";
            // The cell holds this name's present text and nobody else's.
            int own = 0, others = 0;
            for (int py = row; py < row + int(cellHeight); ++py) {
                const auto* line = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                          std::size_t(py) * std::size_t(locked.Pitch));
                for (int px = column; px < column + int(cellWidth); ++px) {
                    const std::uint32_t colour = line[px] & 0xFFFFFFu;
                    // Every name's colour is full red: the rest is shadow, blend or background.
                    if (colour >> 16 != 0xFFu) continue;
                    auto owner = owners.find(colour);
                    if (owner == owners.end()) continue;
                    if (owner->second == std::make_pair(name, versions[std::size_t(name)]))
                        ++own;
                    else
                        ++others;
                }
            }
            EXPECT_GT(own, 0) << "npc" << name << " does not show its own text";
            EXPECT_EQ(others, 0) << "npc" << name << " shows another name's text";
            ++namesChecked;
        }
        page->UnlockRect(0);
        ++framesChecked;
    }
    EXPECT_EQ(framesChecked, 16);
    EXPECT_GT(namesChecked, 16 * 50);
}

}  // namespace
