#pragma once
// Reference resolution shared by the resource, the handles and the copies.
//
// A reference names its target by a path of steps from a base cell; a step
// may itself be a reference, and so may the cells met on the way. Nothing in
// the data forbids loops (a reference whose path leads back to itself), so
// every resolution carries a budget: a bound on nested resolutions and on the
// steps taken in total. A resolution that runs out of budget names nothing.

#include <cstdint>

#include "res/TEditCell.h"

namespace qor::res {

class EditRes;

struct TResolveBudget {
    static constexpr std::uint32_t kMaxDepth = 64;       // references resolved inside one another
    static constexpr std::uint32_t kMaxSteps = 1u << 16; // path steps in one resolution

    std::uint32_t mDepth = 0;
    std::uint32_t mSteps = 0;
};

// The cell that reference `ref` (a reference with a path, of `res`) names;
// with `follow` a reference met at the end is resolved in turn. False when
// the path names nothing or the budget runs out.
bool ResolveRefCell(const EditRes& res, const TEditCell& ref, bool follow, std::uint32_t& out, TResolveBudget& budget);
// Cell `index` itself, or what it names when it is a reference with a path.
bool TargetOf(const EditRes& res, std::uint32_t index, std::uint32_t& out, TResolveBudget& budget);
// Value index of the first pair of dictionary `dict` (a target of `res`) whose
// key equals cell `key` of `keyRes` (followed when it is a reference with a
// path); EditRes::kNoCell when none.
std::uint32_t FindValue(const EditRes& res, std::uint32_t dict, const EditRes& keyRes, std::uint32_t key,
                        TResolveBudget& budget);

} // namespace qor::res
