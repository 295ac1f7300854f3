// A skinned figure that was hidden while its animations went on shows, on the first frame it
// is shown again, the pose a twin that stayed in sight shows in that frame: whether the host
// shows it before the frame's update or between the update and the drawing, and whatever mixes
// its pose (one clip, perhaps played once and over; a cross-fade; layered clips; an upper body
// over a lower one). Driven as a host drives it: the files loaded by name into a 3D scene of the
// module, played through the model's face, whole frames of the world, and the skinned vertices
// the renderer was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/world/skeleton/FigureStage.h"

namespace {

using namespace quor;
using namespace quor::test::figure;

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
        stage.Release(figure);
        stage.Release(twin);
    }
    EXPECT_EQ(stale[0], 0) << notes;
    EXPECT_EQ(stale[1], 0) << notes;
}

}  // namespace
