#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "platform/wgl/State.h"

namespace quor::wgl {
using namespace detail;

namespace {

PIXELFORMATDESCRIPTOR Format(DWORD flags, BYTE color, BYTE depth, BYTE stencil)
{
    PIXELFORMATDESCRIPTOR p{};
    p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    p.nVersion = 1;
    p.dwFlags = flags;
    p.iPixelType = PFD_TYPE_RGBA;
    p.cColorBits = color;
    p.cDepthBits = depth;
    p.cStencilBits = stencil;
    switch (color) {
    case 32:
        p.cRedBits = p.cGreenBits = p.cBlueBits = p.cAlphaBits = 8;
        p.cRedShift = 16, p.cGreenShift = 8, p.cBlueShift = 0, p.cAlphaShift = 24;
        break;
    case 24:
        p.cRedBits = p.cGreenBits = p.cBlueBits = 8;
        p.cRedShift = 16, p.cGreenShift = 8, p.cBlueShift = 0;
        break;
    case 16:
        p.cRedBits = p.cGreenBits = p.cBlueBits = 5;
        p.cRedShift = 10, p.cGreenShift = 5, p.cBlueShift = 0;
        break;
    case 8:  // 3-3-2 through a logical palette
        p.cRedBits = 3, p.cGreenBits = 3, p.cBlueBits = 2;
        p.cRedShift = 0, p.cGreenShift = 3, p.cBlueShift = 6;
        p.dwFlags |= PFD_NEED_PALETTE;
        break;
    }
    return p;
}

constexpr DWORD kWin = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
constexpr DWORD kBmp = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;

const std::vector<PIXELFORMATDESCRIPTOR>& Formats()
{
    static const std::vector<PIXELFORMATDESCRIPTOR> f = {
        Format(kWin, 32, 24, 8),  // 1
        Format(kWin, 32, 16, 0),  // 2
        Format(kWin, 24, 24, 8),  // 3
        Format(kWin, 8, 16, 0),   // 4
        Format(kBmp, 32, 24, 8),  // 5
        Format(kBmp, 24, 24, 8),  // 6
        Format(kBmp, 24, 16, 0),  // 7
        Format(kBmp, 16, 16, 0),  // 8
        Format(kBmp, 8, 16, 0),   // 9
    };
    return f;
}

const PIXELFORMATDESCRIPTOR* FormatAt(int i)
{
    const auto& f = Formats();
    return i >= 1 && i <= static_cast<int>(f.size()) ? &f[i - 1] : nullptr;
}

// Whether this process's GL calls reach OSMesa. With libGL or libOpenGL ahead of it in the
// link they go to a library that has no context: glGetString answers null and every draw is
// silently lost. Asked once, on a scratch context, and the caller's binding is given back.
bool GlReachesOSMesa()
{
    static const bool reaches = [] {
        const OSMesaContext caller = OSMesaGetCurrentContext();
        GLint width = 0, height = 0, format = 0;
        void* buffer = nullptr;
        if (caller)
            OSMesaGetColorBuffer(caller, &width, &height, &format, &buffer);
        const OSMesaContext probe = OSMesaCreateContextExt(OSMESA_BGRA, 0, 0, 0, nullptr);
        std::uint32_t pixel = 0;
        const bool answered = probe && OSMesaMakeCurrent(probe, &pixel, GL_UNSIGNED_BYTE, 1, 1) &&
                              glGetString(GL_RENDERER) != nullptr;
        if (caller && buffer)
            OSMesaMakeCurrent(caller, buffer, GL_UNSIGNED_BYTE, width, height);
        else
            OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        if (probe)
            OSMesaDestroyContext(probe);
        return answered || !probe;
    }();
    return reaches;
}

thread_local GlContext* current = nullptr;
thread_local DeviceContext* currentDc = nullptr;

bool Bind(GlContext* c, Surface* s)
{
    if (s->width <= 0 || s->height <= 0)
        return false;
    if (!OSMesaMakeCurrent(static_cast<OSMesaContext>(c->mesa), s->gl.data(), GL_UNSIGNED_BYTE,
                           s->width, s->height))
        return false;
    OSMesaPixelStore(OSMESA_Y_UP, 1);
    if (c->sizeFromFirstBind) {
        glViewport(0, 0, s->width, s->height);
        glScissor(0, 0, s->width, s->height);
        c->sizeFromFirstBind = false;
    }
    c->bound = s;
    return true;
}

// --- contexts kept for reuse ---------------------------------------------------------------
// What a software context answered when it was new (for its buffers), and where the names of
// its current life start: below them, every name went with an earlier life.
struct Origin {
    int depthBits = 0, stencilBits = 0;
    GLint drawBuffer = GL_FRONT, readBuffer = GL_FRONT;
    GLuint firstList = 1, firstTexture = 1;
};
// A software context let go, put back to a new one's state, waiting for the next
// wglCreateContext of its depth and stencil sizes.
struct Kept {
    OSMesaContext mesa = nullptr;  // owned: the list of kept contexts is its only holder
    Origin origin;                 // its next life's names start at origin's first names
};

bool reuse = false;
std::vector<Kept>& KeptContexts()
{
    static std::vector<Kept> kept;
    return kept;
}
// Keyed by the live context (a key never read through: DestroyContext drops its entry).
std::unordered_map<GlContext*, Origin>& Origins()
{
    static std::unordered_map<GlContext*, Origin> origins;
    return origins;
}
constexpr std::size_t kKeptAtMost = 16;
// Names a kept context gives out start above those it gave before (the library's name counter
// does not go back), so a life's names are freed and counted from where that life began; past
// this the context is let go for good, long before the names could wrap.
constexpr GLuint kNamesAtMost = 1u << 30;

// Runs `work` with `mesa` current on a scratch pixel, then gives the caller's binding back.
template <class F>
bool OnScratch(OSMesaContext mesa, F&& work)
{
    const OSMesaContext caller = OSMesaGetCurrentContext();
    GLint width = 0, height = 0, format = 0;
    void* buffer = nullptr;
    if (caller)
        OSMesaGetColorBuffer(caller, &width, &height, &format, &buffer);
    static std::uint32_t pixel = 0;
    bool done = false;
    if (OSMesaMakeCurrent(mesa, &pixel, GL_UNSIGNED_BYTE, 1, 1)) {
        done = work();
        glFinish();
    }
    if (caller && buffer)
        OSMesaMakeCurrent(caller, buffer, GL_UNSIGNED_BYTE, width, height);
    else
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    return done;
}

void SetLight(GLenum light, bool first)
{
    const GLfloat black[] = {0, 0, 0, 1}, white[] = {1, 1, 1, 1};
    const GLfloat position[] = {0, 0, 1, 0}, direction[] = {0, 0, -1};
    glLightfv(light, GL_AMBIENT, black);
    glLightfv(light, GL_DIFFUSE, first ? white : black);
    glLightfv(light, GL_SPECULAR, first ? white : black);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    glLightf(light, GL_SPOT_EXPONENT, 0);
    glLightf(light, GL_SPOT_CUTOFF, 180);
    glLightf(light, GL_CONSTANT_ATTENUATION, 1);
    glLightf(light, GL_LINEAR_ATTENUATION, 0);
    glLightf(light, GL_QUADRATIC_ATTENUATION, 0);
}

// Puts the current context back to a new context's state, and moves `origin`'s first names past
// the life that ends. False when its names have grown past kNamesAtMost (the context is then
// let go for good).
bool PutBack(Origin& origin)
{
    // Out of selection or feedback first: leaving selection empties the name stack.
    glRenderMode(GL_RENDER);
    glSelectBuffer(0, nullptr);
    glFeedbackBuffer(0, GL_2D, nullptr);
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    while (depth-- > 0)
        glPopAttrib();
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    while (depth-- > 0)
        glPopClientAttrib();

    // Every display list and texture this life made: from its first names up to the next free
    // ones (taken here and deleted with the rest).
    const GLuint lists = glGenLists(1);
    if (lists >= origin.firstList)
        glDeleteLists(origin.firstList, static_cast<GLsizei>(lists - origin.firstList + 1));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture >= origin.firstTexture) {
        std::vector<GLuint> textures(texture - origin.firstTexture + 1);
        std::iota(textures.begin(), textures.end(), origin.firstTexture);
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
    if (!lists || lists > kNamesAtMost || texture > kNamesAtMost)
        return false;
    origin.firstList = lists;
    origin.firstTexture = texture;

    // The identity first: planes and positions below are taken through the modelview matrix.
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glGetIntegerv(mode == GL_MODELVIEW ? GL_MODELVIEW_STACK_DEPTH : GL_PROJECTION_STACK_DEPTH, &depth);
        while (depth-- > 1)
            glPopMatrix();
        glLoadIdentity();
    }
    GLint units = 1, coordUnits = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coordUnits);
    units = std::max(units, coordUnits);
    const GLfloat zero4[] = {0, 0, 0, 0};
    for (GLint u = units - 1; u >= 0; --u) {
        glActiveTexture(GL_TEXTURE0 + u);
        glClientActiveTexture(GL_TEXTURE0 + u);
        glMatrixMode(GL_TEXTURE);
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
        while (depth-- > 1)
            glPopMatrix();
        glLoadIdentity();
        for (GLenum cap : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S,
                           GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
            glDisable(cap);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero4);
        const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
        for (int i = 0; i < 4; ++i) {
            glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(coords[i], GL_OBJECT_PLANE, planes[i]);
            glTexGenfv(coords[i], GL_EYE_PLANE, planes[i]);  // under the identity
        }
        glMultiTexCoord4f(GL_TEXTURE0 + u, 0, 0, 0, 1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
        // The unit's own textures were deleted above, which bound the defaults (name 0).
        for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D}) {
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
            glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, zero4);
            glTexParameterf(target, GL_TEXTURE_PRIORITY, 1);
        }
    }

    glMatrixMode(GL_MODELVIEW);

    // Switches, each to its initial value (dithering alone starts on).
    for (GLenum cap : {GL_ALPHA_TEST, GL_AUTO_NORMAL, GL_BLEND, GL_COLOR_LOGIC_OP, GL_INDEX_LOGIC_OP,
                       GL_COLOR_MATERIAL, GL_CULL_FACE, GL_DEPTH_TEST, GL_FOG, GL_LIGHTING, GL_LINE_SMOOTH,
                       GL_LINE_STIPPLE, GL_NORMALIZE, GL_RESCALE_NORMAL, GL_POINT_SMOOTH, GL_POLYGON_OFFSET_FILL,
                       GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE,
                       GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_MAP1_COLOR_4, GL_MAP1_INDEX, GL_MAP1_NORMAL,
                       GL_MAP1_TEXTURE_COORD_1, GL_MAP1_TEXTURE_COORD_2, GL_MAP1_TEXTURE_COORD_3,
                       GL_MAP1_TEXTURE_COORD_4, GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_4, GL_MAP2_COLOR_4, GL_MAP2_INDEX,
                       GL_MAP2_NORMAL, GL_MAP2_TEXTURE_COORD_1, GL_MAP2_TEXTURE_COORD_2, GL_MAP2_TEXTURE_COORD_3,
                       GL_MAP2_TEXTURE_COORD_4, GL_MAP2_VERTEX_3, GL_MAP2_VERTEX_4})
        glDisable(cap);
    glEnable(GL_DITHER);
    for (int i = 0; i < 6; ++i) {
        const GLdouble none[] = {0, 0, 0, 0};
        glDisable(GL_CLIP_PLANE0 + i);
        glClipPlane(GL_CLIP_PLANE0 + i, none);
    }
    for (int i = 0; i < 8; ++i) {
        glDisable(GL_LIGHT0 + i);
        SetLight(GL_LIGHT0 + i, i == 0);
    }

    // Lighting and materials.
    const GLfloat dim[] = {0.2f, 0.2f, 0.2f, 1}, pale[] = {0.8f, 0.8f, 0.8f, 1}, black[] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, dim);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, dim);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, pale);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    const GLfloat indexes[] = {0, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, indexes);
    glShadeModel(GL_SMOOTH);

    // Fog.
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 1);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1);
    glFogf(GL_FOG_INDEX, 0);
    glFogfv(GL_FOG_COLOR, zero4);

    // Pixels (first: the stipple below is read through the unpacking state).
    for (GLenum store : {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                         GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES,
                         GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                         GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES})
        glPixelStorei(store, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE})
        glPixelTransferf(scale, 1);
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS})
        glPixelTransferf(bias, 0);
    const GLfloat nothing[] = {0};
    for (GLenum map : {GL_PIXEL_MAP_I_TO_I, GL_PIXEL_MAP_S_TO_S, GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G,
                       GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A, GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G,
                       GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A})
        glPixelMapfv(map, 1, nothing);
    glPixelZoom(1, 1);
    glMapGrid1f(1, 0, 1);
    glMapGrid2f(1, 0, 1, 1, 0, 1);

    // Rasterising and fragments.
    glDepthRange(0, 1);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClearStencil(0);
    glClearAccum(0, 0, 0, 0);
    glClearIndex(0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glIndexMask(~0u);
    glAlphaFunc(GL_ALWAYS, 0);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0, 0, 0, 0);
    glLogicOp(GL_COPY);
    glDepthFunc(GL_LESS);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPolygonOffset(0, 0);
    GLubyte stipple[128];
    std::fill(std::begin(stipple), std::end(stipple), GLubyte(0xFF));
    glPolygonStipple(stipple);
    glLineWidth(1);
    glLineStipple(1, 0xFFFF);
    glPointSize(1);
    for (GLenum hint : {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT,
                        GL_POLYGON_SMOOTH_HINT, GL_FOG_HINT})
        glHint(hint, GL_DONT_CARE);
    glDrawBuffer(static_cast<GLenum>(origin.drawBuffer));
    glReadBuffer(static_cast<GLenum>(origin.readBuffer));

    // Client arrays.
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY})
        glDisableClientState(array);
    glVertexPointer(4, GL_FLOAT, 0, nullptr);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    glIndexPointer(GL_FLOAT, 0, nullptr);
    glEdgeFlagPointer(0, nullptr);

    // Current values, then the raster position made from them at window (0, 0, 0).
    glListBase(0);
    glColor4f(1, 1, 1, 1);
    glIndexf(1);
    glNormal3f(0, 0, 1);
    glEdgeFlag(GL_TRUE);
    glWindowPos2f(0, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

}  // namespace

void ReuseContexts(bool on) { reuse = on; }

unsigned int FirstListName()
{
    const auto origin = current ? Origins().find(current) : Origins().end();
    return origin != Origins().end() ? origin->second.firstList : 1;
}

namespace detail {

GlContext*& Current() { return current; }
DeviceContext*& CurrentDC() { return currentDc; }

void Rebind(Surface* s)
{
    if (current && current->bound == s && !Bind(current, s))
        wglMakeCurrent(nullptr, nullptr);
}

void Unbind(Surface* s)
{
    if (current && current->bound == s)
        wglMakeCurrent(nullptr, nullptr);
}

void ColourCleared()
{
    // On a window the clear meets the back buffer and the overlay stays on the front one. On
    // a memory bitmap OpenGL and GDI share one set of pixels, so the clear wipes GDI's drawing
    // wherever it writes colour.
    GlContext* c = current;
    DeviceContext* dc = currentDc;
    if (!c || !c->bound || !dc || dc->kind != DcKind::Memory || dc->GetSurface() != c->bound)
        return;
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    GLboolean writes[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, writes);
    if (mode != GL_RENDER || (!writes[0] && !writes[1] && !writes[2]))
        return;
    Surface& s = *c->bound;
    int x0 = 0, y0 = 0, x1 = s.width, y1 = s.height;
    if (glIsEnabled(GL_SCISSOR_TEST)) {
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        x0 = std::max(x0, box[0]);
        y0 = std::max(y0, box[1]);
        x1 = std::min(x1, box[0] + box[2]);
        y1 = std::min(y1, box[1] + box[3]);
    }
    // Overlay rows run bottom-up, as GL's do.
    for (int y = y0; y < y1; ++y)
        std::fill_n(s.overlay.begin() + size_t(y) * s.width + x0, std::max(0, x1 - x0), 0u);
    if (x0 == 0 && y0 == 0 && x1 == s.width && y1 == s.height)
        s.overlayDirty = false;
}

void DestroyContext(GlContext* c)
{
    if (c == current)
        wglMakeCurrent(nullptr, nullptr);
    const auto origin = Origins().find(c);
    auto* mesa = static_cast<OSMesaContext>(c->mesa);
    if (reuse && origin != Origins().end() && KeptContexts().size() < kKeptAtMost &&
        OnScratch(mesa, [&] { return PutBack(origin->second); })) {
        KeptContexts().push_back(Kept{mesa, origin->second});
    } else {
        OSMesaDestroyContext(mesa);
    }
    if (origin != Origins().end())
        Origins().erase(origin);
    delete c;
}

}  // namespace detail

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd)
{
    if (!LiveDC(dc) || !pfd || S().faults.failChoosePixelFormat)
        return 0;
    Log(dc, "ChoosePixelFormat");
    const DWORD wanted = pfd->dwFlags & (PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI |
                                         PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
    int best = 0;
    int bestScore = 0;
    const auto& f = Formats();
    for (int i = 0; i < static_cast<int>(f.size()); ++i) {
        const PIXELFORMATDESCRIPTOR& p = f[i];
        if ((p.dwFlags & wanted) != wanted || p.iPixelType != pfd->iPixelType)
            continue;
        // Exact colour depth first, then enough depth bits, then the closest depth bits.
        int score = 1000 - std::abs(int(p.cColorBits) - int(pfd->cColorBits)) * 10;
        if (p.cDepthBits >= pfd->cDepthBits)
            score += 100;
        score -= std::abs(int(p.cDepthBits) - int(pfd->cDepthBits));
        if (!best || score > bestScore) {
            best = i + 1;
            bestScore = score;
        }
    }
    return best;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*)
{
    ++S().counters.setPixelFormat;
    const PIXELFORMATDESCRIPTOR* p = FormatAt(format);
    Surface* s = LiveDC(dc) ? dc->GetSurface() : nullptr;
    if (!s || !p) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    Log(dc, "SetPixelFormat(" + std::to_string(format) + ")");
    bool fits = dc->kind == DcKind::Window ? (p->dwFlags & PFD_DRAW_TO_WINDOW) != 0
                                           : (p->dwFlags & PFD_DRAW_TO_BITMAP) != 0 &&
                                                 p->cColorBits == dc->bitmap->header.biBitCount;
    // A drawable keeps the first format it was given.
    if (s->pixelFormat && s->pixelFormat != format)
        fits = false;
    if (!fits || S().faults.refuseAllFormats || S().faults.refuseFormats.count(format)) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    s->pixelFormat = format;
    return TRUE;
}

int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* pfd)
{
    if (!LiveDC(dc))
        return 0;
    const int count = static_cast<int>(Formats().size());
    if (!pfd)
        return count;
    const PIXELFORMATDESCRIPTOR* p = FormatAt(format);
    if (!p || bytes < sizeof(PIXELFORMATDESCRIPTOR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *pfd = *p;
    return count;
}

int GetPixelFormat(HDC dc)
{
    Surface* s = LiveDC(dc) ? dc->GetSurface() : nullptr;
    return s ? s->pixelFormat : 0;
}

HGLRC wglCreateContext(HDC dc)
{
    ++S().counters.createContext;
    Surface* s = LiveDC(dc) ? dc->GetSurface() : nullptr;
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const PIXELFORMATDESCRIPTOR* p = FormatAt(s->pixelFormat);
    if (!p || S().faults.failCreateContext) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    if (!GlReachesOSMesa()) {
        std::fprintf(stderr, "wgl: wglCreateContext: OpenGL calls do not reach OSMesa (glGetString gives no "
                             "renderer): libGL or libOpenGL is linked ahead of libOSMesa; link OSMesa and GLU only\n");
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    Origin origin{p->cDepthBits, p->cStencilBits};
    OSMesaContext m = nullptr;
    bool reused = false;
    auto& kept = KeptContexts();
    // The last one kept first: the driver keeps the shaders it compiled for a context, so the
    // contexts used most have compiled most of what the next program asks for.
    const auto same = std::find_if(kept.rbegin(), kept.rend(), [&](const Kept& k) {
        return k.origin.depthBits == p->cDepthBits && k.origin.stencilBits == p->cStencilBits;
    });
    if (same != kept.rend()) {
        m = same->mesa;
        origin = same->origin;
        kept.erase(std::next(same).base());
        reused = true;
        ++S().counters.reusedContexts;
    } else {
        m = OSMesaCreateContextExt(OSMESA_BGRA, p->cDepthBits, p->cStencilBits, 0, nullptr);
        if (m && reuse)
            OnScratch(m, [&] {
                glGetIntegerv(GL_DRAW_BUFFER, &origin.drawBuffer);
                glGetIntegerv(GL_READ_BUFFER, &origin.readBuffer);
                return true;
            });
    }
    if (!m) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* c = new GlContext;
    c->mesa = m;
    // A context bound to the scratch pixel above has had its first binding already.
    c->sizeFromFirstBind = reused || reuse;
    if (reuse || reused)
        Origins()[c] = origin;
    c->pixelFormat = s->pixelFormat;
    c->dc = dc;
    S().contexts.insert(c);
    Log(dc, "wglCreateContext");
    return c;
}

BOOL wglMakeCurrent(HDC dc, HGLRC rc)
{
    ++S().counters.makeCurrent;
    if (!rc) {
        if (current) {
            glFlush();
            OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
            current->bound = nullptr;
        }
        current = nullptr;
        currentDc = nullptr;
        return TRUE;
    }
    if (!S().contexts.count(rc) || !LiveDC(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Surface* s = dc->GetSurface();
    if (!s || s->pixelFormat != rc->pixelFormat) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    if (current && current != rc)
        glFlush();
    if (!Bind(rc, s)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (current && current != rc)
        current->bound = nullptr;
    current = rc;
    currentDc = dc;
    return TRUE;
}

HGLRC wglGetCurrentContext() { return current; }
HDC wglGetCurrentDC() { return currentDc; }

BOOL wglDeleteContext(HGLRC rc)
{
    if (!rc || !S().contexts.count(rc)) {
        ++S().counters.badRelease;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ++S().counters.deleteContext;
    S().contexts.erase(rc);
    DestroyContext(rc);
    return TRUE;
}

BOOL SwapBuffers(HDC dc)
{
    Surface* s = LiveDC(dc) ? dc->GetSurface() : nullptr;
    if (!s)
        return FALSE;
    ++S().counters.swapBuffers;
    Log(dc, "SwapBuffers");
    if (current && current->bound == s)
        glFlush();
    s->front = s->gl;
    // The swap repaints the whole client area: GDI drawing made before it is gone.
    std::fill(s->overlay.begin(), s->overlay.end(), 0u);
    s->overlayDirty = false;
    ++s->swaps;
    return TRUE;
}

}  // namespace quor::wgl

// Every glClear of the code linked with the window system comes here first (the link wraps
// the symbol), so that a colour clear of a memory bitmap also takes GDI's drawing off it.
extern "C" void __real_glClear(GLbitfield mask);
extern "C" void __wrap_glClear(GLbitfield mask)
{
    __real_glClear(mask);
    if (mask & GL_COLOR_BUFFER_BIT)
        quor::wgl::detail::ColourCleared();
}
