#include "EditIndex.h"

#include <new>

#include "res/EditRes.h"
#include "vyn/mem/memory.h"

namespace qor::res {

namespace {

std::uint32_t Mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return static_cast<std::uint32_t>(x);
}

std::uint64_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

template <class T> T* NewIndex()
{
    void* p = vyn::mem::Alloc(sizeof(T), vyn::mem::kDefaultCategory);
    return p ? ::new (p) T() : nullptr;
}

template <class T> void DeleteIndex(T* index)
{
    if (!index) return;
    index->~T();
    vyn::mem::Free(index);
}

} // namespace

std::uint32_t TKeyIdentity::Hash() const
{
    std::uint64_t h = Addr(mA) * 0x9E3779B97F4A7C15ull;
    h ^= Addr(mB) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= Addr(mC) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
    h ^= (std::uint64_t(mKind) << 32) | mBits;
    return Mix(h);
}

TKeyIdentity KeyIdentityOf(const EditRes& res, const TEditCell& cell)
{
    TKeyIdentity id;
    switch (cell.mType) {
    case TEditCell::kTypeId:
        if (const auto* name = res.mContext.GetID(cell.mValue)) {
            id.mKind = 1;
            id.mA = name->GetItem();
        }
        break;
    case TEditCell::kTypeFileId:
        if (const auto* file = res.mContext.GetFile(cell.mValue)) {
            id.mKind = 2;
            id.mA = file->GetFolder().GetItem();
            id.mB = file->GetName().GetItem();
            id.mC = file->GetExtension().GetItem();
        }
        break;
    case TEditCell::kTypeUnsigned:
        // A typed array's value word is a pool index, not a key value.
        if (cell.mCount == 0) {
            id.mKind = 3;
            id.mBits = cell.mValue;
        }
        break;
    default: break;
    }
    return id;
}

bool CEditHashTable::Grow() { return GrowTo(mSlots.empty() ? 32u : mSlots.size() * 2u); }

bool CEditHashTable::GrowTo(std::uint32_t size)
{
    if (size == 0) return false;
    dtl::vector<TSlot> old;
    // Storage changes hands between two growable vectors: cannot fail.
    (void)old.move_from(mSlots);
    if (!mSlots.resize(size, TSlot{0, 0})) {
        (void)mSlots.move_from(old);
        return false;
    }
    mUsed = 0;
    const std::uint32_t mask = size - 1;
    for (const TSlot& s : old) {
        if (!s.mValuePlus1) continue;
        std::uint32_t i = s.mHash & mask;
        while (mSlots[i].mValuePlus1) i = (i + 1) & mask;
        mSlots[i] = s;
        ++mUsed;
    }
    return true;
}

void CEditHashTable::Empty()
{
    for (TSlot& s : mSlots) s = TSlot{0, 0};
    mUsed = 0;
}

bool CEditHashTable::Reserve(std::uint32_t values)
{
    // Half full at most, as Insert keeps it; one step to the size Insert's
    // doublings would reach.
    std::uint64_t size = mSlots.empty() ? 32u : mSlots.size();
    while (std::uint64_t(values) * 2 > size) size *= 2;
    if (size == mSlots.size()) return true;
    return size <= 0x80000000u && GrowTo(static_cast<std::uint32_t>(size));
}

bool CEditHashTable::Insert(std::uint32_t hash, std::uint32_t value)
{
    if (value == 0xFFFFFFFFu) return false;
    // Half full at most, so probe runs stay short.
    if ((std::uint64_t(mUsed) + 1) * 2 > mSlots.size() && !Grow()) return false;
    const std::uint32_t mask = mSlots.size() - 1;
    std::uint32_t i = hash & mask;
    while (mSlots[i].mValuePlus1) i = (i + 1) & mask;
    mSlots[i] = TSlot{hash, value + 1};
    ++mUsed;
    return true;
}

namespace {

std::uint32_t ScanPairs(const EditRes& res, const TEditCell& dict, const TKeyIdentity& key)
{
    for (std::uint32_t i = 0; i < dict.mCount; ++i) {
        const TEditCell* k = res.GetCell(dict.Key(i));
        if (k && KeyIdentityOf(res, *k) == key) return i;
    }
    return 0xFFFFFFFFu;
}

// Adds pair `pair` unless an earlier pair has an equal key (first match wins).
bool IndexPair(const EditRes& res, const TEditCell& dict, TEditDictIndex& index, std::uint32_t pair)
{
    const TEditCell* k = res.GetCell(dict.Key(pair));
    if (!k) return true;
    const TKeyIdentity id = KeyIdentityOf(res, *k);
    if (!id.Findable()) return true;
    const std::uint32_t hash = id.Hash();
    const std::uint32_t known = index.mTable.Find(hash, [&](std::uint32_t p) {
        const TEditCell* other = res.GetCell(dict.Key(p));
        return other && KeyIdentityOf(res, *other) == id;
    });
    return known != 0xFFFFFFFFu || index.mTable.Insert(hash, pair);
}

bool Rebuild(const EditRes& res, const TEditCell& dict, TEditDictIndex& index)
{
    index.mTable.Reset();
    index.mValid = false;
    for (std::uint32_t i = 0; i < dict.mCount; ++i)
        if (!IndexPair(res, dict, index, i)) return false;
    index.mRevision = dict.mRevision;
    index.mKeyEpoch = res.mKeyEpoch;
    index.mValid = true;
    return true;
}

} // namespace

std::uint32_t DictFindPair(EditRes& res, TEditCell& dict, const TKeyIdentity& key)
{
    if (!key.Findable() || !dict.IsPlainDict()) return 0xFFFFFFFFu;
    if (dict.mCount < TEditDictIndex::kMinPairs) return ScanPairs(res, dict, key);
    if (!dict.mIndex) {
        dict.mIndex = NewIndex<TEditDictIndex>();
        // Release frees only the indexes of listed cells.
        if (dict.mIndex && !res._NoteHeapOwner(&dict)) DictIndexFree(dict);
    }
    TEditDictIndex* index = dict.mIndex;
    const bool fresh =
        index && index->mValid && index->mRevision == dict.mRevision && index->mKeyEpoch == res.mKeyEpoch;
    // Without memory for an index the scan still answers.
    if (!fresh && (!index || !Rebuild(res, dict, *index))) return ScanPairs(res, dict, key);
    return index->mTable.Find(key.Hash(), [&](std::uint32_t p) {
        const TEditCell* k = p < dict.mCount ? res.GetCell(dict.Key(p)) : nullptr;
        return k && KeyIdentityOf(res, *k) == key;
    });
}

void DictIndexAppended(EditRes& res, TEditCell& dict, std::uint32_t revisionBefore, std::uint32_t pair)
{
    TEditDictIndex* index = dict.mIndex;
    if (!index || !index->mValid) return;
    if (index->mRevision != revisionBefore || index->mKeyEpoch != res.mKeyEpoch ||
        !IndexPair(res, dict, *index, pair)) {
        index->mValid = false;
        return;
    }
    index->mRevision = dict.mRevision;
}

void DictIndexFree(TEditCell& dict)
{
    DeleteIndex(dict.mIndex);
    dict.mIndex = nullptr;
}

void IdIndexFree(TEditIdIndex*& index)
{
    DeleteIndex(index);
    index = nullptr;
}

void IdIndexEmpty(TEditIdIndex* index)
{
    if (!index) return;
    index->mTable.Empty();
    index->mIndexed = 0;
}

bool IdIndexReserve(TEditIdIndex*& index, std::uint32_t ids)
{
    if (ids < TEditIdIndex::kMinIds) return true;
    if (!index) index = NewIndex<TEditIdIndex>();
    return index && index->mTable.Reserve(ids);
}

namespace {

// An id's identity is its item, hashed by its address. The address is mixed
// whole: items lie a few slots apart in the string store's pages, and a
// hash that kept them in order packed the pages of one stretch of memory
// onto the same run of slots, where the probes of a large table grew long.
std::uint32_t HashOf(const vyn::HashString<vyn::CHStrMgrNS>& id) { return Mix(Addr(id.GetItem())); }

// A file id's identity is its three names' items.
std::uint32_t HashOf(const resFileId& file)
{
    std::uint64_t h = Addr(file.GetFolder().GetItem()) * 0x9E3779B97F4A7C15ull;
    h ^= Addr(file.GetName().GetItem()) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= Addr(file.GetExtension().GetItem()) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
    return Mix(h);
}

// The index of `value` in `table`, appended when absent, found through
// `slot`'s index once the table is large; `linear` adds it by scanning.
template <class T, class Linear>
std::uint32_t AddIndexed(dtl::vector<T>& table, TEditIdIndex*& slot, const T& value, Linear&& linear)
{
    if (table.size() < TEditIdIndex::kMinIds) return linear();
    if (!slot) slot = NewIndex<TEditIdIndex>();
    if (!slot) return linear();
    TEditIdIndex& index = *slot;
    if (index.mIndexed > table.size()) {
        // The table was replaced by a shorter one: start over.
        index.mTable.Reset();
        index.mIndexed = 0;
    }
    while (index.mIndexed < table.size()) {
        const T& entry = table[index.mIndexed];
        const std::uint32_t hash = HashOf(entry);
        const bool known = index.mTable.Find(hash, [&](std::uint32_t i) { return table[i] == entry; }) != 0xFFFFFFFFu;
        if (!known && !index.mTable.Insert(hash, index.mIndexed)) {
            IdIndexFree(slot);
            return linear();
        }
        ++index.mIndexed;
    }
    const std::uint32_t hash = HashOf(value);
    const std::uint32_t found =
        index.mTable.Find(hash, [&](std::uint32_t i) { return i < table.size() && table[i] == value; });
    if (found != 0xFFFFFFFFu) return found;
    const std::uint32_t at = table.size();
    // Grown as push_back grows the table, the entry copied in place rather
    // than through the element record's copy call.
    if (!table.grow_for_push()) return CResContext::kNoIndex;
    ::new (table.data() + at) T(value);
    table.mSize = at + 1;
    if (index.mTable.Insert(hash, at)) index.mIndexed = at + 1;
    return at;
}

} // namespace

std::uint32_t EditRes::_AddID(const HStrNS& id)
{
    return AddIndexed(mContext.mIDHnd, mIdIndex, id, [&] { return mContext.AddID(id); });
}

std::uint32_t EditRes::_AppendNewID(const HStrNS& id)
{
    // Grown as push_back grows the table, and the handle copied in place
    // rather than through the element record's copy call.
    dtl::vector<HStrNS>& table = mContext.mIDHnd;
    const std::uint32_t at = table.size();
    if (!table.grow_for_push()) return CResContext::kNoIndex;
    ::new (table.data() + at) HStrNS(id);
    table.mSize = at + 1;
    return at;
}

std::uint32_t EditRes::_AddFile(const resFileId& file)
{
    return AddIndexed(mContext.mFileHnd, mFileIndex, file, [&] { return mContext.AddFile(file); });
}

} // namespace qor::res
