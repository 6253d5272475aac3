/*
 * Two ways to invert a 4x4 matrix, plus a matrix-vector product, all stateless and free of
 * allocation. The general inverse works on the flat element array and accepts projections, at the
 * cost of sixteen cofactors and a division. The rigid one only transposes and takes dot products,
 * so it is cheaper but right only for a rotation plus translation. Neither reports failure, so
 * callers must choose the one that fits their matrix.
 */
#pragma once
// Inverses of 4x4 matrices (row by row, acting on column vectors) and the
// product with a 4-vector, as cameras and flares need them.

#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::gla {

// General inverse: the adjugate divided by the determinant. A singular matrix
// gives non-finite entries. The flag is unused.
template <class TOut, class TIn> void FullInverse_Mat4x4(TOut& out, const TIn& in, bool flag = false)
{
    (void)flag;
    // Working from a copy lets out and in be the same matrix.
    float a[16];
    for (unsigned i = 0; i < 16; ++i) a[i] = in.m[i];
    float inv[16];
    // inv[4 * r + c] is the signed 3x3 minor that leaves out row c and column r of the source; the
    // swapped indices make this the adjugate, not the cofactor matrix. These first four entries
    // all leave out row 0.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // Expansion along row 0, reusing the four cofactors that omit it. For diag(2, 4, 5, 1), inv[0]
    // is 20 and det is 40, so out.m[0] becomes 20 / 40 = 0.5.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    const float s = 1.f / det;
    for (unsigned i = 0; i < 16; ++i) out.m[i] = inv[i] * s;
}

// Inverse of a rigid transform: transposed rotation, translation -R^T t,
// last row (0, 0, 0, 1). The flag is unused.
template <class TOut, class TIn> void Inverse_Mat4x4(TOut& out, const TIn& in, bool flag = false)
{
    (void)flag;
    const TIn src = in; // out may be in
    for (unsigned r = 0; r < 3; ++r) {
        // A transpose undoes only an orthonormal block: a scale of 2 would stay 2 instead of
        // becoming 0.5.
        for (unsigned c = 0; c < 3; ++c) out(r, c) = src(c, r);
        // Column r of the rotation dotted with the translation. A quarter turn about z taking x to
        // y, with translation (3, 4, 0), gives (-4, 3, 0).
        out(r, 3) = -(src(0, r) * src(0, 3) + src(1, r) * src(1, 3) + src(2, r) * src(2, 3));
    }
    // The source's last row is never read, so a projective one is lost.
    out(3, 0) = 0.f;
    out(3, 1) = 0.f;
    out(3, 2) = 0.f;
    out(3, 3) = 1.f;
}

// m * v.
inline GVec4<float> MulVec4(const GMat4x4<float>& m, const GVec4<float>& v)
{
    const float r[4] = {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z + m(0, 3) * v.w,
                        m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z + m(1, 3) * v.w,
                        m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z + m(2, 3) * v.w,
                        m(3, 0) * v.x + m(3, 1) * v.y + m(3, 2) * v.z + m(3, 3) * v.w};
    // No division by w takes place; a v.w of 0 leaves the translation column out.
    return {r[0], r[1], r[2], r[3]};
}

} // namespace qor::gla
