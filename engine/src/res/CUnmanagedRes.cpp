#include "res/CUnmanagedRes.h"

#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/IResFactory.h"
#include "res/ResImage.h"
#include "PlainSubtreeCopy.h"
#include "sal/libc.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::res {

namespace {

// The failed check of a manager operation; each operation passes its own
// site flag so that silencing one leaves the others reporting.
bool Refuse(bool* ignoreAll, int line)
{
    if (!*ignoreAll) vyn::dbg::OnNotify(ignoreAll, 0, 1, 0, "inc/res/CRes", line, "", "This method can't be called");
    return false;
}

// Copies `bytes` bytes (which fit in 32 bits: they are part of a block)
// and answers the position after them.
unsigned char* Put(unsigned char* out, const void* from, std::uint64_t bytes)
{
    if (bytes) sal::MemoryCopy(out, from, static_cast<unsigned int>(bytes));
    return out + bytes;
}

// A context of no holder is deleted by taking and giving back one count.
void DropUnheld(CResContext* context)
{
    if (!context) return;
    context->AddRef();
    context->Release();
}

// Whether nodes [first, count) of a checked node table are exactly the
// subtree of node `first`: every child run of those nodes lies among them
// and they hold one child slot for each node after `first`. In a checked
// table no node is the child of two containers and no links close a cycle,
// so then every node after `first` hangs below it. References are refused
// outright: a walk through them could leave the run or exceed the bound of
// visits that the smaller table sets.
bool IsClosedSuffix(const CResData* nodes, std::uint32_t count, std::uint32_t first)
{
    std::uint64_t children = 0;
    for (std::uint32_t at = first; at < count; ++at) {
        const CResData& node = nodes[at];
        if (node.GetType() == eRef) return false;
        const std::uint32_t run = node.GetChildCount();
        if (run == 0) continue;
        const std::int64_t start = std::int64_t(at) + node.GetLink();
        if (start <= std::int64_t(first) || std::uint64_t(start) + run > count) return false;
        children += run;
    }
    return children == std::uint64_t(count) - first - 1;
}

} // namespace

CUnmanagedRes::CUnmanagedRes() : CRes(dtl::TypeId<CUnmanagedRes>()) {}

CUnmanagedRes::CUnmanagedRes(const CResLock& lock) : CRes(dtl::TypeId<CUnmanagedRes>())
{
    // A plain subtree (a message's part, a settings section) is copied
    // straight from its nodes into the block the round trip below builds.
    if (CopyPlainSubtree(lock, *this)) return;
    // Binarizing keeps only what the subtree uses: its nodes, texts, array
    // contents and the names they index.
    const EditRes copy(lock);
    // A copy that cannot be binarized leaves this resource empty, which
    // every reader takes as a missing document.
    (void)copy.Binarize(*this);
}

CUnmanagedRes::CUnmanagedRes(const CUnmanagedRes& other) : CUnmanagedRes(static_cast<const CRes&>(other)) {}

CUnmanagedRes::CUnmanagedRes(const CRes& other) : CRes(dtl::TypeId<CUnmanagedRes>())
{
    // A copy that fails leaves this resource empty (see the header).
    if (other.GetContext() && other.GetRoot()) (void)CopyFrom(other);
}

CUnmanagedRes::CUnmanagedRes(CUnmanagedRes&& other) noexcept : CRes(dtl::TypeId<CUnmanagedRes>())
{
    if (!Swap(*this, other) && other.GetContext() && other.GetRoot()) (void)CopyFrom(other);
}

CUnmanagedRes::~CUnmanagedRes()
{
    // The block is this resource's own; the base gives back the context.
    FreeData();
}

CUnmanagedRes& CUnmanagedRes::operator=(const CUnmanagedRes& other)
{
    // A copy that fails leaves this resource as it was (see the header).
    (void)CopyFrom(other);
    return *this;
}

CUnmanagedRes& CUnmanagedRes::operator=(const CRes& other)
{
    (void)CopyFrom(other);
    return *this;
}

CUnmanagedRes& CUnmanagedRes::operator=(CUnmanagedRes&& other) noexcept
{
    if (&other == this) return *this;
    // The exchange leaves this resource's old data with `other`, which lets it go.
    if (Swap(*this, other))
        (void)other.FreeMem();
    else
        (void)CopyFrom(other);
    return *this;
}

void CUnmanagedRes::OwnEmptyContext()
{
    if (!mContext) return;
    if (mContext->GetRefCount() <= 1) {
        mContext->Clear();
        return;
    }
    // Another resource reads its names from this context: leave it to them.
    CResContext* fresh = CResContext::Create();
    if (fresh) fresh->AddRef();
    CResContext* shared = mContext;
    mContext = fresh;
    shared->Release();
}

bool CUnmanagedRes::CopyFrom(const CRes& src)
{
    if (&src == this) return true;
    if (mLockCount != 0) return false;
    mFactory = nullptr;

    if (!src.GetContext() || !src.GetRoot()) {
        DropDictIndex();
        if (mBlock) vyn::mem::Free(mBlock);
        mBlock = nullptr;
        mNodes = nullptr;
        mStrTable = nullptr;
        mNodeCount = mDataPtrCount = mStrPtrCount = mDataSize = mStrSize = 0;
        OwnEmptyContext();
        return true;
    }

    // Each part is taken from where the source holds it, not from where its
    // counts would put it: after ReleaseBinaryData the source's nodes sit
    // behind tables that its counts no longer cover.
    const TResCounts counts = src.GetCounts();
    const std::uint64_t size = counts.BlockSize();
    if (size == 0 || size > 0xFFFFFFFFull) return false;
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(size), vyn::mem::kDefaultCategory);
    if (!block) return false;
    unsigned char* out = static_cast<unsigned char*>(block);
    out = Put(out, src.GetDataTable(), 4ull * counts.mDataPtrCount);
    out = Put(out, src.GetStrTable(), 4ull * counts.mStrPtrCount);
    out = Put(out, src.GetRoot(), std::uint64_t(kNodeSize) * counts.mNodeCount);
    out = Put(out, src.GetDataArea(), counts.mDataSize);
    Put(out, src.GetStrArea(), counts.mStrSize);

    // Checked against the source's names before this resource changes, so
    // a copy that cannot stand leaves the target as it was. An unmanaged
    // source's block passed the check when it took it, and such a block
    // never gives up its areas: the copy of its parts is as sound, and reads
    // are bounded all the same. Any other source may have released its
    // binary data under nodes that still name it.
    const bool checked = src.GetTypeId() == dtl::TypeId<CUnmanagedRes>();
    if (!checked && !ValidateResImage(block, counts, *src.GetContext())) {
        vyn::mem::Free(block);
        return false;
    }

    // An unmanaged source's context is taken as it is, by count: a context
    // that resources hold is never changed (a holder that refills one is
    // its only holder), and that source's entries are exactly the names its
    // checked block indexes. Most copies are of such resources (a request's
    // parameters kept by its query), where a new context and its tables
    // would cost more than the block.
    if (checked) {
        if (SetValidatedData(src.GetContext(), block, counts)) return true;
        vyn::mem::Free(block);
        return false;
    }
    // Entries land in the source's order, so the copied nodes' indices keep
    // naming the same entries and no node is rewritten.
    const bool reuse = mContext && mContext->GetRefCount() == 1;
    CResContext* context = reuse ? mContext : CResContext::Create();
    if (!context) {
        vyn::mem::Free(block);
        return false;
    }
    if (reuse) context->Clear();
    dtl::vector<std::uint32_t> idMap, fileMap, fnMap;
    // The empty context now holds the source's entries in their order: the
    // image checked against those names above needs no second check.
    if (!context->AddContext(src.GetContext(), idMap, fileMap, fnMap) || !SetValidatedData(context, block, counts)) {
        // Only memory can fail here; a reused context is then left empty.
        vyn::mem::Free(block);
        if (!reuse)
            DropUnheld(context);
        else
            FreeData();
        return false;
    }
    return true;
}

bool CUnmanagedRes::operator==(const CRes& other) const
{
    const CResContext* a = mContext;
    const CResContext* b = other.GetContext();
    // An emptied context and no context both mean "no names".
    auto none = [](const CResContext* c) {
        return !c || (c->mIDHnd.size() == 0 && c->mFileHnd.size() == 0 && c->mFnHnd.size() == 0);
    };
    if (none(a) && none(b) && GetCounts() == other.GetCounts() && mNodeCount == 0) return true;
    return CRes::operator==(other);
}

bool CUnmanagedRes::TakeSubtree(CUnmanagedRes& whole, std::uint32_t index)
{
    if (&whole == this || mLockCount != 0 || whole.mLockCount != 0 || !whole.HasData() || index >= whole.mNodeCount)
        return false;
    if (index != 0 && !IsClosedSuffix(whole.mNodes, whole.mNodeCount, index)) return false;
    if (!Swap(*this, whole)) return false;
    // `whole` now holds what this resource held before.
    (void)whole.FreeMem();
    // A look-up index names positions in the old table.
    DropDictIndex();
    mNodes += index;
    mNodeCount -= index;
    return true;
}

bool CUnmanagedRes::Swap(CUnmanagedRes& a, CUnmanagedRes& b)
{
    if (&a == &b) return true;
    // Locks point into the blocks; after an exchange they would read the
    // other object's data through this one.
    if (a.mLockCount != 0 || b.mLockCount != 0) return false;
    auto swap = [](auto& x, auto& y) {
        auto t = x;
        x = y;
        y = t;
    };
    swap(a.mContext, b.mContext);
    swap(a.mNodes, b.mNodes);
    swap(a.mFactory, b.mFactory);
    swap(a.mTypeId, b.mTypeId);
    swap(a.mNodeCount, b.mNodeCount);
    swap(a.mDataPtrCount, b.mDataPtrCount);
    swap(a.mStrPtrCount, b.mStrPtrCount);
    swap(a.mDataSize, b.mDataSize);
    swap(a.mStrSize, b.mStrSize);
    swap(a.mBlock, b.mBlock);
    swap(a.mStrTable, b.mStrTable);
    swap(a.mDictIndex, b.mDictIndex);
    return true;
}

bool CUnmanagedRes::FreeMem()
{
    if (mLockCount != 0) return false;
    // Giving back the count deletes a context only this resource held; a
    // shared one keeps its entries for its other holders.
    FreeData();
    mFactory = nullptr;
    return true;
}

bool CUnmanagedRes::Clear()
{
    if (mLockCount != 0) return false;
    DropDictIndex();
    if (mBlock) vyn::mem::Free(mBlock);
    mBlock = nullptr;
    mNodes = nullptr;
    mStrTable = nullptr;
    mFactory = nullptr;
    mNodeCount = mDataPtrCount = mStrPtrCount = mDataSize = mStrSize = 0;
    OwnEmptyContext();
    return true;
}

bool CUnmanagedRes::Collect()
{
    static bool lIgnoreAll = false;
    return Refuse(&lIgnoreAll, __LINE__);
}

bool CUnmanagedRes::Register()
{
    static bool lIgnoreAll = false;
    return Refuse(&lIgnoreAll, __LINE__);
}

bool CUnmanagedRes::Save()
{
    static bool lIgnoreAll = false;
    return Refuse(&lIgnoreAll, __LINE__);
}

bool CUnmanagedRes::Parse(const CRes& src, const dtl::any_ptr&)
{
    if (&src == this) return true;
    // Two owners that both free one block would free it twice: only a
    // factory's raw resource, which never frees its block, hands it over;
    // any other resource's data is copied.
    if (src.GetTypeId() != dtl::TypeId<IResFactory::RawRes>()) return CopyFrom(src);
    if (!ShareDataOf(src)) return false;
    SetTypeId(dtl::TypeId<CUnmanagedRes>());
    return true;
}

} // namespace qor::res
