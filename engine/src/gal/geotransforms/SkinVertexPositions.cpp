/*
 * Moves vertex positions by their bones, blending up to four 3x4 matrices per vertex and writing
 * three floats for each. Vertices are handled in ascending order, because a duplicate copies the
 * result of an earlier one. The weights are tested in turn and the first zero ends the blend, so
 * later bones are not read. A bone index outside the matrix array leaves the position as it was.
 */
#include "gal/geotransforms/SkinningCache.h"
// Last: its floating-point setting must not reach the headers above.
#include "SkinMath.h"

namespace qor::gal {

void SkinVertexPositions(const unsigned char* bones, const float* weights, unsigned int count, float* out,
                         const float* positions, const float* skinMatrices, const unsigned short* duplicates,
                         unsigned int stride, unsigned int matrixCount, unsigned int outStride)
{
    using skin::Bits;
    using skin::Transform;
    const auto* boneBytes = bones;
    const auto* weightBytes = reinterpret_cast<const unsigned char*>(weights);
    const auto* posBytes = reinterpret_cast<const unsigned char*>(positions);
    auto* outBytes = reinterpret_cast<unsigned char*>(out);

    for (unsigned int i = 0; i < count; ++i) {
        // Bones, weights and positions share one stride, in bytes, while the output has its own.
        const std::uintptr_t at = std::uintptr_t(i) * stride;
        float* __restrict o = reinterpret_cast<float*>(outBytes + std::uintptr_t(i) * outStride);

        if (duplicates) {
            // 0xFFFF marks a vertex without a duplicate. For vertex 7, an entry of 3 copies result
            // 3, while 9 is ignored.
            const unsigned int d = duplicates[i];
            // Only an earlier vertex has its result already; any other entry
            // (damaged data) is skinned like a vertex of its own.
            if (d != 0xFFFFu && d < i) {
                const float* s = reinterpret_cast<const float*>(outBytes + std::uintptr_t(d) * outStride);
                o[0] = s[0];
                o[1] = s[1];
                o[2] = s[2];
                continue;
            }
        }

        const unsigned char* b = boneBytes + at;
        const float* w = reinterpret_cast<const float*>(weightBytes + at);
        const float* p = reinterpret_cast<const float*>(posBytes + at);
        const float x = p[0], y = p[1], z = p[2];

        const unsigned int b0 = b[0];
        if (b0 >= matrixCount) {
            o[0] = x, o[1] = y, o[2] = z;
            continue;
        }
        float r0x, r0y, r0z;
        // Each matrix takes 12 floats, so bone 2 starts at float 24.
        Transform(skinMatrices + 12u * b0, x, y, z, r0x, r0y, r0z);
        // With a single bone the first weight is not applied, whatever its value.
        if (Bits(w[1]) == 0) {
            o[0] = r0x, o[1] = r0y, o[2] = r0z;
            continue;
        }

        const unsigned int b1 = b[1];
        if (b1 >= matrixCount) {
            o[0] = x, o[1] = y, o[2] = z;
            continue;
        }
        float r1x, r1y, r1z;
        Transform(skinMatrices + 12u * b1, x, y, z, r1x, r1y, r1z);
        if (Bits(w[2]) == 0) {
            const float w0 = w[0];
            // Only the first weight enters the blend, and the second counts as its complement:
            // 0.75 with results 4 and 0 gives 3.
            o[0] = r1x + w0 * (r0x - r1x);
            o[1] = r1y + w0 * (r0y - r1y);
            o[2] = r1z + w0 * (r0z - r1z);
            continue;
        }

        const unsigned int b2 = b[2];
        const bool four = Bits(w[3]) != 0;
        // Without a fourth weight the index becomes 0, which passes the range check because b0 has
        // already shown that matrixCount is at least 1.
        const unsigned int b3 = four ? b[3] : 0u;
        if (b2 >= matrixCount || b3 >= matrixCount) {
            o[0] = x, o[1] = y, o[2] = z;
            continue;
        }
        float r2x, r2y, r2z;
        Transform(skinMatrices + 12u * b2, x, y, z, r2x, r2y, r2z);
        const float w0 = w[0], w1 = w[1], w2 = w[2];
        float sx = w0 * r0x + w1 * r1x + w2 * r2x;
        float sy = w0 * r0y + w1 * r1y + w2 * r2y;
        float sz = w0 * r0z + w1 * r1z + w2 * r2z;
        if (four) {
            float r3x, r3y, r3z;
            Transform(skinMatrices + 12u * b3, x, y, z, r3x, r3y, r3z);
            const float w3 = w[3];
            // Added after the other three terms, since regrouping the sum could change its
            // rounding.
            sx = sx + w3 * r3x;
            sy = sy + w3 * r3y;
            sz = sz + w3 * r3z;
        }
        o[0] = sx, o[1] = sy, o[2] = sz;
    }
}

} // namespace qor::gal
