#include "res/ResImage.h"

#include <cstring>

#include "res/CResContext.h"
#include "res/CResData.h"
#include "vyn/mem/memory.h"

namespace qor::res {

namespace {

enum : unsigned char {
    kHasParent = 1,
    kOnPath = 2,
    kDone = 4,
};

struct TScratch {
    // Nodes whose scratch fits the object itself: the images of messages
    // and small documents are checked without an allocation.
    static constexpr std::uint32_t kLocalNodes = 512;

    unsigned char* flags = nullptr;
    std::uint16_t* height = nullptr;
    std::uint32_t* expansion = nullptr;
    void* block = nullptr;
    alignas(8) unsigned char local[kLocalNodes * (4 + 2 + 1)];

    bool Init(std::uint32_t n)
    {
        // Heights first: their alignment is the smallest but for the flags.
        const std::uint64_t bytes = std::uint64_t(n) * (4 + 2 + 1);
        if (bytes > 0xFFFFFFFFull) return false;
        // Unfilled: the flags are cleared below, and a height or expansion is
        // read only once the node's own has been written.
        unsigned char* p = local;
        if (n > kLocalNodes) {
            block = vyn::mem::AllocUnfilled(static_cast<unsigned int>(bytes), vyn::mem::kDefaultCategory);
            if (!block) return false;
            p = static_cast<unsigned char*>(block);
        }
        expansion = reinterpret_cast<std::uint32_t*>(p);
        height = reinterpret_cast<std::uint16_t*>(p + 4ull * n);
        flags = p + 6ull * n;
        std::memset(flags, 0, n);
        return true;
    }
    ~TScratch() { vyn::mem::Free(block); }
};

class CImageCheck {
public:
    CImageCheck(const unsigned char* block, const TResCounts& counts, const CResContext& context)
        : mCounts(counts), mContext(context)
    {
        mDataTable = reinterpret_cast<const std::uint32_t*>(block);
        mStrTable = mDataTable + counts.mDataPtrCount;
        mNodes = reinterpret_cast<const CResData*>(block + counts.TablesSize());
        mDataArea = block + counts.NodesEnd();
        mStrArea = mDataArea + counts.mDataSize;
        mLimit = ResExpansionLimit(counts.mNodeCount);
    }

    bool Run()
    {
        if (!mScratch.Init(mCounts.mNodeCount) || !CheckTables()) return false;
        EForward forward = kMeasure;
        if (mCounts.mNodeCount <= kMaxResDepth) {
            forward = CheckForward<false>();
            if (forward == kMeasure) std::memset(mScratch.flags, 0, mCounts.mNodeCount);
        }
        if (forward == kMeasure) forward = CheckForward<true>();
        switch (forward) {
        case kPassed: return true;
        case kFailed: return false;
        case kUndecided:
        case kMeasure: break;
        }
        // Links that point back, or a bound crossed: the general walk decides,
        // so every image gets the verdict and the fault it always got.
        std::memset(mScratch.flags, 0, mCounts.mNodeCount);
        return CheckNodes() && CheckGraph();
    }

private:
    bool CheckTables() const
    {
        for (std::uint32_t i = 0; i < mCounts.mDataPtrCount; ++i)
            if (mDataTable[i] > mCounts.mDataSize) return false;
        for (std::uint32_t i = 0; i < mCounts.mStrPtrCount; ++i)
            if (mStrTable[i] > mCounts.mStrSize) return false;
        return true;
    }

    // `bytes` of contents behind data-pointer entry `index`, 4-aligned so
    // that readers may take the elements as words.
    bool ContentsFit(std::uint32_t index, std::uint64_t bytes) const
    {
        if (index >= mCounts.mDataPtrCount) return false;
        const std::uint32_t offset = mDataTable[index];
        return offset % 4 == 0 && bytes <= std::uint64_t(mCounts.mDataSize) - offset;
    }

    bool TextFits(std::uint32_t index, std::uint32_t length) const
    {
        if (index >= mCounts.mStrPtrCount) return false;
        const std::uint64_t offset = mStrTable[index];
        return offset + length < mCounts.mStrSize && mStrArea[offset + length] == 0;
    }

    // The run of `count` nodes starting `link` nodes from node `at`, inside
    // the table, each taken as a child for the first and only time.
    bool AdoptChildren(std::uint32_t at, std::int32_t link, std::uint64_t count)
    {
        if (count == 0) return true;
        const std::int64_t first = std::int64_t(at) + link;
        if (first < 0 || std::uint64_t(first) + count > mCounts.mNodeCount) return false;
        for (std::uint64_t k = 0; k < count; ++k) {
            unsigned char& f = mScratch.flags[first + k];
            if (f & kHasParent) return false;
            f |= kHasParent;
        }
        return true;
    }

    [[gnu::always_inline]] bool CheckNode(std::uint32_t at)
    {
        const CResData& node = mNodes[at];
        const std::uint32_t count = node.GetCount();
        switch (node.GetType()) {
        case eUnsigned:
        case eInt:
        case eFloat: return count == 0 || ContentsFit(node.mValue, 4ull * count);
        case eDict: return AdoptChildren(at, node.GetLink(), 2ull * count);
        case eArray:
            if (node.GetSize() == 0) return AdoptChildren(at, node.GetLink(), count);
            return count == 0 || ContentsFit(node.mValue, std::uint64_t(node.GetSize()) * count);
        case eString: return TextFits(node.mValue, count);
        case eId: return node.mValue < mContext.mIDHnd.size();
        case eFileId: return node.mValue < mContext.mFileHnd.size();
        case eFunction: return node.GetSize() < mContext.mFnHnd.size() && AdoptChildren(at, node.GetLink(), count);
        case eRef: {
            const std::int64_t target = std::int64_t(at) + node.GetLink();
            return target >= 0 && target < std::int64_t(mCounts.mNodeCount);
        }
        default: return true;
        }
    }

    enum EForward { kPassed, kFailed, kUndecided, kMeasure };

    // Writers place every child run and every reference target after the
    // node that links to it. When all links of an image point forward, the
    // links form no cycle, and one pass from the last node to the first sees
    // each node's targets finished before the node itself: the node checks,
    // heights and expansions of CheckNodes and CheckGraph in one sweep. Any
    // other image (or one that crosses a bound) is left to the general walk.
    //
    // A linking node's own checks (its run inside the table, each child
    // taken once) are made in the same loop over its run as the heights and
    // expansions. A backward link gives up at once, before those checks: the
    // general walk then makes every check anew, and a node that fails one
    // fails it there too, so the verdict and the fault stay the same.
    //
    // Without references every link adopts its target, so the nodes form
    // trees: a node's expansion is the size of its subtree, and a path holds
    // distinct nodes. In a table of at most kMaxResDepth nodes neither bound
    // can then be crossed, and the pass unmeasured (kMeasured false) makes
    // the same decisions without keeping heights and expansions. It stops at
    // the first reference with kMeasure, for the measured pass to start over.
    template <bool kMeasured> EForward CheckForward()
    {
        for (std::uint32_t at = mCounts.mNodeCount; at-- > 0;) {
            const CResData& node = mNodes[at];
            const EType type = node.GetType();
            std::uint64_t edges = 0;
            bool adopt = true;
            switch (type) {
            case eDict: edges = 2ull * node.GetCount(); break;
            case eArray:
                if (node.GetSize() != 0)
                    adopt = false;
                else
                    edges = node.GetCount();
                break;
            case eFunction:
                if (node.GetSize() >= mContext.mFnHnd.size()) return kFailed;
                edges = node.GetCount();
                break;
            case eRef:
                if (!kMeasured) return kMeasure;
                edges = 1;
                adopt = false;
                break;
            default: adopt = false; break;
            }
            if (edges == 0 && !CheckNode(at)) return kFailed;
            std::uint32_t height = 0;
            std::uint64_t expansion = 0;
            if (edges) {
                const std::int32_t link = node.GetLink();
                if (link <= 0) return kUndecided;
                const std::uint64_t first = std::uint64_t(at) + static_cast<std::uint32_t>(link);
                if (first + edges > mCounts.mNodeCount) return kFailed;
                const auto from = static_cast<std::uint32_t>(first);
                const auto count = static_cast<std::uint32_t>(edges);
                for (std::uint32_t k = 0; k < count; ++k) {
                    const std::uint32_t to = from + k;
                    if (adopt) {
                        unsigned char& f = mScratch.flags[to];
                        if (f & kHasParent) return kFailed;
                        f |= kHasParent;
                    }
                    if constexpr (kMeasured) {
                        if (mScratch.height[to] > height) height = mScratch.height[to];
                        expansion += mScratch.expansion[to];
                    }
                }
            }
            if constexpr (kMeasured) {
                if (height + 1 > kMaxResDepth || expansion + 1 > mLimit) return kUndecided;
                mScratch.height[at] = static_cast<std::uint16_t>(height + 1);
                mScratch.expansion[at] = static_cast<std::uint32_t>(expansion + 1);
            }
        }
        return kPassed;
    }

    bool CheckNodes()
    {
        for (std::uint32_t i = 0; i < mCounts.mNodeCount; ++i)
            if (!CheckNode(i)) return false;
        return true;
    }

    std::uint32_t EdgeCount(std::uint32_t at) const
    {
        const CResData& node = mNodes[at];
        return node.GetType() == eRef ? 1u : node.GetChildCount();
    }

    std::uint32_t Edge(std::uint32_t at, std::uint32_t k) const
    {
        return static_cast<std::uint32_t>(std::int64_t(at) + mNodes[at].GetLink() + k);
    }

    struct TFrame {
        std::uint32_t node;
        std::uint32_t next;      // next edge to follow
        std::uint32_t height;    // tallest edge so far
        std::uint64_t expansion; // visits below so far
    };

    // Depth-first from every node not yet finished, each edge (children and
    // reference targets) followed once: a node met again while it is still on
    // the path closes a cycle. Heights and expansions are kept per node, so
    // the pass is linear in nodes plus edges.
    bool CheckGraph()
    {
        for (std::uint32_t start = 0; start < mCounts.mNodeCount; ++start) {
            if (mScratch.flags[start] & kDone) continue;
            std::uint32_t depth = 0;
            Push(mStack[depth++], start);
            while (depth) {
                TFrame& top = mStack[depth - 1];
                if (top.next < EdgeCount(top.node)) {
                    const std::uint32_t to = Edge(top.node, top.next++);
                    const unsigned char f = mScratch.flags[to];
                    if (f & kDone) {
                        Merge(top, to);
                    } else if (f & kOnPath) {
                        return false;
                    } else {
                        if (depth >= kMaxResDepth) return TooDeep();
                        Push(mStack[depth++], to);
                    }
                    continue;
                }
                const std::uint32_t height = top.height + 1;
                const std::uint64_t expansion = top.expansion + 1;
                if (height > kMaxResDepth) return TooDeep();
                if (expansion > mLimit) return false;
                mScratch.height[top.node] = static_cast<std::uint16_t>(height);
                mScratch.expansion[top.node] = static_cast<std::uint32_t>(expansion);
                mScratch.flags[top.node] = static_cast<unsigned char>((mScratch.flags[top.node] & ~kOnPath) | kDone);
                const std::uint32_t finished = top.node;
                --depth;
                if (depth) Merge(mStack[depth - 1], finished);
            }
        }
        return true;
    }

    bool TooDeep()
    {
        mTooDeep = true;
        return false;
    }

    void Push(TFrame& frame, std::uint32_t node)
    {
        frame = {node, 0, 0, 0};
        mScratch.flags[node] |= kOnPath;
    }

    void Merge(TFrame& frame, std::uint32_t child) const
    {
        if (mScratch.height[child] > frame.height) frame.height = mScratch.height[child];
        frame.expansion += mScratch.expansion[child];
        // Each term is bounded by the limit, so a saturated sum stays small.
        if (frame.expansion > mLimit) frame.expansion = mLimit + 1;
    }

    const TResCounts& mCounts;
    const CResContext& mContext;
    const std::uint32_t* mDataTable;
    const std::uint32_t* mStrTable;
    const CResData* mNodes;
    const unsigned char* mDataArea;
    const unsigned char* mStrArea;
    std::uint64_t mLimit;
    TScratch mScratch;
    TFrame mStack[kMaxResDepth];

public:
    bool mTooDeep = false;
};

thread_local EResImageFault tLastFault = EResImageFault::kNone;

} // namespace

bool ValidateResImage(const void* block, const TResCounts& counts, const CResContext& context)
{
    tLastFault = EResImageFault::kDamaged;
    if (!block || counts.mNodeCount == 0 || counts.BlockSize() > 0xFFFFFFFFull) return false;
    // Tables and nodes are read as words in place.
    if (reinterpret_cast<std::uintptr_t>(block) % 4 != 0) return false;
    CImageCheck check(static_cast<const unsigned char*>(block), counts, context);
    const bool ok = check.Run();
    tLastFault = ok ? EResImageFault::kNone : check.mTooDeep ? EResImageFault::kTooDeep : EResImageFault::kDamaged;
    return ok;
}

EResImageFault LastResImageFault()
{
    const EResImageFault fault = tLastFault;
    tLastFault = EResImageFault::kNone;
    return fault;
}

} // namespace qor::res
