// Paged pool whose pages are kept in an engine vector, newest first.
#include "dtl/pool.h"

#include "pool_slots.h"
#include "vyn/mem/memory.h"

#ifdef QOR_DTL_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qor::dtl {

using namespace poolslots;

namespace {

void Poison(const void* p, std::size_t n)
{
#ifdef QOR_DTL_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// A page goes back to the allocator, or is handed out afresh, whole.
void Unpoison(const void* p, std::size_t n)
{
#ifdef QOR_DTL_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

bool IsPoisoned(const void* p)
{
#ifdef QOR_DTL_POOL_ASAN
    return __asan_address_is_poisoned(p) != 0;
#else
    (void)p;
    return false;
#endif
}

// Calls fn on each live slot of a page, in address order.
template <class Fn>
void ForPageLive(const rawPool<vector>& pool, unsigned char* start, const rawPool<vector>::TPage* page, Fn&& fn)
{
    if (pool.Quarantines()) {
        // Freed slots are the poisoned ones below the fresh count.
        ForLiveSlots(
            start, pool.GetObjectsPerPage(), pool.GetObjectSize(), nullptr,
            [&](void* slot) {
                if (!IsPoisoned(slot)) fn(slot);
            },
            page->mFresh);
        return;
    }
    ForLiveSlots(start, pool.GetObjectsPerPage(), pool.GetObjectSize(), page->mFreeHead, fn, page->mFresh);
}

} // namespace

rawPool<vector>::~rawPool() { End(); }

bool rawPool<vector>::Init(std::uint32_t objectSize, std::uint32_t pageBytes, const char* name, std::uint32_t userWord)
{
    return SetSizes(objectSize, pageBytes, sizeof(TPage), alignof(TPage), name, userWord);
}

void* rawPool<vector>::AllocSlow()
{
    if (mPerPage == 0) return nullptr;
    TPage* page = nullptr;
    for (std::uint32_t i = mFreeHint; i < mPages.size(); ++i)
        if (mPages[i]->mFreeHead || mPages[i]->mFresh < mPerPage) {
            page = mPages[i];
            mFreeHint = i;
            break;
        }
    if (!page) {
        // A new page is not chained: its slots are handed out by count, so
        // none of it is written before its objects are.
        auto* start =
            static_cast<unsigned char*>(mUnfilledPages ? vyn::mem::AllocUnfilled(mPageSize, vyn::mem::kDefaultCategory)
                                                       : vyn::mem::Alloc(mPageSize, vyn::mem::kDefaultCategory));
        if (!start) return nullptr;
        page = ::new (start + mTrailerOffset) TPage();
        page->mFreeHead = nullptr;
        page->mUsed = 0;
        page->mFresh = 0;
        if (!mPages.insert(mPages.begin(), page)) {
            vyn::mem::Free(start);
            return nullptr;
        }
        ++mPageCount;
        mFreeHint = 0;
    }
    void* slot = page->mFreeHead;
    if (slot) {
        page->mFreeHead = NextOf(slot);
    } else {
        slot = PageStart(page) + std::size_t(page->mFresh) * mObjectSize;
        ++page->mFresh;
    }
    ++page->mUsed;
    ++mLiveCount;
    return slot;
}

void rawPool<vector>::Free(void* object)
{
    if (!object || mPerPage == 0) return;
    for (std::uint32_t i = 0; i < mPages.size(); ++i) {
        TPage* page = mPages[i];
        unsigned char* start = PageStart(page);
        if (SlotIndex(start, mPerPage, mObjectSize, object) < 0) continue;
        if (i < mFreeHint) mFreeHint = i;
        if (Quarantines()) {
            // Not chained: the slot stays out of use until its page goes.
            Poison(object, mObjectSize);
        } else {
            SetNext(object, page->mFreeHead);
            page->mFreeHead = object;
        }
        --page->mUsed;
        --mLiveCount;
        if (page->mUsed == 0 && mPageCount > 1) {
            mPages.erase(mPages.begin() + i);
            --mPageCount;
            Unpoison(start, mPageSize);
            vyn::mem::Free(start);
        }
        return;
    }
}

template <class Fn> void rawPool<vector>::VisitLive(Fn&& fn) const
{
    for (TPage* page : mPages) ForPageLive(*this, PageStart(page), page, fn);
}

bool rawPool<vector>::ForAll(const delegate<bool(void*)>& fn)
{
    if (fn.empty() || mPerPage == 0) return true;
    VisitLive([&](void* slot) { fn(slot); });
    return true;
}

bool rawPool<vector>::ForAll(const delegate<bool(const void*)>& fn) const
{
    if (fn.empty() || mPerPage == 0) return true;
    VisitLive([&](void* slot) { fn(slot); });
    return true;
}

void rawPool<vector>::ClearAll(void (*fn)(void*))
{
    while (!mPages.empty()) {
        TPage* page = mPages.back();
        unsigned char* start = PageStart(page);
        if (fn) ForPageLive(*this, start, page, fn);
        mPages.pop_back();
        Unpoison(start, mPageSize);
        vyn::mem::Free(start);
    }
    mPageCount = 0;
    mLiveCount = 0;
    mFreeHint = 0;
}

void rawPool<vector>::FreeAllKeepPages()
{
    for (TPage* page : mPages) {
        Unpoison(PageStart(page), mPageSize);
        page->mFreeHead = nullptr;
        page->mUsed = 0;
        page->mFresh = 0;
    }
    mLiveCount = 0;
    mFreeHint = 0;
}

void rawPool<vector>::End()
{
    if (mObjectSize == 0 || mPerPage == 0) {
        mObjectSize = 0;
        return;
    }
    while (!mPages.empty()) {
        TPage* page = mPages.back();
        mPages.pop_back();
        // A page with live objects is left to them: they may still be used.
        if (page->mUsed == 0) {
            Unpoison(PageStart(page), mPageSize);
            vyn::mem::Free(PageStart(page));
        }
    }
    mPages.clear();
    mPageCount = 0;
    mLiveCount = 0;
    mFreeHint = 0;
}

} // namespace qor::dtl
