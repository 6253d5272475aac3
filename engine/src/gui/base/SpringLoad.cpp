// Reading a configuration's "springs" list into both axes.
//
//   .springs [
//       { .type soft .left border .right Title }             horizontal
//       { .type hard .top Title .bottom List }               vertical
//       { .type soft .left A .right B .top A .bottom B }     one of each
//   ]
//
// The list comes from a UI file: every node is read through the lock's
// bounded accessors and its type checked before use.

#include "gui/base/CControl.h"
#include "gui/base/SpringSolver.h"
#include "gui/guiGID.h"
#include "res/CResLock.h"
#include "vyn/Notify.h"

namespace qor::gui {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// An id value, or the empty name for anything else.
HStrNS IdOf(const res::CResLock& node) { return node.GetType() == res::eId ? node.AsStrId(HStrNS()) : HStrNS(); }

// The first control of that name; the border for "border" and for a name
// that matches no control.
std::int32_t Resolve(const HStrNS& name, CControl* const* controls, std::uint32_t controlCount)
{
    if (name == gid_border) return kSpringBorder;
    for (std::uint32_t c = 0; c < controlCount; ++c)
        if (controls[c] && controls[c]->GetName() == name) return static_cast<std::int32_t>(c);
    return kSpringBorder;
}

std::int32_t TypeOf(const res::CResLock& entry)
{
    const HStrNS type = IdOf(entry.DictFind(gid_type));
    if (type == gid_hard) return eSpringDefHard;
    if (type == gid_soft) return eSpringDefSoft;
    return eSpringDefNavigation;
}

// One axis: definitions from the entries holding both of its keys, then the
// lists and the chains.
bool BuildAxis(const res::CResLock& list, const HStrNS& firstKey, const HStrNS& secondKey, CControl* const* controls,
               std::uint32_t controlCount, float extent, bool autoSprings, bool vertical, TSpringAxis& axis)
{
    const std::uint32_t entries = list.GetCount();
    // A screen declares a few springs: those fit here, without a block of
    // their own on every screen change.
    constexpr std::uint32_t kLocalDefs = 32;
    TSpringDef local[kLocalDefs];
    dtl::vector<TSpringDef> more;
    TSpringDef* defs = local;
    if (entries > kLocalDefs) {
        if (!more.resize(entries)) return false;
        defs = more.data();
    }
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const res::CResLock entry = list.ArrayVal(i);
        if (entry.GetType() != res::eDict) continue;
        const HStrNS first = IdOf(entry.DictFind(firstKey));
        const HStrNS second = IdOf(entry.DictFind(secondKey));
        if (first.IsEmpty() || second.IsEmpty()) continue;
        TSpringDef& def = defs[count++];
        def.mType = TypeOf(entry);
        def.mFirst = Resolve(first, controls, controlCount);
        def.mSecond = Resolve(second, controls, controlCount);
    }
    return FillSpringList(defs, count, controls, controlCount, extent, autoSprings, axis.mSprings, axis.mControlSprings,
                          vertical) &&
           FillChains(axis.mSprings, axis.mChains) &&
           FillSpringPlan(axis.mSprings, axis.mControlSprings, axis.mChains, axis.mPlan);
}

} // namespace

bool LoadSprings(const res::CResLock& list, CControl* const* controls, std::uint32_t controlCount,
                 const TSpringFrame& frame, TSpringAxis& horizontal, TSpringAxis& vertical)
{
    if (list.IsEmpty()) return true;
    if (!controls) controlCount = 0;
    for (std::uint32_t c = 0; c < controlCount; ++c) {
        if (!QOR_CHECK(controls[c] != nullptr, "springs: control %u of the layout is missing", c)) {
            horizontal.Clear();
            vertical.Clear();
            return false;
        }
    }
    if (!QOR_CHECK(controlCount <= kMaxSpringControls, "springs: %u controls are more than springs can name (%u)",
                   controlCount, kMaxSpringControls)) {
        horizontal.Clear();
        vertical.Clear();
        return false;
    }
    // Anything but a list of entries gives no declared spring; the automatic
    // springs are still made.
    const res::CResLock entries = list.GetType() == res::eArray ? list : res::CResLock();
    const bool built = BuildAxis(entries, gid_left, gid_right, controls, controlCount, frame.mWidth, frame.mAutoSprings,
                                 false, horizontal) &&
                       BuildAxis(entries, gid_top, gid_bottom, controls, controlCount, frame.mHeight,
                                 frame.mAutoSprings, true, vertical);
    if (!built) {
        horizontal.Clear();
        vertical.Clear();
    }
    return built;
}

} // namespace qor::gui
