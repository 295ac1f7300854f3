// What a game does on the line after asking for an object asynchronously, run twice: on objects
// loaded at once, and on objects asked for asynchronously whose loads land at every chosen
// point of the calls (a pumping loader) and wherever three loader threads land them. Once
// every load has landed and a frame has run, every object a host can reach looks the same
// (tests/support/world/scene/HostDifferential.h says what is compared).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/world/scene/HostDifferential.h"
#include "tests/support/world/scene/HostSequence.h"

namespace {

using namespace quor::test;

// Indents each difference by two spaces and ends it with a newline, so a failure message lists one
// difference per line under its heading. For example, {"a", "b"} becomes "  a\n  b\n", and an
// empty vector gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "  " + l + "\n";
    return all;
}

// The script with one landing of `records` records put before its step `at`.
DiffScript LandingAt(const DiffScript& script, std::size_t at, int records) {
    // Works on a copy, so the caller's script stays untouched and every variant is its own script
    // built from the same original steps.
    DiffScript out = script;
    DiffStep land;
    // The record count travels in field b of the kLand step, while op alone marks the step as a
    // landing.
    land.op = DiffOp::kLand;
    land.b = records;
    // Inserting at begin() + at puts the landing just before the step that held index at. An at
    // equal to steps.size() appends it after the last step, and an at above that would be out of
    // range, so callers keep at <= steps.size().
    out.steps.insert(out.steps.begin() + std::ptrdiff_t(at), land);
    return out;
}

// Every chosen point: nothing lands before the end, one record lands before any one step, or
// every record queued by then lands there.
void ExpectLikeLoadingAtOnceAtChosenPoints(const DiffScript& script) {
    // The reference outcome uses default options. It is computed once and every variant below is
    // compared against it.
    const DiffOutcome atOnce = RunDiffScript(script, DiffOptions{});
    // The unchanged script comes first and covers the case where nothing lands before the end.
    std::vector<DiffScript> variants{script};
    // Starts at 1, so no landing goes before the first step. It runs through steps.size(), so a
    // landing after the last step is tried too. A script of 5 steps gives 1 + 2 × 5 = 11 variants.
    for (std::size_t at = 1; at <= script.steps.size(); ++at) {
        variants.push_back(LandingAt(script, at, 1));
        // Each point gets two variants: one that lands a single record and one that lands 1000
        // records.
        variants.push_back(LandingAt(script, at, 1000));
    }
    for (const DiffScript& variant : variants) {
        // Only the variant runs with kChosen loads, so its loads land at the kLand steps the
        // variant carries. The reference keeps the default options.
        DiffOptions chosen;
        chosen.loads = DiffLoads::kChosen;
        const std::vector<std::string> diff = CompareOutcomes(atOnce, RunDiffScript(variant, chosen));
        EXPECT_TRUE(diff.empty()) << "calls:\n" << variant.Text() << "differences:\n" << Lines(diff);
        if (!diff.empty()) return;  // one failing variant tells the story
    }
}

// Thread landings are not fixed by the script, so the same script is run `rounds` times. Each
// round is compared against one reference computed once. The loop stops at the first failing
// round, and a rounds of 0 runs only the reference.
void ExpectLikeLoadingAtOnceOnThreads(const DiffScript& script, int rounds) {
    const DiffOutcome atOnce = RunDiffScript(script, DiffOptions{});
    for (int round = 0; round < rounds; ++round) {
        DiffOptions threads;
        threads.loads = DiffLoads::kThreads;
        // Three loader threads, as the test names below state.
        threads.loaderThreads = 3;
        const std::vector<std::string> diff = CompareOutcomes(atOnce, RunDiffScript(script, threads));
        // The round number is printed so a failure can be matched to its run among the repeated
        // rounds.
        EXPECT_TRUE(diff.empty()) << "round " << round << ", calls:\n" << script.Text() << "differences:\n" << Lines(diff);
        if (!diff.empty()) return;
    }
}

// Pairs the label used as each test's SCOPED_TRACE with a factory. The factory builds a fresh
// script on every call, so no test shares a script object with another.
struct Sequence {
    const char* name;
    std::function<DiffScript()> make;
};

// The vector is a function-local static: it is built on the first call and handed out by reference
// afterwards. Sequences() copies it, while LoadingAtOnceTwiceEndsTheSame iterates it directly.
const std::vector<Sequence>& HostSequences() {
    static const std::vector<Sequence> sequences = {
        {"a weapon joined to a loading character, then given its offset",
         [] {
             DiffScript s;
             const int hero = s.Model("hero.mom");
             s.Move(hero, 5, 0, 0);
             const int weapon = s.Model("box.mom");
             // The weapon is joined and given its offset in one chain, and its world place is read
             // right away, before any frame runs.
             s.SetParent(weapon, hero).Move(weapon, 0, 1, 0).ReadWorld(weapon);
             const int shield = s.Model("post.mom");
             // The shield is joined keeping its world place (true) first and only then moved, the
             // reverse of the weapon's order above.
             s.AddChild(hero, shield, true).Move(shield, 0, 2, 0);
             return s;
         }},
        {"the parent moved while it loads",
         [] {
             DiffScript s;
             const int parent = s.Model("hero.mom");
             const int child = s.Model("box.mom");
             // Every change to the parent comes after the join, so the child's world place must
             // follow moves, a turn and a scale made while the parent may still be loading.
             s.Move(child, 1, 1, 1).AddChild(parent, child, true).Move(parent, 3, 0, -2).Turn(parent, 1.5707964f);
             s.Scale(parent, 2).ReadWorld(child);
             return s;
         }},
        {"the same join asked twice",
         [] {
             DiffScript s;
             const int parent = s.Model("hero.mom");
             s.Move(parent, 2, 0, 0);
             const int child = s.Model("box.mom");
             // The second AddChild repeats the first with the same arguments, and SetParent is
             // repeated below the same way. Both runs must agree on what a duplicate join leaves.
             s.Move(child, 0, 3, 0).AddChild(parent, child, true).AddChild(parent, child, true);
             const int other = s.Model("box.mom");
             s.SetParent(other, parent).SetParent(other, parent).ReadWorld(child).ReadWorld(other);
             return s;
         }},
        {"a join undone before the frame",
         [] {
             DiffScript s;
             const int parent = s.Model("hero.mom");
             s.Move(parent, 4, 0, 0);
             const int child = s.Model("box.mom");
             // The join and its undoing both happen before any frame. SetParent/Unparent does the
             // same for the second child with the other pair of calls.
             s.Move(child, 1, 0, 0).AddChild(parent, child, true).RemoveChild(parent, child, true);
             const int other = s.Model("box.mom");
             s.Move(other, 0, 1, 0).SetParent(other, parent).Unparent(other).ReadWorld(child).ReadWorld(other);
             return s;
         }},
        {"a chain of joins asked bottom-up",
         [] {
             DiffScript s;
             const int a = s.Model("hero.mom"), b = s.Model("post.mom"), c = s.Model("box.mom"), d = s.Model("hero.mom");
             s.Move(a, 1, 0, 0).Move(b, 0, 1, 0).Move(c, 0, 0, 1).Move(d, 1, 1, 1);
             // The joins are asked from the leaf up: c over d, then b over c, then a over b. The
             // middle join passes false while the others pass true, so the chain mixes both flag
             // values. a is moved only once the chain is whole, and d's world place is read after
             // that.
             s.AddChild(c, d, true).AddChild(b, c, false).AddChild(a, b, true).Move(a, 5, 5, 5).ReadWorld(d);
             return s;
         }},
        {"a cycle asked while one side loads",
         [] {
             DiffScript s;
             const int y = s.Model("hero.mom"), z = s.Model("box.mom");
             // The landing and two frames come before x is made, which separates y's and z's
             // requests from x's. The three joins that follow close the cycle x over y, z over x,
             // y over z.
             s.Land(1000).Frame().Frame();
             const int x = s.Model("post.mom");
             s.AddChild(x, y, true).AddChild(z, x, true).AddChild(y, z, true).Frame();
             return s;
         }},
        {"a hidden loading parent with a child",
         [] {
             DiffScript s;
             const int parent = s.Model("hero.mom"), child = s.Model("box.mom");
             // The parent is hidden after its child is joined. The two crowns test a hide of true
             // and of false on models that have just been asked for.
             s.AddChild(parent, child, false).Hide(parent, true);
             const int crown = s.Model("crown.mom");
             s.Hide(crown, true);
             const int other = s.Model("crown2.mom");
             s.Hide(other, false);
             return s;
         }},
        {"names set before the build",
         [] {
             DiffScript s;
             const int m = s.Model("hero.mom");
             s.Name(m, "hero");
             const int e = s.Effect("fx/pair.emf");
             s.Name(e, "spark");
             return s;
         }},
        {"tracks bound right after spawning a skinned model",
         [] {
             DiffScript s;
             const int body = s.Model("body.mom");
             const int t = s.Track();
             // Read before the load lands: the track moves a loading model with the frames.
             s.Bind(body, t).Play().ReadWorld(body);
             const int other = s.Model("body.mom");
             const int u = s.Track();
             // The track is bound and unbound before any frame, so both runs must end the second
             // body the same way after an immediate undo.
             s.Bind(other, u).Unbind(other);
             return s;
         }},
        {"copies of a loading model",
         [] {
             DiffScript s;
             const int m = s.Model("crown.mom");
             const int copy = s.Copy(m);
             s.Move(copy, 2, 0, 0);
             const int body = s.Model("body.mom");
             s.Copy(body);
             return s;
         }},
        {"a file change and a clone asked while the model loads",
         [] {
             DiffScript s;
             const int m = s.Model("hero.mom");
             // The file change and the move come right after the request. The clone below is made
             // of a model asked for on the line before.
             s.ChangeFile(m, "crown.mom").Move(m, 1, 0, 0);
             const int other = s.Model("crown2.mom");
             s.Clone(other);
             return s;
         }},
        {"a loading model moved to another scene and back",
         [] {
             DiffScript s;
             const int m = s.Model("crown.mom");
             s.MoveToScene(m).Move(m, 0, 2, 0);
             const int n = s.Model("hero.mom");
             // n gets an extra mesh and is moved, a frame runs, and then n is moved again. The
             // script covers one move made before a frame and one made after it.
             s.AddMesh(n, "box.mom").MoveToScene(n).Frame().MoveToScene(n);
             const int e = s.Effect("fx/offset.emf");
             s.MoveToScene(e);
             return s;
         }},
        {"extra files asked for a loading model",
         [] {
             DiffScript s;
             const int m = s.Model("hero.mom");
             s.AddMesh(m, "box.mom").Material(m, "mats.mtg");
             const int body = s.Model("body.mom");
             s.Animation(body, "char/figure.ani");
             return s;
         }},
        {"effects only turned, scaled, parented or invalidated",
         [] {
             DiffScript s;
             const int holder = s.Model("hero.mom");
             s.Move(holder, 0, 0, 4);
             const int turned = s.Effect("fx/offset.emf");
             s.Turn(turned, 1.5707964f);
             const int scaled = s.Effect("fx/offset.emf");
             s.Scale(scaled, 2);
             const int hung = s.Effect("fx/offset.emf");
             s.SetParent(hung, holder);
             const int added = s.Effect("fx/offset.emf");
             s.AddChild(holder, added, true);
             const int invalidated = s.Effect("fx/offset.emf");
             s.Invalidate(invalidated);
             const int moved = s.Effect("fx/offset.emf");
             s.Move(moved, 7, 0, 0);
             return s;
         }},
        {"offset effects hung keeping their place under a turned or scaled parent",
         [] {
             DiffScript s;
             const int holder = s.Model("hero.mom");
             s.Move(holder, 1, 0, 2).Turn(holder, 1.5707964f).Scale(holder, 2);
             const int added = s.Effect("fx/offset.emf");
             s.AddChild(holder, added, true);
             const int hung = s.Effect("fx/offset.emf");
             s.SetParent(hung, holder);
             const int moved = s.Effect("fx/offset.emf");
             // The parent moves between the join and the removal, and both keep the world place.
             // The child must end where a model loaded at once would.
             s.AddChild(holder, moved, true).Move(holder, 0, 3, 0).RemoveChild(holder, moved, true);
             const int other = s.Model("post.mom");
             s.Turn(other, 0.5f);
             const int twice = s.Effect("fx/offset.emf");
             // twice is joined under holder and then under a turned other, so its second join
             // replaces a first one made while both parents may still be loading.
             s.AddChild(holder, twice, true).AddChild(other, twice, true);
             const int kept = s.Effect("fx/offset.emf");
             s.AddChild(holder, kept, false).Release(holder, false);
             return s;
         }},
        {"copies of a loading model whose source goes or changes first",
         [] {
             DiffScript s;
             const int released = s.Model("box.mom");
             const int orphan = s.Copy(released);
             s.Copy(orphan);
             // The source is released only after two generations of copies were made from it. The
             // first copy is then moved with no source left.
             s.Release(released, false).Move(orphan, 1, 0, 0);
             const int moved = s.Model("crown.mom");
             s.Copy(moved);
             s.MoveToScene(moved);
             const int source = s.Model("crown.mom");
             const int copy = s.Copy(source);
             // The file change goes to the copy, not to its source, while both may still be
             // loading.
             s.ChangeFile(copy, "post.mom");
             return s;
         }},
        {"extra meshes of a loading model, then a copy or a file change",
         [] {
             DiffScript s;
             const int m = s.Model("hero.mom");
             // Landing and a frame come between the extra mesh and the copy, so the copy is asked
             // after that landing point.
             s.AddMesh(m, "box.mom").Land(1000).Frame();
             s.Copy(m);
             const int n = s.Model("hero.mom");
             s.AddMesh(n, "box.mom").Material(n, "mats.mtg").ChangeFile(n, "post.mom");
             return s;
         }},
        {"a file change asked through the scene that does not list the model",
         [] {
             DiffScript s;
             const int m = s.Model("crown.mom");
             s.MoveToScene(m).ChangeFile(m, "post.mom");
             const int n = s.Model("crown.mom");
             // The release passes true here, unlike the false used elsewhere in this sequence
             // list.
             s.Land(1000).Frame().MoveToScene(n).ChangeFile(n, "hero.mom").Release(n, true);
             const int copied = s.Model("hero.mom");
             s.Copy(copied);
             s.MoveToScene(copied).ChangeFile(copied, "crown.mom");
             return s;
         }},
        {"a copy made in another scene takes the extra meshes its source has asked for",
         [] {
             DiffScript s;
             const int moved = s.Model("post.mom");
             s.AddMesh(moved, "box.mom").MoveToScene(moved);
             s.Copy(moved);
             return s;
         }},
        {"a track bound to a loading effect and to a model",
         [] {
             DiffScript s;
             const int e = s.Effect("fx/pair.emf");
             const int t = s.Track();
             s.Bind(e, t).Turn(e, 0.5f);
             const int m = s.Model("box.mom");
             s.Bind(m, t).Frame().Play().ReadWorld(m);
             const int f = s.Effect("fx/offset.emf");
             s.Bind(f, t).Frame();
             return s;
         }},
        {"an effect hung under an effect, released with its holder",
         [] {
             DiffScript s;
             const int outer = s.Effect("fx/pair.emf"), inner = s.Effect("fx/pair.emf");
             const int holder = s.Model("box.mom");
             s.SetParent(inner, outer).AddChild(holder, outer, false).Release(holder, true);
             return s;
         }},
        {"effects given a short name before the build",
         [] {
             DiffScript s;
             const int e = s.Effect("fx/offset.emf");
             s.Name(e, "flare");
             const int f = s.Effect("fx/pair.emf");
             s.Name(f, "pair-two");
             return s;
         }},
        {"natural children of a model hidden and moved while it loads",
         [] {
             DiffScript s;
             const int crown = s.Model("crown.mom");
             s.Move(crown, 1, 2, 3).Hide(crown, true).Turn(crown, 0.5f);
             const int holder = s.Model("hero.mom");
             s.AddChild(holder, crown, true).Move(holder, -2, 0, 0);
             return s;
         }},
    };
    return sequences;
}

// Returns a new vector on every call: all the host sequences plus one Wait sequence. The Wait
// sequence runs only in the tests that call Sequences(), not in LoadingAtOnceTwiceEndsTheSame.
std::vector<Sequence> Sequences() {
    std::vector<Sequence> all = HostSequences();
    all.push_back({"a character given an extra part, spawned once its wait ends", [] {
                       DiffScript s;
                       const int hero = s.Model("hero.mom");
                       s.AddMesh(hero, "box.mom").Wait(hero);
                       return s;
                   }});
    return all;
}

TEST(AsyncDifferentialThread, HostSequencesLandingAtChosenPoints) {
    // Each sequence runs under its own trace, so a failure names the sequence, and make() builds
    // its script fresh.
    for (const Sequence& sequence : Sequences()) {
        SCOPED_TRACE(sequence.name);
        ExpectLikeLoadingAtOnceAtChosenPoints(sequence.make());
    }
}

TEST(AsyncDifferentialThread, HostSequencesOnThreeLoaderThreads) {
    for (const Sequence& sequence : Sequences()) {
        SCOPED_TRACE(sequence.name);
        // Four thread rounds per named sequence.
        ExpectLikeLoadingAtOnceOnThreads(sequence.make(), 4);
    }
}

TEST(AsyncDifferentialThread, RandomSequencesLandingAtChosenPoints) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Unlike the chosen-points helper, this test inserts no landing steps: the random script
        // runs once with kChosen exactly as it was generated.
        const DiffScript script = RandomDiffScript(seed, 40);
        DiffOptions chosen;
        chosen.loads = DiffLoads::kChosen;
        const std::vector<std::string> diff =
            CompareOutcomes(RunDiffScript(script, DiffOptions{}), RunDiffScript(script, chosen));
        EXPECT_TRUE(diff.empty()) << "calls:\n" << script.Text() << "differences:\n" << Lines(diff);
    }
}

TEST(AsyncDifferentialThread, RandomSequencesOnThreeLoaderThreads) {
    for (std::uint32_t seed = 101; seed <= 112; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // One thread round per seed, against 24 rounds per seed for the two fixed seeds below.
        ExpectLikeLoadingAtOnceOnThreads(RandomDiffScript(seed, 40), 1);
    }
}

// Random scripts that ask a model's (or its copy's) extra files right before the model's file
// changes: on three loader threads a request may be on its way as the change lands, and still
// it goes with the mesh the change replaced, as it does when asked at once.
TEST(AsyncDifferentialThread, FilesAskedRightBeforeAFileChangeOnThreeLoaderThreads) {
    // Two fixed seeds get 24 rounds each, because where a request stands when the file change
    // lands varies from run to run.
    for (const std::uint32_t seed : {2656u, 2675u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectLikeLoadingAtOnceOnThreads(RandomDiffScript(seed, 40), 24);
    }
}

// The random host's differential mode, as its fuzz target runs it (choices from bytes, loads
// landing at the chosen steps) and with the loader's threads.
TEST(AsyncDifferentialThread, RandomHostComparesWithLoadingAtOnce) {
    // The same six seeds run once with no loader threads and once with three.
    for (const int threads : {0, 3}) {
        for (std::uint32_t seed = 201; seed <= 206; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " loader threads");
            HostSequenceOptions options;
            options.seed = seed;
            options.maxSteps = 30;
            options.loaderThreads = threads;
            options.differential = true;
            const HostSequenceResult result = RunHostSequence(options);
            // Requires more than 10 of the up to 30 steps to have run, so a run that did almost
            // nothing cannot pass for lack of failures.
            EXPECT_GT(result.steps, 10);
            // Only the first failure is printed. The ternary reads failures[0] only when the
            // vector is not empty.
            EXPECT_TRUE(result.failures.empty()) << (result.failures.empty() ? "" : result.failures[0]);
        }
    }
}

// The oracle itself: the same calls on objects loaded at once, run twice, end the same (labels,
// orders and rounding leave nothing to chance).
TEST(AsyncDifferential, LoadingAtOnceTwiceEndsTheSame) {
    std::vector<DiffScript> scripts;
    // Uses HostSequences() rather than Sequences(), plus 12 random scripts.
    for (const Sequence& sequence : HostSequences()) scripts.push_back(sequence.make());
    for (std::uint32_t seed = 1; seed <= 12; ++seed) scripts.push_back(RandomDiffScript(seed, 40));
    for (const DiffScript& script : scripts) {
        const std::vector<std::string> diff =
            CompareOutcomes(RunDiffScript(script, DiffOptions{}), RunDiffScript(script, DiffOptions{}));
        EXPECT_TRUE(diff.empty()) << "calls:\n" << script.Text() << "differences:\n" << Lines(diff);
    }
}

// The bytes a seeded script records replay the same calls (a fuzz input reproduces a seed).
TEST(AsyncDifferential, RecordedChoicesReplayTheSameScript) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        std::vector<std::uint8_t> record;
        // The seeded run writes its choices into record. nullptr with 0 means no input bytes are
        // given.
        const DiffScript seeded = RandomDiffScript(seed, 50, nullptr, 0, &record);
        // The replay is driven by the recorded bytes and their count, and equal Text() shows the
        // same calls came out.
        const DiffScript replayed = RandomDiffScript(0, 1000, record.data(), record.size());
        EXPECT_EQ(seeded.Text(), replayed.Text()) << "seed " << seed;
    }
}

}  // namespace
