#pragma once
// Value types that owners put into property tables for tweak and statistics
// panels: layout tags, numbers with a range and a step, and bit masks whose
// bits carry names. The panels interpret them; a table only stores them.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "dtl/pair.h"
#include "dtl/vector.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn {

// Opens or closes a collapsible group of the entries that follow, or draws
// a separator line.
struct TSequenceTag {
    enum EKind : std::int32_t { eSeparator = 1, eBegin = 2, eEnd = 3 };

    std::int32_t mKind = eSeparator;
    HashString<CHStrMgrNS> mName;
};

// A number with the range and step of the control that edits it.
template <class T> struct GNumberInRange {
    static_assert(std::is_arithmetic_v<T>, "a number in range holds a number");

    T mValue{};
    T mMin = std::is_floating_point_v<T> ? std::numeric_limits<T>::min() : std::numeric_limits<T>::lowest();
    T mMax = std::numeric_limits<T>::max();
    T mStep = std::is_floating_point_v<T> ? static_cast<T>(0.000001) : static_cast<T>(1);
};

// A bit mask and the names of its bits: the name at position i names bit i.
struct TFlagMask {
    std::uint32_t mMask = 0;
    dtl::svector<HashString<CHStrMgrNS>> mNames;
};

// A choice among named entries: the position of the current entry in the
// list (kNone in a default record), and the list of (value, name) pairs.
struct TEnumerated {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    std::uint32_t mIndex = kNone;
    dtl::svector<dtl::pair<std::uint32_t, HashString<CHStrMgrNS>>> mList;
};

} // namespace qor::vyn

QOR_PROP_TYPE_EXTERN(::qor::vyn::TSequenceTag);
QOR_PROP_TYPE_EXTERN(::qor::vyn::TFlagMask);
QOR_PROP_TYPE_EXTERN(::qor::vyn::TEnumerated);
QOR_PROP_TYPE_EXTERN(::qor::vyn::GNumberInRange<int>);
QOR_PROP_TYPE_EXTERN(::qor::vyn::GNumberInRange<unsigned int>);
QOR_PROP_TYPE_EXTERN(::qor::vyn::GNumberInRange<float>);
QOR_PROP_TYPE_EXTERN(::qor::vyn::GNumberInRange<double>);
