// Whatever way a speaker or a reverb zone comes to make a host sound, a reverb or an area
// shape, what it makes is where the object is: the host is told the current place (and a
// reverb its radii) at once, and a new area shape encloses the object's zone, not the world's
// origin. Driven as a host does: a real scene, objects placed, whole frames, and only then
// the sound or shape made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"
#include "world/scene/SceneBase.h"
#include "world/scene/Speaker.h"

namespace {

using namespace quor;

// Area shape kinds as a host passes them.
constexpr std::uint32_t kSphere = 0, kCylinder = 1, kCuboid = 2, kNoShape = 0xFFFFFFFFu;

struct Stage {
    Stage() {
        test::UseHostObjects(fx);
        for (const char* name : {"place/a.wav", "place/b.wav"})
            static_cast<host::MemoryFileSystem*>(fx.host().files.get())
                ->AddFile(name, std::string_view("RIFF\0\0\0\0WAVE", 12));
        scene = test::NewSceneWithCamera();
        World::Instance().SetActiveScene(scene);
    }
    ~Stage() { World::Instance().DestroyScene(scene); }
    host::RecordingAudio& audio() { return fx.host().audio; }
    world::SceneBase& base() { return *static_cast<world::SceneBase*>(scene); }
    void Frame(const Vec3& listener) {
        audio().SetListener(listener.x, listener.y, listener.z);
        test::WorldFrames(1);
    }
    // A reverb zone as a scene file makes one: made by the scene's audio part, then attached.
    world::AreaReverb* NewZone(const char* name) {
        world::AreaReverb* zone = base().Audio().CreateAreaReverb(name);
        if (zone) base().AttachObject(zone->GetSpaceObject());
        return zone;
    }

    test::WorldFixture fx;
    world::IScene* scene = nullptr;
};

// Where the object goes: a uniform scale makes the unit area shapes a zone of that radius.
struct Place {
    Vec3 position;
    float scale = 1;
    float inner = 0, outer = 0;
    Vec3 inside;  // a listener point inside every kind of area shape so placed
};

void Put(world::ISpaceObject* object, const Place& p) {
    object->SetPosition(p.position);
    object->SetScale(Vec3{p.scale, p.scale, p.scale});
}

// What the host must have been told once the way has run.
enum class Told { kSoundPlace, kReverbPlace, kMusicZone, kReverbZone };

struct Made {
    world::ISpaceObject* object = nullptr;  // destroyed after the check
    std::string name;                       // the host object's path or name
};

// The last position (and, for a reverb, radii) the host was told for the named object.
bool LastPlace(host::RecordingAudio& audio, const std::string& name, float out[5]) {
    const std::string prefix = name + ": Set3DAttributes ";
    const auto calls = audio.NamedCalls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->compare(0, prefix.size(), prefix) != 0) continue;
        const char* rest = it->c_str() + prefix.size();
        out[3] = out[4] = 0;
        return std::sscanf(rest, "%f,%f,%f %f %f", &out[0], &out[1], &out[2], &out[3], &out[4]) >= 3;
    }
    return false;
}

world::ISpaceObject* Face(world::ISpeaker* speaker) { return SpaceObjectInterface(speaker->GetObject()); }
world::ISpaceObject* Face(world::AreaReverb* zone) { return SpaceObjectInterface(zone->GetSpaceObject()); }

TEST(SoundPlace, WhatIsMadeAfterPlacingIsWhereTheObjectIs) {
    Stage s;
    // Each way places its object, runs a frame (so the place is old news to the object), then
    // makes the sound, reverb or shape; the calls the check reads start there.
    const struct Way {
        const char* name;
        Told told;
        std::function<Made(Stage&, const Place&)> make;
    } ways[] = {
        {"Start", Told::kSoundPlace,
         [](Stage& s, const Place& p) {
             world::ISpeaker* speaker = s.scene->CreateSpeaker("place/a.wav", 0, 0);
             Put(Face(speaker), p);
             s.Frame(Vec3{0, 0, 0});
             s.audio().ClearCalls();
             speaker->Start();
             return Made{Face(speaker), "place/a.wav"};
         }},
        {"Start of an event", Told::kSoundPlace,
         [](Stage& s, const Place& p) {
             world::ISpeaker* speaker = s.scene->CreateSpeaker("place/tune", 0, 0);
             Put(Face(speaker), p);
             s.Frame(Vec3{0, 0, 0});
             s.audio().ClearCalls();
             speaker->Start();
             return Made{Face(speaker), "place/tune"};
         }},
        {"Start after the sound ended", Told::kSoundPlace,
         [](Stage& s, const Place& p) {
             world::ISpeaker* speaker = s.scene->CreateSpeaker("place/a.wav", 0, 0);
             Put(Face(speaker), p);
             s.Frame(Vec3{0, 0, 0});
             speaker->Start();
             s.audio().End("place/a.wav");
             s.Frame(Vec3{0, 0, 0});
             EXPECT_EQ(speaker->GetSound(), nullptr) << "the frame let the ended sound go";
             s.audio().ClearCalls();
             speaker->Start();
             return Made{Face(speaker), "place/a.wav"};
         }},
        {"CreateReverb", Told::kReverbPlace,
         [](Stage& s, const Place& p) {
             world::AreaReverb* zone = s.NewZone("first");
             world::IAreaReverb* face = zone;
             face->SetRadii(p.inner, p.outer);
             Put(Face(zone), p);
             s.Frame(Vec3{0, 0, 0});
             s.audio().ClearCalls();
             EXPECT_TRUE(face->CreateReverb("place/hall"));
             return Made{Face(zone), "place/hall"};
         }},
        {"SetAreaShape", Told::kMusicZone,
         [](Stage& s, const Place& p) {
             world::ISpeaker* speaker = s.scene->CreateSpeaker("place/b.wav", 0, 1);
             Put(Face(speaker), p);
             s.Frame(Vec3{0, 0, 0});
             speaker->SetAreaShape(kSphere);
             return Made{Face(speaker), "place/b.wav"};
         }},
        {"LoadSound without a shape", Told::kMusicZone,
         [](Stage& s, const Place& p) {
             world::ISpeaker* speaker = s.scene->CreateSpeaker("place/a.wav", 0, 1);
             speaker->SetAreaShape(kNoShape);
             Put(Face(speaker), p);
             s.Frame(Vec3{0, 0, 0});
             EXPECT_TRUE(speaker->LoadSound("place/b.wav", 0, kCuboid));
             return Made{Face(speaker), "place/b.wav"};
         }},
        {"SetSoundType from 8 to 4", Told::kMusicZone,
         [](Stage& s, const Place& p) {
             world::ISpeaker* speaker = s.scene->CreateSpeaker("place/b.wav", 8, 1);
             speaker->SetAreaShape(kNoShape);
             Put(Face(speaker), p);
             s.Frame(Vec3{0, 0, 0});
             speaker->Start();  // a type changes only once the sound is made
             speaker->SetSoundType(4);
             EXPECT_NE(speaker->GetAreaShape(), nullptr);
             speaker->Stop();  // silent again: only the zone switch may start it
             return Made{Face(speaker), "place/b.wav"};
         }},
        {"zone SetAreaShape", Told::kReverbZone,
         [](Stage& s, const Place& p) {
             world::AreaReverb* zone = s.NewZone("place/room");
             world::IAreaReverb* face = zone;
             face->SetRadii(p.inner, p.outer);
             Put(Face(zone), p);
             s.Frame(Vec3{0, 0, 0});
             face->SetAreaShape(kCylinder);
             return Made{Face(zone), "place/room"};
         }},
    };

    std::mt19937 random(1606);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const Vec3 origin{0, 0, 0};
    for (const Way& way : ways) {
        for (int round = 0; round < 12; ++round) {
            // Ordinary places: a zone well away from the origin, so the origin lies outside it.
            Place p;
            const float side = round % 2 ? 1.0f : -1.0f;
            p.position = Vec3{side * (200 + 800 * unit(random)), -50 + 100 * unit(random), 200 + 800 * unit(random)};
            p.scale = 10 + 50 * unit(random);
            p.outer = 5 + 45 * unit(random);
            p.inner = p.outer * unit(random);
            p.inside = Vec3{p.position.x + p.scale * (0.8f * unit(random) - 0.4f), p.position.y,
                            p.position.z + p.scale * (0.8f * unit(random) - 0.4f)};
            SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));

            const Made made = way.make(s, p);
            ASSERT_NE(made.object, nullptr);
            // The first round that goes wrong tells the way; the next way still runs.
            std::string wrong;
            float told[5] = {};
            switch (way.told) {
                case Told::kSoundPlace:
                case Told::kReverbPlace: {
                    if (!LastPlace(s.audio(), made.name, told)) {
                        wrong = "the host was never told where it is";
                        break;
                    }
                    const bool at = std::fabs(told[0] - p.position.x) < 0.05f &&
                                    std::fabs(told[1] - p.position.y) < 0.05f &&
                                    std::fabs(told[2] - p.position.z) < 0.05f;
                    const bool radii = way.told == Told::kSoundPlace ||
                                       (std::fabs(told[3] - p.inner) < 0.01f && std::fabs(told[4] - p.outer) < 0.01f);
                    if (!at || !radii)
                        wrong = "told " + std::to_string(told[0]) + "," + std::to_string(told[1]) + "," +
                                std::to_string(told[2]) + " " + std::to_string(told[3]) + " " + std::to_string(told[4]);
                    break;
                }
                case Told::kMusicZone:
                case Told::kReverbZone: {
                    auto heard = [&] {
                        return way.told == Told::kMusicZone ? s.audio().IsPlaying(made.name)
                                                            : s.audio().IsReverbActive(made.name);
                    };
                    s.Frame(origin);
                    if (heard()) wrong = "a listener at the origin, far outside the zone, is in it";
                    s.Frame(p.inside);
                    if (!heard())
                        wrong += (wrong.empty() ? "" : "; ") + std::string("a listener inside the zone is not");
                    break;
                }
            }
            s.scene->DestroyObject(made.object);
            s.Frame(origin);
            EXPECT_EQ(wrong, "");
            if (!wrong.empty()) break;
        }
    }
}

// An effect's sound node sounds where its speaker is: the node's place (its root where the host
// put it, a grouping node's offset) plus its own "PosOffset", taken in the node's frame as every
// other node kind takes it. Random roots (turned, scaled, moved) and offsets; the oracle is the
// root's world matrix applied to the summed offsets.
TEST(SoundPlace, AnEffectsSoundIsAtItsNodePlusItsOffset) {
    Stage s;
    auto* files = static_cast<host::MemoryFileSystem*>(s.fx.host().files.get());
    std::mt19937 random(2912);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto range = [&](float a, float b) { return a + (b - a) * unit(random); };
    const auto text = [](const Vec3& v) {
        return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
    };
    int wrong = 0, checks = 0;
    std::string first;
    for (int round = 0; round < 40; ++round) {
        const bool event = round % 2 == 1;
        const bool grouped = round % 4 >= 2;
        const Vec3 own{range(-20, 20), range(-20, 20), range(-20, 20)};
        const Vec3 group = grouped ? Vec3{range(-20, 20), range(-20, 20), range(-20, 20)} : Vec3{0, 0, 0};
        test::EffectFileWriter file("Root");
        file.Set("Name", "noise").Set("FxLifeSpan", 100.0).Set("DefActive", "1");
        test::EffectFileWriter& holder =
            grouped ? file.AddNode("Dummy").Set("Name", "arm").Set("FxLifeSpan", 100.0).Set("PosOffset", text(group))
                    : file;
        const std::string sound = event ? "place/boom" + std::to_string(round) : "place/a.wav";
        holder.AddNode(event ? "FxSoundEventDrive" : "FxSound")
            .Set("Name", "speaker")
            .Set("FxLifeSpan", 100.0)
            .Set("FileName", "place/a.wav")
            .Set("EventName", sound)
            .Set("PosOffset", text(own));
        const std::string name = "place/noise" + std::to_string(round) + ".emf";
        files->AddFile(name.c_str(), file.Bytes());
        world::IFxBase* effect = s.scene->CreateFx(name.c_str(), 0, false, nullptr, 1);
        ASSERT_NE(effect, nullptr) << s.fx.capture.Joined();
        world::ISpaceObject* root = SpaceObjectInterface(effect->GetSpaceObject(0));
        s.audio().ClearCalls();
        // Placed, heard for a few frames, then moved once more while it plays.
        for (int move = 0; move < 2; ++move) {
            root->SetPosition(Vec3{range(-500, 500), range(-50, 50), range(-500, 500)});
            Matrix turn;
            const Vec3 axis{range(-1, 1), range(-1, 1) + 2.0f, range(-1, 1)};
            MatrixRotationAxis(turn, axis, range(-3.14159f, 3.14159f));
            root->SetRotation(turn);
            const float scale = range(0.5f, 2.0f);
            root->SetScale(Vec3{scale, scale, scale});
            test::WorldFrames(3);
            const Matrix& m = root->GetWorldMatrix();
            const Vec3 p{own.x + group.x, own.y + group.y, own.z + group.z};
            const Vec3 expected{p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                                p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                                p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
            float told[5] = {};
            ++checks;
            const bool heard = LastPlace(s.audio(), sound, told);
            const bool at = heard && std::fabs(told[0] - expected.x) < 0.05f &&
                            std::fabs(told[1] - expected.y) < 0.05f && std::fabs(told[2] - expected.z) < 0.05f;
            if (!at) {
                ++wrong;
                if (first.empty())
                    first = std::string(event ? "event" : "sound") + (grouped ? " under a group" : "") + ", move " +
                            std::to_string(move) + ": expected " + text(expected) +
                            (heard ? ", told " + std::to_string(told[0]) + "," + std::to_string(told[1]) + "," +
                                         std::to_string(told[2])
                                   : ", never told");
            }
        }
        ASSERT_TRUE(s.scene->ReleaseObject(root, true));
        test::WorldFrames(1);
    }
    EXPECT_EQ(checks, 80);
    EXPECT_EQ(wrong, 0) << first;
    EXPECT_EQ(s.audio().LiveAudioObjects(), 0);
}

// Radii that are no number would reach the host as they are: they are refused with a warning
// and the zone keeps the radii it had.
TEST(SoundPlace, NonFiniteRadiiAreRefused) {
    Stage s;
    world::AreaReverb* zone = s.NewZone("place/hall");
    ASSERT_NE(zone, nullptr);
    world::IAreaReverb* face = zone;
    face->SetRadii(2, 6);
    Face(zone)->SetPosition(Vec3{10, 0, 0});
    s.Frame(Vec3{0, 0, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float inner, outer;
    } cases[] = {{nan, 4}, {2, nan}, {nan, nan}, {inf, 4}, {-inf, 4}, {1, inf}, {1, -inf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inner) + ", " + std::to_string(c.outer));
        s.fx.capture.Clear();
        s.audio().ClearCalls();
        face->SetRadii(c.inner, c.outer);
        float inner = -1, outer = -1;
        face->GetRadii(&inner, &outer);
        EXPECT_EQ(inner, 2.0f);
        EXPECT_EQ(outer, 6.0f);
        EXPECT_TRUE(s.fx.capture.Contains("refused")) << s.fx.capture.Joined();
        s.Frame(Vec3{0, 0, 0});
        for (const std::string& call : s.audio().NamedCalls()) {
            EXPECT_EQ(call.find("nan"), std::string::npos) << call;
            EXPECT_EQ(call.find("inf"), std::string::npos) << call;
        }
    }
    // Finite radii still take effect and reach the host on the next frame.
    face->SetRadii(5, 2);
    s.Frame(Vec3{0, 0, 0});
    EXPECT_EQ(s.audio().CountCalls("Set3DAttributes 10,0,0 2 2"), 1);
}

}  // namespace
