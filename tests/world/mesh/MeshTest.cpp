/*
 * Drives a Mesh made of one or more mesh files (parts) against a recording renderer, a fake d3d9
 * device and an in-memory file system. The tests check part loading, the per-LOD vertex buffers,
 * animation requests routed to parts, draw-list building and merging, per-frame partial rewrites,
 * device reset and loading from another thread. Each test builds its mesh through the fixture's
 * Make. The helpers NamedMesh and TrackedMesh build descriptions that WriteMom serialises and Add
 * loads. The fixture's destructor then requires that the data manager, the renderer and the device
 * hold no live objects.
 */
#include "world/mesh/MeshBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/Device.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingRenderer.h"
#include "platform/win32/Messages.h"
#include "tests/support/world/LogCapture.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/core/ObjectModelSupport.h"
#include "world/core/Camera.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/InterfaceTable.h"
#include "world/core/track/TrackSampled.h"
#include "world/mesh/KeyFramePlayer.h"
#include "world/mesh/MeshData.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/MeshSegment.h"
#include "world/mesh/MeshVertexBuffer.h"
#include "world/mesh/MeshVertexData.h"
#include "world/mesh/ModelMaterial.h"
#include "world/mesh/ModelTechniqueTemplates.h"

namespace {

using namespace quor;
using namespace quor::test;

// The fixture's constructor defines this effect on the recording renderer's store before any mesh
// loads. NamedMesh sets it as the technique of every slot whose name is listed in `clear`.
constexpr const char* kClear = "clear.fx::T";

// A mesh of named sub-meshes whose materials come from the file's block, one slot per
// distinct name; names listed in `clear` draw with a transparent technique.
MeshDesc NamedMesh(const std::vector<std::string>& names, const std::vector<std::string>& clear = {}, int lods = 1,
                   std::uint16_t type = 0) {
    // Gives one sub-mesh per name and `lods` levels. `type` passes straight through: the tests use
    // 2 for vertex-key meshes and 1 for the skeletal load.
    MeshDesc desc = MakeMesh(0x30011, type, int(names.size()), lods);
    desc.sorterType = 0;
    std::vector<std::string> slots;
    // Every sub-mesh keeps material slot 0 and drops its extra name, so its own name is what links
    // it to a slot of the group built below.
    for (std::size_t i = 0; i < names.size(); ++i) {
        desc.subMeshes[i].name = names[i];
        desc.subMeshes[i].extraName.clear();
        desc.subMeshes[i].materialSlot = 0;
        // Only first occurrences are kept, in order: {"stone","wood","stone"} gives two slots,
        // stone then wood.
        if (std::find(slots.begin(), slots.end(), names[i]) == slots.end()) slots.push_back(names[i]);
    }
    MaterialGroupDesc group = MakeMaterialGroup(slots);
    for (MaterialSlotDesc& slot : group.slots) {
        // Each slot's stages are emptied. Only names listed in `clear` get kClear; the rest keep
        // the technique MakeMaterialGroup gave them.
        slot.material.stages.clear();
        if (std::find(clear.begin(), clear.end(), slot.name) != clear.end()) slot.material.technique = kClear;
    }
    // The group is serialised into the mesh's blob, so the materials travel inside the mesh file
    // itself.
    desc.blob = WriteMaterialGroup(group);
    return desc;
}

// Two sub-meshes each moved by a uv track of two keys.
MeshDesc TrackedMesh() {
    // Each track has keys at times 0 and 100, moving from the origin to x = 10, with identity
    // rotations (0,0,0,1 twice) and unit scales. There is one copy of the track per sub-mesh.
    MeshDesc m = NamedMesh({"a", "b"});
    m.subMeshTracks = true;
    TrackDesc t;
    t.times = {0, 100};
    TrackChannelDesc c;
    c.positions = {0, 0, 0, 10, 0, 0};
    c.rotations = {0, 0, 0, 1, 0, 0, 0, 1};
    c.scales.assign(6, 1.0f);
    t.channels = {c};
    m.tracks = {t, t};
    // Six bounds: for each of the two keys, one for the whole mesh and one per sub-mesh, in the
    // same order the last test writes them.
    m.frameBounds.assign(2 * 3, {0, 0, 0, 1, 1, 1, 1});
    // Replaces the single level while keeping its vertex and triangle counts.
    m.lods = {MakeLod(m.lods[0].vertexCounts, m.lods[0].triangleCounts, 1, true, 2, 1)};
    return m;
}

// A skinned mesh as the skeletal one makes it: the hardware-skin format and fill.
class SkinnedMesh final : public Mesh {
public:
    explicit SkinnedMesh(d3d9::IDirect3DDevice9* device) : Mesh(device) { SetHardwareSkinned(true); }

protected:
    // Returning true sends Render down the skin path, which lays vertices out at kSkinStride, as
    // the hardware-skin test checks.
    bool UsesHardwareSkin() const override { return true; }
};

// Members are built in declaration order. `files` is set to nullptr first; then log's initializer
// calls MakeFiles, which points it at the memory file system that log takes over.
class MeshTest : public ::testing::Test {
protected:
    // Technique templates and the kClear effect must exist before any test loads a mesh, because
    // material slots resolve their techniques at load time.
    MeshTest() : log(MakeFiles()) {
        EXPECT_TRUE(world::RegisterModelTechniqueTemplates());
        scope.renderer.Store()->DefineEffect(kClear, 1, true);
    }
    ~MeshTest() override {
        // The mesh goes first, so its parts hand their MeshData back before the manager's count is
        // checked.
        mesh.reset();
        EXPECT_EQ(world::MeshDataMgr::GetInstance().Count(), 0u) << "every part gives its data back";
        // Clearing the manager and the material state caches lets their renderer objects go, so
        // the live count can reach zero.
        world::MeshDataMgr::GetInstance().Clear();
        world::ReleaseMaterialStateCaches();
        EXPECT_EQ(scope.renderer.LiveObjects(), 0) << "every renderer object given back";
        EXPECT_EQ(device.LiveBuffers(), 0);
    }
    Mesh& Make() {
        // Resetting calls Destroy on any earlier mesh, which lets one test call Make many times,
        // as the random-bounds test does for 40 rounds.
        mesh.reset(new Mesh(&device));
        return static_cast<Mesh&>(*mesh);
    }
    static bool Add(MeshBase& m, const MeshDesc& desc, const char* name) {
        // The name matters: the first test shows that names differing only in case count as the
        // same file.
        const auto bytes = WriteMom(desc);
        return m.LoadMeshFromMemory(name, bytes.data(), bytes.size());
    }
    // Valid only because every renderable in these tests comes from the recording renderer.
    host::RecordingRenderable* Rec(render::IRenderable* r) { return static_cast<host::RecordingRenderable*>(r); }
    // The positions the buffer holds for a range, against the segment's current ones.
    static bool RangeHolds(const MeshVertexBuffer& b, int r, const Vec3* positions) {
        // Compares only the first sizeof(Vec3) bytes of each position-normal vertex. For example,
        // with firstVertex 3, the range starts at byte 3 × kPositionNormalStride. It does not
        // apply to skin-stride buffers.
        const MeshVertexBuffer::Range& range = b.Ranges()[std::size_t(r)];
        const std::uint8_t* at = b.PositionNormalBuffer()->Bytes() + range.firstVertex * MeshVertexBuffer::kPositionNormalStride;
        for (std::uint32_t v = 0; v < range.vertexCount; ++v) {
            if (std::memcmp(at + v * MeshVertexBuffer::kPositionNormalStride, &positions[v], sizeof(Vec3)) != 0) return false;
        }
        return true;
    }

    // Runs inside log's initializer, so it relies on `files` being declared before `log`.
    std::unique_ptr<host::ResFileSystemBase> MakeFiles() {
        auto fs = std::make_unique<host::MemoryFileSystem>();
        files = fs.get();
        return fs;
    }

    host::MemoryFileSystem* files = nullptr;
    LogCapture log;
    RendererScope scope;
    d3d9::IDirect3DDevice9 device;
    struct Destroy {
        // The mesh is released through its own Destroy rather than delete.
        void operator()(MeshBase* m) const { m->Destroy(); }
    };
    std::unique_ptr<MeshBase, Destroy> mesh;
    // The shared world matrix; the sharing-mode test writes its translation x at m[12].
    Matrix world = MatrixIdentity();
};

// ---- parts ----------------------------------------------------------------------------------

TEST_F(MeshTest, AFileAddedTwiceLogsAndIsAddedAndLaterPartsGrowTheBuffers) {
    Mesh& m = Make();
    // A mesh with no parts counts as ready.
    EXPECT_TRUE(m.Ready());
    ASSERT_TRUE(Add(m, NamedMesh({"a", "b"}, {}, 2), "Rock.mom"));
    ASSERT_EQ(m.LodCount(), 2);
    const std::uint32_t capacity = m.VertexBuffer(0)->VertexCapacity();
    const std::uint32_t triangles = m.VertexBuffer(0)->TriangleCapacity();
    EXPECT_EQ(capacity, m.GetPart(0)->Data()->GetLod(0)->vertexCount);
    // Two levels give buffers at indices 0 and 1 only, so index 2 has none.
    EXPECT_EQ(m.VertexBuffer(2), nullptr);
    // Cleared so that only lines from the second load are searched.
    log.Clear();
    // The name differs only in case, yet it is logged as a repeat. The load still succeeds and
    // adds a second part.
    ASSERT_TRUE(Add(m, NamedMesh({"a", "b"}, {}, 2), "rock.MOM"));
    EXPECT_TRUE(log.Contains("Load mesh file rock.MOM again in same model!")) << log.Joined();
    EXPECT_EQ(m.GetPartCount(), 2u);
    EXPECT_EQ(m.CurrentPart(), 1);
    EXPECT_EQ(m.GetSubMeshCount(), 4u);
    // Sub-mesh indices run across parts: part 1's sub-mesh 0 is global index 2, and index 4 equals
    // the count, so it gives null.
    EXPECT_EQ(m.GetSubMesh(2), m.GetPart(1)->GetSubMesh(0));
    EXPECT_EQ(m.GetSubMesh(4), nullptr);
    for (int l = 0; l < 2; ++l) {
        // Each level grows by 16384 vertices over the first part's count, not by the second part's
        // own size.
        EXPECT_EQ(m.VertexBuffer(l)->VertexCapacity(), m.GetPart(0)->Data()->GetLod(l)->vertexCount + 16384u);
    }
    EXPECT_EQ(m.VertexBuffer(0)->TriangleCapacity(), triangles + 16384u);
    EXPECT_NE(capacity, 0u);
    const std::string fileName = m.GetFileName().c_str();
    // Compares the last 8 characters, which is the length of "Rock.mom", so any directory prefix
    // is ignored.
    EXPECT_EQ(fileName.substr(fileName.size() - 8), "Rock.mom") << "the first part's";
    EXPECT_NE(m.GetSocketRecord(0), nullptr);
    EXPECT_EQ(m.GetSocketRecord(1), nullptr) << "an index past the sockets is refused";
}

TEST_F(MeshTest, AFailedAddKeepsThePartsAndLeavesTheMeshNotReady) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"a"}), "a.mom"));
    MeshDesc bad = NamedMesh({"b"});
    // A wrong magic number makes the load fail through the file-system path.
    bad.magic = 0x12345678;
    files->AddFile("b.mom", WriteMom(bad));
    EXPECT_FALSE(m.LoadMeshFile("b.mom"));
    // One failed load clears Ready even though the earlier part stays loaded.
    EXPECT_FALSE(m.Ready());
    EXPECT_EQ(m.GetPartCount(), 1u);
    EXPECT_EQ(m.GetSubMeshCount(), 1u);
    auto truncated = WriteMom(NamedMesh({"c"}));
    truncated.resize(truncated.size() / 2);
    // Half a file, a level count past what the file holds, and a missing file each fail without
    // adding a part.
    EXPECT_FALSE(m.LoadMeshFromMemory("c.mom", truncated.data(), truncated.size()));
    MeshDesc overrun = NamedMesh({"e"});
    overrun.lodCountOverride = 8;  // more levels than the file holds
    EXPECT_FALSE(Add(m, overrun, "e.mom"));
    EXPECT_FALSE(m.LoadMeshFile("missing.mom"));
    EXPECT_EQ(m.GetPartCount(), 1u);
    ASSERT_TRUE(Add(m, NamedMesh({"d"}), "d.mom"));
    // A later successful load sets Ready again.
    EXPECT_TRUE(m.Ready());
    EXPECT_EQ(m.GetPartCount(), 2u);
}

TEST_F(MeshTest, QueriesCheckTheirIndicesAndBoundsJoinTheParts) {
    Mesh& m = Make();
    MeshDesc first = NamedMesh({"a", "b"});
    // Bounds are centre xyz, half extents xyz, radius. This box spans x −1..1 and y −1..1; the
    // second spans x 9..11 and y −2..2.
    first.bounds = {0, 0, 0, 1, 1, 1, 2};
    ASSERT_TRUE(Add(m, first, "a.mom"));
    MeshDesc second = NamedMesh({"c"});
    second.bounds = {10, 0, 0, 1, 2, 1, 3};
    ASSERT_TRUE(Add(m, second, "c.mom"));
    // Merged as a box: from x -1 to 11, y -2 to 2.
    const Bounds& b = m.GetMeshBounds();
    EXPECT_FLOAT_EQ(b.centre.x - b.half.x, -1.0f);
    EXPECT_FLOAT_EQ(b.centre.x + b.half.x, 11.0f);
    EXPECT_FLOAT_EQ(b.centre.y + b.half.y, 2.0f);
    // Recomputing the bounds gives the same merged box.
    m.UpdateBounds();
    EXPECT_FLOAT_EQ(m.GetMeshBounds().centre.x + m.GetMeshBounds().half.x, 11.0f);
    // The vertex box over both parts.
    Vec3 lo, hi, lo0, hi0, lo1, hi1;
    ASSERT_TRUE(m.GetBounds(lo, hi, nullptr));
    ASSERT_TRUE(m.GetPart(0)->GetBounds(lo0, hi0, nullptr));
    ASSERT_TRUE(m.GetPart(1)->GetBounds(lo1, hi1, nullptr));
    // The vertex box is the low corners' minimum and the high corners' maximum over the parts.
    EXPECT_EQ(lo.x, std::min(lo0.x, lo1.x));
    EXPECT_EQ(hi.z, std::max(hi0.z, hi1.z));
    // Indices past the list are refused.
    EXPECT_FALSE(m.SetSubMeshDrawSettings(3, true, true));
    ASSERT_TRUE(m.SetSubMeshDrawSettings(2, true, true));
    const auto& values = Rec(m.GetSubMesh(2)->Renderable())->stateBlock.values;
    ASSERT_GE(values.size(), 2u);
    // The last two state values are the reversed cull mode, then normalize set to 1.
    EXPECT_EQ(values[values.size() - 2], std::make_pair(MeshBase::kCullSetting, MeshBase::kCullReversed));
    EXPECT_EQ(values.back(), std::make_pair(MeshBase::kNormalizeSetting, 1.0f));
    const Bounds none = m.GetSubMeshFrameBounds(7, 0);
    EXPECT_EQ(none.radius, 0.0f);
    // The mesh has one level, so level 3 reports no vertices.
    EXPECT_EQ(m.GetVertexCount(3), 0u);
    EXPECT_EQ(m.GetOccluderGeometry(), m.GetPart(0)->Data()->occluder.get());
    EXPECT_EQ(m.GetUVData(1, 0), nullptr) << "one uv channel";
    EXPECT_NE(m.GetUVData(0, 0), nullptr);
    // Three indices per triangle.
    EXPECT_EQ(m.GetIndexCount(0), 3 * m.GetPart(0)->Data()->GetLod(0)->triangleCount);
    // The material group: every part's materials, in part order.
    render::IMaterialGroup* group = m.GetMaterialGroup();
    ASSERT_NE(group, nullptr);
    // Two slots (a, b) come from the first part and one (c) from the second; part 1's slot 0
    // becomes group slot 2.
    EXPECT_EQ(group->GetSlotCount(), 3u);
    EXPECT_EQ(group->GetSlotMaterial(2), m.GetPart(1)->ActiveGroup()->GetSlotMaterial(0));
    EXPECT_EQ(m.GetMaterialGroup()->GetSlotCount(), 3u) << "emptied before each refill";
}

TEST_F(MeshTest, SetLodGivesEachPartItsProportionalLevel) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"a"}, {}, 4), "four.mom"));
    ASSERT_TRUE(Add(m, NamedMesh({"b"}, {}, 2), "two.mom"));
    struct Case {
        int level, current, first, second;
    };
    // The four-level part follows the level directly, clamped to 0..3, so 7 gives 3 and −2 gives
    // 0. The two-level part's values fit level × 2 ÷ 4 rounded down: 3 gives 1.5, so 1.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 1}, {3, 3, 3, 1}, {7, 3, 3, 1}, {-2, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_TRUE(m.SetLod(c.level));
        EXPECT_EQ(m.CurrentLod(), c.current);
        EXPECT_EQ(m.GetPart(0)->LodIndex(), std::uint32_t(c.first));
        EXPECT_EQ(m.GetPart(1)->LodIndex(), std::uint32_t(c.second));
        // Every SetLod marks the draw list stale and switches the current buffer to the level's
        // own buffer.
        EXPECT_TRUE(m.DrawListStale());
        EXPECT_TRUE(m.VertexAnimationApplied());
        EXPECT_EQ(m.GetCurrentVertexBuffer(), m.VertexBuffer(c.current));
    }
}

TEST_F(MeshTest, SorterTypeGoesIntoEveryPartAndItsData) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"a"}), "a.mom"));
    ASSERT_TRUE(Add(m, NamedMesh({"b"}), "b.mom"));
    // The sorter type is written both into each part and into the MeshData the part uses.
    m.SetSorterType(1);
    EXPECT_EQ(m.GetSorterType(), 1u);
    for (std::uint32_t p = 0; p < 2; ++p) {
        EXPECT_EQ(m.GetPart(p)->SorterType(), 1u);
        EXPECT_EQ(m.GetPart(p)->Data()->sorterType, 1u);
    }
}

TEST_F(MeshTest, VertexKeyRequestsGoToTheFirstPartsPlayer) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"k"}, {}, 1, 2), "keys.mom")) << log.Joined();
    // Type 2 gives vertex keys only. Asking for the current uv animation of a mesh with none gives
    // −1.
    EXPECT_FALSE(m.HasAnimation(MeshBase::kSkeletal));
    EXPECT_FALSE(m.HasAnimation(MeshBase::kUv));
    EXPECT_EQ(m.GetCurrentAnimation(MeshBase::kUv), -1);
    EXPECT_TRUE(m.HasAnimation(MeshBase::kVertexKeys));
    EXPECT_EQ(m.GetAnimationCount(MeshBase::kVertexKeys), 1);
    EXPECT_EQ(m.GetCurrentAnimation(MeshBase::kVertexKeys), 0);
    // The first part's key-player clock; it is read and written directly below.
    PlayClock& clock = m.GetPart(0)->KeyPlayer()->Clock();
    EXPECT_TRUE(m.PlayAnimation(0, MeshBase::kVertexKeys, 20.0f, false, 0));
    EXPECT_FALSE(m.VertexAnimationApplied()) << "a new time is blended at the next draw";
    EXPECT_NEAR(m.GetAnimationTime(MeshBase::kVertexKeys), 20.0f, 1e-3f);
    EXPECT_FALSE(m.IsAnimationLoop(MeshBase::kVertexKeys));
    // A start of −1 keeps the current time. With flag 2 the loop argument is ignored, so the clip
    // stays non-looping.
    EXPECT_TRUE(m.PlayAnimation(0, MeshBase::kVertexKeys, -1.0f, true, 2));
    EXPECT_FALSE(m.IsAnimationLoop(MeshBase::kVertexKeys)) << "flag 2 keeps the loop setting";
    m.SetAnimationSpeed(2.0f, MeshBase::kVertexKeys);
    EXPECT_EQ(m.GetAnimationSpeed(MeshBase::kVertexKeys), 2.0f);
    m.SetAnimationReverse(true, MeshBase::kVertexKeys);
    EXPECT_TRUE(m.IsAnimationReverse(MeshBase::kVertexKeys));
    EXPECT_NEAR(m.GetAnimationLength(MeshBase::kVertexKeys), float(clock.length), 1e-4f);
    EXPECT_TRUE(m.IsAnimationPlaying(MeshBase::kVertexKeys));
    m.StopAnimation(MeshBase::kVertexKeys);
    EXPECT_FALSE(m.IsAnimationPlaying(MeshBase::kVertexKeys));
    // Setting the clock's state to 2 by hand makes the mesh report the clip as finished.
    clock.state = 2;
    EXPECT_TRUE(m.IsAnimationFinished(MeshBase::kVertexKeys));
    // An unknown animation kind reads as time 0, and a uv request fails on a mesh without uv
    // tracks.
    EXPECT_EQ(m.GetAnimationTime(9), 0.0f);
    EXPECT_FALSE(m.SetAnimationTime(1.0f, MeshBase::kUv));
}

TEST_F(MeshTest, UvTrackAnswersAreTheFirstAboveTheThreshold) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, TrackedMesh(), "tracks.mom"));
    ASSERT_TRUE(m.HasAnimation(MeshBase::kUv));
    MeshSegment& part = *m.GetPart(0);
    ASSERT_EQ(part.UvAnimationCount(), 2u);
    world::TrackSampled& t0 = *part.UvAnimation(0);
    world::TrackSampled& t1 = *part.UvAnimation(1);
    struct Case {
        float first, second, want;
    };
    // The mesh answers with the first track's value above a threshold, else 0. The first case
    // shows that 0.0001 is not above it; {2, 3} gives 2 because the first track wins.
    const Case cases[] = {{0.0001f, 0.00005f, 0.0f}, {0.00005f, 3.0f, 3.0f}, {2.0f, 3.0f, 2.0f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        t0.SetSpeed(c.first);
        t1.SetSpeed(c.second);
        EXPECT_EQ(m.GetAnimationSpeed(MeshBase::kUv), c.want);
        t0.Clock().length = c.first;
        t1.Clock().length = c.second;
        EXPECT_EQ(m.GetAnimationLength(MeshBase::kUv), c.want);
    }
    // Lengths of 100 and speed 1 put time 40 inside both clips. Reading t1's time shows that
    // SetAnimationTime reaches the second track as well.
    t0.Clock().length = t1.Clock().length = 100.0;
    m.SetAnimationSpeed(1.0f, MeshBase::kUv);
    EXPECT_TRUE(m.SetAnimationTime(40.0f, MeshBase::kUv));
    EXPECT_FALSE(m.VertexAnimationApplied());
    EXPECT_NEAR(t1.GetTime(), 40.0f, 1e-3f);
    EXPECT_NEAR(m.GetAnimationTime(MeshBase::kUv), 40.0f, 1e-3f);
    m.StopAnimation(MeshBase::kUv);
    EXPECT_FALSE(m.IsAnimationPlaying(MeshBase::kUv));
    EXPECT_TRUE(m.PlayAnimation(0, MeshBase::kUv, -1.0f, false, 0));
    EXPECT_FALSE(m.IsAnimationLoop(MeshBase::kUv));
    // With only the second track reversed, the mesh already reports reverse.
    t1.SetReverse(true);
    EXPECT_TRUE(m.IsAnimationReverse(MeshBase::kUv));
}

// Whether each UpdateAnimation call of a run advanced the animation.
std::string Ticks(MeshBase& m, int calls) {
    // Vertex animation is applied before each call. 'T' is written when UpdateAnimation returns
    // false, which the expectations read as the calls that advanced; '.' is written when it
    // returns true.
    std::string out;
    for (int i = 0; i < calls; ++i) {
        m.UpdateVertexAnimation();
        out += m.UpdateAnimation(false) ? '.' : 'T';
    }
    return out;
}

TEST_F(MeshTest, ASharedMeshTicksOncePerRoundOfItsModels) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"k"}, {}, 1, 2), "keys.mom"));
    // The round counter carries over between Ticks runs. With three models, six calls end a whole
    // round, so the next run starts with "T.".
    m.AddRef();
    EXPECT_EQ(Ticks(m, 3), "TTT") << "one model: every call";
    m.AddRef();
    EXPECT_EQ(Ticks(m, 6), "T.T.T.");
    m.AddRef();
    EXPECT_EQ(Ticks(m, 6), "T..T..");
    EXPECT_EQ(Ticks(m, 2), "T.");
    // A model leaves while the counter stands at 2 of 3: the animation goes on.
    m.DecRef();
    // After "T." the counter stands at 2 of 3; with two models left, the next call does not tick
    // and then every second one does.
    EXPECT_EQ(Ticks(m, 5), ".T.T.");
    // Together with the DecRef above, this undoes the three AddRef calls.
    m.DecRef();
    m.DecRef();
}

// ---- drawing --------------------------------------------------------------------------------

TEST_F(MeshTest, MergedDrawsJoinSameStateRunsAndKeepTransparentAlone) {
    Mesh& m = Make();
    // Glass is transparent; stone appears at sub-mesh indices 0 and 2.
    ASSERT_TRUE(Add(m, NamedMesh({"stone", "wood", "stone", "glass", "glass"}, {"glass"}), "m.mom"));
    m.SetMergeDraws(true);
    ASSERT_TRUE(m.Render(world, nullptr));
    const auto& list = m.DrawList();
    const MeshVertexBuffer& b = *m.GetCurrentVertexBuffer();
    ASSERT_EQ(list.size(), 4u);
    // Maps a sub-mesh to the buffer range its last build gave it.
    const auto range = [&](int s) { return b.Ranges()[std::size_t(m.GetSubMesh(std::uint32_t(s))->BufferRange())]; };
    // stone + stone, then wood right after, then each glass alone.
    EXPECT_EQ(list[0].subMesh, m.GetSubMesh(0));
    EXPECT_EQ(list[0].firstVertex, 0u);
    // The second stone is packed right after the first, so the merged entry covers one contiguous
    // run, and wood comes after both.
    EXPECT_EQ(range(2).firstVertex, range(0).vertexCount);
    EXPECT_EQ(list[0].vertexCount, range(0).vertexCount + range(2).vertexCount);
    EXPECT_EQ(list[0].triangleCount, range(0).triangleCount + range(2).triangleCount);
    EXPECT_EQ(list[1].subMesh, m.GetSubMesh(1));
    EXPECT_EQ(range(1).firstVertex, list[0].vertexCount);
    EXPECT_EQ(list[1].firstVertex, range(1).firstVertex);
    EXPECT_EQ(list[1].firstTriangle, range(1).firstTriangle);
    EXPECT_TRUE(list[2].transparent && list[3].transparent);
    // Sub-mesh 2 has no entry of its own and points at the merged stone entry; the second glass
    // has entry 3.
    EXPECT_EQ(m.GetSubMesh(2)->DrawEntry(), 0);
    EXPECT_EQ(m.GetSubMesh(4)->DrawEntry(), 3);
    // The opaque entries go to the renderer; the transparent ones wait for DrawSubMesh.
    scope.renderer.ClearCalls();
    m.DrawSubMeshes(world);
    // Only the two opaque entries were submitted, one each.
    EXPECT_EQ(Rec(list[0].renderable)->submits + Rec(list[1].renderable)->submits, 2);
    EXPECT_EQ(Rec(list[2].renderable)->submits, 0);
    EXPECT_TRUE(m.DrawSubMesh(3, world));
    EXPECT_EQ(Rec(list[2].renderable)->submits, 1);
    EXPECT_EQ(Rec(list[0].renderable)->ranges[0].primitiveCount, list[0].triangleCount);
    // The first index is 3 × the entry's first triangle.
    EXPECT_EQ(Rec(list[0].renderable)->ranges[0].firstIndex, 3 * list[0].firstTriangle);
    EXPECT_EQ(Rec(list[0].renderable)->stream, b.Stream());
    // A sub-mesh merged into another's entry draws that whole entry.
    EXPECT_TRUE(m.DrawSubMesh(2, world));
    EXPECT_EQ(Rec(list[0].renderable)->submits, 2);
    EXPECT_FALSE(m.DrawSubMesh(5, world)) << "an index past the list draws nothing";
}

TEST_F(MeshTest, UnmergedDrawsGiveEachVisibleSubMeshItsEntry) {
    Mesh& m = Make();
    // Without merging, the two "a" sub-meshes would each get an entry if both were visible.
    ASSERT_TRUE(Add(m, NamedMesh({"a", "a", "b"}), "m.mom"));
    ASSERT_TRUE(m.SetSubMeshVisible(1, false));
    EXPECT_FALSE(m.SetSubMeshVisible(3, false));
    ASSERT_TRUE(m.Render(world, nullptr));
    const auto& list = m.DrawList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(m.GetSubMesh(1)->BufferRange(), -1) << "an invisible sub-mesh gets no range";
    EXPECT_EQ(m.GetSubMesh(1)->DrawEntry(), -1);
    EXPECT_FALSE(m.DrawSubMesh(1, world));
    EXPECT_EQ(list[1].subMesh, m.GetSubMesh(2));
    EXPECT_EQ(Rec(list[1].renderable)->record, m.GetSubMesh(2)->Record());
    // Hidden sub-meshes leave no gap: buffer range 1 holds sub-mesh 2, taken from the part's level
    // range 2.
    EXPECT_TRUE(RangeHolds(*m.GetCurrentVertexBuffer(), 1, m.GetPart(0)->Positions() + m.GetPart(0)->Lod()->ranges[2].firstVertex));
    // A render mode reaches every sub-mesh, hidden ones too.
    RenderModeDesc mode;
    mode.value0 = 7;
    m.SetRenderMode(mode);
    m.DrawSubMeshes(world);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_NE(m.GetSubMesh(i)->RenderModeState(), nullptr) << i;
}

TEST_F(MeshTest, AFullBufferStopsTheWalk) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"a", "b", "c"}), "m.mom"));
    // Room for the first two sub-meshes only (3 and 4 vertices).
    m.GetCurrentVertexBuffer()->Resize(8, 100);
    ASSERT_TRUE(m.Render(world, nullptr));
    EXPECT_EQ(m.DrawList().size(), 2u);
    EXPECT_EQ(m.GetSubMesh(2)->BufferRange(), -1);
    EXPECT_FALSE(m.DrawSubMesh(2, world));
}

TEST_F(MeshTest, SharingModeFollowsTheUsersAndTheEntryKind) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"a", "glass"}, {"glass"}), "m.mom"));
    ASSERT_TRUE(m.Render(world, nullptr));
    const auto& list = m.DrawList();
    ASSERT_EQ(list.size(), 2u);
    for (int users : {1, 2}) {
        while (m.GetRefCount() < users) m.AddRef();
        world.m[12] = float(users);
        EXPECT_TRUE(m.PrepareRender(list[0], world));
        EXPECT_TRUE(m.PrepareRender(list[1], world));
        // With one user both entries use mode 0; with two, the opaque entry uses 1 and the
        // transparent one 2.
        EXPECT_EQ(Rec(list[0].renderable)->sharingMode, users == 1 ? 0 : 1);
        EXPECT_EQ(Rec(list[1].renderable)->sharingMode, users == 1 ? 0 : 2);
        // Each PrepareRender stores the world matrix it is given, so the translation written for
        // the round shows up in the transparent renderable.
        EXPECT_EQ(Rec(list[1].renderable)->matrix[12], float(users));
    }
    m.DecRef();
    m.DecRef();
}

TEST_F(MeshTest, PerFrameOnlyChangedPartsAreRewrittenWithOneLockPerStream) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"still"}), "still.mom"));
    MeshDesc moving = NamedMesh({"k"}, {}, 1, 2);
    moving.sorterType = 0;
    // Part 1 is vertex-keyed and can animate; part 0 has no animation.
    ASSERT_TRUE(Add(m, moving, "moving.mom"));
    ASSERT_TRUE(m.Render(world, nullptr));
    MeshVertexBuffer& b = *m.GetCurrentVertexBuffer();
    ASSERT_EQ(b.Ranges().size(), 2u);
    // The rebuild leaves the flags of the first build: one more refresh takes them.
    ASSERT_TRUE(m.Render(world, nullptr));
    // Nothing changed: nothing is locked.
    int locks = device.Locks();
    ASSERT_TRUE(m.Render(world, nullptr));
    EXPECT_EQ(device.Locks(), locks);
    // Mark the still part's bytes; a frame where only the moving part animates leaves them.
    void* at = nullptr;
    ASSERT_EQ(b.PositionNormalBuffer()->Lock(0, 4, &at, 0), d3d9::D3D_OK);
    // Marks the first 4 bytes of range 0, the still part, so any rewrite of that range would be
    // visible.
    std::memset(at, 0x7F, 4);
    b.PositionNormalBuffer()->Unlock();
    // Moving part 1's clock and applying it changes only that part's geometry.
    m.GetPart(1)->KeyPlayer()->Clock().time = 40.0;
    m.UpdateVertexAnimation();
    locks = device.Locks();
    ASSERT_TRUE(m.Render(world, nullptr));
    EXPECT_EQ(device.Locks(), locks + 1) << "the position-normal stream, once";
    // The mark survives, so range 0 was not rewritten, while range 1 now holds part 1's new
    // positions and its change flag is cleared.
    EXPECT_EQ(b.PositionNormalBuffer()->Bytes()[0], 0x7F);
    EXPECT_TRUE(RangeHolds(b, 1, m.GetPart(1)->Positions()));
    EXPECT_FALSE(m.GetPart(1)->GeometryChanged());
}

// Transparent triangles are sorted again when the model moved or the camera did; then only
// the index stream is rewritten.
TEST_F(MeshTest, AMovedModelOrCameraResortsAndRewritesTheIndices) {
    Mesh& m = Make();
    MeshDesc desc = NamedMesh({"glass", "stone"}, {"glass"});
    desc.sorterType = 1;
    ASSERT_TRUE(Add(m, desc, "m.mom"));
    world::Camera camera;
    // Reading the world matrix and then clearing the flag makes the camera start out unchanged.
    camera.GetWorldMatrix();
    camera.ClearTransformChanged();
    ASSERT_TRUE(m.Render(world, &camera));
    // Two renders settle the first build's flags before locks are counted.
    ASSERT_TRUE(m.Render(world, &camera));
    struct Step {
        const char* what;
        bool modelMoved, cameraMoved;
        int locks;
    };
    // A still frame locks nothing. A moved camera or a moved model (UpdateAnimation(true)) costs
    // one lock, the index stream only.
    const Step steps[] = {{"still", false, false, 0}, {"camera moved", false, true, 1}, {"model moved", true, false, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        camera.ClearTransformChanged();
        if (s.cameraMoved) camera.SetPosition(Vec3{0, 1, -50});
        m.UpdateAnimation(s.modelMoved);
        const int locks = device.Locks();
        ASSERT_TRUE(m.Render(world, &camera));
        EXPECT_EQ(device.Locks() - locks, s.locks);
        EXPECT_FALSE(m.GetPart(0)->IndexListDirty());
    }
}

TEST_F(MeshTest, AfterADeviceResetEveryVisibleSubMeshIsRewritten) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"a", "b", "c"}), "m.mom"));
    MeshVertexBuffer& b = *m.GetCurrentVertexBuffer();
    // Dynamic default-pool buffers are the kind released on a device reset.
    b.SetPositionNormalPool(d3d9::D3DUSAGE_WRITEONLY | d3d9::D3DUSAGE_DYNAMIC, d3d9::D3DPOOL_DEFAULT);
    b.SetIndexPool(d3d9::D3DUSAGE_WRITEONLY | d3d9::D3DUSAGE_DYNAMIC, d3d9::D3DPOOL_DEFAULT);
    ASSERT_TRUE(m.SetSubMeshVisible(1, false));
    ASSERT_TRUE(m.Render(world, nullptr));
    // Releases the default-pool buffers, so none stay live across the reset.
    EXPECT_TRUE(m.OnDeviceReset());
    EXPECT_EQ(device.LiveBuffers(d3d9::D3DPOOL_DEFAULT), 0);
    EXPECT_EQ(device.Reset(), d3d9::D3D_OK);
    // The render after the reset refills both streams for the visible sub-meshes 0 and 2, which go
    // into ranges 0 and 1.
    ASSERT_TRUE(m.Render(world, nullptr));
    EXPECT_TRUE(b.PositionNormalFilled());
    EXPECT_TRUE(b.IndexFilled());
    const MeshSegment& part = *m.GetPart(0);
    EXPECT_TRUE(RangeHolds(b, 0, part.Positions() + part.Lod()->ranges[0].firstVertex));
    EXPECT_TRUE(RangeHolds(b, 1, part.Positions() + part.Lod()->ranges[2].firstVertex));
    m.OnDeviceLost();
}

TEST_F(MeshTest, RenderWithoutABufferFillsNothing) {
    Mesh& m = Make();
    // A mesh with no parts has no buffer to fill, so Render fails.
    EXPECT_FALSE(m.Render(world, nullptr));
    ASSERT_TRUE(Add(m, NamedMesh({"a"}), "m.mom"));
    // Clear drops the parts and their buffers, so Render fails again and no device buffer remains.
    m.Clear();
    EXPECT_EQ(m.GetPartCount(), 0u);
    EXPECT_FALSE(m.Render(world, nullptr));
    EXPECT_EQ(device.LiveBuffers(), 0);
}

TEST_F(MeshTest, TheFillIsTimedOnTheScriptObjectWhenThereIsOne) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"a"}), "m.mom"));
    ASSERT_TRUE(m.Render(world, nullptr)) << "no script client: untimed";
    host::RecordingScriptClient& client = log.bound.host.scriptClient;
    log.bound.host.PublishScriptClient();
    ASSERT_EQ(log.bound.host.registry.GetInterface("IPyClient_1.0"), static_cast<client::IPyClient*>(&client));
    // The client is both published in the registry and set as the interface table's script client.
    Interfaces().pyClient = &client;
    client.object.SetClock(10.0f, 2.5f);
    ASSERT_TRUE(m.Render(world, nullptr));
    // One timed render reads the script object twice and makes one call carrying the clock's
    // second value, 2.5.
    EXPECT_EQ(client.object.Reads(), 2);
    ASSERT_EQ(client.object.Calls().size(), 1u);
    EXPECT_EQ(client.object.Calls()[0], std::make_pair(4, 2.5f));
    // Without an object the render is untimed and the read count stays at 2.
    client.withObject = false;
    ASSERT_TRUE(m.Render(world, nullptr));
    EXPECT_EQ(client.object.Reads(), 2);
}

TEST_F(MeshTest, HardwareSkinFillWritesSkinVerticesAndSkipsAPartWithoutSkinBlocks) {
    mesh.reset(new SkinnedMesh(&device));
    MeshBase& m = *mesh;
    const auto skeletal = WriteMom(NamedMesh({"s", "t"}, {}, 1, 1));
    // Loaded as skeletal data through the manager and handed to the mesh as its part.
    MeshData* data = world::MeshDataMgr::GetInstance().LoadFromMemory("skin.mom", skeletal.data(), skeletal.size(),
                                                                        world::MeshDataMgr::kSkeletal);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(m.SetMeshData(data));
    ASSERT_TRUE(m.Render(world, nullptr));
    const MeshVertexBuffer& b = *m.GetCurrentVertexBuffer();
    ASSERT_EQ(m.DrawList().size(), 2u);
    // The first vertex's position leads its 68 bytes.
    const auto& block = *m.GetPart(0)->Lod();
    const auto& r1 = block.ranges[1];
    // Range 1 starts at firstVertex × kSkinStride, and its leading bytes are the first position of
    // the block's range 1.
    EXPECT_EQ(std::memcmp(b.PositionNormalBuffer()->Bytes() + b.Ranges()[1].firstVertex * MeshVertexBuffer::kSkinStride,
                          &block.positions[r1.firstVertex], sizeof(Vec3)),
              0);
    // A part of plain blocks has nothing to skin: logged, skipped, the process goes on.
    ASSERT_TRUE(Add(m, NamedMesh({"plain"}), "plain.mom"));
    // The buffer is created again so that the explicit fill below has somewhere to write.
    ASSERT_TRUE(m.GetCurrentVertexBuffer()->Create());
    win32::MessageSink::Instance().Clear();
    log.Clear();
    EXPECT_FALSE(m.FillHardwareSkinStreams());
    EXPECT_EQ(m.DrawList().size(), 2u);
    // Exactly one debug line is expected: the fixed message the fill emits when a part has no skin
    // blocks.
    EXPECT_EQ(win32::MessageSink::Instance().DebugOutput(),
              std::vector<std::string>{"mesh_data为空，发生致命错误！程序退出\n"});
    EXPECT_FALSE(log.Lines().empty());
    // The plain part's sub-mesh, global index 2, gets no draw entry, while the two skinned entries
    // stay.
    EXPECT_EQ(m.GetSubMesh(2)->DrawEntry(), -1);
}

// A loader thread adds parts while the drawing thread updates, renders and draws.
TEST_F(MeshTest, MeshDrawThread) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"k", "l"}, {}, 1, 2), "first.mom"));
    // This local vector hides the fixture's `files` within this test; it holds 8 files of two
    // sub-meshes each.
    std::vector<std::vector<std::uint8_t>> files;
    for (int i = 0; i < 8; ++i) files.push_back(WriteMom(NamedMesh({"p" + std::to_string(i), "q"})));
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string name = "part" + std::to_string(i) + ".mom";
            EXPECT_TRUE(m.LoadMeshFromMemory(name.c_str(), files[i].data(), files[i].size()));
        }
        done = true;
    });
    int drawn = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        // Every 7th frame passes a moved model, and every 50th frame marks the list stale, so
        // rebuilds happen while parts arrive.
        m.UpdateAnimation(frame % 7 == 0);
        if (m.Render(world, nullptr)) ++drawn;
        m.DrawSubMeshes(world);
        for (std::uint32_t i = 0; i < m.GetSubMeshCount(); ++i) m.DrawSubMesh(i, world);
        if (frame % 50 == 0) m.MarkDrawListStale();
    }
    loader.join();
    EXPECT_TRUE(done);
    // Render succeeds on every frame even while parts are being added.
    EXPECT_EQ(drawn, 1000);
    EXPECT_EQ(m.GetPartCount(), 9u);
    // The first part's two sub-meshes plus 8 × 2 from the loader.
    EXPECT_EQ(m.GetSubMeshCount(), 2u + 16u);
    m.MarkDrawListStale();
    ASSERT_TRUE(m.Render(world, nullptr));
    // With merging off and all sub-meshes visible, each of the 18 gets its own entry.
    EXPECT_EQ(m.DrawList().size(), 18u);
}

}  // namespace

namespace {

// A vertex-key clip that has ended, or was stopped, plays again when asked to play: from the
// given time, or from its start when it stood at its end.
TEST_F(MeshTest, VertexKeyPlayStartsAnEndedOrStoppedClipAgain) {
    Mesh& m = Make();
    ASSERT_TRUE(Add(m, NamedMesh({"k"}, {}, 1, 2), "keys.mom")) << log.Joined();
    // Each UpdateAnimation advances the clock by 10 while this object lives.
    ScopedFrameStep frame(10.0);
    const float length = m.GetAnimationLength(MeshBase::kVertexKeys);
    ASSERT_GT(length, 0.0f);
    EXPECT_TRUE(m.PlayAnimation(0, MeshBase::kVertexKeys, -1.0f, false, 0));
    // Twenty steps of 10 drive the clip to its end.
    for (int i = 0; i < 20; ++i) m.UpdateAnimation(false);
    ASSERT_TRUE(m.IsAnimationFinished(MeshBase::kVertexKeys));
    struct Case {
        float start, want;
    };
    // A start of −1 or 0 on an ended clip restarts it at 0, so one step gives 10. A start of 20
    // gives 20 + 10 = 30.
    const Case cases[] = {{-1.0f, 10.0f}, {0.0f, 10.0f}, {20.0f, 30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Ends the clip again before each case.
        for (int i = 0; i < 20; ++i) m.UpdateAnimation(false);
        EXPECT_TRUE(m.PlayAnimation(0, MeshBase::kVertexKeys, c.start, false, 0));
        EXPECT_TRUE(m.IsAnimationPlaying(MeshBase::kVertexKeys));
        m.UpdateAnimation(false);
        EXPECT_NEAR(m.GetAnimationTime(MeshBase::kVertexKeys), c.want, 1e-3f);
    }
    m.StopAnimation(MeshBase::kVertexKeys);
    // The clip stood at 30 when stopped; a start of −1 resumes there, so one step gives 40.
    EXPECT_TRUE(m.PlayAnimation(0, MeshBase::kVertexKeys, -1.0f, true, 0));
    m.UpdateAnimation(false);
    EXPECT_NEAR(m.GetAnimationTime(MeshBase::kVertexKeys), 40.0f, 1e-3f) << "a stopped clip goes on from where it stood";
}


// The bound of the current frame, asked for after the clip's clock moved and before the next
// draw (as a scene culls before it draws), holds the vertices that draw then shows: random
// clips whose frames stand far apart, each with its own bound in the file.
TEST_F(MeshTest, TheCurrentFrameBoundHoldsWhatTheNextDrawShows) {
    // A fixed seed makes every run draw the same clips.
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int outside = 0, checks = 0;
    for (int round = 0; round < 40; ++round) {
        // 2 to 7 keys, spaced 30 to 179 time units apart.
        const int keys = 2 + int(gen() % 6);
        MeshDesc d = NamedMesh({"k"}, {}, 1, 2);
        d.keyTimes = {0.0f};
        for (int k = 1; k < keys; ++k) d.keyTimes.push_back(d.keyTimes.back() + 30.0f + float(gen() % 150));
        LodDesc& l = d.lods[0];
        const std::uint32_t v = l.vertexCount;
        l.positions.clear();
        l.normals.clear();
        d.frameBounds.clear();
        for (int f = 0; f < keys; ++f) {
            Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
            for (std::uint32_t i = 0; i < v; ++i) {
                // Frame f sits near x = 100·f with jitter in −1..1, so frames are far apart and a
                // bound from the wrong frame would miss.
                const Vec3 p{100.0f * float(f) + u(gen), u(gen), u(gen)};
                l.positions.insert(l.positions.end(), {p.x, p.y, p.z});
                l.normals.insert(l.normals.end(), {0.0f, 1.0f, 0.0f});
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            const Vec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            const Vec3 h{(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
            // The radius is the half-diagonal: half (0.9, 0.8, 0.7) gives √1.94 ≈ 1.393.
            const Bounds7 b = {c.x, c.y, c.z, h.x, h.y, h.z, std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z)};
            d.frameBounds.push_back(b);  // the whole mesh
            d.frameBounds.push_back(b);  // its one sub-mesh
        }
        Mesh& m = Make();
        ASSERT_TRUE(Add(m, d, "keys.mom")) << log.Joined();
        ASSERT_TRUE(m.PlayAnimation(0, MeshBase::kVertexKeys, 0.0f, true, 0));
        m.UpdateVertexAnimation();
        // A frame step of 5 to 44 per update, so ticks land at different points between keys.
        ScopedFrameStep frame(5.0 + double(gen() % 40));
        for (int tick = 0; tick < 30; ++tick) {
            m.UpdateAnimation(false);
            // Bounds are read after the clock moves but before the vertices are blended, in the
            // same order a scene culls and then draws.
            const Bounds whole = m.GetFrameBounds(MeshSegment::kCurrentFrame);
            const Bounds part = m.GetSubMeshFrameBounds(0, MeshSegment::kCurrentFrame);
            m.UpdateVertexAnimation();
            const Vec3* p = m.GetPart(0)->Positions();
            for (std::uint32_t i = 0; i < v; ++i) {
                ++checks;
                for (const Bounds* b : {&whole, &part}) {
                    // A tolerance of 1e-3 on each axis; each vertex is checked against both the
                    // whole-mesh bound and the sub-mesh bound.
                    const bool in = std::fabs(p[i].x - b->centre.x) <= b->half.x + 1e-3f &&
                                    std::fabs(p[i].y - b->centre.y) <= b->half.y + 1e-3f &&
                                    std::fabs(p[i].z - b->centre.z) <= b->half.z + 1e-3f;
                    if (!in) ++outside;
                }
            }
        }
    }
    EXPECT_EQ(outside, 0) << "vertex checks outside their bound, of " << checks * 2;
}

}  // namespace
