#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "world/core/math/Matrix.h"
#include "world/mesh/MeshSegment.h"

namespace quor {

class MeshSkeletal;
class MeshSkeletalData;
class SkelAnimState;

// The arrays one skinning pass reads and writes: per vertex four bone-index bytes, four
// weights, a position and a normal (44 bytes read).
struct SkinStreams {
    const std::uint8_t* indices = nullptr;  // guard: lent (the streams of one skinning pass)
    const float* weights = nullptr;  // guard: lent (as indices)
    const Vec3* positions = nullptr;  // guard: lent (as indices)
    const Vec3* normals = nullptr;  // guard: lent (as indices)
    Vec3* outPositions = nullptr;  // guard: lent (as indices)
    Vec3* outNormals = nullptr;  // guard: lent (as indices)
};

// The bones a vertex uses (1 to 4) by its four index bytes, or 0 when it names none or one
// past the palette (skinning then leaves it as it was).
int SkinInfluences(const std::uint8_t* indices, std::uint32_t paletteSize);

// Vertices [first, first + count) of the streams through the palette: one bone (second index
// 255) at weight 1, else the weighted sum of up to four bone matrices. A vertex naming no bone,
// or a bone past the palette, is left as it was. `sse` selects the vector form.
void SkinVertexRange(const Matrix* palette, std::uint32_t paletteSize, const SkinStreams& s, std::uint32_t first,
                     std::uint32_t count, bool sse);

// One mesh file of a skeletal mesh: its skeleton, the bone-matrix palette (inverse bind x
// current bone matrix per bone) and the skinned vertex arrays.
class MeshSkelSegment : public MeshSegment {
public:
    explicit MeshSkelSegment(MeshData* data);
    ~MeshSkelSegment() override;

    bool LoadMaterials() override;
    // For 0xFFFE the box of the pose the palette holds (what is drawn, however the clips mix);
    // for a key, that key's bounds of the current animation; the static bounds for 0xFFFF or
    // without an animation.
    Bounds GetFrameBounds(std::uint32_t frame) const override;
    // For 0xFFFE the box of the sub-mesh in the pose the palette holds; else the sub-mesh
    // record's own (bind-pose) bounds.
    Bounds GetSubMeshFrameBounds(std::uint32_t subMesh, std::uint32_t frame) const override;
    // The box of sub-mesh i's vertices (every sub-mesh's for -1) under the palette; false
    // without vertices.
    bool PoseBound(int subMesh, Bounds& out) const;
    // Skins in software first when the pose changed and the mesh does not skin in hardware.
    void Update(const Matrix& world, bool force, render::IRenderCamera* camera) override;

    void SetOwner(const MeshSkeletal* owner, const SkelAnimState* state);
    MeshSkeletalData* Skeleton() const { return m_skeleton; }
    std::uint16_t BoneCount() const;

    // B(b) := inverse bind of b x current bone matrix of b, for every bone of the skeleton.
    void FillSkinningMatrices(const SkelAnimState& state);
    // The visible sub-meshes' vertices of the current LOD from the given arrays into the work
    // arrays; the geometry is marked changed.
    void SkinVertices(const Vec3* positions, const Vec3* normals);
    void SkinFromLod();
    // Every sub-mesh of the current LOD skinned by the bone matrices given (skeleton space,
    // one per bone) into arrays of the caller's: the palette and the work arrays, what the
    // segment draws, stay as they are. Vertices outside the sub-meshes keep the LOD's values.
    bool SkinAside(const Matrix* boneMatrices, std::uint32_t bones, std::vector<Vec3>& positions) const;
    void MarkPoseChanged() { m_poseChanged = 1; }
    bool PoseChanged() const { return m_poseChanged != 0; }
    void ResetSkinnedVertices() { ResetAnimatedVertices(); }

    // The hardware palette: one matrix per bone in bone order.
    const Matrix* BonePalette() const { return m_palette.get(); }
    std::uint32_t PaletteSize() const { return m_paletteSize; }
    // Palette entry i names bone i; 65535 past the end.
    std::uint16_t PaletteEntry(std::uint32_t i) const { return i < m_paletteSize ? std::uint16_t(i) : 0xFFFF; }

    // The sub-mesh technique update before a sub-mesh draws with hardware skinning.
    void UpdateHardwareSkinShader(std::uint32_t subMesh, const Matrix& world, std::uint32_t pass);

private:
    bool SkinStale() const;

    MeshSkeletalData* m_skeleton = nullptr;  // guard: lent (the skeletal data, which the owning mesh keeps)
    const MeshSkeletal* m_owner = nullptr;  // guard: outlives (the mesh that owns the segment)
    const SkelAnimState* m_state = nullptr;  // guard: lent (the drawing model's state, for one draw)
    std::unique_ptr<Matrix[]> m_palette;
    std::uint32_t m_paletteSize = 0;
    std::uint8_t m_poseChanged = 0;
    std::uint8_t m_warnedNoBindPose = 0;
    // What the work arrays hold: the LOD last skinned and, per sub-mesh, whether that skin
    // included it. A sub-mesh shown or a LOD taken while the pose stands still is skinned then.
    std::uint32_t m_skinnedLod = 0;
    std::vector<std::uint8_t> m_skinnedSubMeshes;
};

}  // namespace quor
