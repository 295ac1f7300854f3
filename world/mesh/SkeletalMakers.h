#pragma once

namespace quor {

class MeshBase;
class MeshData;

// The skeletal mesh and its data belong to the skeleton floor, above this one. It registers
// their makers at start-up (static initialisers of the files that define them); the mesh
// cache and the models make them through these, never by naming the classes.
struct SkeletalMakers {
    MeshBase* (*mesh)() = nullptr;
    MeshData* (*data)() = nullptr;
};

SkeletalMakers& SkeletalMeshMakers();

}  // namespace quor
