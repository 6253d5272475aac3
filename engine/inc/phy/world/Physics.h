#pragma once
// The physics module: one object that holds all the module's state. Its
// owner (the engine service) makes it, starts it with the resource manager
// and hands it to whatever makes worlds; every world is made from it and
// reaches through it the pair table its collision tests dispatch through,
// the materials and the shared meshes. Two module objects share nothing: a
// pair function registered in one is not seen by the other's worlds, and
// each lists and ends only its own worlds. Main thread only.

#include <vector>

#include "phy/base/Materials.h"
#include "phy/res/ShapeManager.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/world/CUniverse.h"

namespace qor::res {
class CResManager;
}

namespace qor::phy {

class CPhysics {
public:
    // Not started: no managers yet, but the pair table holds the stock pair
    // functions, and worlds may be made (without meshes).
    CPhysics() = default;
    // Ends the module (Shutdown) when it is still started.
    ~CPhysics();
    CPhysics(const CPhysics&) = delete;
    CPhysics& operator=(const CPhysics&) = delete;

    // Starts the module once: makes the material and shape managers. Started
    // already: changes nothing and answers whether the same resource manager
    // is given again.
    [[nodiscard]] bool Init(res::CResManager* resManager);
    // False when not started. This object's live worlds go first, so no geom
    // outlives the meshes and materials it uses; then the shapes, then the
    // materials.
    bool Shutdown();
    bool IsOk() const { return mIsOk; }
    res::CResManager* GetResManager() const { return mResManager; }
    // Null (handles on null) before Init and after Shutdown.
    CShapeManager* GetShapes() const { return mShapes; }
    CMaterialManager* GetMaterials() const { return mMaterials; }
    phyShapeManager GetShapeManager() const { return phyShapeManager(mShapes); }
    phyMaterialManager GetMaterialManager() const { return phyMaterialManager(mMaterials); }
    // The table of overlap and contact functions every world made from this
    // object tests its pairs through; a cell may be replaced (Register).
    CPairwiseTestDispatcher& GetDispatcher() { return mDispatcher; }
    const CPairwiseTestDispatcher& GetDispatcher() const { return mDispatcher; }
    // The module offers no inspector.
    static void* CreateInspectorWidget() { return nullptr; }

    // A new world of this module, last in its list of live worlds; an empty
    // handle for a broad-phase type outside 0 to 3.
    phyUniverse CreateUniverse(const CUniverse::TParams& params);
    // This module's oldest live world, or an empty handle.
    phyUniverse GetFirstUniverse() const;
    // This module's live worlds, oldest first.
    const std::vector<CUniverse*>& GetWorlds() const { return mWorlds; }
    // Destroys a world made from this module, and all it owns, taking it
    // off the list of live worlds; null is ignored.
    void DestroyWorld(CUniverse* world);

private:
    bool mIsOk = false;
    res::CResManager* mResManager = nullptr; // not owned
    CMaterialManager* mMaterials = nullptr;  // owned while started
    CShapeManager* mShapes = nullptr;        // owned while started
    CPairwiseTestDispatcher mDispatcher;
    std::vector<CUniverse*> mWorlds; // owned, oldest first
};

} // namespace qor::phy
