/*
 * Holds the one table of skeletal mesh makers, built on first use.
 */
#include "world/mesh/SkeletalMakers.h"

namespace quor {

// A function-local static, so makers registered by other files' static initialisers find the table
// built whatever their order.
SkeletalMakers& SkeletalMeshMakers() {
    static SkeletalMakers makers;
    return makers;
}

}  // namespace quor
