// Four lanes to a vector: the vector types the batched decodes and blends
// compute in, unaligned loads and stores of four lanes, and the 4x4
// transpose that turns four 16-byte entries (a position or a rotation each)
// into one vector per component and back.
#pragma once

#include <cstdint>
#include <cstring>

namespace KX {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U4 = uint32_t __attribute__((vector_size(16)));

// Four lanes from p, which need not be aligned (p points at four floats or
// integers, or at one 16-byte entry). The pointers are untyped so that the
// alignment of an entry's type is not taken for granted.
template <class V = F4> inline V loadLanes(const void* p)
{
    V v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
template <class V> inline void storeLanes(void* p, V v) { std::memcpy(p, &v, sizeof(v)); }

// Four rows of four become four columns (and back).
[[gnu::always_inline]] inline void transpose4(F4& a, F4& b, F4& c, F4& d)
{
    const F4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const F4 t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const F4 t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const F4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

} // namespace KX
