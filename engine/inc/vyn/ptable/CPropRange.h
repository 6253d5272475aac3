#pragma once
// A window on a run of entries of a property table.
//
// The range looks at a table handle (not a copy of it) and keeps the begin
// and end indices; end 0xFFFFFFFF means "up to the last entry". Every
// operation works on the effective window [min(begin, count), min(end, count))
// with the table's current count, so a window to the end grows as entries are
// appended. While it lives the range holds one reference on the table it was
// made on, and gives back exactly that reference when it goes, whatever the
// handle holds by then. The handle must outlive the range.

#include <cstdint>

#include "vyn/ptable/CPropTable.h"

namespace qor {

class CPropRange {
public:
    static constexpr std::uint32_t INVALID_PROPERTY = CPropTableConst::INVALID_PROPERTY;
    static constexpr std::uint32_t kToEnd = 0xFFFFFFFFu;

    // Window from min(start, count) to the end of the table.
    CPropRange(CPropTable& table, std::uint32_t start);
    // Window of n entries from min(start, count).
    CPropRange(CPropTable& table, std::uint32_t start, std::uint32_t n);
    // On the parent's table, from min(parent's begin + start, count) to the
    // end; the parent's end is not consulted.
    CPropRange(const CPropRange& parent, std::uint32_t start);
    // On the parent's table, n entries from min(parent's begin + start, count).
    CPropRange(const CPropRange& parent, std::uint32_t start, std::uint32_t n);
    CPropRange(const CPropRange& other);
    CPropRange& operator=(const CPropRange& other);
    ~CPropRange();

    CPropTable* GetTable() const { return mTable; }
    // Effective window bounds as table indices.
    std::uint32_t GetBegin() const;
    std::uint32_t GetEnd() const;
    // min(end, count) - min(begin, count); 0 for an empty table.
    std::uint32_t GetSize() const { return GetEnd() - GetBegin(); }

    // Distance from window entry `index` to the first match at or after it
    // inside the window (0 when that entry matches), or INVALID_PROPERTY.
    // Matching is as for the table's Find. index > size finds nothing.
    std::uint32_t FindNext(CPropDef def, std::uint32_t index) const;
    std::uint32_t FindNext(const TPropName& name, const CPropType* type, std::uint32_t index) const;

    // Modified flags of the window's entries.
    void SetModified();
    void ClearModified();
    bool IsModified() const;
    // Clears them all and returns whether any was set.
    [[nodiscard]] bool UpdateModified();

    // Replace the whole content of this range's table by a copy of the whole
    // other table, as CPropTable::Assign (the windows are not consulted).
    [[nodiscard]] bool Assign(const CPropRange& range);
    bool Assign(const CPropTableConst& table);

    // Inserts an entry at the window's end and widens the window by one (a
    // window to the end of the table grows by itself). `value` points at a T
    // for a direct type and at a T* (the variable's address) for a pointer
    // type, as for ptable::insert. Gives the table index of the new entry, or
    // INVALID_PROPERTY (nothing changed) when the table handle is missing,
    // the definition is empty or memory runs out.
    std::uint32_t Add(CPropDef def, const void* value);

    // Writes v into window entry i (through the pointer of a pointer entry)
    // and marks it modified. False, nothing written, when i is outside the
    // window or the entry does not hold a T.
    template <class T> [[nodiscard]] bool Write(std::uint32_t i, const T& v)
    {
        const std::uint32_t at = GetBegin() + i;
        if (i >= GetSize() || !IsPropTypeOf<T>(mTable->GetType(at))) return false;
        T* target = static_cast<T*>(mTable->GetValuePtr(at));
        if (!target) return false;
        *target = v;
        return true;
    }

private:
    void SetFlags(std::uint16_t flags);

    CPropTable* mTable;               // the handle looked at
    std::uint32_t mBegin = 0;         // requested begin
    std::uint32_t mEnd = 0;           // requested end (kToEnd: the last entry)
    dtl::CRefPtr<TPropTableImp> mRef; // the implementation this range holds a reference on
};

} // namespace qor
