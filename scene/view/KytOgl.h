#pragma once
#include "scene/view/KytPlatform.h"

// Bitmap font of a context: 256 consecutive display lists, one per character code.
class KytFont {
public:
    KytFont() = default;
    // A copy names the same lists, so it counts as made by the context its source was made by.
    KytFont(const KytFont& o);
    KytFont& operator=(const KytFont& o);
    // Leaves the note of which context made the record (SetFontRecord reads it).
    ~KytFont();

    unsigned int listBase = 0;
    unsigned int reserved = 0;

    // Deletes the 256 lists (when there are any); the record stays.
    void DeleteLists();
};

// One OpenGL rendering context on a window or a caller's device context, with the small set
// of GL operations every drawing class uses.
class KytOgl {
public:
    KytOgl();
    KytOgl(HWND wnd, unsigned char colorBits, unsigned char depthBits);
    KytOgl(HWND wnd, HDC dc, unsigned char colorBits, unsigned char depthBits);
    // Copies share the handles but never the font, and free none of them: the context, its
    // palette and a device context from GetDC stay the original's, and a copy lets go of each
    // when the original frees it. A copy given to Create makes a context of its own.
    KytOgl(const KytOgl& o);
    // Frees what this object made (unless it takes the same handles back) and then holds the
    // other's handles as a copy does.
    KytOgl& operator=(const KytOgl& o);
    virtual ~KytOgl();

    virtual bool Create(int width, int height);
    virtual void DeleteContext();
    virtual void SwapBuffers();
    virtual void Flush() const;

    // False, with a line on standard error, when the context cannot be made current (it was
    // deleted, or its device context is gone): the caller then draws nothing.
    bool MakeCurrent();
    // Makes the context current whatever was recorded; false (with a line on standard error)
    // when it is not current afterwards.
    bool MakeCurrentFource();
    // Whether this context is the thread's current one.
    bool IsCurrent() const;
    static void ResetHwnd();

    void Clear() const;
    void Initial(float back[3]);
    void SetBackFaceMode(bool drawBack, int clipCount);
    void MakePickMatrix(int x, int y, unsigned int buffer[], double w, double h, int size = 2048);
    bool IsDrawBackFace() const { return m_bDrawBackFace == 1; }
    // The back-face flag alone, without GL calls: a walk that must not reach back faces
    // clears it for its length and sets it again.
    void SetBackFaceFlag(bool drawBack) { m_bDrawBackFace = drawBack ? 1 : 0; }
    HWND GetHwnd() const { return m_hWnd; }
    HDC GetHdc() const { return m_hDC; }
    HGLRC GetHglrc() const { return m_hRC; }
    int GetInformation(unsigned long& flags) const;
    bool SetupLogicalPalette(PIXELFORMATDESCRIPTOR& pfd);
    void SelectPalette() const;
    KytFont* SetFont(char* face, int points);
    KytFont* GetFont() const { return m_pFont; }
    void SetFontRecord(KytFont* font);
    // The previous font, or null when no font could be made (nor is, without a live device
    // context).
    HFONT ChangeFont();
    HFONT ChangeFont(LOGFONTA* lf);
    // Whether the device context still exists: after the window and its bitmap went, nothing
    // is drawn on it.
    bool HasLiveDC() const;
    void SelectObject(HGDIOBJ gdiObject);

    static void Translate(const WqVector3D& v);
    static void Translate(const KytPoint& p);
    static void Vertex3(const WqVector3D& v);
    static void DrawWire(const KytTriangle& t);
    static void DrawPolygon(const KytTriangle& t, const float* lastNormal);
    static void DrawPolygon(const KytTriangle* t);
    static void MultMatrix(const KytMech& mech);
    static void DrawBox(float a, float b);
    static void DrawWireBox(float a, float b);
    static bool LineAntiAliasON();
    static void LineAntiAliasOFF();

    static float fOutLineWidth;
    static bool bLineAntiAlias;
    static float aMatrix[16];
    static bool bEnableCullFaceWhenClipping;
    static bool bAllwaysBackFaceDraw;
    static HGLRC m_hOrgRC;  // guard: key (the first context made, only tested for null)
    static HWND hWndNow;  // guard: key (compared only: the window last made current)

protected:
    // Shows a context set-up failure; false for the caller to return.
    bool Fail(const char* text) const;
    void CopyFrom(const KytOgl& o);
    // Drops the font record once its context is gone.
    void ForgetFont();
    // Fetches the window's device context again when ours was released; a missing one then
    // fails in the pixel-format step with its usual message.
    void AcquireDC();
    // Leaves the context when one is current, then deletes the palette and the context when
    // they are this object's own (a copy's are the original's); the font record goes.
    void FreeContext();

    HGLRC m_hRC = nullptr;  // guard: owned or drops (ours when m_bOwnRC; a copy's is the original's, dropped when it frees it)
    HWND m_hWnd = nullptr;  // guard: lent (the host's window)
    unsigned char m_nColorBits = 0;
    unsigned char m_nDepthBits = 0;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nReserved = 0;
    HDC m_hDC = nullptr;  // guard: owned or lent or drops (from GetDC when m_bOwnDC; else the host's, or a copy's of the original's GetDC, dropped when it releases it)
    HPALETTE m_hPalette = nullptr;  // guard: owned or drops (as m_hRC)
    int m_bDrawBackFace = 0;
    KytFont* m_pFont = nullptr;  // guard: owned (deleted with the context)
    bool m_bNoFont = false;
    // True when the device context comes from GetDC on m_hWnd (the window constructor): it is
    // ours to release, and to fetch again after a release.
    bool m_bOwnDC = false;
    // True when m_hRC and m_hPalette were made by this object's Create: a copy shares them
    // and must not free them under the original.
    bool m_bOwnRC = false;
};
