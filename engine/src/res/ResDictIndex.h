#pragma once
// Hash index over the large dictionaries of one loaded resource.
//
// A dictionary look-up is a first-match scan over the pairs by contract.
// Small dictionaries stay scanned; a dictionary of kMinPairs pairs or more is
// indexed on its first look-up: one open-addressing table per resource maps
// (dictionary node, interned key item) to the value node of the first pair
// with that id key, so a look-up costs the same at any size. The stored
// block is not touched. The index holds node positions and interned items
// only, which stay valid while the resource keeps its block and context; the
// resource drops it whenever either changes.
//
// A look-up that finds its pair in the table is answered in line (DictFind):
// the table holds pairs of indexed dictionaries only, so a hit needs no test
// of whether its dictionary was indexed. Everything else (a miss, a
// dictionary not indexed yet, a resource without an index) goes through
// DictFindSlow, which builds what is missing and otherwise scans.

#include <cstdint>

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"

namespace qor::res::detail {

class CResDictIndex {
public:
    static constexpr std::uint32_t kMinPairs = 16;

    // A new, empty index from the runtime allocator; null without memory.
    static CResDictIndex* Create();
    static void Destroy(CResDictIndex* index);

    // The value node of the first pair of `dict` (a node of `res`'s checked
    // node table) whose key is an id node naming `item`, as stored; null when
    // none matches or `dict` is not a dictionary. The scan's answer at every
    // size. Taken in line by the locks' look-up, which every key read of a
    // loaded document goes through.
    [[gnu::always_inline]] static const CResData* DictFind(const CRes& res, const CResData& dict, const void* item)
    {
        if (dict.GetType() != eDict) return nullptr;
        if (dict.GetCount() < kMinPairs) return Scan(res, dict, item);
        if (res.mDictIndex) {
            const std::uint32_t at = NodePosition(res, dict);
            const CResDictIndex& index = *res.mDictIndex;
            for (std::uint32_t i = SlotHash(at, item) & index.mMask;; i = (i + 1) & index.mMask) {
                const TSlot& s = index.mSlots[i];
                if (s.mValuePlus1 == 0) break;
                if (s.mItem == item && s.mDict == at) return res.mNodes + (s.mValuePlus1 - 1);
            }
        }
        return DictFindSlow(res, dict, item);
    }

    // The same answer for a dictionary of kMinPairs pairs or more, without
    // the in-line probe: builds the index a large dictionary lacks, answers a
    // miss of an indexed one, and scans when the index cannot be had.
    static const CResData* DictFindSlow(const CRes& res, const CResData& dict, const void* item);

    // The first-match scan over the pairs, which the index must agree with.
    static const CResData* Scan(const CRes& res, const CResData& dict, const void* item)
    {
        const CResContext* context = res.GetContext();
        if (dict.GetType() != eDict || !context) return nullptr;
        const std::uint32_t idCount = context->mIDHnd.size();
        const CRes::HStrNS* ids = context->mIDHnd.data();
        const std::uint32_t pairs = dict.GetCount();
        const CResData* pair = dict.GetChild(0);
        for (std::uint32_t i = 0; i < pairs; ++i, pair += 2) {
            // Keys that are not ids (strings among them) never match.
            if (pair->GetType() == eId && pair->mValue < idCount && ids[pair->mValue].GetItem() == item)
                return pair + 1;
        }
        return nullptr;
    }

    CResDictIndex(const CResDictIndex&) = delete;
    CResDictIndex& operator=(const CResDictIndex&) = delete;

private:
    CResDictIndex();
    ~CResDictIndex();

    struct TSlot {
        const void* mItem;
        std::uint32_t mDict;
        std::uint32_t mValuePlus1; // 0: empty slot
    };
    // The table of every index that has none of its own: never written,
    // since a build reserves a table before it stores a slot.
    static TSlot sNoSlots[1];

    static std::uint32_t SlotHash(std::uint32_t dict, const void* item)
    {
        std::uint64_t x = reinterpret_cast<std::uintptr_t>(item) ^ (std::uint64_t(dict) << 40) ^ dict;
        x ^= x >> 29;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 32;
        return static_cast<std::uint32_t>(x);
    }

    // Position of `node` in the node table; nodes are 8-byte records at or
    // after the table's start, so the difference divides without sign.
    static std::uint32_t NodePosition(const CRes& res, const CResData& node)
    {
        return static_cast<std::uint32_t>(
            (reinterpret_cast<std::uintptr_t>(&node) - reinterpret_cast<std::uintptr_t>(res.mNodes)) / CRes::kNodeSize);
    }

    // False when the index cannot answer (no memory to build it): the
    // caller then scans.
    bool Find(const CRes& res, const CResData& dict, const void* item, const CResData*& value);
    bool Build(const CRes& res, const CResData& dict, std::uint32_t at);
    bool Reserve(std::uint64_t more);
    // The slot holding (dict, item), or the empty slot where it would go.
    TSlot* Probe(std::uint32_t dict, const void* item) const;

    // Never null: an index without a table of its own points at one empty
    // slot (mask 0), so the in-line probe needs no test for it.
    TSlot* mSlots;
    std::uint32_t mMask = 0; // slot count - 1 (a power of two)
    std::uint32_t mUsed = 0;
    std::uint64_t* mIndexed = nullptr; // one bit per node: dictionary already indexed
    std::uint32_t mNodeCount = 0;
};

} // namespace qor::res::detail
