// Paged pool whose pages are kept in an engine vector, newest first.
#include "dtl/pool.h"

#include "pool_slots.h"
#include "vyn/mem/memory.h"

namespace qor::dtl {

using namespace poolslots;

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
        auto* start = static_cast<unsigned char*>(mUnfilledPages ? vyn::mem::AllocUnfilled(mPageSize, vyn::mem::kDefaultCategory)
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
        SetNext(object, page->mFreeHead);
        page->mFreeHead = object;
        --page->mUsed;
        --mLiveCount;
        if (page->mUsed == 0 && mPageCount > 1) {
            mPages.erase(mPages.begin() + i);
            --mPageCount;
            vyn::mem::Free(start);
        }
        return;
    }
}

template <class Fn>
void rawPool<vector>::VisitLive(Fn&& fn) const
{
    for (TPage* page : mPages) ForLiveSlots(PageStart(page), mPerPage, mObjectSize, page->mFreeHead, fn, page->mFresh);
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
        if (fn) ForLiveSlots(start, mPerPage, mObjectSize, page->mFreeHead, fn, page->mFresh);
        mPages.pop_back();
        vyn::mem::Free(start);
    }
    mPageCount = 0;
    mLiveCount = 0;
    mFreeHint = 0;
}

void rawPool<vector>::FreeAllKeepPages()
{
    for (TPage* page : mPages) {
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
        if (page->mUsed == 0) vyn::mem::Free(PageStart(page));
    }
    mPages.clear();
    mPageCount = 0;
    mLiveCount = 0;
    mFreeHint = 0;
}

} // namespace qor::dtl
