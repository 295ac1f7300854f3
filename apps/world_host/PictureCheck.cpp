/*
 * Reads written PNG files back and checks that each render looks plausible. There are four checks:
 * a model over a clear colour, two overlapping tinted glass panes blended back to front, a garden
 * with sky and ground split at a horizon, and particles inside a rectangle. Each check loads RGBA
 * pixels with stb_image, measures pixel counts or mean colours, and prints one ok or FAIL line
 * through Report. Report adds each failure to g_failed, which FailedPictureChecks returns.
 * ProjectPoint and ProjectGlass turn world points into pixel positions with row-vector matrices,
 * so callers can tell the checks where to look.
 */
#include "apps/world_host/PictureCheck.h"

#include "tests/support/world/DemoGlass.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace quor::demo {

namespace {

// Failures across every check in the process; nothing here resets it.
int g_failed = 0;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // Row-major, four bytes per pixel; there is no bounds check, so callers must keep x and y
    // inside the picture.
    const std::uint8_t* At(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

// The file as written, read back: what a person opening it sees.
bool Load(const std::string& path, Picture& out) {
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes stb_image return RGBA whatever the file holds, so the copy below
    // is w*h*4 bytes.
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!pixels) return false;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

// Packs red, green and blue into 24 bits and ignores alpha, so pixels that differ only in alpha
// count as one colour.
std::uint32_t Key(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }

// Pixels other than the most common colour.
int OffDominant(const Picture& picture) {
    // A picture that is one flat colour gives 0.
    std::map<std::uint32_t, int> counts;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) ++counts[Key(picture.At(x, y))];
    int most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    return picture.width * picture.height - most;
}

// Sum of absolute red, green and blue differences, from 0 to 765; alpha plays no part.
int Distance(const std::uint8_t* p, std::uint32_t argb) {
    return std::abs(int(p[0]) - int(argb >> 16 & 0xFF)) + std::abs(int(p[1]) - int(argb >> 8 & 0xFF)) +
           std::abs(int(p[2]) - int(argb & 0xFF));
}

// Shades among the pixels kept: brightness steps of 16 (of 255) that at least a small share of
// them fall in, so that stray edge pixels do not count as a shade.
struct Shades {
    // Sixteen brightness bins, each 16 levels wide.
    std::vector<int> bins = std::vector<int>(16, 0);
    int pixels = 0;
    void Add(const std::uint8_t* p) {
        // Brightness is the 30/59/11 weighted sum divided by 100, then by 16; white gives 255 / 16
        // = 15, and min caps the bin at 15.
        ++bins[std::min(15, (int(p[0]) * 30 + int(p[1]) * 59 + int(p[2]) * 11) / 100 / 16)];
        ++pixels;
    }
    int Count() const {
        // A bin counts as a shade only with at least 3 pixels or one percent of those added,
        // whichever is larger; with 5000 pixels that is 50.
        const int least = std::max(3, pixels / 100);
        return int(std::count_if(bins.begin(), bins.end(), [&](int n) { return n >= least; }));
    }
};

// Sky: blue over red and not green-dominant; ground: green over red and blue.
bool IsSky(const std::uint8_t* p) { return int(p[2]) > int(p[0]) + 12 && int(p[2]) >= int(p[1]); }
// Both tests need a margin over the other channels, so grey pixels are neither sky nor ground.
bool IsGround(const std::uint8_t* p) { return int(p[1]) > int(p[0]) + 8 && int(p[1]) > int(p[2]) + 8; }

// Returns ok unchanged so callers can combine results; every failure adds one to g_failed.
bool Report(bool ok, const std::string& path, const std::string& what) {
    std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", path.c_str(), what.c_str());
    if (!ok) ++g_failed;
    return ok;
}

// A file that cannot be read counts as a failed check.
bool Unreadable(const std::string& path) { return Report(false, path, "cannot be read back as a PNG"); }

}  // namespace

bool CheckModelPicture(const std::string& path, std::uint32_t clearArgb) {
    Picture picture;
    if (!Load(path, picture)) return Unreadable(path);
    const int off = OffDominant(picture);
    Shades model;
    // Pixels more than 24 from the clear colour are taken as the model.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (Distance(picture.At(x, y), clearArgb) > 24) model.Add(picture.At(x, y));
    const int area = picture.width * picture.height;
    // Passes when at least 0.5% of pixels differ from the commonest colour, at least 1% differ
    // from the clear colour, and those show more than one shade. For a 640x480 picture that means
    // 1536 and 3072 pixels.
    const bool ok = off * 200 >= area && model.pixels * 100 >= area && model.Count() > 1;
    char text[256];
    std::snprintf(text, sizeof text,
                  "not one colour (%d pixels off the commonest), model over the background (%d pixels), %d shades on it",
                  off, model.pixels, model.Count());
    return Report(ok, path, text);
}

namespace {

// A world point times the view, times the projection (row vectors): x, y, z, w.
void Clip(const float* point, const float* view, const float* projection, float clip[4]) {
    // w = 1 lets the view's translation row take effect.
    const float p[4] = {point[0], point[1], point[2], 1.0f};
    float seen[4] = {};
    for (int c = 0; c < 4; ++c) {
        clip[c] = 0.0f;
        for (int r = 0; r < 4; ++r) seen[c] += p[r] * view[r * 4 + c];
    }
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) clip[c] += seen[r] * projection[r * 4 + c];
}

// Row-vector world transform with w = 1; the translation comes from elements 12 to 14.
void Transform(const float* point, const float* world, float out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = point[0] * world[c] + point[1] * world[4 + c] + point[2] * world[8 + c] + world[12 + c];
}

struct Rgb {
    float c[3] = {0, 0, 0};
    static Rgb Of(std::uint32_t argb) {
        Rgb r;
        // Red goes to c[0] and blue to c[2]; alpha is dropped.
        for (int k = 0; k < 3; ++k) r.c[k] = float(argb >> (16 - 8 * k) & 0xFF);
        return r;
    }
    float To(const Rgb& o) const {
        float d = 0.0f;
        for (int k = 0; k < 3; ++k) d += (c[k] - o.c[k]) * (c[k] - o.c[k]);
        // Euclidean RGB distance, at most about 441.
        return std::sqrt(d);
    }
};

// Signed distances of a point from the edges of a convex quad, positive inside; the least.
float Inside(const ScreenPoint q[4], float x, float y) {
    // Twice the signed area by the shoelace formula; its sign gives the winding, so inside
    // distances come out positive whichever way the corners run.
    float area = 0.0f;
    for (int i = 0; i < 4; ++i) area += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    const float turn = area < 0.0f ? -1.0f : 1.0f;
    float least = 1e30f;
    for (int i = 0; i < 4; ++i) {
        const ScreenPoint& a = q[i];
        const ScreenPoint& b = q[(i + 1) % 4];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float length = std::sqrt(ex * ex + ey * ey);
        // A zero-length or NaN edge makes every point count as far outside.
        if (!(length > 0.0f)) return -1e30f;
        // The cross product divided by the edge length is the perpendicular distance from the
        // edge's line.
        least = std::min(least, turn * (ex * (y - a.y) - ey * (x - a.x)) / length);
    }
    return least;
}

// The mean colour of a region and its pixel count.
struct Region {
    // The sum of the RGB values, divided by pixels in Mean.
    Rgb sum;
    int pixels = 0;
    void Add(const std::uint8_t* p) {
        for (int k = 0; k < 3; ++k) sum.c[k] += float(p[k]);
        ++pixels;
    }
    Rgb Mean() const {
        Rgb m;
        // An empty region's mean is black instead of a division by zero.
        for (int k = 0; k < 3; ++k) m.c[k] = pixels ? sum.c[k] / float(pixels) : 0.0f;
        return m;
    }
};

// SkyAround reads 2 pixels each way, so callers pass a margin of 2 to keep the patch inside the
// picture.
bool InPicture(const Picture& picture, const ScreenPoint& p, int margin) {
    return p.x >= float(margin) && p.y >= float(margin) && p.x < float(picture.width - margin) &&
           p.y < float(picture.height - margin);
}

// The 5 x 5 patch around a point: its sky pixels and its mean colour.
int SkyAround(const Picture& picture, const ScreenPoint& p, Rgb* mean = nullptr) {
    // Truncates the point to a pixel; the 25 reads rely on the caller's InPicture check.
    int sky = 0;
    Region patch;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const std::uint8_t* pixel = picture.At(int(p.x) + dx, int(p.y) + dy);
            sky += IsSky(pixel);
            patch.Add(pixel);
        }
    if (mean) *mean = patch.Mean();
    return sky;
}

}  // namespace

ScreenPoint ProjectPoint(const float* point, const float* view, const float* projection, int width, int height) {
    float clip[4];
    Clip(point, view, projection, clip);
    // A point at or behind the eye (w not positive, or NaN) gives ScreenPoint{}.
    if (!(clip[3] > 0.0f)) return ScreenPoint{};
    // Maps NDC -1..1 to 0..width and flips y so that +1 is the top row; with width 640, an NDC x
    // of 0 gives 320.
    return ScreenPoint{(clip[0] / clip[3] + 1.0f) * 0.5f * float(width), (1.0f - clip[1] / clip[3]) * 0.5f * float(height)};
}

GlassOnScreen ProjectGlass(const float* world, const float* view, const float* projection, int width, int height) {
    GlassOnScreen out;
    float depth[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const test::DemoGlassPane& pane = test::kDemoGlassPanes[i];
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k) {
            // Corners lie ±half around the pane's centre, in its plane at z.
            const float local[3] = {pane.x + corners[k][0] * pane.half, pane.y + corners[k][1] * pane.half, pane.z};
            float at[3];
            Transform(local, world, at);
            out.corners[i][k] = ProjectPoint(at, view, projection, width, height);
            // As soon as a corner lands with both coordinates negative, the result is
            // GlassOnScreen{}.
            if (out.corners[i][k].x < 0.0f && out.corners[i][k].y < 0.0f) return GlassOnScreen{};
        }
        const float centre[3] = {pane.x, pane.y, pane.z};
        float at[3];
        Transform(centre, world, at);
        // View-space z of the pane's centre: the third column of the row-vector view matrix.
        depth[i] = at[0] * view[2] + at[1] * view[6] + at[2] * view[10] + view[14];
        out.tints[i] = pane.argb;
    }
    // After the swap, index 0 holds the pane with the smaller view z, which CheckGlass treats as
    // the nearer.
    if (depth[1] < depth[0]) {
        std::swap(out.corners[0], out.corners[1]);
        std::swap(out.tints[0], out.tints[1]);
    }
    out.shown = true;
    return out;
}

bool CheckGlass(const std::string& path, const GlassOnScreen& glass) {
    Picture picture;
    if (!Load(path, picture)) return Unreadable(path);
    if (!glass.shown) return Report(false, path, "glass: not in view");
    // Pixels this far inside or outside a pane's edges are its own or not, whatever the
    // rasteriser does at the edges.
    constexpr float kMargin = 2.0f;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const auto& pane : glass.corners)
        for (const ScreenPoint& p : pane) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    Region both, nearAlone, farAlone;
    // Only the panes' joint bounding box is scanned, clipped to the picture.
    for (int y = std::max(0, int(y0)); y < std::min(picture.height, int(y1) + 1); ++y)
        for (int x = std::max(0, int(x0)); x < std::min(picture.width, int(x1) + 1); ++x) {
            // Tests pixel centres, hence the 0.5 offset.
            const float nearIn = Inside(glass.corners[0], float(x) + 0.5f, float(y) + 0.5f);
            const float farIn = Inside(glass.corners[1], float(x) + 0.5f, float(y) + 0.5f);
            // A pixel within 2 of either pane's edge falls in no region.
            if (nearIn >= kMargin && farIn >= kMargin) both.Add(picture.At(x, y));
            else if (nearIn >= kMargin && farIn <= -kMargin) nearAlone.Add(picture.At(x, y));
            else if (farIn >= kMargin && nearIn <= -kMargin) farAlone.Add(picture.At(x, y));
        }
    const Rgb nearTint = Rgb::Of(glass.tints[0]), farTint = Rgb::Of(glass.tints[1]);
    const Rgb overlap = both.Mean(), nearOnly = nearAlone.Mean(), farOnly = farAlone.Mean();
    const float toNear = overlap.To(nearOnly), toFar = overlap.To(farOnly);
    constexpr int kLeast = 20;
    // Every region needs at least 20 pixels; otherwise all three verdicts are false.
    const bool seen = both.pixels >= kLeast && nearAlone.pixels >= kLeast && farAlone.pixels >= kLeast;
    // Drawn back to front, the overlap is the nearer pane over the farther one: the nearer's
    // share leads, and the overlap looks like the nearer pane alone.
    const bool sorted = seen && 2.0f * toNear < toFar;
    const bool ownTints = seen && nearOnly.To(nearTint) < nearOnly.To(farTint) && farOnly.To(farTint) < farOnly.To(nearTint);
    const float through = nearOnly.To(nearTint);
    // The nearer pane alone must be at least 24 from its own tint, showing that something behind
    // it comes through.
    const bool blended = seen && through >= 24.0f;
    char text[512];
    std::snprintf(text, sizeof text,
                  "glass sorted back to front: where the panes overlap (%d pixels) the colour is %.0f from the "
                  "nearer pane alone and %.0f from the farther alone (%d and %d pixels), each alone %s its own tint, "
                  "the nearer %s what stands behind it (%.0f from its tint)",
                  both.pixels, double(toNear), double(toFar), nearAlone.pixels, farAlone.pixels,
                  ownTints ? "shows" : "does NOT show", blended ? "blended over" : "NOT blended over", double(through));
    return Report(sorted && ownTints && blended, path, text);
}

bool CheckGardenPicture(const std::string& path, int horizonRow, const SkyMarks* marks) {
    Picture picture;
    if (!Load(path, picture)) return Unreadable(path);
    const int off = OffDominant(picture);
    // Clamped into 0..height; at either end one side holds no pixels and the check fails on above
    // or below being 0.
    const int horizon = std::clamp(horizonRow, 0, picture.height);
    int sky = 0, ground = 0;
    Shades standing;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            // Sky below the horizon or ground above it is counted nowhere; only pixels that are
            // neither sky nor ground add shades.
            if (y < horizon && IsSky(p)) ++sky;
            else if (y >= horizon && IsGround(p)) ++ground;
            else if (!IsSky(p) && !IsGround(p)) standing.Add(p);
        }
    // At least a twentieth of each side of the horizon shows its own.
    const int above = horizon * picture.width, below = (picture.height - horizon) * picture.width;
    // Needs 0.5% of pixels off the commonest colour, a twentieth of each side matching, and more
    // than one shade on what stands there.
    const bool ok = off * 200 >= picture.width * picture.height && above > 0 && below > 0 && sky * 20 >= above &&
                    ground * 20 >= below && standing.Count() > 1;
    char text[320];
    std::snprintf(text, sizeof text,
                  "not one colour (%d pixels off the commonest), horizon at row %d, sky %d of %d pixels above it, "
                  "ground %d of %d below it, %d shades on what stands there (%d pixels)",
                  off, horizon, sky, above, ground, below, standing.Count(), standing.pixels);
    const bool first = Report(ok, path, text);
    // Without marks, the first result is the whole result.
    if (!marks) return first;
    // The sky is drawn behind the scene: sky beside and above what stands before it, and where
    // it stands its own colour, not the sky's of that height.
    const bool inside = InPicture(picture, marks->on, 2) && InPicture(picture, marks->beside, 2) &&
                        InPicture(picture, marks->above, 2);
    // If a point is outside, on and beside stay black, apart is 0 and the second check fails.
    Rgb on, beside;
    const int skyBeside = inside ? SkyAround(picture, marks->beside, &beside) : 0;
    const int skyAbove = inside ? SkyAround(picture, marks->above) : 0;
    // Only the mean colour is wanted here; the sky count is ignored.
    if (inside) SkyAround(picture, marks->on, &on);
    const float apart = on.To(beside);
    std::snprintf(text, sizeof text,
                  "sky behind the scene: the %s stands before it (its colour %.0f from the sky beside it), sky "
                  "beside it and above it (%d and %d of 25 pixels)%s",
                  marks->name.c_str(), double(apart), skyBeside, skyAbove, inside ? "" : " (a point is outside the picture)");
    // Needs 20 of 25 patch pixels to be sky both beside and above, and the on patch more than 24
    // away. Report runs before && first, so both lines are always printed.
    return Report(inside && apart > 24.0f && skyBeside >= 20 && skyAbove >= 20, path, text) && first;
}

bool CheckEffectPicture(const std::string& path, std::uint32_t clearArgb, const int rect[4]) {
    Picture picture;
    if (!Load(path, picture)) return Unreadable(path);
    const int off = OffDominant(picture);
    // rect holds x, y, width and height, clamped to the picture; a rectangle wholly outside leaves
    // nothing to scan and finds no particles.
    const int x0 = std::clamp(rect[0], 0, picture.width), x1 = std::clamp(rect[0] + rect[2], 0, picture.width);
    const int y0 = std::clamp(rect[1], 0, picture.height), y1 = std::clamp(rect[1] + rect[3], 0, picture.height);
    int particles = 0;
    // A stricter threshold than the model check: more than 40 from the clear colour.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Distance(picture.At(x, y), clearArgb) > 40) ++particles;
    // At least 20 such pixels inside the rectangle, plus 0.5% of the picture off its commonest
    // colour.
    const bool ok = off * 200 >= picture.width * picture.height && particles >= 20;
    char text[256];
    std::snprintf(text, sizeof text,
                  "not one colour (%d pixels off the commonest), %d particle pixels where the systems emit "
                  "(%d x %d at %d, %d)",
                  off, particles, x1 - x0, y1 - y0, x0, y0);
    return Report(ok, path, text);
}

int FailedPictureChecks() { return g_failed; }

}  // namespace quor::demo
