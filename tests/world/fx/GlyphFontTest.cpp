/*
 * Tests a font that caches glyphs in a 512-pixel square texture page and turns text into quads in
 * a vertex batch that all fonts share. Each test builds a GlyphFixture, whose GDI and device fakes
 * let it measure, fail or record calls. Fonts come only from GlyphFontMgr, keyed by face and
 * numbers and counted by reference. The usual order is ResetBatch to open a batch, then
 * MeasureText or DrawText, which rasterise and cache new characters and append quads, then Flush,
 * which draws the batch. The tests cover cell sizing, cell reuse between batches, vertex layout,
 * failure paths, device state around a flush, and two threads sharing one font.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/Device.h"
#include "tests/support/world/fx/GlyphFixture.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::GlyphFont;
using world::GlyphFontMgr;
using world::GlyphInfo;
using world::GlyphVertex;

// RGBA in 0..1; in a vertex colour white becomes 0xFFFFFFFF and black outlines become 0xFF000000.
const float kWhite[4] = {1, 1, 1, 1};
const float kBlack[4] = {0, 0, 0, 1};

// Same arguments return the same cached font and add a reference, so tests that call this twice
// share one font.
GlyphFont* Font(std::int32_t height = 12, std::int32_t greyscale = 1, std::int32_t extraWidth = 0,
                std::int32_t extraHeight = 0, std::int32_t weight = 400) {
    return GlyphFontMgr::Instance().GetFont("SimSun", height, greyscale, extraWidth, extraHeight, 1, 0, weight);
}

// The vertices of the last draws, at the front of the batch the fonts share.
const GlyphVertex* Batch() { return GlyphFontMgr::Instance().Batch().data(); }

// The font's cell should equal this extent: one probe character measured by GDI in the same face
// and height, with the DC deleted before the font it selected.
gdi::SIZE ProbeSize(std::int32_t height) {
    gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
    gdi::HFONT font = gdi::CreateFontA(height, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 4, 2, "SimSun");
    gdi::SelectObject(dc, font);
    const gdi::WCHAR probe[1] = {u'\u6EBA'};
    gdi::SIZE size;
    gdi::GetTextExtentPoint32W(dc, probe, 1, &size);
    gdi::DeleteDC(dc);
    gdi::DeleteObject(font);
    return size;
}

// With a 12-pixel-wide cell the page holds 512 / 12 = 42 columns; capacity is rows times columns
// but never over 2500, and lines step two pixels more than a cell.
TEST(GlyphFont, CellIsTheMeasuredProbeAndLayoutFollows) {
    GlyphFixture fx;
    const gdi::SIZE probe = ProbeSize(12);
    GlyphFont* font = Font(12);
    EXPECT_EQ(font->CellWidth(), std::uint32_t(probe.cx));
    EXPECT_EQ(font->CellHeight(), std::uint32_t(probe.cy));
    EXPECT_EQ(font->Columns(), 512u / font->CellWidth());
    EXPECT_EQ(font->Rows(), 512u / font->CellHeight());
    EXPECT_EQ(font->Capacity(), std::min(font->Rows() * font->Columns(), 2500u));
    EXPECT_EQ(font->WrapWidth(), 512u);
    EXPECT_EQ(font->AlphaRef(), 1);
    EXPECT_EQ(font->LineHeight(), font->CellHeight() + 2);
    EXPECT_GT(font->Ascent(), 0);
    ASSERT_NE(font->Page(), nullptr);
    EXPECT_EQ(font->Page()->Format(), d3d9::D3DFMT_A8);
    EXPECT_EQ(font->Page()->Pool(), d3d9::D3DPOOL_MANAGED);
}

// The extra width and height are added to the probe extent to give the cell.
TEST(GlyphFont, CellDimensionsOutsideTheirRangeAreReplacedOrRefused) {
    GlyphFixture fx;
    const gdi::SIZE probe = ProbeSize(12);
    const gdi::SIZE defaultProbe = ProbeSize(0);
    struct Case {
        std::int32_t height, extraWidth, extraHeight;
        std::uint32_t cellWidth, cellHeight;  // 0: a font without cells
    };
    // For example, extraWidth -probe.cx leaves a width of 0, which becomes the height 12. At
    // height 0 the same replacement gives 0 again, so no cells are made.
    const Case cases[] = {
        {12, 101, 0, 12, std::uint32_t(probe.cy)},           // over 100: the height
        {12, 0, 200, std::uint32_t(probe.cx), 12},
        {12, -probe.cx, 0, 12, std::uint32_t(probe.cy)},      // 0: the height
        {0, -defaultProbe.cx, 0, 0, 0},                       // the height 0 would divide by zero
        {-300, 0, 0, 0, 0},                                   // a negative height gives no cell
        {12, -probe.cx - 3, 0, 0, 0},                         // a negative cell
    };
    // A font without cells does not fail: measuring gives 0 and DrawText returns 0 without queuing
    // a vertex.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "," << c.extraWidth << "," << c.extraHeight);
        GlyphFont* font = Font(c.height, 1, c.extraWidth, c.extraHeight);
        if (c.cellWidth == 0) {
            EXPECT_EQ(font->Capacity(), 0u);
            EXPECT_EQ(font->MeasureText("ab"), 0u);
            EXPECT_EQ(font->DrawText(0, 0, kWhite, "ab", false, kBlack, false), 0);
            EXPECT_EQ(font->VertexCount(), 0u);
        } else {
            EXPECT_EQ(font->CellWidth(), c.cellWidth);
            EXPECT_EQ(font->CellHeight(), c.cellHeight);
        }
    }
}

// Two failures behave differently: a failed GDI font leaves no cells but DrawText still succeeds,
// while a missing page makes DrawText return E_FAIL.
TEST(GlyphFont, FailedFontOrPageDrawsNothing) {
    {
        GlyphFixture fx;
        gdi::FailFontCreation(true);
        GlyphFont* font = Font();
        EXPECT_EQ(font->Capacity(), 0u);
        EXPECT_EQ(font->MeasureText("abc"), 0u);
        EXPECT_EQ(font->DrawText(0, 0, kWhite, "abc", true, kBlack, false), 0);
        EXPECT_EQ(font->VertexCount(), 0u);
    }
    {
        GlyphFixture fx;
        // Texture creation fails, so the font is built without a page.
        fx.device().FailCreation(1);
        GlyphFont* font = Font();
        EXPECT_EQ(font->Page(), nullptr);
        EXPECT_EQ(font->Capacity(), 0u);
        EXPECT_EQ(font->DrawText(0, 0, kWhite, "abc", false, kBlack, false), d3d9::E_FAIL);
        EXPECT_EQ(font->Flush(), 0);
    }
}

// The face name and each number must stay apart in the key. Otherwise "F" with 1 and 12 and "F"
// with 11 and 2 would run together, as would "F1" with 2 and "F" with 12, and only two fonts would
// exist instead of four.
TEST(GlyphFontMgr, KeysSeparateTheirNumbersAndCountReferences) {
    GlyphFixture fx;
    GlyphFontMgr& mgr = GlyphFontMgr::Instance();
    GlyphFont* a = mgr.GetFont("F", 1, 12, 0, 0, 1, 0, 0);
    GlyphFont* b = mgr.GetFont("F", 11, 2, 0, 0, 1, 0, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(mgr.GetFont("F1", 2, 0, 0, 0, 1, 0, 0), mgr.GetFont("F", 12, 0, 0, 0, 1, 0, 0));
    EXPECT_EQ(mgr.FontCount(), 4u);
    GlyphFont* again = mgr.GetFont("F", 1, 12, 0, 0, 1, 0, 0);
    EXPECT_EQ(again, a);
    EXPECT_EQ(a->RefCount(), 2u);
    const int textures = fx.device().LiveTextures();
    // The first Release drops the count from two to one. The second removes the font from the
    // manager and frees its page texture.
    a->Release();
    EXPECT_EQ(mgr.FontCount(), 4u);
    a->Release();
    EXPECT_EQ(mgr.FontCount(), 3u);
    EXPECT_EQ(fx.device().LiveTextures(), textures - 1);
    // The key of a font already removed finds nothing.
    EXPECT_FALSE(mgr.ReleaseFont(GlyphFontMgr::MakeKey("F", 1, 12, 0, 0, 1, 0, 0)));
    EXPECT_TRUE(mgr.ReleaseFont(b->Key()));
    // Clear removes every font and frees every page, whatever the reference counts.
    mgr.Clear();
    EXPECT_EQ(mgr.FontCount(), 0u);
    EXPECT_EQ(fx.device().LiveTextures(), 0);
    // The shared state comes back with the next font.
    GlyphFont* c = Font();
    EXPECT_EQ(c->DrawText(0, 0, kWhite, "x", false, kBlack, false), 0);
    EXPECT_EQ(c->VertexCount(), 4u);
}

// The page holds what FreeType itself renders for the character: grey levels scaled to 0..64
// and back up by four, or the monochrome bits as 0 and 255.
TEST(GlyphFont, PagePixelsEqualFreeTypesBitmapOfTheCharacter) {
    GlyphFixture fx;
    // A separate FreeType face on the same font file gives the reference bitmap.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, gdi::FaceFile().c_str(), 0, &face), 0);
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    // FreeType sizes are 26.6 fixed point, so 16 << 6 asks for a 16-pixel cell.
    request.height = 16 << 6;
    ASSERT_EQ(FT_Request_Size(face, &request), 0);
    const std::string character = "\xD6\xD0";  // U+4E2D in GBK
    for (int greyscale : {1, 0}) {
        SCOPED_TRACE(greyscale);
        GlyphFont* font = Font(16, greyscale);
        // Measuring caches the character, so CachedGlyph can find its cell.
        EXPECT_GT(font->MeasureText(character.c_str()), 0u);
        const GlyphInfo* glyph = font->CachedGlyph(character);
        ASSERT_NE(glyph, nullptr);
        // The reference is rendered in the mode matching the font: anti-aliased when greyscale,
        // one bit a pixel otherwise.
        ASSERT_EQ(FT_Load_Char(face, 0x4E2D, greyscale ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, greyscale ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        ASSERT_EQ(glyph->blackBoxWidth, std::int32_t(bm.width));
        ASSERT_EQ(glyph->blackBoxHeight, std::int32_t(bm.rows));
        EXPECT_EQ(glyph->originY, face->glyph->bitmap_top);
        d3d9::IDirect3DSurface9* page = font->Page()->Level(0);
        int differing = 0, inked = 0;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                const std::uint8_t* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
                unsigned expected;
                // For example, FreeType's 128 gives (8192 + 127) / 255 = 32, times 4 = 128. 255
                // gives 64 * 4 = 256, clamped to 255.
                if (greyscale)
                    expected = std::min(255u, (row[x] * 64u + 127u) / 255u * 4u);
                else
                    expected = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                // The glyph starts at the top-left of its cell, and its level is read from the top
                // byte of the page pixel.
                const unsigned got = page->Pixel(glyph->column * font->CellWidth() + x,
                                                 glyph->row * font->CellHeight() + y) >> 24;
                differing += got != expected;
                inked += got != 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 10);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(GlyphFont, SpacesAdvanceOnlyAndLineFeedsStartLines) {
    GlyphFixture fx;
    GlyphFont* font = Font();
    // Spaces alone, an empty string and a null pointer measure 0, and blank text queues no quad.
    EXPECT_EQ(font->MeasureText("   "), 0u);
    EXPECT_EQ(font->MeasureText(""), 0u);
    EXPECT_EQ(font->MeasureText(nullptr), 0u);
    EXPECT_EQ(font->DrawText(0, 0, kWhite, "   ", false, kBlack, false), 0);
    EXPECT_EQ(font->VertexCount(), 0u);
    EXPECT_EQ(font->DrawText(0, 0, kWhite, "", false, kBlack, false), 0);

    const std::uint32_t a = font->MeasureText("a");
    // The space between the two glyphs adds nothing to the measured width.
    EXPECT_EQ(font->MeasureText("a a"), 2 * a);
    font->SetCharSpacing(3);
    // The spacing is added after each glyph, the last one too: 2a + 2 * 3.
    EXPECT_EQ(font->MeasureText("aa"), 2 * a + 6);
    font->SetCharSpacing(0);

    font->ResetBatch();
    // Three drawn glyphs; the space and the line feed make no quad.
    ASSERT_EQ(font->DrawText(10, 20, kWhite, "a a\na", false, kBlack, false), 0);
    // weight 400: one quad a glyph.
    ASSERT_EQ(font->VertexCount(), 12u);
    const GlyphVertex* v = Batch();
    // In drawing, a space moves the pen int(cellWidth * 0.38): for a 12-pixel cell, int(4.56) = 4
    // pixels.
    const float space = float(int(float(font->CellWidth()) * 0.38f));
    EXPECT_FLOAT_EQ(v[4].x - v[0].x, float(a) + space);
    EXPECT_FLOAT_EQ(v[8].x, v[0].x);
    // A line feed returns to the start x and moves down one cell height (line spacing is 0 here),
    // not LineHeight.
    EXPECT_FLOAT_EQ(v[9].y - v[1].y, float(font->CellHeight()));
    // The quad: (left, bottom), (left, top), (right, bottom), (right, top), the half-pixel offset in.
    const GlyphInfo* glyph = font->CachedGlyph("a");
    ASSERT_NE(glyph, nullptr);
    // The black box is centred in the glyph's advance by integer division, and its top is placed
    // from the ascent less the glyph's origin.
    EXPECT_FLOAT_EQ(v[1].x, 10 - 0.5f + float((glyph->advance - glyph->blackBoxWidth) / 2));
    EXPECT_FLOAT_EQ(v[1].y, 20 - 0.5f + float(font->Ascent() - glyph->originY));
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, float(glyph->blackBoxHeight));
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, float(glyph->blackBoxWidth));
    // Texture coordinates span the black box over the 512-pixel page width.
    EXPECT_FLOAT_EQ(v[3].u - v[1].u, float(glyph->blackBoxWidth) / 512);
    EXPECT_FLOAT_EQ(v[0].z, 0.001f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
}

TEST(GlyphFont, QuadsAndTrianglesPerGlyph) {
    GlyphFixture fx;
    struct Case {
        bool outlined, shadowOnly;
        std::int32_t weight;
        std::uint32_t quads, triangles;
    };
    // Two triangles a quad. Outlining adds eight quads a glyph, shadow-only adds two, and weight 0
    // adds one quad a glyph in every mode.
    const Case cases[] = {{false, false, 400, 1, 2}, {true, true, 400, 3, 6},  {true, false, 400, 9, 18},
                          {false, false, 0, 2, 4},   {true, true, 0, 4, 8},    {true, false, 0, 10, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outlined << c.shadowOnly << c.weight);
        GlyphFont* font = Font(12, 1, 0, 0, c.weight);
        font->ResetBatch();
        // An alpha of 0.5 becomes 0x80 in the packed colour, so red reads 0x80FF0000.
        const float red[4] = {1, 0, 0, 0.5f};
        ASSERT_EQ(font->DrawText(0, 0, red, "ab", c.outlined, kBlack, c.shadowOnly), 0);
        EXPECT_EQ(font->VertexCount(), 2 * 4 * c.quads);
        EXPECT_EQ(font->TriangleCount(), 2 * c.triangles);
        const GlyphVertex* v = Batch();
        // Outline quads first, displaced by one pixel; the text quad last, undisplaced.
        const std::uint32_t last = 4 * (c.quads - 1);
        EXPECT_EQ(v[last].colour, 0x80FF0000u);
        if (c.outlined) {
            EXPECT_EQ(v[0].colour, 0xFF000000u);
            // The first outline quad is shifted one pixel right of the text quad, and the second
            // one pixel down.
            EXPECT_FLOAT_EQ(v[0].x - v[last].x, 1.0f);
            EXPECT_FLOAT_EQ(v[4].y - v[last].y, 1.0f);
        }
    }
}

TEST(GlyphFont, WrapsWhenTheLineWouldPassTheWrapWidth) {
    GlyphFixture fx;
    GlyphFont* font = Font();
    const std::uint32_t a = font->MeasureText("a");
    // Two glyphs fit exactly; the third would pass the width, so it wraps.
    font->SetWrapWidth(2 * a);
    font->SetLineSpacing(4);
    font->ResetBatch();
    // Outlined and shadow-only gives three quads a glyph, twelve vertices. The text quad of glyph
    // n starts at 12n + 8.
    ASSERT_EQ(font->DrawText(0, 0, kWhite, "aaa", true, kBlack, true), 0);
    const GlyphVertex* v = Batch();
    // Three quads a glyph; the third glyph's text quad starts the next line, one pixel lower
    // for the outline.
    EXPECT_FLOAT_EQ(v[8 + 24].y - v[8].y, float(font->CellHeight() + 4 + 1));
    EXPECT_FLOAT_EQ(v[8 + 24].x, v[8].x);
}

TEST(GlyphFont, CellsFillInOrderThenReuseUnusedOnesAndLastCellZero) {
    GlyphFixture fx;
    // An 8-pixel cell makes so many cells that the 2500 cap applies.
    GlyphFont* font = Font(8);
    ASSERT_EQ(font->Capacity(), 2500u);
    font->ResetBatch();
    // With every cell free, the character measured i-th takes cell i, so the last lands in column
    // 2499 % Columns.
    for (int i = 0; i < 2500; ++i) ASSERT_GT(font->MeasureText(Hanzi(i).c_str()), 0u) << i;
    const GlyphInfo* first = font->CachedGlyph(Hanzi(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(font->CachedGlyph(Hanzi(2499))->column, 2499 % font->Columns());
    // Every cell was used in this batch: the 2501st character goes to cell (0, 0).
    font->MeasureText(Hanzi(2500).c_str());
    // Cell 0's earlier character is evicted from the cache.
    EXPECT_EQ(font->CachedGlyph(Hanzi(0)), nullptr);
    const GlyphInfo* newest = font->CachedGlyph(Hanzi(2500));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->column, 0u);
    EXPECT_EQ(newest->row, 0u);
    // A new batch: the highest cell not used since takes the next new character.
    font->ResetBatch();
    // Hanzi(2500) is already cached, so it only marks cell 0 used in the new batch.
    font->MeasureText(Hanzi(2500).c_str());
    // The highest unused cell, 2499, is taken and its character is evicted; 2498 keeps its
    // character.
    font->MeasureText(Hanzi(2501).c_str());
    const GlyphInfo* reused = font->CachedGlyph(Hanzi(2501));
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->row * font->Columns() + reused->column, 2499u);
    EXPECT_EQ(font->CachedGlyph(Hanzi(2499)), nullptr);
    EXPECT_NE(font->CachedGlyph(Hanzi(2498)), nullptr);
    // Later new characters of the batch go on down, past cells a cached character used.
    font->MeasureText(Hanzi(2497).c_str());
    const auto cellOf = [&](int i) {
        const GlyphInfo* g = font->CachedGlyph(Hanzi(i));
        return g ? int(g->row * font->Columns() + g->column) : -1;
    };
    font->MeasureText((Hanzi(2502) + Hanzi(2503) + Hanzi(2504)).c_str());
    // The search continues downward from 2499: 2498, then 2497 is skipped because it was used,
    // then 2496 and 2495.
    EXPECT_EQ(cellOf(2502), 2498);
    EXPECT_EQ(cellOf(2503), 2496);
    EXPECT_EQ(cellOf(2504), 2495);
    EXPECT_EQ(cellOf(2497), 2497);
}

TEST(GlyphFont, UnrasterisableCharactersDrawNothing) {
    GlyphFixture fx;
    GlyphFont* font = Font();
    ASSERT_GT(font->MeasureText("a"), 0u);
    // Outline requests now fail, so a new character cannot be rasterised.
    gdi::FailGlyphOutlines(true);
    font->ResetBatch();
    EXPECT_EQ(font->MeasureText("b"), 0u);
    EXPECT_EQ(font->DrawText(0, 0, kWhite, "b", false, kBlack, false), 0);
    EXPECT_EQ(font->VertexCount(), 0u);
    EXPECT_EQ(font->CachedGlyph("b"), nullptr);
    // Cached glyphs still draw.
    EXPECT_EQ(font->DrawText(0, 0, kWhite, "ab", false, kBlack, false), 0);
    // Only the cached "a" yields a quad; the failed "b" adds nothing.
    EXPECT_EQ(font->VertexCount(), 4u);
    gdi::FailGlyphOutlines(false);
    // A page that cannot be written caches nothing either.
    fx.device().FailTextureLocks(true);
    EXPECT_EQ(font->MeasureText("c"), 0u);
    EXPECT_EQ(font->CachedGlyph("c"), nullptr);
}

TEST(GlyphFont, UndrawableCharactersAreTriedOnceAndTakeOneCellEach) {
    GlyphFixture fx;
    // At height 40 the capacity is small enough to fill; four cells are left free.
    GlyphFont* font = Font(40);
    const int cached = int(font->Capacity()) - 4;
    ASSERT_GT(cached, 0);
    font->ResetBatch();
    for (int i = 0; i < cached; ++i) ASSERT_GT(font->MeasureText(Hanzi(i).c_str()), 0u) << i;
    // A control character the face has no glyph for and a byte pair that is not GBK, many
    // times over, then two new characters: the page has room for all four.
    const char* const undrawable[] = {"\x01", "\x81\x20"};
    std::string text;
    for (int k = 0; k < 300; ++k) text += std::string(undrawable[0]) + undrawable[1];
    text += Hanzi(cached) + Hanzi(cached + 1);
    const std::uint64_t outlines = gdi::GlyphOutlineCalls();
    const std::uint32_t width = font->MeasureText(text.c_str());
    // Four distinct characters repeated 300 times cost only three outline requests. Each is tried
    // once, and one of the undrawable sequences never reaches an outline request.
    EXPECT_EQ(gdi::GlyphOutlineCalls() - outlines, 3u);
    // Every character measured in this batch is still on the page.
    for (int i = 0; i < cached + 2; ++i) EXPECT_NE(font->CachedGlyph(Hanzi(i)), nullptr) << i;
    for (const char* c : undrawable) EXPECT_EQ(font->CachedGlyph(c), nullptr);
    // The undrawable characters add no width.
    EXPECT_EQ(width, font->MeasureText((Hanzi(cached) + Hanzi(cached + 1)).c_str()));
    // Drawing them, in this batch or a later one, asks the font engine nothing more.
    for (int batch = 0; batch < 2; ++batch) {
        font->ResetBatch();
        EXPECT_EQ(font->DrawText(0, 0, kWhite, text.c_str(), false, kBlack, false), 0);
        // Eight vertices: only the two new characters make quads.
        EXPECT_EQ(font->VertexCount(), 8u);
        EXPECT_EQ(font->MeasureText(undrawable[0]), 0u);
    }
    // The failure is remembered across batches, so drawing the text again asks for no more
    // outlines.
    EXPECT_EQ(gdi::GlyphOutlineCalls() - outlines, 3u);
}

TEST(GlyphFont, LoneLeadByteIsOneCharacterAndNothingIsReadPastTheText) {
    GlyphFixture fx;
    GlyphFont* font = Font();
    const std::uint32_t a = font->MeasureText("a");
    // Heap copies, so that a read past the end shows under the address sanitizer.
    for (const char* text : {"\xD6", "a\xD6", "\xD6\xD0\xD6"}) {
        SCOPED_TRACE(text);
        // Each text is copied to the heap with its terminator and nothing beyond it.
        const std::size_t n = std::strlen(text);
        std::unique_ptr<char[]> copy(new char[n + 1]);
        std::memcpy(copy.get(), text, n + 1);
        font->ResetBatch();
        font->MeasureText(copy.get());
        EXPECT_EQ(font->DrawText(0, 0, kWhite, copy.get(), false, kBlack, false), 0);
    }
    // The lone lead byte is not a GBK character: it draws nothing and takes no width.
    EXPECT_EQ(font->MeasureText("a\xD6"), a);
    EXPECT_EQ(font->MeasureText("\xD6\xD0\xD6"), font->MeasureText("\xD6\xD0"));
}

TEST(GlyphFont, BlackBoxesLargerThanTheCellStayInsideIt) {
    GlyphFixture fx;
    for (int greyscale : {1, 0}) {
        SCOPED_TRACE(greyscale);
        // A cell far narrower and lower than the glyphs.
        GlyphFont* font = Font(40, greyscale, -30, -30);
        ASSERT_GT(font->Capacity(), 0u);
        ASSERT_LT(font->CellWidth(), 20u);
        font->MeasureText("\xD6\xD0");
        const GlyphInfo* glyph = font->CachedGlyph("\xD6\xD0");
        ASSERT_NE(glyph, nullptr);
        // The black box is clipped to the cell.
        EXPECT_LE(glyph->blackBoxWidth, std::int32_t(font->CellWidth()));
        EXPECT_LE(glyph->blackBoxHeight, std::int32_t(font->CellHeight()));
        d3d9::IDirect3DSurface9* page = font->Page()->Level(0);
        int outside = 0;
        for (unsigned y = 0; y < 512; ++y)
            for (unsigned x = 0; x < 512; ++x)
                if (x >= font->CellWidth() || y >= font->CellHeight()) outside += page->Pixel(x, y) != 0;
        EXPECT_EQ(outside, 0);
    }
}

TEST(GlyphFont, BatchStopsAtItsSizeAndAFullBatchFails) {
    GlyphFixture fx;
    GlyphFont* font = Font();
    font->ResetBatch();
    // A wrap width of 2^30 keeps all 1200 glyphs on one line.
    const std::string text(1200, 'a');
    // 1200 glyphs of 9 quads: 43200 vertices, of which the first 10000 are written.
    font->SetWrapWidth(1u << 30);
    // VertexCount counts every vertex asked for, although the batch holds only the first 10000.
    EXPECT_EQ(font->DrawText(0, 0, kWhite, text.c_str(), true, kBlack, false), 0);
    EXPECT_EQ(font->VertexCount(), 1200u * 36);
    // Once the batch is full, a further draw fails.
    EXPECT_EQ(font->DrawText(0, 0, kWhite, "a", false, kBlack, false), d3d9::E_FAIL);
    // The draw is limited to what the indices hold.
    fx.device().ClearCalls();
    EXPECT_EQ(font->Flush(), 0);
    bool drew = false;
    for (const std::string& call : fx.device().Calls())
        drew |= call == "DrawIndexedPrimitiveUP(4,0,10000,5000,101,28)";
    EXPECT_TRUE(drew);
}

TEST(GlyphFont, FlushDrawsIntoTheTargetAndRestoresTheDeviceStates) {
    GlyphFixture fx;
    d3d9::IDirect3DDevice9& device = fx.device();
    GlyphFont* font = Font(24);
    font->ResetBatch();
    // With nothing queued, Flush returns 0.
    EXPECT_EQ(font->Flush(), 0);  // nothing queued: no draw
    const float green[4] = {0, 1, 0, 1};
    ASSERT_EQ(font->DrawText(20, 20, green, "\xD6\xD0", false, kBlack, false), 0);

    // The states the flush may change: render states, texture stage states 1 to 6 of stages 0 and
    // 1, the sampler's min filter, the FVF and whether a texture is bound.
    auto snapshot = [&device] {
        std::vector<std::uint32_t> s;
        std::uint32_t v;
        for (auto state : {d3d9::D3DRS_ZENABLE, d3d9::D3DRS_ZWRITEENABLE, d3d9::D3DRS_ALPHATESTENABLE,
                           d3d9::D3DRS_SRCBLEND, d3d9::D3DRS_DESTBLEND, d3d9::D3DRS_ALPHAREF,
                           d3d9::D3DRS_ALPHABLENDENABLE}) {
            device.GetRenderState(state, &v);
            s.push_back(v);
        }
        for (std::uint32_t stage : {0u, 1u})
            for (std::uint32_t t = 1; t <= 6; ++t) {
                device.GetTextureStageState(stage, d3d9::D3DTEXTURESTAGESTATETYPE(t), &v);
                s.push_back(v);
            }
        device.GetSamplerState(0, d3d9::D3DSAMP_MINFILTER, &v);
        s.push_back(v);
        device.GetFVF(&v);
        s.push_back(v);
        d3d9::IDirect3DTexture9* t = nullptr;
        device.GetTexture(0, &t);
        s.push_back(t ? 1 : 0);
        // GetTexture adds a reference, which is released here so the snapshot leaves the count
        // unchanged.
        if (t) t->Release();
        return s;
    };
    const auto before = snapshot();
    device.ClearCalls();
    ASSERT_EQ(font->Flush(), 0);
    // Every captured state is back to its value from before the flush.
    EXPECT_EQ(snapshot(), before);
    const auto calls = device.Calls();
    // One quad gives two triangles.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawIndexedPrimitiveUP(4,0,10000,2,101,28)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState(27,1)"), calls.end());

    // The glyph landed in the back buffer: green where the page is fully inked.
    d3d9::IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device.GetRenderTarget(0, &target), 0);
    const GlyphInfo* glyph = font->CachedGlyph("\xD6\xD0");
    const GlyphVertex* v = Batch();
    d3d9::IDirect3DSurface9* page = font->Page()->Level(0);
    int matched = 0, inked = 0;
    for (int y = 0; y < glyph->blackBoxHeight; ++y)
        for (int x = 0; x < glyph->blackBoxWidth; ++x) {
            const std::uint32_t alpha = page->Pixel(glyph->column * font->CellWidth() + x,
                                                    glyph->row * font->CellHeight() + y) >> 24;
            // Only the two highest levels the greyscale scaling gives count as fully inked. Source
            // 255 gives 255, while about 250 gives (16000 + 127) / 255 = 63, times 4 = 252.
            if (alpha != 252 && alpha != 255) continue;
            ++inked;
            // v[1] is the quad's top-left. Adding 0.5 undoes the half-pixel offset, giving the
            // pixel the glyph's first row and column land on.
            const std::uint32_t pixel = target->Pixel(std::uint32_t(v[1].x + 0.5f) + x, std::uint32_t(v[1].y + 0.5f) + y);
            // The green byte (bits 8 to 15) must be near full and the red byte (bits 16 to 23)
            // zero.
            matched += ((pixel >> 8) & 0xFF) >= 250 && ((pixel >> 16) & 0xFF) == 0;
        }
    target->Release();
    EXPECT_GT(inked, 10);
    EXPECT_EQ(matched, inked);
}

// The main thread and a loading-screen thread draw with the same font; the one lock keeps the
// cache and the shared batch whole.
TEST(GlyphFontThread, TwoThreadsDrawWithOneFont) {
    GlyphFixture fx;
    // With 8-pixel cells the capacity is 2500. The two threads use characters up to offset 3099,
    // so cells are evicted while both draw.
    GlyphFont* font = Font(8);
    auto work = [font](int offset) {
        for (int i = 0; i < 300; ++i) {
            const std::string text = Hanzi(offset + i % 50) + "ab" + Hanzi(offset + (i * 7) % 3000);
            font->MeasureText(text.c_str());
            font->DrawText(0, 0, kWhite, text.c_str(), true, kBlack, false);
            // Each thread resets the shared batch every 20 iterations, often while the other is
            // still adding to it.
            if (i % 20 == 0) font->ResetBatch();
        }
    };
    std::thread other(work, 100);
    work(0);
    other.join();
    // The cache still works after both threads are done.
    EXPECT_GT(font->MeasureText(Hanzi(0).c_str()), 0u);
}

}  // namespace
