#pragma once
// A test fixture: the sample machine in a view with the overlay gallery's rows filed in it.

#include <functional>
#include <memory>

#include "tests/support/scene/OverlayGallery.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace scene_test {
// The sample machine in a view with the gallery's rows filed in it, centre-of-mass markers
// shown; TearDown puts back the switches the rows and the machine's view set.
class GalleryView : public PartTreeFixture {
protected:
    void TearDown() override;
    // The sample machine in a w x h view with the rows `keep` takes (all when empty).
    void OpenGallery(int w, int h, const std::function<bool(const OverlayGallery::Row&)>& keep = {});

    KytLink* root = nullptr;
    std::unique_ptr<OverlayGallery> gallery;
};

}  // namespace scene_test
