/*
 * Draws and hit-tests a design-review connector for a part: a four-point path from the part's
 * geometric centre under its reference placement to the same centre under its current placement,
 * bent along one axis at a fraction dRate of the run. Path builds that polyline, and Draw, both
 * picks, GetCenterPos and MoveEndPos all read it, so the record's rate and axis mode together with
 * the link's placements define the shape. Picks project with the class-wide modelM, projM and
 * viewP. Objects chain through pNextDRPartsConnect, and each object owns its capture bitmap
 * hBackBitmap, freed in EndDrag, in assignment and in the destructor.
 */
#include "scene/annotation/AuxDRPartsConnect.h"

#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxWindowGeometry.h"
#include "scene/view/KernelLinks.h"
#include "scene/view/KytScenes.h"

#include <cmath>
#include <cstring>
#include "scene/view/KytSelectGl.h"

int AuxDRPartsConnect::nCounter = 0;
int AuxDRPartsConnect::viewP[4] = {0, 0, 0, 0};
double AuxDRPartsConnect::modelM[16] = {};
double AuxDRPartsConnect::projM[16] = {};
namespace {

// The annotation classes' message font (kept here too: statics of other files may not be set
// up yet when this one is).
LOGFONTA MessageFont()
{
    LOGFONTA f{};
    f.lfHeight = -12;
    f.lfWeight = 400;
    f.lfCharSet = 128;
    static const char face[] = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
    std::memcpy(f.lfFaceName, face, sizeof(face));
    return f;
}

} // namespace

LOGFONTA AuxDRPartsConnect::MsgFont = MessageFont();

// Each new object takes the next counter value; copies keep their source's number.
AuxDRPartsConnect::AuxDRPartsConnect() : nNo(nCounter++) {}

AuxDRPartsConnect::AuxDRPartsConnect(unsigned int id, KytLink* link) : AuxTarget(id, link), nNo(nCounter++)
{
    for (KytLink* l = link; l; l = kyt_links::Parent(l)) {
        if (!kyt_links::IsVisibleInLayer(l)) {
            bSubDraw = false;
            break;
        }
    }
}

// The saved box and line ends are copied, but hBackBitmap is not, so the copy captures its own
// before restoring anything.
AuxDRPartsConnect::AuxDRPartsConnect(const AuxDRPartsConnect* source) : AuxTarget(source)
{
    if (source) {
        pDRData = source->pDRData;
        nNo = source->nNo;
        // A copy is a live object: it keeps the selection, never the backup mark.
        bPicked = source->bPicked;
        std::memcpy(rcBack, source->rcBack, sizeof(rcBack));
        std::memcpy(anLineX, source->anLineX, sizeof(anLineX));
        std::memcpy(anLineY, source->anLineY, sizeof(anLineY));
    }
}

// The saved background belongs to the object that captured it: copies start without one.
AuxDRPartsConnect::AuxDRPartsConnect(const AuxDRPartsConnect& other)
    : AuxTarget(other), pDRData(other.pDRData), bPicked(other.bPicked), bBackup(other.bBackup),
      nNo(other.nNo)
{
    std::memcpy(rcBack, other.rcBack, sizeof(rcBack));
    std::memcpy(anLineX, other.anLineX, sizeof(anLineX));
    std::memcpy(anLineY, other.anLineY, sizeof(anLineY));
}

// The bitmap held before assignment is freed and not replaced, because a shared handle would be
// deleted by both destructors.
AuxDRPartsConnect& AuxDRPartsConnect::operator=(const AuxDRPartsConnect& other)
{
    if (this == &other)
        return *this;
    AuxTarget::operator=(other);
    pDRData = other.pDRData;
    bPicked = other.bPicked;
    bBackup = other.bBackup;
    nNo = other.nNo;
    if (hBackBitmap)
        DeleteObject(hBackBitmap);
    hBackBitmap = nullptr;
    std::memcpy(rcBack, other.rcBack, sizeof(rcBack));
    std::memcpy(anLineX, other.anLineX, sizeof(anLineX));
    std::memcpy(anLineY, other.anLineY, sizeof(anLineY));
    return *this;
}

AuxDRPartsConnect::~AuxDRPartsConnect()
{
    if (hBackBitmap)
        DeleteObject(hBackBitmap);
}

KytAuxContents* AuxDRPartsConnect::Duplicate()
{
    return new AuxDRPartsConnect(this);
}

int AuxDRPartsConnect::GetAuxType()
{
    return AUXTYPE_DR;
}

unsigned long AuxDRPartsConnect::GetDRID() const
{
    return pDRData ? pDRData->ulDRKey : 0;
}

int AuxDRPartsConnect::SetNo()
{
    nNo = nCounter++;
    return nNo;
}

AuxDRPartsConnect* AuxDRPartsConnect::SearchPartsConnect(const KytDRPartsConnectData* record)
{
    if (!record)
        return nullptr;
    for (AuxDRPartsConnect* o = this; o; o = o->pNextDRPartsConnect)
        if (o->pDRData && o->pDRData->ulKey == record->ulKey)
            return o;
    return nullptr;
}

// Bit 0x02 of m_ulPRD_Item governs while review pages print.
bool AuxDRPartsConnect::IsDraw() const
{
    if (!pDRData || !pDRData->bShow || !pDRData->bDRVisible || bBackup)
        return false;
    if (!AuxTarget::IsDraw())
        return false;
    if (KytScenes::m_bDRHTMLPrintingNow)
        return (KytScenes::m_ulPRD_Item & 0x02) != 0;
    return true;
}

AuxDRPartsConnect* AuxDRPartsConnect::DuplicateDRPartsConnect()
{
    return static_cast<AuxDRPartsConnect*>(Duplicate());
}

AuxDRPartsConnect* AuxDRPartsConnect::SearchPartsConnect(int no)
{
    for (AuxDRPartsConnect* o = this; o; o = o->pNextDRPartsConnect)
        if (o->pDRData && o->pDRData->nNo == no)
            return o;
    return nullptr;
}

void AuxDRPartsConnect::Append(AuxDRPartsConnect* obj)
{
    AuxDRPartsConnect* last = this;
    while (last->pNextDRPartsConnect)
        last = last->pNextDRPartsConnect;
    last->pNextDRPartsConnect = obj;
}

void AuxDRPartsConnect::CheckVisual(KytLink* link)
{
    bSubDraw = aux_window::VisibleBelow(GetTargetLink(), GetSecondLink(), link);
}

// Rates outside 0 to 1 are refused, and the negated test also refuses NaN, whose comparisons are
// all false. For example, 0.25 is stored while 1.5 and -0.1 return false.
bool AuxDRPartsConnect::ChangeRate(double rate)
{
    if (!pDRData || rate > 1.0 || !(rate >= 0.0))
        return false;
    pDRData->dRate = rate;
    return true;
}

bool AuxDRPartsConnect::GetBothEndPos(WqVector3D& from, WqVector3D& to) const
{
    if (!pTargetLink)
        return false;
    from = pTargetLink->referWorldMech.GetAbsPos(pTargetLink->vGeomCen);
    to = pTargetLink->mech.GetAbsPos(pTargetLink->vGeomCen);
    return true;
}

// For ends (0,0,0) and (10,4,2) in axis mode 1 with rate 0.3, x has the largest component, so p1
// is (3,0,0) and p2 is (3,4,2). The middle segment crosses at x 3. Ties keep the lower index. In
// other modes the axis comes from KYT_GetUpAxis: 1 and 2 keep their values and anything else gives
// 0.
bool AuxDRPartsConnect::Path(WqVector3D pts[4], int* axis, double* extent) const
{
    if (!pTargetLink || !pDRData)
        return false;
    GetBothEndPos(pts[0], pts[3]);
    const WqVector3D d = pts[3] - pts[0];
    int e;
    if (pDRData->nAxisMode == 1) {
        e = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(d[i]) > std::fabs(d[e]))
                e = i;
    } else {
        const int up = KYT_GetUpAxis();
        e = up == 1 ? 1 : up == 2 ? 2 : 0;
    }
    const double f = d[e], r = pDRData->dRate;
    pts[1] = pts[0];
    pts[1][e] += r * f;
    pts[2] = pts[3];
    pts[2][e] -= (1.0 - r) * f;
    if (axis)
        *axis = e;
    if (extent)
        *extent = f;
    return true;
}

bool AuxDRPartsConnect::GetCenterPos(WqVector3D& a, WqVector3D& b) const
{
    WqVector3D p[4];
    if (!Path(p))
        return false;
    a = p[1];
    b = p[2];
    return true;
}

// The drag along axis e is divided by the extent: extent 10, rate 0.3 and delta[e] 2 give 0.5. A
// zero extent resets the rate to 0.
bool AuxDRPartsConnect::MoveEndPos(const WqVector3D& delta, bool)
{
    WqVector3D p[4];
    int e = 0;
    double f = 0.0;
    if (!Path(p, &e, &f))
        return false;
    // Not held to 0 to 1: the crossing may be dragged beyond either end.
    pDRData->dRate = f == 0.0 ? 0.0 : pDRData->dRate + delta[e] / f;
    return true;
}

bool AuxDRPartsConnect::CopyEndPos(const AuxDRPartsConnect* other)
{
    if (!pDRData || !other || !other->pDRData)
        return false;
    pDRData->dRate = other->pDRData->dRate;
    return true;
}

// Depth test and lighting are off so the whole path shows over parts; the four points are then
// marked as 5-pixel yellow dots.
void AuxDRPartsConnect::Draw()
{
    WqVector3D p[4];
    if (!pDRData || !IsDraw() || !Path(p))
        return;
    const COLORREF c = pDRData->color;
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    glColor3f((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, aux_window::LineStipple(pDRData->nLineStyle));
    KytSelectGl::Begin(GL_LINE_STRIP);
    for (const WqVector3D& v : p)
        KytSelectGl::Vertex3d(v.x, v.y, v.z);
    KytSelectGl::End();
    glColor3f(0.9f, 0.9f, 0.0f);
    glPointSize(5.0f);
    KytSelectGl::Begin(GL_POINTS);
    for (const WqVector3D& v : p)
        KytSelectGl::Vertex3d(v.x, v.y, v.z);
    KytSelectGl::End();
    glPopAttrib();
}

// Only the middle segment p1–p2 is tested, so x[0], y[0], x[3] and y[3] stay unset.
bool AuxDRPartsConnect::Pick(KytOgl*, int px, int py)
{
    WqVector3D p[4];
    if (!IsDraw() || !Path(p))
        return false;
    // A segment with an end behind the eye has no place in the window to pick.
    int x[4], y[4];
    bool front = true;
    for (int i = 1; i < 3; ++i)
        front = aux_window::ProjectInt(p[i], modelM, projM, viewP, x[i], y[i]) && front;
    return front && aux_window::NearSegment(x[1], y[1], x[2], y[2], px, py, 5.0);
}

// Hits any of the three segments whose ends are both in front and which passes within 5 pixels.
bool AuxDRPartsConnect::Pick2(KytOgl*, int px, int py)
{
    WqVector3D p[4];
    if (!IsDraw() || !Path(p))
        return false;
    int x[4], y[4];
    bool front[4];
    for (int i = 0; i < 4; ++i)
        front[i] = aux_window::ProjectInt(p[i], modelM, projM, viewP, x[i], y[i]);
    for (int i = 0; i < 3; ++i)
        if (front[i] && front[i + 1] && aux_window::NearSegment(x[i], y[i], x[i + 1], y[i + 1], px, py, 5.0))
            return true;
    return false;
}

// Zeroing the saved box and line ends means the next drag starts with nothing to restore.
void AuxDRPartsConnect::EndDrag()
{
    if (hBackBitmap)
        DeleteObject(hBackBitmap);
    hBackBitmap = nullptr;
    std::memset(rcBack, 0, sizeof(rcBack));
    std::memset(anLineX, 0, sizeof(anLineX));
    std::memset(anLineY, 0, sizeof(anLineY));
}

// A bitmap at least cx by cy is reused: a 100×40 bitmap serves an 80×30 box, but a 120×30 box
// replaces it. The dc area at (x, y) is copied into the bitmap's top-left corner through a
// temporary memory DC, which is deleted only after the bitmap is deselected from it.
void AuxDRPartsConnect::CaptureBackground(HDC dc, long x, long y, long cx, long cy)
{
    if (hBackBitmap) {
        // A bitmap smaller than the new box would leave part of the feedback behind when it
        // is put back: make one that fits.
        BITMAP bm{};
        GetObjectA(hBackBitmap, sizeof bm, &bm);
        if (bm.bmWidth < cx || bm.bmHeight < cy) {
            DeleteObject(hBackBitmap);
            hBackBitmap = nullptr;
        }
    }
    if (!hBackBitmap)
        hBackBitmap = CreateCompatibleBitmap(dc, static_cast<int>(cx), static_cast<int>(cy));
    if (!hBackBitmap)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = quor::wgl::SelectObject(memory, hBackBitmap);
    BitBlt(memory, 0, 0, static_cast<int>(cx), static_cast<int>(cy), dc, static_cast<int>(x),
           static_cast<int>(y), SRCCOPY);
    quor::wgl::SelectObject(memory, old);
    DeleteDC(memory);
}
