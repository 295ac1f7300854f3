/*
 * Tests how a MeshSegment loads, resolves and later changes the materials of its sub-meshes. It
 * runs against a recording renderer that logs each call and counts the objects it hands out. Each
 * test writes a mesh description into file bytes, loads them through the MeshDataMgr singleton,
 * wraps the data in a segment and calls LoadMaterials. It then checks techniques, blend and alpha
 * state, slots, texture stages and draw passes. Old-format records are built byte by byte with
 * OldSubMesh, while newer files carry a material group block written from Group and NamedMaterial.
 */
#include "world/mesh/MeshSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingRenderer.h"
#include "platform/host/RenderCamera.h"
#include "tests/support/world/LogCapture.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/core/ObjectModelSupport.h"
#include "world/mesh/HardwareSkinEffect.h"
#include "world/mesh/MeshData.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/ModelMaterial.h"
#include "world/mesh/ModelTechniqueTemplates.h"
#include "world/mesh/SubMesh.h"
#include "world/mesh/TriangleSorter.h"

namespace {

using namespace quor;
using namespace quor::test;

// Writes v little-endian into four bytes from offset, low byte first, so 0x01020304 lands as 04 03
// 02 01; offset + 3 must stay below 158, the size of the raw record.
void PutU32(std::array<std::uint8_t, 158>& raw, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) raw[offset + i] = std::uint8_t(v >> (8 * i));
}
// Stores the float's bit pattern, copied with memcpy rather than converted, so the record holds
// the exact bytes of f.
void PutF32(std::array<std::uint8_t, 158>& raw, std::size_t offset, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(raw, offset, bits);
}

// The material fields of an old record.
struct OldMaterial {
    // The cases expect 1.0 to give alpha 255, 0.999 to give 254 and 0.5 to give 127.
    float alpha = 1.0f;
    // A non-zero value makes the sub-mesh transparent even at alpha 255, as the third case
    // expects.
    std::uint8_t forceTransparent = 0;
    // Written as little-endian words at offsets 146, 150 and 154 of the record; the cases show
    // which blend and colour operation each leads to.
    std::uint32_t source = 2, destination = 3, colourOp = 5;
    // A literal, not a std::string: gcc 12 at -O3 takes the strings of a table of these for
    // uninitialised (-Wmaybe-uninitialized).
    const char* effect = "";
};

// The fixed bytes come back in the first technique test: 9, 7 and 33 as the material's flags[0],
// flags[2] and alphaTestValues[1], the second of the three colour floats as colours[0][1], and 12
// as its power.
SubMeshDesc OldSubMesh(const std::string& name, int seed, const OldMaterial& m) {
    SubMeshDesc s = MakeSubMesh(name, seed);
    // Zeroing first discards whatever MakeSubMesh put in the record, so the offsets written below
    // are its only non-zero bytes.
    s.raw = {};
    s.raw[62] = m.forceTransparent;
    s.raw[63] = 7;
    s.raw[64] = 9;
    s.raw[69] = 33;
    // Three floats at 70, 74 and 78: 0.25, 0.5 and 0.75.
    for (int i = 0; i < 3; ++i) PutF32(s.raw, 70 + 4 * i, 0.25f * float(i + 1));
    PutF32(s.raw, 82, m.alpha);
    PutF32(s.raw, 134, 12.0f);
    PutU32(s.raw, 146, m.source);
    PutU32(s.raw, 150, m.destination);
    PutU32(s.raw, 154, m.colourOp);
    // The effect name drives the technique search; an empty one leaves the sub-mesh on a default
    // technique in the cases below.
    s.effectFile = m.effect;
    s.layerNames[0] = "";
    return s;
}

class MeshSegmentMaterialTest : public ::testing::Test {
protected:
    // The log capture gets its own in-memory file system, which the material file test later
    // reaches through log.bound.host.files; the technique templates are registered before any
    // segment is made.
    MeshSegmentMaterialTest() : log(std::make_unique<host::MemoryFileSystem>()) {
        EXPECT_TRUE(world::RegisterModelTechniqueTemplates());
    }
    // The order matters: the segment goes first so its mesh data can leave the manager, whose
    // count must then be 0. Clearing the manager and releasing the shared material state caches
    // come before the renderer counts, because those caches still hold renderer objects, such as
    // the three counted in the first test.
    ~MeshSegmentMaterialTest() override {
        segment.reset();
        EXPECT_EQ(world::MeshDataMgr::GetInstance().Count(), 0u);
        world::MeshDataMgr::GetInstance().Clear();
        world::ReleaseMaterialStateCaches();
        EXPECT_EQ(Renderer().LiveObjects(), 0) << "every renderer object given back";
        EXPECT_EQ(Renderer().BadReleases(), 0);
    }
    // The recording renderer of the scope, whose call log and live counts the tests read.
    host::RecordingRenderer& Renderer() { return scope.renderer; }

    // The segment of a mesh written from the description; its materials not loaded yet.
    MeshSegment& Make(const MeshDesc& desc) {
        // Every segment made here loads under the one name "seg.mom"; the loops reset the segment
        // before the next Make so the previous data is released before the name is loaded again.
        const auto bytes = WriteMom(desc);
        MeshData* data = world::MeshDataMgr::GetInstance().LoadFromMemory("seg.mom", bytes.data(), bytes.size(), 0);
        EXPECT_NE(data, nullptr);
        // Replacing the pointer ends any previous segment through its Destroy, after the new data
        // is already loaded.
        segment.reset(new MeshSegment(data));
        return *segment;
    }
    // The calls made since the mark that start with one of the prefixes.
    std::vector<std::string> CallsLike(std::initializer_list<const char*> prefixes) const {
        // Keeps, in order, each logged call since the last ClearCalls that starts with any prefix;
        // rfind(p, 0) only matches at position 0, and the break adds a call once even when several
        // prefixes match it.
        std::vector<std::string> out;
        for (const std::string& c : scope.renderer.Calls()) {
            for (const char* p : prefixes) {
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    break;
                }
            }
        }
        return out;
    }

    // Declared before scope, so it is built first and destroyed last, outliving the renderer
    // scope.
    LogCapture log;
    RendererScope scope;
    // Segments are ended through their own Destroy rather than delete, so every owner here uses
    // this deleter.
    struct Destroy {
        void operator()(MeshSegment* s) const { s->Destroy(); }
    };
    // The single segment under test; Make replaces it and the destructor resets it before its
    // checks.
    std::unique_ptr<MeshSegment, Destroy> segment;
};

TEST_F(MeshSegmentMaterialTest, FilesWithARecordBlockNeedTheirMaterialBlock) {
    // Neither version accepts a file whose material block is empty, on either side of the 0x30011
    // used for named materials.
    for (std::uint32_t version : {0x30000u, 0x30011u}) {
        MeshDesc desc = MakeMesh(version, 0, 2, 1);
        // The record block stays but the material block is removed, which is what makes the load
        // fail.
        desc.blob.clear();
        MeshSegment& s = Make(desc);
        log.Clear();
        EXPECT_FALSE(s.LoadMaterials());
        EXPECT_TRUE(log.Contains("Failed to load materials!"));
        EXPECT_FALSE(s.Loaded());
        // A failed load leaves no sub-meshes and creates no material group.
        EXPECT_EQ(s.SubMeshCount(), 0u) << "nothing half-built";
        EXPECT_EQ(CallsLike({"CreateMaterialGroup"}), std::vector<std::string>{});
        segment.reset();
        // Even with the segment gone, three renderer objects stay alive in the shared caches that
        // the fixture releases in its destructor.
        EXPECT_EQ(Renderer().LiveObjects(), 3) << "the two default techniques and the stage state";
    }
}

// These casts assume each object came from the recording renderer of the scope, letting the tests
// read its recorded fields.
host::RecordingMaterial* Rec(render::IMaterial* m) { return static_cast<host::RecordingMaterial*>(m); }
host::RecordingRenderable* Rec(render::IRenderable* r) { return static_cast<host::RecordingRenderable*>(r); }
host::RecordingRenderState* Rec(render::IRenderState* r) { return static_cast<host::RecordingRenderState*>(r); }

// An old record's effect name picks its technique: the technique files first, then the effect
// file's techniques; its alpha, blend and colour operation follow the record.
TEST_F(MeshSegmentMaterialTest, OldRecordsChooseTechniqueTransparencyAndBlend) {
    // Only these effects exist in the store, so each case's look-up list shows where the search
    // stops; the look-up after the found technique is for its alpha partner.
    Renderer().Store()->DefineEffect("a.tech", 1);
    Renderer().Store()->DefineEffect("a_alpha.tech", 1);
    Renderer().Store()->DefineEffect("file.fx::T", 1);
    Renderer().Store()->DefineEffect("file.fx::TAlpha", 1);
    Renderer().Store()->DefineEffect("plain.fx::TNoShader", 1);
    Renderer().Store()->DefineEffect("b::TNoShader", 1);
    struct Case {
        OldMaterial m;
        std::vector<std::string> calls;  // effect look-ups in order
        std::uint8_t alpha;
        bool transparent;
        bool effectFile;  // else a default technique
        int source, destination, colourOp;
    };
    // Rows one to three have no effect name and keep a default technique: 0.999 gives alpha 254
    // and a transparent sub-mesh, and a force byte of 1 makes one transparent at 255. Row four
    // finds a.tech; row five misses file.fx:tech and loads T from the effect file; row six misses
    // plain.tech and loads TNoShader. Rows five and seven keep the record's blend 2 and 3, the
    // rest expect 5 and 6.
    const Case cases[] = {
        {{0.999f, 0, 2, 3, 4, ""}, {}, 254, true, false, 5, 6, 4},
        {{1.0f, 0, 2, 3, 5, ""}, {}, 255, false, false, 5, 6, 5},
        {{1.0f, 1, 2, 3, 4, ""}, {}, 255, true, false, 5, 6, 4},
        {{1.0f, 0, 0, 16, 3, "a.fx"}, {"FindEffect(a.tech)", "FindEffect(a_alpha.tech)"}, 255, false, true, 5, 6, 4},
        {{0.5f, 0, 2, 3, 5, "file.fx::T"},
         {"FindEffect(file.fx:tech)", "LoadEffect(file.fx,T)", "LoadEffect(file.fx,TAlpha)"}, 127, true, true, 2, 3, 5},
        {{1.0f, 0, 16, 6, 4, "plain.fx"},
         {"FindEffect(plain.tech)", "LoadEffect(plain.fx,TNoShader)", "LoadEffect(plain.fx,TAlpha)"}, 255, false,
         true, 5, 6, 4},
        // Under two characters there is no technique file to look for.
        {{1.0f, 0, 2, 3, 4, "b"}, {"LoadEffect(b,TNoShader)", "LoadEffect(b,TAlpha)"}, 255, false, true, 2, 3, 4},
    };
    for (const Case& c : cases) {
        // The trace names the effect and alpha of a failing row, since the rows share most
        // expectations.
        SCOPED_TRACE(std::string(c.m.effect) + " alpha " + std::to_string(c.m.alpha));
        MeshDesc desc = MakeMesh(0x20014, 0, 1, 1);
        desc.subMeshes[0] = OldSubMesh("s", 1, c.m);
        desc.subMeshes[0].alphaTest = 1;
        MeshSegment& s = Make(desc);
        // Clearing after Make keeps the calls of the file load out of the look-up list.
        Renderer().ClearCalls();
        ASSERT_TRUE(s.LoadMaterials());
        EXPECT_EQ(CallsLike({"FindEffect", "LoadEffect"}), c.calls);
        SubMesh& sub = *s.GetSubMesh(0);
        EXPECT_EQ(sub.Alpha(), c.alpha);
        EXPECT_EQ(sub.IsTransparent(), c.transparent);
        EXPECT_EQ(s.AnyTransparent(), c.transparent);
        // A transparent sub-mesh draws in pass 0x60, an opaque one in 0x30.
        EXPECT_EQ(sub.DrawPass(), c.transparent ? 0x60 : 0x30);
        EXPECT_EQ(Rec(sub.Renderable())->drawPass, sub.DrawPass());
        host::RecordingMaterial& m = *Rec(sub.Material());
        EXPECT_EQ(Rec(sub.Renderable())->material, sub.Material());
        EXPECT_EQ(m.params.ints["DiffuseColorOp"], c.colourOp);
        EXPECT_EQ(m.flags[0], 9u);
        EXPECT_EQ(m.flags[1], 1u);
        EXPECT_EQ(m.flags[2], 7u);
        EXPECT_EQ(m.alphaTest, 1);
        EXPECT_EQ(m.alphaTestValues[0], 1);  // the has-colour byte
        EXPECT_EQ(m.alphaTestValues[1], 33);
        EXPECT_FLOAT_EQ(m.colours[0][1], 0.5f);
        EXPECT_FLOAT_EQ(m.colours[0][3], 1.0f);
        EXPECT_FLOAT_EQ(m.power, 12.0f);
        // The alpha byte copied into all four bytes: 127 gives 0x7F7F7F7F and 255 gives
        // 0xFFFFFFFF, which the int32 cast in the default-technique branch reads as -1.
        const std::uint32_t repeated = c.alpha * 0x01010101u;
        // Techniques from files carry blending as material parameters and the alpha in the
        // renderable's state block, with no blend state object; default techniques take a shared
        // blend state instead.
        if (c.effectFile) {
            EXPECT_EQ(sub.Technique()->GetKind(), 1);
            EXPECT_EQ(m.params.ints["BlendEnable"], c.transparent ? 1 : 0);
            EXPECT_EQ(m.params.ints["SrcBlendMode"], c.source);
            EXPECT_EQ(m.params.ints["DestBlendMode"], c.destination);
            EXPECT_EQ(sub.BlendState(), nullptr);
            EXPECT_EQ(Rec(sub.Renderable())->blendState, nullptr);
            const auto& values = Rec(sub.Renderable())->stateBlock.values;
            ASSERT_FALSE(values.empty());
            // The last state-block entry must hold the repeated alpha, stored as a float.
            EXPECT_EQ(values.back().first, 5);
            EXPECT_EQ(values.back().second, float(repeated));
        } else {
            // The default technique is picked by transparency alone, the blend state is shared per
            // source and destination pair, and the renderable binds it only when the sub-mesh is
            // transparent.
            EXPECT_EQ(sub.Technique(), world::DefaultModelTechnique(c.transparent));
            EXPECT_EQ(m.params.ints["Alpha"], std::int32_t(repeated));
            ASSERT_NE(sub.BlendState(), nullptr);
            EXPECT_EQ(sub.BlendState(), world::SharedBlendState(c.source, c.destination));
            EXPECT_EQ(Rec(sub.BlendState())->blendSource, c.source);
            EXPECT_EQ(Rec(sub.BlendState())->blendDestination, c.destination);
            EXPECT_EQ(Rec(sub.Renderable())->blendState, c.transparent ? sub.BlendState() : nullptr);
        }
        // Ending the segment before the next row lets the next Make load seg.mom afresh.
        segment.reset();
    }
}

TEST_F(MeshSegmentMaterialTest, AnOldRecordWithoutAnyTechniqueFailsTheLoad) {
    // The store defines no effect in this test, so "none.fx" matches no technique file and no
    // effect.
    MeshDesc desc = MakeMesh(0x20014, 0, 1, 1);
    OldMaterial m;
    m.effect = "none.fx";
    desc.subMeshes[0] = OldSubMesh("s", 1, m);
    MeshSegment& s = Make(desc);
    log.Clear();
    EXPECT_FALSE(s.LoadMaterials());
    EXPECT_TRUE(log.Contains("Failed to load materials!"));
    // No sub-mesh survives and no material or group stays live after the failure.
    EXPECT_EQ(s.SubMeshCount(), 0u);
    EXPECT_EQ(Renderer().LiveMaterials(), 0);
    EXPECT_EQ(Renderer().LiveMaterialGroups(), 0);
}

// A technique file's "_alpha" partner is the technique a sub-mesh switches to below alpha 255.
TEST_F(MeshSegmentMaterialTest, TechniqueFilesKeepTheirAlphaPartner) {
    // The record keeps alpha 1.0, so the load settles on k.tech while still keeping k_alpha.tech
    // as its partner.
    Renderer().Store()->DefineEffect("k.tech", 1);
    Renderer().Store()->DefineEffect("k_alpha.tech", 1, true);
    MeshDesc desc = MakeMesh(0x20014, 0, 1, 1);
    OldMaterial om;
    om.effect = "k.fx";
    desc.subMeshes[0] = OldSubMesh("s", 1, om);
    MeshSegment& s = Make(desc);
    ASSERT_TRUE(s.LoadMaterials());
    SubMesh& sub = *s.GetSubMesh(0);
    ASSERT_NE(sub.AlphaTechnique(), nullptr);
    EXPECT_STREQ(sub.Technique()->GetName(), "k.tech");
    EXPECT_STREQ(sub.AlphaTechnique()->GetName(), "k_alpha.tech");
    // Alpha 128 switches to the partner and the transparent pass; 255 switches back.
    sub.SetAlpha(128, false);
    EXPECT_EQ(sub.Technique(), sub.AlphaTechnique());
    EXPECT_EQ(sub.DrawPass(), 0x60);
    sub.SetAlpha(255, false);
    EXPECT_STREQ(sub.Technique()->GetName(), "k.tech");
}

// Old records load their texture files into the stages named after their layers.
TEST_F(MeshSegmentMaterialTest, OldRecordTexturesGoToTheirLayersStages) {
    // The effect's stages Tex0 and Tex1 receive the first two layers; missing.dds has no texture
    // in the store.
    Renderer().Store()->DefineEffect("t.tech", 1, false, {"Tex0", "Tex1"});
    Renderer().Store()->DefineTexture("wall.dds");
    Renderer().Store()->DefineTexture("dirt.dds");
    MeshDesc desc = MakeMesh(0x20014, 0, 1, 1);
    OldMaterial om;
    om.effect = "t.fx";
    desc.subMeshes[0] = OldSubMesh("s", 1, om);
    desc.subMeshes[0].layerNames[0] = "wall.dds";
    desc.subMeshes[0].layerNames[1] = "dirt.dds";
    desc.subMeshes[0].layerNames[2] = "missing.dds";
    MeshSegment& s = Make(desc);
    Renderer().ClearCalls();
    ASSERT_TRUE(s.LoadMaterials());
    // Each of the three layer names is asked for, missing.dds included; only the first two stages
    // are checked afterwards.
    EXPECT_EQ(CallsLike({"LoadTexture"}),
              (std::vector<std::string>{"LoadTexture(wall.dds,0,1,-3,0,0,0)", "LoadTexture(dirt.dds,0,1,-3,0,0,0)",
                                        "LoadTexture(missing.dds,0,1,-3,0,0,0)"}));
    host::RecordingMaterial& m = *Rec(s.GetSubMesh(0)->Material());
    ASSERT_NE(m.stages[0].texture, nullptr);
    ASSERT_NE(m.stages[1].texture, nullptr);
    EXPECT_EQ(static_cast<host::RecordingTexture*>(m.stages[0].texture)->name, "wall.dds");
    EXPECT_EQ(static_cast<host::RecordingTexture*>(m.stages[1].texture)->name, "dirt.dds");
    // The named stages take the shared stage state.
    EXPECT_EQ(m.stages[0].state, world::SharedStageState());
    EXPECT_EQ(m.stages[1].state, world::SharedStageState());
}

// A material for a group slot with stages 0 and 1 named Tex0 and Tex1 and no texture files, on the
// normal model template unless a technique is given.
MaterialDesc NamedMaterial(const std::string& name, const std::string& technique = "<ModelNormalTech>") {
    MaterialDesc m;
    m.name = name;
    m.technique = technique;
    m.stages.push_back({0, "Tex0", ""});
    m.stages.push_back({1, "Tex1", ""});
    return m;
}

// Builds one slot per name, in order, each holding the same-named material. Slot n's four values
// are 10*(n+1)+i, so slot 0 holds 10 to 13 and slot 1 holds 20 to 23.
MaterialGroupDesc Group(const std::vector<std::string>& slotNames) {
    MaterialGroupDesc g;
    std::uint32_t n = 0;
    for (const std::string& name : slotNames) {
        MaterialSlotDesc slot;
        slot.name = name;
        for (int i = 0; i < 4; ++i) slot.values[i] = 10 * (n + 1) + std::uint32_t(i);
        slot.hasMaterial = true;
        slot.material = NamedMaterial(name);
        g.slots.push_back(slot);
        ++n;
    }
    return g;
}

// Files before 0x30011 pick their materials by slot; a slot past the group's warns and takes
// slot 0, and the record keeps the slot in its second slot field.
TEST_F(MeshSegmentMaterialTest, BlocksBeforeNamedMaterialsResolveBySlot) {
    // The slots come from the records: 1 stays, 7 is past the group's two slots and becomes 0, and
    // 0 stays.
    MeshDesc desc = MakeMesh(0x30010, 0, 3, 1);
    desc.subMeshes[0].materialSlot = 1;
    desc.subMeshes[1].materialSlot = 7;
    desc.subMeshes[2].materialSlot = 0;
    desc.blob = WriteMaterialGroup(Group({"stone", "glass"}));
    MeshSegment& s = Make(desc);
    log.Clear();
    ASSERT_TRUE(s.LoadMaterials());
    EXPECT_TRUE(s.Loaded());
    EXPECT_TRUE(s.LoadMaterials()) << "once loaded, at once";
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[WARNING] SubMesh 1 ref to a wrong MaterialSlot 7"});
    render::IMaterialGroup* group = s.MaterialGroup();
    ASSERT_NE(group, nullptr);
    // The expected slots after resolution; the record's first extra value follows the slot and the
    // others stay 0.
    const std::uint32_t slots[] = {1, 0, 0};
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SubMeshInfo& info = *s.GetSubMeshInfo(i);
        EXPECT_EQ(info.materialSlot, slots[i]);
        EXPECT_EQ(info.extraValues[0], slots[i]);
        EXPECT_EQ(info.extraValues[1], 0u);
        EXPECT_EQ(info.extraValues[3], 0u);
        EXPECT_EQ(s.GetSubMesh(i)->Material(), group->GetSlotMaterial(slots[i]));
    }
    // The callback runs the same resolution when the group changes.
    s.Data()->subMeshes[2].materialSlot = 9;
    log.Clear();
    static_cast<host::RecordingMaterialGroup*>(group)->NotifyLoaded();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[WARNING] SubMesh 2 ref to a wrong MaterialSlot 9"});
    // Slot operations test their indices; a good slot brings the slot's four values.
    EXPECT_FALSE(s.SetSubMeshMaterialSlot(3, 0));
    EXPECT_FALSE(s.SetSubMeshMaterialSlot(0, 2));
    EXPECT_TRUE(s.SetSubMeshMaterialSlot(2, 1));
    EXPECT_EQ(s.GetSubMeshInfo(2)->extraValues[0], 20u);
    EXPECT_EQ(s.GetSubMeshInfo(2)->extraValues[3], 23u);
    EXPECT_EQ(s.GetSubMesh(2)->Material(), group->GetSlotMaterial(1));
    // The load flag reaches the group and the sub-meshes resolve again.
    s.SetLoadFlag(3);
    EXPECT_EQ(group->GetLoadFlag(), 3);
    // A group handed over becomes the file group, in its default state, and the sub-meshes
    // draw from it; handing it again changes nothing.
    const auto block = WriteMaterialGroup(Group({"x", "y"}));
    // A second group made straight from the renderer, outside the segment, with slots x and y.
    render::IMaterialGroup* other = Renderer().CreateMaterialGroup(block.data(), std::uint32_t(block.size()), -3);
    ASSERT_NE(other, nullptr);
    s.SetMaterialGroup(other);
    EXPECT_EQ(s.FileMaterialGroup(), other);
    EXPECT_EQ(static_cast<host::RecordingMaterialGroup*>(other)->defaultStates, 1);
    EXPECT_EQ(s.GetSubMesh(0)->Material(), other->GetSlotMaterial(1));
    // defaultStates counts the resets to the default state, so the second hand-over must leave it
    // at 1.
    s.SetMaterialGroup(other);
    EXPECT_EQ(static_cast<host::RecordingMaterialGroup*>(other)->defaultStates, 1);
    EXPECT_EQ(s.ActiveGroup(), other);
    // The block's group finishing a load no longer changes the sub-meshes.
    static_cast<host::RecordingMaterialGroup*>(group)->NotifyLoaded();
    EXPECT_EQ(s.GetSubMesh(0)->Material(), other->GetSlotMaterial(1));
}

// From 0x30011 a record names its material; a name the group lacks takes the default one.
TEST_F(MeshSegmentMaterialTest, NamedMaterialsResolveByNameWithTheDefaultAsFallback) {
    // Resolution goes by sub-mesh name: glass is slot 1 of the group, and "nothing" names no slot,
    // so that sub-mesh falls back to default slot 0 although its record says 1.
    MeshDesc desc = MakeMesh(0x30011, 0, 2, 1);
    desc.subMeshes[0].name = "glass";
    desc.subMeshes[0].materialSlot = 0;
    desc.subMeshes[1].name = "nothing";
    desc.subMeshes[1].materialSlot = 1;
    MaterialGroupDesc g = Group({"stone", "glass"});
    g.defaultSlot = 0;
    desc.blob = WriteMaterialGroup(g);
    MeshSegment& s = Make(desc);
    ASSERT_TRUE(s.LoadMaterials());
    render::IMaterialGroup* group = s.MaterialGroup();
    EXPECT_EQ(s.GetSubMeshInfo(0)->materialSlot, 1u);
    EXPECT_EQ(s.GetSubMesh(0)->Material(), group->GetSlotMaterial(1));
    EXPECT_EQ(s.GetSubMeshInfo(1)->materialSlot, 0u);
    EXPECT_EQ(s.GetSubMesh(1)->Material(), group->GetDefaultMaterial());
    // Replacing a material reaches the group's slot and every sub-mesh drawing with it.
    render::IMaterial* old = group->GetSlotMaterial(1);
    render::IMaterial* fresh = Renderer().CreateMaterial(world::DefaultModelTechnique(false));
    s.ReplaceMaterial(old, fresh);
    EXPECT_EQ(group->GetSlotMaterial(1), fresh);
    EXPECT_EQ(s.GetSubMesh(0)->Material(), fresh);
    Renderer().ReleaseMaterial(fresh);
    s.ReplaceMaterial(old, nullptr);  // no slot holds it any more: nothing happens
    EXPECT_EQ(s.GetSubMesh(0)->Material(), fresh);
}

// Blocks of files before 0x30009 carry the uv animation of their layers into the material's
// stages, by parameters or by keys, turning about the centre.
TEST_F(MeshSegmentMaterialTest, LayerAnimationsBecomeStageAnimations) {
    // Version 0x30008 comes before 0x30009, so the block's layer animation moves into the material
    // stages.
    MeshDesc desc = MakeMesh(0x30008, 0, 1, 1);
    SubMeshDesc& sub = desc.subMeshes[0];
    sub.materialSlot = 0;
    for (auto& layer : sub.layers) layer = LayerDesc{};
    // Layers find stages by name, so layer 0 fills stage 1 and layer 1 fills stage 0; Tex5 matches
    // no stage of NamedMaterial, which has only Tex0 and Tex1.
    sub.layers[0].name = "Tex1";  // parameters
    sub.layers[0].enabled = 1;
    sub.layers[0].options[0] = 4;
    // The parameters become offsetU, offsetV, scaleU, scaleV and rotation, in that order, as
    // checked below.
    sub.layers[0].params = {0.5f, 0.25f, 2.0f, 3.0f, 0.125f};
    sub.layers[1].name = "Tex0";  // keys: u moves, v and rotation stand
    sub.layers[1].enabled = 1;
    sub.layers[1].mode = 1;
    sub.layers[1].options[0] = 6;
    sub.layers[1].times = {0, 100, 200};
    // Keys over 0 to 200: u goes 1, 3, 5, so the rate is (5 - 1) / 200 = 0.02 and offsetU starts
    // at 0. v and rotation keep 0.5 and 0.25 as offsets with zero rate, and the first key's 2 and
    // 4 become the scales.
    sub.layers[1].keys = {{1, 0.5f, 2, 4, 0.25f}, {3, 0.5f, 1, 1, 0.25f}, {5, 0.5f, 1, 1, 0.25f}};
    sub.layers[2].name = "Tex5";  // no such stage
    sub.layers[2].enabled = 1;
    desc.blob = WriteMaterialGroup(Group({"m"}));
    MeshSegment& s = Make(desc);
    ASSERT_TRUE(s.LoadMaterials());
    host::RecordingMaterial& m = *Rec(s.GetSubMesh(0)->Material());
    // Stage 1 holds the parameter layer: no rates, the given offsets, rotation and scales, and the
    // centre at 0.5.
    ASSERT_TRUE(m.stages[1].animated);
    const render::TextureAnimation& p = m.stages[1].animation;
    EXPECT_EQ(p.rateU, 0.0f);
    EXPECT_EQ(p.rateRotation, 0.0f);
    EXPECT_EQ(p.offsetU, 0.5f);
    EXPECT_EQ(p.offsetV, 0.25f);
    EXPECT_EQ(p.rotation, 0.125f);
    EXPECT_EQ(p.centreU, 0.5f);
    EXPECT_EQ(p.centreV, 0.5f);
    EXPECT_EQ(p.option, 4);
    EXPECT_EQ(p.scaleU, 2.0f);
    EXPECT_EQ(p.scaleV, 3.0f);
    ASSERT_TRUE(m.stages[0].animated);
    const render::TextureAnimation& k = m.stages[0].animation;
    EXPECT_FLOAT_EQ(k.rateU, 4.0f / 200.0f);
    EXPECT_EQ(k.rateV, 0.0f);
    EXPECT_EQ(k.rateRotation, 0.0f);
    EXPECT_EQ(k.offsetU, 0.0f) << "a moving component starts at 0";
    EXPECT_EQ(k.offsetV, 0.5f);
    EXPECT_EQ(k.rotation, 0.25f);
    EXPECT_EQ(k.centreU, 0.5f);
    EXPECT_EQ(k.option, 6);
    EXPECT_EQ(k.scaleU, 2.0f);
    EXPECT_EQ(k.scaleV, 4.0f);
    EXPECT_EQ(m.stages[0].state, world::SharedStageState());
    EXPECT_EQ(s.GetSubMeshInfo(0)->uvAnimated, 0) << "the material carries it now";
}

// A ".mtg" group file, or a folder of one ".mtl" per sub-mesh material; a failure keeps the
// group in place and gives back what it made.
TEST_F(MeshSegmentMaterialTest, MaterialFilesReplaceTheGroupOnlyWhenWhole) {
    // Two named sub-meshes over a block group; the later file loads read from the log capture's
    // in-memory file system, which the renderer is attached to.
    MeshDesc desc = MakeMesh(0x30011, 0, 2, 1);
    desc.subMeshes[0].name = "stone";
    desc.subMeshes[1].name = "glass";
    desc.blob = WriteMaterialGroup(Group({"stone", "glass"}));
    MeshSegment& s = Make(desc);
    ASSERT_TRUE(s.LoadMaterials());
    // The cast relies on the fixture constructor having given the log capture a MemoryFileSystem.
    auto* files = static_cast<host::MemoryFileSystem*>(log.bound.host.files.get());
    Renderer().Attach(files, nullptr);
    // The mats folder has both files on the alpha template, half lacks glass, and all.mtg lists
    // its slots as glass then stone.
    files->AddFile("mats/stone.mtl", WriteMaterial(NamedMaterial("stone", "<ModelAlphaTech>")));
    files->AddFile("mats/glass.mtl", WriteMaterial(NamedMaterial("glass", "<ModelAlphaTech>")));
    files->AddFile("half/stone.mtl", WriteMaterial(NamedMaterial("stone")));
    files->AddFile("all.mtg", WriteMaterialGroup(Group({"glass", "stone"})));

    // A folder with a missing ".mtl": nothing changes, the new group is given back.
    Renderer().ClearCalls();
    // Both files are asked for in sub-mesh order, with a backslash added to the folder; the
    // missing one fails the load, and only the block's group stays live.
    EXPECT_FALSE(s.LoadMaterialFile("half"));
    EXPECT_EQ(CallsLike({"LoadMaterialFile"}),
              (std::vector<std::string>{"LoadMaterialFile(half\\stone.mtl,-3,0)", "LoadMaterialFile(half\\glass.mtl,-3,0)"}));
    EXPECT_EQ(s.FileMaterialGroup(), nullptr);
    EXPECT_EQ(Renderer().LiveMaterialGroups(), 1);

    // A folder without "\" gets one; each sub-mesh takes its slot's material of the new group.
    EXPECT_TRUE(s.LoadMaterialFile("mats"));
    render::IMaterialGroup* fromFolder = s.FileMaterialGroup();
    ASSERT_NE(fromFolder, nullptr);
    EXPECT_EQ(fromFolder->GetSlotCount(), 2u);
    EXPECT_STREQ(fromFolder->GetSlotName(1), "glass");
    // The folder group's slot 1 is glass, and the alpha template puts sub-mesh 1 on the
    // transparent default technique.
    EXPECT_STREQ(Rec(s.GetSubMesh(1)->Material())->GetName(), "glass");
    EXPECT_EQ(s.GetSubMesh(1)->Technique(), world::DefaultModelTechnique(true));

    // ".mtg", whatever the case of the extension.
    Renderer().ClearCalls();
    // An upper-case extension still takes the group-file path.
    EXPECT_TRUE(s.LoadMaterialFile("ALL.MTG"));
    EXPECT_EQ(CallsLike({"LoadMaterialGroupFile"}), std::vector<std::string>{"LoadMaterialGroupFile(ALL.MTG,-3,0,0)"});
    EXPECT_NE(s.FileMaterialGroup(), fromFolder);
    // The records' slot indices now point into the file's group.
    EXPECT_EQ(s.GetSubMesh(0)->Material(), s.FileMaterialGroup()->GetSlotMaterial(s.GetSubMeshInfo(0)->materialSlot));
    // A failed group file keeps the previous one; the two live groups are the block's and
    // ALL.MTG's, so the folder's was given back when replaced.
    EXPECT_FALSE(s.LoadMaterialFile("none.mtg"));
    EXPECT_EQ(Renderer().LiveMaterialGroups(), 2) << "the block's group and the last file's";
}

// Only the sub-meshes whose technique is transparent are sorted.
TEST_F(MeshSegmentMaterialTest, SortingTouchesOnlyTransparentSubMeshes) {
    // Only glass, slot 0, gets clear.fx::T, defined with the same true argument as the alpha
    // effects elsewhere; stone keeps the normal template.
    Renderer().Store()->DefineEffect("clear.fx::T", 1, true);
    MeshDesc desc = MakeMesh(0x30011, 0, 2, 1);
    // Sorter kind 1, the same kind as the reference sorter built below.
    desc.sorterType = 1;
    desc.subMeshes[0].name = "glass";
    desc.subMeshes[1].name = "stone";
    // Two sub-meshes of six triangles over scattered vertices.
    LodDesc scattered = MakeLod({8, 8}, {6, 6}, 1, true, 1, 1);
    // i*37 % 11 - 5 spreads positions over -5 to 5; for example i = 1 gives 37 % 11 - 5 = -1, so
    // the triangles lie at varied depths.
    for (std::size_t i = 0; i < scattered.positions.size(); ++i) scattered.positions[i] = float(int(i * 37 % 11) - 5);
    desc.lods = {scattered};
    MaterialGroupDesc g = Group({"glass", "stone"});
    g.slots[0].material.technique = "clear.fx::T";
    desc.blob = WriteMaterialGroup(g);
    MeshSegment& s = Make(desc);
    ASSERT_TRUE(s.LoadMaterials());
    ASSERT_NE(s.Sorter(), nullptr);
    host::RenderCamera camera;
    camera.SetPerspective(60, 1.0f, 0.5f, 500);
    const MeshVertexData& lod = *s.Lod();
    // The reference: a sorter of the same kind over the whole index list.
    std::unique_ptr<TriangleSorter, void (*)(TriangleSorter*)> reference(
        CreateTriangleSorter(1, lod.triangleCount), [](TriangleSorter* t) { t->Destroy(); });
    // Up to eight turns about Y, 0.7 radians apart, are tried until the reference order of range 0
    // differs from the file's; without such a view the test could not tell sorting from no
    // sorting.
    Matrix world;
    bool differs = false;
    for (int turn = 0; turn < 8 && !differs; ++turn) {
        MatrixRotationY(world, 0.7f * float(turn));
        world.m[14] = 30.0f;
        // The reference is given the file's indices again on each turn, so every turn sorts from
        // the file order.
        reference->SetIndices(s.Positions(), lod.indices.data(), lod.triangleCount);
        for (const SubMeshRange& r : lod.ranges) reference->Sort(r, world, &camera);
        const SubMeshRange& r0 = lod.ranges[0];
        differs = !std::equal(reference->Output() + 3 * r0.firstTriangle,
                              reference->Output() + 3 * (r0.firstTriangle + r0.triangleCount),
                              lod.indices.begin() + 3 * r0.firstTriangle);
    }
    ASSERT_TRUE(differs) << "a view that reorders the transparent sub-mesh";
    // The dirty flag is cleared first, so the check after Update shows the sort rewrote the index
    // list.
    s.ClearIndexListDirty();
    s.Update(world, true, &camera);
    EXPECT_TRUE(s.IndexListDirty());
    const SubMeshRange& r0 = lod.ranges[0];
    const SubMeshRange& r1 = lod.ranges[1];
    // Range 0, the transparent one, must match the reference, and range 1 the file order.
    EXPECT_TRUE(std::equal(s.IndexList() + 3 * r0.firstTriangle, s.IndexList() + 3 * (r0.firstTriangle + r0.triangleCount),
                           reference->Output() + 3 * r0.firstTriangle));
    EXPECT_TRUE(std::equal(s.IndexList() + 3 * r1.firstTriangle, s.IndexList() + 3 * (r1.firstTriangle + r1.triangleCount),
                           lod.indices.begin() + 3 * r1.firstTriangle))
        << "the opaque sub-mesh keeps its order";
}

// A render mode's state block is made once per (mode, values) and shared.
TEST_F(MeshSegmentMaterialTest, RenderModeStatesAreCachedAndShared) {
    // Two sub-meshes on the normal template, opaque at alpha 255 until one is changed.
    MeshDesc desc = MakeMesh(0x30011, 0, 2, 1);
    desc.subMeshes[0].name = "glass";
    desc.subMeshes[1].name = "stone";
    desc.blob = WriteMaterialGroup(Group({"glass", "stone"}));
    MeshSegment& s = Make(desc);
    ASSERT_TRUE(s.LoadMaterials());
    SubMesh& a = *s.GetSubMesh(0);
    SubMesh& b = *s.GetSubMesh(1);
    a.SetAlpha(128, false);  // the default alpha technique: transparent
    EXPECT_EQ(a.Technique(), world::DefaultModelTechnique(true));
    EXPECT_EQ(Rec(a.Material())->params.ints["Alpha"], std::int32_t(0x80808080u));
    // States are counted from here, so cached ones from earlier setup do not matter.
    const std::size_t before = world::RenderModeStateCount();
    RenderModeDesc mode;
    b.SetRenderMode(mode);  // opaque with the double flag: mode 2
    RenderModeDesc again = mode;
    s.GetSubMesh(1)->SetRenderMode(again);
    EXPECT_EQ(world::RenderModeStateCount(), before + 1) << "the same state reused";
    EXPECT_EQ(Rec(b.RenderModeState())->renderMode, 2);
    EXPECT_EQ(Rec(b.Renderable())->state, b.RenderModeState());
    // Disabling gives transparent sub-mesh a mode 1, and a changed value0 gives mode 2 with value
    // 4; each new (mode, values) pair adds one state, three in all.
    mode.enabled = 0;
    a.SetRenderMode(mode);
    EXPECT_EQ(Rec(a.RenderModeState())->renderMode, 1);
    mode.enabled = 1;
    mode.value0 = 4;
    b.SetRenderMode(mode);
    EXPECT_EQ(Rec(b.RenderModeState())->renderMode, 2);
    EXPECT_EQ(Rec(b.RenderModeState())->modeValues[0], 4);
    EXPECT_EQ(world::RenderModeStateCount(), before + 3);
    // Pass overrides win over transparency.
    b.SetPassOverride(0x50);
    EXPECT_EQ(Rec(b.Renderable())->drawPass, 0x50);
    b.SetPassOverride(0);
    EXPECT_EQ(Rec(b.Renderable())->drawPass, 0x30);
}

// Alpha below 255 switches to the alpha technique: the effect file's "TAlpha" for a technique
// of an effect file, the hardware-skin pair when skinned.
TEST_F(MeshSegmentMaterialTest, AlphaSwitchesTechniques) {
    // The skin file's two techniques are defined before CreateHardwareSkinEffect is called;
    // ReleaseHardwareSkinEffect ends them after the segment is gone.
    const std::string skinFile = "res/builtin/shader/hardware_skin.fx";
    Renderer().Store()->DefineEffect("fx.fx::TMain", 1);
    Renderer().Store()->DefineEffect("fx.fx::TAlpha", 1, true);
    Renderer().Store()->DefineEffect(skinFile + "::THardwareSkin", 1);
    Renderer().Store()->DefineEffect(skinFile + "::THardwareSkinAlpha", 1, true);
    world::CreateHardwareSkinEffect();
    MeshDesc desc = MakeMesh(0x30011, 0, 2, 1);
    desc.subMeshes[0].name = "a";
    desc.subMeshes[1].name = "b";
    MaterialGroupDesc g = Group({"a", "b"});
    g.slots[0].material.technique = "fx.fx::TMain";
    g.slots[1].material.technique = "fx.fx::TMain";
    desc.blob = WriteMaterialGroup(g);
    MeshSegment& s = Make(desc);
    ASSERT_TRUE(s.LoadMaterials());
    SubMesh& a = *s.GetSubMesh(0);
    render::IEffect* normal = a.Technique();
    Renderer().ClearCalls();
    a.SetAlpha(100, false);
    // The alpha technique of an effect-file technique is created on first need from TAlpha of the
    // same file.
    EXPECT_EQ(CallsLike({"CreateEffectFromDesc"}), std::vector<std::string>{"CreateEffectFromDesc(fx.fx::TAlpha)"});
    ASSERT_NE(a.AlphaTechnique(), nullptr);
    EXPECT_EQ(a.Technique(), a.AlphaTechnique());
    EXPECT_EQ(Rec(a.Material())->technique, a.AlphaTechnique());
    // Here the alpha goes only in the top byte, 100 << 24, unlike the four repeated bytes of the
    // default technique.
    EXPECT_EQ(Rec(a.Material())->params.ints["Alpha"], 100 << 24);
    EXPECT_EQ(Rec(a.Renderable())->drawPass, 0x60);
    a.SetAlpha(255, false);
    EXPECT_EQ(a.Technique(), normal);
    EXPECT_EQ(Rec(a.Renderable())->drawPass, 0x30);
    // Going back to the normal technique creates nothing further.
    EXPECT_EQ(CallsLike({"CreateEffectFromDesc"}).size(), 1u) << "made once";

    SubMesh& b = *s.GetSubMesh(1);
    // With skinning, the sub-mesh takes the hardware-skin pair, and alpha 128 selects its alpha
    // half.
    b.SetAlpha(128, true);
    EXPECT_EQ(b.SkinTechnique(), world::HardwareSkinTechnique(false));
    EXPECT_EQ(b.SkinAlphaTechnique(), world::HardwareSkinTechnique(true));
    EXPECT_EQ(b.Technique(), world::HardwareSkinTechnique(true));
    b.SetAlpha(255, true);  // the pair is set already: nothing changes
    EXPECT_EQ(b.Technique(), world::HardwareSkinTechnique(true));
    // The alpha value itself still becomes 255.
    EXPECT_EQ(b.Alpha(), 255);
    // The segment ends before the skin effect is released, since its sub-mesh still uses the skin
    // technique.
    segment.reset();
    world::ReleaseHardwareSkinEffect();
}

// Segments of one file load their materials on several loader threads at once: each ends with
// its own materials, and the shared records agree.
TEST_F(MeshSegmentMaterialTest, SegmentsOfOneFileLoadOnThreads) {
    // Same records as the slot test; all eight segments load one file, so they share one MeshData
    // whose records each thread's load resolves.
    MeshDesc desc = MakeMesh(0x30010, 0, 3, 1);
    desc.subMeshes[0].materialSlot = 1;
    desc.subMeshes[1].materialSlot = 7;
    desc.subMeshes[2].materialSlot = 0;
    desc.blob = WriteMaterialGroup(Group({"stone", "glass"}));
    const auto bytes = WriteMom(desc);
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<MeshSegment, Destroy>> segments;
    for (int t = 0; t < kThreads; ++t) {
        // Each load under the same name returns the same data, as checked below.
        MeshData* data = world::MeshDataMgr::GetInstance().LoadFromMemory("shared.mom", bytes.data(), bytes.size(), 0);
        ASSERT_NE(data, nullptr);
        segments.emplace_back(new MeshSegment(data));
    }
    std::vector<std::thread> threads;
    std::vector<int> loaded(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes only its own entry of loaded, and the joins below finish before any
        // read.
        threads.emplace_back([&, t] { loaded[t] = segments[t]->LoadMaterials() ? 1 : 0; });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(loaded[t], 1);
        MeshSegment& s = *segments[t];
        EXPECT_EQ(s.Data(), segments[0]->Data());
        EXPECT_EQ(s.GetSubMesh(0)->Material(), s.MaterialGroup()->GetSlotMaterial(1));
        EXPECT_EQ(s.GetSubMesh(1)->Material(), s.MaterialGroup()->GetSlotMaterial(0));
    }
    // The shared record ends as a single load leaves it: slot 7 became 0, and sub-mesh 0's first
    // extra value holds its slot 1.
    EXPECT_EQ(segments[0]->GetSubMeshInfo(1)->materialSlot, 0u);
    EXPECT_EQ(segments[0]->GetSubMeshInfo(0)->extraValues[0], 1u);
    // Ending every segment gives back every group; the fixture destructor then checks that the
    // shared data is gone.
    segments.clear();
    EXPECT_EQ(Renderer().LiveMaterialGroups(), 0);
}

}  // namespace
