// The back end's binding set: the render API, the render manager and its
// resource lists, and the order in which every back-end binder registers.
#include "gal/bindings/galBindings.h"

#include "BinderCommon.h"

#include "gal/BakedTexture.h"
#include "gal/Geometry.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/Variation.h"
#include "gal/base/ProgramBase.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/TextureBase.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

namespace gal {
// A declaration is enough here because only a null pointer of this type is passed to Held and
// nothing is read through it. Code that uses a member needs the full definition.
class CRenderMachine;
} // namespace gal

// The list copies the keeper found through the manager's render API at construction. A null
// manager, or one without a render API, gives a null keeper instead of a read through a null
// pointer.
template <std::uint32_t N>
RenderManager_ResourceList<N>::RenderManager_ResourceList(gal::CRenderManager* manager)
    : mManager(manager), mKeeper(manager && manager->GetRenderAPI() ? manager->GetRenderAPI()->mKeeper : nullptr)
{}

// The constructor body is in this source file, so these instantiations let other translation units
// link against it. A sixth list needs its own line here, a branch in TResourceListBinder and a
// Bind call.
template class RenderManager_ResourceList<0>;
template class RenderManager_ResourceList<1>;
template class RenderManager_ResourceList<2>;
template class RenderManager_ResourceList<3>;
template class RenderManager_ResourceList<4>;

// The per-resource step of a list's walk: one counted reference per resource,
// keyed by its name, appended after the others (equal names stay apart).
template <class T> struct add_properties_helper {
    // Returns true on both paths, and the result of Add is dropped, so this step never reports a
    // failed entry to the walk that calls it.
    bool forall(const T* resource)
    {
        if (!resource) return true;
        auto* object = const_cast<T*>(resource);
        vynBindedObj ref;
        // The resource is passed as its own owner, so T must itself be counted. Held, by contrast,
        // lets a different object be the owner.
        ref._init(dtl::TypeId<T>(), object, object, object);
        (void)mTable->Add<vynBindedObj>(resource->GetName(), ref);
        return true;
    }
    CPropTable* mTable;
};

namespace gal {

using namespace binding;

namespace {

// Separates what is counted from what is pointed at: the entry refers to the object but counts on
// its owner. For a null object the owner is ignored and the reference stays empty.
template <class T> vynBindedObj Held(dtl::CRefCount* owner, T* object)
{
    vynBindedObj ref;
    if (object) ref._init(dtl::TypeId<T>(), owner, object, object);
    return ref;
}

// Makes a new list for each call, and the list is its own owner. Nothing else here keeps it, so
// its life depends on the references taken from it.
template <std::uint32_t N> vynBindedObj List(CRenderManager* manager)
{
    auto* list = dtl::NewRefCounted<RenderManager_ResourceList<N>>(manager);
    return Held<RenderManager_ResourceList<N>>(list, list);
}

// Adapts a ForEach method of the manager to the property table. T is deduced from the delegate
// type in the method's signature, so the call sites needn't name it. The delegate points at a
// helper on this stack frame, so the walk must not keep it after returning.
template <class T>
bool Walk(bool (CRenderManager::*walk)(const dtl::delegate<bool(const T*)>&) const, const CRenderManager& manager,
          CPropTable& out)
{
    add_properties_helper<T> helper{&out};
    return (manager.*walk)(dtl::delegate<bool(const T*)>(&helper, &add_properties_helper<T>::forall));
}

} // namespace

// The additions are chained with &&, so the first failure ends the method with false while the
// entries already added stay in the table. The keeper, not the object shown, is the owner of each
// entry.
bool TRenderAPIBinder::_GetProperties(CPropTable& out, const CRenderAPI& api)
{
    // No render machine exists in this system: the entry refers to nothing.
    return Added(out.Add<vynBindedObj>(kRenderManager, Held(api.mKeeper, api.mRenderManager))) &&
           Added(out.Add<vynBindedObj>(kRenderTarget, Held(api.mKeeper, api.mRenderTarget))) &&
           Added(out.Add<vynBindedObj>(kRenderMachine, Held<CRenderMachine>(api.mKeeper, nullptr)));
}

bool TRenderManagerBinder::_GetProperties(CPropTable& out, const CRenderManager& manager)
{
    auto* self = const_cast<CRenderManager*>(&manager);
    // The position in this array is the list's template index, which TResourceListBinder turns
    // into a walk: 0 textures, 1 shaders, 2 geometries, 3 baked textures, 4 targets. Changing one
    // order without the other would put resources under the wrong key.
    const vynBindedObj lists[] = {List<0>(self), List<1>(self), List<2>(self), List<3>(self), List<4>(self)};
    // Targets in use and free ones both count: 3 in use and 2 free give 5.
    const std::uint32_t targets = manager.mTargetsInUse.size() + manager.mFreeTargets.size();
    // The pools' live counts: what their walks visit.
    return Added(out.Add<std::uint32_t>(kShaderCount, manager.mShaders.GetLiveCount())) &&
           Added(out.Add<std::uint32_t>(kTextureCount, manager.mTextures.GetLiveCount())) &&
           Added(out.Add<std::uint32_t>(kBakedTextureCount, manager.mBakedTextures.GetLiveCount())) &&
           Added(out.Add<std::uint32_t>(kGeometryCount, manager.mGeometries.GetLiveCount())) &&
           Added(out.Add<std::uint32_t>(kTargetsCount, targets)) && Added(out.Add<vynBindedObj>(kTextures, lists[0])) &&
           Added(out.Add<vynBindedObj>(kShaders, lists[1])) && Added(out.Add<vynBindedObj>(kGeometries, lists[2])) &&
           Added(out.Add<vynBindedObj>(kBakedTextures, lists[3])) && Added(out.Add<vynBindedObj>(kTargets, lists[4]));
}

template <std::uint32_t N>
bool TResourceListBinder<N>::_GetProperties(CPropTable& out, const RenderManager_ResourceList<N>& list)
{
    // A list without a manager is shown as empty and counts as a success.
    if (!list.mManager) return true;
    const CRenderManager& manager = *list.mManager;
    // The choice is made at compile time, so each instantiation contains one walk. An index above
    // 3 falls through to the targets.
    if constexpr (N == 0)
        return Walk(&CRenderManager::ForEachTexture, manager, out);
    else if constexpr (N == 1)
        return Walk(&CRenderManager::ForEachShader, manager, out);
    else if constexpr (N == 2)
        return Walk(&CRenderManager::ForEachGeometry, manager, out);
    else if constexpr (N == 3)
        return Walk(&CRenderManager::ForEachBakedTexture, manager, out);
    else
        return Walk(&CRenderManager::ForEachTarget, manager, out);
}

// One chain serves both adding and removing, in the same order. The first Bind that returns false
// ends it, and the binders handled before that stay as they are.
bool DefaultBindings(bool add)
{
    // Several binders of one id answer in this order: the resource's entries
    // come before the texture's, geometry's, shader's and baked texture's.
    return TRenderAPIBinder::Bind(add) && TRenderManagerBinder::Bind(add) && TResourceListBinder<0>::Bind(add) &&
           TResourceListBinder<1>::Bind(add) && TResourceListBinder<2>::Bind(add) &&
           TResourceListBinder<3>::Bind(add) && TResourceListBinder<4>::Bind(add) && TShaderInstanceBinder::Bind(add) &&
           TShaderPassBinder::Bind(add) && TSubSetBinder::Bind(add) && TVariationBinder::Bind(add) &&
           TResourceBinder::Bind(add) && TResourceBinder::Bind<CTextureBase>(add) &&
           TResourceBinder::Bind<CGeometry>(add) && TResourceBinder::Bind<CShader>(add) &&
           TResourceBinder::Bind<CBakedTexture>(add) && TPixelModeBinder::Bind(add) &&
           TTextureBinder::Bind<CResource>(add) && TTextureBinder::Bind(add) &&
           TBakedTextureBinder::Bind<CResource>(add) && TBakedTextureBinder::Bind(add) &&
           TGeometryBinder::Bind<CResource>(add) && TGeometryBinder::Bind(add) && TShaderBinder::Bind<CResource>(add) &&
           TShaderBinder::Bind(add) && TProgramBinder::Bind(add) && TStageBinder<CPixelProgram>::Bind(add) &&
           TStageBinder<CVertexProgram>::Bind(add);
}

} // namespace gal
} // namespace qor
