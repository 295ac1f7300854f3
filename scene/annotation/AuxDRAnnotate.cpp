/*
 * Ties a design-review balloon to a review record held through pDRData. The record supplies the
 * anchor, balloon offset, visibility, colours and text, and the object turns them into a GL leader
 * (Draw), GDI text or a numbered circle (DrawGDI), hit tests (Pick, Pick2) and feedback while
 * dragging (Dragging). vBalloonPos is recomputed in Draw and Dragging and read by GetWindowPos,
 * Pick, Pick2 and GetGDIObjPoint, so those see the position from the last draw. Objects link into
 * a review chain through pNextDRAnnotation, which the SearchAnnotation overloads walk from the
 * object they are called on.
 */
#include "scene/annotation/AuxDRAnnotate.h"

#include "platform/kernel/KytRecords.h"
#include "scene/view/KernelLinks.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"

#include <cstring>
#include "scene/view/KytSelectGl.h"

// Shared by every object of the class: SetNo hands out its current value and then increments it,
// and the default and (id, link) constructors pass it to the AuxAnnotate constructor.
int AuxDRAnnotate::nCounter = 0;
// Class-wide message font taken from the base class's default; SetFont replaces it for every
// object at once.
LOGFONTA AuxDRAnnotate::MsgFont = AuxAnnotate::DefaultMsgFont();
unsigned long AuxDRAnnotate::MsgFontColor = 0;

// The review classes number from their own counter, not the annotations'.
AuxDRAnnotate::AuxDRAnnotate() : AuxAnnotate(0, nullptr, nCounter) {}

AuxDRAnnotate::AuxDRAnnotate(unsigned int id, KytLink* link) : AuxAnnotate(id, link, nCounter) {}

// Used by Duplicate; a null source leaves pDRData unset.
AuxDRAnnotate::AuxDRAnnotate(const AuxDRAnnotate* source) : AuxAnnotate(source)
{
    if (source) {
        // A copy is a live object, never a backup.
        pDRData = source->pDRData;
    }
}

// A copy is in no review chain; an object assigned another keeps its own place in its chain.
AuxDRAnnotate::AuxDRAnnotate(const AuxDRAnnotate& other)
    : AuxAnnotate(other), pDRData(other.pDRData), bBackup(other.bBackup)
{
}

// The self-assignment guard keeps the base assignment from acting on itself; pNextDRAnnotation is
// not copied, so this object keeps its own place in its chain.
AuxDRAnnotate& AuxDRAnnotate::operator=(const AuxDRAnnotate& other)
{
    if (this != &other) {
        AuxAnnotate::operator=(other);
        pDRData = other.pDRData;
        bBackup = other.bBackup;
    }
    return *this;
}

AuxDRAnnotate::~AuxDRAnnotate() = default;

KytAuxContents* AuxDRAnnotate::Duplicate()
{
    return new AuxDRAnnotate(this);
}

int AuxDRAnnotate::GetAuxType()
{
    return AUXTYPE_DR;
}

unsigned long AuxDRAnnotate::GetDRID() const
{
    return pDRData ? pDRData->ulDRKey : 0;
}

unsigned AuxDRAnnotate::GetBalloonNo() const
{
    return pDRData ? pDRData->uBalloon : 0;
}

// Each call takes a new number, so two calls on one object give two different numbers.
int AuxDRAnnotate::SetNo()
{
    nNo = nCounter++;
    return nNo;
}

// Matches by record key rather than by pointer, so a different record object with the same ulKey
// still matches, and objects without a record are skipped. The walk starts at this object, so
// objects earlier in the chain are never visited.
AuxDRAnnotate* AuxDRAnnotate::SearchAnnotation(const KytDRAnnotateData* record)
{
    if (!record)
        return nullptr;
    for (AuxDRAnnotate* o = this; o; o = o->pNextDRAnnotation)
        if (o->pDRData && o->pDRData->ulKey == record->ulKey)
            return o;
    return nullptr;
}

// A missing record returns before the base is asked. While review pages print, bit 0x10 of
// m_ulPRD_Item decides; otherwise any object passing the record and base checks is drawn.
bool AuxDRAnnotate::IsDraw() const
{
    if (!pDRData || !pDRData->bShow || !pDRData->bDRVisible || bBackup)
        return false;
    if (!AuxTarget::IsDraw())
        return false;
    if (KytScenes::m_bDRHTMLPrintingNow)
        return (KytScenes::m_ulPRD_Item & 0x10) != 0;
    return true;
}

AuxDRAnnotate* AuxDRAnnotate::DuplicateDRAnnotate()
{
    return static_cast<AuxDRAnnotate*>(Duplicate());
}

// Compares the record's nNo, not this object's own nNo set by SetNo.
AuxDRAnnotate* AuxDRAnnotate::SearchAnnotation(int no)
{
    for (AuxDRAnnotate* o = this; o; o = o->pNextDRAnnotation)
        if (o->pDRData && o->pDRData->nNo == no)
            return o;
    return nullptr;
}

const char* AuxDRAnnotate::GetTitle() const
{
    return pDRData ? pDRData->title.c_str() : nullptr;
}

// A source of another class or this object itself is ignored, leaving this object untouched.
void AuxDRAnnotate::Copy(const KytContents* source)
{
    auto* from = dynamic_cast<const AuxDRAnnotate*>(source);
    if (!from || from == this)
        return;
    KytContents::Copy(from);
    pDRData = from->pDRData;
    vSecondPoint = from->vSecondPoint;
    vBalloonPos = from->vBalloonPos;
    nNo = from->nNo;
    std::memcpy(rcBack, from->rcBack, sizeof(rcBack));
    std::memcpy(anLineX, from->anLineX, sizeof(anLineX));
    std::memcpy(anLineY, from->anLineY, sizeof(anLineY));
    bPicked = from->bPicked;
    bDrawBalloon = from->bDrawBalloon;
    pNextDRAnnotation = nullptr;
    // The saved area was this object's own: it goes, rather than being forgotten.
    if (hBackBitmap)
        DeleteObject(hBackBitmap);
    hBackBitmap = nullptr;
    // Cleared so the copy passes the backup check in IsDraw.
    bBackup = false;
}

// ---------------------------------------------------------------------------------------------
// Drawing, picks and drag

std::string AuxDRAnnotate::Text() const
{
    // Without a record there is no text; in balloon mode uBalloon 7 gives "7", otherwise the
    // record's title is used.
    if (!pDRData)
        return {};
    if (KytScene::bDRAnno_BlnEna)
        return std::to_string(static_cast<int>(pDRData->uBalloon));
    return pDRData->title;
}

void AuxDRAnnotate::TextFont(LOGFONTA& out) const
{
    // Title mode takes the record's own font. Balloon mode builds a 10-point font (100 tenths of a
    // point) on the stock GUI font's face and falls back to the stock font's description when
    // creation fails.
    if (!KytScene::bDRAnno_BlnEna) {
        pDRData->GetFontTitle(out);
        return;
    }
    LOGFONTA gui{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
    CFont font;
    if (font.CreatePointFont(100, gui.lfFaceName))
        font.GetLogFont(&out);
    else
        out = gui;
    // Only the LOGFONT description leaves this method; the GDI font itself is deleted here.
    font.DeleteObject();
}

// The anchor is stored relative to the target link, and WorldPlacement turns it into a world
// point. The method fails without a record or a link, so callers skip drawing.
bool AuxDRAnnotate::Anchor(WqVector3D& out) const
{
    if (!pDRData || !pTargetLink)
        return false;
    out = kyt_links::WorldPlacement(pTargetLink).GetAbsPos(pDRData->vAnchor);
    return true;
}

// vBalloonPos is refreshed here from the current anchor plus the record's offset, so later GDI
// passes and picks use this frame's position. The attribute push and pop keep width, point size
// and lighting changes from reaching other objects.
void AuxDRAnnotate::Draw()
{
    WqVector3D anchor;
    if (!IsDraw() || !Anchor(anchor))
        return;
    vBalloonPos = anchor.Plus(pDRData->vBalloonOffset);
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_POINT_BIT);
    DrawLeader(anchor, vBalloonPos, pDRData->nLineStyle, pDRData->lineColor, 3.0f);
    glColor3f(0.9f, 0.9f, 0.0f);
    glPointSize(5.0f);
    KytSelectGl::Begin(GL_POINTS);
    KytOgl::Vertex3(anchor);
    KytSelectGl::End();
    glPopAttrib();
}

// The result says whether the balloon point projects in front of the eye. The extent is measured
// in whatever font dc holds, so callers select the annotation font first; with a null size the
// extent goes to a local and is dropped.
bool AuxDRAnnotate::GetWindowPos(HDC dc, int& x, int& y, SIZE* size)
{
    if (!pDRData)
        return false;
    const bool shown = Get2D(vBalloonPos, x, y);
    const std::string text = Text();
    SIZE local{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()) + 1,
                          size ? size : &local);
    return shown;
}

// The previous text colour and font are put back at the end whether or not anything was written.
void AuxDRAnnotate::DrawGDI(KytOgl* ogl)
{
    if (!ogl || !IsDraw() || !bDrawBalloon)
        return;
    LOGFONTA lf{};
    TextFont(lf);
    HFONT previous = ogl->ChangeFont(&lf);
    HDC dc = ogl->GetHdc();
    const COLORREF colour = SetTextColor(dc, pDRData->textColor);
    int x = 0, y = 0;
    SIZE s{};
    const bool shown = GetWindowPos(dc, x, y, &s);
    const std::string text = Text();
    const int len = static_cast<int>(text.size());
    // Half the text height, rounded up, so the text box is centred vertically on the balloon
    // point: s.cy 15 gives h 8 and a text top at y-8.
    const int h = (s.cy + 1) / 2;
    if (!shown) {
        // Behind the eye: nothing to write.
    } else if (KytScene::bDRAnno_BlnEna) {
        const int mode = SetBkMode(dc, TRANSPARENT);
        // The circle's centre is the average character width s.cx/(len+1) times len/2 past x. For
        // example, len 2 and s.cx 24 give 24/3 = 8, so cx = x+8. The radius is 1.5 text heights,
        // truncated: s.cy 15 gives r 22.
        const int cx = x + len * (s.cx / (len + 1)) / 2;
        const int r = static_cast<int>(1.5 * s.cy);
        Ellipse(dc, cx - r, y - r, cx + r, y + r);
        TextOutA(dc, x, y - h, text.c_str(), len);
        SetBkMode(dc, mode);
    } else {
        TextOutA(dc, x, y - h, text.c_str(), len);
    }
    SetTextColor(dc, colour);
    if (previous)
        ogl->SelectObject(previous);
}

// The font is swapped in only for measuring and put back before any test. The first test is the
// text box; in balloon mode a miss there can still hit inside the circle.
bool AuxDRAnnotate::Pick(KytOgl* ogl, int px, int py)
{
    if (!ogl || !IsDraw())
        return false;
    LOGFONTA lf{};
    TextFont(lf);
    HFONT previous = ogl->ChangeFont(&lf);
    int x = 0, y = 0;
    SIZE s{};
    const bool shown = GetWindowPos(ogl->GetHdc(), x, y, &s);
    if (previous)
        ogl->SelectObject(previous);
    if (!shown)
        return false;
    const int h = (s.cy + 1) / 2;
    // The balloon's circle reaches past the number on both sides.
    const int widen = KytScene::bDRAnno_BlnEna ? s.cy : 0;
    if (x - widen <= px && px <= x + s.cx + widen && y - h <= py && py <= y + h)
        return true;
    if (!KytScene::bDRAnno_BlnEna)
        return false;
    // The circle drawn around the number reaches above and below its box too: a click
    // anywhere inside what the user sees takes the balloon.
    const int len = static_cast<int>(Text().size());
    const int cx = x + len * (s.cx / (len + 1)) / 2;
    const double r = static_cast<int>(1.5 * s.cy);
    const double dx = px - cx, dy = py - y;
    return dx * dx + dy * dy <= r * r;
}

// A hit lies within 5 pixels of the window segment from anchor to balloon; a negative distance
// from GetDistLtoP counts as a miss.
bool AuxDRAnnotate::Pick2(KytOgl*, int px, int py)
{
    WqVector3D anchor;
    if (!IsDraw() || !Anchor(anchor))
        return false;
    // A leader with an end behind the eye has no window segment to measure from.
    int ax = 0, ay = 0, bx = 0, by = 0;
    if (!Get2D(anchor, ax, ay) || !Get2D(vBalloonPos, bx, by))
        return false;
    const double d = GetDistLtoP(ax, ay, bx, by, px, py);
    return d >= 0.0 && d <= 5.0;
}

// Only the offset changes: the anchor stays with the part, and vBalloonPos follows at the next
// Draw or Dragging.
bool AuxDRAnnotate::MoveEndPos(const WqVector3D& delta, bool)
{
    if (!pDRData)
        return false;
    pDRData->vBalloonOffset = pDRData->vBalloonOffset.Plus(delta);
    return true;
}

bool AuxDRAnnotate::CopyEndPos(const AuxDRAnnotate* other)
{
    if (!other || !pDRData || !other->pDRData)
        return false;
    pDRData->vBalloonOffset = other->pDRData->vBalloonOffset;
    return true;
}

// Uses vBalloonPos as left by the last Draw or Dragging.
WqVector3D AuxDRAnnotate::GetGDIObjPoint(KytScene* scene)
{
    if (!pDRData || !scene)
        return WqVector3D();
    int x = 0, y = 0;
    Get2D(vBalloonPos, x, y);
    return scene->Point2Vector(x, y);
}

// The order matters: the view is read with the context current, vBalloonPos is recomputed, and the
// previously covered area is restored before a new one is captured, so each frame of feedback
// erases the last.
void AuxDRAnnotate::Dragging(KytOgl* ogl)
{
    WqVector3D anchor;
    if (!ogl || !IsDraw() || !Anchor(anchor) || !ogl->MakeCurrent())
        return;
    LOGFONTA lf{};
    TextFont(lf);
    HFONT previous = ogl->ChangeFont(&lf);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelM);
    glGetDoublev(GL_PROJECTION_MATRIX, projM);
    glGetIntegerv(GL_VIEWPORT, viewP);
    HDC dc = ogl->GetHdc();
    vBalloonPos = anchor.Plus(pDRData->vBalloonOffset);
    RestoreBackground(dc);

    int x = 0, y = 0;
    SIZE s{};
    if (!GetWindowPos(dc, x, y, &s)) {
        // Behind the eye: no feedback, and what the last one covered is back.
        if (previous)
            ogl->SelectObject(previous);
        return;
    }
    const std::string text = Text();
    const int len = static_cast<int>(text.size());
    const int h = (s.cy + 1) / 2;
    const bool balloon = KytScene::bDRAnno_BlnEna;
    // Balloon mode saves a box big enough for the circle. With x 100, y 50, s.cy 15 (h 8) and s.cx
    // 20, this gives left 70, top 26, width 80 and height 64.
    if (balloon) {
        rcBack[0] = x - 2 * s.cy;
        rcBack[1] = y - 3 * h;
        rcBack[2] = s.cx + 4 * s.cy;
        rcBack[3] = s.cy + 1 + 6 * h;
    } else {
        rcBack[0] = x;
        rcBack[1] = y - h;
        rcBack[2] = s.cx;
        rcBack[3] = s.cy + 1;
    }
    CaptureBackground(dc, rcBack[0], rcBack[1], rcBack[2], rcBack[3]);
    // Index 0 holds the anchor's window point and index 1 the balloon's.
    Get2D(anchor, anLineX[0], anLineY[0]);
    Get2D(vBalloonPos, anLineX[1], anLineY[1]);

    if (balloon) {
        HBRUSH brush = CreateSolidBrush(0x0080FF);
        HPEN pen = CreatePen(PS_SOLID, 1, 0xFF8099);
        HGDIOBJ oldBrush = quor::wgl::SelectObject(dc, brush);
        HGDIOBJ oldPen = quor::wgl::SelectObject(dc, pen);
        const int cx = x + len * (s.cx / (len + 1)) / 2;
        const int r = static_cast<int>(1.5 * s.cy);
        Ellipse(dc, cx - r, y - r, cx + r, y + r);
        // With no previous brush or pen, stock ones are selected so the created objects are no
        // longer selected when they are deleted.
        quor::wgl::SelectObject(dc, oldBrush ? oldBrush : GetStockObject(WHITE_BRUSH));
        quor::wgl::SelectObject(dc, oldPen ? oldPen : GetStockObject(BLACK_PEN));
        DeleteObject(brush);
        DeleteObject(pen);
    }
    // The text is drawn opaque in fixed colours, and each setting is restored in reverse order
    // afterward.
    const COLORREF textColour = SetTextColor(dc, 0xFFFFFF);
    const COLORREF back = SetBkColor(dc, 0x0080FF);
    const int mode = SetBkMode(dc, OPAQUE);
    TextOutA(dc, x, y - h, text.c_str(), len);
    SetBkMode(dc, mode);
    SetBkColor(dc, back);
    SetTextColor(dc, textColour);
    if (previous)
        ogl->SelectObject(previous);
}
