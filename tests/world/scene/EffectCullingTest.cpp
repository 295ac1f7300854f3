// An effect is left out of a frame only when nothing it draws is in the camera's view, over
// many random placements of trails and particle emitters and of the camera, driven as a host
// drives them: effect files loaded by name into a 3D scene, whole frames of the world, and the
// recording renderer's draws. A wide shot that takes in the whole effect gives what it draws
// (the quads' centres in the world); a close shot aimed at one of those centres must draw it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingRenderer.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/RandomDraws.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IFxBase.h"
#include "world/core/IScene.h"
#include "world/core/ISpaceObject.h"
#include "world/core/math/Matrix.h"
#include "world/scene/World.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

constexpr float kFov = 60.0f, kAspect = 1.0f, kNear = 1.0f, kFar = 20000.0f;

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Len(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Unit(const Vec3& a) { return Mul(a, 1.0f / Len(a)); }

std::string Text(const Vec3& v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

// A row-vector point times a 4 x 4 matrix of 16 floats, translation in the last row.
Vec3 Place(const Vec3& p, const float* m) {
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

using Rng = quor::test::RandomDraws;

// The camera as the host placed it: its world matrix's axes and position, and the perspective it
// was given. A point is in view when it lies inside the pyramid by a margin.
struct Shot {
    Vec3 eye, right, up, forward;

    static Shot Of(world::Camera& camera) {
        const Matrix& m = camera.GetWorldMatrix();
        Shot s;
        s.right = Unit(m.Row(0));
        s.up = Unit(m.Row(1));
        s.forward = Unit(m.Row(2));
        s.eye = m.Row(3);
        return s;
    }
    bool Sees(const Vec3& p) const {
        const Vec3 d = Sub(p, eye);
        const float z = Dot(d, forward);
        const float reach = z * std::tan(kFov * 0.5f * 3.14159265f / 180.0f) * 0.95f;
        return z > kNear * 1.5f && z < kFar * 0.9f && std::fabs(Dot(d, right)) < reach * kAspect &&
               std::fabs(Dot(d, up)) < reach;
    }
};

void Aim(world::Camera& camera, const Vec3& eye, const Vec3& at) {
    const Vec3 forward = Unit(Sub(at, eye));
    // Forward and the up it leans to; straight up or down leans to z.
    const Vec3 up = std::fabs(forward.y) > 0.99f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    camera.SetPositionAndDirection(eye, forward, up);
}

// What one frame drew through a primitive: the world centres of its quads, found from the draws
// that came during the frame.
struct Drawn {
    int draws = 0;
    std::vector<Vec3> centres;
};

// Six vertices a segment (the first two and the fourth and third are the ends' pairs).
Drawn SegmentCentres(const host::RecordingPrimitive& primitive, std::size_t since) {
    Drawn out;
    for (std::size_t i = since; i < primitive.draws.size(); ++i) {
        const host::PrimitiveDraw& d = primitive.draws[i];
        ++out.draws;
        for (std::size_t v = 0; v + 6 <= d.vertices.size(); v += 6) {
            const auto at = [&](std::size_t k) {
                const host::PrimitiveVertex& x = d.vertices[v + k];
                return Vec3{x.x, x.y, x.z};
            };
            out.centres.push_back(Place(Mul(Add(at(0), at(1)), 0.5f), d.transform));
            out.centres.push_back(Place(Mul(Add(at(2), at(3)), 0.5f), d.transform));
        }
    }
    return out;
}

// Four vertices a particle, around its centre.
Drawn QuadCentres(const host::RecordingPrimitive& primitive, std::size_t since) {
    Drawn out;
    for (std::size_t i = since; i < primitive.draws.size(); ++i) {
        const host::PrimitiveDraw& d = primitive.draws[i];
        ++out.draws;
        for (std::size_t v = 0; v + 4 <= d.vertices.size(); v += 4) {
            Vec3 sum;
            for (std::size_t k = 0; k < 4; ++k) sum = Add(sum, {d.vertices[v + k].x, d.vertices[v + k].y, d.vertices[v + k].z});
            out.centres.push_back(Place(Mul(sum, 0.25f), d.transform));
        }
    }
    return out;
}

// A random turn, a position up to 3000 units out and, now and then, a uniform scale.
void PlaceRandomly(Rng& rng, world::ISpaceObject& object) {
    object.SetPosition({rng.Range(-3000, 3000), rng.Range(-300, 300), rng.Range(-3000, 3000)});
    Matrix turn;
    MatrixRotationAxis(turn, rng.Direction(), rng.Range(-3.14159f, 3.14159f));
    object.SetRotation(turn);
    if (rng.Pick(3) == 0) {
        const float s = rng.Range(0.5f, 2.0f);
        object.SetScale({s, s, s});
    }
}

struct Stage {
    explicit Stage(WorldFixture& fx) : fx(fx) {
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        test::AddHostObjectFiles(*files);
        test::UseModuleScenes();
        scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
        camera = scene->CreateCamera(true);
        camera->SetPerspective(kFov, kAspect, kNear, kFar);
        EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    }
    // One frame with the effect paused (it is judged against the camera as it now stands, and
    // nothing of it moves): where the draws it got begin.
    std::size_t Frame(const host::RecordingPrimitive& primitive) {
        const std::size_t before = primitive.draws.size();
        World::Instance().Update();
        World::Instance().Render();
        return before;
    }
    // Takes in a sphere from a random side.
    void WideShot(Rng& rng, const Vec3& centre, float radius) {
        const float distance = radius / std::sin(kFov * 0.5f * 3.14159265f / 180.0f) * 1.3f + 10.0f;
        Aim(*camera, Add(centre, Mul(rng.Direction(), distance)), centre);
        EXPECT_TRUE(Shot::Of(*camera).Sees(centre));
    }
    // Looks at a point from close by, a little off the line of sight; false when the point
    // is not in view after all.
    bool CloseShot(Rng& rng, const Vec3& target) {
        // As near as a few units and as far as a hundred, each as likely.
        const Vec3 eye = Add(target, Mul(rng.Direction(), std::exp(rng.Range(std::log(2.0f), std::log(100.0f)))));
        const float off = Len(Sub(target, eye)) * 0.3f;
        Aim(*camera, eye, Add(target, Mul(rng.Direction(), rng.Range(0.0f, off))));
        return Shot::Of(*camera).Sees(target);
    }

    // An effect file loaded by name into the scene, its root placed at random (PlaceRandomly).
    struct Loaded {
        world::IFxBase* effect = nullptr;
        host::RecordingPrimitive* primitive = nullptr;  // the renderer's primitive it draws with
        world::ISpaceObject* root = nullptr;
        Vec3 centre;  // the root's world position
        float scale = 1.0f;  // the root's world scale along x
    };
    // False (with a failure) when the effect does not load.
    bool Load(Rng& rng, const std::string& name, const test::EffectFileWriter& file, Loaded& out) {
        files->AddFile(name.c_str(), file.Bytes());
        out.effect = scene->CreateFx(name.c_str(), 0, false, nullptr, 1);
        out.primitive = fx.host().renderer.LastPrimitive();
        if (!out.effect || !out.primitive) {
            ADD_FAILURE() << name << " did not load: " << fx.capture.Joined();
            return false;
        }
        out.root = out.effect->GetSpaceObject(0);
        PlaceRandomly(rng, *out.root);
        out.root->GetWorldPosition(out.centre);
        Vec3 scale;
        out.root->GetWorldScale(scale);
        out.scale = scale.x;
        return true;
    }

    WorldFixture& fx;
    host::MemoryFileSystem* files = nullptr;
    world::IScene* scene = nullptr;
    world::Camera* camera = nullptr;
};

struct Tally {
    int shots = 0;
    int wideMissed = 0;
    int closeMissed = 0;
    std::vector<std::string> examples;
    void Note(const std::string& line) {
        if (examples.size() < 6) examples.push_back(line);
    }
    std::string Joined() const {
        std::string out;
        for (const std::string& line : examples) out += line + "\n";
        return out;
    }
};

// Three wide shots of the paused effect, each followed by a close shot at one of the centres the
// wide shot drew (`collect` reads them): the wide shot must draw something, and so must the close
// one. `what` names the case and `item` what was aimed at, in the notes of a miss.
void ShootAround(Stage& stage, Rng& rng, host::RecordingPrimitive& primitive, Tally& tally, const Vec3& centre,
                 float reach, Drawn (*collect)(const host::RecordingPrimitive&, std::size_t), const std::string& what,
                 const char* item) {
    for (int shot = 0; shot < 3; ++shot) {
        stage.WideShot(rng, centre, reach);
        const Drawn wide = collect(primitive, stage.Frame(primitive));
        ++tally.shots;
        if (wide.centres.empty()) {
            ++tally.wideMissed;
            tally.Note(what + " at " + Text(centre) + ": the wide shot drew nothing");
            continue;
        }
        const Vec3 target = wide.centres[std::size_t(rng.Pick(int(wide.centres.size())))];
        if (!stage.CloseShot(rng, target)) continue;
        ++tally.shots;
        const Drawn close = collect(primitive, stage.Frame(primitive));
        if (close.draws == 0) {
            ++tally.closeMissed;
            tally.Note(what + " at " + Text(centre) + ": " + item + " " + Text(target) + " in view, nothing drawn");
        }
    }
}

// A trail riding a circle track under its effect's root, its sections in the world or in the
// frame of an ancestor one or two levels up, width direction facing the camera or along an axis.
TEST(EffectCulling, ATrailIsDrawnWheneverASectionOfItIsInView) {
    WorldFixture fx;
    Stage stage(fx);
    Rng rng(20240611);
    Tally tally;
    for (int trial = 0; trial < 60; ++trial) {
        const int level = rng.Pick(3);
        const float radius = rng.Range(2.0f, 40.0f);
        const float width = rng.Range(0.2f, 3.0f);
        const Vec3 offset{rng.Range(-3, 3), rng.Range(-3, 3), rng.Range(-3, 3)};
        const Vec3 midOffset{rng.Range(-20, 20), rng.Range(-5, 5), rng.Range(-20, 20)};
        test::EffectFileWriter file("Root");
        file.Set("Name", "trailfx").Set("FxLifeSpan", 100.0).Set("DefActive", "1");
        test::EffectFileWriter& holder =
            level == 2 ? file.AddNode("Dummy")
                             .Set("Name", "mid")
                             .Set("FxLifeSpan", 100.0)
                             .Set("PosOffset", std::to_string(midOffset.x) + "," + std::to_string(midOffset.y) + "," +
                                                   std::to_string(midOffset.z))
                       : file;
        test::EffectFileWriter& trail = holder.AddNode("PolyTube");
        trail.Set("Name", "trail")
            .Set("FxLifeSpan", 100.0)
            .Set("Texture", "fx/p.dds")
            .Set("TrailWidth", width)
            .Set("TrailLength", 100000.0)
            .Set("SectionLifespan", 1.5)
            .Set("EarlierTime", 0.0)
            .Set("Allignment", rng.Pick(4))
            .Set("ParentLevel", level)
            .Set("PosOffset", std::to_string(offset.x) + "," + std::to_string(offset.y) + "," + std::to_string(offset.z))
            .Set("TrackType", 2);
        trail.Add("TrackCircle").Set("Radius", double(radius)).Set("TimeLen", double(rng.Range(1.0f, 4.0f)));
        Stage::Loaded fxl;
        ASSERT_TRUE(stage.Load(rng, "fx/trail" + std::to_string(trial) + ".emf", file, fxl));
        world::IFxBase* effect = fxl.effect;
        world::ISpaceObject* root = fxl.root;
        const Vec3 centre = fxl.centre;
        const float reach = (radius + Len(offset) + Len(midOffset) + width) * fxl.scale;
        // Now and then the camera looks the other way while the trail grows.
        for (int frame = 0; frame < 40; ++frame) {
            if (frame % 10 == 0) stage.WideShot(rng, centre, reach);
            World::Instance().Update();
            World::Instance().Render();
        }
        effect->SetPause(true);
        ShootAround(stage, rng, *fxl.primitive, tally, centre, reach, SegmentCentres, "level " + std::to_string(level),
                    "section");
        ASSERT_TRUE(stage.scene->ReleaseObject(root, true));
    }
    EXPECT_GT(tally.shots, 200);
    EXPECT_EQ(tally.wideMissed, 0) << tally.Joined();
    EXPECT_EQ(tally.closeMissed, 0) << tally.Joined();
}

// Particles in the emitter's frame, in the world's or in an ancestor's, from a turned and moved
// emitter; half the time the effect is then frozen (play speed 0) and its particles drift no more.
TEST(EffectCulling, ParticlesAreDrawnWheneverOneOfThemIsInView) {
    WorldFixture fx;
    Stage stage(fx);
    Rng rng(7051);
    Tally tally;
    for (int trial = 0; trial < 100; ++trial) {
        const int space = rng.Pick(3);  // world, emitter, the root's frame
        const float speed = rng.Range(1.0f, 30.0f);
        const Vec3 offset{rng.Range(-10, 10), rng.Range(-10, 10), rng.Range(-10, 10)};
        test::EffectFileWriter file("Root");
        file.Set("Name", "sparkfx").Set("FxLifeSpan", 100.0).Set("DefActive", "1");
        test::EffectFileWriter& holder = file.AddNode("Dummy").Set("Name", "arm").Set("FxLifeSpan", 100.0).Set(
            "PosOffset", std::to_string(offset.x) + "," + std::to_string(offset.y) + "," + std::to_string(offset.z));
        const Vec3 at{rng.Range(-100, 100), rng.Range(-100, 100), rng.Range(-100, 100)};
        const Vec3 plane = rng.Direction();
        holder.AddNode("ParticleSystem")
            .Set("Name", "sparks")
            .Set("PosOffset", std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z))
            .Set("EmissionType", rng.Pick(6))
            .Set("PlaneDir", std::to_string(plane.x) + "," + std::to_string(plane.y) + "," + std::to_string(plane.z))
            .Set("Gravity", double(rng.Range(-10.0f, 10.0f)))
            .Set("FxLifeSpan", 100.0)
            .Set("Texture", "fx/p.dds")
            .Set("ParticlesPerSecond", 30)
            .Set("EmitAtBegin", "1")
            .Set("MinSpriteLifespan", 1.5)
            .Set("MaxSpriteLifespan", 3.0)
            .Set("MinSpriteVelocity", double(speed * 0.5f))
            .Set("MaxSpriteVelocity", double(speed))
            .Set("MinRadius", 0.3)
            .Set("MaxRadius", 1.0)
            .Set("AlongMoveDir", "0")
            .Set("DirType", rng.Pick(4))
            .Set("TrackActionType", space == 0 ? 0 : space == 1 ? 1 : 3);
        Stage::Loaded fxl;
        ASSERT_TRUE(stage.Load(rng, "fx/sparks" + std::to_string(trial) + ".emf", file, fxl));
        world::IFxBase* effect = fxl.effect;
        world::ISpaceObject* root = fxl.root;
        // The arm turns too: the emitter's frame is not its ancestor's.
        Matrix turn;
        MatrixRotationAxis(turn, rng.Direction(), rng.Range(-3.14159f, 3.14159f));
        effect->GetChild(0)->GetSpaceObject(0)->SetRotation(turn);
        const Vec3 centre = fxl.centre;
        const float reach = (Len(offset) + Len(at) + speed * 3.0f + 60.0f) * 2.0f * fxl.scale;
        const bool frozen = rng.Pick(2) == 0;
        for (int frame = 0; frame < 60; ++frame) {
            if (frame % 15 == 0) stage.WideShot(rng, centre, reach);
            if (frozen && frame == 45) effect->SetPlaySpeed(0.0f);
            World::Instance().Update();
            World::Instance().Render();
        }
        effect->SetPause(true);
        ShootAround(stage, rng, *fxl.primitive, tally, centre, reach, QuadCentres,
                    "space " + std::to_string(space) + (frozen ? " frozen" : ""), "particle");
        ASSERT_TRUE(stage.scene->ReleaseObject(root, true));
    }
    EXPECT_GT(tally.shots, 200);
    EXPECT_EQ(tally.wideMissed, 0) << tally.Joined();
    EXPECT_EQ(tally.closeMissed, 0) << tally.Joined();
}

}  // namespace

namespace {

std::string Triple(const Vec3& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

// The largest stretch a matrix's upper 3 x 3 can give a vector is at most its Frobenius norm.
float StretchBound(const Matrix& m) {
    const Vec3 a = m.Row(0), b = m.Row(1), c = m.Row(2);
    return std::sqrt(Dot(a, a) + Dot(b, b) + Dot(c, c));
}

// A turn about a random axis and a scale of 0.3 to 4, one time in three different on each axis.
void TurnAndScale(Rng& rng, world::ISpaceObject& object) {
    Matrix turn;
    MatrixRotationAxis(turn, rng.Direction(), rng.Range(-3.14159f, 3.14159f));
    object.SetRotation(turn);
    const float s = std::exp(rng.Range(std::log(0.3f), std::log(4.0f)));
    object.SetScale(rng.Pick(3) == 0 ? Vec3{s, rng.Range(0.3f, 4.0f), rng.Range(0.3f, 4.0f)} : Vec3{s, s, s});
}

// What a trial of a kind drawn at a point it names counts beside the shots: shots whose camera
// looks away from what the effect draws, and how many of those drew it all the same.
struct Behind {
    int shots = 0;
    int drawn = 0;
};

// An environment flare draws at a point ten units out from the camera along its offset, so the
// place of its effect says nothing about whether it shows: with the effect anywhere in the world,
// a flare whose point is in view is drawn, and one whose point lies behind the camera is not.
void FlareTrial(Stage& stage, Rng& rng, int trial, Tally& tally, Behind& behind) {
    const Vec3 offset = Mul(rng.Direction(), rng.Range(0.5f, 20.0f));
    test::EffectFileWriter file("Root");
    file.Set("Name", "flarefx").Set("FxLifeSpan", 100.0).Set("DefActive", "1");
    file.AddNode("EnvFlareFx")
        .Set("Name", "sun")
        .Set("FxLifeSpan", 100.0)
        .Set("Texture", "fx/p.dds")
        .Set("Radius", double(rng.Range(2.0f, 30.0f)))
        .Set("PosOffset", Triple(offset));
    Stage::Loaded fxl;
    ASSERT_TRUE(stage.Load(rng, "fx/flare" + std::to_string(trial) + ".emf", file, fxl));
    for (int shot = 0; shot < 4; ++shot) {
        // Half the shots look along the offset, the others anywhere.
        const Vec3 eye{rng.Range(-500, 500), rng.Range(-50, 50), rng.Range(-500, 500)};
        const Vec3 along = Unit(offset);
        const Vec3 look = shot % 2 == 0 ? Unit(Add(along, Mul(rng.Direction(), 0.3f))) : rng.Direction();
        Aim(*stage.camera, eye, Add(eye, look));
        const Shot view = Shot::Of(*stage.camera);
        const Vec3 point = Add(view.eye, Mul(along, 10.0f));
        const bool drawn = stage.Frame(*fxl.primitive) < fxl.primitive->draws.size();
        ++tally.shots;
        if (view.Sees(point) && !drawn) {
            ++tally.closeMissed;
            tally.Note("effect at " + Text(fxl.centre) + ": flare point " + Text(point) + " in view, nothing drawn");
        }
        if (Dot(along, view.forward) < 0.0f) {
            ++behind.shots;
            if (drawn) ++behind.drawn;
        }
    }
    ASSERT_TRUE(stage.scene->ReleaseObject(fxl.root, true));
}

// A sprite at an offset under an arm the host turned and scaled, itself under a placed root,
// facing the camera or a fixed direction: the wide shot must draw it and so must a close shot at
// its quad's centre; the camera just past the quad and looking away from it must not.
void SpriteTrial(Stage& stage, Rng& rng, int trial, Tally& tally, Behind& behind) {
    const float radius = std::exp(rng.Range(std::log(0.3f), std::log(20.0f)));
    const Vec3 armOffset = Mul(rng.Direction(), rng.Range(0.0f, 20.0f));
    const Vec3 offset = Mul(rng.Direction(), rng.Range(0.0f, 40.0f));
    test::EffectFileWriter file("Root");
    file.Set("Name", "spritefx").Set("FxLifeSpan", 100.0).Set("DefActive", "1");
    test::EffectFileWriter& arm =
        file.AddNode("Dummy").Set("Name", "arm").Set("FxLifeSpan", 100.0).Set("PosOffset", Triple(armOffset));
    arm.AddNode("Sprite")
        .Set("Name", "quad")
        .Set("FxLifeSpan", 100.0)
        .Set("Texture", "fx/p.dds")
        .Set("Radius", double(radius))
        .Set("DirType", rng.Pick(4))
        .Set("Direction", Triple(rng.Direction()))
        .Set("PosOffset", Triple(offset));
    Stage::Loaded fxl;
    ASSERT_TRUE(stage.Load(rng, "fx/sprite" + std::to_string(trial) + ".emf", file, fxl));
    world::IFxBase* effect = fxl.effect;
    TurnAndScale(rng, *effect->GetChild(0)->GetSpaceObject(0));
    world::ISpaceObject* quad = effect->GetChild(0)->GetChild(0)->GetSpaceObject(0);
    // What can reach from the root: the arm's offset in the root's frame, the sprite's offset
    // and its quad in the arm's.
    const float armStretch = StretchBound(effect->GetChild(0)->GetSpaceObject(0)->GetWorldMatrix());
    const float reach = Len(armOffset) * fxl.scale + (Len(offset) + 2.0f * radius) * armStretch;
    for (int frame = 0; frame < 3; ++frame) {
        stage.WideShot(rng, fxl.centre, reach);
        World::Instance().Update();
        World::Instance().Render();
    }
    effect->SetPause(true);
    ShootAround(stage, rng, *fxl.primitive, tally, fxl.centre, reach, QuadCentres, "sprite", "quad centre");
    // The quad's centre is its offset placed by its node; past the quad's reach from there
    // and looking away, nothing of it is in view.
    const Vec3 centre = Place(offset, quad->GetWorldMatrix().m);
    const Vec3 away = rng.Direction();
    const Vec3 eye = Add(centre, Mul(away, 2.0f * radius * armStretch + kNear * 2.0f));
    Aim(*stage.camera, eye, Add(eye, away));
    ++behind.shots;
    if (stage.Frame(*fxl.primitive) < fxl.primitive->draws.size()) ++behind.drawn;
    ASSERT_TRUE(stage.scene->ReleaseObject(fxl.root, true));
}

// Kinds that draw at a point or quad the test can name from the effect's placement: each in a
// world of its own, its trials from its own seed.
struct AtAPoint {
    const char* kind;
    std::uint32_t seed;
    int trials;
    // Fewer shots than these, or shots looking away, would judge too little.
    int leastShots;
    int leastBehind;
    void (*trial)(Stage&, Rng&, int, Tally&, Behind&);
};

}  // namespace

TEST(EffectCulling, AFlareOrASpriteIsDrawnWheneverWhatItDrawsIsInView) {
    static constexpr AtAPoint kKinds[] = {
        {"flare", 5105, 80, 300, 30, FlareTrial},
        {"sprite", 1305, 100, 400, 99, SpriteTrial},
    };
    for (const AtAPoint& kind : kKinds) {
        SCOPED_TRACE(kind.kind);
        WorldFixture fx;
        Stage stage(fx);
        fx.host().renderer.Store()->DefineTexture("fx/p.dds");
        Rng rng(kind.seed);
        Tally tally;
        Behind behind;
        for (int trial = 0; trial < kind.trials; ++trial) {
            kind.trial(stage, rng, trial, tally, behind);
            if (testing::Test::HasFatalFailure()) return;
        }
        EXPECT_GT(tally.shots, kind.leastShots);
        EXPECT_GT(behind.shots, kind.leastBehind);
        EXPECT_EQ(tally.wideMissed, 0) << tally.Joined();
        EXPECT_EQ(tally.closeMissed, 0) << tally.Joined();
        EXPECT_EQ(behind.drawn, 0) << "of " << behind.shots;
    }
}

// A model at an offset under a turned and scaled arm, grown by its scale keys: each shot the
// host first moves the effect somewhere new and aims the camera at the model's centre there,
// which the frame after must draw (a renderer submit).
TEST(EffectCulling, AModelIsDrawnWheneverItIsInViewWhereverTheHostMovedIt) {
    WorldFixture fx;
    Stage stage(fx);
    host::RecordingRenderer& renderer = fx.host().renderer;
    Rng rng(5107);
    int shots = 0, missed = 0;
    std::vector<std::string> notes;
    const auto submitsInFrame = [&] {
        renderer.ClearCalls();
        World::Instance().Update();
        World::Instance().Render();
        int n = 0;
        for (const std::string& call : renderer.Calls()) n += call == "Submit";
        return n;
    };
    for (int trial = 0; trial < 40; ++trial) {
        // Either at an offset or grown by its keys (the offset is grown with it).
        const bool grown = rng.Pick(2) == 0;
        const Vec3 offset = grown ? Vec3{} : Mul(rng.Direction(), rng.Range(5.0f, 40.0f));
        const float factor = grown ? rng.Range(1.5f, 6.0f) : 1.0f;
        test::EffectFileWriter file("Root");
        file.Set("Name", "modelfx").Set("FxLifeSpan", 100.0).Set("DefActive", "1");
        test::EffectFileWriter& arm = file.AddNode("Dummy").Set("Name", "arm").Set("FxLifeSpan", 100.0);
        test::EffectFileWriter& model = arm.AddNode("Model")
                                            .Set("Name", "square")
                                            .Set("FxLifeSpan", 100.0)
                                            .Set("ModelName", "fx/q.mom")
                                            .Set("PosOffset", Triple(offset));
        model.AddFloatKeys("ScaleFrame", 0, {{0.0f, factor}, {1.0f, factor}});
        model.AddFloatKeys("AlphaFrame", 0, {{0.0f, 1.0f}, {1.0f, 1.0f}});
        const std::string name = "fx/model" + std::to_string(trial) + ".emf";
        stage.files->AddFile(name.c_str(), file.Bytes());
        world::IFxBase* effect = stage.scene->CreateFx(name.c_str(), 0, false, nullptr, 1);
        ASSERT_NE(effect, nullptr) << fx.capture.Joined();
        world::ISpaceObject* root = effect->GetSpaceObject(0);
        PlaceRandomly(rng, *root);
        TurnAndScale(rng, *effect->GetChild(0)->GetSpaceObject(0));
        world::ISpaceObject* node = effect->GetChild(0)->GetChild(0)->GetSpaceObject(0);
        Vec3 start;
        root->GetWorldPosition(start);
        for (int frame = 0; frame < 3; ++frame) {
            stage.WideShot(rng, start, 100.0f);
            World::Instance().Update();
            World::Instance().Render();
        }
        effect->SetPause(true);
        for (int shot = 0; shot < 4; ++shot) {
            PlaceRandomly(rng, *root);
            // The square spans a unit each way about its offset, placed by its node.
            const Vec3 centre = Place(offset, node->GetWorldMatrix().m);
            if (!stage.CloseShot(rng, centre)) continue;
            ++shots;
            if (submitsInFrame() == 0) {
                ++missed;
                if (notes.size() < 6)
                    notes.push_back("model at " + Text(centre) + (grown ? " grown" : " at an offset") + ": not drawn");
            }
        }
        ASSERT_TRUE(stage.scene->ReleaseObject(root, true));
    }
    std::string joined;
    for (const std::string& n : notes) joined += n + "\n";
    EXPECT_GT(shots, 100);
    EXPECT_EQ(missed, 0) << "of " << shots << "\n" << joined;
}
