#pragma once
// Axis-aligned box with a cached centre. The empty box has its minimum at
// +FLT_MAX, its maximum at -FLT_MAX and its centre at 0; growing it by a
// point gives the box of that point. Half extents are always mMax - mCenter.

#include <cfloat>

#include "numeric/vector.h"

namespace qor::gfx {

struct TAABB {
    GVec3<float> mMin;
    GVec3<float> mMax;
    GVec3<float> mCenter;

    TAABB() { Reset(); }
    TAABB(float minX, float maxX, float minY, float maxY, float minZ, float maxZ)
    {
        Init({minX, minY, minZ}, {maxX, maxY, maxZ});
    }
    TAABB(const GVec3<float>& min, const GVec3<float>& max) { Init(min, max); }
    // corners[0] is the minimum, corners[1] the maximum.
    explicit TAABB(const GVec3<float>* corners) { Init(corners); }

    void Init(const GVec3<float>& min, const GVec3<float>& max)
    {
        mMin = min;
        mMax = max;
        UpdateCenter();
    }
    void Init(const GVec3<float>* corners) { Init(corners[0], corners[1]); }

    void Reset()
    {
        mMin = {FLT_MAX, FLT_MAX, FLT_MAX};
        mMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        mCenter = {0, 0, 0};
    }
    bool IsEmpty() const { return mMin.x > mMax.x || mMin.y > mMax.y || mMin.z > mMax.z; }

    void Add(const GVec3<float>& p) { Grow(p, p); }
    // Grows by the box of corners[0] (minimum) and corners[1] (maximum).
    void Add(const GVec3<float>* corners) { Grow(corners[0], corners[1]); }
    // Grows by b's corners (b's centre is not read).
    void Add(const TAABB& b) { Grow(b.mMin, b.mMax); }

    void SetMin(const GVec3<float>& v)
    {
        mMin = v;
        UpdateCenter();
    }
    void SetMax(const GVec3<float>& v)
    {
        mMax = v;
        UpdateCenter();
    }
    // Moves the box to centre c keeping its half size.
    void SetCenter(const GVec3<float>& c)
    {
        const GVec3<float> h = GetHalfSize();
        mCenter = c;
        mMin = {c.x - h.x, c.y - h.y, c.z - h.z};
        mMax = {c.x + h.x, c.y + h.y, c.z + h.z};
    }

    GVec3<float> GetSize() const { return {mMax.x - mMin.x, mMax.y - mMin.y, mMax.z - mMin.z}; }
    void GetSize(GVec3<float>& out) const { out = GetSize(); }
    GVec3<float> GetHalfSize() const { return {mMax.x - mCenter.x, mMax.y - mCenter.y, mMax.z - mCenter.z}; }
    void GetHalfSize(GVec3<float>& out) const { out = GetHalfSize(); }

private:
    void Grow(const GVec3<float>& lo, const GVec3<float>& hi)
    {
        mMin = {lo.x < mMin.x ? lo.x : mMin.x, lo.y < mMin.y ? lo.y : mMin.y, lo.z < mMin.z ? lo.z : mMin.z};
        mMax = {hi.x > mMax.x ? hi.x : mMax.x, hi.y > mMax.y ? hi.y : mMax.y, hi.z > mMax.z ? hi.z : mMax.z};
        UpdateCenter();
    }
    // The centre of an empty box is 0, not the midpoint of its +-FLT_MAX corners.
    void UpdateCenter()
    {
        if (IsEmpty())
            mCenter = {0, 0, 0};
        else
            mCenter = {(mMin.x + mMax.x) * 0.5f, (mMin.y + mMax.y) * 0.5f, (mMin.z + mMax.z) * 0.5f};
    }
};

} // namespace qor::gfx
