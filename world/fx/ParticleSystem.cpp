/*
 * The particle effect node. It reads its parameters, colour lists, curves and texture (a plain
 * image or a sprite sheet) from XML. It keeps a pool of particle records whose size is fixed at
 * load, tracked by a bitmask of live slots and a free list. Each Update emits new particles and
 * integrates live ones, either directly or, in frame-table mode, by recording and restoring
 * per-frame snapshots so any time can be replayed. LoadFromXml must succeed before Update or
 * Render can work, since it sizes the pool, the live words and the quad primitive; Release undoes
 * all of it. Integrate leaves bounds that UpdateCulling turns into a sphere, and Render skips
 * drawing when the latest UpdateCulling set m_culled. Render writes one quad per live particle
 * into that single primitive.
 */
#include "world/fx/KeyLists.h"
#include "world/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "platform/host/ITexture.h"
#include "platform/host/IXmlNode.h"
#include "platform/win32/Clock.h"
#include "world/core/Camera.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/IScene.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Random.h"
#include "world/core/WorldSettings.h"
#include "world/core/XmlNodePtr.h"

namespace quor::world {

namespace {

// Used to turn degrees into radians and TextureClockRotate into radians.
constexpr float kPi = 3.14159265358979f;
// Vertex format passed to CreatePrimitive together with kQuadList.
constexpr std::uint32_t kQuadFormat = 0x142;
constexpr int kQuadList = 7;

// Reads three floats, each defaulting to its component of def. If any value read is not finite
// (NaN or infinity), the whole default comes back, not just that one component: "1 nan 0" gives
// def.
Vec3 ReadFloat3(common::IXmlNode* node, const char* name, const Vec3& def) {
    const float d[3] = {def.x, def.y, def.z};
    float v[3];
    ReadXmlFloat3(node, "", name, v, d);
    for (float c : v)
        if (!std::isfinite(c)) return def;
    return {v[0], v[1], v[2]};
}

// A double into [lo, hi] (NaN gives lo).
int ClampToInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

// Multiplies v as a row vector by the upper-left 3x3 of m, so only rotation and scale apply and
// the translation row is ignored.
Vec3 Turn(const Vec3& v, const Matrix& m) {
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

// v turned by angle about the unit axis n.
Vec3 RotateAbout(const Vec3& v, const Vec3& n, float c, float s) {
    // Rodrigues' rotation formula. The caller passes the cosine and sine already computed, so
    // BuildQuad works them out once and uses them for both W and H.
    const Vec3 cross = Vec3Cross(n, v);
    const float along = Vec3Dot(n, v) * (1.0f - c);
    return v * c + cross * s + n * along;
}

// Multiplies each 8-bit channel separately as fractions of 255. For example 0x80 times 0xFF stays
// about 0x80, and 0x80 times 0x80 gives about 0x40.
std::uint32_t MultiplyColors(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float x = float((a >> shift) & 0xFFu) / 255.0f;
        const float y = float((b >> shift) & 0xFFu) / 255.0f;
        out |= std::uint32_t(ClampToByte(x * y * 255.0f)) << shift;
    }
    return out;
}

// The per-second count is scaled by the global ParticleFactor and clamped to [0, INT_MAX]. For
// example, 100 per second with a factor of 0.5 gives 50.
int ParticleRate(std::uint32_t perSecond) {
    return ClampToInt(static_cast<double>(perSecond) * static_cast<double>(ParticleFactor()), 0, 0x7FFFFFFF);
}

// Renders a sheet cell lasts: its length over the frame step and the sheet's divisor. With no
// frame step (the host has not set its speed yet) no time passes and the cells stand still.
float SheetTicksPerFrame(double length, float third) {
    // Example: a length of 1000 with 50 ms frames and a divisor of 2 gives 10 renders per cell. A
    // divisor of 0 counts as 1. Returning the float maximum means BuildQuad's tick counter never
    // passes it.
    const double ms = GetFrameMilliseconds();
    const double ticks = ms > 0.0 ? length / ms / (third != 0.0f ? double(third) : 1.0) : 0.0;
    if (!(ms > 0.0) || !std::isfinite(ticks)) return std::numeric_limits<float>::max();
    return static_cast<float>(std::min(ticks, double(std::numeric_limits<float>::max())));
}

}  // namespace

// Both matrices start as identity so ancestor space and quad rotation are neutral until the first
// UpdateAncestor or PrepareQuads.
ParticleSystem::ParticleSystem() {
    m_kind = kFxKindParticles;
    MatrixIdentity(m_toAncestor);
    MatrixIdentity(m_quadRotation);
}

// The qualified call runs this class's Release, which frees the primitive, the texture and the
// pool before the base releases its own state.
ParticleSystem::~ParticleSystem() { ParticleSystem::Release(); }

// --- load ----------------------------------------------------------------------------------------

void ParticleSystem::ReadParams(common::IXmlNode* node) {
    // Angles and spins are read here in degrees; LoadFromXml converts them afterwards. Attributes
    // read into (void) are consumed but not kept.
    Params& p = m_p;
    p.emissionLifeSpan = ReadFxFloat(node, "EmissionLifeSpan", m_lifeSpan);
    m_shape.type = node->GetIntAttribute("", "EmissionType", 0);
    (void)ReadFxFloat(node, "EmissionRadius", 10.0f);  // read by the format, the radius curve rules
    m_shape.height = ReadFxFloat(node, "EmissionHight", 5.0f);
    m_shape.inside = node->GetBoolAttribute("", "Inside", true);
    p.gravity = ReadFxFloat(node, "Gravity", 0.0f);
    p.friction = ReadFxFloat(node, "Friction", 0.0f);
    p.perSecond = node->GetUIntAttribute("", "ParticlesPerSecond", 0);
    p.minLife = ReadFxFloat(node, "MinSpriteLifespan", 1.0f);
    p.maxLife = ReadFxFloat(node, "MaxSpriteLifespan", 1.0f);
    p.minRadius = ReadFxFloat(node, "MinRadius", 10.0f);
    p.maxRadius = ReadFxFloat(node, "MaxRadius", 10.0f);
    p.alongMoveDir = node->GetBoolAttribute("", "AlongMoveDir", true);
    (void)ReadFxFloat(node, "SpriteStartScale", 1.0f);
    (void)ReadFxFloat(node, "SpriteEndScale", 1.0f);
    const Vec3 planeDir = ReadFloat3(node, "PlaneDir", {0.0f, 1.0f, 0.0f});
    p.particleDir = ReadFloat3(node, "ParticleDir", {0.0f, 1.0f, 0.0f});
    m_shape.minSpeed = ReadFxFloat(node, "MinSpriteVelocity", 100.0f);
    m_shape.maxSpeed = ReadFxFloat(node, "MaxSpriteVelocity", 100.0f);
    p.minSpin = ReadFxFloat(node, "MinSpin", 0.0f);
    p.maxSpin = ReadFxFloat(node, "MaxSpin", 0.0f);
    p.minAngle = ReadFxFloat(node, "MinOrigDegree", 0.0f);
    p.maxAngle = ReadFxFloat(node, "MaxOrigDegree", 0.0f);
    p.blendMode = node->GetIntAttribute("", "BlendMode", 1);
    (void)ReadFxFloat(node, "StartAlpha", 1.0f);
    (void)ReadFxFloat(node, "EndAlpha", 0.0f);
    m_zEnabled = node->GetBoolAttribute("", "EnableZBuffer", true) ? 1 : 0;
    char texture[256] = {};
    node->GetStringAttribute("", "Texture", texture, sizeof texture, "");
    texture[sizeof texture - 1] = '\0';
    m_textureName = texture;
    // TextureClockRotate counts quarter turns: 1 becomes pi/2 radians, 2 becomes pi.
    p.clockRotate = ReadFxFloat(node, "TextureClockRotate", 0.0f) * 0.5f * kPi;
    p.dirType = node->GetIntAttribute("", "DirType", 0);
    p.randomSum = ReadFloat3(node, "RandomSum", Vec3());
    p.anchorSum = node->GetUIntAttribute("", "AnchorSum", 0);
    m_anchors.clear();
    p.earlierTime = ReadFxFloat(node, "EarlierTime", 0.0f);
    // A non-zero EarlierTime makes the system linger. Emission stops EarlierTime seconds before
    // the life span ends, and Deactivate moves the system to kFxFinishing instead of kFxInactive.
    m_linger = p.earlierTime != 0.0f ? 1 : 0;
    p.emitEven = node->GetBoolAttribute("", "EmitEven", true);
    p.emitAtBegin = node->GetBoolAttribute("", "EmitAtBegin", false);
    const int track = node->GetIntAttribute("", "TrackActionType", 0);
    // 0 means world space and 1 emitter space. Any other value means ancestor space at level track
    // - 2. Track 2 names the parent, track 3 the grandparent, and negative values also fall to
    // level 0, the parent.
    m_space = track == 0 ? Space::kWorld : (track == 1 ? Space::kEmitter : Space::kAncestor);
    m_ancestorLevel = track >= 2 ? track - 2 : 0;

    m_colorFrame.Clear();
    m_colorFramePar.Clear();
    // When IsColorParticle is present, it picks which single list ColorFrame fills (the
    // per-particle list when true) and sets colorType to 1 or 0. Otherwise ColorType (default 1)
    // is read and both lists are filled.
    if (node->HasAttribute("", "IsColorParticle")) {
        const bool perParticle = node->GetBoolAttribute("", "IsColorParticle", false);
        p.colorType = perParticle ? 1 : 0;
        XmlNodePtr list(node->FirstChildElement("ColorFrame"));
        ReadColorKeyList(list.Get(), perParticle ? m_colorFramePar : m_colorFrame);
    } else {
        p.colorType = node->GetIntAttribute("", "ColorType", 1);
        XmlNodePtr list(node->FirstChildElement("ColorFrame"));
        ReadColorKeyList(list.Get(), m_colorFrame);
        XmlNodePtr par(node->FirstChildElement("ColorFramePar"));
        ReadColorKeyList(par.Get(), m_colorFramePar);
    }
    // The curves are reset so a reload does not add keys on top of the previous load's keys.
    m_radiusCurve = KeyCurve();
    m_scaleCurve = KeyCurve();
    m_heightCurve = KeyCurve();
    m_ratioCurve = KeyCurve();
    XmlNodePtr radius(node->FirstChildElement("EmissionRadiusFrame"));
    ReadFloatKeyList(radius.Get(), m_radiusCurve);
    p.scaleTimeType = node->GetUIntAttribute("", "ScaleTimeType", 0);
    p.scaleStyle = node->GetUIntAttribute("", "ScaleStyle", 0);
    XmlNodePtr scale(node->FirstChildElement("SpriteScaleFrame"));
    ReadFloatKeyList(scale.Get(), m_scaleCurve);
    XmlNodePtr height(node->FirstChildElement("SpriteHeightFrame"));
    ReadFloatKeyList(height.Get(), m_heightCurve);
    // HWRatio is either the word "FloatKeyFrame", meaning a key list child supplies the ratio, or
    // a plain number that becomes a one-key curve in mode 0.
    char ratio[64] = {};
    node->GetStringAttribute("", "HWRatio", ratio, sizeof ratio, "");
    ratio[sizeof ratio - 1] = '\0';
    if (std::strcmp(ratio, "FloatKeyFrame") == 0) {
        XmlNodePtr list(node->FirstChildElement("HWRatioFrame"));
        ReadFloatKeyList(list.Get(), m_ratioCurve);
    } else {
        m_ratioCurve.SetMode(0);
        m_ratioCurve.AddKey(0.0f, ReadFxFloat(node, "HWRatio", 1.0f));
    }
    // The emission plane is built from PlaneDir only after every other attribute has been read.
    m_shape.plane = MakeEmissionPlane(planeDir);
}

// Returns false only when there is no renderer or a sheet file has bad numbers. A missing texture
// is logged and replaced by a created placeholder, and the call still returns true.
bool ParticleSystem::LoadParticleTexture(const char* name) {
    render::IRenderer* renderer = Interfaces().renderer;
    if (!renderer) return false;
    m_isSheet = false;
    // Only a sheet has a sheet name for the host to read back.
    m_sheetName.clear();
    if (IsSheetName(name)) {
        m_isSheet = true;
        m_sheetName = name;
        const SheetResult read = ReadSheetFile(name, m_sheet);
        if (read == SheetResult::kBadNumbers) {
            LogError("Sprite texture file %s is not found!", name);
            return false;
        }
        // A missing sheet keeps default sheet values and no texture, so the check below creates
        // the 32x32 placeholder.
        if (read == SheetResult::kMissing) {
            LogError("Sprite texture file %s is not found!", name);
            m_sheet = SheetFile();
        } else {
            m_texture = renderer->LoadTexture(m_sheet.texture.c_str(), 0, 0, -3, 0, 0, 0);
            if (!m_texture) {
                LogError("Spr贴图：%s 丢失", m_sheet.texture.c_str());
                m_texture = renderer->CreateTexture(256, 256, 0, 0, 1, 0);
            }
        }
        m_tickCounter = 0.0f;
        // The counts as the node uses them are the counts it reports.
        if (m_sheet.columns == 0.0f) m_sheet.columns = 1.0f;
        if (m_sheet.rows == 0.0f) m_sheet.rows = 1.0f;
        m_grid = SheetGrid(m_sheet.columns, m_sheet.rows);
        // The sheet's fourth value is divided by the column count. For example, 2 with 4 columns
        // gives 0.5.
        m_sheetStart = m_sheet.fourth * (1.0f / m_grid.Columns());
        // Setting 0 to 1 keeps the divisor used for ticks per cell non-zero.
        if (m_sheet.third == 0.0f) m_sheet.third = 1.0f;
        m_frameDuration = m_sheet.length;
        m_ticksPerFrame = SheetTicksPerFrame(m_frameDuration, m_sheet.third);
    } else {
        m_texture = renderer->LoadTexture(name, 0, 0, -3, 0, 0, 0);
    }
    if (!m_texture) {
        LogError("粒子贴图：%s 丢失", name);
        m_texture = renderer->CreateTexture(32, 32, 0, 0, 1, 0);
        // The placeholder is ours too: its handle lets Release give it back.
        m_surface = m_texture ? m_texture->GetSurface() : nullptr;
        return true;
    }
    // A texture with its own duration fills in any life span below 0.01 s. For example, a minLife
    // of 0 with a duration of 2 becomes 2.
    const float duration = m_texture->GetDuration();
    if (duration > 0.0f) {
        if (m_p.minLife < 0.01f) m_p.minLife = duration;
        if (m_p.maxLife < 0.01f) m_p.maxLife = duration;
    }
    m_surface = m_texture->GetSurface();
    return true;
}

// Any failure after the base load runs Release and clears m_loaded, so a failed node holds no
// primitive, texture or pool.
bool ParticleSystem::LoadFromXml(common::IXmlNode* node, std::uint32_t flags) {
    if (!FxBase::LoadFromXml(node, flags)) return false;
    ReadParams(node);
    // Degrees to radians: 90 becomes about 1.5708.
    m_p.minAngle = m_p.minAngle / 180.0f * kPi;
    m_p.maxAngle = m_p.maxAngle / 180.0f * kPi;
    m_p.minSpin = m_p.minSpin / 180.0f * kPi;
    m_p.maxSpin = m_p.maxSpin / 180.0f * kPi;

    auto fail = [this] {
        ParticleSystem::Release();
        m_loaded = 0;
        return false;
    };
    if (m_textureName.empty()) {
        LogError("Particle's texture is empty!");
        return fail();
    }
    if (!LoadParticleTexture(m_textureName.c_str())) return fail();

    m_accumulator = 0.0f;
    m_snapshotStart = 0.0f;
    // With -1 the first burst of a non-even emitter is due at time 0, because 0 - (-1) >= 1.
    m_lastBurst = -1.0f;

    // The pool holds as many records as can be alive at once when each lives maxLife. For example,
    // 50 per second times 2 s gives 100. The value is clamped to [kMinPool, kMaxPool], and NaN
    // gives kMinPool. The unscaled perSecond is used, not the factor-scaled rate.
    const double wanted = static_cast<double>(m_p.perSecond) * static_cast<double>(m_p.maxLife);
    if (wanted > kMaxPool) LogWarning("particle pool of %.0f records limited to %d", wanted, kMaxPool);
    const int capacity = ClampToInt(wanted, kMinPool, kMaxPool);

    m_effect = SharedMaterialForBlend(m_p.blendMode, 1, false);
    render::IRenderer* renderer = Interfaces().renderer;
    m_primitive = renderer ? renderer->CreatePrimitive(kQuadList, kQuadFormat) : nullptr;
    if (!m_primitive) {
        LogError("particle system %s: no primitive", m_name);
        return fail();
    }
    m_primitive->SetVertexCount(capacity, -1, 0, 0);
    m_primitive->SetEffect(m_effect);
    m_primitive->SetTexture(0, m_texture);
    m_drawState = m_primitive->GetVertexBuffer();
    if (m_drawState) m_drawState->SetFlags(96);
    ApplyRenderState(0, -1);

    m_boundsRef = m_boundsMin = m_boundsMax = Vec3();
    // Records are made as emission first reaches them, in pool order (Pool).
    m_pool.Clear(static_cast<std::size_t>(capacity));
    m_capacity = static_cast<std::size_t>(capacity);
    m_free = nullptr;
    // One 64-bit live word covers each 64 records, rounded up: a capacity of 100 needs 2 words.
    m_live.assign((m_capacity + 63) / 64, 0);
    m_liveCount = 0;
    m_snapshotMode = 0;
    return true;
}

// --- play state ----------------------------------------------------------------------------------

void ParticleSystem::SetPlaying(bool play) { FxBase::SetPlaying(play); }

// Each set bit is found with count-trailing-zeros and cleared with bits & (bits - 1). For example,
// 0b1010 visits slot 1 and then slot 3. Each live record is pushed onto the free list and its word
// cleared.
void ParticleSystem::FreeAll() {
    for (std::size_t w = 0, words = MadeWords(); w < words; ++w) {
        std::uint64_t bits = m_live[w];
        while (bits) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            m_pool[i].next = m_free;
            m_free = &m_pool[i];
        }
        m_live[w] = 0;
    }
    m_liveCount = 0;
    // Anchors name particles: none outlives its particle.
    m_anchors.clear();
}

void ParticleSystem::Reset() {
    FxBase::Reset();
    FreeAll();
    // Rearms the burst so a non-even emitter fires again at once after the reset.
    m_lastBurst = -1.0f;
}

void ParticleSystem::Deactivate() {
    // A second call while finishing returns early, so the base deactivation is not run again.
    if (m_state == kFxFinishing) return;
    FxBase::Deactivate();
    // In kFxFinishing, Update switches to kFxInactive once no particle is left alive.
    m_state = m_linger ? kFxFinishing : kFxInactive;
}

// Each handle is nulled after release, so a later call, such as the destructor's after a failed
// load, finds nothing of this class left to release. The texture is released only when the
// renderer reports its surface ready.
void ParticleSystem::Release() {
    render::IRenderer* renderer = Interfaces().renderer;
    if (m_primitive && renderer) renderer->ReleasePrimitive(m_primitive);
    m_primitive = nullptr;
    m_drawState = nullptr;
    if (m_texture && renderer && renderer->IsTextureReady(m_surface)) renderer->ReleaseTexture(m_texture);
    m_texture = nullptr;
    m_surface = nullptr;
    m_free = nullptr;
    m_pool.Clear();
    m_capacity = 0;
    m_live.clear();
    m_liveCount = 0;
    m_anchors.clear();
    FxBase::Release();
}

// The speed value is also stored as the sheet's frame duration, and the renders per cell are
// recomputed from it.
void ParticleSystem::SetPlaySpeed(float speed) {
    FxBase::SetPlaySpeed(speed);
    if (m_texture) m_texture->SetSpeed(speed);
    m_frameDuration = speed;
    m_ticksPerFrame = SheetTicksPerFrame(speed, m_sheet.third);
}

float ParticleSystem::GetTextureAnimLength() { return m_frameDuration; }

// Each out pointer may be null. name receives at most SheetFile::kMaxTexture characters plus a
// terminator, so the caller's buffer needs one more byte than that.
void ParticleSystem::GetTextureAnimInfo(float* columns, float* rows, float* third, float* fourth, char* name,
                                        float* length, bool* flag) {
    if (columns) *columns = m_sheet.columns;
    if (rows) *rows = m_sheet.rows;
    if (third) *third = m_sheet.third;
    if (fourth) *fourth = m_sheet.fourth;
    if (name) {
        const std::size_t n = std::min(m_sheetName.size(), SheetFile::kMaxTexture);
        std::memcpy(name, m_sheetName.data(), n);
        name[n] = '\0';
    }
    if (length) *length = m_frameDuration;
    if (flag) *flag = m_sheet.loop;
}

void ParticleSystem::SetTextureAnimLength(float length) {
    m_frameDuration = length;
    m_ticksPerFrame = SheetTicksPerFrame(length, m_sheet.third);
}

bool ParticleSystem::SetTime(float time) {
    // The time before the jump is kept as the starting point of a later replay. lastBurst is set
    // one second back so a non-even burst is due at once.
    m_snapshotStart = m_time;
    m_lastBurst = time - 1.0f;
    return FxBase::SetTime(time);
}

void ParticleSystem::SetFrameTableMode(std::uint8_t on) {
    FxBase::SetFrameTableMode(on);
    m_snapshotMode = on;
    // The mode replays from a table; it needs one that holds every frame of the life span.
    if (on && m_snapshots.size() < static_cast<std::size_t>(FrameCountOfLife())) ResizeSnapshots();
}

void ParticleSystem::RebuildBuffers() {
    FxBase::RebuildBuffers();
    // Recorded frames are emptied, so later passes record them again.
    for (auto& snapshot : m_snapshots) snapshot.clear();
    ResizeSnapshots();
}

// The table only grows: a shorter life span keeps the extra, unused frames.
void ParticleSystem::ResizeSnapshots() {
    const std::size_t frames = static_cast<std::size_t>(FrameCountOfLife());
    if (m_snapshots.size() < frames) m_snapshots.resize(frames);
}

bool ParticleSystem::GetBoundingBox(Vec3* min, Vec3* max) {
    // Nothing updates this box: the culling sphere carries the particles' extent.
    if (min) *min = Vec3();
    if (max) *max = Vec3();
    return true;
}

void ParticleSystem::DumpProperties(common::IXmlNode* parent) {
    FxBase::DumpProperties(parent);
    if (!parent) return;
    // The count is written onto the last Fx child element of parent.
    const int count = parent->CountChildElements("Fx");
    if (count <= 0) return;
    XmlNodePtr fx(parent->ChildElement("Fx", count - 1));
    if (fx) fx->SetIntAttribute("", "particle_count", m_liveCount);
}

// Counts the free list plus the records not yet made. For example, capacity 100 with 40 made and 5
// free gives 65.
int ParticleSystem::FreeCount() const {
    int n = 0;
    for (const Particle* p = m_free; p; p = p->next) ++n;
    return n + static_cast<int>(m_capacity - m_pool.size());
}

// Pointers into the pool, in slot order.
std::vector<const Particle*> ParticleSystem::LiveParticles() const {
    std::vector<const Particle*> out;
    out.reserve(static_cast<std::size_t>(m_liveCount));
    ForEachLive([&](const Particle& p) { out.push_back(&p); });
    return out;
}

// --- emission ------------------------------------------------------------------------------------

Particle* ParticleSystem::NextFree() {
    // The free list is used first. A new record is made only while fewer than m_capacity exist,
    // and null means the pool is full.
    if (Particle* p = m_free) {
        m_free = p->next;
        return p;
    }
    if (m_pool.size() >= m_capacity) return nullptr;
    return &m_pool.Add();
}

void ParticleSystem::Take(Particle* p) {
    // slot >> 6 picks the word and slot & 63 the bit: slot 70 is bit 6 of word 1.
    const std::size_t i = p->slot;
    m_live[i >> 6] |= std::uint64_t{1} << (i & 63);
    ++m_liveCount;
}

void ParticleSystem::Recycle(Particle* p) {
    // An anchored particle's anchor is removed by a linear search (at most one entry), so Emit can
    // fill the list again with a fresh point.
    if (p->anchored) {
        for (auto it = m_anchors.begin(); it != m_anchors.end(); ++it) {
            if (it->particle == p) {
                m_anchors.erase(it);
                break;
            }
        }
    }
    const std::size_t i = p->slot;
    m_live[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
    --m_liveCount;
    p->next = m_free;
    m_free = p;
}

bool ParticleSystem::EmissionAllowed() const {
    // Emission needs the playing state, no pause, and a time within the emission life span unless
    // play is endless.
    return m_state == kFxPlaying && !m_paused && (m_time <= m_p.emissionLifeSpan || m_endlessPlay);
}

int ParticleSystem::ChooseEmissionCount(float dt, int rate, float& lastBurst) {
    // A non-even emitter emits the whole rate once per second of m_time. lastBurst is a reference,
    // so a replay can pass its own copy.
    if (!m_p.emitEven) {
        if (m_time - lastBurst >= 1.0f) {
            lastBurst = m_time;
            return rate;
        }
        return 0;
    }
    // A lingering system stops emitting from lifeSpan - earlierTime on: with a life of 5 and an
    // earlier time of 1, nothing is emitted from 4 s.
    if (m_linger && !(m_time < m_lifeSpan - m_p.earlierTime)) return 0;
    // The first frame is one whose start lies strictly before now and no more than dt ago.
    const bool firstFrame = m_startTime < m_time && (m_time - m_startTime) <= dt;
    return ComputeEmissionCount(dt, rate, firstFrame && m_p.emitAtBegin, !HasFree(), m_accumulator);
}

void ParticleSystem::Emit(int count) {
    const bool sheet = m_isSheet;
    const int frames = m_grid.FrameCount();
    for (int n = 0; n < count; ++n) {
        Particle* p = NextFree();
        if (!p) break;
        Vec3 v, offset;
        // With anchorSum 0 every particle gets a fresh point. Otherwise the first anchorSum fresh
        // points are kept as anchors, and later particles reuse one chosen by the millisecond
        // clock modulo the anchor count. anchored is set for every fresh point, even when none is
        // kept.
        if (m_p.anchorSum == 0 || m_anchors.size() < m_p.anchorSum) {
            MakeEmissionPoint(m_shape, m_radiusCurve.Evaluate(m_time), v, offset);
            p->anchored = 1;
            if (m_anchors.size() < m_p.anchorSum) m_anchors.push_back({v, offset, p});
        } else {
            const ParticleAnchor& a = m_anchors[win32::timeGetTime() % m_anchors.size()];
            v = a.velocity;
            offset = a.position;
            p->anchored = 0;
        }
        // The offset is moved into world or ancestor coordinates here. In emitter space it stays
        // local, and Render's draw matrix places it.
        offset += m_posOffset;
        if (m_space == Space::kWorld) {
            const Matrix& world = GetWorldMatrix();
            TransformCoord(offset, world);
            Vec3 turned;
            TransformNormal(v, world, turned);
            v = turned;
        } else if (m_space == Space::kAncestor) {
            TransformCoord(offset, m_toAncestor);
            Vec3 turned;
            TransformNormal(v, m_toAncestor, turned);
            v = turned;
        }
        p->position = offset;
        p->previous = offset;
        p->velocity = v;
        p->startAngle = RandomRange(m_p.minAngle, m_p.maxAngle);
        p->lifeSpan = RandomRange(m_p.minLife, m_p.maxLife);
        const float endAngle = RandomRange(m_p.minSpin, m_p.maxSpin);
        // A particle without a life span turns not at all (it expires at the next step).
        p->spinRate = p->lifeSpan > 0.0f ? (endAngle - p->startAngle) / p->lifeSpan : 0.0f;
        p->size = RandomRange(m_p.minRadius, m_p.maxRadius);
        p->age = 0.0f;
        if (sheet) {
            // Each sheet particle starts on a random cell of the grid.
            p->sheetFrame = Rand() % frames;
            p->sheetAnimated = 1;
        } else {
            p->sheetFrame = 0;
            p->sheetAnimated = 0;
        }
        Take(p);
    }
}

// --- update --------------------------------------------------------------------------------------

void ParticleSystem::UpdateAncestor() {
    // Builds the matrix from the node's local frame into its ancestor's frame. Level 0 gives only
    // its own local matrix (into the parent's frame); level 1 also multiplies by the parent's
    // local matrix, into the grandparent's frame.
    Matrix m;
    GetLocalMatrix(m);
    SpaceObject* node = Parent();
    for (int level = 0; level < m_ancestorLevel && node; ++level) {
        Matrix local;
        node->GetLocalMatrix(local);
        Matrix product;
        MatrixMultiplyPlain(m, local, product);
        m = product;
        node = node->Parent();
    }
    m_toAncestor = m;
}

SpaceObject* ParticleSystem::Ancestor() const {
    if (m_space != Space::kAncestor) return nullptr;
    SpaceObject* node = Parent();
    for (int level = 0; level < m_ancestorLevel && node; ++level) node = node->Parent();
    return node;
}

// Bounds are kept as offsets from one reference position: the lowest live slot's position. They
// start at zero, which is the reference's own offset. m_liveParticles records the count before any
// recycling.
void ParticleSystem::Integrate(float dt) {
    m_liveParticles = static_cast<std::uint32_t>(m_liveCount);
    if (m_liveCount > 0) {
        for (std::size_t w = 0, words = MadeWords(); w < words; ++w) {
            if (m_live[w]) {
                m_boundsRef = m_pool.Word(w)[__builtin_ctzll(m_live[w])].position;
                break;
            }
        }
        m_boundsMin = m_boundsMax = Vec3();
    } else {
        m_boundsRef = Vec3();
    }
    const Vec3 jitter = m_p.randomSum;
    const bool hasJitter = !NearZero(jitter);
    const float friction = m_p.friction, gravity = m_p.gravity;
    const Vec3 ref = m_boundsRef;
    Vec3 lo = m_boundsMin, hi = m_boundsMax;
    for (std::size_t w = 0, words = MadeWords(); w < words; ++w) {
        // bits is a copy, so Recycle clearing live bits during the walk does not disturb it.
        std::uint64_t bits = m_live[w];
        if (!bits) continue;
        Particle* const word = m_pool.Word(w);
        while (bits) {
            Particle& p = word[__builtin_ctzll(bits)];
            bits &= bits - 1;
            // An expired particle is recycled before it moves, so it is drawn one last time at its
            // final position.
            if (p.lifeSpan <= p.age) {
                Recycle(&p);
                continue;
            }
            const float age = p.age + dt;
            // When dt is 0, or too small to change the age, the particle is not integrated.
            if (age != p.age) {
                p.age = age;
                IntegrateParticle(p, dt, friction, gravity, jitter, hasJitter);
            }
            // A particle that stands still (play speed 0) is still drawn where it stands.
            const Vec3 d = p.position - ref;
            lo = {std::min(lo.x, d.x), std::min(lo.y, d.y), std::min(lo.z, d.z)};
            hi = {std::max(hi.x, d.x), std::max(hi.y, d.y), std::max(hi.z, d.z)};
        }
    }
    m_boundsMin = lo;
    m_boundsMax = hi;
}

int ParticleSystem::FrameCountOfLife() const {
    // The number of table frames in the life span, rounded. For example, 2 s at 0.033 s per frame
    // gives 61. The result is 0 when the frame time is not positive.
    if (!(m_frameTime > 0.0f)) return 0;
    return ClampToInt(static_cast<double>(m_lifeSpan) / m_frameTime + 0.5, 0, kMaxSnapshotFrames);
}

int ParticleSystem::FrameIndex() const {
    const int frames = FrameCountOfLife();
    if (frames <= 0) return 0;
    // Rounds the time to the nearest frame and clamps it to the last one: 1.0 s at 0.033 s gives
    // frame 30.
    return ClampToInt(static_cast<double>(m_time) / m_frameTime + 0.5, 0, frames - 1);
}

void ParticleSystem::RecordSnapshot() {
    const std::size_t index = static_cast<std::size_t>(FrameIndex());
    // Only an empty frame is filled, so the first recording wins. A frame recorded with no live
    // particle stays empty and counts as unrecorded.
    if (index >= m_snapshots.size() || !m_snapshots[index].empty()) return;
    std::vector<Particle>& snapshot = m_snapshots[index];
    snapshot.reserve(static_cast<std::size_t>(m_liveCount));
    ForEachLive([&](const Particle& p) { snapshot.push_back(p); });
}

// Copies the frame's particles into slots 0..n-1 and renumbers their slots. Anything beyond the
// capacity is dropped, and the anchors are cleared.
void ParticleSystem::RestoreSnapshot() {
    const std::size_t index = static_cast<std::size_t>(FrameIndex());
    if (index >= m_snapshots.size() || m_capacity == 0) return;
    const std::vector<Particle>& snapshot = m_snapshots[index];
    const std::size_t n = std::min(snapshot.size(), m_capacity);
    m_pool.GrowTo(n);
    std::fill(m_live.begin(), m_live.end(), 0);
    m_anchors.clear();
    for (std::size_t i = 0; i < n; ++i) {
        m_pool[i] = snapshot[i];
        m_pool[i].slot = static_cast<std::uint32_t>(i);
        // Copies name no anchor: the anchors of the recorded frame are gone.
        m_pool[i].anchored = 0;
        m_live[i >> 6] |= std::uint64_t{1} << (i & 63);
    }
    m_liveCount = static_cast<int>(n);
    m_free = nullptr;
    // The other made records are pushed from the top down, so slot n ends up at the head and the
    // lowest slots are reused first.
    for (std::size_t i = m_pool.size(); i-- > n;) {
        m_pool[i].next = m_free;
        m_free = &m_pool[i];
    }
}

// Without a table frame it runs the plain step. A recorded frame is restored. An unrecorded frame
// at play speed 0 or less is rebuilt by rewinding to m_snapshotStart, restoring there, and
// stepping forward at the fixed frame time, recording each frame. At a positive speed one step is
// run and recorded.
void ParticleSystem::SnapshotStep(int rate) {
    const int frames = FrameCountOfLife();
    const int index = FrameIndex();
    const float step = m_frameTime;
    if (frames <= 0 || static_cast<std::size_t>(index) >= m_snapshots.size()) {
        // No table holds this frame: run the plain step.
        const float dt = m_playSpeed * step;
        if (EmissionAllowed()) Emit(ChooseEmissionCount(dt, rate, m_lastBurst));
        Integrate(dt);
        return;
    }
    // Tested before any stepping, so a due non-even burst moves m_lastBurst once, to the final
    // time.
    const bool burstDue = m_time - m_lastBurst >= 1.0f;
    if (m_snapshots[static_cast<std::size_t>(index)].empty()) {
        if (m_playSpeed <= 0.0f) {
            const float target = m_time;
            ParticleSystem::SetTime(m_snapshotStart);
            RestoreSnapshot();
            float lastBurst = m_lastBurst;
            // At most one pass over the table: a target far beyond the life span, or a step lost
            // in the float's precision, still ends the replay. The particle steps spent are
            // bounded too: a replay that would cost more stops short of the target.
            long spent = 0;
            for (int guard = 0; m_time < target && guard <= frames; ++guard) {
                if (spent > kReplayBudget) {
                    LogWarning("particle system %s: replay to %g s cut short after %d frames", m_name,
                               double(target), guard);
                    break;
                }
                if (EmissionAllowed()) Emit(ChooseEmissionCount(step, rate, lastBurst));
                Integrate(step);
                m_time += step;
                RecordSnapshot();
                // Each frame costs one plus its live particles: three frames with 100 alive each
                // cost 303.
                spent += 1 + m_liveCount;
            }
            // The time is set to the target even when the replay stopped short.
            m_time = target;
        } else {
            const float dt = m_playSpeed * step;
            float lastBurst = m_lastBurst;
            if (EmissionAllowed()) Emit(ChooseEmissionCount(dt, rate, lastBurst));
            Integrate(dt);
            RecordSnapshot();
        }
    } else {
        RestoreSnapshot();
    }
    if (burstDue) m_lastBurst = m_time;
}

void ParticleSystem::Update() {
    FxBase::Update();
    const int rate = ParticleRate(m_p.perSecond);
    // The ancestor matrix is refreshed before Emit, which places new particles with it.
    if (m_space == Space::kAncestor) UpdateAncestor();
    // Endless play always takes the direct step, even in frame-table mode.
    if (!m_snapshotMode || m_endlessPlay) {
        const float dt = m_playSpeed * m_frameTime;
        if (EmissionAllowed()) Emit(ChooseEmissionCount(dt, rate, m_lastBurst));
        Integrate(dt);
    } else {
        SnapshotStep(rate);
    }
    if (m_state == kFxFinishing && m_liveCount == 0) m_state = kFxInactive;
}

// --- culling and drawing -------------------------------------------------------------------------

std::pair<float, float> ParticleSystem::ComputeSpriteScale(float t) const {
    // Returns the width and height factors. Type 0 reads the normalised curves at life fraction t;
    // type 1 reads the curves at the system time. Style 0 makes the height scale × ratio, and
    // style 1 uses the height curve. For example, type 0, style 0, scale 2 and ratio 0.5 give (2,
    // 1). Any other combination gives (scale, scale).
    const float scale = m_scaleCurve.KeyCount() ? m_scaleCurve.EvaluateNormalised(t) : 1.0f;
    const std::uint32_t type = m_p.scaleTimeType, style = m_p.scaleStyle;
    if (type == 0 && style == 0) return {scale, scale * m_ratioCurve.EvaluateNormalised(t)};
    if (type == 0 && style == 1)
        return {scale, m_heightCurve.KeyCount() ? m_heightCurve.EvaluateNormalised(t) : scale};
    if (type == 1 && (style == 0 || style == 1)) {
        const float S = m_scaleCurve.Evaluate(m_time);
        if (style == 0) return {S, S * m_ratioCurve.Evaluate(m_time)};
        return {S, m_heightCurve.Evaluate(m_time)};
    }
    return {scale, scale};
}

bool ParticleSystem::SpriteScaleFixed() const {
    const std::uint32_t type = m_p.scaleTimeType, style = m_p.scaleStyle;
    // Scaled by the system's own clock: one value for every particle.
    if (type == 1 && style <= 1) return true;
    // Scale keys make the factors vary with each particle's life.
    if (m_scaleCurve.KeyCount() != 0) return false;
    if (type == 0 && style == 0) return m_ratioCurve.KeyCount() <= 1;
    if (type == 0 && style == 1) return m_heightCurve.KeyCount() == 0;
    return true;
}

bool ParticleSystem::UpdateCulling() {
    // How far a quad's corners reach from its centre: the width and height factors (twice the
    // height along the motion) times the largest size a particle can have.
    const float height = m_p.alongMoveDir ? 2.0f : 1.0f;
    float factor = 0.0f;
    // Example: fixed factors (1, 1) along the motion give 1 + 2 = 3, and with a maxRadius of 10
    // the reach is 30.
    if (SpriteScaleFixed()) {
        if (m_liveCount > 0) {
            const auto [w, h] = ComputeSpriteScale(0.0f);
            factor = std::fabs(w) + height * std::fabs(h);
        }
    } else {
        ForEachLive([&](const Particle& p) {
            const auto [w, h] = ComputeSpriteScale(p.lifeSpan > 0.0f ? p.age / p.lifeSpan : 1.0f);
            factor = std::max(factor, std::fabs(w) + height * std::fabs(h));
        });
    }
    float reach = factor * std::max(std::fabs(m_p.minRadius), std::fabs(m_p.maxRadius));
    // The centre is the reference plus the midpoint of the offset bounds, and the radius is half
    // the box's diagonal.
    Vec3 centre = m_boundsRef + (m_boundsMin + m_boundsMax) * 0.5f;
    float radius = Vec3Length((m_boundsMax - m_boundsMin) * 0.5f);
    // Judged where Render puts them: in a frame, the centres are turned by the frame's world
    // rotation and then placed by the draw matrix; the quads take the frame's x scale outside
    // the emitter's frame.
    SpaceObject* ancestor = Ancestor();
    SpaceObject* frame = ancestor ? ancestor : this;
    if (m_space != Space::kEmitter) {
        Vec3 s;
        frame->GetWorldScale(s);
        reach *= std::fabs(s.x);
    }
    if (m_space == Space::kEmitter || ancestor) {
        Matrix rotation;
        frame->GetWorldRotation(rotation);
        Matrix draw = frame->GetWorldMatrix();
        if (m_p.dirType != 3) MatrixRemoveScale(draw);
        centre = Turn(centre, rotation);
        TransformCoord(centre, draw);
        // The centres' extent is stretched by the rotation and the quads' reach is added. Both are
        // then stretched by the draw matrix, matching Render's placement.
        radius = (radius * MatrixMaxStretch(rotation) + reach) * MatrixMaxStretch(draw);
    } else {
        radius += reach;
    }
    // Render reads the stored result and draws nothing while it is set.
    const bool culled = GetFrameFrustum(kCullPassMain).TestSphere(centre, radius);
    m_culled = culled ? 1 : 0;
    return culled;
}

Camera* ParticleSystem::ActiveCamera() const {
    FxBase* root = GetRoot() ? GetRoot() : const_cast<ParticleSystem*>(this);
    // Returns null when the root's scene is not an IScene.
    auto* scene = dynamic_cast<IScene*>(root->GetScene());
    return scene ? scene->GetActiveCamera() : nullptr;
}

// Caches per-frame state for BuildQuad: the frame's rotation, whether centres and motion are
// turned by it, the x scale, the facing axes from ResolveDirection (starting from Y and X), and
// the unit eye direction as the quad normal, or +Z when the eye vector is zero.
bool ParticleSystem::PrepareQuads() {
    Camera* camera = ActiveCamera();
    if (!camera) return false;
    SpaceObject* ancestor = Ancestor();
    SpaceObject* frame = ancestor ? ancestor : this;
    frame->GetWorldRotation(m_quadRotation);
    m_turnCentre = m_space == Space::kEmitter || ancestor;
    m_turnMotion = m_space != Space::kWorld;
    m_quadScale = 1.0f;
    if (m_space != Space::kEmitter) {
        Vec3 s;
        frame->GetWorldScale(s);
        m_quadScale = s.x;
    }
    Vec3 reference;
    frame->GetWorldPosition(reference);
    Vec3 eye;
    // When GetParam20 returns 0, the eye vector runs from the frame's position to the camera.
    // Otherwise it is the negated third row of the camera's rotation.
    if (camera->GetParam20() == 0) {
        Vec3 at;
        camera->GetWorldPosition(at);
        eye = at - reference;
    } else {
        Matrix rotation;
        camera->GetWorldRotation(rotation);
        eye = -rotation.Row(2);
    }
    m_axisA = {0.0f, 1.0f, 0.0f};
    m_axisB = {1.0f, 0.0f, 0.0f};
    ResolveDirection(m_shape.plane.normal, m_p.particleDir, m_p.dirType, m_p.dirType == 0 && m_p.alongMoveDir, eye,
                     m_axisA, m_axisB);
    m_normal = NormalizeOr(eye, Vec3(0.0f, 0.0f, 1.0f));
    return true;
}

// Quad i fills vertices 4i to 4i+3.
void ParticleSystem::BuildQuad(int i, Particle& p, float a, float b, std::uint32_t colour) {
    Vec3 q = m_turnCentre ? Turn(p.position, m_quadRotation) : p.position;
    const float w = p.size * a * m_quadScale;
    const float h = p.size * b * m_quadScale;
    Vec3 W, H;
    if (!m_p.alongMoveDir) {
        W = m_axisB * w;
        H = m_axisA * h;
    } else {
        // Without motion, or moving along the normal, the quad keeps the facing axes.
        Vec3 d = NormalizeOr(p.position - p.previous, m_axisA);
        Vec3 s = NormalizeOr(Vec3Cross(d, m_normal), m_axisB);
        if (m_turnMotion) {
            s = NormalizeOr(Turn(s, m_quadRotation), m_axisB);
            d = NormalizeOr(Turn(d, m_quadRotation), m_axisA);
        }
        W = s * w;
        H = d * h;
    }
    // The angle is age × spin rate plus the clock rotation plus the start angle. The rotation is
    // about the eye normal.
    if (p.spinRate != 0.0f || m_p.clockRotate > 0.0f) {
        const float angle = p.age * p.spinRate + m_p.clockRotate + p.startAngle;
        const float c = std::cos(angle), sn = std::sin(angle);
        W = RotateAbout(W, m_normal, c, sn);
        H = RotateAbout(H, m_normal, c, sn);
    }
    Vec3 corners[4];
    if (!m_p.alongMoveDir) {
        corners[0] = q - W + H;
        corners[1] = q + W + H;
        corners[2] = q + W - H;
        corners[3] = q - W - H;
    } else {
        // Along the motion the quad's base edge sits at the particle and it reaches 2H forward,
        // the factor 2 that UpdateCulling allows for.
        corners[0] = q - W + H * 2.0f;
        corners[1] = q + W + H * 2.0f;
        corners[2] = q + W;
        corners[3] = q - W;
    }
    // Corner i takes (uv[2i], uv[2i+1]); without a sheet the quad shows the whole texture.
    float uv[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    if (m_isSheet) {
        if (p.sheetAnimated) {
            // The counter is one per system. Each animated particle built adds one, and the
            // particle built when the counter has passed m_ticksPerFrame steps one cell (wrapping
            // to 0) and resets it.
            if (m_tickCounter <= m_ticksPerFrame) {
                m_tickCounter += 1.0f;
            } else {
                m_tickCounter = 0.0f;
                if (++p.sheetFrame >= m_grid.FrameCount()) p.sheetFrame = 0;
            }
        }
        m_grid.FrameRect(p.sheetFrame, uv);
    }
    for (int k = 0; k < 4; ++k)
        m_primitive->SetVertexUV(4 * i + k, &corners[k].x, uv[2 * k], uv[2 * k + 1], colour);
}

void ParticleSystem::Render() {
    if (m_culled) return;
    if (!m_primitive || !PrepareQuads()) {
        // Nothing to face without a camera.
        m_drawnParticles = 0;
        FxBase::Render();
        return;
    }
    m_drawnParticles = static_cast<std::uint32_t>(m_liveCount);
    Matrix draw;
    MatrixIdentity(draw);
    // Emitter space draws with its own world matrix and ancestor space with the ancestor's. World
    // space keeps identity, since its particles are already in world coordinates.
    SpaceObject* frame = m_space == Space::kEmitter ? this : Ancestor();
    if (frame) {
        draw = frame->GetWorldMatrix();
        // The scale is removed unless dirType is 3; BuildQuad applies the x scale itself.
        if (m_p.dirType != 3) MatrixRemoveScale(draw);
    }
    m_primitive->SetTransform(draw.m);

    const std::uint32_t c1 = ColorKeyList::Lookup(m_colorFrame, m_time);
    // At most capacity × ParticleFactor quads are drawn, in slot order.
    const int limit = ClampToInt(static_cast<double>(m_capacity) * ParticleFactor(), 0, kMaxPool);
    m_primitive->SetTexture(0, m_texture);
    const bool animated = m_texture && m_texture->GetState() == 3;
    const bool perParticle = m_colorFramePar.KeyCount() != 0;
    // The life fraction maps onto the per-particle curve's keyed range. For example, keys from 0
    // to 2 with t = 0.25 are read at 0.5.
    const float parFirst = m_colorFramePar.FirstTime(), parSpan = m_colorFramePar.Span();
    // Without curves that vary over a life the factors are the same for every particle.
    const bool fixedScale = SpriteScaleFixed();
    const std::pair<float, float> fixed = fixedScale ? ComputeSpriteScale(0.0f) : std::pair<float, float>{1.0f, 1.0f};
    // The point in its life only matters to a colour curve or a scale that varies with it.
    const bool needsLife = perParticle || !fixedScale;
    int drawn = 0;
    for (std::size_t w = 0, words = MadeWords(); w < words && drawn < limit; ++w) {
        std::uint64_t bits = m_live[w];
        if (!bits) continue;
        Particle* const word = m_pool.Word(w);
        while (bits && drawn < limit) {
            Particle& p = word[__builtin_ctzll(bits)];
            bits &= bits - 1;
            float t = 0.0f;
            if (needsLife) {
                t = p.lifeSpan > 0.0f ? p.age / p.lifeSpan : 1.0f;
                // t is clamped to [0, 1]. NaN fails the first test and becomes 1.
                if (!(t < 1.0f)) t = 1.0f;
                if (!(t > 0.0f)) t = 0.0f;
            }
            const std::uint32_t c2 = perParticle ? ColorKeyList::Lookup(m_colorFramePar, parFirst + parSpan * t) : kColorWhite;
            std::uint32_t colour = c2;
            // 0 uses the system's colour over time, 2 their product, 3 the halfway blend. Type 1
            // and any other value use the per-particle colour, which is white without per-particle
            // keys.
            switch (m_p.colorType) {
            case 0: colour = c1; break;
            case 2: colour = MultiplyColors(c1, c2); break;
            case 3: colour = LerpColor(c1, c2, 0.5f); break;
            default: break;
            }
            // The age is in seconds, the texture's clock in milliseconds.
            if (animated) m_texture->SetTime(p.age * 1000.0f);
            const auto [a, b] = fixedScale ? fixed : ComputeSpriteScale(t);
            BuildQuad(drawn, p, a, b, colour);
            ++drawn;
        }
    }
    // The primitive draws only when at least one quad was built.
    if (drawn > 0) {
        m_primitive->SetVertexCountUsed(drawn);
        m_primitive->Draw(-1, -1, 0);
    }
    FxBase::Render();
}

}  // namespace quor::world
