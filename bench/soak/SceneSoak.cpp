// The scene host sequence of the tests, run for as long as a person wants: new seeds one after
// another until the time is up, stopping at the first disagreement.
//     scene_soak [minutes=60] [first seed=1] [off=<what>[,<what>...]] [trace]
// what: "sectionmeasures", "lightsacross", "copyitself" leave those operations out
// (HostSequenceOptions); "trace" prints each step. After each run (which ends with every view, window and light gone and
// its counts checked) a line gives the steps, the heap still allocated (counted whole) and the resident size. Past
// the first runs (which fill what GL keeps for the process) a run that leaves the heap above the run before it by
// more than OSMesa's own residue of the contexts it made (a quarter KB a step at most, see the README) and the
// allocator's rounding fails the soak: a picked view losing its vertex buffer costs half a megabyte.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/soak/SoakMemory.h"
#include "tests/support/scene/HostSequence.h"


int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    std::uint32_t seed = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    const std::string off = argc > 3 && std::strncmp(argv[3], "off=", 4) == 0 ? argv[3] + 4 : "";
    const bool trace = argc > 4 && std::strcmp(argv[4], "trace") == 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::ratio<60>>(minutes);
    long steps = 0, runs = 0;
    constexpr long kWarmRuns = 3;
    constexpr double kSlack = 64.0 * 1024.0, kSlackPerStep = 256.0;
    std::size_t before = 0;
    std::map<std::string, long> operations;
    while (std::chrono::steady_clock::now() < end) {
        scene_test::HostSequenceOptions options;
        options.seed = seed;
        options.cpuSeconds = 10.0;
        options.maxSteps = 2000;
        options.sectionMeasures = off.find("sectionmeasures") == std::string::npos;
        options.lightsAcrossTheList = off.find("lightsacross") == std::string::npos;
        options.copyItself = off.find("copyitself") == std::string::npos;
        options.trace = trace;
        const scene_test::HostSequenceResult result = scene_test::RunHostSequence(options);
        steps += result.steps;
        ++runs;
        for (const auto& [name, count] : result.operations)
            operations[name] += count;
        if (!result.failures.empty()) {
            std::printf("seed %u failed:\n", seed);
            for (const auto& f : result.failures)
                std::printf("%s\n", f.c_str());
            return 1;
        }
        std::printf("seed %u: %ld steps (%ld runs, %ld steps in all); heap %zu bytes, resident %ld kB\n", seed,
                    result.steps, runs, steps, result.heapAfter, soak::ResidentKb());
        std::fflush(stdout);
        const double grown = static_cast<double>(result.heapAfter) - static_cast<double>(before);
        if (runs > kWarmRuns && grown > kSlack + kSlackPerStep * static_cast<double>(result.steps)) {
            std::printf("seed %u left the heap %.1f KB above the run before it\n", seed, grown / 1024.0);
            return 1;
        }
        before = result.heapAfter;
        ++seed;
    }
    for (const auto& [name, count] : operations)
        std::printf("  %-28s %ld\n", name.c_str(), count);
    return 0;
}
