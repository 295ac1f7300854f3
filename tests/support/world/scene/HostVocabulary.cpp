#include "tests/support/world/scene/HostVocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/host/AsyncData.h"
#include "platform/host/IDecal.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostContent.h"
#include "world/core/track/TrackBase.h"
#include "world/core/track/TrackRegistry.h"
#include "world/core/WorldSettings.h"
#include "platform/host/IUpperText.h"
#include "world/fx/FxBase.h"
#include "world/fx/PolyTubeFx.h"
#include "world/fx/SpriteFx.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/DecalMgr.h"
#include "world/scene/Scene3D.h"
#include "world/skeleton/MeshSkeletal.h"
#include "world/scene/Scene2D.h"
#include "world/scene/ScreenMgr.h"
#include "world/scene/WaterBlock.h"

namespace quor::test::vocabulary {
namespace {

bool HostOwned(Kind kind) {
    return kind == Kind::PlaneFog || kind == Kind::Blaze || kind == Kind::Electricity || kind == Kind::Area;
}

// The host's object behind a visible node: plain answers, a bound of a unit box.
class StubExtHost final : public world::IExtVisibleHost {
public:
    void SetInRenderList(std::uint8_t) override {}
    world::VisibleObject* GetObject() override { return nullptr; }
    void SetVisible(bool, bool) override {}
    bool IsVisible() override { return true; }
    int GetPartCount() override { return 1; }
    void SetPartParam(int, int) override {}
    bool IsVisibleThunk(int) override { return true; }
    std::uint8_t GetFlag758() override { return 0; }
    bool IsCullingEnabled() override { return false; }
    Vec3 GetBoundCenter(int) override { return {}; }
    float GetBoundRadius(int) override { return 1.0f; }
    Vec3 GetBoundExtents(int) override { return {1.0f, 1.0f, 1.0f}; }
    Vec3 GetPartCenter(int, int) override { return {}; }
    float GetPartRadius(int, int) override { return 1.0f; }
    Vec3 GetPartExtents(int, int) override { return {1.0f, 1.0f, 1.0f}; }
    void GetWorldBound(Vec3*, float*, Vec3*, int) override {}
    void GetPartWorldBound(int, Vec3*, float*, Vec3*, int) override {}
    void GetBoundCorners(Vec3*, int, int) override {}
    void SetUserInt(int) override {}
    int GetUserInt() override { return 0; }
    void SetShortName(const char*) override {}
    const char* GetShortName() override { return ""; }
    void AddString(const char*) override {}
    void SetString(int, const char*) override {}
    const char* GetString(int) override { return nullptr; }
    void SetStringCount(int) override {}
    int GetStringCount() override { return 0; }
    int GetUserInt2() override { return 0; }
    void SetUserInt2(int) override {}
    void DrawParts(int) override {}
    void Prepare() override {}
    bool GetSubtreeBox(Vec3&, Vec3&, world::ISpaceObject*) override { return false; }
    int GetDrawPass() override { return 0; }
    int GetPartDrawPass(int) override { return 0; }
    void OnTransformChanged() override {}
    const Bounds* GetBound() override { return &m_bound; }
    const Bounds* GetPartBound(int) override { return &m_bound; }
    const Bounds* GetPartBoundInParent(int) override { return &m_bound; }
    const Bounds* GetPartBoundInWorld(int) override { return &m_bound; }
    bool PreDraw() override { return true; }
    void DrawPart(int) override {}
    bool IsCulled(int, int) override { return false; }
    bool GetPartCulled(int, int) override { return false; }
    void OnDetach() override {}

private:
    Bounds m_bound{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1.7f};
};

}  // namespace

// What the vocabulary lends the module for as long as it lives.
struct Vocabulary::Own {
    FrameTick tick;
    StubExtHost hosts[2];
    world::TrackTemplate line;
    world::TrackRotateTemplate rotate;
    world::TrackSampledTemplate sampled;
    float times[3] = {0.0f, 40.0f, 80.0f};
    float positions[9] = {0, 0, 0, 1, 0, 0, 2, 1, 0};
    float rotations[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    float scales[9] = {1, 1, 1, 2, 2, 2, 1, 1, 1};
    render::DecalDescription decal{"d.dds", {0.0f, 0.0f, 0.0f}, 1.0f};
    void* sound = nullptr;
};

Vocabulary::Vocabulary(world::IWorld* world, std::function<int(int)> pick, std::function<bool(const void*)> hostHolds)
    : m_world(world), m_pick(std::move(pick)), m_hostHolds(std::move(hostHolds)), m_own(new Own) {
    m_own->line.end = {4.0f, 0.0f, 0.0f};
    m_own->line.timeLength = 80.0f;
    m_own->rotate.endAngle = 90.0f;
    m_own->rotate.timeLength = 80.0f;
    m_own->sampled.keyTimes = m_own->times;
    m_own->sampled.positions = m_own->positions;
    m_own->sampled.rotations = m_own->rotations;
    m_own->sampled.scales = m_own->scales;
    m_own->sampled.keyCount = 3;
    m_own->sampled.hasPositionKeys = 1;
    m_own->sampled.hasRotationKeys = 1;
    m_own->sampled.hasScaleKeys = 1;
    for (const Face& face : Faces()) {
        std::vector<int> slots;
        for (int i = 0; i < face.slots; ++i)
            if (face.slotNames[i]) slots.push_back(i);
        m_unreached.push_back(std::move(slots));
    }
    Refresh();
}

Vocabulary::~Vocabulary() {
    End();
    delete m_own;
    // QUOR_VOCABULARY_REACHED=FILE: the slots this run reached, appended one a line.
    if (const char* path = std::getenv("QUOR_VOCABULARY_REACHED"); path && *path && !m_reached.empty()) {
        if (std::FILE* f = std::fopen(path, "a")) {
            for (const std::string& slot : m_reached) std::fprintf(f, "%s\n", slot.c_str());
            std::fclose(f);
        }
    }
}

void Vocabulary::End() {
    // Records still held go back unrun, before the objects they name.
    for (const HeldRecord& held : m_records) held.record->Recycle();
    m_records.clear();
    for (auto& [object, kind] : m_owned) {
        switch (kind) {
            case Kind::PlaneFog: delete static_cast<world::IPlaneFog*>(object); break;
            case Kind::Blaze: delete static_cast<world::IBlaze*>(object); break;
            case Kind::Electricity: delete static_cast<world::IElectricity*>(object); break;
            case Kind::Area: delete static_cast<IAreaData*>(object); break;
            default: break;
        }
    }
    m_owned.clear();
    m_kept.clear();
    m_textNames.clear();
    // The twin goes with its scene; a twin name text goes now.
    if (m_hasPair && m_pair.kind == TwinKind::kNameText && PairLives())
        (void)m_world->DestroyNameText(static_cast<render::IUpperText*>(m_pair.twin));
    m_hasPair = false;
    m_twinHandles.clear();
    m_keptOrder.clear();
    m_keptJoined.clear();
    for (auto& pool : m_pool) pool.clear();
    for (auto& rank : m_poolRank) rank.clear();
}

float Vocabulary::Float() {
    // A few a host should never pass and the module must still survive: huge, infinite, NaN.
    static const float specials[] = {0.0f,  1.0f,   -1.0f, 0.5f,  2.0f, 10.0f, 100.0f, -100.0f, 1000.0f, 45.0f,
                                     1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
    ByType(4);
    const int k = Below(20);
    return k < 14 ? specials[k] : float(Below(2001) - 1000) / 10.0f;
}

const char* Vocabulary::Name() {
    // The test files' names, names objects were given, and names of nothing; half the time a
    // name of the host's content (scenes, maps, effects, models, the figure's animations).
    static const char* const names[] = {"hero.mom",  "body.mom",    "box.mom",    "missing.mom", "post.mom",
                                        "crown.mom", "fx/pair.emf", "tracked.mox", "char/figure.ani",
                                        "town.scn2", "shrubs.scn",  "across",     "ride",        "",
                                        "Bushes",    "d.dds",       "mats.mtg"};
    const std::vector<const char*>& content = HostContentNames();
    if (Flag()) return content[std::size_t(Below(int(content.size())))];
    return names[Below(17)];
}

void Vocabulary::Read(const char* text) {
    if (text) (void)std::strlen(text);
}

int Vocabulary::TrackKind() {
    static const int kinds[] = {1, 2, 3, 8, 9, 16, 256};
    const int k = Below(8);
    return k < 7 ? kinds[k] : Number<int>();
}

const void* Vocabulary::TrackTemplate(int kind) {
    if (Below(8) == 0) return nullptr;
    switch (kind) {
        case 1: case 3: case 8: return &m_own->line;
        case 2: case 9: {
            // Turns over the whole range a template allows: either way, none, several turns, a
            // zero length, a radius of any sign, about any axis.
            static const float angles[] = {0.0f, 90.0f, -90.0f, 30.0f, -270.0f, 360.0f, -360.0f, 720.0f, 45.0f, -45.0f};
            static const float lengths[] = {80.0f, 1000.0f, 0.0f, 25.0f};
            static const float radii[] = {0.0f, 1.0f, -2.0f, 50.0f};
            static const Vec3 axes[] = {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f}};
            world::TrackRotateTemplate& t = m_own->rotate;
            t.startAngle = angles[Below(10)];
            t.endAngle = angles[Below(10)];
            t.timeLength = lengths[Below(4)];
            t.radius = radii[Below(4)];
            t.axis = axes[Below(4)];
            // At a constant speed, as files make them (a still track turns no way at all).
            t.cycleType = 1;
            m_probeKind = kind;
            return &t;
        }
        case 256: return &m_own->sampled;
        default: return nullptr;
    }
}

const void* Vocabulary::DecalDescription() { return Below(8) == 0 ? nullptr : &m_own->decal; }

render::ITickObject* Vocabulary::Tick() { return &m_own->tick; }

void* Vocabulary::SoundSlot() { return &m_own->sound; }

void Vocabulary::Request(AsyncData* record) {
    if (!record) return;
    // A load a twin's call hands back goes back unrun: the pair ends (its loads cannot land
    // alike).
    if (m_replaying) {
        record->Recycle();
        m_twinLoad = true;
        return;
    }
    m_records.push_back({record, m_handed});
}

void Vocabulary::SteerAway(const std::set<std::string>* reached, std::function<int(int, int)> take) {
    m_elsewhere = reached;
    m_take = std::move(take);
    m_slotElsewhere.clear();
    for (const Face& face : Faces()) {
        std::vector<char>& slots = m_slotElsewhere.emplace_back(std::size_t(face.slots), char(0));
        for (int i = 0; reached && i < face.slots; ++i)
            slots[std::size_t(i)] = face.slotNames[i] && reached->count(face.slotNames[i]) ? 1 : 0;
    }
}

bool Vocabulary::RecordStep() {
    const std::size_t i = std::size_t(Below(int(m_records.size())));
    const HeldRecord held = m_records[i];
    const int action = Below(4);
    static const char* const names[] = {"AsyncData::Submit", "AsyncData::Load", "AsyncData::Recycle",
                                        "AsyncData::IsPending"};
    if (!Calling(names[action])) return true;
    switch (action) {
        case 0:
            m_records.erase(m_records.begin() + std::ptrdiff_t(i));
            held.record->Submit();
            break;
        case 1:
            // A host that is its own loader: it loads the record on its own thread, then gives it back.
            m_records.erase(m_records.begin() + std::ptrdiff_t(i));
            held.record->Load();
            held.record->Recycle();
            break;
        case 2:
            m_records.erase(m_records.begin() + std::ptrdiff_t(i));
            held.record->Recycle();
            break;
        default:
            (void)held.record->IsPending();
            break;
    }
    return true;
}

bool Vocabulary::Calling(const char* slot) {
    static const std::string skip = [] {
        const char* list = std::getenv("QUOR_VOCABULARY_SKIP");
        std::string all;
        if (list) (all += ',') += list;
        return all += ',';
    }();
    if (skip.size() > 1) {
        std::string name(1, ',');
        (name += slot) += ',';
        if (skip.find(name) != std::string::npos) return false;
    }
    // QUOR_VOCABULARY_TRACE=1 prints each generated call as it starts (to replay an input).
    static const bool trace = std::getenv("QUOR_VOCABULARY_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "vocabulary: %s\n", slot);
    m_current = slot;
    m_probeKind = 0;
    m_handed = 0;
    m_handed_all = true;
    ++m_counts[slot];
    return true;
}

void* Vocabulary::AnyHandle(Kind kind) {
    std::vector<void*>& pool = m_pool[int(kind)];
    // Now and then no handle at all.
    if (pool.empty() || Below(32) == 0) return nullptr;
    void* handle = pool[std::size_t(Below(int(pool.size())))];
    static const bool trace = std::getenv("QUOR_VOCABULARY_TRACE") != nullptr;
    if (trace) Describe("argument", kind, handle);
    // A figure's call handed another object (a track to play, a child to take) would hand the
    // twin the same one, taking it from the figure: such a call ends the pair.
    if (m_recording && !m_pair.TwinOf(handle) && kind != Kind::World && kind != Kind::ExtHost && kind != Kind::Texture && kind != Kind::Material &&
        kind != Kind::MaterialGroup && kind != Kind::Effect)
        m_handedOther = true;
    // Another object's call handed the figure (a picture of it, a track bound to it, a child
    // taken) acts on the figure alone through a path the twin's calls never take: the pair ends
    // before it is compared again.
    if (!m_recording && !m_replaying && m_hasPair && m_pair.TwinOf(handle)) m_pair.ending = true;
    // The twin's call is handed the twin where the figure's was handed the figure.
    if (m_replaying)
        if (void* twin = m_pair.TwinOf(handle)) return twin;
    return handle;
}

void Vocabulary::Describe(const char* what, Kind kind, void* handle) {
    std::fprintf(stderr, "  %s: kind %d at %p", what, int(kind), handle);
    if (kind == Kind::Space) {
        auto* o = static_cast<world::ISpaceObject*>(handle);
        std::fprintf(stderr, " (model %d, effect %d, parent %p, scene %p)", m_world->AsModel(o) != nullptr,
                     m_world->AsFxBase(o) != nullptr, static_cast<void*>(o->GetParent()), static_cast<void*>(o->GetScene()));
    }
    std::fprintf(stderr, "\n");
}

Vocabulary::KeptHandle* Vocabulary::Join(Kind kind, void* handle) {
    if (!handle || m_twinHandles.count(handle) || m_letGo.count(handle)) return nullptr;
    const auto key = std::make_pair(int(kind), handle);
    auto it = m_kept.find(key);
    if (it == m_kept.end()) {
        // Held from now on, while the module holds it.
        const std::uint32_t id = IdOf(kind, handle);
        const long order = m_joined++;
        const std::pair<long, long> rank{id ? 0 : 1, id ? long(id) : order};
        it = m_kept.emplace(key, KeptHandle{id, order, rank, m_generation - 1}).first;
        m_keptJoined.push_back({rank, key});
    } else if (it->second.pooled == m_generation) {
        return nullptr;
    }
    it->second.pooled = m_generation;
    m_pool[int(kind)].push_back(handle);
    m_poolRank[int(kind)].push_back(it->second.rank);
    return &it->second;
}

std::uint32_t Vocabulary::IdOf(Kind kind, void* handle) {
    if (!handle) return 0;
    switch (kind) {
        case Kind::Model: return static_cast<world::IModel*>(handle)->GetId();
        case Kind::Fx: return SpaceObjectInterface(static_cast<world::IFxBase*>(handle)->GetSpaceObject(0))->GetId();
        case Kind::Space: return static_cast<world::ISpaceObject*>(handle)->GetId();
        case Kind::Visible: {
            world::VisibleObject* object = static_cast<world::IVisibleObject*>(handle)->GetObject();
            return object ? IdOf(Kind::Space, SpaceObjectInterface(object)) : 0;
        }
        // Faces with a placed object of their own live as long as it does.
        case Kind::Camera: return IdOf(Kind::Space, static_cast<world::ICamera*>(handle)->GetSpaceObject());
        case Kind::Light: return IdOf(Kind::Space, static_cast<world::ILight*>(handle)->GetSpaceObject());
        case Kind::Prim: return IdOf(Kind::Space, static_cast<world::IPrimObject*>(handle)->GetSpaceObject());
        case Kind::Lines:
            return IdOf(Kind::Space, SpaceObjectInterface(static_cast<world::ISpaceLines*>(handle)->GetSpaceObject()));
        case Kind::Speaker:
            return IdOf(Kind::Space, SpaceObjectInterface(static_cast<world::ISpeaker*>(handle)->GetObject()));
        case Kind::Sky: {
            world::IVisibleObject* visible = static_cast<world::ISkyObject*>(handle)->GetVisibleObject();
            return visible ? IdOf(Kind::Space, SpaceObjectInterface(visible->GetObject())) : 0;
        }
        default: return 0;
    }
}

void Vocabulary::Keep(Kind kind, void* handle) {
    // What a twin's call hands out is the twin's.
    if (m_replaying) return;
    if (kind == Kind::Track && m_probeKind) ProbeTrack(static_cast<world::ITrack*>(handle));
    if (HostOwned(kind)) m_owned.emplace(handle, kind);
    m_handed = IdOf(kind, handle);
    switch (kind) {
        case Kind::Model: AddModel(static_cast<world::IModel*>(handle)); break;
        case Kind::Fx: AddFx(static_cast<world::IFxBase*>(handle)); break;
        case Kind::Space: AddSpace(static_cast<world::ISpaceObject*>(handle)); break;
        case Kind::Track: AddTrack(static_cast<world::ITrack*>(handle)); break;
        case Kind::Picture: AddPicture(static_cast<world::IPicture*>(handle)); break;
        case Kind::Visible: AddVisible(static_cast<world::IVisibleObject*>(handle)); break;
        case Kind::Camera: AddCamera(static_cast<world::ICamera*>(handle)); break;
        default: Add(kind, handle); break;
    }
}

void Vocabulary::TookHost(Kind kind, void* object) {
    if (!object || m_replaying) return;
    if (kind == Kind::UpperText && !m_textNames.count(object))
        if (const char* name = static_cast<render::IUpperText*>(object)->GetName()) m_textNames[object] = name;
    Add(kind, object);
}

bool Lifetime::EndsAt(const char* call) const {
    if (borrowed) return true;
    for (const char* const* slot = slots; *slot; ++slot)
        if (std::strcmp(*slot, call) == 0) return true;
    return false;
}

namespace {
const char* KindName(Kind kind) {
    static const char* const names[] = {
        "IWorld", "IScene", "IModel", "IFxBase", "ISpaceObject", "IVisibleObject", "IPicture", "ITrack", "ICamera",
        "ILight", "ILodGroup", "IPrimObject", "ISpaceLines", "IBSPTree", "IAreaData", "IPlaneFog", "IWaterBlock",
        "ISpeaker", "ISkyObject", "IBlaze", "IElectricity", "IAreaReverb", "IExtVisibleHost", "render::ITexture",
        "render::IMaterial", "render::IMaterialGroup", "render::IUpperText", "render::IEffect", "decal"};
    static_assert(sizeof(names) / sizeof(names[0]) == std::size_t(Kind::Count));
    return names[int(kind)];
}
}  // namespace

void Vocabulary::LetGo(const void* handle) {
    if (!handle) return;
    for (int k = 0; k < int(Kind::Count); ++k) {
        const auto it = m_kept.find({k, const_cast<void*>(handle)});
        if (it == m_kept.end() || it->second.pooled != m_generation) continue;
        auto& pool = m_pool[k];
        const auto at = std::find(pool.begin(), pool.end(), handle);
        m_poolRank[k].erase(m_poolRank[k].begin() + (at - pool.begin()));
        pool.erase(at);
        m_letGo[const_cast<void*>(handle)] = {Kind(k), it->second.id};
        m_kept.erase(it);
        m_textNames.erase(handle);
    }
}

void Vocabulary::Deleting(const void* object) {
    LetGo(object);
    m_owned.erase(const_cast<void*>(object));
}

void Vocabulary::AddModel(world::IModel* m) {
    if (!Add(Kind::Model, m)) return;
    AddSpace(SpaceObjectInterface(m->GetSpaceObject(0)));
    AddVisible(m->GetVisibleObject());
    for (int i = 0; i < m->GetAttachedCount(); ++i) AddSpace(m->GetAttachedObject(i));
    for (int i = 0; i < m->GetSocketCount(); ++i)
        if (world::TrackSampled* t = m->GetSocket(i, nullptr)) AddTrack(TrackSampledInterface(t));
}

void Vocabulary::AddFx(world::IFxBase* e) {
    if (!Add(Kind::Fx, e)) return;
    AddSpace(SpaceObjectInterface(e->GetSpaceObject(0)));
    AddVisible(e->GetVisibleObject());
    for (int i = 0; i < e->GetChildCount(); ++i) AddFx(e->GetChild(i));
}

void Vocabulary::AddSpace(world::ISpaceObject* o) {
    KeptHandle* held = Join(Kind::Space, o);
    if (!held) return;
    if (!held->cast) {
        held->model = m_world->AsModel(o);
        held->effect = m_world->AsFxBase(o);
        held->visible = m_world->AsVisibleObject(o);
        held->cast = true;
    }
    // Copied: what joins below may grow the table (its records stay where they are).
    world::IFxBase* const effect = held->effect;
    world::IVisibleObject* const visible = held->visible;
    if (held->model) AddModel(held->model);
    if (effect) AddFx(effect);
    if (visible) AddVisible(visible);
    AddTrack(o->GetTrack());
    for (int i = 0; i < o->GetChildCount(); ++i) AddSpace(o->GetChild(i));
}

void Vocabulary::AddVisible(world::IVisibleObject* v) {
    if (!Add(Kind::Visible, v)) return;
    if (world::VisibleObject* object = v->GetObject()) AddSpace(SpaceObjectInterface(object));
}

void Vocabulary::AddTrack(world::ITrack* t) {
    for (int guard = 0; t && guard < 64 && Add(Kind::Track, t); ++guard) t = t->GetNext(false);
}

void Vocabulary::AddPicture(world::IPicture* p) {
    if (!Add(Kind::Picture, p)) return;
    for (int i = 0; i < p->GetChildCount(); ++i) AddPicture(p->GetChild(i));
}

void Vocabulary::AddCamera(world::ICamera* c) {
    if (!Add(Kind::Camera, c)) return;
    AddSpace(c->GetSpaceObject());
}

void Vocabulary::GatherHeld() {
    for (auto& held : m_held) held.clear();
    for (int i = 0; i < m_world->GetSceneCount(); ++i) {
        world::IScene* s = m_world->GetScene(unsigned(i));
        m_held[int(Kind::Scene)].push_back(s);
        for (int j = 0; j < s->GetLodGroupCount(); ++j) m_held[int(Kind::Lod)].push_back(s->GetLodGroup(unsigned(j)));
        m_held[int(Kind::Bsp)].push_back(s->GetBSPTree());
        if (auto* map = dynamic_cast<world::Scene2D*>(s)) {
            for (world::PictureBase* p : map->AllPictures())
                m_held[int(Kind::Picture)].push_back(static_cast<world::IPicture*>(p));
            if (world::ScreenMgr* ground = map->Ground())
                for (world::WaterBlock* w : ground->WaterBlocks())
                    m_held[int(Kind::Water)].push_back(static_cast<world::IWaterBlock*>(w));
        }
    }
    for (auto& held : m_held) std::sort(held.begin(), held.end(), std::less<const void*>());
}

bool Vocabulary::Holds(Kind kind, const void* handle, std::uint32_t id) const {
    switch (kind) {
        case Kind::World: case Kind::ExtHost: return true;
        // The name group keeps its texts by name (what labels find them by).
        case Kind::UpperText: {
            const auto name = m_textNames.find(handle);
            const auto& find = quor::Settings().nameText;
            return name != m_textNames.end() && find && find(name->second.c_str()) == handle;
        }
        // Placed objects and the faces of one: identifiers are never issued twice, and an
        // object's way out takes its own out of the map.
        case Kind::Model: case Kind::Fx: case Kind::Space: case Kind::Visible: case Kind::Camera:
        case Kind::Light: case Kind::Prim: case Kind::Lines: case Kind::Speaker: case Kind::Sky:
            return id != 0 && m_world->IsObjectIdRegistered(id);
        // A track an object owns is found again from its object. (The face is the class's first
        // base: the address is the same, and nothing is read through it.)
        case Kind::Track:
            return world::TrackRegistry::GetInstance().Contains(static_cast<const world::TrackBase*>(handle));
        case Kind::Decal: return world::DecalMgr::MakerOf(handle) != nullptr;
        case Kind::Texture: case Kind::Material: case Kind::MaterialGroup: case Kind::Effect:
            return m_hostHolds && m_hostHolds(handle);
        case Kind::PlaneFog: case Kind::Blaze: case Kind::Electricity: case Kind::Area:
            return m_owned.count(const_cast<void*>(handle)) != 0;
        default:
            return std::binary_search(m_held[int(kind)].begin(), m_held[int(kind)].end(), handle,
                                      std::less<const void*>());
    }
}

void Vocabulary::Refresh() {
    // First what the module still holds, from its own records: nothing is read through a
    // handle whose object may have gone.
    GatherHeld();
    for (auto it = m_letGo.begin(); it != m_letGo.end();)
        it = Holds(it->second.first, it->first, it->second.second) ? std::next(it) : m_letGo.erase(it);
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        const Kind kind = Kind(it->first.first);
        if (Holds(kind, it->first.second, it->second.id)) {
            it->second.seen = true;
            ++it;
            continue;
        }
        // Gone: after one of its ways out, or sooner than the headers say. (A handle the records
        // never showed yet, an object still loading or out of the identifier map, leaves in
        // silence as before; so does all at the first refresh, with no call yet.)
        if (*m_current && it->second.seen && !LifetimeOf(kind).EndsAt(m_current)) {
            std::string ways;
            for (const char* const* slot = LifetimeOf(kind).slots; *slot; ++slot) (ways += ", ") += *slot;
            m_early.push_back(std::string(m_current) + " let go of a " + KindName(kind) +
                              " the host holds (the headers: it lives until " +
                              (ways.empty() ? std::string("shutdown") : ways.substr(2) + " or shutdown") + ")");
        }
        m_textNames.erase(it->first.second);
        it = m_kept.erase(it);
    }
    // A call given both may have changed both effect trees: the twin's nodes as they are now stay
    // out of the pools rebuilt below.
    if (m_hasPair && m_pair.kind == TwinKind::kEffect && PairLives()) MapTrees();
    for (auto& pool : m_pool) pool.clear();
    for (auto& rank : m_poolRank) rank.clear();
    ++m_generation;
    Add(Kind::World, m_world);
    for (auto& host : m_own->hosts) Add(Kind::ExtHost, static_cast<world::IExtVisibleHost*>(&host));
    for (int i = 0; i < m_world->GetSceneCount(); ++i) {
        world::IScene* s = m_world->GetScene(unsigned(i));
        if (!Add(Kind::Scene, s)) continue;
        AddSpace(SpaceObjectInterface(s->GetRootObject()));
        std::vector<world::IModel*> models;
        s->GetAllModels(models);
        for (world::IModel* m : models) AddModel(m);
        for (int j = 0; j < s->GetLoadingModelCount(); ++j) AddModel(s->GetLoadingModel(unsigned(j)));
        std::vector<world::IFxBase*> effects;
        s->GetAllFx(effects);
        for (world::IFxBase* e : effects) AddFx(e);
        for (int j = 0; j < s->GetTrackCount(); ++j) AddTrack(s->GetTrack(unsigned(j)));
        for (int j = 0; j < s->GetLightCount(); ++j) Add(Kind::Light, LightInterface(s->GetLight(unsigned(j))));
        if (world::Light* main = s->GetMainLight()) Add(Kind::Light, LightInterface(main));
        if (world::Camera* camera = s->GetActiveCamera()) AddCamera(CameraInterface(camera));
        for (int j = 0; j < s->GetLodGroupCount(); ++j) Add(Kind::Lod, s->GetLodGroup(unsigned(j)));
        for (int j = 0; j < s->GetPrimObjectCount(); ++j)
            Add(Kind::Prim, PrimObjectInterface(s->GetPrimObject(unsigned(j))));
        for (int j = 0; j < s->GetVisibleNodeCount(); ++j) AddVisible(s->GetVisibleNode(unsigned(j)));
        Add(Kind::Bsp, s->GetBSPTree());
        if (world::IPicture* root = s->GetRootPicture()) AddPicture(root);
        // Every layer of a map, and the map's root itself where a host may be handed it.
        if (auto* map = dynamic_cast<world::Scene2D*>(s); map && map->RootPictureBase())
            AddPicture(static_cast<world::IPicture*>(map->RootPictureBase()));
    }
    // Then every handle still held, and what hangs on it, in the order they joined: a replay of
    // the same calls draws the same handles, wherever the heap put them.
    if (!m_keptJoined.empty()) {
        // Placed objects by identifier (issued in the order the calls made them), the rest as they
        // joined: the handles that joined since are sorted and merged into the order, and the
        // ones that went leave it.
        m_keptMerged.clear();
        for (const auto& entry : m_keptOrder) {
            const auto it = m_kept.find(entry.second);
            if (it != m_kept.end() && it->second.ordered) m_keptMerged.push_back(entry);
        }
        const std::size_t before = m_keptMerged.size();
        for (const auto& entry : m_keptJoined) {
            const auto it = m_kept.find(entry.second);
            if (it == m_kept.end() || it->second.ordered || it->second.rank != entry.first) continue;
            it->second.ordered = true;
            m_keptMerged.push_back(entry);
        }
        m_keptJoined.clear();
        std::sort(m_keptMerged.begin() + std::ptrdiff_t(before), m_keptMerged.end());
        std::inplace_merge(m_keptMerged.begin(), m_keptMerged.begin() + std::ptrdiff_t(before), m_keptMerged.end());
        m_keptOrder.swap(m_keptMerged);
    }
    // Handles that join below are in the next refresh's order.
    for (const auto& [rank, key] : m_keptOrder) {
        const auto& [k, handle] = key;
        if (!m_kept.count(key)) continue;
        switch (Kind(k)) {
            case Kind::Model: AddModel(static_cast<world::IModel*>(handle)); break;
            case Kind::Fx: AddFx(static_cast<world::IFxBase*>(handle)); break;
            case Kind::Space: AddSpace(static_cast<world::ISpaceObject*>(handle)); break;
            case Kind::Picture: AddPicture(static_cast<world::IPicture*>(handle)); break;
            case Kind::Camera: AddCamera(static_cast<world::ICamera*>(handle)); break;
            case Kind::Visible: AddVisible(static_cast<world::IVisibleObject*>(handle)); break;
            case Kind::Track: AddTrack(static_cast<world::ITrack*>(handle)); break;
            default: Add(Kind(k), handle); break;
        }
    }
    // Each pool in the order of its handles' identifiers, then as they joined: the module's own
    // lists may go by address (a scene's objects, an effect's nodes), and a replay of the same
    // calls in another process must draw the same handles.
    for (int k = 0; k < int(Kind::Count); ++k) {
        std::vector<std::pair<long, long>>& rank = m_poolRank[k];
        if (std::is_sorted(rank.begin(), rank.end())) continue;
        m_sortScratch.clear();
        for (std::size_t i = 0; i < rank.size(); ++i) m_sortScratch.push_back({rank[i], i});
        std::stable_sort(m_sortScratch.begin(), m_sortScratch.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        m_poolScratch.assign(m_pool[k].begin(), m_pool[k].end());
        for (std::size_t i = 0; i < m_sortScratch.size(); ++i) {
            rank[i] = m_sortScratch[i].first;
            m_pool[k][i] = m_poolScratch[m_sortScratch[i].second];
        }
    }
    // After each call and frame the figure and its twin agree on what they must keep equal.
    if (*m_current) CompareTwins();
}

namespace {
// The signed turn from a to b about the axis, in degrees.
float TurnAbout(const Vec3& axis, const Vec3& a, const Vec3& b) {
    return std::atan2(Vec3Dot(Vec3Cross(a, b), axis), Vec3Dot(a, b)) * 57.29578f;
}
}  // namespace

void Vocabulary::ProbeTrack(world::ITrack* track) {
    const int kind = std::exchange(m_probeKind, 0);
    const world::TrackRotateTemplate made = m_own->rotate;
    world::IScene* scene = m_world->GetCurrentScene();
    if (!scene || made.timeLength <= 0.0f || made.startAngle == made.endAngle) return;
    // A plain reading with no convention to guess: a turn from -start to -end is the mirror of
    // one from start to end at every time, about the same axis.
    world::TrackRotateTemplate mirrored = made;
    mirrored.startAngle = -made.startAngle;
    mirrored.endAngle = -made.endAngle;
    world::ITrack* mirror = scene->CreateTrack(kind, &mirrored);
    static const bool trace = std::getenv("QUOR_VOCABULARY_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "  probe: kind %d from %g to %g\n", kind, double(made.startAngle), double(made.endAngle));
    if (!mirror) return;
    const float axisLength = std::sqrt(Vec3Dot(made.axis, made.axis));
    const Vec3 axis = made.axis * (1.0f / axisLength);
    Vec3 start[2], startForward[2];
    world::ITrack* both[2] = {track, mirror};
    // Time 0, then an eighth of the way (less than a half turn from the start for any pair here).
    for (const float at : {0.0f, made.timeLength / 8.0f}) {
        Vec3 position[2], forward[2];
        for (int i = 0; i < 2; ++i) {
            (void)both[i]->Start();
            both[i]->SetTime(at);
            both[i]->Evaluate();
            Matrix rotation;
            both[i]->GetLocalTransform(&position[i], &rotation, nullptr);
            // A direction the turn moves (the rotation's forward row, or the x row when the
            // axis is that forward).
            const int row = std::fabs(axis.z) > 0.9f ? 0 : 2;
            forward[i] = Vec3{rotation.m[row * 4], rotation.m[row * 4 + 1], rotation.m[row * 4 + 2]};
        }
        if (at == 0.0f) {
            for (int i = 0; i < 2; ++i) start[i] = position[i], startForward[i] = forward[i];
            continue;
        }
        const float moved[2] = {TurnAbout(axis, start[0], position[0]), TurnAbout(axis, start[1], position[1])};
        const float turned[2] = {TurnAbout(axis, startForward[0], forward[0]),
                                 TurnAbout(axis, startForward[1], forward[1])};
        const bool movedMirrored = std::fabs(moved[0] + moved[1]) <= 0.05f + 1e-3f * std::fabs(moved[0]);
        const bool turnedMirrored = std::fabs(turned[0] + turned[1]) <= 0.05f + 1e-3f * std::fabs(turned[0]);
        if (!movedMirrored || !turnedMirrored) {
            char line[320];
            std::snprintf(line, sizeof line,
                          "IScene::CreateTrack: a track of kind %d from %g to %g degrees over %g ms is not the mirror "
                          "of one from %g to %g (after %g ms: moved %.3f and %.3f, turned %.3f and %.3f degrees)",
                          kind, double(made.startAngle), double(made.endAngle), double(made.timeLength),
                          double(mirrored.startAngle), double(mirrored.endAngle), double(at), double(moved[0]),
                          double(moved[1]), double(turned[0]), double(turned[1]));
            m_early.push_back(line);
            break;
        }
    }
    scene->ReleaseTrack(mirror);
}

void Vocabulary::CheckSprites() {
    world::IScene* scene = m_world->GetCurrentScene();
    if (!scene) return;
    std::vector<world::IFxBase*> effects;
    scene->GetAllFx(effects);
    for (world::IFxBase* effect : effects) CheckSprite(effect, 0);
}

void Vocabulary::CheckSprite(world::IFxBase* effect, int depth) {
    if (!effect || depth > 16) return;
    for (int i = 0; i < effect->GetChildCount(); ++i) CheckSprite(effect->GetChild(i), depth + 1);
    auto* sprite = dynamic_cast<world::SpriteFx*>(static_cast<world::FxBase*>(effect));
    if (!sprite || !sprite->Primitive()) return;
    // The library's culling as the frame ran it, then the quad Render draws there: the offset
    // and half-axes through the node's world matrix.
    if (!sprite->ActiveFxCamera() || !sprite->UpdateCulling()) return;
    const Vec3& c = sprite->QuadCentre();
    const Vec3& up = sprite->UpAxis();
    const Vec3& right = sprite->RightAxis();
    const Matrix& m = sprite->GetWorldMatrix();
    // Only a placement a host gives: a projective world matrix (one set whole with a last
    // column other than 0, 0, 0, 1) draws no plain quad to read against.
    if (m.m[3] != 0.0f || m.m[7] != 0.0f || m.m[11] != 0.0f || m.m[15] != 1.0f) return;
    const Frustum& view = world::VisibleObject::GetFrameFrustum(world::kCullPassMain);
    for (const Vec3& corner : {c + up - right, c + up + right, c - up + right, c - up - right}) {
        Vec3 at;
        TransformPoint(corner, m, at);
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z) ||
            std::fabs(at.x) + std::fabs(at.y) + std::fabs(at.z) > 1e6f)
            continue;
        std::uint8_t inside = 0;
        if (view.TestSphere(at, 1e-3f, &inside) || !inside) continue;
        char line[320];
        std::snprintf(line, sizeof line,
                      "frame: a sprite whose quad is in view was culled (a corner at %g, %g, %g; drawn at %g, %g, %g "
                      "from its node)",
                      double(at.x), double(at.y), double(at.z), double(c.x), double(c.y), double(c.z));
        m_early.push_back(line);
        return;
    }
}

namespace {
// What each kind of twin is made from, the animation kind its clock and loop flag are read of, and
// what of it is compared.
struct TwinSource {
    const char* file;
    int animation;
    unsigned compared;
};
const TwinSource& SourceOf(TwinKind kind) {
    // An effect tree is made of sprites or of trails (MakePair: what nothing random moves); a
    // name text of no file.
    static const TwinSource sources[] = {{"body.mom", 1, kPose | kClock | kLoop | kLower | kPlacement},
                                         {"models/sample_anim.mom", 2, kClock | kLoop | kPlacement},
                                         {"fx/a.wav", 0, kSound | kPlacement},
                                         {"fx/sprites.emf", 0, kClock | kLoop | kPlacement | kBound | kDrawn},
                                         {"", 0, kText | kDrawn | kPlacement}};
    static_assert(sizeof(sources) / sizeof(sources[0]) == std::size_t(TwinKind::kCount));
    return sources[int(kind)];
}
}  // namespace

const std::vector<Vocabulary::TwinDrill>& Vocabulary::TwinDrills() {
    // The choices MakePair draws for a figure (clip, loop, split, upper clip, its loop) and the call's
    // arguments as the generated caller draws them (Number: 1 is the second of its values,
    // Float: 8 is 1000, 1 is 1; Name: 1 then 30 is the content's "skin/a40001.ani"). The
    // figure's clip 1 moves the arms only, clip 0 swings the legs.
    static const std::vector<TwinDrill> drills = [] {
        std::vector<TwinDrill> all = {
            // Clip 1 looping, the split over it with clip 0 looping; clip 0 fades in over the
            // upper body in 1000 ms (of the first kind, looping, at its own speed).
            {"twin: the split's lower body compared over frames after an upper-body fade the twin was not given",
             "IModel::PlaySkeletalAnimation", {1, 1, 1, 0, 1}, {0, 8, 1, 0, 1, 1}, kLower, true, TwinKind::kFigure},
            // Clip 0 looping without the split; another skeleton's animation file joins it.
            {"twin: the figure compared over frames after an animation file the twin was not given",
             "IModel::LoadAnimationFile", {0, 1, 0, 0, 0}, {1, 30, 0}, kPose | kClock | kLoop, false,
             TwinKind::kFigure},
            // The sprites, looping and playing; the z-buffer turned on (a flag of 1).
            {"twin: an effect tree compared over frames after a call the twin was not given", "IFxBase::EnableZBuffer",
             {1, 1, 1}, {1}, kClock | kLoop | kPlacement | kBound | kDrawn, false, TwinKind::kEffect, Kind::Fx},
            // Named "across" (Name: 0 then 11), the twin "(twin) across"; the text "ride", at 0, 0,
            // 0 (Float: 0 is 0), in white (1 is 1), shown; queued for drawing.
            {"twin: a name text compared over frames after a call the twin was not given", "IUpperText::Show",
             {0, 11, 0, 12, 0, 0, 0, 1, 1, 1, 1, 1}, {}, kText | kDrawn | kPlacement, false, TwinKind::kNameText,
             Kind::UpperText},
        };
        // A key-framed model playing its keys once (a clip that loops hides a call that makes it
        // loop), and a speaker playing: each call its table names given the original alone,
        // with arguments by type. A call whose entry is wrong shows in its clock, its loop flag
        // or its sound.
        const struct {
            TwinKind kind;
            Kind face;
            const char* what;
            std::vector<int> start;
        } pairs[] = {{TwinKind::kKeyframed, Kind::Model, "a key-framed model", {1, 0}},
                     {TwinKind::kSpeaker, Kind::Speaker, "a speaker", {1}}};
        for (const auto& pair : pairs)
            for (const Face& face : Faces())
                for (int i = 0; face.kind == pair.face && i < face.slots; ++i)
                    if (const char* call = face.slotNames[i])
                        if (const unsigned leaves = TwinLeaves(pair.kind, call) & SourceOf(pair.kind).compared)
                            all.push_back({std::string("twin: ") + pair.what + " compared over frames after " + call +
                                               " the twin was not given",
                                           call, pair.start, {}, leaves, false, pair.kind, pair.face});
        return all;
    }();
    return drills;
}

std::vector<int>& Vocabulary::DrillTries() {
    static std::vector<int> tries(TwinDrills().size(), 0);
    return tries;
}

std::vector<std::string> Vocabulary::TwinStates() {
    std::vector<std::string> states;
    for (std::size_t i = 0; i < TwinDrills().size(); ++i)
        if (DrillTries()[i] < kDrillTries) states.push_back(TwinDrills()[i].reached);
    return states;
}

void Vocabulary::MakePair(TwinKind kind) {
    TwinPair pair;
    pair.kind = kind;
    // A pair of models or effect trees: each face, its placed object and its visible face.
    auto place = [&pair](Kind face, auto* figure, auto* twin) {
        pair.face = face;
        pair.figure = figure;
        pair.twin = twin;
        pair.figureObject = SpaceObjectInterface(figure->GetSpaceObject(0));
        pair.twinObject = SpaceObjectInterface(twin->GetSpaceObject(0));
        pair.figureVisible = figure->GetVisibleObject();
        pair.twinVisible = twin->GetVisibleObject();
    };
    pair.compared = SourceOf(kind).compared;
    if (kind == TwinKind::kNameText) {
        // The module keeps its texts by name: the twin takes a name no label finds (the
        // vocabulary's names never start so), the figure any.
        const std::string name = Name();
        auto* figure = m_world->CreateNameText(name.c_str());
        if (!figure) return;
        const std::string twinName = "(twin) " + name;
        auto* twin = m_world->CreateNameText(twinName.c_str());
        if (!twin) {
            TookHost(Kind::UpperText, figure);
            return;
        }
        // Both start alike: a text, a place on the screen, a colour, shown or hidden.
        const char* text = Name();
        float position[3], colour[4];
        Fill(position, 3);
        Fill(colour, 4);
        const bool visible = Flag();
        for (render::IUpperText* t : {figure, twin}) {
            t->SetText(text);
            t->SetPosition(position);
            t->SetColor(colour);
            t->SetVisible(visible);
        }
        pair.face = Kind::UpperText;
        pair.figure = figure;
        pair.twin = twin;
        pair.figureName = name;
        pair.twinName = twinName;
        pair.handles = {{figure, twin}};
        m_pair = std::move(pair);
        m_twinHandles = {m_pair.twin};
        m_hasPair = true;
        TookHost(Kind::UpperText, figure);
        return;
    }
    world::IScene* scene = m_world->GetCurrentScene();
    if (!scene || !dynamic_cast<world::Scene3D*>(scene)) return;
    const char* const file = SourceOf(kind).file;
    if (kind == TwinKind::kEffect) {
        // Sprites or trails: what a frame does to them follows from their clocks and places
        // alone (particles are emitted at random, so no two trees of them agree).
        const char* const tree = Below(2) ? file : "fx/trails.emf";
        const int flags = Below(2) ? int(world::kFxFlagLoop) : 0;
        world::IFxBase* figure = scene->CreateFx(tree, flags, false, nullptr, 1);
        world::IFxBase* twin = figure ? scene->CreateFx(tree, flags, false, nullptr, 1) : nullptr;
        if (!twin) {
            if (figure) Keep(Kind::Fx, figure);
            return;
        }
        // Both start alike: playing or ready.
        if (Below(2))
            for (world::IFxBase* e : {figure, twin}) e->SetPlaying(true);
        place(Kind::Fx, figure, twin);
    } else if (kind == TwinKind::kSpeaker) {
        // A point speaker: one of a zone's would take the scene's music from the other.
        world::ISpeaker* figure = scene->CreateSpeaker(file, 0, 0);
        world::ISpeaker* twin = figure ? scene->CreateSpeaker(file, 0, 0) : nullptr;
        if (!twin) {
            if (figure) Keep(Kind::Speaker, figure);
            return;
        }
        // Both start alike: playing or still.
        if (Below(2))
            for (world::ISpeaker* s : {figure, twin}) s->Start();
        pair.face = Kind::Speaker;
        pair.figure = figure;
        pair.twin = twin;
        pair.figureObject = SpaceObjectInterface(figure->GetObject());
        pair.twinObject = SpaceObjectInterface(twin->GetObject());
        pair.figureVisible = m_world->AsVisibleObject(SpaceObjectInterface(figure->GetObject()));
        pair.twinVisible = m_world->AsVisibleObject(SpaceObjectInterface(twin->GetObject()));
    } else {
        world::IModel* figure = scene->CreateModel(file, 0, 0, nullptr);
        world::IModel* twin = figure ? scene->CreateModel(file, 0, 0, nullptr) : nullptr;
        if (!twin) {
            if (figure) Keep(Kind::Model, figure);
            return;
        }
        if (kind == TwinKind::kFigure) {
            // Both start alike: a clip, looping or once, and half the time the split over it.
            const int clip = Below(2), loop = Below(3), split = Below(2), upper = Below(2), upperLoop = Below(3);
            for (world::IModel* m : {figure, twin}) {
                (void)m->PlaySkeletalAnimation(clip, 0.0f, 0, 0.0f, loop, 1.0f);
                if (split) (void)m->PlaySplitAnimation(true, upper, 0.0f, upperLoop, 1.0f);
            }
        } else {
            // Both start alike: their keys playing, looping or once, or still.
            const int play = Below(3), loop = Below(3);
            if (play)
                for (world::IModel* m : {figure, twin}) (void)m->PlayAnimation(0, 2, 0.0f, loop);
        }
        place(Kind::Model, figure, twin);
    }
    pair.figureId = static_cast<world::ISpaceObject*>(const_cast<void*>(pair.figureObject))->GetId();
    pair.twinId = static_cast<world::ISpaceObject*>(pair.twinObject)->GetId();
    pair.handles = {{pair.figure, pair.twin}, {pair.figureObject, pair.twinObject}, {pair.figureVisible, pair.twinVisible}};
    m_pair = std::move(pair);
    m_twinHandles = {m_pair.twin, m_pair.twinObject, m_pair.twinVisible};
    m_hasPair = true;
    MapTrees();
    Keep(m_pair.face, m_pair.figure);
}

void Vocabulary::MapTrees() {
    if (m_pair.kind != TwinKind::kEffect) return;
    // Node by node, the effect face, the placed object and the visible face of each, as far as
    // both trees have the same shape.
    m_pair.handles.clear();
    m_pair.tracks.clear();
    m_twinHandles.clear();
    std::vector<std::pair<world::IFxBase*, world::IFxBase*>> nodes = {
        {static_cast<world::IFxBase*>(m_pair.figure), static_cast<world::IFxBase*>(m_pair.twin)}};
    for (std::size_t i = 0; i < nodes.size() && i < 4096; ++i) {
        auto [a, b] = nodes[i];
        m_pair.handles.push_back({a, b});
        m_pair.handles.push_back({SpaceObjectInterface(a->GetSpaceObject(0)), SpaceObjectInterface(b->GetSpaceObject(0))});
        m_pair.handles.push_back({a->GetVisibleObject(), b->GetVisibleObject()});
        world::ITrack* ta = SpaceObjectInterface(a->GetSpaceObject(0))->GetTrack();
        world::ITrack* tb = SpaceObjectInterface(b->GetSpaceObject(0))->GetTrack();
        for (int link = 0; ta && tb && link < 64; ++link, ta = ta->GetNext(false), tb = tb->GetNext(false))
            m_pair.tracks.push_back({ta, tb});
        auto* fa = static_cast<world::FxBase*>(a);
        auto* fb = static_cast<world::FxBase*>(b);
        if (fa->ChildCount() != fb->ChildCount()) continue;
        for (int c = 0; c < fa->ChildCount(); ++c) nodes.push_back({fa->ChildAt(c), fb->ChildAt(c)});
    }
    for (const auto& [figure, twin] : m_pair.handles) m_twinHandles.insert(twin);
    for (const auto& [figure, twin] : m_pair.tracks) m_twinHandles.insert(twin);
}

bool Vocabulary::PairLives() const {
    if (m_pair.kind == TwinKind::kNameText) {
        // By name, as the module keeps them: nothing is read through a text that may have gone.
        const auto& find = quor::Settings().nameText;
        return find && find(m_pair.figureName.c_str()) == m_pair.figure && find(m_pair.twinName.c_str()) == m_pair.twin;
    }
    return m_world->IsObjectIdRegistered(m_pair.figureId) && m_world->IsObjectIdRegistered(m_pair.twinId);
}

bool Vocabulary::NameReached(const std::string& name) const {
    for (void* handle : m_pool[int(Kind::Model)])
        for (const auto& label : static_cast<world::ModelBase*>(static_cast<world::IModel*>(handle))->NameLabels())
            if (label->labelName == name) return true;
    for (void* handle : m_pool[int(Kind::Scene)])
        if (auto* map = dynamic_cast<world::Scene2D*>(static_cast<world::IScene*>(handle)))
            for (const auto& label : map->NameLabels())
                if (label.name == name) return true;
    return false;
}

void Vocabulary::EndPair() {
    if (!m_hasPair) return;
    m_hasPair = false;
    if (m_pair.kind == TwinKind::kNameText) {
        const auto& find = quor::Settings().nameText;
        if (find && find(m_pair.twinName.c_str()) == m_pair.twin)
            (void)m_world->DestroyNameText(static_cast<render::IUpperText*>(m_pair.twin));
    } else if (m_world->IsObjectIdRegistered(m_pair.twinId)) {
        auto* object = static_cast<world::ISpaceObject*>(m_pair.twinObject);
        // Its children stay where they are (a call of the figure may have put one there).
        if (world::IScene* scene = object->GetScene()) (void)scene->ReleaseObject(object, false);
    }
    m_twinHandles.clear();
}

void Vocabulary::TwinCall(const Face& face, void* handle, int slot, bool handedLoad) {
    const char* const call = m_current;
    const bool handedAll = m_handed_all;
    const unsigned all = SourceOf(m_pair.kind).compared;
    const unsigned leaves = TwinLeaves(m_pair.kind, call) & all;
    if (handedLoad || m_handedOther || !PairLives()) {
        m_pair.ending = true;
        return;
    }
    if (leaves != 0 && Below(2) == 0) {
        // The twin is not given this one: from now on what it leaves alone is compared.
        if (m_pair.withheld.empty()) m_pair.withheld = call;
        if (std::find(m_pair.withheldAll.begin(), m_pair.withheldAll.end(), call) == m_pair.withheldAll.end())
            m_pair.withheldAll.push_back(call);
        m_pair.compared &= leaves;
        return;
    }
    // Once the two differ, a call that changes what is compared ends the pair.
    if (!m_pair.withheld.empty() && leaves != all) {
        m_pair.ending = true;
        return;
    }
    void* twin = m_pair.TwinOf(handle);
    m_replaying = true;
    m_replayAt = 0;
    m_twinLoad = false;
    (void)face.call(*this, twin, slot);
    m_replaying = false;
    if (m_twinLoad) m_pair.ending = true;
    m_current = call;
    m_handed_all = handedAll;
    m_pair.last = call;
}

namespace {
bool Same(float a, float b) { return a == b || (a != a && b != b); }
bool SameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (!Same(a[i], b[i])) return false;
    return true;
}
std::string Floats(const float* v, int n) {
    std::string out;
    char text[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%.9g", double(v[i]));
        (out += i ? ", " : "") += text;
    }
    return out;
}
// What a host reads back of a speaker: its sound and effect, the sound's type and mode, whether
// it plays.
std::string SpeakersDiffer(world::ISpeaker* a, world::ISpeaker* b) {
    auto text = [](const char* t) { return std::string(t ? t : "(none)"); };
    if (text(a->GetSoundPath()) != text(b->GetSoundPath()))
        return "sound (" + text(a->GetSoundPath()) + ", the twin's " + text(b->GetSoundPath()) + ")";
    if (text(a->GetEffectPath()) != text(b->GetEffectPath()))
        return "effect (" + text(a->GetEffectPath()) + ", the twin's " + text(b->GetEffectPath()) + ")";
    if (a->GetSoundType() != b->GetSoundType())
        return "sound type (" + std::to_string(a->GetSoundType()) + ", the twin's " + std::to_string(b->GetSoundType()) + ")";
    if (a->GetModeFlag() != b->GetModeFlag() || a->GetPlayState() != b->GetPlayState())
        return std::string("mode or play state (mode ") + (a->GetModeFlag() ? "yes" : "no") + ", the twin's " +
               (b->GetModeFlag() ? "yes" : "no") + "; plays " + (a->GetPlayState() ? "yes" : "no") + ", the twin's " +
               (b->GetPlayState() ? "yes" : "no") + ")";
    return {};
}
// What differs of two effect trees, node by node (empty: nothing): the shape always; the clock
// (time, play speed), the play state (state, loop, pause), the bounding box and what is drawn
// (visibility, culling, world matrix, a sprite's quad, a trail's sections) as compared says.
std::string NodesDiffer(world::FxBase* a, world::FxBase* b, unsigned compared, const std::string& path) {
    const std::string node = "node " + path + " (" + a->GetName() + ")";
    if (a->ChildCount() != b->ChildCount())
        return "the tree (" + node + " has " + std::to_string(a->ChildCount()) + " children, the twin's " +
               std::to_string(b->ChildCount()) + ")";
    if (compared & kClock) {
        const float t[2] = {a->GetTime(), a->GetPlaySpeed()};
        const float u[2] = {b->GetTime(), b->GetPlaySpeed()};
        if (!SameFloats(t, u, 2))
            return "clock (" + node + ": time and play speed " + Floats(t, 2) + ", the twin's " + Floats(u, 2) + ")";
    }
    if (compared & kLoop) {
        if (a->GetState() != b->GetState() || a->IsLoop() != b->IsLoop() || a->IsPaused() != b->IsPaused())
            return "play state (" + node + ": state " + std::to_string(a->GetState()) + ", loops " +
                   std::to_string(a->IsLoop()) + ", paused " + std::to_string(a->IsPaused()) + "; the twin's " +
                   std::to_string(b->GetState()) + ", " + std::to_string(b->IsLoop()) + ", " +
                   std::to_string(b->IsPaused()) + ")";
    }
    if (compared & kBound) {
        Vec3 ba[2], bb[2];
        const bool ha = a->GetBoundingBox(&ba[0], &ba[1]);
        const bool hb = b->GetBoundingBox(&bb[0], &bb[1]);
        if (ha != hb || (ha && !(SameFloats(&ba[0].x, &bb[0].x, 3) && SameFloats(&ba[1].x, &bb[1].x, 3))))
            return "bounding box (" + node + ": " + (ha ? Floats(&ba[0].x, 3) + " to " + Floats(&ba[1].x, 3) : "none") +
                   ", the twin's " + (hb ? Floats(&bb[0].x, 3) + " to " + Floats(&bb[1].x, 3) : "none") + ")";
    }
    if (compared & kDrawn) {
        if (a->IsVisible() != b->IsVisible() || a->IsCulledFlag() != b->IsCulledFlag() ||
            a->GetCulledResult(world::kCullPassMain) != b->GetCulledResult(world::kCullPassMain))
            return "what is drawn (" + node + ": visible " + std::to_string(a->IsVisible()) + ", culled " +
                   std::to_string(a->IsCulledFlag()) + " and " + std::to_string(a->GetCulledResult(world::kCullPassMain)) +
                   "; the twin's " + std::to_string(b->IsVisible()) + ", " + std::to_string(b->IsCulledFlag()) + " and " +
                   std::to_string(b->GetCulledResult(world::kCullPassMain)) + ")";
        const Matrix& ma = a->GetWorldMatrix();
        const Matrix& mb = b->GetWorldMatrix();
        if (!SameFloats(ma.m, mb.m, 16))
            return "where it is drawn (" + node + ": world matrix " + Floats(ma.m, 16) + ", the twin's " + Floats(mb.m, 16) + ")";
        auto* sa = dynamic_cast<world::SpriteFx*>(a);
        auto* sb = dynamic_cast<world::SpriteFx*>(b);
        if (sa && sb) {
            const Vec3* qa[3] = {&sa->QuadCentre(), &sa->UpAxis(), &sa->RightAxis()};
            const Vec3* qb[3] = {&sb->QuadCentre(), &sb->UpAxis(), &sb->RightAxis()};
            static const char* const parts[] = {"centre", "up axis", "right axis"};
            for (int i = 0; i < 3; ++i)
                if (!SameFloats(&qa[i]->x, &qb[i]->x, 3))
                    return "the sprite's quad (" + node + ": its " + parts[i] + " " + Floats(&qa[i]->x, 3) +
                           ", the twin's " + Floats(&qb[i]->x, 3) + ")";
        }
        auto* ta = dynamic_cast<world::PolyTubeFx*>(a);
        auto* tb = dynamic_cast<world::PolyTubeFx*>(b);
        if (ta && tb) {
            const auto& la = ta->Sections();
            const auto& lb = tb->Sections();
            if (la.size() != lb.size())
                return "the trail (" + node + ": " + std::to_string(la.size()) + " sections, the twin's " +
                       std::to_string(lb.size()) + ")";
            for (std::size_t i = 0; i < la.size(); ++i)
                if (!SameFloats(&la[i].position.x, &lb[i].position.x, 3))
                    return "the trail (" + node + ": section " + std::to_string(i) + " at " +
                           Floats(&la[i].position.x, 3) + ", the twin's at " + Floats(&lb[i].position.x, 3) + ")";
        }
    }
    for (int i = 0; i < a->ChildCount(); ++i) {
        std::string differs = NodesDiffer(a->ChildAt(i), b->ChildAt(i), compared, path + "/" + std::to_string(i));
        if (!differs.empty()) return differs;
    }
    return {};
}
// What a host reads back of a name text: its text; whether it is visible and its colour; its
// place on the screen.
std::string TextsDiffer(render::IUpperText* a, render::IUpperText* b, unsigned compared) {
    if ((compared & kText) && std::strcmp(a->GetText(), b->GetText()) != 0)
        return std::string("text (\"") + a->GetText() + "\", the twin's \"" + b->GetText() + "\")";
    if (compared & kDrawn) {
        float ca[4] = {}, cb[4] = {};
        a->GetColor(ca);
        b->GetColor(cb);
        if (a->IsVisible() != b->IsVisible() || !SameFloats(ca, cb, 4))
            return "visibility or colour (visible " + std::to_string(a->IsVisible()) + ", colour " + Floats(ca, 4) +
                   "; the twin's " + std::to_string(b->IsVisible()) + ", " + Floats(cb, 4) + ")";
    }
    if ((compared & kPlacement) && !SameFloats(a->GetPosition(), b->GetPosition(), 3))
        return "screen position (" + Floats(a->GetPosition(), 3) + ", the twin's " + Floats(b->GetPosition(), 3) + ")";
    return {};
}
// The module's record of the model's loads, joining nothing: the comparison calls no slot.
int LoadingOf(world::IModel* model) { return static_cast<world::ModelBase*>(model)->LoadingState(); }
const SkelAnimState* SkeletonOf(world::IModel* model) {
    auto* mesh = dynamic_cast<MeshSkeletal*>(static_cast<world::ModelBase*>(model)->GetMesh());
    return mesh ? &mesh->State() : nullptr;
}
}  // namespace

std::string Vocabulary::ModelsDiffer(unsigned compared, bool& posed, bool& split) {
    auto* a = static_cast<world::IModel*>(m_pair.figure);
    auto* b = static_cast<world::IModel*>(m_pair.twin);
    std::string differs;
    const int k = SourceOf(m_pair.kind).animation;
    if (compared & kClock) {
        const float ta = a->GetAnimationTime(k), tb = b->GetAnimationTime(k);
        if (a->GetCurrentAnimation(k) != b->GetCurrentAnimation(k) || !Same(ta, tb))
            differs = "clock (clip " + std::to_string(a->GetCurrentAnimation(k)) + " at " + std::to_string(ta) +
                      " ms, the twin's " + std::to_string(b->GetCurrentAnimation(k)) + " at " + std::to_string(tb) + ")";
    }
    if (differs.empty() && (compared & kLoop)) {
        if (a->IsAnimationLoop(k) != b->IsAnimationLoop(k) || a->IsAnimationPlaying(k) != b->IsAnimationPlaying(k))
            differs = std::string("loop flag (loops ") + (a->IsAnimationLoop(k) ? "yes" : "no") + ", the twin's " +
                      (b->IsAnimationLoop(k) ? "yes" : "no") + "; plays " + (a->IsAnimationPlaying(k) ? "yes" : "no") +
                      ", the twin's " + (b->IsAnimationPlaying(k) ? "yes" : "no") + ")";
    }
    const SkelAnimState* sa = SkeletonOf(a);
    const SkelAnimState* sb = SkeletonOf(b);
    split = sa && sb && sa->SplitActive() && sb->SplitActive();
    const bool wholePose = (compared & kPose) != 0;
    if (LoadingOf(a) != 0 || LoadingOf(b) != 0)
        m_pair.posedFrames = 0;
    else if (std::strcmp(m_current, "frame") == 0)
        ++m_pair.posedFrames;
    posed = m_pair.posedFrames >= 2;
    if (differs.empty() && posed && (wholePose || ((compared & kLower) && split))) {
        for (int bone = 0, n = std::min(a->GetBoneCount(), 256); bone < n && differs.empty(); ++bone) {
            if (!wholePose && !sa->InLowerSet(std::uint16_t(bone))) continue;
            float pa[10] = {}, pb[10] = {};
            a->GetBoneTransform(bone, pa, pa + 3, pa + 7);
            b->GetBoneTransform(bone, pb, pb + 3, pb + 7);
            if (!SameFloats(pa, pb, 10))
                differs = std::string(wholePose ? "pose" : "the split's lower body") + " (bone " + std::to_string(bone) +
                          " at " + Floats(pa, 10) + ", the twin's at " + Floats(pb, 10) + ")";
        }
    }
    return differs;
}

void Vocabulary::CompareTwins() {
    if (!m_hasPair || m_pair.ending) return;
    if (!PairLives()) {
        m_pair.ending = true;
        return;
    }
    std::string differs;
    const unsigned compared = m_pair.compared;
    bool posed = false, split = false;
    if (m_pair.kind == TwinKind::kNameText) {
        // A label that names the figure places and shows it each frame, the twin never.
        if (NameReached(m_pair.figureName)) {
            m_pair.ending = true;
            return;
        }
        differs = TextsDiffer(static_cast<render::IUpperText*>(m_pair.figure), static_cast<render::IUpperText*>(m_pair.twin),
                              compared);
    } else {
        auto* oa = static_cast<world::ISpaceObject*>(const_cast<void*>(m_pair.figureObject));
        auto* ob = static_cast<world::ISpaceObject*>(m_pair.twinObject);
        // Another call put the figure elsewhere (another parent or scene): the pair ends.
        if (oa->GetScene() != ob->GetScene() || oa->GetParent() != ob->GetParent()) {
            m_pair.ending = true;
            return;
        }
        if (m_pair.face == Kind::Speaker) {
            if (compared & kSound)
                differs = SpeakersDiffer(static_cast<world::ISpeaker*>(m_pair.figure), static_cast<world::ISpeaker*>(m_pair.twin));
        } else if (m_pair.face == Kind::Fx) {
            differs = NodesDiffer(static_cast<world::FxBase*>(static_cast<world::IFxBase*>(m_pair.figure)),
                                  static_cast<world::FxBase*>(static_cast<world::IFxBase*>(m_pair.twin)), compared, "0");
        } else {
            differs = ModelsDiffer(compared, posed, split);
        }
        if (differs.empty() && (compared & kPlacement)) {
            const Vec3* pa = oa->GetPosition();
            const Vec3* pb = ob->GetPosition();
            const Vec3* sa3 = oa->GetScale();
            const Vec3* sb3 = ob->GetScale();
            const Matrix* ra = oa->GetRotation();
            const Matrix* rb = ob->GetRotation();
            if ((pa && pb && !SameFloats(&pa->x, &pb->x, 3)) || (sa3 && sb3 && !SameFloats(&sa3->x, &sb3->x, 3)) ||
                (ra && rb && std::memcmp(ra, rb, sizeof(Matrix)) != 0))
                differs = "placement";
        }
    }
    if (differs.empty()) {
        if (std::strcmp(m_current, "frame") != 0) return;
        // Each kind compared over whole frames after a call the twin was not given, with
        // something still compared.
        static const char* const reached[] = {
            "twin: a figure compared over frames after a call the twin was not given",
            "twin: a key-framed model compared over frames after a call the twin was not given",
            "twin: a speaker compared over frames after a call the twin was not given",
            "twin: an effect tree compared over frames after a call the twin was not given",
            "twin: a name text compared over frames after a call the twin was not given"};
        static_assert(sizeof(reached) / sizeof(reached[0]) == std::size_t(TwinKind::kCount));
        if (!m_pair.withheld.empty() && compared != 0) m_twinReached = reached[int(m_pair.kind)];
        // A drill's call the twin was not given, what it leaves alone compared over whole frames (a
        // model's once both were posed; the lower body while both play the split).
        for (const TwinDrill& d : TwinDrills())
            if (m_pair.kind == d.kind && m_pair.withheld == d.call && (compared & d.compared) == d.compared &&
                (split || !d.split) && (posed || m_pair.face != Kind::Model))
                m_twinReached = d.reached.c_str();
        return;
    }
    static const char* const kinds[] = {"a figure", "a key-framed model", "a speaker", "an effect tree", "a name text"};
    static_assert(sizeof(kinds) / sizeof(kinds[0]) == std::size_t(TwinKind::kCount));
    std::string withheld;
    for (const std::string& call : m_pair.withheldAll) (withheld += withheld.empty() ? "" : ", ") += call;
    m_early.push_back(std::string(kinds[int(m_pair.kind)]) +
                      " and its twin from the same bytes differ in " + differs + " after " + m_current +
                      (m_pair.withheld.empty() ? " (both were given the same calls; the last: " + m_pair.last + ")"
                                               : " (the twin was not given " + withheld +
                                                     (m_pair.withheldAll.size() > 1 ? ", which the headers say leave"
                                                                                   : ", which the headers say leaves") +
                                                     " that alone)"));
    m_pair.ending = true;
}

bool Vocabulary::Step() {
    m_forced.clear();
    // The figure and its twin: ended, then now and then made anew.
    if (m_hasPair && m_pair.ending) {
        EndPair();
        m_current = "";
        Refresh();
    }
    // A steered run goes for a twin state no earlier seed reaches (TwinDrills): a pair made now
    // and started as the drill says, whole frames, the original alone given the drill's call,
    // then whole frames (WantsFrames). Each choice below is taken where the draw comes, so the
    // bytes replay it.
    const TwinDrill* drill = nullptr;
    if (m_take && m_elsewhere && m_drill == Drill::kOff && !m_hasPair && m_pairsMade < 6 &&
        dynamic_cast<world::Scene3D*>(m_world->GetCurrentScene())) {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < TwinDrills().size(); ++i)
            if (!m_elsewhere->count(TwinDrills()[i].reached) && DrillTries()[i] < kDrillTries) open.push_back(i);
        if (!open.empty()) {
            const std::size_t i = open[s_drillTurn++ % open.size()];
            ++DrillTries()[i];
            drill = &TwinDrills()[i];
        }
    }
    if (drill) {
        m_forced = {0, int(drill->kind)};
        m_forced.insert(m_forced.end(), drill->start.begin(), drill->start.end());
    }
    if (!m_hasPair && m_pairsMade < 6 && Below(8) == 0) {
        ++m_pairsMade;
        MakePair(TwinKind(Below(int(TwinKind::kCount))));
        m_current = "";
        Refresh();
    }
    m_forced.clear();
    if (drill && m_hasPair) {
        m_drill = Drill::kBefore;
        m_drillFrames = 1;
        m_drilled = drill;
    }
    const bool drilling = m_drill == Drill::kReady && m_hasPair && !m_pair.ending;
    if (m_drill == Drill::kReady && !drilling) m_drill = Drill::kDone;
    // No turn, no record handed on.
    if (drilling) m_forced = {1};
    if (drilling && !m_records.empty()) m_forced.push_back(1);
    // Now and then the host makes a turn of its own on the scene drawn (a track of a rotation or
    // a circle from a template over the whole range), read against its mirror (ProbeTrack).
    if (Below(16) == 0)
        if (world::IScene* scene = m_world->GetCurrentScene(); scene && Calling("IScene::CreateTrack")) {
            const int kind = Below(2) ? 2 : 9;
            if (const void* made = TrackTemplate(kind))
                if (world::ITrack* track = scene->CreateTrack(kind, made)) Keep(Kind::Track, track);
            m_probeKind = 0;
            Refresh();
        }
    if (!m_records.empty() && Below(8) == 0) {
        m_current = "AsyncData";
        RecordStep();
        Refresh();
        return true;
    }
    const std::vector<Face>& faces = Faces();
    std::vector<int> ready;
    int unreached = 0;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (!m_pool[int(faces[i].kind)].empty()) {
            ready.push_back(int(i));
            unreached += int(m_unreached[i].size());
        }
    if (ready.empty()) return false;
    int index = -1, slot = -1;
    bool steered = false;
    if (drilling) {
        m_forced.clear();
        if (unreached > 0) m_forced.push_back(0);
        const auto own = std::find_if(ready.begin(), ready.end(), [&](int i) { return faces[std::size_t(i)].kind == m_pair.face; });
        const char* const* names = own == ready.end() ? nullptr : faces[std::size_t(*own)].slotNames;
        int call = -1;
        for (int i = 0; names && i < faces[std::size_t(*own)].slots; ++i)
            if (names[i] && std::strcmp(names[i], m_drilled->call) == 0) call = i;
        if (call >= 0) {
            // The pair's face (its third of the plain choices), any handle, then the original (of
            // an effect, its root); the drill's arguments (or by type); the twin is not given the
            // call (TwinCall).
            m_forced.insert(m_forced.end(), {0, 0, 0});
            if (m_drilled->kind == TwinKind::kEffect && m_pair.handles.size() > 3) m_forced.push_back(0);
            m_forced.push_back(call);
            m_forced.insert(m_forced.end(), m_drilled->arguments.begin(), m_drilled->arguments.end());
            m_drillCall = true;
            m_drill = Drill::kFrames;
            m_drillFrames = 2;
        } else {
            m_forced.clear();
            m_drill = Drill::kDone;
        }
    } else if ((m_drill == Drill::kBefore || m_drill == Drill::kFrames) && m_hasPair && !m_pair.ending) {
        // While the drill's frames are to come, the figure is left to itself.
        m_forcedFigure = true;
    }
    // Steered, with no slot left to go for on a face that has handles: now and then a slot that
    // hands out a kind whose face has slots no seed reaches, taken where the draws come.
    int makerFace = -1, makerSlot = -1;
    if (m_elsewhere && m_take && !drilling && m_drill != Drill::kFrames && m_drill != Drill::kBefore) {
        bool open = false;
        for (int i : ready)
            for (int s : m_unreached[std::size_t(i)])
                open = open || (!m_elsewhere->count(faces[std::size_t(i)].slotNames[s]) && !TriedInVain(i, s));
        m_steer = m_steer * 214013u + 2531011u;
        if (!open && (m_steer >> 16) % 4 == 0) {
            // The kinds with no live handle that a slot no seed reaches is of, or takes.
            std::set<int> wanted;
            for (const Face& f : faces)
                for (int s = 0; m_pool[int(f.kind)].empty() && s < f.slots; ++s)
                    if (f.slotNames[s] && !m_elsewhere->count(f.slotNames[s])) wanted.insert(int(f.kind));
            for (const auto& [name, kind] : Needs())
                if (m_pool[int(kind)].empty() && !m_elsewhere->count(name)) wanted.insert(int(kind));
            std::vector<std::pair<int, int>> makers;
            for (const auto& [kind, name] : Makers()) {
                if (!wanted.count(int(kind))) continue;
                for (int i : ready)
                    for (int s = 0; s < faces[std::size_t(i)].slots; ++s)
                        if (faces[std::size_t(i)].slotNames[s] && std::strcmp(faces[std::size_t(i)].slotNames[s], name) == 0)
                            makers.push_back({i, s});
            }
            if (!makers.empty()) std::tie(makerFace, makerSlot) = makers[(m_steer >> 18) % makers.size()];
        }
    }
    // The face of the figure with a twin takes a third of the plain choices (none while a drill's
    // frames are to come: the figure is left to itself).
    const auto own = std::find_if(ready.begin(), ready.end(), [&](int i) {
        return m_hasPair && !m_pair.ending && faces[std::size_t(i)].kind == m_pair.face;
    });
    const bool leftAlone = !drilling && (m_drill == Drill::kBefore || m_drill == Drill::kFrames);
    if (makerFace >= 0) {
        // Drawn as the plain choice of a face and slot would be: the bytes replay it.
        if (unreached > 0) (void)m_take(2, 0);
        if (own != ready.end() && m_take(3, makerFace == *own ? 0 : 1) == 0) {
            index = *own;
        } else {
            const int at = int(std::find(ready.begin(), ready.end(), makerFace) - ready.begin());
            index = ready.size() > 1 ? ready[std::size_t(m_take(int(ready.size()), at))] : ready[0];
        }
    } else if (unreached > 0 && Flag()) {
        // A slot this run has not reached yet; steered (SteerAway), one no seed reaches elsewhere
        // and this run has not tried in vain lately, picked in turn (nothing of the input is
        // drawn for it).
        int wanted = -1;
        if (m_elsewhere) {
            std::vector<int> positions;
            int k = 0;
            for (int i : ready)
                for (int s : m_unreached[std::size_t(i)]) {
                    if (!m_slotElsewhere[std::size_t(i)][std::size_t(s)] && !TriedInVain(i, s))
                        positions.push_back(k);
                    ++k;
                }
            m_steer = m_steer * 214013u + 2531011u;
            if (!positions.empty()) wanted = positions[(m_steer >> 16) % positions.size()];
        }
        steered = wanted >= 0;
        int k = !steered ? Below(unreached) : unreached <= 1 ? 0 : m_take(unreached, wanted);
        for (int i : ready) {
            const int n = int(m_unreached[std::size_t(i)].size());
            if (k < n) {
                index = i;
                slot = m_unreached[std::size_t(i)][std::size_t(k)];
                break;
            }
            k -= n;
        }
    } else if (own != ready.end() && (leftAlone && m_take ? m_take(3, 1) : Below(3)) == 0) {
        index = *own;
    } else {
        index = ready[std::size_t(Below(int(ready.size())))];
    }
    const Face& face = faces[std::size_t(index)];
    std::vector<void*>& pool = m_pool[int(face.kind)];
    void* handle = pool[std::size_t(Below(int(pool.size())))];
    // The figure with a twin takes a good share of the calls of its faces.
    if (std::exchange(m_forcedFigure, false)) m_forced = {1};
    if (m_hasPair && !m_pair.ending && Below(4) == 0) {
        // Of an effect, any node of its tree (its handles go by node: face, placed, visible).
        const int at = face.kind == m_pair.face ? 0 : face.kind == Kind::Space ? 1 : face.kind == Kind::Visible ? 2 : -1;
        const std::size_t nodes = m_pair.handles.size() / 3;
        if (at >= 0 && nodes > 0) {
            const std::size_t node = m_pair.kind == TwinKind::kEffect && nodes > 1 ? std::size_t(Below(int(nodes))) : 0;
            if (const void* own = m_pair.handles[node * 3 + std::size_t(at)].first) handle = const_cast<void*>(own);
        } else if (at == 0) {
            handle = m_pair.figure;
        }
    }
    if (makerSlot >= 0) slot = face.slots > 1 ? m_take(face.slots, makerSlot) : 0;
    if (slot < 0) slot = Below(face.slots);
    m_current = face.name;
    static const bool trace = std::getenv("QUOR_VOCABULARY_TRACE") != nullptr;
    if (trace) Describe("on", face.kind, handle);
    m_handed_all = false;
    const bool twinned = m_hasPair && !m_pair.ending && m_pair.TwinOf(handle);
    const std::size_t records = m_records.size();
    m_drawn.clear();
    m_handedOther = false;
    m_recording = twinned;
    m_byType = m_drillCall && m_drilled->arguments.empty();
    const bool called = face.call(*this, handle, slot);
    m_recording = false;
    m_byType = false;
    if (std::exchange(m_drillCall, false) && twinned) m_forced = {0};
    if (!called) return false;
    if (twinned) TwinCall(face, handle, slot, m_records.size() != records);
    ++m_steps;
    if (steered && !m_handed_all) m_triedInVain[{index, slot}] = m_steps;
    if (m_handed_all && std::strcmp(m_current, face.name) != 0) {
        std::erase(m_unreached[std::size_t(index)], slot);
        m_reached.insert(m_current);
    }
    Refresh();
    return true;
}

}  // namespace quor::test::vocabulary
