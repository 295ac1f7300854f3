#pragma once
// The random host's generated vocabulary: every slot of every installed face of the module, and
// of the name texts it makes for the host (the renderer's IUpperText), called with arguments
// drawn by type (scripts/host_vocabulary.py writes one caller per face from the headers;
// HostVocabularyExclusions.txt names the few left out and why).
// Handles come from a pool of live handles of each face: everything a call handed out, and
// everything the world's scenes list (models, effects and their nodes, natural children,
// socket tracks, pictures, cameras, lights, LOD groups, objects of every scene, objects still
// loading). A handle stays while the module holds its object, across any calls, and leaves
// once the module's own records say the object went (the identifier map, the world's scenes,
// each scene's lists, each map's picture list and water blocks, the decals a scene made, the
// name texts by name, the
// track registry; the host's renderer for its objects). A handle leaves only after a call the
// headers name as one of its ways out (HostLifetimes.txt): one the module let go after any other
// call is a fault, reported (Early) naming the call. Load records a call
// hands back are held across calls and later submitted, loaded or recycled. The generated
// callers use the installed headers alone; the pool reads the module's records.
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tests/support/world/scene/HostSequence.h"
#include "world/WorldHost.h"

namespace quor::test::vocabulary {

// Room of every buffer the vocabulary lends a slot (arrays of values, out arrays).
constexpr int kRoom = 64;

enum class Kind {
    World, Scene, Model, Fx, Space, Visible, Picture, Track, Camera, Light, Lod, Prim, Lines, Bsp, Area,
    PlaneFog, Water, Speaker, Sky, Blaze, Electricity, Reverb, ExtHost,
    // The renderer's objects the module hands out, and the keys of decals.
    Texture, Material, MaterialGroup, UpperText, Effect, Decal,
    Count
};

// How long a host keeps a handle of a kind (HostLifetimes.txt, generated): the calls after which
// the headers say it is gone (null-terminated), and what else may end it.
struct Lifetime {
    const char* const* slots;
    // Lent for the moment: any call may end it.
    bool borrowed;
    // The host's own: only the host ends it.
    bool host;
    // Only the world's end ends it.
    bool shutdown;
    // No installed slot hands one out.
    bool none;
    bool EndsAt(const char* call) const;
};
const Lifetime& LifetimeOf(Kind kind);

// What an object and its twin must keep equal (HostTwins.txt, generated: what a call leaves
// alone), for each kind of twin (a section of the table each, in this order).
enum Compared : unsigned {
    kPose = 1, kClock = 2, kLoop = 4, kLower = 8, kPlacement = 16, kSound = 32, kBound = 64, kDrawn = 128, kText = 256
};
enum class TwinKind { kFigure, kKeyframed, kSpeaker, kEffect, kNameText, kCount };
unsigned TwinLeaves(TwinKind kind, const char* slot);

class Vocabulary;
struct Face {
    const char* name;
    Kind kind;
    int slots;
    bool (*call)(Vocabulary& v, void* handle, int slot);
    // "Face::Slot" by index; null for a slot left out.
    const char* const* slotNames;
};
// The generated table: every installed face and its caller.
const std::vector<Face>& Faces();
// The slots ("Face::Slot") that hand out a handle of each kind, and the handles each slot takes
// of a kind some slot hands out.
const std::vector<std::pair<Kind, const char*>>& Makers();
const std::vector<std::pair<const char*, Kind>>& Needs();

template <typename T>
constexpr Kind KindOf() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, world::IWorld>) return Kind::World;
    else if constexpr (std::is_same_v<U, world::IScene>) return Kind::Scene;
    else if constexpr (std::is_same_v<U, world::IModel>) return Kind::Model;
    else if constexpr (std::is_same_v<U, world::IFxBase>) return Kind::Fx;
    else if constexpr (std::is_same_v<U, world::ISpaceObject>) return Kind::Space;
    else if constexpr (std::is_same_v<U, world::IVisibleObject>) return Kind::Visible;
    else if constexpr (std::is_same_v<U, world::IPicture>) return Kind::Picture;
    else if constexpr (std::is_same_v<U, world::ITrack>) return Kind::Track;
    else if constexpr (std::is_same_v<U, world::ICamera>) return Kind::Camera;
    else if constexpr (std::is_same_v<U, world::ILight>) return Kind::Light;
    else if constexpr (std::is_same_v<U, world::ILodGroup>) return Kind::Lod;
    else if constexpr (std::is_same_v<U, world::IPrimObject>) return Kind::Prim;
    else if constexpr (std::is_same_v<U, world::ISpaceLines>) return Kind::Lines;
    else if constexpr (std::is_same_v<U, world::IBSPTree>) return Kind::Bsp;
    else if constexpr (std::is_same_v<U, IAreaData>) return Kind::Area;
    else if constexpr (std::is_same_v<U, world::IPlaneFog>) return Kind::PlaneFog;
    else if constexpr (std::is_same_v<U, world::IWaterBlock>) return Kind::Water;
    else if constexpr (std::is_same_v<U, world::ISpeaker>) return Kind::Speaker;
    else if constexpr (std::is_same_v<U, world::ISkyObject>) return Kind::Sky;
    else if constexpr (std::is_same_v<U, world::IBlaze>) return Kind::Blaze;
    else if constexpr (std::is_same_v<U, world::IElectricity>) return Kind::Electricity;
    else if constexpr (std::is_same_v<U, world::IAreaReverb>) return Kind::Reverb;
    else if constexpr (std::is_same_v<U, world::IExtVisibleHost>) return Kind::ExtHost;
    else static_assert(sizeof(T) == 0, "not a pooled face");
}

class Vocabulary {
public:
    // pick(n): a choice below n (the random host's own, so an input replays the same calls).
    // hostHolds: whether the host's renderer still holds an object it handed the module
    // (textures, materials, material groups, effects); none: such handles last one call.
    Vocabulary(world::IWorld* world, std::function<int(int)> pick,
               std::function<bool(const void*)> hostHolds = nullptr);
    ~Vocabulary();
    Vocabulary(const Vocabulary&) = delete;
    Vocabulary& operator=(const Vocabulary&) = delete;

    // A handle the hand-written host holds joins the pool (objects still loading, detached
    // nodes, pictures out of their tree: what no walk from the world reaches).
    template <typename T>
    void Took(T* handle) {
        if (handle) Keep(KindOf<T>(), handle);
    }
    // One generated call: a face with live handles, one of them, any slot; now and then a held
    // load record handed on instead. False when there was nothing to call.
    bool Step();
    // The slot being called (the watchdog names it).
    const char* Current() const { return m_current; }
    // Whether the last call had a live handle for each handle it takes (of a kind some slot
    // hands out): it reached its slot.
    bool Reached() const { return m_handed_all; }
    std::map<std::string, long>& Counts() { return m_counts; }
    // Whether the pool holds the handle now (what a later call may be handed).
    bool Pooled(Kind kind, const void* handle) const {
        const auto it = m_kept.find({int(kind), const_cast<void*>(handle)});
        return it != m_kept.end() && it->second.pooled == m_generation;
    }
    // Load records the host holds and has not handed on yet.
    int HeldRecords() const { return int(m_records.size()); }
    // The host's own objects made through the vocabulary (plane fogs, blazes, electricity, area
    // data) are deleted; called before the scenes go.
    void End();
    // Drops what the module no longer holds and rebuilds the pool from the world and what it
    // keeps; a handle the module let go after a call that is none of its ways out is reported.
    void Refresh();
    // Frames the host ran itself: what they let go is checked as after a frame.
    void AfterFrames() {
        m_current = "frame";
        Refresh();
        CheckSprites();
        if ((m_drill == Drill::kBefore || m_drill == Drill::kFrames) && --m_drillFrames <= 0)
            m_drill = m_drill == Drill::kBefore ? Drill::kReady : Drill::kDone;
    }
    // Handles the module let go sooner than the headers say, each naming the call, since the last
    // ask (taken).
    std::vector<std::string> Early() { return std::exchange(m_early, {}); }
    // Where a step would draw a slot this run has not called yet, it calls, when it can, one
    // that `reached` does not name: take(n, v) makes a choice of v among n the way a draw is
    // recorded, so the recorded input replays the same calls without the set (the seeds
    // program: each seed goes for slots no earlier seed reaches).
    void SteerAway(const std::set<std::string>* reached, std::function<int(int, int)> take);
    // A steered run also goes for a twin state no earlier seed reaches (TwinDrills): a pair
    // made and started as the drill says, whole frames, the original alone given the drill's
    // call, and whole frames after it, so that what the call leaves alone is compared while it
    // shows. Whether the host's next step runs frames for it (the host takes them as drawn
    // choices: the bytes replay the same).
    bool WantsFrames() const { return m_drill == Drill::kBefore || m_drill == Drill::kFrames; }
    // A twin state the last frames reached (a name the seeds program keeps a seed for), taken.
    const char* TakeTwinReached() { return std::exchange(m_twinReached, nullptr); }
    // The names of the twin states steered runs still go for (the seeds program runs until each
    // is reached): a state is given up after a few runs that tried it in vain (one whose call
    // shows a difference fails those runs, each a finding of its own).
    static std::vector<std::string> TwinStates();
    struct TwinDrill {
        std::string reached;
        const char* call;
        // MakePair's choices after the kind.
        std::vector<int> start;
        // The call's draws, in order; none: drawn by type (each number the third of its values,
        // 2: the key-framed model's animation kind; each float 2; each flag yes), so that one
        // list fits every call of a kind's table.
        std::vector<int> arguments;
        unsigned compared;
        bool split;
        // The kind of twin, and the face the call is of.
        TwinKind kind = TwinKind::kFigure;
        Kind face = Kind::Model;
    };
    static const std::vector<TwinDrill>& TwinDrills();

    // --- for the generated callers ---
    // False: the slot is one QUOR_VOCABULARY_SKIP names (a comma-separated list of
    // Face::Slot), to look past a fault under repair in a local run; nothing is called.
    bool Calling(const char* slot);
    // Whether every handle argument of the call is a live one (null: the pool had none, or
    // the draw chose none).
    void Handed(bool all) { m_handed_all = all; }
    int Below(int n) {
        // A choice of one: nothing drawn, but a steered choice made for it is used up, so that
        // the next is made where it was meant (a pool of one handle).
        if (n <= 1) {
            if (!m_replaying && m_take && !m_forced.empty()) m_forced.pop_front();
            return 0;
        }
        // A twin's call draws what the figure's call drew.
        if (m_replaying) return m_replayAt < m_drawn.size() ? m_drawn[m_replayAt++] % n : 0;
        int value;
        if (!m_forced.empty() && m_take) {
            value = m_take(n, m_forced.front() % n);
            m_forced.pop_front();
        } else {
            value = m_pick(n);
        }
        if (m_recording) m_drawn.push_back(value);
        return value;
    }
    bool Flag() {
        ByType(1);
        return Below(2) != 0;
    }
    template <typename T>
    T Number() {
        if constexpr (std::is_same_v<T, bool>) {
            return Flag();
        } else {
            // 0x2000 and 0x3002: the user value of a model that takes decals (as scene files
            // set it).
            static const long long specials[] = {0, 1, 2, 3, -1, 4, 7, 16, 100, 255, 1000, 65535, 0x2000, 0x3002};
            ByType(2);
            const int k = Below(16);
            const long long value = k < 14 ? specials[k] : Below(256);
            return static_cast<T>(value);
        }
    }
    float Float();
    // A point of a map in pixels: mostly on the content's town (1600 x 1200, its houses, wall
    // and river), now and then just off it, or any number.
    int MapPixel() { return Below(8) == 0 ? Number<int>() : Below(1700) - 50; }
    const char* Name();
    template <typename T>
    void Fill(T* values, int n) {
        if constexpr (std::is_arithmetic_v<T>) {
            for (int i = 0; i < n; ++i)
                values[i] = i < 4 ? (std::is_floating_point_v<T> ? T(Float()) : Number<T>()) : values[i % 4];
        } else if constexpr (std::is_same_v<T, world::FogRecord> || std::is_same_v<T, world::LightDesc> ||
                             std::is_same_v<T, RenderModeDesc>) {
            // Records of mixed fields keep their defaults but for one number.
            for (int i = 0; i < n; ++i) values[i] = T{};
        } else {
            static_assert(sizeof(T) % sizeof(float) == 0, "a value of floats");
            float head[4];
            Fill(head, 4);
            for (int i = 0; i < n; ++i) {
                float* f = reinterpret_cast<float*>(&values[i]);
                for (std::size_t j = 0; j < sizeof(T) / sizeof(float); ++j) f[j] = head[(j + std::size_t(i)) % 4];
            }
        }
    }
    template <typename T>
    T* Handle(Kind kind) {
        return static_cast<T*>(AnyHandle(kind));
    }
    void TookHost(Kind kind, void* object);
    // A handle the call lets go leaves the pool before the call.
    void LetGo(const void* handle);
    // The host deletes an object of its own.
    void Deleting(const void* object);
    // A string a slot answered is read whole.
    void Read(const char* text);
    // A track kind the module makes, now and then any number.
    int TrackKind();
    const void* TrackTemplate(int kind);
    const void* DecalDescription();
    render::ITickObject* Tick();
    // Where a sound record writes its sound: lives as long as the vocabulary.
    void* SoundSlot();
    // A request record the module handed the host: held, for a later step to hand to the
    // loader, load itself or give back unrun (Step), whatever happened to its object meanwhile.
    void Request(AsyncData* record);
    static void NoPick(world::IModel*, void*) {}

private:
    void Keep(Kind kind, void* handle);
    // One held record handed on or asked about.
    bool RecordStep();
    // Whether the module (or the host's renderer) still holds the object; reads nothing through
    // the handle.
    bool Holds(Kind kind, const void* handle, std::uint32_t id) const;
    // The module's records Holds reads, gathered once a refresh.
    void GatherHeld();
    // The trace's line for a handle (QUOR_VOCABULARY_TRACE).
    void Describe(const char* what, Kind kind, void* handle);
    void* AnyHandle(Kind kind);
    bool Add(Kind kind, void* handle) { return Join(kind, handle) != nullptr; }
    struct KeptHandle;
    // The handle's record when it joins the pool now; null when it is null or pooled already.
    KeptHandle* Join(Kind kind, void* handle);
    void AddModel(world::IModel* m);
    void AddFx(world::IFxBase* e);
    void AddSpace(world::ISpaceObject* o);
    void AddTrack(world::ITrack* t);
    void AddPicture(world::IPicture* p);
    void AddVisible(world::IVisibleObject* v);
    void AddCamera(world::ICamera* c);
    std::uint32_t IdOf(Kind kind, void* handle);

    world::IWorld* m_world;  // guard: lent (the host's world outlives its vocabulary)
    std::function<int(int)> m_pick;
    std::vector<void*> m_pool[int(Kind::Count)];
    // Each pool handle's place in the order (KeptHandle::rank), beside it: a refresh checks the
    // order without looking a handle up.
    std::vector<std::pair<long, long>> m_poolRank[int(Kind::Count)];
    // The pools' generation: a handle is pooled while its KeptHandle::pooled says this one (a
    // refresh empties every pool by starting the next, with nothing to free or allocate).
    long m_generation = 0;
    std::function<bool(const void*)> m_hostHolds;
    // Every handle the pool has held, with the identifier that proves a placed object still
    // lives (0: none) and when it joined; kept while the module holds the object.
    struct KeptHandle {
        std::uint32_t id;
        long order;
        // Placed objects by identifier, the rest as they joined.
        std::pair<long, long> rank;
        long pooled;
        // Whether m_keptOrder lists it.
        bool ordered = false;
        // Whether a refresh found it in the module's records.
        bool seen = false;
        // A placed object's faces, asked once: what an object is never changes while it lives
        // (and a record goes with the object, its identifier never issued again).
        bool cast = false;
        world::IModel* model = nullptr;  // guard: lent (the module's, while the record is kept)
        world::IFxBase* effect = nullptr;  // guard: lent (the module's, while the record is kept)
        world::IVisibleObject* visible = nullptr;  // guard: lent (the module's, while the record is kept)
    };
    struct KeyHash {
        std::size_t operator()(const std::pair<int, void*>& key) const {
            return std::hash<void*>()(key.second) * 31u + std::size_t(key.first);
        }
    };
    std::unordered_map<std::pair<int, void*>, KeptHandle, KeyHash> m_kept;
    // Handles the host gave to one of their ways out (LetGo), by kind and identifier, while the
    // module still holds them (a track released while in use goes at a later frame): the host
    // let them go, so it never takes them up again from what the module answers.
    std::unordered_map<void*, std::pair<Kind, std::uint32_t>> m_letGo;
    // m_kept's keys in the order a refresh adds them back (by rank, then key), and the keys that
    // joined since: merged in at the next refresh, while keys that went are dropped.
    std::vector<std::pair<std::pair<long, long>, std::pair<int, void*>>> m_keptOrder;
    std::vector<std::pair<std::pair<long, long>, std::pair<int, void*>>> m_keptJoined;
    std::vector<std::pair<std::pair<long, long>, std::pair<int, void*>>> m_keptMerged;
    long m_joined = 0;
    // The module's records of the last refresh (GatherHeld): what the scenes and maps hold,
    // sorted (gathered anew after every call: a vector allocates nothing once grown).
    std::vector<const void*> m_held[int(Kind::Count)];
    // A refresh's scratch for sorting a pool, kept for its capacity.
    std::vector<std::pair<std::pair<long, long>, std::size_t>> m_sortScratch;
    std::vector<void*> m_poolScratch;
    // Load records held across calls, with the identifier of the object each loads (0: none of
    // the module's).
    struct HeldRecord {
        AsyncData* record;  // guard: owned (the host's until handed on or recycled)
        std::uint32_t id;
    };
    std::vector<HeldRecord> m_records;
    // The identifier of what the current call handed out last (the object its record loads).
    std::uint32_t m_handed = 0;
    bool m_handed_all = true;
    // Per face (by index in Faces()), the slots this run has not reached yet: half the steps
    // go to one of them, so that a run of a few hundred calls reaches most slots.
    std::vector<std::vector<int>> m_unreached;
    // The slots reached, written where QUOR_VOCABULARY_REACHED names (the seed replay check).
    std::set<std::string> m_reached;
    // Slots reached elsewhere (SteerAway), and how a steered choice is made.
    const std::set<std::string>* m_elsewhere = nullptr;  // guard: lent (the seeds program's, for the run)
    // Per face (by index in Faces()) and slot, whether m_elsewhere names it: read once, as the
    // set stays the same for the run (a step asks of every slot not reached yet).
    std::vector<std::vector<char>> m_slotElsewhere;
    std::function<int(int, int)> m_take;
    std::uint32_t m_steer = 1;
    // Steered slots (face index, slot) a call of this run did not reach, and the step: left to
    // the draw for a while (the handles it lacked may come meanwhile).
    std::map<std::pair<int, int>, long> m_triedInVain;
    // Choices a steered run makes itself, in the order the draws come (taken through m_take).
    std::deque<int> m_forced;
    // The steered twin drill (WantsFrames): off, the fade given, frames to run.
    enum class Drill { kOff, kBefore, kReady, kFrames, kDone };
    Drill m_drill = Drill::kOff;
    int m_drillFrames = 0;
    bool m_forcedFigure = false;
    const TwinDrill* m_drilled = nullptr;  // guard: outlives (an entry of the static table, which outlives every vocabulary)
    const char* m_twinReached = nullptr;
    // The drill's call is being made with arguments by type (TwinDrill::arguments), and the
    // call given the original alone is the drill's.
    bool m_byType = false;
    bool m_drillCall = false;
    void ByType(int choice) {
        if (m_byType) m_forced.push_front(choice);
    }
    // Drills begun by the steered runs of the process, and how often each was: each run begins
    // the next one no seed reaches yet, so that one whose state a run misses does not hold up
    // the rest.
    static inline unsigned s_drillTurn = 0;
    static constexpr int kDrillTries = 4;
    static std::vector<int>& DrillTries();
    long m_steps = 0;
    bool TriedInVain(int face, int slot) const {
        const auto it = m_triedInVain.find({face, slot});
        return it != m_triedInVain.end() && m_steps - it->second < 24;
    }
    // The host's own objects (plane fogs, blazes, electricity, area data), deleted by End.
    std::map<void*, Kind> m_owned;
    const char* m_current = "";
    std::map<std::string, long> m_counts;
    std::vector<std::string> m_early;
    // An object and its twin from the same bytes (HostTwins.txt), of a kind (a skeletal figure, a
    // key-framed model, a speaker, an effect tree, a name text): the twin takes the figure's
    // calls with the same arguments, but for some that the kind's table says leave what is
    // compared alone; after each call and frame what must be equal is compared. The figure is
    // the one the host pools; each is reached through its own face (an IModel, an ISpeaker, an
    // IFxBase, an IUpperText: `face`), its placed object and its visible face (a name text has
    // neither), and an effect through each node of its tree as well (`handles`).
    struct TwinPair {
        TwinKind kind = TwinKind::kFigure;
        Kind face = Kind::Model;
        void* figure = nullptr;  // guard: handle (its identifier is asked before each use)
        void* twin = nullptr;  // guard: handle (its identifier is asked before each use)
        std::uint32_t figureId = 0;
        std::uint32_t twinId = 0;
        const void* figureObject = nullptr;  // guard: handle (the figure's, used while it lives)
        const void* figureVisible = nullptr;  // guard: handle (the figure's, used while it lives)
        void* twinObject = nullptr;  // guard: handle (the twin's, used while it lives)
        void* twinVisible = nullptr;  // guard: handle (the twin's, used while it lives)
        // What must still be equal, the first call the twin was not given, the last given both.
        unsigned compared = 0;
        std::string withheld;
        // Every call the twin was not given, each once, in order.
        std::vector<std::string> withheldAll;
        std::string last = "their start";
        bool ending = false;
        // Frames since both were last drawable: a figure with a load outstanding, or whose last
        // load failed, is not drawn, so not posed; its pose is compared again once both were
        // posed by a whole frame.
        int posedFrames = 2;
        // Each handle of the figure a call may be given and the twin's in its place: the three
        // above, and for an effect those of every node of its tree, node by node (MapTrees).
        std::vector<std::pair<const void*, void*>> handles;
        // And the tracks of an effect's nodes, link by link of each chain: what plays on a node
        // is reached through its track as well.
        std::vector<std::pair<const void*, void*>> tracks;
        // A name text's names: the module keeps its texts by name.
        std::string figureName;
        std::string twinName;
        // The twin's handle in place of the figure's; null for a handle of no pair.
        void* TwinOf(const void* handle) const {
            for (const auto& [f, t] : handles)
                if (f == handle) return t;
            for (const auto& [f, t] : tracks)
                if (f == handle) return t;
            return nullptr;
        }
    };
    bool m_hasPair = false;
    TwinPair m_pair;
    // Pairs made this run (a few: each leaves its figure in the scene).
    int m_pairsMade = 0;
    std::vector<int> m_drawn;
    std::size_t m_replayAt = 0;
    bool m_recording = false;
    bool m_replaying = false;
    bool m_twinLoad = false;
    bool m_handedOther = false;
    // The twin's handles: never pooled.
    std::unordered_set<const void*> m_twinHandles;
    // A track of a turn the vocabulary's template made (m_probeKind: its kind) against its mirror.
    int m_probeKind = 0;
    void ProbeTrack(world::ITrack* track);
    // After frames: no sprite of the scene drawn is culled while a corner of the quad it draws
    // lies inside the view (an exact reading of the quad against the frame's frustum).
    void CheckSprites();
    void CheckSprite(world::IFxBase* effect, int depth);
    void MakePair(TwinKind kind);
    // The twin's handles node by node of both effect trees (both alike: what differs in their
    // shape is compared); every handle of the twin leaves the pool's reach.
    void MapTrees();
    // Whether both of the pair are still the module's.
    bool PairLives() const;
    // Whether a label of a model or a map names the name text (the module finds it by name: the
    // figure alone would be placed and shown).
    bool NameReached(const std::string& name) const;
    void EndPair();
    void TwinCall(const Face& face, void* handle, int slot, bool handedLoad);
    void CompareTwins();
    // What differs of a model pair's animation and pose (empty: nothing); whether both were
    // posed by a whole frame, and whether both play the split.
    std::string ModelsDiffer(unsigned compared, bool& posed, bool& split);
    // The name of each name text the host holds: the module's record of it is by name.
    std::unordered_map<const void*, std::string> m_textNames;
    struct Own;
    Own* m_own;  // guard: owned
};

}  // namespace quor::test::vocabulary
