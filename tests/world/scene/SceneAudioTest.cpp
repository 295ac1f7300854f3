/*
 * These tests check a scene's audio: zone music and reverb switching as a listener moves, pausing,
 * tearing down, loading from XML and from a binary section, and making speakers from another
 * thread. AudioScene registers a few 12-byte wave files, makes a scene and hands it to a
 * SceneAudio; its Frame places the host listener, updates every zone speaker and reverb zone, and
 * only then runs the audio switch. SectionWriter and Section build version-dependent binary
 * sections ending in a marker word, which lets each test check that the loader read exactly its
 * own bytes. A random walk checks that the reverb that is on always matches the listener's zone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/XmlNode.h"
#include "tests/support/TestWatchdog.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/BinaryReader.h"
#include "world/core/GeoObject.h"
#include "world/core/InterfaceTable.h"
#include "world/scene/SceneAudio.h"
#include "world/scene/Speaker.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::AreaReverb;
using world::SceneAudio;
using world::Speaker;

// The sound files are added before the scene is made, and audio gets the scene as its owner before
// any test uses it.
struct AudioScene {
    AudioScene() {
        for (const char* name : {"a.wav", "b.wav", "c.wav", "default.wav", "zone.wav"}) AddSound(name);
        scene = fx.NewScene();
        audio.SetOwner(scene);
    }
    void AddSound(const std::string& name) {
        static_cast<host::MemoryFileSystem*>(fx.host().files.get())
            ->AddFile(name, std::string_view("RIFF\0\0\0\0WAVE", 12));
    }
    host::RecordingAudio& host() { return fx.host().audio; }
    // A music zone: a unit sphere at x.
    Speaker* Zone(const char* path, float x) {
        auto* speaker = new Speaker;
        // kSphere makes the speaker a zone; the point speaker in a later test is loaded with
        // 0xFFFFFFFF instead.
        EXPECT_TRUE(speaker->LoadSound(path, 0, GeoObject::kSphere));
        speaker->SetWorldPosition(Vec3(x, 0, 0));
        audio.AddSpeaker(speaker, true);
        return speaker;
    }
    AreaReverb* Reverb(const char* name, float x) {
        // CreateAreaReverb can return null: the host refuses names marked with Refuse.
        AreaReverb* zone = audio.CreateAreaReverb(name);
        EXPECT_NE(zone, nullptr);
        zone->SetAreaShape(GeoObject::kSphere);
        zone->SetWorldPosition(Vec3(x, 0, 0));
        return zone;
    }
    // One frame with the listener at x: the objects follow their places, then the switch runs.
    void Frame(float x) {
        host().SetListener(x, 0, 0);
        for (Speaker* s : audio.AreaSpeakers()) s->Update();
        for (AreaReverb* z : audio.Reverbs()) z->Update();
        // The switch runs after both update loops, so it tests the listener against positions
        // updated in this frame.
        audio.Update();
    }
    // Members are built in declaration order, so the fixture exists before the scene and the
    // audio, and it is destroyed after them.
    WorldFixture fx;
    TestScene* scene = nullptr;
    SceneAudio audio;
};

TEST(SceneAudio, ZoneMusicOverlapAndHandOver) {
    AudioScene s;
    Speaker* a = s.Zone("a.wav", 0);
    Speaker* b = s.Zone("b.wav", 1.5f);
    // 0.75 is 0.75 from both centres, so it lies inside both unit spheres.
    s.Frame(0.75f);
    EXPECT_EQ(s.audio.GetCurrentMusic(), a) << "inside both: the first in list order";
    EXPECT_EQ(s.host().PlayingNames(), std::vector<std::string>{"a.wav"});
    // At 2.0 the listener is 2 from a and 0.5 from b, so only b holds it.
    s.Frame(2.0f);
    EXPECT_EQ(s.audio.GetCurrentMusic(), b);
    EXPECT_EQ(s.host().PlayingNames(), std::vector<std::string>{"b.wav"}) << "the first is stopped";
    b->SetVisible(false, false);
    s.Frame(2.0f);
    EXPECT_EQ(s.audio.GetCurrentMusic(), nullptr) << "a hidden zone is never entered; no default music";
    EXPECT_EQ(s.host().Playing(), 0);
}

TEST(SceneAudio, SamePathHandsOverWithoutRestart) {
    AudioScene s;
    Speaker* first = s.Zone("zone.wav", 0);
    s.Zone("zone.wav", 1.5f);
    // -0.5 lies inside only the first zone; 2.0 lies inside only the second, which shares the
    // first's path.
    s.Frame(-0.5f);
    ASSERT_EQ(s.audio.GetCurrentMusic(), first);
    s.host().ClearCalls();
    s.Frame(2.0f);
    EXPECT_EQ(s.host().CountCalls("Play"), 0);
    EXPECT_EQ(s.host().CountCalls("Stop"), 0);
    EXPECT_TRUE(s.host().IsPlaying("zone.wav"));
}

TEST(SceneAudio, LeavingZonesReturnsToDefaultMusic) {
    AudioScene s;
    s.Zone("a.wav", 0);
    ASSERT_TRUE(s.audio.SetDefaultMusic("default.wav"));
    EXPECT_TRUE(s.audio.SetDefaultMusic("default.wav")) << "the same path again";
    EXPECT_STREQ(s.audio.GetDefaultMusicPath(), "default.wav");
    // At 10 no zone holds the listener, so the default music plays.
    s.Frame(10);
    EXPECT_EQ(s.audio.GetCurrentMusic(), s.audio.GetDefaultMusic());
    EXPECT_EQ(s.host().PlayingNames(), std::vector<std::string>{"default.wav"});
    s.Frame(0);
    EXPECT_EQ(s.host().PlayingNames(), std::vector<std::string>{"a.wav"}) << "the default music stops for a zone";
    s.Frame(10);
    EXPECT_EQ(s.host().PlayingNames(), std::vector<std::string>{"default.wav"});
}

TEST(SceneAudio, RemovingSpeakersKeepsOneMusic) {
    AudioScene s;
    Speaker* a = s.Zone("a.wav", 0);
    // b at 5 is outside the listener's place at 0.
    Speaker* b = s.Zone("b.wav", 5);
    s.Frame(0);
    ASSERT_EQ(s.audio.GetCurrentMusic(), a);
    // Removing another zone keeps the current music known, so the next switch stops it.
    s.audio.DeleteSpeaker(b);
    EXPECT_EQ(s.audio.GetCurrentMusic(), a);
    Speaker* c = s.Zone("c.wav", 5);
    // c's zone now holds the listener, so a, still known as current, is stopped when c starts.
    s.Frame(5);
    EXPECT_EQ(s.host().PlayingNames(), std::vector<std::string>{"c.wav"}) << "never two musics at once";
    // Removing the current music stops it.
    s.audio.DeleteSpeaker(c);
    EXPECT_EQ(s.audio.GetCurrentMusic(), nullptr);
    EXPECT_EQ(s.host().Playing(), 0);
}

TEST(SceneAudio, ReverbChoice) {
    AudioScene s;
    AreaReverb* first = s.Reverb("first", 0);
    AreaReverb* second = s.Reverb("second", 1.5f);
    // 0.75 lies inside both reverb zones.
    s.Frame(0.75f);
    EXPECT_EQ(s.audio.GetCurrentReverb(), second) << "neither current: the later one";
    EXPECT_FALSE(s.host().IsReverbActive("first"));
    EXPECT_TRUE(s.host().IsReverbActive("second"));
    // At -0.5 only the first zone holds the listener.
    s.Frame(-0.5f);
    EXPECT_EQ(s.audio.GetCurrentReverb(), first);
    s.Frame(0.75f);
    EXPECT_EQ(s.audio.GetCurrentReverb(), first) << "the earlier one already current stays";
    EXPECT_TRUE(s.host().IsReverbActive("first"));
    EXPECT_FALSE(s.host().IsReverbActive("second"));
    s.Frame(10);
    EXPECT_EQ(s.audio.GetCurrentReverb(), nullptr);
    EXPECT_FALSE(s.host().IsReverbActive("first"));
    // Inside a music zone the reverb still follows the listener.
    s.Zone("a.wav", 0);
    s.Frame(0);
    EXPECT_EQ(s.audio.GetCurrentReverb(), first);
    EXPECT_TRUE(s.host().IsReverbActive("first"));
}

TEST(SceneAudio, DeletingAnotherZoneKeepsTheCurrentReverb) {
    AudioScene s;
    AreaReverb* first = s.Reverb("first", 0);
    AreaReverb* other = s.Reverb("other", 5);
    s.Frame(0);
    ASSERT_EQ(s.audio.GetCurrentReverb(), first);
    // Deleting a zone that is not current leaves the host's reverb on.
    s.audio.DeleteReverb(other);
    EXPECT_EQ(s.audio.GetCurrentReverb(), first);
    s.Frame(10);
    EXPECT_FALSE(s.host().IsReverbActive("first")) << "switched off on leaving";
    s.Frame(0);
    // The listener is back inside first, so it is current again when it is deleted.
    s.audio.DeleteReverb(first);
    EXPECT_EQ(s.audio.GetCurrentReverb(), nullptr);
    EXPECT_EQ(s.host().LiveReverbs(), 0);
}

// A listener walking among music zones and reverb zones: the reverb that is on is always one
// whose zone holds the listener (none outside every zone), whatever music plays, and a listener
// standing still switches nothing.
TEST(SceneAudio, TheReverbOnIsTheOneAroundTheListenerWhereverHeWalks) {
    for (int seed = 1; seed <= 40; ++seed) {
        AudioScene s;
        std::mt19937 random(static_cast<std::uint32_t>(seed));
        auto next = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); };
        std::vector<float> zoneAt;
        const char* names[] = {"r0", "r1", "r2", "r3"};
        // next() * 3.99 lies in [0, 3.99), so there are 1 to 4 reverb zones and 0 to 3 music
        // zones.
        const int reverbs = 1 + static_cast<int>(next() * 3.99f);
        for (int i = 0; i < reverbs; ++i) {
            zoneAt.push_back(next() * 8.0f);
            s.Reverb(names[i], zoneAt.back());
        }
        const char* music[] = {"a.wav", "b.wav", "c.wav"};
        const int zones = static_cast<int>(next() * 3.99f);
        for (int i = 0; i < zones; ++i) s.Zone(music[i % 3], next() * 8.0f);
        for (int step = 0; step < 30; ++step) {
            // Listener places lie in [-1, 9), which covers every zone centre in [0, 8) with some
            // room outside.
            const float x = next() * 10.0f - 1.0f;
            s.Frame(x);
            int on = 0;
            bool around = false;
            for (int i = 0; i < reverbs; ++i) {
                // The inside test uses distance under 1 along x, which matches the unit sphere
                // since y and z stay 0.
                const bool inside = std::abs(x - zoneAt[i]) < 1.0f;
                around = around || inside;
                if (s.host().IsReverbActive(names[i])) {
                    ++on;
                    EXPECT_TRUE(inside) << "seed " << seed << " step " << step << ": " << names[i] << " on at " << x;
                }
            }
            // Exactly one reverb is on whenever some zone holds the listener, and none when no
            // zone does.
            EXPECT_EQ(on, around ? 1 : 0) << "seed " << seed << " step " << step << " at " << x;
            s.host().ClearCalls();
            // The same place again, after the call log is cleared, must give no SetActive call.
            s.Frame(x);
            for (const std::string& call : s.host().NamedCalls())
                EXPECT_EQ(call.find("SetActive"), std::string::npos)
                    << "seed " << seed << " step " << step << " standing at " << x << ": " << call;
        }
    }
}

TEST(SceneAudio, ActivationReachesPointSpeakersMusicAndZones) {
    AudioScene s;
    auto* point = new Speaker;
    // Shape 0xFFFFFFFF makes a point speaker rather than a zone.
    ASSERT_TRUE(point->LoadSound("c.wav", 0, 0xFFFFFFFF));
    s.audio.AddSpeaker(point, true);
    s.audio.AddSpeaker(point, true);
    EXPECT_EQ(s.audio.PointSpeakers().size(), 1u) << "no duplicate in a managed list";
    s.Zone("a.wav", 0);
    s.Zone("b.wav", 5);
    // Only the point speaker is started here; the zone music starts with the frame at 0, which
    // lies inside a.
    s.audio.StartSpeakers();
    s.Frame(0);
    s.audio.SetActive(false);
    // b's zone at 5 plays nothing, so two pauses reach the host: the point speaker's and a's.
    EXPECT_EQ(s.host().CountCalls("SetPaused 1"), 2) << "the point speaker and the current music";
    s.audio.SetActive(true);
    EXPECT_EQ(s.host().CountCalls("SetPaused 0"), 2);
}

TEST(SceneAudio, ClearAndSceneDestructionLeaveNoHostObjects) {
    AudioScene s;
    world::IScene* scene = s.scene;
    world::ISpeaker* made = scene->CreateSpeaker("a.wav", 0, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetObject()->GetScene(), s.scene) << "attached to the scene";
    // An empty path makes no speaker.
    EXPECT_EQ(scene->CreateSpeaker("", 0, 1), nullptr);
    made->Start();
    scene->AddAudioProject("music.fev");
    scene->AddAudioProject("music.fev");
    EXPECT_EQ(s.host().CountCalls("LoadProject"), 1) << "one project per full path";
    world::ISpeaker* other = scene->CreateSpeaker("b.wav", 0, 0);
    other->Start();
    // other was started, yet destroying its object leaves only made's sound live.
    scene->DestroyObject(other->GetObject());
    EXPECT_EQ(s.host().LiveSounds(), 1);
    s.Zone("zone.wav", 0);
    s.Reverb("hall", 0);
    s.audio.SetDefaultMusic("default.wav");
    s.Frame(0);
    // The frame at 10 leaves every zone, so the default music is the one playing before the clear.
    s.Frame(10);
    EXPECT_GT(s.host().LiveAudioObjects(), 0);
    // The audio is cleared first, then the scene, and after that nothing is left live on the host.
    s.audio.Clear();
    scene->Clear();
    EXPECT_EQ(s.host().LiveAudioObjects(), 0);
    EXPECT_EQ(s.audio.GetCurrentMusic(), nullptr);
    // The scene's own section goes with the scene.
    scene->CreateSpeaker("c.wav", 0, 1)->Start();
    World::Instance().DestroyScene(scene);
    EXPECT_EQ(s.host().LiveAudioObjects(), 0);
    EXPECT_EQ(s.host().BadReleases(), 0);
}

// --- loaders ---------------------------------------------------------------------------------------

host::XmlNode* ParseXml(const std::string& text) {
    // The caller owns the returned document; XmlScene releases it.
    host::XmlNode* doc = host::XmlNode::NewDocument();
    EXPECT_TRUE(doc->Parse(text.data(), static_cast<std::uint32_t>(text.size())));
    return doc;
}

struct XmlScene {
    // Wrapping the audio text in a Scene element gives LoadXml the same parent it gets from a
    // scene file.
    explicit XmlScene(const std::string& audioText) : doc(ParseXml("<Scene>" + audioText + "</Scene>")) {
        root = doc->FirstChildElement("Scene");
    }
    ~XmlScene() {
        root->Release();
        doc->Release();
    }
    host::XmlNode* doc;
    common::IXmlNode* root;
};

// The speaker list holds one zone, an empty path, a missing path and a path without an extension;
// only the first and the last give speakers. The reverb's inner radius of 2 is larger than its
// outer radius of 1.
const char kFullAudio[] = R"(<Audio>
  <_3DSettings DopplerScale="1" DistanceFactor="2" RolloffScale="3"/>
  <FMODProjects><P FilePath="a.fev"/><P FilePath="b.fev"/></FMODProjects>
  <DefaultMusic Path="default.wav" EffectPath="fx/bed"/>
  <Speakers>
    <S Path="a.wav" SoundType="2" AreaShape="0" WorldMatrix="1,0,0,0,0,1,0,0,0,0,1,0,4,5,6,1"/>
    <S Path=""/>
    <S EffectPath="fx/lost"/>
    <S Path="music/theme" EffectPath="fx/birds"/>
  </Speakers>
  <AreaReverbs><R Name="hall" FMODProjectIndex="3" AreaShape="2" InnerRadius="2" OuterRadius="1"/></AreaReverbs>
</Audio>)";

TEST(SceneAudioLoad, XmlMainAndLayerFiles) {
    // Layer 0 is the main file; the nonzero layer is a layer file, which skips the 3D settings and
    // the default music.
    for (int layer : {0, 7}) {
        AudioScene s;
        XmlScene xml(kFullAudio);
        ASSERT_TRUE(s.audio.LoadXml(xml.root, layer)) << s.fx.capture.Joined();
        EXPECT_EQ(s.host().CountCalls("Set3DSettings 1 2 3"), layer == 0 ? 1 : 0);
        EXPECT_EQ(s.audio.GetDefaultMusic() != nullptr, layer == 0);
        if (layer == 0) { EXPECT_STREQ(s.audio.GetDefaultMusicEffectPath(), "fx/bed"); }
        EXPECT_EQ(s.audio.ProjectCount(), 2u);
        ASSERT_EQ(s.audio.AreaSpeakers().size(), 1u) << "empty and missing paths are skipped";
        ASSERT_EQ(s.audio.PointSpeakers().size(), 1u);
        Speaker* zone = s.audio.AreaSpeakers()[0];
        EXPECT_EQ(zone->GetSoundType(), 2u);
        EXPECT_EQ(zone->GetUserValue(), layer);
        EXPECT_EQ(zone->GetScene(), s.scene);
        // The world matrix's thirteenth value, 4, becomes the zone's x.
        EXPECT_EQ(zone->GetPosition()->x, 4.0f);
        EXPECT_STREQ(s.audio.PointSpeakers()[0]->GetEffectPath(), "fx/birds");
        ASSERT_EQ(s.audio.Reverbs().size(), 1u);
        AreaReverb* hall = s.audio.Reverbs()[0];
        // AreaShape 2 reads back as a cuboid.
        EXPECT_EQ(hall->GetAreaShape()->GetKind(), GeoObject::kCuboid);
        float inner = 0, outer = 0;
        hall->GetRadii(&inner, &outer);
        // The inner radius 2 reads back as 1, the outer radius.
        EXPECT_EQ(inner, 1.0f);
        EXPECT_EQ(hall->GetUserValue(), layer);
        EXPECT_EQ(s.audio.GetLayerValue(), layer);
        EXPECT_FALSE(s.fx.capture.Contains("Failed")) << s.fx.capture.Joined();
    }
}

TEST(SceneAudioLoad, XmlStops) {
    const struct {
        const char* what;
        std::string audio;
        bool withAudio;
        bool result;
        const char* message;
        std::size_t speakers, zones;
    } cases[] = {
        {"no Audio element", "<Other/>", true, true, nullptr, 0, 0},
        {"no audio module", kFullAudio, false, true, "Failed to load FMOD projects! Audio module not loaded!", 0, 0},
        {"failing speaker effect",
         R"(<Audio><Speakers><S Path="a.wav" EffectPath="fx/x.wav"/><S Path="b.wav"/></Speakers>
            <AreaReverbs><R Name="hall"/></AreaReverbs></Audio>)",
         true, false, "Failed to load speaker effect fx/x.wav!", 1, 0},
        {"failing zone",
         R"(<Audio><AreaReverbs><R Name="hall"/><R Name="refused"/><R Name="late"/></AreaReverbs></Audio>)", true,
         false, "Failed to create area-reverb refused!", 0, 1},
        {"failing default music effect", R"(<Audio><DefaultMusic Path="a.wav" EffectPath="x.wav"/>
            <Speakers><S Path="b.wav"/></Speakers></Audio>)",
         true, false, nullptr, 0, 0},
    };
    // Each row gives the XML, whether the audio module is present, the expected result and
    // message, and the point speaker and zone counts left over.
    for (const auto& c : cases) {
        AudioScene s;
        s.host().Refuse("refused");
        if (!c.withAudio) Interfaces().audio = nullptr;
        // The leading X element keeps Audio from being the root's first child, so the loader must
        // look it up by name.
        XmlScene xml("<X/>" + c.audio);
        EXPECT_EQ(s.audio.LoadXml(xml.root, 0), c.result) << c.what;
        if (c.message) { EXPECT_TRUE(s.fx.capture.Contains(c.message)) << c.what << ": " << s.fx.capture.Joined(); }
        EXPECT_EQ(s.audio.PointSpeakers().size(), c.speakers) << c.what;
        EXPECT_EQ(s.audio.Reverbs().size(), c.zones) << c.what;
        // After each case only reverb zones stay live on the host, one for each zone made.
        EXPECT_EQ(s.host().LiveAudioObjects(), static_cast<int>(c.zones)) << c.what;
    }
}

// Writes a sound section the way the scene files hold it.
class SectionWriter {
public:
    // Words are written low byte first.
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Floats are written as their raw 32-bit pattern.
    void F32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // Text is written as a length word followed by the characters, with no terminator.
    void Text(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void Matrix(float x) {
        // An identity 4×4 matrix whose thirteenth value is x, the same place where the XML matrix
        // puts its x of 4.
        for (int i = 0; i < 16; ++i) F32(i == 12 ? x : (i % 5 == 0 ? 1.0f : 0.0f));
    }
    std::vector<std::uint8_t> bytes;
};

struct SpeakerSpec {
    std::string path, effect;
    std::uint32_t shape;
};

// A section of the version with the given speakers and zones; projects and music as given.
std::vector<std::uint8_t> Section(std::uint32_t version, const std::vector<std::string>& projects,
                                  const std::string& music, const std::string& musicEffect,
                                  const std::vector<SpeakerSpec>& speakers, const std::vector<std::string>& zones) {
    SectionWriter w;
    // Sections older than 0x10013 hold no bytes at all, not even the end marker.
    if (version < 0x10013) return w.bytes;
    // Three floats for the 3D settings, which the tests expect to reach the host as "Set3DSettings
    // 0.5 2 3".
    w.F32(0.5f), w.F32(2), w.F32(3);
    // Versions 0x10014 and 0x10015 hold one project name, written empty when the list is empty.
    if (version == 0x10014 || version == 0x10015) w.Text(projects.empty() ? "" : projects[0]);
    if (version >= 0x10016) {
        w.U32(static_cast<std::uint32_t>(projects.size()));
        for (const std::string& p : projects) w.Text(p);
        w.Text(music);
        // The music effect text is only written when a music path is present.
        if (version >= 0x10017 && !music.empty()) w.Text(musicEffect);
    }
    w.U32(static_cast<std::uint32_t>(speakers.size()));
    float x = 1;
    for (const SpeakerSpec& s : speakers) {
        w.Text(s.path);
        if (version >= 0x10017) w.Text(s.effect);
        // Every speaker gets the word 3; the loaded sound type is not checked in these tests.
        w.U32(3);
        if (version >= 0x10016) {
            w.U32(s.shape);
            w.Matrix(x);
        } else {
            // Before 0x10016 a speaker has only a place and no shape, so every speaker loads as a
            // zone: 2 zones and 0 point speakers at 0x10013.
            w.F32(x), w.F32(0), w.F32(0);
        }
        // The three floats 7, 8 and 9 become the sound vector; the tests check index 2 against 9.
        w.F32(7), w.F32(8), w.F32(9);
        x += 1;
    }
    if (version >= 0x10024) {
        w.U32(static_cast<std::uint32_t>(zones.size()));
        for (const std::string& z : zones) {
            w.U32(0);
            w.Text(z);
            w.U32(0);
            w.F32(1), w.F32(4);
            w.Matrix(-3);
        }
    }
    w.U32(0xFEEDFACE);  // the next section of the file
    return w.bytes;
}

TEST(SceneAudioLoad, BinaryVersions) {
    const std::vector<SpeakerSpec> speakers = {{"a.wav", "fx/a", 0}, {"music/theme", "", 0xFFFFFFFF}};
    const struct {
        std::uint32_t version;
        std::size_t projects;
        bool music, effect;
        std::size_t area, point, zones;
        const char* effectPath;
    } cases[] = {
        {0x10012, 0, false, false, 0, 0, 0, ""},   {0x10013, 0, false, false, 2, 0, 0, ""},
        {0x10015, 1, false, false, 2, 0, 0, ""},   {0x10016, 2, true, false, 1, 1, 0, ""},
        {0x10017, 2, true, true, 1, 1, 0, "fx/a"}, {0x10024, 2, true, true, 1, 1, 1, "fx/a"},
    };
    for (const auto& c : cases) {
        AudioScene s;
        const auto bytes = Section(c.version, {"a.fev", "b.fev"}, "default.wav", "fx/bed", speakers, {"hall"});
        BinaryReader file(bytes.data(), bytes.size());
        ASSERT_TRUE(s.audio.LoadBinary(c.version, file)) << std::hex << c.version << s.fx.capture.Joined();
        // The end marker must be the next word, which shows the loader read exactly the section's
        // bytes.
        if (c.version >= 0x10013) { EXPECT_EQ(file.U32(), 0xFEEDFACEu) << std::hex << c.version << ": read in step"; }
        EXPECT_TRUE(file.AtEnd());
        EXPECT_EQ(s.audio.ProjectCount(), c.projects) << std::hex << c.version;
        EXPECT_EQ(s.audio.GetDefaultMusic() != nullptr, c.music) << std::hex << c.version;
        if (c.music) { EXPECT_STREQ(s.audio.GetDefaultMusicEffectPath(), c.effect ? "fx/bed" : ""); }
        EXPECT_EQ(s.audio.AreaSpeakers().size(), c.area) << std::hex << c.version;
        EXPECT_EQ(s.audio.PointSpeakers().size(), c.point) << std::hex << c.version;
        EXPECT_EQ(s.audio.Reverbs().size(), c.zones) << std::hex << c.version;
        EXPECT_EQ(s.host().CountCalls("Set3DSettings 0.5 2 3"), c.version >= 0x10013 ? 1 : 0);
        if (c.area) {
            Speaker* first = s.audio.AreaSpeakers()[0];
            EXPECT_EQ(first->GetPosition()->x, 1.0f) << std::hex << c.version;
            EXPECT_EQ(first->GetSoundVector()[2], 9.0f);
            EXPECT_STREQ(first->GetEffectPath(), c.effectPath);
            EXPECT_EQ(first->GetScene(), s.scene);
        }
    }
}

TEST(SceneAudioLoad, BinaryEmptyMusicHasNoEffectText) {
    AudioScene s;
    // The music effect text "never" is not written because the music path is empty, so a loader
    // that read it anyway would swallow the end marker.
    const auto bytes = Section(0x10017, {}, "", "never", {{"a.wav", "", 1}}, {});
    BinaryReader file(bytes.data(), bytes.size());
    ASSERT_TRUE(s.audio.LoadBinary(0x10017, file));
    EXPECT_EQ(file.U32(), 0xFEEDFACEu);
    EXPECT_EQ(s.audio.GetDefaultMusic(), nullptr);
    EXPECT_EQ(s.audio.AreaSpeakers().size(), 1u);
}

TEST(SceneAudioLoad, BinaryFailuresStayInStep) {
    const struct {
        const char* what;
        std::vector<SpeakerSpec> speakers;
        std::vector<std::string> zones;
        std::size_t made, zonesMade;
    } cases[] = {
        {"failing speaker", {{"a.wav", "", 0}, {"b.wav", "fx/no.wav", 0}, {"c.wav", "", 0}}, {"hall", "room"}, 2, 0},
        {"too long a path", {{std::string(260, 'p'), "", 0}}, {"hall"}, 0, 0},
        {"failing zone", {{"a.wav", "", 0}}, {"hall", "refused", "room"}, 1, 1},
    };
    for (const auto& c : cases) {
        AudioScene s;
        s.host().Refuse("refused");
        const auto bytes = Section(0x10024, {}, "", "", c.speakers, c.zones);
        BinaryReader file(bytes.data(), bytes.size());
        EXPECT_FALSE(s.audio.LoadBinary(0x10024, file)) << c.what;
        // Even after a failure the reader stands at the end marker.
        EXPECT_EQ(file.U32(), 0xFEEDFACEu) << c.what << ": the zone records are consumed";
        EXPECT_EQ(s.audio.AreaSpeakers().size(), c.made) << c.what;
        EXPECT_EQ(s.audio.Reverbs().size(), c.zonesMade) << c.what;
        EXPECT_EQ(static_cast<std::size_t>(s.host().CountCalls("Set3DSettings")), c.zonesMade) << c.what << ": settings only when all loaded";
    }
}

TEST(SceneAudioLoad, BinaryWithoutAudioWarns) {
    AudioScene s;
    Interfaces().audio = nullptr;
    const auto bytes = Section(0x10016, {"a.fev"}, "", "", {{"a.wav", "", 0}}, {});
    BinaryReader file(bytes.data(), bytes.size());
    EXPECT_FALSE(s.audio.LoadBinary(0x10016, file));
    EXPECT_TRUE(s.fx.capture.Contains("Failed to load audio resource: a.fev! Audio module not loaded."));
    EXPECT_TRUE(s.audio.PointSpeakers().empty() && s.audio.AreaSpeakers().empty());
}

TEST(SceneAudioLoad, BinaryBadInput) {
    AudioScene s;
    const auto bytes = Section(0x10024, {"a.fev"}, "default.wav", "fx/bed", {{"a.wav", "fx/a", 0}}, {"hall"});
    const std::size_t full = bytes.size() - 4;
    // Every cut shorter than the section without its end marker must fail and leave the section
    // empty.
    for (std::size_t n = 0; n < full; ++n) {
        BinaryReader file(bytes.data(), n);
        world::SoundSection section;
        EXPECT_FALSE(SceneAudio::ReadBinary(0x10024, file, section)) << n;
        EXPECT_TRUE(section.speakers.empty() && section.zones.empty() && section.projects.empty()) << n;
    }
    // Counts and lengths that overrun the bytes are refused before anything is made.
    for (std::size_t at : {std::size_t{12}, std::size_t{16}}) {
        auto bad = bytes;
        bad[at + 3] = 0x7F;
        BinaryReader file(bad.data(), bad.size());
        EXPECT_FALSE(s.audio.LoadBinary(0x10024, file)) << at;
    }
    EXPECT_TRUE(s.fx.capture.Contains("does not fit")) << s.fx.capture.Joined();
    EXPECT_EQ(s.audio.ProjectCount(), 0u);
    EXPECT_EQ(s.host().LiveAudioObjects(), 0);
}

// A host thread makes zone speakers and lets them go while the frames run: the frame's music
// switch walks the scene's speaker lists, which each new speaker joins.
TEST(SceneAudioThread, SpeakersMadeOnAnotherThreadWhileFramesRun) {
    // The time limit stops the test if the frame loop never ends.
    SetTestTimeLimit(60);
    AudioScene s;
    s.scene->CreateCamera(true);
    std::atomic<bool> done{false};
    std::thread maker([&] {
        for (int i = 0; i < 300; ++i) {
            world::ISpeaker* speaker = s.scene->CreateSpeaker(i % 2 ? "a.wav" : "b.wav", 10, 1);
            if (!speaker) {
                ADD_FAILURE() << i;
                break;
            }
            // One speaker in every three is released: 100 of the 300, which leaves 200.
            if (i % 3 == 2) {
                EXPECT_TRUE(s.scene->ReleaseObject(speaker->GetObject(), true));
            }
        }
        done = true;
    });
    // The main thread keeps running frames until the maker thread finishes, so both threads work
    // on the speaker lists at the same time.
    while (!done) {
        s.scene->Update();
        s.scene->Render();
    }
    maker.join();
    EXPECT_EQ(s.scene->Audio().AreaSpeakers().size(), 200u);
}

}  // namespace
