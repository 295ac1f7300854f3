// A host hands a 3D scene shrub records of its own (IScene::CreateCrossTexture): whatever floats
// they hold, huge, infinite or not a number, the batch is built and drawn without undefined
// arithmetic.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"

namespace {

using namespace quor;

TEST(CrossTextureValues, AnyFloatInARecordIsSurvived) {
    test::WorldFixture fx;
    test::UseHostObjects(fx);
    world::IScene* scene = test::NewSceneWithCamera();
    ASSERT_NE(scene, nullptr);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    // Nine floats a record: position, colour (r, g, b, a), half width, height. Each field of
    // the second record takes each odd value in turn; the first stays plain.
    constexpr int kFloats = 9;
    for (float value : odd) {
        for (int field = 0; field < kFloats; ++field) {
            std::vector<float> records = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 2, 1, 0, 1, 0.2f, 0.8f, 0.4f, 1, 1, 2};
            records[std::size_t(kFloats + field)] = value;
            EXPECT_NE(scene->CreateCrossTexture("Bushes", 2, records.data(), 2), nullptr) << field;
            test::WorldFrames(1);
        }
    }
    World::Instance().DestroyScene(scene);
}

}  // namespace
