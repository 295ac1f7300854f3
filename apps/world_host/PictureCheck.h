#pragma once
// The demo's picture checks: each reads a written picture back and prints one line,
// "ok   FILE: what was verified (counts)" or "FAIL FILE: what is missing (counts)", so that a
// picture that shows nothing readable fails the demo.
#include <cstdint>
#include <string>

namespace quor::demo {

// The colour the model, effect and figure frames are cleared to.
constexpr std::uint32_t kDemoClearArgb = 0xFF203040u;

// A model (or figure) against the clear colour: not one colour, the model's pixels, and more
// than one shade on them (its faces lit from different sides, or its texture).
bool CheckModelPicture(const std::string& path, std::uint32_t clearArgb);

// A point of the picture (pixels, from the top left).
struct ScreenPoint {
    float x = -1.0f, y = -1.0f;
};

// The sample model's glass as the picture shows it: each pane's corners on screen and its
// tint, the nearer pane first. `shown` is false when the model has no glass or a pane is
// behind the eye.
struct GlassOnScreen {
    bool shown = false;
    ScreenPoint corners[2][4];
    std::uint32_t tints[2] = {0, 0};
};
// The glass of a model with that world matrix (16 floats, rows), seen through a camera's view
// and projection matrices (rows, as a render camera gives them) in a picture of that size.
GlassOnScreen ProjectGlass(const float* world, const float* view, const float* projection, int width, int height);
// Where a world point lands in a picture of that size (x, y negative when behind the eye).
ScreenPoint ProjectPoint(const float* point, const float* view, const float* projection, int width, int height);

// The glass drawn back to front: where the panes overlap, the colour is that of the nearer
// pane alone rather than the farther's (the nearer drawn over the farther); each pane alone
// shows its own tint, and the nearer lets what stands behind it show through.
bool CheckGlass(const std::string& path, const GlassOnScreen& glass);

// Something that stands before the garden's sky: a point on it, and points of the sky beside
// it (at the same height) and above it.
struct SkyMarks {
    std::string name;
    ScreenPoint on, beside, above;
};
// The garden: sky pixels above the horizon row, ground pixels below it, and more than one
// shade on what stands on the ground; the sky behind what stands, when marks are given.
bool CheckGardenPicture(const std::string& path, int horizonRow, const SkyMarks* marks = nullptr);
// Effects against the clear colour: not one colour, and the pixels of the particles in the
// rectangle (x, y, width, height, pixels) their systems fill on screen.
bool CheckEffectPicture(const std::string& path, std::uint32_t clearArgb, const int particleRect[4]);
// Checks that failed in this run.
int FailedPictureChecks();

}  // namespace quor::demo
