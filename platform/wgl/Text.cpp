/*
 * Turns a LOGFONTA into a font file and a pixel size, loads faces with FreeType and renders
 * monochrome glyphs. Faces, glyphs and glBitmap-ready glyph sets are cached for the life of the
 * process behind one mutex. Single bytes come from the family FileOf picks, with half-width codes
 * mapped to their Unicode forms. Code page 932 lead/trail pairs are converted with iconv and drawn
 * from a separate double-byte face, or as an outlined box from WideGlyph when that face is missing
 * or the fault flag is set. Failed lookups are cached as empty glyphs, so each is tried only once.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/wgl/State.h"

namespace quor::wgl::detail {

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// FreeType library and faces, kept for the life of the process.
struct Faces {
    FT_Library lib = nullptr;
    std::map<std::string, FT_Face> faces;
    std::map<std::tuple<std::string, int, unsigned>, Glyph> glyphs;
    std::map<std::pair<std::string, int>, std::vector<BitmapGlyph>> bitmapSets;
    std::mutex lock;

    Faces()
    {
        // When FreeType fails to start, lib stays null and Get returns null for every file.
        if (FT_Init_FreeType(&lib))
            lib = nullptr;
    }
    ~Faces()
    {
        for (auto& f : faces)
            if (f.second)
                FT_Done_Face(f.second);
        if (lib)
            FT_Done_FreeType(lib);
    }
    // A face that failed to open is stored as null too, so a missing file is tried only once.
    // Names not starting with '/' are looked up in the font directory. Callers hold the lock.
    FT_Face Get(const std::string& file)
    {
        auto it = faces.find(file);
        if (it != faces.end())
            return it->second;
        FT_Face face = nullptr;
        const std::string path = file[0] == '/' ? file : std::string(kFontDir) + file;
        if (!lib || FT_New_Face(lib, path.c_str(), 0, &face))
            face = nullptr;
        faces[file] = face;
        return face;
    }
};

Faces& F()
{
    static Faces f;
    return f;
}

// Double-byte characters come from the proportional IPA Gothic face; the first of the places
// distributions put it that exists. Empty when none (said once on stderr).
const std::string& DoubleByteFontFile()
{
    // Computed by the static's initialisation on the first call, so the warning is printed at most
    // once.
    static const std::string file = [] {
        static const char* const candidates[] = {
            "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
            "/usr/share/fonts/truetype/ipafont-gothic/ipagp.ttf",
            "/usr/share/fonts/ipafont-gothic/ipagp.ttf",
            "/usr/share/fonts/ipa-pgothic/ipagp.ttf",
        };
        for (const char* c : candidates)
            if (access(c, R_OK) == 0)
                return std::string(c);
        std::fprintf(stderr, "wgl: IPA P Gothic (ipagp.ttf, package fonts-ipafont-gothic) not "
                             "found; double-byte text draws as boxes\n");
        return std::string();
    }();
    return file;
}

// The character of a code page 932 lead/trail pair; 0 when the pair is not a character.
unsigned DecodeCp932(unsigned char lead, unsigned char trail)
{
    // One descriptor serves the whole process; its only caller here holds the faces lock, so
    // conversions do not overlap.
    static iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 2, ol = sizeof(out);
    // Resets the shift state, so an earlier conversion cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Both bytes must be consumed and exactly one 4-byte UTF-32 unit written (8 bytes free, 4
    // left). Anything else, such as an invalid trail byte, gives 0.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4)
        return 0;
    return out[0] | (out[1] << 8) | (out[2] << 16) | (unsigned(out[3]) << 24);
}

// A glyph slot rendered in one bit per pixel.
void TakeMono(FT_GlyphSlot slot, Glyph& out)
{
    const FT_Bitmap& bm = slot->bitmap;
    out.width = int(bm.width);
    out.height = int(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    // Advances are 26.6 fixed point, so shifting right by 6 gives whole pixels: 640 becomes 10.
    out.advance = int(slot->advance.x >> 6);
    out.mono.assign(size_t(out.width) * out.height, 0);
    for (int r = 0; r < out.height; ++r) {
        const unsigned char* row = bm.buffer + r * bm.pitch;
        for (int c = 0; c < out.width; ++c) {
            // Mono bitmaps pack eight pixels per byte, most significant bit first; grey bitmaps
            // count a pixel as ink from coverage 128 up.
            const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c >> 3] >> (7 - (c & 7))) & 1
                                                                 : row[c] >= 128;
            out.mono[size_t(r) * out.width + c] = ink ? 1 : 0;
        }
    }
}

bool Contains(const char* face, const char* word)
{
    // Only the face is lowercased, so callers pass `word` in lower case.
    std::string a(face), b(word);
    for (auto& c : a)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

// Every face name maps onto the DejaVu family: fixed pitch to Mono, serif names (and
// "Century", and the roman family) to Serif.
std::string FileOf(const LOGFONTA& lf)
{
    // One byte longer than the field, so a name filling all LF_FACESIZE bytes is still terminated.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    std::string family = "DejaVuSans";
    // Low pitch bits equal to 1 mean fixed pitch. For example, "Courier New" at weight 700 with
    // italic set gives the Mono family's -BoldOblique file.
    if ((lf.lfPitchAndFamily & 3) == 1 || Contains(face, "mono") || Contains(face, "courier"))
        family = "DejaVuSansMono";
    else if ((Contains(face, "serif") && !Contains(face, "sans")) || Contains(face, "century") ||
             (lf.lfPitchAndFamily & 0xF0) == FF_ROMAN)
        family = "DejaVuSerif";
    const bool bold = lf.lfWeight >= 600;
    const bool italic = lf.lfItalic != 0;
    std::string style;
    if (bold && italic)
        style = family == "DejaVuSerif" ? "-BoldItalic" : "-BoldOblique";
    else if (bold)
        style = "-Bold";
    else if (italic)
        style = family == "DejaVuSerif" ? "-Italic" : "-Oblique";
    return family + style + ".ttf";
}

// Pixel size of the em: a negative height is the character height, a positive one the cell
// height (which includes the internal leading, about a fifth of it here).
int PixelsOf(const LOGFONTA& lf)
{
    // An lfHeight of -16 gives 16, 20 gives 16 (20 * 4 / 5), 1 gives 0 raised to 1, and 0 gives
    // 13. Both signs are capped at 512.
    if (lf.lfHeight < 0)
        return std::min<int>(-lf.lfHeight, 512);
    if (lf.lfHeight > 0)
        return std::max(1, std::min<int>(lf.lfHeight * 4 / 5, 512));
    return 13;
}

}  // namespace

FontMetrics MetricsOf(const LOGFONTA& lf)
{
    const int px = PixelsOf(lf);
    std::lock_guard<std::mutex> g(F().lock);
    FT_Face face = F().Get(FileOf(lf));
    // Without a usable face, four fifths of the em go above the baseline: 16 pixels give an ascent
    // of 12 and a descent of 4.
    if (!face || FT_Set_Pixel_Sizes(face, 0, px))
        return {px * 4 / 5, px - px * 4 / 5};
    // Metrics are 26.6 fixed point. The descender is negative, so it is negated into a positive
    // distance.
    return {int(face->size->metrics.ascender >> 6), int(-(face->size->metrics.descender >> 6))};
}

Glyph GlyphOf(const LOGFONTA& lf, unsigned code)
{
    const int px = PixelsOf(lf);
    const std::string file = FileOf(lf);
    // The lock is held through loading, because every caller shares the cached faces and their
    // glyph slots.
    std::lock_guard<std::mutex> g(F().lock);
    auto key = std::make_tuple(file, px, code);
    auto it = F().glyphs.find(key);
    if (it != F().glyphs.end())
        return it->second;
    Glyph out;
    // Codes that draw nothing or fail to load keep this default advance of half an em.
    out.advance = px / 2;
    FT_Face face = F().Get(file);
    // Control codes and the bytes that are not characters on their own draw nothing.
    unsigned cp = code;
    if (code < 0x20 || code == 0x7F || code >= 0x80) {
        // Bytes 0xA1 to 0xDF map in order onto U+FF61 to U+FF9F, so 0xA1 becomes 0xFF61 and 0xDF
        // becomes 0xFF9F.
        if (code >= 0xA1 && code <= 0xDF)
            cp = 0xFF61 + (code - 0xA1);  // half-width forms
        else
            cp = 0;
    }
    if (face && cp && !FT_Set_Pixel_Sizes(face, 0, px) &&
        !FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
        TakeMono(face->glyph, out);
    } else if (face && cp == 0 && code >= 0xA1 && code <= 0xDF) {
        out.advance = px / 2;
    }
    // Failures are cached too, so a glyph that could not be loaded is not loaded again.
    F().glyphs[key] = out;
    return out;
}

const std::vector<BitmapGlyph>& BitmapGlyphsOf(const LOGFONTA& lf)
{
    auto key = std::make_pair(FileOf(lf), PixelsOf(lf));
    {
        // Only the lookup holds the lock: GlyphOf takes the same non-recursive mutex, so the set
        // is built unlocked.
        std::lock_guard<std::mutex> g(F().lock);
        const auto it = F().bitmapSets.find(key);
        if (it != F().bitmapSets.end())
            return it->second;
    }
    // Two threads may build the same set at once; emplace keeps the one stored first and drops the
    // other.
    std::vector<BitmapGlyph> set(256);
    for (unsigned code = 0; code < 256; ++code) {
        const Glyph g = GlyphOf(lf, code);
        BitmapGlyph& b = set[code];
        b.width = g.width;
        b.height = g.height;
        b.xorig = float(-g.left);
        // glBitmap measures the origin from the lower-left corner. A glyph 12 rows high with top 9
        // has 3 rows below the baseline, so yorig is 3.
        b.yorig = float(g.height - g.top);
        b.advance = float(g.advance);
        // Rows round up to whole bytes, so 10 pixels take 2 bytes; the extra byte keeps even a
        // blank glyph's buffer non-empty.
        const int rowBytes = (g.width + 7) / 8;
        b.bits.assign(size_t(rowBytes) * g.height + 1, 0);
        for (int r = 0; r < g.height; ++r)
            for (int c = 0; c < g.width; ++c)
                if (g.mono[size_t(r) * g.width + c])
                    b.bits[size_t(g.height - 1 - r) * rowBytes + c / 8] |= uint8_t(0x80 >> (c % 8));
    }
    std::lock_guard<std::mutex> g(F().lock);
    // Entries are never erased, so the set handed out stays where it is.
    return F().bitmapSets.emplace(std::move(key), std::move(set)).first->second;
}

Glyph DoubleByteGlyph(const LOGFONTA& lf, unsigned char lead, unsigned char trail)
{
    const std::string& file = DoubleByteFontFile();
    // The box fallback is not cached; it is rebuilt on every call.
    if (file.empty() || S().faults.noDoubleByteFont)
        return WideGlyph(lf);
    const int px = PixelsOf(lf);
    // Bit 16 keeps pair codes apart from the single-byte codes 0 to 255 in the shared glyph cache.
    const unsigned code = 0x10000u | (unsigned(lead) << 8) | trail;
    std::lock_guard<std::mutex> g(F().lock);
    auto key = std::make_tuple(file, px, code);
    auto it = F().glyphs.find(key);
    if (it != F().glyphs.end())
        return it->second;
    Glyph out;
    // Double-byte glyphs advance a full em, twice the single-byte default.
    out.advance = px;
    const unsigned cp = DecodeCp932(lead, trail);
    FT_Face face = F().Get(file);
    if (face && cp && !FT_Set_Pixel_Sizes(face, 0, px) &&
        !FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        TakeMono(face->glyph, out);
    F().glyphs[key] = out;
    return out;
}

Glyph WideGlyph(const LOGFONTA& lf)
{
    const FontMetrics m = MetricsOf(lf);
    const int px = PixelsOf(lf);
    Glyph g;
    // Builds an outlined box one pixel in from each side and resting on the baseline. With px 16
    // and ascent 12, it is 14 wide and 11 tall, with left 1 and top 11.
    g.advance = px;
    g.width = std::max(px - 2, 1);
    g.height = std::max(m.ascent - 1, 1);
    g.left = 1;
    g.top = m.ascent - 1;
    g.mono.assign(size_t(g.width) * g.height, 0);
    for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c)
            if (r == 0 || c == 0 || r == g.height - 1 || c == g.width - 1)
                g.mono[size_t(r) * g.width + c] = 1;
    return g;
}

}  // namespace quor::wgl::detail
