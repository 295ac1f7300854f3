#pragma once
// A skinned figure in a 3D scene of the module, driven as a host drives it: its files loaded by
// name from a memory file system, played through the model's face, whole frames of the world,
// and the skinned vertices the renderer was given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/RandomDraws.h"
#include "tests/support/world/SkelAnimFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "tests/world/skeleton/SkelMeshSupport.h"
#include "world/WorldHost.h"
#include "world/core/FrameTimeControl.h"
#include "world/mesh/MeshVertexBuffer.h"
#include "world/mesh/SubMesh.h"
#include "world/skeleton/MeshSkeletal.h"
#include "world/skeleton/ModelSkeletal.h"

namespace quor::test::figure {

constexpr int kBones = 5;
constexpr int kClips = 4;

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float Len(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

using Rng = RandomDraws;

// `clips` random clips over the figure's bones, `loop` their loop byte: the root wanders a few
// units, every bone turns through wide random angles, so the clips' poses lie far apart.
inline SkelAnimFileDesc RandomClips(Rng& rng, int clips, std::uint8_t loop) {
    SkelAnimFileDesc file = MakeSkelAnimFile(0x40003, kBones, std::uint16_t(clips));
    file.boneNames[1] = "Bip01 Spine1";
    for (int c = 0; c < clips; ++c) {
        SkelAnimRecordDesc& r = file.records[std::size_t(c)];
        r.boneNames[1] = "Bip01 Spine1";
        r.loop = loop;
        const int keys = 3 + rng.Pick(4);
        r.times.clear();
        for (int k = 0; k < keys; ++k) r.times.push_back(150.0f * float(k));
        for (int b = 0; b < kBones; ++b) {
            TrackChannelDesc& ch = r.channels[std::size_t(b)];
            ch.positions.clear();
            ch.rotations.clear();
            ch.scales.clear();
            for (int k = 0; k < keys; ++k) {
                const Vec3 at = b == 0 ? Vec3{rng.Range(-3, 3), rng.Range(-1, 1), rng.Range(-3, 3)}
                                       : Vec3{rng.Range(-0.3f, 0.3f), rng.Range(1.0f, 2.0f), rng.Range(-0.3f, 0.3f)};
                ch.positions.insert(ch.positions.end(), {at.x, at.y, at.z});
                const Vec3 axis = rng.Direction();
                const float half = rng.Range(-1.5f, 1.5f);
                ch.rotations.insert(ch.rotations.end(), {axis.x * std::sin(half), axis.y * std::sin(half),
                                                         axis.z * std::sin(half), std::cos(half)});
                ch.scales.insert(ch.scales.end(), {1.0f, 1.0f, 1.0f});
            }
        }
    }
    return file;
}

// A chain of five bones whose second is the split bone ("Bip01 Spine1"): the root is the lower
// body, the rest the upper one. Four looping clips; two groups layer clips over each other.
// Beside it: "shown/twin.mom", the same bytes under another name (its own mesh data), and
// "shown/extra.ani", a second file of four clips played once, which a host may attach later.
inline void WriteFigure(host::MemoryFileSystem& files, Rng& rng) {
    files.AddFile("shown/figure.ani", WriteSkelAnimFile(RandomClips(rng, kClips, 1)));
    // Its own draws: the figure's files stay what they were before it was written.
    Rng extraDraws(7);
    files.AddFile("shown/extra.ani", WriteSkelAnimFile(RandomClips(extraDraws, kClips, 0)));
    AgsDesc ags;
    ags.groups = {{"pair", {{"anim1", {}}, {"anim2", {{"Priority", "0"}, {"Weight", "0.7"}}}}},
                  {"three", {{"anim3", {}}, {"anim0", {{"Weight", "0.4"}}}, {"anim2", {{"Weight", "0.9"}}}}}};
    ags.sequences = {};
    files.AddFile("shown/figure.ags", WriteAgs(ags));
    files.AddFile("shown/figure.ini",
                  TextBytes(WriteBodySplitIni({{"0", "Bip01 Spine1"}, {"1", "Bone2"}, {"2", "Bone3"}, {"3", "Bone4"}},
                                              {{"0", "Bone0"}})));
    MeshDesc body = SkinnedMeshDesc(kBones, "shown/figure.ani", 30, 2);
    body.skeleton.names[1] = "Bip01 Spine1";
    files.AddFile("shown/figure.mom", WriteMom(body));
    files.AddFile("shown/twin.mom", WriteMom(body));
}

struct Stage {
    explicit Stage(Rng& rng) {
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        WriteFigure(*files, rng);
        UseModuleScenes();
        scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
        scene->CreateCamera(true);
        EXPECT_TRUE(World::Instance().SetActiveScene(scene));
        // Clocks run 10 ms a frame.
        FrameTimeControl::Instance().SetFrameRate(100);
        FrameTimeControl::Instance().SetSpeed(1.0f);
    }
    ~Stage() {
        World::Instance().DestroyScene(scene);
        FrameTimeControl::Instance().Reset();
    }
    world::ModelSkeletal* Load(const char* file = "shown/figure.mom") {
        world::IModel* model = scene->CreateModel(file, 0, 0, nullptr);
        EXPECT_NE(model, nullptr) << fx.capture.Joined();
        return dynamic_cast<world::ModelSkeletal*>(model);
    }
    void Release(world::ModelSkeletal* model) { EXPECT_TRUE(scene->ReleaseObject(SpaceObjectInterface(model), true)); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            World::Instance().Update();
            World::Instance().Render();
        }
    }
    // The vertices the last draw gave the renderer, placed in the world.
    static std::vector<Vec3> Drawn(world::ModelSkeletal& model) {
        MeshSkeletal& mesh = *model.GetSkeletalMesh();
        const MeshVertexBuffer* buffer = mesh.GetCurrentVertexBuffer();
        std::vector<Vec3> out;
        if (!buffer || !buffer->PositionNormalBuffer()) return out;
        const auto& ranges = buffer->Ranges();
        const std::int32_t index = mesh.GetSubMesh(0)->BufferRange();
        if (index < 0 || std::size_t(index) >= ranges.size()) return out;
        const MeshVertexBuffer::Range& range = ranges[std::size_t(index)];
        for (std::uint32_t v = 0; v < range.vertexCount; ++v) {
            Vec3 p;
            std::memcpy(&p, buffer->PositionNormalBuffer()->Bytes() +
                                (range.firstVertex + v) * MeshVertexBuffer::kPositionNormalStride,
                        12);
            TransformCoord(p, model.GetWorldMatrix());
            out.push_back(p);
        }
        return out;
    }
    WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
    world::IScene* scene = nullptr;
};

}  // namespace quor::test::figure
