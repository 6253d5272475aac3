#pragma once
// Inspection binders of the render parameters a preset draws with: the
// record and each of its sub-records (passes, reflection, lighting, shadows
// with their shadow map and planar shadow, fog), one binder per type, each
// answering only for its own type id. The record lists its sub-records as
// references into itself, without an owner: a table's references are valid
// only while the record lives. Everything can be read; only the reflection's
// "Enabled", "Render2Texure" and "ClearColor" can be written back.

#include "gfx/api/TRenderParams.h"
#include "vyn/bindings/CBinder.h"
#include "vyn/ptable/CPropType.h"

namespace qor::gfx {

// The shadow sub-records by type (their members share their names).
using TRenderShadows = decltype(TRenderParams::Shadows);
using TRenderShadowMap = decltype(TRenderShadows::ShadowMap);

} // namespace qor::gfx

// The two enumerations as property values: a 32-bit word each, without
// value names.
QOR_PROP_TYPE_EXTERN(::qor::gfx::TRenderShadows::EShadowType);
QOR_PROP_TYPE_EXTERN(::qor::gfx::TRenderShadowMap::EProjectionType);

namespace qor::gfx {

// "Passes", "Reflection", "Lighting", "Shadows", "Fog": writable references
// to the sub-records.
struct TRenderParamsBinder : CBinder<TRenderParams, TRenderParamsBinder> {
    static bool _GetProperties(CPropTable& out, const TRenderParams& params);
};
// "Opaque", "Blend", "Test", "ZFill": read-only references to the passes.
struct TRenderPassesBinder : CBinder<TRenderParams::TPasses, TRenderPassesBinder> {
    static bool _GetProperties(CPropTable& out, const TRenderParams::TPasses& passes);
};
// "Enabled", the four passes as read-only references ("OpaquePass",
// "BlendPass", "TestPass", "ZFillPass"), "Render2Texure", "ClearColor".
struct TReflectionBinder : CBinder<TRenderParams::TReflection, TReflectionBinder> {
    static bool _GetProperties(CPropTable& out, const TRenderParams::TReflection& reflection);
    // "Enabled" and "Render2Texure" as booleans (missing or of another type:
    // false), "ClearColor" as a colour (missing or of another type: the
    // colour stays). Always true; nothing else is read.
    static bool _SetProperties(const CPropTable& in, TRenderParams::TReflection& reflection);
};
// "Enabled", "LightsPerObject".
struct TLightingBinder : CBinder<TRenderParams::TLighting, TLightingBinder> {
    static bool _GetProperties(CPropTable& out, const TRenderParams::TLighting& lighting);
};
// "ShadowType" (the enumeration), "ShadowMap" and "Plannar" as writable
// references.
struct TShadowsBinder : CBinder<TRenderShadows, TShadowsBinder> {
    static bool _GetProperties(CPropTable& out, const TRenderShadows& shadows);
};
// "ProjectionType" (the enumeration), "Size", "Pass" (read-only reference).
struct TShadowMapBinder : CBinder<TRenderShadowMap, TShadowMapBinder> {
    static bool _GetProperties(CPropTable& out, const TRenderShadowMap& map);
};
// "Plane" (four floats), "Pass" (read-only reference).
struct TPlannarBinder : CBinder<TRenderShadows::TPlannar, TPlannarBinder> {
    static bool _GetProperties(CPropTable& out, const TRenderShadows::TPlannar& plannar);
};
// "Enabled", "Params" (a writable reference to the fog's parameters, which
// have no binder).
struct TFogBinder : CBinder<TRenderParams::TFog, TFogBinder> {
    static bool _GetProperties(CPropTable& out, const TRenderParams::TFog& fog);
};

// Registers (add) or removes the eight binders, in the order above; removal
// runs in the same order. The first step the registry refuses ends it with
// false, the later steps not run.
[[nodiscard]] bool DefaultBindings_Render(bool add);

} // namespace qor::gfx
