/*
 * Reads decimal text into a double or an int without the locale-dependent C library parsers. Each
 * reader skips blanks, takes the sign itself and parses the unsigned rest, and null, junk or a
 * non-finite result reads 0. TruncateToInt clamps a double before it is cast.
 */
#include "world/core/TextNumber.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace quor {

namespace {
const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

double TextToDouble(const char* text) {
    if (!text) return 0.0;
    const char* p = SkipBlanks(text);
    const bool negative = *p == '-';
    // from_chars accepts a minus but not a plus, so the sign is taken here and applied after
    // parsing: "-5" parses "5" and then negates it.
    if (*p == '+' || *p == '-') ++p;
    // A decimal number starts with a digit or a point; this keeps out "nan" and "inf".
    if (!IsDigit(*p) && !(*p == '.' && IsDigit(p[1]))) return 0.0;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    (void)end;
    // Out-of-range text such as "1e400" sets ec to result_out_of_range, so it reads 0 like junk.
    if (ec != std::errc() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

int TextToInt(const char* text) {
    if (!text) return 0;
    const char* p = SkipBlanks(text);
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // The magnitude in unsigned arithmetic, held at one past INT_MAX once it gets there.
    constexpr unsigned long long kLimit = static_cast<unsigned long long>(INT_MAX) + 1;
    unsigned long long magnitude = 0;
    for (; IsDigit(*p); ++p) {
        magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        // Clamping at every digit keeps magnitude * 10 far from overflow however many digits
        // follow. Because kLimit is 2147483648, "-2147483648" still gives exactly INT_MIN.
        if (magnitude > kLimit) magnitude = kLimit;
    }
    if (negative) return magnitude >= kLimit ? INT_MIN : -static_cast<int>(magnitude);
    return magnitude >= kLimit ? INT_MAX : static_cast<int>(magnitude);
}

int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    // 2147483648.0 is INT_MAX + 1. Anything between the two bounds truncates into range:
    // 2147483647.9 gives INT_MAX, and -2147483648.9 gives INT_MIN through the cast.
    if (value >= 2147483648.0) return INT_MAX;
    if (value <= -2147483649.0) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace quor
