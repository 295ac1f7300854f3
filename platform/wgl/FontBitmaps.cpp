/*
 * Compiles one display list per character code, each a glBitmap of the DC's font glyph, numbered
 * upward from listBase.
 */
#include <GL/gl.h>

#include "platform/wgl/State.h"

namespace quor::wgl {
using namespace detail;

BOOL wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD listBase)
{
    ++S().counters.useFontBitmaps;
    // The call is counted even when it fails; a zero list base or more than 0x10000 lists fails
    // the same way as a dead DC.
    if (!LiveDC(dc) || !Current() || listBase == 0 || count > 0x10000) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (S().faults.failUseFontBitmaps > 0) {
        --S().faults.failUseFontBitmaps;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    Log(dc, "wglUseFontBitmapsA(" + std::to_string(first) + "," + std::to_string(count) + ")");
    const LOGFONTA lf = FontOf(dc);
    // The caller's unpack state is saved, tightly packed rows are set for the glyph bits, and the
    // saved state is restored after compiling.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    const std::vector<BitmapGlyph>& glyphs = BitmapGlyphsOf(lf);
    for (DWORD i = 0; i < count; ++i) {
        // Codes wrap at 256: first 250 with count 10 compiles glyphs 250–255, then 0–3.
        const BitmapGlyph& g = glyphs[(first + i) & 0xFF];
        glNewList(listBase + i, GL_COMPILE);
        glBitmap(g.width, g.height, g.xorig, g.yorig, g.advance, 0.0f, g.bits.data());
        glEndList();
    }
    glPopClientAttrib();
    return TRUE;
}

}  // namespace quor::wgl
