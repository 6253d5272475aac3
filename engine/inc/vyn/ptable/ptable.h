#pragma once
// Packed storage of a property table.
//
// One memory block holds, from its start:
//   1. the entry table: one 8-byte `property` per entry, in table order;
//   2. the data area: one value slot per entry, in the same order, back to back;
//   3. spare bytes up to the capacity.
// An entry's value slot lies at the entry's own address plus its offset, so
// for entry i: offset = 8 * (count - i) + the slot sizes of entries 0..i-1.
// A slot is as long as the entry's property type says (`CPropType::GetSlotSize`);
// a pointer-type slot holds the address of the outside variable. Slot sizes
// are multiples of kPropSlotAlign and the block is allocated with that
// alignment, so every value is aligned for 8-byte numbers and pointers.
//
// `ptable_raw` moves bytes only; `ptable` constructs and destroys the values
// through their property types. Both need the property registry for every
// slot size, so a table must be emptied before the registry ends.
//
// Failure: an operation that cannot get memory (or would pass 4 GiB) returns
// null/false and leaves the storage as it was. Positions and ranges beyond
// the entry count are refused (insert) or cut to the count (remove).

#include <cstdint>
#include <cstring>

#include "vyn/ptable/CPropDef.h"

namespace qor {

class CPropNameIndex;

class ptable_raw {
public:
    struct property {
        std::int32_t mOffset; // from this entry's first byte to its value slot
        std::uint16_t mDef;   // definition index in the property registry
        std::uint16_t mFlags; // 0 clean, nonzero modified
    };
    static_assert(sizeof(property) == 8, "an entry is 8 bytes");

    static constexpr std::uint32_t INVALID_PROPERTY = 0xFFFFFFFFu;
    static constexpr std::uint32_t kEntrySize = sizeof(property);

    ptable_raw() = default;
    // Frees the block; values are not destroyed here (see `ptable`).
    ~ptable_raw();
    ptable_raw(const ptable_raw&) = delete;
    ptable_raw& operator=(const ptable_raw&) = delete;

    // Makes room for n clean entries with the given definitions at index pos
    // (pos <= count) and returns the first new slot. The new slots are zero
    // bytes, ready for the values to be constructed in. n == 0, pos > count or
    // a failed allocation: null and nothing changes.
    void* insert(std::uint32_t pos, const CPropDef* defs, std::uint32_t n);
    // Removes the entries [first, end) and their slots without destroying the
    // values; `end` is cut to the count, nothing happens when first >= end.
    // The block keeps its size.
    void remove(std::uint32_t first, std::uint32_t end);
    // Grows the block to exactly `bytes` when the capacity is smaller. False
    // when the memory cannot be had (the storage is unchanged then).
    bool reserve(std::uint32_t bytes);
    // Shrinks the block to the bytes in use; with nothing in use frees it.
    void compact_memory();

    // Slot sizes of the entries [first, end) (cut to the count), and of n definitions.
    std::uint32_t get_total_size(std::uint32_t first, std::uint32_t end) const;
    static std::uint32_t get_total_size(const CPropDef* defs, std::uint32_t n);
    // Slot size of one definition: 0 without a registry or a type.
    static std::uint32_t slot_size(std::uint16_t def);

    // CRC32 (byte form) of the data area: equal for equal values in equal
    // order, whatever the entries' names. Spare slot bytes are always zero.
    std::uint32_t compute_data_crc32() const;
    // Text-form CRC32 over the block from its start to the end of the data area.
    std::uint32_t compute_full_crc32() const;

    std::uint32_t size() const { return mCount; }
    std::uint32_t data_size() const { return mDataSize; }
    std::uint32_t capacity() const { return mCapacity; }
    // Bytes in use: entry table plus data area.
    std::uint32_t used_bytes() const { return mCount * kEntrySize + mDataSize; }

    // Entry i (i < count).
    property* entry(std::uint32_t i) { return reinterpret_cast<property*>(mBlock) + i; }
    const property* entry(std::uint32_t i) const { return reinterpret_cast<const property*>(mBlock) + i; }
    // The slot of entry i: the value for a direct entry, the stored pointer for a pointer entry.
    unsigned char* slot(std::uint32_t i) const { return mBlock + std::uintptr_t(i) * kEntrySize + entry(i)->mOffset; }
    // The value of entry i: the slot, or for a pointer-type entry the variable
    // it points to (null when none was set). Null for i >= count. Inline, as
    // is type(): controls read and write their properties through both many
    // times a frame.
    void* value(std::uint32_t i) const
    {
        if (i >= mCount) return nullptr;
        unsigned char* p = slot(i);
        const CPropType* t = type(i);
        if (t && t->mKind == CPropType::ePointer) {
            void* variable;
            std::memcpy(&variable, p, sizeof variable);
            return variable;
        }
        return p;
    }
    // Property type of entry i (null when i >= count or without a registry).
    const CPropType* type(std::uint32_t i) const
    {
        if (i >= mCount || !CPropDef::mHolder) return nullptr;
        return CPropDef::mHolder->GetInfo(entry(i)->mDef).mType;
    }

    unsigned char* mBlock = nullptr; // null when nothing was ever stored
    std::uint32_t mCount = 0;        // entries
    std::uint32_t mDataSize = 0;     // bytes of the data area in use
    std::uint32_t mCapacity = 0;     // bytes allocated for the block
};

class ptable {
public:
    static constexpr std::uint32_t INVALID_PROPERTY = ptable_raw::INVALID_PROPERTY;

    ptable() = default;
    // Destroys every value and frees the block.
    ~ptable();
    ptable(const ptable&) = delete;
    ptable& operator=(const ptable&) = delete;

    // Inserts one entry at pos and copy-constructs its value from `value` (a
    // T for a direct type, a T* for a pointer type). Returns the slot, or null
    // (nothing changed) for an empty definition, a null value, pos > count or
    // a failed allocation.
    void* insert(std::uint32_t pos, CPropDef def, const void* value);
    // Inserts n entries at pos and default-constructs their values in entry
    // order. Null as above; n == 0 changes nothing but the version.
    void* insert(std::uint32_t pos, const CPropDef* defs, std::uint32_t n);
    // Appends one entry (insert at the count).
    void* push_back(CPropDef def, const void* value) { return insert(mRaw.mCount, def, value); }
    // Destroys the values of [first, end) in order, then removes the entries.
    void remove(std::uint32_t first, std::uint32_t end);
    // Destroys every value and removes every entry.
    void clear() { remove(0, mRaw.mCount); }
    // Makes this an entry-by-entry copy of `other`: same definitions, values
    // copy-constructed (a pointer entry copies the pointer, a nested table is
    // shared), every entry clean. Assigning a table to itself changes nothing.
    // False when memory runs out; this storage is then empty.
    bool assign(const ptable& other);

    std::uint32_t size() const { return mRaw.mCount; }
    std::uint32_t version() const { return mVersion; }

    // First entry at or after `start` whose definition has this interned name
    // and a type of the same value-type family as `type` (not null);
    // INVALID_PROPERTY when none does. Large tables answer through an index
    // built by the first search. Inline for tables of 1 to kIndexedEntries - 1
    // entries: most tables are small, and their scan is a few compares, not
    // worth a call (an empty table takes the call, which answers at once).
    std::uint32_t find_name(const TPropName& name, const CPropType* type, std::uint32_t start) const
    {
        const CPropHolder* holder = CPropDef::mHolder;
        if (mRaw.mCount - 1u < kIndexedEntries - 1u && holder) return scan_name(*holder, name, type, start);
        return find_name_large(name, type, start);
    }
    // Tables of this many entries or more are searched by name through an index.
    static constexpr std::uint32_t kIndexedEntries = 8;
    // True when the current by-name index tells that entry i is the first
    // entry of its name and value-type family, so find_name of them from 0
    // answers i. False when no current index can tell (the caller searches).
    bool leads_name(std::uint32_t i) const;
    // Builds the by-name index now (a table searched through another that
    // shares its entries, without one of its own). False when memory runs out.
    bool make_index() const;

    ptable_raw mRaw;
    // Changes with every insert, remove and assign, whether or not anything
    // changed: holders of cached indices or addresses rebind when it differs.
    std::uint32_t mVersion = 0;

private:
    void drop_index() const;
    // find_name for a large table without a current index: brings the index
    // up to date (building it when there is none) and searches it, or scans
    // when memory runs out.
    std::uint32_t find_name_full(const TPropName& name, const CPropType* type, std::uint32_t start) const;
    // find_name for an empty table, one of kIndexedEntries or more, or without a registry.
    std::uint32_t find_name_large(const TPropName& name, const CPropType* type, std::uint32_t start) const;
    // The linear search, for a registry that is running (nothing at or after
    // count). A definition beyond the registry reads as the empty one, which
    // has no type and so matches nothing: such an entry is passed over
    // without a look at the registry. A record of the very type asked for
    // matches without reading the type's family, the usual case.
    std::uint32_t scan_name(const CPropHolder& holder, const TPropName& name, const CPropType* type,
                            std::uint32_t start) const
    {
        const CPropHolder::TPropInfo* records = &holder.GetInfo(0);
        const std::uint32_t recordCount = holder.GetCount();
        const void* item = name.GetItem();
        for (std::uint32_t i = start; i < mRaw.mCount; ++i) {
            const std::uint32_t def = mRaw.entry(i)->mDef;
            if (def >= recordCount) [[unlikely]]
                continue;
            const CPropHolder::TPropInfo& info = records[def];
            // Names first: they tell entries apart far more often than types do.
            if (info.mName.GetItem() != item) continue;
            if (info.mType == type || (info.mType && info.mType->mBuilder == type->mBuilder)) return i;
        }
        return INVALID_PROPERTY;
    }

    // The by-name index (PropNameIndex.h), null until a search wants it;
    // appends keep it, every other edit drops it.
    mutable CPropNameIndex* mIndex = nullptr;

    // The entries whose values are not plain (they are constructed and
    // destroyed through their types), one bit each, for a table of at most
    // kMaskEntries entries every one of which has a type. It describes the
    // layout of version mMaskVersion only: every insert, remove and assign
    // changes the version. assign hands it on with the layout it copies,
    // and emptying a table whose mask is current visits those entries alone.
    static constexpr std::uint32_t kMaskEntries = 128;
    // The current mask, computed (and kept) when not known; false for a
    // table too large, without a registry, or with an entry without a type.
    bool non_plain_mask(std::uint64_t (&bits)[2]) const;
    mutable std::uint64_t mNonPlain[2] = {0, 0};
    mutable std::uint32_t mMaskVersion = 0;
    mutable bool mMaskKnown = false;
};

} // namespace qor
