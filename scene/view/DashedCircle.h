#pragma once
// A mark the library draws for itself. Not installed, and not exported.

#include "platform/kernel/WqVector3D.h"

// A stippled circle through `start` about `centre` in the plane perpendicular to `axis`, in
// the current colour: 35 points 10 degrees apart in one line loop.
__attribute__((visibility("hidden"))) void DrawDashedCircle(const WqVector3D& start,
                                                            const WqVector3D& centre,
                                                            const WqVector3D& axis);
