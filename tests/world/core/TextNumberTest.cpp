/*
 * Checks the text-to-number conversions against the shared case table, and checks that truncating
 * a double to int clamps to the int range, with NaN giving zero.
 */
#include "world/core/TextNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "tests/support/NumberCases.h"

namespace {

TEST(TextNumber, FollowsTheSharedNumberRules) {
    for (const quor::test::NumberCase& c : quor::test::kNumberCases) {
        EXPECT_EQ(quor::TextToInt(c.text), c.asInt) << c.text;
        const double d = quor::TextToDouble(c.text);
        EXPECT_TRUE(std::isfinite(d)) << c.text;
        EXPECT_DOUBLE_EQ(d, c.asDouble) << c.text;
    }
    // A null pointer reads as zero for both conversions.
    EXPECT_EQ(quor::TextToInt(nullptr), 0);
    EXPECT_EQ(quor::TextToDouble(nullptr), 0.0);
}

// Against the exact truncation in 64 bits, held to the int range.
TEST(TextNumber, TruncationToIntSaturates) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {0.0, 1.9, -1.9, 2147483647.0, 2147483647.5, 2147483648.0, 3e9, 1e39, inf, -2147483648.0,
                     -2147483648.9, -2147483649.0, -3e9, -inf}) {
        // Infinities become ±1e300 so std::trunc stays finite, and the clamp below turns them into
        // INT_MAX or INT_MIN. For example, 3e9 truncates to 3e9, which is above INT_MAX, so want
        // is INT_MAX.
        const double t = std::trunc(std::isinf(v) ? (v > 0 ? 1e300 : -1e300) : v);
        const long long want = t > INT_MAX ? INT_MAX : t < INT_MIN ? INT_MIN : static_cast<long long>(t);
        EXPECT_EQ(quor::TruncateToInt(v), want) << v;
    }
    EXPECT_EQ(quor::TruncateToInt(std::nan("")), 0);
}

}  // namespace
