// The host's calls on objects loaded at once against the same calls on objects asked for
// asynchronously (HostDifferential.h). The calls go through the host's interfaces only; the
// fixture (the bound reference host, the world's frames) is the tests' own.
#include "tests/support/world/scene/HostDifferential.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/ByteChoices.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/PumpingLoader.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"

namespace quor::test {

void AddDifferentialFiles(host::MemoryFileSystem& files) {
    // Written once in the process: every host reads the same bytes, and a fuzz input makes
    // three hosts.
    using Bytes = host::ResFileSystemBase::Bytes;
    static const std::vector<std::pair<std::string, Bytes>> written = [] {
        const auto share = [](std::vector<std::uint8_t> bytes) {
            return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        };
        std::vector<std::pair<std::string, Bytes>> all;
        all.emplace_back("box.mom", share(WriteMom(DemoDefaultBox())));
        EffectFileWriter offset("Root");
        offset.Set("Name", "offset").Set("FxLifeSpan", 10.0).Set("PosOffset", "1,2,3");
        offset.AddNode("Dummy").Set("Name", "a").Set("FxLifeSpan", 10.0);
        all.emplace_back("fx/offset.emf", share(offset.Bytes()));
        all.emplace_back("mats.mtg", share(WriteMaterialGroup(MakeMaterialGroup({"a"}))));
        return all;
    }();
    for (const auto& [path, bytes] : written) files.AddFile(path, bytes);
}

namespace {

const char* OpName(DiffOp op) {
    switch (op) {
        case DiffOp::kModel: return "CreateModel";
        case DiffOp::kEffect: return "CreateFx";
        case DiffOp::kCopy: return "CreateModelFromData";
        case DiffOp::kTrack: return "CreateTrack";
        case DiffOp::kMove: return "SetPosition";
        case DiffOp::kTurn: return "RotateLocalY";
        case DiffOp::kScale: return "SetScale";
        case DiffOp::kSetParent: return "SetParent";
        case DiffOp::kAddChild: return "AddChild";
        case DiffOp::kRemoveChild: return "RemoveChild";
        case DiffOp::kHide: return "hide";
        case DiffOp::kShow: return "show";
        case DiffOp::kName: return "SetShortName";
        case DiffOp::kBind: return "BindTrack";
        case DiffOp::kUnbind: return "UnbindTrack";
        case DiffOp::kAddMesh: return "AddMeshFile";
        case DiffOp::kMaterial: return "LoadMaterialFile";
        case DiffOp::kAnimation: return "LoadAnimationFile";
        case DiffOp::kInvalidate: return "InvalidateTransform";
        case DiffOp::kRelease: return "ReleaseObject";
        case DiffOp::kFrame: return "frame";
        case DiffOp::kLand: return "land";
        case DiffOp::kWorldRead: return "GetWorldPosition";
        case DiffOp::kRemoveFromParent: return "SetParent(null)";
        case DiffOp::kAddAttachment: return "AddAttachment";
        case DiffOp::kChangeFile: return "ChangeModelFile";
        case DiffOp::kClone: return "CloneObject";
        case DiffOp::kMoveToScene: return "MoveObjectToScene";
        case DiffOp::kWait: return "wait";
        case DiffOp::kPlay: return "frame with play time";
    }
    return "?";
}

// A value as text, rounded so that the two runs' arithmetic orders agree (and -0 reads as 0).
// The grid is binary: the scripts' scales and halvings give exact binary fractions, and a
// decimal grid puts some of them (0.0625) on a tie that either order's last bit decides.
std::string Num(float v) {
    float r = std::round(v * 1024.0f) / 1024.0f;
    if (r == 0.0f) r = 0.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(r));
    return text;
}

struct Slot {
    world::IModel* model = nullptr;
    world::IFxBase* effect = nullptr;
    world::ITrack* track = nullptr;
    std::uint32_t id = 0;
    world::ISpaceObject* Object() const {
        if (model) return world::SpaceObjectInterface(model->GetSpaceObject(0));
        if (effect) return world::SpaceObjectInterface(effect->GetSpaceObject(0));
        return nullptr;
    }
};

class Run {
public:
    Run(const DiffOptions& options)
        : m_options(options),
          m_async(options.loads != DiffLoads::kAtOnce),
          m_fx(options.loads == DiffLoads::kThreads ? options.loaderThreads : 0, true,
               options.loads == DiffLoads::kChosen ? &m_pump : nullptr) {
        auto* files = static_cast<host::MemoryFileSystem*>(m_fx.host().files.get());
        UseHostObjects(m_fx);
        AddDifferentialFiles(*files);
        if (options.recordNothing) RecordNothing(m_fx.host());
        m_away = NewSceneWithCamera();
        m_scene = NewSceneWithCamera();
        World::Instance().SetActiveScene(m_scene);
        // Play time passes only at the script's kPlay frames: the frames a wait or the settling
        // runs, more of them where loads are asynchronous, leave every track and animation
        // where it was.
        m_fx.host().client.FrameTimeControl()->SetFrameRate(60);
        m_fx.host().client.FrameTimeControl()->SetSpeed(0.0f);
    }

    DiffOutcome Go(const DiffScript& script) {
        // Answers are numbered by call, landings left out: a script and its variant with a
        // landing put in compare call by call.
        int call = 0;
        for (const DiffStep& step : script.steps) {
            Do(call, step);
            NotePlayMoved();
            if (step.op != DiffOp::kLand) ++call;
        }
        Settle();
        DiffOutcome out;
        out.objects = Seen();
        out.answers = std::move(m_answers);
        if (!m_options.recordNothing) out.errors = m_fx.capture.Lines();
        return out;
    }

private:
    world::ISpaceObject* Obj(int slot) const {
        return slot >= 0 && std::size_t(slot) < m_slots.size() ? m_slots[std::size_t(slot)].Object() : nullptr;
    }
    world::IModel* ModelAt(int slot) const {
        return slot >= 0 && std::size_t(slot) < m_slots.size() ? m_slots[std::size_t(slot)].model : nullptr;
    }
    world::ITrack* TrackAt(int slot) const {
        return slot >= 0 && std::size_t(slot) < m_slots.size() ? m_slots[std::size_t(slot)].track : nullptr;
    }
    void Answer(int i, const DiffStep& s, const std::string& what) {
        m_answers.push_back(std::to_string(i) + " " + OpName(s.op) + " -> " + what);
    }
    void Made(Slot slot) {
        if (world::ISpaceObject* o = slot.Object()) slot.id = o->GetId();
        m_slots.push_back(slot);
    }

    void Do(int i, const DiffStep& s) {
        world::ISpaceObject* a = Obj(s.a);
        world::ISpaceObject* b = Obj(s.b);
        const int async = m_async ? 1 : 0;
        switch (s.op) {
            case DiffOp::kModel: {
                Slot slot;
                slot.model = m_scene->CreateModel(s.text.c_str(), 0, async, nullptr);
                Answer(i, s, slot.model ? "made" : "null");
                Made(slot);
                return;
            }
            case DiffOp::kEffect: {
                Slot slot;
                slot.effect = m_scene->CreateFx(s.text.c_str(), 0, m_async, nullptr, 0);
                Answer(i, s, slot.effect ? "made" : "null");
                Made(slot);
                return;
            }
            case DiffOp::kCopy: {
                Slot slot;
                // Made in the source's own scene: a copy of a model still loading in another
                // scene loads the same file there and shares no mesh with it, so what is added
                // to the source later is not in it (its own test says where such a copy ends).
                if (world::IModel* source = ModelAt(s.a)) {
                    world::IScene* home = a && a->GetScene() == m_away ? m_away : m_scene;
                    slot.model = home->CreateModelFromData(source, 0);
                    if (slot.model) {
                        m_copyLinked.insert(a->GetId());
                        m_copySources.insert(a->GetId());
                        m_copyLinked.insert(world::SpaceObjectInterface(slot.model->GetSpaceObject(0))->GetId());
                    }
                }
                Answer(i, s, slot.model ? "made" : "null");
                Made(slot);
                return;
            }
            case DiffOp::kTrack: {
                world::TrackTemplate line;
                line.end = Vec3{0.0f, 0.0f, 5.0f};
                line.timeLength = 500.0f;
                line.cycleType = 1;
                Slot slot;
                slot.track = m_scene->CreateTrack(1, &line);
                Answer(i, s, slot.track ? "made" : "null");
                m_slots.push_back(slot);
                return;
            }
            case DiffOp::kFrame: WorldFrames(1); return;
            case DiffOp::kPlay:
                m_fx.host().client.FrameTimeControl()->SetSpeed(1.0f);
                WorldFrames(1);
                m_fx.host().client.FrameTimeControl()->SetSpeed(0.0f);
                return;
            case DiffOp::kLand:
                if (m_options.loads == DiffLoads::kChosen) m_pump.Pump(s.b);
                // The loader's threads get a moment to land what they will.
                if (m_options.loads == DiffLoads::kThreads) std::this_thread::sleep_for(std::chrono::microseconds(200));
                return;
            default: break;
        }
        if (!a) return;
        switch (s.op) {
            case DiffOp::kMove: a->SetPosition(Vec3{s.v[0], s.v[1], s.v[2]}); break;
            case DiffOp::kTurn: a->RotateLocalY(s.v[0]); break;
            case DiffOp::kScale: a->SetScale(Vec3{s.v[0], s.v[1], s.v[2]}); break;
            case DiffOp::kSetParent:
                if (s.b < 0 || b) a->SetParent(b);
                break;
            case DiffOp::kRemoveFromParent: a->SetParent(nullptr); break;
            case DiffOp::kAddChild:
                if (b) Answer(i, s, std::to_string(a->AddChild(b, s.flag)));
                break;
            case DiffOp::kRemoveChild:
                if (b) Answer(i, s, std::to_string(a->RemoveChild(b, s.flag)));
                break;
            case DiffOp::kAddAttachment:
                if (b) Answer(i, s, std::to_string(a->AddAttachment(b, s.flag)));
                break;
            case DiffOp::kHide: a->SetVisible(false, s.flag); break;
            case DiffOp::kShow: a->SetVisible(true, s.flag); break;
            case DiffOp::kName: {
                const Slot& slot = m_slots[std::size_t(s.a)];
                world::IVisibleObject* v = slot.model ? slot.model->GetVisibleObject() : slot.effect->GetVisibleObject();
                if (v) v->SetShortName(s.text.c_str());
                break;
            }
            case DiffOp::kBind:
                if (world::ITrack* t = TrackAt(s.b)) {
                    const bool bound = a->BindTrack(t, 0.0f, true, 3, 0.0f);
                    // (By the slot: the effects' map is filled only when the end is read.)
                    if (bound && m_slots[std::size_t(s.a)].effect) m_playMoved.insert(a->GetId());
                    Answer(i, s, std::to_string(bound));
                }
                break;
            case DiffOp::kUnbind: {
                world::ITrack* back = a->UnbindTrack(0.0f);
                Answer(i, s, TrackName(back));
                break;
            }
            case DiffOp::kAddMesh:
                if (world::IModel* m = ModelAt(s.a))
                    Asked(i, s, m->AddMeshFile(s.text.c_str(), 1, nullptr));
                break;
            case DiffOp::kMaterial:
                if (world::IModel* m = ModelAt(s.a))
                    Asked(i, s, m->LoadMaterialFile(s.text.c_str(), 1, nullptr));
                break;
            case DiffOp::kAnimation:
                if (world::IModel* m = ModelAt(s.a))
                    Asked(i, s, m->LoadAnimationFile(s.text.c_str(), 1, nullptr));
                break;
            case DiffOp::kInvalidate: a->InvalidateTransform(); break;
            case DiffOp::kChangeFile:
                if (world::IModel* m = ModelAt(s.a))
                    Answer(i, s, std::to_string(m_scene->ChangeModelFile(m, s.text.c_str())));
                break;
            case DiffOp::kClone: {
                // Made in the source's own scene, as copies are: a clone of a model still
                // loading in another scene loads the file itself there and shares no mesh with
                // it, where loaded at once it shares the mesh.
                (a->GetScene() == m_away ? m_away : m_scene)->CloneObject(a);
                m_copyLinked.insert(a->GetId());
                m_copySources.insert(a->GetId());
                break;
            }
            case DiffOp::kMoveToScene: {
                const Slot& slot = m_slots[std::size_t(s.a)];
                // Copies share their source's mesh across scenes when made at once; a copy still
                // waiting for its source's content, or the source, moved to another scene loads
                // the file there itself, so the two stop sharing what is added later. That
                // difference is known: the scripts leave such moves out.
                if (HoldsCopyLinked(a)) break;
                world::IScene* from = a->GetScene() ? a->GetScene() : m_scene;
                world::IScene* to = from == m_scene ? m_away : m_scene;
                from->MoveObjectToScene(slot.model ? slot.model->GetVisibleObject() : slot.effect->GetVisibleObject(), to);
                Answer(i, s, SceneName(a->GetScene()));
                break;
            }
            case DiffOp::kWait: Answer(i, s, WaitFor(m_slots[std::size_t(s.a)])); break;
            case DiffOp::kWorldRead: {
                // Under an effect (or on one) the place follows the effect file's offset, which
                // comes with the effect's content: asked before it lands, it may differ.
                if (UnderAnEffect(a)) {
                    Answer(i, s, "under an effect");
                    break;
                }
                // What hung below an effect a track moves took the place the play gave it.
                if (FollowsPlay(a)) {
                    Answer(i, s, "follows its play");
                    break;
                }
                Vec3 at;
                a->GetWorldPosition(at);
                Answer(i, s, Num(at.x) + "," + Num(at.y) + "," + Num(at.z));
                break;
            }
            case DiffOp::kRelease: {
                // A model's own file request still on its way when the model goes is dropped
                // with it, so a copy that shares its mesh lacks what the request would have
                // added. Loading at once the run waits for each request before the next call;
                // asynchronously it lands when it lands: when the host's own requests land is
                // not what the two runs compare. And a copy still waiting for a source that goes
                // loads the file itself, so it stops sharing the mesh the source shared with its
                // own source (as a copy moved to another scene does). Such releases are left out.
                if (HoldsAskedSource(a)) {
                    Answer(i, s, "left out");
                    break;
                }
                world::IScene* in = a->GetScene() ? a->GetScene() : m_scene;
                Answer(i, s, std::to_string(in->ReleaseObject(a, s.flag)));
                // What went with it (its children, when asked) is no longer the host's.
                m_slots[std::size_t(s.a)] = Slot{};
                // (Asked by the identifier taken at the create: the object may be freed.)
                for (Slot& slot : m_slots)
                    if ((slot.model || slot.effect) && !m_scene->IsObjectAlive(slot.id) && !m_away->IsObjectAlive(slot.id))
                        slot = Slot{};
                break;
            }
            default: break;
        }
    }

    // A model's own file requests are asked the same way in both runs (asynchronously: part
    // of the host's script, not of how its objects were made); loading at once, each lands
    // before the next call. The answer is left out: a model still loading takes the request
    // before its mesh says whether the file fits it (an animation file on a mesh without a
    // skeleton), and it ends as the refused one would.
    void Asked(int i, const DiffStep& s, bool) {
        Answer(i, s, "asked");
        if (world::ISpaceObject* o = Obj(s.a)) m_askedOn.insert(o->GetId());
        if (!m_async) m_fx.host().loader->WaitIdle();
    }

    bool UnderAnEffect(world::ISpaceObject* o) const {
        for (int depth = 0; o && depth < 64; o = o->GetParent(), ++depth)
            for (const Slot& slot : m_slots)
                if (slot.effect && slot.Object() == o) return true;
        return false;
    }

    // Every load lands and frames run until nothing still loads (a load may ask for more:
    // natural children, extra meshes).
    static bool Loading(const Slot& slot) {
        return slot.model ? slot.model->IsLoading() > 0 : slot.effect && slot.effect->GetPendingLoads() > 0;
    }
    // A model shares its mesh with its copies and their source: a file one of them asked for
    // lands in all of them, so a host waiting for what they show waits for every one of them
    // (a copy's own wait counts its own requests only).
    bool Waiting(const Slot& slot) const {
        if (Loading(slot)) return true;
        world::ISpaceObject* object = slot.Object();
        if (!object || !m_copyLinked.count(object->GetId())) return false;
        for (const Slot& other : m_slots) {
            world::ISpaceObject* o = other.model ? other.Object() : nullptr;
            if (o && m_copyLinked.count(o->GetId()) && Loading(other)) return true;
        }
        return false;
    }

    // A host's wait: its loop runs frames (the loader landing what it will between them) until
    // the object says it is done; what it then reads must be what loading at once gives.
    std::string WaitFor(const Slot& slot) {
        for (int round = 0; round < 400 && Waiting(slot); ++round) {
            if (m_options.loads == DiffLoads::kChosen) m_pump.Pump(1);
            if (m_options.loads == DiffLoads::kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            WorldFrames(1);
        }
        if (Waiting(slot)) return "still loading";
        std::ostringstream out;
        if (world::IModel* m = slot.model) {
            Vec3 low, high;
            const bool bounded = m->GetBoundingBox(low, high, nullptr);
            out << "loading " << m->IsLoading() << " sub-meshes " << m->GetSubMeshCount() << " bones "
                << m->GetBoneCount() << " natural children " << m->GetAttachedCount() << " bounds ";
            if (bounded)
                out << Num(low.x) << "," << Num(low.y) << "," << Num(low.z) << " " << Num(high.x) << "," << Num(high.y)
                    << "," << Num(high.z);
            else
                out << "none";
        } else if (world::IFxBase* e = slot.effect) {
            out << "pending " << e->GetPendingLoads() << " nodes " << e->GetChildCount();
        }
        return out.str();
    }

    void Settle() {
        for (int round = 0; round < 64; ++round) {
            if (m_options.loads == DiffLoads::kChosen) m_pump.PumpAll();
            m_fx.host().loader->WaitIdle();
            // A frame of each scene, the other one's too.
            World::Instance().SetActiveScene(m_away);
            WorldFrames(1);
            World::Instance().SetActiveScene(m_scene);
            WorldFrames(1);
            bool loading = m_options.loads == DiffLoads::kChosen && (m_pump.Queued() + m_pump.WaitingForCheck()) > 0;
            for (world::IScene* scene : {m_scene, m_away}) {
                std::vector<world::IModel*> models;
                scene->GetAllModels(models);
                for (const Slot& slot : m_slots)
                    if (slot.model) models.push_back(slot.model);
                for (world::IModel* m : models)
                    if (m && m->IsLoading() > 0) loading = true;
                std::vector<world::IFxBase*> effects;
                scene->GetAllFx(effects);
                for (world::IFxBase* e : effects)
                    if (e && e->GetPendingLoads() > 0) loading = true;
                if (scene->GetLoadingModelCount() > 0) loading = true;
            }
            if (!loading && round >= 1) break;
        }
    }

    std::string SceneName(world::IScene* scene) const {
        return scene == m_scene ? "home" : scene == m_away ? "away" : "none";
    }

    std::string TrackName(world::ITrack* t) const {
        if (!t) return "-";
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].track == t) return "t" + std::to_string(i);
        return "other";
    }

    // --- what the host sees at the end --------------------------------------------------------

    std::string Signature(world::ISpaceObject* o) const {
        std::string sig = "type" + std::to_string(o->GetObjectType());
        auto m = m_models.find(o);
        if (m != m_models.end()) sig += ":model:" + std::string(m->second->GetMeshFileName().c_str());
        auto e = m_effects.find(o);
        if (e != m_effects.end()) {
            std::string file;
            e->second->GetFileName(file);
            sig += ":effect:" + file;
        }
        return sig;
    }

    // The objects under `o` a host reaches: its children and, for a model, what its sockets hold.
    std::vector<world::ISpaceObject*> Children(world::ISpaceObject* o) const {
        std::vector<world::ISpaceObject*> out;
        for (int i = 0, n = o->GetChildCount(); i < n; ++i)
            if (world::ISpaceObject* c = o->GetChild(i)) out.push_back(c);
        return out;
    }
    std::vector<world::ISpaceObject*> Held(world::ISpaceObject* o) const {
        std::vector<world::ISpaceObject*> out;
        auto m = m_models.find(o);
        if (m == m_models.end()) return out;
        for (int i = 0, n = m->second->GetAttachedCount(); i < n; ++i)
            if (world::ISpaceObject* c = m->second->GetAttachedObject(i)) out.push_back(c);
        return out;
    }

    // Labels the unlabelled among `objects` under `parent`'s label, by what they are (objects
    // alike take their order among themselves).
    void LabelUnder(const std::string& parent, const std::vector<world::ISpaceObject*>& objects,
                    std::vector<world::ISpaceObject*>& queue) {
        std::vector<std::pair<std::string, world::ISpaceObject*>> fresh;
        for (world::ISpaceObject* o : objects)
            if (!m_labels.count(o)) fresh.emplace_back(Signature(o), o);
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::map<std::string, int> seen;
        for (const auto& [sig, o] : fresh) {
            m_labels[o] = parent + "/" + sig + "#" + std::to_string(seen[sig]++);
            queue.push_back(o);
        }
    }

    std::string Label(world::ISpaceObject* o) const {
        if (!o) return "-";
        auto it = m_labels.find(o);
        return it == m_labels.end() ? "unknown" : it->second;
    }

    bool HoldsCopyLinked(world::ISpaceObject* o) const {
        if (m_copyLinked.count(o->GetId())) return true;
        for (world::ISpaceObject* c : Children(o))
            if (HoldsCopyLinked(c)) return true;
        return false;
    }

    // Whether `o` or what hangs below it is a model copied, or a copy that asked for files of
    // its own (see kRelease).
    bool HoldsAskedSource(world::ISpaceObject* o) const {
        if ((m_copyLinked.count(o->GetId()) && m_askedOn.count(o->GetId())) || m_copySources.count(o->GetId()))
            return true;
        for (world::ISpaceObject* c : Children(o))
            if (HoldsAskedSource(c)) return true;
        return false;
    }

    bool FollowsPlay(world::ISpaceObject* o) const {
        for (int hop = 0; o && hop < 64; ++hop, o = o->GetParent())
            if (m_playMoved.count(o->GetId()) || (m_effects.count(o) && o->GetTrack())) return true;
        return false;
    }

    // What has hung below an effect a track moves: a join or removal that keeps its world
    // place takes the place the play gave it then.
    void NotePlayMoved() {
        if (m_playMoved.empty()) return;
        for (const Slot& slot : m_slots)
            if (world::ISpaceObject* o = slot.Object())
                if (FollowsPlay(o)) m_playMoved.insert(o->GetId());
    }

    std::string Line(world::ISpaceObject* o) {
        std::ostringstream out;
        const std::string label = Label(o);
        out << label << " in " << SceneName(o->GetScene()) << " parent " << Label(o->GetParent());
        std::vector<std::string> children, held;
        for (world::ISpaceObject* c : Children(o)) children.push_back(Label(c));
        for (world::ISpaceObject* c : Held(o)) held.push_back(Label(c));
        std::sort(children.begin(), children.end());
        std::sort(held.begin(), held.end());
        out << " children [";
        for (const std::string& c : children) out << " " << c;
        out << " ] held [";
        for (const std::string& c : held) out << " " << c;
        out << " ] world";
        // A track bound to an effect moves it as the effect plays (its update applies the
        // track), and an effect's play starts with its content: where it stands then, and after
        // the track is unbound, and where what hangs below it stands, follows play time, not
        // the host's calls.
        if (FollowsPlay(o)) {
            out << " (follows its play)";
        } else {
            const Matrix& w = o->GetWorldMatrix();
            for (int r = 0; r < 4; ++r) out << " " << Num(w.Row(r).x) << " " << Num(w.Row(r).y) << " " << Num(w.Row(r).z);
        }
        out << " visible " << o->IsVisible() << " track " << TrackName(o->GetTrack());
        auto m = m_models.find(o);
        if (m != m_models.end()) {
            world::IModel* model = m->second;
            const char* name = model->GetVisibleObject() ? model->GetVisibleObject()->GetShortName() : nullptr;
            out << " name '" << (name ? name : "") << "' loading " << model->IsLoading() << " submeshes "
                << model->GetSubMeshCount() << " bones " << model->GetBoneCount() << " animations "
                << model->GetAnimationCount(2) << " materials " << (model->GetMeshMaterialInfo() != nullptr);
        }
        auto e = m_effects.find(o);
        if (e != m_effects.end()) {
            world::IFxBase* effect = e->second;
            const char* name = effect->GetVisibleObject() ? effect->GetVisibleObject()->GetShortName() : nullptr;
            out << " name '" << (name ? name : "") << "' nodes " << effect->GetNodeCount() << " pending "
                << effect->GetPendingLoads();
            for (int i = 0, n = effect->GetChildCount(); i < n; ++i) {
                world::IFxBase* node = effect->GetChild(i);
                const char* nodeName = effect->GetChildName(i);
                out << " | node '" << (nodeName ? nodeName : "") << "'";
                // Where a node stands follows the effect's own play time, which starts with its
                // content: not the host's to set, so not compared.
                if (node) out << " visible " << world::SpaceObjectInterface(node->GetSpaceObject(0))->IsVisible();
            }
        }
        return out.str();
    }

    std::vector<std::string> Seen() {
        std::vector<world::IModel*> models;
        std::vector<world::IFxBase*> effects;
        for (world::IScene* scene : {m_scene, m_away}) {
            scene->GetAllModels(models);
            for (int i = 0; i < scene->GetLoadingModelCount(); ++i) models.push_back(scene->GetLoadingModel(unsigned(i)));
            scene->GetAllFx(effects);
        }
        for (const Slot& slot : m_slots) {
            if (slot.model) models.push_back(slot.model);
            if (slot.effect) effects.push_back(slot.effect);
        }
        for (world::IModel* m : models)
            if (m) m_models[world::SpaceObjectInterface(m->GetSpaceObject(0))] = m;
        for (world::IFxBase* e : effects)
            if (e) m_effects[world::SpaceObjectInterface(e->GetSpaceObject(0))] = e;

        std::vector<world::ISpaceObject*> order;
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (world::ISpaceObject* o = m_slots[i].Object()) {
                m_labels[o] = "s" + std::to_string(i);
                order.push_back(o);
            }
        }
        world::ISpaceObject* root = world::SpaceObjectInterface(m_scene->GetRootObject());
        world::ISpaceObject* awayRoot = world::SpaceObjectInterface(m_away->GetRootObject());
        m_labels[root] = "root";
        m_labels[awayRoot] = "away";
        std::vector<world::ISpaceObject*> queue{root, awayRoot};
        for (world::ISpaceObject* o : order) queue.push_back(o);
        std::set<world::ISpaceObject*> walked;
        for (std::size_t q = 0; q < queue.size(); ++q) {
            world::ISpaceObject* o = queue[q];
            if (!walked.insert(o).second) continue;
            const std::string label = Label(o);
            std::vector<world::ISpaceObject*> under = Children(o);
            for (world::ISpaceObject* h : Held(o)) under.push_back(h);
            LabelUnder(label, under, queue);
            for (world::ISpaceObject* c : under) queue.push_back(c);
        }
        std::vector<std::string> lines;
        for (world::IScene* scene : {m_scene, m_away})
            lines.push_back("scene " + SceneName(scene) + " models " + std::to_string(scene->GetModelCount()) +
                            " loading " + std::to_string(scene->GetLoadingModelCount()) + " effects " +
                            std::to_string(scene->GetFxCount()));
        for (world::ISpaceObject* o : walked)
            if (o != root && o != awayRoot) lines.push_back(Line(o));
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    const DiffOptions& m_options;
    const bool m_async;
    PumpingLoader m_pump;
    WorldFixture m_fx;
    // The scene the calls make objects in (shown), and another they move objects to; guard:
    // owned by the fixture's world, which outlives the run.
    world::IScene* m_scene = nullptr;
    world::IScene* m_away = nullptr;  // guard: as m_scene
    std::vector<Slot> m_slots;
    std::vector<std::string> m_answers;
    std::map<world::ISpaceObject*, world::IModel*> m_models;
    std::map<world::ISpaceObject*, world::IFxBase*> m_effects;
    // Effects a track was bound to, and what hung below one: where they stand follows the
    // effect's play from then on. Objects are noted by identifier, never by address: an object
    // made after one released may take its address.
    std::set<std::uint32_t> m_playMoved;
    // Models copied and their copies (see kMoveToScene).
    std::set<std::uint32_t> m_copyLinked;
    // Models copied, and models that asked for files of their own (see kRelease).
    std::set<std::uint32_t> m_copySources;
    std::set<std::uint32_t> m_askedOn;
    std::map<world::ISpaceObject*, std::string> m_labels;
};

void Differences(const std::vector<std::string>& now, const std::vector<std::string>& later, const char* what,
                 std::vector<std::string>& out) {
    std::vector<std::string> onlyNow, onlyLater;
    std::set_difference(now.begin(), now.end(), later.begin(), later.end(), std::back_inserter(onlyNow));
    std::set_difference(later.begin(), later.end(), now.begin(), now.end(), std::back_inserter(onlyLater));
    for (const std::string& l : onlyNow) out.push_back(std::string(what) + " at once:      " + l);
    for (const std::string& l : onlyLater) out.push_back(std::string(what) + " asynchronous: " + l);
}

}  // namespace

int DiffScript::Model(const char* file) {
    DiffStep s;
    s.op = DiffOp::kModel;
    s.text = file;
    steps.push_back(s);
    return slots++;
}
int DiffScript::Effect(const char* file) {
    DiffStep s;
    s.op = DiffOp::kEffect;
    s.text = file;
    steps.push_back(s);
    return slots++;
}
int DiffScript::Copy(int source) {
    DiffStep s;
    s.op = DiffOp::kCopy;
    s.a = source;
    steps.push_back(s);
    return slots++;
}
int DiffScript::Track() {
    DiffStep s;
    s.op = DiffOp::kTrack;
    steps.push_back(s);
    return slots++;
}

namespace {
DiffStep Step(DiffOp op, int a, int b = -1, bool flag = false) {
    DiffStep s;
    s.op = op;
    s.a = a;
    s.b = b;
    s.flag = flag;
    return s;
}
}  // namespace

DiffScript& DiffScript::Move(int a, float x, float y, float z) {
    DiffStep s = Step(DiffOp::kMove, a);
    s.v[0] = x, s.v[1] = y, s.v[2] = z;
    steps.push_back(s);
    return *this;
}
DiffScript& DiffScript::Turn(int a, float angle) {
    DiffStep s = Step(DiffOp::kTurn, a);
    s.v[0] = angle;
    steps.push_back(s);
    return *this;
}
DiffScript& DiffScript::Scale(int a, float k) {
    DiffStep s = Step(DiffOp::kScale, a);
    s.v[0] = s.v[1] = s.v[2] = k;
    steps.push_back(s);
    return *this;
}
DiffScript& DiffScript::SetParent(int child, int parent) {
    steps.push_back(Step(DiffOp::kSetParent, child, parent));
    return *this;
}
DiffScript& DiffScript::Unparent(int child) {
    steps.push_back(Step(DiffOp::kRemoveFromParent, child));
    return *this;
}
DiffScript& DiffScript::AddChild(int parent, int child, bool keepWorld) {
    steps.push_back(Step(DiffOp::kAddChild, parent, child, keepWorld));
    return *this;
}
DiffScript& DiffScript::RemoveChild(int parent, int child, bool keepWorld) {
    steps.push_back(Step(DiffOp::kRemoveChild, parent, child, keepWorld));
    return *this;
}
DiffScript& DiffScript::AddAttachment(int parent, int child, bool keepWorld) {
    steps.push_back(Step(DiffOp::kAddAttachment, parent, child, keepWorld));
    return *this;
}
DiffScript& DiffScript::ChangeFile(int a, const char* file) {
    DiffStep s = Step(DiffOp::kChangeFile, a);
    s.text = file;
    steps.push_back(s);
    return *this;
}
DiffScript& DiffScript::MoveToScene(int a) {
    steps.push_back(Step(DiffOp::kMoveToScene, a));
    return *this;
}
DiffScript& DiffScript::Clone(int a) {
    steps.push_back(Step(DiffOp::kClone, a));
    return *this;
}
DiffScript& DiffScript::Hide(int a, bool recursive) {
    steps.push_back(Step(DiffOp::kHide, a, -1, recursive));
    return *this;
}
DiffScript& DiffScript::Show(int a, bool recursive) {
    steps.push_back(Step(DiffOp::kShow, a, -1, recursive));
    return *this;
}
DiffScript& DiffScript::Name(int a, const char* name) {
    DiffStep s = Step(DiffOp::kName, a);
    s.text = name;
    steps.push_back(s);
    return *this;
}
DiffScript& DiffScript::Bind(int a, int track) {
    steps.push_back(Step(DiffOp::kBind, a, track));
    return *this;
}
DiffScript& DiffScript::Unbind(int a) {
    steps.push_back(Step(DiffOp::kUnbind, a));
    return *this;
}
DiffScript& DiffScript::AddMesh(int a, const char* file) {
    DiffStep s = Step(DiffOp::kAddMesh, a);
    s.text = file;
    steps.push_back(s);
    return *this;
}
DiffScript& DiffScript::Material(int a, const char* file) {
    DiffStep s = Step(DiffOp::kMaterial, a);
    s.text = file;
    steps.push_back(s);
    return *this;
}
DiffScript& DiffScript::Animation(int a, const char* file) {
    DiffStep s = Step(DiffOp::kAnimation, a);
    s.text = file;
    steps.push_back(s);
    return *this;
}
DiffScript& DiffScript::Invalidate(int a) {
    steps.push_back(Step(DiffOp::kInvalidate, a));
    return *this;
}
DiffScript& DiffScript::Release(int a, bool withChildren) {
    steps.push_back(Step(DiffOp::kRelease, a, -1, withChildren));
    return *this;
}
DiffScript& DiffScript::Frame() {
    steps.push_back(Step(DiffOp::kFrame, -1));
    return *this;
}
DiffScript& DiffScript::Play() {
    steps.push_back(Step(DiffOp::kPlay, -1));
    return *this;
}
DiffScript& DiffScript::Land(int records) {
    steps.push_back(Step(DiffOp::kLand, -1, records));
    return *this;
}
DiffScript& DiffScript::ReadWorld(int a) {
    steps.push_back(Step(DiffOp::kWorldRead, a));
    return *this;
}

DiffScript& DiffScript::Wait(int a) {
    steps.push_back(Step(DiffOp::kWait, a));
    return *this;
}

std::string DiffScript::Text() const {
    std::ostringstream out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const DiffStep& s = steps[i];
        out << i << " " << OpName(s.op);
        if (s.a >= 0) out << " s" << s.a;
        if (s.b >= 0) out << (s.op == DiffOp::kLand ? " " : " s") << s.b;
        if (s.flag) out << " (flag)";
        if (!s.text.empty()) out << " \"" << s.text << "\"";
        if (s.op == DiffOp::kMove || s.op == DiffOp::kTurn || s.op == DiffOp::kScale)
            out << " " << s.v[0] << "," << s.v[1] << "," << s.v[2];
        out << "\n";
    }
    return out.str();
}

DiffOutcome RunDiffScript(const DiffScript& script, const DiffOptions& options) {
    Run run(options);
    return run.Go(script);
}

std::vector<std::string> CompareWithLoadingAtOnce(const DiffScript& script, DiffLoads loads, int loaderThreads) {
    DiffOptions now;
    const DiffOutcome atOnce = RunDiffScript(script, now);
    DiffOptions later;
    later.loads = loads;
    later.loaderThreads = loaderThreads;
    return CompareOutcomes(atOnce, RunDiffScript(script, later));
}

std::vector<std::string> CompareOutcomes(const DiffOutcome& atOnce, const DiffOutcome& async) {
    std::vector<std::string> out;
    Differences(atOnce.objects, async.objects, "object", out);
    // Answers in the order given: the first that differs and what follows it.
    const std::size_t n = std::max(atOnce.answers.size(), async.answers.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string x = i < atOnce.answers.size() ? atOnce.answers[i] : "(none)";
        const std::string y = i < async.answers.size() ? async.answers[i] : "(none)";
        if (x != y) out.push_back("answer at once: " + x + " | asynchronous: " + y);
    }
    return out;
}

HostSequenceResult RunHostDifferential(const HostSequenceOptions& options) {
    HostSequenceResult result;
    const int steps = int(std::min<long>(options.maxSteps, 1L << 20));
    const DiffScript script = RandomDiffScript(options.seed, steps, options.choices, options.choiceSize, options.record);
    result.steps = long(script.steps.size());
    for (const DiffStep& s : script.steps) ++result.operations[OpName(s.op)];
    DiffOptions now;
    now.recordNothing = options.recordNothing;
    DiffOptions later = now;
    later.loads = options.loaderThreads > 0 && !options.pumpingLoader && !options.choices ? DiffLoads::kThreads
                                                                                         : DiffLoads::kChosen;
    later.loaderThreads = options.loaderThreads;
    const std::vector<std::string> diff = CompareOutcomes(RunDiffScript(script, now), RunDiffScript(script, later));
    if (!diff.empty()) {
        std::string text = (options.choices ? std::string("the input's calls\n")
                                            : "seed " + std::to_string(options.seed) + ": the calls\n") +
                           script.Text() + "end otherwise:";
        for (const std::string& d : diff) text += "\n  " + d;
        result.failures.push_back(text);
    }
    return result;
}

DiffScript RandomDiffScript(std::uint32_t seed, int steps, const std::uint8_t* choices, std::size_t choiceSize,
                            std::vector<std::uint8_t>* record) {
    std::mt19937 rng(seed);
    ByteChoices bytes(choices, choiceSize);
    auto pick = [&](int n) {
        if (n <= 1) return 0;
        const int v = choices ? bytes.Below(n) : std::uniform_int_distribution<int>(0, n - 1)(rng);
        if (record) ByteChoices::Append(*record, n, v);
        return v;
    };
    // No missing file: a create at once answers null for it, where an asynchronous one answers
    // an object whose load fails later, as the host asked.
    static const char* const modelFiles[] = {"hero.mom", "post.mom", "crown.mom", "crown2.mom", "body.mom", "box.mom"};
    // Effects whose files place them at their parent's origin: an effect whose file offsets it
    // stands at the host's place until its build reads the file, so reads before then differ
    // by design (its own cases check where it ends).
    static const char* const effectFiles[] = {"fx/pair.emf", "fx/pair.emf"};
    static const char* const names[] = {"alpha", "beta", "gamma"};
    DiffScript script;
    std::vector<int> models, effects, tracks;
    // Extra meshes and materials go to plain models, animations to skinned ones: a file of the
    // other kind fails, at once when asked at once, only later when asked asynchronously.
    std::set<int> skinned;
    auto newModel = [&](const char* file) {
        const int slot = script.Model(file);
        models.push_back(slot);
        if (std::string(file) == "body.mom") skinned.insert(slot);
    };
    auto anyObject = [&]() -> int {
        const int n = int(models.size() + effects.size());
        if (n == 0) return -1;
        const int k = pick(n);
        return k < int(models.size()) ? models[std::size_t(k)] : effects[std::size_t(k) - models.size()];
    };
    auto anyModel = [&]() -> int { return models.empty() ? -1 : models[std::size_t(pick(int(models.size())))]; };
    const float coords[] = {-2.0f, 0.0f, 1.0f, 3.0f};
    for (int i = 0; i < steps && !bytes.Exhausted(); ++i) {
        const int kind = pick(24);
        if (bytes.Exhausted()) break;
        const int a = anyObject();
        if (kind >= 2 && a < 0) {
            newModel(modelFiles[pick(6)]);
            continue;
        }
        switch (kind) {
            case 0:
                if (models.size() + effects.size() < 10) newModel(modelFiles[pick(6)]);
                break;
            case 1:
                if (models.size() + effects.size() < 10) {
                    script.Effect(effectFiles[pick(2)]);
                    effects.push_back(script.slots - 1);
                }
                break;
            case 2: script.Move(a, coords[pick(4)], coords[pick(4)], coords[pick(4)]); break;
            case 3: script.Turn(a, pick(2) ? 1.5707964f : 0.5f); break;
            case 4: script.Scale(a, pick(2) ? 2.0f : 0.5f); break;
            case 5: {
                const int b = pick(4) == 0 ? -1 : anyObject();
                if (b < 0) script.Unparent(a); else script.SetParent(a, b);
                break;
            }
            case 6: case 7: script.AddChild(a, anyObject(), pick(2) != 0); break;
            // (No AddAttachment: a model's file change lets go of whatever it holds as an
            // attachment, the host's objects too, loaded at once or not.)
            case 8: script.RemoveChild(a, anyObject(), pick(2) != 0); break;
            case 9: script.Hide(a, pick(2) != 0); break;
            case 10: script.Show(a, pick(2) != 0); break;
            case 11: script.Name(a, names[pick(3)]); break;
            case 12:
                if (tracks.empty() || pick(3) == 0) {
                    script.Track();
                    tracks.push_back(script.slots - 1);
                }
                script.Bind(a, tracks[std::size_t(pick(int(tracks.size())))]);
                break;
            case 13: script.Unbind(a); break;
            case 14: {
                const int m = anyModel();
                if (m >= 0 && !skinned.count(m)) script.AddMesh(m, pick(2) ? "box.mom" : "hero.mom");
                break;
            }
            case 15: {
                const int m = anyModel();
                if (m >= 0 && skinned.count(m))
                    script.Animation(m, "char/figure.ani");
                else if (m >= 0)
                    script.Material(m, "mats.mtg");
                break;
            }
            case 16: script.Invalidate(a); break;
            case 17: {
                const int m = anyModel();
                if (m >= 0 && models.size() + effects.size() < 10) {
                    script.Copy(m);
                    models.push_back(script.slots - 1);
                    if (skinned.count(m)) skinned.insert(script.slots - 1);
                }
                break;
            }
            case 18: case 19: script.Land(1 + pick(3)); break;
            case 20:
                if (pick(3) == 0) {
                    const int m = anyModel();
                    if (m >= 0 && !skinned.count(m)) {
                        static const char* const plain[] = {"hero.mom", "post.mom", "crown.mom"};
                        script.ChangeFile(m, plain[pick(3)]);
                    } else if (m >= 0) {
                        script.Clone(m);
                    }
                } else {
                    script.Frame();
                }
                break;
            case 21:
                if (pick(3) == 0)
                    script.Wait(a);
                else if (pick(4) == 0)
                    script.MoveToScene(a);
                else
                    script.ReadWorld(a);
                break;
            case 22:
                if (pick(4) == 0) {
                    script.Release(a, pick(2) != 0);
                    models.erase(std::remove(models.begin(), models.end(), a), models.end());
                    effects.erase(std::remove(effects.begin(), effects.end(), a), effects.end());
                }
                break;
            default: script.Frame(); break;
        }
    }
    return script;
}

}  // namespace quor::test
