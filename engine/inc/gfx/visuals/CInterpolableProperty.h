#pragma once
// A particle's own copy of a ranged value: the keys it drew (key 0, then
// the enabled keys 1 to 3 packed in order), spread evenly over its lifetime
// in up to three spans, and the value at its current age, found by linear
// interpolation between neighbouring keys.
//
// Plain storage, no allocation; main thread only (draws use the
// process-wide random generator).

#include "gfx/visuals/CRangedValue.h"

namespace qor::gfx {

template <class T>
class CInterpolableProperty {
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
        for (unsigned i = 0; i < 3; ++i) {
            const TSpan& s = mSpans[i];
            // Spans are used from the first on: past the last used one no
            // span holds any age.
            if (s.mStart == kInactive) return;
            if (s.mStart <= age && age <= s.mEnd) {
                // A zero-length span (a lifetime of 0) would divide 0 by 0.
                const float duration = s.mEnd - s.mStart;
                const float t = duration > 0.f ? (age - s.mStart) / duration : 0.f;
                mCurrent = Blend(mKeys[i], mKeys[i + 1], t);
                return;
            }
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
    const TSpan& GetSpan(unsigned i) const { return mSpans[i]; }
    // End minus start of an active span (the same bits as Init worked out);
    // 0 for an unused one.
    float GetDuration(unsigned i) const { return IsSpanActive(i) ? mSpans[i].mEnd - mSpans[i].mStart : 0.f; }
    bool IsSpanActive(unsigned i) const { return mSpans[i].mStart != kInactive; }

private:
    // The current value and the spans first: a step reads them whether or
    // not the property changes, the keys only while a span holds the age.
    T mCurrent;
    TSpan mSpans[3];
    T mKeys[4];
};

extern template class CInterpolableProperty<float>;
extern template class CInterpolableProperty<GVec3<float>>;

} // namespace qor::gfx
