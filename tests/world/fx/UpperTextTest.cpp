/*
 * Exercises the upper-text module through its manager singleton: a group is created by name and
 * given a font, texts are created by name inside it, and each frame a text must be shown again to
 * enter the group's draw list. Render then lays each changed text into a cell of the group's 1024
 * x 1024 target and puts six vertices per shown text into the manager's shared recording
 * primitive, nearest first. The fixture clears the manager on destruction, so groups never carry
 * over between tests. The tests check lookup by name, the cell grid a font yields, depth order,
 * redrawing only changed cells, the pixels drawn, device state after drawing, device loss and
 * reset, shutdown, and exit after the host is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d9/Device.h"
#include "platform/host/RecordingPrimitive.h"
#include "tests/support/world/fx/GlyphFixture.h"
#include "world/fx/UpperText.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::UpperText;
using world::UpperTextGroup;
using world::UpperTextMgr;

// Clearing the manager in the destructor matters because the manager is a process-wide instance
// that later tests reuse.
struct TextFixture : GlyphFixture {
    // A group with a font of the given cell (0: the font's own).
    UpperTextGroup* Group(const char* name = "names", int extraWidth = 0, int extraHeight = 0) {
        UpperTextGroup* group = UpperTextMgr::Instance().CreateGroup(name);
        // The two extra values are added to the font's own cell size, as CellsFollowTheFontsCell
        // shows by asserting the resulting cell width. CreateGroup returns null for a name already
        // in use, hence the guard.
        if (group) group->SetFont("SimSun", 12, 1, extraWidth, extraHeight, 1, 0, 400);
        return group;
    }
    host::RecordingPrimitive* Primitive() {
        return static_cast<host::RecordingPrimitive*>(UpperTextMgr::Instance().Primitive());
    }
    ~TextFixture() { UpperTextMgr::Instance().Clear(); }
};

// Finds the text before creating it, so a test can call this again each frame for the same name.
// The opaque yellow colour is what the pixel test looks for.
UpperText* ShowText(UpperTextGroup* group, const std::string& name, const std::string& text, float x, float y,
                    float z) {
    UpperText* t = group->FindText(name.c_str());
    if (!t) t = group->CreateText(name.c_str());
    t->SetText(text.c_str());
    const float colour[4] = {1, 1, 0, 1};
    t->SetColor(colour);
    const float position[3] = {x, y, z};
    t->SetPosition(position);
    t->Show();
    return t;
}

TEST(UpperText, SlotsStoreWhatTheyAreGiven) {
    TextFixture fx;
    UpperTextGroup* group = fx.Group();
    UpperText* text = group->CreateText("hero");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetName(), "hero");
    EXPECT_TRUE(text->IsVisible());
    // A new text starts changed, so its first Render draws it into a cell.
    EXPECT_TRUE(text->Dirty());
    EXPECT_STREQ(text->GetText(), "");
    text->SetVisible(false);
    EXPECT_FALSE(text->IsVisible());
    float colour[4] = {9, 9, 9, 9};
    // A new text's colour is all zeros: the 9s are overwritten.
    text->GetColor(colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), std::vector<float>(4, 0.0f));
    const float red[4] = {1, 0, 0, 0.5f};
    text->SetColor(red);
    text->GetColor(colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), std::vector<float>(red, red + 4));
    const float position[3] = {100, 50, 0.3f};
    text->SetPosition(position);
    // The stored position is moved half a pixel in x and y (100 becomes 99.5, 50 becomes 49.5),
    // while z is kept as given.
    EXPECT_FLOAT_EQ(text->GetPosition()[0], 99.5f);
    EXPECT_FLOAT_EQ(text->GetPosition()[1], 49.5f);
    EXPECT_FLOAT_EQ(text->GetPosition()[2], 0.3f);

    struct Case {
        std::string given, kept;
    };
    const Case cases[] = {
        {std::string(21, 'a'), std::string(20, 'a')},
        {std::string(20, 'b'), std::string(20, 'b')},
        // A two-byte character cut at byte 20 keeps its lead byte.
        {std::string(19, 'c') + "\xD6\xD0", std::string(19, 'c') + "\xD6"},
    };
    // Text is cut at 20 bytes: 21 letters keep 20, and exactly 20 keep all.
    for (const Case& c : cases) {
        text->SetText(c.given.c_str());
        EXPECT_EQ(text->GetText(), c.kept);
    }
    // The cut text still draws: the lead byte alone is one character.
    text->Show();
    group->Render();
    EXPECT_EQ(group->LastRedrawn(), 1);
}

TEST(UpperText, GroupsAndTextsByName) {
    TextFixture fx;
    UpperTextMgr& mgr = UpperTextMgr::Instance();
    UpperTextGroup* group = fx.Group("labels");
    // A duplicate group name gives null and leaves the first group findable.
    EXPECT_EQ(mgr.CreateGroup("labels"), nullptr);
    EXPECT_EQ(mgr.FindGroup("labels"), group);
    EXPECT_EQ(mgr.FindGroup("none"), nullptr);
    UpperText* a = group->CreateText("a");
    EXPECT_EQ(group->CreateText("a"), nullptr);
    EXPECT_EQ(group->FindText("a"), a);
    group->CreateText("b");
    a->Show();
    // Only shown texts are in the draw list: "b" was created but never shown.
    EXPECT_EQ(group->DrawList().size(), 1u);
    // Destroying a shown text also takes it out of the draw list, and a second destroy of the same
    // text fails.
    EXPECT_TRUE(group->DestroyText(a));
    EXPECT_TRUE(group->DrawList().empty());
    EXPECT_FALSE(group->DestroyText(a));
    EXPECT_TRUE(group->DestroyText("b"));
    EXPECT_FALSE(group->DestroyText("b"));
    EXPECT_FALSE(mgr.DestroyGroup("none"));
    EXPECT_TRUE(mgr.DestroyGroup(group));
    EXPECT_FALSE(mgr.DestroyGroup(group));
    EXPECT_EQ(mgr.FindGroup("labels"), nullptr);
}

TEST(UpperText, CellsFollowTheFontsCell) {
    TextFixture fx;
    UpperTextGroup* probe = fx.Group("probe");
    // The probe's own cell is the baseline the extra width and height are measured from.
    const int width = int(probe->Font()->CellWidth()), height = int(probe->Font()->CellHeight());
    struct Case {
        int fontWidth, fontHeight;
        int cellWidth, columns, rows, capacity;
    };
    // Worked numbers: cell width is 12 font cells (12 x 14 = 168), columns are 1024 / 168 = 6,
    // rows are 1024 / 16 = 64, capacity is 6 x 64 = 384. For the second case, 1024 / 120 gives 8
    // columns, 1024 / 20 gives 51 rows, and 8 x 51 gives 408.
    const Case cases[] = {{14, 16, 168, 6, 64, 384}, {10, 20, 120, 8, 51, 408},
                          // 12 x 86 does not fit 1024: no cells, nothing drawn.
                          {86, 16, 1032, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontWidth);
        UpperTextGroup* group = fx.Group(("g" + std::to_string(c.fontWidth)).c_str(), c.fontWidth - width,
                                         c.fontHeight - height);
        ASSERT_EQ(int(group->Font()->CellWidth()), c.fontWidth);
        EXPECT_EQ(group->CellWidth(), c.cellWidth);
        EXPECT_EQ(group->Columns(), c.columns);
        EXPECT_EQ(group->Rows(), c.rows);
        EXPECT_EQ(group->Capacity(), c.capacity);
        // The grid size is also reported as "columns,rows" in the captured output.
        EXPECT_TRUE(fx.world.capture.Contains(std::to_string(c.columns) + "," + std::to_string(c.rows)));
        // With no cells, Render adds no draw to the shared primitive.
        if (c.capacity == 0) {
            host::RecordingPrimitive* primitive = fx.Primitive();
            const int draws = primitive->drawCount;
            ShowText(group, "t", "abc", 100, 100, 0);
            group->Render();
            EXPECT_EQ(primitive->drawCount, draws);
        }
    }
}

TEST(UpperText, RenderSortsByDepthDrawsOnceAndRedrawsOnlyChangedCells) {
    TextFixture fx;
    UpperTextGroup* group = fx.Group();
    ShowText(group, "near", "ab", 100, 50, 0.2f);
    UpperText* far = ShowText(group, "far", "cd", 300, 80, 0.8f);
    far->Show();  // a second Show in the frame is ignored
    EXPECT_EQ(group->DrawList().size(), 2u);
    group->Render();
    // Both texts are new, so both cells are redrawn.
    EXPECT_EQ(group->LastRedrawn(), 2);
    host::RecordingPrimitive* p = fx.Primitive();
    // Two triangles per text: 4 in use for two texts, and 12 vertices.
    ASSERT_EQ(p->used, 4);
    ASSERT_GE(p->vertices.size(), 12u);
    EXPECT_EQ(p->badWrites, 0);
    // The farther text first; its rectangle spans x - W / 2 .. x + W / 2 from its stored
    // (offset) position.
    const float w = float(group->CellWidth()), h = float(group->CellHeight());
    EXPECT_FLOAT_EQ(p->vertices[0].x, 299.5f - w / 2);
    EXPECT_FLOAT_EQ(p->vertices[0].y, 79.5f);
    EXPECT_FLOAT_EQ(p->vertices[5].x, 299.5f + w / 2);
    EXPECT_FLOAT_EQ(p->vertices[5].y, 79.5f + h);
    EXPECT_FLOAT_EQ(p->vertices[0].z, 0.8f);
    EXPECT_FLOAT_EQ(p->vertices[6].x, 99.5f - w / 2);
    // Texture coordinates: the cell's rectangle of the 1024 x 1024 target.
    EXPECT_FLOAT_EQ(p->vertices[5].u - p->vertices[0].u, w / 1024);
    EXPECT_FLOAT_EQ(p->vertices[5].v - p->vertices[0].v, h / 1024);
    // The quads sample the group's own render target.
    EXPECT_EQ(p->textures[0], group->Target());
    EXPECT_EQ(p->calls.back(), "Draw(-1,-1,0)");

    // The next frame: unchanged texts keep their cells; a changed one is redrawn in its cell.
    ShowText(group, "near", "ab", 100, 50, 0.2f);
    group->FindText("far")->Show();
    group->Render();
    EXPECT_EQ(group->LastRedrawn(), 1);
    group->FindText("far")->Show();
    group->Render();
    EXPECT_EQ(group->LastRedrawn(), 0);
}

TEST(UpperText, RedrawnCellsHoldTheTextInItsColourWithAShadow) {
    TextFixture fx;
    UpperTextGroup* group = fx.Group();
    UpperText* text = ShowText(group, "t", "\xD6\xD0\xB9\xFA\xB0\xA1" "ab", 200, 200, 0);
    group->Render();
    auto* target = static_cast<d3d9::IDirect3DTexture9*>(group->Target()->GetSurface());
    ASSERT_NE(target, nullptr);
    d3d9::IDirect3DSurface9* pixels = target->Level(0);
    int yellow = 0, shadow = 0, outside = 0;
    // The text's cell origin in the target is its column times the cell width and its row times
    // the cell height.
    const std::uint32_t x0 = text->CellColumn() * std::uint32_t(group->CellWidth());
    const std::uint32_t y0 = text->CellRow() * std::uint32_t(group->CellHeight());
    for (std::uint32_t y = 0; y < 1024; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) {
            const std::uint32_t p = pixels->Pixel(x, y);
            const bool inCell = x >= x0 && x < x0 + std::uint32_t(group->CellWidth()) && y >= y0 &&
                                y < y0 + std::uint32_t(group->CellHeight());
            if (!inCell) {
                // Every pixel outside the text's cell must stay zero.
                outside += p != 0;
                continue;
            }
            // Pixels are read as A8R8G8B8: alpha in the top byte, then red, green and blue.
            const std::uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Yellow needs strong red and green with almost no blue. A shadow pixel is a visible,
            // near-black one.
            yellow += a > 150 && r > 150 && g > 150 && b < 30;
            shadow += a > 100 && r < 30 && g < 30 && b < 30;
        }
    EXPECT_GT(yellow, 5);
    EXPECT_GT(shadow, 5);
    EXPECT_EQ(outside, 0);
}

TEST(UpperText, FlushPutsBackTheDevicesTargetAndDepthSurface) {
    TextFixture fx;
    d3d9::IDirect3DDevice9& device = fx.device();
    d3d9::IDirect3DTexture9* own = nullptr;
    ASSERT_EQ(device.CreateTexture(64, 64, 1, d3d9::D3DUSAGE_RENDERTARGET, d3d9::D3DFMT_A8R8G8B8,
                                   d3d9::D3DPOOL_DEFAULT, &own, nullptr),
              0);
    d3d9::IDirect3DSurface9* ownDepth = nullptr;
    ASSERT_EQ(device.CreateDepthStencilSurface(64, 64, d3d9::D3DFMT_D24S8, 0, 0, false, &ownDepth, nullptr), 0);
    // The test binds its own target and depth surface, and Render must leave exactly these bound.
    device.SetRenderTarget(0, own->Level(0));
    device.SetDepthStencilSurface(ownDepth);
    UpperTextGroup* group = fx.Group();
    ShowText(group, "t", "abc", 100, 100, 0);
    device.ClearCalls();
    group->Render();
    const auto calls = device.Calls();
    // The text's glyphs must reach the device as this indexed draw from user memory during Render.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawIndexedPrimitiveUP(4,0,10000,18,101,28)"), calls.end());
    d3d9::IDirect3DSurface9* target = nullptr;
    d3d9::IDirect3DSurface9* depth = nullptr;
    // In Direct3D 9 both getters add a reference, which is why the surfaces they return are
    // released below.
    device.GetRenderTarget(0, &target);
    device.GetDepthStencilSurface(&depth);
    EXPECT_EQ(target, own->Level(0));
    EXPECT_EQ(depth, ownDepth);
    target->Release();
    depth->Release();
    device.SetDepthStencilSurface(nullptr);
    d3d9::IDirect3DSurface9* back = nullptr;
    device.GetRenderTarget(0, &back);
    back->Release();
    own->Release();
    ownDepth->Release();
}

TEST(UpperText, TwoHundredTextsInAFrameFitThePrimitive) {
    TextFixture fx;
    UpperTextGroup* group = fx.Group();
    // Of the 201 texts shown, the draw list keeps 200; the last Show is not listed.
    for (int i = 0; i < 201; ++i)
        ShowText(group, "t" + std::to_string(i), Hanzi(i) + std::to_string(i), float(i % 20) * 50, float(i / 20) * 20,
                 float(i) / 201);
    EXPECT_EQ(group->DrawList().size(), 200u);
    group->Render();
    host::RecordingPrimitive* p = fx.Primitive();
    EXPECT_EQ(p->used, 400);
    // 1200 vertices is 200 texts times six.
    EXPECT_EQ(p->capacity, 1200u);
    EXPECT_EQ(p->badWrites, 0);
    EXPECT_EQ(p->vertices.size(), 1200u);
    EXPECT_EQ(group->LastRedrawn(), 200);
    // Nearest (largest z) is t199, the first drawn.
    EXPECT_FLOAT_EQ(p->vertices[0].z, 199.0f / 201);
}

// Two hundred texts of eight letters, outlined, need more glyph quads than one glyph batch
// holds; every cell must still hold its whole text, as the first one does.
TEST(UpperText, EveryTextOfAFullFrameIsDrawnWhole) {
    TextFixture fx;
    UpperTextGroup* group = fx.Group();
    std::vector<UpperText*> texts;
    for (int i = 0; i < 200; ++i)
        texts.push_back(ShowText(group, "t" + std::to_string(i), "abcdefgh", float(i % 20) * 50, float(i / 20) * 20,
                                 float(i) / 200));
    group->Render();
    auto* target = static_cast<d3d9::IDirect3DTexture9*>(group->Target()->GetSurface());
    ASSERT_NE(target, nullptr);
    d3d9::IDirect3DSurface9* pixels = target->Level(0);
    const std::uint32_t w = std::uint32_t(group->CellWidth()), h = std::uint32_t(group->CellHeight());
    auto cell = [&](const UpperText* t) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                out.push_back(pixels->Pixel(t->CellColumn() * w + x, t->CellRow() * h + y));
        return out;
    };
    // The deepest text is laid out first.
    const std::vector<std::uint32_t> first = cell(texts.back());
    ASSERT_GT(std::count_if(first.begin(), first.end(), [](std::uint32_t p) { return p != 0; }), 20);
    int whole = 0;
    // Every text is the same eight letters in the same colour, so each cell must equal the first,
    // pixel for pixel.
    for (const UpperText* t : texts) whole += cell(t) == first;
    EXPECT_EQ(whole, 200);
}

TEST(UpperText, DeviceLossAndResetRedrawEveryText) {
    TextFixture fx;
    UpperTextGroup* group = fx.Group();
    ShowText(group, "a", "abc", 100, 100, 0);
    ShowText(group, "b", "def", 200, 100, 0);
    group->Render();
    ASSERT_NE(group->DepthSurface(), nullptr);
    const int surfaces = fx.device().LiveSurfaces();
    // Losing the device releases the group's depth surface, leaving one fewer live surface.
    UpperTextMgr::Instance().OnDeviceLost();
    EXPECT_EQ(group->DepthSurface(), nullptr);
    EXPECT_EQ(fx.device().LiveSurfaces(), surfaces - 1);
    fx.world.host().renderer.ClearCalls();
    UpperTextMgr::Instance().OnDeviceReset();
    EXPECT_NE(group->DepthSurface(), nullptr);
    // Reset forgets every cell record and the draw list, so texts must be shown again and are all
    // redrawn.
    EXPECT_EQ(group->CellRecordCount(), 0u);
    EXPECT_TRUE(group->DrawList().empty());
    const auto calls = fx.world.host().renderer.Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"ReleaseTexture", "CreateTexture(1024,1024,21,1,1,0)",
                                               "CreateDepthSurface(1024,1024,75)"}));
    group->FindText("a")->Show();
    group->FindText("b")->Show();
    group->Render();
    EXPECT_EQ(group->LastRedrawn(), 2);
    // Without a target nothing is drawn.
    UpperTextGroup* bare = UpperTextMgr::Instance().CreateGroup("bare");
    bare->CreateText("x")->Show();
    const int draws = fx.Primitive()->drawCount;
    bare->Render();
    EXPECT_EQ(fx.Primitive()->drawCount, draws);
}

TEST(UpperText, WorldForwardsToItsNameGroupAndGivesEverythingBackAtShutdown) {
    TextFixture fx;
    host::ReferenceHost& host = fx.world.host();
    const int gdiBefore = gdi::LiveObjects();
    World& world = World::Instance();
    world.SetNameFont("SimSun", 14, 1, 0, 0, 1, 0, 0, 0);
    render::IUpperText* text = world.CreateNameText("hero");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(world.CreateNameText("hero"), nullptr);
    text->SetText("abc");
    text->Show();
    // Clearing the name draw list empties the "world_name" group's list, which the world forwards
    // to.
    world.ClearNameDrawList();
    EXPECT_TRUE(UpperTextMgr::Instance().FindGroup("world_name")->DrawList().empty());
    text->Show();
    world.RenderUpperTexts();
    // One shown name text uses two triangles.
    EXPECT_EQ(fx.Primitive()->used, 2);
    EXPECT_TRUE(world.DestroyNameText(text));
    EXPECT_FALSE(world.DestroyNameText(text));
    // The text's removal leaves one dynamic buffer still alive until shutdown.
    EXPECT_EQ(host.renderer.LiveDynamicBuffers(), 1);
    // Shutdown must release every primitive, texture, buffer and surface and leave GDI objects at
    // or below their count before the test.
    world.Shutdown();
    EXPECT_EQ(host.renderer.LivePrimitives(), 0);
    EXPECT_EQ(host.renderer.LiveTextures(), 0);
    EXPECT_EQ(host.renderer.LiveDynamicBuffers(), 0);
    EXPECT_EQ(fx.device().LiveTextures(), 0);
    EXPECT_EQ(fx.device().LiveSurfaces(), 0);
    EXPECT_LE(gdi::LiveObjects(), gdiBefore);
    EXPECT_EQ(host.renderer.BadReleases(), 0);
    // A later start finds the name group again.
    EXPECT_NE(UpperTextMgr::Instance().FindGroup("world_name"), nullptr);
    // Restarts the world so later tests find it initialized.
    world.Initialize(60);
}

// At process exit the host has gone: the managers' destructors must call nothing of it.
TEST(UpperTextDeathTest, ExitAfterTheHostWentCallsNothingOfIt) {
    // The threadsafe style runs the death test in a fresh run of the test binary.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The fixture is made with new and not deleted, so its destructor never runs. The host is
    // destroyed by hand, and exit runs the managers' static destructors. Exit code 0 shows none of
    // them reached the destroyed host.
    EXPECT_EXIT(
        {
            auto* fx = new GlyphFixture;
            UpperTextGroup* group = UpperTextMgr::Instance().CreateGroup("late");
            group->SetFont("SimSun", 12, 1, 0, 0, 1, 0, 400);
            ShowText(group, "t", "abc", 10, 10, 0);
            group->Render();
            // The host goes without a shutdown of the module's text objects.
            fx->world.capture.bound.host.~ReferenceHost();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
