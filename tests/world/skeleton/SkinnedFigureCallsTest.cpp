// What a host's call on a skinned figure leaves alone, against a twin of the same bytes given the
// same calls but one, compared frame by frame (every bone of the pose, the clock, the loop and
// play flags, the vertices drawn): attaching another animation file, and an upper-body fade
// while the split plays. And what the figure's bounds hold: every vertex drawn, whatever mixes
// the pose. Driven as a host drives it, through the model's face and whole frames of the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/world/skeleton/FigureStage.h"
#include "world/skeleton/MeshSkelSegment.h"
#include "world/skeleton/MeshSkeletalData.h"

namespace {

using namespace quor;
using namespace quor::test::figure;

constexpr int kSkeletal = 1;

// What a host reads of a figure in one frame.
struct Reading {
    std::vector<float> bones;  // per bone: position, rotation, scale
    float time = 0.0f;
    bool loop = false, playing = false, finished = false;
    std::vector<Vec3> drawn;
};

Reading Read(world::ModelSkeletal& model, bool drawn = true) {
    Reading r;
    for (int b = 0; b < kBones; ++b) {
        float k[10] = {};
        model.GetBoneTransform(b, k, k + 3, k + 7);
        r.bones.insert(r.bones.end(), k, k + 10);
    }
    r.time = model.GetAnimationTime(kSkeletal);
    r.loop = model.IsAnimationLoop(kSkeletal);
    r.playing = model.IsAnimationPlaying(kSkeletal);
    r.finished = model.IsAnimationFinished(kSkeletal);
    if (drawn) r.drawn = Stage::Drawn(model);
    return r;
}

// The first difference, or empty when the two read the same (the same bytes).
std::string Differs(const Reading& a, const Reading& b, int firstBone = 0, int endBone = kBones) {
    for (int i = firstBone * 10; i < endBone * 10; ++i) {
        if (std::memcmp(&a.bones[std::size_t(i)], &b.bones[std::size_t(i)], sizeof(float)) != 0)
            return "bone " + std::to_string(i / 10) + " value " + std::to_string(i % 10) + ": " +
                   std::to_string(a.bones[std::size_t(i)]) + " against " + std::to_string(b.bones[std::size_t(i)]);
    }
    if (std::memcmp(&a.time, &b.time, sizeof a.time) != 0)
        return "clock " + std::to_string(a.time) + " ms against " + std::to_string(b.time);
    if (a.loop != b.loop) return std::string("loop flag ") + (a.loop ? "on" : "off") + " against the twin's";
    if (a.playing != b.playing) return std::string(a.playing ? "plays" : "stands") + " against the twin";
    if (a.finished != b.finished) return std::string(a.finished ? "finished" : "not finished") + " against the twin";
    if (a.drawn.size() != b.drawn.size()) return "drawn vertex counts differ";
    for (std::size_t v = 0; v < a.drawn.size(); ++v) {
        if (std::memcmp(&a.drawn[v], &b.drawn[v], sizeof(Vec3)) != 0)
            return "drawn vertex " + std::to_string(v) + " off by " + std::to_string(Len(Sub(a.drawn[v], b.drawn[v])));
    }
    return {};
}

// A figure and its twin (the same bytes; the figure from `figureFile`), each in the stage,
// released with this.
struct Twins {
    explicit Twins(Stage& stage, const char* figureFile = "shown/figure.mom")
        : stage(stage), figure(stage.Load(figureFile)), twin(stage.Load()) {}
    ~Twins() {
        if (figure) stage.Release(figure);
        if (twin) stage.Release(twin);
    }
    Twins(const Twins&) = delete;
    Twins& operator=(const Twins&) = delete;
    Stage& stage;
    world::ModelSkeletal* figure;
    world::ModelSkeletal* twin;
};

enum class Standing { kPlaying, kEnded, kStopped };
const char* Name(Standing s) {
    switch (s) {
        case Standing::kPlaying: return "playing";
        case Standing::kEnded: return "on the last key of a clip played once";
        case Standing::kStopped: return "stopped";
    }
    return "";
}

// A figure plays a clip, stands on the end of one played once, or was stopped; the host attaches
// another animation file (at once or through the loader; the figure's mesh data its own or shared
// with its twin). From the call on, every frame reads as its twin's, which was given no file.
TEST(SkinnedFigureCalls, AttachingAnAnimationFileLeavesTheFigureAsItWas) {
    Rng rng(4471);
    Stage stage(rng);
    int disturbed = 0, trials = 0;
    std::string notes;
    for (int trial = 0; trial < 24; ++trial) {
        const Standing standing = Standing(trial % 3);
        const bool async = (trial / 3) % 2 != 0;
        const bool shared = (trial / 6) % 2 != 0;
        const Twins pair(stage, shared ? "shown/figure.mom" : "shown/twin.mom");
        world::ModelSkeletal* const figure = pair.figure;
        world::ModelSkeletal* const twin = pair.twin;
        ASSERT_TRUE(figure && twin);
        ASSERT_NE(figure->GetSkeletalMesh(), twin->GetSkeletalMesh());
        // The setup covers both: a mesh data of its own is rebuilt by the attach, a shared one not.
        const MeshSkeletalData* data = figure->GetSkeletalMesh()->SkelPart(0)->Skeleton();
        ASSERT_EQ(data == twin->GetSkeletalMesh()->SkelPart(0)->Skeleton(), shared);
        const Vec3 place{rng.Range(-20, 20), rng.Range(-2, 2), rng.Range(-20, 20)};
        SpaceObjectInterface(figure)->SetPosition(place);
        SpaceObjectInterface(twin)->SetPosition(place);
        const int clip = rng.Pick(kClips);
        const int before = 1 + rng.Pick(30);
        for (world::ModelSkeletal* m : {figure, twin})
            ASSERT_TRUE(m->PlaySkeletalAnimation(clip, 0.0f, 0, -1.0f, standing == Standing::kEnded ? 0 : 1, 1.0f));
        // A clip has at most six keys 150 ms apart: 80 frames of 10 ms see it end.
        Stage::Frames(standing == Standing::kEnded ? 80 + before : before);
        if (standing == Standing::kEnded) {
            ASSERT_TRUE(figure->IsAnimationFinished(kSkeletal));
        }
        if (standing == Standing::kStopped) {
            for (world::ModelSkeletal* m : {figure, twin}) m->StopAnimation(-1, kSkeletal);
            Stage::Frames(rng.Pick(4));
        }
        std::uint32_t request = 0;
        ASSERT_TRUE(figure->LoadAnimationFile("shown/extra.ani", async ? 1 : 0, &request)) << stage.fx.capture.Joined();
        ++trials;
        // The loader runs the attach before the next frame.
        const int loadedAt = async ? 0 : -1;
        std::string first;
        for (int frame = 0; frame <= 15 && first.empty(); ++frame) {
            if (frame > 0) Stage::Frames(1);
            if (frame == loadedAt) stage.fx.host().loader->Drain();
            // Before a frame has run, what the host reads at once.
            first = Differs(Read(*figure, frame > 0), Read(*twin, frame > 0));
            if (!first.empty()) first = "frame " + std::to_string(frame) + ", " + first;
        }
        EXPECT_EQ(figure->GetAnimationCount(kSkeletal), 2 * kClips) << "the file was attached";
        if (!first.empty()) {
            ++disturbed;
            if (notes.size() < 1200)
                notes += std::string(Name(standing)) + (async ? ", through the loader" : ", at once") +
                         (shared ? ", shared data: " : ", own data: ") + first + "\n";
        }
    }
    EXPECT_EQ(disturbed, 0) << "of " << trials << " attaches\n" << notes;
}

// The idle clip plays, the split puts the walk on the legs, then the wave replaces the idle
// with a fade. The twin takes the wave at once. The legs (the lower set: the root) follow the
// walk in every frame of the fade as the twin's do, and once the fade is over the figures agree.
TEST(SkinnedFigureCalls, AnUpperBodyFadeLeavesTheLegsOnTheSplitClip) {
    Rng rng(2718);
    Stage stage(rng);
    int strayed = 0;
    std::string notes;
    constexpr int kTrials = 30;
    for (int trial = 0; trial < kTrials; ++trial) {
        const Twins pair(stage);
        world::ModelSkeletal* const figure = pair.figure;
        world::ModelSkeletal* const twin = pair.twin;
        ASSERT_TRUE(figure && twin);
        const int idle = rng.Pick(kClips);
        const int walk = (idle + 1 + rng.Pick(kClips - 1)) % kClips;
        const int wave = rng.Pick(kClips);
        const float fade = rng.Range(100.0f, 800.0f);
        const int type = 1 + rng.Pick(3);
        const int early = 1 + rng.Pick(20), split = 1 + rng.Pick(20);
        for (world::ModelSkeletal* m : {figure, twin}) ASSERT_TRUE(m->PlaySkeletalAnimation(idle, 0.0f, 0, -1.0f, 1, 1.0f));
        Stage::Frames(early);
        for (world::ModelSkeletal* m : {figure, twin}) ASSERT_TRUE(m->PlaySplitAnimation(true, walk, -1.0f, 1, 1.0f));
        Stage::Frames(split);
        ASSERT_TRUE(figure->PlaySkeletalAnimation(wave, fade, type, -1.0f, 1, 1.0f));
        ASSERT_TRUE(twin->PlaySkeletalAnimation(wave, 0.0f, 0, -1.0f, 1, 1.0f));
        const int fadeFrames = int(fade / 10.0f) + 2;
        std::string first;
        for (int frame = 1; frame <= fadeFrames + 10 && first.empty(); ++frame) {
            Stage::Frames(1);
            const Reading a = Read(*figure, false), b = Read(*twin, false);
            // The legs all along; the whole figure once the fade is over.
            first = frame <= fadeFrames ? Differs(a, b, 0, 1) : Differs(a, b);
            if (!first.empty()) first = "frame " + std::to_string(frame) + " of a " + std::to_string(int(fade)) +
                                        " ms fade of type " + std::to_string(type) + ": " + first;
        }
        if (!first.empty()) {
            ++strayed;
            if (notes.size() < 1200) notes += first + "\n";
        }
    }
    EXPECT_EQ(strayed, 0) << "of " << kTrials << " fades\n" << notes;
}

// How a trial mixes the figure's pose.
enum class Mix { kOne, kCrossFade, kLayers, kSplit, kFadeOverSplit };
const char* Name(Mix mix) {
    switch (mix) {
        case Mix::kOne: return "one clip";
        case Mix::kCrossFade: return "cross-fade";
        case Mix::kLayers: return "layers";
        case Mix::kSplit: return "split";
        case Mix::kFadeOverSplit: return "fade over the split";
    }
    return "";
}

// Whether every point lies in the box (centre, half extents) and the sphere (centre, radius),
// within `slack`; the first point outside in `why` otherwise.
bool Holds(const std::vector<Vec3>& points, const Vec3& centre, const Vec3& half, float radius, float slack,
           std::string& why) {
    for (const Vec3& p : points) {
        const Vec3 d = Sub(p, centre);
        const float out = std::max({std::fabs(d.x) - half.x, std::fabs(d.y) - half.y, std::fabs(d.z) - half.z,
                                    Len(d) - radius});
        if (out > slack) {
            why = "a vertex " + std::to_string(out) + " outside";
            return false;
        }
    }
    return true;
}

// Over random frames of every mix, the vertices drawn lie inside the model's bound
// (GetWorldBound), the bound its lights are chosen by, and its part's.
TEST(SkinnedFigureCalls, ItsBoundsHoldWhatItDraws) {
    Rng rng(9157);
    Stage stage(rng);
    int missed = 0, frames = 0;
    std::string notes;
    for (int trial = 0; trial < 40; ++trial) {
        const Mix mix = Mix(trial % 5);
        world::ModelSkeletal* figure = stage.Load();
        ASSERT_TRUE(figure);
        SpaceObjectInterface(figure)->SetPosition({rng.Range(-20, 20), rng.Range(-2, 2), rng.Range(-20, 20)});
        const int first = rng.Pick(kClips);
        const int second = (first + 1 + rng.Pick(kClips - 1)) % kClips;
        ASSERT_TRUE(figure->PlaySkeletalAnimation(first, 0.0f, 0, -1.0f, 1, 1.0f));
        Stage::Frames(rng.Pick(20));
        switch (mix) {
            case Mix::kOne: break;
            case Mix::kCrossFade:
                ASSERT_TRUE(figure->PlaySkeletalAnimation(second, rng.Range(300.0f, 1500.0f), 1 + rng.Pick(3), -1.0f, 1, 1.0f));
                break;
            case Mix::kLayers: ASSERT_TRUE(figure->PlayAnimationGroup(rng.Pick(2) ? "pair" : "three", 0.0f)); break;
            case Mix::kSplit: ASSERT_TRUE(figure->PlaySplitAnimation(true, second, -1.0f, 1, 1.0f)); break;
            case Mix::kFadeOverSplit:
                ASSERT_TRUE(figure->PlaySplitAnimation(true, second, -1.0f, 1, 1.0f));
                Stage::Frames(rng.Pick(10));
                ASSERT_TRUE(figure->PlaySkeletalAnimation(rng.Pick(kClips), rng.Range(300.0f, 1500.0f), 1 + rng.Pick(3),
                                                          -1.0f, 1, 1.0f));
                break;
        }
        for (int f = 0; f < 15; ++f) {
            Stage::Frames(1 + rng.Pick(8));
            const std::vector<Vec3> drawn = Stage::Drawn(*figure);
            ASSERT_FALSE(drawn.empty());
            Vec3 lo = drawn[0], hi = drawn[0];
            for (const Vec3& p : drawn) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            const float slack = 1e-3f * (1.0f + Len(Sub(hi, lo)));
            struct Face {
                const char* name;
                Vec3 centre, half;
                float radius;
            } faces[3];
            faces[0].name = "GetWorldBound";
            figure->GetWorldBound(&faces[0].centre, &faces[0].radius, &faces[0].half, 1);
            // The world bound of the visible object, which the model's light choice reads.
            faces[1].name = "the bound the lights are chosen by";
            figure->world::VisibleObject::GetWorldBound(&faces[1].centre, &faces[1].radius, &faces[1].half, 1);
            faces[2].name = "the part's bound";
            figure->GetPartWorldBound(0, &faces[2].centre, &faces[2].radius, &faces[2].half, 1);
            ++frames;
            for (const Face& face : faces) {
                std::string why;
                if (Holds(drawn, face.centre, face.half, face.radius, slack, why)) continue;
                ++missed;
                if (notes.size() < 1500) notes += std::string(Name(mix)) + ", " + face.name + ": " + why + "\n";
            }
        }
        stage.Release(figure);
    }
    EXPECT_EQ(missed, 0) << "of " << frames << " frames x 3 bounds\n" << notes;
}

}  // namespace
