// The rink dressed in a wave's team colours: the opposing team's logo at
// centre ice and both teams' flags over the far boards.
#include "game/Playfield.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/api/gfxVisual.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

unsigned PutOnDefaultMaterial(const gfxScnObj& object, const char* parameter, const galTexture& texture)
{
    if (texture.IsEmpty()) return 0;
    unsigned changed = 0;
    for (int v = 0; v < object.GetNumVisuals(); ++v) {
        const gfxVisual visual = object.GetVisual(v);
        const int found = visual.FindMaterial(HStrNS("default"));
        if (found < 0) continue;
        gfxMaterial material = visual.GetMaterial(static_cast<unsigned>(found));
        const unsigned slot = material.FindTexture(HStrNS(parameter));
        if (slot != gfxMaterial::kInvalid && material.SetTexture(slot, texture)) ++changed;
    }
    return changed;
}

galTexture Load(gfxManager& manager, const resFileId& file)
{
    return file.IsEmpty() ? galTexture() : manager.GetTexture(file);
}

} // namespace

unsigned CPlayfield::CustomizeByTeams(gfxManager manager, const gfxScnGrp& rink, const gfxScnGrp& rink2,
                                      const resFileId& logo, const resFileId& playerFlag, const resFileId& opponentFlag)
{
    unsigned changed = 0;
    if (rink.IsOk()) {
        gfxScnObj plane = rink.FindObject(HStrNS("plane02"), true);
        changed += PutOnDefaultMaterial(plane, "diffuse", Load(manager, logo));
        // The logo lies on the ice: drawn after it, with the transparent
        // objects of its layer.
        if (plane.IsOk()) plane.SetTransparentLayer(2, false);
    }
    if (rink2.IsOk()) {
        changed +=
            PutOnDefaultMaterial(rink2.FindObject(HStrNS("teama"), false), "texture0", Load(manager, playerFlag));
        changed +=
            PutOnDefaultMaterial(rink2.FindObject(HStrNS("teamb"), false), "texture0", Load(manager, opponentFlag));
    }
    return changed;
}

gfxScnReflector CPlayfield::GetReflector(const gfxScnGrp& rink)
{
    return rink.IsOk() ? rink.FindReflector(HStrNS("ice_reflector"), false) : gfxScnReflector();
}

} // namespace qor
