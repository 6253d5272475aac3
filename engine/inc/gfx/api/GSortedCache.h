#pragma once
// A cache as one array: a sorted leading part searched by binary search and
// an unsorted tail scanned in insertion order. A new entry is appended after
// sorting the whole array when it holds more than 16 entries and the tail
// exceeds a quarter of them, so small caches never sort and a run of misses
// sorts rarely. Each entry holds one reference on its resource, which may be
// null (a failure remembered until the next sweep).

#include <cstdint>

#include "dtl/heapsort.h"
#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"

namespace qor::gfx {

template <class TKey, class TRes> class GSortedCache {
public:
    using TEntry = dtl::pair<TKey, dtl::CRefPtr<TRes>>;

    // The entry of key, or null.
    TEntry* Find(const TKey& key)
    {
        std::uint32_t lo = 0, hi = mSorted;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (mEntries[mid].first < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < mSorted && mEntries[lo].first == key) return &mEntries[lo];
        for (std::uint32_t i = mSorted; i < mEntries.size(); ++i)
            if (mEntries[i].first == key) return &mEntries[i];
        return nullptr;
    }

    // Appends (key, res), re-sorting first by the rule above. False when the
    // array could not grow.
    [[nodiscard]] bool Add(const TKey& key, TRes* res)
    {
        const std::uint32_t n = mEntries.size();
        if (n > 16 && n / 4 < n - mSorted) {
            dtl::__heapsort(mEntries.data(), n, dtl::TSortFirst());
            mSorted = n;
        }
        return mEntries.push_back(TEntry{key, dtl::CRefPtr<TRes>(res)}) != nullptr;
    }

    // Drops every entry that is null or held by nothing but the cache; a
    // removal moves the last entry into the hole and unsorts the cache.
    void Sweep()
    {
        for (std::uint32_t i = 0; i < mEntries.size();) {
            TRes* res = mEntries[i].second.get();
            if (res && res->GetRefCount() != 1) {
                ++i;
                continue;
            }
            if (i + 1 != mEntries.size()) mEntries[i] = mEntries.back();
            mEntries.pop_back();
            mSorted = 0;
        }
    }

    void Clear()
    {
        mEntries.clear();
        mSorted = 0;
    }
    std::uint32_t GetCount() const { return mEntries.size(); }
    std::uint32_t GetSortedCount() const { return mSorted; }
    const TEntry& operator[](std::uint32_t i) const { return mEntries[i]; }

private:
    dtl::svector<TEntry> mEntries;
    std::uint32_t mSorted = 0;
};

} // namespace qor::gfx
