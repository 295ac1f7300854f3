// A skinned figure that was hidden while its animations went on shows, on the first frame it
// is shown again, the pose a twin that stayed in sight shows in that frame: whether the host
// shows it before the frame's update or between the update and the drawing, and whatever mixes
// its pose (one clip, perhaps played once and over; a cross-fade; layered clips; an upper body
// over a lower one). Driven as a host drives it: the files loaded by name into a 3D scene of the
// module, played through the model's face, whole frames of the world, and the skinned vertices
// the renderer was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/SkelAnimFileWriter.h"
#include "tests/support/world/RandomDraws.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "tests/world/skeleton/SkelMeshSupport.h"
#include "world/WorldHost.h"
#include "world/core/FrameTimeControl.h"
#include "world/mesh/MeshVertexBuffer.h"
#include "world/mesh/SubMesh.h"
#include "world/skeleton/MeshSkeletal.h"
#include "world/skeleton/ModelSkeletal.h"

namespace {

using namespace quor;

constexpr int kBones = 5;
constexpr int kClips = 4;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Len(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

using Rng = quor::test::RandomDraws;

// A chain of five bones whose second is the split bone ("Bip01 Spine1"): the root is the lower
// body, the rest the upper one. Four looping clips of random keys: the root wanders a few units,
// every bone turns through wide random angles, so the clips' poses lie far apart. Two groups
// layer clips over each other.
void WriteFigure(host::MemoryFileSystem& files, Rng& rng) {
    test::SkelAnimFileDesc file = test::MakeSkelAnimFile(0x40003, kBones, kClips);
    file.boneNames[1] = "Bip01 Spine1";
    for (int c = 0; c < kClips; ++c) {
        test::SkelAnimRecordDesc& r = file.records[std::size_t(c)];
        r.boneNames[1] = "Bip01 Spine1";
        r.loop = 1;
        const int keys = 3 + rng.Pick(4);
        r.times.clear();
        for (int k = 0; k < keys; ++k) r.times.push_back(150.0f * float(k));
        for (int b = 0; b < kBones; ++b) {
            test::TrackChannelDesc& ch = r.channels[std::size_t(b)];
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
    files.AddFile("shown/figure.ani", test::WriteSkelAnimFile(file));
    test::AgsDesc ags;
    ags.groups = {{"pair", {{"anim1", {}}, {"anim2", {{"Priority", "0"}, {"Weight", "0.7"}}}}},
                  {"three", {{"anim3", {}}, {"anim0", {{"Weight", "0.4"}}}, {"anim2", {{"Weight", "0.9"}}}}}};
    ags.sequences = {};
    files.AddFile("shown/figure.ags", test::WriteAgs(ags));
    files.AddFile("shown/figure.ini",
                  test::TextBytes(test::WriteBodySplitIni({{"0", "Bip01 Spine1"}, {"1", "Bone2"}, {"2", "Bone3"}, {"3", "Bone4"}},
                                                          {{"0", "Bone0"}})));
    test::MeshDesc body = test::SkinnedMeshDesc(kBones, "shown/figure.ani", 30, 2);
    body.skeleton.names[1] = "Bip01 Spine1";
    files.AddFile("shown/figure.mom", test::WriteMom(body));
}

struct Stage {
    explicit Stage(Rng& rng) {
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        WriteFigure(*files, rng);
        test::UseModuleScenes();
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
    world::ModelSkeletal* Load() {
        world::IModel* model = scene->CreateModel("shown/figure.mom", 0, 0, nullptr);
        EXPECT_NE(model, nullptr) << fx.capture.Joined();
        return dynamic_cast<world::ModelSkeletal*>(model);
    }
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
    test::WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
    world::IScene* scene = nullptr;
};

// How a trial mixes the figure's pose.
enum class Mix { kNone, kCrossFade, kLayers, kSplit };
const char* Name(Mix mix) {
    switch (mix) {
        case Mix::kNone: return "one clip";
        case Mix::kCrossFade: return "cross-fade";
        case Mix::kLayers: return "layers";
        case Mix::kSplit: return "split";
    }
    return "";
}

// Starts the mix: a clip (looping unless the flags say otherwise) and the second voice.
void StartMix(world::IModel& model, Rng& rng, Mix mix, int loopFlags) {
    const int first = rng.Pick(kClips);
    ASSERT_TRUE(model.PlaySkeletalAnimation(first, 0.0f, 0, -1.0f, loopFlags, 1.0f));
    const int second = (first + 1 + rng.Pick(kClips - 1)) % kClips;
    switch (mix) {
        case Mix::kNone: break;
        case Mix::kCrossFade:
            ASSERT_TRUE(model.PlaySkeletalAnimation(second, rng.Range(300.0f, 2000.0f), 1 + rng.Pick(3), -1.0f, 1, 1.0f));
            break;
        case Mix::kLayers: ASSERT_TRUE(model.PlayAnimationGroup(rng.Pick(2) ? "pair" : "three", 0.0f)); break;
        case Mix::kSplit: ASSERT_TRUE(model.PlaySplitAnimation(true, second, -1.0f, 1, 1.0f)); break;
    }
}

TEST(SkinnedModelShownAgain, ItShowsThePoseOfNowOnItsFirstFrame) {
    Rng rng(1512);
    Stage stage(rng);
    int stale[2] = {};
    std::string notes;
    for (int trial = 0; trial < 64; ++trial) {
        const Mix mix = Mix(trial % 4);
        // Shown again before the frame's update, or between its update and its drawing.
        const int late = (trial / 4) % 2;
        world::ModelSkeletal* figure = stage.Load();
        world::ModelSkeletal* twin = stage.Load();
        ASSERT_TRUE(figure && twin);
        ASSERT_NE(figure->GetSkeletalMesh(), twin->GetSkeletalMesh());
        world::ISpaceObject& object = *SpaceObjectInterface(figure);
        const Vec3 place{rng.Range(-200, 200), rng.Range(-20, 20), rng.Range(-200, 200)};
        object.SetPosition(place);
        SpaceObjectInterface(twin)->SetPosition(place);
        // Both play the same: the same calls in the same frames.
        const std::uint32_t seed = std::uint32_t(rng.Pick(1 << 30));
        const int loopFlags = mix == Mix::kNone ? rng.Pick(2) : 1;
        const int before = 1 + rng.Pick(20), hidden = 5 + rng.Pick(60);
        for (world::ModelSkeletal* m : {figure, twin}) {
            Rng same(seed);
            StartMix(*m, same, mix, loopFlags);
        }
        stage.Frames(before);
        object.SetVisible(false, false);
        stage.Frames(hidden);
        if (!late) object.SetVisible(true, false);
        World::Instance().Update();
        if (late) object.SetVisible(true, false);
        World::Instance().Render();
        const std::vector<Vec3> shown = Stage::Drawn(*figure), seen = Stage::Drawn(*twin);
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(shown.size(), seen.size());
        float worst = 0.0f;
        for (std::size_t v = 0; v < shown.size(); ++v) worst = std::max(worst, Len(Sub(shown[v], seen[v])));
        if (worst > 1e-3f) {
            ++stale[late];
            if (notes.size() < 400)
                notes += std::string(Name(mix)) + (late ? ", shown after the update" : ", shown before it") +
                         ": off by " + std::to_string(worst) + "\n";
        }
        ASSERT_TRUE(stage.scene->ReleaseObject(&object, true));
        ASSERT_TRUE(stage.scene->ReleaseObject(SpaceObjectInterface(twin), true));
    }
    EXPECT_EQ(stale[0], 0) << notes;
    EXPECT_EQ(stale[1], 0) << notes;
}

}  // namespace
