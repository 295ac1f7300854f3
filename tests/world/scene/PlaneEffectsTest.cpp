/*
 * Tests three plane effects (the fog and fire sheets and the bolt) against a recording renderer
 * and a manual clock. Each test first builds an Env, which registers the effects' techniques and
 * textures with the recording store, starts the world and fixes the clock. The tests then
 * construct effects and read back what the renderer recorded: material parameters by name and in
 * the order they were set, texture bindings, primitive calls, draw rectangles and vertices. The
 * last test loads all three effects from a scene file in an in-memory file system and checks where
 * they land for a given view.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingResources.h"
#include "platform/win32/Clock.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/fx/Picture.h"
#include "world/scene/Blaze.h"
#include "world/scene/Electricity.h"
#include "world/scene/PlaneFog.h"
#include "world/scene/Scene2D.h"

namespace quor::world {
namespace {

// Each technique string is registered in Env and compared against the technique name recorded on a
// sheet's material.
constexpr const char* kFogFx = "res/builtin/shader/PlaneFog.fx::PlaneFog";
constexpr const char* kBlazeFx = "res/builtin/shader/Blaze.fx::Blaze";
constexpr const char* kBoltFx = "res/builtin/shader/Electricity.fx::electricity";
constexpr const char* kDistortion = "builtin/textures/FireDistortion.tga";

using Floats = std::vector<float>;

// A world whose renderer knows the three effects (with their texture stages) and, unless
// told otherwise, the textures the sheets load; a manual clock; an 800 x 600 viewport.
struct Env {
    // Effects and textures are defined before World::Initialize, and the first test finds all
    // three shared effects live as soon as this constructor returns.
    explicit Env(bool textures = true) : fx(0, false) {
        host::RecordingStore* store = fx.host().renderer.Store().get();
        // The names listed are the texture stages; the fire effect has two, and the construction
        // test reads both back by name.
        store->DefineEffect(kFogFx, 1, false, {"NoiseTex"});
        store->DefineEffect(kBlazeFx, 1, false, {"NoiseTex", "Fire"});
        store->DefineEffect(kBoltFx, 1, false, {"NoiseTex"});
        if (textures) {
            // Both fog names are defined because the scene test's "data\\sfx\\fog.dds" is expected
            // to load as "sfx\\fog.dds". Env(false) skips this loop so that every load misses.
            for (const char* name : {"fog.dds", "sfx\\fog.dds", "fire.tga", kDistortion, Electricity::kNoiseVolume})
                store->DefineTexture(name);
        }
        // Visibility is judged against this 800 x 600 back buffer.
        fx.host().renderer.backBufferWidth = 800;
        fx.host().renderer.backBufferHeight = 600;
        quor::World::Instance().Initialize(60);
        // The clock starts at 1000 ms and moves only when a test advances or resets it.
        win32::TimeSource::SetManual(1000);
    }
    // Put the real clock back so a manual time does not leak into later tests.
    ~Env() { win32::TimeSource::UseReal(); }

    test::WorldFixture fx;
};

// These casts are valid only because the fixture's renderer hands out its recording types.
host::RecordingMaterial* Mat(render::IMaterial* m) { return static_cast<host::RecordingMaterial*>(m); }
host::RecordingPrimitive* Prim(render::IPrimitive* p) { return static_cast<host::RecordingPrimitive*>(p); }

Floats Param(render::IMaterial* m, const char* name) {
    const auto& values = Mat(m)->params.values;
    auto it = values.find(name);
    // An unset parameter gives an empty vector, so the comparison fails with a readable difference
    // instead of dereferencing end().
    return it == values.end() ? Floats{} : it->second;
}

// The parameter names in the order they were set.
std::vector<std::string> ParamOrder(render::IMaterial* m) {
    std::vector<std::string> names;
    for (const std::string& call : Mat(m)->params.calls) {
        // A recorded call such as F(speed0,0.1) yields speed0: the text between '(' and the first
        // ',' or ')'.
        const std::size_t open = call.find('(');
        names.push_back(call.substr(open + 1, call.find_first_of(",)", open) - open - 1));
    }
    return names;
}

// Copies the four floats a sheet reports as left, top, right, bottom.
Floats Rect(float* r) { return Floats(r, r + 4); }

// --- start-up and construction ------------------------------------------------------------------

TEST(PlaneEffects, SharedEffectsLiveFromStartUpToShutdown) {
    Env env;
    ASSERT_NE(PlaneFog::SharedEffect(), nullptr);
    ASSERT_NE(Blaze::SharedEffect(), nullptr);
    ASSERT_NE(Electricity::SharedEffect(), nullptr);
    // A second start-up must reuse the existing effects, so the live count below equals that of a
    // single start-up.
    quor::World::Instance().Initialize(60);  // started again: still the one effect each
    EXPECT_EQ(env.fx.host().renderer.LiveEffects(), 3 + 8);
    // Shutdown must release the shared effects and every other renderer object, each exactly once.
    quor::World::Instance().Shutdown();
    EXPECT_EQ(PlaneFog::SharedEffect(), nullptr);
    EXPECT_EQ(Blaze::SharedEffect(), nullptr);
    EXPECT_EQ(Electricity::SharedEffect(), nullptr);
    EXPECT_EQ(env.fx.host().renderer.LiveObjects(), 0);
    EXPECT_EQ(env.fx.host().renderer.BadReleases(), 0);
}

TEST(PlaneEffects, ConstructionSetsEveryParameterOnce) {
    Env env;
    {
        PlaneFog fog("fog.dds");
        render::IMaterial* m = fog.Material();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Mat(m)->techniqueName, kFogFx);
        // Construction writes each parameter exactly once, in this order.
        EXPECT_EQ(ParamOrder(m), (std::vector<std::string>{"speed0", "AlphaControl", "color", "power"}));
        EXPECT_EQ(Param(m, "speed0"), (Floats{0.1f, 0.06f, 0, 0}));
        EXPECT_EQ(Param(m, "AlphaControl"), Floats{0.35f});
        EXPECT_EQ(Param(m, "color"), (Floats{1, 1, 1, 1}));
        EXPECT_EQ(Param(m, "power"), Floats{1});
        ASSERT_NE(m->GetTexture("NoiseTex"), nullptr);
        EXPECT_EQ(static_cast<host::RecordingTexture*>(m->GetTexture("NoiseTex"))->name, "fog.dds");
        host::RecordingPrimitive* p = Prim(fog.Primitive());
        EXPECT_EQ(p->kind, 7);
        EXPECT_EQ(p->vertexFormat, 0x144u);
        EXPECT_EQ(p->calls, (std::vector<std::string>{"SetVertexCount(1,-1,0,1)", "SetMaterial()"}));
        // The primitive draws with the sheet's own material.
        EXPECT_EQ(p->material, m);
        EXPECT_FALSE(fog.IsOnGround());
    }
    {
        // The first name binds to the "Fire" stage and the second to "NoiseTex", as the two checks
        // below confirm.
        Blaze blaze("fire.tga", kDistortion);
        render::IMaterial* m = blaze.Material();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ParamOrder(m), (std::vector<std::string>{"layer_speed", "time_0_X", "Color", "BumpScale", "Dizze",
                                                            "distortion_amount"}));
        EXPECT_EQ(Param(m, "layer_speed"), (Floats{0.68753f, 0.52f, 0.7534f, 0}));
        EXPECT_EQ(Param(m, "distortion_amount"), (Floats{0.123f, 0.091f, 0.0723f, 0}));
        // The fire colour starts at zero, and no setter or frame in these tests changes it.
        EXPECT_EQ(Param(m, "Color"), (Floats{0, 0, 0, 0}));
        EXPECT_EQ(static_cast<host::RecordingTexture*>(m->GetTexture("Fire"))->name, "fire.tga");
        EXPECT_EQ(static_cast<host::RecordingTexture*>(m->GetTexture("NoiseTex"))->name, kDistortion);
    }
    {
        Electricity bolt;
        render::IMaterial* m = bolt.Material();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ParamOrder(m), (std::vector<std::string>{"color", "glowStrength", "height", "glowFallOff", "speed",
                                                            "sampleDist", "ambientGlow", "ambientGlowHeightScale",
                                                            "vertNoise", "time_0_X"}));
        EXPECT_EQ(Param(m, "color"), (Floats{0.6873f, 0.4812f, 1, 1}));
        EXPECT_EQ(Param(m, "glowStrength"), Floats{144});
        // A new bolt is 200 wide; the bounds tests show half of that as the margin around its
        // endpoints.
        EXPECT_EQ(bolt.GetWidth(), 200.0f);
        EXPECT_EQ(static_cast<host::RecordingTexture*>(m->GetTexture("NoiseTex"))->name, Electricity::kNoiseVolume);
    }
    // Everything made is given back.
    EXPECT_EQ(env.fx.host().renderer.LivePrimitives(), 0);
    EXPECT_EQ(env.fx.host().renderer.Store()->LiveTextures(), 0);
    EXPECT_EQ(env.fx.host().renderer.Store()->LiveMaterials(), 0);
    EXPECT_EQ(env.fx.host().renderer.BadReleases(), 0);
}

TEST(PlaneEffects, MissingTexturesBecomeBlankOnes) {
    Env env(false);
    // Each case builds one effect with no textures defined. It lists the log lines expected and
    // how many 256 x 256 blank textures are created in their place.
    const struct {
        std::function<void()> make;
        std::vector<std::string> messages;
        int blanks;
    } cases[] = {
        {[] { PlaneFog fog("fog.dds"); }, {"程序雾贴图：fog.dds 丢失"}, 1},
        {[] { PlaneFog fog(nullptr); }, {"程序雾贴图： 丢失"}, 1},
        {[] { Blaze blaze("fire.tga", "noise.tga"); }, {"程序火干扰贴图：noise.tga 丢失", "程序火贴图：fire.tga 不存在"}, 2},
        {[] { Electricity bolt; }, {"平面特效电干扰贴图：builtin/textures/NoiseVolume1.dds, 丢失"}, 1},
    };
    for (const auto& c : cases) {
        // Both logs are cleared so that messages and texture creations are counted for this case
        // alone.
        env.fx.capture.Clear();
        env.fx.host().renderer.ClearCalls();
        // The effect is destroyed inside the lambda, so its blank textures have to be freed by the
        // time the final LiveTextures check runs.
        c.make();
        for (const std::string& m : c.messages) EXPECT_TRUE(env.fx.capture.Contains(m)) << m;
        int blanks = 0;
        // Adds one for each call recorded exactly as the blank texture's creation.
        for (const std::string& call : env.fx.host().renderer.Calls()) blanks += call == "CreateTexture(256,256,0,0,1,0)";
        EXPECT_EQ(blanks, c.blanks) << c.messages[0];
    }
    EXPECT_EQ(env.fx.host().renderer.Store()->LiveTextures(), 0);
}

// --- setters ------------------------------------------------------------------------------------

TEST(PlaneEffects, FogSettersSetTheirParameters) {
    Env env;
    const struct {
        const char* param;
        std::function<void(PlaneFog&)> set;
        std::function<Floats(PlaneFog&)> get;
        Floats value;
    } cases[] = {
        {"speed0", [](PlaneFog& f) { f.SetSpeed(2, 3); }, [](PlaneFog& f) { return Floats{f.GetSpeedX(), f.GetSpeedY(), 0, 0}; },
         {2, 3, 0, 0}},
        {"speed0", [](PlaneFog& f) { f.SetSpeedX(5); }, [](PlaneFog& f) { return Floats{f.GetSpeedX(), f.GetSpeedY(), 0, 0}; },
         {5, 0.06f, 0, 0}},
        {"speed0", [](PlaneFog& f) { f.SetSpeedY(7); }, [](PlaneFog& f) { return Floats{f.GetSpeedX(), f.GetSpeedY(), 0, 0}; },
         {0.1f, 7, 0, 0}},
        {"AlphaControl", [](PlaneFog& f) { f.SetAlphaControl(0.5f); }, [](PlaneFog& f) { return Floats{f.GetAlphaControl()}; },
         {0.5f}},
        {"power", [](PlaneFog& f) { f.SetPower(2.5f); }, [](PlaneFog& f) { return Floats{f.GetPower()}; }, {2.5f}},
        {"color", [](PlaneFog& f) { f.SetColor(0.1f, 0.2f, 0.3f, 0.4f); },
         [](PlaneFog& f) {
             Floats c(4);
             f.GetColor(&c[0], &c[1], &c[2], &c[3]);
             return c;
         },
         {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    // A fresh fog for each case keeps untouched components at their construction values. For
    // example, SetSpeedX(5) leaves the Y speed at 0.06.
    for (const auto& c : cases) {
        PlaneFog fog("fog.dds");
        c.set(fog);
        // The setter must reach the material parameter, and the getter must report the same value.
        EXPECT_EQ(Param(fog.Material(), c.param), c.value) << c.param;
        EXPECT_EQ(c.get(fog), c.value) << c.param;
    }
}

TEST(PlaneEffects, BlazeSettersSetTheirParameters) {
    Env env;
    const struct {
        const char* param;
        std::function<void(Blaze&)> set;
        std::function<Floats(Blaze&)> get;
        Floats value;
    } cases[] = {
        {"layer_speed", [](Blaze& b) { b.SetLayerSpeed(1, 2, 3); },
         [](Blaze& b) {
             Floats v(4, 0.0f);
             b.GetLayerSpeed(v.data());
             return v;
         },
         {1, 2, 3, 0}},
        {"distortion_amount", [](Blaze& b) { b.SetDistortionAmount(4, 5, 6); },
         [](Blaze& b) {
             Floats v(4, 0.0f);
             b.GetDistortionAmount(v.data());
             return v;
         },
         {4, 5, 6, 0}},
        {"BumpScale", [](Blaze& b) { b.SetBumpScale(0.25f); }, [](Blaze& b) { return Floats{b.GetBumpScale()}; }, {0.25f}},
        {"Dizze", [](Blaze& b) { b.SetDizze(3); }, [](Blaze& b) { return Floats{b.GetDizze()}; }, {3}},
    };
    for (const auto& c : cases) {
        Blaze blaze("fire.tga", kDistortion);
        c.set(blaze);
        EXPECT_EQ(Param(blaze.Material(), c.param), c.value) << c.param;
        EXPECT_EQ(c.get(blaze), c.value) << c.param;
        // None of these setters may touch the colour.
        EXPECT_EQ(Param(blaze.Material(), "Color"), (Floats{0, 0, 0, 0}));
    }
}

TEST(PlaneEffects, BoltSettersSetTheirParameters) {
    Env env;
    using Set = void (Electricity::*)(float);
    using Get = float (Electricity::*)();
    // Member-function pointers let one table drive every single-float setter and getter pair of
    // the bolt.
    const struct {
        const char* param;
        Set set;
        Get get;
    } cases[] = {
        {"glowStrength", &Electricity::SetGlowStrength, &Electricity::GetGlowStrength},
        {"height", &Electricity::SetHeight, &Electricity::GetHeight},
        {"glowFallOff", &Electricity::SetGlowFallOff, &Electricity::GetGlowFallOff},
        {"speed", &Electricity::SetSpeed, &Electricity::GetSpeed},
        {"sampleDist", &Electricity::SetSampleDist, &Electricity::GetSampleDist},
        {"ambientGlow", &Electricity::SetAmbientGlow, &Electricity::GetAmbientGlow},
        {"ambientGlowHeightScale", &Electricity::SetAmbientGlowHeightScale, &Electricity::GetAmbientGlowHeightScale},
        {"vertNoise", &Electricity::SetVertNoise, &Electricity::GetVertNoise},
    };
    Electricity bolt;
    float value = 1.5f;
    // One bolt is reused with values 1.5, 2.5, 3.5 and so on, so each parameter holds a value
    // distinct from the others.
    for (const auto& c : cases) {
        (bolt.*c.set)(value);
        EXPECT_EQ(Param(bolt.Material(), c.param), Floats{value}) << c.param;
        EXPECT_EQ((bolt.*c.get)(), value) << c.param;
        value += 1.0f;
    }
    bolt.SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    Floats colour(4);
    bolt.GetColor(colour.data());
    EXPECT_EQ(colour, (Floats{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(Param(bolt.Material(), "color"), colour);
}

// --- rectangles ---------------------------------------------------------------------------------

template <class Sheet>
void CheckRectBookkeeping(Sheet& s) {
    float r[4];
    // The float rectangle is kept as given, but width, height and position are truncated to
    // integers. Here 20.2 - 10.7 = 9.5 becomes 9, and 5.9 becomes 5.
    s.SetRect(10.7f, 0.0f, 20.2f, 5.9f);
    EXPECT_EQ(s.GetWidth(), 9);
    EXPECT_EQ(s.GetHeight(), 5);
    EXPECT_EQ(s.GetX(), 10);
    s.GetRect(r);
    EXPECT_EQ(Rect(r), (Floats{10.7f, 0.0f, 20.2f, 5.9f}));
    // Setting or moving the position rebuilds the rectangle from integer position and size. X
    // becomes 2 - 3 = -1 and right becomes -1 + 9 = 8, so the fractions are lost.
    s.SetX(2);
    s.MoveX(-3);
    EXPECT_EQ(s.GetX(), -1);
    s.GetRect(r);
    EXPECT_EQ(Rect(r), (Floats{-1, 0, 8, 5}));
    // Y becomes 4 + 2 = 6, right becomes -1 + 30 = 29 and bottom becomes 6 - 2 = 4; a negative
    // height is accepted as is.
    s.SetY(4);
    s.MoveY(2);
    s.SetWidth(30);
    s.SetHeight(-2);
    s.GetRect(r);
    EXPECT_EQ(Rect(r), (Floats{-1, 6, 29, 4}));
    // Cut toward zero, for the size and the position alike.
    s.SetRect(-10.5f, -3.9f, -20.0f, 0.0f);
    // Width is -20 - (-10.5) = -9.5, truncated to -9; height is 0 - (-3.9) = 3.9, truncated to 3.
    EXPECT_EQ(s.GetWidth(), -9);
    EXPECT_EQ(s.GetHeight(), 3);
    EXPECT_EQ(s.GetX(), -10);
    EXPECT_EQ(s.GetY(), -3);
    // The test expects a size too large for an int to stay near the top of the range rather than
    // wrap.
    s.SetRect(0, 0, 1e30f, 0);  // out of the integer range: held at its edge
    EXPECT_GT(s.GetWidth(), 2000000000);
    // So is a position out of that range, set or moved there.
    s.SetRect(1e30f, -1e30f, 1e30f, 0);
    // Both directions are checked: X far above the int range and Y far below it.
    EXPECT_GT(s.GetX(), 2000000000);
    EXPECT_LT(s.GetY(), -2000000000);
    // Adding INT32_MIN to INT32_MIN must stay very negative instead of wrapping to a positive
    // value.
    s.SetY(INT32_MIN);
    s.MoveY(INT32_MIN);
    EXPECT_LT(s.GetY(), -2000000000);
}

TEST(PlaneEffects, SheetRectangles) {
    Env env;
    PlaneFog fog("fog.dds");
    // The same checks run on both sheet types, which share their rectangle handling.
    CheckRectBookkeeping(fog);
    Blaze blaze("fire.tga", kDistortion);
    CheckRectBookkeeping(blaze);
}

TEST(PlaneEffects, BoltBoundsFollowTheEndpoints) {
    Env env;
    Electricity bolt;
    float r[4];
    // The bounds are the endpoints' box widened by half the width on every side: 200 / 2 = 100
    // around (0,0)-(100,0).
    bolt.SetEndpoints(0, 0, 100, 0);
    bolt.GetRect(r);
    EXPECT_EQ(Rect(r), (Floats{-100, -100, 200, 100}));
    // Changing the width alone leaves the bounds unchanged; they are recomputed only when the
    // endpoints are set.
    bolt.SetWidth(50);
    bolt.GetRect(r);
    EXPECT_EQ(Rect(r), (Floats{-100, -100, 200, 100}));
    // With width 50 the margin is 25. Minimum x is 0 - 25 = -25, minimum y is -10 - 25 = -35,
    // maximum x is 100 + 25 = 125 and maximum y is 40 + 25 = 65.
    bolt.SetEndpoints(100, 40, 0, -10);
    bolt.GetRect(r);
    EXPECT_EQ(Rect(r), (Floats{-25, -35, 125, 65}));
    Floats ends(4);
    bolt.GetEndpoints(ends.data());
    EXPECT_EQ(ends, (Floats{100, 40, 0, -10}));
}

// --- drawing ------------------------------------------------------------------------------------

// Which sheets meet the 800 x 600 viewport: any overlap draws, touching edges do not.
TEST(PlaneEffects, SheetVisibility) {
    Env env;
    // Each case gives a rectangle, the view offset added to it, and whether the sheets should
    // draw.
    const struct {
        float rect[4];
        float offset[2];
        bool drawn;
    } cases[] = {
        {{10, 10, 50, 50}, {0, 0}, true},
        {{-2000, -100, 900, 700}, {0, 0}, true},  // larger than the screen, centre outside
        {{-100, 200, 900, 300}, {0, 0}, true},    // a band across it, no corner inside
        {{900, 0, 1000, 50}, {0, 0}, false},
        {{900, 0, 1000, 50}, {-200, 0}, true},    // shifted by the view offset
        {{0, 0, 100, 100}, {-100, 0}, false},     // right edge on the screen's left edge
        {{0, 0, 100, 100}, {0, 600}, false},
        {{100, 100, 10, 10}, {0, 0}, true},       // edges given the other way round
    };
    for (const auto& c : cases) {
        PlaneFog fog("fog.dds");
        Blaze blaze("fire.tga", kDistortion);
        fog.SetRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        blaze.SetRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        // The offset moves the sheet into screen space. For {0,0,100,100} at offset (-100,0) the
        // right edge lands on 0 and only touches the screen, so nothing is drawn.
        fog.Render(c.offset[0], c.offset[1]);
        blaze.Render(c.offset[0], c.offset[1]);
        // The expected draw rectangle is the sheet rectangle plus the offset, corner for corner,
        // even when the edges were given in reverse.
        const Floats shifted = {c.rect[0] + c.offset[0], c.rect[1] + c.offset[1], c.rect[2] + c.offset[0],
                                c.rect[3] + c.offset[1]};
        // The fog maps its texture over -1 to 1 on both axes, while the fire uses 0 to 1.
        for (auto [p, uv] : {std::pair{Prim(fog.Primitive()), Floats{-1, -1, 1, 1}},
                             std::pair{Prim(blaze.Primitive()), Floats{0, 0, 1, 1}}}) {
            EXPECT_EQ(p->drawCount, c.drawn ? 1 : 0) << c.rect[0] << "," << c.rect[1];
            if (!c.drawn) continue;
            EXPECT_EQ(Rect(p->drawExRect), shifted);
            EXPECT_EQ(Rect(p->drawExUV), uv);
            EXPECT_EQ(p->calls.back(), "Draw(-1,-1,0)");
        }
        // Fire time advances by one step only on a frame that actually draws.
        EXPECT_EQ(blaze.GetTime(), c.drawn ? Blaze::kFrameStep : 0.0f);
    }
}

TEST(PlaneEffects, FogTimeFollowsTheClockOfDrawnFrames) {
    Env env;
    // Fog time is measured from the clock reading taken at construction.
    PlaneFog fog("fog.dds");  // made at 1000 ms
    fog.SetRect(0, 0, 100, 100);
    win32::TimeSource::Advance(250);
    fog.Render(0, 0);
    // 250 ms have passed since construction, giving 0.25 seconds.
    EXPECT_FLOAT_EQ(fog.GetTime(), 0.25f);
    EXPECT_EQ(Param(fog.Material(), "time_0_X"), Floats{fog.GetTime()});
    // Hidden: its time stands still.
    win32::TimeSource::Advance(500);
    // An offset of -1000 pushes the sheet off screen, so neither the time nor the parameter is
    // updated.
    fog.Render(-1000, 0);
    EXPECT_FLOAT_EQ(fog.GetTime(), 0.25f);
    win32::TimeSource::Advance(100);
    fog.Render(0, 0);
    // Once drawn again the time catches up with everything since construction: (250 + 500 + 100) /
    // 1000 = 0.85, not 0.35.
    EXPECT_FLOAT_EQ(fog.GetTime(), 0.85f);
    // Across the wrap of the clock.
    win32::TimeSource::SetManual(0xFFFFFF00u);
    // Built 256 ms before the 32-bit clock wraps. The test expects the elapsed time to be 0x200 =
    // 512 ms, giving 0.512 across the wrap.
    PlaneFog wrapped("fog.dds");
    wrapped.SetRect(0, 0, 100, 100);
    win32::TimeSource::Advance(0x200);
    wrapped.Render(0, 0);
    EXPECT_FLOAT_EQ(wrapped.GetTime(), 0.512f);
}

TEST(PlaneEffects, FireAdvancesAFixedStepPerDrawnFrame) {
    Env env;
    Blaze blaze("fire.tga", kDistortion);
    blaze.SetRect(0, 0, 100, 100);
    // The expected value accumulates by the same repeated float addition, which lets EXPECT_EQ
    // compare exactly.
    float expected = 0.0f;
    for (int frame = 0; frame < 5; ++frame) {
        win32::TimeSource::Advance(frame * 40);  // the clock plays no part
        // Frame 2 is drawn 5000 pixels off screen, so it neither draws nor advances the time. That
        // leaves four draws.
        blaze.Render(frame == 2 ? 5000.0f : 0.0f, 0);
        if (frame != 2) expected += 0.017f;
        EXPECT_EQ(blaze.GetTime(), expected);
    }
    EXPECT_EQ(Prim(blaze.Primitive())->drawCount, 4);
    // The time parameter carries the accumulated step count, not the clock.
    EXPECT_EQ(Param(blaze.Material(), "time_0_X"), Floats{expected});
    EXPECT_EQ(Param(blaze.Material(), "Color"), (Floats{0, 0, 0, 0}));
}

// The band's corners: start and end moved by the view offset, then out and back along the side
// vector, which is scaled to the full width.
TEST(PlaneEffects, BoltCornersAlongTheSideVector) {
    Env env;
    const struct {
        float end[2];
        float n[2];
    } cases[] = {
        {{100, 0}, {0, 10}},     // side (-dy, dx)
        {{0, 100}, {-10, 0}},
        {{-30, 40}, {-8, -6}},
        {{-30, -40}, {8, -6}},
        {{30, -40}, {-8, -6}},   // heading up and right: (dy, -dx)
        {{30, 40}, {-8, 6}},
    };
    for (const auto& c : cases) {
        Electricity bolt;
        // Width 10 scales the side vector to length 10. For end (-30,40) the length is 50, so
        // (-dy,dx) = (-40,-30) becomes (-8,-6).
        bolt.SetWidth(10);
        bolt.SetEndpoints(0, 0, c.end[0], c.end[1]);
        // The offset (200,300) moves both endpoints into screen space before the corners are
        // built.
        bolt.Render(200, 300);
        host::RecordingPrimitive* p = Prim(bolt.Primitive());
        ASSERT_EQ(p->draws.size(), 1u) << c.end[0] << "," << c.end[1];
        const auto& v = p->draws[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        // The corners run start-minus-side, end-minus-side, end-plus-side, start-plus-side, with u
        // running from start to end and v across the band.
        const float sx = 200, sy = 300, ex = 200 + c.end[0], ey = 300 + c.end[1];
        const float expected[4][4] = {{sx - c.n[0], sy - c.n[1], -1, -1},
                                      {ex - c.n[0], ey - c.n[1], 1, -1},
                                      {ex + c.n[0], ey + c.n[1], 1, 1},
                                      {sx + c.n[0], sy + c.n[1], -1, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[std::size_t(i)].x, expected[i][0], 1e-4f) << i;
            EXPECT_NEAR(v[std::size_t(i)].y, expected[i][1], 1e-4f) << i;
            EXPECT_EQ(v[std::size_t(i)].z, 0.0f);
            EXPECT_EQ(v[std::size_t(i)].u, expected[i][2]);
            EXPECT_EQ(v[std::size_t(i)].v, expected[i][3]);
        }
        // A bolt that draws advances its time by one fixed step.
        EXPECT_EQ(bolt.GetTime(), Electricity::kFrameStep);
    }
}

TEST(PlaneEffects, BoltWithoutLengthOrOutOfViewDrawsNothing) {
    Env env;
    Electricity still;
    // Equal endpoints give a zero-length bolt, which has no side vector to build.
    still.SetEndpoints(50, 50, 50, 50);
    still.Render(0, 0);
    Electricity away;
    away.SetEndpoints(0, 0, 100, 0);
    // At offset 5000 the bolt's bounds lie off screen.
    away.Render(5000, 0);
    for (Electricity* bolt : {&still, &away}) {
        host::RecordingPrimitive* p = Prim(bolt->Primitive());
        EXPECT_EQ(p->drawCount, 0);
        // Neither case writes vertices, draws, or advances the time or the draw count.
        EXPECT_EQ(p->badWrites, 0);
        EXPECT_EQ(bolt->GetTime(), 0.0f);
        EXPECT_EQ(bolt->DrawCount(), 0);
    }
    // Given a length it draws again.
    still.SetEndpoints(50, 50, 60, 50);
    still.Render(0, 0);
    EXPECT_EQ(Prim(still.Primitive())->drawCount, 1);
}

TEST(PlaneEffects, QueryTextureFillsTheSheetTexture) {
    Env env;
    PlaneFog fog("fog.dds");
    Blaze blaze("fire.tga", kDistortion);
    const std::int32_t rect[4] = {1, 2, 3, 4};
    auto* noise = static_cast<host::RecordingTexture*>(fog.Material()->GetTexture("NoiseTex"));
    auto* fire = static_cast<host::RecordingTexture*>(blaze.Material()->GetTexture("Fire"));
    // True where the texture holds pixels to write.
    EXPECT_EQ(fog.QueryTexture(rect, 0x80FF0000u), noise->GetRenderSurface() != nullptr);
    // With no rectangle, the fill recorded on the fire texture covers 0,0 to 64,64.
    EXPECT_EQ(blaze.QueryTexture(nullptr, 0x12345678u), fire->GetRenderSurface() != nullptr);
    EXPECT_EQ(noise->fills, 1);
    EXPECT_EQ(std::vector<std::int32_t>(noise->fillRect, noise->fillRect + 4), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(noise->fillColour, 0x80FF0000u);
    EXPECT_EQ(fire->fills, 1);
    EXPECT_EQ(std::vector<std::int32_t>(fire->fillRect, fire->fillRect + 4), (std::vector<std::int32_t>{0, 0, 64, 64}));
}

// --- in the 2D scene ----------------------------------------------------------------------------

TEST(PlaneEffects, SceneSectionsMakeAndDrawTheEffects) {
    Env env;
    auto* files = static_cast<host::MemoryFileSystem*>(env.fx.host().files.get());
    // The map is 3000 x 2000. The second fog element has no attributes, and no element names the
    // fire's distortion texture.
    files->AddFile("m.scn2",
                   "<Scene2D><MapBlock MapSize=\"3000,2000\"/>"
                   "<PlaneFog num=\"2\"><PlaneFog_0 TextureName=\"data\\sfx\\fog.dds\" left=\"700\" top=\"800\" "
                   "right=\"800.9\" bottom=\"850\" SpeedX=\"0.5\" SpeedY=\"0.25\" AlphaControl=\"0.7\" Power=\"2\" "
                   "color=\"0.1,0.2,0.3,0.4\" onGround=\"true\"/><PlaneFog_1/></PlaneFog>"
                   "<Electricity num=\"1\"><Electricity_0 startx=\"650\" starty=\"750\" endx=\"750\" endy=\"750\" "
                   "Width=\"20\" Height=\"0.5\" GlowStrength=\"100\" GlowFallOff=\"0.1\" Speed=\"2\" SampleDist=\"0.01\" "
                   "AmbientGlow=\"0.3\" AmbientGlowHeightScale=\"1.5\" VertNoise=\"0.6\"/></Electricity>"
                   "<Blaze num=\"1\"><Blaze_0 TextureName=\"fire.tga\" left=\"650\" top=\"750\" right=\"700\" "
                   "bottom=\"790\" BumpScale=\"0.5\" Dizze=\"2\" LayerSpeedx=\"1\" LayerSpeedy=\"2\" LayerSpeedz=\"3\" "
                   "DistortionAmountx=\"0.1\" DistortionAmounty=\"0.2\" DistortionAmountz=\"0.3\" "
                   "onGround=\"true\"/></Blaze></Scene2D>");
    auto scene = std::make_unique<Scene2D>();
    // The scene is created first; each Load call then reads its own section from the loaded file.
    ASSERT_TRUE(scene->Create("m.scn2", 0, 0, 0)) << env.fx.capture.Joined();
    ASSERT_TRUE(scene->LoadPlaneFogs());
    ASSERT_TRUE(scene->LoadElectricities());
    ASSERT_TRUE(scene->LoadBlazes());
    ASSERT_EQ(scene->PlaneFogs().size(), 2u);
    ASSERT_EQ(scene->Electricities().size(), 1u);
    ASSERT_EQ(scene->Blazes().size(), 1u);

    PlaneFog* fog = scene->PlaneFogs()[0];
    float r[4];
    fog->GetRect(r);
    // The float edges are kept, and the width is truncated: 800.9 - 700 = 100.9 becomes 100.
    EXPECT_EQ(Rect(r), (Floats{700, 800, 800.9f, 850}));
    EXPECT_EQ(fog->GetWidth(), 100);
    EXPECT_EQ(Param(fog->Material(), "speed0"), (Floats{0.5f, 0.25f, 0, 0}));
    EXPECT_EQ(fog->GetAlphaControl(), 0.7f);
    EXPECT_EQ(fog->GetPower(), 2.0f);
    EXPECT_EQ(Param(fog->Material(), "color"), (Floats{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(fog->IsOnGround());
    // The "data\\" prefix of the attribute value is dropped before the texture is loaded.
    EXPECT_EQ(static_cast<host::RecordingTexture*>(fog->Material()->GetTexture("NoiseTex"))->name, "sfx\\fog.dds");
    // A child without attributes: zeros, a white colour, not on the ground.
    PlaneFog* plain = scene->PlaneFogs()[1];
    // Attributes that are absent leave the speeds at zero and the colour white, instead of the
    // constructor's defaults.
    EXPECT_EQ(plain->GetSpeedX(), 0.0f);
    EXPECT_EQ(Param(plain->Material(), "color"), (Floats{1, 1, 1, 1}));
    EXPECT_FALSE(plain->IsOnGround());

    Electricity* bolt = scene->Electricities()[0];
    bolt->GetRect(r);
    // The margin is 100 around (650,750)-(750,750), half of the constructed width of 200. The
    // bounds are therefore set from the endpoints before Width="20" is applied.
    EXPECT_EQ(Rect(r), (Floats{550, 650, 850, 850}));  // the constructed width's margin
    EXPECT_EQ(bolt->GetWidth(), 20.0f);
    EXPECT_EQ(bolt->GetVertNoise(), 0.6f);
    EXPECT_EQ(bolt->GetAmbientGlowHeightScale(), 1.5f);
    EXPECT_FALSE(bolt->IsOnGround());

    Blaze* blaze = scene->Blazes()[0];
    Floats speed(3), amount(3);
    blaze->GetLayerSpeed(speed.data());
    blaze->GetDistortionAmount(amount.data());
    EXPECT_EQ(speed, (Floats{1, 2, 3}));
    EXPECT_EQ(amount, (Floats{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(blaze->GetDizze(), 2.0f);
    EXPECT_TRUE(blaze->IsOnGround());
    // With no attribute naming it, the fire gets the built-in distortion texture.
    EXPECT_EQ(static_cast<host::RecordingTexture*>(blaze->Material()->GetTexture("NoiseTex"))->name, kDistortion);

    // The view at (1000, 1000) puts map pixel (600, 700) at the screen's corner.
    scene->UpdateView(1000, 1000);
    // A view at (1000,1000) centres the 800 x 600 screen, so map (600,700) maps to screen (0,0)
    // and the fog at 700..800.9 x 800..850 draws at 100..200.9 x 100..150.
    scene->Render();
    // Each index counts one kind of effect; the attribute-less fog contributes nothing because its
    // rectangle is empty.
    EXPECT_EQ(scene->EffectsDrawn(0), 1);  // the plain fog has no area
    EXPECT_EQ(scene->EffectsDrawn(1), 1);
    EXPECT_EQ(scene->EffectsDrawn(2), 1);
    EXPECT_EQ(Rect(Prim(fog->Primitive())->drawExRect), (Floats{100, 100, 800.9f - 600.0f, 150}));
    EXPECT_EQ(Prim(plain->Primitive())->drawCount, 0);
    // The screen corner moves to map (2500,1600), beyond every effect, all of which end by 850.
    scene->UpdateView(2900, 1900);  // all of them out of view
    scene->Render();
    EXPECT_EQ(scene->EffectsDrawn(0) + scene->EffectsDrawn(1) + scene->EffectsDrawn(2), 0);

    // Destroying the scene must free every texture its effects loaded, with no extra releases.
    scene.reset();
    EXPECT_EQ(env.fx.host().renderer.Store()->LiveTextures(), 0);
    EXPECT_EQ(env.fx.host().renderer.BadReleases(), 0);
}

}  // namespace
}  // namespace quor::world
