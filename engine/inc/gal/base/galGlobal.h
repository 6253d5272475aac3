#pragma once
// Global shader parameter handle: the slot of the parameter's entry in the
// render manager's global table and the parameter's property definition
// (name and value type). A slot of -1 means the table lacks the parameter;
// writers ignore such a handle.

#include <cstdint>

#include "vyn/ptable/CPropDef.h"

namespace qor {

struct galGlobal {
    std::int32_t mSlot = -1;
    CPropDef mDef;

    galGlobal() = default;
    galGlobal(std::int32_t slot, CPropDef def) : mSlot(slot), mDef(def) {}

    bool IsValid() const { return mSlot >= 0; }
    friend bool operator==(const galGlobal& a, const galGlobal& b) { return a.mSlot == b.mSlot && a.mDef == b.mDef; }
};

} // namespace qor
