// Geometry stores: runtime-allocator blocks while small, then a reservation
// of address space that grows in place.
#include "gal/GeometryStore.h"

#include <algorithm>
#include <cstring>

#include "sal/mem/PageReservation.h"
#include "vyn/mem/memory.h"

namespace qor::gal {

namespace {

namespace pages = qor::sal::mem;

// The runtime allocator takes 32-bit sizes and keeps a header in front.
constexpr std::size_t kHeapMax = 0xFFFF0000u;

// Pages are committed in steps that at least double what is committed, so a
// store loading mesh after mesh changes protections only a few times.
constexpr std::size_t kFirstCommit = 4 * CGeometryStoreBytes::kHeapLimit;

} // namespace

CGeometryStoreBytes::~CGeometryStoreBytes() { _Free(); }

void CGeometryStoreBytes::_Free()
{
    if (mReserved)
        pages::ReleasePages(mData, mReserved);
    else
        vyn::mem::Free(mData);
    mData = nullptr;
    mCapacity = 0;
    mReserved = 0;
    mTouched = 0;
}

bool CGeometryStoreBytes::ResizeBytes(std::size_t bytes)
{
    if (bytes <= mBytes) {
        mBytes = bytes;
        return true;
    }
    if (bytes > mCapacity && !_Grow(bytes)) return false;
    // Heap blocks hold whatever was there; in a reservation only the bytes
    // the store held before can be other than zero.
    const std::size_t dirtyEnd = mReserved ? std::min(bytes, mTouched) : bytes;
    if (dirtyEnd > mBytes) std::memset(mData + mBytes, 0, dirtyEnd - mBytes);
    if (mReserved && bytes > mTouched) mTouched = bytes;
    mBytes = bytes;
    return true;
}

bool CGeometryStoreBytes::_Grow(std::size_t bytes)
{
    if (mReserved) {
        if (bytes > mReserved) return _MoveToReservation(bytes);
        std::size_t commit = std::max({bytes, mCapacity * 2, kFirstCommit});
        commit = std::min(pages::RoundToPages(commit), mReserved);
        if (!pages::CommitPages(mData + mCapacity, commit - mCapacity)) {
            // Under tight commit limits, ask for no more than is needed.
            commit = pages::RoundToPages(bytes);
            if (!pages::CommitPages(mData + mCapacity, commit - mCapacity)) return false;
        }
        mCapacity = commit;
        return true;
    }
    if (bytes > kHeapLimit && !mNoReservation) {
        if (_MoveToReservation(bytes)) return true;
        mNoReservation = true;
    }
    return _GrowHeap(bytes);
}

bool CGeometryStoreBytes::_GrowHeap(std::size_t bytes)
{
    if (bytes > kHeapMax) return false;
    // Geometric growth, so that loading mesh after mesh does not copy the
    // whole store every time.
    const std::size_t want = std::min(std::max(bytes, mCapacity + mCapacity / 2), kHeapMax);
    void* p = vyn::mem::Realloc(mData, static_cast<unsigned int>(want), vyn::mem::kDefaultCategory);
    std::size_t got = want;
    if (!p && want != bytes) {
        p = vyn::mem::Realloc(mData, static_cast<unsigned int>(bytes), vyn::mem::kDefaultCategory);
        got = bytes;
    }
    if (!p) return false;
    mData = static_cast<unsigned char*>(p);
    mCapacity = got;
    return true;
}

bool CGeometryStoreBytes::_MoveToReservation(std::size_t bytes)
{
    const std::size_t reserve = pages::RoundToPages(std::max({bytes, mReserveHint, mReserved * 2}));
    if (reserve == 0) return false;
    auto* base = static_cast<unsigned char*>(pages::ReservePages(reserve));
    if (!base) return false;
    std::size_t commit = std::min(pages::RoundToPages(std::max(bytes, kFirstCommit)), reserve);
    if (!pages::CommitPages(base, commit)) {
        commit = pages::RoundToPages(bytes);
        if (!pages::CommitPages(base, commit)) {
            pages::ReleasePages(base, reserve);
            return false;
        }
    }
    if (mBytes) std::memcpy(base, mData, mBytes);
    _Free();
    mData = base;
    mCapacity = commit;
    mReserved = reserve;
    mTouched = mBytes;
    return true;
}

} // namespace qor::gal
