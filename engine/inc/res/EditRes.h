#pragma once
// Editable resources: a tree of cells (res/TEditCell.h) that code, the text
// parser and the conversion from loaded resources build and change in place,
// with the pools that hold the cells' bulk data and the resource's own
// context of ids, file ids and functions.
//
//   EditRes res;                                   // root: an empty dictionary
//   EditResRef root = res.GetRoot();
//   root.AddPair(HStrNS("speed"), 2.5f);
//   auto list = root.AddPair(HStrNS("items"), Array()).mVal;
//   list.Add(StrData("first"));
//
// Storage is append-only: a cell is only ever appended to mCells, keeps its
// index for life, and detaching it from its container (or retyping it) frees
// nothing. Texts, typed-array words and binary blocks are appended to their
// pools and never shared or reclaimed. Everything is given back by Clear and
// by destruction. The binarizer writes only what is reachable from the root,
// so detached cells and unused pool data never reach a loaded resource.
//
// Pools hold, per cell type (see TEditCell.h for the cell words):
//   mStrData         a string's characters, then one zero byte;
//   mTypedArrayData  a typed array's elements as 32-bit words (float bits);
//   mRawData         one byte block per binary array.
//
// Main thread only. Failure is a false result or an empty handle; nothing
// logs. The allocator is asked for everything through category 2; an
// exhausted allocator makes the operation fail instead of writing through
// null.

#include <cstdint>

#include "dtl/pool.h"
#include "dtl/vector.h"
#include "res/CResLock.h"
#include "res/CResContext.h"
#include "res/EditResRef.h"
#include "res/TEditCell.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor::res {

class CRes;
class CResLock;
class CUnmanagedRes;
struct TEditIdIndex;

// A text: `mLength` characters from `mData` (which need not be terminated
// after them; the pool stores its own closing zero).
struct StrData {
    const char* mData = nullptr;
    std::uint32_t mLength = 0;

    StrData() = default;
    // A zero-terminated text (null: the empty text).
    StrData(const char* text);
    StrData(const char* text, std::uint32_t length) : mData(text), mLength(length) {}
};

// A run of unsigned, int or float elements.
template <class T> struct TypedArray {
    const T* mData = nullptr;
    std::uint32_t mCount = 0;

    TypedArray() = default;
    TypedArray(const T* data, std::uint32_t count) : mData(data), mCount(count) {}
};

class EditRes {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    static constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;
    static constexpr std::uint32_t kCellPageBytes = 53248; // "EditRes::CellsPool" pages
    static constexpr std::uint32_t kChildBlockBytes = TEditCell::kBlockSlots * sizeof(std::uint32_t);
    static constexpr std::uint32_t kChildPageBytes = 65536; // "EditRes::CellsChildsPool_256" pages
    static constexpr std::uint32_t kSmallChildBlockBytes = TEditCell::kSmallSlots * sizeof(std::uint32_t);
    static constexpr std::uint32_t kSmallChildPageBytes = 16384; // "EditRes::CellsChildsPool_8" pages

    // A resource whose cell 0 is an empty dictionary.
    EditRes();
    explicit EditRes(const Dict&);
    // A resource whose cell 0 is an empty array.
    explicit EditRes(const Array&);
    // A resource whose cell 0 is a binary array holding a copy of `bin`.
    explicit EditRes(const BinArray& bin);
    // A resource whose cell 0 is a copy of `cell`'s subtree (no dictionary is
    // made first): the root takes the copied cell's type; a null cell for the
    // empty handle.
    explicit EditRes(const EditResRef& cell);
    // Written with the conversion from loaded resources: a tree made from the
    // root of `res`, or from the locked node, which becomes cell 0.
    explicit EditRes(const CRes& res);
    explicit EditRes(const CResLock& lock);
    ~EditRes();

    EditRes(const EditRes&) = delete;
    EditRes& operator=(const EditRes&) = delete;

    // ---- Creating cells --------------------------------------------------------
    // Each appends one detached cell and answers a handle on it, or the empty
    // handle when storage could not be had (nothing is then appended).

    // A cell of type `type` with count, param and value 0.
    EditResRef Create(EType type);
    // By value type:
    //   Dict, Array       an empty dictionary / array
    //   Ref               a reference without a path, base 0
    //   unsigned, int, float   a scalar
    //   TypedArray<T>     a typed array (T unsigned, int or float)
    //   StrData           a string (characters appended to mStrData)
    //   BinArray          a binary array (a new block in mRawData)
    //   HStrNS            an id (added to the context when absent)
    //   resFileId         a file id (added to the context when absent)
    //   FnHnd             a function without arguments
    //   EditResRef        a copy of the cell's subtree (see _Create)
    //   CResLock          a copy of the loaded node's subtree
    template <class T> EditResRef Create(const T& value);
    // A typed array of `count` elements copied from `data`, or zeros when
    // `data` is null (T unsigned, int or float). Zero elements make a cell
    // that reads as a scalar whose value is its word index.
    template <class T> EditResRef Create(const T* data, unsigned count);

    // A reference (base 0) whose path leads from the root to `target`; the
    // empty handle when `target` does not hang below the root through
    // dictionaries and arrays (the reference is then left without a path).
    EditResRef CreateRef(const EditResRef& target);

    // Copies `src` (a cell of this or another editable resource) and
    // everything below it into this resource; answers the copy of `src`.
    // `srcRoot` is the top of the copied subtree: references into it stay
    // references, into the copy; references leading out of it are copied by
    // value. `copyRoot` (in/out, start it empty) is set to the first
    // dictionary, array or function the copy makes and is the base of the
    // copied references. A value that contains the reference being copied
    // cannot be copied by value: that reference becomes one without a path.
    EditResRef _Create(const EditResRef& src, const EditResRef& srcRoot, EditResRef& copyRoot);
    EditResRef _Create(const CResLock& src, const CResLock& srcRoot, EditResRef& copyRoot);

    // ---- Setting cells by index ------------------------------------------------
    // Each works on the cell a reference with a path names (a reference
    // without one is itself the cell set) and fails when there is no such
    // cell or `cell` names none.

    // Retypes the cell: true at once when it already has `type`; otherwise
    // its children are detached and it becomes `type` with count, param and
    // value 0. Pool data stays where it is.
    [[nodiscard]] bool SetType(unsigned cell, EType type);
    // Makes the cell a typed array of `count` elements from `data` (zeros
    // when null); T is unsigned, int or float.
    template <class T> [[nodiscard]] bool SetPtr(unsigned cell, const T* data, unsigned count);
    // StrData: a string. BinArray: a binary array (a binary array cell keeps
    // its block: without data the block is resized, keeping its leading bytes
    // and zero-filling new ones). EditResRef / CResLock: a copy of that
    // subtree (the cell is emptied first; true when the cell is not null
    // afterwards, also true for a null source).
    template <class T> [[nodiscard]] bool SetVal(unsigned cell, const T& value);

    // ---- References and paths -----------------------------------------------------
    // The index of the cell that the reference cell `ref` names (with
    // `follow`, references met at the end are resolved in turn). 0, the root,
    // when the path names nothing, loops, or is too deep to follow.
    unsigned GetCellRef(TEditCell* ref, bool follow);
    unsigned GetCellRef(const TEditCell* ref, bool follow) const;
    // As GetCellRef, telling a name that resolves from one that does not.
    [[nodiscard]] bool ResolveRef(const TEditCell* ref, bool follow, std::uint32_t& out) const;

    // Builds in `out` an array of the steps from the ancestor `to` down to
    // `from` (an unsigned position for an array element, a copy of the key
    // for a dictionary value) and answers a handle on it; the empty handle
    // when `to` is not an ancestor of `from` through dictionaries and arrays.
    // Steps made before a failure stay in `out`, detached.
    static EditResRef GetPath(const EditResRef& from, const EditResRef& to, EditRes& out);
    static EditResRef GetPath(const CResLock& from, const CResLock& to, EditRes& out);

    // ---- Queries and other operations ---------------------------------------------
    // Handle on cell 0; the non-const form first makes an empty dictionary
    // root when the resource has no cells (after Clear).
    EditResRef GetRoot();
    EditResRef GetRoot() const;
    operator EditResRef() { return GetRoot(); }
    operator const EditResRef() const { return GetRoot(); }

    std::uint32_t GetCellCount() const { return mCells.size(); }
    // Cell `index` (null past the table); with a reference that has a path,
    // the cell GetCellRef(cell, follow) names.
    const TEditCell* GetCell(unsigned index, bool follow) const;
    TEditCell* GetCell(unsigned index) { return index < mCells.size() ? mCells[index] : nullptr; }
    const TEditCell* GetCell(unsigned index) const { return index < mCells.size() ? mCells[index] : nullptr; }

    // True for index 0 and for a detached cell; false for an attached cell
    // and an index past the table. Frees nothing.
    [[nodiscard]] bool Remove(unsigned cell) const;
    bool Remove(const EditResRef& handle) const { return Remove(handle.mOffset); }

    // Gives back every cell and all pool data; afterwards there is no cell,
    // not even a root. Without `releaseMemory` the tables keep their capacity
    // so that the resource can be refilled without reallocating them. The
    // handle count is not touched: old handles name nothing.
    void Clear(bool releaseMemory);

    // Same cells (contents), contexts, binary blocks, characters and words.
    bool operator==(const EditRes& other) const;
    bool operator!=(const EditRes& other) const { return !(*this == other); }

    // Written with the binarizer: the whole tree (cell 0) into `res`.
    [[nodiscard]] bool Binarize(CRes& res) const;

    // ---- Members -------------------------------------------------------------------
    dtl::vector<TEditCell*> mCells;
    dtl::vector<dtl::vector<unsigned char>> mRawData;
    dtl::vector<char> mStrData;
    dtl::vector<std::uint32_t> mTypedArrayData;
    CResContext mContext;
    mutable std::uint32_t mRefCount = 0;
    dtl::objectPool<TEditCell, dtl::vector> mCellsPool;
    dtl::rawPool<dtl::vector> mCellChildsPools[4];
    // Cells that took heap child storage or a dictionary lookup index at
    // some time (a cell may be listed more than once). Everything else a cell
    // holds goes with the pools' pages, so giving the cells back reads only
    // these, not every cell of a large tree.
    dtl::vector<TEditCell*> mHeapOwners;

    // Changes whenever a cell that hangs in a container is retyped or given
    // a new value through this class: dictionary lookup indexes compare it
    // to know that their keys still read the same.
    std::uint32_t mKeyEpoch = 0;
    // References that the conversion from a loaded resource could not keep
    // as references (their target lies outside the converted node, or no
    // path leads to it: a function argument, a key) and copied instead. The
    // tree then holds values where the resource had references, which a
    // copy may accept and the text writer must not.
    std::uint32_t mCopiedRefs = 0;
    // Lookup indexes over mContext.mIDHnd and mContext.mFileHnd for large
    // tables (null until used).
    TEditIdIndex* mIdIndex = nullptr;
    TEditIdIndex* mFileIndex = nullptr;
    // Storage of small binary blocks: allocator chunks that blocks of up to
    // kChunkBlockBytes are cut from one after another, all given back with
    // the cells. Such a block's vector carries a fixed record, so it never
    // frees or grows that storage itself; changing its size moves its bytes
    // to storage of their own first. The first chunk is small and each new
    // one twice the one before, up to a limit: a document with one small
    // block pays a few hundred bytes for it, a large one few allocations.
    static constexpr std::uint32_t kChunkBlockBytes = 1024;
    void* mBlockChunks = nullptr;        // newest chunk; its first word links the one before
    unsigned char* mBlockFree = nullptr; // next free byte in the newest chunk
    std::uint32_t mBlockLeft = 0;        // bytes free from mBlockFree on
    std::uint32_t mNextChunkBytes = 0;   // size of the next chunk; 0 before the first

    // ---- Helpers shared with the handles ----------------------------------------------
    // Lists `cell` among the cells release must read (it is taking heap
    // child storage or a lookup index); false when memory ran out.
    [[nodiscard]] bool _NoteHeapOwner(TEditCell* cell) { return mHeapOwners.push_back(cell); }
    // Appends a detached cell of `type` with the given words; kNoCell on failure.
    [[nodiscard]] std::uint32_t _NewCell(EType type, std::uint32_t count, std::uint32_t param, std::uint32_t value);
    // _NewCell(type, 0, 0, value) and then _NewCell(eNull, 0, 0, 0), as a
    // dictionary key and its value are made: their indices in `first` and
    // `second`. False where either call would fail (the first cell may then
    // be made).
    [[nodiscard]] bool _NewCellAndNull(EType type, std::uint32_t value, std::uint32_t& first, std::uint32_t& second);
    // For each of the `count` pairs, its key cell and then its value cell,
    // one after another from index `first` on, each with `parent` as its
    // parent word (which the caller then lists them in: AppendPairRun).
    // False, nothing appended, when storage could not be had.
    [[nodiscard]] bool _NewPairCells(const TEditPair* pairs, std::uint32_t count, std::uint32_t parent,
                                     std::uint32_t& first);
    // AddID of the context through the lookup index; CResContext::kNoIndex on failure.
    [[nodiscard]] std::uint32_t _AddID(const HStrNS& id);
    // Appends `id`, which the caller knows the id table does not hold (no
    // entry holds a reference on its item), without looking it up: its
    // index, or CResContext::kNoIndex on failure. The lookup index lists it
    // when next used.
    [[nodiscard]] std::uint32_t _AppendNewID(const HStrNS& id);
    // AddFile of the context through its lookup index; CResContext::kNoIndex on failure.
    [[nodiscard]] std::uint32_t _AddFile(const resFileId& file);
    // The target of cell `index` (a reference with a path followed), or false.
    [[nodiscard]] bool _Target(std::uint32_t index, std::uint32_t& out) const;
    // Value index of the first pair of dictionary cell `dict` (a resolved
    // target) whose key equals cell `key` of `keyRes`; kNoCell when none.
    std::uint32_t _Find(std::uint32_t dict, const EditRes& keyRes, std::uint32_t key) const;
    // True when `cell` is `container` or one of its ancestors (by mParent).
    bool _IsAncestorOrSelf(std::uint32_t cell, std::uint32_t container) const;
    // Detaches the children of a container cell and empties it.
    [[nodiscard]] bool _DetachAll(std::uint32_t cell);
    // First step of setting a cell to a copy: resolves `index` into `x` and
    // makes that cell null (its children detached).
    [[nodiscard]] bool _PrepareSet(unsigned index, std::uint32_t& x);
    // Last step: cell `x` takes the copy's top `top` (made from cell
    // `firstNew` on); true when `x` is not null afterwards.
    [[nodiscard]] bool _MoveCopyInto(std::uint32_t x, const EditResRef& top, std::uint32_t firstNew);

    // Makes the empty `block` hold `bytes` bytes copied from `data` (zeros
    // when null), cut from the chunks when small enough, else in storage of
    // its own. False when memory ran out (the block is then still empty).
    [[nodiscard]] bool _PlaceBlock(dtl::vector<unsigned char>& block, const void* data, std::uint32_t bytes);

private:
    void SetUp();
    void FreeBlockChunks();
    // With `keepPages`, the pools keep their pages for the next cells.
    void ReleaseCells(bool keepPages = false);
};

// Explicit instances of the templates (defined in EditRes.cpp / EditResCopy.cpp).
template <> EditResRef EditRes::Create<Dict>(const Dict&);
template <> EditResRef EditRes::Create<Array>(const Array&);
template <> EditResRef EditRes::Create<Ref>(const Ref&);
template <> EditResRef EditRes::Create<unsigned int>(const unsigned int&);
template <> EditResRef EditRes::Create<int>(const int&);
template <> EditResRef EditRes::Create<float>(const float&);
template <> EditResRef EditRes::Create<TypedArray<unsigned int>>(const TypedArray<unsigned int>&);
template <> EditResRef EditRes::Create<TypedArray<int>>(const TypedArray<int>&);
template <> EditResRef EditRes::Create<TypedArray<float>>(const TypedArray<float>&);
template <> EditResRef EditRes::Create<StrData>(const StrData&);
template <> EditResRef EditRes::Create<BinArray>(const BinArray&);
template <> EditResRef EditRes::Create<EditRes::HStrNS>(const HStrNS&);
template <> EditResRef EditRes::Create<resFileId>(const resFileId&);
template <> EditResRef EditRes::Create<FnHnd>(const FnHnd&);
template <> EditResRef EditRes::Create<EditResRef>(const EditResRef&);
template <> EditResRef EditRes::Create<CResLock>(const CResLock&);
template <> EditResRef EditRes::Create<unsigned int>(const unsigned int*, unsigned);
template <> EditResRef EditRes::Create<int>(const int*, unsigned);
template <> EditResRef EditRes::Create<float>(const float*, unsigned);
template <> [[nodiscard]] bool EditRes::SetPtr<unsigned int>(unsigned, const unsigned int*, unsigned);
template <> [[nodiscard]] bool EditRes::SetPtr<int>(unsigned, const int*, unsigned);
template <> [[nodiscard]] bool EditRes::SetPtr<float>(unsigned, const float*, unsigned);
template <> [[nodiscard]] bool EditRes::SetVal<StrData>(unsigned, const StrData&);
template <> [[nodiscard]] bool EditRes::SetVal<BinArray>(unsigned, const BinArray&);
template <> [[nodiscard]] bool EditRes::SetVal<EditResRef>(unsigned, const EditResRef&);
template <> [[nodiscard]] bool EditRes::SetVal<CResLock>(unsigned, const CResLock&);

template <> [[nodiscard]] bool EditResRef::SetVal<Array>(const Array&);
template <> [[nodiscard]] bool EditResRef::SetVal<Dict>(const Dict&);
template <> [[nodiscard]] bool EditResRef::SetVal<FnHnd>(const FnHnd&);

// ---- Handle members that need the resource --------------------------------------------

inline EditResRef::EditResRef(EditRes* base, std::uint32_t offset) : mBase(base), mOffset(offset)
{
    if (mBase) ++mBase->mRefCount;
}

inline EditResRef::EditResRef(const EditResRef& other) : mBase(other.mBase), mOffset(other.mOffset)
{
    if (mBase) ++mBase->mRefCount;
}

inline EditResRef::~EditResRef()
{
    if (mBase) --mBase->mRefCount;
}

inline EditResRef& EditResRef::operator=(const EditResRef& other)
{
    if (mBase) --mBase->mRefCount;
    mBase = other.mBase;
    if (mBase) ++mBase->mRefCount;
    mOffset = other.mOffset;
    return *this;
}

inline TEditCell* EditResRef::GetCell() const { return mBase ? mBase->GetCell(mOffset) : nullptr; }

template <class T> EditResRef::CAddResult EditResRef::Add(const T& value)
{
    CAddResult result;
    if (!mBase) return result;
    EditResRef cell = mBase->Create(value);
    if (cell.mBase && Add(cell)) {
        result.mSuccess = true;
        result.mRef = cell;
    }
    return result;
}

template <class K, class V> EditResRef::CAddPairResult EditResRef::AddPair(const K& key, const V& value)
{
    CAddPairResult result;
    if (!mBase) return result;
    EditResRef k = mBase->Create(key);
    EditResRef v = mBase->Create(value);
    if (k.mBase && v.mBase && AddPair(k, v)) {
        result.mSuccess = true;
        result.mKey = k;
        result.mVal = v;
    }
    return result;
}

template <class K> EditResRef::CAddPairResult EditResRef::AddPair(const K& key, const EditResRef& value)
{
    CAddPairResult result;
    result.mVal = value;
    if (!mBase) return result;
    EditResRef k = mBase->Create(key);
    if (k.mBase && AddPair(k, value)) {
        result.mSuccess = true;
        result.mKey = k;
    }
    return result;
}

template <class K>
EditResRef::CAddPairResult EditResRef::InsertPair(unsigned pos, const K& key, const EditResRef& value)
{
    CAddPairResult result;
    result.mVal = value;
    if (!mBase) return result;
    EditResRef k = mBase->Create(key);
    if (k.mBase && InsertPair(pos, k, value)) {
        result.mSuccess = true;
        result.mKey = k;
    }
    return result;
}

} // namespace qor::res
