/*
 * Implements an editable value cell whose children lie in one growable array of 32-bit words. The
 * storage is a block from one of two pools of the EditRes or heap memory, and the capacity tells
 * which, so growing and releasing both branch on it. A dictionary alternates key and value words
 * and counts pairs; arrays and functions hold one word per child. Methods that add words secure
 * the room first, so a refused allocation leaves the contents as they were, and a successful
 * change raises mRevision.
 */
#include "res/TEditCell.h"

#include "EditIndex.h"

#include <cstring>

#include "dtl/vector.h"
#include "res/EditRes.h"
#include "vyn/mem/memory.h"

namespace qor::res {

namespace {
constexpr std::uint32_t kWordSize = sizeof(std::uint32_t);

// _ResizeChildsArray without its call when the storage has room already, the
// case of nearly every child appended.
bool Room(EditRes* res, TEditCell& cell, unsigned words)
{
    return words <= cell.Capacity() || cell._ResizeChildsArray(res, words);
}

// Copies the bytes instead of converting the value, so nothing is rounded: 1.0f becomes
// 0x3F800000.
std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

// The two infos share their functions; the destructor tells them apart by address.
const dtl::TContainerInfo TEditCell::kNoStorage = {&dtl::manipulator<std::uint32_t>::destroy,
                                                   &dtl::manipulator<std::uint32_t>::createcopy, 0u, kWordSize};
const dtl::TContainerInfo TEditCell::kAttached = {&dtl::manipulator<std::uint32_t>::destroy,
                                                  &dtl::manipulator<std::uint32_t>::createcopy, kBlockSlots, kWordSize};

// Attached storage is only let go of here, not freed: a pool block can go back only through its
// EditRes, which End is given.
TEditCell::~TEditCell()
{
    if (mIndex) DictIndexFree(*this);
    if (mChilds.mType == &kNoStorage && mChilds.mData) vyn::mem::Free(mChilds.mData);
    mChilds.mData = nullptr;
    mChilds.mSize = 0;
    mChilds.mCapacity = 0;
}

bool TEditCell::Init(float value) { return Init(eFloat, 0, 0, FloatBits(value)); }
bool TEditCell::Init(int value) { return Init(eInt, 0, 0, static_cast<std::uint32_t>(value)); }
bool TEditCell::Init(unsigned value) { return Init(eUnsigned, 0, 0, value); }

bool TEditCell::Init(EditRes* res, const TEditCell& other)
{
    if (&other == this) return true;
    const std::uint32_t words = other.WordCount();
    // The one step that can fail comes before any field is changed.
    if (words > Capacity() && !_ResizeChildsArray(res, words)) return false;
    mType = other.mType;
    mCount = other.mCount;
    mParam = other.mParam;
    mValue = other.mValue;
    // The words are copied as they stand; no child cell is cloned, so both cells then name the
    // same children.
    if (words) std::memcpy(mChilds.mData, other.mChilds.mData, std::size_t(words) * kWordSize);
    mChilds.mSize = words;
    ++mRevision;
    return true;
}

bool TEditCell::operator==(const TEditCell& other) const
{
    // Numbers compare by their stored bits, so 0.0f and -0.0f differ, and children compare by
    // their words, not by what those name.
    if (mType != other.mType || mCount != other.mCount || mParam != other.mParam || mValue != other.mValue ||
        WordCount() != other.WordCount())
        return false;
    return WordCount() == 0 || std::memcmp(Words(), other.Words(), std::size_t(WordCount()) * kWordSize) == 0;
}

// Changes only the capacity; the caller writes the words and then sets mSize.
bool TEditCell::_ResizeChildsArray(EditRes* res, unsigned words)
{
    const std::uint32_t capacity = Capacity();
    if (capacity >= words) return true;
    if (!mChilds.mData) {
        void* storage = nullptr;
        std::uint32_t slots = 0;
        // First storage: a full pool block if the words fit, otherwise heap memory of exactly the
        // size asked for. Without an EditRes there is neither.
        if (words <= kBlockSlots) {
            storage = res ? res->mCellChildsPools[0].Alloc() : nullptr;
            slots = kBlockSlots;
        } else if (res && std::uint64_t(words) * kWordSize <= 0xFFFFFFFFu) {
            storage = vyn::mem::Alloc(words * kWordSize, vyn::mem::kDefaultCategory);
            slots = words;
            // Heap storage is kept only if its owner could be noted; otherwise it is freed again
            // and the cell stays without storage.
            if (storage && !res->_NoteHeapOwner(this)) {
                vyn::mem::Free(storage);
                storage = nullptr;
            }
        }
        if (!storage) return false;
        mChilds.mData = storage;
        mChilds.mCapacity = slots;
        mChilds.mType = &kAttached;
        return true;
    }
    // Growing by four keeps a container that gains one child at a time down
    // to O(log n) reallocations.
    std::uint64_t grown = capacity;
    while (grown < words) grown *= 4;
    // Where quadrupling passes the 32-bit byte limit, the exact request is used instead. From
    // 0x10000000 words, one word more would grow to 0x40000000 words, or 0x100000000 bytes, so
    // 0x10000001 words are taken.
    if (grown * kWordSize > 0xFFFFFFFFu) grown = words;
    if (grown * kWordSize > 0xFFFFFFFFu) return false;
    auto slots = static_cast<std::uint32_t>(grown);
    void* storage;
    if (capacity == kSmallSlots) {
        // A small block moves to a full block, or past that to the heap.
        if (!res) return false;
        // The quadrupled size is dropped when a full block is enough.
        if (words <= kBlockSlots) {
            storage = res->mCellChildsPools[0].Alloc();
            slots = kBlockSlots;
        } else {
            storage = vyn::mem::Alloc(slots * kWordSize, vyn::mem::kDefaultCategory);
            if (storage && !res->_NoteHeapOwner(this)) {
                vyn::mem::Free(storage);
                storage = nullptr;
            }
        }
        if (!storage) return false;
        std::memcpy(storage, mChilds.mData, std::size_t(WordCount()) * kWordSize);
        res->mCellChildsPools[1].Free(mChilds.mData);
    } else if (capacity == kBlockSlots) {
        // A pool block never grows in place: move its words to the heap.
        if (!res) return false;
        // The new capacity is above kBlockSlots, so End cannot mistake the heap storage for a pool
        // block.
        storage = vyn::mem::Alloc(slots * kWordSize, vyn::mem::kDefaultCategory);
        if (!storage) return false;
        if (!res->_NoteHeapOwner(this)) {
            vyn::mem::Free(storage);
            return false;
        }
        // Only the words the cell wrote: the rest of a pool block was never
        // set (the pool's pages are not filled).
        std::memcpy(storage, mChilds.mData, std::size_t(WordCount()) * kWordSize);
        res->mCellChildsPools[0].Free(mChilds.mData);
    } else {
        storage = vyn::mem::Realloc(mChilds.mData, slots * kWordSize, vyn::mem::kDefaultCategory);
        if (!storage) return false;
    }
    mChilds.mData = storage;
    mChilds.mCapacity = slots;
    return true;
}

// Gives a cell without storage a small block ahead of its first words; otherwise the first growth
// would take at least a full block. A cell that has storage keeps it.
bool TEditCell::_ReserveSmall(EditRes* res)
{
    if (mChilds.mData) return true;
    void* storage = res ? res->mCellChildsPools[1].Alloc() : nullptr;
    if (!storage) return false;
    mChilds.mData = storage;
    mChilds.mCapacity = kSmallSlots;
    mChilds.mType = &kAttached;
    return true;
}

// Releases the storage and leaves an empty null cell. Without an EditRes a pool block is merely
// forgotten, while heap storage is freed all the same.
void TEditCell::End(EditRes* res)
{
    if (mChilds.mData) {
        if (mChilds.mCapacity == kBlockSlots) {
            if (res) res->mCellChildsPools[0].Free(mChilds.mData);
        } else if (mChilds.mCapacity == kSmallSlots) {
            if (res) res->mCellChildsPools[1].Free(mChilds.mData);
        } else {
            vyn::mem::Free(mChilds.mData);
        }
    }
    mChilds.mData = nullptr;
    mChilds.mSize = 0;
    mChilds.mCapacity = 0;
    mChilds.mType = &kNoStorage;
    // Most cells never had an index: no call for them.
    if (mIndex) DictIndexFree(*this);
    // Counted on, not reset with the other fields, so the cell does not return to an earlier
    // revision.
    ++mRevision;
    mType = kTypeNull;
    mCount = 0;
    mParam = 0;
    mValue = 0;
}

// Reads a raw word, so a dictionary of 3 pairs answers for positions 0 to 5. Anything else gives
// 0, which may also be a stored word.
std::uint32_t TEditCell::At(unsigned i) const
{
    const bool listed = IsPlainDict() || IsPlainArray() || IsRef() || IsFunction();
    if (!listed || i >= WordCount()) return 0;
    if (i < mCount || (mType == kTypeDict && std::uint64_t(i) < 2ull * mCount)) return Words()[i];
    return 0;
}

std::uint32_t TEditCell::Key(unsigned i) const
{
    // The index must pass both the count and the words stored; the 64-bit product keeps a large i
    // from wrapping into range.
    if (!IsPlainDict() || i >= mCount || 2ull * i >= WordCount()) return 0;
    return Words()[2 * i];
}

std::uint32_t TEditCell::Value(unsigned i) const
{
    if (IsPlainDict()) {
        if (i >= mCount || 2ull * i + 1 >= WordCount()) return kNoChild;
        // Pair 2 has its key at word 4 and its value at word 5.
        return Words()[2 * i + 1];
    }
    if (IsPlainArray() || IsFunction()) {
        if (i >= mCount || i >= WordCount()) return kNoChild;
        return Words()[i];
    }
    return kNoChild;
}

// The type is not looked at: mCount rises by one per word, which suits lists of single children
// but not dictionaries, where it counts pairs.
bool TEditCell::AddCell(EditRes* res, unsigned cell)
{
    const std::uint32_t n = WordCount();
    if (!Room(res, *this, n + 1)) return false;
    MutableWords()[n] = cell;
    mChilds.mSize = n + 1;
    ++mCount;
    ++mRevision;
    return true;
}

bool TEditCell::InsertCell(EditRes* res, unsigned pos, unsigned cell)
{
    const std::uint32_t n = WordCount();
    // A position equal to the word count is allowed and appends.
    if (pos > n) return false;
    if (!Room(res, *this, n + 1)) return false;
    // Fetched after Room, which may have moved the words.
    std::uint32_t* w = MutableWords();
    std::memmove(w + pos + 1, w + pos, std::size_t(n - pos) * kWordSize);
    w[pos] = cell;
    mChilds.mSize = n + 1;
    ++mCount;
    ++mRevision;
    return true;
}

// Removes the first match only and closes the gap, keeping the order. A cell that is not listed
// also gives true, with the revision unchanged.
bool TEditCell::RemoveCell(unsigned cell)
{
    if (!IsPlainArray() && !IsFunction()) return false;
    const std::uint32_t n = WordCount();
    std::uint32_t* w = MutableWords();
    for (std::uint32_t i = 0; i < n; ++i) {
        if (w[i] != cell) continue;
        std::memmove(w + i, w + i + 1, std::size_t(n - i - 1) * kWordSize);
        mChilds.mSize = n - 1;
        mCount = n - 1;
        ++mRevision;
        return true;
    }
    return true;
}

// Returns a word position, twice the pair number, so the value is at the next word; -1 when the
// key is absent.
int TEditCell::FindKeyWord(unsigned key) const
{
    // Only key positions are searched: a value word equal to `key` must never
    // be taken for a key, or its "value" would be the next pair's key (or a
    // word past the end).
    const std::uint32_t n = WordCount();
    const std::uint32_t* w = Words();
    for (std::uint32_t i = 0; i + 1 < n; i += 2)
        if (w[i] == key) return static_cast<int>(i);
    return -1;
}

bool TEditCell::AddPair(EditRes* res, unsigned key, unsigned value)
{
    if (!IsPlainDict()) return false;
    const int at = FindKeyWord(key);
    if (at >= 0) {
        // A known key keeps its place and only its value changes, so neither count nor size moves.
        MutableWords()[at + 1] = value;
        ++mRevision;
        return true;
    }
    const std::uint32_t n = WordCount();
    if (!Room(res, *this, n + 2)) return false;
    MutableWords()[n] = key;
    MutableWords()[n + 1] = value;
    mChilds.mSize = n + 2;
    ++mCount;
    ++mRevision;
    return true;
}

// Skips AddPair's search, so a key already present is stored twice; FindKeyWord then finds the
// earlier pair.
bool TEditCell::AppendPair(EditRes* res, unsigned key, unsigned value)
{
    if (!IsPlainDict()) return false;
    const std::uint32_t n = WordCount();
    if (!Room(res, *this, n + 2)) return false;
    MutableWords()[n] = key;
    MutableWords()[n + 1] = value;
    mChilds.mSize = n + 2;
    ++mCount;
    ++mRevision;
    return true;
}

// Appends pairs of consecutive numbers: first 10 with 2 pairs stores 10, 11, 12, 13, that is (10,
// 11) and (12, 13).
bool TEditCell::AppendPairRun(EditRes* res, unsigned first, unsigned pairs)
{
    // Bounds the pair count so that twice it fits 32 bits, and the run so that its numbers do not
    // wrap.
    if (!IsPlainDict() || pairs > 0x7FFFFFFFu - mCount || first + std::uint64_t(2) * pairs > 0xFFFFFFFFull)
        return false;
    const std::uint32_t n = WordCount();
    if (!Room(res, *this, n + 2 * pairs)) return false;
    std::uint32_t* w = MutableWords() + n;
    for (std::uint32_t i = 0; i < 2 * pairs; ++i) w[i] = first + i;
    mChilds.mSize = n + 2 * pairs;
    mCount += pairs;
    // Rises as much as the same number of AppendPair calls would raise it.
    mRevision += pairs;
    return true;
}

bool TEditCell::InsertPair(EditRes* res, unsigned pos, unsigned key, unsigned value)
{
    if (!IsPlainDict()) return false;
    const int at = FindKeyWord(key);
    // The position counts pairs with an existing one of this key already taken out. With keys A,
    // B, C, putting A at 2 is the highest allowed and gives B, C, A.
    const std::uint32_t pairsAfter = WordCount() / 2 - (at >= 0 ? 1u : 0u);
    if (pos > pairsAfter) return false;
    const std::uint32_t n = WordCount();
    // Room first, so that a refused allocation leaves the pair where it was.
    if (at < 0 && !Room(res, *this, n + 2)) return false;
    std::uint32_t* w = MutableWords();
    std::uint32_t words = n;
    // Taking the old pair out frees the two words the new one needs, which is why no room was
    // asked for.
    if (at >= 0) {
        std::memmove(w + at, w + at + 2, std::size_t(words - at - 2) * kWordSize);
        words -= 2;
    }
    std::memmove(w + 2 * pos + 2, w + 2 * pos, std::size_t(words - 2 * pos) * kWordSize);
    w[2 * pos] = key;
    w[2 * pos + 1] = value;
    mChilds.mSize = words + 2;
    mCount = mChilds.mSize / 2;
    ++mRevision;
    return true;
}

// Later pairs move down two words and keep their order. Unlike RemoveCell, an absent key gives
// false.
bool TEditCell::RemovePair(unsigned key)
{
    if (!IsPlainDict()) return false;
    const int at = FindKeyWord(key);
    if (at < 0) return false;
    const std::uint32_t n = WordCount();
    std::uint32_t* w = MutableWords();
    std::memmove(w + at, w + at + 2, std::size_t(n - at - 2) * kWordSize);
    mChilds.mSize = n - 2;
    --mCount;
    ++mRevision;
    return true;
}

bool TEditCell::RemoveAll()
{
    if (!IsPlainDict() && !IsPlainArray() && !IsFunction()) return false;
    // The storage and type stay, so the cell can be refilled without allocating up to its
    // capacity.
    mChilds.mSize = 0;
    mCount = 0;
    ++mRevision;
    return true;
}

} // namespace qor::res
