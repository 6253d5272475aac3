/*
 * Walks the frames of every group in a scene and hangs a flare visual on the objects whose names
 * match a prefix. The graphics manager that makes the visuals is reached through the scene's own
 * world. A flare that fails is noted in the result and the walk goes on.
 */
#include "game/LensFlareHelper.h"

#include <string>

#include "gfx/api/gfxScnObj.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/root/gfxAPI.h"
#include "res/resFileId.h"

namespace qor::LensFlareHelper {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

bool StartsWith(const HStrNS& name, const HStrNS& prefix)
{
    const unsigned prefixLength = prefix.GetLength();
    // Cutting a head off needs a name longer than the prefix, so the other lengths are settled
    // here by equality.
    if (prefixLength >= name.GetLength()) return name == prefix;
    // Interned, the head of the name compares as the prefix does: without
    // regard to case.
    const std::string head(name.c_str(), prefixLength);
    return HStrNS(head.c_str()) == prefix;
}

// A missing world or graphics root gives a manager handle around null.
gfxManager ManagerOf(const gfxScene& scene)
{
    const gfxWorld world = scene.GetParentWorld();
    gfx::IGraphicsRoot* root = world.IsOk() ? world.Get()->GetAPI() : nullptr;
    return gfxManager(root ? root->GetManager() : nullptr);
}

} // namespace

bool AddLensFlaresToScene(gfxScene scene, const HStrNS& prefix)
{
    if (!scene.IsOk()) return false;
    const HStrNS sVisualName("lens_flare");
    static const resFileId sFile("lensflare", "flare", "lfl");
    gfxManager manager = ManagerOf(scene);
    bool allMade = true;
    for (unsigned g = 0; g < scene.GetGroupCount(); ++g) {
        const gfxScnGrp group = scene.GetGroup(g);
        for (gfxScnFrame frame = group.FirstFrame(); frame.IsOk(); frame = group.NextFrame(frame)) {
            // This check is what makes the cast to a scene object below valid.
            if (frame.GetType() != gfx::eFrameType_Object) continue;
            gfxScnObj object(static_cast<gfx::CScnObj*>(frame.Get()));
            if (!StartsWith(object.GetName(), prefix)) continue;
            // Done before the visual is made, so the move does not depend on the flare.
            object.SetTransparentLayer(kLensFlareLayer, false);
            const gfxVisual visual = manager.CreateVisual(sFile);
            if (!object.AddVisual(sVisualName, visual)) allMade = false;
        }
    }
    return allMade;
}

} // namespace qor::LensFlareHelper
