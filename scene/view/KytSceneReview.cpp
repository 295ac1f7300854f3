// The scene's design-review backups, roll-backs and deletions, review dimensions and the
// removal of everything shown for a part.

#include "scene/view/KytScene.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxCamera.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/annotation/AuxDimension.h"
#include "scene/view/KernelLinks.h"
#include "scene/view/KytOgl.h"

namespace {

// A link holds review data when either of the two low bits of its type is set.
bool IsReviewHolder(const KytLink* link)
{
    return (kyt_links::LinkType(link) & 0x3) != 0;
}

// Copies the chain into a vector in link order, so callers can remove objects while going through
// the copy without following a link that removal has changed.
template <class T, T* T::*Next>
std::vector<T*> Stretch(T* first)
{
    std::vector<T*> out;
    for (T* o = first; o; o = o->*Next)
        out.push_back(o);
    return out;
}

// After `added` joins a chain: the first annotation of its balloon group that draws the
// balloon keeps it; a newcomer draws only when no earlier one of its group does.
void BalloonRule(AuxDRAnnotate* head, const AuxDRAnnotate* added)
{
    for (AuxDRAnnotate* b = head; b; b = b->pNextDRAnnotation) {
        if (b->GetDRID() != added->GetDRID() || b->GetBalloonNo() != added->GetBalloonNo())
            continue;
        if (b->bDrawBalloon)
            return;
        // Trace: for a group with earlier member X (not drawing) and the newcomer Y, X is set to
        // false and Y to true. If X already draws, the loop returns and Y's flag is left
        // untouched. If `added` is not in the chain from `head`, no member is set to draw.
        b->bDrawBalloon = (b == added);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Backing up

void KytScene::BackupDRAuxContents(unsigned long drId, KytLink* link)
{
    // Walks every sibling from `link`, and the recursion below descends into each sibling's
    // children whether or not that sibling holds review data.
    for (KytLink* l = link; l; l = l->GetNext()) {
        if (IsReviewHolder(l)) {
            for (KytDRAnnotateData* d = l->pDRAnnotate; d; d = d->pNextDR) {
                // Backs up only records that have a live object and are not yet in the backup
                // chain, so calling this again files no duplicates. With no live chain, nothing is
                // backed up.
                if (!m_pDRAnnotateHead || !m_pDRAnnotateHead->SearchAnnotation(d) ||
                    (m_pDRAnnotateBackup && m_pDRAnnotateBackup->SearchAnnotation(d)))
                    continue;
                // A new object that wraps the same data record `d` as the live one, separate from
                // the live object.
                auto* obj = new AuxDRAnnotate(AuxDRAnnotate::ID, l);
                obj->pDRData = d;
                BackupDRAnnotation(obj);
                // Applied to the backup chain, so the backups' own balloon flags follow the
                // first-drawer rule.
                BalloonRule(m_pDRAnnotateBackup, obj);
            }
            for (KytDRPartsConnectData* d = l->pDRPartsConnect; d; d = d->pNext) {
                if (!m_pDRPartsConnectHead || !m_pDRPartsConnectHead->SearchPartsConnect(d) ||
                    (m_pDRPartsConnectBackup && m_pDRPartsConnectBackup->SearchPartsConnect(d)))
                    continue;
                auto* obj = new AuxDRPartsConnect(AuxDRPartsConnect::ID, l);
                obj->pDRData = d;
                BackupDRPartsConnect(obj);
            }
            for (KytDRArrowData* d = l->pDRArrow; d; d = d->pNext) {
                if (!m_pDRArrowHead || !m_pDRArrowHead->SearchArrow(d) ||
                    (m_pDRArrowBackup && m_pDRArrowBackup->SearchArrow(d)))
                    continue;
                auto* obj = new AuxDRArrow(AuxDRArrow::ID, l);
                obj->pDRData = d;
                // Heads are kept in world points: without them the arrow draws and picks its
                // head corners at the origin.
                obj->CalcCoordinate(this);
                BackupDRArrow(obj);
            }
        }
        // Recursion happens for every link, so review holders nested under plain links are still
        // reached.
        BackupDRAuxContents(drId, l->GetChild());
    }
}

// The whole subtree is renumbered: backing the children up instead would file backups the
// caller did not ask for.
void KytScene::BackupDRAuxContentsSetDRID(unsigned long drId, KytLink* link)
{
    for (KytLink* l = link; l; l = l->GetNext()) {
        if (IsReviewHolder(l)) {
            // Only records that already have an object in a live chain are touched; records
            // without one are skipped.
            for (KytDRAnnotateData* d = l->pDRAnnotate; d; d = d->pNextDR)
                if (AuxDRAnnotate* o = m_pDRAnnotateHead ? m_pDRAnnotateHead->SearchAnnotation(d) : nullptr)
                    o->SetNo();
            for (KytDRPartsConnectData* d = l->pDRPartsConnect; d; d = d->pNext)
                if (AuxDRPartsConnect* o =
                        m_pDRPartsConnectHead ? m_pDRPartsConnectHead->SearchPartsConnect(d) : nullptr)
                    o->SetNo();
            for (KytDRArrowData* d = l->pDRArrow; d; d = d->pNext)
                if (AuxDRArrow* o = m_pDRArrowHead ? m_pDRArrowHead->SearchArrow(d) : nullptr)
                    o->SetNo();
        }
        BackupDRAuxContentsSetDRID(drId, l->GetChild());
    }
}

// ---------------------------------------------------------------------------------------------
// Rolling back

void KytScene::RollbackDRAuxContents()
{
    RollbackDRAnnotation();
    RollbackDRPartsConnect();
    RollbackDRArrow();
}

void KytScene::RollbackDRAnnotation()
{
    // Each backup finds the record on its target link with the same review id and record key. A
    // new live object is built on the link's current record, not on the record the backup holds.
    for (AuxDRAnnotate* b = m_pDRAnnotateBackup; b; b = b->pNextDRAnnotation) {
        KytLink* link = b->GetTargetLink();
        if (!link || !b->pDRData)
            continue;
        for (KytDRAnnotateData* d = link->pDRAnnotate; d; d = d->pNextDR) {
            // The first record matching both keys wins, and the break below stops the search
            // there.
            if (d->ulDRKey != b->GetDRID() || d->ulKey != b->pDRData->ulKey)
                continue;
            auto* obj = new AuxDRAnnotate(AuxDRAnnotate::ID, link);
            obj->pDRData = d;
            obj->bBackup = false;
            AddAnnotation(obj, AUX_STAGE_SECOND);
            // Runs after the add so the newcomer is already in the live chain when its group is
            // checked.
            BalloonRule(m_pDRAnnotateHead, obj);
            break;
        }
    }
}

void KytScene::RollbackDRPartsConnect()
{
    for (AuxDRPartsConnect* b = m_pDRPartsConnectBackup; b; b = b->pNextDRPartsConnect) {
        KytLink* link = b->GetTargetLink();
        if (!link || !b->pDRData)
            continue;
        for (KytDRPartsConnectData* d = link->pDRPartsConnect; d; d = d->pNext) {
            if (d->ulDRKey != b->GetDRID() || d->ulKey != b->pDRData->ulKey)
                continue;
            auto* obj = new AuxDRPartsConnect(AuxDRPartsConnect::ID, link);
            obj->pDRData = d;
            obj->bBackup = false;
            AddPartsConnect(obj);
            break;
        }
    }
}

void KytScene::RollbackDRArrow()
{
    for (AuxDRArrow* b = m_pDRArrowBackup; b; b = b->pNextDRArrow) {
        KytLink* link = b->GetTargetLink();
        if (!link || !b->pDRData)
            continue;
        for (KytDRArrowData* d = link->pDRArrow; d; d = d->pNext) {
            if (d->ulDRKey != b->GetDRID() || d->ulKey != b->pDRData->ulKey)
                continue;
            auto* obj = new AuxDRArrow(AuxDRArrow::ID, link);
            obj->pDRData = d;
            obj->bBackup = false;
            // Without computed corners, a rolled-back arrow would draw and pick its head at the
            // origin, as at backup.
            obj->CalcCoordinate(this);
            AddDRArrow(obj);
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Deleting

void KytScene::DeleteBackupDRAnnotation()
{
    auto all = Stretch<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(m_pDRAnnotateBackup);
    // Removes objects from the last one back to the first.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        RemoveAnnotation(*it);
}

void KytScene::DeleteBackupDRPartsConnect()
{
    auto all = Stretch<AuxDRPartsConnect, &AuxDRPartsConnect::pNextDRPartsConnect>(
        m_pDRPartsConnectBackup);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        RemoveDRPartsConnect(*it);
}

void KytScene::DeleteBackupDRArrow()
{
    auto all = Stretch<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(m_pDRArrowBackup);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        RemoveDRArrow(*it);
}

void KytScene::DeleteBackupDRAuxContents()
{
    DeleteBackupDRAnnotation();
    DeleteBackupDRPartsConnect();
    DeleteBackupDRArrow();
    // The three backup heads are cleared only after all three chains have been removed.
    m_pDRAnnotateBackup = nullptr;
    m_pDRPartsConnectBackup = nullptr;
    m_pDRArrowBackup = nullptr;
}

void KytScene::DeleteDRAnnotateChain(AuxDRAnnotate* first)
{
    auto all = Stretch<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(first);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        RemoveAnnotation(*it);
}

void KytScene::DeleteDRPartsConnectChain(AuxDRPartsConnect* first)
{
    auto all = Stretch<AuxDRPartsConnect, &AuxDRPartsConnect::pNextDRPartsConnect>(first);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        RemoveDRPartsConnect(*it);
}

void KytScene::DeleteDRArrowChain(AuxDRArrow* first)
{
    auto all = Stretch<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(first);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        RemoveDRArrow(*it);
}

// Removal unlinks each object from its chain, so the survivors stay linked in their order.
AuxDRAnnotate* KytScene::DeleteDRAnnotateChain(AuxDRAnnotate* first, unsigned long drId)
{
    // Ends up as the first object that was kept, or null when every object matched or `first` is
    // null. With the chain A(7), B(3), C(7) and drId 7, A and C are removed and B is returned.
    AuxDRAnnotate* survivor = nullptr;
    for (AuxDRAnnotate* o : Stretch<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(first)) {
        if (o->GetDRID() == drId)
            RemoveAnnotation(o);
        else if (!survivor)
            survivor = o;
    }
    return survivor;
}

AuxDRPartsConnect* KytScene::DeleteDRPartsConnectChain(AuxDRPartsConnect* first,
                                                       unsigned long drId)
{
    AuxDRPartsConnect* survivor = nullptr;
    for (AuxDRPartsConnect* o :
         Stretch<AuxDRPartsConnect, &AuxDRPartsConnect::pNextDRPartsConnect>(first)) {
        if (o->GetDRID() == drId)
            RemoveDRPartsConnect(o);
        else if (!survivor)
            survivor = o;
    }
    return survivor;
}

AuxDRArrow* KytScene::DeleteDRArrowChain(AuxDRArrow* first, unsigned long drId)
{
    AuxDRArrow* survivor = nullptr;
    for (AuxDRArrow* o : Stretch<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(first)) {
        if (o->GetDRID() == drId)
            RemoveDRArrow(o);
        else if (!survivor)
            survivor = o;
    }
    return survivor;
}

void KytScene::DeleteDRAnnotation(unsigned long drId)
{
    DeleteDRAnnotateChain(m_pDRAnnotateHead, drId);
}

void KytScene::DeleteDRPartsConnect(unsigned long drId)
{
    DeleteDRPartsConnectChain(m_pDRPartsConnectHead, drId);
}

void KytScene::DeleteDRArrow(unsigned long drId)
{
    DeleteDRArrowChain(m_pDRArrowHead, drId);
}

void KytScene::DeleteDRAuxContents(unsigned long drId)
{
    DeleteDRAnnotation(drId);
    DeleteDRPartsConnect(drId);
    DeleteDRArrow(drId);
}

// ---------------------------------------------------------------------------------------------
// Review dimensions, ids in use, balloon numbers, the camera glyph

void KytScene::ShowDRDimensions(unsigned long drId, bool show)
{
    // When another scene holds pSceneDR, requests to show are ignored here, but requests to hide
    // still run.
    if (pSceneDR && show && pSceneDR != this)
        return;
    for (AuxAnnotate* a = m_pAnnotateHead; a; a = a->pNextAnnotation) {
        auto* dim = a->GetID() == AuxDimension::ID ? dynamic_cast<AuxDimension*>(a) : nullptr;
        // A drId of 0 selects every dimension, whatever its review id.
        if (dim && (drId == 0 || dim->GetDRID() == drId))
            dim->SetDraw(show);
    }
}

void KytScene::DeleteDRDimensions(unsigned long drId)
{
    // Collecting first and removing afterwards keeps the walk from following a link of a removed
    // dimension.
    std::vector<AuxAnnotate*> doomed;
    for (AuxAnnotate* a = m_pAnnotateHead; a; a = a->pNextAnnotation) {
        auto* dim = a->GetID() == AuxDimension::ID ? dynamic_cast<AuxDimension*>(a) : nullptr;
        if (dim && dim->GetDRID() == drId)
            doomed.push_back(a);
    }
    for (AuxAnnotate* a : doomed)
        RemoveAnnotation(a);
}

void KytScene::DeleteAllDRDimensions()
{
    // Keeps removing until RemoveAnnotation reports that nothing more was removed.
    while (RemoveAnnotation(static_cast<unsigned int>(AuxDimension::ID), -1)) {
    }
}

bool KytScene::IsCanDeleteDRData(unsigned long drId) const
{
    // The ID checks limit each chain to its own type. The result is true as soon as any live
    // review object or dimension carries drId.
    for (AuxDRAnnotate* o = m_pDRAnnotateHead; o; o = o->pNextDRAnnotation)
        if (o->GetID() == AuxDRAnnotate::ID && o->GetDRID() == drId)
            return true;
    for (AuxDRPartsConnect* o = m_pDRPartsConnectHead; o; o = o->pNextDRPartsConnect)
        if (o->GetID() == AuxDRPartsConnect::ID && o->GetDRID() == drId)
            return true;
    for (AuxDRArrow* o = m_pDRArrowHead; o; o = o->pNextDRArrow)
        if (o->GetID() == AuxDRArrow::ID && o->GetDRID() == drId)
            return true;
    for (AuxAnnotate* a = m_pAnnotateHead; a; a = a->pNextAnnotation) {
        auto* dim = a->GetID() == AuxDimension::ID ? dynamic_cast<AuxDimension*>(a) : nullptr;
        if (dim && dim->GetDRID() == drId)
            return true;
    }
    return false;
}

// Walks the distinct numbers in use rather than every number up to the largest, which would
// take billions of steps for a number near the top of the range.
void KytScene::OptimizeBalloonID(unsigned long drId)
{
    // Review id 0 is never renumbered.
    if (drId == 0)
        return;
    std::vector<unsigned> numbers;
    for (AuxDRAnnotate* o = m_pDRAnnotateHead; o; o = o->pNextDRAnnotation)
        if (o->pDRData && o->GetDRID() == drId && o->pDRData->uBalloon >= 1)
            numbers.push_back(o->pDRData->uBalloon);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // Trace: balloons 5, 2, 5 and 9 give the sorted set {2, 5, 9}, so they become 2, 1, 2 and 3.
    // Balloon 0 is neither counted nor changed.
    for (AuxDRAnnotate* o = m_pDRAnnotateHead; o; o = o->pNextDRAnnotation) {
        if (!o->pDRData || o->GetDRID() != drId || o->pDRData->uBalloon < 1)
            continue;
        auto at = std::lower_bound(numbers.begin(), numbers.end(), o->pDRData->uBalloon);
        o->pDRData->uBalloon = static_cast<unsigned>(at - numbers.begin()) + 1;
    }
    // In the trace above the counter becomes 4. It is derived only from this review's balloon
    // numbers.
    KytDRAnnotateData::uiBalloonCounter = static_cast<unsigned>(numbers.size()) + 1;
}

void KytScene::ShowCamera(bool show)
{
    // Only a normal scene with a camera glyph reacts to this call.
    if (m_bNormal && m_pContents && m_pContents->pCameraGlyph)
        m_pContents->pCameraGlyph->SetDraw(show);
}

// ---------------------------------------------------------------------------------------------
// Everything shown for a part

void KytScene::RemoveDisplayObject(KytLink* link, bool thisOnly)
{
    for (KytLink* l = link; l; l = l->GetNext()) {
        // Repeats until no annotation tied to `l` remains.
        while (RemoveAnnotation(l)) {
        }
        // The cast to a const link selects the link overload of each search. Every search repeats
        // until nothing tied to `l` is found.
        while (AuxDRAnnotate* o = SearchDRAnnotation(static_cast<const KytLink*>(l)))
            RemoveAnnotation(o);
        while (AuxDRArrow* o = SearchDRArrow(static_cast<const KytLink*>(l)))
            RemoveDRArrow(o);
        while (AuxDRPartsConnect* o = SearchDRPartsConnect(static_cast<const KytLink*>(l)))
            RemoveDRPartsConnect(o);
        RemoveAuxContents(l);
        if (AuxCamera::pTargetCamera == l)
            AuxCamera::pTargetCamera = nullptr;
        // Clip planes are removed only for links whose type is exactly 0x100.
        if (kyt_links::LinkType(l) == 0x100)
            RemoveClipPlane(l, false);
        // Removing a focused link resets the draw type, so no focus stays on a link whose display
        // objects are gone.
        if (m_pContents && (l == m_pContents->pFocusLink1 || l == m_pContents->pFocusLink2))
            ChangeDrawType(DRAWTYPE(1), nullptr, nullptr, false);
        // Children are always cleared in full. thisOnly is not passed down.
        if (KytLink* child = l->GetChild())
            RemoveDisplayObject(child, false);
        // With thisOnly set, only the first link and its subtree are cleared, and its siblings are
        // left alone.
        if (thisOnly)
            return;
    }
}
