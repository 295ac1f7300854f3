/*
 * Exercises KytRidgeLine's border search, its crease scan and its nearest-border queries against
 * plain transcriptions and brute force over meshes built in a KytModel. A ridge is built from a
 * link, a picked triangle and a point, and CalcBorder must run before GetSeg, GetCircle or GetLine
 * can find anything. CalcBorder's result is read as the BorderChains lists, and Get(link) fills
 * RidgePoints. OpenRidgeLine re-exports CalcBorder's protected steps so that single steps can be
 * driven by hand. The concepts near the end check that a plain KytRidgeLine does not expose those
 * steps.
 */
#include "scene/annotation/KytRidgeLine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/kernel/KytModel.h"

namespace {
using Edge = std::pair<const float*, const float*>;

// Opens the steps of CalcBorder to the tests.
struct OpenRidgeLine : KytRidgeLine {
    using KytRidgeLine::KytRidgeLine;
    using KytRidgeLine::CheckShareLine;
    using KytRidgeLine::ConnectBorder;
    using KytRidgeLine::MakeBorder;
    using KytRidgeLine::PickBeforePoint;
    using KytRidgeLine::PickNextPoint;
};

// The rep is moved into a shape the model holds, so every test reads its mesh back through
// link->pShape->GetRep().
KytLink* LinkWith(KytModel& model, std::unique_ptr<KytShapeRep> rep)
{
    KytLink* link = model.AddLink("part");
    model.SetShape(link, model.AddShape(std::move(rep)));
    return link;
}

// Edges are compared by these vertex pointers, so two triangles share an edge only when they point
// to the same vertex object, not merely to equal coordinates.
const float* V(const KytTriangle& t, int k) { return t.pVertex[k]->fv(); }

// Each chain head is walked through pNext into (start, end) pairs in list order, so comparing
// these vectors checks order as well as membership.
std::vector<std::vector<Edge>> Chains(const KytRidgeLine& r)
{
    std::vector<std::vector<Edge>> out;
    for (const CElemBorder* c : r.BorderChains) {
        out.emplace_back();
        for (const CElemBorder* b = c; b; b = b->pNext)
            out.back().push_back({b->pStart, b->pEnd});
    }
    return out;
}

// A plain transcription of the border search: record selection, the edge look-through over
// later records, borders pushed at the head, chains joined by list walks.
std::vector<std::vector<Edge>> PlainBorders(const KytLink* link, const KytTriangle* pick)
{
    const KytShapeRep* rep = link->pShape->GetRep();
    const float* pn = pick->pFaceNormal->fv();
    // The plane offset is the normal dotted with the centroid, which is the sum of the three
    // vertices times 0.33333334f.
    auto offsetOf = [](const KytTriangle* t, const float* n) {
        float c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = (V(*t, 0)[i] + V(*t, 1)[i] + V(*t, 2)[i]) * 0.33333334f;
        return n[0] * c[0] + n[1] * c[1] + n[2] * c[2];
    };
    const float offset = offsetOf(pick, pn);
    // Each record holds one flag per edge e, the edge that runs from vertex e to vertex (e + 1) %
    // 3, and the flag is set once that edge is matched.
    struct Rec {
        const KytTriangle* t;
        bool f[3];
    };
    // The picked triangle is always record 0, so its edges get the first chance to pair.
    std::vector<Rec> recs = {{pick, {false, false, false}}};
    for (unsigned i = 0; i < rep->GetTriangleCount(); ++i) {
        const KytTriangle* t = &rep->aTriangle[i];
        if (t == pick)
            continue;
        const float* f = t->pFaceNormal->fv();
        // The absolute value of the dot product also admits faces whose normal points the other
        // way.
        if (std::fabs(pn[0] * f[0] + pn[1] * f[1] + pn[2] * f[2]) >= 0.9998476951563913 &&
            std::fabs(offsetOf(t, f) - offset) < 0.1f)
            recs.push_back({t, {false, false, false}});
    }
    // An unmatched edge is looked for only in later records, and it pairs with the first unmatched
    // edge there that has the same endpoint pointers in either order. Both flags are then set. An
    // edge held by records 0, 1 and 2 pairs 0 with 1, which leaves record 2's copy as a border.
    for (size_t i = 0; i < recs.size(); ++i) {
        for (int e = 0; e < 3; ++e) {
            if (recs[i].f[e])
                continue;
            const float* a = V(*recs[i].t, e);
            const float* b = V(*recs[i].t, (e + 1) % 3);
            // The loop ends once the edge is flagged, so the break below stops the search over all
            // later records, not just over this record's three edges.
            for (size_t j = i + 1; j < recs.size() && !recs[i].f[e]; ++j)
                for (int g = 0; g < 3; ++g) {
                    if (recs[j].f[g])
                        continue;
                    const float* c = V(*recs[j].t, g);
                    const float* d = V(*recs[j].t, (g + 1) % 3);
                    if ((c == a && d == b) || (c == b && d == a)) {
                        recs[j].f[g] = recs[i].f[e] = true;
                        break;
                    }
                }
        }
    }
    // Inserting at the front means the last record's last loose edge ends up first.
    std::vector<Edge> loose;  // head first
    for (const Rec& r : recs)
        for (int e = 0; e < 3; ++e)
            if (!r.f[e])
                loose.insert(loose.begin(), {V(*r.t, e), V(*r.t, (e + 1) % 3)});
    std::vector<std::vector<Edge>> chains;  // head first
    // A chain starts from the front edge and grows forward while some loose edge starts where the
    // chain ends. It then grows backward while some loose edge ends where it begins. The first
    // such edge in list order is taken each time.
    while (!loose.empty()) {
        std::vector<Edge> chain = {loose.front()};
        loose.erase(loose.begin());
        for (bool found = true; found;) {
            found = false;
            for (size_t i = 0; i < loose.size(); ++i)
                if (loose[i].first == chain.back().second) {
                    chain.push_back(loose[i]);
                    loose.erase(loose.begin() + long(i));
                    found = true;
                    break;
                }
        }
        for (bool found = true; found;) {
            found = false;
            for (size_t i = 0; i < loose.size(); ++i)
                if (loose[i].second == chain.front().first) {
                    chain.insert(chain.begin(), loose[i]);
                    loose.erase(loose.begin() + long(i));
                    found = true;
                    break;
                }
        }
        // Chains are also inserted at the head, so the last chain built comes first.
        chains.insert(chains.begin(), chain);
    }
    return chains;
}

// A plain transcription of the crease scan: per vertex, every triangle in order.
std::vector<const float*> PlainRidgePoints(const KytLink* link)
{
    const KytShapeRep* rep = link->pShape->GetRep();
    std::vector<const float*> out;  // head first
    // For each vertex, the first corner with a normal sets the reference. A corner with a
    // different normal pointer marks a crease and stops the scan, and a corner with the same
    // pointer marks the vertex smooth.
    for (unsigned v = 0; v < rep->GetVertexCount(); ++v) {
        const KytPoint* vp = &rep->aVertex[v];
        const KytPoint* ref = nullptr;
        bool smooth = false, crease = false;
        for (unsigned i = 0; i < rep->GetTriangleCount() && !crease; ++i) {
            const KytTriangle& t = rep->aTriangle[i];
            int k = 0;
            while (k < 3 && t.pVertex[k] != vp)
                ++k;
            // A k of 3 means this triangle does not use the vertex. A corner without a normal is
            // skipped.
            if (k == 3 || !t.pNormal[k])
                continue;
            if (!ref)
                ref = t.pNormal[k];
            else if (t.pNormal[k] != ref)
                crease = true;
            else
                smooth = true;
        }
        // A vertex is listed on a crease, and also when it never met a second corner with its
        // normal, for example a vertex used by a single corner.
        if (crease || !smooth)
            out.insert(out.begin(), vp->fv());
    }
    return out;
}

// Takes the first triangle in array order whose face normal has z above 0.99, or nullptr when none
// does.
const KytTriangle* FirstTopTriangle(const KytLink* link)
{
    const KytShapeRep* rep = link->pShape->GetRep();
    for (const KytTriangle& t : rep->aTriangle)
        if (t.pFaceNormal->z > 0.99f)
            return &t;
    return nullptr;
}

TEST(KytRidgeLine, IndexedPlateTopFaceHasThreeClosedChains)
{
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedPlateRep(100, 10, {30.0, 15.0}, 32));
    const KytTriangle* pick = FirstTopTriangle(link);
    KytRidgeLine ridge(link, pick, {0, 0, 10});
    // CalcBorder has to succeed before BorderChains can be read.
    ASSERT_TRUE(ridge.CalcBorder());
    const auto chains = Chains(ridge);
    ASSERT_EQ(chains.size(), 3u);
    // Brute force: top-face edges used once, by pointer, with their winding.
    std::map<std::pair<const float*, const float*>, int> uses;
    std::vector<Edge> directed;
    for (const KytTriangle& t : link->pShape->GetRep()->aTriangle) {
        if (t.pFaceNormal->z < 0.99f)
            continue;
        for (int e = 0; e < 3; ++e) {
            const float *a = V(t, e), *b = V(t, (e + 1) % 3);
            // The count uses the pair in minmax order, so both windings of an edge share one
            // counter.
            ++uses[std::minmax(a, b)];
            directed.push_back({a, b});
        }
    }
    std::multiset<Edge> expect, got;
    for (const Edge& e : directed)
        if (uses[std::minmax(e.first, e.second)] == 1)
            expect.insert(e);
    std::vector<size_t> sizes;
    for (const auto& c : chains) {
        // Each chain must close on itself, and each border must start where the one before it
        // ended.
        EXPECT_EQ(c.back().second, c.front().first) << "chain closes";
        for (size_t i = 1; i < c.size(); ++i)
            EXPECT_EQ(c[i - 1].second, c[i].first);
        got.insert(c.begin(), c.end());
        sizes.push_back(c.size());
    }
    // Multiset equality means every border edge appears exactly once across all chains, with its
    // winding.
    EXPECT_EQ(got, expect);
    std::sort(sizes.begin(), sizes.end());
    // The sorted sizes are two chains of 32 borders and one of 2 * (32 - 8) = 48.
    EXPECT_EQ(sizes, (std::vector<size_t>{32, 32, 2 * (32 - 8)}));
}

TEST(KytRidgeLine, OnePassMatchesPlainTranscriptionOnRandomMeshes)
{
    // The fixed seed makes the 40 meshes the same on every run.
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // A 4 x 4 grid on z = 0 plus a few points off the plane; random triangles reuse grid
        // points, so edges are shared by two, three or more triangles.
        std::vector<KytPoint> v;
        // The 16 grid points share the plane z = 0. The two extra points sit off that plane, at
        // heights 2 and 0.05.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                v.push_back({float(x), float(y), 0});
        v.push_back({1.5f, 1.5f, 2});
        v.push_back({0.5f, 2.5f, 0.05f});
        // Corner normals are drawn from -1 to 3, which mixes the four equal normals between the
        // corners of one vertex.
        std::vector<KytPoint> normals(4, KytPoint{0, 0, 1});
        std::uniform_int_distribution<int> pickV(0, int(v.size()) - 1), pickN(-1, 3);
        std::vector<std::array<int, 6>> tris;
        while (tris.size() < 40) {
            const int a = pickV(rng), b = pickV(rng), c = pickV(rng);
            const KytPoint &pa = v[a], &pb = v[b], &pc = v[c];
            // cz is the z of the cross product of two edges, twice the signed area in xy. Below
            // 0.5 the triangle is too thin and is redrawn, as is any triangle with a repeated
            // index.
            const double cz = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
            if (a == b || b == c || a == c || std::fabs(cz) < 0.5)
                continue;
            tris.push_back({a, b, c, pickN(rng), pickN(rng), pickN(rng)});
            // About one triangle in four gets a copy with its vertices in reverse order, so some
            // edges are held in opposite directions by three or more triangles.
            if (rng() % 4 == 0)  // the same triangle again, either way round
                tris.push_back({c, b, a, pickN(rng), pickN(rng), pickN(rng)});
        }
        KytModel model;
        KytLink* link = LinkWith(model, KytBuild::IndexedRep(v, normals, tris));
        const KytShapeRep* rep = link->pShape->GetRep();
        // A random pick whose face normal is not close to ±z falls back to the first top triangle.
        const KytTriangle* pick = &rep->aTriangle[rng() % rep->GetTriangleCount()];
        if (std::fabs(pick->pFaceNormal->z) < 0.99f)
            pick = FirstTopTriangle(link);
        KytRidgeLine ridge(link, pick, {1, 1, 0});
        ASSERT_TRUE(ridge.CalcBorder());
        // The chains must equal the transcription exactly, down to chain order and border order.
        EXPECT_EQ(Chains(ridge), PlainBorders(link, pick));
        // After CalcBorder, every loose border has been joined into some chain.
        EXPECT_TRUE(ridge.LooseBorders.IsEmpty());
        // Get fills RidgePoints on its own, and the points must match the scan's order.
        ridge.Get(link);
        std::vector<const float*> points;
        for (const float* p : ridge.RidgePoints)
            points.push_back(p);
        EXPECT_EQ(points, PlainRidgePoints(link));
    }
}

TEST(KytRidgeLine, CreasesOfTheIndexedPlate)
{
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedPlateRep(100, 10, {30.0}, 16));
    // A default-constructed ridge can run Get without CalcBorder.
    KytRidgeLine ridge;
    ridge.Get(link);
    // Every vertex of the plate lies on a crease (top or bottom meets a wall).
    EXPECT_EQ(ridge.RidgePoints.GetCount(), int(link->pShape->GetRep()->GetVertexCount()));
    std::vector<const float*> points;
    for (const float* p : ridge.RidgePoints)
        points.push_back(p);
    EXPECT_EQ(points, PlainRidgePoints(link));
}

// Brute force: the least foot distance over every border of every chain.
TEST(KytRidgeLine, GetSegMatchesBruteForce)
{
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedPlateRep(100, 10, {30.0, 15.0}, 32));
    const KytTriangle* pick = FirstTopTriangle(link);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> ux(-100, 100), uy(-50, 50);
    int found = 0;
    for (int i = 0; i < 200; ++i) {
        // Every point lies at z = 10, the height the top face is picked at, with x in [-100, 100]
        // and y in [-50, 50].
        const WqVector3D p{ux(rng), uy(rng), 10};
        KytRidgeLine ridge(link, pick, p);
        ASSERT_TRUE(ridge.CalcBorder());
        double best = DBL_MAX;
        const CElemBorder* bestBorder = nullptr;
        const CElemBorder* bestChain = nullptr;
        WqVector3D bestFoot;
        for (const CElemBorder* c : ridge.BorderChains)
            for (const CElemBorder* b = c; b; b = b->pNext) {
                const WqVector3D s(b->pStart[0], b->pStart[1], b->pStart[2]);
                const WqVector3D e(b->pEnd[0], b->pEnd[1], b->pEnd[2]);
                const double len2 = (e - s).Length2();
                // t is where p projects onto the border's line. A foot outside [0, 1] is off the
                // border, so that border cannot be the nearest.
                const double t = (p - s).Dot(e - s) / len2;
                if (t < 0 || t > 1)
                    continue;
                const WqVector3D f = s + (e - s) * t;
                // The strict less-than keeps the first of two equal distances in chain order.
                if ((p - f).Length() < best) {
                    best = (p - f).Length();
                    bestBorder = b;
                    bestChain = c;
                    bestFoot = f;
                }
            }
        const bool ok = ridge.GetSeg();
        // GetSeg succeeds exactly when some border has a foot within its ends.
        EXPECT_EQ(ok, bestBorder != nullptr);
        if (!ok || !bestBorder)
            continue;
        ++found;
        EXPECT_EQ(ridge.NearStart, bestBorder->pStart);
        EXPECT_EQ(ridge.NearEnd, bestBorder->pEnd);
        EXPECT_NEAR((ridge.NearPoint - bestFoot).Length(), 0.0, 1e-9);
        // GetSeg moves the chain that holds the nearest border to the head of BorderChains.
        EXPECT_EQ(ridge.BorderChains.GetHead(), bestChain);
    }
    // Most of the 200 points must reach the matching path, or the comparison would prove little.
    EXPECT_GT(found, 150);
}

TEST(KytRidgeLine, GetSegEdgeCases)
{
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedPlateRep(100, 10, {30.0}, 16));
    const KytTriangle* pick = FirstTopTriangle(link);
    KytRidgeLine probe(link, pick, {0, 0, 10});
    ASSERT_TRUE(probe.CalcBorder());
    // Takes the border at index 1 as the one whose start becomes the pick.
    const CElemBorder* b = probe.BorderChains.Get(1);
    ASSERT_NE(b, nullptr);
    // A pick on a border's start takes that border at once, without reordering in GetCircle.
    KytRidgeLine at(link, pick, {b->pStart[0], b->pStart[1], b->pStart[2]});
    ASSERT_TRUE(at.CalcBorder());
    const CElemBorder* headBefore = at.BorderChains.GetHead();
    CElemCircle circle;
    ASSERT_TRUE(at.GetCircle(&circle));
    EXPECT_EQ(at.NearStart, b->pStart);
    // The head stays the same, so no chain was moved.
    EXPECT_EQ(at.BorderChains.GetHead(), headBefore);
    // A pick whose foot lies beyond every border's ends.
    KytRidgeLine far(link, pick, {500, 500, 10});
    ASSERT_TRUE(far.CalcBorder());
    EXPECT_FALSE(far.GetSeg());
    EXPECT_FALSE(far.GetCircle(&circle));
    KytRidgeLine none;
    // Without CalcBorder there is no chain, and GetSeg returns false.
    EXPECT_FALSE(none.GetSeg());
}

TEST(KytRidgeLine, CopyKeepsOnlyTheFirstChain)
{
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedPlateRep(100, 10, {30.0, 15.0}, 16));
    const KytTriangle* pick = FirstTopTriangle(link);
    auto source = std::make_unique<KytRidgeLine>(link, pick, WqVector3D(0, 0, 10));
    ASSERT_TRUE(source->CalcBorder());
    // GetSeg runs first so that the head chain and NearStart are set before the copy.
    ASSERT_TRUE(source->GetSeg());
    const auto first = Chains(*source).front();
    KytRidgeLine copy(source.get());
    const auto chains = Chains(copy);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains.front(), first);
    // The copied chain is built from new border objects, so its head differs from the source's
    // head.
    EXPECT_NE(copy.BorderChains.GetHead(), source->BorderChains.GetHead());
    EXPECT_EQ(copy.NearStart, source->NearStart);
    EXPECT_EQ(copy.PlaneOffset, source->PlaneOffset);
    source.reset();  // the copy's chain is its own
    EXPECT_TRUE(copy.GetLine());
}

// Faces that hold copies of their points share no edge: every edge is a border.
TEST(KytRidgeLine, CopiedVerticesMakeEveryEdgeABorder)
{
    auto plate = KytBuild::IndexedPlateRep(100, 10, {30.0}, 16);
    std::vector<KytPoint> v;
    std::vector<std::array<int, 6>> tris;
    // Only top triangles are taken, and each gets three fresh vertices, so no two faces share a
    // vertex pointer.
    for (const KytTriangle& t : plate->aTriangle) {
        if (t.pFaceNormal->z < 0.99f)
            continue;
        const int base = int(v.size());
        for (int k = 0; k < 3; ++k)
            v.push_back(*t.pVertex[k]);
        // All corners use -1, matching the empty normal list.
        tris.push_back({base, base + 1, base + 2, -1, -1, -1});
    }
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedRep(v, {}, tris));
    KytRidgeLine ridge(link, &link->pShape->GetRep()->aTriangle[0], {0, 0, 10});
    ASSERT_TRUE(ridge.CalcBorder());
    const auto chains = Chains(ridge);
    // Each triangle becomes its own chain of three borders.
    EXPECT_EQ(chains.size(), tris.size());
    for (const auto& c : chains)
        EXPECT_EQ(c.size(), 3u);
}

TEST(KytRidgeLine, GetLine)
{
    KytRidgeLine empty;
    // GetLine fails when no chain has been built.
    EXPECT_FALSE(empty.GetLine());  // no chain to read
    // A chain along x; a pick on the line's extension is collinear, where rounding can take
    // the cosine past 1.
    static const float p[][3] = {{0.1f, 0.7f, 0.3f}, {1.3f, 0.7f, 0.3f}, {2.9f, 0.7f, 0.3f}};
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::BoxRep(1, 1, 1));
    OpenRidgeLine ridge(link, &link->pShape->GetRep()->aTriangle[0], {-3.7, 0.7, 0.3});
    // The borders are made out of order, p1 to p2 before p0 to p1, and ConnectBorder must still
    // join them into one chain.
    ridge.MakeBorder(p[1], p[2]);
    ridge.MakeBorder(p[0], p[1]);
    ridge.ConnectBorder();
    ASSERT_EQ(ridge.BorderChains.GetCount(), 1);
    ASSERT_TRUE(ridge.GetLine());
    EXPECT_TRUE(std::isfinite(ridge.NearPoint.x));
    // The chain's first point is p[0], so the backward extension put p0 to p1 at the front.
    EXPECT_EQ(ridge.NearStart, p[0]);
}
}  // namespace

// A host's record without its triangle, or an edge outside the three, shares no edge.
TEST(KytRidgeLine, ARecordWithoutItsTriangleSharesNothing)
{
    // The protected steps are reached here through OpenRidgeLine, which re-exports them.
    OpenRidgeLine line;
    // Default-constructed records hold no triangle.
    CElemTriangle record, other;
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    EXPECT_FALSE(line.CheckShareLine(record, 0, other, a, b));
    // An edge index outside 0 to 2 is rejected the same way.
    EXPECT_FALSE(line.CheckShareLine(record, 7, other, a, b));
    // A failed check leaves the record's flags unset.
    EXPECT_FALSE(record.abShared[0]);
}

namespace {

// Each concept holds only when the call compiles from outside the class, which means the member is
// public.
template <class R>
concept HostMakesBorder = requires(R& r, const float* p) { r.MakeBorder(p, p); };
template <class R>
concept HostSharesLine = requires(R& r, CElemTriangle& t, const float* p) { r.CheckShareLine(t, 0, t, p, p); };
template <class R>
concept HostPicksNext = requires(R& r, const float* p) { r.PickNextPoint(p); };
template <class R>
concept HostPicksBefore = requires(R& r, const float* p) { r.PickBeforePoint(p); };
template <class R>
concept HostConnects = requires(R& r) { r.ConnectBorder(); };

// The steps of CalcBorder are its own: a border made or taken out by a host's call would be
// the host's to free, and nothing tells it so. Loose borders a step left go with the object.
TEST(KytRidgeLine, TheStepsOfCalcBorderAreNotAHostsToCall)
{
    // All five are false because the steps are reachable only through a subclass such as
    // OpenRidgeLine.
    EXPECT_FALSE(HostMakesBorder<KytRidgeLine>);
    EXPECT_FALSE(HostSharesLine<KytRidgeLine>);
    EXPECT_FALSE(HostPicksNext<KytRidgeLine>);
    EXPECT_FALSE(HostPicksBefore<KytRidgeLine>);
    EXPECT_FALSE(HostConnects<KytRidgeLine>);
    static const float p[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    OpenRidgeLine ridge;
    ridge.MakeBorder(p[0], p[1]);
    ridge.MakeBorder(p[1], p[2]);
    ridge.MakeBorder(p[2], p[0]);
    // Without ConnectBorder, all three borders stay in LooseBorders.
    EXPECT_EQ(ridge.LooseBorders.GetCount(), 3);
}

}  // namespace
