// A model that changes its file takes its copies (the models sharing its mesh) along, and each
// of them lets go of what hangs on it. The host may have hung those models on one another: what
// one's release frees is then no longer a copy to change, and nothing freed is read. Driven
// through the installed headers with files loaded at once; the answer is checked against a
// plain model of what each release frees, and memory is counted whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"
#include "world/core/TransformStore.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

std::size_t LiveObjects() { return world::TransformStore::Instance().LiveBlocks(); }

world::ISpaceObject* Face(world::IModel* m) { return world::SpaceObjectInterface(m->GetSpaceObject(0)); }

// Three models of "hero.mom": model 0 loaded, 1 and 2 its copies. `hung[i]` is the model that
// model i is hung on (-1: none); model `changed` changes its file to "crown.mom" (one natural
// child, a "hero.mom").
struct Case {
    const char* name;
    int hung[3];
    int changed;
};
const Case kCases[] = {
    {"nothing hung", {-1, -1, -1}, 0},
    {"the loaded model hung on the copy that changes", {1, -1, -1}, 1},
    {"a copy hung on the loaded model that changes", {-1, 0, -1}, 0},
    {"the copy that changes hung on the loaded model", {-1, 0, -1}, 1},
    {"a copy hung on another copy", {-1, -1, 1}, 0},
    {"the copy that changes hung on a copy hung on the loaded model", {-1, 0, 1}, 2},
    {"a chain down from the model that changes", {-1, 0, 1}, 0},
};

// Whether model i is in the subtree hung on model `top` (itself included).
bool Under(const Case& c, int i, int top) {
    for (int at = i; at >= 0; at = c.hung[at])
        if (at == top) return true;
    return false;
}

TEST(ChangedFileOfHungCopies, NothingAReleaseFreesIsChangedOrRead) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WorldFixture fx;
        test::UseHostObjects(fx);
        const std::size_t before = LiveObjects();
        world::IScene* scene = test::NewSceneWithCamera();
        ASSERT_NE(scene, nullptr);
        // The answer a load at once gives, in a scene of its own.
        world::IScene* reference = test::NewSceneWithCamera();
        world::IModel* loaded[2] = {reference->CreateModel("hero.mom", 0, 0, nullptr),
                                    reference->CreateModel("crown.mom", 0, 0, nullptr)};
        ASSERT_TRUE(loaded[0] && loaded[1]);
        world::IModel* models[3] = {};
        models[0] = scene->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_NE(models[0], nullptr);
        for (int i = 1; i < 3; ++i) {
            models[i] = scene->CreateModelFromData(models[0], 0);
            ASSERT_NE(models[i], nullptr);
        }
        std::uint32_t ids[3];
        for (int i = 0; i < 3; ++i) ids[i] = Face(models[i])->GetId();
        for (int i = 0; i < 3; ++i)
            if (c.hung[i] >= 0) {
                ASSERT_TRUE(Face(models[c.hung[i]])->AddAttachment(Face(models[i]), false));
            }

        // The model: the changed model lets go of what hangs on it, then each copy still
        // standing (in the order made) of what hangs on it; the changed model, if still
        // standing, then gives its file to the copies still standing.
        bool gone[3] = {};
        auto release = [&](int top) {
            for (int i = 0; i < 3; ++i)
                if (i != top && Under(c, i, top)) gone[i] = true;
        };
        release(c.changed);
        for (int i = 0; i < 3; ++i)
            if (i != c.changed && !gone[i]) release(i);
        const bool changedStands = !gone[c.changed];

        EXPECT_EQ(scene->ChangeModelFile(models[c.changed], "crown.mom"), changedStands);
        test::WorldFrames(2);
        int standing = 0;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("model " + std::to_string(i));
            EXPECT_EQ(World::Instance().IsObjectIdRegistered(ids[i]), !gone[i]);
            if (gone[i]) continue;
            ++standing;
            // As a model loaded at once from the file it shows, with nothing else hung on it.
            world::IModel* like = loaded[changedStands ? 1 : 0];
            EXPECT_STREQ(models[i]->GetMeshFileName().c_str(), like->GetMeshFileName().c_str());
            EXPECT_EQ(models[i]->GetAttachedCount(), like->GetAttachedCount());
        }
        // Each crown carries its natural child (as the loaded one does).
        EXPECT_EQ(scene->GetModelCount(), standing * (1 + loaded[changedStands ? 1 : 0]->GetAttachedCount()));
        World::Instance().DestroyScene(scene);
        World::Instance().DestroyScene(reference);
        EXPECT_EQ(LiveObjects(), before);
    }
}

}  // namespace
