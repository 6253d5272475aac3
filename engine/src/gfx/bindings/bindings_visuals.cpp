// Inspection binders of visuals, particle systems, lens flares and
// materials.
#include "BindingHelpers.h"
#include "gal/Geometry.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CVisual.h"
#include "gfx/bindings/bindings_scene.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualPS.h"
#include "vyn/bindings/BindedObj.h"

namespace qor::gfx {

namespace {

using namespace binding;

// The visual of kind V: under V's own id any non-null object; under the
// visual id only one whose kind name is V's. `pass` tells the caller to let
// the walk go on untouched.
template <class V> V* VisualOfKind(dtl::TTypeId type, const void* object, bool& pass)
{
    pass = false;
    auto* any = const_cast<void*>(object);
    if (type == dtl::TypeId<V>()) return static_cast<V*>(any);
    if (type != dtl::TypeId<CVisual>()) return nullptr;
    auto* visual = static_cast<CVisual*>(any);
    if (!visual || !(visual->GetType() == V::GetClassType())) {
        pass = true;
        return nullptr;
    }
    return static_cast<V*>(visual);
}

template <class V> bool KindGet(dtl::TTypeId type, CPropTable& out, const void* object)
{
    bool pass = false;
    const V* v = VisualOfKind<V>(type, object, pass);
    return v ? v->GetProperties(out) : pass;
}

template <class V> bool KindSet(dtl::TTypeId type, const CPropTable& in, void* object)
{
    bool pass = false;
    V* v = VisualOfKind<V>(type, object, pass);
    return v ? v->SetProperties(in) : pass;
}

using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;

} // namespace

// ---- Visuals ----

TVisualBindings::TVisualBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TVisualBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TVisualBindings::SetProperties>();
}

bool TVisualBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CVisual>() || !object) return false;
    const auto* visual = static_cast<const CVisual*>(object);
    bool ok = Added(out.Add<HStr>(gid_Category, HStr("Visual"))) &&
              Added(out.Add<unsigned>(gid_PolyCount, visual->GetPolyCount())) &&
              Added(out.Add<HStr>(gid_Category, gid_Materials));
    for (std::uint32_t i = 0; ok && i < visual->GetMaterialCount(); ++i)
        ok = AddRef(out, visual->GetMaterialName(i), visual->GetMaterial(i));
    return ok && Added(out.Add<HStr>(gid_Category, HStr()));
}

bool TVisualBindings::SetProperties(dtl::TTypeId, const CPropTable&, void*) { return true; }

TVisualPSBindings::TVisualPSBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &KindGet<CVisualPS>>();
    mSetProperties = dtl::static_delegate<TSetProps, &KindSet<CVisualPS>>();
}

TVisualLensFlareBindings::TVisualLensFlareBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &KindGet<CVisualLensFlare>>();
    mSetProperties = dtl::static_delegate<TSetProps, &KindSet<CVisualLensFlare>>();
}

// ---- Materials ----

TMaterialBindings::TMaterialBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TMaterialBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TMaterialBindings::SetProperties>();
}

bool TMaterialBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CMaterial>() || !object) return false;
    const auto* material = static_cast<const CMaterial*>(object);
    // The subsets as a nested table of read-only references; they point into
    // the geometry, which the table keeps alive with a count of its own so
    // that no reference outlives what it points into.
    CPropTable subsets;
    const TGeoRef* geometry = material->GetParam<TGeoRef>(0);
    const gal::CGeometry* geo = geometry ? geometry->get() : nullptr;
    bool ok = true;
    for (const std::uint32_t index : material->GetSubsets()) {
        if (!geo || index >= geo->GetSubSetCount()) continue;
        const gal::CSubSet& subset = geo->GetSubSet(index);
        vynBindedObj ref;
        ref._init(dtl::TypeId<gal::CSubSet>(), const_cast<gal::CGeometry*>(geo), nullptr, &subset);
        ok = ok && Added(subsets.Add<vynBindedObj>(subset.mName.IsEmpty() ? gid_Default : subset.mName, ref));
    }
    vynBindedObj subsetRef;
    subsetRef._init(dtl::TypeId<TPropTableImp>(), subsets.GetImp(), subsets.GetImp(), subsets.GetImp());
    const gal::CShaderInstance* instance = material->GetInstance();
    auto* editable = const_cast<gal::CShaderInstance*>(instance);
    vynBindedObj shaderRef;
    shaderRef._init(dtl::TypeId<gal::CShaderInstance>(), editable, editable, instance);
    return ok && Added(out.Add<vynBindedObj>(gid_SubSets, subsetRef)) &&
           Added(out.Add<vynBindedObj>(gid_Shader, shaderRef));
}

bool TMaterialBindings::SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    if (type != dtl::TypeId<CMaterial>() || !object) return false;
    auto* material = static_cast<CMaterial*>(object);
    const gal::CShaderInstance* instance = material->GetInstance();
    const std::uint32_t count = instance ? instance->GetParams().size() : 0u;
    // Entries match parameters by position; only marked ones of the
    // parameter's own value type are written, so an unchanged table leaves
    // a shared instance shared.
    for (std::uint32_t p = 0; p < count && p < in.GetSize(); ++p) {
        if (!in.GetFlags(p)) continue;
        (void)material->SetParamValue(p, in.GetType(p), in.GetValuePtr(p));
    }
    return true;
}

} // namespace qor::gfx
