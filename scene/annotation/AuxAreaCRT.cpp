/*
 * Shows a translucent box-shaped volume grown from a rectangle in the target link's frame.
 * afCorner holds the rectangle's four corners, and MakeDisp turns them, together with fDepth and
 * the two angles, into eight vertices in afVertex (0 to 3 near, 4 to 7 far) and face normals in
 * afNormal. The Change and Reverse calls rebuild these arrays; SetPoints and Set do not, so a
 * MakeDisp (through Create or a Change call) must follow them. Draw only reads the arrays: with
 * nDrawMode 0 it draws two opposite side faces plus four edge lines, and with any other value it
 * draws all four side faces.
 */
#include "scene/annotation/AuxAreaCRT.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/kernel/KytLink.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytSelectGl.h"

namespace {

// Below these thresholds a length, or a squared length for kEps, counts as zero.
constexpr float kEps = 1.1920929e-7f;
constexpr float kTiny = 1.1754944e-38f;
constexpr double kPi = 3.14159265358979323846;

// A small float vector for the geometry below; Store writes it back into the float[3] arrays the
// class keeps.
struct V3 {
    float x = 0, y = 0, z = 0;
    V3() = default;
    V3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    explicit V3(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
    V3 Cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Len2() const { return Dot(*this); }
    void Store(float* p) const
    {
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
};

// `v` turned by `angle` radians about the unit axis `k`.
V3 Rotate(const V3& v, const V3& k, double angle)
{
    // Rodrigues' rotation formula; k must already be unit length for v to keep its length.
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    return v * c + k.Cross(v) * s + k * (k.Dot(v) * (1.0f - c));
}

// Unit vector unless it is too short, then unchanged.
V3 UnitOrSame(const V3& v)
{
    // A vector whose squared length is at most kEps is returned as it is rather than divided by a
    // near-zero length.
    const float l2 = v.Len2();
    if (l2 <= kEps)
        return v;
    const float l = std::sqrt(l2);
    return l <= kEps ? v : v * (1.0f / l);
}

// Near vertices get alpha 0.7 and far ones 0.2, so under the additive blending set in Draw the
// volume fades away from the rectangle; Near and Far select the pair.
const float kNearFront[4] = {1.0f, 0.0f, 0.0f, 0.7f};
const float kNearBack[4] = {1.0f, 1.0f, 1.0f, 0.7f};
const float kFarFront[4] = {0.7f, 0.7f, 0.0f, 0.2f};
const float kFarBack[4] = {0.3f, 0.3f, 0.3f, 0.2f};

void Near()
{
    KytSelectGl::Material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, kNearFront);
    KytSelectGl::Material(GL_BACK, GL_AMBIENT_AND_DIFFUSE, kNearBack);
}

void Far()
{
    KytSelectGl::Material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, kFarFront);
    KytSelectGl::Material(GL_BACK, GL_AMBIENT_AND_DIFFUSE, kFarBack);
}

}  // namespace

AuxAreaCRT::AuxAreaCRT(unsigned int id, KytLink* target) : AuxTarget(id, target) {}

AuxAreaCRT::AuxAreaCRT(const AuxAreaCRT* source) : AuxTarget(source)
{
    if (!source)
        return;
    fDepth = source->fDepth;
    fRightLeftAngle = source->fRightLeftAngle;
    fUpDownAngle = source->fUpDownAngle;
    std::memcpy(afCorner, source->afCorner, sizeof afCorner);
    bReverse = source->bReverse;
    nDrawMode = source->nDrawMode;
    std::memcpy(afVertex, source->afVertex, sizeof afVertex);
    std::memcpy(afNormal, source->afNormal, sizeof afNormal);
}

AuxAreaCRT::~AuxAreaCRT() = default;

KytAuxContents* AuxAreaCRT::Duplicate()
{
    // With nothrow new, the caller gets null instead of an exception when allocation fails.
    return new (std::nothrow) AuxAreaCRT(this);
}

void AuxAreaCRT::Create(KytScene*)
{
    MakeDisp();
}

void AuxAreaCRT::MakeDisp()
{
    // Draw makes the same choice of mode, so the arrays must be rebuilt whenever nDrawMode
    // changes.
    if (nDrawMode != 0)
        MakeDisp2();
    else
        MakeDisp1();
}

void AuxAreaCRT::ChangeAngle(float rightLeft, float upDown)
{
    fRightLeftAngle = rightLeft;
    fUpDownAngle = upDown;
    MakeDisp();
}

void AuxAreaCRT::ChangeDepth(float depth)
{
    fDepth = depth;
    MakeDisp();
}

void AuxAreaCRT::ChangeAngleDepth(float rightLeft, float upDown, float depth)
{
    fRightLeftAngle = rightLeft;
    fUpDownAngle = upDown;
    fDepth = depth;
    MakeDisp();
}

void AuxAreaCRT::Reverse()
{
    bReverse = !bReverse;
    MakeDisp();
}

// Swapping corners 1 and 3 reverses the winding and so flips the normal MakePoints computes.
// Toggling bReverse flips the depth sign back and keeps the far face on the same side of the
// rectangle.
void AuxAreaCRT::ReverseWidthHeight()
{
    float t[3];
    std::memcpy(t, afCorner[1], sizeof t);
    std::memcpy(afCorner[1], afCorner[3], sizeof t);
    std::memcpy(afCorner[3], t, sizeof t);
    bReverse = !bReverse;
    MakeDisp();
}

// p1 and p2 are opposite corners. k is the axis on which corner 3 takes p2's coordinate and corner
// 1 keeps p1's: x when xWidth, otherwise the axis of largest difference. Example: p1 (0,0,0) and
// p2 (4,1,2) give k 0, corner 3 (4,0,0) and corner 1 (0,1,2).
void AuxAreaCRT::SetPoints(const float p1[3], const float p2[3], bool xWidth)
{
    if (!p1 || !p2)
        return;
    int k = 0;
    if (!xWidth) {
        const float dx = std::fabs(p1[0] - p2[0]), dy = std::fabs(p1[1] - p2[1]),
                    dz = std::fabs(p1[2] - p2[2]);
        if (dy <= dx && dz <= dx)
            k = 0;
        else if (dy >= dx && dz <= dy)
            k = 1;
        else
            k = 2;
    }
    for (int i = 0; i < 3; ++i) {
        afCorner[0][i] = p1[i];
        afCorner[2][i] = p2[i];
        afCorner[3][i] = i == k ? p2[i] : p1[i];
        afCorner[1][i] = i == k ? p1[i] : p2[i];
    }
}

// Resizes about (cx,cy,cz) and keeps the edge directions, with width w = sqrt(diagonal^2/(m^2+1))
// for m = ratioH/ratioW and height m*w. Example: diagonal 5, ratioW 4 and ratioH 3 give width 4
// and height 3. A degenerate edge or a zero ratioW returns false and leaves the corners unchanged.
bool AuxAreaCRT::Set(float diagonal, float ratioW, float ratioH, float cx, float cy, float cz)
{
    const V3 p0(afCorner[0]);
    const V3 du = V3(afCorner[3]) - p0, dv = V3(afCorner[1]) - p0;
    const float lu2 = du.Len2(), lv2 = dv.Len2();
    if (lu2 < kEps || lv2 < kEps)
        return false;
    const float lu = std::sqrt(lu2), lv = std::sqrt(lv2);
    if (lu <= kTiny || lv <= kTiny || std::fabs(ratioW) <= kTiny)
        return false;
    const V3 u = du * (1.0f / lu), v = dv * (1.0f / lv);
    const V3 m0(cx, cy, cz);
    const float m = ratioH / ratioW;
    const float w = std::sqrt(diagonal * diagonal / (m * m + 1.0f));
    const V3 hw = u * (w / 2.0f), hh = v * (m * w / 2.0f);
    (m0 - hw - hh).Store(afCorner[0]);
    (m0 - hw + hh).Store(afCorner[1]);
    (m0 + hw + hh).Store(afCorner[2]);
    (m0 + hw - hh).Store(afCorner[3]);
    return true;
}

void AuxAreaCRT::GetCenter(float& x, float& y, float& z) const
{
    // The midpoint of the diagonal from corner 0 to corner 2.
    x = (afCorner[0][0] + afCorner[2][0]) / 2.0f;
    y = (afCorner[0][1] + afCorner[2][1]) / 2.0f;
    z = (afCorner[0][2] + afCorner[2][2]) / 2.0f;
}

void AuxAreaCRT::GetSize(float& width, float& height) const
{
    const float w2 = (V3(afCorner[3]) - V3(afCorner[0])).Len2();
    const float h2 = (V3(afCorner[1]) - V3(afCorner[0])).Len2();
    width = w2 < kEps ? 0.0f : std::sqrt(w2);
    height = h2 < kEps ? 0.0f : std::sqrt(h2);
}

// The far vertices start as copies of the corners, so a false return leaves the far face lying on
// the near one and afNormal untouched.
bool AuxAreaCRT::MakePoints(float bottomSign)
{
    for (int i = 0; i < 4; ++i) {
        std::memcpy(afVertex[i], afCorner[i], sizeof afVertex[i]);
        std::memcpy(afVertex[i + 4], afCorner[i], sizeof afVertex[i]);
    }
    const V3 v0(afVertex[0]), v1(afVertex[1]), v2(afVertex[2]), v3(afVertex[3]);
    const V3 down = v0 - v1, across = v2 - v1;
    if (down.Len2() < kEps || across.Len2() < kEps)
        return false;
    const V3 e1 = down * (1.0f / std::sqrt(down.Len2()));
    const V3 e2 = across * (1.0f / std::sqrt(across.Len2()));
    // The unit normal of the rectangle; its sign follows the corner order.
    const V3 cross = e2.Cross(e1);
    if (cross.Len2() < kEps)
        return false;
    const V3 n = cross * (1.0f / std::sqrt(cross.Len2()));
    const float s = bReverse ? -1.0f : 1.0f;
    const float depth = s * fDepth;
    // Both depth directions are n turned about the across edge by (fUpDownAngle - 90) degrees in
    // opposite senses, so at 90 the far face is a straight extrusion. bottomSign and bReverse each
    // reverse that sense.
    const double t = fUpDownAngle - 90.0;
    const V3 d1 = Rotate(n, e2, t / (bottomSign * s * 180.0) * kPi);
    const V3 d2 = Rotate(n, e2, t / (-bottomSign * s * 180.0) * kPi);
    V3 v4 = v0 + d1 * depth, v7 = v3 + d1 * depth;
    V3 v5 = v1 + d2 * depth, v6 = v2 + d2 * depth;
    V3 w = v7 - v4;
    const float w2 = w.Len2();
    // The far face widens along its top edge by tan(fRightLeftAngle - 90 degrees) times fDepth on
    // each side: at 90 it keeps the rectangle's width, and at 135 each side grows by fDepth.
    if (w2 >= kEps && std::sqrt(w2) > kEps) {
        const float len = static_cast<float>(
            std::tan((fRightLeftAngle - 90.0) * 0.017453292519943278) * fDepth);
        w = w * (len / std::sqrt(w2));
        v4 = v4 - w;
        v5 = v5 - w;
        v6 = v6 + w;
        v7 = v7 + w;
    }
    v4.Store(afVertex[4]);
    v5.Store(afVertex[5]);
    v6.Store(afVertex[6]);
    v7.Store(afVertex[7]);
    return true;
}

void AuxAreaCRT::MakeDisp1()
{
    if (!MakePoints(1.0f))
        return;
    // Gives one normal for the face through corners 0 and 3 and one for the face through corners 2
    // and 1, each from two of its edges and flipped with bReverse.
    const float s = bReverse ? -1.0f : 1.0f;
    const V3 v0(afVertex[0]), v1(afVertex[1]), v2(afVertex[2]), v3(afVertex[3]);
    const V3 v5(afVertex[5]), v7(afVertex[7]);
    (UnitOrSame((v0 - v3).Cross(v7 - v3)) * s).Store(afNormal[0]);
    (UnitOrSame((v2 - v1).Cross(v5 - v1)) * s).Store(afNormal[1]);
}

void AuxAreaCRT::MakeDisp2()
{
    if (!MakePoints(-1.0f))
        return;
    const float s = bReverse ? -1.0f : 1.0f;
    // Side i joins near corners i and i+1 (3 wraps to 0) to their far vertices, and its normal
    // comes from the edges meeting at corner b.
    for (int i = 0; i < 4; ++i) {
        const int a = i, b = (i + 1) % 4;
        const V3 va(afVertex[a]), vb(afVertex[b]), farB(afVertex[b + 4]);
        (UnitOrSame((farB - vb).Cross(va - vb)) * s).Store(afNormal[i]);
    }
}

void AuxAreaCRT::DrawMode1() const
{
    // The width and smoothing set here are undone by Draw's attribute pop.
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(5.0f);
    KytSelectGl::Begin(GL_QUADS);
    glNormal3fv(afNormal[0]);
    Near();
    KytSelectGl::Vertex3fv(afVertex[0]);
    KytSelectGl::Vertex3fv(afVertex[3]);
    Far();
    KytSelectGl::Vertex3fv(afVertex[7]);
    KytSelectGl::Vertex3fv(afVertex[4]);
    glNormal3fv(afNormal[1]);
    Near();
    KytSelectGl::Vertex3fv(afVertex[2]);
    KytSelectGl::Vertex3fv(afVertex[1]);
    Far();
    KytSelectGl::Vertex3fv(afVertex[5]);
    KytSelectGl::Vertex3fv(afVertex[6]);
    KytSelectGl::End();
    // The edges joining each near corner to its far vertex are drawn in fixed green, replacing the
    // face material.
    static const float kLine[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kLine);
    KytSelectGl::Begin(GL_LINES);
    for (int i : {0, 3, 2, 1}) {
        KytSelectGl::Vertex3fv(afVertex[i]);
        KytSelectGl::Vertex3fv(afVertex[i + 4]);
    }
    KytSelectGl::End();
}

void AuxAreaCRT::DrawMode2() const
{
    KytSelectGl::Begin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        const int a = i, b = (i + 1) % 4;
        glNormal3fv(afNormal[i]);
        Near();
        KytSelectGl::Vertex3fv(afVertex[a]);
        KytSelectGl::Vertex3fv(afVertex[b]);
        Far();
        KytSelectGl::Vertex3fv(afVertex[b + 4]);
        KytSelectGl::Vertex3fv(afVertex[a + 4]);
    }
    KytSelectGl::End();
}

void AuxAreaCRT::Draw()
{
    if (!IsDraw())
        return;
    glPushMatrix();
    // The vertices are in the target link's frame; without a link they are drawn in the current
    // frame.
    if (pTargetLink)
        KytOgl::MultMatrix(pTargetLink->mech);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT |
                 GL_LINE_BIT);
    // Two-sided lighting with separate front and back materials, additive blending and no culling,
    // so both sides of every face show through one another.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    // The front-face winding follows bReverse, matching the sign flip of the normals.
    glFrontFace(bReverse ? GL_CW : GL_CCW);
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    if (nDrawMode != 0)
        DrawMode2();
    else
        DrawMode1();
    glPopAttrib();
    glPopMatrix();
}
