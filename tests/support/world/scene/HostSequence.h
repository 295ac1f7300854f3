#pragma once
// A host that does things in any order: a seeded random sequence over the host's operations
// (3D and 2D scenes made, cleared, destroyed and activated; models made, loaded on the loader,
// cloned, changed, re-parented and released; effects made from their file, hung under models,
// their nodes asked to stay in their trees, released; pictures of models and effects,
// nested, moved and released with or without what they show; cameras; tracks made, bound to
// models and effects and released from either side; effects and models made asynchronously and
// released or destroyed (DestroyObject) while their loads are queued, running or just run;
// models made asynchronously and put in place at once, while the loader's threads place them,
// or from an effect path; models joined (to each other or to placed ones), read, hidden and set
// on the line after they are asked for, each checked once both are placed; models moved while extra mesh files load into them; scenes destroyed
// and cleared with loads
// outstanding; a host tick object releasing a model, clearing or destroying its scene, ending
// the loading screen or clearing its scene while the screen is on, or activating another scene
// (either way round) from inside a frame; 2D maps loading on the loader while the host moves
// their view; 3D scene files with shrub batches loading on the loader while another scene
// draws its own; models moved between 3D scenes between frames, from a tick and from the host
// loader's completion callback, picks, extra mesh files loading into shown models, children
// placed under a root scaled to zero, releases by identifier and destroys of placed models,
// shadows made and let go and decals aimed at models, each with loads underway; maps showing
// and scenes naming the objects of other scenes, which those scenes then let go; frames in
// between); any track handle of any scene (one a scene made, a model's socket track, one given
// up while played) bound to any scene's objects, socket tracks chained behind host tracks while
// their carriers go, tracks released through another scene, maps that go while the objects
// their pictures show are loading, content that names itself as a natural child, skies
// destroyed with what hangs on them; each step checked against a plain model of what should
// exist. Used by the tests
// (a short budget under each sanitizer) and by the soak program (as long as a person lets it
// run).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quor::host {
class MemoryFileSystem;
class ReferenceHost;
}
namespace quor::world {
class IScene;
}

namespace quor::test {

struct HostSequenceOptions {
    std::uint32_t seed = 1;
    // Stops at whichever comes first: this much CPU time of the process, or this many steps
    // (infinity: no time limit, as a replay must not depend on the machine).
    double cpuSeconds = 2.0;
    long maxSteps = 100000;
    // 0: the loader runs its records inline, at the frames; else this many worker threads.
    int loaderThreads = 0;
    // A host loader of the sequence's own in place of the reference loader: records run a few
    // at a time at the frames and are checked at a later pump (loaderThreads is then unused).
    bool pumpingLoader = false;
    // Also 3D scene files with a shrub batch ("shrubs.scn"), loaded on the loader while the
    // active scene draws its own shrubs (batches share one renderer primitive). Off leaves
    // them out.
    bool shrubScenes = true;
    // When set, every choice comes from these bytes in place of the seeded generator
    // (tests/support/ByteChoices.h), and the run ends after the step in which they run out: a
    // fuzz target's input replays the same operations (with loaderThreads 0 and no pumping
    // loader). A pick among several objects of a kind goes by their addresses, so a replay may
    // act on another object of that kind.
    const std::uint8_t* choices = nullptr;
    std::size_t choiceSize = 0;
    // When set, the bytes that replay this run's choices are appended here.
    std::vector<std::uint8_t>* record = nullptr;
    // The host keeps no record of what it is asked and its device, on a small screen, fills no
    // pixel (its draws still read every vertex): a fuzz target runs thousands of sequences and
    // reads neither.
    bool recordNothing = false;
    // The host lets the module's threads come to their work: it yields now and then, and a
    // frame that ends the loading screen (or clears its scene) sometimes lasts 45 ms of real
    // time, so that the screen's thread comes to a draw, which waits for the frame. Off, the
    // same choices are made and the host goes on at once: a fuzz target's input then decides
    // what the run does, and the waits are not most of its time.
    bool letThreadsRun = true;
    // In place of the model of what should exist: the run's choices make a script of host calls
    // (HostDifferential.h) that runs on objects loaded at once and again on objects asked for
    // asynchronously (loads landing at the script's chosen steps inline or with the pumping
    // loader, wherever the loader's threads land them otherwise); each difference in what the
    // host sees once every load has landed and a frame has run is a failure. The run makes
    // maxSteps choices of a call (fewer when the choices run out) and reads no clock.
    bool differential = false;
    // Now and then the run turns to the generated vocabulary (HostVocabulary.h): every slot of
    // every installed face, on handles of every kind, until the run ends. A run that turns with
    // no scene starts from scenes of the host's content (HostContent.h), and half the runs turn
    // with a renderer that skins figures itself.
    bool vocabulary = false;
    // A seeded run (no choices) that turned to the generated vocabulary calls, whenever it can,
    // a slot this set does not name (what earlier seeds reach) where it would draw one it has
    // not called yet; its recorded bytes replay the same calls without the set.
    const std::set<std::string>* reachedElsewhere = nullptr;
};

struct HostSequenceResult {
    long steps = 0;
    // The first disagreements with the model, each naming its step and operation.
    std::vector<std::string> failures;
    std::map<std::string, long> operations;
};

HostSequenceResult RunHostSequence(const HostSequenceOptions& options);

// The files the sequence's objects load by name: a plain model ("hero.mom"), the same with its
// socket two units up ("post.mom"), and with a natural child there ("crown.mom": a "hero.mom",
// "crown2.mom": a "fx/pair.emf"; "self.mom" names itself, "ping.mom" and "pong.mom" each other),
// one whose socket carries a track ("tracked.mom" with "tracked.mox"), the demo's skinned
// figure ("body.mom" with "char/figure.ani" and its companions), a two-node effect
// ("fx/pair.emf", also loaded as "sfx/mode/common/bagua.emf"), an empty map ("town.scn2") and a
// 3D scene file holding one shrub batch ("shrubs.scn" with "shrubs.ini"), and the host's content
// (HostContent.h: scene files with every object kind, effects of every kind, the town map, the
// sample model; the figure's ".ags" is the content's, with three groups and three sequences).
// The bytes are written once in the process and shared by every file system given them.
void AddHostObjectFiles(host::MemoryFileSystem& files);

// The host keeps no record of what it is asked and its device, on a small screen, fills no pixel
// (HostSequenceOptions::recordNothing).
void RecordNothing(host::ReferenceHost& host);

// The scene registry makes the module's own scene kinds (3D and 2D), as it does for a host.
void UseModuleScenes();

class WorldFixture;
// The fixture's memory file system takes the files above, and the registry the module's scenes.
void UseHostObjects(WorldFixture& fx);

// An empty 3D scene with an active perspective camera, as a host makes one.
world::IScene* NewSceneWithCamera();

// n whole frames of the world: update, then draw.
void WorldFrames(int n);

}  // namespace quor::test
