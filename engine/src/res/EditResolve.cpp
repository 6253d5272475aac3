/*
 * Resolves reference cells to the index of the cell they name, and finds dictionary values by key.
 * ResolveRefCell walks a path from its base cell and hands whatever may itself be a reference to
 * Follow, which calls ResolveRefCell again. One budget is shared by reference through that
 * recursion, so a loop ends as a failure. The EditRes methods start each resolution with a fresh
 * budget.
 */
#include "EditResolve.h"

#include "EditIndex.h"
#include "res/EditRes.h"

namespace qor::res {

namespace {

// Counts one nested resolution for as long as it runs.
class CDepth {
public:
    explicit CDepth(TResolveBudget& budget) : mBudget(budget) { ++mBudget.mDepth; }
    ~CDepth() { --mBudget.mDepth; }
    bool Exceeded() const { return mBudget.mDepth > TResolveBudget::kMaxDepth; }

private:
    TResolveBudget& mBudget;
};

// `index` itself, or its target when it is a reference with a path.
bool Follow(const EditRes& res, std::uint32_t& index, TResolveBudget& budget)
{
    const TEditCell* cell = res.GetCell(index);
    if (!cell) return false;
    if (!cell->IsRefWithPath()) return true;
    return ResolveRefCell(res, *cell, true, index, budget);
}

} // namespace

bool ResolveRefCell(const EditRes& res, const TEditCell& ref, bool follow, std::uint32_t& out, TResolveBudget& budget)
{
    CDepth depth(budget);
    // Depth 64 still passes and 65 is refused; the guard takes its count back on every return.
    if (depth.Exceeded() || !ref.IsRefWithPath()) return false;
    std::uint32_t current = ref.mValue;
    std::uint32_t pathIndex = ref.At(0);
    if (!res.GetCell(current) || !Follow(res, pathIndex, budget)) return false;
    const TEditCell* path = res.GetCell(pathIndex);
    for (std::uint32_t i = 0; i < path->mCount; ++i) {
        // Unlike the depth, this count never goes back down, so steps of nested resolutions add to
        // the same total.
        if (++budget.mSteps > TResolveBudget::kMaxSteps) return false;
        std::uint32_t stepIndex = path->Value(i);
        if (!Follow(res, stepIndex, budget)) return false;
        const TEditCell* step = res.GetCell(stepIndex);
        std::uint32_t next;
        // With the path [key a, unsigned 2], the first step looks up a in the base and the second
        // takes element 2 of that value, counting from 0.
        if (step->mType == TEditCell::kTypeUnsigned && step->mCount == 0) {
            // A position: element n of an array or function, value of pair n.
            std::uint32_t holder = current;
            if (!Follow(res, holder, budget)) return false;
            next = res.GetCell(holder)->Value(step->mValue);
        } else {
            std::uint32_t dict = current;
            if (!Follow(res, dict, budget)) return false;
            next = FindValue(res, dict, res, stepIndex, budget);
        }
        // A missing key arrives here as kNoCell. Stopping now keeps current naming an existing
        // cell for the next step.
        if (!res.GetCell(next)) return false;
        current = next;
    }
    // Without follow, a reference at the end is returned as it is. An empty path yields the base
    // cell.
    if (follow) {
        if (!Follow(res, current, budget)) return false;
    }
    out = current;
    return true;
}

bool TargetOf(const EditRes& res, std::uint32_t index, std::uint32_t& out, TResolveBudget& budget)
{
    out = index;
    return Follow(res, out, budget);
}

std::uint32_t FindValue(const EditRes& res, std::uint32_t dict, const EditRes& keyRes, std::uint32_t key,
                        TResolveBudget& budget)
{
    TEditCell* d = const_cast<EditRes&>(res).GetCell(dict);
    // The dictionary is not followed here, so callers pass a resolved one.
    if (!d || !d->IsPlainDict() || d->mCount == 0) return EditRes::kNoCell;
    if (!Follow(keyRes, key, budget)) return EditRes::kNoCell;
    const TKeyIdentity id = KeyIdentityOf(keyRes, *keyRes.GetCell(key));
    // The lookup index is a cache of the dictionary: building it does not
    // change what the resource holds.
    const std::uint32_t pair = DictFindPair(const_cast<EditRes&>(res), *d, id);
    if (pair == 0xFFFFFFFFu) return EditRes::kNoCell;
    const std::uint32_t value = d->Value(pair);
    return res.GetCell(value) ? value : EditRes::kNoCell;
}

unsigned EditRes::GetCellRef(TEditCell* ref, bool follow)
{
    // The cast selects the const overload; without it this method would call itself forever.
    return GetCellRef(static_cast<const TEditCell*>(ref), follow);
}

unsigned EditRes::GetCellRef(const TEditCell* ref, bool follow) const
{
    std::uint32_t out = 0;
    // Failure gives 0, the same as a reference to cell 0; ResolveRef tells them apart.
    return ResolveRef(ref, follow, out) ? out : 0u;
}

bool EditRes::ResolveRef(const TEditCell* ref, bool follow, std::uint32_t& out) const
{
    if (!ref) return false;
    TResolveBudget budget;
    return ResolveRefCell(*this, *ref, follow, out, budget);
}

} // namespace qor::res
