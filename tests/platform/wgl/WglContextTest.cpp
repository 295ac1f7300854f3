/*
 * Tests the wgl and GDI calls a program uses for its windows. These cover window DCs given a pixel
 * format and a current GL context, GL images read back through GetPixel after SwapBuffers, select
 * mode, a memory DC rendering into its DIB, DC ownership, pixel format choice and refusal, font
 * bitmap lists, message boxes, MulDiv, palettes and a recording DC. Each test starts and ends with
 * ResetStandIn, so the counters in Stats and the Live* counts start from zero. MakeWindowContext
 * follows the order the library needs: window, DC, ChoosePixelFormat, SetPixelFormat,
 * wglCreateContext, wglMakeCurrent. Inject() makes chosen calls fail, and CallLog shows what each
 * DC was asked to do.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/wgl/Wgl.h"
#include "tests/support/platform/WindowGlFormat.h"

using namespace quor::wgl;

namespace {

class WglTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetStandIn();
        LogCalls(true);
    }
    void TearDown() override { ResetStandIn(); }

    // A window with a GL context current on it.
    HGLRC MakeWindowContext(HWND& wnd, HDC& dc, int w = 32, int h = 24)
    {
        wnd = CreateStandInWindow(w, h);
        dc = GetDC(wnd);
        PIXELFORMATDESCRIPTOR pfd = quor::test::WindowGlFormat();
        // ChoosePixelFormat returns 0 when no format matches. EXPECT is used rather than ASSERT
        // because ASSERT_* works only in functions returning void. After a failure the caller
        // still receives whatever handles were made.
        const int format = ChoosePixelFormat(dc, &pfd);
        EXPECT_NE(format, 0);
        // The format must be set before wglCreateContext, which makes the context for that format.
        EXPECT_TRUE(SetPixelFormat(dc, format, &pfd));
        HGLRC rc = wglCreateContext(dc);
        EXPECT_NE(rc, nullptr);
        EXPECT_TRUE(wglMakeCurrent(dc, rc));
        return rc;
    }
};

TEST_F(WglTest, ContextAnswersRendererAfterMakeCurrent)
{
    HWND wnd;
    HDC dc;
    HGLRC rc = MakeWindowContext(wnd, dc);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_GT(std::strlen(renderer), 0u);
    EXPECT_EQ(wglGetCurrentContext(), rc);
    EXPECT_EQ(wglGetCurrentDC(), dc);
    // Exactly one wglMakeCurrent was counted, the helper's own.
    EXPECT_EQ(Stats().makeCurrent, 1);
    // Deleting the current context also leaves no context current, as the next check shows.
    EXPECT_TRUE(wglDeleteContext(rc));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(LiveContexts(), 0);
}

TEST_F(WglTest, ClearToBlueFillsTheWindowImage)
{
    HWND wnd;
    HDC dc;
    // An odd 17x9 size checks every row and column of a window that is not a round size.
    MakeWindowContext(wnd, dc, 17, 9);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(SwapBuffers(dc));
    EXPECT_EQ(Stats().swapBuffers, 1);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(GetPixel(dc, x, y), RGB(0, 0, 255)) << x << "," << y;
    // x = 17 is one past the right edge, so GetPixel reports CLR_INVALID.
    EXPECT_EQ(GetPixel(dc, 17, 0), CLR_INVALID);
}

TEST_F(WglTest, RowsAreBottomUpLikeDibs)
{
    HWND wnd;
    HDC dc;
    MakeWindowContext(wnd, dc, 8, 8);
    glViewport(0, 0, 8, 8);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so on an 8-row window GL rows 0 and 1 are GDI rows 7 and 6.
    glScissor(0, 0, 8, 2);  // GL's bottom two rows
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    SwapBuffers(dc);
    EXPECT_EQ(GetPixel(dc, 3, 7), RGB(255, 0, 0));  // window bottom (top-down y)
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(0, 0, 0));
}

// Each select-mode hit record is laid out as name count, minimum depth, maximum depth, then the
// names. At the first triangle the name stack is {1, 77}. After glPopName and glLoadName(2) it is
// {2}, but the second triangle lies outside the view volume, so only one record of 2 names is
// written.
TEST_F(WglTest, SelectModeGivesOneHitWithItsNames)
{
    HWND wnd;
    HDC dc;
    MakeWindowContext(wnd, dc);
    GLuint buffer[64] = {};
    glSelectBuffer(64, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(1);
    glPushName(77);
    glBegin(GL_TRIANGLES);
    glVertex3f(-0.5f, -0.5f, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glVertex3f(0, 0.5f, 0);
    glEnd();
    glPopName();
    glLoadName(2);
    glBegin(GL_TRIANGLES);  // outside the view volume: no hit
    glVertex3f(5, 5, 0);
    glVertex3f(6, 5, 0);
    glVertex3f(5, 6, 0);
    glEnd();
    // Leaving select mode returns the hit count.
    const GLint hits = glRenderMode(GL_RENDER);
    ASSERT_EQ(hits, 1);
    EXPECT_EQ(buffer[0], 2u);
    EXPECT_EQ(buffer[3], 1u);
    EXPECT_EQ(buffer[4], 77u);
}

TEST_F(WglTest, GdiTextSurvivesAGlFinish)
{
    HWND wnd;
    HDC dc;
    MakeWindowContext(wnd, dc, 64, 32);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(dc);
    SetTextColor(dc, RGB(255, 255, 0));
    SetBkMode(dc, TRANSPARENT);
    // The text is drawn into the window after the swap, so it sits on the image the swap put
    // there.
    ASSERT_TRUE(TextOutA(dc, 2, 2, "HI", 2));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A GL clear and glFinish without a swap do not overwrite the GDI text.
    glFinish();
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            lit += GetPixel(dc, x, y) == RGB(255, 255, 0);
    EXPECT_GT(lit, 10);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "HI", 2, &size));
    EXPECT_GT(size.cx, 8);
    EXPECT_GT(size.cy, 8);
    // The swap repaints the window, and GDI drawing made before it is gone.
    SwapBuffers(dc);
    // (3,5) lies inside the "HI" text, and after the swap it shows the green clear.
    EXPECT_EQ(GetPixel(dc, 3, 5), RGB(0, 255, 0));
    EXPECT_EQ(CallLog(dc).back(), "SwapBuffers");
}

TEST_F(WglTest, MemoryDcRendersIntoItsDibAtGdiFlush)
{
    HWND wnd = CreateStandInWindow(4, 4);
    HDC wdc = GetDC(wnd);
    HDC mem = CreateCompatibleDC(wdc);
    BITMAPINFO bi{};
    // 40 is sizeof(BITMAPINFOHEADER).
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = 6;
    bi.bmiHeader.biHeight = 3;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    ASSERT_NE(bits, nullptr);
    SelectObject(mem, bmp);
    // BITSPIXEL follows the 24-bit bitmap selected into the memory DC.
    EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 24);
    PIXELFORMATDESCRIPTOR pfd{};
    // The format is asked to draw to a bitmap, not to a window.
    pfd.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    const int format = ChoosePixelFormat(mem, &pfd);
    ASSERT_TRUE(SetPixelFormat(mem, format, &pfd));
    HGLRC rc = wglCreateContext(mem);
    ASSERT_TRUE(wglMakeCurrent(mem, rc));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    // The red clear reaches the DIB's bits only after both glFlush and GdiFlush.
    GdiFlush();
    const auto* p = static_cast<const unsigned char*>(bits);
    // 24-bit rows are padded to 4 bytes and hold blue, green, red.
    const int stride = 20;
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(p[row * stride + x * 3 + 0], 0);
            EXPECT_EQ(p[row * stride + x * 3 + 2], 255);
        }
    wglDeleteContext(rc);
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_EQ(ReleaseDC(wnd, wdc), 1);
    // Once the context, memory DC, bitmap and window DC are let go, no GDI object is left.
    EXPECT_EQ(LiveGdiObjects(), 0);
}

TEST_F(WglTest, DeviceContextOwnershipIsChecked)
{
    HWND a = CreateStandInWindow(4, 4);
    // The third argument makes b a child of a.
    HWND b = CreateStandInWindow(4, 4, a);
    EXPECT_EQ(GetParent(b), a);
    ASSERT_EQ(GetChildren(a).size(), 1u);
    HDC dc = GetDC(a);
    EXPECT_EQ(WindowFromDC(dc), a);
    // Each refused ReleaseDC returns 0 and adds to badRelease. The wrong window and the second
    // release make 2.
    EXPECT_EQ(ReleaseDC(b, dc), 0);  // not b's
    EXPECT_EQ(ReleaseDC(a, dc), 1);
    EXPECT_EQ(ReleaseDC(a, dc), 0);  // twice
    EXPECT_EQ(Stats().badRelease, 2);
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(ReleaseDC(a, mem), 0);  // ReleaseDC is for GetDC only
    EXPECT_TRUE(DeleteDC(mem));
    // Destroying the parent also destroys its child, so no window is left.
    EXPECT_TRUE(DestroyWindow(a));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(LiveWindows(), 0);
}

TEST_F(WglTest, PixelFormatsCanBeRefusedAndDescribed)
{
    HWND wnd = CreateStandInWindow(4, 4);
    HDC dc = GetDC(wnd);
    PIXELFORMATDESCRIPTOR pfd{};
    // DescribePixelFormat returns the number of formats. An index past that number gives 0, and a
    // null descriptor still returns the number.
    const int count = DescribePixelFormat(dc, 1, sizeof pfd, &pfd);
    EXPECT_GE(count, 4);
    EXPECT_EQ(DescribePixelFormat(dc, count + 1, sizeof pfd, &pfd), 0);
    EXPECT_EQ(DescribePixelFormat(dc, 1, sizeof pfd, nullptr), count);
    pfd = {};
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    // An 8-bit colour request is answered by a format that needs a palette.
    pfd.cColorBits = 8;
    const int format = ChoosePixelFormat(dc, &pfd);
    ASSERT_NE(format, 0);
    PIXELFORMATDESCRIPTOR got{};
    DescribePixelFormat(dc, format, sizeof got, &got);
    EXPECT_TRUE(got.dwFlags & PFD_NEED_PALETTE);
    // Formats in refuseFormats make SetPixelFormat fail and leave the DC with no format (0).
    Inject().refuseFormats.insert(format);
    EXPECT_FALSE(SetPixelFormat(dc, format, &pfd));
    EXPECT_EQ(GetPixelFormat(dc), 0);
    Inject().refuseFormats.clear();
    EXPECT_TRUE(SetPixelFormat(dc, format, &pfd));
    EXPECT_EQ(GetPixelFormat(dc), format);
    // Picks a valid index other than the one set. The first format set on a drawable cannot be
    // replaced.
    EXPECT_FALSE(SetPixelFormat(dc, format == 1 ? 2 : 1, &pfd));  // a drawable keeps its first
    ReleaseDC(wnd, dc);
}

TEST_F(WglTest, MakeCurrentFollowsAResizedWindow)
{
    HWND wnd;
    HDC dc;
    MakeWindowContext(wnd, dc, 4, 4);
    // After the resize, the swap fills 10x6, so the bottom-right pixel (9,5) is green and HORZRES
    // reports the new width.
    ASSERT_TRUE(SetClientSize(wnd, 10, 6));
    glViewport(0, 0, 10, 6);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(dc);
    EXPECT_EQ(GetPixel(dc, 9, 5), RGB(0, 255, 0));
    RECT r{};
    GetClientRect(wnd, &r);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 10);
}

TEST_F(WglTest, FontBitmapListsLightPixelsAtTheRasterPosition)
{
    HWND wnd;
    HDC dc;
    MakeWindowContext(wnd, dc, 40, 40);
    const GLuint base = glGenLists(256);
    // Builds one list per character code 0..255 from the font in dc, starting at base.
    ASSERT_TRUE(wglUseFontBitmapsA(dc, 0, 256, base));
    glViewport(0, 0, 40, 40);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With this projection one unit is one pixel, counted from the bottom-left.
    glOrtho(0, 40, 0, 40, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glRasterPos2i(10, 10);
    glCallList(base + 'H');
    SwapBuffers(dc);
    int lit = 0, litOutside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool on = GetPixel(dc, x, y) == RGB(255, 255, 255);
            // Raster position (10, 10) in GL is window row 29 counted from the top.
            const bool near = x >= 9 && x < 30 && y >= 10 && y <= 30;
            lit += on && near;
            litOutside += on && !near;
        }
    EXPECT_GT(lit, 10);
    EXPECT_EQ(litOutside, 0);
    glDeleteLists(base, 256);
    // Set to 1, the next wglUseFontBitmapsA call fails and sets the last error.
    Inject().failUseFontBitmaps = 1;
    EXPECT_FALSE(wglUseFontBitmapsA(dc, 0, 1, base));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(WglTest, MessageBoxesAndFormatMessageRecord)
{
    // MessageBoxA returns IDOK without waiting and records the box, so its caption can be checked.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_ICONERROR), IDOK);
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].caption, "caption");
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives a pointer to an allocated
    // string, which must be freed with LocalFree. The returned count excludes the terminator.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, ERROR_NOT_ENOUGH_MEMORY, 0x400,
                                   reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, std::strlen(text));
    LocalFree(text);
    // 12 * -96 / 72 = -16. Division by zero gives -1. Halves round away from zero: 1.5 becomes 2
    // and -1.5 becomes -2.
    EXPECT_EQ(MulDiv(12, -96, 72), -16);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
}

TEST_F(WglTest, PalettesHoldTheirEntries)
{
    HWND wnd = CreateStandInWindow(4, 4);
    HDC dc = GetDC(wnd);
    // LOGPALETTE holds one entry inline, and the two extra entries make room for palNumEntries =
    // 3.
    struct {
        LOGPALETTE lp;
        PALETTEENTRY more[2];
    } block{};
    block.lp.palVersion = 0x300;
    block.lp.palNumEntries = 3;
    PALETTEENTRY* e = block.lp.palPalEntry;
    e[2].peRed = 200;
    HPALETTE pal = CreatePalette(&block.lp);
    ASSERT_NE(pal, nullptr);
    // This DC had no palette selected before, so SelectPalette returns nullptr.
    EXPECT_EQ(SelectPalette(dc, pal, FALSE), nullptr);
    EXPECT_EQ(RealizePalette(dc), 3u);
    PALETTEENTRY out[3] = {};
    EXPECT_EQ(GetPaletteEntries(pal, 0, 3, out), 3u);
    EXPECT_EQ(out[2].peRed, 200);
    ReleaseDC(wnd, dc);
    EXPECT_TRUE(DeleteObject(pal));
}

TEST_F(WglTest, RecordingDcLogsDrawing)
{
    // A recording DC logs the calls made on it without needing a window.
    HDC dc = CreateRecordingDC();
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(dc, pen);
    // A new DC starts with BLACK_PEN selected, and SelectObject returns it.
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 1, 2, nullptr);
    LineTo(dc, 3, 4);
    TextOutA(dc, 5, 6, "ab", 2);
    const auto& log = CallLog(dc);
    ASSERT_GE(log.size(), 4u);
    // Something is logged before MoveToEx, so the drawing calls start at index 1.
    EXPECT_EQ(log[1], "MoveToEx(1,2)");
    EXPECT_EQ(log[2], "LineTo(3,4)");
    EXPECT_EQ(log[3], "TextOutA(5,6,\"ab\")");
    // A pen cannot be deleted while selected. It can be deleted once the old pen is selected back,
    // and a second delete fails because the handle is gone.
    EXPECT_FALSE(DeleteObject(pen));  // still selected
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));
    DeleteDC(dc);
}

}  // namespace
