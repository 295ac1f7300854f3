// The views of a document driven as a review application drives them, in a seeded random order
// (tests/support/scene/HostSequence.h). A longer run is the soak program bench/soak/SceneSoak.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scene/HostSequence.h"

namespace {

// What a run may leave beyond the run before: what OSMesa's shader compiler keeps of each
// context the run makes (4 to 12 KB a run of this size, see the README), never a lost vertex
// buffer (half a megabyte a picked view).
constexpr double kHeapSlack = 32.0 * 1024.0;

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

// Half the steps call members of the generated table (every public member of the installed
// classes, arguments drawn by type): every count is kept as with the host's own operations, and
// the calls reach members of most of the classes.
TEST(SceneHostSequence, GeneratedCallsKeepEveryCount)
{
    long calls = 0;
    std::set<std::string> classes;
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        HostSequenceOptions options;
        options.seed = seed;
        options.cpuSeconds = 20.0;
        options.maxSteps = 60;
        options.generatedPercent = 50;
        options.trace = std::getenv("SCENE_HOST_TRACE") != nullptr;
        const auto result = RunHostSequence(options);
        EXPECT_TRUE(result.failures.empty()) << "seed " << seed << "\n" << Failures(result);
        calls += result.generatedCalls;
        for (const auto& [operation, count] : result.operations)
            if (const auto at = operation.find("::"); at != std::string::npos)
                classes.insert(operation.substr(0, at));
    }
    EXPECT_GT(calls, 100);
    EXPECT_GT(classes.size(), 20u);
}

// The same run over and over, as a person reopens a document all day: once the first runs
// have filled what GL keeps for the process, a run leaves the heap (counted whole) where the
// run before left it.
TEST(SceneHostSequence, EachRunLeavesTheHeapWhereTheRunBeforeLeftIt)
{
    HostSequenceOptions options;
    options.seed = 4;
    options.cpuSeconds = 10.0;
    options.maxSteps = 30;
    std::vector<std::size_t> heap;
    for (int run = 0; run < 4; ++run) {
        const auto result = RunHostSequence(options);
        ASSERT_TRUE(result.failures.empty()) << Failures(result);
        heap.push_back(result.heapAfter);
    }
    for (size_t run = 3; run < heap.size(); ++run)
        EXPECT_LE(static_cast<double>(heap[run]), static_cast<double>(heap[run - 1]) + kHeapSlack)
            << "run " << run << " grew the heap by "
            << (static_cast<double>(heap[run]) - static_cast<double>(heap[run - 1])) / 1024.0 << " KB";
}

}  // namespace
