#pragma once
// The choices of a random host taken from bytes instead of a seeded generator: a fuzz target
// hands its input over, and each choice of one of n reads the fewest whole bytes that cover n
// (none when there is one way only), little-endian, taken modulo n. When the bytes run out
// every further choice is 0 and the host ends its run after the step. Append writes the bytes
// that make a choice come out as given, so a seeded run can be recorded and replayed exactly.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::test {

class ByteChoices {
public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    int Below(int n) {
        if (n <= 1) return 0;
        const std::size_t width = Width(n);
        if (m_size - m_used < width) {
            m_used = m_size;
            m_exhausted = true;
            return 0;
        }
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= std::uint32_t(m_data[m_used + i]) << (8 * i);
        m_used += width;
        return int(v % std::uint32_t(n));
    }
    bool Exhausted() const { return m_exhausted; }

    static void Append(std::vector<std::uint8_t>& out, int n, int value) {
        if (n <= 1) return;
        const std::size_t width = Width(n);
        for (std::size_t i = 0; i < width; ++i) out.push_back(std::uint8_t(std::uint32_t(value) >> (8 * i)));
    }

private:
    static std::size_t Width(int n) {
        std::size_t width = 1;
        for (std::uint32_t top = std::uint32_t(n - 1) >> 8; top; top >>= 8) ++width;
        return width;
    }

    // Lent by the caller for the run (the fuzz target's input outlives it).
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_used = 0;
    bool m_exhausted = false;
};

}  // namespace quor::test
