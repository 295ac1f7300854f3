// The views of a document driven as a review application drives them, in a seeded random order
// (tests/support/scene/HostSequence.h). A longer run is the soak program bench/soak/SceneSoak.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "fuzz/scene/ScenehostFindings.h"
#include "fuzz/scene/ScenehostOptions.h"
#include "platform/wgl/Wgl.h"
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

// What a view's contents own (its axes, its datum, its camera glyph) reaches the generated calls
// through the contents' public fields, with nothing made by a constructor of the table.
TEST(SceneHostSequence, GeneratedCallsReachWhatTheContentsFieldsName)
{
    HostSequenceOptions options;
    options.generatedPercent = 50;
    options.calls = {"AuxAxis::Draw()", "AuxWorkAxis::Draw()", "AuxDatum::Draw(KytLink *)", "AuxCamera::Draw(KytLink *)"};
    options.maxSteps = static_cast<long>(options.calls.size());
    const auto result = RunHostSequence(options);
    EXPECT_TRUE(result.failures.empty()) << Failures(result);
    for (const std::string& call : options.calls)
        EXPECT_TRUE(result.reached.count(call)) << call;
}

// The host keeps every object as long as the headers say it lives (HostLifetimes.txt): a list's
// DeleteScene is a view's way out, and the same calls with that way out taken from the table fail
// the run, naming the call that let the view go.
TEST(SceneHostSequence, AnObjectLetGoByACallThatIsNotItsWayOutFailsNamingTheCall)
{
    HostSequenceOptions options;
    options.generatedPercent = 50;
    options.calls = {"KytScenes::AddScene(const char *)", "KytScenes::DeleteScene(KytScene *)"};
    options.maxSteps = static_cast<long>(options.calls.size());
    const auto kept = RunHostSequence(options);
    EXPECT_TRUE(kept.failures.empty()) << Failures(kept);
    EXPECT_EQ(kept.reached.size(), options.calls.size());
    options.lifetimeWithout = "KytScenes::DeleteScene";
    const auto early = RunHostSequence(options);
    ASSERT_FALSE(early.failures.empty());
    EXPECT_NE(early.failures[0].find("KytScenes::DeleteScene(KytScene *) let go of a View the host holds (a KytScene"),
              std::string::npos)
        << Failures(early);
}

// The host's own operations are checked alike: deleting a view of its own is a way out of the
// view and of what it owns, and the same operations with that way out taken from the table fail
// the run, naming the operation.
TEST(SceneHostSequence, AnObjectLetGoByAnOperationOfTheHostsThatIsNotItsWayOutFailsNamingIt)
{
    HostSequenceOptions options;
    options.generatedPercent = 50;
    options.cpuSeconds = std::numeric_limits<double>::infinity();
    options.operations = {"outside view", "delete view"};
    options.maxSteps = static_cast<long>(options.operations.size());
    const auto kept = RunHostSequence(options);
    EXPECT_TRUE(kept.failures.empty()) << Failures(kept);
    EXPECT_EQ(kept.operations.at("delete view"), 1);
    options.lifetimeWithout = "delete view";
    const auto early = RunHostSequence(options);
    ASSERT_FALSE(early.failures.empty());
    EXPECT_NE(early.failures[0].find("delete view let go of a View the host holds (a KytScene"), std::string::npos)
        << Failures(early);
}

// A view with overlays in its chains and its twin, made from the same calls on models of their
// own, are given the same calls but those HostTwins.txt names (now and then the view's alone):
// what those calls leave alone (the frame, the chains, the camera) stays equal.
TEST(SceneHostSequence, AViewAndItsTwinStayAlikeUnderTheCallsThatLeaveThemAlone)
{
    // As the fuzz target runs: contexts let go are handed out again (the twins make a few).
    struct Reuse {
        Reuse() { quor::wgl::ReuseContexts(true); }
        ~Reuse() { quor::wgl::ReuseContexts(false); }
    } reuse;
    for (std::uint32_t seed : {1u, 2u}) {
        HostSequenceOptions options;
        options.seed = seed;
        options.cpuSeconds = std::numeric_limits<double>::infinity();
        options.operations = std::vector<std::string>(6, "twin");
        options.maxSteps = static_cast<long>(options.operations.size());
        const auto result = RunHostSequence(options);
        EXPECT_TRUE(result.failures.empty()) << "seed " << seed << "\n" << Failures(result);
        EXPECT_EQ(result.operations.at("twin"), 6);
    }
}

// A run told which members to call records bytes that call the same members again when the fuzz
// target replays them (the views' seeds are written so).
TEST(SceneHostSequence, ACalledRunReplaysFromItsBytes)
{
    HostSequenceOptions options;
    options.generatedPercent = 50;
    options.calls = {"AuxLine::AuxLine(unsigned int)", "KytScene::AddAuxContents(KytAuxContents *, AUX_STAGE)",
                     "KytScene::Draw(bool)", "KytScene::GetFacePoint(int, int, KytLink **, KytTriangle **, WqVector3D &, WqVector3D &)"};
    options.maxSteps = static_cast<long>(options.calls.size());
    std::vector<std::uint8_t> bytes;
    options.record = &bytes;
    const auto recorded = RunHostSequence(options);
    ASSERT_TRUE(recorded.failures.empty()) << Failures(recorded);
    EXPECT_EQ(recorded.reached.size(), options.calls.size());
    HostSequenceOptions again;
    again.generatedPercent = 50;
    again.choices = bytes.data();
    again.choiceSize = bytes.size();
    again.maxSteps = recorded.steps;
    const auto replay = RunHostSequence(again);
    EXPECT_TRUE(replay.failures.empty()) << Failures(replay);
    EXPECT_EQ(replay.reached, recorded.reached);
    EXPECT_EQ(replay.operations, recorded.operations);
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

// Inputs on which the fuzz target stopped, replayed as it replays them: a context object
// assigned from its copy, a context and a viewport that went while objects the host made and
// bound to their views still pointed at them, a review arrow with a host's id put back into a
// view (its twin, left alone, keeps it in its chain), and window points at the far ends of the
// int range given to a zoom, a pick region and a slide of the view point.
TEST(SceneHostSequence, InputsThatOnceStoppedTheFuzzTargetReplayClean)
{
    const auto& inputs = scenehost::Findings();
    // As the target runs: contexts let go are handed out again.
    struct Reuse {
        Reuse() { quor::wgl::ReuseContexts(true); }
        ~Reuse() { quor::wgl::ReuseContexts(false); }
    } reuse;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        HostSequenceOptions options = scenehost::Options();
        options.choices = inputs[i].data();
        options.choiceSize = inputs[i].size();
        options.maxSteps = static_cast<long>(inputs[i].size()) + 1;
        const auto result = RunHostSequence(options);
        EXPECT_TRUE(result.failures.empty()) << "input " << i << "\n" << Failures(result);
    }
}

}  // namespace
