#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/core/math/Matrix.h"
#include "world/core/track/KeyCurve.h"
#include "world/fx/FxBase.h"
#include "world/fx/KeyLists.h"
#include "world/fx/ParticleMath.h"
#include "world/fx/SheetFile.h"

namespace quor::render {
class IPrimitive;
class ITexture;
}  // namespace quor::render

namespace quor::world {

class Camera;

// An effect node that emits textured quads from one of six shapes, moves them with velocity,
// gravity, friction and direction jitter, and draws every live particle in one primitive.
// Records come from a pool fixed at load through a free list; the live set is a bitmap over
// the pool, so update and drawing walk the live records in pool order.
class ParticleSystem : public FxBase {
public:
    // The frame the particle positions are kept in ("TrackActionType").
    enum class Space { kWorld, kEmitter, kAncestor };
    static constexpr int kMinPool = 8;
    // What one node may ask for, whatever its file says: live particles (the pool), frames of
    // the replay table, and the particle steps one update may spend replaying.
    static constexpr int kMaxPool = 1 << 16;
    static constexpr int kMaxSnapshotFrames = 1 << 15;
    static constexpr long kReplayBudget = 1L << 18;

    ParticleSystem();
    ~ParticleSystem() override;

    bool LoadFromXml(common::IXmlNode* node, std::uint32_t flags) override;
    void SetPlaying(bool play) override;
    void Reset() override;
    void Deactivate() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void SetPlaySpeed(float speed) override;
    float GetTextureAnimLength() override;
    void GetTextureAnimInfo(float* columns, float* rows, float* third, float* fourth, char* name, float* length,
                            bool* flag) override;
    void SetTextureAnimLength(float length) override;
    bool SetTime(float time) override;
    void SetFrameTableMode(std::uint8_t on) override;
    void RebuildBuffers() override;
    bool GetBoundingBox(Vec3* min, Vec3* max) override;
    bool UpdateCulling() override;
    void DumpProperties(common::IXmlNode* parent) override;

    // --- the steps, reachable one by one ---
    // Emits up to count particles (fewer when the pool runs out).
    void Emit(int count);
    // Ages and moves every live particle by dt, recycling the expired ones first.
    void Integrate(float dt);
    // Width and height factors of a particle at life fraction t.
    std::pair<float, float> ComputeSpriteScale(float t) const;
    // True when no curve varies the sprite scale over a life: every live particle has one scale.
    bool SpriteScaleFixed() const;
    // Writes the four vertices of quad i. Render prepares the frame first (PrepareQuads).
    void BuildQuad(int i, Particle& particle, float a, float b, std::uint32_t colour);
    // The per-render frame of the quads: facing axes, rotation and scale; false without an
    // active camera (nothing can face it).
    bool PrepareQuads();

    // --- what tests and reports read ---
    int LiveCount() const { return m_liveCount; }
    int PoolCapacity() const { return static_cast<int>(m_capacity); }
    // "ParticlesPerSecond" as read, before the world's particle factor.
    std::uint32_t ParticlesPerSecond() const { return m_p.perSecond; }
    int FreeCount() const;
    // The live records in pool order.
    std::vector<const Particle*> LiveParticles() const;
    const std::vector<ParticleAnchor>& Anchors() const { return m_anchors; }
    Space GetSpace() const { return m_space; }
    const EmissionShape& Shape() const { return m_shape; }
    bool HasSheet() const { return m_isSheet; }
    const SheetGrid& Grid() const { return m_grid; }
    float TicksPerFrame() const { return m_ticksPerFrame; }
    render::ITexture* Texture() const { return m_texture; }
    render::IPrimitive* Primitive() const { return m_primitive; }
    float Accumulator() const { return m_accumulator; }
    void BoundsOf(Vec3& reference, Vec3& min, Vec3& max) const {
        reference = m_boundsRef;
        min = m_boundsMin;
        max = m_boundsMax;
    }
    // The quad axes of the last PrepareQuads: height A, width B and the facing normal.
    const Vec3& AxisA() const { return m_axisA; }
    const Vec3& AxisB() const { return m_axisB; }
    const Vec3& Normal() const { return m_normal; }
    std::size_t SnapshotFrames() const { return m_snapshots.size(); }
    std::uint8_t SnapshotMode() const { return m_snapshotMode; }

private:
    struct Params {
        float emissionLifeSpan = 1.0f;
        float gravity = 0.0f;
        float friction = 0.0f;
        std::uint32_t perSecond = 0;
        float minLife = 1.0f, maxLife = 1.0f;
        float minRadius = 10.0f, maxRadius = 10.0f;
        bool alongMoveDir = true;
        Vec3 particleDir{0.0f, 1.0f, 0.0f};
        float minSpin = 0.0f, maxSpin = 0.0f;
        float minAngle = 0.0f, maxAngle = 0.0f;
        int blendMode = 1;
        float clockRotate = 0.0f;
        int dirType = 0;
        Vec3 randomSum;
        std::uint32_t anchorSum = 0;
        float earlierTime = 0.0f;
        bool emitEven = true;
        bool emitAtBegin = false;
        int colorType = 1;
        std::uint32_t scaleTimeType = 0;
        std::uint32_t scaleStyle = 0;
    };

    void ReadParams(common::IXmlNode* node);
    bool LoadParticleTexture(const char* name);
    void FreeAll();
    void Recycle(Particle* p);
    void Take(Particle* p);
    // A free record (recycled first, then the next never used), or null when all are live.
    Particle* NextFree();
    bool HasFree() const { return m_free || m_pool.size() < m_capacity; }
    // The words of the live mask that cover the records made so far: no bit is set past them,
    // so the walks stop there and a pool far larger than its particles costs what it made (a
    // replay steps through thousands of frames).
    std::size_t MadeWords() const { return (m_pool.size() + 63) / 64; }
    // Each live particle in pool order; empty words of the mask are skipped whole, so a large,
    // mostly free pool costs its live particles, not its size.
    template <typename Visit>
    void ForEachLive(Visit visit) const {
        for (std::size_t w = 0, words = MadeWords(); w < words; ++w)
            for (std::uint64_t bits = m_live[w]; bits; bits &= bits - 1)
                visit(m_pool.Word(w)[__builtin_ctzll(bits)]);
    }
    // The emission of one frame by the rules of "EmitEven", the linger flag and the burst time.
    int ChooseEmissionCount(float dt, int rate, float& lastBurst);
    bool EmissionAllowed() const;
    void UpdateAncestor();
    // The node the particles move with (ancestor space), found on the parent chain where it is
    // used: the host may re-parent the effect or let a model above it go between the frame's
    // update and its drawing, so no pointer to it is kept.
    SpaceObject* Ancestor() const;
    void SnapshotStep(int rate);
    int FrameIndex() const;
    int FrameCountOfLife() const;
    void RecordSnapshot();
    void RestoreSnapshot();
    void ResizeSnapshots();
    Camera* ActiveCamera() const;

    Params m_p;
    EmissionShape m_shape;
    float m_accumulator = 0.0f;
    float m_lastBurst = -1.0f;
    Space m_space = Space::kWorld;
    int m_ancestorLevel = 0;
    Matrix m_toAncestor;

    // The records, made as emission first reaches them, in chunks that never move: a record's
    // address holds while the pool lives (the free list and the anchors point at records), and
    // a pool sized for a long life allocates what it holds, not its capacity. The chunks double
    // from one live-mask word's 64 records up to kChunk, then stay at kChunk: the many systems
    // that only ever hold a few records make a few small chunks, not one large one each.
    class Pool {
    public:
        static constexpr std::size_t kWord = 64;     // the live mask's word
        static constexpr std::size_t kChunk = 1024;  // a power of two multiple of kWord
        std::size_t size() const { return m_size; }
        Particle& operator[](std::size_t i) { return m_chunks[ChunkOf(i)][OffsetIn(i)]; }
        const Particle& operator[](std::size_t i) const { return m_chunks[ChunkOf(i)][OffsetIn(i)]; }
        // The 64 records of word w of the live mask, side by side in one chunk (every chunk
        // starts on a word).
        Particle* Word(std::size_t w) { return &(*this)[w * kWord]; }
        const Particle* Word(std::size_t w) const { return &(*this)[w * kWord]; }
        // A new record after the last; the caller keeps the count within the capacity given
        // to Clear (the last chunk holds only what is left of it).
        Particle& Add() {
            if (m_size == m_made) {
                const std::size_t chunk = std::min(m_size == 0 ? kWord : std::min(m_size, kChunk), m_capacity - m_size);
                m_chunks.push_back(std::make_unique<Particle[]>(chunk));
                m_made += chunk;
            }
            Particle& p = (*this)[m_size];
            p.slot = static_cast<std::uint32_t>(m_size++);
            return p;
        }
        void GrowTo(std::size_t n) {
            while (m_size < n) Add();
        }
        // Drops every record; later records count against the new capacity.
        void Clear(std::size_t capacity = 0) {
            m_chunks.clear();
            m_chunks.shrink_to_fit();
            m_size = 0;
            m_made = 0;
            m_capacity = capacity;
        }

    private:
        // Below kChunk, chunk c > 0 holds [kWord << (c - 1), kWord << c); from kChunk on, each
        // holds kChunk records.
        static constexpr std::size_t kSmallChunks = std::size_t(std::bit_width(kChunk / kWord));
        static std::size_t ChunkOf(std::size_t i) {
            return i < kChunk ? std::size_t(std::bit_width(i / kWord)) : kSmallChunks - 1 + i / kChunk;
        }
        static std::size_t OffsetIn(std::size_t i) {
            if (i >= kChunk) return i % kChunk;
            return i < kWord ? i : i - std::bit_floor(i);
        }

        std::vector<std::unique_ptr<Particle[]>> m_chunks;
        std::size_t m_size = 0;
        std::size_t m_made = 0;  // records the chunks hold
        std::size_t m_capacity = 0;
    };
    // Records made so far; never grows past m_capacity.
    Pool m_pool;
    std::size_t m_capacity = 0;
    Particle* m_free = nullptr;  // guard: self (into the system's pool)
    std::vector<std::uint64_t> m_live;
    int m_liveCount = 0;
    std::vector<ParticleAnchor> m_anchors;

    ColorKeyList m_colorFrame;
    ColorKeyList m_colorFramePar;
    KeyCurve m_radiusCurve;
    KeyCurve m_scaleCurve;
    KeyCurve m_heightCurve;
    KeyCurve m_ratioCurve;

    render::ITexture* m_texture = nullptr;  // guard: owned (released with the system)
    void* m_surface = nullptr;  // guard: self (m_texture's surface, released with it)
    bool m_isSheet = false;
    // "Texture" as read; the sheet's file name when it names a sheet, else empty.
    std::string m_textureName;
    std::string m_sheetName;
    SheetFile m_sheet;
    SheetGrid m_grid;
    float m_sheetStart = 0.0f;
    float m_frameDuration = 0.0f;
    float m_ticksPerFrame = 0.0f;
    float m_tickCounter = 0.0f;

    render::IPrimitive* m_primitive = nullptr;  // guard: owned (released with the system)
    Vec3 m_boundsRef;
    Vec3 m_boundsMin;
    Vec3 m_boundsMax;

    std::vector<std::vector<Particle>> m_snapshots;
    std::uint8_t m_snapshotMode = 0;
    float m_snapshotStart = 0.0f;

    // The frame PrepareQuads sets up for BuildQuad.
    Vec3 m_axisA, m_axisB, m_normal;
    Matrix m_quadRotation;
    bool m_turnCentre = false;
    bool m_turnMotion = false;
    float m_quadScale = 1.0f;
};

}  // namespace quor::world
