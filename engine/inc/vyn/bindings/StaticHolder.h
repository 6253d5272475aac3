#pragma once
// A binding holder whose slots call free (or static member) functions fixed
// at compile time. Holders made from the same functions compare equal, so
// the holder a binder set adds can be made again to remove it.
#include "dtl/delegate.h"
#include "vyn/bindings/bindings.h"

namespace qor::vyn {

using TBindGetFn = bool(dtl::TTypeId, CPropTable&, const void*);
using TBindSetFn = bool(dtl::TTypeId, const CPropTable&, void*);
using TBindDoFn = bool(dtl::TTypeId, const CPropTable&, void*, const TBindName&);

// Each argument is a function of the slot's signature, or null to leave the
// slot empty.
template <TBindGetFn* Props, TBindSetFn* Set, TBindGetFn* Actions, TBindDoFn* Do> TBindHolder StaticBindHolder()
{
    TBindHolder h;
    if constexpr (Props != nullptr) h.mGetProperties = dtl::static_delegate<TBindGetFn, Props>();
    if constexpr (Set != nullptr) h.mSetProperties = dtl::static_delegate<TBindSetFn, Set>();
    if constexpr (Actions != nullptr) h.mGetActions = dtl::static_delegate<TBindGetFn, Actions>();
    if constexpr (Do != nullptr) h.mDoAction = dtl::static_delegate<TBindDoFn, Do>();
    return h;
}

} // namespace qor::vyn
