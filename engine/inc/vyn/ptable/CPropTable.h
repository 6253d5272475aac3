#pragma once
// Property tables: the engine's bag of named, typed values.
//
// A table is a reference-counted implementation (`TPropTableImp`) reached
// through handles. `CPropTableConst` reads; `CPropTable` also changes the
// table and creates the implementation on demand. A null handle is the empty
// handle and reads as a table without entries. Copying a handle shares the
// table; `Clone` copies it. A nested table stored as a value is such a handle.
//
// Entries keep insertion order. Each entry names its property by definition
// index (see CPropDef.h) and carries a modified flag: new entries are clean,
// write access (`GetValuePtr` on a changeable table, `AddUnique` with
// overwrite) marks them.
//
// Tables need the property registry for every slot size and name
// comparison: empty and release them before the runtime ends. Main thread
// only; reference counts are not atomic.

#include <cstdint>

#include "dtl/refcount.h"
#include "vyn/ptable/ptable.h"

namespace qor {

class TPropTableImp : public dtl::CRefCount {
public:
    TPropTableImp() = default;
    // Destroys every value through its property type and frees the block.
    ~TPropTableImp() override = default;

    ptable mTable;
    // Not changed by the table itself: writers that want observers to notice
    // a value change increment it after writing.
    std::uint32_t mValueCounter = 0;
};

class CPropTable;

class CPropTableConst {
public:
    static constexpr std::uint32_t INVALID_PROPERTY = ptable_raw::INVALID_PROPERTY;

    CPropTableConst() = default;
    // Shares `imp` (may be null), adding one reference.
    explicit CPropTableConst(TPropTableImp* imp);
    CPropTableConst(const CPropTableConst& other);
    CPropTableConst& operator=(const CPropTableConst& other);
    ~CPropTableConst();

    // Allocates a new empty implementation holding one reference and stores
    // it in imp (what imp held is not released). False, imp untouched, when
    // the memory cannot be had.
    [[nodiscard]] static bool Create(TPropTableImp*& imp);

    bool IsEmpty() const { return !mImp; }
    TPropTableImp* GetImp() const { return mImp.get(); }
    // The typed storage, null for the empty handle.
    const ptable* GetPTable() const { return mImp ? &mImp->mTable : nullptr; }

    // Entry count, 0 for the empty handle.
    std::uint32_t GetSize() const { return mImp ? mImp->mTable.mRaw.mCount : 0u; }
    // Entry i's definition (empty for i out of range).
    CPropDef GetDef(std::uint32_t i) const
    {
        return i < GetSize() ? CPropDef(mImp->mTable.mRaw.entry(i)->mDef) : CPropDef();
    }
    const TPropName& GetName(std::uint32_t i) const { return GetDef(i).GetName(); }
    const CPropType* GetType(std::uint32_t i) const { return GetSize() > i ? mImp->mTable.mRaw.type(i) : nullptr; }
    std::uint16_t GetFlags(std::uint32_t i) const
    {
        return i < GetSize() ? mImp->mTable.mRaw.entry(i)->mFlags : std::uint16_t(0);
    }
    // Address of entry i's value: inside the table for a direct entry, the
    // outside variable for a pointer entry. Null for i out of range or a
    // pointer entry without a variable.
    const void* GetValuePtr(std::uint32_t i) const { return i < GetSize() ? mImp->mTable.mRaw.value(i) : nullptr; }
    // Entry i's value when it holds a T (either variant), else null.
    template <class T> const T* GetValueAs(std::uint32_t i) const
    {
        return IsPropTypeOf<T>(GetType(i)) ? static_cast<const T*>(GetValuePtr(i)) : nullptr;
    }

    // First entry whose definition has this interned name and a type of the
    // same value type as `type` (direct and pointer variants both match).
    // Inline: the table's most frequent question, asked on hot paths.
    std::uint32_t Find(const TPropName& name, const CPropType* type) const { return FindFrom(name, type, 0); }
    // First entry with exactly this definition index.
    std::uint32_t Find(CPropDef def) const;
    // True when entry i has this interned name and a type of the same value
    // type as `type`: the match of the name searches.
    bool IsMatch(std::uint32_t i, const TPropName& name, const CPropType* type) const;
    // The next match after `index` (the search starts at index + 1).
    std::uint32_t FindNext(CPropDef def, std::uint32_t index) const;
    std::uint32_t FindNext(const TPropName& name, const CPropType* type, std::uint32_t index) const;

    // A handle on a new table holding a copy of every entry (all clean); the
    // empty handle clones to the empty handle, and so does a failed copy.
    CPropTable Clone() const;

    // The value of the entry that Find(name, type of T) returns, else `def`.
    template <class T> T GetValue(const TPropName& name, const T& def) const
    {
        const std::uint32_t i = Find(name, PropTypeOf<T>());
        const void* p = i != INVALID_PROPERTY ? GetValuePtr(i) : nullptr;
        return p ? *static_cast<const T*>(p) : def;
    }

protected:
    std::uint32_t FindFrom(const TPropName& name, const CPropType* type, std::uint32_t start) const
    {
        return type && mImp ? mImp->mTable.find_name(name, type, start) : INVALID_PROPERTY;
    }
    std::uint32_t FindFrom(CPropDef def, std::uint32_t start) const;

    dtl::CRefPtr<TPropTableImp> mImp;
};

class CPropTable : public CPropTableConst {
public:
    CPropTable() = default;
    explicit CPropTable(TPropTableImp* imp) : CPropTableConst(imp) {}
    CPropTable(const CPropTable& other) = default;
    CPropTable& operator=(const CPropTable& other) = default;
    // Shares the other's table.
    CPropTable& operator=(const CPropTableConst& other)
    {
        CPropTableConst::operator=(other);
        return *this;
    }

    using CPropTableConst::GetValuePtr;
    // Entry i's value address, after marking the entry modified.
    void* GetValuePtr(std::uint32_t i);
    template <class T> T* GetValueAs(std::uint32_t i)
    {
        return IsPropTypeOf<T>(GetType(i)) ? static_cast<T*>(GetValuePtr(i)) : nullptr;
    }
    using CPropTableConst::GetValueAs;

    // Creates the implementation when missing; false when it cannot.
    [[nodiscard]] bool MakeImp();
    ptable* GetPTable() { return mImp ? &mImp->mTable : nullptr; }
    using CPropTableConst::GetPTable;

    // Replaces every entry by a copy of the other's entries (all clean).
    // Nothing at all when the other is the empty handle; nothing when it is
    // this very table. False when memory runs out.
    [[nodiscard]] bool Assign(const CPropTableConst& other);
    // Appends copies of all the other's entries, duplicates included.
    [[nodiscard]] bool Append(const CPropTableConst& other);
    // Appends copies of those entries of the other whose definition this table
    // does not hold yet (this table's values win; of equal definitions in the
    // other only the first is taken). Into a table without entries it copies
    // the other whole, duplicates included.
    bool Union(const CPropTableConst& other);

    void ClearAllModified();
    bool IsAnyModified() const;

    // Appends an entry of definition `def` with a copy of *value (a T for a
    // direct type, a T* for a pointer type). Returns its index, or
    // INVALID_PROPERTY (nothing added) for an empty definition or when memory
    // runs out.
    std::uint32_t AddDef(CPropDef def, const void* value);
    // Appends n entries with default values in one insertion (cheaper than n
    // appends, each of which moves the values before it); the index of the
    // first, or INVALID_PROPERTY (nothing added) for n == 0, an empty
    // definition or no memory.
    std::uint32_t AddDefaults(const CPropDef* defs, std::uint32_t n);
    // Appends (name, property type of T) with a copy of value, without looking
    // for an existing entry.
    template <class T> std::uint32_t Add(const TPropName& name, const T& value)
    {
        return AddDef(CPropDef(name, PropTypeOf<T>()), &value);
    }
    // Appends (name, pointer type of T) pointing at `variable`, which the
    // caller keeps alive as long as the entry.
    template <class T> std::uint32_t AddPointer(const TPropName& name, T* variable)
    {
        return AddDef(CPropDef(name, PropPointerTypeOf<T>()), &variable);
    }
    // The entry of that name and value type when there is one (its value
    // replaced and the entry marked modified when `overwrite`; a pointer entry
    // writes its variable), else a new entry as Add makes it.
    template <class T> std::uint32_t AddUnique(const TPropName& name, const T& value, bool overwrite)
    {
        const std::uint32_t i = Find(name, PropTypeOf<T>());
        if (i == INVALID_PROPERTY) return Add(name, value);
        if (overwrite) {
            if (T* target = static_cast<T*>(GetValuePtr(i))) *target = value;
        }
        return i;
    }

    // Destroys and removes the entries [first, end) (cut to the count).
    void Remove(std::uint32_t first, std::uint32_t end);
};

} // namespace qor

// The core value types' property types are built once, in the core library.
#include "vyn/ptable/PropTypes.h"
