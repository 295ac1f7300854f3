/*
 * Parses texture-sheet text with a small cursor that reads numbers through std::from_chars, so the
 * result does not depend on locale, and reads whole lines. ParseSheetText reads four numbers, the
 * texture line, then an optional length and loop flag. ReadSheetFile opens the file through the
 * host's resource file system and hands its bytes to ParseSheetText. SheetGrid and SheetCells turn
 * column and row counts into texture rectangles, clamping the counts so that any parsed values
 * give a usable grid.
 */
#include "world/fx/SheetFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/host/IResFileSystem.h"
#include "world/core/InterfaceTable.h"

namespace quor::world {

namespace {

// ASCII only and locale-free; bytes above 'Z', including those past 127, come back unchanged.
unsigned char Lower(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the file's bytes.
struct Cursor {
    const char* p;  // guard: lent (into the caller's text, for one parse)
    const char* end;  // guard: lent (as p)

    // A decimal number after blanks and line ends: sign, digits with an optional fraction,
    // optional exponent. The cursor stays after what was read; false when nothing was.
    bool Number(float& out) {
        while (p < end && IsSpace(*p)) ++p;
        // Blanks are skipped on p itself, but everything after is scanned on q, so a failed read
        // leaves p just past the blanks.
        const char* q = p;
        bool negative = false;
        // The sign is consumed here and start points past it, because std::from_chars does not
        // take a leading '+'; the value is negated afterward.
        if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
        const char* start = q;
        int digits = 0;
        while (q < end && IsDigit(*q)) ++q, ++digits;
        if (q < end && *q == '.') {
            ++q;
            while (q < end && IsDigit(*q)) ++q, ++digits;
        }
        // A lone "." or sign fails, while ".5" has one digit and reads 0.5.
        if (digits == 0) return false;
        // An exponent is taken only with digits after it: in "1e+x" the number is 1 and the cursor
        // stops before 'e'.
        if (q < end && (*q == 'e' || *q == 'E')) {
            const char* e = q + 1;
            if (e < end && (*e == '+' || *e == '-')) ++e;
            if (e < end && IsDigit(*e)) {
                while (e < end && IsDigit(*e)) ++e;
                q = e;
            }
        }
        float value = 0.0f;
        const auto [last, error] = std::from_chars(start, q, value);
        // Out-of-range text gives an error code, a short parse leaves last before q, and
        // infinities are refused.
        if (error != std::errc() || last != q || !std::isfinite(value)) return false;
        out = negative ? -value : value;
        p = q;
        return true;
    }

    // The rest of the current line (without its line feed); the cursor moves past the feed.
    std::string Line() {
        const char* q = p;
        while (q < end && *q != '\n') ++q;
        std::string line(p, q);
        // At the end of the data p stays at end, so later reads give empty lines and failed
        // numbers.
        p = q < end ? q + 1 : q;
        return line;
    }
};

bool Blank(const std::string& line) {
    for (char c : line)
        if (!IsSpace(c)) return false;
    return true;
}

}  // namespace

bool IsSheetName(const char* name) {
    if (!name) return false;
    const char* dot = std::strrchr(name, '.');
    // Exactly three characters must follow the last dot: "a.SPR" passes, "a.sprx" and "a.sp" fail.
    if (!dot || std::strlen(dot) != 4) return false;
    const char ext[3] = {char(Lower(dot[1])), char(Lower(dot[2])), char(Lower(dot[3]))};
    return std::memcmp(ext, "spr", 3) == 0 || std::memcmp(ext, "ems", 3) == 0;
}

bool ParseSheetText(const char* data, std::size_t size, SheetFile& out) {
    // Null data gives an empty range, so the first number fails and the call returns false.
    Cursor c{data, data + (data ? size : 0)};
    // Parsed into a local copy, so out is assigned only after the four numbers succeed.
    SheetFile sheet;
    if (!c.Number(sheet.columns) || !c.Number(sheet.rows) || !c.Number(sheet.third) || !c.Number(sheet.fourth))
        return false;
    // The rest of the number line (empty, or a carriage return) is no texture name.
    std::string line = c.Line();
    // Text left after the fourth number on its line becomes the texture name; only a blank
    // remainder moves to the next line.
    if (Blank(line)) line = c.Line();
    if (line.size() > SheetFile::kMaxTexture) line.resize(SheetFile::kMaxTexture);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    sheet.texture = std::move(line);
    float length = 0.0f;
    if (c.Number(length)) {
        sheet.length = length;
        float loop = 1.0f;
        // The loop flag counts only when the length was read and is exactly 0 or 1; any other
        // value keeps the default true.
        if (c.Number(loop) && (loop == 0.0f || loop == 1.0f)) sheet.loop = loop != 0.0f;
    }
    out = std::move(sheet);
    return true;
}

SheetResult ReadSheetFile(const char* path, SheetFile& out) {
    common::IResFileSystem* files = Interfaces().resFileSystem;
    common::IResFile* file = files && path ? files->OpenFile(path, 0) : nullptr;
    if (!file) return SheetResult::kMissing;
    const std::uint8_t* data = file->GetData();
    // Null data is treated as size 0, which parses as kBadNumbers; the file is closed only after
    // parsing, while data is still valid.
    const std::uint32_t size = data ? file->GetSize() : 0;
    const bool ok = ParseSheetText(reinterpret_cast<const char*>(data), size, out);
    file->Close();
    return ok ? SheetResult::kOk : SheetResult::kBadNumbers;
}

SheetGrid::SheetGrid(float columns, float rows) {
    // !(v >= 1) also catches NaN, so 0.5 and NaN give 1, while 5000 and infinity give 4096.
    auto sane = [](float v) { return !(v >= 1.0f) ? 1.0f : (v > kMaxCells ? kMaxCells : v); };
    m_columns = sane(columns);
    m_rows = sane(rows);
    m_perRow = static_cast<int>(std::ceil(m_columns));
    // The product is taken in double and is at most 4096 x 4096, which fits an int; it is
    // truncated, so 2.5 x 2 gives 5 frames.
    const double frames = static_cast<double>(m_columns) * static_cast<double>(m_rows);
    m_frames = frames < 1.0 ? 1 : static_cast<int>(frames);
}

void SheetGrid::FrameRect(int frame, float uv[8]) const {
    int f = frame % m_frames;
    // Maps a negative remainder into range: frame -1 of 16 gives 15.
    if (f < 0) f += m_frames;
    const float i = static_cast<float>(f / m_perRow);
    const float j = static_cast<float>(f % m_perRow);
    // Cells are 1 / columns wide even when columns is fractional, so with 2.5 columns the third
    // cell ends at u 1.2.
    const float u0 = j / m_columns, u1 = (j + 1.0f) / m_columns;
    const float v0 = i / m_rows, v1 = (i + 1.0f) / m_rows;
    const float rect[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    std::memcpy(uv, rect, sizeof rect);
}

SheetCells::SheetCells(float columns, float rows, float lastRowCells) {
    auto side = [](float v) {
        // A part cell counts whole and each side is at most kMaxSide, so 2^20 x 2^20 fits int64.
        return std::isfinite(v) && v >= 1.0f ? std::min<std::int64_t>(kMaxSide, std::int64_t(std::ceil(double(v)))) : 1;
    };
    m_columns = std::isfinite(columns) && columns >= 1.0f ? columns : 1.0f;
    m_rows = std::isfinite(rows) && rows >= 1.0f ? rows : 1.0f;
    m_perRow = side(columns);
    m_rowCount = side(rows);
    const std::int64_t last = !(lastRowCells > 0.0f) ? 0
                              : lastRowCells >= float(m_perRow) ? m_perRow
                                                                : std::int64_t(std::ceil(double(lastRowCells)));
    // Columns 4, rows 3 and lastRowCells 2 give 2 x 4 + 2 = 10 cells; lastRowCells 2.3 gives 11,
    // and 0 gives 8.
    m_count = (m_rowCount - 1) * m_perRow + last;
}

void SheetCells::Rect(std::int64_t position, float& u0, float& v0, float& u1, float& v1) const {
    // Positions wrap over the full grid, not Count(), so a position past the sheet's last cell
    // still maps to a grid cell.
    const std::int64_t cell = position % GridCells();
    const auto column = float(cell % m_perRow), row = float(cell / m_perRow);
    u0 = column / m_columns;
    u1 = (column + 1.0f) / m_columns;
    v0 = row / m_rows;
    v1 = (row + 1.0f) / m_rows;
}

}  // namespace quor::world
