#pragma once
// The physics module's one table of named surface materials, shared by every
// world. Everything else refers to a material by its index; index 0 is the
// default material "phyMtl_Default", present from construction on. The table
// holds 32 records allocated once and never moved, so a record's handle stays
// valid for the manager's life. Main thread only.

#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

class CPropTable;

namespace phy {

using TPhyName = vyn::HashString<vyn::CHStrMgrNS>;

struct TMaterial {
    TPhyName mName;
    int mFlags = 0; // bit 0 is the only bit the module reads
    float mRestitutionCoeff = 0.0f;
    float mDynamicFrictionCoeff = 0.0f;
    float mStaticFrictionCoeff = 0.0f;
    void* mUserData = nullptr; // the caller's, never interpreted
    GVec4<float> mDebugColor{0, 0, 0, 0};
};

class CMaterialManager {
public:
    static constexpr int kCapacity = 32;

    // Allocates the table and sets record 0 to the default material.
    CMaterialManager();
    ~CMaterialManager();
    CMaterialManager(const CMaterialManager&) = delete;
    CMaterialManager& operator=(const CMaterialManager&) = delete;

    // Index of the material of that name, made from a copy of material 0 when
    // new; -1 when the table is full (the table is then unchanged).
    [[nodiscard]] int CreateMaterial(const TPhyName& name);
    // Index of the named material, or -1.
    [[nodiscard]] int FindMaterial(const TPhyName& name) const;
    // Record of the named material, or null.
    [[nodiscard]] TMaterial* GetMaterial(const TPhyName& name) const;
    // Record at an index; null outside 0 .. count - 1.
    [[nodiscard]] TMaterial* GetMaterial(int index) const;
    int GetNumMaterials() const { return mNumMaterials; }

private:
    int mNumMaterials = 0;
    TMaterial* mMaterials = nullptr;
};

} // namespace phy

// Handle on one material record: a single pointer, null when a look-up found
// nothing. Accessors of an empty handle read zeros and write nothing.
class phyMaterial {
public:
    phyMaterial() = default;
    explicit phyMaterial(phy::TMaterial* material) : mMaterial(material) {}

    bool IsValid() const { return mMaterial != nullptr; }
    phy::TPhyName GetName() const { return mMaterial ? mMaterial->mName : phy::TPhyName(); }
    int GetFlags() const { return mMaterial ? mMaterial->mFlags : 0; }
    void SetFlags(int flags) const;
    float GetRestitutionCoeff() const { return mMaterial ? mMaterial->mRestitutionCoeff : 0.0f; }
    void SetRestitutionCoeff(float v) const;
    float GetDynamicFrictionCoeff() const { return mMaterial ? mMaterial->mDynamicFrictionCoeff : 0.0f; }
    // Leaves the static coefficient as it is.
    void SetDynamicFrictionCoeff(float v) const;
    float GetStaticFrictionCoeff() const { return mMaterial ? mMaterial->mStaticFrictionCoeff : 0.0f; }
    // Never below the dynamic coefficient: a smaller value (or NaN) stores the dynamic one.
    void SetStaticFrictionCoeff(float v) const;
    void* GetUserData() const { return mMaterial ? mMaterial->mUserData : nullptr; }
    void SetUserData(void* data) const;
    GVec4<float> GetDebugColor() const { return mMaterial ? mMaterial->mDebugColor : GVec4<float>{0, 0, 0, 0}; }
    void SetDebugColor(const GVec4<float>& colour) const;
    // Materials offer nothing to the tweak panels: both answer false and leave the table alone.
    [[nodiscard]] bool ExportTweaks(CPropTable& table) const;
    [[nodiscard]] bool SyncTweaks(CPropTable& table);

private:
    phy::TMaterial* mMaterial = nullptr;
};

// Handle on the material manager.
class phyMaterialManager {
public:
    explicit phyMaterialManager(phy::CMaterialManager* manager) : mManager(manager) {}

    int GetNumMaterials() const { return mManager->GetNumMaterials(); }
    // An empty handle for an index outside 0 .. count - 1.
    phyMaterial GetMaterial(int index) const { return phyMaterial(mManager->GetMaterial(index)); }
    int FindMaterial(const phy::TPhyName& name) const { return mManager->FindMaterial(name); }
    phyMaterial GetMaterial(const phy::TPhyName& name) const { return phyMaterial(mManager->GetMaterial(name)); }
    [[nodiscard]] int CreateMaterial(const phy::TPhyName& name) const { return mManager->CreateMaterial(name); }
    static phy::CMaterialManager* GetImp(const phyMaterialManager& handle) { return handle.mManager; }

private:
    phy::CMaterialManager* mManager;
};

} // namespace qor
