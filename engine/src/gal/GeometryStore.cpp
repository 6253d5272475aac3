// Geometry stores: runtime-allocator blocks while small, then a reservation
// of address space that grows in place.
#include "gal/GeometryStore.h"

#include <algorithm>
#include <cstring>
#include <mutex>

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

// A reservation given back by a store, kept for the next store that needs
// one, as an allocator keeps freed blocks: a buffer made again after one was
// dropped (a level reloaded) then costs no mapping calls and no page faults.
struct TSpareReservation {
    unsigned char* mBase;
    std::size_t mReserved;
    std::size_t mCommitted;
    std::size_t mTouched; // bytes from here on read as zero
};

constexpr std::uint32_t kMaxSpares = 4;

// Buffers may die on any thread that drops the last reference.
std::mutex gSpareLock;
TSpareReservation gSpares[kMaxSpares];
std::uint32_t gSpareCount = 0;

// Keeps a reservation for later; false when there is no room (the caller
// releases it). Its memory past the first kMaxSpareBytes goes back to the
// system first, so a spare holds little memory; the front stays, because the
// next store would otherwise fault it in again page by page as it fills it.
bool PutSpare(TSpareReservation spare)
{
    {
        const std::lock_guard<std::mutex> lock(gSpareLock);
        if (gSpareCount == kMaxSpares) return false;
    }
    const std::size_t kept = pages::RoundToPages(CGeometryStoreBytes::kMaxSpareBytes);
    const std::size_t used = pages::RoundToPages(spare.mTouched);
    if (used > kept) {
        if (!pages::DiscardPages(spare.mBase + kept, used - kept)) return false;
        spare.mTouched = kept;
    }
    const std::lock_guard<std::mutex> lock(gSpareLock);
    if (gSpareCount == kMaxSpares) return false;
    gSpares[gSpareCount++] = spare;
    return true;
}

// The spare that holds at least `bytes`, smallest first; false when none.
bool TakeSpare(std::size_t bytes, TSpareReservation& out)
{
    const std::lock_guard<std::mutex> lock(gSpareLock);
    std::uint32_t best = gSpareCount;
    for (std::uint32_t i = 0; i < gSpareCount; ++i)
        if (gSpares[i].mReserved >= bytes && (best == gSpareCount || gSpares[i].mReserved < gSpares[best].mReserved))
            best = i;
    if (best == gSpareCount) return false;
    out = gSpares[best];
    gSpares[best] = gSpares[--gSpareCount];
    return true;
}

} // namespace

CGeometryStoreBytes::~CGeometryStoreBytes() { _Free(); }

void CGeometryStoreBytes::_Free()
{
    if (mReserved) {
        if (!PutSpare({mData, mReserved, mCapacity, mTouched})) pages::ReleasePages(mData, mReserved);
    } else {
        vyn::mem::Free(mData);
    }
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
    // Heap blocks hold whatever was there; in a reservation only bytes that
    // were handed out before can be other than zero.
    const std::size_t dirtyEnd = mReserved ? std::min(bytes, mTouched) : bytes;
    if (dirtyEnd > mBytes) std::memset(mData + mBytes, 0, dirtyEnd - mBytes);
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
    TSpareReservation to{};
    if (!TakeSpare(reserve, to)) {
        to.mBase = static_cast<unsigned char*>(pages::ReservePages(reserve));
        if (!to.mBase) return false;
        to.mReserved = reserve;
    }
    if (to.mCommitted < bytes) {
        std::size_t commit = std::min(pages::RoundToPages(std::max(bytes, kFirstCommit)), to.mReserved);
        if (!pages::CommitPages(to.mBase + to.mCommitted, commit - to.mCommitted)) {
            commit = pages::RoundToPages(bytes);
            if (!pages::CommitPages(to.mBase + to.mCommitted, commit - to.mCommitted)) {
                if (!PutSpare(to)) pages::ReleasePages(to.mBase, to.mReserved);
                return false;
            }
        }
        to.mCommitted = commit;
    }
    if (mBytes) std::memcpy(to.mBase, mData, mBytes);
    _Free();
    mData = to.mBase;
    mCapacity = to.mCommitted;
    mReserved = to.mReserved;
    // The front of a spare holds what its last store wrote there: zeroed
    // again when this store grows over it.
    mTouched = std::max(mBytes, to.mTouched);
    return true;
}

} // namespace qor::gal
