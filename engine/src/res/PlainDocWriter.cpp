// The direct writer of small plain documents (res/PlainDocWriter.h). The
// calls record a tree of items in the order they come; Finish lays the items
// out as the binarizer lays out the cells of the same tree: the root is node
// 0, every container's children form one run, and the runs follow depth-first
// in the order the containers are reached; texts take their slots in node
// order.
#include "res/PlainDocWriter.h"

#include <cstring>

#include "PlainSubtreeCopy.h"
#include "ResStreams.h"
#include "res/CResData.h"
#include "res/IOContext.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qor::res {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

bool IsContainer(std::uint32_t type) { return type == eDict || type == eArray; }

} // namespace

namespace {

thread_local bool tListsBusy = false;

} // namespace

CPlainDocWriter::CPlainDocWriter()
{
    // One writer at a time per thread takes the kept lists; one made while
    // another is alive has lists of its own.
    thread_local TLists tLists;
    if (!tListsBusy) {
        tListsBusy = true;
        mLists = &tLists;
    } else {
        mLists = vyn::mem::New<TLists>();
        mOwnLists = true;
    }
    if (!mLists) {
        mFailed = true;
        return;
    }
    // Plain records: emptied by their size, their room kept. The names are
    // given back when the writer goes.
    mLists->mItems.mSize = 0;
    mLists->mOpen.mSize = 0;
    mLists->mTexts = 0;
    mLists->mTextBytes = 0;
    mLists->mNested = false;
    const std::uint32_t root = Add(eDict, 0, 0);
    if (root == kNone || !mLists->mOpen.push_back(root)) mFailed = true;
}

void CPlainDocWriter::ReleaseNames()
{
    HStrNS* names = Names();
    for (std::uint32_t i = 0; i < mLists->mNameCount; ++i) names[i].~HStrNS();
    mLists->mNameCount = 0;
}

CPlainDocWriter::~CPlainDocWriter()
{
    if (!mLists) return;
    ReleaseNames();
    if (mOwnLists) {
        vyn::mem::Delete(mLists);
        return;
    }
    // A document far past the usual size gives its room back.
    constexpr std::uint32_t kKeptItems = 1024;
    if (mLists->mItems.capacity() > kKeptItems) {
        mLists->mItems.clear();
        mLists->mOrder.clear();
        mLists->mPending.clear();
    }
    tListsBusy = false;
}

std::uint32_t CPlainDocWriter::Add(std::uint32_t type, std::uint32_t count, std::uint32_t value, const char* text)
{
    dtl::vector<TItem>& items = mLists->mItems;
    if (mFailed || items.size() >= kMaxItems) {
        mFailed = true;
        return kNone;
    }
    const std::uint32_t index = items.size();
    if (!items.push_back(TItem{type, count, value, kNone, kNone, kNone, 0u, text})) {
        mFailed = true;
        return kNone;
    }
    if (!mLists->mOpen.empty()) {
        TItem& parent = items[mLists->mOpen.back()];
        if (parent.mLast == kNone)
            parent.mFirst = index;
        else
            items[parent.mLast].mNext = index;
        parent.mLast = index;
        ++parent.mCount;
        if (IsContainer(type)) mLists->mNested = true;
    }
    if (type == eString) {
        ++mLists->mTexts;
        mLists->mTextBytes += count + 1ull;
    }
    return index;
}

bool CPlainDocWriter::ValueDue()
{
    if (mFailed || mLists->mOpen.empty()) {
        mFailed = true;
        return false;
    }
    if (mLists->mItems[mLists->mOpen.back()].mType == eDict) {
        if (!mValueDue) {
            mFailed = true;
            return false;
        }
        mValueDue = false;
    }
    return true;
}

std::uint32_t CPlainDocWriter::Name(const HStrNS& id)
{
    // One index per name, as the binarizer's new context gives it: names are
    // told apart by their item, and every name without one shares an index.
    HStrNS* names = Names();
    const std::uint32_t count = mLists->mNameCount;
    const void* item = id.GetItem();
    for (std::uint32_t i = 0; i < count; ++i)
        if (names[i].GetItem() == item) return i;
    if (count >= kMaxNames) {
        mFailed = true;
        return kNone;
    }
    new (names + count) HStrNS(id);
    mLists->mNameCount = count + 1;
    return count;
}

void CPlainDocWriter::Key(const HStrNS& key)
{
    if (mFailed || mLists->mOpen.empty() || mValueDue || mLists->mItems[mLists->mOpen.back()].mType != eDict) {
        mFailed = true;
        return;
    }
    const std::uint32_t name = Name(key);
    if (mFailed) return;
    // The editable dictionary refuses a second pair with a key it holds.
    const dtl::vector<TItem>& items = mLists->mItems;
    const TItem& dict = items[mLists->mOpen.back()];
    for (std::uint32_t at = dict.mFirst; at != kNone; at = items[items[at].mNext].mNext)
        if (items[at].mValue == name) {
            mFailed = true;
            return;
        }
    if (Add(eId, 0, name) != kNone) mValueDue = true;
}

void CPlainDocWriter::Int(int value)
{
    if (ValueDue()) (void)Add(eInt, 0, static_cast<std::uint32_t>(value));
}

void CPlainDocWriter::Unsigned(unsigned value)
{
    if (ValueDue()) (void)Add(eUnsigned, 0, value);
}

void CPlainDocWriter::Float(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (ValueDue()) (void)Add(eFloat, 0, bits);
}

void CPlainDocWriter::Id(const HStrNS& id)
{
    if (!ValueDue()) return;
    const std::uint32_t name = Name(id);
    if (!mFailed) (void)Add(eId, 0, name);
}

void CPlainDocWriter::Null()
{
    if (ValueDue()) (void)Add(eNull, 0, 0);
}

void CPlainDocWriter::Text(const char* text, std::uint32_t length)
{
    if (!ValueDue()) return;
    if (!text) length = 0;
    const void* zero = length ? std::memchr(text, 0, length) : nullptr;
    if (zero) length = static_cast<std::uint32_t>(static_cast<const char*>(zero) - text);
    if (length > CResData::kMaxCount) {
        mFailed = true;
        return;
    }
    (void)Add(eString, length, 0, text);
}

void CPlainDocWriter::OpenDict()
{
    if (!ValueDue()) return;
    const std::uint32_t index = Add(eDict, 0, 0);
    if (index != kNone && !mLists->mOpen.push_back(index)) mFailed = true;
}

void CPlainDocWriter::OpenArray()
{
    if (!ValueDue()) return;
    const std::uint32_t index = Add(eArray, 0, 0);
    if (index != kNone && !mLists->mOpen.push_back(index)) mFailed = true;
}

void CPlainDocWriter::Close()
{
    // The root stays open; a dictionary must not be left with a key alone.
    if (mFailed || mLists->mOpen.size() < 2 || mValueDue) {
        mFailed = true;
        return;
    }
    mLists->mOpen.pop_back();
}

void CPlainDocWriter::Subtree(const CResLock& lock)
{
    const CRes* res = lock.GetRes();
    const CResData* node = lock.GetNode();
    if (!res || !node || (node->GetType() != eDict && node->GetType() != eArray)) {
        mFailed = true;
        return;
    }
    if (!CopyNode(*res, *node, 0)) mFailed = true;
}

// One node and everything below it, met as the editable tree's converter
// meets them: depth-first, a key before its value.
bool CPlainDocWriter::CopyNode(const CRes& res, const CResData& node, std::uint32_t depth)
{
    if (mFailed || depth > kMaxDepth) return false;
    switch (node.GetType()) {
    case eUnsigned:
    case eInt:
    case eFloat:
        // Typed arrays keep their own form.
        if (node.GetCount() != 0 || !ValueDue()) return false;
        return Add(node.GetType(), 0, node.GetValue()) != kNone;
    case eString: {
        const char* text = res.GetString(node.GetValue(), node.GetCount());
        if (!text) return false;
        Text(text, node.GetCount());
        return !mFailed;
    }
    case eId: {
        const HStrNS* id = res.GetID(node.GetValue());
        if (!id) return false;
        Id(*id);
        return !mFailed;
    }
    case eNull: Null(); return !mFailed;
    case eDict: {
        if (node.GetSize() != 0) return false;
        OpenDict();
        for (std::uint32_t p = 0; p < node.GetCount() && !mFailed; ++p) {
            const CResData* key = node.GetChild(2 * p);
            const HStrNS* id = key->GetType() == eId ? res.GetID(key->GetValue()) : nullptr;
            if (!id) return false;
            Key(*id);
            if (!CopyNode(res, *node.GetChild(2 * p + 1), depth + 1)) return false;
        }
        Close();
        return !mFailed;
    }
    case eArray: {
        // A binary array keeps its own form.
        if (node.GetSize() != 0) return false;
        OpenArray();
        for (std::uint32_t k = 0; k < node.GetCount() && !mFailed; ++k)
            if (!CopyNode(res, *node.GetChild(k), depth + 1)) return false;
        Close();
        return !mFailed;
    }
    default: return false;
    }
}

// The binarizer's node order, each node naming its item, and the counts of
// the block that holds them. False when the document is not complete.
bool CPlainDocWriter::Layout(TResCounts& counts)
{
    if (mFailed || mLists->mOpen.size() != 1 || mValueDue) return false;

    dtl::vector<TItem>& items = mLists->mItems;
    dtl::vector<std::uint32_t>& order = mLists->mOrder;
    const std::uint32_t total = items.size();
    order.mSize = 0;
    if (!mLists->mNested) {
        // Only the root holds children, in one run after it: the items are
        // in node order as they came.
        std::uint32_t* at = order.extend(total);
        if (!at) return false;
        for (std::uint32_t i = 0; i < total; ++i) at[i] = i;
        items[0].mLink = 1;
    } else {
        dtl::vector<std::uint32_t>& pending = mLists->mPending;
        pending.mSize = 0;
        if (!order.reserve(total) || !order.push_back(0u) || !pending.push_back(0u)) return false;
        while (!pending.empty()) {
            const std::uint32_t at = pending.back();
            pending.pop_back();
            TItem& item = items[order[at]];
            if (!IsContainer(item.mType) || item.mCount == 0) continue;
            const std::uint32_t run = order.size();
            item.mLink = run;
            for (std::uint32_t child = item.mFirst; child != kNone; child = items[child].mNext)
                if (!order.push_back(child)) return false;
            // Last child first on the stack, so that the first child's runs come next.
            for (std::uint32_t k = order.size(); k-- > run;) {
                const TItem& kid = items[order[k]];
                if (IsContainer(kid.mType) && kid.mCount && !pending.push_back(k)) return false;
            }
        }
        if (order.size() != total) return false;
    }

    counts = TResCounts();
    counts.mNodeCount = total;
    counts.mStrPtrCount = mLists->mTexts;
    counts.mStrSize = static_cast<std::uint32_t>(mLists->mTextBytes);
    return mLists->mTextBytes <= 0xFFFFFFFFull && counts.BlockSize() <= 0xFFFFFFFFull;
}

// The nodes and texts in the order Layout gave, into a placed image.
void CPlainDocWriter::Fill(TPlainImage& image) const
{
    const dtl::vector<TItem>& items = mLists->mItems;
    const dtl::vector<std::uint32_t>& order = mLists->mOrder;
    const std::uint32_t total = order.size();
    for (std::uint32_t i = 0; i < total; ++i) {
        const TItem& item = items[order[i]];
        const std::uint32_t link = item.mCount ? item.mLink - i : 0u; // relative, as two's complement
        switch (item.mType) {
        case eDict: image.mNodes[i] = CResData(eDict, 0, item.mCount / 2, link); break;
        case eArray: image.mNodes[i] = CResData(eArray, 0, item.mCount, link); break;
        case eString: image.Text(i, item.mText, item.mCount); break;
        case eNull: image.mNodes[i] = CResData(eNull, 0, 0, 0); break;
        default: image.mNodes[i] = CResData(item.mType, 0, 0, item.mValue); break; // a single number or a name
        }
    }
}

bool CPlainDocWriter::Finish(CRes& out)
{
    TResCounts counts;
    TPlainImage image;
    if (!Layout(counts) || !image.Alloc(counts)) return false;
    Fill(image);
    const HStrNS* names = Names();
    return InstallPlainImage(out, image.mBlock, counts, mLists->mNameCount,
                             [&](std::uint32_t i) -> const HStrNS& { return names[i]; });
}

bool CPlainDocWriter::Save(vyn::CDynamicMemOutputStream& out)
{
    TResCounts counts;
    if (!Layout(counts)) return false;
    // A small block is laid out on the stack (aligned for its nodes, which
    // the stream's bytes need not be) and then written; a larger one takes
    // a block of its own for the time of the write.
    constexpr std::uint32_t kStackBlock = 2048;
    alignas(CResData) unsigned char stack[kStackBlock];
    const auto size = static_cast<std::uint32_t>(counts.BlockSize());
    TPlainImage image;
    if (size <= kStackBlock)
        image.Place(stack, counts);
    else if (!image.Alloc(counts))
        return false;
    Fill(image);
    const std::uint32_t start = out.mSize;
    const bool saved = detail::WriteUncompressedHeader(&out) &&
                       IOWriter(&out).SaveIdList(Names(), mLists->mNameCount) &&
                       detail::WriteDataHeader(&out, counts) && detail::WriteExact(&out, image.mBlock, size) &&
                       detail::AppendDigest(out, start);
    if (image.mBlock != stack) vyn::mem::Free(image.mBlock);
    return saved;
}

} // namespace qor::res
