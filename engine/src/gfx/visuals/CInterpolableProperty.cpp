#include "gfx/visuals/CInterpolableProperty.h"

#include "vyn/utils/CRandGenerator.h"

namespace qor::gfx {

namespace {

// One random number for the whole key, so a drawn colour lies on the
// segment between the range's two colours.
template <class T> T Draw(const typename CRangedValue<T>::TRange& range)
{
    return CInterpolableProperty<T>::Blend(range.mMin, range.mMax, vyn::utils::CRandGenerator::sRand());
}

} // namespace

template <class T> CInterpolableProperty<T>::CInterpolableProperty() : mCurrent(), mKeys() {}

template <class T> void CInterpolableProperty<T>::Init(const CRangedValue<T>& value, float lifetime)
{
    mKeys[0] = Draw<T>(value.GetRange(0));
    mCurrent = mKeys[0];
    mSpanCount = 0;
    unsigned n = 0;
    for (unsigned k = 1; k <= 3; ++k) n += value.GetEnabled(k) != 0 ? 1u : 0u;
    if (n == 0) return;
    // Spans of equal length from 0, the last ending exactly at lifetime.
    const float step = lifetime / static_cast<float>(n);
    unsigned j = 1;
    float e = step;
    if (value.GetEnabled(1) != 0) {
        mKeys[j++] = Draw<T>(value.GetRange(1));
        mEnds[mSpanCount++] = step;
        e = 2.f * step;
    }
    if (value.GetEnabled(2) != 0) {
        mKeys[j++] = Draw<T>(value.GetRange(2));
        mEnds[mSpanCount++] = e;
    }
    if (value.GetEnabled(3) != 0) {
        mKeys[j] = Draw<T>(value.GetRange(3));
        mEnds[mSpanCount++] = lifetime;
    }
}

template class CInterpolableProperty<float>;
template class CInterpolableProperty<GVec3<float>>;

} // namespace qor::gfx
