#include "phy/BP/CSweepAndPruneBP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "phy/BP/PairReport.h"
#include "phy/BP/PoolWalk.h"
#include "vyn/GuiDebug.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QOR_SAP_SSE 1
#endif

namespace qor::phy::bp {

namespace {

using TSAPPool = CSweepAndPruneBP::TPool;
using TSAPEntry = TSAPPool::TEntry;
using col::TIntervalMinMax;

TSAPEntry* EntryOfSAP(TProxy* p) { return reinterpret_cast<TSAPEntry*>(static_cast<TSAPProxy*>(p)); }

bool IsEmpty(const TIntervalMinMax& i) { return i.mMax < i.mMin; }

unsigned IsNaN(float v) { return v != v ? 1u : 0u; }

// A volume's extent across the axis, grown past the projection's rounding so
// two volumes that overlap never look apart on it; it only prunes, the
// volume test decides.
TIntervalMinMax Widened(const TIntervalMinMax& i)
{
    const float slack = 1e-5f * (std::fabs(i.mMin) + std::fabs(i.mMax)) + 1e-6f;
    return {i.mMin - slack, i.mMax + slack};
}

// Clearly apart: neither side NaN (a NaN extent prunes nothing).
bool Apart(const TIntervalMinMax& a, const TIntervalMinMax& b) { return a.mMin > b.mMax || b.mMin > a.mMax; }

// Touching intervals meet; an empty one meets nothing.
bool Meet(const TIntervalMinMax& a, const TIntervalMinMax& b)
{
    return !IsEmpty(a) && !IsEmpty(b) && !(a.mMin > b.mMax) && !(a.mMax < b.mMin);
}

// The interval test only prunes: the volumes decide, so the pairs reported
// are exactly the overlapping ones, whatever the axis.
unsigned TestPair(TProxy* p, const col::TSimpleBV3& pbv, const TIntervalMinMax& pi, TSAPProxy* q, TPairTable* table,
                  TPairFilterCB cb, bool persistent)
{
    if (!FilterAccepts(cb, p, q) || !Meet(pi, q->mInterval) || !pbv.Overlaps(q->mBV)) return 0;
    return StorePair(table, p, q, persistent);
}

// Active list of the sweep: descending by interval end, so the proxy that
// leaves next is the last.
using TActive = std::vector<TSAPProxy*>;

void InsertActive(TActive& list, TSAPProxy* x)
{
    const auto at = std::lower_bound(list.begin(), list.end(), x, [](const TSAPProxy* e, const TSAPProxy* v) {
        return e->mInterval.mMax > v->mInterval.mMax;
    });
    list.insert(at, x);
}

float StartOf(TSAPPool& pool, TEntryId id) { return pool.Entry(id).mValue.mInterval.mMin; }

// Sorts the used list by interval start, moving only the proxies out of
// place, which is cheap when a few moved a little since the last sort. The
// sort is stable, so it orders the list exactly as the merge sort would.
// Answers false when a start is NaN (no order to agree on) or the moves take
// more than budget steps; the list is then a permutation that keeps equal
// starts in their old order, so the merge sort still gives the same result.
// The caller knows whether any start is NaN, which spares a walk.
bool SortFew(TSAPPool& pool, unsigned budget, bool anyNaN)
{
    if (anyNaN) return false;
    const TEntryId head = pool.GetUsedHead();
    const unsigned n = pool.GetNumUsed();
    TEntryId first = head;
    TEntryId tail = head; // the last of the sorted run
    for (unsigned k = 1; k < n; ++k) {
        const TEntryId cur = pool.Entry(tail).mNext;
        const float key = StartOf(pool, cur);
        if (!(key < StartOf(pool, tail))) {
            tail = cur;
            continue;
        }
        // Walk back to the first proxy of the run that starts after cur.
        TEntryId at = tail;
        while (at != first && key < StartOf(pool, pool.Entry(at).mPrev)) {
            at = pool.Entry(at).mPrev;
            if (budget-- == 0) {
                pool.SetUsedHead(first);
                return false;
            }
        }
        TSAPEntry& c = pool.Entry(cur);
        pool.Entry(c.mPrev).mNext = c.mNext;
        pool.Entry(c.mNext).mPrev = c.mPrev;
        TSAPEntry& a = pool.Entry(at);
        c.mPrev = a.mPrev;
        c.mNext = at;
        pool.Entry(a.mPrev).mNext = cur;
        a.mPrev = cur;
        if (at == first) first = cur;
    }
    pool.SetUsedHead(first);
    return true;
}

} // namespace

unsigned SAP_OPTF_Persistent(TSAPProxy* p, TSAPProxy* q, TPairTable* table, TPairFilterCB cb)
{
    return TestPair(p, p->mBV, p->mInterval, q, table, cb, true);
}

unsigned SAP_OPTF_NotPersistent(TSAPProxy* p, TSAPProxy* q, TPairTable* table, TPairFilterCB cb)
{
    return TestPair(p, p->mBV, p->mInterval, q, table, cb, false);
}

unsigned SAP_OPTF_Single_Persistent(TProxy* query, const col::TSimpleBV3& bv, const TIntervalMinMax& interval,
                                    TSAPProxy* q, TPairTable* table, TPairFilterCB cb)
{
    return TestPair(query, bv, interval, q, table, cb, true);
}

unsigned SAP_OPTF_Single_NotPersistent(TProxy* query, const col::TSimpleBV3& bv, const TIntervalMinMax& interval,
                                       TSAPProxy* q, TPairTable* table, TPairFilterCB cb)
{
    return TestPair(query, bv, interval, q, table, cb, false);
}

CSweepAndPruneBP::CSweepAndPruneBP(unsigned capacity)
    : mPools{TPool(static_cast<std::uint16_t>(capacity)), TPool(static_cast<std::uint16_t>(capacity)),
             TPool(static_cast<std::uint16_t>(capacity))}
{
    mRCI.mOwner = this;
}

void CSweepAndPruneBP::SetAcross(TSpecificProxy& p)
{
    p.mAcrossY = Widened(p.mBV.ProjectOnAxis({}, {0, 1, 0}));
    p.mAcrossZ = Widened(p.mBV.ProjectOnAxis({}, {0, 0, 1}));
}

TIntervalMinMax CSweepAndPruneBP::Project(const col::TSimpleBV3& bv) const
{
    return bv.ProjectOnAxis(mAxisOrigin, mAxisDir);
}

TProxyId CSweepAndPruneBP::Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags)
{
    const std::uint32_t stored = StoredProxyFlags(flags);
    const EPool which = PoolFor(stored);
    TSAPEntry* e = mPools[which].New();
    if (!e) return 0;
    ++mChanges[which];
    ++mRayChanges;
    ForgetCandidates();
    TSAPProxy& p = e->mValue;
    p.mObject = object;
    p.mFlags = stored;
    p.mStamp = mRevision;
    p.mUserData = userData;
    p.mInterval = Project(bv);
    mNaNStarts[which] += IsNaN(p.mInterval.mMin);
    p.mBV = bv;
    SetAcross(p);
    ++mNumProxies;
    return IdOf(&p);
}

void CSweepAndPruneBP::Set(TProxyId id, const col::TSimpleBV3& bv)
{
    auto* p = static_cast<TSAPProxy*>(ProxyOf(id));
    ++mRayChanges;
    const EPool which = PoolFor(p->mFlags);
    mNaNStarts[which] -= IsNaN(p->mInterval.mMin);
    p->mInterval = Project(bv);
    mNaNStarts[which] += IsNaN(p->mInterval.mMin);
    p->mBV = bv;
    SetAcross(*p);
    p->mStamp = mRevision;
    if (which == ePoolA && p->mMoveMark != mMoveMark) {
        p->mMoveMark = mMoveMark;
        mMoved.push_back(p);
    }
    const TPool& pool = mPools[which];
    const TSAPEntry& e = *EntryOfSAP(p);
    const float m = p->mInterval.mMin;
    if (e.mId != pool.GetUsedHead() && m < pool.Entry(e.mPrev).mValue.mInterval.mMin)
        ++mChanges[which];
    else if (e.mNext != pool.GetUsedHead() && m > pool.Entry(e.mNext).mValue.mInterval.mMin)
        ++mChanges[which];
}

void CSweepAndPruneBP::Remove(TProxyId id)
{
    ForgetCandidates();
    ++mRayChanges;
    TProxy* p = ProxyOf(id);
    static_cast<TSAPProxy*>(p)->mBV = col::TSimpleBV3();
    mNaNStarts[PoolFor(p->mFlags)] -= IsNaN(static_cast<TSAPProxy*>(p)->mInterval.mMin);
    TPool& pool = mPools[PoolFor(p->mFlags)];
    // The pool moves its head to the freed record's successor; putting the
    // old head back keeps the list sorted, so removal needs no re-sort.
    const TEntryId head = pool.GetUsedHead();
    TSAPEntry* e = EntryOfSAP(p);
    const bool wasHead = e->mId == head;
    pool.Delete(e);
    if (!wasHead && pool.GetUsedHead() != kNoEntry) pool.SetUsedHead(head);
    --mNumProxies;
}

TProxyId CSweepAndPruneBP::GetProxyId(void* object) const
{
    for (const TPool& pool : mPools)
        for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id))
            if (pool.Entry(id).mValue.mObject == object) return IdOf(&pool.Entry(id).mValue);
    return 0;
}

void CSweepAndPruneBP::Clear()
{
    ForgetCandidates();
    ++mRayChanges;
    for (unsigned k = 0; k < eNumPools; ++k) {
        mPools[k].Clear();
        mChanges[k] = 0;
        mNaNStarts[k] = 0;
    }
    mNumProxies = 0;
}

unsigned CSweepAndPruneBP::RemoveProxies(int mask)
{
    const auto m = static_cast<std::uint32_t>(mask);
    unsigned removed = 0;
    ForgetCandidates();
    ++mRayChanges;
    for (unsigned k = 0; k < eNumPools; ++k) {
        TPool& pool = mPools[k];
        // The first survivor in list order becomes the head, so the list
        // stays sorted whatever the pool does with its head on each free.
        TEntryId keep = pool.GetUsedHead();
        while (keep != kNoEntry && (pool.Entry(keep).mValue.mFlags & m)) keep = NextIn(pool, keep);
        removed += pool.DeleteIf([&](TSAPProxy& p) {
            if (!(p.mFlags & m)) return false;
            p.mBV = col::TSimpleBV3();
            mNaNStarts[k] -= IsNaN(p.mInterval.mMin);
            return true;
        });
        if (keep != kNoEntry) pool.SetUsedHead(keep);
    }
    mNumProxies -= removed;
    return removed;
}

unsigned CSweepAndPruneBP::Map(int mask, TProxyVisitor fn, void* data) const
{
    const auto m = static_cast<std::uint32_t>(mask);
    unsigned n = 0;
    for (const TPool& pool : mPools)
        for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id)) {
            const TSAPProxy& p = pool.Entry(id).mValue;
            if (p.mFlags & m) {
                fn(&p, data);
                ++n;
            }
        }
    return n;
}

void CSweepAndPruneBP::Update()
{
    ++mRayChanges;
    for (unsigned k = 0; k < eNumPools; ++k) {
        if (mChanges[k] == 0) continue;
        TPool& pool = mPools[k];
        const unsigned n = pool.GetNumUsed();
        if (n > 1 && !SortFew(pool, 4 * n + 64, mNaNStarts[k] != 0))
            pool.SetUsedHead(
                pool.Sort_IPMS(pool.GetUsedHead(), n, [](const TSAPProxy& p) { return p.mInterval.mMin; }));
        mChanges[k] = 0;
    }
}

unsigned CSweepAndPruneBP::Sweep(TPool& pp, TPool& qp, TPairTable* table, TPairFilterCB cb, bool persistent)
{
    TActive activeP, activeQ;
    TEntryId a = pp.GetUsedHead(), b = qp.GetUsedHead();
    auto proxyIn = [](TPool& pool, TEntryId id) { return &pool.Entry(id).mValue; };
    auto minOf = [](TPool& pool, TEntryId id) { return pool.Entry(id).mValue.mInterval.mMin; };
    auto lastMax = [](const TActive& l) { return l.back()->mInterval.mMax; };
    unsigned n = 0;
    while (!(a == kNoEntry && activeP.empty())) {
        const bool takeA = a != kNoEntry && (b == kNoEntry || minOf(pp, a) < minOf(qp, b));
        const bool any = takeA || b != kNoEntry;
        if (any) {
            const float xmin = takeA ? minOf(pp, a) : minOf(qp, b);
            if ((activeP.empty() || xmin <= lastMax(activeP)) && (activeQ.empty() || xmin <= lastMax(activeQ))) {
                if (takeA) {
                    InsertActive(activeP, proxyIn(pp, a));
                    a = NextIn(pp, a);
                } else {
                    InsertActive(activeQ, proxyIn(qp, b));
                    b = NextIn(qp, b);
                }
                continue;
            }
        }
        // The active proxy that ends first leaves, paired with every proxy
        // still active in the other list; static proxies go first.
        if (!activeP.empty() && (activeQ.empty() || lastMax(activeQ) >= lastMax(activeP))) {
            TSAPProxy* p = activeP.back();
            activeP.pop_back();
            for (TSAPProxy* q : activeQ) n += TestPair(q, q->mBV, q->mInterval, p, table, cb, persistent);
        } else {
            TSAPProxy* q = activeQ.back();
            activeQ.pop_back();
            for (TSAPProxy* p : activeP) n += TestPair(q, q->mBV, q->mInterval, p, table, cb, persistent);
        }
    }
    return n;
}

unsigned CSweepAndPruneBP::TestAll(TPairTable* table, TPairFilterCB cb, int mode)
{
    const bool persistent = (mode & eTestPersistent) != 0;
    TPool& pa = mPools[ePoolA];
    unsigned n = 0;
    if ((mode & eTestStaticDynamic) && pa.GetNumUsed() != 0) {
        if (mPools[ePoolB].GetNumUsed() != 0) n += Sweep(pa, mPools[ePoolB], table, cb, persistent);
        if (mPools[ePoolC].GetNumUsed() != 0) n += Sweep(pa, mPools[ePoolC], table, cb, persistent);
    }
    if ((mode & eTestDynamicDynamic) && pa.GetNumUsed() != 0) n += PairsWithin(pa, table, cb, persistent);
    return n;
}

unsigned CSweepAndPruneBP::PairsWithin(TPool& pool, TPairTable* table, TPairFilterCB cb, bool persistent)
{
    // The intervals in list order, gathered so the scans read them without
    // chasing the pool's links; each proxy learns its place in the list.
    mScan.clear();
    for (auto& column : mScanBox) column.clear();
    float widest = 0.0f;
    bool ordered = mChanges[ePoolA] == 0;
    for (TEntryId i = pool.GetUsedHead(); i != kNoEntry && ordered; i = NextIn(pool, i)) {
        TSAPProxy* p = &pool.Entry(i).mValue;
        const TIntervalMinMax& iv = p->mInterval;
        // A NaN end orders nothing, so the list could not be trusted as sorted.
        ordered = iv.mMin == iv.mMin && iv.mMax == iv.mMax;
        if (!IsEmpty(iv)) widest = std::max(widest, iv.mMax - iv.mMin);
        p->mRank = static_cast<std::uint32_t>(mScan.size());
        mScan.push_back({iv.mMin, iv.mMax, p->mAcrossY, p->mAcrossZ, p, p->mMoveMark == mMoveMark});
        const float box[6] = {iv.mMin, iv.mMax, p->mAcrossY.mMin, p->mAcrossY.mMax, p->mAcrossZ.mMin, p->mAcrossZ.mMax};
        for (int c = 0; c < 6; ++c) mScanBox[c].push_back(box[c]);
    }
    // Padding so four-wide reads past the last proxy stay in bounds.
    for (auto& column : mScanBox) column.resize(mScan.size() + 4, 0.0f);
    unsigned n = 0;
    if (!ordered) {
        // Out of order since the last Update: every pair of the list.
        ForgetCandidates();
        for (TEntryId i = pool.GetUsedHead(); i != kNoEntry; i = NextIn(pool, i)) {
            TSAPProxy* p = &pool.Entry(i).mValue;
            for (TEntryId j = NextIn(pool, i); j != kNoEntry; j = NextIn(pool, j))
                n += TestPair(p, p->mBV, p->mInterval, &pool.Entry(j).mValue, table, cb, persistent);
        }
        return n;
    }
    // Candidates are the pairs whose intervals meet and whose extents across
    // the axis are not apart; each is stored earlier proxy first, in list
    // order, as the full double loop would store it.
    auto candidate = [&](std::size_t i, std::size_t j) {
        const TScanItem& a = mScan[i];
        const TScanItem& b = mScan[j];
        if (IsEmpty({a.mMin, a.mMax}) || IsEmpty({b.mMin, b.mMax}) || a.mMin > b.mMax || b.mMin > a.mMax ||
            Apart(a.mY, b.mY) || Apart(a.mZ, b.mZ))
            return;
        TCandidate c{a.mProxy, b.mProxy, kOverlapNotAsked};
        n += TestCandidate(c, table, cb, persistent, false);
        mNextCandidates.push_back(c);
    };
    const std::size_t count = mScan.size();
    mNextCandidates.clear();
    if (!mCandidatesValid) {
        // Sorted by start, the proxies after p that its interval meets are
        // the run that starts before p ends.
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t j = i + 1; j < count && !(mScan[j].mMin > mScan[i].mMax); ++j) candidate(i, j);
    } else {
        // Only moved proxies can have changed their candidates: the pairs of
        // two unmoved proxies stand (a stable sort keeps their order), the
        // moved ones look for theirs in the sorted list. No interval starts
        // more than the widest one's length before a proxy it meets.
        const bool hinted = table && table == mHintTable && table->GetEpoch() == mHintEpoch;
        for (TCandidate c : mCandidates)
            if (!mScan[c.mA->mRank].mMoved && !mScan[c.mB->mRank].mMoved) {
                n += TestCandidate(c, table, cb, persistent, hinted);
                mNextCandidates.push_back(c);
            }
        for (const TSAPProxy* m : mMoved) {
            const std::size_t i = m->mRank;
            const TScanItem& a = mScan[i];
            if (IsEmpty({a.mMin, a.mMax})) continue;
            // A pair of two moved proxies is taken from its earlier one. The
            // window is found by halving the sorted starts; its boxes are
            // compared four at a time before any candidate is made, since
            // most of a crowded window lies apart across the axis.
            const float* starts = mScanBox[0].data();
            const float from = a.mMin - widest;
            const std::size_t lo = static_cast<std::size_t>(std::lower_bound(starts, starts + i, from) - starts);
            const std::size_t hi =
                static_cast<std::size_t>(std::upper_bound(starts + i + 1, starts + count, a.mMax) - starts);
            for (std::size_t end = i; end > lo;) {
                const std::size_t at = end - std::min<std::size_t>(4, end - lo);
                unsigned hits = Touching(a, at) & ((1u << (end - at)) - 1u);
                while (hits != 0) {
                    const unsigned bit = 31u - static_cast<unsigned>(std::countl_zero(hits));
                    hits &= ~(1u << bit);
                    if (!mScan[at + bit].mMoved) candidate(at + bit, i);
                }
                end = at;
            }
            for (std::size_t at = i + 1; at < hi; at += 4) {
                unsigned hits = Touching(a, at) & ((1u << std::min<std::size_t>(4, hi - at)) - 1u);
                while (hits != 0) {
                    const unsigned bit = static_cast<unsigned>(std::countr_zero(hits));
                    hits &= hits - 1;
                    candidate(i, at + bit);
                }
            }
        }
    }
    mCandidates.swap(mNextCandidates);
    mCandidatesValid = true;
    mHintTable = table;
    mHintEpoch = table ? table->GetEpoch() : 0;
    mMoved.clear();
    ++mMoveMark;
    return n;
}

unsigned CSweepAndPruneBP::Touching(const TScanItem& a, std::size_t at) const
{
    // Bit k: the boxes of a and of scan item at + k are not apart on any
    // axis (a NaN bound parts nothing). Only a pre-filter: the candidate
    // test decides.
#ifdef QOR_SAP_SSE
    const float own[6] = {a.mMin, a.mMax, a.mY.mMin, a.mY.mMax, a.mZ.mMin, a.mZ.mMax};
    __m128 apart = _mm_setzero_ps();
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 otherMin = _mm_loadu_ps(mScanBox[2 * axis].data() + at);
        const __m128 otherMax = _mm_loadu_ps(mScanBox[2 * axis + 1].data() + at);
        apart = _mm_or_ps(apart, _mm_cmpgt_ps(otherMin, _mm_set1_ps(own[2 * axis + 1])));
        apart = _mm_or_ps(apart, _mm_cmplt_ps(otherMax, _mm_set1_ps(own[2 * axis])));
    }
    return static_cast<unsigned>(_mm_movemask_ps(apart)) ^ 0xFu;
#else
    unsigned hits = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const TScanItem& b = mScan[std::min(at + k, mScan.size() - 1)];
        const bool apart = b.mMin > a.mMax || b.mMax < a.mMin || Apart(a.mY, b.mY) || Apart(a.mZ, b.mZ);
        hits |= static_cast<unsigned>(!apart) << k;
    }
    return hits;
#endif
}

void CSweepAndPruneBP::ForgetCandidates()
{
    mCandidatesValid = false;
    mCandidates.clear();
    mMoved.clear();
    ++mMoveMark;
}

unsigned CSweepAndPruneBP::TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb,
                                      int mode)
{
    const bool persistent = (mode & eTestPersistent) != 0;
    const TIntervalMinMax interval = Project(bv);
    unsigned n = 0;
    auto against = [&](TPool& pool) {
        for (TEntryId i = pool.GetUsedHead(); i != kNoEntry; i = NextIn(pool, i))
            n += TestPair(query, bv, interval, &pool.Entry(i).mValue, table, cb, persistent);
    };
    if (mode & eTestStaticStatic) {
        against(mPools[ePoolB]);
        against(mPools[ePoolC]);
    }
    if (mode & eTestDynamicDynamic) against(mPools[ePoolA]);
    return n;
}

void CSweepAndPruneBP::DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>&) const
{
    auto draw = [&](const TPool& pool, GVec4<float> colour, bool fixedBlue) {
        for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id)) {
            const TSAPProxy& p = pool.Entry(id).mValue;
            const GVec4<float> c = (fixedBlue && (p.mFlags & eProxyFixed)) ? GVec4<float>{0, 0, 1, 1} : colour;
            col::DrawSimpleBV(dbg, p.mBV, c, 0.5f);
        }
    };
    draw(mPools[ePoolA], {0, 1, 1, 1}, true);
    draw(mPools[ePoolB], {0, 1, 0, 1}, false);
    draw(mPools[ePoolC], {0, 0, 0, 1}, false);
    // Five shrinking balls along the axis show where it lies and which way
    // it points.
    const GVec4<float> white{1, 1, 1, 1};
    float radius = 1.0f;
    for (int k = 0; k < 10; k += 2) {
        const float t = static_cast<float>(k);
        const GVec3<float> at{mAxisOrigin.x + t * mAxisDir.x, mAxisOrigin.y + t * mAxisDir.y,
                              mAxisOrigin.z + t * mAxisDir.z};
        dbg->DrawSphere(at, radius, 5, 5, white, white);
        radius -= 0.225f;
    }
}

const CSweepAndPruneBP::TRayIndex& CSweepAndPruneBP::RayIndex(unsigned k)
{
    TRayIndex& index = mRayIndex[k];
    if (index.mBuiltAt == mRayChanges) return index;
    if (mRayChanges == 0) mRayChanges = 1; // 0 marks an index never built
    index.mBuiltAt = mRayChanges;
    index.mStart.clear();
    index.mReach.clear();
    for (int a = 0; a < 3; ++a) {
        index.mLo[a].clear();
        index.mHi[a].clear();
    }
    index.mProxies.clear();
    index.mSorted = true;
    const TPool& pool = mPools[k];
    float reach = -INFINITY;
    auto finite = [](float v, float ifNaN) { return v == v ? v : ifNaN; };
    for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id)) {
        TSAPProxy& p = const_cast<TSAPProxy&>(pool.Entry(id).mValue);
        const TIntervalMinMax on = Widened(p.mInterval);
        // A NaN bound orders nothing: such a list is walked whole.
        if (!(on.mMin == on.mMin && on.mMax == on.mMax) ||
            (!index.mStart.empty() && !(index.mStart.back() <= p.mInterval.mMin)))
            index.mSorted = false;
        if (on.mMax > reach) reach = on.mMax;
        const TIntervalMinMax box[3] = {on, p.mAcrossY, p.mAcrossZ};
        for (int a = 0; a < 3; ++a) {
            index.mLo[a].push_back(finite(box[a].mMin, -INFINITY));
            index.mHi[a].push_back(finite(box[a].mMax, INFINITY));
        }
        index.mStart.push_back(p.mInterval.mMin);
        index.mReach.push_back(reach);
        index.mProxies.push_back(&p);
    }
    const std::size_t n = index.mProxies.size();
    const std::size_t padded = (n + 3u) & ~std::size_t{3};
    for (int a = 0; a < 3; ++a) {
        index.mLo[a].resize(padded, INFINITY);
        index.mHi[a].resize(padded, -INFINITY);
    }
    return index;
}

void CSweepAndPruneBP::TRayCastIterator::_Begin()
{
    mMask = mFlags & (eProxyDynamic | eProxyStatic);
    mPool = eNumPools;
    mCursor = kNoEntry;
    mAt = 0;
    mHits = 0;
    if (IsNullRay(mDir, mLength)) return;
    const GVec3<float>& o = mOwner->mAxisOrigin;
    const GVec3<float>& u = mOwner->mAxisDir;
    mFrom[0] = (mOrigin.x - o.x) * u.x + (mOrigin.y - o.y) * u.y + (mOrigin.z - o.z) * u.z;
    mSlope[0] = mDir.x * u.x + mDir.y * u.y + mDir.z * u.z;
    mFrom[1] = mOrigin.y;
    mSlope[1] = mDir.y;
    mFrom[2] = mOrigin.z;
    mSlope[2] = mDir.z;
    // A still axis gets a huge inverse: the slab then spans everything or
    // nothing, by the side its start is on, with no 0 * infinity.
    for (int k = 0; k < 3; ++k) mInvSlope[k] = mSlope[k] != 0.0f ? 1.0f / mSlope[k] : 1e30f;
    // The segment's reach on the axis, grown past rounding like the
    // proxies' extents.
    const float a = mFrom[0], b = mFrom[0] + mLength * mSlope[0];
    mOnAxis = Widened({std::fmin(a, b), std::fmax(a, b)});
    for (unsigned k = 0; k < eNumPools; ++k)
        if (mOwner->mPools[k].GetNumUsed() != 0) {
            mPool = k;
            break;
        }
    if (mPool < eNumPools) mCursor = 0; // walking
}

TProxy* CSweepAndPruneBP::TRayCastIterator::_Next()
{
    if (mCursor == kNoEntry) return nullptr;
    // Slack on the segment's parameter for the rounding of the slab
    // divisions; the boxes are already widened past the volumes' rounding.
    const float slack = 1e-5f * mLength + 1e-6f;
    while (mPool < eNumPools) {
        const TRayIndex& index = mOwner->RayIndex(mPool);
        const std::size_t n = index.mProxies.size();
        if (mAt == 0 && mHits == 0 && index.mSorted) {
            // Reach only grows along the list: the first proxy that can meet
            // the ray is found by halving, and the walk starts at its four.
            const std::size_t first =
                static_cast<std::size_t>(std::partition_point(index.mReach.begin(), index.mReach.end(),
                                                              [&](float r) { return r < mOnAxis.mMin; }) -
                                         index.mReach.begin());
            mAt = first & ~std::size_t{3};
        }
        for (;;) {
            while (mHits != 0) {
                const unsigned bit = static_cast<unsigned>(std::countr_zero(mHits));
                mHits &= mHits - 1;
                TSAPProxy& p = *index.mProxies[mAt - 4 + bit];
                TIntervalMinMax interval{0.0f, -1.0f};
                if ((!mFilter || mFilter(p.mObject, p.mUserData, mFilterData)) && (p.mFlags & mMask) &&
                    p.mBV.TestRay(mOrigin, mDir, mLength, interval))
                    return &p;
            }
            // The sweep to the next four with a possible hit runs on locals.
            std::size_t at = mAt;
            unsigned hits = 0;
            const float* starts = index.mStart.data();
            const float* lo[3] = {index.mLo[0].data(), index.mLo[1].data(), index.mLo[2].data()};
            const float* hi[3] = {index.mHi[0].data(), index.mHi[1].data(), index.mHi[2].data()};
            const float stopAt = index.mSorted ? mOnAxis.mMax : INFINITY;
#ifdef QOR_SAP_SSE
            __m128 from[3], inv[3];
            for (int a = 0; a < 3; ++a) {
                from[a] = _mm_set1_ps(mFrom[a]);
                inv[a] = _mm_set1_ps(mInvSlope[a]);
            }
            const __m128 lead = _mm_set1_ps(-slack), tail = _mm_set1_ps(mLength + slack), pad = _mm_set1_ps(slack);
#endif
            while (hits == 0 && at < n && !(starts[at] > stopAt)) {
                // Four slab tests at once, without branches.
#ifdef QOR_SAP_SSE
                __m128 t0 = lead, t1 = tail;
                for (int a = 0; a < 3; ++a) {
                    const __m128 ta = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(lo[a] + at), from[a]), inv[a]);
                    const __m128 tb = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(hi[a] + at), from[a]), inv[a]);
                    t0 = _mm_max_ps(t0, _mm_min_ps(ta, tb));
                    t1 = _mm_min_ps(t1, _mm_max_ps(ta, tb));
                }
                hits = static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(_mm_sub_ps(t0, pad), _mm_add_ps(t1, pad))));
#else
                for (unsigned i = 0; i < 4; ++i) {
                    float t0 = -slack, t1 = mLength + slack;
                    for (int a = 0; a < 3; ++a) {
                        const float ta = (lo[a][at + i] - mFrom[a]) * mInvSlope[a];
                        const float tb = (hi[a][at + i] - mFrom[a]) * mInvSlope[a];
                        t0 = std::max(t0, std::min(ta, tb));
                        t1 = std::min(t1, std::max(ta, tb));
                    }
                    hits |= static_cast<unsigned>(t0 - slack <= t1 + slack) << i;
                }
#endif
                if (n - at < 4) hits &= (1u << (n - at)) - 1u; // the padding is no proxy
                at += 4;
            }
            mAt = at;
            mHits = hits;
            if (hits == 0) break;
        }
        // At a pool's end the walk goes on with the next pool that holds any.
        mAt = 0;
        mHits = 0;
        while (++mPool < eNumPools && mOwner->mPools[mPool].GetNumUsed() == 0) {}
    }
    mCursor = kNoEntry;
    return nullptr;
}

} // namespace qor::phy::bp
