#pragma once
// Every overlay and annotation class on the sample machine (KytBuild::SampleMachine), one row
// each and a row for each way a class draws differently, with the records and link lists the
// objects read kept alive here; and the list of a view each kind is filed in, as a host files it.
// Some rows set the switches their kind draws by (manipulator mode, centre-of-mass markers, the
// global plane's grid, anti-aliased lines): a test puts those back itself.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytRecords.h"
#include "platform/kernel/KytStack.h"
#include "scene/annotation/CMeasureData.h"
#include "scene/annotation/KytAuxContents.h"

class KytScene;

namespace scene_test {

class OverlayGallery {
public:
    struct Row {
        const char* what;
        std::function<KytAuxContents*()> make;
    };

    // `model` holds the sample machine under `root`; the section measures are made in `view`.
    OverlayGallery(const KytModel& model, KytLink* root, KytScene* view);
    OverlayGallery(const OverlayGallery&) = delete;
    OverlayGallery& operator=(const OverlayGallery&) = delete;

    const std::vector<Row>& Rows() const { return rows; }
    const Row* Find(const std::string& what) const;
    // The rows' names, for a table of tests.
    static std::vector<std::string> Names();
    // Files `obj` in the view's list its kind belongs to and fits it to the view.
    static void File(KytScene& view, KytAuxContents* obj);
    // Files a new object of every row `keep` takes in `view` (every row when `keep` is empty),
    // in the gallery's order.
    void FileRows(KytScene& view, const std::function<bool(const Row&)>& keep = {});
    // Takes `obj` out of the view by the door of its kind, as a host does (which frees it);
    // false when the view did not hold it there.
    static bool Remove(KytScene& view, KytAuxContents* obj);

private:
    KytLink* L(const char* name) const { return KytBuild::FindByName(model, name); }

    const KytModel& model;  // guard: lent (the test's model outlives its gallery)
    KytLink* root;  // guard: lent (the model's root, owned by the model)
    KytScene* view;  // guard: lent (the test's view outlives its gallery)
    unsigned id = 500;
    std::vector<Row> rows;
    KytStack<KytLink> handles, turning, one, boxes, boxes2, sphereStack;
    std::deque<KytAnnotateData> records;
    std::deque<KytDRAnnotateData> drRecords;
    std::deque<KytDRArrowData> arrows;
    std::deque<KytDRPartsConnectData> paths;
    std::deque<CMeasureData> measures;
    KytRelElement pin{2, 1}, line{5, 0};
    char who[16] = "Operator";
};

}  // namespace scene_test
