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
    if (node.IsEmpty() || node.GetCount() != 4) return false;
    const res::CResData* data = node.GetNode();
    return (node.GetType() == res::eArray && !data->IsBinaryArray()) || data->IsNumberArray();
}

} // namespace

bool CEngine::ParseRPBlendSorter(gfx::TRenderParams& params, const res::CResLock& node)
{
    if (node.IsEmpty()) return true;
    const HStrNS name = NameOf(node);
    if (name == HStrNS("None"))
        params.BlendSorter = 0;
    else if (name == HStrNS("SortByZ"))
        params.BlendSorter = 1;
    else if (name == HStrNS("SortByLayer"))
        params.BlendSorter = 2;
    else
        return false;
    return true;
}

bool CEngine::ParseRPReflection(gfx::TRenderParams& params, const res::CResLock& node)
{
    gfx::TRenderParams::TReflection& reflection = params.Reflection;
    reflection.Enabled = node(HStrNS("Enabled")).AsBool(reflection.Enabled);
    reflection.Render2Texure = node(HStrNS("Render2Texture")).AsBool(reflection.Render2Texure);
    reflection.Scale = node(HStrNS("Scale")).AsFloat(reflection.Scale);
    const res::CResLock color = node(HStrNS("ClearColor"));
    if (color.IsEmpty()) return true;
    if (!IsFourArray(color)) return false;
    // An element that is not a number reads as 0.
    const GVec4<float> c = color.AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
    reflection.ClearColor = gal::TColor(c.x, c.y, c.z, c.w);
    return true;
}

bool CEngine::ParseRPLighting(gfx::TRenderParams& params, const res::CResLock& node)
{
    params.Lighting.Enabled = node(HStrNS("Enabled")).AsBool(params.Lighting.Enabled);
    params.Lighting.LightsPerObject = node(HStrNS("LightsPerObject")).AsUnsigned(params.Lighting.LightsPerObject);
    return true;
}

bool CEngine::ParseRPShadows(gfx::TRenderParams& params, const res::CResLock& node)
{
    if (node.IsEmpty()) return true;
    const HStrNS type = NameOf(node(HStrNS("Type")));
    if (type == HStrNS("None"))
        params.Shadows.ShadowType = gfx::TRenderParams::Shadows::eNone;
    else if (type == HStrNS("ShadowMap"))
        params.Shadows.ShadowType = gfx::TRenderParams::Shadows::eShadowMap;
    else if (type == HStrNS("Plannar"))
        params.Shadows.ShadowType = gfx::TRenderParams::Shadows::ePlanar;
    else
        return false;
    return true;
}

bool CEngine::InitRenderPresets()
{
    const res::CResLock entry = mConfig(HStrNS("RenderPreset"));
    if (entry.IsEmpty()) return true;
    const HStrNS name = NameOf(entry(HStrNS("Name")));
    gfx::CAPI* root = mAPI.Get();
    if (name.IsEmpty() || !root) return false;
    // An existing preset is only selected; its settings stay as they are.
    if (root->FindPreset(name)) {
        root->SetCurrentPreset(name);
        return true;
    }

    const res::CResLock config = entry(HStrNS("Config"));
    gfx::CAPI::CRenderPreset preset;
    if (const gfx::CAPI::TPresetEntry* current = root->FindPreset(root->GetCurrentPreset())) preset = current->second;
    if (!ParseRPBlendSorter(preset.Params, config(HStrNS("BlendSorter"))) ||
        !ParseRPReflection(preset.Params, config(HStrNS("Reflection"))) ||
        !ParseRPLighting(preset.Params, config(HStrNS("Lighting"))) ||
        !ParseRPShadows(preset.Params, config(HStrNS("Shadows"))))
        return false;
    root->AddPreset(name, preset);
    // The table may not have had room: only a stored preset becomes current.
    if (!root->FindPreset(name)) return false;
    root->SetCurrentPreset(name);
    return true;
}

void CEngine::SetReflectionResolutionParam(float scale)
{
    gfx::CAPI* root = mAPI.Get();
    if (!root) return;
    const gfx::CAPI::TPresetEntry* current = root->FindPreset(root->GetCurrentPreset());
    if (!current) return;
    // Only the scale changes: the renderer and every other value stay.
    const HStrNS name = current->first;
    gfx::CAPI::CRenderPreset preset = current->second;
    preset.Params.Reflection.Scale = scale;
    root->AddPreset(name, preset);
}

} // namespace qor
