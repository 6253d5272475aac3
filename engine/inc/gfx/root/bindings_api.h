#pragma once
// Inspection binders of the graphics module's root: the graphics API, its
// render presets and its resource manager. From the API an inspector reaches
// the world, the manager, the GUI, the render API and every preset; it can
// switch the current preset and sprite drawing, attach the API to the
// inspection tools ("Show") or detach it ("Hide"), and make the manager
// collect, unload or reload its resources. They live beside the root they
// bind: the scene's binders lie below the root and cannot see it.

#include "gfx/root/CAPI.h"
#include "vyn/bindings/CBinder.h"

namespace qor::gfx {

// "World", "Manager", "Gui" (counted references), "RenderAPI" (held through
// the API, which needs it for its whole life), "CurrentPreset",
// "RenderSprites", then under "Category" "RenderPresets" each preset by
// name, read-only (held through the API, which keeps its presets).
struct TAPIBinder : CBinder<CAPI, TAPIBinder> {
    static bool _GetProperties(CPropTable& out, const CAPI& api);
    // "CurrentPreset" (a name; stored as given, missing: the empty name) and
    // "RenderSprites" (missing: false). True.
    static bool _SetProperties(const CPropTable& in, CAPI& api);
    // "Category" "gfxAPI", then "Show" and "Hide", without parameters.
    static bool _GetActions(CPropTable& out, const CAPI& api);
    // "Show" attaches the API to the expose registry as "gfxAPI" ("Tree",
    // side "Left"), "Hide" detaches it; any other name does nothing. True.
    static bool _DoAction(const CPropTable& parameters, CAPI& api, const vyn::TBindName& action);
};

// "Renderer" (counted reference; no binder opens it) and "Params" (the
// preset's own render parameters, writable in place).
struct TRenderPresetBinder : CBinder<CAPI::CRenderPreset, TRenderPresetBinder> {
    static bool _GetProperties(CPropTable& out, const CAPI::CRenderPreset& preset);
};

// "Meshes", "Textures", "BakedTextures", "Shaders": nested tables, each
// resource by name and holding a count on it while the table lives.
struct TManagerBinder : CBinder<CManager, TManagerBinder> {
    static bool _GetProperties(CPropTable& out, const CManager& manager);
    // "Category" "Manager", then "Garbage", "UnloadResources",
    // "ReloadResources", without parameters.
    static bool _GetActions(CPropTable& out, const CManager& manager);
    // Runs the manager's operation of that name; true whatever it answers.
    static bool _DoAction(const CPropTable& parameters, CManager& manager, const vyn::TBindName& action);
};

// Registers (add) or removes the three binders in the order above (removal
// in the same order); the first step the registry refuses ends it with
// false.
[[nodiscard]] bool DefaultBindings_API(bool add);

} // namespace qor::gfx
