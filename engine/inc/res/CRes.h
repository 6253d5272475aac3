#pragma once
// Loaded resources: one data block holding a tree of nodes (res/CResData.h)
// with its pointer tables and areas, a shared context of names
// (res/CResContext.h), and the two counts that decide when the resource may
// be freed.
//
// The data block, one allocation of the runtime allocator (category 2), is
// laid out with no gaps, exactly as a binary resource file stores it:
//   data pointer table    A words: byte offset of each array's contents in the data area
//   string pointer table  S words: byte offset of each text in the string area
//   node table            N nodes of 8 bytes, node 0 the root
//   data area             D bytes: typed and binary array contents, each at a multiple of 4
//   string area           T bytes: texts, each followed by a zero byte
// The pointer tables hold 32-bit offsets relative to their area, never
// addresses, so the block is position-independent: a load is one read, a
// save writes the block as it is, and every read goes through the bounded
// accessors below.
//
// Every block a resource holds has been checked by ValidateResImage
// (res/ResImage.h): node links stay inside the node table, indices inside
// their tables, contents inside their areas, and the nodes form a tree
// without cycles and of bounded depth. Code that walks nodes relies on it.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/type_id.h"
#include "vyn/strings/HashString.h"

namespace qor {
class resFileId;
}

namespace qor::res {

class CResData;
class CResContext;
class IResFactory;
struct FnHnd;
namespace detail {
class CResDictIndex;
}

// The sizes of the five parts of a data block, in the order a binary file's
// data header stores them.
struct TResCounts {
    std::uint32_t mNodeCount = 0;    // N
    std::uint32_t mDataPtrCount = 0; // A
    std::uint32_t mStrPtrCount = 0;  // S
    std::uint32_t mDataSize = 0;     // D
    std::uint32_t mStrSize = 0;      // T

    // Bytes before the node table, and of the whole block; 64-bit so that
    // counts read from outside cannot wrap.
    std::uint64_t TablesSize() const { return 4ull * (std::uint64_t(mDataPtrCount) + mStrPtrCount); }
    std::uint64_t NodesEnd() const { return TablesSize() + 8ull * mNodeCount; }
    std::uint64_t BlockSize() const { return NodesEnd() + mDataSize + mStrSize; }

    friend bool operator==(const TResCounts&, const TResCounts&) = default;
};

class CRes {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // Callbacks of the walks over loaded nodes. Each answers non-zero to go
    // on; the base answers 1 everywhere, so a walker overrides what it needs.
    // The node passed is always a position in the walked resource's node
    // table (GetOffset gives its index).
    class IEnumerate {
    public:
        virtual ~IEnumerate();
        virtual int OnOpen(const CResData& node);
        virtual int OnDictOpen(const CResData& node);
        virtual int OnDictClose(const CResData& node);
        virtual int OnArrayOpen(const CResData& node);
        virtual int OnArrayClose(const CResData& node);
        virtual int OnRefOpen(const CResData& node);
        virtual int OnRefClose(const CResData& node);
        virtual int OnFnOpen(const CResData& node);
        virtual int OnFnClose(const CResData& node);
        virtual int OnKey(const CResData& node);
        virtual int OnVal(const CResData& node);
        virtual int OnClose();
    };

    // A new resource holds no data; `typeId` names the concrete class.
    explicit CRes(dtl::TTypeId typeId) : mTypeId(typeId) {}
    CRes(const CRes&) = delete;
    CRes& operator=(const CRes&) = delete;

    [[nodiscard]] virtual bool Collect() = 0;
    [[nodiscard]] virtual bool Register() = 0;
    [[nodiscard]] virtual bool Parse(const CRes& src, const dtl::any_ptr& arg) = 0;
    virtual bool Update() = 0;
    [[nodiscard]] virtual bool Save() = 0;
    // Gives back the resource's count on its context. The data block is not
    // freed here: whoever owns the resource frees it (FreeData).
    virtual ~CRes();
    virtual const char* GetSourceInfo() const;

    // Index of `node` in the node table; `node` must belong to this resource.
    std::uint32_t GetOffset(const CResData* node) const
    {
        return static_cast<std::uint32_t>(
            (reinterpret_cast<const char*>(node) - reinterpret_cast<const char*>(mNodes)) / kNodeSize);
    }

    // False for a resource without nodes; else OnOpen with the root, the
    // root's walk, then OnClose, false as soon as one of them answers 0.
    [[nodiscard]] bool Enumerate(IEnumerate& e) const;

    // Content equality: equal contexts, equal counts, and byte-identical
    // node tables, data areas and string areas. The pointer tables are not
    // compared.
    bool operator==(const CRes& other) const;
    bool operator!=(const CRes& other) const { return !(*this == other); }

    // ---- Reading -------------------------------------------------------
    bool HasData() const { return mContext && mNodes && mNodeCount; }
    CResContext* GetContext() const { return mContext; }
    const CResData* GetRoot() const { return mNodeCount ? mNodes : nullptr; }
    // Node `index`, or null past the table.
    const CResData* GetNode(std::uint32_t index) const { return index < mNodeCount ? NodeAt(index) : nullptr; }
    TResCounts GetCounts() const { return {mNodeCount, mDataPtrCount, mStrPtrCount, mDataSize, mStrSize}; }
    std::uint32_t GetNodeCount() const { return mNodeCount; }
    std::uint32_t GetDataPtrCount() const { return mDataPtrCount; }
    std::uint32_t GetStrPtrCount() const { return mStrPtrCount; }
    std::uint32_t GetDataSize() const { return mDataSize; }
    std::uint32_t GetStrSize() const { return mStrSize; }
    const void* GetBlock() const { return mBlock; }
    // The pointer tables (offsets into their areas) and the two areas.
    const std::uint32_t* GetDataTable() const { return static_cast<const std::uint32_t*>(mBlock); }
    const std::uint32_t* GetStrTable() const { return mStrTable; }
    const unsigned char* GetDataArea() const;
    const char* GetStrArea() const;

    // The contents of data-pointer entry `index` when `bytes` bytes from
    // there lie inside the data area; null otherwise (also after
    // ReleaseBinaryData, which empties the tables).
    const void* GetArrayData(std::uint32_t index, std::uint64_t bytes) const;
    // The text of string-pointer entry `index` when `length` characters and
    // a terminating zero lie inside the string area; null otherwise.
    const char* GetString(std::uint32_t index, std::uint32_t length) const;
    // Context entries, null past their table or without a context.
    const HStrNS* GetID(std::uint32_t index) const;
    const resFileId* GetFile(std::uint32_t index) const;
    const FnHnd* GetFn(std::uint32_t index) const;

    // ---- Counts and ownership -------------------------------------------
    // Counted references (res/CResRef.h) and locks (res/CResLock.h) change
    // these on const resources: counting is not a change of content.
    std::uint32_t GetRefCount() const { return mRefCount; }
    std::uint32_t GetLockCount() const { return mLockCount; }
    void AddRef() const { ++mRefCount; }
    void ReleaseRef() const
    {
        if (mRefCount) --mRefCount;
    }
    void AddLock() const { ++mLockCount; }
    void ReleaseLock() const
    {
        if (mLockCount) --mLockCount;
    }
    IResFactory* GetFactory() const { return mFactory; }
    void SetFactory(IResFactory* factory) { mFactory = factory; }
    dtl::TTypeId GetTypeId() const { return mTypeId; }

    // ---- Installing and dropping data -------------------------------------
    // Installs `block` (from vyn::mem::Alloc, at least counts.BlockSize()
    // bytes) with `context` after checking it with ValidateResImage. On
    // success the resource owns the block, holds one count on `context`,
    // and its old context count and old block are given back; the reference
    // count, lock count, owner factory and type id are kept. On failure
    // nothing changes and the caller still owns both (a context without
    // holders must then be deleted by AddRef and Release). Refused while
    // locks on this resource are live: they point into the current block.
    [[nodiscard]] bool SetData(CResContext* context, void* block, const TResCounts& counts);
    // SetData without ValidateResImage, for an image that the same reader
    // made from byte-for-byte the same verified document bytes before in
    // this run and that passed the check then (see CVerifiedDocs): the
    // image and its context depend on those bytes alone.
    [[nodiscard]] bool SetValidatedData(CResContext* context, void* block, const TResCounts& counts);
    // Frees the data block and gives back the context count; the resource
    // then holds no data. Counts, owner and type id are kept.
    void FreeData();

    static constexpr std::uint32_t kNodeSize = 8;

protected:
    // Takes over `src`'s context (one more count) and block without copying;
    // this resource's own block is freed first. Both then address one block,
    // which `src` must not free. False, with nothing changed, while locks
    // on this resource are live.
    [[nodiscard]] bool ShareDataOf(const CRes& src);
    void SetTypeId(dtl::TTypeId typeId) { mTypeId = typeId; }
    const CResData* NodeAt(std::uint32_t index) const;
    // Every change of the block or the context drops the look-up index
    // built over them (res/CResData.h DictFind builds it again on demand).
    void DropDictIndex() const;

    CResContext* mContext = nullptr;
    const CResData* mNodes = nullptr; // node 0 inside mBlock
    IResFactory* mFactory = nullptr;
    dtl::TTypeId mTypeId = 0;
    std::uint32_t mNodeCount = 0;
    std::uint32_t mDataPtrCount = 0;
    std::uint32_t mStrPtrCount = 0;
    std::uint32_t mDataSize = 0;
    std::uint32_t mStrSize = 0;
    void* mBlock = nullptr; // the one allocation; starts with the data pointer table
    const std::uint32_t* mStrTable = nullptr;
    mutable std::uint32_t mRefCount = 0;
    mutable std::uint32_t mLockCount = 0;
    // Built on the first look-up in a large dictionary; counting and
    // indexing are not changes of content, so const readers may build it.
    mutable detail::CResDictIndex* mDictIndex = nullptr;

    friend class CResData;
    friend class detail::CResDictIndex;
};

// The plain resource of the document factories.
class CBinRes : public CRes {
public:
    CBinRes() : CRes(dtl::TypeId<CBinRes>()) {}
    explicit CBinRes(dtl::TTypeId typeId) : CRes(typeId) {}

    // Takes over `src`'s data (the block is shared, not copied): this
    // resource's block is freed, its context count given back, and `src`'s
    // context and block taken with one count on the context. Reference and
    // lock counts, owner factory and type id are kept. `arg` is not used.
    // False, with nothing changed, while locks on this resource are live.
    [[nodiscard]] bool Parse(const CRes& src, const dtl::any_ptr& arg) override;
    bool Update() override { return true; }

    // Drops the data and string areas once their contents live elsewhere:
    // the block shrinks to its tables and nodes, and both pointer-table
    // counts and both area sizes become 0. Nodes still read as before, but
    // arrays and texts read as the caller's default. False, with nothing
    // changed, without context or nodes, while a lock is live, when the data
    // area is empty, or when the allocator cannot shrink the block.
    [[nodiscard]] bool ReleaseBinaryData();
};

} // namespace qor::res
