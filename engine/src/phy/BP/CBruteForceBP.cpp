/*
 * Finds overlaps by testing proxies one by one, without an index. Proxies sit in a dynamic and a
 * static pool, and a search walks the pools' used lists and hands candidates to TestPair or
 * TestSinglePair. These ask the filter, then the box test, and pass survivors to StorePair, whose
 * results add up to the search's answer. Nothing is derived from the boxes, so Set needs no later
 * update step. mNumProxies covers both pools and has to follow additions and removals in either.
 */
#include "phy/BP/CBruteForceBP.h"

#include <initializer_list>

#include "phy/BP/PairReport.h"
#include "phy/BP/PoolWalk.h"

namespace qor::phy::bp {

namespace {

using TBFPool = CBruteForceBP::TPool;
using TBFEntry = TBFPool::TEntry;

// The cast works only while the proxy is the first thing in its pool entry; a member placed before
// mValue would break it.
TBFEntry* EntryOfBF(TProxy* p) { return reinterpret_cast<TBFEntry*>(static_cast<TBFProxy*>(p)); }

// The filter is asked before the boxes are compared, so it also sees pairs that do not overlap.
unsigned TestPair(TBFProxy* a, TBFProxy* b, TPairTable* table, TPairFilterCB cb, bool persistent)
{
    if (!FilterAccepts(cb, a, b) || !a->mBV.Overlaps(b->mBV)) return 0;
    return StorePair(table, a, b, persistent);
}

unsigned TestSinglePair(TProxy* q, const col::TSimpleBV3& bv, TBFProxy* p, TPairTable* table, TPairFilterCB cb,
                        bool persistent)
{
    if (!FilterAccepts(cb, q, p) || !bv.Overlaps(p->mBV)) return 0;
    return StorePair(table, q, p, persistent);
}

} // namespace

unsigned BF_OPTF_Persistent(TBFProxy* a, TBFProxy* b, TPairTable* table, TPairFilterCB cb)
{
    return TestPair(a, b, table, cb, true);
}

unsigned BF_OPTF_NotPersistent(TBFProxy* a, TBFProxy* b, TPairTable* table, TPairFilterCB cb)
{
    return TestPair(a, b, table, cb, false);
}

unsigned BF_OPTF_Single_Persistent(TProxy* query, const col::TSimpleBV3& bv, TBFProxy* p, TPairTable* table,
                                   TPairFilterCB cb)
{
    return TestSinglePair(query, bv, p, table, cb, true);
}

unsigned BF_OPTF_Single_NotPersistent(TProxy* query, const col::TSimpleBV3& bv, TBFProxy* p, TPairTable* table,
                                      TPairFilterCB cb)
{
    return TestSinglePair(query, bv, p, table, cb, false);
}

// Both pools get the full capacity, since the split between dynamic and static is not known yet.
// The pools take 16-bit sizes.
CBruteForceBP::CBruteForceBP(unsigned capacity)
    : mDynamic(static_cast<std::uint16_t>(capacity)), mStatic(static_cast<std::uint16_t>(capacity))
{
    mRCI.mOwner = this;
}

// The stored flags choose the pool, and the dynamic bit wins if both kinds are set. A pool that
// gives no entry makes the answer 0, the same id GetProxyId uses for "not found".
TProxyId CBruteForceBP::Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags)
{
    const std::uint32_t stored = StoredProxyFlags(flags);
    TPool& pool = (stored & eProxyDynamic) ? mDynamic : mStatic;
    TBFEntry* e = pool.New();
    if (!e) return 0;
    TBFProxy& p = e->mValue;
    p.mObject = object;
    p.mUserData = userData;
    p.mFlags = stored;
    p.mBV = bv;
    p.mStamp = mRevision;
    ++mNumProxies;
    return IdOf(&p);
}

void CBruteForceBP::Set(TProxyId id, const col::TSimpleBV3& bv)
{
    auto* p = static_cast<TBFProxy*>(ProxyOf(id));
    p->mBV = bv;
    p->mStamp = mRevision;
}

// The box is reset while the proxy is still in its pool; after Delete the entry is no longer this
// code's to write.
void CBruteForceBP::Remove(TProxyId id)
{
    TProxy* p = ProxyOf(id);
    static_cast<TBFProxy*>(p)->mBV = col::TSimpleBV3();
    PoolOf(p).Delete(EntryOfBF(p));
    --mNumProxies;
}

// A linear search, dynamic pool first, so an object added more than once answers with the first
// proxy met.
TProxyId CBruteForceBP::GetProxyId(void* object) const
{
    for (const TPool* pool : {&mDynamic, &mStatic})
        for (TEntryId id = pool->GetUsedHead(); id != kNoEntry; id = NextIn(*pool, id))
            if (pool->Entry(id).mValue.mObject == object) return IdOf(&pool->Entry(id).mValue);
    return 0;
}

void CBruteForceBP::Clear()
{
    mDynamic.Clear();
    mStatic.Clear();
    mNumProxies = 0;
}

// Leaves mNumProxies alone: RemoveProxies subtracts the sum for both pools.
unsigned CBruteForceBP::RemoveFrom(TPool& pool, std::uint32_t mask)
{
    return pool.DeleteIf([&](TBFProxy& p) {
        if (!(p.mFlags & mask)) return false;
        p.mBV = col::TSimpleBV3();
        return true;
    });
}

unsigned CBruteForceBP::RemoveProxies(int mask)
{
    const auto m = static_cast<std::uint32_t>(mask);
    const unsigned removed = RemoveFrom(mDynamic, m) + RemoveFrom(mStatic, m);
    mNumProxies -= removed;
    return removed;
}

// A proxy is visited when it shares at least one bit with mask. The next id is read after fn
// returns, so fn must leave the visited entry in its list.
unsigned CBruteForceBP::Map(int mask, TProxyVisitor fn, void* data) const
{
    const auto m = static_cast<std::uint32_t>(mask);
    unsigned n = 0;
    for (const TPool* pool : {&mDynamic, &mStatic})
        for (TEntryId id = pool->GetUsedHead(); id != kNoEntry; id = NextIn(*pool, id)) {
            const TBFProxy& p = pool->Entry(id).mValue;
            if (p.mFlags & m) {
                fn(&p, data);
                ++n;
            }
        }
    return n;
}

// Within a pool the inner walk starts after the outer entry, so a pair is tested once and never
// with itself: proxies 1, 2, 3 give (1,2), (1,3) and (2,3). Mixed pairs pass the static proxy
// first.
unsigned CBruteForceBP::TestAll(TPairTable* table, TPairFilterCB cb, int mode)
{
    const bool persistent = (mode & eTestPersistent) != 0;
    unsigned n = 0;
    auto within = [&](TPool& pool) {
        for (TEntryId i = pool.GetUsedHead(); i != kNoEntry; i = NextIn(pool, i))
            for (TEntryId j = NextIn(pool, i); j != kNoEntry; j = NextIn(pool, j))
                n += TestPair(&pool.Entry(i).mValue, &pool.Entry(j).mValue, table, cb, persistent);
    };
    if (mode & eTestStaticStatic) within(mStatic);
    if (mode & eTestStaticDynamic)
        for (TEntryId s = mStatic.GetUsedHead(); s != kNoEntry; s = NextIn(mStatic, s))
            for (TEntryId d = mDynamic.GetUsedHead(); d != kNoEntry; d = NextIn(mDynamic, d))
                n += TestPair(&mStatic.Entry(s).mValue, &mDynamic.Entry(d).mValue, table, cb, persistent);
    if (mode & eTestDynamicDynamic) within(mDynamic);
    return n;
}

// The query has no kind of its own here: the static-static bit selects the static pool and the
// dynamic-dynamic bit the dynamic one. The static-dynamic bit selects nothing.
unsigned CBruteForceBP::TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb,
                                   int mode)
{
    const bool persistent = (mode & eTestPersistent) != 0;
    unsigned n = 0;
    auto against = [&](TPool& pool) {
        for (TEntryId i = pool.GetUsedHead(); i != kNoEntry; i = NextIn(pool, i))
            n += TestSinglePair(query, bv, &pool.Entry(i).mValue, table, cb, persistent);
    };
    if (mode & eTestStaticStatic) against(mStatic);
    if (mode & eTestDynamicDynamic) against(mDynamic);
    return n;
}

void CBruteForceBP::DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>&) const
{
    auto draw = [&](const TPool& pool, float blue) {
        for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id)) {
            const TBFProxy& p = pool.Entry(id).mValue;
            // With the pool's blue, this makes free dynamic proxies cyan, fixed dynamic ones blue,
            // free static ones green and fixed static ones black.
            const float g = (p.mFlags & eProxyFixed) ? 0.0f : 1.0f;
            col::DrawSimpleBV(dbg, p.mBV, GVec4<float>{0.0f, g, blue, 1.0f}, 0.5f);
        }
    };
    draw(mDynamic, 1.0f);
    draw(mStatic, 0.0f);
}

void CBruteForceBP::TRayCastIterator::_Begin()
{
    mMask = mFlags & (eProxyDynamic | eProxyStatic);
    // A null ray leaves mPool null, which makes _Next answer null at once.
    if (IsNullRay(mDir, mLength)) {
        mPool = nullptr;
        mCursor = kNoEntry;
        return;
    }
    mPool = mOwner->mDynamic.GetUsedHead() != kNoEntry ? &mOwner->mDynamic : &mOwner->mStatic;
    mCursor = mPool->GetUsedHead();
}

TProxy* CBruteForceBP::TRayCastIterator::_Next()
{
    while (mPool) {
        if (mCursor == kNoEntry) {
            // The dynamic pool is walked first, then the static one.
            if (mPool == &mOwner->mDynamic) {
                mPool = &mOwner->mStatic;
                mCursor = mPool->GetUsedHead();
                continue;
            }
            mPool = nullptr;
            break;
        }
        TBFProxy& p = mPool->Entry(mCursor).mValue;
        // The cursor moves on before the test, so the call after a hit resumes behind the returned
        // proxy.
        mCursor = NextIn(*mPool, mCursor);
        col::TIntervalMinMax interval{0.0f, -1.0f};
        if ((!mFilter || mFilter(p.mObject, p.mUserData, mFilterData)) && (p.mFlags & mMask) &&
            p.mBV.TestRay(mOrigin, mDir, mLength, interval))
            return &p;
    }
    return nullptr;
}

} // namespace qor::phy::bp
