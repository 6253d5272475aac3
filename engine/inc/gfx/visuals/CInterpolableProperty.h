#pragma once
// A particle's own copy of a ranged value: the keys it drew (key 0, then
// the enabled keys 1 to 3 packed in order), spread evenly over its lifetime
// in up to three spans, and the value at its current age, found by linear
// interpolation between neighbouring keys.
//
// Plain storage, no allocation; main thread only (draws use the
// process-wide random generator).

#include <cstdint>

#include "gfx/visuals/CRangedValue.h"

namespace qor::gfx {

template <class T> class CInterpolableProperty {
public:
    // A span start that marks the span unused.
    static constexpr float kInactive = 3.4028235e38f;

    struct TSpan {
        float mStart;
        float mEnd;
    };

    CInterpolableProperty();

    // Draws key 0 (which also becomes the current value) and one key per
    // enabled key of value, in key order, each with one random number in
    // [0, 1) (one number for all three components of a vector); cuts the
    // lifetime into as many equal spans as there are enabled keys, the last
    // ending exactly at lifetime. Spans beyond those are marked inactive.
    void Init(const CRangedValue<T>& value, float lifetime);

    // The value at age: the first span holding age (ends included) blends
    // its two keys linearly, by (age - start) / (end - start). An age that
    // no span holds keeps the current value. A span of zero length gives
    // its first key.
    // Inline: every particle interpolates five of these on every step.
    void Interpolate(float age)
    {
        // Each span starts where the one before it ends, the first at 0.
        float start = 0.f;
        for (unsigned i = 0; i < mSpanCount; ++i) {
            const float end = mEnds[i];
            if (start <= age && age <= end) {
                // A zero-length span (a lifetime of 0) would divide 0 by 0.
                const float duration = end - start;
                const float t = duration > 0.f ? (age - start) / duration : 0.f;
                mCurrent = Blend(mKeys[i], mKeys[i + 1], t);
                return;
            }
            start = end;
        }
    }

    // a + t (b - a), componentwise for vectors.
    static float Blend(float a, float b, float t) { return a + t * (b - a); }
    static GVec3<float> Blend(const GVec3<float>& a, const GVec3<float>& b, float t)
    {
        return {Blend(a.x, b.x, t), Blend(a.y, b.y, t), Blend(a.z, b.z, t)};
    }

    const T& GetCurrent() const { return mCurrent; }
    const T& GetKey(unsigned j) const { return mKeys[j]; }
    // Span i; an unused one starts at kInactive.
    TSpan GetSpan(unsigned i) const
    {
        if (!IsSpanActive(i)) return {kInactive, 0.f};
        return {i == 0 ? 0.f : mEnds[i - 1], mEnds[i]};
    }
    // End minus start of an active span (the same bits as Init worked out);
    // 0 for an unused one.
    float GetDuration(unsigned i) const
    {
        const TSpan s = GetSpan(i);
        return IsSpanActive(i) ? s.mEnd - s.mStart : 0.f;
    }
    bool IsSpanActive(unsigned i) const { return i < mSpanCount; }

private:
    // The current value and the spans first: a step reads them whether or
    // not the property changes, the keys only while a span holds the age.
    // The spans are used from the first on and each starts where the one
    // before ends (the first at 0), so their ends alone describe them.
    T mCurrent;
    std::uint32_t mSpanCount = 0;
    float mEnds[3] = {0.f, 0.f, 0.f};
    T mKeys[4];
};

extern template class CInterpolableProperty<float>;
extern template class CInterpolableProperty<GVec3<float>>;

} // namespace qor::gfx
