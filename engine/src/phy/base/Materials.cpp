/*
 * Keeps the physics materials in one block of kCapacity slots, finds them by a linear search on
 * the name, and hands out indices or pointers into the block. Slot 0 is the default that each new
 * material is copied from. Slots are filled in order and not given back, so an index or pointer
 * stays good until the manager is destroyed. phyMaterial edits one slot in place, and its setters
 * do nothing when it holds no material.
 */
#include "phy/base/Materials.h"

#include <new>

#include "vyn/mem/memory.h"

namespace qor {

namespace phy {

namespace {
constexpr int kPhysicsMemory = 2;
} // namespace

CMaterialManager::CMaterialManager()
{
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(TMaterial) * kCapacity), kPhysicsMemory);
    if (!block) return;
    mMaterials = static_cast<TMaterial*>(block);
    for (int i = 0; i < kCapacity; ++i) ::new (&mMaterials[i]) TMaterial();
    TMaterial& def = mMaterials[0];
    def.mName = TPhyName("phyMtl_Default");
    def.mFlags = 1;
    def.mRestitutionCoeff = 0.0f;
    def.mDynamicFrictionCoeff = 0.75f;
    def.mStaticFrictionCoeff = 1.0f;
    def.mUserData = nullptr;
    def.mDebugColor = {1.0f, 0.5f, 0.5f, 1.0f};
    mNumMaterials = 1;
}

CMaterialManager::~CMaterialManager()
{
    if (!mMaterials) return;
    // The constructor builds all kCapacity slots, used or not, so all of them are destroyed here.
    for (int i = kCapacity - 1; i >= 0; --i) mMaterials[i].~TMaterial();
    vyn::mem::Free(mMaterials);
}

int CMaterialManager::FindMaterial(const TPhyName& name) const
{
    for (int i = 0; i < mNumMaterials; ++i)
        if (mMaterials[i].mName == name) return i;
    return -1;
}

TMaterial* CMaterialManager::GetMaterial(const TPhyName& name) const
{
    const int i = FindMaterial(name);
    return i < 0 ? nullptr : &mMaterials[i];
}

TMaterial* CMaterialManager::GetMaterial(int index) const
{
    if (index < 0 || index >= mNumMaterials) return nullptr;
    return &mMaterials[index];
}

int CMaterialManager::CreateMaterial(const TPhyName& name)
{
    const int found = FindMaterial(name);
    // A name already present gives its existing index and keeps its settings.
    if (found >= 0) return found;
    if (!mMaterials || mNumMaterials >= kCapacity) return -1;
    const int n = mNumMaterials;
    TMaterial& m = mMaterials[n];
    // The copy takes the default's flags, coefficients and user data as they are now, including
    // changes made since start-up.
    m = mMaterials[0];
    m.mName = name;
    // A colour of its own from the name, so debug views tell materials apart.
    const unsigned int s = name.GetCRC() + name.GetLength();
    constexpr float kByte = 1.0f / 256.0f;
    // Three bytes of the sum become red, green and blue in [0, 1): s = 512 gives 128, 0, 0, so the
    // colour is (0.5, 0, 0).
    m.mDebugColor = {static_cast<float>((s >> 2) & 255u) * kByte, static_cast<float>((s >> 10) & 255u) * kByte,
                     static_cast<float>((s >> 18) & 255u) * kByte, 1.0f};
    mNumMaterials = n + 1;
    return n;
}

} // namespace phy

void phyMaterial::SetFlags(int flags) const
{
    if (mMaterial) mMaterial->mFlags = flags;
}

void phyMaterial::SetRestitutionCoeff(float v) const
{
    if (mMaterial) mMaterial->mRestitutionCoeff = v;
}

void phyMaterial::SetDynamicFrictionCoeff(float v) const
{
    if (mMaterial) mMaterial->mDynamicFrictionCoeff = v;
}

void phyMaterial::SetStaticFrictionCoeff(float v) const
{
    if (!mMaterial) return;
    const float dyn = mMaterial->mDynamicFrictionCoeff;
    // Static friction is raised to the dynamic value when lower: with dynamic 0.75, asking for 0.5
    // stores 0.75. Set the dynamic value first.
    mMaterial->mStaticFrictionCoeff = dyn < v ? v : dyn;
}

void phyMaterial::SetUserData(void* data) const
{
    if (mMaterial) mMaterial->mUserData = data;
}

void phyMaterial::SetDebugColor(const GVec4<float>& colour) const
{
    if (mMaterial) mMaterial->mDebugColor = colour;
}

bool phyMaterial::ExportTweaks(CPropTable&) const { return false; }
bool phyMaterial::SyncTweaks(CPropTable&) { return false; }

} // namespace qor
