/*
 * Draws a measurement as a dimension. Draw dispatches on MeasureType, drawing the picked elements
 * in each link's world placement and then a length, angle or radius construction in GL. DrawGDI
 * formats the value text, projects its anchor and label into the window and draws the label with a
 * leader line. LabelPos picks the placement routine for each type and is shared by DrawGDI, Pick
 * and Dragging, so all three agree on where the label is. Each dimension sits in a live set for
 * its lifetime, which HoldsFont searches. Create makes a GL font in the current context, and
 * Destroy or the next Create releases it.
 */
#include "scene/annotation/AuxDimension.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/annotation/CMeasureData.h"
#include "scene/annotation/KytEdge.h"
#include "scene/annotation/AxisRotation.h"
#include "scene/annotation/KytRidgeLine.h"
#include "scene/view/DashedCircle.h"
#include "scene/view/KernelLinks.h"
#include "scene/view/KytLiveSet.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytSelectGl.h"

using namespace kyt_links;

namespace {
// Lengths and angles at or below this, the float epsilon, count as zero.
constexpr double kTiny = 1.1920929e-7;
constexpr double kPi = 3.14159265358979323846;
// Radians to degrees, 180/π.
constexpr double kDegrees = 57.29577951308239;

// Code page 932 bytes of the micro sign, the Greek theta and the degree sign.
#define MICRO "\x83\xCA"
#define THETA "\x83\xA6"
#define DEGREE "\x81\x8B"

// Both sets keep the line state: the dashed construction lines set a stipple and width.
constexpr GLbitfield kSetA =
    GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT |
    GL_POINT_BIT | GL_LINE_BIT;
constexpr GLbitfield kSetB =
    GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT |
    GL_POINT_BIT;

// Pushes one of the two attribute sets and turns off what overlays never use.
void PushSet(GLbitfield set)
{
    // Callers end each set with glPopAttrib.
    glPushAttrib(set);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
}

void Vertex(const WqVector3D& p) { KytSelectGl::Vertex3d(p.x, p.y, p.z); }

void Point(const WqVector3D& p, float r, float g, float b)
{
    // The size and colour changes stay inside whichever attribute set the caller pushed.
    glPointSize(4.0f);
    glColor3f(r, g, b);
    KytSelectGl::Begin(GL_POINTS);
    Vertex(p);
    KytSelectGl::End();
}

WqVector3D Unit(const WqVector3D& v)
{
    const double l = v.Length();
    // A zero vector comes back unchanged.
    return l > 0.0 ? v * (1.0 / l) : v;
}

WqVector3D ToVector(const float* p) { return {p[0], p[1], p[2]}; }

// Length without overflow for huge coordinates.
double LengthOf(const WqVector3D& v)
{
    // Dividing by the largest magnitude keeps the squares finite. For (3e200, 4e200, 0), m is
    // 4e200, the scaled length is 1.25, and the result is 5e200. A zero or non-finite m is
    // returned as it is.
    const double m = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    if (m == 0.0 || !std::isfinite(m))
        return m;
    return m * std::sqrt((v * (1.0 / m)).Length2());
}

bool MarkedOnParentChain(KytLink* link)
{
    // The link itself counts as part of its chain.
    for (KytLink* l = link; l; l = Parent(l))
        if (HasTargetMark(l))
            return true;
    return false;
}

bool MarkedInSubtree(KytLink* first)
{
    // Covers the siblings from first onward and, recursively, all their descendants.
    for (KytLink* l = first; l; l = NextSibling(l))
        if (HasTargetMark(l) || MarkedInSubtree(FirstChild(l)))
            return true;
    return false;
}

// The target rule of the overlay objects: marked on its parent chain or, for an assembly
// of type 256, somewhere below.
bool Targeted(KytLink* link)
{
    if (MarkedOnParentChain(link))
        return true;
    return LinkType(link) == 256 && MarkedInSubtree(FirstChild(link));
}

// The value text in the fixed form, or in the exponent form when that does not fit.
template <size_t N, class... A>
void FormatValue(char (&out)[N], const char* fixed, const char* exponent, A... values)
{
    // snprintf returns the length it needed, so a result of N or more means the text was cut.
    const int n = std::snprintf(out, N, fixed, values...);
    if (n < 0 || n >= static_cast<int>(N))
        std::snprintf(out, N, exponent, values...);
}

// A length in millimetres, or in micrometres below 0.01.
template <size_t N>
void FormatLength(char (&out)[N], const char* name, double value, const char* mmGap)
{
    char fixed[32], exponent[32];
    // Below 0.01 mm the value is shown ×1000 in micrometres: 0.004 becomes 4.00.
    if (value < 0.01) {
        // The doubled percent sign leaves a real conversion in the built format, with name and
        // unit filled in here.
        std::snprintf(fixed, sizeof fixed, "%s=%%.2lf" MICRO "m", name);
        std::snprintf(exponent, sizeof exponent, "%s=%%.2le" MICRO "m", name);
        FormatValue(out, fixed, exponent, value * 1000.0);
    } else {
        std::snprintf(fixed, sizeof fixed, "%s=%%.2lf%smm", name, mmGap);
        std::snprintf(exponent, sizeof exponent, "%s=%%.2le%smm", name, mmGap);
        FormatValue(out, fixed, exponent, value);
    }
}
}  // namespace

// The measurement is only pointed to; the title colour and font come from AuxDRAnnotate's message
// settings.
AuxDimension::AuxDimension(unsigned int id, CMeasureData* measure)
    : AuxAnnotate(id, nullptr), pMeasure(measure), crTitleColor(AuxDRAnnotate::MsgFontColor)
{
    KytLiveSet<AuxDimension>::Add(this);
    TitleFont.CreateFontIndirect(&AuxDRAnnotate::MsgFont);
}

// A copy always owns its measurement: the source's is deep-copied here and deleted by the
// destructor. A null source gets the default colour and font and no measurement.
AuxDimension::AuxDimension(const AuxDimension* source) : AuxAnnotate(source), bOwnMeasure(true)
{
    KytLiveSet<AuxDimension>::Add(this);
    if (!source) {
        crTitleColor = AuxDRAnnotate::MsgFontColor;
        TitleFont.CreateFontIndirect(&AuxDRAnnotate::MsgFont);
        return;
    }
    if (source->pMeasure)
        pMeasure = new CMeasureData(source->pMeasure);
    std::memcpy(szLabel, source->szLabel, sizeof szLabel);
    std::memcpy(szValue, source->szValue, sizeof szValue);
    std::memcpy(szDRComment, source->szDRComment, sizeof szDRComment);
    uDRID = source->uDRID;
    vLabelOffset = source->vLabelOffset;
    nLineStyle = source->nLineStyle;
    crLineColor = source->crLineColor;
    crTitleColor = source->crTitleColor;
    // The font goes through a LOGFONT, so each copy owns its own GDI font.
    LOGFONTA lf{};
    source->GetTitleFont(lf);
    TitleFont.CreateFontIndirect(&lf);
}

AuxDimension::~AuxDimension()
{
    // Taken out of the live set first, so HoldsFont stops finding it during teardown.
    KytLiveSet<AuxDimension>::Remove(this);
    if (pMeasure) {
        // A borrowed measurement goes back to "nothing picked", as the host expects.
        if (bOwnMeasure)
            delete pMeasure;
        else
            pMeasure->Init();
    }
    // Destroy freed the lists while their context was current; a dimension deleted without
    // it leaves them to that context, which frees them when it goes.
    delete pGLFont;
}

bool AuxDimension::HoldsFont(const KytFont* font)
{
    // True when any live dimension holds this exact font object; a null font gives false.
    return font && KytLiveSet<AuxDimension>::Find([font](const AuxDimension* d) { return d->pGLFont == font; });
}

KytAuxContents* AuxDimension::Duplicate()
{
    // Returns null instead of throwing when allocation fails.
    return new (std::nothrow) AuxDimension(this);
}

bool AuxDimension::IsDraw() const
{
    // The first link is required; the second is optional, but when present it must also be visible
    // in its layer.
    if (!KytAuxContents::IsDraw() || !pMeasure || !bSubDraw || !pMeasure->PointLink[0])
        return false;
    KytLink* l0 = pMeasure->PointLink[0];
    KytLink* l1 = pMeasure->PointLink[1];
    if (!IsVisibleInLayer(l0) || (l1 && !IsVisibleInLayer(l1)))
        return false;
    // When only target links are shown, each present link must pass the target rule.
    if (!KytScene::bShowTargetLink)
        return true;
    if (!Targeted(l0))
        return false;
    return !l1 || Targeted(l1);
}

void AuxDimension::ReleaseFont()
{
    if (!pGLFont)
        return;
    // The display lists are deleted only while the context that made them is current; otherwise
    // only the font object is freed.
    if (fontContext_ && wglGetCurrentContext() == fontContext_)
        pGLFont->DeleteLists();
    delete pGLFont;
    pGLFont = nullptr;
    fontContext_ = nullptr;
}

void AuxDimension::Destroy()
{
    AuxAnnotate::Destroy();
    ReleaseFont();
}

void AuxDimension::Create(KytScene* scene)
{
    // The previous font goes first, so repeated Creates do not pile up fonts.
    ReleaseFont();
    if (!scene || !scene->GetOgl())
        return;
    char face[] = "Arial";
    pGLFont = scene->GetOgl()->SetFont(face, 16);
    // The context current after SetFont is recorded as the owner of the lists.
    fontContext_ = wglGetCurrentContext();
}

KytLink* AuxDimension::GetTargetLink() const
{
    return pMeasure ? pMeasure->PointLink[0] : nullptr;
}

KytLink* AuxDimension::GetSecondLink() const
{
    return pMeasure ? pMeasure->PointLink[1] : nullptr;
}

void AuxDimension::Scale(double factor)
{
    if (pMeasure)
        pMeasure->Scale(factor);
}

bool AuxDimension::MoveEndPos(const WqVector3D& delta, bool)
{
    // The flag is ignored; deltas add up in the label offset.
    vLabelOffset += delta;
    return true;
}

bool AuxDimension::CopyEndPos(const AuxAnnotate* other)
{
    // Only another dimension can give its offset; for anything else the offset is kept and false
    // returned.
    const auto* dim = dynamic_cast<const AuxDimension*>(other);
    if (!dim)
        return false;
    vLabelOffset = dim->vLabelOffset;
    return true;
}

bool AuxDimension::GetVector(WqVector3D& out) const
{
    out = vLabelOffset;
    return true;
}

void AuxDimension::SetLineColor(unsigned char r, unsigned char g, unsigned char b)
{
    crLineColor = RGB(r, g, b);
}

void AuxDimension::SetTitleColor(unsigned char r, unsigned char g, unsigned char b)
{
    crTitleColor = RGB(r, g, b);
}

void AuxDimension::SetDRComment(const char* comment)
{
    if (!comment)
        return;
    const size_t n = std::strlen(comment);
    size_t keep = n;
    // Text shorter than the buffer is copied whole. Longer text is cut at a whole character. For a
    // 6-byte buffer holding "abcd" followed by a two-byte character, the lead byte at index 4
    // would need bytes 4–5 but only 5 bytes fit, so 4 bytes are kept.
    if (n >= sizeof szDRComment) {
        // Whole characters only: a lead byte (0x81-0x9F, 0xE0-0xFC) takes its trail with it.
        keep = 0;
        while (keep < sizeof szDRComment - 1) {
            const auto c = static_cast<unsigned char>(comment[keep]);
            const size_t step = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
            if (keep + step > sizeof szDRComment - 1)
                break;
            keep += step;
        }
    }
    // Zeroing the whole buffer leaves the kept text terminated.
    std::memset(szDRComment, 0, sizeof szDRComment);
    std::memcpy(szDRComment, comment, keep);
}

void AuxDimension::GetDRComment(char* out) const
{
    // out must have room for the comment and its terminator.
    if (out)
        std::memcpy(out, szDRComment, std::strlen(szDRComment) + 1);
}

void AuxDimension::GetTitleFont(LOGFONTA& out) const
{
    // Cleared first, so a failed GetLogFont leaves zeros.
    out = LOGFONTA{};
    TitleFont.GetLogFont(&out);
}

void AuxDimension::GetTitleFont(CFont& out) const
{
    LOGFONTA lf{};
    GetTitleFont(lf);
    out.CreateFontIndirect(&lf);
}

void AuxDimension::SetTitleFont(const LOGFONTA& lf)
{
    TitleFont.CreateFontIndirect(&lf);
}

void AuxDimension::SetTitleFont(CFont& font)
{
    LOGFONTA lf{};
    // The font is applied only when it gives up its LOGFONT.
    if (font.GetLogFont(&lf))
        SetTitleFont(lf);
}

double AuxDimension::GetDistLtoP(int x1, int y1, int x2, int y2, int px, int py)
{
    return AuxAnnotate::GetDistLtoP(double(x1), double(y1), double(x2), double(y2), double(px),
                                    double(py));
}

double AuxDimension::GetDistPtoP(int x1, int y1, int x2, int y2)
{
    return AuxAnnotate::GetDistPtoP(double(x1), double(y1), double(x2), double(y2));
}

// ---- GL drawing ------------------------------------------------------------------------------

void AuxDimension::Draw()
{
    if (!IsDraw())
        return;
    CMeasureData* m = pMeasure;
    // A one-link measurement draws only its first element with a mark, whatever its type.
    if (!m->PointLink[1]) {
        DrawElement(0, true);
        return;
    }
    if (!IsVisibleInLayer(m->PointLink[0]) || !IsVisibleInLayer(m->PointLink[1]))
        return;
    // Types 0 and 1 draw both elements and a length; only type 0 draws the projected form.
    switch (m->MeasureType) {
    case 0:
    case 1:
        DrawElement(0, false);
        DrawElement(1, false);
        DrawLength(m->MeasureType == 0);
        break;
    case 2:
        // When the first element is point type 1, DrawCrossLineAngle takes the place of drawing
        // it.
        if (m->PointType[0] == 1) {
            DrawCrossLineAngle();
            DrawElement(1, false);
        } else {
            DrawElement(0, false);
            DrawElement(1, false);
            DrawCrossPlaneAngle();
        }
        break;
    case 3:
        DrawElement(0, true);
        break;
    default:
        break;
    }
}

void AuxDimension::DrawElement(int i, bool mark)
{
    KytLink* link = pMeasure ? pMeasure->PointLink[i] : nullptr;
    if (!link)
        return;
    const CMeasureData& m = *pMeasure;
    glPushMatrix();
    // Element data is local to the link, so the link's world placement goes onto the matrix.
    KytOgl::MultMatrix(WorldPlacement(link));
    // Each case that pushes an attribute set falls through to the pop below. The default case, and
    // types 5 and 6 without a mark, push nothing, so they pop only the matrix and return.
    switch (m.PointType[i]) {
    case 0:
    case 4:
        PushSet(kSetA);
        if (mark)
            Point(m.Position[i], 0.0f, 1.0f, 1.0f);
        if (m.Ridge[i])
            DrawRidgePlane(m.Ridge[i]);
        break;
    case 1:
        PushSet(kSetA);
        if (m.Ridge[i])
            DrawRidgeLine(m.Ridge[i]);
        break;
    case 3:
        PushSet(kSetA);
        DrawRidgePoint(m.Ridge[i]);
        break;
    case 5:
    case 6:
        DrawRadius(i);
        // DrawRadius pushes and pops its own set.
        if (!mark) {
            glPopMatrix();
            return;
        }
        PushSet(kSetA);
        Point(m.Center[i], 0.0f, 1.0f, 1.0f);
        break;
    default:
        glPopMatrix();
        return;
    }
    glPopAttrib();
    glPopMatrix();
}

void AuxDimension::DrawRidgePlane(const KytRidgeLine* ridge)
{
    const CElemBorder* first = ridge ? ridge->BorderChains.GetHead() : nullptr;
    if (!first)
        return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_LINE_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    // Additive blending with depth writes off, so the highlight brightens what lies under it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glLineWidth(2.0f);
    const GLfloat yellow[4] = {1.0f, 1.0f, 0.0f, 0.7f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, yellow);
    KytSelectGl::Begin(GL_LINE_STRIP);
    const CElemBorder* last = first;
    // Each border adds its start point and the last one adds its end, so n borders make a strip of
    // n+1 vertices.
    for (const CElemBorder* b = first; b; b = b->pNext) {
        if (b->pStart)
            KytSelectGl::Vertex3fv(b->pStart);
        last = b;
    }
    if (last->pEnd)
        KytSelectGl::Vertex3fv(last->pEnd);
    KytSelectGl::End();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

void AuxDimension::DrawRidgeLine(const KytRidgeLine* ridge)
{
    // A ridge line without its near border (one read back from a file) has nothing to show.
    if (!ridge || !ridge->NearStart || !ridge->NearEnd)
        return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_LINE_BIT);
    glLineWidth(2.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    const GLfloat yellow[4] = {1.0f, 1.0f, 0.0f, 0.7f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, yellow);
    KytSelectGl::Begin(GL_LINES);
    KytSelectGl::Vertex3fv(ridge->NearStart);
    KytSelectGl::Vertex3fv(ridge->NearEnd);
    KytSelectGl::End();
    glDepthMask(GL_TRUE);
    glPopAttrib();
    // The end marks are drawn after the pop, under the set the caller pushed.
    Point(ToVector(ridge->NearStart), 1.0f, 0.0f, 1.0f);
    Point(ToVector(ridge->NearEnd), 1.0f, 0.0f, 1.0f);
}

void AuxDimension::DrawRidgePoint(const KytRidgeLine* ridge)
{
    if (ridge)
        Point(ridge->NearPoint, 1.0f, 0.0f, 1.0f);
}

void AuxDimension::DrawRadius(int i)
{
    const CMeasureData& m = *pMeasure;
    // The axis line is one radius long, centred on the centre: radius 10 runs from centre + 5n to
    // centre − 5n.
    const double h = m.Radius[i] * 0.5;
    const WqVector3D& n = m.Normal[i];
    PushSet(kSetB);
    glLineWidth(5.0f);
    glColor3f(0.9f, 0.9f, 0.9f);
    KytSelectGl::Begin(GL_LINES);
    Vertex(m.Center[i] + n * h);
    Vertex(m.Center[i] - n * h);
    KytSelectGl::End();
    glColor3f(0.9f, 0.9f, 0.0f);
    DrawDashedCircle(m.Position[i], m.Center[i], n);
    glPopAttrib();
}

void AuxDimension::Letter(const WqVector3D& at, const char* text) const
{
    // Without a font made by Create, no letters are drawn.
    if (!pGLFont)
        return;
    glRasterPos3d(at.x, at.y, at.z);
    glPushAttrib(GL_LIST_BIT);
    glListBase(pGLFont->listBase);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}

void AuxDimension::DrawLength(bool projected)
{
    if (!pMeasure)
        return;
    CMeasureData& m = *pMeasure;
    PushSet(kSetA);
    WqVector3D first, second, foot;
    const bool ok = m.GetPoints(first, second, foot);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0xBBBB);
    glColor3f(1.0f, 1.0f, 1.0f);
    // Projected: first, foot, second (the foot is skipped when GetPoints fails). Straight: a
    // bracket through both points moved by the label offset.
    KytSelectGl::Begin(GL_LINE_STRIP);
    Vertex(first);
    if (projected) {
        if (ok)
            Vertex(foot);
    } else {
        Vertex(first + vLabelOffset);
        Vertex(second + vLabelOffset);
    }
    Vertex(second);
    KytSelectGl::End();
    glDisable(GL_LINE_STIPPLE);
    if (projected) {
        glColor3f(0.0f, 1.0f, 0.0f);
        // The "V" appears only with a valid foot and a first link of type 2; the "H" always
        // appears.
        if (ok && LinkType(m.PointLink[0]) == 2)
            Letter((foot + second) * 0.5, "V");
        Letter((first + foot) * 0.5, "H");
        if (ok)
            Point(foot, 1.0f, 0.0f, 1.0f);
    }
    Point(first, 0.0f, 1.0f, 1.0f);
    Point(second, 0.0f, 1.0f, 1.0f);
    glPopAttrib();
}

void AuxDimension::DrawArc(const WqVector3D& start, const WqVector3D& centre,
                           const WqVector3D& from, const WqVector3D& toward)
{
    // The rotation axis is normal to the plane of the start direction and the direction toward the
    // second point. Each of 20 steps turns by 1/20 of Angle, so the last vertex lies at the full
    // angle; a right angle steps 4.5° at a time.
    const WqVector3D axis = Unit(Unit(from).Cross(Unit(toward - centre)));
    WqMatrix33D r;
    MakeAxisRotMatrix(pMeasure->Angle * 0.05, axis, r);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0xBBBB);
    glLineWidth(1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    KytSelectGl::Begin(GL_LINE_STRIP);
    Vertex(start);
    WqVector3D v = from;
    for (int k = 1; k <= 20; ++k) {
        v = r.Multi(v);
        Vertex(centre + v);
    }
    KytSelectGl::End();
    glDisable(GL_LINE_STIPPLE);
}

void AuxDimension::DrawCrossPlaneAngle()
{
    if (!pMeasure)
        return;
    CMeasureData& m = *pMeasure;
    PushSet(kSetB);
    WqVector3D first, second, foot;
    const bool ok = m.GetPoints(first, second, foot);
    const WqVector3D c = m.Center[0];
    Point(first, 1.0f, 0.0f, 1.0f);
    Point(second, 1.0f, 0.0f, 1.0f);
    Point(foot, 0.9f, 0.9f, 0.0f);
    if (ok)
        Point(c, 0.9f, 0.9f, 0.0f);
    glColor3f(0.0f, 1.0f, 1.0f);
    KytSelectGl::Begin(GL_LINE_STRIP);
    Vertex(first);
    Vertex(c);
    Vertex(second);
    KytSelectGl::End();
    const double a = std::fabs(m.Angle);
    // The arc is skipped for a zero angle, for an angle within 0.001 of π, and for a foot on the
    // centre, which leaves a zero start direction.
    if (ok && a > kTiny && std::fabs(a - kPi) > 0.001 && !(foot == c))
        DrawArc(first, c, foot - c, second);
    glPopAttrib();
}

void AuxDimension::DrawCrossLineAngle()
{
    if (!pMeasure)
        return;
    CMeasureData& m = *pMeasure;
    PushSet(kSetB);
    WqVector3D first, second, foot;
    const bool ok = m.GetPoints(first, second, foot);
    const WqVector3D c = m.Center[0];
    Point(first, 1.0f, 0.0f, 1.0f);
    Point(second, 1.0f, 0.0f, 1.0f);
    Point(c, 0.9f, 0.9f, 0.0f);
    if (ok) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xBBBB);
        glLineWidth(1.0f);
        glColor3f(0.7f, 0.7f, 0.7f);
        KytSelectGl::Begin(GL_LINES);
        // Normal[0] and Normal[1] are used here as points, giving three separate dashed segments.
        Vertex(m.Normal[0]);
        Vertex(m.Center[0]);
        Vertex(m.Normal[1]);
        Vertex(m.Center[1]);
        Vertex(m.Center[1]);
        Vertex(second);
        KytSelectGl::End();
        glDisable(GL_LINE_STIPPLE);
        glLineWidth(2.0f);
        glColor3f(0.0f, 1.0f, 1.0f);
        KytSelectGl::Begin(GL_LINE_STRIP);
        Vertex(first);
        Vertex(c);
        Vertex(second);
        KytSelectGl::End();
        // When the first point is the centre, the arc's start direction is zero, so there is no
        // arc.
        if (std::fabs(m.Angle) > kTiny && !(first == c))
            DrawArc(first, c, first - c, second);
    }
    glPopAttrib();
}

// ---- labels ----------------------------------------------------------------------------------

bool AuxDimension::FinishLabel(HDC dc, const WqVector3D& anchor, int x[2], int y[2], SIZE& size,
                               int& length)
{
    // A review dimension shows its comment. Without one it shows the value, which is also stored
    // as the comment, so later values do not replace it until the comment is cleared.
    if (GetID() == ID) {
        if (szDRComment[0]) {
            std::snprintf(szLabel, sizeof szLabel, " %s ", szDRComment);
        } else {
            std::snprintf(szLabel, sizeof szLabel, " %s ", szValue);
            std::memcpy(szDRComment, szValue, sizeof szDRComment);
        }
    } else {
        std::snprintf(szLabel, sizeof szLabel, " %s ", szValue);
    }
    length = static_cast<int>(std::strlen(szLabel));
    size = SIZE{};
    // The padded label is measured, and the label point starts at the anchor's window position.
    GetTextExtentPoint32A(dc, szLabel, length + 1, &size);
    x[1] = x[0];
    y[1] = y[0];
    // With the label shown, the label point is the anchor plus the offset, projected; a hidden
    // label always counts as in front.
    return !pMeasure->LabelShown || Get2D(anchor + vLabelOffset, x[1], y[1]);
}

bool AuxDimension::GetProjGDIPos(HDC dc, int x[2], int y[2], SIZE& size, int& length,
                                 bool makeText)
{
    // Without its elements a dimension has no value to show: no label rather than a zero
    // one at the world origin.
    if (!pMeasure || !pMeasure->HasPoints())
        return false;
    WqVector3D first, second, foot;
    pMeasure->GetPoints(first, second, foot);
    if (makeText) {
        // h runs from the first point to the foot and v from the second point to the foot.
        const double h = LengthOf(first - foot), v = LengthOf(second - foot);
        if (v >= kTiny && pMeasure->PointLink[0] && LinkType(pMeasure->PointLink[0]) == 2) {
            // Each part switches to micrometres on its own below 0.01: h = 12.5 and v = 0.004 give
            // "H=12.50 mm : V=4.00" followed by the micrometre unit.
            const bool hmm = h >= 0.01, vmm = v >= 0.01;
            const double hv = hmm ? h : h * 1000.0, vv = vmm ? v : v * 1000.0;
            if (hmm && vmm)
                FormatValue(szValue, "H=%.2lf : V=%.2lf mm", "H=%.2le : V=%.2le mm", hv, vv);
            else if (hmm)
                FormatValue(szValue, "H=%.2lf mm : V=%.2lf" MICRO "m",
                            "H=%.2le mm : V=%.2le" MICRO "m", hv, vv);
            else if (vmm)
                FormatValue(szValue, "H=%.2lf" MICRO "m : V=%.2lf mm",
                            "H=%.2le" MICRO "m : V=%.2le mm", hv, vv);
            else
                FormatValue(szValue, "H=%.2lf : V=%.2lf" MICRO "m", "H=%.2le : V=%.2le" MICRO "m",
                            hv, vv);
        } else {
            FormatLength(szValue, "H", h, " ");
        }
    }
    const bool footFront = Get2D(foot, x[0], y[0]);
    // The anchor is kept no higher than the window's top edge.
    if (y[0] < 0)
        y[0] = 0;
    const bool labelFront = FinishLabel(dc, foot, x, y, size, length);
    return footFront && labelFront;
}

bool AuxDimension::Get2PGDIPos(HDC dc, int x[2], int y[2], SIZE& size, int& length,
                               bool makeText)
{
    // Without its elements a dimension has no value to show: no label rather than a zero
    // one at the world origin.
    if (!pMeasure || !pMeasure->HasPoints())
        return false;
    WqVector3D first, second, foot;
    pMeasure->GetPoints(first, second, foot);
    if (makeText)
        FormatLength(szValue, "L", LengthOf(first - second), " ");
    // The places are middles of projected points: each point must be in front of the eye.
    int ax = 0, ay = 0, bx = 0, by = 0;
    // Get2D is called before the && so every point is projected even after one falls behind the
    // eye.
    bool front = Get2D(first, ax, ay);
    front = Get2D(second, bx, by) && front;
    x[0] = (ax + bx) / 2;
    y[0] = (ay + by) / 2;
    // FinishLabel's result is not used: a shown label is placed at the middle of both offset
    // points instead.
    FinishLabel(dc, first, x, y, size, length);
    if (pMeasure->LabelShown) {
        front = Get2D(first + vLabelOffset, ax, ay) && front;
        front = Get2D(second + vLabelOffset, bx, by) && front;
        x[1] = (ax + bx) / 2;
        y[1] = (ay + by) / 2;
    }
    return front;
}

bool AuxDimension::GetAngleGDIPos(HDC dc, int x[2], int y[2], SIZE& size, int& length,
                                  bool makeText)
{
    // Without its elements a dimension has no value to show: no label rather than a zero
    // one at the world origin.
    if (!pMeasure || !pMeasure->HasPoints())
        return false;
    WqVector3D first, second, foot;
    pMeasure->GetPoints(first, second, foot);
    if (makeText)
        FormatValue(szValue, THETA "=%.2lf" DEGREE, THETA "=%.2le" DEGREE,
                    pMeasure->Angle * kDegrees);
    const bool footFront = Get2D(foot, x[0], y[0]);
    const bool labelFront = FinishLabel(dc, foot, x, y, size, length);
    return footFront && labelFront;
}

bool AuxDimension::GetRadiusGDIPos(HDC dc, int x[2], int y[2], SIZE& size, int& length,
                                   bool makeText)
{
    if (!pMeasure || !pMeasure->PointLink[0])
        return false;
    if (makeText)
        FormatLength(szValue, "R", pMeasure->Radius[0], "");
    // The centre is local to the link, so it is taken into world space before projection.
    const WqVector3D centre = WorldPlacement(pMeasure->PointLink[0]).GetAbsPos(pMeasure->Center[0]);
    const bool centreFront = Get2D(centre, x[0], y[0]);
    const bool labelFront = FinishLabel(dc, centre, x, y, size, length);
    return centreFront && labelFront;
}

bool AuxDimension::LabelPos(HDC dc, int x[2], int y[2], SIZE& size, int& length, bool makeText)
{
    if (!pMeasure)
        return false;
    // The length and angle types need both links; the radius type needs only the first.
    const bool pair = pMeasure->PointLink[1] != nullptr;
    switch (pMeasure->MeasureType) {
    case 0: return pair && GetProjGDIPos(dc, x, y, size, length, makeText);
    case 1: return pair && Get2PGDIPos(dc, x, y, size, length, makeText);
    case 2: return pair && GetAngleGDIPos(dc, x, y, size, length, makeText);
    case 3: return GetRadiusGDIPos(dc, x, y, size, length, makeText);
    default: return false;
    }
}

void AuxDimension::DrawGDI(KytOgl* ogl)
{
    if (!ogl || !IsDraw())
        return;
    const bool review = GetID() == ID;
    HFONT previous = nullptr;
    // A review dimension draws in its own title font; the previous font is selected back at the
    // end.
    if (review) {
        LOGFONTA lf{};
        GetTitleFont(lf);
        previous = ogl->ChangeFont(&lf);
    }
    HDC dc = ogl->GetHdc();
    int x[2] = {0, 0}, y[2] = {0, 0}, length = 0;
    SIZE size{};
    if (LabelPos(dc, x, y, size, length, true)) {
        // The label box is centred horizontally on the label point, with its bottom edge there.
        const int left = x[1] - size.cx / 2, top = y[1] - size.cy;
        const bool shown = pMeasure->LabelShown;
        const COLORREF oldText =
            SetTextColor(dc, !shown ? RGB(0, 0, 0) : review ? crTitleColor : RGB(255, 255, 255));
        if (shown) {
            // The leader is drawn only when the anchor lies outside the label box, and never for
            // type 1, whose bracket already joins the label.
            const bool inside =
                x[0] >= left && x[0] <= left + size.cx && y[0] >= top && y[0] <= y[1];
            if (!inside && pMeasure->MeasureType != 1) {
                HPEN pen = nullptr;
                if (review) {
                    const LOGBRUSH brush{BS_SOLID, crLineColor, 0};
                    // The review pen takes nLineStyle. CreatePen is the fallback when ExtCreatePen
                    // fails, and the only pen for other dimensions.
                    pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | DWORD(nLineStyle), 3,
                                       &brush, 0, nullptr);
                }
                if (!pen)
                    pen = CreatePen(PS_SOLID, review ? 3 : 2, crLineColor);
                HGDIOBJ oldPen = quor::wgl::SelectObject(dc, pen);
                MoveToEx(dc, x[0], y[0], nullptr);
                LineTo(dc, left, y[1]);
                quor::wgl::SelectObject(dc, oldPen);
                DeleteObject(pen);
            }
            const COLORREF back = review ? RGB(155, 155, 0) : bPicked ? RGB(155, 0, 0) : RGB(0, 155, 0);
            const COLORREF oldBack = SetBkColor(dc, back);
            TextOutA(dc, left, top, szLabel, length);
            SetBkColor(dc, oldBack);
        } else {
            // A hidden label goes 10 px higher, drawn transparently in black and then in white one
            // pixel up and left, so the text gets a shadow.
            const int raised = top - 10;
            const int oldMode = SetBkMode(dc, TRANSPARENT);
            TextOutA(dc, left, raised, szLabel, length);
            SetTextColor(dc, RGB(255, 255, 255));
            TextOutA(dc, left - 1, raised - 1, szLabel, length);
            SetBkMode(dc, oldMode);
        }
        SetTextColor(dc, oldText);
    }
    if (previous)
        ogl->SelectObject(previous);
}

bool AuxDimension::Pick(KytOgl* ogl, int px, int py)
{
    // Hidden labels are never picked.
    if (!ogl || !IsDraw() || !pMeasure->LabelShown)
        return false;
    HFONT previous = nullptr;
    if (GetID() == ID) {
        LOGFONTA lf{};
        GetTitleFont(lf);
        previous = ogl->ChangeFont(&lf);
    }
    int x[2] = {0, 0}, y[2] = {0, 0}, length = 0;
    SIZE size{};
    // The value text is not reformatted here; the label is rebuilt from the current value.
    const bool placed = LabelPos(ogl->GetHdc(), x, y, size, length, false);
    if (previous)
        ogl->SelectObject(previous);
    if (!placed)
        return false;
    // The box is twice as wide as the drawn label.
    if (px >= x[1] - size.cx && px <= x[1] + size.cx && py >= y[1] - size.cy && py <= y[1])
        return true;
    if (pMeasure->MeasureType == 1)
        return false;
    const int lx = x[1] - size.cx / 2;
    // Otherwise a hit is within 5 px of the leader's ends or of the leader itself; a negative
    // segment distance is ignored.
    double d = std::fmin(GetDistPtoP(px, py, x[0], y[0]), GetDistPtoP(px, py, lx, y[1]));
    const double line = GetDistLtoP(x[0], y[0], lx, y[1], px, py);
    if (line >= 0.0 && line < d)
        d = line;
    return d >= 0.0 && d <= 5.0;
}

void AuxDimension::Dragging(KytOgl* ogl)
{
    if (!ogl || !IsDraw() || !pMeasure->LabelShown)
        return;
    const int type = pMeasure->MeasureType;
    // The same type and link rule as LabelPos, plus a current context.
    if (!((type >= 0 && type <= 2 && pMeasure->PointLink[1]) || type == 3) ||
        !ogl->MakeCurrent())
        return;
    LOGFONTA lf{};
    if (GetID() == ID)
        GetTitleFont(lf);
    else
        lf = AuxAnnotate::MsgFont;
    HFONT previous = ogl->ChangeFont(&lf);
    // Refreshes the static view state from the current context before LabelPos projects.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelM);
    glGetDoublev(GL_PROJECTION_MATRIX, projM);
    glGetIntegerv(GL_VIEWPORT, viewP);
    HDC dc = ogl->GetHdc();
    // In NOT mode, drawing the previous lines again inverts them back; the saved background is
    // then restored.
    const int oldRop = SetROP2(dc, R2_NOT);
    HPEN pen = CreatePen(PS_SOLID, 1, crLineColor);
    if (hBackBitmap) {
        HGDIOBJ oldPen = quor::wgl::SelectObject(dc, pen);
        MoveToEx(dc, anLineX[0], anLineY[0], nullptr);
        LineTo(dc, anLineX[1], anLineY[1]);
        MoveToEx(dc, anLineX[2], anLineY[2], nullptr);
        LineTo(dc, anLineX[3], anLineY[3]);
        quor::wgl::SelectObject(dc, oldPen);
        RestoreBackground(dc);
    }
    int x[2] = {0, 0}, y[2] = {0, 0}, length = 0;
    SIZE size{};
    if (LabelPos(dc, x, y, size, length, false)) {
        // rcBack holds left, top, width and height, one pixel taller for review dimensions. It is
        // captured before the text goes on, so the next drag can restore it.
        rcBack[0] = x[1] - size.cx / 2;
        rcBack[1] = y[1] - size.cy;
        rcBack[2] = size.cx;
        rcBack[3] = GetID() == ID ? size.cy + 1 : size.cy;
        CaptureBackground(dc, rcBack[0], rcBack[1], rcBack[2], rcBack[3]);
        const COLORREF text = SetTextColor(dc, RGB(255, 255, 255));
        const COLORREF back = SetBkColor(dc, 0x0080FF);
        TextOutA(dc, rcBack[0], rcBack[1], szLabel, length);
        SetBkColor(dc, back);
        SetTextColor(dc, text);
    }
    DeleteObject(pen);
    SetROP2(dc, oldRop);
    if (previous)
        ogl->SelectObject(previous);
}
