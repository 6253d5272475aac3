#pragma once
// Group headers of hierarchical animated property tables.
//
// An animated table is a flat run of groups: a header entry whose name is a
// head node's name, then the header's member entries (properties, or nested
// groups that count in the enclosing header as well). The header's type says
// how its node is found (see CHeadManager's binding):
//   unsigned int     the member count only; node searched in the start
//                    node's subtree
//   anmPropHeader    as unsigned int, plus an id the mixer matches on
//   anmBoneHeader    node searched below the parent named by mId (anywhere
//                    in the head when mId is empty); the mixer blends with
//                    mWeight
//   anmPropsGroup    a nested group inside a group, matched against the
//                    nested "Offset" dictionary of the same name

#include <cstdint>

#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor {

struct anmPropHeader {
    std::uint32_t mCount = 0; // member entries that follow
    vyn::HashString<vyn::CHStrMgrNS> mId;
};

struct anmBoneHeader {
    std::uint32_t mCount = 0;             // member entries that follow
    vyn::HashString<vyn::CHStrMgrNS> mId; // parent node name; empty for none
    float mWeight = 1.0f;                 // blend weight of the group
};

struct anmPropsGroup {
    std::uint32_t mCount = 0; // member entries that follow
};

} // namespace qor

QOR_PROP_TYPE_EXTERN(::qor::anmPropHeader);
QOR_PROP_TYPE_EXTERN(::qor::anmBoneHeader);
QOR_PROP_TYPE_EXTERN(::qor::anmPropsGroup);
