#include "game/ArenaCrowd.h"

#include "gfx/api/gfxMaterial.h"
#include "gfx/api/gfxVisual.h"

namespace qor {

unsigned SetCrowdCheer(const gfxScnObj& arena, float seconds)
{
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    const int stands = arena.FindVisual(HStrNS("stands"));
    if (stands < 0) return 0;
    const gfxVisual visual = arena.GetVisual(stands);
    const int crowd = visual.FindMaterial(HStrNS("crowd"));
    if (crowd < 0) return 0;
    gfxMaterial material = visual.GetMaterial(static_cast<unsigned>(crowd));
    // Registered on first use like any named parameter, looked up on each
    // call: the crowd is written only while it cheers and once more as it
    // sits down.
    const CPropDef cheer(HStrNS("Cheer"), PropTypeOf<float>());
    const unsigned index = material.Find(cheer);
    return index != gfxMaterial::kInvalid && material.SetReal(index, seconds) ? 1u : 0u;
}

} // namespace qor
