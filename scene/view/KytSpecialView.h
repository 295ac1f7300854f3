#pragma once
// Helpers shared by the special views (not exported).

#include "platform/kernel/WqVector3D.h"

class KytViewPort;

// Fits the viewport's depth range round the box [min, max]: eye distance from the look-at
// point to the box centre plus the fit distance of half the diagonal, near plane 0,
// far plane at the far rate; reloads the projection and the camera. Needs a current context.
__attribute__((visibility("hidden"))) void FitDepthToBox(KytViewPort* viewport,
                                                         const WqVector3D& min,
                                                         const WqVector3D& max);

// The eye distance that shows a sphere of `radius` round the look-at point whole: the
// viewport's distance rate times the radius in parallel; in perspective farther, so that the
// sphere lies inside the frustum of the field of view the rate gives.
__attribute__((visibility("hidden"))) double FitDistance(const KytViewPort& viewport, double radius);
