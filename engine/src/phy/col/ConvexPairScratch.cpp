#include "phy/col/ConvexPairScratch.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QOR_CONVEX_SSE 1
#endif

namespace qor::phy::col::detail {

using namespace vec;

void TSoAPoints::Load(const CTriMesh_Descriptor& D)
{
    mCount = D.mNumVertices;
    const unsigned padded = (mCount + 3u) & ~3u;
    mX.resize(padded);
    mY.resize(padded);
    mZ.resize(padded);
    for (unsigned v = 0; v < padded; ++v) {
        const float* p = D.mVertices[v < mCount ? v : mCount - 1].mPos;
        mX[v] = p[0];
        mY[v] = p[1];
        mZ[v] = p[2];
    }
}

void TSoAPoints::Interval(const GVec3<float>& u, const GVec3<float>& o, float& lo, float& hi) const
{
    lo = 1.0f;
    hi = 0.0f;
    if (mCount == 0)
        return;
    const unsigned padded = (mCount + 3u) & ~3u;
#ifdef QOR_CONVEX_SSE
    const __m128 ux = _mm_set1_ps(u.x), uy = _mm_set1_ps(u.y), uz = _mm_set1_ps(u.z);
    const __m128 ox = _mm_set1_ps(o.x), oy = _mm_set1_ps(o.y), oz = _mm_set1_ps(o.z);
    __m128 vlo = _mm_set1_ps(INFINITY), vhi = _mm_set1_ps(-INFINITY);
    for (unsigned v = 0; v < padded; v += 4) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(&mX[v]), ox);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(&mY[v]), oy);
        const __m128 dz = _mm_sub_ps(_mm_loadu_ps(&mZ[v]), oz);
        const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ux, dx), _mm_mul_ps(uy, dy)), _mm_mul_ps(uz, dz));
        vlo = _mm_min_ps(vlo, s);
        vhi = _mm_max_ps(vhi, s);
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, vlo);
    _mm_store_ps(h, vhi);
    lo = std::fmin(std::fmin(l[0], l[1]), std::fmin(l[2], l[3]));
    hi = std::fmax(std::fmax(h[0], h[1]), std::fmax(h[2], h[3]));
#else
    lo = INFINITY;
    hi = -INFINITY;
    for (unsigned v = 0; v < padded; ++v) {
        const float s = u.x * (mX[v] - o.x) + u.y * (mY[v] - o.y) + u.z * (mZ[v] - o.z);
        lo = std::fmin(lo, s);
        hi = std::fmax(hi, s);
    }
#endif
}

void TSoAArcs::Load(const CTriMesh_Descriptor& D, const GMat3x4<float>* M, bool negate, const TSlabs* slabs)
{
    CollectEdgeAxesWhere(
        D, M, negate, [&](unsigned s, unsigned t) { return !slabs || slabs->Keeps(s, t); }, mEdges);
    const std::size_t n = mEdges.size();
    for (std::vector<float>* a : {&mFx, &mFy, &mFz, &mSx, &mSy, &mSz, &mCx, &mCy, &mCz})
        a->resize(n);
    mOpen.resize(n);
    mAnyOpen = false;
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
        mOpen[j] = mEdges[j].mOpen ? 1 : 0;
        mAnyOpen |= mEdges[j].mOpen;
    }
}

void TSoAArcs::MarkPairs(const TEdgeAxis& a, std::vector<std::uint8_t>& mark) const
{
    // IsMinkowskiFace(a's arc, arc j) written without branches so that the
    // sweep over j runs several edges at a time.
    const std::size_t n = mEdges.size();
    mark.resize(n);
    const float ax = a.mArc.mCross.x, ay = a.mArc.mCross.y, az = a.mArc.mCross.z;
    const float fx = a.mArc.mFirst.x, fy = a.mArc.mFirst.y, fz = a.mArc.mFirst.z;
    const float sx = a.mArc.mSecond.x, sy = a.mArc.mSecond.y, sz = a.mArc.mSecond.z;
    const std::uint8_t open = a.mOpen ? 1 : 0;
    const float* Fx = mFx.data();
    const float* Fy = mFy.data();
    const float* Fz = mFz.data();
    const float* Sx = mSx.data();
    const float* Sy = mSy.data();
    const float* Sz = mSz.data();
    const float* Cx = mCx.data();
    const float* Cy = mCy.data();
    const float* Cz = mCz.data();
    const std::uint8_t* O = mOpen.data();
    std::uint8_t* out = mark.data();
    for (std::size_t j = 0; j < n; ++j) {
        const float cba = Fx[j] * ax + Fy[j] * ay + Fz[j] * az;
        const float dba = Sx[j] * ax + Sy[j] * ay + Sz[j] * az;
        const float adc = fx * Cx[j] + fy * Cy[j] + fz * Cz[j];
        const float bdc = sx * Cx[j] + sy * Cy[j] + sz * Cz[j];
        const bool crosses = (cba * dba < 0.0f) & (adc * bdc < 0.0f) & (cba * bdc > 0.0f);
        out[j] = static_cast<std::uint8_t>(open | O[j] | static_cast<std::uint8_t>(crosses));
    }
}

void InnerBall(const CTriMesh_Descriptor& D, GVec3<float>& centre, float& radius)
{
    centre = {0, 0, 0};
    radius = 0.0f;
    if (D.mNumVertices == 0 || D.mNumFaces == 0)
        return;
    for (unsigned v = 0; v < D.mNumVertices; ++v)
        centre = centre + D.VertexPos(v);
    centre = centre * (1.0f / static_cast<float>(D.mNumVertices));
    radius = INFINITY;
    for (unsigned f = 0; f < D.mNumFaces; ++f)
        radius = std::fmin(radius, -(Dot(D.mFaces[f].Normal(), centre) + D.mFaces[f].mD));
}

} // namespace qor::phy::col::detail
