// Paged pool whose pages form a circular doubly linked list, pages with free
// slots in front.
#include "dtl/pool.h"

#include "pool_slots.h"
#include "vyn/mem/memory.h"

namespace qor::dtl {

using namespace poolslots;

rawPool<dlList>::~rawPool() { End(); }

bool rawPool<dlList>::Init(std::uint32_t objectSize, std::uint32_t pageBytes, const char* name, std::uint32_t userWord)
{
    mPages.reset();
    return SetSizes(objectSize, pageBytes, sizeof(TPage), alignof(TPage), name, userWord);
}

void* rawPool<dlList>::Alloc()
{
    if (mPerPage == 0) return nullptr;
    TPage* page = mPages.first();
    if (!page || !page->mFreeHead) {
        auto* start =
            static_cast<unsigned char*>(mUnfilledPages ? vyn::mem::AllocUnfilled(mPageSize, vyn::mem::kDefaultCategory)
                                                       : vyn::mem::Alloc(mPageSize, vyn::mem::kDefaultCategory));
        if (!start) return nullptr;
        page = ::new (start + mTrailerOffset) TPage();
        page->mFreeHead = ChainSlots(start, mPerPage, mObjectSize);
        page->mUsed = 0;
        mPages.push_front(page);
        ++mPageCount;
    }
    void* slot = page->mFreeHead;
    page->mFreeHead = NextOf(slot);
    ++page->mUsed;
    ++mLiveCount;
    // A full page goes to the back so that pages with room stay in front.
    if (!page->mFreeHead && mPages.last() != page) {
        dlList<TPage>::unlink(page);
        mPages.push_back(page);
    }
    return slot;
}

void rawPool<dlList>::Free(void* object)
{
    if (!object || mPerPage == 0) return;
    for (TPage* page = mPages.first(); page; page = mPages.next(page)) {
        unsigned char* start = PageStart(page);
        if (SlotIndex(start, mPerPage, mObjectSize, object) < 0) continue;
        // The page just freed into moves to the front: the next Alloc finds
        // room there and the next Free of a neighbour finds it first.
        if (mPages.first() != page) {
            dlList<TPage>::unlink(page);
            mPages.push_front(page);
        }
        SetNext(object, page->mFreeHead);
        page->mFreeHead = object;
        --page->mUsed;
        --mLiveCount;
        if (page->mUsed == 0 && mPageCount > 1) {
            dlList<TPage>::unlink(page);
            --mPageCount;
            vyn::mem::Free(start);
        }
        return;
    }
}

template <class Fn> bool rawPool<dlList>::VisitLive(Fn&& fn) const
{
    bool all = true;
    for (TPage* page = mPages.first(); page; page = mPages.next(page))
        ForLiveSlots(PageStart(page), mPerPage, mObjectSize, page->mFreeHead, [&](void* slot) {
            if (!fn(slot)) all = false;
        });
    return all;
}

bool rawPool<dlList>::ForAll(const delegate<bool(void*)>& fn)
{
    if (fn.empty() || mPerPage == 0) return true;
    return VisitLive([&](void* slot) { return fn(slot); });
}

bool rawPool<dlList>::ForAll(const delegate<bool(const void*)>& fn) const
{
    if (fn.empty() || mPerPage == 0) return true;
    return VisitLive([&](void* slot) { return fn(slot); });
}

void rawPool<dlList>::ClearAll(void (*fn)(void*))
{
    if (mPerPage == 0) return;
    for (TPage* page = mPages.first(); page; page = mPages.next(page)) {
        unsigned char* start = PageStart(page);
        if (fn) ForLiveSlots(start, mPerPage, mObjectSize, page->mFreeHead, fn);
        page->mFreeHead = ChainSlots(start, mPerPage, mObjectSize);
        page->mUsed = 0;
    }
    mLiveCount = 0;
}

void rawPool<dlList>::End()
{
    if (mObjectSize == 0 || mPerPage == 0) {
        mObjectSize = 0;
        return;
    }
    while (TPage* page = mPages.first()) {
        dlList<TPage>::unlink(page);
        // A page with live objects is left to them: they may still be used.
        if (page->mUsed == 0) vyn::mem::Free(PageStart(page));
    }
    mPages.reset();
    mPageCount = 0;
    mLiveCount = 0;
    mPerPage = 0;
    mObjectSize = 0;
}

} // namespace qor::dtl
