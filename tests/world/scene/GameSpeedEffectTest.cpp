// An effect that sets the game's speed sets only what its keys say, however long it plays: a
// node with keys stays between its smallest and largest key, and one without keys ramps from a
// standstill to the normal speed over its life span and never past it. Driven as a host drives
// it: effect files loaded by name into a 3D scene, whole frames, and the host client's record of
// the time scales it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"

namespace {

using namespace quor;

TEST(GameSpeedEffect, TheGameRunsNoFasterThanTheKeysSayHoweverLongItPlays) {
    test::WorldFixture fx;
    test::UseHostObjects(fx);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    world::IScene* scene = test::NewSceneWithCamera();
    World::Instance().SetActiveScene(scene);
    host::RecordingClient& client = fx.host().client;

    std::mt19937 random(1215);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto range = [&](float a, float b) { return a + (b - a) * unit(random); };
    int frames = 0, wrong = 0;
    float fastest = 0.0f;
    std::string first;
    for (int round = 0; round < 40; ++round) {
        const bool keyed = round % 3 == 0;
        const bool endless = round % 4 != 3;
        const float lifeSpan = range(0.05f, 2.0f);
        std::vector<std::pair<float, float>> keys;
        float low = 0.0f, high = 1.0f;  // no keys: from a standstill to the normal speed
        if (keyed) {
            const int count = 2 + int(unit(random) * 3);
            for (int k = 0; k < count; ++k) keys.emplace_back(float(k), range(0.1f, 2.0f));
            low = high = keys[0].second;
            for (const auto& key : keys) low = std::min(low, key.second), high = std::max(high, key.second);
        }
        test::EffectFileWriter file("Root");
        file.Set("Name", "pace").Set("FxLifeSpan", double(lifeSpan)).Set("DefActive", "1");
        file.Set("EndLessPlay", endless ? "true" : "false");
        test::EffectFileWriter& node = file.AddNode("SpeedRate").Set("Name", "rate").Set("FxLifeSpan", double(lifeSpan));
        if (keyed) node.AddFloatKeys("SpeedRateFrame", 0, keys);
        const std::string name = "fx/pace" + std::to_string(round) + ".emf";
        files->AddFile(name.c_str(), file.Bytes());
        world::IFxBase* effect = scene->CreateFx(name.c_str(), 0, false, nullptr, 1);
        ASSERT_NE(effect, nullptr) << fx.capture.Joined();
        world::IFxBase* rate = effect->FindByName("rate");
        ASSERT_NE(rate, nullptr);
        // Up to about five life spans of frames, well past the end of its window.
        const int count = 20 + int(unit(random) * 300);
        for (int f = 0; f < count; ++f) {
            client.Clear();
            test::WorldFrames(1);
            const std::vector<float>& scales = client.TimeScales();
            if (scales.empty()) continue;
            ++frames;
            const float scale = scales.back();
            fastest = std::max(fastest, scale);
            // Without keys the speed follows the node's time over its life span, up to normal.
            const float expected = keyed ? scale : std::min(rate->GetTime() / lifeSpan, 1.0f);
            if (!(scale >= low - 1e-5f && scale <= high + 1e-5f) || std::fabs(scale - expected) > 1e-4f) {
                ++wrong;
                if (first.empty())
                    first = std::string(keyed ? "keys " : "no keys ") + (endless ? "endless" : "once") + ", life span " +
                            std::to_string(lifeSpan) + ", frame " + std::to_string(f) + ": scale " +
                            std::to_string(scale) + " for " + std::to_string(low) + " .. " + std::to_string(high);
            }
        }
        ASSERT_TRUE(scene->ReleaseObject(SpaceObjectInterface(effect->GetSpaceObject(0)), true));
        test::WorldFrames(1);
    }
    EXPECT_GT(frames, 2000);
    EXPECT_EQ(wrong, 0) << first << "; fastest " << fastest;
    World::Instance().DestroyScene(scene);
}

}  // namespace
