#pragma once
// A real value tied to one float entry of a property table (direct, or a
// pointer at a variable): writing it writes the entry and marks it
// modified, and the entry's modified flag tells its reader that someone
// else wrote it.
#include <cstdint>

#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::gui::impl {

class CGuiPropDataBinding {
public:
    // Binds the first float entry of that name in `table` (not owned; it
    // must outlive the binding). No such entry: the binding reads 0, never
    // reports a change and drops writes.
    CGuiPropDataBinding(CPropTable* table, const vyn::HashString<vyn::CHStrMgrNS>& name);

    bool IsBound() const { return mEntry >= 0; }
    // The entry's modified flag (false when unbound or the table is empty).
    bool HasChanged() const;
    // Writes the entry (through its pointer for a pointer entry) and marks
    // it modified.
    void Value(const float& v);
    // The bound float; 0 when unbound or the entry no longer holds a float.
    const float& Value() const;

private:
    const float* Slot() const;

    CPropTable* mTable;
    std::int32_t mEntry = -1;
};

} // namespace qor::gui::impl
