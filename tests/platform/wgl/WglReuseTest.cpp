// A context taken again from those let go (ReuseContexts) must look like a new one to the program
// that makes it: every state a program may set back at its initial value, its lists and textures
// gone, its stacks empty, its viewport taken from the first surface it is bound to.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wgl/Wgl.h"
#include "tests/support/platform/WindowGlFormat.h"

using namespace quor::wgl;

namespace {

// One named number from a snapshot. The name carries the query and the index, so Differences can
// report which entry changed. Equality compares values exactly.
struct Value {
    std::string what;
    double value;
    bool operator==(const Value& o) const { return what == o.what && value == o.value; }
};
using State = std::vector<Value>;

// The capabilities that Snapshot reads with glIsEnabled and Disturb turns on. The list is built
// once, with the 6 clip planes and 8 lights added by offset from the first of each.
const std::vector<GLenum>& Switches()
{
    static const std::vector<GLenum> caps = [] {
        std::vector<GLenum> c = {
            GL_ALPHA_TEST, GL_AUTO_NORMAL, GL_BLEND, GL_COLOR_LOGIC_OP, GL_COLOR_MATERIAL, GL_CULL_FACE,
            GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING, GL_LINE_SMOOTH, GL_LINE_STIPPLE, GL_NORMALIZE,
            GL_RESCALE_NORMAL, GL_POINT_SMOOTH, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
            GL_POLYGON_OFFSET_POINT, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
            GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,
            GL_MAP1_VERTEX_3, GL_MAP2_NORMAL};
        for (int i = 0; i < 6; ++i)
            c.push_back(GL_CLIP_PLANE0 + i);
        for (int i = 0; i < 8; ++i)
            c.push_back(GL_LIGHT0 + i);
        return c;
    }();
    return caps;
}

// Everything glGet answers with numbers, up to 16 of them each.
const std::vector<GLenum>& Queried()
{
    // Each enum is read into 16 floats, enough for a 4x4 matrix.
    static const std::vector<GLenum> q = {
        GL_CURRENT_COLOR, GL_CURRENT_INDEX, GL_CURRENT_NORMAL, GL_CURRENT_TEXTURE_COORDS,
        GL_CURRENT_RASTER_POSITION, GL_CURRENT_RASTER_POSITION_VALID, GL_CURRENT_RASTER_COLOR,
        GL_CURRENT_RASTER_DISTANCE, GL_CURRENT_RASTER_TEXTURE_COORDS, GL_EDGE_FLAG, GL_MODELVIEW_MATRIX,
        GL_PROJECTION_MATRIX, GL_TEXTURE_MATRIX, GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH,
        GL_TEXTURE_STACK_DEPTH, GL_MATRIX_MODE, GL_VIEWPORT, GL_DEPTH_RANGE, GL_SCISSOR_BOX, GL_COLOR_CLEAR_VALUE,
        GL_DEPTH_CLEAR_VALUE, GL_STENCIL_CLEAR_VALUE, GL_ACCUM_CLEAR_VALUE, GL_INDEX_CLEAR_VALUE,
        GL_COLOR_WRITEMASK, GL_DEPTH_WRITEMASK, GL_STENCIL_WRITEMASK, GL_INDEX_WRITEMASK, GL_ALPHA_TEST_FUNC,
        GL_ALPHA_TEST_REF, GL_BLEND_SRC, GL_BLEND_DST, GL_BLEND_EQUATION, GL_BLEND_COLOR, GL_LOGIC_OP_MODE,
        GL_DEPTH_FUNC, GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL,
        GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS, GL_CULL_FACE_MODE, GL_FRONT_FACE,
        GL_POLYGON_MODE, GL_POLYGON_OFFSET_FACTOR, GL_POLYGON_OFFSET_UNITS, GL_LINE_WIDTH,
        GL_LINE_STIPPLE_PATTERN, GL_LINE_STIPPLE_REPEAT, GL_POINT_SIZE, GL_SHADE_MODEL, GL_LIGHT_MODEL_AMBIENT,
        GL_LIGHT_MODEL_LOCAL_VIEWER, GL_LIGHT_MODEL_TWO_SIDE, GL_LIGHT_MODEL_COLOR_CONTROL,
        GL_COLOR_MATERIAL_FACE, GL_COLOR_MATERIAL_PARAMETER, GL_FOG_MODE, GL_FOG_DENSITY, GL_FOG_START,
        GL_FOG_END, GL_FOG_INDEX, GL_FOG_COLOR, GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT,
        GL_LINE_SMOOTH_HINT, GL_POLYGON_SMOOTH_HINT, GL_FOG_HINT, GL_DRAW_BUFFER, GL_READ_BUFFER,
        GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
        GL_PACK_ALIGNMENT, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
        GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT, GL_MAP_COLOR, GL_MAP_STENCIL,
        GL_INDEX_SHIFT, GL_INDEX_OFFSET, GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE,
        GL_DEPTH_SCALE, GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS, GL_ZOOM_X,
        GL_ZOOM_Y, GL_PIXEL_MAP_I_TO_I_SIZE, GL_PIXEL_MAP_S_TO_S_SIZE, GL_PIXEL_MAP_I_TO_R_SIZE,
        GL_PIXEL_MAP_R_TO_R_SIZE, GL_PIXEL_MAP_A_TO_A_SIZE, GL_LIST_BASE, GL_LIST_INDEX, GL_RENDER_MODE,
        GL_NAME_STACK_DEPTH, GL_ATTRIB_STACK_DEPTH, GL_CLIENT_ATTRIB_STACK_DEPTH, GL_TEXTURE_BINDING_1D,
        GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE,
        GL_VERTEX_ARRAY_STRIDE, GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_COLOR_ARRAY,
        GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_INDEX_ARRAY, GL_INDEX_ARRAY_TYPE,
        GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_STRIDE,
        GL_EDGE_FLAG_ARRAY, GL_ACTIVE_TEXTURE, GL_CLIENT_ACTIVE_TEXTURE, GL_MAP1_GRID_DOMAIN,
        GL_MAP1_GRID_SEGMENTS, GL_MAP2_GRID_DOMAIN, GL_MAP2_GRID_SEGMENTS};
    return q;
}

// Flattens the current context's state into a list whose order is fixed by the loops below. Two
// snapshots therefore line up entry by entry in Differences. It must run with a context current.
State Snapshot()
{
    State s;
    auto add = [&](const std::string& what, const GLfloat* v, int n) {
        for (int i = 0; i < n; ++i)
            s.push_back({what + "[" + std::to_string(i) + "]", v[i]});
    };
    for (GLenum cap : Switches())
        s.push_back({"enabled " + std::to_string(cap), double(glIsEnabled(cap))});
    for (GLenum e : Queried()) {
        // Zeroed so that queries returning fewer than 16 values leave the same trailing zeros in
        // every snapshot.
        GLfloat v[16] = {};
        glGetFloatv(e, v);
        add("get " + std::to_string(e), v, 16);
    }
    for (GLenum e : {GL_VERTEX_ARRAY_POINTER, GL_NORMAL_ARRAY_POINTER, GL_COLOR_ARRAY_POINTER,
                     GL_TEXTURE_COORD_ARRAY_POINTER, GL_SELECTION_BUFFER_POINTER, GL_FEEDBACK_BUFFER_POINTER}) {
        void* p = nullptr;
        glGetPointerv(e, &p);
        // Pointers are compared as integers, so any array or buffer pointer still set shows as a
        // difference from null.
        s.push_back({"pointer " + std::to_string(e), double(reinterpret_cast<std::uintptr_t>(p))});
    }
    for (int l = 0; l < 8; ++l)
        for (GLenum e : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION, GL_SPOT_DIRECTION, GL_SPOT_EXPONENT,
                         GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION}) {
            GLfloat v[4] = {};
            glGetLightfv(GL_LIGHT0 + l, e, v);
            add("light " + std::to_string(l) + " " + std::to_string(e), v, 4);
        }
    for (GLenum face : {GL_FRONT, GL_BACK})
        for (GLenum e : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_SHININESS, GL_COLOR_INDEXES}) {
            GLfloat v[4] = {};
            glGetMaterialfv(face, e, v);
            add("material " + std::to_string(face) + " " + std::to_string(e), v, 4);
        }
    GLfloat v[4] = {};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v);
    add("env mode", v, 1);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
    add("env colour", v, 4);
    for (GLenum coord : {GL_S, GL_T, GL_R, GL_Q})
        for (GLenum e : {GL_TEXTURE_GEN_MODE, GL_OBJECT_PLANE, GL_EYE_PLANE}) {
            GLfloat g[4] = {};
            glGetTexGenfv(coord, e, g);
            add("texgen " + std::to_string(coord) + " " + std::to_string(e), g, 4);
        }
    for (int i = 0; i < 6; ++i) {
        GLdouble plane[4] = {};
        glGetClipPlane(GL_CLIP_PLANE0 + i, plane);
        // All 4 coefficients share the name "clip i", so a difference names the plane, not the
        // coefficient.
        for (int k = 0; k < 4; ++k)
            s.push_back({"clip " + std::to_string(i), plane[k]});
    }
    GLubyte stipple[128] = {};
    glGetPolygonStipple(stipple);
    // The 128 bytes are the 32x32 bit stipple pattern.
    for (int i = 0; i < 128; ++i)
        s.push_back({"stipple", double(stipple[i])});
    for (GLenum e : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                     GL_TEXTURE_PRIORITY}) {
        GLfloat p = 0;
        // Reads the parameters of whatever texture is bound to GL_TEXTURE_2D.
        glGetTexParameterfv(GL_TEXTURE_2D, e, &p);
        s.push_back({"texture 0 " + std::to_string(e), p});
    }
    // Read last, so an error raised by any earlier call or query appears as a difference.
    s.push_back({"error", double(glGetError())});
    return s;
}

// Sets every state Snapshot reads away from its initial value, and leaves the context selecting,
// with attributes, matrices and names pushed.
void Disturb(GLuint* selection)
{
    // Every switch is turned on, then dithering is turned off, because it starts enabled.
    for (GLenum cap : Switches())
        glEnable(cap);
    glDisable(GL_DITHER);
    const GLfloat odd[] = {0.25f, 0.5f, 0.75f, 0.5f};
    glColor4fv(odd);
    glIndexf(3);
    glNormal3f(1, 0, 0);
    glTexCoord4f(1, 2, 3, 4);
    glEdgeFlag(GL_FALSE);
    glRasterPos2f(0.5f, 0.5f);
    glMatrixMode(GL_TEXTURE);
    glRotatef(30, 0, 0, 1);
    glMatrixMode(GL_PROJECTION);
    glOrtho(-2, 2, -2, 2, -2, 2);
    // Pushing raises the projection and modelview stack depths above 1, which the reused context
    // must bring back to 1.
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    glPushMatrix();
    glViewport(1, 2, 3, 4);
    glDepthRange(0.25, 0.75);
    glScissor(1, 1, 2, 2);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClearDepth(0.5);
    glClearStencil(3);
    glClearAccum(0.5f, 0.5f, 0.5f, 0.5f);
    glClearIndex(2);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glStencilMask(7);
    glIndexMask(7);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_MAX);
    glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
    glLogicOp(GL_XOR);
    glDepthFunc(GL_LEQUAL);
    glStencilFunc(GL_EQUAL, 1, 3);
    glStencilOp(GL_INCR, GL_DECR, GL_INVERT);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glPolygonOffset(1, 2);
    GLubyte stipple[128];
    std::fill(std::begin(stipple), std::end(stipple), GLubyte(0x55));
    glPolygonStipple(stipple);
    glLineWidth(3);
    glLineStipple(2, 0x0F0F);
    glPointSize(4);
    glShadeModel(GL_FLAT);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, odd);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glColorMaterial(GL_FRONT, GL_EMISSION);
    for (int l = 0; l < 8; ++l)
        for (GLenum e : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION, GL_SPOT_DIRECTION})
            glLightfv(GL_LIGHT0 + l, e, odd);
    for (int l = 0; l < 8; ++l)
        for (GLenum e : {GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION,
                         GL_QUADRATIC_ATTENUATION})
            glLightf(GL_LIGHT0 + l, e, 45);
    for (GLenum e : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION})
        glMaterialfv(GL_FRONT_AND_BACK, e, odd);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 9);
    glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, odd);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_DENSITY, 2);
    glFogf(GL_FOG_START, 3);
    glFogf(GL_FOG_END, 4);
    glFogf(GL_FOG_INDEX, 5);
    glFogfv(GL_FOG_COLOR, odd);
    for (GLenum hint : {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT,
                        GL_POLYGON_SMOOTH_HINT, GL_FOG_HINT})
        glHint(hint, GL_NICEST);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_BACK);  // refused on a single-buffered context, like any other program's call
    for (GLenum store : {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                         GL_PACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                         GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
        glPixelStorei(store, 1);
    // The initial alignment is 4, so both 1 and 8 move it away from its start.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
    glPixelTransferi(GL_MAP_STENCIL, GL_TRUE);
    glPixelTransferi(GL_INDEX_SHIFT, 2);
    glPixelTransferi(GL_INDEX_OFFSET, 3);
    for (GLenum e : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE, GL_RED_BIAS,
                     GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS})
        glPixelTransferf(e, 0.5f);
    // A two-entry map changes each pixel map's size from its initial 1 to 2.
    const GLfloat map[] = {0.5f, 0.25f};
    for (GLenum m : {GL_PIXEL_MAP_I_TO_I, GL_PIXEL_MAP_S_TO_S, GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_R_TO_R,
                     GL_PIXEL_MAP_A_TO_A})
        glPixelMapfv(m, 2, map);
    glPixelZoom(2, 3);
    glMapGrid1f(4, 0.5f, 2);
    glMapGrid2f(5, 0.5f, 2, 6, 0.5f, 3);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, odd);
    for (GLenum coord : {GL_S, GL_T, GL_R, GL_Q}) {
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGenfv(coord, GL_OBJECT_PLANE, odd);
        glTexGenfv(coord, GL_EYE_PLANE, odd);
    }
    const GLdouble plane[] = {1, 2, 3, 4};
    for (int i = 0; i < 6; ++i)
        glClipPlane(GL_CLIP_PLANE0 + i, plane);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.5f);
    // Static, so the array pointers set below still point at live memory after Disturb returns.
    static const GLfloat points[12] = {};
    for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_TEXTURE_COORD_ARRAY,
                     GL_EDGE_FLAG_ARRAY})
        glEnableClientState(a);
    glVertexPointer(3, GL_FLOAT, 12, points);
    glNormalPointer(GL_FLOAT, 12, points);
    glColorPointer(3, GL_FLOAT, 12, points);
    glIndexPointer(GL_FLOAT, 4, points);
    glTexCoordPointer(2, GL_FLOAT, 8, points);
    glListBase(7);
    // The attribute stacks are pushed once each, so their depths read 1.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // Both buffer pointers become non-null. The feedback buffer is given before select mode is
    // entered, and the names are pushed after glInitNames while selecting.
    glFeedbackBuffer(4, GL_2D, reinterpret_cast<GLfloat*>(selection));
    glSelectBuffer(8, selection);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(5);
    glPushName(6);
}

// Lists each entry whose name or value differs, one per line, with a's value first. Entries past
// the end of the shorter list are not compared.
std::string Differences(const State& a, const State& b)
{
    std::string out;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (!(a[i] == b[i]))
            out += a[i].what + ": " + std::to_string(a[i].value) + " vs " + std::to_string(b[i].value) + "\n";
    return out;
}

class WglReuseTest : public ::testing::Test {
protected:
    void SetUp() override { ResetStandIn(); }
    void TearDown() override
    {
        // Reuse is turned off before the reset, so a test that stops midway does not leave it on
        // for the next test.
        ReuseContexts(false);
        ResetStandIn();
    }

    HDC FormattedWindow(int w, int h)
    {
        // The window and its DC are not released. The pixel format is set here because
        // wglCreateContext needs it.
        HDC dc = GetDC(CreateStandInWindow(w, h));
        PIXELFORMATDESCRIPTOR pfd = quor::test::WindowGlFormat();
        EXPECT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
        return dc;
    }
};

TEST_F(WglReuseTest, ContextTakenAgainStartsAsANewOne)
{
    ReuseContexts(true);
    HDC first = FormattedWindow(32, 24);
    HGLRC used = wglCreateContext(first);
    ASSERT_TRUE(wglMakeCurrent(first, used));
    // This is a new context on the 32x24 window. It is only used to count how much Disturb
    // changed, because the viewport of the reused context depends on its second window.
    const State fresh = Snapshot();
    const GLuint lists = glGenLists(3);
    // An empty list and a bound texture that the next life must not see.
    glNewList(lists + 1, GL_COMPILE);
    glEndList();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Static, so the select and feedback buffer pointers left in the context stay valid.
    static GLuint selection[8];
    Disturb(selection);
    const State disturbed = Snapshot();
    // The check below means something only if the states it compares were set away from their start.
    EXPECT_GT(std::count_if(disturbed.begin(), disturbed.end(),
                            [&](const Value& v) { return std::find(fresh.begin(), fresh.end(), v) == fresh.end(); }),
              300);
    // The context is deleted while still current, selecting and with its stacks pushed. With reuse
    // on, the next wglCreateContext takes it again.
    ASSERT_TRUE(wglDeleteContext(used));

    // Taken again on a window of another size, beside a new context on that window.
    HDC second = FormattedWindow(20, 10);
    HGLRC again = wglCreateContext(second);
    ASSERT_NE(again, nullptr);
    // One reuse has been counted, which shows the handle came back from the deleted context.
    EXPECT_EQ(Stats().reusedContexts, 1);
    ASSERT_TRUE(wglMakeCurrent(second, again));
    const State reused = Snapshot();
    EXPECT_FALSE(glIsList(lists + 1));
    EXPECT_FALSE(glIsTexture(texture));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport comes from the 20x10 window the context is now bound to, not from the 32x24 one
    // it had before.
    EXPECT_EQ(viewport[2], 20);
    EXPECT_EQ(viewport[3], 10);

    // With reuse off, this context is made new on the same window and is the reference. An empty
    // Differences means every compared entry matches.
    ReuseContexts(false);
    HGLRC made = wglCreateContext(second);
    ASSERT_TRUE(wglMakeCurrent(second, made));
    const State madeNew = Snapshot();
    EXPECT_EQ(Differences(madeNew, reused), "");
    // Making the reference context did not add a reuse.
    EXPECT_EQ(Stats().reusedContexts, 1);
    EXPECT_TRUE(wglDeleteContext(made));
    EXPECT_TRUE(wglDeleteContext(again));
    EXPECT_EQ(LiveContexts(), 0);
}

// A program that makes a view's font (256 lists) and a texture in each of many lives of one
// context: each life starts with nothing of the earlier ones, its names past theirs, and the
// context keeps being handed out long after its names passed what a few lives use.
TEST_F(WglReuseTest, EveryLifeOfAContextStartsEmptyHoweverFarItsNamesHaveGone)
{
    // Each of the 100 loop passes creates, fills and deletes one context on the same DC.
    ReuseContexts(true);
    HDC dc = FormattedWindow(8, 8);
    constexpr int kLives = 100;
    GLuint lastFont = 0, lastTexture = 0;
    for (int life = 0; life < kLives; ++life) {
        HGLRC rc = wglCreateContext(dc);
        ASSERT_TRUE(wglMakeCurrent(dc, rc));
        const GLuint first = FirstListName();
        // The names a life can hand out must start past the previous life's font.
        EXPECT_GT(first, lastFont) << "life " << life;
        // The first life has nothing earlier to check.
        if (lastFont) {
            EXPECT_FALSE(glIsList(lastFont)) << "life " << life;
            EXPECT_FALSE(glIsList(lastFont + 255)) << "life " << life;
            EXPECT_FALSE(glIsTexture(lastTexture)) << "life " << life;
        }
        lastFont = glGenLists(256);
        EXPECT_GE(lastFont, first);
        for (GLuint i = 0; i < 256; ++i) {
            glNewList(lastFont + i, GL_COMPILE);
            glEndList();
        }
        glGenTextures(1, &lastTexture);
        glBindTexture(GL_TEXTURE_2D, lastTexture);
        // The context is released from being current before it is deleted.
        ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
        ASSERT_TRUE(wglDeleteContext(rc));
    }
    // About 256 list names are used per life, so 100 lives take the names past 16384.
    EXPECT_GT(lastFont, 16384u);
    // Only the first create makes a new context, and each of the other 99 reuses it, while
    // createContext counts all 100 calls.
    EXPECT_EQ(Stats().reusedContexts, kLives - 1);
    EXPECT_EQ(Stats().createContext, kLives);
}

}  // namespace
