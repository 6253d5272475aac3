// The spring solver: spring lists, chains and the solve.
#include "gui/base/SpringSolver.h"

#include <cmath>

#include "gui/base/CControl.h"
#include "vyn/Notify.h"

namespace qor::gui {

namespace {

using Vec = GVec2<float>;

// A design coordinate or length as whole pixels, truncated toward zero and
// kept within the solver's range (a value from a damaged resource may be
// anything, and converting an out-of-range float is undefined).
std::int32_t ToPixels(float value)
{
    // NaN fails both range tests below as well, so without this line it would reach the cast,
    // which is undefined for it.
    if (!(value == value)) return 0; // NaN
    const float limit = static_cast<float>(kMaxSpringLength);
    if (value > limit) return kMaxSpringLength;
    if (value < -limit) return -kMaxSpringLength;
    // In range the cast drops the fraction: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<std::int32_t>(value);
}

// Narrows a sum kept in 64 bits, so a long chain of large lengths ends at the limit instead of
// wrapping round.
std::int32_t Clamp(long long value)
{
    if (value > kMaxSpringLength) return kMaxSpringLength;
    if (value < -kMaxSpringLength) return -kMaxSpringLength;
    return static_cast<std::int32_t>(value);
}

float Axis(const Vec& v, bool vertical) { return vertical ? v.y : v.x; }

// The two markers are excluded by name, so the test holds whatever values they have. The sign is
// tested before the cast, because a negative index would turn into a large unsigned one.
bool IsControl(std::int32_t index, std::uint32_t controlCount)
{
    return index >= 0 && static_cast<std::uint32_t>(index) < controlCount && index != kSpringBorder &&
           index != kSpringControl;
}

// The control spring of the control a spring leaves, or null.
guiSpring* ControlSpringOf(const guiSpring& spring, dtl::vector<guiSpring>& controlSprings)
{
    return IsControl(spring.mFrom, controlSprings.size()) ? &controlSprings[static_cast<std::uint32_t>(spring.mFrom)]
                                                          : nullptr;
}

// Null for an index outside the list; the solver's loops skip such an entry and go on with the
// rest of the chain.
const guiSpring* SpringAt(const dtl::vector<guiSpring>& springs, std::int32_t index)
{
    return index >= 0 && static_cast<std::uint32_t>(index) < springs.size()
               ? &springs[static_cast<std::uint32_t>(index)]
               : nullptr;
}

// Brings a stored count into 0..kMaxChainSprings, so a loop over mSprings cannot run beyond the
// entries that FillChain may write.
std::int32_t ChainCount(const guiSpringChain& chain)
{
    return chain.mCount < 0 ? 0 : (chain.mCount > kMaxChainSprings ? kMaxChainSprings : chain.mCount);
}

// For a spring of the list, end is the design coordinate where it stops; for a control's own
// spring it is the control's design size. The length is in whole pixels for sharing out a resize,
// while the end keeps its fraction for the final position or size.
guiSpring MakeSpring(std::int32_t from, std::int32_t to, bool soft, std::int32_t length, float end)
{
    guiSpring spring;
    spring.mFrom = from;
    spring.mTo = to;
    spring.mSoft = soft;
    spring.mLength = length;
    spring.mEnd = end;
    return spring;
}

// Scans the whole list for each control asked about, so FillSpringList uses it only when there are
// more controls than its bit marks can hold.
bool AnyEndsAt(const dtl::vector<guiSpring>& springs, std::int32_t control)
{
    for (const guiSpring& spring : springs)
        if (spring.mTo == control) return true;
    return false;
}

bool AnyLeaves(const dtl::vector<guiSpring>& springs, std::int32_t control)
{
    for (const guiSpring& spring : springs)
        if (spring.mFrom == control) return true;
    return false;
}

// Chain building state: the paths found so far and whether building failed.
struct TChainWalk {
    // Both lists belong to the caller of FillChains and must outlive the walk.
    const dtl::vector<guiSpring>& mSprings;
    dtl::vector<guiSpringChain>& mChains;
    // FillChain sets this one, Store the two below. The walk stops at the first failure, so at
    // most one of the three is set.
    bool mTooLong = false;
    bool mTooMany = false;
    bool mNoMemory = false;

    bool Failed() const { return mTooLong || mTooMany || mNoMemory; }
};

void Store(TChainWalk& walk, const guiSpringChain& chain)
{
    // Tested before adding, so exactly kMaxChains chains fit and the next one fails the walk.
    if (walk.mChains.size() >= kMaxChains) {
        walk.mTooMany = true;
        return;
    }
    if (!walk.mChains.push_back(chain)) walk.mNoMemory = true;
}

// The recursion depth is bounded by kMaxChainSprings: a path that would grow
// past it is refused before it is followed, which also stops every cycle.
void FillChain(TChainWalk& walk, std::uint32_t spring, guiSpringChain chain)
{
    if (walk.Failed()) return;
    // Exactly kMaxChainSprings springs are accepted. A loop such as A to B to A keeps growing the
    // path until it arrives here and fails the whole build.
    if (chain.mCount >= kMaxChainSprings) {
        walk.mTooLong = true;
        return;
    }
    chain.mSprings[chain.mCount++] = static_cast<std::int32_t>(spring);
    const std::int32_t to = walk.mSprings[spring].mTo;
    // The border must end the path here: the search below would otherwise take each spring that
    // starts at the border as a continuation.
    if (to == kSpringBorder) {
        Store(walk, chain);
        return;
    }
    // One pass finds the springs that continue the path; a path that none
    // continues ends here.
    bool continued = false;
    for (std::uint32_t j = 0; j < walk.mSprings.size() && !walk.Failed(); ++j) {
        const guiSpring& next = walk.mSprings[j];
        // Navigation springs do not carry a path on. A control left only by navigation springs
        // therefore ends the chain, as one that nothing leaves does.
        if (next.mFrom == to && !next.mNavigation) {
            continued = true;
            // The chain is passed by value, so each branch extends its own copy and sibling
            // branches do not see each other's springs.
            FillChain(walk, j, chain);
        }
    }
    if (!continued) Store(walk, chain);
}

} // namespace

void TSpringPlan::Clear()
{
    mLinks.clear();
    mSpans.clear();
}

// The four parts refer to each other by index: chains point into the springs, the plan into both
// spring lists. They are emptied together so that no index outlives its list.
void TSpringAxis::Clear()
{
    mSprings.clear();
    mControlSprings.clear();
    mChains.clear();
    mPlan.Clear();
}

// ---- Building -------------------------------------------------------------------------

bool FillSpringList(const TSpringDef* defs, std::uint32_t count, CControl* const* controls, std::uint32_t controlCount,
                    float extent, bool autoSprings, dtl::vector<guiSpring>& springs,
                    dtl::vector<guiSpring>& controlSprings, bool vertical)
{
    springs.clear();
    // One control spring is added per control, in the same order, so controlSprings[c] describes
    // controls[c]. The solver relies on this when it uses mFrom and mTo as indices into both.
    controlSprings.clear();
    if (!controls) controlCount = 0;
    // Empties both lists, so a failure halfway does not leave the caller with part of the springs.
    const auto fail = [&]() {
        springs.clear();
        controlSprings.clear();
        return false;
    };
    // The automatic springs add at most two per control.
    const std::uint32_t most = count + (autoSprings ? 2 * controlCount : 0);
    // With 3 definitions, 4 controls and automatic springs this makes room for 3 + 2 * 4 = 11
    // springs.
    if (!springs.reserve(most) || !controlSprings.reserve(controlCount)) return fail();

    for (std::uint32_t i = 0; i < count; ++i) {
        const TSpringDef& def = defs[i];
        // An index that names no control is taken as the border, so the lookups in controls below
        // stay in range.
        const std::int32_t first = IsControl(def.mFirst, controlCount) ? def.mFirst : kSpringBorder;
        const std::int32_t second = IsControl(def.mSecond, controlCount) ? def.mSecond : kSpringBorder;
        float nearEnd = 0.0f;
        // A spring runs from the far edge of its first control, or 0 at the border, to the near
        // edge of the second, or the extent. With A at 10 and 100 wide and B at 130, it goes from
        // 110 to 130: length 20, end 130. Overlapping controls give a negative length.
        if (first != kSpringBorder) {
            const CControl* control = controls[first];
            nearEnd = Axis(control->GetPosition(), vertical) + Axis(control->GetSize(), vertical);
        }
        const float farEnd = second == kSpringBorder ? extent : Axis(controls[second]->GetPosition(), vertical);
        guiSpring spring = MakeSpring(first, second, def.mType == eSpringDefSoft, ToPixels(farEnd - nearEnd), farEnd);
        // Any type other than hard or soft makes a navigation spring. It is not soft, so it takes
        // no share of a resize, but it still counts as declared when the automatic springs are
        // decided below.
        spring.mNavigation = def.mType != eSpringDefHard && def.mType != eSpringDefSoft;
        spring.mDeclared = true;
        if (!springs.push_back(spring)) return fail();
    }

    // The automatic springs of a control are made unless a declared spring
    // already ends at it (leaves it): the automatic ones made for other
    // controls never do, so the declared ones are marked once.
    constexpr std::uint32_t kWords = (kMaxSpringControls + 63) / 64;
    // One bit per control, in 64-bit words: control 70 is bit 6 of word 1.
    std::uint64_t endsAt[kWords] = {};
    std::uint64_t leaves[kWords] = {};
    const auto mark = [](std::uint64_t* bits, std::int32_t index, std::uint32_t count) {
        // The border is filtered out first, since it has no bit of its own.
        if (IsControl(index, count)) bits[index / 64] |= std::uint64_t(1) << (index % 64);
    };
    const auto marked = [](const std::uint64_t* bits, std::uint32_t c) { return (bits[c / 64] >> (c % 64)) & 1u; };
    // The arrays have room for kMaxSpringControls bits only. With more controls nothing is marked,
    // and byMarks sends the loop below to the list scans instead.
    if (autoSprings && controlCount <= kMaxSpringControls) {
        for (const guiSpring& spring : springs) {
            mark(endsAt, spring.mTo, controlCount);
            mark(leaves, spring.mFrom, controlCount);
        }
    }
    const bool byMarks = controlCount <= kMaxSpringControls;

    for (std::uint32_t c = 0; c < controlCount; ++c) {
        const CControl* control = controls[c];
        const std::int32_t index = static_cast<std::int32_t>(c);
        const float position = Axis(control->GetPosition(), vertical);
        const float size = Axis(control->GetSize(), vertical);
        const ESpringType type = vertical ? control->GetVSpringType() : control->GetHSpringType();
        // Made for each control, with or without automatic springs, as the index match with
        // controls depends on it. Both its ends are kSpringControl, so it is not mistaken for a
        // spring between controls, and its length and end are both the design size.
        if (!controlSprings.push_back(
                MakeSpring(kSpringControl, kSpringControl, type == eSpringSoft, ToPixels(size), size)))
            return fail();
        if (!autoSprings) continue;
        // Automatic springs are soft. For a control at 30 with size 50 in an extent of 200, this
        // one has length 30 and end 30, and the one below has length 200 - (30 + 50) = 120 and end
        // 200.
        if (!(byMarks ? marked(endsAt, c) : AnyEndsAt(springs, index)) &&
            !springs.push_back(MakeSpring(kSpringBorder, index, true, ToPixels(position), position)))
            return fail();
        if (!(byMarks ? marked(leaves, c) : AnyLeaves(springs, index)) &&
            !springs.push_back(MakeSpring(index, kSpringBorder, true, ToPixels(extent - (position + size)), extent)))
            return fail();
    }
    return true;
}

bool FillChains(const dtl::vector<guiSpring>& springs, dtl::vector<guiSpringChain>& chains)
{
    chains.clear();
    // Every spring from the border starts at least one chain: room for
    // those at once (more are added as the paths branch).
    std::uint32_t starts = 0;
    // The reservation made from this count only saves reallocations. Its result is ignored because
    // a failed push_back in Store is still reported.
    for (const guiSpring& spring : springs) starts += spring.mFrom == kSpringBorder ? 1u : 0u;
    (void)chains.reserve(starts < kMaxChains ? starts : kMaxChains);
    TChainWalk walk{springs, chains};
    // Paths are followed depth first in list order. With springs 0 border to A, 1 A to B, 2 A to
    // border and 3 B to border, the chains are 0-1-3 and then 0-2. Springs that no path from the
    // border reaches are in no chain.
    for (std::uint32_t s = 0; s < springs.size() && !walk.Failed(); ++s)
        if (springs[s].mFrom == kSpringBorder) FillChain(walk, s, guiSpringChain());
    if (!walk.Failed()) return true;
    // The chains found before the failure are dropped, so a solve does not work on an incomplete
    // set.
    chains.clear();
    QOR_NOTIFY_IF_FAILED(!walk.mTooLong, 0,
                         "springs: a path from the border is longer than %d springs or loops back on itself",
                         static_cast<int>(kMaxChainSprings));
    QOR_NOTIFY_IF_FAILED(!walk.mTooMany, 0, "springs: the paths from the border make more than %u chains",
                         static_cast<unsigned>(kMaxChains));
    QOR_NOTIFY_IF_FAILED(!walk.mNoMemory, 0, "springs: no memory for the chains");
    return false;
}

// Uses the same test as FillChain does to continue a path, so for a control this is the number of
// branches a chain splits into there.
std::int32_t CountChilds(const dtl::vector<guiSpring>& springs, std::int32_t control)
{
    std::int32_t count = 0;
    for (const guiSpring& spring : springs)
        if (spring.mFrom == control && !spring.mNavigation) ++count;
    return count;
}

// Gives the lowest index in the list, which need not be the first conflict met along the chains;
// -1 when there is none.
std::int32_t CheckConflict(const dtl::vector<guiSpring>& springs)
{
    for (std::uint32_t i = 0; i < springs.size(); ++i)
        if (springs[i].mConflict) return static_cast<std::int32_t>(i);
    return -1;
}

// ---- Solving --------------------------------------------------------------------------

namespace {

// Adds up the measure over each soft spring of the chain and over each soft control the chain
// leaves. A control is counted through the spring that leaves it, so a control at which a chain
// ends without reaching the border is not counted.
template <class TMeasure>
std::int32_t SumSoft(const dtl::vector<guiSpring>& springs, const dtl::vector<guiSpring>& controlSprings,
                     const guiSpringChain& chain, TMeasure measure)
{
    // Wider than the lengths it adds, so that Clamp sees the true sum.
    long long sum = 0;
    const std::int32_t count = ChainCount(chain);
    for (std::int32_t i = 0; i < count; ++i) {
        const guiSpring* spring = SpringAt(springs, chain.mSprings[i]);
        if (!spring) continue;
        if (spring->mSoft) sum += measure(*spring);
        if (IsControl(spring->mFrom, controlSprings.size())) {
            const guiSpring& own = controlSprings[static_cast<std::uint32_t>(spring->mFrom)];
            if (own.mSoft) sum += measure(own);
        }
    }
    return Clamp(sum);
}

} // namespace

// Soft controls count as well as soft springs, so the result can exceed the number of springs in
// the chain: border to A to border, with everything soft, gives 3.
std::int32_t CountSoftSprings(const dtl::vector<guiSpring>& springs, const dtl::vector<guiSpring>& controlSprings,
                              const guiSpringChain& chain)
{
    return SumSoft(springs, controlSprings, chain, [](const guiSpring&) { return 1; });
}

// The total that a delta is divided by. A soft spring of 30, a soft control of 50 and a soft
// spring of 120 weigh 200.
std::int32_t CountSoftSpringsWeight(const dtl::vector<guiSpring>& springs, const dtl::vector<guiSpring>& controlSprings,
                                    const guiSpringChain& chain)
{
    return SumSoft(springs, controlSprings, chain, [](const guiSpring& s) { return s.mLength; });
}

void ComputeResizeForSpringChain(std::int32_t delta, dtl::vector<guiSpring>& springs,
                                 dtl::vector<guiSpring>& controlSprings, const guiSpringChain& chain)
{
    // Each soft part gets a share in proportion to its length. A delta of 50 over a weight of 200
    // is a ratio of 0.25: lengths 30, 50 and 120 get 7, 12 and 30. The shares are truncated one by
    // one, so their sum, here 49, can fall short of the delta.
    const std::int32_t weight = CountSoftSpringsWeight(springs, controlSprings, chain);
    // A chain without soft length takes no share (and is never divided by).
    const float ratio = weight == 0 ? 0.0f : static_cast<float>(delta) / static_cast<float>(weight);
    const std::int32_t count = ChainCount(chain);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t index = chain.mSprings[i];
        if (!SpringAt(springs, index)) continue;
        guiSpring& spring = springs[static_cast<std::uint32_t>(index)];
        // The share comes from mLength, which the solve does not write. A spring that lies on
        // several chains is handed one share per chain, and mConflict is what the callers look at
        // afterwards.
        if (spring.mSoft) ResizeASpring(ToPixels(static_cast<float>(spring.mLength) * ratio), spring);
        guiSpring* own = ControlSpringOf(spring, controlSprings);
        if (own && own->mSoft) ResizeASpring(ToPixels(static_cast<float>(own->mLength) * ratio), *own);
    }
}

// Settles a conflict by choosing one chain through the spring and sharing the delta over that
// chain again. The choice falls on the chain with the most hard springs, and on the first of them
// in a tie.
void ResolveConflictWithSpring(std::int32_t spring, std::int32_t delta, dtl::vector<guiSpring>& springs,
                               dtl::vector<guiSpring>& controlSprings, const dtl::vector<guiSpringChain>& chains)
{
    const guiSpringChain* chosen = nullptr;
    std::int32_t best = 0;
    for (const guiSpringChain& chain : chains) {
        const std::int32_t count = ChainCount(chain);
        bool holds = false;
        for (std::int32_t i = 0; i < count && !holds; ++i) holds = chain.mSprings[i] == spring;
        if (!holds) continue;
        // Can be negative, as soft controls are subtracted too: 3 soft springs and 2 soft controls
        // give 3 - 5 = -2. That is why the first match is taken through !chosen and not by
        // comparing it with best.
        const std::int32_t hard = count - CountSoftSprings(springs, controlSprings, chain);
        if (!chosen || hard > best) {
            chosen = &chain;
            best = hard;
        }
    }
    if (!chosen) return;
    const std::int32_t count = ChainCount(*chosen);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t index = chosen->mSprings[i];
        if (!SpringAt(springs, index)) continue;
        guiSpring& member = springs[static_cast<std::uint32_t>(index)];
        // The amounts left by the other chains must go before the new share is worked out. All
        // members are reset and marked first, and the shares follow in one pass after the loop.
        // Springs outside the chosen chain keep their amounts.
        member.mResize = 0;
        member.mResized = false;
        member.mResolved = true;
        if (guiSpring* own = ControlSpringOf(member, controlSprings)) {
            own->mResize = 0;
            own->mResized = false;
            own->mResolved = true;
        }
    }
    ComputeResizeForSpringChain(delta, springs, controlSprings, *chosen);
}

namespace {

// What a solve does with the controls it reaches: moves them as it goes.
struct TMoveControls {
    // Indexed without a check: the callers pass only indices below the control count, and the
    // controls themselves must not be null.
    CControl* const* mControls;
    bool mVertical;
    bool mImmediate;

    void Position(std::int32_t to, float value) const { mControls[to]->SetPositionAlong(mVertical, value, mImmediate); }
    void Size(std::int32_t to, float value) const { mControls[to]->SetSizeAlong(mVertical, value, mImmediate); }
};

// ... or notes, per control, the last value each entry was set to and how
// many times, for ResizeBothAxesAtOnce to make the moves afterwards.
struct TRecordMoves {
    // Must hold one entry per control; the axes share it, each writing its own entries.
    TFrameMoves* mMoves;
    unsigned mPosition; // the entry along the axis: 0 (x) or 1 (y)

    void Position(std::int32_t to, float value) const
    {
        TFrameMoves& moves = mMoves[to];
        // A control reached by several springs is set several times. The last value stays, and the
        // counter beside it tells that the entry was set at all.
        moves.mValue[mPosition] = value;
        ++moves.mMoves[mPosition];
    }
    void Size(std::int32_t to, float value) const
    {
        TFrameMoves& moves = mMoves[to];
        // Sizes follow the two positions, so the horizontal axis writes entries 0 and 2 and the
        // vertical one 1 and 3.
        moves.mValue[mPosition + 2] = value;
        ++moves.mMoves[mPosition + 2];
    }
};

// The amounts and flags of a solve over the chains, nothing moved yet.
void ShareOverChains(std::int32_t delta, dtl::vector<guiSpring>& springs, dtl::vector<guiSpring>& controlSprings,
                     const dtl::vector<guiSpringChain>& chains)
{
    // Flags from the previous solve must not carry over: a spring still marked mApplied would not
    // move its control this time.
    for (guiSpring& spring : springs) {
        spring.mResize = 0;
        spring.mConflict = spring.mResized = spring.mResolved = spring.mApplied = false;
    }
    for (guiSpring& own : controlSprings) {
        own.mResize = 0;
        own.mResized = own.mConflict = own.mApplied = false;
    }

    // Each chain hands out its shares before a conflict is looked for, since a conflict can only
    // come from a spring that several chains have resized. The first one in the list is then
    // settled.
    for (const guiSpringChain& chain : chains) ComputeResizeForSpringChain(delta, springs, controlSprings, chain);
    const std::int32_t conflict = CheckConflict(springs);
    if (conflict >= 0) ResolveConflictWithSpring(conflict, delta, springs, controlSprings, chains);
}

// The moves of a solve over the chains, in the order of the chains.
template <class TMover>
void MoveOverChains(dtl::vector<guiSpring>& springs, dtl::vector<guiSpring>& controlSprings,
                    const dtl::vector<guiSpringChain>& chains, std::uint32_t controlCount, const TMover& mover)
{
    // A control may be addressed only when both lists know it.
    const std::uint32_t known = controlCount < controlSprings.size() ? controlCount : controlSprings.size();
    for (const guiSpringChain& chain : chains) {
        // The growth of everything before this point on the chain. It is added to design
        // coordinates, not to current positions, so delta is the whole change from the design size
        // and repeated solves do not build up.
        long long offset = 0;
        const std::int32_t count = ChainCount(chain);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t index = chain.mSprings[i];
            if (!SpringAt(springs, index)) continue;
            guiSpring& spring = springs[static_cast<std::uint32_t>(index)];
            // A spring to the border has no control to move.
            if (!IsControl(spring.mTo, known)) continue;
            if (spring.mSoft) offset += spring.mResize;
            // A spring shared by several chains places its control once, from the first chain that
            // holds it. Two different springs ending at one control each place it, and the later
            // value stays.
            if (!spring.mApplied) {
                mover.Position(spring.mTo, spring.mEnd + static_cast<float>(offset));
                spring.mApplied = true;
            }
            guiSpring& own = controlSprings[static_cast<std::uint32_t>(spring.mTo)];
            // Added after the position is set: a control's own growth shifts what follows it, not
            // itself. With a control at 30, size 50 and shares 7 and 12, it moves to 37, grows to
            // 62, and the offset passed on is 19.
            offset += own.mResize;
            if (own.mSoft && !own.mApplied) {
                mover.Size(spring.mTo, own.mEnd + static_cast<float>(own.mResize));
                own.mApplied = true;
            }
        }
    }
}

} // namespace

void ResizeWithSpringChains(std::int32_t delta, dtl::vector<guiSpring>& springs, dtl::vector<guiSpring>& controlSprings,
                            const dtl::vector<guiSpringChain>& chains, CControl* const* controls,
                            std::uint32_t controlCount, bool vertical, bool animate)
{
    // Shares and conflicts are finished before the first control moves, so no control is placed
    // from an amount that is changed later.
    ShareOverChains(delta, springs, controlSprings, chains);
    if (!controls) controlCount = 0;
    MoveOverChains(springs, controlSprings, chains, controlCount, TMoveControls{controls, vertical, !animate});
}

// ---- Solving over a plan ----------------------------------------------------------------

bool FillSpringPlan(const dtl::vector<guiSpring>& springs, const dtl::vector<guiSpring>& controlSprings,
                    const dtl::vector<guiSpringChain>& chains, TSpringPlan& plan)
{
    // The plan is the chains laid out flat, with index checks and weights done once instead of at
    // each solve. It copies softness and weight, so it has to be filled again when springs,
    // control springs or chains change.
    plan.Clear();
    std::uint32_t links = 0;
    for (const guiSpringChain& chain : chains) links += static_cast<std::uint32_t>(ChainCount(chain));
    if (!plan.mLinks.reserve(links) || !plan.mSpans.reserve(chains.size())) {
        plan.Clear();
        return false;
    }
    const std::uint32_t known = controlSprings.size();
    for (const guiSpringChain& chain : chains) {
        TSpringSpan span;
        span.mFirst = plan.mLinks.size();
        // Taken from the same function as the chain solve uses, so that both give the same ratio.
        span.mWeight = CountSoftSpringsWeight(springs, controlSprings, chain);
        const std::int32_t count = ChainCount(chain);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t index = chain.mSprings[i];
            const guiSpring* spring = SpringAt(springs, index);
            if (!spring) continue;
            TSpringLink link;
            link.mSpring = index;
            link.mSoft = spring->mSoft;
            // The control this spring leaves, noted only if its size is soft and so takes part in
            // the sharing. ShareOverPlan reads a negative mShared as none.
            if (IsControl(spring->mFrom, known) && controlSprings[static_cast<std::uint32_t>(spring->mFrom)].mSoft)
                link.mShared = spring->mFrom;
            // Checked against the control springs here, which lets MoveOverPlan index them by mTo
            // without another test. A negative mTo means no control to move.
            if (IsControl(spring->mTo, known)) link.mTo = spring->mTo;
            (void)plan.mLinks.push_back(link); // reserved above
        }
        // Counted from the links really added, since entries with an invalid index are skipped
        // above.
        span.mCount = plan.mLinks.size() - span.mFirst;
        (void)plan.mSpans.push_back(span);
    }
    return true;
}

namespace {

// The amounts and flags of a solve over the axis's plan, as ShareOverChains
// gives them; false, with nothing done, when the plan does not match the
// chains.
bool ShareOverPlan(std::int32_t delta, TSpringAxis& axis)
{
    const TSpringPlan& plan = axis.mPlan;
    // Only the number of chains is compared, so a change that keeps the number must refill the
    // plan. The test comes before anything is written, which lets SolveAxis fall back to the
    // chains.
    if (plan.mSpans.size() != axis.mChains.size()) return false;
    guiSpring* springs = axis.mSprings.data();
    guiSpring* own = axis.mControlSprings.data();
    for (guiSpring& spring : axis.mSprings) {
        spring.mResize = 0;
        spring.mConflict = spring.mResized = spring.mResolved = spring.mApplied = false;
    }
    for (guiSpring& control : axis.mControlSprings) {
        control.mResize = 0;
        control.mResized = control.mConflict = control.mApplied = false;
    }

    // The shares, chain by chain, as ComputeResizeForSpringChain gives them.
    const TSpringLink* links = plan.mLinks.data();
    bool conflict = false;
    for (const TSpringSpan& span : plan.mSpans) {
        const float ratio = span.mWeight == 0 ? 0.0f : static_cast<float>(delta) / static_cast<float>(span.mWeight);
        for (const TSpringLink *link = links + span.mFirst, *end = link + span.mCount; link != end; ++link) {
            if (link->mSoft) {
                guiSpring& spring = springs[link->mSpring];
                ResizeASpring(ToPixels(static_cast<float>(spring.mLength) * ratio), spring);
                // Remembered while sharing, so that a solve without a conflict does not need
                // another scan of the list.
                conflict = conflict || spring.mConflict;
            }
            if (link->mShared >= 0) {
                guiSpring& shared = own[link->mShared];
                ResizeASpring(ToPixels(static_cast<float>(shared.mLength) * ratio), shared);
            }
        }
    }
    // Only a spring of the list is looked at for a conflict, as CheckConflict
    // does; the rare conflict is settled over the chains themselves.
    if (conflict) {
        // Searched again because the spring flagged first above follows chain order, while the
        // chain solve settles the one with the lowest list index. Both ways must pick the same
        // spring.
        const std::int32_t first = CheckConflict(axis.mSprings);
        if (first >= 0) ResolveConflictWithSpring(first, delta, axis.mSprings, axis.mControlSprings, axis.mChains);
    }
    return true;
}

// The moves of a solve over the axis's plan, as MoveOverChains makes them.
template <class TMover> void MoveOverPlan(TSpringAxis& axis, std::uint32_t controlCount, const TMover& mover)
{
    const TSpringPlan& plan = axis.mPlan;
    guiSpring* springs = axis.mSprings.data();
    guiSpring* own = axis.mControlSprings.data();
    const TSpringLink* links = plan.mLinks.data();
    for (const TSpringSpan& span : plan.mSpans) {
        long long offset = 0;
        for (const TSpringLink *link = links + span.mFirst, *end = link + span.mCount; link != end; ++link) {
            const std::int32_t to = link->mTo;
            // The plan knows only the number of control springs; the caller may pass fewer
            // controls, or none.
            if (to < 0 || static_cast<std::uint32_t>(to) >= controlCount) continue;
            guiSpring& spring = springs[link->mSpring];
            if (spring.mSoft) offset += spring.mResize;
            if (!spring.mApplied) {
                mover.Position(to, spring.mEnd + static_cast<float>(offset));
                spring.mApplied = true;
            }
            guiSpring& size = own[to];
            // The same order as in MoveOverChains: position first, then the control's own growth
            // for whatever follows on the chain.
            offset += size.mResize;
            if (size.mSoft && !size.mApplied) {
                mover.Size(to, size.mEnd + static_cast<float>(size.mResize));
                size.mApplied = true;
            }
        }
    }
}

// One axis over its plan, or over its chains when the plan does not match.
template <class TMover>
void SolveAxis(std::int32_t delta, TSpringAxis& axis, std::uint32_t controlCount, const TMover& mover)
{
    // The two halves must come from the same form: the plan for both or the chains for both.
    if (!ShareOverPlan(delta, axis)) {
        ShareOverChains(delta, axis.mSprings, axis.mControlSprings, axis.mChains);
        MoveOverChains(axis.mSprings, axis.mControlSprings, axis.mChains, controlCount, mover);
        return;
    }
    MoveOverPlan(axis, controlCount, mover);
}

} // namespace

void ResizeAxis(std::int32_t delta, TSpringAxis& axis, CControl* const* controls, std::uint32_t controlCount,
                bool vertical, bool animate)
{
    // Without controls the amounts and flags are still worked out, but nothing is moved.
    if (!controls) controlCount = 0;
    SolveAxis(delta, axis, controlCount, TMoveControls{controls, vertical, !animate});
}

void ResizeBothAxesAtOnce(std::int32_t deltaX, std::int32_t deltaY, TSpringAxis& horizontal, TSpringAxis& vertical,
                          CControl* const* controls, std::uint32_t controlCount, dtl::vector<TFrameMoves>& moves)
{
    if (!controls) controlCount = 0;
    // One bound control is enough to give up the combined moves for all of them.
    bool unbound = true;
    for (std::uint32_t i = 0; i < controlCount && unbound; ++i)
        unbound = !controls[i] || !controls[i]->_IsGeometryBound();
    // A bound value goes to its provider, which may read the other controls
    // between two moves: those are made one by one, in order.
    if (!unbound || !moves.resize(0) || !moves.resize(controlCount, TFrameMoves())) {
        // Also the way out when there is no memory for the moves. The horizontal axis is finished
        // before the vertical one starts, and both move without animation.
        ResizeAxis(deltaX, horizontal, controls, controlCount, false, false);
        ResizeAxis(deltaY, vertical, controls, controlCount, true, false);
        return;
    }
    // Only records: no control has moved until both axes are solved, so each control gets its
    // position and size on both axes in one call.
    SolveAxis(deltaX, horizontal, controlCount, TRecordMoves{moves.data(), 0});
    SolveAxis(deltaY, vertical, controlCount, TRecordMoves{moves.data(), 1});
    for (std::uint32_t i = 0; i < controlCount; ++i) {
        const TFrameMoves& control = moves[i];
        // A control that no spring set on either axis has four zero counters and keeps its frame.
        if (controls[i] && (control.mMoves[0] | control.mMoves[1] | control.mMoves[2] | control.mMoves[3]))
            controls[i]->_SetFrameAtOnce(control.mValue, control.mMoves);
    }
}

} // namespace qor::gui
