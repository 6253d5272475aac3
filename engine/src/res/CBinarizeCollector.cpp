#include "res/CBinarizeCollector.h"

#include <cstring>

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/EditRes.h"
#include "res/TEditCell.h"

namespace qor::res {

namespace {

constexpr std::uint32_t kMaxCount = CResData::kMaxCount;
constexpr std::uint32_t kMaxSize = CResData::kMaxSize;

// ---- What the binarizer reads of an editable resource -----------------------

std::uint32_t CellCount(const EditRes& res) { return res.mCells.size(); }
const TEditCell& CellAt(const EditRes& res, std::uint32_t i) { return *res.mCells[i]; }

std::uint32_t TypeOf(const TEditCell& c) { return c.mType >> CResData::kTypeShift; }

// Child words that become nodes: a dictionary's keys and values, a plain
// array's elements, a function's arguments.
std::uint32_t NodeChildCount(const TEditCell& c)
{
    if (c.IsPlainDict()) return 2 * c.mCount;
    if (c.IsPlainArray() || c.IsFunction()) return c.mCount;
    return 0;
}

} // namespace

CBinarizeCollector::CBinarizeCollector(bool resolveRefs) : mResolveRefs(resolveRefs) {}

CBinarizeCollector::~CBinarizeCollector() = default;

void CBinarizeCollector::Reset(bool resolveRefs, bool release)
{
    mResolveRefs = resolveRefs;
    mDataSize = 0;
    mStrSize = 0;
    // Every list holds plain words and records: emptying one keeps its room
    // without visiting its elements.
    auto empty = [release](auto& list) {
        if (release)
            list.clear();
        else
            list.mSize = 0;
    };
    empty(mNodes);
    empty(mCellNodes);
    empty(mCellSlots);
    empty(mDataOffsets);
    empty(mDataCells);
    empty(mStrOffsets);
    empty(mStrCells);
    empty(mStrLengths);
    empty(mUsedIDs);
    empty(mUsedFiles);
    empty(mUsedFns);
    empty(mPending);
    empty(mIdMap);
    empty(mFileMap);
    empty(mFnMap);
}

bool CBinarizeCollector::AddUsedIDs(const CResContext& from, CResContext& context, std::uint32_t used) const
{
    // A name the new context holds already keeps its first index (AddID's
    // rule). Into an empty context, a few names are told apart by their item
    // in a small table on the stack instead of a search of the context per name.
    constexpr std::uint32_t kSlots = 256;
    if (!context.mIDHnd.empty() || used > kSlots / 2) {
        for (std::uint32_t i = 0; i < mUsedIDs.size(); ++i)
            if (mUsedIDs[i] && (mIdMap[i] = context.AddID(from.mIDHnd[i])) == CResContext::kNoIndex) return false;
        return true;
    }
    struct TSlot {
        const void* item;
        std::uint32_t index;
    };
    TSlot slots[kSlots];
    // Twice as many slots as names, so that probes stay short; only those
    // are cleared and used.
    std::uint32_t size = 16;
    while (size < 2 * used) size *= 2;
    for (std::uint32_t k = 0; k < size; ++k) slots[k].item = nullptr;
    std::uint32_t nullIndex = kNone; // the index of a name without item
    for (std::uint32_t i = 0; i < mUsedIDs.size(); ++i) {
        if (!mUsedIDs[i]) continue;
        const auto& id = from.mIDHnd[i];
        const void* item = id.GetItem();
        std::uint32_t* found = &nullIndex;
        if (item) {
            std::uint32_t at = static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(item) >> 4) * 0x9E3779B1u);
            for (;; ++at) {
                TSlot& slot = slots[at & (size - 1)];
                if (slot.item == item) {
                    found = &slot.index;
                    break;
                }
                if (!slot.item) {
                    slot.item = item;
                    slot.index = kNone;
                    found = &slot.index;
                    break;
                }
            }
        }
        if (*found == kNone) {
            *found = context.mIDHnd.size();
            if (!context.mIDHnd.push_back(id)) return false;
        }
        mIdMap[i] = *found;
    }
    return true;
}

std::uint64_t CBinarizeCollector::HeldBytes() const
{
    return std::uint64_t(mNodes.capacity()) * sizeof(TNode) +
           (std::uint64_t(mCellNodes.capacity()) + mCellSlots.capacity() + mDataOffsets.capacity() +
            mDataCells.capacity() + mStrOffsets.capacity() + mStrCells.capacity() + mStrLengths.capacity()) *
               sizeof(std::uint32_t) +
           mUsedIDs.capacity() + mUsedFiles.capacity() + mUsedFns.capacity() +
           (std::uint64_t(mPending.capacity()) + mIdMap.capacity() + mFileMap.capacity() + mFnMap.capacity()) *
               sizeof(std::uint32_t);
}

bool CBinarizeCollector::Collect(const EditRes& res, std::uint32_t top)
{
    const std::uint32_t cells = CellCount(res);
    if (top >= cells) return false;
    // Room up front from the cell count, so that the pass seldom grows a list.
    if (!mCellSlots.resize(cells, kNone) || !mNodes.reserve(cells) || !mUsedIDs.resize(res.mContext.mIDHnd.size(), 0) ||
        !mUsedFiles.resize(res.mContext.mFileHnd.size(), 0) || !mUsedFns.resize(res.mContext.mFnHnd.size(), 0))
        return false;
    if (!mResolveRefs && !mCellNodes.resize(cells, kNone)) return false;

    std::uint32_t first = top;
    if (mResolveRefs && CellAt(res, top).IsRef()) {
        first = Target(res, top);
        if (first == kNone) return false;
    }
    if (!AddNode(res, first, kNone, false)) return false;

    // Containers whose run is still to be laid out, the next one on top: a
    // container's run is followed by the runs of its own children before
    // the next sibling's.
    dtl::vector<std::uint32_t>& pending = mPending;
    pending.mSize = 0;
    if (!pending.push_back(0u)) return false;
    while (!pending.empty()) {
        const std::uint32_t node = pending.back();
        pending.pop_back();
        if (!LayOutChildren(res, node, pending)) return false;
    }
    return mResolveRefs || LinkReferences(res);
}

bool CBinarizeCollector::LayOutChildren(const EditRes& res, std::uint32_t node, dtl::vector<std::uint32_t>& pending)
{
    const TEditCell& c = CellAt(res, mNodes[node].cell);
    const std::uint32_t kids = NodeChildCount(c);
    if (kids == 0) return true;
    if (c.WordCount() < kids) return false;
    const std::uint32_t cells = CellCount(res);
    const bool dict = c.IsPlainDict();
    const std::uint32_t run = mNodes.size();
    mNodes[node].link = run;
    for (std::uint32_t w = 0; w < kids; ++w) {
        std::uint32_t child = c.Words()[w];
        if (child >= cells) return false;
        const bool isKey = dict && (w & 1) == 0;
        if (mResolveRefs && CellAt(res, child).IsRef()) {
            if (isKey) return false;
            child = Target(res, child);
            if (child == kNone) return false;
        }
        // Copies of a subtree may repeat a cell, but never inside itself.
        if (mResolveRefs && NodeChildCount(CellAt(res, child)) && IsAncestorCell(node, child)) return false;
        if (!AddNode(res, child, node, isKey)) return false;
    }
    // Last child first on the stack, so the first child's runs come next.
    for (std::uint32_t w = kids; w-- > 0;) {
        const std::uint32_t kid = run + w;
        if (NodeChildCount(CellAt(res, mNodes[kid].cell)) && !pending.push_back(kid)) return false;
    }
    return true;
}

bool CBinarizeCollector::AddNode(const EditRes& res, std::uint32_t cell, std::uint32_t parent, bool isKey)
{
    const TEditCell& c = CellAt(res, cell);
    if (isKey && NodeChildCount(c)) return false;
    if (mResolveRefs && mNodes.size() >= kMaxResolvedNodes) return false;
    if (!mResolveRefs) {
        // A tree lists every cell once; a second listing (or a container
        // under itself) would give one cell two places.
        if (mCellNodes[cell] != kNone) return false;
        mCellNodes[cell] = mNodes.size();
    }
    if (mCellSlots[cell] == kNone && !Reserve(res, cell)) return false;
    return mNodes.push_back(TNode{cell, parent, 0u}) != nullptr;
}

// Checks one cell against the node format and the resource's pools, and
// gives its text or array contents a place (once per cell).
bool CBinarizeCollector::Reserve(const EditRes& res, std::uint32_t cell)
{
    const TEditCell& c = CellAt(res, cell);
    switch (TypeOf(c)) {
    case eUnsigned:
    case eInt:
    case eFloat: {
        if (c.mCount == 0) return true; // a scalar; an empty typed array has no array form
        if (c.mCount > kMaxCount || std::uint64_t(c.mValue) + c.mCount > res.mTypedArrayData.size()) return false;
        mCellSlots[cell] = mDataOffsets.size();
        if (!mDataOffsets.push_back(static_cast<std::uint32_t>(mDataSize)) || !mDataCells.push_back(cell)) return false;
        mDataSize += 4ull * c.mCount;
        break;
    }
    case eDict:
    case eArray:
        if (c.mCount > kMaxCount) return false;
        if (c.IsBinArray()) {
            if (c.mParam > kMaxSize || c.mValue >= res.mRawData.size() ||
                res.mRawData[c.mValue].size() < std::uint64_t(c.mParam) * c.mCount)
                return false;
            mCellSlots[cell] = mDataOffsets.size();
            if (!mDataOffsets.push_back(static_cast<std::uint32_t>(mDataSize)) || !mDataCells.push_back(cell))
                return false;
            mDataSize = (mDataSize + std::uint64_t(c.mParam) * c.mCount + 3) & ~3ull;
        }
        break;
    case eString: {
        if (c.mValue >= res.mStrData.size()) return false;
        // The text ends at its first zero byte, and never past the pool.
        const char* text = res.mStrData.data() + c.mValue;
        const std::uint32_t room = res.mStrData.size() - c.mValue;
        const void* zero = std::memchr(text, 0, c.mCount < room ? c.mCount : room);
        const std::uint32_t length = zero ? static_cast<std::uint32_t>(static_cast<const char*>(zero) - text)
                                          : (c.mCount < room ? c.mCount : room);
        if (length > kMaxCount) return false;
        mCellSlots[cell] = mStrOffsets.size();
        if (!mStrOffsets.push_back(static_cast<std::uint32_t>(mStrSize)) || !mStrCells.push_back(cell) ||
            !mStrLengths.push_back(length))
            return false;
        mStrSize += length + 1ull;
        break;
    }
    case eId:
        if (c.mValue >= mUsedIDs.size()) return false;
        mUsedIDs[c.mValue] = 1;
        break;
    case eFileId:
        if (c.mValue >= mUsedFiles.size()) return false;
        mUsedFiles[c.mValue] = 1;
        break;
    case eFunction:
        if (c.mCount > kMaxCount || c.mParam >= mUsedFns.size()) return false;
        mUsedFns[c.mParam] = 1;
        break;
    default: break;
    }
    // Both areas are addressed by 32-bit offsets.
    return mDataSize <= 0xFFFFFFFFull && mStrSize <= 0xFFFFFFFFull;
}

std::uint32_t CBinarizeCollector::Target(const EditRes& res, std::uint32_t cell) const
{
    const TEditCell& c = CellAt(res, cell);
    if (!c.IsRefWithPath()) return kNone;
    std::uint32_t target = kNone;
    if (!res.ResolveRef(&c, true, target) || target >= CellCount(res) || CellAt(res, target).IsRef()) return kNone;
    return target;
}

bool CBinarizeCollector::IsAncestorCell(std::uint32_t node, std::uint32_t cell) const
{
    for (std::uint32_t n = node; n != kNone; n = mNodes[n].parent)
        if (mNodes[n].cell == cell) return true;
    return false;
}

bool CBinarizeCollector::IsAncestorNode(std::uint32_t node, std::uint32_t ancestor) const
{
    for (std::uint32_t n = mNodes[node].parent; n != kNone; n = mNodes[n].parent)
        if (n == ancestor) return true;
    return false;
}

// Gives every reference node its target node. The target must be a node of
// this layout other than the reference itself and its ancestors: a
// reference back up the tree would make every walker that follows
// references loop.
bool CBinarizeCollector::LinkReferences(const EditRes& res)
{
    for (std::uint32_t i = 0; i < mNodes.size(); ++i) {
        const TEditCell& c = CellAt(res, mNodes[i].cell);
        if (!c.IsRef()) continue;
        std::uint32_t targetCell = mNodes[i].cell; // a reference without a path names itself
        if (c.IsRefWithPath() && !res.ResolveRef(&c, true, targetCell)) return false;
        if (targetCell >= mCellNodes.size()) return false;
        const std::uint32_t target = mCellNodes[targetCell];
        if (target == kNone || target == 0 || target == i || IsAncestorNode(i, target)) return false;
        mNodes[i].link = target;
    }
    return true;
}

bool CBinarizeCollector::GetCounts(TResCounts& counts) const
{
    TResCounts out;
    out.mNodeCount = mNodes.size();
    out.mDataPtrCount = mDataOffsets.size();
    out.mStrPtrCount = mStrOffsets.size();
    out.mDataSize = static_cast<std::uint32_t>(mDataSize);
    out.mStrSize = static_cast<std::uint32_t>(mStrSize);
    if (out.mNodeCount == 0 || out.BlockSize() > 0xFFFFFFFFull) return false;
    counts = out;
    return true;
}

bool CBinarizeCollector::BuildImage(const EditRes& res, void* block, CResContext& context) const
{
    TResCounts counts;
    if (!GetCounts(counts)) return false;

    // The used names, in the editable context's order: an entry's new index
    // is what the new context gives it, so an editable context holding one
    // name twice still yields correct indices.
    const CResContext& from = res.mContext;
    dtl::vector<std::uint32_t>& idMap = mIdMap;
    dtl::vector<std::uint32_t>& fileMap = mFileMap;
    dtl::vector<std::uint32_t>& fnMap = mFnMap;
    idMap.mSize = 0;
    fileMap.mSize = 0;
    fnMap.mSize = 0;
    if (!idMap.resize(mUsedIDs.size(), kNone) || !fileMap.resize(mUsedFiles.size(), kNone) ||
        !fnMap.resize(mUsedFns.size(), kNone))
        return false;
    // Room for the used ids at once instead of growing the table name by name.
    std::uint32_t usedIds = 0;
    for (std::uint32_t i = 0; i < mUsedIDs.size(); ++i) usedIds += mUsedIDs[i];
    if (!context.mIDHnd.reserve(context.mIDHnd.size() + usedIds)) return false;
    if (!AddUsedIDs(from, context, usedIds)) return false;
    for (std::uint32_t i = 0; i < mUsedFiles.size(); ++i)
        if (mUsedFiles[i] && (fileMap[i] = context.AddFile(from.mFileHnd[i])) == CResContext::kNoIndex) return false;
    for (std::uint32_t i = 0; i < mUsedFns.size(); ++i)
        if (mUsedFns[i] && (fnMap[i] = context.AddFn(from.mFnHnd[i])) > kMaxSize) return false;

    auto* bytes = static_cast<unsigned char*>(block);
    auto* dataTable = reinterpret_cast<std::uint32_t*>(bytes);
    auto* strTable = dataTable + counts.mDataPtrCount;
    auto* nodes = reinterpret_cast<CResData*>(bytes + counts.TablesSize());
    unsigned char* dataArea = bytes + counts.NodesEnd();
    char* strArea = reinterpret_cast<char*>(dataArea + counts.mDataSize);

    // Padding between array contents is zero, so that equal trees give
    // byte-identical blocks.
    std::memset(dataArea, 0, counts.mDataSize);
    for (std::uint32_t k = 0; k < counts.mDataPtrCount; ++k) {
        dataTable[k] = mDataOffsets[k];
        const TEditCell& c = CellAt(res, mDataCells[k]);
        if (c.IsBinArray()) {
            const std::uint64_t n = std::uint64_t(c.mParam) * c.mCount;
            if (n) std::memcpy(dataArea + mDataOffsets[k], res.mRawData[c.mValue].data(), n);
        } else if (c.mCount) {
            std::memcpy(dataArea + mDataOffsets[k], res.mTypedArrayData.data() + c.mValue, 4ull * c.mCount);
        }
    }
    for (std::uint32_t k = 0; k < counts.mStrPtrCount; ++k) {
        strTable[k] = mStrOffsets[k];
        const TEditCell& c = CellAt(res, mStrCells[k]);
        std::memcpy(strArea + mStrOffsets[k], res.mStrData.data() + c.mValue, mStrLengths[k]);
        strArea[mStrOffsets[k] + mStrLengths[k]] = 0;
    }

    for (std::uint32_t i = 0; i < counts.mNodeCount; ++i) {
        const TNode& n = mNodes[i];
        const TEditCell& c = CellAt(res, n.cell);
        const std::uint32_t type = TypeOf(c);
        const std::uint32_t run = n.link - i; // relative offset, as two's complement
        CResData node(type, 0, 0, 0);
        switch (type) {
        case eUnsigned:
        case eInt:
        case eFloat:
            // A typed array without elements (param 4, count 0) has no array
            // form and its value word is only a pool index: it reads as 0.
            if (c.mCount)
                node = CResData(type, 4, c.mCount, mCellSlots[n.cell]);
            else
                node = CResData(type, 0, 0, c.mParam ? 0u : c.mValue);
            break;
        case eDict:
            if (c.IsPlainDict()) node = CResData(type, 0, c.mCount, c.mCount ? run : 0);
            break;
        case eArray:
            node = c.IsBinArray() ? CResData(type, c.mParam, c.mCount, mCellSlots[n.cell])
                                  : CResData(type, 0, c.mCount, c.mCount ? run : 0);
            break;
        case eString: node = CResData(type, 0, mStrLengths[mCellSlots[n.cell]], mCellSlots[n.cell]); break;
        case eId: node = CResData(type, 0, 0, idMap[c.mValue]); break;
        case eFileId: node = CResData(type, 0, 0, fileMap[c.mValue]); break;
        case eFunction: node = CResData(type, fnMap[c.mParam], c.mCount, c.mCount ? run : 0); break;
        case eRef: node = CResData(type, 0, 0, run); break;
        default: break;
        }
        nodes[i] = node;
    }
    return true;
}

} // namespace qor::res
