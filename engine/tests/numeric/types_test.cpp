/*
 * Pins down the memory layout of the vector, quaternion and matrix types at compile time, then
 * checks at run time that equality looks at the components and that matrices are indexed row by
 * row.
 */
#include "numeric/matrix.h"
#include "numeric/posquat.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

using namespace qor;
using numeric::TQuaternion;

// These types are copied as raw bytes by the containers and written to and
// read from binary data in the layouts below.
template <class V>
constexpr bool kPlain =
    std::is_trivially_copyable_v<V>&& std::is_trivially_default_constructible_v<V>&& std::is_standard_layout_v<V>;
// A default member initialiser, a virtual method or a user-written copy in one of these types
// stops the build here.
static_assert(kPlain<GVec2<float>> && kPlain<GVec3<float>> && kPlain<GVec4<float>> && kPlain<GVec2<unsigned short>> &&
              kPlain<GVec3<unsigned char>> && kPlain<GVec4<unsigned char>> && kPlain<TQuaternion<float>> &&
              kPlain<GPosQuat<float>> && kPlain<GMat3x4<float>> && kPlain<GMat4x4<float>>);
static_assert(sizeof(GVec2<float>) == 8 && sizeof(GVec3<float>) == 12 && sizeof(GVec4<float>) == 16);
static_assert(sizeof(GVec3<unsigned char>) == 3 && sizeof(GVec4<unsigned char>) == 4);
static_assert(sizeof(TQuaternion<float>) == 16 && offsetof(TQuaternion<float>, w) == 12);
// 12 bytes of position and 16 of rotation with no padding, so the quaternion must not demand
// 16-byte alignment.
static_assert(sizeof(GPosQuat<float>) == 28 && offsetof(GPosQuat<float>, q) == 12);
static_assert(sizeof(GMat3x4<float>) == 48 && sizeof(GMat4x4<float>) == 64);

TEST(NumericTypes, EqualityComparesEveryComponent)
{
    const GVec4<float> v(1, 2, 3, 4);
    EXPECT_EQ(v, GVec4<float>(1, 2, 3, 4));
    EXPECT_NE(v, GVec4<float>(1, 2, 3, 5));
    EXPECT_NE(GVec2<int>(1, 2), GVec2<int>(2, 2));
    EXPECT_NE(GVec3<unsigned char>(1, 2, 3), GVec3<unsigned char>(1, 2, 4));

    const GPosQuat<float> pq(GVec3<float>(1, 2, 3), TQuaternion<float>(0, 0, 0, 1));
    GPosQuat<float> other = pq;
    EXPECT_EQ(other, pq);
    // (0, 0, 0, -1) is the same rotation as (0, 0, 0, 1), yet the two compare unequal: equality is
    // by component, not by meaning.
    other.q.w = -1;
    EXPECT_NE(other, pq);

    GMat3x4<float> a{{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7}};
    GMat3x4<float> b = a;
    EXPECT_EQ(a, b);
    b(2, 3) = 8; // the z translation is element 11
    EXPECT_EQ(b.m[11], 8.0f);
    EXPECT_NE(a, b);
}

TEST(NumericTypes, MatrixIndexIsRowMajor)
{
    GMat4x4<int> m{};
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c) m(r, c) = static_cast<int>(10 * r + c);
    // The element is r * 4 + c, so 1 * 4 + 3 = 7.
    EXPECT_EQ(m.m[7], 13);  // row 1, column 3
    EXPECT_EQ(m.m[12], 30); // row 3, column 0
}
