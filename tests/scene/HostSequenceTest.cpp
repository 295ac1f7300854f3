// The views of a document driven as a review application drives them, in a seeded random order
// (tests/support/scene/HostSequence.h). A longer run is the soak program bench/soak/SceneSoak.cpp.
#include <gtest/gtest.h>

#include "tests/support/scene/HostSequence.h"

namespace {

using scene_test::HostSequenceOptions;
using scene_test::RunHostSequence;

std::string Failures(const scene_test::HostSequenceResult& result)
{
    std::string all;
    for (const std::string& f : result.failures)
        all += f + "\n";
    return all;
}

// A few dozen steps over each of a few fixed seeds (each step makes, draws or picks in a
// software GL context: a few seconds of CPU in all under the sanitizers).
TEST(SceneHostSequence, SeededRandomOperationsKeepEveryCount)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        HostSequenceOptions options;
        options.seed = seed;
        options.cpuSeconds = 10.0;
        options.maxSteps = 30;
        const auto result = RunHostSequence(options);
        EXPECT_TRUE(result.failures.empty()) << "seed " << seed << "\n" << Failures(result);
        EXPECT_GT(result.steps, 10);
    }
}

}  // namespace
