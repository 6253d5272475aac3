// Inspection bindings of the statistics manager.
#include "vyn/bindings/bindings_stats.h"

#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/stats.h"

namespace qor::vyn {

TStatManagerBindings::TStatManagerBindings()
{
    mGetProperties =
        dtl::static_delegate<bool(dtl::TTypeId, CPropTable&, const void*), &TStatManagerBindings::GetProperties>();
}

bool TStatManagerBindings::GetProperties(dtl::TTypeId, CPropTable& out, const void* object)
{
    if (!object) return false;
    const auto& manager = *static_cast<const CStatManager*>(object);
    for (const CStatGroup& g : manager) {
        // The bound object keeps the table alive; a group without statistics
        // has no table and gives a bound object with null pointers.
        TPropTableImp* values = g.mValues.GetImp();
        vynBindedObj obj;
        obj._init(dtl::TypeId<TPropTableImp>(), values, nullptr, values);
        out.Add(g.mName, obj);
    }
    return true;
}

bool defaultBindings_stats(bool add)
{
    const TStatManagerBindings holder;
    return add ? AddBind(dtl::TypeId<CStatManager>(), holder) : RemoveBind(dtl::TypeId<CStatManager>(), holder);
}

bool extraBindings_stats(bool) { return true; }

} // namespace qor::vyn
