// The sample effects of samples/fx: two particle systems (one drawing from a sheet) and a trail
// on a circle track; and one of the other kinds (a sprite sheet, a flare, a sound, a camera
// shake, a speed rate and a model). Each file is what the writers make; QUOR_WRITE_SAMPLES=1
// rewrites them. The effects load through the manager, run, and give back everything they made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/SheetFileWriter.h"
#include "tests/support/world/SoundFileWriter.h"
#include "tests/support/world/DemoMeshes.h"
#include "world/core/Camera.h"
#include "world/fx/CameraShakeFx.h"
#include "world/fx/EnvFlareFx.h"
#include "world/fx/FxSound.h"
#include "world/fx/ModelFx.h"
#include "world/fx/SpeedRateFx.h"
#include "world/fx/SpriteFx.h"
#include "tests/support/world/fx/FxSceneFixture.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/track/TrackBase.h"
#include "world/fx/FxMgr.h"
#include "world/fx/ParticleSystem.h"
#include "world/fx/PolyTubeFx.h"

namespace quor::world {
namespace {

// A 4 x 2 sheet over the smoke texture, CR-LF lines.
std::string SmokeSheet(const char* third, const char* length) {
    // The third field and the length come from the caller: "1"/"800" for the smoke sheet and
    // "8"/"1000" for the kinds sheet.
    test::SheetFileDesc sheet;
    sheet.columns = "4";
    sheet.rows = "2";
    sheet.third = third;
    sheet.fourth = "4";
    sheet.texture = "fx/smoke.tga";
    sheet.length = length;
    return test::WriteSheetFile(sheet, test::SheetLineForm::kCrLf);
}

// Gives name and bytes for the looping "sample" effect (two particle systems and a trail, each
// living 4 seconds), plus the sheet and textures it names under fx/.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleFiles() {
    test::EffectFileWriter fx("Root");
    fx.Set("Name", "sample").Set("FxLifeSpan", 4.0).Set("Loop", "1");
    fx.AddNode("ParticleSystem")
        .Set("Name", "sparks")
        .Set("FxLifeSpan", 4.0)
        .Set("Texture", "fx/spark.tga")
        .Set("ParticlesPerSecond", 60)
        .Set("EmissionType", 0)
        .Set("MinSpriteVelocity", 1.0)
        .Set("MaxSpriteVelocity", 3.0)
        .Set("MinSpriteLifespan", 0.5)
        .Set("MaxSpriteLifespan", 1.2)
        .Set("MinRadius", 0.1)
        .Set("MaxRadius", 0.25)
        .Set("Gravity", -2.0)
        .Set("BlendMode", 2)
        .Set("AlongMoveDir", "0")
        .Set("PosOffset", "0,0,8")
        .AddColorKeys("ColorFramePar", 0, {{0.0f, "255,255,255,255"}, {1.0f, "0,255,128,0"}});
    // Its texture is the .spr sheet, so this system draws from the 4 x 2 grid. The test later
    // expects 8 frames. The emission radius goes from 0.5 at time 0 to 1.5 at time 4.
    fx.AddNode("ParticleSystem")
        .Set("Name", "smoke")
        .Set("FxLifeSpan", 4.0)
        .Set("Texture", "fx/smoke.spr")
        .Set("ParticlesPerSecond", 12)
        .Set("EmissionType", 4)
        .Set("EmissionHight", 0.5)
        .Set("MinSpriteVelocity", 0.5)
        .Set("MaxSpriteVelocity", 1.0)
        .Set("MinSpriteLifespan", 1.0)
        .Set("MaxSpriteLifespan", 2.0)
        .Set("MinRadius", 0.4)
        .Set("MaxRadius", 0.8)
        .Set("MinSpin", -90.0)
        .Set("MaxSpin", 90.0)
        .Set("AlongMoveDir", "0")
        .Set("PosOffset", "0,-1,8")
        .AddFloatKeys("EmissionRadiusFrame", 0, {{0.0f, 0.5f}, {4.0f, 1.5f}});
    // A reference is kept so the circle track and color keys can be added after the Set chain.
    test::EffectFileWriter& trail = fx.AddNode("PolyTube");
    trail.Set("Name", "trail")
        .Set("FxLifeSpan", 4.0)
        .Set("Texture", "fx/spark.tga")
        .Set("TrailWidth", 0.3)
        .Set("TrailLength", 40.0)
        .Set("SectionLifespan", 0.6)
        .Set("ColorStyle", 2)
        .Set("TrackType", 2)
        .Set("PosOffset", "0,0,8");
    // A circle of radius 2 with a time length of 2. The test measures how far it carries the
    // trail.
    trail.Add("TrackCircle").Set("Radius", 2.0).Set("TimeLen", 2.0);
    trail.AddColorKeys("ColorFrame", 0, {{0.0f, "255,128,200,255"}, {1.0f, "0,128,200,255"}});

    const std::string sheetText = SmokeSheet("1", "800");
    return {
        {"sample.emf", fx.Bytes()},
        {"smoke.spr", {sheetText.begin(), sheetText.end()}},
        {"spark.tga", test::WriteSpotTexture(16, 16, 0xFFFFFFFFu, 0x00FFC040u)},
        {"smoke.tga", test::WriteSpotTexture(64, 32, 0xC0A0A0A0u, 0x00404040u, 4, 2)},
    };
}

// The effect of the other kinds; its model is the demo's sample mesh (models/sample.mom,
// written by the demo's resources).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> KindsSampleFiles() {
    // The six children must stay in this order (sprite, flare, sound, camera shake, speed rate,
    // model), because the test finds each by its index.
    test::EffectFileWriter fx("Root");
    fx.Set("Name", "kinds").Set("FxLifeSpan", 3.0);
    // Its sheet, kinds.ems, names fx/smoke.tga, which only SampleFiles provides. That is why the
    // test adds both sets.
    fx.AddNode("Sprite")
        .Set("Name", "puff")
        .Set("FxLifeSpan", 3.0)
        .Set("Texture", "fx/kinds.ems")
        .Set("Radius", 1.5)
        .Set("RoundRadius", 0.5)
        .Set("PosOffset", "-3,1,10")
        .AddColorKeys("ColorFrame", 0, {{0.0f, "255,255,255,255"}, {1.0f, "64,255,200,160"}});
    fx.AddNode("EnvFlareFx")
        .Set("Name", "sun")
        .Set("FxLifeSpan", 3.0)
        .Set("Texture", "fx/flare.tga")
        .Set("Radius", 24.0)
        .Set("BlendMode", 2)
        .Set("PosOffset", "0.3,0.3,1");
    fx.AddNode("FxSound").Set("Name", "hum").Set("FxLifeSpan", 2.0).Set("FileName", "fx/silent.wav").Set("Volume", 60);
    // Moves the camera up to 0.4 along x. The test expects an offset of more than 0.1 during play,
    // and none after the release.
    fx.AddNode("FxCamera")
        .Set("Name", "shake")
        .Set("FxLifeSpan", 1.0)
        .Set("MoveDuration", 0.5)
        .Set("MoveDistance", 0.4)
        .Set("MoveDirection", "1,0,0")
        .Set("RotateDuration", 0.5)
        .Set("RotateDelay", 0.25)
        .Set("RotateAngle", 2.0)
        .Set("RotateAxis", "0,0,1");
    // The speed keys go 1, then 0.25, then 1. The test expects the smallest time scale seen to
    // drop below 0.5, and the last one to be 1 after the release.
    fx.AddNode("SpeedRate")
        .Set("Name", "slow")
        .Set("FxLifeSpan", 2.0)
        .AddFloatKeys("SpeedRateFrame", 0, {{0.0f, 1.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}});
    // Its mesh file is not among these samples. The test adds it itself.
    fx.AddNode("Model")
        .Set("Name", "box")
        .Set("FxLifeSpan", 3.0)
        .Set("ModelName", "models/sample.mom")
        .Set("DirType", 2)
        .Set("PosOffset", "3,0,10")
        .AddFloatKeys("AlphaFrame", 0, {{0.0f, 0.2f}, {1.0f, 1.0f}})
        .AddFloatKeys("ScaleFrame", 0, {{0.0f, 0.5f}, {1.0f, 1.0f}});

    const std::string sheetText = SmokeSheet("8", "1000");
    return {
        {"kinds.emf", fx.Bytes()},
        {"kinds.ems", {sheetText.begin(), sheetText.end()}},
        {"flare.tga", test::WriteSpotTexture(32, 32, 0xFFFFF0C0u, 0x00FF8000u)},
        {"silent.wav", test::WriteSilentWav(2205)},
    };
}

// Writes the files when asked, checks the checked-in ones are what the writers make and puts
// them under fx/ in the fixture's file system.
void CheckAndAdd(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& samples,
                 test::FxSceneFixture& f) {
    // Samples are read from samples/fx under the source tree given by QUOR_SOURCE_DIR.
    const std::filesystem::path dir = std::filesystem::path(QUOR_SOURCE_DIR) / "samples" / "fx";
    // With the variable set, the files are written first, so the comparison that follows checks
    // the new output.
    if (std::getenv("QUOR_WRITE_SAMPLES")) {
        std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : samples) {
            std::ofstream out(dir / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    auto* files = static_cast<host::MemoryFileSystem*>(f.world.host().files.get());
    for (const auto& [name, bytes] : samples) {
        SCOPED_TRACE(name);
        std::ifstream in(dir / name, std::ios::binary);
        // A failed ASSERT here returns only from CheckAndAdd. The calling test goes on without
        // that file or any after it.
        ASSERT_TRUE(in.good());
        std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Byte-for-byte, so any change to the writers shows up until the samples are rewritten.
        EXPECT_EQ(read, bytes);
        // Files go in under "fx/" to match paths such as "fx/spark.tga" inside the effects.
        files->AddFile("fx/" + name, bytes);
    }
}

TEST(FxSamples, TheOtherKindsPlayAndGiveEverythingBack) {
    test::FxSceneFixture f;
    CheckAndAdd(KindsSampleFiles(), f);
    CheckAndAdd(SampleFiles(), f);
    auto* files = static_cast<host::MemoryFileSystem*>(f.world.host().files.get());
    files->AddFile("models/sample.mom", test::WriteMom(test::DemoSampleMesh(false)));
    host::ReferenceHost& host = f.world.host();
    host::RecordingRenderer& r = f.Renderer();
    // A baseline of renderer objects other than states. The same difference must come back once
    // the manager is gone.
    const int before = r.LiveObjects() - r.LiveStates();
    const Matrix start = f.camera->GetWorldMatrix();
    float largestOffset = 0.0f, smallestScale = 1.0f;
    int playing = 0;
    {
        // The manager lives in this scope, so its release and destruction come before the final
        // checks.
        FxMgr mgr;
        FxBase* root = mgr.LoadEffectFile("fx/kinds.emf", 0);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->ChildCount(), 6);
        auto* sprite = dynamic_cast<SpriteFx*>(root->ChildAt(0));
        auto* flare = dynamic_cast<EnvFlareFx*>(root->ChildAt(1));
        auto* model = dynamic_cast<ModelFx*>(root->ChildAt(5));
        ASSERT_TRUE(sprite && flare && model);
        ASSERT_TRUE(dynamic_cast<FxSoundCommon*>(root->ChildAt(2)) && dynamic_cast<CameraShakeFx*>(root->ChildAt(3)) &&
                    dynamic_cast<SpeedRateFx*>(root->ChildAt(4)));
        // The sprite draws from a sheet, not the whole texture.
        EXPECT_FALSE(sprite->IsWholeTexture());
        root->PlaceInScene(dynamic_cast<quor::world::ObjectOwner*>(f.scene));
        mgr.AddObject(root);
        // 60 updates at 60 frames per second make one second of play.
        FrameTimeControl::Instance().SetFrameRate(60);
        root->SetPlaying(true);
        for (int i = 0; i < 60; ++i) {
            root->Update();
            root->Render();
            // The camera's shake is measured as how far row 3 of its world matrix moves from the
            // start.
            const Vec3 offset = f.camera->GetWorldMatrix().Row(3) - start.Row(3);
            largestOffset = std::max(largestOffset, Vec3Length(offset));
            // Records the smallest time scale the client has been given, and the most audio
            // playing at once.
            if (!host.client.TimeScales().empty()) smallestScale = std::min(smallestScale, host.client.TimeScales().back());
            playing = std::max(playing, host.audio.Playing());
        }
        EXPECT_FALSE(static_cast<host::RecordingPrimitive*>(sprite->Primitive())->draws.empty());
        EXPECT_FALSE(static_cast<host::RecordingPrimitive*>(flare->Primitive())->draws.empty());
        EXPECT_GT(model->GetTriangleCount(), 0);
        // Releases all effects before the manager is destroyed. The checks below depend on this.
        mgr.ReleaseAll();
    }
    EXPECT_GT(largestOffset, 0.1f);
    EXPECT_LT(smallestScale, 0.5f);
    EXPECT_EQ(playing, 1);
    // After the release: the camera where it was, the normal speed, no audio object left.
    const Matrix& after = f.camera->GetWorldMatrix();
    // Each of the 16 elements must be back within 1e-5.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(after.m[i], start.m[i], 1e-5f) << i;
    EXPECT_EQ(host.client.TimeScales().back(), 1.0f);
    EXPECT_EQ(host.audio.LiveAudioObjects(), 0);
    EXPECT_EQ(r.LiveObjects() - r.LiveStates(), before);
    EXPECT_EQ(r.BadReleases(), 0);
}

// Same check-and-add as CheckAndAdd, written out for the first sample set only.
TEST(FxSamples, WrittenByTheWritersAndLoaded) {
    const std::filesystem::path dir = std::filesystem::path(QUOR_SOURCE_DIR) / "samples" / "fx";
    const auto samples = SampleFiles();
    if (std::getenv("QUOR_WRITE_SAMPLES")) {
        std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : samples) {
            std::ofstream out(dir / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    test::FxSceneFixture f;
    auto* files = static_cast<host::MemoryFileSystem*>(f.world.host().files.get());
    for (const auto& [name, bytes] : samples) {
        SCOPED_TRACE(name);
        std::ifstream in(dir / name, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(read, bytes);
        files->AddFile("fx/" + name, bytes);
    }
    host::RecordingRenderer& r = f.Renderer();
    const int before = r.LiveObjects() - r.LiveStates();
    {
        FxMgr mgr;
        FxBase* root = mgr.LoadEffectFile("fx/sample.emf", 0);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->ChildCount(), 3);
        auto* sparks = dynamic_cast<ParticleSystem*>(root->ChildAt(0));
        auto* smoke = dynamic_cast<ParticleSystem*>(root->ChildAt(1));
        auto* trail = dynamic_cast<PolyTubeFx*>(root->ChildAt(2));
        ASSERT_TRUE(sparks && smoke && trail);
        EXPECT_TRUE(smoke->HasSheet());
        // The 4 x 2 sheet gives 8 frames.
        EXPECT_EQ(smoke->Grid().FrameCount(), 8);
        root->PlaceInScene(dynamic_cast<quor::world::ObjectOwner*>(f.scene));
        TrackBase* track = trail->GetBoundTrack();
        ASSERT_NE(track, nullptr) << "the trail rides its circle track";
        // The host's frame rate and speed.
        FrameTimeControl::Instance().SetFrameRate(60);
        FrameTimeControl::Instance().SetSpeed(1.0f);
        root->SetPlaying(true);
        // The trail's starting position, for measuring how far the track moves it.
        const Vec3 first = trail->GetWorldMatrix().Row(3);
        float farthest = 0.0f;
        for (int i = 0; i < 60; ++i) {
            root->Update();
            root->Render();
            farthest = std::max(farthest, Vec3Length(trail->GetWorldMatrix().Row(3) - first));
        }
        // Resets the shared frame control so other tests do not inherit these settings.
        FrameTimeControl::Instance().Reset();
        // 60 updates at 60 frames per second is one second, about 1000 on the track's clock.
        EXPECT_NEAR(track->GetTime(), 1000.0f, 1.0f) << "a second of the effect's clock";
        EXPECT_GT(farthest, 0.5f) << "the track moves the trail";
        EXPECT_GT(sparks->LiveCount(), 20);
        EXPECT_GT(smoke->LiveCount(), 5);
        // An exact count, so any change in how sections are added over these 60 frames shows up
        // here.
        EXPECT_EQ(trail->Sections().size(), 37u) << "the trail grows along its track";
        // The root goes into the manager only after the checks. The test then counts on the
        // manager's end of scope to give back what the effect made.
        mgr.AddObject(root);
    }
    EXPECT_EQ(r.LiveObjects() - r.LiveStates(), before);
    EXPECT_EQ(r.BadReleases(), 0);
}

}  // namespace
}  // namespace quor::world
