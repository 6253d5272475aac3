#pragma once
// Bind records and bind lists: how channels of an animation, or entries of
// one table, reach the entries of a target property table.
//
// A bind list is a property table with one entry per bound property name;
// the entry's value is a bind group (CBindGrp<TBind>::TInfo): the property's
// index in the animatable property registry and the binds of that property,
// in binding order. A bind list holds no resource lock and names entries by
// index, so it is valid for one layout of its target table only: its users
// record the table's layout counter (ptable::mVersion) and rebind when it
// changes.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::anm {

// One channel bound to one table entry.
struct TBindAnim {
    std::uint32_t mOffset; // index of the channel's value in its provider's frame buffer
    std::uint32_t mIndex;  // index of the target table entry that receives the value

    friend bool operator==(const TBindAnim&, const TBindAnim&) = default;
};

// One entry of a source table bound to one entry of a destination table.
struct TBindMixer {
    std::int32_t mInput;  // source (input) table entry
    std::int32_t mOutput; // destination (output) table entry
    float mWeight;        // weight of the input header the entry belongs to

    friend bool operator==(const TBindMixer&, const TBindMixer&) = default;
};

template <class TBind> class CBindGrp {
public:
    // One bind group, stored as the value of a bind list entry. A new group
    // has registry index 0 and no binds; copies copy the index and the list.
    struct TInfo {
        std::int32_t mPropId = 0; // registry index of the property (and of its provider)
        dtl::vector<TBind> mBinds;
    };
};

// A property table of bind groups over TBind records.
template <class TBind> class CBindList : public CPropTable {
public:
    using TInfo = typename CBindGrp<TBind>::TInfo;

    CBindList() = default;
    explicit CBindList(TPropTableImp* imp) : CPropTable(imp) {}

    // Index of the first entry named `name` (whatever its type), or
    // INVALID_PROPERTY.
    std::uint32_t FindGroup(const TPropName& name) const
    {
        const std::uint32_t n = GetSize();
        for (std::uint32_t i = 0; i < n; ++i)
            if (GetName(i) == name) return i;
        return INVALID_PROPERTY;
    }
    // The group of entry i, or null when i is out of range or holds no group.
    const TInfo* GetGroup(std::uint32_t i) const { return GetValueAs<TInfo>(i); }
    TInfo* GetGroupForWrite(std::uint32_t i) { return GetValueAs<TInfo>(i); }
};

} // namespace qor::anm

QOR_PROP_TYPE_EXTERN(::qor::anm::CBindGrp<::qor::anm::TBindAnim>::TInfo);
QOR_PROP_TYPE_EXTERN(::qor::anm::CBindGrp<::qor::anm::TBindMixer>::TInfo);
