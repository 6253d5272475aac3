/*
 * Lays a mesh's vertices and edge arcs out as coordinate arrays and runs two inner steps of the
 * mesh-against-mesh axis search over them: projecting points on an axis and picking the edge pairs
 * worth projecting. Load lists the edges from a descriptor or from hull data, then FillArrays
 * splits their arcs for PairsWith, which therefore relies on a load without slabs. With SSE2 both
 * steps take four lanes at a time; the scalar branches go one by one.
 */
#include "phy/col/ConvexPairScratch.h"

#include "phy/col/ConvexHullData.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QOR_CONVEX_SSE 1
#endif

namespace qor::phy::col::detail {

using namespace vec;

void TSoAPoints::Load(const CTriMesh_Descriptor& D, const GMat3x4<float>* M)
{
    mCount = D.mNumVertices;
    // Rounds up to a multiple of four: 5 vertices take 8 slots and the last three repeat vertex 4.
    // With no vertices padded is 0, so mCount - 1 is never evaluated.
    const unsigned padded = (mCount + 3u) & ~3u;
    mX.resize(padded);
    mY.resize(padded);
    mZ.resize(padded);
    for (unsigned v = 0; v < padded; ++v) {
        const V3 p = D.VertexPos(v < mCount ? v : mCount - 1);
        const V3 q = M ? ToWorld(*M, p) : p;
        mX[v] = q.x;
        mY[v] = q.y;
        mZ[v] = q.z;
    }
}

void TSoAPoints::Interval(const GVec3<float>& u, const GVec3<float>& o, float& lo, float& hi) const
{
    lo = 1.0f;
    hi = 0.0f;
    if (mCount == 0) return;
    const unsigned padded = (mCount + 3u) & ~3u;
#ifdef QOR_CONVEX_SSE
    // u . p less u . o: the same interval to rounding, one subtraction in
    // all rather than three per point.
    const __m128 ux = _mm_set1_ps(u.x), uy = _mm_set1_ps(u.y), uz = _mm_set1_ps(u.z);
    // Starting from opposite infinities lets the first block set both bounds; the early return
    // above guarantees that there is one.
    __m128 vlo = _mm_set1_ps(INFINITY), vhi = _mm_set1_ps(-INFINITY);
    for (unsigned v = 0; v < padded; v += 4) {
        const __m128 s =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(ux, _mm_loadu_ps(&mX[v])), _mm_mul_ps(uy, _mm_loadu_ps(&mY[v]))),
                       _mm_mul_ps(uz, _mm_loadu_ps(&mZ[v])));
        vlo = _mm_min_ps(vlo, s);
        vhi = _mm_max_ps(vhi, s);
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, vlo);
    _mm_store_ps(h, vhi);
    const float uo = Dot(u, o);
    lo = std::fmin(std::fmin(l[0], l[1]), std::fmin(l[2], l[3])) - uo;
    hi = std::fmax(std::fmax(h[0], h[1]), std::fmax(h[2], h[3])) - uo;
#else
    lo = INFINITY;
    hi = -INFINITY;
    for (unsigned v = 0; v < padded; ++v) {
        const float s = u.x * mX[v] + u.y * mY[v] + u.z * mZ[v];
        lo = std::fmin(lo, s);
        hi = std::fmax(hi, s);
    }
    const float uo = Dot(u, o);
    lo -= uo;
    hi -= uo;
#endif
}

void TSoAArcs::Load(const CTriMesh_Descriptor& D, const GMat3x4<float>* M, bool negate, const TSlabs* slabs)
{
    CollectEdgeAxesWhere(
        D, M, negate, [&](unsigned s, unsigned t) { return !slabs || slabs->Keeps(s, t); }, mEdges);
    // The few edges that slabs keep are paired one by one: no arrays.
    if (!slabs) FillArrays();
}

void TSoAArcs::Load(const std::vector<THullEdge>& edges, const GMat3x4<float>* M, bool negate, const TSlabs* slabs)
{
    // What CollectEdgeAxesWhere makes of the descriptor, value for value.
    mEdges.clear();
    for (const THullEdge& e : edges) {
        if (slabs && !slabs->Keeps(e.mS, e.mT)) continue;
        V3 n1 = M ? DirToWorld(*M, e.mFirst) : e.mFirst, n2 = M ? DirToWorld(*M, e.mSecond) : e.mSecond;
        // Both normals change sign but their cross product does not, since (-n2) x (-n1) equals n2
        // x n1.
        if (negate) {
            n1 = -n1;
            n2 = -n2;
        }
        mEdges.push_back(TEdgeAxis{e.mFace, e.mEdge, M ? ToWorld(*M, e.mStart) : e.mStart,
                                   M ? DirToWorld(*M, e.mDir) : e.mDir, MakeArc(n1, n2), e.mOpen});
    }
    // With slabs the arrays keep what an earlier load left and need not match mEdges, so PairsWith
    // must not be called for a closed edge then.
    if (!slabs) FillArrays();
}

void TSoAArcs::FillArrays()
{
    const std::size_t n = mEdges.size();
    const std::size_t padded = (n + 3u) & ~std::size_t{3};
    // Using assign rather than resize clears the values of an earlier list. For 5 edges slots 5 to
    // 7 stay zero: their products are 0, the strict comparisons fail, and PairsWith reports no
    // index past the list.
    for (std::vector<float>* a : {&mFx, &mFy, &mFz, &mSx, &mSy, &mSz, &mCx, &mCy, &mCz}) a->assign(padded, 0.0f);
    mOpen.assign(padded, 0);
    for (std::size_t j = 0; j < n; ++j) {
        const TArc& arc = mEdges[j].mArc;
        mFx[j] = arc.mFirst.x;
        mFy[j] = arc.mFirst.y;
        mFz[j] = arc.mFirst.z;
        mSx[j] = arc.mSecond.x;
        mSy[j] = arc.mSecond.y;
        mSz[j] = arc.mSecond.z;
        mCx[j] = arc.mCross.x;
        mCy[j] = arc.mCross.y;
        mCz[j] = arc.mCross.z;
        // -1 sets every bit of the lane, so OR-ing it into the comparison mask keeps an open edge
        // whatever its arc gives.
        mOpen[j] = mEdges[j].mOpen ? -1 : 0;
    }
}

void TSoAArcs::PairsWith(const TEdgeAxis& a, std::vector<std::uint32_t>& pairs) const
{
    // IsMinkowskiFace(a's arc, arc j), each product formed as there, over
    // four edges at a time.
    pairs.clear();
    const std::size_t n = mEdges.size();
    if (a.mOpen) {
        for (std::size_t j = 0; j < n; ++j) pairs.push_back(static_cast<std::uint32_t>(j));
        return;
    }
    const float ax = a.mArc.mCross.x, ay = a.mArc.mCross.y, az = a.mArc.mCross.z;
    const float fx = a.mArc.mFirst.x, fy = a.mArc.mFirst.y, fz = a.mArc.mFirst.z;
    const float sx = a.mArc.mSecond.x, sy = a.mArc.mSecond.y, sz = a.mArc.mSecond.z;
#ifdef QOR_CONVEX_SSE
    const std::size_t padded = (n + 3u) & ~std::size_t{3};
    const __m128 Ax = _mm_set1_ps(ax), Ay = _mm_set1_ps(ay), Az = _mm_set1_ps(az);
    const __m128 Fx = _mm_set1_ps(fx), Fy = _mm_set1_ps(fy), Fz = _mm_set1_ps(fz);
    const __m128 Sx = _mm_set1_ps(sx), Sy = _mm_set1_ps(sy), Sz = _mm_set1_ps(sz);
    const __m128 zero = _mm_setzero_ps();
    for (std::size_t j = 0; j < padded; j += 4) {
        const __m128 cx = _mm_loadu_ps(&mCx[j]), cy = _mm_loadu_ps(&mCy[j]), cz = _mm_loadu_ps(&mCz[j]);
        const __m128 cba =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&mFx[j]), Ax), _mm_mul_ps(_mm_loadu_ps(&mFy[j]), Ay)),
                       _mm_mul_ps(_mm_loadu_ps(&mFz[j]), Az));
        const __m128 dba =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&mSx[j]), Ax), _mm_mul_ps(_mm_loadu_ps(&mSy[j]), Ay)),
                       _mm_mul_ps(_mm_loadu_ps(&mSz[j]), Az));
        const __m128 adc = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Fx, cx), _mm_mul_ps(Fy, cy)), _mm_mul_ps(Fz, cz));
        const __m128 bdc = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Sx, cx), _mm_mul_ps(Sy, cy)), _mm_mul_ps(Sz, cz));
        // The ends of each arc must lie strictly on opposite sides of the other's plane; the third
        // product, cba * bdc, then rejects arcs that meet only through the antipode. With cba 0.5,
        // dba -0.5, adc -0.3 and bdc 0.3 the products are -0.25, -0.09 and 0.15 and the pair
        // stays; swapping adc and bdc makes the last -0.15 and drops it.
        __m128 keep = _mm_and_ps(_mm_cmplt_ps(_mm_mul_ps(cba, dba), zero), _mm_cmplt_ps(_mm_mul_ps(adc, bdc), zero));
        keep = _mm_and_ps(keep, _mm_cmpgt_ps(_mm_mul_ps(cba, bdc), zero));
        keep = _mm_or_ps(keep, _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&mOpen[j]))));
        unsigned bits = static_cast<unsigned>(_mm_movemask_ps(keep));
        // Bit k stands for edge j + k, lowest first, which keeps pairs ascending: at j = 4 a mask
        // of binary 1010 adds 5 and 7.
        for (unsigned k = 0; bits; ++k, bits >>= 1)
            if (bits & 1u) pairs.push_back(static_cast<std::uint32_t>(j + k));
    }
#else
    for (std::size_t j = 0; j < n; ++j) {
        const float cba = mFx[j] * ax + mFy[j] * ay + mFz[j] * az;
        const float dba = mSx[j] * ax + mSy[j] * ay + mSz[j] * az;
        const float adc = fx * mCx[j] + fy * mCy[j] + fz * mCz[j];
        const float bdc = sx * mCx[j] + sy * mCy[j] + sz * mCz[j];
        if (mOpen[j] || (cba * dba < 0.0f && adc * bdc < 0.0f && cba * bdc > 0.0f))
            pairs.push_back(static_cast<std::uint32_t>(j));
    }
#endif
}

void InnerBall(const CTriMesh_Descriptor& D, GVec3<float>& centre, float& radius)
{
    centre = {0, 0, 0};
    radius = 0.0f;
    if (D.mNumVertices == 0 || D.mNumFaces == 0) return;
    for (unsigned v = 0; v < D.mNumVertices; ++v) centre = centre + D.VertexPos(v);
    centre = centre * (1.0f / static_cast<float>(D.mNumVertices));
    radius = INFINITY;
    // A point behind a face has a negative plane value, so its negation is the depth. For a cube
    // with faces at distance 1 from a mean at the origin, mD is -1 and the radius 1; a mean in
    // front of some face makes the radius negative.
    for (unsigned f = 0; f < D.mNumFaces; ++f)
        radius = std::fmin(radius, -(Dot(D.mFaces[f].Normal(), centre) + D.mFaces[f].mD));
}

} // namespace qor::phy::col::detail
