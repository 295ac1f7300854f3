/*
 * Stands in for a small part of the Windows GDI text API using FreeType for glyphs and iconv for
 * CP936 text. Every handle is a pointer to a GdiObject subclass. Each object is registered in the
 * live set of one process-wide State under its mutex, and a handle is used only after it is found
 * there with the expected kind. A context selects one font and one bitmap. Fonts are faces sized
 * over a single shared read of the face file. Metrics, extents and rendered glyphs all come from
 * the font the context currently selects. The remaining functions let tests force failures, count
 * objects and outline calls, and free everything.
 */
#include "platform/gdi/Gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace quor::gdi {

// Common base that carries a kind tag, so a handle found in the live set can be cast to its
// concrete type after checking the tag.
struct GdiObject {
    enum Kind { kContext, kFont, kBitmap } kind;
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
};

namespace {

// A device context: holds the selected font and bitmap as non-owning pointers, which DeleteObject
// clears when it deletes the object they point to.
struct Context final : GdiObject {
    Context() : GdiObject(kContext) {}
    GdiObject* font = nullptr;
    GdiObject* bitmap = nullptr;
    std::uint32_t textColour = 0;
    std::uint32_t backColour = 0xFFFFFF;
};

// Owns its FreeType face; bold and italic are applied synthetically to each loaded glyph by
// LoadGlyph rather than taken from a styled face.
struct Font final : GdiObject {
    Font() : GdiObject(kFont) {}
    ~Font() override {
        if (face) FT_Done_Face(face);
    }
    // Null until CreateFontA has sized the face successfully; only then is the Font allocated.
    FT_Face face = nullptr;
    // The face reads these bytes for as long as it lives.
    std::shared_ptr<const std::vector<FT_Byte>> bytes;
    bool bold = false;
    bool italic = false;
    std::int32_t weight = 0;
};

// Pixels start zeroed, width times height of them, with the count computed in size_t so 16384 by
// 16384 cannot overflow int.
struct Bitmap final : GdiObject {
    Bitmap(std::int32_t w, std::int32_t h) : GdiObject(kBitmap), width(w), height(h), pixels(std::size_t(w) * h, 0) {}
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint32_t> pixels;
};

// Guarded by mutex; every public function except FaceFile takes the lock before touching it.
struct State {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::string faceFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    // The face file's bytes, read once: every font is a face over them (a font file opened and
    // mapped for each font costs more than the font's whole use in a short-lived world).
    std::shared_ptr<const std::vector<FT_Byte>> faceBytes;
    // The registry that handle validation checks; objects are added on creation and removed on
    // deletion.
    std::set<GdiObject*> live;
    // Test switches: when set, CreateFontA and GetGlyphOutlineW fail as a real GDI call might.
    bool failFonts = false;
    bool failOutlines = false;
    // Counts every GetGlyphOutlineW call, including those that fail.
    std::uint64_t outlineCalls = 0;
    // (iconv_t)-1 marks "not opened yet", the same value iconv_open returns on failure.
    iconv_t gbk = reinterpret_cast<iconv_t>(-1);
};

// Never destroyed: exit-time destructors of the module's singletons still delete their
// contexts and fonts after every function-local static made later has gone.
State* g_state = nullptr;

// Creates the State on first use and records it in g_state so ReleaseState can find and delete it.
State& S() {
    static State& state = *(g_state = new State);
    return state;
}

template <class T>
T* As(GdiObject* o, GdiObject::Kind kind) {
    State& s = S();
    if (!o || !s.live.count(o) || o->kind != kind) return nullptr;
    return static_cast<T*>(o);
}

// Null when dc is no live context or when it has no live font selected.
Font* SelectedFont(HDC dc) {
    Context* c = As<Context>(dc, GdiObject::kContext);
    return c ? As<Font>(c->font, GdiObject::kFont) : nullptr;
}

// 26.6 fixed point to whole pixels, rounding up: a partly covered row or column counts.
std::int32_t Ceil26(FT_Pos v) { return std::int32_t((v + 63) >> 6); }

// Embolden runs before oblique; oblique is applied only to outline glyphs, because it shears an
// outline.
bool LoadGlyph(Font* font, FT_UInt index, FT_Int32 flags) {
    if (FT_Load_Glyph(font->face, index, flags) != 0) return false;
    if (font->bold) FT_GlyphSlot_Embolden(font->face->glyph);
    if (font->italic && font->face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(font->face->glyph);
    return true;
}

}  // namespace

// The source context argument is ignored; each new context starts with no font or bitmap selected.
HDC CreateCompatibleDC(HDC) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* c = new Context;
    s.live.insert(c);
    return c;
}

// Only contexts are accepted here; DeleteObject refuses them.
bool DeleteDC(HDC dc) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    Context* c = As<Context>(dc, GdiObject::kContext);
    if (!c) return false;
    s.live.erase(c);
    delete c;
    return true;
}

// Only the size is used. Sizes outside 1..16384 on either side fail with null.
HBITMAP CreateCompatibleBitmap(HDC, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* b = new Bitmap(width, height);
    s.live.insert(b);
    return b;
}

// Returns the previously selected object of the same kind. A null result means either that nothing
// was selected before or that the call failed; selecting a context fails.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    Context* c = As<Context>(dc, GdiObject::kContext);
    if (!c || !object || !s.live.count(object)) return nullptr;
    GdiObject** slot = object->kind == GdiObject::kFont ? &c->font : object->kind == GdiObject::kBitmap ? &c->bitmap : nullptr;
    if (!slot) return nullptr;
    GdiObject* before = *slot;
    *slot = object;
    return before;
}

bool DeleteObject(HGDIOBJ object) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Contexts go through DeleteDC instead, so this never deletes an object that other contexts
    // might point to as a context.
    if (!object || !s.live.count(object) || object->kind == GdiObject::kContext) return false;
    // A context that still selects it forgets it rather than keep a dangling handle.
    for (GdiObject* o : s.live) {
        if (o->kind != GdiObject::kContext) continue;
        auto* c = static_cast<Context*>(o);
        if (c->font == object) c->font = nullptr;
        if (c->bitmap == object) c->bitmap = nullptr;
    }
    s.live.erase(object);
    delete object;
    return true;
}

// Returns the previous colour, or 0xFFFFFFFF when dc is not a live context.
std::uint32_t SetTextColor(HDC dc, std::uint32_t colour) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    Context* c = As<Context>(dc, GdiObject::kContext);
    if (!c) return 0xFFFFFFFFu;
    return std::exchange(c->textColour, colour);
}

std::uint32_t SetBkColor(HDC dc, std::uint32_t colour) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    Context* c = As<Context>(dc, GdiObject::kContext);
    if (!c) return 0xFFFFFFFFu;
    return std::exchange(c->backColour, colour);
}

// Only height, weight and italic are used; the face name and the other arguments are ignored.
HFONT CreateFontA(std::int32_t height, std::int32_t, std::int32_t, std::int32_t, std::int32_t weight,
                  std::uint32_t italic, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t, std::uint32_t, const char*) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked before the library and face file are loaded, so a forced failure leaves State
    // untouched.
    if (s.failFonts) return nullptr;
    if (!s.library && FT_Init_FreeType(&s.library) != 0) {
        s.library = nullptr;
        return nullptr;
    }
    // Read lazily once. On any read failure nothing is cached, so the next call tries the file
    // again.
    if (!s.faceBytes) {
        std::ifstream in(s.faceFile, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
        if (size <= 0) return nullptr;
        auto bytes = std::make_shared<std::vector<FT_Byte>>(std::size_t(size));
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) return nullptr;
        s.faceBytes = std::move(bytes);
    }
    FT_Face face = nullptr;
    // A memory face keeps reading the caller's buffer, which is why each Font also keeps a
    // shared_ptr to these bytes.
    if (FT_New_Memory_Face(s.library, s.faceBytes->data(), FT_Long(s.faceBytes->size()), 0, &face) != 0)
        return nullptr;
    // GDI's default height when none is given.
    const std::int32_t pixels = height == 0 ? 12 : (height < 0 ? -height : height);
    FT_Size_RequestRec request{};
    // As in GDI, a positive height requests the cell size (ascender plus descender) and a negative
    // one the em size. So 16 sizes the cell to 16 px, -16 gives a 16 px em, and 0 becomes a 12 px
    // em.
    request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    // Converted to 26.6 fixed point: 16 px becomes 16 << 6 = 1024. The clamp to 4096 px keeps the
    // shift well inside FT_Long.
    request.height = FT_Long(std::min(pixels, 4096)) << 6;
    if (FT_Request_Size(face, &request) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto* font = new Font;
    font->face = face;
    font->bytes = s.faceBytes;
    font->weight = weight;
    // Weight 600 and above is rendered bold, so 700 is bold and 400 is not; the exact weight is
    // still reported by GetTextMetricsA.
    font->bold = weight >= 600;
    font->italic = italic != 0;
    s.live.insert(font);
    return font;
}

// Fills in only the fields set below; everything else in metrics is zeroed first.
bool GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    Font* font = SelectedFont(dc);
    if (!font || !metrics) return false;
    const FT_Size_Metrics& m = font->face->size->metrics;
    *metrics = TEXTMETRICA{};
    metrics->tmAscent = Ceil26(m.ascender);
    metrics->tmDescent = Ceil26(-m.descender);
    metrics->tmHeight = metrics->tmAscent + metrics->tmDescent;
    // For example, an ascender of 13.2 px rounds up to 14 and a descender of 3.5 px to 4, giving a
    // height of 18. With y_ppem 16 the internal leading is 2, and it is never negative.
    metrics->tmInternalLeading = std::max(0, metrics->tmHeight - std::int32_t((m.y_ppem)));
    metrics->tmMaxCharWidth = Ceil26(m.max_advance);
    // An approximation: half the em width.
    metrics->tmAveCharWidth = std::int32_t(m.x_ppem) / 2;
    metrics->tmWeight = font->weight;
    metrics->tmItalic = font->italic ? 1 : 0;
    return true;
}

// count may be 0, in which case text may be null; the width is then 0 and the height is still one
// line.
bool GetTextExtentPoint32W(HDC dc, const WCHAR* text, std::int32_t count, SIZE* size) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    Font* font = SelectedFont(dc);
    if (!font || !size || count < 0 || (count > 0 && !text)) return false;
    const FT_Size_Metrics& m = font->face->size->metrics;
    std::int32_t width = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // Each UTF-16 unit is looked up by itself, and glyphs that fail to load add nothing to the
        // width.
        const FT_UInt index = FT_Get_Char_Index(font->face, text[i]);
        if (!LoadGlyph(font, index, FT_LOAD_DEFAULT)) continue;
        // Advances are rounded to the nearest pixel, for example 600 in 26.6 (9.375 px) becomes
        // (600 + 32) >> 6 = 9. They include any widening from synthetic bold.
        width += std::int32_t((font->face->glyph->advance.x + 32) >> 6);
    }
    size->cx = width;
    // The same ascent plus descent as tmHeight in GetTextMetricsA.
    size->cy = Ceil26(m.ascender) + Ceil26(-m.descender);
    return true;
}

// Supports only GGO_BITMAP (1 bit per pixel) and GGO_GRAY8_BITMAP (levels 0..64). The transform
// must be non-null. As with GDI, a null buffer or zero size asks only for the byte count.
std::uint32_t GetGlyphOutlineW(HDC dc, std::uint32_t character, std::uint32_t format, GLYPHMETRICS* metrics,
                               std::uint32_t bufferSize, void* buffer, const MAT2* transform) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counted before any check, so failed and size-only calls are included.
    ++s.outlineCalls;
    Font* font = SelectedFont(dc);
    if (s.failOutlines || !font || !metrics || !transform) return GDI_ERROR;
    if (format != GGO_BITMAP && format != GGO_GRAY8_BITMAP) return GDI_ERROR;
    const FT_UInt index = FT_Get_Char_Index(font->face, character);
    // A character the face lacks has no outline of its own to give.
    if (index == 0) return GDI_ERROR;
    const bool mono = format == GGO_BITMAP;
    // The load target is matched to the render mode, so hinting suits mono or grey output.
    if (!LoadGlyph(font, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)) return GDI_ERROR;
    FT_GlyphSlot slot = font->face->glyph;
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return GDI_ERROR;
    const FT_Bitmap& bm = slot->bitmap;
    *metrics = GLYPHMETRICS{};
    metrics->gmCellIncX = std::int16_t((slot->advance.x + 32) >> 6);
    metrics->gmptGlyphOrigin.x = slot->bitmap_left;
    metrics->gmptGlyphOrigin.y = slot->bitmap_top;
    // A glyph with no ink, such as a space, reports a 1x1 black box and needs 0 bytes; the buffer
    // is never written.
    if (bm.width == 0 || bm.rows == 0) {
        metrics->gmBlackBoxX = metrics->gmBlackBoxY = 1;
        return 0;
    }
    metrics->gmBlackBoxX = bm.width;
    metrics->gmBlackBoxY = bm.rows;
    // Rows are padded to 4 bytes. In mono a width of 33 bits gives (33 + 31) / 32 * 4 = 8 bytes;
    // in grey a width of 5 gives (5 + 3) / 4 * 4 = 8.
    const std::uint32_t pitch = mono ? (bm.width + 31) / 32 * 4 : (bm.width + 3) / 4 * 4;
    const std::uint32_t needed = pitch * bm.rows;
    // Size query: returns the byte count without writing anything.
    if (bufferSize == 0 || !buffer) return needed;
    if (bufferSize < needed) return GDI_ERROR;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Clears the row padding, which the copies below never reach.
    std::memset(out, 0, needed);
    for (std::uint32_t y = 0; y < bm.rows; ++y) {
        // The multiplication uses a signed offset because FreeType's pitch may be negative for
        // bottom-up bitmaps.
        const std::uint8_t* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
        std::uint8_t* dst = out + std::size_t(y) * pitch;
        if (mono) {
            // FreeType's mono rows are already packed most significant bit first, so copying the
            // whole bytes, (33 + 7) / 8 = 5 for width 33, is enough.
            std::memcpy(dst, row, (bm.width + 7) / 8);
        } else {
            // Rescales 0..255 coverage to 0..64 with rounding: 255 gives 64, and 128 gives (8192 +
            // 127) / 255 = 32.
            for (std::uint32_t x = 0; x < bm.width; ++x) dst[x] = std::uint8_t((row[x] * 64u + 127u) / 255u);
        }
    }
    return needed;
}

// Converts only CP936 (or CP_ACP, which GetACP reports as 936) into UTF-16. With count -1 the
// terminating NUL is converted and counted too. Any failure returns 0.
std::int32_t MultiByteToWideChar(std::uint32_t codePage, std::uint32_t, const char* text, std::int32_t count,
                                 WCHAR* out, std::int32_t outCount) {
    if (codePage != CP_ACP && codePage != 936) return 0;
    if (!text || count == 0 || count < -1 || outCount < 0 || (outCount > 0 && !out)) return 0;
    // For "ab" with count -1 the length is 3, because the NUL is included.
    const std::size_t length = count == -1 ? std::strlen(text) + 1 : std::size_t(count);
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.gbk == reinterpret_cast<iconv_t>(-1)) {
        s.gbk = iconv_open("UTF-16LE", "CP936");
        if (s.gbk == reinterpret_cast<iconv_t>(-1)) return 0;
    }
    // Room for two UTF-16 bytes per input byte, plus slack.
    std::vector<char> wide(length * 2 + 4);
    char* in = const_cast<char*>(text);
    std::size_t inLeft = length;
    char* dst = wide.data();
    std::size_t dstLeft = wide.size();
    // Resets the shared converter's shift state, since it is reused across calls.
    iconv(s.gbk, nullptr, nullptr, nullptr, nullptr);
    if (iconv(s.gbk, &in, &inLeft, &dst, &dstLeft) == std::size_t(-1) || inLeft != 0) return 0;
    const std::int32_t chars = std::int32_t((wide.size() - dstLeft) / 2);
    // With outCount 0 the call only reports how many units are needed; a nonzero outCount that is
    // too small fails with 0.
    if (outCount == 0) return chars;
    if (chars > outCount) return 0;
    // Assembles each unit from the little-endian byte pair produced by iconv.
    for (std::int32_t i = 0; i < chars; ++i)
        out[i] = WCHAR(std::uint8_t(wide[2 * i]) | (std::uint8_t(wide[2 * i + 1]) << 8));
    return chars;
}

std::uint32_t GetACP() { return 936; }

// Dropping the cached bytes makes the next CreateFontA read the new file. Existing fonts keep the
// old bytes alive through their own shared_ptr.
void SetFaceFile(const std::string& path) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.faceFile = path;
    s.faceBytes.reset();
}

const std::string& FaceFile() { return S().faceFile; }

void FailFontCreation(bool fail) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failFonts = fail;
}

void FailGlyphOutlines(bool fail) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failOutlines = fail;
}

// Counts contexts, fonts and bitmaps together; tests can use it to detect handles that were never
// deleted.
int LiveObjects() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return int(s.live.size());
}

std::uint64_t GlyphOutlineCalls() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.outlineCalls;
}

// Deletes every live object, the FreeType library and the converter, then the State itself. It
// runs without taking the mutex, which is deleted along with the State.
void ReleaseState() {
    State* s = g_state;
    if (!s) return;
    for (GdiObject* o : s->live) delete o;
    s->live.clear();
    if (s->library) FT_Done_FreeType(s->library);
    if (s->gbk != reinterpret_cast<iconv_t>(-1)) iconv_close(s->gbk);
    delete s;
    g_state = nullptr;
}

}  // namespace quor::gdi
