// A direct copy of a plain subtree (PlainSubtreeCopy.h). It follows the
// round trip's rules step by step: the converter meets nodes depth-first
// (a key before its value) and names ids in that order; the binarizer lays
// each container's children out as one run, runs depth-first in the order
// the containers are reached, and places texts in node order.
#include "PlainSubtreeCopy.h"

#include <cstring>

#include "dtl/vector.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"

namespace qor::res {

namespace {

constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;
// Past these the round trip is taken: the plain path is for messages and
// small documents, and keeps its tables small.
constexpr std::uint32_t kMaxPlainNodes = 4096;
constexpr std::uint32_t kMaxSourceIds = 1024;
constexpr std::uint32_t kMaxUsedIds = 128;
constexpr std::uint32_t kMaxPlainPairs = 32; // pairs of one dictionary compared with each other

// The children of a plain container, as nodes.
std::uint32_t PlainKids(const CResData& node)
{
    switch (node.GetType()) {
    case eDict: return 2u * node.GetCount();
    case eArray: return node.GetCount();
    default: return 0u;
    }
}

bool IsPlainNode(const CResData& node)
{
    switch (node.GetType()) {
    case eUnsigned:
    case eInt:
    case eFloat: return node.GetCount() == 0;
    case eDict:
    case eArray: return node.GetSize() == 0;
    case eString:
    case eId:
    case eNull: return true;
    default: return false;
    }
}

// A text up to its first zero byte, as the converter takes it.
std::uint32_t PlainTextLength(const char* text, std::uint32_t count)
{
    const void* zero = std::memchr(text, 0, count);
    return zero ? static_cast<std::uint32_t>(static_cast<const char*>(zero) - text) : count;
}

struct TSubtreeLists {
    dtl::vector<const CResData*> mStack;
    dtl::vector<const CResData*> mNodes;
    dtl::vector<std::uint32_t> mLinks;
    dtl::vector<std::uint32_t> mPending;
    dtl::vector<const HStrNS*> mIds; // the new context's names, in order
};

class CPlainCopier {
public:
    CPlainCopier(const CRes& res, TSubtreeLists& scratch) : mRes(res), mScratch(scratch) {}

    // The converter's walk: checks every node and names the ids it meets.
    bool Walk(const CResData* root)
    {
        const CResContext* context = mRes.GetContext();
        mSourceIds = context ? context->mIDHnd.size() : 0u;
        if (mSourceIds > kMaxSourceIds) return false;
        for (std::uint32_t i = 0; i < mSourceIds; ++i) mIdMap[i] = kNoIndex;
        dtl::vector<const CResData*>& stack = mScratch.mStack;
        stack.mSize = 0;
        if (!stack.push_back(root)) return false;
        while (!stack.empty()) {
            const CResData* node = stack.back();
            --stack.mSize; // a pointer: nothing to destroy, nothing to move
            if (++mNodeCount > kMaxPlainNodes || !IsPlainNode(*node)) return false;
            switch (node->GetType()) {
            case eString: {
                const char* text = mRes.GetString(node->GetValue(), node->GetCount());
                if (!text) return false;
                mStrBytes += PlainTextLength(text, node->GetCount()) + 1u;
                ++mStrCount;
                break;
            }
            case eId:
                if (!NameId(node->GetValue())) return false;
                break;
            case eDict:
                if (!KeysAreIdsOnce(*node)) return false;
                break;
            default: break;
            }
            for (std::uint32_t k = PlainKids(*node); k-- > 0;)
                if (!stack.push_back(node->GetChild(k))) return false;
        }
        return mStrBytes <= 0xFFFFFFFFull;
    }

    // The binarizer's layout, then the block and context it builds.
    bool Build(const CResData* root, CRes& out)
    {
        dtl::vector<const CResData*>& nodes = mScratch.mNodes;
        dtl::vector<std::uint32_t>& links = mScratch.mLinks;
        dtl::vector<std::uint32_t>& pending = mScratch.mPending;
        nodes.mSize = 0;
        links.mSize = 0;
        pending.mSize = 0;
        if (!nodes.reserve(mNodeCount) || !links.reserve(mNodeCount)) return false;
        if (!nodes.push_back(root) || !links.push_back(0u) || !pending.push_back(0u)) return false;
        while (!pending.empty()) {
            const std::uint32_t at = pending.back();
            --pending.mSize;
            const CResData* node = nodes[at];
            const std::uint32_t kids = PlainKids(*node);
            if (kids == 0) continue;
            const std::uint32_t run = nodes.size();
            links[at] = run;
            for (std::uint32_t k = 0; k < kids; ++k)
                if (!nodes.push_back(node->GetChild(k)) || !links.push_back(0u)) return false;
            for (std::uint32_t k = kids; k-- > 0;)
                if (PlainKids(*nodes[run + k]) && !pending.push_back(run + k)) return false;
        }
        if (nodes.size() != mNodeCount) return false;

        TResCounts counts;
        counts.mNodeCount = mNodeCount;
        counts.mStrPtrCount = mStrCount;
        counts.mStrSize = static_cast<std::uint32_t>(mStrBytes);
        TPlainImage image;
        if (!image.Alloc(counts)) return false;
        for (std::uint32_t i = 0; i < mNodeCount; ++i) {
            const CResData& node = *nodes[i];
            const EType type = node.GetType();
            const std::uint32_t count = node.GetCount();
            switch (type) {
            case eDict:
            case eArray: image.mNodes[i] = CResData(type, 0, count, count ? links[i] - i : 0u); break;
            case eString: {
                const char* text = mRes.GetString(node.GetValue(), count);
                image.Text(i, text, PlainTextLength(text, count));
                break;
            }
            case eId: image.mNodes[i] = CResData(eId, 0, 0, mIdMap[node.GetValue()]); break;
            case eNull: image.mNodes[i] = CResData(eNull, 0, 0, 0); break;
            default: image.mNodes[i] = CResData(type, 0, 0, node.GetValue()); break; // a single number
            }
        }

        return InstallPlainImage(out, image.mBlock, counts, mUsedIds,
                                 [&](std::uint32_t i) -> const HStrNS& { return *mScratch.mIds[i]; });
    }

private:
    // The new index of source id `index`: the first name with its item, as
    // the converter's context and then the binarizer's table give it.
    bool NameId(std::uint32_t index)
    {
        if (index >= mSourceIds) return false;
        if (mIdMap[index] != kNoIndex) return true;
        const HStrNS* id = mRes.GetID(index);
        if (!id) return false;
        for (std::uint32_t i = 0; i < mUsedIds; ++i)
            if (mScratch.mIds[i]->GetItem() == id->GetItem()) {
                mIdMap[index] = i;
                return true;
            }
        if (mUsedIds >= kMaxUsedIds || !mScratch.mIds.push_back(id)) return false;
        mIdMap[index] = mUsedIds++;
        return true;
    }

    // The converter keeps the first of two pairs with one key and takes
    // other key kinds by their own rules: those dictionaries go the round trip.
    bool KeysAreIdsOnce(const CResData& dict) const
    {
        const std::uint32_t pairs = dict.GetCount();
        if (pairs > kMaxPlainPairs) return false;
        const void* items[kMaxPlainPairs];
        for (std::uint32_t p = 0; p < pairs; ++p) {
            const CResData* key = dict.GetChild(2 * p);
            const HStrNS* id = key->GetType() == eId ? mRes.GetID(key->GetValue()) : nullptr;
            if (!id) return false;
            items[p] = id->GetItem();
            for (std::uint32_t q = 0; q < p; ++q)
                if (items[q] == items[p]) return false;
        }
        return true;
    }

    const CRes& mRes;
    TSubtreeLists& mScratch;
    std::uint32_t mSourceIds = 0;
    std::uint32_t mIdMap[kMaxSourceIds];
    std::uint32_t mUsedIds = 0;
    std::uint32_t mNodeCount = 0;
    std::uint32_t mStrCount = 0;
    std::uint64_t mStrBytes = 0;
};

} // namespace

bool CopyPlainSubtree(const CResLock& lock, CRes& out)
{
    const CRes* res = lock.GetRes();
    const CResData* root = lock.GetNode();
    if (!res || !root || (root->GetType() != eDict && root->GetType() != eArray)) return false;
    // Lists kept between copies, as the binarizer keeps its own; the ids
    // point into the source's context, which outlives the copy.
    thread_local TSubtreeLists tScratch;
    CPlainCopier copier(*res, tScratch);
    const bool copied = copier.Walk(root) && copier.Build(root, out);
    tScratch.mIds.mSize = 0;
    return copied;
}

} // namespace qor::res
