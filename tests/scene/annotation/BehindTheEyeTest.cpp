// A walk-through in perspective: what lies behind the eye shows nowhere in the window. GL clips
// the geometry; the labels, heads and leaders placed by projected points must not show either
// (a point behind the eye projects through it to a mirrored place). Every overlay and annotation
// kind of the gallery, with the sample machine wholly behind the eye under random turns, leaves
// the frame as it is without it; a review arrow with one end behind the eye shows exactly the
// head at its other end, pointing along the shaft GL shows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytRecords.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxCOM.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxGlobalPlane.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/OverlayGallery.h"
#include "tests/support/scene/PartTreeFixture.h"
#include "tests/support/scene/SceneRecorders.h"

namespace scene_test {
namespace {

// The system's own generator, so a failing view replays.
struct Rng {
    uint32_t state = 1;
    double Unit()
    {
        state = state * 214013u + 2531011u;
        return ((state >> 16) & 0x7FFF) / 32767.0;
    }
    double Between(double a, double b) { return a + (b - a) * Unit(); }
    WqVector3D Direction()
    {
        for (;;) {
            const WqVector3D d(Between(-1, 1), Between(-1, 1), Between(-1, 1));
            const double n = d.Length();
            if (n > 0.1 && n <= 1.0)
                return d * (1.0 / n);
        }
    }
};

// Kinds placed by the view rather than by points of the model: the scale ruler stands in the
// window, the datum's outline and name about the point looked at.
const std::set<std::string> kPlacedByTheView = {"AuxRuler", "AuxDatumChildName"};

class BehindTheEye : public PartTreeFixture {
protected:
    void SetUp() override
    {
        PartTreeFixture::SetUp();
        root = OpenSampleMachine(64, 64);
        ASSERT_TRUE(scene->ChangeViewType(PROJECT_PERSPECTIVE));
        const KytViewPort& vp = *scene->GetViewPort();
        centre = (vp.GetBoxMin() + vp.GetBoxMax()) * 0.5;
        // Far enough for every offset of the gallery's labels (the pointer's text stands
        // 750 above its part).
        reach = (vp.GetBoxMax() - vp.GetBoxMin()).Length() + 1000.0;
    }
    void TearDown() override
    {
        KytEnv::nUpAxis = 1;
        KytEnv::nManipMode = 0;
        AuxCOM::SetShow(false);
        AuxGlobalPlane::SetDrawGrid(false);
        PartTreeFixture::TearDown();
    }
    // The eye at `eye`, looking along the unit `view`.
    void Look(const WqVector3D& eye, const WqVector3D& view)
    {
        const double d = scene->GetViewPort()->GetEyeDistance();
        WqVector3D at = eye + view * d;
        scene->ChangeViewPoint(0.0f, 45.0f, at, false);
        WqVector3D back = view * -1.0;
        scene->ChangeViewPoint(back, false);
    }
    WqVector3D Eye() const { return scene->GetActiveCamera()->GetEyePosition(); }
    WqVector3D View() const
    {
        const KytCamera& c = *scene->GetActiveCamera();
        const WqVector3D v = c.GetLookAtPosition() - c.GetEyePosition();
        return v * (1.0 / v.Length());
    }
    double Depth(const WqVector3D& p) const { return (p - Eye()).Dot(View()); }
    // The window as shown: the swapped GL image under the texts.
    std::vector<quor::wgl::COLORREF> Shown()
    {
        scene->Draw(false);
        std::vector<quor::wgl::COLORREF> px;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                px.push_back(quor::wgl::GetPixel(scene->GetOgl()->GetHdc(), x, y));
        ClearLog();
        return px;
    }
    static int Differ(const std::vector<quor::wgl::COLORREF>& a, const std::vector<quor::wgl::COLORREF>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    }

    KytLink* root = nullptr;
    WqVector3D centre;
    double reach = 0.0;
};

TEST_F(BehindTheEye, NothingOfAnOverlayBehindTheEyeIsDrawn)
{
    OverlayGallery gallery(model, root, scene.get());
    Rng rng;
    int views = 0;
    for (int i = 0; i < 6; ++i) {
        // The eye beyond the machine, turned at random but away from it: every corner of a
        // cube of half-size `reach` about it is behind the eye.
        const WqVector3D out = rng.Direction();
        WqVector3D view = rng.Direction();
        if (view.Dot(out) < 0.85)
            view = (out * 3.0 + view) * (1.0 / (out * 3.0 + view).Length());
        Look(centre + out * (3.0 * reach), view);
        bool behind = true;
        for (int c = 0; c < 8; ++c) {
            const WqVector3D corner = centre + WqVector3D(c & 1 ? reach : -reach, c & 2 ? reach : -reach,
                                                          c & 4 ? reach : -reach);
            behind = behind && Depth(corner) < 0.0;
        }
        if (!behind)
            continue;
        ++views;
        const auto empty = Shown();
        for (const OverlayGallery::Row& row : gallery.Rows()) {
            if (kPlacedByTheView.count(row.what))
                continue;
            SCOPED_TRACE(testing::Message() << row.what << ", view " << i);
            KytAuxContents* obj = row.make();
            OverlayGallery::File(*scene, obj);
            if (auto* arrow = dynamic_cast<AuxDRArrow*>(obj))
                arrow->CalcCoordinate(scene.get());
            EXPECT_EQ(Differ(Shown(), empty), 0) << "pixels of an object behind the eye";
            EXPECT_TRUE(OverlayGallery::Remove(*scene, obj));
            KytEnv::nManipMode = 0;
            AuxCOM::SetShow(false);
            AuxGlobalPlane::SetDrawGrid(false);
        }
    }
    EXPECT_GE(views, 4);
}

TEST_F(BehindTheEye, AnArrowWithAnEndBehindTheEyeShowsTheOtherHeadAlongItsShaft)
{
    KytLink* housing = KytBuild::FindByName(model, "housing");
    Rng rng;
    int views = 0;
    for (int i = 0; i < 12; ++i) {
        // A walk-through: the eye among the parts, turned at random.
        const WqVector3D eye = centre + rng.Direction() * (0.3 * reach * rng.Unit());
        Look(eye, rng.Direction());
        const double d = scene->GetViewPort()->GetEyeDistance();
        const KytCamera& c = *scene->GetActiveCamera();
        const WqVector3D v = View(), up = c.GetViewUpVector(), side = v.Cross(up);
        // The start well inside the window, the end behind the eye off to one side.
        const WqVector3D start = Eye() + v * (d * rng.Between(0.3, 0.8)) + side * (d * rng.Between(-0.1, 0.1)) +
                                 up * (d * rng.Between(-0.1, 0.1));
        const WqVector3D end = Eye() - v * (d * rng.Between(0.1, 1.0)) + side * (d * rng.Between(-1.0, 1.0)) +
                               up * (d * rng.Between(-1.0, 1.0));
        // A point of the shaft in front of the eye but nearer than the near plane: GL shows the
        // same part of the shaft to it as to the end.
        const double t = (Depth(start) - 2.0) / (Depth(start) - Depth(end));
        const WqVector3D inside = start + (end - start) * t;
        if (Depth(end) >= 0.0 || Depth(inside) <= 0.0)
            continue;
        ++views;
        SCOPED_TRACE(testing::Message() << "view " << i);
        const auto frame = [&](const WqVector3D& to, int place, int headKind) {
            KytDRArrowData r;
            r.vStart = start;
            r.vEnd = to;
            r.nHeadPlace = place;
            r.nHeadKind = headKind;
            r.nHeadLength = 12;
            r.nLineWidth = 2;
            r.color = quor::wgl::RGB(255, 255, 0);
            auto* arrow = new AuxDRArrow(AuxDRArrow::ID, housing);
            arrow->pDRData = &r;
            scene->AddDRArrow(arrow);
            arrow->CalcCoordinate(scene.get());
            const auto shown = Shown();
            EXPECT_TRUE(scene->RemoveDRArrow(arrow));
            return shown;
        };
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "head kind " << kind);
            // Both heads asked for: the end's is behind the eye, the start's points along the
            // shaft as it would to a point of it in front of the eye.
            const auto both = frame(end, 2, kind);
            const auto startOnly = frame(inside, 0, kind);
            EXPECT_LE(Differ(both, startOnly), 2);
            // The end's head alone: nothing but the shaft.
            EXPECT_LE(Differ(frame(end, 1, kind), frame(inside, 3, kind)), 2);
        }
    }
    EXPECT_GE(views, 6);
}

// An end a hair in front of the eye plane projects millions of windows away: the heads' corners
// come from window coordinates brought into an int's range, never past it. The matrices GL keeps
// are single precision, so the ends sweep across the eye plane in steps finer than their error.
TEST_F(BehindTheEye, AnEndAtTheEyePlaneGivesHeadsFromSaturatedWindowPoints)
{
    KytLink* housing = KytBuild::FindByName(model, "housing");
    Look(centre + WqVector3D(0, -1, 0) * reach, WqVector3D(0, 1, 0));
    const double d = scene->GetViewPort()->GetEyeDistance();
    const KytCamera& c = *scene->GetActiveCamera();
    const WqVector3D v = View(), side = v.Cross(c.GetViewUpVector());
    KytDRArrowData r;
    r.vStart = Eye() + v * (0.5 * d);
    r.nHeadPlace = 2;
    auto* arrow = new AuxDRArrow(AuxDRArrow::ID, housing);
    arrow->pDRData = &r;
    scene->AddDRArrow(arrow);
    for (int k = -300; k <= 300; ++k) {
        r.vEnd = Eye() + v * (k * 1e-5) + side * 1e4;
        arrow->CalcCoordinate(scene.get());
        for (const WqVector3D& corner : arrow->avHead)
            ASSERT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z)) << k;
    }
    Shown();
    EXPECT_TRUE(scene->RemoveDRArrow(arrow));
}

}  // namespace
}  // namespace scene_test
