// The binary form of the 3D scene file ("RSCN"): a version word gates each field.
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/ICollisionOwner.h"
#include "platform/host/IResFileSystem.h"
#include "platform/host/IUtils.h"
#include "platform/host/Terrain.h"
#include "platform/host/TerrainObject.h"
#include "world/core/BinaryReader.h"
#include "world/core/IFxBase.h"
#include "world/core/IWorld.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Light.h"
#include "world/core/LodGroup.h"
#include "world/core/Log.h"
#include "world/core/track/ITrack.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SceneAudio.h"
#include "world/scene/SceneFileReader.h"
#include "world/scene/SkyObject.h"

namespace quor::world {

namespace {

// The progress value LoadBinary sets on every failed load. kNewestVersion caps the version word: a
// file with a higher one is refused before any field after the header is read.
constexpr std::uint32_t kFailed = 0xFFFFFFFFu;
constexpr std::uint32_t kNewestVersion = 0x10025;
// Names and paths were read into 260-byte buffers: longer ones are outside the format.
constexpr std::uint32_t kLongestName = 259;

constexpr std::uint32_t kFlagHidden = 0x1;
constexpr std::uint32_t kFlagModel = 0x2;
constexpr std::uint32_t kFlagCollider = 0x10;
constexpr std::uint32_t kFlagEffect = 0x20;
constexpr std::uint32_t kFlagVertexColour = 0x100;
constexpr std::uint32_t kFlagHelper = 0x200;
constexpr std::uint32_t kFlagTransparent = 0x1000;
constexpr std::uint32_t kFlagSky = 0x20000;
// Stripped from the flag in BuildBinaryObjects, only for versions from 0x10010 up to below
// 0x10022, before the flag is stored on the object.
constexpr std::uint32_t kFlagsCleared = 0x4000 | 0x8000;

// The older light record's degrees become radians with this value, as stored files expect.
constexpr float kOldPi = 3.14f;

// Unpacks an ARGB word into red, green, blue and alpha in 0 to 1. Example: 0xFF804000 gives red
// 128/255 ≈ 0.502, green 64/255 ≈ 0.251, blue 0 and alpha 1.
Vec4 ColourOf(std::uint32_t argb) {
    return Vec4{float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
                float(argb >> 24) / 255.0f};
}

// One key of a light colour. Older light records yield exactly one key at time 0 for each colour.
struct ColourKey {
    float time = 0.0f;
    Vec4 colour;
};

// newLayout decides how BuildBinary applies desc: in one SetDesc call, or field by field with the
// older angles converted to radians.
struct LightRecord {
    bool newLayout = false;
    std::uint32_t type = 0;
    LightDesc desc;
    // Diffuse, ambient, specular.
    std::vector<ColourKey> keys[3];
};

// One scene object as read. file is copied out of the file table by index. id is what clones and
// groups refer to. strings stays empty for helpers and for versions below 0x10001.
struct ObjectRecord {
    std::uint32_t id = 0;
    std::uint32_t flag = 0;
    std::string file;
    std::uint32_t cloneId = 0;
    std::string name;
    Vec3 position, scale;
    Matrix rotation;
    std::uint32_t billboard = 0;
    std::vector<std::string> strings;
};

// name holds 32 bytes; ReadObjects forces its last byte to zero. members are object ids, resolved
// against the objects actually built.
struct GroupRecord {
    char name[32] = {};
    std::vector<std::uint32_t> members;
};

// One animation track. file is copied out of the track file table by index.
struct TrackRecord {
    std::string file;
    std::string name;
    Matrix base;
};

// A reader that names what did not fit.
class Checked {
public:
    Checked(BinaryReader& in, const char* path) : m_in(in), m_path(path) {}

    // Logs only the first failure. Later calls return false silently, so one damaged spot gives
    // one message even though every caller up the chain also fails.
    bool Fail(const char* what) {
        if (m_failed) return false;
        m_failed = true;
        LogError("Scene file %s is damaged: %s does not fit the file!", m_path, what);
        return false;
    }
    // True while the reader has not run past the data; otherwise reports what as the part that did
    // not fit.
    bool Ok(const char* what) { return m_in.Ok() || Fail(what); }
    // A u32 count of elements of at least elementSize bytes each.
    bool Count(std::uint32_t& out, std::size_t elementSize, const char* what) {
        // The count is checked against elementSize before any caller resizes to it, so a huge
        // stored count is refused here rather than allocated.
        out = m_in.U32();
        return (m_in.Ok() && m_in.CheckCount(out, elementSize)) || Fail(what);
    }
    // A u32-length string of at most 259 bytes.
    bool Name(std::string& out, const char* what) {
        const std::uint32_t n = m_in.U32();
        if (!m_in.Ok()) return Fail(what);
        // A name that is too long fails with its own message. m_failed is set directly, so the
        // callers' later Fail calls add nothing.
        if (n > kLongestName) {
            m_failed = true;
            LogError("Scene file %s is damaged: %s is %u bytes long (at most %u)!", m_path, what, n, kLongestName);
            return false;
        }
        // For n = 0 a null span is accepted; only a null span for a non-empty name means the bytes
        // ran out.
        const std::uint8_t* bytes = m_in.Span(n);
        if (!bytes && n) return Fail(what);
        out.assign(reinterpret_cast<const char*>(bytes), n);
        // Read into a terminated buffer: the name ends at its first zero byte.
        out.resize(std::strlen(out.c_str()));
        // Example: n = 6 with the bytes "tree" followed by two zero bytes gives the 4-character
        // name "tree".
        return true;
    }
    // The result reflects the reader's whole state, so an earlier overrun also makes this false.
    // ReadObjects ignores it and checks Ok after the record.
    bool Vec(Vec3& out) {
        float f[3];
        m_in.F32s(f, 3);
        out = Vec3{f[0], f[1], f[2]};
        return m_in.Ok();
    }
    bool Mat(Matrix& out) { return m_in.F32s(out.m, 16); }

    BinaryReader& In() { return m_in; }

private:
    BinaryReader& m_in;  // guard: lent (the caller's, for one read)
    const char* m_path;  // guard: lent (the caller's, for one read)
    bool m_failed = false;
};

}  // namespace

struct BinarySceneRecords {
    std::uint32_t version = 0;
    bool hasNearFar = false;
    float zNear = 1.0f, zFar = 10000.0f;
    bool hasLights = false;
    std::uint32_t ambient = 0;
    std::vector<LightRecord> lights;
    bool hasFog = false;
    FogRecord fog;
    std::string background;
    std::string terrain;
    bool hasTerrainLods = false;
    float terrainLods[10] = {};
    std::vector<std::string> files;
    std::uint32_t effectCount = 0;
    std::vector<ObjectRecord> objects;
    std::vector<GroupRecord> groups;
    // Offsets of the LOD group records, each read by its group.
    std::vector<std::size_t> lodGroups;
    SoundSection sound;
    std::vector<TrackRecord> tracks;
    std::int32_t bspCount = 0;
    std::size_t bspOffset = 0;
};

namespace {

// The version chooses the layout. Below 0x10025 a record is 88 bytes with three packed colours.
// Later records are 84 fixed bytes plus three counted key lists, 96 bytes at least. The fields are
// read without checks in between; the one Ok after them covers them all.
bool ReadLight(Checked& c, std::uint32_t v, LightRecord& l) {
    BinaryReader& in = c.In();
    LightDesc& d = l.desc;
    if (v < 0x10025) {
        in.Bytes(d.name, 16);
        l.type = in.U32();
        d.enabled = in.I32();
        d.flags = in.U32();
        // Stored as three ARGB words; BuildBinary hands keys[0], keys[1] and keys[2] to the
        // light's A, C and B colour keys.
        const std::uint32_t colours[3] = {in.U32(), in.U32(), in.U32()};
        // Diffuse, ambient, specular as stored; each one key at time 0.
        for (int k = 0; k < 3; ++k) l.keys[k].push_back(ColourKey{0.0f, ColourOf(colours[k])});
        in.F32s(d.position, 3);
        in.F32s(d.direction, 3);
        d.range = in.F32();
        in.F32s(d.attenuation, 3);
        d.innerAngle = in.F32();
        d.outerAngle = in.F32();
        return c.Ok("a light record");
    }
    // Newer layout: a leading word, then the same fields as the older layout minus the packed
    // colours, then a word that is dropped.
    l.newLayout = true;
    d.unused = in.U32();
    in.Bytes(d.name, 16);
    l.type = in.U32();
    // Copied into the descriptor so that SetDesc carries the type as well.
    d.type = static_cast<std::int32_t>(l.type);
    d.enabled = in.I32();
    d.flags = in.U32();
    in.F32s(d.position, 3);
    in.F32s(d.direction, 3);
    d.range = in.F32();
    in.F32s(d.attenuation, 3);
    d.innerAngle = in.F32();
    d.outerAngle = in.F32();
    // Read only to move past it, so the key lists start at the right offset.
    in.U32();
    if (!c.Ok("a light record")) return false;
    for (auto& keys : l.keys) {
        std::uint32_t n = 0;
        // Each key is 20 bytes: a time and four floats.
        if (!c.Count(n, 20, "a light's key list")) return false;
        keys.resize(n);
        for (ColourKey& k : keys) {
            k.time = in.F32();
            float f[4];
            in.F32s(f, 4);
            k.colour = Vec4{f[0], f[1], f[2], f[3]};
        }
        if (!c.Ok("a light's key list")) return false;
    }
    return true;
}

// Files below 0x10004 have no base section, and nothing is read for them. Fog is present from
// 0x10004, lights from 0x10005, the near and far distances from 0x10009, the background from
// 0x1000A and the terrain from 0x10012.
bool ReadBaseInfo(Checked& c, BinarySceneRecords& s) {
    BinaryReader& in = c.In();
    const std::uint32_t v = s.version;
    if (v < 0x10004) return true;
    if (v >= 0x10009) {
        s.hasNearFar = true;
        s.zNear = in.F32();
        s.zFar = in.F32();
        if (!c.Ok("the near and far distance")) return false;
        // A range that is not increasing, including equal values or NaN, falls back to 1 and
        // 10000. Example: near 50, far 50 gives the defaults.
        if (!(s.zFar > s.zNear)) s.zNear = 1.0f, s.zFar = 10000.0f;
    }
    if (v > 0x10004) {
        s.hasLights = true;
        s.ambient = in.U32();
        std::uint32_t n = 0;
        // The smallest light record for the version: 88 bytes in the older layout, 96 in the
        // newer, as traced in ReadLight.
        if (!c.Count(n, v < 0x10025 ? 88 : 96, "the light count")) return false;
        s.lights.resize(n);
        for (LightRecord& l : s.lights)
            if (!ReadLight(c, v, l)) return false;
    }
    s.hasFog = true;
    FogRecord& fog = s.fog;
    fog.mode = in.I32();
    fog.type = in.I32();
    const std::uint32_t colour = in.U32();
    // Copied byte for byte, so fog.colour keeps the file's byte order.
    std::memcpy(fog.colour, &colour, 4);
    fog.start = in.F32();
    fog.end = in.F32();
    fog.density = in.F32();
    if (!c.Ok("the fog record")) return false;
    if (v < 0x10015) {
        // Files of these versions number the modes and types from 0. A stored number at the
        // top of the range holds there rather than wrapping.
        fog.mode = fog.mode > INT_MAX - 1 ? INT_MAX : fog.mode + 1;
        fog.type = fog.type > INT_MAX - 2 ? INT_MAX : fog.type + 2;
    }
    if (v >= 0x1000A && !c.Name(s.background, "the background name")) return false;
    if (v >= 0x10012) {
        if (!c.Name(s.terrain, "the terrain name")) return false;
        // The ten LOD distances exist only when a terrain is named and the version is at least
        // 0x10023.
        if (!s.terrain.empty() && v >= 0x10023) {
            s.hasTerrainLods = true;
            if (!in.F32s(s.terrainLods, 10)) return c.Fail("the terrain distances");
        }
    }
    return true;
}

// Reads the object file table, then the objects, then the named groups and the LOD groups. Objects
// refer to files by index into that table.
bool ReadObjects(Checked& c, BinarySceneRecords& s) {
    BinaryReader& in = c.In();
    const std::uint32_t v = s.version;
    std::uint32_t fileCount = 0;
    if (!c.Count(fileCount, 4, "the object file count")) return false;
    s.files.resize(fileCount);
    for (std::string& f : s.files)
        if (!c.Name(f, "an object file name")) return false;
    std::uint32_t n = 0;
    // The smallest object: flag, file index, name length, position, scale, rotation.
    if (!c.Count(n, 4 * 3 + 24 + 64, "the object count")) return false;
    in.U32();  // the model count, not used
    s.effectCount = in.U32();
    if (!c.Ok("the object counts")) return false;
    s.objects.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        ObjectRecord& o = s.objects[i];
        // Files before 0x10002 store no id or clone id, so ids become 1, 2, 3 and so on, and
        // cloneId stays 0, which means no object is a clone.
        o.id = v >= 0x10002 ? in.U32() : i + 1;
        o.flag = in.U32();
        const std::uint32_t fileIndex = in.U32();
        if (v >= 0x10002) o.cloneId = in.U32();
        if (!c.Ok("an object record")) return false;
        // An index outside the table fails the whole load with its own message rather than through
        // Checked.
        if (fileIndex >= s.files.size()) {
            LogError("Scene file object %u names file %u of a table of %u!", i, fileIndex,
                     static_cast<std::uint32_t>(s.files.size()));
            return false;
        }
        o.file = s.files[fileIndex];
        if (!c.Name(o.name, "an object name")) return false;
        c.Vec(o.position);
        c.Vec(o.scale);
        c.Mat(o.rotation);
        // Only for models in versions from 0x10008 up to below 0x10010: a word, and when it equals
        // 64, a 64-byte block that is passed over.
        if ((o.flag & kFlagModel) && v >= 0x10008 && v < 0x10010) {
            if (in.U32() == 64) in.Skip(64);
        }
        if (v >= 0x10002) o.billboard = in.U32();
        if (!c.Ok("an object record")) return false;
        // Helpers, and files before 0x10001, store no string list.
        if ((o.flag & kFlagHelper) || v < 0x10001) continue;
        std::uint32_t strings = 0;
        // Each string takes at least its 2-byte length.
        if (!c.Count(strings, 2, "an object's string count")) return false;
        o.strings.resize(strings);
        for (std::string& text : o.strings) {
            const std::uint16_t length = in.U16();
            const std::uint8_t* bytes = in.Span(length);
            if (!in.Ok()) return c.Fail("an object string");
            text.assign(reinterpret_cast<const char*>(bytes), length);
        }
    }
    if (v >= 0x10019) {
        std::uint32_t groups = 0;
        // At least 36 bytes per group: the 32-byte name and the member count.
        if (!c.Count(groups, 36, "the group count")) return false;
        s.groups.resize(groups);
        for (GroupRecord& g : s.groups) {
            in.Bytes(g.name, sizeof g.name);
            g.name[sizeof g.name - 1] = '\0';
            std::uint32_t members = 0;
            if (!c.Count(members, 4, "a group's member count")) return false;
            g.members.resize(members);
            // Read in one call after the count check. An overrun is reported by the Ok at the end
            // of the function.
            in.U32s(g.members.data(), members);
        }
    }
    // LOD groups are only stepped over here, keeping each start offset. BuildBinaryObjects reads
    // them again from those offsets once the ids map of built objects exists.
    if (v >= 0x10018) {
        std::uint32_t groups = 0;
        // The fixed part is 96 bytes, or 224 from version 0x10021 on; the member count and its
        // 4-byte ids follow.
        const std::size_t fixed = 32 + 64 + (v >= 0x10021 ? 128 : 0);
        if (!c.Count(groups, fixed + 4, "the LOD group count")) return false;
        for (std::uint32_t g = 0; g < groups; ++g) {
            s.lodGroups.push_back(in.Offset());
            in.Skip(fixed);
            std::uint32_t members = 0;
            if (!c.Count(members, 4, "a LOD group's member count")) return false;
            in.Skip(std::size_t(members) * 4);
        }
    }
    return c.Ok("the groups");
}

// Reads the sound section, the tracks from 0x10020 on, and the position and polygon count of the
// collision tree section that closes the file.
bool ReadTail(Checked& c, BinarySceneRecords& s) {
    BinaryReader& in = c.In();
    const std::uint32_t v = s.version;
    // The sound section is read into records here; a section that does not fit fails the
    // file (the reader could not find what follows it).
    if (!SceneAudio::ReadBinary(v, in, s.sound)) return false;
    if (v >= 0x10020) {
        std::uint32_t fileCount = 0;
        if (!c.Count(fileCount, 4, "the track file count")) return false;
        std::vector<std::string> files(fileCount);
        for (std::string& f : files)
            if (!c.Name(f, "a track file name")) return false;
        std::uint32_t n = 0;
        // At least 72 bytes per track: file index, name length and a 4x4 matrix.
        if (!c.Count(n, 4 + 4 + 64, "the track count")) return false;
        s.tracks.resize(n);
        for (TrackRecord& t : s.tracks) {
            const std::uint32_t index = in.U32();
            if (!c.Ok("a track record")) return false;
            if (index >= files.size()) {
                LogError("Scene file track names file %u of a table of %u!", index,
                         static_cast<std::uint32_t>(files.size()));
                return false;
            }
            t.file = files[index];
            // A name failure has already been logged, so Fail then stays silent; a matrix that
            // does not fit is reported as the track record.
            if (!c.Name(t.name, "a track name") || !c.Mat(t.base)) return c.Fail("a track record");
        }
    }
    // The offset points at the count word itself, so the bytes passed to the tree in BuildBinary
    // begin with the count.
    s.bspOffset = in.Offset();
    s.bspCount = in.I32();
    return c.Ok("the collision tree's polygon count");
}

}  // namespace

// Progress is set to 65535 once the records are in, counts down while objects are built, and ends
// at 0 on success or kFailed on any failure. The file is closed only after BuildBinary, because
// the collision tree and LOD groups are read from m_fileData during the build.
bool SceneFileReader::LoadBinary(common::IResFile* file, const char* path) {
    common::IUtils* utils = Interfaces().utils;
    // Without a timer the elapsed times in the log lines are 0.
    common::ITimer* timer = utils ? utils->CreateTimer() : nullptr;
    m_fileData = file->GetData();
    // With no data the size is 0, so the header read fails and the load stops with the header
    // message.
    m_fileSize = m_fileData ? file->GetSize() : 0;
    BinaryReader in(m_fileData, m_fileSize);
    // The first 4 bytes are passed over; the version word follows them.
    in.Skip(4);
    BinarySceneRecords scene;
    scene.version = in.U32();
    bool ok = in.Ok();
    if (!ok) {
        LogError("Scene file %s is damaged: the header does not fit the file!", path);
    } else if (scene.version > kNewestVersion) {
        LogError("Scene file %s version %x is too new to read!", path, scene.version);
        ok = false;
    } else {
        Checked checked(in, path);
        ok = ReadBaseInfo(checked, scene) && ReadObjects(checked, scene) && ReadTail(checked, scene);
    }
    if (ok) {
        m_scene->SetFileVersion(scene.version);
        SetProgress(65535);
        ok = BuildBinary(scene, timer);
    }
    file->Close();
    if (timer) timer->Release();
    if (!ok) {
        SetProgress(kFailed);
        return false;
    }
    SetProgress(0);
    return true;
}

// Applies the records in order: base settings, objects, sound, tracks, collision tree. A missing
// terrain, a failed object or a failed track stops the build; a light that is not made and a sound
// failure only log.
bool SceneFileReader::BuildBinary(const BinarySceneRecords& s, common::ITimer* timer) {
    auto elapsed = [timer] { return timer ? static_cast<int>(timer->GetElapsedMilliseconds()) : 0; };
    const std::uint32_t v = s.version;
    // Scene-wide settings (distances, background, ambient, fog) come only from layer 0; other
    // layers add lights and objects without overwriting them.
    if (m_layerId == 0 && s.hasNearFar) m_scene->SetDefaultZRange(s.zNear, s.zFar);
    for (const LightRecord& r : s.lights) {
        Light* light = m_scene->CreateLight(static_cast<int>(r.type));
        if (!light) {
            LogWarning("Light of type %u was not made!", r.type);
            continue;
        }
        if (r.newLayout) {
            light->SetDesc(r.desc);
        } else {
            // The stored name has 16 bytes and may not end in a zero; the 17-byte zeroed buffer
            // keeps it terminated.
            char name[17] = {};
            std::memcpy(name, r.desc.name, 16);
            light->SetName(name);
            light->SetEnabled(r.desc.enabled != 0);
            light->SetFlags(r.desc.flags);
            light->SetPosition(Vec3{r.desc.position[0], r.desc.position[1], r.desc.position[2]});
            light->SetDirection(Vec3{r.desc.direction[0], r.desc.direction[1], r.desc.direction[2]});
            light->SetRange(r.desc.range);
            light->SetAttenuation(r.desc.attenuation[0], r.desc.attenuation[1], r.desc.attenuation[2]);
            // Example: 45 degrees gives 45 × 3.14 / 180 ≈ 0.785.
            light->SetInnerAngle(r.desc.innerAngle * kOldPi / 180.0f);
            light->SetOuterAngle(r.desc.outerAngle * kOldPi / 180.0f);
        }
        // The layer id goes into the user value of every light and object, so each one can be
        // traced to its layer.
        light->SetUserValue(m_layerId);
        for (const ColourKey& k : r.keys[0]) light->SetColorKeyA(k.colour, k.time);
        for (const ColourKey& k : r.keys[1]) light->SetColorKeyC(k.colour, k.time);
        for (const ColourKey& k : r.keys[2]) light->SetColorKeyB(k.colour, k.time);
    }
    if (m_layerId == 0) {
        if (!s.background.empty()) m_scene->SetBackground(s.background.c_str());
        if (s.hasLights) {
            std::uint8_t bytes[4];
            std::memcpy(bytes, &s.ambient, 4);
            m_scene->SetAmbientColor(bytes);
        }
        if (s.hasFog) m_scene->SetFogParams(s.fog);
    }
    // An existing terrain object is reused, whatever layer this is; only its LOD distances are set
    // again.
    if (!s.terrain.empty()) {
        render::TerrainObject* terrain = m_scene->GetTerrainObject();
        if (!terrain) {
            render::Terrain* module = Interfaces().terrain;
            terrain = module ? module->CreateTerrain(s.terrain.c_str()) : nullptr;
            if (!terrain) {
                LogError("Unable to load terrain");
                return false;
            }
            IWorld* world = Interfaces().world;
            terrain->SetOption(4, world ? world->GetOption(4) : 0);
            m_scene->SetTerrain(terrain);
            m_scene->AddTickObject(terrain);
            // The collision tree owner is null if the terrain is not a collision owner.
            m_scene->GetBSPTreeObject()->SetOwner(dynamic_cast<render::ICollisionOwner*>(terrain));
        }
        if (s.hasTerrainLods)
            for (int i = 0; i < 10; ++i) terrain->SetLodDistance(i, s.terrainLods[i]);
    }
    // Before 0x10004 no base section was read, so there is no timing line for it.
    if (v >= 0x10004) LogInfo("Time taken by loading base info: %d ms", elapsed());

    if (!BuildBinaryObjects(s)) return false;
    LogInfo("Time taken by loading models and fxes: %d ms", elapsed());

    // A sound failure does not stop the load.
    if (!m_scene->Audio().ApplyBinary(v, s.sound)) LogError("Failed to load scene sounds!");
    LogInfo("Time taken by loading sounds: %d ms", elapsed());

    for (const TrackRecord& t : s.tracks) {
        ITrack* track = m_scene->LoadTrack(t.file.c_str());
        if (!track) {
            LogError("Failed to load tracks!");
            return false;
        }
        track->SetName(t.name.c_str());
        track->SetBaseMatrix(t.base);
    }

    // A count of 0 or less skips the tree. The size passed is the rest of the file from the
    // offset.
    if (s.bspCount > 0) {
        // The section runs to the end of the file; the tree checks it and empties itself (with
        // an error line) when it is refused, and the load goes on.
        const std::uint8_t* data = m_fileData + s.bspOffset;
        m_scene->GetBSPTreeObject()->Read(data, m_fileSize - s.bspOffset, v);
    }
    LogInfo("Time taken by loading bsp: %d ms", elapsed());
    return true;
}

// Objects are built in file order, and each is recorded under its id. A clone can only use a
// source built earlier in the list; groups and LOD groups are resolved through the same map
// afterwards.
bool SceneFileReader::BuildBinaryObjects(const BinarySceneRecords& s) {
    const std::uint32_t v = s.version;
    const std::int64_t n = static_cast<std::int64_t>(s.objects.size());
    LogInfo("%d object files (*.mom and *.fx/*.emf) are involved in scene.", static_cast<int>(s.files.size()));
    LogInfo("There are %d objects in scene, including %d fxes.", static_cast<int>(n), static_cast<int>(s.effectCount));
    // 64-bit: the shift overflows 32 bits past 32767 objects.
    SetProgress(static_cast<std::uint32_t>((n << 16) / (n + 1)));
    // Reset for each read, so the summary line counts this layer only.
    m_cloned = m_collider = m_helper = m_hidden = 0;
    std::unordered_map<std::uint32_t, SpaceObject*> ids;
    for (std::int64_t i = 0; i < n; ++i) {
        const ObjectRecord& o = s.objects[static_cast<std::size_t>(i)];
        std::uint32_t flag = o.flag;
        if (flag & kFlagCollider) ++m_collider;
        if (flag & kFlagHidden) ++m_hidden;
        // A helper is counted but makes no object and gets no ids entry, so clones and groups that
        // name it find nothing.
        if (flag & kFlagHelper) {
            ++m_helper;
            SetProgress(static_cast<std::uint32_t>(((n - i - 1) << 16) / (n + 1) + 1));
            continue;
        }
        IModel* model = nullptr;
        IFxBase* effect = nullptr;
        SpaceObject* object = nullptr;
        // When several type bits are set, sky wins over model and model over effect.
        if (flag & kFlagSky) {
            ISkyObject* sky = m_scene->CreateSkyObject(o.file.c_str());
            if (!sky) {
                LogError("Failed to load sky-object file %s!", o.file.c_str());
                return false;
            }
            object = sky->GetObject();
        } else if (flag & kFlagModel) {
            // A clone id equal to the object's own id means the object is not a clone. An id that
            // is not yet in the map, including a forward reference, fails the load.
            if (o.cloneId > 0 && o.cloneId != o.id) {
                const auto found = ids.find(o.cloneId);
                SpaceObject* source = found == ids.end() ? nullptr : found->second;
                // A source that is not a model cannot be cloned.
                if (source && source->GetObjectType() == 3) {
                    IModel* face = static_cast<ModelBase*>(source);
                    model = m_scene->CreateModelFromData(face, 0);
                }
                if (!model) {
                    LogError("Failed to clone model %u (file: %s)!", o.cloneId, o.file.c_str());
                    return false;
                }
                ++m_cloned;
            } else {
                // An entry without a file and without a source names no model.
                model = o.file.empty() ? nullptr : m_scene->CreateModel(o.file.c_str(), 1, 0, nullptr);
                if (!model) {
                    LogError("Failed to load model file %s!", o.file.c_str());
                    return false;
                }
                // Only here: a clone shares its source's mesh, and with it the transparency.
                model->SetTransparent((flag & kFlagTransparent) != 0);
            }
            object = model->GetSpaceObject(0);
        } else if (flag & kFlagEffect) {
            effect = m_scene->CreateFx(o.file.c_str(), 2, false, nullptr, 1);
            if (!effect) {
                LogError("Failed to load fx file %s!", o.file.c_str());
                return false;
            }
            // The transparent bit decides whether the effect uses the z-buffer.
            effect->EnableZBuffer((flag & kFlagTransparent) != 0);
            object = effect->GetSpaceObject(0);
        } else {
            LogError("Unknown scene object, flag %d", static_cast<int>(flag));
            return false;
        }
        if (!object) {
            LogError("Failed to load model file %s!", o.file.c_str());
            return false;
        }
        // Cleared after the object type was chosen, so the stored user int and the checks below
        // see the flag without these bits.
        if (v >= 0x10010 && v < 0x10022) flag &= ~kFlagsCleared;
        if (model && (flag & kFlagVertexColour)) model->SetVertexColorEnabled(true);
        if (flag & kFlagHidden) object->SetVisible(false, false);
        // A model with exactly one skeletal animation starts playing it.
        if (model && model->GetAnimationCount(1) == 1) model->PlaySkeletalAnimation(0, -1.0f, 16, 0.0f, 2, 1.0f);

        auto* visible = static_cast<VisibleObject*>(object);
        visible->SetUserInt(static_cast<int>(flag));
        visible->SetShortName(o.name.c_str());
        object->SetUserValue(m_layerId);
        object->SetPosition(o.position);
        object->SetScale(o.scale);
        object->SetRotation(o.rotation);
        // A repeated id replaces the earlier entry, so clones and groups see the last object with
        // that id.
        ids[o.id] = object;
        if (v >= 0x10002) visible->SetUserInt2(static_cast<int>(o.billboard));
        if (v >= 0x10001) {
            visible->SetStringCount(static_cast<int>(o.strings.size()));
            for (std::size_t k = 0; k < o.strings.size(); ++k) visible->SetString(static_cast<int>(k), o.strings[k].c_str());
        }
        SetProgress(static_cast<std::uint32_t>(((n - i - 1) << 16) / (n + 1) + 1));
    }
    LogInfo("Count objects in scene: cloned: %d, collider: %d, helper: %d, hidden: %d", m_cloned, m_collider, m_helper,
            m_hidden);
    // Members that were not built, or are not visible objects, are skipped without a message; an
    // object may join several groups.
    for (const GroupRecord& g : s.groups)
        for (std::uint32_t id : g.members) {
            const auto found = ids.find(id);
            if (found != ids.end() && found->second->IsVisibleObject())
                m_scene->AddNamedObject(static_cast<VisibleObject*>(found->second), g.name);
        }
    // Each LOD group is read from its saved offset with a fresh reader over the whole file, and
    // its members are found through ids. A group that cannot be made is skipped.
    for (std::size_t offset : s.lodGroups) {
        auto* group = static_cast<LodGroup*>(m_scene->CreateLodGroup());
        if (!group) continue;
        BinaryReader in(m_fileData, m_fileSize);
        in.Seek(offset);
        group->Read(in, v, ids);
    }
    return true;
}

}  // namespace quor::world
