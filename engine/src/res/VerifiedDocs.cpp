#include "res/VerifiedDocs.h"

#include <cstdlib>
#include <cstring>

#include "vyn/streams/CMD5.h"

namespace qor::res {

CVerifiedDocs& CVerifiedDocs::OfThisRun()
{
    // Never destroyed: a load made while the program's statics go away
    // still finds it whole.
    static CVerifiedDocs* const sRun = new CVerifiedDocs;
    return *sRun;
}

int CVerifiedDocs::_Find(const unsigned char* body, std::uint32_t size, const unsigned char* digest) const
{
    // Newest first: a document just loaded is the likeliest to come again.
    for (std::uint32_t i = mCount; i-- > 0;) {
        const TEntry& e = mEntries[i];
        if (e.mSize == size && std::memcmp(e.mDigest, digest, kDigestSize) == 0 &&
            (size == 0 || std::memcmp(e.mBody, body, size) == 0))
            return int(i);
    }
    return -1;
}

void CVerifiedDocs::_DropOldest()
{
    mBytes -= mEntries[0].mSize;
    std::free(mEntries[0].mBody);
    std::memmove(&mEntries[0], &mEntries[1], (mCount - 1) * sizeof(TEntry));
    mEntries[--mCount] = TEntry{};
}

void CVerifiedDocs::_Keep(const unsigned char* body, std::uint32_t size, const unsigned char* digest)
{
    if (size > kMaxDocument) return;
    unsigned char* copy = nullptr;
    if (size) {
        // Taken from the system, not the engine's pools: the run's copies
        // outlive any pool and must not count as a caller's allocations.
        copy = static_cast<unsigned char*>(std::malloc(size));
        if (!copy) return; // not kept: the next load digests again
        std::memcpy(copy, body, size);
    }
    while (mCount && (mCount == kMaxCount || mBytes + size > kMaxTotal)) _DropOldest();
    TEntry& e = mEntries[mCount++];
    e.mBody = copy;
    e.mSize = size;
    std::memcpy(e.mDigest, digest, kDigestSize);
    e.mImageChecked = false;
    mBytes += size;
}

bool CVerifiedDocs::Check(const unsigned char* body, std::uint32_t size, const unsigned char* digest,
                          bool* imageChecked)
{
    if (imageChecked) *imageChecked = false;
    if (!digest || (!body && size)) return false;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        if (const int at = _Find(body, size, digest); at >= 0) {
            if (imageChecked) *imageChecked = mEntries[at].mImageChecked;
            return true;
        }
    }
    // Digested outside the lock: other loads need not wait for it.
    unsigned char computed[kDigestSize];
    vyn::CMD5 md5;
    md5.AddData(body, size);
    md5.GetHash(computed);
    if (std::memcmp(computed, digest, kDigestSize) != 0) return false;
    const std::lock_guard<std::mutex> hold(mLock);
    if (_Find(body, size, digest) < 0) _Keep(body, size, digest);
    return true;
}

void CVerifiedDocs::MarkImageChecked(const unsigned char* body, std::uint32_t size, const unsigned char* digest)
{
    if (!digest || (!body && size)) return;
    const std::lock_guard<std::mutex> hold(mLock);
    if (const int at = _Find(body, size, digest); at >= 0) mEntries[at].mImageChecked = true;
}

bool CVerifiedDocs::IsKept(const unsigned char* body, std::uint32_t size, const unsigned char* digest) const
{
    if (!digest || (!body && size)) return false;
    const std::lock_guard<std::mutex> hold(mLock);
    return _Find(body, size, digest) >= 0;
}

void CVerifiedDocs::Clear()
{
    const std::lock_guard<std::mutex> hold(mLock);
    while (mCount) _DropOldest();
}

std::uint32_t CVerifiedDocs::GetCount() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mCount;
}

std::uint32_t CVerifiedDocs::GetKeptBytes() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mBytes;
}

} // namespace qor::res
