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

#include <cstdint>

namespace qor::res {

class CRes;
class CResData;

namespace detail {

class CResDictIndex {
public:
    static constexpr std::uint32_t kMinPairs = 16;

    // A new, empty index from the runtime allocator; null without memory.
    static CResDictIndex* Create();
    static void Destroy(CResDictIndex* index);

    // The value node of the first pair of `dict` (a dictionary node of
    // `res`'s checked node table) whose key is an id naming `item`, or null.
    // False when the index cannot answer (no memory to build it): the
    // caller then scans.
    bool Find(const CRes& res, const CResData& dict, const void* item, const CResData*& value);

    CResDictIndex(const CResDictIndex&) = delete;
    CResDictIndex& operator=(const CResDictIndex&) = delete;

private:
    CResDictIndex() = default;
    ~CResDictIndex();

    struct TSlot {
        const void* mItem;
        std::uint32_t mDict;
        std::uint32_t mValuePlus1; // 0: empty slot
    };

    bool Build(const CRes& res, const CResData& dict, std::uint32_t at);
    bool Reserve(std::uint64_t more);
    // The slot holding (dict, item), or the empty slot where it would go.
    TSlot* Probe(std::uint32_t dict, const void* item) const;

    TSlot* mSlots = nullptr;
    std::uint32_t mMask = 0;     // slot count - 1 (a power of two), 0 without slots
    std::uint32_t mUsed = 0;
    std::uint64_t* mIndexed = nullptr; // one bit per node: dictionary already indexed
    std::uint32_t mNodeCount = 0;
};

} // namespace detail
} // namespace qor::res
