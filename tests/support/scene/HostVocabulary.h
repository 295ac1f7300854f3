#pragma once
// The generated part of the views' random host: a call table of every public member of every
// installed view and overlay class (written at build time by scripts/scene_vocabulary.py from
// the headers a host is given), and what a call draws its arguments from.
//
// Each argument is drawn by its type: numbers and flags from the input's bytes (mostly small
// values, else anywhere in the type's range: see Number), names from a small dictionary, points, rectangles,
// fonts, records and output places from slots that live for the whole run (a member that keeps a
// pointer it was lent keeps a valid one), the parts, triangles and shapes from the host's model,
// windows and device contexts from the host's windows, and every object of an installed class
// from the pool of live objects of that class.
//
// The pool is made again before each call from what the host holds (its scene list and its own
// views, lamps and the objects generated constructors made) and from what those hand out through
// their getters and public fields (contexts, viewports, cameras, contents, lights, overlay chains,
// a contents' axes, datum and camera glyph, an overlay's font record): an object is in the pool
// while something the host can reach names it. An object the host made and handed over (found on
// an owning link of another) is the library's from then on; one a call freed leaves the pool and
// the host's hands. Which objects live is the library's word, in every build: the live set of
// each kind (views, lists, contexts, viewports, contents and overlays, cameras, lights) holds an
// object from its first line to its last. Under AddressSanitizer its poison check must agree.
// How long an object lives is the headers' word (HostLifetimes.txt): every object the pool met is
// kept until its live set lets it go, and one let go by a call, or by an operation of the
// host's own, that is not one of its kind's ways out fails the run, naming the call or the
// operation. What is still the host's at the end is deleted.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/avifile/RecordingAviStream.h"
#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytShape.h"
#include "platform/kernel/KytStack.h"
#include "platform/kernel/WqVector3D.h"
#include "platform/kernel/TOKEN.h"
#include "platform/wgl/WinTypes.h"
#include "scene/view/KytLiveSet.h"
#include "scene/view/KytPickData.h"

class KytAuxContents;
class KytCamera;
class KytContents;
class KytScenes;
class KytScene;
class KytViewPort;
class KytLight;
class KytOgl;
class KytSingleScene;

namespace scene_test::vocabulary {

class Context;

struct Call {
    const char* name;
    void (*run)(Context&);
    // Constructors of the table (names, one a line) that make an object of the member's class
    // and of each object it takes, where the host's own views do not hand one out.
    const char* makers;
};

// True for the classes the installed headers define (the generated header says which).
template <class T> inline constexpr bool kPooled = false;

// What the host lends the generated calls for the run.
struct Fixture {
    // Every choice, one of n.
    std::function<int(int)> below;
    // Lent by the host for the run.
    KytModel* model = nullptr;  // guard: lent (the host's model outlives the run)
    // A disagreement with what holds for every member.
    std::function<void(const std::string&)> fail;
    // A window's handles of the host's (a new one, sometimes).
    std::function<std::pair<quor::wgl::HWND, quor::wgl::HDC>()> window;
    // Set when the host is told its calls: every object is the one of its class made last,
    // each such choice made through `force` (recorded as if drawn).
    bool newest = false;
    std::function<int(int, int)> force;
    // A way out no kind has (HostSequenceOptions::lifetimeWithout).
    std::string without;
};

// The kinds of object the host keeps by the headers' word (HostLifetimes.txt has a line for each,
// in this order): a kind is the live set the library files an object in, overlays apart from the
// other contents, and a section view's measurements apart from other overlays.
enum class Kind { List, View, Context, Viewport, Contents, Overlay, SectionMeasure, Camera, Light, Count };
// How long a host keeps an object of a kind (HostLifetimes.txt, generated): the members after
// which the headers say it is gone (Class::Member, null-terminated), and what else ends it.
struct Lifetime {
    const char* const* calls;
    // Only the host's delete ends it besides.
    bool host;
    // Lent for the moment: any call may end it.
    bool borrowed;
    // Whether the call (a name of the table, "Class::Member(arguments)") is one of its ways out.
    bool EndsAt(const char* call) const;
    // The ways out, for a report.
    std::string Ways() const;
};
const Lifetime& LifetimeOf(Kind kind);
const char* KindName(Kind kind);
// What a view and its twin must keep equal (HostTwins.txt, generated: what a call, "Class::Member",
// leaves alone; 0 for a call the table does not name).
enum Compared : unsigned { kDrawn = 1, kChains = 2, kCamera = 4, kAllCompared = 7 };
unsigned TwinLeaves(const char* call);
// The kind of an object of class T (Count: none, a class whose objects no live set files).
template <class T> constexpr Kind KindOf()
{
    if constexpr (std::is_base_of_v<KytAuxContents, T>)
        return Kind::Overlay;
    else if constexpr (std::is_base_of_v<KytContents, T>)
        return Kind::Contents;
    else if constexpr (std::is_base_of_v<KytScene, T>)
        return Kind::View;
    else if constexpr (std::is_base_of_v<KytCamera, T>)
        return Kind::Camera;
    else if constexpr (std::is_base_of_v<KytLight, T>)
        return Kind::Light;
    else if constexpr (std::is_base_of_v<KytOgl, T>)
        return Kind::Context;
    else if constexpr (std::is_base_of_v<KytViewPort, T>)
        return Kind::Viewport;
    else if constexpr (std::is_same_v<KytScenes, T>)
        return Kind::List;
    else
        return Kind::Count;
}

// The library's word on an object a host keeps across calls: true while the live set of its kind
// holds it as the kind it was made (an address the library reused for another kind is not it),
// false once it went; no answer for a kind with no live set (values, records).
// `made` null: of any kind of the set.
template <class Base, class T> bool InLiveSet(T* p, const std::type_info* made)
{
    Base* base = p;
    return KytLiveSet<Base>::Find([&](Base* item) {
               return item == base && (!made || typeid(*item) == *made);
           }) != nullptr;
}
template <class T> std::optional<bool> LibraryHolds(T* p, const std::type_info* made)
{
    if constexpr (std::is_base_of_v<KytContents, T>)
        return InLiveSet<KytContents>(p, made);
    else if constexpr (std::is_base_of_v<KytScene, T>)
        return InLiveSet<KytScene>(p, made);
    else if constexpr (std::is_base_of_v<KytCamera, T>)
        return InLiveSet<KytCamera>(p, made);
    else if constexpr (std::is_base_of_v<KytLight, T>)
        return InLiveSet<KytLight>(p, made);
    else if constexpr (std::is_base_of_v<KytOgl, T>)
        return InLiveSet<KytOgl>(p, made);
    else if constexpr (std::is_base_of_v<KytViewPort, T>)
        return InLiveSet<KytViewPort>(p, made);
    else if constexpr (std::is_same_v<KytScenes, T>)
        return KytLiveSet<KytScenes>::Find([&](KytScenes* item) { return item == p; }) != nullptr;
    else
        return std::nullopt;
}

class Context {
public:
    explicit Context(Fixture fixture);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // --- the pool ---------------------------------------------------------------------------
    // Files p under T; false when it was filed there already (its children are then walked
    // already). `owned`: found on an owning link of another object.
    template <class T> bool Add(T* p, bool owned)
    {
        if (!p)
            return false;
        const void* id = Identity(p);
        if (owned && !watching_)
            held_.insert(id);
        if constexpr (KindOf<T>() != Kind::Count)
            if (!kept_.count(id))
                Keep(id, KindOf<T>(), [p, made = &Made(p)] { return LibraryHolds(p, made); }, Made(p).name());
        // A watched object is kept, never handed to a call.
        if (watching_)
            return watchedSeen_.insert({std::type_index(typeid(T)), static_cast<void*>(p)}).second;
        auto& list = pool_[std::type_index(typeid(T))];
        for (void* q : list)
            if (q == static_cast<void*>(p))
                return false;
        list.push_back(static_cast<void*>(p));
        return true;
    }
    // Files p under a base class too.
    template <class T> void AddAs(T* p)
    {
        if (watching_)
            return;
        auto& list = pool_[std::type_index(typeid(T))];
        for (void* q : list)
            if (q == static_cast<void*>(p))
                return;
        list.push_back(static_cast<void*>(p));
    }
    template <class T> T* Pick()
    {
        auto it = pool_.find(std::type_index(typeid(T)));
        if (it == pool_.end() || it->second.empty())
            return nullptr;
        std::vector<void*> usable;
        for (void* p : it->second)
            if (Usable(static_cast<T*>(p)))
                usable.push_back(p);
        if (usable.empty())
            return nullptr;
        // A run told its calls takes the object made last (what the calls before made for it).
        const int n = static_cast<int>(usable.size());
        return static_cast<T*>(usable[static_cast<std::size_t>(fixture_.newest ? fixture_.force(n, n - 1) : Below(n))]);
    }
    template <class T> bool Has() const
    {
        auto it = pool_.find(std::type_index(typeid(T)));
        return it != pool_.end() &&
               std::any_of(it->second.begin(), it->second.end(), [&](void* p) { return Usable(static_cast<T*>(p)); });
    }
    template <class T> bool Usable(T* p) const { return p != nullptr; }
    template <class T> std::vector<T*> All() const
    {
        std::vector<T*> out;
        if (auto it = pool_.find(std::type_index(typeid(T))); it != pool_.end())
            for (void* p : it->second)
                out.push_back(static_cast<T*>(p));
        return out;
    }
    // An object made by a generated constructor: the host's until it is handed over or freed.
    template <class T> void Own(T* p)
    {
        const std::type_info& made = Made(p);
        owned_.push_back({Identity(p), [p] { delete p; }, [p](Context& c) { EnlistOwn(c, p); },
                          [p, &made] { return LibraryHolds(p, &made); }, made.name()});
    }

    // The host's roots, enlisted again before each call (set by the host).
    std::function<void(Context&)> roots;
    // Objects of the host's that no generated call is given (a view and its twin, which must be
    // given the same calls): walked with the roots, and kept as long as the headers say.
    std::function<void(Context&)> watched;
    // Runs one call of the table: the pool made again, the call, then the objects it handed
    // over or freed taken from the host's hands.
    const Call& Choose(const std::vector<Call>& calls);
    void Step(const Call& call);
    // Made again from the roots and the host's own objects.
    void Rebuild();
    // True when an owning link of an object in the pool names the object (the host gave it up).
    bool Held(const void* id) const { return held_.count(id) != 0; }
    // True when a call of the library let the host's object go: the live set of its kind no
    // longer holds it. Under AddressSanitizer the memory must say the same (a disagreement fails
    // the run, naming the kind); a kind with no live set is asked of the sanitizer alone, and
    // one it says was freed fails the run too (the host would delete it again).
    template <class T> bool Gone(T* p)
    {
        return Gone(static_cast<const void*>(p), LibraryHolds(p, nullptr), typeid(T).name());
    }
    bool Gone(const void* memory, std::optional<bool> holds, const char* kind);
    // Whether the sanitizer marks the memory freed (false in a build without it).
    static bool Poisoned(const void* memory);
    // Whether a test runs under AddressSanitizer.
    static bool Sanitized();
    // --- lifetimes --------------------------------------------------------------------------
    // Every object the pool met (and every watched one) is kept while the headers say it lives
    // (HostLifetimes.txt): after each generated call and each of the host's own operations, one
    // of them that the library's live sets no longer hold fails the run unless the call or the
    // operation is one of its kind's ways out (the host's operations are named there as they are
    // named to After).
    void Keep(const void* id, Kind kind, std::function<std::optional<bool>()> holds, const char* made);
    // The kept object goes by its own way out from now on: the overlay is a section view's
    // measurement, emptied by that view's next frame.
    void Lend(const void* id, Kind kind);
    // Drops the kept objects the library let go; `strict`: each must have gone by the current
    // call's leave (else the run fails naming the call).
    void Sweep(bool strict);
    // After one of the host's own operations (its name lives for the run): what the library let
    // go since the last call or operation must have gone by one of the operation's ways out, and
    // what the operation made is kept from now on.
    void After(const char* operation);
    std::size_t KeptCount() const { return kept_.size(); }

    // Deletes what the host still owns, the last made first.
    void DeleteOwned();
    const char* Current() const { return current_; }
    void Fail(const std::string& what)
    {
        if (fixture_.fail)
            fixture_.fail(what);
    }
    long Made() const { return made_; }

    // --- drawing ----------------------------------------------------------------------------
    int Below(int n) { return fixture_.below(n); }
    template <class T> T Number();
    const char* Name();
    // A name a member keeps by its address to write files under later (a recording's frames):
    // one of the dictionary's, inside a folder of the host's own, never the current one.
    const char* FileName();
    KytLink* Link();
    KytTriangle* Triangle();
    KytShape* Shape();
    KytShapeRep* ShapeRep();
    KytModel* Model() { return fixture_.model; }
    quor::wgl::HWND Hwnd() { return fixture_.window().first; }
    quor::wgl::HDC Hdc() { return fixture_.window().second; }
    // A slot of T that lives for the run (one of a few, reused).
    template <class T> T& Slot();
    // n elements of T that live for the run.
    template <class T> T* Buffer();
    void* Bytes();
    // An array of T that lives for the run, its first elements drawn again.
    template <class T> T* Records();

    // Set for a call whose arguments lend a buffer of the host's (numbers, points, bytes): its
    // whole numbers may say how much of the buffer to use (a count before it, a length, rows,
    // columns after it), and a host never says more than it lent, so they come from the small
    // values alone.
    bool lendsBuffer = false;
    // Set for a member that hands out a new object (a copy): what it returns is the host's.
    bool newObjects = false;
    // Set for a member that hands out a chain: makes each object after the first the host's.
    void (*newChain)(Context&, void*) = nullptr;
    // Set when the last step's member ran: an object of its class and of each object it takes
    // was live in the pool.
    bool ran = false;

private:
    template <class T> static const void* Identity(T* p)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return dynamic_cast<const void*>(p);
        else
            return static_cast<const void*>(p);
    }
    template <class T> static void EnlistOwn(Context& c, T* p);
    template <class T> static const std::type_info& Made(T* p)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return typeid(*p);
        else
            return typeid(T);
    }

    struct OwnedObject {
        const void* id;
        std::function<void()> destroy;
        std::function<void(Context&)> enlist;
        std::function<std::optional<bool>()> holds;
        const char* kind;
    };
    struct Kept {
        Kind kind;
        std::function<std::optional<bool>()> holds;
        std::string made;
        long serial;
    };
    struct SlotSet {
        std::vector<std::shared_ptr<void>> slots;
    };

    Fixture fixture_;
    std::map<std::type_index, std::vector<void*>> pool_;
    bool watching_ = false;
    std::set<std::pair<std::type_index, void*>> watchedSeen_;
    std::set<const void*> held_;
    std::vector<OwnedObject> owned_;
    std::map<const void*, Kept> kept_;
    long keptSerial_ = 0;
    std::map<std::type_index, SlotSet> slots_;
    std::vector<std::unique_ptr<std::uint8_t[]>> bytes_;
    const char* current_ = "";
    long made_ = 0;
    // The folder the file names are in (removed with its contents when the context goes), and
    // the dictionary's names inside it.
    std::string folder_;
    std::vector<std::string> files_;
};

// The children an object hands out (tests/support/scene/HostVocabulary.cpp): none but for the
// classes that hold others.
template <class T> void Children(Context&, T*) {}
void Children(Context& c, KytScenes* p);
void Children(Context& c, KytScene* p);
void Children(Context& c, KytViewPort* p);
void Children(Context& c, KytOgl* p);
void Children(Context& c, KytLight* p);
void Children(Context& c, KytSingleScene* p);

// A polymorphic object found through a base pointer, filed as its most derived installed class
// (the generated table defines it for each polymorphic base).
template <class T> void EnlistAny(Context& c, T* p, bool owned);

template <class T> void Context::EnlistOwn(Context& c, T* p) { Enlist(c, p, false); }

template <class T> T Context::Number()
{
    // One byte a number: three times in four the small values the members mostly take (counts,
    // indices, angles, sizes), else the whole range the type allows: signs, the type's limits,
    // magnitudes far above and below any model's, negative zero, doubles that round or go
    // subnormal as floats, and values just past the bounds members check (a turn, a byte, a
    // window).
    static constexpr int kInts[] = {0, 1, 2, 3, 4, 5, 7, 8, 16, 31, 32, -1, -2, 100, -100, 255};
    static constexpr double kReals[] = {0, 1, -1, 0.5, 2, 3, 10, -10, 100, 0.001, 45, 90, -90, 1000, 0.25, 5};
    static constexpr long long kWideInts[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, -256, 256, 65535,
                                              65536, -32769, 1 << 20, 360, -360, 720, -1000000};
    static constexpr double kWideReals[] = {-0.0, 1e-30, -1e-30, 1e6, -1e6, 1e30, -1e30, 360, -360, 720,
                                            3e38, 1e-40, 2147483648.0, -2147483649.0, 0.1, 1e15};
    constexpr int kSmall = 48, kAll = 64;
    if constexpr (std::is_same_v<T, bool>)
        return Below(2) != 0;
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(Below(4));
    else if constexpr (std::is_floating_point_v<T>) {
        const int at = Below(kAll);
        return static_cast<T>(at < kSmall ? kReals[at % 16] : kWideReals[at - kSmall]);
    } else {
        const int at = Below(lendsBuffer ? kSmall : kAll);
        if (at < kSmall)
            return static_cast<T>(kInts[at % 16]);
        // The type's own limits (those of int above for a narrower or unsigned type).
        if (at == kAll - 2)
            return std::numeric_limits<T>::min();
        if (at == kAll - 1)
            return std::numeric_limits<T>::max();
        return static_cast<T>(kWideInts[at - kSmall]);
    }
}

// A slot's first value: a default-made object, or what the type needs to be made at all.
template <class T> std::shared_ptr<T> NewSlot()
{
    if constexpr (std::is_same_v<T, std::ostream>) {
        return std::make_shared<std::ostringstream>();
    } else if constexpr (std::is_same_v<T, IAVIStream>) {
        return std::make_shared<quor::avi::RecordingAviStream>();
    } else if constexpr (std::is_same_v<T, TOKEN>) {
        struct Reader {
            std::istringstream in{"MeasureData 1 2 3 end"};
            TOKEN token{in};
        };
        auto r = std::make_shared<Reader>();
        return std::shared_ptr<T>(r, &r->token);
    } else if constexpr (std::is_same_v<T, KytStack<KytPickData>>) {
        // The records a pick fills the host's list with are the host's to delete.
        return std::shared_ptr<T>(new T(), [](T* list) {
            while (KytPickData* record = list->Pop())
                delete record;
            delete list;
        });
    } else {
        return std::make_shared<T>();
    }
}
// A slot's value drawn again at each use, where the type carries numbers.
void Refill(Context& c, WqVector3D& v);
void Refill(Context& c, KytStack<KytLink>& links);
void Refill(Context& c, KytStack<KytPickData>& records);
template <class T> void Refill(Context&, T&) {}

template <class T> T& Context::Slot()
{
    constexpr int kSlots = 4;
    auto& set = slots_[std::type_index(typeid(T))].slots;
    const auto at = static_cast<std::size_t>(Below(kSlots));
    if (set.size() < kSlots)
        set.resize(kSlots);
    if (!set[at])
        set[at] = NewSlot<T>();
    T& slot = *static_cast<T*>(set[at].get());
    Refill(*this, slot);
    return slot;
}

template <class T> T* Context::Buffer()
{
    // Room for what a member may read or write through a bare pointer (a view's pixels, a
    // selection buffer of a hundred records).
    constexpr std::size_t kCount = 1u << 14;
    constexpr int kSlots = 4;
    auto& set = slots_[std::type_index(typeid(T[1]))].slots;
    const auto at = static_cast<std::size_t>(Below(kSlots));
    if (set.size() < kSlots)
        set.resize(kSlots);
    if (!set[at])
        set[at] = std::shared_ptr<T[]>(new T[kCount]());
    T* buffer = static_cast<T*>(set[at].get());
    if constexpr (std::is_same_v<T, char>) {
        const std::string name = Name();
        name.copy(buffer, kCount - 1);
        buffer[std::min(name.size(), kCount - 1)] = 0;
    } else {
        for (int i = 0; i < 3; ++i)
            buffer[i] = Number<T>();
        // A list of ids ends with all bits set (a skip list) or with zero (a list of states):
        // both end after the three drawn.
        if constexpr (std::is_integral_v<T>) {
            buffer[3] = static_cast<T>(-1);
            std::fill(buffer + 4, buffer + kCount, T{});
        }
    }
    return buffer;
}

template <class T> T* Context::Records()
{
    constexpr std::size_t kCount = 256;
    constexpr int kSlots = 2;
    auto& set = slots_[std::type_index(typeid(T[2]))].slots;
    const auto at = static_cast<std::size_t>(Below(kSlots));
    if (set.size() < kSlots)
        set.resize(kSlots);
    if (!set[at])
        set[at] = std::shared_ptr<T[]>(new T[kCount]());
    T* records = static_cast<T*>(set[at].get());
    for (int i = 0; i < 3; ++i)
        Refill(*this, records[i]);
    return records;
}

// --- arguments -------------------------------------------------------------------------------

template <class T> inline constexpr bool kHandle =
    std::is_same_v<T, quor::wgl::HWND> || std::is_same_v<T, quor::wgl::HDC> || std::is_same_v<T, quor::wgl::HGLRC>;

template <class P> P* FixtureObject(Context& c)
{
    if constexpr (std::is_same_v<P, KytLink>)
        return c.Link();
    else if constexpr (std::is_same_v<P, KytTriangle>)
        return c.Triangle();
    else if constexpr (std::is_same_v<P, KytShape>)
        return c.Shape();
    else if constexpr (std::is_same_v<P, KytShapeRep>)
        return c.ShapeRep();
    else if constexpr (std::is_same_v<P, KytModel>)
        return c.Model();
    else
        return nullptr;
}
template <class P> inline constexpr bool kFixture = std::is_same_v<P, KytLink> || std::is_same_v<P, KytTriangle> ||
    std::is_same_v<P, KytShape> || std::is_same_v<P, KytShapeRep> || std::is_same_v<P, KytModel>;

// Whether an argument lends the member a buffer of the host's (numbers, bytes, text to fill,
// plain records): then every whole number of the call, before the buffer or after it, may be a
// count of it, and a host never says more than it lent.
template <class A> constexpr bool LendsBuffer()
{
    if constexpr (std::is_pointer_v<A>) {
        using Q = std::remove_pointer_t<A>;
        using P = std::remove_cv_t<Q>;
        if constexpr (std::is_same_v<P, char>)
            return !std::is_const_v<Q>;
        else if constexpr (std::is_void_v<P> || std::is_arithmetic_v<P>)
            return true;
        else if constexpr (std::is_pointer_v<P> || kPooled<P> || kFixture<P>)
            return false;
        else
            return std::is_default_constructible_v<P> && std::is_trivially_destructible_v<P>;
    } else {
        return false;
    }
}

// A reference argument of an installed class needs an object of that class in the pool.
template <class A> bool Available(Context& c)
{
    using P = std::remove_cv_t<std::remove_reference_t<A>>;
    if constexpr (kPooled<P>)
        return c.Has<P>();
    else if constexpr (std::is_pointer_v<A>) {
        using Q = std::remove_cv_t<std::remove_pointer_t<A>>;
        if constexpr (kPooled<Q>)
            return c.Has<Q>();
        else
            return true;
    } else
        return true;
}

template <class A> A Draw(Context& c)
{
    using T = std::remove_cv_t<A>;
    if constexpr (std::is_same_v<T, quor::wgl::HGDIOBJ>) {
        // No GDI object of the host's: the stock state.
        return nullptr;
    } else if constexpr (kHandle<T>) {
        if constexpr (std::is_same_v<T, quor::wgl::HWND>)
            return c.Hwnd();
        else if constexpr (std::is_same_v<T, quor::wgl::HDC>)
            return c.Hdc();
        else
            return nullptr;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return c.Number<T>();
    } else if constexpr (std::is_pointer_v<T>) {
        using Q = std::remove_pointer_t<T>;
        using P = std::remove_cv_t<Q>;
        if constexpr (std::is_same_v<P, char>) {
            if constexpr (std::is_const_v<Q>)
                return c.Name();
            else
                return c.Buffer<char>();
        } else if constexpr (std::is_void_v<P>) {
            return c.Bytes();
        } else if constexpr (std::is_arithmetic_v<P>) {
            return c.Buffer<P>();
        } else if constexpr (std::is_pointer_v<P>) {
            P& slot = c.Slot<P>();
            if constexpr (std::is_same_v<P, const char*>)
                slot = c.FileName();
            else
                slot = Draw<P>(c);
            return &slot;
        } else if constexpr (kPooled<P>) {
            return c.Pick<P>();
        } else if constexpr (kFixture<P>) {
            return FixtureObject<P>(c);
        } else if constexpr (std::is_default_constructible_v<P> && std::is_trivially_destructible_v<P>) {
            // A bare pointer to plain values may be read as an array (points, vertices): room
            // for as many as a count drawn from the bytes says.
            return c.Records<P>();
        } else {
            return &c.Slot<P>();
        }
    } else if constexpr (std::is_reference_v<A>) {
        using Q = std::remove_reference_t<A>;
        using P = std::remove_cv_t<Q>;
        if constexpr (kPooled<P>)
            return *c.Pick<P>();
        else if constexpr (kFixture<P>)
            return *FixtureObject<P>(c);
        else if constexpr (kHandle<P>) {
            P& slot = c.Slot<P>();
            slot = Draw<P>(c);
            return slot;
        } else if constexpr (std::is_arithmetic_v<P> || std::is_enum_v<P> || std::is_pointer_v<P>) {
            P& slot = c.Slot<P>();
            slot = Draw<P>(c);
            return slot;
        } else
            return c.Slot<P>();
    } else if constexpr (kPooled<T>) {
        return *c.Pick<T>();
    } else {
        return c.Slot<T>();
    }
}

// What a call hands back: an object of an installed class enters the pool for the rest of the
// step (it is found again next time through what holds it, or it is the host's: see Own).
template <class R> void Returned(Context& c, R&& r)
{
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<V>) {
        using P = std::remove_cv_t<std::remove_pointer_t<V>>;
        if constexpr (kPooled<P>)
            if (r) {
                Enlist(c, const_cast<P*>(r), false);
                if (c.newObjects)
                    c.Own(const_cast<P*>(r));
                if (c.newChain)
                    c.newChain(c, const_cast<P*>(r));
            }
    }
}

template <class C, class R, class... A> void CallOn(Context& c, R (C::*f)(A...))
{
    C* self = c.Pick<C>();
    if (!self || !(Available<A>(c) && ...))
        return;
    c.lendsBuffer = (LendsBuffer<A>() || ...);
    std::tuple<A...> args{Draw<A>(c)...};
    c.ran = true;
    if constexpr (std::is_void_v<R>)
        std::apply([&](auto&&... a) { (self->*f)(std::forward<decltype(a)>(a)...); }, args);
    else
        Returned(c, std::apply([&](auto&&... a) -> R { return (self->*f)(std::forward<decltype(a)>(a)...); }, args));
}
template <class C, class R, class... A> void CallOn(Context& c, R (C::*f)(A...) const)
{
    C* self = c.Pick<C>();
    if (!self || !(Available<A>(c) && ...))
        return;
    c.lendsBuffer = (LendsBuffer<A>() || ...);
    std::tuple<A...> args{Draw<A>(c)...};
    c.ran = true;
    if constexpr (std::is_void_v<R>)
        std::apply([&](auto&&... a) { (self->*f)(std::forward<decltype(a)>(a)...); }, args);
    else
        Returned(c, std::apply([&](auto&&... a) -> R { return (self->*f)(std::forward<decltype(a)>(a)...); }, args));
}
template <class R, class... A> void CallStatic(Context& c, R (*f)(A...))
{
    if (!(Available<A>(c) && ...))
        return;
    c.lendsBuffer = (LendsBuffer<A>() || ...);
    std::tuple<A...> args{Draw<A>(c)...};
    c.ran = true;
    if constexpr (std::is_void_v<R>)
        std::apply([&](auto&&... a) { f(std::forward<decltype(a)>(a)...); }, args);
    else
        Returned(c, std::apply([&](auto&&... a) -> R { return f(std::forward<decltype(a)>(a)...); }, args));
}
template <class C, class... A> void Make(Context& c)
{
    if (!(Available<A>(c) && ...))
        return;
    c.lendsBuffer = (LendsBuffer<A>() || ...);
    std::tuple<A...> args{Draw<A>(c)...};
    c.ran = true;
    C* p = std::apply([](auto&&... a) { return new C(std::forward<decltype(a)>(a)...); }, args);
    c.Own(p);
}

}  // namespace scene_test::vocabulary
