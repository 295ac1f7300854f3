/*
 * Writes small uncompressed recordings with RiffAviWriter, through its own Write and through
 * AVIStreamWrite, then reads them back with ParseAvi to check header fields, chunk sizes and the
 * idx1 index byte by byte. Other cases drive the writer into refusals and into a disk that fills
 * at a chosen byte. They use the static RiffAviWriter::failWriteAfter, which each test sets only
 * around its own writers and puts back to -1 before anything else writes. These cases check that a
 * failed or abandoned recording leaves no file and keeps an earlier one in place. The reader then
 * gets every truncation and a table of corrupted fields, and RecordingAviStream is checked as a
 * recorder of calls.
 */
#include "platform/avifile/AviReader.h"
#include "platform/avifile/AviStream.h"
#include "platform/avifile/RecordingAviStream.h"
#include "platform/avifile/RiffAviWriter.h"
#include "platform/avifile/RiffLayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quor::avi::AviFile;
using quor::avi::ParseAvi;
using quor::avi::RiffAviWriter;
using quor::avi::VideoFormat;

std::string TempPath(const std::string& leaf) {
    const fs::path dir = fs::path(QUOR_BINARY_DIR) / "test_out" / "avifile";
    fs::create_directories(dir);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return (dir / (std::string(info->name()) + "_" + leaf)).string();
}

// Reads a whole file into bytes; a file that is missing or cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian 32-bit read at byte offset at: the bytes 18 00 00 00 give 24. The caller keeps at
// + 3 inside the vector.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

// The inverse of Le32: v = 24 stores 18 00 00 00 from offset at.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Byte i is seed + 7 * i modulo 256, so seed 40 starts 40, 47, 54. Each frame gets its own seed,
// so a frame read back from the wrong place shows as a mismatch.
std::vector<uint8_t> Frame(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> f(size);
    for (uint32_t i = 0; i < size; ++i) f[i] = static_cast<uint8_t>(seed + i * 7);
    return f;
}

// Writes `frames` frames of a 3x2 24-bit video (rows padded to 12 bytes) and returns the file.
std::vector<uint8_t> WriteSmallAvi(const std::string& path, int frames,
                                   std::vector<std::vector<uint8_t>>* written = nullptr) {
    // Width 3, height 2, 24 bits per pixel, 10 frames per second, as the parse test reads back.
    // Each 9-byte row pads to 12, so FrameSize is 24.
    VideoFormat fmt{3, 2, 24, 10};
    auto w = RiffAviWriter::Open(path, fmt);
    // EXPECT rather than ASSERT because the function returns a value; an empty result then fails
    // the caller's own checks.
    EXPECT_TRUE(w);
    if (!w) return {};
    for (int i = 0; i < frames; ++i) {
        auto f = Frame(w->FrameSize(), static_cast<uint8_t>(i * 40));
        EXPECT_EQ(AVIStreamWrite(w.get(), i, 1, f.data(), static_cast<long>(f.size()),
                                 AVIIF_KEYFRAME, nullptr, nullptr),
                  AVIERR_OK);
        if (written) written->push_back(f);
    }
    // The bytes are read only after Close returns, because the tests check the sizes and index of
    // the finished file.
    EXPECT_TRUE(w->Close());
    return ReadAll(path);
}

TEST(RiffAviWriter, FramesParseBackThroughTheirIndexEntries) {
    std::vector<std::vector<uint8_t>> frames;
    const auto bytes = WriteSmallAvi(TempPath("three.avi"), 3, &frames);
    std::string why;
    const auto avi = ParseAvi(bytes.data(), bytes.size(), &why);
    ASSERT_TRUE(avi) << why;
    EXPECT_EQ(avi->width, 3u);
    EXPECT_EQ(avi->height, 2);
    EXPECT_EQ(avi->bitCount, 24);
    EXPECT_EQ(avi->compression, 0u);
    EXPECT_EQ(avi->sizeImage, 24u);  // two rows of 9 bytes padded to 12
    // 1,000,000 microseconds divided by 10 frames per second.
    EXPECT_EQ(avi->microSecPerFrame, 100000u);
    EXPECT_EQ(avi->rate, 10u);
    EXPECT_EQ(avi->scale, 1u);
    EXPECT_EQ(avi->streams, 1u);
    EXPECT_EQ(avi->totalFrames, 3u);
    EXPECT_EQ(avi->length, 3u);
    ASSERT_EQ(avi->frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& f = avi->frames[i];
        EXPECT_EQ(f.flags, AVIIF_KEYFRAME);
        ASSERT_EQ(f.size, frames[i].size());
        // dataOffset points at the payload itself; the chunk's 8-byte header (id, then size) lies
        // just before it, so the id starts at dataOffset - 8.
        EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), bytes.begin() + f.dataOffset));
        EXPECT_EQ(std::string(bytes.begin() + f.dataOffset - 8, bytes.begin() + f.dataOffset - 4),
                  "00db");
    }
}

TEST(RiffAviWriter, SizesAddUp) {
    const auto bytes = WriteSmallAvi(TempPath("sizes.avi"), 4);
    namespace L = quor::avi::layout;
    const uint32_t frame = 24;
    // The movi list holds the 4-byte movi word, then for each frame an 8-byte chunk header and 24
    // bytes of data: 4 + 4 * 32 = 132.
    const uint32_t movi = 4 + 4 * (8 + frame);
    // The idx1 chunk is an 8-byte header plus one 16-byte entry per frame: 8 + 64 = 72.
    const uint32_t index = 8 + 4 * 16;
    // The file ends right after the index: everything before the movi list, then its 8-byte list
    // header, then 132 and 72.
    ASSERT_EQ(bytes.size(), size_t(L::kMoviList) + 8 + movi + index);
    // A RIFF size counts neither the RIFF id nor its own size field, hence the 8.
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);                  // RIFF size
    EXPECT_EQ(Le32(bytes, L::kMoviList + 4), movi);               // movi list size
    EXPECT_EQ(Le32(bytes, L::kHdrlList + 4), L::kHdrlSize);
    EXPECT_EQ(Le32(bytes, L::kAvihChunk + 8 + 28), frame);         // suggested buffer
    const size_t idx = L::kMoviList + 8 + movi;
    EXPECT_EQ(std::string(bytes.begin() + idx, bytes.begin() + idx + 4), "idx1");
    EXPECT_EQ(Le32(bytes, idx + 4), 4u * 16);
    // Each entry's offset field sits 8 bytes in, after its id and flags, and counts from the movi
    // word, so the frames lie at 4, 36, 68 and 100.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Le32(bytes, idx + 8 + 16 * i + 8), 4 + i * (8 + frame));  // from "movi"
}

TEST(RiffAviWriter, EmptyRecordingIsAValidFile) {
    // With zero frames, Close must still leave a file the reader accepts, with an empty frame
    // list.
    const auto bytes = WriteSmallAvi(TempPath("empty.avi"), 0);
    std::string why;
    const auto avi = ParseAvi(bytes.data(), bytes.size(), &why);
    ASSERT_TRUE(avi) << why;
    EXPECT_TRUE(avi->frames.empty());
}

TEST(RiffAviWriter, FrameWithoutKeyFlagIsIndexedWithout) {
    const std::string path = TempPath("delta.avi");
    // At 2x2 and 32 bits, an 8-byte row needs no padding, so a frame is the 16 bytes passed below.
    auto w = RiffAviWriter::Open(path, {2, 2, 32, 25});
    ASSERT_TRUE(w);
    auto f = Frame(w->FrameSize(), 1);
    ASSERT_EQ(w->Write(0, 1, f.data(), 16, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
    // Flags 0 on the second frame must reach its index entry as given.
    ASSERT_EQ(w->Write(1, 1, f.data(), 16, 0, nullptr, nullptr), AVIERR_OK);
    ASSERT_TRUE(w->Close());
    const auto avi = quor::avi::ParseAviFile(path);
    ASSERT_TRUE(avi);
    ASSERT_EQ(avi->frames.size(), 2u);
    EXPECT_EQ(avi->frames[0].flags, AVIIF_KEYFRAME);
    EXPECT_EQ(avi->frames[1].flags, 0u);
}

TEST(RiffAviWriter, RefusesWritesItCannotStore) {
    auto w = RiffAviWriter::Open(TempPath("refuse.avi"), {2, 2, 24, 25});
    ASSERT_TRUE(w);
    auto f = Frame(w->FrameSize(), 3);
    const long n = static_cast<long>(f.size());
    // Both start at -1, so the checks below prove that each refused write sets them to 0.
    long samples = -1, bytes = -1;
    struct Case { long start, samples, size; const void* buf; AVIRESULT expect; };
    // Here a frame is 2x2 at 24 bits: 6-byte rows pad to 8, so n is 16 and n - 1 is not a whole
    // frame.
    const Case cases[] = {
        {1, 1, n, f.data(), AVIERR_BADPARAM},      // gap in the sample indices
        {0, 2, n, f.data(), AVIERR_BADPARAM},      // two frames in one chunk
        {0, 1, n, nullptr, AVIERR_BADPARAM},
        {0, 1, n - 1, f.data(), AVIERR_BADSIZE},   // not a whole frame
        {0, 1, -5, f.data(), AVIERR_BADSIZE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(w->Write(c.start, c.samples, c.buf, c.size, AVIIF_KEYFRAME, &samples, &bytes),
                  c.expect);
        EXPECT_EQ(samples, 0);
        EXPECT_EQ(bytes, 0);
    }
    // Refused writes leave the frame count at 0, and a write at sample 0 is accepted right after
    // them.
    EXPECT_EQ(w->FrameCount(), 0);
    EXPECT_EQ(w->Write(0, 1, f.data(), n, AVIIF_KEYFRAME, &samples, &bytes), AVIERR_OK);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bytes, n);
    // A null stream passed to the free function gets the same code as a bad argument.
    EXPECT_EQ(AVIStreamWrite(nullptr, 0, 1, f.data(), n, AVIIF_KEYFRAME, &samples, &bytes),
              AVIERR_BADPARAM);
}

TEST(RiffAviWriter, OpenRefusesBadFormatsAndUnwritablePaths) {
    std::string why;
    // The bad formats are zero width, negative height, 8 bits per pixel, zero rate, and a 100000 x
    // 100000 frame at 32 bits, which is 40,000,000,000 bytes and far more than 2^32.
    const VideoFormat bad[] = {{0, 2, 24, 25}, {2, -2, 24, 25}, {2, 2, 8, 25}, {2, 2, 24, 0},
                               {100000, 100000, 32, 25}};
    for (const auto& f : bad) EXPECT_FALSE(RiffAviWriter::Open(TempPath("bad.avi"), f, &why));
    EXPECT_FALSE(RiffAviWriter::Open("/nonexistent-dir/x.avi", {2, 2, 24, 25}, &why));
    // Each failure overwrites why, so only the last message, from the unwritable path, is checked
    // for its wording.
    EXPECT_NE(why.find("cannot create"), std::string::npos);
}

// A disk that fills at any byte of a recording (headers, a frame, the index): the write or
// the close fails, and no file whose headers claim what it does not hold is left behind.
TEST(RiffAviWriter, RecordingThatRunsOutOfRoomLeavesNoFile) {
    // The size of a complete three-frame recording, written with no limit set.
    const size_t whole = WriteSmallAvi(TempPath("probe.avi"), 3).size();
    ASSERT_GT(whole, 0u);
    const std::string path = TempPath("full.avi");
    // Steps of 5 bytes from 0 put the failure in the headers, inside each frame and inside the
    // index.
    for (size_t room = 0; room < whole; room += 5) {
        SCOPED_TRACE(room);
        // Each case starts with no file there (one kept from before stays: see below).
        fs::remove(path);
        // The byte budget for this case. It goes back to -1, the value the other writers run with,
        // before any assertion can return early.
        RiffAviWriter::failWriteAfter = static_cast<long long>(room);
        auto w = RiffAviWriter::Open(path, {3, 2, 24, 10});
        bool ok = w != nullptr;
        // ok stays false after the first refused write, so no later frame is tried.
        for (long i = 0; ok && i < 3; ++i) {
            auto f = Frame(w->FrameSize(), 9);
            ok = AVIStreamWrite(w.get(), i, 1, f.data(), static_cast<long>(f.size()),
                                AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
        }
        // Close runs even after a failed write; at least one of the writes or the close must
        // report failure.
        if (w) ok = w->Close() && ok;
        RiffAviWriter::failWriteAfter = -1;
        EXPECT_FALSE(ok);
        EXPECT_FALSE(fs::exists(path));
        // Given up without a close: the same.
        RiffAviWriter::failWriteAfter = static_cast<long long>(room);
        // In the second pass, the writer is dropped by reset without Close, after at most one
        // frame.
        w = RiffAviWriter::Open(path, {3, 2, 24, 10});
        if (w) {
            auto f = Frame(w->FrameSize(), 9);
            AVIStreamWrite(w.get(), 0, 1, f.data(), static_cast<long>(f.size()), AVIIF_KEYFRAME,
                           nullptr, nullptr);
        }
        w.reset();
        RiffAviWriter::failWriteAfter = -1;
        // A one-frame file is two frames smaller. Each frame takes an 8-byte chunk header, 24
        // bytes of data and a 16-byte index entry, 48 bytes in all, so the file is 96 bytes less
        // than whole. Only budgets below that must leave no file.
        if (room < whole - 2 * (8 + 24 + 16)) {  // less than a whole one-frame file
            EXPECT_FALSE(fs::exists(path));
        }
    }
    // With room to spare the same recording is whole.
    RiffAviWriter::failWriteAfter = static_cast<long long>(whole);
    // A budget exactly equal to the complete size is enough.
    EXPECT_EQ(WriteSmallAvi(path, 3).size(), whole);
    RiffAviWriter::failWriteAfter = -1;
    EXPECT_TRUE(quor::avi::ParseAviFile(path));
}

// A recording that fails (the disk fills at any byte of it) keeps the host's earlier file at
// that path as it was and leaves no other file beside it; a whole recording replaces it.
TEST(RiffAviWriter, FailedRecordingKeepsTheEarlierFileAtItsPath) {
    const size_t whole = WriteSmallAvi(TempPath("probe.avi"), 3).size();
    ASSERT_GT(whole, 0u);
    const fs::path dir = TempPath("folder");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Counts the folder's entries; a count of one means no leftover file sits beside movie.avi.
    const auto entries = [&] {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    };
    const std::string path = (dir / "movie.avi").string();
    // 6000 bytes of 0x5A, unlike any recording, so any change to the file shows.
    const std::vector<uint8_t> earlier(6000, 0x5A);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(earlier.data()),
               static_cast<std::streamsize>(earlier.size()));
    // Steps of 7 bytes place the failure points differently from the previous test.
    for (size_t room = 0; room < whole; room += 7) {
        SCOPED_TRACE(room);
        // Each budget is tried once with a close and once abandoned.
        for (bool close : {true, false}) {
            RiffAviWriter::failWriteAfter = static_cast<long long>(room);
            auto w = RiffAviWriter::Open(path, {3, 2, 24, 10});
            for (long i = 0; w && i < 3; ++i) {
                auto f = Frame(w->FrameSize(), 9);
                AVIStreamWrite(w.get(), i, 1, f.data(), static_cast<long>(f.size()),
                               AVIIF_KEYFRAME, nullptr, nullptr);
            }
            if (w && close) {
                EXPECT_FALSE(w->Close());
            }
            w.reset();
            RiffAviWriter::failWriteAfter = -1;
            // The earlier file must stay byte for byte as written, closed or abandoned.
            EXPECT_EQ(ReadAll(path), earlier);
            EXPECT_EQ(entries(), 1);
        }
    }
    // With no budget set, the complete recording replaces the earlier file and is still the only
    // entry.
    EXPECT_EQ(WriteSmallAvi(path, 3).size(), whole);
    EXPECT_TRUE(quor::avi::ParseAviFile(path));
    EXPECT_EQ(entries(), 1);
}

// A recording opened by a relative name lands at the file that name meant when it opened,
// though the host changes its working directory while it records.
TEST(RiffAviWriter, RecordingByARelativeNameOutlivesAChangeOfWorkingDirectory) {
    const fs::path dir = TempPath("cwd");
    fs::remove_all(dir);
    fs::create_directories(dir / "start");
    fs::create_directories(dir / "elsewhere");
    const fs::path before = fs::current_path();
    // The working directory is start when Open resolves the relative name, and elsewhere for the
    // write and the close.
    fs::current_path(dir / "start");
    auto w = RiffAviWriter::Open("movie.avi", {3, 2, 24, 10});
    fs::current_path(dir / "elsewhere");
    bool closed = false;
    if (w) {
        auto f = Frame(w->FrameSize(), 5);
        EXPECT_EQ(AVIStreamWrite(w.get(), 0, 1, f.data(), static_cast<long>(f.size()),
                                 AVIIF_KEYFRAME, nullptr, nullptr),
                  AVIERR_OK);
        closed = w->Close();
    }
    // Restored before any ASSERT, because a failing ASSERT returns at once and would leave the
    // process in the temporary folder.
    fs::current_path(before);
    ASSERT_TRUE(w);
    EXPECT_TRUE(closed);
    const auto avi = quor::avi::ParseAviFile((dir / "start" / "movie.avi").string());
    ASSERT_TRUE(avi);
    EXPECT_EQ(avi->frames.size(), 1u);
    // start must hold just the recording, and elsewhere nothing.
    for (const char* sub : {"start", "elsewhere"})
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / sub), fs::directory_iterator()),
                  sub[0] == 's' ? 1 : 0)
            << sub;
}

// While a recording replaces a file, what it writes is no more readable than that file: the
// file it is written in carries the target's permissions from the start.
TEST(RiffAviWriter, RecordingIsNeverMoreReadableThanTheFileItReplaces) {
    const fs::path dir = TempPath("private");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "movie.avi";
    // An earlier file at the target, narrowed below to owner read and write.
    std::ofstream(path) << "earlier";
    const auto mode = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(path, mode);
    auto w = RiffAviWriter::Open(path.string(), {3, 2, 24, 10});
    ASSERT_TRUE(w);
    // While the writer is open, every entry in the folder must have exactly those permissions.
    // That covers the target and whatever file the recording is being written in.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.status().permissions() & fs::perms::all, mode) << e.path();
    EXPECT_TRUE(w->Close());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, mode);
    EXPECT_TRUE(quor::avi::ParseAviFile(path.string()));
}

TEST(AviReader, EveryTruncationFailsWithAReason) {
    const auto bytes = WriteSmallAvi(TempPath("prefix.avi"), 2);
    ASSERT_FALSE(bytes.empty());
    // Every proper prefix, from 0 bytes up to one byte short of the whole file, must be refused
    // with a reason.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);  // exact-size heap block
        std::string why;
        EXPECT_FALSE(ParseAvi(cut.data(), cut.size(), &why)) << n;
        EXPECT_FALSE(why.empty()) << n;
    }
    EXPECT_TRUE(ParseAvi(bytes.data(), bytes.size()));
}

TEST(AviReader, CorruptFieldsFailWithAReason) {
    namespace L = quor::avi::layout;
    const auto good = WriteSmallAvi(TempPath("corrupt.avi"), 2);
    // The idx1 chunk starts after the movi list's 8-byte header, its 4-byte movi word and two
    // frames of 8 + 24 bytes.
    const size_t idx = L::kMoviList + 8 + 4 + 2 * (8 + 24);  // the idx1 chunk
    // The second index entry lies past the idx1 header and one 16-byte entry; its offset field is
    // at +8 and its size at +12.
    const size_t entry1 = idx + 8 + 16;
    struct Case { const char* what; size_t at; uint32_t value; };
    // Each case overwrites one 32-bit field of a good two-frame file. Offset 4 + 8 + 24 + 1 = 37
    // is one byte past the second frame's chunk at 36. Size 23 is one short of the 24 written.
    // Frame count 5 and length 7 disagree with the 2 frames present.
    const Case cases[] = {
        {"wrong magic", 0, 0x46464952u + 1},
        {"form type", 8, 0x20495641u + 1},
        {"riff size overruns", 4, 0x7FFFFFFFu},
        {"movi size overruns", L::kMoviList + 4, 0x7FFFFFFFu},
        {"hdrl size overruns", L::kHdrlList + 4, 0x7FFFFFFFu},
        {"frame chunk size overruns", L::kMoviData + 4, 0x7FFFFFF0u},
        {"index size not whole", idx + 4, 20},
        {"index size overruns", idx + 4, 0x7FFFFFF0u},
        {"index offset outside", entry1 + 8, 0x7FFFFFF0u},
        {"index offset onto the wrong chunk", entry1 + 8, 4 + 8 + 24 + 1},
        {"index size disagrees", entry1 + 12, 23},
        {"main header frame count", L::kAvihChunk + 8 + 16, 5},
        {"stream header length", L::kStrhChunk + 8 + 32, 7},
        {"stream type", L::kStrhChunk + 8, 0x73647561u},
        {"bitmap header size", L::kStrfChunk + 8, 400},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        // Makes sure the file reaches the offset that PutLe32 writes to.
        ASSERT_LE(c.at + 4, bytes.size()) << c.what;
        PutLe32(bytes, c.at, c.value);
        std::string why;
        EXPECT_FALSE(ParseAvi(bytes.data(), bytes.size(), &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(RecordingAviStream, FailsAtTheChosenSampleAndRecordsEveryCall) {
    quor::avi::RecordingAviStream s;
    // The write at sample 2, the third call here, returns AVIERR_FILEWRITE.
    s.FailAtSample(2);
    const uint8_t px[4] = {1, 2, 3, 4};
    for (long i = 0; i < 4; ++i) {
        const AVIRESULT r = AVIStreamWrite(&s, i, 1, px, 4, AVIIF_KEYFRAME, nullptr, nullptr);
        EXPECT_EQ(r, i == 2 ? AVIERR_FILEWRITE : AVIERR_OK) << i;
    }
    ASSERT_EQ(s.Calls().size(), 4u);
    // Three of the four writes succeed. The failed call is still kept in Calls with its flag set,
    // and the call after it carries its own start.
    EXPECT_EQ(s.Written(), 3);
    EXPECT_TRUE(s.Calls()[2].failed);
    EXPECT_EQ(s.Calls()[3].start, 3);
    EXPECT_EQ(s.Calls()[0].flags, AVIIF_KEYFRAME);
    // Each recorded call keeps the bytes it was passed.
    EXPECT_EQ(s.Calls()[0].bytes, std::vector<uint8_t>(px, px + 4));
}

}  // namespace
