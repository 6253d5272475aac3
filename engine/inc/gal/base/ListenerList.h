#pragma once
// Listeners of one resource, told in the order they were added.
//
// Removal leaves a hole instead of shifting the tail: every material of a
// shader drops its listener as its visual goes, mostly from the front, and
// shifting the rest each time made a scene's teardown quadratic in its
// object count.
//
// While the live listeners are known to be distinct, one found at either
// end of the list is the only copy there is: the list is in its plain
// state, a vector with a moving head, and such a removal looks at one or
// two entries. A listener appended to a list known distinct whose object
// lies outside the span of the objects already there is distinct too, so
// the list stays known distinct without a check: a scene makes its
// materials one after another, and their addresses mostly climb. Other
// listeners appended since the list was last known distinct are checked by
// the first removal after them, in one linear pass over the list, paid for
// by those appends when they are at least half of it. A list
// whose listeners repeat, that had few appended since its last check, or
// whose removals come from the middle keeps an index from then on: open
// addressed by the listener's object, it holds for every distinct listener
// the first and last of its live entries, and each entry links to the next
// equal one, so a removal visits only the copies it removes. Holes are
// squeezed out in one stable pass once they outnumber the live entries
// (the plain list's head holes when it would otherwise grow), never during
// a walk, where a listener may add or remove listeners while it runs; the
// index is rebuilt after a squeeze, and the list is plain again when its
// listeners are found distinct. A list emptied outside a walk starts over.
//
// TListener is a delegate: empty(), ==, and its members mObject, mMethod
// and mThunk.

#include <cstdint>
#include <cstring>

#include "dtl/vector.h"
#include "vyn/mem/memory.h"

namespace qor::gal {

template <class TListener> class GListenerList {
public:
    // Appends a listener (the same one twice is told twice); false when
    // memory ran out (nothing changed) or the listener is empty.
    [[nodiscard]] bool Add(const TListener& listener)
    {
        // The usual case: room, a list known distinct, and an object above
        // all of theirs (so not empty either), which keeps it known distinct.
        const std::uintptr_t a = __Address(listener);
        if (mItems.size() < mItems.capacity() && mUnchecked == 0 && a > mHigh) {
            __Put(mItems.extend(1), listener);
            mHigh = a;
            if (a < mLow) [[unlikely]]
                mLow = a; // the span starts with this listener when it was empty
            return true;
        }
        return __AddSlow(listener.mObject, listener.mMethod, listener.mThunk);
    }

    // Removes every listener equal to `listener`; false when none was there.
    [[nodiscard]] bool Remove(const TListener& listener)
    {
        // The usual case: a plain list known distinct, and the first listener.
        if (mUnchecked == 0 && mHead < mItems.size() && __SameBits(mItems[mHead], listener) && !listener.empty()) {
            ++mHead; // the entry looked at counts through the head
            if (mHead == mItems.size() && !mWalking) __Reset();
            return true;
        }
        return __RemoveSlow(listener.mObject, listener.mMethod, listener.mThunk);
    }

    // Calls `tell(listener)` for every listener in order. One added during
    // the walk is told in the same walk; one removed before its turn is not.
    template <class F> void ForEach(F&& tell)
    {
        ++mWalking;
        for (std::uint32_t i = mHead; i < mItems.size(); ++i) {
            if (i < mHead) i = mHead; // the call removed the ones at the head
            if (i == mItems.size()) break;
            if (mItems[i].empty()) continue;
            const TListener listener = mItems[i]; // the entry may be overwritten by the call
            tell(listener);
        }
        --mWalking;
        if (mUnchecked == kNone)
            Squeeze();
        else
            __TrimOrReset();
    }

    std::uint32_t Count() const { return mItems.size() - mHead - mHoles; }
    // Entries shifted to close holes since the list was made.
    std::uint64_t GetMoves() const { return mMoves; }
    // Entries and index slots looked at by removals since the list was made,
    // the entries checked or indexed for them included.
    std::uint64_t GetVisits() const { return mVisits + mHead; }

private:
    static constexpr std::uint32_t kNone = 0xffffffffu;

    // One distinct listener: its first and last live entries (kNone: a free slot).
    struct TSlot {
        std::uint32_t mFirst = kNone;
        std::uint32_t mLast = kNone;
    };

    // The members of a listener, which the fast paths hand to the slow ones
    // in registers: a listener passed by reference would have to be built in
    // memory on every call, the fast ones included.
    using TObject = decltype(TListener::mObject);
    using TMethod = decltype(TListener::mMethod);
    using TThunk = decltype(TListener::mThunk);

    static TListener __Make(TObject object, TMethod method, TThunk thunk)
    {
        TListener listener;
        listener.mObject = object;
        listener.mMethod = method;
        listener.mThunk = thunk;
        return listener;
    }

    [[gnu::noinline]] bool __AddSlow(TObject object, TMethod method, TThunk thunk)
    {
        const TListener listener = __Make(object, method, thunk);
        if (listener.empty()) return false;
        if (mUnchecked != kNone) {
            if (mItems.size() == mItems.capacity()) {
                // The holes before the live entries outnumber them: close
                // them up rather than grow.
                if (!mWalking && mHead * 2 > mItems.size()) __DropFront();
                // Doubling: a scene adds its listeners in one run.
                if (mItems.size() == mItems.capacity() && !mItems.reserve(mItems.size() < 4 ? 8 : mItems.size() * 2))
                    return false;
            }
            __Append(listener);
            return true;
        }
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

    [[gnu::noinline]] bool __RemoveSlow(TObject object, TMethod method, TThunk thunk)
    {
        const TListener listener = __Make(object, method, thunk);
        if (listener.empty()) return false; // an empty entry is a hole, never a listener
        if (mUnchecked != kNone) {
            while (mHead < mItems.size() && mItems[mHead].empty()) { // holes left by a walk
                __MoveHead(mHead + 1);
                --mHoles;
            }
            if (Count() == 0) return false;
            bool indexed = false;
            if (mUnchecked != 0) {
                // Listeners were added since the list was last known distinct.
                // Checking them all is paid for by those appends when they are
                // at least half of the list; with fewer, or with repeats, the
                // index is kept from now on.
                if (mUnchecked * 2 >= Count() && __Distinct()) {
                    mUnchecked = 0;
                    __Span();
                } else {
                    if (!__Index()) return __RemoveByScan(listener);
                    indexed = true;
                    mUnchecked = kNone;
                }
            }
            if (mUnchecked != kNone) {
                if (mItems[mHead] == listener) {
                    ++mHead; // the entry looked at counts through the head
                    __TrimOrReset();
                    return true;
                }
                mVisits += 2; // the head and the last entry
                if (mItems.back() == listener) {
                    __Hole(mItems.size() - 1);
                    __TrimOrReset();
                    return true;
                }
                // Neither end: the index finds it (or tells it is absent).
                if (!indexed && !__Index()) return __RemoveByScan(listener);
                mUnchecked = kNone;
            }
        }
        const std::uint32_t slot = __Find(listener);
        if (slot == kNone) return false;
        for (std::uint32_t i = mSlots[slot].mFirst; i != kNone; i = mNextSame[i]) {
            ++mVisits;
            __Hole(i);
        }
        __Erase(slot);
        Squeeze();
        return true;
    }

    // Plain state, with room: appends the listener, and keeps the list known
    // distinct when it was and the listener's object lies outside the span.
    void __Append(const TListener& listener)
    {
        __Put(mItems.extend(1), listener);
        if (mUnchecked != 0) {
            ++mUnchecked;
            return;
        }
        // Addresses mostly climb: one beyond the top widens the span
        // upwards (and starts it when it is empty, its low end above its
        // high end), with one test on that path.
        const std::uintptr_t a = __Address(listener);
        if (a > mHigh) {
            mHigh = a;
            if (a < mLow) mLow = a;
        } else if (a < mLow) {
            mLow = a;
        } else {
            mUnchecked = 1; // within the span: maybe a repeat
        }
    }

    // True when both hold the same object and the same bits of member
    // function: then they are equal. Listeners that are equal mostly hold
    // the same bits too (the slow way compares them as listeners), and the
    // bits compare word by word, without the rules for a null member function.
    static bool __SameBits(const TListener& a, const TListener& b)
    {
        static_assert(sizeof(a.mMethod) % sizeof(std::uintptr_t) == 0);
        std::uintptr_t ma[sizeof(a.mMethod) / sizeof(std::uintptr_t)];
        std::uintptr_t mb[sizeof(b.mMethod) / sizeof(std::uintptr_t)];
        std::memcpy(ma, &a.mMethod, sizeof(ma));
        std::memcpy(mb, &b.mMethod, sizeof(mb));
        if (a.mObject != b.mObject) return false;
        for (std::size_t i = 0; i < sizeof(ma) / sizeof(ma[0]); ++i)
            if (ma[i] != mb[i]) return false;
        return true;
    }

    static std::uintptr_t __Address(const TListener& listener)
    {
        return reinterpret_cast<std::uintptr_t>(listener.mObject);
    }

    // The span of the live listeners' objects, for a list just found distinct.
    void __Span()
    {
        mLow = ~std::uintptr_t(0);
        mHigh = 0;
        for (std::uint32_t i = mHead; i < mItems.size(); ++i) {
            if (mItems[i].empty()) continue;
            const std::uintptr_t a = __Address(mItems[i]);
            mLow = a < mLow ? a : mLow;
            mHigh = a > mHigh ? a : mHigh;
        }
    }

    // Copies a listener member by member: the caller has just built it in
    // memory word by word, and a copy in wider pieces would wait for those
    // stores to land instead of taking their values.
    static void __Put(TListener* slot, const TListener& listener)
    {
        slot->mObject = listener.mObject;
        slot->mMethod = listener.mMethod;
        slot->mThunk = listener.mThunk;
    }

    // A hole at or after the head.
    void __Hole(std::uint32_t i)
    {
        mItems[i] = TListener();
        ++mHoles;
    }

    // Plain state, outside a walk: trailing holes go, and an emptied list
    // starts over.
    void __TrimOrReset()
    {
        if (mWalking) return;
        if (Count() == 0) {
            __Reset();
            return;
        }
        while (mItems.back().empty()) {
            mItems.erase(mItems.end() - 1, mItems.end());
            --mHoles;
            if (mUnchecked != 0) --mUnchecked; // the unchecked entries are the last ones
        }
    }

    // Moves the head without counting a visit.
    void __MoveHead(std::uint32_t head)
    {
        mVisits = mVisits + mHead - head; // modulo 2^64: the sum with mHead is what counts
        mHead = head;
    }

    void __Reset()
    {
        mItems.erase(mItems.begin(), mItems.end()); // the storage stays for the next listeners
        mNextSame.erase(mNextSame.begin(), mNextSame.end());
        mVisits += mHead;
        mHead = mHoles = mUnchecked = 0;
        mLow = ~std::uintptr_t(0);
        mHigh = 0;
    }

    // Plain state: moves the entries after the head to the front.
    void __DropFront()
    {
        const std::uint32_t live = mItems.size() - mHead;
        if (live != 0)
            std::memmove(static_cast<void*>(mItems.data()), static_cast<const void*>(mItems.data() + mHead),
                         std::size_t(live) * sizeof(TListener));
        mItems.erase(mItems.begin() + live, mItems.end());
        mMoves += live;
        if (mUnchecked > live) mUnchecked = live; // the head may have passed holes unchecked
        __MoveHead(0);
    }

    // Without memory for the index: every copy found by a walk of the list.
    bool __RemoveByScan(const TListener& listener)
    {
        bool removed = false;
        for (std::uint32_t i = mHead; i < mItems.size(); ++i) {
            ++mVisits;
            if (mItems[i] == listener) {
                __Hole(i);
                removed = true;
            }
        }
        __TrimOrReset();
        return removed;
    }

    static std::uint32_t __Home(const TListener& listener, std::uint32_t mask)
    {
        // Fibonacci hashing of the object's address: the low bits of
        // addresses repeat with their alignment, the high bits of the
        // product do not.
        const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(listener.mObject));
        return static_cast<std::uint32_t>((a * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    std::uint32_t __Home(const TListener& listener) const { return __Home(listener, mSlots.size() - 1); }

    // True when the live listeners are pairwise distinct; false when two are
    // equal, or without memory for the check. Linear: a table of entry
    // numbers by object, at most half full, made for the check alone (and
    // filled once, by the check).
    bool __Distinct()
    {
        const std::uint32_t live = Count();
        std::uint32_t size = 16;
        while (size < live * 2) size *= 2;
        auto* t = static_cast<std::uint32_t*>(vyn::mem::AllocUnfilled(size * 4u, vyn::mem::kDefaultCategory));
        if (!t) return false;
        std::memset(t, 0xff, std::size_t(size) * 4u);
        mVisits += live;
        const TListener* items = mItems.data();
        const std::uint32_t mask = size - 1, end = mItems.size();
        bool distinct = true;
        for (std::uint32_t i = mHead; i < end && distinct; ++i) {
            const TListener& listener = items[i];
            if (listener.empty()) continue;
            for (std::uint32_t s = __Home(listener, mask);; s = (s + 1) & mask) {
                const std::uint32_t e = t[s];
                if (e == kNone) {
                    t[s] = i;
                    break;
                }
                if (items[e] == listener) {
                    distinct = false;
                    break;
                }
            }
        }
        vyn::mem::Free(t);
        return distinct;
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

    // Files every live entry in a fresh table for `distinct` listeners.
    // Linear; false (nothing changed) without memory.
    [[nodiscard]] bool __Rebuild(std::uint32_t distinct)
    {
        std::uint32_t size = 8;
        while (size < distinct * 2) size *= 2;
        dtl::svector<TSlot> slots;
        if (!slots.resize(size, TSlot())) return false;
        if (mNextSame.size() != mItems.size() && !mNextSame.resize(mItems.size(), kNone)) return false;
        mSlots = static_cast<dtl::svector<TSlot>&&>(slots);
        __Relink();
        return true;
    }

    // Files every live entry again in the table as it is sized.
    void __Relink()
    {
        std::memset(static_cast<void*>(mSlots.data()), 0xff, std::size_t(mSlots.size()) * sizeof(TSlot));
        mUsed = 0;
        for (std::uint32_t i = mHead; i < mItems.size(); ++i) {
            mNextSame[i] = kNone;
            if (!mItems[i].empty()) __Link(i);
        }
    }

    // Indexes the plain list (for a removal: its entries count as visited).
    [[nodiscard]] bool __Index()
    {
        mVisits += Count();
        return __Rebuild(Count());
    }

    void Squeeze()
    {
        if (mWalking || (mHead + mHoles) * 2 <= mItems.size()) return;
        std::uint32_t w = 0;
        for (std::uint32_t r = mHead; r < mItems.size(); ++r) {
            if (mItems[r].empty()) continue;
            if (w != r) {
                mItems[w] = mItems[r];
                ++mMoves;
            }
            ++w;
        }
        mItems.erase(mItems.begin() + w, mItems.end()); // the tail only: nothing shifts
        mNextSame.erase(mNextSame.begin() + w, mNextSame.end());
        __MoveHead(0);
        mHoles = 0;
        // The entries moved: file them again in a table of the same size,
        // which cannot fail (it only shrinks when it is rebuilt to grow).
        __Relink();
        if (mUsed == mItems.size()) { // distinct: plain again
            mUnchecked = 0;
            __Span();
        }
    }

    dtl::svector<TListener> mItems;
    dtl::svector<std::uint32_t> mNextSame; // indexed: per entry, the next entry of its listener, or kNone
    dtl::svector<TSlot> mSlots;            // indexed: a power of two in size, at most half used
    std::uint32_t mUsed = 0;               // indexed: slots in use, distinct live listeners
    std::uint32_t mHead = 0;               // every entry before it is a hole, whatever it holds
    std::uint32_t mHoles = 0;              // holes at or after the head
    // Plain: how many entries at the end are not known distinct from the
    // others (the live entries before them are pairwise distinct); 0 when
    // all are known distinct. kNone: indexed, the index kept up to date.
    std::uint32_t mUnchecked = 0;
    std::uint32_t mWalking = 0;
    // Plain: every live listener before the unchecked ones has its object within
    // [mLow, mHigh], a span that may be wider than they need (empty when
    // mLow > mHigh).
    std::uintptr_t mLow = ~std::uintptr_t(0);
    std::uintptr_t mHigh = 0;
    std::uint64_t mMoves = 0;
    // With mHead, the visits of removals: a removal at the head counts its
    // one visit by moving the head, which keeps the usual removal to one
    // counter; a head moved for any other reason adjusts this to match.
    std::uint64_t mVisits = 0;
};

} // namespace qor::gal
