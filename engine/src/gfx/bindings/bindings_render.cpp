// Inspection binders of the render parameters.
#include "gfx/bindings/bindings_render.h"

#include "BindingHelpers.h"
#include "gal/base/ColorProp.h"
#include "gfx/gfxGID/gfxGID.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

// TShadowsBinder and TShadowMapBinder put values of these two enum types into tables. The names
// are fully qualified because the lines stand outside the namespace.
QOR_PROP_TYPE_INSTANTIATE(::qor::gfx::TRenderShadows::EShadowType);
QOR_PROP_TYPE_INSTANTIATE(::qor::gfx::TRenderShadowMap::EProjectionType);

namespace qor::gfx {

using namespace binding;

namespace {

using TShadows = TRenderShadows;

// A reference into the record, writable or read-only; no owner.
template <class T> bool AddPart(CPropTable& out, const HStr& key, const T& part, bool writable)
{
    vynBindedObj ref;
    // With a null owner the reference does not keep the record alive, so the render parameters
    // must outlive each table that points into them. A null third argument leaves only the
    // read-only pointer.
    ref._init(dtl::TypeId<T>(), nullptr, writable ? const_cast<T*>(&part) : nullptr, &part);
    return Added(out.Add<vynBindedObj>(key, ref));
}

bool AddPass(CPropTable& out, const HStr& key, const galPass& pass) { return AddPart(out, key, pass, false); }

// The boolean entry of that key, either variant of the type; false when
// there is none.
bool ReadBool(const CPropTable& in, const HStr& key)
{
    const std::uint32_t i = in.Find(key, PropTypeOf<bool>());
    // The index is tested before it is used, and the value pointer is tested again below, so a
    // missing key reads as false.
    const bool* value = i == CPropTable::INVALID_PROPERTY ? nullptr : in.GetValueAs<bool>(i);
    return value && *value;
}

} // namespace

bool TRenderParamsBinder::_GetProperties(CPropTable& out, const TRenderParams& params)
{
    // These entries are references and not copies: a write through one changes params itself. Each
    // carries the type id of its part, which is how a part can be inspected on its own.
    return AddPart(out, gid_Passes, params.Passes, true) && AddPart(out, gid_Reflection, params.Reflection, true) &&
           AddPart(out, gid_Lighting, params.Lighting, true) && AddPart(out, gid_Shadows, params.Shadows, true) &&
           AddPart(out, gid_Fog, params.Fog, true);
}

bool TRenderPassesBinder::_GetProperties(CPropTable& out, const TRenderParams::TPasses& passes)
{
    // The group of passes is handed out as writable, yet each pass inside it is added through
    // AddPass and is read-only.
    return AddPass(out, gid_Opaque, passes.Opaque) && AddPass(out, gid_Blend, passes.Blend) &&
           AddPass(out, gid_Test, passes.Test) && AddPass(out, gid_ZFill, passes.ZFill);
}

bool TReflectionBinder::_GetProperties(CPropTable& out, const TRenderParams::TReflection& reflection)
{
    return Added(out.Add<bool>(gid_Enabled, reflection.Enabled)) &&
           AddPass(out, gid_OpaquePass, reflection.OpaquePass) && AddPass(out, gid_BlendPass, reflection.BlendPass) &&
           AddPass(out, gid_TestPass, reflection.TestPass) && AddPass(out, gid_ZFillPass, reflection.ZFillPass) &&
           Added(out.Add<bool>(gid_Render2Texure, reflection.Render2Texure)) &&
           Added(out.Add<gal::TColor>(gid_ClearColor, reflection.ClearColor));
}

bool TReflectionBinder::_SetProperties(const CPropTable& in, TRenderParams::TReflection& reflection)
{
    // Entries are found by key here, so their order does not matter. A switch that is missing from
    // the table is written as false, whereas a missing colour changes nothing; a caller that means
    // to keep a switch must include it. The four passes are not read back.
    reflection.Enabled = ReadBool(in, gid_Enabled);
    reflection.Render2Texure = ReadBool(in, gid_Render2Texure);
    // A table without the colour keeps the colour the reflection has, rather
    // than a made-up one.
    const std::uint32_t i = in.Find(gid_ClearColor, PropTypeOf<gal::TColor>());
    if (const gal::TColor* colour = i == CPropTable::INVALID_PROPERTY ? nullptr : in.GetValueAs<gal::TColor>(i))
        reflection.ClearColor = *colour;
    return true;
}

bool TLightingBinder::_GetProperties(CPropTable& out, const TRenderParams::TLighting& lighting)
{
    return Added(out.Add<bool>(gid_Enabled, lighting.Enabled)) &&
           Added(out.Add<unsigned>(gid_LightsPerObject, lighting.LightsPerObject));
}

bool TShadowsBinder::_GetProperties(CPropTable& out, const TShadows& shadows)
{
    // The conversion gives the entry the enum's own type instead of the type of the field.
    return Added(out.Add<TShadows::EShadowType>(gid_ShadowType, TShadows::EShadowType(shadows.ShadowType))) &&
           AddPart(out, gid_ShadowMap, shadows.ShadowMap, true) && AddPart(out, gid_Plannar, shadows.Plannar, true);
}

bool TShadowMapBinder::_GetProperties(CPropTable& out, const TRenderShadowMap& map)
{
    using EProjection = TRenderShadowMap::EProjectionType;
    return Added(out.Add<EProjection>(gid_ProjectionType, EProjection(map.ProjectionType))) &&
           Added(out.Add<unsigned>(gid_Size, map.Size)) && AddPass(out, gid_Pass, map.Pass);
}

bool TPlannarBinder::_GetProperties(CPropTable& out, const TShadows::TPlannar& plannar)
{
    // The plane is copied out of its four array elements, so unlike the referenced parts its entry
    // has no link to the record.
    const GVec4<float> plane(plannar.Plane[0], plannar.Plane[1], plannar.Plane[2], plannar.Plane[3]);
    return Added(out.Add<GVec4<float>>(gid_Plane, plane)) && AddPass(out, gid_Pass, plannar.Pass);
}

bool TFogBinder::_GetProperties(CPropTable& out, const TRenderParams::TFog& fog)
{
    return Added(out.Add<bool>(gid_Enabled, fog.Enabled)) && AddPart(out, gid_Params, fog.Params, true);
}

bool DefaultBindings_Render(bool add)
{
    // The first Bind that returns false ends the chain without undoing the earlier ones. If the
    // reflection binder fails, the two before it have already run and the five after it are not
    // called, whether add is true or false.
    return TRenderParamsBinder::Bind(add) && TRenderPassesBinder::Bind(add) && TReflectionBinder::Bind(add) &&
           TLightingBinder::Bind(add) && TShadowsBinder::Bind(add) && TShadowMapBinder::Bind(add) &&
           TPlannarBinder::Bind(add) && TFogBinder::Bind(add);
}

} // namespace qor::gfx
