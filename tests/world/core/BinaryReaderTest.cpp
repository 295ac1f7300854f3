/*
 * Tests BinaryReader, a little-endian reader over a caller's byte buffer that keeps a read offset
 * and a sticky failure flag. Sequential reads (U8 through U64, F32, the array forms, Bytes, Span,
 * Skip, Seek) advance the offset only when the whole value fits. The *At forms peek at an absolute
 * offset without moving or failing. Once any read fails, every later read answers zero and leaves
 * the offset alone. CheckCount tests whether count times size fits in what remains, and a refused
 * count fails the reader.
 */
#include "world/core/BinaryReader.h"
#include "world/core/math/Vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using quor::BinaryReader;
using quor::Vec3;

// Twenty-three bytes in all: u32 at offsets 0..3, u16 at 4..5, u8 at 6, f32 at 7..10, i32 at
// 11..14 and u64 at 15..22, so the sequential test below ends exactly at the end.
const std::vector<std::uint8_t> kBytes = {
    0x52, 0x47, 0x49, 0x4D,  // u32 0x4D494752
    0x34, 0x12,              // u16 0x1234
    0xFF,                    // u8
    0x00, 0x00, 0x80, 0x3F,  // f32 1.0
    0xFE, 0xFF, 0xFF, 0xFF,  // i32 -2
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // u64
};

TEST(BinaryReader, ReadsLittleEndianFieldsInOrder) {
    BinaryReader r(kBytes.data(), kBytes.size());
    EXPECT_EQ(r.U32(), 0x4D494752u);
    EXPECT_EQ(r.U16(), 0x1234u);
    EXPECT_EQ(r.U8(), 0xFFu);
    EXPECT_EQ(r.F32(), 1.0f);
    EXPECT_EQ(r.I32(), -2);
    // Little-endian order puts byte 0x01 lowest and 0x08 highest, which gives 0x0807060504030201.
    EXPECT_EQ(r.U64(), 0x0807060504030201ull);
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(BinaryReader, PeeksAtExplicitOffsetsWithoutMovingOrFailing) {
    BinaryReader r(kBytes.data(), kBytes.size());
    // These offsets match the layout of kBytes, so the peeks return the same values as the
    // sequential reads without moving the offset.
    EXPECT_EQ(r.U16At(4), 0x1234u);
    EXPECT_EQ(r.F32At(7), 1.0f);
    EXPECT_EQ(r.U8At(6), 0xFFu);
    // Offset 20 would need bytes 20..23, but the last index is 22, so the peek answers zero.
    EXPECT_EQ(r.U32At(kBytes.size() - 3), 0u);  // would run past the end
    // Here offset plus width would wrap around size_t; the peek must still answer zero and must
    // not read from a wrapped position.
    EXPECT_EQ(r.U32At(std::numeric_limits<std::size_t>::max() - 1), 0u);
    EXPECT_EQ(r.Offset(), 0u);
    EXPECT_TRUE(r.Ok());
}

// Each read that does not fit fails, answers zero, and every later read fails too.
TEST(BinaryReader, FailureIsStickyAndReadsAnswerZero) {
    // The lambdas capture nothing, so they convert to this plain function pointer.
    struct Case {
        const char* what;
        void (*read)(BinaryReader&);
    };
    const Case cases[] = {
        {"u8", [](BinaryReader& r) { EXPECT_EQ(r.U8(), 0u); }},
        {"u16", [](BinaryReader& r) { EXPECT_EQ(r.U16(), 0u); }},
        {"u32", [](BinaryReader& r) { EXPECT_EQ(r.U32(), 0u); }},
        {"f32", [](BinaryReader& r) { EXPECT_EQ(r.F32(), 0.0f); }},
        {"bytes", [](BinaryReader& r) {
             std::uint8_t b[2] = {9, 9};
             EXPECT_FALSE(r.Bytes(b, 2));
             // On failure the output buffer is zeroed rather than left holding the caller's 9s.
             EXPECT_EQ(b[0], 0u);
         }},
        {"floats", [](BinaryReader& r) {
             float f[2] = {9, 9};
             EXPECT_FALSE(r.F32s(f, 2));
             EXPECT_EQ(f[1], 0.0f);
         }},
        {"vectors", [](BinaryReader& r) {
             Vec3 v[2] = {{9, 9, 9}, {9, 9, 9}};
             EXPECT_FALSE(r.Vec3s(v, 2));
             EXPECT_EQ(v[1], Vec3{});
         }},
        {"span", [](BinaryReader& r) { EXPECT_EQ(r.Span(2), nullptr); }},
        {"skip", [](BinaryReader& r) { EXPECT_FALSE(r.Skip(2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint8_t one[1] = {7};
        BinaryReader r(one, 0);  // nothing left: every read above fails
        c.read(r);
        EXPECT_TRUE(r.Failed());
        EXPECT_EQ(r.Offset(), 0u);
        // The second reader has a byte available, so its zero answer can only come from the
        // earlier Fail.
        BinaryReader s(one, 1);
        s.Fail();
        EXPECT_EQ(s.U8(), 0u);  // the byte is there, but the reader has already failed
        EXPECT_EQ(s.Offset(), 0u);
    }
}

TEST(BinaryReader, PartialReadDoesNotAdvance) {
    BinaryReader r(kBytes.data(), 3);
    // The first two of three bytes, 0x52 then 0x47, read low byte first, give 0x4752.
    EXPECT_EQ(r.U16(), 0x4752u);
    EXPECT_EQ(r.U16(), 0u);
    EXPECT_TRUE(r.Failed());
    // The failed two-byte read at offset 2, with one byte left, leaves the offset where it was.
    EXPECT_EQ(r.Offset(), 2u);
    EXPECT_EQ(r.U8(), 0u);  // the byte left is not read after the failure
}

TEST(BinaryReader, CheckCountRefusesCountsBeyondWhatRemains) {
    std::vector<std::uint8_t> buf(40);
    struct Case {
        std::uint64_t count;
        std::size_t size;
        bool fits;
    };
    // The buffer holds 40 bytes. For example, 10 x 4 = 40 fits and 11 x 4 = 44 does not. A zero
    // product fits even with a huge count, and 2^62 x 8 = 2^65 overflows 64 bits, so it must be
    // refused.
    const Case cases[] = {
        {10, 4, true},
        {11, 4, false},
        {0, 1000, true},
        {40, 1, true},
        {41, 1, false},
        {std::numeric_limits<std::uint64_t>::max(), 4, false},  // the product would overflow
        {std::uint64_t{1} << 62, 8, false},
        {12345, 0, true},
    };
    for (const Case& c : cases) {
        BinaryReader r(buf.data(), buf.size());
        // The refusal also fails the reader, so Ok mirrors the answer.
        EXPECT_EQ(r.CheckCount(c.count, c.size), c.fits) << c.count << " x " << c.size;
        EXPECT_EQ(r.Ok(), c.fits);
    }
    BinaryReader r(buf.data(), buf.size());
    // After skipping 36 of 40 bytes, 4 remain: one 4-byte item fits and two do not.
    r.Skip(36);
    EXPECT_TRUE(r.CheckCount(1, 4));
    EXPECT_FALSE(r.CheckCount(2, 4));
}

TEST(BinaryReader, ArraysDecodeLittleEndian) {
    // Traced: 01 00 gives 1, 02 01 gives 0x0102, 00 00 80 BF is the pattern of -1.0f, and 78 56 34
    // 12 gives 0x12345678. That is 12 bytes, read exactly.
    const std::uint8_t b[] = {0x01, 0x00, 0x02, 0x01, 0x00, 0x00, 0x80, 0xBF, 0x78, 0x56, 0x34, 0x12};
    BinaryReader r(b, sizeof b);
    std::uint16_t s[2];
    float f[1];
    std::uint32_t u[1];
    EXPECT_TRUE(r.U16s(s, 2));
    EXPECT_TRUE(r.F32s(f, 1));
    EXPECT_TRUE(r.U32s(u, 1));
    EXPECT_EQ(s[0], 1u);
    EXPECT_EQ(s[1], 0x0102u);
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(u[0], 0x12345678u);
    EXPECT_TRUE(r.U16s(s, 0));  // an empty array is fine, even at the end
    EXPECT_TRUE(r.Ok());
}

TEST(BinaryReader, VectorsAreThreeFloatsEach) {
    std::vector<std::uint8_t> bytes;
    // This encodes the floats -1.5, -0.5, 0.5, 1.5, 2.5 and 3.5 as 24 bytes, low byte first, from
    // their bit patterns.
    for (std::uint32_t i = 0; i < 6; ++i) {
        const float f = -1.5f + float(i);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int k = 0; k < 4; ++k) bytes.push_back(std::uint8_t(u >> (8 * k)));
    }
    BinaryReader floats(bytes.data(), bytes.size()), vectors(bytes.data(), bytes.size());
    float f[6];
    Vec3 v[2];
    EXPECT_TRUE(floats.F32s(f, 6));
    EXPECT_TRUE(vectors.Vec3s(v, 2));
    EXPECT_EQ(v[0], (Vec3{f[0], f[1], f[2]}));
    EXPECT_EQ(v[1], (Vec3{f[3], f[4], f[5]}));
    EXPECT_TRUE(vectors.AtEnd());
}

TEST(BinaryReader, SeekAndSpan) {
    BinaryReader r(kBytes.data(), kBytes.size());
    EXPECT_TRUE(r.Seek(4));
    const std::uint8_t* p = r.Span(2);
    ASSERT_NE(p, nullptr);
    // Span hands back a pointer into the caller's buffer at the current offset.
    EXPECT_EQ(p, kBytes.data() + 4);
    // Seeking exactly to the size is allowed and leaves the reader at its end, while one byte
    // beyond fails it.
    EXPECT_TRUE(r.Seek(kBytes.size()));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(r.Seek(kBytes.size() + 1));
    EXPECT_TRUE(r.Failed());
}

TEST(BinaryReader, NullImageIsEmpty) {
    // A null buffer is treated as empty whatever size is passed.
    BinaryReader r(nullptr, 100);
    EXPECT_EQ(r.Size(), 0u);
    EXPECT_EQ(r.U8(), 0u);
    EXPECT_TRUE(r.Failed());
}

}  // namespace
