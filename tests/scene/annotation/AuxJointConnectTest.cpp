// Constraint labels: the entry operations, label texts, lines and cones, the labels' frames
// and picks, and copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxJointConnect.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/GlFixture.h"
#include "tests/support/scene/OverlayGl.h"

namespace {

using overlaytest::Feedback;
using overlaytest::Primitive;
using quor::test::GlFixture;

// One entry's two parts and flags, copied out so the tests compare plain values.
struct State {
    KytLink* a;
    KytLink* b;
    bool active, draw;
};

// Walks the list from GetFirstItem in order, so indices follow the order in which entries were
// added, with removals closing the gap.
std::vector<State> Entries(const AuxJointConnect& j)
{
    std::vector<State> out;
    for (KytItem<AuxJointConnectData>* n = j.GetFirstItem(); n; n = n->next)
        out.push_back({n->item->pLink1, n->item->pLink2, n->item->bActive, n->item->bDraw});
    return out;
}

TEST(AuxJointConnect, EntriesByPairRules)
{
    KytLink a, b, c, d;
    KytRelElement r1, r2;
    AuxJointConnect j(7);
    // After these calls the list holds, in order, (c, b), (a, b) active, (b, c) with draw off, and
    // (a, d).
    EXPECT_TRUE(j.AddTarget(&c, &b, &r1));
    // (a, b) after (c, b) is refused only when a is c or b.
    EXPECT_FALSE(j.AddTarget(&c, &b, nullptr));
    EXPECT_FALSE(j.AddTarget(&b, &b, nullptr));
    // The fourth argument marks the entry active; the fifth, false in the next call, clears its
    // draw flag.
    EXPECT_TRUE(j.AddTarget(&a, &b, nullptr, true));
    EXPECT_TRUE(j.AddTarget(&b, &c, &r2, false, false));
    EXPECT_TRUE(j.AddTarget(&a, &d, nullptr));
    ASSERT_EQ(j.GetCount(), 4);
    auto e = Entries(j);
    EXPECT_EQ(e[1].a, &a);
    EXPECT_TRUE(e[1].active);
    EXPECT_FALSE(e[2].draw);

    KytLink *x = nullptr, *y = nullptr;
    // GetActive returns the first active entry in list order.
    ASSERT_TRUE(j.GetActive(&x, &y));
    EXPECT_EQ(x, &a);
    EXPECT_EQ(y, &b);
    // (b, b) matches every entry whose second part is b.
    j.ReverseActiveState(&b, &b);
    // Both entries ending in b end up active, (a, b) included though it already was, while (b, c)
    // and (a, d) stay inactive; (c, b), being first, is what GetActive now returns.
    e = Entries(j);
    EXPECT_TRUE(e[0].active);
    EXPECT_TRUE(e[1].active);
    EXPECT_FALSE(e[2].active);
    EXPECT_FALSE(e[3].active);
    ASSERT_TRUE(j.GetActive(&x, &y));
    EXPECT_EQ(x, &c);
    j.ReverseActiveState(&d, &a);
    // After (d, a), no entry is active.
    EXPECT_FALSE(j.GetActive(&x, &y));

    // SetRelation finds (a, b) by its parts; no entry pairs d with c, so the second call fails.
    EXPECT_TRUE(j.SetRelation(&a, &b, &r2));
    EXPECT_FALSE(j.SetRelation(&d, &c, &r2));
    EXPECT_TRUE(j.SetDrawData(&r2, false));  // the first with r2: (a, b)
    EXPECT_FALSE(Entries(j)[1].draw);
    KytRelElement unknown;
    EXPECT_FALSE(j.SetDrawData(&unknown, true));
    j.SetDrawFlag(&c, true);  // (c, b) and (b, c)
    e = Entries(j);
    EXPECT_TRUE(e[0].draw);
    EXPECT_TRUE(e[2].draw);
    j.SetDrawFlag(&b, &a, false);  // either order
    EXPECT_FALSE(Entries(j)[1].draw);
    j.SetDrawFlag(&b, &a, true);
    EXPECT_TRUE(Entries(j)[1].draw);
    // AllHide clears every entry's draw flag.
    j.AllHide();
    for (const State& s : Entries(j))
        EXPECT_FALSE(s.draw);

    // (d, a) does not remove the stored (a, d), so the call reports false.
    EXPECT_FALSE(j.RemoveTarget(&d, &a));
    EXPECT_TRUE(j.RemoveTarget(&b, &b));  // (c, b)
    // Only the first entry ending in b goes; (a, b) stays and becomes first.
    EXPECT_EQ(j.GetCount(), 3);
    EXPECT_EQ(Entries(j)[0].a, &a);
    // Re-adding (c, b) appends it at the end of the list.
    EXPECT_TRUE(j.AddTarget(&c, &b, nullptr));
    EXPECT_EQ(Entries(j).back().a, &c);
    j.ClearData();
    EXPECT_EQ(j.GetCount(), 0);
    EXPECT_EQ(j.GetFirstItem(), nullptr);
    // IsDraw is false once the list is empty.
    EXPECT_FALSE(j.IsDraw());
}

TEST(AuxJointConnect, LabelTexts)
{
    // A row with record false passes a null pointer; each row compares the whole returned text.
    struct Row {
        bool record;
        int type, count;
        const char* text;
    } rows[] = {
        {false, 0, 0, "\x96\xa2\x92\xe8\x8b\x60"},
        {true, -1, 0, "\x96\xa2\x92\xe8\x8b\x60"},
        {true, 0, 0, "\x8e\x95\x8e\xd4"},
        {true, 1, 0, "\x8d\x61/\x8a\x4f\x8e\xfc"},
        {true, 2, 3, "\x83\x73\x83\x93\x8d\x53\x91\xa9+C"},
        {true, 3, 0, "\x95\xfb\x8c\xfc\x8d\x53\x91\xa9"},
        {true, 4, 1, "\x8e\xe8\x93\xae+C"},
        {true, 5, 0, "\x92\xbc\x90\xfc\x8d\x53\x91\xa9"},
        {true, 6, 0, ""},
        {true, -2, 2, "+C"},
    };
    // Types 2 and 4 with a nonzero count end in "+C", and type -2 with count 2 gives "+C" alone;
    // type -1 gives the same text as no record, and type 6 gives an empty string.
    for (const Row& r : rows) {
        KytRelElement rel;
        rel.nType = r.type;
        rel.nCount = r.count;
        EXPECT_EQ(AuxJointConnect::LabelText(r.record ? &rel : nullptr), r.text) << r.type;
    }
}

class JointConnectGl : public GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        // The tests read what the views write through the window system.
        quor::wgl::LogCalls(true);
        // Joint points sit at each part's origin, so lines and cones run between the parts'
        // positions.
        for (KytLink* l : {&a, &b, &c})
            l->vJointPoint = WqVector3D(0, 0, 0);
    }
    // Everything drawn, in world units (the overlay view scaled by 10).
    std::vector<Primitive> World(AuxJointConnect& j)
    {
        // Drawn at a tenth of its size so world coordinates fit the overlay view, then scaled back
        // by 10 so the checks read world units.
        auto prims = Feedback([&] {
            glPushMatrix();
            glScaled(0.1, 0.1, 0.1);
            j.Draw();
            glPopMatrix();
        });
        for (Primitive& p : prims)
            for (auto& v : p.v)
                for (double& x : v)
                    x *= 10.0;
        return prims;
    }
    KytLink a, b, c;
};

TEST_F(JointConnectGl, ConesPointAlongEveryPairIncludingTheZAxis)
{
    Open(64, 64);
    AuxJointConnect j(7);
    EXPECT_TRUE(World(j).empty());  // no entries: nothing, draw flag or not
    // Create makes the quadric the cones are drawn with; a view radius of 40 gives a cone size of
    // 1.
    j.Create(nullptr);
    KytViewPort vp;
    vp.SetViewRadius(40.0);
    j.FitView(&vp);
    EXPECT_FLOAT_EQ(j.fConeSize, 1.0f);
    struct Row {
        WqVector3D to;
        bool cone;
    } rows[] = {
        {{0, 0, 10}, true}, {{0, 0, -10}, true}, {{10, 0, 0}, true},
        {{0, -10, 0}, true}, {{6, 0, 8}, true},  {{0, 0, 0}, false},
    };
    // Each row holds a single pair from a at the origin to b; the rows cover both directions along
    // z, and b at the origin gives a line but no cone.
    for (const Row& r : rows) {
        j.ClearData();
        b.mech.vPos = r.to;
        j.AddTarget(&a, &b, nullptr);
        const overlaytest::GlState before = overlaytest::CaptureState();
        const auto prims = World(j);
        EXPECT_EQ(overlaytest::CaptureState(), before);
        // Coinciding points still draw their (empty) line.
        EXPECT_EQ(overlaytest::Count(prims, GL_LINE_TOKEN), 1) << r.to.z;
        const int polygons = overlaytest::Count(prims, GL_POLYGON_TOKEN);
        EXPECT_EQ(polygons > 0, r.cone) << r.to.x << "," << r.to.y << "," << r.to.z;
        if (!r.cone)
            continue;
        // Base circle 6 back from the joint point, radius 1; apex 3 further along the pair.
        const WqVector3D u = r.to * (1.0 / r.to.Length());
        double lo = 1e9, hi = -1e9;
        for (const Primitive& p : prims)
            if (p.token == GL_POLYGON_TOKEN)
                for (const auto& v : p.v) {
                    const WqVector3D w(v[0], v[1], v[2]);
                    const double along = w.Dot(u);
                    lo = std::min(lo, along);
                    hi = std::max(hi, along);
                    const WqVector3D off = w - u * along;
                    EXPECT_LE(off.Length(), 1.0 + 1e-3);
                }
        const double len = r.to.Length();
        // Every row's pair is 10 long, so the cone spans 4 to 7 along it.
        EXPECT_NEAR(lo, len - 6.0, 1e-3) << r.to.z;
        EXPECT_NEAR(hi, len - 3.0, 1e-3) << r.to.z;
    }
    // A value copy owns no quadric: lines only.
    AuxJointConnect copy(j);
    EXPECT_EQ(copy.pQuadric, nullptr);
    EXPECT_EQ(overlaytest::Count(World(copy), GL_POLYGON_TOKEN), 0);
    EXPECT_GT(overlaytest::Count(World(copy), GL_LINE_TOKEN), 0);
    // Destroy releases the quadric and clears the pointer.
    j.Destroy();
    EXPECT_EQ(j.pQuadric, nullptr);
}

// The cone keeps its place on the pair at every scale of the view: a view fitted to a
// small mechanism or to a large one shows it on the line, next to the second part.
TEST_F(JointConnectGl, ConesStayOnThePairAtEveryViewScale)
{
    Open(64, 64);
    std::mt19937 rng(31);
    // View radii from 0.01 to 10 000, pair lengths from 0.4 to 1.5 radii, and starts within 0.3
    // radii of the origin.
    std::uniform_real_distribution<double> unit(-1.0, 1.0), decade(-2.0, 4.0), share(0.4, 1.5);
    for (int t = 0; t < 60; ++t) {
        const double radius = std::pow(10.0, decade(rng));
        WqVector3D dir(unit(rng), unit(rng), unit(rng));
        // Short random vectors are skipped, so the normalised direction is well defined.
        if (dir.Length() < 0.1)
            continue;
        dir = dir * (1.0 / dir.Length());
        const double len = share(rng) * radius;
        const WqVector3D from = WqVector3D(unit(rng), unit(rng), unit(rng)) * (0.3 * radius);
        a.mech.vPos = from;
        b.mech.vPos = from + dir * len;
        AuxJointConnect j(7);
        j.Create(nullptr);
        KytViewPort vp;
        vp.SetViewRadius(radius);
        j.FitView(&vp);
        j.AddTarget(&a, &b, nullptr);
        // Drawn into the overlay view of [-2, 2] scaled to the view's radius.
        const double k = 1.0 / radius;
        const auto prims = Feedback([&] {
            glPushMatrix();
            glScaled(k, k, k);
            j.Draw();
            glPopMatrix();
        });
        SCOPED_TRACE(testing::Message() << "radius " << radius << " length " << len);
        double lo = 1e300, hi = -1e300;
        int corners = 0;
        for (const Primitive& p : prims)
            if (p.token == GL_POLYGON_TOKEN)
                for (const auto& v : p.v) {
                    // Vertices are scaled back to world units and measured from the pair's start.
                    const WqVector3D w = WqVector3D(v[0], v[1], v[2]) * radius - from;
                    const double along = w.Dot(dir);
                    lo = std::min(lo, along);
                    hi = std::max(hi, along);
                    EXPECT_LE((w - dir * along).Length(), j.fConeSize * 1.01);
                    ++corners;
                }
        ASSERT_GT(corners, 0);
        // On the line, in its second half, and no longer than a few of its own sizes.
        EXPECT_GE(lo, len * 0.5);
        EXPECT_LE(hi, len * (1.0 + 1e-6));
        // The cone is three cone sizes long, as in the worked case where size 1 gives 3; the
        // tolerance scales with the radius.
        EXPECT_NEAR(hi - lo, 3.0 * j.fConeSize, 1e-3 * radius);
        j.Destroy();
    }
}

// A pair without a constraint record is drawn stippled.
TEST_F(JointConnectGl, UndefinedPairsAreStippled)
{
    Open(64, 64);
    // Pixel view: world units are pixels, and the line runs along window row 32 from x 4 to 60.
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 64, 0, 64, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    a.mech.vPos = WqVector3D(4, 32.5, 0);
    b.mech.vPos = WqVector3D(60, 32.5, 0);
    KytRelElement gear;
    gear.nType = 0;
    // Draws one pair with the given record on black, then counts the pixels along row 32 from x 6
    // to 49, 44 in all, whose channel sum is above 15.
    auto lit = [&](KytRelElement* rel) {
        AuxJointConnect j(7);
        j.AddTarget(&a, &b, rel);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        j.Draw();
        glFinish();
        int n = 0;
        for (int x = 6; x < 50; ++x) {
            unsigned char px[3];
            glReadPixels(x, 32, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
            n += px[0] + px[1] + px[2] > 15;
        }
        return n;
    };
    // The solid line should light nearly all 44 pixels, the stippled one some of them but fewer
    // than three quarters of the solid count.
    const int solid = lit(&gear), stippled = lit(nullptr);
    EXPECT_GE(solid, 40);
    EXPECT_GT(stippled, 10);
    EXPECT_LT(stippled, solid * 3 / 4);
}

TEST_F(JointConnectGl, LabelsFramedWhenActivePickedInsideTheirFrame)
{
    KytOgl& gl = Open(160, 64);
    HDC dc = gl.GetHdc();
    LOGFONTA lf{};
    // A 12-pixel font is selected into the context, so the label extents below are measured in it.
    lf.lfHeight = -12;
    lf.lfCharSet = 128;
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    // Pixel view: window (x, y) shows world (x, 64 - y).
    for (int i = 0; i < 16; ++i)
        AuxAnnotate::modelM[i] = AuxAnnotate::projM[i] = (i % 5 == 0) ? 1.0 : 0.0;
    // x is scaled by 2/160 and y by 2/64, then both are shifted by -1, mapping world 0..160 by
    // 0..64 onto the viewport.
    AuxAnnotate::projM[0] = 2.0 / 160.0;
    AuxAnnotate::projM[5] = 2.0 / 64.0;
    AuxAnnotate::projM[12] = AuxAnnotate::projM[13] = -1.0;
    const int view[4] = {0, 0, 160, 64};
    std::copy(view, view + 4, AuxAnnotate::viewP);

    // Pair (a, b) labelled at window (50, 30), pair (c, b) at (120, 30).
    a.mech.vPos = WqVector3D(40.5, 34.5, 0);
    b.mech.vPos = WqVector3D(60.5, 34.5, 0);
    c.mech.vPos = WqVector3D(180.5, 34.5, 0);
    KytRelElement pin;
    pin.nType = 2;
    pin.nCount = 1;
    AuxJointConnect j(7);
    j.AddTarget(&a, &b, &pin, true);
    j.AddTarget(&c, &b, nullptr);
    int x = 0, y = 0;
    char text[AuxJointConnect::LABEL_SIZE];
    SIZE size{};
    // The label goes at the pair's midpoint: (50.5, 34.5) shows at window (50, 30).
    ASSERT_TRUE(j.GetWindowPos(&a, &b, &pin, dc, x, y, text, &size));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 30);
    EXPECT_STREQ(text, "\x83\x73\x83\x93\x8d\x53\x91\xa9+C");
    SIZE plus{};
    // The returned size counts the terminator as well, like the extent measured here.
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)) + 1, &plus);
    EXPECT_EQ(size.cx, plus.cx);
    // The frame runs from half the text width plus 5 left of x to half the width right of it, and
    // from the text height plus 3 above y to 3 below it.
    const int left = x - size.cx / 2 - 5, right = x + size.cx / 2, top = y - size.cy - 3,
              bottom = y + 3;

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl.SwapBuffers();
    // SetTextColor and SetBkMode return the previous values, so the calls after DrawGDI read what
    // it left behind.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    j.DrawGDI(&gl);
    // The pass leaves the device context's text colour and background mode as it found them.
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(SetBkMode(dc, OPAQUE), OPAQUE);
    // The active pair's etched frame and green label; the other's white label.
    EXPECT_EQ(Pixel(left, top), RGB(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(Pixel(right - 1, bottom - 1), RGB(255, 255, 255));
    int green = 0, white = 0;
    for (int yy = 0; yy < 64; ++yy)
        for (int xx = 0; xx < 160; ++xx) {
            const COLORREF p = Pixel(xx, yy);
            if (p == RGB(0, 255, 0)) {
                ++green;
                EXPECT_TRUE(xx >= left && xx <= right && yy >= top && yy <= bottom);
            }
            // White pixels right of x 90 belong to the (c, b) label at x 120.
            white += p == RGB(255, 255, 255) && xx > 90;
        }
    EXPECT_GT(green, 20);
    EXPECT_GT(white, 20);
    const auto& log = quor::wgl::CallLog(dc);
    // Only the active pair is framed, so DrawEdge is called once.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& s) { return s.rfind("DrawEdge", 0) == 0; }),
              1);

    // Bounds of the first label's frame pick; one pixel out does not.
    struct Row {
        int x, y;
        bool hit;
    } rows[] = {
        {left, y, true},      {right, y, true},      {x, top, true},      {x, bottom, true},
        {left - 1, y, false}, {right + 1, y, false}, {x, top - 1, false}, {x, bottom + 1, false},
    };
    for (const Row& r : rows) {
        // Before each pick, (c, b) is made the active pair; a hit moves the active mark to (a, b),
        // a miss leaves it on (c, b).
        j.ReverseActiveState(&c, &b);
        EXPECT_EQ(j.Pick(&gl, r.x, r.y), r.hit) << r.x << "," << r.y;
        EXPECT_EQ(Entries(j)[0].active, r.hit) << r.x << "," << r.y;
        EXPECT_EQ(Entries(j)[1].active, !r.hit) << r.x << "," << r.y;
    }
    // Hidden pairs and hidden labels pick nothing.
    j.SetDrawFlag(&a, &b, false);
    EXPECT_FALSE(j.Pick(&gl, x, y));
    j.SetDrawFlag(&a, &b, true);
    // bDrawLabel off hides every label, so the same point misses.
    j.bDrawLabel = false;
    EXPECT_FALSE(j.Pick(&gl, x, y));
    SelectObject(dc, old);
    DeleteObject(font);
}

TEST(AuxJointConnect, CopiesOwnTheirEntriesAndOutliveTheSource)
{
    KytLink a, b;
    KytRelElement rel;
    // The source is deleted before the copies are read, so anything a copy shared with it would
    // show.
    auto* source = new AuxJointConnect(7);
    source->AddTarget(&a, &b, &rel, true);
    source->bDrawLabel = false;
    // Duplicate keeps the label switch, the ID and the type, but none of the entries.
    std::unique_ptr<AuxJointConnect> dup(static_cast<AuxJointConnect*>(source->Duplicate()));
    AuxJointConnect value(*source);
    AuxJointConnect assigned;
    // assigned starts with its own entry, which assignment replaces with the source's one.
    assigned.AddTarget(&b, &a, nullptr);
    assigned = *source;
    delete source;
    EXPECT_EQ(dup->GetCount(), 0);
    EXPECT_FALSE(dup->bDrawLabel);
    EXPECT_EQ(dup->GetID(), 7u);
    EXPECT_EQ(dup->GetAuxType(), AUXTYPE_ANNOTATE);
    for (AuxJointConnect* c : {&value, &assigned}) {
        ASSERT_EQ(c->GetCount(), 1);
        EXPECT_EQ(Entries(*c)[0].a, &a);
        EXPECT_TRUE(Entries(*c)[0].active);
        EXPECT_EQ(c->pQuadric, nullptr);
    }
    // Removing from value leaves assigned's list intact, so each copy owns separate entries.
    value.RemoveTarget(&a, &b);
    EXPECT_EQ(assigned.GetCount(), 1);
    // Record-based operations have nothing to act on, though the object draws.
    ASSERT_TRUE(assigned.IsDraw());
    EXPECT_FALSE(assigned.Pick2(nullptr, 0, 0));
    EXPECT_FALSE(assigned.MoveEndPos(WqVector3D(1, 0, 0), false));
    EXPECT_FALSE(assigned.CopyEndPos(&value));
    int x = 0, y = 0;
    EXPECT_FALSE(assigned.GetWindowPos(nullptr, x, y, nullptr));
    assigned.Dragging(nullptr);
}

} // namespace
