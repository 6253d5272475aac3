#pragma once
// The physics module's one entry. The engine starts it with the resource
// manager (filling the pair table and the collision code's static tables and
// making the material and shape managers) and shuts it down at its end.
// Main thread only.

#include "phy/CUniverse.h"
#include "phy/Materials.h"
#include "phy/ShapeManager.h"

namespace qor {

namespace res {
class CResManager;
}

extern bool gPhy_IsOk;
extern res::CResManager* gPhy_ResManager;
extern phy::CMaterialManager* gPhy_MtlManager;
extern phy::CShapeManager* gPhy_ShapeManager;

class phyAPI {
public:
    // Starts the module once. Started already: changes nothing and answers
    // whether the same resource manager is given again.
    [[nodiscard]] static bool Init(res::CResManager* resManager);
    // False when not started. Live worlds go first, so no geom outlives the
    // meshes and materials it uses; then the shapes, then the materials.
    static bool Shutdown();
    static bool IsOk() { return gPhy_IsOk; }
    static res::CResManager* GetResManager() { return gPhy_ResManager; }
    // Handles on null before Init and after Shutdown.
    static phyShapeManager GetShapeManager() { return phyShapeManager(gPhy_ShapeManager); }
    static phyMaterialManager GetMaterialManager() { return phyMaterialManager(gPhy_MtlManager); }
    // The module offers no inspector.
    static void* CreateInspectorWidget() { return nullptr; }
    // A new world, last in the list of live worlds; an empty handle for a
    // broad-phase type outside 0 to 3.
    static phyUniverse CreateUniverse(const phyUniverse::TParams& params);
    // The oldest live world, or an empty handle.
    static phyUniverse GetFirstUniverse();
};

} // namespace qor
