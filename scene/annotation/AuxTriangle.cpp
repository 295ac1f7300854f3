/*
 * Holds an owned array of triangle records and draws the valid ones as one lit, blended
 * GL_TRIANGLES batch in a single colour. CreateData sizes the array with every record marked
 * invalid. SetVertex fills a record and marks it valid, either with a given normal or with one
 * that CalcNormal derives from the vertex order, and SetNormal replaces only the normal. Copying
 * and assignment duplicate the records through CopyRecords, so no two objects share an array.
 */
#include "scene/annotation/AuxTriangle.h"

#include <climits>
#include <cmath>
#include <new>
#include "scene/view/KytSelectGl.h"

namespace {
// Threshold for the edge lengths, the collinearity test and the squared normal length in
// CalcNormal.
constexpr double kEps = 2.220446e-16;

void Put(const WqVector3D& v, double* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
}  // namespace

AuxTriangle::AuxTriangle(unsigned int id) : KytAuxContents(id) {}

AuxTriangle::AuxTriangle(const AuxTriangle* source) : KytAuxContents(source)
{
    if (source) {
        for (int i = 0; i < 4; ++i)
            Color[i] = source->Color[i];
        CopyRecords(*source);
    }
}

AuxTriangle::AuxTriangle(const AuxTriangle& other) : KytAuxContents(other)
{
    for (int i = 0; i < 4; ++i)
        Color[i] = other.Color[i];
    CopyRecords(other);
}

AuxTriangle& AuxTriangle::operator=(const AuxTriangle& other)
{
    if (this != &other) {
        KytAuxContents::operator=(other);
        for (int i = 0; i < 4; ++i)
            Color[i] = other.Color[i];
        CopyRecords(other);
    }
    return *this;
}

AuxTriangle::~AuxTriangle()
{
    delete[] Triangles;
}

// Frees the current array first, so an empty source or a failed allocation leaves no records and a
// count of 0, keeping Triangles and TriangleCount in agreement.
void AuxTriangle::CopyRecords(const AuxTriangle& source)
{
    delete[] Triangles;
    Triangles = nullptr;
    TriangleCount = 0;
    if (!source.Triangles || source.TriangleCount <= 0)
        return;
    Triangles = new (std::nothrow) Record[source.TriangleCount];
    if (!Triangles)
        return;
    for (int i = 0; i < source.TriangleCount; ++i)
        Triangles[i] = source.Triangles[i];
    TriangleCount = source.TriangleCount;
}

bool AuxTriangle::CreateData(long count)
{
    delete[] Triangles;
    Triangles = nullptr;
    TriangleCount = 0;
    // The upper bound keeps the count within the int TriangleCount.
    if (count <= 0 || count > INT_MAX)
        return false;
    // The trailing () value-initialises each record, so Valid starts false and Draw skips every
    // record never given vertices.
    Triangles = new (std::nothrow) Record[count]();
    if (!Triangles)
        return false;
    TriangleCount = static_cast<int>(count);
    return true;
}

bool AuxTriangle::SetVertex(long i, const WqVector3D* const vertices, const WqVector3D& normal)
{
    if (!IsIndex(i) || !vertices)
        return false;
    Record& r = Triangles[i];
    for (int k = 0; k < 3; ++k)
        Put(vertices[k], r.Vertex[k]);
    Put(normal, r.Normal);
    // Only this path marks a record valid, so a record given only SetNormal is still skipped by
    // Draw.
    r.Valid = true;
    return true;
}

bool AuxTriangle::SetVertex(long i, const WqVector3D* const vertices)
{
    if (!IsIndex(i) || !vertices)
        return false;
    double p[3][3];
    for (int k = 0; k < 3; ++k)
        Put(vertices[k], p[k]);
    double n[3];
    // CalcNormal gets the vertices in order 0, 1, 2, so swapping two vertices flips the stored
    // normal.
    if (!CalcNormal(p[0], p[1], p[2], n))
        return false;
    return SetVertex(i, vertices, WqVector3D(n[0], n[1], n[2]));
}

bool AuxTriangle::SetNormal(long i, const WqVector3D& normal)
{
    if (!IsIndex(i))
        return false;
    Put(normal, Triangles[i].Normal);
    return true;
}

void AuxTriangle::SetColor(float r, float g, float b, float a)
{
    Color[0] = r;
    Color[1] = g;
    Color[2] = b;
    Color[3] = a;
}

// The edges run from q to p and from q to r, and the result is the unit e2 × e1. Example:
// p=(1,0,0), q=(0,0,0), r=(0,1,0) give e1=(1,0,0) and e2=(0,1,0), whose cross product is (0,0,−1),
// so the normal is (0,0,−1).
bool AuxTriangle::CalcNormal(const double* const p, const double* const q, const double* const r,
                             double* const normal)
{
    const WqVector3D e1(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    const WqVector3D e2(r[0] - q[0], r[1] - q[1], r[2] - q[2]);
    const double l1 = std::sqrt(e1.Length2()), l2 = std::sqrt(e2.Length2());
    // A zero-length edge makes the triangle degenerate.
    if (l1 <= kEps || l2 <= kEps)
        return false;
    // A cosine of 1 means both edges point the same way. Edges pointing in opposite directions
    // pass this test and are caught by the cross-product length below.
    if (std::fabs(1.0 - e1.Dot(e2) / (l1 * l2)) <= kEps)
        return false;
    const WqVector3D n = e2.Cross(e1);
    const double n2 = n.Length2();
    if (n2 <= kEps)
        return false;
    const double len = std::sqrt(n2);
    normal[0] = n.x / len;
    normal[1] = n.y / len;
    normal[2] = n.z / len;
    return true;
}

KytAuxContents* AuxTriangle::Duplicate()
{
    return new (std::nothrow) AuxTriangle(this);
}

void AuxTriangle::Draw()
{
    if (!IsDraw())
        return;
    // Blending is set up for opaque colours too, so its state is saved for them as well.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT |
                 GL_DEPTH_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    // Depth writes are off, so these triangles do not hide what is drawn after them.
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, Color);
    KytSelectGl::Begin(GL_TRIANGLES);
    for (int i = 0; i < TriangleCount; ++i) {
        const Record& r = Triangles[i];
        if (!r.Valid)
            continue;
        glNormal3dv(r.Normal);
        for (int k = 0; k < 3; ++k)
            KytSelectGl::Vertex3dv(r.Vertex[k]);
    }
    KytSelectGl::End();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}
