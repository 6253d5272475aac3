/*
 * Fills and queries one hash table per resource, taking in a dictionary's pairs when that
 * dictionary is first looked up. DictFindSlow creates the index on demand and asks Find; Find has
 * Build enter a dictionary whose bit is still unset, and Build reserves room before it probes for
 * slots. If memory runs out at one of these steps, the answer comes from Scan instead.
 */
#include "ResDictIndex.h"

#include <cstring>
#include <new>

#include "res/CResContext.h"
#include "vyn/mem/memory.h"

namespace qor::res::detail {

CResDictIndex::TSlot CResDictIndex::sNoSlots[1] = {};

CResDictIndex::CResDictIndex() : mSlots(sNoSlots) {}

CResDictIndex* CResDictIndex::Create()
{
    void* p = vyn::mem::Alloc(sizeof(CResDictIndex), vyn::mem::kDefaultCategory);
    return p ? ::new (p) CResDictIndex() : nullptr;
}

void CResDictIndex::Destroy(CResDictIndex* index)
{
    if (!index) return;
    index->~CResDictIndex();
    vyn::mem::Free(index);
}

CResDictIndex::~CResDictIndex()
{
    // The shared empty table is static storage and must not reach the allocator.
    if (mSlots != sNoSlots) vyn::mem::Free(mSlots);
    vyn::mem::Free(mIndexed);
}

CResDictIndex::TSlot* CResDictIndex::Probe(std::uint32_t dict, const void* item) const
{
    // Ends because an empty slot always exists: Reserve leaves at least half of an own table free,
    // and the shared table is one empty slot.
    for (std::uint32_t i = SlotHash(dict, item) & mMask;; i = (i + 1) & mMask) {
        TSlot& s = mSlots[i];
        if (s.mValuePlus1 == 0 || (s.mItem == item && s.mDict == dict)) return &s;
    }
}

bool CResDictIndex::Reserve(std::uint64_t more)
{
    // Half full at most, so probe runs stay short.
    const bool own = mSlots != sNoSlots;
    // With 10 slots used and 40 pairs to come, need is 100, so 64 slots double to 128 and the mask
    // becomes 127.
    const std::uint64_t need = (std::uint64_t(mUsed) + more) * 2;
    std::uint64_t size = own ? std::uint64_t(mMask) + 1 : 64;
    while (size < need) size *= 2;
    if (own && size == std::uint64_t(mMask) + 1) return true;
    if (size * sizeof(TSlot) > 0xFFFFFFFFull) return false;
    auto* slots = static_cast<TSlot*>(
        vyn::mem::AllocUnfilled(static_cast<unsigned int>(size * sizeof(TSlot)), vyn::mem::kDefaultCategory));
    if (!slots) return false;
    std::memset(slots, 0, size * sizeof(TSlot));
    TSlot* old = mSlots;
    const std::uint64_t oldSize = own ? std::uint64_t(mMask) + 1 : 0;
    // Installed before the old slots are re-entered, since Probe reads mSlots and mMask.
    mSlots = slots;
    mMask = static_cast<std::uint32_t>(size - 1);
    for (std::uint64_t i = 0; i < oldSize; ++i)
        if (old[i].mValuePlus1) *Probe(old[i].mDict, old[i].mItem) = old[i];
    if (own) vyn::mem::Free(old);
    return true;
}

bool CResDictIndex::Build(const CRes& res, const CResData& dict, std::uint32_t at)
{
    if (!mIndexed) {
        mNodeCount = res.GetNodeCount();
        // One bit per node in whole 64-bit words: 65 nodes take 16 bytes.
        const std::uint64_t bytes = (std::uint64_t(mNodeCount) + 63) / 64 * 8;
        mIndexed = static_cast<std::uint64_t*>(
            vyn::mem::AllocUnfilled(static_cast<unsigned int>(bytes), vyn::mem::kDefaultCategory));
        if (!mIndexed) return false;
        std::memset(mIndexed, 0, bytes);
    }
    const std::uint32_t pairs = dict.GetCount();
    if (!Reserve(pairs)) return false;
    const CResContext* context = res.GetContext();
    const std::uint32_t idCount = context->mIDHnd.size();
    const HStrNS* ids = context->mIDHnd.data();
    const CResData* pair = dict.GetChild(0);
    for (std::uint32_t i = 0; i < pairs; ++i, pair += 2) {
        // Keys that are not ids never match, and an earlier equal key wins.
        if (pair->GetType() != eId || pair->mValue >= idCount) continue;
        const void* item = ids[pair->mValue].GetItem();
        TSlot* slot = Probe(at, item);
        if (slot->mValuePlus1) continue;
        *slot = TSlot{item, at, NodePosition(res, pair[1]) + 1};
        ++mUsed;
    }
    // Set only once every pair is in, so a refused Reserve leaves the dictionary to be tried
    // again. Node 70 is bit 6 of word 1.
    mIndexed[at / 64] |= 1ull << (at % 64);
    return true;
}

bool CResDictIndex::Find(const CRes& res, const CResData& dict, const void* item, const CResData*& value)
{
    const std::uint32_t at = NodePosition(res, dict);
    // A node of another table is not this index's to answer.
    if (at >= res.GetNodeCount() || (mIndexed && at >= mNodeCount)) return false;
    if (!mIndexed || !(mIndexed[at / 64] & (1ull << (at % 64)))) {
        if (!Build(res, dict, at)) return false;
    }
    const TSlot* slot = Probe(at, item);
    // A null value with a true result is a definite miss, which spares the caller the scan.
    value = slot->mValuePlus1 ? res.mNodes + (slot->mValuePlus1 - 1) : nullptr;
    return true;
}

const CResData* CResDictIndex::DictFindSlow(const CRes& res, const CResData& dict, const void* item)
{
    // The index is built over the context's ids: without one, nothing matches.
    if (dict.GetType() != eDict || !res.GetContext()) return nullptr;
    if (!res.mDictIndex) res.mDictIndex = Create();
    const CResData* value;
    if (res.mDictIndex && res.mDictIndex->Find(res, dict, item, value)) return value;
    return Scan(res, dict, item);
}

} // namespace qor::res::detail
