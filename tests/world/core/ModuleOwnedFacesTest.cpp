// Who may delete what a host holds, read from the installed faces: the module's own objects
// (scenes, their objects, groups and tracks) go through the module's release and destroy slots,
// so a host's `delete` on them does not compile; the objects the host is told to delete keep a
// public virtual destructor.
#include <gtest/gtest.h>

#include <type_traits>

#include "world/WorldHost.h"

namespace {

using namespace quor::world;

template <class Face>
constexpr bool kHostDeletes = std::is_destructible_v<Face> && std::has_virtual_destructor_v<Face>;

TEST(ModuleOwnedFaces, OnlyTheHostsObjectsTakeDelete) {
    struct Case {
        const char* face;
        bool hostDeletes;
        bool expected;
    };
    const Case cases[] = {
        // Made for the host, which deletes them.
        {"IPlaneFog", kHostDeletes<IPlaneFog>, true},
        {"IBlaze", kHostDeletes<IBlaze>, true},
        {"IElectricity", kHostDeletes<IElectricity>, true},
        {"IAreaData", kHostDeletes<IAreaData>, true},
        // The module's: released or destroyed through its slots.
        {"IScene", std::is_destructible_v<IScene>, false},
        {"ISpaceObject", std::is_destructible_v<ISpaceObject>, false},
        {"ILodGroup", std::is_destructible_v<ILodGroup>, false},
        {"ITrack", std::is_destructible_v<ITrack>, false},
        {"IWaterBlock", std::is_destructible_v<IWaterBlock>, false},
        {"IVisibleObject", std::is_destructible_v<IVisibleObject>, false},
        {"IModel", std::is_destructible_v<IModel>, false},
        {"IFxBase", std::is_destructible_v<IFxBase>, false},
        {"IPicture", std::is_destructible_v<IPicture>, false},
        {"ICamera", std::is_destructible_v<ICamera>, false},
        {"ILight", std::is_destructible_v<ILight>, false},
        {"IPrimObject", std::is_destructible_v<IPrimObject>, false},
        {"ISpaceLines", std::is_destructible_v<ISpaceLines>, false},
        {"ISkyObject", std::is_destructible_v<ISkyObject>, false},
        {"ISpeaker", std::is_destructible_v<ISpeaker>, false},
        {"IAreaReverb", std::is_destructible_v<IAreaReverb>, false},
        {"IBSPTree", std::is_destructible_v<IBSPTree>, false},
        {"IWorld", std::is_destructible_v<IWorld>, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.hostDeletes, c.expected) << c.face;
}

}  // namespace
