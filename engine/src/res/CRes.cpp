/*
 * Keeps a resource in one memory block: the data table, the string table, the nodes, the data
 * bytes and last the string bytes. Nodes refer to the rest by index, and the getters turn an index
 * into an address from the counts, giving null when it falls outside. Names, file ids and
 * functions live apart, in a reference-counted context. A block is replaced or shared only while
 * no lock is live, and the cached dictionary index is dropped with it.
 */
#include "res/CRes.h"

#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/ResImage.h"
#include "ResDictIndex.h"
#include "sal/libc.h"
#include "vyn/mem/memory.h"

namespace qor::res {

// The default callbacks answer 1, which means go on, so a visitor overrides just the events it
// cares about.
CRes::IEnumerate::~IEnumerate() = default;
int CRes::IEnumerate::OnOpen(const CResData&) { return 1; }
int CRes::IEnumerate::OnDictOpen(const CResData&) { return 1; }
int CRes::IEnumerate::OnDictClose(const CResData&) { return 1; }
int CRes::IEnumerate::OnArrayOpen(const CResData&) { return 1; }
int CRes::IEnumerate::OnArrayClose(const CResData&) { return 1; }
int CRes::IEnumerate::OnRefOpen(const CResData&) { return 1; }
int CRes::IEnumerate::OnRefClose(const CResData&) { return 1; }
int CRes::IEnumerate::OnFnOpen(const CResData&) { return 1; }
int CRes::IEnumerate::OnFnClose(const CResData&) { return 1; }
int CRes::IEnumerate::OnKey(const CResData&) { return 1; }
int CRes::IEnumerate::OnVal(const CResData&) { return 1; }
int CRes::IEnumerate::OnClose() { return 1; }

CRes::~CRes()
{
    DropDictIndex();
    if (mContext) mContext->Release();
    mContext = nullptr;
}

const char* CRes::GetSourceInfo() const { return "Not available on resource"; }

void CRes::DropDictIndex() const
{
    detail::CResDictIndex::Destroy(mDictIndex);
    mDictIndex = nullptr;
}

// No range check here: the caller must pass an index below the node count.
const CResData* CRes::NodeAt(std::uint32_t index) const { return mNodes + index; }

bool CRes::Enumerate(IEnumerate& e) const
{
    const CResData* root = GetRoot();
    if (!root) return false;
    // A 0 from the opening call or from the walk ends it at once, and OnClose is then not called.
    return e.OnOpen(*root) && root->Enumerate(&e) && e.OnClose();
}

const unsigned char* CRes::GetDataArea() const
{
    if (!mNodes) return nullptr;
    return reinterpret_cast<const unsigned char*>(mNodes + mNodeCount);
}

const char* CRes::GetStrArea() const
{
    const unsigned char* data = GetDataArea();
    return data ? reinterpret_cast<const char*>(data + mDataSize) : nullptr;
}

const void* CRes::GetArrayData(std::uint32_t index, std::uint64_t bytes) const
{
    if (index >= mDataPtrCount) return nullptr;
    const std::uint32_t offset = GetDataTable()[index];
    // Subtracting after the first test cannot wrap, while offset + bytes could. With 100 data
    // bytes and offset 96, a request for 4 bytes passes and one for 8 is refused.
    if (offset > mDataSize || bytes > mDataSize - offset) return nullptr;
    return GetDataArea() + offset;
}

const char* CRes::GetString(std::uint32_t index, std::uint32_t length) const
{
    if (index >= mStrPtrCount) return nullptr;
    const std::uint32_t offset = mStrTable[index];
    // The length excludes the closing zero, which must fit too. With 10 string bytes and offset 6,
    // length 3 puts the zero at byte 9, the last one; length 4 is refused.
    if (offset >= mStrSize || length >= mStrSize - offset) return nullptr;
    const char* text = GetStrArea() + offset;
    return text[length] == 0 ? text : nullptr;
}

const CRes::HStrNS* CRes::GetID(std::uint32_t index) const { return mContext ? mContext->GetID(index) : nullptr; }

const resFileId* CRes::GetFile(std::uint32_t index) const { return mContext ? mContext->GetFile(index) : nullptr; }

const FnHnd* CRes::GetFn(std::uint32_t index) const { return mContext ? mContext->GetFn(index) : nullptr; }

bool CRes::operator==(const CRes& other) const
{
    if (!mContext || !other.mContext) {
        // A resource without a context can equal only another one without a context. Two separate
        // contexts are compared by content, since the same index in both blocks must name the same
        // thing.
        if (mContext || other.mContext) return false;
    } else if (mContext != other.mContext && !(*mContext == *other.mContext)) {
        return false;
    }
    if (GetCounts() != other.GetCounts()) return false;
    // Node words hold indices and relative offsets only, so two blocks built
    // from one tree are byte-identical here; the pointer tables are not.
    const std::uint64_t nodes = std::uint64_t(mNodeCount) * kNodeSize;
    if (nodes && sal::MemoryCmp(mNodes, other.mNodes, static_cast<unsigned int>(nodes)) != 0) return false;
    if (mDataSize && sal::MemoryCmp(GetDataArea(), other.GetDataArea(), mDataSize) != 0) return false;
    if (mStrSize && sal::MemoryCmp(GetStrArea(), other.GetStrArea(), mStrSize) != 0) return false;
    return true;
}

bool CRes::SetData(CResContext* context, void* block, const TResCounts& counts)
{
    // On false the block was not taken over, so it still belongs to the caller. On success this
    // object holds it, and FreeData later hands it to vyn::mem::Free, so it must come from that
    // allocator.
    if (!context || !block || !ValidateResImage(block, counts, *context)) return false;
    return SetValidatedData(context, block, counts);
}

bool CRes::SetValidatedData(CResContext* context, void* block, const TResCounts& counts)
{
    // Live locks point into the current block: replacing it would leave
    // them reading freed memory.
    if (mLockCount != 0 || !context || !block) return false;
    // The new context may be the one already held. Taking the reference before FreeData gives up
    // the old one keeps it from being destroyed in between.
    context->AddRef();
    FreeData();
    DropDictIndex();
    mContext = context;
    mBlock = block;
    auto* bytes = static_cast<unsigned char*>(block);
    // Table entries are 4 bytes wide: with 3 data pointers the string table starts at byte 12, and
    // the nodes start where both tables end.
    mStrTable = reinterpret_cast<const std::uint32_t*>(bytes + 4ull * counts.mDataPtrCount);
    mNodes = reinterpret_cast<const CResData*>(bytes + counts.TablesSize());
    mNodeCount = counts.mNodeCount;
    mDataPtrCount = counts.mDataPtrCount;
    mStrPtrCount = counts.mStrPtrCount;
    mDataSize = counts.mDataSize;
    mStrSize = counts.mStrSize;
    return true;
}

// Does not look at the lock count; the callers here test it before they come this far.
void CRes::FreeData()
{
    DropDictIndex();
    if (mBlock) vyn::mem::Free(mBlock);
    CResContext* context = mContext;
    mContext = nullptr;
    mBlock = nullptr;
    mNodes = nullptr;
    mStrTable = nullptr;
    mNodeCount = mDataPtrCount = mStrPtrCount = mDataSize = mStrSize = 0;
    if (context) context->Release();
}

bool CRes::ShareDataOf(const CRes& src)
{
    // Sharing with itself changes nothing, so it succeeds even while locks are live.
    if (&src == this) return true;
    if (mLockCount != 0) return false;
    // Both resources may use one context, so the reference is added before FreeData releases this
    // side's.
    if (src.mContext) src.mContext->AddRef();
    // Taking over a block this resource already shares must not free it.
    if (mBlock == src.mBlock) mBlock = nullptr;
    FreeData();
    DropDictIndex();
    mContext = src.mContext;
    mBlock = src.mBlock;
    mNodes = src.mNodes;
    mStrTable = src.mStrTable;
    mNodeCount = src.mNodeCount;
    mDataPtrCount = src.mDataPtrCount;
    mStrPtrCount = src.mStrPtrCount;
    mDataSize = src.mDataSize;
    mStrSize = src.mStrSize;
    return true;
}

bool CBinRes::Parse(const CRes& src, const dtl::any_ptr&)
{
    // The counts and the owner belong to this object, not to its data.
    return ShareDataOf(src);
}

bool CBinRes::ReleaseBinaryData()
{
    // Without data bytes there is nothing to do and the answer is false, even if the block holds
    // strings.
    if (!mContext || !mNodes || !mNodeCount || mLockCount != 0 || mDataSize == 0) return false;
    const TResCounts counts = GetCounts();
    // The kept part still includes both tables, although they are no longer used: the nodes follow
    // them and must stay at the same distance from the start of the block.
    const std::uint64_t keep = counts.NodesEnd();
    void* shrunk = vyn::mem::Realloc(mBlock, static_cast<unsigned int>(keep), vyn::mem::kDefaultCategory);
    if (!shrunk) return false;
    auto* bytes = static_cast<unsigned char*>(shrunk);
    // The block may have moved, so the index goes and the pointers are worked out again from the
    // counts saved above. Zeroed counts then make GetArrayData and GetString answer null, while
    // the nodes stay readable.
    DropDictIndex();
    mBlock = shrunk;
    mStrTable = reinterpret_cast<const std::uint32_t*>(bytes + 4ull * counts.mDataPtrCount);
    mNodes = reinterpret_cast<const CResData*>(bytes + counts.TablesSize());
    mDataPtrCount = mStrPtrCount = mDataSize = mStrSize = 0;
    return true;
}

} // namespace qor::res
