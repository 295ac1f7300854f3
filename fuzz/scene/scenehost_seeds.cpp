// Seeds of scenehost_fuzz: one short seeded run of the host for each operation it names, and
// seeds that call every member of the generated table with a live object of its class and of
// each object it takes (scripts/scene_vocabulary.py --seeds replays them and names a member no
// seed reaches).
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/HostSeeds.h"
#include "fuzz/scene/ScenehostFindings.h"
#include "fuzz/scene/ScenehostOptions.h"
#include "platform/wgl/Wgl.h"
#include "tests/support/scene/HostSequence.h"
#include "tests/support/scene/SceneVocabulary.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\nleak:libgallium\nleak:libLLVM\nleak:libglapi.so\n";
}

namespace {

// The fuzz target reads no more of an input than this (its -max_len).
constexpr std::size_t kMaxLen = 64;

std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// Records a run calling `plan` in order, and replays the bytes as the target reads them: the
// members the replay reached, or nothing when a seeded run is a finding of the tests or the
// replay disagrees with the recording.
std::set<std::string> Try(const std::vector<std::string>& plan, std::uint32_t seed, std::vector<std::uint8_t>& bytes) {
    scene_test::HostSequenceOptions options = scenehost::Options();
    options.seed = seed;
    options.calls = plan;
    options.maxSteps = static_cast<long>(plan.size());
    bytes.clear();
    options.record = &bytes;
    const auto recorded = scene_test::RunHostSequence(options);
    if (!recorded.failures.empty() || bytes.empty()) return {};
    if (bytes.size() > kMaxLen) bytes.resize(kMaxLen);
    scene_test::HostSequenceOptions again = scenehost::Options();
    again.choices = bytes.data();
    again.choiceSize = bytes.size();
    again.maxSteps = static_cast<long>(bytes.size()) + 1;
    const auto replay = scene_test::RunHostSequence(again);
    if (!replay.failures.empty()) return {};
    return replay.reached;
}

bool WriteMemberSeeds() {
    const auto& calls = scene_test::vocabulary::Calls();
    std::set<std::string> reached;
    int written = 0;
    for (const auto& call : calls) {
        if (reached.count(call.name)) continue;
        const std::vector<std::string> makers = Lines(call.makers);
        bool done = false;
        // With the makers first, then without (the host's own views hand out most objects);
        // a few seeds each, as arguments drawn may leave the member nothing to act on.
        for (int withMakers = 1; withMakers >= 0 && !done; --withMakers) {
            for (std::uint32_t seed = 1; seed <= 3 && !done; ++seed) {
                std::vector<std::string> plan = withMakers ? makers : std::vector<std::string>{};
                plan.push_back(call.name);
                // Further members not reached yet, while the input stays within what the
                // target reads: one seed covers several.
                for (const auto& other : calls)
                    if (plan.size() < 6 && !reached.count(other.name) && other.name != std::string(call.name) &&
                        std::string(other.makers) == call.makers)
                        plan.push_back(other.name);
                std::vector<std::uint8_t> bytes;
                const std::set<std::string> got = Try(plan, seed, bytes);
                bool fresh = false;
                for (const std::string& name : got) fresh = reached.insert(name).second || fresh;
                if (fresh) {
                    quor::seeds::Seed("member_" + std::to_string(written++), bytes);
                }
                done = reached.count(call.name) != 0;
            }
        }
        if (!done) std::fprintf(stderr, "scenehost seeds: no seed reaches %s\n", call.name);
    }
    std::fprintf(stderr, "scenehost seeds: %zu of %zu members reached by %d seeds\n", reached.size(), calls.size(),
                 written);
    return true;
}

// Seeds that do the host's own operations on the parts' content a few times in a row: review
// records picked and dragged, distances between points on the faces, constraint labels, fits
// in either projection, measurements on the borders of the faces picked.
bool WriteContentSeeds() {
    static const std::vector<std::vector<std::string>> plans = {
        {"review", "review", "review", "draw"},
        {"two points", "two points", "draw"},
        {"joints", "joints", "draw"},
        {"fit", "fit", "fit"},
        {"measure", "measure", "measure", "draw"},
        {"list view", "review", "fit", "two points"},
        // A view and its twin given the same calls but those that leave them alike.
        {"twin", "twin", "twin"},
        {"twin", "twin"},
    };
    int written = 0;
    for (const auto& plan : plans) {
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            scene_test::HostSequenceOptions options = scenehost::Options();
            options.seed = seed;
            options.operations = plan;
            options.maxSteps = static_cast<long>(plan.size());
            std::vector<std::uint8_t> bytes;
            options.record = &bytes;
            const auto recorded = scene_test::RunHostSequence(options);
            for (const std::string& failure : recorded.failures)
                std::fprintf(stderr, "scenehost seeds: a content plan failed: %s\n", failure.c_str());
            if (!recorded.failures.empty() || bytes.empty())
                continue;
            if (bytes.size() > kMaxLen) bytes.resize(kMaxLen);
            scene_test::HostSequenceOptions again = scenehost::Options();
            again.choices = bytes.data();
            again.choiceSize = bytes.size();
            again.maxSteps = static_cast<long>(bytes.size()) + 1;
            if (!scene_test::RunHostSequence(again).failures.empty()) continue;
            quor::seeds::Seed("content_" + std::to_string(written++), bytes);
        }
    }
    std::fprintf(stderr, "scenehost seeds: %d of the host's content seeds\n", written);
    return true;
}

}  // namespace

bool WriteSeeds() {
    // As in the target: contexts let go are handed out again (a new software context costs a
    // fifth of a second under the sanitizer), and the rasteriser draws on the calling thread.
    setenv("LP_NUM_THREADS", "0", 0);
    quor::wgl::ReuseContexts(true);
    const bool operations =
        quor::seeds::WriteHostSeeds("scenehost", 20, 8, scenehost::Options(), scene_test::RunHostSequence,
                                    nullptr, 1, kMaxLen);
    const bool content = WriteContentSeeds();
    // Inputs the target once stopped on stay in its corpus.
    int found = 0;
    for (const auto& input : scenehost::Findings())
        quor::seeds::Seed("found_" + std::to_string(found++), input);
    return WriteMemberSeeds() && content && operations;
}
