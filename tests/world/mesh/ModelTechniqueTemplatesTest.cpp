/*
 * Checks the shared render objects behind model materials. Registration asks the renderer for two
 * named techniques, each with a fixed list of depth, raster, stage and param lines, and then makes
 * one shared stage state. Blend states and render-mode states are made the first time they are
 * asked for and cached. Release gives everything back. Each test opens a RendererScope before
 * Templates, so the caches are released while the recording renderer still exists and can count
 * what came back.
 */
#include "world/mesh/ModelMaterial.h"
#include "world/mesh/ModelTechniqueTemplates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingRenderer.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/core/ObjectModelSupport.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/scene/Scene2D.h"

namespace {

using namespace quor;
using namespace quor::test;

// Releases what the templates made when the test ends.
struct Templates {
    // Registration must succeed, or every later expectation in the test would be checking nothing.
    Templates() { EXPECT_TRUE(world::RegisterModelTechniqueTemplates()); }
    // Releasing here leaves no cached blend or render-mode state for the next test's renderer.
    ~Templates() { world::ReleaseMaterialStateCaches(); }
};

TEST(ModelTechniqueTemplates, DescriptionsFollowTheTemplatesInOrder) {
    RendererScope scope;
    Templates templates;
    // Every param line ends with this range, which spans the full float range, then 0 and 1.
    const std::string bounds = " bounds -3.40282347e+38 3.40282347e+38 0 1";
    const std::string colourOp = "param DiffuseColorOp type 2 count 1 stage-state 0 1 picker ListPicker_ColorOp label "
                                 "\xD1\xD5\xC9\xAB\xD4\xCB\xCB\xE3" + bounds + " default 0x4";
    const std::string tex0 = "param Tex0 type 9 count 1 texture 0 0 picker FilePicker label "
                             "\xD1\xD5\xC9\xAB\xCC\xF9\xCD\xBC" + bounds;
    // Both templates share these six stage-0 lines. The normal one adds a single stage setter; the
    // alpha one adds stage-1 lines and an Alpha param.
    const std::vector<std::string> stageZero = {"stage 0 1 4", "stage 0 4 4", "stage 0 2 3",
                                                "stage 0 3 2", "stage 0 5 3", "stage 0 6 2"};
    std::vector<std::string> normal = {"depth 0 1 0"};
    normal.insert(normal.end(), stageZero.begin(), stageZero.end());
    normal.insert(normal.end(), {"stage-setter 1 5 -1", colourOp, tex0});
    std::vector<std::string> alpha = {"depth 0 1 1", "raster 0 0 1", "raster 0 1 3"};
    alpha.insert(alpha.end(), stageZero.begin(), stageZero.end());
    alpha.insert(alpha.end(), {"stage 1 1 2", "stage 1 4 4", "stage 1 2 1", "stage 1 5 1", "stage 1 6 4", colourOp,
                               "param Alpha type 3 count 1 render-state 0 60 picker AlphaPicker label "
                               "\xCD\xB8\xC3\xF7\xB6\xC8" + bounds + " default 0xFF000000",
                               tex0});
    // The names come in registration order, normal before alpha.
    EXPECT_EQ(scope.renderer.TechniqueNames(), (std::vector<std::string>{"<ModelNormalTech>", "<ModelAlphaTech>"}));
    EXPECT_EQ(scope.renderer.TechniqueDescription("<ModelNormalTech>"), normal);
    EXPECT_EQ(scope.renderer.TechniqueDescription("<ModelAlphaTech>"), alpha);
    // Exactly one CreateRenderState follows the two technique lookups: registration makes only the
    // shared stage state, and no blend states.
    EXPECT_EQ(scope.renderer.Calls(), (std::vector<std::string>{"GetTechnique(<ModelNormalTech>)",
                                                                "GetTechnique(<ModelAlphaTech>)", "CreateRenderState"}));
    // The 16 x 16 blend table starts empty; entries appear only through AcquireBlendState.
    for (int s = 0; s < 16; ++s) {
        for (int d = 0; d < 16; ++d) EXPECT_EQ(world::SharedBlendState(s, d), nullptr);
    }
    // A source of 16 is past the table and gives null instead of reading beyond it.
    EXPECT_EQ(world::SharedBlendState(16, 0), nullptr);
}

TEST(ModelTechniqueTemplates, GlobalStateGoesThroughTheSharedStageState) {
    RendererScope scope;
    // Before registration there is no shared stage state to write into, so the call fails.
    EXPECT_FALSE(world::SetGlobalMaterialState(1, 2, 3, 4));  // nothing to set before start-up
    Templates templates;
    EXPECT_TRUE(world::SetGlobalMaterialState(1, 2, 3, 4));
    world::SetGlobalMaterialFloat(0.5f);
    auto* state = static_cast<host::RecordingRenderState*>(world::SharedStageState());
    ASSERT_NE(state, nullptr);
    // The four ints land under the state keys 1, 2, 3 and 8, each stored as a float; the float
    // setter writes key 9.
    EXPECT_EQ(state->values, (std::vector<std::pair<std::int32_t, float>>{{1, 1.f}, {2, 2.f}, {3, 3.f}, {8, 4.f}, {9, 0.5f}}));
    // A second registration keeps the first objects.
    EXPECT_TRUE(world::RegisterModelTechniqueTemplates());
    // Registering again returns true but keeps the same stage state object.
    EXPECT_EQ(world::SharedStageState(), state);
    // Three live objects remain (two techniques and one stage state), so the second registration
    // made nothing new.
    EXPECT_EQ(scope.renderer.LiveObjects(), 3);
}

TEST(ModelTechniqueTemplates, ReleaseFreesEverythingOnce) {
    RendererScope scope;
    ASSERT_TRUE(world::RegisterModelTechniqueTemplates());
    ASSERT_NE(world::DefaultModelTechnique(false), nullptr);
    ASSERT_NE(world::DefaultModelTechnique(true), nullptr);
    world::ReleaseMaterialStateCaches();
    // The second release finds nothing left. It must neither fail nor give any object back twice.
    world::ReleaseMaterialStateCaches();
    EXPECT_EQ(scope.renderer.LiveObjects(), 0);
    EXPECT_EQ(scope.renderer.BadReleases(), 0);
    EXPECT_EQ(world::DefaultModelTechnique(false), nullptr);
    EXPECT_EQ(world::SharedStageState(), nullptr);
}

// Loader threads fill the blend table and the render-mode cache at once: every entry is made
// once, and everyone gets the same object.
TEST(ModelTechniqueTemplates, SharedStatesAreMadeOnceAcrossThreads) {
    RendererScope scope;
    Templates templates;
    constexpr int kThreads = 8;
    std::vector<std::vector<render::IRenderState*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 256; ++i) {
                // For each thread, k covers all 256 entries once. Offsetting the start by 37 t
                // makes the threads hit different cells at the same moment; for t = 1 and i = 0, k
                // = 37 asks for blend (2, 5) and render mode (2, 2).
                const int k = (i + 37 * t) % 256;
                seen[t].push_back(world::AcquireBlendState(k / 16, k % 16));
                // With 1 + k % 3 giving three values and k % 5 giving five, there are exactly 15
                // distinct render-mode keys.
                seen[t].push_back(world::AcquireRenderModeState(1 + k % 3, k % 5, -1));
            }
        });
    }
    for (std::thread& th : threads) th.join();
    // All 16 x 16 blend entries exist, each made once despite eight racing threads.
    EXPECT_EQ(scope.renderer.LiveBlendStates(), 256);
    EXPECT_EQ(world::RenderModeStateCount(), 15u);
    EXPECT_EQ(scope.renderer.LiveStateBlocks(), 15);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < 256; ++i) {
            const int k = (i + 37 * t) % 256;
            // Every thread got the very object the table now holds. Asking for a render mode again
            // returns the cached one.
            EXPECT_EQ(seen[t][2 * i], world::SharedBlendState(k / 16, k % 16));
            EXPECT_EQ(seen[t][2 * i + 1], world::AcquireRenderModeState(1 + k % 3, k % 5, -1));
        }
    }
    auto* state = static_cast<host::RecordingRenderState*>(world::SharedBlendState(2, 3));
    EXPECT_TRUE(state->blendEnabled);
    EXPECT_EQ(state->blendSource, 2);
    EXPECT_EQ(state->blendDestination, 3);
    // One blend set shows the winning thread configured the state once and no other thread
    // overwrote it.
    EXPECT_EQ(state->blendSets, 1);
    // A source out of range is refused even through the acquiring call.
    EXPECT_EQ(world::AcquireBlendState(16, 0), nullptr);
    world::ReleaseMaterialStateCaches();
    EXPECT_EQ(scope.renderer.LiveObjects(), 0);
    EXPECT_EQ(scope.renderer.BadReleases(), 0);
}

// A model faded by the host (here through the picture that shows it) draws on the alpha
// template with its alpha in every byte of the texture factor, as a model whose file gives that
// alpha does: the template multiplies the texture's colour by the factor too, so an alpha in
// the top byte alone would draw the model black.
TEST(ModelTechniqueTemplates, FadedModelsCarryTheirAlphaInEveryByteOfTheFactor) {
    WorldFixture fx;
    auto& files = static_cast<host::MemoryFileSystem&>(*fx.host().files);
    AddHostObjectFiles(files);
    // An opaque model of three sub-meshes on the default templates (no effect file).
    MeshDesc desc = MakeMesh(0x20014, 0, 3, 1);
    for (SubMeshDesc& sub : desc.subMeshes) {
        sub.raw = {};
        const float one = 1.0f;
        std::memcpy(&sub.raw[82], &one, 4);
        sub.effectFile.clear();
    }
    files.AddFile("statue.mom", WriteMom(desc));
    auto scene = std::make_unique<world::Scene2D>();
    ASSERT_TRUE(scene->Create("town.scn2", 0, 0, 0)) << fx.capture.Joined();
    world::IPicture* picture = scene->CreatePicture("statue.mom");
    ASSERT_NE(picture, nullptr) << fx.capture.Joined();
    world::IModel* model = picture->GetAttachedModel();
    ASSERT_NE(model, nullptr);
    std::mt19937 rng(2024);
    for (int i = 0; i < 200; ++i) {
        // The first two rounds force alpha 0 and 255; the rest are drawn from a fixed seed, so
        // every run checks the same values.
        const int byte = i < 2 ? 255 * i : int(rng() % 256);
        SCOPED_TRACE("alpha " + std::to_string(byte));
        picture->SetAttachedAlpha(float(byte) / 255.0f);
        for (std::uint32_t s = 0; s < 3; ++s) {
            auto* material = static_cast<host::RecordingMaterial*>(model->GetSubMeshMaterial(s));
            ASSERT_NE(material, nullptr);
            // Full alpha leaves the sub-mesh on the normal template.
            if (byte == 255) {
                EXPECT_STREQ(material->GetTechnique()->GetName(), "<ModelNormalTech>");
                continue;
            }
            EXPECT_STREQ(material->GetTechnique()->GetName(), "<ModelAlphaTech>");
            // Multiplying by 0x01010101 copies the byte into all four bytes; for example 0x80
            // becomes 0x80808080.
            EXPECT_EQ(std::uint32_t(material->params.ints["Alpha"]), std::uint32_t(byte) * 0x01010101u);
        }
    }
}

}  // namespace
