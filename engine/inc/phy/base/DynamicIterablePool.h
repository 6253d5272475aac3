#pragma once
// The physics module's pool of records that never move, named by 16-bit ids.
// Records live in buckets of 2^kLog2 (32 for the module's 5) allocated at
// once; id i sits in bucket i >> kLog2 at slot i & (size - 1). Every record is
// on one of two circular lists linked by ids inside the records: the used
// list, which is the iteration order, and the free list, which is never
// empty. A record taken by New goes right after the used head, so records
// taken a, b, c are visited a, c, b; Delete moves the head to the deleted
// record's successor (DeleteKeepingHead only when it deletes the head).
//
// The T of a record is constructed when its bucket is made and destroyed when
// the pool is cleared or destroyed, not on New or Delete: a free record keeps
// its contents and the taker sets the fields it uses.
//
// 0xFFFF names no record, so the pool stops growing before a bucket would
// hold it: New answers null (and NewId kNone) once the last id short of it is
// taken, or when a bucket cannot be allocated. Callers check. One thread.

#include <cstdint>
#include <new>

#include "dtl/vector.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

using TEntryId = std::uint16_t;

template <class T, unsigned kLog2 = 5> class GDynamicIterablePool {
public:
    static constexpr TEntryId kNone = 0xFFFF;
    static constexpr unsigned kBucketSize = 1u << kLog2;
    // Buckets whose ids all lie below kNone.
    static constexpr unsigned kMaxBuckets = 0xFFFFu / kBucketSize;

    struct TEntry {
        T mValue{};
        TEntryId mId = kNone;
        TEntryId mPrev = kNone;
        TEntryId mNext = kNone;
    };

    explicit GDynamicIterablePool(std::uint16_t sizeHint = 0) : mSizeHint(sizeHint) { Start(); }
    ~GDynamicIterablePool() { FreeBuckets(); }
    GDynamicIterablePool(const GDynamicIterablePool&) = delete;
    GDynamicIterablePool& operator=(const GDynamicIterablePool&) = delete;

    // Takes a record onto the used list; null when the pool is full.
    [[nodiscard]] TEntry* New()
    {
        if (mFreeHead == kNone) return nullptr;
        const TEntryId f = mFreeHead;
        TEntry& e = Entry(f);
        if (e.mNext == f) {
            // The last free record: a new bucket must take over the free list.
            const TEntryId first = NewBucket();
            if (first == kNone) return nullptr;
            mFreeHead = first;
        } else {
            mFreeHead = e.mNext;
            Entry(e.mPrev).mNext = e.mNext;
            Entry(e.mNext).mPrev = e.mPrev;
        }
        LinkAfterHead(mUsedHead, f);
        ++mNumUsed;
        return &e;
    }
    // The id of a newly taken record, or kNone when the pool is full.
    [[nodiscard]] TEntryId NewId()
    {
        TEntry* e = New();
        return e ? e->mId : kNone;
    }

    // Returns a used record to the free list.
    void Delete(TEntry* e) { Unlink(e, true); }
    void Delete(TEntryId id) { Delete(&Entry(id)); }
    // Delete, except that the used head moves (to its successor) only when
    // it is the record deleted: deletions in any order then leave the others
    // visited in their old order, from the first of them at or after the old
    // head.
    void DeleteKeepingHead(TEntry* e) { Unlink(e, false); }

    // The record of an id the pool handed out; no check.
    TEntry& Entry(TEntryId id) { return mBuckets[id >> kLog2][id & (kBucketSize - 1)]; }
    const TEntry& Entry(TEntryId id) const { return mBuckets[id >> kLog2][id & (kBucketSize - 1)]; }
    // The kBucketSize records of bucket b (< GetNumBuckets()), ids
    // b << kLog2 on, used and free alike: a walk in storage order.
    TEntry* Bucket(unsigned b) { return mBuckets[b]; }
    // The record of any id, or null when no bucket holds it.
    TEntry* Find(TEntryId id)
    {
        if (id == kNone || (id >> kLog2) >= mBuckets.size()) return nullptr;
        return &Entry(id);
    }

    // Visits every used record in list order; f must not take or free records.
    template <class F> void ForEach(F&& f)
    {
        if (mUsedHead == kNone) return;
        TEntryId id = mUsedHead;
        do {
            TEntry& e = Entry(id);
            id = e.mNext;
            f(e);
        } while (id != mUsedHead);
    }

    // Deletes every used record whose value f accepts, asking in list order
    // (f may change the value); answers how many went. Deleting keeps the
    // ring's order, so a fixed count of successors visits each record once.
    template <class F> unsigned DeleteIf(F&& f)
    {
        unsigned removed = 0;
        unsigned n = mNumUsed;
        TEntryId id = mUsedHead;
        while (n-- > 0) {
            TEntry& e = Entry(id);
            id = e.mNext;
            if (f(e.mValue)) {
                Delete(&e);
                ++removed;
            }
        }
        return removed;
    }

    // Stable in-place merge sort, by relinking, of the run of n records
    // starting at `first` along the links, ascending by key(T); answers the
    // run's new first id. The caller stores it as the used head when it
    // sorts the whole list.
    template <class Key> TEntryId Sort_IPMS(TEntryId first, unsigned n, Key&& key)
    {
        if (n < 2) return first;
        const unsigned h = n >> 1;
        TEntryId mid = first;
        for (unsigned k = 0; k < h; ++k) mid = Entry(mid).mNext;
        TEntryId left = h > 1 ? Sort_IPMS(first, h, key) : first;
        TEntryId right = n - h > 1 ? Sort_IPMS(mid, n - h, key) : mid;
        const TEntryId result = key(Entry(right).mValue) < key(Entry(left).mValue) ? right : left;
        unsigned i = 0, j = 0;
        while (i < h && j < n - h) {
            if (!(key(Entry(right).mValue) < key(Entry(left).mValue))) {
                left = Entry(left).mNext;
                ++i;
            } else {
                TEntry& r = Entry(right);
                const TEntryId rid = right;
                const TEntryId nextRight = r.mNext;
                Entry(r.mPrev).mNext = r.mNext;
                Entry(r.mNext).mPrev = r.mPrev;
                TEntry& l = Entry(left);
                r.mNext = left;
                r.mPrev = l.mPrev;
                Entry(l.mPrev).mNext = rid;
                l.mPrev = rid;
                right = nextRight;
                ++j;
            }
        }
        return result;
    }

    // Frees every bucket and starts again with one.
    void Clear()
    {
        FreeBuckets();
        Start();
    }

    std::uint16_t GetNumUsed() const { return mNumUsed; }
    TEntryId GetUsedHead() const { return mUsedHead; }
    void SetUsedHead(TEntryId id) { mUsedHead = id; }
    TEntryId GetFreeHead() const { return mFreeHead; }
    unsigned GetNumBuckets() const { return mBuckets.size(); }
    std::uint16_t GetSizeHint() const { return mSizeHint; }

private:
    void Start()
    {
        mUsedHead = kNone;
        mNumUsed = 0;
        mFreeHead = NewBucket();
    }

    // Appends a bucket whose records form a ring of their own; answers its
    // first id, or kNone when no bucket can be made.
    TEntryId NewBucket()
    {
        const unsigned b = mBuckets.size();
        if (b >= kMaxBuckets) return kNone;
        void* block = vyn::mem::Alloc(static_cast<unsigned>(sizeof(TEntry) * kBucketSize), 2);
        if (!block) return kNone;
        TEntry* entries = static_cast<TEntry*>(block);
        for (unsigned k = 0; k < kBucketSize; ++k) ::new (&entries[k]) TEntry();
        if (!mBuckets.push_back(entries)) {
            Destroy(entries);
            return kNone;
        }
        const unsigned base = b * kBucketSize;
        for (unsigned k = 0; k < kBucketSize; ++k) {
            entries[k].mId = static_cast<TEntryId>(base + k);
            entries[k].mPrev = static_cast<TEntryId>(base + (k + kBucketSize - 1) % kBucketSize);
            entries[k].mNext = static_cast<TEntryId>(base + (k + 1) % kBucketSize);
        }
        return static_cast<TEntryId>(base);
    }

    // Moves a used record to the free list; the used head goes to its
    // successor when moveHead or when the record is the head.
    void Unlink(TEntry* e, bool moveHead)
    {
        const TEntryId x = e->mId;
        if (e->mNext == x) {
            mUsedHead = kNone;
        } else {
            if (moveHead || mUsedHead == x) mUsedHead = e->mNext;
            Entry(e->mPrev).mNext = e->mNext;
            Entry(e->mNext).mPrev = e->mPrev;
        }
        LinkAfterHead(mFreeHead, x);
        --mNumUsed;
    }

    void LinkAfterHead(TEntryId& head, TEntryId id)
    {
        TEntry& e = Entry(id);
        if (head == kNone) {
            head = id;
            e.mPrev = e.mNext = id;
            return;
        }
        TEntry& h = Entry(head);
        e.mPrev = head;
        e.mNext = h.mNext;
        Entry(h.mNext).mPrev = id;
        h.mNext = id;
    }

    static void Destroy(TEntry* entries)
    {
        for (unsigned k = kBucketSize; k-- > 0;) entries[k].~TEntry();
        vyn::mem::Free(entries);
    }

    void FreeBuckets()
    {
        for (unsigned b = 0; b < mBuckets.size(); ++b) Destroy(mBuckets[b]);
        mBuckets.clear();
    }

    dtl::svector<TEntry*> mBuckets;
    std::uint16_t mSizeHint;
    std::uint16_t mNumUsed = 0;
    TEntryId mUsedHead = kNone;
    TEntryId mFreeHead = kNone;
};

} // namespace qor::phy
