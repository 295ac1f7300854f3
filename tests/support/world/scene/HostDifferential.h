#pragma once
// A host's calls run twice: once on objects loaded at once, once on objects asked for
// asynchronously whose loads land at chosen steps (a pumping loader on the host's thread) or
// at random points (the reference loader's threads). Once every load has landed and a frame has
// run, what the host can see of every object must be the same: parent, children, the objects
// held at its sockets, world matrix, visibility, name, bound track, loading state and content
// counts, natural children and effect nodes included, and every answer the calls gave on the way.
//
// The calls reach the module only through the host's interfaces (world/WorldHost.h); objects
// load by name from the host's object files (HostSequence.h) and a few of this file's own. A
// run has two 3D scenes: the shown one, where the calls make their objects, and another they
// may move objects to; both are compared, and both get frames once the calls are done.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/world/scene/HostSequence.h"

namespace quor::test {

// One host call. Objects, effects and tracks are slots, numbered in the order the script makes
// them; a slot whose object was refused or let go is skipped by later calls.
enum class DiffOp : std::uint8_t {
    kModel,         // text: file
    kEffect,        // text: file
    kCopy,          // CreateModelFromData(a)
    kTrack,         // a line track of the scene
    kMove,          // a: SetPosition(v)
    kTurn,          // a: RotateLocalY(v.x)
    kScale,         // a: SetScale(v)
    kSetParent,     // a: SetParent(b, or none when b < 0)
    kAddChild,      // a: AddChild(b, keepWorld = flag)
    kRemoveChild,   // a: RemoveChild(b, keepWorld = flag)
    kHide,          // a: SetVisible(false, recursive = flag)
    kShow,          // a: SetVisible(true, recursive = flag)
    kName,          // a: the visible object's SetShortName(text)
    kBind,          // a: BindTrack(track slot b)
    kUnbind,        // a: UnbindTrack
    kAddMesh,       // a: AddMeshFile(text)
    kMaterial,      // a: LoadMaterialFile(text)
    kAnimation,     // a: LoadAnimationFile(text)
    kInvalidate,    // a: InvalidateTransform
    kRelease,       // ReleaseObject(a, withChildren = flag)
    kFrame,         // one frame of the world
    kLand,          // pumping loader: b records run and are checked; otherwise nothing
    kWorldRead,     // a: GetWorldPosition (an answer)
    kRemoveFromParent,  // a: SetParent(nullptr)
    kAddAttachment,     // a: AddAttachment(b, keepWorld = flag)
    kChangeFile,        // ChangeModelFile(a, text)
    kClone,             // CloneObject(a): the clone is the scene's, compared as the scene's others
    kMoveToScene,       // a moves to the other scene of the run (there are two)
    kWait,              // frames until a's IsLoading (an effect's GetPendingLoads) first reads 0, as a
                        // host waits; then what a host reads of it (sub-meshes, bones, natural
                        // children, bounds) is an answer
    kPlay,              // one frame in which 1/60 s of play time passes: tracks move what they are
                        // bound to (every other frame keeps play time still)
};

struct DiffStep {
    DiffOp op = DiffOp::kFrame;
    int a = -1;
    int b = -1;
    bool flag = false;
    float v[3] = {0, 0, 0};
    std::string text;
};

// A host's calls, made with the builder's methods (each maker answers its slot).
struct DiffScript {
    std::vector<DiffStep> steps;
    int slots = 0;

    int Model(const char* file);
    int Effect(const char* file);
    int Copy(int source);
    int Track();
    DiffScript& Move(int a, float x, float y, float z);
    DiffScript& Turn(int a, float angle);
    DiffScript& Scale(int a, float s);
    DiffScript& SetParent(int child, int parent);
    DiffScript& Unparent(int child);
    DiffScript& AddChild(int parent, int child, bool keepWorld);
    DiffScript& RemoveChild(int parent, int child, bool keepWorld);
    DiffScript& AddAttachment(int parent, int child, bool keepWorld);
    DiffScript& ChangeFile(int a, const char* file);
    DiffScript& Clone(int a);
    DiffScript& MoveToScene(int a);
    DiffScript& Hide(int a, bool recursive);
    DiffScript& Show(int a, bool recursive);
    DiffScript& Name(int a, const char* name);
    DiffScript& Bind(int a, int track);
    DiffScript& Unbind(int a);
    DiffScript& AddMesh(int a, const char* file);
    DiffScript& Material(int a, const char* file);
    DiffScript& Animation(int a, const char* file);
    DiffScript& Invalidate(int a);
    DiffScript& Release(int a, bool withChildren);
    DiffScript& Frame();
    DiffScript& Play();
    DiffScript& Land(int records);
    DiffScript& ReadWorld(int a);
    DiffScript& Wait(int a);

    // The script as text, one call a line (for a failure's message).
    std::string Text() const;
};

enum class DiffLoads {
    kAtOnce,   // every create and file load synchronous
    kChosen,   // asynchronous; loads land only at the script's kLand steps and at the end
    kThreads,  // asynchronous; the reference loader's threads land them when they may
};

struct DiffOptions {
    DiffLoads loads = DiffLoads::kAtOnce;
    int loaderThreads = 3;
    // The host keeps no record of what it is asked and draws into a tiny screen (fuzz targets).
    bool recordNothing = false;
};

// What a run ends with: a line per object seen (in a fixed order, by the object's label) and
// the answers the calls gave.
struct DiffOutcome {
    std::vector<std::string> objects;
    std::vector<std::string> answers;
    // Lines the module logged as errors during the run.
    std::vector<std::string> errors;
};

// The scripts' own files beside the host's object files: an effect its file places off its
// parent's origin, a box mesh and a material group.
void AddDifferentialFiles(host::MemoryFileSystem& files);

DiffOutcome RunDiffScript(const DiffScript& script, const DiffOptions& options);

// Each difference between a run on objects loaded at once and another run of the same script.
std::vector<std::string> CompareOutcomes(const DiffOutcome& atOnce, const DiffOutcome& async);

// The script on objects loaded at once and asynchronously with the given loads: each
// difference as a line (empty: the same).
std::vector<std::string> CompareWithLoadingAtOnce(const DiffScript& script, DiffLoads loads, int loaderThreads = 3);

// A random script of about `steps` calls over a few models, effects and tracks, its choices
// from a seed or, when `choices` is given, from those bytes (it then ends when they run out);
// the bytes that replay its choices are appended to `record` when given.
DiffScript RandomDiffScript(std::uint32_t seed, int steps, const std::uint8_t* choices = nullptr,
                            std::size_t choiceSize = 0, std::vector<std::uint8_t>* record = nullptr);

// The random host's differential mode (HostSequenceOptions::differential): a random script from
// the options' seed or choices, of maxSteps calls, on objects loaded at once against the loads
// the options name; each difference is a failure.
HostSequenceResult RunHostDifferential(const HostSequenceOptions& options);

}  // namespace quor::test
