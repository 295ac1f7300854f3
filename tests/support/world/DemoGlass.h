#pragma once
// The sample model's glass, shared by the sample writer and the demo host that checks its
// picture: two square panes facing +z in front of the body (whose front face is at z = 0.5),
// one behind the other and offset so that they overlap in part. Each pane shows its own tint
// from the glass texture (texel `texel` of a 2 x 1 picture), drawn unlit, and lets the rest
// through by the tint's alpha. The nearer pane comes first in the file, so that only a sort
// draws the farther one first when the model is seen from its front.
#include <cstdint>

namespace quor::test {

struct DemoGlassPane {
    float x, y, z;  // centre
    float half;     // half the side
    std::uint32_t argb;
    int texel;
};

inline constexpr DemoGlassPane kDemoGlassPanes[2] = {
    {-0.055f, 0.56f, 1.0f, 0.3f, 0x991E46E6u, 0},  // blue, in front
    {0.055f, 0.44f, 0.6f, 0.3f, 0x99DC281Eu, 1},   // red, behind
};

// The effect technique the glass's material names; a host's renderer that offers it draws the
// glass blended, and reports it as transparent.
inline constexpr const char* kDemoGlassTechnique = "res/effect/glass.fx::TGlass";
inline constexpr const char* kDemoGlassTexture = "models\\sample_glass.tga";

}  // namespace quor::test
