/*
 * Sets up a preview that frames one link tightly: the eye stands at 1.1 times the distance rate,
 * and creation and drawing always go through the forced paths. Fitting reads the root link's
 * bounding box, limited by the target-only switch and the contents' link type mask, so
 * SetTargetOnly and ChangePart change what the next fit frames.
 */
#include "scene/view/KytPreViewScene.h"

#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPreViewContents.h"
#include "scene/view/KytSpecialView.h"
#include "scene/view/KytViewPort.h"
#include "platform/kernel/KytLink.h"

#include <limits>

namespace {
// The preview fits its link tightly: the eye stands 1.1 half diagonals off.
constexpr double kDistanceFactor = 1.1;
// The box corners start inverted, min at the largest double and max at its negative.
constexpr double kHuge = std::numeric_limits<double>::max();
} // namespace

KytPreViewScene::KytPreViewScene() : KytScene()
{
    Setup();
}

KytPreViewScene::KytPreViewScene(KytLink* root, const char* name) : KytScene(root, name)
{
    Setup();
}

void KytPreViewScene::Setup()
{
    m_bNormal = false;
    m_pViewPort->SetDistanceRate(kDistanceFactor);
}

KytLinkContents* KytPreViewScene::CreateConts()
{
    return new KytPreViewContents();
}

bool KytPreViewScene::Create(KytOgl* ogl, int width, int height)
{
    return CreateForced(ogl, width, height);
}

void KytPreViewScene::Draw(bool makeCurrent)
{
    DrawForced(makeCurrent);
}

void KytPreViewScene::ChangePart(KytLink* link)
{
    m_pRootLink = link;
    // The root changes in every case, null included; the context is forced current only for a link
    // with a shape.
    if (link && link->pShape && m_pOgl)
        m_pOgl->MakeCurrentFource();
}

void KytPreViewScene::SetTargetOnly(bool on)
{
    bTargetOnly = on;
    // The scene keeps its own copy for the bounding boxes; the contents get it only when they are
    // preview contents.
    if (auto* contents = dynamic_cast<KytPreViewContents*>(m_pContents))
        contents->bTargetOnly = on;
}

int KytPreViewScene::TypeMask() const
{
    if (const auto* contents = dynamic_cast<const KytPreViewContents*>(m_pContents))
        return contents->nLinkTypeMask;
    // Contents of another kind, or none, give the mask 2.
    return 2;
}

void KytPreViewScene::SetLook(KytLink* link)
{
    if (!link)
        return;
    WqVector3D min(kHuge, kHuge, kHuge), max(-kHuge, -kHuge, -kHuge);
    // With no box found the camera looks at the origin instead of using the inverted corners.
    if (link->GetBoundingBox(&min, &max, bTargetOnly, TypeMask(), true))
        m_pViewPort->SetBoundingBox(min, max);
    else if (KytCamera* camera = m_pViewPort->GetActiveCamera())
        camera->SetLookAtPosition(WqVector3D(0.0, 0.0, 0.0));
}

void KytPreViewScene::FitView(bool redraw)
{
    // The context is forced current; with a redraw, a memory context that fails reports the frame
    // as not written.
    if (!m_pRootLink || !m_pOgl || !MakeCurrentForFrame(redraw, true))
        return;
    SetLook(m_pRootLink);
    m_pViewPort->SetBaseRadius(m_pViewPort->GetViewRadius());
    ResetView(redraw);
}

bool KytPreViewScene::CheckZClip()
{
    if (!m_pRootLink || !m_pOgl)
        return false;
    WqVector3D min(kHuge, kHuge, kHuge), max(-kHuge, -kHuge, -kHuge);
    if (!m_pRootLink->GetBoundingBox(&min, &max, bTargetOnly, TypeMask(), true) ||
        !m_pOgl->MakeCurrentFource())
        return false;
    // Returns false in every case, even after the depth range is fitted.
    FitDepthToBox(m_pViewPort, min, max);
    return false;
}
