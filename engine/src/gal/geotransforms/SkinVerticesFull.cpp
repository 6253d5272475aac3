#include "gal/Geometry.h"
#include "gal/geotransforms/SkinningCache.h"
// Last: its floating-point setting must not reach the headers above.
#include "SkinMath.h"

namespace qor::gal {

namespace {

// Element i of a stream, as floats.
inline const float* In(const dtl::TBaseStrideIterator& s, std::uint32_t i)
{
    return reinterpret_cast<const float*>(s.mBegin + std::uintptr_t(i) * s.mStride);
}
inline float* Out(const dtl::TBaseStrideIterator& s, std::uint32_t i)
{
    return reinterpret_cast<float*>(s.mBegin + std::uintptr_t(i) * s.mStride);
}

// The rotation part of B times a direction; not renormalised.
inline void Rotate(const float* b, const float* v, float* o)
{
    const float x = v[0], y = v[1], z = v[2];
    o[0] = b[0] * x + b[1] * y + b[2] * z;
    o[1] = b[4] * x + b[5] * y + b[6] * z;
    o[2] = b[8] * x + b[9] * y + b[10] * z;
}

constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// The blended matrix of one vertex; the identity when w0 <= 0 or when a
// matrix it needs does not exist (null in the subset's table).
inline const float* Blend(const unsigned char* b, const float* w, const float* const* matrices, float* blended)
{
    const float w0 = w[0];
    if (!(w0 > 0.0f)) return kIdentity;
    const float* m0 = matrices[b[0]];
    if (!m0) return kIdentity;
    if (w0 >= 1.0f) return m0;
    const float* m1 = matrices[b[1]];
    if (!m1) return kIdentity;
    const float w1 = w[1], w2 = w[2], w3 = w[3];
    const float* m2 = nullptr;
    const float* m3 = nullptr;
    if (w2 > 0.0f) {
        m2 = matrices[b[2]];
        if (!m2) return kIdentity;
        if (w3 > 0.0f) {
            m3 = matrices[b[3]];
            if (!m3) return kIdentity;
        }
    }
    for (int k = 0; k < 12; ++k) blended[k] = w0 * m0[k] + w1 * m1[k];
    if (m2)
        for (int k = 0; k < 12; ++k) blended[k] = blended[k] + w2 * m2[k];
    if (m3)
        for (int k = 0; k < 12; ++k) blended[k] = blended[k] + w3 * m3[k];
    return blended;
}

} // namespace

void SkinVerticesFull(const TSkinStreams& s, const CSubSet* subsets, std::uint32_t subsetCount,
                      std::uint32_t vertexCount, const float* skinMatrices, std::uint32_t matrixCount)
{
    const bool normals = !s.mOutNormals.empty();
    const bool tangents = !s.mOutTangents.empty();
    const bool bitangents = !s.mOutBiTangents.empty();
    const bool rotations = !s.mOutSkinRot.empty();

    // Per subset, the matrix of each possible bone byte, resolved and checked
    // once: null where the palette or the matrices end.
    const float* matrices[256];
    for (std::uint32_t si = 0; si < subsetCount; ++si) {
        const CSubSet& subset = subsets[si];
        const std::uint32_t paletteSize = subset.mPalette.size();
        for (std::uint32_t bone = 0; bone < 256; ++bone) {
            std::uint32_t index = bone;
            if (paletteSize) index = bone < paletteSize ? subset.mPalette[bone] : matrixCount;
            matrices[bone] = index < matrixCount ? skinMatrices + 12u * index : nullptr;
        }

        const std::uint32_t end = subset.mEndVertex < vertexCount ? subset.mEndVertex : vertexCount;
        for (std::uint32_t v = subset.mFirstVertex; v < end; ++v) {
            const auto* b = s.mBones.mBegin + std::uintptr_t(v) * s.mBones.mStride;
            float blended[12];
            const float* m = Blend(b, In(s.mWeights, v), matrices, blended);

            const float* p = In(s.mPositions, v);
            float* o = Out(s.mOutPositions, v);
            skin::Transform(m, p[0], p[1], p[2], o[0], o[1], o[2]);
            if (normals) Rotate(m, In(s.mNormals, v), Out(s.mOutNormals, v));
            if (tangents) Rotate(m, In(s.mTangents, v), Out(s.mOutTangents, v));
            if (bitangents) Rotate(m, In(s.mBiTangents, v), Out(s.mOutBiTangents, v));
            if (rotations) {
                float* r = Out(s.mOutSkinRot, v);
                r[0] = m[0], r[1] = m[1], r[2] = m[2];
                r[3] = m[4], r[4] = m[5], r[5] = m[6];
                r[6] = m[8], r[7] = m[9], r[8] = m[10];
            }
        }
    }
}

} // namespace qor::gal
