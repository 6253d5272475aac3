// Editable cells meet loaded nodes: paths between nodes, copies of loaded
// subtrees into cells, and deep comparison of a cell with a node. Loaded
// blocks are checked when installed (no node is the child of two
// containers, and following children and references never loops), so the
// walks here end.
#include <cstring>

#include "ResNumbers.h"
#include "res/CRes.h"
#include "res/EditRes.h"

namespace qor::res {

namespace {

// The container of `node` among the nodes from `from` to the end of the
// table, and the step that leads from it to `node` made in `out`.
bool StepUp(const CRes& res, const CResData* node, std::uint32_t from, EditRes& out, const CResData*& container,
            EditResRef& step)
{
    // Since no node has two containers, the first match is the only one. The scan starts at the
    // top of the subtree, so a container stored before it is not found and the step fails.
    for (std::uint32_t i = from; i < res.GetNodeCount(); ++i) {
        const CResData* c = res.GetNode(i);
        if (c->GetType() == eDict) {
            for (std::uint32_t p = 0; p < c->GetCount(); ++p) {
                // Children of a dictionary alternate: pair p has its key at 2p and its value at 2p
                // + 1. Only values are matched, so a node that is itself a key has no step leading
                // to it.
                if (c->GetChild(2 * p + 1) != node) continue;
                const CResLock key(&res, c->GetChild(2 * p));
                container = c;
                // An unsigned step reads as a position, so a pair with an
                // unsigned key is named by its position.
                const CResData* k = key.GetNode();
                if (k && k->GetType() == eUnsigned && k->GetCount() == 0) {
                    step = out.Create<unsigned int>(p);
                } else {
                    EditResRef copyRoot;
                    // The key is copied into `out` as a tree of its own, so its copy root is of no
                    // further use. A failed copy leaves step empty, which GetPath tests.
                    step = out._Create(key, key, copyRoot);
                }
                return true;
            }
        } else if (c->GetType() == eArray && c->GetSize() == 0) {
            // Elements are named by position. The size test keeps binary arrays out, as they hold
            // bytes and not child nodes.
            for (std::uint32_t n = 0; n < c->GetCount(); ++n) {
                if (c->GetChild(n) != node) continue;
                step = out.Create<unsigned int>(n);
                container = c;
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Climbs from `from` up to `to` and returns the steps as an array cell in `out`, outermost first.
// Equal nodes give an empty array, which is a valid path; an empty handle means that no path was
// found or a cell could not be made.
EditResRef EditRes::GetPath(const CResLock& from, const CResLock& to, EditRes& out)
{
    const CRes* res = from.GetRes();
    if (from.IsEmpty() || to.IsEmpty() || res != to.GetRes()) return EditResRef();
    const CResData* current = from.GetNode();
    const std::uint32_t top = to.GetIndex();
    dtl::vector<EditResRef> steps;
    if (current != to.GetNode()) {
        if (from.GetIndex() == 0 || top + 1 >= res->GetNodeCount()) return EditResRef();
        // Each round climbs one container, and guard caps the rounds by the number of nodes, so
        // the loop stays bounded whatever the table holds.
        for (std::uint32_t guard = 0;; ++guard) {
            const CResData* container = nullptr;
            EditResRef step;
            if (guard > res->GetNodeCount() || !StepUp(*res, current, top, out, container, step) || !step.mBase)
                return EditResRef();
            if (!steps.push_back(step)) return EditResRef();
            current = container;
            if (current == to.GetNode()) break;
            if (current == res->GetRoot()) return EditResRef();
        }
    }
    EditResRef path = out.Create<Array>(Array());
    if (!path.mBase) return path;
    // Steps were gathered from the bottom up: for y in {a: [x, y]} they are 1, a and must become
    // the path a, 1. The loop's test also copes with an empty list.
    for (std::uint32_t i = steps.size(); i-- > 0;)
        if (!path.Add(steps[i])) return EditResRef();
    return path;
}

// Copies depth first. srcRoot is the loaded top against which references are judged, copyRoot the
// cell that stands for it in the copy. A child that can't be copied fails the whole copy, because
// Add and AddPair refuse an empty handle.
EditResRef EditRes::_Create(const CResLock& src, const CResLock& srcRoot, EditResRef& copyRoot)
{
    const CRes* res = src.GetRes();
    const CResData* node = src.GetNode();
    if (!res || !node) return EditResRef();
    auto noteContainer = [&](const EditResRef& cell) {
        // Containers are noted before their children are copied, so the outermost one is kept and
        // a reference deep inside can already name it.
        if (!copyRoot.mBase && cell.mBase) copyRoot = cell;
    };
    auto child = [&](std::uint32_t k) { return CResLock(res, node->GetChild(k)); };
    const std::uint32_t count = node->GetCount();
    switch (node->GetType()) {
    case eUnsigned:
    case eInt:
    case eFloat: {
        if (count == 0) {
            const std::uint32_t made = _NewCell(node->GetType(), 0, 0, node->GetValue());
            return made == kNoCell ? EditResRef() : EditResRef(this, made);
        }
        // The size is computed in 64 bits: 0x40000000 elements would give 0 bytes in 32.
        const void* data = res->GetArrayData(node->GetValue(), 4ull * count);
        if (node->GetType() == eFloat) return Create<float>(static_cast<const float*>(data), count);
        if (node->GetType() == eInt) return Create<int>(static_cast<const int*>(data), count);
        return Create<unsigned int>(static_cast<const unsigned int*>(data), count);
    }
    case eDict: {
        EditResRef dict = Create<Dict>(Dict());
        noteContainer(dict);
        if (!dict.mBase) return dict;
        for (std::uint32_t i = 0; i < count; ++i) {
            EditResRef key = _Create(child(2 * i), srcRoot, copyRoot);
            EditResRef value = _Create(child(2 * i + 1), srcRoot, copyRoot);
            // AddPair accepts a repeated key only when its value equals the stored one, and then
            // adds nothing; a repeat with another value fails the whole copy.
            if (!dict.AddPair(key, value)) return EditResRef();
        }
        return dict;
    }
    case eArray: {
        if (node->GetSize() != 0) {
            const void* data = res->GetArrayData(node->GetValue(), std::uint64_t(count) * node->GetSize());
            return Create<BinArray>(BinArray{data, node->GetSize(), count});
        }
        EditResRef array = Create<Array>(Array());
        noteContainer(array);
        if (!array.mBase) return array;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!array.Add(_Create(child(i), srcRoot, copyRoot))) return EditResRef();
        return array;
    }
    case eString: return Create<StrData>(StrData(res->GetString(node->GetValue(), count), count));
    case eId: {
        const HStrNS* id = res->GetID(node->GetValue());
        // An id that can't be resolved becomes a default one instead of failing the copy; files
        // and functions below do likewise.
        return Create<HStrNS>(id ? *id : HStrNS());
    }
    case eFileId: {
        const resFileId* file = res->GetFile(node->GetValue());
        return Create<resFileId>(file ? *file : resFileId());
    }
    case eFunction: {
        const FnHnd* fn = res->GetFn(node->GetSize());
        EditResRef call = Create<FnHnd>(fn ? *fn : FnHnd());
        noteContainer(call);
        if (!call.mBase) return call;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!call.Add(_Create(child(i), srcRoot, copyRoot))) return EditResRef();
        return call;
    }
    case eRef: {
        const CResLock target(res, node->GetTarget());
        EditResRef path = GetPath(target, srcRoot, *this);
        if (path.mBase) {
            EditResRef ref = Create<Ref>(Ref());
            if (!ref.mBase || !ref.Add(path)) return EditResRef();
            // mValue gets the copy's top cell, the counterpart of srcRoot from which the path was
            // counted: if an array is copied to cell 40 and its third element is referenced,
            // mValue is 40 and the path is 2.
            ref.GetCell()->mValue = copyRoot.mBase ? copyRoot.mOffset : 0;
            return ref;
        }
        // Outside the copied subtree: the target by value, as its own top.
        EditResRef fresh;
        // References inside the target are now judged against the target, so they need a root of
        // their own; passing copyRoot on would tie their paths to the wrong cell. Two references
        // to one outside target get two separate copies.
        return _Create(target, target, fresh);
    }
    case eNull: return Create(eNull);
    default: return EditResRef();
    }
}

template <> EditResRef EditRes::Create<CResLock>(const CResLock& node)
{
    EditResRef copyRoot;
    return _Create(node, node, copyRoot);
}

template <> bool EditRes::SetVal<CResLock>(unsigned index, const CResLock& node)
{
    std::uint32_t x = 0;
    if (!_PrepareSet(index, x)) return false;
    // An empty or null node copies nothing and succeeds, with the cell as _PrepareSet left it.
    if (node.IsEmpty() || node.GetType() == eNull) return true;
    // Taken before the copy, so that _MoveCopyInto can tell the cells made by the copy from older
    // ones.
    const std::uint32_t firstNew = GetCellCount();
    EditResRef copyRoot;
    EditResRef top = _Create(node, node, copyRoot);
    if (!top.mBase) return false;
    return _MoveCopyInto(x, top, firstNew);
}

// ---- Comparison with a loaded node ------------------------------------------------------

namespace {

// Cell pairs met through followed references; meeting one again means both
// sides loop the same way.
struct TComparingNode {
    std::uint32_t mCell;
    const CResData* mNode;
    const TComparingNode* mUp;
};

bool EqualToNode(const EditRes& res, std::uint32_t index, const CRes& loaded, const CResData* node,
                 const TComparingNode* chain);

bool EqualTarget(const EditRes& res, const TEditCell& c, const CRes& loaded, const CResData* node,
                 const TComparingNode* chain)
{
    if (c.GetEType() != node->GetType()) return false;
    const std::uint32_t count = node->GetCount();
    switch (c.mType) {
    case TEditCell::kTypeUnsigned:
    case TEditCell::kTypeInt:
    case TEditCell::kTypeFloat: {
        if (c.mCount != count) return false;
        if (count == 0) {
            if (c.mType == TEditCell::kTypeFloat)
                return detail::WordAsFloat(c.mValue) == detail::WordAsFloat(node->GetValue());
            return c.mValue == node->GetValue();
        }
        const void* data = loaded.GetArrayData(node->GetValue(), 4ull * count);
        if (!data || std::uint64_t(c.mValue) + count > res.mTypedArrayData.size()) return false;
        return std::memcmp(res.mTypedArrayData.data() + c.mValue, data, 4ull * count) == 0;
    }
    case TEditCell::kTypeString: {
        // As in TextOf, >= demands one more byte in the pool after the text.
        if (c.mCount != count || std::uint64_t(c.mValue) + count >= res.mStrData.size()) return false;
        const char* text = loaded.GetString(node->GetValue(), count);
        return text && std::memcmp(res.mStrData.data() + c.mValue, text, count) == 0;
    }
    case TEditCell::kTypeId: {
        const auto* a = res.mContext.GetID(c.mValue);
        const auto* b = loaded.GetID(node->GetValue());
        return a && b && *a == *b;
    }
    case TEditCell::kTypeFileId: {
        const auto* a = res.mContext.GetFile(c.mValue);
        const auto* b = loaded.GetFile(node->GetValue());
        return a && b && *a == *b;
    }
    case TEditCell::kTypeDict: {
        if ((c.mParam == 0) != (node->GetSize() == 0) || c.mCount != count || c.WordCount() < 2ull * count)
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!EqualToNode(res, c.Key(i), loaded, node->GetChild(2 * i), chain)) return false;
            // A loaded reference counts as the node it names, so a copy that took an outside
            // target by value can still equal its source. Keys are compared as they stand, and
            // pairs by position.
            if (!EqualToNode(res, c.Value(i), loaded, node->GetChild(2 * i + 1)->Follow(), chain)) return false;
        }
        return true;
    }
    case TEditCell::kTypeArray: {
        if (c.IsBinArray() != (node->GetSize() != 0) || c.mCount != count) return false;
        if (c.IsBinArray()) {
            if (c.mParam != node->GetSize() || c.mValue >= res.mRawData.size()) return false;
            const auto& block = res.mRawData[c.mValue];
            const std::uint64_t bytes = std::uint64_t(count) * c.mParam;
            const void* data = loaded.GetArrayData(node->GetValue(), bytes);
            if (!data || block.size() < bytes) return false;
            return data == block.data() || bytes == 0 || std::memcmp(block.data(), data, bytes) == 0;
        }
        if (c.WordCount() < count) return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!EqualToNode(res, c.Value(i), loaded, node->GetChild(i)->Follow(), chain)) return false;
        return true;
    }
    case TEditCell::kTypeFunction: {
        const FnHnd* a = res.mContext.GetFn(c.mParam);
        const FnHnd* b = loaded.GetFn(node->GetSize());
        // The handles are compared as a whole, and a function unknown on either side makes the
        // cells unequal.
        if (!a || !b || *a != *b || c.mCount != count || c.WordCount() < count) return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!EqualToNode(res, c.Value(i), loaded, node->GetChild(i)->Follow(), chain)) return false;
        return true;
    }
    case TEditCell::kTypeRef: return true; // a reference without a path equals any reference node
    default: return false;
    }
}

bool EqualToNode(const EditRes& res, std::uint32_t index, const CRes& loaded, const CResData* node,
                 const TComparingNode* chain)
{
    const TEditCell* cell = res.GetCell(index);
    if (!cell) return false;
    TComparingNode link{index, node, chain};
    if (cell->IsRefWithPath()) {
        // Editable cells may loop through references even though loaded nodes don't. A pair met
        // again counts as equal, which ends the walk and leaves the result to the comparison
        // further up.
        for (const TComparingNode* c = chain; c; c = c->mUp)
            if (c->mCell == index && c->mNode == node) return true;
        std::uint32_t target = 0;
        if (!res._Target(index, target)) return false;
        cell = res.GetCell(target);
        chain = &link;
    }
    return EqualTarget(res, *cell, loaded, node, chain);
}

} // namespace

bool EditResRef::operator==(const CResLock& node) const
{
    const bool lockValid = node.GetRes() && node.GetNode();
    // A lock counts as filled only with both a resource and a node. One empty side makes the two
    // unequal and two empty sides are equal, so past these tests mBase and the lock can be
    // dereferenced.
    if (lockValid != (mBase != nullptr)) return false;
    if (!lockValid) return true;
    return EqualToNode(*mBase, mOffset, *node.GetRes(), node.GetNode(), nullptr);
}

} // namespace qor::res
