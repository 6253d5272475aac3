/*
 * Builds rigid poses as 3x4 row-major matrices, draws seeded random vectors and poses, and
 * compares points within a tolerance. Rng holds one generator that each draw advances, so a test's
 * values depend on its seed and on the order of its calls.
 */
#pragma once
// Poses and checks shared by the collision tests.
#include <cmath>
#include <random>

#include "phy/col/ColVec.h"
#include "phy/col/ContactManifold.h"

namespace qortest {

using V3 = qor::GVec3<float>;
using Pose = qor::GMat3x4<float>;

// Rotation about the unit axis by angle, placed at t.
inline Pose MakePose(V3 axis, float angle, V3 t)
{
    using namespace qor::phy::col::vec;
    // Normalising here lets callers pass an axis of any length except zero, which would divide by
    // zero.
    axis = axis * (1.0f / Length(axis));
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Rotation in the left three columns, t in the last: a quarter turn about z has c = 0, s = 1,
    // k = 1 and takes +x to +y.
    return Pose{{x * x * k + c, x * y * k - z * s, x * z * k + y * s, t.x, y * x * k + z * s, y * y * k + c,
                 y * z * k - x * s, t.y, z * x * k - y * s, z * y * k + x * s, z * z * k + c, t.z}};
}
inline Pose Identity(V3 t = {0, 0, 0}) { return Pose{{1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z}}; }

struct Rng {
    std::mt19937 gen;
    explicit Rng(unsigned seed) : gen(seed) {}
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    V3 Vec(float lo, float hi) { return {Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi)}; }
    V3 UnitVec()
    {
        using namespace qor::phy::col::vec;
        for (;;) {
            const V3 v = Vec(-1, 1);
            const float l = Length(v);
            // Dropping points outside the unit ball keeps directions uniform rather than crowded
            // towards the cube's corners; the lower bound avoids dividing by a tiny length.
            if (l > 0.1f && l <= 1.0f) return v * (1.0f / l);
        }
    }
    Pose RandomPose(float spread) { return MakePose(UnitVec(), Uniform(-3.1f, 3.1f), Vec(-spread, spread)); }
    // Draws no position, so swapping it with RandomPose shifts all later values from the same
    // seed.
    Pose PoseAt(const V3& at) { return MakePose(UnitVec(), Uniform(-3.1f, 3.1f), at); }
};

// The tolerance applies per axis, so offsets of 0.09 on all three pass at tol 0.1 though the
// points are about 0.16 apart; a NaN fails.
inline bool Near(const V3& a, const V3& b, float tol)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

} // namespace qortest
