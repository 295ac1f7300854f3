/*
 * Reads little-endian values from a borrowed byte buffer, with a sticky failure flag: once a read
 * runs past the end, it and every later read fail and yield zero. Take is the one bounds check
 * that moves the offset, and every sequential read goes through it. Scalar loads swap bytes only
 * on a big-endian host. Array reads first check the whole count with CheckCount. The At readers
 * peek at absolute offsets, leaving both the offset and the flag alone.
 */
#include "world/core/BinaryReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "world/core/math/Vector.h"

namespace quor {

namespace {
constexpr bool kHostLittle = std::endian::native == std::endian::little;

std::uint16_t Swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
std::uint32_t Swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
}  // namespace

// A null data pointer gives an empty reader, so every read fails instead of dereferencing null.
BinaryReader::BinaryReader(const void* data, std::size_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}

const std::uint8_t* BinaryReader::Take(std::size_t count) {
    // It compares against size_ - offset_ rather than offset_ + count, so a huge count cannot wrap
    // around. Take and Seek both keep offset_ <= size_, so the subtraction never underflows.
    if (failed_ || count > size_ - offset_) {
        failed_ = true;
        return nullptr;
    }
    const std::uint8_t* p = data_ + offset_;
    offset_ += count;
    return p;
}

// Seeking to exactly size_ is allowed; the next non-empty read then fails.
bool BinaryReader::Seek(std::size_t offset) {
    if (failed_ || offset > size_) {
        failed_ = true;
        return false;
    }
    offset_ = offset;
    return true;
}

bool BinaryReader::Skip(std::size_t count) {
    Take(count);
    return !failed_;
}

std::uint16_t BinaryReader::LoadU16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return kHostLittle ? v : Swap16(v);
}

std::uint32_t BinaryReader::LoadU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return kHostLittle ? v : Swap32(v);
}

std::uint64_t BinaryReader::LoadU64(const std::uint8_t* p) {
    // The low word comes first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
    return static_cast<std::uint64_t>(LoadU32(p)) | (static_cast<std::uint64_t>(LoadU32(p + 4)) << 32);
}

float BinaryReader::LoadF32(const std::uint8_t* p) { return std::bit_cast<float>(LoadU32(p)); }

std::uint8_t BinaryReader::U8() {
    const std::uint8_t* p = Take(1);
    return p ? *p : 0;
}

std::uint16_t BinaryReader::U16() {
    const std::uint8_t* p = Take(2);
    return p ? LoadU16(p) : 0;
}

std::uint32_t BinaryReader::U32() {
    const std::uint8_t* p = Take(4);
    return p ? LoadU32(p) : 0;
}

std::uint64_t BinaryReader::U64() {
    const std::uint8_t* p = Take(8);
    return p ? LoadU64(p) : 0;
}

float BinaryReader::F32() {
    const std::uint8_t* p = Take(4);
    return p ? LoadF32(p) : 0.0f;
}

// A zero count reads nothing and only reports the flag. A failed read zeroes out, so callers never
// see stale memory.
bool BinaryReader::Bytes(void* out, std::size_t count) {
    if (count == 0) return !failed_;
    const std::uint8_t* p = Take(count);
    if (!p) {
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, p, count);
    return true;
}

const std::uint8_t* BinaryReader::Span(std::size_t count) { return Take(count); }

namespace {
// Reads count little-endian elements of T; a little-endian host copies them straight through.
template <typename T, T (*Load)(const std::uint8_t*)>
bool ReadElements(BinaryReader& reader, T* out, std::size_t count) {
    // An earlier failure or an oversized count zeroes the whole output and leaves the flag set.
    if (!reader.CheckCount(count, sizeof(T))) {
        std::fill_n(out, count, T{});
        return false;
    }
    // This cannot fail, because CheckCount has just proved count * sizeof(T) fits in what is left.
    const std::uint8_t* p = reader.Span(count * sizeof(T));
    if (count == 0) return true;
    // The file's little-endian layout already matches memory here, so one copy replaces
    // per-element loads.
    if constexpr (kHostLittle) {
        std::memcpy(out, p, count * sizeof(T));
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = Load(p + sizeof(T) * i);
    }
    return true;
}
}  // namespace

bool BinaryReader::F32s(float* out, std::size_t count) {
    return ReadElements<float, &BinaryReader::LoadF32>(*this, out, count);
}

bool BinaryReader::U16s(std::uint16_t* out, std::size_t count) {
    return ReadElements<std::uint16_t, &BinaryReader::LoadU16>(*this, out, count);
}

bool BinaryReader::U32s(std::uint32_t* out, std::size_t count) {
    return ReadElements<std::uint32_t, &BinaryReader::LoadU32>(*this, out, count);
}

namespace {
// Vec3 is three packed floats (no padding), so its file image is its memory image.
static_assert(sizeof(Vec3) == 12, "Vec3 is three packed floats");
Vec3 LoadVec3(const std::uint8_t* p) {
    return {BinaryReader::LoadF32(p), BinaryReader::LoadF32(p + 4), BinaryReader::LoadF32(p + 8)};
}
}  // namespace

bool BinaryReader::Vec3s(Vec3* out, std::size_t count) {
    return ReadElements<Vec3, &LoadVec3>(*this, out, count);
}

bool BinaryReader::CheckCount(std::uint64_t count, std::size_t elementSize) {
    if (failed_) return false;
    // Take and Seek keep offset_ at or below size_, so this is never negative.
    const std::uint64_t left = size_ - offset_;
    // Division keeps a huge count from overflowing the product.
    if (elementSize != 0 && count > left / elementSize) {
        failed_ = true;
        return false;
    }
    return true;
}

// Testing offset <= size_ first keeps size_ - offset from underflowing.
bool BinaryReader::Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
}

// An out-of-range peek gives 0 without setting the failure flag.
std::uint8_t BinaryReader::U8At(std::size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }

std::uint16_t BinaryReader::U16At(std::size_t offset) const {
    return Has(offset, 2) ? LoadU16(data_ + offset) : 0;
}

std::uint32_t BinaryReader::U32At(std::size_t offset) const {
    return Has(offset, 4) ? LoadU32(data_ + offset) : 0;
}

float BinaryReader::F32At(std::size_t offset) const {
    return Has(offset, 4) ? LoadF32(data_ + offset) : 0.0f;
}

}  // namespace quor
