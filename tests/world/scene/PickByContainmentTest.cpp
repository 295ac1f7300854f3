// Picks by containment: a point finds the models whose inside holds it, through the model's
// own question and through the scene's pick with a point, on models moved, turned and scaled;
// an oracle in each model's own space says which points lie inside (a box, and a closed round
// mesh that is also asked by its box).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/core/SpaceObject.h"
#include "world/core/math/Geometry.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/ModelBase.h"

namespace {

using namespace quor;
using namespace quor::test;

// A closed sphere of radius 1 around the origin: 8 stacks of 12 slices, each ring's vertices
// shared all round, so the surface has no crack. Its faces lie at least 0.94 from the centre.
MeshDesc RoundMesh() {
    constexpr int kStacks = 8, kSlices = 12;
    constexpr float kPi = 3.14159265f;
    MeshDesc m = DemoDefaultBox();
    LodDesc& lod = m.lods[0];
    std::vector<float> positions = {0.0f, 1.0f, 0.0f};
    for (int i = 1; i < kStacks; ++i) {
        const float polar = kPi * float(i) / kStacks;
        for (int j = 0; j < kSlices; ++j) {
            const float around = 2.0f * kPi * float(j) / kSlices;
            positions.insert(positions.end(), {std::sin(polar) * std::cos(around), std::cos(polar),
                                               std::sin(polar) * std::sin(around)});
        }
    }
    positions.insert(positions.end(), {0.0f, -1.0f, 0.0f});
    const auto ring = [](int i, int j) { return std::uint16_t(1 + (i - 1) * kSlices + (j % kSlices)); };
    const std::uint16_t bottom = std::uint16_t(positions.size() / 3 - 1);
    std::vector<std::uint16_t> indices;
    for (int j = 0; j < kSlices; ++j) {
        indices.insert(indices.end(), {0, ring(1, j + 1), ring(1, j)});
        indices.insert(indices.end(), {bottom, ring(kStacks - 1, j), ring(kStacks - 1, j + 1)});
        for (int i = 1; i + 1 < kStacks; ++i)
            indices.insert(indices.end(), {ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i, j),
                                           ring(i + 1, j + 1), ring(i + 1, j)});
    }
    const auto vertices = std::uint32_t(positions.size() / 3);
    lod.vertexCounts = {vertices};
    lod.triangleCounts = {std::uint32_t(indices.size() / 3)};
    lod.vertexCount = vertices;
    lod.triangleCount = std::uint32_t(indices.size() / 3);
    lod.normals = positions;
    lod.positions = positions;
    lod.indices = indices;
    lod.uvs = {std::vector<float>(std::size_t(vertices) * 2, 0.5f)};
    const Bounds7 bounds = {0, 0, 0, 1, 1, 1, std::sqrt(3.0f)};
    m.subMeshes[0].bounds = bounds;
    m.bounds = bounds;
    return m;
}

struct Case {
    const char* file;
    bool byBox;
    Vec3 local;
    bool inside;
};

// The box stands on its origin: x and z in [-0.5, 0.5], y in [0, 1].
const Case kCases[] = {
    {"box.mom", false, {0.0f, 0.5f, 0.0f}, true},
    {"box.mom", false, {0.4f, 0.9f, -0.4f}, true},
    {"box.mom", false, {-0.45f, 0.05f, 0.3f}, true},
    {"box.mom", false, {0.6f, 0.5f, 0.0f}, false},
    {"box.mom", false, {0.0f, 1.1f, 0.0f}, false},
    {"box.mom", false, {0.0f, -0.1f, 0.0f}, false},
    {"box.mom", false, {0.3f, 0.5f, -0.7f}, false},
    {"box.mom", true, {0.0f, 0.5f, 0.0f}, true},
    {"box.mom", true, {0.0f, 1.2f, 0.0f}, false},
    {"round.mom", false, {0.0f, 0.0f, 0.0f}, true},
    {"round.mom", false, {0.5f, 0.3f, -0.4f}, true},
    {"round.mom", false, {0.0f, 0.85f, 0.0f}, true},
    {"round.mom", false, {-0.6f, 0.0f, 0.5f}, true},
    {"round.mom", false, {0.0f, 1.1f, 0.0f}, false},
    {"round.mom", false, {0.8f, 0.8f, 0.0f}, false},
    {"round.mom", false, {0.7f, 0.7f, 0.7f}, false},
    {"round.mom", false, {1.2f, 0.0f, 0.0f}, false},
    // Asked by its box, the round mesh holds the box's corners too.
    {"round.mom", true, {0.7f, 0.7f, 0.7f}, true},
    {"round.mom", true, {0.0f, 0.0f, 0.0f}, true},
    {"round.mom", true, {1.2f, 0.0f, 0.0f}, false},
};

// How the model stands: moved, turned about a slanted axis and scaled unevenly.
struct Placing {
    Vec3 position;
    Vec3 axis;
    float angle;
    Vec3 scale;
};

const Placing kPlacings[] = {
    {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f, {1.0f, 1.0f, 1.0f}},
    {{3.0f, -2.0f, 7.0f}, {1.0f, 1.0f, 0.0f}, 0.7f, {2.0f, 0.5f, 1.5f}},
    {{-4.0f, 1.0f, 2.5f}, {0.2f, -0.3f, 1.0f}, 2.1f, {0.75f, 3.0f, 1.25f}},
};

// The world point of a point of the model's own space, built by hand: scaled, turned, moved.
Vec3 ToWorld(const Placing& p, const Vec3& local) {
    Vec3 v{local.x * p.scale.x, local.y * p.scale.y, local.z * p.scale.z};
    Vec3 axis = p.axis;
    Vec3SetLength(axis, 1.0f);
    Matrix turn;
    MatrixRotationAxis(turn, axis, p.angle);
    Vec3 turned;
    TransformNormal(v, turn, turned);
    return turned + p.position;
}

TEST(PickByContainment, PointsInsideFindTheModelAndOutsideNothing) {
    WorldFixture fx;
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("box.mom", WriteMom(DemoDefaultBox()));
    files->AddFile("round.mom", WriteMom(RoundMesh()));
    UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    ASSERT_NE(scene, nullptr);
    for (const Placing& placing : kPlacings) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.file << (c.byBox ? " by box" : "") << " at (" << c.local.x << ", "
                                            << c.local.y << ", " << c.local.z << "), turned " << placing.angle);
            world::IModel* model = scene->CreateModel(c.file, 0, 0, nullptr);
            ASSERT_NE(model, nullptr);
            static_cast<world::ModelBase*>(model)->GetMesh()->Switches().pickByBox = c.byBox ? 1 : 0;
            world::ISpaceObject* object = model->GetSpaceObject(0);
            Vec3 axis = placing.axis;
            Vec3SetLength(axis, 1.0f);
            Matrix turn;
            MatrixRotationAxis(turn, axis, placing.angle);
            object->SetScale(placing.scale);
            object->SetRotation(turn);
            object->SetPosition(placing.position);
            const Vec3 point = ToWorld(placing, c.local);
            EXPECT_EQ(model->ContainsPoint(point, 0), c.inside);
            std::vector<world::IModel*> found;
            auto keep = [](world::IModel* m, void* out) { static_cast<std::vector<world::IModel*>*>(out)->push_back(m); };
            scene->PickModelsByRay(&point, keep, 0, nullptr, &found);
            EXPECT_EQ(found, c.inside ? std::vector<world::IModel*>{model} : std::vector<world::IModel*>{});
            ASSERT_TRUE(scene->ReleaseObject(object, true));
        }
    }
    World::Instance().DestroyScene(scene);
}

// A model scaled to nothing has no inside.
TEST(PickByContainment, AModelScaledToNothingHoldsNoPoint) {
    WorldFixture fx;
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("box.mom", WriteMom(DemoDefaultBox()));
    UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    world::IModel* model = scene->CreateModel("box.mom", 0, 0, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->ContainsPoint(Vec3{0.0f, 0.5f, 0.0f}, 0));
    model->GetSpaceObject(0)->SetScale(Vec3{0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(model->ContainsPoint(Vec3{0.0f, 0.5f, 0.0f}, 0));
    EXPECT_FALSE(model->ContainsPoint(Vec3{0.0f, 0.0f, 0.0f}, 0));
    World::Instance().DestroyScene(scene);
}

}  // namespace
