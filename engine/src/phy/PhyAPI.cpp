/*
 * Brings the physics module up and down and creates its worlds. Init builds the material and shape
 * managers and publishes them in the globals below; Shutdown destroys the worlds first, then the
 * managers. CreateUniverse adds each new world to the shared Worlds() list, which GetFirstUniverse
 * and Shutdown read.
 */
#include "phy/PhyAPI.h"

#include "phy/col/BoxVoronoi.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "vyn/mem/memory.h"

namespace qor {

bool gPhy_IsOk = false;
res::CResManager* gPhy_ResManager = nullptr;
phy::CMaterialManager* gPhy_MtlManager = nullptr;
phy::CShapeManager* gPhy_ShapeManager = nullptr;

bool phyAPI::Init(res::CResManager* resManager)
{
    // A repeated Init builds nothing: it succeeds for the same resource manager and fails for a
    // different one.
    if (gPhy_IsOk)
        return resManager == gPhy_ResManager;
    auto* materials = vyn::mem::New<phy::CMaterialManager>();
    if (!materials)
        return false;
    auto* shapes = vyn::mem::New<phy::CShapeManager>(materials);
    if (!shapes) {
        vyn::mem::Delete(materials);
        return false;
    }
    // The globals are set once both allocations have succeeded, so a failed Init leaves them as
    // they were.
    gPhy_ResManager = resManager;
    phy::SPairwiseTestDispatcher::Init();
    phy::col::InitStaticStuff();
    gPhy_MtlManager = materials;
    gPhy_ShapeManager = shapes;
    gPhy_IsOk = true;
    return true;
}

bool phyAPI::Shutdown()
{
    if (!gPhy_IsOk)
        return false;
    gPhy_ResManager = nullptr;
    // Takes the front world each time, so the loop relies on Destroy removing that world from the
    // list.
    while (!phy::CUniverse::Worlds().empty())
        (void)phyUniverse(phy::CUniverse::Worlds().front()->mWeak).Destroy();
    // Meshes name materials: the shapes go first.
    vyn::mem::Delete(gPhy_ShapeManager);
    gPhy_ShapeManager = nullptr;
    vyn::mem::Delete(gPhy_MtlManager);
    gPhy_MtlManager = nullptr;
    gPhy_IsOk = false;
    return true;
}

phyUniverse phyAPI::CreateUniverse(const phyUniverse::TParams& params)
{
    if (!phy::CUniverse::IsValidParams(params))
        return phyUniverse();
    auto* world = vyn::mem::New<phy::CUniverse>(params);
    if (!world)
        return phyUniverse();
    phy::CUniverse::Worlds().push_back(world);
    return phyUniverse(world->mWeak);
}

phyUniverse phyAPI::GetFirstUniverse()
{
    const auto& worlds = phy::CUniverse::Worlds();
    return worlds.empty() ? phyUniverse() : phyUniverse(worlds.front()->mWeak);
}

} // namespace qor
