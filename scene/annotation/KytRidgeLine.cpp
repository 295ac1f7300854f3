/*
 * Finds the border of the flat face that a picked triangle lies on, picks the border point nearest
 * to the pick, and separately marks vertices whose triangles disagree on their normal. CalcBorder
 * gathers the triangles parallel to the pick triangle and close to its plane. It pairs their edges
 * by vertex pointer and turns each unpaired edge into a loose border, which ConnectBorder joins
 * into chains owned by BorderChains. GetSeg, GetCircle and GetLine then read those chains, as
 * built by CalcBorder or Copy, and store the result in NearStart, NearEnd and NearPoint. Get works
 * on its own and only fills RidgePoints. Borders live on the heap and are freed chain by chain in
 * Clear and the destructor.
 */
#include "scene/annotation/KytRidgeLine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/kernel/KytLink.h"
#include "platform/kernel/KytShape.h"

namespace {
// A length, or squared length, at or below this is taken as zero by GuardedLength and GetLine.
constexpr double kTiny = 2.220446e-16;
// Distance within which NearestBorder takes the pick to lie on a border and stops searching.
constexpr double kPointEps = 1.1920929e-7;

// Tiny vectors read as zero length: for (1e-9, 0, 0) the squared length is 1e-18, below kTiny, so
// the result is 0.
double GuardedLength(const WqVector3D& v)
{
    const double l2 = v.Length2();
    return l2 > kTiny ? std::sqrt(l2) : 0.0;
}

WqVector3D ToVector(const float* p) { return {p[0], p[1], p[2]}; }

// Null when the link or its shape is missing, so callers can return before touching the mesh.
const KytShapeRep* ShapeRep(const KytLink* link)
{
    if (!link || !link->pShape)
        return nullptr;
    return link->pShape->GetRep();
}

const float* Corner(const KytTriangle* t, int k) { return t->pVertex[k]->fv(); }
}  // namespace

KytRidgeLine::KytRidgeLine(KytLink* link, const KytTriangle* triangle, const WqVector3D& pick)
    : Link(link), PickTriangle(triangle), PickPoint(pick)
{
}

// Through Copy this takes only the first chain of the source; LooseBorders starts empty.
KytRidgeLine::KytRidgeLine(const KytRidgeLine* source) { Copy(source); }

KytRidgeLine::~KytRidgeLine()
{
    Clear();
    // Clear frees only BorderChains, so borders still loose are freed here.
    FreeChains(LooseBorders);
}

void KytRidgeLine::FreeChains(KytStack<CElemBorder>& chains)
{
    // Each stack entry is the head of a chain; the whole chain is deleted through pNext, and the
    // stack ends empty.
    while (CElemBorder* b = chains.Pop()) {
        while (b) {
            CElemBorder* next = b->pNext;
            delete b;
            b = next;
        }
    }
}

void KytRidgeLine::Clear()
{
    FreeChains(BorderChains);
    RidgePoints.RemoveAll();
    SparePoints.RemoveAll();
}

void KytRidgeLine::Copy(const KytRidgeLine* source)
{
    if (!source || source == this)
        return;
    NearPoint = source->NearPoint;
    NearStart = source->NearStart;
    NearEnd = source->NearEnd;
    Link = source->Link;
    PickTriangle = source->PickTriangle;
    PickPoint = source->PickPoint;
    std::copy(std::begin(source->PlaneNormal), std::end(source->PlaneNormal), PlaneNormal);
    PlaneOffset = source->PlaneOffset;
    // Only the head chain is copied, as new borders that point at the same mesh vertices; the
    // other chains and the loose borders are left behind.
    const CElemBorder* from = source->BorderChains.GetHead();
    if (!from)
        return;
    CElemBorder* head = nullptr;
    CElemBorder* tail = nullptr;
    for (; from; from = from->pNext) {
        auto* b = new CElemBorder(from->pStart, from->pEnd);
        (tail ? tail->pNext : head) = b;
        tail = b;
    }
    BorderChains.Push(head);
}

// Reads the given link, not Link. For each vertex it records the first normal pointer seen at that
// vertex. A later triangle with the same pointer marks it smooth (1), and one with a different
// pointer marks it crease (2) for good.
void KytRidgeLine::Get(const KytLink* link)
{
    RidgePoints.RemoveAll();
    SparePoints.RemoveAll();
    const KytShapeRep* rep = ShapeRep(link);
    if (!rep)
        return;
    // One walk over the triangles with a state per vertex; the state follows, for each vertex,
    // the triangles that use it in array order, so the verdicts are those of a scan per vertex.
    const unsigned nv = rep->GetVertexCount();
    const KytPoint* base = rep->aVertex.data();
    std::vector<const KytPoint*> reference(nv, nullptr);
    std::vector<unsigned char> state(nv, 0);  // 1 smooth, 2 crease
    const KytTriangle* tris = rep->GetTriangles();
    for (unsigned i = 0, nt = rep->GetTriangleCount(); i < nt; ++i) {
        const KytTriangle& t = tris[i];
        for (int k = 0; k < 3; ++k) {
            const KytPoint* v = t.pVertex[k];
            // Corners that point outside the vertex array have no slot in state and are passed
            // over.
            if (!v || v < base || v >= base + nv)
                continue;
            if ((k > 0 && t.pVertex[0] == v) || (k > 1 && t.pVertex[1] == v))
                continue;  // a triangle counts once for a vertex, through its first corner
            const size_t idx = static_cast<size_t>(v - base);
            const KytPoint* n = t.pNormal[k];
            // Once a vertex is a crease it stays one; a corner without a normal leaves the vertex
            // as it was.
            if (state[idx] == 2 || !n)
                continue;
            if (!reference[idx])
                reference[idx] = n;
            else if (n != reference[idx])
                state[idx] = 2;
            else
                state[idx] = 1;
        }
    }
    // State 0 goes in as well. A vertex met through a single triangle, or never met, is a ridge
    // point next to the creases. For example, normals n1, n1, n2 give 1 then 2 and the vertex is
    // pushed.
    for (unsigned i = 0; i < nv; ++i)
        if (state[i] != 1)
            RidgePoints.Push(base[i].fv());
}

void KytRidgeLine::MakeBorder(const float* start, const float* end)
{
    // The border stays in LooseBorders until ConnectBorder links it into a chain.
    LooseBorders.Push(new CElemBorder(start, end));
}

// Looks for an unshared edge of other whose ends are a and b in either order, by pointer; on a
// match it marks that edge and the given edge of record as shared.
bool KytRidgeLine::CheckShareLine(CElemTriangle& record, int edge, CElemTriangle& other,
                                  const float* a, const float* b) const
{
    // A record without its triangle, or an edge outside the three, shares nothing.
    if (!other.pTriangle || edge < 0 || edge > 2)
        return false;
    for (int f = 0; f < 3; ++f) {
        if (other.abShared[f])
            continue;
        const float* c = Corner(other.pTriangle, f);
        const float* d = Corner(other.pTriangle, (f + 1) % 3);
        if ((c == a && d == b) || (c == b && d == a)) {
            other.abShared[f] = true;
            record.abShared[edge] = true;
            return true;
        }
    }
    return false;
}

// Returns false without a shape, without triangles or without a pick triangle. Otherwise it
// returns true, even when no border results.
bool KytRidgeLine::CalcBorder()
{
    Clear();
    const KytShapeRep* rep = ShapeRep(Link);
    if (!rep || rep->GetTriangleCount() == 0 || !PickTriangle)
        return false;
    const float* fn = PickTriangle->pFaceNormal->fv();
    std::copy(fn, fn + 3, PlaneNormal);
    // Offset of a triangle along n, taken at its centroid.
    auto offsetOf = [](const KytTriangle* t, const float* n) {
        float c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = (Corner(t, 0)[i] + Corner(t, 1)[i] + Corner(t, 2)[i]) * 0.33333334f;
        return n[0] * c[0] + n[1] * c[1] + n[2] * c[2];
    };
    PlaneOffset = offsetOf(PickTriangle, PlaneNormal);

    std::vector<CElemTriangle> records;
    records.reserve(rep->GetTriangleCount());
    // The pick triangle is always record 0, so its edges pair first within a group.
    records.push_back({PickTriangle, {false, false, false}});
    const KytTriangle* tris = rep->GetTriangles();
    for (unsigned i = 0, n = rep->GetTriangleCount(); i < n; ++i) {
        const KytTriangle* t = &tris[i];
        if (t == PickTriangle)
            continue;
        const float* f = t->pFaceNormal->fv();
        const float cosine = PlaneNormal[0] * f[0] + PlaneNormal[1] * f[1] + PlaneNormal[2] * f[2];
        // The absolute value lets triangles facing the opposite way pass as parallel.
        if (std::fabs(cosine) < 0.9998476951563913)
            continue;
        // For PlaneNormal (0,0,1) and PlaneOffset 5, a triangle with normal (0,0,1) and centroid z
        // 5.05 differs by 0.05 and is kept.
        if (std::fabs(offsetOf(t, f) - PlaneOffset) < 0.1f)
            records.push_back({t, {false, false, false}});
    }

    // Edges hashed by their two point pointers: each edge pairs with the first edge of a later
    // record that is still unshared, which is what a look through the later records finds.
    struct Occurrence {
        uintptr_t lo, hi;
        uint32_t record;
        uint32_t edge;
    };
    std::vector<Occurrence> occ;
    occ.reserve(records.size() * 3);
    for (uint32_t r = 0; r < records.size(); ++r)
        for (uint32_t e = 0; e < 3; ++e) {
            auto a = reinterpret_cast<uintptr_t>(Corner(records[r].pTriangle, int(e)));
            auto b = reinterpret_cast<uintptr_t>(Corner(records[r].pTriangle, int(e + 1) % 3));
            // Ordering the two pointers makes an edge hash the same in either direction.
            occ.push_back({std::min(a, b), std::max(a, b), r, e});
        }
    std::sort(occ.begin(), occ.end(), [](const Occurrence& x, const Occurrence& y) {
        if (x.lo != y.lo)
            return x.lo < y.lo;
        if (x.hi != y.hi)
            return x.hi < y.hi;
        if (x.record != y.record)
            return x.record < y.record;
        return x.edge < y.edge;
    });
    // Within each group of equal edges, every unshared occurrence pairs with the next unshared one
    // from another record. With records 0, 2 and 5 on one edge, 0 pairs with 2 and 5 stays a
    // border.
    for (size_t g = 0; g < occ.size();) {
        size_t end = g + 1;
        while (end < occ.size() && occ[end].lo == occ[g].lo && occ[end].hi == occ[g].hi)
            ++end;
        for (size_t i = g; i < end; ++i) {
            bool* mine = &records[occ[i].record].abShared[occ[i].edge];
            if (*mine)
                continue;
            for (size_t j = i + 1; j < end; ++j) {
                // A triangle that repeats an edge of its own cannot pair with itself.
                if (occ[j].record == occ[i].record)
                    continue;
                bool* theirs = &records[occ[j].record].abShared[occ[j].edge];
                if (*theirs)
                    continue;
                *mine = *theirs = true;
                break;
            }
        }
        g = end;
    }
    // Unpaired edges become borders in record order, each running from corner e to corner e+1.
    for (const CElemTriangle& r : records)
        for (int e = 0; e < 3; ++e)
            if (!r.abShared[e])
                MakeBorder(Corner(r.pTriangle, e), Corner(r.pTriangle, (e + 1) % 3));
    ConnectBorder();
    return true;
}

CElemBorder* KytRidgeLine::PickNextPoint(const float* point)
{
    // The first loose border starting at point leaves the list; the caller then owns it.
    for (CElemBorder* b : LooseBorders)
        if (b->pStart == point) {
            LooseBorders.Remove(b);
            return b;
        }
    return nullptr;
}

CElemBorder* KytRidgeLine::PickBeforePoint(const float* point)
{
    for (CElemBorder* b : LooseBorders)
        if (b->pEnd == point) {
            LooseBorders.Remove(b);
            return b;
        }
    return nullptr;
}

// For a closed loop A→B→C→A, the chain starts at A and takes B, then C. The step after C finds A
// taken, and the backward step finds C taken, so the loop ends as one chain headed by A.
void KytRidgeLine::ConnectBorder()
{
    // The loose list in its order; each border is found again through its start or its end
    // point, where a cursor per point skips the borders already taken, so the first loose
    // border with a given end is found without walking the list.
    std::vector<CElemBorder*> loose;
    loose.reserve(static_cast<size_t>(LooseBorders.GetCount()));
    for (CElemBorder* b : LooseBorders)
        loose.push_back(b);
    // From here the borders are owned through the chains pushed onto BorderChains.
    LooseBorders.RemoveAll();
    struct Bucket {
        std::vector<uint32_t> items;
        size_t cursor = 0;
    };
    std::unordered_map<const float*, Bucket> byStart, byEnd;
    byStart.reserve(loose.size());
    byEnd.reserve(loose.size());
    for (uint32_t i = 0; i < loose.size(); ++i) {
        byStart[loose[i]->pStart].items.push_back(i);
        byEnd[loose[i]->pEnd].items.push_back(i);
    }
    std::vector<unsigned char> taken(loose.size(), 0);
    // A border is only ever marked taken, never released, so a bucket cursor never has to move
    // back.
    auto take = [&](std::unordered_map<const float*, Bucket>& map,
                    const float* point) -> CElemBorder* {
        auto it = map.find(point);
        if (it == map.end())
            return nullptr;
        Bucket& bucket = it->second;
        while (bucket.cursor < bucket.items.size() && taken[bucket.items[bucket.cursor]])
            ++bucket.cursor;
        if (bucket.cursor == bucket.items.size())
            return nullptr;
        const uint32_t i = bucket.items[bucket.cursor++];
        taken[i] = 1;
        return loose[i];
    };
    // Every loose border starts or joins exactly one chain, in the order of the loose list.
    for (size_t head = 0; head < loose.size(); ++head) {
        if (taken[head])
            continue;
        taken[head] = 1;
        CElemBorder* first = loose[head];
        CElemBorder* last = first;
        while (CElemBorder* b = take(byStart, last->pEnd)) {
            last->pNext = b;
            last = b;
        }
        while (CElemBorder* b = take(byEnd, first->pStart)) {
            b->pNext = first;
            first = b;
        }
        BorderChains.Push(first);
    }
}

// Returns false when no chain exists or no perpendicular foot falls within any border.
bool KytRidgeLine::NearestBorder(bool reorder)
{
    if (BorderChains.IsEmpty())
        return false;
    double best = 3.4028234663852886e38;
    CElemBorder* chosen = nullptr;
    CElemBorder* chosenChain = nullptr;
    WqVector3D foot;
    const WqVector3D& p = PickPoint;
    bool done = false;
    for (CElemBorder* chain : BorderChains) {
        for (CElemBorder* b = chain; b && !done; b = b->pNext) {
            const WqVector3D s = ToVector(b->pStart), e = ToVector(b->pEnd);
            // A pick on a border start ends the search at once with that start as the foot.
            if (GuardedLength(p - s) <= kPointEps) {
                chosen = b, chosenChain = chain, foot = s, done = true;
                break;
            }
            const double len = GuardedLength(e - s);
            // A zero-length border also ends the search, with its end as the foot.
            if (len <= kPointEps) {
                chosen = b, chosenChain = chain, foot = e, done = true;
                break;
            }
            // o is the projection along the border. For s (0,0,0), e (2,0,0) and p (1,1,0): len 2,
            // o 1, foot (1,0,0), distance 1.
            const double o = (p - s).Dot(e - s) / len;
            if (o < 0.0 || o > len)
                continue;
            const WqVector3D f = s + (e - s) * (o / len);
            const double d = GuardedLength(p - f);
            if (d <= kPointEps) {
                chosen = b, chosenChain = chain, foot = f, done = true;
                break;
            }
            if (d < best) {
                best = d;
                chosen = b, chosenChain = chain, foot = f;
            }
        }
        if (done)
            break;
    }
    if (!chosen)
        return false;
    if (reorder && BorderChains.GetHead() != chosenChain) {
        BorderChains.Remove(chosenChain);
        BorderChains.Push(chosenChain);
    }
    NearStart = chosen->pStart;
    NearEnd = chosen->pEnd;
    NearPoint = foot;
    return true;
}

// Like GetCircle, but the nearest border's chain also moves to the head.
bool KytRidgeLine::GetSeg() { return NearestBorder(true); }

// The circle argument is not read.
bool KytRidgeLine::GetCircle(CElemCircle*) { return NearestBorder(false); }

// Looks only at the first chain. For each border, t is the cosine between the border direction and
// the pick offset w, and k = t·sin, so |k| is smallest when w is parallel or perpendicular to the
// border.
bool KytRidgeLine::GetLine()
{
    // Without a chain there is no figure to report.
    const CElemBorder* chain = BorderChains.GetHead();
    if (!chain)
        return false;
    // A chain of one border gives true without touching NearStart, NearEnd or NearPoint.
    if (!chain->pNext)
        return true;
    double best = DBL_MAX;
    const WqVector3D& p = PickPoint;
    for (const CElemBorder* b = chain; b->pNext; b = b->pNext) {
        const WqVector3D s = ToVector(b->pStart), e = ToVector(b->pEnd);
        WqVector3D d = e - s;
        const double dl = std::sqrt(d.Length2());
        if (dl > kTiny)
            d = d * (1.0 / dl);
        const WqVector3D w = p - s;
        const double r = std::sqrt(w.Length2());
        if (r < kTiny) {
            NearStart = b->pStart;
            NearEnd = b->pEnd;
            NearPoint = p;
            return true;
        }
        // For s (0,0,0), e (2,0,0) and p (1,1,0): r is about 1.414, t about 0.707, k 0.5, and
        // NearPoint is about (1.354, 1.354, 0).
        const double t = d.Dot(w) / r;
        // Rounding can push |t| past 1.
        const double k = t * std::sqrt(std::max(0.0, 1.0 - t * t));
        if (std::fabs(k) < best) {
            NearStart = b->pStart;
            NearEnd = b->pEnd;
            NearPoint = p + w * (k / r);
            best = std::fabs(k);
        }
    }
    return true;
}
