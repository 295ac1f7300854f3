#pragma once
// The centre-of-mass marker's drawing, shared by the two centre-of-mass overlays. The
// library's own: not installed, and not exported.

#include "scene/view/KytPlatform.h"

// The sphere and the plumb line of a centre of mass at a fixed point (size, quadric and up
// axis as the link's marker).
__attribute__((visibility("hidden"))) void DrawCOMMarker(GLUquadricObj* quadric, float size,
                                                         const WqVector3D& centre);
// The up-axis index as the markers read it: 1 y, 2 z, any other value x.
__attribute__((visibility("hidden"))) int COMUpAxis();
