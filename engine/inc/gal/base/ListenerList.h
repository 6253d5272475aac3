#pragma once
// Listeners of one resource, told in the order they were added.
//
// Removal leaves a hole instead of shifting the tail: every material of a
// shader drops its listener as its visual goes, mostly from the front, and
// shifting the rest each time made a scene's teardown quadratic in its
// object count. Holes are squeezed out in one stable pass once they
// outnumber the live entries, so each removal costs O(1) element moves on
// average; never during a walk, where a listener may add or remove
// listeners while it runs.
//
// Finding the entries to remove must not scan the list either: an index,
// open-addressed by the listener's object, keeps for every distinct
// listener the first and last of its live entries, and each entry links to
// the next equal one. A removal visits only the copies it removes. The
// index is rebuilt whole after a squeeze moved the entries, which is
// linear and as rare as the squeeze.
//
// TListener is a delegate: empty(), ==, and the bound object mObject.

#include <cstdint>

#include "dtl/vector.h"

namespace qor::gal {

template <class TListener> class GListenerList {
public:
    // Appends a listener (the same one twice is told twice); false when
    // memory ran out (nothing changed) or the listener is empty.
    [[nodiscard]] bool Add(const TListener& listener)
    {
        if (listener.empty()) return false;
        if ((mUsed + 1) * 2 > mSlots.size() && !__Rebuild(mUsed + 1)) return false;
        const std::uint32_t index = mItems.size();
        if (!mItems.push_back(listener)) return false;
        if (!mNextSame.push_back(kNone)) {
            mItems.pop_back();
            return false;
        }
        __Link(index);
        return true;
    }

    // Removes every listener equal to `listener`; false when none was there.
    [[nodiscard]] bool Remove(const TListener& listener)
    {
        if (listener.empty()) return false; // an empty entry is a hole, never a listener
        const std::uint32_t slot = __Find(listener);
        if (slot == kNone) return false;
        for (std::uint32_t i = mSlots[slot].mFirst; i != kNone; i = mNextSame[i]) {
            ++mVisits;
            mItems[i] = TListener();
            ++mHoles;
        }
        __Erase(slot);
        Squeeze();
        return true;
    }

    // Calls `tell(listener)` for every listener in order. One added during
    // the walk is told in the same walk; one removed before its turn is not.
    template <class F> void ForEach(F&& tell)
    {
        ++mWalking;
        for (std::uint32_t i = 0; i < mItems.size(); ++i) {
            if (mItems[i].empty()) continue;
            const TListener listener = mItems[i]; // the entry may be overwritten by the call
            tell(listener);
        }
        --mWalking;
        Squeeze();
    }

    std::uint32_t Count() const { return mItems.size() - mHoles; }
    // Entries shifted to close holes since the list was made.
    std::uint64_t GetMoves() const { return mMoves; }
    // Entries and index slots looked at by removals since the list was made.
    std::uint64_t GetVisits() const { return mVisits; }

private:
    static constexpr std::uint32_t kNone = 0xffffffffu;

    // One distinct listener: its first and last live entries (kNone: a free slot).
    struct TSlot {
        std::uint32_t mFirst = kNone;
        std::uint32_t mLast = kNone;
    };

    std::uint32_t __Home(const TListener& listener) const
    {
        // Fibonacci hashing of the object's address: the low bits of
        // addresses repeat with their alignment, the high bits of the
        // product do not.
        const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(listener.mObject));
        return static_cast<std::uint32_t>((a * 0x9E3779B97F4A7C15ull) >> 32) & (mSlots.size() - 1);
    }

    // The slot of `listener`, or kNone.
    std::uint32_t __Find(const TListener& listener)
    {
        if (mUsed == 0) return kNone;
        const std::uint32_t mask = mSlots.size() - 1;
        for (std::uint32_t s = __Home(listener);; s = (s + 1) & mask) {
            ++mVisits;
            const TSlot& slot = mSlots[s];
            if (slot.mFirst == kNone) return kNone;
            if (mItems[slot.mFirst] == listener) return s;
        }
    }

    // Files entry `index` (the newest of its listener) under its listener.
    // The table has room: it is never more than half full.
    void __Link(std::uint32_t index)
    {
        const TListener& listener = mItems[index];
        const std::uint32_t mask = mSlots.size() - 1;
        for (std::uint32_t s = __Home(listener);; s = (s + 1) & mask) {
            TSlot& slot = mSlots[s];
            if (slot.mFirst == kNone) {
                slot.mFirst = slot.mLast = index;
                ++mUsed;
                return;
            }
            if (mItems[slot.mFirst] == listener) {
                mNextSame[slot.mLast] = index;
                slot.mLast = index;
                return;
            }
        }
    }

    // Frees a slot, moving later slots of the probe run back so that every
    // key stays reachable from its home without markers.
    void __Erase(std::uint32_t hole)
    {
        const std::uint32_t mask = mSlots.size() - 1;
        for (std::uint32_t s = (hole + 1) & mask;; s = (s + 1) & mask) {
            if (mSlots[s].mFirst == kNone) break;
            const std::uint32_t home = __Home(mItems[mSlots[s].mFirst]);
            // The entry at s may fill the hole when its home is not within (hole, s].
            if (((s - home) & mask) >= ((s - hole) & mask)) {
                mSlots[hole] = mSlots[s];
                hole = s;
            }
        }
        mSlots[hole] = TSlot();
        --mUsed;
    }

    // Sizes the index for `distinct` listeners and files every live entry
    // again. False (nothing changed) without memory.
    [[nodiscard]] bool __Rebuild(std::uint32_t distinct)
    {
        std::uint32_t size = 8;
        while (size < distinct * 2) size *= 2;
        dtl::svector<TSlot> slots;
        if (!slots.resize(size, TSlot())) return false;
        mSlots = static_cast<dtl::svector<TSlot>&&>(slots);
        mUsed = 0;
        for (std::uint32_t i = 0; i < mItems.size(); ++i) {
            mNextSame[i] = kNone;
            if (!mItems[i].empty()) __Link(i);
        }
        return true;
    }

    void Squeeze()
    {
        if (mWalking || mHoles * 2 <= mItems.size()) return;
        std::uint32_t w = 0;
        for (std::uint32_t r = 0; r < mItems.size(); ++r) {
            if (mItems[r].empty()) continue;
            if (w != r) {
                mItems[w] = mItems[r];
                ++mMoves;
            }
            ++w;
        }
        mItems.erase(mItems.begin() + w, mItems.end()); // the tail only: nothing shifts
        mNextSame.erase(mNextSame.begin() + w, mNextSame.end());
        mHoles = 0;
        // The entries moved: file them again in a table of the same size,
        // which cannot fail (it only shrinks when it is rebuilt to grow).
        for (TSlot& slot : mSlots) slot = TSlot();
        mUsed = 0;
        for (std::uint32_t i = 0; i < mItems.size(); ++i) {
            mNextSame[i] = kNone;
            __Link(i);
        }
    }

    dtl::svector<TListener> mItems;
    dtl::svector<std::uint32_t> mNextSame; // per entry: the next entry of its listener, or kNone
    dtl::svector<TSlot> mSlots;            // a power of two in size, at most half used
    std::uint32_t mUsed = 0;               // slots in use: distinct live listeners
    std::uint32_t mHoles = 0;
    std::uint32_t mWalking = 0;
    std::uint64_t mMoves = 0;
    std::uint64_t mVisits = 0;
};

} // namespace qor::gal
