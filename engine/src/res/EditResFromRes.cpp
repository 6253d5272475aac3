// Editable trees from loaded resources: the inverse of the binarizer. The
// loaded nodes below a lock are walked depth-first and each becomes one cell,
// attached to the cell of the container it belongs to; references are
// recorded on the way and turned into reference cells (or copies) once every
// node has its cell.
#include <cstring>

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "res/EditRes.h"

namespace qor::res {

// Lives on the stack of one conversion.
class MyConvertEnumerate : public CRes::IEnumerate {
public:
    MyConvertEnumerate(EditRes& editRes, const CRes& res, const EditResRef& root);

    int OnOpen(const CResData& node) override;
    int OnDictOpen(const CResData& node) override;
    int OnDictClose(const CResData& node) override;
    int OnArrayOpen(const CResData& node) override;
    int OnArrayClose(const CResData& node) override;
    int OnRefOpen(const CResData& node) override;
    int OnRefClose(const CResData& node) override;
    int OnFnOpen(const CResData& node) override;
    int OnFnClose(const CResData& node) override;
    int OnKey(const CResData& node) override;
    int OnVal(const CResData& node) override;

    // The cell made from a value or key node: an empty handle for containers
    // and for nodes whose contents cannot be read (mFailed is then set).
    EditResRef ConvertVal(const CResData& node);
    // Turns the recorded reference placeholders into references or copies;
    // false when a copy could not be made.
    [[nodiscard]] bool FixReferences();

    bool mFailed = false;

private:
    bool Record(const CResData& node, const EditResRef& cell);
    void Attach(const EditResRef& cell);
    EditResRef MakeBinArray(const CResData& node);

    EditRes& mEditRes;
    const CRes& mRes;
    EditResRef mRoot;
    dtl::vector<EditResRef> mNodeCells; // by node index: the cell made for it
    dtl::vector<EditResRef> mRefCells;  // the placeholder of each reference met
    dtl::vector<const CResData*> mRefNodes;
    dtl::vector<EditResRef> mParents; // open containers; the top takes new cells
    dtl::vector<EditResRef> mKeys;    // converted keys waiting for their value
};

namespace {

// The root cell for the locked node; the empty handle for a node that cannot
// be a root (only dictionaries and arrays can).
EditResRef MakeRoot(EditRes& editRes, const CRes& res, const CResData& node)
{
    switch (node.GetType()) {
    case eDict: return editRes.Create(Dict());
    case eArray: {
        if (node.GetSize() == 0) return editRes.Create(Array());
        const std::uint64_t bytes = std::uint64_t(node.GetSize()) * node.GetCount();
        const void* data = bytes ? res.GetArrayData(node.GetValue(), bytes) : nullptr;
        if (bytes && !data) return EditResRef();
        return editRes.Create(BinArray(data, node.GetSize(), node.GetCount()));
    }
    default: return EditResRef();
    }
}

// Fills an editable resource that has no cells from the locked node and
// everything below it. A failed conversion leaves it without cells, data or
// context entries.
void InitFromRes(EditRes& editRes, const CResLock& lock)
{
    const CRes* res = lock.GetRes();
    if (!res || lock.IsEmpty()) {
        editRes.Clear(true);
        return;
    }
    // Room from the resource's own sizes: cells for its nodes, the pools for
    // its areas, the context for its tables.
    // Hints only: the tables grow on demand, and a growth that then fails
    // fails the conversion.
    const TResCounts counts = res->GetCounts();
    (void)editRes.mCells.reserve(counts.mNodeCount);
    (void)editRes.mRawData.reserve(counts.mDataPtrCount);
    (void)editRes.mTypedArrayData.reserve(counts.mDataSize / 4);
    (void)editRes.mStrData.reserve(counts.mStrSize);
    if (const CResContext* context = res->GetContext()) {
        (void)editRes.mContext.mIDHnd.reserve(context->mIDHnd.size());
        (void)editRes.mContext.mFileHnd.reserve(context->mFileHnd.size());
        (void)editRes.mContext.mFnHnd.reserve(context->mFnHnd.size());
    }

    bool ok = false;
    {
        const EditResRef root = MakeRoot(editRes, *res, *lock.GetNode());
        if (root) {
            MyConvertEnumerate converter(editRes, *res, root);
            ok = lock.Enumerate(&converter) && !converter.mFailed;
            if (ok) ok = converter.FixReferences();
        }
    }
    if (!ok) editRes.Clear(true);
}

} // namespace

EditRes::EditRes(const CRes& res)
{
    SetUp();
    const CResLock lock(&res);
    InitFromRes(*this, lock);
}

EditRes::EditRes(const CResLock& lock)
{
    SetUp();
    InitFromRes(*this, lock);
}

MyConvertEnumerate::MyConvertEnumerate(EditRes& editRes, const CRes& res, const EditResRef& root)
    : mEditRes(editRes), mRes(res), mRoot(root)
{
    // Hints only: every table grows on demand and checks that growth.
    (void)mNodeCells.reserve(res.GetNodeCount());
    (void)mRefCells.reserve(256);
    (void)mRefNodes.reserve(256);
    (void)mParents.reserve(256);
    (void)mKeys.reserve(256);
}

bool MyConvertEnumerate::Record(const CResData& node, const EditResRef& cell)
{
    const std::uint32_t index = mRes.GetOffset(&node);
    // Grown past the node with some slack, so the nodes that follow seldom
    // grow it again.
    if (index >= mNodeCells.size() && !mNodeCells.resize(index + 64)) return false;
    mNodeCells[index] = cell;
    return true;
}

void MyConvertEnumerate::Attach(const EditResRef& cell)
{
    if (mParents.empty()) return;
    EditResRef container = mParents.back();
    const TEditCell* c = container.GetCell();
    if (!c) return;
    if (c->IsPlainDict()) {
        // A key or value that cannot be a pair leaves the pair out; the key
        // is used up either way. The refusal cannot tell a key the dictionary
        // does not take (or holds already) from memory running out, so both
        // leave the pair out.
        if (mKeys.empty()) return;
        if (cell) (void)container.AddPair(mKeys.back(), cell);
        mKeys.pop_back();
    } else if (c->IsPlainArray() || c->IsFunction()) {
        // As for pairs: a cell that cannot hang here is left out.
        if (cell) (void)container.Add(cell);
    }
}

EditResRef MyConvertEnumerate::MakeBinArray(const CResData& node)
{
    const EditResRef cell = MakeRoot(mEditRes, mRes, node);
    if (!cell) mFailed = true;
    return cell;
}

int MyConvertEnumerate::OnOpen(const CResData& node)
{
    switch (node.GetType()) {
    case eDict: return Record(node, mRoot) ? 1 : 0;
    case eArray: return node.GetSize() != 0 || Record(node, mRoot) ? 1 : 0;
    default: return 0;
    }
}

int MyConvertEnumerate::OnDictOpen(const CResData& node)
{
    if (node.GetSize() != 0) {
        // Such a dictionary shows no pairs and gets no cell; its own pair is
        // left out.
        Attach(EditResRef());
        return 1;
    }
    if (mParents.empty()) return mParents.push_back(mRoot) ? 1 : 0;
    const EditResRef cell = mEditRes.Create(Dict());
    if (!cell || !Record(node, cell)) return 0;
    Attach(cell);
    return mParents.push_back(cell) ? 1 : 0;
}

int MyConvertEnumerate::OnDictClose(const CResData& node)
{
    if (node.GetSize() == 0 && !mParents.empty()) mParents.pop_back();
    return 1;
}

int MyConvertEnumerate::OnArrayOpen(const CResData& node)
{
    const bool binary = node.GetSize() != 0;
    if (mParents.empty()) return binary || mParents.push_back(mRoot) ? 1 : 0;
    const EditResRef cell = binary ? MakeBinArray(node) : mEditRes.Create(Array());
    if (!cell || !Record(node, cell)) return 0;
    Attach(cell);
    return binary || mParents.push_back(cell) ? 1 : 0;
}

int MyConvertEnumerate::OnArrayClose(const CResData& node)
{
    if (node.GetSize() == 0 && !mParents.empty()) mParents.pop_back();
    return 1;
}

int MyConvertEnumerate::OnFnOpen(const CResData& node)
{
    if (mParents.empty()) return mParents.push_back(mRoot) ? 1 : 0;
    const FnHnd* fn = mRes.GetFn(node.GetSize());
    const EditResRef cell = fn ? mEditRes.Create(*fn) : EditResRef();
    if (!cell || !Record(node, cell)) return 0;
    Attach(cell);
    return mParents.push_back(cell) ? 1 : 0;
}

int MyConvertEnumerate::OnFnClose(const CResData&)
{
    if (!mParents.empty()) mParents.pop_back();
    return 1;
}

int MyConvertEnumerate::OnKey(const CResData& node)
{
    const EditResRef key = ConvertVal(node);
    return !mFailed && mKeys.push_back(key) ? 1 : 0;
}

int MyConvertEnumerate::OnVal(const CResData& node)
{
    const EditResRef cell = ConvertVal(node);
    if (mFailed || !Record(node, cell)) return 0;
    Attach(cell);
    return 1;
}

int MyConvertEnumerate::OnRefOpen(const CResData& node)
{
    // A placeholder takes the reference's place now; what it becomes is
    // decided once every node has its cell. The target is not walked.
    const EditResRef cell = mEditRes.Create(eNull);
    if (!cell || !mRefNodes.push_back(&node) || !mRefCells.push_back(cell)) {
        mFailed = true;
        return 0;
    }
    Attach(cell);
    return 0;
}

int MyConvertEnumerate::OnRefClose(const CResData&) { return mFailed ? 0 : 1; }

EditResRef MyConvertEnumerate::ConvertVal(const CResData& node)
{
    const std::uint32_t count = node.GetCount();
    switch (node.GetType()) {
    case eUnsigned:
    case eInt:
    case eFloat: {
        if (count == 0) {
            const std::uint32_t bits = node.GetValue();
            if (node.GetType() == eUnsigned) return mEditRes.Create(bits);
            if (node.GetType() == eInt) return mEditRes.Create(node.GetInt());
            return mEditRes.Create(node.GetFloat());
        }
        // Values are 4 bytes whatever the size field says.
        const void* data = mRes.GetArrayData(node.GetValue(), 4ull * count);
        if (!data) {
            mFailed = true;
            return EditResRef();
        }
        if (node.GetType() == eUnsigned)
            return mEditRes.Create(TypedArray<unsigned int>(static_cast<const unsigned int*>(data), count));
        if (node.GetType() == eInt) return mEditRes.Create(TypedArray<int>(static_cast<const int*>(data), count));
        return mEditRes.Create(TypedArray<float>(static_cast<const float*>(data), count));
    }
    case eString: {
        const char* text = mRes.GetString(node.GetValue(), count);
        if (!text) {
            mFailed = true;
            return EditResRef();
        }
        const void* zero = std::memchr(text, 0, count);
        const std::uint32_t length = zero ? static_cast<std::uint32_t>(static_cast<const char*>(zero) - text) : count;
        return mEditRes.Create(StrData(text, length));
    }
    case eId:
        if (const auto* id = mRes.GetID(node.GetValue())) return mEditRes.Create(*id);
        return EditResRef();
    case eFileId:
        if (const resFileId* file = mRes.GetFile(node.GetValue())) return mEditRes.Create(*file);
        return EditResRef();
    case eRef: {
        const std::int64_t target = std::int64_t(mRes.GetOffset(&node)) + node.GetLink();
        if (target >= 0 && target < std::int64_t(mNodeCells.size()))
            return mNodeCells[static_cast<std::uint32_t>(target)];
        return EditResRef();
    }
    case eNull: return mEditRes.Create(eNull);
    default: return EditResRef();
    }
}

bool MyConvertEnumerate::FixReferences()
{
    // Every placeholder is recorded first, so that a reference whose target
    // is another reference names that reference's cell whatever their order.
    for (std::uint32_t k = 0; k < mRefNodes.size(); ++k) Record(*mRefNodes[k], mRefCells[k]);
    for (std::uint32_t k = 0; k < mRefNodes.size(); ++k) {
        const CResData& node = *mRefNodes[k];
        EditResRef placeholder = mRefCells[k];
        // One step: a chain of references is not followed here.
        const std::uint32_t target = static_cast<std::uint32_t>(std::int64_t(mRes.GetOffset(&node)) + node.GetLink());
        bool named = false;
        if (target < mNodeCells.size() && mNodeCells[target]) {
            // The target has a cell: the reference names it by its path from
            // the root.
            const EditResRef path = EditRes::GetPath(mNodeCells[target], mRoot, mEditRes);
            named = path && mEditRes.SetType(placeholder.mOffset, eRef) && placeholder.Add(path);
        }
        if (!named) {
            // Outside the converted subtree, or where no path leads (function
            // arguments, keys): a copy of what it names, counted.
            const CResLock lock(&mRes, mRes.GetNode(target));
            if (!mEditRes.SetVal<CResLock>(placeholder.mOffset, lock)) return false;
            ++mEditRes.mCopiedRefs;
        }
    }
    return true;
}

} // namespace qor::res
