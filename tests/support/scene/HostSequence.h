#pragma once
// A review application that does things in any order: a seeded random sequence over what a host
// does with the views of one document. Scenes of every view kind (plain, single-part,
// multi-part, section, preview) are made in the scene list and outside it, made again on a new
// window, on the same window, on their own context and on a copy of another view's context,
// copied from each other, destroyed and deleted; every overlay kind is filed and removed through
// every way out; lights join the list, ride the cameras of views inside and outside it, light
// views outside it and are removed; between the steps the views draw, pick and capture frames,
// every draw is followed by a pick of the view drawn, and picked views are closed and made
// again. A view with overlays in its chains is made twice from the same calls, each on a model of
// its own, and both are given the same calls but those tests/support/scene/HostTwins.txt says
// leave a view alone, which now and then go to the view alone: after each, their frames, chains
// and cameras must agree (the call is named when they do not).
// Every few steps the live GL contexts are checked against the views that hold one, and a view
// made again on its own context must hold exactly the display lists and quadrics it held
// before; when everything is gone every count is back where it started. Used by the tests (a
// short budget under the sanitizers) and by the soak program (as long as a person lets it
// run).
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scene_test {

struct HostSequenceOptions {
    std::uint32_t seed = 1;
    // Stops at whichever comes first: this much CPU time of the process, or this many steps
    // (infinity: no time limit, as a replay must not depend on the machine).
    double cpuSeconds = 2.0;
    long maxSteps = 100000;
    // Steps between two checks of the counts.
    int checkEvery = 6;
    // Steps between two re-makings of a view on its own context to compare its display lists
    // and quadrics (each makes a context again); 0 re-makes one at every check of the counts.
    int remakeEvery = 0;
    // Section measurements among the overlay kinds (they label with their view's font).
    bool sectionMeasures = true;
    // Views outside the scene list lit by the list's lights, the list's trace lights riding
    // cameras of views outside it, and lamps of the host's own (copies of trace lights)
    // lighting views outside the list while they ride a list scene's camera.
    bool lightsAcrossTheList = true;
    // A view copied from itself.
    bool copyItself = true;
    // Of every hundred steps, about this many call a member of the generated table (every public
    // member of every installed view and overlay class, its arguments drawn by type: see
    // tests/support/scene/HostVocabulary.h). The library's live sets tell the host which objects
    // a call freed, in every build.
    int generatedPercent = 0;
    // A way out taken from the lifetimes table (Class::Member, or the name of an operation of
    // the host's own), as if the headers did not name it: a generated call of that member, or
    // that operation, that lets an object go then fails the run (to show that the check names
    // the call).
    std::string lifetimeWithout;
    // Each step's operation and the kinds of the views it reached, on standard error (for a
    // person following a failure).
    bool trace = false;
    // When set, every choice comes from these bytes in place of the seeded generator
    // (tests/support/ByteChoices.h), and the run ends after the step in which they run out: a
    // fuzz target's input replays exactly.
    const std::uint8_t* choices = nullptr;
    std::size_t choiceSize = 0;
    // When set, the bytes that replay this run's choices are appended here.
    std::vector<std::uint8_t>* record = nullptr;
    // When set, every step calls these members of the generated table (by name), in order, each
    // choice of the member recorded as if drawn, and the run ends after the last: the recorded
    // bytes are a seed that calls them.
    std::vector<std::string> calls;
    // When set (and no calls are), every step does these operations of the host's own (by the
    // names the result counts), in order, recorded as if drawn, and the run ends after the last.
    std::vector<std::string> operations;
};

struct HostSequenceResult {
    long steps = 0;
    // The first disagreements, each naming its step and operation.
    std::vector<std::string> failures;
    std::map<std::string, long> operations;
    // Generated calls made (each also counted in operations under its member's name).
    long generatedCalls = 0;
    // The members of the generated table that ran: an object of the member's class and of each
    // object it takes was live in the pool.
    std::set<std::string> reached;
    // The heap in use once the run has let everything go, counted whole.
    std::size_t heapAfter = 0;
};

HostSequenceResult RunHostSequence(const HostSequenceOptions& options);

}  // namespace scene_test
