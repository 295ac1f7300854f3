/*
 * Draws each stored pair of links as a line between their joint points with a cone near the
 * second, and writes a label at the pair's screen midpoint with GDI naming the relation kind. The
 * pairs are owned records in Joints; AddTarget refuses a pair Find already matches, and picking a
 * label moves the active flag to that pair. FitView sets the cone size from the view radius; Draw,
 * DrawGDI and Pick need at least one pair, and the cone also needs the quadric from Create.
 */
#include "scene/annotation/AuxJointConnect.h"
#include "scene/annotation/AuxWindowGeometry.h"

#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "scene/view/KytSelectGl.h"

namespace {

// Used as a floor on both the squared length and the length, so nearly coincident points draw no
// cone.
constexpr double kEpsilon = 2.220446049250313e-16;

// Joint point of a part in the world.
WqVector3D JointPoint(const KytLink* link)
{
    // The joint point is held in the link's own frame and carried to world by mech.
    return link->mech.GetAbsPos(link->vJointPoint);
}

void Material(float r, float g, float b)
{
    const float c[4] = {r, g, b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c);
}

// Rotation that turns the z axis onto the unit vector u.
void ConeRotation(const WqVector3D& u, WqMatrix33D& r)
{
    // axis is z crossed with u; u.z and sqrt(1 - u.z²) are the cosine and sine of the angle from z
    // to u. Example: u = (1,0,0) gives axis (0,1,0), cosine 0, sine 1.
    const WqVector3D axis(-u.y, u.x, 0.0);
    const double len2 = axis.Length2();
    if (len2 > kEpsilon && std::sqrt(len2) > kEpsilon) {
        r.MakeRotMatrix(u.z, std::sqrt(1.0 - u.z * u.z), axis);
        return;
    }
    // Along z itself: as it is, or turned over about x.
    r.SetIdentity();
    // Negating y and z is a half turn about x, sending z to -z while staying a rotation.
    if (u.z < 0.0) {
        r.m[1][1] = -1.0;
        r.m[2][2] = -1.0;
    }
}

} // namespace

AuxJointConnect::AuxJointConnect() = default;

AuxJointConnect::AuxJointConnect(unsigned int id) : AuxAnnotate(id, nullptr) {}

AuxJointConnect::AuxJointConnect(const AuxJointConnect* source) : AuxAnnotate(source)
{
    if (source)
        bDrawLabel = source->bDrawLabel;
}

AuxJointConnect::AuxJointConnect(const AuxJointConnect& other)
    : AuxAnnotate(other), fConeSize(other.fConeSize), bDrawLabel(other.bDrawLabel)
{
    Joints.RemoveAll();
    // Records are copied deep, so each object frees only its own.
    CopyEntries(other);
}

AuxJointConnect& AuxJointConnect::operator=(const AuxJointConnect& other)
{
    if (this == &other)
        return *this;
    // The quadric is kept across the base assignment, so this object goes on owning and freeing
    // its own one.
    GLUquadric* own = pQuadric;
    AuxAnnotate::operator=(other);
    pQuadric = own;
    fConeSize = other.fConeSize;
    bDrawLabel = other.bDrawLabel;
    ClearData();
    CopyEntries(other);
    return *this;
}

AuxJointConnect::~AuxJointConnect()
{
    ClearData();
    if (pQuadric)
        gluDeleteQuadric(pQuadric);
}

void AuxJointConnect::CopyEntries(const AuxJointConnect& other)
{
    for (KytItem<AuxJointConnectData>* n = other.Joints.GetFirstItem(); n; n = n->next)
        Joints.Append(new AuxJointConnectData(*n->item));
}

void AuxJointConnect::Destroy()
{
    if (pQuadric) {
        gluDeleteQuadric(pQuadric);
        pQuadric = nullptr;
    }
    AuxAnnotate::Destroy();
}

bool AuxJointConnect::IsDraw() const
{
    // An object with no pairs draws, labels and picks nothing even while shown.
    return KytContents::IsDraw() && Joints.GetCount() > 0;
}

void AuxJointConnect::Create(KytScene* scene)
{
    if (!pQuadric)
        pQuadric = gluNewQuadric();
    if (pQuadric)
        gluQuadricDrawStyle(pQuadric, GLU_FILL);
    if (scene)
        FitView(scene->GetViewPort());
}

void AuxJointConnect::FitView(const KytViewPort* viewport)
{
    if (viewport)
        fConeSize = static_cast<float>(viewport->GetViewRadius() * 0.025);
}

KytAuxContents* AuxJointConnect::Duplicate()
{
    return new AuxJointConnect(this);
}

void AuxJointConnect::Draw()
{
    if (!IsDraw())
        return;
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_LINE_BIT);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next) {
        const AuxJointConnectData& e = *n->item;
        if (!e.bDraw || !e.pLink1 || !e.pLink2)
            continue;
        const WqVector3D pa = JointPoint(e.pLink1), pb = JointPoint(e.pLink2);
        if (e.bActive)
            Material(1.0f, 1.0f, 1.0f);
        else
            Material(0.7f, 0.7f, 0.7f);
        // A pair without a relation is drawn stippled; stippling is turned off right after so the
        // next pair starts solid.
        if (!e.pRelation) {
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(3, 0xAAAA);
        }
        // Active pairs are white and 4 wide with a red cone; others grey and 2 wide with a yellow
        // one.
        glLineWidth(e.bActive ? 4.0f : 2.0f);
        KytSelectGl::Begin(GL_LINES);
        KytSelectGl::Vertex3d(pa.x, pa.y, pa.z);
        KytSelectGl::Vertex3d(pb.x, pb.y, pb.z);
        KytSelectGl::End();
        if (!e.pRelation)
            glDisable(GL_LINE_STIPPLE);

        WqVector3D u = pb - pa;
        const double len2 = u.Length2();
        // Coincident points, or no quadric yet, leave the pair with its line only.
        if (!(len2 > kEpsilon) || !(std::sqrt(len2) > kEpsilon) || !pQuadric)
            continue;
        u = u * (1.0 / std::sqrt(len2));
        WqMatrix33D r;
        ConeRotation(u, r);
        if (e.bActive)
            Material(1.0f, 0.0f, 0.0f);
        else
            Material(1.0f, 1.0f, 0.0f);
        // Six cone sizes back, so the cone sits at the same place on the pair whatever the
        // size of the mechanism the view is fitted to (at the cone size of a 40 unit view,
        // six world units).
        const WqVector3D at = pb - u * (6.0 * fConeSize);
        double m[16] = {};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                m[j * 4 + i] = r.m[i][j];
        m[12] = at.x;
        m[13] = at.y;
        m[14] = at.z;
        m[15] = 1.0;
        glPushMatrix();
        glMultMatrixd(m);
        // The cone runs 3 cone sizes from its base toward pb, so its tip stops 3 sizes short of
        // pb.
        KytSelectGl::Cylinder(pQuadric, fConeSize, 0.0, 3.0 * fConeSize, 8, 6);
        glPopMatrix();
    }
    glPopAttrib();
}

std::string AuxJointConnect::LabelText(const KytRelElement* relation)
{
    // Code page 932 texts of the constraint kinds, from -1 (not defined) to 5.
    static const char* const names[] = {
        "\x96\xa2\x92\xe8\x8b\x60",          // not defined
        "\x8e\x95\x8e\xd4",                  // gear
        "\x8d\x61/\x8a\x4f\x8e\xfc",         // groove / outline
        "\x83\x73\x83\x93\x8d\x53\x91\xa9",  // pin
        "\x95\xfb\x8c\xfc\x8d\x53\x91\xa9",  // direction
        "\x8e\xe8\x93\xae",                  // manual
        "\x92\xbc\x90\xfc\x8d\x53\x91\xa9",  // straight line
    };
    // A missing relation reads as -1 and picks names[0]; a type of 2 picks names[3]; types outside
    // -1 to 5 give empty text, and a positive nCount adds "+C".
    const int type = relation ? relation->nType : -1;
    std::string text = type >= -1 && type <= 5 ? names[type + 1] : "";
    if (relation && relation->nCount > 0)
        text += "+C";
    return text;
}

bool AuxJointConnect::GetWindowPos(KytLink* a, KytLink* b, KytRelElement* relation, HDC dc,
                                   int& x, int& y, char* text, SIZE* size)
{
    const WqVector3D mid = (JointPoint(a) + JointPoint(b)) * 0.5;
    const bool shown = Get2D(mid, x, y);
    const std::string label = LabelText(relation);
    // The buffer is cleared and the text cut at LABEL_SIZE - 1 bytes, so it always ends in a zero.
    std::memset(text, 0, LABEL_SIZE);
    std::memcpy(text, label.data(), std::min<size_t>(label.size(), LABEL_SIZE - 1));
    if (size)
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)) + 1, size);
    return shown;
}

void AuxJointConnect::LabelBox(int x, int y, const SIZE& size, RECT& box)
{
    // The box reaches 5 pixels further left and 3 above and below the text whose bottom is at y.
    // Example: x 100, y 50, size 40 by 16 gives left 75, top 31, right 120, bottom 53. Pick tests
    // the same box DrawGDI frames.
    box.left = x - size.cx / 2 - 5;
    box.top = y - size.cy - 3;
    box.right = x + size.cx / 2;
    box.bottom = y + 3;
}

void AuxJointConnect::DrawGDI(KytOgl* ogl)
{
    if (!IsDraw() || !bDrawLabel || !ogl)
        return;
    HDC dc = ogl->GetHdc();
    // Colour and background mode are restored after the loop.
    const COLORREF oldColour = SetTextColor(dc, 0xFFFFFF);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next) {
        AuxJointConnectData& e = *n->item;
        if (!e.bDraw || !e.pLink1 || !e.pLink2)
            continue;
        int x = 0, y = 0;
        char text[LABEL_SIZE];
        SIZE size{};
        if (!GetWindowPos(e.pLink1, e.pLink2, e.pRelation, dc, x, y, text, &size))
            continue;  // behind the eye
        const int len = static_cast<int>(std::strlen(text));
        const int left = x - size.cx / 2, top = y - size.cy;
        // COLORREF is blue-green-red, so the active label is green over a blue copy one pixel
        // right and up inside an etched frame; inactive labels are white over a near-black copy.
        if (e.bActive) {
            RECT box;
            LabelBox(x, y, size, box);
            DrawEdge(dc, &box, EDGE_ETCHED, BF_RECT);
            SetTextColor(dc, 0xFF0000);
            TextOutA(dc, left + 1, top - 1, text, len);
            SetTextColor(dc, 0x00FF00);
            TextOutA(dc, left, top, text, len);
            SetTextColor(dc, 0xFFFFFF);
        } else {
            SetTextColor(dc, 0x0A0A0A);
            TextOutA(dc, left + 1, top - 1, text, len);
            SetTextColor(dc, 0xFFFFFF);
            TextOutA(dc, left, top, text, len);
        }
    }
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
}

bool AuxJointConnect::Pick(KytOgl* ogl, int px, int py)
{
    if (!IsDraw() || !bDrawLabel || !ogl)
        return false;
    HDC dc = ogl->GetHdc();
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next) {
        const AuxJointConnectData& e = *n->item;
        if (!e.bDraw || !e.pLink1 || !e.pLink2)
            continue;
        int x = 0, y = 0;
        char text[LABEL_SIZE];
        SIZE size{};
        if (!GetWindowPos(e.pLink1, e.pLink2, e.pRelation, dc, x, y, text, &size))
            continue;
        RECT box;
        LabelBox(x, y, size, box);
        // Edges count as inside; pairs are tried in list order and the first hit wins.
        if (px < box.left || px > box.right || py < box.top || py > box.bottom)
            continue;
        // Makes this pair the only active one.
        ReverseActiveState(e.pLink1, e.pLink2);
        return true;
    }
    return false;
}

AuxJointConnectData* AuxJointConnect::Find(const KytLink* a, const KytLink* b) const
{
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next)
        if (n->item->Matches(a, b))
            return n->item;
    return nullptr;
}

bool AuxJointConnect::AddTarget(KytLink* a, KytLink* b, KytRelElement* relation, bool active,
                                bool draw)
{
    // A pair Find already matches is refused and the list is left as it is.
    if (Find(a, b))
        return false;
    auto* e = new AuxJointConnectData;
    e->pLink1 = a;
    e->pLink2 = b;
    e->pRelation = relation;
    e->bActive = active;
    e->bDraw = draw;
    Joints.Append(e);
    return true;
}

bool AuxJointConnect::RemoveTarget(KytLink* a, KytLink* b)
{
    AuxJointConnectData* e = Find(a, b);
    if (!e)
        return false;
    Joints.Remove(e);
    delete e;
    return true;
}

bool AuxJointConnect::SetRelation(KytLink* a, KytLink* b, KytRelElement* relation)
{
    AuxJointConnectData* e = Find(a, b);
    if (!e)
        return false;
    e->pRelation = relation;
    return true;
}

void AuxJointConnect::ReverseActiveState(const KytLink* a, const KytLink* b)
{
    // Each pair Matches accepts becomes active and every other one inactive.
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next)
        n->item->bActive = n->item->Matches(a, b);
}

void AuxJointConnect::SetDrawFlag(const KytLink* a, bool flag)
{
    // Every pair with a at either end, not only the first.
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next)
        if (n->item->pLink1 == a || n->item->pLink2 == a)
            n->item->bDraw = flag;
}

void AuxJointConnect::SetDrawFlag(const KytLink* a, const KytLink* b, bool flag)
{
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next) {
        AuxJointConnectData& e = *n->item;
        // Only the first pair with both links, in either order, changes.
        if ((e.pLink1 == a && e.pLink2 == b) || (e.pLink1 == b && e.pLink2 == a)) {
            e.bDraw = flag;
            return;
        }
    }
}

bool AuxJointConnect::SetDrawData(const KytRelElement* relation, bool flag)
{
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next)
        if (n->item->pRelation == relation) {
            n->item->bDraw = flag;
            return true;
        }
    return false;
}

bool AuxJointConnect::GetActive(KytLink** a, KytLink** b) const
{
    // Reports the first active pair in list order; either out-pointer may be null.
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next)
        if (n->item->bActive) {
            if (a)
                *a = n->item->pLink1;
            if (b)
                *b = n->item->pLink2;
            return true;
        }
    return false;
}

void AuxJointConnect::AllHide()
{
    for (KytItem<AuxJointConnectData>* n = Joints.GetFirstItem(); n; n = n->next)
        n->item->bDraw = false;
}

void AuxJointConnect::ClearData()
{
    // Each popped record is freed; the loop ends at the first null Pop returns.
    while (AuxJointConnectData* e = Joints.Pop())
        delete e;
    Joints.RemoveAll();
}
