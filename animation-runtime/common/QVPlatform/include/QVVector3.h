// The runtime's vector, quaternion and matrix storage, the helpers that move
// vectors through matrices, and the polynomial quaternion interpolation every
// decoder and blend shares.
#pragma once

#include <cstdint>

namespace QVP {

struct Matrix34;

struct alignas(16) Vector3 {
    float x, y, z, w; // w is padding: copied, never read by the helpers

    Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_, float w_ = 0.0f) : x(x_), y(y_), z(z_), w(w_) {}

    void transform(const Matrix34& m);
    void rotate(const Matrix34& m);
    void inverseTransform(const Matrix34& m);
    void inverseRotate(const Matrix34& m);
    // False when x, y or z is NaN; infinities pass.
    [[nodiscard]] bool isValid() const;
    // True when no axis differs by more than tolerance (a NaN difference
    // does not count as more).
    [[nodiscard]] static bool compare(const Vector3& a, const Vector3& b, float tolerance);
    // Spherical interpolation of direction and linear of length; straight
    // lines for near-zero, parallel or opposite ends.
    void slerp(const Vector3& from, const Vector3& to, float t);

    float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
};
static_assert(sizeof(Vector3) == 16);

struct alignas(16) Quat {
    float x, y, z, w;

    Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat identity() { return Quat(0, 0, 0, 1); }

    float dot(const Quat& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    // Hamilton product a ⊗ b.
    friend Quat operator*(const Quat& a, const Quat& b)
    {
        return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                    a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    }

    // Interpolation by cubic polynomials in d = q0·q1, which the caller
    // supplies and makes non-negative (negating q1). Not normalised. The
    // weights are within 1e-4 of exact slerp's for t in 0..1.
    static inline Quat fastSlerp(const Quat& q0, const Quat& q1, float t, float d);

    // Sets this to the shortest rotation carrying the direction of u onto
    // the direction of v: the identity when either is (nearly) zero, a half
    // turn about a perpendicular axis when they are opposite.
    void forRotation(const Vector3& u, const Vector3& v);
};
static_assert(sizeof(Quat) == 16);

// Rows: images of the x, y and z axes, then the translation; vectors are rows.
struct alignas(16) Matrix34 {
    Vector3 r[4];

    // This becomes the transform that applies this one first and m second;
    // every fourth float becomes 0.
    void multiply(const Matrix34& m);
    // The rotation part as a quaternion (trace branch when the trace is
    // positive, else the branch of the largest diagonal element, ties to the
    // later branch).
    [[nodiscard]] Quat toQuat() const;
};
static_assert(sizeof(Matrix34) == 64);

Vector3 vTransform(const Vector3& v, const Matrix34& m);
Vector3 vRotate(const Vector3& v, const Matrix34& m);
Vector3 vInverseTransform(const Vector3& v, const Matrix34& m);
Vector3 vInverseRotate(const Vector3& v, const Matrix34& m);
// Per-axis bounds of count >= 1 points (nothing is written for count 0); the
// fourth words of the results are 0.
void vBounds(uint32_t count, const Vector3* points, Vector3& minimum, Vector3& maximum);

// The weights fastSlerp gives q0 and q1 for d and t, for one value or for
// vectors of lanes (t one value for all lanes, or a vector): written once, so
// that every width keeps the same operations in the same order.
template <class V, class T> [[gnu::always_inline]] inline void fastSlerpWeights(V d, T t, V& w0, V& w1)
{
    const V f = 1.0f / (1.0f + d);
    const V a = ((0.043199494f * d - 0.17836577f) * d + 0.56429297f) * d + 1.5709944f;
    const V b = ((-0.03465123f * d + 0.08610324f) * d + 0.5945658f) * d - 0.6461396f;
    const V c = ((-0.014393978f * d + 0.10792796f) * d - 0.1730437f) * d + 0.07949824f;
    const V e = ((0.0058487062f * d - 0.015671898f) * d + 0.014189627f) * d - 0.004354103f;
    const T s1 = t;
    const T s0 = 1.0f - t;
    const T s1sq = s1 * s1;
    const T s0sq = s0 * s0;
    w1 = f * (s1 * (a + s1sq * (b + s1sq * (c + s1sq * e))));
    w0 = f * (s0 * (a + s0sq * (b + s0sq * (c + s0sq * e))));
}

inline Quat Quat::fastSlerp(const Quat& q0, const Quat& q1, float t, float d)
{
    float w0, w1;
    fastSlerpWeights(d, t, w0, w1);
    return Quat(w0 * q0.x + w1 * q1.x, w0 * q0.y + w1 * q1.y, w0 * q0.z + w1 * q1.z, w0 * q0.w + w1 * q1.w);
}

} // namespace QVP
