// Reads the values a fuzz target derives from its input (query parameters, track templates)
// front to back; what runs out reads 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/core/math/Vector.h"

namespace quor::fuzz {

struct ByteCursor {
    const std::uint8_t* at;
    const std::uint8_t* end;

    bool Empty() const { return at >= end; }
    std::uint8_t U8() { return at < end ? *at++ : 0; }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        const std::size_t n = std::size_t(end - at) < 4 ? std::size_t(end - at) : 4;
        std::memcpy(&v, at, n);
        at += n;
        return v;
    }
    float F32() {
        const std::uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Vec3 V3() {
        Vec3 v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
};

}  // namespace quor::fuzz
