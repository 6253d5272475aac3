#pragma once
// One cell of an editable resource tree.
//
// Cells never point at one another: every link is an index into the owning
// resource's cell table (EditRes::mCells), so a cell means nothing without
// its resource. Operations that may need child storage take the resource,
// because 256-slot child blocks come from its child pool.
//
// Layout (what the binarizer and the text writer walk):
//
//   mType    type code in the top four bits, low 28 bits zero (the node type
//            codes of CResData: 0x00000000 unsigned, 0x10000000 int,
//            0x20000000 float, 0x30000000 dictionary, 0x40000000 array,
//            0x50000000 string, 0x60000000 id, 0x70000000 file id,
//            0x90000000 function, 0xA0000000 reference, 0xF0000000 null).
//   mCount   array: elements; function: arguments; dictionary: pairs;
//            reference: 1 with a path, 0 without; typed array: elements;
//            string: characters without the closing zero; binary array:
//            elements; every other cell: 0.
//   mParam   typed array: 4; string: 1; binary array: element size in bytes
//            (non-zero, which is what marks an array as binary); function:
//            index in the context's function table; otherwise 0.
//   mValue   scalars: the 32 value bits (IEEE-754 bits for a float); typed
//            array: first word in EditRes::mTypedArrayData; string: first
//            character in EditRes::mStrData; binary array: block index in
//            EditRes::mRawData; id / file id: index in the context's id /
//            file table; reference: index of the base cell of its path.
//   mParent  container the cell hangs under, 0xFFFFFFFF while detached.
//   mChilds  child words (u32 cell indices), read through At / Key / Value /
//            Words and changed only through the methods below:
//              array, function: elements / arguments in order (mCount words);
//              dictionary: key 0, value 0, key 1, value 1, ... (2 x mCount);
//              reference: one word, the path array (when mCount is 1);
//              every other type: none (bulk data lives in the pools).
//
//   mRevision  changes with every change of the child words or the type.
//   mIndex     lookup index of a large dictionary (null until first used).
//
// An unsigned, int or float cell with a non-zero mCount is a typed array;
// with mCount 0 it is a scalar. Everything that reads cells uses this test.
//
// Child storage is one of: none; one 256-slot block from the resource's
// child pool; heap storage of the runtime allocator once more than 256 words
// are needed (growing by a factor of four); or, for a container whose maker
// knows it stays small (_ReserveSmall), one 8-slot block of a second pool,
// moved to a 256-slot block should it outgrow it. Heap storage is the one
// whose capacity is neither of the blocks'. Capacity() reads the capacity of
// the attached storage (0 for none). While storage is attached the vector's
// element record is kAttached, one marked fixed and shared by every cell,
// which makes the runtime vector treat the buffer as storage it must never
// grow or free: the cell manages it alone and gives it back in End. Shared
// records keep a cell at 56 bytes instead of carrying a 24-byte record of
// its own. A cell lives in place in the resource's cell pool and is never
// copied or moved.

#include <cstddef>
#include <cstdint>
#include <new>

#include "dtl/scontainer.h"
#include "dtl/vector.h"
#include "res/CResData.h"

namespace qor::res {

class EditRes;
struct TEditDictIndex;

// The type word of a cell of type `type`: the node type code in the top four
// bits, as a node's first word holds it.
constexpr std::uint32_t CellType(EType type) { return std::uint32_t(type) << CResData::kTypeShift; }

// A dictionary pair about to be made: an id key of index mKey in the
// resource's id table, and a value cell of type mType whose value word is
// mValue (a scalar's 32 bits, or an id's index).
struct TEditPair {
    std::uint32_t mKey;
    EType mType;
    std::uint32_t mValue;
};

struct TEditCell {
    static constexpr std::uint32_t kTypeUnsigned = CellType(eUnsigned);
    static constexpr std::uint32_t kTypeInt = CellType(eInt);
    static constexpr std::uint32_t kTypeFloat = CellType(eFloat);
    static constexpr std::uint32_t kTypeDict = CellType(eDict);
    static constexpr std::uint32_t kTypeArray = CellType(eArray);
    static constexpr std::uint32_t kTypeString = CellType(eString);
    static constexpr std::uint32_t kTypeId = CellType(eId);
    static constexpr std::uint32_t kTypeFileId = CellType(eFileId);
    static constexpr std::uint32_t kTypeFunction = CellType(eFunction);
    static constexpr std::uint32_t kTypeRef = CellType(eRef);
    static constexpr std::uint32_t kTypeNull = CellType(eNull);

    static constexpr std::uint32_t kDetached = 0xFFFFFFFFu; // mParent of a cell in no container
    static constexpr std::uint32_t kNoChild = 0xFFFFFFFFu;  // Value() past the end
    static constexpr std::uint32_t kBlockSlots = 256;       // words in one child-pool block
    static constexpr std::uint32_t kSmallSlots = 8;         // words in one small child-pool block
    // Whether storage of `capacity` words is one of the pools' blocks.
    static constexpr bool IsPooled(std::uint32_t capacity)
    {
        return capacity == kBlockSlots || capacity == kSmallSlots;
    }

    std::uint32_t mType;
    std::uint32_t mCount;
    std::uint32_t mParam;
    std::uint32_t mValue;
    std::uint32_t mParent;
    // Beside the five words above, in what would otherwise be padding: a
    // cell is 56 bytes rather than 64, and a large tree writes that much
    // less memory.
    std::uint32_t mRevision;
    // Child words. While storage is attached the record is kAttached, shared
    // by every cell; otherwise kNoStorage.
    dtl::scontainer<true> mChilds;
    TEditDictIndex* mIndex;

    // The records of the child vector: without storage (growable, empty) and
    // with attached storage (fixed: never grown or freed by the vector).
    static const dtl::TContainerInfo kNoStorage;
    static const dtl::TContainerInfo kAttached;

    // A null cell, detached, without child storage. Inline: every parsed
    // value, key and element makes one.
    TEditCell()
        : mType(kTypeNull), mCount(0), mParam(0), mValue(0), mParent(kDetached), mRevision(0), mChilds(),
          mIndex(nullptr)
    {
        mChilds.mType = &kNoStorage;
    }
    // A fresh cell made in `slot` as Init sets one: the type, the words and
    // one revision; detached, without child storage. Inline: every cell a
    // resource makes is made here.
    static TEditCell* Make(void* slot, EType type, std::uint32_t count, std::uint32_t param, std::uint32_t value)
    {
        TEditCell* cell = ::new (slot) TEditCell();
        cell->mType = CellType(type);
        cell->mCount = count;
        cell->mParam = param;
        cell->mValue = value;
        cell->mRevision = 1;
        return cell;
    }
    // Frees only storage the vector would own (never the case while storage is
    // attached): the resource runs End first.
    ~TEditCell();
    TEditCell(const TEditCell&) = delete;
    TEditCell& operator=(const TEditCell&) = delete;

    // Retyping (`type` is the node type code; mType takes it shifted into the
    // top four bits). Each refuses (false, nothing changed) while the cell holds
    // child words; pool data of the resource is never touched.
    [[nodiscard]] bool Init(EType type, unsigned count, unsigned param, unsigned value)
    {
        if (WordCount() != 0) return false;
        mType = CellType(type);
        mCount = count;
        ++mRevision;
        mParam = param;
        mValue = value;
        return true;
    }
    [[nodiscard]] bool Init(float value);
    [[nodiscard]] bool Init(int value);
    [[nodiscard]] bool Init(unsigned value);
    // Takes other's type, counts, value and child words (indices as they
    // stand, so both cells then list the same children); mParent is kept.
    // False when child storage cannot be had (this cell then keeps its words).
    [[nodiscard]] bool Init(EditRes* res, const TEditCell& other);

    // Same type, counts, value and child words.
    bool operator==(const TEditCell& other) const;

    // Makes room for at least `words` child words (pool block up to 256, then
    // heap storage growing x4). Heap storage is listed with `res` (which frees
    // it with the resource), so without a resource none is taken. False when
    // the allocator refuses or there is no resource to take storage from.
    [[nodiscard]] bool _ResizeChildsArray(EditRes* res, unsigned words);
    // Gives a cell without child storage a small block (up to kSmallSlots
    // words without growing: a small dictionary or list about to be filled);
    // true at once when it has storage. False without a resource or memory.
    [[nodiscard]] bool _ReserveSmall(EditRes* res);
    // Gives the child storage back and makes the cell null; mParent stays.
    // With a null `res` a pooled block is left to the pool (whose pages the
    // caller frees as a whole).
    void End(EditRes* res);

    std::uint32_t GetType() const { return mType; }
    EType GetEType() const { return static_cast<EType>(mType >> CResData::kTypeShift); }
    std::uint32_t WordCount() const { return mChilds.mSize; }
    // Capacity of the attached child storage (0 when none).
    std::uint32_t Capacity() const { return mChilds.mCapacity; }
    const std::uint32_t* Words() const { return static_cast<const std::uint32_t*>(mChilds.mData); }

    bool IsPlainDict() const { return mType == kTypeDict && mParam == 0; }
    bool IsPlainArray() const { return mType == kTypeArray && mParam == 0; }
    bool IsBinArray() const { return mType == kTypeArray && mParam != 0; }
    bool IsFunction() const { return mType == kTypeFunction; }
    bool IsRef() const { return mType == kTypeRef; }
    bool IsRefWithPath() const { return mType == kTypeRef && mCount != 0 && WordCount() != 0; }
    bool IsNumber() const { return mType == kTypeUnsigned || mType == kTypeInt || mType == kTypeFloat; }
    bool IsTypedArray() const { return IsNumber() && mCount != 0; }

    // Raw child word i: for a plain dictionary or array, a reference or a
    // function when i < mCount (a dictionary also below 2 x mCount); else 0.
    std::uint32_t At(unsigned i) const;
    // Key of pair i of a plain dictionary, else 0.
    std::uint32_t Key(unsigned i) const;
    // Value of pair i of a plain dictionary, element i of a plain array or
    // argument i of a function; kNoChild when there is none.
    std::uint32_t Value(unsigned i) const;

    // Child-list edits. No type checks beyond the ones named, no parent
    // bookkeeping: the handle (EditResRef) does both, and code that lists
    // cells through these directly sets their mParent itself (retyping a key
    // cell is only noticed by dictionary lookups when it hangs in its
    // dictionary by mParent).
    [[nodiscard]] bool AddCell(EditRes* res, unsigned cell);
    // False (nothing changed) when pos is past the last word.
    [[nodiscard]] bool InsertCell(EditRes* res, unsigned pos, unsigned cell);
    // Plain array or function only: removes the first word equal to `cell`
    // (true also when there is none).
    [[nodiscard]] bool RemoveCell(unsigned cell);
    // Plain dictionary only. A present key keeps its place and takes the new
    // value; otherwise the pair is appended.
    [[nodiscard]] bool AddPair(EditRes* res, unsigned key, unsigned value);
    // Plain dictionary only: appends the pair without looking for the key
    // (for callers that know the key cell is not listed, as a detached cell
    // is not: it keeps building a dictionary linear).
    [[nodiscard]] bool AppendPair(EditRes* res, unsigned key, unsigned value);
    // AppendPair `pairs` times over in one step, for pairs whose cells lie
    // one after another from `first` on: key first, value first + 1, the
    // next key first + 2, ...
    [[nodiscard]] bool AppendPairRun(EditRes* res, unsigned first, unsigned pairs);
    // Plain dictionary only. A present key's pair is taken out first; the
    // pair then goes to pair position pos (counted after that). False, with
    // nothing changed, when pos is past the last pair.
    [[nodiscard]] bool InsertPair(EditRes* res, unsigned pos, unsigned key, unsigned value);
    // Plain dictionary only: removes the pair of `key`; false when absent.
    [[nodiscard]] bool RemovePair(unsigned key);
    // Plain dictionary, plain array or function: drops every child word and
    // keeps the storage; false for every other cell.
    [[nodiscard]] bool RemoveAll();

private:
    // Word index of the key `key` among the pairs (even positions), or -1.
    int FindKeyWord(unsigned key) const;
    std::uint32_t* MutableWords() { return static_cast<std::uint32_t*>(mChilds.mData); }
};

// The revision shares the first 24 bytes with the five words before it.
static_assert(sizeof(void*) != 8 || sizeof(TEditCell) == 56, "a cell's words and pointers are packed without a gap");

} // namespace qor::res
