/*
 * Starts and stops the physics module and owns its worlds, materials and shapes. Init makes the
 * materials first because the shape manager is built on them, and Shutdown takes things down in
 * reverse. Worlds are listed in mWorlds on creation, and DestroyWorld unlists them, which is what
 * lets the teardown loops end.
 */
#include "phy/world/Physics.h"

#include <algorithm>

#include "vyn/mem/memory.h"

namespace qor::phy {

CPhysics::~CPhysics()
{
    (void)Shutdown();
    // Worlds made while the module was not started.
    while (!mWorlds.empty()) (void)DestroyWorld(mWorlds.front());
}

bool CPhysics::Init(res::CResManager* resManager)
{
    // A repeated Init changes nothing and succeeds only for the same resource manager.
    if (mIsOk) return resManager == mResManager;
    auto* materials = vyn::mem::New<CMaterialManager>();
    if (!materials) return false;
    auto* shapes = vyn::mem::New<CShapeManager>(materials);
    if (!shapes) {
        vyn::mem::Delete(materials);
        return false;
    }
    // Members are set only once both managers exist, so a failed Init leaves the module unstarted.
    mResManager = resManager;
    mMaterials = materials;
    mShapes = shapes;
    mIsOk = true;
    return true;
}

bool CPhysics::Shutdown()
{
    if (!mIsOk) return false;
    mResManager = nullptr;
    while (!mWorlds.empty()) (void)DestroyWorld(mWorlds.front());
    // Meshes name materials: the shapes go first.
    vyn::mem::Delete(mShapes);
    mShapes = nullptr;
    vyn::mem::Delete(mMaterials);
    mMaterials = nullptr;
    mIsOk = false;
    return true;
}

phyUniverse CPhysics::CreateUniverse(const CUniverse::TParams& params)
{
    if (!CUniverse::IsValidParams(params)) return phyUniverse();
    auto* world = vyn::mem::New<CUniverse>(*this, params);
    if (!world) return phyUniverse();
    mWorlds.push_back(world);
    return phyUniverse(world->mWeak);
}

phyUniverse CPhysics::GetFirstUniverse() const
{
    return mWorlds.empty() ? phyUniverse() : phyUniverse(mWorlds.front()->mWeak);
}

void CPhysics::DestroyWorld(CUniverse* world)
{
    if (!world) return;
    mWorlds.erase(std::remove(mWorlds.begin(), mWorlds.end(), world), mWorlds.end());
    vyn::mem::Delete(world);
}

} // namespace qor::phy
