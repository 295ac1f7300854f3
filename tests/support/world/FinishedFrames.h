#pragma once
// The frames in which a clip of 100 frames' length reported itself finished, over 250 frames:
// a looping clip never does; one that does not loop does from its end on, for good.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace quor::test {

inline void ExpectFinishedOnlyWithoutLoop(const std::vector<int>& finished, bool loop) {
    if (loop) {
        EXPECT_TRUE(finished.empty()) << "first reported at frame " << finished.front();
    } else {
        ASSERT_FALSE(finished.empty());
        EXPECT_GE(finished.front(), 99);
        EXPECT_LE(finished.front(), 101);
        EXPECT_EQ(finished.size(), std::size_t(251 - finished.front())) << "finished for good";
    }
}

}  // namespace quor::test
