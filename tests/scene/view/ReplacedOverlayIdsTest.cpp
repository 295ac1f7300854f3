// A host takes a view's overlays out (ReplaceAuxContents with no list) and puts them back:
// whatever id the host gave each object, it is the view's again as the door that added it made
// it: in the chains of its kind, drawn alike, and gone with the removal or clear of its kind.
// A twin view keeps the same objects filed by their doors.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxCOM.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/annotation/AuxGlobalPlane.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"
#include "tests/support/scene/OverlayGallery.h"
#include "tests/support/scene/SceneFixture.h"

namespace scene_test {
namespace {

constexpr int kSize = 24;

// The object a host made with its own id: a copy of the gallery's with that id.
template <class T>
class WithId : public T {
public:
    WithId(const T& source, unsigned int id) : T(source) { this->m_uID = id; }
};

template <class T>
KytAuxContents* Renamed(KytAuxContents* made, unsigned int id)
{
    KytAuxContents* copy = new WithId<T>(*static_cast<T*>(made), id);
    delete made;
    return copy;
}

// The kinds a view files in chains, whatever their id.
bool ChainKind(KytAuxContents* o)
{
    return dynamic_cast<AuxAnnotate*>(o) || dynamic_cast<AuxDRPartsConnect*>(o) || dynamic_cast<AuxDRArrow*>(o);
}

// The chains' own classes: the table gives them the host's ids.
bool OwnClassOfAChain(const KytAuxContents* o)
{
    const std::type_info& t = typeid(*o);
    return t == typeid(AuxAnnotate) || t == typeid(AuxDRAnnotate) || t == typeid(AuxDRPartsConnect) ||
           t == typeid(AuxDRArrow);
}

KytAuxContents* WithHostId(KytAuxContents* made, unsigned int id)
{
    const std::type_info& t = typeid(*made);
    if (t == typeid(AuxAnnotate))
        return Renamed<AuxAnnotate>(made, id);
    if (t == typeid(AuxDRAnnotate))
        return Renamed<AuxDRAnnotate>(made, id);
    if (t == typeid(AuxDRPartsConnect))
        return Renamed<AuxDRPartsConnect>(made, id);
    return Renamed<AuxDRArrow>(made, id);
}

template <class T, T* T::*Next>
bool InChain(const T* head, const KytAuxContents* o)
{
    for (const T* c = head; c; c = c->*Next)
        if (c == o)
            return true;
    return false;
}

// Which of the view's chains hold `o`: one bit each.
int Chains(const KytScene& v, const KytAuxContents* o)
{
    return (InChain<AuxAnnotate, &AuxAnnotate::pNextAnnotation>(v.GetAnnotateHead(), o) ? 1 : 0) |
           (InChain<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(v.GetDRAnnotateHead(), o) ? 2 : 0) |
           (InChain<AuxDRPartsConnect, &AuxDRPartsConnect::pNextDRPartsConnect>(v.GetDRPartsConnectHead(), o) ? 4
                                                                                                              : 0) |
           (InChain<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(v.GetDRArrowHead(), o) ? 8 : 0);
}

// Everything the window shows after a frame: the GL image under the texts.
std::vector<quor::wgl::COLORREF> Shown(KytScene& v)
{
    v.Draw(true);
    std::vector<quor::wgl::COLORREF> px;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            px.push_back(quor::wgl::GetPixel(v.GetOgl()->GetHdc(), x, y));
    ClearLog();
    return px;
}

// The host's way out of each kind: by its door, or by the clears of the chains.
void TakeOut(KytScene& v, KytAuxContents* o, bool chained, bool clear)
{
    if (clear && chained) {
        v.ClearAnnotation();
        v.ClearDRPartsConnect();
        v.ClearDRArrow();
        return;
    }
    OverlayGallery::Remove(v, o);
}

class ReplacedOverlayIds : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        KytEnv::nUpAxis = 2;
        root = KytBuild::SampleMachine(model);
        for (auto* v : {&view, &twin}) {
            *v = std::make_unique<KytScene>(root, "v");
            ASSERT_TRUE((*v)->Create(NewOgl(kSize, kSize), kSize, kSize));
            (*v)->ChangeViewPoint(35.0f, 60.0f, false);
            (*v)->FitView(false);
            (*v)->SetAuxState(true);
        }
    }
    void TearDown() override
    {
        view.reset();
        twin.reset();
        KytEnv::nUpAxis = 1;
        KytEnv::nManipMode = 0;
        AuxCOM::SetShow(false);
        AuxGlobalPlane::SetDrawGrid(false);
        SceneFixture::TearDown();
    }

    KytModel model;
    KytLink* root = nullptr;
    std::unique_ptr<KytScene> view, twin;
};

TEST_F(ReplacedOverlayIds, PutBackWithAnyIdTheyAreFiledDrawnAndRemovedAsTheirDoorsFileThem)
{
    OverlayGallery gallery(model, root, view.get());
    int round = 0;
    for (const OverlayGallery::Row& row : gallery.Rows()) {
        KytAuxContents* first = row.make();
        const bool chained = ChainKind(first), renamed = OwnClassOfAChain(first);
        std::vector<unsigned int> ids = {first->GetID()};
        if (renamed)
            ids.insert(ids.end(), {7u, 15u, 16u, 0u, 0xFFFFFFF0u});
        for (unsigned int id : ids) {
            const bool clear = ++round % 2 == 0;
            SCOPED_TRACE(testing::Message() << row.what << ", id " << id << (clear ? ", cleared" : ", removed"));
            // Some rows move parts as they make their object: the frame to come back to is
            // taken after.
            KytAuxContents* made = first ? first : row.make();
            first = nullptr;
            KytAuxContents* a = nullptr;
            KytAuxContents* b = nullptr;
            if (renamed) {
                a = WithHostId(made->Duplicate(), id);
                b = WithHostId(made, id);
            } else {
                a = made;
                b = row.make();
            }
            const auto before = Shown(*view);
            OverlayGallery::File(*view, a);
            OverlayGallery::File(*twin, b);
            KytAuxContents* back = view->ReplaceAuxContents(nullptr, false, AUX_STAGE_SECOND);
            ASSERT_EQ(back, a);
            EXPECT_EQ(Chains(*view, a), 0);
            EXPECT_EQ(view->ReplaceAuxContents(back, true, AUX_STAGE_SECOND), nullptr);
            EXPECT_EQ(Chains(*view, a), Chains(*twin, b));
            EXPECT_EQ(Chains(*view, a) != 0, chained);
            EXPECT_EQ(Shown(*view), Shown(*twin));

            TakeOut(*view, a, chained, clear);
            TakeOut(*twin, b, chained, clear);
            EXPECT_EQ(view->GetAuxConts(AUX_STAGE_SECOND), nullptr);
            EXPECT_EQ(twin->GetAuxConts(AUX_STAGE_SECOND), nullptr);
            EXPECT_EQ(Shown(*view), before) << "still drawn";
            EXPECT_EQ(Shown(*twin), before);
        }
    }
}

}  // namespace
}  // namespace scene_test
