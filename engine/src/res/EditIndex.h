#pragma once
// Lookup indexes that keep building large editable trees linear.
//
// Dictionary lookups and id additions are first-match linear scans by
// contract. Building a dictionary of n pairs one AddPair at a time would then
// cost O(n^2): every AddPair looks its key up among the pairs already there,
// and every new id key is looked up in the context's id table. For tables
// past a small size these indexes answer the same question from a hash of
// the key's identity (interned item, or value bits), and every candidate is
// checked against the real cells, so a hit is always right. A miss is right
// as long as the index is fresh: a dictionary index remembers the dictionary
// cell's revision (every change of its child words changes it) and the
// resource's key epoch (every retyping of an attached cell through EditRes
// changes it), and is rebuilt when either moved. The id index covers a prefix
// of the id table and indexes entries appended since on its next use.

#include <cstdint>

#include "dtl/vector.h"
#include "res/TEditCell.h"

namespace qor::res {

class EditRes;

// Identity of a key that lookups can find again: an id (by item), a file id
// (by its three items) or an unsigned scalar (by value).
struct TKeyIdentity {
    std::uint32_t mKind = 0; // 0: not findable
    const void* mA = nullptr;
    const void* mB = nullptr;
    const void* mC = nullptr;
    std::uint32_t mBits = 0;

    bool Findable() const { return mKind != 0; }
    std::uint32_t Hash() const;
    friend bool operator==(const TKeyIdentity& a, const TKeyIdentity& b)
    {
        return a.mKind == b.mKind && a.mA == b.mA && a.mB == b.mB && a.mC == b.mC && a.mBits == b.mBits;
    }
};

// The identity of key cell `cell` of `res` as stored (a reference key is not
// followed and is not findable).
TKeyIdentity KeyIdentityOf(const EditRes& res, const TEditCell& cell);

// Open-addressing table from a 32-bit hash to a 32-bit value; several values
// may share a hash, callers check candidates themselves.
class CEditHashTable {
public:
    void Reset()
    {
        mSlots.clear();
        mUsed = 0;
    }
    // Forgets every value and keeps the slots for the next fill.
    void Empty();
    // Room for `values` values in all without growing again; false when
    // the memory could not be had (the table is then as it was).
    bool Reserve(std::uint32_t values);
    bool Insert(std::uint32_t hash, std::uint32_t value);
    // Calls `match(value)` for every value stored under `hash` until it
    // answers true; answers that value, or 0xFFFFFFFF.
    template <class Match> std::uint32_t Find(std::uint32_t hash, Match&& match) const
    {
        if (mSlots.empty()) return 0xFFFFFFFFu;
        const std::uint32_t mask = mSlots.size() - 1;
        for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& s = mSlots[i];
            if (s.mValuePlus1 == 0) return 0xFFFFFFFFu;
            if (s.mHash == hash && match(s.mValuePlus1 - 1)) return s.mValuePlus1 - 1;
        }
    }

private:
    struct TSlot {
        std::uint32_t mHash;
        std::uint32_t mValuePlus1; // 0: empty slot
    };
    bool Grow();
    // Rehashes into `size` slots (a power of two holding every value).
    bool GrowTo(std::uint32_t size);

    dtl::vector<TSlot> mSlots;
    std::uint32_t mUsed = 0;
};

// Index of a dictionary's findable keys: pair position by key identity, the
// first pair of equal keys only.
struct TEditDictIndex {
    static constexpr std::uint32_t kMinPairs = 16; // smaller dictionaries are scanned

    CEditHashTable mTable;
    std::uint32_t mRevision = 0;
    std::uint32_t mKeyEpoch = 0;
    bool mValid = false;
};

// Index of the context's id table: entry index by item.
struct TEditIdIndex {
    static constexpr std::uint32_t kMinIds = 16;

    CEditHashTable mTable;
    std::uint32_t mIndexed = 0; // entries [0, mIndexed) are in the table
};

// Pair position of the first key of dictionary cell `dict` equal to `key`,
// or 0xFFFFFFFF. Builds or refreshes the dictionary's index when it is large.
std::uint32_t DictFindPair(EditRes& res, TEditCell& dict, const TKeyIdentity& key);
// After pair `pair` was appended to `dict` (whose revision before the append
// was `revisionBefore`): keeps a fresh index fresh without a rebuild.
void DictIndexAppended(EditRes& res, TEditCell& dict, std::uint32_t revisionBefore, std::uint32_t pair);
// Gives the index's memory back.
void DictIndexFree(TEditCell& dict);
void IdIndexFree(TEditIdIndex*& index);
// Forgets what `index` (when not null) holds and keeps its storage.
void IdIndexEmpty(TEditIdIndex* index);
// Makes `index` (made when null) ready for an id table of `ids` entries,
// so that filling the table does not rehash it again and again; false
// when the memory could not be had (the index still works).
bool IdIndexReserve(TEditIdIndex*& index, std::uint32_t ids);

} // namespace qor::res
