#pragma once
// A particle value as the emitter holds it: for each of four keys a range
// (minimum, maximum) from which every new particle draws its own key value,
// and for keys 1 to 3 a flag saying whether the key is used (key 0 always
// is). Instances for float (size, alpha, acceleration, rotation speed) and
// GVec3<float> (colour).
//
// Document form, under the value's key in the emitter's dictionary:
//   { .values [ [min0 max0] [min1 max1] [min2 max2] [min3 max3] ]
//     .enabled [ e1 e2 e3 ] }
// where each min and max is a number (float instance) or three numbers
// (vector instance), and each flag is a number truncated toward zero.
//
// Plain storage, no allocation; main thread only.

#include <cstdint>

#include "numeric/vector.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor {
class CPropTable;
}

namespace qor::gfx {

template <class T> class CRangedValue {
public:
    using THStr = vyn::HashString<vyn::CHStrMgrNS>;
    struct TRange {
        T mMin;
        T mMax;
    };

    CRangedValue();

    // Reads the value stored under key in dict. False when the key,
    // "values" or "enabled" is missing, or "values" does not hold exactly
    // four elements of exactly two each; the name and the pairs read before
    // the failure keep their new values.
    [[nodiscard]] bool Init(const res::CResLock& dict, const THStr& key);

    // Appends the inspection group: "Category" (the name), "Value k Min" and
    // "Value k Max" for k = 0..3, then "Value k Enabled" (bool) for k = 1..3.
    void GetProperties(CPropTable& table) const;
    // Reads such a group back by position: index designates the entry just
    // before its "Category" and, on return, the group's last entry. Entries
    // of another type read as zero (false for flags). True.
    [[nodiscard]] bool SetProperties(const CPropTable& table, unsigned int& index);

    const THStr& GetName() const { return mName; }
    const TRange& GetRange(unsigned k) const { return mRanges[k]; }
    void SetRange(unsigned k, const T& min, const T& max) { mRanges[k] = {min, max}; }
    // Flag of key k, k = 1..3.
    std::int32_t GetEnabled(unsigned k) const { return mEnabled[k - 1]; }
    void SetEnabled(unsigned k, std::int32_t on) { mEnabled[k - 1] = on; }

private:
    THStr mName;
    TRange mRanges[4];
    std::int32_t mEnabled[3] = {0, 0, 0};
};

extern template class CRangedValue<float>;
extern template class CRangedValue<GVec3<float>>;

} // namespace qor::gfx
