/*
 * Fills a resource with new cells: ids, containers, and the pairs and elements inside them. Scalar
 * pairs all pass through PutPairs, which checks a whole batch before creating cells, while
 * existing cells are hung in by PutCell and Append. The filling methods return nothing and clear
 * mOk on refusal, so a caller can make a series of calls and test once. A cell's parent field says
 * whether it is already placed, and it is set only in step with the container's own list.
 */
#include "res/EditWriter.h"

#include <cstring>

#include "EditIndex.h"
#include "res/EditRes.h"

namespace qor::res {

bool CEditWriter::Reserve(std::uint32_t cells, std::uint32_t ids)
{
    // A sum that wraps is capped: 10 plus 0xFFFFFFFF would give 9, so 0xFFFFFFFE is asked for
    // instead.
    const auto room = [](std::uint32_t size, std::uint32_t more) {
        return size + more < size ? 0xFFFFFFFEu : size + more;
    };
    // The results are stored first so that all three reservations are tried even when one fails.
    const bool celled = mRes.mCells.reserve(room(mRes.mCells.size(), cells));
    const std::uint32_t idCount = room(mRes.mContext.mIDHnd.size(), ids);
    const bool indexed = IdIndexReserve(mRes.mIdIndex, idCount);
    return mRes.mContext.mIDHnd.reserve(idCount) && celled && indexed;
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

// A pair takes two words, so 5 pairs reserve 10. Above 0x7FFFFFFF doubling would wrap, and nothing
// is reserved up front.
std::uint32_t CEditWriter::Dict(std::uint32_t size) { return Container(eDict, size > 0x7FFFFFFFu ? 0 : 2 * size); }

std::uint32_t CEditWriter::Array(std::uint32_t size) { return Container(eArray, size); }

// Lists one pair and then claims both cells. The three indices must name existing cells, as they
// are used unchecked.
void CEditWriter::Attach(std::uint32_t dict, std::uint32_t keyCell, std::uint32_t value)
{
    TEditCell* d = mRes.GetCell(dict);
    // Read before the append, because the index update is given the revision the dictionary had
    // without the new pair.
    const std::uint32_t revision = d->mRevision;
    if (!d->AppendPair(&mRes, keyCell, value)) {
        mOk = false;
        return;
    }
    // Parents are set only after the append succeeded, so a refused value cell can still be
    // attached elsewhere.
    mRes.GetCell(keyCell)->mParent = dict;
    mRes.GetCell(value)->mParent = dict;
    if (d->mIndex) DictIndexAppended(mRes, *d, revision, d->mCount - 1);
}

void CEditWriter::PutPairs(std::uint32_t dict, const TEditPair* pairs, std::uint32_t count)
{
    TEditCell* d = mRes.GetCell(dict);
    const std::uint32_t ids = mRes.mContext.mIDHnd.size();
    // The cap on count keeps 2 * count within 32 bits. Every pair is checked before any cell is
    // made, so one bad pair refuses the whole batch.
    bool fits = d && d->IsPlainDict() && count <= 0x3FFFFFFFu && (count == 0 || pairs);
    for (std::uint32_t i = 0; fits && i < count; ++i) {
        const TEditPair& p = pairs[i];
        fits = p.mKey < ids &&
               (p.mType == eId ? p.mValue < ids : p.mType == eFloat || p.mType == eInt || p.mType == eUnsigned);
    }
    // Room in the dictionary first: listing the pairs then cannot fail.
    std::uint32_t first = 0;
    if (!fits || !d->_ResizeChildsArray(&mRes, d->WordCount() + 2 * count) ||
        !mRes._NewPairCells(pairs, count, dict, first)) {
        mOk = false;
        return;
    }
    if (!d->mIndex) {
        if (!d->AppendPairRun(&mRes, first, count)) {
            // The cells were created for dict but are not listed in it, so they must not keep
            // naming it as parent.
            for (std::uint32_t c = first; c < first + 2 * count; ++c) mRes.GetCell(c)->mParent = TEditCell::kDetached;
            mOk = false;
        }
        return;
    }
    // A dictionary someone has looked keys up in keeps its index up to date
    // pair by pair.
    for (std::uint32_t i = 0; i < count; ++i) {
        // Detached until Attach lists the pair, so a refused pair does not claim a parent.
        mRes.GetCell(first + 2 * i)->mParent = TEditCell::kDetached;
        mRes.GetCell(first + 2 * i + 1)->mParent = TEditCell::kDetached;
        Attach(dict, first + 2 * i, first + 2 * i + 1);
    }
}

void CEditWriter::PutFloats(std::uint32_t dict, const std::uint32_t* keys, const float* values, std::uint32_t count)
{
    bool fits = count == 0 || (keys && values);
    // All keys are checked up front, so a bad key late in the input does not leave earlier
    // stretches written.
    for (std::uint32_t i = 0; fits && i < count; ++i) fits = keys[i] < mRes.mContext.mIDHnd.size();
    if (!fits) {
        mOk = false;
        return;
    }
    // A stretch at a time; each stretch is whole, and a refused one stops
    // the rest.
    constexpr std::uint32_t kStretch = 64;
    TEditPair pairs[kStretch];
    // 150 values go out as 64, 64 and 22. If mOk was already false on entry, nothing is written.
    for (std::uint32_t done = 0; done < count && mOk;) {
        const std::uint32_t n = count - done < kStretch ? count - done : kStretch;
        for (std::uint32_t i = 0; i < n; ++i) pairs[i] = Float(keys[done + i], values[done + i]);
        PutPairs(dict, pairs, n);
        done += n;
    }
}

TEditPair CEditWriter::Float(std::uint32_t key, float value)
{
    // The cell value is a 32-bit word, so the float's bit pattern is copied, not its rounded
    // number: 1.0f becomes 0x3F800000.
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return {key, eFloat, bits};
}

TEditPair CEditWriter::Int(std::uint32_t key, int value) { return {key, eInt, static_cast<std::uint32_t>(value)}; }

TEditPair CEditWriter::Id(std::uint32_t key, const HStrNS& value)
{
    const std::uint32_t index = Key(value);
    // If the name could not be added, the value becomes the table size, one past the last index,
    // which the range check in PutPairs refuses while the table keeps that size.
    return {key, eId, index == kNone ? mRes.mContext.mIDHnd.size() : index};
}

void CEditWriter::PutFloat(std::uint32_t dict, std::uint32_t key, float value)
{
    const TEditPair pair = Float(key, value);
    PutPairs(dict, &pair, 1);
}

void CEditWriter::PutInt(std::uint32_t dict, std::uint32_t key, int value)
{
    const TEditPair pair = Int(key, value);
    PutPairs(dict, &pair, 1);
}

void CEditWriter::PutId(std::uint32_t dict, std::uint32_t key, const HStrNS& value)
{
    // Built before PutPairs reads the table size, so a name added here already counts as in range.
    const TEditPair pair = Id(key, value);
    PutPairs(dict, &pair, 1);
}

void CEditWriter::PutCell(std::uint32_t dict, std::uint32_t key, std::uint32_t cell)
{
    const TEditCell* c = mRes.GetCell(cell);
    // A cell has one parent at most, and the ancestor test stops a container from being placed
    // inside itself or its own descendants.
    if (!c || c->mParent != TEditCell::kDetached || mRes._IsAncestorOrSelf(cell, dict)) {
        mOk = false;
        return;
    }
    const TEditCell* d = mRes.GetCell(dict);
    if (!d || !d->IsPlainDict() || key >= mRes.mContext.mIDHnd.size()) {
        mOk = false;
        return;
    }
    // Made only after the checks, so a refused call leaves no stray key cell.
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
    // AddCell comes last in the chain, so the array changes only when every check has passed.
    if (!a || !c || !a->IsPlainArray() || c->mParent != TEditCell::kDetached || mRes._IsAncestorOrSelf(cell, array) ||
        !a->AddCell(&mRes, cell)) {
        mOk = false;
        return;
    }
    c->mParent = array;
}

EditResRef CEditWriter::Handle(std::uint32_t cell) const
{
    // A failed index gives an empty handle, so results can be passed on without a test in between.
    return cell == kNone || !mRes.GetCell(cell) ? EditResRef() : EditResRef(&mRes, cell);
}

} // namespace qor::res
