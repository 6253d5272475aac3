#include "res/EditWriter.h"

#include "EditIndex.h"
#include "res/EditRes.h"

namespace qor::res {

bool CEditWriter::Reserve(std::uint32_t cells, std::uint32_t ids)
{
    const auto room = [](std::uint32_t size, std::uint32_t more) {
        return size + more < size ? 0xFFFFFFFEu : size + more;
    };
    const bool celled = mRes.mCells.reserve(room(mRes.mCells.size(), cells));
    return mRes.mContext.mIDHnd.reserve(room(mRes.mContext.mIDHnd.size(), ids)) && celled;
}

std::uint32_t CEditWriter::Key(const HStrNS& id)
{
    const std::uint32_t index = mRes._AddID(id);
    return index == CResContext::kNoIndex ? Fail() : index;
}

std::uint32_t CEditWriter::Container(EType type, std::uint32_t words)
{
    const std::uint32_t cell = mRes._NewCell(type, 0, 0, 0);
    if (cell == EditRes::kNoCell) return Fail();
    TEditCell* c = mRes.GetCell(cell);
    // Without room now the container still grows as it is filled.
    if (words > 0 && words <= TEditCell::kSmallSlots)
        (void)c->_ReserveSmall(&mRes);
    else if (words > TEditCell::kSmallSlots)
        (void)c->_ResizeChildsArray(&mRes, words);
    return cell;
}

std::uint32_t CEditWriter::Dict(std::uint32_t size) { return Container(eDict, size > 0x7FFFFFFFu ? 0 : 2 * size); }

std::uint32_t CEditWriter::Array(std::uint32_t size) { return Container(eArray, size); }

std::uint32_t CEditWriter::NewPair(std::uint32_t dict, std::uint32_t key, std::uint32_t& keyCell)
{
    const TEditCell* d = mRes.GetCell(dict);
    if (!d || !d->IsPlainDict() || key >= mRes.mContext.mIDHnd.size()) return Fail();
    std::uint32_t value = kNone;
    if (!mRes._NewCellAndNull(eId, key, keyCell, value)) return Fail();
    return value;
}

void CEditWriter::Attach(std::uint32_t dict, std::uint32_t keyCell, std::uint32_t value)
{
    TEditCell* d = mRes.GetCell(dict);
    const std::uint32_t revision = d->mRevision;
    if (!d->AppendPair(&mRes, keyCell, value)) {
        mOk = false;
        return;
    }
    mRes.GetCell(keyCell)->mParent = dict;
    mRes.GetCell(value)->mParent = dict;
    if (d->mIndex) DictIndexAppended(mRes, *d, revision, d->mCount - 1);
}

void CEditWriter::PutFloat(std::uint32_t dict, std::uint32_t key, float value)
{
    std::uint32_t k = kNone;
    const std::uint32_t v = NewPair(dict, key, k);
    if (v == kNone) return;
    // A fresh null cell holds no children: it always takes the value.
    (void)mRes.GetCell(v)->Init(value);
    Attach(dict, k, v);
}

void CEditWriter::PutFloats(std::uint32_t dict, const std::uint32_t* keys, const float* values, std::uint32_t count)
{
    TEditCell* d = mRes.GetCell(dict);
    const std::uint32_t ids = mRes.mContext.mIDHnd.size();
    bool fits = d && d->IsPlainDict() && count <= 0x3FFFFFFFu && (count == 0 || (keys && values));
    for (std::uint32_t i = 0; fits && i < count; ++i) fits = keys[i] < ids;
    // Room for every pair first: the loop below then only fills it.
    if (!fits || !d->_ResizeChildsArray(&mRes, d->WordCount() + 2 * count) ||
        !mRes.mCells.reserve(mRes.mCells.size() + 2 * count)) {
        mOk = false;
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t k = kNone;
        std::uint32_t v = kNone;
        if (!mRes._NewCellAndNull(eId, keys[i], k, v)) {
            mOk = false;
            return;
        }
        (void)mRes.GetCell(v)->Init(values[i]);
        Attach(dict, k, v);
    }
}

void CEditWriter::PutInt(std::uint32_t dict, std::uint32_t key, int value)
{
    std::uint32_t k = kNone;
    const std::uint32_t v = NewPair(dict, key, k);
    if (v == kNone) return;
    (void)mRes.GetCell(v)->Init(value);
    Attach(dict, k, v);
}

void CEditWriter::PutId(std::uint32_t dict, std::uint32_t key, const HStrNS& value)
{
    std::uint32_t k = kNone;
    const std::uint32_t v = NewPair(dict, key, k);
    if (v == kNone) return;
    const std::uint32_t index = Key(value);
    if (index == kNone) return;
    (void)mRes.GetCell(v)->Init(eId, 0, 0, index);
    Attach(dict, k, v);
}

void CEditWriter::PutCell(std::uint32_t dict, std::uint32_t key, std::uint32_t cell)
{
    const TEditCell* c = mRes.GetCell(cell);
    if (!c || c->mParent != TEditCell::kDetached || mRes._IsAncestorOrSelf(cell, dict)) {
        mOk = false;
        return;
    }
    const TEditCell* d = mRes.GetCell(dict);
    if (!d || !d->IsPlainDict() || key >= mRes.mContext.mIDHnd.size()) {
        mOk = false;
        return;
    }
    const std::uint32_t k = mRes._NewCell(eId, 0, 0, key);
    if (k == EditRes::kNoCell) {
        mOk = false;
        return;
    }
    Attach(dict, k, cell);
}

void CEditWriter::Append(std::uint32_t array, std::uint32_t cell)
{
    TEditCell* a = mRes.GetCell(array);
    TEditCell* c = mRes.GetCell(cell);
    if (!a || !c || !a->IsPlainArray() || c->mParent != TEditCell::kDetached || mRes._IsAncestorOrSelf(cell, array) ||
        !a->AddCell(&mRes, cell)) {
        mOk = false;
        return;
    }
    c->mParent = array;
}

EditResRef CEditWriter::Handle(std::uint32_t cell) const
{
    return cell == kNone || !mRes.GetCell(cell) ? EditResRef() : EditResRef(&mRes, cell);
}

} // namespace qor::res
