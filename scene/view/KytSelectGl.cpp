#include "scene/view/KytSelectGl.h"

#include <cmath>
#include <numbers>

bool KytSelectGl::bGather = true;
bool KytSelectGl::s_bBatch = false;
bool KytSelectGl::s_bAttributes = false;
GLenum KytSelectGl::s_eMode = GL_TRIANGLES;
std::vector<GLfloat> KytSelectGl::s_aVertices;
std::vector<GLfloat> KytSelectGl::s_aColors;
std::vector<GLfloat> KytSelectGl::s_aNormals;
std::vector<GLfloat> KytSelectGl::s_aTexCoords;

GLint KytSelectGl::PassMode()
{
    // A mode GL refused leaves it rendering, and the calls go to it unchanged.
    GLint now = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &now);
    return now;
}

void KytSelectGl::BeginBatch(GLenum mode, bool attributes)
{
    s_bBatch = true;
    s_bAttributes = attributes;
    // The batch keeps its storage from one primitive and pass to the next: its size is that
    // of the largest primitive drawn, once.
    s_eMode = mode;
    s_aVertices.clear();
    s_aColors.clear();
    s_aNormals.clear();
    s_aTexCoords.clear();
}

void KytSelectGl::AddAttributes()
{
    GLfloat v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, v);
    s_aColors.insert(s_aColors.end(), v, v + 4);
    glGetFloatv(GL_CURRENT_NORMAL, v);
    s_aNormals.insert(s_aNormals.end(), v, v + 3);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, v);
    s_aTexCoords.insert(s_aTexCoords.end(), v, v + 4);
}

void KytSelectGl::DrawBatch()
{
    s_bBatch = false;
    DrawGathered(s_aVertices.size() / 3);
}

void KytSelectGl::CutAtMaterial()
{
    // Vertices a primitive of the batch's mode takes; 0 for the connected ones.
    const size_t size = s_eMode == GL_POINTS      ? 1
                        : s_eMode == GL_LINES     ? 2
                        : s_eMode == GL_TRIANGLES ? 3
                        : s_eMode == GL_QUADS     ? 4
                                                  : 0;
    const size_t count = s_aVertices.size() / 3;
    const size_t whole = size ? count - count % size : 0;
    DrawGathered(whole);
    if (whole == count)
        return;
    // The open primitive again, vertex by vertex, and GL from here to End. GL's current
    // values are the caller's again afterwards: they may have moved since the last vertex.
    GLfloat colour[4], normal[3], texCoord[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    s_bBatch = false;
    glBegin(s_eMode);
    for (size_t i = 0; i < s_aVertices.size() / 3; ++i) {
        glColor4fv(&s_aColors[i * 4]);
        glNormal3fv(&s_aNormals[i * 3]);
        glTexCoord4fv(&s_aTexCoords[i * 4]);
        glVertex3fv(&s_aVertices[i * 3]);
    }
    glColor4fv(colour);
    glNormal3fv(normal);
    glTexCoord4fv(texCoord);
    s_aVertices.clear();
    s_aColors.clear();
    s_aNormals.clear();
    s_aTexCoords.clear();
}

void KytSelectGl::DrawGathered(std::size_t count)
{
    if (count == 0)
        return;
    // Drawing from arrays leaves GL's current values undefined; after glEnd they are the last
    // ones given, and the drawing that follows relies on that.
    GLfloat colour[4], normal[3], texCoord[4];
    if (s_bAttributes) {
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    }
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    if (s_bAttributes) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, s_aColors.data());
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, s_aNormals.data());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(4, GL_FLOAT, 0, s_aTexCoords.data());
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s_aVertices.data());
    glDrawArrays(s_eMode, 0, static_cast<GLsizei>(count));
    glPopClientAttrib();
    if (s_bAttributes) {
        glColor4fv(colour);
        glNormal3fv(normal);
        glTexCoord4fv(texCoord);
    }
    auto drop = [](std::vector<GLfloat>& values, size_t each, size_t n) {
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(each * n));
    };
    drop(s_aVertices, 3, count);
    if (s_bAttributes) {
        drop(s_aColors, 4, count);
        drop(s_aNormals, 3, count);
        drop(s_aTexCoords, 4, count);
    }
}

namespace {
constexpr double kPi = std::numbers::pi;

// One band of a surface of revolution about z: rings (r0, z0) and (r1, z1), the angle running
// from `start` over `sweep` radians in `slices` steps, as GLU places it (x = r sin a,
// y = r cos a). Its triangles turn counter-clockwise to a viewer outside when z grows from
// the first ring to the second.
void Band(double r0, double z0, double r1, double z1, int slices, double start, double sweep)
{
    for (int i = 0; i < slices; ++i) {
        const double a = start + sweep * i / slices, b = start + sweep * (i + 1) / slices;
        const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
        KytSelectGl::Vertex3d(r0 * sa, r0 * ca, z0);
        KytSelectGl::Vertex3d(r1 * sa, r1 * ca, z1);
        KytSelectGl::Vertex3d(r1 * sb, r1 * cb, z1);
        KytSelectGl::Vertex3d(r0 * sa, r0 * ca, z0);
        KytSelectGl::Vertex3d(r1 * sb, r1 * cb, z1);
        KytSelectGl::Vertex3d(r0 * sb, r0 * cb, z0);
    }
}
}  // namespace

void KytSelectGl::Cylinder(GLUquadric* q, double base, double top, double height, int slices,
                           int stacks)
{
    if (!bGather || PassMode() != GL_SELECT) {
        gluCylinder(q, base, top, height, slices, stacks);
        return;
    }
    if (slices < 2 || stacks < 1)
        return;
    Begin(GL_TRIANGLES);
    for (int j = 0; j < stacks; ++j) {
        const double t0 = static_cast<double>(j) / stacks, t1 = static_cast<double>(j + 1) / stacks;
        Band(base + (top - base) * t0, height * t0, base + (top - base) * t1, height * t1, slices, 0,
             2 * kPi);
    }
    End();
}

void KytSelectGl::Disk(GLUquadric* q, double inner, double outer, int slices, int loops)
{
    if (!bGather || PassMode() != GL_SELECT) {
        gluDisk(q, inner, outer, slices, loops);
        return;
    }
    PartialDisk(q, inner, outer, slices, loops, 0.0, 360.0);
}

void KytSelectGl::PartialDisk(GLUquadric* q, double inner, double outer, int slices, int loops,
                              double startDegrees, double sweepDegrees)
{
    if (!bGather || PassMode() != GL_SELECT) {
        gluPartialDisk(q, inner, outer, slices, loops, startDegrees, sweepDegrees);
        return;
    }
    if (slices < 2 || loops < 1 || outer <= 0.0 || inner > outer)
        return;
    const double start = startDegrees * kPi / 180.0, sweep = sweepDegrees * kPi / 180.0;
    Begin(GL_TRIANGLES);
    for (int j = 0; j < loops; ++j) {
        const double r0 = inner + (outer - inner) * j / loops;
        const double r1 = inner + (outer - inner) * (j + 1) / loops;
        // Outer ring first: the faces look along +z as GLU's do.
        Band(r1, 0.0, r0, 0.0, slices, start, sweep);
    }
    End();
}

void KytSelectGl::Sphere(GLUquadric* q, double radius, int slices, int stacks)
{
    if (!bGather || PassMode() != GL_SELECT) {
        gluSphere(q, radius, slices, stacks);
        return;
    }
    if (slices < 2 || stacks < 1)
        return;
    Begin(GL_TRIANGLES);
    for (int j = 0; j < stacks; ++j) {
        // Lower ring first: the faces turn outward as GLU's do (culling applies in a pass).
        const double p0 = kPi * (j + 1) / stacks, p1 = kPi * j / stacks;
        Band(radius * std::sin(p0), radius * std::cos(p0), radius * std::sin(p1),
             radius * std::cos(p1), slices, 0, 2 * kPi);
    }
    End();
}
