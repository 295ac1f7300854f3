#include "scene/view/KytSelectGl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

bool KytSelectGl::bGather = true;
bool KytSelectGl::s_bOpen = false;
bool KytSelectGl::s_bMaterialInBlock = false;
bool KytSelectGl::s_bBatch = false;
bool KytSelectGl::s_bVertexGiven = false;
bool KytSelectGl::s_bAttributes = false;
GLenum KytSelectGl::s_eMode = GL_TRIANGLES;
std::size_t KytSelectGl::s_nCount = 0;
std::vector<GLfloat> KytSelectGl::s_aVertices;
std::vector<GLfloat> KytSelectGl::s_aColors;
std::vector<GLfloat> KytSelectGl::s_aNormals;
std::vector<GLfloat> KytSelectGl::s_aTexCoords;

namespace {
// GL's current colour, normal and texture coordinates, read at once. Kept across a draw from
// arrays: such a draw leaves them undefined, and after glEnd they are the last ones given,
// which the drawing that follows relies on.
struct CurrentValues {
    GLfloat colour[4], normal[3], texCoord[4];
    void Save()
    {
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    }
    void Restore() const
    {
        glColor4fv(colour);
        glNormal3fv(normal);
        glTexCoord4fv(texCoord);
    }
};

// The colour, normal and texture coordinates current at Begin: an attribute no vertex of the
// batch changed is drawn as GL's current value, not from an array, as GL draws one not given
// between glBegin and glEnd (the two are lit by different programs, which may round apart).
CurrentValues g_begin;

// Lighting was on at Begin: the materials reach the colours a feedback pass reports.
bool g_bLit = false;
// The batch keeps each vertex's materials: front ambient, front diffuse, back ambient, back
// diffuse, the ones the next vertex takes and 16 values a vertex gathered.
bool g_bShaded = false;
GLfloat g_afMaterial[16];
std::vector<GLfloat> g_aMaterials;
// Room in g_aMaterials for the materials of `vertices` vertices.
void MaterialRoom(size_t vertices)
{
    if (g_aMaterials.size() < vertices * 16)
        g_aMaterials.resize(vertices * 16);
}
// A face's colours for colour material.
std::vector<GLfloat> g_aFaceColours[2];

// Whether any of `values` (`each` a vertex, `count` vertices) differs from `first`.
bool Varies(const std::vector<GLfloat>& values, const GLfloat* first, size_t each, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(&values[i * each], first, each * sizeof(GLfloat)) != 0)
            return true;
    return false;
}

// One gathered attribute (`array`: colours, normals or texture coordinates): from its array
// where some vertex has a value of its own, else its value at Begin for the whole draw.
void UseAttribute(GLenum array, const std::vector<GLfloat>& values, const GLfloat* first, size_t count)
{
    if (!Varies(values, first, array == GL_NORMAL_ARRAY ? 3 : 4, count)) {
        glDisableClientState(array);
        if (array == GL_COLOR_ARRAY)
            glColor4fv(first);
        else if (array == GL_NORMAL_ARRAY)
            glNormal3fv(first);
        else
            glTexCoord4fv(first);
        return;
    }
    glEnableClientState(array);
    if (array == GL_COLOR_ARRAY)
        glColorPointer(4, GL_FLOAT, 0, values.data());
    else if (array == GL_NORMAL_ARRAY)
        glNormalPointer(GL_FLOAT, 0, values.data());
    else
        glTexCoordPointer(4, GL_FLOAT, 0, values.data());
}

// The caller's client arrays kept aside; the batch draws with index and edge-flag arrays off.
void OpenArrays()
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
}

}  // namespace

GLint KytSelectGl::PassMode()
{
    // A mode GL refused leaves it rendering, and the calls go to it unchanged.
    GLint now = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &now);
    return now;
}

bool KytSelectGl::FeedbackReportsColour()
{
    GLint type = GL_4D_COLOR_TEXTURE;
    glGetIntegerv(GL_FEEDBACK_BUFFER_TYPE, &type);
    return type != GL_2D && type != GL_3D;
}

void KytSelectGl::BeginBatch(GLenum mode, bool attributes)
{
    s_bBatch = true;
    s_bVertexGiven = false;
    s_bAttributes = attributes;
    // The batch keeps its storage from one primitive and pass to the next: its size is that
    // of the largest primitive drawn, once.
    s_eMode = mode;
    s_nCount = 0;
    g_bShaded = false;
    g_bLit = attributes && glIsEnabled(GL_LIGHTING);
    if (attributes)
        g_begin.Save();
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
    if (g_bShaded) {
        MaterialRoom(s_aVertices.size() / 3);
        std::memcpy(g_aMaterials.data() + n * 16, g_afMaterial, sizeof g_afMaterial);
    }
}

void KytSelectGl::DrawBatch()
{
    s_bBatch = false;
    if (g_bShaded)
        DrawShaded();
    else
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

void KytSelectGl::CutAtMaterial(GLenum face, GLenum pname, const GLfloat* params)
{
    // Unlit, no colour depends on a material.
    if (!g_bLit)
        return;
    if (g_bShaded) {
        TrackMaterial(face, pname, params);
        return;
    }
    const size_t size = PrimitiveSize();
    const size_t count = s_nCount;
    const size_t whole = size ? count - count % size : 0;
    DrawGathered(whole);
    // Between primitives the next ones take the change from GL as drawn; a second change right
    // after such a cut is still between primitives. From a change before the block's first
    // vertex or inside a primitive each vertex keeps its own materials.
    if (whole == count && s_bVertexGiven)
        return;
    if (StartShading(pname))
        TrackMaterial(face, pname, params);
}

bool KytSelectGl::StartShading(GLenum pname)
{
    // Colour material gives a vertex its ambient and diffuse colours; what else a block changes
    // takes effect from GL's state for its whole primitives. A caller's own colour material
    // would take the arrays' colours.
    if (pname != GL_AMBIENT && pname != GL_DIFFUSE && pname != GL_AMBIENT_AND_DIFFUSE)
        return false;
    if (glIsEnabled(GL_COLOR_MATERIAL))
        return false;
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, g_afMaterial);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, g_afMaterial + 4);
    glGetMaterialfv(GL_BACK, GL_AMBIENT, g_afMaterial + 8);
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, g_afMaterial + 12);
    g_bShaded = true;
    // The open primitive's vertices were given under GL's materials of now.
    MaterialRoom(s_aVertices.size() / 3);
    for (size_t i = 0; i < s_nCount; ++i)
        std::memcpy(g_aMaterials.data() + i * 16, g_afMaterial, sizeof g_afMaterial);
    return true;
}

void KytSelectGl::TrackMaterial(GLenum face, GLenum pname, const GLfloat* params)
{
    if ((pname != GL_AMBIENT && pname != GL_DIFFUSE && pname != GL_AMBIENT_AND_DIFFUSE) ||
        (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK))
        return;
    for (int side = 0; side < 2; ++side) {
        if (face == (side ? GL_FRONT : GL_BACK))
            continue;
        if (pname != GL_DIFFUSE)
            std::memcpy(g_afMaterial + side * 8, params, 4 * sizeof(GLfloat));
        if (pname != GL_AMBIENT)
            std::memcpy(g_afMaterial + side * 8 + 4, params, 4 * sizeof(GLfloat));
    }
}

namespace {

// How colour material gives one face's materials to `count` vertices: both ambient and diffuse
// from the colours, or the one that varies with the other held. Where both vary apart the
// diffuse colour, the one light shows most, is given to both.
struct FaceMaterial {
    GLenum mode = GL_AMBIENT_AND_DIFFUSE;
    GLenum held = GL_NONE;
    GLfloat heldValue[4] = {};
};

void ChooseFace(int side, size_t count, FaceMaterial* out, std::vector<GLfloat>& colours)
{
    const GLfloat* m = g_aMaterials.data() + side * 8;
    bool same = true, ambientHeld = true, diffuseHeld = true;
    for (size_t i = 0; i < count; ++i) {
        const GLfloat* v = m + i * 16;
        same = same && std::memcmp(v, v + 4, 4 * sizeof(GLfloat)) == 0;
        ambientHeld = ambientHeld && std::memcmp(v, m, 4 * sizeof(GLfloat)) == 0;
        diffuseHeld = diffuseHeld && std::memcmp(v + 4, m + 4, 4 * sizeof(GLfloat)) == 0;
    }
    int from = 4;
    *out = FaceMaterial{};
    if (same) {
        from = 0;
    } else if (ambientHeld) {
        out->mode = GL_DIFFUSE;
        out->held = GL_AMBIENT;
        std::memcpy(out->heldValue, m, sizeof out->heldValue);
    } else if (diffuseHeld) {
        from = 0;
        out->mode = GL_AMBIENT;
        out->held = GL_DIFFUSE;
        std::memcpy(out->heldValue, m + 4, sizeof out->heldValue);
    }
    colours.resize(count * 4);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&colours[i * 4], m + i * 16 + from, 4 * sizeof(GLfloat));
}

void UseFace(const FaceMaterial& face, const GLfloat* colours)
{
    // Both faces take the colours: GL shows the face drawn, the other is culled.
    glColorMaterial(GL_FRONT_AND_BACK, face.mode);
    glEnable(GL_COLOR_MATERIAL);
    if (face.held != GL_NONE)
        glMaterialfv(GL_FRONT_AND_BACK, face.held, face.heldValue);
    glColorPointer(4, GL_FLOAT, 0, colours);
}

bool IsPolygonMode(GLenum mode)
{
    return mode != GL_POINTS && mode != GL_LINES && mode != GL_LINE_STRIP && mode != GL_LINE_LOOP;
}

// Lit two-sided, the shaded batch's polygons as the triangles GL cuts them into, in its order
// and turn (the leading vertex last), each spread to three corners of its own that carry the
// flags of its edges (the edge from that corner to the next): a quad's or polygon's inner
// edges are not the primitive's.
struct Spread {
    std::vector<GLuint> from;
    std::vector<GLboolean> edges;
    std::vector<GLfloat> vertices, normals, texCoords, colours[2];
};
Spread g_spread;

void CutTriangles(GLenum mode, size_t count, GLboolean flag)
{
    g_spread.from.clear();
    g_spread.edges.clear();
    auto add = [](size_t a, size_t b, size_t c, bool ab, bool bc, bool ca, GLboolean on) {
        Spread& w = g_spread;
        const GLboolean off = GL_FALSE;
        w.from.insert(w.from.end(), {static_cast<GLuint>(a), static_cast<GLuint>(b), static_cast<GLuint>(c)});
        w.edges.insert(w.edges.end(), {ab ? on : off, bc ? on : off, ca ? on : off});
    };
    switch (mode) {
    case GL_TRIANGLES:
        for (size_t b = 0; b + 3 <= count; b += 3)
            add(b, b + 1, b + 2, true, true, true, flag);
        break;
    case GL_QUADS:
        for (size_t b = 0; b + 4 <= count; b += 4) {
            add(b, b + 1, b + 3, true, false, true, flag);
            add(b + 1, b + 2, b + 3, true, true, false, flag);
        }
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 3 <= count; ++i) {
            if (i % 2 == 0)
                add(i, i + 1, i + 2, true, true, true, GL_TRUE);
            else
                add(i + 1, i, i + 2, true, true, true, GL_TRUE);
        }
        break;
    case GL_TRIANGLE_FAN:
        for (size_t i = 0; i + 3 <= count; ++i)
            add(0, i + 1, i + 2, true, true, true, GL_TRUE);
        break;
    case GL_QUAD_STRIP:
        for (size_t i = 0; i + 4 <= count; i += 2) {
            add(i + 2, i, i + 3, true, false, true, GL_TRUE);
            add(i, i + 1, i + 3, true, true, false, GL_TRUE);
        }
        break;
    case GL_POLYGON:
        for (size_t i = 0; i + 3 <= count; ++i)
            add(i + 1, i + 2, 0, true, i + 3 == count, i == 0, flag);
        break;
    default:
        break;
    }
}

// One attribute of the batch spread to the triangles' corners.
void SpreadValues(const GLfloat* from, size_t each, std::vector<GLfloat>& to)
{
    const std::vector<GLuint>& corners = g_spread.from;
    to.resize(corners.size() * each);
    for (size_t k = 0; k < corners.size(); ++k)
        std::memcpy(&to[k * each], from + corners[k] * each, each * sizeof(GLfloat));
}

}  // namespace

void KytSelectGl::DrawShaded()
{
    // GL lights a vertex's own materials as it lights colour material's colours. Lit
    // two-sided, a polygon's face shows the one face's materials: each triangle GL cuts the
    // block into is drawn once for its front, once for its back, the other face culled, so GL
    // keeps the face it shows, clipped or not.
    const size_t size = PrimitiveSize();
    const size_t count = size ? s_nCount - s_nCount % size : s_nCount;
    GLint twoSide = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
    // Unfilled, GL makes a polygon's edges into lines before it chooses a face's colours, and
    // lines take the front's: the block is drawn whole, as GL cuts and flags it.
    GLint polygonModes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    const bool filled = polygonModes[0] == GL_FILL || polygonModes[1] == GL_FILL;
    const bool perFace = twoSide && filled && IsPolygonMode(s_eMode);
    FaceMaterial faces[2];
    ChooseFace(0, count, &faces[0], g_aFaceColours[0]);
    if (perFace)
        ChooseFace(1, count, &faces[1], g_aFaceColours[1]);
    g_bShaded = false;
    CurrentValues current;
    current.Save();
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    GLint cullMode = GL_BACK;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    GLboolean edgeFlag = GL_TRUE;
    if (perFace)
        glGetBooleanv(GL_EDGE_FLAG, &edgeFlag);
    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
    OpenArrays();
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (!perFace) {
        UseAttribute(GL_NORMAL_ARRAY, s_aNormals, g_begin.normal, count);
        UseAttribute(GL_TEXTURE_COORD_ARRAY, s_aTexCoords, g_begin.texCoord, count);
        glVertexPointer(3, GL_FLOAT, 0, s_aVertices.data());
        UseFace(faces[0], g_aFaceColours[0].data());
        glDrawArrays(s_eMode, 0, static_cast<GLsizei>(count));
    } else {
        CutTriangles(s_eMode, count, edgeFlag);
        Spread& w = g_spread;
        SpreadValues(s_aVertices.data(), 3, w.vertices);
        SpreadValues(s_aNormals.data(), 3, w.normals);
        SpreadValues(s_aTexCoords.data(), 4, w.texCoords);
        SpreadValues(g_aFaceColours[0].data(), 4, w.colours[0]);
        SpreadValues(g_aFaceColours[1].data(), 4, w.colours[1]);
        const size_t corners = w.from.size();
        UseAttribute(GL_NORMAL_ARRAY, w.normals, g_begin.normal, corners);
        UseAttribute(GL_TEXTURE_COORD_ARRAY, w.texCoords, g_begin.texCoord, corners);
        glVertexPointer(3, GL_FLOAT, 0, w.vertices.data());
        glEnableClientState(GL_EDGE_FLAG_ARRAY);
        glEdgeFlagPointer(0, w.edges.data());
        // Faces culled as bits: 1 the front, 2 the back; the caller's own culling stays.
        const unsigned host = !culling ? 0u : cullMode == GL_FRONT ? 1u : cullMode == GL_BACK ? 2u : 3u;
        glEnable(GL_CULL_FACE);
        int shown = -1;
        for (size_t t = 0; t < corners; t += 3) {
            for (int side = 0; side < 2; ++side) {
                const unsigned cull = host | (side == 0 ? 2u : 1u);
                if (cull == 3u)
                    continue;
                if (side != shown) {
                    UseFace(faces[side], w.colours[side].data());
                    glCullFace(cull == 1u ? GL_FRONT : GL_BACK);
                    shown = side;
                }
                glDrawArrays(GL_TRIANGLES, static_cast<GLint>(t), 3);
            }
        }
    }
    glPopClientAttrib();
    glPopAttrib();
    current.Restore();
    s_nCount = 0;
}

void KytSelectGl::SettleMaterial()
{
    s_bMaterialInBlock = false;
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
}

void KytSelectGl::DrawGathered(std::size_t count)
{
    if (count == 0)
        return;
    CurrentValues current;
    if (s_bAttributes)
        current.Save();
    OpenArrays();
    if (s_bAttributes) {
        UseAttribute(GL_COLOR_ARRAY, s_aColors, g_begin.colour, count);
        UseAttribute(GL_NORMAL_ARRAY, s_aNormals, g_begin.normal, count);
        UseAttribute(GL_TEXTURE_COORD_ARRAY, s_aTexCoords, g_begin.texCoord, count);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s_aVertices.data());
    glDrawArrays(s_eMode, 0, static_cast<GLsizei>(count));
    glPopClientAttrib();
    if (s_bAttributes)
        current.Restore();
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
