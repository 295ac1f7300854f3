#include "tests/support/world/scene/HostSequence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include <unistd.h>

#include "platform/host/AsyncLoader.h"
#include "platform/host/IDecal.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/win32/Directory.h"
#include "tests/support/ByteChoices.h"
#include "tests/support/world/DemoFigure.h"
#include "tests/support/world/DemoGlass.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/SceneFileWriter.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostContent.h"
#include "platform/host/AsyncData.h"
#include "platform/host/RecordingResources.h"
#include "tests/support/world/scene/HostDifferential.h"
#include "tests/support/world/scene/HostVocabulary.h"
#include "tests/support/world/scene/PumpingLoader.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/ObjectIdMap.h"
#include "world/core/IPicture.h"
#include "world/core/ISkyObject.h"
#include "world/core/math/Geometry.h"
#include "world/core/track/HostTrackSampled.h"
#include "world/core/track/ITrack.h"
#include "world/core/track/TrackRegistry.h"
#include "world/fx/FxBase.h"
#include "world/fx/Picture3D.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/Scene2D.h"
#include "world/scene/LoadingScreen.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SkyObject.h"

namespace quor::test {
namespace {

// A picture of a 2D scene: the object it shows (null: none, or released) and the picture it
// hangs under (null: the scene's object layer).
struct PictureRecord {
    world::ISpaceObject* object = nullptr;
    world::IPicture* parent = nullptr;
    // The object is another scene's: the picture's release leaves it there.
    bool otherScenes = false;
};

// What should exist in one scene.
struct SceneModel {
    world::IScene* scene = nullptr;
    bool is2D = false;
    std::set<world::IModel*> models;
    // Models placed under another model of the scene by the sequence (child -> parent).
    std::map<world::IModel*, world::IModel*> parent;
    // Models bound to a socket or bone of another (object -> carrier); each is also a child of
    // its carrier in `parent`. Natural children (the objects a mesh names at its sockets) are
    // the carrier's own and in none of these records.
    std::map<world::IModel*, world::IModel*> carrier;
    // Every effect the scene's effect manager lists: roots and nodes detached into it.
    std::set<world::IFxBase*> effects;
    // Detached nodes: listed, but in no tree, so the host cannot release them (only destroy).
    std::set<world::IFxBase*> detached;
    // Effects placed under a model by the sequence.
    std::map<world::IFxBase*, world::IModel*> effectParent;
    std::set<world::Camera*> cameras;
    std::vector<world::ITrack*> tracks;
    // Objects playing a track of the scene.
    std::map<world::ISpaceObject*, world::ITrack*> bound;
    std::map<world::IPicture*, PictureRecord> pictures;
    // Effects made asynchronously and not yet seen listed: their loads may be queued, running
    // or done.
    std::set<world::IFxBase*> loadingEffects;
    // Models made asynchronously from an effect path: each load that runs to its end brings the
    // fallback effect into the scene, which the host then holds as any other.
    int effectPathModels = 0;
    // Objects of other scenes this scene names "across", once per naming.
    std::multiset<world::ISpaceObject*> across;
    // What the host did to a model whose load had not run (or to a placed one, joining it under
    // one whose load had not): checked once both are placed, and until then kept from the
    // other operations.
    struct Unplaced {
        world::IModel* parent = nullptr;
        bool hidden = false;
        bool valuesSet = false;
        int userValue = 0;
        std::uint8_t stateByte = 0;
    };
    std::map<world::IModel*, Unplaced> unplaced;
};

// The host's files as (name, bytes), written once in the process: every host shares the same
// bytes, which no reader writes (a fuzz target makes thousands of hosts, and writing the demo
// figure and the meshes anew cost it more than a short sequence does).
struct SharedFiles {
    std::vector<std::pair<std::string, host::ResFileSystemBase::Bytes>> files;
    void AddFile(const std::string& path, std::vector<std::uint8_t> data) {
        files.emplace_back(path, std::make_shared<const std::vector<std::uint8_t>>(std::move(data)));
    }
    void AddFile(const std::string& path, std::string_view text) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        AddFile(path, std::vector<std::uint8_t>(bytes, bytes + text.size()));
    }
};

SharedFiles WriteHostObjectFiles() {
    SharedFiles files;
    files.AddFile("hero.mom", WriteMom(SquareMesh()));
    files.AddFile("post.mom", WriteMom(SocketSquareMesh("")));
    files.AddFile("crown.mom", WriteMom(SocketSquareMesh("hero.mom")));
    files.AddFile("crown2.mom", WriteMom(SocketSquareMesh("fx/pair.emf")));
    const DemoFigureFiles figure = MakeDemoFigure("char/figure.ani");
    files.AddFile("char/figure.ani", figure.animation);
    // Three groups and three sequences over the figure's two animations (HostContent.h).
    files.AddFile("char/figure.ags", HostFigureAgs());
    files.AddFile("char/figure.ini", figure.split);
    files.AddFile("body.mom", figure.mesh);
    files.AddFile("fx/pair.emf", PairEffectFile());
    // What a model record of an effect path loads in the effect's place.
    files.AddFile("sfx/mode/common/bagua.emf", PairEffectFile());
    SceneFileDesc shrubs;
    shrubs.entities = false;
    shrubs.crossTextures = {{"Bushes", "shrubs.ini", ""}};
    files.AddFile("shrubs.scn", WriteSceneXml(shrubs));
    files.AddFile("shrubs.ini", GardenShrubsIni());
    files.AddFile("town.scn2", "<Scene2D><MapBlock MapSize=\"3000,2000\"/></Scene2D>");
    // A square whose socket carries a looping track of its own, and content that names itself
    // (or each other) as natural children.
    files.AddFile("tracked.mom", WriteMom(SquareMesh()));
    files.AddFile("tracked.mox", std::string_view("<Sockets><S Name=\"ride\" BindType=\"7\"><Track Loop=\"true\">"
                                                  "<TrackKeys><K Time=\"0\"/><K Time=\"40\"/><K Time=\"80\"/>"
                                                  "</TrackKeys></Track></S></Sockets>"));
    files.AddFile("self.mom", WriteMom(SocketSquareMesh("self.mom")));
    files.AddFile("ping.mom", WriteMom(SocketSquareMesh("pong.mom")));
    files.AddFile("pong.mom", WriteMom(SocketSquareMesh("ping.mom")));
    for (auto& [path, bytes] : HostContentFiles()) files.AddFile(path, std::move(bytes));
    return files;
}

const SharedFiles& HostObjectFiles() {
    static const SharedFiles files = WriteHostObjectFiles();
    return files;
}

// The sequence's own: the box a model names, and the default box its loads fall back to.
const SharedFiles& SequenceFiles() {
    static const SharedFiles files = [] {
        SharedFiles box;
        box.AddFile("box.mom", WriteMom(DemoDefaultBox()));
        box.files.emplace_back("defualt_models/box.mom", box.files.back().second);
        return box;
    }();
    return files;
}

void AddShared(host::MemoryFileSystem& files, const SharedFiles& shared) {
    for (const auto& [path, bytes] : shared.files) files.AddFile(path, bytes);
}

// A directory of the run's own where drive paths lead: a call that writes a file at one (a
// scene's debug snapshot, "d://cc.dds") writes it there, never beside the directory the run
// was started from; it goes with the run.
class OwnDrive {
public:
    OwnDrive() {
        static int made = 0;
        std::error_code ec;
        m_dir = std::filesystem::temp_directory_path(ec) /
                ("world_host_drive_" + std::to_string(::getpid()) + "_" + std::to_string(++made));
        std::filesystem::create_directories(m_dir, ec);
        win32::SetDriveDirectory(m_dir.string());
    }
    ~OwnDrive() {
        win32::SetDriveDirectory("");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    OwnDrive(const OwnDrive&) = delete;
    OwnDrive& operator=(const OwnDrive&) = delete;

private:
    std::filesystem::path m_dir;
};

class Sequence {
public:
    Sequence(const HostSequenceOptions& options, HostSequenceResult& result)
        : m_options(options),
          m_result(result),
          m_rng(options.seed),
          m_bytes(options.choices, options.choiceSize),
          m_fx(options.loaderThreads, true, options.pumpingLoader ? &m_pump : nullptr) {
        auto* files = static_cast<host::MemoryFileSystem*>(m_fx.host().files.get());
        AddHostObjectFiles(*files);
        AddInputShapedFiles(*files, [this](int n) { return Pick(n); });
        AddShared(*files, SequenceFiles());
        // A material group and a texture the generated calls name: models and pictures then hand
        // out live materials and textures.
        AddDifferentialFiles(*files);
        m_fx.host().renderer.Store()->DefineTexture("d.dds");
        // The sample model's glass: a renderer that offers its technique draws it blended and
        // sorted.
        m_fx.host().renderer.Store()->DefineEffect(kDemoGlassTechnique, 1, true, {"Tex0"});
        UseModuleScenes();
        m_fx.capture.bound.host.log.SetRecordLimit(64);
        if (options.recordNothing) RecordNothing(m_fx.host());
        // The host's completion callback moves a model between scenes now and then.
        m_pump.onGivenBack = [this] {
            if (Chance(20)) MoveBetweenScenes("MoveObjectToScene from a loader callback");
        };
    }
    ~Sequence() {
        for (AsyncData* record : m_records) record->Recycle();
        m_records.clear();
        if (m_vocabulary) {
            // The generated calls may have ended any scene the model lists: the world's own
            // list says what is left.
            m_vocabulary->End();
            World& world = World::Instance();
            while (world.GetSceneCount() > 0) world.DestroyScene(world.GetScene(0));
            // Records the host handed the loader still write into what the vocabulary lent.
            m_fx.host().loader->WaitIdle();
            // The host's own renderer objects outlive every scene it lent them to.
            host::RecordingRenderer& renderer = m_fx.host().renderer;
            for (render::IMaterial* material : m_lentMaterials) renderer.ReleaseMaterial(material);
            if (m_lentTexture) renderer.ReleaseTexture(m_lentTexture);
            return;
        }
        for (SceneModel& s : m_scenes) World::Instance().DestroyScene(s.scene);
        for (LoadingMap& map : m_loadingMaps) World::Instance().DestroyScene(map.scene);
    }

    void Run() {
        // An unbounded run reads no clock: std::clock is a system call, once a step.
        const bool timed = std::isfinite(m_options.cpuSeconds);
        const std::clock_t start = timed ? std::clock() : 0;
        const auto budget = timed ? static_cast<std::clock_t>(m_options.cpuSeconds * CLOCKS_PER_SEC) : 0;
        while (m_result.steps < m_options.maxSteps && (!timed || std::clock() - start < budget) &&
               m_result.failures.size() < 5 && !m_bytes.Exhausted()) {
            // A steered run (the seeds program) turns at once: the hand-written steps pick among
            // objects by address, so an input that begins with them may replay otherwise.
            if (m_vocabulary || (m_options.vocabulary && (Steered() ? Take(100, 0) : Pick(100)) < 2))
                VocabularyStep();
            else
                Step();
            ++m_result.steps;
            Settle();
            // The generated calls carry no expected answer: what holds for every slot is checked
            // (the sanitizers, the time limit, the live counts once the run ends).
            if (!m_vocabulary) Check();
        }
    }

private:
    int Pick(int n) {
        if (n <= 0) return 0;
        const int v = m_options.choices ? m_bytes.Below(n) : std::uniform_int_distribution<int>(0, n - 1)(m_rng);
        if (m_options.record) ByteChoices::Append(*m_options.record, n, v);
        return v;
    }
    bool Chance(int percent) { return Pick(100) < percent; }
    // Whether the run's caller steers its generated calls (HostSequenceOptions::reachedElsewhere).
    bool Steered() const { return m_options.reachedElsewhere && !m_options.choices; }
    // A choice of value v the run makes itself (steered), recorded as a drawn one.
    int Take(int n, int v) {
        if (n <= 1) return 0;
        if (m_options.choices) return m_bytes.Below(n);
        if (m_options.record) ByteChoices::Append(*m_options.record, n, v);
        return v;
    }
    const char* File() {
        static const char* const names[] = {"hero.mom", "body.mom", "box.mom", "missing.mom", "post.mom",
                                            "crown.mom", "crown2.mom"};
        return names[Pick(7)];
    }
    // What a host adds to a shown model's mesh (a missing file brings the box).
    const char* ExtraMeshFile() {
        static const char* const names[] = {"hero.mom", "body.mom", "box.mom", "missing.mom"};
        return names[Pick(4)];
    }
    // What a host hands an asynchronous model create: model files, and an effect path.
    const char* AsyncModelFile() {
        static const char* const names[] = {"hero.mom", "body.mom", "box.mom", "missing.mom", "fx/pair.emf",
                                            "crown.mom"};
        return names[Pick(6)];
    }
    const char* PictureFile() {
        static const char* const names[] = {"hero.mom", "body.mom", "fx/pair.emf", "fx/pair.emf", nullptr, "missing.emf"};
        return names[Pick(6)];
    }
    SceneModel* AnyScene() { return m_scenes.empty() ? nullptr : &m_scenes[std::size_t(Pick(int(m_scenes.size())))]; }
    template <typename T>
    T AnyOf(const std::set<T>& set) {
        if (set.empty()) return nullptr;
        auto it = set.begin();
        std::advance(it, Pick(int(set.size())));
        return *it;
    }
    template <typename K, typename V>
    K AnyKey(const std::map<K, V>& map) {
        if (map.empty()) return nullptr;
        auto it = map.begin();
        std::advance(it, Pick(int(map.size())));
        return it->first;
    }
    // Models the host's joins, hides and settings wait on are left to those checks.
    world::IModel* AnyModel(SceneModel& s) {
        world::IModel* m = AnyOf(s.models);
        return m && !Waited(s, m) ? m : nullptr;
    }
    static bool Waited(SceneModel& s, world::IModel* m) {
        if (s.unplaced.count(m)) return true;
        for (const auto& [child, record] : s.unplaced)
            if (record.parent == m) return true;
        return false;
    }
    // An effect of a tree of the scene (not a detached node).
    world::IFxBase* AnyRootEffect(SceneModel& s) {
        world::IFxBase* e = AnyOf(s.effects);
        return e && !s.detached.count(e) ? e : nullptr;
    }
    // The model's object, as a host reaches it.
    static world::SpaceObject* Obj(world::IModel* m) { return m->GetSpaceObject(0); }
    static world::SpaceObject* Obj(world::IFxBase* e) { return e->GetSpaceObject(0); }
    // Placed in its scene's tree (the raw parent link: the host's GetParent answers null under
    // the root).
    static bool Loaded(world::IModel* m) { return m->IsLoading() <= 0 && Obj(m)->Parent() != nullptr; }
    // Entered in the identifier map: what another scene's registration reads.
    static bool Placed(world::ISpaceObject* o) {
        auto* object = static_cast<world::SpaceObject*>(o);
        return world::ObjectIdMap::Instance().Holds(object->GetId(), object);
    }
    // An object a mesh named at a socket: its carrier made it and lets it go.
    static bool Natural(world::ISpaceObject* object) { return static_cast<world::SpaceObject*>(object)->IsAttachment(); }

    void Note(const char* operation) {
        // QUOR_VOCABULARY_TRACE=1 prints the hand-written operations too.
        static const bool trace = std::getenv("QUOR_VOCABULARY_TRACE") != nullptr;
        if (trace) std::fprintf(stderr, "operation: %s\n", operation);
        m_operation = operation;
        ++m_result.operations[operation];
    }
    void Fail(const std::string& what) {
        std::ostringstream s;
        s << "seed " << m_options.seed << " step " << m_result.steps << " (" << m_operation << "): " << what;
        m_result.failures.push_back(s.str());
    }

    // The object is gone: no picture shows it, nothing plays a track on it, no scene names it.
    void Released(SceneModel& s, world::ISpaceObject* object) {
        s.bound.erase(object);
        // A model moving to another scene stays shown and named there; the scene it leaves
        // lets go of its own names of it, even those it gave while the model was another's.
        if (m_moving == object) {
            for (auto& [picture, record] : s.pictures)
                if (record.object == object && !record.otherScenes) record.object = nullptr;
            s.across.erase(object);
            return;
        }
        for (SceneModel& any : m_scenes) {
            for (auto& [picture, record] : any.pictures)
                if (record.object == object) record.object = nullptr;
            any.across.erase(object);
        }
    }
    // Every object of the scene goes at once (a clear, the scene's end): other scenes keep
    // nothing of them.
    void Emptied(SceneModel& s) {
        std::vector<world::ISpaceObject*> gone;
        for (world::IModel* m : s.models) gone.push_back(Obj(m));
        for (world::IFxBase* e : s.effects) gone.push_back(Obj(e));
        for (world::ISpaceObject* object : gone)
            for (SceneModel& other : m_scenes) {
                if (&other == &s) continue;
                for (auto& [picture, record] : other.pictures)
                    if (record.object == object) record.object = nullptr;
                other.across.erase(object);
            }
    }
    void ForgetEffect(SceneModel& s, world::IFxBase* e) {
        Released(s, Obj(e));
        s.effects.erase(e);
        s.effectParent.erase(e);
    }
    // Everything under m (by the model's own records) leaves the model of the scene.
    void Forget(SceneModel& s, world::IModel* m) {
        std::vector<world::IModel*> children;
        for (const auto& [child, parent] : s.parent)
            if (parent == m) children.push_back(child);
        // A join asked before a load ran is made at once: that child goes with the branch too.
        for (const auto& [child, record] : s.unplaced)
            if (record.parent == m && std::find(children.begin(), children.end(), child) == children.end())
                children.push_back(child);
        for (world::IModel* child : children)
            if (s.models.count(child)) Forget(s, child);
        std::vector<world::IFxBase*> effects;
        for (const auto& [effect, parent] : s.effectParent)
            if (parent == m) effects.push_back(effect);
        for (world::IFxBase* e : effects) ForgetEffect(s, e);
        Released(s, Obj(m));
        s.parent.erase(m);
        s.carrier.erase(m);
        s.models.erase(m);
        m_extraMeshes.erase(m);
        // A join that waited for it goes with it; the child stays where it is.
        s.unplaced.erase(m);
        for (auto& [child, record] : s.unplaced)
            if (record.parent == m) record.parent = nullptr;
    }
    // m goes without its children: they and its effects stay, under the scene's root.
    void ForgetAlone(SceneModel& s, world::IModel* m) {
        for (auto it = s.parent.begin(); it != s.parent.end();) {
            if (it->second != m) {
                ++it;
                continue;
            }
            s.carrier.erase(it->first);
            it = s.parent.erase(it);
        }
        for (auto it = s.effectParent.begin(); it != s.effectParent.end();)
            it = it->second == m ? s.effectParent.erase(it) : std::next(it);
        Forget(s, m);
    }
    // The object a picture showed has gone with the picture's own release.
    void ForgetObject(SceneModel& s, world::ISpaceObject* object) {
        if (world::IModel* m = World::Instance().AsModel(object)) return Forget(s, m);
        if (world::IFxBase* e = World::Instance().AsFxBase(object)) return ForgetEffect(s, e);
    }
    bool IsAncestor(SceneModel& s, world::IModel* maybe, world::IModel* of) {
        for (auto it = s.parent.find(of); it != s.parent.end(); it = s.parent.find(it->second))
            if (it->second == maybe) return true;
        return false;
    }
    static bool IsPictureAncestor(SceneModel& s, world::IPicture* maybe, world::IPicture* of) {
        for (world::IPicture* p = s.pictures[of].parent; p; p = s.pictures[p].parent)
            if (p == maybe) return true;
        return false;
    }
    // The picture and every picture under it leave the model.
    static void ForgetPicture(SceneModel& s, world::IPicture* p) {
        std::vector<world::IPicture*> children;
        for (const auto& [child, record] : s.pictures)
            if (record.parent == p) children.push_back(child);
        for (world::IPicture* child : children) ForgetPicture(s, child);
        s.pictures.erase(p);
    }
    // The model or effect a new picture shows joins the scene's model.
    static void Shown(SceneModel& s, world::IPicture* p) {
        if (world::IModel* m = p->GetAttachedModel()) s.models.insert(m);
        if (world::IFxBase* e = p->GetAttachedEffect()) s.effects.insert(e);
        s.pictures[p] = PictureRecord{p->GetAttachedSpaceObject(), nullptr};
    }
    static world::Picture3D* As3D(world::IPicture* p) {
        world::PictureBase* base = world::PictureBase::FromInterface(p);
        return base->GetPictureType() == 1 ? static_cast<world::Picture3D*>(base) : nullptr;
    }

    void DestroyScene(SceneModel& s) {
        World& world = World::Instance();
        Emptied(s);
        world::IScene* gone = s.scene;
        world.DestroyScene(gone);
        if (m_active == gone) m_active = nullptr;
        m_scenes.erase(m_scenes.begin() + (&s - m_scenes.data()));
        // The stale pointer is refused, never followed.
        if (world.SetActiveScene(gone)) Fail("a destroyed scene was activated");
        if (m_options.pumpingLoader && m_pump.Holds(gone)) Fail("the loader keeps a record of a destroyed scene");
    }
    void ClearScene(SceneModel& s) {
        Emptied(s);
        s.scene->Clear();
        SceneModel cleared;
        cleared.scene = s.scene;
        cleared.is2D = s.is2D;
        s = std::move(cleared);
    }

    // The loader moves on: a pumping loader by a few records, the inline one by all it holds.
    void MoveLoader() {
        if (m_options.pumpingLoader) {
            const int runs = 1 + Pick(3);
            m_pump.Pump(runs);
        } else if (m_options.loaderThreads == 0) {
            m_fx.host().loader->Drain();
        }
    }
    // Lets the loader's threads take a record, or not, before the host goes on.
    void Dither() {
        const int yields = Pick(40);
        if (!m_options.letThreadsRun) return;
        for (int i = 0; i < yields; ++i) std::this_thread::yield();
    }
    // What nearly every host does right after asking for a model or an effect: puts it in
    // place (the loader's threads may be loading and placing it meanwhile), and reads back
    // where it stands.
    void PositionAtOnce(world::SpaceObject* o, world::IModel* m) {
        o->SetPosition(Vec3{float(Pick(9)) - 4.0f, float(Pick(3)), float(Pick(9)) - 4.0f});
        if (Chance(50)) o->RotateLocalY(float(Pick(7)) * 0.5f);
        if (Chance(30)) o->SetScale(Vec3{1.5f, 1.5f, 1.5f});
        Vec3 at;
        o->GetWorldPosition(at);
        if (!Finite(at)) Fail("an object put in place at once has no position");
        if (m && Chance(30)) {
            Vec3 centre, half;
            float radius = 0.0f;
            m->GetWorldBound(&centre, &radius, &half, 0);
        }
    }
    world::ISpaceObject* CreateAsync(SceneModel& s, bool effect) {
        if (!effect) {
            const char* file = AsyncModelFile();
            // Now and then the host takes the load record and hands it on some steps later
            // (HandOnRecords), whatever happened to the model meanwhile.
            AsyncData* record = nullptr;
            const bool hold = Chance(20);
            world::IModel* m = s.scene->CreateModel(file, 0, 1, hold ? &record : nullptr);
            if (record) m_records.push_back(record);
            if (m) s.models.insert(m);
            if (m && Chance(80)) PositionAtOnce(Obj(m), m);
            if (m) m_fresh.insert(Obj(m));
            if (m && std::strstr(file, ".emf")) ++s.effectPathModels;
            return m ? Obj(m) : nullptr;
        }
        world::IFxBase* e = s.scene->CreateFx("fx/pair.emf", 0, true, nullptr, 1);
        if (!e) {
            Fail("no effect made");
            return nullptr;
        }
        s.loadingEffects.insert(e);
        if (Chance(60)) PositionAtOnce(Obj(e), nullptr);
        if (Chance(50)) SetEffectAtOnce(e);
        return Obj(e);
    }
    // A game sets an effect's play at once too, while the loader's threads may be building it;
    // each value holds once the effect is built.
    void SetEffectAtOnce(world::IFxBase* e) {
        ++m_result.operations["Effect set at once"];
        const float speed = Chance(50) ? 2.0f : 0.5f;
        e->SetPlaySpeed(speed);
        if (Chance(30)) e->SetPause(true);
        if (Chance(50)) e->SetUserValue(Pick(8));
        if (Chance(30)) e->EnableZBuffer(Chance(50));
        if (e->GetPlaySpeed() != speed) Fail("an effect's play speed set at once did not hold");
    }
    // The host lets go of an object made asynchronously, wherever its load is, by a release or
    // by destroying it: it is gone at once, and the loader keeps nothing of it.
    void ReleaseAsync(SceneModel& s, world::ISpaceObject* object) {
        if (world::IModel* m = World::Instance().AsModel(object)) {
            Forget(s, m);
        } else if (world::IFxBase* e = World::Instance().AsFxBase(object)) {
            s.loadingEffects.erase(e);
            ForgetEffect(s, e);
        }
        if (Chance(40)) {
            ++m_result.operations["DestroyObject"];
            s.scene->DestroyObject(object);
        } else if (!s.scene->ReleaseObject(object, true)) {
            return Fail("an object made asynchronously was not released");
        }
        if (m_options.pumpingLoader && m_pump.Holds(object)) Fail("the loader keeps a record of a released object");
    }

    // Effects and models made asynchronously and let go while their loads are queued, running
    // or just run (a pumping loader reaches each of these on purpose); scenes destroyed and
    // cleared with such loads outstanding. False when the step is another operation.
    bool AsyncStep(SceneModel* s) {
        if (!s || !Chance(20)) return false;
        switch (Pick(5)) {
            case 0:
                Note("CreateFx async");
                if (s->effects.size() + s->loadingEffects.size() < 16) CreateAsync(*s, true);
                return true;
            case 1: {
                Note("ReleaseLoadingFx");
                world::IFxBase* e = AnyOf(s->loadingEffects);
                if (e) ReleaseAsync(*s, Obj(e));
                return true;
            }
            case 2: {
                const bool effect = Chance(50);
                Note(effect ? "CreateFx async, release" : "CreateModel async, release");
                world::ISpaceObject* object = CreateAsync(*s, effect);
                if (!object) return true;
                if (Chance(50)) MoveLoader();
                Dither();
                ReleaseAsync(*s, object);
                return true;
            }
            case 3:
                Note("MoveLoader");
                MoveLoader();
                return true;
            default: {
                const bool destroy = Chance(50);
                Note(destroy ? "DestroyScene loading" : "Clear loading");
                const int count = 1 + Pick(4);
                for (int i = 0; i < count; ++i) {
                    CreateAsync(*s, true);
                    CreateAsync(*s, false);
                }
                if (Chance(50)) MoveLoader();
                Dither();
                if (destroy) {
                    DestroyScene(*s);
                } else {
                    ClearScene(*s);
                }
                return true;
            }
        }
    }

    // --- what the vocabulary leaves out ------------------------------------------------------------
    // Every slot of the installed faces (world/HostHeaders.cmake) that no operation here calls, by face, with
    // why. A face whose objects no operation makes is left out whole.
    // Whole faces: IBlaze, IElectricity, IPlaneFog, IWaterBlock, ISpeaker, ILight, ILodGroup, IPrimObject,
    // ISpaceLines, ISkyObject, IAreaData, IBSPTree: no operation makes the object (their makers are among
    // IScene's below). IExtVisibleHost: the host implements it for the module to call; a host never calls it.
    // IScene: AddAudioProject, AddGrass, AddLabel, AddLoadingProgress, AddModelDecal, AddOverlayQuad,
    // AddWaterBlock, AdjustZoom, ApplyInverseViewMatrix, BuildQuestionImages, ClearCrossTextures,
    // ClearNameLabels, CountChildEffects, CountPlayingFx, Create, CreateAreaData, CreateBlaze,
    // CreateCrossTexture, CreateElectricity, CreateLight, CreateLodGroup, CreateModelFromData,
    // CreatePlaneFog, CreatePrimObject, CreateSkyObject, CreateSpaceLines, CreateSpeaker, CreateVisibleNode,
    // DrawText, EnableDecals, EnableEffectCut, EnableModelSpecular, FindFx, FindModel, FindNearestFreeCell,
    // FindPathAvoid2, FindPathFree, FindTrack, FlushOverlayQuads, ForwardAudio31, ForwardAudio32,
    // GetAmbientColor, GetBSPTree, GetBackground, GetCrossTextureNames, GetCrossTextureWave,
    // GetDefaultZRange, GetEffectCutLevel, GetFogParams, GetFx, GetFxCount, GetGrassCount, GetGrassName,
    // GetLastPickDetail, GetLastPickPoint, GetLight, GetLightCount, GetLightState, GetLightTime,
    // GetLineCells, GetLodGroup, GetLodGroupCount, GetMainLight, GetMapSize, GetModel, GetModelPassCount,
    // GetModelSpecularColor, GetNamedKind4Objects, GetPresetCamera, GetPrimObject, GetPrimObjectCount,
    // GetSceneId, GetState, GetTerrain, GetVisibleNode, GetVisibleNodeCount, GetZoom, IScene, IsActive,
    // IsCellFree, IsCellNot2, IsGroundOpaqueAt, IsGroundReady, IsModelSpecularEnabled, IsObjectAlive,
    // IsWalkable, Load, LoadAStar, LoadBlazes, LoadCrossTextureImage, LoadElectricities, LoadExtraSection,
    // LoadFxes, LoadModels, LoadPlaneFogs, LoadSounds, LoadTrack, LoadWaters, MapToWorld, OnLabelClick,
    // OnLabelMouseMove, OnLostDevice, OnModelLoaded, OnResetDevice, PickModel, PickModelsAt, PlaySoundAt,
    // PrepareFrame, RemoveCrossTexture, RemoveDecal, RemoveGrass, RemoveLabel, RemoveLodGroup,
    // RemoveModelDecals, RemoveNameLabel, RemoveTickObject, Render, Reserved15, Reserved186, Reserved187,
    // Reserved19, Reserved191, Reserved8, Reserved9, SaveDebugSnapshot, ScreenToWorld, SetActive,
    // SetActiveCamera, SetAmbientColor, SetBackground, SetCrossTextureFlag, SetCrossTextureWave,
    // SetEffectCutLevel, SetFog, SetFogParams, SetGrassParams, SetGroundUpdateFlag, SetModelPassCount,
    // SetModelSpecularColor, SetNameLabel, SetOverlaySize, SetOverlayTexture, SetScreenImage, SetState,
    // SetTransitionSpeed, StartTransition, Update, UpdateBillboard, UpdateBillboards, UpdateLights,
    // UpdateObject, WorldToMap, WorldToScreen, WriteReport. Why: the scene parts whose files the host's set
    // does not hold (grass, water, blazes, electricity, plane fog, sky, speakers and audio, lights, LOD
    // groups, primitives, space lines, cross textures, area data, paths and cells, labels and name labels,
    // model decals, overlays), the section loaders (Load*), the scene's settings (fog, ambient, background,
    // zoom, specular, effect cut, transitions), lookups by name or index, picks by point, device loss and
    // reset and the reports: not in the vocabulary yet; the Reserved slots are empty.
    // IModel: AcknowledgeSkeletalState, ContainsPoint, CreatePlaneShadow, FindAnimation, FindBone,
    // FindSocket, FindSubMesh, FreezeAtTime, GetAnimationCount, GetAnimationEvent, GetAnimationEventCount,
    // GetAnimationExtra, GetAnimationLength, GetAnimationName, GetAnimationSpeed, GetAnimationTime,
    // GetBoneName, GetBonePaletteEntry, GetBonePaletteSize, GetBoneParent, GetBoneTransform,
    // GetBoneWorldMatrix, GetBoundingBox, GetCurrentAnimation, GetId, GetMaterialSet, GetMeshFileName,
    // GetMeshMaterialInfo, GetShadowMode, GetShadowPlaneOffset, GetSocket, GetSocketCount, GetSocketData,
    // GetSocketObject, GetSocketObjectList, GetSocketWorldMatrix, GetSorterType, GetStateByte,
    // GetSubMeshInfo, GetSubMeshMaterial, GetSubMeshMaterialSlot, GetTriangleCount, HasAnimation,
    // IntersectRay, IsAnimationEndPending, IsAnimationFinished, IsAnimationLoop, IsAnimationPlaying,
    // IsAnimationReverse, IsSequenceFinished, IsSubMeshVisible, IsTransparent, LoadAnimationFile,
    // LoadMaterialFile, PlayAnimation, PlayAnimationByName, PlayAnimationGroup, PlayAnimationSequence,
    // PlaySkeletalAnimation, PlaySplitAnimation, PopAnimationEvent, RemoveSocketLabel, ReplaceMaterial,
    // Reserved105, Reserved61, SampleBone, SampleBoneWorld, SetAlphaBlendMode, SetAlphaTest,
    // SetAnimationLoop, SetAnimationReverse, SetAnimationSpeed, SetAnimationTime, SetMaterialSet,
    // SetMeshRenderFlag, SetRenderEffectEnabled, SetShadowLightAlpha, SetShadowMode, SetShadowPlaneOffset,
    // SetShadowTarget, SetShadowVisible, SetSocketLabel, SetSorterType, SetSplitBoneMatrix, SetSubMeshColor,
    // SetSubMeshMaterial, SetSubMeshMaterialSlot, SetSubMeshRenderFlags, SetSubMeshRenderMode,
    // SetSubMeshVisible, SetTransparent, SetVertexColorEnabled, StopAnimation, UnbindSocketChildren,
    // UpdateSkeletalBounds. Why: animation (play, sample, events), materials and sub-mesh state, socket and
    // bone queries, shadow modes and plane shadows, ray and point tests, render flags: not in the vocabulary
    // yet; the Reserved slots are empty.
    // IPicture: ApplyTransform, CreateShadow, DeletingDestructor, Detach, DetachChildren, GetAlpha,
    // GetAnimDuration, GetAttachedEffect, GetAttachedModel, GetBoundingRect, GetColumnCount, GetCustomFlag,
    // GetCustomState, GetCustomValue, GetDisplayState, GetFrameCount, GetHeightOffset, GetInverseLocalMatrix,
    // GetInverseWorldMatrix, GetLocalMatrix, GetLocalPosition, GetLocalRotation, GetLocalScale,
    // GetMatrixRelativeTo, GetName, GetOwnerScene, GetPictureType, GetPivot, GetPosition, GetRotation,
    // GetRowCount, GetSize, GetStartFrame, GetTexture, GetTextureName, GetWorldMatrix, GetWorldScale,
    // HasHeightOffset, HasLocalRotation, HasLocalScale, HasRotation, HasScale, IsAnimLooping, IsDirty,
    // IsLocalMirrored, IsMirrored, IsOwnedBy, IsShadowEnabled, IsSnapshotMode, IsVisible, Load,
    // LocalDirToWorld, LocalToWorld, MarkDirty, MoveToLocalPoint, NextAnimFrame, OnCreated,
    // PassChildrenToParent, PlayAnim, PrepareQuad, RemoveChild, Render, Rotate, RotateAbout,
    // RotateAboutWorldPoint, SetAlpha, SetAnchor, SetAnimDuration, SetAnimLoop, SetAttachedAlpha,
    // SetCustomFlag, SetCustomState, SetCustomValue, SetDisplayState, SetDisplayStateAll, SetFollowTarget,
    // SetHeightOffset, SetLocalRotation, SetLocalScale, SetLocalTransform, SetName, SetOwnerScene,
    // SetParentPicture, SetPivot, SetPosition, SetRotation, SetShadowEnabled, SetSnapshotMode,
    // SetTextureName, SetTransform, SetVisible, StopAnim, UpdatePlacement, WorldDirToLocal, WorldToLocal.
    // Why: a picture's own transform, animation frames, display and custom state, visibility, name and
    // texture: not in the vocabulary yet; DeletingDestructor is the scene's (ReleasePicture).
    // ISpaceObject: AddAttachment, ApplyMatrix, Clear, DetachChildren, DropBoundObject, FlattenChildren,
    // GetInverseLocalMatrix, GetInverseWorldMatrix, GetLocalMatrix, GetObjectType, GetPosition,
    // GetRelativeMatrix, GetRotation, GetScene, GetStateByte, GetUserValue, GetWorldMatrix, GetWorldRotation,
    // GetWorldScale, HasHideFlags, HasWorldScale, ISpaceObject, InvalidateTransform, IsInScene, IsMirrored,
    // IsTransformChanged, IsVisible, IsVisibleObject, IsWorldMirrored, LocalToParent, LocalToWorld,
    // MoveLocal, ParentToLocal, RemoveAttachment, Rotate, RotateAroundAxis, RotateAroundWorldAxis,
    // RotateLocalX, RotateLocalZ, SetHideFlags, SetLocalMatrix, SetPositionAndDirection, SetRotation,
    // SetScene, SetStateByte, SetUserValue, SetVisible, SetWorldMatrix, SetWorldMatrixElements,
    // SetWorldRotation, SetWorldScale, Update, WorldToLocal. Why: the transform beyond a position, a scale
    // and a turn (rotations, matrices, world setters), visibility, hide flags, user values, attachments and
    // scene changes made by hand (the host's ways are the model's bindings and MoveObjectToScene): not in the
    // vocabulary yet.
    // IFxBase: Deactivate, EnableZBuffer, FindByName, FindChildIndex, GetBoneName, GetBoundingBox,
    // GetChildElementCount, GetChildName, GetChildState, GetFileName, GetLifeSpan, GetNodeCount,
    // GetParticleCount, GetPendingLoads, GetPlaySpeed, GetState, GetTextureAnimInfo, GetTextureAnimLength,
    // GetTime, GetTotalParticleCount, GetTriangleCount, IsLoop, IsPaused, IsZBufferEnabled, LoadFromXml,
    // LoadTexture, RebuildBuffers, Release, Render, Reset, SetBlendMode, SetChildVisible, SetFrameTableMode,
    // SetPause, SetPendingLoads, SetPlaySpeed, SetPlaying, SetTextureAnimLength, SetTime, SetUserValue,
    // SetVisibleByName, SetZWrite, Update. Why: play state, time and speed, names, textures, counts, blend
    // modes and XML loads of an effect: not in the vocabulary yet; Release is the scene's (ReleaseObject).
    // ICamera: GetFrustumCorners, GetParam10, GetParam11, GetParam12, GetParam13, GetParam20, GetParam3,
    // GetParam5, GetParam7, GetParam8, GetParam9, GetProjectionKind, GetRenderCamera, GetSpaceObject,
    // GetViewMatrix, OrbitPitch, OrbitYaw, ScreenPointToRay, SetOrthographic, SetParam2, SetParam4,
    // SetParam6, SetViewMatrix, ViewToWorld, WorldToScreen, WorldToView. Why: projections other than
    // perspective, view matrices, screen and view conversions, orbits: not in the vocabulary yet.
    // ITrack: Evaluate, GetBaseMatrix, GetChannelFlags, GetLocalTransform, GetName, GetNext, GetRange,
    // GetSourceName, GetSpeed, GetTime, GetTransformMatrix, GetVelocity, ITrack, InitFrom, IsActive,
    // IsFinished, IsLoop, IsReverse, LinkNext, LoadFile, LoadXml, SetBaseMatrix, SetChannelFlags,
    // SetFaceMoveDirection, SetLoop, SetMatrix, SetName, SetRange, SetReverse, SetSpeed, SetTime,
    // SetTransform, Start, Stop, UnlinkNext. Why: a track's own play and keys (time, speed, range, loop,
    // files, links): not in the vocabulary yet; tracks are made, bound and released.
    // IWorld: AsVisibleObject, ClearNameDrawList, CreateNameText, CreateSoundData, DestroyNameText,
    // GetOption, GetParticleFactor, GetScene, GetWaterTechnique, IsObjectIdRegistered, Print2DScenes,
    // Print3DScenes, RenderPost, RenderUpperTexts, Reserved, SetFxDivisor, SetMaskMarkMode,
    // SetModelTechniqueParams, SetModelTechniqueScalar, SetNameFont, SetOption, SetParticleFactor,
    // SetResourceCacheEnabled, WriteMemoryReport. Why: options, name texts and fonts, sound data, techniques,
    // particle factors, prints and reports: not in the vocabulary yet; Reserved is empty.
    // IVisibleObject: AddString, DrawParts, GetBoundCenter, GetBoundCorners, GetBoundExtents, GetBoundRadius,
    // GetFlag758, GetObject, GetPartCenter, GetPartCount, GetPartExtents, GetPartRadius, GetPartWorldBound,
    // GetShortName, GetString, GetStringCount, GetSubtreeBox, GetUserInt, GetUserInt2, GetWorldBound,
    // IsCullingEnabled, IsVisible, IsVisibleThunk, Prepare, SetInRenderList, SetPartParam, SetShortName,
    // SetString, SetStringCount, SetUserInt, SetUserInt2, SetVisible. Why: bounds, parts, strings and user
    // values through the visible face: not in the vocabulary yet (a model's own bound slots are called).

    void Step() {
        World& world = World::Instance();
        PromoteLoadedMaps();
        if (!m_records.empty()) HandOnRecords();
        if (Chance(6)) return Chance(50) ? InFrameStep() : MapLoadStep();
        SceneModel* s = AnyScene();
        m_fresh.clear();
        for (SceneModel& any : m_scenes) SettleUnplaced(any);
        if (AsyncStep(s) || LoadsUnderwayStep(s) || HandedOutStep(s) || UnplacedStep(s)) return;
        // About one step in eight is a frame.
        switch (Pick(33)) {
            case 0: {
                const bool twoD = Chance(40);
                Note(twoD ? "CreateScene 2D" : "CreateScene");
                if (m_scenes.size() < 3) {
                    SceneModel made;
                    made.is2D = twoD;
                    made.scene = world.CreateScene(twoD ? "town.scn2" : nullptr, 0, 0, 0);
                    if (!made.scene) return Fail("no scene made");
                    if ((made.scene->GetSceneType() == 0) != twoD) Fail("a scene of the other kind");
                    // A 2D map comes with a camera of its own.
                    if (world::Camera* own = made.scene->GetActiveCamera()) made.cameras.insert(own);
                    m_scenes.push_back(made);
                }
                return;
            }
            case 1:
                Note("DestroyScene");
                if (!s || !Chance(30)) return;
                return DestroyScene(*s);
            case 2:
                Note("SetActiveScene");
                if (!s || Chance(10)) {
                    if (world.SetActiveScene(nullptr)) m_active = nullptr;
                } else if (world.SetActiveScene(s->scene)) {
                    m_active = s->scene;
                }
                return;
            case 3:
                Note("Clear");
                if (!s || !Chance(20)) return;
                return ClearScene(*s);
            case 4:
            case 5: {
                const bool async = Chance(50);
                Note(async ? "CreateModel async" : "CreateModel");
                if (!s || s->models.size() > 24) return;
                world::IModel* m = s->scene->CreateModel(File(), 0, async ? 1 : 0, nullptr);
                if (m) s->models.insert(m);
                if (m && (async || Chance(50))) PositionAtOnce(Obj(m), m);
                return;
            }
            case 6: {
                Note("CloneObject");
                if (!s || s->models.empty()) return;
                world::IModel* source = AnyModel(*s);
                if (!source || !Loaded(source)) return;
                std::vector<world::IModel*> before;
                s->scene->GetAllModels(before);
                s->scene->CloneObject(Obj(source));
                std::vector<world::IModel*> after;
                s->scene->GetAllModels(after);
                for (world::IModel* m : after)
                    if (std::find(before.begin(), before.end(), m) == before.end() && !Natural(Obj(m)))
                        s->models.insert(m);
                return;
            }
            case 7:
            case 8: {
                const bool withChildren = Chance(70);
                Note(withChildren ? "ReleaseObject" : "ReleaseObject without children");
                if (!s || s->models.empty()) return;
                world::IModel* m = AnyModel(*s);
                if (!m) return;
                world::SpaceObject* object = Obj(m);
                // The model's records go first: what it held is freed with it.
                if (withChildren)
                    Forget(*s, m);
                else
                    ForgetAlone(*s, m);
                if (!s->scene->ReleaseObject(object, withChildren)) return Fail("a model of the scene was not released");
                return;
            }
            case 9: {
                Note("ChangeModelFile");
                if (!s || s->models.empty()) return;
                world::IModel* m = AnyModel(*s);
                if (m && Loaded(m)) s->scene->ChangeModelFile(m, File());
                return;
            }
            case 10: {
                Note("AddChild");
                if (!s || s->models.size() < 2) return;
                world::IModel* parent = AnyModel(*s);
                world::IModel* child = AnyModel(*s);
                if (!parent || !child || parent == child || !Loaded(parent) || !Loaded(child) ||
                    IsAncestor(*s, child, parent))
                    return;
                if (Obj(parent)->AddChild(Obj(child), true)) {
                    s->parent[child] = parent;
                    s->carrier.erase(child);
                }
                return;
            }
            case 11: {
                Note("CreateCamera");
                if (!s || s->cameras.size() > 3) return;
                if (world::Camera* c = s->scene->CreateCamera(Chance(50))) {
                    c->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
                    s->cameras.insert(c);
                }
                return;
            }
            case 12: {
                Note("ReleaseCamera");
                if (!s || s->cameras.empty()) return;
                world::Camera* c = AnyOf(s->cameras);
                if (!s->scene->ReleaseObject(c, true)) return Fail("a camera of the scene was not released");
                s->cameras.erase(c);
                return;
            }
            case 13: {
                Note("Track");
                if (!s || s->is2D) return;
                if (s->tracks.empty() || Chance(50)) {
                    static const int kinds[] = {world::kTrackTranslate, world::kTrackRotate, world::kTrackLine,
                                                world::kTrackCircle, 3};
                    if (world::ITrack* t = s->scene->CreateTrack(kinds[Pick(5)], nullptr)) s->tracks.push_back(t);
                } else {
                    const std::size_t i = std::size_t(Pick(int(s->tracks.size())));
                    world::ITrack* t = s->tracks[i];
                    s->scene->ReleaseTrack(t);
                    s->tracks.erase(s->tracks.begin() + long(i));
                    // An object playing it plays on: the track goes when the object lets it go.
                }
                return;
            }
            case 14: {
                Note("BindTrack");
                if (!s || s->tracks.empty()) return;
                world::ITrack* t = s->tracks[std::size_t(Pick(int(s->tracks.size())))];
                world::ISpaceObject* object = nullptr;
                if (Chance(50)) {
                    if (world::IModel* m = AnyModel(*s); m && Loaded(m)) object = Obj(m);
                } else if (world::IFxBase* e = AnyRootEffect(*s)) {
                    object = Obj(e);
                }
                if (!object) return;
                for (const auto& [other, track] : s->bound)
                    if (track == t && other != object) return;
                if (object->BindTrack(t, 0.0f, true, 3, 0.0f)) s->bound[object] = t;
                return;
            }
            case 15: {
                Note("UnbindTrack");
                if (!s || s->bound.empty()) return;
                world::ISpaceObject* object = AnyKey(s->bound);
                // A track the host has released and the object still plays goes as the object
                // lets it go: the unbind hands back nothing then.
                world::ITrack* played = s->bound[object];
                const bool kept = std::find(s->tracks.begin(), s->tracks.end(), played) != s->tracks.end();
                world::ITrack* got = object->UnbindTrack(0.0f);
                if (got != played && (kept || got != nullptr)) Fail("the object played another track");
                s->bound.erase(object);
                return;
            }
            case 16: {
                Note("CreateFx");
                if (!s || s->effects.size() > 12) return;
                const bool missing = Chance(10);
                world::IFxBase* e = s->scene->CreateFx(missing ? "fx/missing.emf" : "fx/pair.emf", 0, false, nullptr, 1);
                if (missing != (e == nullptr)) return Fail(missing ? "a missing effect was made" : "no effect made");
                if (e) s->effects.insert(e);
                return;
            }
            case 17: {
                Note("ReleaseFx");
                world::IFxBase* e = s ? AnyRootEffect(*s) : nullptr;
                if (!e) return;
                world::SpaceObject* object = Obj(e);
                ForgetEffect(*s, e);
                if (!s->scene->ReleaseObject(object, true)) return Fail("an effect of the scene was not released");
                return;
            }
            case 18: {
                Note("AttachFx");
                world::IFxBase* e = s ? AnyRootEffect(*s) : nullptr;
                if (!e) return;
                if (s->effectParent.count(e) && Chance(50)) {
                    // Back under the scene's root.
                    if (s->scene->GetRootObject()->AddChild(Obj(e), true)) s->effectParent.erase(e);
                    return;
                }
                world::IModel* m = AnyModel(*s);
                if (!m || !Loaded(m)) return;
                if (Obj(m)->AddChild(Obj(e), true)) s->effectParent[e] = m;
                return;
            }
            case 19: {
                // A node asked to stay in the tree it is in stays there. (A node detached for the
                // host to take over is the generated vocabulary's: IFxBase::DetachChild.)
                Note("DetachFxNode, kept");
                world::IFxBase* e = s ? AnyRootEffect(*s) : nullptr;
                if (!e || e->GetChildCount() == 0) return;
                const int count = e->GetChildCount();
                const int index = Pick(count);
                world::IFxBase* node = e->GetChild(index);
                e->DetachChild(index, false);
                if (e->GetChildCount() != count || e->GetChild(index) != node) Fail("a node kept in its tree left it");
                return;
            }
            case 20: {
                Note("CreatePicture");
                if (!s || !s->is2D || s->pictures.size() > 16) return;
                if (world::IPicture* p = s->scene->CreatePicture(PictureFile())) Shown(*s, p);
                return;
            }
            case 21: {
                Note("CreatePicture3D");
                if (!s || !s->is2D) return;
                world::IModel* m = AnyModel(*s);
                if (!m || !Loaded(m)) return;
                for (const auto& [p, record] : s->pictures)
                    if (record.object == Obj(m)) return;
                if (world::IPicture* p = s->scene->CreatePicture3D(m->GetVisibleObject())) Shown(*s, p);
                return;
            }
            case 22: {
                Note("NestPicture");
                if (!s || s->pictures.size() < 2) return;
                world::IPicture* child = AnyKey(s->pictures);
                if (Chance(30)) {
                    world::IPicture* layer = s->scene->GetRootPicture();
                    if (layer && layer->AddChild(child, Chance(50))) s->pictures[child].parent = nullptr;
                    return;
                }
                world::IPicture* parent = AnyKey(s->pictures);
                if (parent == child || IsPictureAncestor(*s, child, parent)) return;
                if (parent->AddChild(child, Chance(50))) s->pictures[child].parent = parent;
                return;
            }
            case 23: {
                Note("MovePicture");
                if (!s || s->pictures.empty()) return;
                AnyKey(s->pictures)->SetLocalPosition(float(Pick(3000)), float(Pick(2000)));
                return;
            }
            case 24: {
                Note("ReleasePicture");
                if (!s || s->pictures.empty()) return;
                world::IPicture* p = AnyKey(s->pictures);
                // Only a picture directly on the layer is released; its children go with it.
                const bool top = s->pictures[p].parent == nullptr;
                s->scene->ReleasePicture(p, true);
                if (top) ForgetPicture(*s, p);
                return;
            }
            case 25: {
                Note("ReleaseModel");
                if (!s || !s->is2D || s->pictures.empty()) return;
                world::IPicture* p = AnyKey(s->pictures);
                const PictureRecord record = s->pictures[p];
                if (!record.object) return;
                int showing = 0;
                for (const auto& [other, r] : s->pictures) showing += r.object == record.object;
                for (const SceneModel& other : m_scenes)
                    if (&other != s)
                        for (const auto& [q, r] : other.pictures) showing += r.object == record.object;
                if (showing != 1) return;
                // The object and the picture that shows it go together, when the picture is on the
                // layer; another scene's object stays there.
                if (!record.parent) {
                    if (!record.otherScenes) ForgetObject(*s, record.object);
                    ForgetPicture(*s, p);
                }
                s->scene->ReleaseModel(p, true);
                return;
            }
            case 26:
                if (s) BindStep(*s);
                return;
            case 27:
                if (s) UnbindStep(*s);
                return;
            case 28:
                return AcrossStep();
            default:
                Note("Frame");
                world.Update();
                world.Render();
                if (Chance(50)) MoveLoader();
                return;
        }
    }

    // --- socket and bone bindings -----------------------------------------------------------------

    // A model binds another to its socket 0, or a skeletal one to a bone; one already bound
    // elsewhere is handed over.
    void BindStep(SceneModel& s) {
        world::IModel* c = AnyModel(s);
        // Now and then one already bound, to hand over.
        world::IModel* o = !s.carrier.empty() && Chance(40) ? AnyKey(s.carrier) : AnyModel(s);
        const bool handed = o && s.carrier.count(o);
        Note(handed ? "BindChildToSocket, handed over" : "BindChildToSocket");
        if (!c || !o || c == o || !Loaded(c) || !Loaded(o) || IsAncestor(s, o, c)) return;
        // Any socket the mesh has (the skinned figure's ride its bones).
        const bool bound = c->BindChildToSocket(Obj(o), Pick(std::max(1, c->GetSocketCount())), 0, Chance(20), 0);
        if (!bound) return;
        s.parent[o] = c;
        s.carrier[o] = c;
    }
    // A bound model leaves its carrier: unparented, removed as a child, or unbound.
    void UnbindStep(SceneModel& s) {
        const int way = Pick(3);
        static const char* const names[] = {"SetParent null, bound", "RemoveChild, bound", "UnbindChildFromSocket"};
        Note(names[way]);
        world::IModel* o = AnyKey(s.carrier);
        if (!o) return;
        world::IModel* c = s.carrier[o];
        const bool keepWorld = Chance(50);
        bool left = true;
        if (way == 0)
            Obj(o)->SetParent(nullptr);
        else if (way == 1)
            left = Obj(c)->RemoveChild(Obj(o), keepWorld);
        else
            left = c->UnbindChildFromSocket(Obj(o), keepWorld);
        if (!left) return Fail("a bound model did not leave its carrier");
        s.parent.erase(o);
        s.carrier.erase(o);
    }
    // A carrier lists what the sequence bound to it and the natural children of its mesh, each
    // hanging under it.
    void CheckCarrier(SceneModel& s, world::IModel* m) {
        std::size_t expected = static_cast<world::SpaceObject*>(Obj(m))->Attachments().size();
        for (const auto& [object, carrier] : s.carrier) expected += carrier == m;
        if (m->GetAttachedCount() != int(expected))
            return Fail("a carrier lists " + std::to_string(m->GetAttachedCount()) + " bound objects, " +
                        std::to_string(expected) + " expected");
        for (world::SpaceObject* natural : static_cast<world::SpaceObject*>(Obj(m))->Attachments())
            if (natural->Parent() != Obj(m) || !natural->IsAttachment()) return Fail("a natural child left its carrier's list");
        for (int i = 0; i < m->GetAttachedCount(); ++i) {
            world::ISpaceObject* object = m->GetAttachedObject(i);
            if (!object || object->GetParent() != static_cast<world::ISpaceObject*>(Obj(m)))
                return Fail("a carrier lists an object that does not hang under it");
        }
    }

    // One scene shows (a map's picture) or names an object another scene holds; that scene
    // lets it go by any of its ways, and the registration goes with it.
    void AcrossStep() {
        SceneModel* holder = AnyScene();
        SceneModel* owner = AnyScene();
        if (!holder || !owner || holder == owner) return Note("Across (one scene)");
        // A game registers a character another scene has just asked for, before its load has
        // run: the registration reads it once it is placed.
        const bool fresh = !owner->is2D && Chance(30);
        world::IModel* m = nullptr;
        if (fresh)
            m = World::Instance().AsModel(CreateAsync(*owner, false));
        else if (Chance(70))
            m = AnyModel(*owner);
        world::IFxBase* e = m || fresh ? nullptr : AnyRootEffect(*owner);
        if (!m && !e) return Note("Across (nothing)");
        world::ISpaceObject* object = m ? static_cast<world::ISpaceObject*>(Obj(m)) : Obj(e);
        world::IVisibleObject* visible = m ? m->GetVisibleObject() : e->GetVisibleObject();
        const bool placed = Placed(object);
        if (m && Chance(25)) {
            if (holder->is2D || Chance(50)) {
                Note(placed ? "AddLabel of another scene's model" : "AddLabel of another scene's model (not placed)");
                holder->scene->AddLabel("across", m, "");
                return;
            }
            Note(placed ? "AddDecal on another scene's model" : "AddDecal on another scene's model (not placed)");
            static const render::DecalDescription decal{"d.dds", {0.0f, 0.0f, 0.0f}, 1.0f};
            if (!holder->scene->AddDecal(&decal, m)) Fail("a decal on another scene's model was refused");
            return;
        }
        if (holder->is2D && Chance(60)) {
            Note(placed ? "CreatePicture3D of another scene's object"
                        : "CreatePicture3D of another scene's object (not placed)");
            // A cleared map has no layer to hang pictures on.
            if (holder->pictures.size() > 16 || !holder->scene->GetRootPicture()) return;
            world::IPicture* p = holder->scene->CreatePicture3D(visible);
            if (!p) return Fail("a picture of another scene's object was refused");
            holder->pictures[p] = PictureRecord{object, nullptr, true};
            return;
        }
        Note(placed ? "AddNamedObject of another scene's object" : "AddNamedObject of another scene's object (not placed)");
        if (holder->scene->AddNamedObject(visible, "across") != int(holder->across.size()) + 1)
            return Fail("another scene's object was not named");
        holder->across.insert(object);
    }

    // --- handles from any scene, and handles a model hands out -----------------------------------

    // Every track some object plays, by the records of every scene.
    bool Played(world::ITrack* t) {
        for (SceneModel& any : m_scenes)
            for (const auto& [object, track] : any.bound)
                if (track == t) return true;
        for (const auto& [owner, next] : m_chains)
            if (next == t) return true;
        return false;
    }
    // A chain lives while its owner does: listed by a scene, or played by an object after its
    // release.
    void PruneChains() {
        for (auto it = m_chains.begin(); it != m_chains.end();) {
            bool live = false;
            for (SceneModel& any : m_scenes) {
                live = live || std::find(any.tracks.begin(), any.tracks.end(), it->first) != any.tracks.end();
                for (const auto& [object, track] : any.bound) live = live || track == it->first;
            }
            it = live ? std::next(it) : m_chains.erase(it);
        }
    }
    // The socket track of a placed model of any scene (a carrier of "tracked.mom").
    world::ITrack* AnySocketTrack() {
        std::vector<world::ITrack*> tracks;
        for (SceneModel& any : m_scenes)
            for (world::IModel* m : any.models)
                if (Loaded(m))
                    if (world::ITrack* t = world::TrackSampledInterface(m->GetSocket(0, nullptr))) tracks.push_back(t);
        return tracks.empty() ? nullptr : tracks[std::size_t(Pick(int(tracks.size())))];
    }
    // Any live track handle of any scene: one a scene made, a model's socket track, or one an
    // object or chain plays (perhaps given up by its owner meanwhile).
    world::ITrack* AnyTrack() {
        switch (Pick(3)) {
            case 0: {
                SceneModel* any = AnyScene();
                if (any && !any->tracks.empty()) return any->tracks[std::size_t(Pick(int(any->tracks.size())))];
                return nullptr;
            }
            case 1: return AnySocketTrack();
            default: {
                std::vector<world::ITrack*> played;
                for (SceneModel& any : m_scenes)
                    for (const auto& [object, track] : any.bound) played.push_back(track);
                for (const auto& [owner, next] : m_chains) played.push_back(next);
                return played.empty() ? nullptr : played[std::size_t(Pick(int(played.size())))];
            }
        }
    }
    // A placed model or an effect tree of any scene, with the scene that holds it.
    world::ISpaceObject* AnyObject(SceneModel*& holder) {
        holder = AnyScene();
        if (!holder) return nullptr;
        if (Chance(70)) {
            world::IModel* m = AnyModel(*holder);
            return m && Loaded(m) ? Obj(m) : nullptr;
        }
        world::IFxBase* e = AnyRootEffect(*holder);
        return e ? Obj(e) : nullptr;
    }

    // Socket tracks played by other objects and behind host tracks, tracks bound and released
    // across scenes, maps that go while their pictures load, content naming itself, skies with
    // what hangs on them. False when the step is another operation.
    bool HandedOutStep(SceneModel* s) {
        if (!s || !Chance(10)) return false;
        PruneChains();
        switch (Pick(7)) {
            case 0: {
                Note("CreateModel tracked");
                if (s->models.size() > 24) return true;
                if (world::IModel* m = s->scene->CreateModel("tracked.mom", 0, Chance(30) ? 1 : 0, nullptr)) {
                    s->models.insert(m);
                    PositionAtOnce(Obj(m), m);
                }
                return true;
            }
            case 1: {
                // Any track handle to any object of any scene: it plays there unless something
                // plays it already.
                Note("BindTrack, any scene's handles");
                world::ITrack* t = AnyTrack();
                SceneModel* holder = nullptr;
                world::ISpaceObject* object = AnyObject(holder);
                if (!t || !object) return true;
                const bool expected = !Played(t);
                if (object->BindTrack(t, 0.0f, true, 3, 0.0f) != expected) {
                    Fail(expected ? "a free track was refused" : "a track played elsewhere was bound again");
                    return true;
                }
                if (expected) holder->bound[object] = t;
                return true;
            }
            case 2: {
                // A host track of any scene chains a socket track behind it; the track it chained
                // before is let go.
                Note("LinkNext socket track");
                SceneModel* maker = AnyScene();
                world::ITrack* next = AnySocketTrack();
                if (!maker || maker->tracks.empty() || !next) return true;
                world::ITrack* owner = maker->tracks[std::size_t(Pick(int(maker->tracks.size())))];
                const bool expected = !Played(next);
                if (owner->LinkNext(next, false) != expected) {
                    Fail(expected ? "a free socket track was not chained" : "a played socket track was chained");
                    return true;
                }
                if (expected) m_chains[owner] = next;
                return true;
            }
            case 3: {
                // Released through any scene: a 3D scene releases it for the process (its maker
                // lists it no longer), a map has no tracks to release.
                Note("ReleaseTrack through another scene");
                SceneModel* maker = AnyScene();
                SceneModel* through = AnyScene();
                if (!maker || !through || maker->tracks.empty()) return true;
                const std::size_t i = std::size_t(Pick(int(maker->tracks.size())));
                world::ITrack* t = maker->tracks[i];
                through->scene->ReleaseTrack(t);
                if (!through->is2D) maker->tracks.erase(maker->tracks.begin() + long(i));
                // A socket track is no scene's to release: nothing changes.
                if (world::ITrack* socket = AnySocketTrack(); socket && Chance(30)) through->scene->ReleaseTrack(socket);
                return true;
            }
            case 4: {
                // A map shows objects of its own whose loads have not run, and goes at once (or
                // after the loader moved).
                const bool clear = Chance(30);
                Note(clear ? "Clear map while its pictures load" : "DestroyScene map while its pictures load");
                if (m_scenes.size() + m_loadingMaps.size() >= 5) return true;
                world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
                if (!map) {
                    Fail("no map made");
                    return true;
                }
                const int count = 1 + Pick(3);
                for (int i = 0; i < count; ++i) {
                    world::IVisibleObject* shown = nullptr;
                    if (Chance(50)) {
                        if (world::IModel* m = map->CreateModel(AsyncModelFile(), 0, 1, nullptr)) shown = m->GetVisibleObject();
                    } else if (world::IFxBase* e = map->CreateFx("fx/pair.emf", 0, true, nullptr, 1)) {
                        shown = e->GetVisibleObject();
                    }
                    if (shown && !map->CreatePicture3D(shown)) Fail("a map refused a picture of its own loading object");
                }
                if (Chance(40)) MoveLoader();
                Dither();
                if (clear) map->Clear();
                World::Instance().DestroyScene(map);
                if (World::Instance().SetActiveScene(map)) Fail("a destroyed map was activated");
                return true;
            }
            case 5: {
                // Content whose files name themselves (or each other) as natural children: made at
                // once, on the loader, or by a change of file. Each loads without the child that
                // would recurse.
                static const char* const names[] = {"self.mom", "ping.mom", "pong.mom"};
                const char* file = names[Pick(3)];
                if (Chance(40)) {
                    Note("ChangeModelFile to self-naming content");
                    world::IModel* m = AnyModel(*s);
                    if (m && Loaded(m)) s->scene->ChangeModelFile(m, file);
                    return true;
                }
                Note("CreateModel self-naming content");
                if (s->models.size() > 24) return true;
                if (world::IModel* m = s->scene->CreateModel(file, 0, Chance(50) ? 1 : 0, nullptr)) {
                    s->models.insert(m);
                    PositionAtOnce(Obj(m), m);
                }
                return true;
            }
            default: {
                // A sky with models hung on it (one a carrier of its own natural children) goes:
                // what hangs on it goes with it.
                Note("DestroyObject sky with attachments");
                if (s->is2D) return true;
                world::ISkyObject* sky = s->scene->CreateSkyObject("post.mom");
                if (!sky) {
                    Fail("no sky made");
                    return true;
                }
                const int count = 1 + Pick(2);
                for (int i = 0; i < count; ++i) {
                    world::IModel* m = s->scene->CreateModel(Chance(50) ? "crown.mom" : "hero.mom", 0, 0, nullptr);
                    if (m && !sky->GetObject()->AddAttachment(Obj(m), Chance(50))) {
                        s->models.insert(m);
                        Fail("a sky refused an attachment");
                    }
                }
                if (Chance(50)) {
                    World::Instance().Update();
                    World::Instance().Render();
                }
                s->scene->DestroyObject(sky->GetObject());
                return true;
            }
        }
    }

    // --- moves, picks, extra meshes and hidden branches with loads underway --------------------

    // A model the host may move to another scene: placed, at the scene's root, with nothing of
    // the scene hanging on it (models, effects, a track, a picture), and not made in this step.
    bool Movable(SceneModel& s, world::IModel* m) {
        if (!m || !Loaded(m) || m_fresh.count(Obj(m)) || (s.parent.count(m) && !s.carrier.count(m)) ||
            s.bound.count(Obj(m)))
            return false;
        for (const auto& [child, parent] : s.parent)
            if (parent == m) return false;
        for (const auto& [effect, parent] : s.effectParent)
            if (parent == m) return false;
        for (const auto& [picture, record] : s.pictures)
            if (record.object == Obj(m)) return false;
        return true;
    }
    // Moves a movable model of one 3D scene to another, the host's model following.
    void MoveModel(world::IScene* fromScene, world::IScene* toScene, world::IModel* m) {
        SceneModel* from = ModelOf(fromScene);
        SceneModel* to = ModelOf(toScene);
        if (!from || !to || from == to || !from->models.count(m) || !Movable(*from, m)) return;
        from->scene->MoveObjectToScene(m->GetVisibleObject(), to->scene);
        m_moving = Obj(m);
        Forget(*from, m);
        m_moving = nullptr;
        to->models.insert(m);
    }
    // Two distinct 3D scenes of the sequence, or false.
    bool TwoScenes(world::IScene*& from, world::IScene*& to) {
        std::vector<world::IScene*> threeD;
        for (SceneModel& s : m_scenes)
            if (!s.is2D) threeD.push_back(s.scene);
        if (threeD.size() < 2) return false;
        from = threeD[std::size_t(Pick(int(threeD.size())))];
        to = threeD[std::size_t(Pick(int(threeD.size())))];
        return from != to;
    }
    void MoveBetweenScenes(const char* operation) {
        Note(operation);
        world::IScene *from = nullptr, *to = nullptr;
        if (!TwoScenes(from, to)) return;
        MoveModel(from, to, AnyModel(*ModelOf(from)));
    }
    // Loads the loader's threads run while the step goes on: models made in the scene (and in
    // another), now and then an extra file for the model the step acts on.
    void StartLoads(SceneModel& s, world::IModel* m) {
        const int count = Pick(3);
        for (int i = 0; i < count && s.models.size() < 28; ++i) CreateAsync(s, false);
        if (SceneModel* other = AnyScene(); other && other != &s && Chance(50) && other->models.size() < 28)
            CreateAsync(*other, false);
        if (m && Loaded(m) && Chance(50) && m_extraMeshes[m] < 3) {
            ++m_extraMeshes[m];
            m->AddMeshFile(ExtraMeshFile(), 1, nullptr);
        }
        if (Chance(50)) MoveLoader();
        Dither();
    }
    static bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // Placed models of the scene take extra mesh files on the loader while the host moves them
    // and reads their bounds between frames; each stands where it was put last.
    void MoveWhileMeshesLoad(SceneModel& s) {
        std::vector<world::IModel*> loading;
        for (int i = 0; i < 3; ++i) {
            world::IModel* m = AnyModel(s);
            if (!m || !Loaded(m) || m_extraMeshes[m] >= 3) continue;
            ++m_extraMeshes[m];
            if (m->AddMeshFile(File(), 1, nullptr)) loading.push_back(m);
        }
        const int moves = 1 + Pick(24);
        for (int n = 0; n < moves; ++n) {
            for (world::IModel* m : loading) {
                const Vec3 to{float(Pick(9)) - 4.0f, float(n % 3), float(Pick(9)) - 4.0f};
                Obj(m)->SetPosition(to);
                Vec3 centre, half, at;
                float radius = 0.0f;
                m->GetWorldBound(&centre, &radius, &half, 0);
                if (m->GetSubMeshCount() > 0) m->GetPartWorldBound(0, &centre, &radius, &half, 0);
                Obj(m)->GetWorldPosition(at);
                if (s.parent.count(m) == 0 && !s.is2D &&
                    std::fabs(at.x - to.x) + std::fabs(at.y - to.y) + std::fabs(at.z - to.z) > 1e-3f)
                    Fail("a model moved while its mesh loads stands elsewhere");
            }
            if (Chance(20)) {
                World::Instance().Update();
                World::Instance().Render();
            }
            Dither();
        }
    }

    // False when the step is another operation.
    // --- models used on the next line, before their loads have run ------------------------------

    // What the host did before the loads ran holds once both models are placed.
    void SettleUnplaced(SceneModel& s) {
        for (auto it = s.unplaced.begin(); it != s.unplaced.end();) {
            world::IModel* m = it->first;
            const SceneModel::Unplaced& record = it->second;
            // A join waiting for placements is made at the next frame of the scene once both
            // are placed: the child has loader work until then.
            if (!Loaded(m) || (record.parent && (!Loaded(record.parent) || Obj(m)->HasLoaderWork()))) {
                ++it;
                continue;
            }
            if (record.parent) {
                if (Obj(m)->GetParent() != static_cast<world::ISpaceObject*>(Obj(record.parent)))
                    Fail("a join asked for before the placement was undone");
                else
                    s.parent[m] = record.parent;
            }
            if (record.hidden)
                for (world::SpaceObject* natural : Obj(m)->Attachments())
                    if (natural->IsVisible()) Fail("a natural child of a model hidden before its load is shown");
            if (record.valuesSet &&
                (Obj(m)->GetUserValue() != record.userValue || Obj(m)->GetStateByte() != record.stateByte))
                Fail("values set before the load were lost");
            it = s.unplaced.erase(it);
        }
    }
    // A placed model a join with an unplaced one may take: nothing else of the host's names it.
    bool FreeToJoin(SceneModel& s, world::IModel* m) {
        if (!m || !Loaded(m) || s.is2D || s.carrier.count(m) || s.bound.count(Obj(m))) return false;
        for (const SceneModel& any : m_scenes) {
            if (any.across.count(Obj(m))) return false;
            for (const auto& [picture, record] : any.pictures)
                if (record.object == Obj(m)) return false;
        }
        return true;
    }
    world::IModel* AskUnplaced(SceneModel& s, const char* file) {
        world::IModel* m = s.scene->CreateModel(file, 0, 1, nullptr);
        if (!m) {
            Fail("no model made");
            return nullptr;
        }
        s.models.insert(m);
        m_fresh.insert(Obj(m));
        if (Chance(60)) PositionAtOnce(Obj(m), m);
        return m;
    }
    // The host joins, reads, hides and sets models on the line after asking for them, while the
    // loader's threads place them.
    bool UnplacedStep(SceneModel* s) {
        if (!s || !Chance(10) || s->models.size() > 24) return false;
        switch (Pick(4)) {
            case 0: {
                // Under a model asked for now or a placed one; the child asked for now, or a
                // placed one at the scene's root under a parent asked for now.
                const int shape = Pick(3);
                Note(shape == 0 ? "Join unplaced" : shape == 1 ? "Join unplaced under placed" : "Join placed under unplaced");
                world::IModel* parent = nullptr;
                world::IModel* child = nullptr;
                if (shape == 1) {
                    parent = AnyModel(*s);
                    if (!FreeToJoin(*s, parent)) return true;
                } else {
                    parent = AskUnplaced(*s, Chance(50) ? "hero.mom" : "crown.mom");
                }
                if (shape == 2) {
                    child = AnyModel(*s);
                    if (child == parent || !FreeToJoin(*s, child) || s->parent.count(child)) return true;
                    for (const auto& [c, p] : s->parent)
                        if (p == child) return true;
                    for (const auto& [e, p] : s->effectParent)
                        if (p == child) return true;
                } else {
                    child = AskUnplaced(*s, Chance(50) ? "box.mom" : "post.mom");
                }
                if (!parent || !child) return true;
                Dither();
                bool accepted = true;
                if (Chance(50))
                    Obj(child)->SetParent(Obj(parent));
                else
                    accepted = Obj(parent)->AddChild(Obj(child), true);
                if (!accepted) {
                    Fail("a join of a model whose load has not run was refused");
                    return true;
                }
                s->unplaced[child].parent = parent;
                if (!s->unplaced.count(parent)) s->unplaced[parent] = {};
                return true;
            }
            case 1: {
                Note("Read unplaced");
                world::IModel* m = AskUnplaced(*s, "crown.mom");
                if (!m) return true;
                for (int i = 0; i < 3; ++i) {
                    const Vec3 at = *Obj(m)->GetPosition();
                    const Matrix& world = Obj(m)->GetWorldMatrix();
                    const Matrix& inverse = Obj(m)->GetInverseWorldMatrix();
                    Vec3 back;
                    TransformPoint(world.Row(3), inverse, back);
                    if (!Finite(back) || std::fabs(world.Row(3).x - at.x) > 1e-3f || std::fabs(back.x) > 1e-3f)
                        Fail("the world matrix of a model whose load has not run is not where the host put it");
                    Dither();
                }
                return true;
            }
            case 2: {
                Note("Hide unplaced");
                world::IModel* m = AskUnplaced(*s, "crown.mom");
                if (!m) return true;
                Obj(m)->SetVisible(false, Chance(50));
                s->unplaced[m].hidden = true;
                return true;
            }
            default: {
                Note("Set unplaced");
                world::IModel* m = AskUnplaced(*s, Chance(50) ? "hero.mom" : "crown.mom");
                if (!m) return true;
                SceneModel::Unplaced& record = s->unplaced[m];
                record.valuesSet = true;
                record.userValue = Pick(1000);
                record.stateByte = std::uint8_t(Pick(200));
                Obj(m)->SetUserValue(record.userValue);
                Obj(m)->SetStateByte(record.stateByte);
                m->GetVisibleObject()->SetUserInt(record.userValue);
                return true;
            }
        }
    }

    bool LoadsUnderwayStep(SceneModel* s) {
        if (!s || !Chance(12)) return false;
        switch (Pick(7)) {
            case 6:
                Note("Move while meshes load");
                MoveWhileMeshesLoad(*s);
                return true;
            case 0: {
                Note("MoveObjectToScene");
                world::IScene *from = nullptr, *to = nullptr;
                if (!TwoScenes(from, to)) return true;
                world::IModel* m = AnyModel(*ModelOf(from));
                if (!Movable(*ModelOf(from), m)) return true;
                StartLoads(*ModelOf(from), m);
                MoveModel(from, to, m);
                return true;
            }
            case 1: {
                Note("Pick");
                StartLoads(*s, nullptr);
                // A containment pick and a ray pick: only models of the scene, placed whole.
                const Vec3 point{float(Pick(5)) - 2.0f, float(Pick(3)) * 0.5f, float(Pick(5)) - 2.0f};
                std::vector<world::IModel*> found;
                auto keep = [](world::IModel* m, void* out) { static_cast<std::vector<world::IModel*>*>(out)->push_back(m); };
                s->scene->PickModelsByRay(&point, keep, 0, nullptr, &found);
                float t = 1.0f;
                const Ray ray{Vec3{point.x, point.y, -50.0f}, Vec3{0.0f, 0.0f, 100.0f}};
                if (world::IModel* hit = s->scene->PickModelByRay(ray, &t, 0, nullptr)) found.push_back(hit);
                for (world::IModel* m : found) {
                    // The raw link: a model hung under the scene's root has no parent to the host.
                    if (s->models.count(m) && Obj(m)->Parent() != nullptr) continue;
                    Fail("a pick found a model not placed in the scene");
                    break;
                }
                return true;
            }
            case 2: {
                const bool async = Chance(70);
                Note(async ? "AddMeshFile async, frame" : "AddMeshFile");
                world::IModel* m = AnyModel(*s);
                if (!m || !Loaded(m) || m_extraMeshes[m] >= 3) return true;
                ++m_extraMeshes[m];
                const char* file = ExtraMeshFile();
                // A refusal is counted, not failed: which files a shown mesh takes is the mesh's own
                // rule, and the model must hold whatever the answer.
                if (!m->AddMeshFile(file, async ? 1 : 0, nullptr)) ++m_result.operations["AddMeshFile refused"];
                if (async) ExtraFilesInFlight(*s, m);
                if (async) {
                    // The frame draws the model while its file loads into the live mesh.
                    World::Instance().Update();
                    World::Instance().Render();
                }
                return true;
            }
            case 3: {
                // A branch hidden by scaling its root to zero; a child placed in world space
                // meanwhile keeps a position once the branch shows again.
                Note("HideBranch");
                world::IModel* child = AnyKey(s->parent);
                if (!child) return true;
                world::SpaceObject* root = Obj(s->parent[child]);
                const Vec3 scale = *root->GetScale();
                root->SetScale(Vec3{0.0f, 0.0f, 0.0f});
                Obj(child)->SetWorldPosition(Vec3{float(Pick(9)), float(Pick(9)), float(Pick(9))});
                root->SetScale(scale);
                Vec3 at;
                Obj(child)->GetWorldPosition(at);
                if (!Finite(at)) Fail("a child placed under a hidden root lost its position");
                return true;
            }
            case 4: {
                // Shadows made right after the models are asked for (the loader may be placing
                // them) or let go; the host's decals aimed at models of the scene.
                Note("CreateShadow, AddDecal");
                StartLoads(*s, nullptr);
                for (int i = 0; i < 3; ++i) {
                    world::IModel* m = AnyModel(*s);
                    if (!m) break;
                    if (Chance(25))
                        m->ReleaseShadow();
                    else
                        m->CreateShadow(Pick(3) - 1, nullptr);
                }
                if (world::IModel* target = AnyModel(*s); target && !s->is2D && Chance(50)) {
                    static const render::DecalDescription decal{"d.dds", {0.0f, 0.0f, 0.0f}, 1.0f};
                    s->scene->AddDecal(&decal, target);
                }
                return true;
            }
            default: {
                // The other doors out of a scene for a placed model: by its identifier, or destroyed.
                const bool byId = Chance(50);
                Note(byId ? "ReleaseObjectById" : "DestroyObject placed");
                world::IModel* m = AnyModel(*s);
                if (!m || !Loaded(m)) return true;
                world::SpaceObject* object = Obj(m);
                if (byId) {
                    Forget(*s, m);
                    if (!s->scene->ReleaseObjectById(object->GetId(), true)) Fail("a model of the scene was not released by its identifier");
                    return true;
                }
                // Destroyed alone: a model nothing hangs on.
                if (!Movable(*s, m)) return true;
                Forget(*s, m);
                s->scene->DestroyObject(object);
                return true;
            }
        }
    }

    // --- operations from inside a frame -------------------------------------------------------

    // The model of a scene, found again by its pointer (the vector may have moved).
    SceneModel* ModelOf(world::IScene* scene) {
        for (SceneModel& s : m_scenes)
            if (s.scene == scene) return &s;
        return nullptr;
    }

    // A tick object of the active 3D scene does one host operation from inside a frame, in the
    // update or in the drawing; the frame then runs (and may not reach the drawing).
    void InFrameStep() {
        World& world = World::Instance();
        SceneModel* active = m_active ? ModelOf(m_active) : nullptr;
        if (!active || active->is2D) {
            // A 3D scene of the sequence becomes the active one.
            std::vector<SceneModel*> threeD;
            for (SceneModel& s : m_scenes)
                if (!s.is2D) threeD.push_back(&s);
            if (threeD.empty() && m_scenes.size() + m_loadingMaps.size() < 6) {
                SceneModel made;
                made.scene = world.CreateScene(nullptr, 0, 0, 0);
                if (!made.scene) return Fail("no scene made");
                m_scenes.push_back(made);
                threeD.push_back(&m_scenes.back());
            }
            active = threeD.empty() ? nullptr : threeD[std::size_t(Pick(int(threeD.size())))];
            if (!active || !world.SetActiveScene(active->scene)) {
                Note("InFrame (no 3D scene)");
                return;
            }
            m_active = active->scene;
        }
        world::IScene* scene = active->scene;
        // Without a camera the frame would neither update the scene's objects nor draw.
        if (!scene->GetActiveCamera() && active->cameras.size() < 4) {
            if (world::Camera* c = scene->CreateCamera(true)) {
                c->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
                active->cameras.insert(c);
            }
        }
        std::function<void()> act;
        bool screen = false;
        switch (Pick(7)) {
            case 6: {
                // Either way round: out of the scene whose frame runs, or into it.
                Note("InFrame MoveObjectToScene");
                world::IScene *from = nullptr, *to = nullptr;
                if (!TwoScenes(from, to)) return;
                if (from != scene && to != scene) (Chance(50) ? from : to) = scene;
                if (from == to) return;
                world::IModel* m = AnyModel(*ModelOf(from));
                if (!m) return;
                act = [this, from, to, m] { MoveModel(from, to, m); };
                break;
            }
            case 0: {
                Note("InFrame ReleaseObject");
                world::IModel* m = AnyModel(*active);
                if (!m) return;
                act = [this, scene, m] {
                    SceneModel* s = ModelOf(scene);
                    world::SpaceObject* object = Obj(m);
                    // The frame made the joins that waited for it before its ticks: a joined
                    // child of the branch goes with it.
                    SettleUnplaced(*s);
                    Forget(*s, m);
                    if (!scene->ReleaseObject(object, true)) Fail("a model of the scene was not released in a frame");
                };
                break;
            }
            case 1:
                Note("InFrame DestroyScene");
                act = [this, scene] {
                    Emptied(*ModelOf(scene));
                    World::Instance().DestroyScene(scene);
                    if (m_active == scene) m_active = nullptr;
                    m_scenes.erase(m_scenes.begin() + (ModelOf(scene) - m_scenes.data()));
                    if (World::Instance().GetSceneCount() != int(m_scenes.size() + m_loadingMaps.size()))
                        Fail("a scene destroyed in its frame is still counted");
                };
                break;
            case 2:
                Note("InFrame Clear");
                // Now and then with a load made just before, which may be running.
                if (Chance(50)) {
                    CreateAsync(*active, Chance(50));
                    if (Chance(50)) MoveLoader();
                }
                act = [this, scene] {
                    Dither();
                    Emptied(*ModelOf(scene));
                    scene->Clear();
                    SceneModel* s = ModelOf(scene);
                    SceneModel cleared;
                    cleared.scene = scene;
                    *s = std::move(cleared);
                };
                break;
            case 4: {
                if (Chance(5)) {
                    Note("InFrame Shutdown");
                    act = [this] {
                        World::Instance().Shutdown();
                        if (!World::Instance().IsInitialized()) Fail("the world shut down under its frame");
                    };
                    break;
                }
                // Made asynchronously before the frame, let go from inside it while its load is
                // queued, running (the loader's threads) or just run.
                const bool effect = Chance(50);
                Note(effect ? "InFrame ReleaseLoadingFx" : "InFrame ReleaseLoadingModel");
                world::ISpaceObject* object = CreateAsync(*active, effect);
                if (!object) return;
                if (Chance(50)) MoveLoader();
                act = [this, scene, object] {
                    Dither();
                    ReleaseAsync(*ModelOf(scene), object);
                };
                break;
            }
            case 5: {
                // The loading screen on while a tick ends it or clears the scene it draws for; now
                // and then the frame lasts long enough for the screen's thread to come to a draw,
                // which waits for the frame.
                const bool clear = Chance(50);
                Note(clear ? "InFrame Clear, loading screen on" : "InFrame EndLoadingScreen");
                scene->BeginLoadingScreen(Chance(50));
                screen = true;
                act = [this, scene, clear] {
                    if (Chance(25) && m_options.letThreadsRun)
                        std::this_thread::sleep_for(std::chrono::milliseconds(45));
                    if (clear) {
                        Emptied(*ModelOf(scene));
                        scene->Clear();
                        SceneModel* s = ModelOf(scene);
                        SceneModel cleared;
                        cleared.scene = scene;
                        *s = std::move(cleared);
                    } else {
                        scene->EndLoadingScreen();
                    }
                    if (scene->IsLoadingScreenOn() || world::LoadingScreen::IsThreadRunning())
                        Fail("the loading screen goes on after its end");
                };
                break;
            }
            default: {
                Note("InFrame SetActiveScene");
                SceneModel* other = AnyScene();
                world::IScene* next = other && !Chance(20) ? other->scene : nullptr;
                act = [this, next] {
                    if (World::Instance().SetActiveScene(next)) m_active = next;
                };
                break;
            }
        }
        scene->AddTickObject(&m_tick);
        (Chance(50) ? m_tick.onUpdate : m_tick.onRender) = std::move(act);
        world.Update();
        world.Render();
        // A frame without a camera draws nothing: what it did not run is dropped.
        m_tick.onUpdate = nullptr;
        m_tick.onRender = nullptr;
        if (screen && world.IsInitialized() && scene->IsLoadingScreenOn()) scene->EndLoadingScreen();
        if (!world.IsInitialized()) Restart();
    }

    // The world was shut down from inside a frame: no scene is left, and it starts again.
    void Restart() {
        World& world = World::Instance();
        if (world.GetSceneCount() != 0) Fail("scenes left after a shutdown");
        if (m_options.pumpingLoader && m_pump.Queued() + m_pump.WaitingForCheck() != 0)
            Fail("the loader keeps records after a shutdown");
        m_scenes.clear();
        m_loadingMaps.clear();
        m_active = nullptr;
        world.Initialize(60);
    }

    // Load records the host held across calls go on: to the loader, loaded on the host's own
    // thread, or back unrun, though their model may have been released or its scene destroyed.
    void HandOnRecords() {
        if (!Chance(30)) return;
        const std::size_t i = std::size_t(Pick(int(m_records.size())));
        AsyncData* record = m_records[i];
        m_records.erase(m_records.begin() + std::ptrdiff_t(i));
        switch (Pick(3)) {
            case 0: Note("held record Submit"); record->Submit(); break;
            case 1:
                Note("held record Load, Recycle");
                record->Load();
                record->Recycle();
                break;
            default: Note("held record Recycle"); record->Recycle(); break;
        }
    }

    // What a host does while a model's extra file is on its way: a copy of the model in another
    // scene, the model cleared, or the frame drawn while a second host thread polls the loads.
    void ExtraFilesInFlight(SceneModel& s, world::IModel* m) {
        switch (Pick(3)) {
            case 0: {
                SceneModel* other = AnyScene();
                if (!other || other == &s || other->is2D) return;
                Note("CreateModelFromData into another scene, extra files in flight");
                if (world::IModel* copy = other->scene->CreateModelFromData(m, 0)) other->models.insert(copy);
                return;
            }
            case 1:
                // A carrier is left alone: what hangs on it stays hanging once it is cleared, but
                // it no longer lists it, which the carrier check does not model.
                if (!static_cast<world::SpaceObject*>(Obj(m))->Attachments().empty() ||
                    std::any_of(s.carrier.begin(), s.carrier.end(), [m](const auto& b) { return b.second == m; }))
                    return;
                Note("Clear, extra files in flight");
                world::SpaceObjectInterface(Obj(m))->Clear();
                return;
            default: {
                Note("IsLoading polled from a second thread, frame");
                std::atomic<bool> stop{false};
                world::IScene* scene = s.scene;
                std::thread poller([&stop, m, scene] {
                    while (!stop.load()) {
                        (void)m->IsLoading();
                        (void)scene->GetLoadingModelCount();
                        std::this_thread::yield();
                    }
                });
                World::Instance().Update();
                World::Instance().Render();
                stop = true;
                poller.join();
                return;
            }
        }
    }

    // --- the generated vocabulary ------------------------------------------------------------------

    // From the first generated call on, the rest of the run calls the generated vocabulary: its
    // pool starts with every handle the model holds (objects still loading, detached pictures,
    // tracks given up while played) besides what a walk from the world reaches.
    void VocabularyStep() {
        if (!m_vocabulary) {
            // A run that turns before it made a scene starts from a 3D scene with a camera and a
            // map with its ground, as a host starts (a map makes no tracks, lines or primitives;
            // water lies on a map's ground). Most runs start from the host's content: a scene
            // file's objects, trees and sounds, the town's pictures, masks and path grid, a
            // model or figure and an effect of every kind shown in the 3D scene.
            m_gui.Use(&World::Instance());
            std::vector<render::IUpperText*> texts;
            if (World::Instance().GetSceneCount() == 0) {
                static const char* const scenes[] = {nullptr, "scenes/all.scn", "scenes/all_bin.scn",
                                                     "scenes/all_old.scn", "scenes/garden.scn",
                                                     "scenes/yard_10025.scn"};
                static const char* const maps[] = {"town.scn2", "map2d/town.scn2"};
                static const char* const models[] = {nullptr, "models/sample.mom", "models/sample_anim.mom",
                                                     "body.mom", "models/glass_depth.mom"};
                static const char* const effects[] = {nullptr, "fx/others.emf", "fx/particles.emf",
                                                      "fx/sprites.emf", "fx/trails.emf", "fx/options.emf"};
                const char* file = scenes[Pick(6)];
                world::IScene* scene = file ? World::Instance().CreateScene(file, 0, 0, 0) : nullptr;
                if (scene)
                    scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
                else
                    scene = NewSceneWithCamera();
                World::Instance().SetActiveScene(scene);
                world::IScene* map = World::Instance().CreateScene(maps[Pick(2)], 0, 0, 0);
                // A host runs the map's sections after making it, the path grid first: each now
                // and then, so that the generated calls meet the town's grid, pictures and masks.
                static bool (world::IScene::*const sections[])() = {
                    &world::IScene::LoadAStar,     &world::IScene::LoadWaters,        &world::IScene::LoadFxes,
                    &world::IScene::LoadModels,    &world::IScene::LoadPlaneFogs,     &world::IScene::LoadElectricities,
                    &world::IScene::LoadBlazes,    &world::IScene::LoadExtraSection};
                if (map)
                    for (auto section : sections)
                        if (Pick(2)) (void)(map->*section)();
                // Now and then the map is the scene drawn.
                if (map && Pick(4) == 0) World::Instance().SetActiveScene(map);
                world::IModel* shown = nullptr;
                if (const char* model = models[Pick(5)]) {
                    shown = scene->CreateModel(model, 0, 0, nullptr);
                    // A figure starts playing as a host starts it: one animation, a group or a
                    // sequence, and often a second one crossing over it.
                    if (shown && std::strcmp(model, "body.mom") == 0) StartFigure(shown);
                }
                if (const char* effect = effects[Pick(6)]) {
                    world::IFxBase* shownFx = scene->CreateFx(effect, 0, false, nullptr, 0);
                    // Half the time the effect stands at the left edge of the view the new camera
                    // starts with (100 back along z, 60 degrees), turned half round about the up
                    // axis: the offsets of its sprites carry their quads back into view while the
                    // node's own place lies outside it.
                    if (shownFx && Pick(2)) {
                        world::ISpaceObject* at = world::SpaceObjectInterface(shownFx->GetSpaceObject(0));
                        Matrix halfTurn = MatrixIdentity();
                        halfTurn.m[0] = -1.0f;
                        halfTurn.m[10] = -1.0f;
                        at->SetPosition(Vec3(-59.5f, 0.0f, 0.0f));
                        at->SetRotation(halfTurn);
                    }
                }
                StartFxContent(&World::Instance(), scene, map, shown, [this](int n) { return Pick(n); },
                               [&texts](render::IUpperText* text) { texts.push_back(text); });
            }
            // A model of the mesh and skeleton content in the scene drawn (HostContentMesh.h).
            if (auto* shown = dynamic_cast<world::Scene3D*>(World::Instance().GetCurrentScene()))
                ShowMeshContent(shown, [this](int n) { return Pick(n); });
            m_vocabulary = std::make_unique<vocabulary::Vocabulary>(
                &World::Instance(), [this](int n) { return Pick(n); },
                [this](const void* object) { return m_fx.host().renderer.Holds(object); });
            for (SceneModel& s : m_scenes) {
                m_vocabulary->Took(s.scene);
                for (world::IModel* m : s.models) m_vocabulary->Took(m);
                for (world::IFxBase* e : s.effects) m_vocabulary->Took(e);
                for (world::IFxBase* e : s.loadingEffects) m_vocabulary->Took(e);
                for (world::Camera* c : s.cameras) m_vocabulary->Took(world::CameraInterface(c));
                for (world::ITrack* t : s.tracks) m_vocabulary->Took(t);
                for (const auto& [object, track] : s.bound) m_vocabulary->Took(track);
                for (const auto& [p, record] : s.pictures) m_vocabulary->Took(p);
            }
            for (const auto& [owner, next] : m_chains) m_vocabulary->Took(next);
            // Materials and a texture of the host's own renderer, as a host lends its own to
            // models, primitives and a scene's overlay: held for the whole run.
            host::RecordingRenderer& renderer = m_fx.host().renderer;
            renderer.Store()->DefineEffect("host.fx::lent");
            if (render::IEffect* technique = renderer.LoadEffect("host.fx", "lent")) {
                for (render::IMaterial*& material : m_lentMaterials) {
                    material = renderer.CreateMaterial(technique);
                    m_vocabulary->TookHost(vocabulary::Kind::Material, material);
                }
                renderer.ReleaseEffect(technique);
            }
            m_lentTexture = renderer.LoadTexture("d.dds", 0, 0, -3, 0, 0, 0);
            m_vocabulary->TookHost(vocabulary::Kind::Texture, m_lentTexture);
            for (render::IUpperText* text : texts) m_vocabulary->TookHost(vocabulary::Kind::UpperText, text);
            // Half the runs go on with a renderer that skins figures itself: a figure's next
            // animation turns its vertex streams to the skinning format.
            renderer.SetHardwareSkinning(Pick(2) != 0);
            if (Steered())
                m_vocabulary->SteerAway(m_options.reachedElsewhere, [this](int n, int v) { return Take(n, v); });
            for (LoadingMap& map : m_loadingMaps) m_vocabulary->Took(map.scene);
            m_scenes.clear();
            m_loadingMaps.clear();
            m_chains.clear();
        }
        m_operation = "vocabulary";
        // A host draws between its calls: now and then a whole frame or a few, so that what
        // lives over frames (trails, particles, blends of animations, sorted glass) runs on. Rarely
        // enough that the frames are not most of an input's time.
        // Now and then play time passes over these frames, as it does for a host: fades, clips,
        // tracks and particles move on (the hand-written steps keep it standing). Not always:
        // every frame of moving time skins each figure shown again.
        const bool wanted = Steered() && m_vocabulary->WantsFrames();
        if ((wanted ? Take(20, 0) : Pick(20)) == 0) {
            const int frames = 1 + (wanted ? Take(3, 2) : Pick(3));
            const bool playing = (wanted ? Take(4, 0) : Pick(4)) == 0;
            IFrameTimeControl* time = m_fx.host().client.FrameTimeControl();
            if (time && playing) time->SetSpeed(1.0f);
            WorldFrames(frames);
            if (time && playing) time->SetSpeed(0.0f);
            m_vocabulary->AfterFrames();
            for (const std::string& early : m_vocabulary->Early()) Fail(early);
            if (const char* reached = m_vocabulary->TakeTwinReached()) Note(reached);
        }
        const bool called = m_vocabulary->Step();
        // A handle the module let go sooner than the headers say fails the run, naming the call.
        for (const std::string& early : m_vocabulary->Early()) Fail(early);
        if (!called) return Note("vocabulary (nothing to call)");
        // A slot counts as reached when every handle it took was a live one.
        Note(m_vocabulary->Reached() ? m_vocabulary->Current() : "vocabulary (a handle argument null)");
        // A scene a generated call activated or ended is the world's business from now on.
        m_active = World::Instance().GetCurrentScene();
    }

    // The figure's first plays (HostContent.h names its animations, groups and sequences).
    void StartFigure(world::IModel* figure) {
        static const char* const names[] = {"walk", "wave"};
        static const char* const groups[] = {"walk_wave", "wave_over", "synced"};
        static const char* const sequences[] = {"greet", "twice", "groups"};
        switch (Pick(4)) {
            case 0: (void)figure->PlayAnimationByName(names[Pick(2)], 0.0f, Pick(3)); break;
            case 1: (void)figure->PlayAnimationGroup(groups[Pick(3)], 0.1f); break;
            case 2: (void)figure->PlayAnimationSequence(sequences[Pick(3)]); break;
            default: (void)figure->PlaySplitAnimation(true, Pick(2), 0.0f, Pick(3), 1.0f); break;
        }
        if (Pick(2) == 0) return;
        // The second crosses over the first: each kind of transition the module knows.
        static const int transitions[] = {0, 1, 2, 4, 16};
        (void)figure->PlaySkeletalAnimation(Pick(2), 0.2f, transitions[Pick(5)], 0.0f, Pick(3), 1.0f);
    }

    // --- 2D maps loading on the loader -----------------------------------------------------------

    // A map scene whose load was queued; the host moves its view meanwhile. It joins the scenes
    // of the model once its load has ended.
    struct LoadingMap {
        world::IScene* scene = nullptr;
        float view[2] = {0.0f, 0.0f};
        // A 3D scene file with a shrub batch (HostSequenceOptions::shrubScenes).
        bool threeD = false;
    };

    void MoveView(LoadingMap& map) {
        const int x = Pick(3000);
        const int y = Pick(2000);
        map.view[0] = float(x);
        map.view[1] = float(y);
        map.scene->UpdateView(map.view[0], map.view[1]);
    }

    void MapLoadStep() {
        World& world = World::Instance();
        if (!m_loadingMaps.empty() && Chance(20)) {
            Note("DestroyLoadingMap");
            const std::size_t i = std::size_t(Pick(int(m_loadingMaps.size())));
            world.DestroyScene(m_loadingMaps[i].scene);
            m_loadingMaps.erase(m_loadingMaps.begin() + long(i));
            return;
        }
        const bool room = m_scenes.size() + m_loadingMaps.size() < 5;
        if (room && (m_loadingMaps.empty() || Chance(50))) {
            LoadingMap map;
            map.threeD = m_options.shrubScenes && Chance(50);
            Note(map.threeD ? "CreateScene 3D async, shrubs" : "CreateScene 2D async");
            map.scene = world.CreateScene(map.threeD ? "shrubs.scn" : "town.scn2", 1, 0, 0);
            if (!map.scene) return Fail("no map scene made");
            m_loadingMaps.push_back(map);
        } else if (m_loadingMaps.empty()) {
            Note("CreateScene 2D async (no room)");
            return;
        } else {
            Note("MoveView while loading");
        }
        // The view moves while the loader's threads may be reading the map.
        LoadingMap& map = m_loadingMaps[std::size_t(Pick(int(m_loadingMaps.size())))];
        if (!map.threeD)
            for (int i = 0; i < 16; ++i) MoveView(map);
    }

    // Maps whose loads have ended join the model: the view the host left is the one shown, and
    // the camera the load made is the scene's.
    void PromoteLoadedMaps() {
        for (std::size_t i = 0; i < m_loadingMaps.size();) {
            LoadingMap map = m_loadingMaps[i];
            const std::uint32_t progress = map.scene->GetProgress();
            if (progress != 0 && progress != 0xFFFFFFFFu) {
                ++i;
                continue;
            }
            m_loadingMaps.erase(m_loadingMaps.begin() + long(i));
            m_operation = "map load ended";
            if (progress != 0) Fail("a map load failed");
            if (map.threeD) {
                // Drawn with its shrubs once active, while other such files load.
                SceneModel made;
                made.scene = map.scene;
                m_scenes.push_back(made);
                continue;
            }
            float at[2] = {};
            map.scene->GetViewPosition(&at[0], &at[1]);
            if (at[0] != map.view[0] || at[1] != map.view[1]) Fail("the view moved during the load was lost");
            // Applied: moving to the same place again changes nothing.
            const float origin[2] = {0.0f, 0.0f};
            float shown[2] = {}, again[2] = {};
            map.scene->ApplyViewMatrix(origin, shown);
            map.scene->UpdateView(map.view[0], map.view[1]);
            map.scene->ApplyViewMatrix(origin, again);
            if (shown[0] != again[0] || shown[1] != again[1]) Fail("the view set during the load was not applied");
            SceneModel made;
            made.is2D = true;
            made.scene = map.scene;
            if (world::Camera* own = map.scene->GetActiveCamera()) made.cameras.insert(own);
            m_scenes.push_back(made);
        }
    }

    // With worker threads the model counts are read once the loader is idle: a load moving a
    // model from the loading list to the scene's list is seen whole.
    void Settle() {
        if (m_options.loaderThreads > 0) m_fx.host().loader->WaitIdle();
    }

    static int CountPictures(world::IPicture* p) {
        int n = 0;
        for (int i = 0; i < p->GetChildCount(); ++i) n += 1 + CountPictures(p->GetChild(i));
        return n;
    }

    void Check() {
        World& world = World::Instance();
        if (world.GetSceneCount() != int(m_scenes.size() + m_loadingMaps.size()))
            Fail("scene count " + std::to_string(world.GetSceneCount()));
        if (world.GetCurrentScene() != m_active) Fail("another scene is active");
        for (SceneModel& s : m_scenes) {
            // Asked first: the ask joins what has landed, natural children included.
            s.scene->GetLoadingModelCount();
            std::vector<world::IModel*> loaded;
            s.scene->GetAllModels(loaded);
            std::set<world::IModel*> present;
            int natural = 0;
            for (world::IModel* m : loaded) {
                if (Natural(Obj(m)))
                    ++natural;
                else
                    present.insert(m);
            }
            for (int i = 0; i < s.scene->GetLoadingModelCount(); ++i) present.insert(s.scene->GetLoadingModel(unsigned(i)));
            if (present != s.models)
                Fail("models: " + std::to_string(present.size()) + " present, " + std::to_string(s.models.size()) +
                     " expected");
            // A model still loading is listed already: the loading list names some of the listed.
            if (s.scene->GetModelCount() != int(s.models.size()) + natural)
                Fail("a model is counted twice or not at all: " + std::to_string(s.scene->GetModelCount()) +
                     " listed, " + std::to_string(s.models.size()) + " held, " + std::to_string(natural) +
                     " natural");
            for (world::IModel* m : loaded)
                if (!Natural(Obj(m))) CheckCarrier(s, m);
            std::vector<world::IFxBase*> listed;
            s.scene->GetAllFx(listed);
            listed.erase(std::remove_if(listed.begin(), listed.end(), [](world::IFxBase* e) { return Natural(Obj(e)); }),
                         listed.end());
            // An effect made asynchronously joins the scene when its load has run; so does the
            // effect the load of a model made from an effect path brings.
            for (world::IFxBase* e : listed) {
                if (s.loadingEffects.erase(e)) s.effects.insert(e);
                if (!s.effects.count(e) && s.effectPathModels > 0 &&
                    static_cast<world::FxBase*>(e)->GetSourcePath().find("bagua") != std::string::npos) {
                    --s.effectPathModels;
                    s.effects.insert(e);
                }
            }
            if (std::set<world::IFxBase*>(listed.begin(), listed.end()) != s.effects || listed.size() != s.effects.size())
                Fail("effects: " + std::to_string(listed.size()) + " listed, " + std::to_string(s.effects.size()) +
                     " expected");
            for (world::IFxBase* e : listed) e->GetChildCount();
            if (s.scene->GetTrackCount() != int(s.tracks.size())) Fail("track count");
            for (int i = 0; i < s.scene->GetTrackCount(); ++i)
                if (std::find(s.tracks.begin(), s.tracks.end(), s.scene->GetTrack(unsigned(i))) == s.tracks.end() ||
                    s.scene->GetTrack(unsigned(i))->GetLength() < 0.0f)
                    Fail("a track the scene lists is not one of its own");
            for (const auto& [object, track] : s.bound)
                if (object->GetTrack() != track) Fail("an object lost the track it plays");
            for (const auto& [object, track] : s.bound)
                if (track->GetLength() < 0.0f) Fail("a played track reads wrong");
            world::Camera* active = s.scene->GetActiveCamera();
            if (active && !s.cameras.count(active)) Fail("the active camera is not one of the scene's");
            for (const auto& [child, parent] : s.parent)
                if (Obj(child)->GetParent() != static_cast<world::ISpaceObject*>(Obj(parent))) Fail("a model left its parent");
            for (const auto& [effect, parent] : s.effectParent)
                if (Obj(effect)->GetParent() != static_cast<world::ISpaceObject*>(Obj(parent)))
                    Fail("an effect left its model");
            if (!s.is2D) continue;
            world::IPicture* layer = s.scene->GetRootPicture();
            if (!layer) {
                if (!s.pictures.empty()) Fail("pictures without a layer");
                continue;
            }
            if (CountPictures(layer) != int(s.pictures.size()))
                Fail("pictures: " + std::to_string(CountPictures(layer)) + " present, " +
                     std::to_string(s.pictures.size()) + " expected");
            for (const auto& [p, record] : s.pictures) {
                if (p->GetParent() != (record.parent ? record.parent : layer)) Fail("a picture left its parent");
                // Another scene's object its loader has yet to place is shown once it is placed.
                const bool awaited = record.otherScenes && record.object && !Placed(record.object);
                if (p->GetAttachedSpaceObject() != (awaited ? nullptr : record.object))
                    Fail("a picture shows another object");
                if (world::Picture3D* p3 = As3D(p))
                    if (p3->GetAttachTarget() && !s.cameras.count(p3->GetAttachTarget()))
                        Fail("a picture follows a camera that is not the scene's");
            }
        }
        // Chains of host tracks hold the socket tracks behind them, carriers gone or not.
        PruneChains();
        for (const auto& [owner, next] : m_chains)
            if (owner->GetNext(false) != next) Fail("a host track lost the socket track chained behind it");
        // Names of other scenes' objects count the live ones only.
        for (SceneModel& s : m_scenes) {
            // One its loader has yet to place stands under the name once it is placed.
            const auto placed = std::count_if(s.across.begin(), s.across.end(), Placed);
            if (s.scene->CountNamedObjects("across") != int(placed))
                Fail("named across: " + std::to_string(s.scene->CountNamedObjects("across")) + ", " +
                     std::to_string(placed) + " expected");
            std::vector<world::IModel*> named(s.across.size() + 1);
            const int models = s.scene->GetNamedModels(named.data(), "across");
            for (int i = 0; i < models; ++i)
                if (!s.across.count(Obj(named[std::size_t(i)]))) Fail("a name stands for an object gone");
        }
    }

    // First: it outlives every scene of the run.
    OwnDrive m_drive;
    const HostSequenceOptions& m_options;
    HostSequenceResult& m_result;
    std::mt19937 m_rng;
    ByteChoices m_bytes;
    // Declared before the host: it outlives every scene that cancels records on it.
    PumpingLoader m_pump;
    // The host's interface library (from the generated calls on): outlives the world.
    HostGui m_gui;
    WorldFixture m_fx;
    std::vector<SceneModel> m_scenes;
    world::IScene* m_active = nullptr;
    FrameTick m_tick;
    std::vector<LoadingMap> m_loadingMaps;
    const char* m_operation = "";
    // Objects made asynchronously in this step: the step itself lets them go.
    std::set<world::ISpaceObject*> m_fresh;
    // Extra mesh files asked for each model (a few at most, so a long run stays fast).
    std::map<world::IModel*, int> m_extraMeshes;
    // Host tracks with a socket track chained behind them (owner -> next).
    std::map<world::ITrack*, world::ITrack*> m_chains;
    // The model MoveModel is moving: other scenes keep showing and naming it.
    world::ISpaceObject* m_moving = nullptr;
    // The generated vocabulary, once the run has turned to it.
    std::unique_ptr<vocabulary::Vocabulary> m_vocabulary;
    // Load records the host holds (HandOnRecords); those left go back unrun at the end.
    std::vector<AsyncData*> m_records;
    // The host's renderer objects the generated calls lend the module (VocabularyStep).
    render::IMaterial* m_lentMaterials[2] = {};  // guard: owned (released after every scene)
    render::ITexture* m_lentTexture = nullptr;  // guard: owned (released after every scene)
};

}  // namespace

void RecordNothing(host::ReferenceHost& h) {
    h.log.SetRecordLimit(0);
    h.renderer.SetRecordLimit(0);
    h.device.SetRecordLimit(0);
    h.renderer.SetKeepReleased(false);
    h.client.SetRecordLimit(0);
    h.audio.SetRecording(false);
    h.device.Direct3D().SetRecording(false);
    h.device.Direct3D().SetDrawing(false);
    // A small screen: the device's buffers, made anew with each host, cost little.
    h.device.Direct3D().SetBackBufferSize(64, 48);
}

void AddHostObjectFiles(host::MemoryFileSystem& files) { AddShared(files, HostObjectFiles()); }

void UseModuleScenes() {
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D, [] { return new world::Scene3D; });
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene2D,
                                                [] { return static_cast<world::SceneBase*>(new world::Scene2D); });
}

void UseHostObjects(WorldFixture& fx) {
    AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
    UseModuleScenes();
}

world::IScene* NewSceneWithCamera() {
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    return scene;
}

void WorldFrames(int n) {
    for (int i = 0; i < n; ++i) {
        World::Instance().Update();
        World::Instance().Render();
    }
}

HostSequenceResult RunHostSequence(const HostSequenceOptions& options) {
    if (options.differential) return RunHostDifferential(options);
    HostSequenceResult result;
    {
        Sequence sequence(options, result);
        sequence.Run();
    }
    return result;
}

}  // namespace quor::test
