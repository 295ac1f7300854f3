// The module driven as a host drives it, in a seeded random order, against a plain model of
// what should exist (tests/support/world/scene/HostSequence.h). A longer run is the soak
// program bench/soak/WorldSoak.cpp.
#include <gtest/gtest.h>

#include "tests/support/world/scene/HostSequence.h"

namespace {

using quor::test::HostSequenceOptions;
using quor::test::RunHostSequence;

std::string Failures(const quor::test::HostSequenceResult& result) {
    std::string all;
    for (const std::string& f : result.failures) all += f + "\n";
    return all;
}

// Loads run inline at the frames: a few seconds of CPU over fixed seeds. (The loading screen's
// thread draws now and then, hence the race check runs it too.)
TEST(HostSequenceThread, SeededRandomOperationsKeepTheModel) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        HostSequenceOptions options;
        options.seed = seed;
        options.cpuSeconds = 1.0;
        options.maxSteps = 40000;
        const auto result = RunHostSequence(options);
        EXPECT_TRUE(result.failures.empty()) << Failures(result);
        EXPECT_GT(result.steps, 50);
    }
}

// A host loader of the sequence's own that runs records at some frames and checks them at
// later ones: the host lets objects go at every point of their loads on purpose.
TEST(HostSequenceThread, PumpingLoaderReachesEveryPointOfALoad) {
    for (std::uint32_t seed : {4u, 5u, 6u}) {
        HostSequenceOptions options;
        options.seed = seed;
        options.cpuSeconds = 1.0;
        options.maxSteps = 40000;
        options.pumpingLoader = true;
        const auto result = RunHostSequence(options);
        EXPECT_TRUE(result.failures.empty()) << Failures(result);
        EXPECT_GT(result.steps, 50);
    }
}

// The loader on real threads while the host goes on: shorter, for the race check.
TEST(HostSequenceThread, LoaderThreadsUnderRandomOperations) {
    HostSequenceOptions options;
    options.seed = 11;
    options.maxSteps = 3000;
    // The process's CPU time, the loader's waits for the scene's lock included: a loaded
    // machine gives fewer steps a second.
    options.cpuSeconds = 1.0;
    // As many as a host's reference loader runs: models are put in place while several threads
    // place others.
    options.loaderThreads = 3;
    const auto result = RunHostSequence(options);
    EXPECT_TRUE(result.failures.empty()) << Failures(result);
    EXPECT_GT(result.steps, 20);
}

}  // namespace
