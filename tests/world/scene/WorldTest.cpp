/*
 * Checks the world singleton's lifecycle against a recording host. Start-up and shutdown must
 * issue renderer and device calls in a fixed order. A restart must repeat start-up call for call,
 * and a second start without a shutdown must add nothing. The other tests cover device loss and
 * reset across several scenes, the flag bits of the memory report, frame forwarding to the active
 * scene, settings that ignore or clamp bad values, host switches restored by shutdown, and object
 * casts and id registration. Each test builds its own WorldFixture, and its expectations compare
 * the host's recorded calls with literal lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/host/XmlNode.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/SpaceLines.h"
#include "world/mesh/HardwareSkinEffect.h"

namespace {

using namespace quor;
using namespace quor::test;

TEST(World, StartUpAndShutdownCallsInOrder) {
    WorldFixture fx(0, false);
    // Clearing first means the recorded list holds only what Initialize itself issues, so it can
    // be compared whole with the list below.
    fx.host().renderer.ClearCalls();
    ASSERT_TRUE(World::Instance().Initialize(30));
    // The device sees exactly these two calls, and one callback stays registered; loss and reset
    // signals reach the world through that callback.
    EXPECT_EQ(fx.host().device.Calls(), (std::vector<std::string>{"GetDevice", "AddDeviceCallback"}));
    EXPECT_EQ(fx.host().device.CallbackCount(), 1);
    // The model technique templates and their shared stage state come first.
    // The three plain shared effect materials and the three loaded ones (absent here) follow,
    // then the 3D background effect, the line effect and the pictures' effect, grass and the
    // overlay batch (absent here: no batch), with the mask pictures' effect after the pictures'
    // and the water blocks' after the batch (both absent here). The hardware-skin pair comes
    // last (this renderer has no such effect file).
    const std::vector<std::string> startCalls = {"GetTechnique(<ModelNormalTech>)", "GetTechnique(<ModelAlphaTech>)",
                                                 "CreateRenderState", "CreateEffect", "CreateEffect", "CreateEffect",
                                                 "LoadEffect(res/effect/sfx0.fx,Fx)", "LoadEffect(res/effect/sfx1.fx,Fx)",
                                                 "LoadEffect(res/effect/sfx2.fx,Fx)", "CreateEffect", "CreateEffect", "CreateEffect",
                                                 "LoadEffect(res/builtin/shader/maskpicture.fx,TAlpha)",
                                                 "LoadEffect(res/effect/grass.fx,Grass)",
                                                 "LoadEffect(res/effect/AlphaClip.fx,Common)",
                                                 "LoadEffect(res/builtin/shader/2dwater.fx,water)",
                                                 "LoadEffect(res/builtin/shader/Electricity.fx,electricity)",
                                                 "LoadEffect(res/builtin/shader/PlaneFog.fx,PlaneFog)",
                                                 "LoadEffect(res/builtin/shader/Blaze.fx,Blaze)",
                                                 "LoadEffect(res/builtin/shader/hardware_skin.fx,THardwareSkin)",
                                                 "LoadEffect(res/builtin/shader/hardware_skin.fx,THardwareSkinAlpha)"};
    // The vectors are compared whole, so a reordered, missing or extra call fails the test, not
    // just a missing one.
    EXPECT_EQ(fx.host().renderer.Calls(), startCalls);
    ASSERT_NE(world::SpaceLines::SharedEffect(), nullptr);
    // The loads listed after the pictures' effect find no effect file here, so the last effect the
    // renderer made is the pictures' one, recognised by its technique name.
    EXPECT_EQ(fx.host().renderer.LastEffect()->techniqueName, "Picture");
    // The divisor is the reciprocal of the rate given to Initialize: 30 gives 1/30, about 0.0333.
    EXPECT_FLOAT_EQ(FxDivisor(), 1.0f / 30.0f);

    // The scene's file is listed in the journal's existing files before CreateScene asks for it by
    // that name.
    fx.journal.existing = {"a.s3d"};
    ASSERT_NE(World::Instance().CreateScene("a.s3d", 0, 0, 0), nullptr);
    // Cleared again so the shutdown list below holds only release calls.
    fx.host().renderer.ClearCalls();
    World::Instance().Shutdown();
    // The scene goes first (its light set and light state), then the material caches after
    // the last scene, then the shared effect materials, the line and picture effects; the device callback last.
    EXPECT_EQ(fx.host().renderer.Calls(),
              (std::vector<std::string>{"ReleaseLightSet", "ReleaseSceneLightState", "ReleaseEffect", "ReleaseEffect",
                                        "ReleaseRenderState", "ReleaseEffect", "ReleaseEffect", "ReleaseEffect",
                                        "ReleaseEffect", "ReleaseEffect", "ReleaseEffect"}));
    // rfind with position 0 is a prefix test: the last journal entry must begin with "destroy ".
    EXPECT_EQ(fx.journal.entries.back().rfind("destroy ", 0), 0u);
    EXPECT_EQ(fx.host().device.Calls().back(), "RemoveDeviceCallback");
    EXPECT_EQ(fx.host().device.CallbackCount(), 0);
    // Zero live objects and zero bad releases together mean that every object start-up and the
    // scene created was released once, and none twice.
    EXPECT_EQ(fx.host().renderer.LiveObjects(), 0);
    EXPECT_EQ(fx.host().renderer.BadReleases(), 0);
    EXPECT_EQ(World::Instance().GetSceneCount(), 0);

    // A second start in the same process works as the first.
    fx.host().renderer.ClearCalls();
    // Matching startCalls exactly shows shutdown reset every guard that start-up checks, so
    // nothing is skipped or doubled the second time.
    ASSERT_TRUE(World::Instance().Initialize(60));
    EXPECT_EQ(fx.host().device.CallbackCount(), 1);
    EXPECT_EQ(fx.host().renderer.Calls(), startCalls);
    // Started twice without a shutdown: still one device callback and one shared effect.
    ASSERT_TRUE(World::Instance().Initialize(60));
    // The second Initialize without a shutdown must not register another callback or create the
    // shared effects again.
    EXPECT_EQ(fx.host().device.CallbackCount(), 1);
    // Two techniques, the three shared effect materials, the 3D background, the line effect
    // and the pictures' one.
    EXPECT_EQ(fx.host().renderer.LiveEffects(), 8);
}

// The mark mode set before start-up picks the mask pictures' effect file.
TEST(World, MaskMarkModeChoosesTheMaskEffect) {
    WorldFixture fx(0, false);
    // The mode is read during start-up, so it has to be set before Initialize to take effect.
    World::Instance().SetMaskMarkMode(1);
    fx.host().renderer.ClearCalls();
    ASSERT_TRUE(World::Instance().Initialize(30));
    // The mode lives in the process-wide singleton, so it is put back to 0 to keep later tests on
    // the plain mask effect.
    World::Instance().SetMaskMarkMode(0);
    const std::vector<std::string> calls = fx.host().renderer.Calls();
    // Exactly one of the two mask files is loaded: the show-mark file is present and the plain one
    // absent.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "LoadEffect(res/builtin/shader/maskpictureshowmark.fx,TAlpha)"),
              calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "LoadEffect(res/builtin/shader/maskpicture.fx,TAlpha)"),
              calls.end());
}

// The hardware-skin techniques live from start-up to shutdown; nothing of the renderer's stays.
TEST(World, HardwareSkinTechniquesLiveFromStartUpToShutdown) {
    WorldFixture fx(0, false);
    const std::string file = "res/builtin/shader/hardware_skin.fx";
    // Both techniques are defined in the renderer's store first, so the loads at start-up find
    // them instead of failing.
    fx.host().renderer.Store()->DefineEffect(file + "::THardwareSkin", 1);
    fx.host().renderer.Store()->DefineEffect(file + "::THardwareSkinAlpha", 1, true);
    ASSERT_TRUE(World::Instance().Initialize(30));
    ASSERT_NE(world::HardwareSkinTechnique(false), nullptr);
    ASSERT_NE(world::HardwareSkinTechnique(true), nullptr);
    // The opaque and alpha accessors must hand out two different technique objects.
    EXPECT_NE(world::HardwareSkinTechnique(false), world::HardwareSkinTechnique(true));
    World::Instance().Shutdown();
    // After shutdown the accessor answers null, and the renderer reports nothing left alive or
    // released badly.
    EXPECT_EQ(world::HardwareSkinTechnique(false), nullptr);
    EXPECT_EQ(fx.host().renderer.LiveObjects(), 0);
    EXPECT_EQ(fx.host().renderer.BadReleases(), 0);
}

TEST(World, DeviceResetStopsAtTheFirstFailingScene) {
    WorldFixture fx;
    TestScene* scenes[3];
    // Three scenes are made, so the test can tell the scene whose reset fails apart from the one
    // after it.
    for (TestScene*& s : scenes) s = fx.NewScene();
    // Scene 1 answers false to the reset.
    scenes[1]->resetAnswer = false;
    // Only entries written by the loss and reset signals remain in the journal.
    fx.journal.entries.clear();
    fx.host().device.SignalLost();
    fx.host().device.SignalReset();
    const std::string a = std::to_string(scenes[0]->GetSceneId()), b = std::to_string(scenes[1]->GetSceneId()),
                      c = std::to_string(scenes[2]->GetSceneId());
    // Loss reaches all three scenes in order; reset reaches scenes 0 and 1 and stops at the
    // failing one, so scene 2 is never reset.
    EXPECT_EQ(fx.journal.entries, (std::vector<std::string>{"lost " + a, "lost " + b, "lost " + c, "reset " + a,
                                                             "reset " + b}));
    // The occlusion service gets one loss and one reset, even though the scenes' reset stopped
    // early.
    EXPECT_EQ(fx.host().occlusion.calls, (std::vector<std::string>{"OnDeviceLost", "OnDeviceReset"}));
}

TEST(World, MemoryReportFlags) {
    // Flags 0 to 3 cover both low bits. Only bit 0 decides whether the three data-manager nodes
    // appear: flags 2 gives 2 & 1 = 0, so none; flags 3 gives one of each.
    for (unsigned flags = 0; flags < 4; ++flags) {
        WorldFixture fx;
        // The client's mark is expected back as the report's "mark" attribute.
        fx.host().client.reportMark = 41;
        TestScene* scene = fx.NewScene();
        ASSERT_TRUE(World::Instance().SetActiveScene(scene));
        host::XmlNode* doc = host::XmlNode::NewDocument();
        common::IXmlNode* report = doc->AddChildElement("Report");
        fx.host().renderer.ClearCalls();
        World::Instance().WriteMemoryReport(report, flags);
        EXPECT_EQ(report->GetIntAttribute(nullptr, "mark", 0), 41);
        common::IXmlNode* render = report->FirstChildElement("Render");
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->CountChildElements("MeshDataMgr"), (flags & 1) ? 1 : 0);
        EXPECT_EQ(render->CountChildElements("SkelAnimsDataMgr"), (flags & 1) ? 1 : 0);
        EXPECT_EQ(render->CountChildElements("TrackDataMgr"), (flags & 1) ? 1 : 0);
        // The renderer writes its own report exactly once, whatever the flags.
        EXPECT_EQ(fx.host().renderer.Calls(), std::vector<std::string>{"WriteMemoryReport"});
        // The child nodes are released before the document that holds them.
        render->Release();
        report->Release();
        doc->Release();
    }
}

TEST(World, FrameForwardsToTheActiveScene) {
    WorldFixture fx;
    // Without an active scene a frame still updates the renderer once.
    World::Instance().Update();
    World::Instance().Render();
    EXPECT_EQ(fx.host().renderer.Updates(), 1);
    TestScene* scene = fx.NewScene();
    ASSERT_TRUE(World::Instance().SetActiveScene(scene));
    World::Instance().Update();
    World::Instance().Render();
    World::Instance().RenderPost();
    // With a scene active, one frame gives one more renderer update and one render and one prepare
    // of the scene.
    EXPECT_EQ(fx.host().renderer.Updates(), 2);
    EXPECT_EQ(scene->renders, 1);
    EXPECT_EQ(scene->prepares, 1);
    // No camera was made active, so the frame logs this message instead of failing.
    EXPECT_TRUE(fx.capture.Contains("No active camera specified!"));
}

TEST(World, SwitchesAndForwards) {
    WorldFixture fx;
    World::Instance().SetFxDivisor(50);
    const float kept = FxDivisor();
    // Zero and negative divisors leave the value set from 50 untouched; zero also logs that it was
    // ignored.
    World::Instance().SetFxDivisor(0);
    World::Instance().SetFxDivisor(-3);
    EXPECT_FLOAT_EQ(FxDivisor(), kept);
    EXPECT_TRUE(fx.capture.Contains("SetFxDivisor(0) ignored"));

    fx.host().renderer.ClearCalls();
    // The switch returns true and is forwarded to the renderer as a single call with 0.
    EXPECT_TRUE(World::Instance().SetResourceCacheEnabled(false));
    EXPECT_FALSE(ResourceCacheEnabled());
    EXPECT_EQ(fx.host().renderer.Calls(), std::vector<std::string>{"SetResourceCacheEnabled(0)"});
    // Set back on, since the setting would outlive this test.
    World::Instance().SetResourceCacheEnabled(true);

    // The four parameters reach the terrain as one render entry, in the order given.
    World::Instance().SetModelTechniqueParams(1, 2, 3, 4);
    ASSERT_EQ(fx.host().terrain.renders.size(), 1u);
    EXPECT_EQ(fx.host().terrain.renders[0], (std::vector<float>{1, 2, 3, 4}));

    // The renderer knows only "Water": an unknown name yields null, and a found technique's handle
    // is passed on to the terrain.
    fx.host().renderer.waterTechniques = {"Water"};
    EXPECT_EQ(World::Instance().GetWaterTechnique("Stone"), nullptr);
    render::IWaterTechnique* water = World::Instance().GetWaterTechnique("Water");
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(fx.host().terrain.water, water->GetHandle());

    // The factor is clamped to [0, 1]: -0.5 reads back as 0 and 2 as 1. The last call restores 1.
    World::Instance().SetParticleFactor(-0.5f);
    EXPECT_EQ(World::Instance().GetParticleFactor(), 0.0f);
    World::Instance().SetParticleFactor(2.0f);
    EXPECT_EQ(World::Instance().GetParticleFactor(), 1.0f);
    World::Instance().SetParticleFactor(1.0f);
}

TEST(World, ShutdownPutsTheHostSwitchesBack) {
    WorldFixture fx;
    // A default-built WorldSettings holds the values that shutdown must restore.
    const WorldSettings first;
    World::Instance().SetMaskMarkMode(3);
    World::Instance().SetResourceCacheEnabled(false);
    World::Instance().SetParticleFactor(0.25f);
    // The three switches changed above must not survive the shutdown and restart.
    World::Instance().Shutdown();
    ASSERT_TRUE(World::Instance().Initialize(60));
    EXPECT_EQ(MaskMarkMode(), first.maskMarkMode);
    EXPECT_EQ(ResourceCacheEnabled(), first.resourceCache);
    EXPECT_EQ(World::Instance().GetParticleFactor(), first.particleFactor);
    // The world's own services stay reachable across the restart.
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(World::Instance().SetActiveScene(scene));
    EXPECT_EQ(CurrentScene(), scene);
}

TEST(World, CastsAndIdentifiers) {
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    world::SpaceObject plain;
    // A plain space object and a null pointer both fail the visible-object cast and give null.
    EXPECT_EQ(World::Instance().AsVisibleObject(&plain), nullptr);
    EXPECT_EQ(World::Instance().AsVisibleObject(nullptr), nullptr);
    // A camera made by the scene gets an id registered with the world, but it is not a model.
    world::Camera* camera = scene->CreateCamera(true);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(World::Instance().IsObjectIdRegistered(camera->GetId()));
    EXPECT_EQ(World::Instance().AsModel(camera), nullptr);
    // An object created outside any scene has an id the world does not know.
    EXPECT_FALSE(World::Instance().IsObjectIdRegistered(plain.GetId()));
}

}  // namespace
