/*
 * Checks hardware skinning of a skeletal mesh through a recording renderer. The fixture defines
 * both skin techniques, creates the shared skin effect, turns hardware skinning on and sets up a
 * render camera. Each test then poses a mesh and inspects the parameters and calls its first
 * sub-mesh's recording material received. The tests confirm that the uploaded bone palette
 * reproduces software skinning, that the view-projection matrix is world × view × projection, that
 * techniques are set once per pass with refused parameters only logged, and that without a current
 * camera no matrix is set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/host/IRenderCamera.h"
#include "platform/host/RecordingResources.h"
#include "platform/win32/Messages.h"
#include "tests/world/skeleton/SkelMeshSupport.h"
#include "world/mesh/HardwareSkinEffect.h"
#include "world/mesh/MeshVertexBuffer.h"
#include "world/mesh/MeshVertexData.h"
#include "world/mesh/SubMesh.h"
#include "world/skeleton/MeshSkelSegment.h"

namespace {

using namespace quor;
using namespace quor::test;

// Effect file that holds both the opaque and the alpha skin technique.
constexpr const char* kSkinFx = "res/builtin/shader/hardware_skin.fx";

class HardwareSkinTest : public SkelMeshTest {
protected:
    HardwareSkinTest() {
        // Defining the techniques before CreateHardwareSkinEffect lets the shared effect find
        // them.
        scope.renderer.Store()->DefineEffect(std::string(kSkinFx) + "::THardwareSkin", 1);
        scope.renderer.Store()->DefineEffect(std::string(kSkinFx) + "::THardwareSkinAlpha", 1, true);
        world::CreateHardwareSkinEffect();
        scope.renderer.SetHardwareSkinning(true);
        // Clears earlier debug output so DebugLinesWith counts only this test's lines.
        win32::MessageSink::Instance().Clear();
        camera = scope.renderer.CreateRenderCamera();
        // Perspective of 60, aspect 1.5, near 1 and far 100; the view matrix carries a translation
        // of -1 in x and 10 in z in its last row.
        camera->SetPerspective(60.0f, 1.5f, 1.0f, 100.0f);
        Matrix view = MatrixIdentity();
        view.m[14] = 10.0f;
        view.m[12] = -1.0f;
        camera->SetViewMatrix(view.m);
        camera->Refresh();
    }
    // The camera is unset before it is released, and the meshes are cleared before the shared skin
    // effect is released.
    ~HardwareSkinTest() override {
        scope.renderer.SetCurrentRenderCamera(nullptr);
        scope.renderer.ReleaseRenderCamera(camera);
        meshes.clear();
        world::ReleaseHardwareSkinEffect();
    }
    // A playing figure, posed a few frames in, streams filled.
    MeshSkeletal& Posed(int influences) {
        // A three-bone, one-clip animation file named as the skinned mesh below expects it.
        AddAnimation("walk.ani", MakeSkelAnimFile(0x40003, 3, 1));
        MeshSkeletal& m = Make();
        EXPECT_TRUE(Add(m, SkinnedMeshDesc(3, "walk.ani", 12, influences), "body.mom")) << log.Joined();
        // The mesh must take the hardware path; otherwise no palette would reach the material.
        EXPECT_TRUE(m.HardwareSkinned());
        m.PlayAnimation(0, MeshBase::kSkeletal, -1.0f, true, 0);
        // Seven skeletal updates move the pose away from the bind pose, so the palette comparison
        // is not trivial.
        for (int i = 0; i < 7; ++i) m.UpdateSkeletal(true, true);
        m.Render(world, nullptr);
        return m;
    }
    host::RecordingMaterial& Material(MeshSkeletal& m) {
        return *static_cast<host::RecordingMaterial*>(m.SkelPart(0)->GetSubMesh(0)->Material());
    }
    std::size_t DebugLinesWith(const std::string& text) {
        std::size_t n = 0;
        for (const std::string& line : win32::MessageSink::Instance().DebugOutput()) n += line.find(text) != std::string::npos;
        return n;
    }

    render::IRenderCamera* camera = nullptr;
    // World matrix that translates by (3, -2, 0), stored in the last row in the same row-vector
    // layout as the view matrix.
    Matrix world = [] {
        Matrix w = MatrixIdentity();
        w.m[12] = 3.0f, w.m[13] = -2.0f;
        return w;
    }();
};

TEST_F(HardwareSkinTest, TheUploadedPaletteSkinsTheStreamAsSoftwareSkinningDoes) {
    for (int influences : {1, 2, 4}) {
        SCOPED_TRACE(influences);
        // Meshes and the shared animation data are dropped each round, so every influence count
        // loads afresh.
        meshes.clear();
        SkelAnimsDataMgr::GetInstance().Clear();
        scope.renderer.SetCurrentRenderCamera(camera);
        MeshSkeletal& m = Posed(influences);
        m.DrawSubMeshes(world);
        host::RecordingMaterial& material = Material(m);
        // One 16-float matrix for each of the three bones.
        const std::vector<float>& palette = material.params.values["boneMatrix"];
        ASSERT_EQ(palette.size(), 3u * 16u);
        // The technique's sum over the 68-byte vertices: weights at 36, indices at 52.
        MeshSkelSegment& seg = *m.SkelPart(0);
        // SkinFromLod computes the software-skinned positions that the sum below must match.
        seg.SkinFromLod();
        const MeshVertexBuffer& buffer = *m.VertexBuffer(0);
        const MeshVertexBuffer::Range& range = buffer.Ranges()[0];
        // The range starts at firstVertex × kSkinStride bytes into the stream.
        const std::uint8_t* at = buffer.PositionNormalBuffer()->Bytes() + range.firstVertex * MeshVertexBuffer::kSkinStride;
        for (std::uint32_t v = 0; v < range.vertexCount; ++v, at += MeshVertexBuffer::kSkinStride) {
            float p[3], w[4], idx[4];
            std::memcpy(p, at, 12);
            std::memcpy(w, at + 36, 16);
            std::memcpy(idx, at + 52, 16);
            double out[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                // Indices are stored as floats and cast back to a palette slot. Each influence
                // adds weight × (p0·row0 + p1·row1 + p2·row2 + row3), the row-vector transform of
                // the position.
                const float* b = &palette[std::size_t(idx[k]) * 16];
                for (int c = 0; c < 3; ++c) out[c] += double(w[k]) * (p[0] * b[c] + p[1] * b[4 + c] + p[2] * b[8 + c] + b[12 + c]);
            }
            const Vec3 want = seg.Positions()[v];
            // The tolerance is 1e-4 absolute plus 1e-6 relative: for a coordinate of 100 it allows
            // 2e-4.
            EXPECT_NEAR(out[0], want.x, 1e-4 + 1e-6 * std::fabs(want.x)) << v;
            EXPECT_NEAR(out[1], want.y, 1e-4 + 1e-6 * std::fabs(want.y)) << v;
            EXPECT_NEAR(out[2], want.z, 1e-4 + 1e-6 * std::fabs(want.z)) << v;
        }
        // The opaque pass uploads full opacity.
        EXPECT_EQ(material.params.values["fAlpha"], std::vector<float>{1.0f});
        // world x view x projection, in double.
        const float* view = camera->GetViewMatrix();
        const float* proj = camera->GetProjectionMatrix();
        const std::vector<float>& vp = material.params.values["ViewProjMatrix"];
        ASSERT_EQ(vp.size(), 16u);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int j = 0; j < 4; ++j) {
                    double wv = 0;
                    // wv is entry (r, j) of world × view; multiplying it by column c of the
                    // projection gives entry (r, c) of the full product.
                    for (int i = 0; i < 4; ++i) wv += double(world.m[4 * r + i]) * view[4 * i + j];
                    sum += wv * proj[4 * j + c];
                }
                EXPECT_NEAR(vp[std::size_t(4 * r + c)], sum, 1e-4);
            }
        }
        // The world matrix is uploaded unchanged, float for float.
        EXPECT_EQ(material.params.values["worldMatrix"], std::vector<float>(world.m, world.m + 16));
    }
}

TEST_F(HardwareSkinTest, TechniquesAreSetOncePerPassAndRefusalsOnlyReport) {
    scope.renderer.SetCurrentRenderCamera(camera);
    MeshSkeletal& m = Posed(2);
    SubMesh& sub = *m.SkelPart(0)->GetSubMesh(0);
    // Drawing twice shows that the technique is set and its details printed only on the first
    // draw.
    m.DrawSubMeshes(world);
    m.DrawSubMeshes(world);
    EXPECT_EQ(DebugLinesWith("[skin] material setTechnique MeshBase::GetTechniqueHardwareSkin() succeed!"), 1u);
    EXPECT_EQ(DebugLinesWith("printallitems"), 1u);
    EXPECT_EQ(DebugLinesWith("technique file["), 1u);
    EXPECT_EQ(Material(m).prints, 1);
    EXPECT_NE(sub.SkinTechnique(), nullptr);
    // The alpha technique is not fetched until a transparent pass asks for it.
    EXPECT_EQ(sub.SkinAlphaTechnique(), nullptr);
    render::IEffect* opaque = sub.SkinTechnique();
    // Moving to the transparent pass gains the alpha technique and keeps the opaque one.
    sub.Renderable()->SetDrawPass(0x60);
    // Re-running the shader update after the pass change selects the alpha technique on the
    // material.
    m.SkelPart(0)->UpdateHardwareSkinShader(0, world, 0);
    EXPECT_EQ(sub.SkinTechnique(), opaque);
    EXPECT_EQ(sub.SkinAlphaTechnique(), world::HardwareSkinTechnique(true));
    EXPECT_EQ(Material(m).GetTechnique(), world::HardwareSkinTechnique(true));
    // The second setTechnique line comes from the switch to the alpha pass.
    EXPECT_EQ(DebugLinesWith("material setTechnique"), 2u);
    // A refused palette is reported and the rest goes on.
    Material(m).params.refused.insert("boneMatrix");
    Material(m).params.calls.clear();
    m.SkelPart(0)->UpdateHardwareSkinShader(0, world, 0);
    EXPECT_EQ(DebugLinesWith("submesh[skin] tech_name["), 1u);
    EXPECT_EQ(DebugLinesWith("UpdateHardwareSkinShader SetFloatArray failed!\nmeshsegment ptr["), 1u);
    const auto& calls = Material(m).params.calls;
    // Despite the failed palette, the view-projection matrix is still set.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("SetMatrix(ViewProjMatrix", 0) == 0; }));
}

TEST_F(HardwareSkinTest, WithoutARenderCameraTheTransformsAreLeftAlone) {
    // No render camera is made current here, unlike in the tests above.
    MeshSkeletal& m = Posed(2);
    Material(m).params.calls.clear();
    m.DrawSubMeshes(world);
    const auto& calls = Material(m).params.calls;
    // No matrix setter runs without a camera, yet the palette is still uploaded.
    for (const std::string& c : calls) EXPECT_EQ(c.find("Matrix("), std::string::npos) << c;
    EXPECT_TRUE(Material(m).params.values.count("boneMatrix"));
    EXPECT_FALSE(Material(m).params.values.count("lightDir")) << "no scene, no main light";
}

}  // namespace
