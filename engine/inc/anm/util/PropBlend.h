#pragma once
// The per-type functions through which the animation module writes property
// tables: a decoded frame copied or blended into a table through a bind
// list, and one table copied or blended into another.
//
// mix(d, s, w) is (1 - w) x d + w x s per component, with two exceptions:
// byte vectors mix in float and round down, clamped to 0..255 (a weight
// outside 0..1 can leave that range; NaN gives 0); quaternions take the
// shorter arc (s negated when the dot product is negative) and are
// normalised afterwards (a zero result keeps d).
//
// Every function checks each bind before it uses it: the source index must
// lie inside the frame (or source table), the destination index inside the
// destination table, and both entries must hold values of T (direct or
// pointer variant; a pointer entry without a variable is skipped). A bind
// that fails is skipped; the others are applied in order. A frame whose
// element size is not sizeof(T) is not read at all. Every destination entry
// written gets its flags set to exactly 1 (modified). The callers raise the
// table's change counter.

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "anm/util/BindList.h"
#include "anm/util/TArray.h"
#include "numeric/matrix.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "vyn/ptable/ptable.h"

namespace qor::anm {

namespace impl {

inline float MixScalar(float d, float s, float w) { return (1.0f - w) * d + w * s; }

inline unsigned char MixByte(unsigned char d, unsigned char s, float w)
{
    const float v = std::floor(impl::MixScalar(float(d), float(s), w));
    // Converting a float outside the byte range (or NaN) is undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(v);
}

} // namespace impl

// mix(d, s, w) of one value type. A module that registers a value type of
// its own with the property registry specialises this for it.
template <class T> struct TPropMix;

template <> struct TPropMix<float> {
    static float Do(float d, float s, float w) { return impl::MixScalar(d, s, w); }
};
template <> struct TPropMix<GVec3<float>> {
    static GVec3<float> Do(const GVec3<float>& d, const GVec3<float>& s, float w)
    {
        return {impl::MixScalar(d.x, s.x, w), impl::MixScalar(d.y, s.y, w), impl::MixScalar(d.z, s.z, w)};
    }
};
template <> struct TPropMix<GVec3<unsigned char>> {
    static GVec3<unsigned char> Do(const GVec3<unsigned char>& d, const GVec3<unsigned char>& s, float w)
    {
        return {impl::MixByte(d.x, s.x, w), impl::MixByte(d.y, s.y, w), impl::MixByte(d.z, s.z, w)};
    }
};
template <> struct TPropMix<GMat4x4<float>> {
    static GMat4x4<float> Do(const GMat4x4<float>& d, const GMat4x4<float>& s, float w)
    {
        GMat4x4<float> r;
        for (int i = 0; i < 16; ++i) r.m[i] = impl::MixScalar(d.m[i], s.m[i], w);
        return r;
    }
};
template <> struct TPropMix<numeric::TQuaternion<float>> {
    using Q = numeric::TQuaternion<float>;
    static Q Do(const Q& d, const Q& s, float w)
    {
        const float dot = d.x * s.x + d.y * s.y + d.z * s.z + d.w * s.w;
        const float ws = dot < 0.0f ? -w : w;
        const float wd = 1.0f - w;
        Q q(wd * d.x + ws * s.x, wd * d.y + ws * s.y, wd * d.z + ws * s.z, wd * d.w + ws * s.w);
        const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (!(len2 > 0.0f)) return d;
        const float inv = 1.0f / std::sqrt(len2);
        return Q(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
    }
};

#if defined(__SSE2__)
namespace impl {

// TPropMix<quaternion>::Do on four rotations at once, one per lane, with
// the components transposed (ax holds the x of all four): the mix of a and
// b replaces a. vw and vwd hold w and 1 - w in every lane.
inline void MixQuatLanes(__m128& ax, __m128& ay, __m128& az, __m128& aw, __m128 bx, __m128 by, __m128 bz, __m128 bw,
                         __m128 vw, __m128 vwd)
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz)),
                                  _mm_mul_ps(aw, bw));
    // -w is w with its sign flipped.
    const __m128 ws = _mm_xor_ps(vw, _mm_and_ps(_mm_cmplt_ps(dot, zero), _mm_set1_ps(-0.0f)));
    __m128 qx = _mm_add_ps(_mm_mul_ps(vwd, ax), _mm_mul_ps(ws, bx));
    __m128 qy = _mm_add_ps(_mm_mul_ps(vwd, ay), _mm_mul_ps(ws, by));
    __m128 qz = _mm_add_ps(_mm_mul_ps(vwd, az), _mm_mul_ps(ws, bz));
    __m128 qw = _mm_add_ps(_mm_mul_ps(vwd, aw), _mm_mul_ps(ws, bw));
    const __m128 len2 = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy)), _mm_mul_ps(qz, qz)),
                                   _mm_mul_ps(qw, qw));
    const __m128 inv = _mm_div_ps(one, _mm_sqrt_ps(len2));
    qx = _mm_mul_ps(qx, inv);
    qy = _mm_mul_ps(qy, inv);
    qz = _mm_mul_ps(qz, inv);
    qw = _mm_mul_ps(qw, inv);
    // A length that is zero or not a number keeps a (rare: checked for all
    // four lanes at once).
    const __m128 keep = _mm_cmpgt_ps(len2, zero);
    if (_mm_movemask_ps(keep) != 0xF) {
        qx = _mm_or_ps(_mm_and_ps(keep, qx), _mm_andnot_ps(keep, ax));
        qy = _mm_or_ps(_mm_and_ps(keep, qy), _mm_andnot_ps(keep, ay));
        qz = _mm_or_ps(_mm_and_ps(keep, qz), _mm_andnot_ps(keep, az));
        qw = _mm_or_ps(_mm_and_ps(keep, qw), _mm_andnot_ps(keep, aw));
    }
    ax = qx;
    ay = qy;
    az = qz;
    aw = qw;
}

} // namespace impl
#endif

// mix over a run of m packed values: value j of `out` is
// TPropMix<T>::Do(value j of a, value j of b, w), bit for bit. `out` is
// neither `a` nor `b`. Types with a faster form over many values specialise
// it; each lane then does the same float operations in the same order, so
// the results do not depend on which form ran.
template <class T> struct TPropMixRun {
    static void Do(const unsigned char* a, const unsigned char* b, std::uint32_t m, float w, unsigned char* out)
    {
        for (std::uint32_t j = 0; j < m; ++j) {
            T x, y;
            std::memcpy(static_cast<void*>(&x), a + std::uintptr_t(j) * sizeof(T), sizeof(T));
            std::memcpy(static_cast<void*>(&y), b + std::uintptr_t(j) * sizeof(T), sizeof(T));
            const T v = TPropMix<T>::Do(x, y, w);
            std::memcpy(out + std::uintptr_t(j) * sizeof(T), static_cast<const void*>(&v), sizeof(T));
        }
    }
};

template <> struct TPropMixRun<GVec3<float>> {
    // Every component mixes alike: one plain loop over 3 x m floats.
    static void Do(const unsigned char* a, const unsigned char* b, std::uint32_t m, float w, unsigned char* out)
    {
        static_assert(sizeof(GVec3<float>) == 3 * sizeof(float), "packed components");
        const std::uint32_t c = 3 * m;
        std::uint32_t i = 0;
#if defined(__SSE2__)
        const __m128 vw = _mm_set1_ps(w), vwd = _mm_set1_ps(1.0f - w);
        for (; i + 4 <= c; i += 4) {
            const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(a + std::uintptr_t(i) * sizeof(float)));
            const __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(b + std::uintptr_t(i) * sizeof(float)));
            _mm_storeu_ps(reinterpret_cast<float*>(out + std::uintptr_t(i) * sizeof(float)),
                          _mm_add_ps(_mm_mul_ps(vwd, x), _mm_mul_ps(vw, y)));
        }
#endif
#if defined(__SSE2__) && defined(__clang__)
        // The few values past the vector loop: vectorising them again only
        // adds run-time checks.
#pragma clang loop vectorize(disable)
#endif
        for (; i < c; ++i) {
            float x, y;
            std::memcpy(&x, a + std::uintptr_t(i) * sizeof(float), sizeof x);
            std::memcpy(&y, b + std::uintptr_t(i) * sizeof(float), sizeof y);
            const float v = impl::MixScalar(x, y, w);
            std::memcpy(out + std::uintptr_t(i) * sizeof(float), &v, sizeof v);
        }
    }
};

template <> struct TPropMixRun<numeric::TQuaternion<float>> {
    using Q = numeric::TQuaternion<float>;
    static_assert(sizeof(Q) == 4 * sizeof(float), "packed components");
    static void Do(const unsigned char* a, const unsigned char* b, std::uint32_t m, float w, unsigned char* out)
    {
        std::uint32_t j = 0;
#if defined(__SSE2__)
        // Four rotations at a time, one per lane: the components are
        // transposed so that each lane runs TPropMix<Q>::Do's operations.
        const __m128 vw = _mm_set1_ps(w), vwd = _mm_set1_ps(1.0f - w);
        for (; j + 4 <= m; j += 4) {
            const auto* pa = reinterpret_cast<const float*>(a + std::uintptr_t(j) * sizeof(Q));
            const auto* pb = reinterpret_cast<const float*>(b + std::uintptr_t(j) * sizeof(Q));
            __m128 ax = _mm_loadu_ps(pa), ay = _mm_loadu_ps(pa + 4), az = _mm_loadu_ps(pa + 8),
                   aw = _mm_loadu_ps(pa + 12);
            __m128 bx = _mm_loadu_ps(pb), by = _mm_loadu_ps(pb + 4), bz = _mm_loadu_ps(pb + 8),
                   bw = _mm_loadu_ps(pb + 12);
            _MM_TRANSPOSE4_PS(ax, ay, az, aw);
            _MM_TRANSPOSE4_PS(bx, by, bz, bw);
            impl::MixQuatLanes(ax, ay, az, aw, bx, by, bz, bw, vw, vwd);
            __m128 qx = ax, qy = ay, qz = az, qw = aw;
            _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
            auto* po = reinterpret_cast<float*>(out + std::uintptr_t(j) * sizeof(Q));
            _mm_storeu_ps(po, qx);
            _mm_storeu_ps(po + 4, qy);
            _mm_storeu_ps(po + 8, qz);
            _mm_storeu_ps(po + 12, qw);
        }
#endif
#if defined(__SSE2__) && defined(__clang__)
        // The few values past the vector loop: vectorising them again only
        // adds run-time checks.
#pragma clang loop vectorize(disable)
#endif
        for (; j < m; ++j) {
            Q x, y;
            std::memcpy(static_cast<void*>(&x), a + std::uintptr_t(j) * sizeof(Q), sizeof(Q));
            std::memcpy(static_cast<void*>(&y), b + std::uintptr_t(j) * sizeof(Q), sizeof(Q));
            const Q v = TPropMix<Q>::Do(x, y, w);
            std::memcpy(out + std::uintptr_t(j) * sizeof(Q), static_cast<const void*>(&v), sizeof(Q));
        }
    }
};

namespace impl {

enum EEntryKind : std::uint8_t { eEntryOther, eEntryDirect, eEntryPointer };

// How entries of definition `def` hold a T: directly, through a pointer, or not.
template <class T> EEntryKind EntryKindOf(std::uint16_t def)
{
    const CPropType* type = CPropDef::mHolder ? CPropDef::mHolder->GetInfo(def).mType : nullptr;
    if (!IsPropTypeOf<T>(type)) return eEntryOther;
    return type->mKind == CPropType::ePointer ? eEntryPointer : eEntryDirect;
}

// Entry values of one table, for the loops below that visit many entries of
// one value type: the registry's answer for an entry's definition (a T or
// not, direct or pointer variant) is kept for the next entry, and bind
// lists run over long stretches of one definition, so the type look-up is
// made once per stretch instead of once per entry. The answers are those of
// a look-up per entry; the table must not change layout while one is used.
template <class T> class TEntryAccess {
public:
    explicit TEntryAccess(const ptable& table) : mBlock(table.mRaw.mBlock), mCount(table.mRaw.mCount) {}

    // Entry i's value when it holds a T (either variant) with a value; null
    // when i is past the count, the entry holds another type, or a pointer
    // entry has no variable.
    T* Read(std::uint32_t i)
    {
        if (i >= mCount) return nullptr;
        return ValueOf(mBlock + std::uintptr_t(i) * ptable_raw::kEntrySize);
    }
    // The same for writing; marks the entry modified when it answers non-null.
    T* Write(std::uint32_t i)
    {
        if (i >= mCount) return nullptr;
        unsigned char* at = mBlock + std::uintptr_t(i) * ptable_raw::kEntrySize;
        T* value = ValueOf(at);
        if (value) reinterpret_cast<ptable_raw::property*>(at)->mFlags = 1;
        return value;
    }

private:
    T* ValueOf(unsigned char* at)
    {
        const auto* e = reinterpret_cast<const ptable_raw::property*>(at);
        if (e->mDef != mDef) {
            mDef = e->mDef;
            mKind = EntryKindOf<T>(e->mDef);
        }
        if (mKind == eEntryOther) return nullptr;
        unsigned char* slot = at + e->mOffset;
        if (mKind == eEntryDirect) return reinterpret_cast<T*>(slot);
        void* variable;
        std::memcpy(&variable, slot, sizeof variable);
        return static_cast<T*>(variable);
    }
    unsigned char* mBlock;
    std::uint32_t mCount;
    std::uint32_t mDef = 0xFFFFFFFFu; // no definition yet: the first entry resolves
    EEntryKind mKind = eEntryOther;
};

// Entry i of `table` when it holds a T (either variant) with a value.
template <class T> T* EntryValue(const ptable& table, std::uint32_t i) { return TEntryAccess<T>(table).Read(i); }
template <class T> const T* ReadEntry(const ptable& table, std::uint32_t i) { return TEntryAccess<T>(table).Read(i); }
// The same for writing; marks the entry modified when it answers non-null.
template <class T> T* WriteEntry(ptable& table, std::uint32_t i) { return TEntryAccess<T>(table).Write(i); }
// Element i of a frame of T values, or null.
template <class T> const T* FrameElement(const TArray<const void>& frame, std::uint32_t i)
{
    if (!frame.mData || frame.mElemSize != sizeof(T) || i >= frame.mCount) return nullptr;
    return static_cast<const T*>(frame.mData) + i;
}
// Mixer binds carry signed indices; a negative one names no entry.
inline std::uint32_t MixerIndex(std::int32_t i) { return i < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(i); }

} // namespace impl

// destination entry = frame element [offset], for each bind.
template <class T> void CopyFrame(ptable& table, TArray<const void> frame, TArray<TBindAnim> binds)
{
    if (!frame.mData || frame.mElemSize != sizeof(T)) return;
    const T* values = static_cast<const T*>(frame.mData);
    impl::TEntryAccess<T> out(table);
    for (const TBindAnim& b : binds) {
        if (b.mOffset >= frame.mCount) continue;
        if (T* dst = out.Write(b.mIndex)) std::memcpy(static_cast<void*>(dst), values + b.mOffset, sizeof(T));
    }
}

// A frame-copy bind checked once against one layout of its table: the
// destination entry exists and holds a T (mPointer: through a pointer). The
// source element is still checked against the frame at every copy, the
// variable of a pointer entry is read at every copy.
struct TCopyStep {
    std::uint32_t mSource; // frame element
    std::uint32_t mEntry;  // destination entry
    std::uint32_t mPointer;
    std::int64_t mSlot; // from the table's first byte to the entry's value slot
};

// The step for bind `b` into `table`'s present layout; false when CopyFrame
// would skip the bind whatever the frame (no such entry, not a T).
template <class T> bool ResolveCopyStep(const ptable& table, const TBindAnim& b, TCopyStep& step)
{
    if (b.mIndex >= table.mRaw.mCount) return false;
    const impl::EEntryKind kind = impl::EntryKindOf<T>(table.mRaw.entry(b.mIndex)->mDef);
    if (kind == impl::eEntryOther) return false;
    step = {b.mOffset, b.mIndex, kind == impl::eEntryPointer ? 1u : 0u,
            std::int64_t(b.mIndex) * ptable_raw::kEntrySize + table.mRaw.entry(b.mIndex)->mOffset};
    return true;
}

// CopyFrame over binds resolved with ResolveCopyStep for the table's present
// layout (the caller keeps them only while ptable::mVersion is unchanged):
// the same writes in the same order.
template <class T> void CopyFrameResolved(ptable& table, TArray<const void> frame, TArray<const TCopyStep> steps)
{
    if (!frame.mData || frame.mElemSize != sizeof(T)) return;
    const T* values = static_cast<const T*>(frame.mData);
    unsigned char* const block = table.mRaw.mBlock;
    for (const TCopyStep& s : steps) {
        if (s.mSource >= frame.mCount) continue;
        void* dst = block + s.mSlot;
        if (s.mPointer) {
            std::memcpy(&dst, dst, sizeof dst);
            if (!dst) continue;
        }
        reinterpret_cast<ptable_raw::property*>(block + std::uintptr_t(s.mEntry) * ptable_raw::kEntrySize)->mFlags = 1;
        std::memcpy(dst, values + s.mSource, sizeof(T));
    }
}

// CopyFrameResolved for steps that all name direct entries (mPointer 0)
// where `sourceEnd` is above every step's source: the same writes in the
// same order. When the frame cannot take the steps without a check each (no
// data, another element size, fewer than sourceEnd elements), the steps go
// through CopyFrameResolved.
template <class T>
void CopyFrameDirect(ptable& table, TArray<const void> frame, TArray<const TCopyStep> steps, std::uint32_t sourceEnd)
{
    if (!frame.mData || frame.mElemSize != sizeof(T) || sourceEnd > frame.mCount) {
        CopyFrameResolved<T>(table, frame, steps);
        return;
    }
    const auto* values = static_cast<const unsigned char*>(frame.mData);
    unsigned char* const block = table.mRaw.mBlock;
    for (const TCopyStep& s : steps) {
        reinterpret_cast<ptable_raw::property*>(block + std::uintptr_t(s.mEntry) * ptable_raw::kEntrySize)->mFlags = 1;
        std::memcpy(block + s.mSlot, values + std::uintptr_t(s.mSource) * sizeof(T), sizeof(T));
    }
}

// destination = mix(destination, frame element [offset], weight).
template <class T> void CopyBlendFrame(ptable& table, TArray<const void> frame, TArray<TBindAnim> binds, float weight)
{
    if (!frame.mData || frame.mElemSize != sizeof(T)) return;
    const T* values = static_cast<const T*>(frame.mData);
    impl::TEntryAccess<T> out(table);
    for (const TBindAnim& b : binds) {
        if (b.mOffset >= frame.mCount) continue;
        if (T* dst = out.Write(b.mIndex)) *dst = TPropMix<T>::Do(*dst, values[b.mOffset], weight);
    }
}

// destination entry = source entry [offset] (the bind's first field names
// the source entry here).
template <class T> void CopyTables(ptable& destination, const ptable& source, TArray<TBindAnim> binds)
{
    impl::TEntryAccess<T> in(source);
    impl::TEntryAccess<T> out(destination);
    for (const TBindAnim& b : binds) {
        const T* src = in.Read(b.mOffset);
        if (!src) continue;
        T* dst = out.Write(b.mIndex);
        if (dst && dst != src) std::memcpy(static_cast<void*>(dst), src, sizeof(T));
    }
}

// w = the bind's weight; w >= 1 copies the source, otherwise mixes.
template <class T> void BlendTables(ptable& destination, const ptable& source, TArray<TBindMixer> binds)
{
    impl::TEntryAccess<T> in(source);
    impl::TEntryAccess<T> out(destination);
    for (const TBindMixer& b : binds) {
        const T* src = in.Read(impl::MixerIndex(b.mInput));
        if (!src) continue;
        T* dst = out.Write(impl::MixerIndex(b.mOutput));
        if (!dst) continue;
        if (b.mWeight >= 1.0f) {
            if (dst != src) std::memcpy(static_cast<void*>(dst), src, sizeof(T));
        } else {
            *dst = TPropMix<T>::Do(*dst, *src, b.mWeight);
        }
    }
}

// w = fade x the bind's weight; always mixes (a w above 1 extrapolates).
template <class T>
void BlendTablesWithFade(ptable& destination, const ptable& source, TArray<TBindMixer> binds, float fade)
{
    impl::TEntryAccess<T> in(source);
    impl::TEntryAccess<T> out(destination);
    for (const TBindMixer& b : binds) {
        const T* src = in.Read(impl::MixerIndex(b.mInput));
        if (!src) continue;
        if (T* dst = out.Write(impl::MixerIndex(b.mOutput))) *dst = TPropMix<T>::Do(*dst, *src, fade * b.mWeight);
    }
}

} // namespace qor::anm
