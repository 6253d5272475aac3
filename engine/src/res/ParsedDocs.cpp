#include "res/ParsedDocs.h"

#include <cstdlib>
#include <cstring>

#include "res/CResContext.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/NameTableEnd.h"

namespace qor::res {

namespace {

// The kept contexts hold names: they go before the name table does.
void ClearRun() { CParsedDocs::OfThisRun().Clear(); }

} // namespace

CParsedDocs& CParsedDocs::OfThisRun()
{
    // Never destroyed: the name table's end empties it, and a load made while
    // the program's statics go away still finds it whole.
    static CParsedDocs* const sRun = [] {
        vyn::AddNameTableEndHook(&ClearRun);
        return new CParsedDocs;
    }();
    return *sRun;
}

bool CParsedDocs::_OnKeepingThread()
{
    const std::thread::id self = std::this_thread::get_id();
    if (mThread == std::thread::id()) mThread = self;
    return mThread == self;
}

bool CParsedDocs::Load(const unsigned char* bytes, std::uint32_t size, CRes& res)
{
    if (!bytes) return false;
    const std::lock_guard<std::mutex> hold(mLock);
    if (mCount == 0 || mThread != std::this_thread::get_id()) return false;
    // Newest first: a document just loaded is the likeliest to come again.
    for (std::uint32_t i = mCount; i-- > 0;) {
        const TEntry& e = mEntries[i];
        if (e.mSize != size || std::memcmp(e.mBytes, bytes, size) != 0) continue;
        const std::uint64_t blockSize = e.mCounts.BlockSize();
        void* block = vyn::mem::AllocUnfilled(static_cast<unsigned int>(blockSize), vyn::mem::kDefaultCategory);
        if (!block) return false;
        std::memcpy(block, bytes + e.mImageAt, static_cast<std::size_t>(blockSize));
        if (res.SetCheckedData(e.mContext, block, e.mCounts)) return true;
        vyn::mem::Free(block);
        return false;
    }
    return false;
}

void CParsedDocs::Keep(const unsigned char* bytes, std::uint32_t size, CResContext* context, std::uint32_t imageAt,
                       const TResCounts& counts)
{
    if (!bytes || !context || size > kMaxDocument || imageAt > size || counts.BlockSize() > size - imageAt) return;
    const std::lock_guard<std::mutex> hold(mLock);
    if (!_OnKeepingThread()) return;
    for (std::uint32_t i = 0; i < mCount; ++i)
        if (mEntries[i].mSize == size && std::memcmp(mEntries[i].mBytes, bytes, size) == 0) return;
    // Taken from the system, not the engine's pools: the copies must not
    // count as a caller's allocations.
    auto* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (!copy) return; // not kept: the next load reads the long way
    std::memcpy(copy, bytes, size);
    while (mCount && (mCount == kMaxCount || mBytes + size > kMaxTotal)) _DropOldest();
    context->AddRef();
    mEntries[mCount++] = TEntry{copy, size, imageAt, counts, context};
    mBytes += size;
}

void CParsedDocs::_DropOldest()
{
    TEntry gone = mEntries[0];
    std::memmove(&mEntries[0], &mEntries[1], (mCount - 1) * sizeof(TEntry));
    mEntries[--mCount] = TEntry{};
    mBytes -= gone.mSize;
    std::free(gone.mBytes);
    gone.mContext->Release();
}

void CParsedDocs::Clear()
{
    const std::lock_guard<std::mutex> hold(mLock);
    while (mCount) _DropOldest();
}

std::uint32_t CParsedDocs::GetCount() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mCount;
}

} // namespace qor::res
