// Inspection bindings of the graphics back end.
//
// The render API's binding is here; the bindings of the other back-end types
// (render manager, shaders, instances, passes, variations, programs,
// textures) join this set with the engine inspection module.
#include "gal/RenderAPI.h"

#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/bindings.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gal {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

template <class T> vynBindedObj Bound(T* object)
{
    vynBindedObj obj;
    if (object) obj._init(dtl::TypeId<T>(), nullptr, object, object);
    return obj;
}

bool GetRenderAPIProperties(dtl::TTypeId, CPropTable& out, const void* object)
{
    if (!object) return false;
    const auto& api = *static_cast<const CRenderAPI*>(object);
    out.Add(HStr("RenderManager"), Bound(api.mRenderManager));
    out.Add(HStr("RenderTarget"), Bound(api.mRenderTarget));
    return true;
}

vyn::TBindHolder RenderAPIBindings()
{
    vyn::TBindHolder holder;
    holder.mGetProperties =
        dtl::static_delegate<bool(dtl::TTypeId, CPropTable&, const void*), &GetRenderAPIProperties>();
    return holder;
}

} // namespace

bool DefaultBindings(bool add)
{
    const vyn::TBindHolder holder = RenderAPIBindings();
    return add ? vyn::AddBind(dtl::TypeId<CRenderAPI>(), holder) : vyn::RemoveBind(dtl::TypeId<CRenderAPI>(), holder);
}

} // namespace qor::gal
