#include "scene/view/KytOgl.h"

#include "scene/annotation/AuxDimension.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include "scene/annotation/AuxAxis.h"
#include "scene/view/KytLinkContents.h"
#include "scene/view/KytLiveSet.h"
#include "scene/view/KytSelectGl.h"

float KytOgl::fOutLineWidth = 1.0f;
bool KytOgl::bLineAntiAlias = true;
float KytOgl::aMatrix[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f};
bool KytOgl::bEnableCullFaceWhenClipping = true;
bool KytOgl::bAllwaysBackFaceDraw = false;
HGLRC KytOgl::m_hOrgRC = nullptr;
HWND KytOgl::hWndNow = nullptr;

namespace {
constexpr const char* kGlError = "OpenGL Error";

// The GL context whose display lists each record SetFont handed out names, while the record
// lives: keyed by the context, not by the object that asked, since copies of a context object
// share its context and a context object made again has a new one. Null once that context was
// deleted (the lists went with it). Never destroyed: a record may outlive the library's statics.
std::mutex& MakersLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}
std::unordered_map<const KytFont*, HGLRC>& Makers()
{
    static auto* makers = new std::unordered_map<const KytFont*, HGLRC>();
    return *makers;
}

// Records made in a context being deleted are no context's now: a context made later at the
// same handle must not take them.
void ContextGone(HGLRC rc)
{
    std::lock_guard<std::mutex> hold(MakersLock());
    for (auto& made : Makers())
        if (made.second == rc)
            made.second = nullptr;
}

// Notes `to` as made where `from` was (or as nobody's when `from` was not made by SetFont).
void NoteAsMadeLike(const KytFont* to, const KytFont* from)
{
    std::lock_guard<std::mutex> hold(MakersLock());
    const auto made = Makers().find(from);
    if (made != Makers().end())
        Makers()[to] = made->second;
    else
        Makers().erase(to);
}
}

KytFont::KytFont(const KytFont& o) : listBase(o.listBase), reserved(o.reserved) { NoteAsMadeLike(this, &o); }

KytFont& KytFont::operator=(const KytFont& o)
{
    if (this != &o) {
        listBase = o.listBase;
        reserved = o.reserved;
        NoteAsMadeLike(this, &o);
    }
    return *this;
}

KytFont::~KytFont()
{
    std::lock_guard<std::mutex> hold(MakersLock());
    Makers().erase(this);
}

void KytFont::DeleteLists()
{
    if (listBase) {
        glDeleteLists(listBase, 256);
        listBase = 0;
    }
}

KytOgl::KytOgl() : m_bDrawBackFace(bAllwaysBackFaceDraw ? 1 : 0) { KytLiveSet<KytOgl>::Add(this); }

KytOgl::KytOgl(HWND wnd, unsigned char colorBits, unsigned char depthBits)
    : m_hWnd(wnd), m_nColorBits(colorBits), m_nDepthBits(depthBits),
      m_bDrawBackFace(bAllwaysBackFaceDraw ? 1 : 0)
{
    KytLiveSet<KytOgl>::Add(this);
    m_hDC = GetDC(wnd);
    m_bOwnDC = true;
}

KytOgl::KytOgl(HWND wnd, HDC dc, unsigned char colorBits, unsigned char depthBits)
    : m_hWnd(wnd), m_nColorBits(colorBits), m_nDepthBits(depthBits), m_hDC(dc),
      m_bDrawBackFace(bAllwaysBackFaceDraw ? 1 : 0)
{
    KytLiveSet<KytOgl>::Add(this);
}

KytOgl::KytOgl(const KytOgl& o)
{
    KytLiveSet<KytOgl>::Add(this);
    CopyFrom(o);
}

KytOgl& KytOgl::operator=(const KytOgl& o)
{
    if (this == &o)
        return *this;
    // Taking the handles it holds already (from a copy of itself, or from the original it is
    // a copy of), the object keeps what it made, and its font: dropped, they would be nobody's.
    if (m_hRC == o.m_hRC && m_hDC == o.m_hDC) {
        const bool ownRC = m_bOwnRC, ownDC = m_bOwnDC;
        KytFont* font = m_pFont;
        CopyFrom(o);
        m_bOwnRC = ownRC;
        m_bOwnDC = ownDC;
        m_pFont = font;
        return *this;
    }
    // Otherwise what this object made is its own to free (its copies let go of it), and the
    // copied handles stay the original's.
    DeleteContext();
    delete m_pFont;
    CopyFrom(o);
    return *this;
}

void KytOgl::CopyFrom(const KytOgl& o)
{
    m_hRC = o.m_hRC;
    m_hWnd = o.m_hWnd;
    m_nColorBits = o.m_nColorBits;
    m_nDepthBits = o.m_nDepthBits;
    m_nWidth = o.m_nWidth;
    m_nHeight = o.m_nHeight;
    m_nReserved = o.m_nReserved;
    m_hDC = o.m_hDC;
    m_hPalette = o.m_hPalette;
    m_bDrawBackFace = o.m_bDrawBackFace;
    // The font record belongs to the context that made it; a copy makes its own on demand.
    m_pFont = nullptr;
    m_bNoFont = o.m_bNoFont;
    // The handles stay the original's to free.
    m_bOwnDC = false;
    m_bOwnRC = false;
}

KytOgl::~KytOgl()
{
    KytLiveSet<KytOgl>::Remove(this);
    // An axis glyph made on this context object borrows its font at each draw: it lets go.
    // So does a contents bound to it by its scene's Create (a host's own contents too).
    KytLiveSet<KytContents>::ForEach([this](KytContents* contents) {
        if (auto* axis = dynamic_cast<AuxAxis*>(contents); axis && axis->Ogl == this)
            axis->Ogl = nullptr;
        else if (auto* link = dynamic_cast<KytLinkContents*>(contents); link && link->pOgl == this)
            link->pOgl = nullptr;
    });
    // A context object that goes frees the GL context and device context it made, whoever
    // deletes it (a view deletes its own after freeing them; a host's goes the same way).
    if ((m_hRC && m_bOwnRC) || (m_hDC && m_bOwnDC))
        KytOgl::DeleteContext();
    delete m_pFont;
}

bool KytOgl::Fail(const char* text) const
{
    MessageBoxA(m_hWnd, text, kGlError, MB_ICONERROR);
    return false;
}

bool KytOgl::Create(int width, int height)
{
    if (m_hRC)
        DeleteContext();
    AcquireDC();
    m_nColorBits = static_cast<unsigned char>(GetDeviceCaps(m_hDC, BITSPIXEL));
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = 40;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = m_nColorBits;
    pfd.cDepthBits = m_nDepthBits;
    const int format = ChoosePixelFormat(m_hDC, &pfd);
    if (format == 0)
        return Fail("ChoosePixelFormat failed.");
    if (!SetPixelFormat(m_hDC, format, &pfd))
        return Fail("SetPixelFormat failed.");
    DescribePixelFormat(m_hDC, format, sizeof(pfd), &pfd);
    if ((pfd.dwFlags & PFD_NEED_PALETTE) && !SetupLogicalPalette(pfd))
        return Fail("SetPixelFormat failed.");
    m_hRC = wglCreateContext(m_hDC);
    if (!m_hRC)
        return Fail("CreateContext failed.");
    m_bOwnRC = true;
    if (!m_hOrgRC)
        m_hOrgRC = m_hRC;
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

void KytOgl::AcquireDC()
{
    // Tearing a context down releases a device context that GetDC gave us: a later Create
    // fetches a fresh one from the window. A caller's device context is never released.
    if (!m_hDC && m_bOwnDC)
        m_hDC = GetDC(m_hWnd);
}

void KytOgl::FreeContext()
{
    if (wglGetCurrentContext()) {
        wglMakeCurrent(nullptr, nullptr);
        hWndNow = nullptr;
    }
    if (m_hPalette && m_bOwnRC) {
        // A palette still selected into the DC cannot be deleted: put the default one back.
        quor::wgl::SelectPalette(m_hDC, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        DeleteObject(m_hPalette);
    }
    if (m_hRC && m_bOwnRC) {
        wglDeleteContext(m_hRC);
        ContextGone(m_hRC);
        // Copies looking through this context let go of it (and of its palette): the window
        // system may hand the same handle to the next context made.
        const HGLRC gone = m_hRC;
        KytLiveSet<KytOgl>::ForEach([this, gone](KytOgl* other) {
            if (other != this && other->m_hRC == gone && !other->m_bOwnRC) {
                other->m_hRC = nullptr;
                other->m_hPalette = nullptr;
                other->ForgetFont();
            }
        });
    }
    m_hPalette = nullptr;
    m_hRC = nullptr;
    m_bOwnRC = false;
    ForgetFont();
    hWndNow = nullptr;
}

void KytOgl::DeleteContext()
{
    FreeContext();
    // Only a device context that GetDC gave us is ours to release; the caller's stays.
    if (m_hDC && m_bOwnDC) {
        ReleaseDC(m_hWnd, m_hDC);
        // Copies drawing on it let go of it as well.
        const HDC gone = m_hDC;
        KytLiveSet<KytOgl>::ForEach([this, gone](KytOgl* other) {
            if (other != this && other->m_hDC == gone && !other->m_bOwnDC)
                other->m_hDC = nullptr;
        });
        m_hDC = nullptr;
    }
}

void KytOgl::SwapBuffers()
{
    // The frame finished is this context's: a view whose context is gone swaps nothing, and
    // one that another view's draw left behind is made current first.
    if (!MakeCurrent())
        return;
    glFinish();
    quor::wgl::SwapBuffers(m_hDC);
}

void KytOgl::Flush() const { glFlush(); }

bool KytOgl::MakeCurrent()
{
    // The window alone does not say which context is current: two contexts may share one
    // window (a copy given to another view makes its own on the same device context).
    if (m_hRC && m_hWnd == hWndNow && IsCurrent())
        return true;
    if (m_hRC && wglMakeCurrent(m_hDC, m_hRC)) {
        hWndNow = m_hWnd;
        return true;
    }
    std::fprintf(stderr, "OpenGL context of window %p is not current: %s\n",
                 static_cast<void*>(m_hWnd), m_hRC ? "it cannot be made current" : "it was deleted");
    return false;
}

bool KytOgl::IsCurrent() const { return m_hRC && wglGetCurrentContext() == m_hRC; }

bool KytOgl::MakeCurrentFource()
{
    // Without a context the call leaves none current, so nothing reaches another view's.
    const bool made = wglMakeCurrent(m_hDC, m_hRC) && m_hRC;
    hWndNow = m_hWnd;
    if (!made)
        std::fprintf(stderr, "OpenGL context of window %p is not current: %s\n",
                     static_cast<void*>(m_hWnd), m_hRC ? "it cannot be made current" : "it was deleted");
    return made;
}

void KytOgl::ResetHwnd() { hWndNow = nullptr; }

void KytOgl::Clear() const { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void KytOgl::Initial(float back[3])
{
    glClearDepth(1.0);
    glDrawBuffer(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    glDepthRange(0.0, 1.0);
    glClearColor(back[0], back[1], back[2], 1.0f);
    glDisable(GL_COLOR_MATERIAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, m_bDrawBackFace);
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    if (m_bDrawBackFace) {
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(modes[1]));
    } else {
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT, static_cast<GLenum>(modes[1]));
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void KytOgl::SetBackFaceMode(bool drawBack, int clipCount)
{
    // The mode is this context's: without it current nothing is switched.
    if ((drawBack ? 1 : 0) == m_bDrawBackFace || !MakeCurrent())
        return;
    if (drawBack) {
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        glDisable(GL_CULL_FACE);
        m_bDrawBackFace = 1;
        return;
    }
    // Cut-open parts keep showing their inside.
    if (clipCount > 0 && bEnableCullFaceWhenClipping)
        return;
    if (bAllwaysBackFaceDraw)
        return;
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    m_bDrawBackFace = 0;
}

void KytOgl::MakePickMatrix(int x, int y, unsigned int buffer[], double w, double h, int size)
{
    glSelectBuffer(size, buffer);
    glRenderMode(GL_SELECT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glLoadIdentity();
    // In doubles: the point may be anywhere an int reaches, far outside the window.
    gluPickMatrix(x, vp[3] - static_cast<double>(y), w, h, vp);
}

int KytOgl::GetInformation(unsigned long& flags) const
{
    flags = 0;
    const int format = GetPixelFormat(m_hDC);
    if (format == 0)
        return 0;
    PIXELFORMATDESCRIPTOR pfd{};
    if (!DescribePixelFormat(m_hDC, format, sizeof(pfd), &pfd))
        return 0;
    flags = pfd.dwFlags;
    return 1;
}

bool KytOgl::SetupLogicalPalette(PIXELFORMATDESCRIPTOR& pfd)
{
    if (pfd.cColorBits == 0 || pfd.cColorBits > 16)
        return false;
    const int n = 1 << pfd.cColorBits;
    const size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(n);
    auto* lp = static_cast<LOGPALETTE*>(std::calloc(1, bytes));
    if (!lp)
        return false;
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(n);
    const auto scale = [](int i, int shift, int bits) {
        const int max = (1 << bits) - 1;
        return max ? static_cast<BYTE>(((i >> shift) & max) * 255 / max) : BYTE(0);
    };
    PALETTEENTRY* e = lp->palPalEntry;
    for (int i = 0; i < n; ++i) {
        e[i].peRed = scale(i, pfd.cRedShift, pfd.cRedBits);
        e[i].peGreen = scale(i, pfd.cGreenShift, pfd.cGreenBits);
        e[i].peBlue = scale(i, pfd.cBlueShift, pfd.cBlueBits);
        e[i].peFlags = 0;
    }
    m_hPalette = CreatePalette(lp);
    std::free(lp);
    if (!m_hPalette)
        return false;
    UnrealizeObject(m_hPalette);
    quor::wgl::SelectPalette(m_hDC, m_hPalette, FALSE);
    RealizePalette(m_hDC);
    return true;
}

void KytOgl::SelectPalette() const
{
    if (!m_hPalette)
        return;
    UnrealizeObject(m_hPalette);
    quor::wgl::SelectPalette(m_hDC, m_hPalette, FALSE);
    RealizePalette(m_hDC);
}

KytFont* KytOgl::SetFont(char* face, int points)
{
    if (m_bNoFont)
        return nullptr;
    auto* font = new KytFont;
    // Lists made without this context current would go into another one: none are made, and
    // the font fails as one without a device context does.
    const bool current = MakeCurrent();
    if (m_hDC && current) {
        font->DeleteLists();
        font->listBase = glGenLists(256);
        HFONT newFont = nullptr;
        HGDIOBJ oldFont = nullptr;
        if (face) {
            LOGFONTA lf{};
            lf.lfHeight = MulDiv(points, -GetDeviceCaps(m_hDC, LOGPIXELSY), 72);
            lf.lfWeight = 900;
            lf.lfUnderline = 1;
            lf.lfPitchAndFamily = VARIABLE_PITCH;
            std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
            newFont = CreateFontIndirectA(&lf);
            if (newFont)
                oldFont = quor::wgl::SelectObject(m_hDC, newFont);
        } else {
            newFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
            quor::wgl::SelectObject(m_hDC, newFont);
        }
        MakeCurrent();
        if (!newFont) {
            MessageBoxA(WindowFromDC(m_hDC), "NewFontCreate failed.", "Error", MB_ICONERROR);
            // Empty lists are no font: fail below instead of handing them out.
            font->DeleteLists();
        } else {
            if (!wglUseFontBitmapsA(m_hDC, 0, 255, font->listBase) &&
                !wglUseFontBitmapsA(m_hDC, 0, 255, font->listBase)) {
                char* text = nullptr;
                FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, GetLastError(), 0x400, reinterpret_cast<LPSTR>(&text), 0,
                               nullptr);
                MessageBoxA(nullptr, text ? text : "", "Error", MB_ICONINFORMATION);
                LocalFree(text);
                font->DeleteLists();
            }
            if (face) {
                quor::wgl::SelectObject(m_hDC, oldFont);
                DeleteObject(newFont);
            }
        }
    }
    if (font->listBase) {
        std::lock_guard<std::mutex> hold(MakersLock());
        Makers()[font] = m_hRC;
        return font;
    }
    MessageBoxA(WindowFromDC(m_hDC), "SetupFont failed.", "Error", MB_ICONERROR);
    delete font;
    return nullptr;
}

void KytOgl::ForgetFont()
{
    // The lists went with the context: a record kept would hand out names of lists the next
    // context does not have (or has made for something else).
    delete m_pFont;
    m_pFont = nullptr;
}

void KytOgl::SetFontRecord(KytFont* font)
{
    if (m_pFont == font)
        return;
    // Whose the record is when it is not ours to take, or null.
    const char* holder = [this, font]() -> const char* {
        if (!font)
            return nullptr;
        // One context holds a record and frees it: another's is refused (it would be freed
        // twice, and its lists are names in the other's context).
        if (KytLiveSet<KytOgl>::Find([font](KytOgl* ogl) { return ogl->m_pFont == font; }))
            return "another context's";
        // A dimension's label font is the dimension's, which frees it when it goes or is made
        // again.
        if (AuxDimension::HoldsFont(font))
            return "an overlay object's";
        // A record made in another context (or in one since deleted), held by nobody yet, names
        // lists this context does not have.
        std::lock_guard<std::mutex> hold(MakersLock());
        const auto made = Makers().find(font);
        return made != Makers().end() && (!made->second || made->second != m_hRC) ? "another context's"
                                                                                  : nullptr;
    }();
    if (holder) {
        std::fprintf(stderr, "font record %p is %s: not taken\n", static_cast<void*>(font), holder);
        return;
    }
    delete m_pFont;
    m_pFont = font;
}

HFONT KytOgl::ChangeFont()
{
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    // The host's default proportional Gothic face, in code page 932.
    std::strcpy(lf.lfFaceName, "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");
    return ChangeFont(&lf);
}

HFONT KytOgl::ChangeFont(LOGFONTA* lf)
{
    // A font for a device context that is gone would never be selected, nor deleted.
    if (!HasLiveDC())
        return nullptr;
    HFONT font = CreateFontIndirectA(lf);
    if (!font)
        return nullptr;
    return static_cast<HFONT>(quor::wgl::SelectObject(m_hDC, font));
}

bool KytOgl::HasLiveDC() const { return m_hDC && GetDeviceCaps(m_hDC, BITSPIXEL) != 0; }

void KytOgl::SelectObject(HGDIOBJ gdiObject)
{
    HGDIOBJ old = quor::wgl::SelectObject(m_hDC, gdiObject);
    if (old)
        DeleteObject(old);
}

void KytOgl::Translate(const WqVector3D& v) { glTranslated(v.x, v.y, v.z); }
void KytOgl::Translate(const KytPoint& p) { glTranslatef(p.x, p.y, p.z); }
void KytOgl::Vertex3(const WqVector3D& v)
{
    const double d[3] = {v.x, v.y, v.z};
    KytSelectGl::Vertex3dv(d);
}

void KytOgl::DrawWire(const KytTriangle& t)
{
    for (int k = 0; k < 3; ++k)
        KytSelectGl::Vertex3fv(t.pVertex[k]->fv());
}

void KytOgl::DrawPolygon(const KytTriangle& t, const float* lastNormal)
{
    const float* prev = lastNormal;
    for (int k = 0; k < 3; ++k) {
        const float* n = t.pNormal[k] ? t.pNormal[k]->fv() : nullptr;
        if (n != prev && n)
            glNormal3fv(n);
        prev = n;
        KytSelectGl::Vertex3fv(t.pVertex[k]->fv());
    }
}

void KytOgl::DrawPolygon(const KytTriangle* t)
{
    for (int k = 0; k < 3; ++k) {
        if (t->pNormal[k])
            glNormal3fv(t->pNormal[k]->fv());
        KytSelectGl::Vertex3fv(t->pVertex[k]->fv());
    }
}

void KytOgl::MultMatrix(const KytMech& mech)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            aMatrix[j * 4 + i] = static_cast<float>(mech.mRot.m[i][j]);
    aMatrix[12] = static_cast<float>(mech.vPos.x);
    aMatrix[13] = static_cast<float>(mech.vPos.y);
    aMatrix[14] = static_cast<float>(mech.vPos.z);
    glMultMatrixf(aMatrix);
}

namespace {
// The six faces of the cube between (b, b, b) and (a, a, a), in drawing order, each with its
// normal and four corners counter-clockwise seen from outside (for a > b).
void CubeFaces(float a, float b, bool normals)
{
    struct Face {
        float n[3];
        float c[4][3];
    };
    const Face faces[6] = {
        {{0, 0, -1}, {{b, b, b}, {b, a, b}, {a, a, b}, {a, b, b}}},
        {{0, -1, 0}, {{b, b, b}, {a, b, b}, {a, b, a}, {b, b, a}}},
        {{-1, 0, 0}, {{b, b, b}, {b, b, a}, {b, a, a}, {b, a, b}}},
        {{0, 1, 0}, {{b, a, b}, {b, a, a}, {a, a, a}, {a, a, b}}},
        {{1, 0, 0}, {{a, b, b}, {a, a, b}, {a, a, a}, {a, b, a}}},
        {{0, 0, 1}, {{b, b, a}, {a, b, a}, {a, a, a}, {b, a, a}}},
    };
    KytSelectGl::Begin(GL_TRIANGLES);
    for (const Face& f : faces) {
        if (normals)
            glNormal3fv(f.n);
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order)
            KytSelectGl::Vertex3fv(f.c[k]);
    }
    KytSelectGl::End();
}
}  // namespace

void KytOgl::DrawBox(float a, float b) { CubeFaces(a, b, true); }
void KytOgl::DrawWireBox(float a, float b) { CubeFaces(a, b, false); }

bool KytOgl::LineAntiAliasON()
{
    if (!bLineAntiAlias)
        return false;
    // The hint is the host's too: it goes back with the rest.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_HINT_BIT);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    return true;
}

void KytOgl::LineAntiAliasOFF()
{
    if (bLineAntiAlias)
        glPopAttrib();
}
