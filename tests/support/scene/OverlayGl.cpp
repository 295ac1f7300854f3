/*
 * Lets a test see what an overlay draws and what fixed-function state it leaves behind. Feedback
 * replays a draw callback in OpenGL feedback mode under a fixed 64 x 64 orthographic view and
 * parses the buffer into points, lines and polygons in world units, which Count then tallies by
 * token. CaptureState takes a snapshot of the state listed in GlState, and Diff names the fields
 * that changed between two snapshots, so a test captures before and after a draw and compares the
 * two. ReadPixel samples the rendered buffer.
 */
#include "tests/support/scene/OverlayGl.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <tuple>

namespace overlaytest {

std::vector<Primitive> Feedback(const std::function<void()>& draw)
{
    // The viewport and the [-2, 2] ortho box fix the mapping that `vertex` below undoes; the
    // viewport stays at 64 x 64 after the call.
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Room for 2^20 floats. GL_3D gives each vertex x and y in window pixels and z as a depth in
    // [0, 1].
    std::vector<GLfloat> buf(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D, buf.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative value when the
    // buffer overflowed. The matrices are popped before the check, so the state is put back either
    // way, and a negative count makes the loop below parse nothing.
    const int n = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // The call always ends in modelview mode, whatever mode was current before it.
    glMatrixMode(GL_MODELVIEW);
    EXPECT_GE(n, 0) << "feedback buffer overflow";
    // Undoes the viewport and ortho mapping. For x and y, 64 pixels span 4 units, so pixel 32
    // gives 0 and pixel 48 gives 1. For z, depth 0 is z = 2 and depth 1 is z = -2, so a depth of
    // 0.25 gives z = -(1 - 2) = 1.
    auto vertex = [&](int i) {
        return std::array<double, 3>{buf[i] / 16.0 - 2.0, buf[i + 1] / 16.0 - 2.0,
                                     -(buf[i + 2] * 4.0 - 2.0)};
    };
    std::vector<Primitive> out;
    // Walks the buffer one record at a time. Each branch advances `i` by its record's size in
    // floats, so a wrong size would misread every later record.
    for (int i = 0; i < n;) {
        const int token = static_cast<int>(buf[i]);
        Primitive p;
        if (token == GL_POINT_TOKEN) {
            p.token = GL_POINT_TOKEN;
            p.v.push_back(vertex(i + 1));
            // A point record is the token plus one vertex of three floats.
            i += 4;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            // A line reset token is folded into GL_LINE_TOKEN so that Count tallies both kinds.
            // Either record is the token plus two vertices, 7 floats.
            p.token = GL_LINE_TOKEN;
            p.v.push_back(vertex(i + 1));
            p.v.push_back(vertex(i + 4));
            i += 7;
        } else if (token == GL_POLYGON_TOKEN) {
            p.token = GL_POLYGON_TOKEN;
            // A polygon record is the token, its vertex count k, then k vertices, so a triangle
            // takes 2 + 9 = 11 floats.
            const int k = static_cast<int>(buf[i + 1]);
            for (int j = 0; j < k; ++j)
                p.v.push_back(vertex(i + 2 + 3 * j));
            i += 2 + 3 * k;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            // A pass-through marker carries one value after its token and yields no primitive.
            i += 2;
            continue;
        } else if (token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            // Label glyphs: their raster position only.
            i += 4;
            continue;
        } else {
            // Any other token means the record sizes are out of step. The parse stops there and
            // returns what it has read so far, with a test failure recorded.
            ADD_FAILURE() << "unexpected token " << token;
            break;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// A bool adds as 0 or 1, so this is the number of primitives carrying that token; line resets
// count as GL_LINE_TOKEN.
int Count(const std::vector<Primitive>& prims, int token)
{
    int n = 0;
    for (const Primitive& p : prims)
        n += p.token == token;
    return n;
}

namespace {
// This array is index-matched with kEnableNames and GlState::enables. The static_asserts below
// fail the build if the three lengths drift apart, so an added enable must go into all three.
constexpr GLenum kEnables[] = {GL_DEPTH_TEST,    GL_LIGHTING,     GL_BLEND,
                               GL_CULL_FACE,     GL_LINE_STIPPLE, GL_LINE_SMOOTH,
                               GL_POINT_SMOOTH,  GL_POLYGON_SMOOTH, GL_COLOR_MATERIAL,
                               GL_TEXTURE_2D,    GL_NORMALIZE,    GL_POLYGON_OFFSET_FILL,
                               GL_POLYGON_STIPPLE, GL_ALPHA_TEST, GL_FOG,
                               GL_CLIP_PLANE0,   GL_LIGHT0};
const char* const kEnableNames[] = {"depth test",   "lighting",      "blend",
                                    "cull face",    "line stipple",  "line smooth",
                                    "point smooth", "polygon smooth", "colour material",
                                    "texture 2D",   "normalize",     "polygon offset fill",
                                    "polygon stipple", "alpha test", "fog",
                                    "clip plane 0", "light 0"};
static_assert(std::size(kEnables) == std::tuple_size_v<decltype(GlState::enables)>);
static_assert(std::size(kEnableNames) == std::size(kEnables));
}  // namespace

GlState CaptureState()
{
    GlState s;
    // Stack depths show a push left without its pop; the matrices themselves are compared
    // separately.
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attrib);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    // Each entry of `enables` holds the capability at the same index of kEnables.
    for (size_t i = 0; i < std::size(kEnables); ++i)
        s.enables[i] = glIsEnabled(kEnables[i]) == GL_TRUE;
    glGetFloatv(GL_POINT_SIZE, &s.pointSize);
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &s.stipplePattern);
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &s.stippleRepeat);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    s.depthMask = mask == GL_TRUE;
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &s.alphaFunc);
    glGetFloatv(GL_ALPHA_TEST_REF, &s.alphaRef);
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &s.lineSmoothHint);
    glGetIntegerv(GL_POINT_SMOOTH_HINT, &s.pointSmoothHint);
    glGetIntegerv(GL_POLYGON_SMOOTH_HINT, &s.polygonSmoothHint);
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &s.colorMaterialFace);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &s.colorMaterialParam);
    glGetIntegerv(GL_SHADE_MODEL, &s.shadeModel);
    // GL_POLYGON_MODE writes two values, front then back, which fill both slots.
    glGetIntegerv(GL_POLYGON_MODE, s.polygonMode.data());
    glGetIntegerv(GL_LIST_BASE, &s.listBase);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelviewMatrix.data());
    glGetFloatv(GL_PROJECTION_MATRIX, s.projectionMatrix.data());
    return s;
}

std::string Diff(const GlState& a, const GlState& b)
{
    std::ostringstream out;
    // A generic lambda, so one helper prints ints, floats and bools alike. Each changed field
    // appends "name old -> new; ". Bools and GL enums print as numbers, e.g. "depth test 0 -> 1;
    // ".
    auto field = [&](const char* name, auto x, auto y) {
        if (x != y)
            out << name << " " << x << " -> " << y << "; ";
    };
    field("attrib stack", a.attrib, b.attrib);
    field("modelview stack", a.modelview, b.modelview);
    field("projection stack", a.projection, b.projection);
    field("matrix mode", a.matrixMode, b.matrixMode);
    for (size_t i = 0; i < a.enables.size(); ++i)
        field(kEnableNames[i], a.enables[i], b.enables[i]);
    field("point size", a.pointSize, b.pointSize);
    field("line width", a.lineWidth, b.lineWidth);
    field("stipple pattern", a.stipplePattern, b.stipplePattern);
    field("stipple repeat", a.stippleRepeat, b.stippleRepeat);
    field("depth mask", a.depthMask, b.depthMask);
    field("depth func", a.depthFunc, b.depthFunc);
    field("blend src", a.blendSrc, b.blendSrc);
    field("blend dst", a.blendDst, b.blendDst);
    field("alpha func", a.alphaFunc, b.alphaFunc);
    field("alpha ref", a.alphaRef, b.alphaRef);
    field("line smooth hint", a.lineSmoothHint, b.lineSmoothHint);
    field("point smooth hint", a.pointSmoothHint, b.pointSmoothHint);
    field("polygon smooth hint", a.polygonSmoothHint, b.polygonSmoothHint);
    field("colour material face", a.colorMaterialFace, b.colorMaterialFace);
    field("colour material parameter", a.colorMaterialParam, b.colorMaterialParam);
    field("shade model", a.shadeModel, b.shadeModel);
    field("front polygon mode", a.polygonMode[0], b.polygonMode[0]);
    field("back polygon mode", a.polygonMode[1], b.polygonMode[1]);
    field("list base", a.listBase, b.listBase);
    // Matrices are compared as whole arrays and named without their values.
    if (a.modelviewMatrix != b.modelviewMatrix)
        out << "modelview matrix; ";
    if (a.projectionMatrix != b.projectionMatrix)
        out << "projection matrix; ";
    // The result is empty when no compared field differs.
    return out.str();
}

std::array<int, 3> ReadPixel(int x, int y)
{
    GLubyte px[4] = {};
    // Pack alignment 1 makes the one-pixel read write its bytes with no row padding. The setting
    // stays in place after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // Alpha is read but dropped. The channels are 0-255 because they are read as GL_UNSIGNED_BYTE.
    return {px[0], px[1], px[2]};
}

}  // namespace overlaytest
