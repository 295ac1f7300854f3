#pragma once

namespace quor {
class AsyncData;
}

namespace quor::world {

class ModelBase;

// The load records of a model's extra files (a mesh, an animation, a material file) that the
// host's loader runs. The records live with the scenes' records (world/scene/AsyncRecords.h),
// whose maker registers itself here at start-up; the models see only this face. Each answer
// is null when the path does not fit or no record could be made.
class ModelFileLoads {
public:
    // `counted`: the model counted the load as loader work; the record's load ends it.
    virtual AsyncData* CreateAddMeshData(ModelBase* model, const char* path, bool counted = false) = 0;
    virtual AsyncData* CreateAnimationData(ModelBase* model, const char* path) = 0;
    virtual AsyncData* CreateMaterialData(ModelBase* model, const char* path) = 0;

    // The registered maker (null before the scene floor registered it).
    static ModelFileLoads* Registered();
    static void Register(ModelFileLoads* (*source)());

protected:
    ~ModelFileLoads() = default;
};

}  // namespace quor::world
