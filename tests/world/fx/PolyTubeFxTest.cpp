#include "world/fx/PolyTubeFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingResources.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/fx/FxSceneFixture.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/fx/FxBase.h"
#include "world/scene/Scene3D.h"

namespace quor::world {
namespace {

using test::FxSceneFixture;

const std::string kBase = "FxLifeSpan=\"100\" Texture=\"fx/p.dds\" EarlierTime=\"0\" ";

// Moves the trail's node to each point in turn, one update per point.
void Walk(PolyTubeFx& t, const std::vector<Vec3>& points) {
    for (const Vec3& p : points) {
        t.SetPosition(p);
        t.Update();
    }
}

std::vector<Vec3> Line(int n, float step = 1.0f) {
    std::vector<Vec3> out;
    for (int i = 1; i <= n; ++i) out.push_back({float(i) * step, 0.0f, 0.0f});
    return out;
}

void ExpectVec(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(PolyTubeFx, CoordinateStyles) {
    FxSceneFixture f;
    struct Case {
        int style;
        std::vector<float> coords;
    };
    // Steps of 1, 1, 2: lengths 0, 1, 1, 2 of a total 4.
    const Case cases[] = {
        {0, {0.0f, 0.25f, 0.5f, 1.0f}},
        {1, {0.0f, 1.0f, 2.0f, 3.0f}},
        {2, {0.0f, 0.1f, 0.2f, 0.4f}},  // running length / (scale x "TrailLength" 10)
    };
    for (const Case& c : cases) {
        auto t = f.Load<PolyTubeFx>("PolyTube", kBase + "TrailLength=\"10\" TexStyle=\"" + std::to_string(c.style) + "\"");
        ASSERT_TRUE(t);
        t->SetPlaying(true);
        Walk(*t, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {5, 0, 0}});
        std::vector<float> coords;
        for (const TrailSection& s : t->Sections()) coords.push_back(s.texCoord);
        ASSERT_EQ(coords.size(), c.coords.size()) << c.style;
        for (std::size_t i = 0; i < coords.size(); ++i) EXPECT_NEAR(coords[i], c.coords[i], 1e-5f) << c.style;
        EXPECT_NEAR(t->TotalLength(), 4.0f, 1e-5f);
    }
    // A zero divisor keeps the running coordinate.
    auto zero = f.Load<PolyTubeFx>("PolyTube", kBase + "TrailLength=\"0\" TexStyle=\"2\"");
    zero->SetPlaying(true);
    zero->SetPosition({1, 0, 0});
    zero->Update();
    zero->SetPosition({2, 0, 0});
    zero->AddSection(zero->GetTime());
    for (const TrailSection& s : zero->Sections()) EXPECT_EQ(s.texCoord, 0.0f);
}

TEST(PolyTubeFx, LengthStopsNewSectionsAndExpiryShortens) {
    FxSceneFixture f;
    auto t = f.Load<PolyTubeFx>("PolyTube", kBase + "TrailLength=\"5\" SectionLifespan=\"0.2\"");
    t->SetFrameTime(0.05f);
    t->SetPlaying(true);
    Walk(*t, Line(3));
    EXPECT_EQ(t->Sections().size(), 3u);
    // Standing still adds nothing.
    Walk(*t, {{3, 0, 0}});
    EXPECT_EQ(t->Sections().size(), 3u);
    // Sections live 0.2 s: four steps of 0.05.
    Walk(*t, Line(12));
    EXPECT_LE(t->Sections().size(), 4u);
    for (const TrailSection& s : t->Sections()) EXPECT_GT(s.birth + 0.2f, t->GetTime());

    auto longer = f.Load<PolyTubeFx>("PolyTube", kBase + "TrailLength=\"5\" SectionLifespan=\"100\"");
    longer->SetPlaying(true);
    Walk(*longer, Line(20));
    EXPECT_EQ(longer->Sections().size(), 6u) << "no section once the total reaches 5";
    EXPECT_NEAR(longer->TotalLength(), 5.0f, 1e-5f);

    // Effect time 0 clears the trail; deactivating without linger clears it too.
    longer->AddSection(0.0f);
    EXPECT_TRUE(longer->Sections().empty());
    Walk(*longer, Line(3));
    longer->Deactivate();
    EXPECT_TRUE(longer->Sections().empty());
    EXPECT_EQ(longer->GetState(), kFxInactive);
}

TEST(PolyTubeFx, LingeringTrailRunsOut) {
    FxSceneFixture f;
    auto t = f.Load<PolyTubeFx>("PolyTube", "FxLifeSpan=\"100\" Texture=\"fx/p.dds\" EarlierTime=\"1\" "
                                            "SectionLifespan=\"0.1\"");
    t->SetFrameTime(0.05f);
    t->SetPlaying(true);
    Walk(*t, Line(3));
    t->Deactivate();
    EXPECT_EQ(t->GetState(), kFxFinishing);
    EXPECT_FALSE(t->Sections().empty());
    Walk(*t, Line(4));
    EXPECT_TRUE(t->Sections().empty());
    EXPECT_EQ(t->GetState(), kFxInactive);
    // A finished trail stays empty however its node moves.
    Walk(*t, Line(4, 2.0f));
    EXPECT_TRUE(t->Sections().empty());
}

TEST(PolyTubeFx, FacesTheCameraAndWritesSixVerticesPerSegment) {
    FxSceneFixture f;
    auto t = f.Load<PolyTubeFx>("PolyTube", kBase + "TrailWidth=\"2\" ColorStyle=\"0\"",
                                "<ColorFrame><K Time=\"0\" Value=\"255,0,0,0\"/><K Time=\"1\" Value=\"255,0,0,255\"/>"
                                "</ColorFrame>");
    ASSERT_TRUE(t);
    t->SetPlaying(true);
    Walk(*t, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}});
    t->Render();
    // The camera looks along z: directions are z x (segment), unit length.
    const auto& s = t->Sections();
    ASSERT_EQ(s.size(), 3u);
    // The turn's own direction (z x (0, 1, 0)) is replaced at the ends by the neighbour's.
    ExpectVec(s[1].direction, {0, 1, 0});
    ExpectVec(s[0].direction, s[1].direction);
    ExpectVec(s[2].direction, s[1].direction);
    auto* prim = static_cast<host::RecordingPrimitive*>(t->Primitive());
    ASSERT_EQ(prim->draws.size(), 1u);
    EXPECT_EQ(prim->draws[0].used, 4);
    const auto& v = prim->draws[0].vertices;
    ASSERT_EQ(v.size(), 12u);
    auto at = [&](int i) { return Vec3(v[std::size_t(i)].x, v[std::size_t(i)].y, v[std::size_t(i)].z); };
    // First segment: A+ A- B- B+ A+ B-, half width 1.
    ExpectVec(at(0), {1, 1, 0});
    ExpectVec(at(1), {1, -1, 0});
    ExpectVec(at(2), {2, -1, 0});
    ExpectVec(at(3), {2, 1, 0});
    ExpectVec(at(4), at(0));
    ExpectVec(at(5), at(2));
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[2].u, s[1].texCoord);
    // Colour style 0: the newer section's colour along the length.
    EXPECT_EQ(v[0].colour, s[1].colour);
    EXPECT_EQ(v[6].colour, s[2].colour);
    EXPECT_EQ(s[2].colour, 0xFF0000FFu);

    // Nothing changed and no camera facing: the last vertices are drawn again.
    auto fixed = f.Load<PolyTubeFx>("PolyTube", kBase + "Allignment=\"2\"");
    fixed->SetPlaying(true);
    Walk(*fixed, Line(3));
    fixed->Render();
    fixed->Render();
    auto* p2 = static_cast<host::RecordingPrimitive*>(fixed->Primitive());
    ASSERT_EQ(p2->calls.back(), "Draw(-1,-1,0)");
    EXPECT_EQ(p2->draws.size(), 2u);
    ExpectVec(fixed->Sections()[0].direction, {0, 1, 0});  // the source's y axis

    auto odd = f.Load<PolyTubeFx>("PolyTube", kBase + "Allignment=\"9\"");
    EXPECT_EQ(odd->Alignment(), 0u);
}

// A trail whose source is its parent keeps its sections in the parent's frame and is drawn
// there, shifted by its own offset; colour style 1 tints through the stage's constant colour
// over the node's life, style 2 colours each segment by its newer section's age.
TEST(PolyTubeFx, ParentFrameOffsetAndColourStyles) {
    FxSceneFixture f;
    auto* files = static_cast<host::MemoryFileSystem*>(f.world.host().files.get());
    const char* colours = "<ColorFrame><K Time=\"0\" Value=\"255,0,0,0\"/><K Time=\"1\" Value=\"255,0,0,255\"/></ColorFrame>";
    for (const int style : {1, 2}) {
        SCOPED_TRACE(style);
        auto t = f.Load<PolyTubeFx>("PolyTube",
                                    "FxLifeSpan=\"10\" Texture=\"fx/p.dds\" EarlierTime=\"0\" SectionLifespan=\"4\" "
                                    "PosOffset=\"0,0,3\" ColorStyle=\"" + std::to_string(style) + "\"",
                                    colours);
        ASSERT_TRUE(t);
        t->SetFrameTime(0.5f);
        t->SetPlaying(true);
        Walk(*t, Line(3));
        auto* prim = static_cast<host::RecordingPrimitive*>(t->Primitive());
        t->Render();
        ASSERT_EQ(prim->draws.size(), 1u);
        // Level 0: world positions, drawn with the offset alone.
        EXPECT_EQ(prim->transform[12], 0.0f);
        EXPECT_EQ(prim->transform[14], 3.0f);
        const auto& v = prim->draws[0].vertices;
        ASSERT_EQ(v.size(), 12u);
        if (style == 1) {
            auto* stage = f.Renderer().LastStageStates();
            // Time 1.5 of 10: 0.15 of the way from black to blue.
            EXPECT_EQ(stage->constantColor, 0xFF000000u | std::uint32_t(0.15f * 255.0f));
            EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
        } else {
            // Sections born at 1.0 and 1.5, seen at 1.5 over a life of 4.
            EXPECT_EQ(v[0].colour, 0xFF000000u | std::uint32_t(0.125f * 255.0f));
            EXPECT_EQ(v[6].colour, 0xFF000000u);
        }
    }

    // Level 1: the parent is the source; the sections hold the node's own positions and the
    // parent's world matrix draws them.
    test::EffectFileWriter file("Root");
    file.Set("Name", "root").Set("FxLifeSpan", 10.0);
    file.AddNode("PolyTube")
        .Set("Name", "t")
        .Set("FxLifeSpan", 10.0)
        .Set("Texture", "fx/p.dds")
        .Set("EarlierTime", 0.0)
        .Set("ParentLevel", 1)
        .Set("PosOffset", "0,0,3");
    files->AddFile("fx/ride.emf", file.Bytes());
    auto* root = static_cast<FxBase*>(f.scene->CreateFx("fx/ride.emf", 0, false, nullptr, 1));
    ASSERT_NE(root, nullptr) << f.world.capture.Joined();
    ASSERT_EQ(root->ChildCount(), 1);
    auto* t = dynamic_cast<PolyTubeFx*>(root->ChildAt(0));
    ASSERT_NE(t, nullptr);
    root->SetPosition({5, 0, 0});
    root->SetPlaying(true);
    for (const Vec3& p : Line(3)) {
        t->SetPosition(p);
        root->Update();
    }
    ASSERT_GE(t->Sections().size(), 2u);
    ExpectVec(t->Sections().back().position, {3, 0, 0});
    t->Render();
    auto* prim = static_cast<host::RecordingPrimitive*>(t->Primitive());
    ASSERT_EQ(prim->draws.size(), 1u);
    EXPECT_EQ(prim->transform[12], 5.0f);
    EXPECT_EQ(prim->transform[14], 3.0f);
}

TEST(PolyTubeFx, LongTrailDrawsInBatches) {
    FxSceneFixture f;
    auto t = f.Load<PolyTubeFx>("PolyTube", kBase + "TrailLength=\"100000\" SectionLifespan=\"1000\"");
    t->SetPlaying(true);
    Walk(*t, Line(702, 0.5f));
    ASSERT_EQ(t->Sections().size(), 702u);
    t->Render();
    auto* prim = static_cast<host::RecordingPrimitive*>(t->Primitive());
    ASSERT_EQ(prim->draws.size(), 2u);
    EXPECT_EQ(prim->draws[0].used, 666 * 2);
    EXPECT_EQ(prim->draws[1].used, 35 * 2);
    EXPECT_EQ(prim->badWrites, 0);
}

TEST(PolyTubeFx, StageSettingsAndRelease) {
    FxSceneFixture f;
    host::RecordingRenderer& r = f.Renderer();
    // Render states are cached for the world's lifetime; everything else is the node's.
    auto live = [&] { return r.LiveObjects() - r.LiveStates(); };
    const int before = live();
    for (int style : {1, 2}) {
        auto t = f.Load<PolyTubeFx>("PolyTube", kBase + "ColorStyle=\"" + std::to_string(style) + "\"");
        ASSERT_TRUE(t);
        auto* stage = r.LastStageStates();
        const std::string op = style == 1 ? "4" : "2";
        EXPECT_EQ(stage->calls, (std::vector<std::string>{"SetColor(0,0," + op + ")", "SetColor(0,1,3)",
                                                          "SetAlpha(0,0," + op + ")", "SetAlpha(0,1,3)"}));
        auto* prim = static_cast<host::RecordingPrimitive*>(t->Primitive());
        EXPECT_EQ(prim->kind, 4);
        EXPECT_EQ(prim->Buffer()->stageStates, stage);
        EXPECT_EQ(prim->Buffer()->flags, 96u);
    }
    auto missing = f.Load<PolyTubeFx>("PolyTube", "FxLifeSpan=\"1\" Texture=\"fx/none.dds\"");
    ASSERT_TRUE(missing) << "a missing texture draws untextured";
    EXPECT_TRUE(f.world.capture.Contains("fx/none.dds"));
    missing.reset();
    EXPECT_EQ(live(), before);
    EXPECT_EQ(r.BadReleases(), 0);
}

// Trails load on the loader's threads while the frame animates the texture they share with
// a live particle system: a load leaves the texture's clock to the frame.
TEST(PolyTubeFx, LoadsOnALoaderThreadBesideAnAnimatedTexture) {
    test::WorldFixture fx(2);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    test::EffectFileWriter sparks("Root");
    sparks.Set("Name", "sparks").Set("FxLifeSpan", 4.0).Set("Loop", "1");
    sparks.AddNode("ParticleSystem")
        .Set("Name", "p")
        .Set("FxLifeSpan", 4.0)
        .Set("Texture", "fx/shared.tga")
        .Set("ParticlesPerSecond", 200)
        .Set("EmitAtBegin", "1")
        .Set("MinSpriteLifespan", 2.0)
        .Set("MaxSpriteLifespan", 3.0);
    files->AddFile("fx/sparks.emf", sparks.Bytes());
    test::EffectFileWriter trail("Root");
    trail.Set("Name", "trail").Set("FxLifeSpan", 4.0);
    trail.AddNode("PolyTube").Set("Name", "t").Set("FxLifeSpan", 4.0).Set("Texture", "fx/shared.tga");
    files->AddFile("fx/trail.emf", trail.Bytes());
    fx.host().renderer.Store()->DefineTexture("fx/shared.tga", 8, 1.0f);
    SceneRegistry::Instance().SetFactory(SceneRegistry::kScene3D, []() -> SceneBase* { return new Scene3D; });
    IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    Camera* camera = scene->CreateCamera(true);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->SetPositionAndDirection(Vec3(0.0f, 0.0f, -20.0f), Vec3(0.0f, 0.0f, 1.0f), Vec3(0.0f, 1.0f, 0.0f));
    IFxBase* shown = scene->CreateFx("fx/sparks.emf", 0, false, nullptr, 1);
    ASSERT_NE(shown, nullptr);
    shown->SetPlaying(true);
    ASSERT_TRUE(World::Instance().SetActiveScene(scene));
    std::vector<IFxBase*> loading;
    for (int frame = 0; frame < 60; ++frame) {
        if (frame % 3 == 0) loading.push_back(scene->CreateFx("fx/trail.emf", 0, true, nullptr, 1));
        World::Instance().Update();
        World::Instance().Render();
    }
    fx.host().loader->WaitIdle();
    World::Instance().Update();
    World::Instance().Render();
    std::vector<IFxBase*> listed;
    scene->GetAllFx(listed);
    EXPECT_EQ(listed.size(), loading.size() + 1);
    auto* texture = static_cast<host::RecordingTexture*>(fx.host().renderer.FindTexture("fx/shared.tga"));
    ASSERT_NE(texture, nullptr);
    EXPECT_GT(texture->timeSets, 0);
}

}  // namespace
}  // namespace quor::world
