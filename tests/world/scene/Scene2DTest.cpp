/*
 * Tests of Scene2D, each driven through an in-memory file system, an 800 by 600 back buffer and
 * the process-wide message sink. A test writes a scene file into memory, creates the scene from
 * it, and checks one part of the result: section defaults and limits, entity records, the pictures
 * a frame collects, the map, world and screen conversions, name labels, walking queries, area
 * maps, or a load on the loader thread. Scene2DFixture::Load replaces any earlier scene, so tests
 * that loop over cases rebuild the scene each round. World::Instance, SceneRegistry and
 * win32::MessageSink are shared singletons that tests set or clear themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/host/IUpperText.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingClient.h"
#include "platform/host/RecordingHostParts.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingResources.h"
#include "platform/win32/Messages.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/SheetFileWriter.h"
#include "tests/support/world/fx/PictureTrees.h"
#include "tests/support/world/scene/MapFixtures.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/Light.h"
#include "world/core/math/Geometry.h"
#include "world/fx/Picture.h"
#include "world/fx/Picture3D.h"
#include "world/fx/UVSprite.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/AreaData.h"
#include "world/scene/Scene2D.h"
#include "world/scene/World.h"

namespace quor::world {
namespace {

using test::WorldFixture;

// A scene file's text from its inner elements.
std::string SceneFile(const std::string& inner) { return "<Scene2D>" + inner + "</Scene2D>"; }

// Entity records name their files by FilePathIndex into this list, in the order given, so index 0
// is the first path; for example Files({"a.png"}) gives <AllFiles><F Path="a.png"/></AllFiles>.
std::string Files(const std::vector<std::string>& paths) {
    std::string s = "<AllFiles>";
    for (const std::string& p : paths) s += "<F Path=\"" + p + "\"/>";
    return s + "</AllFiles>";
}

// Each test gets its own WorldFixture; the scene is made by Make or Load and lives in the
// unique_ptr until the next Make or the fixture's end.
struct Scene2DFixture : testing::Test {
    Scene2DFixture() {
        // The cast takes the fixture's file system to be a MemoryFileSystem; every AddFile in
        // these tests goes through this pointer.
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        // The sink is process-wide, so messages posted by earlier tests would otherwise show up in
        // Progress.
        win32::MessageSink::Instance().Clear();
        // The 800 by 600 back buffer is the screen size the offset, conversion and collection
        // tests compute with.
        fx.host().renderer.backBufferWidth = 800;
        fx.host().renderer.backBufferHeight = 600;
    }
    // The scene is reset before fx is torn down, so it is destroyed while the world it was made in
    // still exists.
    ~Scene2DFixture() override { scene.reset(); }
    // Assigning a new unique_ptr destroys any scene made earlier, so each Make or Load starts from
    // a fresh scene.
    Scene2D* Make() {
        scene = std::make_unique<Scene2D>();
        return scene.get();
    }
    // EXPECT_TRUE rather than ASSERT_TRUE lets the test go on with a scene whose Create failed,
    // printing the captured log as the failure message.
    Scene2D* Load(const std::string& inner, const char* name = "m.scn2") {
        files->AddFile(name, SceneFile(inner));
        Make();
        EXPECT_TRUE(scene->Create(name, 0, 0, 0)) << fx.capture.Joined();
        return scene.get();
    }
    // Collects (wParam, text) for each posted progress message, in posting order; lParam is read
    // as a C string, so it must still point at live text when this runs.
    std::vector<std::pair<int, std::string>> Progress() const {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& m : win32::MessageSink::Instance().PostedMessages())
            if (m.message == Scene2D::kProgressMessage)
                out.emplace_back(int(m.wParam), reinterpret_cast<const char*>(m.lParam));
        return out;
    }

    WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
    std::unique_ptr<Scene2D> scene;
};

// MapSize "1023.9,512" gives width 1023: the fraction is dropped. A progress of 0 is what a
// completed load reports.
TEST_F(Scene2DFixture, SectionDefaults) {
    Load("<MapBlock MapSize=\"1023.9,512\"/>");
    const std::uint8_t* a = scene->GetAmbientColor();
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[2], 255);
    EXPECT_FALSE(scene->IsModelSpecularEnabled());
    EXPECT_EQ(scene->GetModelSpecularColor()[3], 0);
    int w = 0, h = 0;
    scene->GetMapSize(&w, &h);
    EXPECT_EQ(w, 1023);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(scene->GetEffectCutLevel(), 0);
    EXPECT_EQ(scene->GetProgress(), 0u);
    ASSERT_NE(scene->GetMainLight(), nullptr);
    ASSERT_NE(scene->GetActiveCamera(), nullptr);
    EXPECT_EQ(scene->GetSceneType(), 0);
}

// The table pins the loader's edges: Enable="true" in lower case leaves specular off while "True"
// turns it on; a camera dist of 600 gives planes 100 and 1e6, 599.9 and below keep 10 and 100000;
// NaN, negative and 2000000 widths read as 0, and 1048576 is kept.
TEST_F(Scene2DFixture, LoaderTable) {
    const struct {
        const char* inner;
        bool specular;
        int width;
        float zNear;
        float zFar;
    } cases[] = {
        {"<Model_Specular R=\"1\" G=\"2\" B=\"3\" Enable=\"true\"/>", false, 0, 10.0f, 100000.0f},
        {"<Model_Specular Enable=\"True\"/><Entities><Camera dist=\"600\"/></Entities>", true, 0, 100.0f, 1e6f},
        {"<Entities><Camera dist=\"599.9\"/></Entities>", false, 0, 10.0f, 100000.0f},
        {"<MapBlock MapSize=\"nan,5\"/>", false, 0, 10.0f, 100000.0f},
        {"<MapBlock MapSize=\"-5,5\"/>", false, 0, 10.0f, 100000.0f},
        {"<MapBlock MapSize=\"2000000,5\"/>", false, 0, 10.0f, 100000.0f},
        {"<MapBlock MapSize=\"1048576,5\"/>", false, 1048576, 10.0f, 100000.0f},
    };
    for (const auto& c : cases) {
        // The camera starts at distance 1000: an explicit one is what differs.
        std::string inner = c.inner;
        // The added dist of 599 is just under the 600 that switches the planes, so cases without
        // their own camera expect 10 and 100000.
        if (inner.find("Camera") == std::string::npos) inner += "<Entities><Camera dist=\"599\"/></Entities>";
        Load(inner);
        EXPECT_EQ(scene->IsModelSpecularEnabled(), c.specular) << c.inner;
        int w = -1, h = -1;
        scene->GetMapSize(&w, &h);
        EXPECT_EQ(w, c.width) << c.inner;
        Camera* camera = scene->GetActiveCamera();
        ASSERT_NE(camera, nullptr);
        float zFar = 0.0f;
        // GetParam5 returns the near plane and writes the far plane through its pointer.
        EXPECT_FLOAT_EQ(camera->GetParam5(&zFar), c.zNear) << c.inner;
        EXPECT_FLOAT_EQ(zFar, c.zFar) << c.inner;
    }
}

// The first water has only position and speed, so its map offset, temp vars and ripple scale show
// the defaults: 0.02, 0.03 and the position (10, 20). The second lacks speed and tempvars; the
// third gives only two map offset numbers.
TEST_F(Scene2DFixture, WatersCarryValues) {
    Load("<Waters>"
         "<W position=\"10,20\" speed=\"0.5\"/>"
         "<W position=\"1,2\" mapoffset=\"1,2,3,4\" ripplescale=\"7,8\"/>"
         "<W position=\"3,4\" mapoffset=\"9,9\" tempvars=\"5,6,7,8\"/>"
         "</Waters>");
    // LoadWaters reads the section from the file Load created; WatersRead gives the records in
    // file order.
    ASSERT_TRUE(scene->LoadWaters());
    const auto& w = scene->WatersRead();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_FLOAT_EQ(w[0].mapOffset[0], 0.02f);
    EXPECT_FLOAT_EQ(w[0].tempVars[1], 0.03f);
    EXPECT_FLOAT_EQ(w[0].rippleScale[0], 10.0f);
    EXPECT_FLOAT_EQ(w[0].rippleScale[1], 20.0f);
    EXPECT_FLOAT_EQ(w[0].speed, 0.5f);
    EXPECT_FLOAT_EQ(w[1].tempVars[3], 4.0f);  // no "tempvars": the map offset again
    EXPECT_FLOAT_EQ(w[1].rippleScale[0], 7.0f);
    EXPECT_FLOAT_EQ(w[1].speed, 0.01f);
    EXPECT_FLOAT_EQ(w[2].mapOffset[0], 9.0f);
    EXPECT_FLOAT_EQ(w[2].mapOffset[2], 3.0f);  // a shorter text keeps the rest
    EXPECT_FLOAT_EQ(w[2].tempVars[0], 5.0f);
}

// Of the four sounds only id 5 is kept: ids 0, -3 and a missing id are all dropped. PlaneFog has
// more children than its num and logs no "capped"; Electricity has fewer children than its num and
// does.
TEST_F(Scene2DFixture, SoundsAndPlaneSections) {
    Load("<Entities><Sounds><S id=\"5\" Position=\"1.5,2\"/><S id=\"0\"/><S id=\"-3\"/><S/></Sounds></Entities>"
         "<PlaneFog num=\"2\"><PlaneFog_0/><PlaneFog_1/><PlaneFog_2/></PlaneFog>"
         "<Blaze num=\"4000000000\"><Blaze_0/></Blaze>");
    ASSERT_EQ(scene->SoundEntries().size(), 1u);
    EXPECT_EQ(scene->SoundEntries()[0].id, 5);
    EXPECT_FLOAT_EQ(scene->SoundEntries()[0].x, 1.5f);
    // The capture is cleared so the "capped" check covers only the section loads that follow.
    fx.capture.Clear();
    EXPECT_TRUE(scene->LoadPlaneFogs());
    EXPECT_FALSE(fx.capture.Contains("capped"));
    EXPECT_TRUE(scene->LoadBlazes());  // "num" read as signed: nothing
    EXPECT_TRUE(scene->LoadElectricities());
    EXPECT_TRUE(scene->LoadExtraSection());
    // Load replaces the scene, so this LoadElectricities runs on a file holding only the
    // Electricity section.
    Load("<Electricity num=\"3\"><Electricity_0/></Electricity>");
    EXPECT_TRUE(scene->LoadElectricities());
    EXPECT_TRUE(fx.capture.Contains("capped"));
}

// The sounds, the listener, the forwards, the progress window and a cancelled load go through
// the host's client and audio.
TEST_F(Scene2DFixture, HostClientAndAudio) {
    // Only sound key 5 is known to the audio, so the record with id 9 gets handle 0 while id 5
    // gets a live one.
    host::RecordingAudio& audio = fx.host().audio;
    host::RecordingClient& client = fx.host().client;
    audio.AddSoundKey(5);
    // The config text "5,river.wav\n" is 12 characters, which the "LoadSoundConfig 12 bytes" call
    // below records.
    files->AddFile("../config/music.csv", "5,river.wav\n");
    audio.ClearCalls();
    Load("<Entities><Sounds><S id=\"5\" Position=\"1.5,2\"/><S id=\"9\" Position=\"3,4\"/></Sounds></Entities>");
    EXPECT_EQ(audio.SoundConfig(), "5,river.wav\n");
    const std::vector<std::string> calls = audio.Calls();
    const std::vector<std::string> sounds = {"StopMusic", "LoadSoundConfig 12 bytes", "GetSoundInfo 5",
                                             "PlaySoundAt 5 1 2", "GetSoundInfo 9"};
    // std::search requires the five calls to appear together and in this order; "PlaySoundAt 5 1
    // 2" shows the position 1.5,2 passed as whole numbers.
    EXPECT_NE(std::search(calls.begin(), calls.end(), sounds.begin(), sounds.end()), calls.end());
    ASSERT_EQ(scene->SoundEntries().size(), 2u);
    EXPECT_NE(scene->SoundEntries()[0].handle, 0u);
    EXPECT_EQ(scene->SoundEntries()[1].handle, 0u);
    EXPECT_EQ(scene->PlaySoundAt(9, 1, 1), 0u);
    EXPECT_EQ(scene->ForwardAudio31(1, 2), 34);
    EXPECT_EQ(scene->ForwardAudio32(1, 2), 35);

    // The listener follows the view once the client tells its screen size.
    client.screenWidth = 640;
    client.screenHeight = 480;
    audio.ClearCalls();
    // With a 640 by 480 screen, the view (1000.5, 700) puts the listener origin at (1000.5 - 320,
    // 700 - 240), recorded as 680 460.
    scene->UpdateView(1000.5f, 700.0f);
    EXPECT_EQ(audio.Calls(), (std::vector<std::string>{"SetListenerArea 640 480", "SetListenerOrigin 680 460"}));
    client.screenWidth = 0;

    // Progress goes to the client's main window too.
    bool posted = false;
    // Progress messages reach the client's main window as well as the sink; the loop looks for the
    // camera step's text among them.
    for (const win32::PostedMessage& m : client.WindowMessages())
        posted = posted || (m.message == Scene2D::kProgressMessage &&
                            std::string(reinterpret_cast<const char*>(m.lParam)) == "Init Camear data");
    EXPECT_TRUE(posted);

    // A cancelled load skips the sections and reports success.
    Load("<Entities>" + Files({"gone.png"}) + "<Models><M FilePathIndex=\"0\"/></Models></Entities>");
    // The cancel flag is set after Load, so only LoadModels sees it; without it, the missing
    // gone.png would raise a "CreatePicture Error" box, as EntityRecords shows.
    client.loadingCancelled = true;
    win32::MessageSink::Instance().Clear();
    EXPECT_TRUE(scene->LoadModels());
    EXPECT_TRUE(win32::MessageSink::Instance().MessageBoxes().empty());
    client.loadingCancelled = false;
}

// Cases by extension: an existing A.S2D loads its 300 width; a missing B.BMP still succeeds with
// the 2000 size of an absent picture; .png and no extension fail; a missing .scn2 succeeds with
// the default 1000 map. A null name fails.
TEST_F(Scene2DFixture, CreateByExtension) {
    files->AddFile("a.s2d", SceneFile("<MapBlock MapSize=\"300,200\"/>"));
    const struct {
        const char* name;
        bool ok;
        int width;
    } cases[] = {{"A.S2D", true, 300}, {"B.BMP", true, 2000}, {"C.png", false, 0}, {"none.scn2", true, 1000},
                 {"noext", false, 0}};
    files->AddFile("A.S2D", SceneFile("<MapBlock MapSize=\"300,200\"/>"));
    for (const auto& c : cases) {
        Make();
        fx.capture.Clear();
        // Make before each case gives a fresh scene, so a width never carries over from the
        // previous case.
        EXPECT_EQ(scene->Create(c.name, 0, 0, 0), c.ok) << c.name;
        int w = 0, h = 0;
        scene->GetMapSize(&w, &h);
        EXPECT_EQ(w, c.width) << c.name;
    }
    Make();
    EXPECT_FALSE(scene->Create(nullptr, 0, 0, 0));
}

TEST_F(Scene2DFixture, OnePictureMap) {
    fx.host().renderer.Store()->DefineTexture("map/town.bmp", host::TextureDesc{1, 0, 1600, 900, 3, true});
    Make();
    ASSERT_TRUE(scene->Create("map/town.bmp", 0, 0, 0));
    int w = 0, h = 0;
    scene->GetMapSize(&w, &h);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 900);
    EXPECT_TRUE(fx.capture.Contains("map/town.data"));
    // A picture map posts two progress messages, both with wParam 20: the picture's name, then
    // "Init light".
    const auto p = Progress();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], std::make_pair(20, std::string("map/town.bmp")));
    EXPECT_EQ(p[1], std::make_pair(20, std::string("Init light")));
    // A missing picture: 2000 x 2000 and a warning.
    Make();
    ASSERT_TRUE(scene->Create("map/none.bmp", 0, 0, 0));
    scene->GetMapSize(&w, &h);
    EXPECT_EQ(w, 2000);
    EXPECT_TRUE(fx.capture.Contains("map/none.bmp"));
}

// The Light section's R of 10 becomes ambient[0]; a loaded .scn2 posts one 20 then four 15s, as
// listed below.
TEST_F(Scene2DFixture, ProgressSequences) {
    Load("<Light R=\"10\"/>");
    const std::vector<std::pair<int, std::string>> loaded = {
        {20, "m.scn2"}, {15, "m.scn2"}, {15, "Init Camear data"}, {15, "Init light data"}, {15, "read config files"}};
    EXPECT_EQ(Progress(), loaded);
    EXPECT_EQ(scene->GetAmbientColor()[0], 10);
    win32::MessageSink::Instance().Clear();
    // The unclosed element makes the XML fail to parse; Create still returns true, falls back to
    // the default 1000-wide map, and posts only the first two progress messages.
    files->AddFile("bad.scn2", "<Scene2D><unclosed></Scene2D>");
    Make();
    ASSERT_TRUE(scene->Create("bad.scn2", 0, 0, 0));
    EXPECT_TRUE(fx.capture.Contains("Scene file xml format error"));
    EXPECT_EQ(scene->GetProgress(), 0u);  // the default map replaced the failure
    int w = 0;
    // A null height pointer is passed on purpose: GetMapSize fills only the width.
    scene->GetMapSize(&w, nullptr);
    EXPECT_EQ(w, 1000);
    const std::vector<std::pair<int, std::string>> failed = {{20, "bad.scn2"}, {15, "bad.scn2"}};
    EXPECT_EQ(Progress(), failed);
}

// Loading the same file a second time leaves one file path, not two, so Load drops what the first
// load held before reading again.
TEST_F(Scene2DFixture, LoadedTwiceFreesTheFirst) {
    Load("<Entities>" + Files({"a.png"}) + "</Entities>");
    ASSERT_TRUE(scene->Load("m.scn2"));
    EXPECT_EQ(scene->FilePaths().size(), 1u);
    // Clear is called twice to check that clearing an already cleared scene is harmless.
    scene->Clear();
    scene->Clear();
    EXPECT_EQ(scene->GetRootPicture(), nullptr);
    EXPECT_EQ(scene->CreatePicture(nullptr), nullptr);
    float out[2] = {7.0f, 7.0f};
    const Vec3 p(1, 0, 1);
    // With no root or camera left, WorldToScreen leaves the output at its 7.0 values, and the
    // Render that follows is expected to do nothing harmful.
    scene->WorldToScreen(&p, out);
    EXPECT_EQ(out[0], 7.0f);
    scene->Render();
}

// --- entities ---------------------------------------------------------------------------------

struct Scene2DEntities : Scene2DFixture {
    // The textures and files that the entity tests name: a 100 by 50 tree.PNG, a sprite sheet, and
    // a square mesh model.
    Scene2DEntities() {
        fx.host().renderer.Store()->DefineTexture("tree.PNG", host::TextureDesc{1, 0, 100, 50, 3, true});
        fx.host().renderer.Store()->DefineTexture("fx/sheet.dds");
        files->AddFile("fire.SPR", test::WriteSheetFile({}));
        files->AddFile("hero.mom", test::WriteMom(test::SquareMesh()));
    }
};

// Picture types by file: 0 for a texture or a sprite sheet, 1 for a .mom model, no picture for an
// unknown extension, a missing file or no extension; a null name gives an empty picture of type 2.
TEST_F(Scene2DEntities, ExtensionTable) {
    Make();
    const struct {
        const char* name;
        int type;  // -1: none
    } cases[] = {{"tree.PNG", 0}, {"fire.SPR", 0}, {"hero.mom", 1}, {"a.txt", -1}, {"missing.png", -1}, {"noext", -1}};
    for (const auto& c : cases) {
        IPicture* p = scene->CreatePicture(c.name);
        EXPECT_EQ(p ? p->GetPictureType() : -1, c.type) << c.name;
        if (p) {
            EXPECT_EQ(p->GetParent(), scene->GetRootPicture());
        }
    }
    IPicture* empty = scene->CreatePicture(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetPictureType(), 2);
    EXPECT_EQ(empty->GetOwnerScene(), scene.get());
    // The root, its layers and the empty picture all take children of this scene.
    EXPECT_TRUE(empty->AddChild(scene->CreatePicture(nullptr), false));
    EXPECT_EQ(scene->GetRootPicture()->GetOwnerScene(), scene.get());
}

// The scene's model specular reaches the models of pictures directly under the object layer,
// and every model that loads in the scene.
TEST_F(Scene2DEntities, ModelSpecularDepth) {
    // deep.mom is a second model so the nested picture has a material of its own to compare
    // against top's.
    files->AddFile("deep.mom", test::WriteMom(test::SquareMesh()));
    Load("<Model_Specular R=\"10\" G=\"20\" B=\"30\" Enable=\"True\"/>");
    IPicture* top = scene->CreatePicture("hero.mom");
    IPicture* deep = scene->CreatePicture("deep.mom");
    ASSERT_TRUE(top && deep);
    ASSERT_TRUE(top->AddChild(deep, false));
    auto material = [](IPicture* p) {
        render::IMaterialGroup* set = p->GetAttachedModel()->GetMaterialSet();
        return set ? static_cast<host::RecordingMaterial*>(set->GetSlotMaterial(0)) : nullptr;
    };
    host::RecordingMaterial* a = material(top);
    host::RecordingMaterial* b = material(deep);
    ASSERT_TRUE(a && b && a != b);
    // Loaded with the switch on: the colour word (bytes blue, green, red, alpha) and the two
    // further colours.
    EXPECT_EQ(a->specularColour, 0xFF0A141Eu);
    EXPECT_EQ(a->colourWordA, 0u);
    EXPECT_EQ(a->colourWordB, 0xFFFFFFFFu);
    auto* model = static_cast<ModelBase*>(top->GetAttachedModel());
    EXPECT_EQ(model->in2DScene, 1);
    EXPECT_EQ(model->specularOn, 1);
    EXPECT_EQ(model->specularColour[0], 30);

    // Turning specular on and setting {1, 2, 3, 4} at run time packs the bytes as given, first
    // byte lowest, into 0x04030201.
    scene->EnableModelSpecular(true);
    const std::uint8_t colour[4] = {1, 2, 3, 4};
    scene->SetModelSpecularColor(colour);
    EXPECT_TRUE(a->specularEnabled);
    EXPECT_EQ(a->specularColour, 0x04030201u);
    // The nested model keeps the colour it loaded with, because run-time changes reach only
    // pictures directly under the object layer.
    EXPECT_FALSE(b->specularEnabled);
    EXPECT_EQ(b->specularColour, 0xFF0A141Eu);
    scene->EnableModelSpecular(false);
    EXPECT_FALSE(a->specularEnabled);
}

// Records with FilePathIndex 4 and -1 fall outside the four files and are skipped without a
// message box; index 3, gone.png, names a missing file and gives the only box. Three pictures
// remain: tree, sprite and model.
TEST_F(Scene2DEntities, EntityRecords) {
    Load("<Entities>" + Files({"tree.PNG", "fire.spr", "hero.mom", "gone.png"}) +
         "<Models>"
         "<E FilePathIndex=\"0\" Name=\"t\" Position=\"10,20\" Scale=\"2,2\" EffectLevel=\"3\"/>"
         "<E FilePathIndex=\"4\"/><E FilePathIndex=\"-1\"/>"
         "<E FilePathIndex=\"1\" Rotation=\"1.57\"/>"
         "<E FilePathIndex=\"2\" Rotation=\"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\" Far=\"true\"/>"
         "<E FilePathIndex=\"3\"/>"
         "</Models></Entities>");
    // The record names fire.spr in lower case, so a file under that exact name is added before
    // LoadModels reads the section.
    files->AddFile("fire.spr", test::WriteSheetFile({}));
    win32::MessageSink::Instance().Clear();
    ASSERT_TRUE(scene->LoadModels());
    IPicture* layer = scene->GetRootPicture();
    ASSERT_EQ(layer->GetChildCount(), 3);
    EXPECT_STREQ(layer->GetChild(0)->GetName(), "t");
    EXPECT_FLOAT_EQ(layer->GetChild(0)->GetLocalPosition().x, 10.0f);
    // The pivot of 50 comes from the 100-pixel-wide tree texture; EffectLevel 3 becomes the custom
    // value.
    EXPECT_FLOAT_EQ(layer->GetChild(0)->GetPivot().x, 50.0f);
    EXPECT_EQ(layer->GetChild(0)->GetCustomValue(), 3);
    EXPECT_FLOAT_EQ(layer->GetChild(1)->GetLocalRotation(), 1.57f);
    // Far="true" on the model record shows as custom state 1.
    EXPECT_EQ(layer->GetChild(2)->GetCustomState(), 1);
    const auto boxes = win32::MessageSink::Instance().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "CreatePicture Error");
    EXPECT_EQ(boxes[0].text, "gone.png");
    // Releasing the model's picture takes the model with it.
    const int models = scene->GetModelCount();
    // ReleaseModel on the model's picture removes the picture from the layer and lowers the
    // scene's model count by one.
    scene->ReleaseModel(layer->GetChild(2), true);
    EXPECT_EQ(layer->GetChildCount(), 2);
    EXPECT_EQ(scene->GetModelCount(), models - 1);
    scene->ReleasePicture(layer->GetChild(0), true);
    EXPECT_EQ(layer->GetChildCount(), 1);
}

// With EffectCutLevel 3, a level of 4 is cut, 3 is kept, 4294967295 is kept, and a record with no
// level is kept; after the scroll only the three with -1,-1 bounds stay collected.
TEST_F(Scene2DEntities, CutAndBoundTables) {
    Load("<MapBlock MapSize=\"4000,4000\" EffectCutLevel=\"3\"/><Entities>" + Files({"tree.PNG"}) +
         "<Fxes>"
         "<E EffectLevel=\"4\" Position=\"100,100\" boundingMax=\"-1,-1\" boundingMin=\"-1,-1\"/>"
         "<E EffectLevel=\"3\" Position=\"100,100\" boundingMax=\"-1,-1\" boundingMin=\"-1,-1\"/>"
         "<E EffectLevel=\"4294967295\" Position=\"100,100\" boundingMax=\"-1,-1\" boundingMin=\"-1,-1\"/>"
         "<E Position=\"100,100\"/>"
         "</Fxes></Entities>");
    ASSERT_TRUE(scene->LoadFxes());
    IPicture* layer = scene->GetRootPicture();
    ASSERT_EQ(layer->GetChildCount(), 4);
    // Each call renders one frame and reports, per child of the layer, whether the frame's
    // collected list holds it.
    const auto collected = [&] {
        scene->Render();
        std::vector<bool> in;
        for (int i = 0; i < 4; ++i) {
            auto* p = PictureBase::FromInterface(layer->GetChild(i));
            const auto& c = scene->CollectedPictures();
            in.push_back(std::find(c.begin(), c.end(), p) != c.end());
        }
        return in;
    };
    EXPECT_EQ(collected(), (std::vector<bool>{false, true, true, true}));
    // The (0, 0) box: out of view once the map scrolls away from its origin.
    scene->UpdateView(2000.0f, 2000.0f);
    for (int i = 0; i < 4; ++i) layer->GetChild(i)->SetLocalPosition(2000.0f, 2000.0f);
    EXPECT_EQ(collected(), (std::vector<bool>{false, true, true, false}));
    // With the cut off, the level-4 picture is collected again; the one with no bounding
    // attributes stays out of view.
    scene->EnableEffectCut(false);
    EXPECT_EQ(collected(), (std::vector<bool>{true, true, true, false}));
}

// A model picture's model is drawn only when the frame collects the picture: one hidden by its
// display state, culled, cut by its effect level or whose bound is out of view is drawn by no
// pass; a hidden or culled picture's children are still visited, a cut or unbound one's are not.
TEST_F(Scene2DEntities, OnlyACollectedModelPictureDrawsItsModel) {
    // Submit counts per case: hiding or culling the picture still lets its child draw (1); a cut
    // level or a bound out of view drops the child as well (0).
    const struct {
        const char* name;
        const char* attributes;
        bool hide;
        int submits;  // the picture's model and its child's
    } cases[] = {
        {"shown", "", false, 2},
        {"display state off", "", true, 1},
        {"above the cut level", " EffectLevel=\"5\"", false, 0},
        {"culled off screen", " boundingMin=\"3000,3000\" boundingMax=\"3100,3100\"", false, 1},
        {"bound out of view", " boundingMin=\"-300,-300\" boundingMax=\"-200,-200\"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load("<MapBlock MapSize=\"4000,4000\" EffectCutLevel=\"3\"/><Entities>" + Files({"hero.mom"}) +
             "<Models><E FilePathIndex=\"0\" Position=\"300,300\"" + c.attributes + "/></Models></Entities>");
        ASSERT_TRUE(scene->LoadModels());
        IPicture* hero = scene->GetRootPicture()->GetChild(0);
        ASSERT_TRUE(hero && hero->GetAttachedModel());
        IPicture* child = scene->CreatePicture("hero.mom");
        ASSERT_TRUE(child && hero->AddChild(child, false));
        // The child sits at (0, 0) relative to the hero, so it shares the hero's screen place and
        // fate in each case.
        child->SetLocalPosition(0.0f, 0.0f);
        if (c.hide) hero->SetDisplayState(0, false);
        scene->Update();
        scene->Render();
        // The renderer's calls are cleared after the first frame, so only the second frame's
        // Submit calls are counted.
        fx.host().renderer.ClearCalls();
        scene->Update();
        scene->Render();
        const std::vector<std::string> calls = fx.host().renderer.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("Submit")), c.submits);
    }
}

// The pixel rectangle rounds as std::floor (left, top) and std::ceil (right, bottom) do.
TEST(Scene2DRects, PixelRectRoundsAsFloorAndCeil) {
    // Values include -0, fractions, numbers at and past 2^23 where floats hold only integers,
    // beyond the int range, subnormals and infinities; EXPECT_EQ compares exactly.
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,       -0.0f,      0.25f,      -0.25f,      0.5f,         -0.5f,
                            1.0f,       -1.0f,      2.5f,       -2.5f,       799.999f,     -799.999f,
                            8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 16777218.0f, 3e9f,
                            -3e9f,      1e-40f,     -1e-40f,    inf,         -inf};
    for (float a : values)
        for (float b : {0.75f, -1e-40f, -3e9f}) {
            const PicRect r{a, b, a, b};
            float out[4] = {};
            Scene2D::PixelRect(r, out);
            const float expect[4] = {std::floor(a), std::floor(b), std::ceil(a), std::ceil(b)};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], expect[i]) << a << " " << b << " lane " << i;
        }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float out[4] = {};
    // A NaN left and right stay NaN, while the other two lanes still round: 1.5 floors to 1 and
    // -1.5 ceils to -1.
    Scene2D::PixelRect(PicRect{nan, 1.5f, nan, -1.5f}, out);
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[2]));
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[3], -1.0f);
}

// The frame's collection against a plain walk of the rules over random picture trees: pictures
// hidden or off the back buffer are left out but their children are looked at; pictures above
// the effect cut are left out with their children; the rest are taken in tree order.
TEST_F(Scene2DFixture, CollectionMatchesAPlainWalkOnRandomTrees) {
    // The fixed seed 11 makes the random trees the same on every run. Positions reach past 800 by
    // 600 on all sides, so some pictures fall off the back buffer.
    Load("<MapBlock MapSize=\"4000,4000\" EffectCutLevel=\"3\"/>");
    fx.host().renderer.Store()->DefineTexture("box.png", host::TextureDesc{1, 0, 64, 48, 3, true});
    PictureBase* layer = scene->Layer(2);
    ASSERT_NE(layer, nullptr);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> px(-120, 900), py(-100, 700);
    const float fractions[] = {0.0f, 0.25f, 0.5f, 0.75f, -0.25f};
    std::vector<PictureBase*> live;
    const auto randomise = [&](PictureBase* p) {
        float x = float(px(rng));
        // The fractions, including -0.25, put edges between pixels, so the floor and ceil of the
        // bounding rectangle decide the overlap.
        x += fractions[rng() % 5];
        float y = float(py(rng));
        y += fractions[rng() % 5];
        p->SetLocalPosition(x, y);
        // One picture in five is hidden; levels -1 (no level), 2 and 3 are kept, and 4 lies above
        // the cut of 3.
        p->SetDisplayState(rng() % 5 == 0 ? 0 : 1, false);
        const std::int32_t levels[] = {-1, -1, 2, 3, 4};
        p->SetCustomValue(levels[rng() % 5]);
    };
    // A picture is in the tree only if some ancestor, the picture included, is the layer.
    const auto inTree = [&](PictureBase* p) {
        for (PictureBase* a = p; a; a = a->ParentBase())
            if (a == layer) return true;
        return false;
    };
    // A plain reading of the rules, with its own rounding and rectangle test.
    const auto overlaps = [](const float* a, const float* b) {
        auto in = [a](float x, float y) { return a[0] <= x && x < a[2] && a[1] <= y && y < a[3]; };
        if (in(b[0], b[1]) || in(b[0], b[3]) || in(b[2], b[1]) || in(b[2], b[3])) return true;
        const bool h = (b[0] < a[0] && b[2] >= a[2]) || (a[0] <= b[0] && b[2] <= a[2]);
        const bool v = (b[1] < a[1] && b[3] >= a[3]) || (a[1] <= b[1] && b[3] <= a[3]);
        return h && v;
    };
    const float back[4] = {0.0f, 0.0f, 800.0f, 600.0f};
    std::vector<PictureBase*> expect;
    std::function<void(PictureBase*)> walk = [&](PictureBase* parent) {
        for (PictureBase* p : parent->Children()) {
            const PicRect r = p->GetBoundingRect();
            const float rect[4] = {std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom)};
            // A hidden picture, or one overlapping the back buffer in neither direction, is left
            // out, but its children are still walked.
            if (p->DisplayStateValue() == 0 || (!overlaps(back, rect) && !overlaps(rect, back))) {
                walk(p);
                continue;
            }
            // A level other than -1 above 3 drops the picture and its whole subtree.
            if (p->CustomValueRaw() != -1 && p->CustomValueRaw() > 3) continue;
            expect.push_back(p);
            walk(p);
        }
    };
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 60; ++i) {
            // One draw in three makes an empty picture; the rest use the 64 by 48 box texture.
            auto* p = PictureBase::FromInterface(scene->CreatePicture(rng() % 3 == 0 ? nullptr : "box.png"));
            ASSERT_NE(p, nullptr);
            randomise(p);
            live.push_back(p);
        }
        for (int step = 0; step < 150; ++step) {
            PictureBase* p = live[rng() % live.size()];
            PictureBase* q = live[rng() % live.size()];
            // Cases 0 to 3 re-parent, detach, hand children up or release; the default covers
            // cases 4 and 5, so randomising comes up twice as often.
            switch (rng() % 6) {
                case 0: q->AddChild(p, rng() % 2 == 0); break;
                case 1:
                    if (p->ParentBase()) p->ParentBase()->RemoveChild(p, false);
                    break;
                case 2: p->PassChildrenToParent(); break;
                case 3: {
                    // Only a picture right under the layer is released, with its whole subtree.
                    if (p->ParentBase() != layer) break;
                    // The subtree is gathered before the release frees it, so every freed picture
                    // is erased from live and never picked again.
                    const std::vector<PictureBase*> gone = test::SubtreeOf(live, p);
                    scene->ReleasePicture(p, true);
                    for (PictureBase* x : gone) live.erase(std::find(live.begin(), live.end(), x));
                    break;
                }
                default: randomise(p); break;
            }
            // An empty live list would make rng() % live.size() a division by zero.
            if (live.empty()) break;
        }
        // Pictures left outside the tree go back under the layer.
        for (PictureBase* p : live)
            if (!inTree(p)) layer->AddChild(p, false);
        // CollectFramePictures fills the list without drawing, so it can be compared with the walk
        // directly.
        scene->CollectFramePictures();
        expect.clear();
        walk(layer);
        EXPECT_EQ(scene->CollectedPictures(), expect) << "round " << round;
        // A non-empty list keeps the comparison from passing with both sides empty.
        EXPECT_GT(expect.size(), 0u);
    }
}

// --- conversions ------------------------------------------------------------------------------

TEST_F(Scene2DFixture, OffsetTable) {
    // Offsets with an 800 by 600 screen: a 640 by 480 map is centred at (80, 60); a 2000 map
    // viewed at (1000, 1000) shifts by (-600, -700), half the screen taken from the view; at
    // (1900, 1900) it stops at (-1200, -1400), map minus screen; at (300, 300) and (400, 300) it
    // stays at 0.
    const struct {
        int mapW, mapH;
        float x, y;
        float ox, oy;
    } cases[] = {
        {640, 480, 0, 0, 80, 60},       {2000, 2000, 300, 300, 0, 0},     {2000, 2000, 1000, 1000, -600, -700},
        {2000, 2000, 1900, 1900, -1200, -1400}, {2000, 2000, 400, 300, 0, 0},
    };
    for (const auto& c : cases) {
        Load("<MapBlock MapSize=\"" + std::to_string(c.mapW) + "," + std::to_string(c.mapH) + "\"/>");
        scene->UpdateView(c.x, c.y);
        const PicPoint o = scene->RootPictureBase()->GetLocalPosition();
        EXPECT_FLOAT_EQ(o.x, c.ox) << c.mapW << " " << c.x;
        EXPECT_FLOAT_EQ(o.y, c.oy) << c.mapH << " " << c.y;
    }
}

// Runs each camera both with and without a 1024 by 512 render target.
TEST_F(Scene2DFixture, ConversionsRoundTrip) {
    for (int withTarget = 0; withTarget < 2; ++withTarget)
    for (const char* camera : {"", "<Entities><Camera type=\"1\" size=\"2\"/></Entities>"}) {
        // With a render target the camera takes a view scale and a projection offset, which the
        // conversions undo as the drawing applies them.
        fx.host().renderer.renderTarget0Width = withTarget ? 1024 : 0;
        fx.host().renderer.renderTarget0Height = withTarget ? 512 : 0;
        Load(std::string("<MapBlock MapSize=\"3000,2000\"/>") + camera);
        scene->UpdateView(1700.0f, 900.0f);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> mx(0.0f, 3000.0f), my(0.0f, 2000.0f);
        for (int i = 0; i < 50; ++i) {
            float map[2] = {mx(rng), my(rng)};
            Vec3 world;
            scene->MapToWorld(map, &world);
            float back[2];
            scene->WorldToMap(&world, back);
            // Map to world and back returns each coordinate about 0.1 larger; the test allows 0.05
            // either side of that.
            EXPECT_NEAR(back[0], map[0] + 0.1f, 0.05f);
            EXPECT_NEAR(back[1], map[1] + 0.1f, 0.05f);
            // The ground point under a map point on the screen projects back onto it.
            const PicPoint offset = scene->RootPictureBase()->GetLocalPosition();
            // The test's own screen point for a map point: scaled by 800/3000 and 600/2000, then
            // moved by the root picture's offset.
            const float seen[2] = {map[0] * 800.0f / 3000.0f - offset.x, map[1] * 600.0f / 2000.0f - offset.y};
            std::memcpy(map, seen, sizeof map);
            Vec3 ground;
            scene->ScreenToWorld(map, &ground);
            EXPECT_NEAR(ground.y, 0.0f, 1e-3f);
            float screen[2];
            scene->WorldToScreen(&ground, screen);
            EXPECT_NEAR(screen[0], map[0], 0.5f) << camera;
            EXPECT_NEAR(screen[1], map[1], 0.5f) << camera;
        }
    }
}

// At each of three views the model's world position projects to within half a pixel of its
// picture's position.
TEST_F(Scene2DFixture, ModelFollowsItsPicture) {
    files->AddFile("hero.mom", test::WriteMom(test::SquareMesh()));
    Load("<MapBlock MapSize=\"3000,2000\"/>");
    IPicture* p = scene->CreatePicture("hero.mom");
    ASSERT_NE(p, nullptr);
    for (float x : {100.0f, 900.0f, 2500.0f}) {
        scene->UpdateView(x, 700.0f);
        p->SetLocalPosition(x, 650.0f);
        Vec3 position;
        p->GetAttachedSpaceObject()->GetWorldPosition(position);
        float map[2];
        scene->WorldToScreen(&position, map);
        EXPECT_NEAR(map[0], x, 0.5f);
        EXPECT_NEAR(map[1], 650.0f, 0.5f);
    }
}

// A released object leaves every picture that shows it, by object, by id and nested.
TEST_F(Scene2DFixture, ReleasedObjectsLeaveThePicturesThatShowThem) {
    // Three pictures show models: one released by object, one by id, and one nested under an empty
    // picture.
    files->AddFile("hero.mom", test::WriteMom(test::SquareMesh()));
    Load("<MapBlock MapSize=\"3000,2000\"/>");
    IPicture* direct = scene->CreatePicture("hero.mom");
    IPicture* byId = scene->CreatePicture("hero.mom");
    IPicture* outer = scene->CreatePicture(nullptr);
    IPicture* nested = scene->CreatePicture("hero.mom");
    ASSERT_TRUE(direct && byId && outer && nested);
    ASSERT_TRUE(outer->AddChild(nested, false));
    const int models = scene->GetModelCount();
    EXPECT_TRUE(scene->ReleaseObject(direct->GetAttachedSpaceObject(), true));
    EXPECT_TRUE(scene->ReleaseObjectById(byId->GetAttachedSpaceObject()->GetId(), true));
    EXPECT_TRUE(scene->ReleaseObject(nested->GetAttachedSpaceObject(), true));
    EXPECT_EQ(scene->GetModelCount(), models - 3);
    for (IPicture* p : {direct, byId, nested}) {
        EXPECT_EQ(p->GetAttachedModel(), nullptr);
        EXPECT_EQ(p->GetAttachedSpaceObject(), nullptr);
        // Positions set after the release, and the frame that follows, run on pictures that no
        // longer hold a model or object.
        p->SetLocalPosition(50.0f, 60.0f);
    }
    scene->Update();
    scene->Render();
}

// Releasing a camera re-targets every picture that follows it, however deep, to the active one.
TEST_F(Scene2DFixture, ReleasedCameraLeavesNestedPictures) {
    // A camera made with CreateCamera(true) is the one the nested model picture follows from the
    // start.
    files->AddFile("hero.mom", test::WriteMom(test::SquareMesh()));
    Load("<MapBlock MapSize=\"3000,2000\"/>");
    world::Camera* first = scene->CreateCamera(true);
    ASSERT_NE(first, nullptr);
    IPicture* outer = scene->CreatePicture(nullptr);
    IPicture* nested = scene->CreatePicture("hero.mom");
    ASSERT_TRUE(outer && nested);
    ASSERT_TRUE(outer->AddChild(nested, false));
    auto* picture = static_cast<world::Picture3D*>(world::PictureBase::FromInterface(nested));
    EXPECT_EQ(picture->GetAttachTarget(), first);
    world::Camera* second = scene->CreateCamera(true);
    ASSERT_NE(second, nullptr);
    // After each release the picture follows whatever camera is active; moving it then runs the
    // update on the new target.
    EXPECT_TRUE(scene->ReleaseObject(first, true));
    EXPECT_EQ(picture->GetAttachTarget(), scene->GetActiveCamera());
    nested->SetLocalPosition(120.0f, 80.0f);
    EXPECT_TRUE(scene->ReleaseObject(second, true));
    EXPECT_EQ(picture->GetAttachTarget(), scene->GetActiveCamera());
    nested->SetLocalPosition(130.0f, 90.0f);
    scene->Update();
    scene->Render();
}

// A name label's text stands at its map point on the screen, moved by the label's offset; an
// offset or a point past the integer range holds the text at the range's edge.
TEST_F(Scene2DFixture, NameLabelsPastTheIntegerRangeStopAtItsEdge) {
    // Name labels are placed against the view that ApplyViewMatrix gives for the map point (100,
    // 200).
    Load("<MapBlock MapSize=\"3000,2000\"/>");
    render::IUpperText* text = World::Instance().CreateNameText("hero");
    ASSERT_NE(text, nullptr);
    constexpr double top = 2147483520.0;  // the largest float below 2^31
    constexpr double bottom = -2147483648.0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The text's place: the screen point of (100, 200) moved by (dx, dy), or, for a map point
    // past the range, (dx, dy) itself.
    const struct {
        float x, y, offset;
        bool pastRange;
        double dx, dy;
    } cases[] = {
        {100.0f, 200.0f, -30.0f, false, 0.0, -30.0},
        {100.0f, 200.0f, 1e20f, false, 0.0, top},
        {100.0f, 200.0f, -1e20f, false, 0.0, bottom},
        {100.0f, 200.0f, nan, false, 0.0, 0.0},
        {1e20f, -1e20f, 1e20f, true, top, bottom + top},
    };
    const float map[2] = {100.0f, 200.0f};
    float screen[2] = {};
    scene->ApplyViewMatrix(map, screen);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " offset " << c.offset);
        scene->SetNameLabel("hero", c.x, c.y, c.offset);
        scene->Update();
        // The screen point is rounded as trunc(x + 0.5) before the offset is added.
        const double x = c.pastRange ? c.dx : std::trunc(screen[0] + 0.5) + c.dx;
        const double y = c.pastRange ? c.dy : std::trunc(screen[1] + 0.5) + c.dy;
        // The text keeps its place half a pixel up and left, on the pixels' centres.
        EXPECT_EQ(text->GetPosition()[0], static_cast<float>(x) - 0.5f);
        EXPECT_EQ(text->GetPosition()[1], static_cast<float>(y) - 0.5f);
    }
    scene->ClearNameLabels();
    EXPECT_TRUE(World::Instance().DestroyNameText(text));
}

// Make alone leaves a map of size 0 and no camera, so the conversions must leave their outputs
// unchanged instead of dividing by zero.
TEST_F(Scene2DFixture, DivisionsGuarded) {
    Make();
    Vec3 out(5, 5, 5);
    const float map[2] = {1, 1};
    scene->MapToWorld(map, &out);  // map of size 0
    EXPECT_EQ(out, Vec3(5, 5, 5));
    // A null output pointer to WorldToMap is expected to do nothing.
    scene->WorldToMap(&out, nullptr);
    float m[2] = {9, 9};
    scene->WorldToMap(&out, m);  // corners coincide
    EXPECT_EQ(m[0], 9.0f);
    scene->Render();  // no camera: logged once, nothing else
    scene->Render();
    int lines = 0;
    // Two frames without a camera log "no active camera" only once.
    for (const std::string& l : fx.capture.Lines()) lines += l.find("no active camera") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(scene->IsRendering());
    // The camera values below the allowed range (angle 0, dist -3, size 0) are refused and fall
    // back to 20, 1000 and 1.
    Load("<Entities><Camera angle=\"0\" dist=\"-3\" size=\"0\" type=\"1\"/></Entities>");
    EXPECT_TRUE(fx.capture.Contains("camera angle 0 refused"));
    EXPECT_FLOAT_EQ(scene->GetCameraParams().angle, 20.0f);
    EXPECT_FLOAT_EQ(scene->GetCameraParams().dist, 1000.0f);
    EXPECT_FLOAT_EQ(scene->GetCameraParams().size, 1.0f);
}

// The picture at (-500, 100) is 100 wide, so its right edge at -400 is off the screen: it is
// neither drawn nor listed, while the one at (100, 100) is drawn once.
TEST_F(Scene2DFixture, FrameDrawsPictures) {
    fx.host().renderer.Store()->DefineTexture("tree.png", host::TextureDesc{1, 0, 100, 50, 3, true});
    Load("<MapBlock MapSize=\"3000,2000\"/>");
    IPicture* on = scene->CreatePicture("tree.png");
    IPicture* off = scene->CreatePicture("tree.png");
    on->SetLocalPosition(100, 100);
    off->SetLocalPosition(-500, 100);
    scene->Render();
    EXPECT_EQ(static_cast<host::RecordingPrimitive*>(static_cast<Picture*>(PictureBase::FromInterface(on))->Primitive())
                  ->drawCount,
              1);
    EXPECT_EQ(static_cast<host::RecordingPrimitive*>(static_cast<Picture*>(PictureBase::FromInterface(off))->Primitive())
                  ->drawCount,
              0);
    EXPECT_EQ(scene->DrawList().size(), 1u);
}

// With no path grid loaded, the path, walk and line-cell queries give 0 or false.
TEST_F(Scene2DFixture, PathQueries) {
    Make();
    EXPECT_EQ(scene->FindPathFree(0, 0, 10, 10, nullptr), 0);
    EXPECT_FALSE(scene->IsWalkable(1, 1));
    const std::int32_t* result = nullptr;
    EXPECT_EQ(scene->GetLineCells(0, 0, 1, 1, reinterpret_cast<int*>(&result)), 0);
}

// The walking questions a host asks take map points in pixels; each cell is 16 pixels. The
// walk test refuses only cells of value 4, the free test takes only 0, the third refuses 2.
TEST_F(Scene2DFixture, WalkingQueriesTakeMapPoints) {
    // The grid is 4 cells by 2 at 16 pixels each, matching the 64 by 32 map; the rows are "0124"
    // and "4210".
    files->AddFile("walk.data", fixtures::PathData({"0124", "4210"}));
    Load("<MapBlock MapPath=\"walk\" MapSize=\"64,32\"/>");
    ASSERT_TRUE(scene->LoadAStar());
    IScene& face = *scene;
    struct Case {
        float x, y;
        bool walkable, free, not2;
    } cases[] = {
        {8.5f, 8.9f, true, true, true},       // cell (0, 0): 0
        {16.0f, 0.0f, true, false, true},     // (1, 0): 1
        {47.99f, 15.99f, true, false, false}, // (2, 0): 2
        {48.0f, 0.0f, false, false, true},    // (3, 0): 4
        {0.0f, 16.0f, false, false, true},    // (0, 1): 4
        {-1.0f, 5.0f, true, true, true},      // truncated toward zero: cell (0, 0)
        {-15.9f, 16.5f, false, false, true},  // cell (0, 1)
        {63.5f, 31.5f, true, true, true},     // (3, 1): 0
        {64.0f, 0.0f, false, false, false},   // beyond the grid
        {0.0f, 32.0f, false, false, false},
        {-16.0f, 0.0f, false, false, false},
    };
    // The three queries use the same point, so they always agree on which cell is read.
    for (const Case& c : cases) {
        EXPECT_EQ(face.IsWalkable(c.x, c.y), c.walkable) << c.x << "," << c.y;
        EXPECT_EQ(face.IsCellFree(c.x, c.y), c.free) << c.x << "," << c.y;
        EXPECT_EQ(face.IsCellNot2(c.x, c.y), c.not2) << c.x << "," << c.y;
    }
}

// The host owns every area map it asks for, loaded or not: a missing file logs its error and
// gives an empty map, a picture of another bit count a map of empty rows.
TEST_F(Scene2DFixture, CreateAreaDataGivesAMapTheHostOwns) {
    // The 3 by 1 picture holds palette indices 0, 1, 1; at 8 bits, the value at x = 1 is palette
    // entry 1, 0xFF00FF00.
    Load("<MapBlock MapSize=\"64,64\"/>");
    IScene& face = *scene;
    fixtures::Bitmap8 bmp;
    bmp.width = 3;
    bmp.height = 1;
    bmp.pixels = {0, 1, 1};
    bmp.palette = {0xFF000000u, 0xFF00FF00u};
    files->AddFile("a8.bmp", bmp.Build());
    // The same pixels built at 24 bits load, but every value reads as 0.
    bmp.bitCount = 24;
    files->AddFile("a24.bmp", bmp.Build());
    struct Case {
        const char* file;
        bool loaded;
        std::int32_t at1;
        bool logged;
    } cases[] = {{"a8.bmp", true, std::int32_t(0xFF00FF00u), false},
                 {"a24.bmp", true, 0, false},
                 {"none.bmp", false, 0, true}};
    for (const Case& c : cases) {
        fx.capture.Clear();
        IAreaData* area = face.CreateAreaData(c.file);
        ASSERT_NE(area, nullptr) << c.file;
        EXPECT_EQ(static_cast<AreaData*>(area)->IsLoaded(), c.loaded) << c.file;
        EXPECT_EQ(area->GetValue(1, 0), c.at1) << c.file;
        // Only the loaded 8-bit map gives palette entry 0 at (0, 0); the others give 0.
        EXPECT_EQ(area->GetValue(0, 0), c.loaded && c.at1 ? std::int32_t(0xFF000000u) : 0) << c.file;
        EXPECT_EQ(fx.capture.Contains("遮罩贴图： none.bmp 不存在!"), c.logged) << fx.capture.Joined();
        // The host owns each area map it asked for, so the test deletes it.
        delete area;
    }
}

TEST_F(Scene2DFixture, RegistryMakesTheKind) {
    // The registry factory makes World::CreateScene build a Scene2D for this scene kind; it
    // reports scene type 0.
    SceneRegistry::Instance().SetFactory(SceneRegistry::kScene2D, [] { return static_cast<SceneBase*>(new Scene2D()); });
    files->AddFile("r.scn2", SceneFile("<MapBlock MapSize=\"64,64\"/>"));
    IScene* s = World::Instance().CreateScene("r.scn2", 0, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSceneType(), 0);
    int w = 0;
    s->GetMapSize(&w, nullptr);
    EXPECT_EQ(w, 64);
}

// The host may destroy the map's main light as it destroys any light it is handed: the map lets
// go of it, and neither the host's next ask nor the ambient colour reaches the destroyed one.
TEST_F(Scene2DFixture, DestroyingTheMainLightLetsTheMapGoOfIt) {
    // The scene comes from World and is made active, so World's Update and Render frames below run
    // on it.
    SceneRegistry::Instance().SetFactory(SceneRegistry::kScene2D, [] { return static_cast<SceneBase*>(new Scene2D()); });
    files->AddFile("l.scn2", SceneFile("<MapBlock MapSize=\"64,64\"/>"));
    IScene* s = World::Instance().CreateScene("l.scn2", 0, 0, 0);
    ASSERT_NE(s, nullptr);
    World::Instance().SetActiveScene(s);
    Light* light = s->GetMainLight();
    ASSERT_NE(light, nullptr);
    // The main light is turned into the space-object interface the host destroys objects through.
    s->DestroyObject(SpaceObjectInterface(static_cast<SpaceObject*>(light)));
    EXPECT_EQ(s->GetMainLight(), nullptr);
    World::Instance().Update();
    World::Instance().Render();
    EXPECT_EQ(s->GetMainLight(), nullptr);
    const std::uint8_t colour[4] = {10, 20, 30, 255};
    // Setting the ambient colour after the light is gone must not reach the destroyed light.
    s->SetAmbientColor(colour);
    World::Instance().Update();
    World::Instance().Render();
    World::Instance().DestroyScene(s);
}

// The thread tests build their WorldFixture inside each test, with the argument 2, instead of
// using a fixture member.
struct Scene2DThread : testing::Test {};

TEST_F(Scene2DThread, AsyncLoadOnWorkers) {
    WorldFixture fx(2);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("w.scn2", SceneFile("<MapBlock MapSize=\"128,64\"/>"));
    auto ok = std::make_unique<Scene2D>();
    auto missing = std::make_unique<Scene2D>();
    // With the second argument 1, Create returns true at once even for a missing file; the outcome
    // shows only after the loader goes idle.
    ASSERT_TRUE(ok->Create("w.scn2", 1, 0, 0));
    ASSERT_TRUE(missing->Create("gone.scn2", 1, 0, 0));
    fx.host().loader->WaitIdle();
    EXPECT_EQ(ok->GetProgress(), 0u);
    int w = 0;
    ok->GetMapSize(&w, nullptr);
    EXPECT_EQ(w, 128);
    // A finished load reports progress 0; the missing file ends with 0xFFFFFFFF.
    EXPECT_EQ(missing->GetProgress(), 0xFFFFFFFFu);
}

// The host scrolls a map every frame while the loader thread reads it (ground, camera, light):
// the view lands where the host left it, as on a map loaded before the scrolling began.
TEST_F(Scene2DThread, ViewMovesWhileTheMapLoadsOnALoaderThread) {
    WorldFixture fx(2);
    fx.host().renderer.backBufferWidth = 800;
    fx.host().renderer.backBufferHeight = 600;
    SceneRegistry::Instance().SetFactory(SceneRegistry::kScene2D,
                                         [] { return static_cast<SceneBase*>(new Scene2D()); });
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("big.scn2", SceneFile("<MapBlock MapPath=\"map/big\" MapSize=\"3000,2000\"/>"
                                         "<Entities><Camera type=\"0\" dist=\"1200\"/></Entities>"));
    // twin is loaded at once with argument 0 and gives the view matrix that a scene loaded before
    // any scrolling shows.
    Scene2D twin;
    ASSERT_TRUE(twin.Create("big.scn2", 0, 0, 0));
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // The loader's Recycled count moves once the background load's work ends, which ends the
        // frame loop below.
        const int recycled = fx.host().loader->Recycled();
        IScene* scene = World::Instance().CreateScene("big.scn2", 1, 0, 0);
        ASSERT_NE(scene, nullptr);
        float view[2] = {0.0f, 0.0f};
        // Frames of the host: the active scene (none) drawn, the map's view moved.
        while (fx.host().loader->Recycled() == recycled) {
            // The view steps by 37 and 23 pixels each frame, wrapping within the 3000 by 2000 map.
            view[0] = float((int(view[0]) + 37) % 3000);
            view[1] = float((int(view[1]) + 23) % 2000);
            scene->UpdateView(view[0], view[1]);
            World::Instance().Update();
            World::Instance().Render();
        }
        fx.host().loader->WaitIdle();
        ASSERT_EQ(scene->GetProgress(), 0u);
        float at[2] = {};
        scene->GetViewPosition(&at[0], &at[1]);
        // The view read after the load must equal the last one set, exactly, and the matrix must
        // match twin's.
        EXPECT_EQ(at[0], view[0]);
        EXPECT_EQ(at[1], view[1]);
        twin.UpdateView(view[0], view[1]);
        const float origin[2] = {0.0f, 0.0f};
        float expected[2] = {}, shown[2] = {};
        twin.ApplyViewMatrix(origin, expected);
        scene->ApplyViewMatrix(origin, shown);
        EXPECT_EQ(shown[0], expected[0]);
        EXPECT_EQ(shown[1], expected[1]);
        World::Instance().DestroyScene(scene);
    }
}

// The host asks a map what it holds while the loader thread reads it (ground, path grid,
// camera, light, layers): each answer is the map before or after its load, never a half-made
// one, and the loaded map answers as a map loaded at once.
TEST_F(Scene2DThread, GettersWhileTheMapLoadsOnALoaderThread) {
    WorldFixture fx(2);
    SceneRegistry::Instance().SetFactory(SceneRegistry::kScene2D,
                                         [] { return static_cast<SceneBase*>(new Scene2D()); });
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("big.scn2", SceneFile("<MapBlock MapPath=\"map/big\" MapSize=\"3000,2000\"/>"
                                         "<Entities><Camera type=\"0\" dist=\"1200\"/></Entities>"));
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int recycled = fx.host().loader->Recycled();
        IScene* scene = World::Instance().CreateScene("big.scn2", 1, 0, 0);
        ASSERT_NE(scene, nullptr);
        // Asked once at least, then as long as the load runs.
        do {
            float view[2] = {};
            scene->GetViewPosition(&view[0], &view[1]);
            int size[2] = {};
            scene->GetMapSize(&size[0], &size[1]);
            // While the load runs, the size is either 0 by 0 or the full 3000 by 2000, never a
            // mix.
            EXPECT_TRUE((size[0] == 0 && size[1] == 0) || (size[0] == 3000 && size[1] == 2000));
            bool zoomed = false;
            float factor = 0.0f;
            scene->GetZoom(&zoomed, &factor);
            // The rest of the getters are called only to run them during the load; their answers
            // are not checked.
            if (IPicture* layer = scene->GetRootPicture()) layer->GetChildCount();
            scene->GetActiveCamera();
            scene->GetMainLight();
            scene->IsGroundReady();
            scene->IsWalkable(100.0f, 100.0f);
            scene->IsCellFree(3, 3);
            scene->IsGroundOpaqueAt(100.0f, 100.0f);
            scene->GetModelCount();
            scene->GetFxCount();
        } while (fx.host().loader->Recycled() == recycled);
        // After the loader goes idle, the map answers as one loaded at once: full size, a camera
        // and a root picture.
        fx.host().loader->WaitIdle();
        ASSERT_EQ(scene->GetProgress(), 0u);
        int size[2] = {};
        scene->GetMapSize(&size[0], &size[1]);
        EXPECT_EQ(size[0], 3000);
        EXPECT_EQ(size[1], 2000);
        EXPECT_NE(scene->GetActiveCamera(), nullptr);
        EXPECT_NE(scene->GetRootPicture(), nullptr);
        World::Instance().DestroyScene(scene);
    }
}

}  // namespace
}  // namespace quor::world
