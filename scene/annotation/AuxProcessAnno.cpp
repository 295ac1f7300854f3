/*
 * Handles a balloon annotation whose positions, title, font and colours live in a KytAnnotateData
 * the object points to. vAnchor is where the balloon sits in the window, and vBalloonOffset is the
 * other end of a leader, which is drawn only when bLeader is set. Draw renders the leader in GL,
 * DrawGDI the balloon ellipse and title in GDI, and Pick tests a box around the balloon. Dragging
 * draws inverted feedback, erasing the previous call's feedback before drawing the new one. Every
 * method that reads pData checks it first, directly or through IsDraw.
 */
#include "scene/annotation/AuxProcessAnno.h"

#include "scene/view/KernelLinks.h"
#include "scene/view/KytOgl.h"

#include <cfloat>
#include <cmath>

AuxProcessAnno::AuxProcessAnno(unsigned int id, KytLink* link, KytAnnotateData* data)
    : AuxAnnotate(id, link)
{
    pData = data;
    if (data) {
        const WqVector3D d = data->vAnchor.Minus(data->vBalloonOffset);
        const double sq = d.x * d.x + d.y * d.y + d.z * d.z;
        // A leader exists only when the two ends are more than DBL_EPSILON apart, in length and in
        // squared length. Ends 1e-9 apart give a squared length of 1e-18, so there is no leader.
        bLeader = std::sqrt(sq) > DBL_EPSILON && sq > DBL_EPSILON;
    }
}

AuxProcessAnno::AuxProcessAnno(unsigned int id, KytLink* link, KytAnnotateData* data,
                               WqVector3D& point)
    : AuxAnnotate(id, link)
{
    pData = data;
    // Both ends start at the one point, and bLeader keeps its default.
    if (data)
        data->vAnchor = data->vBalloonOffset = point;
}

AuxProcessAnno::AuxProcessAnno(unsigned int id, KytLink* link, KytAnnotateData* data,
                               WqVector3D& target, WqVector3D& balloon)
    : AuxAnnotate(id, link), bLeader(true)
{
    pData = data;
    if (data) {
        // The target goes into vBalloonOffset and the balloon position into vAnchor, matching what
        // GetEndPoint and GetWindowPos read.
        data->vBalloonOffset = target;
        data->vAnchor = balloon;
    }
}

AuxProcessAnno::AuxProcessAnno(const AuxProcessAnno* source) : AuxAnnotate(source)
{
    if (source)
        bLeader = source->bLeader;
}

KytAuxContents* AuxProcessAnno::Duplicate()
{
    return new AuxProcessAnno(this);
}

bool AuxProcessAnno::IsDraw() const
{
    return m_bDraw && pData && bSubDraw && pTargetLink && pData->bShow &&
           kyt_links::IsVisibleInLayer(pTargetLink);
}

bool AuxProcessAnno::GetEndPoint(WqVector3D& out) const
{
    if (!pData)
        return false;
    // Returns the leader's far end, not the balloon.
    out = pData->vBalloonOffset;
    return true;
}

bool AuxProcessAnno::MoveEndPos(const WqVector3D& delta, bool)
{
    if (!pData)
        return false;
    // The balloon moves; without a leader the other end moves with it, so the two stay at one
    // position.
    pData->vAnchor = pData->vAnchor.Plus(delta);
    if (!bLeader)
        pData->vBalloonOffset = pData->vBalloonOffset.Plus(delta);
    return true;
}

void AuxProcessAnno::Draw()
{
    if (!pData || !bLeader || !IsDraw())
        return;
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    DrawLeader(pData->vAnchor, pData->vBalloonOffset, pData->nLineStyle, pData->lineColor, 0.0f);
    glPopAttrib();
}

bool AuxProcessAnno::GetWindowPos(HDC dc, int& x, int& y, SIZE* size)
{
    if (!pData)
        return false;
    const bool shown = Get2D(pData->vAnchor, x, y);
    SIZE local{};
    GetTextExtentPoint32A(dc, pData->title.c_str(), static_cast<int>(pData->title.size()) + 1,
                          size ? size : &local);
    return shown;
}

void AuxProcessAnno::DrawGDI(KytOgl* ogl)
{
    if (!ogl || !IsDraw() || !bDrawBalloon)
        return;
    LOGFONTA lf{};
    pData->GetFontTitle(lf);
    HFONT previous = ogl->ChangeFont(&lf);
    HDC dc = ogl->GetHdc();
    const COLORREF colour = SetTextColor(dc, pData->textColor);
    int x = 0, y = 0;
    SIZE s{};
    if (GetWindowPos(dc, x, y, &s)) {
        const int mode = SetBkMode(dc, TRANSPARENT);
        // The ellipse box is cx + 2cy wide and 2cy high around (x, y): with cx 40 and cy 16 at
        // (100, 100), it covers 64..136 by 84..116.
        Ellipse(dc, x - s.cy - s.cx / 2, y - s.cy, x + s.cy + s.cx / 2, y + s.cy);
        TextOutA(dc, x - s.cx / 2, y - s.cy / 2, pData->title.c_str(),
                 static_cast<int>(pData->title.size()));
        SetBkMode(dc, mode);
    }
    SetTextColor(dc, colour);
    if (previous)
        ogl->SelectObject(previous);
}

bool AuxProcessAnno::Pick(KytOgl* ogl, int px, int py)
{
    if (!ogl || !IsDraw())
        return false;
    LOGFONTA lf{};
    pData->GetFontTitle(lf);
    HFONT previous = ogl->ChangeFont(&lf);
    int x = 0, y = 0;
    SIZE s{};
    const bool shown = GetWindowPos(ogl->GetHdc(), x, y, &s);
    if (previous)
        ogl->SelectObject(previous);
    // The hit box is as wide as the ellipse but only half as high: with cx 40 and cy 16 at (100,
    // 100), it covers 64..136 by 92..108.
    return shown && x - s.cy - s.cx / 2 <= px && px <= x + s.cy + s.cx / 2 && y - s.cy / 2 <= py &&
           py <= y + s.cy / 2;
}

void AuxProcessAnno::Dragging(KytOgl* ogl)
{
    if (!ogl || !IsDraw() || !ogl->MakeCurrent())
        return;
    LOGFONTA lf{};
    pData->GetFontTitle(lf);
    HFONT previous = ogl->ChangeFont(&lf);
    // Stores this frame's matrices for GetWindowPos and Get2D.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelM);
    glGetDoublev(GL_PROJECTION_MATRIX, projM);
    glGetIntegerv(GL_VIEWPORT, viewP);
    HDC dc = ogl->GetHdc();
    HPEN pen = CreatePen(PS_SOLID, 1, 0xFF8099);
    HGDIOBJ oldPen = quor::wgl::SelectObject(dc, pen);

    // The leader was drawn inverting what lay under it: inverting again takes it away.
    auto invertLeader = [&] {
        const int rop = SetROP2(dc, R2_NOT);
        MoveToEx(dc, anLineX[0], anLineY[0], nullptr);
        LineTo(dc, anLineX[1], anLineY[1]);
        SetROP2(dc, rop);
    };
    // A saved background means earlier feedback is on screen, so the leader is inverted away and
    // the balloon's area restored first.
    if (hBackBitmap) {
        if (bLeader)
            invertLeader();
        RestoreBackground(dc);
    }

    int x = 0, y = 0;
    SIZE s{};
    if (!GetWindowPos(dc, x, y, &s)) {
        // Behind the eye: no feedback, and what the last one covered is back (an empty leader
        // is inverted at the next call: it draws nothing).
        anLineX[1] = anLineX[0];
        anLineY[1] = anLineY[0];
        quor::wgl::SelectObject(dc, oldPen ? oldPen : GetStockObject(BLACK_PEN));
        DeleteObject(pen);
        if (previous)
            ogl->SelectObject(previous);
        return;
    }
    // The same box as the ellipse in DrawGDI, saved before drawing so that the next call can
    // restore it.
    rcBack[0] = x - s.cy - s.cx / 2;
    rcBack[1] = y - s.cy;
    rcBack[2] = s.cx + 2 * s.cy;
    rcBack[3] = 2 * s.cy;
    CaptureBackground(dc, rcBack[0], rcBack[1], rcBack[2], rcBack[3]);
    if (bLeader) {
        // A leader with an end behind the eye has no window segment: none is drawn (and none
        // taken away at the next call).
        const bool anchorFront = Get2D(pData->vAnchor, anLineX[0], anLineY[0]);
        // Both window ends are written before the test, so a drawn leader is erased at exactly
        // those pixels next time.
        const bool balloonFront = Get2D(pData->vBalloonOffset, anLineX[1], anLineY[1]);
        if (anchorFront && balloonFront) {
            invertLeader();
        } else {
            anLineX[1] = anLineX[0];
            anLineY[1] = anLineY[0];
        }
    }

    HBRUSH brush = CreateSolidBrush(0x0080FF);
    HGDIOBJ oldBrush = quor::wgl::SelectObject(dc, brush);
    Ellipse(dc, rcBack[0], rcBack[1], rcBack[0] + rcBack[2], rcBack[1] + rcBack[3]);
    const COLORREF text = SetTextColor(dc, 0xFFFFFF);
    const COLORREF back = SetBkColor(dc, 0x0080FF);
    const int mode = SetBkMode(dc, OPAQUE);
    TextOutA(dc, x - s.cx / 2, y - s.cy / 2, pData->title.c_str(),
             static_cast<int>(pData->title.size()));
    SetBkMode(dc, mode);
    SetBkColor(dc, back);
    SetTextColor(dc, text);
    // A DC that had none takes the stock ones, so that ours can go.
    quor::wgl::SelectObject(dc, oldBrush ? oldBrush : GetStockObject(WHITE_BRUSH));
    quor::wgl::SelectObject(dc, oldPen ? oldPen : GetStockObject(BLACK_PEN));
    DeleteObject(brush);
    DeleteObject(pen);
    if (previous)
        ogl->SelectObject(previous);
}
