// Editable resources: set-up, cell creation, retyping and value setting by
// index, the root, clearing and destruction.
#include "res/EditRes.h"

#include <cstring>
#include <new>

#include "EditIndex.h"
#include "EditResolve.h"
#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"

namespace qor::res {

namespace {

std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <class T> constexpr EType NumberType()
{
    if constexpr (std::is_same_v<T, float>)
        return eFloat;
    else if constexpr (std::is_same_v<T, int>)
        return eInt;
    else
        return eUnsigned;
}

// Makes room for `need` elements in a pool that only ever grows. The vector's
// insert and resize reserve exactly what they are asked for, which would copy
// the whole pool on every string or typed array a parse appends (quadratic in
// the document); growing by half again keeps the appends linear overall.
template <class T> bool ReserveGrowing(dtl::vector<T>& pool, std::uint64_t need)
{
    if (need <= pool.capacity()) return true;
    if (need > 0xFFFFFFFFull) return false;
    const std::uint64_t grown = std::uint64_t(pool.capacity()) + pool.capacity() / 2;
    if (grown > need && grown <= 0xFFFFFFFFull && pool.reserve(static_cast<std::uint32_t>(grown))) return true;
    // Half again may not fit where the exact size still does.
    return pool.reserve(static_cast<std::uint32_t>(need));
}

constexpr std::uint64_t kOutside = ~std::uint64_t(0);

// The byte offset of `data` among the pool's elements, or kOutside. A value
// copied within one resource comes from its own pool, which the append may
// grow and so move: the offset still finds the data afterwards.
template <class T> std::uint64_t OffsetIn(const dtl::vector<T>& pool, const void* data)
{
    const auto p = reinterpret_cast<std::uintptr_t>(data);
    const auto start = reinterpret_cast<std::uintptr_t>(pool.data());
    if (!data || !start || p < start || p - start >= std::uint64_t(pool.size()) * sizeof(T)) return kOutside;
    return p - start;
}

template <class T> const void* Relocated(const dtl::vector<T>& pool, const void* data, std::uint64_t offset)
{
    return offset == kOutside ? data : reinterpret_cast<const unsigned char*>(pool.data()) + offset;
}

// Appends `count` words from `data` (zeros when null) to `pool`; `at` gets the
// index of the first. False, with the pool unchanged, when it cannot grow.
bool AppendWords(dtl::vector<std::uint32_t>& pool, const void* data, std::uint32_t count, std::uint32_t& at)
{
    at = pool.size();
    if (std::uint64_t(at) + count > 0xFFFFFFFFull) return false;
    if (count == 0) return true;
    const std::uint64_t offset = OffsetIn(pool, data);
    if (!ReserveGrowing(pool, std::uint64_t(at) + count)) return false;
    data = Relocated(pool, data, offset);
    // The words go straight into the room reserved above.
    std::uint32_t* out = pool.data() + at;
    if (data)
        std::memcpy(out, data, std::size_t(count) * sizeof(std::uint32_t));
    else
        std::memset(out, 0, std::size_t(count) * sizeof(std::uint32_t));
    pool.mSize = at + count;
    return true;
}

// Appends `length` characters of `text` (zeros when null) and a closing zero.
bool AppendText(dtl::vector<char>& pool, const char* text, std::uint32_t length, std::uint32_t& at)
{
    at = pool.size();
    if (std::uint64_t(at) + length + 1 > 0xFFFFFFFFull) return false;
    const std::uint64_t offset = OffsetIn(pool, text);
    if (!ReserveGrowing(pool, std::uint64_t(at) + length + 1)) return false;
    text = static_cast<const char*>(Relocated(pool, text, offset));
    // Only `length` characters are read: a text cut from a longer one must
    // not take the character after it along as its end. The characters and
    // the closing zero are written straight into the room reserved above.
    char* out = pool.data() + at;
    if (text && length)
        std::memcpy(out, text, length);
    else if (length)
        std::memset(out, 0, length);
    out[length] = '\0';
    pool.mSize = at + length + 1;
    return true;
}

// The record of a block cut from the resource's chunks: fixed, so that the
// vector never frees or grows that storage.
const dtl::TContainerInfo kChunkBlock = {&dtl::manipulator<unsigned char>::destroy,
                                         &dtl::manipulator<unsigned char>::createcopy, 1u, 1u};

constexpr std::uint32_t kFirstBlockChunkBytes = 256;
constexpr std::uint32_t kMaxBlockChunkBytes = 16384;
constexpr std::uint32_t kBlockAlign = 16;  // as the allocator aligns a block of its own
constexpr std::uint32_t kChunkHeader = 16; // the link to the chunk before, kept aligned

// Replaces `block` by count x size bytes of `data`, or (without data)
// resizes it to that many bytes, keeping its leading bytes.
bool FillBlock(dtl::vector<unsigned char>& block, const void* data, std::uint32_t bytes)
{
    if (block.is_fixed()) {
        // A block in the chunks cannot change size there: its bytes move to
        // storage of their own, built aside first (`data` may lie in the old
        // block, which stays readable until the chunks go).
        dtl::vector<unsigned char> own;
        if (data) {
            if (bytes && !own.insert(own.end(), static_cast<const unsigned char*>(data), bytes)) return false;
        } else {
            const std::uint32_t keep = block.size() < bytes ? block.size() : bytes;
            if (keep && !own.insert(own.end(), block.data(), keep)) return false;
            if (!own.resize(bytes, 0)) return false;
        }
        block.mType = &dtl::vector<unsigned char>::gInfo;
        block.mData = nullptr;
        block.mCapacity = 0;
        block.mSize = 0;
        return block.move_from(own);
    }
    if (!data) return block.resize(bytes, 0);
    // A block without storage (every new one) cannot hold `data`: the bytes
    // go straight in.
    if (block.capacity() == 0)
        return bytes == 0 || block.insert(block.end(), static_cast<const unsigned char*>(data), bytes);
    dtl::vector<unsigned char> fresh;
    if (bytes && !fresh.insert(fresh.end(), static_cast<const unsigned char*>(data), bytes)) return false;
    // Built aside first: `data` may lie inside the old block.
    return block.move_from(fresh);
}

// Appends an empty block, grown as push_back grows the table and built in
// place: push_back would build a temporary and copy it through the element
// record, a call each, for every binary array a document holds.
bool AppendEmptyBlock(dtl::vector<dtl::vector<unsigned char>>& blocks)
{
    if (!blocks.grow_for_push()) return false;
    ::new (blocks.data() + blocks.size()) dtl::vector<unsigned char>();
    ++blocks.mSize;
    return true;
}

bool BlockBytes(const BinArray& bin, std::uint32_t& bytes)
{
    const std::uint64_t n = std::uint64_t(bin.mElemSize) * bin.mCount;
    if (bin.mElemSize == 0 || n > 0xFFFFFFFFull) return false;
    bytes = static_cast<std::uint32_t>(n);
    return true;
}

} // namespace

StrData::StrData(const char* text) : mData(text), mLength(text ? sal::StrLength(text) : 0) {}

// ---- Set-up and tear-down -------------------------------------------------------------

void EditRes::SetUp()
{
    // Fixed sizes with room for many objects per page. Were one refused, the
    // pool would hand out nothing and every cell made would fail as when
    // memory runs out.
    (void)mCellsPool.Init(kCellPageBytes, "EditRes::CellsPool", 0);
    (void)mCellChildsPools[0].Init(kChildBlockBytes, kChildPageBytes, "EditRes::CellsChildsPool_256", 0);
    (void)mCellChildsPools[1].Init(kSmallChildBlockBytes, kSmallChildPageBytes, "EditRes::CellsChildsPool_8", 0);
    // Each cell is constructed in its slot, and a child block is only read up
    // to the words its cell wrote: neither pool's pages need the allocator's
    // fill, which would otherwise touch a whole 1 KiB block for every
    // container however few children it has.
    mCellsPool.SetUnfilledPages(true);
    mCellChildsPools[0].SetUnfilledPages(true);
    mCellChildsPools[1].SetUnfilledPages(true);
}

// Without memory for the root the resource has no cell; the non-const
// GetRoot makes the empty dictionary root when next asked.
EditRes::EditRes()
{
    SetUp();
    (void)_NewCell(eDict, 0, 0, 0);
}

EditRes::EditRes(const Dict&) : EditRes() {}

EditRes::EditRes(const Array&)
{
    SetUp();
    (void)_NewCell(eArray, 0, 0, 0);
}

EditRes::EditRes(const BinArray& bin)
{
    SetUp();
    Create<BinArray>(bin);
}

EditRes::~EditRes()
{
    ReleaseCells();
    // The blocks' vectors, destroyed after this, never touch chunk storage.
    FreeBlockChunks();
}

void EditRes::FreeBlockChunks()
{
    while (mBlockChunks) {
        void* before = nullptr;
        std::memcpy(&before, mBlockChunks, sizeof before);
        vyn::mem::Free(mBlockChunks);
        mBlockChunks = before;
    }
    mBlockFree = nullptr;
    mBlockLeft = 0;
    mNextChunkBytes = 0;
}

bool EditRes::_PlaceBlock(dtl::vector<unsigned char>& block, const void* data, std::uint32_t bytes)
{
    if (bytes == 0 || bytes > kChunkBlockBytes) return FillBlock(block, data, bytes);
    const std::uint32_t taken = (bytes + kBlockAlign - 1) & ~(kBlockAlign - 1);
    if (taken > mBlockLeft) {
        // The chunks grow geometrically, so the first ones cost a small
        // document little and a large one still takes few allocations.
        std::uint32_t size = mNextChunkBytes ? mNextChunkBytes : kFirstBlockChunkBytes;
        if (size < kChunkHeader + taken) size = kChunkHeader + taken;
        void* chunk = vyn::mem::AllocUnfilled(size, vyn::mem::kDefaultCategory);
        if (!chunk) return FillBlock(block, data, bytes);
        std::memcpy(chunk, &mBlockChunks, sizeof mBlockChunks);
        mBlockChunks = chunk;
        mBlockFree = static_cast<unsigned char*>(chunk) + kChunkHeader;
        mBlockLeft = size - kChunkHeader;
        mNextChunkBytes = size < kMaxBlockChunkBytes / 2 ? 2 * size : kMaxBlockChunkBytes;
    }
    unsigned char* at = mBlockFree;
    if (data)
        std::memcpy(at, data, bytes);
    else
        std::memset(at, 0, bytes);
    mBlockFree += taken;
    mBlockLeft -= taken;
    block.mType = &kChunkBlock;
    block.mData = at;
    block.mCapacity = bytes;
    block.mSize = bytes;
    return true;
}

void EditRes::ReleaseCells(bool keepPages)
{
    // Every cell and every child block goes at once: giving each back to
    // its pool first would search the pool's pages once per object. What a
    // cell owns beyond its slot and a pooled block is heap child storage and
    // a lookup index, and only the cells listed as their owners ever took
    // either: those are read and freed here, the rest goes with the pools'
    // pages (no cell needs its destructor). A cell listed twice has nothing
    // left the second time.
    const std::uint32_t owners = mHeapOwners.size();
    for (std::uint32_t i = 0; i < owners; ++i) {
        TEditCell* cell = mHeapOwners[i];
        if (cell->mChilds.mData && !TEditCell::IsPooled(cell->Capacity())) {
            vyn::mem::Free(cell->mChilds.mData);
            cell->mChilds.mData = nullptr;
        }
        if (cell->mIndex) DictIndexFree(*cell);
    }
    if (keepPages)
        mHeapOwners.erase_range(0, owners);
    else
        mHeapOwners.clear();
    if (keepPages) {
        // A large tree rebuilt again and again would otherwise hand its pages
        // back and fault fresh ones in on every fill.
        mCellsPool.FreeAllKeepPages();
        mCellChildsPools[0].FreeAllKeepPages();
        mCellChildsPools[1].FreeAllKeepPages();
        IdIndexEmpty(mIdIndex);
        IdIndexEmpty(mFileIndex);
    } else {
        mCellsPool.ClearAll(nullptr);
        mCellsPool.End();
        mCellChildsPools[0].ClearAll(nullptr);
        mCellChildsPools[1].ClearAll(nullptr);
        IdIndexFree(mIdIndex);
        IdIndexFree(mFileIndex);
    }
}

void EditRes::Clear(bool releaseMemory)
{
    ReleaseCells(!releaseMemory);
    if (releaseMemory) {
        mCells.clear();
        mRawData.clear();
        mStrData.clear();
        mTypedArrayData.clear();
    } else {
        mCells.erase_range(0, mCells.size());
        mRawData.erase_range(0, mRawData.size());
        mStrData.erase_range(0, mStrData.size());
        mTypedArrayData.erase_range(0, mTypedArrayData.size());
    }
    if (releaseMemory) {
        mContext = CResContext();
    } else {
        mContext.mIDHnd.erase_range(0, mContext.mIDHnd.size());
        mContext.mFileHnd.erase_range(0, mContext.mFileHnd.size());
        mContext.mFnHnd.erase_range(0, mContext.mFnHnd.size());
    }
    // Emptied above: no block's vector reads the chunks any more.
    FreeBlockChunks();
    mCopiedRefs = 0;
    ++mKeyEpoch;
}

// ---- Cells ------------------------------------------------------------------------------

namespace {

// _NewCell when the cell table is full or the pool's slot is not one it
// hands out inline: through the pool's Alloc and the table's push_back, which
// grows it (kept out of line, so that the usual case makes no call).
[[gnu::noinline]] std::uint32_t NewCellSlow(EditRes& res, EType type, std::uint32_t count, std::uint32_t param,
                                            std::uint32_t value)
{
    void* slot = res.mCellsPool.Alloc();
    if (!slot) return EditRes::kNoCell;
    TEditCell* cell = TEditCell::Make(slot, type, count, param, value);
    if (!res.mCells.push_back(cell)) {
        res.mCellsPool.Delete(cell);
        return EditRes::kNoCell;
    }
    return res.mCells.size() - 1;
}

} // namespace

bool EditRes::_NewCellAndNull(EType type, std::uint32_t value, std::uint32_t& first, std::uint32_t& second)
{
    // Room for both in the table and the pool's page: one set of checks
    // for the two, placed as the two calls would place them.
    const std::uint32_t index = mCells.mSize;
    if (std::uint64_t(index) + 2 <= mCells.mCapacity && index + 1 < kNoCell) {
        if (void* a = mCellsPool.AllocFresh()) {
            auto** cells = static_cast<TEditCell**>(mCells.mData);
            cells[index] = TEditCell::Make(a, type, 0, 0, value);
            first = index;
            void* b = mCellsPool.AllocFresh();
            if (!b) {
                mCells.mSize = index + 1;
                second = _NewCell(eNull, 0, 0, 0);
                return second != EditRes::kNoCell;
            }
            cells[index + 1] = TEditCell::Make(b, eNull, 0, 0, 0);
            mCells.mSize = index + 2;
            second = index + 1;
            return true;
        }
    }
    first = _NewCell(type, 0, 0, value);
    if (first == EditRes::kNoCell) return false;
    second = _NewCell(eNull, 0, 0, 0);
    return second != EditRes::kNoCell;
}

std::uint32_t EditRes::_NewCell(EType type, std::uint32_t count, std::uint32_t param, std::uint32_t value)
{
    const std::uint32_t index = mCells.mSize;
    if (index >= kNoCell) return EditRes::kNoCell;
    void* slot = index < mCells.mCapacity ? mCellsPool.AllocFresh() : nullptr;
    if (!slot) return NewCellSlow(*this, type, count, param, value);
    // Room left: what push_back does without growing, minus its checks (the
    // value is a fresh pointer, never one of the table's own).
    static_cast<TEditCell**>(mCells.mData)[index] = TEditCell::Make(slot, type, count, param, value);
    mCells.mSize = index + 1;
    return index;
}

bool EditRes::_NewPairCells(const TEditPair* pairs, std::uint32_t count, std::uint32_t parent, std::uint32_t& first)
{
    const std::uint32_t at = mCells.mSize;
    first = at;
    if (count == 0) return true;
    if (!pairs || count > 0x3FFFFFFFu || std::uint64_t(at) + 2u * count >= kNoCell) return false;
    if (at + 2 * count > mCells.mCapacity && !mCells.reserve(at + 2 * count)) return false;
    auto** cells = static_cast<TEditCell**>(mCells.mData) + at;
    // Usually all of them at once from the page that served last: a pair's
    // two cells side by side.
    if (auto* run = static_cast<unsigned char*>(mCellsPool.AllocFreshRun(2 * count))) {
        const std::size_t size = mCellsPool.GetObjectSize();
        for (std::uint32_t i = 0; i < count; ++i, run += 2 * size) {
            TEditCell* key = TEditCell::Make(run, eId, 0, 0, pairs[i].mKey);
            TEditCell* value = TEditCell::Make(run + size, pairs[i].mType, 0, 0, pairs[i].mValue);
            key->mParent = parent;
            value->mParent = parent;
            cells[2 * i] = key;
            cells[2 * i + 1] = value;
        }
        mCells.mSize = at + 2 * count;
        return true;
    }
    for (std::uint32_t i = 0; i < 2 * count; ++i) {
        void* slot = mCellsPool.Alloc();
        if (!slot) {
            for (std::uint32_t j = 0; j < i; ++j) mCellsPool.Delete(cells[j]);
            return false;
        }
        const TEditPair& pair = pairs[i / 2];
        TEditCell* cell = (i & 1) != 0 ? TEditCell::Make(slot, pair.mType, 0, 0, pair.mValue)
                                       : TEditCell::Make(slot, eId, 0, 0, pair.mKey);
        cell->mParent = parent;
        cells[i] = cell;
    }
    mCells.mSize = at + 2 * count;
    return true;
}

EditResRef EditRes::Create(EType type)
{
    const std::uint32_t cell = _NewCell(type, 0, 0, 0);
    return cell == EditRes::kNoCell ? EditResRef() : EditResRef(this, cell);
}

template <> EditResRef EditRes::Create<Dict>(const Dict&) { return Create(eDict); }

template <> EditResRef EditRes::Create<Array>(const Array&) { return Create(eArray); }

template <> EditResRef EditRes::Create<Ref>(const Ref&) { return Create(eRef); }

template <> EditResRef EditRes::Create<unsigned int>(const unsigned int& value)
{
    const std::uint32_t cell = _NewCell(eUnsigned, 0, 0, value);
    return cell == EditRes::kNoCell ? EditResRef() : EditResRef(this, cell);
}

template <> EditResRef EditRes::Create<int>(const int& value)
{
    const std::uint32_t cell = _NewCell(eInt, 0, 0, static_cast<std::uint32_t>(value));
    return cell == EditRes::kNoCell ? EditResRef() : EditResRef(this, cell);
}

template <> EditResRef EditRes::Create<float>(const float& value)
{
    const std::uint32_t cell = _NewCell(eFloat, 0, 0, Bits(value));
    return cell == EditRes::kNoCell ? EditResRef() : EditResRef(this, cell);
}

namespace {
template <class T> EditResRef CreateTyped(EditRes& res, const T* data, unsigned count)
{
    std::uint32_t at = 0;
    const std::uint32_t before = res.mTypedArrayData.size();
    if (!AppendWords(res.mTypedArrayData, data, count, at)) return EditResRef();
    const std::uint32_t cell = res._NewCell(NumberType<T>(), count, 4, at);
    if (cell == EditRes::kNoCell) {
        res.mTypedArrayData.erase_range(before, count);
        return EditResRef();
    }
    return EditResRef(&res, cell);
}
} // namespace

template <> EditResRef EditRes::Create<unsigned int>(const unsigned int* data, unsigned count)
{
    return CreateTyped(*this, data, count);
}

template <> EditResRef EditRes::Create<int>(const int* data, unsigned count) { return CreateTyped(*this, data, count); }

template <> EditResRef EditRes::Create<float>(const float* data, unsigned count)
{
    return CreateTyped(*this, data, count);
}

template <> EditResRef EditRes::Create<TypedArray<unsigned int>>(const TypedArray<unsigned int>& a)
{
    return CreateTyped(*this, a.mData, a.mCount);
}

template <> EditResRef EditRes::Create<TypedArray<int>>(const TypedArray<int>& a)
{
    return CreateTyped(*this, a.mData, a.mCount);
}

template <> EditResRef EditRes::Create<TypedArray<float>>(const TypedArray<float>& a)
{
    return CreateTyped(*this, a.mData, a.mCount);
}

template <> EditResRef EditRes::Create<StrData>(const StrData& text)
{
    std::uint32_t at = 0;
    const std::uint32_t before = mStrData.size();
    if (!AppendText(mStrData, text.mData, text.mLength, at)) return EditResRef();
    const std::uint32_t cell = _NewCell(eString, text.mLength, 1, at);
    if (cell == EditRes::kNoCell) {
        mStrData.erase_range(before, mStrData.size() - before);
        return EditResRef();
    }
    return EditResRef(this, cell);
}

template <> EditResRef EditRes::Create<BinArray>(const BinArray& bin)
{
    std::uint32_t bytes = 0;
    // An element size of 0 would make a plain array that counts elements it
    // does not list.
    if (!BlockBytes(bin, bytes) || mRawData.size() >= EditRes::kNoCell) return EditResRef();
    if (!mRawData.push_back(dtl::vector<unsigned char>())) return EditResRef();
    const std::uint32_t block = mRawData.size() - 1;
    std::uint32_t cell = EditRes::kNoCell;
    if (_PlaceBlock(mRawData[block], bin.mData, bytes)) cell = _NewCell(eArray, bin.mCount, bin.mElemSize, block);
    if (cell == EditRes::kNoCell) {
        mRawData.pop_back();
        return EditResRef();
    }
    return EditResRef(this, cell);
}

template <> EditResRef EditRes::Create<EditRes::HStrNS>(const HStrNS& id)
{
    const std::uint32_t index = _AddID(id);
    if (index == CResContext::kNoIndex) return EditResRef();
    const std::uint32_t cell = _NewCell(eId, 0, 0, index);
    return cell == EditRes::kNoCell ? EditResRef() : EditResRef(this, cell);
}

template <> EditResRef EditRes::Create<resFileId>(const resFileId& file)
{
    const std::uint32_t index = _AddFile(file);
    if (index == CResContext::kNoIndex) return EditResRef();
    const std::uint32_t cell = _NewCell(eFileId, 0, 0, index);
    return cell == EditRes::kNoCell ? EditResRef() : EditResRef(this, cell);
}

template <> EditResRef EditRes::Create<FnHnd>(const FnHnd& fn)
{
    const std::uint32_t index = mContext.AddFn(fn);
    if (index == CResContext::kNoIndex) return EditResRef();
    const std::uint32_t cell = _NewCell(eFunction, 0, index, 0);
    return cell == EditRes::kNoCell ? EditResRef() : EditResRef(this, cell);
}

// ---- Resolution helpers -------------------------------------------------------------------

bool EditRes::_Target(std::uint32_t index, std::uint32_t& out) const
{
    // Most cells name themselves: answered without setting up a walk.
    if (const TEditCell* cell = GetCell(index); cell && !cell->IsRefWithPath()) {
        out = index;
        return true;
    }
    TResolveBudget budget;
    return TargetOf(*this, index, out, budget);
}

std::uint32_t EditRes::_Find(std::uint32_t dict, const EditRes& keyRes, std::uint32_t key) const
{
    TResolveBudget budget;
    return FindValue(*this, dict, keyRes, key, budget);
}

bool EditRes::_IsAncestorOrSelf(std::uint32_t cell, std::uint32_t container) const
{
    std::uint32_t at = container;
    // Bounded by the table size: parent links are a tree, but a loop made by
    // writing mParent directly must not hang the check.
    for (std::uint32_t guard = 0; guard <= mCells.size(); ++guard) {
        if (at == cell) return true;
        if (at >= mCells.size()) return false;
        const std::uint32_t up = mCells[at]->mParent;
        if (up == TEditCell::kDetached) return false;
        at = up;
    }
    return true;
}

bool EditRes::_DetachAll(std::uint32_t index)
{
    TEditCell* cell = GetCell(index);
    if (!cell || !(cell->IsPlainDict() || cell->IsPlainArray() || cell->IsFunction())) return false;
    const std::uint32_t* words = cell->Words();
    for (std::uint32_t i = 0; i < cell->WordCount(); ++i)
        if (TEditCell* child = GetCell(words[i])) child->mParent = TEditCell::kDetached;
    return cell->RemoveAll();
}

namespace {
// The cell a setter works on: a reference with a path stands for its target.
TEditCell* SetterTarget(EditRes& res, unsigned index, std::uint32_t& target)
{
    if (!res._Target(index, target)) return nullptr;
    return res.GetCell(target);
}

// A retyped or re-valued cell that hangs under a dictionary may be one of its
// keys: lookup indexes must not trust what they saw before.
void NoteChange(EditRes& res, const TEditCell& cell)
{
    const TEditCell* parent = res.GetCell(cell.mParent);
    if (parent && parent->mType == TEditCell::kTypeDict) ++res.mKeyEpoch;
}
} // namespace

bool EditRes::SetType(unsigned index, EType type)
{
    std::uint32_t self = 0;
    TEditCell* cell = SetterTarget(*this, index, self);
    if (!cell) return false;
    if (cell->mType == CellType(type)) return true;
    if (cell->mCount != 0 && cell->WordCount() != 0 && !_DetachAll(self)) return false;
    if (!cell->Init(type, 0, 0, 0)) return false;
    NoteChange(*this, *cell);
    return true;
}

namespace {
template <class T> bool SetTyped(EditRes& res, unsigned index, const T* data, unsigned count)
{
    if (!res.SetType(index, NumberType<T>())) return false;
    std::uint32_t self = 0;
    TEditCell* cell = SetterTarget(res, index, self);
    std::uint32_t at = 0;
    if (!cell || !AppendWords(res.mTypedArrayData, data, count, at)) return false;
    cell->mCount = count;
    cell->mParam = 4;
    cell->mValue = at;
    NoteChange(res, *cell);
    return true;
}
} // namespace

template <> bool EditRes::SetPtr<unsigned int>(unsigned cell, const unsigned int* data, unsigned count)
{
    return SetTyped(*this, cell, data, count);
}

template <> bool EditRes::SetPtr<int>(unsigned cell, const int* data, unsigned count)
{
    return SetTyped(*this, cell, data, count);
}

template <> bool EditRes::SetPtr<float>(unsigned cell, const float* data, unsigned count)
{
    return SetTyped(*this, cell, data, count);
}

template <> bool EditRes::SetVal<StrData>(unsigned index, const StrData& text)
{
    if (!SetType(index, eString)) return false;
    std::uint32_t self = 0;
    TEditCell* cell = SetterTarget(*this, index, self);
    std::uint32_t at = 0;
    if (!cell || !AppendText(mStrData, text.mData, text.mLength, at)) return false;
    cell->mCount = text.mLength;
    cell->mParam = 1;
    cell->mValue = at;
    NoteChange(*this, *cell);
    return true;
}

template <> bool EditRes::SetVal<BinArray>(unsigned index, const BinArray& bin)
{
    std::uint32_t bytes = 0;
    if (!BlockBytes(bin, bytes)) return false;
    std::uint32_t self = 0;
    TEditCell* cell = SetterTarget(*this, index, self);
    if (!cell) return false;
    const bool reuse = cell->IsBinArray() && cell->mValue < mRawData.size();
    if (!reuse) {
        // A plain array is already of type array, so retyping would keep its
        // elements listed under what becomes a binary array: detach them.
        if (cell->IsPlainArray() && cell->WordCount() != 0 && !_DetachAll(self)) return false;
        if (!SetType(index, eArray) || cell->WordCount() != 0) return false;
        if (mRawData.size() >= EditRes::kNoCell || !AppendEmptyBlock(mRawData)) return false;
        cell->mValue = mRawData.size() - 1;
        if (!_PlaceBlock(mRawData[cell->mValue], bin.mData, bytes)) return false;
    } else if (!FillBlock(mRawData[cell->mValue], bin.mData, bytes)) {
        return false;
    }
    cell->mCount = bin.mCount;
    cell->mParam = bin.mElemSize;
    NoteChange(*this, *cell);
    return true;
}

// ---- Queries ------------------------------------------------------------------------------

EditResRef EditRes::GetRoot()
{
    if (mCells.empty() && _NewCell(eDict, 0, 0, 0) == EditRes::kNoCell) return EditResRef();
    return EditResRef(this, 0);
}

EditResRef EditRes::GetRoot() const
{
    if (mCells.empty()) return EditResRef();
    return EditResRef(const_cast<EditRes*>(this), 0);
}

const TEditCell* EditRes::GetCell(unsigned index, bool follow) const
{
    const TEditCell* cell = GetCell(index);
    if (cell && cell->IsRefWithPath()) return GetCell(GetCellRef(cell, follow));
    return cell;
}

bool EditRes::Remove(unsigned cell) const
{
    if (cell == 0) return true;
    return cell < mCells.size() && mCells[cell]->mParent == TEditCell::kDetached;
}

bool EditRes::operator==(const EditRes& other) const
{
    if (this == &other) return true;
    if (mCells.size() != other.mCells.size()) return false;
    for (std::uint32_t i = 0; i < mCells.size(); ++i)
        if (!(*mCells[i] == *other.mCells[i])) return false;
    if (!(mContext == other.mContext)) return false;
    if (mRawData.size() != other.mRawData.size()) return false;
    for (std::uint32_t i = 0; i < mRawData.size(); ++i) {
        const auto& a = mRawData[i];
        const auto& b = other.mRawData[i];
        if (a.size() != b.size() || (a.size() && std::memcmp(a.data(), b.data(), a.size()) != 0)) return false;
    }
    if (mStrData.size() != other.mStrData.size() ||
        (mStrData.size() && std::memcmp(mStrData.data(), other.mStrData.data(), mStrData.size()) != 0))
        return false;
    return mTypedArrayData.size() == other.mTypedArrayData.size() &&
           (mTypedArrayData.empty() || std::memcmp(mTypedArrayData.data(), other.mTypedArrayData.data(),
                                                   std::size_t(mTypedArrayData.size()) * 4) == 0);
}

} // namespace qor::res
