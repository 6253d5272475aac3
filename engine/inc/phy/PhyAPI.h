#pragma once
// The physics module's one entry. The engine starts it with the resource
// manager (filling the pair table and the collision code's static tables and
// making the material and shape managers) and shuts it down at its end.
// Main thread only.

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
    // False when not started. The shape manager goes before the materials
    // its meshes name.
    static bool Shutdown();
    static bool IsOk() { return gPhy_IsOk; }
    static res::CResManager* GetResManager() { return gPhy_ResManager; }
    // Handles on null before Init and after Shutdown.
    static phyShapeManager GetShapeManager() { return phyShapeManager(gPhy_ShapeManager); }
    static phyMaterialManager GetMaterialManager() { return phyMaterialManager(gPhy_MtlManager); }
    // The module offers no inspector.
    static void* CreateInspectorWidget() { return nullptr; }
};

} // namespace qor
