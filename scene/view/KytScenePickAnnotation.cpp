// The scene's window picks of annotations and review objects.

#include "scene/view/KytScene.h"

#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxAnnotate.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/view/KytOgl.h"

namespace {

// Reads the modelview and projection matrices (16 doubles each) and the viewport (4 ints) from
// whichever GL context is current, so callers must have made theirs current first, as each pick
// does through MakeCurrent.
void ReadView(int* viewP, double* modelM, double* projM)
{
    glGetDoublev(GL_MODELVIEW_MATRIX, modelM);
    glGetDoublev(GL_PROJECTION_MATRIX, projM);
    glGetIntegerv(GL_VIEWPORT, viewP);
}

// The review-annotation picks call this as well, so they fill the same AuxAnnotate arrays instead
// of having arrays of their own.
void ReadAnnotationView()
{
    ReadView(AuxAnnotate::viewP, AuxAnnotate::modelM, AuxAnnotate::projM);
}

// One pass over a chain: `hit` tests an object; hits are flagged and the last one wins.
// Objects missed are cleared or left as they were.
template <class T, T* T::*Next, class Hit>
T* Pass(T* head, T*& picked, bool clearMissed, Hit hit)
{
    // Stays null when nothing hits, and `picked` is then left as it was. With a chain A, B, C
    // where A and C hit, the pass returns C, sets `picked` to C and flags both A and C; B is
    // cleared only when clearMissed is set.
    T* result = nullptr;
    for (T* o = head; o; o = o->*Next) {
        if (hit(o)) {
            o->bPicked = true;
            picked = o;
            result = o;
        } else if (clearMissed) {
            o->bPicked = false;
        }
    }
    return result;
}

// Rewrites the flag of every object in the chain, hit or not. Only `result` and the objects
// `inGroup` accepts stay picked. In the A, B, C example, a grouping that accepts nothing leaves
// only C flagged, so A's flag from the pass is cleared.
template <class T, T* T::*Next, class InGroup>
void FlagGroup(T* head, const T* result, InGroup inGroup)
{
    for (T* o = head; o; o = o->*Next)
        o->bPicked = (o == result) || inGroup(o);
}

// Objects without pData never share an overlap, even with each other.
bool SameOverlap(const AuxAnnotate* a, const AuxAnnotate* b)
{
    return a->pData && b->pData && a->pData->uOverlapID == b->pData->uOverlapID;
}

// The grouping key of review balloons: their review id and balloon number.
bool SameBalloon(const AuxDRAnnotate* a, const AuxDRAnnotate* b)
{
    return a->pDRData && b->pDRData && a->GetDRID() == b->GetDRID() &&
           a->pDRData->uBalloon == b->pDRData->uBalloon;
}

} // namespace

AuxAnnotate* KytScene::PickAnnotation(int x, int y)
{
    // Each pick reads the view's matrices back from GL: from its own context only, so a view
    // without one picks nothing.
    if (!m_pOgl || !m_pAnnotateHead || !MakeCurrent())
        return nullptr;
    // Pick runs with AuxAnnotate::MsgFont selected in m_pOgl. Every path that gets past the guard
    // puts the previous font back before returning.
    HFONT previous = m_pOgl->ChangeFont(&AuxAnnotate::MsgFont);
    ReadAnnotationView();
    AuxAnnotate* result = Pass<AuxAnnotate, &AuxAnnotate::pNextAnnotation>(
        m_pAnnotateHead, m_pAnnotatePicked, true,
        [&](AuxAnnotate* o) { return o->Pick(m_pOgl, x, y); });
    if (result)
        FlagGroup<AuxAnnotate, &AuxAnnotate::pNextAnnotation>(
            m_pAnnotateHead, result, [&](const AuxAnnotate* o) {
                // Overlap grouping applies only when both the hit and the candidate have ID 12.
                // For any other hit, only the result itself stays flagged.
                return o->GetID() == 12 && result->GetID() == 12 && SameOverlap(o, result);
            });
    m_pOgl->SelectObject(previous);
    return result;
}

AuxAnnotate* KytScene::PickAnnotation2(int x, int y)
{
    if (!m_pOgl || !m_pAnnotateHead || !MakeCurrent())
        return nullptr;
    HFONT previous = m_pOgl->ChangeFont(&AuxAnnotate::MsgFont);
    ReadAnnotationView();
    // Becomes true once any object hits through Pick. A later object that hits only through Pick2
    // can still become the result while this stays true.
    bool byText = false;
    AuxAnnotate* result = Pass<AuxAnnotate, &AuxAnnotate::pNextAnnotation>(
        m_pAnnotateHead, m_pAnnotatePicked, true, [&](AuxAnnotate* o) {
            if (o->Pick(m_pOgl, x, y))
                return byText = true;
            // The second test runs only for objects that have pData.
            return o->pData && o->Pick2(m_pOgl, x, y);
        });
    // The overlap grouping here has no ID check, unlike the one in PickAnnotation.
    if (result && byText)
        PickOverlapAnnotation(result);
    m_pOgl->SelectObject(previous);
    return result;
}

// Misses are not cleared during the pass, but a hit then makes FlagGroup clear everything except
// the result. When nothing hits, every flag stays as it was.
AuxDRAnnotate* KytScene::PickDRAnnotation(int x, int y)
{
    if (!m_pOgl || !m_pDRAnnotateHead || !MakeCurrent())
        return nullptr;
    ReadAnnotationView();
    AuxDRAnnotate* result = Pass<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(
        m_pDRAnnotateHead, m_pDRAnnotatePicked, false,
        [&](AuxDRAnnotate* o) { return o->Pick(m_pOgl, x, y); });
    if (result)
        FlagGroup<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(
            m_pDRAnnotateHead, result, [](const AuxDRAnnotate*) { return false; });
    return result;
}

// Tries Pick first and then Pick2. The whole balloon group is flagged only when some object hit
// through Pick.
AuxDRAnnotate* KytScene::PickDRAnnotation2(int x, int y)
{
    if (!m_pOgl || !m_pDRAnnotateHead || !MakeCurrent())
        return nullptr;
    ReadAnnotationView();
    bool byText = false;
    AuxDRAnnotate* result = Pass<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(
        m_pDRAnnotateHead, m_pDRAnnotatePicked, true, [&](AuxDRAnnotate* o) {
            if (o->Pick(m_pOgl, x, y))
                return byText = true;
            return o->Pick2(m_pOgl, x, y);
        });
    if (result && byText)
        FlagGroup<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(
            m_pDRAnnotateHead, result,
            [&](const AuxDRAnnotate* o) { return SameBalloon(o, result); });
    return result;
}

// Tests Pick alone, and on any hit it flags the result's whole balloon group.
AuxDRAnnotate* KytScene::PickDRAnnotation3(int x, int y)
{
    if (!m_pOgl || !m_pDRAnnotateHead || !MakeCurrent())
        return nullptr;
    ReadAnnotationView();
    AuxDRAnnotate* result = Pass<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(
        m_pDRAnnotateHead, m_pDRAnnotatePicked, true,
        [&](AuxDRAnnotate* o) { return o->Pick(m_pOgl, x, y); });
    if (result)
        FlagGroup<AuxDRAnnotate, &AuxDRAnnotate::pNextDRAnnotation>(
            m_pDRAnnotateHead, result,
            [&](const AuxDRAnnotate* o) { return SameBalloon(o, result); });
    return result;
}

// Uses AuxDRPartsConnect's own view arrays and no font change. `second` selects Pick2 over Pick
// for every object in the chain.
AuxDRPartsConnect* KytScene::PickDRPartsConnectBy(int x, int y, bool second)
{
    if (!m_pOgl || !m_pDRPartsConnectHead || !MakeCurrent())
        return nullptr;
    ReadView(AuxDRPartsConnect::viewP, AuxDRPartsConnect::modelM, AuxDRPartsConnect::projM);
    using T = AuxDRPartsConnect;
    T* result = Pass<T, &T::pNextDRPartsConnect>(
        m_pDRPartsConnectHead, m_pDRPartsConnectPicked, false,
        [&](T* o) { return second ? o->Pick2(m_pOgl, x, y) : o->Pick(m_pOgl, x, y); });
    if (result)
        FlagGroup<T, &T::pNextDRPartsConnect>(m_pDRPartsConnectHead, result,
                                              [](const T*) { return false; });
    return result;
}

AuxDRPartsConnect* KytScene::PickDRPartsConnect(int x, int y)
{
    return PickDRPartsConnectBy(x, y, false);
}

AuxDRPartsConnect* KytScene::PickDRPartsConnect2(int x, int y)
{
    return PickDRPartsConnectBy(x, y, true);
}

AuxDRArrow* KytScene::PickDRArrow(int x, int y)
{
    if (!m_pOgl || !m_pDRArrowHead || !MakeCurrent())
        return nullptr;
    // Arrows read the view into their own static arrays, not the annotation ones.
    ReadView(AuxDRArrow::viewP, AuxDRArrow::modelM, AuxDRArrow::projM);
    AuxDRArrow* result = Pass<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(
        m_pDRArrowHead, m_pDRArrowPicked, false,
        [&](AuxDRArrow* o) { return o->Pick(m_pOgl, x, y); });
    if (result)
        FlagGroup<AuxDRArrow, &AuxDRArrow::pNextDRArrow>(m_pDRArrowHead, result,
                                                         [](const AuxDRArrow*) { return false; });
    return result;
}

// Needs no GL context and leaves m_pAnnotatePicked unchanged. It flags `obj` plus every annotation
// whose pData shares its overlap id, and clears all the rest.
void KytScene::PickOverlapAnnotation(AuxAnnotate* obj)
{
    if (!obj || !m_pAnnotateHead)
        return;
    FlagGroup<AuxAnnotate, &AuxAnnotate::pNextAnnotation>(
        m_pAnnotateHead, obj, [&](const AuxAnnotate* o) { return SameOverlap(o, obj); });
}
