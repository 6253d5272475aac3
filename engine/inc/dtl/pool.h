#pragma once
// Paged pools of fixed-size objects.
//
// Pages come from the runtime allocator. Each page holds its objects from the
// page start one after another and ends with a trailer that records the
// page's free list and used count. A free slot's first word points at the
// next free slot of its page (null ends the chain); a fresh page chains its
// slots in address order, so its first allocations come out at ascending
// addresses. Objects never move; a page that empties is given back unless it
// is the pool's last.
//
// Two flavours keep their pages differently:
//  rawPool<dlList>  a circular doubly linked list of trailers, with pages
//                   that have free slots kept in front;
//  rawPool<vector>  an engine vector of trailer pointers, newest first; a
//                   page's slots that were never used are not chained but
//                   handed out from a count, after the freed ones.
//
// Sizes on this machine: every slot holds a pointer when free, so the object
// size is rounded up to a multiple of the pointer size. The trailers hold
// pointers too and are sized by the compiler: the dlList trailer is
// sizeof(rawPool<dlList>::TPage) (four words, 32 bytes with 8-byte pointers)
// and the vector trailer sizeof(rawPool<vector>::TPage) (16 bytes). Objects
// per page = (page size - trailer size) / object size; with 48-byte objects
// and 8192-byte pages that is 170 for both.
//
// Failure: Init refuses sizes that leave no room for one object; Alloc
// returns null when the pool is not initialised or a page cannot be had;
// Free ignores a pointer that is not a slot of one of the pool's pages.
// Freeing an object twice is outside the contract. Main thread only.
//
// Address-sanitizer builds: a vector pool set to quarantine its freed slots
// poisons each one and never hands it out again while its page lives, so a
// pointer kept to a freed object keeps being reported instead of silently
// naming the next object made. Other builds and pools reuse freed slots.

#include <cstdint>
#include <new>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_DTL_POOL_ASAN 1
#endif
#endif
#if !defined(QOR_DTL_POOL_ASAN) && defined(__SANITIZE_ADDRESS__)
#define QOR_DTL_POOL_ASAN 1
#endif

#include "dtl/delegate.h"
#include "dtl/vector.h"

namespace qor::dtl {

#ifdef QOR_DTL_POOL_ASAN
inline constexpr bool kPoolSanitized = true;
#else
inline constexpr bool kPoolSanitized = false;
#endif

// Link of a circular doubly linked list; the list head is a link too and an
// empty list's head points at itself.
struct TDlLink {
    TDlLink* mNext;
    TDlLink* mPrev;
};

// Intrusive circular list of T (which derives from TDlLink).
template <class T> class dlList {
public:
    dlList() { reset(); }
    dlList(const dlList&) = delete;
    dlList& operator=(const dlList&) = delete;

    void reset() { mHead.mNext = mHead.mPrev = &mHead; }
    bool empty() const { return mHead.mNext == &mHead; }
    T* first() const { return empty() ? nullptr : static_cast<T*>(mHead.mNext); }
    T* last() const { return empty() ? nullptr : static_cast<T*>(mHead.mPrev); }
    T* next(const T* node) const { return node->mNext == &mHead ? nullptr : static_cast<T*>(node->mNext); }

    void push_front(T* node) { link_after(&mHead, node); }
    void push_back(T* node) { link_after(mHead.mPrev, node); }
    static void unlink(T* node)
    {
        node->mPrev->mNext = node->mNext;
        node->mNext->mPrev = node->mPrev;
        node->mNext = node->mPrev = node;
    }

private:
    static void link_after(TDlLink* at, T* node)
    {
        node->mPrev = at;
        node->mNext = at->mNext;
        at->mNext->mPrev = node;
        at->mNext = node;
    }

    TDlLink mHead;
};

template <template <class> class Pages> class rawPool;

// Sizes, counts and name shared by both flavours.
class rawPoolInfo {
public:
    std::uint32_t GetPageCount() const { return mPageCount; }
    std::uint32_t GetPageSize() const { return mPageSize; }
    std::uint32_t GetObjectsPerPage() const { return mPerPage; }
    std::uint32_t GetObjectSize() const { return mObjectSize; }
    std::uint32_t GetLiveCount() const { return mLiveCount; }
    std::uint32_t GetUserWord() const { return mUserWord; }
    const char* GetName() const { return mName; }
    bool GetUnfilledPages() const { return mUnfilledPages; }
    // With `unfilled`, new pages are taken without the allocator's 0xFF fill
    // (the pool itself writes only the slot chain and the trailer). Only for
    // owners that set every slot up before reading it (objects constructed in
    // place, blocks read only where they were written): the fill of a large
    // page would otherwise be paid in full for bytes nobody reads.
    void SetUnfilledPages(bool unfilled) { mUnfilledPages = unfilled; }

protected:
    // Stores the sizes; false (and no objects per page) when a page of
    // `pageBytes` cannot hold a trailer of `trailerSize` and one object.
    [[nodiscard]] bool SetSizes(std::uint32_t objectSize, std::uint32_t pageBytes, std::uint32_t trailerSize,
                                std::uint32_t trailerAlign, const char* name, std::uint32_t userWord);
    // Offset of the trailer from the page start.
    std::uint32_t mTrailerOffset = 0;

    std::uint32_t mPageCount = 0;
    std::uint32_t mPageSize = 0;
    std::uint32_t mPerPage = 0;
    std::uint32_t mObjectSize = 0;
    std::uint32_t mLiveCount = 0;
    std::uint32_t mUserWord = 0;
    const char* mName = nullptr;
    bool mUnfilledPages = false;
};

template <> class rawPool<dlList> : public rawPoolInfo {
public:
    // Page trailer, at the end of each page.
    struct TPage : TDlLink {
        void* mFreeHead;     // first free slot, null when the page is full
        std::uint32_t mUsed; // live objects in the page
    };

    rawPool() = default;
    rawPool(const rawPool&) = delete;
    rawPool& operator=(const rawPool&) = delete;
    virtual ~rawPool();

    // Stores sizes, name and user word; allocates nothing. False when the
    // sizes leave no room for one object (the pool then allocates nothing).
    [[nodiscard]] bool Init(std::uint32_t objectSize, std::uint32_t pageBytes, const char* name,
                            std::uint32_t userWord = 0);
    [[nodiscard]] void* Alloc();
    void Free(void* object);
    // Calls fn on every live object (pages in list order, ascending slots);
    // an empty delegate calls nothing. False when any call returned false;
    // every object is visited regardless.
    bool ForAll(const delegate<bool(void*)>& fn);
    bool ForAll(const delegate<bool(const void*)>& fn) const;
    // Calls fn (when not null) on every live object, then frees every slot;
    // the pages stay allocated.
    void ClearAll(void (*fn)(void*));
    // Shut-down: gives back every empty page and drops (without freeing) the
    // pages that still hold live objects, so those objects stay valid.
    void End();

    dlList<TPage> mPages;

private:
    unsigned char* PageStart(TPage* page) const { return reinterpret_cast<unsigned char*>(page) - mTrailerOffset; }
    template <class Fn> bool VisitLive(Fn&& fn) const;
};

template <> class rawPool<vector> : public rawPoolInfo {
public:
    // Slots from mFresh on were never handed out since the page was taken
    // (or last emptied as a whole) and are not chained: they are handed out
    // in address order once the chain of freed slots is used up, which is
    // the order a page chained in full would give. The count sits in the
    // padding after mUsed, so the trailer keeps its size.
    struct TPage {
        void* mFreeHead;
        std::uint32_t mUsed;
        std::uint32_t mFresh;
    };

    rawPool() = default;
    rawPool(const rawPool&) = delete;
    rawPool& operator=(const rawPool&) = delete;
    virtual ~rawPool();

    [[nodiscard]] bool Init(std::uint32_t objectSize, std::uint32_t pageBytes, const char* name,
                            std::uint32_t userWord = 0);
    [[nodiscard]] void* Alloc()
    {
        if (void* slot = AllocFresh()) return slot;
        return AllocSlow();
    }
    // Alloc's usual case in a burst, inline and without a call: the page
    // that served last has no freed slot to reuse and still has slots never
    // used. Null (nothing changed) otherwise; Alloc then finds the slot.
    [[nodiscard]] void* AllocFresh()
    {
        if (mFreeHint >= mPages.size()) return nullptr;
        TPage* page = mPages[mFreeHint];
        if (page->mFreeHead || page->mFresh >= mPerPage) return nullptr;
        void* slot = PageStart(page) + std::size_t(page->mFresh) * mObjectSize;
        ++page->mFresh;
        ++page->mUsed;
        ++mLiveCount;
        return slot;
    }
    // AllocFresh `count` times over in one step: `count` slots one after
    // another (GetObjectSize() apart), the first returned, from the fresh
    // slots of the page that served last. Null (nothing changed) when that
    // page has a freed slot to reuse or fewer fresh slots, or `count` is 0.
    [[nodiscard]] void* AllocFreshRun(std::uint32_t count)
    {
        if (count == 0 || mFreeHint >= mPages.size()) return nullptr;
        TPage* page = mPages[mFreeHint];
        if (page->mFreeHead || page->mFresh > mPerPage || count > mPerPage - page->mFresh) return nullptr;
        void* slot = PageStart(page) + std::size_t(page->mFresh) * mObjectSize;
        page->mFresh += count;
        page->mUsed += count;
        mLiveCount += count;
        return slot;
    }
    void Free(void* object);
    // Quarantine of freed slots in address-sanitizer builds (see the top of
    // this file; other builds ignore it). Set before the first Alloc: false,
    // nothing changed, once the pool holds a page, since slots already freed
    // were kept the other way. A quarantining pool whose only page empties
    // keeps that page, its slots all held back, until ClearAll or End.
    [[nodiscard]] bool SetQuarantineFreed(bool quarantine)
    {
        if (!mPages.empty()) return false;
        mQuarantineFreed = quarantine;
        return true;
    }
    // True when freed slots are really held back: the setting in a sanitizer build.
    bool Quarantines() const { return kPoolSanitized && mQuarantineFreed; }
    // As the dlList flavour, but always true.
    bool ForAll(const delegate<bool(void*)>& fn);
    bool ForAll(const delegate<bool(const void*)>& fn) const;
    // Calls fn (when not null) on every live object and frees every page.
    void ClearAll(void (*fn)(void*));
    // Forgets every object (no destructor runs) and keeps every page with
    // all its slots free again: a pool refilled to about its old size then
    // takes no page from the allocator.
    void FreeAllKeepPages();
    void End();

    vector<TPage*> mPages;

private:
    unsigned char* PageStart(TPage* page) const { return reinterpret_cast<unsigned char*>(page) - mTrailerOffset; }
    template <class Fn> void VisitLive(Fn&& fn) const;
    // Alloc past its inline case: finds a page with room or takes one.
    [[nodiscard]] void* AllocSlow();

    // No page before this index has a free slot: a pool whose kept pages
    // fill one after the other is not scanned from the front on every Alloc.
    std::uint32_t mFreeHint = 0;
    bool mQuarantineFreed = false;
};

// Typed pool: object size is sizeof(T). Users construct T in the slot Alloc
// returns and destroy it before Free (New and Delete do both).
template <class T, template <class> class Pages = dlList> class objectPool : public rawPool<Pages> {
public:
    using rawPool<Pages>::Init;
    ~objectPool() override { this->End(); }

    [[nodiscard]] bool Init(std::uint32_t pageBytes, const char* name, std::uint32_t userWord = 0)
    {
        return rawPool<Pages>::Init(static_cast<std::uint32_t>(sizeof(T)), pageBytes, name, userWord);
    }

    template <class... Args> [[nodiscard]] T* New(Args&&... args)
    {
        void* p = this->Alloc();
        return p ? ::new (p) T(std::forward<Args>(args)...) : nullptr;
    }
    void Delete(T* object)
    {
        if (!object) return;
        object->~T();
        this->Free(object);
    }

    // Runs T's destructor; what owners hand to ClearAll.
    static void _destroy(void* object) { static_cast<T*>(object)->~T(); }
};

} // namespace qor::dtl
