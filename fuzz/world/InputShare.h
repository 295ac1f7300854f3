// A share of the inputs picked by a hash of all their bytes, for what costs many inputs' time
// and must stay rare: the fuzzer keeps the inputs that reach such a path and mutates them, and a
// hash of the whole input, unlike one byte of it, rarely survives a mutation.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quor::fuzz {

// FNV-1a over the bytes.
inline std::uint32_t InputHash(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// One input in `every`.
inline bool InShare(const std::uint8_t* data, std::size_t size, std::uint32_t every) {
    return InputHash(data, size) % every == 0;
}

}  // namespace quor::fuzz
