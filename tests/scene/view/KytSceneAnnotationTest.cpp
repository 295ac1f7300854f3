// The scene's annotation and review chains: leaving, clearing, finding, re-binding, showing,
// backup chains and copies, against a plain model of one list per chain.

#include "tests/support/scene/SceneFixture.h"

#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytRecords.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace scene_test {
namespace {

// The system's own generator, so a failing sequence replays.
struct Rng {
    // Starts at 1 on every run, so each round replays the same sequence, and a failure's round and
    // step point at one fixed history.
    uint32_t state = 1;
    int Next()
    {
        // One linear congruential step; the unsigned arithmetic wraps modulo 2^32.
        state = state * 214013u + 2531011u;
        // Keeps bits 16 to 30 of the state, giving 0 to 32767.
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    // n must be positive; callers pass only counts of at least 1, and any() checks for an empty
    // model first.
    int Below(int n) { return Next() % n; }
};

// Walks a chain with a second pointer at twice the pace: a cycle makes them meet.
template <class T, T* T::*Next>
std::vector<KytAuxContents*> Walk(T* head, bool& acyclic)
{
    // Every node visited before a cycle is caught is returned, so on a cycle the vector holds only
    // a prefix; callers check acyclic first.
    std::vector<KytAuxContents*> out;
    acyclic = true;
    T* fast = head;
    for (T* slow = head; slow;) {
        out.push_back(slow);
        slow = slow->*Next;
        // Fast takes two steps for slow's one, stopping early at the list's end. In a two-node
        // loop a→b→a, both sit on a after the second pass and the walk stops.
        for (int i = 0; i < 2 && fast; ++i)
            fast = fast->*Next;
        // In a list without a cycle the fast pointer stays ahead until it runs out.
        if (slow && slow == fast) {
            acyclic = false;
            break;
        }
    }
    return out;
}

std::vector<KytAuxContents*> Stage(const KytScene& s, AUX_STAGE stage)
{
    std::vector<KytAuxContents*> out;
    // The 100000 cap ends the walk on a cyclic stage list; the doubled entries then fail the
    // uniqueness check.
    for (KytAuxContents* o = s.GetAuxConts(stage); o && out.size() < 100000; o = o->pNextAux)
        out.push_back(o);
    return out;
}

// Each reviewed kind has a main chain and a backup chain; the plain annotation chain has no
// backup. CHAINS, the count, sizes the per-chain arrays.
enum Chain { ANNO, DR, DR_B, PC, PC_B, AR, AR_B, CHAINS };

// Exposes the scene's protected chain heads and picks as vectors and pointers that the tests
// compare with their models.
class ChainScene : public RecordingScene {
public:
    using RecordingScene::RecordingScene;
    std::vector<KytAuxContents*> Of(Chain c, bool& acyclic) const
    {
        switch (c) {
        case ANNO: return Walk<AuxAnnotate, &AuxAnnotate::pNextAnnotation>(m_pAnnotateHead, acyclic);
        case DR: return Walk<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(m_pDRAnnotateHead, acyclic);
        // Backup chains are linked by the same next pointer as their main chains, only from a
        // different head.
        case DR_B: return Walk<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(m_pDRAnnotateBackup, acyclic);
        case PC: return Walk<AuxDRPartsConnect, &AuxDRPartsConnect::pNextDRPartsConnect>(m_pDRPartsConnectHead, acyclic);
        case PC_B: return Walk<AuxDRPartsConnect, &AuxDRPartsConnect::pNextDRPartsConnect>(m_pDRPartsConnectBackup, acyclic);
        case AR: return Walk<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(m_pDRArrowHead, acyclic);
        case AR_B: return Walk<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(m_pDRArrowBackup, acyclic);
        default: return {};
        }
    }
    // Backup chains have no pick of their own, so they answer null.
    KytAuxContents* Picked(Chain c) const
    {
        switch (c) {
        case ANNO: return m_pAnnotatePicked;
        case DR: return m_pDRAnnotatePicked;
        case PC: return m_pDRPartsConnectPicked;
        case AR: return m_pDRArrowPicked;
        default: return nullptr;
        }
    }
};

// The chains are the view's own bookkeeping, whatever context it draws with: the views the
// tests make by the dozen take contexts let go again (a context made anew costs a hundred
// times as much), each put back to a new one's state.
class AnnotationChains : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        quor::wgl::ReuseContexts(true);
        // b and c become children of a; UpdateDRAuxVisible is later expected to reach records hung
        // on c by starting from a.
        a.AddChild(&b);
        a.AddChild(&c);
    }
    void TearDown() override
    {
        quor::wgl::ReuseContexts(false);
        SceneFixture::TearDown();
    }
    // These are fixture members, so they outlive every scene a test makes and binds to them.
    KytLink a, b, c;
};

// Random sequences of every way in and out, against one list per chain.
TEST_F(AnnotationChains, RandomSequencesKeepEveryChainEqualToItsModel)
{
    Rng rng;
    KytLink* links[] = {&a, &b, &c};
    // Records of review ids 1 to 3 for each kind.
    KytDRAnnotateData notes[3];
    KytDRPartsConnectData paths[3];
    KytDRArrowData arrows[3];
    // Keys 1 to 3 are the review ids that case 14 deletes by.
    for (unsigned long i = 0; i < 3; ++i)
        notes[i].ulDRKey = paths[i].ulDRKey = arrows[i].ulDRKey = i + 1;
    for (int round = 0; round < 40; ++round) {
        // Each round gets a fresh scene with empty chains, and the model starts empty with it.
        ChainScene scene(&a, "s");
        // model holds one vector per chain in filing order, picked holds the pick each chain
        // should have, and where records which chain each live object sits in, so forget can find
        // it.
        std::vector<KytAuxContents*> model[CHAINS];
        KytAuxContents* picked[CHAINS] = {};
        std::map<KytAuxContents*, Chain> where;
        // Takes o out of its chain's model and, when o was that chain's pick, clears the pick too,
        // as the scene must.
        auto forget = [&](KytAuxContents* o) {
            Chain ch = where.at(o);
            auto& m = model[ch];
            m.erase(std::find(m.begin(), m.end(), o));
            if (picked[ch] == o)
                picked[ch] = nullptr;
            where.erase(o);
        };
        // Filing appends, so every chain is expected to keep filing order with the newest last. A
        // picked object replaces the chain's previous pick.
        auto file = [&](KytAuxContents* o, Chain ch, bool pick) {
            model[ch].push_back(o);
            where[o] = ch;
            if (pick)
                picked[ch] = o;
        };
        // Returns a random member of the chain's model, or null when the model is empty; callers
        // skip the step on null.
        auto any = [&](Chain ch) -> KytAuxContents* {
            auto& m = model[ch];
            return m.empty() ? nullptr : m[rng.Below(static_cast<int>(m.size()))];
        };
        for (int step = 0; step < 60; ++step) {
            // The draws come in a fixed order (link, pick, then operation), so reordering them
            // changes every sequence that follows.
            KytLink* link = links[rng.Below(3)];
            const bool pick = rng.Below(4) == 0;
            // Seventeen outcomes: cases 0 to 14 each, with 15 and 16 both going to default.
            switch (rng.Below(17)) {
            case 0: {
                // Id 12 or 13, filed into either stage; the ANNO model does not care which stage.
                auto* o = new AuxAnnotate(12 + rng.Below(2), link);
                o->bPicked = pick;
                scene.AddAnnotation(o, AUX_STAGE(rng.Below(2)));
                file(o, ANNO, pick);
                break;
            }
            case 1: {
                // A reviewed annotation goes through the same AddAnnotation name, but its overload
                // files it in the DR chain.
                auto* o = new AuxDRAnnotate(AuxDRAnnotate::ID, link);
                o->pDRData = &notes[rng.Below(3)];
                o->bPicked = pick;
                scene.AddAnnotation(o, AUX_STAGE_SECOND);
                file(o, DR, pick);
                break;
            }
            case 2: {
                auto* o = new AuxDRPartsConnect(AuxDRPartsConnect::ID, link);
                o->pDRData = &paths[rng.Below(3)];
                o->bPicked = pick;
                scene.AddPartsConnect(o);
                file(o, PC, pick);
                break;
            }
            case 3: {
                auto* o = new AuxDRArrow(AuxDRArrow::ID, link);
                o->pDRData = &arrows[rng.Below(3)];
                o->bPicked = pick;
                scene.AddDRArrow(o);
                file(o, AR, pick);
                break;
            }
            case 4: {
                // Backups are filed unpicked, and the model never gives a backup chain a pick.
                const int kind = rng.Below(3);
                if (kind == 0) {
                    auto* o = new AuxDRAnnotate(AuxDRAnnotate::ID, link);
                    scene.BackupDRAnnotation(o);
                    file(o, DR_B, false);
                } else if (kind == 1) {
                    auto* o = new AuxDRPartsConnect(AuxDRPartsConnect::ID, link);
                    scene.BackupDRPartsConnect(o);
                    file(o, PC_B, false);
                } else {
                    auto* o = new AuxDRArrow(AuxDRArrow::ID, link);
                    scene.BackupDRArrow(o);
                    file(o, AR_B, false);
                }
                break;
            }
            case 5: {  // filing again is refused, whatever the chain
                KytAuxContents* o = any(Chain(rng.Below(CHAINS)));
                if (!o)
                    break;
                // AuxDRAnnotate is tested before AuxAnnotate because it also converts to it, as
                // the cast below relies on; the base-class door must refuse it as well.
                if (auto* x = dynamic_cast<AuxDRAnnotate*>(o)) {
                    scene.AddAnnotation(x, AUX_STAGE_SECOND);
                    scene.BackupDRAnnotation(x);
                    scene.AddAnnotation(static_cast<AuxAnnotate*>(x), AUX_STAGE_FIRST);
                } else if (auto* x = dynamic_cast<AuxAnnotate*>(o)) {
                    scene.AddAnnotation(x, AUX_STAGE_FIRST);
                } else if (auto* x = dynamic_cast<AuxDRPartsConnect*>(o)) {
                    scene.AddPartsConnect(x);
                    scene.BackupDRPartsConnect(x);
                } else if (auto* x = dynamic_cast<AuxDRArrow*>(o)) {
                    scene.AddDRArrow(x);
                    scene.BackupDRArrow(x);
                }
                break;
            }
            case 6:
            case 7: {  // the typed removals, main or backup
                const Chain ch = Chain(rng.Below(CHAINS));
                KytAuxContents* o = any(ch);
                if (!o)
                    break;
                bool removed = false;
                // Backups leave through the same typed door as the objects of their main chain.
                if (ch == ANNO)
                    removed = scene.RemoveAnnotation(static_cast<AuxAnnotate*>(o));
                else if (ch == DR || ch == DR_B)
                    removed = scene.RemoveAnnotation(static_cast<AuxDRAnnotate*>(o));
                else if (ch == PC || ch == PC_B)
                    removed = scene.RemoveDRPartsConnect(static_cast<AuxDRPartsConnect*>(o));
                else
                    removed = scene.RemoveDRArrow(static_cast<AuxDRArrow*>(o));
                EXPECT_TRUE(removed);
                forget(o);
                break;
            }
            case 8: {  // straight out of the stage list
                const Chain ch = Chain(rng.Below(CHAINS));
                // RemoveAuxContents must answer true for an object of any chain, main or backup.
                if (KytAuxContents* o = any(ch)) {
                    EXPECT_TRUE(scene.RemoveAuxContents(o));
                    forget(o);
                }
                break;
            }
            case 9: {
                // With number -1, the model expects the first ANNO object with that id, in filing
                // order, to leave, and an answer of true exactly when one exists.
                const unsigned id = 12 + rng.Below(2);
                auto& m = model[ANNO];
                auto it = std::find_if(m.begin(), m.end(),
                                       [&](KytAuxContents* o) { return o->GetID() == id; });
                EXPECT_EQ(scene.RemoveAnnotation(id, -1), it != m.end());
                if (it != m.end())
                    forget(*it);
                break;
            }
            case 10: {
                auto& m = model[ANNO];
                // The first ANNO object on this link: SearchAnnotation must find that one, and
                // RemoveAnnotation(link) must take only it.
                auto it = std::find_if(m.begin(), m.end(), [&](KytAuxContents* o) {
                    return static_cast<AuxAnnotate*>(o)->GetTargetLink() == link;
                });
                EXPECT_EQ(scene.SearchAnnotation(static_cast<const KytLink*>(link)),
                          it == m.end() ? nullptr : *it);
                EXPECT_EQ(scene.RemoveAnnotation(link), it != m.end());
                if (it != m.end())
                    forget(*it);
                break;
            }
            case 11:
                // Clears run on only a quarter of their draws, so the chains have time to grow
                // between them.
                if (rng.Below(4) == 0) {
                    const bool empty = model[ANNO].empty() && model[DR].empty() && model[DR_B].empty();
                    scene.ClearAnnotation();
                    // ClearAnnotation empties the plain chain and both reviewed annotation chains,
                    // main and backup.
                    for (Chain ch : {ANNO, DR, DR_B})
                        while (!model[ch].empty())
                            forget(model[ch].front());
                    // The check is skipped after an empty clear, so the counter is tested only
                    // when objects actually went.
                    if (!empty) {
                        EXPECT_EQ(AuxAnnotate::nCounter, 0);
                    }
                }
                break;
            case 12:
                if (rng.Below(4) == 0) {
                    // The parts-connect clear takes main and backup chains alike.
                    scene.ClearDRPartsConnect();
                    for (Chain ch : {PC, PC_B})
                        while (!model[ch].empty())
                            forget(model[ch].front());
                }
                break;
            case 13:
                if (rng.Below(4) == 0) {
                    scene.ClearDRArrow();
                    for (Chain ch : {AR, AR_B})
                        while (!model[ch].empty())
                            forget(model[ch].front());
                }
                break;
            case 14: {
                const int what = rng.Below(3);
                if (what == 0) {
                    scene.DeleteBackupDRAuxContents();
                    for (Chain ch : {DR_B, PC_B, AR_B})
                        while (!model[ch].empty())
                            forget(model[ch].front());
                } else if (what == 1) {
                    // One of the review keys 1 to 3 given to the notes, paths and arrows.
                    const unsigned long id = 1 + rng.Below(3);
                    // The objects' ids are read before the scene frees them.
                    std::vector<KytAuxContents*> doomed;
                    // Only main chains are scanned; backups, filed here without records, are
                    // expected to stay.
                    for (Chain ch : {DR, PC, AR}) {
                        for (KytAuxContents* o : model[ch]) {
                            unsigned long got = 0;
                            if (auto* x = dynamic_cast<AuxDRAnnotate*>(o))
                                got = x->GetDRID();
                            else if (auto* x = dynamic_cast<AuxDRPartsConnect*>(o))
                                got = x->GetDRID();
                            else if (auto* x = dynamic_cast<AuxDRArrow*>(o))
                                got = x->GetDRID();
                            if (got == id)
                                doomed.push_back(o);
                        }
                    }
                    scene.DeleteDRAuxContents(id);
                    for (KytAuxContents* o : doomed)
                        forget(o);
                } else {  // a chain from some object on, main or backup
                    // 1 + Below(6) picks any chain but ANNO, which has no chain delete.
                    const Chain ch = Chain(1 + rng.Below(CHAINS - 1));
                    KytAuxContents* o = any(ch);
                    if (!o)
                        break;
                    auto& m = model[ch];
                    // A chain delete removes o and every object after it: from [x, y, z], deleting
                    // at y leaves [x].
                    auto tail = std::vector<KytAuxContents*>(std::find(m.begin(), m.end(), o), m.end());
                    if (ch == DR || ch == DR_B)
                        scene.DeleteDRAnnotateChain(static_cast<AuxDRAnnotate*>(o));
                    else if (ch == PC || ch == PC_B)
                        scene.DeleteDRPartsConnectChain(static_cast<AuxDRPartsConnect*>(o));
                    else
                        scene.DeleteDRArrowChain(static_cast<AuxDRArrow*>(o));
                    for (KytAuxContents* t : tail)
                        forget(t);
                }
                break;
            }
            default: {  // removal of an object the scene does not hold changes nothing
                // These stack objects were never filed; the scene must answer false and leave
                // every chain alone.
                AuxDRArrow stranger(AuxDRArrow::ID, link);
                EXPECT_FALSE(scene.RemoveDRArrow(&stranger));
                AuxAnnotate other(12, link);
                EXPECT_FALSE(scene.RemoveAnnotation(&other));
                break;
            }
            }
            // Every chain equals its model and is acyclic; picked pointers are the model's.
            std::vector<KytAuxContents*> chained;
            for (int ch = 0; ch < CHAINS; ++ch) {
                bool acyclic = false;
                auto got = scene.Of(Chain(ch), acyclic);
                // ASSERT ends the run at the first divergence; with the fixed seed, the round and
                // step name the exact sequence.
                ASSERT_TRUE(acyclic) << "chain " << ch << " round " << round << " step " << step;
                ASSERT_EQ(got, model[ch]) << "chain " << ch << " round " << round << " step " << step;
                ASSERT_EQ(scene.Picked(Chain(ch)), picked[ch]) << "chain " << ch;
                chained.insert(chained.end(), got.begin(), got.end());
            }
            // Each chained object stands exactly once in the stage lists.
            auto first = Stage(scene, AUX_STAGE_FIRST);
            auto second = Stage(scene, AUX_STAGE_SECOND);
            first.insert(first.end(), second.begin(), second.end());
            std::sort(first.begin(), first.end());
            // Sorting puts any duplicate next to its twin, so this finds an object standing twice
            // across both stage lists.
            ASSERT_EQ(std::adjacent_find(first.begin(), first.end()), first.end());
            std::sort(chained.begin(), chained.end());
            // The stage lists and the chains must hold the same objects. Backups are in stage
            // lists too, and no object may sit in a stage list without a chain.
            ASSERT_EQ(first, chained);
        }
    }
}

TEST_F(AnnotationChains, AddingAPickedObjectTakesThePickFromTheOthers)
{
    ChainScene scene(&a, "s");
    auto* first = new AuxAnnotate(12, &a);
    first->bPicked = true;
    scene.AddAnnotation(first, AUX_STAGE_SECOND);
    auto* second = new AuxAnnotate(12, &b);
    second->bPicked = true;
    scene.AddAnnotation(second, AUX_STAGE_SECOND);
    // The earlier pick is cleared on the object itself as well as in the scene.
    EXPECT_FALSE(first->bPicked);
    EXPECT_EQ(scene.GetAnnotatePicked(), second);
    EXPECT_TRUE(scene.RemoveAnnotation(static_cast<AuxAnnotate*>(second)));
    // Removing the picked object leaves the chain with no pick.
    EXPECT_EQ(scene.GetAnnotatePicked(), nullptr);
}

// A backup whose main chain is empty leaves on request instead of staying bound to records
// the host may free.
TEST_F(AnnotationChains, BackupOnlyObjectsLeaveWithAnEmptyMainChain)
{
    ChainScene scene(&a, "s");
    auto* arrow = new AuxDRArrow(AuxDRArrow::ID, &a);
    auto* note = new AuxDRAnnotate(AuxDRAnnotate::ID, &a);
    auto* path = new AuxDRPartsConnect(AuxDRPartsConnect::ID, &a);
    scene.BackupDRArrow(arrow);
    scene.BackupDRAnnotation(note);
    scene.BackupDRPartsConnect(path);
    // Backup filing marks each object as a backup.
    EXPECT_TRUE(arrow->bBackup);
    EXPECT_TRUE(note->bBackup);
    EXPECT_TRUE(path->bBackup);
    // The main arrow chain is empty, so the removals below must find the objects in the backup
    // chains.
    ASSERT_EQ(scene.GetDRArrowHead(), nullptr);
    EXPECT_TRUE(scene.RemoveDRArrow(arrow));
    EXPECT_TRUE(scene.RemoveAnnotation(note));
    EXPECT_TRUE(scene.RemoveDRPartsConnect(path));
    EXPECT_EQ(scene.GetDRArrowBackup(), nullptr);
    EXPECT_EQ(scene.GetDRAnnotateBackup(), nullptr);
    EXPECT_EQ(scene.GetDRPartsConnectBackup(), nullptr);
    // The backups were filed in the second stage list, which is empty once they leave.
    EXPECT_EQ(scene.GetAuxConts(AUX_STAGE_SECOND), nullptr);
}

// An object taken out through its stage list takes its chain entry and the pick with it.
TEST_F(AnnotationChains, StageListRemovalLeavesNoDanglingChainOrPick)
{
    ChainScene scene(&a, "s");
    auto* one = new AuxDRArrow(AuxDRArrow::ID, &a);
    auto* two = new AuxDRArrow(AuxDRArrow::ID, &b);
    two->bPicked = true;
    scene.AddDRArrow(one);
    scene.AddDRArrow(two);
    ASSERT_EQ(scene.GetDRArrowPicked(), two);
    // Given the link b, RemoveAuxContents takes out the arrow two bound to it, together with its
    // chain entry and its pick.
    EXPECT_TRUE(scene.RemoveAuxContents(&b));
    EXPECT_EQ(scene.GetDRArrowPicked(), nullptr);
    EXPECT_EQ(scene.GetDRArrowHead(), one);
    // one is the only arrow again, with no next pointer left to two.
    EXPECT_EQ(one->pNextDRArrow, nullptr);
}

TEST_F(AnnotationChains, SearchesByRecordOrByIdAndNumber)
{
    ChainScene scene(&a, "s");
    KytAnnotateData r1, r2;
    auto* x = new AuxAnnotate(12, &a);
    auto* y = new AuxAnnotate(13, &b);
    x->pData = &r1;
    y->pData = &r2;
    // Both get number 4, so the id is what tells them apart in the number searches.
    x->SetNo(4);
    y->SetNo(4);
    scene.AddAnnotation(x, AUX_STAGE_SECOND);
    scene.AddAnnotation(y, AUX_STAGE_SECOND);
    // A record, when given, decides alone: &r1 with id 13 still finds x. Without a record, id and
    // number must both match, so 12/5 and 14/4 find nothing.
    struct Row {
        const KytAnnotateData* data;
        unsigned id;
        int no;
        AuxAnnotate* want;
    } rows[] = {
        {&r2, 0, 0, y}, {&r1, 13, 4, x}, {nullptr, 13, 4, y}, {nullptr, 12, 4, x},
        {nullptr, 12, 5, nullptr}, {nullptr, 14, 4, nullptr},
    };
    for (const Row& r : rows)
        EXPECT_EQ(scene.SearchAnnotation(r.data, r.id, r.no), r.want);
    // The overload without a record looks up by id and number only.
    EXPECT_EQ(scene.SearchAnnotation(13u, 4), y);
    EXPECT_EQ(scene.SearchAnnotation(static_cast<const KytLink*>(&c)), nullptr);
    // Removal by record works once; the second call finds nothing.
    EXPECT_TRUE(scene.RemoveAnnotation(&r2));
    EXPECT_FALSE(scene.RemoveAnnotation(&r2));
    EXPECT_EQ(scene.GetAnnotateHead(), x);
    // Number 5 matches nothing, so x stays until 12/4 names it.
    EXPECT_FALSE(scene.RemoveAnnotation(12u, 5));
    EXPECT_TRUE(scene.RemoveAnnotation(12u, 4));
    EXPECT_EQ(scene.GetAnnotateHead(), nullptr);
}

TEST_F(AnnotationChains, RecordsChangeLinksAndShownFlagsByReviewId)
{
    ChainScene scene(&a, "s");
    KytDRAnnotateData n1, n2;
    KytDRArrowData w1;
    KytDRPartsConnectData p1;
    // Keys 7 and 8 split the records into two groups: n1 and w1 share 7, while n2 and p1 share 8.
    n1.ulDRKey = 7;
    n2.ulDRKey = 8;
    w1.ulDRKey = 7;
    p1.ulDRKey = 8;
    auto* na = new AuxDRAnnotate(AuxDRAnnotate::ID, &a);
    auto* nb = new AuxDRAnnotate(AuxDRAnnotate::ID, &b);
    auto* w = new AuxDRArrow(AuxDRArrow::ID, &a);
    auto* p = new AuxDRPartsConnect(AuxDRPartsConnect::ID, &b);
    na->pDRData = &n1;
    nb->pDRData = &n2;
    w->pDRData = &w1;
    p->pDRData = &p1;
    scene.AddAnnotation(na, AUX_STAGE_SECOND);
    scene.AddAnnotation(nb, AUX_STAGE_SECOND);
    scene.AddDRArrow(w);
    scene.AddPartsConnect(p);
    EXPECT_EQ(na->GetDRID(), 7u);
    // An arrow with no record reports review id 0.
    EXPECT_EQ(AuxDRArrow().GetDRID(), 0u);

    for (bool show : {true, false}) {
        // Showing id 7 hides every record with another id, and hiding it shows them, so both
        // groups flip on each pass.
        scene.ChangeDRAuxVisible(7, show);
        EXPECT_EQ(n1.bShow, show ? 1 : 0);
        EXPECT_EQ(w1.bShow, show ? 1 : 0);
        EXPECT_EQ(n2.bShow, show ? 0 : 1);
        EXPECT_EQ(p1.bShow, show ? 0 : 1);
    }

    scene.ChangeAuxDRArrowLink(&w1, &b, &c);  // not on b: unchanged
    EXPECT_EQ(w->GetTargetLink(), &a);
    scene.ChangeAuxDRArrowLink(&w1, &a, &c);
    EXPECT_EQ(w->GetTargetLink(), &c);
    // The parts connect on b moves to a; afterwards each search by the new link finds the moved
    // object.
    scene.ChangeAuxDRPartsConnectLink(&p1, &b, &a);
    EXPECT_EQ(p->GetTargetLink(), &a);
    scene.ChangeAuxDRAnnotateLink(&n2, &b, &c);
    EXPECT_EQ(nb->GetTargetLink(), &c);
    EXPECT_EQ(scene.SearchDRArrow(static_cast<const KytLink*>(&c)), w);
    EXPECT_EQ(scene.SearchDRPartsConnect(static_cast<const KytLink*>(&a)), p);
    EXPECT_EQ(scene.SearchDRAnnotation(static_cast<const KytLink*>(&c)), nb);
    // With a record given, the id and number arguments (0, 0) play no part.
    EXPECT_EQ(scene.SearchDRArrow(&w1, 0, 0), w);
    EXPECT_EQ(scene.SearchDRPartsConnect(nullptr, AuxDRPartsConnect::ID, p->GetNo()), p);
}

TEST_F(AnnotationChains, UpdateShowsTheCurrentReviewIdOfEveryRecordKind)
{
    KytDRAnnotateData n;
    KytDRArrowData w;
    KytDRPartsConnectData p, q;
    n.ulDRKey = w.ulDRKey = p.ulDRKey = 5;
    q.ulDRKey = 6;
    // q hangs after p on b's list with key 6, so it is hidden while key 5 is current.
    p.pNext = &q;
    a.pDRAnnotate = &n;
    c.pDRArrow = &w;  // a child
    b.pDRPartsConnect = &p;
    n.bShow = w.bShow = p.bShow = 0;
    q.bShow = 1;
    // The current review id, a static of KytScene, which UpdateDRAuxVisible compares each record's
    // key with.
    KytScene::ulID_DRData = 5;
    ChainScene scene(&a, "s");
    // Walking from a reaches b and c; records with the current id are shown, and every other
    // record is hidden.
    scene.UpdateDRAuxVisible(&a, true);
    EXPECT_EQ(n.bShow, 1);
    EXPECT_EQ(w.bShow, 1);
    EXPECT_EQ(p.bShow, 1);
    EXPECT_EQ(q.bShow, 0);
    // With false, every record is hidden whatever its id.
    scene.UpdateDRAuxVisible(&a, false);
    EXPECT_EQ(n.bShow + w.bShow + p.bShow + q.bShow, 0);
    // The static goes back to 0, and the links drop their pointers before the stack records go, so
    // later tests do not see id 5 or these records.
    KytScene::ulID_DRData = 0;
    a.pDRAnnotate = nullptr;
    c.pDRArrow = nullptr;
    b.pDRPartsConnect = nullptr;
}

// Source copies keep the record, number and pick, never the backup mark; copying a scene
// files copies of backups in the backup chains, so none is drawn and none is lost.
TEST_F(AnnotationChains, CopiesOfBackupsStayBackups)
{
    auto arrow = std::make_unique<AuxDRArrow>(AuxDRArrow::ID, &a);
    arrow->bPicked = true;
    arrow->bBackup = true;
    // The copy from Duplicate is held in a unique_ptr, so it is deleted at the end of the test.
    std::unique_ptr<AuxDRArrow> arrowCopy(static_cast<AuxDRArrow*>(arrow->Duplicate()));
    EXPECT_TRUE(arrowCopy->bPicked);
    EXPECT_FALSE(arrowCopy->bBackup);
    auto path = std::make_unique<AuxDRPartsConnect>(AuxDRPartsConnect::ID, &a);
    path->bPicked = true;
    path->bBackup = true;
    std::unique_ptr<AuxDRPartsConnect> pathCopy(static_cast<AuxDRPartsConnect*>(path->Duplicate()));
    EXPECT_TRUE(pathCopy->bPicked);
    EXPECT_FALSE(pathCopy->bBackup);
    auto note = std::make_unique<AuxDRAnnotate>(AuxDRAnnotate::ID, &a);
    note->bBackup = true;
    std::unique_ptr<AuxDRAnnotate> noteCopy(static_cast<AuxDRAnnotate*>(note->Duplicate()));
    EXPECT_FALSE(noteCopy->bBackup);

    // The source scene gets one main and one backup arrow, a backup annotation only, and one main
    // and one backup parts connect.
    ChainScene src(&a, "src");
    ASSERT_TRUE(src.Create(NewOgl(16, 16), 16, 16));
    src.AddDRArrow(new AuxDRArrow(AuxDRArrow::ID, &a));
    src.BackupDRArrow(new AuxDRArrow(AuxDRArrow::ID, &b));
    src.BackupDRAnnotation(new AuxDRAnnotate(AuxDRAnnotate::ID, &b));
    src.AddPartsConnect(new AuxDRPartsConnect(AuxDRPartsConnect::ID, &a));
    src.BackupDRPartsConnect(new AuxDRPartsConnect(AuxDRPartsConnect::ID, &c));
    // Default-constructed and then created, so Copy fills an empty scene.
    ChainScene dst;
    ASSERT_TRUE(dst.Create(NewOgl(16, 16), 16, 16));
    ASSERT_TRUE(dst.Copy(&src, 16, 16, nullptr));
    ASSERT_NE(dst.GetDRArrowHead(), nullptr);
    EXPECT_FALSE(dst.GetDRArrowHead()->bBackup);
    EXPECT_EQ(dst.GetDRArrowHead()->GetTargetLink(), &a);
    // Only the main copy is on the main arrow chain; the backup copy does not end up behind it.
    EXPECT_EQ(dst.GetDRArrowHead()->pNextDRArrow, nullptr);
    ASSERT_NE(dst.GetDRArrowBackup(), nullptr);
    EXPECT_TRUE(dst.GetDRArrowBackup()->bBackup);
    EXPECT_EQ(dst.GetDRArrowBackup()->GetTargetLink(), &b);
    // The source had no main reviewed annotation, so none appears in the copy.
    EXPECT_EQ(dst.GetDRAnnotateHead(), nullptr);
    ASSERT_NE(dst.GetDRAnnotateBackup(), nullptr);
    EXPECT_TRUE(dst.GetDRAnnotateBackup()->bBackup);
    ASSERT_NE(dst.GetDRPartsConnectBackup(), nullptr);
    EXPECT_EQ(dst.GetDRPartsConnectBackup()->GetTargetLink(), &c);
    EXPECT_EQ(dst.GetDRPartsConnectHead()->GetTargetLink(), &a);
}

// Counts Create calls on any overlay kind and passes each on to the base, so a test can see how
// often filing creates an object.
template <class Base>
class CountingCreate : public Base {
public:
    using Base::Base;
    void Create(KytScene* scene) override
    {
        ++creates;
        Base::Create(scene);
    }
    int creates = 0;
};

// Every way in creates the object once, in the scene that files it.
TEST_F(AnnotationChains, EachWayInCreatesOnce)
{
    RecordingScene scene(&a, "s");
    // The scene has a context before anything is filed, so each filing can create its object at
    // once.
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    auto* note = new CountingCreate<AuxDRAnnotate>(AuxDRAnnotate::ID, &a);
    auto* noteBackup = new CountingCreate<AuxDRAnnotate>(AuxDRAnnotate::ID, &a);
    auto* path = new CountingCreate<AuxDRPartsConnect>(AuxDRPartsConnect::ID, &a);
    auto* pathBackup = new CountingCreate<AuxDRPartsConnect>(AuxDRPartsConnect::ID, &a);
    auto* arrow = new CountingCreate<AuxDRArrow>(AuxDRArrow::ID, &a);
    auto* arrowBackup = new CountingCreate<AuxDRArrow>(AuxDRArrow::ID, &a);
    auto* plain = new CountingCreate<AuxAnnotate>(12, &a);
    scene.AddAnnotation(note, AUX_STAGE_SECOND);
    scene.BackupDRAnnotation(noteBackup);
    scene.AddPartsConnect(path);
    scene.BackupDRPartsConnect(pathBackup);
    scene.AddDRArrow(arrow);
    scene.BackupDRArrow(arrowBackup);
    scene.AddAnnotation(plain, AUX_STAGE_FIRST);
    // Filing again is refused and creates nothing.
    scene.AddDRArrow(arrow);
    scene.BackupDRArrow(arrow);
    for (int n : {note->creates, noteBackup->creates, path->creates, pathBackup->creates,
                  arrow->creates, arrowBackup->creates, plain->creates})
        EXPECT_EQ(n, 1);
}


// One object of a chain's kind, filed through that chain's own door.
KytAuxContents* FileOne(KytScene& scene, Chain chain, KytLink* link)
{
    // Main-chain objects and plain annotations are filed picked and backups unpicked, so a later
    // check of the picks covers every chain that has one.
    switch (chain) {
    case ANNO: {
        auto* o = new AuxAnnotate(12, link);
        o->bPicked = true;
        scene.AddAnnotation(o, AUX_STAGE_SECOND);
        return o;
    }
    case DR: case DR_B: {
        auto* o = new AuxDRAnnotate(AuxDRAnnotate::ID, link);
        o->bPicked = chain == DR;
        chain == DR ? scene.AddAnnotation(o, AUX_STAGE_SECOND) : scene.BackupDRAnnotation(o);
        return o;
    }
    case PC: case PC_B: {
        auto* o = new AuxDRPartsConnect(AuxDRPartsConnect::ID, link);
        o->bPicked = chain == PC;
        chain == PC ? scene.AddPartsConnect(o) : scene.BackupDRPartsConnect(o);
        return o;
    }
    default: {
        auto* o = new AuxDRArrow(AuxDRArrow::ID, link);
        o->bPicked = chain == AR;
        chain == AR ? scene.AddDRArrow(o) : scene.BackupDRArrow(o);
        return o;
    }
    }
}

// The same object through its chain's door again.
void FileAgain(KytScene& scene, Chain chain, KytAuxContents* o)
{
    // No new object: the same pointer goes through its door again, to test refusal and refiling.
    switch (chain) {
    case ANNO: scene.AddAnnotation(static_cast<AuxAnnotate*>(o), AUX_STAGE_SECOND); break;
    case DR: scene.AddAnnotation(static_cast<AuxDRAnnotate*>(o), AUX_STAGE_SECOND); break;
    case DR_B: scene.BackupDRAnnotation(static_cast<AuxDRAnnotate*>(o)); break;
    case PC: scene.AddPartsConnect(static_cast<AuxDRPartsConnect*>(o)); break;
    case PC_B: scene.BackupDRPartsConnect(static_cast<AuxDRPartsConnect*>(o)); break;
    default:
        chain == AR ? scene.AddDRArrow(static_cast<AuxDRArrow*>(o)) : scene.BackupDRArrow(static_cast<AuxDRArrow*>(o));
    }
}

// A stage list handed back leaves no chain of the view holding its objects: they are the host's
// now, and may be filed back here (accepted once, a second filing refused with a line) or into
// another view that goes first (the first view draws on, reading nothing freed).
TEST_F(AnnotationChains, OverlaysHandedBackLeaveEveryChain)
{
    // What follows the hand-back: refiling in this view, another view taking the list and going
    // first, or this view going first.
    enum class Then { FileBackHere, AnotherViewGoesFirst, ThisViewGoesFirst };
    for (int c = 0; c < CHAINS; ++c) {
        for (Then then : {Then::FileBackHere, Then::AnotherViewGoesFirst, Then::ThisViewGoesFirst}) {
            SCOPED_TRACE(testing::Message() << "chain " << c << ", then " << static_cast<int>(then));
            const Chain chain = static_cast<Chain>(c);
            auto* view = new ChainScene(&a, "a");
            ASSERT_TRUE(view->Create(NewOgl(16, 16), 16, 16));
            KytAuxContents* obj = FileOne(*view, chain, &b);
            bool acyclic = true;
            ASSERT_EQ(view->Of(chain, acyclic), std::vector<KytAuxContents*>{obj});
            // Passing null empties the view's second stage list and returns its old head, here the
            // one object filed.
            KytAuxContents* back = view->ReplaceAuxContents(nullptr, true, AUX_STAGE_SECOND);
            ASSERT_EQ(back, obj);
            // Every chain and every pick is empty, not only the chain the object was filed in.
            for (int other = 0; other < CHAINS; ++other) {
                EXPECT_TRUE(view->Of(static_cast<Chain>(other), acyclic).empty()) << other;
                EXPECT_EQ(view->Picked(static_cast<Chain>(other)), nullptr) << other;
            }
            switch (then) {
            case Then::FileBackHere:
                // Accepted once: the object is back in its chain and heads the second stage list.
                FileAgain(*view, chain, obj);
                EXPECT_EQ(view->Of(chain, acyclic), std::vector<KytAuxContents*>{obj});
                EXPECT_EQ(view->GetAuxConts(AUX_STAGE_SECOND), obj);
                // The refusal shows only as a line on stderr; the chain keeps its single entry.
                testing::internal::CaptureStderr();
                FileAgain(*view, chain, obj);
                EXPECT_NE(testing::internal::GetCapturedStderr().find("not added"), std::string::npos);
                EXPECT_EQ(view->Of(chain, acyclic), std::vector<KytAuxContents*>{obj});
                // Drawing before the delete reads every object still filed.
                view->Draw(true);
                delete view;
                break;
            case Then::AnotherViewGoesFirst: {
                auto* other = new KytScene(&a, "b");
                ASSERT_TRUE(other->Create(NewOgl(16, 16), 16, 16));
                // The other view takes the handed-back list and is deleted before the first view
                // draws, which must then read nothing of that list.
                other->ReplaceAuxContents(back, true, AUX_STAGE_SECOND);
                delete other;
                view->Draw(true);
                delete view;
                break;
            }
            case Then::ThisViewGoesFirst: {
                auto* other = new KytScene(&a, "b");
                ASSERT_TRUE(other->Create(NewOgl(16, 16), 16, 16));
                other->ReplaceAuxContents(back, true, AUX_STAGE_SECOND);
                // This time the first view goes first, and the other view then draws the object it
                // holds.
                delete view;
                other->Draw(true);
                delete other;
                break;
            }
            }
        }
    }
}

} // namespace
} // namespace scene_test

namespace scene_test {
namespace {

// What a host can see of the objects it filed, as their filing order: which object each chain
// and its pick hold, which the second stage list holds, what a way out answered and how many
// objects went.
struct Seen {
    // Each object appears as its index in filing order; picked holds -1 where a chain has no pick.
    std::vector<std::vector<int>> chains;
    std::vector<int> picked;
    std::vector<int> stage;
    bool answer = false;
    int gone = 0;
    // The defaulted comparison lets EXPECT_EQ compare every field at once.
    bool operator==(const Seen&) const = default;
};

// gtest finds this through argument-dependent lookup, so a failing comparison prints a Seen field
// by field.
void PrintTo(const Seen& s, std::ostream* os)
{
    *os << "chains";
    for (const std::vector<int>& c : s.chains)
        *os << " " << testing::PrintToString(c);
    *os << ", picked " << testing::PrintToString(s.picked) << ", stage " << testing::PrintToString(s.stage)
        << ", answer " << s.answer << ", gone " << s.gone;
}

template <class Base>
class Counted : public Base {
public:
    using Base::Base;
    // Each instantiation has its own static gone, which goes up once per destruction.
    ~Counted() override { ++gone; }
    static inline int gone = 0;
};

// Total destructions across the four kinds; tests read it before and after a step and take the
// difference.
int GoneSoFar()
{
    return Counted<AuxAnnotate>::gone + Counted<AuxDRAnnotate>::gone +
           Counted<AuxDRPartsConnect>::gone + Counted<AuxDRArrow>::gone;
}

// One object of the chain's kind through that chain's door, picked when the chain has a pick.
KytAuxContents* FileCounted(KytScene& scene, Chain chain, KytLink* link)
{
    // ANNO returns at once, while the others set o and reach the common return, with the same
    // result.
    KytAuxContents* o = nullptr;
    switch (chain) {
    case ANNO: {
        // Plain annotations are always filed picked and into the second stage, so round trips of
        // that list cover them too.
        auto* a = new Counted<AuxAnnotate>(12, link);
        a->bPicked = true;
        scene.AddAnnotation(a, AUX_STAGE_SECOND);
        return a;
    }
    case DR: case DR_B: {
        auto* a = new Counted<AuxDRAnnotate>(AuxDRAnnotate::ID, link);
        a->bPicked = chain == DR;
        chain == DR ? scene.AddAnnotation(a, AUX_STAGE_SECOND) : scene.BackupDRAnnotation(a);
        o = a;
        break;
    }
    case PC: case PC_B: {
        auto* a = new Counted<AuxDRPartsConnect>(AuxDRPartsConnect::ID, link);
        a->bPicked = chain == PC;
        chain == PC ? scene.AddPartsConnect(a) : scene.BackupDRPartsConnect(a);
        o = a;
        break;
    }
    default: {
        auto* a = new Counted<AuxDRArrow>(AuxDRArrow::ID, link);
        a->bPicked = chain == AR;
        chain == AR ? scene.AddDRArrow(a) : scene.BackupDRArrow(a);
        o = a;
        break;
    }
    }
    return o;
}

Seen Look(const ChainScene& view, const std::vector<KytAuxContents*>& filed)
{
    // The position of o in filed; an object that was never filed shows as filed.size().
    auto index = [&](const KytAuxContents* o) {
        return static_cast<int>(std::find(filed.begin(), filed.end(), o) - filed.begin());
    };
    Seen s;
    for (int c = 0; c < CHAINS; ++c) {
        bool acyclic = true;
        std::vector<int> held;
        for (KytAuxContents* o : view.Of(static_cast<Chain>(c), acyclic))
            held.push_back(index(o));
        EXPECT_TRUE(acyclic) << c;
        s.chains.push_back(held);
        KytAuxContents* p = view.Picked(static_cast<Chain>(c));
        s.picked.push_back(p ? index(p) : -1);
    }
    // Only the second stage list is recorded, the one the round trip takes out and puts back.
    for (KytAuxContents* o : Stage(view, AUX_STAGE_SECOND))
        s.stage.push_back(index(o));
    return s;
}

enum class Out { Remove, Clear, ViewGoes };

// The door a host takes an object of the chain's kind out by.
bool TakeOut(KytScene& view, Chain chain, KytAuxContents* o, Out out)
{
    // Clear answers false, Remove answers with the removal's result, and any other way touches
    // nothing and answers false. Backups leave through the same clears and removals as their main
    // chain.
    switch (chain) {
    case ANNO:
        if (out == Out::Clear)
            view.ClearAnnotation();
        return out == Out::Remove && view.RemoveAnnotation(static_cast<AuxAnnotate*>(o));
    case DR: case DR_B:
        if (out == Out::Clear)
            view.ClearAnnotation();
        return out == Out::Remove && view.RemoveAnnotation(static_cast<AuxDRAnnotate*>(o));
    case PC: case PC_B:
        if (out == Out::Clear)
            view.ClearDRPartsConnect();
        return out == Out::Remove && view.RemoveDRPartsConnect(static_cast<AuxDRPartsConnect*>(o));
    default:
        if (out == Out::Clear)
            view.ClearDRArrow();
        return out == Out::Remove && view.RemoveDRArrow(static_cast<AuxDRArrow*>(o));
    }
}

// A second stage list taken out whole and put back is the view's annotations again: for every
// kind of chained overlay, alone or with all the others, every way out answers and leaves what
// it does for the same objects filed through their own doors and never taken out.
TEST_F(AnnotationChains, OverlaysPutBackWholeAreAnnotationsAsBefore)
{
    // Seven single-kind groups plus one group of all seven; with each group's targets and three
    // ways out, that makes 42 cases.
    std::vector<std::vector<Chain>> groups;
    std::vector<Chain> all;
    for (int c = 0; c < CHAINS; ++c) {
        groups.push_back({static_cast<Chain>(c)});
        all.push_back(static_cast<Chain>(c));
    }
    groups.push_back(all);
    for (const std::vector<Chain>& group : groups)
        for (Chain target : group)
            for (Out out : {Out::Remove, Out::Clear, Out::ViewGoes}) {
                SCOPED_TRACE(testing::Message() << group.size() << " kinds, out of chain " << target
                                                << " by " << static_cast<int>(out));
                // seen[r][0] is the view after filing and seen[r][1] after the way out, with r = 0
                // for a plain run and r = 1 for a run with the round trip.
                Seen seen[2][2];
                for (int roundTrip = 0; roundTrip < 2; ++roundTrip) {
                    auto* view = new ChainScene(&a, "v");
                    ASSERT_TRUE(view->Create(NewOgl(16, 16), 16, 16));
                    std::vector<KytAuxContents*> filed;
                    KytAuxContents* o = nullptr;
                    for (Chain c : group) {
                        filed.push_back(FileCounted(*view, c, &b));
                        if (c == target)
                            o = filed.back();
                    }
                    // The whole second stage list is taken out and put straight back.
                    if (roundTrip) {
                        KytAuxContents* kept = view->ReplaceAuxContents(nullptr, true, AUX_STAGE_SECOND);
                        view->ReplaceAuxContents(kept, true, AUX_STAGE_SECOND);
                    }
                    seen[roundTrip][0] = Look(*view, filed);
                    const int before = GoneSoFar();
                    Seen& after = seen[roundTrip][1];
                    // A deleted view cannot be looked at, so only the count of destroyed objects
                    // is compared.
                    if (out == Out::ViewGoes) {
                        delete view;
                        after.gone = GoneSoFar() - before;
                        continue;
                    }
                    after.answer = TakeOut(*view, target, o, out);
                    // What is left in the view, plus the answer and the number of objects
                    // destroyed by this way out.
                    Seen left = Look(*view, filed);
                    left.answer = after.answer;
                    left.gone = GoneSoFar() - before;
                    after = left;
                    view->Draw(true);
                    delete view;
                }
                // The round trip must leave no visible difference, either before or after the way
                // out.
                EXPECT_EQ(seen[1][0], seen[0][0]);
                EXPECT_EQ(seen[1][1], seen[0][1]);
            }
}

} // namespace
} // namespace scene_test
