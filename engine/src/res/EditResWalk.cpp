// Walks over the cells below a handle, parent-first (every key and value of a
// container announced before descending) or child-first (each value walked
// right after its key). Cells are reported as stored: a reference is walked
// into its path, never into what it names.
#include "res/EditRes.h"

namespace qor::res {

EditResRef::IEnumerate::~IEnumerate() = default;
bool EditResRef::IEnumerate::OnOpen(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnDictOpen(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnDictClose(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnArrayOpen(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnArrayClose(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnRefOpen(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnRefClose(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnKey(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnVal(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnFnOpen(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnFnClose(const EditResRef&) { return true; }
bool EditResRef::IEnumerate::OnClose() { return true; }

namespace {

enum class EOrder { ParentFirst, ChildFirst };

bool Walk(const EditResRef& h, EditResRef::IEnumerate& e, EOrder order);

// The children of a container as handles of its resource. Counts and words
// are read afresh at each step, so a callback that edits the container cannot
// make the walk read past its child words (it must not clear the resource).
class CChildren {
public:
    CChildren(const EditResRef& h, const TEditCell& cell) : mRes(h.mBase), mCell(cell) {}
    std::uint32_t Words() const { return mCell.WordCount(); }
    std::uint32_t Listed() const { return mCell.mCount < Words() ? mCell.mCount : Words(); }
    std::uint32_t Pairs() const { return mCell.mCount < Words() / 2 ? mCell.mCount : Words() / 2; }
    EditResRef operator[](std::uint32_t i) const { return EditResRef(mRes, mCell.Words()[i]); }

private:
    EditRes* mRes;
    const TEditCell& mCell;
};

// Elements of an array or arguments of a function, in `order`.
bool WalkList(const EditResRef& h, const TEditCell& cell, EditResRef::IEnumerate& e, EOrder order)
{
    const CChildren kids(h, cell);
    if (order == EOrder::ParentFirst) {
        for (std::uint32_t i = 0; i < kids.Listed(); ++i)
            if (!e.OnVal(kids[i])) return false;
    }
    for (std::uint32_t i = 0; i < kids.Listed(); ++i)
        if (!Walk(kids[i], e, order)) return false;
    return true;
}

bool WalkPairs(const EditResRef& h, const TEditCell& cell, EditResRef::IEnumerate& e, EOrder order)
{
    const CChildren kids(h, cell);
    if (order == EOrder::ParentFirst) {
        for (std::uint32_t i = 0; i < kids.Pairs(); ++i)
            if (!e.OnKey(kids[2 * i]) || (i < kids.Pairs() && !e.OnVal(kids[2 * i + 1]))) return false;
        for (std::uint32_t i = 0; i < kids.Pairs(); ++i)
            if (!Walk(kids[2 * i + 1], e, order)) return false;
        return true;
    }
    for (std::uint32_t i = 0; i < kids.Pairs(); ++i)
        if (!e.OnKey(kids[2 * i]) || (i < kids.Pairs() && !Walk(kids[2 * i + 1], e, order))) return false;
    return true;
}

bool Walk(const EditResRef& h, EditResRef::IEnumerate& e, EOrder order)
{
    const TEditCell* cell = h.GetCell();
    if (!cell) return order == EOrder::ParentFirst || e.OnVal(h);
    if (cell->IsPlainDict()) return e.OnDictOpen(h) && WalkPairs(h, *cell, e, order) && e.OnDictClose(h);
    if (cell->IsPlainArray()) return e.OnArrayOpen(h) && WalkList(h, *cell, e, order) && e.OnArrayClose(h);
    if (cell->IsBinArray()) return e.OnArrayOpen(h) && e.OnArrayClose(h);
    if (cell->IsFunction()) return e.OnFnOpen(h) && WalkList(h, *cell, e, order) && e.OnFnClose(h);
    if (cell->IsRef()) {
        // The close always follows the open, whatever happened in between.
        if (e.OnRefOpen(h)) {
            const CChildren kids(h, *cell);
            for (std::uint32_t i = 0; i < kids.Words(); ++i)
                if (!Walk(kids[i], e, order)) break;
        }
        return e.OnRefClose(h);
    }
    // Leaves are reported by their container, or by OnOpen for the start cell.
    return order == EOrder::ParentFirst || e.OnVal(h);
}

} // namespace

bool EditResRef::Enumerate_ParentFirst(IEnumerate& e) const { return Walk(*this, e, EOrder::ParentFirst); }

bool EditResRef::Enumerate_ChildFirst(IEnumerate& e) const { return Walk(*this, e, EOrder::ChildFirst); }

bool EditResRef::Enumerate(IEnumerate& e, bool childFirst) const
{
    if (!e.OnOpen(*this)) return false;
    if (!(childFirst ? Enumerate_ChildFirst(e) : Enumerate_ParentFirst(e))) return false;
    return e.OnClose();
}

} // namespace qor::res
