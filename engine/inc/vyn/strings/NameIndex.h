#pragma once
// The string manager's look-up index for case-insensitive names.
//
// The manager's bucket table is wide (2^18 lists) and keyed by a CRC-32 that
// costs a table step per byte group, so every look-up of a name through it
// pays the checksum and a cold bucket head. The index lists the items that
// answer case-insensitive look-ups, keyed by a cheap hash of the case-folded
// text, in an open-addressing table sized to what it holds, so a look-up
// needs neither. The bucket table stays the owner of the items and of their
// order; the index only answers.
//
// Layout: one control byte per slot (empty, deleted, or the top 7 bits of a
// listed item's hash) and one item pointer per slot, probed eight slots at a
// time with word operations. The control bytes are an eighth of the size of
// the pointers, so the part that every look-up reads stays in cache, and a
// look-up of an unlisted name usually reads nothing else. At most half of
// the slots are in use (deleted ones included). Not thread-safe: it belongs
// to the thread that owns the string manager.

#include <cstdint>

#include "vyn/strings/CHStrMgr.h"

namespace qor::vyn {

// Hash of n characters under which every spelling of a text that differs
// only in ASCII letter case hashes alike (so do a few other byte pairs; the
// index compares texts anyway). Not a stored value: it may change between
// builds. text may be null only when n is 0.
std::uint64_t HashNameNoCase(const char* text, unsigned int n);

class CNameIndex {
public:
    using TItem = CHStrMgr::TItem;
    // The hash an item is listed under; the index calls it when it rebuilds.
    using THashOf = std::uint64_t (*)(const TItem* item);

    static constexpr unsigned int kGroup = 8; // slots probed at once

    // An index over caller-owned storage: capacity control bytes, all zero,
    // and capacity item pointers (capacity a power of two, at least kGroup; the
    // storage must outlive the index). It grows into blocks of the runtime
    // allocator and comes back to the fixed storage on Clear, which the owner
    // calls before the index goes: the destructor frees nothing, as the
    // manager's index outlives the allocator at exit.
    constexpr CNameIndex(unsigned char* fixedControl, TItem** fixedItems, unsigned int fixedCapacity, THashOf hashOf)
        : mFixedControl(fixedControl), mFixedItems(fixedItems), mControl(fixedControl), mItems(fixedItems),
          mFixedCapacity(fixedCapacity), mCapacity(fixedCapacity), mHashOf(hashOf)
    {}
    ~CNameIndex() = default;

    CNameIndex(const CNameIndex&) = delete;
    CNameIndex& operator=(const CNameIndex&) = delete;

    // The first listed item under hash for which match(item) is true, or null.
    template <class Match> TItem* Find(std::uint64_t hash, Match&& match) const
    {
        const std::uint64_t tag = Broadcast(Tag(hash));
        const unsigned int groupMask = mCapacity / kGroup - 1u;
        for (unsigned int group = static_cast<unsigned int>(hash) & groupMask;; group = (group + 1u) & groupMask) {
            const std::uint64_t control = LoadGroup(group);
            for (std::uint64_t hits = ZeroBytes(control ^ tag); hits; hits &= hits - 1u) {
                TItem* item = mItems[group * kGroup + LowestByte(hits)];
                if (match(item)) return item;
            }
            // A group with an empty slot was never full, so nothing listed under
            // this hash lies beyond it.
            if (ZeroBytes(control)) return nullptr;
        }
    }

    // Lists item under hash, which must be hashOf(item) (the caller makes sure
    // it is not listed yet). False when the index had to grow or rebuild and
    // the allocator refused: the index is then unchanged.
    [[nodiscard]] bool Insert(TItem* item, std::uint64_t hash);

    // Removes item listed under hash; false when it is not listed.
    [[nodiscard]] bool Erase(const TItem* item, std::uint64_t hash);

    // Empties the index and gives back any grown block.
    void Clear();

    unsigned int Count() const { return mCount; }
    unsigned int Capacity() const { return mCapacity; }
    // The item in slot i (below Capacity()), or null for a free slot.
    TItem* ItemAt(unsigned int i) const { return mControl[i] & kFullBit ? mItems[i] : nullptr; }

private:
    // Control bytes: 0 empty, kDeleted a removed entry, kFullBit | 7 hash bits a listed item.
    static constexpr unsigned char kFullBit = 0x80;
    static constexpr unsigned char kDeleted = 0x7F;
    static constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
    static constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

    static unsigned char Tag(std::uint64_t hash) { return static_cast<unsigned char>(kFullBit | (hash >> 57)); }
    static std::uint64_t Broadcast(unsigned char byte) { return kLowBits * byte; }
    // The high bit of every zero byte (and possibly of a 0x01 byte above a zero
    // one, which callers either verify or only test for "any").
    static std::uint64_t ZeroBytes(std::uint64_t w) { return (w - kLowBits) & ~w & kHighBits; }
    static unsigned int LowestByte(std::uint64_t bits) { return static_cast<unsigned int>(__builtin_ctzll(bits)) / 8u; }
    std::uint64_t LoadGroup(unsigned int group) const;

    [[nodiscard]] bool Rebuild(unsigned int capacity);
    void Place(TItem* item, std::uint64_t hash);

    unsigned char* mFixedControl;
    TItem** mFixedItems;
    unsigned char* mControl;
    TItem** mItems;
    unsigned int mFixedCapacity;
    unsigned int mCapacity;
    THashOf mHashOf;
    unsigned int mCount = 0;
    unsigned int mDeleted = 0;
};

inline std::uint64_t CNameIndex::LoadGroup(unsigned int group) const
{
    std::uint64_t w;
    __builtin_memcpy(&w, mControl + group * kGroup, sizeof w); // little-endian: slot k is byte k
    return w;
}

} // namespace qor::vyn
