// The engine service's render presets: the "RenderPreset" entry of the
// engine configuration and the reflection-scale setter.
//
//   .RenderPreset {
//       .Name 'Rink'
//       .Config {
//           .BlendSorter 'SortByLayer'                  // None, SortByZ, SortByLayer
//           .Reflection { .Enabled true .Render2Texture true .Scale 0.5
//                         .ClearColor [ 0.0 0.0 0.0 1.0 ] }
//           .Lighting { .Enabled true .LightsPerObject 2 }
//           .Shadows { .Type 'ShadowMap' }               // None, ShadowMap, Plannar
//       }
//   }
// Every key of "Config" is optional: a missing one keeps the value of the
// preset the new one is copied from.
#include "gut/app/Engine.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// A name node's interned name; the empty name for anything else.
HStrNS NameOf(const res::CResLock& node) { return node.GetType() == res::eId ? node.AsStrId(HStrNS()) : HStrNS(); }

// An array of exactly four numbers: a plain array of four elements or a
// typed number array of four.
bool IsFourArray(const res::CResLock& node)
{
    if (node.IsEmpty() || node.GetCount() != 4)
        return false;
    const res::CResData* data = node.GetNode();
    return (node.GetType() == res::eArray && !data->IsBinaryArray()) || data->IsNumberArray();
}

} // namespace

bool CEngine::ParseRPBlendSorter(gfx::TRenderParams& params, const res::CResLock& node)
{
    if (node.IsEmpty())
        return true;
    const HStrNS name = NameOf(node);
    if (name == HStrNS("None"))
        params.mBlendSortMode = 0;
    else if (name == HStrNS("SortByZ"))
        params.mBlendSortMode = 1;
    else if (name == HStrNS("SortByLayer"))
        params.mBlendSortMode = 2;
    else
        return false;
    return true;
}

bool CEngine::ParseRPReflection(gfx::TRenderParams& params, const res::CResLock& node)
{
    params.mReflectionEnabled = node(HStrNS("Enabled")).AsBool(params.mReflectionEnabled);
    params.mReflectionRender2Texture = node(HStrNS("Render2Texture")).AsBool(params.mReflectionRender2Texture);
    params.mReflectionScale = node(HStrNS("Scale")).AsFloat(params.mReflectionScale);
    const res::CResLock color = node(HStrNS("ClearColor"));
    if (color.IsEmpty())
        return true;
    if (!IsFourArray(color))
        return false;
    // An element that is not a number reads as 0.
    const GVec4<float> c = color.AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
    params.mReflectionClearColor[0] = c.x;
    params.mReflectionClearColor[1] = c.y;
    params.mReflectionClearColor[2] = c.z;
    params.mReflectionClearColor[3] = c.w;
    return true;
}

bool CEngine::ParseRPLighting(gfx::TRenderParams& params, const res::CResLock& node)
{
    params.mLightingEnabled = node(HStrNS("Enabled")).AsBool(params.mLightingEnabled);
    params.mLightsPerObject = node(HStrNS("LightsPerObject")).AsUnsigned(params.mLightsPerObject);
    return true;
}

bool CEngine::ParseRPShadows(gfx::TRenderParams& params, const res::CResLock& node)
{
    if (node.IsEmpty())
        return true;
    const HStrNS type = NameOf(node(HStrNS("Type")));
    if (type == HStrNS("None"))
        params.mShadowMode = 0;
    else if (type == HStrNS("ShadowMap"))
        params.mShadowMode = 1;
    else if (type == HStrNS("Plannar"))
        params.mShadowMode = 2;
    else
        return false;
    return true;
}

bool CEngine::InitRenderPresets()
{
    const res::CResLock entry = mConfig(HStrNS("RenderPreset"));
    if (entry.IsEmpty())
        return true;
    const HStrNS name = NameOf(entry(HStrNS("Name")));
    gfx::CAPI* root = mAPI.Get();
    if (name.IsEmpty() || !root)
        return false;
    // An existing preset is only selected; its settings stay as they are.
    if (root->FindPreset(name) >= 0)
        return root->SetCurrentPreset(name);

    const res::CResLock config = entry(HStrNS("Config"));
    gfx::CAPI::CRenderPreset preset;
    if (const gfx::CAPI::CRenderPreset* current = root->GetCurrentPreset())
        preset = *current;
    if (!ParseRPBlendSorter(preset.mParams, config(HStrNS("BlendSorter"))) ||
        !ParseRPReflection(preset.mParams, config(HStrNS("Reflection"))) ||
        !ParseRPLighting(preset.mParams, config(HStrNS("Lighting"))) ||
        !ParseRPShadows(preset.mParams, config(HStrNS("Shadows"))))
        return false;
    return root->SetPreset(name, preset) && root->SetCurrentPreset(name);
}

void CEngine::SetReflectionResolutionParam(float scale)
{
    gfx::CAPI* root = mAPI.Get();
    if (!root)
        return;
    if (gfx::CAPI::CRenderPreset* current = root->GetCurrentPreset())
        current->mParams.mReflectionScale = scale;
}

} // namespace qor
