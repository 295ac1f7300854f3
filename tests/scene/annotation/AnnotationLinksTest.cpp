// Which links an annotation answers for: the visibility walk of a shown sub-tree, a part
// hidden by the host, and removal by link all go by the links the object answers, not by the
// field a kind may leave empty (a dimension keeps its links in its measurement).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/annotation/AuxDimension.h"
#include "scene/annotation/AuxMeasure2Point.h"
#include "scene/annotation/CMeasureData.h"
#include "scene/view/KytScenes.h"
#include "tests/support/scene/SceneFixture.h"

namespace scene_test {
namespace {

// root (assembly) holds group G with parts g1 and g2, and group H with part h1.
class AnnotationLinks : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        G = model.AddLink("G", root, KYT_LINK_GROUP);
        g1 = model.AddLink("g1", G);
        g2 = model.AddLink("g2", G);
        H = model.AddLink("H", root, KYT_LINK_GROUP);
        h1 = model.AddLink("h1", H);
        model.UpdatePlacements();
    }

    static bool Below(KytLink* link, KytLink* top)
    {
        for (KytLink* l = link; l; l = l->GetParent())
            if (l == top)
                return true;
        return false;
    }

    KytModel model;
    KytLink *root = nullptr, *G = nullptr, *g1 = nullptr, *g2 = nullptr, *H = nullptr,
            *h1 = nullptr;
};

// An annotation kind on `first` (and `second`, for the kinds that join two parts), filed in a
// scene the way a host files it.
struct Kind {
    const char* name;
    bool joins;  // has a second part
    std::function<KytAuxContents*(KytScene&, KytLink*, KytLink*, CMeasureData&)> add;
};

std::vector<Kind> Kinds()
{
    return {
        {"balloon", false,
         [](KytScene& s, KytLink* a, KytLink*, CMeasureData&) {
             auto* o = new AuxAnnotate(11, a);
             s.AddAnnotation(o, AUX_STAGE_SECOND);
             return o;
         }},
        {"review note", false,
         [](KytScene& s, KytLink* a, KytLink*, CMeasureData&) {
             auto* o = new AuxDRAnnotate(12, a);
             s.AddAnnotation(o, AUX_STAGE_SECOND);
             return o;
         }},
        {"review arrow", false,
         [](KytScene& s, KytLink* a, KytLink*, CMeasureData&) {
             auto* o = new AuxDRArrow(13, a);
             s.AddDRArrow(o);
             return o;
         }},
        {"parts connection", false,
         [](KytScene& s, KytLink* a, KytLink*, CMeasureData&) {
             auto* o = new AuxDRPartsConnect(14, a);
             s.AddPartsConnect(o);
             return o;
         }},
        {"two-point measure", true,
         [](KytScene& s, KytLink* a, KytLink* b, CMeasureData&) {
             WqVector3D at(0, 0, 0);
             auto* o = new AuxMeasure2Point(15, a, at, nullptr, nullptr);
             o->pSecondLink = b;
             s.AddAnnotation(o, AUX_STAGE_SECOND);
             return o;
         }},
        {"dimension", true,
         [](KytScene& s, KytLink* a, KytLink* b, CMeasureData& m) {
             m.MeasureType = 1;
             m.PointType[0] = m.PointType[1] = 4;
             m.PointLink[0] = a;
             m.PointLink[1] = b;
             auto* o = new AuxDimension(AuxDimension::ID, &m);
             s.AddAnnotation(o, AUX_STAGE_SECOND);
             return o;
         }},
    };
}

// Kinds x shown sub-tree x hidden part: an object is shown when the shown link is an assembly
// or holds every part the object names, and no part it names is hidden.
TEST_F(AnnotationLinks, ShownSubTreeAndHiddenPartGoByTheLinksAnObjectAnswers)
{
    KytLink* const shownLinks[] = {root, G, H, g1};
    KytLink* const hiddenLinks[] = {nullptr, g1, g2, h1};
    struct Pair {
        KytLink* first;
        KytLink* second;
    };
    const Pair pairs[] = {{g1, g2}, {g1, h1}};
    for (const Kind& kind : Kinds()) {
        for (const Pair& pair : pairs) {
            if (!kind.joins && pair.second == h1)
                continue;
            KytLink* second = kind.joins ? pair.second : nullptr;
            for (KytLink* shown : shownLinks) {
                for (KytLink* hidden : hiddenLinks) {
                    CMeasureData measure;  // outlives the dimension in the scene
                    KytScenes scenes(root, nullptr);
                    KytScene& scene = *scenes.GetTopScene(false);
                    KytAuxContents* obj = kind.add(scene, pair.first, second, measure);
                    scenes.ChangeRootLink(&scene, shown, false);
                    if (hidden)
                        scene.HideDisplayObject(false, hidden);
                    const bool inside = shown->nType == KYT_LINK_ASSEMBLY ||
                                        (Below(pair.first, shown) &&
                                         (!second || Below(second, shown)));
                    const bool named = hidden && (hidden == pair.first || hidden == second);
                    EXPECT_EQ(obj->bSubDraw, inside && !named)
                        << kind.name << " on " << pair.first->name
                        << (second ? "-" + second->name : std::string()) << ", shown "
                        << shown->name << ", hidden " << (hidden ? hidden->name : "none");
                }
            }
        }
    }
}

// Removing what the scene shows for a part takes every object naming it, whichever of its
// parts that is.
TEST_F(AnnotationLinks, RemovingByEitherPartTakesTheObject)
{
    for (const Kind& kind : Kinds()) {
        for (const bool bySecond : {false, true}) {
            if (bySecond && !kind.joins)
                continue;
            CMeasureData measure;
            KytScenes scenes(root, nullptr);
            KytScene& scene = *scenes.GetTopScene(false);
            KytAuxContents* obj = kind.add(scene, g1, kind.joins ? h1 : nullptr, measure);
            const unsigned int id = obj->GetID();
            EXPECT_TRUE(obj->IsTargetLink(bySecond ? h1 : g1)) << kind.name;
            EXPECT_FALSE(obj->IsTargetLink(g2)) << kind.name;
            EXPECT_TRUE(scene.RemoveAuxContents(bySecond ? h1 : g1)) << kind.name;
            EXPECT_EQ(scene.SearchAuxContents(id), nullptr) << kind.name;
        }
    }
}

} // namespace
} // namespace scene_test
