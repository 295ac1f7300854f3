// The scene's two stage lists: adding, searching, replacing and removing overlay objects.

#include "tests/support/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace scene_test;

namespace {

using Strings = std::vector<std::string>;

// The ids of a list in order.
std::vector<unsigned int> Ids(const KytScene& scene, AUX_STAGE stage)
{
    // Walks the stage's list from the head GetAuxConts gives through pNextAux until null, so an
    // empty stage yields an empty vector and a cycle would never end.
    std::vector<unsigned int> ids;
    for (KytAuxContents* o = scene.GetAuxConts(stage); o; o = o->pNextAux)
        ids.push_back(o->GetID());
    return ids;
}

using IdList = std::vector<unsigned int>;

// Each test gets a fresh RecordingScene; RecordingAux logs its Create, Destroy and delete calls
// and keeps a live count that the removal tests read.
class StageListTest : public SceneFixture {
protected:
    // first: 1 2 3 2, second: 2 4
    void Fill(KytScene& scene)
    {
        // Id 2 sits twice in the first list and once in the second, so tests can tell the first
        // match from every match. The f and s name prefixes show which list an object came from.
        for (unsigned int id : {1u, 2u, 3u, 2u})
            scene.AddAuxContents(new RecordingAux(("f" + std::to_string(id)).c_str(), id), AUX_STAGE_FIRST);
        for (unsigned int id : {2u, 4u})
            scene.AddAuxContents(new RecordingAux(("s" + std::to_string(id)).c_str(), id), AUX_STAGE_SECOND);
    }
    RecordingScene scene;
};

TEST_F(StageListTest, AddAppendsAndAnyOtherStageIsTheSecond)
{
    Fill(scene);
    // Stage 7 is neither named stage; the test expects it to be appended to the second list.
    scene.AddAuxContents(new RecordingAux("x", 9), static_cast<AUX_STAGE>(7));
    EXPECT_EQ(Ids(scene, AUX_STAGE_FIRST), (IdList{1, 2, 3, 2}));
    EXPECT_EQ(Ids(scene, AUX_STAGE_SECOND), (IdList{2, 4, 9}));
    // Reading an unnamed stage, here 3, is expected to give the second list as well.
    EXPECT_EQ(Ids(scene, static_cast<AUX_STAGE>(3)), (IdList{2, 4, 9}));
}

TEST_F(StageListTest, AddClearsAStaleLinkAndRefusesAnObjectAlreadyListed)
{
    auto* a = new RecordingAux("a", 1);
    auto* b = new RecordingAux("b", 2);
    RecordingAux foreign("foreign", 3);
    // foreign lives on the stack, so the scene must not take it into a list it later frees.
    a->pNextAux = &foreign;  // a stale link must not splice the foreign object in
    scene.AddAuxContents(a, AUX_STAGE_FIRST);
    scene.AddAuxContents(b, AUX_STAGE_FIRST);
    EXPECT_EQ(Ids(scene, AUX_STAGE_FIRST), (IdList{1, 2}));
    // Appending the tail again would close a cycle.
    scene.AddAuxContents(b, AUX_STAGE_FIRST);
    // b is already the first list's tail and a is already listed, so both adds must leave both
    // lists as they were and the second list empty.
    scene.AddAuxContents(a, AUX_STAGE_SECOND);
    EXPECT_EQ(Ids(scene, AUX_STAGE_FIRST), (IdList{1, 2}));
    EXPECT_EQ(Ids(scene, AUX_STAGE_SECOND), IdList{});
}

TEST_F(StageListTest, SearchFindsTheFirstStageFirst)
{
    Fill(scene);
    // Id 2 is in both lists; the first list is searched first, so f2 is expected rather than s2.
    KytAuxContents* found = scene.SearchAuxContents(2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<RecordingAux*>(found)->name, "f2");
    EXPECT_EQ(static_cast<RecordingAux*>(scene.SearchAuxContents(4))->name, "s4");
    EXPECT_EQ(scene.SearchAuxContents(5), nullptr);
}

TEST_F(StageListTest, RemovalByIdTable)
{
    // Each case fills a fresh scene, removes by id, with all meaning every match, and gives the
    // expected result and the ids left in each list.
    struct Case {
        unsigned int id;
        bool all;
        bool result;
        IdList first, second;
    } cases[] = {
        {1, false, true, {2, 3, 2}, {2, 4}},   // the head: its successor becomes the head
        {2, false, true, {1, 3, 2}, {2, 4}},   // only the one met first
        {2, true, true, {1, 3}, {4}},          // every one, both lists, heads included
        {4, false, true, {1, 2, 3, 2}, {2}},   // the last one
        {5, true, false, {1, 2, 3, 2}, {2, 4}},
    };
    for (const Case& c : cases) {
        RecordingScene s;
        Fill(s);
        // Fill makes six objects, so each removal must drop the live count by six minus those
        // left. For id 2 with all set, 3 remain, so the count falls by 3.
        const int live = RecordingAux::live;
        EXPECT_EQ(s.RemoveAuxContents(c.id, c.all), c.result) << c.id;
        EXPECT_EQ(Ids(s, AUX_STAGE_FIRST), c.first) << c.id << c.all;
        EXPECT_EQ(Ids(s, AUX_STAGE_SECOND), c.second) << c.id << c.all;
        const size_t left = c.first.size() + c.second.size();
        EXPECT_EQ(RecordingAux::live, live - static_cast<int>(6 - left));
    }
}

TEST_F(StageListTest, RemovalOfTheOnlyObjectEmptiesTheList)
{
    auto* only = new RecordingAux("only", 8);
    scene.AddAuxContents(only, AUX_STAGE_SECOND);
    // Removal by pointer of a list's only object must leave the stage head null, not dangling.
    EXPECT_TRUE(scene.RemoveAuxContents(only));
    EXPECT_EQ(scene.GetAuxConts(AUX_STAGE_SECOND), nullptr);
    // stranger shares id 8 but was never added, and the list is empty by now, so removal finds
    // nothing.
    RecordingAux stranger("stranger", 8);
    EXPECT_FALSE(scene.RemoveAuxContents(&stranger));
    // The cast selects the pointer overload over the id and link ones; a null object is expected
    // to be refused.
    EXPECT_FALSE(scene.RemoveAuxContents(static_cast<KytAuxContents*>(nullptr)));
}

TEST_F(StageListTest, RemovalByPointerAndByLink)
{
    Fill(scene);
    KytLink link;
    KytAuxContents* second = scene.GetAuxConts(AUX_STAGE_SECOND);
    // second->pNextAux is s4, and the first list's third object is f3; both now answer the same
    // link.
    static_cast<RecordingAux*>(second->pNextAux)->target = &link;  // s4
    static_cast<RecordingAux*>(scene.GetAuxConts(AUX_STAGE_FIRST)->pNextAux->pNextAux)->target = &link;  // f3
    // Each call removes one object for the link, and the first list is tried first: f3 goes, then
    // s4, then nothing is left to match.
    EXPECT_TRUE(scene.RemoveAuxContents(&link));
    EXPECT_EQ(Ids(scene, AUX_STAGE_FIRST), (IdList{1, 2, 2}));
    EXPECT_TRUE(scene.RemoveAuxContents(&link));
    EXPECT_EQ(Ids(scene, AUX_STAGE_SECOND), (IdList{2}));
    EXPECT_FALSE(scene.RemoveAuxContents(&link));
    // Removing the second list's head by pointer leaves that list empty.
    EXPECT_TRUE(scene.RemoveAuxContents(second));
    EXPECT_EQ(Ids(scene, AUX_STAGE_SECOND), IdList{});
}

TEST_F(StageListTest, RemovalDestroysWithTheContextCurrentThenDeletes)
{
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    auto* obj = new RecordingAux("gone", 3);
    scene.AddAuxContents(obj, AUX_STAGE_FIRST);
    RecordingScene other;
    // Creating the other scene makes its context current, so the removal must switch back to
    // scene's own context itself.
    ASSERT_TRUE(other.Create(NewOgl(16, 16), 16, 16));  // another context is current now
    ClearLog();
    quor::wgl::HWND seen = nullptr;
    // Records which window's context is current at the moment Destroy runs.
    obj->onDestroy = [&] { seen = KytOgl::hWndNow; };
    EXPECT_TRUE(scene.RemoveAuxContents(3u, false));
    EXPECT_EQ(seen, scene.GetOgl()->GetHwnd());
    // Destroy must come before delete, and both must run.
    EXPECT_EQ(Log(), (Strings{"gone:Destroy", "gone:delete"}));
}

TEST_F(StageListTest, AddCreatesWithTheSceneOrWhenTheSceneIsCreated)
{
    auto* early = new RecordingAux("early", 1);
    scene.AddAuxContents(early, AUX_STAGE_FIRST);
    // An object added before the scene has a context is not created yet.
    EXPECT_TRUE(Log().empty());  // no context yet
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    // Scene creation creates objects already listed, exactly once each.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "early:Create"), 1);
    ClearLog();
    scene.AddAuxContents(new RecordingAux("late", 2), AUX_STAGE_SECOND);
    EXPECT_EQ(Log(), (Strings{"late:Create"}));
}

TEST_F(StageListTest, ReplaceHandsBackTheFormerChain)
{
    Fill(scene);
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    auto* head = new RecordingAux("h", 7);
    head->pNextAux = new RecordingAux("t", 8);
    ClearLog();
    // With true passed, only the new head is created; t is not, although it is linked behind h.
    KytAuxContents* former = scene.ReplaceAuxContents(head, true, AUX_STAGE_FIRST);
    EXPECT_EQ(Log(), (Strings{"h:Create"}));  // the head only
    EXPECT_EQ(Ids(scene, AUX_STAGE_FIRST), (IdList{7, 8}));
    // The former chain is the caller's now.
    auto freeChain = [](KytAuxContents* chain) {
        while (chain) {
            KytAuxContents* next = chain->pNextAux;
            delete chain;
            chain = next;
        }
    };
    freeChain(former);
    ClearLog();
    // Replacing with null empties the stage and returns its former head, s2, without creating
    // anything.
    former = scene.ReplaceAuxContents(nullptr, true, AUX_STAGE_SECOND);
    EXPECT_TRUE(Log().empty());
    ASSERT_NE(former, nullptr);
    EXPECT_EQ(former->GetID(), 2u);
    freeChain(former);
    EXPECT_EQ(scene.GetAuxConts(AUX_STAGE_SECOND), nullptr);
}

// A chain handed in whose objects another list holds (another view's, or this view's other stage)
// is refused with a line, as AddAuxContents refuses one: both lists would free them. Objects of
// the replaced chain itself may come back in the new one.
TEST_F(StageListTest, ReplaceRefusesAChainAnotherListHolds)
{
    struct Case {
        const char* name;
        bool otherView;
        bool behindNew;  // the held object follows a new one of the host's
    };
    for (const Case& c : {Case{"another view's", true, false}, Case{"this view's other stage", false, false},
                          Case{"another view's, behind a new one", true, true}}) {
        SCOPED_TRACE(c.name);
        // Two independent scenes, so that an object can be held by a list of a different view.
        auto view = std::make_unique<KytScene>(nullptr, "view");
        auto other = std::make_unique<KytScene>(nullptr, "other");
        auto* own = new RecordingAux("own", 1);
        view->AddAuxContents(own, AUX_STAGE_FIRST);
        auto* filed = new RecordingAux("filed", 2);
        (c.otherView ? other.get() : view.get())->AddAuxContents(filed, AUX_STAGE_SECOND);
        std::unique_ptr<RecordingAux> fresh;
        KytAuxContents* chain = filed;
        if (c.behindNew) {
            fresh = std::make_unique<RecordingAux>("new", 3);
            fresh->pNextAux = filed;
            chain = fresh.get();
        }
        // The refusal is reported on stderr; the message must contain "not added".
        testing::internal::CaptureStderr();
        EXPECT_EQ(view->ReplaceAuxContents(chain, false, AUX_STAGE_FIRST), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("not added"), std::string::npos) << said;
        // Unlinks fresh from filed before fresh's unique_ptr frees it, since filed still belongs
        // to a list.
        if (fresh)
            fresh->pNextAux = nullptr;
        EXPECT_EQ(Ids(*view, AUX_STAGE_FIRST), (IdList{1}));
        EXPECT_EQ(Ids(c.otherView ? *other : *view, AUX_STAGE_SECOND), (IdList{2}));
        // Each object freed once, by the list that holds it.
        view.reset();
        other.reset();
    }
}

TEST_F(StageListTest, DestructorFreesTheSecondListThenTheFirst)
{
    {
        RecordingScene s;
        s.AddAuxContents(new RecordingAux("f", 1), AUX_STAGE_FIRST);
        s.AddAuxContents(new RecordingAux("s", 2), AUX_STAGE_SECOND);
        ClearLog();
    }
    // The destructor frees the second stage's objects before the first's.
    EXPECT_EQ(Log(), (Strings{"s:delete", "f:delete"}));
}

} // namespace
