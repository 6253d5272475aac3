#pragma once
// The spring solver: how a layout described for one design size follows a
// change of screen size.
//
// Along each axis a spring joins the border or the far edge of one control
// to the near edge of another control or to the opposite border, and every
// control is itself a spring for its own width (height). Hard springs keep
// their length; soft springs share a change of size in proportion to their
// design lengths. The springs of one axis form chains from the border
// outward; a solve gives every soft element of each chain its share of the
// change, settles one disagreement between chains, then moves and sizes the
// controls. The two axes are separate and solved separately.
//
// The layout owns one TSpringAxis per axis, built once per configuration
// (LoadSprings) from the controls' design positions and sizes; a solve
// (ResizeWithSpringChains) starts from those design values every time, so
// solving twice for one change gives one result.
//
// Bounds: a chain holds at most kMaxChainSprings springs and an axis at most
// kMaxChains chains. Spring data whose paths from the border are longer, or
// that loop back on themselves, is refused while the chains are built (no
// path is ever followed past the bound), so a solve never overruns a chain
// nor recurses without end. Amounts and lengths are whole design pixels
// kept within +-kMaxSpringLength, so sums never overflow.
//
// Main thread only, like the controls.
#include <cstdint>

#include "dtl/vector.h"

namespace qor::res {
class CResLock;
}

namespace qor::gui {

class CControl;

// Control index standing for the screen's border (left/top as a first end,
// right/bottom as a second end).
constexpr std::int32_t kSpringBorder = 4016;
// Both ends of a control's own spring.
constexpr std::int32_t kSpringControl = 4080;
// Springs in one chain.
constexpr std::int32_t kMaxChainSprings = 8;
// Chains of one axis: branching paths repeat their beginnings, so the count
// can grow quickly; data that needs more is refused.
constexpr std::uint32_t kMaxChains = 1024;
// Controls a layout can address by index below the two markers.
constexpr std::uint32_t kMaxSpringControls = 4016;
// Largest length or amount in design pixels; coordinates beyond it are cut.
constexpr std::int32_t kMaxSpringLength = 1 << 24;

enum ESpringDefType : std::int32_t {
    eSpringDefHard = 0,
    eSpringDefSoft = 1,
    eSpringDefNavigation = 2, // any other type name: key navigation only
};

// One spring as read from the layout resource.
struct TSpringDef {
    std::int32_t mType = eSpringDefHard;
    std::int32_t mFirst = kSpringBorder;  // control of the left (top) end, or the border
    std::int32_t mSecond = kSpringBorder; // control of the right (bottom) end, or the border
};

// One spring of the solver.
struct guiSpring {
    std::int32_t mResize = 0; // design pixels the solve adds (negative: takes off)
    std::int32_t mFrom = 0;   // control whose far edge starts it, kSpringBorder or kSpringControl
    std::int32_t mTo = 0;     // control whose near edge ends it, kSpringBorder or kSpringControl
    bool mSoft = false;       // takes a share of a change of size
    bool mResolved = false;   // its chain was shared again to settle a conflict
    bool mResized = false;    // mResize was set in this solve
    bool mConflict = false;   // two chains gave it different amounts in this solve
    bool mApplied = false;    // the position (size) it decides was set in this solve
    std::int32_t mLength = 0; // design length (control spring: design size), truncated
    float mEnd = 0.0f;        // design coordinate of mTo's near edge (control spring: design size)
    bool mNavigation = false; // serves key navigation only, never continues a chain
    bool mDeclared = false;   // read from the resource (not automatic, not a control spring)
};

// A path of springs from the border outward: indices into the axis's list.
struct guiSpringChain {
    std::int32_t mCount = 0;
    std::int32_t mSprings[kMaxChainSprings] = {};
};

// One spring of a chain as the solve walks it, checked against the lists
// once when the plan is made.
struct TSpringLink {
    std::int32_t mSpring = 0;  // index into the spring list (always valid)
    std::int32_t mShared = -1; // soft control spring of the control it leaves, or -1
    std::int32_t mTo = -1;     // control it ends at (below the control-spring count), or -1
    bool mSoft = false;        // the spring takes a share
};

// One chain of a plan: its links and the summed soft design length
// (CountSoftSpringsWeight), which only the lists decide.
struct TSpringSpan {
    std::uint32_t mFirst = 0;
    std::uint32_t mCount = 0;
    std::int32_t mWeight = 0;
};

// The chains of an axis laid out flat for the solve: the links of every
// chain back to back, in chain order, springs outside the lists left out.
struct TSpringPlan {
    dtl::vector<TSpringLink> mLinks;
    dtl::vector<TSpringSpan> mSpans; // one per chain

    void Clear();
};

// Everything one axis keeps between solves.
struct TSpringAxis {
    dtl::vector<guiSpring> mSprings;        // declared, then automatic springs
    dtl::vector<guiSpring> mControlSprings; // one per control, at its index
    dtl::vector<guiSpringChain> mChains;
    TSpringPlan mPlan; // of the three lists above

    void Clear();
};

// What the solves of both axes set on one control when they are made at
// once: per entry (x, y, width, height) the last value it was set to and how
// many times.
struct TFrameMoves {
    float mValue[4] = {};
    std::uint32_t mMoves[4] = {};
};

// The design frame the springs are read in.
struct TSpringFrame {
    float mWidth = 0.0f;      // design width: the far border of a horizontal spring
    float mHeight = 0.0f;     // design height: the far border of a vertical spring
    bool mAutoSprings = true; // false: "no_auto_springs" is set
};

// ---- Building -------------------------------------------------------------------
// Reads a configuration's "springs" list and builds both axes from the
// controls' current positions and sizes. Entries missing an end, or with an
// end that is not an id, are skipped; a name matching no control stands for
// the border. True when both axes were built. False, with both axes left
// empty and the reason logged, when an axis cannot be built (see
// FillChains), when there are more than kMaxSpringControls controls, or when
// memory runs out. Nothing happens, and the answer is true, when `list` is
// empty (not a valid lock): the axes stay as they are.
[[nodiscard]] bool LoadSprings(const res::CResLock& list, CControl* const* controls, std::uint32_t controlCount,
                               const TSpringFrame& frame, TSpringAxis& horizontal, TSpringAxis& vertical);

// One axis's spring and control-spring lists from the definitions: each
// definition in order, then, per control, its control spring and, with
// automatic springs on, a soft spring from the border when no spring ends at
// it and one to the border when none leaves it (navigation springs count as
// present). `extent` is the design width (height). Every control index in
// `defs` must be below controlCount or be kSpringBorder; others are taken as
// the border. False only when memory runs out (the lists are then empty).
[[nodiscard]] bool FillSpringList(const TSpringDef* defs, std::uint32_t count, CControl* const* controls,
                                  std::uint32_t controlCount, float extent, bool autoSprings,
                                  dtl::vector<guiSpring>& springs, dtl::vector<guiSpring>& controlSprings,
                                  bool vertical);

// Every chain of the springs: one per path from each spring leaving the
// border, depth first, springs in list order, stopping at the border or at
// a control no non-navigation spring leaves. False, with `chains` empty,
// when a path would hold more than kMaxChainSprings springs (a cycle among
// controls is such a path), when the paths exceed kMaxChains, or when memory
// runs out.
[[nodiscard]] bool FillChains(const dtl::vector<guiSpring>& springs, dtl::vector<guiSpringChain>& chains);

// The plan of the lists' chains. False, with the plan empty, when memory
// runs out. The plan holds for these lists until a spring's softness or
// length, or the chains, change.
[[nodiscard]] bool FillSpringPlan(const dtl::vector<guiSpring>& springs, const dtl::vector<guiSpring>& controlSprings,
                                  const dtl::vector<guiSpringChain>& chains, TSpringPlan& plan);

// Springs leaving `control` that are not navigation springs.
std::int32_t CountChilds(const dtl::vector<guiSpring>& springs, std::int32_t control);
// Index of the first spring marked in conflict, or -1.
std::int32_t CheckConflict(const dtl::vector<guiSpring>& springs);

// ---- Solving --------------------------------------------------------------------
// Over the chain's springs: the number (CountSoftSprings) or the summed
// design length (CountSoftSpringsWeight) of the soft springs, plus each soft
// control spring of a control the chain leaves. The control a chain stops at
// is not counted. Spring indices outside the lists count nothing.
std::int32_t CountSoftSprings(const dtl::vector<guiSpring>& springs, const dtl::vector<guiSpring>& controlSprings,
                              const guiSpringChain& chain);
std::int32_t CountSoftSpringsWeight(const dtl::vector<guiSpring>& springs, const dtl::vector<guiSpring>& controlSprings,
                                    const guiSpringChain& chain);
// Sets the amount once: a second, different amount marks a conflict and the
// first one stays.
inline void ResizeASpring(std::int32_t amount, guiSpring& spring)
{
    if (!spring.mResized) {
        spring.mResize = amount;
        spring.mResized = true;
    } else if (spring.mResize != amount) {
        spring.mConflict = true;
    }
}
// Shares `delta` over the chain's soft elements in proportion to their
// lengths, each share truncated toward zero (a chain may fall a few pixels
// short). A chain of soft weight 0 takes nothing.
void ComputeResizeForSpringChain(std::int32_t delta, dtl::vector<guiSpring>& springs,
                                 dtl::vector<guiSpring>& controlSprings, const guiSpringChain& chain);
// Settles the conflict on `spring`: of the chains holding it, the one with
// the most hard elements (springs minus soft elements; the earliest on a
// tie) is cleared and shared again.
void ResolveConflictWithSpring(std::int32_t spring, std::int32_t delta, dtl::vector<guiSpring>& springs,
                               dtl::vector<guiSpring>& controlSprings, const dtl::vector<guiSpringChain>& chains);
// Solves one axis for a change of `delta` design pixels and moves and sizes
// the controls the chains reach (animated when `animate`). `controls` are
// the controls the lists were built from; indices at or past controlCount
// are passed over.
void ResizeWithSpringChains(std::int32_t delta, dtl::vector<guiSpring>& springs, dtl::vector<guiSpring>& controlSprings,
                            const dtl::vector<guiSpringChain>& chains, CControl* const* controls,
                            std::uint32_t controlCount, bool vertical, bool animate);
// ResizeWithSpringChains over the axis's plan (the same amounts, flags,
// moves and sizes in the same order); over its chains when the plan does not
// match them.
void ResizeAxis(std::int32_t delta, TSpringAxis& axis, CControl* const* controls, std::uint32_t controlCount,
                bool vertical, bool animate);
// ResizeAxis(deltaX, horizontal, ..., false, false) and then
// ResizeAxis(deltaY, vertical, ..., true, false): the same amounts and
// flags, and the same values, shown values, marks and change counts on the
// controls. When no control's x, y, width or height is bound, the moves of
// both axes are noted in `moves` (scratch, kept to save its allocation) and
// each control is then moved once for all of them.
void ResizeBothAxesAtOnce(std::int32_t deltaX, std::int32_t deltaY, TSpringAxis& horizontal, TSpringAxis& vertical,
                          CControl* const* controls, std::uint32_t controlCount, dtl::vector<TFrameMoves>& moves);

} // namespace qor::gui
