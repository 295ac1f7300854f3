#pragma once
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <vector>

#include "world/core/IAreaData.h"

namespace quor {

// One run of equal palette indices in a row of an area map.
struct AreaRun {
    std::uint8_t value;    // index into the palette
    std::uint16_t length;  // pixels
};

// An area map: the palette entries of an 8-bit palette bitmap, kept run-length encoded per
// row (large masks are mostly uniform). It answers which palette entry lies at a pixel.
class AreaData : public IAreaData {
public:
    AreaData() = default;
    ~AreaData() override = default;
    AreaData(const AreaData&) = delete;
    AreaData& operator=(const AreaData&) = delete;

    // The palette entry at (x, y); 0 outside the map, past the runs of a row, or where the
    // pixel's index has no palette entry.
    std::int32_t GetValue(std::int32_t x, std::int32_t y) const override;
    // The same lookup, inline: the library's own callers use it, GetValue wraps it.
    std::int32_t ValueAt(std::int32_t x, std::int32_t y) const {
        // Read before the tests, so that a loop of lookups reads them once.
        const auto width = static_cast<std::uint32_t>(width_), height = static_cast<std::uint32_t>(height_);
        const RowIndex* rows = rowIndex_.data();
        // Unsigned, a negative coordinate is beyond every size.
        if (static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height) return 0;
        const RowIndex& row = rows[static_cast<std::uint32_t>(y)];
        // The run holding x is the first whose end lies past x. The ends rise along the row,
        // so the lanes past x are the upper ones and the lowest of them is the run. The
        // stored ends are biased by 0x8000 so that they compare as signed; x is biased alike.
        const __m128i ends = _mm_load_si128(reinterpret_cast<const __m128i*>(row.end));
        const __m128i at = _mm_set1_epi16(static_cast<short>(static_cast<std::uint32_t>(x) ^ 0x8000u));
        const auto past = static_cast<unsigned long>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(ends, at))));
        if (__builtin_expect(past == 0, 0)) return LongRowValue(x, y);
        // The mask has two bits a lane; the index is stored twice a lane to match.
        return valueOf_[row.index[__builtin_ctzl(past)]];
    }

    // Reads the bitmap through the host's resource file system.
    bool LoadFromBitmap(const char* path);
    // Reads the bytes of a bitmap file; name is used in log lines. A failed load logs why
    // and leaves the map as it was.
    bool LoadFromMemory(const void* data, std::size_t size, const char* name);

    bool IsLoaded() const { return loaded_; }
    // The picture's size (a map of another bit count keeps it, with rows of no runs).
    std::int32_t Width() const { return bitmapWidth_; }
    std::int32_t Height() const { return bitmapHeight_; }
    const std::vector<std::uint32_t>& Palette() const { return palette_; }
    // The runs of row y (row 0 is the top of the picture).
    std::vector<AreaRun> Row(std::int32_t y) const;

private:
    // The run of row y holding x when it is not among the row's first kShortRow runs. It
    // writes nothing, so a loop of lookups keeps what it read in registers.
    [[gnu::pure]] std::int32_t LongRowValue(std::int32_t x, std::int32_t y) const;
    // Takes a picture whose pixels hold no palette indices: its size, no rows.
    void SetEmptyRows(std::int32_t width, std::int32_t height, std::vector<std::uint32_t> palette);

    // The extent of the rows kept, which bounds every lookup: the picture's size for an 8-bit
    // picture, 0 x 0 for one of another bit count.
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bitmapWidth_ = 0;
    std::int32_t bitmapHeight_ = 0;
    std::vector<std::uint32_t> palette_;
    // All rows' runs in one array: row y holds runs [rowFirst_[y], rowFirst_[y + 1]).
    // runEnd_ runs parallel to it with (x just past the run, palette entry) pairs, for a
    // branch-free binary search in rows of many runs.
    struct RunEnd {
        std::uint32_t end;
        std::int32_t value;
    };
    std::vector<AreaRun> runs_;
    std::vector<RunEnd> runEnd_;
    std::vector<std::uint32_t> rowFirst_;
    // One 32-byte record per row, so that a lookup mostly reads one record: the ends and
    // palette indices of the row's first kShortRow runs (unused ends padded with 0xFFFF).
    // Most rows hold no more runs than that and are searched with one compare of all their
    // ends at once. An x past the record's last end goes on to runEnd_: in a row of more runs,
    // and at every x in a map too wide for 16-bit ends, whose records hold ends of 0.
    static constexpr std::uint32_t kShortRow = 8;
    struct alignas(32) RowIndex {
        std::uint16_t end[kShortRow];        // each biased by 0x8000
        std::uint8_t index[2 * kShortRow];  // each run's palette index, twice
    };
    static_assert(sizeof(RowIndex) == 32, "two row records to a cache line");
    std::vector<RowIndex> rowIndex_;
    // The palette entry of every index, 0 past the palette; kept in the object, where the
    // lookup reaches it without a pointer.
    std::int32_t valueOf_[256] = {};
    bool loaded_ = false;
};

}  // namespace quor
