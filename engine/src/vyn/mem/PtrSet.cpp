/*
 * A hash set of pointers in one power-of-two table, searched by linear probing. Zero marks an
 * empty slot, so null is never a member. Insert keeps at least half the slots empty through Grow,
 * which is what ends the probe loops, and Erase closes the gap it makes so that later lookups do
 * not stop short.
 */
#include "vyn/mem/PtrSet.h"

#include "sal/libc/libc.h"

#include <cstring>

namespace qor::vyn::mem {

CPtrSet::~CPtrSet() { sal::MemoryFree(mSlots); }

bool CPtrSet::Contains(const void* p) const
{
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(p);
    if (!mSlots || !key) return false;
    for (unsigned int i = Home(key);; i = (i + 1) & mMask) {
        const std::uintptr_t s = mSlots[i];
        if (s == key) return true;
        if (s == 0) return false;
    }
}

// The old table is replaced only after the new one is allocated, so a failure leaves the set
// intact.
bool CPtrSet::Grow()
{
    const unsigned int newCap = mSlots ? (mMask + 1) * 2 : 64;
    if (newCap == 0 || newCap > (1u << 30)) return false;
    auto* slots = static_cast<std::uintptr_t*>(sal::MemoryAllocate(newCap * sizeof(std::uintptr_t)));
    if (!slots) return false;
    std::memset(slots, 0, newCap * sizeof(std::uintptr_t));
    std::uintptr_t* old = mSlots;
    const unsigned int oldCap = mSlots ? mMask + 1 : 0;
    mSlots = slots;
    mMask = newCap - 1;
    // For 64 slots the mask is 63 and the shift 58. Both must be set before Home is used below.
    mShift = 64 - static_cast<unsigned int>(__builtin_ctz(newCap));
    for (unsigned int j = 0; j < oldCap; ++j) {
        if (!old[j]) continue;
        unsigned int i = Home(old[j]);
        while (mSlots[i]) i = (i + 1) & mMask;
        mSlots[i] = old[j];
    }
    sal::MemoryFree(old);
    return true;
}

// True also means the pointer was already present; null or failed growth gives false. With 64
// slots, the insert after 32 entries grows the table.
bool CPtrSet::Insert(const void* p)
{
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(p);
    if (!key) return false;
    // Keep the load at or below one half.
    if (!mSlots || (mCount + 1) * 2 > mMask + 1) {
        if (!Grow()) return false;
    }
    unsigned int i = Home(key);
    while (mSlots[i]) {
        if (mSlots[i] == key) return true;
        i = (i + 1) & mMask;
    }
    mSlots[i] = key;
    ++mCount;
    return true;
}

bool CPtrSet::Erase(const void* p)
{
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(p);
    if (!mSlots || !key) return false;
    unsigned int i = Home(key);
    while (mSlots[i] != key) {
        if (!mSlots[i]) return false;
        i = (i + 1) & mMask;
    }
    // Backward shift: pull later entries of the same probe run into the hole.
    unsigned int j = i;
    for (;;) {
        j = (j + 1) & mMask;
        const std::uintptr_t s = mSlots[j];
        if (!s) break;
        // With the hole at 5 and an entry at 6, home 6 stays, while home 5 moves back.
        const unsigned int k = Home(s);
        // Entry at j may move to i when its home is not within (i, j] cyclically.
        const bool between = (i <= j) ? (i < k && k <= j) : (i < k || k <= j);
        // A move opens a new hole at j, so the scan goes on from there.
        if (!between) {
            mSlots[i] = s;
            i = j;
        }
    }
    mSlots[i] = 0;
    --mCount;
    return true;
}

} // namespace qor::vyn::mem
