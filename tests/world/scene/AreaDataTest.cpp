/*
 * Checks AreaData, which loads an 8-bit BMP into rows of runs of pixel indices and answers a
 * coordinate with the palette entry of the index there. Pictures come from the Bitmap8 fixture,
 * whose Build yields file bytes that Load passes to LoadFromMemory. Runs are read with Row and
 * values with GetValue and ValueAt. Coordinates outside the picture, indices past the palette,
 * refused loads and pictures of other bit counts answer 0, and a refused load keeps a map loaded
 * earlier. The last tests load through LoadFromBitmap, with a file system bound to the host by
 * BoundHost, and check file closing and logging.
 */
#include "world/scene/AreaData.h"

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/BoundHost.h"
#include "tests/support/world/scene/MapFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using quor::AreaData;
using quor::AreaRun;
using quor::fixtures::Bitmap8;
using quor::fixtures::TestPalette;

// Builds the BMP bytes and loads them under the name test.bmp; the bytes live only for the call.
bool Load(AreaData& area, const Bitmap8& bmp) {
    const auto bytes = bmp.Build();
    return area.LoadFromMemory(bytes.data(), bytes.size(), "test.bmp");
}

// Row y must hold exactly these (value, length) runs in order; values are pixel indices, not
// palette entries.
void ExpectRuns(const AreaData& area, std::int32_t y, const std::vector<std::pair<int, int>>& runs) {
    const auto row = area.Row(y);
    ASSERT_EQ(row.size(), runs.size()) << "row " << y;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(row[i].value, runs[i].first) << "row " << y << " run " << i;
        EXPECT_EQ(row[i].length, runs[i].second) << "row " << y << " run " << i;
    }
}

// A 5 x 3 picture whose rows differ, so that a flipped load shows.
Bitmap8 SmallPicture() {
    Bitmap8 bmp;
    bmp.width = 5;
    bmp.height = 3;
    bmp.pixels = {1, 1, 1, 2, 2,
                  0, 3, 3, 3, 0,
                  4, 4, 4, 4, 4};
    bmp.palette = TestPalette(8);
    return bmp;
}

TEST(AreaData, RowsAreRunLengthEncoded) {
    Bitmap8 bmp;
    bmp.width = 4;
    bmp.height = 1;
    bmp.pixels = {3, 3, 5, 3};
    bmp.palette = TestPalette(6);
    AreaData area;
    ASSERT_TRUE(Load(area, bmp));
    // Pixels 3, 3, 5, 3 give three runs, index 3 for two pixels, 5 for one and 3 for one: a value
    // that comes back after another starts a new run.
    ExpectRuns(area, 0, {{3, 2}, {5, 1}, {3, 1}});
    // GetValue maps the index through the palette, e.g. x 2 lands in the run of index 5.
    EXPECT_EQ(area.GetValue(2, 0), static_cast<std::int32_t>(bmp.palette[5]));
    EXPECT_EQ(area.GetValue(0, 0), static_cast<std::int32_t>(bmp.palette[3]));
    EXPECT_EQ(area.GetValue(3, 0), static_cast<std::int32_t>(bmp.palette[3]));
}

TEST(AreaData, GetValueMatchesThePictureAndAnswersZeroOutside) {
    const Bitmap8 bmp = SmallPicture();
    AreaData area;
    ASSERT_TRUE(Load(area, bmp));
    EXPECT_EQ(area.Width(), 5);
    EXPECT_EQ(area.Height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(area.GetValue(x, y), static_cast<std::int32_t>(bmp.palette[bmp.pixels[y * 5 + x]])) << x << "," << y;
        }
    }
    // Negative, just-past-the-end and far-off coordinates all answer 0.
    const std::pair<int, int> outside[] = {{-1, 0}, {5, 0}, {0, -1}, {0, 3}, {-100000, 1}, {1, 1 << 30}};
    for (auto [x, y] : outside) EXPECT_EQ(area.GetValue(x, y), 0) << x << "," << y;
    // Row 1 is 0, 3, 3, 3, 0, which makes three runs.
    ExpectRuns(area, 1, {{0, 1}, {3, 3}, {0, 1}});
}

TEST(AreaData, NegativeHeightLoadsUpsideDown) {
    Bitmap8 bmp = SmallPicture();
    bmp.height = -3;  // stored top row first, still read as the bottom row
    AreaData area;
    ASSERT_TRUE(Load(area, bmp));
    EXPECT_EQ(area.Height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Map row y holds fixture pixel row 2 - y, e.g. y 0 reads the row of fours.
            EXPECT_EQ(area.GetValue(x, y), static_cast<std::int32_t>(bmp.palette[bmp.pixels[(2 - y) * 5 + x]]));
        }
    }
}

TEST(AreaData, ColoursUsedZeroReads256Entries) {
    Bitmap8 bmp = SmallPicture();
    bmp.palette = TestPalette(256);
    // colorsUsed 0 means a full 256-entry palette, so index 255 resolves.
    bmp.colorsUsed = 0;
    bmp.pixels[0] = 255;
    AreaData area;
    ASSERT_TRUE(Load(area, bmp));
    EXPECT_EQ(area.Palette().size(), 256u);
    EXPECT_EQ(area.GetValue(0, 0), static_cast<std::int32_t>(bmp.palette[255]));
}

TEST(AreaData, IndexWithoutPaletteEntryAnswersZero) {
    Bitmap8 bmp = SmallPicture();
    bmp.palette = TestPalette(3);  // indices 3 and 4 have no entry
    AreaData area;
    ASSERT_TRUE(Load(area, bmp));
    // (0, 2) holds index 4 and (1, 1) index 3, both past the three entries; (3, 0) holds index 2,
    // which still resolves.
    EXPECT_EQ(area.GetValue(0, 2), 0);
    EXPECT_EQ(area.GetValue(1, 1), 0);
    EXPECT_EQ(area.GetValue(3, 0), static_cast<std::int32_t>(bmp.palette[2]));
}

TEST(AreaData, PaletteFollowsALargerInformationHeader) {
    Bitmap8 bmp = SmallPicture();
    // With a 124-byte information header the palette is read after that header.
    bmp.infoSize = 124;
    AreaData area;
    ASSERT_TRUE(Load(area, bmp));
    EXPECT_EQ(area.GetValue(3, 0), static_cast<std::int32_t>(bmp.palette[2]));
}

TEST(AreaData, RowsWiderThanARunSplitTheirRuns) {
    Bitmap8 bmp;
    bmp.width = 70000;
    bmp.height = 1;
    bmp.pixels.assign(70000, 1);
    bmp.pixels[69999] = 2;
    bmp.palette = TestPalette(4);
    AreaData area;
    ASSERT_TRUE(Load(area, bmp));
    // 70000 pixels of index 1 with a final 2: runs stop at 65535 pixels, so the 69999 ones split
    // into 65535 and 4464, followed by the single 2.
    ExpectRuns(area, 0, {{1, 65535}, {1, 4464}, {2, 1}});
    // Lookups on both sides of the split, at x 65534 and 65535, still find index 1.
    EXPECT_EQ(area.GetValue(65534, 0), static_cast<std::int32_t>(bmp.palette[1]));
    EXPECT_EQ(area.GetValue(65535, 0), static_cast<std::int32_t>(bmp.palette[1]));
    EXPECT_EQ(area.GetValue(69999, 0), static_cast<std::int32_t>(bmp.palette[2]));
}

TEST(AreaData, RandomPicturesMatchDirectIndexing) {
    std::uint32_t state = 1;
    auto next = [&state] {
        // A linear congruential step; bits 16 to 30 give values from 0 to 32767, so each run of
        // the test sees the same pictures.
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    // A lookup takes one of three ways: rows of few runs, x past the first runs of a row of
    // many, and every row of a map too wide for 16-bit run ends. Small pictures bring the
    // first two; a few rounds of the widest narrow map and of wider ones the rest.
    struct Kind {
        int rounds, minWidth, widthSpread, maxHeight;
    } const kinds[] = {{40, 1, 37, 19}, {2, 65535, 1, 3}, {3, 65536, 5000, 3}};
    int fewRuns = 0, manyRuns = 0, wideRows = 0, round = 0;
    for (const Kind& kind : kinds) {
        for (int k = 0; k < kind.rounds; ++k, ++round) {
            Bitmap8 bmp;
            bmp.width = kind.minWidth + next() % kind.widthSpread;
            bmp.height = 1 + next() % kind.maxHeight;
            const int colours = 1 + next() % 6;
            for (int y = 0; y < bmp.height; ++y) {
                // Mostly repeats, so that rows hold runs of every length; some wide rows
                // change value only a few times.
                const int change = bmp.width > 100 && next() % 2 ? bmp.width / 4 : 4;
                for (int x = 0; x < bmp.width; ++x) {
                    // x == 0 forces a fresh value, so a row never continues the previous row's
                    // last pixel.
                    const int v = next() % change == 0 || x == 0 ? next() % colours : bmp.pixels.back();
                    bmp.pixels.push_back(static_cast<std::uint8_t>(v));
                }
            }
            // Some pictures use indices past their palette, which answer 0.
            bmp.palette = TestPalette(static_cast<std::size_t>(k % 5 == 4 && colours > 1 ? colours - 1 : colours));
            AreaData area;
            ASSERT_TRUE(Load(area, bmp));
            auto expected = [&](int x, int y) {
                const std::uint8_t index = bmp.pixels[static_cast<std::size_t>(y) * bmp.width + x];
                return index < bmp.palette.size() ? static_cast<std::int32_t>(bmp.palette[index]) : 0;
            };
            for (int y = 0; y < bmp.height; ++y) {
                int total = 0;
                // Run lengths of each row must add up to the width.
                for (const AreaRun& run : area.Row(y)) total += run.length;
                EXPECT_EQ(total, bmp.width);
                (bmp.width > 65535 ? wideRows : area.Row(y).size() <= 8 ? fewRuns : manyRuns) += 1;
                for (int x = 0; x < bmp.width; ++x) {
                    ASSERT_EQ(area.GetValue(x, y), expected(x, y)) << "round " << round << " at " << x << "," << y;
                    // GetValue and ValueAt must both agree with direct indexing at every pixel.
                    ASSERT_EQ(area.ValueAt(x, y), expected(x, y)) << "round " << round << " at " << x << "," << y;
                }
            }
            // Edges and the int32 extremes must answer 0 from both lookups.
            const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {bmp.width, 0}, {0, bmp.height},
                                                   {INT32_MIN, 0}, {0, INT32_MAX}, {INT32_MAX, INT32_MIN}};
            for (auto [x, y] : outside) {
                EXPECT_EQ(area.GetValue(x, y), 0) << x << "," << y;
                EXPECT_EQ(area.ValueAt(x, y), 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(fewRuns, 0);
    EXPECT_GT(manyRuns, 0);
    EXPECT_GT(wideRows, 0);
}

TEST(AreaData, EveryTruncatedPrefixIsRefused) {
    const auto bytes = SmallPicture().Build();
    // Every length from 0 to one byte short of the file is refused, leaves nothing loaded and
    // answers 0.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        AreaData area;
        const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(area.LoadFromMemory(prefix.data(), prefix.size(), "cut.bmp")) << n;
        EXPECT_FALSE(area.IsLoaded());
        EXPECT_EQ(area.GetValue(0, 0), 0);
    }
}

TEST(AreaData, BadHeadersAreRefused) {
    // Each case patches one header field of a valid file in place.
    struct Case {
        const char* what;
        std::size_t offset, size;
        std::uint32_t value;
    } cases[] = {
        {"magic", 0, 2, 0x4D58},
        {"short information header", 14, 4, 12},
        {"zero width", 18, 4, 0},
        {"negative width", 18, 4, static_cast<std::uint32_t>(-5)},
        {"zero height", 22, 4, 0},
        {"rows beyond the file", 22, 4, 4},
        {"huge height", 22, 4, 0x7FFFFFFF},
        {"lowest height", 22, 4, 0x80000000u},
        {"257 colours", 46, 4, 257},
        {"colours beyond the file", 46, 4, 200},
        {"pixels beyond the file", 10, 4, 0xFFFFFFFFu},
        {"pixels at the end", 10, 4, 0},  // patched below to the file size
    };
    const auto good = SmallPicture().Build();
    for (const Case& c : cases) {
        auto bytes = good;
        std::uint32_t value = c.value;
        // This case's value is computed from the built file's size.
        if (std::string(c.what) == "pixels at the end") value = static_cast<std::uint32_t>(bytes.size() - 10);
        // Writes value low byte first over size bytes at offset, matching the little-endian BMP
        // header fields the cases name.
        for (std::size_t i = 0; i < c.size; ++i) bytes[c.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        AreaData area;
        EXPECT_FALSE(area.LoadFromMemory(bytes.data(), bytes.size(), "bad.bmp")) << c.what;
        // A refused load leaves a new AreaData answering 0.
        EXPECT_EQ(area.GetValue(0, 0), 0) << c.what;
    }
}

// Only 8-bit pictures hold palette indices: a picture of any other bit count loads with
// rows of no runs, and every lookup answers 0. Its pixel bytes and palette are never looked at.
TEST(AreaData, OtherBitCountsLoadWithEmptyRows) {
    for (const std::uint16_t bits : {1, 4, 16, 24, 32}) {
        Bitmap8 bmp = SmallPicture();
        bmp.bitCount = bits;
        bmp.palette.clear();  // no palette: 256 entries would lie past the file
        bmp.colorsUsed = 0;
        AreaData area;
        // Other bit counts still load, with width and height taken from the header.
        ASSERT_TRUE(Load(area, bmp)) << bits;
        EXPECT_TRUE(area.IsLoaded());
        EXPECT_EQ(area.Width(), 5);
        EXPECT_EQ(area.Height(), 3);
        for (std::int32_t y = -1; y <= 3; ++y) {
            EXPECT_TRUE(area.Row(y).empty()) << bits << " row " << y;
            for (std::int32_t x = -1; x <= 5; ++x) EXPECT_EQ(area.GetValue(x, y), 0) << bits << " " << x << "," << y;
        }
    }
    // A huge true-colour picture costs nothing: none of its rows is read.
    Bitmap8 big = SmallPicture();
    big.bitCount = 24;
    big.palette.clear();
    big.colorsUsed = 0;
    auto bytes = big.Build();
    for (std::size_t at : {18u, 22u}) bytes[at + 3] = 0x70;  // 0x70000005 x 0x70000003
    AreaData area;
    ASSERT_TRUE(area.LoadFromMemory(bytes.data(), bytes.size(), "big.bmp"));
    // Even well inside the claimed size, the lookup answers 0.
    EXPECT_EQ(area.GetValue(1000000, 1000000), 0);
}

// The compression field is not looked at: an 8-bit picture's bytes are taken as they stand.
TEST(AreaData, CompressionFieldIsNotRead) {
    for (const std::uint32_t compression : {1u, 2u, 3u, 0x12345678u}) {
        Bitmap8 bmp = SmallPicture();
        bmp.compression = compression;
        AreaData area;
        ASSERT_TRUE(Load(area, bmp)) << compression;
        // Row 0 still reads as raw indices 1, 1, 1, 2, 2, whatever the compression field says.
        ExpectRuns(area, 0, {{1, 3}, {2, 2}});
        EXPECT_EQ(area.GetValue(2, 2), static_cast<std::int32_t>(bmp.palette[4]));
    }
}

TEST(AreaData, FailedLoadKeepsTheEarlierMap) {
    const Bitmap8 bmp = SmallPicture();
    AreaData area;
    ASSERT_TRUE(Load(area, bmp));
    Bitmap8 bad = bmp;
    // A bad magic byte makes the second load fail.
    bad.magic[0] = 'X';
    EXPECT_FALSE(Load(area, bad));
    // The first map still answers at (3, 0).
    EXPECT_EQ(area.GetValue(3, 0), static_cast<std::int32_t>(bmp.palette[2]));
}

}  // namespace

namespace {

TEST(AreaData, LoadsThroughTheResourceFileSystem) {
    auto files = std::make_unique<quor::host::MemoryFileSystem>();
    auto* memory = files.get();
    const Bitmap8 bmp = SmallPicture();
    memory->AddFile("maps/mask.bmp", bmp.Build());
    // BoundHost installs the memory file system for the test's scope; files is moved in, so memory
    // keeps a raw pointer for inspection.
    quor::test::BoundHost bound(std::move(files));
    AreaData area;
    // Upper case and a backslash still find maps/mask.bmp.
    ASSERT_TRUE(area.LoadFromBitmap("MAPS\\Mask.bmp"));
    EXPECT_EQ(area.GetValue(4, 0), static_cast<std::int32_t>(bmp.palette[2]));
    EXPECT_EQ(memory->OpenFileCount(), 0);  // closed again
}

TEST(AreaData, MissingFileLogsTheErrorAndStaysEmpty) {
    quor::test::BoundHost bound;
    // Clears earlier entries, so the check below sees only this load's messages.
    bound.host.log.Clear();
    AreaData area;
    EXPECT_FALSE(area.LoadFromBitmap("maps\\none.bmp"));
    EXPECT_FALSE(area.IsLoaded());
    EXPECT_EQ(area.GetValue(0, 0), 0);
    bool logged = false;
    // The exact error line logged for a missing file, with the path and its backslash as given.
    for (const auto& e : bound.host.log.Entries()) logged = logged || e.text == "[ERROR] 遮罩贴图： maps\\none.bmp 不存在!";
    EXPECT_TRUE(logged);
}

TEST(AreaData, BadFileLogsWhyAndIsClosed) {
    auto files = std::make_unique<quor::host::MemoryFileSystem>();
    auto* memory = files.get();
    auto bytes = SmallPicture().Build();
    bytes[0] = 'X';  // no bitmap
    memory->AddFile("bad.bmp", bytes);
    quor::test::BoundHost bound(std::move(files));
    bound.host.log.Clear();
    AreaData area;
    EXPECT_FALSE(area.LoadFromBitmap("bad.bmp"));
    // The file is closed even though the load failed.
    EXPECT_EQ(memory->OpenFileCount(), 0);
    bool logged = false;
    // rfind from position 0 tests that the text starts with this prefix.
    for (const auto& e : bound.host.log.Entries()) logged = logged || e.text.rfind("[ERROR] area map bad.bmp", 0) == 0;
    EXPECT_TRUE(logged);
}

}  // namespace
