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

#include <cstdint>

#include "dtl/vector.h"

namespace qor::gal {

template <class TListener>
class GListenerList {
public:
    // Appends a listener (the same one twice is told twice); false when
    // memory ran out or the listener is empty.
    [[nodiscard]] bool Add(const TListener& listener)
    {
        if (listener.empty()) return false;
        return mItems.push_back(listener) != nullptr;
    }

    // Removes every listener equal to `listener`; false when none was there.
    [[nodiscard]] bool Remove(const TListener& listener)
    {
        if (listener.empty()) return false;  // an empty entry is a hole, never a listener
        bool removed = false;
        for (std::uint32_t i = 0; i < mItems.size(); ++i) {
            if (mItems[i] == listener) {
                mItems[i] = TListener();
                ++mHoles;
                removed = true;
            }
        }
        Squeeze();
        return removed;
    }

    // Calls `tell(listener)` for every listener in order. One added during
    // the walk is told in the same walk; one removed before its turn is not.
    template <class F>
    void ForEach(F&& tell)
    {
        ++mWalking;
        for (std::uint32_t i = 0; i < mItems.size(); ++i) {
            if (mItems[i].empty()) continue;
            const TListener listener = mItems[i];  // the entry may be overwritten by the call
            tell(listener);
        }
        --mWalking;
        Squeeze();
    }

    std::uint32_t Count() const { return mItems.size() - mHoles; }
    // Entries shifted to close holes since the list was made.
    std::uint64_t GetMoves() const { return mMoves; }

private:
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
        mItems.erase(mItems.begin() + w, mItems.end());  // the tail only: nothing shifts
        mHoles = 0;
    }

    dtl::svector<TListener> mItems;
    std::uint32_t mHoles = 0;
    std::uint32_t mWalking = 0;
    std::uint64_t mMoves = 0;
};

} // namespace qor::gal
