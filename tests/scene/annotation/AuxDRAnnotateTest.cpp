// Review balloons: the number in a circle in balloon mode with the 10-point GUI face, the title
// otherwise, the widened pick, the drag box of each mode, and copies that keep no saved area.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <random>
#include <cstring>
#include <memory>
#include <string>

#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/view/KytScene.h"
#include "tests/support/scene/GlFixture.h"

namespace {

using quor::test::GlFixture;

// Inherits the constructors and makes Copy public, so the tests can build annotations directly and
// call Copy on them.
class Note : public AuxDRAnnotate {
public:
    using AuxDRAnnotate::AuxDRAnnotate;
    using AuxDRAnnotate::Copy;
};

class Review : public GlFixture {
protected:
    // Each test starts with one annotation of `part` reading `record`, with the balloon switch
    // left off by TearDown; the record's balloon offset of 20 puts the balloon 20 units right of
    // the part at 12.5, so at 32.5.
    void SetUp() override
    {
        GlFixture::SetUp();
        // The tests read what the views write through the window system.
        quor::wgl::LogCalls(true);
        record.title = "Note";
        record.uBalloon = 7;
        record.textColor = 0x00FF00;
        record.vBalloonOffset = WqVector3D(20.0, 0.0, 0.0);
        part.mech.vPos = WqVector3D(12.5, 32.5, 0.0);
        note = std::make_unique<Note>(AuxDRAnnotate::ID, &part);
        note->pDRData = &record;
        note->bDrawBalloon = true;
    }
    void TearDown() override
    {
        // The balloon switch is class-wide, so it goes back to false here and balloon mode cannot
        // leak into the next test; the note is released before the fixture's own teardown runs.
        KytScene::bDRAnno_BlnEna = false;
        note.reset();
        GlFixture::TearDown();
    }
    // Opens a 64 by 64 window whose orthographic view maps one world unit to one pixel, y upward,
    // and copies its matrices and viewport into AuxAnnotate's shared arrays so the annotation
    // projects through this same view: world (32.5, 32.5) lands on window (32, 32).
    KytOgl& OpenPixels()
    {
        KytOgl& o = Open(64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64, 0, 64, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glGetDoublev(GL_MODELVIEW_MATRIX, AuxAnnotate::modelM);
        glGetDoublev(GL_PROJECTION_MATRIX, AuxAnnotate::projM);
        glGetIntegerv(GL_VIEWPORT, AuxAnnotate::viewP);
        return o;
    }
    // Extent of `text` plus its terminator in the font balloon mode must use.
    static SIZE Extent(KytOgl& o, const char* text, bool balloon)
    {
        // CreatePointFont takes tenths of a point, so 100 gives the 10-point size of the stock GUI
        // face; the extent counts strlen plus one character, and the previous font goes back into
        // the context before returning.
        LOGFONTA lf{};
        if (balloon) {
            LOGFONTA gui{};
            GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
            CFont f;
            f.CreatePointFont(100, gui.lfFaceName);
            f.GetLogFont(&lf);
        } else {
            lf = KytAnnotateData::GetDefaultFont();
        }
        HFONT prev = o.ChangeFont(&lf);
        SIZE s{};
        GetTextExtentPoint32A(o.GetHdc(), text, static_cast<int>(std::strlen(text)) + 1, &s);
        o.SelectObject(prev);
        return s;
    }
    static bool Logged(HDC dc, const std::string& line)
    {
        // Matches a whole logged call, arguments included, not a prefix.
        const auto& log = CallLog(dc);
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    KytLink part;
    KytDRAnnotateData record;
    std::unique_ptr<Note> note;
};

// The balloon sits at window (32, 32); its anchor at (12, 32).
TEST_F(Review, BalloonModeWritesTheNumberInACircle)
{
    KytOgl& o = OpenPixels();
    note->Draw();
    EXPECT_DOUBLE_EQ(note->vBalloonPos.x, 32.5);
    // Compared after the balloon draw, so every pen, brush or font the balloon pass makes must be
    // deleted by its end.
    const int objects = LiveGdiObjects();
    KytScene::bDRAnno_BlnEna = true;
    note->DrawGDI(&o);
    const SIZE s = Extent(o, "7", true);
    // Half the text height, rounded up: the text's top sits that far above the balloon point so
    // the text is centred on it; with a height of 13, h is 7 and the text goes out at y 25.
    const int h = (s.cy + 1) / 2;
    EXPECT_TRUE(Logged(o.GetHdc(), "TextOutA(32," + std::to_string(32 - h) + ",\"7\")"));
    const auto& log = CallLog(o.GetHdc());
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("Ellipse", 0) == 0; }));
    EXPECT_EQ(LiveGdiObjects(), objects);

    KytScene::bDRAnno_BlnEna = false;
    note->DrawGDI(&o);
    const SIZE t = Extent(o, "Note", false);
    EXPECT_TRUE(
        Logged(o.GetHdc(), "TextOutA(32," + std::to_string(32 - (t.cy + 1) / 2) + ",\"Note\")"));
    // One annotation of a balloon group writes; the others do not.
    note->bDrawBalloon = false;
    // With bDrawBalloon off, the draw must add no call at all to the log.
    const size_t lines = CallLog(o.GetHdc()).size();
    note->DrawGDI(&o);
    EXPECT_EQ(CallLog(o.GetHdc()).size(), lines);
}

TEST_F(Review, BalloonModeWidensThePickByTheTextHeight)
{
    KytOgl& o = OpenPixels();
    note->Draw();
    struct Case {
        bool balloon;
        int dx;  // from the box's left edge; the right edge is tested as well
        bool hit;
    };
    // A click just outside the widened box can still lie inside the balloon's circle, so
    // the balloon mode's misses are checked against the circle below.
    for (const Case c : {Case{false, 0, true}, Case{false, -1, false}, Case{true, 0, true}}) {
        KytScene::bDRAnno_BlnEna = c.balloon;
        const SIZE s = Extent(o, c.balloon ? "7" : "Note", c.balloon);
        const int widen = c.balloon ? s.cy : 0;
        // In balloon mode both edges move out by the text height: with a width of 7 and a height
        // of 13 the box spans 19 to 52, and a dx of -1 probes one pixel outside either edge.
        const int left = 32 - widen + c.dx, right = 32 + s.cx + widen - c.dx;
        EXPECT_EQ(note->Pick(&o, left, 32), c.hit) << c.balloon << " " << c.dx;
        EXPECT_EQ(note->Pick(&o, right, 32), c.hit) << c.balloon << " " << c.dx;
    }
    KytScene::bDRAnno_BlnEna = true;
    note->DrawGDI(&o);
    int l = 0, t = 0, r = 0, b = 0;
    // Lines that are not an ellipse leave the four values as they were, so the bounds kept are
    // those of the last ellipse in the log.
    for (const std::string& line : CallLog(o.GetHdc()))
        std::sscanf(line.c_str(), "Ellipse(%d,%d,%d,%d)", &l, &t, &r, &b);
    ASSERT_LT(l, r);
    // One pixel left of the circle at its middle height, and one pixel above its top, both miss;
    // one pixel below the top hits.
    EXPECT_FALSE(note->Pick(&o, l - 1, (t + b) / 2));
    EXPECT_FALSE(note->Pick(&o, (l + r) / 2, t - 1));
    EXPECT_TRUE(note->Pick(&o, (l + r) / 2, t + 1));
    // The leader, 5 pixels either side, only between its ends.
    EXPECT_TRUE(note->Pick2(&o, 20, 37));
    EXPECT_FALSE(note->Pick2(&o, 20, 38));
    EXPECT_FALSE(note->Pick2(&o, 9, 32));
}

// In balloon mode a click anywhere inside the circle drawn around the number takes the
// annotation, for numbers of any length and balloons anywhere in the window.
TEST_F(Review, BalloonModePicksInsideTheDrawnCircle)
{
    KytOgl& o = OpenPixels();
    KytScene::bDRAnno_BlnEna = true;
    // A fixed seed gives the same twelve numbers and balloon places on every run; the offsets put
    // the balloon between 7.5 and 52.5 on each axis.
    std::mt19937 rng(17);
    std::uniform_int_distribution<unsigned> number(0, 99999);
    std::uniform_real_distribution<double> place(-5.0, 40.0);
    for (int t = 0; t < 12; ++t) {
        record.uBalloon = number(rng);
        record.vBalloonOffset = WqVector3D(place(rng), place(rng) - 20.0, 0.0);
        note->Draw();
        // Only lines logged by this draw are scanned, so ellipses from earlier trials are not
        // counted.
        const size_t from = CallLog(o.GetHdc()).size();
        note->DrawGDI(&o);
        const auto& log = CallLog(o.GetHdc());
        int l = 0, top = 0, r = 0, b = 0, ellipses = 0;
        for (size_t i = from; i < log.size(); ++i)
            ellipses += std::sscanf(log[i].c_str(), "Ellipse(%d,%d,%d,%d)", &l, &top, &r, &b) == 4;
        ASSERT_EQ(ellipses, 1);
        const double cx = (l + r) / 2.0, cy = (top + b) / 2.0, radius = (r - l) / 2.0;
        int inside = 0, missed = 0;
        for (int y = top; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                if (std::hypot(x - cx, y - cy) <= radius - 1.0) {
                    ++inside;
                    missed += !note->Pick(&o, x, y);
                }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(missed, 0) << "number " << record.uBalloon << " of " << inside;
        // Well outside the circle and the number's box: no pick.
        EXPECT_FALSE(note->Pick(&o, static_cast<int>(cx), static_cast<int>(cy + radius) + 3));
    }
}

TEST_F(Review, DragBoxesOfBothModesAndTheirRestore)
{
    KytOgl& o = OpenPixels();
    // The window is filled with a known colour and the whole picture is kept after the normal
    // draw, so any pixel a drag box leaves behind shows up as a change.
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    note->Draw();
    o.SwapBuffers();
    std::vector<COLORREF> before;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            before.push_back(GetPixel(o.GetHdc(), x, y));
    const int baseline = LiveGdiObjects();
    for (bool balloon : {true, false}) {
        KytScene::bDRAnno_BlnEna = balloon;
        // Moves the balloon 2 units up on each pass; y points up in the world and down in the
        // window, so the point is at 30 after the first pass and at 28 after the second, the plain
        // mode's.
        note->MoveEndPos(WqVector3D(0.0, 2.0, 0.0), false);
        note->Dragging(&o);
        const SIZE s = Extent(o, balloon ? "7" : "Note", balloon);
        const int h = (s.cy + 1) / 2;
        int x = 0, y = 0;
        x = 32;
        y = 32 - (balloon ? 2 : 4);
        // rcBack holds left, top, width and height; the balloon box starts 2 text heights left of
        // the point and 3 half-heights above it, and is 4 text heights wider and 6 half-heights
        // taller than the text.
        if (balloon) {
            EXPECT_EQ(note->rcBack[0], x - 2 * s.cy);
            EXPECT_EQ(note->rcBack[1], y - 3 * h);
            EXPECT_EQ(note->rcBack[2], s.cx + 4 * s.cy);
            EXPECT_EQ(note->rcBack[3], s.cy + 1 + 6 * h);
        } else {
            EXPECT_EQ(note->rcBack[0], x);
            EXPECT_EQ(note->rcBack[1], y - h);
            EXPECT_EQ(note->rcBack[2], s.cx);
            EXPECT_EQ(note->rcBack[3], s.cy + 1);
        }
        int orange = 0, changed = 0;
        for (int yy = 0; yy < 64; ++yy)
            for (int xx = 0; xx < 64; ++xx) {
                const COLORREF c = GetPixel(o.GetHdc(), xx, yy);
                const bool in = xx >= note->rcBack[0] && xx < note->rcBack[0] + note->rcBack[2] &&
                                yy >= note->rcBack[1] && yy < note->rcBack[1] + note->rcBack[3];
                // COLORREF is 0x00BBGGRR, so 0x0080FF is full red with half green.
                orange += in && c == 0x0080FF;
                // Pixels outside the current box must match the snapshot, so the first pass's
                // balloon box must have been restored when the plain box was drawn.
                changed += !in && c != before[size_t(yy) * 64 + xx];
            }
        EXPECT_GT(orange, 10) << balloon;
        EXPECT_EQ(changed, 0) << balloon;
    }
    note->EndDrag();
    EXPECT_EQ(LiveGdiObjects(), baseline);
}

TEST_F(Review, CopiesAndCopyFreeTheirOwnSavedAreaOnly)
{
    KytOgl& o = OpenPixels();
    const int baseline = LiveGdiObjects();
    note->Draw();
    note->Dragging(&o);
    ASSERT_NE(note->hBackBitmap, nullptr);
    Note target(AuxDRAnnotate::ID, &part);
    target.pDRData = &record;
    target.bDrawBalloon = true;
    target.Draw();
    target.Dragging(&o);
    ASSERT_NE(target.hBackBitmap, nullptr);
    // Before the copy, target holds its own saved area and a backup flag; after it, it holds
    // neither and shares the source's record, and only the source's bitmap stays alive above the
    // baseline.
    target.bBackup = 1;
    target.Copy(note.get());
    EXPECT_EQ(target.hBackBitmap, nullptr);
    EXPECT_EQ(target.bBackup, 0);
    EXPECT_EQ(target.pDRData, &record);
    EXPECT_EQ(LiveGdiObjects(), baseline + 1);
    {
        // Copies made by value or by DuplicateDRAnnotate hold no bitmap, so destroying them at the
        // end of this block leaves the source's bitmap in place; releasing the source then brings
        // the count back to the baseline with no bad release.
        Note byValue(*note);
        EXPECT_EQ(byValue.hBackBitmap, nullptr);
        std::unique_ptr<AuxDRAnnotate> dup(note->DuplicateDRAnnotate());
        EXPECT_EQ(dup->hBackBitmap, nullptr);
    }
    note.reset();
    EXPECT_EQ(LiveGdiObjects(), baseline);
    EXPECT_EQ(Stats().badRelease, 0);
}

TEST_F(Review, EndPositionsOnTheReviewRecord)
{
    KytDRAnnotateData other;
    other.vBalloonOffset = WqVector3D(1, 2, 3);
    Note second(AuxDRAnnotate::ID, &part);
    EXPECT_FALSE(note->CopyEndPos(&second));  // the other has no record
    second.pDRData = &other;
    // CopyEndPos takes the other record's balloon offset, here z 3; MoveEndPos then adds its
    // vector to the offset, so x goes from 1 to 2.
    ASSERT_TRUE(note->CopyEndPos(&second));
    EXPECT_DOUBLE_EQ(record.vBalloonOffset.z, 3.0);
    ASSERT_TRUE(note->MoveEndPos(WqVector3D(1, 0, 0), false));
    EXPECT_DOUBLE_EQ(record.vBalloonOffset.x, 2.0);
    EXPECT_DOUBLE_EQ(note->GetGDIObjPoint(nullptr).x, 0.0);
    // With no record, MoveEndPos has nothing to move and reports false.
    note->pDRData = nullptr;
    EXPECT_FALSE(note->MoveEndPos(WqVector3D(1, 0, 0), false));
}

} // namespace
