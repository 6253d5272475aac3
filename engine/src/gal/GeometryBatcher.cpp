#include "gal/GeometryBatcher.h"

#include <cstring>
#include <functional>

#include "dtl/heapsort.h"
#include "GeometryBatcherRuns.h"
#include "gal/BatchQueueOrder.h"
#include "gal/Geometry.h"
#include "gal/ObjectPlacement.h"
#include "gal/Variation.h"
#include "gal/base/Hints.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"

namespace qor::gal {

using namespace batchruns;

namespace {

// Gives every item i below n the place of the first record whose key
// equals its own (key(i)), in one pass, handing it to set(i, place): `slots` (a power of two at least twice the
// queue's size, every entry ~0u) maps a key's hash to the first place that
// holds it, probed linearly. Left all ~0u again for the next key.
// An item whose key is its predecessor's takes its rank without a look-up
// (queues come in runs of one state, one buffer); the slots a few keys took
// are cleared one by one, the whole table only when many took one.
template <class Key, class Set>
void RankByFirstPlace(std::uint32_t n, dtl::svector<std::uint32_t>& slots, Key key, Set set)
{
    const std::uint32_t mask = slots.size() - 1;
    constexpr std::uint32_t kFewSlots = 32;
    std::uint32_t taken[kFewSlots];
    std::uint32_t takenCount = 0;
    std::uint64_t lastKey = 0;
    std::uint32_t lastRank = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t k = key(i);
        if (i != 0 && k == lastKey) {
            set(i, lastRank);
            continue;
        }
        std::uint32_t s = static_cast<std::uint32_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (slots[s] != ~0u && key(slots[s]) != k) s = (s + 1) & mask;
        if (slots[s] == ~0u) {
            slots[s] = i;
            if (takenCount < kFewSlots) taken[takenCount] = s;
            ++takenCount;
        }
        lastKey = k;
        lastRank = slots[s];
        set(i, lastRank);
    }
    if (takenCount <= kFewSlots) {
        for (std::uint32_t t = 0; t < takenCount; ++t) slots[taken[t]] = ~0u;
    } else {
        for (std::uint32_t& slot : slots) slot = ~0u;
    }
}

struct TRunLess {
    bool operator()(const CGeometryBatcher::TIndexRun& a, const CGeometryBatcher::TIndexRun& b) const
    {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    }
};

// Records that can share one bind: the same shader state and variation (the
// bind sets the first record's program, skinning program included), the
// same skin layout, and vertex streams from the same buffer (the bind sets
// the streams of the first record's geometry for the whole run).
bool SameRun(const CGeometryBatcher::TBatchRS& a, const CGeometryBatcher::TBatchRS& b)
{
    return a.mBatchID == b.mBatchID && a.mPrimitive.mVariation == b.mPrimitive.mVariation &&
           a.mPrimitive.mLayoutKey == b.mPrimitive.mLayoutKey && BufferOf(a) == BufferOf(b);
}

std::int64_t BatchMaxSize()
{
    static unsigned int sId = vyn::kStatInvalid;
    return ReadHint<int>(sId, "gal_Hints", "BatchMaxSize", 1000);
}

} // namespace

CGeometryBatcher::CGeometryBatcher(CRenderTargetBase* target) : mRenderTarget(target)
{
    mBatchBuffer = CGeometryBuffer::Create(target ? target->GetRenderAPI() : nullptr, 0, Buffer::Dynamic, 32);
    // Range 0 is the whole store of the batch buffer for its whole life; a
    // buffer that cannot give it is not used.
    if (mBatchBuffer && mBatchBuffer->AddRange(0, 0) != 0) mBatchBuffer.reset();
}

CGeometryBatcher::~CGeometryBatcher()
{
    mQueue.clear();
    mDraws.clear();
    mTemplates.clear();
    mTemplateKeys.clear();
    mTemplateRuns.clear();
    mIndexRuns.clear();
    mCopyRuns.clear();
    mBatchBuffer.reset();
    mPlacedBuffer.reset();
}

void CGeometryBatcher::Add(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order)
{
    // A primitive without room in the queue is not drawn this frame.
    const std::uint32_t index = AddTemplate(id, primitive);
    if (index == kNoTemplate) return;
    (void)mDraws.push_back(TDraw{primitive.mObject, primitive.mUserData, index, order, primitive.mID});
}

std::uint32_t CGeometryBatcher::AddTemplate(const TBatchID& id, const CRenderPrimitive& primitive)
{
    const std::uint32_t index = mTemplates.size();
    if (index == kNoTemplate || !mTemplates.push_back(TBatchRS{0, id, primitive, 0})) return kNoTemplate;
    if (!mTemplateKeys.push_back(primitive.TransformKeyPrefix())) {
        mTemplates.pop_back();
        return kNoTemplate;
    }
    return index;
}

void CGeometryBatcher::AddDraw(std::uint32_t index, const GMat3x4<float>* object, const char* userData,
                               std::uint32_t order)
{
    if (index >= mTemplateKeys.size()) return;
    const std::uint32_t key = CRenderPrimitive::TransformKey(mTemplateKeys[index], object);
    (void)mDraws.push_back(TDraw{object, userData, index, order, key});
}

namespace {

// The record of `draw` over its template's copy.
template <class TDraw> void FillRecord(CGeometryBatcher::TBatchRS& record, const TDraw& draw, std::uint32_t sequence)
{
    record.mOrder = draw.mOrder;
    record.mPrimitive.mObject = draw.mObject;
    record.mPrimitive.mUserData = draw.mUserData;
    record.mPrimitive.mID = draw.mID;
    record.mSequence = sequence;
}

} // namespace

CGeometryBatcher::TBatchRS CGeometryBatcher::_Record(std::uint32_t i) const
{
    const TDraw& draw = mDraws[i];
    TBatchRS record = mTemplates[draw.mTemplate];
    FillRecord(record, draw, i);
    return record;
}

void CGeometryBatcher::_OrderQueue(bool compact)
{
    mQueue.erase(mQueue.begin(), mQueue.end());
    const std::uint32_t n = mDraws.size();
    if (compact && n > 1 && _SizeRankSlots(n) && (mSortKeys.size() >= n || mSortKeys.resize(n)) &&
        (mTemplateRuns.size() >= n || mTemplateRuns.resize(n)) && (mQueue.capacity() >= n || mQueue.reserve(n))) {
        // The draws are ranked and sorted as their keys, and the full
        // records made once each, straight into their sorted places: no
        // record is written twice or moved.
        TQueueKey* const keys = mSortKeys.data();
        const TDraw* const draws = mDraws.data();
        const TBatchRS* const templates = mTemplates.data();
        TTemplateRun* const runs = mTemplateRuns.data();
        std::uint32_t runCount = 0;
        bool freeOrder = false;
        for (std::uint32_t i = 0; i < n; ++i) {
            const TDraw& d = draws[i];
            const TBatchID& id = templates[d.mTemplate].mBatchID;
            keys[i].mWord[0] = std::uint64_t(d.mOrder) << 32;
            keys[i].mWord[1] = (std::uint64_t(id.mWord[0]) << 32) | id.mWord[1];
            keys[i].mWord[3] = i;
            freeOrder |= d.mOrder == 0;
            if (i == 0 || d.mTemplate != draws[i - 1].mTemplate) runs[runCount++].mStart = i;
        }
        // The ranks as _RankQueue gives them, put where KeyOf puts them
        // (gal/BatchQueueOrder.cpp). Batch id, variation and buffer are the
        // template's: they are ranked once a stretch of draws of one
        // template, by the stretch's first place (the first place of a
        // value is the start of the first stretch that has it).
        auto templateOf = [draws, templates, runs](std::uint32_t r) -> const TBatchRS& {
            return templates[draws[runs[r].mStart].mTemplate];
        };
        if (freeOrder)
            RankByFirstPlace(
                runCount, mRankSlots, [keys, runs](std::uint32_t r) { return keys[runs[r].mStart].mWord[1]; },
                [runs](std::uint32_t r, std::uint32_t first) { runs[r].mStateRank = runs[first].mStart; });
        RankByFirstPlace(
            runCount, mRankSlots,
            [templateOf](std::uint32_t r) {
                return std::uint64_t(reinterpret_cast<std::uintptr_t>(templateOf(r).mPrimitive.mVariation));
            },
            [runs](std::uint32_t r, std::uint32_t first) { runs[r].mVariationRank = runs[first].mStart; });
        RankByFirstPlace(
            runCount, mRankSlots,
            [templateOf](std::uint32_t r) {
                return std::uint64_t(reinterpret_cast<std::uintptr_t>(BufferOf(templateOf(r))));
            },
            [runs](std::uint32_t r, std::uint32_t first) { runs[r].mBufferRank = runs[first].mStart; });
        for (std::uint32_t r = 0; r < runCount; ++r) {
            const TTemplateRun& run = runs[r];
            const std::uint32_t end = r + 1 < runCount ? runs[r + 1].mStart : n;
            const std::uint32_t state = freeOrder ? run.mStateRank : 0u;
            const std::uint64_t word2 = (std::uint64_t(run.mVariationRank) << 32) | run.mBufferRank;
            for (std::uint32_t i = run.mStart; i < end; ++i) {
                if (draws[i].mOrder == 0) keys[i].mWord[0] |= state;
                keys[i].mWord[2] = word2;
            }
        }
        RankByFirstPlace(
            n, mRankSlots, [draws](std::uint32_t i) { return std::uint64_t(draws[i].mID); },
            [keys](std::uint32_t i, std::uint32_t rank) { keys[i].mWord[3] |= std::uint64_t(rank) << 32; });
        const TQueueKey* const sorted = SortKeys(mSortKeys, n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t place = static_cast<std::uint32_t>(sorted[i].mWord[3]);
            const TDraw& d = draws[place];
            // Room for n was reserved above.
            if (TBatchRS* record = mQueue.push_back(templates[d.mTemplate])) FillRecord(*record, d, place);
        }
    } else if (n != 0) {
        // The records are made in the order the draws came and sorted as
        // records. Short of memory for all, as many as fit are drawn.
        if (mQueue.capacity() < n) (void)mQueue.reserve(n);
        for (const TDraw& draw : mDraws) {
            const std::uint32_t place = mQueue.size();
            if (TBatchRS* record = mQueue.push_back(mTemplates[draw.mTemplate])) FillRecord(*record, draw, place);
        }
        if (mQueue.size() > 1) {
            _RankQueue();
            SortQueue(mQueue, mSortKeys);
        }
    }
    mDraws.erase(mDraws.begin(), mDraws.end());
    mTemplates.erase(mTemplates.begin(), mTemplates.end());
    mTemplateKeys.erase(mTemplateKeys.begin(), mTemplateKeys.end());
    ++mGeneration;
}

void CGeometryBatcher::Commit()
{
    _OrderQueue(true);
    if (mQueue.empty()) return;

    CStateManagerBase* states = mRenderTarget ? mRenderTarget->GetStateManager() : nullptr;
    const TBatchRS* const end = mQueue.end();
    for (const TBatchRS* run = mQueue.begin(); run != end;) {
        const TBatchRS* runEnd = run + 1;
        while (runEnd != end && SameRun(*run, *runEnd)) ++runEnd;

        // A run whose state cannot be bound is not drawn: its draws would go
        // out with whatever program and streams the last run left bound.
        if (!run->mPrimitive.Bind(states)) {
            run = runEnd;
            continue;
        }
        // Ordered draws of a program that uses its object matrix only to
        // place positions: neighbours are drawn placed, as one draw.
        const bool place = mPlacing && runEnd - run > 1 && run->mOrder != 0 && states &&
                           ObjectMatrixOnlyPlacesPositions(states->GetProgram());
        for (const TBatchRS* stretch = run; stretch != runEnd;) {
            if (place) {
                const TBatchRS* placed = _DrawPlaced(stretch, runEnd);
                if (placed != stretch) {
                    stretch = placed;
                    continue;
                }
            }
            const TBatchRS* stretchEnd = stretch + 1;
            while (stretchEnd != runEnd && stretchEnd->mPrimitive.mID == stretch->mPrimitive.mID) ++stretchEnd;
            // A stretch that cannot be drawn is left out of this frame; the
            // others still draw (a refused draw records its reason in the
            // render API's error).
            (void)_DrawBatch(stretch, stretchEnd);
            stretch = stretchEnd;
        }
        run = runEnd;
    }
    mQueue.erase(mQueue.begin(), mQueue.end());
}

bool CGeometryBatcher::_SizeRankSlots(std::uint32_t n)
{
    std::uint32_t size = 16;
    while (size < 2 * n && size != 0) size <<= 1;
    if (size <= mRankSlots.size()) return true;
    const std::uint32_t old = mRankSlots.size();
    if (size == 0 || !mRankSlots.resize(size) || mRankSlots.size() != size) return false;
    for (std::uint32_t i = old; i < size; ++i) mRankSlots[i] = ~0u;
    return true;
}

void CGeometryBatcher::_RankQueue()
{
    if (!_SizeRankSlots(mQueue.size())) {
        // Without room for the ranking every record ranks by its own place:
        // the order stays stable, only some runs may bind twice.
        for (TBatchRS& r : mQueue) r.mStateRank = r.mVariationRank = r.mBufferRank = r.mTransformRank = r.mSequence;
        return;
    }
    // The state rank orders free-order draws alone: a queue of ordered draws
    // (a sorted phase) never reads it.
    bool freeOrder = false;
    for (const TBatchRS& r : mQueue) {
        if (r.mOrder == 0) {
            freeOrder = true;
            break;
        }
    }
    TBatchRS* const q = mQueue.data();
    const std::uint32_t n = mQueue.size();
    if (freeOrder)
        RankByFirstPlace(
            n, mRankSlots,
            [q](std::uint32_t i) { return (std::uint64_t(q[i].mBatchID.mWord[0]) << 32) | q[i].mBatchID.mWord[1]; },
            [q](std::uint32_t i, std::uint32_t rank) { q[i].mStateRank = rank; });
    RankByFirstPlace(
        n, mRankSlots,
        [q](std::uint32_t i) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(q[i].mPrimitive.mVariation)); },
        [q](std::uint32_t i, std::uint32_t rank) { q[i].mVariationRank = rank; });
    RankByFirstPlace(
        n, mRankSlots, [q](std::uint32_t i) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(BufferOf(q[i]))); },
        [q](std::uint32_t i, std::uint32_t rank) { q[i].mBufferRank = rank; });
    RankByFirstPlace(
        n, mRankSlots, [q](std::uint32_t i) { return std::uint64_t(q[i].mPrimitive.mID); },
        [q](std::uint32_t i, std::uint32_t rank) { q[i].mTransformRank = rank; });
}

bool CGeometryBatcher::_DrawBatch(const TBatchRS* first, const TBatchRS* end)
{
    if (!first || first >= end) return true;
    const CRenderPrimitive& primitive = first->mPrimitive;
    std::uint32_t a = 0;
    std::uint32_t b = 0;

    if (end - first == 1) {
        if (!IndexRunOf(*first, a, b)) return false;
        return primitive.Draw(Primitives(a), Primitives(b), mRenderTarget);
    }

    // Records that cannot be drawn are left out; the rest still draw.
    bool drawable = true;
    bool orderFree = true;
    mIndexRuns.erase(mIndexRuns.begin(), mIndexRuns.end());
    mCopyRuns.erase(mCopyRuns.begin(), mCopyRuns.end());
    mTotal = 0;
    for (const TBatchRS* record = first; record != end; ++record) {
        if (record->mOrder != 0) orderFree = false;
        if (!IndexRunOf(*record, a, b) || !mIndexRuns.push_back(TIndexRun(a, b))) {
            drawable = false;
            continue;
        }
    }
    if (orderFree && mIndexRuns.size() > 1) dtl::sort(mIndexRuns.begin(), mIndexRuns.end(), TRunLess());

    // Merge runs that continue one another; when the order is free, runs too
    // long to be worth copying are drawn where they lie.
    const std::int64_t maxCopy = BatchMaxSize();
    bool failed = false;
    for (std::uint32_t i = 0; i < mIndexRuns.size();) {
        const std::uint32_t runFirst = mIndexRuns[i].first;
        std::uint32_t runEnd = mIndexRuns[i].second;
        for (++i; i < mIndexRuns.size() && mIndexRuns[i].first == runEnd; ++i) runEnd = mIndexRuns[i].second;
        const std::uint32_t length = runEnd - runFirst;
        if (!orderFree || std::int64_t(length) <= maxCopy) {
            if (mCopyRuns.push_back(TSubSet{runFirst, runEnd, length})) {
                mTotal += length;
                continue;
            }
            // No memory for the list: the run is drawn on its own rather
            // than lost.
        }
        if (!failed && !primitive.Draw(Primitives(runFirst), Primitives(runEnd), mRenderTarget)) failed = true;
    }

    if (mCopyRuns.empty()) return drawable && !failed;
    if (mCopyRuns.size() == 1) {
        if (failed) return false;
        const TSubSet& run = mCopyRuns[0];
        return primitive.Draw(Primitives(run.mFirstIndex), Primitives(run.mEndIndex), mRenderTarget) && drawable;
    }

    CStateManagerBase* states = mRenderTarget ? mRenderTarget->GetStateManager() : nullptr;
    if (states && _CopyRuns(BufferOf(*first))) {
        // Only the index slot changes: the vertex streams bound for the
        // geometry stay, and the copied indices are numbers of its vertices.
        states->Bind(kIndexSlotMask, mBatchBuffer.get());
        if (!failed && !primitive.Draw(0, Primitives(mTotal), mRenderTarget)) failed = true;
        states->Unbind(mBatchBuffer.get());
    } else {
        // The batch buffer holds the indices of an earlier copy: never draw
        // them. One draw per run keeps the image right.
        failed = !_DrawRunsInPlace(primitive, failed);
    }
    return drawable && !failed;
}

bool CGeometryBatcher::_DrawRunsInPlace(const CRenderPrimitive& primitive, bool& failed)
{
    for (const TSubSet& run : mCopyRuns) {
        if (failed) break;
        if (!primitive.Draw(Primitives(run.mFirstIndex), Primitives(run.mEndIndex), mRenderTarget)) failed = true;
    }
    return !failed;
}

bool CGeometryBatcher::_CopyRuns(const CGeometryBuffer* source)
{
    // A total the index store cannot hold is never copied (nor cut short).
    if (!source || !mBatchBuffer || mTotal >= 0xFFFFFFFFu) return false;
    if (!source->LockIndices(0, 0)) return false;

    bool copied = false;
    if (mBatchBuffer->ResizeRange(0, 0, static_cast<std::uint32_t>(mTotal)) &&
        mBatchBuffer->LockIndices(Buffer::kWrite, 0, 0)) {
        const CGeometryData* from = source->GetData();
        const CGeometryData* to = mBatchBuffer->GetData();
        const dtl::TBaseStrideIterator in = from ? from->GetStream(Geometry::Index) : dtl::TBaseStrideIterator();
        const dtl::TBaseStrideIterator out = to ? to->GetStream(Geometry::Index) : dtl::TBaseStrideIterator();
        const std::uint32_t have = in.size();
        // Every run was checked against the store before; the locked views
        // are checked again because they are what is read and written.
        copied = out.size() >= mTotal && in.mElementSize == 2 && out.mElementSize == 2;
        std::uint32_t at = 0;
        for (std::uint32_t r = 0; copied && r < mCopyRuns.size(); ++r) {
            const TSubSet& run = mCopyRuns[r];
            if (run.mEndIndex > have) {
                copied = false;
                break;
            }
            if (run.mIndexCount == 0) continue;
            if (in.mStride == 2 && out.mStride == 2) {
                std::memcpy(out.mBegin + 2 * std::uintptr_t(at), in.mBegin + 2 * std::uintptr_t(run.mFirstIndex),
                            2 * std::size_t(run.mIndexCount));
            } else {
                for (std::uint32_t k = 0; k < run.mIndexCount; ++k)
                    std::memcpy(out.mBegin + std::uintptr_t(at + k) * out.mStride,
                                in.mBegin + std::uintptr_t(run.mFirstIndex + k) * in.mStride, 2);
            }
            at += run.mIndexCount;
        }
        mBatchBuffer->UnlockIndices();
    }
    source->UnlockIndices();
    return copied;
}

} // namespace qor::gal
