#pragma once
// Rotation about an axis, for the dimensions and the views. The library's own: not installed,
// and not exported, so a host neither sees nor links it.

#include "platform/kernel/WqMatrix33D.h"
#include "platform/kernel/WqVector3D.h"

// Rotation by `angle` radians about the unit `axis`.
void MakeAxisRotMatrix(double angle, const WqVector3D& axis, WqMatrix33D& out);
