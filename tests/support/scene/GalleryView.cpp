/*
 * Opens the sample machine in a view, shows centre-of-mass markers and files the gallery's chosen
 * rows; tear down puts back the up axis, manipulator mode and marker switch, then the base
 * fixture's.
 */
#include "tests/support/scene/GalleryView.h"

#include "platform/kernel/KytEnv.h"
#include "scene/annotation/AuxCOM.h"

namespace scene_test {

void GalleryView::OpenGallery(int w, int h, const std::function<bool(const OverlayGallery::Row&)>& keep)
{
    root = OpenSampleMachine(w, h);
    AuxCOM::SetShow(true);
    // Made only after the machine is open, since it takes the root and the view that opening sets.
    gallery = std::make_unique<OverlayGallery>(model, root, scene.get());
    gallery->FileRows(*scene, keep);
}

void GalleryView::TearDown()
{
    KytEnv::nUpAxis = 1;
    KytEnv::nManipMode = 0;
    AuxCOM::SetShow(false);
    PartTreeFixture::TearDown();
}

}  // namespace scene_test
