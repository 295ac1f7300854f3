#include "scene/view/KytSelectGl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

bool KytSelectGl::bGather = true;
bool KytSelectGl::s_bOpen = false;
bool KytSelectGl::s_bMaterialInBlock = false;
bool KytSelectGl::s_bBatch = false;
bool KytSelectGl::s_bAttributes = false;
GLenum KytSelectGl::s_eMode = GL_TRIANGLES;
std::size_t KytSelectGl::s_nCount = 0;
std::vector<GLfloat> KytSelectGl::s_aVertices;
std::vector<GLfloat> KytSelectGl::s_aColors;
std::vector<GLfloat> KytSelectGl::s_aNormals;
std::vector<GLfloat> KytSelectGl::s_aTexCoords;

namespace {
// The colour, normal and texture coordinates current at Begin: an attribute no vertex of the
// batch changed is drawn as GL's current value, not from an array, as GL draws one not given
// between glBegin and glEnd (the two are lit by different programs, which may round apart).
GLfloat g_afBeginColor[4], g_afBeginNormal[3], g_afBeginTexCoord[4];

// Whether any of `values` (`each` a vertex, `count` vertices) differs from `first`.
bool Varies(const std::vector<GLfloat>& values, const GLfloat* first, size_t each, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(&values[i * each], first, each * sizeof(GLfloat)) != 0)
            return true;
    return false;
}

}  // namespace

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
    s_nCount = 0;
    if (attributes) {
        glGetFloatv(GL_CURRENT_COLOR, g_afBeginColor);
        glGetFloatv(GL_CURRENT_NORMAL, g_afBeginNormal);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, g_afBeginTexCoord);
    }
}

void KytSelectGl::Grow()
{
    const std::size_t room = std::max({std::size_t{64}, s_nCount * 2, s_aVertices.size() / 3});
    s_aVertices.resize(room * 3);
    if (s_bAttributes) {
        s_aColors.resize(room * 4);
        s_aNormals.resize(room * 3);
        s_aTexCoords.resize(room * 4);
    }
}

void KytSelectGl::AddAttributes()
{
    // GL writes each value into its place: a feedback pass gathers every vertex of the view.
    // A selection batch may have grown the vertices' room alone.
    if (s_aNormals.size() < s_aVertices.size())
        Grow();
    const std::size_t n = s_nCount;
    glGetFloatv(GL_CURRENT_COLOR, s_aColors.data() + n * 4);
    glGetFloatv(GL_CURRENT_NORMAL, s_aNormals.data() + n * 3);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, s_aTexCoords.data() + n * 4);
}

void KytSelectGl::DrawBatch()
{
    s_bBatch = false;
    DrawGathered(s_nCount);
}

std::size_t KytSelectGl::PrimitiveSize()
{
    return s_eMode == GL_POINTS      ? 1
           : s_eMode == GL_LINES     ? 2
           : s_eMode == GL_TRIANGLES ? 3
           : s_eMode == GL_QUADS     ? 4
                                     : 0;
}

void KytSelectGl::CutAtMaterial()
{
    const size_t size = PrimitiveSize();
    const size_t count = s_nCount;
    const size_t whole = size ? count - count % size : 0;
    DrawGathered(whole);
    // Between primitives the next ones take the change from GL as drawn. Inside one, GL's own
    // per-vertex materials cannot be given from client arrays (a colour array through colour
    // material is lit apart from them in the last bits), so that primitive and the rest of the
    // block go to GL as given; and so does a change before the block's first vertex, which GL
    // keeps to the block's vertices apart from one made before glBegin.
    if (whole != count || count == 0)
        SendRest();
}

void KytSelectGl::SettleMaterial()
{
    s_bMaterialInBlock = false;
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
}

void KytSelectGl::SendRest()
{
    // The open primitive again, vertex by vertex, and GL from here to End: an attribute the
    // caller changed inside the block set at each vertex, the others left to GL's current
    // values, as the caller gave them. GL's current values are the caller's again afterwards:
    // they may have moved since the last vertex, and a value changed there is current now but
    // not the gathered vertices', which then take their own again.
    const size_t count = s_nCount;
    GLfloat colour[4], normal[3], texCoord[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    auto own = [count](const std::vector<GLfloat>& values, const GLfloat* first, const GLfloat* now,
                       size_t each) {
        return count > 0 && (Varies(values, first, each, count) ||
                             std::memcmp(first, now, each * sizeof(GLfloat)) != 0);
    };
    const bool colours = own(s_aColors, g_afBeginColor, colour, 4);
    const bool normals = own(s_aNormals, g_afBeginNormal, normal, 3);
    const bool texCoords = own(s_aTexCoords, g_afBeginTexCoord, texCoord, 4);
    s_bBatch = false;
    if (colours)
        glColor4fv(g_afBeginColor);
    if (normals)
        glNormal3fv(g_afBeginNormal);
    if (texCoords)
        glTexCoord4fv(g_afBeginTexCoord);
    glBegin(s_eMode);
    for (size_t i = 0; i < count; ++i) {
        if (colours)
            glColor4fv(&s_aColors[i * 4]);
        if (normals)
            glNormal3fv(&s_aNormals[i * 3]);
        if (texCoords)
            glTexCoord4fv(&s_aTexCoords[i * 4]);
        glVertex3fv(&s_aVertices[i * 3]);
    }
    if (colours)
        glColor4fv(colour);
    if (normals)
        glNormal3fv(normal);
    if (texCoords)
        glTexCoord4fv(texCoord);
    s_nCount = 0;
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
        if (Varies(s_aColors, g_afBeginColor, 4, count)) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, s_aColors.data());
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            glColor4fv(g_afBeginColor);
        }
        if (Varies(s_aNormals, g_afBeginNormal, 3, count)) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 0, s_aNormals.data());
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
            glNormal3fv(g_afBeginNormal);
        }
        if (Varies(s_aTexCoords, g_afBeginTexCoord, 4, count)) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(4, GL_FLOAT, 0, s_aTexCoords.data());
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoord4fv(g_afBeginTexCoord);
        }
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
    // The open primitive's vertices move to the front.
    const size_t rest = s_nCount - count;
    auto drop = [&](std::vector<GLfloat>& values, size_t each) {
        std::memmove(values.data(), values.data() + each * count, each * rest * sizeof(GLfloat));
    };
    drop(s_aVertices, 3);
    if (s_bAttributes) {
        drop(s_aColors, 4);
        drop(s_aNormals, 3);
        drop(s_aTexCoords, 4);
    }
    s_nCount = rest;
}

namespace {
// GLU's own constants: its angle tables hold at most this many entries, and its pi.
constexpr int kCacheSize = 240;
constexpr double kGluPi = 3.14159265358979323846;

// GLU computes in float where its variables are float: each value below is rounded where GLU
// rounds it, so the vertices and normals are its own to the bit.
GLfloat F(double v) { return static_cast<GLfloat>(v); }
}  // namespace

void KytSelectGl::Cylinder(GLUquadric* q, double base, double top, double height, int slices,
                           int stacks)
{
    if (!bGather || PassMode() == GL_RENDER) {
        gluCylinder(q, base, top, height, slices, stacks);
        return;
    }
    if (slices >= kCacheSize)
        slices = kCacheSize - 1;
    if (slices < 2 || stacks < 1 || base < 0.0 || top < 0.0 || height < 0.0)
        return;
    const GLfloat deltaRadius = F(base - top);
    const GLfloat length = F(std::sqrt(deltaRadius * deltaRadius + height * height));
    if (length == 0.0f)
        return;
    const GLfloat zNormal = deltaRadius / length;
    const GLfloat xyNormalRatio = F(height / length);
    GLfloat sinCache[kCacheSize], cosCache[kCacheSize], sinNormal[kCacheSize], cosNormal[kCacheSize];
    for (int i = 0; i < slices; ++i) {
        const GLfloat angle = F(2 * kGluPi * i / slices);
        sinNormal[i] = F(xyNormalRatio * std::sin(angle));
        cosNormal[i] = F(xyNormalRatio * std::cos(angle));
        sinCache[i] = F(std::sin(angle));
        cosCache[i] = F(std::cos(angle));
    }
    sinCache[slices] = sinCache[0];
    cosCache[slices] = cosCache[0];
    sinNormal[slices] = sinNormal[0];
    cosNormal[slices] = cosNormal[0];
    for (int j = 0; j < stacks; ++j) {
        const GLfloat zLow = F(j * height / stacks);
        const GLfloat zHigh = F((j + 1) * height / stacks);
        const GLfloat radiusLow = F(base - deltaRadius * (static_cast<float>(j) / stacks));
        const GLfloat radiusHigh = F(base - deltaRadius * (static_cast<float>(j + 1) / stacks));
        Begin(GL_QUAD_STRIP);
        for (int i = 0; i <= slices; ++i) {
            glNormal3f(sinNormal[i], cosNormal[i], zNormal);
            Vertex3f(radiusLow * sinCache[i], radiusLow * cosCache[i], zLow);
            Vertex3f(radiusHigh * sinCache[i], radiusHigh * cosCache[i], zHigh);
        }
        End();
    }
}

void KytSelectGl::Disk(GLUquadric* q, double inner, double outer, int slices, int loops)
{
    if (!bGather || PassMode() == GL_RENDER) {
        gluDisk(q, inner, outer, slices, loops);
        return;
    }
    PartialDisk(q, inner, outer, slices, loops, 0.0, 360.0);
}

void KytSelectGl::PartialDisk(GLUquadric* q, double inner, double outer, int slices, int loops,
                              double startDegrees, double sweepDegrees)
{
    if (!bGather || PassMode() == GL_RENDER) {
        gluPartialDisk(q, inner, outer, slices, loops, startDegrees, sweepDegrees);
        return;
    }
    if (slices >= kCacheSize)
        slices = kCacheSize - 1;
    if (slices < 2 || loops < 1 || outer <= 0.0 || inner < 0.0 || inner > outer)
        return;
    // GLU's own reading of the sweep, a sweep below -360 degrees taken as a whole turn included.
    if (sweepDegrees < -360.0)
        sweepDegrees = 360.0;
    if (sweepDegrees > 360.0)
        sweepDegrees = 360.0;
    if (sweepDegrees < 0) {
        startDegrees += sweepDegrees;
        sweepDegrees = -sweepDegrees;
    }
    const GLfloat deltaRadius = F(outer - inner);
    const GLfloat angleOffset = F(startDegrees / 180.0 * kGluPi);
    GLfloat sinCache[kCacheSize], cosCache[kCacheSize];
    for (int i = 0; i <= slices; ++i) {
        const GLfloat angle = F(angleOffset + ((kGluPi * sweepDegrees) / 180.0) * i / slices);
        sinCache[i] = F(std::sin(angle));
        cosCache[i] = F(std::cos(angle));
    }
    if (sweepDegrees == 360.0) {
        sinCache[slices] = sinCache[0];
        cosCache[slices] = cosCache[0];
    }
    glNormal3f(0.0f, 0.0f, 1.0f);
    int finish = loops;
    if (inner == 0.0) {
        finish = loops - 1;
        Begin(GL_TRIANGLE_FAN);
        Vertex3f(0.0f, 0.0f, 0.0f);
        const GLfloat radiusLow = F(outer - deltaRadius * (static_cast<float>(loops - 1) / loops));
        for (int i = slices; i >= 0; --i)
            Vertex3f(radiusLow * sinCache[i], radiusLow * cosCache[i], 0.0f);
        End();
    }
    for (int j = 0; j < finish; ++j) {
        const GLfloat radiusLow = F(outer - deltaRadius * (static_cast<float>(j) / loops));
        const GLfloat radiusHigh = F(outer - deltaRadius * (static_cast<float>(j + 1) / loops));
        Begin(GL_QUAD_STRIP);
        for (int i = 0; i <= slices; ++i) {
            Vertex3f(radiusLow * sinCache[i], radiusLow * cosCache[i], 0.0f);
            Vertex3f(radiusHigh * sinCache[i], radiusHigh * cosCache[i], 0.0f);
        }
        End();
    }
}

void KytSelectGl::Sphere(GLUquadric* q, double radius, int slices, int stacks)
{
    if (!bGather || PassMode() == GL_RENDER) {
        gluSphere(q, radius, slices, stacks);
        return;
    }
    if (slices >= kCacheSize)
        slices = kCacheSize - 1;
    if (stacks >= kCacheSize)
        stacks = kCacheSize - 1;
    if (slices < 2 || stacks < 1 || radius < 0.0)
        return;
    // "a" runs round the axis, "b" from the top (+z) to the bottom; 1 is the vertex, 2 the
    // normal. GLU reads the bottom cap's first normal at index `stacks` of the slice table:
    // past `slices` that entry is one it never wrote, taken here as zero.
    GLfloat sin1a[kCacheSize] = {}, cos1a[kCacheSize] = {}, sin1b[kCacheSize], cos1b[kCacheSize];
    GLfloat sin2b[kCacheSize], cos2b[kCacheSize];
    for (int i = 0; i < slices; ++i) {
        const GLfloat angle = F(2 * kGluPi * i / slices);
        sin1a[i] = F(std::sin(angle));
        cos1a[i] = F(std::cos(angle));
    }
    for (int j = 0; j <= stacks; ++j) {
        const GLfloat angle = F(kGluPi * j / stacks);
        sin2b[j] = F(std::sin(angle));
        cos2b[j] = F(std::cos(angle));
        sin1b[j] = F(radius * std::sin(angle));
        cos1b[j] = F(radius * std::cos(angle));
    }
    // The poles come to a point.
    sin1b[0] = 0;
    sin1b[stacks] = 0;
    sin1a[slices] = sin1a[0];
    cos1a[slices] = cos1a[0];
    const GLfloat* sin2a = sin1a;
    const GLfloat* cos2a = cos1a;

    // The top cap.
    GLfloat sintemp2 = sin1b[1], zHigh = cos1b[1];
    GLfloat sintemp3 = sin2b[1], costemp3 = cos2b[1];
    glNormal3f(sin2a[0] * sin2b[0], cos2a[0] * sin2b[0], cos2b[0]);
    Begin(GL_TRIANGLE_FAN);
    Vertex3f(0.0f, 0.0f, F(radius));
    for (int i = slices; i >= 0; --i) {
        glNormal3f(sin2a[i] * sintemp3, cos2a[i] * sintemp3, costemp3);
        Vertex3f(sintemp2 * sin1a[i], sintemp2 * cos1a[i], zHigh);
    }
    End();
    // The bottom cap.
    sintemp2 = sin1b[stacks - 1];
    zHigh = cos1b[stacks - 1];
    sintemp3 = sin2b[stacks - 1];
    costemp3 = cos2b[stacks - 1];
    glNormal3f(sin2a[stacks] * sin2b[stacks], cos2a[stacks] * sin2b[stacks], cos2b[stacks]);
    Begin(GL_TRIANGLE_FAN);
    Vertex3f(0.0f, 0.0f, F(-radius));
    for (int i = 0; i <= slices; ++i) {
        glNormal3f(sin2a[i] * sintemp3, cos2a[i] * sintemp3, costemp3);
        Vertex3f(sintemp2 * sin1a[i], sintemp2 * cos1a[i], zHigh);
    }
    End();
    // The bands between.
    for (int j = 1; j < stacks - 1; ++j) {
        const GLfloat zLow = cos1b[j];
        zHigh = cos1b[j + 1];
        const GLfloat sintemp1 = sin1b[j];
        sintemp2 = sin1b[j + 1];
        sintemp3 = sin2b[j + 1];
        costemp3 = cos2b[j + 1];
        const GLfloat sintemp4 = sin2b[j], costemp4 = cos2b[j];
        Begin(GL_QUAD_STRIP);
        for (int i = 0; i <= slices; ++i) {
            glNormal3f(sin2a[i] * sintemp3, cos2a[i] * sintemp3, costemp3);
            Vertex3f(sintemp2 * sin1a[i], sintemp2 * cos1a[i], zHigh);
            glNormal3f(sin2a[i] * sintemp4, cos2a[i] * sintemp4, costemp4);
            Vertex3f(sintemp1 * sin1a[i], sintemp1 * cos1a[i], zLow);
        }
        End();
    }
}
