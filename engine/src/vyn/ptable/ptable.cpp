// Packed storage of property tables and its typed layer.
#include "vyn/ptable/ptable.h"

#include <algorithm>

#include "PropNameIndex.h"
#include "sal/libc/libc.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/crc32.h"

namespace qor {

namespace {

// Largest block: offsets are signed 32-bit distances inside it.
constexpr std::uint64_t kMaxBlock = 0x7FFFFFFFu;

static_assert(vyn::mem::kMinAlignment % kPropSlotAlign == 0, "allocator blocks must be aligned for table slots");

// The registry's records read through one pointer: type(i) checks the entry
// count and the registry again for every entry, and tables are copied and
// emptied whole, entry after entry. The empty record 0 stands for an index
// without a record, as GetInfo answers.
struct TRecords {
    explicit TRecords(const CPropHolder& holder) : mInfos(&holder.GetInfo(0)), mCount(holder.GetCount()) {}
    const CPropType* TypeOf(std::uint16_t def) const { return (def < mCount ? mInfos[def] : mInfos[0]).mType; }
    const CPropHolder::TPropInfo* mInfos;
    std::uint32_t mCount;
};

} // namespace

// ---------------------------------------------------------------- ptable_raw

ptable_raw::~ptable_raw()
{
    if (mBlock) vyn::mem::Free(mBlock);
}

std::uint32_t ptable_raw::slot_size(std::uint16_t def)
{
    const CPropHolder* holder = CPropDef::mHolder;
    if (!holder) return 0;
    const CPropType* type = holder->GetInfo(def).mType;
    return type ? type->GetSlotSize() : 0u;
}

std::uint32_t ptable_raw::get_total_size(std::uint32_t first, std::uint32_t end) const
{
    if (end > mCount) end = mCount;
    std::uint32_t total = 0;
    for (std::uint32_t i = first; i < end; ++i) total += slot_size(entry(i)->mDef);
    return total;
}

std::uint32_t ptable_raw::get_total_size(const CPropDef* defs, std::uint32_t n)
{
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < n; ++i) total += slot_size(defs[i].mIndex);
    return total > kMaxBlock ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

bool ptable_raw::reserve(std::uint32_t bytes)
{
    if (bytes <= mCapacity) return true;
    if (bytes > kMaxBlock) return false;
    // The allocator's blocks are aligned beyond kPropSlotAlign, so every slot
    // (a multiple of it from the block start) is aligned too.
    void* grown = vyn::mem::Realloc(mBlock, bytes, vyn::mem::kDefaultCategory);
    if (!grown) return false;
    mBlock = static_cast<unsigned char*>(grown);
    mCapacity = bytes;
    return true;
}

void ptable_raw::compact_memory()
{
    const std::uint32_t used = used_bytes();
    if (used == mCapacity) return;
    if (used == 0) {
        if (mBlock) vyn::mem::Free(mBlock);
        mBlock = nullptr;
        mCapacity = 0;
        return;
    }
    void* smaller = vyn::mem::Realloc(mBlock, used, vyn::mem::kDefaultCategory);
    if (!smaller) return; // keeping the larger block is harmless
    mBlock = static_cast<unsigned char*>(smaller);
    mCapacity = used;
}

void* ptable_raw::insert(std::uint32_t pos, const CPropDef* defs, std::uint32_t n)
{
    if (n == 0 || pos > mCount || !defs) return nullptr;
    // The slot sizes of the first definitions, looked up once.
    constexpr std::uint32_t kKnown = 8;
    std::uint32_t sizes[kKnown];
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t size = slot_size(defs[i].mIndex);
        if (i < kKnown) sizes[i] = size;
        total += size;
    }
    const std::uint64_t needed =
        std::uint64_t(mDataSize) + total + std::uint64_t(kEntrySize) * (std::uint64_t(mCount) + n);
    if (needed > kMaxBlock) return nullptr;
    if (needed > mCapacity) {
        // Tables are filled an entry at a time: growing by half again at
        // least keeps that from moving the block to a new allocation on
        // every append. A block reserved to its size is not grown.
        const std::uint64_t grown = std::max<std::uint64_t>(needed, std::uint64_t(mCapacity) + mCapacity / 2);
        if (!reserve(static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, kMaxBlock))) &&
            !reserve(static_cast<std::uint32_t>(needed)))
            return nullptr;
    }

    const std::uint32_t added = kEntrySize * n;
    const std::uint32_t end = used_bytes();
    // Insertion point in the data area, as a byte offset in the block.
    const std::uint32_t at = pos == mCount ? end : pos * kEntrySize + entry(pos)->mOffset;
    const std::uint32_t grow = static_cast<std::uint32_t>(total) + added;

    // Slots behind the insertion point move up by the new slots and entries,
    // then the entries from pos and the slots before the insertion point move
    // up by the new entries.
    sal::MemoryMove(mBlock + at + grow, mBlock + at, end - at);
    sal::MemoryMove(mBlock + pos * kEntrySize + added, mBlock + pos * kEntrySize, at - pos * kEntrySize);

    mCount += n;
    mDataSize += static_cast<std::uint32_t>(total);

    for (std::uint32_t i = 0; i < pos; ++i) entry(i)->mOffset += static_cast<std::int32_t>(added);
    std::uint32_t slotAt = at + added;
    for (std::uint32_t k = 0; k < n; ++k) {
        property* e = entry(pos + k);
        e->mOffset = static_cast<std::int32_t>(slotAt - (pos + k) * kEntrySize);
        e->mDef = defs[k].mIndex;
        e->mFlags = 0;
        slotAt += k < kKnown ? sizes[k] : slot_size(defs[k].mIndex);
    }
    for (std::uint32_t i = pos + n; i < mCount; ++i) entry(i)->mOffset += static_cast<std::int32_t>(total);

    // Values smaller than their slot leave spare bytes; zero them so the data
    // checksum depends on the values alone.
    unsigned char* first = mBlock + at + added;
    sal::MemorySet(first, 0, static_cast<std::uint32_t>(total));
    return first;
}

void ptable_raw::remove(std::uint32_t first, std::uint32_t end)
{
    if (end > mCount) end = mCount;
    if (first >= end) return;
    if (first == 0 && end == mCount) {
        // Everything: nothing moves (a new slot is zeroed when it is made).
        mCount = 0;
        mDataSize = 0;
        return;
    }
    const std::uint32_t removed = get_total_size(first, end);
    const std::uint32_t gone = kEntrySize * (end - first);
    const std::uint32_t used = used_bytes();

    // Slots behind the removed ones close the gap, then the entries from end
    // and the whole data area move down over the removed entries.
    const std::uint32_t slotsAt = first * kEntrySize + entry(first)->mOffset;
    sal::MemoryMove(mBlock + slotsAt, mBlock + slotsAt + removed, used - slotsAt - removed);
    mDataSize -= removed;
    sal::MemoryMove(mBlock + first * kEntrySize, mBlock + end * kEntrySize, used - removed - end * kEntrySize);
    mCount -= end - first;

    for (std::uint32_t i = 0; i < first; ++i) entry(i)->mOffset -= static_cast<std::int32_t>(gone);
    for (std::uint32_t i = first; i < mCount; ++i) entry(i)->mOffset -= static_cast<std::int32_t>(removed);
}

std::uint32_t ptable_raw::compute_data_crc32() const
{
    if (!mBlock) return vyn::ComputeCRC32(static_cast<const unsigned char*>(nullptr), 0u);
    return vyn::ComputeCRC32(mBlock + mCount * kEntrySize, mDataSize);
}

std::uint32_t ptable_raw::compute_full_crc32() const
{
    unsigned int length = 0;
    const char* begin = reinterpret_cast<const char*>(mBlock);
    return vyn::ComputeCRC32(begin, begin + (mBlock ? used_bytes() : 0u), length);
}

// -------------------------------------------------------------------- ptable

ptable::~ptable()
{
    clear();
    drop_index();
}

void ptable::drop_index() const
{
    CPropNameIndex::Destroy(mIndex);
    mIndex = nullptr;
}

// A current index answers in a leaf with no call in it; a large table
// without a current index goes to find_name_full. A start at or past the
// count needs no test of its own: the scan and the index find nothing there.
std::uint32_t ptable::find_name_large(const TPropName& name, const CPropType* type, std::uint32_t start) const
{
    const CPropHolder* holder = CPropDef::mHolder;
    if (!holder) return INVALID_PROPERTY;
    const void* item = name.GetItem();
    const std::uint32_t count = mRaw.mCount;
    // Names without an item are not filed: their searches scan.
    if (mIndex && mIndex->GetCount() == count && item) {
        const std::uint32_t i = mIndex->Find(item, type->mBuilder, start);
        return i == CPropNameIndex::kNone ? INVALID_PROPERTY : i;
    }
    if (count < CPropNameIndex::kMinEntries || !item) return scan_name(*holder, name, type, start);
    return find_name_full(name, type, start);
}

bool ptable::make_index() const
{
    if (mIndex && mIndex->GetCount() == mRaw.mCount) return true;
    drop_index();
    mIndex = CPropNameIndex::Build(mRaw);
    return mIndex != nullptr;
}

bool ptable::leads_name(std::uint32_t i) const
{
    return mIndex && mIndex->GetCount() == mRaw.mCount && mIndex->Leads(i);
}

std::uint32_t ptable::find_name_full(const TPropName& name, const CPropType* type, std::uint32_t start) const
{
    if (mIndex && mIndex->GetCount() != mRaw.mCount) drop_index();
    if (!mIndex) mIndex = CPropNameIndex::Build(mRaw);
    if (!mIndex) return scan_name(*CPropDef::mHolder, name, type, start);
    const std::uint32_t i = mIndex->Find(name.GetItem(), type->mBuilder, start);
    return i == CPropNameIndex::kNone ? INVALID_PROPERTY : i;
}

void* ptable::insert(std::uint32_t pos, CPropDef def, const void* value)
{
    ++mVersion;
    const CPropType* t = def.GetType();
    if (!t || !value) return nullptr;
    const bool append = pos == mRaw.mCount;
    void* slot = mRaw.insert(pos, &def, 1);
    if (!slot) return nullptr;
    t->CreateCopy(slot, value);
    // An append keeps the index; an insert before the end renumbers entries.
    if (mIndex && !(append && mIndex->Append(mRaw, mRaw.mCount - 1u))) drop_index();
    return slot;
}

void* ptable::insert(std::uint32_t pos, const CPropDef* defs, std::uint32_t n)
{
    ++mVersion;
    if (!defs) return nullptr;
    for (std::uint32_t k = 0; k < n; ++k)
        if (!defs[k].GetType()) return nullptr;
    unsigned char* first = static_cast<unsigned char*>(mRaw.insert(pos, defs, n));
    if (!first) return nullptr;
    drop_index();
    unsigned char* p = first;
    for (std::uint32_t k = 0; k < n; ++k) {
        const CPropType* t = defs[k].GetType();
        t->Create(p);
        p += t->GetSlotSize();
    }
    return first;
}

bool ptable::non_plain_mask(std::uint64_t (&bits)[2]) const
{
    if (!mMaskKnown || mMaskVersion != mVersion) {
        if (mRaw.mCount > kMaskEntries || !CPropDef::mHolder) return false;
        const TRecords records(*CPropDef::mHolder);
        std::uint64_t found[2] = {0, 0};
        for (std::uint32_t i = 0; i < mRaw.mCount; ++i) {
            const CPropType* t = records.TypeOf(mRaw.entry(i)->mDef);
            if (!t) return false;
            if (!t->mPlain) found[i / 64] |= 1ull << (i % 64);
        }
        mNonPlain[0] = found[0];
        mNonPlain[1] = found[1];
        mMaskVersion = mVersion;
        mMaskKnown = true;
    }
    bits[0] = mNonPlain[0];
    bits[1] = mNonPlain[1];
    return true;
}

void ptable::remove(std::uint32_t first, std::uint32_t end)
{
    // Emptied whole with a current mask: only the entries it marks hold
    // values to destroy.
    const bool masked = first == 0 && end >= mRaw.mCount && mRaw.mCount > 0 && mMaskKnown && mMaskVersion == mVersion &&
                        CPropDef::mHolder;
    ++mVersion;
    if (first < end && first < mRaw.mCount) drop_index();
    if (end > mRaw.mCount) end = mRaw.mCount;
    if (masked) {
        const TRecords records(*CPropDef::mHolder);
        for (std::uint32_t w = 0; w < 2; ++w)
            for (std::uint64_t bits = mNonPlain[w]; bits; bits &= bits - 1) {
                const std::uint32_t i = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
                records.TypeOf(mRaw.entry(i)->mDef)->Destroy(mRaw.slot(i));
            }
    } else if (first < end && CPropDef::mHolder) {
        // Destroying a value registers no property: the records stay put.
        const TRecords records(*CPropDef::mHolder);
        for (std::uint32_t i = first; i < end; ++i)
            if (const CPropType* t = records.TypeOf(mRaw.entry(i)->mDef); t && !t->mPlain) t->Destroy(mRaw.slot(i));
    }
    mRaw.remove(first, end);
}

bool ptable::assign(const ptable& other)
{
    ++mVersion;
    if (&other == this) return true;
    clear();
    drop_index();
    const ptable_raw& src = other.mRaw;
    if (src.mCount == 0) return true;
    if (!CPropDef::mHolder) return false;
    std::uint64_t nonPlain[2];
    if (other.non_plain_mask(nonPlain)) {
        // The other's layout and the entries it marks: only those values
        // are copy-constructed, and the copy's mask is the other's.
        const std::uint32_t used = src.used_bytes();
        if (!mRaw.reserve(used)) return false;
        sal::MemoryCopy(mRaw.mBlock, src.mBlock, used);
        mRaw.mCount = src.mCount;
        mRaw.mDataSize = src.mDataSize;
        for (std::uint32_t i = 0; i < src.mCount; ++i) mRaw.entry(i)->mFlags = 0;
        const TRecords records(*CPropDef::mHolder);
        for (std::uint32_t w = 0; w < 2; ++w)
            for (std::uint64_t bits = nonPlain[w]; bits; bits &= bits - 1) {
                const std::uint32_t i = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
                records.TypeOf(src.entry(i)->mDef)->CreateCopy(mRaw.slot(i), src.slot(i));
            }
        mNonPlain[0] = nonPlain[0];
        mNonPlain[1] = nonPlain[1];
        mMaskVersion = mVersion;
        mMaskKnown = true;
        return true;
    }
    const TRecords records(*CPropDef::mHolder);
    for (std::uint32_t i = 0; i < src.mCount; ++i)
        if (!records.TypeOf(src.entry(i)->mDef)) return false;
    // An entry's offset is a distance inside the block, so the other's
    // layout copies as it stands, spare slot bytes included; each value is
    // then copy-constructed over its bytes (a value that counts references
    // takes its own). Entry by entry, every append moved the data area.
    const std::uint32_t used = src.used_bytes();
    if (!mRaw.reserve(used)) return false;
    sal::MemoryCopy(mRaw.mBlock, src.mBlock, used);
    mRaw.mCount = src.mCount;
    mRaw.mDataSize = src.mDataSize;
    for (std::uint32_t i = 0; i < src.mCount; ++i) {
        mRaw.entry(i)->mFlags = 0;
        const CPropType* t = records.TypeOf(src.entry(i)->mDef);
        if (!t->mPlain) t->CreateCopy(mRaw.slot(i), src.slot(i));
    }
    return true;
}

} // namespace qor
