// The face loop: one witness per touching ground face, reduced so each mesh
// feature under the shape gives its points once.

#include <cstdint>

#include "dtl/vector.h"
#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/shapes/ShapePairs.h"

namespace qor::phy {

using col::TContactManifold;
using col::TContactWitness;
using col::vec::V3;
using col::vec::operator+;
using col::vec::operator-;
using col::vec::operator*;

namespace {

// The witnesses are sorted by the kind of mesh feature touched. mNACF holds face indices, whereas
// mPreviousNACF holds positions in mFaceCW, so the two must not be mixed up.
struct TScratch {
    dtl::vector<TContactWitness> mFaceCW, mEdgeCW, mVertexCW;
    dtl::vector<std::uint32_t> mNACF, mPreviousNACF;
};

// Each thread's own: worlds stepped on different threads share none.
TScratch& Scratch()
{
    // The lists keep their contents after a call, so ContactSubMesh_Generic empties them first. A
    // nested call on the same thread would overwrite lists still in use.
    thread_local TScratch s;
    return s;
}

template <class T> void Empty(dtl::vector<T>& v)
{
    (void)v.resize(0); // keeps the capacity
}

// Moves the last element into the gap, so removal costs the same at any position but the order
// changes. The index must be below the size.
template <class T> void RemoveAt(dtl::vector<T>& v, std::uint32_t i)
{
    v[i] = v.back();
    v.pop_back();
}

template <class Pred> void RemoveIf(dtl::vector<TContactWitness>& v, Pred pred)
{
    // After a removal the index stays put, because the former last element now sits there
    // untested. Removing a from a, b, c gives c, b, and c is looked at next.
    for (std::uint32_t i = 0; i < v.size();) {
        if (pred(v[i]))
            RemoveAt(v, i);
        else
            ++i;
    }
}

bool IsCorner(const TTriMeshFace& f, unsigned v) { return f.mV[0] == v || f.mV[1] == v || f.mV[2] == v; }

// Faces across the convex edges and around the convex corners of face f.
void ConvexNeighbours(const CTriMesh_Descriptor& D, unsigned f, dtl::vector<std::uint32_t>& out)
{
    Empty(out);
    const TTriMeshFace& face = D.mFaces[f];
    for (unsigned e = 0; e < 3; ++e)
        if (face.EdgeCode(e) == 1 && face.mNeighbour[e] != kNoFace) (void)out.push_back(face.mNeighbour[e]);
    for (unsigned k = 0; k < 3; ++k) {
        const unsigned v = face.mV[k];
        if (v >= D.mNumVertices || D.mVertices[v].Code() != 1) continue;
        // The walk around the corner starts at the face stored in the vertex and crosses one edge
        // at a time.
        const unsigned start = D.mVertices[v].mFace;
        unsigned cur = start;
        // Bounded by the face count so a malformed fan cannot spin.
        for (unsigned steps = 0; cur < D.mNumFaces && steps < D.mNumFaces; ++steps) {
            const TTriMeshFace& cf = D.mFaces[cur];
            unsigned kk = 0;
            while (kk < 3 && cf.mV[kk] != v) ++kk;
            if (kk == 3) break;
            // A face can be listed twice, once across an edge and once around a corner. Contains
            // only asks whether it is there, so duplicates do no harm.
            if (cur != f) (void)out.push_back(cur);
            // Edge e runs from corner e to corner (e + 1) % 3, so edge (kk + 2) % 3 ends at v.
            // With v at corner 0 that is edge 2, from corner 2 back to 0, and the face beyond it
            // has v too.
            const unsigned next = cf.mNeighbour[(kk + 2) % 3];
            if (next == kNoFace || next == start) break;
            cur = next;
        }
    }
}

bool Contains(const dtl::vector<std::uint32_t>& v, std::uint32_t x)
{
    for (const std::uint32_t y : v)
        if (y == x) return true;
    return false;
}

// Works from the larger features down: faces remove edges and corners, repeated edges are reduced
// to one, the edges left remove their end corners, then repeated corners go. Cleaning the edges
// first means a dropped edge removes no corner.
void DropCoveredFeatures(const CTriMesh_Descriptor& D, TScratch& s)
{
    for (const TContactWitness& fw : s.mFaceCW) {
        const TTriMeshFace& F = D.mFaces[fw.mFaceB];
        // This reaches past the face's own edges: an edge witness recorded on one of the three
        // neighbouring faces is dropped as well.
        RemoveIf(s.mEdgeCW, [&](const TContactWitness& w) {
            return w.mFaceB == fw.mFaceB || w.mFaceB == F.mNeighbour[0] || w.mFaceB == F.mNeighbour[1] ||
                   w.mFaceB == F.mNeighbour[2];
        });
        RemoveIf(s.mVertexCW, [&](const TContactWitness& w) { return IsCorner(F, w.mIndexB); });
    }
    // The same edge seen from the face on its other side.
    for (std::uint32_t i = 1; i < s.mEdgeCW.size();) {
        const TContactWitness& w = s.mEdgeCW[i];
        const unsigned g = D.mFaces[w.mFaceB].mNeighbour[w.mIndexB % 3];
        bool seen = false;
        if (g < D.mNumFaces) {
            const TTriMeshFace& G = D.mFaces[g];
            // Finds which edge of G leads back to the witness's face; edge 2 is taken when 0 and 1
            // do not. If edge 1 of face 4 borders edge 2 of face 7, an earlier witness (7, 2)
            // makes (4, 1) a repeat.
            const unsigned k = G.mNeighbour[0] == w.mFaceB ? 0u : (G.mNeighbour[1] == w.mFaceB ? 1u : 2u);
            for (std::uint32_t j = 0; j < i && !seen; ++j) seen = s.mEdgeCW[j].mFaceB == g && s.mEdgeCW[j].mIndexB == k;
        }
        if (seen)
            RemoveAt(s.mEdgeCW, i);
        else
            ++i;
    }
    for (const TContactWitness& ew : s.mEdgeCW) {
        const TTriMeshFace& F = D.mFaces[ew.mFaceB];
        const unsigned v0 = F.mV[ew.mIndexB % 3], v1 = F.mV[(ew.mIndexB + 1) % 3];
        RemoveIf(s.mVertexCW, [&](const TContactWitness& w) { return w.mIndexB == v0 || w.mIndexB == v1; });
    }
    for (std::uint32_t i = 1; i < s.mVertexCW.size();) {
        bool seen = false;
        for (std::uint32_t j = 0; j < i && !seen; ++j) seen = s.mVertexCW[j].mIndexB == s.mVertexCW[i].mIndexB;
        if (seen)
            RemoveAt(s.mVertexCW, i);
        else
            ++i;
    }
}

// A flat-faced shape lying across a convex ridge touches both faces; the
// shallower witness stands for them.
void MergeAcrossConvexFeatures(const CTriMesh_Descriptor& D, TScratch& s)
{
    // Limits the repeats, as one merge can leave others open.
    constexpr int kMaxPasses = 4;
    bool repeat = true;
    for (int pass = 0; pass < kMaxPasses && repeat; ++pass) {
        repeat = false;
        // Compares each witness only with earlier ones, so the first has nothing to test. After a
        // merge l stays, since RemoveAt has moved another witness into its place.
        for (std::uint32_t l = 1; l < s.mFaceCW.size();) {
            ConvexNeighbours(D, s.mFaceCW[l].mFaceB, s.mNACF);
            Empty(s.mPreviousNACF);
            for (std::uint32_t m = 0; m < l; ++m)
                if (Contains(s.mNACF, s.mFaceCW[m].mFaceB)) (void)s.mPreviousNACF.push_back(m);
            if (s.mPreviousNACF.empty()) {
                ++l;
                continue;
            }
            const std::uint32_t p = s.mPreviousNACF[0];
            // The earlier slot takes over the smaller depth: with 0.03 at p and 0.01 at l, p
            // becomes a copy of l. On a tie the earlier witness stays.
            if (s.mFaceCW[l].mDepth < s.mFaceCW[p].mDepth) s.mFaceCW[p] = s.mFaceCW[l];
            RemoveAt(s.mFaceCW, l);
            // Only the first matching neighbour was merged, so another pass looks at the rest.
            if (s.mPreviousNACF.size() > 1) repeat = true;
        }
    }
}

void RemoveDuplicatePoints(TContactManifold& m, float outerRadius)
{
    // The squared limit is a tenth of the outer radius, squared. A radius of 1 gives 0.01, so
    // points less than 0.1 apart on both bodies count as one.
    const float t = (2.0f * 0.05f * outerRadius) * (2.0f * 0.05f * outerRadius);
    for (unsigned i = 1; i < m.mNumPoints;) {
        bool dup = false;
        for (unsigned j = 0; j < i && !dup; ++j)
            dup = col::vec::LengthSq(m.mPoints[i].mPointA - m.mPoints[j].mPointA) < t &&
                  col::vec::LengthSq(m.mPoints[i].mPointB - m.mPoints[j].mPointB) < t;
        if (dup)
            m.mPoints[i] = m.mPoints[--m.mNumPoints];
        else
            ++i;
    }
}

} // namespace

// Gathers witnesses, thins them out, turns them into points and averages those into one normal and
// depth. A false result leaves no points in the manifold.
bool ContactSubMesh_Generic(const IShape* a, const TShapePose& pa, const TShapeGroundTriMesh* ground, const TShapePose&,
                            const unsigned short* faces, unsigned count, TContactManifold& m, col::TPairCache*)
{
    m.mNormal = {0, 0, 0};
    m.mDepth = 0.0f;
    m.mNumPoints = 0;
    if (!a || !ground || !ground->mDescriptor) return false;
    const CTriMesh_Descriptor& D = *ground->mDescriptor;
    TScratch& s = Scratch();
    Empty(s.mFaceCW);
    Empty(s.mEdgeCW);
    Empty(s.mVertexCW);

    for (unsigned i = 0; i < count; ++i) {
        if (faces[i] >= D.mNumFaces) continue;
        TContactWitness w{};
        w.mKind = 0;
        if (!a->ContactWitness(pa, D, faces[i], w)) continue;
        // The later steps index mFaces with mFaceB, so a face out of range must be dropped here.
        if (w.mFaceB != kNoFace && w.mFaceB >= D.mNumFaces) continue;
        // The two indices tell the kind: a face alone is a face contact, a face with an index is
        // one of its edges, and an index alone is a vertex. With neither set the witness is
        // dropped.
        if (w.mFaceB != kNoFace && w.mIndexB == kNoFace)
            (void)s.mFaceCW.push_back(w);
        else if (w.mFaceB != kNoFace)
            (void)s.mEdgeCW.push_back(w);
        else if (w.mIndexB != kNoFace)
            (void)s.mVertexCW.push_back(w);
    }

    if (!s.mEdgeCW.empty() || !s.mVertexCW.empty()) DropCoveredFeatures(D, s);
    const auto type = a->GetType();
    // Other shape types keep one witness for each touched face.
    if ((type == IShape::eBox || type == IShape::eConvexTriMesh) && s.mFaceCW.size() > 1)
        MergeAcrossConvexFeatures(D, s);

    // A full manifold keeps its deepest points, as every kit test does.
    for (const auto* list : {&s.mFaceCW, &s.mEdgeCW, &s.mVertexCW})
        for (const TContactWitness& w : *list) a->AddContactFromWitness(pa, D, w, m);

    RemoveDuplicatePoints(m, a->mOuterRadius);
    if (m.mNumPoints == 0) return false;
    V3 sum{0, 0, 0};
    float depth = 0.0f;
    for (unsigned i = 0; i < m.mNumPoints; ++i) {
        sum = sum + m.mPoints[i].mNormal;
        depth += m.mPoints[i].mDepth;
    }
    // Opposed normals can cancel: (0, 0, 1) and (0, 0, -1) sum to 0, which has no direction and
    // would make the division below fail. Such a contact is reported as none.
    if (col::vec::LengthSq(sum) <= 0.001f) {
        m.mNumPoints = 0;
        return false;
    }
    const float n = static_cast<float>(m.mNumPoints);
    m.mNormal = sum * (1.0f / col::vec::Length(sum));
    // The depth is the mean over the points, so 0.02 and 0.04 give 0.03.
    m.mDepth = depth / n;
    return true;
}

} // namespace qor::phy
