/*
 * Implements the balloon annotation. Each object borrows a kernel annotation record (pData) and
 * turns its anchor and balloon offset into a GL leader with an anchor point, GDI text,
 * window-space hit tests and GDI drag feedback. Draw and Dragging set vBalloonPos, and DrawGDI,
 * Pick, Pick2 and GetWindowPos read it afterwards without recomputing it. The view used for window
 * projection lives in class statics that only Dragging fills and that every instance shares.
 * ReCalcVector aligns balloons that share an overlap id, through a cache while an
 * AuxAnnotate::Frame is open and otherwise by walking the tree.
 */
#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxWindowGeometry.h"

#include "scene/annotation/AnnotateOverlapIndex.h"
#include "scene/view/KernelLinks.h"
#include "scene/view/KytOgl.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "scene/view/KytSelectGl.h"

// A negative lfHeight asks GDI for a character height of 12 logical units, and weight 400 is the
// normal weight.
LOGFONTA AuxAnnotate::DefaultMsgFont()
{
    LOGFONTA f{};
    f.lfHeight = -12;
    f.lfWeight = 400;
    f.lfCharSet = 128;
    // The face name is a code page 932 byte string.
    static const char face[] = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
    // sizeof(face) counts the literal's terminating zero, so the face name arrives terminated.
    std::memcpy(f.lfFaceName, face, sizeof(face));
    return f;
}

// Set once at static start-up; SetFont later replaces it through CopyFont.
LOGFONTA AuxAnnotate::MsgFont = DefaultMsgFont();
unsigned long AuxAnnotate::MsgFontColor = 0;
// Shared numbering: the default constructor, the two-argument constructor and SetNo() each take
// the next value from it.
int AuxAnnotate::nCounter = 0;
// viewP, modelM and projM hold the view read back by the latest Dragging call; Get2D projects
// through them, so before any drag they are all zero.
int AuxAnnotate::viewP[4] = {0, 0, 0, 0};
double AuxAnnotate::modelM[16] = {};
double AuxAnnotate::projM[16] = {};

namespace {

// The frame's indexes, one per tree top and relation, made on first need.
struct FrameIndexes {
    // Count of open Frame objects; the cache is consulted only while it is above zero.
    int depth = 0;
    struct Entry {
        KytLink* top;  // guard: key (compared with the top asked for, within one frame)
        int referMode;
        std::unique_ptr<AnnotateOverlapIndex> index;
    };
    std::vector<Entry> entries;

    // Looks up the index for a tree top under the current refer mode and builds and stores one on
    // a miss. Entries hold the index by unique_ptr, so a later push_back that moves entries leaves
    // references returned earlier valid until the cache is cleared.
    const AnnotateOverlapIndex& For(KytLink* top)
    {
        for (const Entry& e : entries)
            if (e.top == top && e.referMode == KytLink::eReferMode)
                return *e.index;
        auto index = std::make_unique<AnnotateOverlapIndex>();
        index->Build(top);
        entries.push_back({top, KytLink::eReferMode, std::move(index)});
        return *entries.back().index;
    }
};

// A function-local static, so one cache is created on first use and shared by all Frames and all
// annotations.
FrameIndexes& Indexes()
{
    static FrameIndexes indexes;
    return indexes;
}

// Leaves the target's face name zero-terminated and zero-padded even when the source fills all
// LF_FACESIZE bytes without a terminator. The name is taken into a buffer whose last byte is
// forced to zero, and it is written back after the whole struct is assigned.
void CopyFont(LOGFONTA& to, const LOGFONTA& from)
{
    char face[LF_FACESIZE];
    std::memcpy(face, from.lfFaceName, LF_FACESIZE);
    face[LF_FACESIZE - 1] = '\0';
    to = from;
    std::memset(to.lfFaceName, 0, LF_FACESIZE);
    std::strncpy(to.lfFaceName, face, LF_FACESIZE - 1);
}

} // namespace

AuxAnnotate::Frame::Frame()
{
    // Frames nest; only the depth changes here, and ReCalcVector builds indexes when it first
    // needs them.
    ++Indexes().depth;
}

AuxAnnotate::Frame::~Frame()
{
    // Closing the outermost frame drops every cached index, so a tree changed between frames is
    // indexed afresh.
    if (--Indexes().depth == 0)
        Indexes().entries.clear();
}

AuxAnnotate::AuxAnnotate() : nNo(nCounter++) {}

AuxAnnotate::AuxAnnotate(unsigned int id, KytLink* link) : AuxAnnotate(id, link, nCounter) {}

AuxAnnotate::AuxAnnotate(unsigned int id, KytLink* link, int& counter)
    : AuxTarget(id, link), nNo(counter++)
{
    // Hidden when some part between the link and the nearest top or assembly-root link is
    // switched off in the current layer.
    for (KytLink* l = link; l; l = kyt_links::Parent(l)) {
        // The walk ends at the link whose type has either of these bits, before that link's own
        // visibility is checked.
        if (kyt_links::LinkType(l) & 0x201)
            break;
        if (!kyt_links::IsVisibleInLayer(l)) {
            bSubDraw = false;
            break;
        }
    }
}

// Used by Duplicate. It copies the record pointer, points, number, drag rectangles and flags, but
// not pNextAnnotation or the background bitmap, so the duplicate starts unchained and with no
// saved area. A null source leaves the defaults.
AuxAnnotate::AuxAnnotate(const AuxAnnotate* source) : AuxTarget(source)
{
    if (!source)
        return;
    pData = source->pData;
    vSecondPoint = source->vSecondPoint;
    vBalloonPos = source->vBalloonPos;
    nNo = source->nNo;
    std::memcpy(rcBack, source->rcBack, sizeof(rcBack));
    std::memcpy(anLineX, source->anLineX, sizeof(anLineX));
    std::memcpy(anLineY, source->anLineY, sizeof(anLineY));
    bPicked = source->bPicked;
    bDrawBalloon = source->bDrawBalloon;
}

// The saved window area belongs to the object that made it: a copy sharing it would free it
// twice, so copies start without one.
AuxAnnotate::AuxAnnotate(const AuxAnnotate& other)
    : AuxTarget(other), pData(other.pData), bPicked(other.bPicked),
      bDrawBalloon(other.bDrawBalloon), vSecondPoint(other.vSecondPoint),
      vBalloonPos(other.vBalloonPos), nNo(other.nNo)
{
    std::memcpy(rcBack, other.rcBack, sizeof(rcBack));
    std::memcpy(anLineX, other.anLineX, sizeof(anLineX));
    std::memcpy(anLineY, other.anLineY, sizeof(anLineY));
}

// Frees this object's own saved window area before taking the other's fields, because the bitmap
// is never shared. pNextAnnotation keeps its current value.
AuxAnnotate& AuxAnnotate::operator=(const AuxAnnotate& other)
{
    if (this == &other)
        return *this;
    AuxTarget::operator=(other);
    if (hBackBitmap) {
        DeleteObject(hBackBitmap);
        hBackBitmap = nullptr;
    }
    pData = other.pData;
    bPicked = other.bPicked;
    bDrawBalloon = other.bDrawBalloon;
    vSecondPoint = other.vSecondPoint;
    vBalloonPos = other.vBalloonPos;
    nNo = other.nNo;
    std::memcpy(rcBack, other.rcBack, sizeof(rcBack));
    std::memcpy(anLineX, other.anLineX, sizeof(anLineX));
    std::memcpy(anLineY, other.anLineY, sizeof(anLineY));
    return *this;
}

// A drag that never reached EndDrag still has its bitmap freed here.
AuxAnnotate::~AuxAnnotate()
{
    if (hBackBitmap)
        DeleteObject(hBackBitmap);
}

KytAuxContents* AuxAnnotate::Duplicate()
{
    return new AuxAnnotate(this);
}

int AuxAnnotate::GetAuxType()
{
    return AUXTYPE_ANNOTATE;
}

bool AuxAnnotate::IsDraw() const
{
    // Without a record nothing is drawn, and the record's bShow flag hides the object before the
    // base class's tests run.
    return pData && pData->bShow && AuxTarget::IsDraw();
}

bool AuxAnnotate::GetState() const
{
    return IsDraw();
}

void AuxAnnotate::CheckVisual(KytLink* link)
{
    // aux_window::VisibleBelow decides from both the target and the second link; in this class the
    // second link is null.
    bSubDraw = aux_window::VisibleBelow(GetTargetLink(), GetSecondLink(), link);
}

// An object joining two parts goes with either of them.
bool AuxAnnotate::IsTargetLink(KytLink* link) const
{
    KytLink* second = GetSecondLink();
    // The null check stops a null link from matching the null that GetSecondLink returns here.
    return link == GetTargetLink() || (link && link == second);
}

// ---------------------------------------------------------------------------------------------
// Points

bool AuxAnnotate::GetWorldAnchor(WqVector3D& out) const
{
    if (!pData || !pTargetLink)
        return false;
    // The anchor is stored in the target link's frame; that link's world placement carries it into
    // world coordinates.
    out = kyt_links::WorldPlacement(pTargetLink).GetAbsPos(pData->vAnchor);
    return true;
}

WqVector3D AuxAnnotate::GetFirstPoint()
{
    return pData ? pData->vAnchor : WqVector3D();
}

KytLink* AuxAnnotate::GetSecondLink() const
{
    return nullptr;
}

bool AuxAnnotate::GetEndPoint(WqVector3D& out) const
{
    WqVector3D anchor;
    if (!GetWorldAnchor(anchor))
        return false;
    // pData is non-null here because GetWorldAnchor succeeded.
    out = anchor.Plus(pData->vBalloonOffset);
    return true;
}

bool AuxAnnotate::GetVector(WqVector3D& out) const
{
    if (!pData)
        return false;
    out = pData->vBalloonOffset;
    return true;
}

void AuxAnnotate::SetEndPos(const WqVector3D& pos)
{
    // Only the point is stored; the record's balloon offset is untouched.
    vSecondPoint = pos;
}

bool AuxAnnotate::MoveEndPos(const WqVector3D& delta, bool)
{
    if (!pData)
        return false;
    // The offset lives in the record, so objects that borrow the same record see the move too.
    pData->vBalloonOffset = pData->vBalloonOffset.Plus(delta);
    return true;
}

bool AuxAnnotate::CopyEndPos(const AuxAnnotate* other)
{
    if (!other || !pData || !other->pData)
        return false;
    pData->vBalloonOffset = other->pData->vBalloonOffset;
    return true;
}

const char* AuxAnnotate::GetTitle() const
{
    return pData ? pData->title.c_str() : nullptr;
}

void AuxAnnotate::ReCalcVector()
{
    if (!pData || !pTargetLink)
        return;
    // Climbs to the root link, which keys the cached index and bounds the search.
    KytLink* top = pTargetLink;
    while (KytLink* up = kyt_links::Parent(top))
        top = up;
    // With a Frame open, the tree's cached index answers the lookup; without one,
    // FindOverlapByWalk searches the tree on every call.
    const AnnotateOverlapMatch m = Indexes().depth > 0
                                       ? Indexes().For(top).Find(pTargetLink, pData)
                                       : FindOverlapByWalk(top, pTargetLink, pData);
    if (!m.data)
        return;
    // Example: the other record's anchor is at world (10,0,0) with offset (0,5,0), so its balloon
    // sits at (10,5,0). With this anchor at (2,0,0), the new offset is (8,5,0), and both balloons
    // meet.
    const WqVector3D there = kyt_links::WorldPlacement(m.link)
                                 .GetAbsPos(m.data->vAnchor)
                                 .Plus(m.data->vBalloonOffset);
    const WqVector3D here = kyt_links::WorldPlacement(pTargetLink).GetAbsPos(pData->vAnchor);
    pData->vBalloonOffset = there.Minus(here);
}

// ---------------------------------------------------------------------------------------------
// Drawing

unsigned short AuxAnnotate::StipplePattern(int style)
{
    // Styles 1 to 4 map to fixed 16-bit stipple masks; any other value draws solid.
    switch (style) {
    case 1: return 0xFC3F;
    case 2: return 0xCCCC;
    case 3: return 0xF18F;
    case 4: return 0xE667;
    default: return 0xFFFF;
    }
}

void AuxAnnotate::DrawLeader(const WqVector3D& from, const WqVector3D& to, int style,
                             COLORREF color, float width)
{
    // A width of zero or less keeps the current line width.
    if (width > 0.0f)
        glLineWidth(width);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glColor3f(GetRValue(color) / 255.0f, GetGValue(color) / 255.0f, GetBValue(color) / 255.0f);
    glEnable(GL_LINE_STIPPLE);
    // With repeat factor 1, each mask bit covers one pixel along the line.
    glLineStipple(1, StipplePattern(style));
    KytSelectGl::Begin(GL_LINES);
    KytOgl::Vertex3(from);
    KytOgl::Vertex3(to);
    KytSelectGl::End();
}

void AuxAnnotate::Draw()
{
    if (!pData)
        return;
    // ReCalcVector runs before the visibility test, so the record's offset is aligned even while
    // the balloon is hidden.
    ReCalcVector();
    if (!IsDraw())
        return;
    WqVector3D anchor;
    GetWorldAnchor(anchor);
    // Cached for DrawGDI, Pick, Pick2 and GetWindowPos, which run after the GL frame.
    vBalloonPos = anchor.Plus(pData->vBalloonOffset);
    // The pushed groups restore the depth test, lighting, line stipple and width that DrawLeader
    // changes.
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_POINT_BIT);
    DrawLeader(anchor, vBalloonPos, pData->nLineStyle, pData->lineColor, 3.0f);
    // Colour and point size are outside the saved groups and stay as set.
    glColor3f(0.9f, 0.9f, 0.0f);
    glPointSize(5.0f);
    KytSelectGl::Begin(GL_POINTS);
    KytOgl::Vertex3(anchor);
    KytSelectGl::End();
    glPopAttrib();
}

bool AuxAnnotate::Get2D(const WqVector3D& world, int& x, int& y)
{
    return aux_window::ProjectInt(world, modelM, projM, viewP, x, y);
}

bool AuxAnnotate::GetWindowPos(HDC dc, int& x, int& y, SIZE* size)
{
    if (!pData)
        return false;
    // The extent is measured even for a point behind the eye, so the caller's size is filled in
    // either case.
    const bool shown = Get2D(vBalloonPos, x, y);
    SIZE local{};
    // The extent runs over the terminating zero too: the balloon keeps a character's room.
    GetTextExtentPoint32A(dc, pData->title.c_str(), static_cast<int>(pData->title.size()) + 1,
                          size ? size : &local);
    return shown;
}

void AuxAnnotate::DrawGDI(KytOgl* ogl)
{
    // Subclasses drawn without a record (datum names, dimensions) reach here too.
    if (!ogl || !pData || !IsDraw())
        return;
    LOGFONTA lf{};
    pData->GetFontTitle(lf);
    // The record's font is selected for measuring and drawing; the previous one is reselected
    // afterwards.
    HFONT previous = ogl->ChangeFont(&lf);
    HDC dc = ogl->GetHdc();
    const COLORREF colour = SetTextColor(dc, pData->textColor);
    int x = 0, y = 0;
    SIZE size{};
    // The text's top sits half its height above the balloon point, which centres it vertically:
    // for a height of 15 the top is 8 pixels up.
    if (GetWindowPos(dc, x, y, &size))
        TextOutA(dc, x, y - (size.cy + 1) / 2, pData->title.c_str(),
                 static_cast<int>(pData->title.size()));
    SetTextColor(dc, colour);
    if (previous)
        ogl->SelectObject(previous);
}

// ---------------------------------------------------------------------------------------------
// Picking

double AuxAnnotate::GetDistPtoP(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

double AuxAnnotate::GetDistLtoP(double x1, double y1, double x2, double y2, double px, double py)
{
    // A zero-length segment reduces to the distance from its single point.
    if (x1 == x2 && y1 == y2)
        return GetDistPtoP(x1, y1, px, py);
    const double dx = x2 - x1, dy = y2 - y1;
    // r is the projection parameter of the point on the line through both ends, and (fx, fy) is
    // the foot of the perpendicular.
    const double r = (dy * (py - y1) + dx * (px - x1)) / (dy * dy + dx * dx);
    const double fx = x1 + dx * r, fy = y1 + dy * r;
    // along recovers r, dividing by whichever of dx and dy is nonzero. Example: for segment
    // (0,0)-(10,0) and point (5,3), r is 0.5, the foot is (5,0) and the distance is 3; for point
    // (12,1), r is 1.2 and the result is -1.
    const double along = dx != 0.0 ? (fx - x1) / dx : (fy - y1) / dy;
    if (along < 0.0 || along > 1.0)
        return -1.0;
    return GetDistPtoP(fx, fy, px, py);
}

bool AuxAnnotate::Pick(KytOgl* ogl, int px, int py)
{
    // Subclasses drawn without a record (datum names, dimensions) reach here too.
    if (!ogl || !pData || !IsDraw())
        return false;
    LOGFONTA lf{};
    pData->GetFontTitle(lf);
    // The box is measured in the record's font so it matches the drawn text; the old font is back
    // before the test.
    HFONT previous = ogl->ChangeFont(&lf);
    int x = 0, y = 0;
    SIZE size{};
    const bool shown = GetWindowPos(ogl->GetHdc(), x, y, &size);
    if (previous)
        ogl->SelectObject(previous);
    // The box reaches h = (cy+1)/2 above and below the balloon point and runs from x to x+cx. For
    // cx 40, cy 15 and a balloon at (100,50), it covers x 100 to 140 and y 42 to 58.
    const int h = (size.cy + 1) / 2;
    return shown && x <= px && px <= x + size.cx && y - h <= py && py <= y + h;
}

bool AuxAnnotate::Pick2(KytOgl*, int px, int py)
{
    WqVector3D anchor;
    if (!IsDraw() || !GetWorldAnchor(anchor))
        return false;
    // A leader with an end behind the eye has no window segment to measure from.
    int ax = 0, ay = 0, bx = 0, by = 0;
    if (!Get2D(anchor, ax, ay) || !Get2D(vBalloonPos, bx, by))
        return false;
    const double d = GetDistLtoP(ax, ay, bx, by, px, py);
    // A hit needs the foot to lie on the leader and the point to be within 5 pixels of it.
    return d >= 0.0 && d <= 5.0;
}

// ---------------------------------------------------------------------------------------------
// Drag feedback

void AuxAnnotate::RestoreBackground(HDC dc)
{
    // Before the first Dragging or after EndDrag nothing is saved, so there is nothing to put
    // back.
    if (!hBackBitmap)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = quor::wgl::SelectObject(memory, hBackBitmap);
    // Copies rcBack's width and height from the bitmap's origin back to the place
    // CaptureBackground took them from.
    BitBlt(dc, rcBack[0], rcBack[1], rcBack[2], rcBack[3], memory, 0, 0, SRCCOPY);
    quor::wgl::SelectObject(memory, old);
    DeleteDC(memory);
}

void AuxAnnotate::CaptureBackground(HDC dc, long x, long y, long cx, long cy)
{
    if (hBackBitmap) {
        // A bitmap smaller than the new box would leave the uncovered part of the feedback
        // on the window when it is put back: make one that fits.
        BITMAP bm{};
        GetObjectA(hBackBitmap, sizeof bm, &bm);
        if (bm.bmWidth < cx || bm.bmHeight < cy) {
            DeleteObject(hBackBitmap);
            hBackBitmap = nullptr;
        }
    }
    if (!hBackBitmap)
        hBackBitmap = CreateCompatibleBitmap(dc, static_cast<int>(cx), static_cast<int>(cy));
    // If creation fails, no background is saved, and RestoreBackground later draws nothing.
    if (!hBackBitmap)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = quor::wgl::SelectObject(memory, hBackBitmap);
    BitBlt(memory, 0, 0, static_cast<int>(cx), static_cast<int>(cy), dc, static_cast<int>(x),
           static_cast<int>(y), SRCCOPY);
    quor::wgl::SelectObject(memory, old);
    DeleteDC(memory);
}

void AuxAnnotate::Dragging(KytOgl* ogl)
{
    // Subclasses drawn without a record (datum names, dimensions) reach here too.
    // The matrices read back are the view's own; a view without a live context has none.
    if (!ogl || !pData || !IsDraw() || !ogl->MakeCurrent())
        return;
    LOGFONTA lf{};
    pData->GetFontTitle(lf);
    HFONT previous = ogl->ChangeFont(&lf);
    // The matrices go into the class statics that Get2D reads, so later window projections by
    // every annotation follow this view.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelM);
    glGetDoublev(GL_PROJECTION_MATRIX, projM);
    glGetIntegerv(GL_VIEWPORT, viewP);
    HDC dc = ogl->GetHdc();

    WqVector3D anchor;
    GetWorldAnchor(anchor);
    vBalloonPos = anchor.Plus(pData->vBalloonOffset);
    // The old feedback has to be erased before the new area is captured, or the saved bitmap would
    // hold it and a later restore would put it back.
    RestoreBackground(dc);

    int x = 0, y = 0;
    SIZE size{};
    if (!GetWindowPos(dc, x, y, &size)) {
        // Behind the eye: no feedback, and what the last one covered is back.
        if (previous)
            ogl->SelectObject(previous);
        return;
    }
    // rcBack holds left, top, width and height, with the same vertical centring as DrawGDI.
    rcBack[0] = x;
    rcBack[1] = y - (size.cy + 1) / 2;
    rcBack[2] = size.cx;
    rcBack[3] = size.cy + 1;
    CaptureBackground(dc, rcBack[0], rcBack[1], rcBack[2], rcBack[3]);
    // Only the first two entries of anLineX and anLineY are set: the leader's window end points.
    Get2D(anchor, anLineX[0], anLineY[0]);
    Get2D(vBalloonPos, anLineX[1], anLineY[1]);

    // White text on an opaque background; all three DC settings are restored after the text is
    // drawn.
    const COLORREF text = SetTextColor(dc, 0xFFFFFF);
    const COLORREF back = SetBkColor(dc, 0x0080FF);
    const int mode = SetBkMode(dc, OPAQUE);
    TextOutA(dc, rcBack[0], rcBack[1], pData->title.c_str(),
             static_cast<int>(pData->title.size()));
    SetBkMode(dc, mode);
    SetBkColor(dc, back);
    SetTextColor(dc, text);
    if (previous)
        ogl->SelectObject(previous);
}

void AuxAnnotate::EndDrag()
{
    // With the bitmap gone, the next drag's first RestoreBackground draws nothing over the window.
    if (hBackBitmap) {
        DeleteObject(hBackBitmap);
        hBackBitmap = nullptr;
    }
    std::memset(rcBack, 0, sizeof(rcBack));
    std::memset(anLineX, 0, sizeof(anLineX));
    std::memset(anLineY, 0, sizeof(anLineY));
}

// ---------------------------------------------------------------------------------------------
// Chain, numbers, fonts

AuxAnnotate* AuxAnnotate::SearchAnnotation(const KytAnnotateData* data)
{
    // A linear walk along pNextAnnotation from this object; objects earlier in the chain are not
    // searched.
    for (AuxAnnotate* a = this; a; a = a->pNextAnnotation)
        if (a->pData == data)
            return a;
    return nullptr;
}

AuxAnnotate* AuxAnnotate::SearchAnnotationByOverlapID(unsigned int overlapId)
{
    // Objects without a record are skipped, and the first match in chain order wins.
    for (AuxAnnotate* a = this; a; a = a->pNextAnnotation)
        if (a->pData && a->pData->uOverlapID == overlapId)
            return a;
    return nullptr;
}

int AuxAnnotate::SetNo()
{
    // Takes the next value of the class counter, as the default constructor does.
    nNo = nCounter++;
    return nNo;
}

void AuxAnnotate::SetNo(int no)
{
    nNo = no;
}

void AuxAnnotate::SetFont(const LOGFONTA& font)
{
    // The new font also becomes KytAnnotateData's default, so the two stay in step.
    CopyFont(MsgFont, font);
    KytAnnotateData::SetDefaultFont(MsgFont);
}

void AuxAnnotate::GetFont(LOGFONTA& out)
{
    CopyFont(out, MsgFont);
}

LOGFONTA& AuxAnnotate::GetFont()
{
    // Writes through this reference change MsgFont directly, without CopyFont's terminator
    // handling and without updating KytAnnotateData's default.
    return MsgFont;
}
