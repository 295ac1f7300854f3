/*
 * Checks that a context object turns the system font or a named face into one display list per
 * character code, and that those lists really draw. LitAround draws one character through the
 * lists and counts white pixels read back from the context's DC. Failure paths are forced through
 * the fixture's injection switches and judged by the message boxes shown and the GDI objects left
 * alive. Copying a context object never takes its font record. A record is handed to another
 * context object only where that context holds the record's lists.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "tests/support/scene/GlFixture.h"

namespace {

using KytFontTest = quor::test::GlFixture;

// Pixels lit after calling the list of `code` at raster position (10, 10) of a 48x48 window.
int LitAround(KytOgl& o, unsigned base, char code, int& litFar)
{
    // A 48x48 orthographic projection with identity modelview maps GL units one to one onto window
    // pixels, so raster position (10, 10) is pixel (10, 10) from the bottom left.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 48, 0, 48, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glRasterPos2i(10, 10);
    // glCallLists adds the list base to each byte, so code 'H' (72) calls list listBase + 72.
    glListBase(base);
    glCallLists(1, GL_UNSIGNED_BYTE, &code);
    // The pixels are read back from the DC only after the swap.
    o.SwapBuffers();
    int lit = 0;
    litFar = 0;
    // All 2304 pixels are scanned, and only pure white counts, because the clear is black and the
    // glyph is drawn white. `litFar` counts white pixels outside the box next to the raster
    // position, so any glyph drawn in the wrong place shows up there.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            if (GetPixel(o.GetHdc(), x, y) != RGB(255, 255, 255))
                continue;
            // GL row 10 is window row 37 from the top; glyphs stand on it, to the right.
            const bool near = x >= 9 && x < 40 && y >= 5 && y <= 40;
            (near ? lit : litFar) += 1;
        }
    return lit;
}

TEST_F(KytFontTest, SystemFontBuildsListsThatDraw)
{
    KytOgl& o = Open(48, 48);
    KytFont* font = o.SetFont(nullptr, 12);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->listBase, 0u);
    // Lists exist for 'A' and for code 254, so the lists reach at least up to 254.
    EXPECT_TRUE(glIsList(font->listBase + 'A'));
    EXPECT_TRUE(glIsList(font->listBase + 254));
    int far = 0;
    // More than 10 white pixels must lie by the raster position and none elsewhere.
    EXPECT_GT(LitAround(o, font->listBase, 'H', far), 10);
    EXPECT_EQ(far, 0);
    // The system font stays selected.
    EXPECT_EQ(o.GetHdc()->font, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(MessageBoxes().empty());
    const unsigned base = font->listBase;
    // DeleteLists frees the lists and sets listBase back to 0, so a second call cannot free a
    // range that other lists have since taken.
    font->DeleteLists();
    EXPECT_EQ(font->listBase, 0u);
    EXPECT_FALSE(glIsList(base + 'A'));
    delete font;
}

TEST_F(KytFontTest, NamedFontIsUsedThenDeselectedAndDeleted)
{
    KytOgl& o = Open(48, 48);
    HGDIOBJ before = o.GetHdc()->font;
    KytFont* font = o.SetFont(const_cast<char*>("Sans"), 12);
    ASSERT_NE(font, nullptr);
    // After SetFont the DC holds the font it held before, so the named font was selected only
    // while the lists were built.
    EXPECT_EQ(o.GetHdc()->font, before);
    // No GDI object is left alive, so the font created for the face was deleted after use.
    EXPECT_EQ(LiveGdiObjects(), 0);
    int far = 0;
    EXPECT_GT(LitAround(o, font->listBase, 'W', far), 10);
    font->DeleteLists();
    delete font;
}

// One failure path: `inject` sets a fault before SetFont runs, `noDc` uses a context object that
// was never given a window, `face` null asks for the system font, and `texts` and `captions` list
// the expected message boxes in the order they appear.
struct FontFailure {
    const char* what;
    void (*inject)();
    bool noDc;
    const char* face;
    std::vector<std::string> texts;
    std::vector<std::string> captions;
};

class FontFailures : public quor::test::GlFixture,
                     public ::testing::WithParamInterface<FontFailure> {};

TEST_P(FontFailures, ShowTheirMessagesAndGiveNull)
{
    const FontFailure& c = GetParam();
    KytOgl& o = Open(16, 16);
    if (c.inject)
        c.inject();
    // A default-constructed context object, which the "no device context" case asks for a font.
    KytOgl noDc;
    KytOgl& target = c.noDc ? noDc : o;
    // The live GDI object count is taken before the call, so anything a failed path creates and
    // leaves behind shows as a difference at the end.
    const int objects = LiveGdiObjects();
    KytFont* font = target.SetFont(const_cast<char*>(c.face), 10);
    EXPECT_EQ(font, nullptr) << c.what;
    // This is an ASSERT so that the loop below never indexes past the boxes that were actually
    // shown.
    ASSERT_EQ(MessageBoxes().size(), c.texts.size()) << c.what;
    for (size_t i = 0; i < c.texts.size(); ++i) {
        EXPECT_EQ(MessageBoxes()[i].text, c.texts[i]) << c.what;
        EXPECT_EQ(MessageBoxes()[i].caption, c.captions[i]) << c.what;
    }
    EXPECT_EQ(LiveGdiObjects(), objects) << c.what;
}

// The text the box shows when the bitmap call fails. It is compared byte for byte, trailing CR LF
// included.
const char* kNoMemory = "Not enough memory resources are available to process this command.\r\n";

// A single failed bitmap call is retried (see OneFailedBitmapCallIsRetried), so
// `failUseFontBitmaps = 2` makes both attempts fail. That failure is checked for a named face and
// for the system font alike.
INSTANTIATE_TEST_SUITE_P(
    Paths, FontFailures,
    ::testing::Values(
        FontFailure{"no device context", nullptr, true, nullptr, {"SetupFont failed."}, {"Error"}},
        FontFailure{"font not created", [] { Inject().failCreateFont = true; }, false, "Sans",
                    {"NewFontCreate failed.", "SetupFont failed."}, {"Error", "Error"}},
        FontFailure{"bitmaps fail twice", [] { Inject().failUseFontBitmaps = 2; }, false, "Sans",
                    {kNoMemory, "SetupFont failed."}, {"Error", "Error"}},
        FontFailure{"bitmaps fail twice, system font", [] { Inject().failUseFontBitmaps = 2; },
                    false, nullptr, {kNoMemory, "SetupFont failed."}, {"Error", "Error"}}),
    [](const ::testing::TestParamInfo<FontFailure>& info) {
        // Names the case for gtest: every character that is not alphanumeric becomes '_', so "no
        // device context" becomes no_device_context.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(KytFontTest, OneFailedBitmapCallIsRetried)
{
    KytOgl& o = Open(16, 16);
    Inject().failUseFontBitmaps = 1;
    KytFont* font = o.SetFont(nullptr, 10);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(MessageBoxes().empty());
    // Two bitmap calls were made: the first failed, the retry succeeded, and no box was shown.
    EXPECT_EQ(Stats().useFontBitmaps, 2);
    font->DeleteLists();
    delete font;
}

TEST_F(KytFontTest, FailureBoxesCarryTheirIconsAndOwners)
{
    KytOgl& o = Open(16, 16);
    Inject().failUseFontBitmaps = 2;
    EXPECT_EQ(o.SetFont(nullptr, 10), nullptr);
    ASSERT_EQ(MessageBoxes().size(), 2u);
    // The memory box has no owner and an information icon. The closing "SetupFont failed." box
    // belongs to the fixture's window and carries an error icon.
    EXPECT_EQ(MessageBoxes()[0].owner, nullptr);
    EXPECT_EQ(MessageBoxes()[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(MessageBoxes()[1].owner, wnd);
    EXPECT_EQ(MessageBoxes()[1].type, MB_ICONERROR);
}

TEST_F(KytFontTest, CopiesNeverFreeTheFontTwice)
{
    KytOgl& o = Open(16, 16);
    KytFont* font = o.SetFont(nullptr, 10);
    ASSERT_NE(font, nullptr);
    // The record is given to `o`, so the copies below are made from an object that holds a font.
    o.SetFontRecord(font);
    {
        // A copy shares the GL context but starts with no font. Otherwise both destructors would
        // free the same record.
        KytOgl copy(o);
        EXPECT_EQ(copy.GetFont(), nullptr);
        EXPECT_EQ(copy.GetHglrc(), o.GetHglrc());
        KytOgl assigned;
        assigned = o;
        EXPECT_EQ(assigned.GetFont(), nullptr);
    }
    // The copies going out of scope left the original's record in place.
    EXPECT_EQ(o.GetFont(), font);
    font->DeleteLists();
}

// A font record names display lists of the GL context that made it, whichever context object
// asked: a context object sharing that context takes it, one on another context (or on the same
// one made again) refuses it, and a copied record follows its source. Whoever refuses makes its
// own, as the glyphs do, so every taker then draws its text.
struct FontHandOver {
    // `taken` is whether the taker must keep the record it is handed.
    const char* what;
    // `maker` builds the record and `taker` is handed it.
    enum Who { Original, Sharer, Other } maker, taker;
    // What happens between making and handing over. MakerMadeAgain recreates the maker's context,
    // SharerGone destroys the sharer, and RecordCopied replaces the record with a copy of it.
    enum Then { Nothing, MakerMadeAgain, SharerGone, RecordCopied } then;
    bool taken;
};

class FontHandOvers : public quor::test::GlFixture,
                      public ::testing::WithParamInterface<FontHandOver> {};

TEST_P(FontHandOvers, TakenOnlyWhereItsListsAreAndTextDraws)
{
    const FontHandOver& c = GetParam();
    KytOgl& original = Open(48, 48);
    // A copy of `original`, which shares its GL context (see CopiesNeverFreeTheFontTwice).
    auto sharer = std::make_unique<KytOgl>(original);
    HWND otherWnd = CreateStandInWindow(48, 48);
    // A second window with its own GL context, unrelated to the original's.
    auto other = std::make_unique<KytOgl>(otherWnd, 32, 24);
    ASSERT_TRUE(other->Create(48, 48));
    const auto who = [&](FontHandOver::Who w) -> KytOgl* {
        return w == FontHandOver::Original ? &original : w == FontHandOver::Sharer ? sharer.get() : other.get();
    };
    KytFont* record = who(c.maker)->SetFont(nullptr, 10);
    ASSERT_NE(record, nullptr) << c.what;
    switch (c.then) {
    case FontHandOver::Nothing: break;
    // Create makes a new GL context for the maker, so the record's lists belong to a context that
    // no longer draws.
    case FontHandOver::MakerMadeAgain: ASSERT_TRUE(who(c.maker)->Create(48, 48)) << c.what; break;
    case FontHandOver::SharerGone: sharer.reset(); break;
    case FontHandOver::RecordCopied: {
        // The copy replaces the record, and the source is deleted; the case then shows whether the
        // copy still counts as belonging to its maker's context.
        auto* copy = new KytFont(*record);
        delete record;
        record = copy;
        break;
    }
    }
    KytOgl* taker = who(c.taker);
    ASSERT_NE(taker, nullptr) << c.what;
    // A refusal is reported on stderr with the words "not taken", so stderr is captured around the
    // hand-over.
    testing::internal::CaptureStderr();
    taker->SetFontRecord(record);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taker->GetFont() == record, c.taken) << c.what;
    EXPECT_EQ(said.find("not taken") != std::string::npos, !c.taken) << c.what;
    // A refused record is still the test's to delete. The taker then builds and takes its own
    // font, so every case ends with text that draws.
    if (taker->GetFont() != record) {
        delete record;
        taker->SetFontRecord(taker->SetFont(nullptr, 10));
    }
    ASSERT_NE(taker->GetFont(), nullptr) << c.what;
    // The taker's context is made current so the lists it calls are its own.
    ASSERT_TRUE(taker->MakeCurrent()) << c.what;
    glViewport(0, 0, 48, 48);
    int far = 0;
    EXPECT_GT(LitAround(*taker, taker->GetFont()->listBase, 'H', far), 10) << c.what;
    EXPECT_EQ(far, 0) << c.what;
    // The sharer is dropped first, then the other context is deleted explicitly before its object
    // goes.
    sharer.reset();
    other->DeleteContext();
    other.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, FontHandOvers,
    ::testing::Values(
        FontHandOver{"a sharer takes the original's", FontHandOver::Original, FontHandOver::Sharer,
                     FontHandOver::Nothing, true},
        FontHandOver{"the original takes a gone sharer's", FontHandOver::Sharer, FontHandOver::Original,
                     FontHandOver::SharerGone, true},
        FontHandOver{"its maker made again refuses it", FontHandOver::Original, FontHandOver::Original,
                     FontHandOver::MakerMadeAgain, false},
        FontHandOver{"another context refuses it", FontHandOver::Original, FontHandOver::Other,
                     FontHandOver::Nothing, false},
        FontHandOver{"another context refuses a copy", FontHandOver::Original, FontHandOver::Other,
                     FontHandOver::RecordCopied, false},
        FontHandOver{"its maker takes a copy", FontHandOver::Original, FontHandOver::Original,
                     FontHandOver::RecordCopied, true},
        FontHandOver{"a sharer takes a copy", FontHandOver::Original, FontHandOver::Sharer,
                     FontHandOver::RecordCopied, true}),
    [](const ::testing::TestParamInfo<FontHandOver>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// ChangeFont answers the font it replaced, here the system font, and selects a new one: lfHeight
// -12 asks for a 12-unit character height, in the Shift-JIS charset.
TEST_F(KytFontTest, ChangeFontSelectsTheDefaultGothicFace)
{
    KytOgl& o = Open(16, 16);
    HFONT old = o.ChangeFont();
    EXPECT_EQ(old, GetStockObject(SYSTEM_FONT));
    const LOGFONTA& lf = o.GetHdc()->font->lf;
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(std::string(lf.lfFaceName), "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");
    // SelectObject of the context deletes what it replaces.
    o.SelectObject(GetStockObject(SYSTEM_FONT));
    // Selecting the stock font deleted the font ChangeFont had created, so no GDI object stays
    // alive.
    EXPECT_EQ(LiveGdiObjects(), 0);
}

}  // namespace
