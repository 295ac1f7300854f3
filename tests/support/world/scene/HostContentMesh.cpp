#include "tests/support/world/scene/HostContentMesh.h"

#include <cstdio>
#include <memory>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/SkelAnimFileWriter.h"
#include "tests/support/world/TrackFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/core/math/Matrix.h"

namespace quor::test {
namespace {

using Files = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

std::string Hex(const char* prefix, std::uint32_t version, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%x%s", prefix, unsigned(version), suffix);
    return name;
}

// Sockets as users' meshes carry them: on bones, with an object and its animation, bare.
std::vector<SocketDesc> Sockets(int count) {
    static const char* const objects[] = {"hero.mom", "fx/pair.emf", "", "missing.mom"};
    std::vector<SocketDesc> sockets;
    for (int i = 0; i < count; ++i) {
        SocketDesc s;
        s.name = "socket" + std::to_string(i);
        s.boneName = i % 2 ? "Arm" : "";
        s.boneIndex = std::int16_t(i % 2 ? 2 : -1);
        s.bindType = std::uint16_t(i % 2 ? 3 : 7);
        s.matrix[12] = float(i);
        s.matrix[13] = 1.0f;
        s.position = {float(i), 1.0f, 0.0f};
        s.objectFile = objects[i % 4];
        // An animation of the skin's file, one it lacks, one started past its end.
        static const char* const animations[] = {"", "walk", "nothing", "turn"};
        s.animationName = animations[i % 4];
        s.startTime = i == 3 ? 5000.0f : 0.25f * float(i);
        sockets.push_back(s);
    }
    return sockets;
}

// Materials as each version keeps them: a group block naming the sub-meshes (by their names
// and by the names later versions add; the first slot textured) from 0x30000, else each
// sub-mesh's own record on the renderer's default technique.
void AddMaterials(MeshDesc& m) {
    if (m.version < 0x30000) {
        for (SubMeshDesc& sub : m.subMeshes) sub.effectFile.clear();
        return;
    }
    std::vector<std::string> names;
    for (const SubMeshDesc& sub : m.subMeshes) names.push_back(sub.name);
    for (const SubMeshDesc& sub : m.subMeshes) names.push_back(sub.extraName);
    MaterialGroupDesc group = MakeMaterialGroup(names);
    for (std::size_t i = 0; i < group.slots.size(); ++i) {
        if (i == 0) group.slots[i].material.stages = {{0, "Tex0", "fx/p.tga"}};
        else group.slots[i].material.stages.clear();
    }
    PutMaterialBlock(m, group);
}

// Vertex formats: no, one or two uv channels, with and without colours; one to three
// sub-meshes; the sorters a version knows.
MeshDesc StaticMesh(std::uint32_t version, int variant) {
    const int subs = 1 + variant % 3;
    MeshDesc m = MakeMesh(version, 0, subs, version >= 0x20009 ? 2 : 1);
    // Files before per-LOD formats keep one uv channel and colours in every sub-mesh.
    const bool formats = version >= 0x30008;
    const std::uint8_t uv = formats ? std::uint8_t(variant % 3) : 1;
    const bool colour = !formats || variant % 2 == 0;
    std::vector<std::uint32_t> vc, tc;
    for (int i = 0; i < subs; ++i) {
        vc.push_back(4 + std::uint32_t(i));
        tc.push_back(2 + std::uint32_t(i));
        m.subMeshes[std::size_t(i)].uvChannels = uv;
        m.subMeshes[std::size_t(i)].hasColour = colour ? 1 : 0;
    }
    for (std::size_t l = 0; l < m.lods.size(); ++l) m.lods[l] = MakeLod(vc, tc, uv, colour, 1, int(l) + variant);
    m.sockets = Sockets(variant % 4);
    if (version >= 0x30006 && variant % 2) {
        m.occluder.present = true;
        m.occluder.a.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        m.occluder.a.indices = {0, 1, 2};
        m.occluder.b = m.occluder.a;
    }
    if (version >= 0x30005) m.sorterType = std::uint32_t(variant % 5);
    AddMaterials(m);
    return m;
}

// Vertex keys: three frames of each sub-mesh's vertices.
MeshDesc KeyedMesh(std::uint32_t version, int variant) {
    MeshDesc m = MakeMesh(version, 2, 1 + variant % 2, 1);
    m.sockets = Sockets(variant % 3);
    AddMaterials(m);
    return m;
}

constexpr int kBones = 4;
const char* const kBoneNames[kBones] = {"Root", "Bip01 Spine1", "Arm", "Leg"};

// Blended weights over the four bones: every vertex follows two of them.
LodDesc SkinLod(std::uint32_t version, const std::vector<std::uint32_t>& vc, const std::vector<std::uint32_t>& tc,
              int seed) {
    LodDesc l = MakeLod(vc, tc, 1, version < 0x30008 || seed % 2 == 0, 1, seed, true, kBones);
    for (std::size_t i = 0; i < l.vertexCount; ++i) {
        l.boneIndices[i * 4] = std::uint8_t(i % kBones);
        l.boneIndices[i * 4 + 1] = std::uint8_t((i + 1) % kBones);
        l.boneIndices[i * 4 + 2] = i % 3 == 0 ? 255 : std::uint8_t((i + 2) % kBones);
        l.weights[i * 4] = 0.5f;
        l.weights[i * 4 + 1] = i % 3 == 0 ? 0.5f : 0.3f;
        l.weights[i * 4 + 2] = i % 3 == 0 ? 0.0f : 0.2f;
    }
    return l;
}

MeshDesc SkinMesh(std::uint32_t version, const std::string& animation, int variant) {
    const int subs = 1 + variant % 2;
    MeshDesc m = MakeMesh(version, 1, subs, version >= 0x20009 ? 2 : 1);
    std::vector<std::uint32_t> vc, tc;
    for (int i = 0; i < subs; ++i) {
        vc.push_back(6 + std::uint32_t(i));
        tc.push_back(4 + std::uint32_t(i));
    }
    for (std::size_t l = 0; l < m.lods.size(); ++l) m.lods[l] = SkinLod(version, vc, tc, int(l) + variant);
    SkeletonDesc& s = m.skeleton;
    s.parents = {255, 0, 1, 0};
    s.names.assign(kBoneNames, kBoneNames + kBones);
    s.boneBounds.assign(kBones, {0, 0, 0, 1, 1, 1, 2});
    s.bind.clear();
    for (int b = 0; b < kBones; ++b) {
        Matrix16 mat = Identity16();
        mat[13] = 0.5f * float(b);
        s.bind.push_back(mat);
    }
    s.sets = {{animation, 0, {}}};
    s.hasAnimationBounds = false;
    m.sockets = Sockets(2 + variant % 3);
    AddMaterials(m);
    return m;
}

// "walk" (looping, with events and markers), "wave" (once, the upper body only where the
// version keeps part masks), "pose" (one key), "turn" (scaling its bones).
SkelAnimFileDesc SkinAnimation(std::uint32_t version) {
    SkelAnimFileDesc f;
    f.version = version;
    f.parents = {255, 0, 1, 0};
    f.boneNames.assign(kBoneNames, kBoneNames + kBones);
    for (int b = 0; b < kBones; ++b) {
        Matrix16 mat = Identity16();
        mat[13] = 0.5f * float(b);
        f.bind.push_back(mat);
    }
    f.transitionFlag = version >= 0x30003 ? 1 : 0;
    const struct {
        const char* name;
        std::uint16_t keys;
        std::uint8_t loop;
    } records[] = {{"walk", 8, 1}, {"wave", 5, 0}, {"pose", 1, 1}, {"turn", 4, 1}};
    int seed = 0;
    for (const auto& r : records) {
        SkelAnimRecordDesc d = MakeSkelAnimRecord(r.name, r.keys, kBones, seed++);
        for (int b = 0; b < kBones; ++b) d.boneNames[std::size_t(b)] = kBoneNames[b];
        d.loop = r.loop;
        d.pivotBoneName = "Root";
        d.pivotBone = 0;
        for (const auto& other : records) {
            (void)other;
            static const std::uint16_t types[] = {16, 0, 1, 2, 4};
            d.transitions.push_back({types[d.transitions.size() % 5], 60.0f * float(d.transitions.size()), 1});
        }
        f.records.push_back(d);
    }
    f.records[0].events = {{0, "morph: left"}, {2, "step"}, {5, "step"}, {7, "morph: right"}};
    f.records[1].events = {{1, "wave_peak"}};
    f.records[1].partMask = 1;
    f.records[3].scalesBones = 1;
    f.records[3].pivotFlags = 2;
    if (version >= 0x40001) {
        f.records[3].hasPivotTrack = true;
        f.records[3].pivotTrack.times = {0, 100, 200, 300};
        f.records[3].pivotTrack.channels.push_back(MakeTrackChannel(4, true, true, false, 3, 0));
    }
    return f;
}

std::string SkinAgs() {
    AgsDesc ags;
    ags.groups = {{"layered", {{"walk", {{"Priority", "0"}}}, {"wave", {{"Priority", "1"}, {"Weight", "0.6"}}},
                               {"turn", {{"Priority", "2"}, {"Weight", "0.3"}, {"Loop", "false"}}}}},
                  {"synced", {{"walk", {{"SpeedRate", "1.5"}}}, {"turn", {{"SyncTo", "0"}}}}},
                  // A member the file lacks is passed over.
                  {"partly", {{"nothing", {}}, {"wave", {{"Priority", "1"}}}}}};
    ags.sequences = {{"chain", {{"walk", {{"Duration", "300"}}},
                                {"wave", {{"Duration", "200"}, {"TransitType", "2"}, {"TransitTimeLength", "40"}}},
                                {"layered", {{"IsGroup", "true"}, {"Duration", "200"}}},
                                {"pose", {{"Duration", "100"}}}}},
                     // Items the file and its groups lack are passed over.
                     {"gaps", {{"nothing", {{"Duration", "100"}}}, {"nogroup", {{"IsGroup", "true"}}},
                               {"partly", {{"IsGroup", "true"}, {"Duration", "100"}}}}}};
    return WriteAgs(ags);
}

std::string SkinSplit() {
    return WriteBodySplitIni({{"0", "Bip01 Spine1"}, {"1", "Arm"}}, {{"0", "Root"}, {"1", "Leg"}});
}

// The mesh and animation versions paired: the oldest mesh names an animation file too new
// for its skeleton.
struct SkinPair {
    std::uint32_t mesh, animation;
};
constexpr SkinPair kSkins[] = {{0x20007, 0x40003}, {0x20014, 0x20001}, {0x20017, 0x30004},
                               {0x30008, 0x30003}, {0x30010, 0x40001}, {0x30011, 0x40003}};
constexpr std::uint32_t kStaticVersions[] = {0x20000, 0x20007, 0x20010, 0x20014, 0x20017,
                                             0x30003, 0x30005, 0x30008, 0x30010, 0x30011};
constexpr std::uint32_t kKeyedVersions[] = {0x20014, 0x30005, 0x30011};

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The valid files the input changes, one of each kind per version.
struct InputBases {
    std::vector<std::vector<std::uint8_t>> meshes, skins, animations;
};
const InputBases& Bases() {
    static const InputBases bases = [] {
        InputBases b;
        int variant = 0;
        for (std::uint32_t v : {0x20000u, 0x20010u, 0x30008u, 0x30011u}) b.meshes.push_back(WriteMom(StaticMesh(v, variant++)));
        b.meshes.push_back(WriteMom(KeyedMesh(0x30011, 1)));
        for (std::uint32_t v : {0x20007u, 0x20014u, 0x30011u}) b.skins.push_back(WriteMom(SkinMesh(v, "input/skin.ani", variant++)));
        for (std::uint32_t v : {0x20001u, 0x30003u, 0x30004u, 0x40003u}) b.animations.push_back(WriteSkelAnimFile(SkinAnimation(v)));
        return b;
    }();
    return bases;
}

// A few changes a damaged or hand-edited file shows: bytes set, a count made huge, the file cut
// short, each where `pick` says.
std::vector<std::uint8_t> Changed(std::vector<std::uint8_t> file, const std::function<int(int)>& pick) {
    for (int change = 0; change < 3; ++change) {
        // Half the changes fall in the first 64 bytes, where the header and the first counts are.
        const std::size_t where = std::size_t(pick(65536));
        const std::size_t at = (where & 1 ? (where >> 1) % 64 : where >> 1) % file.size();
        const int kind = pick(4);
        const std::uint8_t value = std::uint8_t(pick(256));
        switch (kind) {
            case 0: file[at] = value; break;
            case 1: file[at] = std::uint8_t(file[at] + (value % 2 ? 1 : 255)); break;
            case 2:
                for (std::size_t k = 0; k < 4 && at + k < file.size(); ++k) file[at + k] = k == 3 ? 0x7F : 0xFF;
                break;
            default:
                for (std::size_t k = 0; k < 4 && at + k < file.size(); ++k) file[at + k] = k == 0 ? value : 0;
                break;
        }
    }
    if (const int cut = pick(64); cut < 48) file.resize(file.size() * std::size_t(cut) / 48);
    return file;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HostMeshContentFiles() {
    Files files;
    int variant = 0;
    for (std::uint32_t v : kStaticVersions) files.emplace_back(Hex("mesh/s", v, ".mom"), WriteMom(StaticMesh(v, variant++)));
    for (std::uint32_t v : kKeyedVersions) files.emplace_back(Hex("mesh/k", v, ".mom"), WriteMom(KeyedMesh(v, variant++)));
    // Keys from sub-mesh tracks, and the old per-key vertex blocks.
    MeshDesc tracked = MakeUvTrackedMesh(300.0f);
    tracked.sockets = Sockets(2);
    AddMaterials(tracked);
    files.emplace_back("mesh/ktracks.mom", WriteMom(tracked));
    MeshDesc old = MakeMesh(0x20010, 2, 2, 1);
    old.oldKeyCount = 1;
    old.oldKeys.assign(old.keyTimes.size() * 2 * 62, 0x11);
    old.lods = {MakeLod(old.lods[0].vertexCounts, old.lods[0].triangleCounts, 1, true, 1, 1)};
    AddMaterials(old);
    files.emplace_back("mesh/koldkeys.mom", WriteMom(old));
    // A second LOD without data; the materials in a ".mog" companion; sockets in a binary ".mox"
    // companion; a skin whose animation file is missing.
    MeshDesc dataless = StaticMesh(0x30011, 1);
    dataless.lods[1].hasData = 0;
    files.emplace_back("mesh/dataless.mom", WriteMom(dataless));
    MeshDesc companion = StaticMesh(0x30010, 2);
    files.emplace_back("mesh/companion.mog", companion.blob);
    companion.writeBlob = false;
    files.emplace_back("mesh/companion.mom", WriteMom(companion));
    files.emplace_back("mesh/companion.mox", WriteMoxBinary(0x30003, Sockets(3)));
    MeshDesc skinDataless = SkinMesh(0x30011, "skin/a40003.ani", 1);
    skinDataless.lods[1].hasData = 0;
    files.emplace_back("skin/dataless.mom", WriteMom(skinDataless));
    files.emplace_back("skin/lost.mom", WriteMom(SkinMesh(0x30008, "skin/lost.ani", 0)));
    std::vector<std::uint32_t> animations;
    for (const SkinPair& p : kSkins) {
        const std::string animation = Hex("skin/a", p.animation, ".ani");
        files.emplace_back(Hex("skin/m", p.mesh, ".mom"), WriteMom(SkinMesh(p.mesh, animation, variant++)));
        bool written = false;
        for (std::uint32_t a : animations) written = written || a == p.animation;
        if (written) continue;
        animations.push_back(p.animation);
        files.emplace_back(animation, WriteSkelAnimFile(SkinAnimation(p.animation)));
        files.emplace_back(Hex("skin/a", p.animation, ".ags"), Bytes(SkinAgs()));
        files.emplace_back(Hex("skin/a", p.animation, ".ini"), Bytes(SkinSplit()));
    }
    return files;
}

const std::vector<const char*>& HostMeshContentNames() {
    static const std::vector<const char*> names = {
        "mesh/s20000.mom", "mesh/s20014.mom", "mesh/s30011.mom", "mesh/k30011.mom", "mesh/ktracks.mom",
        "skin/m20014.mom", "skin/m30011.mom", "skin/a40001.ani", "skin/a30003.ani", "input/mesh.mom",
        "input/skin.mom",  "input/skin.ani",  "layered",         "chain",           "turn"};
    return names;
}

void AddInputShapedFiles(host::MemoryFileSystem& files, const std::function<int(int)>& pick) {
    const InputBases& bases = Bases();
    // One file at most changes; the others stay valid. The same choices are made whichever
    // file changes, so what follows them does not depend on it.
    const int which = pick(4);
    const int base = pick(16);
    const std::vector<std::vector<std::uint8_t>>* sets[] = {nullptr, &bases.meshes, &bases.skins, &bases.animations};
    std::vector<std::uint8_t> changed;
    if (which > 0) {
        const auto& set = *sets[which];
        changed = Changed(set[std::size_t(base) % set.size()], pick);
    } else {
        (void)Changed(bases.meshes[0], pick);
    }
    static const char* const names[] = {nullptr, "input/mesh.mom", "input/skin.mom", "input/skin.ani"};
    for (int k = 1; k < 4; ++k) {
        if (k == which) files.AddFile(names[k], std::move(changed));
        else files.AddFile(names[k], (*sets[k])[std::size_t(base) % sets[k]->size()]);
    }
    files.AddFile("input/skin.ags", std::string_view(SkinAgs()));
    files.AddFile("input/skin.ini", std::string_view(SkinSplit()));
}

const std::vector<std::string>& HostMeshContentModels() {
    static const std::vector<std::string> models = [] {
        std::vector<std::string> m;
        for (std::uint32_t v : kStaticVersions) m.push_back(Hex("mesh/s", v, ".mom"));
        for (std::uint32_t v : kKeyedVersions) m.push_back(Hex("mesh/k", v, ".mom"));
        m.push_back("mesh/ktracks.mom");
        m.push_back("mesh/koldkeys.mom");
        m.push_back("mesh/dataless.mom");
        m.push_back("mesh/companion.mom");
        m.push_back("skin/dataless.mom");
        m.push_back("skin/lost.mom");
        for (const SkinPair& p : kSkins) m.push_back(Hex("skin/m", p.mesh, ".mom"));
        return m;
    }();
    return models;
}

void ShowMeshContent(world::IScene* scene, const std::function<int(int)>& pick) {
    if (!scene) return;
    // Half the time a skinned one; now and then one the input shaped.
    const std::vector<std::string>& models = HostMeshContentModels();
    const std::size_t skins = std::size(kSkins);
    std::string file;
    switch (pick(4)) {
        case 0: file = models[std::size_t(pick(int(models.size() - skins)))]; break;
        case 1: file = pick(2) ? "input/mesh.mom" : "input/skin.mom"; break;
        default: file = models[models.size() - skins + std::size_t(pick(int(skins)))]; break;
    }
    world::IModel* model = scene->CreateModel(file.c_str(), 0, 0, nullptr);
    if (!model) return;
    // Shadows: on a plane under one of the scene's lights (one made for it when it has none),
    // placed each way a plane may be, or a shadow of its own; an outline now and then.
    switch (pick(4)) {
        case 0: {
            const float plane[4] = {0.0f, 1.0f, 0.0f, -0.5f * float(pick(3))};
            const int lights = scene->GetLightCount();
            world::Light* light = lights > 0 ? scene->GetLight(std::uint32_t(pick(lights))) : scene->CreateLight(pick(2));
            if (model->CreatePlaneShadow(plane, light, pick(3))) (void)model->SetShadowLightAlpha(0, 128);
            break;
        }
        case 1: (void)model->CreateShadow(pick(3) - 1, nullptr); break;
        default: break;
    }
    if (pick(4) == 0) (void)model->SetRenderEffectEnabled("<Outline>", true);
    if (pick(4) == 0) (void)model->LoadAnimationFile(pick(2) ? "input/skin.ani" : "skin/a40001.ani", 0, nullptr);
    // A second part: another skin (of the same animation file or not) or a static mesh.
    if (pick(4) == 0) (void)model->AddMeshFile(models[std::size_t(pick(int(models.size())))].c_str(), 0, nullptr);
    if (pick(3) == 0) {
        (void)model->SetSubMeshVisible(pick(3), pick(2) != 0);
        (void)model->SetSubMeshColor(pick(3), 0x80FF8040u);
    }
    // Vertex keys and uv tracks play as their kind; a skinned model takes every way a host
    // starts its animations.
    const int kind = model->HasAnimation(1) ? 1 : (model->HasAnimation(2) ? 2 : 3);
    static const char* const names[] = {"walk", "wave", "pose", "turn"};
    static const int transitions[] = {0, 1, 2, 4, 16};
    for (int n = 1 + pick(3); n > 0; --n) {
        switch (pick(8)) {
            case 0: (void)model->PlayAnimation(pick(4), kind, 0.0f, pick(3)); break;
            case 1: (void)model->PlayAnimationByName(names[pick(4)], 0.1f * float(pick(3)), pick(3)); break;
            case 2: {
                static const char* const groups[] = {"layered", "synced", "partly"};
                (void)model->PlayAnimationGroup(groups[pick(3)], 0.1f);
                break;
            }
            case 3: (void)model->PlayAnimationSequence(pick(3) ? "chain" : "gaps"); break;
            case 4: (void)model->PlaySplitAnimation(pick(4) != 0, pick(4), 0.0f, pick(3), 0.5f + float(pick(3))); break;
            case 5: {
                Matrix turn = MatrixIdentity();
                turn.m[12] = 0.5f;
                model->SetSplitBoneMatrix(&turn);
                break;
            }
            default:
                (void)model->PlaySkeletalAnimation(pick(4), 0.2f, transitions[pick(5)], 0.1f * float(pick(3)), pick(3),
                                                   pick(2) ? 1.0f : -1.0f);
                break;
        }
        if (pick(3) == 0) model->SetAnimationReverse(true, kind);
        if (pick(3) == 0) model->SetAnimationSpeed(pick(2) ? 2.0f : 0.5f, kind);
        if (pick(4) == 0) (void)model->SetAnimationTime(0.15f * float(pick(4)), kind);
        WorldFrames(1 + pick(3));
        // What a host reads back between frames: the events, the state, a bone.
        for (int i = 0; i < model->GetAnimationEventCount(); ++i) (void)model->GetAnimationEvent(i);
        while (model->PopAnimationEvent()) {
        }
        (void)model->IsAnimationFinished(kind);
        float position[3], rotation[4], scale[3];
        model->GetBoneTransform(model->FindBone(kBoneNames[pick(kBones)]), position, rotation, scale);
    }
}

}  // namespace quor::test
