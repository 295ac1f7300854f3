/*
 * Checks how a PrimObject builds the renderer primitive and its optional own material, and gives
 * both back. It also covers how its interface slots forward to that primitive, how drawing hands
 * the world matrix over, and how PrimObjectList creates, commits, moves and frees objects. Every
 * test runs against the recording renderer of a test::RendererScope: it reads back the last
 * created primitive, the call strings that primitive recorded, and the live and bad-release
 * counts. The fixture resets the ObjectIdMap singleton after each test; the failure test outside
 * the fixture resets it by hand.
 */
#include "world/core/PrimObject.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/world/LogCapture.h"
#include "tests/support/world/core/ObjectModelSupport.h"
#include "world/core/ObjectIdMap.h"

namespace quor::world {
namespace {

class PrimObjectTest : public ::testing::Test {
protected:
    // Reset the shared ObjectIdMap singleton after each test so the objects made here leave
    // nothing behind for the next test.
    void TearDown() override { ObjectIdMap::Instance().Reset(); }

    // Recording renderer the PrimObjects create their primitives and effects through; its counters
    // are read after scopes close to check that everything was given back.
    test::RendererScope host;
};

TEST_F(PrimObjectTest, ConstructionMakesThePrimitiveAndTheOwnMaterial) {
    {
        // With the third argument false no own material is made, so GetOwnMaterial stays null.
        PrimObject plain(7, 0x144, false);
        EXPECT_EQ(plain.GetObjectType(), 6);
        EXPECT_EQ(plain.GetOwnMaterial(), nullptr);
        // LastPrimitive is read right after construction, so it is the primitive this object just
        // made.
        auto* primitive = host.renderer.LastPrimitive();
        ASSERT_EQ(plain.GetPrimitive(), primitive);
        EXPECT_EQ(primitive->kind, 7);
        EXPECT_EQ(primitive->vertexFormat, 0x144u);
        // The object serves as its own space and visible object: both getters return its address
        // under the two interface casts.
        EXPECT_EQ(plain.GetSpaceObject(), static_cast<ISpaceObject*>(&plain));
        EXPECT_EQ(plain.GetVisibleObject(), static_cast<IVisibleObject*>(&plain));

        // With the flag set an own effect is created and bound to the new primitive, which gives
        // two live primitives but only one live effect.
        PrimObject withMaterial(4, 0x142, true);
        ASSERT_NE(withMaterial.GetOwnMaterial(), nullptr);
        EXPECT_EQ(host.renderer.LastPrimitive()->effect, withMaterial.GetOwnMaterial());
        EXPECT_EQ(host.renderer.LivePrimitives(), 2);
        EXPECT_EQ(host.renderer.LiveEffects(), 1);
    }
    // Leaving the scope destroys both objects: every primitive and effect is back, and BadReleases
    // stays 0.
    EXPECT_EQ(host.renderer.LivePrimitives(), 0);
    EXPECT_EQ(host.renderer.LiveEffects(), 0);
    EXPECT_EQ(host.renderer.BadReleases(), 0);
}

TEST_F(PrimObjectTest, SetMaterialAndReleaseEachGiveBackTheirObjectOnce) {
    // An effect the test owns; it outlives the object and is freed by hand at the end.
    auto* given = static_cast<render::IEffect*>(host.renderer.CreateEffect());
    {
        PrimObject o(7, 0x144, true);
        auto* primitive = host.renderer.LastPrimitive();
        // Setting an outside material frees the own one, so LiveEffects drops from 2 to 1; setting
        // the same pointer again must neither free it nor change the binding.
        o.SetMaterial(given);
        o.SetMaterial(given);
        EXPECT_EQ(primitive->effect, given);
        EXPECT_EQ(host.renderer.LiveEffects(), 1);  // only the given one is left

        // Two Release calls still release the primitive only once (releaseCount 1), and the
        // primitive stays live until the object's destructor.
        o.Release();
        o.Release();
        EXPECT_EQ(primitive->releaseCount, 1);
        EXPECT_EQ(host.renderer.LivePrimitives(), 1);  // the object still holds it
    }
    EXPECT_EQ(host.renderer.LivePrimitives(), 0);
    EXPECT_EQ(host.renderer.BadReleases(), 0);
    // The object never owned given, so the test returns it itself.
    host.renderer.ReleaseEffect(given);
    EXPECT_EQ(host.renderer.LiveEffects(), 0);
}

TEST_F(PrimObjectTest, EachForwarderReachesItsPrimitiveSlot) {
    PrimObject o(7, 0x144, false);
    IPrimObject& face = o;
    auto* primitive = host.renderer.LastPrimitive();
    const float rect[4] = {0, 0, 1, 1};

    // Each case pairs a slot number (used only for the trace) with a call through the IPrimObject
    // face and the single call string the primitive should record; expected is null for the
    // generated pass-through cases.
    struct Case {
        int slot;  // the prim object's slot
        std::function<void()> call;
        const char* expected;  // what the primitive records
    };
    std::vector<Case> cases = {
        {4, [&] { face.SetVertexUV(3, rect, 0.5f, 0.5f, 0xFF00FF00u); }, "SetVertexUV(3,4278255360)"},
        {6, [&] { face.SetVertexCount(1, -1, 0, 1); }, "SetVertexCount(1,-1,0,1)"},
        {7, [&] { face.SetTexture(2, nullptr); }, "SetTexture(2)"},
        {8, [&] { face.Submit(); }, "Submit()"},
        {9, [&] { face.SetPrimitiveMaterial(nullptr); }, "SetMaterial()"},
        {11, [&] { face.SetVertexCountUsed(12); }, "SetVertexCountUsed(12)"},
        {12, [&] { face.DrawEx(0, rect, 0, rect); }, "DrawEx(0,0)"},
    };
    // The pass-through slots: prim object slot n reaches primitive slot n + 3, n + 4, n + 5 or
    // n + 6 by range, and the answer comes back unchanged.
    using Forward = std::intptr_t (IPrimObject::*)(std::intptr_t, std::intptr_t);
    // Prim object slot numbers paired with the IPrimObject member to call for each; the primitive
    // slot each one should reach is computed below.
    const std::pair<int, Forward> passes[] = {
        {13, &IPrimObject::Slot16}, {14, &IPrimObject::Slot17}, {15, &IPrimObject::Slot18},
        {16, &IPrimObject::Slot19}, {17, &IPrimObject::Slot20}, {18, &IPrimObject::Slot21},
        {19, &IPrimObject::Slot22}, {20, &IPrimObject::Slot23}, {21, &IPrimObject::Slot24},
        {22, &IPrimObject::Slot25}, {23, &IPrimObject::Slot26}, {24, &IPrimObject::Slot27},
        {25, &IPrimObject::Slot28}, {26, &IPrimObject::Slot29}, {27, &IPrimObject::Slot30},
        {28, &IPrimObject::Slot31}, {29, &IPrimObject::Slot33}, {30, &IPrimObject::Slot34},
        {31, &IPrimObject::Slot35}, {32, &IPrimObject::Slot36}, {33, &IPrimObject::Slot37},
        {34, &IPrimObject::Slot38}, {35, &IPrimObject::Slot39}, {36, &IPrimObject::Slot40},
        {37, &IPrimObject::Slot42}, {38, &IPrimObject::Slot43}, {39, &IPrimObject::Slot44},
        {40, &IPrimObject::Slot45}, {41, &IPrimObject::Slot47}, {42, &IPrimObject::Slot48},
    };
    std::vector<std::string> expectedNames;
    for (const auto& pass : passes) {
        const int slot = pass.first;
        const auto forward = pass.second;
        // Worked through the ranges: 28 gives 31, 29 gives 33, 36 gives 40, 37 gives 42, 40 gives
        // 45 and 41 gives 47, so primitive slots 32, 41 and 46 are never reached.
        const int primitiveSlot =
            slot <= 28 ? slot + 3 : slot <= 36 ? slot + 4 : slot <= 40 ? slot + 5 : slot + 6;
        // The primitive records the slot name with both arguments; for example slot 13 sends (13,
        // -13) and should log "Slot16(13,-13)".
        const std::string name = "Slot" + std::to_string(primitiveSlot) + "(" +
                                 std::to_string(slot) + "," + std::to_string(-slot) + ")";
        // forward, slot and primitiveSlot are captured by value because the loop variables change
        // on every pass; the call must also return primitiveSlot unchanged.
        cases.push_back({slot, [&face, forward, slot, primitiveSlot] {
                             EXPECT_EQ((face.*forward)(slot, -slot), primitiveSlot);
                         },
                         nullptr});
        expectedNames.push_back(name);
    }
    // expectedNames is consumed in order, which lines up because the pass-through cases were
    // appended after the fixed ones in the same order.
    std::size_t pass = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slot);
        // Cleared before every call, so exactly one recorded entry shows the forwarder made a
        // single primitive call.
        primitive->calls.clear();
        k.call();
        ASSERT_EQ(primitive->calls.size(), 1u);
        EXPECT_EQ(primitive->calls[0], k.expected ? std::string(k.expected) : expectedNames[pass++]);
    }
}

TEST_F(PrimObjectTest, DrawingHandsTheWorldMatrixOver) {
    PrimObject o(7, 0x144, false);
    auto* primitive = host.renderer.LastPrimitive();
    o.SetPosition(Vec3{1, 2, 3});
    // Draw sets the transform first, then draws with both arguments followed by a 0.
    o.Draw(5, 6);
    EXPECT_EQ(primitive->calls, (std::vector<std::string>{"SetTransform()", "Draw(5,6,0)"}));
    // Index 13 is row 3, column 1 of the 16 floats, which holds the y of position (1, 2, 3).
    EXPECT_FLOAT_EQ(primitive->transform[13], 2.0f);

    primitive->calls.clear();
    // submitAnswer is what the primitive's Submit returns; with true, the sequence ends with a
    // Submit after the draw.
    primitive->submitAnswer = true;
    o.Commit();
    o.DrawPart(0);
    EXPECT_EQ(primitive->calls, (std::vector<std::string>{"Submit()", "SetTransform()",
                                                          "Draw(-1,-1,0)", "Submit()"}));
    primitive->calls.clear();
    // With Submit answering false, the second Submit comes before the transform and draw, and
    // nothing follows the draw.
    primitive->submitAnswer = false;
    o.Commit();
    o.DrawPart(0);
    EXPECT_EQ(primitive->calls, (std::vector<std::string>{"Submit()", "Submit()", "SetTransform()",
                                                          "Draw(-1,-1,0)"}));

    // Without a material the part draw pass is 0; after SetMaterial both the part and the object
    // report the effect's drawPass.
    EXPECT_EQ(o.GetPartDrawPass(0), 0);
    auto* effect = static_cast<host::RecordingEffect*>(host.renderer.CreateEffect());
    effect->drawPass = 4;
    o.SetMaterial(effect);
    EXPECT_EQ(o.GetPartDrawPass(0), 4);
    EXPECT_EQ(o.GetDrawPass(), 4);
    host.renderer.ReleaseEffect(effect);
}

TEST_F(PrimObjectTest, TheListCommitsOnlyVisibleObjects) {
    PrimObjectList list;
    PrimObjectList other;
    PrimObject* shown = list.Create(7, 0x144, false);
    auto* shownPrimitive = host.renderer.LastPrimitive();
    PrimObject* hidden = list.Create(7, 0x144, true);
    auto* hiddenPrimitive = host.renderer.LastPrimitive();
    hidden->SetVisible(false, false);
    PrimObject* faded = list.Create(7, 0x144, false);
    auto* fadedPrimitive = host.renderer.LastPrimitive();
    // SetLod(15, 0, 0) leaves faded not visible, so DrawVisible makes no call at all on its
    // primitive.
    faded->SetLod(15, 0, 0);
    // All three would submit, so any draw that is missing comes from the visibility check and not
    // from Submit.
    shownPrimitive->submitAnswer = hiddenPrimitive->submitAnswer = fadedPrimitive->submitAnswer = true;

    list.DrawVisible();
    EXPECT_EQ(shownPrimitive->calls.back(), "Draw(-1,-1,0)");
    // The hidden object may still receive calls, but its last one must not be the draw.
    EXPECT_TRUE(hiddenPrimitive->calls.empty() || hiddenPrimitive->calls.back() != "Draw(-1,-1,0)");
    EXPECT_TRUE(fadedPrimitive->calls.empty());

    EXPECT_EQ(list.GetAt(1), hidden);
    // GetAt past the end gives null.
    EXPECT_EQ(list.GetAt(3), nullptr);
    // MoveTo takes faded out of list and appends it to other without destroying it.
    list.MoveTo(faded, other);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(other.GetAt(0), faded);
    // Removing an object this list does not hold is ignored, and other keeps it.
    list.Remove(faded);  // not in this list any more
    EXPECT_EQ(other.GetCount(), 1);
    // Remove destroys the object, leaving two of the three primitives live.
    list.Remove(shown);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(host.renderer.LivePrimitives(), 2);
    // Clear destroys what each list still holds, including hidden's own effect.
    list.Clear();
    other.Clear();
    EXPECT_EQ(host.renderer.LivePrimitives(), 0);
    EXPECT_EQ(host.renderer.LiveEffects(), 0);
    EXPECT_EQ(host.renderer.BadReleases(), 0);
}

TEST(PrimObjectListFailure, ARendererWithoutPrimitivesGivesNoObjectAndALogLine) {
    test::LogCapture log;
    // A local RendererScope, since this test is outside the fixture; for the same reason it resets
    // ObjectIdMap by hand at the end.
    test::RendererScope scope;
    {
        PrimObjectList list;
        // While primitive creation fails, Create returns null for both material flags and writes a
        // log line naming itself.
        scope.renderer.SetFailPrimitives(true);
        for (bool withMaterial : {false, true}) {
            EXPECT_EQ(list.Create(7, 0x144, withMaterial), nullptr);
        }
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_TRUE(log.Contains("PrimObjectList::Create")) << log.Joined();
        // Nothing half-made stays behind, and the list works once the renderer does.
        EXPECT_EQ(scope.renderer.LiveEffects(), 0);
        // Once primitives can be made again, the same list creates, lists and draws an object
        // normally.
        scope.renderer.SetFailPrimitives(false);
        PrimObject* made = list.Create(7, 0x144, true);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(list.GetAt(0), made);
        list.DrawVisible();
    }
    EXPECT_EQ(scope.renderer.LivePrimitives(), 0);
    EXPECT_EQ(scope.renderer.LiveEffects(), 0);
    EXPECT_EQ(scope.renderer.BadReleases(), 0);
    ObjectIdMap::Instance().Reset();
}

}  // namespace
}  // namespace quor::world
