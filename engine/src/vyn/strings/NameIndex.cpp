// The case-insensitive look-up index of the string manager.
#include "vyn/strings/NameIndex.h"

#include <cstring>

#include "sal/libc/libc.h"
#include "vyn/mem/memory.h"
#include "TextWords.h"

namespace qor::vyn {

namespace {

// Odd constants with well-spread bits (from the usual 64-bit mixers).
constexpr std::uint64_t kK0 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kK1 = 0xBF58476D1CE4E5B9ull;
constexpr std::uint64_t kK2 = 0x94D049BB133111EBull;

using text_words::Load32;
using text_words::Load64;

// Letter case differs only in bit 0x20 of a byte; setting it in every byte
// makes all spellings of a text read alike. Other byte pairs merge too
// ('@' and '`', '_' and 0x7F, ...), which only costs an extra comparison on
// the rare names that differ just there.
constexpr std::uint64_t kCaseBits = 0x2020202020202020ull;

inline std::uint64_t Mix(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

constexpr unsigned int kMaxCapacity = 1u << 28; // 2.25 GiB of slots and control bytes: far past any name count

} // namespace

std::uint64_t HashNameNoCase(const char* text, unsigned int n)
{
    std::uint64_t h = kK0 ^ n;
    if (n >= 8) {
        // Whole words, then the word that ends the text (it may overlap the last
        // whole one; the length is in the seed).
        const char* p = text;
        for (unsigned int left = n; left > 8; left -= 8, p += 8) h = Mix(h ^ (Load64(p) | kCaseBits), kK1);
        h ^= Load64(text + n - 8) | kCaseBits;
    } else if (n >= 4) {
        h ^= (std::uint64_t(Load32(text)) | std::uint64_t(Load32(text + n - 4)) << 32) | kCaseBits;
    } else if (n > 0) {
        const auto* u = reinterpret_cast<const unsigned char*>(text);
        h ^= (std::uint64_t{u[0]} | std::uint64_t{u[n / 2]} << 8 | std::uint64_t{u[n - 1]} << 16) |
             (kCaseBits & 0xFFFFFFu);
    }
    return Mix(h, kK2);
}

void CNameIndex::Place(TItem* item, std::uint64_t hash)
{
    const unsigned int groupMask = mCapacity / kGroup - 1u;
    for (unsigned int group = static_cast<unsigned int>(hash) & groupMask;; group = (group + 1u) & groupMask) {
        // Empty and deleted slots alike: their control bytes lack the full bit.
        const std::uint64_t free = ~LoadGroup(group) & kHighBits;
        if (!free) continue;
        const unsigned int i = group * kGroup + LowestByte(free);
        if (mControl[i] == kDeleted) --mDeleted;
        mControl[i] = Tag(hash);
        mItems[i] = item;
        ++mCount;
        return;
    }
}

bool CNameIndex::Rebuild(unsigned int capacity)
{
    if (capacity > kMaxCapacity) return false;
    unsigned char* control = mFixedControl;
    TItem** items = mFixedItems;
    void* block = nullptr;
    if (capacity != mFixedCapacity || mControl == mFixedControl) {
        // A new block even at the fixed size when rebuilding in place: the
        // entries are read from the old storage while the new one fills.
        const unsigned int bytes = capacity * static_cast<unsigned int>(sizeof(TItem*) + 1u);
        block = mem::AllocUnfilled(bytes, mem::kDefaultCategory);
        if (!block) return false;
        items = static_cast<TItem**>(block);
        control = reinterpret_cast<unsigned char*>(items + capacity);
    }
    sal::MemorySet(control, 0, capacity);
    unsigned char* oldControl = mControl;
    TItem** oldItems = mItems;
    const unsigned int oldCapacity = mCapacity;
    mControl = control;
    mItems = items;
    mCapacity = capacity;
    mCount = 0;
    mDeleted = 0;
    for (unsigned int i = 0; i < oldCapacity; ++i)
        if (oldControl[i] & kFullBit) Place(oldItems[i], mHashOf(oldItems[i]));
    if (oldControl != mFixedControl) mem::Free(oldItems);
    return true;
}

bool CNameIndex::Insert(TItem* item, std::uint64_t hash)
{
    // At most half of the slots in use, deleted ones included: most groups
    // then keep an empty slot, where a look-up of an unlisted name stops.
    if ((mCount + mDeleted + 1u) * 2u > mCapacity) {
        // Mostly deleted entries: rebuild at the same size; else grow.
        const unsigned int capacity = (mCount + 1u) * 4u > mCapacity ? mCapacity * 2u : mCapacity;
        if (!Rebuild(capacity)) return false;
    }
    Place(item, hash);
    return true;
}

bool CNameIndex::Erase(const TItem* item, std::uint64_t hash)
{
    const unsigned int groupMask = mCapacity / kGroup - 1u;
    const std::uint64_t tag = Broadcast(Tag(hash));
    for (unsigned int group = static_cast<unsigned int>(hash) & groupMask;; group = (group + 1u) & groupMask) {
        const std::uint64_t control = LoadGroup(group);
        for (std::uint64_t hits = ZeroBytes(control ^ tag); hits; hits &= hits - 1u) {
            const unsigned int i = group * kGroup + LowestByte(hits);
            if (mItems[i] != item) continue;
            // A group that still has an empty slot was never full, so no probe
            // runs past it and the slot can be empty again. Otherwise a probe may
            // run on through it to entries placed later: leave a deleted mark.
            if (ZeroBytes(control)) {
                mControl[i] = 0;
            } else {
                mControl[i] = kDeleted;
                ++mDeleted;
            }
            --mCount;
            return true;
        }
        if (ZeroBytes(control)) return false;
    }
}

void CNameIndex::Clear()
{
    if (mControl != mFixedControl) {
        mem::Free(mItems);
        mControl = mFixedControl;
        mItems = mFixedItems;
        mCapacity = mFixedCapacity;
        sal::MemorySet(mControl, 0, mCapacity); // it may hold what was there before the growth
    } else if (mCount || mDeleted) {
        sal::MemorySet(mControl, 0, mCapacity);
    }
    mCount = 0;
    mDeleted = 0;
}

} // namespace qor::vyn
