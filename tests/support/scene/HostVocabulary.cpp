/*
 * Holds the out-of-line half of the generated host's drawing context: the dictionary of names and
 * files, picks from the lent model, the bookkeeping that checks kept objects against the library's
 * live sets and the sanitizer, the step loop, and the walkers that file each object's children in
 * the pool. Step drives them in a fixed order: Sweep checks what the last call let go against its
 * kind's lifetime, Rebuild makes the pool again from the roots, owned objects and watched objects,
 * the call runs, and a second Sweep and Rebuild move what it handed over out of the host's hands.
 */
#include "tests/support/scene/HostVocabulary.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__, so
// either compiler sets the same flag that Poisoned and Sanitized test.
#define QUOR_VOCABULARY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUOR_VOCABULARY_ASAN 1
#endif
#if QUOR_VOCABULARY_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/annotation/KytAuxContents.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytContents.h"
#include "scene/view/KytLight.h"
#include "scene/view/KytLinkContents.h"
#include "scene/view/KytMultiContents.h"
#include "scene/view/KytMultiScene.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytOglMem.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionConts.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytSingleScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/SceneVocabulary.h"

namespace scene_test::vocabulary {

namespace fs = std::filesystem;

namespace {

const std::string& Stem()
{
    // Built once per process; the process id keeps test processes that run at the same time out of
    // each other's files.
    static const std::string stem =
        (fs::temp_directory_path() / ("scene_vocabulary_" + std::to_string(::getpid()))).string();
    return stem;
}

std::vector<std::string> MakeNames()
{
    const std::string& stem = Stem();
    // The dictionary spans an empty name, short words, a 300-character name, stem-based names with
    // image and video extensions, a string of high bytes and a name with a space.
    return {"", "plain", "single", "section", "preview", "Default", "trace", "lamp", "here",
            std::string(300, 'n'), stem + ".bmp", stem + ".jpg", stem + ".avi", "MeasureData", "\xb2\xe2\xca\xd4",
            "a b"};
}

const std::vector<std::string>& Names()
{
    // Static, so the pointers that Name hands out through c_str stay valid for the whole process,
    // even when a member keeps one.
    static const std::vector<std::string> names = MakeNames();
    return names;
}

}  // namespace

Context::Context(Fixture fixture) : fixture_(std::move(fixture))
{
    folder_ = Stem() + "_files";
    std::error_code ec;
    // Errors are ignored: if the folder cannot be made, the file names point into a missing folder
    // and nothing throws.
    fs::create_directories(folder_, ec);
    for (const std::string& name : Names()) {
        const fs::path path(name);
        // Each name is put inside the host's folder, except empty and absolute ones, which stay as
        // they are; for example "plain" becomes <stem>_files/plain.
        files_.push_back(name.empty() || path.is_absolute() ? name : (fs::path(folder_) / path).string());
    }
}

Context::~Context()
{
    // What the host still owns is deleted before the folder and its contents are removed.
    DeleteOwned();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

bool Context::Poisoned(const void* memory)
{
#if QUOR_VOCABULARY_ASAN
    return __asan_address_is_poisoned(memory) != 0;
#else
    (void)memory;
    return false;
#endif
}

bool Context::Sanitized()
{
#if QUOR_VOCABULARY_ASAN
    return true;
#else
    return false;
#endif
}

bool Context::Gone(const void* memory, std::optional<bool> holds, const char* kind)
{
    const bool freed = Poisoned(memory);
    // With both answers, the check fails when they agree on the wrong side: the live set holds an
    // object whose memory is freed, or it dropped one that is not. For example, holds=true with
    // freed=false passes and returns false.
    if (holds && Sanitized() && *holds == freed)
        Fail(std::string("the live set of ") + kind + (freed ? " still holds one whose memory was freed"
                                                            : " lost one whose memory was not freed") +
             " (after " + current_ + ")");
    // A kind with no live set has only the sanitizer's word; a freed one fails the run, because
    // the host would otherwise delete it again.
    if (!holds && freed)
        Fail(std::string("a ") + kind + " of the host's was freed by " + current_ + ", and no live set says so");
    return holds ? !*holds : freed;
}

const char* Context::Name()
{
    const std::vector<std::string>& names = Names();
    return names[static_cast<std::size_t>(Below(static_cast<int>(names.size())))].c_str();
}

const char* Context::FileName()
{
    return files_[static_cast<std::size_t>(Below(static_cast<int>(files_.size())))].c_str();
}

KytLink* Context::Link()
{
    const auto& links = fixture_.model->Links();
    // Returns null when the model has no links, so a drawn link argument may be null.
    return links.empty() ? nullptr : links[static_cast<std::size_t>(Below(static_cast<int>(links.size())))].get();
}

KytShape* Context::Shape()
{
    std::vector<KytShape*> shapes;
    // Only links that carry a shape are candidates.
    for (const auto& l : fixture_.model->Links())
        if (l->pShape)
            shapes.push_back(l->pShape);
    return shapes.empty() ? nullptr : shapes[static_cast<std::size_t>(Below(static_cast<int>(shapes.size())))];
}

KytShapeRep* Context::ShapeRep()
{
    KytShape* shape = Shape();
    return shape ? shape->pRep : nullptr;
}

KytTriangle* Context::Triangle()
{
    KytShapeRep* rep = ShapeRep();
    if (!rep || rep->GetTriangleCount() == 0)
        return nullptr;
    // Points into the rep's own triangle array, at a drawn index below its count.
    return rep->GetTriangles() + Below(static_cast<int>(rep->GetTriangleCount()));
}

void* Context::Bytes()
{
    // Two zeroed buffers of 1 MiB, made on first use and kept for the context's life; each call
    // picks one of them.
    constexpr std::size_t kSize = 1u << 20;
    if (bytes_.empty())
        for (int i = 0; i < 2; ++i)
            bytes_.emplace_back(new std::uint8_t[kSize]());
    return bytes_[static_cast<std::size_t>(Below(2))].get();
}

bool Lifetime::EndsAt(const char* call) const
{
    // A borrowed object may go at any call.
    if (borrowed)
        return true;
    const char* open = std::strchr(call, '(');
    // Only the part before '(' is compared, and it must match whole: "KytScene::Delete(int)"
    // matches "KytScene::Delete" but not "KytScene::Del".
    const std::size_t n = open ? static_cast<std::size_t>(open - call) : std::strlen(call);
    for (const char* const* way = calls; *way; ++way)
        if (std::strlen(*way) == n && std::strncmp(*way, call, n) == 0)
            return true;
    return false;
}

std::string Lifetime::Ways() const
{
    std::string ways;
    for (const char* const* way = calls; *way; ++way)
        (ways += ways.empty() ? "" : ", ") += *way;
    if (host)
        (ways += ways.empty() ? "" : ", ") += "the host's delete";
    // With no calls and no host delete this yields just "the run's end".
    return ways.empty() ? "the run's end" : ways + " or the run's end";
}

void Context::Keep(const void* id, Kind kind, std::function<std::optional<bool>()> holds, const char* made)
{
    int status = 0;
    // Demangling falls back to the raw name when status is nonzero; free accepts the null that
    // failure returns.
    char* name = abi::__cxa_demangle(made, nullptr, nullptr, &status);
    // Keeping an id again replaces its record and gives it a new serial.
    kept_[id] = Kept{kind, std::move(holds), status == 0 && name ? name : made, keptSerial_++};
    std::free(name);
}

void Context::Lend(const void* id, Kind kind)
{
    // Ids never kept are ignored.
    if (auto it = kept_.find(id); it != kept_.end())
        it->second.kind = kind;
}

void Context::Sweep(bool strict)
{
    std::vector<std::pair<long, std::string>> early;
    for (auto it = kept_.begin(); it != kept_.end();) {
        const std::optional<bool> holds = it->second.holds();
        // An object with no live set (nullopt) or one still held stays kept.
        if (!holds || *holds) {
            ++it;
            continue;
        }
        const Lifetime& lifetime = LifetimeOf(it->second.kind);
        // The forbidden way out matches the bare member name or that name followed by its argument
        // list.
        const bool without = !fixture_.without.empty() && (current_ == fixture_.without ||
                                                           std::string_view(current_).starts_with(fixture_.without + "("));
        if (strict && (!lifetime.EndsAt(current_) || without))
            early.emplace_back(it->second.serial, std::string(current_) + " let go of a " + KindName(it->second.kind) +
                                                      " the host holds (a " + it->second.made +
                                                      "; the headers: it lives until " + lifetime.Ways() + ")");
        // Objects that are gone are dropped even when not strict, so they are never reported
        // twice.
        it = kept_.erase(it);
    }
    // The first the host met first, whatever the addresses.
    std::sort(early.begin(), early.end());
    for (const auto& [serial, what] : early) {
        (void)serial;
        Fail(what);
    }
}

void Context::Rebuild()
{
    // Owned objects that are gone are removed before anything is enlisted, so no freed object is
    // walked. The watched objects are walked last with watching_ set, so Add keeps them without
    // pooling them or marking them held.
    pool_.clear();
    held_.clear();
    watchedSeen_.clear();
    std::erase_if(owned_, [&](const OwnedObject& o) { return Gone(o.id, o.holds(), o.kind); });
    if (roots)
        roots(*this);
    for (const OwnedObject& o : owned_)
        o.enlist(*this);
    if (watched) {
        watching_ = true;
        watched(*this);
        watching_ = false;
    }
}

void Context::After(const char* operation)
{
    current_ = operation;
    Sweep(true);
    Rebuild();
}

const Call& Context::Choose(const std::vector<Call>& calls)
{
    return calls[static_cast<std::size_t>(Below(static_cast<int>(calls.size())))];
}

void Context::Step(const Call& call)
{
    // Nothing goes between an operation's check and this call: what did is the last one's.
    Sweep(true);
    current_ = call.name;
    Rebuild();
    // Cleared so that flags set by the last call cannot make Returned own this call's results.
    newObjects = false;
    newChain = nullptr;
    ran = false;
    try {
        call.run(*this);
    } catch (const COglMemException&) {
        // A frame asked of a view whose recording was lost ends the recording as the library
        // says, by this exception; the host goes on.
    }
    newObjects = false;
    newChain = nullptr;
    // Counts the steps that went through Step, whether or not the member ran.
    ++made_;
    Sweep(true);
    // What the call handed over is found on an owning link of another object now.
    Rebuild();
    // Owned objects now found on an owning link belong to the library; dropping them keeps
    // DeleteOwned from deleting them.
    std::erase_if(owned_, [&](const OwnedObject& o) { return held_.count(o.id) != 0; });
}

void Context::DeleteOwned()
{
    while (!owned_.empty()) {
        OwnedObject o = std::move(owned_.back());
        owned_.pop_back();
        // An object already gone is skipped, so it is never deleted twice.
        if (!Gone(o.id, o.holds(), o.kind))
            o.destroy();
    }
}

void Refill(Context& c, WqVector3D& v)
{
    v.x = c.Number<double>();
    v.y = c.Number<double>();
    v.z = c.Number<double>();
}

void Refill(Context& c, KytStack<KytLink>& links)
{
    // Cleared first, then filled with zero to three links; a model without links appends nulls.
    links.RemoveAll();
    const int n = c.Below(4);
    for (int i = 0; i < n; ++i)
        links.Append(c.Link());
}

void Refill(Context&, KytStack<KytPickData>& records)
{
    // Records left by an earlier pick belong to the host and are deleted before the slot is
    // reused.
    while (KytPickData* record = records.Pop())
        delete record;
}

// --- what each object hands out ----------------------------------------------------------------

namespace {

// Walks a chain through next, failing (once) on one that does not end: a chain the library keeps
// ends, whatever a host called.
template <class T, class Next, class Visit>
void Walk(Context& c, T* first, Next next, Visit visit, const char* what)
{
    std::set<const void*> seen;
    for (T* p = first; p; p = next(p)) {
        // A second visit to the same address means the chain loops back; reporting and stopping
        // keeps the walk finite.
        if (!seen.insert(p).second) {
            c.Fail(std::string(what) + " runs in a circle");
            return;
        }
        visit(p);
    }
}

}  // namespace

void Children(Context& c, KytScenes* p)
{
    Walk(c, p->GetTopScene(false), [](KytScene* s) { return s->Next(); },
         [&](KytScene* s) { EnlistAny(c, s, true); }, "the scene list");
    Walk(c, p->GetTopLight(), [](KytLight* l) { return l->GetNext(); },
         [&](KytLight* l) { EnlistAny(c, l, true); }, "the list's chain of lights");
}

void Children(Context& c, KytScene* p)
{
    // The context, viewport and contents are filed as owned, so objects found here leave the
    // host's hands.
    if (p->GetOgl())
        EnlistAny(c, p->GetOgl(), true);
    if (p->GetViewPort())
        EnlistAny(c, p->GetViewPort(), true);
    if (p->GetContents())
        EnlistAny(c, p->GetContents(), true);
    // A section view that keeps no measurements empties its second stage at its next frame.
    auto* section = dynamic_cast<KytSectionScene*>(p);
    // A section view that keeps no measurements hands its second-stage overlays the SectionMeasure
    // lifetime instead of the plain overlay one.
    const bool lent = section && !section->bKeepSectMeasure;
    for (AUX_STAGE stage : {AUX_STAGE_FIRST, AUX_STAGE_SECOND})
        Walk(c, p->GetAuxConts(stage), [](KytAuxContents* a) { return a->pNextAux; },
             [&](KytAuxContents* a) {
                 EnlistAny(c, a, true);
                 if (lent && stage == AUX_STAGE_SECOND)
                     c.Lend(dynamic_cast<const void*>(a), Kind::SectionMeasure);
             },
             "a view's overlay list");
    Walk(c, p->GetAnnotateHead(), [](AuxAnnotate* a) { return a->GetNextAnnotation(); },
         [&](AuxAnnotate* a) { EnlistAny(c, a, true); }, "a view's annotations");
    Walk(c, p->GetDRAnnotateHead(), [](AuxDRAnnotate* a) { return a->GetNextAnnotation(); },
         [&](AuxDRAnnotate* a) { EnlistAny(c, a, true); }, "a view's review annotations");
    Walk(c, p->GetDRArrowHead(), [](AuxDRArrow* a) { return a->GetNext(); },
         [&](AuxDRArrow* a) { EnlistAny(c, a, true); }, "a view's review arrows");
    Walk(c, p->GetDRPartsConnectHead(), [](AuxDRPartsConnect* a) { return a->GetNext(); },
         [&](AuxDRPartsConnect* a) { EnlistAny(c, a, true); }, "a view's part connections");
    // The lights it is lit by are the list's or the host's.
    for (int i = 0; i < 8; ++i)
        if (KytLight* l = p->GetLight(i))
            EnlistAny(c, l, false);
}

void Children(Context& c, KytOgl* p)
{
    // Its font record is its own (SetFontRecord takes one over).
    if (p->GetFont())
        EnlistAny(c, p->GetFont(), true);
}

void Children(Context& c, KytViewPort* p)
{
    Walk(c, p->GetCameras(), [](KytCamera* cam) { return cam->GetNext(); },
         [&](KytCamera* cam) { EnlistAny(c, cam, true); }, "a viewport's cameras");
    // The active camera is also on the chain above; it is filed as not owned here.
    if (p->GetActiveCamera())
        EnlistAny(c, p->GetActiveCamera(), false);
}

void Children(Context& c, KytLight* p)
{
    // A trace light's camera belongs to the view it rides, so it is filed as not owned.
    if (auto* trace = dynamic_cast<KytTraceLight*>(p))
        if (KytCamera* cam = trace->GetTraceCamera())
            EnlistAny(c, cam, false);
}

void Children(Context& c, KytSingleScene* p)
{
    // Filed as not owned: the contents are held through the owning link GetContents walks.
    if (p->GetSingleContents())
        EnlistAny(c, p->GetSingleContents(), false);
}

}  // namespace scene_test::vocabulary
