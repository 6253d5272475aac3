#pragma once
// Entries of a property table that a view refreshes on every update.
//
// A debug view exports its values into a table once and then, many times a
// frame, writes what it shows into those entries. Checking each entry's
// type before every write asks the property registry each time; a
// TPropSlots resolves its entries once per layout of the table instead: the
// places found hold while the table keeps its version (every insert, remove
// and assign changes it), wherever its storage block moves. Any other
// table, or the same one changed, is resolved again on the next Bind.
//
// Slot s names an entry index and the value type T that the view writes
// there. Resolving gives a slot a place only when the index is inside the
// table and that entry holds a direct T (its own type, not a pointer to an
// outside variable); every other slot has none, and nothing is written
// through it.
//
// The binding holds a handle on the table it resolved against, so another
// table made later at the same address is never taken for it. Reset, Set
// and Unbind let go of it. Writing through a place does not mark the entry
// modified. Main thread only.

#include <cstdint>

#include "vyn/ptable/CPropTable.h"

namespace qor {

template <unsigned N> class TPropSlots {
    // Per slot, side by side for the updates: its entry, and where its
    // value lies from the block's start (0: no place; a value lies after
    // the entry table, so a place is never 0).
    struct TSlot {
        std::uint32_t mIndex;
        std::uint32_t mPlace;
    };

public:
    static constexpr std::uint32_t kNone = ptable_raw::INVALID_PROPERTY;

    // The places of one Bind, valid until the table is changed: every
    // accessor answers null or false for a slot without a place, or for a
    // view of a Bind that failed.
    class TView {
    public:
        // The value of slot s; T is the type the slot was set with.
        template <class T> T* Value(unsigned s) const
        {
            return s < N && mSlot && mSlot[s].mPlace ? reinterpret_cast<T*>(mBlock + mSlot[s].mPlace) : nullptr;
        }
        // Whether the user changed slot s's entry.
        bool IsModified(unsigned s) const { return Value<unsigned char>(s) && Entry(s).mFlags != 0; }
        void ClearModified(unsigned s) const
        {
            if (Value<unsigned char>(s)) Entry(s).mFlags = 0;
        }
        explicit operator bool() const { return mSlot != nullptr; }

    private:
        friend class TPropSlots;
        TView() = default;
        TView(unsigned char* block, const TSlot* slot) : mBlock(block), mSlot(slot) {}
        ptable_raw::property& Entry(unsigned s) const
        {
            return reinterpret_cast<ptable_raw::property*>(mBlock)[mSlot[s].mIndex];
        }

        unsigned char* mBlock = nullptr;
        const TSlot* mSlot = nullptr;
    };

    TPropSlots() { Reset(); }

    // Every slot without an entry, the table let go.
    void Reset()
    {
        Unbind();
        for (unsigned s = 0; s < N; ++s) {
            mSlot[s].mIndex = kNone;
            mType[s] = nullptr;
        }
    }

    // Slot s is the entry `index` (kNone: no entry), holding a direct T.
    // Slots past N are ignored.
    template <class T> void Set(unsigned s, std::uint32_t index)
    {
        if (s >= N) return;
        Unbind();
        mSlot[s].mIndex = index;
        mType[s] = PropTypeOf<T>();
    }
    std::uint32_t GetIndex(unsigned s) const { return s < N ? mSlot[s].mIndex : kNone; }

    // The places in `table`: those found before when it is the bound table
    // at the version they were found in, else resolved anew. A failed view
    // when the table has no storage.
    TView Bind(CPropTable& table)
    {
        TPropTableImp* imp = table.GetImp();
        if (!imp) {
            Unbind();
            return TView();
        }
        if (imp != mTable.GetImp() || imp->mTable.mVersion != mVersion) Resolve(imp);
        return TView(imp->mTable.mRaw.mBlock, mSlot);
    }

    // Lets go of the table; the slots keep their entries and are resolved
    // again on the next Bind.
    void Unbind()
    {
        mTable = CPropTableConst();
        mVersion = 0;
        for (TSlot& slot : mSlot) slot.mPlace = 0;
    }

private:
    void Resolve(TPropTableImp* imp)
    {
        const ptable_raw& raw = imp->mTable.mRaw;
        for (unsigned s = 0; s < N; ++s) {
            const std::uint32_t i = mSlot[s].mIndex;
            const bool typed = mType[s] && i < raw.mCount && raw.type(i) == mType[s];
            mSlot[s].mPlace = typed ? static_cast<std::uint32_t>(raw.slot(i) - raw.mBlock) : 0u;
        }
        mTable = CPropTableConst(imp);
        mVersion = imp->mTable.mVersion;
    }

    CPropTableConst mTable;
    std::uint32_t mVersion = 0;
    TSlot mSlot[N];
    // Read only when resolving.
    const CPropType* mType[N];
};

} // namespace qor
