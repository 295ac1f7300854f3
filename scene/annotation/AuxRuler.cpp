/*
 * Draws a measuring grid as a flat overlay in the screen plane through the camera's look-at point.
 * It fills a dark-blue rectangle the size of the visible area, then adds a white border and centre
 * cross, grid lines every 100, 10 and 50 units, and magenta ticks every 10 along the cross. Draw
 * builds unit screen axes h and v from the camera and passes them to DrawSection and
 * DrawDivisions. Each of those first asks Resolvable whether its spacing fits the current GL
 * viewport. The viewport comes from Scene at every draw; Scene is bound by Create or copied from a
 * source ruler.
 */
#include "scene/annotation/AuxRuler.h"

#include <cmath>
#include <new>

#include "scene/view/KytCamera.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "scene/view/KytSelectGl.h"

namespace {
constexpr double kEps = 2.220446e-16;

// Returns v unchanged when its squared length or length is at most kEps, so a zero vector stays
// zero instead of being divided by zero.
WqVector3D Unit(const WqVector3D& v)
{
    const double l2 = v.Length2();
    if (l2 <= kEps)
        return v;
    const double l = std::sqrt(l2);
    return l <= kEps ? v : v * (1.0 / l);
}

void Vertex(const WqVector3D& p)
{
    KytSelectGl::Vertex3d(p.x, p.y, p.z);
}
}  // namespace

AuxRuler::AuxRuler(unsigned int id) : KytAuxContents(id) {}

AuxRuler::AuxRuler(const AuxRuler* source) : KytAuxContents(source)
{
    // A null source leaves Scene unbound, and Draw then returns early.
    if (source)
        Scene = source->Scene;
}

AuxRuler::~AuxRuler() = default;

void AuxRuler::Create(KytScene* scene)
{
    if (scene)
        Scene.Bind(scene);
}

KytAuxContents* AuxRuler::Duplicate()
{
    // With nothrow the result is null when allocation fails; no exception is thrown.
    return new (std::nothrow) AuxRuler(this);
}

bool AuxRuler::Resolvable(double halfW, double halfH, double spacing)
{
    // Zero-filled, so if the query leaves vp untouched, a 0x0 viewport rejects any spacing that
    // yields at least one line.
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // Example: halfW 5000 at spacing 10 gives 500 lines per half; an 800-pixel-wide viewport
    // allows 400, so this spacing is skipped.
    return std::floor(halfW / spacing) <= vp[2] / 2.0 && std::floor(halfH / spacing) <= vp[3] / 2.0;
}

void AuxRuler::DrawSection(const WqVector3D& m, const WqVector3D& h, const WqVector3D& v,
                           const WqVector3D& x, const WqVector3D& y, double halfW, double halfH,
                           double spacing) const
{
    if (!Resolvable(halfW, halfH, spacing))
        return;
    // k starts at 1 because the line at offset 0 is the centre cross, which Draw has already
    // drawn.
    const double n = std::floor(halfW / spacing), mm = std::floor(halfH / spacing);
    KytSelectGl::Begin(GL_LINES);
    for (double k = 1; k <= n; ++k)
        for (double sign : {1.0, -1.0}) {
            // Each vertical grid line sits k spacings along h on either side and spans the full
            // height, from +y to -y.
            const WqVector3D p = m + h * (sign * k * spacing);
            Vertex(p + y);
            Vertex(p - y);
        }
    for (double k = 1; k <= mm; ++k)
        for (double sign : {1.0, -1.0}) {
            const WqVector3D q = m + v * (sign * k * spacing);
            Vertex(q + x);
            Vertex(q - x);
        }
    KytSelectGl::End();
}

void AuxRuler::DrawDivisions(const WqVector3D& m, const WqVector3D& h, const WqVector3D& v,
                             double halfW, double halfH, double spacing) const
{
    if (!Resolvable(halfW, halfH, spacing))
        return;
    const double n = std::floor(halfW / spacing), mm = std::floor(halfH / spacing);
    // Ticks are half a spacing long on each side, so spacing 10 gives 10-unit ticks crossing the
    // axis.
    const WqVector3D tv = v * (0.5 * spacing), th = h * (0.5 * spacing);
    KytSelectGl::Begin(GL_LINES);
    for (double k = 1; k <= n; ++k)
        for (double sign : {1.0, -1.0}) {
            // The ticks on the horizontal axis run along v, and those on the vertical axis run
            // along h.
            const WqVector3D p = m + h * (sign * k * spacing);
            Vertex(p + tv);
            Vertex(p - tv);
        }
    for (double k = 1; k <= mm; ++k)
        for (double sign : {1.0, -1.0}) {
            const WqVector3D q = m + v * (sign * k * spacing);
            Vertex(q + th);
            Vertex(q - th);
        }
    KytSelectGl::End();
}

void AuxRuler::Draw()
{
    // Drawing turned off and a missing viewport both end the draw.
    const KytViewPort* viewport = m_bDraw ? GetViewPort() : nullptr;
    if (!viewport)
        return;
    const KytCamera* camera = viewport->GetActiveCamera();
    if (!camera)
        return;
    const WqVector3D m = camera->GetLookAtPosition();
    const WqVector3D v = Unit(camera->GetViewUpVector());
    const WqVector3D h = Unit(camera->GetViewUpVector().Cross(camera->GetEyeOrientation()));
    const double r = viewport->GetViewRadius(), a = viewport->GetAspect();
    double w, hh;
    // The view radius covers the shorter side. With r 100, aspect 2 gives w 200 and hh 100; aspect
    // 0.5 gives w 100 and hh 200.
    if (a > 1.0) {
        w = a * r;
        hh = r;
    } else if (std::fabs(a) <= kEps) {
        return;
    } else {
        w = r;
        hh = r / a;
    }
    const WqVector3D x = h * w, y = v * hh;
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_LINE_BIT |
                 GL_POINT_BIT);
    // With depth testing off, the overlay covers the model whatever its depth.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor3f(0.0f, 0.0f, 0.6f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    KytSelectGl::Begin(GL_QUADS);
    Vertex(m + x + y);
    Vertex(m - x + y);
    Vertex(m - x - y);
    Vertex(m + x - y);
    KytSelectGl::End();
    glLineWidth(3.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    // Six segments: the horizontal centre line, the top and bottom edges, the vertical centre
    // line, and the right and left edges.
    KytSelectGl::Begin(GL_LINES);
    Vertex(m + x);
    Vertex(m - x);
    Vertex(m + x + y);
    Vertex(m - x + y);
    Vertex(m + x - y);
    Vertex(m - x - y);
    Vertex(m + y);
    Vertex(m - y);
    Vertex(m + x + y);
    Vertex(m + x - y);
    Vertex(m - x + y);
    Vertex(m - x - y);
    KytSelectGl::End();
    glLineWidth(2.0f);
    // Drawn before stippling is enabled, so the 100-unit grid is solid.
    DrawSection(m, h, v, x, y, w, hh, 100.0);
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
    glLineStipple(1, 0xBBBB);
    glColor3f(0.6f, 0.6f, 0.6f);
    // The 10-unit grid is drawn grey before the 50-unit grid is drawn white, so lines lying on
    // both grids end up white.
    DrawSection(m, h, v, x, y, w, hh, 10.0);
    glColor3f(1.0f, 1.0f, 1.0f);
    DrawSection(m, h, v, x, y, w, hh, 50.0);
    glDisable(GL_LINE_STIPPLE);
    glColor3f(1.0f, 0.0f, 1.0f);
    glLineWidth(2.0f);
    DrawDivisions(m, h, v, w, hh, 10.0);
    glPopAttrib();
}
