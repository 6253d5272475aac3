// Paths between cells, references made from them, and deep copies of
// subtrees of editable cells.
#include "res/EditRes.h"

#include "EditIndex.h"
#include "EditResolve.h"

namespace qor::res {

namespace {

// The reference cells whose targets a copy is copying by value right now.
struct TExpanding {
    std::uint32_t mRef;
    const TExpanding* mUp;
};

// A by-value copy of a reference can hold further references copied by value;
// nested that way, a small tree can stand for an exponentially large one.
// Past this many cells made under such copies, references stay references
// without a path instead of growing the copy further.
constexpr std::uint32_t kMaxExpandedCells = 1u << 20;

class CCellCopy {
public:
    CCellCopy(EditRes& dst, const EditRes& src, const EditResRef& srcRoot, EditResRef& copyRoot)
        : mDst(dst), mSrc(src), mSrcRoot(srcRoot), mCopyRoot(copyRoot), mStart(dst.GetCellCount())
    {}

    EditResRef Copy(std::uint32_t index, const TExpanding* expanding);

private:
    void NoteContainer(const EditResRef& cell)
    {
        if (!mCopyRoot.mBase && cell.mBase) mCopyRoot = cell;
    }
    EditResRef CopyRef(std::uint32_t index, const TEditCell& cell, const TExpanding* expanding);
    EditResRef Unresolved() { return mDst.Create<Ref>(Ref()); }

    EditRes& mDst;
    const EditRes& mSrc;
    const EditResRef& mSrcRoot;
    EditResRef& mCopyRoot;
    std::uint32_t mStart;
};

EditResRef CCellCopy::Copy(std::uint32_t index, const TExpanding* expanding)
{
    const TEditCell* cell = mSrc.GetCell(index);
    if (!cell) return mDst.Create(eNull);
    switch (cell->mType) {
    case TEditCell::kTypeUnsigned:
    case TEditCell::kTypeInt:
    case TEditCell::kTypeFloat: {
        if (cell->mCount == 0) {
            const std::uint32_t made = mDst._NewCell(cell->GetEType(), 0, 0, cell->mValue);
            return made == EditRes::kNoCell ? EditResRef() : EditResRef(&mDst, made);
        }
        const bool inPool = std::uint64_t(cell->mValue) + cell->mCount <= mSrc.mTypedArrayData.size();
        const std::uint32_t* words = inPool ? mSrc.mTypedArrayData.data() + cell->mValue : nullptr;
        if (cell->mType == TEditCell::kTypeFloat)
            return mDst.Create<float>(reinterpret_cast<const float*>(words), cell->mCount);
        if (cell->mType == TEditCell::kTypeInt)
            return mDst.Create<int>(reinterpret_cast<const int*>(words), cell->mCount);
        return mDst.Create<unsigned int>(words, cell->mCount);
    }
    case TEditCell::kTypeDict: {
        EditResRef dict = mDst.Create<Dict>(Dict());
        NoteContainer(dict);
        if (!dict.mBase) return dict;
        for (std::uint32_t i = 0; i < cell->mCount && 2 * i + 1 < cell->WordCount(); ++i) {
            EditResRef key = Copy(cell->Key(i), expanding);
            EditResRef value = Copy(cell->Value(i), expanding);
            if (!dict.AddPair(key, value)) break;
        }
        return dict;
    }
    case TEditCell::kTypeArray: {
        if (cell->IsBinArray()) {
            const bool inPool = cell->mValue < mSrc.mRawData.size() &&
                                std::uint64_t(cell->mCount) * cell->mParam <= mSrc.mRawData[cell->mValue].size();
            const void* data = inPool ? mSrc.mRawData[cell->mValue].data() : nullptr;
            return mDst.Create<BinArray>(BinArray{data, cell->mParam, cell->mCount});
        }
        EditResRef array = mDst.Create<Array>(Array());
        NoteContainer(array);
        if (!array.mBase) return array;
        // An element that cannot be copied or added fails the copy: leaving
        // it out would move every element after it.
        for (std::uint32_t i = 0; i < cell->mCount && i < cell->WordCount(); ++i)
            if (!array.Add(Copy(cell->Value(i), expanding))) return EditResRef();
        return array;
    }
    case TEditCell::kTypeString: {
        const bool inPool = std::uint64_t(cell->mValue) + cell->mCount < mSrc.mStrData.size();
        return mDst.Create<StrData>(StrData(inPool ? mSrc.mStrData.data() + cell->mValue : nullptr, cell->mCount));
    }
    case TEditCell::kTypeId: {
        const EditRes::HStrNS* id = mSrc.mContext.GetID(cell->mValue);
        const EditRes::HStrNS name = id ? *id : EditRes::HStrNS();
        return mDst.Create<EditRes::HStrNS>(name);
    }
    case TEditCell::kTypeFileId: {
        const resFileId* file = mSrc.mContext.GetFile(cell->mValue);
        const resFileId copy = file ? *file : resFileId();
        return mDst.Create<resFileId>(copy);
    }
    case TEditCell::kTypeFunction: {
        const FnHnd* fn = mSrc.mContext.GetFn(cell->mParam);
        const FnHnd copy = fn ? *fn : FnHnd();
        EditResRef call = mDst.Create<FnHnd>(copy);
        NoteContainer(call);
        if (!call.mBase) return call;
        for (std::uint32_t i = 0; i < cell->mCount && i < cell->WordCount(); ++i)
            if (!call.Add(Copy(cell->Value(i), expanding))) return EditResRef();
        return call;
    }
    case TEditCell::kTypeRef: return CopyRef(index, *cell, expanding);
    case TEditCell::kTypeNull: return mDst.Create(eNull);
    default: return EditResRef();
    }
}

EditResRef CCellCopy::CopyRef(std::uint32_t index, const TEditCell& cell, const TExpanding* expanding)
{
    std::uint32_t target = index;
    if (cell.IsRefWithPath() && !mSrc.ResolveRef(&cell, false, target)) return Unresolved();
    // A target inside the copied subtree: the copy refers into the copy.
    EditResRef path = EditRes::GetPath(EditResRef(const_cast<EditRes*>(&mSrc), target), mSrcRoot, mDst);
    if (path.mBase) {
        EditResRef ref = mDst.Create<Ref>(Ref());
        if (!ref.mBase || !ref.Add(path)) return EditResRef();
        ref.GetCell()->mValue = mCopyRoot.mBase ? mCopyRoot.mOffset : 0;
        return ref;
    }
    // A target outside it: copy what it names by value.
    std::uint32_t resolved = index;
    if (cell.IsRefWithPath() && !mSrc.ResolveRef(&cell, true, resolved)) return Unresolved();
    if (resolved == index || mDst.GetCellCount() - mStart > kMaxExpandedCells) return Unresolved();
    for (const TExpanding* e = expanding; e; e = e->mUp)
        if (e->mRef == index) return Unresolved(); // the value holds this very reference
    const TExpanding self{index, expanding};
    return Copy(resolved, &self);
}

} // namespace

EditResRef EditRes::_Create(const EditResRef& src, const EditResRef& srcRoot, EditResRef& copyRoot)
{
    if (!src.mBase) return Create(eNull);
    CCellCopy copy(*this, *src.mBase, srcRoot, copyRoot);
    return copy.Copy(src.mOffset, nullptr);
}

template <> EditResRef EditRes::Create<EditResRef>(const EditResRef& cell)
{
    EditResRef copyRoot;
    return _Create(cell, cell, copyRoot);
}

EditRes::EditRes(const EditResRef& cell)
{
    SetUp();
    const TEditCell* top = cell.GetCell();
    if (top && !top->IsRef()) {
        // Every copy makes its top cell first, so the copy is cell 0.
        EditResRef copyRoot;
        _Create(cell, cell, copyRoot);
        return;
    }
    // A reference's copy may make path cells before its own cell: make the
    // root first and set it to the copy.
    // A constructor cannot report: a copy that fails leaves a null root, or
    // no root when even that could not be made.
    (void)_NewCell(eNull, 0, 0, 0);
    if (top) (void)SetVal<EditResRef>(0, cell);
}

bool EditRes::_PrepareSet(unsigned index, std::uint32_t& x)
{
    if (!_Target(index, x)) return false;
    TEditCell* cell = GetCell(x);
    if (cell->mType == TEditCell::kTypeNull) return true;
    if (cell->WordCount() != 0 && !_DetachAll(x)) return false;
    return cell->Init(eNull, 0, 0, 0);
}

bool EditRes::_MoveCopyInto(std::uint32_t x, const EditResRef& top, std::uint32_t firstNew)
{
    TEditCell* cell = GetCell(x);
    TEditCell* made = top.mBase == this ? top.GetCell() : nullptr;
    if (!cell || !made || !cell->Init(this, *made)) return false;
    // The detached top keeps listing the children (it cannot be emptied while
    // it holds them); they hang under the cell now, and so do the references
    // that the copy based on the top.
    // A top without children becomes null; one with children refuses and
    // stays as it is, detached either way.
    (void)made->Init(eNull, 0, 0, 0);
    for (std::uint32_t i = 0; i < cell->WordCount(); ++i)
        if (TEditCell* child = GetCell(cell->Words()[i])) child->mParent = x;
    for (std::uint32_t i = firstNew; i < GetCellCount(); ++i)
        if (mCells[i]->IsRef() && mCells[i]->mValue == top.mOffset) mCells[i]->mValue = x;
    if (const TEditCell* parent = GetCell(cell->mParent); parent && parent->mType == TEditCell::kTypeDict) ++mKeyEpoch;
    return cell->mType != TEditCell::kTypeNull;
}

template <> bool EditRes::SetVal<EditResRef>(unsigned index, const EditResRef& src)
{
    std::uint32_t x = 0;
    if (!_PrepareSet(index, x)) return false;
    if (!src.mBase) return true;
    std::uint32_t srcTarget = 0;
    if (!src.mBase->_Target(src.mOffset, srcTarget)) return false;
    if (src.mBase->GetCell(srcTarget)->mType == TEditCell::kTypeNull) return true;
    const std::uint32_t firstNew = GetCellCount();
    EditResRef copyRoot;
    return _MoveCopyInto(x, _Create(src, src, copyRoot), firstNew);
}

// ---- Paths ---------------------------------------------------------------------------------

namespace {

// Whether a copy of the key of pair `pair` of dictionary `dict` leads back to
// that pair's value as a path step. An unsigned key does not: resolution reads
// an unsigned step as a position. Nor does a key that an earlier pair repeats,
// since the lookup stops at the first equal key. Such pairs are named by their
// position instead, which resolution follows to the same value.
bool KeyStepNames(const EditRes& res, std::uint32_t dict, std::uint32_t pair)
{
    const TEditCell* d = res.GetCell(dict);
    TResolveBudget budget;
    std::uint32_t key = 0;
    if (!TargetOf(res, d->Key(pair), key, budget)) return false;
    const TEditCell* k = res.GetCell(key);
    if (k->mType == TEditCell::kTypeUnsigned && k->mCount == 0) return false;
    return FindValue(res, dict, res, d->Key(pair), budget) == d->Value(pair);
}

// The first container in table order that lists `cell` as a dictionary value
// or an array element; its index, and the step that leads from it to `cell`
// made in `out`. False when no container lists it.
bool StepUp(const EditRes& res, std::uint32_t cell, std::uint32_t scanned, EditRes& out, std::uint32_t& container,
            EditResRef& step)
{
    for (std::uint32_t i = 0; i < scanned; ++i) {
        const TEditCell* c = res.GetCell(i);
        if (c->IsPlainDict()) {
            for (std::uint32_t p = 0; p < c->mCount && 2 * p + 1 < c->WordCount(); ++p) {
                if (c->Value(p) != cell) continue;
                container = i;
                if (KeyStepNames(res, i, p)) {
                    EditResRef key(const_cast<EditRes*>(&res), c->Key(p));
                    EditResRef copyRoot;
                    step = out._Create(key, key, copyRoot);
                } else {
                    step = out.Create<unsigned int>(p);
                }
                return true;
            }
        } else if (c->IsPlainArray()) {
            for (std::uint32_t n = 0; n < c->WordCount(); ++n) {
                if (c->Words()[n] != cell) continue;
                step = out.Create<unsigned int>(n);
                container = i;
                return true;
            }
        }
    }
    return false;
}

} // namespace

EditResRef EditRes::GetPath(const EditResRef& from, const EditResRef& to, EditRes& out)
{
    if (!from.mBase || from.mBase != to.mBase) return EditResRef();
    const EditRes& res = *from.mBase;
    std::uint32_t u = from.mOffset;
    const std::uint32_t v = to.mOffset;
    if (!res.GetCell(u) || !res.GetCell(v)) return EditResRef();
    // When `out` is this resource the steps are appended to the table being
    // scanned; they are leaves, so only the cells there before are scanned.
    const std::uint32_t scanned = res.GetCellCount();
    dtl::vector<EditResRef> steps;
    if (u != v) {
        if (u == 0) return EditResRef();
        // Each step climbs one level; more steps than cells means a loop.
        for (std::uint32_t guard = 0;; ++guard) {
            std::uint32_t container = 0;
            EditResRef step;
            if (guard > scanned || !StepUp(res, u, scanned, out, container, step) || !step.mBase) return EditResRef();
            if (!steps.push_back(step)) return EditResRef();
            u = container;
            if (u == v) break;
            if (u == 0) return EditResRef();
        }
    }
    EditResRef path = out.Create<Array>(Array());
    if (!path.mBase) return path;
    for (std::uint32_t i = steps.size(); i-- > 0;)
        if (!path.Add(steps[i])) return EditResRef();
    return path;
}

EditResRef EditRes::CreateRef(const EditResRef& target)
{
    EditResRef ref = Create<Ref>(Ref());
    if (!ref.mBase) return ref;
    EditResRef path = GetPath(target, GetRoot(), *this);
    if (!path.mBase || !ref.Add(path)) return EditResRef();
    return ref;
}

} // namespace qor::res
