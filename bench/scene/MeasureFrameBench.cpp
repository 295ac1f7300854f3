// A frame of 256 dimensions, 64 of each kind (H and V, length, face angle, radius), with their
// labels placed, and 256 two-point measurements with their arrowhead cones: the GL pass (Draw)
// and both text passes (DrawGDI), against a bare loop of the same GL primitives from
// precomputed points, the same quadric cones, and the same gluProject, GetTextExtentPoint32A,
// leader and TextOutA calls on prepared texts.

#include "bench/scene/AnnotationStage.h"
#include "platform/kernel/KytLink.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxDimension.h"
#include "scene/annotation/AuxMeasure2Point.h"
#include "scene/annotation/CMeasureData.h"
#include "scene/annotation/KytEdge.h"
#include "scene/annotation/AxisRotation.h"
#include "scene/view/KytOgl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quor::wgl;

constexpr int kSize = 256;
constexpr int kDimensions = 256;
constexpr int kPointMeasures = 256;

// One GL primitive as a dimension draws it.
struct Prim {
    GLenum mode;
    float r, g, b;
    float width;  // line width or point size
    bool stipple;
    std::vector<WqVector3D> points;
};

// One label as the GDI pass writes it.
struct Label {
    std::vector<WqVector3D> projected;  // the points the label operation projects
    std::string text;
    bool leader;
};

// One two-point measurement as it draws: the picks, the dimension line's ends, the cones.
struct PointPrim {
    WqVector3D a, b, firstEnd, secondEnd;
    double r, h;
    std::string text;
};

// Multiplies a frame whose z axis is `u` (unit) with its origin at `at`.
void MultZFrame(const WqVector3D& u, const WqVector3D& at)
{
    WqVector3D x = std::fabs(u.x) < 0.9 ? WqVector3D(1, 0, 0) : WqVector3D(0, 1, 0);
    WqVector3D y = u.Cross(x);
    y.Normarize();
    x = y.Cross(u);
    // Column-major, so each run of four values is one column: x, y and u become the local x, y and
    // z axes, and `at` becomes the origin. Since y is perpendicular to u and both are unit,
    // y.Cross(u) is unit too, and x.Cross(y) gives back u.
    const double gl[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, u.x, u.y, u.z, 0,
                           at.x, at.y, at.z, 1};
    glMultMatrixd(gl);
}

// Holds the real dimensions and two-point measurements alongside the bare primitives and texts
// read from them, so both benchmarks draw the same frame from one build.
class Stage {
public:
    // Built on the first call from either benchmark; both then share the same objects and the same
    // context.
    static Stage& Get()
    {
        static Stage stage;
        return stage;
    }

    // Draws every dimension and point measurement's GL pass, then runs their GDI text passes twice
    // with AuxAnnotate::MsgFont selected and the previous font put back. glFinish makes the timing
    // include the GL work.
    void Dimensions()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (auto& d : dims_)
            d->Draw();
        for (auto& m : points_)
            m->Draw();
        HFONT previous = ogl_->ChangeFont(&AuxAnnotate::MsgFont);
        for (int pass = 0; pass < 2; ++pass) {
            for (auto& d : dims_)
                d->DrawGDI(ogl_.get());
            for (auto& m : points_)
                m->DrawGDI(ogl_.get());
        }
        ogl_->SelectObject(previous);
        glFinish();
    }

    // Draws the same picture from the precomputed Prim, PointPrim and Label lists alone, with its
    // text work also done twice to match Dimensions.
    void Bare()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const auto& list : prims_) {
            for (const Prim& p : list) {
                // Each primitive saves and restores the attribute groups it changes, so stipple,
                // width and the disabled depth test and lighting do not carry over to the next
                // primitive.
                glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT |
                             GL_CURRENT_BIT | GL_POINT_BIT);
                glDisable(GL_DEPTH_TEST);
                glDisable(GL_LIGHTING);
                glColor3f(p.r, p.g, p.b);
                // One `width` field serves both: point size for GL_POINTS, line width for every
                // other mode.
                if (p.mode == GL_POINTS)
                    glPointSize(p.width);
                else
                    glLineWidth(p.width);
                if (p.stipple) {
                    glEnable(GL_LINE_STIPPLE);
                    glLineStipple(1, 0xBBBB);
                }
                glBegin(p.mode);
                for (const WqVector3D& v : p.points)
                    glVertex3d(v.x, v.y, v.z);
                glEnd();
                glPopAttrib();
            }
        }
        for (const PointPrim& p : pointPrims_) {
            glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_LIGHTING);
            glColor3f(0.6f, 0.6f, 0.6f);
            glBegin(GL_LINES);
            // Six vertices make three segments: a to 6% past firstEnd, the dimension line firstEnd
            // to secondEnd, and 6% past secondEnd back to b. For example, a = (0,0,0) and firstEnd
            // = (0,3,0) give (0,3.18,0).
            for (const WqVector3D& v : {p.a, p.a + (p.firstEnd - p.a) * 1.06, p.firstEnd,
                                        p.secondEnd, p.b + (p.secondEnd - p.b) * 1.06, p.b})
                glVertex3d(v.x, v.y, v.z);
            glEnd();
            glPointSize(5.0f);
            glColor3f(0.9f, 0.9f, 0.0f);
            glBegin(GL_POINTS);
            glVertex3d(p.a.x, p.a.y, p.a.z);
            glVertex3d(p.b.x, p.b.y, p.b.z);
            glEnd();
            glPopAttrib();
            // u runs from secondEnd toward firstEnd and sets which way each cone faces.
            WqVector3D u = p.firstEnd - p.secondEnd;
            u.Normarize();
            const float cyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, cyan);
            glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glPushMatrix();
            // gluCylinder narrows from radius r at local z = 0 to a point at z = h. With the
            // origin h behind firstEnd along u, the tip lands on firstEnd. The second cone mirrors
            // this with -u, so its tip lands on secondEnd.
            MultZFrame(u, p.firstEnd - u * p.h);
            gluCylinder(quadric_, p.r, 0.0, p.h, 10, 10);
            glPopMatrix();
            glPushMatrix();
            MultZFrame(-u, p.secondEnd + u * p.h);
            gluCylinder(quadric_, p.r, 0.0, p.h, 10, 10);
            glPopMatrix();
            glPopAttrib();
        }
        HDC dc = ogl_->GetHdc();
        HFONT previous = ogl_->ChangeFont(&AuxAnnotate::MsgFont);
        for (int pass = 0; pass < 2; ++pass) {
            for (const PointPrim& p : pointPrims_) {
                double ax, ay, az, bx, by, bz;
                // Projection uses the matrices and viewport held in AuxAnnotate, which the Stage
                // never refreshes. The label sits at the midpoint of the two projected ends.
                gluProject(p.firstEnd.x, p.firstEnd.y, p.firstEnd.z, AuxAnnotate::modelM,
                           AuxAnnotate::projM, AuxAnnotate::viewP, &ax, &ay, &az);
                gluProject(p.secondEnd.x, p.secondEnd.y, p.secondEnd.z, AuxAnnotate::modelM,
                           AuxAnnotate::projM, AuxAnnotate::viewP, &bx, &by, &bz);
                const int x = static_cast<int>((ax + bx) / 2.0);
                // viewP[3] is the viewport height as gluProject takes it. Subtracting from it
                // turns GL's bottom-up window y into GDI's top-down y. For example, a height of
                // 256 and a midpoint y of 100 give 156.
                const int y = AuxAnnotate::viewP[3] - static_cast<int>((ay + by) / 2.0);
                const int n = static_cast<int>(p.text.size());
                SIZE size{};
                GetTextExtentPoint32A(dc, p.text.c_str(), n + 1, &size);
                // The text and background colours are set around each label and restored right
                // after, so nothing is left on the DC.
                const COLORREF text = SetTextColor(dc, 0xFFFFFF);
                const COLORREF back = SetBkColor(dc, 0x009B00);
                // The text is centred on x and drawn with its bottom edge at y.
                TextOutA(dc, x - size.cx / 2, y - size.cy, p.text.c_str(), n);
                SetBkColor(dc, back);
                SetTextColor(dc, text);
            }
            for (const Label& l : labels_) {
                int x = 0, y = 0;
                // Only the last point's projection becomes the anchor. The earlier points are
                // projected so the gluProject call count matches what the label work projects.
                for (const WqVector3D& p : l.projected) {
                    double wx, wy, wz;
                    gluProject(p.x, p.y, p.z, AuxAnnotate::modelM, AuxAnnotate::projM,
                               AuxAnnotate::viewP, &wx, &wy, &wz);
                    x = static_cast<int>(wx);
                    y = AuxAnnotate::viewP[3] - static_cast<int>(wy);
                }
                const int n = static_cast<int>(l.text.size());
                SIZE size{};
                GetTextExtentPoint32A(dc, l.text.c_str(), n + 1, &size);
                // The leader is a 2-pixel line from 30 pixels left of and 20 below the anchor to
                // the text's left end on its bottom row. A new pen is made and deleted for each
                // label.
                if (l.leader) {
                    HPEN pen = CreatePen(PS_SOLID, 2, 0x9A9A9A);
                    HGDIOBJ old = SelectObject(dc, pen);
                    MoveToEx(dc, x - 30, y + 20, nullptr);
                    LineTo(dc, x - size.cx / 2, y);
                    SelectObject(dc, old);
                    DeleteObject(pen);
                }
                const COLORREF back = SetBkColor(dc, 0x009B00);
                const COLORREF text = SetTextColor(dc, 0xFFFFFF);
                TextOutA(dc, x - size.cx / 2, y - size.cy, l.text.c_str(), n);
                SetBkColor(dc, back);
                SetTextColor(dc, text);
            }
        }
        ogl_->SelectObject(previous);
        glFinish();
    }

private:
    Stage()
    {
        ogl_ = MakeAnnotationStage(kSize, wnd_);

        const double pi = std::acos(-1.0);
        for (int i = 0; i < kDimensions; ++i) {
            // The dimensions lie on a 16 x 16 grid 15 units apart from (8,8). For example, i = 17
            // gives (23,23,0).
            const WqVector3D at(8.0 + (i % 16) * 15.0, 8.0 + (i / 16) * 15.0, 0.0);
            links_.push_back(std::make_unique<KytLink>());
            links_.push_back(std::make_unique<KytLink>());
            // links_ owns the links, and CMeasureData keeps raw pointers to them. links_ is
            // declared before measures_, so it is destroyed after measures_.
            KytLink* a = links_[links_.size() - 2].get();
            KytLink* b = links_.back().get();
            a->mech.vPos = b->mech.vPos = at;
            auto m = std::make_unique<CMeasureData>();
            m->PointLink[0] = a;
            m->PointLink[1] = b;
            m->PointType[0] = m->PointType[1] = 4;
            m->LabelShown = true;
            // MeasureType cycles 0 to 3, giving 64 dimensions of each kind.
            m->MeasureType = i % 4;
            m->Normal[0] = m->Normal[1] = WqVector3D(0, 0, 1);
            m->Position[1] = WqVector3D(5, 0, 2);
            std::vector<Prim> prims;
            Label label;
            const WqVector3D offset(-3, 4, 0);
            WqVector3D first, second, foot;
            switch (m->MeasureType) {
            case 0:
                m->GetPoints(first, second, foot);
                prims.push_back({GL_LINE_STRIP, 1, 1, 1, 1, true, {first, foot, second}});
                prims.push_back({GL_POINTS, 1, 0, 1, 4, false, {foot}});
                prims.push_back({GL_POINTS, 0, 1, 1, 4, false, {first}});
                prims.push_back({GL_POINTS, 0, 1, 1, 4, false, {second}});
                label.projected = {foot, foot + offset};
                label.leader = true;
                break;
            case 1:
                m->GetPoints(first, second, foot);
                prims.push_back({GL_LINE_STRIP, 1, 1, 1, 1, true,
                                 {first, first + offset, second + offset, second}});
                prims.push_back({GL_POINTS, 0, 1, 1, 4, false, {first}});
                prims.push_back({GL_POINTS, 0, 1, 1, 4, false, {second}});
                label.projected = {first, second, first + offset, second + offset};
                label.leader = false;
                break;
            case 2: {
                // The second normal is tilted 60 degrees from z toward y, giving (0, 0.866, 0.5).
                m->Normal[1] = WqVector3D(0, std::sin(pi / 3), std::cos(pi / 3));
                m->GetPoints(first, second, foot);
                const WqVector3D c = m->Center[0];
                for (const WqVector3D& p : {first, second})
                    prims.push_back({GL_POINTS, 1, 0, 1, 4, false, {p}});
                prims.push_back({GL_POINTS, 0.9f, 0.9f, 0, 4, false, {foot}});
                prims.push_back({GL_POINTS, 0.9f, 0.9f, 0, 4, false, {c}});
                prims.push_back({GL_LINE_STRIP, 0, 1, 1, 1, false, {first, c, second}});
                Prim arc{GL_LINE_STRIP, 1, 1, 1, 1, true, {first}};
                WqVector3D u = foot - c, w = second - c;
                u.Normarize();
                w.Normarize();
                // The rotation axis is normal to the plane through c, foot and second.
                WqVector3D axis = u.Cross(w);
                axis.Normarize();
                WqMatrix33D r;
                MakeAxisRotMatrix(m->Angle * 0.05, axis, r);
                WqVector3D v = foot - c;
                // Twenty steps of Angle * 0.05 rotate foot - c about c through the full Angle,
                // adding 20 points to the arc after first.
                for (int k = 0; k < 20; ++k) {
                    v = r.Multi(v);
                    arc.points.push_back(c + v);
                }
                prims.push_back(arc);
                label.projected = {foot, foot + offset};
                label.leader = true;
                break;
            }
            // This is the radius case: a circle of radius 3 in the xy plane around the absolute
            // centre, with a 3-unit normal marker through the centre.
            default: {
                m->PointType[0] = 5;
                m->Center[0] = WqVector3D(1, 1, 0);
                m->Radius[0] = 3.0;
                m->Position[0] = WqVector3D(4, 1, 0);
                const WqVector3D c = a->mech.GetAbsPos(m->Center[0]);
                const WqVector3D n(0, 0, 1);
                prims.push_back({GL_LINES, 0.9f, 0.9f, 0.9f, 5, false, {c + n * 1.5, c - n * 1.5}});
                Prim circle{GL_LINE_LOOP, 0.9f, 0.9f, 0, 2, true, {}};
                // 35 points at 10-degree steps cover 0 to 340 degrees, and GL_LINE_LOOP closes the
                // last gap.
                for (int k = 0; k < 35; ++k) {
                    const double t = k * 10.0 * pi / 180.0;
                    circle.points.push_back(c + WqVector3D(3 * std::cos(t), 3 * std::sin(t), 0));
                }
                prims.push_back(circle);
                prims.push_back({GL_POINTS, 0, 1, 1, 4, false, {c}});
                label.projected = {c, c + offset};
                label.leader = true;
                break;
            }
            }
            auto d = std::make_unique<AuxDimension>(7, m.get());
            d->vLabelOffset = offset;
            // The labels' texts as the dimension makes them.
            d->DrawGDI(ogl_.get());
            // The label text comes from the dimension's own DrawGDI call just before, so Bare
            // writes exactly the strings Dimensions does.
            label.text = d->GetLabel();
            labels_.push_back(label);
            prims_.push_back(prims);
            // The AuxDimension keeps m.get(). measures_ is declared before dims_, so the
            // measurements outlive the dimensions at destruction.
            measures_.push_back(std::move(m));
            dims_.push_back(std::move(d));
        }

        // One quadric serves every cone in Bare.
        quadric_ = gluNewQuadric();
        for (int i = 0; i < kPointMeasures; ++i) {
            // These sit 2 units above the dimension grid. b lies (6 + i%3, 1 + i%5, 0) from a, so
            // i = 7 gives an offset of (7,3,0).
            const WqVector3D at(8.0 + (i % 16) * 15.0, 10.0 + (i / 16) * 15.0, 0.0);
            links_.push_back(std::make_unique<KytLink>());
            links_.push_back(std::make_unique<KytLink>());
            KytLink* a = links_[links_.size() - 2].get();
            KytLink* b = links_.back().get();
            a->mech.vPos = at;
            b->mech.vPos = at + WqVector3D(6.0 + (i % 3), 1.0 + (i % 5), 0.0);
            WqVector3D p(0, 0, 0), q(0, 0, 0);
            auto m = std::make_unique<AuxMeasure2Point>(50, a, p, nullptr, nullptr);
            m->Create(nullptr);
            m->fMarkSize = 0.8f;
            m->SetPair(b, q, nullptr, nullptr);
            m->SetEndPos(WqVector3D(0, 3, 0));
            // A measurement that would not draw is only reported. It stays in both lists.
            if (!m->IsDraw())
                std::fprintf(stderr, "MeasureFrame: point measurement %d would not draw\n", i);
            m->Draw();  // places the dimension line's ends
            PointPrim prim;
            m->GetPoints(p, q, prim.a, prim.b);
            prim.firstEnd = m->vFirstEnd;
            // The second cone's end is taken from vBalloonPos.
            prim.secondEnd = m->vBalloonPos;
            const double l = (prim.firstEnd - prim.secondEnd).Length();
            // The cone radius is an eighth of the dimension line's length, capped at fMarkSize
            // (0.8). The height is three radii. For example, l = 4 gives r = 0.5 and h = 1.5, and
            // l = 10 gives r = 0.8 and h = 2.4.
            prim.r = std::min(l * 0.125, static_cast<double>(m->fMarkSize));
            prim.h = 3.0 * prim.r;
            prim.text = m->GetDistanceText();
            pointPrims_.push_back(prim);
            points_.push_back(std::move(m));
        }
    }

    HWND wnd_ = nullptr;
    std::unique_ptr<KytOgl> ogl_;
    std::vector<std::unique_ptr<KytLink>> links_;
    std::vector<std::unique_ptr<CMeasureData>> measures_;
    std::vector<std::unique_ptr<AuxDimension>> dims_;
    // Index-aligned with dims_ and labels_: entry i holds dimension i's primitives.
    std::vector<std::vector<Prim>> prims_;
    std::vector<Label> labels_;
    std::vector<std::unique_ptr<AuxMeasure2Point>> points_;
    std::vector<PointPrim> pointPrims_;
    GLUquadric* quadric_ = nullptr;
};

// Times the real annotation objects, one full frame per iteration.
void FrameDimensions(benchmark::State& state)
{
    Stage& s = Stage::Get();
    for (auto _ : state)
        s.Dimensions();
}

// Times the bare reference loop over the same frame.
void FrameRef(benchmark::State& state)
{
    Stage& s = Stage::Get();
    for (auto _ : state)
        s.Bare();
}

} // namespace

BENCHMARK(FrameDimensions)->Name("MeasureFrame.dimensions")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameRef)->Name("MeasureFrame.ref")->Unit(benchmark::kMillisecond);
