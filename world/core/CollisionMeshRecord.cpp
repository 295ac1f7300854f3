/*
 * Loads a collision mesh (positions, 16-bit triangle indices and one word per vertex) into owned
 * vectors, or points at arrays owned elsewhere. Read and Attach both start with Release, so a
 * record never mixes the two sources. BuildPickTree builds a PolyTree over the current arrays
 * once, and Release frees it.
 */
#include "world/core/CollisionMeshRecord.h"

#include <memory>

#include "world/core/PolyTree.h"

namespace quor {

bool IndicesInRange(const std::uint16_t* indices, std::size_t triangleCount, std::uint32_t vertexCount) {
    // With 65536 or more vertices, every 16-bit index is valid, so no scan is needed.
    if (vertexCount >= 65536) return true;
    // One pass taking the largest index keeps this cheap on big meshes.
    std::uint16_t largest = 0;
    for (std::size_t i = 0, n = triangleCount * 3; i < n; ++i) largest = indices[i] > largest ? indices[i] : largest;
    // With no triangles, the answer is true. With 4 vertices and a largest index of 4, it is
    // false.
    return triangleCount == 0 || largest < vertexCount;
}

bool CollisionMeshRecord::Read(BinaryReader& in) {
    // Starting empty means any failure below leaves no stale arrays or tree behind.
    Release();
    flag = in.U8();
    if (!in.Ok()) return false;
    if (flag == 0) return true;
    const std::uint32_t n = in.U32();
    const std::uint32_t t = in.U32();
    // 12 + 4 bytes per vertex, 6 per triangle.
    if (!in.CheckCount(n, 16) || !in.CheckCount(std::uint64_t(n) * 16 + std::uint64_t(t) * 6, 1)) return false;
    ownPositions_.resize(n);
    ownIndices_.resize(std::size_t(t) * 3);
    ownWords_.resize(n);
    // Failure in the reader is sticky, so the three reads need only the one Ok check below.
    in.Vec3s(ownPositions_.data(), n);
    in.U16s(ownIndices_.data(), ownIndices_.size());
    in.U32s(ownWords_.data(), n);
    if (!in.Ok() || !IndicesInRange(ownIndices_.data(), t, n)) {
        // An index out of range marks the reader failed as well, so callers that test only Ok()
        // see it.
        in.Fail();
        Release();
        return false;
    }
    // The public pointers are set only after every check has passed.
    positions = ownPositions_.data();
    indices = ownIndices_.data();
    words = ownWords_.data();
    vertexCount = n;
    triangleCount = t;
    owns = true;
    return true;
}

void CollisionMeshRecord::Attach(const Vec3* p, const std::uint16_t* i, const std::uint32_t* w,
                                 std::uint32_t vc, std::uint32_t tc) {
    Release();
    positions = p;
    indices = i;
    words = w;
    vertexCount = vc;
    triangleCount = tc;
    owns = false;
}

bool CollisionMeshRecord::BuildPickTree(const Vec3& centre, const Vec3& half) {
    // An existing tree is kept, and any new centre and half are ignored.
    if (tree) return true;
    if (!positions || !indices || triangleCount == 0) return false;
    auto built = std::make_unique<PolyTree>();
    const PolyTree::Result* result = built->Build(centre, half, indices, &positions[0].x, triangleCount, vertexCount, 100);
    // A failed Build frees the partly built tree through the unique_ptr.
    if (!result) return false;
    treeResult = result;
    tree = built.release();
    return true;
}

void CollisionMeshRecord::Release() {
    delete tree;
    tree = nullptr;
    treeResult = nullptr;
    vertexCount = 0;
    triangleCount = 0;
    positions = nullptr;
    indices = nullptr;
    words = nullptr;
    owns = false;
    // Swapping with empty vectors gives back their capacity, not just their size.
    std::vector<Vec3>().swap(ownPositions_);
    std::vector<std::uint16_t>().swap(ownIndices_);
    std::vector<std::uint32_t>().swap(ownWords_);
}

}  // namespace quor
