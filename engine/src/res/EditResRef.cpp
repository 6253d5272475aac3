// Cell handles: attaching and detaching cells, dictionary lookup and the
// typed shortcuts that need more than the templates in the header.
#include "res/EditResRef.h"

#include "EditIndex.h"
#include "EditResolve.h"

namespace qor::res {

namespace {

bool IsKeyType(std::uint32_t type)
{
    switch (type) {
    case TEditCell::kTypeUnsigned:
    case TEditCell::kTypeInt:
    case TEditCell::kTypeFloat:
    case TEditCell::kTypeString:
    case TEditCell::kTypeId:
    case TEditCell::kTypeFileId: return true;
    default: return false;
    }
}

// A cell of this handle's resource that may be attached under `container`:
// it exists, hangs nowhere, and is neither the container nor one of its
// ancestors (which would make the tree a loop).
bool Attachable(const EditRes& res, std::uint32_t cell, std::uint32_t container)
{
    const TEditCell* c = res.GetCell(cell);
    return c && c->mParent == TEditCell::kDetached && !res._IsAncestorOrSelf(cell, container);
}

bool Owned(const EditResRef& self, const EditResRef& other)
{
    return other.mBase && other.mBase == self.mBase && other.mBase->GetCell(other.mOffset);
}

} // namespace

bool EditResRef::TargetIndex(std::uint32_t& out) const { return mBase && mBase->_Target(mOffset, out); }

const TEditCell* EditResRef::GetTargetCell() const
{
    std::uint32_t t = 0;
    return TargetIndex(t) ? mBase->GetCell(t) : nullptr;
}

// ---- Attaching ---------------------------------------------------------------------------

bool EditResRef::Insert(unsigned pos, const EditResRef& elem)
{
    std::uint32_t t = 0;
    if (!Owned(*this, elem) || !TargetIndex(t)) return false;
    EditRes& res = *mBase;
    TEditCell* container = res.GetCell(t);
    if (container->IsRef()) {
        // A reference without a path takes an array as its path.
        std::uint32_t path = 0;
        if (pos != 0 || !res._Target(elem.mOffset, path) || !res.GetCell(path)->IsPlainArray()) return false;
    } else if (!container->IsPlainArray() && !container->IsFunction()) {
        return false;
    }
    if (pos > container->WordCount() || !Attachable(res, elem.mOffset, t)) return false;
    if (!container->InsertCell(&res, pos, elem.mOffset)) return false;
    res.GetCell(elem.mOffset)->mParent = t;
    return true;
}

bool EditResRef::Add(const EditResRef& elem)
{
    std::uint32_t t = 0;
    if (!Owned(*this, elem) || !TargetIndex(t)) return false;
    return Insert(mBase->GetCell(t)->WordCount(), elem);
}

namespace {

// Steps shared by AddPair and InsertPair once the key is known to be new.
bool PairCellsFit(const EditRes& res, std::uint32_t container, const EditResRef& key, const EditResRef& value)
{
    const TEditCell* c = res.GetCell(container);
    return IsKeyType(res.GetCell(key.mOffset)->mType) && c->IsPlainDict() && key.mOffset != value.mOffset &&
           Attachable(res, key.mOffset, container) && Attachable(res, value.mOffset, container);
}

} // namespace

bool EditResRef::AddPair(const EditResRef& key, const EditResRef& value)
{
    std::uint32_t t = 0;
    if (!Owned(*this, key) || !Owned(*this, value) || !TargetIndex(t)) return false;
    EditRes& res = *mBase;
    const std::uint32_t stored = res._Find(t, res, key.mOffset);
    if (stored != EditRes::kNoCell) return value == EditResRef(mBase, stored);
    return AppendPairAt(t, key, value);
}

bool EditResRef::AppendNewPair(const EditResRef& key, const EditResRef& value)
{
    std::uint32_t t = 0;
    if (!Owned(*this, key) || !Owned(*this, value) || !TargetIndex(t)) return false;
    return AppendPairAt(t, key, value);
}

bool EditResRef::AppendPairAt(std::uint32_t t, const EditResRef& key, const EditResRef& value)
{
    EditRes& res = *mBase;
    if (!PairCellsFit(res, t, key, value)) return false;
    TEditCell* dict = res.GetCell(t);
    const std::uint32_t revision = dict->mRevision;
    // The key cell is detached, so it is not listed: append without a search.
    if (!dict->AppendPair(&res, key.mOffset, value.mOffset)) return false;
    res.GetCell(key.mOffset)->mParent = t;
    res.GetCell(value.mOffset)->mParent = t;
    DictIndexAppended(res, *dict, revision, dict->mCount - 1);
    return true;
}

bool EditResRef::InsertPair(unsigned pos, const EditResRef& key, const EditResRef& value)
{
    std::uint32_t t = 0;
    if (!Owned(*this, key) || !Owned(*this, value) || !TargetIndex(t)) return false;
    EditRes& res = *mBase;
    TEditCell* dict = res.GetCell(t);
    const std::uint32_t stored = res._Find(t, res, key.mOffset);
    if (stored != EditRes::kNoCell) {
        // Only the pair's own cells move it; an equal key of another cell fails.
        if (value.mOffset != stored) return false;
        for (std::uint32_t i = 0; i < dict->mCount; ++i)
            if (dict->Key(i) == key.mOffset && dict->Value(i) == stored)
                return dict->InsertPair(&res, pos, key.mOffset, stored);
        return false;
    }
    if (pos > dict->mCount || !PairCellsFit(res, t, key, value)) return false;
    if (!dict->InsertPair(&res, pos, key.mOffset, value.mOffset)) return false;
    res.GetCell(key.mOffset)->mParent = t;
    res.GetCell(value.mOffset)->mParent = t;
    return true;
}

// ---- Detaching ---------------------------------------------------------------------------

bool EditResRef::Erase(const EditResRef& elem)
{
    std::uint32_t t = 0;
    if (!Owned(*this, elem) || !TargetIndex(t)) return false;
    EditRes& res = *mBase;
    TEditCell* container = res.GetCell(t);
    if (!container->IsPlainArray() && !container->IsFunction()) return false;
    bool listed = false;
    for (std::uint32_t i = 0; i < container->WordCount() && !listed; ++i)
        listed = container->Words()[i] == elem.mOffset;
    if (!listed || !container->RemoveCell(elem.mOffset)) return false;
    res.GetCell(elem.mOffset)->mParent = TEditCell::kDetached;
    return true;
}

bool EditResRef::ErasePair(const EditResRef& key)
{
    std::uint32_t t = 0;
    if (!Owned(*this, key) || !TargetIndex(t)) return false;
    EditRes& res = *mBase;
    TEditCell* dict = res.GetCell(t);
    if (!dict->IsPlainDict()) return false;
    std::uint32_t pair = EditRes::kNoCell;
    for (std::uint32_t i = 0; i < dict->mCount && pair == EditRes::kNoCell; ++i)
        if (dict->Key(i) == key.mOffset) pair = i;
    if (pair == EditRes::kNoCell || res._Find(t, res, key.mOffset) == EditRes::kNoCell) return false;
    // The value detached is the one paired with this key cell, which is what
    // the lookup finds whenever keys are not repeated.
    const std::uint32_t value = dict->Value(pair);
    if (!dict->RemovePair(key.mOffset)) return false;
    res.GetCell(key.mOffset)->mParent = TEditCell::kDetached;
    if (TEditCell* v = res.GetCell(value)) v->mParent = TEditCell::kDetached;
    return true;
}

bool EditResRef::Clear()
{
    std::uint32_t t = 0;
    return TargetIndex(t) && mBase->_DetachAll(t);
}

// ---- Lookup ------------------------------------------------------------------------------------

EditResRef EditResRef::Find(const EditResRef& key) const
{
    std::uint32_t t = 0;
    if (!key.mBase || !key.mBase->GetCell(key.mOffset) || !TargetIndex(t)) return EditResRef();
    const std::uint32_t value = mBase->_Find(t, *key.mBase, key.mOffset);
    return value == EditRes::kNoCell ? EditResRef() : EditResRef(mBase, value);
}

// ---- Shortcuts that read more than they make -----------------------------------------------------

template <> bool EditResRef::ErasePair<EditResRef::HStrNS>(const HStrNS& key)
{
    std::uint32_t t = 0;
    if (!TargetIndex(t)) return false;
    const EditRes& res = *mBase;
    const TEditCell* dict = res.GetCell(t);
    if (!dict->IsPlainDict() || dict->mCount == 0) return false;
    for (std::uint32_t i = 0; i < dict->mCount; ++i) {
        const std::uint32_t k = dict->Key(i);
        // An id key (through a reference, its target) reads as its id; every
        // other key as the empty name.
        HStrNS name;
        std::uint32_t target = 0;
        if (res._Target(k, target) && res.GetCell(target)->mType == TEditCell::kTypeId)
            if (const HStrNS* id = res.mContext.GetID(res.GetCell(target)->mValue)) name = *id;
        if (name == key) return ErasePair(EditResRef(mBase, k));
    }
    return false;
}

template <> bool EditResRef::SetVal<Array>(const Array&) { return mBase && mBase->SetType(mOffset, eArray) && Clear(); }

template <> bool EditResRef::SetVal<Dict>(const Dict&) { return mBase && mBase->SetType(mOffset, eDict) && Clear(); }

template <> bool EditResRef::SetVal<FnHnd>(const FnHnd& fn)
{
    if (!mBase || !mBase->SetType(mOffset, eFunction)) return false;
    std::uint32_t t = 0;
    if (!TargetIndex(t)) return false;
    const std::uint32_t index = mBase->mContext.AddFn(fn);
    if (index == CResContext::kNoIndex) return false;
    mBase->GetCell(t)->mParam = index;
    return Clear();
}

} // namespace qor::res
